// Measures the XLSX reader on a sheet of 2,000,000 cells (numbers, shared strings and dates in
// equal parts, written by python3-openpyxl): cells per second and peak bytes per cell of a read
// into the workbook model, beside python3-openpyxl's read-only mode walking every value and
// LibreOffice converting the same file to CSV.
// Usage: bench_xlsx_read [file.xlsx] [rows, default 100000] [--read-only]  (20 columns; the file
// is made with /usr/bin/python3 when missing). Peers are skipped when they are not installed;
// --read-only stops after the read and the freeing of the workbook, so that the process's own
// resource use (/usr/bin/time -v) is the read's.
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/Workbook.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

double Since(TClock::time_point AStart) {
    return std::chrono::duration<double>(TClock::now() - AStart).count();
}

/// The largest resident size of this process so far, in kB.
long PeakKb() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_maxrss;
}

/// Runs a shell command and gives its wall time in seconds, or -1 when it fails.
double TimedRun(const std::string& ACommand) {
    const auto Start = TClock::now();
    const int Rc = std::system(ACommand.c_str());
    const double T = Since(Start);
    return Rc == 0 ? T : -1;
}

/// User and system CPU seconds of this process so far.
double CpuSince() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_utime.tv_sec + U.ru_stime.tv_sec + (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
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
    const bool ReadOnly = argc > 3 && std::string(argv[3]) == "--read-only";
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
    const long RssBefore = PeakKb();
    auto Start = TClock::now();
    const double Cpu0 = CpuSince();
    auto Book = std::make_unique<TsWorkbook>();
    Book->ReadFromFileWithFormat(File, sfidOOXML);
    const double ReadSeconds = Since(Start);
    const double ReadCpu = CpuSince() - Cpu0;
    const long Peak = PeakKb();
    size_t Cells = 0;
    for (int32_t I = 0; I < Book->GetWorksheetCount(); ++I)
        Cells += Book->GetWorksheetByIndex(I)->GetCellCount();
    const double CellsPerSecond = Cells / ReadSeconds;
    const double BytesPerCell = (Peak - RssBefore) * 1024.0 / static_cast<double>(Cells);
    std::printf("file: %s (%.1f MB)\n", File.c_str(), std::filesystem::file_size(File) / 1048576.0);
    std::printf("kestrova read:        %zu cells in %.3f s = %.2f M cells/s; peak %.0f bytes/cell "
                "(peak RSS %ld kB over %ld kB before)\n",
                Cells, ReadSeconds, CellsPerSecond / 1e6, BytesPerCell, Peak, RssBefore);
    std::printf("                      %.3f s of CPU = %.2f M cells per CPU second\n", ReadCpu,
                Cells / ReadCpu / 1e6);
    const auto FreeStart = TClock::now();
    Book.reset();
    std::printf("                      freed in %.3f s\n", Since(FreeStart));
    if (ReadOnly) {
        std::filesystem::remove_all(Tmp);
        return 0;
    }

    // The model's own share: the same kinds of cells written straight into a workbook.
    {
        const uint32_t Rows = static_cast<uint32_t>(Cells / 20);
        auto Model = std::make_unique<TsWorkbook>();
        TsWorksheet* Sheet = Model->AddWorksheet("Data");
        const auto ModelStart = TClock::now();
        for (uint32_t R = 0; R < Rows; ++R)
            for (uint32_t C = 0; C < 20; ++C) {
                if (C % 3 == 0)
                    Sheet->WriteNumber(R, C, R * 0.25 + C);
                else if (C % 3 == 1)
                    Sheet->WriteText(R, C, "gamma " + std::to_string((R * 7 + C) % 5000));
                else
                    Sheet->WriteDateTime(R, C, 36526 + (R * 20 + C) / 1440.0);
            }
        const double T = Since(ModelStart);
        std::printf("model alone:          the same %zu cells written in %.3f s = %.2f M cells/s "
                    "(the floor of any reader into this model)\n",
                    size_t(Rows) * 20, T, Rows * 20 / T / 1e6);
    }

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
