// Guards what all write executors share: the capped error list, the failed-rows text and the value
// helpers for numbers, parentheses and hexadecimal RAW texts.
#include "database/readwrite/UDBWriteExecutor.h"

#include "database/readwrite/UOneByOneExecutor.h"

#include "platform/base/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exposes the protected bookkeeping of the base.
class ListingExecutor : public TDBWriteExecutor {
public:
    void SetValue(int, const std::string&) override {}
    void Prepare() override {}
    void Finish() override {}
    void Write(int64_t) override {}

    using TDBWriteExecutor::AddError;
    using TDBWriteExecutor::AddFailedRow;
    using TDBWriteExecutor::ClearFailure;
};

} // namespace

TEST(DBWriteExecutorTest, ErrorListStopsAfterFiftyEntriesWithOneMarker) {
    ListingExecutor Executor;
    for (int Row = 0; Row < 60; ++Row)
        Executor.AddError({Row + 2, Row + 1}, "ORA-00001: unique constraint violated",
                          {"v" + std::to_string(Row)});
    const auto& List = Executor.GetErrorList();
    ASSERT_EQ(List.size(), 51u);
    EXPECT_EQ(List[0], "At: line 2, record 1, ORA-00001: unique constraint violated\r\n\"v0\"");
    EXPECT_EQ(List[49], "At: line 51, record 50, ORA-00001: unique constraint violated\r\n\"v49\"");
    EXPECT_EQ(List[50], "Write Error Count>50");

    // The cap holds for the whole item: a later batch's errors are not listed either.
    Executor.ClearFailure();
    Executor.AddError({72, 71}, "late", {"x"});
    EXPECT_TRUE(Executor.GetErrorList().empty());
}

TEST(DBWriteExecutorTest, ValueTooLargeErrorsAreListedWithoutTheValues) {
    ListingExecutor Executor;
    // A source without lines names the row by its record alone.
    Executor.AddError({-1, 3}, "ORA-12899: value too large for column \"NAME\"", {"secret"});
    ASSERT_EQ(Executor.GetErrorList().size(), 1u);
    EXPECT_EQ(Executor.GetErrorList()[0],
              "At: record 3, ORA-12899: value too large for column \"NAME\"");
}

TEST(DBWriteExecutorTest, FailedRowsAreQuotedCsvLinesThatKeepInnerQuotes) {
    EXPECT_EQ(FailedRowLine({"1", "O\"Brien", ""}), "\"1\",\"O\"\"Brien\",\"\"\r\n");
    ListingExecutor Executor;
    Executor.AddFailedRow({8, 7}, {"a", "b"}, "boom");
    Executor.AddFailedRow({10, 9}, {"c", "d"}, "bang");
    EXPECT_EQ(Executor.GetFailedCount(), 2);
    EXPECT_EQ(Executor.GetFailedRowsText(), "\"a\",\"b\"\r\n\"c\",\"d\"\r\n");
    EXPECT_EQ(Executor.GetErrorText(), "At: line 8, record 7, boom\r\n\"a\",\"b\"\r\n"
                                       "At: line 10, record 9, bang\r\n\"c\",\"d\"");
    Executor.ClearFailure();
    EXPECT_EQ(Executor.GetFailedCount(), 0);
    EXPECT_EQ(Executor.GetFailedRowsText(), "");
    EXPECT_EQ(Executor.GetErrorText(), "");
}

/// Issue: a refused row's line was made whole beside the row, a copy of a huge value more. Now
/// the line is given a piece at a time from the row's values, as the text would hold it, and the
/// log lists its first 8 KiB and its size.
TEST(DBWriteExecutorTest, AFailedRowIsGivenAPieceAtATimeAndListedByItsHead) {
    ListingExecutor Executor;
    const std::string Long = "\"" + std::string(9000, 'x');
    Executor.AddFailedRow({2, 1}, {"1", Long}, "boom");
    std::string Put;
    size_t Pieces = 0;
    Executor.PutFailedRow(0, [&](std::string_view Piece) {
        Put.append(Piece);
        ++Pieces;
    });
    EXPECT_EQ(Put, FailedRowLine({"1", Long}));
    EXPECT_EQ(Put, Executor.GetFailedRowsText());
    EXPECT_GT(Pieces, 1u);
    const std::string Line = Put.substr(0, Put.size() - 2);
    EXPECT_EQ(Executor.GetErrorText(), "At: line 2, record 1, boom\r\n" + Line.substr(0, 8192) +
                                           "... (a row of " + std::to_string(Line.size()) +
                                           " bytes; the bad-row file keeps it whole)");
}

TEST(DBWriteExecutorTest, ValueHelpers) {
    EXPECT_EQ(TextInParentheses("(123)"), "123");
    EXPECT_EQ(TextInParentheses("NumberLong(42) tail"), "42");
    EXPECT_EQ(TextInParentheses("(7"), "7");
    EXPECT_EQ(TextInParentheses("12"), "12");

    std::string Bytes;
    EXPECT_TRUE(HexTextToBytes("00ff41", Bytes));
    EXPECT_EQ(Bytes, std::string("\x00\xff"
                                 "A",
                                 3));
    EXPECT_FALSE(HexTextToBytes("ABC", Bytes));
    EXPECT_FALSE(HexTextToBytes("GG", Bytes));

    struct Case {
        const char* Normalised;
        char Separator;
        const char* Expected;
    };
    const Case Numbers[] = {
        {"12.5", '.', "12.5"}, {" -3 ", '.', "-3"}, {"1e5", '.', "1e5"}, {"12,5", ',', "12.5"}};
    for (const Case& Item : Numbers) {
        SCOPED_TRACE(Item.Normalised);
        EXPECT_EQ(BindableNumberText(Item.Normalised, Item.Normalised, Item.Separator),
                  Item.Expected);
    }
    try {
        (void)BindableNumberText("abc", "abc", '.');
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "'abc' is not a valid number");
    }
}
