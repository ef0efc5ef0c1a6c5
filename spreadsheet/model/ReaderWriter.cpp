/*
 * Carries spreadsheet bytes between disk, memory and the format classes, and finds the class for a
 * format id or file extension. Reading copies the file whole into memory and passes it to
 * ReadFromStream, whose base version cuts it into lines for ReadFromStrings; that base version
 * throws, so a format has to replace one of the two, and writing mirrors this. Saving goes through
 * TsFileSave: a regular file is built under a temporary name and takes the target's place in
 * Commit, while a pipe or device is written directly. The format registry is one shared list whose
 * order is the order of preference, with a one-entry cache in front of its id lookups.
 */
#include "spreadsheet/model/ReaderWriter.h"

#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/model/Workbook.h"

#include "platform/base/LargePages.h"
#include "platform/base/OutputTarget.h"
#include "platform/text/Paths.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sizes read from files carry rounding noise of the unit conversions.
bool SameSize(float A, float B) {
    // The tolerance is absolute, whatever the magnitude: 15 and 15.0005 count as equal, 15 and
    // 15.01 do not.
    return std::fabs(A - B) <= 0.001f;
}

bool SameSizeRelative(float A, float B) {
    // The tolerance is a ten-thousandth of the smaller magnitude, but at least 0.0001 so that
    // sizes near zero can still match. For 64 and 64.005 it is 0.0064, so they are equal; for 0.5
    // and 0.5002 the floor of 0.0001 applies and they differ.
    const float Tolerance = std::max(std::min(std::fabs(A), std::fabs(B)) * 0.0001f, 0.0001f);
    return std::fabs(A - B) <= Tolerance;
}

size_t CodePointCount(const std::string& AText) {
    size_t Count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once at its lead byte: "é" is two bytes but adds 1. A combining mark is a code point of its
    // own and adds another.
    for (const char C : AText)
        if ((static_cast<unsigned char>(C) & 0xC0) != 0x80)
            ++Count;
    return Count;
}

std::string Quoted(const char* Before, const std::string& Name, const char* After) {
    return std::string(Before) + "\"" + Name + "\"" + After;
}

std::string SystemError() {
    // Reads errno at the moment of the call, so code that cleans up before reporting has to save
    // the value and put it back first.
    return std::strerror(errno);
}

// A kind other than reader or writer lets an entry through even when it was registered with
// neither class.
bool PassesKind(const TsSpreadFormatData& AEntry, TsSpreadFormatKind AKind) {
    if (AKind == sfkReader)
        return static_cast<bool>(AEntry.ReaderClassRef);
    if (AKind == sfkWriter)
        return static_cast<bool>(AEntry.WriterClassRef);
    return true;
}

// Shifts just the letters A to Z. The bytes of multi-byte UTF-8 characters lie outside that range
// and stay intact, so "Ä" and "ä" remain different.
std::string LowerAsciiText(std::string AText) {
    for (char& C : AText)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C + 32);
    return AText;
}

} // namespace

// =============================================================================================
// Files
// =============================================================================================

TsFileReadStream::TsFileReadStream(const std::string& AFileName)
    : FFileName(AFileName), FFile(std::fopen(AFileName.c_str(), "rb")) {
    // When a constructor throws, its destructor does not run, so the destructor may close FFile
    // without testing it for null.
    if (FFile == nullptr)
        throw EInOutError(Quoted("Cannot open file ", AFileName, ": ") + SystemError());
}

TsFileReadStream::~TsFileReadStream() {
    std::fclose(FFile);
}

// A result smaller than Count means the end of the file was reached; a real read error throws
// instead. A Count of zero or less reads nothing.
int64_t TsFileReadStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    const size_t Got = std::fread(Buffer, 1, static_cast<size_t>(Count), FFile);
    if (Got < static_cast<size_t>(Count) && std::ferror(FFile))
        throw EInOutError(Quoted("Cannot read file ", FFileName, ": ") + SystemError());
    return static_cast<int64_t>(Got);
}

int64_t TsFileReadStream::Write(const void*, int64_t) {
    throw EStreamError(Quoted("File ", FFileName, " is open for reading only"));
}

int64_t TsFileReadStream::Seek(int64_t Offset, SeekOrigin Origin) {
    const int Whence = Origin == SeekOrigin::Beginning
                           ? SEEK_SET
                           : (Origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END);
    if (fseeko(FFile, static_cast<off_t>(Offset), Whence) != 0)
        throw EStreamError(Quoted("Cannot position in file ", FFileName, ": ") + SystemError());
    // Returns the new position counted from the start of the file, whichever origin was given.
    return static_cast<int64_t>(ftello(FFile));
}

// Asks the file system rather than seeking to the end, so the read position does not move.
int64_t TsFileReadStream::Size() {
    struct stat Info {};
    if (fstat(fileno(FFile), &Info) != 0)
        throw EInOutError(Quoted("Cannot read file ", FFileName, ": ") + SystemError());
    return static_cast<int64_t>(Info.st_size);
}

TsTempFileStream::TsTempFileStream(const std::string& APrefix, const std::string& AFolder) {
    std::string Pattern;
    int Fd = -1;
    if (AFolder.empty()) {
        Fd = CreateTemporaryFile(APrefix, Pattern);
    } else {
        // mkstemp replaces the six X characters inside the string itself, which is why it gets the
        // mutable buffer; afterwards Pattern holds the real name.
        Pattern = (std::filesystem::path(AFolder) / (APrefix + "XXXXXX")).string();
        Fd = mkstemp(Pattern.data());
        if (Fd < 0)
            throw EInOutError(Quoted("Cannot create a temporary file ", Pattern, ": ") +
                              SystemError());
    }
    // Nothing is left behind, however the run ends.
    unlink(Pattern.c_str());
    // After the unlink the name serves error messages; the data is reachable through the open
    // descriptor alone.
    FFileName = Pattern;
    FFile = fdopen(Fd, "w+b");
    if (!FFile) {
        // close may overwrite errno, so the cause of the fdopen failure is kept across it. The
        // descriptor has to be closed by hand because no FILE has taken it over and the destructor
        // will not run.
        const int Error = errno;
        close(Fd);
        errno = Error;
        throw EInOutError(Quoted("Cannot open the temporary file ", Pattern, ": ") + SystemError());
    }
}

TsTempFileStream::~TsTempFileStream() {
    // The file has no name any more, so closing its last descriptor also frees its disk space.
    std::fclose(FFile);
}

// The stream is open for both reading and writing, and C stdio requires a positioning call when
// switching from one to the other: after Write, call Seek before Read, and before writing again
// unless the read hit the end of the file.
int64_t TsTempFileStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    const size_t Got = std::fread(Buffer, 1, static_cast<size_t>(Count), FFile);
    if (Got < static_cast<size_t>(Count) && std::ferror(FFile))
        throw EInOutError(Quoted("Cannot read the temporary file ", FFileName, ": ") +
                          SystemError());
    return static_cast<int64_t>(Got);
}

int64_t TsTempFileStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    // fwrite goes through the stdio buffer, so a full disk may show up at a later write or seek
    // rather than at the call that supplied the bytes.
    if (std::fwrite(Buffer, 1, static_cast<size_t>(Count), FFile) != static_cast<size_t>(Count))
        throw EInOutError(Quoted("Cannot write the temporary file ", FFileName, ": ") +
                          SystemError());
    return Count;
}

int64_t TsTempFileStream::Seek(int64_t Offset, SeekOrigin Origin) {
    const int Whence = Origin == SeekOrigin::Beginning ? SEEK_SET
                       : Origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    if (fseeko(FFile, static_cast<off_t>(Offset), Whence) != 0)
        throw EStreamError(Quoted("Cannot position in the temporary file ", FFileName, ": ") +
                           SystemError());
    return static_cast<int64_t>(ftello(FFile));
}

namespace {

/// The file being written: written bytes go straight to it, in order. A pipe or device (Straight)
/// cannot move back; its position is counted here.
class TFileWriteStream : public ByteStream {
public:
    TFileWriteStream(int AFd, const std::string& AFileName, bool AStraight)
        : FFd(AFd), FFileName(AFileName), FStraight(AStraight) {}
    int64_t Read(void*, int64_t) override {
        throw EStreamError(Quoted("File ", FFileName, " is being written, not read"));
    }
    // Writes all ACount bytes or throws; there is no partial result for the caller to handle.
    int64_t Write(const void* ABuffer, int64_t ACount) override {
        if (ACount <= 0)
            return 0;
        if (const int Error =
                WriteAllBytes(FFd, static_cast<const char*>(ABuffer), static_cast<size_t>(ACount));
            Error != 0) {
            // WriteAllBytes hands back the error number as its result, so it is copied to errno,
            // where SystemError looks for it.
            errno = Error;
            throw EInOutError(Quoted("Cannot write file ", FFileName, ": ") + SystemError());
        }
        FWritten += ACount;
        return ACount;
    }
    int64_t Seek(int64_t AOffset, SeekOrigin AOrigin) override {
        if (FStraight) {
            // Asking for the position and "moving" to where the stream already stands are allowed,
            // because neither moves anything. After 512 bytes, Seek(0, Current) and Seek(512,
            // Beginning) both return 512, while Seek(0, Beginning) throws.
            if (AOrigin != SeekOrigin::Beginning && AOffset == 0)
                return FWritten;
            if (AOrigin == SeekOrigin::Beginning && AOffset == FWritten)
                return FWritten;
            throw EStreamError(Quoted("Cannot position in file ", FFileName, ": it is a pipe"));
        }
        const int Whence = AOrigin == SeekOrigin::Beginning
                               ? SEEK_SET
                               : (AOrigin == SeekOrigin::Current ? SEEK_CUR : SEEK_END);
        // The descriptor is moved directly, with no buffer to flush first, as Write passes its
        // bytes straight to it. A format can thus go back and overwrite a header once its sizes
        // are known.
        const off_t At = lseek(FFd, static_cast<off_t>(AOffset), Whence);
        if (At < 0)
            throw EStreamError(Quoted("Cannot position in file ", FFileName, ": ") + SystemError());
        return static_cast<int64_t>(At);
    }

private:
    // Borrowed: TsFileSave owns the descriptor and closes it, so the stream must not be used after
    // Commit.
    int FFd;
    std::string FFileName;
    bool FStraight;
    // The total of bytes written, which equals the position on a pipe or device. In a regular file
    // that has been moved back the two differ, and Seek does not consult it there.
    int64_t FWritten = 0;
};

} // namespace

void SaveFileAtomically(const std::string& AFileName, const std::string& ABytes) {
    SaveFileAtomically(AFileName, [&](ByteStream& AStream) { AStream.WriteBuffer(ABytes); });
}

void SaveFileAtomically(const std::string& AFileName,
                        const std::function<void(ByteStream&)>& AWrite) {
    // If AWrite throws, Commit is not reached and the destructor of Save removes the temporary
    // file, leaving an existing target as it was. What already went into a pipe or device cannot
    // be taken back.
    TsFileSave Save(AFileName);
    AWrite(Save.Stream());
    Save.Commit();
}

TsFileSave::TsFileSave(const std::string& AFileName) : FFileName(AFileName) {
    // A link is written through to its file, a pipe or device straight to, a folder refused.
    const OutputTarget Target = ResolveOutputTarget(AFileName);
    if (!Target.Problem.empty())
        throw EInOutError(Quoted("Cannot write file ", AFileName, ": ") + Target.Problem);
    if (Target.IsStream()) {
        // Nothing to rename over a pipe or device.
        FFd = OpenOutputStream(Target.Path, [&AFileName] {
            // A warning reaches the run's own output, where the user looks while it waits.
            TLog::GetLogger().Log(LogLevelWarn,
                                  "Waiting for a program to read \"" + AFileName + "\".");
        });
        FStream = std::make_unique<TFileWriteStream>(FFd, AFileName, /*AStraight=*/true);
        // FTarget and FTemp stay empty here; Commit recognises a pipe or device by the empty
        // FTarget.
        return;
    }
    // Keep the permissions of a file being replaced; a new file gets the usual ones.
    struct stat Info {};
    // The mask 07777 keeps the read, write and execute bits together with setuid, setgid and
    // sticky, and drops the file type. A failing stat is taken to mean that the file is new.
    const unsigned Mode =
        stat(Target.Path.c_str(), &Info) == 0 ? Info.st_mode & 07777 : DefaultNewFileMode();
    // The resolved path is kept, not the given name, so that the rename in Commit replaces the
    // file behind a link and not the link itself.
    FTarget = Target.Path;
    FTemp = OutputTempName(Target.Path);
    FFd = CreateOutputTemp(FTemp, Mode);
    if (FFd < 0) {
        FTemp.clear();
        throw EInOutError(Quoted("Cannot write file ", AFileName, ": ") + OutputTempProblem(errno));
    }
    // Leftovers of killed runs go; a run writing the same file now refuses this one.
    if (SweepOutputTemps(Target.Path, FTemp)) {
        // The constructor is about to throw and the destructor will not run, so the descriptor and
        // the temporary file are cleaned up by hand.
        close(FFd);
        FFd = -1;
        unlink(FTemp.c_str());
        FTemp.clear();
        throw EInOutError(Quoted("Cannot write file ", AFileName, ": ") +
                          "it is in use by another program");
    }
    FStream = std::make_unique<TFileWriteStream>(FFd, AFileName, /*AStraight=*/false);
}

// After a successful Commit, FFd is -1 and FTemp is empty, so nothing is left to do. Otherwise the
// save was abandoned: the unfinished temporary file goes and the target is not touched.
TsFileSave::~TsFileSave() {
    if (FFd >= 0)
        close(FFd);
    if (!FTemp.empty())
        unlink(FTemp.c_str());
}

// Takes the error number by value because close and unlink may change errno, and restores it for
// the message. Resetting FFd and FTemp keeps the destructor from closing or deleting a second
// time.
void TsFileSave::Fail(int AErrno) {
    if (FFd >= 0)
        close(FFd);
    FFd = -1;
    if (!FTemp.empty())
        unlink(FTemp.c_str());
    FTemp.clear();
    errno = AErrno;
    throw EInOutError(Quoted("Cannot write file ", FFileName, ": ") + SystemError());
}

void TsFileSave::Commit() {
    // A second Commit finds the descriptor gone and does nothing.
    if (FFd < 0)
        return;
    if (FTarget.empty()) {
        const int Fd = FFd;
        // Cleared before the close, so that a failing close, which then throws, is not followed by
        // another one in the destructor; by then the number could belong to a different file.
        FFd = -1;
        if (close(Fd) != 0)
            throw EInOutError(Quoted("Cannot write file ", FFileName, ": ") + SystemError());
        return;
    }
    // The data has to reach the disk before the rename. In the other order a crash could leave the
    // target's name on a file whose contents were never stored.
    if (fsync(FFd) != 0)
        Fail(errno);
    const int Fd = FFd;
    FFd = -1;
    // Some file systems report a failed write only at close, so the result is checked while the
    // old file is still in place.
    if (close(Fd) != 0)
        Fail(errno);
    // rename swaps the file in one step, so other programs see either the old contents or the new.
    // It does not work across file systems, so the temporary file must be on the same one as the
    // target.
    if (rename(FTemp.c_str(), FTarget.c_str()) != 0)
        Fail(errno);
    // The temporary name no longer exists; with FTemp still set, the destructor would try to
    // delete it.
    FTemp.clear();
}

// =============================================================================================
// Readers
// =============================================================================================

TsCustomSpreadReader::TsCustomSpreadReader(TsWorkbook* AWorkbook)
    : TsBasicSpreadReaderWriter(AWorkbook) {
    // Virtual mode needs both the option and a handler to receive the cells; with the option
    // alone, reading proceeds normally. A null workbook is accepted here and leaves the mode off.
    VirtualModeOn = AWorkbook != nullptr && AWorkbook->Options.Contains(boVirtualMode) &&
                    static_cast<bool>(AWorkbook->OnReadCellData);
}

// Peeks at up to four bytes and puts the position back, so a following read starts where it would
// have. The answer is false for data starting with the ZIP signature and true for everything else,
// including a stream shorter than four bytes.
bool TsCustomSpreadReader::CheckFileFormat(ByteStream& AStream) {
    const int64_t Start = AStream.Position();
    char Head[4] = {};
    const int64_t Got = AStream.Read(Head, 4);
    AStream.SetPosition(Start);
    return !(Got == 4 && std::memcmp(Head, "PK\x03\x04", 4) == 0);
}

void TsCustomSpreadReader::ReadFromFile(const std::string& AFileName, const std::string& APassword,
                                        TsStreamParams AParams) {
    // The file is held open only while it is copied; the format works on memory.
    std::string Bytes;
    {
        TsFileReadStream File(AFileName);
        const int64_t Size = std::max<int64_t>(0, File.Size());
        // Sized once and read in place: grown while copying, the bytes would be copied (and
        // fresh memory touched) about twice over.
        Bytes.reserve(static_cast<size_t>(Size));
        // Has to stand between reserve and resize: reserve fixes the address, and resize then
        // fills the block with zeros, which already touches its memory.
        AdviseLargePages(Bytes.data(), Bytes.capacity());
        Bytes.resize(static_cast<size_t>(Size));
        // Pieces of 1 MiB: a file of 2.5 MiB is read as 1, 1 and 0.5 MiB, and an empty file skips
        // the loop.
        constexpr int64_t Piece = 1 << 20;
        for (int64_t Done = 0; Done < Size; Done += Piece)
            File.ReadBuffer(Bytes.data() + Done, std::min(Piece, Size - Done));
    }
    MemoryStream Memory(std::move(Bytes));
    ReadFromStream(Memory, APassword, AParams);
}

// The base version for line-based formats. It takes the bytes from the current position to the end
// and ignores the password.
void TsCustomSpreadReader::ReadFromStream(ByteStream& AStream, const std::string&,
                                          TsStreamParams AParams) {
    MemoryStream Copy;
    Copy.CopyFrom(AStream, AStream.Size() - AStream.Position());
    std::vector<std::string> Lines;
    const std::string& Text = Copy.Bytes();
    size_t Start = 0;
    while (Start < Text.size()) {
        // CR, LF and the pair CR LF each end one line. "a\r\n\nb" gives "a", "" and "b": the first
        // search stops at the CR, the LF after it is skipped, and the second LF ends an empty
        // line. A line end at the very end of the text adds no extra line.
        size_t End = Text.find_first_of("\r\n", Start);
        if (End == std::string::npos)
            End = Text.size();
        Lines.push_back(Text.substr(Start, End - Start));
        if (End + 1 < Text.size() && Text[End] == '\r' && Text[End + 1] == '\n')
            ++End;
        Start = End + 1;
    }
    ReadFromStrings(Lines, AParams);
}

void TsCustomSpreadReader::ReadFromStrings(const std::vector<std::string>&, TsStreamParams) {
    throw EKestrova("Tried to read a spreadsheet using an unsupported format");
}

// Drops column records that carry no information, in two steps. Files may describe all possible
// columns, so a uniform tail is trimmed first; then, if the remaining columns share one width,
// that width becomes the sheet's default and the plain records go.
void TsCustomSpreadReader::FixCols(TsWorksheet* AWorksheet) {
    const auto& Cols = AWorksheet->ColRecords();
    // The tail is trimmed only when there is a record for every column the format allows; a
    // shorter list is taken as deliberate.
    if (Limits.ColLimit > 0 && Cols.size() == static_cast<size_t>(Limits.ColLimit)) {
        const float W0 = Cols.rbegin()->second.Width;
        // The columns holding a cell below row 0, found in one pass: a search per column and row
        // takes minutes on a full sheet.
        std::vector<bool> Occupied(static_cast<size_t>(Limits.ColLimit), false);
        for (const TCell& Cell : AWorksheet->Cells().Tree())
            if (Cell.Row > 0 && Cell.Col < Occupied.size())
                Occupied[Cell.Col] = true;
        const auto HasCellBelowTop = [&](uint32_t ACol) {
            return ACol < Occupied.size() ? static_cast<bool>(Occupied[ACol])
                                          : AWorksheet->FindNextCellInCol(0, ACol) != nullptr;
        };
        // Goes backwards from the last column and relies on Cols being the live map, which shrinks
        // with each RemoveCol. It stops at the first column with another width, a flag or a cell
        // below row 0. With equal widths, no flags and cells in columns 0 to 4, the records from
        // the last column down to 5 are removed.
        while (!Cols.empty()) {
            const TsColRecord& Rec = Cols.rbegin()->second;
            if (!SameSize(Rec.Width, W0) || HasCellBelowTop(Rec.Col) || !Rec.RecordFlags.Empty())
                break;
            AWorksheet->RemoveCol(Rec.Col);
        }
    }
    if (Cols.size() < 2)
        return;
    // Read before the default is overwritten below, because columns without a custom width are
    // compared by the old default.
    const float DefaultWidth = AWorksheet->ReadDefaultColWidth(Workbook->Units);
    const auto Effective = [&](const TsColRecord& Rec) {
        return Rec.WidthType == cwtCustom ? Rec.Width : DefaultWidth;
    };
    const float First = Effective(Cols.begin()->second);
    // A single differing width ends the method with the default and the remaining records
    // unchanged.
    for (const auto& [Col, Rec] : Cols)
        if (!SameSizeRelative(Effective(Rec), First))
            return;
    AWorksheet->WriteDefaultColWidth(Effective(Cols.rbegin()->second), Workbook->Units);
    // The keys are collected first, since removing records during the walk would invalidate the
    // iterator. Records with a non-zero FormatIndex, a hidden flag or a page break hold more than
    // a width and stay.
    std::vector<uint32_t> Doomed;
    for (auto It = Cols.rbegin(); It != Cols.rend(); ++It)
        if (It->second.FormatIndex == 0 && !It->second.RecordFlags.Contains(rcfHidden) &&
            !It->second.RecordFlags.Contains(rcfPageBreak))
            Doomed.push_back(It->first);
    for (const uint32_t Col : Doomed)
        AWorksheet->RemoveCol(Col);
}

// The counterpart of FixCols for rows, without trimming a tail: when all recorded heights agree,
// the height becomes the default and the plain records are removed.
void TsCustomSpreadReader::FixRows(TsWorksheet* AWorksheet) {
    const auto& Rows = AWorksheet->RowRecords();
    if (Rows.size() < 2)
        return;
    const float H0 = Rows.begin()->second.Height;
    for (const auto& [Row, Rec] : Rows)
        if (!SameSize(Rec.Height, H0))
            return;
    // If the records do not end at the sheet's last row, there may be rows that use the default
    // height, and a new default would resize them. With records for rows 0 to 9 and a last row of
    // 20, nothing changes unless the common height already equals the default.
    if (Rows.rbegin()->first != AWorksheet->GetLastRowIndex() &&
        !SameSize(H0, AWorksheet->ReadDefaultRowHeight(Workbook->Units)))
        return;
    AWorksheet->WriteDefaultRowHeight(H0, Workbook->Units);
    std::vector<uint32_t> Doomed;
    for (auto It = Rows.rbegin(); It != Rows.rend(); ++It)
        if (It->second.FormatIndex == 0 && !It->second.RecordFlags.Contains(rcfHidden) &&
            !It->second.RecordFlags.Contains(rcfPageBreak))
            Doomed.push_back(It->first);
    for (const uint32_t Row : Doomed)
        AWorksheet->RemoveRow(Row);
}

// =============================================================================================
// Writers
// =============================================================================================

void TsCustomSpreadWriter::CheckLimitations() {
    // Too many rows or columns are reported as an error message and writing may go on, while a
    // sheet name that is too long throws. Row and column indexes count from 0, so with a limit of
    // 65536 the index 65535 still fits, and index 65536 is reported as 65537 rows.
    uint32_t LastRow = 0;
    uint32_t LastCol = 0;
    Workbook->GetLastRowColIndex(LastRow, LastCol);
    if (static_cast<int64_t>(LastRow) >= Limits.RowLimit)
        Workbook->AddErrorMsgFmt("This workbook contains %lld rows, but the selected file format "
                                 "does not support more than %d rows.",
                                 static_cast<long long>(LastRow) + 1, Limits.RowLimit);
    if (static_cast<int64_t>(LastCol) >= Limits.ColLimit)
        Workbook->AddErrorMsgFmt("This workbook contains %lld columns, but the selected file "
                                 "format does not support more than %d columns.",
                                 static_cast<long long>(LastCol) + 1, Limits.ColLimit);
    for (int32_t I = 0; I < Workbook->GetWorksheetCount(); ++I) {
        const std::string& Name = Workbook->GetWorksheetByIndex(I)->Name();
        // The limit applies to characters, not bytes, so a name in a non-Latin script is not
        // refused for its longer UTF-8 form.
        if (CodePointCount(Name) > static_cast<size_t>(Limits.SheetNameLimit))
            throw EKestrova(Quoted("File cannot be written because the name of worksheet ", Name,
                                   " is too long (max ") +
                            std::to_string(Limits.SheetNameLimit) + " characters).");
    }
}

void TsCustomSpreadWriter::WriteToFile(const std::string& AFileName, bool AOverwriteExisting,
                                       TsStreamParams AParams) {
    struct stat Info {};
    // Anything found under the name counts as existing, not just a regular file. The test comes
    // before the save starts, so a refusal creates no temporary file.
    if (!AOverwriteExisting && stat(AFileName.c_str(), &Info) == 0)
        throw EFCreateError(Quoted("File ", AFileName, " already exists."));
    // Written straight into the temporary file: a copy of the whole file in memory would raise
    // the peak by its size.
    SaveFileAtomically(AFileName, [&](ByteStream& AFile) { WriteToStream(AFile, AParams); });
}

// The base version for line-based formats: it ends each line, the last included, with a single LF
// on all platforms.
void TsCustomSpreadWriter::WriteToStream(ByteStream& AStream, TsStreamParams AParams) {
    std::vector<std::string> Lines;
    WriteToStrings(Lines, AParams);
    std::string Text;
    for (const std::string& Line : Lines)
        Text += Line + "\n";
    AStream.WriteBuffer(Text);
}

void TsCustomSpreadWriter::WriteToStrings(std::vector<std::string>&, TsStreamParams) {
    throw EKestrova("Tried to write a spreadsheet using an unsupported format");
}

// Appends the workbook's number formats to OutputNumFormats, skipping texts already there in any
// ASCII case. The first spelling wins: after "yyyy-mm-dd", a later "YYYY-MM-DD" adds nothing.
void TsCustomSpreadWriter::ListAllNumFormats() {
    for (int32_t I = 0; I < Workbook->GetNumberFormatCount(); ++I) {
        const TsNumFormatParams* Params = Workbook->GetNumberFormat(I);
        if (Params == nullptr)
            continue;
        const std::string Text = Params->GetNumFormatStr();
        if (IndexOfNumFormatText(Text) < 0)
            OutputNumFormats.push_back(Text);
    }
}

int32_t TsCustomSpreadWriter::IndexOfNumFormatText(const std::string& AText) const {
    const std::string Wanted = LowerAsciiText(AText);
    for (size_t I = 0; I < OutputNumFormats.size(); ++I)
        if (LowerAsciiText(OutputNumFormats[I]) == Wanted)
            return static_cast<int32_t>(I);
    return -1;
}

void TsCustomSpreadWriter::GetSheetDimensions(TsWorksheet* AWorksheet, uint32_t& AFirstRow,
                                              uint32_t& ALastRow, uint32_t& AFirstCol,
                                              uint32_t& ALastCol) {
    if (Workbook->Options.Contains(boVirtualMode)) {
        AFirstRow = 0;
        AFirstCol = 0;
        ALastRow = AWorksheet->VirtualRowCount - 1;
        ALastCol = AWorksheet->VirtualColCount - 1;
    } else {
        // The first and last indexes are asked for below, so the caches are brought up to date
        // first.
        Workbook->UpdateCaches();
        AFirstRow = AWorksheet->GetFirstRowIndex();
        AFirstCol = AWorksheet->GetFirstColIndex();
        // NoRowCol stands for "no index found", and such a sheet is given a range starting at 0.
        if (AFirstRow == NoRowCol)
            AFirstRow = 0;
        if (AFirstCol == NoRowCol)
            AFirstCol = 0;
        ALastRow = AWorksheet->GetLastRowIndex();
        ALastCol = AWorksheet->GetLastColIndex();
    }
    // All four indexes are cut to the format's range, which is how a sheet that CheckLimitations
    // merely reported still gets written: with a row limit of 65536, a last row of 70000 becomes
    // 65535. Both limits must be at least 1, because the subtraction is unsigned.
    const auto RowLimit = static_cast<uint32_t>(Limits.RowLimit);
    const auto ColLimit = static_cast<uint32_t>(Limits.ColLimit);
    if (AFirstCol >= ColLimit)
        AFirstCol = ColLimit - 1;
    if (AFirstRow >= RowLimit)
        AFirstRow = RowLimit - 1;
    if (ALastCol >= ColLimit)
        ALastCol = ColLimit - 1;
    if (ALastRow >= RowLimit)
        ALastRow = RowLimit - 1;
}

void TsCustomSpreadWriter::WriteCellsToStream(ByteStream& AStream, const TsCells& ACells) {
    for (auto E = ACells.GetEnumerator(); E.MoveNext();)
        WriteCellToStream(AStream, E.GetCurrent());
}

void TsCustomSpreadWriter::WriteCellToStream(ByteStream& AStream, TCell* ACell) {
    // A formula takes precedence over the content type, which describes its result: a cell whose
    // formula yields a number goes to WriteFormula, not to WriteNumber.
    if (HasFormula(ACell)) {
        WriteFormula(AStream, ACell->Row, ACell->Col, ACell);
    } else {
        switch (ACell->ContentType) {
        case ckEmpty:
            WriteBlank(AStream, ACell->Row, ACell->Col, ACell);
            break;
        case ckNumber:
            WriteNumber(AStream, ACell->Row, ACell->Col, ACell->NumberValue, ACell);
            break;
        case ckText:
            WriteLabel(AStream, ACell->Row, ACell->Col, ACell->UTF8StringValue, ACell);
            break;
        case ckDateTime:
            WriteDateTime(AStream, ACell->Row, ACell->Col, ACell->DateTimeValue, ACell);
            break;
        case ckBool:
            WriteBool(AStream, ACell->Row, ACell->Col, ACell->BoolValue, ACell);
            break;
        case ckError:
            WriteError(AStream, ACell->Row, ACell->Col, ACell->ErrorValue, ACell);
            break;
        // Reached when the type says formula but HasFormula found none; no cell record is written.
        case ckFormula:
            break;
        }
    }
    // Comes after the cell's own record and applies to all content types, blank cells included.
    // Without a current Worksheet there is nowhere to look up comments, and they are left out.
    if (Worksheet != nullptr && !Worksheet->ReadComment(ACell).empty())
        WriteComment(AStream, ACell);
}

// =============================================================================================
// Registry
// =============================================================================================

TsSpreadFormatID TsSpreadFormatRegistry::Register(TsSpreadFormatID AFormatID,
                                                  TsSpreadReaderClass AReader,
                                                  TsSpreadWriterClass AWriter,
                                                  const std::string& AFormatName,
                                                  const std::string& ATechnicalName,
                                                  const std::vector<std::string>& AExtensions) {
    // The checks come before anything is changed, so a refused registration leaves the list as it
    // was.
    if (AFormatID != sfidUser && IndexOfId(AFormatID) >= 0)
        throw EKestrova("[RegisterSpreadFormat] Spreadsheet format is already registered.");
    if (AExtensions.empty())
        throw EKestrova(
            "[RegisterSpreadFormat] File extensions needed for registering a file format.");
    if (AFormatName.empty() || ATechnicalName.empty())
        throw EKestrova("[RegisterSpreadFormat] File format name is not specified.");
    auto Entry = std::make_unique<TsSpreadFormatData>(
        TsSpreadFormatData{AFormatID, AFormatName, ATechnicalName, AExtensions, std::move(AReader),
                           std::move(AWriter)});
    const auto Position = static_cast<int32_t>(FEntries.size());
    if (AFormatID == sfidUser)
        Entry->Id = -(Position <= 10 ? Position + 11 : Position);
    FEntries.push_back(std::move(Entry));
    // An id looked up before it existed may sit in the cache as "none".
    FCacheEntry = nullptr;
    FCacheId = -1;
    // Read back from the list because Entry was moved into it and is null by now.
    return FEntries.back()->Id;
}

int32_t TsSpreadFormatRegistry::IndexOfId(TsSpreadFormatID AId) const {
    for (size_t I = 0; I < FEntries.size(); ++I)
        if (FEntries[I]->Id == AId)
            return static_cast<int32_t>(I);
    return -1;
}

const TsSpreadFormatData* TsSpreadFormatRegistry::EntryOf(TsSpreadFormatID AId) {
    if (AId == FCacheId)
        return FCacheEntry;
    const int32_t Index = IndexOfId(AId);
    if (Index < 0) {
        FCacheEntry = nullptr;
        FCacheId = -1;
        return nullptr;
    }
    // The pointer stays good when the listing methods reorder FEntries: they move the owning
    // unique_ptr objects, not the format data these point to.
    FCacheEntry = FEntries[static_cast<size_t>(Index)].get();
    FCacheId = AId;
    return FCacheEntry;
}

TsSpreadFormatIDArray
TsSpreadFormatRegistry::ListFormats(TsSpreadFormatKind AKind,
                                    const TsSpreadFormatIDArray& APriorityFormats) {
    // Each format found is moved to the front, so walking the priorities backwards leaves the
    // first one foremost. With the list C, B, A and the priorities A, B, the order becomes B, C, A
    // and then A, B, C. Unknown ids are skipped, and the new order persists for later listings.
    for (auto It = APriorityFormats.rbegin(); It != APriorityFormats.rend(); ++It) {
        const int32_t Index = IndexOfId(*It);
        if (Index < 0)
            continue;
        // Taken out before the erase, which would otherwise destroy the entry along with its slot.
        auto Entry = std::move(FEntries[static_cast<size_t>(Index)]);
        FEntries.erase(FEntries.begin() + Index);
        FEntries.insert(FEntries.begin(), std::move(Entry));
    }
    TsSpreadFormatIDArray Result;
    for (const auto& Entry : FEntries)
        if (PassesKind(*Entry, AKind))
            Result.push_back(Entry->Id);
    return Result;
}

TsSpreadFormatIDArray TsSpreadFormatRegistry::ListFormatsForFile(TsSpreadFormatKind AKind,
                                                                 const std::string& AFileName,
                                                                 TsSpreadFormatID APriorityFormat) {
    // The extension includes its dot, so formats have to be registered with ".csv" and not "csv"
    // to be found.
    const std::string Extension = LowerFileExtension(AFileName);
    const int32_t Priority = APriorityFormat != -1 ? IndexOfId(APriorityFormat) : -1;
    // Unlike in ListFormats, the preference is temporary and made by a swap, undone after the
    // search. The list A, B, C with priority C is searched as C, B, A. Index 0 is already in front
    // and -1 means not registered, so neither needs a swap.
    if (Priority > 0)
        std::swap(FEntries[0], FEntries[static_cast<size_t>(Priority)]);
    TsSpreadFormatIDArray Result;
    for (const auto& Entry : FEntries) {
        if (!PassesKind(*Entry, AKind))
            continue;
        for (const std::string& Ext : Entry->Extensions)
            if (LowerAsciiText(Ext) == Extension)
                Result.push_back(Entry->Id);
    }
    if (Priority > 0)
        std::swap(FEntries[0], FEntries[static_cast<size_t>(Priority)]);
    return Result;
}

std::string TsSpreadFormatRegistry::DefaultExtensionOf(TsSpreadFormatID AId) {
    const TsSpreadFormatData* Entry = EntryOf(AId);
    // The first extension given at registration is the default one, so the order of that list
    // matters. An unknown id gives an empty string.
    return Entry != nullptr && !Entry->Extensions.empty() ? Entry->Extensions.front() : "";
}

TsSpreadReaderClass TsSpreadFormatRegistry::ReaderClassOf(TsSpreadFormatID AId) {
    const TsSpreadFormatData* Entry = EntryOf(AId);
    // An unknown id gives an empty class reference, the same as a format registered without a
    // reader, so callers test the result before calling Create.
    return Entry != nullptr ? Entry->ReaderClassRef : TsSpreadReaderClass{};
}

TsSpreadWriterClass TsSpreadFormatRegistry::WriterClassOf(TsSpreadFormatID AId) {
    const TsSpreadFormatData* Entry = EntryOf(AId);
    return Entry != nullptr ? Entry->WriterClassRef : TsSpreadWriterClass{};
}

TsSpreadFormatRegistry& SpreadFormatRegistry() {
    // Built at the first call, so formats may register themselves during static initialisation
    // whatever the order of the source files. Lookups also change the object, through its cache or
    // its order, so calls from several threads need to be serialised.
    static TsSpreadFormatRegistry Registry;
    return Registry;
}

TsSpreadFormatID RegisterSpreadFormat(TsSpreadFormatID AFormatID, TsSpreadReaderClass AReader,
                                      TsSpreadWriterClass AWriter, const std::string& AFormatName,
                                      const std::string& ATechnicalName,
                                      const std::vector<std::string>& AExtensions) {
    return SpreadFormatRegistry().Register(AFormatID, std::move(AReader), std::move(AWriter),
                                           AFormatName, ATechnicalName, AExtensions);
}

TsSpreadFormatIDArray ListSpreadFormats(TsSpreadFormatKind AKind,
                                        const TsSpreadFormatIDArray& APriorityFormats) {
    // The given priorities reorder the shared list, so they also influence what later callers get.
    return SpreadFormatRegistry().ListFormats(AKind, APriorityFormats);
}

TsSpreadFormatIDArray ListSpreadFormatsForFile(TsSpreadFormatKind AKind,
                                               const std::string& AFileName,
                                               TsSpreadFormatID APriorityFormat) {
    return SpreadFormatRegistry().ListFormatsForFile(AKind, AFileName, APriorityFormat);
}

std::string DefaultSpreadFormatExtension(TsSpreadFormatID AId) {
    return SpreadFormatRegistry().DefaultExtensionOf(AId);
}

TsSpreadReaderClass SpreadReaderClassOf(TsSpreadFormatID AId) {
    return SpreadFormatRegistry().ReaderClassOf(AId);
}

TsSpreadWriterClass SpreadWriterClassOf(TsSpreadFormatID AId) {
    return SpreadFormatRegistry().WriterClassOf(AId);
}

// Returns the last extension in lower case with its dot: "Report.XLSX" gives ".xlsx" and
// "data.tar.gz" gives ".gz". A dot before the last slash belongs to a folder, so "/a.b/file" gives
// an empty string.
std::string LowerFileExtension(const std::string& AFileName) {
    const size_t Slash = AFileName.find_last_of('/');
    const size_t Dot = AFileName.rfind('.');
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
        return "";
    return LowerAsciiText(AFileName.substr(Dot));
}

std::unique_ptr<TsCustomSpreadReader>
CreateSpreadReader(TsWorkbook* AWorkbook, TsSpreadFormatID AFormatID, TsStreamParams) {
    // The class is tested before Create, so an unknown id and a format that can only be written
    // end in the same exception. The caller owns the reader it gets.
    const TsSpreadReaderClass Class = SpreadReaderClassOf(AFormatID);
    if (!Class)
        throw ESpreadsheetReadError("Tried to read a spreadsheet using an unsupported format");
    return Class.Create(AWorkbook);
}

std::unique_ptr<TsCustomSpreadWriter>
CreateSpreadWriter(TsWorkbook* AWorkbook, TsSpreadFormatID AFormatID, TsStreamParams) {
    // Mirrors CreateSpreadReader: a format registered for reading alone is refused just like an
    // unknown id.
    const TsSpreadWriterClass Class = SpreadWriterClassOf(AFormatID);
    if (!Class)
        throw ESpreadsheetWriteError("Tried to write a spreadsheet using an unsupported format");
    return Class.Create(AWorkbook);
}
