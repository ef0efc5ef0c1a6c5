// Guards the folder container of many-file destinations: the file of each item (folder, safe
// name, the format's extension), the encoding and format settings each item takes over, its keys,
// and the refusal of destination options that are no file.
#include "core/options/sets/UFolderContainOptions.h"

#include "core/options/sets/UDestFolderOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/options/dest/UJsonExportOptions.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/options/dest/UTableDestOptions.h"
#include "core/options/dest/UTxtExportOptions.h"
#include "platform/base/Error.h"
#include "tests/core/DestTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

// Checks how a folder container turns one item's names into a ready file destination. Each test
// builds a container over export options from the factory, sets folder and encoding, lets the
// container prepare a separate destination object, and then reads file, encoding and format
// settings back from that object. One test instead sends the settings through a session file in
// the temporary folder, and others cover refusals and creation by the factory. The test framework
// builds a new fixture for each test, so factory and folder are not shared.
class FolderContainTest : public ::testing::Test {
protected:
    TKestrovaSessionObjectFactory Factory;
    TempDir Dir;
};

TEST_F(FolderContainTest, PointsEachItemAtASafelyNamedFileInTheFolder) {
    TFolderContainOptions Contain("Csv", Factory.NewFileExportOptions("Csv"));
    // A reference into the container's own options, so the values set below change what the items
    // take over. A cast to the wrong type throws and fails the test.
    auto& Template = dynamic_cast<TTxtExportOptions&>(*Contain.ExportOptions);
    Template.FileType = "csv";
    Template.DestDelimiter = ";";
    Template.DestHeader = true;
    Contain.SetDestFolder("/out");
    Contain.SetEncoding("utf8");
    EXPECT_EQ(Contain.GetDestination(), "/out");

    // Has export options of its own, separate from the container's.
    TFileDestOptions Dest("Csv", Factory.NewFileExportOptions("Csv"));
    struct Case {
        const char* DestItem;
        const char* File;
    };
    const Case Cases[] = {
        {"EMP", "/out/EMP.csv"},
        {"A/B:C", "/out/A_B_C.csv"},
        {"..\\up", "/out/.._up.csv"},
    };
    // One destination serves all three items, so each call must replace the file set by the call
    // before.
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.DestItem);
        Contain.PrepareItemDestOptions(Dest, {Item.DestItem, "SCOTT_EMP"});
        EXPECT_EQ(Dest.GetDestFile(), Item.File);
    }
    EXPECT_EQ(Dest.GetEncoding(), "utf8");
    const auto& Taken = dynamic_cast<TTxtExportOptions&>(Dest.ExportOptions());
    EXPECT_EQ(Taken.DestDelimiter, ";");
    EXPECT_TRUE(Taken.DestHeader);
}

TEST_F(FolderContainTest, TheItemsExportSettingsReceiveTheSourceItemName) {
    TFolderContainOptions Contain("Json", Factory.NewFileExportOptions("Json"));
    // The closing slash must not be doubled in the item's path.
    Contain.SetDestFolder("/out/");
    TFileDestOptions Dest("Json", Factory.NewFileExportOptions("Json"));
    // The first name makes the file, the second reaches the JSON array name.
    Contain.PrepareItemDestOptions(Dest, {"EMP", "EMPLOYEES"});
    EXPECT_EQ(Dest.GetDestFile(), "/out/EMP.json");
    EXPECT_EQ(dynamic_cast<TJsonExportOptions&>(Dest.ExportOptions()).ArrayName, "EMPLOYEES");
}

TEST_F(FolderContainTest, KeysRoundTrip) {
    const std::string Session = Dir.File("task.ula");
    TFolderContainOptions Saved("Txt", Factory.NewFileExportOptions("Txt"));
    Saved.SetDestFolder(Dir.File("out"));
    Saved.SetEncoding("utf8bom");
    dynamic_cast<TTxtExportOptions&>(*Saved.ExportOptions).DestDelimiter = "TAB";
    Saved.SaveToFile(Session, "Unload");
    // The lines are searched one by one, so their order and further keys in the section do not
    // matter.
    const std::vector<std::string> Lines = desttest::SectionLines(Session, "Unload");
    for (const std::string& Line :
         {"DestFolder=" + Dir.File("out"), std::string("Encoding=utf8bom"),
          std::string("DestDelimiter=TAB")})
        EXPECT_NE(std::find(Lines.begin(), Lines.end(), Line), Lines.end()) << Line;

    TFolderContainOptions Loaded("Txt", Factory.NewFileExportOptions("Txt"));
    Loaded.LoadFromFile(Session, "Unload");
    EXPECT_EQ(Loaded.GetDestFolder(), Dir.File("out"));
    EXPECT_TRUE(Loaded.SameAs(Saved));
    // Changes one value inside the nested export options: the comparison must look into them,
    // beyond folder and encoding.
    dynamic_cast<TTxtExportOptions&>(*Loaded.ExportOptions).DestDelimiter = ",";
    EXPECT_FALSE(Loaded.SameAs(Saved));
}

TEST_F(FolderContainTest, RefusesDestinationOptionsThatAreNoFile) {
    TFolderContainOptions Contain("Txt", Factory.NewFileExportOptions("Txt"));
    TTableDestOptions Table;
    EXPECT_THROW(Contain.PrepareItemDestOptions(Table, {"EMP", "EMP"}), EKestrova);
    // Here no item is prepared: building the container for this kind must already throw.
    EXPECT_THROW(TFolderContainOptions("Rdf", Factory.NewFileExportOptions("Rdf")), EKestrova);
}

TEST_F(FolderContainTest, TheFactoryMakesItForTheTextAndMarkupTypes) {
    // The makers must be registered in this factory before it is asked for containers.
    RegisterItemSetModelMakers(Factory);
    for (const char* Kind : {"Txt", "Tsv", "Csv", "Json", "Xml", "Html", "Sql"}) {
        SCOPED_TRACE(Kind);
        auto Contain = Factory.NewDestSetContainOptions(Kind);
        auto* Folder = dynamic_cast<TFolderContainOptions*>(Contain.get());
        ASSERT_NE(Folder, nullptr);
        EXPECT_EQ(Folder->Kind, Kind);
    }
}

} // namespace
