// Guards the schema choice of many-table sources: its keys with the older Schema and Tables names,
// an empty choice, the table source it prepares per item, the item lookup, and the container name
// that falls back to the logon's schema.
#include "core/options/sets/USchemaChoiceOptions.h"

#include "core/options/sets/USourceItemsOptions.h"
#include "core/options/source/USourceSchemaOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "core/options/source/UTxtSourceOptions.h"
#include "platform/base/Error.h"
#include "tests/core/DestTestFakes.h"
#include "tests/core/SourceOptionsTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;
using Items = std::vector<std::string>;

namespace {

// With nothing chosen the getters answer instead of raising: the first item is an empty string,
// and the lookup returns -1 for a name it does not hold.
TEST(SchemaChoiceOptions, AnEmptyChoiceHasNoItems) {
    TSchemaChoiceOptions Choice;
    EXPECT_EQ(Choice.GetFirstItem(), "");
    EXPECT_EQ(Choice.GetItemCount(), 0);
    EXPECT_EQ(Choice.IndexOfItem("EMP"), -1);
    EXPECT_TRUE(Choice.GetItems().empty());
}

TEST(SchemaChoiceOptions, KeysRoundTripAndOlderNamesAreRead) {
    TempDir Dir;
    const std::string Session = Dir.File("task.ula");
    TSchemaChoiceOptions Saved;
    Saved.SetSchema("HR");
    Saved.SetShowViews(true);
    Saved.SetSelectedItems({"EMP", "MY TABLE"});
    Saved.SaveToFile(Session, "Unload");
    // The whole section is compared, so an extra or missing key fails too. MY TABLE is stored in
    // quotation marks because an unquoted blank would split it into two names on reading.
    EXPECT_EQ(desttest::SectionLines(Session, "Unload"),
              (std::vector<std::string>{"SelectedItems=EMP,\"MY TABLE\"", "ShowViews=1",
                                        "SourceSchema=HR"}));
    TSchemaChoiceOptions Loaded;
    Loaded.LoadFromFile(Session, "Unload");
    EXPECT_TRUE(Loaded.SameAs(Saved));
    EXPECT_EQ(Loaded.GetItems(), (Items{"EMP", "MY TABLE"}));
    // Schema and items still match here, so the inequality shows that SameAs also weighs the view
    // flag.
    Loaded.SetShowViews(false);
    EXPECT_FALSE(Loaded.SameAs(Saved));

    // Only the older keys are present, so the schema and items below can come from nowhere else.
    WriteFile(Session, "[Unload]\r\nSchema=SCOTT\r\nTables=EMP,DEPT\r\n");
    TSchemaChoiceOptions Older;
    Older.LoadFromFile(Session, "Unload");
    EXPECT_EQ(Older.GetSchema(), "SCOTT");
    EXPECT_EQ(Older.GetItems(), (Items{"EMP", "DEPT"}));
    EXPECT_EQ(Older.GetFirstItem(), "EMP");
}

TEST(SchemaChoiceOptions, PreparesTheTableSourceOfAnItem) {
    TSchemaChoiceOptions Choice;
    Choice.SetSchema("HR");
    Choice.SetSelectedItems({"EMP", "DEPT"});
    TTableSourceOptions Source;
    // Indexes count from 0, so 1 picks DEPT, which becomes both the table name and the data set
    // name.
    Choice.PrepareItemSourceOptions(Source, 1);
    EXPECT_EQ(Source.GetSchema(), "HR");
    EXPECT_EQ(Source.GetTableName(), "DEPT");
    EXPECT_EQ(Source.DataSetName, "DEPT");
    // The lookup ignores letter case.
    EXPECT_EQ(Choice.IndexOfItem("dept"), 1);

    // Two items make 0 and 1 the valid indexes, so 2 is the first one refused.
    try {
        Choice.PrepareItemSourceOptions(Source, 2);
        ADD_FAILURE() << "index 2 accepted";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "List index out of bounds (2)");
    }
    // Index 0 is valid, so the error here comes from handing over options that are not a table
    // source.
    TTxtSourceOptions FileSource;
    EXPECT_THROW(Choice.PrepareItemSourceOptions(FileSource, 0), EKestrova);
}

TEST(SchemaChoiceOptions, ContainerNameFallsBackToTheLogonsSchema) {
    TSchemaChoiceOptions Choice;
    EXPECT_EQ(Choice.GetContainerName(), "");
    // The same choice object gave an empty name just before, so the logon's schema is looked up at
    // each call and not kept from an earlier one.
    sourcetest::ScopedSourceDB Database({"ID"}, {});
    EXPECT_EQ(Choice.GetContainerName(), "SCOTT");
    // A schema set on the choice wins even while the database is still there.
    Choice.SetSchema("HR");
    EXPECT_EQ(Choice.GetContainerName(), "HR");
}

} // namespace
