// Base of the text destinations: the output byte stream with backup, byte-order mark and conversion
// from UTF-8 into the destination encoding.
#include "files/base/UFlatFileWriter.h"

#include "files/base/UEncodingList.h"
#include "files/base/UFileStream.h"
#include "files/base/UTxtFileUtils.h"

#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"
#include "platform/text/FileWriteCheck.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

size_t Utf8CutFrom(std::string_view Text, size_t Place) {
    size_t Cut = std::min(Place, Text.size());
    while (Cut < Text.size() && IsUtf8Continuation(Text[Cut]))
        ++Cut;
    return Cut;
}

TFlatFileWriter::TFlatFileWriter() = default;

TFlatFileWriter::~TFlatFileWriter() {
    // A writer dropped before its Close leaves no unfinished file behind.
    if (!FTempFileName.empty() || !FInPlaceName.empty() || FTargetLockFd >= 0)
        TFlatFileWriter::Abort();
}

// FileName is the file on disk (a symbolic link's target); Shown is the name the user gave.
static void MoveToBackup(const std::string& FileName, const std::string& Shown) {
    // A file another writer still holds must not be pulled away from under it.
    if (const std::string Problem = FileWriteProblem(FileName); !Problem.empty())
        throw EInOutError(CannotWriteFileText(Shown, Problem));
    const std::string Backup = FileName + ".bak";
    if (FileExists(Backup) && std::remove(Backup.c_str()) != 0)
        throw EInOutError("Cannot delete file \"" + Backup + "\". " + std::strerror(errno));
    if (std::rename(FileName.c_str(), Backup.c_str()) != 0)
        throw EInOutError("Cannot rename file \"" + FileName + "\" to \"" + Backup + "\". " +
                          std::strerror(errno));
}

void TFlatFileWriter::OpenFile() {
    CloseStream();
    // Refused before any file is made: the rows must not go out in another encoding unsaid.
    try {
        FEncoder = std::make_unique<TTextEncoder>(FEncoding);
    } catch (const EKestrova& Error) {
        throw EKestrova("The file \"" + FFileName + "\" cannot be written: " + Error.what() + ".");
    }
    ForceFileFolder();
    FAborted = false;
    // A folder is refused; a link is written through to its file; a pipe or device is written
    // straight to, since renaming a file over it would hide the rows from its reader.
    const OutputTarget Target = ResolveOutputTarget(FFileName);
    if (!Target.Problem.empty())
        throw EInOutError(CannotWriteFileText(FFileName, Target.Problem));
    FTargetPath = Target.Path;
    FStraight = Target.IsStream();
    // Refused now rather than after every row was written.
    if (const std::string Problem = FileWriteProblem(FTargetPath); !Problem.empty())
        throw EInOutError(CannotWriteFileText(FFileName, Problem));
    auto Stream = std::make_unique<TFileStream>();
    if (FStraight) {
        const int Fd = OpenOutputStream(FTargetPath, [this] {
            // A warning reaches the run's own output, where the user looks while it waits.
            TLog::GetLogger().Log(LogLevelWarn,
                                  "Waiting for a program to read \"" + FFileName + "\".");
        });
        Stream->Attach(Fd, FFileName, /*Straight=*/true);
    } else {
        if (Target.Exists)
            HoldTarget();
        // The rows go to a file beside the target, which takes its place only when all are
        // written: a run that fails leaves the previous output as it was, and nothing bears the
        // target's name before then.
        FTempFileName = OutputTempName(FTargetPath);
        const int Fd = CreateOutputTemp(FTempFileName, DefaultNewFileMode());
        if (Fd < 0) {
            const int Error = errno;
            FTempFileName.clear();
            ReleaseTarget();
            throw EInOutError(CannotWriteFileText(FFileName, OutputTempProblem(Error)));
        }
        Stream->Attach(Fd, FTempFileName, /*Straight=*/false);
        // Leftovers of killed runs go; a run writing the same file now refuses this one.
        if (SweepOutputTemps(FTargetPath, FTempFileName)) {
            Stream.reset();
            Abort();
            FAborted = false;
            throw EInOutError(CannotWriteFileText(FFileName, "it is in use by another program"));
        }
    }
    FStream = std::move(Stream);
    FIsUtf8Output = FEncoder->KeepsUtf8();
    FPendingText.clear();
    FAlteredValuesText.clear();
    FRowsBegun = 0;
    FFirstUnheldValue.clear();
    WriteByteOrderMark();
}

void TFlatFileWriter::WriteByteOrderMark() {
    std::string_view Mark = ByteOrderMark(FEncoding);
    if (!Mark.empty() && FStream)
        WriteBytes(Mark);
}

void TFlatFileWriter::WriteBytes(std::string_view Bytes) {
    if (FHolding) {
        FHeld.append(Bytes);
        if (FHeld.size() > HeldLimitBytes) {
            // Memory stays bounded: what is held goes out in order, as without holding.
            ++FHeldSpills;
            WriteThrough(std::exchange(FHeld, std::string()));
        }
        return;
    }
    WriteThrough(Bytes);
}

void TFlatFileWriter::SetHolding(bool Hold) {
    FHolding = Hold;
}

void TFlatFileWriter::WriteThrough(std::string_view Bytes) {
    if (!FStream) [[unlikely]]
        throw EInOutError("File is not open: \"" + FFileName + "\"");
    try {
        FStream->WriteBuffer(Bytes);
    } catch (const EInOutError& Error) {
        // A full disk fails every later row too: the item stops here.
        throw EItemAborted(std::string("Cannot write the file \"") + FFileName +
                           "\": " + Error.what());
    }
}

bool TFlatFileWriter::IsFileOpen() const {
    return FStream && FStream->IsOpen();
}

void TFlatFileWriter::WriteText(std::string_view Text) {
    if (!FStream) [[unlikely]]
        throw EInOutError("File is not open: \"" + FFileName + "\"");
    if (FIsUtf8Output) {
        WriteBytes(Text);
        return;
    }
    // Every piece is whole UTF-8 text, so a batch of pieces converts like the pieces one by one.
    // Each piece is checked as it comes, while its row's values are still at hand to be named.
    if (Text.size() < FEncodeBlockBytes) {
        if (FEncoder->Screen(Text, FPendingText) > 0)
            NameFirstUnheldValue();
        if (FPendingText.size() >= FEncodeBlockBytes)
            FlushPendingText();
        return;
    }
    // A large piece (a huge value) converts a block at a time, each cut before a character and
    // not inside a CR LF: it is never copied or converted whole.
    FlushPendingText();
    while (!Text.empty()) {
        size_t Cut = Utf8CutFrom(Text, FEncodeBlockBytes);
        if (Cut < Text.size() && Text[Cut] == '\n' && Text[Cut - 1] == '\r')
            ++Cut;
        std::string Screened;
        Screened.reserve(Cut);
        if (FEncoder->Screen(Text.substr(0, Cut), Screened) > 0)
            NameFirstUnheldValue();
        WriteBytes(FEncoder->Convert(Screened));
        Text.remove_prefix(Cut);
    }
}

void TFlatFileWriter::FlushPendingText() {
    if (FPendingText.empty() || !FStream)
        return;
    std::string Bytes = FEncoder->Convert(FPendingText);
    FPendingText.clear();
    WriteBytes(Bytes);
}

/// The character as the user sees it, and its code: "\"€\" (U+20AC)"; a byte that is no UTF-8 as
/// "the byte 0xFF".
static std::string CharacterInWords(std::string_view Char) {
    const auto* P = reinterpret_cast<const unsigned char*>(Char.data());
    uint32_t Code = 0;
    if (Char.size() == 1 && P[0] >= 0x80) {
        char Hex[8];
        std::snprintf(Hex, sizeof Hex, "0x%02X", P[0]);
        return std::string("the byte ") + Hex;
    }
    Code = Char.size() == 1 ? P[0] : P[0] & (0x7F >> Char.size());
    for (size_t Index = 1; Index < Char.size(); ++Index)
        Code = (Code << 6) | (P[Index] & 0x3F);
    char Hex[16];
    std::snprintf(Hex, sizeof Hex, "U+%04X", static_cast<unsigned>(Code));
    // A control character is named by its code alone.
    if (Code < 0x20 || Code == 0x7F || (Code >= 0x80 && Code < 0xA0))
        return Hex;
    return "\"" + std::string(Char) + "\" (" + Hex + ")";
}

void TFlatFileWriter::NameFirstUnheldValue() {
    if (!FFirstUnheldValue.empty())
        return;
    const std::vector<std::string>& Names = GetColumnNames();
    const size_t Count = std::max(FValues.size(), FIsView.size());
    for (size_t Index = 0; Index < Count; ++Index) {
        const std::string_view Char = FEncoder->FirstUnheld(ValueAt(Index));
        if (Char.empty())
            continue;
        FFirstUnheldValue =
            "row " + std::to_string(FRowsBegun) + ", column " +
            (Index < Names.size() && !Names[Index].empty() ? Names[Index]
                                                           : std::to_string(Index + 1)) +
            ", with " + CharacterInWords(Char);
        return;
    }
}

void TFlatFileWriter::NoteReplacedCharacters() {
    if (!FEncoder || FEncoder->ReplacedCount() == 0)
        return;
    const int64_t Count = FEncoder->ReplacedCount();
    FAlteredValuesText =
        "The file \"" + FFileName + "\" is written in " + FEncoder->Charset() +
        ", which cannot hold " + std::to_string(Count) +
        (Count == 1 ? " character" : " characters") + " of it: written as \"?\"" +
        " (the first at line " + std::to_string(FEncoder->FirstReplacedLine()) + ", column " +
        std::to_string(FEncoder->FirstReplacedColumn()) + " of the file" +
        (FFirstUnheldValue.empty() ? std::string()
                                   : "; the first value holding one is " + FFirstUnheldValue) +
        "). UTF-8 holds every character.";
    FEncoder.reset();
}

void TFlatFileWriter::CloseStream() {
    if (!FStream)
        return;
    // The stream is released even when the last write fails; the error still reaches the caller.
    try {
        FlushPendingText();
        if (!FHeld.empty())
            WriteThrough(std::exchange(FHeld, std::string()));
    } catch (const EKestrova&) {
        FPendingText.clear();
        FHeld.clear();
        FStream.reset();
        throw;
    }
    std::unique_ptr<TFileStream> Stream = std::move(FStream);
    try {
        Stream->Close();
    } catch (const EInOutError& Error) {
        throw EItemAborted(std::string("Cannot write the file \"") + FFileName +
                           "\": " + Error.what());
    }
    PutInPlace();
    NoteReplacedCharacters();
}

void TFlatFileWriter::RestoreInPlaceBackup() {
    if (!std::exchange(FInPlaceBackedUp, false))
        return;
    const std::string Backup = FTargetPath + ".bak";
    if (std::rename(Backup.c_str(), FTargetPath.c_str()) != 0)
        TLog::GetLogger().Error("Cannot rename file \"" + Backup + "\" to \"" + FTargetPath +
                                "\". " + std::strerror(errno));
}

void TFlatFileWriter::PutInPlace() {
    // A file written under its own name is in place already.
    FInPlaceName.clear();
    FInPlaceBackedUp = false;
    if (FTempFileName.empty())
        return;
    ReleaseTarget();
    if (FileExists(FTargetPath))
        MoveToBackup(FTargetPath, FFileName);
    if (std::rename(FTempFileName.c_str(), FTargetPath.c_str()) != 0)
        throw EInOutError("Cannot rename file \"" + FTempFileName + "\" to \"" + FTargetPath +
                          "\". " + std::strerror(errno));
    FTempFileName.clear();
}

void TFlatFileWriter::TakeTargetsPlace() {
    if (FTempFileName.empty())
        return;
    ReleaseTarget();
    FInPlaceBackedUp = false;
    if (FileExists(FTargetPath)) {
        if (const std::string Problem = FileWriteProblem(FTargetPath); !Problem.empty())
            throw EInOutError(CannotWriteFileText(FFileName, Problem));
        // The earlier file keeps its name until the new one takes it: a kill between the two
        // steps leaves it under one name or the other, never under none.
        const std::string Backup = FTargetPath + ".bak";
        if (FileExists(Backup) && std::remove(Backup.c_str()) != 0)
            throw EInOutError("Cannot delete file \"" + Backup + "\". " + std::strerror(errno));
        if (::link(FTargetPath.c_str(), Backup.c_str()) != 0)
            MoveToBackup(FTargetPath, FFileName);
        FInPlaceBackedUp = true;
    }
    if (std::rename(FTempFileName.c_str(), FTargetPath.c_str()) != 0) {
        const int Error = errno;
        RestoreInPlaceBackup();
        throw EInOutError("Cannot rename file \"" + FTempFileName + "\" to \"" + FTargetPath +
                          "\". " + std::strerror(Error));
    }
    FInPlaceName = FTargetPath;
    FTempFileName.clear();
}

int64_t TFlatFileWriter::FlushToFile() {
    if (!FStream) [[unlikely]]
        throw EInOutError("File is not open: \"" + FFileName + "\"");
    FlushPendingText();
    try {
        FStream->FlushBuffer();
    } catch (const EInOutError& Error) {
        throw EItemAborted(std::string("Cannot write the file \"") + FFileName +
                           "\": " + Error.what());
    }
    return FStream->GetPosition();
}

void TFlatFileWriter::CloseKeeping(int64_t Size) {
    FPendingText.clear();
    FHeld.clear();
    if (FStream) {
        std::unique_ptr<TFileStream> Stream = std::move(FStream);
        try {
            Stream->Close();
        } catch (const EInOutError&) {
            // What could not be written is cut off below anyway.
        }
    }
    // A pipe's reader has what was written; nothing can be taken back there.
    const std::string Written = FTempFileName.empty() ? FInPlaceName : FTempFileName;
    if (Written.empty())
        return;
    // A part of the piece that failed may have reached the file: only whole pieces stay.
    if (::truncate(Written.c_str(), Size) != 0)
        throw EInOutError("Cannot set the size of file \"" + Written + "\". " +
                          std::strerror(errno));
    PutInPlace();
}

void TFlatFileWriter::Abort() {
    FAborted = true;
    FPendingText.clear();
    FHeld.clear();
    if (FStream) {
        std::unique_ptr<TFileStream> Stream = std::move(FStream);
        try {
            Stream->Close();
        } catch (const EKestrova&) {
            // The unfinished file goes anyway.
        }
    }
    if (!FTempFileName.empty()) {
        std::remove(FTempFileName.c_str());
        FTempFileName.clear();
    }
    // An unfinished file written under its own name goes, and the earlier one comes back.
    if (!FInPlaceName.empty()) {
        std::remove(FInPlaceName.c_str());
        FInPlaceName.clear();
        RestoreInPlaceBackup();
    }
    ReleaseTarget();
}

void TFlatFileWriter::HoldTarget() {
    // The existing target stays locked while its rows are written elsewhere, so a second writer of
    // the same file is refused.
    const int Fd = ::open(FTargetPath.c_str(), O_RDWR | O_CLOEXEC);
    if (Fd < 0) {
        // Gone since it was looked at: there is nothing to hold.
        if (errno == ENOENT)
            return;
        throw EInOutError("Cannot open file \"" + FFileName + "\". " + std::strerror(errno));
    }
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        const int Error = errno;
        ::close(Fd);
        throw EInOutError("Cannot open file \"" + FFileName + "\". " + std::strerror(Error));
    }
    FTargetLockFd = Fd;
}

void TFlatFileWriter::ReleaseTarget() {
    if (FTargetLockFd >= 0) {
        ::close(FTargetLockFd);
        FTargetLockFd = -1;
    }
}

int64_t TFlatFileWriter::GetStoredCount() {
    return FAborted ? 0 : -1;
}

void TFlatFileWriter::Close() {
    TellLeftOutDateParts();
    TellNullTextsWrittenEmpty();
    CloseStream();
}

void TFlatFileWriter::Flush() {
    CloseStream();
}
