// Guards the option-model base: its one-line description and the routines that classify set kinds.
#include "core/model/UDataConvertModel.h"

#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/options/dest/UDestFileOptions.h"
#include "core/options/dest/UDestTableOptions.h"
#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/sets/UDestFolderOptions.h"
#include "core/options/sets/UExcelDestSetContainOptions.h"
#include "core/options/source/UJsonSourceOptions.h"
#include "core/options/source/UTxtParseOptions.h"
#include "core/options/source/UXmlSourceOptions.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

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

// Issue 16: out-of-range numbers were taken silently (a load type outside its list appended, a
// column count of 2,000,000,000 ended in std::bad_alloc). Each numeric key has one range, checked
// by its model's Validate after loading.
TEST(DataConvertModel, NumericSettingsAreCheckedAgainstTheirRanges) {
    using Maker = std::function<std::unique_ptr<TDataConvertModel>()>;
    const Maker Txt = [] { return std::make_unique<TTxtParseOptions>(); };
    const Maker Json = [] { return std::make_unique<TJsonSourceOptions>(); };
    const Maker Xml = [] { return std::make_unique<TXmlSourceOptions>(); };
    const Maker Sheet = [] { return std::make_unique<TExcelExportOptions>(); };
    const Maker Workbooks = [] { return std::make_unique<TExcelDestSetContainOptions>(); };
    const Maker Table = [] { return std::make_unique<TDestTableOptions>(); };
    const Maker Misc = [] { return std::make_unique<TConvertMiscOptions>(); };
    struct Case {
        const char* Line;
        Maker Make;
        std::string Error;
    };
    const Case Cases[] = {
        {"TxtStartRow=0", Txt, ""},
        {"TxtStartRow=-1", Txt, "TxtStartRow=-1 is out of range, allowed: 0 to 2147483647"},
        {"SourceColumnCount=16384", Txt, ""},
        {"SourceColumnCount=50000000", Txt,
         "SourceColumnCount=50000000 is out of range, allowed: 0 to 16384"},
        {"ColumnCount=-1", Txt, "SourceColumnCount=-1 is out of range, allowed: 0 to 16384"},
        // Beyond the 32-bit range the value is kept at the nearest end, so it still fails.
        {"SourceColumnCount=99999999999", Txt,
         "SourceColumnCount=2147483647 is out of range, allowed: 0 to 16384"},
        {"Sublevel=100\r\nDataItem=", Json, ""},
        {"Sublevel=101\r\nDataItem=", Json, "Sublevel=101 is out of range, allowed: 0 to 100"},
        {"Sublevel=-1\r\nDataItem=<r>|<row>", Xml,
         "Sublevel=-1 is out of range, allowed: 0 to 100"},
        // Without the data item the records would be looked for where they may not be.
        {"Sublevel=1", Json,
         "DataItem is missing: name the item that holds the records (DataItem= empty for the "
         "records of the document's root)"},
        {"Sublevel=1", Xml,
         "DataItem is missing: name the element path that holds the records, such as "
         "<root>|<record>"},
        // 0 or less is the format's own most rows, split into sheets as any limit.
        {"RecordLimit=0\r\nSheetName=S", Sheet, ""},
        {"RecordLimit=-5\r\nDestFile=/out/all.xlsx", Workbooks, ""},
        {"RecordLimit=1\r\nSheetName=S", Sheet, ""},
        {"RecordLimit=1", Sheet, "SheetName is empty: name the sheet the rows are written to"},
        {"RecordLimit=1048577", Workbooks,
         "RecordLimit=1048577 is out of range, allowed: 1 to 1048576"},
        {"RecordLimit=1048576\r\nStoreType=1 Table 1 File\r\nDestFolder=/out/\r\n"
         "FileType=Xlsx (Excel 2007)",
         Workbooks, ""},
        // The workbooks of one table each are named and made by FileType: none would write
        // "EMP." files.
        {"StoreType=1 table 1 file\r\nDestFolder=/out/", Workbooks,
         "FileType is empty: with StoreType=1 Table 1 File it gives each table's workbook its "
         "format: \"Xls (Excel)\" or \"Xlsx (Excel 2007)\""},
        // Where the workbooks go is checked too, before any row is read.
        {"RecordLimit=100", Workbooks,
         "StoreType is missing and DestFile is empty: give StoreType=1 Table 1 File and "
         "DestFolder for a workbook per table, or DestFile for one workbook of all tables"},
        {"StoreType=1 Table 1 File\r\nDestFile=/out/all.xlsx", Workbooks,
         "DestFolder is empty: with StoreType=1 Table 1 File each table goes into a workbook of "
         "its own in that folder"},
        {"StoreType=1 Table 1 Sheet\r\nDestFolder=/out/", Workbooks,
         "DestFile is empty: with StoreType=1 Table 1 Sheet every table goes into that one "
         "workbook"},
        {"DestFile=/out/all.xlsx", Workbooks, ""},
        // The one workbook is never written under a name that promises another kind of it.
        {"DestFile=/out/all.XLSB", Workbooks,
         "DestFile=/out/all.XLSB: the extension .XLSB names a binary workbook, which this program "
         "does not write; it writes workbooks as .xls, .xlsx"},
        {"StoreType=1 Table 1 Sheet\r\nDestFile=/out/all.xlsm", Workbooks,
         "DestFile=/out/all.xlsm: the extension .xlsm names a macro-enabled workbook, which this "
         "program does not write; it writes workbooks as .xls, .xlsx"},
        {"LoadType=3\r\nDestTable=T\r\nUpdateKey=ID", Table, ""},
        {"LoadType=3\r\nDestTable=T", Table,
         "UpdateKey is empty: LoadType=3 (Upsert) writes each row by its key column; name that "
         "column"},
        {"LoadType=4\r\nDestTable=T", Table, "LoadType=4 is out of range, allowed: 0 to 3"},
        {"LoadType=-1\r\nDestTable=T", Table, "LoadType=-1 is out of range, allowed: 0 to 3"},
        // Any error limit is meaningful: 0 or less allows any number of failures.
        {"ErrorsToAllow=-5", Misc, ""},
        {"ErrorsToAllow=99999999999", Misc, ""},
    };
    testsupport::TempDir Dir;
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Line);
        testsupport::WriteFile(Dir.File("s.ldr"), std::string("[Load]\r\n") + Item.Line + "\r\n");
        std::unique_ptr<TDataConvertModel> Model = Item.Make();
        Model->LoadFromFile(Dir.File("s.ldr"), "Load");
        EXPECT_EQ(Model->Validate(), Item.Error);
    }
}

// A task read back from its file holds encoding keys ("utf8") where the pages hold the names they
// show ("UTF-8", "UTF-8 (Unicode)"): the same encoding must not count as a change, or every Close
// of an unchanged task asks to save it.
TEST(DataConvertModel, EncodingsCompareByWhatTheyMean) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    };
    const Case Cases[] = {
        {"UTF-8", "utf8", true},
        {"UTF-8 + BOM", "utf8bom", true},
        {"CP1250 (Central European)", "cp1250", true},
        {"Unicode", "ucs2le", true},
        {"Auto Detect", "auto detect", true},
        {"utf8", "utf8", true},
        {"UTF-8", "utf8bom", false},
        {"cp1250", "cp1252", false},
        {"Auto Detect", "utf8", false},
        {"", "utf8", false},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(std::string(Item.A) + " / " + Item.B);
        TTxtParseOptions Txt1, Txt2;
        Txt1.EncodingName = Item.A;
        Txt2.EncodingName = Item.B;
        EXPECT_EQ(Txt1.SameAs(Txt2), Item.Same);
        EXPECT_EQ(Txt2.SameAs(Txt1), Item.Same);
        TJsonSourceOptions Json1, Json2;
        Json1.EncodingName = Item.A;
        Json2.EncodingName = Item.B;
        EXPECT_EQ(Json1.SameAs(Json2), Item.Same);
        TDestFileOptions File1, File2;
        File1.Encoding = Item.A;
        File2.Encoding = Item.B;
        EXPECT_EQ(File1.SameAs(File2), Item.Same);
        TDestFolderOptions Folder1, Folder2;
        Folder1.Encoding = Item.A;
        Folder2.Encoding = Item.B;
        EXPECT_EQ(Folder1.SameAs(Folder2), Item.Same);
        TDestTableOptions Table1, Table2;
        Table1.SqlToSqlEncoding = Item.A;
        Table2.SqlToSqlEncoding = Item.B;
        EXPECT_EQ(Table1.SameAs(Table2), Item.Same);
    }
}

namespace {

/// The source type of every load kind of the task list ("Txt" of TxtToTable and TxtSetToTable).
std::set<std::string> DataConvertModelLoadSourceTypes() {
    std::set<std::string> Types;
    for (const TKindSessionFileSetting& Kind : KnownSessionFileSettings())
        if (const size_t At = Kind.ConvertType.find("ToTable"); At != std::string::npos) {
            std::string Type = Kind.ConvertType.substr(0, At);
            if (Type.ends_with("Set"))
                Type.resize(Type.size() - 3);
            Types.insert(Type);
        }
    return Types;
}

/// The keys each load source type (of DataConvertModelLoadSourceTypes) reads from an empty [Load]
/// section, with what it said of each default.
std::map<std::string, std::vector<IniKeyRead>> DataConvertModelEmptyLoadReads() {
    TKestrovaSessionObjectFactory Factory;
    testsupport::TempDir Dir;
    const std::string File = Dir.File("s.ldr");
    testsupport::WriteFile(File, "[Load]\n");
    std::map<std::string, std::vector<IniKeyRead>> Reads;
    for (const std::string& Type : DataConvertModelLoadSourceTypes()) {
        const IniKeyReadRecorder Recorder;
        Factory.NewSourceOptions(Type)->LoadFromFile(File, "Load");
        Reads[Type] = Recorder.Reads();
    }
    return Reads;
}

} // namespace

// A key whose absence a model refuses ("DataItem is missing") is refused when given empty too,
// unless the refusal says what the empty value means: an empty value would otherwise take the
// guess the refusal keeps away. Every source a load reads (from the list of task kinds), a table,
// a query and every file a task writes (from the factory's list).
TEST(DataConvertModel, AKeyRefusedWhenMissingIsRefusedWhenEmpty) {
    TKestrovaSessionObjectFactory Factory;
    std::vector<std::pair<std::string, std::function<std::unique_ptr<TDataConvertModel>()>>> Models;
    std::set<std::string> SourceTypes = DataConvertModelLoadSourceTypes();
    SourceTypes.insert({"Table", "Query"});
    for (const std::string& Type : SourceTypes)
        Models.push_back({"source " + Type, [&Factory, Type] {
                              return std::unique_ptr<TDataConvertModel>(
                                  Factory.NewSourceOptions(Type));
                          }});
    for (const std::string& Type : TKestrovaSessionObjectFactory::FileDestTypes())
        Models.push_back({"file " + Type, [&Factory, Type] {
                              return std::unique_ptr<TDataConvertModel>(
                                  Factory.NewFileExportOptions(Type));
                          }});
    ASSERT_GE(Models.size(), 15u);
    testsupport::TempDir Dir;
    const std::string File = Dir.File("s.ldr");
    const std::regex Missing(R"(^([A-Za-z]+) is missing)");
    size_t Judged = 0;
    for (const auto& [Name, Make] : Models) {
        SCOPED_TRACE(Name);
        testsupport::WriteFile(File, "[Load]\n");
        auto Model = Make();
        Model->LoadFromFile(File, "Load");
        const std::string Refusal = Model->Validate();
        std::smatch Match;
        if (!std::regex_search(Refusal, Match, Missing))
            continue;
        const std::string Key = Match[1];
        ++Judged;
        testsupport::WriteFile(File, "[Load]\n" + Key + "=\n");
        auto Empty = Make();
        Empty->LoadFromFile(File, "Load");
        const std::string EmptyRefusal = Empty->Validate();
        if (Refusal.find(Key + "= empty") != std::string::npos)
            continue;
        EXPECT_NE(EmptyRefusal.find(Key), std::string::npos)
            << Key << "= empty is taken where a missing " << Key << " is refused: " << Refusal;
    }
    EXPECT_GE(Judged, 2u);
}

// Whether the first row holds names or data decides every column a source gives: a missing
// header key of any source a load reads (from the list of task kinds) takes its default and says
// so before the run, where a workbook's took it silently.
TEST(DataConvertModel, EveryMissingHeaderKeySaysItsDefault) {
    size_t Judged = 0;
    for (const auto& [Type, Reads] : DataConvertModelEmptyLoadReads()) {
        SCOPED_TRACE(Type);
        // A key read under an older name too is said once, under its own.
        std::string Keys;
        bool Said = false;
        for (const IniKeyRead& Read : Reads)
            if (AsciiLower(Read.Key).find("header") != std::string::npos) {
                Keys += " " + Read.Key;
                Said = Said || !Read.DefaultSaid.empty();
            }
        if (Keys.empty())
            continue;
        ++Judged;
        EXPECT_TRUE(Said) << "missing," << Keys << " takes its default unsaid";
    }
    EXPECT_GE(Judged, 2u);
}

// A workbook load without a Sheet key read the first sheet unsaid, and a file without
// SourceEncodingName was read as its bytes suggested unsaid. Which sheet and which encoding decide
// every value: each source a load reads (from the list of task kinds) that reads one of these keys
// says its default when the key is missing.
TEST(DataConvertModel, EveryMissingSheetOrEncodingKeySaysItsDefault) {
    const std::map<std::string, std::vector<IniKeyRead>> ReadsOf = DataConvertModelEmptyLoadReads();
    size_t Judged = 0;
    for (const std::string Key : {"Sheet", "SourceEncodingName"})
        for (const auto& [Type, Reads] : ReadsOf) {
            SCOPED_TRACE(Type + " " + Key);
            bool Read = false;
            bool Said = false;
            for (const IniKeyRead& One : Reads)
                if (AsciiLower(One.Key) == AsciiLower(Key)) {
                    Read = true;
                    Said = Said || !One.DefaultSaid.empty();
                }
            if (!Read)
                continue;
            ++Judged;
            EXPECT_TRUE(Said) << "missing, " << Key << " takes its default unsaid";
        }
    EXPECT_GE(Judged, 3u);
}
