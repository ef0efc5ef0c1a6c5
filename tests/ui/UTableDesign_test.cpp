// Guards what the create-table and alter-table dialogs do with their grids, without widgets: the
// checks and their messages, the grids as a table description, and the ALTER script built from
// the edits of a loaded table, also for a table in another user's schema.
#include "ui/schema/UTableDesign.h"

#include "database/dialects/UOracleDBHelper.h"
#include "database/dialects/UOracleTableCreator.h"
#include "platform/base/Error.h"
#include "tables/UTableInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TColumnRow Column(std::string Name, std::string Type, std::string PrimaryKey = "0") {
    TColumnRow Row;
    Row.Name = std::move(Name);
    Row.DataType = std::move(Type);
    Row.PrimaryKey = std::move(PrimaryKey);
    return Row;
}

TIndexRow Index(std::string Name, std::string Columns, std::string Type = "NON_UNIQUE") {
    return TIndexRow{std::move(Name), std::move(Columns), std::move(Type), ""};
}

TEST(TableDesignTest, ChecksRunInTheirOrderAndPointAtTheCell) {
    const TOracleTableCreator Creator;
    struct TCase {
        const char* Name;
        std::string TableName;
        TDesignGrids Grids;
        std::string Message;
        TDesignPlace Place;
        int Row;
        int Column;
    };
    const std::vector<TCase> Cases = {
        {"no name",
         "  ",
         {{Column("A", "")}, {}},
         "Please input Table Name",
         TDesignPlace::TableName,
         0,
         1},
        {"bad name",
         "a-b",
         {},
         "Table Name can not contain char \" -  \".",
         TDesignPlace::TableName,
         0,
         1},
        {"no columns", "T", {}, "No Field, Please add", TDesignPlace::Columns, 0, 1},
        {"no field name",
         "T",
         {{Column("A", "number"), Column(" ", "")}, {}},
         "Please input Field Name, Row: 2",
         TDesignPlace::Columns,
         2,
         1},
        {"bad field name",
         "T",
         {{Column("a(b)", "")}, {}},
         "Field Name can not contain char \" ( )  \". Row: 1",
         TDesignPlace::Columns,
         1,
         1},
        {"no type",
         "T",
         {{Column("A", " ")}, {}},
         "Please select Data Type, Row: 1",
         TDesignPlace::Columns,
         1,
         2},
        {"large object key",
         "T",
         {{Column("A", "CLOB", "1")}, {}},
         "can not set primary key to data type CLOB",
         TDesignPlace::Columns,
         1,
         5},
        // Names compare in exact case: "ID" and "Id" pass.
        {"same name in another case",
         "T",
         {{Column("ID", "number"), Column("Id", "number")}, {}},
         "",
         TDesignPlace::None,
         0,
         1},
        {"duplicate column",
         "T",
         {{Column("ID", "number"), Column("X", "date"), Column(" ID", "date")}, {}},
         "Duplicate column name \"ID\" at row 1 and row 3",
         TDesignPlace::Columns,
         3,
         1},
        {"no index name",
         "T",
         {{Column("ID", "number")}, {Index("", "ID")}},
         "Please input Index Name, Row: 1",
         TDesignPlace::Indexes,
         1,
         1},
        {"no index columns",
         "T",
         {{Column("ID", "number")}, {Index("IX", "")}},
         "Please input Columns, Row: 1",
         TDesignPlace::Indexes,
         1,
         2},
        // Blanks alone pass the empty test of the columns cell.
        {"blank index columns",
         "T",
         {{Column("ID", "number")}, {Index("IX", " ")}},
         "",
         TDesignPlace::None,
         0,
         1},
        {"duplicate index",
         "T",
         {{Column("ID", "number")}, {Index("IX", "ID"), Index("IX", "ID", "UNIQUE")}},
         "Duplicate index name \"IX\" at row 1 and row 2",
         TDesignPlace::Indexes,
         2,
         1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TDesignCheck Check = ValidateTableDesign(Case.TableName, Case.Grids, Creator);
        EXPECT_EQ(Check.Message, Case.Message);
        EXPECT_EQ(Check.Place, Case.Place);
        EXPECT_EQ(Check.Row, Case.Row);
        EXPECT_EQ(Check.Column, Case.Column);
    }
}

TEST(TableDesignTest, AlteringAllowsTheKeyOnlyOnTheLoadedKeyColumn) {
    const TOracleTableCreator Creator;
    const TDesignGrids Grids{{Column("ID", "number", "1"), Column("NAME", "clob", "1")}, {}};
    std::string Key = "ID";
    EXPECT_EQ(ValidateTableDesign("T", Grids, Creator, &Key).Message,
              "can not set primary key to column NAME");
    Key.clear();
    EXPECT_EQ(ValidateTableDesign("T", Grids, Creator, &Key).Message,
              "can not set primary key to column ID");
    Key = "NAME";
    EXPECT_EQ(ValidateTableDesign("T", {{Grids.Columns[1]}, {}}, Creator, &Key).Message,
              "can not set primary key to data type clob");
}

TEST(TableDesignTest, ColumnListsGetValidUniqueNamesAndDefaultTypes) {
    const TOracleTableCreator Creator;
    TTextList Detected;
    const std::vector<TColumnRow> Rows =
        ColumnRowsFromList(TTextList{"NAME=clob", "name=", "order.id=number"}, Creator, Detected);
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].Name, "NAME");
    EXPECT_EQ(Rows[1].Name, "NAME_001");
    EXPECT_EQ(Rows[1].DataType, "nvarchar2(255)");
    EXPECT_EQ(Rows[2].Name, "ORDER_ID");
    EXPECT_EQ(Detected, (TTextList{"NAME=clob", "NAME_001=nvarchar2(255)", "ORDER_ID=number"}));

    const std::unique_ptr<TTableInfo> Info =
        GridsToTableInfo("SCOTT", " t1 ", {Rows, {Index("ix_a", " name ", "UNIQUE")}}, Creator);
    EXPECT_EQ(Info->TableName, "T1");
    EXPECT_EQ(Info->FieldNames, (TTextList{"NAME", "NAME_001", "ORDER_ID"}));
    EXPECT_EQ(Info->NotNulls.Value("NAME"), "0");
    EXPECT_EQ(Info->Indexes, TTextList{"IX_A=NAME"});
    EXPECT_EQ(Info->IndexTypes, TTextList{"IX_A=UNIQUE"});
}

// Names that a file's header may hold: "=" (the lists' own separator), letters beyond ASCII, a name
// that is nothing once cleaned; each still gets a column named for its place.
TEST(TableDesignTest, OddSourceNamesGetValidColumnsOfTheirOwn) {
    const TOracleTableCreator Creator;
    TTextList Detected;
    const std::vector<TColumnRow> Rows = ColumnRowsFromList(
        TTextList{"a=b=number", "\xC5\x81\xC3\xB3\x64\xC5\xBA=", "()=", "=clob", "a|b="}, Creator,
        Detected);
    std::vector<std::string> Names;
    for (const TColumnRow& Row : Rows)
        Names.push_back(Row.Name);
    EXPECT_EQ(Names, (std::vector<std::string>{"A_B", "\xC5\x81\xC3\x93\x44\xC5\xB9", "FIELD_3",
                                               "FIELD_4", "A_B_001"}));
    EXPECT_EQ(Rows[0].DataType, "number");
    EXPECT_EQ(Rows[3].DataType, "clob");
}

// A table wider than the database allows is refused before any statement is offered, pointing at
// the first column too many.
TEST(TableDesignTest, MoreColumnsThanTheDatabaseAllowsAreRefused) {
    const TOracleTableCreator Creator;
    TDesignGrids Grids;
    for (int Number = 1; Number <= 1000; ++Number)
        Grids.Columns.push_back(Column("C" + std::to_string(Number), "number"));
    EXPECT_EQ(ValidateTableDesign("WIDE", Grids, Creator).Message, "");
    Grids.Columns.push_back(Column("C1001", "number"));
    const TDesignCheck Check = ValidateTableDesign("WIDE", Grids, Creator);
    EXPECT_EQ(Check.Message, "A table can have at most 1000 columns in this database, and this "
                             "one has 1001. Please delete 1 of them, or load the file into two "
                             "tables.");
    EXPECT_EQ(Check.Place, TDesignPlace::Columns);
    EXPECT_EQ(Check.Row, 1001);
}

/// A loaded table: ID (key), NAME, NOTE, and the index IX_NAME on NAME.
class AlterScriptTest : public testing::Test {
protected:
    void SetUp() override {
        TTableInfo Info;
        Info.Schema = "SCOTT";
        Info.TableName = "EMP";
        Info.FieldNames = TTextList{"ID", "NAME", "NOTE"};
        Info.FieldTypes = TTextList{"ID=number(10)", "NAME=varchar2(50)", "NOTE=varchar2(10)"};
        Info.NotNulls = TTextList{"ID=-1", "NAME=0", "NOTE=0"};
        Info.PrimaryKeys = TTextList{"ID=-1", "NAME=0", "NOTE=0"};
        Info.DefaultValues = TTextList{"ID=", "NAME=", "NOTE="};
        Info.Indexes = TTextList{"IX_NAME=NAME"};
        Info.IndexTypes = TTextList{"IX_NAME=NON_UNIQUE"};
        Design.Load("EMP", Info, Creator, Grids);
    }

    TTextList Script(const std::string& Schema, const std::string& Current,
                     const std::string& Name = "EMP") {
        TTextList Lines;
        Design.BuildScript(Schema, Current, Name, Grids, Creator, Helper, Lines);
        return Lines;
    }

    /// Adds EXTRA after NOTE, drops NOTE, renames NAME to FULL_NAME with a longer type, adds an
    /// index and drops IX_NAME.
    void EditEveryKind() {
        TColumnRow Extra = Column("extra", "number(1)");
        Extra.Default = "0";
        Grids.Columns.push_back(Extra);
        Design.DeleteColumnRow(Grids, 2);
        Grids.Columns[1].Name = "full_name";
        Grids.Columns[1].DataType = "varchar2(100)";
        Design.DeleteIndexRow(Grids, 0);
        Grids.Indexes.push_back(Index("ix_extra", "extra", "UNIQUE"));
    }

    TOracleTableCreator Creator;
    TOracleDBHelper Helper;
    TAlterTableDesign Design;
    TDesignGrids Grids;
};

TEST_F(AlterScriptTest, LoadingKeepsTheStateAndGivesIdentifiers) {
    EXPECT_EQ(Design.GetKeyColumn(), "ID");
    ASSERT_EQ(Grids.Columns.size(), 3u);
    EXPECT_EQ(Grids.Columns[0].PrimaryKey, "1");
    EXPECT_EQ(Grids.Columns[0].NotNull, "1");
    EXPECT_EQ(Grids.Columns[2].ColumnID, "2");
    ASSERT_EQ(Grids.Indexes.size(), 1u);
    EXPECT_EQ(Grids.Indexes[0].IndexID, "0");
    // Unchanged grids give an empty script.
    EXPECT_TRUE(Script("SCOTT", "SCOTT").IsEmpty());
    // An inserted row that is deleted again drops nothing.
    Grids.Columns.push_back(Column("X", "date"));
    Design.DeleteColumnRow(Grids, 3);
    EXPECT_TRUE(Design.GetDroppedColumnIDs().IsEmpty());
}

TEST_F(AlterScriptTest, EachKindOfChangeGivesItsStatementInTheStepOrder) {
    EditEveryKind();
    EXPECT_EQ(
        Script("SCOTT", "SCOTT", "emp2"),
        (TTextList{"RENAME EMP TO EMP2;", "ALTER TABLE EMP2 ADD \"EXTRA\" number(1) DEFAULT 0 ;",
                   "ALTER TABLE EMP2 DROP COLUMN NOTE;",
                   "ALTER TABLE EMP2 RENAME COLUMN NAME TO FULL_NAME;",
                   "ALTER TABLE EMP2 MODIFY (FULL_NAME varchar2(100));",
                   "CREATE UNIQUE INDEX IX_EXTRA ON EMP2 (EXTRA);", "DROP INDEX IX_NAME;"}));
}

// Issue 33: a table of another user's schema is named with its schema in every statement.
TEST_F(AlterScriptTest, ATableOfAnotherSchemaIsNamedWithItsSchema) {
    EditEveryKind();
    EXPECT_EQ(Script("KESTROVA_TEST", "SCOTT", "emp2"),
              (TTextList{"ALTER TABLE KESTROVA_TEST.EMP RENAME TO EMP2;",
                         "ALTER TABLE KESTROVA_TEST.EMP2 ADD \"EXTRA\" number(1) DEFAULT 0 ;",
                         "ALTER TABLE KESTROVA_TEST.EMP2 DROP COLUMN NOTE;",
                         "ALTER TABLE KESTROVA_TEST.EMP2 RENAME COLUMN NAME TO FULL_NAME;",
                         "ALTER TABLE KESTROVA_TEST.EMP2 MODIFY (FULL_NAME varchar2(100));",
                         "CREATE UNIQUE INDEX IX_EXTRA ON KESTROVA_TEST.EMP2 (EXTRA);",
                         "DROP INDEX KESTROVA_TEST.IX_NAME;"}));
    // A schema or table name that is no plain upper-case name is quoted.
    Grids = TDesignGrids();
    TTableInfo Info;
    Info.FieldNames = TTextList{"ID"};
    Info.FieldTypes = TTextList{"ID=number"};
    Design.Load("MIXED CASE", Info, Creator, Grids);
    Grids.Columns[0].DataType = "number(12)";
    EXPECT_EQ(Script("hr dept", "SCOTT", "MIXED CASE"),
              TTextList{"ALTER TABLE \"hr dept\".\"MIXED CASE\" MODIFY (ID number(12));"});
}

// Names that are no plain upper-case names stay as the table has them, quoted, and only what the
// user renamed is renamed: lower-case tables and columns, and "x" beside "X".
TEST_F(AlterScriptTest, NamesLeftAsLoadedAreTheTablesOwnAndQuoted) {
    TTableInfo Info;
    Info.FieldNames = TTextList{"ID", "x", "X", "low", "NM"};
    Info.FieldTypes =
        TTextList{"ID=number(10)", "x=number(5)", "X=number(5)", "low=varchar2(5)", "NM=number(5)"};
    Design.Load("t_low", Info, Creator, Grids);
    ASSERT_EQ(Grids.Columns.size(), 5u);
    EXPECT_EQ(Grids.Columns[1].Name, "x");
    EXPECT_EQ(Grids.Columns[2].Name, "X");
    const struct {
        const char* TableText;
        size_t Row;
        const char* Name;
        TTextList Expected;
    } Cases[] = {
        // One column's size: no rename of the table or the column.
        {"t_low", 1, "x", {"ALTER TABLE \"t_low\" MODIFY (\"x\" number(6));"}},
        {"t_low", 2, "X", {"ALTER TABLE \"t_low\" MODIFY (X number(6));"}},
        {"t_low", 3, "low", {"ALTER TABLE \"t_low\" MODIFY (\"low\" number(6));"}},
        // What the user renamed is renamed, to the name as the kind keeps it.
        {"t_new",
         3,
         "low2",
         {"RENAME \"t_low\" TO T_NEW;", "ALTER TABLE T_NEW RENAME COLUMN \"low\" TO LOW2;",
          "ALTER TABLE T_NEW MODIFY (LOW2 number(6));"}},
        // A rename in letter case only is kept in that case, quoted as the grid shows such names:
        // upper-cased as a new name would be, it would be the old name and the rename lost.
        {"t_low",
         4,
         "nm",
         {"ALTER TABLE \"t_low\" RENAME COLUMN NM TO \"nm\";",
          "ALTER TABLE \"t_low\" MODIFY (\"nm\" number(6));"}},
        {"t_low",
         4,
         " Nm ",
         {"ALTER TABLE \"t_low\" RENAME COLUMN NM TO \"Nm\";",
          "ALTER TABLE \"t_low\" MODIFY (\"Nm\" number(6));"}},
        {"t_low",
         3,
         "LOW",
         {"ALTER TABLE \"t_low\" RENAME COLUMN \"low\" TO LOW;",
          "ALTER TABLE \"t_low\" MODIFY (LOW number(6));"}},
    };
    for (const auto& Case : Cases) {
        TDesignGrids Changed = Grids;
        Changed.Columns[Case.Row].Name = Case.Name;
        Changed.Columns[Case.Row].DataType = "number(6)";
        TTextList Lines;
        Design.BuildScript("SCOTT", "SCOTT", Case.TableText, Changed, Creator, Helper, Lines);
        EXPECT_EQ(Lines.Join("\n"), Case.Expected.Join("\n")) << Case.TableText << " " << Case.Name;
    }
    EXPECT_EQ(Design.NewTableName("t_low", Creator), "t_low");
    EXPECT_EQ(Design.NewTableName("t_new", Creator), "T_NEW");
}

// The whole script is built; the refused change stands in its place, and the first refusal is
// raised so that nothing runs.
TEST_F(AlterScriptTest, AChangedIndexIsRefusedAndTheScriptSaysItWasLeftOut) {
    Grids.Columns[2].DataType = "varchar2(20)";
    Grids.Indexes[0].IndexType = "UNIQUE";
    TTextList Lines;
    try {
        Design.BuildScript("SCOTT", "SCOTT", "EMP", Grids, Creator, Helper, Lines);
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Operation is not supported: alter index \"IX_NAME\".");
    }
    EXPECT_EQ(Lines, (TTextList{"ALTER TABLE EMP MODIFY (NOTE varchar2(20));",
                                "-- Left out: Operation is not supported: alter index "
                                "\"IX_NAME\"."}));
}

// The key changes as its boxes do: the old one goes first, the new one comes after the columns'
// own changes; a column whose only change is the key gets no MODIFY.
TEST_F(AlterScriptTest, ClearingTheKeyBoxDropsTheKeyAndTickingAnotherMakesIt) {
    Grids.Columns[0].PrimaryKey = "0";
    Grids.Columns[2].NotNull = "1";
    Grids.Columns[2].Default = "n/a";
    EXPECT_EQ(Script("SCOTT", "SCOTT"),
              (TTextList{"ALTER TABLE EMP DROP PRIMARY KEY;",
                         "ALTER TABLE EMP MODIFY (NOTE DEFAULT 'n/a' NOT NULL);"}));
    Grids.Columns[2].PrimaryKey = "1";
    EXPECT_EQ(Script("SCOTT", "SCOTT"),
              (TTextList{"ALTER TABLE EMP DROP PRIMARY KEY;",
                         "ALTER TABLE EMP MODIFY (NOTE DEFAULT 'n/a' NOT NULL);",
                         "ALTER TABLE EMP ADD PRIMARY KEY (NOTE);"}));
    // Ticked as loaded: the key stays and no statement touches it.
    Grids.Columns[0].PrimaryKey = "1";
    Grids.Columns[2].PrimaryKey = "0";
    EXPECT_EQ(Script("SCOTT", "SCOTT"),
              (TTextList{"ALTER TABLE EMP MODIFY (NOTE DEFAULT 'n/a' NOT NULL);"}));
}

} // namespace
