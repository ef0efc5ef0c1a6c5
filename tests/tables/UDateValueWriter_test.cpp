// Guards the writing of date values in a date format of the language: every token, the source
// layouts a value comes in, and the parts a format cannot show, which refuse the value.
#include "tables/UDateValueWriter.h"

#include "tables/UDateFormatParser.h"
#include "platform/base/Error.h"

#include <gtest/gtest.h>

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
        {"2019-03-15 09:05:00", "dd.mm.yyyy hh:mi", "15.03.2019 09:05", ""},
        {"2019-03-15 00:30:00", "dd.mm.yyyy hh:mi AM", "15.03.2019 12:30 AM", ""},
        {"2019-03-15 14:30:00", "dd.mm.yyyy hh:mi pm", "15.03.2019 02:30 pm", ""},
        {"2019-03-15 14:30:00", "dd.mm.yyyy hh:mi", "", "an hour after noon"},
        {"2019-03-15 14:30:07", "dd.mm.yyyy hh24:mi:ss", "15.03.2019 14:30:07", ""},
        {"2019-03-15 14:30:07", "DD-MON-YYYY, Dy", "15-MAR-2019, Fri", ""},
        {"2019-03-15 14:30:07", "dd mon yy", "15 mar 19", ""},
        {"2024-01-15 10:20:30.5", "yyyy-mm-dd hh24:mi:ss.ffffff", "2024-01-15 10:20:30.500000", ""},
        {"2024-01-15 10:20:30.123456", "yyyy-mm-dd hh24:mi:ss.ff6", "2024-01-15 10:20:30.123456",
         ""},
        {"2024-01-15 10:20:30.123456", "yyyy-mm-dd hh24:mi:ss.fff", "",
         "a fraction of a second of more digits than 3"},
        {"2024-01-15 10:20:30.120000", "yyyy-mm-dd hh24:mi:ss.fff", "2024-01-15 10:20:30.120", ""},
        {"2024-01-15 10:20:30.5", "yyyy-mm-dd hh24:mi:ss", "", "a fraction of a second"},
        {"2024-01-15 10:20:30.000", "yyyy-mm-dd hh24:mi:ss", "2024-01-15 10:20:30", ""},
        // Zones: shown as an offset, or as the instant in UTC where the format ends in Z.
        {"2024-03-10 12:34:56+05:45", "yyyy-mm-dd hh24:mi:ss TZR", "2024-03-10 12:34:56 +05:45",
         ""},
        {"2024-03-10 12:34:56-04", "yyyy-mm-dd hh24:mi:ss TZH:TZM", "2024-03-10 12:34:56 -04:00",
         ""},
        {"2024-03-10 12:34:56.25-03:30", "yyyy-mm-ddThh24:mi:ss.fffZ", "2024-03-10T16:04:56.250Z",
         ""},
        {"2024-03-10 00:10:00+05:45", "ISODate", "2024-03-09T18:25:00.000Z", ""},
        {"2024-03-10 12:34:56+05:45", "dd.mm.yyyy hh24:mi:ss", "", "a time zone"},
        // A value without a zone leaves the format's zone out.
        {"2024-03-10 12:34:56", "yyyy-mm-dd hh24:mi:ss TZR", "2024-03-10 12:34:56", ""},
        // Before the year 1: the signed year shows it, others cannot.
        {"-0044-03-15 12:30:00", "syyyy-mm-dd hh24:mi:ss", "-0044-03-15 12:30:00", ""},
        {"0044-03-15 12:30:00 BC", "syyyy-mm-dd", "-0044-03-15", ""},
        {"-0044-03-15 12:30:00", "dd/mm/yyyy", "", "a year before the year 1"},
        // A text another format of the language reads.
        {"03/15/2019", "dd.mm.yyyy", "15.03.2019", ""},
        {"not a date", "dd.mm.yyyy", "", "is no date"},
        {"10:20:30", "hh24.mi.ss", "10.20.30", ""},
        {"10:20:30", "dd.mm.yyyy hh24:mi:ss", "", "a time of day without a date"},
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

TEST(DateValueWriterTest, OnlyFormatsOfTheLanguageAreWritten) {
    for (const char* Format : {"dd/mm/yyyy", "ISODate", "yyyy-mm-dd hh24:mi:ss TZR"})
        EXPECT_TRUE(WritesInDateFormat(Format)) << Format;
    for (const char* Format :
         {"", " ", "Auto Detect", "Not A Date", "Shown Text", "Excel Date", "Excel DateTime"})
        EXPECT_FALSE(WritesInDateFormat(Format)) << Format;
}

} // namespace
