// Guards the texts of numbers and dates shown through number formats against a spreadsheet
// program: python3-openpyxl writes an XLSX file and python3-xlwt an XLS file of (format, value)
// cells, the listed formats and every built-in format by its number, LibreOffice exports both "as
// shown" to CSV, and our texts (of each value, and of each cell as the readers read it) must
// match, except for the listed rows whose text our rules fix differently or refuse (each printed
// with its reason).
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xls/ExcelCommon.h"

#include "tests/common/LibreOfficeProfile.h"
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TOracleCase {
    const char* Format;
    double Value;
    /// A text cell's text in place of the value.
    const char* Text = nullptr;
};

// Formats of the kinds a workbook holds: the examples of our rules, general numbers, fixed
// decimals, grouping, percent, scaling, scientific, fractions, sections, colours, literals,
// currency, dates, times and elapsed times.
const TOracleCase Cases[] = {
    // General
    {"General", 1234.5},
    {"General", 0.1 + 0.2},
    {"General", 1.0 / 3},
    {"General", 0.00001},
    {"General", 0.000001},
    {"General", 1e15},
    {"General", 987654321098765},
    {"General", -2.5},
    {"General", 0},
    {"General", 123456789012},
    {"General", 1.5e-10},
    {"General", 1.2345678901234567e19},
    // Fixed decimals and digit placeholders
    {"0", 2.5},
    {"0", -2.5},
    {"0", 0.4},
    {"0", 1234567},
    {"0.00", 3.14159},
    {"0.00", -3.14159},
    {"0.00", -0.001},
    {"0.00", 0.125},
    {"0.00", 2.675},
    {"0.00", 1.005},
    {"0.00", 1e20},
    // Rounding of values whose binary form lies just below or above a half, at every kind of
    // digit run: decided from the digits the sheet program rounds from, not the binary value.
    {"0.00", 1.015},
    {"0.00", 0.285},
    {"0.00", -1.005},
    {"0.00", 9.995},
    {"0.00", 0.045},
    {"0.00", 2.6749999999999994},
    {"0.00", 1.0049999999999},
    {"0.000", 1234.5675},
    {"0.0000", 1.00005},
    {"0", 2.4999999999999996},
    {"0", 0.49999999999999994},
    {"0", 0.5},
    {"#,##0.00", 1234.005},
    {"#.##", 1.005},
    {"0.0#", 1.005},
    {"0.00%", 0.010050000000000001},
    {"0.00E+00", 1.005},
    {"0.00E+00", 2.675},
    {"0.00000000000000000", 0.30000000000000004},
    {"0.000000000000000", 1.0000000000000002},
    {"0.00", 1.2345678901234567e19},
    // The year code "e" of the Chinese and Korean locales, in digits and native numerals, and the
    // system's date or time with no codes of its own.
    {"[$-804]e\"年\"m\"月\"d\"日\"", 45356},
    {"[DBNum1][$-804]e\"年\"m\"月\"d\"日\"", 45356},
    {"[DBNum2][$-804]e\"年\"m\"月\"d\"日\"", 45356},
    {"[$-804]ee\"年\"", 45356},
    {"[$-804]eee", 45356},
    {"[$-804]E", 3000},
    {"[$-412]e", 45356},
    {"[$-C04]e", 45356},
    {"[$-x-sysdate]", 45356},
    {"[$-x-sysdate]", 45356.75},
    {"[$-x-systime]", 0.75},
    {"0.000", 1e-10},
    {"#,##0", 7654321},
    {"#,##0", 0},
    {"#,##0", -1234},
    {"#,##0.00", 1234.5},
    {"#,##0.00", -1234567.891},
    {"#,###", 1234},
    {"#,###", 0},
    {"#,000", 7},
    {"##,##0", 1234567},
    {"0.0#", 1.5},
    {"0.0#", 1},
    {"0.0#", 1.25},
    {"0.0?", 1.5},
    {"#", 0},
    {"#", 12},
    {"?", 0},
    {"000", 7},
    {"???", 7},
    {"#.##", 0.5},
    {"#.##", 1},
    {".00", 0.5},
    {"00.000", 1.5},
    // Percent and scaling
    {"0%", 0.125},
    {"0.0%", 0.125},
    {"0.00%", -0.5},
    {"#,##0,", 7654321},
    {"#,##0,,", 7654321},
    {"0.0,,", 7654321},
    // Scientific
    {"0.00E+00", 98765},
    {"0.00E-00", 98765},
    {"0.00E+00", 0.000123},
    {"0.00E-00", 0.000123},
    {"0.00E+00", -98765},
    {"0.00E+00", 0},
    {"0.00E+00", 9.999},
    {"0E+00", 98765},
    {"0.0E+000", 12345},
    {"##0.0E+00", 98765},
    // Fractions
    {"# ?/?", 1.5},
    {"# ?/?", 0.5},
    {"# ?/?", -1.5},
    {"# ?/?", 2},
    {"# ?/?", 0},
    {"# ?/?", 1.999},
    {"?/?", 0.75},
    {"?/?", 1.75},
    {"# ?/8", 1.3},
    {"# ?/16", 0.5},
    {"# ?\?/??", 3.14159},
    {"# ?\?/??", 0.333},
    {"#,##0 ?/?", 1234.5},
    // Sections, colours and conditions
    {"0.00;(0.00)", -5},
    {"0.00;(0.00)", 5},
    {"0.00;0.00;\"zero\"", 0},
    {"0.00;0.00;\"zero\"", -5},
    {"#,##0;[Red]-#,##0", -1234},
    {"#,##0;[Red]-#,##0", 1234},
    {"[Red]0.00;[Blue]-0.00", 5},
    {"[Red]0.00;[Blue]-0.00", -5},
    {"[Green]0", 5},
    {"[Color10]0", 5},
    {"[<100]0;0.00", 5},
    {"[<100]0;0.00", 500},
    {"[<100]0;0.00", -5},
    {"[<0]\"neg\";[>0]\"pos\";\"z\"", 5},
    {"[<0]\"neg\";[>0]\"pos\";\"z\"", -5},
    {"[<0]\"neg\";[>0]\"pos\";\"z\"", 0},
    {"[>100]\"big\";\"small\"", 50},
    {"[>100]\"big\";\"small\"", 500},
    {"[<=100]\"le\";\"gt\"", 500},
    {"[<=100]\"le\";\"gt\"", 100},
    {"[<0]0.0;0.00", 5},
    {"[<0]0.0;0.00", -5},
    {"[>100]0;0.0", -5},
    {"[<=0]0.0;0.00", -5},
    {"[<-10]0;0.0", -20},
    {"[>=100]0;[<0]0.0;0.00", 5},
    {"[>=100]0;[<0]0.0;0.00", -5},
    {"[>=100]0;[<0]0.0;0.00", 100},
    {"[=0]\"zero\";0.0", 0},
    {"[=0]\"zero\";0.0", -3},
    {"[<>0]0;\"z\"", 0},
    {"[>100]0;0.0;\"z\"", -4},
    {"[>100]0;0.0;0.00", 50},
    // Literals, spacing and fill
    {"\"Total: \"0.00", 5},
    {"0\" kg\"", 12},
    {"0 \\x", 3},
    {"_(0_)", 5},
    {"(0)", 5},
    {"+0", 5},
    // Currency and accounting
    {"[$€-407] #,##0.00", 1234.5},
    {"[$€-407] #,##0.00", -1234.5},
    {"[$$]#,##0.00;([$$]#,##0.00);[$$]0.00", -5},
    {"[$$]#,##0.00;([$$]#,##0.00);[$$]0.00", 0},
    {"\"$\"#,##0", 5},
    // Issue 107: the minus went after the texts before the digits ("$-1.50").
    {"$#,##0.00", -1.5},
    {"\"x\"0", -1},
    {"[$€-407]0.00", -1.5},
    {"\"Total: \"0.00;;\"none\"", -5},
    {"\"(\"# ?/?\")\"", -2.5},
    {"_(#,##0_);(#,##0)", -1234},
    {"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", 1234.5},
    // Text
    {"@", 12},
    {"@", -2.5},
    {"\"Code \"@", 7},
    // Dates
    {"dd/mm/yyyy", 45000},
    {"d/m/yy", 45000},
    {"yyyy-mm-dd", 45000},
    {"mmm", 45000},
    {"mmmm", 45000},
    {"ddd", 45000},
    {"dddd", 45000},
    {"m/d/yyyy", 45000.5},
    {"dd/mm/yyyy hh:mm", 45000.75},
    {"mmmm d, yyyy", 1},
    {"d-mmm-yy", 45000},
    {"mmm-yy", 45000},
    {"dd.mm.yyyy", 36526},
    // Times and elapsed times
    {"hh:mm:ss", 0.5},
    {"hh:mm:ss", 0.25 + 1.4 / 86400},
    {"hh:mm", 0.999},
    {"h:mm AM/PM", 0.75},
    {"h:mm AM/PM", 0},
    {"h:mm:ss AM/PM", 0.5},
    {"h:mm a/p", 0.25},
    {"[h]:mm", 1.5},
    {"[h]:mm:ss", 2.75},
    {"[mm]:ss", 0.5},
    {"[ss]", 0.01},
    {"mm:ss", 2.5 / 1440},
    {"ss.000", 0.5 + 1.5 / 86400},
    {"ss.0", 1.25 / 86400},
    {"ss.00", 1.25 / 86400},
    {"hh:mm:ss.000", 0.123456789},
    {"mm:ss.0", 59.96 / 86400},
    {"[h]:mm:ss.00", 1.25},
    {"[h]:mm", -0.5},
    {"[h]:mm:ss", -1.25},
    {"[ss].00", 1.25 / 86400},
    // A clock shows the second it is in, and its part of a second rounded only where that stays
    // below a whole one; a day is taken to the millisecond; an elapsed time rounds, and one that
    // rounds to zero shows no sign.
    {"hh:mm:ss", 0.5 + 0.9996 / 86400},
    {"h:mm:ss", 1 - 1e-4 / 86400},
    {"h AM/PM", 1 - 1e-4 / 86400},
    {"h:mm:ss.0", 1 - 1e-4 / 86400},
    {"h:mm:ss.00", 0.5 + 1.996 / 86400},
    {"yyyy-mm-dd hh:mm:ss", 45001 - 1e-4 / 86400},
    {"yyyy-mm-dd hh:mm:ss.0", 45001 - 1e-4 / 86400},
    {"yyyy-mm-dd", 45001 - 1e-4 / 86400},
    {"d/m/yyyy h:mm", 45000.5 + 59.6 / 86400},
    {"[h]:mm:ss", 0.5 + 0.9996 / 86400},
    {"[h]:mm:ss", -0.4 / 86400},
    {"[s]", -0.4 / 86400},
    {"[mm]:ss", -0.4 / 86400},
    {"[h]:mm", -20.0 / 86400},
    {"[h]:mm:ss.0", -0.04 / 86400},
    {"[h]:mm:ss", -0.6 / 86400},
    {"aaa", 45356.75},
    {"aaaa", 45356.75},
    {"mmmmm", 45356.75},
    {"dddd mmmmm", 45000},
    {"m/d/yyyy h:mm", 45000.999999},
    {"m/d/yyyy h:mm", 45000.99999999},
    {"h", 0.5},
    {"hh", 0.04},
    {"yy", 45000},
    {"d mmmm yyyy", 45000},
    {"dddd, mmmm d, yyyy", 45000},
    // More numbers
    {"General", 1e20},
    {"General", 1e-7},
    {"General", 1e-5},
    {"General", 123456789012345},
    {"General", 1234567890123456},
    {"0.0", -0.04},
    {"0%", -0.001},
    {"#,##0.00", 0.005},
    {"0.000", 1.0005},
    {"# ?/?", -0.5},
    {"0E+00", 0.000123},
    {"0.00E+00", 1e-300},
    {"0.00E+00", 1.5e300},
    {"0.00_);[Red](0.00)", -5},
    {"[Blue]#,##0.00;[Red]-#,##0.00;[Green]0.00", 0},
    {"[$$]#,##0;[red]([$$]#,##0);[$$]0", -5},
    {"[$$]#,##0;[red]([$$]#,##0);[$$]0", 0},
    {"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)", 1234.5},
    {"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)", -5},
    {"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)", 0},
    // Bracket words for native numerals, eras and languages, and words nobody knows: a format
    // not understood shows its value as General
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\";@", 45356.75},
    {"[DBNum1]General", 45356.75},
    {"[DBNum2][$-804]0", 45356.75},
    {"[$-411]ggge\"年\"m\"月\"d\"日\"", 45356.75},
    {"[$-411]ge.m.d", 45356.75},
    {"[$-411]gge\"年\"", 32874},
    {"[$-411]ggg ee/mm/dd", 20000},
    {"[$-1030411]ggge\"年\"m\"月\"d\"日\"", 32874},
    {"[ENG][$-409]d-mmm-yy;@", 45356.75},
    {"[Foo]0", 45356.75},
    {"[Foo]0;[Bar]0.00", -2.5},
    {"0.00;[Foo]0", -2.5},
    // Native numerals: whole numbers in words of the locale, decimals and years digit by digit,
    // months and days in words; without a Chinese or Japanese locale the digits themselves
    {"[DBNum1][$-804]General", 0},
    {"[DBNum1][$-804]General", 1},
    {"[DBNum1][$-804]General", 10},
    {"[DBNum1][$-804]General", 11},
    {"[DBNum1][$-804]General", 20},
    {"[DBNum1][$-804]General", 101},
    {"[DBNum1][$-804]General", 110},
    {"[DBNum1][$-804]General", 1001},
    {"[DBNum1][$-804]General", 10000},
    {"[DBNum1][$-804]General", 100010},
    {"[DBNum1][$-804]General", 12345678},
    {"[DBNum1][$-804]General", -7},
    {"[DBNum1][$-804]General", 3.25},
    {"[DBNum1][$-804]General", -3.25},
    {"[DBNum1][$-804]General", 0.5},
    {"[DBNum1][$-804]General", 100000001},
    {"[DBNum1][$-804]General", 123456789012},
    {"[DBNum2][$-804]General", 0},
    {"[DBNum2][$-804]General", 1},
    {"[DBNum2][$-804]General", 10},
    {"[DBNum2][$-804]General", 11},
    {"[DBNum2][$-804]General", 20},
    {"[DBNum2][$-804]General", 101},
    {"[DBNum2][$-804]General", 110},
    {"[DBNum2][$-804]General", 1001},
    {"[DBNum2][$-804]General", 10000},
    {"[DBNum2][$-804]General", 100010},
    {"[DBNum2][$-804]General", 12345678},
    {"[DBNum2][$-804]General", -7},
    {"[DBNum2][$-804]General", 3.25},
    {"[DBNum2][$-804]General", -3.25},
    {"[DBNum2][$-804]General", 0.5},
    {"[DBNum2][$-804]General", 100000001},
    {"[DBNum2][$-804]General", 123456789012},
    {"[DBNum1][$-804]0", 0},
    {"[DBNum1][$-804]0", 1},
    {"[DBNum1][$-804]0", 10},
    {"[DBNum1][$-804]0", 11},
    {"[DBNum1][$-804]0", 20},
    {"[DBNum1][$-804]0", 101},
    {"[DBNum1][$-804]0", 110},
    {"[DBNum1][$-804]0", 1001},
    {"[DBNum1][$-804]0", 10000},
    {"[DBNum1][$-804]0", 100010},
    {"[DBNum1][$-804]0", 12345678},
    {"[DBNum1][$-804]0", -7},
    {"[DBNum1][$-804]0", 3.25},
    {"[DBNum1][$-804]0", -3.25},
    {"[DBNum1][$-804]0", 0.5},
    {"[DBNum1][$-804]0", 100000001},
    {"[DBNum1][$-804]0", 123456789012},
    {"[DBNum2][$-804]0", 0},
    {"[DBNum2][$-804]0", 1},
    {"[DBNum2][$-804]0", 10},
    {"[DBNum2][$-804]0", 11},
    {"[DBNum2][$-804]0", 20},
    {"[DBNum2][$-804]0", 101},
    {"[DBNum2][$-804]0", 110},
    {"[DBNum2][$-804]0", 1001},
    {"[DBNum2][$-804]0", 10000},
    {"[DBNum2][$-804]0", 100010},
    {"[DBNum2][$-804]0", 12345678},
    {"[DBNum2][$-804]0", -7},
    {"[DBNum2][$-804]0", 3.25},
    {"[DBNum2][$-804]0", -3.25},
    {"[DBNum2][$-804]0", 0.5},
    {"[DBNum2][$-804]0", 100000001},
    {"[DBNum2][$-804]0", 123456789012},
    {"[DBNum1][$-411]General", 0},
    {"[DBNum1][$-411]General", 1},
    {"[DBNum1][$-411]General", 10},
    {"[DBNum1][$-411]General", 11},
    {"[DBNum1][$-411]General", 20},
    {"[DBNum1][$-411]General", 101},
    {"[DBNum1][$-411]General", 110},
    {"[DBNum1][$-411]General", 1001},
    {"[DBNum1][$-411]General", 10000},
    {"[DBNum1][$-411]General", 100010},
    {"[DBNum1][$-411]General", 12345678},
    {"[DBNum1][$-411]General", -7},
    {"[DBNum1][$-411]General", 3.25},
    {"[DBNum1][$-411]General", -3.25},
    {"[DBNum1][$-411]General", 0.5},
    {"[DBNum1][$-411]General", 100000001},
    {"[DBNum1][$-411]General", 123456789012},
    {"[DBNum2][$-411]General", 0},
    {"[DBNum2][$-411]General", 1},
    {"[DBNum2][$-411]General", 10},
    {"[DBNum2][$-411]General", 11},
    {"[DBNum2][$-411]General", 20},
    {"[DBNum2][$-411]General", 101},
    {"[DBNum2][$-411]General", 110},
    {"[DBNum2][$-411]General", 1001},
    {"[DBNum2][$-411]General", 10000},
    {"[DBNum2][$-411]General", 100010},
    {"[DBNum2][$-411]General", 12345678},
    {"[DBNum2][$-411]General", -7},
    {"[DBNum2][$-411]General", 3.25},
    {"[DBNum2][$-411]General", -3.25},
    {"[DBNum2][$-411]General", 0.5},
    {"[DBNum2][$-411]General", 100000001},
    {"[DBNum2][$-411]General", 123456789012},
    {"[DBNum1][$-411]0", 0},
    {"[DBNum1][$-411]0", 1},
    {"[DBNum1][$-411]0", 10},
    {"[DBNum1][$-411]0", 11},
    {"[DBNum1][$-411]0", 20},
    {"[DBNum1][$-411]0", 101},
    {"[DBNum1][$-411]0", 110},
    {"[DBNum1][$-411]0", 1001},
    {"[DBNum1][$-411]0", 10000},
    {"[DBNum1][$-411]0", 100010},
    {"[DBNum1][$-411]0", 12345678},
    {"[DBNum1][$-411]0", -7},
    {"[DBNum1][$-411]0", 3.25},
    {"[DBNum1][$-411]0", -3.25},
    {"[DBNum1][$-411]0", 0.5},
    {"[DBNum1][$-411]0", 100000001},
    {"[DBNum1][$-411]0", 123456789012},
    {"[DBNum2][$-411]0", 0},
    {"[DBNum2][$-411]0", 1},
    {"[DBNum2][$-411]0", 10},
    {"[DBNum2][$-411]0", 11},
    {"[DBNum2][$-411]0", 20},
    {"[DBNum2][$-411]0", 101},
    {"[DBNum2][$-411]0", 110},
    {"[DBNum2][$-411]0", 1001},
    {"[DBNum2][$-411]0", 10000},
    {"[DBNum2][$-411]0", 100010},
    {"[DBNum2][$-411]0", 12345678},
    {"[DBNum2][$-411]0", -7},
    {"[DBNum2][$-411]0", 3.25},
    {"[DBNum2][$-411]0", -3.25},
    {"[DBNum2][$-411]0", 0.5},
    {"[DBNum2][$-411]0", 100000001},
    {"[DBNum2][$-411]0", 123456789012},
    {"[DBNum1]General", 101},
    {"[DBNum1]General", -7},
    {"[DBNum2]0", 101},
    {"[DBNum1][$-409]0", 101},
    {"[DBNum3]0", 101},
    {"[DBNum1][$-804]0.00", 101},
    {"[DBNum1][$-804]0.00", -3.25},
    {"[DBNum1][$-804]0.00", 0.05},
    {"[DBNum2][$-804]0.0", -3.25},
    {"[DBNum2][$-804]0.0", 45000.041724537},
    {"[DBNum2][$-411]0.00", 101},
    {"[DBNum2][$-411]0.00", -7},
    {"[DBNum1][$-804]#,##0", 1001},
    {"[DBNum1][$-804]#,##0", -7},
    {"[DBNum2][$-411]#,##0", 12345},
    {"[DBNum1][$-804]#", 0},
    {"[DBNum1][$-804]#", 100010},
    {"[DBNum1][$-804]0%", 0.05},
    {"[DBNum1][$-804]0%", 45000.041724537},
    {"[DBNum1][$-411]0%", 101},
    {"[DBNum1][$-804]0 \"个\"", -7},
    {"[DBNum1][$-804]0 \"个\"", 101},
    {"[DBNum1][$-20804]0", 101},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 0},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 1},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 10},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 11},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 101},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 10000},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 3.25},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 36526},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 45000},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 45356.75},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 1000000},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 0},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 1},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 10},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 11},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 101},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 10000},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 3.25},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 36526},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 45000},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 45356.75},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 1000000},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 0},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 1},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 10},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 11},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 101},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 10000},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 3.25},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 36526},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 45000},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 45356.75},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 1000000},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 0},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 1},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 10},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 11},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 101},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 10000},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 3.25},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 36526},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 45000},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 45356.75},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", 1000000},
    {"[DBNum1][$-804]yy/mm/dd", 45356.75},
    {"[DBNum2][$-411]m\"月\"d\"日\"", 12345},
    {"[DBNum1]yyyy\"年\"m\"月\"d\"日\"", 45356.75},
    // Sections left empty or holding a text ("@"): which section a negative or zero takes
    {"yyyy-mm-dd;@", -7},
    {"yyyy-mm-dd;@", 0},
    {"yyyy-mm-dd;@", 0.25},
    {"yyyy-mm-dd;@", -0.25},
    {"m/d/yyyy;@", -7},
    {"yyyy\"年\"m\"月\"d\"日\";@", -7},
    {"yyyy\"年\"m\"月\"d\"日\";@", -0.25},
    {"hh:mm;@", -7},
    {"hh:mm;@", -0.25},
    {"0.00;@", -7},
    {"0.00;@", 0},
    {"General;@", -7},
    {"0.00;[Red]@", -7},
    {"0;\"n\"@", -7},
    {"0.00;", -7},
    {"0.00;", 0},
    {"0.00;;", -7},
    {"0.00;;", 0},
    {"0.00;;@", -7},
    {"0.00;;@", 0},
    {"0.00;-0.00;;@", 0},
    {"0.00;-0.00;;@", -7},
    {"0.00;;\"z\"", -7},
    {"0.00;;\"z\"", 0},
    {";;;", -7},
    {";;;", 0},
    {";;;", 0.25},
    {";@", -7},
    {";@", 0.25},
    {"0.00;;;@", -7},
    {"0.00;;;@", 0},
    {"0.00;;;@", 0.25},
    {"0;-0;;", 0},
    {"0;-0;;", -7},
    {"0;@;0", -7},
    {"0;@;0", 0},
    {"0;\"a\"@\"b\";0", -7},
    {"@;0", 0.25},
    {"@;0", -7},
    {"@;0", 0},
    {"0;0;\"a\"@;@", 0},
    // Every section a text's: a number shows as General.
    {"@;@", 3},
    {"@;@", -3},
    {"\"A\"@;\"B\"@", 3},
    {"\"A\"@;\"B\"@", -3},
    {"\"A\"@;\"B\"@", 0},
    {"\"a\"@;\"b\"@;\"c\"@", 0},
    {"\"a\"@;\"b\"@;\"c\"@", -3},
    {"@;@;@;@", 2.5},
    {"yyyy-mm-dd;@;0", -7},
    {"yyyy-mm-dd;@;0", 0.25},
    {"0;@;@", -7},
    {"0;@;@", 0},
    {"0;0;@", -7},
    {"0;0;@", 0},
    {"[<0]\"neg\";@", 0.25},
    {"[<0]\"neg\";@", -7},
    {"0.00;-0.00;\"z\";\"t\"@", 0},
    {"0.00;-0.00;\"z\";\"t\"@", -7},
    {"#,##0;(#,##0);\"-\";@", 0},
    {"#,##0;(#,##0);\"-\";@", -0.25},
    {"0;0;0;0", -7},
    {"0;0;0;0", 0},
    // Dates and times before the first day
    {"yyyy-mm-dd", -7},
    {"hh:mm", -0.25},
    {"d/m/yyyy h:mm", -1.5},
    {"0;yyyy-mm-dd", -7},
    {"yyyy-mm-dd;yyyy-mm-dd", -7},
    {"[h]:mm;@", -0.5},
    {"mmm d", -7},
    {"dddd", -1},
    {"yyyy-mm-dd", -700000},
    // Native numerals this program does not write (each listed below with its reason)
    {"[DBNum1][$-804]h\"时\"mm\"分\"ss\"秒\"", 0.75},
    {"[DBNum1][$-804]yyyy/mm/dd hh:mm:ss", 45356.75},
    {"[DBNum1][$-804]mmm", 45356.75},
    {"[DBNum1][$-804]00", -7},
    {"[DBNum1][$-804]\"x\"0", -7},
    {"[DBNum1][$-804]0.00E+00", 101},
    {"[DBNum1][$-804]# ?/?", -3.25},
    {"[DBNum3][$-804]0", 101},
    {"[DBNum1][$-412]0", 101},
    {"[DBNum2][$-404]0", 101},
    {"[DBNum1][$-804]General;General", -7},
    {"[DBNum1][$-804]0;[DBNum2][$-804]0", -7},
    {"0;[DBNum1][$-804]0", -7},
    {"[DBNum1][$-804]0;0", 7},
    {"[DBNum1][$-804]General", 1e20},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", -7},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", -7},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", -7},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", -7},
    // Texts: shown through the text section, or as they are
    {"\"x\"@", 0, "abc"},
    {"0;\"t\"@\"u\"", 0, "abc d"},
    {"0.00;-0.00;\"z\";\"t\"@", 0, "abc"},
    {"0;0;0;\"q\"", 0, "abc"},
    {"0.00;;;", 0, "abc"},
    {"0;-0;;", 0, "abc"},
    {"\"t\"@;\"u\"@", 0, "abc"},
    {"0;0;\"t\"@", 0, "abc"},
    {"\"t\"@;0", 0, "abc"},
    {"0;\"t\"@;\"z\"", 0, "abc"},
    {"[Red]\"t\"@", 0, "abc"},
    {"@@", 0, "abc"},
    {"0;0;0;* @", 0, "abc"},
    {"0;0;0;*x@", 0, "abc"},
    {"_(@_)", 0, "abc"},
    {"0;0;0;\"a\" \"b\"\\c@", 0, "abc"},
    {"0;-0;\"z\";\"t\"\\@", 0, "abc"},
    {"0;0;0;General", 0, "abc"},
    {"[DBNum1]\"t\"@", 0, "abc"},
    {"0;0;0;[$-411]\"t\"@", 0, "abc"},
    {"0.00", 0, "abc"},
    {"@", 0, "abc"},
    {"General", 0, "abc"},
    {"yyyy-mm-dd;@", 0, "abc"},
    {"0;0;0;0", 0, "abc"},
    {"0;0;0;0.0\"t\"@", 0, "abc"},
    {"0;0;0;[>5]\"t\"@", 0, "abc"},
    // Texts under one to three sections with "@" in some or all of them.
    {"\"a\"@;\"b\"@;\"c\"@", 0, "abc"},
    {"[Red]\"a\"@;\"b\"@;\"c\"@", 0, "abc"},
    {"\"a\"@;0;\"c\"@", 0, "abc"},
    {"0;\"b\"@;\"c\"@", 0, "abc"},
    {"\"a\"@;\"b\"@;0", 0, "abc"},
    {"0;\"b\"@;0", 0, "abc"},
    {"0;\"b\"@", 0, "abc"},
    {"\"a\"@@;\"b\"@;\"c\"@", 0, "abc"},
    {"\"a\";\"b\";\"c\"", 0, "abc"},
    // A number under a lone "@" shows as General does: 15 significant digits.
    {"@", 1.0 / 3},
    {"@", 2.0 / 3},
    {"@", 0.1 + 0.2},
    // The year code "e" of the Taiwanese locale is the year of the Republic's calendar; British
    // English and German take the Gregorian year.
    {"[$-404]e\"年\"m\"月\"d\"日\"", 45356},
    {"[$-404]e", 45356},
    {"[$-404]ee", 45356},
    {"[$-404]eee", 45356},
    {"[$-404]e", 4000},
    {"[$-404]ee", 10},
    {"[$-404]yyyy", 45356},
    {"[$-809]e", 45356},
    {"[$-809]ee", 45356},
    {"[$-809]dd/mm/e", 45356},
    {"[$-407]e", 45356},
    {"[$-804]e", 4000},
    // Engineering notation: the exponent is a multiple of the count of integer digit codes.
    {"##0.0E+0", 98765},
    {"##0.0E+0", 12345.678},
    {"##0.0E+0", 0.000123},
    {"##0.0E+0", 1234567},
    {"##0.0E+0", -98765},
    {"##0.0E+0", 0},
    {"##0.0E+0", 999.96},
    {"##0.0E+0", 0.5},
    {"##0.0E+0", 1e-300},
    {"##0.0E+0", 1e15},
    {"##0.0E+0", 0.001},
    {"##0.0E-0", 0.000123},
    {"##0.00E+00", 98765},
    {"000.0E+0", 98765},
    {"#0.0E+0", 98765},
    {"##0E+0", 98765},
    {"###.0E+0", 98765},
    // Optional "#" decimals in a mantissa round it as far as they reach, trailing zeros (and a
    // point left bare) dropped; a grouped integer run counts four digit codes and groups the
    // mantissa.
    {"0.##E+0", 1.5},
    {"0.##E+0", 1},
    {"0.##E+0", 1234567},
    {"#.##E+0", 1234567},
    {"##0.##E+0", 1234567},
    {"###.##E+0", 1234567},
    {"0.0##E+00", 123.456},
    {"0.0##E+00", 0.5},
    {"#,##0.##E+0", -1234567},
    {"#,##0.##E+0", 0.5},
    {"#,##0E+0", 1234567},
    // The system's date or time with codes or sections of its own is shown as General; its long
    // date and time show the locale's codes in place of the written ones.
    {"[$-x-sysdate]dddd, mmmm d, yyyy", 45356},
    {"[$-x-sysdate]dddd, mmmm d, yyyy", 45356.75},
    {"[$-x-systime]h:mm:ss AM/PM", 0.75},
    {"[$-x-sysdate];;;", 45356},
    {"[$-x-sysdate]yyyy-mm-dd;;;", -5},
    {"[$-x-systime];;;", 0.5},
    {"0.00;[$-x-sysdate]yyyy-mm-dd", 5},
    {"0.00;[$-x-sysdate]yyyy-mm-dd", -5},
    {"[$-F800]dddd, mmmm dd, yyyy", 45356},
    {"[$-F800]dddd, mmmm dd, yyyy", 45000},
    {"[$-F800]yyyy", 45356},
    {"[$-F800]dddd, mmmm dd, yyyy;@", 45356},
    {"[$-F400]h:mm:ss", 0.75},
    {"[$-F400]hh:mm", 0.75},
    {"[$-F400]h:mm:ss", 45356.25},
    {"[$-F800]dddd", 45356.75},
    // A fraction that reaches a whole one carries into the integer.
    {"# ?/?", -9.995},
    {"# ?/?", 9.995},
    {"# ?/?", 0.9999},
    {"# ?/?", -0.9999},
    {"?/?", 0.9999},
    {"# ??"
     "/??",
     2.9999},
    {"# ?/8", 1.99},
    {"# ?/?", 0.99},
    {"#,##0 ?/?", 999.99},
    {"# ?/8", 2},
    {"# ?/8", 0.99},
    {"# ?/16", 3},
    {"# ??"
     "/16",
     3},
    // The numeral byte 1E of a Chinese, Japanese or Korean locale draws the digits one by one.
    {"[$-1E000804]0", 123},
    {"[$-1E000804]0", -123},
    {"[$-1E000804]0", 0},
    {"[$-1E000804]0.00", 3.25},
    {"[$-1E000804]0.0", -0.04},
    {"[$-1E000804]#,##0", 1234567},
    {"[$-1E000804]#,##0.00", -1234.5},
    {"[$-1E000804]0%", 0.125},
    {"[$-1E000804]# ?/?", 1.5},
    {"[$-1E000804]\"x\"0\"kg\"", 12},
    {"[$-1E000804]000", 7},
    {"[$-1E000804]#", 0},
    {"[$-1E000804]0.00", 0.005},
    {"[$-1E000804][ss]", 0.01},
    {"[$-1E000804]@", 5},
    {"[$-1E000804]General", 45356.75},
    {"[$-1E000804]General", 100},
    {"[$-1E000804]General", -3.25},
    {"[$-1E000804]General", 0.5},
    {"[$-1E000804]General", 1e20},
    {"[$-1E000804]0.00E+00", 12345},
    {"[$-1E000804]yyyy-mm-dd", 45356},
    {"[$-1E000804]yyyy-mm-dd", 45366},
    {"[$-1E000804]yyyy/m/d", 45640},
    {"[$-1E000804]yyyy\"年\"m\"月\"d\"日\"", 45640},
    {"[$-1E000804]yy", 45356},
    {"[$-1E000804]d", 45356},
    {"[$-1E000804]dd", 45356},
    {"[$-1E000804]hh:mm", 0.75},
    {"[$-1E000804]hh:mm:ss", 0.5001},
    {"[$-1E000804][h]:mm", 1.5},
    {"[$-1E000804]ss.00", 0.00001},
    {"[$-1E000804]yyyy-mm-dd hh:mm", 45640.5},
    {"[$-1E000804]mmm", 45356},
    {"[$-1E000804]dddd", 45356},
    {"[$-1E000804]h:mm AM/PM", 0.75},
    {"[$-1E000411]yyyy-mm-dd", 45640},
    {"[$-1E000404]yyyy-mm-dd", 45640},
    {"[$-1E000404]0", 123},
    {"[$-1E000411]0", 123},
    {"[$-1E000412]0", 123},
    {"[$-1E000409]0", 123},
    {"[$-2E000804]0", 123},
    {"[DBNum1][$-1E000804]0", 123},
    {"[$-1E000804]0;[Red]-0", -5},
    {"0;[$-1E000804]0", -5},
    // Rounding from the shortest decimal form (16 significant digits at most).
    {"0.00", 665.1149999999997},
    {"0.00", 568.3949999999998},
    {"0.00", 174.56499999999994},
    {"0.00", 123.38499999999996},
    {"0.00", 190.95499999999998},
    {"0.00", 744.185},
    {"0.00", 78.835},
    {"0.00", 8.345},
    {"0.00", 1.115},
    {"0", 2.4999999999999996},
    {"0.000", 1.0004999999999999},
    {"0.0", 0.35000000000000003},
    {"0.00E+00", 1.2349999999999999},
    {"# ?/?", 2.4999999999999996},
    {"0.00", 1e15 + 0.2},
    {"0.00", 123456789012345.67},
    {"0", 999999999999999.9},
    {"0.0", 99999999999999.95},
    {"0", 12345678901234567890.0},
    {"0.000", 12345678901.2345},
    // Large General values and negative zero.
    {"General", 1e15 + 0.2},
    {"General", 1e14 + 0.2},
    {"0.0%", 0.12345678901234567},
    {"0.0%", 0.99999999999999989},
    {"General", -0.0},
    {"0.00", -0.0},
    {"0", -0.0},
};

// Texts under a text section whose codes this program does not show a text by: a cell read as
// its shown text is refused with its row.
const char* const RefusedTextFormats[] = {"0;0;0;0", "0;0;0;0.0\"t\"@", "0;0;0;[>5]\"t\"@"};

// Rows where our rules fix a text that LibreOffice shows differently.
struct TFixedRow {
    const char* Format;
    double Value;
    const char* Text;
    const char* Reason;
};

const TFixedRow FixedRows[] = {
    {"General", 0.000001, "1E-06",
     "General is fixed notation only for exponents -5 to 14, else scientific"},
    {"General", 1e15, "1E+15", "General is scientific from the exponent 15 on"},
    {"General", 1.2345678901234567e19, "1.23456789012346E+19",
     "General writes the exponent with two digits at least, as the sheet program that made the "
     "format does"},
    {"General", 1e20, "1E+20",
     "General writes the exponent with two digits at least, as the sheet program that made the "
     "format does"},
    {"General", 1e-7, "1E-07",
     "General is fixed notation only for exponents -5 to 14, else scientific"},
    {"# ?/?", 0.5, "1/2", "without integer text the text before the numerator is dropped"},
    {"# ?/16", 0.5, "8/16", "without integer text the text before the numerator is dropped"},
    {"# ?/?", 0, "0   ",
     "the text before the numerator is dropped before an all-blank fraction gets its 0"},
    {"# ?\?/??", 3.14159, "3  1/ 7",
     "fractions are continued-fraction convergents (16/113 needs three digits), and the "
     "denominator is aligned to the right like every integer-like digit run"},
    {"# ?\?/??", 0.333, " 1/ 3",
     "the denominator is aligned to the right; the text before the numerator is dropped"},
    {"[ss].00", 1.25 / 86400, "01.25",
     "the decimals after elapsed seconds are parts of a second, as after seconds"},
    {"General", 1e15 + 0.2, "1E+15", "General is scientific from the exponent 15 on"},
    {"General", 1234567890123456, "1.23456789012346E+15",
     "General keeps 15 significant digits and is scientific from the exponent 15 on"},
    {"# ?/?", -0.5, "-1/2", "without integer text the text before the numerator is dropped"},
    // The built-in formats' rows.
    {"# ?/?", 0.000123, "0   ",
     "the text before the numerator is dropped before an all-blank fraction gets its 0"},
    {"# ?\?/??", 0, "0     ",
     "the text before the numerator is dropped before an all-blank fraction gets its 0"},
    {"# ?\?/??", 0.000123, "0     ",
     "the text before the numerator is dropped before an all-blank fraction gets its 0"},
    {"# ?\?/??", 45000.75, "45000  3/ 4",
     "the denominator is aligned to the right like every integer-like digit run"},
    {"# ?\?/??", 2958465.5, "2958465  1/ 2",
     "the denominator is aligned to the right like every integer-like digit run"},
    {"# ?/?", 1e10, "10000000000    ",
     "a whole number too large for LibreOffice's fractions (#FMT there) is shown whole"},
    {"# ?\?/??", 1e10, "10000000000      ",
     "a whole number too large for LibreOffice's fractions (#FMT there) is shown whole"},
    {"[h]:nn:ss", 1e10, "240000000000:00:00",
     "elapsed hours past LibreOffice's range (#FMT there) are shown whole"},
    {"[h]:nn:ss", 2958465.5, "71003172:00:00",
     "elapsed hours past LibreOffice's range (#FMT there) are shown whole"},
};

// Rows whose native numerals this program does not write: a cell read as its shown text under
// them is refused with its row.
struct TRefusedRow {
    const char* Format;
    double Value;
    const char* Reason;
};

const TRefusedRow RefusedRows[] = {
    {"[DBNum1][$-804]h\"时\"mm\"分\"ss\"秒\"", 0.75,
     "times in native numerals are written in words or digit by digit depending on the codes "
     "around them"},
    {"[DBNum1][$-804]yyyy/mm/dd hh:mm:ss", 45356.75,
     "times in native numerals are written in words or digit by digit depending on the codes "
     "around them"},
    {"[DBNum1][$-804]mmm", 45356.75, "month and day names are not written in native numerals"},
    {"[DBNum1][$-804]00", -7,
     "a negative number under two or more zero codes keeps a leading zero"},
    {"[DBNum1][$-804]\"x\"0", -7, "a text before the digits changes the minus sign"},
    {"[DBNum1][$-804]0.00E+00", 101,
     "scientific and fraction codes are not written in native numerals"},
    {"[DBNum1][$-804]# ?/?", -3.25,
     "scientific and fraction codes are not written in native numerals"},
    {"[DBNum3][$-804]0", 101,
     "only the first two numeral kinds of the Chinese and Japanese locales are written"},
    {"[DBNum1][$-412]0", 101,
     "only the first two numeral kinds of the Chinese and Japanese locales are written"},
    {"[DBNum2][$-404]0", 101,
     "only the first two numeral kinds of the Chinese and Japanese locales are written"},
    {"[DBNum1][$-804]General;General", -7, "a later section takes the numerals in ways of its own"},
    {"[DBNum1][$-804]0;[DBNum2][$-804]0", -7,
     "a later section takes the numerals in ways of its own"},
    {"0;[DBNum1][$-804]0", -7, "a later section takes the numerals in ways of its own"},
    {"0;[$-1E000804]0", -5, "a later section takes the numerals in ways of its own"},
    {"[$-1E000804]0;[Red]-0", -5, "a later section takes the numerals in ways of its own"},
    {"[$-1E000804]General", 1e20,
     "scientific and fraction codes are not written in native numerals"},
    {"[$-1E000804]0.00E+00", 12345,
     "scientific and fraction codes are not written in native numerals"},
    {"[$-1E000804]mmm", 45356, "names and AM/PM are not written in native numerals"},
    {"[$-1E000804]dddd", 45356, "names and AM/PM are not written in native numerals"},
    {"[$-1E000804]h:mm AM/PM", 0.75, "names and AM/PM are not written in native numerals"},
    {"[DBNum1][$-1E000804]0", 123,
     "only the first two numeral kinds of the Chinese and Japanese locales are written"},
    {"[DBNum1][$-804]0;0", 7, "a later section takes the numerals in ways of its own"},
    {"[DBNum1][$-804]General", 1e20, "General writes this value in scientific notation"},
    {"[DBNum2][$-411]yyyy\"年\"m\"月\"d\"日\"", -7,
     "a date before the first day (a negative serial) is not written in native numerals"},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", -7,
     "a date before the first day (a negative serial) is not written in native numerals"},
    {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", -7,
     "a date before the first day (a negative serial) is not written in native numerals"},
    {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", -7,
     "a date before the first day (a negative serial) is not written in native numerals"},
    {"yyyy-mm-dd", -700000, "a day before the year 1 is shown with a year of its own"},
};

std::string ValueText(double Value) {
    char Buffer[40];
    std::snprintf(Buffer, sizeof(Buffer), "%.17g", Value);
    return Buffer;
}

// The built-in formats are walked by their numbers, each with values of every kind: those the two
// writers here write by number (openpyxl into XLSX, xlwt into XLS).
const double BuiltinValues[] = {-1234.5678, 0, 1e10, 0.000123, 45000.75, 45000, 2958465.5};

bool WrittenByNumber(size_t Id) {
    return Id <= 22 || (Id >= 37 && Id <= 49);
}

const std::vector<std::string>& OurBuiltinFormats() {
    static const std::vector<std::string> List = [] {
        std::vector<std::string> Made;
        AddExcelBuiltinNumFormats(Made, DefaultFormatSettings(), EXCEL_LAST_BUILTIN_NUMFORMAT);
        return Made;
    }();
    return List;
}

// One row of the workbooks: a case of the list, or a built-in format given by its number.
struct TOracleRow {
    std::string Format;
    double Value = 0;
    const char* Text = nullptr;
    int Builtin = -1;
};

const std::vector<TOracleRow>& OracleRows() {
    static const std::vector<TOracleRow> Rows = [] {
        std::vector<TOracleRow> Made;
        for (const TOracleCase& Case : Cases)
            Made.push_back({Case.Format, Case.Value, Case.Text, -1});
        const std::vector<std::string>& Builtins = OurBuiltinFormats();
        for (size_t Id = 0; Id < Builtins.size(); ++Id)
            if (WrittenByNumber(Id))
                for (double Value : BuiltinValues)
                    Made.push_back({Builtins[Id], Value, nullptr, static_cast<int>(Id)});
        return Made;
    }();
    return Rows;
}

std::vector<size_t> WalkedBuiltins() {
    std::vector<size_t> Ids;
    for (size_t Id = 0; Id < OurBuiltinFormats().size(); ++Id)
        if (WrittenByNumber(Id))
            Ids.push_back(Id);
    return Ids;
}

// Writes the XLSX file: one row per case, the value in column A under its format (a built-in one
// by its number), the row's number in column B (so no exported line is ever empty). openpyxl
// writes a value with 16 significant digits.
const char* const MakeWorkbookScript = R"PY(
import sys, openpyxl
from openpyxl.styles.numbers import BUILTIN_FORMATS
wb = openpyxl.Workbook()
ws = wb.active
with open(sys.argv[1], encoding='utf-8') as f:
    rows = [line.rstrip('\n').split('\t') for line in f]
for idx, (fmt, val, text, builtin) in enumerate(rows, start=1):
    cell = ws.cell(row=idx, column=1, value=text if text else float(val))
    cell.number_format = BUILTIN_FORMATS[int(builtin)] if builtin else fmt
    ws.cell(row=idx, column=2, value=idx)
wb.save(sys.argv[2])
)PY";

// The same rows as an XLS file, each value in its own binary form. The sheet programs write the
// currency formats 5 to 8 and the accounting formats 41 to 44 out in full in an XLS file (and
// xlwt numbers 41 to 44 otherwise): those are written as formats of their own.
const char* const MakeXlsScript = R"PY(
import sys, xlwt, xlwt.Style
std = xlwt.Style.StyleCollection._std_num_fmt_list
by_id = dict(zip(list(range(0, 23)) + list(range(37, 50)), std))
written_out = (5, 6, 7, 8, 41, 42, 43, 44)
wb = xlwt.Workbook(encoding='utf-8')
numbers = wb._Workbook__styles._num_formats
for fid in written_out:
    numbers['\0unused%d' % fid] = numbers.pop(by_id[fid])
ws = wb.add_sheet('Sheet1')
styles = {}
with open(sys.argv[1], encoding='utf-8') as f:
    rows = [line.rstrip('\n').split('\t') for line in f]
for idx, (fmt, val, text, builtin) in enumerate(rows):
    if builtin and int(builtin) not in written_out:
        fmt = by_id[int(builtin)]
    if fmt not in styles:
        styles[fmt] = xlwt.easyxf(num_format_str=fmt)
    ws.write(idx, 0, text if text else float(val), styles[fmt])
    ws.write(idx, 1, idx + 1)
wb.save(sys.argv[2])
)PY";

// The first field of a CSV line (quoted or not).
std::string FirstField(const std::string& Line) {
    if (Line.empty() || Line[0] != '"')
        return Line.substr(0, Line.find(','));
    std::string Field;
    for (size_t Idx = 1; Idx < Line.size(); ++Idx) {
        if (Line[Idx] != '"') {
            Field += Line[Idx];
            continue;
        }
        if (Idx + 1 < Line.size() && Line[Idx + 1] == '"') {
            Field += '"';
            ++Idx;
            continue;
        }
        break;
    }
    return Field;
}

constexpr size_t NumFormatOracleCaseCount = sizeof(Cases) / sizeof(Cases[0]);

// The texts LibreOffice shows for the rows, one per row and file: made once per build tree and
// kept there beside the rows they were made from (LibreOffice takes seconds to start, and each row
// is a test process of its own). A lock keeps two processes from making them at once.
struct TNumFormatOracleTexts {
    std::string SkipReason;
    std::string Failure;
    /// Shown from the XLSX file (openpyxl's 16 significant digits of each value).
    std::vector<std::string> Shown;
    /// Shown from the XLS file (each value's own binary form).
    std::vector<std::string> ShownXls;
    /// The workbooks the texts were shown from, kept beside them.
    std::string Workbook;
    std::string XlsWorkbook;
};

std::vector<std::string> FirstFields(const std::string& Csv) {
    std::vector<std::string> Fields;
    std::istringstream Lines(Csv);
    std::string Line;
    while (std::getline(Lines, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Fields.push_back(FirstField(Line));
    }
    return Fields;
}

TNumFormatOracleTexts MakeNumFormatOracleTexts() {
    TNumFormatOracleTexts Made;
    int ExitCode = 0;
    // The rows and the program that showed them: an upgraded LibreOffice shows them anew.
    std::error_code Error;
    const auto Installed = std::filesystem::last_write_time(
        std::filesystem::canonical("/usr/lib/libreoffice/program/soffice.bin", Error), Error);
    std::string Tsv;
    for (const TOracleRow& Row : OracleRows())
        Tsv += Row.Format + "\t" + ValueText(Row.Value) + "\t" + (Row.Text ? Row.Text : "") + "\t" +
               (Row.Builtin >= 0 ? std::to_string(Row.Builtin) : "") + "\n";
    const std::string Key =
        Tsv + "# shown by " + std::to_string(Installed.time_since_epoch().count()) + "\n";
    const std::filesystem::path Cache =
        std::filesystem::path(KESTROVA_CMD_PROGRAM).parent_path().parent_path() / "tests" /
        "number-format-oracle";
    std::filesystem::create_directories(Cache);
    const std::string Dir = Cache.string();
    const int Lock = ::open((Dir + "/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (Lock >= 0)
        ::flock(Lock, LOCK_EX);
    std::string Csv;
    std::string XlsCsv;
    try {
        if (testsupport::ReadFile(Dir + "/cases.tsv") == Key &&
            std::filesystem::exists(Dir + "/formats.xlsx") &&
            std::filesystem::exists(Dir + "/formats-xls.xls")) {
            Csv = testsupport::ReadFile(Dir + "/formats.csv");
            XlsCsv = testsupport::ReadFile(Dir + "/formats-xls.csv");
        }
    } catch (const std::runtime_error&) {
        Csv.clear();
    }
    // The peers are looked for only when their texts are made: a python start that imports
    // openpyxl takes about a second of CPU time, and each row is a process of its own.
    if (Csv.empty() && !testsupport::HaveProgram("soffice"))
        Made.SkipReason = "soffice is not installed";
    if (Csv.empty() && Made.SkipReason.empty()) {
        testsupport::RunCommand("/usr/bin/python3 -c 'import openpyxl, xlwt' 2>&1", &ExitCode);
        if (ExitCode != 0)
            Made.SkipReason = "python3-openpyxl or python3-xlwt is not installed";
    }
    if (Csv.empty() && Made.SkipReason.empty()) {
        std::filesystem::remove(Dir + "/cases.tsv");
        std::filesystem::remove(Dir + "/formats.csv");
        std::filesystem::remove(Dir + "/formats-xls.csv");
        testsupport::TempDir Work;
        testsupport::WriteFile(Work.File("cases.tsv"), Tsv);
        testsupport::WriteFile(Work.File("make.py"), MakeWorkbookScript);
        testsupport::WriteFile(Work.File("make_xls.py"), MakeXlsScript);
        std::string Output = testsupport::RunCommand(
            "/usr/bin/python3 " + Work.File("make.py") + " " + Work.File("cases.tsv") + " " +
                Work.File("formats.xlsx") + " 2>&1 && /usr/bin/python3 " +
                Work.File("make_xls.py") + " " + Work.File("cases.tsv") + " " +
                Work.File("formats-xls.xls") + " 2>&1",
            &ExitCode);
        if (ExitCode != 0) {
            Made.Failure = "openpyxl or xlwt could not write the workbook: " + Output;
        } else {
            Output = testsupport::RunCommand(
                "cd " + Work.Path().string() + " && soffice --headless " +
                    testsupport::LibreOfficeProfileArgument(Work.File("profile")) +
                    " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,"
                    "true' --outdir " +
                    Work.Path().string() + " " + Work.File("formats.xlsx") + " " +
                    Work.File("formats-xls.xls") + " 2>&1",
                &ExitCode);
            try {
                Csv = testsupport::ReadFile(Work.File("formats.csv"));
                XlsCsv = testsupport::ReadFile(Work.File("formats-xls.csv"));
                testsupport::WriteFile(Dir + "/formats.csv", Csv);
                testsupport::WriteFile(Dir + "/formats-xls.csv", XlsCsv);
                for (const char* Name : {"formats.xlsx", "formats-xls.xls"})
                    std::filesystem::copy_file(Work.File(Name), Dir + "/" + Name,
                                               std::filesystem::copy_options::overwrite_existing);
                testsupport::WriteFile(Dir + "/cases.tsv", Key);
            } catch (const std::runtime_error&) {
                Made.Failure = "LibreOffice made no CSV file: " + Output;
            }
        }
    }
    if (Lock >= 0)
        ::close(Lock);
    Made.Shown = FirstFields(Csv);
    Made.ShownXls = FirstFields(XlsCsv);
    Made.Workbook = Dir + "/formats.xlsx";
    Made.XlsWorkbook = Dir + "/formats-xls.xls";
    return Made;
}

const TNumFormatOracleTexts& NumFormatOracleTexts() {
    static const TNumFormatOracleTexts Texts = MakeNumFormatOracleTexts();
    return Texts;
}

// The cells of those workbooks as this program reads them, row by row in the first sheet.
const TsWorksheet& NumFormatOracleSheet(bool Xls) {
    static TsWorkbook Books[2];
    static bool Read[2] = {false, false};
    if (!Read[Xls]) {
        Books[Xls].ReadFromFile(Xls ? NumFormatOracleTexts().XlsWorkbook
                                    : NumFormatOracleTexts().Workbook);
        Read[Xls] = true;
    }
    return *Books[Xls].GetWorksheetByIndex(0);
}

const TFixedRow* NumFormatOracleFixedRow(const TOracleRow& Row) {
    for (const TFixedRow& Fixed : FixedRows)
        if (Fixed.Format == Row.Format && ValueText(Fixed.Value) == ValueText(Row.Value))
            return &Fixed;
    return nullptr;
}

const TRefusedRow* NumFormatOracleRefusedRow(const TOracleRow& Row) {
    for (const TRefusedRow& Refused : RefusedRows)
        if (Refused.Format == Row.Format && ValueText(Refused.Value) == ValueText(Row.Value))
            return &Refused;
    return nullptr;
}

// Why a cell read from a workbook is not read as shown text: its shown text's fault, or the fault
// the reader gave the cell; empty when it is read.
std::string CellRefusal(const TsWorksheet& Sheet, const TCell* Cell) {
    const std::string Fault = Sheet.ShownTextFault(Cell);
    if (!Fault.empty())
        return Fault;
    for (const auto& Refused : Sheet.CellFaults)
        if (Refused.Row == Cell->Row && Refused.Col == Cell->Col)
            return Refused.Message;
    return {};
}

void ExpectReady() {
    const TNumFormatOracleTexts& Texts = NumFormatOracleTexts();
    if (!Texts.SkipReason.empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI(Texts.SkipReason);
    ASSERT_EQ(Texts.Failure, "");
    ASSERT_EQ(Texts.Shown.size(), OracleRows().size());
    ASSERT_EQ(Texts.ShownXls.size(), OracleRows().size());
}

// Checks one row: its value under its format (against the XLS file's text, from the same binary
// value), and the cell of each file as a load of the sheet as shown text reads it (against that
// file's text). A listed row shows our text in all three, a refused one is refused in all three;
// each says why.
void CheckOracleRow(size_t Index) {
    const TOracleRow& Row = OracleRows()[Index];
    const TNumFormatOracleTexts& Texts = NumFormatOracleTexts();
    const std::string& ShownXls = Texts.ShownXls[Index];
    struct TFileCell {
        const char* Kind;
        const TsWorksheet* Sheet;
        const TCell* Cell;
        const std::string* Shown;
    };
    std::vector<TFileCell> Cells;
    for (const bool Xls : {false, true}) {
        const TsWorksheet& Sheet = NumFormatOracleSheet(Xls);
        const TCell* Cell = Sheet.FindCell(static_cast<uint32_t>(Index), 0);
        ASSERT_NE(Cell, nullptr) << (Xls ? "XLS" : "XLSX");
        Cells.push_back({Xls ? "XLS" : "XLSX", &Sheet, Cell,
                         Xls ? &Texts.ShownXls[Index] : &Texts.Shown[Index]});
    }
    TFormatSettings Settings;
    TsNumFormatList Formats(Settings);
    const TsNumFormatParams* Params = Formats.GetItem(Formats.AddFormat(Row.Format));
    if (Row.Text != nullptr) {
        std::string Fault;
        const std::string Text = FormatTextWithParams(Row.Text, Params, &Fault);
        const bool Refused = std::find_if(std::begin(RefusedTextFormats),
                                          std::end(RefusedTextFormats), [&](const char* Format) {
                                              return Format == Row.Format;
                                          }) != std::end(RefusedTextFormats);
        EXPECT_EQ(Fault.empty(), !Refused) << Fault << "; LibreOffice shows " << ShownXls;
        if (Refused)
            std::printf("refused, as listed: %s\n", Fault.c_str());
        for (const TFileCell& File : Cells) {
            SCOPED_TRACE(File.Kind);
            if (Refused) {
                EXPECT_NE(CellRefusal(*File.Sheet, File.Cell), "");
            } else {
                EXPECT_EQ("[" + File.Sheet->ReadAsShownText(File.Cell) + "]",
                          "[" + *File.Shown + "]");
            }
        }
        if (!Refused) {
            EXPECT_EQ("[" + Text + "]", "[" + ShownXls + "]");
        }
        return;
    }
    if (const TRefusedRow* Refused = NumFormatOracleRefusedRow(Row)) {
        std::printf("refused, as listed: %s\n", Refused->Reason);
        EXPECT_FALSE(CanShowValue(Row.Value, Params, Settings)) << Refused->Reason;
        for (const TFileCell& File : Cells)
            EXPECT_NE(CellRefusal(*File.Sheet, File.Cell), "") << File.Kind;
        return;
    }
    if (IsDateTimeFormatParams(Params) && !IsTimeIntervalFormatParams(Params) &&
        Row.Value >= 2958466) {
        // Past 31 December 9999 a serial names no day: the readers refuse its cell with a reason
        // (LibreOffice shows a date format's "#FMT", or a time of day).
        for (const TFileCell& File : Cells) {
            const std::string Refusal = CellRefusal(*File.Sheet, File.Cell);
            EXPECT_NE(Refusal, "") << File.Kind << ": LibreOffice shows " << *File.Shown;
            std::printf("%s cell refused: %s\n", File.Kind, Refusal.c_str());
        }
        return;
    }
    EXPECT_TRUE(CanShowValue(Row.Value, Params, Settings)) << "LibreOffice shows " << ShownXls;
    const std::string Ours = FormatValueWithParams(Row.Value, Params, Settings);
    const TFixedRow* Listed = NumFormatOracleFixedRow(Row);
    if (Listed != nullptr)
        std::printf("shown our way, as listed: %s\n", Listed->Reason);
    auto Expect = [&](const std::string& Got, const std::string& Shown) {
        EXPECT_EQ("[" + Got + "]", "[" + (Listed ? std::string(Listed->Text) : Shown) + "]")
            << (Listed ? Listed->Reason : "as LibreOffice shows it");
    };
    Expect(Ours, ShownXls);
    for (const TFileCell& File : Cells) {
        SCOPED_TRACE(File.Kind);
        EXPECT_EQ(CellRefusal(*File.Sheet, File.Cell), "");
        Expect(File.Sheet->ReadAsShownText(File.Cell), *File.Shown);
    }
    // A listed row that the program now shows our way is no difference any more.
    if (Listed != nullptr) {
        EXPECT_TRUE(Texts.Shown[Index] != Listed->Text || ShownXls != Listed->Text)
            << "listed needlessly";
    }
}

class NumFormatOracle : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { ExpectReady(); }
};

TEST_P(NumFormatOracle, TextMatchesTheSpreadsheetProgramOrIsListed) {
    const TOracleRow& Row = OracleRows()[GetParam()];
    SCOPED_TRACE("[" + Row.Format + "] " + ValueText(Row.Value));
    CheckOracleRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, NumFormatOracle,
                         ::testing::Range<size_t>(0, NumFormatOracleCaseCount));

// Each built-in format, written by its number, with every value of the list.
class NumFormatOracleBuiltin : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { ExpectReady(); }
};

TEST_P(NumFormatOracleBuiltin, EveryValueShowsAsTheSpreadsheetProgramShowsIt) {
    for (size_t Index = 0; Index < OracleRows().size(); ++Index) {
        const TOracleRow& Row = OracleRows()[Index];
        if (Row.Builtin != static_cast<int>(GetParam()))
            continue;
        SCOPED_TRACE("built-in " + std::to_string(Row.Builtin) + " [" + Row.Format + "] " +
                     ValueText(Row.Value));
        CheckOracleRow(Index);
    }
}

INSTANTIATE_TEST_SUITE_P(Builtins, NumFormatOracleBuiltin, ::testing::ValuesIn(WalkedBuiltins()));

TEST(NumFormatOracleList, EveryListedRowHasItsCase) {
    for (const TFixedRow& Row : FixedRows) {
        bool Found = false;
        for (const TOracleRow& Case : OracleRows())
            Found = Found ||
                    (Row.Format == Case.Format && ValueText(Row.Value) == ValueText(Case.Value));
        EXPECT_TRUE(Found) << "listed row without a case: [" << Row.Format << "] "
                           << ValueText(Row.Value);
    }
}

TEST(NumFormatOracleList, BuiltinsNotWalkedSayWhy) {
    // The East Asian dates and times (27 to 36, 50 to 58) have no form of their own here: a file
    // that uses them without defining them shows the locale's short date or long time.
    const std::vector<std::string>& Builtins = OurBuiltinFormats();
    for (size_t Id = 0; Id < Builtins.size(); ++Id)
        if (!WrittenByNumber(Id) && !Builtins[Id].empty())
            std::printf("built-in %zu [%s] not walked: neither writer here writes it by number\n",
                        Id, Builtins[Id].c_str());
    EXPECT_GT(WalkedBuiltins().size(), 30u);
}

} // namespace
