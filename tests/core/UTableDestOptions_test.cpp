// Guards the table destination options: their session keys with current and older names, the
// load-type numbers, the "name#dbtype#fmt#null" field map, reading the table after loading, the
// writer choice (table or SQL script), many-to-one binding and the descriptions.
#include "core/options/dest/UTableDestOptions.h"

#include "core/options/dest/UDestSchemaOptions.h"
#include "core/options/dest/UDestTableOptions.h"
#include "platform/base/Error.h"
#include "tables/UDBTableStruct.h"
#include "tests/core/DestTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using desttest::RecordingWriterMakers;
using desttest::ScriptedDestSide;
using desttest::SectionLines;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class TableDestTest : public ::testing::Test {
protected:
    // Writes the keys under [Load] and returns the path. Each call uses the same task.ldr, so a
    // test has to load one text before it asks for the next.
    std::string Session(const std::string& Keys) {
        const std::string File = Dir.File("task.ldr");
        WriteFile(File, "[Load]\r\n" + Keys);
        return File;
    }

    TempDir Dir;
};

// Builds a map entry as a load would add it, but without a database type. Format and null text are
// empty unless given.
TDestItemInfo TableDestOptionsField(const std::string& Name, const std::string& Format = "",
                                    const std::string& NullIf = "") {
    TDestItemInfo Info;
    Info.FieldName = Name;
    Info.DateFormat = Format;
    Info.NullIf = NullIf;
    return Info;
}

} // namespace

// Loads every current key, saves to a second file and loads that again, so a setting lost on
// either way shows up in the line list or in SameAs.
TEST_F(TableDestTest, CurrentKeysLoadAndSaveBackTheSameAndCompareEqual) {
    const std::string File = Session(
        "DestSchema=HR\r\nDestTable=EMP\r\nLoadType=3\r\nUpdateKey=ID\r\nSaveTo=SQL File\r\n"
        "SaveToSqlFile=/tmp/emp.sql\r\nSqlToSqlEncoding=utf8\r\n"
        "DestFields=ID#NUMBER##|NAME#VARCHAR2#yyyy-mm-dd#N/A\r\n");
    TTableDestOptions Loaded;
    Loaded.LoadFromFile(File, "Load");
    EXPECT_EQ("HR", Loaded.GetDestSchema());
    // The schema is held in two places, the schema options and the table options. Loading has to
    // set both.
    EXPECT_EQ("HR", Loaded.DestTableOptions().Schema);
    EXPECT_EQ("EMP", Loaded.GetDestTable());
    EXPECT_EQ("Upsert", Loaded.GetLoadType());
    EXPECT_EQ("ID", Loaded.GetUpdateKey());
    EXPECT_TRUE(Loaded.IsSaveToSqlFile());
    EXPECT_EQ("/tmp/emp.sql", Loaded.GetSaveToSqlFile());
    EXPECT_EQ("utf8", Loaded.GetSqlToSqlEncoding());
    ASSERT_EQ(2, Loaded.GetFieldCount());
    EXPECT_EQ("ID", Loaded.GetFieldName(0));
    // ID#NUMBER## splits into four parts, ID, NUMBER and two empty ones, so an empty format and an
    // empty null text are read as such and not as missing.
    EXPECT_EQ("", Loaded.GetFieldFormat(0));
    EXPECT_EQ("", Loaded.GetFieldNullIf(0));
    EXPECT_EQ("yyyy-mm-dd", Loaded.GetFieldFormat(1));
    EXPECT_EQ("N/A", Loaded.GetFieldNullIf(1));

    const std::string Copy = Dir.File("copy.ldr");
    Loaded.SaveToFile(Copy, "Load");
    // Without the table read the file's own types are written back.
    EXPECT_EQ((std::vector<std::string>{"DestFields=ID#NUMBER##|NAME#VARCHAR2#yyyy-mm-dd#N/A",
                                        "DestSchema=HR", "DestTable=EMP", "LoadType=3",
                                        "SaveTo=SQL File", "SaveToSqlFile=/tmp/emp.sql",
                                        "SqlToSqlEncoding=utf8", "UpdateKey=ID"}),
              SectionLines(Copy, "Load"));
    TTableDestOptions Again;
    Again.LoadFromFile(Copy, "Load");
    // Compared from both sides, as a comparison that looked at only one object's fields could pass
    // in one direction alone.
    EXPECT_TRUE(Again.SameAs(Loaded));
    EXPECT_TRUE(Loaded.SameAs(Again));
}

TEST_F(TableDestTest, OlderKeysLoadLikeTheirCurrentNames) {
    const std::string File =
        Session("Schema=HR\r\nTable=EMP\r\nSaveToSql=1\r\nFields=ID;NUMBER;N/A\r\n");
    TTableDestOptions Loaded;
    Loaded.LoadFromFile(File, "Load");
    EXPECT_EQ("HR", Loaded.GetDestSchema());
    EXPECT_EQ("EMP", Loaded.GetDestTable());
    // The older file has no LoadType, and a missing key gives Append.
    EXPECT_EQ("Append", Loaded.GetLoadType());
    // The older SaveToSql=1 is a flag, while its successor SaveTo holds a text, so loading turns 1
    // into "SQL File".
    EXPECT_EQ("SQL File", Loaded.GetSaveTo());
    ASSERT_EQ(1, Loaded.GetFieldCount());
    // The older entry uses semicolons and has three parts, name, type and null text. Its third
    // part must not land in the format, which is third in the current form.
    EXPECT_EQ("ID", Loaded.GetFieldName(0));
    EXPECT_EQ("N/A", Loaded.GetFieldNullIf(0));
    EXPECT_EQ("", Loaded.GetFieldFormat(0));

    // A current key wins over its older name; DestFields over Fields.
    const std::string Both = Session("DestSchema=NEW\r\nSchema=OLD\r\nDestTable=T2\r\nTable=T1\r\n"
                                     "DestFields=B###\r\nFields=A###\r\n");
    TTableDestOptions Current;
    Current.LoadFromFile(Both, "Load");
    EXPECT_EQ("NEW", Current.GetDestSchema());
    EXPECT_EQ("T2", Current.GetDestTable());
    EXPECT_EQ("B", Current.GetFieldName(0));
}

TEST_F(TableDestTest, LoadTypeNumbersAndTheirTexts) {
    // Before is set ahead of the load, to tell a load type that was written from one that was left
    // alone. A missing key writes Append over Upsert, whereas the unknown numbers 7 and -1 leave
    // Update and Custom standing.
    const struct {
        const char* Keys;
        const char* Before;
        const char* Expected;
    } Cases[] = {
        {"", "Upsert", "Append"},
        {"LoadType=0\r\n", "", "Append"},
        {"LoadType=1\r\n", "", "Replace"},
        {"LoadType=2\r\n", "", "Update"},
        {"LoadType=3\r\n", "", "Upsert"},
        {"LoadType=7\r\n", "Update", "Update"},
        {"LoadType=-1\r\n", "Custom", "Custom"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        TTableDestOptions Dest;
        // Has to be set before LoadFromFile, since the test is about what the load does to an
        // existing value.
        Dest.DestTableOptions().LoadType = Case.Before;
        Dest.LoadFromFile(Session(Case.Keys), "Load");
        EXPECT_EQ(Case.Expected, Dest.GetLoadType());
    }
}

TEST_F(TableDestTest, SavingWritesLoadTypeAndUpdateKeyOnlyForTheFourNames) {
    TTableDestOptions Fresh;
    // An update key is set although the default load type, Replace, makes no use of it. It must
    // not reach the file.
    Fresh.DestTableOptions().UpdateKey = "ID";
    Fresh.SaveToFile(Dir.File("fresh.ldr"), "Load");
    EXPECT_EQ("Replace", Fresh.GetLoadType());
    IniFile FreshIni(Dir.File("fresh.ldr"));
    // The default "missing" tells an absent key from an empty one. LoadType is there as 1,
    // UpdateKey is absent, and DestFields is there but empty.
    EXPECT_EQ("1", FreshIni.ReadString("Load", "LoadType", "missing"));
    EXPECT_EQ("missing", FreshIni.ReadString("Load", "UpdateKey", "missing"));
    EXPECT_EQ("", FreshIni.ReadString("Load", "DestFields", "missing"));

    TTableDestOptions Update;
    // Update finds its rows by the key, so here both keys are written, with the load type as
    // number 2.
    Update.DestTableOptions().LoadType = "Update";
    Update.DestTableOptions().UpdateKey = "ID";
    Update.SaveToFile(Dir.File("update.ldr"), "Load");
    IniFile UpdateIni(Dir.File("update.ldr"));
    EXPECT_EQ("2", UpdateIni.ReadString("Load", "LoadType"));
    EXPECT_EQ("ID", UpdateIni.ReadString("Load", "UpdateKey"));

    TTableDestOptions Odd;
    // This text has no number of its own. Neither key is written, so the file does not claim a
    // load type that the options do not hold.
    Odd.DestTableOptions().LoadType = "merge";
    Odd.DestTableOptions().UpdateKey = "ID";
    Odd.SaveToFile(Dir.File("odd.ldr"), "Load");
    IniFile OddIni(Dir.File("odd.ldr"));
    EXPECT_EQ("missing", OddIni.ReadString("Load", "LoadType", "missing"));
    EXPECT_EQ("missing", OddIni.ReadString("Load", "UpdateKey", "missing"));
}

TEST_F(TableDestTest, FieldEntriesOfFewerThanThreePartsStopLoadingKeepingEarlierFields) {
    TTableDestOptions Dest;
    try {
        // The short entry stands second of three: A before it is already in the map when the error
        // comes, and C after it is never reached.
        Dest.LoadFromFile(Session("DestFields=A#NUMBER##|ID#NUMBER|C###\r\n"), "Load");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        // Entries are counted from 1 in the message, so the second entry is called entry 2. The
        // text quotes the entry and the number of parts found.
        EXPECT_EQ("Cannot read the column map in session file " + Dir.File("task.ldr") +
                      ", section [Load]: DestFields entry 2 \"ID#NUMBER\" has 2 parts "
                      "separated by \"#\", not 3 or more.",
                  Error.what());
    }
    // Unlike the column selection of a source, the map is not put back after a failed load: what
    // was read before the bad entry stays.
    ASSERT_EQ(1, Dest.GetFieldCount());
    EXPECT_EQ("A", Dest.GetFieldName(0));
}

// A column named with the list's own separators ("|" between entries, "#" between parts) is kept
// inside its entry and reads back whole.
TEST_F(TableDestTest, NamesHoldingTheSeparatorsReadBack) {
    const std::string File = Dir.File("marks.ldr");
    TTableDestOptions Saved;
    // Both the name and the null text hold the bar that separates entries. Written unchanged they
    // would cut this one entry into three.
    Saved.AddLoadedField(TableDestOptionsField("A|B", "", "N|A"));
    Saved.AddLoadedField(TableDestOptionsField("A#B", "yyyy#mm"));
    Saved.AddLoadedField(TableDestOptionsField("PLAIN"));
    Saved.SaveToFile(File, "Load");
    TTableDestOptions Loaded;
    Loaded.LoadFromFile(File, "Load");
    // A separator that was not protected would change the number of entries, so the count is
    // checked before fields are asked for by index.
    ASSERT_EQ(3, Loaded.GetFieldCount());
    EXPECT_EQ("A|B", Loaded.GetFieldName(0));
    EXPECT_EQ("N|A", Loaded.GetFieldNullIf(0));
    EXPECT_EQ("A#B", Loaded.GetFieldName(1));
    EXPECT_EQ("yyyy#mm", Loaded.GetFieldFormat(1));
    EXPECT_EQ("PLAIN", Loaded.GetFieldName(2));
}

// Loading replaces the map. If it added to it, the second load would give four fields, and each
// column would be mapped twice.
TEST_F(TableDestTest, LoadingTwiceDoesNotDoubleTheFieldMap) {
    const std::string File = Session("DestFields=A###|B###\r\n");
    TTableDestOptions Dest;
    Dest.LoadFromFile(File, "Load");
    Dest.LoadFromFile(File, "Load");
    EXPECT_EQ(2, Dest.GetFieldCount());
}

TEST_F(TableDestTest, SameAsStopsAtTheFirstDifferentSetting) {
    TTableDestOptions Left, Right;
    // Gives both objects the same settings, one of each kind compared below, so they start out
    // equal.
    for (TTableDestOptions* Dest : {&Left, &Right}) {
        Dest->DestSchemaOptions().DestSchema = "HR";
        Dest->DestTableOptions().DestTable = "EMP";
        Dest->DestTableOptions().LoadType = "Append";
        Dest->AddLoadedField(TableDestOptionsField("ID"));
    }
    EXPECT_TRUE(Left.SameAs(Right));
    // Differs only in case. Names are compared exactly here, unlike the search for a source column
    // by name.
    Right.DestSchemaOptions().DestSchema = "hr";
    EXPECT_FALSE(Left.SameAs(Right));
    // Each setting is put back before the next one is changed, so every false result has a single
    // cause.
    Right.DestSchemaOptions().DestSchema = "HR";
    Right.DestTableOptions().SqlToSqlEncoding = "utf8";
    EXPECT_FALSE(Left.SameAs(Right));
    Right.DestTableOptions().SqlToSqlEncoding = "";
    Right.AddLoadedField(TableDestOptionsField("NAME"));
    EXPECT_FALSE(Left.SameAs(Right));
}

TEST_F(TableDestTest, NewOptionsTakeTheCurrentSchemaOfTheDestinationSide) {
    // Constructing the side is enough to register it. It must stand before the options, whose
    // constructor asks it for the current schema.
    ScriptedDestSide Side;
    TTableDestOptions Dest;
    EXPECT_EQ("SCOTT", Dest.GetDestSchema());
    EXPECT_EQ("SCOTT", Dest.DestTableOptions().Schema);
    // A missing DestSchema keeps that default.
    Dest.LoadFromFile(Session("DestTable=EMP\r\n"), "Load");
    EXPECT_EQ("SCOTT", Dest.GetDestSchema());

    // With the side registered but not connected, new options start with an empty schema and do
    // not fail, so a task can be made offline.
    Side.Connected = false;
    TTableDestOptions Offline;
    EXPECT_EQ("", Offline.GetDestSchema());
}

TEST_F(TableDestTest, AfterLoadReadsTheTableAndAppliesTheFieldMap) {
    ScriptedDestSide Side;
    TTableDestOptions Dest;
    // The blanks around EMP are part of the test: the table is looked up under the trimmed name,
    // which the structure then shows.
    Dest.LoadFromFile(Session("DestTable= EMP \r\nLoadType=2\r\nUpdateKey=ID\r\n"
                              "DestFields=ID#NUMBER##0|HIRED#DATE#dd.mm.yyyy#\r\n"),
                      "Load");
    // Loading only reads the file. This call reads the table's columns and carries the field map,
    // load type and key over into the structure.
    Dest.AfterLoad();
    TDBTableStruct& Struct = Dest.TableStruct();
    EXPECT_EQ("SCOTT", Struct.FSchema);
    EXPECT_EQ("EMP", Struct.FTableName);
    EXPECT_EQ("Update", Struct.FWriteMode);
    EXPECT_EQ("ID", Struct.FKeyField);
    EXPECT_EQ("Oracle", Struct.GetDBType());
    EXPECT_EQ((TTextList{"ID", "NAME", "HIRED"}), Dest.GetColumnNames());
    // NAME is a column of the table but not in the field map, so it is listed among the columns
    // and not among the selected fields.
    EXPECT_EQ((TTextList{"ID", "HIRED"}), Struct.FSelectedFieldNames);
    // Only fields with a format or a null text get an entry, as Name=value: HIRED has just a
    // format and ID just a null text.
    EXPECT_EQ((TTextList{"HIRED=dd.mm.yyyy"}), Struct.FDateFormats);
    EXPECT_EQ((TTextList{"ID=0"}), Struct.FNullTexts);
    EXPECT_EQ("DATE", Dest.GetFieldDBTypes().Value("HIRED"));

    // Saving now writes each field's database type.
    Dest.SaveToFile(Dir.File("typed.ldr"), "Load");
    IniFile Ini(Dir.File("typed.ldr"));
    // The file said NUMBER and the table says NUMBER(10). Once the table has been read its type
    // replaces the one loaded.
    EXPECT_EQ("ID#NUMBER(10)##0|HIRED#DATE#dd.mm.yyyy#", Ini.ReadString("Load", "DestFields"));
}

// The file's types stand only where the table tells none: a table not made yet keeps the sizes
// typed for it; a table that is there gives its own.
TEST_F(TableDestTest, TheFilesTypesAreSavedWhereTheTableTellsNone) {
    ScriptedDestSide Side;
    // Fields is what the file holds and Saved what must come out after the table was looked up.
    // EMP is known to the scripted side, NEW_EMP is not.
    const struct {
        const char* Table;
        const char* Fields;
        const char* Saved;
    } Cases[] = {
        {"NEW_EMP", "ID#NUMBER(7,2)##|NAME#VARCHAR2(33)##N/A|HIRED#DATE#dd.mm.yyyy#",
         "ID#NUMBER(7,2)##|NAME#VARCHAR2(33)##N/A|HIRED#DATE#dd.mm.yyyy#"},
        {"EMP", "ID#NUMBER(7,2)##|NAME#VARCHAR2(33)##N/A",
         "ID#NUMBER(10)##|NAME#VARCHAR2(40)##N/A"},
        // A field the table lacks keeps the file's type beside those the table gives.
        {"EMP", "ID#NUMBER(3)##|EXTRA#CHAR(2)##", "ID#NUMBER(10)##|EXTRA#CHAR(2)##"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Table) + " " + Case.Fields);
        TTableDestOptions Dest;
        Dest.LoadFromFile(Session(std::string("DestTable=") + Case.Table +
                                  "\r\nDestFields=" + Case.Fields + "\r\n"),
                          "Load");
        // Without this call the file's types would be written back in every case, and the EMP
        // cases would prove nothing.
        Dest.AfterLoad();
        Dest.SaveToFile(Dir.File("saved.ldr"), "Load");
        EXPECT_EQ(IniFile(Dir.File("saved.ldr")).ReadString("Load", "DestFields"), Case.Saved);
        // Read again and saved again, the same.
        TTableDestOptions Again;
        // A second round over the saved file shows that the result is stable: types once taken
        // from the table do not change again.
        Again.LoadFromFile(Dir.File("saved.ldr"), "Load");
        Again.AfterLoad();
        Again.SaveToFile(Dir.File("again.ldr"), "Load");
        EXPECT_EQ(IniFile(Dir.File("again.ldr")).ReadString("Load", "DestFields"), Case.Saved);
    }
}

TEST_F(TableDestTest, AfterLoadWithABlankTableLeavesTheStructureEmpty) {
    ScriptedDestSide Side;
    TTableDestOptions Dest;
    Dest.DestTableOptions().DestTable = "EMP";
    Dest.AfterLoad();
    ASSERT_EQ(3u, Dest.GetColumnNames().Count());
    // A name of blanks counts as no table. The structure filled by the first call has to be
    // emptied, or the columns of EMP would stay on with no table behind them.
    Dest.DestTableOptions().DestTable = "   ";
    Dest.AfterLoad();
    EXPECT_EQ(0u, Dest.GetColumnNames().Count());
    EXPECT_EQ("", Dest.TableStruct().FTableName);
    // One request in all, made for EMP: the blank name never reaches the dictionary.
    EXPECT_TRUE(Side.Dictionary.Requests.size() == 1);
}

TEST_F(TableDestTest, ReadingATableWithoutADestinationDatabaseIsAClearError) {
    TTableDestOptions Dest;
    // Set by hand, because without a registered side the options get no default schema.
    Dest.DestSchemaOptions().DestSchema = "SCOTT";
    Dest.DestTableOptions().DestTable = "EMP";
    try {
        Dest.AfterLoad();
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("No destination database is available", Error.what());
    }
    // A side registered later is used.
    ScriptedDestSide Side;
    // The same options succeed now. The side is looked up at each call, and the earlier failure
    // leaves nothing behind that blocks a second try.
    Dest.AfterLoad();
    EXPECT_EQ(3u, Dest.GetColumnNames().Count());
}

// Takes over every column the table has, ID, NAME and HIRED in that order. Only HIRED is a date,
// so it alone keeps the "Auto Detect" format and the others get an empty one.
TEST_F(TableDestTest, AddAllColumnFieldsKeepsAutoDetectOnlyForDateColumns) {
    ScriptedDestSide Side;
    TTableDestOptions Dest;
    Dest.DestTableOptions().DestTable = "EMP";
    Dest.AfterLoad();
    Dest.AddAllColumnFields();
    ASSERT_EQ(3, Dest.GetFieldCount());
    EXPECT_EQ("", Dest.GetFieldFormat(0));
    EXPECT_EQ("", Dest.GetFieldFormat(1));
    EXPECT_EQ("Auto Detect", Dest.GetFieldFormat(2));
}

TEST_F(TableDestTest, PrepareConvertChoosesTheTableOrTheScriptWriter) {
    ScriptedDestSide Side;
    // Puts recording script writers in place of the real ones, so the choice can be checked
    // without a script being written. It must exist before PrepareConvert asks for a writer.
    RecordingWriterMakers Writers;
    TTableDestOptions Dest;
    Dest.DestTableOptions().DestTable = "EMP";
    Dest.PrepareConvert();
    auto* DBWriter = dynamic_cast<TDBWriter*>(Dest.GetDataWriter());
    ASSERT_NE(nullptr, DBWriter);
    // The writer points at the options' own structure, so the options have to outlive it.
    EXPECT_EQ(&Dest.TableStruct(), DBWriter->GetTableStruct());

    // "SQL File" without a script name still writes to the table.
    Dest.DestTableOptions().SaveTo = "SQL File";
    // Saving to a script needs both the choice and a file name. With the name empty the table
    // writer stays, and the count of one shows that it is reused and not made again.
    Dest.PrepareConvert();
    EXPECT_EQ(DBWriter, Dest.GetDataWriter());
    EXPECT_EQ(1, Side.WritersMade);

    Dest.DestTableOptions().SaveToSqlFile = Dir.File("emp.sql");
    Dest.DestTableOptions().SqlToSqlEncoding = "utf8bom";
    // Now both settings are there, so the writer changes from the table to the script on the same
    // options object.
    Dest.PrepareConvert();
    ASSERT_NE(nullptr, Writers.LastSql);
    EXPECT_EQ(static_cast<TDataWriter*>(Writers.LastSql), Dest.GetDataWriter());
    // The list fixes the order of the calls as well as their values: file name and encoding first,
    // then the table structure, then the date format setting.
    EXPECT_EQ((std::vector<std::string>{"SetFileName(" + Dir.File("emp.sql") + ")",
                                        "SetEncoding(utf8bom)", "SetTableInfo",
                                        "SetLoadsDateFormats(1)"}),
              Writers.LastSql->Calls);
    EXPECT_EQ(&Dest.TableStruct(), Writers.LastSql->Structure);
    // The description follows the chosen target and names the script file in place of database and
    // table.
    EXPECT_EQ(Dir.File("emp.sql"), Dest.GetItemDesc());
}

// Several source items feed one table. The first item sets the list of columns, and a later item
// is matched against that list by name.
TEST_F(TableDestTest, ManyToOneBindsEachItemIntoTheChosenWritersColumnMap) {
    ScriptedDestSide Side;
    TTableDestOptions Dest;
    Dest.DestTableOptions().DestTable = "EMP";
    for (const char* Name : {"X", "Y", "Z"})
        Dest.AddLoadedField(TableDestOptionsField(Name));
    // Comes before PrepareConvert and AdjustForNTo1, which are then run for an item that is part
    // of a many-to-one load.
    Dest.SetNTo1Item(true, true, false);
    Dest.PrepareConvert();
    Dest.AdjustForNTo1({"A", "B", "C"});
    auto* Writer = dynamic_cast<TDBWriter*>(Dest.GetDataWriter());
    ASSERT_NE(nullptr, Writer);
    // The first item is bound by position: its columns A, B, C go to fields 0, 1, 2, although the
    // fields are named X, Y, Z.
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), Writer->FColumnMap);

    Dest.SetNTo1Item(true, false, true);
    Dest.AdjustForNTo1({"c", "a", "D"});
    // Each entry answers for one column of the later item, searched in the first item's A, B, C
    // without regard to case: c is found at 2, a at 0, and D, which the first item lacks, gets -1.
    EXPECT_EQ((std::vector<std::string>{"2", "0", "-1"}), Writer->FColumnMap);
}

TEST_F(TableDestTest, ManyToOneIntoAScriptHandsTheBindingToTheScriptWriter) {
    ScriptedDestSide Side;
    RecordingWriterMakers Writers;
    TTableDestOptions Dest;
    Dest.DestTableOptions().SaveTo = "SQL File";
    // Together with SaveTo this selects the script writer, so the binding must end up there and
    // not in a table writer's column map.
    Dest.DestTableOptions().SaveToSqlFile = Dir.File("all.sql");
    Dest.AddLoadedField(TableDestOptionsField("X"));
    Dest.AddLoadedField(TableDestOptionsField("Y"));
    Dest.SetNTo1Item(true, true, false);
    Dest.PrepareConvert();
    Dest.AdjustForNTo1({"A", "B"});
    Dest.SetNTo1Item(true, false, true);
    Dest.AdjustForNTo1({"b"});
    // The later item has the single column b, second in the first item's list, hence index 1. The
    // writer made by the one PrepareConvert call takes the binding of both items.
    EXPECT_EQ((std::vector<std::string>{"1"}), Writers.LastSql->Indexes);
}

TEST_F(TableDestTest, ItemDescriptionAndNameTrimTheTableAndSchema) {
    ScriptedDestSide Side;
    TTableDestOptions Dest;
    // Blanks surround both names, so the test sees whether each is trimmed before they are joined
    // with a dot.
    Dest.DestSchemaOptions().DestSchema = " HR ";
    Dest.DestTableOptions().DestTable = " EMP ";
    EXPECT_EQ("DB: SCOTT@dbhost:1521:ORCL, Table: HR.EMP", Dest.GetItemDesc());
    EXPECT_EQ("EMP", Dest.GetItemName());
    // A schema of blanks counts as none: the dot goes with it, leaving EMP and not .EMP.
    Dest.DestSchemaOptions().DestSchema = "  ";
    EXPECT_EQ("DB: SCOTT@dbhost:1521:ORCL, Table: EMP", Dest.GetItemDesc());
}

TEST_F(TableDestTest, DescriptionListsFieldTypesAndDatabaseTypes) {
    ScriptedDestSide Side;
    TTableDestOptions Dest;
    Dest.DestTableOptions().DestTable = "EMP";
    // Only ID is mapped, so the first list of the description has one line while the second still
    // shows all three columns of the table.
    Dest.AddLoadedField(TableDestOptionsField("ID"));
    // Both lists come from the table's structure, so the table has to be read before the
    // description is asked for.
    Dest.AfterLoad();
    EXPECT_EQ("DataConvertModel class TTableDestOptions\r\nDest Selected Field Type:\r\n"
              "ID=ftInteger\r\n\r\nDest All Field DB Type:\r\n"
              "ID=NUMBER(10)\r\nNAME=VARCHAR2(40)\r\nHIRED=DATE\r\n",
              Dest.GetDescription());
}
