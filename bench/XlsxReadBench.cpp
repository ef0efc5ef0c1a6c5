// Measures the XLSX reader on a sheet of 2,000,000 cells (numbers, shared strings and dates in
// equal parts, written by python3-openpyxl): cells per second and peak bytes per cell of a read
// into the workbook model, beside python3-openpyxl's read-only mode walking every value and
// LibreOffice converting the same file to CSV.
// Usage: bench_xlsx_read [file.xlsx] [rows, default 100000]  (20 columns; the file is made with
// /usr/bin/python3 when missing). Peers are skipped when they are not installed.
#include "spreadsheet/spsReaderWriter.h"
#include "spreadsheet/zuvuruvuzivuz.h"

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

double Seconds(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* Field) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    const std::string Prefix = std::string(Field) + ":";
    while (std::getline(Status, Line))
        if (Line.compare(0, Prefix.size(), Prefix) == 0)
            return std::atol(Line.c_str() + Prefix.size());
    return -1;
}

/// Runs a shell command and gives its wall time in seconds, or -1 when it fails.
double TimedRun(const std::string& ACommand) {
    const auto Start = TClock::now();
    const int Rc = std::system(ACommand.c_str());
    const double T = Seconds(Start);
    return Rc == 0 ? T : -1;
}

bool Have(const char* AProgram) {
    return std::system((std::string("command -v ") + AProgram + " >/dev/null 2>&1").c_str()) == 0;
}

const char* MakeScript = R"PY(
import datetime, sys
import openpyxl
from openpyxl.cell import WriteOnlyCell
rows = int(sys.argv[2])
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Data")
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
import sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                n += 1
print(n, file=sys.stderr)
)PY";

} // namespace

int main(int argc, char** argv) {
    const std::string File = argc > 1 ? argv[1] : "/tmp/kestrova_xlsx_read_bench.xlsx";
    const long Rows = argc > 2 ? std::atol(argv[2]) : 100000;
    const std::string Tmp = std::filesystem::temp_directory_path() /
                            ("kestrova_xlsx_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(Tmp);

    if (!std::filesystem::exists(File)) {
        std::ofstream(Tmp + "/make.py") << MakeScript;
        std::printf("making %s (%ld rows x 20 columns) with openpyxl...\n", File.c_str(), Rows);
        if (TimedRun("/usr/bin/python3 " + Tmp + "/make.py '" + File + "' " +
                     std::to_string(Rows)) < 0) {
            std::fprintf(stderr, "cannot make the file\n");
            return 1;
        }
    }

    RegisterBuiltinSpreadFormats();
    const long RssBefore = StatusKb("VmRSS");
    auto Start = TClock::now();
    auto Book = std::make_unique<TsWorkbook>();
    Book->ReadFromFileWithFormat(File, sfidOOXML);
    const double ReadSeconds = Seconds(Start);
    const long Peak = StatusKb("VmHWM");
    size_t Cells = 0;
    for (int32_t I = 0; I < Book->GetWorksheetCount(); ++I)
        Cells += Book->GetWorksheetByIndex(I)->GetCellCount();
    const double CellsPerSecond = Cells / ReadSeconds;
    const double BytesPerCell = (Peak - RssBefore) * 1024.0 / static_cast<double>(Cells);
    std::printf("file: %s (%.1f MB)\n", File.c_str(), std::filesystem::file_size(File) / 1048576.0);
    std::printf("kestrova read:        %zu cells in %.3f s = %.2f M cells/s; peak %.0f bytes/cell "
                "(peak RSS %ld kB over %ld kB before)\n",
                Cells, ReadSeconds, CellsPerSecond / 1e6, BytesPerCell, Peak, RssBefore);
    Book.reset();

    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0) {
        std::ofstream(Tmp + "/read.py") << OpenpyxlReadScript;
        const double T = TimedRun("/usr/bin/python3 " + Tmp + "/read.py '" + File + "'");
        if (T > 0)
            std::printf(
                "openpyxl read-only:   %.3f s = %.2f M cells/s; kestrova is %.1fx as fast\n", T,
                Cells / T / 1e6, T / ReadSeconds);
    } else {
        std::printf("openpyxl read-only:   skipped (python3-openpyxl missing)\n");
    }
    if (Have("soffice")) {
        const double T = TimedRun("soffice --headless -env:UserInstallation=file://" + Tmp +
                                  "/profile --convert-to csv --outdir '" + Tmp + "' '" + File +
                                  "' >/dev/null 2>&1");
        if (T > 0)
            std::printf(
                "soffice to csv:       %.3f s = %.2f M cells/s; kestrova is %.1fx as fast\n", T,
                Cells / T / 1e6, T / ReadSeconds);
    } else {
        std::printf("soffice to csv:       skipped (LibreOffice missing)\n");
    }
    std::filesystem::remove_all(Tmp);
    std::printf("targets: >= 2 M cells/s, <= 250 bytes/cell\n");
    return 0;
}
