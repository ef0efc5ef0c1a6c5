// Helpers shared by the destination option modules of core (not for other folders): the Boolean
// texts of destination keys and the encoding keys of older sessions.
#pragma once

#include "support/UConf.h"

#include <string>
#include <vector>

class IniFile;
class TTextList;

/// Encoding, or, when that key is missing, UseUnicode read as a Boolean text (default "0"):
/// "Unicode" for true, "ANSI" for false. An empty UseUnicode counts as "0".
std::string ReadDestEncodingName(IniFile& Ini, const std::string& Section);
/// An encoding key of a stored name: the display names of older sessions ("Unicode Big Endian",
/// "Unicode", "UTF-8 + BOM", "UTF-8", "ANSI") become their keys; any other name loses the part
/// from " (" on and every "-" and is lower-cased ("CP1250 (Central European)" gives "cp1250").
std::string DestEncodingNameToKey(const std::string& Name);
/// The text without blanks, tabs and line breaks around it.
std::string TrimDestName(const std::string& Text);
/// Why the key column that an update or upsert writes each row by cannot be used, before the
/// run: it names several columns, or none of the columns written (Written, when known; empty:
/// not known yet). Key is the setting's name ("UpdateKey"), Table the table the rows go to.
/// Empty when the column can be used.
std::string KeyColumnProblem(const std::string& Key, const std::string& Column,
                             const TTextList& Written, const std::string& Table);

/// Why DestTable names no table: it is empty, or quotes around nothing or blanks (a quoted name
/// of blanks is no table anyone meant). For is what the table is for ("the table to load").
/// Empty when it names one.
std::string BlankTableNameProblem(const std::string& DestTable, const std::string& For);

/// FileType of a workbook destination: one of Words in any letter case, or the short word of a
/// format ("Xls", "Xlsx", as a hand-written session names it), read as its full word ("Xls
/// (Excel)", "Xlsx (Excel 2007)"). Empty when the key is missing or empty; any other word is
/// returned as written and refused by the session's check.
std::string ReadExcelFileTypeWord(IniFile& Ini, const std::string& Section,
                                  std::vector<std::string> Words);
/// Why a workbook's FileType and the extension of its file name disagree (FileType=Xlsx (Excel
/// 2007) with DestFile=out.xls, or Xls (Excel) with out.xlsx): the name's format would be written
/// unsaid under the other word. Empty when they agree or either says no format.
std::string ExcelFileTypeClash(const std::string& FileType, const std::string& DestFile,
                               const std::string& AsWritten = "");
