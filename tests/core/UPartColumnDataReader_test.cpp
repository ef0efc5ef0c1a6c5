// Guards the column-selection decorator: selection, live list, bad entries, root reader.
#include "core/records/UPartColumnDataReader.h"

#include "core/records/UPartRowDataReader.h"
#include "platform/base/Error.h"
#include "tests/common/FakeDataReader.h"

#include <gtest/gtest.h>

using testsupport::FakeDataReader;

namespace {

// The inner reader is opened and moved to its first row here, so tests can read values through a
// decorator without calling Open or Next on it.
class PartColumnFixture : public ::testing::Test {
protected:
    PartColumnFixture() : Inner({"A", "B", "C"}, {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}}) {
        // Makes filtered values differ from plain ones, "f:a1" against "a1", so a decorator that
        // forwarded to the wrong method would be noticed.
        Inner.FilteredPrefix = "f:";
        Inner.Open();
        Inner.Next();
    }

    FakeDataReader Inner;
};

} // namespace

TEST_F(PartColumnFixture, ReadsTheInnerColumnsTheSelectionNames) {
    // Position in the list is the outer column, the entry the inner one: outer 0 reads inner 2,
    // "C". The entry -1 stands for no column and gives empty texts, without even the filter
    // prefix.
    const std::vector<std::string> Columns = {"2", "-1", "0"};
    TPartColumnDataReader Reader(&Inner, Columns);

    EXPECT_EQ(3, Reader.GetColumnCount());
    EXPECT_EQ("C", Reader.GetColumnName(0));
    EXPECT_EQ("", Reader.GetColumnName(1));
    EXPECT_EQ("A", Reader.GetColumnName(2));
    EXPECT_EQ("c1", Reader.GetValue(0));
    EXPECT_EQ("", Reader.GetValue(1));
    EXPECT_EQ("f:a1", Reader.FilteredValue(2));
    EXPECT_EQ("", Reader.FilteredValue(1));
}

TEST_F(PartColumnFixture, SeesLaterChangesOfTheSelectionList) {
    std::vector<std::string> Columns = {"0"};
    TPartColumnDataReader Reader(&Inner, Columns);
    EXPECT_EQ(1, Reader.GetColumnCount());

    // The reader refers to the caller's vector instead of copying it, so the vector has to outlive
    // the reader.
    Columns = {"1", "2"};
    EXPECT_EQ(2, Reader.GetColumnCount());
    EXPECT_EQ("b1", Reader.GetValue(0));
}

TEST_F(PartColumnFixture, AnEntryThatIsNoIntegerFailsWithTheConversionError) {
    const std::vector<std::string> Columns = {"x1"};
    TPartColumnDataReader Reader(&Inner, Columns);
    try {
        Reader.GetValue(0);
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("'x1' is not a valid integer value", Error.what());
    }
    // Entries are converted when a column is used, so the constructor accepts "x1" and both the
    // value and the name lookup fail.
    EXPECT_THROW(Reader.GetColumnName(0), EKestrova);
}

TEST_F(PartColumnFixture, EstimateFlagIsTheInnerReaders) {
    const std::vector<std::string> Columns = {"0"};
    TPartColumnDataReader Reader(&Inner, Columns);
    EXPECT_FALSE(Reader.IsRecordCountEstimated());
    Inner.Estimated = true;
    EXPECT_TRUE(Reader.IsRecordCountEstimated());
}

TEST_F(PartColumnFixture, RootReaderIsTheFirstReaderThatIsNoDecorator) {
    // Puts two decorators in a row: the root search must pass through Rows and end at Inner.
    TPartRowDataReader Rows(&Inner, 1, 5);
    const std::vector<std::string> Columns = {"0"};
    TPartColumnDataReader Reader(&Rows, Columns);
    EXPECT_EQ(&Inner, Reader.GetRootReader());

    TPartColumnDataReader Direct(&Inner, Columns);
    EXPECT_EQ(&Inner, Direct.GetRootReader());
}
