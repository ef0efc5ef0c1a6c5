// Base of the text destinations: the output byte stream with backup, byte-order mark and conversion
// from UTF-8 into the destination encoding.
#pragma once

#include "files/base/UFileWriter.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

/// The first place at or after Place (or the text's end) that starts a UTF-8 character: where a
/// large value written a block at a time is cut, so that a converted encoding takes whole ones.
size_t Utf8CutFrom(std::string_view Text, size_t Place);

class TFileStream;
class TTextEncoder;

/// A file destination that writes text. OpenFile is the first step of every text destination's
/// Open (the engine's "BeforeWork"); Close ("AfterWork") and Flush close the file.
class TFlatFileWriter : public TFileWriter {
public:
    TFlatFileWriter();
    ~TFlatFileWriter() override;

    /// Creates the output: an encoding that cannot be written is refused (EKestrova naming the
    /// file and the encoding) before anything is touched; missing folders are made; a folder is
    /// refused; a target another writer holds is refused. A symbolic link is written through to the
    /// file it points to, which is replaced while the link stays. A FIFO or character device is
    /// written straight through (a FIFO waits for its reader, saying so in the log). Otherwise the
    /// rows go to the temporary file ".<file>.kestrova-<host>-<process id>.tmp" beside the target,
    /// created and locked (temporary files of killed runs are removed first), starting with the
    /// encoding's byte-order mark; nothing bears the target's name until Close, when an existing
    /// target becomes "<file>.bak" (an older backup is deleted first) and the written file takes
    /// its name. File errors throw EInOutError.
    void OpenFile();
    /// Writes the byte-order mark of the encoding (EF BB BF for utf8bom, FF FE for ucs2le, FE FF
    /// for ucs2be; nothing for the others).
    void WriteByteOrderMark();
    /// Writes UTF-8 text at the end of the file, converted into the destination encoding (utf8 and
    /// utf8bom as they are; characters a code page cannot hold become "?", and after Close
    /// GetAlteredValuesText gives their count and the line and column of the first).
    void WriteText(std::string_view Text);
    /// Whether the output file is open.
    bool IsFileOpen() const;
    /// Writes what is collected to the file now and returns the file's length. A write error
    /// throws EItemAborted naming the file.
    int64_t FlushToFile();
    /// After a write error: the file keeps its first Size bytes (what was written before, see
    /// FlushToFile), the rest is dropped, and it takes the target's place as at Close.
    void CloseKeeping(int64_t Size);

    /// Writes what is pending and closes the file; then the file takes the target's place (an
    /// existing target becomes "<file>.bak"). A write error throws EItemAborted.
    void Close() override;
    /// Closes and removes the unfinished file; the previous output stays.
    void Abort() override;
    /// None after Abort; otherwise -1 (the loop counts the rows).
    int64_t GetStoredCount() override;
    /// The same as Close.
    void Flush() override;
    /// The characters the encoding could not hold, once the file is closed; empty when none.
    std::string GetAlteredValuesText() override { return FAlteredValuesText; }

    /// Before Close: the file written so far takes the target's name now (an existing target
    /// becomes "<file>.bak", under its own name until then) and the rest is written there, in sight
    /// when the run is killed. Abort then removes it and puts the earlier file back. Nothing when
    /// the file is written straight or has its name already.
    void TakeTargetsPlace();

    /// From now on (Hold) the bytes written wait in memory instead of reaching the file: for rows
    /// that belong in the file only once something else holds (a commit). Past HeldLimitBytes all
    /// that is held goes to the file in order and the holding goes on. Close writes what is held
    /// first; Abort and CloseKeeping drop it.
    void SetHolding(bool Hold);
    /// The bytes held, in the order written; the caller may take some out (WriteThrough them).
    std::string& HeldBytes() { return FHeld; }
    /// How many times the held bytes went to the file because there were too many of them.
    int64_t GetHeldSpills() const { return FHeldSpills; }
    /// Writes Bytes to the file past any holding. A write error throws EItemAborted.
    void WriteThrough(std::string_view Bytes);
    static constexpr size_t HeldLimitBytes = 1 << 20;

    /// Text for a converted encoding is collected up to this many bytes before it is converted.
    static constexpr size_t DefaultEncodeBlockBytes = 1 << 20;
    /// Tests choose small blocks, which must give the same bytes as the default.
    void SetEncodeBlockBytes(size_t Bytes) { FEncodeBlockBytes = std::max<size_t>(Bytes, 1); }

protected:
    /// Converts and writes text collected for a non-UTF-8 encoding.
    void FlushPendingText();
    /// Words the count of the characters the encoding could not hold, when there were any.
    void NoteReplacedCharacters();
    /// Called as each row is written, before its text is: the rows are counted, so that the count
    /// of characters the encoding cannot hold names the first value holding one by its row.
    void BeginRow() { ++FRowsBegun; }
    /// Notes the first value of the current row holding a character the encoding cannot hold,
    /// with its row, column and character; called when its text first had one written as "?".
    void NameFirstUnheldValue();
    void CloseStream();
    /// The written file takes the target's name (an existing target becomes "<file>.bak").
    void PutInPlace();
    /// Puts back the earlier file that TakeTargetsPlace moved to its backup.
    void RestoreInPlaceBackup();
    /// Locks the existing target while the rows go to the file beside it.
    void HoldTarget();
    /// Unlocks the target.
    void ReleaseTarget();
    /// Writes bytes to the stream; a write error throws EItemAborted naming the file.
    void WriteBytes(std::string_view Bytes);

    std::unique_ptr<TFileStream> FStream;
    /// Whether the destination encoding keeps UTF-8 bytes as they are (taken at OpenFile).
    bool FIsUtf8Output = true;
    /// Converts into the destination encoding; made at OpenFile.
    std::unique_ptr<TTextEncoder> FEncoder;
    /// The characters written as "?", worded at Close.
    std::string FAlteredValuesText;
    /// Rows begun, and the first value holding a character written as "?" ("row 3, column NAME,
    /// with ..."), empty while none.
    int64_t FRowsBegun = 0;
    std::string FFirstUnheldValue;
    /// UTF-8 text not yet converted: conversion runs over large pieces, not line by line.
    std::string FPendingText;
    size_t FEncodeBlockBytes = DefaultEncodeBlockBytes;
    /// The file being written until it takes the target's name; empty when none.
    std::string FTempFileName;
    bool FAborted = false;
    /// The file the output replaces: the target name, or the file a symbolic link points to.
    std::string FTargetPath;
    /// Whether the output is a pipe or device written straight through.
    bool FStraight = false;
    /// The locked target while rows are written; -1 when none.
    int FTargetLockFd = -1;
    bool FHolding = false;
    std::string FHeld;
    int64_t FHeldSpills = 0;
    /// The file written under its own name (TakeTargetsPlace) until it is closed; empty when none.
    std::string FInPlaceName;
    /// Whether TakeTargetsPlace moved the earlier file of FInPlaceName to its backup.
    bool FInPlaceBackedUp = false;
};
