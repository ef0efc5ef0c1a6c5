// Measures the Excel 97-2003 writer: 65,000 rows x 10 columns (numbers and short texts in
// turn) put into a workbook and saved as an XLS file, beside python3's xlwt writing the same
// cells and saving them. Prints cells/s for both and the ratio; the best of three runs counts.
// Usage: bench_xls_write [rows, default 65000]
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// Fills a workbook and saves it three times, timing the whole and the saving alone, then runs an
// xlwt script that makes the same cells and times itself in the same way. The script's best time
// comes back as the first line of a pipe. Both XLS files and the script live in a folder named
// after the process id, so parallel runs do not collide, and the folder is removed at the end.
constexpr uint32_t Cols = 10;

double Seconds(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

// The same cells as the xlwt script below makes.
void Fill(TsWorksheet& ASheet, uint32_t ARows) {
    for (uint32_t Row = 0; Row < ARows; ++Row)
        for (uint32_t Col = 0; Col < Cols; ++Col) {
            // Even columns hold numbers and odd ones texts, each text different: row 3 starts 1.5,
            // "r3c1", 3.5, "r3c3". With 65,000 rows that is 325,000 of each. A change here must be
            // made in XlwtScript too, or the comparison no longer holds.
            if (Col % 2 == 0)
                ASheet.WriteNumber(Row, Col, Row * 0.5 + Col);
            else
                ASheet.WriteText(Row, Col, "r" + std::to_string(Row) + "c" + std::to_string(Col));
        }
}

// The 10 columns are written out here and must match Cols. Only the best time may be printed, as
// main reads just one line.
const char* XlwtScript = R"(
import sys, time, xlwt
rows, path = int(sys.argv[1]), sys.argv[2]
best = None
for attempt in range(3):
    start = time.perf_counter()
    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    for r in range(rows):
        for c in range(10):
            if c % 2 == 0:
                sheet.write(r, c, r * 0.5 + c)
            else:
                sheet.write(r, c, "r%dc%d" % (r, c))
    book.save(path)
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print(best)
)";

} // namespace

int main(int argc, char** argv) {
    // An XLS sheet ends at 65,536 rows, so larger counts do not fit the format.
    const uint32_t Rows =
        argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 65000;
    // Rows is converted first, so the product cannot wrap around in 32 bits.
    const double Cells = static_cast<double>(Rows) * Cols;
    const std::filesystem::path Dir =
        std::filesystem::temp_directory_path() / ("xls_write_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    const std::string Ours = (Dir / "ours.xls").string();

    double BestTotal = 1e30;
    double BestWrite = 1e30;
    for (int Attempt = 0; Attempt < 3; ++Attempt) {
        const auto Start = TClock::now();
        auto Book = std::make_unique<TsWorkbook>();
        TsWorksheet* Sheet = Book->AddWorksheet("Data");
        Fill(*Sheet, Rows);
        // Splits the attempt: BestTotal includes creating and filling the workbook, BestWrite only
        // the saving. Each minimum is kept on its own and may come from a different attempt, so
        // their difference is not exactly the filling time.
        const auto WriteStart = TClock::now();
        Book->WriteToFile(Ours, sfidBIFF8, true);
        BestWrite = std::min(BestWrite, Seconds(WriteStart));
        BestTotal = std::min(BestTotal, Seconds(Start));
    }
    std::printf("cells: %.0f (%u rows x %u columns), file %ju bytes\n", Cells, Rows, Cols,
                static_cast<uintmax_t>(std::filesystem::file_size(Ours)));
    std::printf("ours, fill + write: %.3f s, %.0f cells/s\n", BestTotal, Cells / BestTotal);
    std::printf("ours, write only:   %.3f s, %.0f cells/s\n", BestWrite, Cells / BestWrite);

    const std::string Script = (Dir / "xlwt_bench.py").string();
    std::ofstream(Script) << XlwtScript;
    // With stderr joined in, a failure puts an error text on the first line, for example
    // "Traceback", which atof turns into 0. That leads to the "not available" message below.
    const std::string Command = "/usr/bin/python3 " + Script + " " + std::to_string(Rows) + " " +
                                (Dir / "xlwt.xls").string() + " 2>&1";
    double XlwtSeconds = 0;
    if (FILE* Pipe = popen(Command.c_str(), "r")) {
        char Line[256] = {};
        if (std::fgets(Line, sizeof Line, Pipe) != nullptr)
            XlwtSeconds = std::atof(Line);
        pclose(Pipe);
    }
    if (XlwtSeconds > 0) {
        std::printf("xlwt, write + save: %.3f s, %.0f cells/s\n", XlwtSeconds, Cells / XlwtSeconds);
        // Set against BestTotal because the xlwt time also includes filling: 3.0 s against 0.5 s
        // prints 6.0x.
        std::printf("ratio (ours fill + write against xlwt): %.1fx\n", XlwtSeconds / BestTotal);
    } else {
        std::printf("xlwt: not available (/usr/bin/python3 with python3-xlwt)\n");
    }
    std::filesystem::remove_all(Dir);
    return 0;
}
