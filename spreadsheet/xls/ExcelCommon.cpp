/*
 * Turns the records of an XLS workbook stream into cells, formats and sheet settings of the
 * workbook model, with the code tables and conversions this takes. A stream goes from the compound
 * file into one byte string, over which a record cursor hands out reads that cannot leave the
 * current record. The workbook globals come first, then the worksheets in turn, then print ranges
 * and titles. Cell records carry an XF index, which a cache maps to the workbook's format and to
 * the date, interval or text handling of numbers. Fonts, formats and code page must therefore be
 * known before cells are read.
 */
#include "spreadsheet/xls/ExcelCommon.h"

#include "platform/text/Charset.h"
#include "spreadsheet/xls/Palette.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/cfb/CompoundFileLayer.h"
#include "spreadsheet/cfb/CompoundFileStreams.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Serials 1 to 60 of the 1900 system lie one day off the calendar (the phantom 29 February).
constexpr double FIRST_TRUE_1900_SERIAL = 61.0;

std::string FormatMode(const char* APrefix, TsDateMode AMode, const char* ASuffix) {
    return std::string(APrefix) + std::to_string(AMode) + ASuffix;
}

// Lone surrogates, which files do hold, become U+FFFD instead of invalid UTF-8.
std::string Utf16ToUtf8(const std::u16string& AText) {
    std::string Out;
    Out.reserve(AText.size());
    for (size_t I = 0; I < AText.size(); ++I) {
        uint32_t C = AText[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < AText.size() && AText[I + 1] >= 0xDC00 &&
            AText[I + 1] <= 0xDFFF) {
            C = 0x10000 + ((C - 0xD800) << 10) + (AText[I + 1] - 0xDC00);
            ++I;
        } else if (C >= 0xD800 && C <= 0xDFFF) {
            C = 0xFFFD;
        }
        AppendUtf8(Out, C);
    }
    return Out;
}

struct TFillCode {
    TsFillStyle Style;
    uint8_t Code;
};
// Pairs each fill style with its file code. Every style and every code from 0 to 18 occurs once,
// so the lookups in both directions undo each other; a duplicate would make the first entry win.
constexpr std::array<TFillCode, 19> FILL_CODES{{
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
}};

// Indexed by the file's paper code, so entries must not be moved or dropped. Sizes are width and
// height in millimetres, and {0, 0} marks a code without a known size. Some sizes occur under
// several codes.
constexpr std::array<TsPaperSize, EXCEL_PAPER_SIZE_COUNT> PAPER_SIZES{{
    {0, 0},
    {215.9, 279.4},
    {215.9, 279.4},
    {279.4, 431.8},
    {431.8, 279.4},
    {215.9, 355.6},
    {139.7, 215.9},
    {184.15, 266.7},
    {297, 420},
    {210, 297},
    {210, 297},
    {148, 210},
    {257, 364},
    {182, 257},
    {215.9, 330.2},
    {215, 275},
    {254, 355.6},
    {279.4, 431.8},
    {215.9, 279.4},
    {98.425, 225.425},
    {104.775, 241.3},
    {114.3, 263.525},
    {120.65, 279.4},
    {127, 292.1},
    {431.8, 558.8},
    {558.8, 863.6},
    {863.6, 1117.6},
    {110, 220},
    {162, 229},
    {324, 458},
    {229, 324},
    {114, 162},
    {114, 229},
    {250, 353},
    {176, 250},
    {125, 176},
    {110, 230},
    {98.425, 190.5},
    {92.075, 165.1},
    {377.825, 279.4},
    {215.9, 304.8},
    {215.9, 330.2},
    {250, 353},
    {100, 148},
    {228.6, 279.4},
    {254, 279.4},
    {381, 279.4},
    {220, 220},
    {0, 0},
    {0, 0},
    {241.3, 279.4},
    {241.3, 381},
    {296.8625, 457.2},
    {235, 322},
    {215.9, 279.4},
    {210, 297},
    {241.3, 279.4},
    {227, 356},
    {305, 487},
    {215.9, 322.2625},
    {210, 330},
    {148, 210},
    {182, 257},
    {322, 445},
    {174, 235},
    {201, 276},
    {420, 594},
    {297, 420},
    {322, 445},
    {200, 148},
    {105, 148},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {279.4, 215.9},
    {420, 297},
    {297, 210},
    {210, 148},
    {364, 257},
    {257, 182},
    {148, 100},
    {148, 200},
    {148, 105},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {128, 182},
    {182, 128},
    {304.8, 279.4},
}};

} // namespace

// ---------------------------------------------------------------------------------------------
// Dates, errors, RK numbers
// ---------------------------------------------------------------------------------------------

double ConvertExcelDateTimeToDateTime(double AExcelDateNum, TsDateMode ADateMode, bool ATimeAlone) {
    // Serial 0 of the 1900 count names no day (0 January 1900): below 1 stands a time alone. The
    // 1904 count starts on a true day at serial 0, which only a format without a date shows as a
    // time alone.
    if (AExcelDateNum >= 0 && AExcelDateNum < 1 && (ATimeAlone || ADateMode != dm1904))
        return AExcelDateNum;
    switch (ADateMode) {
    case dm1900:
        // The model counts days from 30 December 1899, which makes 1 January 1900 day 2, while the
        // file calls it serial 1. So 1 becomes 2 and 59 becomes 60, 28 February; from 61 on both
        // counts agree.
        if (AExcelDateNum >= 1 && AExcelDateNum < 60)
            return AExcelDateNum + 1;
        return AExcelDateNum; // serial 60, the phantom day, stays on 28 February
    case dm1904:
        return AExcelDateNum + DATEMODE_1904_OFFSET;
    default:
        throw ESpreadsheetError(FormatMode("Unknown date mode ", ADateMode, " in the workbook."));
    }
}

// Covers the same serials that ConvertExcelDateTimeToDateTime moves up by a day, so the two ranges
// must change together. StoreDate uses it to flag cells whose stored date differs from the file's
// serial.
bool ExcelSerialBeforeLeapDay(double AExcelDateNum, TsDateMode ADateMode) {
    return ADateMode == dm1900 && AExcelDateNum >= 1 && AExcelDateNum < 60;
}

// The range is half open, so any time of day on 31 December 9999 still passes. A NaN fails both
// comparisons and counts as out of range.
bool IsDateTimeInRange(double ADateTime) {
    // 1 January 0001 and the day after 31 December 9999, in days since 30 December 1899.
    return ADateTime >= -693593.0 && ADateTime < 2958466.0;
}

std::string DateOutOfRangeFault(std::string_view AText) {
    return "the date serial " + std::string(AText) +
           " falls outside the days 0001-01-01 to 9999-12-31 a date can hold";
}

// The reverse of ConvertExcelDateTimeToDateTime. Values from 0 to below 1 are times alone and pass
// unchanged in both date modes. In the 1900 mode serial 60 is never produced: day 60 becomes 59
// and day 61 stays 61, so a phantom-day serial read from a file comes back as 59.
double ConvertDateTimeToExcelDateTime(double ADateTime, TsDateMode ADateMode) {
    if (ADateTime >= 0 && ADateTime < 1)
        return ADateTime;
    switch (ADateMode) {
    case dm1900:
        // 1 January 1900 (2.0) to 28 February 1900 map back to serials 1 to 59.
        if (ADateTime >= 2 && ADateTime < FIRST_TRUE_1900_SERIAL)
            return ADateTime - 1;
        return ADateTime;
    case dm1904:
        return ADateTime - DATEMODE_1904_OFFSET;
    default:
        throw ESpreadsheetError(FormatMode("Unknown date mode ", ADateMode, " in the workbook."));
    }
}

// A code outside the seven listed ones gives errOK, so a caller cannot tell an unknown error code
// from no error by the result alone.
TsErrorValue ExcelCodeToErrorValue(uint8_t AValue) {
    switch (AValue) {
    case 0x00:
        return errEmptyIntersection;
    case 0x07:
        return errDivideByZero;
    case 0x0F:
        return errWrongType;
    case 0x17:
        return errIllegalRef;
    case 0x1D:
        return errWrongName;
    case 0x24:
        return errOverflow;
    case 0x2A:
        return errArgError;
    default:
        return errOK;
    }
}

uint8_t ErrorValueToExcelCode(TsErrorValue AValue) {
    switch (AValue) {
    case errEmptyIntersection:
        return 0x00;
    case errDivideByZero:
        return 0x07;
    case errWrongType:
        return 0x0F;
    case errIllegalRef:
        return 0x17;
    case errWrongName:
        return 0x1D;
    case errOverflow:
        return 0x24;
    case errArgError:
        return 0x2A;
    default:
        return 0x00;
    }
}

// An RK number packs a value into 30 bits plus two flags: bit 1 says integer, bit 0 says divided
// by 100. For example 49383 is (12345 << 2) | 3, which decodes to 12345 / 100 = 123.45.
double DecodeRKValue(uint32_t ARK) {
    double Result;
    if (ARK & 0x2) {
        // The cast to a signed type comes before the shift, so the sign bit is carried down and
        // negative integers survive.
        Result = static_cast<double>(static_cast<int32_t>(ARK) >> 2);
    } else {
        // Without the integer flag the 30 bits are the top of a double whose lower 34 bits are
        // zero. The two flag bits must be masked out first, or they would become part of the
        // mantissa; 0x3FF00000 gives 1.0.
        const uint64_t Bits = static_cast<uint64_t>(ARK & 0xFFFFFFFCu) << 32;
        Result = std::bit_cast<double>(Bits);
    }
    if (ARK & 0x1)
        Result /= 100;
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Code pages
// ---------------------------------------------------------------------------------------------

namespace {

struct TCodePageCharset {
    uint16_t Id;
    const char* Charset;
};

// The Windows, DOS, ISO and Mac code-page ids a CODEPAGE record may hold, with iconv's name of
// each. 32768 is the old Apple Roman id; the Mac pages of East Asia read as the Windows-side
// encodings they extend.
constexpr TCodePageCharset CODE_PAGE_CHARSETS[] = {
    {367, "ASCII"},         {437, "CP437"},
    {737, "CP737"},         {775, "CP775"},
    {850, "CP850"},         {852, "CP852"},
    {855, "CP855"},         {857, "CP857"},
    {858, "CP858"},         {860, "CP860"},
    {861, "CP861"},         {862, "CP862"},
    {863, "CP863"},         {864, "CP864"},
    {865, "CP865"},         {866, "CP866"},
    {869, "CP869"},         {874, "CP874"},
    {932, "CP932"},         {936, "CP936"},
    {949, "CP949"},         {950, "CP950"},
    {1200, "UTF-16LE"},     {1250, "CP1250"},
    {1251, "CP1251"},       {1252, "CP1252"},
    {1253, "CP1253"},       {1254, "CP1254"},
    {1255, "CP1255"},       {1256, "CP1256"},
    {1257, "CP1257"},       {1258, "CP1258"},
    {1361, "JOHAB"},        {10000, "MACINTOSH"},
    {10001, "SHIFT_JIS"},   {10002, "BIG5"},
    {10003, "EUC-KR"},      {10007, "MAC-CYRILLIC"},
    {10008, "EUC-CN"},      {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},      {20127, "ASCII"},
    {20866, "KOI8-R"},      {20932, "EUC-JP"},
    {21866, "KOI8-U"},      {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {32768, "MACINTOSH"},   {32769, "CP1252"},
    {51932, "EUC-JP"},      {51936, "EUC-CN"},
    {51949, "EUC-KR"},      {54936, "GB18030"},
    {65001, "UTF-8"},
};

// A linear search in which the first entry wins; nullptr means that the id is unknown, which
// CodePageIdToName turns into its false result.
const char* CharsetOfCodePageId(uint32_t AId) {
    for (const TCodePageCharset& Entry : CODE_PAGE_CHARSETS)
        if (Entry.Id == AId)
            return Entry.Charset;
    return nullptr;
}

// Whether bytes below 0x80 are ASCII in the charset, so that a text of such bytes is its own
// UTF-8.
bool IsAsciiCompatible(const std::string& ACharset) {
    return ACharset != "UTF-16LE";
}

bool IsAsciiText(std::string_view ABytes) {
    for (const char C : ABytes)
        if (static_cast<unsigned char>(C) >= 0x80)
            return false;
    return true;
}

// iconv's Mac Roman predates Apple's table in two places: 0xC6 is the increment sign, not the
// Greek capital delta (which Mac Roman lacks), and 0xF0, the Apple logo, is U+F8FF.
void FixMacRoman(std::string& AText) {
    const std::pair<std::string_view, std::string_view> Fixes[] = {
        {"\xCE\x94", "\xE2\x88\x86"}, {"\xEE\x80\x9E", "\xEF\xA3\xBF"}};
    // The search resumes behind the inserted text, so a replacement is not scanned again and the
    // loop ends. Matching whole UTF-8 sequences cannot hit the middle of another character.
    for (const auto& [From, To] : Fixes)
        for (size_t At = AText.find(From); At != std::string::npos;
             At = AText.find(From, At + To.size()))
            AText.replace(At, From.size(), To);
}

} // namespace

// Gives the internal name of a CODEPAGE id and leaves AName alone when the id is not in the table.
// Two ids are folded onto others: 0x8000 becomes cp10000 and 0x8001 becomes cp1252, so their own
// numbers never appear in a name.
bool CodePageIdToName(uint32_t AId, std::string& AName) {
    if (CharsetOfCodePageId(AId) == nullptr)
        return false;
    if (AId == 1200)
        AName = "ucs2le";
    else if (AId == 0x8001)
        AName = "cp1252";
    else if (AId == 0x8000)
        AName = "cp10000";
    else
        AName = "cp" + std::to_string(AId);
    return true;
}

// The reverse of CodePageIdToName, from internal name to iconv's name. An empty result means that
// the name is not one CodePageIdToName can produce.
std::string CodePageToCharset(const std::string& ACodePage) {
    if (ACodePage == "ucs2le")
        return "UTF-16LE"; // surrogate pairs read whole; plain UCS-2 is a subset
    // At most five digits are let through, so stoul cannot overflow and cannot meet a non-digit,
    // either of which would make it throw or stop early.
    if (ACodePage.size() > 2 && ACodePage.size() <= 7 && ACodePage.compare(0, 2, "cp") == 0 &&
        ACodePage.find_first_not_of("0123456789", 2) == std::string::npos) {
        const uint32_t Id = static_cast<uint32_t>(std::stoul(ACodePage.substr(2)));
        std::string Name;
        // The name must survive the round trip. This turns away spellings such as cp01252, cp1200
        // or cp32768, whose numbers are in the table but whose names are written differently.
        if (CodePageIdToName(Id, Name) && Name == ACodePage)
            return CharsetOfCodePageId(Id);
    }
    return {};
}

// A name may be in the table while the installed iconv lacks its converter, so both are asked.
// ReadCodePage depends on this to warn instead of silently falling back.
bool CanDecodeCodePage(const std::string& ACodePage) {
    const std::string Charset = CodePageToCharset(ACodePage);
    return !Charset.empty() && IsKnownCharset(Charset);
}

// Converts bytes of the given code page to UTF-8. A code page that is unknown or has no converter
// is read as CP1252. The cached converter is per thread, so threads do not share its state.
std::string CodePageToUtf8(std::string_view ABytes, const std::string& ACodePage) {
    // The converter of the last code page stays open: a workbook converts all its texts from one.
    thread_local std::string LastCodePage;
    thread_local std::string LastCharset;
    thread_local std::unique_ptr<CharsetConverter> Converter;
    // The converter is rebuilt only when the requested name changes. The test on Converter covers
    // the first call, where an empty ACodePage would equal the still empty LastCodePage.
    if (ACodePage != LastCodePage || !Converter) {
        std::string Charset = CodePageToCharset(ACodePage);
        if (Charset.empty() || !IsKnownCharset(Charset))
            Charset = "CP1252";
        Converter = std::make_unique<CharsetConverter>(Charset, "UTF-8", CharsetErrorMode::Replace);
        // The requested name is remembered, not the fallback, so repeated calls with an unreadable
        // code page also reuse the CP1252 converter instead of building a new one each time.
        LastCodePage = ACodePage;
        LastCharset = Charset;
    }
    // Pure ASCII text is returned as it is, without iconv. UTF-16 must not take this path, since
    // its zero bytes are below 0x80 and would be copied into the result.
    if (IsAsciiCompatible(LastCharset) && IsAsciiText(ABytes))
        return std::string(ABytes);
    std::string Text = Converter->Convert(ABytes);
    if (LastCharset == "MACINTOSH")
        FixMacRoman(Text);
    return Text;
}

// ---------------------------------------------------------------------------------------------
// Number formats
// ---------------------------------------------------------------------------------------------

void AddExcelBuiltinNumFormats(std::vector<std::string>& AList,
                               const TFormatSettings& AFormatSettings, int32_t ALastIndex) {
    // Rebuilds AList so that the position in the list equals the format index of the file. Each
    // block below is appended and relies on the size the block before it left, so an entry added
    // or removed in the middle would shift every later format.
    const TFormatSettings& FS = AFormatSettings;
    const std::string& C = FS.CurrencyString;
    auto DateTime = [&](TsNumberFormat AKind) { return BuildDateTimeFormatString(AKind, FS); };
    AList.clear();
    AList = {
        "", // 0: General
        // 5 to 8: the currency formats pad a positive number for the parenthesis a negative
        // one takes, as the sheet programs define them.
        "0", "0.00", "#,##0", "#,##0.00",
        "\"" + C + "\"#,##0_);(\"" + C + "\"#,##0)", // 5
        "\"" + C + "\"#,##0_);[Red](\"" + C + "\"#,##0)",
        "\"" + C + "\"#,##0.00_);(\"" + C + "\"#,##0.00)",
        "\"" + C + "\"#,##0.00_);[Red](\"" + C + "\"#,##0.00)",
        "0%", // 9
        "0.00%", "0.00E+00", "# ?/?",
        "# ?"
        "?/??",
        DateTime(nfShortDate), // 14
        // Day-month-year, day-month and month-year have fixed forms, as every reader shows them
        // ("15-Mar-23"); cut from the locale's dates they would show "Mar/23" or "Jan//1985".
        "d-mmm-yy", // 15
        "d-mmm", "mmm-yy", DateTime(nfShortTimeAM), DateTime(nfLongTimeAM), DateTime(nfShortTime),
        DateTime(nfLongTime),
        DateTime(nfShortDateTime), // 22
    };
    // Pads the list with empty strings up to index 26, so that the push_back calls for 27 to 36
    // land on their own indexes.
    AList.resize(27); // 23 to 26 are not used
    // 27 to 36 and 50 to 58 are the East Asian dates and times; a file that uses them without
    // defining them shows the locale's short date or long time, as other spreadsheet programs do.
    const std::string ShortDate = DateTime(nfShortDate);
    const std::string LongTime = DateTime(nfLongTime);
    // Indexes 32 to 35 get the long time and the others the short date. ALast is included, and
    // AFirst must equal the current size of the list.
    auto AddEastAsian = [&](int32_t AFirst, int32_t ALast) {
        for (int32_t Index = AFirst; Index <= ALast; ++Index)
            AList.push_back(Index >= 32 && Index <= 35 ? LongTime : ShortDate);
    };
    AddEastAsian(27, 36);
    // 37 to 44 and 48 as Excel itself defines them: the accounting formats with the currency
    // are 42 and 44, not 41 and 43, and positive numbers get no leading pad.
    const std::vector<std::string> Tail = {
        "#,##0_);(#,##0)", // 37
        "#,##0_);[Red](#,##0)",
        "#,##0.00_);(#,##0.00)",
        "#,##0.00_);[Red](#,##0.00)",
        "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", // 41
        "_(\"" + C + "\"* #,##0_);_(\"" + C + "\"* (#,##0);_(\"" + C + "\"* \"-\"_);_(@_)",
        "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", // 43
        "_(\"" + C + "\"* #,##0.00_);_(\"" + C + "\"* (#,##0.00);_(\"" + C + "\"* \"-\"??_);_(@_)",
        "nn:ss", // 45
        "[h]:nn:ss",
        "nn:ss.z",
        "##0.0E+0",
        "@", // 49
    };
    AList.insert(AList.end(), Tail.begin(), Tail.end());
    AddEastAsian(50, 58);
    // The list ends up with at least 50 entries, and otherwise ends at ALastIndex: 163 gives 164
    // entries, the new ones empty, while any value up to 49 cuts 50 to 58 off again.
    AList.resize(static_cast<size_t>(std::max<int32_t>(ALastIndex, 49)) + 1);
}

// True means only that the index lies inside the list; the text may still be empty, for General or
// an index without a format. AFormat is cleared first, so a false result leaves no old text in it.
bool GetExcelBuiltinNumFormat(const std::vector<std::string>& AList, int64_t AIndex,
                              std::string& AFormat) {
    AFormat.clear();
    if (AIndex < 0 || static_cast<uint64_t>(AIndex) >= AList.size())
        return false;
    AFormat = AList[static_cast<size_t>(AIndex)];
    return true;
}

// Takes the text of the base parser and, for date and time formats only, writes the marker AMPM in
// the form AM/PM that Excel expects: "hh:nn AMPM" becomes "hh:nn AM/PM".
std::string TsExcelNumFormatParser::BuildFormatString() const {
    std::string Result = TsNumFormatParser::BuildFormatString();
    if (!IsDateTimeFormat())
        return Result;
    // Adding 4 to I, rather than subtracting from the unsigned size, keeps texts shorter than four
    // characters from wrapping around. The | 0x20 folds ASCII letters to lower case, so the marker
    // is found in any case.
    for (size_t I = 0; I + 4 <= Result.size(); ++I) {
        if ((Result[I] | 0x20) == 'a' && (Result[I + 1] | 0x20) == 'm' &&
            (Result[I + 2] | 0x20) == 'p' && (Result[I + 3] | 0x20) == 'm')
            return Result.substr(0, I) + "AM/PM";
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Code tables
// ---------------------------------------------------------------------------------------------

bool ExcelCodeToLineStyle(uint32_t ACode, TsLineStyle& AStyle) {
    // File codes are the enum positions plus one, as 0 stands for no line. The mapping thus
    // depends on the order of TsLineStyle and on lsSlantDashDot being its last file style; AStyle
    // is untouched on false.
    if (ACode < 1 || ACode > static_cast<uint32_t>(lsSlantDashDot) + 1)
        return false;
    AStyle = static_cast<TsLineStyle>(ACode - 1);
    return true;
}

// Styles outside the range lsThin to lsSlantDashDot are written as code 1, the code of the enum's
// first value, since 0 would drop the line.
uint8_t LineStyleToExcelCode(TsLineStyle AStyle) {
    if (AStyle < lsThin || AStyle > lsSlantDashDot)
        return 1;
    return static_cast<uint8_t>(AStyle + 1);
}

uint8_t FillStyleToExcelCode(TsFillStyle AStyle) {
    for (const TFillCode& F : FILL_CODES)
        if (F.Style == AStyle)
            return F.Code;
    return 0;
}

// Leaves AStyle unchanged and returns false for a code the table lacks, so callers such as
// SetXFFill must test the result before using the style.
bool ExcelCodeToFillStyle(uint32_t ACode, TsFillStyle& AStyle) {
    for (const TFillCode& F : FILL_CODES) {
        if (F.Code == ACode) {
            AStyle = F.Style;
            return true;
        }
    }
    return false;
}

// ASize stays untouched on false, both for codes beyond the table and for the zero entries inside
// it. ReadPageSetup counts on this and starts from a zero size.
bool GetExcelPaperSize(uint32_t ACode, TsPaperSize& ASize) {
    if (ACode >= PAPER_SIZES.size() || PAPER_SIZES[ACode].Width == 0)
        return false;
    ASize = PAPER_SIZES[ACode];
    return true;
}

// Finds the first code whose size matches within 0.1 mm, in either orientation; 0 means no match.
// 210 x 297 and 297 x 210 both give 9, and 431.8 x 279.4 gives 3 because entry 3 matches it turned
// before entry 4 is reached.
uint16_t FindExcelPaperSize(double AWidth, double AHeight) {
    auto Near = [](double A, double B) { return std::fabs(A - B) < 0.1; };
    for (size_t I = 1; I < PAPER_SIZES.size(); ++I) {
        const TsPaperSize& P = PAPER_SIZES[I];
        if (P.Width == 0)
            continue;
        if ((Near(P.Width, AWidth) && Near(P.Height, AHeight)) ||
            (Near(P.Width, AHeight) && Near(P.Height, AWidth)))
            return static_cast<uint16_t>(I);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Record framing
// ---------------------------------------------------------------------------------------------

void TsBIFFStream::Need(uint32_t ACount) const {
    // Guards every read: asking for more than the record still holds throws, naming the record and
    // offset. Since it runs before FRemaining is lowered, that unsigned count cannot wrap below
    // zero.
    if (ACount > FRemaining)
        throw ESpreadsheetReadError("The workbook stream is damaged: record 0x" +
                                    [](uint16_t AId) {
                                        char Buf[8];
                                        std::snprintf(Buf, sizeof Buf, "%04X", AId);
                                        return std::string(Buf);
                                    }(FHeader.ID) +
                                    " at offset " + std::to_string(FPos) + " needs " +
                                    std::to_string(ACount) + " more bytes but holds only " +
                                    std::to_string(FRemaining) + ".");
}

// Moves to the next record and reads its 4-byte header, id then body size, both little-endian.
// False means a clean end of the data; a cut-off header or body throws. A caller may leave a body
// half read, as the rest is skipped first.
bool TsBIFFStream::NextRecord() {
    SkipRest();
    if (FPos >= FData.size())
        return false;
    if (FData.size() - FPos < BIFF_RECORD_HEADER_SIZE)
        throw ESpreadsheetReadError("The workbook stream ends inside a record header at offset " +
                                    std::to_string(FPos) + ".");
    const auto* P = reinterpret_cast<const uint8_t*>(FData.data() + FPos);
    FHeader.ID = static_cast<uint16_t>(P[0] | (P[1] << 8));
    FHeader.Size = static_cast<uint16_t>(P[2] | (P[3] << 8));
    FPos += BIFF_RECORD_HEADER_SIZE;
    // The header is already stepped over here, so the difference counts the bytes that can belong
    // to the body. After this check FPos + FRemaining lies inside the data, which SkipRest and
    // ReadBytes rely on.
    if (FData.size() - FPos < FHeader.Size)
        throw ESpreadsheetReadError("The workbook stream ends inside a record: record at offset " +
                                    std::to_string(FPos - BIFF_RECORD_HEADER_SIZE) + " declares " +
                                    std::to_string(FHeader.Size) + " bytes but only " +
                                    std::to_string(FData.size() - FPos) + " follow.");
    FBodyEnd = FPos + FHeader.Size;
    FRemaining = FHeader.Size;
    return true;
}

// Goes to the end of the current body. Before the first record and after a second call FRemaining
// is 0, so nothing moves.
void TsBIFFStream::SkipRest() {
    FPos += FRemaining;
    FRemaining = 0;
}

// Returns a view into the stream's data, not a copy, so it is usable only while the underlying
// bytes live. Later reads move FPos but do not disturb it, which ReadFormula uses for the stored
// result.
std::string_view TsBIFFStream::ReadBytes(uint32_t ACount) {
    Need(ACount);
    std::string_view Result = FData.substr(FPos, ACount);
    FPos += ACount;
    FRemaining -= ACount;
    return Result;
}

// Skipping goes through ReadBytes, so stepping past the end of the record throws just like reading
// past it.
void TsBIFFStream::Skip(uint32_t ACount) {
    ReadBytes(ACount);
}

uint8_t TsBIFFStream::ReadByte() {
    return static_cast<uint8_t>(ReadBytes(1)[0]);
}

uint16_t TsBIFFStream::ReadWord() {
    const auto* P = reinterpret_cast<const uint8_t*>(ReadBytes(2).data());
    return static_cast<uint16_t>(P[0] | (P[1] << 8));
}

uint32_t TsBIFFStream::ReadDWord() {
    const auto* P = reinterpret_cast<const uint8_t*>(ReadBytes(4).data());
    return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
           (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}

double TsBIFFStream::ReadDouble() {
    // The two halves are read in separate statements because the low half comes first in the file;
    // inside one expression the order of the two calls would not be fixed.
    const uint64_t Lo = ReadDWord();
    const uint64_t Hi = ReadDWord();
    return std::bit_cast<double>(Lo | (Hi << 32));
}

// Steps into the CONTINUE record that must follow when a string overruns its record. Any other
// record, or the end of the data, throws, as the string could not be completed.
void TsBIFFStream::ContinueRecord() {
    if (!NextRecord() || FHeader.ID != INT_EXCEL_ID_CONTINUE)
        throw ESpreadsheetReadError(
            "[TsSpreadBIFF8Reader.ReadWideString] CONTINUE record expected, but not found.");
}

// Reads a BIFF8 string: an option byte, optional counts, the characters, the formatting runs and
// extended data, in that order. ACharCount counts UTF-16 units and was read by the caller. Even an
// empty string has its option byte. With a null ARuns the runs are still read past, so the
// position ends behind the string.
std::u16string TsBIFFStream::ReadWideString(uint16_t ACharCount, TsRichTextParams* ARuns) {
    std::u16string Result;
    Result.reserve(ACharCount);
    uint32_t Missing = ACharCount;
    const uint8_t Flags = ReadByte();
    uint16_t RunCount = 0;
    uint32_t ExtSize = 0;
    // Both counts stand before the characters, run count first, and are present only when their
    // option bit is set; reading them in another order would shift everything that follows.
    if (Flags & 0x08)
        RunCount = ReadWord();
    if (Flags & 0x04)
        ExtSize = ReadDWord();
    bool Wide = Flags & 0x01;
    // Characters; each CONTINUE body that goes on with them starts with its own option byte.
    while (Missing > 0) {
        // Takes as many whole characters as the record still holds. With 100 two-byte characters
        // due and 50 bytes left, 25 are read and 75 stay missing for the next CONTINUE.
        const uint32_t Width = Wide ? 2 : 1;
        uint32_t Fit = std::min(Missing, FRemaining / Width);
        std::string_view Bytes = ReadBytes(Fit * Width);
        for (uint32_t I = 0; I < Fit; ++I)
            Result += Wide ? static_cast<char16_t>(static_cast<uint8_t>(Bytes[2 * I]) |
                                                   (static_cast<uint8_t>(Bytes[2 * I + 1]) << 8))
                           : static_cast<char16_t>(static_cast<uint8_t>(Bytes[I]));
        Missing -= Fit;
        if (Missing == 0)
            break;
        ContinueRecord();
        // The width may change at a record boundary: the rest of a two-byte string can go on in
        // one-byte form, or the other way round. Only bit 0 of the new option byte matters here.
        Wide = ReadByte() & 0x01;
    }
    for (uint16_t I = 0; I < RunCount; ++I) {
        // Runs go on in a CONTINUE without an option byte, unlike characters. A new record is
        // fetched only between runs; one cut in the middle makes ReadWord throw.
        if (FRemaining < 1)
            ContinueRecord();
        TsRichTextParam Run;
        // The file counts character positions from 0 and the model from 1. FontIndex is still the
        // file's font number here, and MapRuns later turns it into one of the workbook.
        Run.FirstIndex = ReadWord() + 1;
        Run.FontIndex = ReadWord();
        Run.HyperlinkIndex = -1;
        if (ARuns)
            ARuns->push_back(Run);
    }
    // Extended data may run on into CONTINUE records too.
    while (ExtSize > 0) {
        if (FRemaining < 1)
            ContinueRecord();
        const uint32_t N = std::min(ExtSize, FRemaining);
        // The extended data is dropped but has to be consumed record by record, so that the next
        // string of a table starts at the right byte.
        Skip(N);
        ExtSize -= N;
    }
    return Result;
}

std::string TsBIFFStream::ReadUnicodeString(uint16_t ACharCount, TsRichTextParams* ARuns) {
    return Utf16ToUtf8(ReadWideString(ACharCount, ARuns));
}

// The length prefix counts characters, not bytes, and takes one byte or two depending on the
// record. The option byte behind it belongs to ReadWideString.
std::string TsBIFFStream::ReadString(bool A8BitLength) {
    const uint16_t Count = A8BitLength ? ReadByte() : ReadWord();
    return ReadUnicodeString(Count);
}

// For strings in the older byte form, ALength counts bytes of the code page and there is no option
// byte. A length beyond the record throws; ReadHeldByteString is the variant that cuts it.
std::string TsBIFFStream::ReadByteString(uint32_t ALength, const std::string& ACodePage) {
    return CodePageToUtf8(ReadBytes(ALength), ACodePage);
}

// ---------------------------------------------------------------------------------------------
// Format limits
// ---------------------------------------------------------------------------------------------

void SetBIFFFormatLimits(TsFormatLimits& ALimits) {
    ALimits.RowLimit = static_cast<int32_t>(BIFF_MAX_ROW_COUNT);
    ALimits.ColLimit = static_cast<int32_t>(BIFF_MAX_COL_COUNT);
    ALimits.PaletteLimit = BIFF_MAX_PALETTE_SIZE;
    ALimits.SheetNameLimit = BIFF_MAX_SHEET_NAME_LENGTH;
    ALimits.TextCellLimit = BIFF_MAX_CELL_TEXT_LENGTH;
}

// ---------------------------------------------------------------------------------------------
// Link lists
// ---------------------------------------------------------------------------------------------

int32_t TsBIFFExternSheetList::AddSheet(const std::string& AName, int32_t AKind) {
    // Each name is held once: adding it again returns the old index and keeps the kind it was
    // first stored with. New names go to the end, so indexes handed out earlier stay right.
    const int32_t Found = IndexOfName(AName);
    if (Found != -1)
        return Found;
    FItems.push_back({AName, AKind});
    return Count() - 1;
}

// Compares names byte for byte, so spellings that differ in case are different sheets here; -1
// means not found.
int32_t TsBIFFExternSheetList::IndexOfName(const std::string& AName) const {
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].SheetName == AName)
            return static_cast<int32_t>(I);
    return -1;
}

const TsBIFFExternSheet* TsBIFFExternSheetList::GetItem(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return &FItems[static_cast<size_t>(AIndex)];
}

// Each item is allocated on its own, so the returned reference stays good when the list grows. A
// second call for the same worksheet adds a second item, though GetLocalLinks keeps finding the
// first.
TsBIFFLinkListItem& TsBIFFLinkLists::Add(TsWorksheet* AWorksheet) {
    FItems.push_back(std::make_unique<TsBIFFLinkListItem>());
    FItems.back()->Worksheet = AWorksheet;
    return *FItems.back();
}

// Returns nullptr when no list was opened for the worksheet; ReadExternSheet then drops the name.
// The pointer belongs to the link lists.
TsBIFFExternSheetList* TsBIFFLinkLists::GetLocalLinks(TsWorksheet* AWorksheet) {
    for (auto& Item : FItems)
        if (Item->Worksheet == AWorksheet)
            return &Item->Sheets;
    return nullptr;
}

// Collects the ranges from a defined name's formula, taking only elements that name a sheet; other
// elements, such as operators or plain cell references, are passed over. An empty result means the
// name holds no such reference.
std::vector<TsBIFFNameRange> TsBIFFDefinedName::GetRanges() const {
    std::vector<TsBIFFNameRange> Result;
    for (const TsFormulaElement& E : Formula) {
        if (E.ElementKind == fekCell3D || E.ElementKind == fekCellRef3D) {
            // A single cell sets only its first corner and first sheet; the second corner and
            // Sheet2 keep the defaults of TsBIFFNameRange.
            TsBIFFNameRange R;
            R.Row1 = E.Row;
            R.Col1 = E.Col;
            R.Sheet1 = E.Sheet;
            Result.push_back(R);
        } else if (E.ElementKind == fekCellRange3D) {
            Result.push_back({E.Row, E.Col, E.Row2, E.Col2, E.Sheet, E.Sheet2});
        }
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Common reader
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint8_t OLE_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// "General" in any ASCII letter case.
bool IsGeneralText(const std::string& AText) {
    static constexpr char General[] = "general";
    if (AText.size() != 7)
        return false;
    for (size_t I = 0; I < 7; ++I)
        if (std::tolower(static_cast<unsigned char>(AText[I])) != General[I])
            return false;
    return true;
}

// Always four lower-case digits with leading zeros, so 0x1AB gives "01ab".
std::string HexWord(uint16_t AValue) {
    char Buf[8];
    std::snprintf(Buf, sizeof Buf, "%.4x", AValue);
    return Buf;
}

} // namespace

// Sets up palette, limits and built-in formats before any record is read. The calls name this
// class explicitly, since virtual dispatch in a constructor would not reach a derived version
// anyway.
TsSpreadBIFFReader::TsSpreadBIFFReader(TsWorkbook* AWorkbook) : TsCustomSpreadReader(AWorkbook) {
    Palette = std::make_unique<TsPalette>();
    // The versions fill their own palette from their constructors (a base constructor cannot
    // reach them).
    TsSpreadBIFFReader::PopulatePalette();
    SetBIFFFormatLimits(Limits);
    // The built-in formats need the workbook's locale settings, so without a workbook
    // FileNumFormats is left unfilled.
    if (Workbook != nullptr)
        TsSpreadBIFFReader::AddBuiltinNumFormats();
}

TsSpreadBIFFReader::~TsSpreadBIFFReader() = default;

// Tests for the compound file signature and only then lets ACheckStream look inside. The stream's
// position is put back afterwards, also when the check throws an EKestrova, which counts as no
// match, so that several formats can be tried on one stream.
bool TsSpreadBIFFReader::CheckOLEFileFormat(ByteStream& AStream,
                                            bool (*ACheckStream)(ByteStream&)) {
    const int64_t Start = AStream.Position();
    bool Result = false;
    try {
        AStream.SetPosition(0);
        uint8_t Head[8] = {};
        if (AStream.Read(Head, 8) == 8 && std::memcmp(Head, OLE_SIGNATURE, 8) == 0) {
            // The signature test has moved the position by 8 bytes, and the check expects the
            // stream from its start.
            AStream.SetPosition(0);
            Result = ACheckStream(AStream);
        }
    } catch (const EKestrova&) {
        Result = false;
    }
    AStream.SetPosition(Start);
    return Result;
}

// Moves the stream's position and does not restore it; inside a check passed to
// CheckOLEFileFormat, that method does so. Initialize must succeed before FileExists is asked.
bool TsSpreadBIFFReader::CompoundFileHasStream(ByteStream& AStream, const std::string& APath) {
    AStream.SetPosition(0);
    TVirtualLayer_OLE Layer(AStream);
    return Layer.Initialize() && Layer.FileExists(APath);
}

void TsSpreadBIFFReader::ReadCompoundFileStream(ByteStream& AStream,
                                                const std::string& AStreamName) {
    // The whole workbook stream is copied into memory first. Data has to live until
    // InternalReadFromStream returns, because the record cursor and the views it hands out point
    // into it.
    MemoryStream Book;
    TOLEStorage().ReadCompoundStream(AStream, Book, AStreamName, CompoundPieceBytes);
    const std::string Data = Book.TakeBytes();
    InternalReadFromStream(Data);
}

void TsSpreadBIFFReader::UseDefaultPalette(const TsColor* ATable, size_t ASize) {
    Palette->UseColors(ATable, ASize, static_cast<int32_t>(ASize) - 1, true);
}

// Gives the first index for the file's own formats and refills the list below it, so the built-in
// texts are found under their fixed numbers. Needs a workbook, as the texts depend on its format
// settings.
void TsSpreadBIFFReader::AddBuiltinNumFormats() {
    FirstNumFormatIndexInFile = EXCEL_FIRST_USER_NUMFORMAT;
    AddExcelBuiltinNumFormats(FileNumFormats, Workbook->FormatSettings,
                              EXCEL_LAST_BUILTIN_NUMFORMAT);
}

void TsSpreadBIFFReader::PopulatePalette() {
    Palette->Clear();
    Palette->AddBuiltinColors(false);
}

// Drives the whole import. Empty data throws, since it means that the workbook stream was not
// obtained from the compound file.
void TsSpreadBIFFReader::InternalReadFromStream(const std::string& AData) {
    if (AData.empty())
        throw ESpreadsheetReadError(
            "[TsSpreadBIFFReader.InternalReadFromStream] Reading of OLE document failed");
    TsBIFFStream Stream(AData);
    CurrentSheetIndex = 0;
    ReadWorkbookGlobals(Stream);
    // Taken only after the globals, where the BOUNDSHEET records are handled. The loop stops at
    // this count or at the end of the data, so surplus substreams are ignored and sheets whose
    // substream is absent stay without content.
    const int32_t SheetCount = Workbook->GetWorksheetCount();
    while (!Stream.AtEnd() && CurrentSheetIndex < SheetCount) {
        ReadWorksheet(Stream);
        ++CurrentSheetIndex;
    }
    // Print ranges and titles are applied once all sheets have been read, so they can refer to any
    // of them.
    for (int32_t I = 0; I < Workbook->GetWorksheetCount(); ++I) {
        TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(I);
        ApplyPrintRanges(Sheet);
        ApplyPrintTitles(Sheet);
    }
}

// --- Formats and fonts ---

int32_t TsSpreadBIFFReader::FindFormatIndex(uint32_t AXFIndex) {
    // Gives the workbook's format index for a file XF, or 0, the default format, when the file
    // defines no such XF.
    return XFCacheOf(AXFIndex).WorkbookFormat;
}

// Works out once per XF what every cell using it needs: the workbook format and how its numbers
// are to be read. The returned reference lasts only until a later call grows the cache or
// ResolvePaletteColors clears it, so use it before asking for another XF.
const TsBIFFXFCache& TsSpreadBIFFReader::XFCacheOf(uint32_t AXFIndex) {
    // XF indexes are 16-bit in every version, so the cache stays small whatever a file says.
    if (AXFIndex >= FXFCache.size())
        FXFCache.resize(std::max<size_t>(AXFIndex + 1, CellFormatList.Count()));
    TsBIFFXFCache& C = FXFCache[AXFIndex];
    if (C.Known)
        return C;
    C.Known = true;
    const int32_t Pos = CellFormatList.FindIndexOfID(static_cast<int32_t>(AXFIndex));
    // The format is added to the workbook at its first use, so XFs that no cell, row or column
    // refers to leave nothing behind.
    C.WorkbookFormat = Pos < 0 ? 0 : Workbook->AddCellFormat(*CellFormatList.GetItem(Pos));
    TsNumberFormat Kind = nfGeneral;
    std::string FormatStr;
    ExtractNumberFormat(AXFIndex, Kind, FormatStr);
    double Dummy = 0;
    C.IsDate = IsDateTime(0.5, Kind, FormatStr, Dummy);
    C.IsInterval = Kind == nfTimeInterval;
    C.IsTimeAlone = C.IsDate && IsTimeAloneFormat(Kind, FormatStr);
    C.IsText = Kind == nfText;
    return C;
}

void TsSpreadBIFFReader::ApplyCellFormatting(TCell* ACell, uint32_t AXFIndex) {
    if (ACell != nullptr)
        ACell->FormatIndex = FindFormatIndex(AXFIndex);
}

void TsSpreadBIFFReader::ExtractNumberFormat(uint32_t AXFIndex, TsNumberFormat& AKind,
                                             std::string& AFormatStr) {
    const int32_t Pos = CellFormatList.FindIndexOfID(static_cast<int32_t>(AXFIndex));
    if (Pos < 0) {
        AKind = nfGeneral;
        AFormatStr.clear();
        return;
    }
    const TsCellFormat* Fmt = CellFormatList.GetItem(Pos);
    AKind = Fmt->NumberFormat;
    AFormatStr = Fmt->NumberFormatStr;
}

// Maps a font number of the file to one of the workbook, reusing an equal font before adding a new
// one. An empty font list gives 0, an index outside the list throws, and the empty place that
// AddFileFont inserts gives -1.
int32_t TsSpreadBIFFReader::FindFontIndex(int32_t AFontIndex) {
    if (FontList.empty())
        return 0;
    if (AFontIndex < 0 || static_cast<size_t>(AFontIndex) >= FontList.size())
        throw ESpreadsheetReadError("The file refers to font " + std::to_string(AFontIndex) +
                                    " but defines only " + std::to_string(FontList.size()) +
                                    " fonts.");
    const TsFont* Font = FontList[static_cast<size_t>(AFontIndex)].get();
    if (Font == nullptr)
        return -1;
    int32_t Index =
        Workbook->FindFont(Font->FontName, Font->Size, Font->Style, Font->Color, Font->Position);
    if (Index < 0)
        Index =
            Workbook->AddFont(Font->FontName, Font->Size, Font->Style, Font->Color, Font->Position);
    return Index;
}

// Translates the font numbers of rich text runs. Unlike FindFontIndex it does not throw: a bad
// index falls back to font 0, so one damaged run does not stop the import.
TsRichTextParams TsSpreadBIFFReader::MapRuns(const TsRichTextParams& ARuns) {
    TsRichTextParams Result;
    Result.reserve(ARuns.size());
    for (TsRichTextParam Run : ARuns) {
        // A negative index becomes a huge unsigned number here and so fails the range test below,
        // like any index beyond the list.
        const size_t F = static_cast<size_t>(Run.FontIndex);
        // FFontMap remembers the workbook font of each file font, with -2 for not looked up yet.
        // It grows with the font list, keeping entries already found, and saves a font search for
        // every run.
        if (FFontMap.size() < FontList.size())
            FFontMap.resize(FontList.size(), -2);
        int32_t Mapped = 0;
        // The unused place 4 and indexes beyond the file's fonts have no font: the default.
        if (F < FontList.size() && FontList[F] != nullptr) {
            if (FFontMap[F] == -2)
                FFontMap[F] = FindFontIndex(static_cast<int32_t>(F));
            Mapped = FFontMap[F];
        }
        Run.FontIndex = Mapped;
        Run.HyperlinkIndex = -1;
        Result.push_back(Run);
    }
    return Result;
}

// Tells whether a format shows a time but no date. The first test depends on the order of the enum
// values from nfShortTime to nfLongTimeAM. A custom format is parsed and judged by its first
// section only.
bool TsSpreadBIFFReader::IsTimeAloneFormat(TsNumberFormat AKind, const std::string& AFormatStr) {
    if (AKind >= nfShortTime && AKind <= nfLongTimeAM)
        return true;
    if (AKind != nfCustom || AFormatStr.empty())
        return false;
    TsNumFormatParser Parser(AFormatStr, Workbook->FormatSettings);
    if (Parser.Status() != psOK || Parser.Sections().empty())
        return false;
    const TsSectionKinds& Kinds = Parser.Sections()[0].Kinds;
    return Kinds.Contains(skTime) && !Kinds.Contains(skDate);
}

// Decides by the format whether a number is a date or time and converts it if so; on false
// ADateTime is left alone. Built-in kinds are told by their enum range, others by parsing the
// format text. XFCacheOf stores the answer, which spares a parse for each cell.
bool TsSpreadBIFFReader::IsDateTime(double ANumber, TsNumberFormat AKind,
                                    const std::string& AFormatStr, double& ADateTime) {
    if (AKind >= nfShortDateTime && AKind <= nfLongTimeAM) {
        ADateTime = ConvertExcelDateTimeToDateTime(ANumber, DateMode);
        return true;
    }
    // An interval is a length of time, not a point in time, so it gets no shift for the date mode.
    if (AKind == nfTimeInterval) {
        ADateTime = ANumber;
        return true;
    }
    if (AFormatStr.empty())
        return false;
    TsNumFormatParser Parser(AFormatStr, Workbook->FormatSettings);
    if (Parser.Status() == psOK && Parser.IsDateTimeFormat()) {
        ADateTime = ConvertExcelDateTimeToDateTime(ANumber, DateMode);
        return true;
    }
    return false;
}

// Replaces palette indexes by real colours in all fonts and cell formats. Colours are stored as
// marked indexes while reading because the PALETTE record can follow the FONT and XF records that
// use it. Colours that are not marked stay as they are, so a second run does no harm.
void TsSpreadBIFFReader::ResolvePaletteColors() {
    const auto Resolve = [this](TsColor& AColor) {
        // The low 24 bits hold the index; the bits above them are the marker and must not reach
        // GetColor.
        if (IsPaletteIndex(AColor))
            AColor = Palette->GetColor(static_cast<int32_t>(AColor & 0xFFFFFF));
    };
    for (auto& Font : FontList)
        if (Font)
            Resolve(Font->Color);
    // The workbook may already hold fonts copied from the file with marked colours, so they are
    // resolved as well as those in FontList.
    for (int32_t I = 0; I < Workbook->GetFontCount(); ++I)
        Resolve(Workbook->GetFont(I)->Color);
    for (int32_t I = 0; I < CellFormatList.Count(); ++I) {
        TsCellFormat* Fmt = CellFormatList.GetItem(I);
        for (auto& B : Fmt->BorderStyles)
            Resolve(B.Color);
        Resolve(Fmt->Background.FgColor);
        Resolve(Fmt->Background.BgColor);
    }
    // Cached entries may point to workbook formats made with the unresolved colours; clearing
    // makes XFCacheOf build them again.
    FXFCache.clear();
}

// --- Cells ---

TCell* TsSpreadBIFFReader::CellAt(uint32_t ARow, uint32_t ACol) {
    return Worksheet->GetCell(ARow, ACol);
}

// Cuts the length to what the record holds, so a length that is too large gives a shortened text
// where ReadByteString would throw.
std::string TsSpreadBIFFReader::ReadHeldByteString(TsBIFFStream& AStream, uint32_t ALength) {
    return AStream.ReadByteString(std::min(ALength, AStream.RemainingBytes()), CodePage);
}

void TsSpreadBIFFReader::ReadRowColXF(TsBIFFStream& AStream, uint32_t& ARow, uint32_t& ACol,
                                      uint32_t& AXF) {
    // The first six bytes of the cell records: row, column and XF index, two bytes each. The order
    // of these reads is the order in the file.
    ARow = AStream.ReadWord();
    ACol = AStream.ReadWord();
    AXF = AStream.ReadWord();
}

// Writes a number as a date, interval or time by its cached XF. Callers have checked C.IsDate. The
// cell's format index is not set here; StoreNumber and ReadFormula do that afterwards.
void TsSpreadBIFFReader::StoreDate(TCell* ACell, double AValue, const TsBIFFXFCache& C) {
    if (C.IsInterval) {
        Worksheet->WriteDateTimeToCell(ACell, AValue);
        return;
    }
    // IsTimeAlone matters in the 1904 mode: there 0.5 in a pure time format stays 0.5, while in a
    // date format it is noon of the first day and gets the offset.
    const double Date = ConvertExcelDateTimeToDateTime(AValue, DateMode, C.IsTimeAlone);
    // The test runs on the converted date, after the shift for the date mode. The cell is left
    // blank and the fault is kept with its row and column, worded with the serial as the file
    // holds it.
    if (!IsDateTimeInRange(Date)) [[unlikely]] {
        // Read as a date it would be a day no reader shows: the cell's row is refused.
        Worksheet->WriteBlank(ACell);
        Worksheet->CellFaults.push_back(
            {ACell->Row, ACell->Col,
             DateOutOfRangeFault(FormatGeneralValue(AValue, Workbook->FormatSettings))});
        return;
    }
    // Serials 1 to 59 were moved by a day, so the cell is flagged; the file's own number can then
    // be had again by taking 1 off, as from 60 back to 59.
    Worksheet->WriteDateTimeToCell(ACell, Date);
    if (ExcelSerialBeforeLeapDay(AValue, DateMode))
        ACell->Flags.Include(cfSerialBeforeLeapDay);
}

// Stores a plain cell number by what its XF says: as a date, as text for a text format, else as a
// number. The reference C stays valid throughout, as nothing called here looks up another XF.
void TsSpreadBIFFReader::StoreNumber(TCell* ACell, double AValue, uint32_t AXFIndex) {
    const TsBIFFXFCache& C = XFCacheOf(AXFIndex);
    if (C.IsDate)
        StoreDate(ACell, AValue, C);
    else if (C.IsText) {
        // A number under a text format is shown as text, yet the cell keeps the number itself and
        // a flag, so that both the display and the value remain available.
        Worksheet->WriteTextToCell(ACell, FormatGeneralValue(AValue, Workbook->FormatSettings));
        ACell->NumberValue = AValue;
        ACell->Flags.Include(cfNumberAsText);
    } else
        Worksheet->WriteNumberToCell(ACell, AValue);
    ACell->FormatIndex = C.WorkbookFormat;
}

void TsSpreadBIFFReader::ReadBlank(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    TCell* Cell = CellAt(Row, Col);
    Worksheet->WriteBlank(Cell);
    ApplyCellFormatting(Cell, XF);
}

void TsSpreadBIFFReader::ReadBool(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    // One record serves two kinds of value: the flag byte after the value says 0 for a boolean and
    // 1 for an error code. With any other flag the cell gets only its format.
    const uint8_t Value = AStream.ReadByte();
    const uint8_t Flag = AStream.ReadByte();
    TCell* Cell = CellAt(Row, Col);
    if (Flag == 0)
        Worksheet->WriteBoolValue(Cell, Value != 0);
    else if (Flag == 1)
        Worksheet->WriteErrorValue(Cell, ExcelCodeToErrorValue(Value));
    ApplyCellFormatting(Cell, XF);
}

void TsSpreadBIFFReader::ReadNumber(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const double Value = AStream.ReadDouble();
    StoreNumber(CellAt(Row, Col), Value, XF);
}

void TsSpreadBIFFReader::ReadRKValue(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const double Value = DecodeRKValue(AStream.ReadDWord());
    StoreNumber(CellAt(Row, Col), Value, XF);
}

// Reads a run of numbers in one row: row, first column, then six bytes per cell, XF and RK value,
// and at the end the last column.
void TsSpreadBIFFReader::ReadMulRKValues(TsBIFFStream& AStream) {
    const uint32_t Row = AStream.ReadWord();
    uint32_t Col = AStream.ReadWord();
    // The limit of 6 leaves the two-byte last column unread. Three cells leave 20 bytes after the
    // first two words, then 14, 8 and 2, where the loop ends.
    while (AStream.RemainingBytes() > 6) {
        const uint32_t XF = AStream.ReadWord();
        const double Value = DecodeRKValue(AStream.ReadDWord());
        StoreNumber(CellAt(Row, Col), Value, XF);
        ++Col;
    }
}

void TsSpreadBIFFReader::ReadMulBlank(TsBIFFStream& AStream) {
    const uint32_t Row = AStream.ReadWord();
    uint32_t Col = AStream.ReadWord();
    // Each blank cell takes only a two-byte XF, and the last column again closes the record: three
    // cells leave 8 bytes, then 6, 4 and 2, which ends the loop.
    while (AStream.RemainingBytes() > 2) {
        const uint32_t XF = AStream.ReadWord();
        TCell* Cell = CellAt(Row, Col);
        Worksheet->WriteBlank(Cell);
        ApplyCellFormatting(Cell, XF);
        ++Col;
    }
}

// The formula result variant of StoreNumber: no conversion to text under a text format, and the
// format index is left to ReadFormula.
void TsSpreadBIFFReader::StoreNumberOrDate(TCell* ACell, double AValue, uint32_t AXFIndex) {
    const TsBIFFXFCache& C = XFCacheOf(AXFIndex);
    if (C.IsDate)
        StoreDate(ACell, AValue, C);
    else
        Worksheet->WriteNumberToCell(ACell, AValue);
}

void TsSpreadBIFFReader::StoreFormulaResult(TCell* ACell, const uint8_t* AResult,
                                            uint32_t AXFIndex) {
    // The eight result bytes are a double unless the top two are both 0xFF. That bit pattern is a
    // NaN, so no ordinary number can be mistaken for one of the special results below.
    if (AResult[6] != 0xFF || AResult[7] != 0xFF) {
        uint64_t Bits = 0;
        // Runs from the last byte down, as the lowest byte comes first in the file; this gives the
        // right bits whatever the byte order of the machine.
        for (int I = 7; I >= 0; --I)
            Bits = (Bits << 8) | AResult[I];
        StoreNumberOrDate(ACell, std::bit_cast<double>(Bits), AXFIndex);
        return;
    }
    // Byte 0 tells the kind of a special result, and byte 2 holds its boolean or error code.
    switch (AResult[0]) {
    case 0:
        // A text result is not in this record but in a STRING record after it. The cell is
        // remembered so that the text can be put into it when that record arrives.
        IncompleteCell = ACell;
        break;
    case 1:
        Worksheet->WriteBoolValue(ACell, AResult[2] == 1);
        break;
    case 2:
        Worksheet->WriteErrorValue(ACell, ExcelCodeToErrorValue(AResult[2]));
        break;
    case 3:
        Worksheet->WriteBlank(ACell);
        break;
    default:
        break;
    }
}

void TsSpreadBIFFReader::WriteTextCell(uint32_t ARow, uint32_t ACol, uint32_t AXFIndex,
                                       const std::string& AText, const TsRichTextParams& ARuns) {
    TCell* Cell = CellAt(ARow, ACol);
    Worksheet->WriteTextToCell(Cell, AText);
    ApplyCellFormatting(Cell, AXFIndex);
    // Runs are attached only if the cell holds text after the write, since WriteTextToCell decides
    // the content type.
    if (!ARuns.empty() && Cell->ContentType == ckText)
        Cell->SetRichTextParams(MapRuns(ARuns));
}

// Stores the result saved in the file and then, if the options ask for formulas, the formula
// itself. The cell receives its format last, after either outcome.
void TsSpreadBIFFReader::ReadFormula(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const std::string_view Result = AStream.ReadBytes(8);
    // Steps over the option word and a reserved field between the result and the formula tokens,
    // at most as far as the record goes, so a short record still yields its result.
    AStream.Skip(std::min<uint32_t>(6, AStream.RemainingBytes()));
    TCell* Cell = CellAt(Row, Col);
    // Formulas stay locked while the result is written. The catch block unlocks them before
    // passing the exception on, so the lock is released on every way out.
    Workbook->LockFormulas();
    try {
        StoreFormulaResult(Cell, reinterpret_cast<const uint8_t*>(Result.data()), XF);
        // A formula that cannot be translated replaces the stored result with an error value. Then
        // either the import stops or the message goes to the error log, depending on
        // boAbortReadOnFormulaError.
        if (Workbook->Options.Contains(boReadFormulas) && AStream.RemainingBytes() >= 2 &&
            !ReadFormulaTokens(AStream, Cell)) {
            Worksheet->WriteErrorValue(Cell, errFormulaNotSupported);
            const std::string Msg = "The formula in cell " + TsWorksheet::GetCellString(Row, Col) +
                                    " is not supported by this file format: .xls";
            if (Workbook->Options.Contains(boAbortReadOnFormulaError))
                throw ESpreadsheetReadError(Msg);
            Workbook->AddErrorMsg(Msg);
        }
    } catch (...) {
        Workbook->UnlockFormulas();
        throw;
    }
    Workbook->UnlockFormulas();
    ApplyCellFormatting(Cell, XF);
}

// --- Rows, columns and view ---

void TsSpreadBIFFReader::ReadRowInfo(TsBIFFStream& AStream) {
    const uint32_t Row = AStream.ReadWord();
    AStream.Skip(4);
    const uint16_t Height = AStream.ReadWord();
    AStream.Skip(4);
    const uint32_t Flags = AStream.ReadDWord();
    TsRowRecord Rec;
    Rec.Row = Row;
    // The low 15 bits hold the height in twentieths of a point, so 300 means 15 points; the top
    // bit is a flag and is masked off.
    Rec.Height = static_cast<float>(
        Workbook->ConvertUnits((Height & 0x7FFF) / 20.0, suPoints, Workbook->Units));
    Rec.HeightType = (Flags & 0x40) ? rhtCustom : rhtAuto;
    // The upper half of the flag word holds the row's XF in 12 bits. It counts only when bit 0x80
    // is set, and XF 15, the default cell format, is treated as no row format.
    const uint32_t XF = (Flags >> 16) & 0x0FFF;
    Rec.FormatIndex = ((Flags & 0x80) && XF != 15) ? FindFormatIndex(XF) : 0;
    // WriteRowInfo is handed a complete new record, so a page break set by an earlier page break
    // record is carried over into it.
    if (const TsRowRecord* Old = Worksheet->FindRow(Row))
        if (Old->RecordFlags.Contains(rcfPageBreak))
            Rec.RecordFlags.Include(rcfPageBreak);
    if (Flags & 0x20)
        Rec.RecordFlags.Include(rcfHidden);
    const float Default = Worksheet->ReadDefaultRowHeight(Workbook->Units);
    // Rows that differ in nothing from the default are not stored; many files write a ROW record
    // for each used row. The tolerance of 0.01 absorbs rounding in the unit conversion.
    if (std::fabs(Rec.Height - Default) > 0.01 || Rec.FormatIndex != 0 || !Rec.RecordFlags.Empty())
        Worksheet->WriteRowInfo(Row, Rec);
}

// One record covers the columns First to Last, which all get the same width, format and hidden
// state. If First lies above Last after the cut, no column is written.
void TsSpreadBIFFReader::ReadColInfo(TsBIFFStream& AStream) {
    const uint32_t First = AStream.ReadWord();
    uint32_t Last = AStream.ReadWord();
    const uint16_t Width = AStream.ReadWord();
    const uint32_t XF = AStream.ReadWord();
    const uint16_t Flags = AStream.ReadWord();
    // A file may name any 16-bit column; records beyond the format's columns are not made.
    Last = std::min<uint32_t>(Last, static_cast<uint32_t>(Limits.ColLimit) - 1);
    TsColRecord Rec;
    // The width is in 1/256 of a character, so 2560 means 10 characters.
    Rec.Width = static_cast<float>(Workbook->ConvertUnits(Width / 256.0, suChars, Workbook->Units));
    Rec.WidthType = std::fabs(Rec.Width - Worksheet->ReadDefaultColWidth(Workbook->Units)) > 0.01
                        ? cwtCustom
                        : cwtDefault;
    const int32_t Pos = CellFormatList.FindIndexOfID(static_cast<int32_t>(XF));
    Rec.FormatIndex = Pos < 0 ? 0 : FindFormatIndex(XF);
    const bool Hidden = Flags & 0x0001;
    // Nothing is stored for columns with the default width and format that are visible, which
    // keeps a record spanning the whole sheet from making a record for each column.
    if (Rec.FormatIndex <= 0 && Rec.WidthType != cwtCustom && !Hidden)
        return;
    for (uint32_t C = First; C <= Last; ++C) {
        TsColRecord One = Rec;
        One.Col = C;
        if (Hidden)
            One.RecordFlags.Include(rcfHidden);
        // As with rows, a page break already set on the column would be lost with the new record
        // if it were not copied.
        if (const TsColRecord* Old = Worksheet->FindCol(C))
            if (Old->RecordFlags.Contains(rcfPageBreak))
                One.RecordFlags.Include(rcfPageBreak);
        Worksheet->WriteColInfo(C, One);
    }
}

void TsSpreadBIFFReader::ReadDefColWidth(TsBIFFStream& AStream) {
    Worksheet->WriteDefaultColWidth(AStream.ReadWord(), suChars);
}

// Takes the view options from the flag word only; the rest of the record is left for NextRecord to
// skip. The three display options are set or cleared, whereas sheet selection and right-to-left
// mode are only ever switched on.
void TsSpreadBIFFReader::ReadWindow2(TsBIFFStream& AStream) {
    const uint16_t Flags = AStream.ReadWord();
    const auto Set = [this](bool AOn, TsSheetOption AOption) {
        if (AOn)
            Worksheet->SheetOptions.Include(AOption);
        else
            Worksheet->SheetOptions.Exclude(AOption);
    };
    Set(Flags & 0x0002, soShowGridLines);
    Set(Flags & 0x0004, soShowHeaders);
    Set(Flags & 0x0008, soHasFrozenPanes);
    if (Flags & 0x0400)
        Workbook->SelectSheet(Worksheet);
    if (Flags & 0x0040)
        Worksheet->SetBiDiMode(bdRTL);
}

// Reads the pane sizes and the active pane. ActivePane is what ReadSelection compares with, so
// this record has to be handled before the SELECTION records of the sheet.
void TsSpreadBIFFReader::ReadPane(TsBIFFStream& AStream) {
    Worksheet->LeftPaneWidth = AStream.ReadWord();
    Worksheet->TopPaneHeight = AStream.ReadWord();
    // Without a split in either direction nothing can be frozen, whatever the flag of the WINDOW2
    // record said.
    if (Worksheet->LeftPaneWidth == 0 && Worksheet->TopPaneHeight == 0)
        Worksheet->SheetOptions.Exclude(soHasFrozenPanes);
    AStream.Skip(4);
    ActivePane = AStream.ReadByte();
}

// A sheet with panes has one SELECTION record for each pane; only that of the active pane is used,
// as the model keeps one selection per sheet.
void TsSpreadBIFFReader::ReadSelection(TsBIFFStream& AStream) {
    const int32_t Pane = AStream.ReadByte();
    const uint32_t ActiveRow = AStream.ReadWord();
    const uint32_t ActiveCol = AStream.ReadWord();
    AStream.Skip(2);
    const uint16_t Count = AStream.ReadWord();
    if (Pane != ActivePane)
        return;
    TsCellRangeArray Ranges;
    // The count is the file's word; only the ranges that the record holds are taken.
    for (uint32_t I = 0; I < Count && AStream.RemainingBytes() >= 6; ++I) {
        TsCellRange R;
        R.Row1 = AStream.ReadWord();
        R.Row2 = AStream.ReadWord();
        R.Col1 = AStream.ReadByte();
        R.Col2 = AStream.ReadByte();
        Ranges.push_back(R);
    }
    if (!Ranges.empty()) {
        Worksheet->SetSelection(Ranges);
        Worksheet->SelectCell(ActiveRow, ActiveCol);
    }
}

// The zoom is a fraction, so 3 and 4 give 0.75. A denominator of zero leaves the sheet's zoom as
// it is.
void TsSpreadBIFFReader::ReadScl(TsBIFFStream& AStream) {
    const uint16_t Num = AStream.ReadWord();
    const uint16_t Denom = AStream.ReadWord();
    if (Denom != 0)
        Worksheet->SetZoomFactor(static_cast<double>(Num) / Denom);
}

void TsSpreadBIFFReader::ReadMargin(TsBIFFStream& AStream, int32_t AMargin) {
    // The file holds inches and the page layout millimetres: 0.75 becomes 19.05.
    const double Value = AStream.ReadDouble() * 25.4;
    TsPageLayout& P = Worksheet->PageLayout;
    switch (AMargin) {
    case 0:
        P.LeftMargin = Value;
        break;
    case 1:
        P.RightMargin = Value;
        break;
    case 2:
        P.TopMargin = Value;
        break;
    default:
        P.BottomMargin = Value;
        break;
    }
}

void TsSpreadBIFFReader::ReadPageSetup(TsBIFFStream& AStream) {
    TsPageLayout& P = Worksheet->PageLayout;
    const TsPageOptions Saved = P.Options;
    const uint16_t Paper = AStream.ReadWord();
    // A code without a known size sets width and height to 0, since Size starts at zero and
    // GetExcelPaperSize leaves it so. Codes above 90 keep the page size the layout already has.
    if (Paper <= 90) {
        TsPaperSize Size{0, 0};
        GetExcelPaperSize(Paper, Size);
        P.PageWidth = Size.Width;
        P.PageHeight = Size.Height;
    }
    P.SetScalingFactor(AStream.ReadWord());
    // The start page is a signed word, so 0xFFFF is read as -1 and not as 65535.
    P.SetStartPageNumber(static_cast<int16_t>(AStream.ReadWord()));
    P.SetFitWidthToPages(AStream.ReadWord());
    P.SetFitHeightToPages(AStream.ReadWord());
    const uint16_t Flags = AStream.ReadWord();
    // The options are put back to their state before the record, so any change the setters above
    // made to them is undone and only the flag word adds to them. Fit to pages, in particular, is
    // settled by the WSBOOL record.
    P.Options = Saved;
    if (Flags & 0x0001)
        P.Options.Include(pgoOverThenDown);
    // A set bit means portrait, so a zero flag word gives landscape.
    P.Orientation = (Flags & 0x0002) ? spoPortrait : spoLandscape;
    if (Flags & 0x0008)
        P.Options.Include(pgoBlackAndWhite);
    if (Flags & 0x0010)
        P.Options.Include(pgoDraft);
    if (Flags & 0x0020)
        P.Options.Include(pgoPrintComments);
    if (Flags & 0x0040)
        P.Options.Include(pgoDefaultOrientation);
    if (Flags & 0x0080)
        P.Options.Include(pgoUseFirstPageNumber);
    if (Flags & 0x0200)
        P.Options.Include(pgoCommentsAtEnd);
    // The remaining part is four bytes that are skipped, two eight-byte margins and the two-byte
    // copy count, 22 bytes together. It is read as a whole or not at all.
    if (AStream.RemainingBytes() < 4 + 16 + 2)
        return; // the short BIFF2-era form stops here
    AStream.Skip(4);
    P.HeaderMargin = AStream.ReadDouble() * 25.4;
    P.FooterMargin = AStream.ReadDouble() * 25.4;
    P.Copies = AStream.ReadWord();
}

void TsSpreadBIFFReader::ReadHCenter(TsBIFFStream& AStream) {
    if (AStream.ReadWord() == 1)
        Worksheet->PageLayout.Options.Include(pgoCenterHorizontally);
}

void TsSpreadBIFFReader::ReadVCenter(TsBIFFStream& AStream) {
    if (AStream.ReadWord() == 1)
        Worksheet->PageLayout.Options.Include(pgoCenterVertically);
}

void TsSpreadBIFFReader::ReadPrintGridLines(TsBIFFStream& AStream) {
    if (AStream.ReadWord() == 1)
        Worksheet->PageLayout.Options.Include(pgoPrintGridLines);
}

void TsSpreadBIFFReader::ReadPrintHeaders(TsBIFFStream& AStream) {
    if (AStream.ReadWord() == 1)
        Worksheet->PageLayout.Options.Include(pgoPrintHeadings);
}

void TsSpreadBIFFReader::ReadWsBool(TsBIFFStream& AStream) {
    // Only bit 0x0100, fit to pages, is used. Unlike the centring and printing options above, it
    // is cleared as well as set.
    if (AStream.ReadWord() & 0x0100)
        Worksheet->PageLayout.Options.Include(pgoFitToPages);
    else
        Worksheet->PageLayout.Options.Exclude(pgoFitToPages);
}

void TsSpreadBIFFReader::ReadHorizontalPageBreaks(TsBIFFStream& AStream, TsWorksheet* ASheet) {
    // Each entry is a row followed by four bytes of column limits, which are skipped as a break
    // always goes across the whole sheet. The tests on the remaining bytes end the loop when the
    // count claims more than the record holds.
    const uint16_t Count = AStream.ReadWord();
    for (uint32_t I = 0; I < Count && AStream.RemainingBytes() >= 2; ++I) {
        ASheet->AddPageBreakToRow(AStream.ReadWord());
        AStream.Skip(std::min<uint32_t>(4, AStream.RemainingBytes()));
    }
}

void TsSpreadBIFFReader::ReadVerticalPageBreaks(TsBIFFStream& AStream, TsWorksheet* ASheet) {
    const uint16_t Count = AStream.ReadWord();
    for (uint32_t I = 0; I < Count && AStream.RemainingBytes() >= 2; ++I) {
        ASheet->AddPageBreakToCol(AStream.ReadWord());
        AStream.Skip(std::min<uint32_t>(4, AStream.RemainingBytes()));
    }
}

void TsSpreadBIFFReader::ReadHeaderFooter(TsBIFFStream& AStream, bool AIsHeader) {
    // An empty body stands for no header or footer; without this test reading the length byte
    // would throw.
    if (RecordSize == 0)
        return;
    const uint8_t Len = AStream.ReadByte();
    const std::string Text = AStream.ReadByteString(Len, CodePage);
    if (Text.empty())
        return;
    TsPageLayout& P = Worksheet->PageLayout;
    // The file has one text for all pages, so it goes to place 1, place 2 is emptied, and the
    // option for different odd and even pages is switched off below.
    if (AIsHeader) {
        P.SetHeaders(1, Text);
        P.SetHeaders(2, "");
    } else {
        P.SetFooters(1, Text);
        P.SetFooters(2, "");
    }
    P.Options.Exclude(pgoDifferentOddEven);
}

// --- Protection, globals ---

void TsSpreadBIFFReader::ReadProtect(TsBIFFStream& AStream, TsWorksheet* ASheet) {
    // A null ASheet means that the record stands in the workbook globals and concerns the
    // workbook's structure; otherwise it protects the given sheet. ReadPassword tells the two
    // apart in the same way.
    const uint16_t Flag = AStream.ReadWord();
    if (ASheet == nullptr) {
        if (Flag == 1)
            Workbook->Protection.Include(bpLockStructure);
        else
            Workbook->Protection.Exclude(bpLockStructure);
        return;
    }
    if (Flag == 1)
        ASheet->SheetProtection.Include(spSheet);
    ASheet->Protect(Flag == 1);
}

void TsSpreadBIFFReader::ReadPassword(TsBIFFStream& AStream, TsWorksheet* ASheet) {
    const uint16_t Hash = AStream.ReadWord();
    // A zero hash means no password, so existing protection data is not overwritten.
    if (Hash == 0)
        return;
    TsCryptoInfo Info;
    Info.PasswordHash = HexWord(Hash);
    Info.Algorithm = haExcel;
    if (ASheet == nullptr)
        Workbook->CryptoInfo = Info;
    else
        ASheet->CryptoInfo = Info;
}

void TsSpreadBIFFReader::ReadWindowProtect(TsBIFFStream& AStream) {
    if (AStream.ReadWord() != 0)
        Workbook->Protection.Include(bpLockWindows);
    else
        Workbook->Protection.Exclude(bpLockWindows);
}

void TsSpreadBIFFReader::ReadObjectProtect(TsBIFFStream& AStream, TsWorksheet* ASheet) {
    const uint16_t Flag = AStream.ReadWord();
    if (ASheet == nullptr)
        return;
    if (Flag != 0)
        ASheet->SheetProtection.Include(spObjects);
    else
        ASheet->SheetProtection.Exclude(spObjects);
}

void TsSpreadBIFFReader::ReadDateMode(TsBIFFStream& AStream) {
    const uint16_t Mode = AStream.ReadWord();
    // 0 and 1 are the only modes the conversions know. Failing here is clearer than wrong dates or
    // an exception at the first date cell.
    if (Mode > 1)
        throw ESpreadsheetReadError("Error reading file. Got unknown date mode number " +
                                    std::to_string(Mode) + ".");
    DateMode = Mode;
}

void TsSpreadBIFFReader::ReadCodePage(TsBIFFStream& AStream) {
    const uint16_t Id = AStream.ReadWord();
    std::string Name;
    // The name must be known and a converter available; otherwise CodePage keeps its previous
    // value and the error log says so.
    if (CodePageIdToName(Id, Name) && CanDecodeCodePage(Name)) {
        CodePage = Name;
        return;
    }
    // Texts read in a wrong code page would come out as other letters without a word.
    Workbook->AddErrorMsg("The workbook's code page " + std::to_string(Id) +
                          " cannot be read; its texts are read as Windows code page 1252 and "
                          "may show wrong letters.");
}

void TsSpreadBIFFReader::ReadPalette(TsBIFFStream& AStream) {
    const uint16_t Count = AStream.ReadWord();
    // The palette is rebuilt: the built-in colours go in first and the record's colours follow
    // them, so the indexes used by fonts and formats count the built-in ones too. A second PALETTE
    // record replaces the first.
    Palette->Clear();
    Palette->AddBuiltinColors(false);
    // Only the colours that the record holds are taken, whatever count it claims.
    for (uint32_t I = 0; I < Count && AStream.RemainingBytes() >= 4; ++I)
        Palette->AddColor(AStream.ReadDWord());
    // Must come after the last colour has been added, as it turns the marked indexes into colours
    // for good.
    ResolvePaletteColors();
}

// --- Legacy comments and link lists ---

namespace {

// Lines joined with CR LF, without a line break at the end.
std::string NormaliseLineBreaks(const std::string& AText) {
    std::vector<std::string> Lines;
    std::string Line;
    for (size_t I = 0; I < AText.size(); ++I) {
        const char C = AText[I];
        if (C == '\r' || C == '\n') {
            Lines.push_back(Line);
            Line.clear();
            // CR LF counts as one break; without the extra step the LF would add an empty line.
            // "a\rb\r\n" becomes "a", CR LF, "b".
            if (C == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n')
                ++I;
        } else {
            Line += C;
        }
    }
    if (!Line.empty())
        Lines.push_back(Line);
    std::string Out;
    for (size_t I = 0; I < Lines.size(); ++I) {
        if (I > 0)
            Out += "\r\n";
        Out += Lines[I];
    }
    return Out;
}

} // namespace

// A long comment is spread over several records. The first names the cell and the full length, and
// those after it have 0xFFFF as their row. CommentText, CommentLength and CommentCell carry the
// state between calls, and CommentLength is 0 when no comment is open.
void TsSpreadBIFFReader::ReadComment(TsBIFFStream& AStream) {
    const uint16_t Row = AStream.ReadWord();
    const uint16_t Col = AStream.ReadWord();
    const uint16_t Len = AStream.ReadWord();
    const uint32_t Held = std::min<uint32_t>(Len, AStream.RemainingBytes());
    const std::string_view Bytes = AStream.ReadBytes(Held);
    const auto Finish = [this](uint32_t ARow, uint32_t ACol, TCell* ACell) {
        // The code page conversion waits for the complete text, so a multi-byte character split
        // between two records is still converted whole.
        const std::string Text = CodePageToUtf8(NormaliseLineBreaks(CommentText), CodePage);
        if (ACell != nullptr)
            Worksheet->WriteCommentToCell(ACell, Text);
        else
            Worksheet->WriteComment(ARow, ACol, Text);
        CommentText.clear();
        CommentLength = 0;
        CommentCell = nullptr;
    };
    if (Row == 0xFFFF) {
        if (CommentLength == 0)
            return; // a continuation without its start
        CommentText.append(Bytes);
        // The comment is complete when the gathered bytes reach the announced length. For 5000
        // bytes in pieces of 2048, the first record opens it and the second continuation, with the
        // last 904, closes it.
        if (CommentText.size() >= CommentLength)
            Finish(0, 0, CommentCell);
        return;
    }
    CommentText.assign(Bytes);
    // The record holds less than the announced length, so the comment stays open and its cell is
    // kept, as the continuations do not name it.
    if (Held < Len) {
        CommentLength = Len;
        CommentCell = Worksheet->GetCell(Row, Col);
        return;
    }
    Finish(Row, Col, nullptr);
}

void TsSpreadBIFFReader::ReadExternCount(TsBIFFStream& AStream, TsWorksheet* ASheet) {
    // The count itself is not used; the record serves to open a list for the sheet.
    // ReadExternSheet needs that list, so this record must come before the sheet names.
    AStream.ReadWord();
    LinkLists.Add(ASheet);
}

// Reads one sheet name of the link list. Only names of type 3 are stored; their order gives the
// indexes that formulas use.
void TsSpreadBIFFReader::ReadExternSheet(TsBIFFStream& AStream, TsWorksheet* ASheet) {
    uint32_t Len = AStream.ReadByte();
    const uint8_t Type = AStream.ReadByte();
    // For type 3 the length counts the name alone, for the others also the type byte. Adding 1
    // lets one formula serve both: "Sheet1" has length 6, which becomes 7, and 7 - 1 gives 6
    // again.
    if (Type == 3)
        ++Len;
    // The test for zero keeps Len - 1 from wrapping around to a huge number.
    const uint32_t NameLen = Len == 0 ? 0 : std::min<uint32_t>(Len - 1, AStream.RemainingBytes());
    const std::string Name = AStream.ReadByteString(NameLen, CodePage);
    if (Type != 3)
        return;
    if (TsBIFFExternSheetList* List = LinkLists.GetLocalLinks(ASheet))
        List->AddSheet(Name, 1);
}

// --- Records that the versions share ---

bool TsSpreadBIFFReader::ReadCommonGlobalsRecord(TsBIFFStream& AStream, uint16_t AID) {
    // Handles the global records that do not depend on the version and returns false for all
    // others, leaving the caller to deal with or skip them. Records that also occur in sheets are
    // passed on with a null sheet here.
    switch (AID) {
    case 0x0012:
        ReadProtect(AStream, nullptr);
        break;
    case 0x0013:
        ReadPassword(AStream, nullptr);
        break;
    case 0x0018:
        ReadDefinedName(AStream);
        break;
    case 0x0019:
        ReadWindowProtect(AStream);
        break;
    case 0x0022:
        // Read by every version: Excel 5 workbooks may count dates from 1904 as well.
        ReadDateMode(AStream);
        break;
    case 0x0031:
        ReadFont(AStream);
        break;
    case 0x0042:
        ReadCodePage(AStream);
        break;
    case 0x0085:
        ReadBoundsheet(AStream);
        break;
    case 0x0092:
        ReadPalette(AStream);
        break;
    case 0x00E0:
        ReadXF(AStream);
        break;
    case 0x041E:
        ReadFormat(AStream);
        break;
    default:
        return false;
    }
    return true;
}

// The counterpart of ReadCommonGlobalsRecord for a sheet's records; Worksheet must already be the
// sheet being read. Ids 0x0012 and 0x0013 occur in both, and only the dispatcher called decides
// whether they concern the workbook or the sheet.
bool TsSpreadBIFFReader::ReadCommonSheetRecord(TsBIFFStream& AStream, uint16_t AID) {
    switch (AID) {
    case 0x0006:
        ReadFormula(AStream);
        break;
    case 0x0012:
        ReadProtect(AStream, Worksheet);
        break;
    case 0x0013:
        ReadPassword(AStream, Worksheet);
        break;
    case 0x0014:
    case 0x0015:
        ReadHeaderFooter(AStream, AID == 0x0014);
        break;
    case 0x001A:
        ReadVerticalPageBreaks(AStream, Worksheet);
        break;
    case 0x001B:
        ReadHorizontalPageBreaks(AStream, Worksheet);
        break;
    case 0x001D:
        ReadSelection(AStream);
        break;
    // The four margin ids follow one another, so the difference to 0x0026 gives 0 left, 1 right, 2
    // top and 3 bottom.
    case 0x0026:
    case 0x0027:
    case 0x0028:
    case 0x0029:
        ReadMargin(AStream, AID - 0x0026);
        break;
    case 0x002A:
        ReadPrintHeaders(AStream);
        break;
    case 0x002B:
        ReadPrintGridLines(AStream);
        break;
    case 0x0041:
        ReadPane(AStream);
        break;
    case 0x0055:
        ReadDefColWidth(AStream);
        break;
    case 0x0063:
        ReadObjectProtect(AStream, Worksheet);
        break;
    case 0x007D:
        ReadColInfo(AStream);
        break;
    case 0x0081:
        ReadWsBool(AStream);
        break;
    case 0x0083:
        ReadHCenter(AStream);
        break;
    case 0x0084:
        ReadVCenter(AStream);
        break;
    case 0x00A0:
        ReadScl(AStream);
        break;
    case 0x00A1:
        ReadPageSetup(AStream);
        break;
    case 0x00BD:
        ReadMulRKValues(AStream);
        break;
    case 0x00BE:
        ReadMulBlank(AStream);
        break;
    case 0x00D6:
        ReadRichString(AStream);
        break;
    case 0x00E5:
        // Excel 5 has no such record, but later writers put merged ranges into its files too.
        ReadMergedCells(AStream);
        break;
    case 0x0201:
        ReadBlank(AStream);
        break;
    case 0x0203:
        ReadNumber(AStream);
        break;
    case 0x0204:
        ReadLabel(AStream);
        break;
    case 0x0205:
        ReadBool(AStream);
        break;
    case 0x0207:
        ReadStringRecord(AStream);
        break;
    case 0x0208:
        ReadRowInfo(AStream);
        break;
    case 0x023E:
        ReadWindow2(AStream);
        break;
    case 0x027E:
        ReadRKValue(AStream);
        break;
    case 0x04BC:
        ReadSharedFormula(AStream);
        break;
    default:
        return false;
    }
    return true;
}

void TsSpreadBIFFReader::AddFileFont(std::unique_ptr<TsFont> AFont, bool ASkipIndex4) {
    // The first font of the file sets the workbook's default font. This has to happen before the
    // push below, which moves AFont away.
    if (FontList.empty())
        Workbook->SetDefaultFont(AFont->FontName, AFont->Size);
    FontList.push_back(std::move(AFont));
    // Files of these versions have no font number 4. After fonts 0 to 3 an empty place is added,
    // so that the fifth font gets number 5, the one the XF records use for it.
    if (ASkipIndex4 && FontList.size() == 4)
        FontList.push_back(nullptr);
}

TsColor TsSpreadBIFFReader::FontColor(uint16_t AIndex) const {
    // The first eight colours are built in and not changed by a PALETTE record, so they can be
    // looked up at once.
    if (AIndex <= 7)
        return Palette->GetColor(AIndex);
    if (AIndex == 0x7FFF)
        return scBlack;
    // Other indexes stay marked until ResolvePaletteColors runs, because the file's palette may
    // not have been read yet.
    return SetAsPaletteIndex(AIndex);
}

// Turns the file's format index into a number format of the workbook. The text comes from
// FileNumFormats, so a format of the file's own must already be entered there. Index 0, unused
// indexes and any spelling of General leave AFmt without a number format.
void TsSpreadBIFFReader::SetXFNumberFormat(TsCellFormat& AFmt, uint32_t AIndex) {
    if (AIndex == 0)
        return;
    std::string FormatStr;
    GetExcelBuiltinNumFormat(FileNumFormats, AIndex, FormatStr);
    if (FormatStr.empty() || IsGeneralText(FormatStr))
        return;
    AFmt.NumberFormatIndex = Workbook->AddNumberFormat(FormatStr);
    if (const TsNumFormatParams* Params = Workbook->GetNumberFormat(AFmt.NumberFormatIndex)) {
        AFmt.NumberFormat = Params->GetNumFormat();
        AFmt.NumberFormatStr = FormatStr;
        AFmt.UsedFormattingFields.Include(uffNumberFormat);
    }
}

// Codes 1 to 3 are left, centre and right. Code 0 and the higher ones leave the default alignment,
// and the used-field flag stays unset.
void TsSpreadBIFFReader::SetXFHorAlignment(TsCellFormat& AFmt, uint32_t ACode) {
    static constexpr TsHorAlignment Kinds[] = {haDefault, haLeft, haCenter, haRight};
    if (ACode == 0 || ACode > 3)
        return;
    AFmt.HorAlignment = Kinds[ACode];
    AFmt.UsedFormattingFields.Include(uffHorAlign);
}

void TsSpreadBIFFReader::SetXFVertAlignment(TsCellFormat& AFmt, uint32_t ACode) {
    if (ACode > 1)
        return; // 2 is Excel's bottom, the default; the others have no match
    AFmt.VertAlignment = ACode == 0 ? vaTop : vaCenter;
    AFmt.UsedFormattingFields.Include(uffVertAlign);
}

// The protection is emptied first, so that a cell without the lock bit ends up unlocked even if
// the format started out as locked.
void TsSpreadBIFFReader::SetXFProtection(TsCellFormat& AFmt, uint32_t ACode) {
    AFmt.Protection = {};
    if (ACode & 1)
        AFmt.Protection.Include(cpLockCell);
    if (ACode & 2)
        AFmt.Protection.Include(cpHideFormulas);
}

// Sets one side of the border. Code 0 or an unknown code leaves the side out entirely. The colour
// is not touched here and has to be set separately.
void TsSpreadBIFFReader::SetXFBorder(TsCellFormat& AFmt, TsCellBorder ASide, uint32_t ACode) {
    TsLineStyle Style;
    if (ACode == 0 || !ExcelCodeToLineStyle(ACode, Style))
        return;
    AFmt.Border.Include(ASide);
    AFmt.BorderStyles[ASide].LineStyle = Style;
    AFmt.UsedFormattingFields.Include(uffBorder);
}

// Indexes up to 63 belong to the palette and are resolved later; higher ones stand for automatic
// system colours and become black.
TsColor TsSpreadBIFFReader::XFBorderColor(uint32_t AIndex) {
    return AIndex <= 63 ? SetAsPaletteIndex(AIndex) : scBlack;
}

void TsSpreadBIFFReader::SetXFFill(TsCellFormat& AFmt, uint32_t APattern, uint32_t AFgIndex,
                                   uint32_t ABgIndex) {
    TsFillStyle Style;
    // No pattern, or one the table lacks, leaves the background unused, so the colour indexes that
    // the XF still holds have no effect.
    if (APattern == 0 || !ExcelCodeToFillStyle(APattern, Style) || Style == fsNoFill)
        return;
    AFmt.Background.Style = Style;
    // 64 and 65 are the system's foreground and background colours, not palette places, so they
    // get fixed values: black for the pattern and transparent behind it.
    AFmt.Background.FgColor = AFgIndex == 64 ? scBlack : SetAsPaletteIndex(AFgIndex);
    AFmt.Background.BgColor = ABgIndex == 65 ? scTransparent : SetAsPaletteIndex(ABgIndex);
    AFmt.UsedFormattingFields.Include(uffBackground);
}
