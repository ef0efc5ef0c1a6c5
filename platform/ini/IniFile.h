// INI settings files read whole into memory and written back without disturbing untouched lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// One INI file, opened per access: make it, read or write some keys, call UpdateFile, drop it.
///
/// - The file is read on the first access (a missing file reads as empty; an unreadable one throws
///   EInOutError). A UTF-8 byte-order mark is accepted and kept.
/// - Section and key names match without regard to ASCII letter case; the whitespace around a key
///   and around a value is trimmed on reading; nothing else (quotes included) is removed.
/// - Lines start a comment with ";" or "#". Keys before the first section belong to no section.
///   When a section appears twice, its keys are looked up in both, the first occurrence winning.
/// - Writes change the in-memory copy only; UpdateFile writes the file when something changed.
///   Lines of keys and sections that were not written stay byte-identical (comments, blank lines,
///   line endings). A changed key keeps its place; a new key goes after the last key of its
///   section; a new section is appended at the end of the file. New lines use the file's first line
///   ending (CR LF for a new file).
/// - UpdateFile writes a temporary file beside the target and renames it over the target, so a
/// crash
///   leaves either the old or the new file. A new file gets mode 0600 (settings can hold saved
///   passwords); an existing file keeps its mode. A symbolic link is followed (the link stays).
class IniFile {
public:
    explicit IniFile(std::string FileName);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& FileName() const { return FileName_; }

    /// The value of the key, or Default when the section or key is missing (an empty value is "").
    std::string ReadString(const std::string& Section, const std::string& Key,
                           const std::string& Default = "");
    /// ReadString for a key naming columns of the source or the destination (names, numbers or a
    /// field list): noted as such, as its value can be checked only against the columns.
    std::string ReadColumns(const std::string& Section, const std::string& Key);
    /// ReadString for a key naming a database object (a table, schema or view, or a list of
    /// them): noted as such, as no such name holds a control byte (see IniObjectNameRefusal).
    std::string ReadName(const std::string& Section, const std::string& Key,
                         const std::string& Default = "");
    /// ReadString for a key whose value is written as a name or text into an XML part of a
    /// file (a sheet's name): noted as such (see IniFileTextRefusal).
    std::string ReadFileText(const std::string& Section, const std::string& Key,
                             const std::string& Default = "");
    /// ReadString for a key whose value is a character of a text file's layout (a delimiter or a
    /// quote), which the words Words may stand for: noted as such, as a blank or tab trimmed from
    /// its ends may be the character meant (see CheckIniLayoutBlanks).
    std::string ReadLayout(const std::string& Section, const std::string& Key,
                           const std::vector<std::string>& Words = {});
    /// The word of Words that the value spells in any letter case, in the word's own spelling;
    /// Default when the key is missing (or its value empty and EmptyTaken); any other value as it
    /// stands, for the session's check of its keys to refuse (see IniKeyReadKind::Word).
    std::string ReadWord(const std::string& Section, const std::string& Key,
                         const std::vector<std::string>& Words, const std::string& Default,
                         bool EmptyTaken = false);
    /// The value of a key naming a file or folder, read by ExpandSettingPath (quotes, "~",
    /// "$HOME"); Default when the key is missing. A path that cannot be expanded (a drive letter, a
    /// backslash) is given as it stands, for the session's check of its keys to refuse.
    /// Problem, when given, takes what ExpandSettingPath found wrong (empty when nothing).
    std::string ReadPath(const std::string& Section, const std::string& Key,
                         const std::string& Default = "", std::string* Problem = nullptr);
    /// Sets a key naming a file or folder so that ReadPath reads Path back as it stands (between
    /// single quotes where reading would expand or unquote it).
    void WritePath(const std::string& Section, const std::string& Key, const std::string& Path);
    /// The value as written after "=", blanks and tabs around it kept (the line ending is not
    /// part of it); Default when the section or key is missing.
    std::string ReadUntrimmedString(const std::string& Section, const std::string& Key,
                                    const std::string& Default = "");
    /// Sets the key. Throws EKestrova when the section, key or value would break the file
    /// (a line break anywhere, "]" in a section name, "=" or a leading ";", "#" or "[" in a key,
    /// an empty key or section name).
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);

    /// Decimal integer value (optional sign); Default when missing, empty, not a number or out of
    /// range.
    int ReadInteger(const std::string& Section, const std::string& Key, int Default);
    int64_t ReadInt64(const std::string& Section, const std::string& Key, int64_t Default);
    void WriteInteger(const std::string& Section, const std::string& Key, int64_t Value);

    /// The value's Boolean word or whole number (IniBoolWord: "yes", "off", "0" ...); otherwise
    /// true when the value begins with "1"; Default when the key is missing or its value empty.
    bool ReadBool(const std::string& Section, const std::string& Key, bool Default);
    /// Writes "1" or "0".
    void WriteBool(const std::string& Section, const std::string& Key, bool Value);

    /// Whether the section occurs in the file.
    bool SectionExists(const std::string& Section);
    /// Whether the key occurs in the section (even with an empty value).
    bool ValueExists(const std::string& Section, const std::string& Key);

    /// Key names of the section in file order (each name once, as first written).
    std::vector<std::string> ReadSection(const std::string& Section);
    /// A key given again in its section: its name as first written and the 1-based lines of its
    /// first and second occurrence.
    struct RepeatedKey {
        std::string Name;
        size_t FirstLine = 0;
        size_t SecondLine = 0;
    };
    /// Keys that occur more than once in the section (repeated sections included), each once, in
    /// the order of their second occurrence; memory grows with the distinct keys, not the lines.
    std::vector<RepeatedKey> ReadRepeatedKeys(const std::string& Section);
    /// A line of the section that is neither a key ("Name=Value"), a comment, a blank line nor a
    /// section header: a key line that lost its "=" ("LoadType 1"), a "[" left open.
    struct OtherLine {
        /// 1 for the file's first line.
        size_t LineNumber = 0;
        /// The line without the blanks around it.
        std::string Text;
    };
    /// Such lines of the section (every occurrence of it), in file order.
    std::vector<OtherLine> ReadOtherLines(const std::string& Section);
    /// The key lines and other lines above the first section header (comments and blank lines
    /// aside), in file order: a setting there belongs to no section, so nothing reads it.
    std::vector<OtherLine> ReadLinesAboveFirstSection();
    /// Key lines of the section (every occurrence of it) whose key name begins or ends with a
    /// quote ("LoadType"=1, 'DestTable'=X): no setting is named with quotes, so nothing would read
    /// the line. Text is the line without the blanks around it.
    std::vector<OtherLine> ReadQuotedKeyLines(const std::string& Section);
    /// Section header lines of any section with text after their closing "]" ("[Load] extra",
    /// "[Load]]"), in file order. Text is the line without the blanks around it.
    std::vector<OtherLine> ReadHeaderLinesWithText();
    /// The first header line of each section, in file order: its line number and its name.
    std::vector<OtherLine> ReadSectionHeaders();
    /// How many times the section's header occurs.
    size_t SectionOccurrences(const std::string& Section);
    /// Section names in file order (each name once, as first written).
    std::vector<std::string> ReadSections();
    /// "Key=Value" texts of the section in file order (each key once, its first value).
    std::vector<std::string> ReadSectionValues(const std::string& Section);

    /// Removes every occurrence of the section with all its lines; nothing when it is missing.
    void EraseSection(const std::string& Section);
    /// Removes the key's lines from the section; nothing when it is missing.
    void DeleteKey(const std::string& Section, const std::string& Key);

    /// Whether there are writes that UpdateFile has not stored yet.
    bool Modified() const { return Modified_; }
    /// Writes the file when something changed since it was read (see the class comment).
    /// Throws EInOutError when the file cannot be written (a read-only file included); the file
    /// is then unchanged. The folder must exist.
    void UpdateFile();

private:
    struct Content;
    void Load();
    const Content& Data();
    /// The lines to change: this file's own copy.
    Content& MutableData();

    std::string FileName_;
    /// Shared with the other readers of the same unchanged file until a write.
    std::shared_ptr<Content> Content_;
    bool Modified_ = false;
};

/// Joins list items with "|" for one INI value. Throws EKestrova when an item contains "|"
/// (it could not be read back).
std::string JoinIniList(const std::vector<std::string>& Items);
/// Splits a value written by JoinIniList; an empty value gives an empty list.
std::vector<std::string> SplitIniList(const std::string& Value);
/// A text stored inside a list whose separators are among Marks ("|" between items, "#" between
/// parts): each such character becomes "{bar}" or "{hash}", so the list splits where it should.
std::string EncodeListMarks(const std::string& Text, std::string_view Marks);
/// Turns every "{bar}" and "{hash}" back into "|" and "#".
std::string DecodeListMarks(const std::string& Text);

/// Multi-line text for one INI line: every line break becomes "{<br>}". A bare LF or bare CR counts
/// as a CR LF, so the stored text always reads back with CR LF line breaks. A text holding "{<br>}"
/// or "{brace}" itself has that brace written as "{brace}", so it reads back as it stands.
std::string EncodeIniLineBreaks(const std::string& Text);
/// Turns every "{<br>}" back into CR LF and every "{brace}" into "{".
std::string DecodeIniLineBreaks(const std::string& Value);

/// Writes Bytes to FileName through a temporary file in the same folder and a rename, so readers
/// see the old or the new content, never a partial one. A new file gets NewFileMode; an existing
/// file keeps its mode, and a symbolic link is followed. The temporary file is named as every
/// output's is, and those of killed runs are removed. Throws EInOutError naming the file on
/// failure (an existing file that is not writable included), leaving the old file in place.
void WriteFileSafely(const std::string& FileName, const std::string& Bytes,
                     unsigned NewFileMode = 0600);
/// While it lives, IniFile::UpdateFile writes the named file in place, without the temporary
/// file, the syncs and the rename that keep a user's file whole: for a private draft that no one
/// else reads, from which the caller replaces the real file in one safe write.
class ScratchIniFile {
public:
    explicit ScratchIniFile(std::string FileName);
    ~ScratchIniFile();
    ScratchIniFile(const ScratchIniFile&) = delete;
    ScratchIniFile& operator=(const ScratchIniFile&) = delete;

private:
    std::string FileName_;
};

/// While it lives (one run of a session), a file parsed within it whose size, inode and times are
/// still those it was read with is taken from that parse without its bytes hashed again: a run
/// opens its session file many times, just after it was written, when the times alone are not
/// trusted. Outside a run (a window open for long) each open still hashes such a file.
class IniFileRunScope {
public:
    IniFileRunScope();
    ~IniFileRunScope();
    IniFileRunScope(const IniFileRunScope&) = delete;
    IniFileRunScope& operator=(const IniFileRunScope&) = delete;

private:
    uint64_t Outer_ = 0;
};

/// Reads the whole file into Bytes; false (Bytes empty) when it does not exist. Throws EInOutError
/// naming the file and why when it exists but cannot be read, is not a regular file (a folder, a
/// device, a FIFO: see WholeReadFileProblem) or is larger than MaxWholeReadFileBytes.
[[nodiscard]] bool ReadFileIfExists(const std::string& FileName, std::string& Bytes);
