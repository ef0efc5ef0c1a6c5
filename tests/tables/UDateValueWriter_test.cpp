// Guards the writing of date values in a date format of the language: every token, the source
// layouts a value comes in, and the parts a format cannot show, which refuse the value.
#include "tables/UDateValueWriter.h"

#include "tables/UDateFormatParser.h"
#include "platform/base/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

struct TCase {
    std::string Value;
    std::string Format;
    /// The text written; empty when the value is refused.
    std::string Written;
    /// A part of the refusal's message.
    std::string Reason;
};

TEST(DateValueWriterTest, WritesEachValueInTheFormatOrRefusesThePartItCannotShow) {
    auto Parser = CreateDateFormatParser("");
    const std::vector<TCase> Cases = {
        // A table source's layouts.
        {"2019-03-15 00:00:00", "dd/mm/yyyy", "15/03/2019", ""},
        {"2019-03-15 09:05:00", "dd.mm.yyyy hh24:mi", "15.03.2019 09:05", ""},
        {"2019-03-15 00:30:00", "dd.mm.yyyy hh:mi AM", "15.03.2019 12:30 AM", ""},
        {"2019-03-15 14:30:00", "dd.mm.yyyy hh:mi pm", "15.03.2019 02:30 pm", ""},
        {"2019-03-15 14:30:07", "dd.mm.yyyy hh24:mi:ss", "15.03.2019 14:30:07", ""},
        {"2019-03-15 14:30:07", "DD-MON-YYYY, Dy", "15-MAR-2019, Fri", ""},
        {"2019-03-15 14:30:07", "dd mon yy", "15 mar 19", ""},
        {"2024-01-15 10:20:30.5", "yyyy-mm-dd hh24:mi:ss.ffffff", "2024-01-15 10:20:30.500000", ""},
        {"2024-01-15 10:20:30.123456", "yyyy-mm-dd hh24:mi:ss.ff6", "2024-01-15 10:20:30.123456",
         ""},
        {"2024-01-15 10:20:30.120000", "yyyy-mm-dd hh24:mi:ss.fff", "2024-01-15 10:20:30.120", ""},
        {"2024-01-15 10:20:30.000", "yyyy-mm-dd hh24:mi:ss", "2024-01-15 10:20:30", ""},
        // What the format leaves out is left out, as the server's TO_CHAR leaves it: the fraction
        // cut, the wall time of a zone, the year's digits of a year before the year 1.
        {"2024-01-15 10:20:30.123456", "yyyy-mm-dd hh24:mi:ss.fff", "2024-01-15 10:20:30.123", ""},
        {"2024-01-15 10:20:30.5", "yyyy-mm-dd hh24:mi:ss", "2024-01-15 10:20:30", ""},
        {"2024-03-10 12:34:56+05:45", "dd.mm.yyyy hh24:mi:ss", "10.03.2024 12:34:56", ""},
        {"-0044-03-15 12:30:00", "dd/mm/yyyy", "15/03/0044", ""},
        {"2019-03-15 13:45:00", "hh24:mi", "13:45", ""},
        // Zones: shown as an offset, or as the instant in UTC where the format ends in Z.
        {"2024-03-10 12:34:56+05:45", "yyyy-mm-dd hh24:mi:ss TZR", "2024-03-10 12:34:56 +05:45",
         ""},
        {"2024-03-10 12:34:56-04", "yyyy-mm-dd hh24:mi:ss TZH:TZM", "2024-03-10 12:34:56 -04:00",
         ""},
        {"2000-02-29 13:05:09+02", "dd/mm/yyyy TZH:TZM", "29/02/2000 +02:00", ""},
        {"2024-03-10 12:34:56.25-03:30", "yyyy-mm-ddThh24:mi:ss.fffZ", "2024-03-10T16:04:56.250Z",
         ""},
        {"2024-03-10 00:10:00+05:45", "ISODate", "2024-03-09T18:25:00.000Z", ""},
        // A value without a zone is refused by a zone word where the column's type is not known.
        {"2024-03-10 12:34:56", "yyyy-mm-dd hh24:mi:ss TZR", "", "has no time zone"},
        // Before the year 1: the signed year and the era words show it.
        {"-0044-03-15 12:30:00", "syyyy-mm-dd hh24:mi:ss", "-0044-03-15 12:30:00", ""},
        {"0044-03-15 12:30:00 BC", "syyyy-mm-dd", "-0044-03-15", ""},
        {"-0044-03-15 12:30:00", "yyyy-mm-dd BC", "0044-03-15 BC", ""},
        {"2019-03-15 12:30:00", "yyyy-mm-dd b.c.", "2019-03-15 a.d.", ""},
        // Every other word, as TO_CHAR writes it; quoted text without its quotes.
        {"2019-03-15 13:45:07", "MM/DD/RR HH24:MI:SS", "03/15/19 13:45:07", ""},
        {"2019-03-15 13:45:07", "RRRR-MM-DD", "2019-03-15", ""},
        {"2024-06-30 00:30:00", "dd-month-yyyy", "30-june     -2024", ""},
        {"2024-06-30 00:30:00", "dd-fmMonth-yyyy", "30-June-2024", ""},
        {"2019-03-15 13:45:07", "Day dd Month yyyy", "Friday    15 March     2019", ""},
        {"2019-03-15 13:45:07", "YYYY-MM-DD\"T\"HH24:MI:SS", "2019-03-15T13:45:07", ""},
        {"2019-03-15 13:45:07", "dd \"of\" mon yyyy", "15 of mar 2019", ""},
        {"2019-03-15 13:45:07", "yyyy-ddd", "2019-074", ""},
        {"2019-03-15 13:45:07", "j", "2458558", ""},
        {"2019-03-15 13:45:07", "ww yyyy", "11 2019", ""},
        {"2019-12-30 13:45:07", "iyyy-iw", "2020-01", ""},
        {"2019-03-15 13:45:07", "dd.mm.y", "15.03.9", ""},
        {"2019-03-15 13:45:07", "yyy q w d", "019 1 3 6", ""},
        {"2019-03-15 13:45:07", "Y,YYY CC RM", "2,019 21 III ", ""},
        {"2019-03-15 13:45:07", "DDth DDTH sssss", "15th 15TH 49507", ""},
        {"2019-03-15 00:00:07", "SSSSS", "7", ""},
        {"2019-03-15 13:45:07", "hh12:mi P.M.", "01:45 P.M.", ""},
        {"2019-03-15 23:59:59", "yyyy-mm-dd hh24:mi:ss AM", "2019-03-15 23:59:59 PM", ""},
        {"2019-03-15 13:45:07.123456789", "ss.ff1 ss.ff9 ss.ff", "07.1 07.123456789 07.123456", ""},
        // A text another format of the language reads.
        {"03/15/2019", "dd.mm.yyyy", "15.03.2019", ""},
        {"not a date", "dd.mm.yyyy", "", "is no date"},
        {"10:20:30", "hh24.mi.ss", "10.20.30", ""},
        {"10:20:30", "dd.mm.yyyy hh24:mi:ss", "", "a time of day without a date"},
        // The sheets' serial days.
        {"2019-03-15 12:00:00", "Excel DateTime", "43539.5", ""},
        {"2019-03-15 13:45:00", "Excel Date", "43539", ""},
        {"1900-02-28 00:00:00", "Excel Date", "59", ""},
        {"1900-03-01 06:00:00", "Excel DateTime", "61.25", ""},
        {"2019-03-15 18:00:00", "Excel Time", "0.75", ""},
        {"1899-12-31 00:00:00", "Excel Date", "", "a sheet's days begin on 1900-01-01"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Value + " in " + Case.Format);
        if (Case.Reason.empty()) {
            EXPECT_EQ(WriteDateValue(*Parser, Case.Value, Case.Format, "C"), Case.Written);
            continue;
        }
        try {
            const std::string Written = WriteDateValue(*Parser, Case.Value, Case.Format, "C");
            ADD_FAILURE() << "written as " << Written;
        } catch (const EKestrova& Error) {
            const std::string Message = Error.what();
            EXPECT_NE(Message.find("The value " + Case.Value + " of column C "), std::string::npos)
                << Message;
            EXPECT_NE(Message.find(Case.Reason), std::string::npos) << Message;
        }
    }
}

// A format that would write what no load reads back, or text where a word was meant, is refused
// for its column before any value is written, naming the column and the word.
TEST(DateValueWriterTest, RefusesFormatsItCannotWriteNamingTheColumnAndTheWord) {
    struct TRefusal {
        std::string Format;
        TFieldType Type;
        std::string Reason;
    };
    const std::vector<TRefusal> Cases = {
        {"dd-mmm-yyyy", TFieldType::ftDate, "holds the word \"mmm\""},
        {"yyyy-mm-dd hh24:mi:ss UTC", TFieldType::ftDate, "holds the word \"UTC\""},
        {"dd.mm.yyyy hh:mi", TFieldType::ftDateTime, "the 12-hour clock (hh) without AM or PM"},
        {"dd.mm.yyyy hh12:mi", TFieldType::ftTimeStamp, "the 12-hour clock (hh) without AM or PM"},
        {"yyyy-mm-dd TZH:TZM", TFieldType::ftTimeStamp, "shows a time zone (TZH)"},
        {"yyyy-mm-dd tzr", TFieldType::ftDate, "shows a time zone (tzr)"},
        {"dd \"of mon yyyy", TFieldType::ftDate, "does not close"},
    };
    for (const TRefusal& Case : Cases) {
        SCOPED_TRACE(Case.Format);
        TDateValueFormat Format(Case.Format, "HIRED", Case.Type);
        EXPECT_NE(Format.Refusal().find("The date format " + Case.Format + " of column HIRED "),
                  std::string::npos)
            << Format.Refusal();
        EXPECT_NE(Format.Refusal().find(Case.Reason), std::string::npos) << Format.Refusal();
    }
    for (const char* Format : {"yyyy-mm-dd hh24:mi:ss TZR", "dd.mm.yyyy hh:mi AM", "fmDay",
                               "yyyy-mm-ddThh24:mi:ss.fffZ", "ISODate", "Excel Date"})
        EXPECT_EQ(TDateValueFormat(Format, "Z", TFieldType::ftTimeStampOffset).Refusal(), "")
            << Format;
}

// Each part a format leaves out is counted per value and said once, with the column and format.
TEST(DateValueWriterTest, CountsThePartsTheFormatLeavesOut) {
    auto Parser = CreateDateFormatParser("");
    TDateValueFormat Format("dd/mm/yyyy hh24:mi", "T", TFieldType::ftTimeStampOffset, 6);
    for (const char* Value : {"2019-03-15 00:00:00", "2019-03-15 10:20:30.5+02:00",
                              "2019-03-15 10:20:00.000+02:00", "2019-03-15 10:20:07"})
        Format.Write(*Parser, Value);
    EXPECT_EQ(Format.TakeLeftOutText(),
              "The date format dd/mm/yyyy hh24:mi of column T left out the seconds of 2 values, "
              "digits of the fraction of a second of 1 value, the time zone of 2 values: they are "
              "written as far as the format shows them.");
    EXPECT_EQ(Format.TakeLeftOutText(), "") << "said once";
    TDateValueFormat Time("hh24:mi:ss", "T", TFieldType::ftTimeStamp, 6);
    Time.Write(*Parser, "2019-03-15 10:20:30");
    EXPECT_NE(Time.TakeLeftOutText().find("left out the date of 1 value"), std::string::npos);
    TDateValueFormat Fraction("yyyy-mm-dd hh24:mi:ss.ff", "T", TFieldType::ftTimeStamp, 9);
    EXPECT_EQ(Fraction.Write(*Parser, "2019-03-15 10:20:30.5"), "2019-03-15 10:20:30.500000000");
}

TEST(DateValueWriterTest, OnlyFormatsOfTheLanguageAreWritten) {
    for (const char* Format : {"dd/mm/yyyy", "ISODate", "yyyy-mm-dd hh24:mi:ss TZR"})
        EXPECT_TRUE(WritesInDateFormat(Format)) << Format;
    for (const char* Format : {"Excel Date", "Excel DateTime", "Excel Time"})
        EXPECT_TRUE(WritesInDateFormat(Format)) << Format;
    for (const char* Format : {"", " ", "Auto Detect", "Not A Date", "Shown Text"})
        EXPECT_FALSE(WritesInDateFormat(Format)) << Format;
}

} // namespace

// Every word of the language alone names a day only where the server then takes no part of the
// day from the clock: a year alone is its January, the Julian day the whole day. After a whole
// day every word names one; before a time of day alone none does.
TEST(DateValueWriterTest, AFormatNamesNoDayWhereTheServerWouldTakeTheCurrentMonth) {
    const std::vector<std::string> Years = {"YYYY", "SYYYY", "RRRR", "Y,YYY", "YYY",
                                            "YY",   "Y",     "RR",   "J"};
    for (const std::string& Word : DateFormatWords()) {
        SCOPED_TRACE(Word);
        const std::string Alone = Word == "TH"                   ? "DDTH"
                                  : Word == "FM" || Word == "FX" ? Word + "DD"
                                                                 : Word;
        const bool Year = std::find(Years.begin(), Years.end(), Word) != Years.end();
        EXPECT_EQ(TDateValueFormat(Alone, "C").NamesNoDay(), !Year);
        EXPECT_FALSE(TDateValueFormat("yyyy-mm-dd " + Alone, "C").NamesNoDay());
        EXPECT_EQ(TDateValueFormat("hh24:mi:ss " + Alone, "C").NamesNoDay(), Word != "J");
    }
    for (const char* Named :
         {"Excel Date", "Excel DateTime", "ISODate", "mm/yyyy", "yyyy-ddd hh24:mi", "dd-mon-rr"})
        EXPECT_FALSE(TDateValueFormat(Named, "C").NamesNoDay()) << Named;
    for (const char* Unnamed :
         {"Excel Time", "hh24:mi:ss.ff", "dd/mm", "mm-dd hh24:mi", "yyyy hh24:mi", "Day hh:mi AM"})
        EXPECT_TRUE(TDateValueFormat(Unnamed, "C").NamesNoDay()) << Unnamed;
}

namespace {

/// A word of the format language in each case a user may write it: lower, upper and mixed.
std::vector<std::string> Spellings(const std::string& Word) {
    std::string Lower;
    std::string Mixed;
    for (size_t At = 0; At < Word.size(); ++At) {
        const char Letter = Word[At];
        Lower += static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
        // Every other letter upper case, the first one not ("tZr", "yYyY"): the case no other
        // spelling has.
        Mixed += static_cast<char>(At % 2 == 1 ? std::toupper(static_cast<unsigned char>(Letter))
                                               : std::tolower(static_cast<unsigned char>(Letter)));
    }
    std::string Capital = Lower;
    Capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Capital[0])));
    return {Word, Lower, Mixed, Capital};
}

/// A load's format around one word written as Spelling: a zone column's full format, the zone
/// words in the zone's place, any other word after the time, the ordinal after a day.
std::string LoadFormatOf(const std::string& Word, const std::string& Spelling) {
    if (Word == "TZR" || Word == "TZD")
        return "dd/mm/yyyy hh24:mi " + Spelling;
    if (Word == "TZH")
        return "dd/mm/yyyy hh24:mi " + Spelling + ":TZM";
    if (Word == "TZM")
        return "dd/mm/yyyy hh24:mi TZH:" + Spelling;
    if (Word == "TH")
        return "dd/mm/yyyy hh24:mi:ss \"|\" DD" + Spelling;
    return "dd/mm/yyyy hh24:mi:ss \"|\" " + Spelling;
}

} // namespace

// The class of the fault where a lower-case "tzr" dropped the zone on a load (exit 0, another
// instant stored): every word of the language, in every case, reads as its upper-case spelling in
// every reader of a load's format (the spelling itself, the database's parameter expression of
// every kind, the prepared value), and writes what its upper-case spelling writes, a name in its
// own case.
TEST(DateValueWriterTest, EveryWordMeansTheSameInAnyCase) {
    // The base kind's expression is the format itself, which its parser reads.
    const std::vector<std::string> Kinds = {"Oracle", "PostgreSQL", "MySQL", "DB2"};
    for (const std::string& Word : DateFormatWords()) {
        const std::vector<std::string> Written = Spellings(Word);
        const std::string Upper = LoadFormatOf(Word, Word);
        for (const std::string& Spelling : Written) {
            const std::string Format = LoadFormatOf(Word, Spelling);
            SCOPED_TRACE(Format);
            EXPECT_EQ(DateFormatInOwnSpelling(Format), DateFormatInOwnSpelling(Upper));
            for (const std::string& Kind : Kinds) {
                auto Parser = CreateDateFormatParser(Kind);
                for (const TFieldType Type : {TFieldType::ftTimeStampOffset,
                                              TFieldType::ftTimeStamp, TFieldType::ftDateTime})
                    EXPECT_EQ(Parser->GetDateParamExpression(Format, Type),
                              Parser->GetDateParamExpression(Upper, Type))
                        << Kind;
                const std::string Value = Word.rfind("TZ", 0) == 0 ? "15/03/2024 10:30 +05:00"
                                                                   : "15/03/2024 10:30:00 | x";
                const auto Prepared = [&](const std::string& In) {
                    try {
                        return Parser->NormalizeDateText(Value, In);
                    } catch (const EKestrova&) {
                        return std::string("refused");
                    }
                };
                EXPECT_EQ(Prepared(Format), Prepared(Upper)) << Kind;
            }
        }
        // The unload writes what the upper-case spelling writes; a name takes its word's case.
        std::string Shown = Word;
        if (Word == "HH" || Word == "HH12")
            Shown = Word + " AM";
        else if (Word == "FM" || Word == "FX")
            Shown = Word + "DD";
        else if (Word == "TH")
            Shown = "DDTH";
        const bool Zone = Word.rfind("TZ", 0) == 0;
        TDateValueFormat UpperFormat(
            Shown, "C", Zone ? TFieldType::ftTimeStampOffset : TFieldType::ftTimeStamp);
        auto Parser = CreateDateFormatParser("Oracle");
        const std::string Value =
            Zone ? "2019-03-15 13:45:07.123456 +05:45" : "2019-03-15 13:45:07.123456";
        const auto Write = [&](TDateValueFormat& Writer) {
            try {
                return Writer.Write(*Parser, Value);
            } catch (const EKestrova&) {
                return std::string("REFUSED");
            }
        };
        const std::string Expected = Write(UpperFormat);
        for (std::string Spelling : Written) {
            if (Word == "TH")
                continue; // the suffix's case is its own: DDth writes 15th
            std::string Format = Shown;
            Format.replace(Format.find(Word), Word.size(), Spelling);
            SCOPED_TRACE(Format);
            TDateValueFormat Spelled(
                Format, "C", Zone ? TFieldType::ftTimeStampOffset : TFieldType::ftTimeStamp);
            EXPECT_EQ(Spelled.Refusal(), UpperFormat.Refusal());
            std::string Text = Write(Spelled);
            std::transform(Text.begin(), Text.end(), Text.begin(),
                           [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
            EXPECT_EQ(Text, Expected);
        }
    }
}
