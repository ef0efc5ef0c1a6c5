// Bulk loading of a plain INSERT: which statements can go to the server as COPY, and the
// all-numeric date masks whose values the client can hand to the server's own timestamp input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

/// An all-numeric date mask (YYYY, MM, DD, HH24 or HH, MI, SS, FF1-FF9, punctuation and quoted
/// literals without digits). The compatibility schema's to_date and to_timestamp read a text of
/// exactly this shape by position; ValueToTimestampText gives the same value as such a text.
struct NumericDateMask {
    /// The text's shape with every digit as '9'.
    std::string Shape;
    /// Positions (from 0) of the fields in the text; -1 when the mask has none.
    int Year = -1;
    int Month = -1;
    int Day = -1;
    int Hour = -1;
    int Minute = -1;
    int Second = -1;
    int Fraction = -1;
    /// Digits of the fraction (1-9); 0 without one.
    int FractionWidth = 0;
    /// Whether the hour is on the 12-hour clock (HH, HH12).
    bool Hour12 = false;
};

/// The mask as to_date (Timestamp false) or to_timestamp (true) of the compatibility schema reads
/// it by position; nothing for masks with names, AM/PM, other fields, repeated fields or errors
/// (those values stay with the server's function).
std::optional<NumericDateMask> CompileNumericDateMask(std::string_view Mask, bool Timestamp);

/// The value as "YYYY-MM-DD HH:MI:SS[.ffffff]" (" BC" after it for a year that opens the mask and
/// the value writes with a minus sign, -0001 being 1 BC) when the mask reads it by position to a
/// valid timestamp; false when the server's function has to decide (other shape, field out of
/// range, a fraction that rounds up to a whole second).
[[nodiscard]] bool ValueToTimestampText(std::string_view Value, const NumericDateMask& Mask,
                                        std::string& Out);

/// How an INSERT of parameters only can run as COPY.
struct CopyInsertPlan {
    /// The target as written in the statement ("SCOTT"."T").
    std::string Table;
    /// The column list as written, without the parentheses.
    std::string ColumnList;
    /// The column names as the server stores them (quoted ones as written, others in lower case).
    std::vector<std::string> Columns;
    /// Per column: the parameter index (from 0) and, for to_date/to_timestamp of the parameter and
    /// a literal mask, that mask and function.
    struct Source {
        size_t Param = 0;
        bool Converted = false;
        bool Timestamp = false;
        std::string Mask;
    };
    std::vector<Source> Sources;
};

/// The plan of "INSERT INTO table (columns) VALUES (...)" in the server's text, where each value is
/// a parameter ($n) or to_date/to_timestamp of a parameter and a literal mask, and each of the
/// statement's ParamCount parameters is used exactly once; nothing for any other statement.
std::optional<CopyInsertPlan> PlanCopyInsert(std::string_view ServerSql, size_t ParamCount);

/// A statement whose date parameters the client can read: every use of such a parameter is
/// to_date or to_timestamp of it and one literal mask.
struct DateParamPlan {
    /// The statement with each of those calls replaced by the parameter cast to timestamp (the
    /// type both functions give), the parameters numbered as before.
    std::string TwinSql;
    /// Per parameter: the mask its value is read with; empty for the parameters sent as they are.
    std::vector<std::string> Masks;
    std::vector<bool> Timestamp;
};

/// The plan of any statement in the server's text with ParamCount parameters; nothing when no
/// parameter is used that way only.
std::optional<DateParamPlan> PlanDateParams(std::string_view ServerSql, size_t ParamCount);

/// The target of an INSERT, UPDATE or MERGE and the columns a parameter alone gives a value.
struct DmlParamColumns {
    /// The target as written in the statement ("SCOTT"."T").
    std::string Table;
    /// Column names as the server stores them, each with its parameter's index (from 0).
    std::vector<std::pair<std::string, size_t>> Columns;
    /// Column names as the server stores them, each with the text literal that is its value.
    std::vector<std::pair<std::string, std::string>> Literals;
};

/// What the server's text of "INSERT INTO t (columns) VALUES (...)", "UPDATE t SET c = ..." or
/// "MERGE INTO t" writes; the columns are those whose value is one parameter ($n) or one text
/// literal. Nothing for another statement.
std::optional<DmlParamColumns> PlanDmlParamColumns(std::string_view ServerSql);

/// Appends the value to a COPY text-format line, escaped.
void AppendCopyText(std::string& Line, std::string_view Value);

} // namespace db
