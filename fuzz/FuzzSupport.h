// Helpers shared by the fuzz targets: settings taken from the first input bytes, and a scratch file
// for parsers that read files by name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzsupport {

/// Reads the input front to back: a few setting bytes, then the rest as the text under test. Past
/// the end every byte reads as 0.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* Data, size_t Size)
        : Data_(reinterpret_cast<const char*>(Data)), Size_(Size) {}

    uint8_t TakeByte() { return Pos_ < Size_ ? static_cast<uint8_t>(Data_[Pos_++]) : 0; }
    /// A byte as a whole number in [0, Limit).
    unsigned TakeBelow(unsigned Limit) { return Limit == 0 ? 0 : TakeByte() % Limit; }
    bool TakeBool() { return (TakeByte() & 1) != 0; }
    /// Up to Length bytes.
    std::string_view Take(size_t Length) {
        const size_t Count = std::min(Length, Size_ - Pos_);
        std::string_view Piece(Data_ + Pos_, Count);
        Pos_ += Count;
        return Piece;
    }
    /// Everything not taken yet.
    std::string_view Rest() {
        std::string_view Piece(Data_ + Pos_, Size_ - Pos_);
        Pos_ = Size_;
        return Piece;
    }

private:
    const char* Data_;
    size_t Size_;
    size_t Pos_ = 0;
};

/// A block size drawn from the whole input without taking any of its bytes (the seeds keep their
/// meaning): Default for one input in eight, else 1 to 64, so that fuzzing walks the ends of a
/// reader's blocks too.
inline size_t BlockSizeOf(const uint8_t* Data, size_t Size, size_t Default) {
    uint32_t Hash = 2166136261u;
    for (size_t I = 0; I < Size; ++I)
        Hash = (Hash ^ Data[I]) * 16777619u;
    return Hash % 8 == 0 ? Default : 1 + (Hash >> 3) % 64;
}

/// One scratch folder per process, removed at exit. HOME and the XDG folders point into it, so a
/// parser that records recent files or reads settings never touches the user's own.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path Folder = [] {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "kestrova-fuzz-XXXXXX").string();
        if (!::mkdtemp(Pattern.data()))
            std::abort();
        std::filesystem::path Made(Pattern);
        ::setenv("HOME", Made.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Made / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Made / ".local/share").c_str(), 1);
        static struct TRemover {
            std::filesystem::path Path;
            ~TRemover() {
                std::error_code Ignored;
                std::filesystem::remove_all(Path, Ignored);
            }
        } Remover{Made};
        return Made;
    }();
    return Folder;
}

/// Writes Bytes to a scratch file of that name (replacing it) and returns its path.
inline std::string WriteScratchFile(const std::string& Name, std::string_view Bytes) {
    const std::string Path = (ScratchFolder() / Name).string();
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    Out.close();
    if (!Out)
        std::abort();
    return Path;
}

/// A fuzz target's own check failed: report it and stop as a crash, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* What) {
    std::fprintf(stderr, "fuzz check failed: %s\n", What);
    std::abort();
}

} // namespace fuzzsupport
