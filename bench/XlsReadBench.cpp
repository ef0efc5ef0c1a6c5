// Measures the BIFF8 reader: a 65,000-row x 10-column Excel 97-2003 file (numbers stored as RK
// and as doubles, dates, booleans, shared-string texts) written once by python3-xlwt, read into
// the workbook model, beside python3-xlrd opening the same file (which reads every cell into
// its sheets), warm cache. Prints cells/s of both and the ratio by elapsed time.
// Usage: bench_xls_read [runs, default 5] [file, default /tmp/kestrova_xls_bench.xls].
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Creates the XLS file with a Python script if it does not exist yet, then loads it Runs times
// into a new TsWorkbook and keeps the fastest load. After that a second script opens the same file
// with xlrd, times itself, and sends its cell count and best time back through a pipe as one line
// of text. Both rates and their ratio come from those two pairs of numbers.
constexpr int Rows = 65000;
constexpr int Cols = 10;

// The 65,000 rows stay below the 65,536 that an XLS sheet can hold. Column 8 repeats after 5,000
// rows (row 5001 gives "customer 1" again) while column 9 differs in each row, so the file has
// 70,000 distinct texts.
const char* const Writer = R"(
import datetime, sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Data")
date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
base = datetime.date(2000, 1, 1)
for r in range(65000):
    ws.write(r, 0, r)
    ws.write(r, 1, r * 0.25)
    ws.write(r, 2, -r * 1000)
    ws.write(r, 3, r / 7.0)
    ws.write(r, 4, 1.5e10 + r)
    ws.write(r, 5, r % 100)
    ws.write(r, 6, base + datetime.timedelta(days=r % 9000), date)
    ws.write(r, 7, r % 3 == 0)
    ws.write(r, 8, "customer %d" % (r % 5000))
    ws.write(r, 9, "note %d" % r)
wb.save(sys.argv[1])
)";

// The time covers opening the file and the walk that counts the cells that are not empty. The
// printed line must keep the form of a count, a space and seconds, because main parses it with
// fscanf.
const char* const Reader = R"(
import sys, time, xlrd
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    book = xlrd.open_workbook(sys.argv[1])
    sheet = book.sheet_by_index(0)
    n = sum(1 for r in range(sheet.nrows) for c in range(sheet.ncols)
            if sheet.cell_type(r, c) != xlrd.XL_CELL_EMPTY)
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print("%d %.6f" % (n, best))
)";

// The temporary stream is closed at the end of the statement, so the script is complete on disk
// before python3 is started on it.
void WriteScript(const std::string& AName, const char* AText) {
    std::ofstream(AName) << AText;
}

} // namespace

int main(int argc, char** argv) {
    // Zero, a negative number or text that is no number becomes 1, so at least one load is timed
    // and Best gets a real value.
    const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string File = argc > 2 ? argv[2] : "/tmp/kestrova_xls_bench.xls";
    const std::string Dir = std::filesystem::temp_directory_path().string();
    // An existing file is used as it is. After a change to Writer, delete the old file or the new
    // cells will not be measured.
    if (!std::filesystem::exists(File)) {
        WriteScript(Dir + "/kestrova_xls_bench_write.py", Writer);
        const std::string Cmd = "/usr/bin/python3 " + Dir + "/kestrova_xls_bench_write.py " + File;
        if (std::system(Cmd.c_str()) != 0) {
            std::fprintf(stderr, "python3-xlwt could not write %s\n", File.c_str());
            return 1;
        }
    }
    // Done before the loop, so registering is not part of any timed load.
    RegisterBuiltinSpreadFormats();
    double Best = 1e9;
    size_t Cells = 0;
    for (int I = 0; I < Runs; ++I) {
        const auto Start = std::chrono::steady_clock::now();
        TsWorkbook Book;
        Book.ReadFromFile(File);
        // Taken before the cell count and before Book is destroyed, so neither counts as reading.
        const double Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        Best = std::min(Best, Seconds);
        Cells = Book.GetWorksheetByIndex(0)->GetCellCount();
    }
    std::printf("kestrova: %zu cells in %.3f s: %.2f M cells/s (best of %d)\n", Cells, Best,
                Cells / Best / 1e6, Runs);

    WriteScript(Dir + "/kestrova_xls_bench_read.py", Reader);
    const std::string Cmd = "/usr/bin/python3 " + Dir + "/kestrova_xls_bench_read.py " + File +
                            " " + std::to_string(std::min(Runs, 3));
    FILE* Pipe = popen(Cmd.c_str(), "r");
    long PyCells = 0;
    double PySeconds = 0;
    // If the script fails, its error goes to stderr and the pipe stays empty, so fscanf does not
    // return 2.
    if (Pipe == nullptr || std::fscanf(Pipe, "%ld %lf", &PyCells, &PySeconds) != 2) {
        std::fprintf(stderr, "python3-xlrd did not run\n");
        return 1;
    }
    pclose(Pipe);
    std::printf("xlrd:     %ld cells in %.3f s: %.2f M cells/s\n", PyCells, PySeconds,
                PyCells / PySeconds / 1e6);
    // Each side is divided by its own cell count. With 650,000 cells on both, 0.05 s against 1.00
    // s prints 20.0.
    std::printf("ratio (kestrova cells/s to xlrd cells/s): %.1f\n",
                (Cells / Best) / (PyCells / PySeconds));
    return 0;
}
