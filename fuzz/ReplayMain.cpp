// Replays seed corpora through a fuzz target without fuzzing: the first argument names the target,
// each further one is a file or a folder of files, and each file is fed once to the target's entry
// point. Lets the normal test build (no clang, no sanitizer) prove that no seed crashes.
#include "fuzz/ReplayTargets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Replay(const TReplayTarget& Target, const std::filesystem::path& File) {
    std::ifstream In(File, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // A copy of exactly Size bytes, so a read past the end is not hidden by a larger buffer.
    std::vector<uint8_t> Input(Bytes.begin(), Bytes.end());
    Target.Run(Input.empty() ? nullptr : Input.data(), Input.size());
}

const TReplayTarget* FindTarget(std::string_view Name) {
    for (size_t Index = 0; Index < ReplayTargetCount; ++Index)
        if (Name == ReplayTargets[Index].Name)
            return &ReplayTargets[Index];
    return nullptr;
}

} // namespace

int main(int Argc, char** Argv) {
    const TReplayTarget* Target = Argc > 1 ? FindTarget(Argv[1]) : nullptr;
    if (!Target) {
        std::fprintf(
            stderr,
            "no fuzz target named \"%s\"; usage: fuzz_replay TARGET CORPUS...; the targets are:\n",
            Argc > 1 ? Argv[1] : "");
        for (size_t Index = 0; Index < ReplayTargetCount; ++Index)
            std::fprintf(stderr, "  %s\n", ReplayTargets[Index].Name);
        return 2;
    }
    size_t Count = 0;
    for (int Index = 2; Index < Argc; ++Index) {
        const std::filesystem::path Path(Argv[Index]);
        if (std::filesystem::is_directory(Path)) {
            std::vector<std::filesystem::path> Files;
            for (const auto& Entry : std::filesystem::directory_iterator(Path))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
            std::sort(Files.begin(), Files.end());
            for (const auto& File : Files) {
                Replay(*Target, File);
                ++Count;
            }
        } else if (std::filesystem::is_regular_file(Path)) {
            Replay(*Target, Path);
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
