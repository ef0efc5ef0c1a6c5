// Oracle's notation of the date-format language, its value preparation and date expressions.
#include "tables/UOracleDateFormatParser.h"

#include "tables/UDateFormatParserInternal.h"
#include "tables/UValueFormatInternal.h"

#include <cctype>

using namespace ValueFormatInternal;
using namespace DateFormatParserInternal;

static const char SevenDigitFormat[] = "yyyy-mm-dd hh24:mi:ss.fffffff";
static const char SevenDigitZoneFormat[] = "yyyy-mm-dd hh24:mi:ss.fffffff TZR";

// A two-digit year of the format language ("yy", not part of "yyyy") in Oracle's RR form, which
// takes the nearer century as the language does; Oracle's YY would take the current one.
static std::string TwoDigitYearsAsRR(const std::string& Format) {
    std::string Result;
    for (std::size_t Pos = 0; Pos < Format.size();) {
        std::size_t Run = 0;
        while (Pos + Run < Format.size() && Format[Pos + Run] == 'y')
            ++Run;
        if (Run == 2) {
            Result += "rr";
        } else if (Run > 0) {
            Result.append(Run, 'y');
        } else {
            Result += Format[Pos];
            Run = 1;
        }
        Pos += Run;
    }
    return Result;
}

// The length of the meridian word (AM, PM, A.M., P.M., any case, standing alone) at At; 0 when
// none starts there. Read in place: formats are checked once per date value.
static std::size_t MeridianWordAt(std::string_view Text, std::size_t At) {
    const auto Letter = [](char C) { return std::isalpha(static_cast<unsigned char>(C)) != 0; };
    const auto Upper = [&](std::size_t Pos) {
        return Pos < Text.size()
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(Text[Pos])))
                   : '\0';
    };
    if (At > 0 && Letter(Text[At - 1]))
        return 0;
    const char First = Upper(At);
    if (First != 'A' && First != 'P')
        return 0;
    if (Upper(At + 1) == '.' && Upper(At + 2) == 'M' && Upper(At + 3) == '.')
        return 4;
    if (Upper(At + 1) == 'M' && (At + 2 == Text.size() || !Letter(Text[At + 2])))
        return 2;
    return 0;
}

static bool HasMeridianWord(std::string_view Text) {
    for (std::size_t At = 0; At < Text.size(); ++At)
        if (MeridianWordAt(Text, At) > 0)
            return true;
    return false;
}

// The text without its meridian words and the blanks before them.
static std::string WithoutMeridian(const std::string& Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t At = 0; At < Text.size();) {
        const std::size_t Length = MeridianWordAt(Text, At);
        if (Length == 0) {
            Out += Text[At++];
            continue;
        }
        while (!Out.empty() && Out.back() == ' ')
            Out.pop_back();
        At += Length;
    }
    return Out;
}

// A 24-hour clock with a meridian: the server's TO_CHAR writes both ("23:59:59 PM"), which its
// TO_DATE refuses (ORA-01818). The hour says it all, so the meridian is read past.
static bool HasHour24AndMeridian(const std::string& Format) {
    return ContainsText(Format, "HH24") && HasMeridianWord(Format);
}

std::string TOracleDateFormatParser::TranslateFormat(const std::string& Format) const {
    std::string Result = ReplaceAll(TwoDigitYearsAsRR(Format), "TZR", "TZH:TZM");
    // "ff" is the server's FF, every digit there is, as an unload writes it.
    Result = ReplaceFractionRuns(Result, [](std::size_t Count) {
        return Count == 2 ? std::string("FF") : "FF" + std::to_string(Count);
    });
    // Lower case keeps "TZ" and "Time" out of the quoting of "T" below; upper case comes back last.
    Result = ReplaceAll(Result, "TZ", "tz");
    Result = ReplaceAll(Result, "Time", "time");
    // The words "Auto Detect" and the spreadsheet kinds are no formats: their letters stay as they
    // are, so translating them again changes nothing.
    if (!ContainsText(FFormat, "DETECT") && !ContainsText(Format, "DETECT") &&
        !ContainsText(Format, "EXCEL"))
        Result = ReplaceAll(Result, "T", "\"T\"");
    Result = ReplaceAll(Result, "\"\"T\"\"", "\"T\"");
    if (EndsWith(Result, "Z"))
        Result = ReplaceAll(Result, "Z", "\"Z\"");
    return AsciiUpper(Result);
}

std::string TOracleDateFormatParser::GetDateParamExpression(const std::string& Format,
                                                            TFieldType FieldType) {
    std::string Result = Format;
    if (!ContainsText(Format, "EXCEL"))
        Result = TranslateIsoFormat(Format);
    // A serial with a fraction under Excel Date is the day at its time: it comes with its time,
    // which a day's format alone refused (ORA-01830); a whole serial's day reads all the same.
    Result = ReplaceExcelNames(Result, "YYYY-MM-DD HH24:MI:SS.FF3", "YYYY-MM-DD HH24:MI:SS",
                               "HH24:MI:SS");
    // A year alone reads as the current month of that year: its January is meant.
    if (Result == "YYYY")
        return "TO_DATE(ParamName || '-01','YYYY-MM')";
    if (HasHour24AndMeridian(Result))
        Result = WithoutMeridian(Result);
    // The format becomes a string literal inside the expression: a quote must not end it.
    std::string Literal = ReplaceAll(Result, "'", "''");
    // A zone's hours alone ("SSTZH" of "12:00:00+05") are read as a zone too (TO_TIMESTAMP
    // refused them, ORA-01830); the value comes with its minutes ("+05:00"), which TZR reads.
    if (Contains(Result, "TZH")) {
        // TZR reads the offsets that TZH:TZM reads and a region's name as well ("UTC",
        // "America/New_York"), which the server turns into the region's offset at that time.
        Literal = ReplaceAll(Literal, "TZH:TZM", "TZR");
        if (!Contains(Literal, "TZM"))
            Literal = ReplaceAll(Literal, "TZH", "TZR");
        Result = "TO_TIMESTAMP_TZ(ParamName,'" + Literal + "')";
        if (FieldType == TFieldType::ftTimeStampOffset)
            return Result;
        // A cast keeps the written wall time, a year before the year 1 with its era (a text
        // round trip through YYYY loses the era), and rounds a fraction the column cannot hold.
        if (FieldType == TFieldType::ftTimeStamp)
            return "CAST(" + Result + " AS TIMESTAMP)";
        return "CAST(" + Result + " AS DATE)";
    }
    if (Contains(Result, "FF") && FieldType != TFieldType::ftTimeStamp)
        return "CAST(TO_TIMESTAMP(ParamName,'" + Literal + "') AS DATE)";
    return Result;
}

void TOracleDateFormatParser::AddSpecialFormats() {
    FSpecialFormats.push_back(SevenDigitFormat);
    FSpecialFormats.push_back(SevenDigitZoneFormat);
}

void TOracleDateFormatParser::AdjustSpecialValue() {
    // Oracle timestamps hold six fraction digits.
    if (FormatIsOneOf({SevenDigitFormat})) {
        FValue = Utf8DropRight(FValue, 1);
        return;
    }
    if (!FormatIsOneOf({SevenDigitZoneFormat}))
        return;
    std::string Head;
    std::string Fraction;
    if (!SplitFirst(FValue, ".", Head, Fraction))
        return;
    std::string Digits;
    std::string Zone;
    if (!SplitFirst(Fraction, " ", Digits, Zone))
        Zone.clear();
    FValue = Head + "." + Utf8Left(Fraction, 6) + (Zone.empty() ? "" : " " + Zone);
}

std::string TOracleDateFormatParser::CurrentTimePattern() const {
    static const char DefaultPattern[] = "YYYY-MM-DD HH:NN:SS";
    // An undecided format ("Auto Detect", "detect per record") has no layout of its own.
    if (FRequestedFormat.empty() || ContainsText(FRequestedFormat, "DETECT"))
        return DefaultPattern;
    std::string Pattern =
        ReplaceExcelNames(FRequestedFormat, "YYYY-MM-DD HH24:MI:SS", "YYYY-MM-DD", "HH24:MI:SS");
    Pattern = ReplaceAll(Pattern, "MI", "NN");
    Pattern = ReplaceAll(Pattern, "mi", "NN");
    Pattern = ReplaceAll(Pattern, "24", "");
    // A fraction of n digits ("FF3", "FF6") is written as n zeros.
    for (int Count = 9; Count >= 1; --Count)
        Pattern = ReplaceAll(Pattern, "FF" + std::to_string(Count), std::string(Count, '0'));
    return Pattern;
}

bool TOracleDateFormatParser::MeridianDropped() {
    if (FLastMeridian < FMeridianFormats.size() && FMeridianFormats[FLastMeridian].first == FFormat)
        return FMeridianFormats[FLastMeridian].second;
    for (FLastMeridian = 0; FLastMeridian < FMeridianFormats.size(); ++FLastMeridian)
        if (FMeridianFormats[FLastMeridian].first == FFormat)
            return FMeridianFormats[FLastMeridian].second;
    if (FMeridianFormats.size() >= 16)
        FMeridianFormats.clear();
    FMeridianFormats.emplace_back(FFormat, HasHour24AndMeridian(FFormat));
    FLastMeridian = FMeridianFormats.size() - 1;
    return FMeridianFormats.back().second;
}

void TOracleDateFormatParser::PrepareValue() {
    // Per date value: the format's traits tell which steps can change it.
    const TFormatTraits Format = Traits();
    if (Format.AmPm)
        TranslateAmPm();
    if (MeridianDropped())
        FValue = WithoutMeridian(FValue);
    if (Format.MonthName)
        TranslateMonthNames();
    if (Format.ISODate)
        RemoveISODateWrapper();
    // A column of zone offsets may hold times in UTC written with "Z", which TZH does not read;
    // ISODate reads its offset with TZH:TZM too.
    if ((Format.ZoneRegion || Format.ISODate) && EndsWith(FValue, "Z") && FValue.size() > 1 &&
        (FValue[FValue.size() - 2] == ' ' ||
         (FValue[FValue.size() - 2] >= '0' && FValue[FValue.size() - 2] <= '9')))
        FValue = Utf8DropRight(FValue, 1) + "+00:00";
    if (Format.ZoneAfterSeconds)
        FValue = WithWholeZoneParts(FValue, Format.FractionDigits);
    if (SameAsciiText(FValue, "sysdate"))
        FValue = FormatDateTime(CurrentTimePattern(), Now());
}
