// Date and time values written in a date format of the language.
#include "tables/UDateValueWriter.h"

#include "tables/UDateFormatParser.h"
#include "tables/UTableStruct.h"
#include "tables/UValueFormatInternal.h"
#include "platform/base/Error.h"
#include "platform/regex/Regex.h"
#include "platform/text/DateTime.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <string_view>

namespace {

/// The parts of a date-time value: a proleptic calendar, the fraction's digits as written and the
/// zone as an offset (or a region's name).
struct TDateValue {
    // Counted without a gap at the era: 1 BC is 0 and 44 BC is -43, so day arithmetic runs
    // straight through. Write turns it back into the digits to show with 1 - Year.
    int64_t Year = 0;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    // Digits after the point, without the point; empty when there are none. It stays text because
    // leading zeros count: "05" is five hundredths.
    std::string Fraction;
    // Tells a value at +00:00 from one without a zone, as both have an OffsetMinutes of 0.
    bool HasZone = false;
    /// Minutes east of UTC, where the zone is an offset.
    int OffsetMinutes = 0;
    /// The zone's name where it is no offset ("Europe/Paris").
    std::string ZoneName;
    /// False for a time of day alone, whose date the parser makes up.
    bool HasDate = true;
};

// Gives the offset in signed minutes: "-0330" is -(3 * 60 + 30) = -210. On false, Minutes keeps
// its old value, so the caller can treat the text as a region's name.
bool ReadOffset(const std::string& Text, int& Minutes) {
    const std::string Upper = AsciiUpper(Text);
    if (Upper == "Z" || Upper == "UTC" || Upper == "GMT") {
        Minutes = 0;
        return true;
    }
    // The hour may have one digit even without a colon: in "+530" the pattern settles on 5 and 30,
    // which gives 330 minutes.
    static const Regex Offset = Regex::Compile(R"(^([+-])(\d{1,2})(?::?(\d{2}))?$)");
    RegexMatch Match;
    if (!Offset.FirstMatch(Text, Match))
        return false;
    Minutes = std::stoi(Match.Groups[2].Text) * 60 +
              (Match.Groups[3].Matched ? std::stoi(Match.Groups[3].Text) : 0);
    if (Match.Groups[1].Text == "-")
        Minutes = -Minutes;
    return true;
}

// The program's own layouts: what a table source gives (a signed year before the year 1, the
// server's " BC" too, a zone's offset or its region's name) and what the loaders read, with a "T"
// or a blank before the time.
bool ReadProgramLayout(const std::string& Text, TDateValue& Out) {
    // The code below takes the groups by number: 1 the sign, 2 to 4 the date, 5 to 8 the time and
    // its fraction, 9 the offset, 10 the region, 11 the era. A new group must not shift them.
    // Seconds need hours and minutes before them, and a fraction needs seconds.
    static const Regex Layout = Regex::Compile(
        R"(^(-)?(\d{4,})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?)"
        R"(\s*(Z|UTC|GMT|[+-]\d{1,2}(?::?\d{2})?)?(?:\s+([A-Za-z][\w+-]*/[\w/+-]+))?(\s+BC)?$)",
        true);
    RegexMatch Match;
    if (!Layout.FirstMatch(Text, Match))
        return false;
    // An absent group counts as 0, so a date alone becomes midnight.
    const auto Number = [&](size_t Group) {
        return Match.Groups[Group].Matched ? std::stoi(Match.Groups[Group].Text) : 0;
    };
    Out.Year = std::stoll(Match.Groups[2].Text);
    // Oracle counts no year 0: -0001 and "0001 BC" are 1 BC, the year 0 of the proleptic count.
    if (Match.Groups[1].Matched || Match.Groups[11].Matched)
        Out.Year = 1 - Out.Year;
    Out.Month = Number(3);
    Out.Day = Number(4);
    Out.Hour = Number(5);
    Out.Minute = Number(6);
    Out.Second = Number(7);
    Out.Fraction = Match.Groups[8].Text;
    // When a value carries both an offset and a region, the offset is kept and the region's name
    // is dropped.
    if (Match.Groups[9].Matched) {
        Out.HasZone = true;
        ReadOffset(Match.Groups[9].Text, Out.OffsetMinutes);
    } else if (Match.Groups[10].Matched) {
        Out.HasZone = true;
        Out.ZoneName = Match.Groups[10].Text;
    }
    // The pattern checks the shape only. "2021-02-30" matches it but fails here, and Write then
    // tries the parser's other layouts.
    return Out.Month >= 1 && Out.Month <= 12 && Out.Day >= 1 && Out.Hour <= 23 &&
           Out.Minute <= 59 && Out.Second <= 59 &&
           (Out.Year < 1 || Out.Day <= DaysInMonth(static_cast<int>(Out.Year), Out.Month));
}

// A text in another format of the language: its date and time as the parser reads them, its
// fraction and zone as written after the seconds.
bool ReadOtherLayout(TDateFormatParser& Parser, const std::string& Text, TDateValue& Out) {
    TDateTime Read = 0;
    // The parser may refuse a text by throwing; here that means the same as a false result, so
    // that Write raises its own message naming the column and the format.
    try {
        if (!Parser.TryParseDateTime(Text, "Auto Detect", Read))
            return false;
    } catch (const EKestrova&) {
        return false;
    }
    const std::string Detected = Parser.DetectRawFormat(Text);
    // A detected format that begins with its hour has no date words, so the date in Read is a
    // made-up one. Write uses the flag to refuse date words for such a value.
    Out.HasDate = !(Detected.rfind("hh", 0) == 0 || Detected == "Excel Time");
    const DateTimeParts Parts = DecodeDateTime(Read);
    if (Parts.Year == 0)
        return false;
    Out.Year = Parts.Year;
    Out.Month = Parts.Month;
    Out.Day = Parts.Day;
    Out.Hour = Parts.Hour;
    Out.Minute = Parts.Minute;
    Out.Second = Parts.Second;
    std::string Zone;
    // The parser keeps milliseconds: the fraction is the one written.
    if (SplitAfterSeconds(Text, Out.Fraction, Zone)) {
        if (!Zone.empty()) {
            Out.HasZone = true;
            // Zone text that is no offset is kept as a name. Its offset stays 0 and must not be
            // used, which is why Write looks at ZoneName before it shows or applies an offset.
            if (!ReadOffset(Zone, Out.OffsetMinutes))
                Out.ZoneName = Zone;
        }
    }
    return true;
}

// Drops the sign, which callers write themselves. Fill is the FM mode, in which nothing is padded:
// 7 at width 2 gives "07" without it and "7" with it.
std::string Padded(int64_t Value, size_t Width, bool Fill) {
    const std::string Text = std::to_string(Value < 0 ? -Value : Value);
    return Fill ? Text : ValueFormatInternal::ZeroPad(Text, Width);
}

// A name in the letter case of its word as the server writes it: "MON" gives "MAR", "Mon" "Mar",
// "mon" "mar"; a meridian or era word ("A.M.", "Am") takes the case of its first letter.
std::string InCaseOf(std::string_view Word, const std::string& Name, bool FirstLetterOnly) {
    // The cast is needed because isupper takes no negative values, which a plain char may hold for
    // letters beyond ASCII.
    const auto IsUpper = [](char Letter) {
        return std::isupper(static_cast<unsigned char>(Letter)) != 0;
    };
    const bool Upper = IsUpper(Word[0]);
    // The second letter tells "MON" from "Mon". In "A.M." the second character is a point, so such
    // words need FirstLetterOnly to come out in capitals throughout. Word must not be empty.
    const bool AllUpper = Upper && (FirstLetterOnly || (Word.size() > 1 && IsUpper(Word[1])));
    std::string Out = Name;
    for (size_t Index = 0; Index < Out.size(); ++Index)
        Out[Index] = static_cast<char>((AllUpper || (Upper && Index == 0))
                                           ? std::toupper(static_cast<unsigned char>(Out[Index]))
                                           : std::tolower(static_cast<unsigned char>(Out[Index])));
    return Out;
}

std::string PaddedName(const std::string& Name, bool Fill) {
    // Names are as wide as the longest of their kind ("SEPTEMBER", "WEDNESDAY"), as the server
    // writes them; FM drops the blanks.
    return Fill || Name.size() >= 9 ? Name : Name + std::string(9 - Name.size(), ' ');
}

std::string OrdinalSuffix(int64_t Number, const std::string& Written) {
    // The last two digits decide, as 11 to 13 take "th" whatever their last digit: 21 gives "st",
    // while 11 and 111 give "th".
    const int64_t Last = (Number < 0 ? -Number : Number) % 100;
    std::string Suffix = "th";
    if (Last < 11 || Last > 13) {
        if (Last % 10 == 1)
            Suffix = "st";
        else if (Last % 10 == 2)
            Suffix = "nd";
        else if (Last % 10 == 3)
            Suffix = "rd";
    }
    return std::isupper(static_cast<unsigned char>(Written[0])) ? AsciiUpper(Suffix) : Suffix;
}

// The sign is taken from the whole offset, not from the hours, so -30 minutes gives "-00:30"
// although its hour is 0. Minutes asked for alone carry no sign.
std::string ZoneText(const TDateValue& Date, bool Hours, bool Minutes) {
    const int Offset = Date.OffsetMinutes < 0 ? -Date.OffsetMinutes : Date.OffsetMinutes;
    std::string Text;
    if (Hours)
        Text += std::string(Date.OffsetMinutes < 0 ? "-" : "+") + Padded(Offset / 60, 2, false);
    if (Hours && Minutes)
        Text += ":";
    if (Minutes)
        Text += Padded(Offset % 60, 2, false);
    return Text;
}

// The words matched longest first, as the server's format compiler matches them.
const std::vector<std::string>& WordsByLength() {
    // Callers take the first word that fits, so a word must stand before any shorter word that
    // begins it: "MONTH" before "MON", "DDD" before "DD" before "D". Fractions are not listed
    // because callers read runs of F themselves. DateFormatWords also uses the places of "TZD" and
    // "SS".
    static const std::vector<std::string> Words = {
        "SYYYY", "SSSSS", "MONTH", "Y,YYY", "YYYY", "RRRR", "IYYY", "HH24", "HH12", "A.M.",
        "P.M.",  "A.D.",  "B.C.",  "YYY",   "IYY",  "MON",  "DDD",  "DAY",  "TZH",  "TZM",
        "TZR",   "TZD",   "YY",    "RR",    "IY",   "MM",   "DD",   "DY",   "HH",   "MI",
        "SS",    "AM",    "PM",    "AD",    "BC",   "CC",   "WW",   "IW",   "FM",   "FX",
        "RM",    "Y",     "D",     "J",     "Q",    "W",    "I",    "X"};
    return Words;
}

// Tells which words may carry an ordinal ending. Names, meridians, eras, zones and the mode words
// may not, so a "TH" after them is not taken as their suffix.
bool IsNumberWord(const std::string& Word) {
    static const char* const Names[] = {"MONTH", "MON", "DAY", "DY",   "AM",   "PM",  "A.M.",
                                        "P.M.",  "AD",  "BC",  "A.D.", "B.C.", "TZR", "TZD",
                                        "TZH",   "TZM", "RM",  "FM",   "FX",   "X",   ""};
    for (const char* Name : Names)
        if (Word == Name)
            return false;
    return true;
}

bool IsZoneType(TFieldType Type) {
    return Type == TFieldType::ftTimeStampOffset;
}

// Indexed by the part numbers under which Write counts its losses, so the order here must follow
// theirs.
const char* PartName(int Part) {
    static const char* const Names[] = {"the date",
                                        "the year",
                                        "the century",
                                        "the era (BC)",
                                        "the month",
                                        "the day",
                                        "the time of day",
                                        "the hour",
                                        "the minutes",
                                        "the seconds",
                                        "digits of the fraction of a second",
                                        "the time zone"};
    return Names[Part];
}

} // namespace

bool WritesInDateFormat(const std::string& Format) {
    // Trimmed and compared in capitals, so neither blanks at the ends nor letter case hide one of
    // the names that stand for detection or for no date rather than for a layout.
    const std::string Upper = AsciiUpper(TrimControls(Format));
    return !Upper.empty() && Upper != "AUTO DETECT" && Upper != "DETECT PER RECORD" &&
           Upper != "NOT A DATE" && Upper != "CANNOT DETECT" && !IsShownTextFormat(Format);
}

bool TakesDateFormat(TFieldType Type) {
    switch (Type) {
    // A column of unknown type is let through; whether its values are dates shows only when Write
    // reads them.
    case TFieldType::ftUnknown:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftOraTimeStamp:
    case TFieldType::ftTimeStampOffset:
        return true;
    default:
        return false;
    }
}

const std::vector<std::string>& DateFormatWords() {
    // Built once, on the first call. FF1 to FF9 go in after the last three-letter word and FF
    // among the two-letter ones, which keeps the order longest first; "TH", an ending and no word
    // of its own, comes last.
    static const std::vector<std::string> Words = [] {
        std::vector<std::string> All;
        for (const std::string& Word : WordsByLength()) {
            All.push_back(Word);
            if (Word == "TZD") {
                for (char Digit = '1'; Digit <= '9'; ++Digit)
                    All.push_back(std::string("FF") + Digit);
            } else if (Word == "SS") {
                All.push_back("FF");
            }
        }
        All.push_back("TH");
        return All;
    }();
    return Words;
}

std::string DateFormatInOwnSpelling(const std::string& Format) {
    const std::string Upper = AsciiUpper(Format);
    // Spreadsheet and ISODATE kinds are names of whole formats, not rows of words, so they are
    // returned as written.
    if (!WritesInDateFormat(Format) || Upper.find("EXCEL") != std::string::npos ||
        Upper.find("ISODATE") != std::string::npos)
        return Format;
    // Upper case too: the fill and exact modes and the ISO years, which are no words of the
    // language's own and which its runs of f and yy would otherwise take in.
    static const char* const UpperWords[] = {"TZR",  "TZH",  "TZM",  "TZD", "AM",   "PM",
                                             "A.M.", "P.M.", "AD",   "BC",  "A.D.", "B.C.",
                                             "FM",   "FX",   "IYYY", "IYY", "IY",   "I"};
    std::string Out;
    Out.reserve(Format.size());
    for (size_t At = 0; At < Format.size();) {
        // Quoted text is copied with its quotes and its letter case, since it is written out
        // literally. A quote that is not closed runs to the end of the format.
        if (Format[At] == '"') {
            const size_t Close = Format.find('"', At + 1);
            const size_t End = Close == std::string::npos ? Format.size() : Close + 1;
            Out.append(Format, At, End - At);
            At = End;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(Format[At]))) {
            Out += Format[At++];
            continue;
        }
        // A fraction: a run of f, or FF with its count of digits.
        size_t Length = 0;
        // FM and FX also begin with F and must not be taken for a fraction. Upper has the same
        // length as Format, so one position serves both.
        if (Upper[At] == 'F' && Upper.compare(At, 2, "FM") != 0 &&
            Upper.compare(At, 2, "FX") != 0) {
            while (At + Length < Upper.size() && Upper[At + Length] == 'F')
                ++Length;
            // The digit belongs to the fraction only after exactly two letters: "FF3" is taken
            // whole and becomes "ff3", while "FFF3" leaves its digit to be copied as text.
            if (Length == 2 && At + 2 < Upper.size() && Upper[At + 2] >= '1' &&
                Upper[At + 2] <= '9')
                ++Length;
        }
        bool InUpper = false;
        if (Length == 0)
            for (const std::string& Word : WordsByLength())
                if (Upper.compare(At, Word.size(), Word) == 0) {
                    Length = Word.size();
                    InUpper = std::any_of(std::begin(UpperWords), std::end(UpperWords),
                                          [&](const char* Name) { return Word == Name; });
                    break;
                }
        if (Length == 0) {
            // A letter of no word ("T" between the date and the time, "GMT", "UTC").
            Out += Format[At++];
            continue;
        }
        const std::string Word = Format.substr(At, Length);
        Out += InUpper ? AsciiUpper(Word) : AsciiLower(Word);
        At += Length;
        // The ordinal after a number ("DDTH"); "ddThh24" is the language's "T" before hh.
        if (!InUpper && Upper.compare(At, 2, "TH") == 0 && Upper.compare(At, 3, "THH") != 0 &&
            IsNumberWord(AsciiUpper(Word))) {
            Out += "th";
            // "TH" is taken here together with its number, so "DDTH" becomes "ddth". In "DDTHH24"
            // the test fails, the "T" is copied as a letter of no word, and the result is
            // "ddThh24".
            At += 2;
        }
    }
    return Out;
}

// Compiles the format at once but does not throw for a bad one: the reason is kept in FRefusal and
// raised by Write. FractionDigits is the number of digits that a bare FF shows.
TDateValueFormat::TDateValueFormat(std::string Format, std::string Column, TFieldType Type,
                                   int FractionDigits)
    : FFormat(std::move(Format)), FColumn(std::move(Column)), FType(Type),
      FFractionDigits(FractionDigits) {
    Compile();
}

bool TDateValueFormat::NamesNoDay() const {
    if (FSerial)
        return FSerialKind == "EXCEL TIME";
    // A format whose words could not all be read is refused for that; an unload's refusals
    // (hh without AM, a zone word) are no matter to a load.
    if (!FShowsKnown)
        return false;
    // Without any year no calendar day can be fixed, as with "hh24:mi".
    if (!FShows.Year4 && !FShows.YearPart)
        return true;
    // A year with finer parts but no month, as in "yyyy hh24", leaves a gap and names no day.
    // "yyyy" and "yyyy-mm" have no such gap and give false.
    const bool MoreThanYear =
        FShows.Day || FShows.Hour || FShows.Minute || FShows.Second || FShows.FractionDigits > 0;
    return !FShows.Month && MoreThanYear;
}

// Compares whole words in their capital spelling, so a format with "YYYY" does not count as having
// "YY".
bool TDateValueFormat::Has(const char* Word) const {
    for (const TToken& Token : FTokens)
        if (Token.Word == Word)
            return true;
    return false;
}

// Cuts the format into tokens that Write later goes through for each value. A token with an empty
// Word is literal text; otherwise Word holds the capital spelling to compare and Text the spelling
// in the format, whose letter case steers names. A return before the end leaves FShowsKnown unset.
void TDateValueFormat::Compile() {
    const std::string Trimmed = TrimControls(FFormat);
    const std::string Kind = AsciiUpper(Trimmed);
    if (Kind == "EXCEL DATE" || Kind == "EXCEL DATETIME" || Kind == "EXCEL TIME") {
        // Serial kinds have no tokens; Write handles them in a branch of its own.
        FSerial = true;
        FSerialKind = Kind;
        return;
    }
    // ISODATE stands for a full ISO layout. Its closing "Z" sets FInUtc below, so zoned values are
    // shifted to UTC; messages still show the format as it was given.
    const std::string Written =
        Kind.find("ISODATE") != std::string::npos ? "yyyy-mm-ddThh24:mi:ss.fffZ" : FFormat;
    const std::string Upper = AsciiUpper(Written);
    // Keeps the first reason only, so a later check cannot hide the cause found first.
    const auto Refuse = [&](const std::string& Why) {
        if (FRefusal.empty())
            FRefusal = "The date format " + FFormat + " of column " + FColumn + " " + Why;
    };
    // Neighbouring pieces of text are joined into one token; a new one is started only after a
    // word or at the beginning.
    const auto Literal = [&](std::string_view Text) {
        if (FTokens.empty() || !FTokens.back().Word.empty())
            FTokens.push_back(TToken());
        FTokens.back().Text += Text;
    };
    // Switched by each FM and copied into the words after it: in "FMDD FMMM" the day is written
    // without padding and the month with it.
    bool Fill = false;
    for (size_t At = 0; At < Written.size();) {
        const char Letter = Written[At];
        if (Letter == '"') {
            const size_t Close = Written.find('"', At + 1);
            if (Close == std::string::npos) {
                Refuse("opens a quoted text that it does not close");
                return;
            }
            Literal(std::string_view(Written).substr(At + 1, Close - At - 1));
            At = Close + 1;
            continue;
        }
        // Punctuation and blanks stand for themselves. A loose digit does not: it fits no word and
        // ends in the refusal below.
        if (!std::isalnum(static_cast<unsigned char>(Letter))) {
            Literal(std::string_view(Written).substr(At, 1));
            ++At;
            continue;
        }
        TToken Token;
        // The language writes a fraction as a run of f (fff is three digits); FF alone shows the
        // digits the type holds, FF1 to FF9 as many as they say.
        if (Upper[At] == 'F' && Upper.compare(At, 2, "FM") != 0 &&
            Upper.compare(At, 2, "FX") != 0) {
            size_t Run = 0;
            while (At + Run < Upper.size() && Upper[At + Run] == 'F')
                ++Run;
            // The digits come from the number in "ff3", from the length of a run such as "fff", or
            // from FFractionDigits for a bare "ff". A run of ten or more empties Word again and is
            // refused below as an unknown word.
            Token.Word = "FF";
            Token.Text = Written.substr(At, Run);
            if (Run == 2 && At + 2 < Upper.size() && Upper[At + 2] >= '1' && Upper[At + 2] <= '9') {
                Token.Digits = Upper[At + 2] - '0';
                Token.Text += Upper[At + 2];
                ++Run;
            } else if (Run == 2) {
                Token.Digits = FFractionDigits;
            } else if (Run <= 9) {
                Token.Digits = static_cast<int>(Run);
            } else {
                Token.Word.clear();
            }
            if (!Token.Word.empty()) {
                At += Run;
                FTokens.push_back(Token);
                continue;
            }
        }
        for (const std::string& Word : WordsByLength())
            if (Upper.compare(At, Word.size(), Word) == 0) {
                Token.Word = Word;
                Token.Text = Written.substr(At, Word.size());
                break;
            }
        if (Token.Word.empty()) {
            // The language's "T" between the date and the time, and the "Z" of a time in UTC.
            if (Letter == 'T') {
                Literal("T");
                ++At;
                continue;
            }
            // Only a "Z" at the very end means UTC. It is written as text, and FInUtc makes Write
            // shift the time to match it.
            if (Letter == 'Z' && At + 1 == Written.size()) {
                Literal("Z");
                FInUtc = true;
                ++At;
                continue;
            }
            size_t Start = At;
            // Widens to the whole run of letters so that the message names what the user wrote: in
            // "foo" the "f" is first taken as a fraction and the failure comes at "o", but the
            // message says "foo".
            while (Start > 0 && std::isalpha(static_cast<unsigned char>(Written[Start - 1])) &&
                   Written[Start - 1] != '"')
                --Start;
            size_t End = At;
            while (End < Written.size() && std::isalpha(static_cast<unsigned char>(Written[End])))
                ++End;
            Refuse("holds the word \"" + Written.substr(Start, End - Start) +
                   "\", which is no word of a date format (text to write as it stands goes "
                   "between double quotes)");
            return;
        }
        At += Token.Word.size();
        if (Token.Word == "FM") {
            Fill = !Fill;
            continue;
        }
        // The exact mode puts nothing into the output, so it leaves no token.
        if (Token.Word == "FX")
            continue;
        // X is the decimal separator and is written as a point.
        if (Token.Word == "X") {
            Literal(".");
            continue;
        }
        Token.FillMode = Fill;
        // An ordinal after a number ("DDTH" 15TH); "ddThh24" is the language's "T" before hh.
        if (IsNumberWord(Token.Word) && Upper.compare(At, 2, "TH") == 0 &&
            Upper.compare(At, 3, "THH") != 0 &&
            (std::isupper(static_cast<unsigned char>(Written[At])) != 0) ==
                (std::isupper(static_cast<unsigned char>(Written[At + 1])) != 0)) {
            // Keeps the spelling because OrdinalSuffix takes its letter case from it. Both letters
            // must share one case, which the "Th" of a mixed spelling does not.
            Token.Suffix = Written.substr(At, 2);
            At += 2;
        }
        FTokens.push_back(Token);
    }
    // Checked after the loop because the meridian may stand before or after the hour. Refusals
    // from here on do not end the method: FShows is still filled, and NamesNoDay needs it even for
    // a format that Write will refuse.
    if ((Has("HH") || Has("HH12")) && !Has("AM") && !Has("PM") && !Has("A.M.") && !Has("P.M."))
        Refuse("shows the hour on the 12-hour clock (hh) without AM or PM: 00:30 and 12:30 would "
               "both be written 12:30; use hh24, or add AM");
    const bool ShowsZone = Has("TZH") || Has("TZM") || Has("TZR") || Has("TZD");
    // For an unknown type the question is left to Write, which refuses the single value that has
    // no zone.
    if (ShowsZone && FType != TFieldType::ftUnknown && !IsZoneType(FType)) {
        for (const TToken& Token : FTokens)
            if (Token.Word.rfind("TZ", 0) == 0) {
                Refuse("shows a time zone (" + Token.Text +
                       "), which the values of the column do not have");
                break;
            }
    }
    // Reached only when the words were read to the end, which is what NamesNoDay relies on.
    FShowsKnown = true;
    FShows.ZoneWord = ShowsZone;
    FShows.ZoneHours = Has("TZH");
    FShows.ZoneMinutes = Has("TZM");
    FShows.ZoneRegion = Has("TZR");
    // J gives a complete day by itself, so it counts as year, era, month and day. In the same way
    // DDD covers month and day, and SSSSS covers hour, minute and second.
    FShows.Year4 = Has("YYYY") || Has("SYYYY") || Has("RRRR") || Has("Y,YYY") || Has("J");
    FShows.YearPart = Has("YYY") || Has("YY") || Has("RR") || Has("Y");
    FShows.ThreeDigitYear = Has("YYY");
    FShows.TwoDigitYear = Has("YY") || Has("RR");
    FShows.Era = Has("SYYYY") || Has("BC") || Has("AD") || Has("B.C.") || Has("A.D.") || Has("J");
    FShows.Month = Has("MM") || Has("MON") || Has("MONTH") || Has("RM") || Has("DDD") || Has("J");
    FShows.Day = Has("DD") || Has("DDD") || Has("J");
    FShows.Hour = Has("HH24") || Has("HH") || Has("HH12") || Has("SSSSS");
    FShows.Minute = Has("MI") || Has("SSSSS");
    FShows.Second = Has("SS") || Has("SSSSS");
    // With several fractions in one format the longest decides what is lost.
    for (const TToken& Token : FTokens)
        if (Token.Word == "FF")
            FShows.FractionDigits = std::max(FShows.FractionDigits, Token.Digits);
    // The shift to UTC holds only if no zone word is present; a format that shows the zone writes
    // the local time beside it.
    if (!ShowsZone && FInUtc)
        return;
    FInUtc = false;
}

std::string TDateValueFormat::Write(TDateFormatParser& Parser, const std::string& Value) {
    // The refusal found by Compile is raised here, before the value is looked at.
    if (!FRefusal.empty())
        throw EKestrova(FRefusal);
    const std::string Text = TrimControls(Value);
    TDateValue Date;
    // The program's own layout goes first because it keeps years before 1, long fractions and
    // region names from the text itself; the parser is asked only when that fails.
    if (!ReadProgramLayout(Text, Date) && !ReadOtherLayout(Parser, Text, Date))
        throw EKestrova("The value " + Value + " of column " + FColumn +
                        " is no date that the date format " + FFormat + " could show");
    // An empty fraction and one of zeros both count as none, so "12:00:00.000" loses nothing.
    const auto NoFraction = [&] {
        return Date.Fraction.find_first_not_of('0') == std::string::npos;
    };
    if (FSerial) {
        // Days since 1899-12-30; before March 1900 one day less, as the sheets count a 29 February
        // 1900 that never was.
        const int64_t Day = DaysFromCivil(Date.Year, Date.Month, Date.Day);
        // Worked through: 1900-01-01 is 2 days after the base and becomes 1, 1900-02-28 is 60 and
        // becomes 59, and 1900-03-01 keeps its 61. The number 60 is left for the day that never
        // was.
        int64_t Serial = Day - DaysFromCivil(1899, 12, 30);
        if (Day < DaysFromCivil(1900, 3, 1))
            --Serial;
        const bool TimeAlone = FSerialKind == "EXCEL TIME";
        // A time alone needs no serial day, so neither the lower limit nor a missing date matters
        // to it.
        if (!TimeAlone && (Serial < 1 || !Date.HasDate))
            throw EKestrova("The value " + Value + " of column " + FColumn +
                            " is no date that the date format " + FFormat +
                            " could show: a sheet's days begin on 1900-01-01");
        const int Seconds = Date.Hour * 3600 + Date.Minute * 60 + Date.Second;
        // A serial number has no place for a zone, and the fraction of a second does not enter
        // Seconds, so both are counted as left out.
        if (Date.HasZone)
            ++FLeftOut[Zone];
        if (!NoFraction())
            ++FLeftOut[Fraction];
        if (FSerialKind == "EXCEL DATE") {
            if (Seconds != 0)
                ++FLeftOut[Time];
            return std::to_string(Serial);
        }
        if (TimeAlone && Date.HasDate)
            ++FLeftOut[TPart::Date];
        char Buffer[64];
        // The time is a share of the day: 2021-03-04 12:00 is 44259 + 43200 / 86400. One second is
        // about 0.0000116, so nine decimals keep seconds apart.
        std::snprintf(Buffer, sizeof Buffer, "%.9f",
                      (TimeAlone ? 0.0 : static_cast<double>(Serial)) + Seconds / 86400.0);
        std::string Out = Buffer;
        // Takes off the closing zeros and then a bare point: "44259.500000000" becomes "44259.5"
        // and "44259.000000000" becomes "44259". The point stops the loop before it can reach
        // zeros of the whole number.
        while (Out.back() == '0')
            Out.pop_back();
        if (Out.back() == '.')
            Out.pop_back();
        return Out;
    }
    const bool ShowsZoneWord = FShows.ZoneWord;
    if (Date.HasZone && FInUtc) {
        // Only the region's name is known, not its offset, so there is nothing to shift by.
        if (!Date.ZoneName.empty())
            throw EKestrova("The value " + Value + " of column " + FColumn +
                            " holds a time zone named " + Date.ZoneName +
                            ", which the date format " + FFormat + " cannot show in UTC");
        // The instant in UTC: the day and the minutes shifted by the offset.
        const int64_t Minutes =
            (DaysFromCivil(Date.Year, Date.Month, Date.Day) * 1440 + Date.Hour * 60 + Date.Minute) -
            Date.OffsetMinutes;
        // Division in C++ cuts toward zero, so negative minutes are first lowered to round down.
        // 1970-01-01 00:30 at +02:00 is 30 - 120 = -90 minutes, which gives day -1 and leaves 1350
        // minutes: 22:30 on 1969-12-31.
        const int64_t Days = (Minutes >= 0 ? Minutes : Minutes - 1439) / 1440;
        CivilFromDays(Days, Date.Year, Date.Month, Date.Day);
        Date.Hour = static_cast<int>((Minutes - Days * 1440) / 60);
        Date.Minute = static_cast<int>((Minutes - Days * 1440) % 60);
        Date.OffsetMinutes = 0;
    }
    if (ShowsZoneWord && !Date.HasZone)
        throw EKestrova("The value " + Value + " of column " + FColumn +
                        " has no time zone, which the date format " + FFormat + " shows");
    // TZR can show a region by its name, but TZH and TZM need numbers, and writing the unset
    // offset would show a false "+00".
    if (ShowsZoneWord && !Date.ZoneName.empty() && (FShows.ZoneHours || FShows.ZoneMinutes))
        throw EKestrova("The value " + Value + " of column " + FColumn +
                        " holds a time zone named " + Date.ZoneName +
                        ", whose offset the date "
                        "format " +
                        FFormat + " cannot show");

    const int64_t Days = DaysFromCivil(Date.Year, Date.Month, Date.Day);
    // The year as people write it, without its era: -43 gives 44.
    const int64_t YearDigits = Date.Year < 1 ? 1 - Date.Year : Date.Year;
    // Day 0 of the count, 1970-01-01, was a Thursday, hence the 4. The added 7 keeps the result in
    // range for earlier days: day -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    const int WeekDay = static_cast<int>(((Days % 7) + 7 + 4) % 7); // 0 is Sunday
    const int64_t DayOfYear = Days - DaysFromCivil(Date.Year, 1, 1) + 1;
    // The ISO week: the one of its Thursday, whose year is the ISO year.
    const int64_t Thursday = Days + 3 - ((WeekDay + 6) % 7);
    int64_t IsoYear = 0;
    int IsoMonth = 1;
    int IsoDay = 1;
    CivilFromDays(Thursday, IsoYear, IsoMonth, IsoDay);
    // 2021-01-01 is a Friday; its Thursday is 2020-12-31, day 365 counted from 0, so the week is
    // 365 / 7 + 1 = 53 of the ISO year 2020.
    const int64_t IsoWeek = (Thursday - DaysFromCivil(IsoYear, 1, 1)) / 7 + 1;
    const bool Afternoon = Date.Hour >= 12;

    static const char* const Months[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                         "MAY",       "JUNE",     "JULY",     "AUGUST",
                                         "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
    static const char* const WeekDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                           "THURSDAY", "FRIDAY", "SATURDAY"};
    static const char* const Romans[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                         "VII", "VIII", "IX",  "X",  "XI", "XII"};
    std::string Out;
    for (const TToken& Token : FTokens) {
        const std::string& Word = Token.Word;
        const bool Fill = Token.FillMode;
        if (Word.empty()) {
            Out += Token.Text;
            continue;
        }
        // A word missing from this list counts as a date word, so a new time word must be added
        // here to work for a time of day alone.
        if (!Date.HasDate && Word != "HH24" && Word != "HH" && Word != "HH12" && Word != "MI" &&
            Word != "SS" && Word != "SSSSS" && Word != "FF" && Word != "AM" && Word != "PM" &&
            Word != "A.M." && Word != "P.M." && Word.rfind("TZ", 0) != 0)
            throw EKestrova("The value " + Value + " of column " + FColumn +
                            " is a time of day without a date, which the date format " + FFormat +
                            " would show with a made-up one");
        // Kept beside the text because the ordinal ending is chosen from the value, not from its
        // padded form.
        int64_t Number = 0;
        std::string Shown;
        if (Word == "SYYYY") {
            // Years before 1 carry their era as a sign: -43 is written "-0044".
            Shown = (Date.Year < 1 ? "-" : "") + Padded(YearDigits, 4, Fill);
        } else if (Word == "YYYY" || Word == "RRRR") {
            Number = YearDigits;
            Shown = Padded(Number, 4, Fill);
        } else if (Word == "Y,YYY") {
            // The last three digits are padded even in FM mode, since dropping a zero would change
            // the number: 2005 is "2,005".
            Shown = std::to_string(YearDigits / 1000) + "," + Padded(YearDigits % 1000, 3, false);
        } else if (Word == "YYY" || Word == "IYY") {
            // The two years part around New Year: for 2021-01-01, YYY gives "021" and IYY gives
            // "020".
            Number = (Word == "YYY" ? YearDigits : IsoYear) % 1000;
            Shown = Padded(Number, 3, Fill);
        } else if (Word == "YY" || Word == "RR" || Word == "IY") {
            Number = (Word == "IY" ? IsoYear : YearDigits) % 100;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "Y" || Word == "I") {
            Number = (Word == "Y" ? YearDigits : IsoYear) % 10;
            Shown = std::to_string(Number);
        } else if (Word == "IYYY") {
            Number = IsoYear;
            Shown = Padded(Number, 4, Fill);
        } else if (Word == "MM") {
            Number = Date.Month;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "MON") {
            Shown = InCaseOf(Token.Text, std::string(Months[Date.Month - 1]).substr(0, 3), false);
        } else if (Word == "MONTH") {
            Shown = PaddedName(InCaseOf(Token.Text, Months[Date.Month - 1], false), Fill);
        } else if (Word == "RM") {
            const std::string Roman = InCaseOf(Token.Text, Romans[Date.Month - 1], true);
            // Four is the width of the longest numeral, "VIII".
            Shown = Fill ? Roman : Roman + std::string(4 - Roman.size(), ' ');
        } else if (Word == "DD") {
            Number = Date.Day;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "DDD") {
            Number = DayOfYear;
            Shown = Padded(Number, 3, Fill);
        } else if (Word == "D") {
            // Sunday is 1 and Saturday 7, whatever the locale's first day of the week.
            Number = WeekDay + 1;
            Shown = std::to_string(Number);
        } else if (Word == "DAY") {
            Shown = PaddedName(InCaseOf(Token.Text, WeekDays[WeekDay], false), Fill);
        } else if (Word == "DY") {
            Shown = InCaseOf(Token.Text, std::string(WeekDays[WeekDay]).substr(0, 3), false);
        } else if (Word == "J") {
            // Moves the day count to the Julian day number, in which 1970-01-01 is 2440588.
            Number = Days + 2440588;
            Shown = std::to_string(Number);
        } else if (Word == "Q") {
            Number = (Date.Month - 1) / 3 + 1;
            Shown = std::to_string(Number);
        } else if (Word == "W") {
            // Weeks of the month are blocks of seven days from the 1st, not calendar weeks: day 7
            // is in week 1 and day 8 in week 2. WW counts the same way from 1 January.
            Number = (Date.Day - 1) / 7 + 1;
            Shown = std::to_string(Number);
        } else if (Word == "WW") {
            Number = (DayOfYear - 1) / 7 + 1;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "IW") {
            Number = IsoWeek;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "CC") {
            // A century ends with its hundredth year: 2000 gives 2099 / 100 = 20 and 2001 gives
            // 21.
            Number = (YearDigits + 99) / 100;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "HH24") {
            Number = Date.Hour;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "HH" || Word == "HH12") {
            // The 12-hour clock has no 0: hours 0 and 12 both show 12, and 15 shows 3.
            Number = Date.Hour % 12 == 0 ? 12 : Date.Hour % 12;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "MI") {
            Number = Date.Minute;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "SS") {
            Number = Date.Second;
            Shown = Padded(Number, 2, Fill);
        } else if (Word == "SSSSS") {
            Number = Date.Hour * 3600 + Date.Minute * 60 + Date.Second;
            // The seconds of the day as the server writes them, without leading zeros.
            Shown = std::to_string(Number);
        } else if (Word == "FF") {
            // Cut, not rounded, as the server cuts it.
            std::string Digits = Date.Fraction.substr(
                0, std::min(Date.Fraction.size(), static_cast<size_t>(Token.Digits)));
            // Missing digits are added on the right, where they do not change the value: "5" at
            // three digits is "500", and "123456" is cut to "123".
            Shown = Digits + std::string(static_cast<size_t>(Token.Digits) - Digits.size(), '0');
        } else if (Word == "AM" || Word == "PM") {
            // Either word may stand in the format; the value decides which is written and the word
            // lends only its letter case, so "am" at 15:00 gives "pm".
            Shown = InCaseOf(Token.Text, Afternoon ? "PM" : "AM", true);
        } else if (Word == "A.M." || Word == "P.M.") {
            Shown = InCaseOf(Token.Text, Afternoon ? "P.M." : "A.M.", true);
        } else if (Word == "AD" || Word == "BC") {
            Shown = InCaseOf(Token.Text, Date.Year < 1 ? "BC" : "AD", true);
        } else if (Word == "A.D." || Word == "B.C.") {
            Shown = InCaseOf(Token.Text, Date.Year < 1 ? "B.C." : "A.D.", true);
        } else if (Word == "TZH") {
            Shown = ZoneText(Date, true, false);
        } else if (Word == "TZM") {
            Shown = ZoneText(Date, false, true);
        } else if (Word == "TZR") {
            // Shows the region's name if there is one, else the offset in full, such as "+02:00".
            Shown = Date.ZoneName.empty() ? ZoneText(Date, true, true) : Date.ZoneName;
        }
        // TZD: the server writes no daylight-saving name for a zone given as an offset, +00:00
        // included, nor for a region.
        Out += Shown;
        if (!Token.Suffix.empty())
            Out += OrdinalSuffix(Number, Token.Suffix);
    }

    // What the format leaves out, each part counted once per value, the coarsest only.
    const bool Year4 = FShows.Year4;
    const bool YearPart = FShows.YearPart;
    const bool ShowsMonth = FShows.Month;
    const bool ShowsDay = FShows.Day;
    if (Date.HasDate) {
        if (!Year4 && !YearPart && !ShowsMonth && !ShowsDay) {
            ++FLeftOut[TPart::Date];
        } else {
            if (!Year4 && !YearPart) {
                // Without any year digits the year itself is counted, and the century is not
                // counted on top of it.
                ++FLeftOut[Year];
            } else if (!Year4) {
                // A shortened year is lost only if it would be read back as another one. With 2025
                // as the current year, 1987 written by "yyy" comes back as 2000 + 987 = 2987 and
                // is counted. The outcome therefore depends on the day of the run.
                const int64_t Current = DecodeDateTime(Now()).Year;
                int64_t Back = 0;
                if (FShows.ThreeDigitYear)
                    Back = Current / 1000 * 1000 + YearDigits % 1000;
                else if (FShows.TwoDigitYear)
                    Back = TDateFormatParser::TwoDigitYear(static_cast<int>(YearDigits % 100),
                                                           static_cast<int>(Current));
                else
                    Back = Current / 10 * 10 + YearDigits % 10;
                if (Back != Date.Year)
                    ++FLeftOut[Century];
            } else if (Date.Year < 1 && !FShows.Era) {
                // The digits alone would read as a year after Christ.
                ++FLeftOut[Era];
            }
            if (!ShowsMonth)
                ++FLeftOut[Month];
            // A missing day is no loss on the 1st, the day a month alone is taken to mean; a
            // missing month is counted even for January.
            if (!ShowsDay && Date.Day != 1)
                ++FLeftOut[Day];
        }
    }
    const bool ShowsHour = FShows.Hour;
    const bool ShowsMinute = FShows.Minute;
    const bool ShowsSecond = FShows.Second;
    const int FractionShown = FShows.FractionDigits;
    // Only digits past the shown ones that are not 0 count: at two digits "120" loses nothing and
    // "123" does.
    const bool FractionLost = Date.Fraction.size() > static_cast<size_t>(FractionShown) &&
                              Date.Fraction.find_first_not_of(
                                  '0', static_cast<size_t>(FractionShown)) != std::string::npos;
    // A format without time words counts one lost time of day instead of its parts, and midnight
    // counts as nothing lost.
    if (!ShowsHour && !ShowsMinute && !ShowsSecond && FractionShown == 0) {
        if (Date.Hour != 0 || Date.Minute != 0 || Date.Second != 0 || !NoFraction())
            ++FLeftOut[Time];
    } else {
        if (!ShowsHour && Date.Hour != 0)
            ++FLeftOut[Hour];
        if (!ShowsMinute && Date.Minute != 0)
            ++FLeftOut[Minute];
        if (!ShowsSecond && Date.Second != 0)
            ++FLeftOut[Second];
        if (FractionLost)
            ++FLeftOut[Fraction];
    }
    // A value shifted to UTC keeps its instant and is not counted. TZR shows the whole zone; TZH
    // alone is enough for full hours but loses the 30 minutes of +05:30; TZM or TZD alone does not
    // show the zone.
    if (Date.HasZone && !FInUtc &&
        (!ShowsZoneWord || (!FShows.ZoneRegion && !FShows.ZoneHours) ||
         (!FShows.ZoneRegion && !FShows.ZoneMinutes && Date.OffsetMinutes % 60 != 0)))
        ++FLeftOut[Zone];
    return Out;
}

std::string TDateValueFormat::TakeLeftOutText() {
    std::string Parts;
    // Runs in the order of the part numbers, of which Zone is the last; a part added after it
    // would not be reported.
    for (int Part = 0; Part <= Zone; ++Part) {
        const int64_t Count = FLeftOut[static_cast<size_t>(Part)];
        if (Count == 0)
            continue;
        if (!Parts.empty())
            Parts += ", ";
        Parts += std::string(PartName(Part)) + " of " + std::to_string(Count) +
                 (Count == 1 ? " value" : " values");
    }
    // Starts the counts afresh, so each call reports the values written since the one before, and
    // a second call in a row returns an empty text.
    FLeftOut.fill(0);
    if (Parts.empty())
        return {};
    return "The date format " + FFormat + " of column " + FColumn + " left out " + Parts +
           ": they are written as far as the format shows them.";
}

std::string WriteDateValue(TDateFormatParser& Parser, const std::string& Value,
                           const std::string& Format, const std::string& Column) {
    // The type and the fraction digits are left to the constructor's defaults. The counts of
    // left-out parts vanish with this object, so a caller who wants them reported must keep a
    // TDateValueFormat of its own, which also avoids compiling the format anew for each value.
    TDateValueFormat Written(Format, Column);
    return Written.Write(Parser, Value);
}
