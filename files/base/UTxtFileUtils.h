// Small services around text files: first and last lines, head and tail, previews, sizes, writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Encoding parameters take any encoding name (display name or key); an empty name or "Auto Detect"
// means DetectFileEncoding. Every reading routine throws EInOutError for a file that cannot be
// opened. Returned texts are UTF-8 without a byte-order mark.

/// Clears Lines and adds the first Count lines of the file (fewer when it has fewer), each without
/// its trailing blanks and control characters. A line longer than MaxLineSize bytes gives its first
/// MaxLineSize bytes or a little more, the rest passed over unheld.
void ReadFirstLines(const std::string& FileName, int64_t Count, std::vector<std::string>& Lines,
                    const std::string& Encoding, int64_t MaxLineSize = INT64_MAX);
/// The first line, untrimmed; empty for an empty file. A line longer than MaxSize bytes gives its
/// first MaxSize bytes or a little more, and the rest is not read.
std::string ReadFirstLine(const std::string& FileName, const std::string& Encoding,
                          int64_t MaxSize = INT64_MAX);
/// The first Count lines as ReadFirstLines gives them, each followed by CR LF.
std::string ReadFirstLinesText(const std::string& FileName, const std::string& Encoding,
                               int64_t Count);

/// The first Size bytes of the file (all of it when smaller), decoded. A character cut by the limit
/// is left out.
std::string ReadFileHead(const std::string& FileName, const std::string& Encoding, int64_t Size);
/// The last Size bytes of the file (all of it when smaller), decoded. A character cut by the start
/// of that part is left out.
std::string ReadFileTail(const std::string& FileName, const std::string& Encoding, int64_t Size);
/// The last 1 MiB of the file, decoded: when Count is not 0 and the tail has more than Count lines,
/// its last Count lines each followed by CR LF; otherwise the decoded tail as it is.
std::string ReadLastLinesText(const std::string& FileName, const std::string& Encoding,
                              int64_t Count);

/// The preview shown by the source pages and the log. Below 100,001 bytes: the first 100 lines, or,
/// when LineCount is above 100, the first 80 lines, a "..." block and the last 20 lines. From
/// 100,001 bytes: the first 100,000 bytes and a "..." block.
std::string GetFilePreviewText(const std::string& FileName, const std::string& Encoding,
                               int64_t LineCount);

/// The whole file (encoding from its byte-order mark, UTF-8 without one) as lines each followed by
/// CR LF.
std::string ReadTextFile(const std::string& FileName);
/// The whole file decoded. UTF-8, UCS-2 and ANSI files come back as lines each followed by CR LF
/// (their byte-order mark skipped); any other encoding's text comes back as it stands.
/// PieceBytes above 0 decodes the bytes that many at a time (tests choose tiny pieces).
std::string ReadTextFileInEncoding(const std::string& FileName, const std::string& Encoding,
                                   int64_t PieceBytes = 0);
/// The same text with its line breaks as they stand in the file (no copy per line).
std::string ReadTextFileDecoded(const std::string& FileName, const std::string& Encoding);

/// The whole file decoded exactly, its byte-order mark left out and its line breaks as they stand:
/// false when some bytes of it are no character of the encoding (or a zero byte), with Text empty
/// and BadByte the offset of the first of them. Nothing is replaced by U+FFFD.
bool ReadTextFileExactly(const std::string& FileName, const std::string& Encoding,
                         std::string& Text, int64_t& BadByte);

/// Where the file first holds bytes that are no character of the encoding (empty or "Auto Detect":
/// the detected one), read piece by piece; -1 when every byte is one (a zero byte too).
int64_t FindUndecodableByte(const std::string& FileName, const std::string& Encoding);

/// Creates or replaces the file with Text as UTF-8 bytes. Throws EInOutError when it cannot be
/// written.
void WriteTextFile(const std::string& Text, const std::string& FileName);
/// Makes the file empty (creating it when missing); returns an empty text.
std::string ClearTextFile(const std::string& FileName);
/// Appends Text as it stands (no line break added), creating the file when missing; does nothing
/// for an empty file name. Throws EInOutError when it cannot be written.
void AppendTextToFile(const std::string& Text, const std::string& FileName);
/// True when the file does not exist, or can be opened for reading and writing and no other open
/// file holds a lock on it.
bool IsFileWritable(const std::string& FileName);

/// The file's size as text (see FormatFileSizeText). Throws EInOutError when the file is missing.
std::string GetFileSizeText(const std::string& FileName);
/// "1023 Bytes", "1.000 KB", "1.500 MB", "   2.000 GB" (three decimals with the process's decimal
/// separator; gigabytes padded to eight characters).
std::string FormatFileSizeText(int64_t Size);

/// The file part of a path without its extension.
std::string ExtractFileNameNoExt(const std::string& Path);
/// The name without the first occurrence of its extension text in the file part ("a.csv.backup.csv"
/// gives "a.backup.csv"); a name without extension is returned unchanged.
std::string RemoveFileExt(const std::string& Name);
/// The extension without a leading ".".
std::string RemoveLeadingDot(const std::string& Ext);
/// Creates every missing folder of the path, outermost first; gives the outermost one it created
/// (empty when all existed). Throws EInOutError when one cannot be created.
std::string CreateFolderPath(const std::string& Path);

/// Splits text into lines at CR LF, LF or CR; a break at the very end adds no empty line.
std::vector<std::string_view> SplitTextLines(std::string_view Text);
