// Helpers shared by the source option modules of core: keys with older names and older encoding
// names.
#include "core/options/source/USourceOptionsInternal.h"

#include "core/model/UDataConvertModel.h"
#include "core/ports/UEncodingNames.h"

#include "support/UConf.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"
#include "support/UTextList.h"

// The older key is read only when Key gives empty text, so a filled Key wins over it.
std::string ReadTextWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                 const std::string& OlderKey, const std::string& Default) {
    std::string Value = Ini.ReadString(Section, Key);
    if (Value.empty())
        Value = Ini.ReadString(Section, OlderKey);
    // ValueExists tells a missing Key from one stored empty: with nothing under OlderKey, a
    // missing Key gives Default, while a Key that is present but empty gives empty text.
    return Value.empty() && !Ini.ValueExists(Section, Key) ? Default : Value;
}

std::string ReadNameWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                 const std::string& OlderKey, const std::string& Default) {
    std::string Value = Ini.ReadName(Section, Key);
    if (Value.empty())
        Value = Ini.ReadName(Section, OlderKey);
    return Value.empty() && !Ini.ValueExists(Section, Key) ? Default : Value;
}

// Takes no Default, so an empty result tells the caller that neither key gave a value.
std::string ReadLayoutWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                   const std::string& OlderKey,
                                   const std::vector<std::string>& Words) {
    std::string Value = Ini.ReadLayout(Section, Key, Words);
    if (Value.empty())
        Value = Ini.ReadLayout(Section, OlderKey, Words);
    return Value;
}

std::string ReadPathWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                 const std::string& OlderKey, const std::string& Default,
                                 std::string* Problem) {
    // Both reads pass an empty default, so that an empty result can lead on to OlderKey. Default
    // itself is returned as given and does not go through ReadPath.
    std::string Value = Ini.ReadPath(Section, Key, "", Problem);
    if (Value.empty())
        Value = Ini.ReadPath(Section, OlderKey, "", Problem);
    return Value.empty() && !Ini.ValueExists(Section, Key) ? Default : Value;
}

std::string ReadEncodingKey(IniFile& Ini, const std::string& Section, const std::string& OlderKey) {
    // A missing key reads as "Auto Detect", which the next test treats like an empty one. A stored
    // "Auto Detect" therefore also gives way to a filled OlderKey.
    std::string Value = Ini.ReadString(Section, "SourceEncodingName", "Auto Detect");
    if (!OlderKey.empty() && (Value.empty() || IsAutoDetectText(Value))) {
        const std::string Older = Ini.ReadString(Section, OlderKey);
        if (!Older.empty())
            Value = Older;
    }
    // How every byte is read: the default is said.
    if (!Ini.ValueExists(Section, "SourceEncodingName") &&
        (OlderKey.empty() || !Ini.ValueExists(Section, OlderKey)))
        NoteIniDefaultTaken(Ini.FileName(), Section, "SourceEncodingName",
                            "the encoding is told from the file's bytes (SourceEncodingName=Auto "
                            "Detect)");
    // Names outside the older table, "Auto Detect" among them, pass through unchanged.
    return StoredEncodingNameToKey(Value);
}

std::string SourceEncodingError(const std::string& EncodingName) {
    if (EncodingName.empty() || IsAutoDetectText(EncodingName) ||
        IsKnownEncodingSetting(EncodingName))
        return {};
    return IniSettingForMessage("SourceEncodingName", EncodingName) +
           " is no encoding of the list: choose one of the list or Auto Detect";
}

std::string StoredEncodingNameToKey(const std::string& Name) {
    static const struct {
        const char* DisplayName;
        const char* Key;
    } OlderNames[] = {
        {"Unicode Big Endian", "ucs2be"},
        {"Unicode", "ucs2le"},
        {"UTF-8 + BOM", "utf8bom"},
        {"UTF-8", "utf8"},
        {"ANSI", "ansi"},
    };
    // The whole name must match, letter case included, so "Unicode" does not catch "Unicode Big
    // Endian" and the order of the rows does not matter.
    for (const auto& Older : OlderNames)
        if (Name == Older.DisplayName)
            return Older.Key;
    return Name;
}

std::string EncodingMeaningKey(const std::string& Name) {
    const std::string Key = StoredEncodingNameToKey(Name);
    // A changed name came from the table and is already a key.
    if (Key != Name)
        return Key;
    std::string Result;
    // Without " (" find gives npos and substr keeps the whole name. Only "-" is dropped and blanks
    // stay, so "utf-8 + bom", missed by the exact table, gives "utf8 + bom" and not "utf8bom".
    for (char C : Name.substr(0, Name.find(" ("))) {
        if (C != '-')
            Result += AsciiLowerChar(C);
    }
    return Result;
}

bool SameEncodingName(const std::string& A, const std::string& B) {
    // "Unicode" and "UCS-2LE" match, as both give "ucs2le". An empty name and "Auto Detect" do not
    // match.
    return A == B || EncodingMeaningKey(A) == EncodingMeaningKey(B);
}

bool IsAutoDetectText(const std::string& Text) {
    return SameTextIgnoringCase(Text, "Auto Detect");
}

bool ReadIniBoolWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                             const std::string& OlderKey) {
    // Either key being true is enough: Key=0 does not switch off an OlderKey of 1.
    return ReadIniBool(Ini, Section, Key, false) || ReadIniBool(Ini, Section, OlderKey, false);
}

int ReadIntegerWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                            const std::string& OlderKey, int Default) {
    const int Value = ReadInt32Setting(Ini, Section, Key, Default);
    // Zero counts as not set. With a nonzero Default a missing Key already gives that Default, so
    // OlderKey is then read only when Key holds 0.
    return Value != 0 ? Value : ReadInt32Setting(Ini, Section, OlderKey, 0);
}

std::string ReadDelimiterKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                             const std::string& OlderKey) {
    for (const std::string* Name : {&Key, &OlderKey}) {
        const std::string Text = Ini.ReadLayout(Section, *Name, {"TAB", "WHITESPACE"});
        if (Text.empty()) {
            // The untrimmed text tells a tab from a missing or empty key; without this second read
            // a stored tab would fall through to OlderKey.
            if (Ini.ReadUntrimmedString(Section, *Name).find('\t') != std::string::npos)
                return "TAB";
            continue;
        }
        // The upper-case copy serves to recognise the two words: "tab" gives "TAB", while a
        // delimiter such as "x" comes back in its own case.
        const std::string Upper = AsciiUpper(Text);
        return Upper == "TAB" || Upper == "WHITESPACE" ? Upper : Text;
    }
    return "";
}
