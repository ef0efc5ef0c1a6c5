// Which keys of INI files were looked up, and how: a session's check of its own keys uses it to
// name keys that nothing reads and values that are not what their reader takes.
#pragma once

#include "platform/ini/IniFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How a key was read: as text, as a whole number, as a Boolean, as one of a list of words, as
/// the path of a file or folder (see ExpandSettingPath), as text naming columns of the source or
/// the destination (checked against the columns once they are known), as the name of a
/// database object (see IniObjectNameRefusal), as text written into an XML part of a file
/// (see IniFileTextRefusal) or as a character of a text file's layout, a delimiter or a quote
/// (see IniLayoutBlanksCheck).
enum class IniKeyReadKind { Text, Integer, Boolean, Word, Path, Columns, Name, FileText, Layout };

/// One key looked up by an IniFile (it may have been missing).
struct IniKeyRead {
    std::string FileName;
    std::string Section;
    std::string Key;
    IniKeyReadKind Kind;
    /// For a word: the words the key takes, each in its own spelling. For a layout character:
    /// the words it takes in place of one ("TAB", "WHITESPACE").
    std::vector<std::string> Words = {};
    /// For a word: whether an empty value is taken (as the default) rather than refused.
    bool EmptyTaken = false;
    /// For a missing key whose default its reader says (see NoteIniDefaultTaken): what the
    /// setting then is; empty for a plain read.
    std::string DefaultSaid = {};
    /// For a value its reader took in part (see NoteIniValueTakenInPart): what was left out and
    /// why; empty for a plain read.
    std::string PartSaid = {};
};

/// While it lives, every key that an IniFile of this thread looks up is noted in it (recorders
/// nest: each live one takes the notes, the outer ones included).
class IniKeyReadRecorder {
public:
    IniKeyReadRecorder();
    ~IniKeyReadRecorder();
    IniKeyReadRecorder(const IniKeyReadRecorder&) = delete;
    IniKeyReadRecorder& operator=(const IniKeyReadRecorder&) = delete;

    const std::vector<IniKeyRead>& Reads() const { return Reads_; }

private:
    friend void NoteIniKeyRead(const std::string& FileName, const std::string& Section,
                               const std::string& Key, IniKeyReadKind Kind);
    friend void NoteIniWordRead(const std::string& FileName, const std::string& Section,
                                const std::string& Key, const std::vector<std::string>& Words,
                                bool EmptyTaken);
    friend void NoteIniLayoutRead(const std::string& FileName, const std::string& Section,
                                  const std::string& Key, const std::vector<std::string>& Words);
    friend void NoteIniDefaultTaken(const std::string& FileName, const std::string& Section,
                                    const std::string& Key, const std::string& Said);
    friend void NoteIniValueTakenInPart(const std::string& FileName, const std::string& Section,
                                        const std::string& Key, const std::string& Said);
    IniKeyReadRecorder* Previous_;
    std::vector<IniKeyRead> Reads_;
};

/// Notes a lookup in this thread's recorder, if there is one.
void NoteIniKeyRead(const std::string& FileName, const std::string& Section, const std::string& Key,
                    IniKeyReadKind Kind);
/// Notes a lookup of a word key (see IniFile::ReadWord) in this thread's recorder, if there is one.
void NoteIniWordRead(const std::string& FileName, const std::string& Section,
                     const std::string& Key, const std::vector<std::string>& Words,
                     bool EmptyTaken);
/// Notes a lookup of a layout character (see IniFile::ReadLayout) in this thread's recorder, if
/// there is one.
void NoteIniLayoutRead(const std::string& FileName, const std::string& Section,
                       const std::string& Key, const std::vector<std::string>& Words);
/// Notes, in this thread's recorders, that the key is missing and its setting takes a default
/// that changes what the task does (a delimiter): the session says it in the log before the run.
/// Said is what the setting then is ("the values are separated by a comma").
void NoteIniDefaultTaken(const std::string& FileName, const std::string& Section,
                         const std::string& Key, const std::string& Said);
/// Notes, in this thread's recorders, that the key's value was taken in part (an item it lists
/// twice is taken once): the session says it in the log before the run. Said is what was left out
/// ("names R1 2 times; it is taken once").
void NoteIniValueTakenInPart(const std::string& FileName, const std::string& Section,
                             const std::string& Key, const std::string& Said);
/// The word of Words that Text spells in any letter case; nothing when none.
std::optional<std::string> IniWordOf(std::string_view Text, const std::vector<std::string>& Words);
/// "Key=Value is none of the words "A", "B" (in any letter case)" for a refused word.
std::string IniWordRefusal(std::string_view Key, std::string_view Value,
                           const std::vector<std::string>& Words);

/// The refusal of a value naming columns (IniKeyReadKind::Columns) that stands between a pair of
/// quotes ("ID|NAME" or 'ID|NAME'), empty for any other: the quotes would be taken into the first
/// and the last name, and a column so named is found, if at all, only once the source is read.
std::string IniColumnsQuoteRefusal(std::string_view Key, std::string_view Value);
/// The refusal of a value naming a server, database, user, table, schema or other object that
/// holds a control byte (below 0x20, or 0x7F), empty for any other: no such name holds one, and
/// one at either end would be trimmed away, so that the run would act on another name. What
/// names the kind of name ("name of a table, schema or view"); the byte is shown as \xNN.
std::string IniObjectNameRefusal(std::string_view Key, std::string_view Value,
                                 std::string_view What);
/// The refusal of a value naming columns (IniKeyReadKind::Columns) one of whose names, between
/// the "|" or "," that part them, holds a control byte, empty for any other: one at either end
/// is matched away, so another column would be taken than the one written; one inside reaches
/// scripts, headers and the server as it stands.
std::string IniColumnsControlRefusal(std::string_view Key, std::string_view Value);
/// The refusal of a value written as a name or text into an XML part of a file (a sheet's name,
/// IniKeyReadKind::FileText) that holds a control byte or U+FFFE/U+FFFF, empty for any other: no
/// XML reader opens a part holding one.
std::string IniFileTextRefusal(std::string_view Key, std::string_view Value);
/// What the reader's trimming did to a layout character's value (IniKeyReadKind::Layout): Raw is
/// the value as written after "=", Words the words the key takes in place of a character. The
/// blanks around a value are the line's layout, but a blank or a tab may be the character meant:
/// a tab or another byte taken away, or a value of nothing but blanks, is refused (a lone tab is
/// the tab, where the key takes the word TAB); blanks taken away from a character are said.
struct IniLayoutBlanksCheck {
    std::string Refusal;
    std::string Warning;
};
IniLayoutBlanksCheck CheckIniLayoutBlanks(std::string_view Key, std::string_view Raw,
                                          const std::vector<std::string>& Words);
/// The Boolean a value means: "1", "true", "yes", "on", "y" and "0", "false", "no", "off", "n" in
/// any letter case, or a whole number (true unless 0); nothing for any other text.
std::optional<bool> IniBoolWord(std::string_view Text);
/// Whether a setting read as a Boolean takes the value: "1", "0", "true", "false", "yes", "no",
/// "on", "off" in any letter case, or "-1" (the true of older files). Any other word, "y" or a
/// count included, would be taken for true or false unsaid.
bool IsIniBoolSetting(std::string_view Text);
/// "Key=Value is neither true nor false: ..." naming the words a Boolean setting takes.
std::string IniBoolRefusal(std::string_view Key, std::string_view Value);
/// Whether the text is a whole number as the INI reader takes one (an optional sign, then digits,
/// within 64 bits).
bool IsIniWholeNumber(std::string_view Text);
/// Whether a name read from a settings file stands between one pair of apostrophes or double
/// quotes: the name is what they enclose, blanks at its ends and any word it is included (a sheet
/// named "All" is that sheet, not every sheet).
bool IsIniQuotedName(std::string_view Text);
/// A name as a settings file stores it so that IsIniQuotedName reads it back: between apostrophes
/// when it has a quote or a blank at an end, or when Quote asks for it.
std::string IniQuotedNameForStore(const std::string& Name, bool Quote = false);
/// The refusal of a name read from Key with a quote at one end but not at the other (a pair half
/// typed), or empty: a sheet named so is written between a pair of quotes.
std::string IniHalfQuotedNameRefusal(std::string_view Key, std::string_view Name);
/// "Key=Value" for a message: a value longer than 200 bytes is cut there (at a character's start)
/// and followed by a note of its length, so a huge value does not fill the log; control bytes and
/// bytes of no UTF-8 character in the key and the value are written as \xNN.
std::string IniSettingForMessage(std::string_view Key, std::string_view Value);
/// A text of a settings file for a message, cut as IniSettingForMessage cuts a value.
std::string IniTextForMessage(std::string_view Text);
/// A key name, value or line of a settings file for a message: cut as IniTextForMessage cuts it,
/// its control bytes and bytes of no UTF-8 character written as \xNN (EscapeBytesForMessage). A
/// text of blanks only shows them as \x20, as the layout bytes are shown: bare, they are unseen.
std::string IniNameForMessage(std::string_view Text);
/// The refusal of a key line whose key name stands between quotes (IniFile::ReadQuotedKeyLines),
/// naming the line and the key.
std::string IniQuotedKeyRefusal(const IniFile::OtherLine& Line);
/// The refusal of a section header with text after its closing "]"
/// (IniFile::ReadHeaderLinesWithText), naming the line.
std::string IniHeaderTextRefusal(const IniFile::OtherLine& Line);
/// The warning for keys no setting reads, one line however many, so that a file of generated keys
/// does not bury the log: "Key K<Where> is read by no <Reader>", or "N keys<Where> are read by no
/// <Reader>: " and the first ten; empty when there is none.
std::string UnreadKeysWarning(const std::vector<std::string>& Unread, const std::string& Where,
                              const std::string& Reader);
/// The message with each text between double quotes that is longer than IniTextForMessage shows
/// cut as it cuts one (a server's error quoting a huge name).
std::string QuotedRunsForMessage(std::string_view Message);
/// Whether two key names differ by one letter added, dropped, changed or two neighbours swapped
/// (letter case aside): a key so near one that is read is taken for its misspelling.
bool IniKeysOneLetterApart(std::string_view A, std::string_view B);

/// The refusal of a key given twice in the section, in one occurrence of it or in two (empty when
/// none): which of the two values the user meant cannot be told.
std::string IniRepeatedKeyRefusal(const std::string& FileName, const std::string& Section);

/// What the check of a section's keys found: the first refused key (empty when none) and the
/// keys that nothing reads.
struct IniSectionKeysCheck {
    std::string Error;
    std::vector<std::string> Warnings;
};
/// Checks the keys of the section of the file against the reads made of it (Reads may hold reads
/// of other files and sections): a key one letter away from a key that is read and missing is
/// refused as its misspelling, a line that is no Key=Value setting is refused, any other key
/// nothing reads is warned of, and a value that is not
/// what its reader takes is refused (a whole number, a Boolean, one of the words, a path of this
/// system). Where ends the warnings (" in section [S] of session file F").
IniSectionKeysCheck CheckIniSectionKeys(const std::string& FileName, const std::string& Section,
                                        const std::vector<IniKeyRead>& Reads,
                                        const std::string& Where);

/// Reads the path setting Key=Path as a shell would: one pair of double or single quotes around
/// the whole is taken off, "~" and "~/" at its start become the home folder (not inside quotes),
/// "$NAME" and "${NAME}" the variable's value (not inside single quotes). Empty when the path is
/// one of this system (an empty path included), Path then expanded; otherwise what is wrong, naming
/// the setting, and Path unchanged: a drive letter, a backslash, "~user", or a variable that is not
/// set.
std::string ExpandSettingPath(std::string_view Key, std::string& Path);
