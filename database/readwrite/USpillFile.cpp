// The rows of a commit span kept on disk while the span's statement runs, so that the span can be
// written again when the server refuses it: the file, its format and its faults.
#include "database/readwrite/USpillFile.h"

#include "core/records/URecordList.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace {

/// The file is written in pieces of this size; a longer value goes on its own.
constexpr size_t SpillPieceBytes = size_t{1} << 20;

void AppendLongNumber(std::string& Text, uint64_t Number) {
    char Bytes[10];
    size_t Count = 0;
    while (Number >= 0x80) {
        Bytes[Count++] = static_cast<char>((Number & 0x7F) | 0x80);
        Number >>= 7;
    }
    Bytes[Count++] = static_cast<char>(Number);
    Text.append(Bytes, Count);
}

inline void AppendNumber(std::string& Text, uint64_t Number) {
    // Most are a value's length, which one byte holds.
    if (Number < 0x80) [[likely]]
        Text.push_back(static_cast<char>(Number));
    else
        AppendLongNumber(Text, Number);
}

void AppendPiece(std::string& Text, const std::string& Piece) {
    AppendNumber(Text, Piece.size());
    Text += Piece;
}

constexpr const char* ReadFault = "The rows kept for writing them again could not be read back.";

void ReadBytes(std::FILE* File, char* Into, size_t Count) {
    if (Count > 0 && std::fread(Into, 1, Count, File) != Count)
        throw ESpillFault(ReadFault);
}

uint64_t ReadNumber(std::FILE* File) {
    uint64_t Number = 0;
    for (int Shift = 0; Shift < 64; Shift += 7) {
        const int Byte = std::getc(File);
        if (Byte == EOF)
            break;
        Number |= static_cast<uint64_t>(Byte & 0x7F) << Shift;
        if ((Byte & 0x80) == 0)
            return Number;
    }
    throw ESpillFault(ReadFault);
}

void ReadPiece(std::FILE* File, std::string& Piece) {
    Piece.resize(ReadNumber(File));
    ReadBytes(File, Piece.data(), Piece.size());
}

} // namespace

std::unique_ptr<TSpillFile> TSpillFile::Open(std::string& Reason) {
    std::error_code Error;
    const std::filesystem::path Folder = std::filesystem::temp_directory_path(Error);
    if (Error) {
        const char* Variable = std::getenv("TMPDIR");
        Reason = std::string("The temporary folder ") + (Variable ? Variable : "") +
                 " (TMPDIR) cannot be used: " + Error.message();
        return nullptr;
    }
    std::string Pattern = (Folder / "kestrova-span-XXXXXX").string();
    const int Fd = ::mkstemp(Pattern.data());
    if (Fd < 0) {
        Reason =
            "No temporary file can be made in " + Folder.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    ::unlink(Pattern.c_str());
    std::FILE* File = ::fdopen(Fd, "w+b");
    if (!File) {
        Reason =
            "No temporary file can be made in " + Folder.string() + ": " + std::strerror(errno);
        ::close(Fd);
        return nullptr;
    }
    return std::unique_ptr<TSpillFile>(new TSpillFile(File, Folder.string()));
}

TSpillFile::TSpillFile(std::FILE* File, std::string Folder)
    : FFile(File), FFolder(std::move(Folder)) {}

TSpillFile::~TSpillFile() {
    std::fclose(FFile);
}

void TSpillFile::ThrowWriteFault(int Code) const {
    throw ESpillFault("The rows sent could not be kept for writing them again in a temporary file "
                      "in " +
                      FFolder + ": " + std::strerror(Code));
}

void TSpillFile::Rewind() {
    // The stream only reads (the groups are written to its descriptor): seeking drops what it read
    // ahead and moves the descriptor too.
    std::clearerr(FFile);
    if (std::fseek(FFile, 0, SEEK_SET) != 0)
        ThrowWriteFault(errno);
}

void TSpillFile::WriteAll(const char* Data, size_t Size) {
    // Written straight to the file: a write that fails leaves nothing in a buffer that a later
    // seek would try to write again.
    const int Fd = ::fileno(FFile);
    while (Size > 0) {
        const ssize_t Written = ::write(Fd, Data, Size);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            ThrowWriteFault(errno);
        }
        Data += Written;
        Size -= static_cast<size_t>(Written);
    }
}

void TSpillFile::Put() {
    WriteAll(FText.data(), FText.size());
    FText.clear();
}

void TSpillFile::WriteGroup(const TRecordList& Records, const std::vector<TRowPosition>& Positions,
                            int64_t Count) {
    FText.clear();
    AppendNumber(FText, static_cast<uint64_t>(Count));
    for (int64_t Row = 0; Row < Count; ++Row) {
        const TRowPosition& Position = Positions[static_cast<size_t>(Row)];
        AppendNumber(FText, static_cast<uint64_t>(Position.Line + 1));
        AppendNumber(FText, static_cast<uint64_t>(Position.Record));
        AppendPiece(FText, Position.Place);
        // The last line as its distance from the first (a byte for a record of one line); 0 for
        // none.
        AppendNumber(FText, Position.Line >= 0 && Position.LastLine >= Position.Line
                                ? static_cast<uint64_t>(Position.LastLine - Position.Line + 1)
                                : 0);
        const std::vector<std::string>& Values = Records.GetRecord(Row);
        AppendNumber(FText, Values.size());
        for (const std::string& Value : Values) {
            if (Value.size() < SpillPieceBytes) {
                AppendPiece(FText, Value);
                continue;
            }
            // A long value goes to the file as it is, never copied whole once more.
            AppendNumber(FText, Value.size());
            Put();
            WriteAll(Value.data(), Value.size());
        }
        if (FText.size() >= SpillPieceBytes)
            Put();
    }
    Put();
}

void TSpillFile::ReadGroup(TRecordList& Records, std::vector<TRowPosition>& Positions) {
    const uint64_t Count = ReadNumber(FFile);
    Records.Reset();
    Positions.clear();
    for (uint64_t Row = 0; Row < Count; ++Row) {
        TRowPosition Position;
        Position.Line = static_cast<int64_t>(ReadNumber(FFile)) - 1;
        Position.Record = static_cast<int64_t>(ReadNumber(FFile));
        ReadPiece(FFile, Position.Place);
        const uint64_t LastLineSpan = ReadNumber(FFile);
        Position.LastLine =
            LastLineSpan == 0 ? -1 : Position.Line + static_cast<int64_t>(LastLineSpan) - 1;
        FValues.resize(ReadNumber(FFile));
        for (std::string& Value : FValues)
            ReadPiece(FFile, Value);
        Records.TakeRecord(FValues);
        Positions.push_back(std::move(Position));
    }
}
