// Guards the Oracle date-format parser: format models, the worked date-expression table,
// seven-digit fractions and "sysdate".
#include "tables/UOracleDateFormatParser.h"

#include "platform/text/DateTime.h"
#include "platform/text/FormatSettings.h"
#include "platform/regex/Regex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What the load-statement builder makes of an expression for the parameter "p_x_0": a plain format
// goes into Oracle's to_date (to_timestamp for timestamps), "ParamName" is the parameter's place.
std::string FinishExpression(TDateFormatParser& Parser, const std::string& Format,
                             TFieldType FieldType) {
    // Three answers are possible: nothing usable, a complete expression holding the word
    // ParamName, or a bare format model that still needs a function around it. The order of the
    // tests below tells them apart.
    std::string Expression = Parser.GetDateParamExpression(Format, FieldType);
    // Without a known format there is nothing to convert with, so the parameter stands alone.
    if (Expression.empty() || Expression == "AUTO DETECT")
        return ":p_x_0";
    // A complete expression already names its conversion function, so only the nine characters of
    // ParamName are exchanged; wrapping it again would convert twice.
    std::size_t Place = Expression.find("ParamName");
    if (Place != std::string::npos)
        return Expression.replace(Place, 9, ":p_x_0");
    // What is left is a bare format model. A timestamp needs to_timestamp to keep its fraction,
    // which an Oracle DATE cannot hold.
    std::string Function = FieldType == TFieldType::ftTimeStamp ? "to_timestamp" : "to_date";
    return Function + "(:p_x_0,'" + Expression + "')";
}

// Gets the parser through the factory by its database name, so these tests also cover that lookup.
std::unique_ptr<TDateFormatParser> NewOracle() {
    return CreateDateFormatParser("Oracle");
}

} // namespace

// Runs the parser's answer through FinishExpression to check the SQL a load ends up with. The same
// FF3 format gives a plain to_timestamp for a timestamp, but a CAST for a date and time, because
// to_date does not accept fractional seconds.
TEST(OracleDateFormatParser, ReproducesTheWorkedExpressionTable) {
    std::unique_ptr<TDateFormatParser> Parser = NewOracle();
    struct TCase {
        const char* Format;
        TFieldType FieldType;
        const char* Expression;
    };
    const TCase Cases[] = {
        {"YYYY-MM-DD", TFieldType::ftDate, "to_date(:p_x_0,'YYYY-MM-DD')"},
        {"YYYY-MM-DD HH24:MI:SS.FF3", TFieldType::ftTimeStamp,
         "to_timestamp(:p_x_0,'YYYY-MM-DD HH24:MI:SS.FF3')"},
        {"YYYY-MM-DD HH24:MI:SS.FF3", TFieldType::ftDateTime,
         "CAST(TO_TIMESTAMP(:p_x_0,'YYYY-MM-DD HH24:MI:SS.FF3') AS DATE)"},
        {"YYYY-MM-DD HH24:MI:SS TZH:TZM", TFieldType::ftTimeStamp,
         "CAST(TO_TIMESTAMP_TZ(:p_x_0,'YYYY-MM-DD HH24:MI:SS TZR') AS TIMESTAMP)"},
        // A serial's fraction under Excel Date is its time, bound with the day.
        {"EXCEL DATE", TFieldType::ftDate, "to_date(:p_x_0,'YYYY-MM-DD HH24:MI:SS')"},
    };
    // The trace shows the format alone; when the FF3 format fails, the expected expression tells
    // which field type was meant.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Format);
        EXPECT_EQ(FinishExpression(*Parser, Case.Format, Case.FieldType), Case.Expression);
    }
}

// Checks the raw answers, before ParamName is filled in. A zone in the format forces
// TO_TIMESTAMP_TZ, with TZH or TZH:TZM written as TZR, and the result is cast to the column's type
// unless the column is ftTimeStampOffset and keeps the zone itself.
TEST(OracleDateFormatParser, DateParamExpressionsByFieldType) {
    std::unique_ptr<TDateFormatParser> Parser = NewOracle();
    struct TCase {
        const char* Format;
        TFieldType FieldType;
        const char* Expression;
    };
    // A run of seven f letters becomes FF7, and Excel and ISODate names are replaced by the layout
    // their values have. A quotation mark is doubled inside a complete expression, where the
    // format is already an SQL literal; a bare format is returned with its mark as it stands.
    const TCase Cases[] = {
        {"YYYY-MM-DD", TFieldType::ftDate, "YYYY-MM-DD"},
        {"yyyy-mm-dd", TFieldType::ftDateTime, "YYYY-MM-DD"},
        {"YYYY-MM-DD HH24:MI:SS.FF3", TFieldType::ftTimeStamp, "YYYY-MM-DD HH24:MI:SS.FF3"},
        {"YYYY-MM-DD HH24:MI:SS TZH:TZM", TFieldType::ftDateTime,
         "CAST(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD HH24:MI:SS TZR') AS DATE)"},
        {"YYYY-MM-DD HH24:MI:SSTZH", TFieldType::ftTimeStampOffset,
         "TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD HH24:MI:SSTZR')"},
        {"YYYY-MM-DD HH24:MI:SS TZH", TFieldType::ftTimeStamp,
         "CAST(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD HH24:MI:SS TZR') AS TIMESTAMP)"},
        {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", TFieldType::ftTimeStamp,
         "CAST(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD HH24:MI:SS.FF7 TZR') AS TIMESTAMP)"},
        {"ISODate", TFieldType::ftTimeStamp,
         "CAST(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZR') AS TIMESTAMP)"},
        {"EXCEL DATETIME", TFieldType::ftDateTime,
         "CAST(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS.FF3') AS DATE)"},
        {"EXCEL TIME", TFieldType::ftTime, "HH24:MI:SS"},
        {"Excel Date", TFieldType::ftDate, "YYYY-MM-DD HH24:MI:SS"},
        {"Auto Detect", TFieldType::ftDateTime, "AUTO DETECT"},
        {"DD-MON-YYYY", TFieldType::ftDate, "DD-MON-YYYY"},
        {"YYYY-MM-DD'||x", TFieldType::ftDateTime, "YYYY-MM-DD'||X"},
        {"YYYY-MM-DD HH24:MI:SS.FF3'x", TFieldType::ftDateTime,
         "CAST(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS.FF3''X') AS DATE)"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Format);
        EXPECT_EQ(Parser->GetDateParamExpression(Case.Format, Case.FieldType), Case.Expression);
    }
}

// Translation must be stable: a format that is already a model has to come through unchanged, or
// translating it again would spoil it.
TEST(OracleDateFormatParser, TranslatesFormatsIntoFormatModelsOnceOnly) {
    std::unique_ptr<TDateFormatParser> Parser = NewOracle();
    struct TCase {
        const char* Format;
        const char* Translated;
    };
    // A run of f letters is counted, so "ffffff" becomes FF6, while "ff" without a digit stays FF.
    // Letters that are plain text are put in quotation marks, such as the T between day and time,
    // the final Z and the T of GMT. Two-digit years become RR, and TZR becomes TZH:TZM.
    const TCase Cases[] = {
        {"yyyy-mm-dd hh24:mi:ss.ffffff TZR", "YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM"},
        {"yyyy-mm-ddThh24:mi:ss.fffTZR", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM"},
        {"yyyy-mm-ddThh24:mi:ssZ", "YYYY-MM-DD\"T\"HH24:MI:SS\"Z\""},
        {"yyyy-mm-dd hh24:mi:ss.fffffffff", "YYYY-MM-DD HH24:MI:SS.FF9"},
        // The digit of a counted fraction is the count, not text after a run of two.
        {"yyyy-mm-dd hh24:mi:ss.ff6", "YYYY-MM-DD HH24:MI:SS.FF6"},
        {"yyyy-mm-dd hh24:mi:ss.ff3 TZR", "YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM"},
        {"hh24:mi:ss.ff", "HH24:MI:SS.FF"},
        {"dd-mon-yy hh.mi.ss.ffffff AM", "DD-MON-RR HH.MI.SS.FF6 AM"},
        {"dy mon dd yyyy hh24:mi:ss GMTTZR", "DY MON DD YYYY HH24:MI:SS GM\"T\"TZH:TZM"},
        {"Excel DateTime", "EXCEL DATETIME"},
        {"Excel Time", "EXCEL TIME"},
        {"Excel Date", "EXCEL DATE"},
        {"Auto Detect", "AUTO DETECT"},
        {"yyyy-mm-dd hh24:mi:ss", "YYYY-MM-DD HH24:MI:SS"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Format);
        std::string Once = Parser->TranslateFormat(Case.Format);
        EXPECT_EQ(Once, Case.Translated);
        // The second pass would, for example, put a quoted T in quotation marks again or count the
        // digits of FF6 wrongly if it did not recognise its own output.
        EXPECT_EQ(Parser->TranslateFormat(Once), Once);
    }
}

// NormalizeDateText prepares the value that goes with the format: wrappers are removed, zones get
// hours and minutes, and a seventh fraction digit is dropped even when a zone follows it.
TEST(OracleDateFormatParser, CutsSevenFractionDigitsToSixAndUnwrapsValues) {
    // Default settings are pinned so that the machine's own date and number settings cannot change
    // the results.
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = NewOracle();
    struct TCase {
        const char* Value;
        const char* Format;
        const char* Prepared;
    };
    // Excel serials count days from 1899-12-30, so 44259 is 2021-03-04. The cut to six digits is
    // also expected under "detect per record", where the format does not say how many digits there
    // are. Month names come out in lower case, and a final Z becomes +00:00.
    const TCase Cases[] = {
        {"2021-03-04 05:06:07.9876543", "yyyy-mm-dd hh24:mi:ss.fffffff",
         "2021-03-04 05:06:07.987654"},
        {"2021-03-04 05:06:07.9876543", "YYYY-MM-DD HH24:MI:SS.FF7", "2021-03-04 05:06:07.987654"},
        {"2021-03-04 05:06:07.9876543 +02:00", "YYYY-MM-DD HH24:MI:SS.FF7 TZH:TZM",
         "2021-03-04 05:06:07.987654 +02:00"},
        {"2021-03-04 05:06:07.9876543", "detect per record", "2021-03-04 05:06:07.987654"},
        {"2021-03-04 05:06:07.123456", "YYYY-MM-DD HH24:MI:SS.FF6", "2021-03-04 05:06:07.123456"},
        {R"(ISODate("2021-03-04T05:06:07.123Z"))", "ISODate", "2021-03-04T05:06:07.123+00:00"},
        {"2000-01-01T12:00:00.000Z", "ISODate", "2000-01-01T12:00:00.000+00:00"},
        {"44259", "EXCEL DATE", "2021-03-04"},
        {"04 Mar 2021", "DD MON YYYY", "04 mar 2021"},
        // Zone values as the format reads them: a missing fraction written as one (else the sign
        // of the offset would end the seconds and its hours be read as the fraction), offsets
        // with their minutes.
        {"2024-03-10 12:34:56-04", "yyyy-mm-dd hh24:mi:ss.ffffffTZR",
         "2024-03-10 12:34:56.0-04:00"},
        {"2024-03-10 12:34:56.5 +0545", "YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM",
         "2024-03-10 12:34:56.5 +05:45"},
        {"2024-03-10 12:34:56Z", "yyyy-mm-dd hh24:mi:ssTZR", "2024-03-10 12:34:56+00:00"},
        {"2024-03-10 12:34:56-4", "yyyy-mm-dd hh24:mi:ssTZR", "2024-03-10 12:34:56-04:00"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        EXPECT_EQ(Parser->NormalizeDateText(Case.Value, Case.Format), Case.Prepared);
    }
}

// The current time differs on each run, so the shape of the text is checked first and its
// closeness to the clock afterwards.
TEST(OracleDateFormatParser, SysdateBecomesTheCurrentTimeInTheRequestedLayout) {
    std::unique_ptr<TDateFormatParser> Parser = NewOracle();
    struct TCase {
        const char* Format;
        const char* Shape;
    };
    // With Auto Detect the text has a full date and time to the second. A fraction in the format
    // is filled with zeros, as in ".000", and EXCEL DATE gives the day without a time.
    const TCase Cases[] = {
        {"YYYY-MM-DD HH24:MI:SS", R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"},
        {"Auto Detect", R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"},
        {"YYYY-MM-DD HH24:MI:SS.FF3", R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.000$)"},
        {"DD.MM.YYYY", R"(^\d\d\.\d\d\.\d{4}$)"},
        {"EXCEL DATE", R"(^\d{4}-\d\d-\d\d$)"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Format);
        std::string Value = Parser->NormalizeDateText("SYSDATE", Case.Format);
        // The patterns are anchored at both ends, so leftover text before or after the date fails
        // too.
        EXPECT_TRUE(Regex::Compile(Case.Shape).IsMatch(Value)) << Value;
    }
    // Reading the text back shows that it holds the present time and not merely digits in the
    // right places. The wide tolerance keeps the test independent of the time that passes between
    // the two calls.
    std::string Now = Parser->NormalizeDateText("sysdate", "YYYY-MM-DD HH24:MI:SS");
    TDateTime Parsed = Parser->ParseDateTime(Now, "yyyy-mm-dd hh24:mi:ss");
    // The local variable Now hides the function of the same name, hence the leading colons.
    EXPECT_LT(std::fabs(Parsed - ::Now()), 1.0);
}

// Vectors are compared element by element, so the order counts as well: the format without a zone
// comes first.
TEST(OracleDateFormatParser, SpecialFormatsAreTheSevenDigitFractions) {
    std::unique_ptr<TDateFormatParser> Parser = NewOracle();
    EXPECT_EQ(Parser->GetSpecialFormats(),
              (std::vector<std::string>{"yyyy-mm-dd hh24:mi:ss.fffffff",
                                        "yyyy-mm-dd hh24:mi:ss.fffffff TZR"}));
}
