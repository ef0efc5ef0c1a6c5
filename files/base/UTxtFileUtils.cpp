// Small services around text files: first and last lines, head and tail, previews, sizes, writing.
#include "files/base/UTxtFileUtils.h"

#include "files/base/UBlockTextReader.h"
#include "files/base/UEncodingList.h"
#include "files/base/UFileIoInternal.h"

#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/text/FormatSettings.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads text files whole, from the front, from the end or as a preview, and also writes files,
// words their sizes, edits file names and creates folders. The readers that decode here first turn
// the caller's encoding name into a concrete one with ResolveEncoding, then run the raw bytes
// through the decoder; a leading byte-order mark is cut from the decoded text. SplitTextLines
// gives views into that text and JoinLinesCrLf copies them out, so the text must outlive the
// views. The preview is put together from the head, first-lines and last-lines readers. Writers
// get a descriptor from OpenForWriting and hand it to WriteAll, which closes it whether the write
// succeeds or fails.
static constexpr std::string_view CrLf = "\r\n";
// Compared with decoded text, not with the bytes of the file, so this one UTF-8 form serves
// whatever encoding the file had.
static constexpr std::string_view FileUtf8ByteOrderMark = "\xEF\xBB\xBF";
// After text that already ends in CR LF this gives two empty lines and then the dots; the tail
// block ends the line of dots and adds two more empty lines.
static constexpr std::string_view EllipsisBlockHead = "\r\n\r\n...";
static constexpr std::string_view EllipsisBlockTail = "\r\n\r\n\r\n";

/// The encoding to read with: the given name, or the detected one when empty or "Auto Detect".
static std::string ResolveEncoding(const std::string& FileName, const std::string& Encoding) {
    if (Encoding.empty() || IsAutoDetectEncoding(Encoding))
        return DetectFileEncoding(FileName);
    return Encoding;
}

// Removes a single mark at the very front. A second one behind it, or the same character further
// on, is text and stays.
static void DropByteOrderMark(std::string& Text) {
    if (std::string_view(Text).starts_with(FileUtf8ByteOrderMark))
        Text.erase(0, FileUtf8ByteOrderMark.size());
}

// Adds up the sizes first so the text is allocated once. Every line gets a break, the last one
// too, even if the source had none there: "a" and "b" reserve 3 + 3 bytes and give "a", CR LF,
// "b", CR LF. No lines give an empty text.
static std::string JoinLinesCrLf(const std::vector<std::string_view>& Lines) {
    size_t Size = 0;
    for (const auto& Line : Lines)
        Size += Line.size() + CrLf.size();
    std::string Text;
    Text.reserve(Size);
    for (const auto& Line : Lines) {
        Text.append(Line);
        Text.append(CrLf);
    }
    return Text;
}

// The views point into Text and are valid only while its buffer lives unchanged. For "a", CR LF,
// LF, "b" the breaks are found at 1 and 3, which gives the lines "a", "" and "b".
std::vector<std::string_view> SplitTextLines(std::string_view Text) {
    std::vector<std::string_view> Lines;
    size_t Start = 0;
    // After a break at the very end Start equals the size, so the loop stops without adding an
    // empty line.
    while (Start < Text.size()) {
        size_t End = Text.find_first_of("\r\n", Start);
        if (End == std::string_view::npos) {
            Lines.push_back(Text.substr(Start));
            break;
        }
        Lines.push_back(Text.substr(Start, End - Start));
        // CR LF is one break and takes a step of two. The bound is tested before the byte after
        // the CR is read, so a CR that ends the text takes a step of one.
        Start = End + (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n' ? 2 : 1);
    }
    return Lines;
}

// --- First lines
// ----------------------------------------------------------------------------------

void ReadFirstLines(const std::string& FileName, int64_t Count, std::vector<std::string>& Lines,
                    const std::string& Encoding, int64_t MaxLineSize) {
    // Emptied before the reader touches the file, so a caller that catches an exception holds no
    // lines of an earlier call.
    Lines.clear();
    // Streamed, so a preview of a large file reads only its first block.
    TBlockTextReader Reader(TBlockTextReader::DefaultBlockSize, /*MemoryLimit=*/0);
    Reader.SetFileName(FileName);
    Reader.SetEncodingName(Encoding);
    Reader.SetMaxLineSize(MaxLineSize);
    // The count is tested first: once enough lines are held, the reader is not asked for another.
    // The cast keeps the comparison signed, so a Count of 0 or below adds nothing.
    while (static_cast<int64_t>(Lines.size()) < Count && Reader.HasNext()) {
        Reader.Next();
        // Trimming only narrows a view; the string built here owns its bytes and no longer depends
        // on the reader's current line.
        Lines.emplace_back(TrimRightControlsView(Reader.CurrentLine()));
    }
}

std::string ReadFirstLine(const std::string& FileName, const std::string& Encoding,
                          int64_t MaxSize) {
    TBlockTextReader Reader(TBlockTextReader::DefaultBlockSize, /*MemoryLimit=*/0);
    Reader.SetFileName(FileName);
    Reader.SetEncodingName(Encoding);
    Reader.SetMaxLineSize(MaxSize);
    // An empty file gives the same empty text as a file whose first line is empty; a caller cannot
    // tell the two apart.
    if (!Reader.HasNext())
        return {};
    Reader.Next();
    return std::string(Reader.CurrentLine());
}

std::string ReadFirstLinesText(const std::string& FileName, const std::string& Encoding,
                               int64_t Count) {
    std::vector<std::string> Lines;
    // MaxLineSize stays at its default here, so a very long line is held whole.
    ReadFirstLines(FileName, Count, Lines, Encoding);
    size_t Size = 0;
    for (const auto& Line : Lines)
        Size += Line.size() + CrLf.size();
    std::string Text;
    Text.reserve(Size);
    for (const auto& Line : Lines) {
        Text.append(Line);
        Text.append(CrLf);
    }
    return Text;
}

// --- Head and tail
// --------------------------------------------------------------------------------

std::string ReadFileHead(const std::string& FileName, const std::string& Encoding, int64_t Size) {
    files_internal::TReadFile File;
    File.Open(FileName);
    const std::string Name = ResolveEncoding(FileName, Encoding);
    const int64_t FileSize = File.Size();
    // A negative Size becomes 0 and one past the end becomes the file size: for a file of 10
    // bytes, -5 gives 0 and 50 gives 10.
    const int64_t Count = std::clamp<int64_t>(Size, 0, FileSize);
    std::string Bytes(static_cast<size_t>(Count), '\0');
    // Cut to the bytes really read. If the file has shrunk since its size was taken, the zero
    // filling behind them would otherwise be decoded as text.
    Bytes.resize(static_cast<size_t>(File.ReadAt(Bytes.data(), Count, 0)));
    std::string Text;
    TTextDecoder Decoder(Name);
    // When the file goes on, a character cut at the limit stays pending and is left out.
    Decoder.Decode(Bytes, /*IsFinal=*/Count >= FileSize, Text);
    DropByteOrderMark(Text);
    return Text;
}

/// Whether a character set may use more than one byte per character (so a piece of it must start
/// after a line feed to be read correctly). UTF-8 and UTF-16 are handled on their own.
static bool IsMultiByteCodePage(const std::string& Charset) {
    // These double-byte sets must be tested before the "CP" prefix below, which would take them
    // for single-byte ones.
    if (Charset == "CP932" || Charset == "CP936" || Charset == "CP949" || Charset == "CP950")
        return true;
    // A name not listed here counts as multi-byte: CP1252 gives false, EUC-JP gives true. The
    // price of that is small, as the tail reader then only passes over the text up to the first
    // line feed.
    return !(Charset.starts_with("CP") || Charset.starts_with("ISO-8859") ||
             Charset.starts_with("KOI8") || Charset == "MACINTOSH" || Charset == "UTF-8" ||
             Charset.starts_with("UTF-16"));
}

std::string ReadFileTail(const std::string& FileName, const std::string& Encoding, int64_t Size) {
    files_internal::TReadFile File;
    File.Open(FileName);
    const std::string Name = ResolveEncoding(FileName, Encoding);
    const std::string Charset = EncodingCharset(Name);
    const int64_t FileSize = File.Size();
    // The same clamping as in ReadFileHead, so a Size of 0 or less starts at the end of the file.
    // With 11 bytes and a Size of 4, Start is 7; for UTF-16 the step below makes it 8 and leaves 3
    // bytes.
    int64_t Start = FileSize - std::clamp<int64_t>(Size, 0, FileSize);
    // UTF-16 units start at even offsets; an odd-length file may leave nothing after the step.
    if (Start % 2 != 0 && Charset.starts_with("UTF-16"))
        Start = std::min(Start + 1, FileSize);
    std::string Bytes(static_cast<size_t>(FileSize - Start), '\0');
    Bytes.resize(static_cast<size_t>(File.ReadAt(Bytes.data(), FileSize - Start, Start)));
    size_t Skip = 0;
    if (Start > 0) {
        // Begin at the next whole character.
        const auto* P = reinterpret_cast<const unsigned char*>(Bytes.data());
        if (Charset == "UTF-8") {
            // A UTF-8 character has at most three continuation bytes (binary 10xxxxxx), so no more
            // are passed. A cut after the first byte of E2 82 AC skips 82 and AC.
            while (Skip < Bytes.size() && Skip < 3 && (P[Skip] & 0xC0) == 0x80)
                ++Skip;
        } else if (Charset.starts_with("UTF-16")) {
            // The second halves of surrogate pairs are DC00 to DFFF, so the high byte alone
            // decides: masked with FC it is DC. A UTF-16 name other than UTF-16BE is looked at as
            // little-endian.
            size_t HighByte = Charset == "UTF-16BE" ? 0 : 1;
            if (Bytes.size() >= 2 && (P[HighByte] & 0xFC) == 0xDC)
                Skip = 2; // the second half of a surrogate pair
        } else if (IsMultiByteCodePage(Charset)) {
            // In these sets a byte alone does not tell whether it begins a character, so the text
            // starts behind the first line feed. Without one in the piece it starts at the cut.
            size_t LineFeed = Bytes.find('\n');
            if (LineFeed != std::string::npos)
                Skip = LineFeed + 1;
        }
    }
    std::string Text = DecodeToUtf8(std::string_view(Bytes).substr(Skip), Name);
    // Only a tail that reaches back to the first byte can hold the file's mark.
    if (Start == 0)
        DropByteOrderMark(Text);
    return Text;
}

std::string ReadLastLinesText(const std::string& FileName, const std::string& Encoding,
                              int64_t Count) {
    // In a file above this size the first line of the tail may lack its beginning. It is given
    // only as part of the whole tail, never among the picked last lines, because those are fewer
    // than the lines found.
    std::string Tail = ReadFileTail(FileName, Encoding, 1048576);
    std::vector<std::string_view> Lines = SplitTextLines(Tail);
    if (Count == 0 || Count >= static_cast<int64_t>(Lines.size()))
        return Tail;
    // With five lines and a Count of 2 the copy starts at index 3. These views still point into
    // Tail, which lives until the joined text is made.
    std::vector<std::string_view> Last(Lines.end() - Count, Lines.end());
    return JoinLinesCrLf(Last);
}

std::string GetFilePreviewText(const std::string& FileName, const std::string& Encoding,
                               int64_t LineCount) {
    // Resolved once, so the readers below are given the same name.
    const std::string Name = ResolveEncoding(FileName, Encoding);
    files_internal::TReadFile File;
    File.Open(FileName);
    const int64_t FileSize = File.Size();
    File.Close();
    const std::string Ellipsis = std::string(EllipsisBlockHead) + std::string(EllipsisBlockTail);
    // The limit is one byte above what is read, so the dots stand for at least one byte left out.
    if (FileSize >= 100001)
        return ReadFileHead(FileName, Name, 100000) + Ellipsis;
    // LineCount is the caller's figure and is not checked against the file. With 101 lines, 80 and
    // 20 are shown and one is left out. The file is below 100,001 bytes here, so the 1 MiB tail
    // covers it whole.
    if (LineCount > 100)
        return ReadFirstLinesText(FileName, Name, 80) + Ellipsis +
               ReadLastLinesText(FileName, Name, 20);
    return ReadFirstLinesText(FileName, Name, 100);
}

// --- Whole files
// ----------------------------------------------------------------------------------

std::string ReadTextFile(const std::string& FileName) {
    std::string Text =
        DecodeToUtf8(files_internal::ReadWholeFile(FileName), DetectFileEncoding(FileName));
    // Dropped before the split, or the mark would become part of the first line.
    DropByteOrderMark(Text);
    return JoinLinesCrLf(SplitTextLines(Text));
}

/// Whether the whole-file readers give the text of this encoding as CR LF lines.
static bool IsLineJoinedEncoding(const std::string& Key) {
    // These are normalized keys, so callers pass the name through NormalizeEncodingName first. An
    // empty key counts too.
    return Key == "utf8" || Key == "utf8bom" || Key == "ucs2le" || Key == "ucs2be" ||
           Key == "ansi" || Key.empty();
}

std::string ReadTextFileInEncoding(const std::string& FileName, const std::string& Encoding,
                                   int64_t PieceBytes) {
    const std::string Name = ResolveEncoding(FileName, Encoding);
    // Each step goes over the whole file, which may take a second: a stop of the run is seen
    // between two.
    constexpr const char* Reading = "Reading the text file";
    const std::string Bytes = files_internal::ReadWholeFile(FileName);
    ThrowIfStopRequested(Reading);
    // Decoded a piece at a time, so that a stop is seen within a mebibyte of a huge file.
    TTextDecoder Decoder(Name);
    // 0 or a negative PieceBytes means pieces of 1 MiB.
    const auto Piece = static_cast<size_t>(PieceBytes > 0 ? PieceBytes : int64_t{1} << 20);
    std::string Text;
    // A first guess only: one ANSI byte above 127 takes two or three bytes in UTF-8, so the text
    // may still grow.
    Text.reserve(Bytes.size());
    for (size_t At = 0; At < Bytes.size(); At += Piece) {
        // Only the last piece is marked final, so a character split between two pieces is carried
        // over instead of counting as broken. 2.5 MiB are decoded at 0, 1 and 2 MiB, the third
        // being final; substr shortens that one to the bytes left.
        Decoder.Decode(std::string_view(Bytes).substr(At, Piece), At + Piece >= Bytes.size(), Text);
        ThrowIfStopRequested(Reading);
    }
    // The loop does not run for an empty file, so the decoder gets its final call here.
    if (Bytes.empty())
        Decoder.Decode({}, true, Text);
    ThrowIfStopRequested(Reading);
    if (IsLineJoinedEncoding(NormalizeEncodingName(Name))) {
        DropByteOrderMark(Text);
        const std::vector<std::string_view> Lines = SplitTextLines(Text);
        ThrowIfStopRequested(Reading);
        return JoinLinesCrLf(Lines);
    }
    return Text;
}

std::string ReadTextFileDecoded(const std::string& FileName, const std::string& Encoding) {
    const std::string Name = ResolveEncoding(FileName, Encoding);
    std::string Text = DecodeToUtf8(files_internal::ReadWholeFile(FileName), Name);
    // The same encodings lose their mark as in ReadTextFileInEncoding, so the two results differ
    // only in their line breaks.
    if (IsLineJoinedEncoding(NormalizeEncodingName(Name)))
        DropByteOrderMark(Text);
    return Text;
}

bool ReadTextFileExactly(const std::string& FileName, const std::string& Encoding,
                         std::string& Text, int64_t& BadByte) {
    const std::string Name = ResolveEncoding(FileName, Encoding);
    const std::string Bytes = files_internal::ReadWholeFile(FileName);
    std::vector<TDecodeFault> Faults;
    TTextDecoder Decoder(Name);
    Decoder.SetFaultList(&Faults);
    Text.clear();
    Decoder.Decode(Bytes, true, Text);
    // The decoder notes faults in the list instead of failing, so the whole file has been decoded
    // by now. The partial text is dropped, and a caller that ignores the result holds nothing.
    if (!Faults.empty()) {
        BadByte = Faults.front().ByteOffset;
        Text.clear();
        return false;
    }
    BadByte = -1;
    // Only an encoding that has a byte-order mark loses it; in any other the same character is
    // text.
    if (!ByteOrderMark(Name).empty())
        DropByteOrderMark(Text);
    return true;
}

int64_t FindUndecodableByte(const std::string& FileName, const std::string& Encoding) {
    const std::string Name = ResolveEncoding(FileName, Encoding);
    files_internal::TReadFile File;
    File.Open(FileName);
    File.AdviseSequential();
    constexpr int64_t Piece = 4 << 20;
    std::string Bytes(static_cast<size_t>(Piece), '\0');
    std::string Text;
    std::vector<TDecodeFault> Faults;
    TTextDecoder Decoder(Name);
    Decoder.SetFaultList(&Faults);
    for (int64_t Offset = 0;;) {
        // The whole file is checked before its first record is read.
        ThrowIfStopRequested("Reading the file");
        const int64_t Read = File.ReadAt(Bytes.data(), Piece, Offset);
        Text.clear();
        // Must be emptied for each piece: the offsets count from the start of their piece, and an
        // entry left from an earlier one would be added to the wrong Offset.
        Faults.clear();
        // The read at the end of the file gives 0 bytes and serves as the final call. It brings
        // out a character that the file's end cut short, so the loop may leave only after looking
        // at its faults.
        Decoder.Decode(std::string_view(Bytes.data(), static_cast<size_t>(Read)), Read == 0, Text);
        for (const TDecodeFault& Fault : Faults)
            if (!Fault.IsZeroByte)
                return Offset + Fault.ByteOffset;
        if (Read == 0)
            return -1;
        Offset += Read;
    }
}

// --- Writing
// --------------------------------------------------------------------------------------

static void WriteAll(int Fd, std::string_view Bytes, const std::string& FileName) {
    // Takes over Fd and closes it on each way out, so the caller must not close it again. An empty
    // text writes nothing and only closes.
    size_t Done = 0;
    while (Done < Bytes.size()) {
        // The system may take fewer bytes than offered; Done moves by what it took and the loop
        // offers the rest.
        ssize_t Wrote = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (Wrote < 0) {
            // Interrupted by a signal before anything was written: the same bytes are tried again.
            if (errno == EINTR)
                continue;
            // Saved before the close, which may set errno anew and hide the reason of the failed
            // write.
            int Code = errno;
            ::close(Fd);
            throw EInOutError("Cannot write file \"" + FileName + "\". " + std::strerror(Code));
        }
        Done += static_cast<size_t>(Wrote);
    }
    // Some file systems report a failed write only at the close, so its result counts as part of
    // the writing.
    if (::close(Fd) != 0)
        throw EInOutError("Cannot write file \"" + FileName + "\". " + std::strerror(errno));
}

static int OpenForWriting(const std::string& FileName, int Flags) {
    // Flags chooses between emptying the file (O_TRUNC) and adding to it (O_APPEND). The mode 0666
    // is narrowed by the process's umask, and O_CLOEXEC keeps the descriptor out of programs
    // started meanwhile.
    int Fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | Flags, 0666);
    if (Fd < 0)
        throw EInOutError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
    return Fd;
}

void WriteTextFile(const std::string& Text, const std::string& FileName) {
    WriteAll(OpenForWriting(FileName, O_TRUNC), Text, FileName);
}

std::string ClearTextFile(const std::string& FileName) {
    // An empty text is enough: the open with O_TRUNC does the clearing.
    WriteTextFile(std::string(), FileName);
    return {};
}

void AppendTextToFile(const std::string& Text, const std::string& FileName) {
    if (FileName.empty())
        return;
    // With O_APPEND the system moves to the end of the file before each write, so text added by
    // another process meanwhile is not overwritten.
    WriteAll(OpenForWriting(FileName, O_APPEND), Text, FileName);
}

bool IsFileWritable(const std::string& FileName) {
    struct stat Info {};
    // Only a missing path counts as writable without being opened; another failure, such as a
    // folder that may not be searched, gives false.
    if (::stat(FileName.c_str(), &Info) != 0)
        return errno == ENOENT;
    // Opened without O_CREAT and O_TRUNC, so the test neither creates nor changes the file.
    int Fd = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC);
    if (Fd < 0)
        return false;
    // Linux has no share modes: a file lock held through another open file (flock) means "in use".
    bool IsFree = ::flock(Fd, LOCK_EX | LOCK_NB) == 0;
    ::close(Fd);
    // The lock was only a probe; closing its descriptor has released it.
    return IsFree;
}

// --- Sizes and names
// ------------------------------------------------------------------------------

std::string FormatFileSizeText(int64_t Size) {
    if (Size <= 1023)
        return std::to_string(Size) + " Bytes";
    char Buffer[64];
    // Each unit ends one byte before the next begins: 1048575 bytes give "1023.999 KB" and 1048576
    // give "1.000 MB".
    if (Size <= 1048575)
        std::snprintf(Buffer, sizeof Buffer, "%3.3f KB", static_cast<double>(Size) / 1024.0);
    else if (Size <= 1073741823)
        std::snprintf(Buffer, sizeof Buffer, "%3.3f MB", static_cast<double>(Size) / 1048576.0);
    else
        std::snprintf(Buffer, sizeof Buffer, "%8.3f GB", static_cast<double>(Size) / 1073741824.0);
    std::string Text = Buffer;
    // The C library formats with "."; the process's separator is what the user reads.
    std::replace(Text.begin(), Text.end(), '.', GetFormatSettings().DecimalSeparator);
    return Text;
}

std::string GetFileSizeText(const std::string& FileName) {
    files_internal::TReadFile File;
    File.Open(FileName);
    return FormatFileSizeText(File.Size());
}

std::string ExtractFileNameNoExt(const std::string& Path) {
    std::string Name = ExtractFileName(Path);
    // Cuts by length from the end, so the last extension goes: "a.csv.backup.csv" gives
    // "a.csv.backup". RemoveFileExt takes the first occurrence instead.
    return Name.substr(0, Name.size() - ExtractFileExt(Name).size());
}

std::string RemoveFileExt(const std::string& Name) {
    const std::string Ext = ExtractFileExt(Name);
    if (Ext.empty())
        return Name;
    // Only the file part is searched, so a folder named like the extension stays intact.
    size_t NameStart = Name.find_last_of('/');
    NameStart = NameStart == std::string::npos ? 0 : NameStart + 1;
    // For "x.csv/a.csv" the search starts at 6, behind the slash, and finds the extension at 7.
    size_t Found = Name.find(Ext, NameStart);
    std::string Result = Name;
    Result.erase(Found, Ext.size());
    return Result;
}

std::string RemoveLeadingDot(const std::string& Ext) {
    // Takes off one dot only: "..x" gives ".x".
    return Ext.starts_with('.') ? Ext.substr(1) : Ext;
}

std::string CreateFolderPath(const std::string& Path) {
    std::string Folder;
    std::string Created;
    size_t Start = 0;
    // Each round takes the path up to the next slash: "a/b" gives "a", then "a/b". Start ends one
    // past the size, which stops the loop.
    while (Start <= Path.size()) {
        size_t End = Path.find('/', Start);
        if (End == std::string::npos)
            End = Path.size();
        Folder = Path.substr(0, End);
        Start = End + 1;
        if (Folder.empty() || Folder.ends_with('/'))
            continue; // the root, or a doubled "/"
        if (DirectoryExists(Folder))
            continue;
        // If another process makes the folder after the check above, EEXIST is accepted, but the
        // folder is not reported as created here. Created keeps the first success, which is the
        // outermost one because the walk goes inward.
        if (::mkdir(Folder.c_str(), 0777) == 0) {
            if (Created.empty())
                Created = Folder;
        } else if (errno != EEXIST) {
            throw EInOutError("Cannot create folder \"" + Folder + "\". " + std::strerror(errno));
        }
    }
    return Created;
}
