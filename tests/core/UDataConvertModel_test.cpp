// Guards the option-model base: its one-line description and the routines that classify set kinds.
#include "core/model/UDataConvertModel.h"

#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"

#include <gtest/gtest.h>

TEST(DataConvertModel, DescriptionNamesTheModelClass) {
    TConvertMiscOptions Misc;
    TConvertRowsSelectOptions Rows;
    EXPECT_EQ(Misc.GetDescription(), "DataConvertModel class TConvertMiscOptions");
    EXPECT_EQ(Rows.GetDescription(), "DataConvertModel class TConvertRowsSelectOptions");
}

TEST(DataConvertModel, ModelsOfDifferentClassesAreNeverSame) {
    TConvertMiscOptions Misc;
    TConvertRowsSelectOptions Rows;
    EXPECT_FALSE(Misc.SameAs(Rows));
    EXPECT_FALSE(Rows.SameAs(Misc));
}

TEST(DataConvertModel, SetKindRoutines) {
    struct Case {
        const char* Kind;
        bool IsSet;
        const char* ItemKind;
        const char* ItemsName;
        bool IsFileSet;
    };
    const Case Cases[] = {
        {"TxtSet", true, "Txt", "files", true},
        {"ExcelSet", true, "Excel", "files", true},
        {"TableSet", true, "Table", "tables", false},
        {"MongoCollectionSet", true, "MongoCollection", "collections", false},
        {"SelectFileSet", true, "SelectFile", "files", true},
        {"Txt", false, "Txt", "files", true},
        {"Table", false, "Table", "files", true},
        {"", false, "", "files", true},
        // Case-sensitive, and the two Redis kinds never count as sets.
        {"TXTSET", false, "TXTSET", "files", true},
        {"REDISSET", false, "REDISSET", "files", true},
        {"REDISZSET", false, "REDISZSET", "files", true},
        // The item kind is the text before the first "Set".
        {"SetSet", true, "", "files", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Kind);
        EXPECT_EQ(IsSetKind(C.Kind), C.IsSet);
        EXPECT_EQ(GetSetItemKind(C.Kind), C.ItemKind);
        EXPECT_EQ(GetSetItemsName(C.Kind), C.ItemsName);
        EXPECT_EQ(IsFileSetKind(C.Kind), C.IsFileSet);
    }
}
