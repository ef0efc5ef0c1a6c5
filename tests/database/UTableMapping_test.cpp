// Guards table mapping between databases: the create-table command, its helper, the two create
// actions and the mapper.
#include "database/create/UCreateTableCommand.h"
#include "database/create/UCreateTableDialog.h"
#include "database/create/UDestTableCreator.h"
#include "database/create/UNewTableCreator.h"
#include "database/create/UTableCreateHelper.h"
#include "database/create/UTableInfoMapper.h"

#include "core/options/source/USourceOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/UOracleDBDictionary.h"
#include "database/dialects/UOracleTableCreator.h"
#include "platform/base/Error.h"
#include "tables/UDBImportSettings.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"

#include "tests/database/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// What the fake dialog was given, in order.
struct TDialogLog {
    // One entry for each dialog method that records its call, so a test can compare the whole
    // sequence. SetTableName adds the name it was given, before any cleaning.
    std::vector<std::string> Calls;
    TTextList SourceFields;
    TTableInfo TableInfo;
    // Dictionary and Creator are borrowed pointers. The tests compare the dictionary's address and
    // never free either one.
    TDBDictionary* Dictionary = nullptr;
    TTableCreator* Creator = nullptr;
    // Worked out while the creator is handed over, so a test can ask for its kind after the action
    // has ended without touching the pointer again.
    bool OracleCreator = false;
    std::string ShownName;
    // The answer ShowModal gives: true as if the user had created the table, false as if the
    // dialog had been left.
    bool CreateOnShow = true;
};

class TFakeCreateTableDialog : public TCreateTableDialog {
public:
    // The dialog keeps nothing itself. It writes into a log owned by the fixture, which can still
    // be read when the command and its dialog are gone.
    explicit TFakeCreateTableDialog(TDialogLog* Log) : Log_(Log) {}
    void SetTableCreator(TTableCreator* Creator) override {
        Log_->Calls.push_back("SetTableCreator");
        Log_->Creator = Creator;
        Log_->OracleCreator = dynamic_cast<TOracleTableCreator*>(Creator) != nullptr;
    }
    void InitSchemas(TDBDictionary* Dictionary) override {
        Log_->Calls.push_back("InitSchemas");
        Log_->Dictionary = Dictionary;
    }
    void SetTableName(const std::string& Name) override {
        Log_->Calls.push_back("SetTableName " + Name);
        // Needs SetTableCreator to have come first: with a creator "my table" is shown as
        // MY_TABLE, without one the name stays as given.
        Log_->ShownName = Log_->Creator ? Log_->Creator->GetValidTableName(Name) : Name;
    }
    void SetSourceFields(const TTextList& Fields) override {
        Log_->Calls.push_back("SetSourceFields");
        Log_->SourceFields = Fields;
    }
    void LoadSourceFields() override { Log_->Calls.push_back("LoadSourceFields"); }
    void LoadTableInfo(const TTableInfo& Info) override {
        Log_->Calls.push_back("LoadTableInfo");
        // Copied, so the log does not depend on how long the caller's description lives.
        Log_->TableInfo = Info;
        // Taken over as it stands: unlike SetTableName, this way does not clean the name.
        Log_->ShownName = Info.TableName;
    }
    // Returns at once and creates nothing, so these tests need no user and no database.
    bool ShowModal() override {
        Log_->Calls.push_back("ShowModal");
        return Log_->CreateOnShow;
    }
    std::string GetTableName() const override { return Log_->ShownName; }

private:
    TDialogLog* Log_;
};

/// Registers the fake dialog for one test, and pins the default column type.
class TableMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        OldDefaultType_ = TDBImportSettings::DefaultFieldType;
        // An empty setting lets the Oracle kind's own default, nvarchar2(255), show through,
        // whatever was configured before.
        TDBImportSettings::DefaultFieldType.clear();
        // The maker is registered for the whole process and captures this fixture, so TearDown has
        // to put the earlier one back before the fixture is gone.
        Previous_ = SetCreateTableDialogMaker(
            [this] { return std::make_unique<TFakeCreateTableDialog>(&Log); });
    }
    void TearDown() override {
        SetCreateTableDialogMaker(Previous_);
        TDBImportSettings::DefaultFieldType = OldDefaultType_;
        // Tests store addresses of factories that are local to their bodies. Those objects have
        // ended by now, so the pointers must be cleared before the next test.
        TDBGlobalStore::SetSourceFactory(nullptr);
        TDBGlobalStore::SetDestFactory(nullptr);
    }

    TDialogLog Log;

private:
    TCreateTableDialogMaker Previous_;
    std::string OldDefaultType_;
};

/// A dictionary that hands out one prepared table description.
class TPresetDictionary : public TDBDictionary {
public:
    std::string GetConnectionCaption() const override { return {}; }
    TTextList GetSchemas() override { return {}; }
    std::string GetCurrentSchema() override { return {}; }
    TTextList GetTables(const std::string&) override { return {}; }
    TTextList GetViews(const std::string&) override { return {}; }
    // Gives the same description for whatever table is asked, and notes the request in Asked, as
    // in "SRC.EMP". The caller gets a fresh copy, so the mapper cannot change Info, and later
    // edits of Info show in the next request.
    std::unique_ptr<TTableInfo> GetTableInfo(const std::string& Schema,
                                             const std::string& Table) override {
        Asked = Schema + "." + Table;
        return std::make_unique<TTableInfo>(Info);
    }
    TTableInfo Info;
    std::string Asked;
};

/// A file-like source whose sample gives these columns and field types.
class TSampledSource : public TSourceOptions {
public:
    std::string GetSourceName() const override { return "sample"; }
    std::string GetItemShortName() const override { return "sample"; }
    // Columns_ reaches the table structure only through this call. The types are stored by name,
    // while the selected names keep the order of the columns.
    void InitTableStructFromSample() override {
        TTextList Names;
        for (const auto& [Name, Type] : Columns_) {
            Names.Add(Name);
            TableStruct().FFieldTypes.AddOrSetValue(Name, Type);
        }
        TableStruct().SetSelectedFieldNames(Names);
    }
    // A vector of pairs rather than a map, because the order of the columns is part of what the
    // tests compare.
    std::vector<std::pair<std::string, TFieldType>> Columns_;
};

} // namespace

// Needs no fixture: ColumnsFromNames is static and opens no dialog.
TEST(CreateTableColumns, PlainNamesGetUniqueNamesAndTheDefaultType) {
    struct Case {
        TTextList Names;
        TTextList Columns;
    };
    // An empty name becomes Field_1. Repeats are found without regard to case and keep their own
    // spelling: "id" after "ID" gives id_2. A number in use is passed over: in the second case A_2
    // is there already, so "a" becomes a_3.
    const std::vector<Case> Cases = {
        {{"ID", "", "id", "Name"}, {"ID=T", "Field_1=T", "id_2=T", "Name=T"}},
        {{"A", "A_2", "a"}, {"A=T", "A_2=T", "a_3=T"}},
        {{"x", "X", "x"}, {"x=T", "X_2=T", "x_3=T"}},
        {{}, {}},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(Lines(TCreateTableCommand::ColumnsFromNames(Item.Names, "T")),
                  Lines(Item.Columns));
}

TEST_F(TableMappingTest, CommandFillsTheDialogFromTypesOrFromPlainNames) {
    TOracleTableCreator Creator;
    TTableCreateHelper Helper;
    // Not logged on to anything: the test only checks that the dialog receives this very object.
    TOracleDBDictionary Dictionary;
    {
        TCreateTableCommand Command;
        Command.SetDictionary(&Dictionary);
        Command.SetCreateHelper(&Helper);
        Command.SetTableCreator(&Creator);
        Helper.TableName = "my table";
        Helper.FieldNames = TTextList{"ID", "", "id"};
        EXPECT_TRUE(Command.Execute());
        // The creator comes before the name because the dialog cleans the name with it, and all
        // data is in place before ShowModal.
        EXPECT_EQ(Log.Calls, (std::vector<std::string>{"SetTableCreator", "InitSchemas",
                                                       "SetTableName my table", "SetSourceFields",
                                                       "LoadSourceFields", "ShowModal"}));
        EXPECT_EQ(Log.Dictionary, &Dictionary);
        EXPECT_EQ(
            Lines(Log.SourceFields),
            Lines(TTextList{"ID=nvarchar2(255)", "Field_1=nvarchar2(255)", "id_2=nvarchar2(255)"}));
        // The command reports the dialog's name, not the helper's "my table", since the name may
        // change there.
        EXPECT_EQ(Command.GetTableName(), "MY_TABLE");

        // Typed columns win over plain names.
        Helper.FieldTypes = TTextList{"A=number", "B=clob"};
        // The plain names from above are still in the helper, so both lists are filled now. The
        // dialog's refusal must come back as the result of Execute, with the fields handed over
        // all the same.
        Log.CreateOnShow = false;
        EXPECT_FALSE(Command.Execute());
        EXPECT_EQ(Lines(Log.SourceFields), Lines(Helper.FieldTypes));
    }
    {
        TDBImportSettings::DefaultFieldType = "varchar2(100)";
        // A new creator and a new command, both made after the setting was changed. Helper is the
        // one from the first block, with its lists still filled.
        TOracleTableCreator Configured;
        TCreateTableCommand Command;
        Command.SetCreateHelper(&Helper);
        Command.SetTableCreator(&Configured);
        // Without this the typed columns would win again and the name C would never be used.
        Helper.FieldTypes.Clear();
        Helper.FieldNames = TTextList{"C"};
        Command.Execute();
        EXPECT_EQ(Lines(Log.SourceFields), Lines(TTextList{"C=varchar2(100)"}));
    }
}

TEST_F(TableMappingTest, CommandShowsAFullDescription) {
    TCreateTableCommand Command;
    TTableInfo Info;
    Info.TableName = "T";
    Info.FieldNames = TTextList{"A"};
    // Leaves only what ExecuteWithTableInfo does itself in the log, whatever making the command
    // may have recorded.
    Log.Calls.clear();
    EXPECT_TRUE(Command.ExecuteWithTableInfo(Info));
    // The description brings name and columns along, so the calls for a table name and for source
    // fields do not appear. With no creator set, SetTableCreator is missing too.
    EXPECT_EQ(Log.Calls, (std::vector<std::string>{"InitSchemas", "LoadTableInfo", "ShowModal"}));
    EXPECT_EQ(Lines(Log.TableInfo.FieldNames), Lines(Info.FieldNames));
}

TEST_F(TableMappingTest, WithoutADialogTheCommandCannotBeMade) {
    // An empty maker stands for a program in which no dialog was registered. The fixture's maker
    // is kept to be put back below.
    const TCreateTableDialogMaker Registered = SetCreateTableDialogMaker({});
    // The constructor itself throws, so a command without a dialog never exists and Execute need
    // not be tried.
    EXPECT_THROW(TCreateTableCommand(), EKestrova);
    SetCreateTableDialogMaker(Registered);
}

TEST_F(TableMappingTest, HelperTurnsFieldTypesIntoDestinationColumnTypes) {
    TTableCreateHelper Helper;
    // "ID" and "id" both stay, with their own types and unchanged names: this step turns types
    // only and does not make names unique. Integer and float both end as number.
    Helper.SetSourceFields(
        TTextList{"ID=ftInteger", "NAME=ftString", "WHEN=ftDateTime", "NOTE=ftMemo", "id=ftFloat"},
        "Oracle");
    EXPECT_EQ(Lines(Helper.FieldTypes), Lines(TTextList{"ID=number", "NAME=varchar2(255)",
                                                        "WHEN=date", "NOTE=clob", "id=number"}));
}

TEST_F(TableMappingTest, NewTableCreatorUsesTheFactorysSide) {
    TDBObjectFactory Factory("Oracle");
    TNewTableCreator Action;
    Action.Factory = &Factory;
    Log.ShownName = "";
    EXPECT_TRUE(Action.Execute());
    // The action was given just the factory. Dictionary and creator must both come from it, or the
    // dialog would show one database and build for another.
    EXPECT_EQ(Log.Dictionary, Factory.GetDictionary());
    EXPECT_TRUE(Log.OracleCreator);
    EXPECT_TRUE(Log.SourceFields.IsEmpty());
    // The new name is read back from the dialog, which was shown without one.
    EXPECT_EQ(Action.NewTableName, "");

    // No factory was set; Execute reports this with an error rather than opening a dialog.
    TNewTableCreator Unset;
    EXPECT_THROW(Unset.Execute(), EKestrova);
}

TEST_F(TableMappingTest, DestTableCreatorBuildsColumnsFromAFileSource) {
    TDBObjectFactory Factory("Oracle");
    // Has to come before Action is made: its default constructor takes the destination from this
    // store and throws when there is none, as the last line of the test shows.
    TDBGlobalStore::SetDestFactory(&Factory);
    TSampledSource Source;
    Source.DataSetName = "orders 2024";
    Source.Columns_ = {{"ID", TFieldType::ftInteger},
                       {"AMOUNT", TFieldType::ftFloat},
                       {"WHEN", TFieldType::ftDate}};
    TDestTableCreator Action;
    Action.DestSchema = "SCOTT";
    Action.SetSourceOptions(&Source);
    EXPECT_EQ(Action.GetDestDBType(), "Oracle");
    EXPECT_TRUE(Action.Execute());
    // The columns come from the sample, already turned into Oracle types and in the order of the
    // source.
    EXPECT_EQ(Lines(Log.SourceFields), Lines(TTextList{"ID=number", "AMOUNT=number", "WHEN=date"}));
    // The name starts as the source's DataSetName, "orders 2024", and is cleaned on its way
    // through the dialog.
    EXPECT_EQ(Action.GetTableName(), "ORDERS_2024");
    EXPECT_EQ(Log.Dictionary, Factory.GetDictionary());

    // The factory is passed in directly, so making the action succeeds; it is Execute that needs
    // the source.
    TDestTableCreator NoSource(&Factory);
    EXPECT_THROW(NoSource.Execute(), EKestrova);
    TDBGlobalStore::SetDestFactory(nullptr);
    EXPECT_THROW(TDestTableCreator(), EKestrova);
}

TEST(SimplifyDefaultValue, ReducesCatalogueDefaultsToTheirValue) {
    struct Case {
        std::string Value, Simple;
    };
    // Brackets around the value, an N prefix, quotes and a PostgreSQL cast all fall away: "(N'x')"
    // gives x. A doubled quote inside becomes one. A sequence call has no value that could be
    // carried over and gives an empty text.
    const std::vector<Case> Cases = {
        {"((0))", "0"},
        {"('abc')", "abc"},
        {"'abc'::character varying", "abc"},
        {"nextval('t_id_seq'::regclass)", ""},
        {"N'abc'", "abc"},
        {"now()", ")"},
        {"(getdate())", "getdate())"},
        {"(N'x')", "x"},
        {"'it''s'", "it's"},
        {"42", "42"},
        {"", ""},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue(Item.Value), Item.Simple) << Item.Value;
}

TEST(TableInfoMapper, SameKindKeepsDefaultsKeysAndIndexes) {
    TPresetDictionary Dictionary;
    // A reference into the dictionary, so filling Source prepares what GetTableInfo will hand out.
    TTableInfo& Source = Dictionary.Info;
    Source.Schema = "SRC";
    Source.TableName = "EMP";
    Source.FieldNames = TTextList{"ID", "NOTE", "N"};
    Source.FieldTypes = TTextList{"ID=number(10,0)", "NOTE=clob", "N=number"};
    // Between databases of the same kind the defaults are not simplified: the brackets and quotes
    // of "('x')" stay, and so do the empty and the null default.
    Source.DefaultValues = TTextList{"ID=('x')", "NOTE=", "N=null"};
    Source.PrimaryKeys = TTextList{"ID=-1"};
    Source.Indexes = TTextList{"IX_NOTE=NOTE"};
    Source.IndexTypes = TTextList{"IX_NOTE=NON_UNIQUE"};

    TTableInfoMapper Mapper(&Dictionary);
    // The first three arguments name the source's kind, schema and table, the last three the
    // destination's. The dictionary is asked with the source's names, the result carries the
    // destination's.
    const auto Info = Mapper.Map("Oracle", "SRC", "EMP", "Oracle", "DST", "EMP_COPY");
    EXPECT_EQ(Dictionary.Asked, "SRC.EMP");
    EXPECT_EQ(Info->Schema, "DST");
    EXPECT_EQ(Info->TableName, "EMP_COPY");
    EXPECT_EQ(Lines(Info->DefaultValues), Lines(Source.DefaultValues));
    EXPECT_EQ(Lines(Info->PrimaryKeys), Lines(Source.PrimaryKeys));
    EXPECT_EQ(Lines(Info->Indexes), Lines(Source.Indexes));
    EXPECT_EQ(Lines(Info->IndexTypes), Lines(Source.IndexTypes));
    EXPECT_EQ(Lines(Info->FieldNames), Lines(Source.FieldNames));
    EXPECT_EQ(Info->FieldTypes.Value("NOTE"), "clob");
}

TEST(TableInfoMapper, DefaultsByKind) {
    struct Case {
        const char* Name;
        std::string SourceKind, DestKind;
        TTextList Types, Defaults, Expected;
    };
    // The kinds decide what happens to a default. MySQL's b'1' becomes 1, and so does SQLite's
    // TRUE. A null default depends on the column: number gives 0, varchar2 gives an empty text. A
    // dropped default keeps its entry, as in "ID=", so the lists still match line by line.
    const std::vector<Case> Cases = {
        {"SQL Server source",
         "SQL Server",
         "Oracle",
         {"A=int", "B=datetime", "C=nvarchar(10)"},
         {"A=((1))", "B=(getdate())", "C=(N'x')"},
         {"A=1", "B=getdate())", "C=x"}},
        {"PostgreSQL serial",
         "PostgreSQL",
         "Oracle",
         {"ID=integer"},
         {"ID=nextval('s_seq'::regclass)"},
         {"ID="}},
        {"MySQL bit", "MySQL", "Oracle", {"F=bit", "G=bit"}, {"F=b'1'", "G=b'0'"}, {"F=1", "G=0"}},
        {"SQLite boolean",
         "SQLite",
         "Oracle",
         {"F=boolean", "G=boolean"},
         {"F=TRUE", "G=0"},
         {"F=1", "G=0"}},
        {"null defaults",
         "Oracle",
         "PostgreSQL",
         {"A=number(10,0)", "B=varchar2(5)"},
         {"A=NULL", "B=null"},
         {"A=0", "B="}},
    };
    for (const Case& Item : Cases) {
        TPresetDictionary Dictionary;
        Dictionary.Info.FieldNames = TTextList{};
        // The column names are taken from the type list, so a case cannot name a column in one
        // list and forget it in the other.
        for (int64_t Index = 0; Index < static_cast<int64_t>(Item.Types.Count()); ++Index)
            Dictionary.Info.FieldNames.Add(Item.Types.Name(Index));
        Dictionary.Info.FieldTypes = Item.Types;
        Dictionary.Info.DefaultValues = Item.Defaults;
        TTableInfoMapper Mapper(&Dictionary);
        const auto Info = Mapper.Map(Item.SourceKind, "S", "T", Item.DestKind, "D", "T2");
        EXPECT_EQ(Lines(Info->DefaultValues), Lines(Item.Expected)) << Item.Name;
    }
}

TEST(TableInfoMapper, MySqlDestinationDropsDefaultsOfSeveralTimestamps) {
    // One timestamp column is the control case: its default must survive, which shows that the
    // number of such columns matters and not the type alone.
    for (int Count : {1, 2}) {
        TPresetDictionary Dictionary;
        Dictionary.Info.FieldNames = TTextList{"A", "B"};
        Dictionary.Info.FieldTypes =
            TTextList{"A=timestamp", Count == 2 ? "B=timestamp" : "B=date"};
        Dictionary.Info.DefaultValues = TTextList{"A=x", "B=y"};
        TTableInfoMapper Mapper(&Dictionary);
        const auto Info = Mapper.Map("Oracle", "S", "T", "MySQL", "D", "T");
        // The rule counts destination types. If the Oracle type were mapped to something else, the
        // checks below would prove nothing, so the test stops here.
        ASSERT_EQ(Info->FieldTypes.Value("A"), "timestamp");
        if (Count == 2)
            EXPECT_EQ(Lines(Info->DefaultValues), Lines(TTextList{"A=", "B="}));
        else
            EXPECT_EQ(Info->DefaultValues.Value("A"), "x");
    }
}

TEST(TableInfoMapper, OracleDestinationDropsIndexesOnLargeObjectsAndKeysAutoIncrements) {
    TPresetDictionary Dictionary;
    TTableInfo& Source = Dictionary.Info;
    Source.FieldNames = TTextList{"ID", "DOC", "NAME"};
    Source.FieldTypes = TTextList{"ID=int", "DOC=text", "NAME=varchar(20)"};
    // The key lies on the text column, which becomes a large object in Oracle and cannot be part
    // of a key there.
    Source.PrimaryKeys = TTextList{"DOC=-1"};
    // ID is not in the key list. Its flag of 1 alone must bring it into the key, while the 0 of
    // NAME must not.
    Source.AutoIncrements = TTextList{"ID=1", "NAME=0"};
    Source.Indexes = TTextList{"IX_DOC=DOC", "IX_NAME=NAME"};
    Source.IndexTypes = TTextList{"IX_DOC=UNIQUE", "IX_NAME=NON_UNIQUE"};
    TTableInfoMapper Mapper(&Dictionary);
    const auto Info = Mapper.Map("MySQL", "S", "T", "Oracle", "D", "T");
    const std::string DocType = Info->FieldTypes.Value("DOC");
    // Either type will do, as both are large objects; the checks below hold for both.
    ASSERT_TRUE(DocType == "clob" || DocType == "nclob") << DocType;
    // The index on DOC is emptied, not removed: its name stays in Indexes and in IndexTypes, so
    // the two lists keep the same entries.
    EXPECT_EQ(Lines(Info->Indexes), Lines(TTextList{"IX_DOC=", "IX_NAME=NAME"}));
    EXPECT_EQ(Lines(Info->IndexTypes), Lines(TTextList{"IX_DOC=", "IX_NAME=NON_UNIQUE"}));
    // DOC loses its flag but keeps its entry, with "false" as the value. ID gains "-1" from its
    // auto increment, and NAME gets no entry at all.
    EXPECT_EQ(Info->PrimaryKeys.Value("DOC"), "false");
    EXPECT_EQ(Info->PrimaryKeys.Value("ID"), "-1");
    EXPECT_EQ(Info->PrimaryKeys.Value("NAME"), "");

    // A value that cannot be read as a flag is an error and is not taken as off. Source refers to
    // the dictionary's own description, so the next Map sees the change.
    Source.AutoIncrements = TTextList{"ID=maybe"};
    TTableInfoMapper Strict(&Dictionary);
    EXPECT_THROW(Strict.Map("MySQL", "S", "T", "Oracle", "D", "T"), EKestrova);
}

TEST(TableInfoMapper, NeedsASourceDictionary) {
    // A mapper may be made without a dictionary; the error comes when Map needs one, even with
    // both kinds the same.
    TTableInfoMapper Mapper;
    EXPECT_THROW(Mapper.Map("Oracle", "S", "T", "Oracle", "D", "T"), EKestrova);
}
