// The date-format language engine: tables, detection, value preparation and parsing.
#include "tables/UDateFormatParser.h"

#include "tables/UAccessDateFormatParser.h"
#include "tables/UDB2DateFormatParser.h"
#include "tables/UDBFDateFormatParser.h"
#include "tables/UDateFormatDetector.h"
#include "tables/UDateFormatParserInternal.h"
#include "tables/UDateLocaleTranslator.h"
#include "tables/UDateValueWriter.h"
#include "tables/UMsSqlDateFormatParser.h"
#include "tables/UMysqlDateFormatParser.h"
#include "tables/UOracleDateFormatParser.h"
#include "tables/UPostgresDateFormatParser.h"
#include "tables/URedshiftDateFormatParser.h"
#include "tables/USqliteDateFormatParser.h"
#include "tables/UValueFormatInternal.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "platform/regex/Regex.h"
#include "platform/text/FormatSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <unordered_set>
#include <tuple>

using namespace ValueFormatInternal;
using DateFormatParserInternal::HoldsZoneAfterSeconds;

static const char DefaultCanonicalFormat[] = "yyyy-mm-dd hh24:mi:ss";
static const char IsoCanonicalFormat[] = "yyyy-mm-ddThh24:mi:ss.fffTZR";
static const char CenturyGroup[] = "(19|20)";
static const char SingleFractionGroup[] = R"((\d))";

// --- TNamedTextList ---

void TNamedTextList::Set(const std::string& Name, const std::string& Value) {
    // Exact names are distinct entries: some notations differ only by case ("%m" and "%M").
    auto Exact = FExactIndex.find(Name);
    if (Exact != FExactIndex.end()) {
        FItems[Exact->second].second = Value;
        return;
    }
    FExactIndex.emplace(Name, FItems.size());
    FIndex.emplace(AsciiLower(Name), FItems.size());
    FItems.emplace_back(Name, Value);
}

// The entry of Name: the exact spelling first, else the first entry equal ignoring case.
static const std::pair<std::string, std::string>*
FindEntry(const std::vector<std::pair<std::string, std::string>>& Items,
          const std::unordered_map<std::string, std::size_t>& ExactIndex,
          const std::unordered_map<std::string, std::size_t>& Index, const std::string& Name) {
    auto Exact = ExactIndex.find(Name);
    if (Exact != ExactIndex.end())
        return &Items[Exact->second];
    auto Found = Index.find(AsciiLower(Name));
    if (Found == Index.end())
        return nullptr;
    return &Items[Found->second];
}

const std::string* TNamedTextList::FindName(const std::string& Name) const {
    const auto* Entry = FindEntry(FItems, FExactIndex, FIndex, Name);
    return Entry == nullptr ? nullptr : &Entry->first;
}

const std::string* TNamedTextList::Find(const std::string& Name) const {
    const auto* Entry = FindEntry(FItems, FExactIndex, FIndex, Name);
    return Entry == nullptr ? nullptr : &Entry->second;
}

void TNamedTextList::Clear() {
    FItems.clear();
    FExactIndex.clear();
    FIndex.clear();
}

// --- Construction ---

TDateFormatParser::TDateFormatParser() = default;
TDateFormatParser::~TDateFormatParser() = default;

void TDateFormatParser::AfterConstruction() {
    FDetector = std::make_unique<TDateFormatDetector>();
    FLocaleTranslator = std::make_unique<TDateLocaleTranslator>();
    AddRegexFragments();
    LoadFormatPatterns();
    LoadTranslatedFormats();
    AddSpecialFormats();
    FillFormatList();
}

void TDateFormatParser::AddRegexFragments() {
    const std::pair<const char*, const char*> Fragments[] = {
        {YEAR_4_REG, "YEAR_4_REG"},   {YEAR_2_REG, "YEAR_2_REG"},
        {MONTH_D_REG, "MONTH_D_REG"}, {MONTH_D_2_REG, "MONTH_D_2_REG"},
        {MONTH_W_REG, "MONTH_W_REG"}, {DAY_REG, "DAY_REG"},
        {DAY_2_REG, "DAY_2_REG"},     {HOUR_REG, "HOUR_REG"},
        {MINUTE_REG, "MINUTE_REG"},   {SECOND_REG, "SECOND_REG"},
        {F3_REG, "F3_REG"},           {F6_REG, "F6_REG"},
        {F7_REG, "F7_REG"},           {F9_REG, "F9_REG"},
    };
    for (const auto& [Text, Name] : Fragments)
        FFragmentNames.Set(Text, Name);
}

void TDateFormatParser::LoadFormatPatterns() {
    for (const TDateFormatRow& Row : DateFormatRows())
        FFormatPatterns.Set(Row.Format, Row.Pattern);
}

void TDateFormatParser::LoadTranslatedFormats() {
    FResolvedFormats.clear();
    for (const TDateFormatRow& Row : DateFormatRows())
        FTranslatedFormats.Set(TranslateFormat(Row.Format), Row.Format);
}

void TDateFormatParser::FillFormatList() {
    FFormatList.clear();
    FFormatList.push_back("Auto Detect");
    for (const auto& Item : FTranslatedFormats.Items())
        FFormatList.push_back(Item.first);
}

// --- Hooks: the base behaviour ---

void TDateFormatParser::AddSpecialFormats() {}
void TDateFormatParser::AdjustSpecialValue() {}
void TDateFormatParser::PrepareValue() {}

std::string TDateFormatParser::TranslateFormat(const std::string& Format) const {
    return Format;
}

std::string TDateFormatParser::GetDateParamExpression(const std::string& Format,
                                                      TFieldType FieldType) {
    return Format;
}

// --- Formats ---

std::string TDateFormatParser::GetDefaultFormat() const {
    return TranslateFormat(DefaultCanonicalFormat);
}

std::string TDateFormatParser::TranslateIsoFormat(const std::string& Format) const {
    if (ContainsText(Format, "ISODATE"))
        return TranslateFormat(IsoCanonicalFormat);
    return TranslateFormat(DateFormatInOwnSpelling(Format));
}

const std::string* TDateFormatParser::GetFormatPattern(const std::string& Format) const {
    return FFormatPatterns.Find(Format);
}

const std::string*
TDateFormatParser::GetCanonicalFormat(const std::string& TranslatedFormat) const {
    return FTranslatedFormats.Find(TranslatedFormat);
}

// --- Detection ---

std::string TDateFormatParser::DetectRawFormat(const std::string& Value) {
    ClearTranslationCaches();
    return FDetector->Detect(Value);
}

std::string TDateFormatParser::DetectValueFormat(const std::string& Value) {
    std::string Result = TranslateFormat(DetectRawFormat(Value));
    if (AsciiUpper(Result) == "CANNOT DETECT")
        return GetDefaultFormat();
    return Result;
}

namespace {

// The time parts that may follow a date or a time in a longer format of the same layout.
const Regex& LongerTimeParts() {
    static const Regex Parts =
        Regex::Compile(R"(^([ T]hh24:mi(:ss(\.f{1,9})?)?|:ss(\.f{1,9})?|\.f{1,9})$)");
    return Parts;
}

// A canonical format's position in the detection table, for ties.
std::size_t TableOrder(const std::string& Format) {
    const std::vector<TDateFormatRow>& Rows = DateFormatRows();
    for (std::size_t Index = 0; Index < Rows.size(); ++Index)
        if (Rows[Index].Format == Format)
            return Index;
    return Rows.size();
}

// The value with the fraction of its seconds written with Digits digits, zeros added at its end;
// empty when it has no fraction after "hh:mi:ss" or one of Digits digits or more. A fraction of
// any length reads as one of a format's longer length.
std::string WithFractionDigits(const std::string& Value, std::size_t Digits) {
    const auto Digit = [&](std::size_t At) { return Value[At] >= '0' && Value[At] <= '9'; };
    for (std::size_t Pos = 0; Pos + 9 < Value.size(); ++Pos) {
        if (!(Digit(Pos) && Digit(Pos + 1) && Value[Pos + 2] == ':' && Digit(Pos + 3) &&
              Digit(Pos + 4) && Value[Pos + 5] == ':' && Digit(Pos + 6) && Digit(Pos + 7)))
            continue;
        std::size_t End = Pos + 8;
        if (Value[End] != '.')
            return {};
        const std::size_t Start = ++End;
        while (End < Value.size() && Digit(End))
            ++End;
        if (End == Start || End - Start >= Digits)
            return {};
        std::string Padded = Value;
        Padded.insert(End, Digits - (End - Start), '0');
        return Padded;
    }
    return {};
}

} // namespace

bool TDateFormatParser::FormatExtends(const std::string& Format, const std::string& Shorter) const {
    if (Format == "Excel DateTime")
        return Shorter == "Excel Date";
    // A zone written "Z" is the offset +00:00.
    if (EndsWith(Shorter, "Z") && Format == Shorter.substr(0, Shorter.size() - 1) + "TZR")
        return true;
    // A zone format extends a zone format whose date and time its own extend: the zone stays last.
    if (EndsWith(Format, "TZR") && (EndsWith(Shorter, "TZR") || EndsWith(Shorter, "Z")) &&
        !EndsWith(Format, " TZR")) {
        const std::string Stem = Format.substr(0, Format.size() - 3);
        const std::string ShorterStem =
            Shorter.substr(0, Shorter.size() - (EndsWith(Shorter, "Z") ? 1 : 3));
        return Stem != ShorterStem && !EndsWith(ShorterStem, " ") &&
               FormatExtends(Stem, ShorterStem);
    }
    if (Format.size() <= Shorter.size() || !StartsWith(Format, Shorter) ||
        ContainsText(Shorter, "Excel"))
        return false;
    // A kind that rearranges its values would cut a shorter one.
    if (std::any_of(FSpecialFormats.begin(), FSpecialFormats.end(),
                    [&](const std::string& Special) { return SameText(Special, Format); }))
        return false;
    return LongerTimeParts().IsMatch(Format.substr(Shorter.size()));
}

int TDateFormatParser::TwoDigitYear(int TwoDigits, int CurrentYear) {
    const int Century = CurrentYear / 100 * 100;
    const bool EarlyInCentury = CurrentYear % 100 < 50;
    if (TwoDigits < 50)
        return EarlyInCentury ? Century + TwoDigits : Century + 100 + TwoDigits;
    return EarlyInCentury ? Century - 100 + TwoDigits : Century + TwoDigits;
}

std::vector<std::string> TDateFormatParser::DetectAllFormats(const std::string& Value) const {
    std::vector<std::string> Formats = FDetector->DetectAll(Value);
    // A fraction shorter than any format's ("12:34:56.5", as servers write time stamps) is written
    // in the formats that read it with zeros after it.
    for (const std::size_t Digits : {3, 6, 9}) {
        if (!Formats.empty())
            break;
        const std::string Padded = WithFractionDigits(Value, Digits);
        if (!Padded.empty())
            Formats = FDetector->DetectAll(Padded);
    }
    return Formats;
}

TDateFormatParser::TColumnFormatChoice
TDateFormatParser::ChooseColumnFormat(const TSampleRows& SampleRows, int64_t ColumnIndex,
                                      bool Strict, bool SerialsOnly) {
    TColumnFormatChoice Choice;
    Choice.Format = "Cannot Detect";
    if (SampleRows.empty() || ColumnIndex < 0 ||
        static_cast<uint64_t>(ColumnIndex) >= SampleRows.front().size())
        return Choice;
    ClearTranslationCaches();
    // Each distinct value once, with the formats it is written in.
    std::vector<std::pair<std::string, std::vector<std::string>>> Values;
    std::vector<int64_t> Repeats; // per distinct value, how many rows hold it
    for (const TSampleRow& Row : SampleRows) {
        const std::string& Value = SampleValue(Row, ColumnIndex);
        // "null" is how a record holds a NULL: no value to read.
        if (Value.empty() || Value == "null" || (!Strict && AsciiUpper(Value) == "N/A"))
            continue;
        ++Choice.ValueCount;
        const auto Seen = std::find_if(Values.begin(), Values.end(),
                                       [&](const auto& Known) { return Known.first == Value; });
        if (Seen != Values.end()) {
            ++Repeats[static_cast<size_t>(Seen - Values.begin())];
            continue;
        }
        Values.emplace_back(Value, DetectAllFormats(Value));
        Repeats.push_back(1);
    }
    std::vector<std::string> Candidates;
    for (const auto& [Value, Formats] : Values)
        for (const std::string& Format : Formats)
            if (std::find(Candidates.begin(), Candidates.end(), Format) == Candidates.end() &&
                (!SerialsOnly || ContainsText(Format, "Excel")))
                Candidates.push_back(Format);
    std::sort(Candidates.begin(), Candidates.end(),
              [](const std::string& Left, const std::string& Right) {
                  return TableOrder(Left) < TableOrder(Right);
              });

    struct TScore {
        std::string Format;
        std::vector<TDateTime> Dates; // per value; NaN where not read
        int64_t Read = 0;
        int64_t Written = 0;
    };
    std::vector<TScore> Scores;
    for (const std::string& Format : Candidates) {
        TScore Score{Format, {}, 0, 0};
        for (const auto& [Value, Formats] : Values) {
            TDateTime Date = std::numeric_limits<double>::quiet_NaN();
            try {
                TDateTime Read = 0;
                if (TryParseDateTime(Value, Format, Read))
                    Date = Read;
            } catch (const EKestrova&) {
                // Parts out of range: the format does not read this value.
            }
            Score.Dates.push_back(Date);
            if (!std::isnan(Date))
                ++Score.Read;
            if (std::find(Formats.begin(), Formats.end(), Format) != Formats.end())
                ++Score.Written;
        }
        Scores.push_back(std::move(Score));
    }
    const auto ReadsEvery = [&](const TScore& Score) {
        return Score.Read == static_cast<int64_t>(Values.size());
    };
    const TScore* Best = nullptr;
    for (const TScore& Score : Scores) {
        if (Score.Read == 0)
            continue;
        // Reading every value beats reading more; then more values written in it; the table's
        // order breaks ties (candidates are in that order).
        if (Best == nullptr || std::tuple(ReadsEvery(Score), Score.Read, Score.Written) >
                                   std::tuple(ReadsEvery(*Best), Best->Read, Best->Written))
            Best = &Score;
    }
    if (Best == nullptr)
        return Choice;
    Choice.Format = Best->Format;
    Choice.ReadsEvery = ReadsEvery(*Best);
    for (std::size_t Index = 0; Index < Values.size(); ++Index)
        if (std::isnan(Best->Dates[Index]))
            Choice.Unread.push_back(Values[Index].first);
        else
            Choice.ReadCount += Repeats[Index];
    if (Choice.ReadsEvery)
        for (const TScore& Score : Scores)
            if (&Score != Best && ReadsEvery(Score) && Score.Written == Best->Written &&
                Score.Dates != Best->Dates)
                Choice.Alternatives.push_back(Score.Format);
    return Choice;
}

TDateFormatParser::TColumnFormatChoice
TDateFormatParser::ChooseFormatOfValues(const std::vector<std::string>& Values,
                                        const std::vector<bool>& NumberCells) {
    const auto IsValue = [](const std::string& Value) {
        return !Value.empty() && Value != "null" && AsciiUpper(Value) != "N/A";
    };
    const auto IsNumberCell = [&NumberCells](size_t Index) {
        return Index < NumberCells.size() && NumberCells[Index];
    };
    bool SerialsOnly = true;
    for (size_t Index = 0; Index < Values.size() && SerialsOnly; ++Index)
        if (IsValue(Values[Index]) && !IsNumberCell(Index))
            SerialsOnly = false;
    const auto Reads = [this](const std::string& Value, const std::string& Format) {
        try {
            TDateTime Date = 0;
            return TryParseDateTime(Value, Format, Date);
        } catch (const EKestrova&) {
            // Parts out of range: the format does not read this value.
            return false;
        }
    };
    // Choosing looks at every candidate format for each value it is given: it is given the first
    // distinct values, then only those the format so far leaves unread.
    constexpr size_t FirstWitnesses = 64;
    constexpr size_t MostWitnesses = 256;
    TSampleRows Witnesses;
    std::unordered_set<std::string> Seen;
    std::string Format;
    for (size_t Index = 0; Index < Values.size(); ++Index) {
        const std::string& Value = Values[Index];
        if (!IsValue(Value) || (!SerialsOnly && IsNumberCell(Index)))
            continue;
        if (!Format.empty() && Reads(Value, Format))
            continue;
        if (Witnesses.size() >= MostWitnesses || !Seen.insert(Value).second)
            continue;
        Witnesses.push_back({Value});
        if (Witnesses.size() == FirstWitnesses || !Format.empty()) {
            const TColumnFormatChoice Choice = ChooseColumnFormat(Witnesses, 0, false, SerialsOnly);
            Format = SameText(Choice.Format, "Cannot Detect") ? std::string() : Choice.Format;
        }
    }
    TColumnFormatChoice Choice = ChooseColumnFormat(Witnesses, 0, false, SerialsOnly);
    // What the format does with every value, not only with those it was chosen from.
    Choice.ValueCount = 0;
    Choice.ReadCount = 0;
    Choice.Unread.clear();
    const bool Detected = !SameText(Choice.Format, "Cannot Detect");
    std::unordered_set<std::string> Unread;
    for (size_t Index = 0; Index < Values.size(); ++Index) {
        const std::string& Value = Values[Index];
        if (!IsValue(Value) || (!SerialsOnly && IsNumberCell(Index)))
            continue;
        ++Choice.ValueCount;
        if (!Detected)
            continue;
        if (Reads(Value, Choice.Format))
            ++Choice.ReadCount;
        else if (Unread.insert(Value).second)
            Choice.Unread.push_back(Value);
    }
    Choice.ReadsEvery = Detected && Choice.ReadCount == Choice.ValueCount;
    if (!Choice.ReadsEvery)
        Choice.Alternatives.clear();
    return Choice;
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& SampleRows,
                                                  int64_t ColumnIndex) {
    const TColumnFormatChoice Choice = ChooseColumnFormat(SampleRows, ColumnIndex);
    if (SameText(Choice.Format, "Cannot Detect"))
        return GetDefaultFormat();
    return TranslateFormat(Choice.Format);
}

std::string TDateFormatParser::DetectColumnFormatStrict(const TSampleRows& SampleRows,
                                                        int64_t ColumnIndex) {
    if (SampleRows.empty() || ColumnIndex < 0 ||
        static_cast<uint64_t>(ColumnIndex) >= SampleRows.front().size())
        return "CANNOT DETECT";
    const TColumnFormatChoice Choice = ChooseColumnFormat(SampleRows, ColumnIndex, true);
    if (Choice.ValueCount == 0)
        return "CANNOT DETECT";
    if (!Choice.ReadsEvery)
        return "Cannot Detect";
    const std::string& Result = Choice.Format;
    for (const TSampleRow& Row : SampleRows)
        if (!IsPlausibleIn(Result, SampleValue(Row, ColumnIndex)))
            return "";
    return Result;
}

bool TDateFormatParser::IsPlausibleIn(const std::string& Format, const std::string& Value) {
    // Month-first formats carry no year-first or yymmdd digits to test.
    if (Value.empty() || Value == "null" || StartsWith(Format, "mm/dd") ||
        StartsWith(Format, "mm-dd"))
        return true;
    // The tests read the text the detector matched (blanks and quotes around it removed).
    const std::string Prepared = TDateFormatDetector::PrepareValue(Value);
    if (Format == "yymmdd") {
        if (Utf8Length(Prepared) < 6)
            return false;
        std::optional<int> Month = ParseWholeNumber(Utf8Copy(Prepared, 3, 2));
        if (!Month || *Month < 1 || *Month > 12)
            return false;
    }
    if (StartsWith(Format, "yyyy")) {
        if (Utf8Length(Prepared) < 4)
            return false;
        const std::string Century = Utf8Left(Prepared, 2);
        if (Century != "19" && Century != "20")
            return false;
    }
    return true;
}

// --- Values ---

bool TDateFormatParser::FormatIsOneOf(std::initializer_list<const char*> Formats) const {
    for (const char* Candidate : Formats)
        if (SameText(FFormat, Candidate))
            return true;
    return false;
}

bool TDateFormatParser::IsFormatInList(const std::vector<std::string>& List) const {
    return std::any_of(List.begin(), List.end(),
                       [this](const std::string& Item) { return SameText(Item, FFormat); });
}

static std::string_view NextAlphanumericRun(std::string_view Text, size_t& Pos);

// Whether Value has RunCount runs of letters and digits, its run YearRun being one or two digits:
// a two-digit year where the format's run there is a four-digit year.
static bool ShortYearRun(std::string_view Value, int YearRun, int RunCount) {
    size_t At = 0;
    int Run = 0;
    bool Short = false;
    for (std::string_view Part = NextAlphanumericRun(Value, At); !Part.empty();
         Part = NextAlphanumericRun(Value, At), ++Run) {
        if (Run != YearRun)
            continue;
        Short = Part.size() <= 2 &&
                std::all_of(Part.begin(), Part.end(), [](char C) { return C >= '0' && C <= '9'; });
        // Per value on the load path: a year of full length ends the walk.
        if (!Short)
            return false;
    }
    return Short && Run == RunCount;
}

// Whether Value's run YearRun is no four-digit number while another run is one.
static bool YearElsewhere(std::string_view Value, int YearRun) {
    size_t At = 0;
    int Run = 0;
    bool Elsewhere = false;
    bool YearThere = false;
    const auto FourDigits = [](std::string_view Part) {
        return Part.size() == 4 &&
               std::all_of(Part.begin(), Part.end(), [](char C) { return C >= '0' && C <= '9'; });
    };
    for (std::string_view Part = NextAlphanumericRun(Value, At); !Part.empty();
         Part = NextAlphanumericRun(Value, At), ++Run)
        if (Run == YearRun) {
            YearThere = FourDigits(Part);
            // Per value on the load path: a year in its place ends the walk.
            if (YearThere)
                return false;
        } else if (FourDigits(Part)) {
            Elsewhere = true;
        }
    return Elsewhere && !YearThere && Run > YearRun;
}

std::string TDateFormatParser::NormalizeDateText(const std::string& Value,
                                                 const std::string& Format) {
    return NormalizedDateText(Value, Format);
}

const std::string& TDateFormatParser::NormalizedDateText(const std::string& Value,
                                                         const std::string& Format) {
    FValue = Value;
    if (Value.empty())
        return FValue;
    FRequestedFormat = Format;
    if (SameAsciiText(Format, "detect per record"))
        FFormat = FDetector->Detect(Value);
    else
        FFormat = ResolvedFormat(Format);
    const TFormatTraits& Parts = Traits();
    if (Parts.Special)
        AdjustSpecialValue();
    else if (Parts.SheetSerial)
        ConvertExcelSerial();
    else if (Parts.YearRun >= 0 && YearElsewhere(Value, Parts.YearRun))
        // The server would read its parts in the format's order, as another date.
        throw EKestrova("The date " + QuotedValueForMessage(Value) +
                        " is not written in the date format " + Format +
                        " of its column: its year stands elsewhere");
    else if (Parts.YearRun >= 0 && ShortYearRun(Value, Parts.YearRun, Parts.RunCount))
        // The four-digit year would read "24" as the year 24, a date nobody wrote.
        throw EKestrova("The date '" + Value +
                        "' writes its year with two digits, which the "
                        "date format " +
                        Format + " reads as a four-digit year");
    PrepareValue();
    return FValue;
}

const TDateFormatParser::TFormatTraits& TDateFormatParser::Traits() {
    if (FLastTraits < FFormatTraits.size() && FFormatTraits[FLastTraits].first == FFormat)
        return FFormatTraits[FLastTraits].second;
    for (FLastTraits = 0; FLastTraits < FFormatTraits.size(); ++FLastTraits)
        if (FFormatTraits[FLastTraits].first == FFormat)
            return FFormatTraits[FLastTraits].second;
    if (FFormatTraits.size() >= 16)
        FFormatTraits.clear();
    TFormatTraits Found;
    Found.Special = IsSpecialFormat();
    Found.SheetSerial = FormatIsOneOf({"Excel DateTime", "Excel Date", "Excel Time"});
    Found.ISODate = IsISODateFormat();
    Found.MonthName = ContainsText(FFormat, "MON");
    Found.AmPm = Contains(FFormat, "AM");
    Found.ZoneRegion = Contains(FFormat, "TZR");
    Found.ZoneAfterSeconds = HoldsZoneAfterSeconds(FFormat);
    Found.FractionDigits = ContainsText(FFormat, "ff");
    size_t At = 0;
    for (std::string_view Part = NextAlphanumericRun(FFormat, At); !Part.empty();
         Part = NextAlphanumericRun(FFormat, At), ++Found.RunCount)
        if (Found.YearRun < 0 && (SameAsciiText(Part, "yyyy") || SameAsciiText(Part, "syyyy")))
            Found.YearRun = Found.RunCount;
    FFormatTraits.emplace_back(FFormat, Found);
    FLastTraits = FFormatTraits.size() - 1;
    return FFormatTraits.back().second;
}

// The next run of letters and digits of Text from Pos ("1/1/24" gives 1, 1, 24); empty at the end.
static std::string_view NextAlphanumericRun(std::string_view Text, size_t& Pos) {
    // ASCII only, as the formats' parts are: no locale is asked per character.
    const auto Alnum = [](char C) {
        return static_cast<unsigned char>(C - '0') < 10 ||
               static_cast<unsigned char>((C | 0x20) - 'a') < 26;
    };
    const char* const Data = Text.data();
    const size_t Size = Text.size();
    size_t At = Pos;
    while (At < Size && !Alnum(Data[At]))
        ++At;
    const size_t Start = At;
    while (At < Size && Alnum(Data[At]))
        ++At;
    Pos = At;
    return std::string_view(Data + Start, At - Start);
}

bool WritesShortYearUnderLongYear(std::string_view Value, std::string_view Format) {
    // Per value on the load path: the runs are walked side by side, nothing is copied.
    size_t FormatPos = 0;
    size_t ValuePos = 0;
    bool Short = false;
    for (;;) {
        const std::string_view Part = NextAlphanumericRun(Format, FormatPos);
        const std::string_view Written = NextAlphanumericRun(Value, ValuePos);
        // Only where each part of the value stands under one part of the format.
        if (Part.empty() || Written.empty())
            return Short && Part.empty() && Written.empty();
        if ((SameAsciiText(Part, "yyyy") || SameAsciiText(Part, "syyyy")) && Written.size() <= 2 &&
            std::all_of(Written.begin(), Written.end(),
                        [](char C) { return C >= '0' && C <= '9'; }))
            Short = true;
    }
}

const std::string& TDateFormatParser::ResolvedFormat(const std::string& Format) {
    // The columns of a load keep their formats from row to row: each is looked up once.
    for (const auto& [Requested, Canonical] : FResolvedFormats)
        if (Requested == Format)
            return Canonical;
    const std::string* Canonical = FTranslatedFormats.Find(Format);
    if (FResolvedFormats.size() >= 16)
        FResolvedFormats.clear();
    FResolvedFormats.emplace_back(Format, Canonical ? *Canonical : DateFormatInOwnSpelling(Format));
    return FResolvedFormats.back().second;
}

void TDateFormatParser::ClearTranslationCaches() {
    FMonthNameFormats.clear();
    FAmPmFormats.clear();
}

bool TDateFormatParser::IsSpecialFormat() const {
    return IsFormatInList(FSpecialFormats);
}

bool TDateFormatParser::IsISODateFormat() const {
    return Contains(FFormat, "ISODate");
}

bool TDateFormatParser::HasFraction() const {
    return Contains(FFormat, "f") || IsISODateFormat();
}

void TDateFormatParser::RemoveFraction() {
    if (!HasFraction())
        return;
    // Only digits that follow a full hh:mi:ss are a fraction; a value without one keeps its
    // seconds, and a following AM/PM mark stays so the hour keeps its meaning.
    static const Regex Fraction =
        Regex::Compile(R"((\d{1,2}[:.]\d{1,2}[:.]\d{1,2})([:.]\d{1,9})(\s?[AaPp]?[Mm]?)$)");
    RegexMatch Match;
    if (!Fraction.FirstMatch(FValue, Match))
        return;
    const RegexGroup& Digits = Match.Groups[2];
    FValue.erase(Digits.Offset, Digits.Text.size());
}

bool TDateFormatParser::HasTimeZone() const {
    return Contains(FFormat, "TZR") || IsISODateFormat();
}

void TDateFormatParser::RemoveTimeZone() {
    if (!HasTimeZone())
        return;
    // A zone is signed and comes after a time: the "-04" that ends a bare date is its day.
    static const Regex Zone = Regex::Compile(R"([+-](2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)");
    RegexMatch Match;
    if (Zone.FirstMatch(FValue, Match) &&
        Contains(std::string_view(FValue).substr(0, Match.Offset()), ":"))
        FValue.erase(Match.Offset());
    for (const char* Word : {"GMT", "UTC"}) {
        if (!EndsWith(FValue, Word))
            continue;
        FValue.erase(FValue.find(Word));
    }
}

// The text inside ISODate("..."), ISODate('...') or ISODate(...), any case; nullopt without the
// wrapper.
static std::optional<std::string> IsoDateContent(const std::string& Value) {
    std::size_t Start = AsciiLower(Value).find("isodate(");
    if (Start == std::string::npos)
        return std::nullopt;
    Start += 8;
    std::string Closing = ")";
    if (Start < Value.size() && (Value[Start] == '"' || Value[Start] == '\'')) {
        Closing = std::string(1, Value[Start]) + ")";
        ++Start;
    }
    std::size_t End = Value.find(Closing, Start);
    if (End == std::string::npos)
        return std::nullopt;
    return Value.substr(Start, End - Start);
}

void TDateFormatParser::RemoveISODateWrapper() {
    if (!Traits().ISODate)
        return;
    // A value without the wrapper is kept rather than emptied.
    if (std::optional<std::string> Content = IsoDateContent(FValue))
        FValue = *Content;
}

void TDateFormatParser::ReplaceTSeparator() {
    // Only formats that join date and time with "T"; elsewhere a "T" belongs to a name ("Tue").
    if (!Contains(FFormat, "ddT") && !IsISODateFormat())
        return;
    FValue = ReplaceFirst(FValue, "T", " ");
}

void TDateFormatParser::RemoveTrailingZ() {
    if (EndsWith(FValue, "Z"))
        FValue.pop_back();
}

bool TDateFormatParser::HasDayName() const {
    return Contains(FFormat, "dy");
}

void TDateFormatParser::RemoveDayName() {
    if (!HasDayName())
        return;
    std::string Before;
    std::string After;
    // A value whose day name has lost its comma (rearranged earlier) still loses the name at its
    // blank.
    if ((Contains(FFormat, "dy,") && SplitFirst(FValue, ",", Before, After)) ||
        SplitFirst(FValue, " ", Before, After))
        FValue = After;
    FValue = TrimControls(FValue);
}

bool TDateFormatParser::NeedsAmPmTranslation() {
    if (!Traits().AmPm)
        return false;
    if (IsFormatInList(FAmPmFormats))
        return true;
    if (FLocaleTranslator->HasLocalAmPm(FValue)) {
        FAmPmFormats.push_back(FFormat);
        return true;
    }
    return false;
}

void TDateFormatParser::TranslateAmPm() {
    if (NeedsAmPmTranslation())
        FValue = FLocaleTranslator->TranslateAmPm(FValue);
}

bool TDateFormatParser::NeedsMonthTranslation() {
    if (!Traits().MonthName)
        return false;
    if (IsFormatInList(FMonthNameFormats))
        return true;
    if (FLocaleTranslator->HasLocalMonthName(FValue)) {
        FMonthNameFormats.push_back(FFormat);
        return true;
    }
    return false;
}

void TDateFormatParser::TranslateMonthNames() {
    if (NeedsMonthTranslation())
        FValue = FLocaleTranslator->TranslateMonthNames(FValue);
}

void TDateFormatParser::MonthNamesToNumbers() {
    if (ContainsText(FFormat, "MON"))
        FValue = FLocaleTranslator->MonthNameToNumber(FValue);
}

// Reads a serial number written with "." or the locale's decimal separator.
static std::optional<double> ReadSerial(const std::string& Text) {
    if (std::optional<double> Number = ParseDouble(Text, '.'))
        return Number;
    return ParseDouble(Text, GetFormatSettings().DecimalSeparator);
}

static TDateTime CheckedSerial(double Serial, const std::string& Text) {
    TDateTime First = 0;
    TDateTime Last = 0;
    (void)TryEncodeDate(1, 1, 1, First);
    (void)TryEncodeDate(9999, 12, 31, Last);
    if (Serial < First || Serial >= Last + 1)
        throw EKestrova(QuotedValueForMessage(Text) +
                        " is not a valid date and time serial number");
    return Serial;
}

// A sheet's serial as a date-time. The sheets count a 29 February 1900: serials below 60 are one
// day later than the days since 1899-12-30, and 60 is that day, which no calendar has. Below 1 the
// count goes on from serial 1 (1900-01-01): 0.999 is 1899-12-31 23:58:34, not a day earlier.
static TDateTime SheetSerialToDateTime(double Serial, const std::string& Text) {
    if (Serial >= 60 && Serial < 61)
        throw EKestrova(QuotedValueForMessage(Text) +
                        " is the serial of 29 February 1900, which is no date");
    return CheckedSerial(Serial >= 0 && Serial < 60 ? Serial + 1 : Serial, Text);
}

bool TDateFormatParser::WriteSerialInFormat(const std::string& Serial, const std::string& Format,
                                            std::string& Text) {
    const std::string Cut = TrimControls(Serial);
    const std::optional<double> Number = ReadSerial(Cut);
    if (!Number || (*Number >= 60 && *Number < 61))
        return false;
    return WriteDateTimeInFormat(SheetSerialToDateTime(*Number, Cut), Format, Text);
}

bool TDateFormatParser::ReadSheetDate(const std::string& Text, TDateTime& Value) {
    // As a sheet reader writes a date cell: its day, and its time of day when it has one.
    const std::string Cut = TrimControls(Text);
    if (Cut.size() < 10 || Cut[4] != '-' || Cut[7] != '-')
        return false;
    for (const char* Format : {"yyyy-mm-dd", "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi:ss.fff"})
        try {
            if (TryParseDateTime(Cut, Format, Value))
                return true;
        } catch (const EKestrova&) {
            return false;
        }
    return false;
}

bool TDateFormatParser::WriteDateTimeInFormat(TDateTime Value, const std::string& Format,
                                              std::string& Text) {
    const std::string* Known = GetCanonicalFormat(Format);
    const std::string Canonical = Known ? *Known : Format;
    const DateTimeParts Parts = DecodeDateTime(Value);
    Text.clear();
    const std::string_view Rest(Canonical);
    const auto Put = [&Text](int Number, int Width) {
        char Buffer[16];
        std::snprintf(Buffer, sizeof Buffer, "%0*d", Width, Number);
        Text += Buffer;
    };
    for (size_t Pos = 0; Pos < Rest.size();) {
        const std::string_view At = Rest.substr(Pos);
        if (StartsWith(At, "yyyy")) {
            Put(Parts.Year, 4);
            Pos += 4;
        } else if (StartsWith(At, "yy")) {
            Put(Parts.Year % 100, 2);
            Pos += 2;
        } else if (StartsWith(At, "mon") || StartsWith(At, "dy") || StartsWith(At, "TZR") ||
                   StartsWith(At, "ISO") || StartsWith(At, "Excel")) {
            // Names, zones and wrappers: not written here.
            return false;
        } else if (StartsWith(At, "mm")) {
            Put(Parts.Month, 2);
            Pos += 2;
        } else if (StartsWith(At, "dd")) {
            Put(Parts.Day, 2);
            Pos += 2;
        } else if (StartsWith(At, "hh24")) {
            Put(Parts.Hour, 2);
            Pos += 4;
        } else if (StartsWith(At, "hh")) {
            Put(Parts.Hour % 12 == 0 ? 12 : Parts.Hour % 12, 2);
            Pos += 2;
        } else if (StartsWith(At, "mi")) {
            Put(Parts.Minute, 2);
            Pos += 2;
        } else if (StartsWith(At, "ss")) {
            Put(Parts.Second, 2);
            Pos += 2;
        } else if (At.front() == 'f') {
            size_t Digits = 0;
            while (Digits < At.size() && At[Digits] == 'f')
                ++Digits;
            char Buffer[16];
            std::snprintf(Buffer, sizeof Buffer, "%03d", Parts.Millisecond);
            std::string Fraction(Buffer);
            Fraction.resize(Digits, '0');
            Text += Fraction;
            Pos += Digits;
        } else if (StartsWith(At, "AM")) {
            Text += Parts.Hour < 12 ? "AM" : "PM";
            Pos += 2;
        } else {
            Text += At.front();
            ++Pos;
        }
    }
    // A part the format lacks (a year alone, a date without its time) reads as another day.
    TDateTime Back = 0;
    return TryParseDateTime(Text, Canonical, Back) && std::fabs(Back - Value) * 86400000.0 < 0.5;
}

void TDateFormatParser::ConvertExcelSerial() {
    std::string Text = TrimControls(FValue);
    std::optional<double> Number = ReadSerial(Text);
    // A text that is no number stays as it is: the database reports it, nothing is invented.
    if (!Number)
        return;
    if (*Number >= 60 && *Number < 61) {
        // The date the sheets show for it, which the database refuses with its reason.
        FValue = "1900-02-29" + std::string(Contains(Text, ".") ? " 00:00:00" : "");
        return;
    }
    TDateTime Serial = SheetSerialToDateTime(*Number, Text);
    // Below 1 a time format reads a time of day; a date format the first day at that time
    // (0.75 is 31 December 1899 at 18:00).
    if (*Number < 1 && FormatIsOneOf({"Excel Time"}))
        FValue = FormatDateTime("hh:nn:ss", Serial);
    else if (FormatIsOneOf({"Excel DateTime"}))
        // The milliseconds a sheet holds go with it: the column keeps or rounds them as the
        // server does.
        FValue = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Serial);
    else if (Contains(Text, ".") ||
             Contains(Text, std::string(1, GetFormatSettings().DecimalSeparator)))
        FValue = FormatDateTime("yyyy-mm-dd hh:nn:ss", Serial);
    else
        FValue = FormatDateTime("yyyy-mm-dd", Serial);
}

// --- Parsing ---

namespace {

enum class TDateRole { Year, Month, Day };

// The order of the date tokens of a canonical format ("dd-mm-yy" -> day, month, year).
std::vector<TDateRole> DateRolesOfFormat(const std::string& Format) {
    std::vector<TDateRole> Roles;
    std::string_view Text(Format);
    for (std::size_t Index = 0; Index < Text.size();) {
        std::string_view Rest = Text.substr(Index);
        if (StartsWith(Rest, "yyyy")) {
            Roles.push_back(TDateRole::Year);
            Index += 4;
        } else if (StartsWith(Rest, "yy")) {
            Roles.push_back(TDateRole::Year);
            Index += 2;
        } else if (StartsWith(Rest, "mon")) {
            Roles.push_back(TDateRole::Month);
            Index += 3;
        } else if (StartsWith(Rest, "mm")) {
            Roles.push_back(TDateRole::Month);
            Index += 2;
        } else if (StartsWith(Rest, "dd")) {
            Roles.push_back(TDateRole::Day);
            Index += 2;
        } else if (StartsWith(Rest, "dy")) {
            Index += 2;
        } else {
            ++Index;
        }
    }
    return Roles;
}

bool ContainsIgnoringCase(const std::string& Text, const std::string& Part) {
    return !Part.empty() && ContainsText(Text, Part);
}

} // namespace

struct TDateFormatParser::TParsePlan {
    Regex Engine;
    std::vector<std::string> Groups;
};

const TDateFormatParser::TParsePlan& TDateFormatParser::ParsePlanOf(const std::string& Format,
                                                                    const std::string& Pattern) {
    auto Found = FParsePlans.find(Format);
    if (Found != FParsePlans.end())
        return *Found->second;
    // Values are matched as written; the pattern ignores case instead of the value being
    // upper-cased.
    static const Regex GroupText = Regex::Compile(R"(\([^\(]*\))");
    auto Plan = std::make_unique<TParsePlan>(
        TParsePlan{Regex::Compile(Pattern, /*CaseInsensitive=*/true), {}});
    for (const RegexMatch& Match : GroupText.AllMatches(Pattern))
        Plan->Groups.push_back(Match.Text());
    return *FParsePlans.emplace(Format, std::move(Plan)).first->second;
}

bool TDateFormatParser::ReadDateParts(const std::string& Value, const std::string& RequestedFormat,
                                      TDateParts& Parts) {
    const std::string* Format = FFormatPatterns.FindName(RequestedFormat);
    if (Format == nullptr)
        throw EKestrova("Unknown date format: " + RequestedFormat);
    const std::string* Pattern = FFormatPatterns.Find(*Format);
    // As the detector prepares values, but keeping the letters as written (the pattern ignores
    // case instead), so month names and messages show the value's own text.
    const std::string Unquoted = Dequoted(Dequoted(TrimControls(Value), '"'), '\'');
    std::string Prepared = TDateFormatDetector::WithoutYearSign(Unquoted);
    const TParsePlan& Plan = ParsePlanOf(*Format, *Pattern);
    RegexMatch Match;
    if (!Plan.Engine.FirstMatch(Prepared, Match))
        return false;
    FPatternGroups = Plan.Groups;

    Parts = TDateParts();
    Parts.SignedYear = Prepared.size() != Unquoted.size();
    struct TDateText {
        TDateRole Role;
        std::string Text;
    };
    std::vector<TDateText> DateTexts;
    std::string Century;
    bool HasFourDigitYear = false;
    for (std::size_t Index = 0; Index < FPatternGroups.size() && Index + 1 < Match.Groups.size();
         ++Index) {
        const std::string& GroupText = FPatternGroups[Index];
        std::string Part = TrimControls(Match.Groups[Index + 1].Text);
        const std::string* Name = FFragmentNames.Find(GroupText);
        if (GroupText == CenturyGroup) {
            Century = Part;
            continue;
        }
        if (GroupText == SingleFractionGroup) {
            Parts.Fraction = Part;
            continue;
        }
        if (Name == nullptr)
            continue;
        if (*Name == "YEAR_4_REG") {
            DateTexts.push_back({TDateRole::Year, Part});
            HasFourDigitYear = true;
        } else if (*Name == "YEAR_2_REG") {
            // After a full year the two digits can only be a fraction (".ff").
            if (HasFourDigitYear)
                Parts.Fraction = Part;
            else
                DateTexts.push_back({TDateRole::Year, Century.empty() ? Part : Century + Part});
        } else if (*Name == "MONTH_D_REG" || *Name == "MONTH_D_2_REG" || *Name == "MONTH_W_REG") {
            DateTexts.push_back({TDateRole::Month, Part});
        } else if (*Name == "DAY_REG" || *Name == "DAY_2_REG") {
            DateTexts.push_back({TDateRole::Day, Part});
        } else if (*Name == "HOUR_REG") {
            if (Parts.Hour.empty())
                Parts.Hour = Part;
        } else if (*Name == "MINUTE_REG") {
            if (Parts.Minute.empty())
                Parts.Minute = Part;
        } else if (*Name == "SECOND_REG") {
            Parts.Second = Part;
        } else if (Contains(*Name, "F")) {
            Parts.Fraction = Part;
        }
    }

    // The format's own token order decides which text is which when the pattern reads the parts
    // in another order ("dd-mm-yy hh24:mi" is matched year first).
    std::vector<TDateRole> FormatRoles = DateRolesOfFormat(*Format);
    if (FormatRoles.size() == DateTexts.size())
        for (std::size_t Index = 0; Index < DateTexts.size(); ++Index)
            DateTexts[Index].Role = FormatRoles[Index];

    for (const TDateText& Date : DateTexts) {
        switch (Date.Role) {
        case TDateRole::Year:
            if (Date.Text.size() <= 2) {
                int Year = 0;
                int Month = 0;
                int Day = 0;
                DecodeDate(Now(), Year, Month, Day);
                Parts.Year =
                    std::to_string(TwoDigitYear(ParseWholeNumber(Date.Text).value_or(0), Year));
            } else {
                Parts.Year = Date.Text;
            }
            break;
        case TDateRole::Month:
            Parts.Month = Date.Text;
            if (!ParseWholeNumber(Date.Text)) {
                int Month = FLocaleTranslator->MonthNumberOfName(Date.Text);
                if (Month == 0) {
                    std::optional<int> Number =
                        ParseWholeNumber(FLocaleTranslator->MonthNameToNumber(Date.Text));
                    if (Number && *Number >= 1 && *Number <= 12)
                        Month = *Number;
                }
                if (Month == 0)
                    throw EKestrova("'" + Date.Text + "' is not a valid month name");
                Parts.Month = std::to_string(Month);
            }
            break;
        case TDateRole::Day:
            Parts.Day = Date.Text;
            break;
        }
    }

    Parts.IsPm = ContainsText(Prepared, "PM") ||
                 ContainsIgnoringCase(Prepared, FLocaleTranslator->LocalPm());
    Parts.IsAm = ContainsText(Prepared, "AM") ||
                 ContainsIgnoringCase(Prepared, FLocaleTranslator->LocalAm());
    return true;
}

std::string TDateFormatParser::ResolveParseFormat(const std::string& Value,
                                                  const std::string& Format) const {
    // "Auto Detect" and "detect per record" read each value in its own format.
    if (SameText(Format, "Auto Detect") || SameText(Format, "detect per record"))
        return FDetector->Detect(Value);
    if (const std::string* Canonical = FFormatPatterns.FindName(Format))
        return *Canonical;
    if (const std::string* Canonical = FTranslatedFormats.Find(Format))
        return *Canonical;
    return DateFormatInOwnSpelling(Format);
}

bool TDateFormatParser::TryParseDateTime(const std::string& Value, const std::string& Format,
                                         TDateTime& Result) {
    if (Value.empty())
        return false;
    std::string Canonical = ResolveParseFormat(Value, Format);
    if (SameText(Canonical, "Cannot Detect"))
        throw EKestrova("Cannot detect the date format of " + QuotedValueForMessage(Value));

    if (SameText(Canonical, "ISODate")) {
        std::string Inner = IsoDateContent(TrimControls(Value)).value_or(TrimControls(Value));
        std::string InnerFormat = FDetector->Detect(Inner);
        if (InnerFormat == "ISODate" || InnerFormat == "Cannot Detect" ||
            ContainsText(InnerFormat, "Excel"))
            return false;
        return TryParseDateTime(Inner, InnerFormat, Result);
    }
    if (ContainsText(Canonical, "Excel")) {
        const std::string* Pattern = GetFormatPattern(Canonical);
        std::string Text = TrimControls(Value);
        if (Pattern == nullptr ||
            (!Regex::Compile(*Pattern).IsMatch(Text) &&
             !FormatExtends(*FFormatPatterns.FindName(Canonical), FDetector->Detect(Text))))
            return false;
        std::optional<double> Number = ReadSerial(Text);
        if (!Number)
            return false;
        // Below 1 a time format's serial is a time of day alone, on no day of its own.
        if (*Number >= 0 && *Number < 1 && ContainsText(Canonical, "Excel Time")) {
            Result = *Number;
            return true;
        }
        Result = SheetSerialToDateTime(*Number, Text);
        return true;
    }

    TDateParts Parts;
    if (!ReadDateParts(Value, Canonical, Parts)) {
        // A date read by a date-time format: the value in its own, shorter format; a fraction of
        // fewer digits than the format's, with zeros after it.
        const std::string* Known = FFormatPatterns.FindName(Canonical);
        if (Known == nullptr)
            return false;
        const std::string Shorter = FDetector->Detect(Value);
        bool Read = FormatExtends(*Known, Shorter) && ReadDateParts(Value, Shorter, Parts);
        if (Read)
            Canonical = Shorter;
        for (const std::size_t Digits : {3, 6, 9}) {
            if (Read)
                break;
            const std::string Padded = WithFractionDigits(Value, Digits);
            Read = !Padded.empty() && ReadDateParts(Padded, Canonical, Parts);
        }
        if (!Read)
            return false;
    }
    auto NumberOr = [](const std::string& Text, int Default) {
        return ParseWholeNumber(Text).value_or(Default);
    };
    int Year = NumberOr(Parts.Year, 1900);
    int Month = NumberOr(Parts.Month, 1);
    int Day = NumberOr(Parts.Day, 1);
    int Hour = NumberOr(Parts.Hour, 0);
    int Minute = NumberOr(Parts.Minute, 0);
    int Second = NumberOr(Parts.Second, 0);
    // Fraction digits are parts of a second: ".5" is 500 ms, ".123456" is 123 ms.
    int Millisecond = 0;
    if (!Parts.Fraction.empty()) {
        std::string Digits = Parts.Fraction.substr(0, 3);
        Digits.append(3 - Digits.size(), '0');
        Millisecond = NumberOr(Digits, 0);
    }
    // The 12-hour clock: 12 AM is midnight, 12 PM noon.
    if (Contains(Canonical, "AM")) {
        if (Parts.IsPm && Hour < 12)
            Hour += 12;
        else if (!Parts.IsPm && Parts.IsAm && Hour == 12)
            Hour = 0;
    }
    Result = EncodeDateTime(Year, Month, Day, Hour, Minute, Second, Millisecond);
    return true;
}

TDateTime TDateFormatParser::ParseDateTime(const std::string& Value, const std::string& Format) {
    TDateTime Result = 0;
    if (TryParseDateTime(Value, Format, Result))
        return Result;
    return EncodeDate(1900, 1, 1);
}

// --- Kinds ---

std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& DBKind) {
    if (DBKind == "Access")
        return MakeDateFormatParser<TAccessDateFormatParser>();
    if (DBKind == "DB2")
        return MakeDateFormatParser<TDB2DateFormatParser>();
    if (DBKind == "DBF")
        return MakeDateFormatParser<TDBFDateFormatParser>();
    if (DBKind == "MySQL")
        return MakeDateFormatParser<TMysqlDateFormatParser>();
    if (DBKind == "Oracle")
        return MakeDateFormatParser<TOracleDateFormatParser>();
    if (DBKind == "PostgreSQL")
        return MakeDateFormatParser<TPostgresDateFormatParser>();
    if (DBKind == "SQL Server")
        return MakeDateFormatParser<TMsSqlDateFormatParser>();
    if (DBKind == "SQLite")
        return MakeDateFormatParser<TSqliteDateFormatParser>();
    if (DBKind == "Redshift")
        return MakeDateFormatParser<TRedshiftDateFormatParser>();
    return MakeDateFormatParser<TDateFormatParser>();
}

bool SplitAfterSeconds(const std::string& Value, std::string& Fraction, std::string& Zone) {
    Fraction.clear();
    Zone.clear();
    size_t Pos = 0;
    // The seconds: the first "d:dd:dd" of the text.
    size_t Seconds = std::string::npos;
    for (; Pos + 8 <= Value.size(); ++Pos) {
        const auto Digit = [&](size_t At) { return Value[At] >= '0' && Value[At] <= '9'; };
        if (Digit(Pos) && Digit(Pos + 1) && Value[Pos + 2] == ':' && Digit(Pos + 3) &&
            Digit(Pos + 4) && Value[Pos + 5] == ':' && Digit(Pos + 6) && Digit(Pos + 7)) {
            Seconds = Pos + 8;
            break;
        }
    }
    if (Seconds == std::string::npos)
        return false;
    Pos = Seconds;
    if (Pos < Value.size() && (Value[Pos] == '.' || Value[Pos] == ',')) {
        ++Pos;
        while (Pos < Value.size() && Value[Pos] >= '0' && Value[Pos] <= '9')
            Fraction += Value[Pos++];
    }
    for (; Pos < Value.size(); ++Pos)
        if (Value[Pos] != ' ')
            Zone += Value[Pos];
    // A zone is an offset or a region's name; other text is no part of the date.
    const bool Offset =
        Zone.size() > 1 && (Zone[0] == '+' || Zone[0] == '-') && Zone[1] >= '0' && Zone[1] <= '9';
    const bool Region =
        !Zone.empty() && ((Zone[0] >= 'A' && Zone[0] <= 'Z') || (Zone[0] >= 'a' && Zone[0] <= 'z'));
    if (!Offset && !Region)
        Zone.clear();
    const std::string Mark = AsciiUpper(Zone);
    if (Mark == "AM" || Mark == "PM" || Mark == "A.M." || Mark == "P.M." || Mark == "BC" ||
        Mark == "AD")
        Zone.clear();
    return true;
}

bool TDateFormatParser::ReadsAsDigits(std::string_view Value, std::string_view Format) {
    int Parts[6] = {0, 0, 0, -1, -1, -1}; // year, month, day, hour, minute, second
    std::size_t At = 0;
    bool HourSeen = false;
    // Parts written side by side (yyyymmdd) the full reading takes only in some centuries.
    bool AfterPart = false;
    const auto Digits = [&](std::size_t Count, int& Part) {
        if (AfterPart || At + Count > Value.size())
            return false;
        int Number = 0;
        for (std::size_t Index = 0; Index < Count; ++Index) {
            const char C = Value[At + Index];
            if (C < '0' || C > '9')
                return false;
            Number = Number * 10 + (C - '0');
        }
        At += Count;
        Part = Number;
        AfterPart = true;
        return true;
    };
    for (std::size_t Pos = 0; Pos < Format.size();) {
        const auto Word = [&](const char* Text) {
            const std::size_t Length = std::char_traits<char>::length(Text);
            if (Format.size() - Pos < Length)
                return false;
            for (std::size_t Index = 0; Index < Length; ++Index)
                if (std::tolower(static_cast<unsigned char>(Format[Pos + Index])) != Text[Index])
                    return false;
            Pos += Length;
            return true;
        };
        bool Read = true;
        if (Word("yyyy"))
            Read = Digits(4, Parts[0]);
        else if (Word("hh24")) {
            Read = Digits(2, Parts[3]);
            HourSeen = true;
        } else if (Word("mm"))
            Read = Digits(2, Parts[HourSeen ? 4 : 1]);
        else if (Word("dd"))
            Read = Digits(2, Parts[2]);
        else if (Word("mi") || Word("nn"))
            Read = Digits(2, Parts[4]);
        else if (Word("ss"))
            Read = Digits(2, Parts[5]);
        else {
            const char C = Format[Pos++];
            if (std::strchr("-/:. ", C) == nullptr || C == '\0' || At >= Value.size() ||
                Value[At] != C)
                return false;
            ++At;
            AfterPart = false;
        }
        if (!Read)
            return false;
    }
    const int Year = Parts[0];
    const int Month = Parts[1];
    if (At != Value.size() || Year < 1 || Month < 1 || Month > 12 || Parts[2] < 1 ||
        Parts[3] > 23 || Parts[4] > 59 || Parts[5] > 59)
        return false;
    static constexpr int DaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    return Parts[2] <= DaysIn[Month - 1] + (Month == 2 && Leap ? 1 : 0);
}
