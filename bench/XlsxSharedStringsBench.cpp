// Measures the spreadsheet source reading a sheet whose texts are in the shared-strings table, as
// every spreadsheet program writes it: 12 columns, 9 of texts drawn from 1.49 million distinct
// ones, 3 of numbers, at 2 and 10 million cells, written by python3-xlsxwriter. For each file the
// source reading row by row (this build's bench_xlsx_source child, and that of another build when
// one is named, to compare before and after a change) and python3-openpyxl's read-only mode walk
// every value; each line gives wall time and peak resident memory.
// Usage: bench_xlsx_shared_strings [--cells N[,N...]] [--before /other/build/bench_xlsx_source]
//        [--dir folder for the files, default the temporary folder] [--rounds N, default 3]
//        (the files are made when missing).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

const char* MakeScript = R"PY(
import sys, xlsxwriter
out, cells = sys.argv[1], int(sys.argv[2])
cols = 12
distinct = 1490000
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
cities = ["Springfield", "Riverside", "Fairview", "Madison", "Georgetown"]
wb = xlsxwriter.Workbook(out)
ws = wb.add_worksheet("Data")
ws.write_row(0, 0, ["C%d" % c for c in range(cols)])
for r in range(cells // cols - 1):
    row = []
    for c in range(cols):
        if c % 4 == 3:
            row.append(r * 0.25 + c)
        else:
            k = (r * 9 + c - c // 4) % distinct
            row.append("%s %07d %s" % (words[k % 8], (k * 7919) % 10000000, cities[k % 5]))
    ws.write_row(r + 1, 0, row)
wb.close()
)PY";

const char* OpenpyxlReadScript = R"PY(
import sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb["Data"].iter_rows(min_row=2, values_only=True):
    for v in row:
        if v is not None:
            n += 1
print(n, file=sys.stderr)
)PY";

struct TRun {
    double Seconds = -1;
    long PeakKb = 0;
};

/// Runs a command in a child and gives its wall time (negative when it failed) and peak resident
/// size.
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
        R.Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
    R.PeakKb = Usage.ru_maxrss;
    return R;
}

void Print(const char* ARound, const std::string& AWhat, long ACells, const TRun& ARun) {
    if (ARun.Seconds < 0)
        std::printf("%s %-28s %9ld cells: failed, peak %ld MB\n", ARound, AWhat.c_str(), ACells,
                    ARun.PeakKb / 1024);
    else
        std::printf("%s %-28s %9ld cells: %7.2f s, peak %5ld MB\n", ARound, AWhat.c_str(), ACells,
                    ARun.Seconds, ARun.PeakKb / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<long> Cells = {2000000, 10000000};
    std::string Before;
    std::string Dir = std::filesystem::temp_directory_path().string();
    int Rounds = 3;
    for (int I = 1; I + 1 < argc; I += 2) {
        const std::string Option = argv[I];
        if (Option == "--cells") {
            Cells.clear();
            std::stringstream List(argv[I + 1]);
            for (std::string Item; std::getline(List, Item, ',');)
                Cells.push_back(std::atol(Item.c_str()));
        } else if (Option == "--before") {
            Before = argv[I + 1];
        } else if (Option == "--dir") {
            Dir = argv[I + 1];
        } else if (Option == "--rounds") {
            Rounds = std::atoi(argv[I + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", Option.c_str());
            return 2;
        }
    }
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string After = (Self.parent_path() / "bench_xlsx_source").string();
    const std::string Tmp = std::filesystem::temp_directory_path() /
                            ("kestrova_xlsx_shared_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(Tmp);
    std::ofstream(Tmp + "/make.py") << MakeScript;
    std::ofstream(Tmp + "/read.py") << OpenpyxlReadScript;
    const bool HavePeer = std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0;
    for (const long N : Cells) {
        const std::string File = Dir + "/kestrova_xlsx_shared_" + std::to_string(N) + "_cells.xlsx";
        if (!std::filesystem::exists(File)) {
            std::printf("making %s with xlsxwriter...\n", File.c_str());
            std::fflush(stdout);
            if (Timed("/usr/bin/python3 " + Tmp + "/make.py '" + File + ".part' " +
                      std::to_string(N))
                        .Seconds < 0 ||
                !std::filesystem::exists(File + ".part")) {
                std::fprintf(stderr, "cannot make the file (python3-xlsxwriter missing?)\n");
                return 1;
            }
            std::filesystem::rename(File + ".part", File);
        }
        std::printf("file: %s (%.1f MB)\n", File.c_str(),
                    std::filesystem::file_size(File) / 1048576.0);
        std::fflush(stdout);
        for (int Round = 1; Round <= Rounds; ++Round) {
            const std::string R = "round " + std::to_string(Round);
            if (!Before.empty())
                Print(R.c_str(), "kestrova row by row, before", N,
                      Timed("'" + Before + "' '" + File + "' 0 --child rows"));
            Print(R.c_str(), "kestrova row by row", N,
                  Timed("'" + After + "' '" + File + "' 0 --child rows"));
            if (HavePeer)
                Print(R.c_str(), "openpyxl read-only", N,
                      Timed("/usr/bin/python3 " + Tmp + "/read.py '" + File + "'"));
            else
                std::printf("%s openpyxl read-only: skipped (python3-openpyxl missing)\n",
                            R.c_str());
        }
    }
    std::filesystem::remove_all(Tmp);
    std::printf("target: 10 million cells within 128 MB, no slower than before\n");
    return 0;
}
