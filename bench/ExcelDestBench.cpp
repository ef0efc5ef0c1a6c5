// Measures the spreadsheet destination: 2,000,000 cells (200,000 rows x 10 columns, half number
// columns, half text columns) handed row by row to the destination as the record loop does, saved
// as a new XLSX file and as XLS files (split at 65,536 rows a sheet), beside python3-xlsxwriter
// in its constant-memory mode writing the same values from a generator. Each run is a child
// process, so its peak resident memory is its own.
// The same rows added to an existing workbook go through the workbook model: that path is
// measured too. Usage: bench_excel_dest [rows, default 200000] [rounds, default 3]
// [only one of xlsx, xls, xlsx-model, xls-model, peer; default all].
#include "files/sheet/UExcelWriter.h"
#include "tables/UTableStruct.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<std::string> Columns = {"ID",   "AMOUNT", "RATIO",  "SERIAL", "COUNT",
                                          "NAME", "CITY",   "STATUS", "CODE",   "NOTE"};

/// The text of column Col of row Row; the first five columns are numbers.
std::string Value(int64_t Row, int Col) {
    static const char* const Cities[] = {"M\xC3\xBCnchen", "Z\xC3\xBCrich", "Paris", "New York",
                                         "S\xC3\xA3o Paulo"};
    const uint64_t H = static_cast<uint64_t>(Row) * 2654435761u + static_cast<uint64_t>(Col);
    switch (Col) {
    case 0:
        return std::to_string(Row + 1);
    case 1:
        return std::to_string(H % 100000000 / 100) + "." + std::to_string(H % 100);
    case 2:
        return "0." + std::to_string(H % 1000000);
    case 3:
        return std::to_string(40000 + H % 10000);
    case 4:
        return std::to_string(H % 1000);
    case 5:
        return "Customer " + std::to_string(H % 100000);
    case 6:
        return Cities[H % 5];
    case 7:
        return H % 2 ? "open" : "closed";
    case 8:
        return "C-" + std::to_string(H);
    default:
        return H % 4 ? "plain note" : "some \"quoted\" note & <more>";
    }
}

void WriteFile(const std::string& File, int64_t Rows, bool Model) {
    if (Model) {
        // An existing workbook is added to through the workbook model, as all files were before
        // rows were written as they come: the figures of that path, in the same run.
        TExcelWriter Empty;
        Empty.SetFileName(File);
        Empty.SetSheetName("Before");
        Empty.SetColumnNames({"X"});
        Empty.Open();
        Empty.Close();
    }
    TExcelWriter Writer;
    Writer.SetFileName(File);
    Writer.SetSheetName("Data");
    Writer.SetRecordsPerSheet(0);
    Writer.SetColumnNames(Columns);
    Writer.SetSourceColumns(Columns);
    TFieldTypeDictionary Types;
    for (int Col = 0; Col < 10; ++Col)
        Types.Add(Columns[static_cast<size_t>(Col)],
                  Col < 5 ? TFieldType::ftFloat : TFieldType::ftString);
    Writer.SetFieldTypes(Types);
    Writer.Open();
    for (int64_t Row = 0; Row < Rows; ++Row) {
        Writer.ClearValues();
        for (int Col = 0; Col < 10; ++Col)
            Writer.SetValue(Col, Value(Row, Col));
        Writer.Write();
    }
    Writer.Close();
}

struct TRun {
    double Seconds = 0;
    long PeakKb = 0;
};

/// Runs the write in a child; its wall time and peak resident memory.
TRun RunChild(const std::string& File, int64_t Rows, bool Model) {
    std::filesystem::remove(File);
    const auto Start = std::chrono::steady_clock::now();
    const pid_t Child = fork();
    if (Child == 0) {
        try {
            WriteFile(File, Rows, Model);
        } catch (const std::exception& E) {
            std::fprintf(stderr, "%s\n", E.what());
            _exit(1);
        }
        _exit(0);
    }
    int Status = 0;
    rusage Usage{};
    wait4(Child, &Status, 0, &Usage);
    TRun Run;
    Run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Run.PeakKb = Usage.ru_maxrss;
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        Run.Seconds = -1;
    return Run;
}

const char* const Peer = R"(
import resource, sys, time, xlsxwriter
rows = int(sys.argv[2])
cities = ["M\u00fcnchen", "Z\u00fcrich", "Paris", "New York", "S\u00e3o Paulo"]
def value(r, c):
    h = (r * 2654435761 + c) % 2**64
    if c == 0: return float(r + 1)
    if c == 1: return float("%d.%d" % (h % 100000000 // 100, h % 100))
    if c == 2: return float("0.%d" % (h % 1000000))
    if c == 3: return float(40000 + h % 10000)
    if c == 4: return float(h % 1000)
    if c == 5: return "Customer %d" % (h % 100000)
    if c == 6: return cities[h % 5]
    if c == 7: return "open" if h % 2 else "closed"
    if c == 8: return "C-%d" % h
    return "plain note" if h % 4 else 'some "quoted" note & <more>'
t = time.perf_counter()
wb = xlsxwriter.Workbook(sys.argv[1], {"constant_memory": True})
ws = wb.add_worksheet("Data")
for c, name in enumerate(["ID", "AMOUNT", "RATIO", "SERIAL", "COUNT", "NAME", "CITY", "STATUS", "CODE", "NOTE"]):
    ws.write_string(0, c, name)
for r in range(rows):
    for c in range(10):
        v = value(r, c)
        if c < 5: ws.write_number(r + 1, c, v)
        else: ws.write_string(r + 1, c, v)
wb.close()
print("%.6f %d" % (time.perf_counter() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
)";

} // namespace

int main(int argc, char** argv) {
    const int64_t Rows = argc > 1 ? std::max(1L, std::atol(argv[1])) : 200000;
    const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string Only = argc > 3 ? argv[3] : "all";
    const std::string Dir = std::filesystem::temp_directory_path().string();
    const std::string Script = Dir + "/kestrova_excel_dest_peer.py";
    std::ofstream(Script) << Peer;
    const double Cells = static_cast<double>(Rows) * 10;
    for (int Round = 1; Round <= Rounds; ++Round) {
        for (const bool Model : {false, true}) {
            for (const char* Ext : {".xlsx", ".xls"}) {
                if (Only != "all" && Only != std::string(Ext + 1) + (Model ? "-model" : ""))
                    continue;
                const TRun Run = RunChild(Dir + "/kestrova_excel_dest" + Ext, Rows, Model);
                std::printf("round %d kestrova %-5s %-14s %.3f s  %.2f M cells/s  peak %ld MB\n",
                            Round, Ext, Model ? "(model path)" : "(as rows come)", Run.Seconds,
                            Cells / Run.Seconds / 1e6, Run.PeakKb / 1024);
            }
        }
        if (Only != "all" && Only != "peer")
            continue;
        const std::string Cmd = "/usr/bin/python3 " + Script + " " + Dir +
                                "/kestrova_excel_dest_peer.xlsx " + std::to_string(Rows);
        FILE* Pipe = popen(Cmd.c_str(), "r");
        double PeerSeconds = 0;
        long PeerKb = 0;
        if (Pipe == nullptr || std::fscanf(Pipe, "%lf %ld", &PeerSeconds, &PeerKb) != 2) {
            std::fprintf(stderr, "python3-xlsxwriter did not run\n");
            return 1;
        }
        pclose(Pipe);
        std::printf("round %d xlsxwriter constant_memory .xlsx %.3f s  %.2f M cells/s  peak %ld "
                    "MB\n",
                    Round, PeerSeconds, Cells / PeerSeconds / 1e6, PeerKb / 1024);
    }
    return 0;
}
