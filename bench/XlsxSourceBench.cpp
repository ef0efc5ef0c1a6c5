// Measures the spreadsheet source as a load into a table reads it: the task's setting-up (the sheet
// check of the source options), then open and every value of every record, on an XLSX sheet
// written by python3-openpyxl, beside python3-openpyxl's read-only mode walking every value of the
// same file. The source holding the workbook whole ("whole"), the source reading the sheet row by
// row ("rows") and openpyxl alternate for three rounds, each in a fresh process; each line gives
// wall time, peak resident memory and how often the whole workbook was read from disk.
// Usage: bench_xlsx_source [file.xlsx] [rows, default 100000] [--child whole|rows]  (20 columns;
// the file is made with /usr/bin/python3 when missing).
#include "files/sheet/UExcelReader.h"
#include "files/sheet/USpsExcelObject.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/Workbook.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

double Since(TClock::time_point AStart) {
    return std::chrono::duration<double>(TClock::now() - AStart).count();
}

const char* MakeScript = R"PY(
import datetime, sys
import openpyxl
from openpyxl.cell import WriteOnlyCell
rows = int(sys.argv[2])
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Data")
ws.append(["C%d" % c for c in range(20)])
base = datetime.datetime(2000, 1, 1)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
for r in range(rows):
    row = []
    for c in range(20):
        k = c % 3
        if k == 0:
            row.append(r * 0.25 + c)
        elif k == 1:
            row.append("%s %d" % (words[(r + c) % 8], (r * 7 + c) % 5000))
        else:
            cell = WriteOnlyCell(ws, value=base + datetime.timedelta(minutes=r * 20 + c))
            cell.number_format = "yyyy-mm-dd hh:mm"
            row.append(cell)
    ws.append(row)
wb.save(sys.argv[1])
)PY";

const char* OpenpyxlReadScript = R"PY(
import sys, resource
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb["Data"].iter_rows(min_row=2, values_only=True):
    for v in row:
        if v is not None:
            n += 1
print(n, file=sys.stderr)
)PY";

/// The child: sets the source up as a task does, then reads every value of every record.
int RunChild(const std::string& AFile, bool AStream) {
    RegisterBuiltinSpreadFormats();
    int Reads = 0;
    TExcelReader Reader;
    Reader.SetStreamingFrom(AStream ? 0 : TExcelReader::NeverStream);
    Reader.ExcelObject().Workbook().OnOpenWorkbook = [&Reads](TsWorkbook*) { ++Reads; };
    Reader.SetFileName(AFile);
    // What the source options check while setting up a set of files.
    if (!Reader.SheetExists("Data"))
        return 2;
    Reader.SetSheetName("Data");
    Reader.SetHasHeader(true);
    // The engine opens once for the columns and once to convert.
    Reader.Open();
    Reader.Close();
    Reader.Open();
    int64_t Records = 0, Values = 0, Bytes = 0;
    std::string Scratch;
    const int Columns = Reader.GetColumnCount();
    while (Reader.HasNext()) {
        Reader.Next();
        ++Records;
        for (int C = 0; C < Columns; ++C) {
            const std::string_view V = Reader.FilteredValueView(C, Scratch);
            Values += !V.empty();
            Bytes += static_cast<int64_t>(V.size());
        }
    }
    Reader.Close();
    std::fprintf(stderr, "%lld records, %lld values, %lld bytes, whole workbook read %d times%s\n",
                 static_cast<long long>(Records), static_cast<long long>(Values),
                 static_cast<long long>(Bytes), Reads, Reader.IsStreamed() ? ", row by row" : "");
    return 0;
}

struct TRun {
    double Seconds = -1;
    long PeakKb = 0;
};

/// Runs a command in a child and gives its wall time and peak resident size.
TRun Timed(const std::string& ACommand) {
    const auto Start = TClock::now();
    const pid_t Child = fork();
    if (Child == 0) {
        execl("/bin/sh", "sh", "-c", ACommand.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int Status = 0;
    rusage Usage{};
    wait4(Child, &Status, 0, &Usage);
    TRun R;
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        R.Seconds = Since(Start);
    R.PeakKb = Usage.ru_maxrss;
    return R;
}

} // namespace

int main(int argc, char** argv) {
    const std::string File = argc > 1 ? argv[1] : "/tmp/kestrova_xlsx_source_bench.xlsx";
    const long Rows = argc > 2 ? std::atol(argv[2]) : 100000;
    if (argc > 3 && std::string(argv[3]) == "--child")
        return RunChild(File, argc > 4 && std::string(argv[4]) == "rows");
    const std::string Tmp = std::filesystem::temp_directory_path() /
                            ("kestrova_xlsx_source_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(Tmp);
    if (!std::filesystem::exists(File)) {
        std::ofstream(Tmp + "/make.py") << MakeScript;
        std::printf("making %s (%ld rows x 20 columns) with openpyxl...\n", File.c_str(), Rows);
        if (Timed("/usr/bin/python3 " + Tmp + "/make.py '" + File + "' " + std::to_string(Rows))
                .Seconds < 0) {
            std::fprintf(stderr, "cannot make the file\n");
            return 1;
        }
    }
    std::ofstream(Tmp + "/read.py") << OpenpyxlReadScript;
    const bool HavePeer = std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0;
    std::printf("file: %s (%.1f MB, %ld data rows x 20)\n", File.c_str(),
                std::filesystem::file_size(File) / 1048576.0, Rows);
    const std::string Self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int Round = 1; Round <= 3; ++Round) {
        const TRun Whole = Timed("'" + Self + "' '" + File + "' 0 --child whole");
        std::printf("round %d kestrova source, whole workbook: %.3f s, peak %ld MB\n", Round,
                    Whole.Seconds, Whole.PeakKb / 1024);
        const TRun Rows = Timed("'" + Self + "' '" + File + "' 0 --child rows");
        std::printf("round %d kestrova source, row by row: %.3f s, peak %ld MB\n", Round,
                    Rows.Seconds, Rows.PeakKb / 1024);
        if (!HavePeer) {
            std::printf("round %d openpyxl read-only: skipped (python3-openpyxl missing)\n", Round);
            continue;
        }
        const TRun Peer = Timed("/usr/bin/python3 " + Tmp + "/read.py '" + File + "'");
        std::printf("round %d openpyxl read-only: %.3f s, peak %ld MB; ratio whole %.1fx, row by "
                    "row %.1fx\n",
                    Round, Peer.Seconds, Peer.PeakKb / 1024,
                    Whole.Seconds > 0 ? Peer.Seconds / Whole.Seconds : 0.0,
                    Rows.Seconds > 0 ? Peer.Seconds / Rows.Seconds : 0.0);
    }
    std::filesystem::remove_all(Tmp);
    std::printf("targets: >= 10x openpyxl read-only, peak <= 128 MB\n");
    return 0;
}
