// Guards the maker of column decorators: each call replaces the decorator made before, which reads
// the selection as it stands, and freeing the maker leaves the record source alone.
#include "core/records/UPartColumnDataReaderAdapter.h"

#include "tests/common/FakeDataReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(PartColumnDataReaderAdapter, MakesOneDecoratorAtATimeOverTheSelectionAsItStands) {
    testsupport::FakeDataReader Source({"A", "B", "C"}, {{"1", "2", "3"}});
    std::vector<std::string> Columns{"2", "0"};
    {
        TPartColumnDataReaderAdapter Adapter;
        EXPECT_EQ(Adapter.GetReader(), nullptr);
        TDataReader* Reader = Adapter.MakeReader(&Source, Columns);
        EXPECT_EQ(Adapter.GetReader(), Reader);
        Reader->Open();
        ASSERT_TRUE(Reader->HasNext());
        Reader->Next();
        EXPECT_EQ(Reader->GetColumnName(0), "C");
        EXPECT_EQ(Reader->GetValue(1), "1");
        Columns[1] = "-1";
        EXPECT_EQ(Reader->GetValue(1), "");

        TDataReader* Again = Adapter.MakeReader(&Source, Columns);
        EXPECT_EQ(Adapter.GetReader(), Again);
        EXPECT_EQ(Again->GetColumnCount(), 2);
    }
    // The source outlives the adapter and still works.
    Source.Open();
    EXPECT_TRUE(Source.HasNext());
}

} // namespace
