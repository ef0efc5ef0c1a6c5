// The one line reader of text files: hands out UTF-8 lines of a file in any encoding, block by
// block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/base/UEncodingList.h"

namespace files_internal {
class TReadFile;
}

/// Reads a text file in blocks, decodes each block as a whole and hands out its lines one at a
/// time.
///
/// Lines end at CR LF, LF or a CR alone; a line break at the very end of the file adds no empty
/// line. A line or a CR LF pair cut by a block edge comes out whole, and a block never splits a
/// character. A byte-order mark at the start of the text is removed from the first line.
///
/// Files up to MemoryLimit bytes are copied into memory, block by block as the reading reaches
/// them, and read again from that copy after a reset; larger ones are read from disk and never hold
/// more than the current block and the line it continues. The size taken by SetFileName bounds the
/// reading; a file shortened while open is read up to the line the cut falls in, which is not
/// handed out: the reading throws EInOutError naming the file and that line instead.
class TBlockTextReader {
public:
    /// 4 MiB: the unit of reading and decoding.
    static constexpr int64_t DefaultBlockSize = 4194304;
    /// Largest file copied into memory (100 MiB less one byte).
    static constexpr int64_t DefaultMemoryLimit = 104857599;

    /// BlockSize (bytes, at least 1) and MemoryLimit are parameters so that tests can force block
    /// edges and streaming; production code uses the defaults.
    explicit TBlockTextReader(int64_t BlockSize = DefaultBlockSize,
                              int64_t MemoryLimit = DefaultMemoryLimit);
    ~TBlockTextReader();
    TBlockTextReader(const TBlockTextReader&) = delete;
    TBlockTextReader& operator=(const TBlockTextReader&) = delete;

    /// Opens the file and clears the line state; the encoding name set before is kept.
    /// Throws EInOutError when the file cannot be opened or read.
    void SetFileName(const std::string& FileName);
    /// Byte offset where reading starts and restarts (clamped to the file); restarts reading there.
    void SetStartPosition(int64_t Offset);
    /// Sets the file's encoding (any form of an encoding name). An empty name or "Auto Detect" is
    /// replaced by DetectFileEncoding and always applied; any other name equal to the current one
    /// changes nothing. Applying writes the debug line "BlockTextReader EncodingName <name>".
    /// Call it after SetFileName.
    void SetEncodingName(const std::string& Name);
    /// Restarts at the start position with an empty line state (LineNumber 0).
    void Reset();
    /// Whether Next has a line to hand out.
    bool HasNext() const;
    /// Makes CurrentLine the next line (detecting the encoding first when none was set). After the
    /// end it hands out an empty line and still counts it.
    void Next();
    /// The line handed out by the last Next, without its line break. The view stays valid until the
    /// next call of Next, Reset, SetStartPosition, SetFileName or CloseFile.
    std::string_view CurrentLine() const { return CurrentLine_; }
    /// The break that ended CurrentLine: "\r\n", "\n", "\r", or empty for a last line without one
    /// (callers that need byte offsets add up lines and breaks).
    std::string_view CurrentLineBreak() const { return CurrentLineBreak_; }
    /// Lines handed out since the file was set or the reader was reset.
    int64_t LineNumber() const { return LineNumber_; }
    /// Whether CurrentLine holds bytes that are not valid in the encoding (read as U+FFFD) or a
    /// zero byte; CurrentLineFault then tells the first of them.
    bool HasLineFault() const { return HasLineFault_; }
    /// The first fault of CurrentLine; its ByteOffset is the offset in the file.
    const TDecodeFault& CurrentLineFault() const { return LineFault_; }
    /// Lines longer than Size bytes (decoded) are cut: the reader hands out their first Size bytes
    /// or a little more, IsLineCut tells so, and the rest of the line is skipped without being
    /// held.
    void SetMaxLineSize(int64_t Size) { MaxLineSize_ = std::max<int64_t>(Size, 1); }
    int64_t MaxLineSize() const { return MaxLineSize_; }
    /// Whether CurrentLine is the head of a line longer than the largest size.
    bool IsLineCut() const { return IsLineCut_; }
    /// The character whose count in a whole cut line CutLineCharCount tells (a quote character).
    void SetCountedChar(char Char) { CountedChar_ = Char; }
    int64_t CutLineCharCount() const { return CutLineCharCount_; }
    /// Gives back the room of lines already handed out (a huge line held in memory); CurrentLine
    /// is empty after it.
    void ReleaseSpareMemory();
    /// Releases the file. A file held in memory can still be read to its end; a file read from disk
    /// hands out only the lines already decoded.
    void CloseFile();

    /// Hands Put the file's own bytes of lines First to Last (1-based, as LineNumber counts them;
    /// lines already handed out), with their line breaks, a piece at a time: a huge line is never
    /// held whole. A last line of the file without a break gets CR LF in the file's encoding. The
    /// file's bytes are scanned for line breaks only when asked, forward from the nearest line
    /// found before. False when the file can no longer be read (read from disk and closed).
    bool PutLineBytes(int64_t First, int64_t Last,
                      const std::function<void(std::string_view)>& Put);
    /// The byte-order mark the file starts with, as its bytes; empty when none.
    std::string ByteOrderMarkBytes();

    const std::string& FileName() const { return FileName_; }
    /// The encoding name as set or detected (a display name after detection).
    const std::string& EncodingName() const { return EncodingName_; }
    /// Key of EncodingName ("utf8", "ucs2le", ...).
    const std::string& EncodingKey() const { return EncodingKey_; }
    /// Size of the file when it was set.
    int64_t FileSize() const { return FileSize_; }
    /// Whether the file was copied into memory.
    bool IsInMemory() const { return InMemory_; }

private:
    /// Where line Line starts in the file (the end of the text past the last line); -1 when the
    /// file can no longer be read.
    int64_t LineStartOffset(int64_t Line);
    /// The file's bytes from Offset, at most Count of them: a view of the copy in memory, or read
    /// from disk into Buffer.
    std::string_view FileBytes(int64_t Offset, int64_t Count, std::string& Buffer);
    void ApplyEncodingName(const std::string& Name);
    void ReserveMemory(int64_t Size);
    /// Copies the file into memory up to End (at most the file size); false when the file ended
    /// before End. Releases the file once the copy is complete.
    bool FillMemory(int64_t End);
    void ClearLineState();
    /// Appends the next block of the file, decoded, to Text_; false when nothing is left.
    bool ReadBlock();
    /// Throws when the file was found shorter than when it was set.
    void ThrowIfShortened() const;
    /// Finds the end of the line starting at Pos_; false when Text_ holds no complete line yet.
    bool FindLineEnd(size_t& LineEnd, size_t& NextStart);
    void StripByteOrderMark();
    /// Reserves Text_ for the rest of a line that goes on past the block just read, so that a long
    /// line is held once instead of in doubling copies.
    void ReserveLineRest();
    /// Drops the text before Pos_ and the room a passed huge line left.
    void DropPassedText();
    /// Hands out the unfinished line at Pos_ as a cut line and skips the rest of it.
    void CutLine();

    const int64_t BlockSize_;
    const int64_t MemoryLimit_;

    std::string FileName_;
    std::unique_ptr<files_internal::TReadFile> File_;
    /// The copy of a file held in memory (MemoryFilled_ bytes so far; not zero-filled, huge pages).
    struct TFreeMemory {
        void operator()(char* Block) const;
    };
    std::unique_ptr<char[], TFreeMemory> Memory_;
    int64_t MemoryCapacity_ = 0;
    /// Bytes of the file copied into memory so far (from the start).
    int64_t MemoryFilled_ = 0;
    bool InMemory_ = false;
    int64_t FileSize_ = 0;
    /// Whether a read found the file shorter than FileSize_ was when it was set.
    bool IsShortened_ = false;
    int64_t StartPosition_ = 0;
    int64_t ReadPosition_ = 0;
    /// Where reading stops: the file size, or the read position when a streamed file was closed.
    int64_t ReadLimit_ = 0;

    std::string EncodingName_;
    std::string EncodingKey_;
    bool IsEncodingSet_ = false;
    std::unique_ptr<TTextDecoder> Decoder_;

    /// Raw bytes of one block read from disk (reused).
    std::string RawBlock_;
    /// Decoded text: the rest of the previous block's text followed by the current block's text.
    std::string Text_;
    /// Start of the next line in Text_.
    size_t Pos_ = 0;
    /// Next LF / CR at or after Pos_, or npos when none up to LfScanned_ / CrScanned_.
    size_t NextLf_ = std::string::npos;
    size_t NextCr_ = std::string::npos;
    size_t LfScanned_ = 0;
    size_t CrScanned_ = 0;
    bool IsAtTextStart_ = true;

    std::string_view CurrentLine_;
    std::string_view CurrentLineBreak_;
    int64_t LineNumber_ = 0;
    int64_t MaxLineSize_ = INT64_MAX;
    bool IsLineCut_ = false;
    char CountedChar_ = 0;
    int64_t CutLineCharCount_ = 0;
    /// The head of a cut line (CurrentLine views it).
    std::string CutText_;

    /// Lines whose start in the file is known: the first line, then one every few thousand lines
    /// scanned (in line order).
    struct TLineMark {
        int64_t Line;
        int64_t Offset;
    };
    std::vector<TLineMark> LineMarks_;
    /// LF and CR in the file's encoding (one code unit each).
    std::string RawLf_;
    std::string RawCr_;

    /// Faults of Text_ in text order, byte offsets in the file; those before FaultHead_ are passed.
    std::vector<TDecodeFault> Faults_;
    size_t FaultHead_ = 0;
    bool HasLineFault_ = false;
    TDecodeFault LineFault_;
    /// Takes the faults of the text up to End for the line handed out.
    void TakeLineFault(size_t End);
    /// Moves the faults along when the first Count bytes of Text_ go.
    void DropTextFaults(size_t Count);
};
