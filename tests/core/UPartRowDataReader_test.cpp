// Guards the row-range decorator: clamped record count, shifted positions, estimate flag, exact
// range.
#include "core/records/UPartRowDataReader.h"

#include "tests/core/EngineTestFakes.h"
#include "tests/common/FakeDataReader.h"

#include <gtest/gtest.h>

using enginetest::ScriptedReader;
using testsupport::FakeDataReader;

namespace {

// The first value of every row the reader still gives.
std::vector<std::string> ReadAll(TDataReader& Reader) {
    std::vector<std::string> Values;
    while (Reader.HasNext()) {
        Reader.Next();
        Values.push_back(Reader.GetValue(0));
    }
    return Values;
}

} // namespace

TEST(TPartRowDataReader, RecordCountIsTheRestOfTheInnerRowsWithinTheRange) {
    struct Case {
        int64_t InnerCount;
        int64_t FirstRow;
        int64_t RowCount;
        int64_t Expected;
    };
    const Case Cases[] = {
        {12, 11, 5, 2},                  // the range runs past the end
        {100, 11, 5, 5},                 // the range fits
        {8, 11, 5, 0},                   // the range starts beyond the end
        {10, 1, 10, 10}, {10, 1, 0, 10}, // a RowCount of 0 runs to the end
        {-1, 1, 5, -1},                  // an unknown inner count stays unknown
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(::testing::Message()
                     << Test.InnerCount << " " << Test.FirstRow << " " << Test.RowCount);
        FakeDataReader Inner = FakeDataReader::Numbered(3);
        Inner.SetRecordCount(Test.InnerCount);
        TPartRowDataReader Reader(&Inner, Test.FirstRow, Test.RowCount);
        EXPECT_EQ(Test.Expected, Reader.GetRecordCount());
    }
}

TEST(TPartRowDataReader, PositionsAndIndexesAreShiftedByTheFirstRow) {
    FakeDataReader Inner = FakeDataReader::Numbered(20);
    TPartRowDataReader Reader(&Inner, 11, 5);
    Reader.Open();
    Reader.GotoIndex(0);
    EXPECT_EQ(10, Inner.LastGotoIndex);
    ASSERT_TRUE(Reader.HasNext());
    Reader.Next();
    EXPECT_EQ("11", Reader.GetValue(0));
    EXPECT_EQ(1, Reader.GetRecordIndex());
    // The position text is the inner reader's own.
    EXPECT_EQ(" Row 11", Reader.GetPositionText());
}

TEST(TPartRowDataReader, EstimateFlagIsTheInnerReaders) {
    FakeDataReader Inner = FakeDataReader::Numbered(3);
    TPartRowDataReader Reader(&Inner, 1, 2);
    EXPECT_FALSE(Reader.IsRecordCountEstimated());
    Inner.Estimated = true;
    EXPECT_TRUE(Reader.IsRecordCountEstimated());
}

namespace {

TEST(TPartRowDataReader, EndsAfterRowCountRowsWithOrWithoutGotoIndex) {
    for (const bool Positioned : {true, false}) {
        SCOPED_TRACE(Positioned);
        ScriptedReader Inner(20);
        TPartRowDataReader Reader(&Inner, 4, 3);
        Reader.Open();
        if (Positioned)
            Reader.GotoIndex(0);
        EXPECT_EQ((std::vector<std::string>{"r4", "r5", "r6"}), ReadAll(Reader));
        EXPECT_EQ(std::vector<int64_t>{3}, Inner.GotoCalls);
        EXPECT_EQ(3, Reader.GetRecordIndex());
        // Opening again starts the range again.
        Reader.Reopen();
        EXPECT_EQ((std::vector<std::string>{"r4", "r5", "r6"}), ReadAll(Reader));
    }
}

TEST(TPartRowDataReader, RangeBeyondAnExactlyCountedSourceReadsNothingWithoutPositioning) {
    ScriptedReader Inner(5);
    TPartRowDataReader Reader(&Inner, 9, 0);
    Reader.Open();
    EXPECT_FALSE(Reader.HasNext());
    EXPECT_TRUE(Inner.GotoCalls.empty());
}

} // namespace
