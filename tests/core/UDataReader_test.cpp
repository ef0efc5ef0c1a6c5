// Guards the record-source base (position, description, header flag) and the forwarding decorator.
#include "core/records/UDataReader.h"

#include "core/records/UFilterDataReader.h"
#include "tests/common/FakeDataReader.h"

#include <gtest/gtest.h>

using testsupport::FakeDataReader;

TEST(TDataReader, PositionTextIsRowAndTheRecordIndex) {
    FakeDataReader Reader = FakeDataReader::Numbered(10);
    // The test moves the index by hand instead of reading seven rows. The position text prints
    // that index unchanged, leading space included.
    Reader.SetRecordIndex(7);
    EXPECT_EQ(" Row 7", Reader.GetPositionText());
}

TEST(TDataReader, DescriptionNamesTheClassAndTheDesc) {
    FakeDataReader Reader = FakeDataReader::Numbered(1);
    EXPECT_EQ("DataReader class FakeDataReader\r\n Desc: Fake rows", Reader.GetDescription());
}

TEST(TDataReader, BaseDefaultsAndChainedHeaderFlag) {
    FakeDataReader Reader = FakeDataReader::Numbered(2);
    EXPECT_FALSE(Reader.HasHeader());
    EXPECT_TRUE(Reader.SetHasHeader(true).HasHeader());
    // Reopen and OpenFirst have no counter of their own here. Both end in Open by default, so one
    // call of each gives OpenCalls 2.
    Reader.Reopen();
    Reader.OpenFirst();
    EXPECT_EQ(2, Reader.OpenCalls);
}

TEST(TFilterDataReader, ForwardsEveryOperationToTheInnerReader) {
    FakeDataReader Inner({"A", "B"}, {{"1", "x"}, {"2", "y"}});
    // The prefix makes filtered and raw values differ, so the check for "f:2" further down fails
    // if the decorator answers FilteredValue with a plain GetValue.
    Inner.FilteredPrefix = "f:";
    Inner.SetHasHeader(true);
    TFilterDataReader Filter(&Inner);

    Filter.Open();
    EXPECT_EQ(1, Inner.OpenCalls);
    EXPECT_EQ(2, Filter.GetColumnCount());
    EXPECT_EQ("B", Filter.GetColumnName(1));
    EXPECT_EQ(2, Filter.GetRecordCount());
    EXPECT_TRUE(Filter.HasHeader());
    // GotoIndex takes a zero-based row, while GetRecordIndex counts the rows already read. From
    // index 1, Next delivers the second row ("2", "y"), the index becomes 2 and no row is left.
    Filter.GotoIndex(1);
    ASSERT_TRUE(Filter.HasNext());
    Filter.Next();
    EXPECT_EQ("y", Filter.GetValue(1));
    EXPECT_EQ("f:2", Filter.FilteredValue(0));
    EXPECT_EQ(2, Filter.GetRecordIndex());
    EXPECT_EQ(" Row 2", Filter.GetPositionText());
    EXPECT_FALSE(Filter.HasNext());
    EXPECT_EQ("Fake rows", Filter.GetDesc());
    EXPECT_EQ("/tmp/fake_bad.csv", Filter.GetBadFileName());
    Filter.Close();
    EXPECT_EQ(1, Inner.CloseCalls);
}

TEST(TFilterDataReader, ReopenAndOpenFirstReachTheInnerOpen) {
    FakeDataReader Inner = FakeDataReader::Numbered(1);
    TFilterDataReader Filter(&Inner);
    Filter.Reopen();
    Filter.OpenFirst();
    EXPECT_EQ(2, Inner.OpenCalls);
}

TEST(TFilterDataReader, KeepsTheBaseEstimateFlagAndWrapsTheInnerDescription) {
    FakeDataReader Inner = FakeDataReader::Numbered(1);
    Inner.Estimated = true;
    TFilterDataReader Filter(&Inner);
    // The estimate flag is the exception to forwarding: the inner reader says true, the decorator
    // still says false. Code that needs the real answer must ask the inner reader.
    EXPECT_FALSE(Filter.IsRecordCountEstimated());
    // The inner description is appended whole after a line break and one space. Its own Desc line
    // gets no deeper indent.
    EXPECT_EQ("FilterDataReader class TFilterDataReader\r\n DataReader class FakeDataReader\r\n "
              "Desc: Fake rows",
              Filter.GetDescription());
}
