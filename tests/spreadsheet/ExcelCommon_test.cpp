// Guards the Excel values shared by the XLS and XLSX code: date serials in both systems with
// the 1900 leap-year quirk, error codes both ways, RK numbers, code pages, built-in number
// formats (against the installed python3-xlrd and -openpyxl), the code tables, and the BIFF
// record framing and string reader over cut and lying input.
#include "spreadsheet/xls/ExcelCommon.h"

#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// Days since 30 December 1899 of a calendar date.
double Serial(int Y, unsigned M, unsigned D) {
    // January and February count as months of the year before, so a leap day falls at the end of
    // the counted year and needs no case of its own.
    Y -= M <= 2;
    // The 399 makes the division round down for years before 0, where C++ would round towards
    // zero, so the year within the era stays in 0 to 399.
    const int Era = (Y >= 0 ? Y : Y - 399) / 400;
    const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
    // March is month 0 and February month 11. The -3 wraps in unsigned arithmetic but the sum
    // comes out right, and 153/5 spreads the 30 and 31 day months.
    const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    // Worked through for 15 March 2023: era 5, year 23, day of year 14 give 8414 days into the
    // era, and 730485 + 8414 - 719468 = 19431 days after 1 January 1970. Adding 25569 moves the
    // start to 30 December 1899 and gives 45000, the serial the table below expects for that date.
    const int Days1970 = Era * 146097 + static_cast<int>(Doe) - 719468;
    return Days1970 + 25569.0;
}

// ---------------------------------------------------------------------------------------------

struct TDateCase {
    // The number as a workbook stores it; what day it means depends on Mode.
    double ExcelSerial;
    TsDateMode Mode;
    // Counted from 30 December 1899 in both modes, so a 1904 row differs from its stored serial by
    // 1462 days unless it is a time alone.
    double Expected;
};

// Each row is converted to a date and, except for serial 60, back again, so the two functions must
// stay exact inverses of each other.
TEST(ExcelCommon, DateSerialsInBothSystems) {
    // In the 1900 system the serials 1 to 59 gain one day and those from 61 on stay as they are: 1
    // January 1900 is serial 1 but day 2 here, while 1 March 1900 is 61 in both counts. In the
    // 1904 system 1462 is added, so 1 becomes 1463 and -5 becomes 1457, which is 27 December 1903.
    // The call below leaves out the third argument, and 0.75 then stays a bare time even in the
    // 1904 system.
    const TDateCase Cases[] = {
        {0.75, dm1900, 0.75},
        {0.75, dm1904, 0.75},
        {1, dm1900, Serial(1900, 1, 1)},
        {2, dm1900, Serial(1900, 1, 2)},
        {59, dm1900, Serial(1900, 2, 28)},
        {59.5, dm1900, Serial(1900, 2, 28) + 0.5},
        {60, dm1900, Serial(1900, 2, 28)}, // the phantom 29 February
        {61, dm1900, Serial(1900, 3, 1)},
        {45000, dm1900, Serial(2023, 3, 15)},
        {45000.75, dm1900, Serial(2023, 3, 15) + 0.75},
        {1, dm1904, Serial(1904, 1, 2)},
        {45000, dm1904, Serial(2027, 3, 16)},
        {-5, dm1904, Serial(1903, 12, 27)},
    };
    for (const TDateCase& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.ExcelSerial << " mode " << C.Mode);
        EXPECT_DOUBLE_EQ(ConvertExcelDateTimeToDateTime(C.ExcelSerial, C.Mode), C.Expected);
        // Serials 59 and 60 both read as 28 February 1900, so the way back can give just one of
        // them, and that is 59.
        if (C.ExcelSerial != 60) { // the phantom day cannot be written back
            EXPECT_DOUBLE_EQ(ConvertDateTimeToExcelDateTime(C.Expected, C.Mode), C.ExcelSerial);
        }
    }
}

// Below serial 1 the 1900 count names no day: a time alone under every format. The 1904 count
// starts on 1 January 1904, a day under a date format and a time alone under a format showing
// only a time (as gnumeric shows such cells).
TEST(ExcelCommon, SerialsBelowOneNameADayOnlyInThe1904SystemUnderADateFormat) {
    struct TCase {
        double ExcelSerial;
        TsDateMode Mode;
        // Passed as the third argument of the conversion; it stands for a cell format that shows a
        // time without a date.
        bool TimeAlone;
        double Expected;
    };
    // With the flag off, 0 in the 1904 system is 1 January 1904, day 1462; with it on, 0 stays 0.
    // From serial 1 on the flag changes nothing: 1 gives 1463 even for a time format. The 1900
    // rows below 1 come out the same with the flag on or off.
    const TCase Cases[] = {
        {0, dm1904, false, Serial(1904, 1, 1)},
        {0.5, dm1904, false, Serial(1904, 1, 1) + 0.5},
        {0, dm1904, true, 0},
        {0.5, dm1904, true, 0.5},
        {1, dm1904, true, Serial(1904, 1, 2)},
        {0, dm1900, false, 0},
        {0.25, dm1900, false, 0.25},
        {0.25, dm1900, true, 0.25},
        {61, dm1900, false, Serial(1900, 3, 1)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(::testing::Message()
                     << C.ExcelSerial << " mode " << C.Mode << " time alone " << C.TimeAlone);
        EXPECT_DOUBLE_EQ(ConvertExcelDateTimeToDateTime(C.ExcelSerial, C.Mode, C.TimeAlone),
                         C.Expected);
    }
}

TEST(ExcelCommon, UnknownDateModeRaisesExceptForTimes) {
    // A value from 0 up to 1 is a time in either system, so it is handed back before the mode
    // matters, even when the mode is unknown.
    EXPECT_DOUBLE_EQ(ConvertExcelDateTimeToDateTime(0.5, 2), 0.5);
    EXPECT_DOUBLE_EQ(ConvertDateTimeToExcelDateTime(0.5, 2), 0.5);
    try {
        ConvertExcelDateTimeToDateTime(100, 2);
        // FAIL records the failure and leaves the test function, so it is reached just when the
        // call above did not throw.
        FAIL();
    } catch (const ESpreadsheetError& E) {
        EXPECT_STREQ(E.what(), "Unknown date mode 2 in the workbook.");
    }
    try {
        // A negative value below 1 still raises: -3 is a day count, not a time, and cannot be
        // converted without a known mode.
        ConvertDateTimeToExcelDateTime(-3, 2);
        FAIL();
    } catch (const ESpreadsheetError& E) {
        EXPECT_STREQ(E.what(), "Unknown date mode 2 in the workbook.");
    }
}

// openpyxl counts the 1900 system the way Excel shows it.
TEST(ExcelCommon, DateSerialsMatchOpenpyxl) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    // The values 59, 60 and 61 sit around the phantom leap day, and the fractions check that the
    // time of day survives. All are 1 or more, so the special case of a time alone stays out of
    // this comparison.
    const double Serials[] = {1, 31, 59, 60, 61, 366, 4000.25, 45000.5, 2950000.75};
    std::ostringstream Py;
    // Seventeen significant digits bring a double through text unchanged. With the default of six,
    // 2950000.75 would reach Python as 2.95e+06.
    Py.precision(17);
    // The script prints two lines for each serial, the 1900 reading first and the 1904 reading
    // second, both as days since 30 December 1899, the same count our functions return.
    Py << "from openpyxl.utils.datetime import from_excel, CALENDAR_MAC_1904 as M\n"
          "import datetime\n"
          "B = datetime.datetime(1899, 12, 30)\n"
          "for s in (";
    // The comma after the last number is fine in a Python tuple, so the loop needs no special case
    // for the end.
    for (double S : Serials)
        Py << S << ",";
    Py << "):\n"
          "    for d in (from_excel(s), from_excel(s, M)):\n"
          "        print(repr((d - B).total_seconds() / 86400))\n";
    testsupport::WriteFile(testing::TempDir() + "/xlsdates.py", Py.str());
    int Rc = 0;
    // Standard error is joined to the output, so a Python traceback ends up in the message below
    // when the script fails.
    const std::string Out = testsupport::RunCommand(
        "/usr/bin/python3 " + testing::TempDir() + "/xlsdates.py 2>&1", &Rc);
    if (Rc != 0)
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-openpyxl is not usable: " + Out);
    std::istringstream In(Out);
    for (double S : Serials) {
        double D1900 = 0, D1904 = 0;
        // The order of reading must follow the order of printing in the script. Short or garbled
        // output stops the test here instead of comparing zeros.
        ASSERT_TRUE(In >> D1900 >> D1904) << Out;
        // The Python side goes through seconds and a division by 86400, so the last bits may
        // differ; 1e-9 of a day is under a tenth of a millisecond.
        EXPECT_NEAR(ConvertExcelDateTimeToDateTime(S, dm1900), D1900, 1e-9) << S;
        EXPECT_NEAR(ConvertExcelDateTimeToDateTime(S, dm1904), D1904, 1e-9) << S;
    }
}

TEST(ExcelCommon, ErrorCodesBothWays) {
    const std::pair<uint8_t, TsErrorValue> Table[] = {
        {0x00, errEmptyIntersection}, {0x07, errDivideByZero}, {0x0F, errWrongType},
        {0x17, errIllegalRef},        {0x1D, errWrongName},    {0x24, errOverflow},
        {0x2A, errArgError},
    };
    // Each pair is checked in both directions, so a code added to one function but not to the
    // other fails here once it is in the table.
    for (const auto& [Code, Err] : Table) {
        EXPECT_EQ(ExcelCodeToErrorValue(Code), Err) << int(Code);
        EXPECT_EQ(ErrorValueToExcelCode(Err), Code) << int(Err);
    }
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    // Each byte outside the table must give errOK, whatever a file holds.
    for (int B = 0; B < 256; ++B) {
        bool Known = false;
        for (const auto& Entry : Table)
            Known |= Entry.first == B;
        if (!Known) {
            EXPECT_EQ(ExcelCodeToErrorValue(static_cast<uint8_t>(B)), errOK) << B;
        }
    }
    // Values without an Excel code are written as 0, which is also the code of
    // errEmptyIntersection. A caller therefore cannot tell the two apart from the result and has
    // to test for errOK first.
    EXPECT_EQ(ErrorValueToExcelCode(errOK), 0);
    EXPECT_EQ(ErrorValueToExcelCode(errFormulaNotSupported), 0);
}

TEST(ExcelCommon, RKNumbers) {
    // An RK number that is not an integer holds the upper 32 bits of a double, with the lower ones
    // taken as zero. This works for 1.0, 100.0 and -2.5 because their low bits are all clear.
    const auto HighOf = [](double D) {
        return static_cast<uint32_t>(std::bit_cast<uint64_t>(D) >> 32);
    };
    // Bit 0 means divide by 100, bit 1 means the upper 30 bits are a signed integer. So 6 is
    // binary 110 and gives 1, 7 gives 1 / 100 = 0.01, and 4294967282 is -14 as a signed number,
    // which shifted right by two with its sign gives -4. The last two rows are the largest and
    // smallest 30-bit integers; a shift without the sign would spoil the negative one.
    const std::pair<uint32_t, double> Cases[] = {
        {6, 1.0},
        {7, 0.01},
        {3, 0.0},
        {4294967294u, -1},
        {4294967282u, -4},
        {HighOf(1.0), 1.0},
        {HighOf(100.0) | 1, 1.0},
        {HighOf(-2.5), -2.5},
        {0xFFFFFFFEu & ~1u, -1},
        {0x7FFFFFFEu, 536870911.0},
        {0x80000002u, -536870912.0},
    };
    for (const auto& [RK, Value] : Cases)
        EXPECT_DOUBLE_EQ(DecodeRKValue(RK), Value) << RK;
}

TEST(ExcelCommon, CodePagesToEncodings) {
    const std::pair<uint32_t, const char*> Known[] = {
        {437, "cp437"},
        {850, "cp850"},
        {852, "cp852"},
        {866, "cp866"},
        {874, "cp874"},
        {1200, "ucs2le"},
        {1250, "cp1250"},
        {1251, "cp1251"},
        {1252, "cp1252"},
        {1258, "cp1258"},
        {0x8001, "cp1252"},
        // Issue 43: the East Asian, Mac and other pages a file may name.
        {932, "cp932"},
        {936, "cp936"},
        {949, "cp949"},
        {950, "cp950"},
        {10000, "cp10000"},
        {0x8000, "cp10000"},
        {65001, "cp65001"},
        {1361, "cp1361"},
    };
    for (const auto& [Id, Name] : Known) {
        // The marker text shows that a hit really writes the name, and the last check in the loop
        // makes sure that every name given out also has a charset to decode with.
        std::string Got = "unchanged";
        EXPECT_TRUE(CodePageIdToName(Id, Got)) << Id;
        EXPECT_EQ(Got, Name);
        EXPECT_FALSE(CodePageToCharset(Got).empty()) << Got;
    }
    // 436, 1249 and 1259 lie right beside known pages and catch a range test that is off by one.
    // The last two would show an id cut to fewer bits. A miss must leave the caller's string
    // alone.
    for (uint32_t Id : {0u, 436u, 1249u, 1259u, 0xFFFFu, 0xFFFFFFFFu}) {
        std::string Got = "unchanged";
        EXPECT_FALSE(CodePageIdToName(Id, Got)) << Id;
        EXPECT_EQ(Got, "unchanged");
    }
    // An unknown name gives an empty charset, not a default. The fallback to cp1252 belongs to
    // CodePageToUtf8, as the last row of the table below shows.
    EXPECT_EQ(CodePageToCharset("cp999"), "");
    EXPECT_EQ(CodePageToCharset("utf8"), "");

    // Each code page decodes its own letters.
    const std::pair<const char*, std::pair<std::string, std::string>> Texts[] = {
        {"cp1252", {"Gr\xFC\xDF \x80", "Grüß €"}},
        {"cp1251", {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"}},
        {"cp1250", {"\x8A\x9E", "Šž"}},
        {"cp866", {"\x8F\xE0\xA8", "При"}},
        {"cp437", {"\x81\xE1", "üß"}},
        {"ucs2le", {std::string("A\0\x14\x20", 4), "A—"}},
        {"cp932", {"\x93\xfa\x96\x7b\x8c\xea", "日本語"}},
        {"cp936", {"\xd6\xd0\xce\xc4", "中文"}},
        {"cp949", {"\xc7\xd1\xb1\xb9\xbe\xee", "한국어"}},
        {"cp950", {"\xa4\xa4\xa4\xe5", "中文"}},
        {"cp874", {"\xc0\xd2\xc9\xd2", "ภาษา"}},
        {"cp1253", {"\xc5\xeb", "Ελ"}},
        {"cp1254", {"\xdd\xfe", "İş"}},
        {"cp1255", {"\xf9\xec", "של"}},
        {"cp1256", {"\xda\xd1", "عر"}},
        {"cp1257", {"\xc0\xe0", "Ąą"}},
        {"cp1258", {"\xd0\xf0", "Đđ"}},
        {"cp10000", {"\x8a\xa7", "äß"}},
        {"no such page", {"\xE9", "é"}}, // falls back to cp1252
    };
    // The ucs2le text is built with an explicit length because it contains a zero byte; its bytes
    // 14 20 are little-endian for U+2014, the dash.
    for (const auto& [Page, Pair] : Texts)
        EXPECT_EQ(CodePageToUtf8(Pair.first, Page), Pair.second) << Page;
    // A byte that has no character in the page never yields invalid UTF-8.
    EXPECT_EQ(CodePageToUtf8("a\x81", "cp1252"), "a\xEF\xBF\xBD");
}

TEST(ExcelCommon, BuiltinNumFormatsByIndex) {
    TFormatSettings FS;
    FS.CurrencyString = "€";
    // The old entry must be gone afterwards: the call rebuilds the list instead of adding to it,
    // or every index below would be off by one.
    std::vector<std::string> List{"stale"};
    AddExcelBuiltinNumFormats(List, FS, 163);
    // The third argument is the last index, not a count, so 163 gives 164 entries. ASSERT is
    // needed because the lines below index the list without a check.
    ASSERT_EQ(List.size(), 164u);
    // Minutes are spelled n here, so that m is left for months. The text of entry 13 is split in
    // two because a double question mark followed by a slash is a trigraph, which older C++ modes
    // turn into a backslash.
    const std::pair<int, std::string> Fixed[] = {
        {0, ""},
        {1, "0"},
        {4, "#,##0.00"},
        {9, "0%"},
        {11, "0.00E+00"},
        {13, "# ?"
             "?/??"},
        {37, "#,##0_);(#,##0)"},
        {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
        {42, "_(\"€\"* #,##0_);_(\"€\"* (#,##0);_(\"€\"* \"-\"_);_(@_)"},
        {44, "_(\"€\"* #,##0.00_);_(\"€\"* (#,##0.00);_(\"€\"* \"-\"??_);_(@_)"},
        {45, "nn:ss"},
        {46, "[h]:nn:ss"},
        {47, "nn:ss.z"},
        {48, "##0.0E+0"},
        {49, "@"},
    };
    for (const auto& [Index, Text] : Fixed)
        EXPECT_EQ(List[Index], Text) << Index;
    // The currency formats take the locale's symbol and pad a positive number for the
    // parenthesis; 15 is a fixed form, not the locale's long date.
    EXPECT_EQ(List[5], "\"€\"#,##0_);(\"€\"#,##0)");
    EXPECT_EQ(List[8], "\"€\"#,##0.00_);[Red](\"€\"#,##0.00)");
    EXPECT_EQ(List[15], "d-mmm-yy");
    // Entries 14 and 22 follow the locale settings, so they are compared with what the format
    // builder makes of the same settings and not with a fixed text.
    EXPECT_EQ(List[14], BuildDateTimeFormatString(nfShortDate, FS));
    EXPECT_EQ(List[22], BuildDateTimeFormatString(nfShortDateTime, FS));
    // The time entries 18 to 21 have no exact text checked in this test; here they just must not
    // be empty.
    for (int I : {5, 8, 14, 15, 18, 19, 20, 21, 22})
        EXPECT_FALSE(List[I].empty()) << I;
    // Issue 43: day-month and month-year have their own forms, not cuts of the short date.
    EXPECT_EQ(List[16], "d-mmm");
    EXPECT_EQ(List[17], "mmm-yy");
    for (int I = 23; I <= 26; ++I)
        EXPECT_TRUE(List[I].empty()) << I;
    // Issue 43: the East Asian ids show as the locale's dates and times.
    for (int I = 27; I <= 58; ++I) {
        // The ids 37 to 49 are fixed formats checked above. The jump happens inside the pass, so
        // 50 is checked in this same round and no id from 50 to 58 is missed.
        if (I == 37)
            I = 50;
        // Ids 32 to 35 are times; 27 to 31, 36 and 50 to 58 are dates.
        const bool Time = I >= 32 && I <= 35;
        EXPECT_EQ(List[I], BuildDateTimeFormatString(Time ? nfLongTime : nfShortDate, FS)) << I;
    }
    for (int I = 59; I <= 163; ++I)
        EXPECT_TRUE(List[I].empty()) << I;

    // A last index below 49 is raised to 49, so the built-in formats are always complete: 10 gives
    // 50 entries. The same call also shortens the longer list from before.
    AddExcelBuiltinNumFormats(List, FS, 10);
    EXPECT_EQ(List.size(), 50u);

    // An index from a file is checked before use.
    std::string Out = "x";
    // Unlike the code page lookup above, a miss here empties the output, so no earlier format text
    // can stay behind in it.
    EXPECT_FALSE(GetExcelBuiltinNumFormat(List, -1, Out));
    EXPECT_EQ(Out, "");
    EXPECT_FALSE(GetExcelBuiltinNumFormat(List, 50, Out));
    // The index does not fit in 32 bits, so it must be compared at its full width before it is
    // used on the list.
    EXPECT_FALSE(GetExcelBuiltinNumFormat(List, 0x7FFFFFFFFFLL, Out));
    EXPECT_TRUE(GetExcelBuiltinNumFormat(List, 49, Out));
    EXPECT_EQ(Out, "@");
}

// xlrd and openpyxl both carry Excel's own table; the locale-free entries must agree with it
// (the minutes code is "mm" there, "nn" in the model).
TEST(ExcelCommon, BuiltinNumFormatsMatchXlrdAndOpenpyxl) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    int Rc = 0;
    // The program sits in single quotes for the shell, so it uses double quotes for its own
    // strings and chr(92) and chr(9) for the backslash and the tab. Where the two Python tables
    // disagree it prints DIFFER, which matches no format and fails below; for 41 to 44 the xlrd
    // text is taken without that comparison.
    const std::string Out = testsupport::RunCommand(
        "/usr/bin/python3 -c 'import xlrd.formatting as f\n"
        "from openpyxl.styles.numbers import BUILTIN_FORMATS as B\n"
        "for i in (1,2,3,4,9,10,11,12,13,37,38,39,40,41,42,43,44,45,46,48,49):\n"
        "    a = f.std_format_strings[i]\n"
        "    b = B[i].replace(chr(92), \"\")\n"
        "    print(i, a if a == b or i in (41,42,43,44) else \"DIFFER\", sep=chr(9))' 2>&1",
        &Rc);
    if (Rc != 0)
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-xlrd or -openpyxl is not usable: " + Out);
    TFormatSettings FS;
    // The Python tables are written with the dollar sign, so the model has to use the same symbol
    // to be comparable.
    FS.CurrencyString = "$";
    std::vector<std::string> List;
    AddExcelBuiltinNumFormats(List, FS, 163);
    std::istringstream In(Out);
    std::string Line;
    int Count = 0;
    while (std::getline(In, Line)) {
        const size_t Tab = Line.find('\t');
        ASSERT_NE(Tab, std::string::npos) << Line;
        const int Index = std::stoi(Line.substr(0, Tab));
        std::string Expected = Line.substr(Tab + 1);
        // The model spells minutes "n" and quotes the currency.
        for (size_t P; (P = Expected.find("mm")) != std::string::npos;)
            Expected.replace(P, 2, "nn");
        // The replacement is six characters long, so the search goes on right behind it and finds
        // the next section's symbol.
        for (size_t P = 0; (P = Expected.find("_($*", P)) != std::string::npos; P += 6)
            Expected.replace(P, 4, "_(\"$\"*");
        EXPECT_EQ(List[Index], Expected) << Index;
        ++Count;
    }
    // Without this count, empty or shortened output would pass with few or no formats compared.
    // The script lists 21 indexes.
    EXPECT_EQ(Count, 21);
}

TEST(ExcelCommon, ExcelNumFormatParserSpellsAmPm) {
    TFormatSettings FS;
    {
        TsExcelNumFormatParser P("0.00", FS);
        EXPECT_EQ(P.GetFormatString(), "0.00");
    }
    {
        TsExcelNumFormatParser P("hh:nn ampm", FS);
        // The plain parser is given the same text, and its result goes into the trace to show what
        // the Excel parser started from.
        TsNumFormatParser Base("hh:nn ampm", FS);
        const std::string BaseText = Base.GetFormatString();
        SCOPED_TRACE(BaseText);
        const std::string Text = P.GetFormatString();
        EXPECT_EQ(Text.find("ampm"), std::string::npos);
        // The length test comes first because size() - 5 would wrap on a shorter text and make
        // substr throw instead of reporting a failed comparison.
        EXPECT_EQ(Text.size() >= 5 ? Text.substr(Text.size() - 5) : Text, "AM/PM");
    }
    {
        // A format already written with AM/PM must come out just as the plain parser gives it.
        TsExcelNumFormatParser P("h:nn AM/PM", FS);
        TsNumFormatParser Base("h:nn AM/PM", FS);
        EXPECT_EQ(P.GetFormatString(), Base.GetFormatString());
    }
}

TEST(ExcelCommon, LineAndFillCodes) {
    // Going from code to style and back to the same code proves that no two of the 13 codes share
    // a style.
    for (uint32_t Code = 1; Code <= 13; ++Code) {
        TsLineStyle S{};
        ASSERT_TRUE(ExcelCodeToLineStyle(Code, S)) << Code;
        EXPECT_EQ(LineStyleToExcelCode(S), Code);
    }
    // The start value is a real style, so a lookup that fails but still writes would be noticed.
    // Code 0 and the codes after 13 name no style.
    TsLineStyle S = lsDouble;
    EXPECT_FALSE(ExcelCodeToLineStyle(0, S));
    EXPECT_FALSE(ExcelCodeToLineStyle(14, S));
    EXPECT_FALSE(ExcelCodeToLineStyle(15, S));
    EXPECT_EQ(S, lsDouble);

    const std::pair<TsFillStyle, uint8_t> Fills[] = {
        {fsNoFill, 0},
        {fsSolidFill, 1},
        {fsGray75, 3},
        {fsGray50, 2},
        {fsGray25, 4},
        {fsGray12, 17},
        {fsGray6, 18},
        {fsStripeHor, 5},
        {fsStripeVert, 6},
        {fsStripeDiagUp, 8},
        {fsStripeDiagDown, 7},
        {fsThinStripeHor, 11},
        {fsThinStripeVert, 12},
        {fsThinStripeDiagUp, 14},
        {fsThinStripeDiagDown, 13},
        {fsHatchDiag, 9},
        {fsThinHatchDiag, 16},
        {fsThickHatchDiag, 10},
        {fsThinHatchHor, 15},
    };
    // Both directions are read from the one table. The codes do not follow the order of the
    // styles, so neither can be worked out from the other by arithmetic.
    for (const auto& [Style, Code] : Fills) {
        EXPECT_EQ(FillStyleToExcelCode(Style), Code) << int(Style);
        TsFillStyle Back{};
        ASSERT_TRUE(ExcelCodeToFillStyle(Code, Back));
        EXPECT_EQ(Back, Style);
    }
    // 19 is the first code after the last pattern, 18. The style passed in must survive each
    // refused code.
    TsFillStyle F = fsGray6;
    for (uint32_t Bad : {19u, 63u, 0xFFFFFFFFu})
        EXPECT_FALSE(ExcelCodeToFillStyle(Bad, F)) << Bad;
    EXPECT_EQ(F, fsGray6);
}

TEST(ExcelCommon, PaperSizes) {
    TsPaperSize P{};
    // Sizes are in millimetres and upright: 9 is A4 with 210 by 297, and 1 is Letter, 11 inches or
    // 279.4 mm high.
    ASSERT_TRUE(GetExcelPaperSize(9, P));
    EXPECT_DOUBLE_EQ(P.Width, 210);
    EXPECT_DOUBLE_EQ(P.Height, 297);
    ASSERT_TRUE(GetExcelPaperSize(1, P));
    EXPECT_DOUBLE_EQ(P.Height, 279.4);
    ASSERT_TRUE(GetExcelPaperSize(52, P));
    // This is 11.6875 inches times 25.4, so the table must keep the fraction and not round to
    // whole millimetres.
    EXPECT_DOUBLE_EQ(P.Width, 296.8625);
    ASSERT_TRUE(GetExcelPaperSize(90, P));
    EXPECT_DOUBLE_EQ(P.Width, 304.8);
    // These codes include gaps inside the table as well as both ends, so a plain range test would
    // not be enough.
    for (uint32_t None : {0u, 48u, 49u, 71u, 74u, 84u, 87u, 91u, 65535u})
        EXPECT_FALSE(GetExcelPaperSize(None, P)) << None;
    EXPECT_EQ(FindExcelPaperSize(210, 297), 9);
    // A page lying on its side finds the same code as the upright one.
    EXPECT_EQ(FindExcelPaperSize(297, 210), 9);
    EXPECT_EQ(FindExcelPaperSize(215.9, 279.4), 1);
    // 0 means that no size fits. It cannot be mistaken for a paper, since the lookup above refuses
    // code 0.
    EXPECT_EQ(FindExcelPaperSize(1, 1), 0);
}

// ---------------------------------------------------------------------------------------------
// Record framing

TEST(ExcelCommon, RecordWalkReadsBodiesAndStopsCleanly) {
    const std::string Data =
        Rec(0x0809, Word(0x0600) + Word(0x0010)) + Rec(0x0203, "") + Rec(0x000A, "");
    TsBIFFStream S(Data);
    ASSERT_TRUE(S.NextRecord());
    EXPECT_EQ(S.Header().ID, 0x0809);
    EXPECT_EQ(S.RemainingBytes(), 4u);
    // Two of the four body bytes are left unread on purpose, to show that the next call still
    // lands on the following header.
    EXPECT_EQ(S.ReadWord(), 0x0600);
    ASSERT_TRUE(S.NextRecord()); // the rest of the body is skipped
    EXPECT_EQ(S.Header().ID, 0x0203);
    EXPECT_EQ(S.RemainingBytes(), 0u);
    ASSERT_TRUE(S.NextRecord());
    EXPECT_EQ(S.Header().ID, 0x000A);
    EXPECT_FALSE(S.NextRecord());
    // Asking again after the end gives false again and does not raise, so a reading loop may
    // safely test twice.
    EXPECT_FALSE(S.NextRecord());
}

TEST(ExcelCommon, RecordFramingOverCutInput) {
    const std::string Good = Rec(0x0203, std::string(14, '\x01')) + Rec(0x000A, "");
    // Every cut inside a header or a body raises; cuts between records end cleanly.
    for (size_t Len = 0; Len <= Good.size(); ++Len) {
        SCOPED_TRACE(Len);
        // A header takes 4 bytes, so the first record ends at 4 + 14 = 18 and the empty second one
        // at 18 + 4 = 22.
        const bool Clean = Len == 0 || Len == 18 || Len == 22;
        TsBIFFStream S(std::string_view(Good).substr(0, Len));
        // The walk both steps and skips, so the error counts whether the header or the body turns
        // out to be cut.
        auto Walk = [&] {
            while (S.NextRecord())
                S.SkipRest();
        };
        if (Clean)
            EXPECT_NO_THROW(Walk());
        else
            EXPECT_THROW(Walk(), ESpreadsheetReadError);
    }
}

TEST(ExcelCommon, ReadsStayInsideTheRecordBody) {
    // A NUMBER record whose body is two bytes short: the double must not come from the next
    // record.
    const std::string Data = Rec(0x0203, std::string(12, '\0')) + Rec(0x0203, std::string(14, 'x'));
    TsBIFFStream S(Data);
    ASSERT_TRUE(S.NextRecord());
    // This leaves 6 of the 12 bytes, two fewer than a double needs.
    S.Skip(6);
    EXPECT_THROW(S.ReadDouble(), ESpreadsheetReadError);
    TsBIFFStream T(Data);
    ASSERT_TRUE(T.NextRecord());
    // A refused read must not move the position: after the two failures here all 12 bytes can
    // still be read, and only then is the body used up.
    EXPECT_THROW(T.ReadBytes(13), ESpreadsheetReadError);
    // The largest 32-bit count would wrap to a small position if it were added in 32 bits before
    // the check.
    EXPECT_THROW(T.Skip(0xFFFFFFFFu), ESpreadsheetReadError);
    EXPECT_EQ(T.ReadBytes(12).size(), 12u);
    EXPECT_THROW(T.ReadByte(), ESpreadsheetReadError);
    try {
        TsBIFFStream U(Data);
        U.NextRecord();
        U.ReadBytes(20);
        FAIL();
    } catch (const ESpreadsheetReadError& E) {
        // The message must name the record by its hexadecimal id, so that a broken file can be
        // traced to the place.
        EXPECT_NE(std::string(E.what()).find("0203"), std::string::npos) << E.what();
    }
}

TEST(ExcelCommon, WideStringsAcrossContinueRecords) {
    // Ten 8-bit characters split after six; the CONTINUE body starts with its option byte.
    {
        // The length is given for the option byte because a literal starting with a zero byte
        // would otherwise make an empty string.
        const std::string Data = Rec(0x00FD, std::string("\x00", 1) + "abcdef") +
                                 Rec(0x003C, std::string("\x00", 1) + "ghij");
        TsBIFFStream S(Data);
        ASSERT_TRUE(S.NextRecord());
        EXPECT_EQ(S.ReadUnicodeString(10), "abcdefghij");
        // The string read has taken the CONTINUE record with it, so the walk does not meet it
        // again as a record of its own.
        EXPECT_FALSE(S.NextRecord());
    }
    // The split goes on in 16-bit characters.
    {
        // The count of 4 is in characters, not bytes: two of one byte each, then, after option
        // byte 1, two of two bytes, U+2014 and A.
        const std::string Data = Rec(0x00FD, std::string("\x00", 1) + "ab") +
                                 Rec(0x003C, std::string("\x01\x14\x20\x41\x00", 5));
        TsBIFFStream S(Data);
        ASSERT_TRUE(S.NextRecord());
        EXPECT_EQ(S.ReadUnicodeString(4), "ab—A");
    }
    // Another record where the rest should be.
    {
        const std::string Data = Rec(0x00FD, std::string("\x00", 1) + "abcdef") +
                                 Rec(0x0203, std::string("\x00", 1) + "ghij");
        TsBIFFStream S(Data);
        ASSERT_TRUE(S.NextRecord());
        try {
            S.ReadUnicodeString(10);
            FAIL();
        } catch (const ESpreadsheetReadError& E) {
            EXPECT_STREQ(E.what(), "[TsSpreadBIFF8Reader.ReadWideString] CONTINUE record "
                                   "expected, but not found.");
        }
    }
    // The data end where the rest should be.
    {
        const std::string Data = Rec(0x00FD, std::string("\x00", 1) + "abc");
        TsBIFFStream S(Data);
        ASSERT_TRUE(S.NextRecord());
        EXPECT_THROW(S.ReadUnicodeString(10), ESpreadsheetReadError);
    }
    // Rich-text runs that start right at a record boundary.
    {
        // Option bit 8 announces formatting runs, with their number in the word that follows. The
        // runs in the CONTINUE body have no option byte before them, since that byte is repeated
        // for characters alone.
        const std::string Data = Rec(0x00FD, std::string("\x08", 1) + Word(2) + "xyz") +
                                 Rec(0x003C, Word(0) + Word(5) + Word(2) + Word(6));
        TsBIFFStream S(Data);
        ASSERT_TRUE(S.NextRecord());
        TsRichTextParams Runs;
        EXPECT_EQ(S.ReadUnicodeString(3, &Runs), "xyz");
        ASSERT_EQ(Runs.size(), 2u);
        // The file counts characters from 0 and the model from 1, so the stored starts 0 and 2
        // become 1 and 3; the second number is the font index.
        EXPECT_EQ(Runs[0], (TsRichTextParam{1, 5, -1}));
        EXPECT_EQ(Runs[1], (TsRichTextParam{3, 6, -1}));
    }
    // Extended data are skipped; a size larger than the data raises.
    {
        // Option bit 4 announces extended data, with a 4-byte size before the characters and the
        // data after them. Reading z next proves that exactly the three bytes were skipped.
        const std::string Data =
            Rec(0x00FD, std::string("\x04", 1) + std::string("\x03\0\0\0", 4) + "hi" + "EXT" + "z");
        TsBIFFStream S(Data);
        ASSERT_TRUE(S.NextRecord());
        EXPECT_EQ(S.ReadUnicodeString(2), "hi");
        EXPECT_EQ(S.ReadByte(), 'z');
        // The size claims 0x7FFFFFFF bytes where none follow, so it has to be checked against the
        // data before it is used.
        const std::string Lying =
            Rec(0x00FD, std::string("\x04", 1) + std::string("\xFF\xFF\xFF\x7F", 4) + "hi");
        TsBIFFStream L(Lying);
        ASSERT_TRUE(L.NextRecord());
        EXPECT_THROW(L.ReadUnicodeString(2), ESpreadsheetReadError);
    }
    // Lone surrogates and Latin-1 bytes come out as valid UTF-8.
    {
        const std::string Data = Rec(0x00FD, std::string("\x01\x00\xD8\x41\x00", 5)) +
                                 Rec(0x00FD, std::string("\x00\xE9", 2));
        TsBIFFStream S(Data);
        ASSERT_TRUE(S.NextRecord());
        // D800 without its partner becomes U+FFFD. The literal is split because the A would
        // otherwise be read as another hex digit of the escape before it.
        EXPECT_EQ(S.ReadUnicodeString(2), "\xEF\xBF\xBD"
                                          "A");
        ASSERT_TRUE(S.NextRecord());
        EXPECT_EQ(S.ReadUnicodeString(1), "é");
    }
}

TEST(ExcelCommon, ShortAndByteStrings) {
    const std::string Data = Rec(0x0204, std::string("\x03\x00", 2) + "abc" + Word(2) +
                                             std::string("\x00", 1) + "de" + "\x02\xCF\xF0");
    TsBIFFStream S(Data);
    ASSERT_TRUE(S.NextRecord());
    // With true the length is one byte, with false it is a 16-bit word; an option byte follows in
    // both cases.
    EXPECT_EQ(S.ReadString(true), "abc");
    EXPECT_EQ(S.ReadString(false), "de");
    // ReadByteString reads no length itself, so the caller takes it from the record first.
    // Afterwards the body is empty and one more byte must raise.
    const uint8_t Len = S.ReadByte();
    EXPECT_EQ(S.ReadByteString(Len, "cp1251"), "Пр");
    EXPECT_THROW(S.ReadByteString(1, "cp1251"), ESpreadsheetReadError);
}

} // namespace
