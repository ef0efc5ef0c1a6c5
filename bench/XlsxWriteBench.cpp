// Measures writing a workbook of 2,000,000 cells (200,000 rows x 10 columns, half numbers, half
// texts) as an XLSX file, side by side with python3-xlsxwriter on the same data, in its default
// and its constant-memory mode. Only the write is timed: the workbook (and python's row list) is
// built first.
// Usage: bench_xlsx_write [rows, default 200000] [runs, default 3] [peers: 1 (default) or 0].
// Prints cells/s by wall-clock and by the process's CPU time (the figure that holds on a busy
// machine), and the ratios.
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds one data set in memory and times two ways of turning it into an XLSX file. The same rows
// fill a TsWorkbook, which is written several times in this process, and go out as CSV for a
// Python script run in a child. Both sides report their fastest run, so the final ratio compares
// best with best. Columns must agree with the fields of TRow, the WriteNumber and WriteText calls,
// the CSV and the script's column indexes.
constexpr int Columns = 10;

struct TRow {
    double Id, Amount, Ratio, Serial, Count;
    std::string Name, City, Status, Code, Note;
};

// The fixed seed and the one draw per random field, each in its own statement, give the same rows
// for the same count on every run, so results can be compared. Adding, removing or reordering a
// draw changes all data after it.
std::vector<TRow> MakeRows(int64_t ACount) {
    std::mt19937 Random(42);
    // UTF-8 bytes written as escapes. A hex escape takes in every hex digit that follows, so a
    // name with a letter from a to f right after one would need its literal split.
    static const char* const Cities[] = {"M\xC3\xBCnchen", "Z\xC3\xBCrich", "Paris", "New York",
                                         "S\xC3\xA3o Paulo"};
    std::vector<TRow> Rows;
    Rows.reserve(static_cast<size_t>(ACount));
    for (int64_t I = 0; I < ACount; ++I) {
        TRow R;
        R.Id = static_cast<double>(I + 1);
        R.Amount = static_cast<double>(Random() % 100000000) / 100.0;
        // Dividing a 32-bit draw by 2 to the power 32 gives a fraction from 0 up to but not
        // including 1, usually with many digits to write.
        R.Ratio = static_cast<double>(Random()) / 4294967296.0;
        R.Serial = 40000 + static_cast<double>(Random() % 10000);
        R.Count = static_cast<double>(Random() % 1000);
        R.Name = "Customer " + std::to_string(Random() % 100000);
        R.City = Cities[Random() % 5];
        R.Status = Random() % 2 ? "open" : "closed";
        R.Code = "C-" + std::to_string(Random());
        // About one note in four holds quotes, an ampersand and angle brackets, so the writer has
        // to escape XML and CsvField has quotes to double.
        R.Note = Random() % 4 ? "plain note" : "some \"quoted\" note & <more>";
        Rows.push_back(std::move(R));
    }
    return Rows;
}

// Quotes the field and doubles each quote inside it, the form Python's csv.reader undoes: a "b"
// becomes "a ""b""".
std::string CsvField(const std::string& AText) {
    std::string Out = "\"";
    for (const char C : AText)
        Out += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Out + "\"";
}

/// The rows for the python peer, numbers with all their digits.
void WriteCsv(const std::vector<TRow>& ARows, const std::string& AFile) {
    std::ofstream Out(AFile, std::ios::binary);
    char Buffer[64];
    const auto Num = [&](double V) {
        // 17 significant digits are enough for any double to be read back as the same value; 0.1
        // goes out as 0.10000000000000001.
        std::snprintf(Buffer, sizeof(Buffer), "%.17g", V);
        return std::string(Buffer);
    };
    for (const TRow& R : ARows)
        Out << Num(R.Id) << ',' << CsvField(R.Name) << ',' << Num(R.Amount) << ','
            << CsvField(R.City) << ',' << Num(R.Ratio) << ',' << CsvField(R.Status) << ','
            << Num(R.Serial) << ',' << CsvField(R.Code) << ',' << Num(R.Count) << ','
            << CsvField(R.Note) << '\n';
}

// The script takes the CSV, the output file, the constant-memory flag and the number of runs. It
// turns the even columns back into floats, since csv.reader yields strings, and does so before its
// clock starts. Its only output is the best time, which RunPython parses.
const char* PythonPeer = R"PY(
import csv, sys, time, xlsxwriter
rows = []
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for r in csv.reader(f):
        rows.append([float(r[0]), r[1], float(r[2]), r[3], float(r[4]), r[5], float(r[6]), r[7],
                     float(r[8]), r[9]])
best = None
for run in range(int(sys.argv[4])):
    start = time.perf_counter()
    wb = xlsxwriter.Workbook(sys.argv[2], {'constant_memory': sys.argv[3] == '1'})
    ws = wb.add_worksheet('Data')
    for i, row in enumerate(rows):
        ws.write_row(i, 0, row)
    wb.close()
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print(best)
)PY";

double Seconds(std::chrono::steady_clock::duration ADuration) {
    return std::chrono::duration<double>(ADuration).count();
}

// User plus system time used so far, so a caller needs the difference of two readings.
double CpuSeconds(int AWho) {
    rusage Usage{};
    getrusage(AWho, &Usage);
    const auto Sec = [](const timeval& T) { return T.tv_sec + T.tv_usec / 1e6; };
    return Sec(Usage.ru_utime) + Sec(Usage.ru_stime);
}

// Gives the peer's best time in seconds, or -1 when the pipe cannot be opened, nothing is printed
// or the script exits with an error, as it does when xlsxwriter cannot be imported.
double RunPython(const fs::path& ADir, const std::string& ACsv, bool AConstantMemory, int ARuns) {
    const std::string Script = (ADir / "peer.py").string();
    std::ofstream(Script) << PythonPeer;
    const std::string Command = "/usr/bin/python3 " + Script + " " + ACsv + " " +
                                (ADir / "peer.xlsx").string() + " " +
                                (AConstantMemory ? "1" : "0") + " " + std::to_string(ARuns);
    FILE* Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr)
        return -1;
    char Line[128] = {};
    const bool Got = std::fgets(Line, sizeof(Line), Pipe) != nullptr;
    // Waits for the script to end, so its exit code is known before the line is accepted.
    const int Code = pclose(Pipe);
    return Got && Code == 0 ? std::atof(Line) : -1;
}

} // namespace

int main(int argc, char** argv) {
    const int64_t RowCount = argc > 1 ? std::atoll(argv[1]) : 200000;
    const int Runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const bool Peers = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    const fs::path Dir =
        fs::temp_directory_path() / ("xlsx_write_bench_" + std::to_string(getpid()));
    fs::create_directories(Dir);
    const std::vector<TRow> Rows = MakeRows(RowCount);
    const double Cells = static_cast<double>(RowCount) * Columns;

    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("Data");
    for (int64_t I = 0; I < RowCount; ++I) {
        const TRow& R = Rows[static_cast<size_t>(I)];
        const auto Row = static_cast<uint32_t>(I);
        Sheet->WriteNumber(Row, 0, R.Id);
        Sheet->WriteText(Row, 1, R.Name);
        Sheet->WriteNumber(Row, 2, R.Amount);
        Sheet->WriteText(Row, 3, R.City);
        Sheet->WriteNumber(Row, 4, R.Ratio);
        Sheet->WriteText(Row, 5, R.Status);
        Sheet->WriteNumber(Row, 6, R.Serial);
        Sheet->WriteText(Row, 7, R.Code);
        Sheet->WriteNumber(Row, 8, R.Count);
        Sheet->WriteText(Row, 9, R.Note);
    }
    const std::string Ours = (Dir / "ours.xlsx").string();
    // Larger than any real time, so the first run replaces it. The wall and CPU minimums are kept
    // apart and may come from different runs.
    double Best = 1e30;
    double BestCpu = 1e30;
    for (int Run = 0; Run < Runs; ++Run) {
        const double Cpu = CpuSeconds(RUSAGE_SELF);
        const auto Start = std::chrono::steady_clock::now();
        Book.WriteToFile(Ours, sfidOOXML, true);
        Best = std::min(Best, Seconds(std::chrono::steady_clock::now() - Start));
        BestCpu = std::min(BestCpu, CpuSeconds(RUSAGE_SELF) - Cpu);
    }
    std::printf("cells: %.0f (%lld rows x %d columns), file %.1f MB\n", Cells,
                static_cast<long long>(RowCount), Columns,
                static_cast<double>(fs::file_size(Ours)) / 1e6);
    // The rate is in millions: 2,000,000 cells in 0.5 s print as 4.00 M cells/s.
    std::printf("kestrova XLSX writer:            %7.3f s  %6.2f M cells/s (CPU %.3f s, %.2f M "
                "cells/s)\n",
                Best, Cells / Best / 1e6, BestCpu, Cells / BestCpu / 1e6);
    if (!Peers) {
        fs::remove_all(Dir);
        return 0;
    }

    const std::string Csv = (Dir / "rows.csv").string();
    WriteCsv(Rows, Csv);
    for (const bool ConstantMemory : {false, true}) {
        const double Peer = RunPython(Dir, Csv, ConstantMemory, Runs);
        const char* Name =
            ConstantMemory ? "xlsxwriter (constant_memory): " : "xlsxwriter (default):         ";
        if (Peer <= 0)
            std::printf("%s   not available\n", Name);
        else
            std::printf("%s %7.3f s  %6.2f M cells/s  ours is %.1fx faster\n", Name, Peer,
                        Cells / Peer / 1e6, Peer / Best);
    }
    fs::remove_all(Dir);
    return 0;
}
