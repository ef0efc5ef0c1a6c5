// Guards what the create-table and alter-table dialogs build from the user's edits, run on the
// stand-in and read back from its catalogue: keys of one and two columns kept, dropped and added,
// dates defaulted to the date typed, unique indexes that leave their columns nullable, indexes
// over key columns, index names as given, types and defaults kept as declared, and an alter script
// that fails partway.
#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UEditTableDlg.h"

#include "database/dialects/UDBDictionary.h"
#include "database/dialects/UTableCreator.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/db/Script.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Runs the two table dialogs against a real table of the test's own and compares two things: the
// script text a dialog builds, and what the catalogue or a new row shows once it has run. SetUp
// logs on, chooses the table name and clears the way; the helpers then fill a dialog's grids,
// queue the answers to the boxes it will raise, and press OK. Answers go to Prompt before the
// click that needs them, because the boxes open and close inside that click. Sides is the one
// logon that dialogs, direct SQL and catalogue queries share, so a test sees a dialog's change at
// once. Many tests alter one table step by step, so their cases depend on their order.
class TableDialogStatementsTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        const std::optional<testsupport::StandinDb> Found = testsupport::FindStandinDb();
        if (!Found)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database");
        Db = *Found;
        Sides = std::make_unique<uitest::StandinSides>(Db);
        ASSERT_TRUE(Sides->LoggedOn);
        Tag = uitest::TestNameTag("tds");
        Table = "TD_" + Tag;
        // A table of this name still standing would make the test's own create statement fail, or
        // the create dialog report an error that has nothing to do with the case.
        Sides->DropTable(Table);
    }
    void TearDown() override {
        // gtest calls TearDown even when SetUp skipped or failed an assertion, so Sides may be
        // null or not logged on here. The drop has to come before the reset below, since it needs
        // the connection.
        if (Sides && Sides->LoggedOn)
            Sides->DropTable(Table);
        Sides.reset();
        uitest::WindowTest::TearDown();
    }

    /// Creates the table in the create dialog from the grids, its statement run as shown (kept
    /// in Sql); whether the dialog says it was created.
    bool CreateInTheDialog(const TDesignGrids& Grids, std::string& Sql) {
        TCreateTableDlg Dialog;
        std::unique_ptr<TTableCreator> Creator = TDBObjectFactory::CreateTableCreator("Oracle");
        Creator->SetSqlExecutor(Sides->Factory->GetSqlExecutor());
        Dialog.SetTableCreator(Creator.get());
        Dialog.InitSchemas(Sides->Factory->GetDictionary());
        Dialog.SetTableName(Table);
        Dialog.WriteGrids(Grids);
        // Both answers are queued in the order the click raises them: first the form that shows
        // the statement, then the message that the table exists. Sql is filled while that form is
        // open, so it has its text only after OKBtn->click() returns.
        Prompt->ExpectDialog("TableCreateExecuteForm", uitest::ExecuteShownStatement(Sql));
        Prompt->ExpectMessage("Table " + Table + " created.");
        Dialog.OKBtn->click();
        return Dialog.IsCreated();
    }

    /// A name of this test's own (index names live in the schema).
    std::string Own(const std::string& Name) const { return Name + "_" + Tag; }

    TRows Rows(const std::string& Sql) { return Sides->Rows(Sql); }
    /// The key's columns in key order.
    TRows KeyColumns() {
        return Rows("select cc.COLUMN_NAME from USER_CONSTRAINTS c join USER_CONS_COLUMNS cc on "
                    "cc.CONSTRAINT_NAME = c.CONSTRAINT_NAME and cc.TABLE_NAME = c.TABLE_NAME "
                    "where c.TABLE_NAME = '" +
                    Table + "' and c.CONSTRAINT_TYPE = 'P' order by cc.POSITION");
    }
    /// Each index but the key's: name, uniqueness, columns.
    TRows Indexes() {
        // CONSTRAINT_INDEX = 'NO' leaves out the index behind the primary key. The rows come
        // sorted by index name, so expected lists must be written in that order too, as IX_KEY
        // before UX_CODE. A second query per index joins its columns in index order: an index over
        // B and NOTE gives "B,NOTE" as the third text.
        TRows Result = Rows("select INDEX_NAME, UNIQUENESS from USER_INDEXES where TABLE_NAME = '" +
                            Table + "' and CONSTRAINT_INDEX = 'NO' order by INDEX_NAME");
        for (auto& Row : Result) {
            std::string Columns;
            for (const auto& Column :
                 Rows("select COLUMN_NAME from USER_IND_COLUMNS where INDEX_NAME = '" + Row[0] +
                      "' order by COLUMN_POSITION"))
                Columns += (Columns.empty() ? "" : ",") + Column[0];
            Row.push_back(Columns);
        }
        return Result;
    }
    // Gives name and "Y" or "N" in table order. A key column reads "N" even when its not-null box
    // was not ticked, because the key itself forbids nulls.
    TRows Nullable() {
        return Rows("select COLUMN_NAME, NULLABLE from USER_TAB_COLUMNS where TABLE_NAME = '" +
                    Table + "' order by COLUMN_ID");
    }

    /// Runs the alter-table dialog on the table: Edit changes its grids, Apply runs the script,
    /// which is returned.
    std::string Alter(const std::function<void(TEditTableDlg&)>& Edit) {
        // A new dialog per call, so the grids come from the catalogue as it stands now and not
        // from an earlier edit. This is what lets a test call Alter several times on one table.
        TEditTableDlg Dialog;
        Dialog.SetFactory(Sides->Factory.get());
        Dialog.LoadTable(Db.User, Table);
        // Edit must run after LoadTable, which fills the grids that the edit looks its rows up in,
        // and before OK, which turns the difference between loaded and edited grids into the
        // script.
        Edit(Dialog);
        Prompt->ExpectConfirm("Modify Table?", true);
        Prompt->ExpectMessage("Modify Successful.");
        Dialog.OKBtn->click();
        // An EXPECT and not an ASSERT: gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns a string. After a failure the script is still returned
        // and shows in the caller's comparison.
        EXPECT_TRUE(Dialog.IsChanged());
        return Dialog.synSql->toPlainText().toStdString();
    }

    // Finds a row by the text in its first column, the name, comparing letter case too: "nm" does
    // not find "NM". Cells that have no item are passed over.
    static int RowOf(QTableWidget& Grid, const std::string& Name) {
        for (int Row = 0; Row < Grid.rowCount(); ++Row)
            if (Grid.item(Row, 0) && Grid.item(Row, 0)->text().toStdString() == Name)
                return Row;
        ADD_FAILURE() << "no row " << Name;
        // The failure is already recorded, and the test goes on with the first row. Errors that
        // follow a "no row" message are therefore likely to come from this fallback.
        return 0;
    }
    static void Tick(QTableWidget& Grid, const std::string& Name, int Column, bool On) {
        Grid.item(RowOf(Grid, Name), Column)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
    }
    // The row is looked up by the name the grid shows at this moment. Once a name cell has been
    // changed, later calls must use the new name, so edits to a renamed column are best made
    // before the rename.
    static void SetCell(QTableWidget& Grid, const std::string& Name, int Column,
                        const std::string& Text) {
        Grid.item(RowOf(Grid, Name), Column)->setText(QString::fromStdString(Text));
    }
    /// Adds a row at the end of the index grid, as typed into a new row.
    static void AddIndex(TEditTableDlg& Dialog, const std::string& Name, const std::string& Columns,
                         const std::string& Type) {
        // Takes the whole content of the grids, adds one row and writes it all back. Edits made in
        // cells before this call are part of what ReadGrids returns, so they survive the rewrite.
        TDesignGrids Grids = Dialog.ReadGrids();
        Grids.Indexes.push_back(TIndexRow{Name, Columns, Type, ""});
        Dialog.WriteGrids(Grids);
    }
    /// Adds a row at the end of the column grid.
    static void AddColumn(TEditTableDlg& Dialog, const std::string& Name, const std::string& Type) {
        TDesignGrids Grids = Dialog.ReadGrids();
        // Name and type alone are given; default, not-null and key keep the row type's initial
        // values, so the new column is a plain nullable one.
        Grids.Columns.push_back(TColumnRow{Name, Type});
        Dialog.WriteGrids(Grids);
    }

    testsupport::StandinDb Db;
    std::unique_ptr<uitest::StandinSides> Sides;
    // Put at the end of index and table names, so that names which share one schema do not collide
    // between tests.
    std::string Tag;
    std::string Table;
};

// The loop makes two tables under the same name, one after the other, and checks key, nullability
// and indexes in the catalogue. The last part makes the first table again and inserts a row,
// because the catalogue checks do not show which value a typed date default gives.
TEST_F(TableDialogStatementsTest, CreateTableBuildsTheKeysDefaultsAndIndexesAsSet) {
    // Each case is one table made in the dialog from the rows below.
    struct Case {
        const char* Title;
        // A row reads name, type, default, not-null, key, with "1" for a ticked box. {"HIRED",
        // "date", "sysdate", "1", "0"} is thus a not-null date outside the key.
        std::vector<TColumnRow> Columns;
        std::vector<TIndexRow> Indexes;
        TRows Key;
        TRows Nullable;
        // In the form Indexes() returns, sorted by index name; the grid rows that go in are in
        // Indexes above.
        TRows Indexes_;
    };
    const std::string UxCode = Own("UX_CODE");
    const std::string IxKey = Own("IX_KEY");
    const std::string IxPair = Own("IX_PAIR");
    const std::vector<Case> Cases = {
        {"one-column key, unique index on a nullable column, index over the key column",
         {{"ID", "number(10)", "", "0", "1"},
          {"N", "number(10)", "", "0", "0"},
          {"CODE", "varchar2(10)", "", "0", "0"},
          {"HIRED", "date", "2020-01-01", "0", "0"},
          {"AT", "timestamp", "2020-01-02 03:04:05", "0", "0"}},
         {{UxCode, "CODE", "UNIQUE"}, {IxKey, "ID,N", "NON_UNIQUE"}},
         {{"ID"}},
         {{"ID", "N"}, {"N", "Y"}, {"CODE", "Y"}, {"HIRED", "Y"}, {"AT", "Y"}},
         {{IxKey, "NONUNIQUE", "ID,N"}, {UxCode, "UNIQUE", "CODE"}}},
        {"two-column key, the current date chosen, a not-null column",
         {{"A", "number(10)", "", "0", "1"},
          {"B", "varchar2(5)", "", "0", "1"},
          {"HIRED", "date", "sysdate", "1", "0"},
          {"NOTE", "varchar2(20)", "x", "0", "0"}},
         {{IxPair, "B,NOTE", "UNIQUE"}},
         {{"A"}, {"B"}},
         {{"A", "N"}, {"B", "N"}, {"HIRED", "N"}, {"NOTE", "Y"}},
         {{IxPair, "UNIQUE", "B,NOTE"}}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Title);
        // The cases share one table name, so the previous case's table has to go first. Its
        // indexes go with it.
        Sides->DropTable(Table);
        std::string Sql;
        // Stops the test at the first table that was not created, since the catalogue checks below
        // would then report empty lists for a reason of their own.
        ASSERT_TRUE(CreateInTheDialog(TDesignGrids{Item.Columns, Item.Indexes}, Sql)) << Sql;
        EXPECT_EQ(KeyColumns(), Item.Key) << Sql;
        EXPECT_EQ(Nullable(), Item.Nullable) << Sql;
        EXPECT_EQ(Indexes(), Item.Indexes_) << Sql;
    }
    // The last table's date was the current one; the first table's dates are the ones typed.
    EXPECT_EQ(Rows("select count(*) from USER_TAB_COLUMNS where TABLE_NAME = '" + Table +
                   "' and COLUMN_NAME = 'HIRED' and DATA_DEFAULT like '%sysdate%'"),
              (TRows{{"1"}}));
    // Builds the first case's columns once more, without indexes and without InitSchemas, so this
    // also covers a dialog that has been given no schema list.
    Sides->DropTable(Table);
    TCreateTableDlg Dialog;
    std::unique_ptr<TTableCreator> Creator = TDBObjectFactory::CreateTableCreator("Oracle");
    Creator->SetSqlExecutor(Sides->Factory->GetSqlExecutor());
    Dialog.SetTableCreator(Creator.get());
    Dialog.SetTableName(Table);
    Dialog.WriteGrids(TDesignGrids{Cases[0].Columns, {}});
    Prompt->ExpectDialog("TableCreateExecuteForm", uitest::Click("BitBtn1"));
    Prompt->ExpectMessage("Table " + Table + " created.");
    Dialog.OKBtn->click();
    // Names ID alone, so HIRED and AT must come from their defaults. The date typed without a time
    // reads back as midnight, 2020-01-01 00:00:00, and the timestamp keeps its 03:04:05.
    Sides->Exec("insert into " + Table + " (ID) values (1)");
    EXPECT_EQ(Rows("select to_char(HIRED, 'YYYY-MM-DD HH24:MI:SS'), to_char(AT, 'YYYY-MM-DD "
                   "HH24:MI:SS') from " +
                   Table),
              (TRows{{"2020-01-01 00:00:00", "2020-01-02 03:04:05"}}));
}

// The cases form a chain on one table, and each starts from what the one before it left. The key
// goes from (A,B) to (A), to none, to (A,CODE), and stays so through the last two. Moving,
// removing or inserting a case changes what the later ones must expect.
TEST_F(TableDialogStatementsTest, AlterTableKeepsChangesDropsAndAddsTheKey) {
    Sides->Exec("create table " + Table +
                " (A number(10), B varchar2(5), C varchar2(20), D date, "
                "constraint " +
                Own("PK") + " primary key (A, B))");
    // The row makes the changes run on a table that holds data. C needs a value here: a later case
    // takes it into the key under its new name CODE, and a null would make that statement fail.
    Sides->Exec("insert into " + Table + " (A, B, C) values (1, 'x', 'first')");
    const std::string T = Table;
    struct Case {
        const char* Title;
        std::function<void(TEditTableDlg&)> Edit;
        // Compared as a whole, so statement order, blanks, the closing semicolons and the line
        // break between statements all count.
        std::string Script;
        TRows Key;
    };
    const std::vector<Case> Cases = {
        {"a two-column key stays as it is when only a column changes",
         [](TEditTableDlg& Dialog) {
             // A and B stay ticked, so the script must hold this one MODIFY and no statement about
             // the key.
             SetCell(*Dialog.grdColumns, "C", TTableDesignForm::gcDataType, "varchar2(30)");
         },
         "ALTER TABLE " + T + " MODIFY (C varchar2(30));",
         {{"A"}, {"B"}}},
        {"unticking a key column drops the key and makes it again without it",
         [](TEditTableDlg& Dialog) {
             // A key cannot be narrowed in place. The script drops it and adds it again over the
             // column still ticked, A.
             Tick(*Dialog.grdColumns, "B", TTableDesignForm::gcPrimaryKey, false);
         },
         "ALTER TABLE " + T + " DROP PRIMARY KEY;\nALTER TABLE " + T + " ADD PRIMARY KEY (A);",
         {{"A"}}},
        {"unticking the last one drops the key",
         [](TEditTableDlg& Dialog) {
             Tick(*Dialog.grdColumns, "A", TTableDesignForm::gcPrimaryKey, false);
         },
         "ALTER TABLE " + T + " DROP PRIMARY KEY;",
         {}},
        {"ticking columns adds a key, after their own changes",
         [](TEditTableDlg& Dialog) {
             Tick(*Dialog.grdColumns, "A", TTableDesignForm::gcPrimaryKey, true);
             Tick(*Dialog.grdColumns, "C", TTableDesignForm::gcPrimaryKey, true);
             // Comes after the tick on C, because the tick finds its row by the old name. In the
             // script the rename runs first, so the key statement names CODE.
             SetCell(*Dialog.grdColumns, "C", TTableDesignForm::gcName, "CODE");
         },
         "ALTER TABLE " + T + " RENAME COLUMN C TO CODE;\nALTER TABLE " + T +
             " ADD PRIMARY KEY (A,CODE);",
         {{"A"}, {"CODE"}}},
        {"a typed date default is that date",
         [](TEditTableDlg& Dialog) {
             // The typed text is turned into a DATE literal. A default affects later inserts and
             // not rows already there, which the last check of this test relies on.
             SetCell(*Dialog.grdColumns, "D", TTableDesignForm::gcDefault, "2021-02-03");
         },
         "ALTER TABLE " + T + " MODIFY (D DEFAULT DATE '2021-02-03');",
         {{"A"}, {"CODE"}}},
        {"indexes over a key column and unique on a nullable column, under their names",
         [this](TEditTableDlg& Dialog) {
             // A non-unique index is written "CREATE  INDEX" with two blanks, the word UNIQUE
             // being left out between them. The expected text repeats both blanks because the
             // comparison is exact.
             AddIndex(Dialog, Own("IX_AD"), "A,D", "NON_UNIQUE");
             AddIndex(Dialog, Own("UX_B"), "B", "UNIQUE");
         },
         "CREATE  INDEX " + Own("IX_AD") + " ON " + T + " (A,D);\nCREATE UNIQUE INDEX " +
             Own("UX_B") + " ON " + T + " (B);",
         {{"A"}, {"CODE"}}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Title);
        EXPECT_EQ(Alter(Item.Edit), Item.Script);
        EXPECT_EQ(KeyColumns(), Item.Key);
    }
    // Looked at after the loop, when the last case has added both indexes. The key's own index is
    // not listed, as Indexes() leaves it out.
    EXPECT_EQ(Indexes(), (TRows{{Own("IX_AD"), "NONUNIQUE", "A,D"}, {Own("UX_B"), "UNIQUE", "B"}}));
    // Leaves D out so that its default fills it. Row 1 was there before the default was set and
    // still shows "<null>"; row 2 gets 2021-02-03.
    Sides->Exec("insert into " + Table + " (A, B, CODE) values (2, 'y', 'second')");
    EXPECT_EQ(Rows("select A, B, CODE, to_char(D, 'YYYY-MM-DD') from " + Table + " order by A"),
              (TRows{{"1", "x", "first", "<null>"}, {"2", "y", "second", "2021-02-03"}}));
}

// Edit Table shows each column's type as declared and its default as written, and a change of the
// default alone leaves the type alone: restated in the catalogue's words an NCHAR would become a
// CHAR, a FLOAT a NUMBER. Every type the create-table dialog offers, and the ones it does not
// offer whose server type stands for several, is made, loaded, given a default, reloaded, and
// cleared; the server's own column type (psql) stays as it was throughout.
TEST_F(TableDialogStatementsTest, EditTableKeepsEachColumnsOwnTypeAndDefaultText) {
    // One type per row. A row may stop after its second text, as {"blob", "blob"} does: the
    // remaining pointers are then null, and the code below tests Default to tell such a type from
    // one that takes a default.
    struct TypeCase {
        const char* Declared;
        /// The type the dialog shows on loading.
        const char* Shown;
        /// The default typed into the dialog (none: the type takes no default here), as the
        /// dialog writes it, as it shows it after reloading, and the value a new row gets.
        const char* Default;
        // Numbers are written quoted too, as '2.5'. A quote inside the text is doubled: it's
        // becomes 'it''s'.
        const char* Written;
        // Text and numbers come back without their quotes, so it's reads as typed. Dates and
        // timestamps come back as the literal: 2024-01-02 is shown as DATE '2024-01-02'.
        const char* DefaultShown;
        // The text that NewRow reads, after its own conversion of dates and padded strings.
        const char* Value;
    };
    // The position gives the column its name: the first row becomes C1, the seventeenth, nchar(2),
    // becomes C17. Rows can be added or moved freely, since names and expected scripts are
    // computed from the index.
    const TypeCase Cases[] = {
        {"binary_double", "binary_double", "2.5", "'2.5'", "2.5", "2.5"},
        {"binary_float", "binary_float", "1.5", "'1.5'", "1.5", "1.5"},
        {"blob", "blob"},
        {"clob", "clob"},
        {"char(255)", "char(255)", "ab", "'ab'", "ab", "ab"},
        {"date", "date", "2024-01-02", "DATE '2024-01-02'", "DATE '2024-01-02'", "2024-01-02"},
        {"long", "long"},
        {"long raw", "long raw"},
        {"nclob", "nclob"},
        {"number", "number", "7", "'7'", "7", "7"},
        {"nvarchar2(255)", "nvarchar2(255)", "it's", "'it''s'", "it's", "it's"},
        {"raw(2000)", "raw"},
        {"timestamp", "timestamp(6)", "2024-01-02 03:04:05", "TIMESTAMP '2024-01-02 03:04:05'",
         "TIMESTAMP '2024-01-02 03:04:05'", "2024-01-02 03:04:05"},
        {"timestamp with local time zone", "timestamp(6) with local time zone"},
        {"timestamp with time zone", "timestamp(6) with time zone"},
        {"varchar2(255)", "varchar2(255)", "x y", "'x y'", "x y", "x y"},
        {"nchar(2)", "nchar(2)", "zz", "'zz'", "zz", "zz"},
        {"float", "float", "0.25", "'0.25'", "0.25", "0.25"},
        {"float(20)", "float(20)", "3", "'3'", "3", "3"},
        {"integer", "integer", "12", "'12'", "12", "12"},
        {"number(*,2)", "number(38,2)", "1.25", "'1.25'", "1.25", "1.25"},
        {"varchar2(10 char)", "varchar2(10)", "q", "'q'", "q", "q"},
    };
    // Every type the dialog offers has its case.
    std::unique_ptr<TTableCreator> Creator = TDBObjectFactory::CreateTableCreator("Oracle");
    // Ties the table above to the dialog's own list: a type offered there without a row here fails
    // with its name. The declared text must match exactly, so "float(20)" does not stand in for
    // "float".
    for (const std::string& Offered : Creator->FieldTypes())
        EXPECT_TRUE(std::any_of(std::begin(Cases), std::end(Cases), [&](const TypeCase& Case) {
            return Offered == Case.Declared;
        })) << Offered;

    const std::string T = Table;
    std::string Create = "create table " + T + " (ID number(10)";
    for (size_t Index = 0; Index < std::size(Cases); ++Index)
        Create += ", C" + std::to_string(Index + 1) + " " + Cases[Index].Declared;
    // All the types sit in one table, so a statement that touched the wrong column would show in
    // the comparisons below.
    Sides->Exec(Create + ")");
    // The server's column types (psql beside the program), and the catalogue's.
    const std::string ServerColumns =
        "select attname, format_type(atttypid, atttypmod) from pg_attribute where attrelid = '\"" +
        Db.User + "\".\"" + T + "\"'::regclass and attnum > 0 and not attisdropped order by attnum";
    // Taken before the first change, as the state every later comparison goes back to. It asks the
    // server directly, past the catalogue views, which can show one type for several server types.
    const std::string ServerTypes = testsupport::StandinPsql(Db, ServerColumns);
    const std::string CatalogueColumns =
        "select COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CHAR_LENGTH from "
        "USER_TAB_COLUMNS where TABLE_NAME = '" +
        T + "' order by COLUMN_ID";
    // The same baseline as the catalogue views give it, lengths, precision and scale included.
    const TRows CatalogueTypes = Rows(CatalogueColumns);
    // Counts the defaults that give something other than null. A default set to NULL may still be
    // stored as an expression that begins with NULL, so such entries are not counted.
    const std::string ServerDefaults =
        "select count(*) from pg_attrdef where adrelid = '\"" + Db.User + "\".\"" + T +
        "\"'::regclass and pg_get_expr(adbin, adrelid) not like 'NULL%'";

    // What the dialog shows: name, type, default.
    auto Shown = [&] {
        // Loads a new dialog on each call, so the result is what the catalogue gives back and not
        // text left in a grid after typing.
        TEditTableDlg Dialog;
        Dialog.SetFactory(Sides->Factory.get());
        Dialog.LoadTable(Db.User, T);
        TRows Result;
        for (const TColumnRow& Row : Dialog.ReadGrids().Columns)
            Result.push_back({Row.Name, Row.DataType, Row.Default});
        return Result;
    };
    auto Expected = [&](bool WithDefaults) {
        // ID is declared number(10) and is shown with its scale, as number(10,0). It has no entry
        // in Cases and so is added by hand in front.
        TRows Result{{"ID", "number(10,0)", ""}};
        for (size_t Index = 0; Index < std::size(Cases); ++Index)
            Result.push_back(
                {"C" + std::to_string(Index + 1), Cases[Index].Shown,
                 WithDefaults && Cases[Index].DefaultShown ? Cases[Index].DefaultShown : ""});
        return Result;
    };
    // The values a new row takes from the defaults, as text.
    auto NewRow = [&](int Id) {
        Sides->Exec("insert into " + T + " (ID) values (" + std::to_string(Id) + ")");
        std::string Select = "select ";
        // Builds one select item per case, so the values come back in the order of Cases and can
        // be compared with Values() directly.
        for (size_t Index = 0; Index < std::size(Cases); ++Index) {
            const std::string Column = "C" + std::to_string(Index + 1);
            const std::string Declared = Cases[Index].Declared;
            Select += Index ? ", " : "";
            // Dates and timestamps are formatted explicitly so the text does not depend on session
            // settings. "char(" matches char(255) and nchar(2), whose values are padded with
            // blanks to full length, but not varchar2(255), where a 2 stands before the bracket. A
            // type without a default yields a fixed '-' and its column is not read.
            Select += Declared == "date"        ? "to_char(" + Column + ", 'YYYY-MM-DD')"
                      : Declared == "timestamp" ? "to_char(" + Column + ", 'YYYY-MM-DD HH24:MI:SS')"
                      : Declared.find("char(") != std::string::npos ? "rtrim(" + Column + ")"
                      : Cases[Index].Default                        ? Column
                                                                    : "'-'";
        }
        TRows Got = Rows(Select + " from " + T + " where ID = " + std::to_string(Id));
        // With no row found, an empty list makes the caller's comparison fail instead of reading
        // past the end.
        return Got.empty() ? std::vector<std::string>() : Got[0];
    };
    auto Values = [&](bool WithDefaults) {
        std::vector<std::string> Result;
        // Mirrors NewRow: "-" where no default is tried, the value where one is set, and "<null>"
        // where it has been cleared.
        for (const TypeCase& Case : Cases)
            Result.push_back(!Case.Default ? "-" : WithDefaults ? Case.Value : "<null>");
        return Result;
    };
    EXPECT_EQ(Shown(), Expected(false));

    // Each default alone: no type restated.
    std::string Script;
    // One MODIFY per typed default, in column order and joined by line breaks. For the first case
    // it reads MODIFY (C1 DEFAULT '2.5'), with no type in it; a type named there would be a
    // restated one.
    for (size_t Index = 0; Index < std::size(Cases); ++Index)
        if (Cases[Index].Default)
            Script += (Script.empty() ? "" : "\n") +
                      ("ALTER TABLE " + T + " MODIFY (C" + std::to_string(Index + 1) + " DEFAULT " +
                       Cases[Index].Written + ");");
    // All defaults are typed in a single dialog, so one Apply must write them as separate
    // statements without mixing up their columns.
    EXPECT_EQ(Alter([&](TEditTableDlg& Dialog) {
                  for (size_t Index = 0; Index < std::size(Cases); ++Index)
                      if (Cases[Index].Default)
                          SetCell(*Dialog.grdColumns, "C" + std::to_string(Index + 1),
                                  TTableDesignForm::gcDefault, Cases[Index].Default);
              }),
              Script);
    EXPECT_EQ(testsupport::StandinPsql(Db, ServerColumns), ServerTypes);
    EXPECT_EQ(Rows(CatalogueColumns), CatalogueTypes);
    EXPECT_EQ(Shown(), Expected(true));
    // Row 1 is inserted while the defaults are in force; row 2 follows after they are cleared. The
    // ID in the query keeps the two apart.
    EXPECT_EQ(NewRow(1), Values(true));

    // Cleared: no default, and none shown.
    std::string Cleared;
    for (size_t Index = 0; Index < std::size(Cases); ++Index)
        if (Cases[Index].Default)
            Cleared +=
                (Cleared.empty() ? "" : "\n") +
                ("ALTER TABLE " + T + " MODIFY (C" + std::to_string(Index + 1) + " DEFAULT NULL);");
    // Emptying the cell is how a user removes a default. It must give DEFAULT NULL, again without
    // the type.
    EXPECT_EQ(Alter([&](TEditTableDlg& Dialog) {
                  for (size_t Index = 0; Index < std::size(Cases); ++Index)
                      if (Cases[Index].Default)
                          SetCell(*Dialog.grdColumns, "C" + std::to_string(Index + 1),
                                  TTableDesignForm::gcDefault, "");
              }),
              Cleared);
    EXPECT_EQ(testsupport::StandinPsql(Db, ServerColumns), ServerTypes);
    // StandinPsql returns text, hence "0" as a string.
    EXPECT_EQ(testsupport::StandinPsql(Db, ServerDefaults), "0");
    EXPECT_EQ(Rows(CatalogueColumns), CatalogueTypes);
    EXPECT_EQ(Shown(), Expected(false));
    EXPECT_EQ(NewRow(2), Values(false));

    // A type changed in the dialog is the type declared: NCHAR made CHAR reads CHAR.
    const auto NCharCase =
        std::find_if(std::begin(Cases), std::end(Cases),
                     [](const TypeCase& Case) { return std::string(Case.Declared) == "nchar(2)"; });
    // The column number is the position in Cases plus one: nchar(2) is at index 16, so this is
    // C17.
    const std::string NChar = "C" + std::to_string(NCharCase - std::begin(Cases) + 1);
    EXPECT_EQ(Alter([&](TEditTableDlg& Dialog) {
                  SetCell(*Dialog.grdColumns, NChar, TTableDesignForm::gcDataType, "char(2)");
              }),
              "ALTER TABLE " + T + " MODIFY (" + NChar + " char(2));");
    // The opposite of the checks above: here the type itself was edited, so the catalogue has to
    // follow it.
    EXPECT_EQ(Rows("select DATA_TYPE from USER_TAB_COLUMNS where TABLE_NAME = '" + T +
                   "' and COLUMN_NAME = '" + NChar + "'"),
              (TRows{{"CHAR"}}));
}

// A rename in letter case only reaches the table: the grid shows a quoted lower-case name as it
// is, so a name retyped in lower case is renamed quoted, and back in upper case unquoted.
TEST_F(TableDialogStatementsTest, AColumnRenamedInLetterCaseOnlyIsRenamed) {
    Sides->Exec("create table " + Table + " (ID number(10), NM varchar2(5))");
    const std::string T = Table;
    const struct {
        const char* From;
        const char* To;
        std::string Script;
        TRows Columns;
    } Cases[] = {
        {"NM", "nm", "ALTER TABLE " + T + " RENAME COLUMN NM TO \"nm\";", {{"ID"}, {"nm"}}},
        {"nm", "NM", "ALTER TABLE " + T + " RENAME COLUMN \"nm\" TO NM;", {{"ID"}, {"NM"}}},
        {"NM", "Nm", "ALTER TABLE " + T + " RENAME COLUMN NM TO \"Nm\";", {{"ID"}, {"Nm"}}},
    };
    // The renames run in a chain, NM to nm to NM to Nm. SetCell compares letter case, so a rename
    // that did not reach the table would also stop the next case from finding its row.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.From) + " to " + Case.To);
        EXPECT_EQ(Alter([&](TEditTableDlg& Dialog) {
                      SetCell(*Dialog.grdColumns, Case.From, TTableDesignForm::gcName, Case.To);
                  }),
                  Case.Script);
        EXPECT_EQ(Rows("select COLUMN_NAME from USER_TAB_COLUMNS where TABLE_NAME = '" + Table +
                       "' order by COLUMN_ID"),
                  Case.Columns);
    }
}

// The index is typed with the column's old name in lower case and must still be recognised as
// HIRED. The change is refused before anything runs, so no answer to "Modify Table?" is queued.
TEST_F(TableDialogStatementsTest, AlterTableRefusesAnIndexOnTheOldNameOfARenamedColumn) {
    Sides->Exec("create table " + Table + " (ID number(10) primary key, HIRED date)");
    TEditTableDlg Dialog;
    Dialog.SetFactory(Sides->Factory.get());
    Dialog.LoadTable(Db.User, Table);
    SetCell(*Dialog.grdColumns, "HIRED", TTableDesignForm::gcName, "HIRE_DATE");
    AddIndex(Dialog, Own("IX_H"), "hired", "NON_UNIQUE");
    // The key's own index is listed first.
    Prompt->ExpectMessage("Index " + Own("IX_H") +
                          " names column HIRED, which this change renames to HIRE_DATE: name "
                          "HIRE_DATE in the index. Row: " +
                          std::to_string(Dialog.grdIndexes->rowCount()));
    // The message ends with the number of the offending row. The new index was added at the end,
    // so that number equals the row count.
    Dialog.OKBtn->click();
    EXPECT_FALSE(Dialog.IsChanged());
    // The column still carries its old name, which shows that the rename did not run ahead of the
    // refused index.
    EXPECT_EQ(Nullable(), (TRows{{"ID", "N"}, {"HIRED", "Y"}}));
}

// Five statements, of which the fourth must fail. The first half checks the report and the state
// the table is left in; the second half mends the cause in the same dialog and applies what
// remains.
TEST_F(TableDialogStatementsTest, AFailingAlterSaysWhatRanAndApplyRunsOnlyWhatIsLeft) {
    Sides->Exec("create table " + Table +
                " (ID number(10) primary key, NOTE varchar2(20), HIRED date, NAME varchar2(10))");
    // The null in NAME is what makes the NOT NULL statement fail later. The rest of the row shows
    // at the end that the data came through.
    Sides->Exec("insert into " + Table + " (ID, NOTE, NAME) values (1, 'kept', null)");
    TEditTableDlg Dialog;
    Dialog.SetFactory(Sides->Factory.get());
    Dialog.LoadTable(Db.User, Table);
    QTableWidget& Grid = *Dialog.grdColumns;
    // The delete button works on the current row, so the cursor has to be put on NOTE first.
    Grid.setCurrentCell(RowOf(Grid, "NOTE"), 0);
    Dialog.btnDeleteColumn->click();
    // Edited after the deletion, yet the script runs it first: its order is add, drop, rename,
    // modify, index, whatever order the user worked in.
    AddColumn(Dialog, "X1", "number");
    SetCell(Grid, "HIRED", TTableDesignForm::gcName, "HIRE_DATE");
    Tick(Grid, "NAME", TTableDesignForm::gcNotNull, true);
    // Uses the new name HIRE_DATE. That is accepted because the rename runs before the index is
    // made.
    AddIndex(Dialog, Own("IX_HD"), "HIRE_DATE", "NON_UNIQUE");

    const std::string T = Table;
    const std::string Modify = "ALTER TABLE " + T + " MODIFY (NAME NOT NULL);";
    const std::string Index = "CREATE  INDEX " + Own("IX_HD") + " ON " + T + " (HIRE_DATE);";
    Prompt->ExpectConfirm("Modify Table?", true);
    Prompt->ExpectError("");
    Dialog.OKBtn->click();
    // The dialog counts as changed even though Apply failed, since the statements before the
    // failing one stay in effect.
    EXPECT_TRUE(Dialog.IsChanged()) << "three statements ran";
    // The last entry is the error box just shown. Its text is checked in two parts: the server's
    // refusal somewhere in it, and the account of the statements at its end.
    const std::string Said = Prompt->GetAsked().back();
    const std::string Refusal = "ORA-02296: cannot enable (\"" + Db.User + "\".\"" + T +
                                "\".\"NAME\") - null values found\n";
    EXPECT_NE(Said.find(Refusal), std::string::npos) << Said;
    const std::string Told =
        "\n\nStatement 4 of 5 failed. These ran and changed the table:\n  ALTER TABLE " + T +
        " ADD \"X1\" number;\n  ALTER TABLE " + T + " DROP COLUMN NOTE;\n  ALTER TABLE " + T +
        " RENAME COLUMN HIRED TO HIRE_DATE;\nThese did not run:\n  " + Modify + "\n  " + Index +
        "\n\nThe table's definition was read again: Apply runs only what did not run.";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap to a
    // huge offset and substr would throw.
    ASSERT_GE(Said.size(), Told.size());
    EXPECT_EQ(Said.substr(Said.size() - Told.size()), Told) << Said;
    EXPECT_EQ(Nullable(), (TRows{{"ID", "N"}, {"HIRE_DATE", "Y"}, {"NAME", "Y"}, {"X1", "Y"}}));

    // What is left is what the script now holds; the user mends the failed change and applies.
    Dialog.cbbChangeView->setCurrentIndex(1);
    // Qt's combo box sends activated for a choice by the user and not for setCurrentIndex, so the
    // handler is called directly here.
    Dialog.cbbChangeViewChange();
    EXPECT_EQ(Dialog.synSql->toPlainText().toStdString(), Modify + "\n" + Index);
    Dialog.ShowDesignView();
    // With the tick gone, NAME matches the table again and its statement falls away. Of the two
    // that were left, the index remains, which the script check after Apply confirms.
    Tick(Grid, "NAME", TTableDesignForm::gcNotNull, false);
    Prompt->ExpectConfirm("Modify Table?", true);
    Prompt->ExpectMessage("Modify Successful.");
    Dialog.OKBtn->click();
    EXPECT_EQ(Dialog.synSql->toPlainText().toStdString(), Index);
    EXPECT_EQ(Indexes(), (TRows{{Own("IX_HD"), "NONUNIQUE", "HIRE_DATE"}}));
    EXPECT_EQ(Rows("select ID, NAME from " + Table), (TRows{{"1", "<null>"}}));
}

// Execute SQL of Create Table, failing at a statement: the error box says which statement failed
// and which ran before it; the editor keeps only what did not run, so Execute after a fix runs
// the rest and does not stop at "already exists".
TEST_F(TableDialogStatementsTest, AFailingCreateSaysWhatRanAndKeepsOnlyWhatDidNotRun) {
    // A second table that exists to hold an index under the name the dialog will want.
    const std::string Other = "TDO_" + Tag;
    const std::string Taken = Own("IX_TAKEN");
    struct TCase {
        const char* Title;
        /// The names of the two indexes, the table's when it stands in the way (or empty).
        std::string First;
        std::string Second;
        std::string InTheWay;
        /// What the box says after the statement's error, and the statement the editor begins
        /// with (0: the table's).
        std::string Told;
        // A zero-based index into the statements of the built script, while the box counts from 1:
        // the value 2 belongs to "Statement 3 of 3".
        int KeptFrom;
    };
    const TCase Cases[] = {
        {"the second index's name is taken", Own("IX_A"), Taken, "",
         "Statement 3 of 3, at line 7, failed: create index " + Taken + " on \"" + Db.User +
             "\".\"" + Table +
             "\" (\"N\")\nStatements 1 to 2 ran before it and are committed; it was the last.",
         2},
        {"the table is there already", Own("IX_A"), Own("IX_B"), Table,
         "Statement 1 of 3, at line 1, failed: create table", 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        Sides->DropTable(Table);
        // Dropping this table also frees the name in Taken, so the index can be made again below
        // for the next case.
        Sides->DropTable(Other);
        Sides->Exec("create table " + Other + " (X number(10))");
        Sides->Exec("create index " + Taken + " on " + Other + " (X)");
        // InTheWay holds the test's own table name, so the dialog's first statement meets a table
        // that exists and nothing has run before the failure.
        if (!Case.InTheWay.empty())
            Sides->Exec("create table " + Case.InTheWay + " (Z number(10))");
        TCreateTableDlg Dialog;
        std::unique_ptr<TTableCreator> Creator = TDBObjectFactory::CreateTableCreator("Oracle");
        Creator->SetSqlExecutor(Sides->Factory->GetSqlExecutor());
        Dialog.SetTableCreator(Creator.get());
        Dialog.InitSchemas(Sides->Factory->GetDictionary());
        Dialog.SetTableName(Table);
        Dialog.WriteGrids(
            TDesignGrids{{{"ID", "number(10)", "", "0", "1"}, {"N", "number(10)", "", "0", "0"}},
                         {{Case.First, "ID,N", "NON_UNIQUE"}, {Case.Second, "N", "NON_UNIQUE"}}});
        std::string Built;
        std::string Kept;
        std::string Said;
        // The lambda plays the user for both attempts, inside the one opening of the form. It
        // fills Built, Said and Kept by reference; they are read after OKBtn->click() has
        // returned.
        Prompt->ExpectDialog("TableCreateExecuteForm", [&](QDialog& Execute) {
            auto& Form = dynamic_cast<TTableCreateExecuteForm&>(Execute);
            // Read before the first run, because after a failure the editor holds just the
            // remainder.
            Built = Form.edtSql->toPlainText().toStdString();
            // Queued here, right before the click that raises the box.
            Prompt->ExpectError("");
            Form.BitBtn1->click();
            Said = Prompt->GetAsked().back();
            Kept = Form.edtSql->toPlainText().toStdString();
            EXPECT_EQ(Form.ResultText(), "failed");
            // A failed run must not close the form as accepted, or the user would have no editor
            // left to mend the script in.
            EXPECT_TRUE(Execute.isVisible() || Execute.result() != QDialog::Accepted);
            // The user mends what stood in the way and runs what is left.
            if (!Case.InTheWay.empty())
                Sides->DropTable(Case.InTheWay);
            else
                Form.edtSql->setPlainText(QString::fromStdString(Kept).replace(
                    QString::fromStdString(Taken), QString::fromStdString(Own("IX_B"))));
            // The second attempt has to end in the usual message, also when the table itself was
            // made by the first attempt and this run adds the last index alone.
            Prompt->ExpectMessage("Table " + Table + " created.");
            Form.BitBtn1->click();
            return Execute.result();
        });
        Dialog.OKBtn->click();
        EXPECT_TRUE(Dialog.IsCreated()) << Said;
        // With start position 0, rfind matches at the very beginning or nowhere, so this tests for
        // a prefix.
        EXPECT_EQ(Said.rfind("error: ", 0), 0u) << Said;
        EXPECT_NE(Said.find(Case.Told), std::string::npos) << Said;
        const std::vector<db::ScriptStatement> Statements = db::SplitSqlScript(Built);
        // One table and two indexes make three statements. An ASSERT, because the next line uses
        // KeptFrom as an index into them.
        ASSERT_EQ(Statements.size(), 3u) << Built;
        // The editor must hold the built text from the first statement that did not run to the
        // end, unchanged. In the first case that is the third statement alone; in the second it is
        // the script from the table's statement on.
        EXPECT_EQ(Kept, Built.substr(Statements[static_cast<size_t>(Case.KeptFrom)].Offset))
            << Built;
        // Both cases end with the same indexes: in the first, the taken name was replaced by IX_B
        // in the editor; in the second, IX_B was the name from the start.
        EXPECT_EQ(Indexes(),
                  (TRows{{Own("IX_A"), "NONUNIQUE", "ID,N"}, {Own("IX_B"), "NONUNIQUE", "N"}}));
    }
    // TearDown drops Table and knows nothing of this one.
    Sides->DropTable(Other);
}

// A zoned default of a TIMESTAMP WITH TIME ZONE column, typed in Create Table, in Edit Table's new
// row and as a changed default of an existing column: a new row gets the instant typed.
struct TableDialogZonedDefaultCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* Label;
    const char* Typed;
    /// The default as the script writes it.
    const char* Written;
    /// The instant a new row gets, in UTC.
    const char* Utc;
};

// gtest finds this by its parameter type and prints the typed default in its messages; without it,
// it would print the struct's raw bytes.
void PrintTo(const TableDialogZonedDefaultCase& Case, std::ostream* Out) {
    *Out << Case.Typed;
}

// Adds a parameter to the fixture above, so these tests share its logon, table and dialog helpers.
class TableDialogZonedDefaultTest
    : public TableDialogStatementsTest,
      public ::testing::WithParamInterface<TableDialogZonedDefaultCase> {
protected:
    std::string UtcOf(const std::string& Column) {
        // Converts to UTC before formatting, so the result is the same however the zone was typed.
        // FF3 gives three fraction digits: .25 reads as .250.
        const TRows Got = Rows("select to_char(" + Column +
                               " at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS.FF3') from " + Table +
                               " where ID = 1");
        return Got.empty() ? "<no row>" : Got[0][0];
    }
};

// Written shows how the typed text is completed: "12:00 +5:30" gains seconds and a two-digit hour,
// and a text that is already a literal stays as it is. Utc is the typed time less its offset:
// 12:00 at +05:30 is 06:30, 12:00 at -03:00 is 15:00, and 12:00 in Paris in January, one hour
// ahead, is 11:00.
const TableDialogZonedDefaultCase TableDialogZonedDefaultCases[] = {
    {"Offset", "2024-06-01 12:00:00 +05:30", "TIMESTAMP '2024-06-01 12:00:00 +05:30'",
     "2024-06-01 06:30:00.000"},
    {"NegativeOffsetAndFraction", "2024-06-01 12:00:00.25 -03:00",
     "TIMESTAMP '2024-06-01 12:00:00.25 -03:00'", "2024-06-01 15:00:00.250"},
    {"ShortOffset", "2024-06-01 12:00 +5:30", "TIMESTAMP '2024-06-01 12:00:00 +05:30'",
     "2024-06-01 06:30:00.000"},
    {"Region", "2024-01-15 12:00:00 Europe/Paris", "TIMESTAMP '2024-01-15 12:00:00 Europe/Paris'",
     "2024-01-15 11:00:00.000"},
    {"Literal", "TIMESTAMP '2024-06-01 12:00:00 +02:00'", "TIMESTAMP '2024-06-01 12:00:00 +02:00'",
     "2024-06-01 10:00:00.000"},
};

TEST_P(TableDialogZonedDefaultTest, CreateTableTakesIt) {
    const TableDialogZonedDefaultCase& Case = GetParam();
    std::string Sql;
    ASSERT_TRUE(
        CreateInTheDialog(TDesignGrids{{{"ID", "number(10)", "", "0", "1"},
                                        {"AT", "timestamp with time zone", Case.Typed, "0", "0"}},
                                       {}},
                          Sql))
        << Sql;
    // Checks the literal in the statement itself; the insert below then checks the instant it
    // stands for.
    EXPECT_NE(Sql.find(std::string("DEFAULT ") + Case.Written), std::string::npos) << Sql;
    Sides->Exec("insert into " + Table + " (ID) values (1)");
    EXPECT_EQ(UtcOf("AT"), Case.Utc);
}

// Sends one typed default down two ways at once, as a change to OLD_AT and as part of the new
// column NEW_AT, and expects the same literal and the same instant from both.
TEST_P(TableDialogZonedDefaultTest, EditTableTakesItForANewAndAnExistingColumn) {
    const TableDialogZonedDefaultCase& Case = GetParam();
    Sides->Exec("create table " + Table +
                " (ID number(10) primary key, OLD_AT timestamp with "
                "time zone)");
    const std::string Script = Alter([&](TEditTableDlg& Dialog) {
        SetCell(*Dialog.grdColumns, "OLD_AT", TTableDesignForm::gcDefault, Case.Typed);
        TDesignGrids Grids = Dialog.ReadGrids();
        TColumnRow Added{"NEW_AT", "timestamp with time zone"};
        Added.Default = Case.Typed;
        Grids.Columns.push_back(Added);
        // Writes back grids that were read after the edit of OLD_AT, so that edit is still in
        // them.
        Dialog.WriteGrids(Grids);
    });
    // The added column comes first although OLD_AT was edited first. Its name is quoted and a
    // blank stands before its semicolon, whereas the existing column is written without quotes;
    // the exact comparison depends on both.
    EXPECT_EQ(Script, "ALTER TABLE " + Table + " ADD \"NEW_AT\" timestamp with time zone DEFAULT " +
                          Case.Written + " ;\nALTER TABLE " + Table + " MODIFY (OLD_AT DEFAULT " +
                          Case.Written + ");");
    Sides->Exec("insert into " + Table + " (ID) values (1)");
    EXPECT_EQ(UtcOf("OLD_AT"), Case.Utc);
    EXPECT_EQ(UtcOf("NEW_AT"), Case.Utc);
}

// Runs both tests above once per row of the table, named by its label, as in
// CreateTableTakesIt/Offset.
INSTANTIATE_TEST_SUITE_P(Defaults, TableDialogZonedDefaultTest,
                         ::testing::ValuesIn(TableDialogZonedDefaultCases),
                         [](const ::testing::TestParamInfo<TableDialogZonedDefaultCase>& Info) {
                             return std::string(Info.param.Label);
                         });

// A zone on a column that keeps none would be dropped: the default is refused, and View SQL
// lists the whole script with the refused change in its place.
TEST_F(TableDialogStatementsTest, ViewSqlListsEveryStatementAndSaysWhichWasLeftOut) {
    // Of the four edits that follow, the zoned default on the date column is the one refused. The
    // others are there to show that the view still lists them, in script order.
    Sides->Exec("create table " + Table +
                " (ID number(10) primary key, HIRED date, NOTE "
                "varchar2(10))");
    TEditTableDlg Dialog;
    Dialog.SetFactory(Sides->Factory.get());
    Dialog.LoadTable(Db.User, Table);
    AddColumn(Dialog, "X1", "number");
    SetCell(*Dialog.grdColumns, "HIRED", TTableDesignForm::gcDefault, "2024-06-01 12:00 +05:30");
    SetCell(*Dialog.grdColumns, "NOTE", TTableDesignForm::gcDataType, "varchar2(20)");
    AddIndex(Dialog, Own("IX_N"), "NOTE", "NON_UNIQUE");
    // The same sentence appears in the error box and, after "-- Left out: ", in the script at the
    // place where the statement for HIRED would have stood.
    const std::string Refusal = "The default \"2024-06-01 12:00 +05:30\" of column HIRED names a "
                                "time zone, which a column of type date does not keep: type it "
                                "without the zone.";
    Prompt->ExpectError(Refusal);
    Dialog.cbbChangeView->setCurrentIndex(1);
    // Sends the signal that a user's choice would send, since setCurrentIndex does not send it.
    emit Dialog.cbbChangeView->activated(1);
    EXPECT_EQ(Dialog.synSql->toPlainText().toStdString(),
              "ALTER TABLE " + Table + " ADD \"X1\" number;\n-- Left out: " + Refusal +
                  "\nALTER TABLE " + Table + " MODIFY (NOTE varchar2(20));\nCREATE  INDEX " +
                  Own("IX_N") + " ON " + Table + " (NOTE);");
    // Apply runs nothing while a change is refused.
    Prompt->ExpectError(Refusal);
    // No answer to "Modify Table?" is queued, because the refusal comes before that question. The
    // accepted changes wait as well: X1 is missing from the table afterwards.
    Dialog.OKBtn->click();
    EXPECT_FALSE(Dialog.IsChanged());
    EXPECT_EQ(Nullable(), (TRows{{"ID", "N"}, {"HIRED", "Y"}, {"NOTE", "Y"}}));
}

// "+" shows the new column where ADD puts it, after the table's columns, wherever the cursor is.
TEST_F(TableDialogStatementsTest, AColumnInsertedInEditTableStandsWhereAddPutsIt) {
    Sides->Exec("create table " + Table + " (ID number(10) primary key, A number, B number)");
    TEditTableDlg Dialog;
    Dialog.SetFactory(Sides->Factory.get());
    Dialog.LoadTable(Db.User, Table);
    QTableWidget& Grid = *Dialog.grdColumns;
    // Tries the cursor on the first and on the second row. In both cases the new row must come
    // last: row 3 after the table's three columns, then row 4.
    for (int Cursor : {0, 1}) {
        Grid.setCurrentCell(Cursor, 0);
        Dialog.btnInsertColumn->click();
        const int Row = Grid.rowCount() - 1;
        // The cursor must have moved to the new row, so that what the user types next goes into
        // it.
        EXPECT_EQ(Grid.currentRow(), Row) << Cursor;
        Grid.item(Row, TTableDesignForm::gcName)->setText(Cursor == 0 ? "C1" : "C2");
        Grid.item(Row, TTableDesignForm::gcDataType)->setText("number");
    }
    Prompt->ExpectConfirm("Modify Table?", true);
    Prompt->ExpectMessage("Modify Successful.");
    Dialog.OKBtn->click();
    ASSERT_TRUE(Dialog.IsChanged());
    const TRows Order = {{"ID", "N"}, {"A", "Y"}, {"B", "Y"}, {"C1", "Y"}, {"C2", "Y"}};
    EXPECT_EQ(Nullable(), Order);
    // The reloaded grid and the table agree.
    TRows Shown;
    // Reads the grids after Apply, without loading again in the test. NotNull "1" is turned into
    // the catalogue's "N" so that both sides compare alike; the key column ID counts as not null
    // here too.
    for (const TColumnRow& Row : Dialog.ReadGrids().Columns)
        Shown.push_back({Row.Name, Row.NotNull == "1" ? "N" : "Y"});
    EXPECT_EQ(Shown, Order);
}

} // namespace
