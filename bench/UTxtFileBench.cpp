// Measures line counting (beside wc -l on the same file) and the block text reader in several
// encodings. The files are generated under /tmp at start and removed at exit; every run reads them
// warm.
#include "files/base/UBlockTextReader.h"
#include "files/base/UEncodingList.h"
#include "files/base/UTxtFileLineCounter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// Folder of the generated files, removed at exit.
const fs::path& BenchFolder() {
    // Never destroyed, so the exit handler still sees it.
    static const fs::path* Folder = [] {
        auto* Path = new fs::path(fs::temp_directory_path() /
                                  ("kestrova-bench-" + std::to_string(::getpid())));
        fs::create_directories(*Path);
        std::atexit([] {
            std::error_code Ignored;
            fs::remove_all(BenchFolder(), Ignored);
        });
        return Path;
    }();
    return *Folder;
}

/// Quoted CSV rows with CR LF, about Size bytes, with some non-ASCII text.
std::string MakeCsv(size_t Size) {
    std::mt19937 Random(42);
    std::string Text;
    Text.reserve(Size + 256);
    Text += "\"id\",\"name\",\"city\",\"amount\",\"note\"\r\n";
    for (int64_t Row = 1; Text.size() < Size; ++Row) {
        Text += std::to_string(Row);
        Text += ",\"Name ";
        Text += std::to_string(Random() % 100000);
        Text += "\",\"M\xC3\xBCnchen\",";
        Text += std::to_string(Random() % 1000000) + "." + std::to_string(Random() % 100);
        Text += ",\"some \"\"quoted\"\" note, with a comma\"\r\n";
    }
    return Text;
}

const std::string& FileOf(const std::string& Name, size_t Size, const std::string& Encoding) {
    static std::map<std::string, std::string> Files;
    auto Found = Files.find(Name);
    if (Found != Files.end())
        return Found->second;
    std::string Path = (BenchFolder() / Name).string();
    std::string Bytes =
        std::string(ByteOrderMark(Encoding)) + EncodeFromUtf8(MakeCsv(Size), Encoding);
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Files[Name] = Path;
}

// --- Line counting
// --------------------------------------------------------------------------------

/// 256 MiB: the largest file that is counted in full.
constexpr size_t CountedSize = 268435456 - 4096;

void BM_CountFileLines(benchmark::State& State) {
    const std::string& File = FileOf("count.csv", CountedSize, "utf8");
    CountFileLines(File); // warm the page cache
    for (auto _ : State)
        benchmark::DoNotOptimize(CountFileLines(File).Count);
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                            static_cast<int64_t>(fs::file_size(File)));
}
BENCHMARK(BM_CountFileLines)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The ceiling: wc -l over the same file (includes starting the process).
void BM_WcLines(benchmark::State& State) {
    const std::string& File = FileOf("count.csv", CountedSize, "utf8");
    const std::string Command = "wc -l < '" + File + "' > /dev/null";
    for (auto _ : State)
        benchmark::DoNotOptimize(std::system(Command.c_str()));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                            static_cast<int64_t>(fs::file_size(File)));
}
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountFileLinesUcs2(benchmark::State& State) {
    const std::string& File = FileOf("count16.csv", 64 << 20, "ucs2le");
    for (auto _ : State)
        benchmark::DoNotOptimize(CountFileLines(File).Count);
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                            static_cast<int64_t>(fs::file_size(File)));
}
BENCHMARK(BM_CountFileLinesUcs2)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Block reader
// ---------------------------------------------------------------------------------

/// Every line of the file, touched so that nothing is optimised away.
void ReadEveryLine(benchmark::State& State, const std::string& File, const std::string& Encoding) {
    for (auto _ : State) {
        TBlockTextReader Reader;
        Reader.SetFileName(File);
        Reader.SetEncodingName(Encoding);
        size_t Bytes = 0;
        while (Reader.HasNext()) {
            Reader.Next();
            Bytes += Reader.CurrentLine().size();
        }
        benchmark::DoNotOptimize(Bytes);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                            static_cast<int64_t>(fs::file_size(File)));
}

void BM_ReaderUtf8Streamed(benchmark::State& State) {
    ReadEveryLine(State, FileOf("read200.csv", 200 << 20, "utf8"), "UTF-8");
}
BENCHMARK(BM_ReaderUtf8Streamed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReaderUtf8InMemory(benchmark::State& State) {
    ReadEveryLine(State, FileOf("read64.csv", 64 << 20, "utf8"), "UTF-8");
}
BENCHMARK(BM_ReaderUtf8InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReaderUcs2le(benchmark::State& State) {
    ReadEveryLine(State, FileOf("read16.csv", 64 << 20, "ucs2le"), "");
}
BENCHMARK(BM_ReaderUcs2le)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReaderCp1252(benchmark::State& State) {
    ReadEveryLine(State, FileOf("read1252.csv", 64 << 20, "cp1252"), "CP1252 (Western European)");
}
BENCHMARK(BM_ReaderCp1252)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
