// Guards the date format matchers: the base matches nothing, the file matcher gives the parser's
// translated format only for real date columns, and duplicate column names toggle their suffix.
#include "tables/UDateFormatMatcher.h"
#include "files/base/UFileDateFormatMatcher.h"

#include "tables/UDateFormatParser.h"
#include "tables/UTableStruct.h"

#include <gtest/gtest.h>

namespace {

// Builds sample rows of a single cell each, so the column under test has index 0.
TSampleRows Column(std::initializer_list<const char*> Values) {
    TSampleRows Rows;
    for (const char* Value : Values)
        Rows.push_back({Value});
    return Rows;
}

TEST(DateFormatMatcher, BaseMatchesNoColumn) {
    TDateFormatMatcher Matcher;
    EXPECT_EQ(Matcher.MatchColumnFormat("created", 0, Column({"2024-01-31"})), "");
    EXPECT_EQ(Matcher.GetDateFormatParser(), nullptr);
    EXPECT_TRUE(Matcher.GetFormatList().empty());
}

TEST(DateFormatMatcher, FileMatcherTranslatesOnlyRealDateFormats) {
    TTableStruct Structure;
    // The database type decides how a format is spelled: for MySQL the minutes come out as %i.
    Structure.SetDBType("MySQL");
    TFileDateFormatMatcher Matcher(Structure);
    struct TCase {
        const char* Name;
        TSampleRows Rows;
        std::string Expected;
    };
    // In "31/01/2024" the 31 cannot be a month, which settles day first. Serial numbers such as
    // 45000 give an empty format, just like plain text.
    const std::vector<TCase> Cases = {
        {"date and time", Column({"2024-01-02 03:04:05", "2024-01-31 12:00:00"}),
         "%Y-%m-%d %H:%i:%s"},
        {"day first", Column({"31/01/2024"}), "%d/%m/%Y"},
        {"text cannot be detected", Column({"abc"}), ""},
        {"spreadsheet serial date", Column({"45000"}), ""},
        {"spreadsheet serial date-time", Column({"45000.25"}), ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Matcher.MatchColumnFormat("any", 0, Case.Rows), Case.Expected);
    }
    // Compares addresses: the matcher hands out the parser owned by the structure, not a copy, so
    // the structure has to outlive any use of that pointer.
    EXPECT_EQ(Matcher.GetDateFormatParser(), &Structure.GetDateFormatParser());
    EXPECT_EQ(Matcher.GetFormatList(), Structure.GetDateFormatParser().GetFormatList());
}

// A name without a caret gains "^1"; otherwise everything from the first caret on is cut, whatever
// follows it, so "A^2^3" becomes "A" and not "A^2".
TEST(DateFormatMatcher, ToggleDuplicateNameSuffix) {
    EXPECT_EQ(ToggleDuplicateNameSuffix("Amount"), "Amount^1");
    EXPECT_EQ(ToggleDuplicateNameSuffix("Amount^1"), "Amount");
    EXPECT_EQ(ToggleDuplicateNameSuffix("A^2^3"), "A");
    EXPECT_EQ(ToggleDuplicateNameSuffix(""), "^1");
}

} // namespace
