// Measures the delimited-text source from open to the last value on a ~200 MB quoted CSV with CR
// LF, side by side with python3's csv.reader (skipinitialspace=True) on the same file, warm cache.
// Usage: bench_txt_reader [size in MB, default 200] [runs, default 3]. Prints MB/s and the ratio.
#include "files/base/UFileLineCountCache.h"
#include "files/text/UTxtReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// Quoted CSV rows with CR LF: numbers bare, texts quoted, some with doubled quotes, commas and
/// non-ASCII letters.
std::string MakeQuotedCsv(size_t Size) {
    std::mt19937 Random(42);
    static const char* const Cities[] = {"M\xC3\xBCnchen", "Z\xC3\xBCrich", "Paris", "New York",
                                         "S\xC3\xA3o Paulo"};
    std::string Text;
    Text.reserve(Size + 512);
    Text += "\"id\",\"name\",\"city\",\"amount\",\"created\",\"status\",\"note\"\r\n";
    for (int64_t Row = 1; Text.size() < Size; ++Row) {
        Text += std::to_string(Row);
        Text += ",\"Customer ";
        Text += std::to_string(Random() % 100000);
        Text += "\",\"";
        Text += Cities[Random() % 5];
        Text += "\",";
        Text += std::to_string(Random() % 1000000) + "." + std::to_string(Random() % 100);
        Text += ",\"2024-0" + std::to_string(1 + Random() % 9) + "-1" +
                std::to_string(Random() % 10) + " 12:34:56\"";
        Text += Random() % 2 ? ",\"open\"" : ",\"closed\"";
        Text += Random() % 4 ? ",\"plain note\"" : ",\"some \"\"quoted\"\" note, with a comma\"";
        Text += "\r\n";
    }
    return Text;
}

double Seconds(std::chrono::steady_clock::duration Duration) {
    return std::chrono::duration<double>(Duration).count();
}

/// Open to the last value through the record interface, as the engine reads it. The line count that
/// setting the file takes is part of it (the cache is emptied first).
double TimeReader(const std::string& File, bool ThroughViews, int64_t& Values,
                  bool MultiLine = false) {
    TFileLineCountCache::Clear();
    auto Start = std::chrono::steady_clock::now();
    TTxtReader Reader;
    Reader.SetFileName(File);
    Reader.SetDelimiter(',').SetQuoteChar('"').SetMultiLine(MultiLine).SetHasHeader(true);
    Reader.Open();
    const int Columns = Reader.GetColumnCount();
    Values = 0;
    size_t Bytes = 0;
    Reader.GotoIndex(0);
    while (Reader.HasNext()) {
        Reader.Next();
        for (int Column = 0; Column < Columns; ++Column) {
            if (ThroughViews)
                Bytes += Reader.ValueView(Column).size();
            else
                Bytes += Reader.GetValue(Column).size();
            ++Values;
        }
    }
    Reader.Close();
    if (Bytes == 0)
        std::fprintf(stderr, "no values read\n");
    return Seconds(std::chrono::steady_clock::now() - Start);
}

double TimePython(const std::string& File, const std::string& Script) {
    auto Start = std::chrono::steady_clock::now();
    const std::string Command = "python3 '" + Script + "' '" + File + "'";
    if (std::system(Command.c_str()) != 0)
        std::fprintf(stderr, "python3 failed\n");
    return Seconds(std::chrono::steady_clock::now() - Start);
}

} // namespace

int main(int argc, char** argv) {
    const size_t SizeMb = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 200;
    const int Runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path Folder =
        fs::temp_directory_path() / ("kestrova-txtbench-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    const std::string File = (Folder / "quoted.csv").string();
    const std::string Script = (Folder / "read.py").string();
    std::ofstream(File, std::ios::binary) << MakeQuotedCsv(SizeMb * 1000 * 1000);
    std::ofstream(Script) << "import csv, sys\n"
                             "n = 0\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                             "    for row in csv.reader(f, skipinitialspace=True):\n"
                             "        n += len(row)\n";
    const double MegaBytes = static_cast<double>(fs::file_size(File)) / 1e6;

    int64_t Values = 0;
    TimeReader(File, false, Values); // warm the page cache
    double Best = 1e9, BestViews = 1e9, BestMultiLine = 1e9, BestPython = 1e9;
    for (int Run = 0; Run < Runs; ++Run) {
        Best = std::min(Best, TimeReader(File, false, Values));
        BestViews = std::min(BestViews, TimeReader(File, true, Values));
        BestMultiLine =
            std::min(BestMultiLine, TimeReader(File, false, Values, /*MultiLine=*/true));
        BestPython = std::min(BestPython, TimePython(File, Script));
    }
    std::printf("file: %.1f MB, %lld values, best of %d runs\n", MegaBytes,
                static_cast<long long>(Values), Runs);
    std::printf("TTxtReader (GetValue):   %8.1f MB/s  %.3f s\n", MegaBytes / Best, Best);
    std::printf("TTxtReader (ValueView):  %8.1f MB/s  %.3f s\n", MegaBytes / BestViews, BestViews);
    std::printf("TTxtReader (multi-line): %8.1f MB/s  %.3f s\n", MegaBytes / BestMultiLine,
                BestMultiLine);
    std::printf("python3 csv.reader:      %8.1f MB/s  %.3f s\n", MegaBytes / BestPython,
                BestPython);
    std::printf("ratio GetValue / python: %.2fx\n", BestPython / Best);
    fs::remove_all(Folder);
    return 0;
}
