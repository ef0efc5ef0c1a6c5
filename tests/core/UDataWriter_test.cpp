// Guards the record-destination base: defaults, column count and description text.
#include "core/records/UDataWriter.h"

#include <gtest/gtest.h>

namespace {

// Overriding GetColumnNames is enough to make the base usable, so the other answers in these tests
// come from the base itself. The method returns a reference to the member, which callers may hold
// only while the writer lives.
class NamesOnlyWriter : public TDataWriter {
public:
    const std::vector<std::string>& GetColumnNames() override { return Names; }
    std::vector<std::string> Names;
};

class DescribedWriter : public NamesOnlyWriter {
public:
    std::string GetDesc() override { return "To nowhere"; }
};

} // namespace

TEST(TDataWriter, BaseDefaults) {
    NamesOnlyWriter Writer;
    EXPECT_FALSE(Writer.IsBatchWrite());
    EXPECT_EQ("", Writer.GetBatchFailedRows());
    EXPECT_EQ("", Writer.GetBatchErrorText());
    EXPECT_EQ(0, Writer.GetBatchErrorCount());
    EXPECT_EQ("", Writer.GetDesc());
    // The two preparation defaults differ: a writer is given the source structure unless it
    // declines, but gets a source sample only if it asks.
    EXPECT_TRUE(Writer.NeedInitBySourceTableStruct());
    EXPECT_FALSE(Writer.NeedReadSourceSample());
    // The empty steps are callable in the engine's order.
    Writer.InitBySourceTableStruct(nullptr);
    Writer.ReadSourceSample({{"1"}});
    Writer.Open();
    Writer.ClearValues();
    Writer.SetValue(0, "x");
    Writer.Write();
    Writer.FlushBatch();
    Writer.Close();
    Writer.Flush();
}

TEST(TDataWriter, ColumnCountIsTheNumberOfColumnNames) {
    NamesOnlyWriter Writer;
    EXPECT_EQ(0, Writer.GetColumnCount());
    // The names change after the first count, so a count cached by the base would still give 0
    // here instead of 3.
    Writer.Names = {"A", "B", "C"};
    EXPECT_EQ(3, Writer.GetColumnCount());
}

TEST(TDataWriter, DescriptionNamesTheClassAndTheDesc) {
    DescribedWriter Writer;
    // The name printed is that of the object's own class, not of TDataWriter or NamesOnlyWriter,
    // and it carries no namespace.
    EXPECT_EQ("DataWriter class DescribedWriter\r\n Desc: To nowhere", Writer.GetDescription());
}
