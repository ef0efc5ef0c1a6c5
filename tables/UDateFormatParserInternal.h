// Rules shared by the per-database date-format parsers of tables/ (not for other folders).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace DateFormatParserInternal {

/// Every "ff" followed by one digit n from 1 to 9 (the way a format model counts fraction digits,
/// "ff6") written as a run of n letters "f", so that its digit is not read as text after a run of
/// two.
std::string FractionCountsAsRuns(std::string_view Text);

/// For n from 12 down to 1, the first run of n letters "f" replaced by Replacement(n), so longer
/// runs are replaced before shorter ones; "ff6" counts as a run of six.
template <class TMake> std::string ReplaceFractionRuns(std::string_view Format, TMake Replacement) {
    std::string Text = FractionCountsAsRuns(Format);
    for (std::size_t Count = 12; Count >= 1; --Count) {
        std::size_t Found = Text.find(std::string(Count, 'f'));
        if (Found != std::string::npos)
            Text.replace(Found, Count, Replacement(Count));
    }
    return Text;
}

/// The value of a format with an offset after the seconds, written as the server's format reads
/// it: with HasFraction a missing fraction as ".0" (else the separator before the offset would be
/// taken for the fraction's, and the offset's digits for the fraction), and an offset of hours
/// alone ("-04") or without its colon ("+0545") with its minutes after a colon. A value of
/// another shape comes back as it is.
std::string WithWholeZoneParts(const std::string& Value, bool HasFraction);

/// Whether a format (any notation) ends its time with a zone offset: it holds "TZR" or "TZH"
/// and no day name.
bool HoldsZoneAfterSeconds(std::string_view Format);

/// Every occurrence of From replaced, ASCII letters compared without case.
std::string ReplaceAllIgnoringCase(std::string_view Text, std::string_view From,
                                   std::string_view To);

/// The spreadsheet serial kinds replaced by the formats their values are converted to, longest name
/// first: "EXCEL DATETIME" -> DateTime, "EXCEL DATE" -> Date, "EXCEL TIME" -> Time (any case).
std::string ReplaceExcelNames(std::string_view Text, std::string_view DateTime,
                              std::string_view Date, std::string_view Time);

/// The rearrangements that several kinds share, for the canonical Format ("yyyymm",
/// "yyyy_mm_dd hh24:mi:ss", ...); nullopt when Format is not one of them. A value too short for its
/// rule or missing a separator comes back unchanged.
std::optional<std::string> AdjustSharedValue(const std::string& Format, const std::string& Value);

/// A "dy mon dd hh24:mi:ss TZR yyyy" value taken apart: Year = last 4 characters, Zone = the 5
/// before the blank ahead of the year, Time = the 8 before the blank ahead of the zone, and Head =
/// the rest with the time made a blank ("Thu Mar 04  "). False when the value is too short.
bool SplitZoneYearValue(const std::string& Value, std::string& Head, std::string& Time,
                        std::string& Zone, std::string& Year);

/// Day, month and year texts of a date part split at any of Separators (day first); false unless
/// the date part has at least three pieces.
bool SplitDayMonthYear(const std::string& DatePart, std::string_view Separators, std::string& Day,
                       std::string& Month, std::string& Year);

} // namespace DateFormatParserInternal
