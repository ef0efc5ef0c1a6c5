// Helpers shared by the source option modules of core (not for other folders): the reading of
// session keys that have older names, and the encoding names of older sessions.
#pragma once

#include <string>

class IniFile;

/// The text of Key; when that gives nothing (missing or empty), the text of OlderKey; Default
/// when both give nothing.
std::string ReadTextWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                                 const std::string& OlderKey, const std::string& Default);
/// An encoding key: SourceEncodingName (default "Auto Detect"), or OlderKey when that is empty or
/// "Auto Detect" (an empty OlderKey reads none); a display name of older sessions becomes its key.
std::string ReadEncodingKey(IniFile& Ini, const std::string& Section, const std::string& OlderKey);
/// "Unicode Big Endian", "Unicode", "UTF-8 + BOM", "UTF-8" and "ANSI" (exact) give "ucs2be",
/// "ucs2le", "utf8bom", "utf8" and "ansi"; any other name stays as it is, since the record sources
/// take an encoding name in any form.
std::string StoredEncodingNameToKey(const std::string& Name);
/// Whether the text is "Auto Detect" in any letter case.
bool IsAutoDetectText(const std::string& Text);
/// ReadIniBool of Key; when that gives false, ReadIniBool of OlderKey (false when missing).
bool ReadIniBoolWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                             const std::string& OlderKey);
/// The integer of Key (Default when missing or not a number); when that is 0, the integer of
/// OlderKey (0 when missing).
int ReadIntegerWithOlderKey(IniFile& Ini, const std::string& Section, const std::string& Key,
                            const std::string& OlderKey, int Default);
