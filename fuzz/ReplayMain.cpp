// Replays seed corpora through a fuzz target without fuzzing: each argument is a file or a folder
// of files, and each file is fed once to LLVMFuzzerTestOneInput. Lets the normal test build (no
// clang, no sanitizer) prove that no seed crashes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

void Replay(const std::filesystem::path& File) {
    std::ifstream In(File, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // A copy of exactly Size bytes, so a read past the end is not hidden by a larger buffer.
    std::vector<uint8_t> Input(Bytes.begin(), Bytes.end());
    LLVMFuzzerTestOneInput(Input.empty() ? nullptr : Input.data(), Input.size());
}

} // namespace

int main(int Argc, char** Argv) {
    size_t Count = 0;
    for (int Index = 1; Index < Argc; ++Index) {
        const std::filesystem::path Path(Argv[Index]);
        if (std::filesystem::is_directory(Path)) {
            std::vector<std::filesystem::path> Files;
            for (const auto& Entry : std::filesystem::directory_iterator(Path))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
            std::sort(Files.begin(), Files.end());
            for (const auto& File : Files) {
                Replay(File);
                ++Count;
            }
        } else if (std::filesystem::is_regular_file(Path)) {
            Replay(Path);
            ++Count;
        } else {
            std::fprintf(stderr, "no such corpus: %s\n", Argv[Index]);
            return 2;
        }
    }
    if (Count == 0) {
        std::fprintf(stderr, "no seed inputs given\n");
        return 2;
    }
    std::printf("replayed %zu inputs\n", Count);
    return 0;
}
