// Measures the JSON source from open to the last value on a ~200 MB JSON Lines file and on a
// ~200 MB single array of the same records, side by side with python3's json module reading the
// same files into Python objects and touching every value, warm cache.
// Usage: bench_json_reader [size in MB, default 200] [runs, default 3]. Prints MB/s and ratios by
// elapsed time and by CPU time (user + system of the reading process): on a machine shared with
// other work the elapsed time mostly measures the wait for a core.
#include "files/base/UFileLineCountCache.h"
#include "files/json/UJsonObjectReader.h"
#include "files/json/UJsonReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// One record as compact JSON: numbers, texts (some with escapes and non-ASCII letters), a
/// boolean, a null and a nested object.
std::string MakeRecord(std::mt19937& Random, int64_t Id) {
    static const char* const Cities[] = {"M\xC3\xBCnchen", "Z\xC3\xBCrich", "Paris", "New York",
                                         "S\xC3\xA3o Paulo"};
    std::string Text = "{\"id\":" + std::to_string(Id);
    Text += ",\"name\":\"Customer " + std::to_string(Random() % 100000) + "\"";
    Text += ",\"city\":\"";
    Text += Cities[Random() % 5];
    Text += "\",\"amount\":" + std::to_string(Random() % 1000000) + "." +
            std::to_string(10 + Random() % 90);
    Text += ",\"created\":\"2024-0" + std::to_string(1 + Random() % 9) + "-1" +
            std::to_string(Random() % 10) + "T12:34:56Z\"";
    Text += Random() % 2 ? ",\"active\":true" : ",\"active\":false";
    Text += Random() % 4 ? ",\"note\":\"plain note\""
                         : ",\"note\":\"said \\\"hi\\\"\\nthen left \\u00e9\"";
    Text += ",\"parent\":null,\"address\":{\"zip\":\"" + std::to_string(10000 + Random() % 89999) +
            "\",\"street\":\"Main Street " + std::to_string(Random() % 300) + "\"}}";
    return Text;
}

void WriteFiles(const std::string& Lines, const std::string& Array, size_t Size) {
    std::mt19937 Random(42);
    std::ofstream LinesOut(Lines, std::ios::binary);
    std::ofstream ArrayOut(Array, std::ios::binary);
    ArrayOut << "[\n";
    size_t Written = 0;
    for (int64_t Id = 1; Written < Size; ++Id) {
        const std::string Record = MakeRecord(Random, Id);
        LinesOut << Record << "\n";
        ArrayOut << (Id > 1 ? ",\n" : "") << Record;
        Written += Record.size() + 1;
    }
    ArrayOut << "\n]\n";
}

double Seconds(std::chrono::steady_clock::duration Duration) {
    return std::chrono::duration<double>(Duration).count();
}

/// Elapsed and CPU seconds of one timed step.
struct TTimes {
    double Wall = 1e9;
    double Cpu = 1e9;
};

void KeepBest(TTimes& Best, const TTimes& Run) {
    Best.Wall = std::min(Best.Wall, Run.Wall);
    Best.Cpu = std::min(Best.Cpu, Run.Cpu);
}

double ProcessCpuSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds() {
    rusage Usage{};
    getrusage(RUSAGE_CHILDREN, &Usage);
    const auto Of = [](const timeval& Time) {
        return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6;
    };
    return Of(Usage.ru_utime) + Of(Usage.ru_stime);
}

/// Open to the last value through the record interface, as the engine reads it; the document and
/// line-count caches are emptied first, so parsing and counting are part of it.
TTimes TimeReader(const std::string& File, int Sublevel, int64_t& Values) {
    TFileLineCountCache::Clear();
    TJsonNodeCache::Clear();
    auto Start = std::chrono::steady_clock::now();
    const double CpuStart = ProcessCpuSeconds();
    TJsonReader Reader;
    Reader.SetFileName(File);
    Reader.SetEncodingName("utf8");
    (void)Reader.SetDataItemPath("[]");
    Reader.SetSublevel(Sublevel);
    Reader.Open();
    const int Columns = Reader.GetColumnCount();
    Values = 0;
    size_t Bytes = 0;
    Reader.GotoIndex(0);
    while (Reader.HasNext()) {
        Reader.Next();
        for (int Column = 0; Column < Columns; ++Column) {
            Bytes += Reader.GetValue(Column).size();
            ++Values;
        }
    }
    Reader.Close();
    if (Bytes == 0)
        std::fprintf(stderr, "no values read\n");
    const TTimes Times{Seconds(std::chrono::steady_clock::now() - Start),
                       ProcessCpuSeconds() - CpuStart};
    TJsonNodeCache::Clear(); // the freeing of a large tree is not part of the reading
    return Times;
}

TTimes TimePython(const std::string& Script, const std::string& File) {
    auto Start = std::chrono::steady_clock::now();
    const double CpuStart = ChildrenCpuSeconds();
    const std::string Command = "python3 '" + Script + "' '" + File + "'";
    if (std::system(Command.c_str()) != 0)
        std::fprintf(stderr, "python3 failed\n");
    return {Seconds(std::chrono::steady_clock::now() - Start), ChildrenCpuSeconds() - CpuStart};
}

void PrintLine(const char* Name, double Mb, const TTimes& Times) {
    std::printf("%-37s %8.1f MB/s  %7.3f s   CPU %8.1f MB/s  %7.3f s\n", Name, Mb / Times.Wall,
                Times.Wall, Mb / Times.Cpu, Times.Cpu);
}

} // namespace

int main(int argc, char** argv) {
    const size_t SizeMb = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 200;
    const int Runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path Folder =
        fs::temp_directory_path() / ("kestrova-jsonbench-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    const std::string Lines = (Folder / "records.jsonl").string();
    const std::string Array = (Folder / "records.json").string();
    const std::string LinesScript = (Folder / "lines.py").string();
    const std::string ArrayScript = (Folder / "array.py").string();
    WriteFiles(Lines, Array, SizeMb * 1000 * 1000);
    // Both read every record and touch every value, one level deep like sublevel 1 (the nested
    // object counted as one value).
    std::ofstream(LinesScript) << "import json, sys\n"
                                  "n = 0\n"
                                  "with open(sys.argv[1], encoding='utf-8') as f:\n"
                                  "    for line in f:\n"
                                  "        for v in json.loads(line).values():\n"
                                  "            n += 1\n";
    std::ofstream(ArrayScript) << "import json, sys\n"
                                  "n = 0\n"
                                  "with open(sys.argv[1], encoding='utf-8') as f:\n"
                                  "    for record in json.load(f):\n"
                                  "        for v in record.values():\n"
                                  "            n += 1\n";
    const double LinesMb = static_cast<double>(fs::file_size(Lines)) / 1e6;
    const double ArrayMb = static_cast<double>(fs::file_size(Array)) / 1e6;

    int64_t Values = 0;
    int64_t ArrayValues = 0;
    TimeReader(Lines, 1, Values); // warm the page cache
    TTimes BestLines, BestArray, BestLines2, BestPyLines, BestPyArray;
    for (int Run = 0; Run < Runs; ++Run) {
        KeepBest(BestLines, TimeReader(Lines, 1, Values));
        KeepBest(BestLines2, TimeReader(Lines, 2, Values));
        KeepBest(BestArray, TimeReader(Array, 1, ArrayValues));
        KeepBest(BestPyLines, TimePython(LinesScript, Lines));
        KeepBest(BestPyArray, TimePython(ArrayScript, Array));
    }
    std::printf("JSON Lines %.1f MB, single array %.1f MB, %lld values each, best of %d runs\n",
                LinesMb, ArrayMb, static_cast<long long>(ArrayValues), Runs);
    std::printf("%-37s %13s %9s   %17s %9s\n", "", "elapsed", "", "CPU", "");
    PrintLine("TJsonReader JSON Lines (sublevel 1):", LinesMb, BestLines);
    PrintLine("TJsonReader JSON Lines (sublevel 2):", LinesMb, BestLines2);
    PrintLine("TJsonReader single array:", ArrayMb, BestArray);
    PrintLine("python3 json, JSON Lines:", LinesMb, BestPyLines);
    PrintLine("python3 json, single array:", ArrayMb, BestPyArray);
    std::printf("ratio to python (elapsed): JSON Lines %.2fx, single array %.2fx\n",
                BestPyLines.Wall / BestLines.Wall, BestPyArray.Wall / BestArray.Wall);
    std::printf("ratio to python (CPU):     JSON Lines %.2fx, single array %.2fx\n",
                BestPyLines.Cpu / BestLines.Cpu, BestPyArray.Cpu / BestArray.Cpu);
    fs::remove_all(Folder);
    return 0;
}
