// Measures XLS -> table on the source side: the spreadsheet source opening a 650,000-cell Excel
// 97-2003 file (65,000 rows x 10 columns written by python3-xlwt: numbers, dates, booleans,
// texts) and handing every value of every record to the record loop as its display text,
// beside python3-xlrd opening the same file and walking every cell's value, alternating rounds.
// Usage: bench_xls_source [rounds, default 3] [file, default /tmp/kestrova_xls_bench.xls].
#include "files/sheet/UExcelReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Lets TExcelReader and xlrd take turns on one XLS file, which the script below creates if it is
// missing. In each round the source is opened, stepped through record by record with the text of
// each column fetched, and closed; then a new python3 process does its own walk and reports
// through a pipe. Each round prints its own line with the ratio of the two times, and no best or
// average is kept, so the spread between rounds stays visible.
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

// The clock starts after the import, so neither the interpreter's start nor the loading of xlrd is
// counted. Empty cells would be counted too, as row_values returns the full row.
const char* const Reader = R"(
import sys, time, xlrd
t = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
n = 0
for r in range(sheet.nrows):
    for v in sheet.row_values(r):
        n += 1
print("%d %.6f" % (n, time.perf_counter() - t))
)";

} // namespace

int main(int argc, char** argv) {
    const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string File = argc > 2 ? argv[2] : "/tmp/kestrova_xls_bench.xls";
    const std::string Dir = std::filesystem::temp_directory_path().string();
    // The default path and the writing script are the same as in bench/XlsReadBench.cpp, so a file
    // left by either program is reused by the other. Change both scripts together and delete the
    // old file.
    if (!std::filesystem::exists(File)) {
        std::ofstream(Dir + "/kestrova_xls_bench_write.py") << Writer;
        const std::string Cmd = "/usr/bin/python3 " + Dir + "/kestrova_xls_bench_write.py " + File;
        if (std::system(Cmd.c_str()) != 0) {
            std::fprintf(stderr, "python3-xlwt could not write %s\n", File.c_str());
            return 1;
        }
    }
    // Written once, ahead of the rounds; the stream closes with the statement, so popen finds a
    // complete script.
    std::ofstream(Dir + "/kestrova_xls_source_read.py") << Reader;
    for (int Round = 1; Round <= Rounds; ++Round) {
        const auto Start = std::chrono::steady_clock::now();
        TExcelReader Source;
        Source.SetFileName(File);
        // Row 0 of the written sheet is already data (0, 0, 0 and so on up to "note 0"), not
        // column names.
        Source.SetHasHeader(false);
        Source.SetSheetName("");
        Source.Open();
        size_t Values = 0;
        size_t Bytes = 0;
        const int Columns = Source.GetColumnCount();
        while (Source.HasNext()) {
            Source.Next();
            for (int Col = 0; Col < Columns; ++Col) {
                // Adding up the lengths uses each text, and the printed total shows whether rounds
                // delivered the same amount.
                Bytes += Source.ColumnValueNoFileName(Col).size();
                ++Values;
            }
        }
        Source.Close();
        // Opening and closing are inside the time; destroying Source is not, as it lives until the
        // round ends.
        const double Ours =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();

        const std::string Cmd = "/usr/bin/python3 " + Dir + "/kestrova_xls_source_read.py " + File;
        FILE* Pipe = popen(Cmd.c_str(), "r");
        long PeerValues = 0;
        double Peer = 0;
        // A failed peer ends the whole program here, though earlier rounds have been printed.
        if (Pipe == nullptr || std::fscanf(Pipe, "%ld %lf", &PeerValues, &Peer) != 2) {
            std::fprintf(stderr, "python3-xlrd did not run\n");
            return 1;
        }
        pclose(Pipe);
        // The ratio compares plain times, not values per second: 1.2 s for xlrd against 0.4 s
        // gives 3.00, and above 1 the source was faster.
        std::printf("round %d: kestrova %zu values (%zu bytes) in %.3f s; xlrd %ld values in "
                    "%.3f s; ratio (xlrd time / kestrova time) %.2f\n",
                    Round, Values, Bytes, Ours, PeerValues, Peer, Peer / Ours);
    }
    return 0;
}
