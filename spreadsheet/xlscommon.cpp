/*
 * Translates between Excel's stored conventions (date serials, error bytes, RK numbers, code
 * pages, number formats, style and paper codes) and the program's own values, and reads BIFF
 * records from memory. The conversions are free functions without shared state, several of them
 * driven by the constant tables below. TsBIFFStream holds a position and a count of unread body
 * bytes; NextRecord sets both, and the typed reads go through ReadBytes, which checks the count
 * before moving. NextRecord must therefore succeed before anything can be read. Strings read from
 * a body pass through Utf16ToUtf8 or CodePageToUtf8 on the way out.
 */
#include "spreadsheet/xlscommon.h"

#include "platform/text/Charset.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Serials 1 to 60 of the 1900 system lie one day off the calendar (the phantom 29 February).
constexpr double FIRST_TRUE_1900_SERIAL = 61.0;

std::string FormatMode(const char* APrefix, TsDateMode AMode, const char* ASuffix) {
    return std::string(APrefix) + std::to_string(AMode) + ASuffix;
}

// Picks one to four bytes by the size of the code, with six payload bits in each trailing byte:
// 0x20AC becomes E2 82 AC. Surrogates are not rejected here; Utf16ToUtf8 replaces them before
// calling.
void AppendUtf8(std::string& AOut, uint32_t ACode) {
    if (ACode < 0x80) {
        AOut += static_cast<char>(ACode);
    } else if (ACode < 0x800) {
        AOut += static_cast<char>(0xC0 | (ACode >> 6));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else if (ACode < 0x10000) {
        AOut += static_cast<char>(0xE0 | (ACode >> 12));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else {
        AOut += static_cast<char>(0xF0 | (ACode >> 18));
        AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    }
}

// Lone surrogates, which files do hold, become U+FFFD instead of invalid UTF-8.
std::string Utf16ToUtf8(const std::u16string& AText) {
    std::string Out;
    // A lower bound: every unit outside ASCII makes the string grow beyond it.
    Out.reserve(AText.size());
    for (size_t I = 0; I < AText.size(); ++I) {
        uint32_t C = AText[I];
        // The length test comes before the look at the next unit, so a high surrogate at the very
        // end falls through to the replacement branch.
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < AText.size() && AText[I + 1] >= 0xDC00 &&
            AText[I + 1] <= 0xDFFF) {
            // Each half carries ten bits above a base of 0x10000: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600. The largest pair gives 0x10FFFF, so four UTF-8 bytes are enough.
            C = 0x10000 + ((C - 0xD800) << 10) + (AText[I + 1] - 0xDC00);
            // The low half is already used; without this step the next round would see it as a
            // lone surrogate and add a U+FFFD.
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
// Codes 0 to 18 each occur once, and so does each style, so both lookups give back what the other
// was given. The rows are not in code order (fsGray75 is 3, fsGray50 is 2), so the table must be
// searched and not indexed by code.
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

// The position in the table is the paper-size code, so a row must not be inserted, removed or
// moved. Rows of zeros hold the place of codes without a size; both lookups skip them by their
// zero width. Several codes share a size, such as 1, 2, 18 and 54.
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

double ConvertExcelDateTimeToDateTime(double AExcelDateNum, TsDateMode ADateMode) {
    // Tested before the mode, so a pure time such as 0.5 gets no day shift or 1904 offset, and an
    // unknown mode does not raise for it.
    if (AExcelDateNum >= 0 && AExcelDateNum < 1)
        return AExcelDateNum;
    switch (ADateMode) {
    case dm1900:
        // Serial 1 becomes 2 and 59 becomes 60, both counted from 30 December 1899. From 61 on the
        // two counts agree, as they do for serial 60 by the choice made below. Negative values
        // pass through unchanged.
        if (AExcelDateNum >= 1 && AExcelDateNum < 60)
            return AExcelDateNum + 1;
        return AExcelDateNum; // serial 60, the phantom day, stays on 28 February
    case dm1904:
        // Serial 1 of the 1904 system becomes 1463, which is 2 January 1904.
        return AExcelDateNum + DATEMODE_1904_OFFSET;
    default:
        throw EZuVuruvuzivuz(FormatMode("[ConvertExcelDateTimeToDateTime] Unknown datemode ",
                                        ADateMode, ". Please correct zuvuruvuzivuz source code. "));
    }
}

// Mirrors the range tests of ConvertExcelDateTimeToDateTime, including the early return for times
// of day. The phantom day does not survive a round trip: serial 60 reads as 60, and 60 is written
// as 59, the real serial of 28 February 1900.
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
        throw EZuVuruvuzivuz(FormatMode("ConvertDateTimeToExcelDateTime: unknown datemode ",
                                        ADateMode, ". Please correct zuvuruvuzivuz source code. "));
    }
}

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
    // An unlisted byte gives errOK instead of raising, so a caller that must notice bad codes has
    // to test for that result.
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
    // Shares 0x00 with errEmptyIntersection, so the byte alone cannot tell "no error" from that
    // error: errOK written here reads back as errEmptyIntersection.
    default:
        return 0x00;
    }
}

// The two lowest bits are flags and the upper 30 hold the number: bit 1 marks an integer, bit 0 a
// value stored times 100. For example, 0xC0E7 has both set; shifted right by two it is 12345, and
// the result is 123.45.
double DecodeRKValue(uint32_t ARK) {
    double Result;
    if (ARK & 0x2) {
        // The cast to a signed type comes before the shift, so the sign bit is carried down and
        // negative integers stay negative.
        Result = static_cast<double>(static_cast<int32_t>(ARK) >> 2);
    } else {
        // The 30 bits are the top of an IEEE double whose other 34 bits are zero, so the flags
        // must be masked off first. 0x3FF00000 gives 1.0, and 0x3FF00001 gives 0.01 after the
        // division.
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

bool CodePageIdToName(uint32_t AId, std::string& AName) {
    switch (AId) {
    case 437:
    case 850:
    case 852:
    case 866:
    case 874:
        AName = "cp" + std::to_string(AId);
        return true;
    case 1200:
        AName = "ucs2le";
        return true;
    // An alias: this id yields the same name as 1252, so the id cannot be recovered from the name.
    case 0x8001:
        AName = "cp1252";
        return true;
    default:
        if (AId >= 1250 && AId <= 1258) {
            AName = "cp" + std::to_string(AId);
            return true;
        }
        // AName is left untouched here, which lets a caller keep the code page it already had.
        return false;
    }
}

std::string CodePageToCharset(const std::string& ACodePage) {
    if (ACodePage == "ucs2le")
        return "UTF-16LE"; // surrogate pairs read whole; plain UCS-2 is a subset
    // The digits are turned into an id, and the id back into a name that must equal the input.
    // This keeps CodePageIdToName the single list of known pages and refuses other spellings:
    // "cp01252" comes back as "cp1252" and "cp1200" as "ucs2le", so both give an empty result.
    if (ACodePage.size() > 2 && ACodePage.compare(0, 2, "cp") == 0 &&
        ACodePage.find_first_not_of("0123456789", 2) == std::string::npos) {
        std::string Id;
        if (CodePageIdToName(static_cast<uint32_t>(std::stoul(ACodePage.substr(2))), Id) &&
            Id == ACodePage)
            return "CP" + ACodePage.substr(2);
    }
    return {};
}

std::string CodePageToUtf8(std::string_view ABytes, const std::string& ACodePage) {
    std::string Charset = CodePageToCharset(ACodePage);
    // The emptiness test covers names CodePageToCharset refuses, the second one names the
    // platform's converter lacks. Either way the text is still read, though characters outside
    // cp1252 may come out wrong.
    if (Charset.empty() || !IsKnownCharset(Charset))
        Charset = "CP1252";
    return ToUtf8(ABytes, Charset, CharsetErrorMode::Replace);
}

// ---------------------------------------------------------------------------------------------
// Number formats
// ---------------------------------------------------------------------------------------------

void AddExcelBuiltinNumFormats(std::vector<std::string>& AList,
                               const TFormatSettings& AFormatSettings, int32_t ALastIndex) {
    const TFormatSettings& FS = AFormatSettings;
    const std::string& C = FS.CurrencyString;
    auto Currency = [&](TsNumberFormat AKind, int32_t ADecimals) {
        return BuildCurrencyFormatString(AKind, FS, ADecimals, FS.CurrencyFormat, FS.NegCurrFormat,
                                         C);
    };
    auto DateTime = [&](TsNumberFormat AKind) { return BuildDateTimeFormatString(AKind, FS); };
    AList.clear();
    // Position is the format index, so the order and number of entries matter. The two adjacent
    // literals after "# ?/?" join into the single entry 13; they are split because two question
    // marks and a slash together spell a trigraph. A comma between them would move all later
    // formats by one.
    AList = {
        "", // 0: General
        "0",
        "0.00",
        "#,##0",
        "#,##0.00",
        Currency(nfCurrency, 0), // 5
        Currency(nfCurrencyRed, 0),
        Currency(nfCurrency, 2),
        Currency(nfCurrencyRed, 2),
        "0%", // 9
        "0.00%",
        "0.00E+00",
        "# ?/?",
        "# ?"
        "?/??",
        DateTime(nfShortDate), // 14
        DateTime(nfLongDate),
        DateTime(nfDayMonth),
        DateTime(nfMonthYear),
        DateTime(nfShortTimeAM),
        DateTime(nfLongTimeAM),
        DateTime(nfShortTime),
        DateTime(nfLongTime),
        DateTime(nfShortDateTime), // 22
    };
    // The 23 entries above end at index 22. Padding to 37 with empty strings makes the tail begin
    // at its proper index.
    AList.resize(37); // 23 to 36 are not used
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
    // Thirteen entries on top of 37 make 50, so the last one, "@", lands at index 49.
    AList.insert(AList.end(), Tail.begin(), Tail.end());
    // Grows the list but does not shorten it: with 163 it ends up with 164 entries, while 49 or
    // less, negative values included, leaves the 50 in place.
    if (ALastIndex >= 50)
        AList.resize(static_cast<size_t>(ALastIndex) + 1);
}

bool GetExcelBuiltinNumFormat(const std::vector<std::string>& AList, int64_t AIndex,
                              std::string& AFormat) {
    AFormat.clear();
    // The negative test must come first, because the cast would turn -1 into a huge unsigned
    // number. Unused positions such as 23 lie inside the list, so they return true with an empty
    // format.
    if (AIndex < 0 || static_cast<uint64_t>(AIndex) >= AList.size())
        return false;
    AFormat = AList[static_cast<size_t>(AIndex)];
    return true;
}

// Lets the base class build the string, then respells the marker for date and time formats, so
// "hh:nn AMPM" becomes "hh:nn AM/PM". A string already holding "AM/PM" does not match, because of
// its slash.
std::string TsExcelNumFormatParser::BuildFormatString() const {
    std::string Result = TsNumFormatParser::BuildFormatString();
    if (!IsDateTimeFormat())
        return Result;
    // Written as a sum because Result.size() - 4 would wrap around for strings shorter than four
    // characters.
    for (size_t I = 0; I + 4 <= Result.size(); ++I) {
        // Setting bit 0x20 lowers ASCII letters, so the marker is found in upper, lower or mixed
        // case.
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
    // Relies on the enumerators running without gaps in the order of Excel's codes, which lie one
    // higher because 0 means no line. The zero test also keeps ACode - 1 from wrapping around.
    // AStyle is not changed on failure.
    if (ACode < 1 || ACode > static_cast<uint32_t>(lsSlantDashDot) + 1)
        return false;
    AStyle = static_cast<TsLineStyle>(ACode - 1);
    return true;
}

uint8_t LineStyleToExcelCode(TsLineStyle AStyle) {
    // A value outside the enumeration is written as code 1, a real line, and not as 0.
    if (AStyle < lsThin || AStyle > lsSlantDashDot)
        return 1;
    return static_cast<uint8_t>(AStyle + 1);
}

uint8_t FillStyleToExcelCode(TsFillStyle AStyle) {
    for (const TFillCode& F : FILL_CODES)
        if (F.Style == AStyle)
            return F.Code;
    // A style missing from the table is written as 0, the code of fsNoFill.
    return 0;
}

bool ExcelCodeToFillStyle(uint32_t ACode, TsFillStyle& AStyle) {
    for (const TFillCode& F : FILL_CODES) {
        if (F.Code == ACode) {
            AStyle = F.Style;
            return true;
        }
    }
    return false;
}

bool GetExcelPaperSize(uint32_t ACode, TsPaperSize& ASize) {
    // The bounds test must stay first, since it guards the table access beside it.
    if (ACode >= PAPER_SIZES.size() || PAPER_SIZES[ACode].Width == 0)
        return false;
    ASize = PAPER_SIZES[ACode];
    return true;
}

// The lowest matching code wins, so sizes listed more than once give their first entry: 210 by 297
// gives 9, not 10 or 55, and turned to 297 by 210 it still gives 9, not 77. The direction of the
// page is therefore not kept in the code.
uint16_t FindExcelPaperSize(double AWidth, double AHeight) {
    // The tolerance absorbs sizes rounded in inches: 8.27 by 11.69 inches is 210.058 by 296.926 mm
    // and still matches 210 by 297.
    auto Near = [](double A, double B) { return std::fabs(A - B) < 0.1; };
    // Starts at 1 because 0 is the answer for no match.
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
    if (ACount > FRemaining)
        throw EZuVuruvuzivuzReader("The workbook stream is damaged: record 0x" +
                                   [](uint16_t AId) {
                                       char Buf[8];
                                       std::snprintf(Buf, sizeof Buf, "%04X", AId);
                                       return std::string(Buf);
                                   }(FHeader.ID) +
                                   " at offset " + std::to_string(FPos) + " needs " +
                                   std::to_string(ACount) + " more bytes but holds only " +
                                   std::to_string(FRemaining) + ".");
}

bool TsBIFFStream::NextRecord() {
    // Whatever the caller left unread is passed over first, so a reader may stop early in a
    // record. Before the first record nothing remains, and the position stays at 0.
    SkipRest();
    if (FPos >= FData.size())
        return false;
    // One to three stray bytes raise here. The subtraction cannot wrap around, because the test
    // above has shown that FPos lies before the end.
    if (FData.size() - FPos < BIFF_RECORD_HEADER_SIZE)
        throw EZuVuruvuzivuzReader("The workbook stream ends inside a record header at offset " +
                                   std::to_string(FPos) + ".");
    const auto* P = reinterpret_cast<const uint8_t*>(FData.data() + FPos);
    // The low byte comes first, so the bytes 3C 00 give 0x003C whatever the byte order of the
    // host.
    FHeader.ID = static_cast<uint16_t>(P[0] | (P[1] << 8));
    FHeader.Size = static_cast<uint16_t>(P[2] | (P[3] << 8));
    FPos += BIFF_RECORD_HEADER_SIZE;
    // FRemaining is still 0 at this point, so after this exception no bytes of the cut body can be
    // read.
    if (FData.size() - FPos < FHeader.Size)
        throw EZuVuruvuzivuzReader("The workbook stream ends inside a record: record at offset " +
                                   std::to_string(FPos - BIFF_RECORD_HEADER_SIZE) + " declares " +
                                   std::to_string(FHeader.Size) + " bytes but only " +
                                   std::to_string(FData.size() - FPos) + " follow.");
    FBodyEnd = FPos + FHeader.Size;
    FRemaining = FHeader.Size;
    return true;
}

void TsBIFFStream::SkipRest() {
    FPos += FRemaining;
    FRemaining = 0;
}

// The view points into the memory given to the constructor, which the stream does not own, so it
// is valid just as long as that memory. Need runs before anything moves, so a failed read leaves
// the position as it was.
std::string_view TsBIFFStream::ReadBytes(uint32_t ACount) {
    Need(ACount);
    std::string_view Result = FData.substr(FPos, ACount);
    FPos += ACount;
    FRemaining -= ACount;
    return Result;
}

// Raises when the count exceeds the current body, whereas SkipRest takes what is there and cannot
// fail.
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
    // The bytes are widened before shifting; otherwise the top one would be shifted as a signed
    // int and could reach its sign bit.
    return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
           (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}

double TsBIFFStream::ReadDouble() {
    // Two separate statements fix the order of the reads. Inside one expression the halves could
    // be read in either order.
    const uint64_t Lo = ReadDWord();
    const uint64_t Hi = ReadDWord();
    return std::bit_cast<double>(Lo | (Hi << 32));
}

// NextRecord replaces the header and the unread count, so after a string that spans records
// Header() shows the CONTINUE record and later reads go on in its body.
void TsBIFFStream::ContinueRecord() {
    if (!NextRecord() || FHeader.ID != INT_EXCEL_ID_CONTINUE)
        throw EZuVuruvuzivuzReader(
            "[TsSpreadBIFF8Reader.ReadWideString] CONTINUE record expected, but not found.");
}

// Reads in file order: option byte, optional run count, optional extended size, characters, runs,
// extended data. The option byte is read even for a count of 0. The parts after the characters are
// consumed even when the caller does not want them, so that the stream ends just behind the
// string.
std::u16string TsBIFFStream::ReadWideString(uint16_t ACharCount, TsRichTextParams* ARuns) {
    std::u16string Result;
    Result.reserve(ACharCount);
    uint32_t Missing = ACharCount;
    const uint8_t Flags = ReadByte();
    uint16_t RunCount = 0;
    uint32_t ExtSize = 0;
    if (Flags & 0x08)
        RunCount = ReadWord();
    if (Flags & 0x04)
        ExtSize = ReadDWord();
    bool Wide = Flags & 0x01;
    // Characters; each CONTINUE body that goes on with them starts with its own option byte.
    while (Missing > 0) {
        const uint32_t Width = Wide ? 2 : 1;
        // Takes whole characters only. With 10 wide characters missing and 9 bytes left, 4 are
        // read from 8 bytes, the odd byte is dropped by the move to the next record, and 6 stay
        // missing. Zero is possible when the body is used up; each further round needs a new
        // record, so the loop still ends.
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
        // The width may change from one record to the next, so a string can begin with one byte
        // per character and go on with two. The other flags count just in the first option byte.
        Wide = ReadByte() & 0x01;
    }
    for (uint16_t I = 0; I < RunCount; ++I) {
        // A run may start in a new CONTINUE record, which has no option byte here, but its four
        // bytes must lie in one body; a split run raises in ReadWord.
        if (FRemaining < 1)
            ContinueRecord();
        TsRichTextParam Run;
        // Stored positions count from 0, so a stored 0 becomes 1.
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
        // Limited to the current body because Skip would raise beyond it; the loop then takes the
        // rest from the following records.
        const uint32_t N = std::min(ExtSize, FRemaining);
        Skip(N);
        ExtSize -= N;
    }
    return Result;
}

std::string TsBIFFStream::ReadUnicodeString(uint16_t ACharCount, TsRichTextParams* ARuns) {
    return Utf16ToUtf8(ReadWideString(ACharCount, ARuns));
}

std::string TsBIFFStream::ReadString(bool A8BitLength) {
    // The count is in UTF-16 units, not bytes; how many bytes follow depends on the option byte
    // that ReadWideString reads next.
    const uint16_t Count = A8BitLength ? ReadByte() : ReadWord();
    return ReadUnicodeString(Count);
}

std::string TsBIFFStream::ReadByteString(uint32_t ALength, const std::string& ACodePage) {
    // Unlike ReadWideString this does not follow CONTINUE records, so ALength bytes must lie in
    // the current body, or ReadBytes raises.
    return CodePageToUtf8(ReadBytes(ALength), ACodePage);
}
