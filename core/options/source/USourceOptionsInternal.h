// Helpers shared by the source option modules of core (not for other folders): the reading of
// session keys that have older names, and the encoding names of older sessions.
#pragma once

#include <string>
#include <vector>

class IniFile;

/// The text of Key; when that gives nothing (missing or empty), the text of OlderKey; Default
/// when both give nothing.
std::string ReadTextWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                 const std::string& OlderKey, const std::string& Default);
/// ReadTextWithOlderKey for a key naming a table, schema or view: each key read as
/// IniFile::ReadName reads it (the session's check refuses a control byte in it).
std::string ReadNameWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                 const std::string& OlderKey, const std::string& Default);
/// ReadTextWithOlderKey for a key naming a file or folder: each key read as IniFile::ReadPath
/// reads it ("~" and "$NAME" expanded); Problem, when given, takes what is wrong with the path.
std::string ReadPathWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                 const std::string& OlderKey, const std::string& Default,
                                 std::string* Problem = nullptr);
/// A layout character's key (a quote; see IniFile::ReadLayout), or OlderKey when Key is missing
/// or empty; empty when both are.
std::string ReadLayoutWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                   const std::string& OlderKey,
                                   const std::vector<std::string>& Words = {});
/// An encoding key: SourceEncodingName (default "Auto Detect"), or OlderKey when that is empty or
/// "Auto Detect" (an empty OlderKey reads none); a display name of older sessions becomes its key.
std::string ReadEncodingKey(IniFile& Ini, const std::string& Section, const std::string& OlderKey);
/// "Unicode Big Endian", "Unicode", "UTF-8 + BOM", "UTF-8" and "ANSI" (exact) give "ucs2be",
/// "ucs2le", "utf8bom", "utf8" and "ansi"; any other name stays as it is, since the record sources
/// take an encoding name in any form.
std::string StoredEncodingNameToKey(const std::string& Name);
/// Why a source's SourceEncodingName is refused before any change: a name of no encoding of the
/// list; empty for one of the list, Auto Detect or none.
std::string SourceEncodingError(const std::string& EncodingName);
/// The key an encoding name stands for in any of its stored or shown forms: the older display
/// names give their keys, any other name loses the part from " (" on and every "-" and is
/// lower-cased ("UTF-8", "utf8" and "UTF-8 (Unicode)" all give "utf8"; "Auto Detect" gives
/// "auto detect").
std::string EncodingMeaningKey(const std::string& Name);
/// Whether two encoding settings mean the same encoding (a task read back from its file holds
/// keys where the pages hold the names they show).
bool SameEncodingName(const std::string& A, const std::string& B);
/// Whether the text is "Auto Detect" in any letter case.
bool IsAutoDetectText(const std::string& Text);
/// ReadIniBool of Key; when that gives false, ReadIniBool of OlderKey (false when missing).
bool ReadIniBoolWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                             const std::string& OlderKey);
/// The integer of Key (Default when missing or not a number); when that is 0, the integer of
/// OlderKey (0 when missing).
int ReadIntegerWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                            const std::string& OlderKey, int Default);
/// A delimiter key (OlderKey when Key is missing or empty): "TAB" and "WHITESPACE" in any letter
/// case give those words, a value that is a lone tab (which the INI reader trims away) gives
/// "TAB", any other text itself; empty when both keys are missing or empty.
std::string ReadDelimiterKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                             const std::string& OlderKey);
