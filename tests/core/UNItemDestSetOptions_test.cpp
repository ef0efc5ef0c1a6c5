// Guards what a many-file destination keeps in the task file: the container's keys, and the column
// map shared by every file (output names, date formats, null texts), written only when there is
// one, so a task without a map is saved as before.
#include "core/options/sets/UNItemDestSetOptions.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/sets/UFolderContainOptions.h"
#include "platform/ini/IniFile.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NItemDestSetTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterItemSetModelMakers(Factory); }
    TNItemDestSetOptions NewSet() {
        return TNItemDestSetOptions("Csv", Factory.NewDestSetContainOptions("Csv"));
    }

    TKestrovaSessionObjectFactory Factory;
    testsupport::TempDir Dir;
};

TEST_F(NItemDestSetTest, ASharedColumnMapIsKeptWithTheTask) {
    const std::string Task = Dir.File("task.ula");
    TNItemDestSetOptions Saved = NewSet();
    Saved.SaveToFile(Task, "Unload");
    EXPECT_EQ(IniFile(Task).ReadString("Unload", "Fields", "<none>"), "<none>") << "no map, no key";

    TDestItemInfo Field;
    Field.FieldName = "ID";
    Saved.GetDestOptions().AddLoadedField(Field);
    Field.FieldName = "FULL_NAME";
    Field.NullIf = "n/a";
    Saved.GetDestOptions().AddLoadedField(Field);
    Saved.SaveToFile(Task, "Unload");
    EXPECT_EQ(IniFile(Task).ReadString("Unload", "Fields", ""), "ID###|FULL_NAME###n/a");

    TNItemDestSetOptions Loaded = NewSet();
    Loaded.LoadFromFile(Task, "Unload");
    TDestOptions& Dest = Loaded.GetDestOptions();
    ASSERT_EQ(Dest.GetFieldCount(), 2);
    EXPECT_EQ(Dest.GetFieldName(1), "FULL_NAME");
    EXPECT_EQ(Dest.GetFieldNullIf(1), "n/a");

    // A task file without a map leaves none from before.
    const std::string Plain = Dir.File("plain.ula");
    NewSet().SaveToFile(Plain, "Unload");
    Loaded.LoadFromFile(Plain, "Unload");
    EXPECT_EQ(Loaded.GetDestOptions().GetFieldCount(), 0);
}

} // namespace
