// Date and time values written in a date format of the language: what an unload to a file does
// with the date format its column map gives a column.
#pragma once

#include <string>

class TDateFormatParser;

/// Whether an unload writes a column's values in Format: a format of the language, or "ISODate".
/// An empty format, "Auto Detect", "Not A Date", the text the source shows and the sheets' serial
/// kinds leave the values as they are read.
bool WritesInDateFormat(const std::string& Format);

/// The date-time text Value written in Format (tokens yyyy, syyyy, yy, mm, mon, dd, dy, hh24, hh,
/// mi, ss, f to fffffffff or ff1 to ff9, TZR, TZH, TZM and AM or PM, any case; every other
/// character as it stands). Value is a text as a source gives it: "yyyy-mm-dd hh:mi:ss" with a
/// fraction and a zone offset after the seconds, a signed year before the year 1, or a text that
/// one of the language's formats reads (Parser detects it). A format that ends in Z or UTC shows
/// the instant in UTC; "ISODate" writes yyyy-mm-ddThh24:mi:ss.fffZ. A value without a zone is
/// written without one where the format has TZR. Throws EKestrova naming the value, the column
/// and the part when the format cannot show the value: no date, a fraction of more digits than it
/// has, a zone, a year before the year 1, or an hour after noon on a 12-hour clock without AM.
std::string WriteDateValue(TDateFormatParser& Parser, const std::string& Value,
                           const std::string& Format, const std::string& Column);
