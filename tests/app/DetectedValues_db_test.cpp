// Guards what a load stores from values it has to read or detect, run by the built KestrovaCmd
// against the stand-in: sheet cells read as the numbers, dates, times and durations they hold (not
// as their display formats show them, unless a text column asks for that), "Auto Detect" date
// formats that read every sample value (an
// ambiguous column and values no one format reads are told in the log, the chosen format always),
// two-digit years in the nearer century, spreadsheet serials as the sheets count them, and JSON
// numbers with leading zeros refused where they stand.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/StandinDb.h"
#include "tests/common/BuildTreeCache.h"
#include "tests/common/FileLock.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

/// One load: the source file (text, or for a sheet the openpyxl lines that fill worksheet ws),
/// the table it goes to, the fields, what the table then holds and what the log says.
struct TLoadCase {
    const char* Name;
    const char* Kind; // "CSV", "JSON" or "XLSX"
    std::string Source;
    std::string Columns;
    std::string Fields;
    std::string Select;
    TRows Stored;
    int Exit;
    std::vector<std::string> Logged;
    /// Its source is large: built only in the process that runs its row.
    bool Large = false;
};

std::string SourceKeys(const std::string& Kind) {
    if (Kind == "CSV")
        return "ConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=utf8\n"
               "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n";
    if (Kind == "JSON")
        return "ConvertType=JsonToTable\nSourceType=Json\nSourceEncodingName=utf8\n"
               "DataItem=rows\nSublevel=1\n";
    return "ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\n";
}

std::string Csv(const std::string& Header, const std::vector<std::string>& Dates) {
    std::string Text = Header + "\n";
    for (size_t Index = 0; Index < Dates.size(); ++Index)
        Text += std::to_string(Index + 1) + "," + Dates[Index] + "\n";
    return Text;
}

/// Rows of an ID and a date text, in order.
TRows Dated(const std::vector<std::string>& Dates) {
    TRows Rows;
    for (size_t Index = 0; Index < Dates.size(); ++Index)
        Rows.push_back({std::to_string(Index + 1), Dates[Index]});
    return Rows;
}

const std::string DateColumns = "ID NUMBER(10), D DATE";
const std::string DateFields = "ID#NUMBER(10)##|D#DATE#Auto Detect#";
const std::string DateSelect = "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS')";
const std::string NumberColumns = "ID NUMBER(10), N NUMBER";
const std::string NumberFields = "ID#NUMBER(10)##|N#NUMBER##";
const std::string NumberSelect = "ID, to_char(N)";

/// The cases; without Whole the large sources are left empty.
std::vector<TLoadCase> BuildDetectedLoadCases(bool Whole) {
    std::vector<std::string> MarchDaysUpTo10;
    for (int Day = 1; Day <= 10; ++Day)
        MarchDaysUpTo10.push_back((Day < 10 ? "0" : "") + std::to_string(Day) + "/03/2024");
    std::vector<std::string> DayAbove12First = {"13/02/2024"};
    DayAbove12First.insert(DayAbove12First.end(), MarchDaysUpTo10.begin(),
                           MarchDaysUpTo10.end() - 1);
    std::vector<std::string> Day13InRow11 = MarchDaysUpTo10;
    Day13InRow11.push_back("13/02/2024");
    std::vector<std::string> OneOtherLayout;
    for (int Day = 1; Day <= 9; ++Day)
        OneOtherLayout.push_back("2024-01-0" + std::to_string(Day));
    OneOtherLayout.push_back("03/04/2024");

    std::vector<std::string> WholeSecondsThenFraction;
    TRows WholeSecondsThenFractionStored;
    std::vector<std::string> MidnightsThenTime;
    for (int Day = 1; Day <= 12; ++Day) {
        const std::string Date =
            "2024-01-" + std::string(Day < 10 ? "0" : "") + std::to_string(Day);
        WholeSecondsThenFraction.push_back(Date + " 10:00:00");
        WholeSecondsThenFractionStored.push_back({std::to_string(Day), Date + " 10:00:00.000"});
        MidnightsThenTime.push_back(Date);
    }
    WholeSecondsThenFraction.push_back("2024-01-20 10:00:00.250");
    WholeSecondsThenFractionStored.push_back({"13", "2024-01-20 10:00:00.250"});
    MidnightsThenTime.push_back("2024-01-13 10:30:00");
    TRows MidnightsThenTimeStored = Dated(MidnightsThenTime);
    for (size_t Index = 0; Index + 1 < MidnightsThenTimeStored.size(); ++Index)
        MidnightsThenTimeStored[Index][1] += " 00:00:00";

    // Past the rows the detection reads, a value its format does not read.
    std::string PastTheSample = "ID,TS\n";
    TRows PastTheSampleStored;
    for (int64_t Row = 1; Whole && Row <= 100000; ++Row) {
        PastTheSample += std::to_string(Row) + ",2024-01-01 10:00:00\n";
        PastTheSampleStored.push_back({std::to_string(Row), "2024-01-01 10:00:00.000"});
    }
    PastTheSample += "100001,2024-01-20 10:00:00.250\n";
    // The server's reading takes other punctuation: the detected format's does not.
    PastTheSample += "100002,2024/01/20 10:00:00\n";
    // Written digit for digit in the format, but no day of the calendar.
    PastTheSample += "100003,2024-02-30 10:00:00\n";
    // Seconds that also read as a zone offset ("10:00:43" as 10:00:4 and +3): the format taken
    // among two is checked as well.
    std::string PastAmbiguousSample = "ID,TS\n";
    TRows PastAmbiguousSampleStored;
    for (int64_t Row = 1; Whole && Row <= 100000; ++Row) {
        char Text[32];
        std::snprintf(Text, sizeof Text, "2024-01-%02d 10:00:%02d", static_cast<int>(1 + Row % 28),
                      static_cast<int>(Row % 60));
        PastAmbiguousSample += std::to_string(Row) + "," + Text + "\n";
        PastAmbiguousSampleStored.push_back({std::to_string(Row), std::string(Text) + ".000"});
    }
    PastAmbiguousSample += "100001,2024-01-20 10:00:00.250\n";

    std::vector<std::string> ZonedTimes;
    TRows ZonedTimesStored;
    for (int Day = 1; Day <= 9; ++Day) {
        ZonedTimes.push_back("2024-01-0" + std::to_string(Day) + "T10:00:00Z");
        ZonedTimesStored.push_back({std::to_string(Day), "2024-01-0" + std::to_string(Day)});
    }
    ZonedTimes.push_back("2024-01-10T10:00:00+02:00");
    ZonedTimesStored.push_back({"10", "2024-01-10"});

    std::vector<std::string> DayFirstStored = {"2024-02-13 00:00:00"};
    for (int Day = 1; Day <= 9; ++Day)
        DayFirstStored.push_back("2024-03-0" + std::to_string(Day) + " 00:00:00");
    std::vector<std::string> Day13InRow11Stored;
    for (int Day = 1; Day <= 10; ++Day)
        Day13InRow11Stored.push_back("2024-03-" + std::string(Day < 10 ? "0" : "") +
                                     std::to_string(Day) + " 00:00:00");
    Day13InRow11Stored.push_back("2024-02-13 00:00:00");
    std::vector<std::string> MonthFirstStored;
    for (int Month = 1; Month <= 10; ++Month)
        MonthFirstStored.push_back("2024-" + std::string(Month < 10 ? "0" : "") +
                                   std::to_string(Month) + "-03 00:00:00");
    TRows OneOtherLayoutStored;
    for (int Day = 1; Day <= 9; ++Day)
        OneOtherLayoutStored.push_back(
            {std::to_string(Day), "2024-01-0" + std::to_string(Day) + " 00:00:00"});

    return {
        {"sheet numbers, date-times, times and dates hold their values",
         "XLSX",
         "ws.append(['ID', 'N', 'X', 'TS', 'T', 'D'])\n"
         "rows = [(4111111111111111, 0.1 + 0.2, datetime.datetime(2024, 2, 1, 13, 45, 30, 123000),"
         " datetime.time(0, 0, 1), datetime.date(2024, 2, 1)),\n"
         "        (5500000000000004, 1234.5, datetime.datetime(2024, 2, 1, 13, 45, 30),"
         " datetime.time(23, 59, 59), datetime.date(2024, 2, 2)),\n"
         "        (7, 1e-7, datetime.datetime(2024, 2, 3), datetime.time(12, 0),"
         " datetime.datetime(2024, 2, 3, 13, 45, 30)),\n"
         "        (4111111111111111.0, 1.1 * 1.1, datetime.datetime(2024, 2, 29, 23, 59, 59, "
         "999000),"
         " datetime.time(23, 59, 59, 999000), datetime.date(2024, 2, 29))]\n"
         "for i, (n, x, ts, t, d) in enumerate(rows, 1):\n"
         "    ws.append([i, n, x, ts, t, d])\n"
         "    r = ws.max_row\n"
         "    ws.cell(r, 2).number_format = '0'\n"
         "    ws.cell(r, 3).number_format = '#,##0'\n"
         "    ws.cell(r, 4).number_format = 'yyyy-mm-dd hh:mm:ss'\n"
         "    ws.cell(r, 5).number_format = 'hh:mm'\n"
         "    ws.cell(r, 6).number_format = 'dd/mm/yyyy'\n",
         "ID NUMBER(10), N NUMBER(20), X NUMBER, TS TIMESTAMP(3), T VARCHAR2(20), D DATE",
         "ID#NUMBER(10)##|N#NUMBER(20)##|X#NUMBER##|TS#TIMESTAMP(3)#Auto Detect#|"
         "T#VARCHAR2(20)##|D#DATE#Auto Detect#",
         "ID, N, cast(X as varchar2(40)), to_char(TS, 'YYYY-MM-DD HH24:MI:SS.FF3'), T, "
         "to_char(D, 'YYYY-MM-DD HH24:MI:SS')",
         // X is read through Oracle's number-to-text cast, which writes no zero before the point.
         {{"1", "4111111111111111", ".30000000000000004", "2024-02-01 13:45:30.123", "00:00:01",
           "2024-02-01 00:00:00"},
          {"2", "5500000000000004", "1234.5", "2024-02-01 13:45:30.000", "23:59:59",
           "2024-02-02 00:00:00"},
          {"3", "7", ".0000001", "2024-02-03 00:00:00.000", "12:00:00", "2024-02-03 13:45:30"},
          {"4", "4111111111111111", "1.2100000000000002", "2024-02-29 23:59:59.999", "23:59:59.999",
           "2024-02-29 00:00:00"}},
         ExitSucceeded,
         {}},
        {"sheet durations keep their hours and are never dates",
         "XLSX",
         "ws.append(['ID', 'H', 'M', 'HS'])\n"
         "td = datetime.timedelta\n"
         "rows = [(td(hours=36), td(minutes=90, seconds=30),"
         " td(days=3, hours=1, minutes=2, seconds=3, milliseconds=250)),\n"
         "        (td(seconds=1), td(0), td(hours=-12))]\n"
         "for i, row in enumerate(rows, 1):\n"
         "    ws.append([i] + list(row))\n"
         "    for col, fmt in ((2, '[h]:mm'), (3, '[mm]:ss'), (4, '[h]:mm:ss')):\n"
         "        ws.cell(ws.max_row, col).number_format = fmt\n",
         "ID NUMBER(10), H VARCHAR2(20), M VARCHAR2(20), HS VARCHAR2(20)",
         "ID#NUMBER(10)##|H#VARCHAR2(20)##|M#VARCHAR2(20)##|HS#VARCHAR2(20)##",
         "ID, H, M, HS",
         {{"1", "36:00:00", "01:30:30", "73:02:03.250"},
          {"2", "00:00:01", "00:00:00", "-12:00:00"}},
         ExitSucceeded,
         {}},
        {"a text column with the format Shown Text takes what the sheet shows",
         "XLSX",
         "ws.append(['ID', 'N', 'NS', 'D', 'DS', 'T', 'TS', 'H', 'HS'])\n"
         "rows = [(1234.5, '#,##0.00', datetime.date(2024, 2, 1), datetime.time(0, 0, 1),"
         " datetime.timedelta(hours=36)),\n"
         "        (0.1 + 0.2, '0.00', datetime.date(2024, 12, 31), datetime.time(23, 59, 59),"
         " datetime.timedelta(minutes=5))]\n"
         "for i, (n, nf, d, t, h) in enumerate(rows, 1):\n"
         "    ws.append([i, n, n, d, d, t, t, h, h])\n"
         "    for col, fmt in ((2, nf), (3, nf), (4, 'dd/mm/yyyy'), (5, 'dd/mm/yyyy'),"
         " (6, 'hh:mm'), (7, 'hh:mm'), (8, '[h]:mm'), (9, '[h]:mm')):\n"
         "        ws.cell(ws.max_row, col).number_format = fmt\n"
         "ws.append([3, 'text', 'text', None, None, None, None, None, None])\n",
         "ID NUMBER(10), N VARCHAR2(30), NS VARCHAR2(30), D VARCHAR2(30), DS VARCHAR2(30), "
         "T VARCHAR2(30), TS NVARCHAR2(30), H VARCHAR2(30), HS CLOB",
         "ID#NUMBER(10)##|N#VARCHAR2(30)##|NS#VARCHAR2(30)#Shown Text#|D#VARCHAR2(30)##|"
         "DS#VARCHAR2(30)#shown text#|T#VARCHAR2(30)##|TS#NVARCHAR2(30)#Shown Text#|"
         "H#VARCHAR2(30)##|HS#CLOB#Shown Text#",
         "ID, N, NS, D, DS, T, TS, H, HS",
         {{"1", "1234.5", "1,234.50", "2024-02-01", "01/02/2024", "00:00:01", "00:00", "36:00:00",
           "36:00"},
          {"2", "0.30000000000000004", "0.30", "2024-12-31", "31/12/2024", "23:59:59", "23:59",
           "00:05:00", "0:05"},
          {"3", "text", "text", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"}},
         ExitSucceeded,
         {}},
        {"a column that is no text column cannot take the shown text",
         "XLSX",
         "ws.append(['ID', 'N'])\nws.append([1, 1234.5])\nws['B2'].number_format = '#,##0.00'\n",
         "ID NUMBER(10), N NUMBER",
         "ID#NUMBER(10)##|N#NUMBER#Shown Text#",
         "ID, N",
         {},
         ExitItemsFailed,
         {"The column N of ", " has the format \"Shown Text\", which only a text column takes; it "
                              "is NUMBER"}},
        {"a day above 12 in the first value makes the column day-first",
         "CSV",
         Csv("ID,D", DayAbove12First),
         DateColumns,
         DateFields,
         DateSelect,
         Dated(DayFirstStored),
         ExitSucceeded,
         {"[info]\tColumn D of ",
          ": the date format DD/MM/YYYY was detected from 10 sample values."}},
        {"days up to 12 only: the ambiguity and the format taken are told",
         "CSV",
         Csv("ID,D", MarchDaysUpTo10),
         DateColumns,
         DateFields,
         DateSelect,
         Dated(MonthFirstStored),
         ExitSucceeded,
         {" is ambiguous: its 10 sample values read as MM/DD/YYYY and as DD/MM/YYYY; the date "
          "format "
          "MM/DD/YYYY was taken, as the first in the detection order."}},
        {"a day above 12 in row 11 settles the order of every row",
         "CSV",
         Csv("ID,D", Day13InRow11),
         DateColumns,
         DateFields,
         DateSelect,
         Dated(Day13InRow11Stored),
         ExitSucceeded,
         {"the date format DD/MM/YYYY was detected from 11 sample values."}},
        {"one value of another layout is refused, the others stored",
         "CSV",
         Csv("ID,D", OneOtherLayout),
         DateColumns,
         DateFields,
         DateSelect,
         OneOtherLayoutStored,
         ExitItemsFailed,
         {": no one date format reads all its 10 sample values; the date format YYYY-MM-DD was "
          "taken, which reads the most, 9 of them, but not '03/04/2024'; rows it does not read are "
          "refused."}},
        {"a two-digit year under a four-digit year format is refused",
         "CSV",
         Csv("ID,D", {"15/01/2024", "16/01/2024", "1/1/24", "17/01/2024"}),
         DateColumns,
         DateFields,
         DateSelect,
         {{"1", "2024-01-15 00:00:00"}, {"2", "2024-01-16 00:00:00"}, {"4", "2024-01-17 00:00:00"}},
         ExitItemsFailed,
         {"The date '1/1/24' writes its year with two digits, which the date format DD/MM/YYYY "
          "reads as a four-digit year",
          "1 rows can not convert."}},
        {"a value the taken format does not read is refused, as the log says",
         "CSV",
         Csv("ID,D", {"13/02/2024", "14/02/2024", "15-01-2024", "16/02/2024"}),
         DateColumns,
         DateFields,
         DateSelect,
         {{"1", "2024-02-13 00:00:00"}, {"2", "2024-02-14 00:00:00"}, {"4", "2024-02-16 00:00:00"}},
         ExitItemsFailed,
         {"which reads the most, 3 of them, but not '15-01-2024'; rows it does not read are "
          "refused.",
          "The date '15-01-2024' of column D is not written in the date format DD/MM/YYYY",
          "1 rows can not convert."}},
        {"a date whose year stands first under a day-first format is named as such",
         "CSV",
         Csv("ID,D", {"13/02/2024", "14/02/2024", "2024-01-15", "16/02/2024"}),
         DateColumns,
         "ID#NUMBER(10)##|D#DATE#DD/MM/YYYY#",
         DateSelect,
         {{"1", "2024-02-13 00:00:00"}, {"2", "2024-02-14 00:00:00"}, {"4", "2024-02-16 00:00:00"}},
         ExitItemsFailed,
         {"The date '2024-01-15' is not written in the date format DD/MM/YYYY of its column",
          "1 rows can not convert."}},
        {"four-digit whole numbers in a text are years, and the log says so",
         "CSV",
         Csv("ID,D", {"2024", "2023", "1999"}),
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"2024-01-01 00:00:00", "2023-01-01 00:00:00", "1999-01-01 00:00:00"}),
         ExitSucceeded,
         {"sample values read as YYYY and as ", "; the date format YYYY was taken"}},
        {"whole numbers no year reading fits are serial days",
         "CSV",
         Csv("ID,D", {"2024", "45356"}),
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"1905-07-16 00:00:00", "2024-03-05 00:00:00"}),
         ExitSucceeded,
         {}},
        // openpyxl reads the number cells as these days (openpyxl.utils.datetime.from_excel).
        {"a sheet's number cells are serial days, and the log says so",
         "XLSX",
         "ws.append(['ID', 'D'])\n"
         "for i, v in enumerate([2024, 2023, 1999], 1):\n"
         "    ws.append([i, v])\n",
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"1905-07-16 00:00:00", "1905-07-15 00:00:00", "1905-06-21 00:00:00"}),
         ExitSucceeded,
         {"sample values are number cells of the sheet, read as serial days"}},
        {"a sheet's text cells of four digits are years",
         "XLSX",
         "ws.append(['ID', 'D'])\n"
         "for i, v in enumerate(['2024', '2023', '1999'], 1):\n"
         "    ws.append([i, v])\n",
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"2024-01-01 00:00:00", "2023-01-01 00:00:00", "1999-01-01 00:00:00"}),
         ExitSucceeded,
         {"sample values read as YYYY and as ", "; the date format YYYY was taken"}},
        {"times of a 12-hour clock without seconds",
         "CSV",
         Csv("ID,D", {"01/05/2024 01:30 PM", "01/06/2024 12:45 AM"}),
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"2024-01-05 13:30:00", "2024-01-06 00:45:00"}),
         ExitSucceeded,
         {}},
        {"a year-first date with a 12-hour clock without seconds",
         "CSV",
         Csv("ID,D", {"2024-01-05 01:30 PM", "2024-01-06 11:05 AM"}),
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"2024-01-05 13:30:00", "2024-01-06 11:05:00"}),
         ExitSucceeded,
         {}},
        {"a month name and a year",
         "CSV",
         Csv("ID,D", {"Jan 2024", "Feb 2024", "Dec 1999"}),
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"2024-01-01 00:00:00", "2024-02-01 00:00:00", "1999-12-01 00:00:00"}),
         ExitSucceeded,
         {}},
        {"times in UTC written with Z and one with an offset",
         "CSV",
         Csv("ID,D", ZonedTimes),
         DateColumns,
         DateFields,
         "ID, to_char(D, 'YYYY-MM-DD')",
         ZonedTimesStored,
         ExitSucceeded,
         {}},
        {"two-digit years take the nearer century",
         "CSV",
         Csv("ID,D", {"31/12/69", "01/01/99", "15/06/24"}),
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"1969-12-31 00:00:00", "1999-01-01 00:00:00", "2024-06-15 00:00:00"}),
         ExitSucceeded,
         {"the date format DD/MM/RR was detected from 3 sample values."}},
        {"spreadsheet serials below 60 and with a fraction",
         "CSV",
         Csv("ID,D", {"45355.5", "1", "59", "61", "45356"}),
         DateColumns,
         DateFields,
         DateSelect,
         // Serial 1 counts the zero date 1900-01-01: no date, as that day written out is.
         Dated({"2024-03-04 12:00:00", "<null>", "1900-02-28 00:00:00", "1900-03-01 00:00:00",
                "2024-03-05 00:00:00"}),
         ExitItemsFailed,
         {"Column D: 1 value was a zero date"}},
        {"two-digit years in JSON",
         "JSON",
         R"({"rows": [{"ID": 1, "D": "31/12/69"}, {"ID": 2, "D": "01/01/99"}]})",
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"1969-12-31 00:00:00", "1999-01-01 00:00:00"}),
         ExitSucceeded,
         {}},
        {"a hexadecimal first value leaves digits alone to be refused as ambiguous",
         "CSV",
         "ID,N\n1,FF\n2,12\n3,100\n4,C0FFEE\n",
         NumberColumns,
         NumberFields,
         NumberSelect,
         {{"1", "255"}, {"4", "12648430"}},
         ExitItemsFailed,
         {"Column N holds hexadecimal numbers, as its first value 'FF' shows; its values are "
          "read so.",
          "The value '12' of column N is refused: the column holds hexadecimal numbers (as its "
          "value 'FF' shows), and the value reads as a decimal number as well: it is ambiguous",
          "The value '100' of column N is refused"}},
        {"thousands grouped by blanks are refused for that, first or after a decimal comma",
         "CSV",
         "ID,N\n1,\"1 234,5\"\n2,\"2,5\"\n3,\"1 234,5\"\n",
         NumberColumns,
         NumberFields,
         NumberSelect,
         {{"2", "2.5"}},
         ExitItemsFailed,
         {"Column N holds numbers with a decimal comma, as its first value '2,5' shows",
          "The value '1 234,5' of column N is refused: it is written in no number layout the "
          "load reads (its digits are grouped by blanks)"}},
        {"an exponent is no hexadecimal number",
         "CSV",
         "ID,N\n1,E\n2,1e2\n3,7F\n",
         NumberColumns,
         NumberFields,
         NumberSelect,
         {{"1", "14"}, {"3", "127"}},
         ExitItemsFailed,
         {"The value '1e2' of column N is refused"}},
        {"a JSON number is a number beside hexadecimal texts",
         "JSON",
         R"({"rows": [{"ID": 1, "N": "B"}, {"ID": 2, "N": 12}, {"ID": 3, "N": 20}]})",
         NumberColumns,
         NumberFields,
         NumberSelect,
         {{"1", "11"}, {"2", "12"}, {"3", "20"}},
         ExitSucceeded,
         {}},
        {"a sheet's number cells are numbers beside hexadecimal, comma and word texts",
         "XLSX",
         "ws.append(['ID', 'H', 'C', 'B'])\n"
         "ws.append([1, 'B', '1,5', False])\n"
         "ws.append([2, 12, 2.5, 7])\n"
         "ws.append([3, 20, 3, 0.25])\n",
         "ID NUMBER(10), H NUMBER, C NUMBER, B NUMBER",
         "ID#NUMBER(10)##|H#NUMBER##|C#NUMBER##|B#NUMBER##",
         "ID, to_char(H), to_char(C), to_char(B)",
         {{"1", "11", "1.5", "0"}, {"2", "12", "2.5", "7"}, {"3", "20", "3", ".25"}},
         ExitSucceeded,
         {}},
        {"number cells in a date column are serial days, never years of its texts",
         "XLSX",
         "ws.append(['ID', 'D'])\n"
         "ws.append([1, 45356])\nws.append([2, \"1999\"])\nws.append([3, 45357.5])\n",
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"2024-03-05 00:00:00", "1999-01-01 00:00:00", "2024-03-06 12:00:00"}),
         ExitSucceeded,
         {"Column D of ", " holds texts beside number or date cells of the sheet: its 1 sample "
                          "texts are read in the date format YYYY"}},
        {"a text year beside number cells leaves them the serial days they hold",
         "XLSX",
         "ws.append(['ID', 'D'])\n"
         "ws.append([1, 2024])\nws.append([2, 2023])\nws.append([3, '1999'])\n",
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"1905-07-16 00:00:00", "1905-07-15 00:00:00", "1999-01-01 00:00:00"}),
         ExitSucceeded,
         {}},
        {"a date cell beside text years is the day it holds",
         "XLSX",
         "ws.append(['ID', 'D'])\n"
         "ws.append([1, '1999'])\nws.append([2, datetime.datetime(2024, 3, 5)])\n"
         "ws.cell(ws.max_row, 2).number_format = 'yyyy-mm-dd'\n"
         "ws.append([3, '2000'])\nws.append([4, datetime.datetime(2024, 3, 5, 10, 30)])\n"
         "ws.cell(ws.max_row, 2).number_format = 'dd/mm/yyyy hh:mm'\n",
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"1999-01-01 00:00:00", "2024-03-05 00:00:00", "2000-01-01 00:00:00",
                "2024-03-05 10:30:00"}),
         ExitSucceeded,
         {}},
        // A column given no date format takes a date cell's own day and time whole; the cells
        // were refused for a format "that cannot write" them, named as an empty text.
        {"date cells under a column with no date format are the day and time they hold",
         "XLSX",
         "ws.append(['ID', 'D', 'E'])\n"
         "for i, d in enumerate([datetime.datetime(2024, 2, 1, 13, 45, 30, 123000), "
         "datetime.datetime(2024, 2, 1, 0, 0, 1)], 1):\n"
         "    ws.append([i, d, d.replace(microsecond=0)])\n"
         "    for c in (2, 3):\n"
         "        ws.cell(ws.max_row, c).number_format = 'yyyy-mm-dd h:mm:ss'\n",
         "ID NUMBER(10), D TIMESTAMP(3), E DATE",
         "ID#NUMBER(10)##|D#TIMESTAMP(3)##|E#DATE##",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS.FF3'), to_char(E, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "2024-02-01 13:45:30.123", "2024-02-01 13:45:30"},
          {"2", "2024-02-01 00:00:01.000", "2024-02-01 00:00:01"}},
         ExitSucceeded,
         {}},
        {"the first day of a 1904 workbook is a day, also as the sheet shows it; under a time "
         "format it is a time alone",
         "XLSX",
         "wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904\n"
         "ws.append(['ID', 'V', 'D', 'S', 'T'])\n"
         "for i, d in enumerate([datetime.datetime(1904, 1, 1), "
         "datetime.datetime(1904, 1, 1, 12)], 1):\n"
         "    ws.append([i, d, d, d, d])\n"
         "    for c in (2, 3, 4):\n"
         "        ws.cell(ws.max_row, c).number_format = 'dd/mm/yyyy'\n"
         "    ws.cell(ws.max_row, 5).number_format = 'hh:mm:ss'\n",
         "ID NUMBER(10), V VARCHAR2(30), D DATE, S VARCHAR2(30), T VARCHAR2(30)",
         "ID#NUMBER(10)##|V#VARCHAR2(30)##|D#DATE#Auto Detect#|S#VARCHAR2(30)#Shown Text#|"
         "T#VARCHAR2(30)##",
         "ID, V, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), S, T",
         {{"1", "1904-01-01", "1904-01-01 00:00:00", "01/01/1904", "00:00:00"},
          {"2", "1904-01-01 12:00:00", "1904-01-01 12:00:00", "01/01/1904", "12:00:00"}},
         ExitSucceeded,
         {}},
        {"number cells beside day texts are the serial days they hold",
         "XLSX",
         "ws.append(['ID', 'D'])\n"
         "ws.append([1, 45356])\nws.append([2, '13/02/2024'])\nws.append([3, 45357])\n",
         DateColumns,
         DateFields,
         DateSelect,
         Dated({"2024-03-05 00:00:00", "2024-02-13 00:00:00", "2024-03-06 00:00:00"}),
         ExitSucceeded,
         {}},
        {"times of day alone are refused by a date column naming it",
         "CSV",
         Csv("ID,D", {"01:03:00", "02:06:00"}),
         DateColumns,
         DateFields,
         DateSelect,
         {},
         ExitItemsFailed,
         {"Column D of ",
          ": its 2 sample values are times of day (HH24:MI:SS) without a date, and the column "
          "takes dates; its values are refused.",
          "The value '01:03:00' of column D is a time of day without a date, and the column "
          "takes dates: it is refused"}},
        {"a fraction after twelve whole seconds is read with the rows before",
         "CSV",
         Csv("ID,TS", WholeSecondsThenFraction),
         "ID NUMBER(10), TS TIMESTAMP(3)",
         "ID#NUMBER(10)##|TS#TIMESTAMP(3)#Auto Detect#",
         "ID, to_char(TS, 'YYYY-MM-DD HH24:MI:SS.FF3')",
         WholeSecondsThenFractionStored,
         ExitSucceeded,
         {"the date format YYYY-MM-DD HH24:MI:SS.FF3 was detected from 13 sample values."}},
        {"a value past the detected rows that the format does not read is refused naming it",
         "CSV",
         PastTheSample,
         "ID NUMBER(10), TS TIMESTAMP(3)",
         "ID#NUMBER(10)##|TS#TIMESTAMP(3)#Auto Detect#",
         "ID, to_char(TS, 'YYYY-MM-DD HH24:MI:SS.FF3')",
         PastTheSampleStored,
         ExitItemsFailed,
         {"record 100001, Column TS: The date '2024-01-20 10:00:00.250' of column TS is not "
          "written in the date format YYYY-MM-DD HH24:MI:SS detected from the column's sample "
          "values, so it is refused",
          "record 100002, Column TS: The date '2024/01/20 10:00:00' of column TS is not "
          "written in the date format YYYY-MM-DD HH24:MI:SS detected from the column's sample "
          "values, so it is refused",
          "record 100003, Column TS: The date '2024-02-30 10:00:00' of column TS is not "
          "written in the date format YYYY-MM-DD HH24:MI:SS detected from the column's sample "
          "values, so it is refused"},
         true},
        {"a value past ambiguous detected rows that the format taken does not read is refused",
         "CSV",
         PastAmbiguousSample,
         "ID NUMBER(10), TS TIMESTAMP(3)",
         "ID#NUMBER(10)##|TS#TIMESTAMP(3)#Auto Detect#",
         "ID, to_char(TS, 'YYYY-MM-DD HH24:MI:SS.FF3')",
         PastAmbiguousSampleStored,
         ExitItemsFailed,
         {"is ambiguous: its 100000 sample values read as YYYY-MM-DD HH24:MI:SS and as",
          "record 100001, Column TS: The date '2024-01-20 10:00:00.250' of column TS is not "
          "written in the date format YYYY-MM-DD HH24:MI:SS detected from the column's sample "
          "values, so it is refused"},
         true},
        {"a time after twelve midnight dates is read with the rows before",
         "CSV",
         Csv("ID,D", MidnightsThenTime),
         DateColumns,
         DateFields,
         DateSelect,
         MidnightsThenTimeStored,
         ExitSucceeded,
         {"was detected from 13 sample values."}},
        // A declared format that names no day took the current month's first day: the same file
        // stored another day each month. It is refused before any row, naming the column.
        {"a declared time of day alone is refused for a date column",
         "CSV",
         "ID,V\n1,18:00:00\n",
         "ID NUMBER(10), V DATE",
         "ID#NUMBER(10)##|V#DATE#hh24:mi:ss#",
         "ID, to_char(V)",
         {},
         ExitItemsFailed,
         {"The date format hh24:mi:ss of column V names no day, and the column is of type DATE"}},
        {"a declared time with a fraction is refused for a timestamp column",
         "CSV",
         "ID,V\n1,18:00:00.25\n",
         "ID NUMBER(10), V TIMESTAMP(3)",
         "ID#NUMBER(10)##|V#TIMESTAMP(3)#hh24:mi:ss.ff#",
         "ID, to_char(V)",
         {},
         ExitItemsFailed,
         {"The date format hh24:mi:ss.ff of column V names no day, and the column is of type "
          "TIMESTAMP(3)"}},
        {"a declared serial time is refused for a date column",
         "CSV",
         "ID,V\n1,0.75\n",
         "ID NUMBER(10), V DATE",
         "ID#NUMBER(10)##|V#DATE#Excel Time#",
         "ID, to_char(V)",
         {},
         ExitItemsFailed,
         {"The date format Excel Time of column V names no day"}},
        {"a declared day and month without the year is refused for a date column",
         "CSV",
         "ID,V\n1,15/03\n",
         "ID NUMBER(10), V DATE",
         "ID#NUMBER(10)##|V#DATE#dd/mm#",
         "ID, to_char(V)",
         {},
         ExitItemsFailed,
         {"The date format dd/mm of column V names no day"}},
        // A year alone is its January, a month of a year its first day: the same day each run.
        {"a declared year and month is the month's first day",
         "CSV",
         "ID,V\n1,03/2024\n",
         "ID NUMBER(10), V DATE",
         "ID#NUMBER(10)##|V#DATE#mm/yyyy#",
         "ID, to_char(V, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "2024-03-01 00:00:00"}},
         ExitSucceeded,
         {}},
        // A date cell before 1 March 1900 is the day LibreOffice shows, as a date and as its
        // shown text alike (serial 1 is 31 December 1899 there): one cell, one day. Serial 2 is
        // then the zero date 1900-01-01, stored as none and counted.
        {"a sheet's date cell before March 1900 is the day it shows, as a date and as text",
         "XLSX",
         "ws.append(['ID', 'D', 'DS'])\n"
         "for i, v in enumerate([2, 3, 59, 60, 61], 1):\n"
         "    ws.append([i, v, v])\n"
         "    for c in (2, 3):\n"
         "        ws.cell(ws.max_row, c).number_format = 'yyyy-mm-dd hh:mm'\n",
         "ID NUMBER(10), D DATE, DS VARCHAR2(30)",
         "ID#NUMBER(10)##|D#DATE##|DS#VARCHAR2(30)#Shown Text#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI'), DS",
         {{"1", "<null>", "1900-01-01 00:00"},
          {"2", "1900-01-02 00:00", "1900-01-02 00:00"},
          {"3", "1900-02-27 00:00", "1900-02-27 00:00"},
          {"4", "1900-02-28 00:00", "1900-02-28 00:00"},
          {"5", "1900-03-01 00:00", "1900-03-01 00:00"}},
         ExitItemsFailed,
         {"Column D: 1 value was a zero date"}},
        // A date cell below serial 1 is a date, not a time of day: the first day LibreOffice
        // counts (30 December 1899, serial 0, a date like any other) at its time, with a format
        // or none.
        {"a sheet's date cell below serial 1 is the first day at its time, serial 0 its midnight",
         "XLSX",
         "from decimal import Decimal\n"
         "ws.append(['ID', 'D', 'D2', 'DS'])\n"
         "for i, v in enumerate([0, Decimal('0.75'), Decimal('1.75')], 1):\n"
         "    ws.append([i, v, v, v])\n"
         "    for c in (2, 3, 4):\n"
         "        ws.cell(ws.max_row, c).number_format = 'yyyy-mm-dd hh:mm'\n",
         "ID NUMBER(10), D DATE, D2 DATE, DS VARCHAR2(30)",
         "ID#NUMBER(10)##|D#DATE##|D2#DATE#yyyy-mm-dd hh24:mi:ss#|DS#VARCHAR2(30)#Shown Text#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI'), to_char(D2, 'YYYY-MM-DD HH24:MI'), DS",
         {{"1", "1899-12-30 00:00", "1899-12-30 00:00", "1899-12-30 00:00"},
          {"2", "1899-12-30 18:00", "1899-12-30 18:00", "1899-12-30 18:00"},
          {"3", "1899-12-31 18:00", "1899-12-31 18:00", "1899-12-31 18:00"}},
         ExitSucceeded,
         {}},
        // A serial of a zero date (0 and 1: 1899-12-31 and 1900-01-01) is the zero date, counted
        // as its day written out is; serials count from 1 as 1900-01-01 on both sides of it, so
        // below 1 a date format's serial is 1899-12-31 at that time.
        {"serials of zero dates under a serial date format go in as NULL and are counted",
         "CSV",
         "ID,D,T\n1,0,0\n2,1,1\n3,0.75,0.75\n4,45356.75,45356.75\n5,0.999,0.999\n"
         "6,1.001,1.001\n7,1.5,1.5\n",
         "ID NUMBER(10), D DATE, T TIMESTAMP(3)",
         "ID#NUMBER(10)##|D#DATE#Excel DateTime#|T#TIMESTAMP(3)#Excel DateTime#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), to_char(T, 'YYYY-MM-DD HH24:MI:SS.FF3')",
         {{"1", "<null>", "<null>"},
          {"2", "<null>", "<null>"},
          {"3", "1899-12-31 18:00:00", "1899-12-31 18:00:00.000"},
          {"4", "2024-03-05 18:00:00", "2024-03-05 18:00:00.000"},
          {"5", "1899-12-31 23:58:34", "1899-12-31 23:58:33.600"},
          {"6", "1900-01-01 00:01:26", "1900-01-01 00:01:26.400"},
          {"7", "1900-01-01 12:00:00", "1900-01-01 12:00:00.000"}},
         ExitItemsFailed,
         {"Column D: 2 values were a zero date", "Column T: 2 values were a zero date"}},
        // A fraction under Excel Date is the serial's time, kept with its day.
        {"fractional serials under Excel Date are the day at their time",
         "CSV",
         "ID,D\n1,0.75\n2,1.5\n3,45356.5\n4,45356\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE#Excel Date#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "1899-12-31 18:00:00"},
          {"2", "1900-01-01 12:00:00"},
          {"3", "2024-03-05 12:00:00"},
          {"4", "2024-03-05 00:00:00"}},
         ExitSucceeded,
         {}},
        // The server's refusal of a date is told of the date column, not of the shown text
        // beside it.
        {"a date the server refuses is named by its own column, not the shown text beside it",
         "XLSX",
         "from decimal import Decimal\n"
         "ws.append(['ID', 'D', 'DS'])\nws.append([1, Decimal('0.75'), Decimal('0.75')])\n"
         "ws['B2'].number_format = ws['C2'].number_format = 'hh:mm'\n",
         "ID NUMBER(10), D DATE, DS VARCHAR2(30)",
         "ID#NUMBER(10)##|D#DATE##|DS#VARCHAR2(30)#Shown Text#",
         "ID",
         {},
         ExitItemsFailed,
         {"The value '18:00:00' of column D is a time of day without a date"}},
        // The zero dates stand for no date and go in as NULL, as before, now said in the log; a
        // date stored as none fails the item in part.
        {"the zero dates go in as NULL and are counted in the log",
         "CSV",
         "ID,D,T\n1,1900-01-01,1899-12-31 00:00:00\n2,1900-01-02,1899-12-31\n",
         "ID NUMBER(10), D DATE, T TIMESTAMP(3)",
         "ID#NUMBER(10)##|D#DATE#yyyy-mm-dd#|T#TIMESTAMP(3)#Auto Detect#",
         "ID, to_char(D, 'YYYY-MM-DD'), to_char(T, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "<null>", "<null>"}, {"2", "1900-01-02", "<null>"}},
         ExitItemsFailed,
         {"Column D: 1 value was a zero date (1899-12-31, 1900-01-01 or 0000-00-00, which stand "
          "for no date) and went in as NULL.",
          "Column T: 2 values were a zero date"}},
        // A fraction the column cannot hold was cut; it is rounded as the server rounds it, and
        // kept where the column holds it.
        {"fractions a date column cannot hold are rounded as the server rounds them",
         "CSV",
         "ID,D,T0,T3\n1,2024-01-02 23:59:59.999,2024-01-02 23:59:59.999,2024-01-02 "
         "23:59:59.123999\n2,2024-01-02 10:00:00.5,2024-01-02 10:00:00.4,2024-01-02 10:00:00.5\n",
         "ID NUMBER(10), D DATE, T0 TIMESTAMP(0), T3 TIMESTAMP(3)",
         "ID#NUMBER(10)##|D#DATE#Auto Detect#|T0#TIMESTAMP(0)#Auto Detect#|T3#TIMESTAMP(3)#Auto "
         "Detect#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), to_char(T0, 'YYYY-MM-DD HH24:MI:SS.FF3'), "
         "to_char(T3, 'YYYY-MM-DD HH24:MI:SS.FF3')",
         {{"1", "2024-01-03 00:00:00", "2024-01-03 00:00:00.000", "2024-01-02 23:59:59.124"},
          {"2", "2024-01-02 10:00:01", "2024-01-02 10:00:00.000", "2024-01-02 10:00:00.500"}},
         ExitSucceeded,
         {"Column D: 2 values have a fraction of a second with more digits than the column's type "
          "DATE holds; the server rounded them.",
          "Column T0: 2 values have",
          "Column T3: 1 value has a fraction of a second with more "
          "digits than the column's type TIMESTAMP(3) holds; the server rounded it."}},
        // Excel DateTime cut a serial's fraction of a second where Auto Detect kept it.
        {"a serial's fraction of a second is kept or rounded as the server rounds it",
         "CSV",
         "ID,D,T0,T3\n1,45356.500005787,45356.500005787,45356.500005787\n2,45356,45356,45356\n",
         "ID NUMBER(10), D DATE, T0 TIMESTAMP(0), T3 TIMESTAMP(3)",
         "ID#NUMBER(10)##|D#DATE#Excel DateTime#|T0#TIMESTAMP(0)#Excel DateTime#|"
         "T3#TIMESTAMP(3)#Excel DateTime#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), to_char(T0, 'YYYY-MM-DD HH24:MI:SS.FF3'), "
         "to_char(T3, 'YYYY-MM-DD HH24:MI:SS.FF3')",
         {{"1", "2024-03-05 12:00:01", "2024-03-05 12:00:01.000", "2024-03-05 12:00:00.500"},
          {"2", "2024-03-05 00:00:00", "2024-03-05 00:00:00.000", "2024-03-05 00:00:00.000"}},
         ExitSucceeded,
         {"Column D: 1 value has a fraction of a second with more digits than the column's type "
          "DATE holds; the server rounded it.",
          "Column T0: 1 value has"}},
        {"a date cell's fraction of a second is kept under a serial format",
         "XLSX",
         "ws.append(['ID', 'T3', 'N'])\n"
         "ws.append([1, datetime.datetime(2024, 3, 5, 12, 0, 0, 500000), 45356.500005787])\n"
         "ws['B2'].number_format = 'yyyy-mm-dd hh:mm:ss.000'\n",
         "ID NUMBER(10), T3 TIMESTAMP(3), N TIMESTAMP(3)",
         "ID#NUMBER(10)##|T3#TIMESTAMP(3)#Excel DateTime#|N#TIMESTAMP(3)#Excel DateTime#",
         "ID, to_char(T3, 'YYYY-MM-DD HH24:MI:SS.FF3'), to_char(N, 'YYYY-MM-DD HH24:MI:SS.FF3')",
         {{"1", "2024-03-05 12:00:00.500", "2024-03-05 12:00:00.500"}},
         ExitSucceeded,
         {}},
        // A number cell under a column given no date format is the day and time it counts.
        {"number cells under a column with no date format are the serial days they hold",
         "XLSX",
         "ws.append(['ID', 'D'])\nws.append([1, 45356.5])\nws.append([2, 45356])\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE##",
         DateSelect,
         Dated({"2024-03-05 12:00:00", "2024-03-05 00:00:00"}),
         ExitSucceeded,
         {}},
        // The refusal names the column and the value, which the server's words alone did not.
        {"a date before the year 1 under no date format is refused naming its column",
         "CSV",
         "ID,D\n1,-0044-03-15 12:00:00\n2,2024-03-05 10:00:00\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE##",
         DateSelect,
         {{"2", "2024-03-05 10:00:00"}},
         ExitItemsFailed,
         {"line 2, record 1, Column D: the date '-0044-03-15 12:00:00', which the column reads "
          "with no date format: ORA-01861: literal does not match format string"}},
        // The server's refusals of a date its format does not read (ORA-018xx) name the column,
        // the value and the format as the task gives them (issue 107).
        {"dates the server refuses under their column's format are named with it",
         "CSV",
         "ID,D\n1,2024-01-20 10:00:00\n2,abc\n3,2024-13-01\n4,2024-02-30\n5,2024-03-05\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE#yyyy-mm-dd#",
         DateSelect,
         {{"5", "2024-03-05 00:00:00"}},
         ExitItemsFailed,
         {"line 2, record 1, Column D: the date '2024-01-20 10:00:00' does not match the date "
          "format yyyy-mm-dd: ORA-01830",
          "line 3, record 2, Column D: the date 'abc' does not match the date format "
          "yyyy-mm-dd: ORA-01858",
          "line 4, record 3, Column D: the date '2024-13-01' does not match the date format "
          "yyyy-mm-dd: ORA-01843",
          "line 5, record 4, Column D: the date '2024-02-30' does not match the date format "
          "yyyy-mm-dd: ORA-01839"}},
        {"sheet times into a text column are stored and said so",
         "XLSX",
         "ws.append(['ID', 'T', 'N'])\n"
         "for i, t in enumerate([datetime.time(10, 30), datetime.time(23, 59, 59)], 1):\n"
         "    ws.append([i, t, i * 1.5])\n"
         "    ws.cell(ws.max_row, 2).number_format = 'hh:mm:ss'\n",
         "ID NUMBER(10), T VARCHAR2(20), N NUMBER",
         "ID#NUMBER(10)##|T#VARCHAR2(20)#Auto Detect#|N#NUMBER#Auto Detect#",
         "ID, T, to_char(N)",
         {{"1", "10:30:00", "1.5"}, {"2", "23:59:59", "3"}},
         ExitSucceeded,
         {"Column T of ",
          " is of type VARCHAR2, which holds no dates: its values are stored "
          "as read, and no date format is detected for it.",
          "Column N of ", " is of type NUMBER, which holds no dates"}},
    };
}

// Every test process lists the rows as it starts: the cases are listed without their large
// sources, which only the process running such a row builds.
const std::vector<TLoadCase>& CaseOutlines() {
    static const std::vector<TLoadCase> All = BuildDetectedLoadCases(false);
    return All;
}

/// The case of row Index, its source whole.
const TLoadCase& CaseOfRow(size_t Index) {
    const TLoadCase& Outline = CaseOutlines().at(Index);
    if (!Outline.Large)
        return Outline;
    static const std::vector<TLoadCase> Whole = BuildDetectedLoadCases(true);
    return Whole.at(Index);
}

/// openpyxl writes a float with 16 significant digits ("0.3" for 0.1 + 0.2); a sheet program writes
/// the shortest text that reads back as the same double, as these sheets then do.
const std::string SheetScriptHead = "import datetime, math, sys, openpyxl\n"
                                    "import openpyxl.cell._writer as cell_writer\n"
                                    "written = cell_writer.safe_string\n"
                                    "cell_writer.safe_string = lambda v: repr(v) if isinstance(v, "
                                    "float) and math.isfinite(v) else written(v)\n"
                                    "wb = openpyxl.Workbook()\nws = wb.active\nws.title = 'S'\n";
/// Every number the sheet was given reads back from the file as that number.
const std::string SheetScriptTail =
    "wb.save(sys.argv[1])\n"
    "back = openpyxl.load_workbook(sys.argv[1])['S']\n"
    "for given, read in zip(ws.iter_rows(values_only=True), back.iter_rows(values_only=True)):\n"
    "    for a, b in zip(given, read):\n"
    "        if isinstance(a, float) and a != b:\n"
    "            sys.exit('%r was written as %r' % (a, b))\n";

/// Runs each sheet script given as a pair of arguments (script, workbook) in one python, as if
/// it ran alone; what a script said when it failed goes to the workbook's name + ".said".
const char* const DetectedValuesSheetsScript = R"PY(
import sys, traceback
pairs = sys.argv[1:]
for script, book in zip(pairs[0::2], pairs[1::2]):
    sys.argv = [script, book]
    said = ''
    try:
        with open(script, encoding='utf-8') as f:
            exec(compile(f.read(), script, 'exec'), {'__name__': '__main__'})
    except SystemExit as e:
        said = '' if e.code in (None, 0) else str(e.code)
    except BaseException:
        said = traceback.format_exc()
    with open(book + '.said', 'w', encoding='utf-8') as f:
        f.write(said)
)PY";

/// The sheet script's workbook in the build tree, or empty with python's words in *Said. The
/// import of openpyxl takes about a second of CPU time, more than a row's load: one python run
/// writes the sheets of every case of the table (and this one) that the build tree lacks, kept
/// under a hash of the script and openpyxl's own module (an upgrade writes anew); rows side by
/// side wait on a lock for that run, and later rows take its workbooks.
std::string DetectedValuesSheet(const std::string& Script, std::string* Said);

/// How the load writes its rows: the same values are stored or refused alike either way.
enum class DetectedValuesWriteMethod { Batch, RowByRow };

std::string WriteFormattedCells(const std::string& Script, const std::string& File,
                                const std::vector<std::pair<std::string, std::string>>& Cells);

class DetectedValuesTest : public sessioncmd::SessionCmdTest {
protected:
    /// A row of the load table runs its statements on the logon it saves its session on.
    bool LogsOnAtSetUp() const override { return false; }

    /// Writes the cells (a value and its number format, a row each) into a workbook of the
    /// extension Ext named Name, loads it into DV as its shown text and gives the load's exit
    /// status; Log gets its log.
    int LoadShownTexts(const std::vector<std::pair<std::string, std::string>>& Cells,
                       const std::string& Name, const char* Ext, std::string* Log) {
        const std::string File = Dir.File(Name + "." + Ext);
        const std::string Said = WriteFormattedCells(Dir.File(Name + ".py"), File, Cells);
        if (!Said.empty()) {
            ADD_FAILURE() << Said;
            return -1;
        }
        DropTable("DV");
        Exec("create table {DV} (ID NUMBER(10), S VARCHAR2(60))");
        const TLoadCase Case{"", "XLSX", "", "", "ID#NUMBER(10)##|S#VARCHAR2(60)#Shown Text#",
                             "", {},     0,  {}};
        return Load(Case, File, Log);
    }
    /// Writes the case's source file; empty when the sheet writer is missing or failed.
    std::string WriteSource(const TLoadCase& Case) {
        const std::string Kind = Case.Kind;
        const std::string File = Dir.File(std::string("source.") + (Kind == "CSV"    ? "csv"
                                                                    : Kind == "JSON" ? "json"
                                                                                     : "xlsx"));
        std::filesystem::remove(File);
        if (Kind != "XLSX") {
            WriteFile(File, Case.Source);
            return File;
        }
        std::string Said;
        const std::string Made =
            DetectedValuesSheet(SheetScriptHead + Case.Source + SheetScriptTail, &Said);
        EXPECT_NE(Made, "") << Said;
        if (Made.empty())
            return "";
        std::filesystem::copy_file(Made, File);
        return File;
    }

    /// Loads File into table DV with the case's fields, or writes the statements that would into
    /// SqlScript; gives the exit status, the log in *Log. The session is saved again first unless
    /// the source cannot be read at all.
    int Load(const TLoadCase& Case, const std::string& File, std::string* Log,
             bool SaveFirst = true, const std::string& SqlScript = "",
             DetectedValuesWriteMethod Method = DetectedValuesWriteMethod::Batch) {
        const std::string SaveTo =
            SqlScript.empty() ? "Database Table" : "SQL File\nSaveToSqlFile=" + SqlScript;
        // Appending writes in batches; an upsert on the key into the empty table stores the same
        // rows one statement a row.
        const std::string LoadType = Method == DetectedValuesWriteMethod::Batch
                                         ? "LoadType=0\n"
                                         : "LoadType=3\nUpdateKey=ID\n";
        const std::string Text = "[Load]\n" + SourceKeys(Case.Kind) +
                                 "DestType=Table\nSourceStoreType=File\nSourceFile=" + File +
                                 "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{DV}") + "\n" +
                                 LoadType + "SaveTo=" + SaveTo + "\nDestFields=" + Case.Fields +
                                 "\nErrorsToAllow=10\n";
        if (SaveFirst)
            return Run(SaveAgain("load.ldr", Text), Log);
        const std::string Session = Dir.File("load.ldr");
        WriteFile(Session, Text);
        AddLogonSections(Session);
        return Run(Session, Log);
    }

    /// Loads the CSV of IDs and zoned texts into a fresh zoned column under the format, expecting
    /// success; each stored row as "ID|its instant in UTC", one a line.
    std::string LoadZonedReadInUtc(const std::vector<std::string>& Values,
                                   const std::string& Format, std::string& Log) {
        const TLoadCase Case{"",
                             "CSV",
                             Csv("ID,Z", Values),
                             "",
                             "ID#NUMBER(10)##|Z#TIMESTAMP(6) WITH TIME ZONE#" + Format + "#",
                             "",
                             {},
                             0,
                             {}};
        DropTable("DV");
        Exec("create table {DV} (ID NUMBER(10), Z TIMESTAMP(6) WITH TIME ZONE)");
        EXPECT_EQ(Load(Case, WriteSource(Case), &Log), ExitSucceeded) << Log;
        return testsupport::StandinPsql(Db(), "select \"ID\", to_char(\"Z\" at time zone "
                                              "'UTC', 'YYYY-MM-DD HH24:MI:SS') from \"" +
                                                  Sql("{DV}") + "\" order by 1");
    }

    /// Whether Load runs the program's command line in a forked child rather than the program as
    /// a user starts it (a program start costs more than most of these loads).
    bool ForkRuns = false;

private:
    int Run(const std::string& Session, std::string* Log) {
        return ForkRuns ? RunCmdForked(Session, Log) : RunCmd(Session, Log);
    }
};

} // namespace

/// One load of the table above by one write method: each row runs (and is timed) on its own.
class DetectedValuesLoadTest
    : public DetectedValuesTest,
      public ::testing::WithParamInterface<std::tuple<size_t, DetectedValuesWriteMethod>> {};

TEST_P(DetectedValuesLoadTest, LoadsStoreTheValuesTheFilesHold) {
    const TLoadCase& Case = CaseOfRow(std::get<0>(GetParam()));
    SCOPED_TRACE(Case.Name);
    const std::string File = WriteSource(Case);
    ASSERT_FALSE(File.empty()) << "python3-openpyxl writes the sheet";
    // The session is saved again on the logon the test's own statements use: each logon is a
    // server process started and warmed anew.
    const std::string Logon = Dir.File("logon.ini");
    WriteFile(Logon, "");
    AddLogonSections(Logon);
    KeepSavesLogon = true;
    SavesLogon = std::make_unique<onetask::LoggedOnSides>(Logon);
    db::Connection* On = SavesLogon->Connection();
    ASSERT_NE(On, nullptr);
    try {
        On->ExecSQL(Sql("drop table {DV} purge"));
    } catch (const db::EDatabaseError&) {
    }
    On->ExecSQL(Sql("create table {DV} (" + Case.Columns + ")"));
    // Each case in batches by the program as a user starts it; row by row forked.
    ForkRuns = std::get<1>(GetParam()) == DetectedValuesWriteMethod::RowByRow;
    std::string Log;
    EXPECT_EQ(Load(Case, File, &Log, true, "", std::get<1>(GetParam())), Case.Exit) << Log;
    EXPECT_EQ(Rows("select " + Case.Select + " from {DV} order by ID", On), Case.Stored) << Log;
    for (const std::string& Line : Case.Logged)
        EXPECT_NE(Log.find(Line), std::string::npos) << Line << "\n" << Log;
}

namespace {

std::string DetectedValuesSheet(const std::string& Script, std::string* Said) {
    const std::filesystem::path Folder = testsupport::BuildTreeFolder("tests-detected-values");
    const std::string Version =
        testsupport::InstalledStamp("/usr/lib/python3/dist-packages/openpyxl/__init__.py");
    const auto BookOf = [&](const std::string& Text) {
        return (Folder / (testsupport::ContentKey(Text + "\n" + Version + "\n" +
                                                  DetectedValuesSheetsScript) +
                          ".xlsx"))
            .string();
    };
    // A workbook whose ".said" is there was written whole (or failed) by an earlier run.
    const auto Made = [](const std::string& Book) {
        return std::filesystem::exists(Book + ".said");
    };
    const std::string Book = BookOf(Script);
    const testsupport::TFileLock Lock((Folder / "lock").string());
    if (!Made(Book)) {
        const testsupport::TempDir Scripts;
        std::vector<std::string> Texts{Script};
        for (const TLoadCase& Case : CaseOutlines())
            if (std::string(Case.Kind) == "XLSX")
                Texts.push_back(SheetScriptHead + Case.Source + SheetScriptTail);
        std::string Arguments;
        for (const std::string& Text : Texts) {
            const std::string Each = BookOf(Text);
            if (Made(Each) || Arguments.find(ShellQuote(Each)) != std::string::npos)
                continue;
            const std::string File = Scripts.File(std::to_string(Arguments.size()) + ".py");
            WriteFile(File, Text);
            Arguments += " " + ShellQuote(File) + " " + ShellQuote(Each);
        }
        WriteFile(Scripts.File("sheets.py"), DetectedValuesSheetsScript);
        int Exit = 0;
        const std::string Output = testsupport::RunCommand(
            "/usr/bin/python3 " + ShellQuote(Scripts.File("sheets.py")) + Arguments + " 2>&1",
            &Exit);
        if (Exit != 0 || !Made(Book)) {
            *Said = Output;
            return "";
        }
    }
    *Said = ReadFile(Book + ".said");
    return Said->empty() && std::filesystem::exists(Book) ? Book : std::string();
}

} // namespace

namespace {

/// Every case by both write methods, but a large source only in batches: by row it is 100,000
/// statements, and both methods read each value through the same check.
std::vector<std::tuple<size_t, DetectedValuesWriteMethod>> DetectedValuesRuns() {
    std::vector<std::tuple<size_t, DetectedValuesWriteMethod>> Runs;
    for (size_t Index = 0; Index < CaseOutlines().size(); ++Index) {
        Runs.emplace_back(Index, DetectedValuesWriteMethod::Batch);
        if (!CaseOutlines()[Index].Large)
            Runs.emplace_back(Index, DetectedValuesWriteMethod::RowByRow);
    }
    return Runs;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectedValuesLoadTest, ::testing::ValuesIn(DetectedValuesRuns()),
    [](const ::testing::TestParamInfo<std::tuple<size_t, DetectedValuesWriteMethod>>& Info) {
        return testsupport::CaseName(std::string(CaseOutlines().at(std::get<0>(Info.param)).Name) +
                                     (std::get<1>(Info.param) == DetectedValuesWriteMethod::Batch
                                          ? " batch"
                                          : " row by row"));
    });

TEST_F(DetectedValuesTest, JsonNumbersWithLeadingZerosAreRefusedWhereTheyStand) {
    const std::string File = Dir.File("zip.json");
    WriteFile(File, "{\"rows\": [{\"ID\": 1, \"Z\": 123}, {\"ID\": 2, \"Z\": 00123}]}\n");
    DropTable("DV");
    Exec("create table {DV} (ID NUMBER(10), Z VARCHAR2(20))");
    const TLoadCase Case{"", "JSON", "", "", "ID#NUMBER(10)##|Z#VARCHAR2(20)##", "", {}, 0, {}};
    std::string Log;
    EXPECT_NE(Load(Case, File, &Log, false), ExitSucceeded) << Log;
    EXPECT_NE(Log.find("Error while parsing text in file \"" + File + "\" at line 1, column 48"),
              std::string::npos)
        << Log;
    EXPECT_EQ(Rows("select count(*) from {DV} where Z like '0%'"), (TRows{{"0"}}));
}

TEST_F(DetectedValuesTest, AJsonZeroCharacterRefusesItsRecordNamingTheColumn) {
    // The database would end the text at the zero: its record is refused, as a zero byte in a
    // delimited file is, and the records around it are loaded.
    const std::string File = Dir.File("zero.json");
    WriteFile(File, R"({"rows": [{"ID": 1, "T": "a\u0000b"}, {"ID": 2, "T": "a\u0001b"},)"
                    R"( {"ID": 3, "T": "\u0000"}]})"
                    "\n");
    DropTable("DV");
    Exec("create table {DV} (ID NUMBER(10), T VARCHAR2(20))");
    const TLoadCase Case{"", "JSON", "", "", "ID#NUMBER(10)##|T#VARCHAR2(20)##", "", {}, 0, {}};
    std::string Log;
    EXPECT_EQ(Load(Case, File, &Log, false), ExitItemsFailed) << Log;
    EXPECT_EQ(Rows("select ID, length(T) from {DV} order by ID"), (TRows{{"2", "3"}})) << Log;
    EXPECT_NE(Log.find("record 1, column T: the escape \"\\u0000\" at character 2 is a zero "
                       "character, which the database cannot store"),
              std::string::npos)
        << Log;
    EXPECT_NE(Log.find("record 3, column T: the escape"), std::string::npos) << Log;
    EXPECT_NE(Log.find("2 rows can not convert."), std::string::npos) << Log;
}

TEST_F(DetectedValuesTest, SqlScriptsOfASheetHoldTheShownTextWhereATextColumnAsksForIt) {
    const TLoadCase Case{"",
                         "XLSX",
                         "ws.append(['ID', 'N', 'NS'])\nws.append([1, 1234.5, 1234.5])\n"
                         "ws['B2'].number_format = ws['C2'].number_format = '#,##0.00'\n",
                         "",
                         "ID#NUMBER(10)##|N#VARCHAR2(30)##|NS#VARCHAR2(30)#Shown Text#",
                         "",
                         {},
                         0,
                         {}};
    const std::string File = WriteSource(Case);
    ASSERT_FALSE(File.empty()) << "python3-openpyxl writes the sheet";
    DropTable("DV");
    Exec("create table {DV} (ID NUMBER(10), N VARCHAR2(30), NS VARCHAR2(30))");
    const std::string Script = Dir.File("load.sql");
    std::string Log;
    EXPECT_EQ(Load(Case, File, &Log, true, Script), ExitSucceeded) << Log;
    const std::string Text = ReadFile(Script);
    EXPECT_NE(Text.find("'1234.5'"), std::string::npos) << Text;
    EXPECT_NE(Text.find("'1,234.50'"), std::string::npos) << Text;
    EXPECT_EQ(Rows("select count(*) from {DV}"), (TRows{{"0"}}));
}

// A script of a sheet writes what a load of it stores: a date cell below serial 1 is the first
// day at its time (serial 0 its midnight), and the zero dates (serials 1 and 2) are no date,
// written as null, counted and failing the item in part; run, the script fills the table as the
// load does.
TEST_F(DetectedValuesTest, SqlScriptsOfASheetWriteTheDaysALoadStores) {
    const TLoadCase Case{
        "",
        "XLSX",
        "from decimal import Decimal\n"
        "ws.append(['ID', 'D'])\n"
        "for i, v in enumerate([0, Decimal('0.75'), 1, 2, Decimal('45356.75')], 1):\n"
        "    ws.append([i, v])\n"
        "    ws.cell(ws.max_row, 2).number_format = 'yyyy-mm-dd hh:mm'\n",
        "",
        "ID#NUMBER(10)##|D#DATE##",
        "",
        {},
        0,
        {}};
    const std::string File = WriteSource(Case);
    ASSERT_FALSE(File.empty()) << "python3-openpyxl writes the sheet";
    DropTable("DV");
    Exec("create table {DV} (ID NUMBER(10), D DATE)");
    const std::string Select = "select ID, to_char(D, 'YYYY-MM-DD HH24:MI') from {DV} order by ID";
    std::string Log;
    EXPECT_EQ(Load(Case, File, &Log), ExitItemsFailed) << Log;
    const TRows Loaded = Rows(Select);
    EXPECT_EQ(Loaded, (TRows{{"1", "1899-12-30 00:00"},
                             {"2", "1899-12-30 18:00"},
                             {"3", "<null>"},
                             {"4", "<null>"},
                             {"5", "2024-03-05 18:00"}}))
        << Log;
    Exec("delete from {DV}");
    const std::string Script = Dir.File("load.sql");
    EXPECT_EQ(Load(Case, File, &Log, true, Script), ExitItemsFailed) << Log;
    EXPECT_NE(Log.find("Column D: 2 values were a zero date"), std::string::npos) << Log;
    const std::string Text = ReadFile(Script);
    EXPECT_EQ(Text.find("1899-12-31"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("1900-01-01"), std::string::npos) << Text;
    int Exit = -1;
    const std::string Said = testsupport::RunCommand(
        "cd " + ShellQuote(Dir.Path().string()) + " && " + ShellQuote(KESTROVA_CMD_PROGRAM) + " " +
            ShellQuote("sql=" + Script) + " " + ShellQuote("logfile=" + Dir.File("script.log")) +
            " " + ShellQuote("oracle_username=" + Db().User) + " " +
            ShellQuote("oracle_password=" + Db().Password) + " " +
            ShellQuote("oracle_database=" + Db().ServerText()) + " 2>&1",
        &Exit);
    EXPECT_EQ(Exit, ExitSucceeded) << Said << ReadFile(Dir.File("script.log"));
    EXPECT_EQ(Rows(Select), Loaded) << Text;
}

namespace {

/// One load per date kind whose script, run, must fill the table as the load itself does.
const std::vector<TLoadCase>& ScriptDateCases() {
    static const std::vector<TLoadCase> Cases{
        {"a DATE under a format of its own",
         "CSV",
         "ID,D\n1,15/03/2019 13:45:07 49507\n2,31/12/1999 23:59:59 86399\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE#dd/mm/yyyy hh24:mi:ss sssss#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "2019-03-15 13:45:07"}, {"2", "1999-12-31 23:59:59"}},
         ExitSucceeded,
         {}},
        {"a TIMESTAMP with a fraction",
         "CSV",
         "ID,T\n1,15.03.2019 13:45:07.123456\n2,01.01.2000 00:00:00.000001\n",
         "ID NUMBER(10), T TIMESTAMP(6)",
         "ID#NUMBER(10)##|T#TIMESTAMP(6)#dd.mm.yyyy hh24:mi:ss.ff6#",
         "ID, to_char(T, 'YYYY-MM-DD HH24:MI:SS.FF6')",
         {{"1", "2019-03-15 13:45:07.123456"}, {"2", "2000-01-01 00:00:00.000001"}},
         ExitSucceeded,
         {}},
        {"a TIMESTAMP WITH TIME ZONE",
         "CSV",
         "ID,Z\n1,15/03/2019 13:45:07.25 +02:00\n2,01/07/2020 08:00:00.5 -05:30\n",
         "ID NUMBER(10), Z TIMESTAMP(3) WITH TIME ZONE",
         "ID#NUMBER(10)##|Z#TIMESTAMP(3) WITH TIME ZONE#dd/mm/yyyy hh24:mi:ss.ff tzh:tzm#",
         "ID, to_char(Z, 'YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM')",
         {{"1", "2019-03-15 13:45:07.250 +02:00"}, {"2", "2020-07-01 08:00:00.500 -05:30"}},
         ExitSucceeded,
         {}},
        {"serials under Excel DateTime",
         "CSV",
         "ID,D,T\n1,45356.75,45356.75\n2,0.75,0.75\n3,1,1\n4,0.999,0.999\n5,1.001,1.001\n"
         "6,0,0\n",
         "ID NUMBER(10), D DATE, T TIMESTAMP(3)",
         "ID#NUMBER(10)##|D#DATE#Excel DateTime#|T#TIMESTAMP(3)#Excel DateTime#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), to_char(T, 'YYYY-MM-DD HH24:MI:SS.FF3')",
         {{"1", "2024-03-05 18:00:00", "2024-03-05 18:00:00.000"},
          {"2", "1899-12-31 18:00:00", "1899-12-31 18:00:00.000"},
          {"3", "<null>", "<null>"},
          {"4", "1899-12-31 23:58:34", "1899-12-31 23:58:33.600"},
          {"5", "1900-01-01 00:01:26", "1900-01-01 00:01:26.400"},
          {"6", "<null>", "<null>"}},
         ExitItemsFailed,
         {}},
        {"serials under Excel Date",
         "CSV",
         "ID,D\n1,45356\n2,61\n3,0.75\n4,1.5\n5,45356.5\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE#Excel Date#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "2024-03-05 00:00:00"},
          {"2", "1900-03-01 00:00:00"},
          {"3", "1899-12-31 18:00:00"},
          {"4", "1900-01-01 12:00:00"},
          {"5", "2024-03-05 12:00:00"}},
         ExitSucceeded,
         {}},
        {"a sheet's number cells under Excel DateTime",
         "XLSX",
         "from decimal import Decimal\n"
         "ws.append(['ID', 'D'])\nws.append([1, Decimal('45356.75')])\nws.append([2, 0])\n"
         "ws.append([3, Decimal('0.75')])\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE#Excel DateTime#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "2024-03-05 18:00:00"}, {"2", "<null>"}, {"3", "1899-12-31 18:00:00"}},
         ExitItemsFailed,
         {}},
        // A date cell keeps the day the sheet program shows under a serial format too, on the
        // first days as well (0.75 is 1899-12-30 18:00 in its count).
        {"a sheet's date cells on the first days under serial formats",
         "XLSX",
         "from decimal import Decimal\n"
         "ws.append(['ID', 'D', 'E'])\n"
         "for i, v in enumerate([Decimal('0.75'), Decimal('1.75'), Decimal('45356.75')], 1):\n"
         "    ws.append([i, v, v])\n"
         "    for c in (2, 3):\n"
         "        ws.cell(ws.max_row, c).number_format = 'yyyy-mm-dd hh:mm'\n",
         "ID NUMBER(10), D DATE, E DATE",
         "ID#NUMBER(10)##|D#DATE#Excel DateTime#|E#DATE#Excel Date#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), to_char(E, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "1899-12-30 18:00:00", "1899-12-30 18:00:00"},
          {"2", "1899-12-31 18:00:00", "1899-12-31 18:00:00"},
          {"3", "2024-03-05 18:00:00", "2024-03-05 18:00:00"}},
         ExitSucceeded,
         {}},
        {"a sheet's date cells under a format of the column",
         "XLSX",
         "ws.append(['ID', 'D'])\n"
         "ws.append([1, datetime.datetime(2024, 3, 5, 18, 30, 15)])\n"
         "ws.append([2, datetime.datetime(1899, 12, 30, 0, 0)])\n"
         "for r in (2, 3):\n    ws.cell(r, 2).number_format = 'yyyy-mm-dd hh:mm:ss'\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE#yyyy-mm-dd hh24:mi:ss#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "2024-03-05 18:30:15"}, {"2", "1899-12-30 00:00:00"}},
         ExitSucceeded,
         {}},
        {"a DATE under Auto Detect",
         "CSV",
         "ID,D\n1,15/03/2019 13:45\n2,01/02/2020 08:30\n",
         "ID NUMBER(10), D DATE",
         "ID#NUMBER(10)##|D#DATE#Auto Detect#",
         "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS')",
         {{"1", "2019-03-15 13:45:00"}, {"2", "2020-02-01 08:30:00"}},
         ExitSucceeded,
         {}},
    };
    return Cases;
}

} // namespace

/// A load that writes its script instead: the script, run, fills the table as the load does.
class ScriptOfALoadTest : public DetectedValuesTest,
                          public ::testing::WithParamInterface<size_t> {};

TEST_P(ScriptOfALoadTest, RunFillsTheTableAsTheLoadDoes) {
    const TLoadCase& Case = ScriptDateCases().at(GetParam());
    const std::string File = WriteSource(Case);
    ASSERT_FALSE(File.empty()) << "python3-openpyxl writes the sheet";
    DropTable("DV");
    Exec("create table {DV} (" + Case.Columns + ")");
    const std::string Select = "select " + Case.Select + " from {DV} order by ID";
    std::string Log;
    EXPECT_EQ(Load(Case, File, &Log), Case.Exit) << Log;
    const TRows Loaded = Rows(Select);
    EXPECT_EQ(Loaded, Case.Stored) << Log;
    Exec("delete from {DV}");
    const std::string Script = Dir.File("load.sql");
    EXPECT_EQ(Load(Case, File, &Log, true, Script), Case.Exit) << Log;
    const std::string Text = ReadFile(Script);
    int Exit = -1;
    const std::string Said = testsupport::RunCommand(
        "cd " + ShellQuote(Dir.Path().string()) + " && " + ShellQuote(KESTROVA_CMD_PROGRAM) + " " +
            ShellQuote("sql=" + Script) + " " + ShellQuote("logfile=" + Dir.File("script.log")) +
            " " + ShellQuote("oracle_username=" + Db().User) + " " +
            ShellQuote("oracle_password=" + Db().Password) + " " +
            ShellQuote("oracle_database=" + Db().ServerText()) + " 2>&1",
        &Exit);
    EXPECT_EQ(Exit, ExitSucceeded) << Said << ReadFile(Dir.File("script.log")) << Text;
    EXPECT_EQ(Rows(Select), Loaded) << Text;
}

INSTANTIATE_TEST_SUITE_P(DateKinds, ScriptOfALoadTest,
                         ::testing::Range(size_t{0}, ScriptDateCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return testsupport::CaseName(ScriptDateCases().at(Info.param).Name);
                         });

namespace {

/// Writes the sheet S of File, an XLSX by openpyxl or an XLS by xlwt as File's name ends: a
/// header ID, S and a row a cell, its number and the cell's value (a Python literal) under its
/// number format. Returns what Python said when it failed, else nothing.
std::string WriteFormattedCells(const std::string& Script, const std::string& File,
                                const std::vector<std::pair<std::string, std::string>>& Cells) {
    std::string Py = "import sys\nrows = [";
    for (const auto& [Value, Format] : Cells)
        Py += "(" + Value + ", '" + Format + "'),";
    Py += "]\nif sys.argv[1].endswith('.xls'):\n"
          "    import xlwt\n"
          "    wb = xlwt.Workbook()\n    ws = wb.add_sheet('S')\n"
          "    ws.write(0, 0, 'ID')\n    ws.write(0, 1, 'S')\n"
          "    for i, (v, f) in enumerate(rows, 1):\n"
          "        ws.write(i, 0, i)\n        ws.write(i, 1, v, xlwt.easyxf(num_format_str=f))\n"
          "    wb.save(sys.argv[1])\n"
          "else:\n"
          "    import openpyxl\n"
          "    wb = openpyxl.Workbook()\n    ws = wb.active\n    ws.title = 'S'\n"
          "    ws.append(['ID', 'S'])\n"
          "    for i, (v, f) in enumerate(rows, 1):\n"
          "        ws.append([i, v])\n        ws.cell(row=i + 1, column=2).number_format = f\n"
          "    wb.save(sys.argv[1])\n";
    WriteFile(Script, Py);
    int Written = -1;
    const std::string Said =
        testsupport::RunCommand("/usr/bin/python3 " + Script + " " + File + " 2>&1", &Written);
    return Written == 0 ? std::string() : Said + " (exit " + std::to_string(Written) + ")";
}

} // namespace

// Native numerals shown as LibreOffice shows them, from an XLSX (read row by row) and an XLS (read
// whole) alike; a cell whose numerals are of a kind not written refuses its row, naming the cell,
// the value and the format, where the plain number had been stored.
TEST_F(DetectedValuesTest, NativeNumeralsAreShownOrTheirRowRefused) {
    const char* const Rows_[][3] = {
        {"101", "[DBNum1][$-804]0", "一百〇一"},
        {"-7", "[DBNum2][$-804]0", "负柒"},
        {"3.25", "[DBNum1][$-804]General", "三．二五"},
        {"100010", "[DBNum1][$-411]General", "十万十"},
        {"45356.75", "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", "二〇二四年三月五日"},
        {"101", "[DBNum1]General", "101"},
        {"0.75", "[DBNum1][$-804]h\"时\"mm\"分\"", ""},
    };
    std::vector<std::pair<std::string, std::string>> Cells;
    for (const auto& Row : Rows_)
        Cells.emplace_back(Row[0], Row[1]);
    for (const char* Ext : {"xlsx", "xls"}) {
        SCOPED_TRACE(Ext);
        std::string Log;
        EXPECT_EQ(LoadShownTexts(Cells, "numerals", Ext, &Log), ExitItemsFailed) << Log;
        TRows Expected;
        for (size_t Index = 0; Index + 1 < std::size(Rows_); ++Index)
            Expected.push_back({std::to_string(Index + 1), Rows_[Index][2]});
        EXPECT_EQ(Rows("select ID, S from {DV} order by ID"), Expected) << Log;
        EXPECT_NE(Log.find("row 8: cell B8: the value 0.75 under the number format "
                           "\"[DBNum1][$-804]h\"时\"mm\"分\"\" is shown in native numerals of a "
                           "kind this program cannot write"),
                  std::string::npos)
            << Log;
        EXPECT_NE(Log.find("1 rows can not convert."), std::string::npos) << Log;
    }
}

// A negative, zero or fraction under a format whose later section is left empty or holds the
// text ("@") shows by the section LibreOffice takes, from an XLSX (read row by row) and an XLS
// (read whole) alike: a negative date counts back from the first day, where the plain number had
// been stored. A text shows through the text section LibreOffice takes.
TEST_F(DetectedValuesTest, SectionsLeftEmptyOrForTextShowNumbersByTheOthers) {
    const char* const Rows_[][3] = {
        {"-7", "yyyy\"年\"m\"月\"d\"日\";@", "1899年12月23日"},
        {"-7", "m/d/yyyy;@", "12/23/1899"},
        {"-0.25", "hh:mm;@", "18:00"},
        {"-7", "0.00;@", "-7.00"},
        {"0", "0.00;;@", "0.00"},
        {"-7", "0;\"a\"@\"b\";0", "ab"},
        {"0.25", "[<0]\"neg\";@", "neg"},
        {"-7", "0;0;@", "7"},
        {"'abc'", "\"x\"@", "xabc"},
        {"'abc'", "0;\"t\"@\"u\"", "tabcu"},
        {"'abc'", "0.00;-0.00;\"z\";\"t\"@", "tabc"},
        {"'abc'", "0;0;0;\"q\"", "q"},
        {"'abc'", "0;_(@_)", " abc "},
        {"'abc'", "0;\"t\"@;\"z\"", "abc"},
        // A number under a lone "@" shows as General does (15 significant digits), not as the
        // file writes it; a text under sections that all have "@" shows by the first.
        {"1/3", "@", "0.333333333333333"},
        {"2/3", "@", "0.666666666666667"},
        {"'abc'", "\"a\"@;\"b\"@;\"c\"@", "aabc"},
        {"'abc'", "[Red]\"a\"@;\"b\"@;\"c\"@", "aabc"},
        {"'abc'", "0;\"b\"@;\"c\"@", "cabc"},
        {"'abc'", "\"a\"@;0;\"c\"@", "cabc"},
        {"'abc'", "\"a\"@;\"b\"@;0", "abc"},
    };
    std::vector<std::pair<std::string, std::string>> Cells;
    for (const auto& Row : Rows_)
        Cells.emplace_back(Row[0], Row[1]);
    for (const char* Ext : {"xlsx", "xls"}) {
        SCOPED_TRACE(Ext);
        std::string Log;
        EXPECT_EQ(LoadShownTexts(Cells, "sections", Ext, &Log), 0) << Log;
        TRows Expected;
        for (size_t Index = 0; Index < std::size(Rows_); ++Index)
            Expected.push_back({std::to_string(Index + 1), Rows_[Index][2]});
        EXPECT_EQ(Rows("select ID, S from {DV} order by ID"), Expected) << Log;
    }
}

// A text under a text section LibreOffice shows by digit or condition codes is refused, naming
// the cell, the text and the format; an empty text section shows nothing, stored as a null.
TEST_F(DetectedValuesTest, TextsUnderCodesOfTheirSectionAreRefused) {
    const char* const Formats[] = {"0.00;;;", "0;0;0;0", "0;0;0;[>5]\"t\"@"};
    std::vector<std::pair<std::string, std::string>> Cells;
    for (const char* Format : Formats)
        Cells.emplace_back("'abc'", Format);
    for (const char* Ext : {"xlsx", "xls"}) {
        SCOPED_TRACE(Ext);
        std::string Log;
        EXPECT_EQ(LoadShownTexts(Cells, "texts", Ext, &Log), ExitItemsFailed) << Log;
        EXPECT_EQ(Rows("select ID, coalesce(S, 'null') from {DV} order by ID"),
                  (TRows{{"1", "null"}}))
            << Log;
        EXPECT_NE(Log.find("row 3: cell B3: the text \"abc\" under the number format \"0;0;0;0\" "
                           "has codes in its text section"),
                  std::string::npos)
            << Log;
        EXPECT_NE(Log.find("row 4: cell B4: the text \"abc\" under the number format "
                           "\"0;0;0;[>5]\"t\"@\" has codes in its text section"),
                  std::string::npos)
            << Log;
        EXPECT_NE(Log.find("2 rows can not convert."), std::string::npos) << Log;
    }
}

// A zone written as a region's name ("America/New_York"), as UTC or as "Z", beside offsets written
// after a blank or right after the seconds: the server reads each with the format's TZR and takes
// the offset the zone has at that time; psql reads back the instants stored. With a format given
// and with Auto Detect, which takes the one format that reads every value.
TEST_F(DetectedValuesTest, ZoneRegionNamesLoadWhereTheServerReadsThem) {
    for (const std::string Blank : {" ", ""}) {
        std::vector<std::string> Values;
        // The instants in UTC: New York keeps summer time from 2 a.m. that day on (-04:00),
        // Berlin in July is two hours ahead.
        std::vector<std::string> Stored;
        for (int Minute = 10; Minute < 19; ++Minute) {
            Values.push_back("2024-03-10 12:" + std::to_string(Minute) + ":00" + Blank + "+05:45");
            Stored.push_back("2024-03-10 06:" + std::to_string(Minute + 15) + ":00");
        }
        Values.insert(Values.end(),
                      {"2024-03-10 12:34:56 America/New_York", "2024-07-01 08:00:00 Europe/Berlin",
                       "2024-03-10 12:34:56 UTC", "2024-03-10 12:34:56" + Blank + "Z"});
        Stored.insert(Stored.end(), {"2024-03-10 16:34:56", "2024-07-01 06:00:00",
                                     "2024-03-10 12:34:56", "2024-03-10 12:34:56"});
        std::string Expected;
        for (size_t Index = 0; Index < Stored.size(); ++Index)
            Expected += (Index ? "\n" : "") + std::to_string(Index + 1) + "|" + Stored[Index];
        for (const std::string Format : {"YYYY-MM-DD HH24:MI:SS TZR", "Auto Detect"}) {
            SCOPED_TRACE(Format + ", offsets after '" + Blank + "'");
            std::string Log;
            EXPECT_EQ(LoadZonedReadInUtc(Values, Format, Log), Expected) << Log;
            EXPECT_NE(Log.find("Total Convert Records: 13"), std::string::npos) << Log;
            if (Format == "Auto Detect")
                EXPECT_NE(Log.find("the date format YYYY-MM-DD HH24:MI:SS TZH:TZM was detected "
                                   "from 13 sample values."),
                          std::string::npos)
                    << Log;
        }
    }
}

// A format that reads a zone's hours alone loads into a zoned column: it was read with
// TO_TIMESTAMP, which refused the zone (ORA-01830).
TEST_F(DetectedValuesTest, AZoneOfHoursAloneLoadsIntoAZonedColumn) {
    for (const std::string Format : {"YYYY-MM-DD HH24:MI:SSTZH", "YYYY-MM-DD HH24:MI:SS TZH"}) {
        SCOPED_TRACE(Format);
        const std::string Blank = Format.find(" TZH") != std::string::npos ? " " : "";
        std::string Log;
        EXPECT_EQ(LoadZonedReadInUtc({"2024-03-15 12:00:00" + Blank + "+05",
                                      "2024-03-15 12:00:00" + Blank + "-03"},
                                     Format, Log),
                  "1|2024-03-15 07:00:00\n2|2024-03-15 15:00:00")
            << Log;
    }
}

// A sheet is named as every value is read: blanks around it are the file's spacing, and a name
// that ends with a blank is written between apostrophes (as a saved session writes it). Issue 105:
// "Sheet=Data " was refused where "Sheet= Data" was taken, and then taken under the name "Data "
// that no sheet has (the log said "Sheet Data ,"). A name no sheet has is refused naming it and
// its key. Double quotes keep the blanks as apostrophes do: Sheet="Data2 " was refused as naming
// the sheet "Data2 " with its quotes. A refused name that a sheet has but for its end blanks (and
// letter case, which the lookup ignores) names that sheet and how to write it.
TEST_F(DetectedValuesTest, ASheetNameIsReadWithoutTheBlanksAroundIt) {
    const TLoadCase Case{"",
                         "XLSX",
                         "data = wb.create_sheet('Data')\ndata.append(['ID'])\ndata.append([1])\n"
                         "other = wb.create_sheet('Data2 ')\nother.append(['ID'])\n"
                         "other.append([2])\n",
                         "",
                         "ID#NUMBER(10)##",
                         "",
                         {},
                         0,
                         {}};
    const std::string File = WriteSource(Case);
    ASSERT_FALSE(File.empty()) << "python3-openpyxl writes the sheet";
    const struct {
        std::string Sheet;
        std::string Stored;
        std::string Named;
        // What the refusal adds: the sheet meant, when its name differs by its end blanks.
        std::string Hint = "";
    } Cases[] = {{"Data ", "1", "Data"},
                 {"Data\t ", "1", "Data"},
                 {"Data2 ", "", "Data2",
                  "; the workbook has the sheet \"Data2 \": a name with blanks at its ends is "
                  "written in double quotes, Sheet=\"Data2 \""},
                 // The hint matches in any letter case, as the lookup does.
                 {"data2 ", "", "data2",
                  "; the workbook has the sheet \"Data2 \": a name with blanks at its ends is "
                  "written in double quotes, Sheet=\"Data2 \""},
                 {"'Data2 '", "2", "Data2 "},
                 {"\"Data2 \"", "2", "Data2 "},
                 {"Data", "1", "Data"},
                 {"Data3 ", "", "Data3"}};
    for (const auto& [Sheet, Stored, Named, Hint] : Cases) {
        SCOPED_TRACE("Sheet=" + Sheet);
        DropTable("DV");
        Exec("create table {DV} (ID NUMBER(10))");
        const std::string Session = Dir.File("sheet.ldr");
        WriteFile(Session, "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nSheet=" + Sheet +
                               "\nHeader=1\nDestType=Table\nSourceStoreType=File\nSourceFile=" +
                               File + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{DV}") +
                               "\nLoadType=0\nSaveTo=Database Table\nDestFields=" + Case.Fields +
                               "\nErrorsToAllow=10\n");
        AddLogonSections(Session);
        std::string Log;
        const int Exit = RunCmd(Session, &Log);
        if (Stored.empty()) {
            EXPECT_NE(Exit, ExitSucceeded) << Log;
            const std::string Refusal = "No Sheet \"" + Named + "\" in " + File +
                                        ": the key Sheet names no sheet of the workbook" + Hint;
            const size_t At = Log.rfind(Refusal);
            ASSERT_NE(At, std::string::npos) << Log;
            // Nothing more is added where no sheet's name is near.
            EXPECT_NE(Log.substr(At + Refusal.size(), 1), ";") << Log;
            EXPECT_EQ(Rows("select count(*) from {DV}"), (TRows{{"0"}}));
        } else {
            EXPECT_EQ(Exit, ExitSucceeded) << Log;
            EXPECT_EQ(Rows("select ID from {DV}"), (TRows{{Stored}})) << Log;
            // The sheet as read, and the Committed line's layout around it.
            EXPECT_NE(Log.find(File + " Sheet " + Named + ", up to its record 1."),
                      std::string::npos)
                << Log;
        }
    }
}
