// Guards the table structure: column tests, field-type and date-format detection, errors.
#include "tables/UTableStruct.h"

#include "platform/base/Error.h"
#include "platform/text/DateTime.h"
#include "platform/text/FormatSettings.h"
#include "tables/UDateFormatParser.h"
#include "tables/UOracleDateFormatParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Sample rows of one column.
TSampleRows Column(std::initializer_list<std::string> Values) {
    TSampleRows Rows;
    for (const auto& Value : Values)
        Rows.push_back({Value});
    return Rows;
}

FormatSettings SettingsWithSeparator(char Separator) {
    FormatSettings Settings = FormatSettings::Defaults();
    Settings.DecimalSeparator = Separator;
    // The thousand separator changes sides with the decimal one, so the two never coincide: ','
    // for decimals gives '.' for thousands.
    Settings.ThousandSeparator = Separator == ',' ? '.' : ',';
    return Settings;
}

// The field type detected for one sample column.
std::string DetectedType(const TSampleRows& Rows, const std::string& DBType = "") {
    TTableStruct Structure;
    // The kind is set before the sample is read because it selects the date parser. An empty kind
    // gives the plain TDateFormatParser.
    Structure.SetDBType(DBType);
    Structure.FSelectedFieldNames = {"C"};
    Structure.ReadSourceSampleForFieldTypes(Rows);
    return Structure.GetFieldTypeNames()[0];
}

} // namespace

// --- Column tests ---

TEST(ColumnTests, FalseWithoutRowsOrBeyondTheFirstRow) {
    // Two columns make 0 and 1 the valid indexes, so 2 is the first one beyond the row. Such an
    // index, a negative one or an empty sample answers false and raises nothing.
    const TSampleRows Rows = {{"1", "2"}, {"3", "4"}};
    for (const auto& Test :
         {IsNumericColumn, IsIntegerColumn, IsLargeIntColumn, IsFloatColumn, HasLongTextColumn}) {
        EXPECT_FALSE(Test({}, 0));
        EXPECT_FALSE(Test(Rows, 2));
        EXPECT_FALSE(Test(Rows, -1));
    }
}

// The column index is checked against the first row alone. Here "2" passes as an integer, so the
// scan goes on to the second row, which has no index 1, and raises. Rows of uneven width therefore
// fail only when the scan reaches the short one.
TEST(ColumnTests, AShortLaterRowRaisesTheIndexError) {
    const TSampleRows Rows = {{"1", "2"}, {"3"}};
    try {
        IsIntegerColumn(Rows, 1);
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("List index out of bounds (1)", Error.what());
    }
    EXPECT_THROW(HasLongTextColumn(Rows, 1), EKestrova);
}

TEST(ColumnTests, PerValueRulesOfTheNumberTests) {
    struct Case {
        const char* Value;
        bool Integer;
        bool LargeInt;
        bool Numeric; // "." as decimal point whatever the settings
    };
    // The integer tests want the plain spelling of a number, so "+1", "007" and "-0" fail them
    // while still being numeric. The limits are tried on both sides: 2147483647 is the last 32-bit
    // value and 2147483648 needs LargeInt; 9223372036854775807 is the last 64-bit value, and one
    // more is merely numeric.
    const Case Cases[] = {
        {"12", true, true, true},
        {"-7", true, true, true},
        {"+1", false, false, true},
        {"007", false, false, true},
        {" 1", false, false, false},
        {"1.0", false, false, true},
        {"-0", false, false, true},
        {"2147483647", true, true, true},
        {"2147483648", false, true, true},
        {"-2147483648", true, true, true},
        {"9223372036854775807", false, true, true},
        {"9223372036854775808", false, false, true},
        {"1e5", false, false, true},
        {"1,5", false, false, false},
        {"1,000", false, false, false},
        {"x", false, false, false},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Value);
        const TSampleRows Rows = Column({Test.Value});
        EXPECT_EQ(Test.Integer, IsIntegerColumn(Rows, 0));
        EXPECT_EQ(Test.LargeInt, IsLargeIntColumn(Rows, 0));
        EXPECT_EQ(Test.Numeric, IsNumericColumn(Rows, 0));
        // For a single value, IsNumericColumn and IsFloatText must agree, because both read "." as
        // the decimal point.
        EXPECT_EQ(Test.Numeric, IsFloatText(Test.Value));
    }
}

TEST(ColumnTests, EmptyAndNotApplicableValuesAreSkippedButOneValueMustBeTested) {
    EXPECT_TRUE(IsIntegerColumn(Column({"1", "", "N/A", "n/a", "42"}), 0));
    // Skipped values prove nothing: a column made only of gaps has no tested value and so is not
    // an integer column.
    EXPECT_FALSE(IsIntegerColumn(Column({"", "N/A"}), 0));
    EXPECT_FALSE(IsFloatColumn(Column({""}), 0));
    // "NA" is not skipped here, although HasRealValue treats it as a placeholder; it is tested as
    // a value and is no number.
    EXPECT_FALSE(IsNumericColumn(Column({"1", "NA"}), 0));
}

// The inner braces end the first pinned settings before the second ones are set, so each block
// sees its own separator.
TEST(ColumnTests, FloatColumnFollowsTheProcessDecimalSeparator) {
    {
        ScopedFormatSettings Pinned(SettingsWithSeparator('.'));
        EXPECT_TRUE(IsFloatColumn(Column({"1.5", "-2", "3"}), 0));
        EXPECT_FALSE(IsFloatColumn(Column({"1,5"}), 0));
    }
    {
        ScopedFormatSettings Pinned(SettingsWithSeparator(','));
        EXPECT_TRUE(IsFloatColumn(Column({"1,5", "-2"}), 0));
        EXPECT_FALSE(IsFloatColumn(Column({"1.5"}), 0));
        // The "." notation is IsFloatText's whatever the settings.
        EXPECT_TRUE(IsNumericColumn(Column({"1.5"}), 0));
    }
}

TEST(ColumnTests, CodesWithALeadingZeroOrPlusKeepTheColumnText) {
    ScopedFormatSettings Pinned(SettingsWithSeparator('.'));
    // A plus sign or a zero before another digit marks a code, since storing "00123" as a number
    // would lose its zeros. The code stands between "1" and "2", so neither the first nor the last
    // value can decide alone. IsNumericColumn has no such rule and accepts "007" and "+1".
    for (const char* Code : {"00123", "+15550100", "+3", "-007", "0123.5", "00"})
        EXPECT_FALSE(IsFloatColumn(Column({"1", Code, "2"}), 0)) << Code;
    for (const char* Number : {"0", "0.5", "-0.25", "10", "-0", "1e5"})
        EXPECT_TRUE(IsFloatColumn(Column({"1", Number}), 0)) << Number;
    // Every sample value must fit the type, not the last one alone.
    const struct {
        TSampleRows Rows;
        const char* Type;
    } Cases[] = {
        {Column({"00123", "10115"}), "C=ftString"},
        {Column({"+15550100", "15550101"}), "C=ftString"},
        {Column({"17320508", "12345678", "20240131"}), "C=ftInteger"},
        {Column({"1.2.3", "1.10.0", "24.1.15"}), "C=ftString"},
        {Column({"2024-01-02", "2024-01-03 10:30:00"}), "C=ftDateTime"},
    };
    // In the eight-digit case 20240131 could be read as a date, but 12345678 would have month 56,
    // so the column stays ftInteger. Dates with and without a time of day may share one ftDateTime
    // column.
    for (const auto& Case : Cases)
        EXPECT_EQ(DetectedType(Case.Rows, "Oracle"), Case.Type) << Case.Rows.front().front();
}

TEST(ColumnTests, LongTextIsAboveTwoHundredFiftyFiveBytesEmptyValuesIncluded) {
    // The limit itself still fits: 255 bytes are not long, 256 are. The blank first value does not
    // stop the scan.
    EXPECT_FALSE(HasLongTextColumn(Column({"", std::string(255, 'x')}), 0));
    EXPECT_TRUE(HasLongTextColumn(Column({"", std::string(256, 'x')}), 0));
    // Bytes, not characters: 128 two-byte characters are 256 bytes.
    std::string Accents;
    for (int Count = 0; Count < 128; ++Count)
        Accents += "\xC3\xA9";
    EXPECT_TRUE(HasLongTextColumn(Column({Accents}), 0));
}

TEST(IsAutoDetect, IgnoresLetterCase) {
    EXPECT_TRUE(IsAutoDetect("Auto Detect"));
    EXPECT_TRUE(IsAutoDetect("AUTO DETECT"));
    // Only letter case is forgiven; a missing or leading blank makes it another text.
    EXPECT_FALSE(IsAutoDetect("AutoDetect"));
    EXPECT_FALSE(IsAutoDetect(" Auto Detect"));
}

TEST(IsDateColumnFormat, ExcludedResults) {
    // The "Cannot Detect" and Excel names are compared without regard to case, but "yyyymm" and
    // "yymmdd" are not: "YYYYMM" below is a date format. The lower-case pair stands for digit runs
    // such as 202401, which field-type detection keeps as ftInteger.
    for (const char* NotDate : {"Cannot Detect", "CANNOT DETECT", "Excel Date", "Excel DateTime",
                                "excel time", "yyyymm", "yymmdd", ""})
        EXPECT_FALSE(IsDateColumnFormat(NotDate)) << NotDate;
    for (const char* Date : {"yyyy-mm-dd", "YYYYMM", "yyyymmdd", "dd/mm/yyyy hh24:mi:ss"})
        EXPECT_TRUE(IsDateColumnFormat(Date)) << Date;
}

// --- Field-type detection ---

TEST(FieldTypeDetection, SmallFixturesUnderBothDecimalSeparators) {
    struct Case {
        const char* Name;
        TSampleRows Rows;
        std::string Expected;
    };
    const std::string Long(256, 'x');
    const std::string Limit(255, 'x');
    // The numeric type widens with the values: 3000000000 is above 2147483647 and becomes
    // ftLargeint, while a 20-digit number is above the 64-bit limit and becomes ftFloat. A single
    // 256-byte text makes the column ftMemo, even among numbers.
    const Case Cases[] = {
        {"integers with gaps", Column({"1", "", "N/A", "42"}), "C=ftInteger"},
        {"a word among numbers", Column({"1", "x"}), "C=ftString"},
        {"nothing but gaps", Column({"", "N/A"}), "C=ftString"},
        {"beyond 32 bits", Column({"3000000000", "4000000000"}), "C=ftLargeint"},
        {"beyond 64 bits", Column({"30000000000000000000"}), "C=ftFloat"},
        {"255 bytes", Column({Limit}), "C=ftString"},
        {"256 bytes among numbers", Column({"1", Long, "2"}), "C=ftMemo"},
        {"time stamps with millis", Column({"2024-01-15 10:20:30.123", "2023-12-31 23:59:59.999"}),
         "C=ftTimeStamp"},
        {"plain dates", Column({"2024-01-15", "2023-12-31"}), "C=ftDateTime"},
        {"year and month digits", Column({"202401", "202312"}), "C=ftInteger"},
        {"six digits of yymmdd", Column({"240115", "231231"}), "C=ftInteger"},
        // A failed plausibility test (month 00, a year before 1900) is no date: the column keeps
        // what its values are, never a date column without a format.
        {"six digits failing the month test", Column({"231231", "240015"}), "C=ftInteger"},
        {"years before 1900", Column({"2024-01-15", "1850-01-01"}), "C=ftString"},
        {"no rows", {}, "C=ftString"},
    };
    // Each fixture must give the same type under both separators. The time stamps matter most
    // here: the fraction in "10:20:30.123" must be recognised even when ',' is the decimal
    // separator.
    for (const char Separator : {'.', ','}) {
        ScopedFormatSettings Pinned(SettingsWithSeparator(Separator));
        for (const auto& Test : Cases) {
            SCOPED_TRACE(std::string(Test.Name) + " with '" + Separator + "'");
            EXPECT_EQ(Test.Expected, DetectedType(Test.Rows));
        }
    }
}

TEST(FieldTypeDetection, FloatsInTheProcessNotation) {
    {
        ScopedFormatSettings Pinned(SettingsWithSeparator('.'));
        EXPECT_EQ("C=ftFloat", DetectedType(Column({"1.25", "-3.5", "7"})));
    }
    {
        ScopedFormatSettings Pinned(SettingsWithSeparator(','));
        // "1,25" makes a float column only because the process separator is ','; IsNumericColumn
        // would refuse it. The whole number "7" fits in without changing the type.
        EXPECT_EQ("C=ftFloat", DetectedType(Column({"1,25", "-3,5", "7"})));
    }
}

TEST(FieldTypeDetection, OracleTablesGetTimestampsForFractions) {
    // The Oracle translation spells fractions "FF3"; they must still make a timestamp column.
    TTableStruct Structure;
    Structure.SetDBType("Oracle");
    // Names are matched to sample columns by position: "At" reads index 0 and "Day" index 1 of
    // each row.
    Structure.FSelectedFieldNames = {"At", "Day"};
    Structure.ReadSourceSampleForFieldTypes(
        {{"2024-01-15 10:20:30.123", "2024-01-15"}, {"2023-12-31 23:59:59.999", "2023-12-31"}});
    EXPECT_EQ((std::vector<std::string>{"At=ftTimeStamp", "Day=ftDateTime"}),
              Structure.GetFieldTypeNames().Strings());
}

TEST(FieldTypeDetection, ValuesWithOffsetsMakeZoneColumns) {
    // As servers write zone values: offsets of hours alone, fractions of any length or none.
    TTableStruct Structure;
    Structure.SetDBType("Oracle");
    Structure.FSelectedFieldNames = {"At", "Utc"};
    Structure.ReadSourceSampleForFieldTypes({{"2024-03-10 12:34:56.5-04", "2024-03-10 12:34:56"},
                                             {"2024-11-10 12:34:56-05", "2024-03-10 12:34:57"},
                                             {"2024-11-10 12:34:56.123456+05:45", ""}});
    // The three offsets (-04, -05, +05:45) and fractions of one, no and six digits still make one
    // zone column. "Utc" has no offsets, and its blank third value is skipped.
    EXPECT_EQ((std::vector<std::string>{"At=ftTimeStampOffset", "Utc=ftDateTime"}),
              Structure.GetFieldTypeNames().Strings());
    EXPECT_TRUE(Structure.IsDateTimeField("At"));
}

TEST(FieldTypeDetection, TypeNamesFollowTheSelectionOrder) {
    TTableStruct Structure;
    Structure.FSelectedFieldNames = {"Name", "Id", "Born"};
    Structure.ReadSourceSampleForFieldTypes(
        {{"Ann", "1", "2024-01-15"}, {"Bob", "2", "2023-12-31"}});
    // The result keeps the order of the selection, not an alphabetical one, which would put "Born"
    // first.
    EXPECT_EQ((std::vector<std::string>{"Name=ftString", "Id=ftInteger", "Born=ftDateTime"}),
              Structure.GetFieldTypeNames().Strings());
    EXPECT_TRUE(Structure.IsDateTimeField("Born"));
    EXPECT_FALSE(Structure.IsDateTimeField("Id"));
}

// All selected columns are first set to ftString, then typed one after another. "A" and "B" are
// done when "C" fails, because its index 2 is above 2 - 1. The structure thus stays partly filled
// after the error, and a caller that catches it must not take the types as complete.
TEST(FieldTypeDetection, ASelectedColumnBeyondTheSampleRaisesAfterTheReset) {
    TTableStruct Structure;
    Structure.FSelectedFieldNames = {"A", "B", "C"};
    try {
        Structure.ReadSourceSampleForFieldTypes({{"1", "2"}});
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("Column Count should not > 2\r\n TTableStruct.ReadSourceSampleForFieldTypes, "
                     "FieldName: C "
                     "FieldIndex: 2 >  Source Column Count: 2 - 1",
                     Error.what());
    }
    EXPECT_EQ((std::vector<std::string>{"A=ftInteger", "B=ftInteger", "C=ftString"}),
              Structure.GetFieldTypeNames().Strings());
}

TEST(FieldTypeDetection, WithoutSampleRowsEverySelectedColumnIsAString) {
    TTableStruct Structure;
    // A type left over from an earlier table shows that the reset clears the dictionary even when
    // there are no rows to read.
    Structure.FFieldTypes.Add("Old", TFieldType::ftBlob);
    Structure.FSelectedFieldNames = {"A", "B"};
    Structure.ReadSourceSampleForFieldTypes({});
    EXPECT_EQ((std::vector<std::string>{"A=ftString", "B=ftString"}),
              Structure.GetFieldTypeNames().Strings());
    EXPECT_FALSE(Structure.FFieldTypes.ContainsKey("Old"));
}

// --- Whole numbers in date columns ---

// Four digits are a year, unless the sheet holds them as numbers: its number cells count days.
TEST(AutoDetectDates, ASheetsNumberCellsAreSerialDaysAndTextsAreYears) {
    for (const bool NumberCells : {false, true}) {
        SCOPED_TRACE(NumberCells ? "number cells" : "texts");
        TTableStruct Structure;
        Structure.SetDBType("Oracle");
        Structure.FSelectedFieldNames = {"D"};
        Structure.FDateFormats = {"D=Auto Detect"};
        // One flag for each sample column tells whether the sheet held numbers there. It must be
        // set before ReadSourceSample, as the value texts are the same in both runs and only the
        // flag separates them.
        Structure.FSampleNumberColumns = {NumberCells};
        Structure.ReadSourceSample(Column({"2024", "2023", "1999"}));
        TDateFormatParser& Parser = Structure.GetDateFormatParser();
        // The stored format is the database kind's translation, so it is compared with
        // TranslateFormat and not with the generic name.
        EXPECT_EQ(Structure.FDateFormats.Value("D"),
                  Parser.TranslateFormat(NumberCells ? "Excel Date" : "yyyy"));
        TDateTime Date = 0;
        ASSERT_TRUE(Parser.TryParseDateTime("2024", NumberCells ? "Excel Date" : "yyyy", Date));
        // Read as a serial day, 2024 counts from 1899-12-30: 1905-01-01 is day 1828, and 196 days
        // later is 1905-07-16. Read as a year, it gives the first of January.
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd", Date), NumberCells ? "1905-07-16" : "2024-01-01");
    }
}

// --- Proposals over many rows ---

namespace {

/// The type a proposal over the rows gives one column, the rows handed over one by one.
std::string ProposedType(const TSampleRows& Rows, const std::string& DBType = "") {
    TTableStruct Structure;
    Structure.SetDBType(DBType);
    Structure.FSelectedFieldNames = {"C"};
    // The proposal is built after SetDBType because it takes the parser by way of the structure,
    // and a change of kind puts another parser in place. The 1 is the number of columns it
    // collects.
    TFieldTypeProposal Proposal(Structure.GetDateFormatParser(), 1);
    for (const TSampleRow& Row : Rows) {
        // The values of a row go in first and EndRow then closes it; RowCount below must equal the
        // number of rows closed this way.
        Proposal.AddValue(0, Row.front());
        Proposal.EndRow();
    }
    EXPECT_EQ(Proposal.RowCount(), static_cast<int64_t>(Rows.size()));
    Structure.ReadFieldTypes(Proposal);
    return Structure.GetFieldTypeNames()[0];
}

} // namespace

// A value that decides a column's type may stand in any row: wherever it stands, the proposal
// gives the type the sample ladder gives when every row is its sample.
TEST(FieldTypeProposal, TheDecidingValueCountsWhereverItStands) {
    struct TCase {
        const char* Name;
        std::function<std::string(int)> Filler; // the value of row N before the deciding one
        std::string Decider;
        std::string Expected;
    };
    // Row % 28 + 1 stays within 1 to 28, so each filler is a valid January day; the padding keeps
    // the layout at two digits.
    auto Day = [](int Row) {
        const int Day = Row % 28 + 1;
        return std::string("2024-01-") + (Day < 10 ? "0" : "") + std::to_string(Day);
    };
    // Days 01 to 09 with month 02 can be read day first or month first. Only the later
    // "13/02/2024" settles it, as there is no month 13.
    auto DayFirst = [](int Row) { return "0" + std::to_string(Row % 9 + 1) + "/02/2024"; };
    const std::vector<TCase> Cases = {
        {"a code with a leading zero", [](int Row) { return std::to_string(Row % 90 + 10); },
         "00123", "C=ftString"},
        {"a phone number with a plus", [](int Row) { return std::to_string(15550100 + Row % 50); },
         "+15550011", "C=ftString"},
        {"a version", [](int Row) { return std::to_string(Row % 7); }, "1.2.3", "C=ftString"},
        {"a long note", [](int) { return std::string("short"); }, std::string(300, 'n'),
         "C=ftMemo"},
        {"a number past 32 bits", [](int Row) { return std::to_string(Row % 1000); }, "2147483648",
         "C=ftLargeint"},
        {"an exponent", [](int Row) { return std::to_string(Row % 1000); }, "1e3", "C=ftFloat"},
        // A number column keeps 38 digits: more would store another number.
        {"an integer of 39 digits", [](int Row) { return std::to_string(Row % 1000); },
         "1" + std::string(38, '0'), "C=ftString"},
        {"a fraction of 39 digits", [](int Row) { return std::to_string(Row % 1000); },
         "0." + std::string(38, '1') + "7", "C=ftString"},
        // A time of day names no day: a date column would store one of its own choosing.
        {"a time of day alone",
         [](int Row) { return "10:" + std::to_string(Row % 50 + 10) + ":00"; }, "11:00:00",
         "C=ftString"},
        {"a date with a time", Day, "2024-01-14 10:30:00", "C=ftDateTime"},
        {"a time with a fraction", Day, "2024-01-14 10:30:00.125", "C=ftTimeStamp"},
        {"a date in another layout", Day, "13/01/2024", "C=ftString"},
        {"a day above 12 after ambiguous days", DayFirst, "13/02/2024", "C=ftDateTime"},
        {"no date at all", Day, "soon", "C=ftString"},
        {"a blank", Day, "", "C=ftDateTime"},
    };
    for (const TCase& Case : Cases) {
        // The deciding value is placed first, or after 10, 100 or 2500 fillers, and 19 more
        // fillers follow it. A proposal that looked only at the opening rows, or only at the last
        // one, would miss it.
        for (const int Before : {0, 10, 100, 2500}) {
            SCOPED_TRACE(std::string(Case.Name) + ", after " + std::to_string(Before) + " rows");
            TSampleRows Rows;
            for (int Row = 0; Row < Before + 20; ++Row)
                Rows.push_back({Row == Before ? Case.Decider : Case.Filler(Row)});
            EXPECT_EQ(ProposedType(Rows), Case.Expected);
            // The proposal sees one value at a time and the ladder all rows at once; both must
            // reach the same type, or the result would depend on the way a table is read.
            EXPECT_EQ(DetectedType(Rows), Case.Expected) << "the sample ladder over every row";
        }
    }
}

TEST(FieldTypeProposal, ManyDistinctDatesAreOneDateColumnUnlessOneIsNot) {
    TSampleRows Rows;
    // The 3000 minutes give as many distinct values, running from 2024-03-01 00:00 to 2024-03-03
    // 01:59. All of them must still be recognised as dates.
    for (int Minute = 0; Minute < 3000; ++Minute) {
        const int Hour = Minute / 60 % 24;
        const int Day = Minute / 1440 + 1;
        const auto Two = [](int Value) { return (Value < 10 ? "0" : "") + std::to_string(Value); };
        Rows.push_back({"2024-03-" + Two(Day) + " " + Two(Hour) + ":" + Two(Minute % 60) + ":00"});
    }
    EXPECT_EQ(ProposedType(Rows, "Oracle"), "C=ftDateTime");
    // Hour 25 does not exist, so this one value among 3001 turns the column into text.
    Rows.push_back({"2024-03-02 25:00:00"});
    EXPECT_EQ(ProposedType(Rows, "Oracle"), "C=ftString");
}

TEST(FieldTypeProposal, ANameBeyondTheProposalsColumnsStaysText) {
    TTableStruct Structure;
    Structure.FSelectedFieldNames = {"A", "B"};
    TFieldTypeProposal Proposal(Structure.GetDateFormatParser(), 1);
    Proposal.AddValue(0, "1");
    // The proposal has one column, so index 1 is outside it; the value is ignored without an
    // error. "B" then becomes ftString, whereas ReadSourceSampleForFieldTypes raises for a
    // selected column beyond its sample.
    Proposal.AddValue(1, "2");
    Proposal.EndRow();
    Structure.ReadFieldTypes(Proposal);
    EXPECT_EQ((std::vector<std::string>{"A=ftInteger", "B=ftString"}),
              Structure.GetFieldTypeNames().Strings());
}

// --- Structure state ---

TEST(TTableStruct, WriteModeIsEmptyUntilClearSetsReplace) {
    TTableStruct Structure;
    EXPECT_EQ("", Structure.FWriteMode);
    Structure.FSchema = "S";
    Structure.FColumnEncodings.SetValue("A", "UTF-8");
    Structure.FSelectedFieldNames = {"A"};
    Structure.FFieldTypes.Add("A", TFieldType::ftString);
    Structure.SetDBType("Oracle");
    // Clear empties the schema, the selection and the field types and sets the write mode, but it
    // keeps the column encodings and the database kind. Code that reuses a structure for another
    // table must reset those two itself.
    Structure.Clear();
    EXPECT_EQ("Replace", Structure.FWriteMode);
    EXPECT_EQ("", Structure.FSchema);
    EXPECT_TRUE(Structure.FSelectedFieldNames.IsEmpty());
    EXPECT_EQ(0u, Structure.FFieldTypes.Count());
    EXPECT_EQ("UTF-8", Structure.FColumnEncodings.Value("A"));
    EXPECT_EQ("Oracle", Structure.GetDBType());
}

TEST(TTableStruct, SettingTheSameKindKeepsTheParser) {
    TTableStruct Structure;
    // typeid on the reference gives the object's actual class, so this proves the plain parser and
    // not a class derived from it.
    EXPECT_EQ(typeid(TDateFormatParser), typeid(Structure.GetDateFormatParser()));
    Structure.SetDBType("Oracle");
    TDateFormatParser* Oracle = &Structure.GetDateFormatParser();
    EXPECT_NE(nullptr, dynamic_cast<TOracleDateFormatParser*>(Oracle));
    Structure.SetDBType("Oracle");
    // The address must be the same: a parser rebuilt for an unchanged kind would cut off holders
    // of an earlier reference, such as the one handed to a TFieldTypeProposal.
    EXPECT_EQ(Oracle, &Structure.GetDateFormatParser());
    Structure.SetDBType("");
    EXPECT_EQ(typeid(TDateFormatParser), typeid(Structure.GetDateFormatParser()));
}

TEST(TTableStruct, FieldTypeDictionaryErrors) {
    TTableStruct Structure;
    Structure.FFieldTypes.Add("A", TFieldType::ftString);
    try {
        // Add refuses a name that is already present instead of replacing its type, so the
        // dictionary must be cleared before columns are typed again.
        Structure.FFieldTypes.Add("A", TFieldType::ftInteger);
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("Duplicates not allowed: A", Error.what());
    }
    // Keys keep their letter case.
    Structure.FFieldTypes.Add("a", TFieldType::ftInteger);
    // Asking about an unknown column raises instead of answering false, so callers must pass a
    // name that has a type.
    try {
        (void)Structure.IsDateTimeField("Missing");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("Item not found: Missing", Error.what());
    }
}

TEST(TTableStruct, GetFieldTypeNamesLeavesTheTypeEmptyForAnUntypedColumn) {
    TTableStruct Structure;
    Structure.FSelectedFieldNames = {"A", "B"};
    Structure.FFieldTypes.Add("B", TFieldType::ftTimeStamp);
    // The list is built from the selection, so "A" appears although the dictionary has no entry
    // for it; the missing type shows as an empty value and raises nothing.
    EXPECT_EQ((std::vector<std::string>{"A=", "B=ftTimeStamp"}),
              Structure.GetFieldTypeNames().Strings());
}

// --- Date formats from sample rows ---

TEST(ReadSourceSample, ReplacesOnlyAutoDetectFormats) {
    TTableStruct Structure;
    Structure.FSelectedFieldNames = {"Id", "Born", "Seen"};
    Structure.FDateFormats.SetValue("Born", "AUTO DETECT");
    Structure.FDateFormats.SetValue("Seen", "dd/mm/yyyy");
    EXPECT_TRUE(Structure.HasAutoDetectDateFormat());

    Structure.ReadSourceSample(
        {{"1", "2024-01-15 10:20:30", "15/01/2024"}, {"2", "", "16/01/2024"}});
    // "Born" is detected from its one filled row, as the blank is skipped. "Seen" keeps the format
    // it was given, and "Id" has no entry before and gets none.
    EXPECT_EQ((std::vector<std::string>{"Born=yyyy-mm-dd hh24:mi:ss", "Seen=dd/mm/yyyy"}),
              Structure.FDateFormats.Strings());
    EXPECT_FALSE(Structure.HasAutoDetectDateFormat());
}

TEST(ReadSourceSample, NothingHappensWithoutFormatsOrRows) {
    TTableStruct Structure;
    Structure.FSelectedFieldNames = {"A"};
    Structure.FDateFormats.SetValue("A", "Auto Detect");
    Structure.ReadSourceSample({});
    // Without rows there is nothing to detect from, so the marker stays and a later sample can
    // still replace it.
    EXPECT_EQ("Auto Detect", Structure.FDateFormats.Value("A"));
}

TEST(ReadSourceSample, AColumnBeyondTheSampleRaises) {
    TTableStruct Structure;
    Structure.FSelectedFieldNames = {"A", "B"};
    Structure.FDateFormats.SetValue("B", "Auto Detect");
    try {
        // "B" is second in the selection and so reads index 1, but the only row has just index 0.
        // The error is raised for the column that asks for detection.
        Structure.ReadSourceSample({{"2024-01-15"}});
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("TTableStruct.ReadSourceSample, FieldName: B FieldIndex: 1 >  Source Column "
                     "Count: 1 - 1",
                     Error.what());
    }
}

TEST(ReadSourceSample, AnAutoDetectColumnThatIsNotSelectedGetsTheDefaultFormat) {
    TTableStruct Structure;
    Structure.SetDBType("Oracle");
    Structure.FSelectedFieldNames = {"A"};
    Structure.FDateFormats.SetValue("Gone", "Auto Detect");
    Structure.ReadSourceSample({{"x"}});
    // "Gone" has no place in the selection, hence no sample column to read. It gets the parser's
    // default format, so that no "Auto Detect" marker is left behind.
    EXPECT_EQ(Structure.GetDateFormatParser().GetDefaultFormat(),
              Structure.FDateFormats.Value("Gone"));
}

TEST(DetectDateAndNumberFields, RebuildsDateFormatsAndNumericNames) {
    for (const char Separator : {'.', ','}) {
        SCOPED_TRACE(Separator);
        ScopedFormatSettings Pinned(SettingsWithSeparator(Separator));
        TTableStruct Structure;
        // The stale "Old" entries must vanish from both lists, which shows that they are rebuilt
        // and not added to.
        Structure.FDateFormats.SetValue("Old", "yyyy");
        Structure.FNumericFieldNames = {"Old"};
        Structure.FSelectedFieldNames = {"Id", "Born", "Price", "Name", "Month", "Extra"};
        Structure.DetectDateAndNumberFields({
            {"1", "2024-01-15", "1.5", "Ann", "202401"},
            {"2", "2023-12-31", "", "Bob", "202312"},
        });
        // "Price" counts as a number under both separators because "1.5" is read with "." whatever
        // the settings. "Extra" has index 5 in rows of five values and, unlike in
        // ReadSourceSampleForFieldTypes, raises no error.
        EXPECT_EQ((std::vector<std::string>{"Born=yyyy-mm-dd"}), Structure.FDateFormats.Strings());
        // "Extra" lies beyond the sample and is skipped; "yyyymm" digits count as numbers.
        EXPECT_EQ((std::vector<std::string>{"Id", "Price", "Month"}),
                  Structure.FNumericFieldNames.Strings());
    }
}

TEST(DetectDateAndNumberFields, DateFormatsAreTheKindsTranslation) {
    TTableStruct Structure;
    Structure.SetDBType("Oracle");
    Structure.FSelectedFieldNames = {"Seen"};
    Structure.DetectDateAndNumberFields({{"2024-01-15 10:20:30.123"}});
    // The expected text comes from the parser itself, so the test ties the stored format to the
    // translation without fixing Oracle's spelling.
    const std::string Expected =
        Structure.GetDateFormatParser().TranslateFormat("yyyy-mm-dd hh24:mi:ss.fff");
    EXPECT_EQ(Expected, Structure.FDateFormats.Value("Seen"));
}

TEST(DetectDateAndNumberFields, NothingHappensWithoutRows) {
    TTableStruct Structure;
    Structure.FSelectedFieldNames = {"A"};
    Structure.FDateFormats.SetValue("A", "yyyy-mm-dd");
    Structure.DetectDateAndNumberFields({});
    // An empty sample returns before the lists are rebuilt, so formats from earlier remain instead
    // of being cleared.
    EXPECT_EQ("yyyy-mm-dd", Structure.FDateFormats.Value("A"));
}
