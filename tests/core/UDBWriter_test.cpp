// Guards the database destination base: column map, row values, samples, builder hooks.
#include "core/records/UDBWriter.h"

#include "platform/base/Error.h"
#include "tables/UTableStruct.h"

#include <gtest/gtest.h>

namespace {

// Exercises the behaviour a database writer inherits, through a subclass that adds nothing. A
// table structure supplies the column names and write mode, ClearValues sizes the row to the
// columns, and SetValue then puts a source value into its place, by way of the column map if there
// is one. ClearValues therefore comes before SetValue in these tests. The structure is passed by
// address and shared with the writer and its statement builder.
class PlainDBWriter : public TDBWriter {};

// Gives each test a writer bound to a structure with three columns and no column map.
class DBWriterFixture : public ::testing::Test {
protected:
    DBWriterFixture() {
        Structure.FSelectedFieldNames = {"ID", "NAME", "BORN"};
        Structure.FWriteMode = "Append";
        Writer.SetTableStruct(&Structure);
    }

    // Declared before Writer, which holds its address, so it is destroyed after it.
    TTableStruct Structure;
    PlainDBWriter Writer;
};

} // namespace

TEST_F(DBWriterFixture, ColumnsAreTheSelectedNamesOfTheStructure) {
    EXPECT_EQ((std::vector<std::string>{"ID", "NAME", "BORN"}), Writer.GetColumnNames());
    EXPECT_EQ(3, Writer.GetColumnCount());
    EXPECT_EQ("Append", Writer.GetWriteMode());
    EXPECT_FALSE(Writer.NeedInitBySourceTableStruct());
    EXPECT_EQ(&Structure, Writer.GetTableStruct());
}

TEST_F(DBWriterFixture, ClearValuesGivesOneEmptyValuePerColumn) {
    Writer.ClearValues();
    Writer.SetValue(1, "Ann");
    // The values are joined by "_|_^_": an empty one, Ann and another empty one leave a separator
    // on each side of the name.
    EXPECT_EQ("_|_^_Ann_|_^_", Writer.GetRowValuesText());
    Writer.ClearValues();
    EXPECT_EQ((std::vector<std::string>{"", "", ""}), Writer.FRowValues);
}

TEST_F(DBWriterFixture, ColumnMapSendsEachValueToItsPosition) {
    // The index is the source position and the entry, kept as text, is the target position; "-1"
    // drops the value. Here value 0 goes to place 2, value 1 nowhere and value 2 to place 0.
    Writer.FColumnMap = {"2", "-1", "0"};
    EXPECT_EQ(3, Writer.GetColumnCount());
    Writer.ClearValues();
    Writer.SetValue(0, "first");
    Writer.SetValue(1, "ignored");
    Writer.SetValue(2, "third");
    EXPECT_EQ((std::vector<std::string>{"third", "", "first"}), Writer.FRowValues);

    // While a map is present the count is its number of entries, not the three selected columns.
    Writer.FColumnMap = {"1"};
    EXPECT_EQ(1, Writer.GetColumnCount());
}

TEST_F(DBWriterFixture, BadPositionsRaiseInsteadOfWritingOutsideTheRow) {
    Writer.ClearValues();
    EXPECT_THROW(Writer.SetValue(3, "x"), EKestrova);
    EXPECT_THROW(Writer.SetValue(-1, "x"), EKestrova);
    // The row has places 0 to 2, so the entry 7 is refused, and the message names that target and
    // not the source index 0.
    Writer.FColumnMap = {"7", "x"};
    try {
        Writer.SetValue(0, "v");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("List index out of bounds (7)", Error.what());
    }
    try {
        Writer.SetValue(1, "v");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("'x' is not a valid integer value", Error.what());
    }
    // The map has two entries, so source index 2 has none, although the row itself has a place 2.
    EXPECT_THROW(Writer.SetValue(2, "v"), EKestrova);
}

TEST_F(DBWriterFixture, SampleRowsGoToTheStructureOnlyForAutoDetectFormats) {
    EXPECT_FALSE(Writer.NeedReadSourceSample());
    Structure.FDateFormats.SetValue("BORN", "auto detect");
    EXPECT_TRUE(Writer.NeedReadSourceSample());

    // BORN is the third column, so its format comes from the third value of the rows. The detected
    // format replaces "auto detect", and no further sample is needed.
    Writer.ReadSourceSample({{"1", "Ann", "2024-01-15"}, {"2", "Bob", "2023-12-31"}});
    EXPECT_EQ("yyyy-mm-dd", Structure.FDateFormats.Value("BORN"));
    EXPECT_FALSE(Writer.NeedReadSourceSample());
}

TEST(TDBWriter, WithoutAStructureItHasNoColumns) {
    PlainDBWriter Writer;
    EXPECT_TRUE(Writer.GetColumnNames().empty());
    EXPECT_EQ(0, Writer.GetColumnCount());
    EXPECT_EQ("", Writer.GetWriteMode());
    EXPECT_FALSE(Writer.NeedReadSourceSample());
    // Sample rows without a structure are accepted and change nothing; the call must not fail.
    Writer.ReadSourceSample({{"1"}});
    EXPECT_EQ(nullptr, Writer.GetSqlCreator()->GetTableStruct());
}

TEST(TDBWriter, EveryWriterOwnsAStatementBuilderBoundToItsStructure) {
    PlainDBWriter Writer;
    // The builder exists before a structure is set. Setting one later has to reach the builder
    // too, which the last check confirms by comparing addresses.
    ASSERT_NE(nullptr, Writer.GetSqlCreator());
    TTableStruct Structure;
    Writer.SetTableStruct(&Structure);
    EXPECT_EQ(&Structure, Writer.GetSqlCreator()->GetTableStruct());
}
