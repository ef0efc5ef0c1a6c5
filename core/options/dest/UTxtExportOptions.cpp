// The format settings of a delimited-text destination.
#include "core/options/dest/UTxtExportOptions.h"

#include "support/UConf.h"
#include "core/records/UDataWriter.h"
#include "core/ports/UFileWriterMakers.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "support/UTextCaseInternal.h"
#include "platform/ini/IniFile.h"
#include "tables/UTableStruct.h"
#include "platform/ini/IniKeyReads.h"

/// The current key; its older key only when the current one reads Default. Without either key
/// the default is taken, and the session says Said before the run.
static bool ReadBoolWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                 const std::string& OlderKey, bool Default,
                                 const std::string& Said) {
    // A value that differs from Default settles the matter without the older key. With Default
    // true, DestQuotedNumber=0 reads false and is returned at once; if that key is absent it reads
    // true, and QuotedNumber decides.
    const bool Value = ReadIniBool(Ini, Section, Key, Default);
    if (Value != Default)
        return Value;
    // The note is made only when both keys are absent. For DestHeader its text ends in
    // "(DestHeader=0)", the default written as a key the user could set.
    if (!Ini.ValueExists(Section, Key) && !Ini.ValueExists(Section, OlderKey))
        NoteIniDefaultTaken(Ini.FileName(), Section, Key,
                            Said + " (" + Key + "=" + (Default ? "1" : "0") + ")");
    return ReadIniBool(Ini, Section, OlderKey, Default);
}

// Only the current key names are written, so settings read from older keys such as Delimiter or
// Header are saved under their Dest names.
void TTxtExportOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "DestDelimiter", DestDelimiter);
    Ini.WriteString(SectionName, "DestQuotedBy", DestQuotedBy);
    Ini.WriteBool(SectionName, "DestQuotedNumber", DestQuotedNumber);
    Ini.WriteBool(SectionName, "DestHeader", DestHeader);
    Ini.WriteBool(SectionName, "DestTrailing", DestTrailing);
    Ini.WriteBool(SectionName, "DestReplaceCRLF", DestReplaceCRLF);
    Ini.WriteString(SectionName, "FileType", FileType);
    Ini.UpdateFile();
}

void TTxtExportOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    DestDelimiter = ReadDelimiterKey(Ini, SectionName, "DestDelimiter", "Delimiter");
    // Tells an absent delimiter from an empty one: an absent one gets a default at the end of this
    // method, while an empty one given by the user is refused by Validate.
    FDelimiterGiven =
        Ini.ValueExists(SectionName, "DestDelimiter") || Ini.ValueExists(SectionName, "Delimiter");
    DestQuotedBy = ReadLayoutWithOlderKey(Ini, SectionName, "DestQuotedBy", "QuotedBy", {"None"});
    if (!Ini.ValueExists(SectionName, "DestQuotedBy") && !Ini.ValueExists(SectionName, "QuotedBy"))
        NoteIniDefaultTaken(FileName, SectionName, "DestQuotedBy",
                            "no value is quoted (DestQuotedBy=None)");
    // The word of no quote matches in any case, as the delimiter words do.
    if (AsciiLower(DestQuotedBy) == "none")
        DestQuotedBy = "None";
    DestQuotedNumber = ReadBoolWithOlderKey(Ini, SectionName, "DestQuotedNumber", "QuotedNumber",
                                            true, "numbers are quoted as texts are");
    DestHeader = ReadBoolWithOlderKey(Ini, SectionName, "DestHeader", "Header", false,
                                      "no line of column names is written");
    DestTrailing = ReadBoolWithOlderKey(Ini, SectionName, "DestTrailing", "Trailing", false,
                                        "no delimiter follows a line's last value");
    DestReplaceCRLF = ReadBoolWithOlderKey(Ini, SectionName, "DestReplaceCRLF", "ReplaceCRLF", true,
                                           "the line breaks inside values are replaced by spaces");
    // The file type is settled before the delimiter default, which depends on it.
    FileType = AsciiLower(Ini.ReadString(SectionName, "FileType"));
    const std::string DestType = Ini.ReadString(SectionName, "DestType", "TxtSet");
    if (FileType.empty()) {
        // The type is the part of DestType before "set": CsvSet has it at position 3 and gives
        // csv, and a missing DestType counts as TxtSet and gives txt. Without "set" the type stays
        // empty, and GetFileExt answers txt.
        const size_t SetPos = AsciiLower(DestType).find("set");
        FileType = SetPos == std::string::npos ? "" : AsciiLower(DestType.substr(0, SetPos));
    }
    // Without a delimiter the values would run together: the kind's own one is taken, and said.
    if (!FDelimiterGiven) {
        // DestType is tested as well because a plain Tsv, without "set", leaves FileType empty and
        // would otherwise get the comma.
        const bool Tabs = FileType == "tsv" || AsciiLower(DestType).starts_with("tsv");
        DestDelimiter = Tabs ? "TAB" : ",";
        NoteIniDefaultTaken(FileName, SectionName, "DestDelimiter",
                            Tabs ? "the values are separated by a tab (DestDelimiter=TAB)"
                                 : "the values are separated by a comma (DestDelimiter=,)");
    }
}

bool TTxtExportOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TTxtExportOptions&>(Other);
    return DestDelimiter == O.DestDelimiter && DestQuotedBy == O.DestQuotedBy &&
           DestQuotedNumber == O.DestQuotedNumber && DestHeader == O.DestHeader &&
           DestTrailing == O.DestTrailing && DestReplaceCRLF == O.DestReplaceCRLF;
}

/// The number of characters of a UTF-8 text.
static size_t CharacterCount(const std::string& Text) {
    size_t Count = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted. The sign § is C2 A7: C2
    // masked with C0 gives C0 and counts, A7 gives 80 and does not, so the result is 1.
    for (const char Byte : Text)
        if ((static_cast<unsigned char>(Byte) & 0xC0) != 0x80)
            ++Count;
    return Count;
}

// Returns the first problem found, or an empty text when there is none.
std::string TTxtExportOptions::Validate() const {
    // Applies only when the session has a delimiter key; options filled in otherwise may still
    // have an empty delimiter here.
    if (FDelimiterGiven && DestDelimiter.empty())
        return "DestDelimiter is empty: give a delimiter, TAB or WHITESPACE";
    // A longer text would be written between the values as it stands, which no reader of the
    // file takes for one delimiter.
    if (CharacterCount(DestDelimiter) > 1 && DestDelimiter != "TAB" &&
        DestDelimiter != "WHITESPACE")
        return IniSettingForMessage("DestDelimiter", DestDelimiter) +
               " is not one character, TAB or WHITESPACE";
    // Counted in characters, not bytes, so a single quote sign outside ASCII is accepted. An empty
    // quote passes too.
    if (CharacterCount(DestQuotedBy) > 1 && DestQuotedBy != "None")
        return IniSettingForMessage("DestQuotedBy", DestQuotedBy) + " is not one character or None";
    // A quote that is the delimiter itself leaves no reader a way to split the lines.
    const std::string Delimiter = DestDelimiter == "TAB"          ? std::string("\t")
                                  : DestDelimiter == "WHITESPACE" ? std::string(" ")
                                                                  : DestDelimiter;
    // The comparison uses the real character behind the words, so a quote that is a tab is caught
    // against DestDelimiter=TAB. An empty delimiter is left out, or an empty quote would count as
    // equal to it.
    if (!Delimiter.empty() && DestQuotedBy != "None" && DestQuotedBy == Delimiter)
        return IniSettingForMessage("DestQuotedBy", DestQuotedBy) + " is the delimiter " +
               IniSettingForMessage("DestDelimiter", DestDelimiter) +
               ": no reader could tell a quote from a delimiter; give another quote or None";
    // The files' extension: a longer one or a folder in it fails only at the first file written.
    constexpr size_t LongestExtension = 64;
    // An extension of length 64 passes and one of 65 is refused; an empty one passes, since
    // GetFileExt replaces it.
    if (FileType.size() > LongestExtension || FileType.find('/') != std::string::npos)
        return IniSettingForMessage("FileType", FileType) +
               " is no file name extension: give at most " + std::to_string(LongestExtension) +
               " characters without \"/\"";
    return "";
}

// Copies the six settings that SameAs compares; FileType and FDelimiterGiven remain the target's
// own.
void TTxtExportOptions::Assign(const TFileExportOptions& Other) {
    CheckAssignable(Other);
    const auto& O = static_cast<const TTxtExportOptions&>(Other);
    DestDelimiter = O.DestDelimiter;
    DestQuotedBy = O.DestQuotedBy;
    DestQuotedNumber = O.DestQuotedNumber;
    DestHeader = O.DestHeader;
    DestTrailing = O.DestTrailing;
    DestReplaceCRLF = O.DestReplaceCRLF;
}

// KeepWriter takes over the writer, while FTxtWriter only points to its settings for use in
// SetupWriter.
void TTxtExportOptions::CreateWriter() {
    auto Made = NewTxtFileWriter();
    FTxtWriter = Made.Settings;
    KeepWriter(std::move(Made.Writer), Made.Settings);
}

void TTxtExportOptions::SetupWriter() {
    // Comes before the setters because FTxtWriter, set in CreateWriter, is used below without a
    // null test.
    WriterSettings();
    // The delimiter is passed as stored, with TAB and WHITESPACE still as words; Validate
    // translates them only for its own comparison.
    FTxtWriter->SetDelimiter(DestDelimiter);
    // The word None must not reach the writer as a quote text, so it is passed as an empty one.
    FTxtWriter->SetQuotedBy(DestQuotedBy == "None" ? "" : DestQuotedBy);
    FTxtWriter->SetHeader(DestHeader);
    FTxtWriter->SetTrailing(DestTrailing);
    FTxtWriter->SetQuotedNumber(DestQuotedNumber);
    FTxtWriter->SetReplaceCRLF(DestReplaceCRLF);
    // Only the address is passed; the structure stays owned by the options and must outlast the
    // writer's use of it.
    FTxtWriter->SetDestOptions(FTableStruct.get());
}

std::string TTxtExportOptions::GetFileExt() const {
    // An empty type arises when nothing was loaded into it or when DestType gave no part before
    // "set".
    return FileType.empty() ? "txt" : FileType;
}
