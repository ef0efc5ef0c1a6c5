// Tells which canonical date format a value text is written in, from one ordered table of patterns.
#pragma once

#include <string>
#include <vector>

// The named pieces of the date patterns. A pattern group whose text equals one of these is read as
// that part of a date.
inline constexpr const char YEAR_4_REG[] = R"((\d{4}))";
inline constexpr const char YEAR_2_REG[] = R"((\d{2}))";
inline constexpr const char MONTH_D_REG[] = R"((1[0-2]|0?[0-9]))";
inline constexpr const char MONTH_D_2_REG[] = R"((1[0-2]|0[0-9]))";
inline constexpr const char MONTH_W_REG[] = R"(([^\d\s\-\\]*))";
inline constexpr const char DAY_REG[] = R"(([1|2][0-9]|3[0-1]|0?[0-9]))";
inline constexpr const char DAY_2_REG[] = R"(([1|2][0-9]|3[0-1]|0[0-9]))";
inline constexpr const char HOUR_REG[] = R"((2[0-4]|1[0-9]|0?[0-9]))";
inline constexpr const char MINUTE_REG[] = R"(([0-5]?[0-9]))";
inline constexpr const char SECOND_REG[] = R"((0?[0-9]|[1-5][0-9]))";
inline constexpr const char F3_REG[] = R"((\d{3}))";
inline constexpr const char F6_REG[] = R"((\d{6}))";
inline constexpr const char F7_REG[] = R"((\d{7}))";
inline constexpr const char F9_REG[] = R"((\d{9}))";

/// One row of the detection table: a canonical format and the anchored pattern of its values.
struct TDateFormatRow {
    std::string Format;
    std::string Pattern;
};

/// The 90 rows in detection order (87 date and time formats, "ISODate", then "Excel Time",
/// "Excel Date", "Excel DateTime"). Built once; the patterns are compiled once per process.
const std::vector<TDateFormatRow>& DateFormatRows();

/// The canonical format of one value. Stateless after construction; cheap to create.
class TDateFormatDetector {
public:
    TDateFormatDetector();

    /// The canonical format of Value: the first row whose pattern matches the value cut of blanks
    /// and control characters, upper-cased (ASCII) and stripped of one pair of surrounding double
    /// or single quotes. When no row matches, the spreadsheet serial patterns are tried once more
    /// on the value as given. "Cannot Detect" for an empty value or when nothing matches.
    std::string Detect(const std::string& Value) const;
    /// Every canonical format whose pattern matches the value, in table order, found as Detect
    /// finds the first (the serial patterns only when no date row matches). Empty when none fits.
    std::vector<std::string> DetectAll(const std::string& Value) const;

    /// The value as Detect prepares it before matching.
    static std::string PrepareValue(const std::string& Value);
    /// The value without the minus sign of a signed year that opens it ("-0044-03-15").
    static std::string WithoutYearSign(std::string Value);
};
