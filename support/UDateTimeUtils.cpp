// Texts of durations, dates and times, and the date tags of file names.
#include "support/UDateTimeUtils.h"
#include "platform/text/TextBasics.h"

#include <cmath>
#include <cstdio>

// Turns durations and moments into text and fills the date tags of file names. The stamp and ISO
// functions decode the moment once and hand its parts to shared date and time formatters,
// differing only in separators and in which parts they show. Tag replacement also decodes once,
// then runs one pass per tag over its own copy of the text. Nothing is kept between calls.
std::string MillisecondsToText(double Milliseconds, bool WithMilliseconds) {
    // Written as a negated test so that NaN, for which every comparison is false, also becomes
    // zero and never reaches the integer casts below.
    if (!(Milliseconds > 0))
        Milliseconds = 0;
    // With milliseconds shown, whole milliseconds are counted first so that a rest like 999.6
    // carries into the seconds instead of showing a four-digit millisecond field.
    double Rest = WithMilliseconds ? std::nearbyint(Milliseconds) : Milliseconds;
    long long Hours = 0;
    long long Minutes = 0;
    // 3725500 ms leaves 125500 after 1 hour and 5500 after 2 minutes, giving "01:02:05.500", or
    // "01:02:06" without milliseconds.
    if (Rest >= 3600000) {
        Hours = static_cast<long long>(std::floor(Rest / 3600000));
        Rest -= static_cast<double>(Hours) * 3600000;
    }
    if (Rest >= 60000) {
        Minutes = static_cast<long long>(std::floor(Rest / 60000));
        Rest -= static_cast<double>(Minutes) * 60000;
    }
    char Buffer[64];
    if (WithMilliseconds) {
        long long Seconds = static_cast<long long>(std::floor(Rest / 1000));
        long long Millis =
            static_cast<long long>(std::nearbyint(Rest - static_cast<double>(Seconds) * 1000));
        std::snprintf(Buffer, sizeof Buffer, "%.2lld:%.2lld:%.2lld.%.3lld", Hours, Minutes, Seconds,
                      Millis);
    } else {
        // Rounded half to even, so a rest of 59500 ms or more shows as 60 seconds.
        long long Seconds = static_cast<long long>(std::nearbyint(Rest / 1000));
        std::snprintf(Buffer, sizeof Buffer, "%.2lld:%.2lld:%.2lld", Hours, Minutes, Seconds);
    }
    return Buffer;
}

double EstimateRemaining(double ElapsedMilliseconds, double Done, double Total) {
    if (Done == 0 || Total == 0)
        return 0;
    // Elapsed time over the finished fraction projects the whole duration at the pace so far. The
    // result is not clamped: (1000, 200, 100) gives -500.
    return ElapsedMilliseconds / (Done / Total) - ElapsedMilliseconds;
}

/// Replaces every occurrence of the lower-case Tag in Text, ignoring letter case.
static void ReplaceTagIgnoringCase(std::string& Text, const std::string& Tag,
                                   const std::string& Value) {
    std::string Result;
    size_t Index = 0;
    while (Index < Text.size()) {
        // The length test comes first so that the comparison never indexes past the end of Text.
        bool Found = Index + Tag.size() <= Text.size();
        for (size_t Offset = 0; Found && Offset < Tag.size(); ++Offset)
            Found = AsciiLowerChar(Text[Index + Offset]) == Tag[Offset];
        if (Found) {
            // Index moves only through the old text, so an inserted Value is not searched again.
            Result += Value;
            Index += Tag.size();
        } else {
            Result += Text[Index++];
        }
    }
    Text = std::move(Result);
}

static std::string TwoDigits(int Value) {
    char Buffer[16];
    // The precision pads with zeros and does not cut: 7 gives "07", 123 stays "123".
    std::snprintf(Buffer, sizeof Buffer, "%.2d", Value);
    return Buffer;
}

std::string ReplaceDateTimeTags(const std::string& Text) {
    if (Text.find('#') == std::string::npos)
        return Text;
    return ReplaceDateTimeTags(Text, Now());
}

std::string ReplaceDateTimeTags(const std::string& Text, TDateTime At) {
    if (Text.find('#') == std::string::npos)
        return Text;
    DateTimeParts Parts = DecodeDateTime(At);
    char Year[16];
    std::snprintf(Year, sizeof Year, "%.4d", Parts.Year);
    std::string Result = Text;
    // The passes share one string, so neighbouring tags need their own "#" signs: in "#yyyy#mm#"
    // the year pass takes the middle one and "mm#" stays as text.
    ReplaceTagIgnoringCase(Result, "#yyyy#", Year);
    ReplaceTagIgnoringCase(Result, "#mm#", TwoDigits(Parts.Month));
    ReplaceTagIgnoringCase(Result, "#dd#", TwoDigits(Parts.Day));
    ReplaceTagIgnoringCase(Result, "#hh#", TwoDigits(Parts.Hour));
    ReplaceTagIgnoringCase(Result, "#mi#", TwoDigits(Parts.Minute));
    ReplaceTagIgnoringCase(Result, "#ss#", TwoDigits(Parts.Second));
    return Result;
}

static std::string DatePart(const DateTimeParts& Parts, char Separator) {
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%.4d%c%.2d%c%.2d", Parts.Year, Separator, Parts.Month,
                  Separator, Parts.Day);
    return Buffer;
}

static std::string TimePart(const DateTimeParts& Parts, char Separator) {
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%.2d%c%.2d%c%.2d", Parts.Hour, Separator, Parts.Minute,
                  Separator, Parts.Second);
    return Buffer;
}

std::string DateTimeToFileStamp(TDateTime Value) {
    DateTimeParts Parts = DecodeDateTime(Value);
    // Fixed widths make the stamps of four-digit years sort by time as plain text, as in
    // "2024_03_05_07_08_09".
    return DatePart(Parts, '_') + "_" + TimePart(Parts, '_');
}

std::string DateToIsoStr(TDateTime Value) {
    return DatePart(DecodeDateTime(Value), '-');
}

std::string TimeToIsoStr(TDateTime Value) {
    return TimePart(DecodeDateTime(Value), ':');
}

std::string DateTimeToIsoStr(TDateTime Value) {
    DateTimeParts Parts = DecodeDateTime(Value);
    return DatePart(Parts, '-') + " " + TimePart(Parts, ':');
}
