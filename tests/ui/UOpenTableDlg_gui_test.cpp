// Guards the table source page offscreen against the stand-in: the schema and table lists, the
// preview of the first 20 rows (a table whose name holds quotes and blanks included), the switch of
// schema, the stored options and the run that reads what the page showed, a task file reopened
// and saved unchanged, and a preview whose table is gone.
#include "ui/pages/source/UOpenTableDlg.h"

#include "ui/tasks/UConvertWizard.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "database/dialects/UDBDictionary.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <algorithm>

using testsupport::ReadFile;
using testsupport::WriteFile;
using uitest::Cells;
using uitest::Headings;
using uitest::IniKeys;

namespace {

// Builds the tables and the view that the page lists: a plain table of 25 rows, one whose name is
// only valid in quotes, and a view on the first. Tests pick entries with Choose, which makes the
// page react as it does to a user, and read the result from the grid, the error label and the
// session's options.
class OpenTableDlgTest : public uitest::DBSourcePageTest {
protected:
    void SetUp() override {
        DBSourcePageTest::SetUp();
        // Returning from the base SetUp does not stop this one, so a skipped or failed base has to
        // be noticed before any statement is sent.
        if (IsSkipped() || HasFatalFailure())
            return;
        Emp = Prefix + "_EMP";
        // Holds lower case letters, quotes, blanks and a semicolon, so a statement that uses the
        // name without quoting it fails or is cut apart.
        Odd = Prefix + "_odd \"Q\"; x";
        View = Prefix + "_V";
        // A view left by a run that ended early would keep its table from being dropped.
        Try("drop view " + View);
        Make("create table " + Emp + " (ID NUMBER(10), NAME VARCHAR2(40), NOTE VARCHAR2(100))",
             "drop table " + Emp + " purge");
        // Row 3's note is long, row 4's NULL and row 5's the text "null".
        for (int Row = 1; Row <= 25; ++Row)
            Exec("insert into " + Emp + " values (" + std::to_string(Row) + ", 'person " +
                 std::to_string(Row) + "', " +
                 (Row == 3   ? "'" + std::string(70, 'n') + "'"
                  : Row == 4 ? std::string("NULL")
                  : Row == 5 ? std::string("'null'")
                             : std::string("'short'")) +
                 ")");
        Make("create table \"" + Quoted(Odd) + "\" (K VARCHAR2(10))",
             "drop table \"" + Quoted(Odd) + "\" purge");
        Exec("insert into \"" + Quoted(Odd) + "\" values ('odd 1')");
        Exec("insert into \"" + Quoted(Odd) + "\" values ('odd 2')");
        // Made after its table, which it reads. The condition leaves two rows, so a preview of the
        // view cannot be taken for one of the table.
        Make("create view " + View + " as select ID, NAME from " + Emp + " where ID <= 2",
             "drop view " + View);
    }

    // Doubles each quote so that the name can stand inside a quoted identifier: odd "Q" becomes
    // odd ""Q"". The caller adds the outer quotes.
    static std::string Quoted(const std::string& Name) {
        std::string Out;
        for (const char C : Name)
            Out += C == '"' ? std::string("\"\"") : std::string(1, C);
        return Out;
    }
    std::unique_ptr<TOpenTableDlg> NewPage() {
        return NewSourcePage<TOpenTableDlg>("TableToSelectFile");
    }
    /// Picks the entry as the user does; false when the list has no such entry.
    static bool Choose(QComboBox& Box, const std::string& Text) {
        const int Index = Box.findText(QString::fromStdString(Text), Qt::MatchExactly);
        if (Index < 0)
            return false;
        Box.setCurrentIndex(Index);
        // Qt sends activated only when a user picks an entry, not for setCurrentIndex. Without
        // this line a page that listens for activated would not list or preview anything. It is
        // sent even if the index stays the same, which a test below uses to list a schema again.
        emit Box.activated(Index);
        return true;
    }
    static std::vector<std::string> Entries(const QComboBox& Box) {
        std::vector<std::string> Out;
        for (int Index = 0; Index < Box.count(); ++Index)
            Out.push_back(Box.itemText(Index).toStdString());
        return Out;
    }
    static bool Has(const std::vector<std::string>& List, const std::string& Name) {
        return std::find(List.begin(), List.end(), Name) != List.end();
    }
    // Throws std::bad_cast if the session's source is not a table, so a wrong convert type is
    // noticed here.
    static TTableSourceOptions& Options(TConvertSession& Session) {
        return dynamic_cast<TTableSourceOptions&>(Session.GetSourceSetOptions().GetSourceOptions());
    }

    std::string Emp;
    std::string Odd;
    std::string View;
};

} // namespace

TEST_F(OpenTableDlgTest, ANewTaskListsTheSchemaPreviewsAndStoresTheTableTheRunReads) {
    struct Case {
        const char* Name;
        std::string Table;
        std::vector<std::string> FirstRow;
        size_t Rows;
    };
    const std::vector<Case> Cases = {
        {"a plain table", Emp, {"1", "person 1", "short"}, 25},
        {"a name with quotes, blanks and a semicolon", Odd, {"odd 1"}, 2},
    };
    // Each round has its own session and page, so the second table is not chosen on top of what
    // the first round left.
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        auto Session = NewSession("TableToSelectFile");
        std::unique_ptr<TOpenTableDlg> Page = NewPage();
        ASSERT_TRUE(Page);
        // The logon's schema is chosen; tables are listed without the views.
        EXPECT_EQ(Page->cbbSourceSchema->currentText().toStdString(), Db.User);
        // These lists are already filled before Enter is called: making the page is enough to read
        // the schemas and the tables of the chosen one.
        EXPECT_TRUE(Has(Entries(*Page->cbbSourceSchema), Db.User2));
        const std::vector<std::string> Tables = Entries(*Page->cbbSourceTable);
        EXPECT_TRUE(Has(Tables, Emp));
        EXPECT_TRUE(Has(Tables, Odd));
        EXPECT_FALSE(Has(Tables, View));
        Enter(*Page, *Session, false);
        EXPECT_EQ(Page->grdData->item(0, 0), nullptr) << "no preview before a table is chosen";
        Prompt->ExpectMessage("select a table");
        EXPECT_FALSE(Next(*Page));

        ASSERT_TRUE(Choose(*Page->cbbSourceTable, Item.Table));
        EXPECT_TRUE(Page->lblError->isHidden()) << Page->lblError->text().toStdString();
        // The plain table shows min(25, 20) = 20 rows, the odd one min(2, 20) = 2.
        ASSERT_EQ(static_cast<size_t>(Page->grdData->rowCount()), std::min<size_t>(Item.Rows, 20));
        EXPECT_EQ(Cells(*Page->grdData)[0], Item.FirstRow);
        ASSERT_TRUE(Next(*Page));
        EXPECT_EQ(Options(*Session).GetSchema(), Db.User);
        // The options hold the bare name with its single quotes marks and no escaping; quoting
        // belongs to the statement that uses it.
        EXPECT_EQ(Options(*Session).GetTableName(), Item.Table);
        const std::string Task = Dir.File("task.uld");
        const std::string Out = Dir.File("out.csv");
        ASSERT_TRUE(RunToCsv(*Session, Task, Out));
        IniFile Saved(Task);
        EXPECT_EQ(Saved.ReadString("Unload", "SourceSchema", ""), Db.User);
        EXPECT_EQ(Saved.ReadString("Unload", "SourceTable", ""), Item.Table);
        // Every row of the table arrives: the run reads the table the page previewed.
        const std::string Text = ReadFile(Out);
        // One line end for each row and one for the heading: 26 for the plain table and 3 for the
        // odd one.
        EXPECT_EQ(static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')), Item.Rows + 1)
            << Text;
        EXPECT_NE(Text.find(Item.FirstRow.back()), std::string::npos) << Text;
    }
}

TEST_F(OpenTableDlgTest, ThePreviewShowsTwentyRowsCutLongValuesAndListsViewsOnRequest) {
    auto Session = NewSession("TableToSelectFile");
    std::unique_ptr<TOpenTableDlg> Page = NewPage();
    ASSERT_TRUE(Page);
    Enter(*Page, *Session, false);
    ASSERT_TRUE(Choose(*Page->cbbSourceTable, Emp));
    EXPECT_EQ(Headings(*Page->grdData), (std::vector<std::string>{"ID", "NAME", "NOTE"}));
    ASSERT_EQ(Page->grdData->rowCount(), 20);
    // Rows count from 0, so index 2 is row 3 with its note of 70 characters. The first 60 are kept
    // and the mark " ... " is added after them.
    EXPECT_EQ(Cells(*Page->grdData)[2][2], std::string(60, 'n') + " ... ");
    // A NULL is an empty cell, as in the SQL window; a text "null" is itself.
    EXPECT_EQ(Cells(*Page->grdData)[3][2], "");
    EXPECT_EQ(Cells(*Page->grdData)[4][2], "null");
    EXPECT_EQ(Cells(*Page->grdData)[19][0], "20");
    EXPECT_EQ(Page->grdData->verticalHeaderItem(19)->text().toStdString(), "20");

    // Ticking the box alone changes nothing; the next listing adds the views after the tables.
    Page->chkShowViews->setChecked(true);
    EXPECT_FALSE(Has(Entries(*Page->cbbSourceTable), View));
    // The schema is the one already chosen. Choosing it again makes the page list its tables anew,
    // and now the ticked box is taken into account.
    ASSERT_TRUE(Choose(*Page->cbbSourceSchema, Db.User));
    const std::vector<std::string> Listed = Entries(*Page->cbbSourceTable);
    ASSERT_TRUE(Has(Listed, View));
    // If the table were missing, find would return the end, which is not before the view, so the
    // check also fails for a lost table.
    EXPECT_TRUE(std::find(Listed.begin(), Listed.end(), Emp) <
                std::find(Listed.begin(), Listed.end(), View));
    EXPECT_EQ(Page->cbbSourceTable->currentText().toStdString(), Emp) << "the choice is kept";
    ASSERT_TRUE(Choose(*Page->cbbSourceTable, View));
    // The view limits ID to 2, so exactly two rows and only its two columns appear.
    EXPECT_EQ(Cells(*Page->grdData),
              (std::vector<std::vector<std::string>>{{"1", "person 1"}, {"2", "person 2"}}));
    ASSERT_TRUE(Next(*Page));
    EXPECT_TRUE(Options(*Session).GetShowViews());
    EXPECT_EQ(Options(*Session).GetTableName(), View);
}

TEST_F(OpenTableDlgTest, AnotherSchemaKeepsATableOfTheSameNameAndEmptiesAnyOther) {
    // The other user's schema holds a table of the same name and one of its own.
    TDBObjectFactory Other("Oracle");
    // A second logon of its own, so the other user's tables can be made while the fixture stays
    // logged on as the first user.
    ASSERT_TRUE(Other.GetDBLogon()->CmdLogon(TTextList{"oracle_username=" + Db.User2,
                                                       "oracle_password=" + Db.Password2,
                                                       "oracle_database=" + Db.ServerText()}));
    const std::string Own = Prefix + "_OWN";
    auto OtherExec = [&](const std::string& Sql) { Other.GetConnection()->ExecSQL(Sql); };
    for (const std::string& Name : {Emp, Own}) {
        // Removes what an earlier run may have left. The drop fails when there is no such table,
        // which is the normal case, so the error is passed over.
        try {
            OtherExec("drop table " + Name + " purge");
        } catch (const std::exception&) {
        }
        OtherExec("create table " + Name + " (C VARCHAR2(30))");
        // The single value is the owner's name, so a preview shows which schema it was read from.
        OtherExec("insert into " + Name + " values ('" + Db.User2 + "')");
        OtherExec("grant select on " + Name + " to " + Db.User);
    }
    // The stand-in keeps each user's tables in a schema that others may not enter by default; its
    // administrator opens it.
    int ExitCode = -1;
    // The schema name is quoted so that its case is kept. With ON_ERROR_STOP psql ends with a
    // failure status when the statement fails, which the check of the exit code below relies on.
    testsupport::RunCommand(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db psql '" +
                                Db.Dir + "' -d '" + Db.Sid +
                                "' -v ON_ERROR_STOP=1 -c 'grant usage on schema \"" + Db.User2 +
                                "\" to \"" + Db.User + "\"' >/dev/null 2>&1",
                            &ExitCode);
    ASSERT_EQ(ExitCode, 0);
    // The destructor does the cleanup, so it also runs when an ASSERT below leaves the test early.
    // Other is declared earlier and so is destroyed later, which keeps its connection usable here.
    struct DropLater {
        std::function<void()> Drop;
        ~DropLater() { Drop(); }
    } Cleanup{[&] {
        // Other tests expect the schema closed to the logged-on user again.
        testsupport::RunCommand(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db psql '" +
                                    Db.Dir + "' -d '" + Db.Sid + "' -c 'revoke usage on schema \"" +
                                    Db.User2 + "\" from \"" + Db.User + "\"' >/dev/null 2>&1",
                                nullptr);
        // Each drop has its own try, so a failure on the first table does not leave the second
        // behind. No exception may leave this function, since it runs in a destructor and would
        // end the program.
        for (const std::string& Name : {Emp, Own})
            try {
                OtherExec("drop table " + Name + " purge");
            } catch (const std::exception&) {
            }
        // Comes last because both drops go through this connection.
        Other.GetDBLogon()->Disconnect();
    }};

    // Session and page are declared after the cleanup object and so are destroyed before it: the
    // page is gone when its tables are dropped.
    auto Session = NewSession("TableToSelectFile");
    std::unique_ptr<TOpenTableDlg> Page = NewPage();
    ASSERT_TRUE(Page);
    Enter(*Page, *Session, false);
    ASSERT_TRUE(Choose(*Page->cbbSourceTable, Emp));
    ASSERT_TRUE(Choose(*Page->cbbSourceSchema, Db.User2));
    // Both schemas have a table of this name, so the choice survives the switch.
    EXPECT_EQ(Page->cbbSourceTable->currentText().toStdString(), Emp);
    ASSERT_TRUE(Choose(*Page->cbbSourceTable, Own));
    // The value is the second user's name, which shows that the page reads from the newly chosen
    // schema.
    EXPECT_EQ(Cells(*Page->grdData), (std::vector<std::vector<std::string>>{{Db.User2}}))
        << Page->lblError->text().toStdString();
    ASSERT_TRUE(Choose(*Page->cbbSourceSchema, Db.User));
    // This table exists only in the other schema, so after switching back no table is chosen and
    // Next has to ask for one.
    EXPECT_EQ(Page->cbbSourceTable->currentText().toStdString(), "");
    Prompt->ExpectMessage("select a table");
    EXPECT_FALSE(Next(*Page));

    // The schema last chosen in the main window is the page's default; an unknown one is named.
    TDBDictionary& Dictionary = *DBFactory->GetDictionary();
    // The page takes its default schema from this dictionary while it is being made, so the value
    // has to be set before NewPage.
    Dictionary.SelectedSchema = Db.User2;
    EXPECT_EQ(NewPage()->cbbSourceSchema->currentText().toStdString(), Db.User2);
    Dictionary.SelectedSchema = "NO_SUCH_SCHEMA";
    // Announced before the page is made, because the message appears during NewPage.
    Prompt->ExpectMessage("Source DB Schema: \"NO_SUCH_SCHEMA\" not exists.");
    std::unique_ptr<TOpenTableDlg> Unknown = NewPage();
    EXPECT_EQ(Unknown->cbbSourceSchema->currentIndex(), -1);
    // The dictionary belongs to the shared factory and outlives this page, so the unknown schema
    // is taken out again.
    Dictionary.SelectedSchema.clear();
    Prompt->ExpectMessage("select a schema");
    // Enter is not called for this page, so it gets its session by hand before the check. Neither
    // a schema nor a table is chosen, and the schema is the one asked for first.
    Unknown->Session = Session.get();
    EXPECT_FALSE(Unknown->CheckInput());
}

TEST_F(OpenTableDlgTest, AReopenedTaskShowsItsTableAndSavesTheSameFile) {
    struct Case {
        const char* Name;
        std::string Table;
        const char* ShowViews;
        std::string FirstValue;
    };
    // The view is reopened with ShowViews set to 1, since the table list leaves views out
    // otherwise. The other two cases keep it at 0 and check that the box stays empty.
    const std::vector<Case> Cases = {
        {"a table", Emp, "0", "1"},
        {"a view, with views shown", View, "1", "1"},
        {"an odd name", Odd, "0", "odd 1"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string Original = Dir.File("original.uld");
        // Every round starts from a new copy of the sample, so no value from the round before is
        // left in the file.
        WriteFile(Original,
                  ReadFile(std::string(KESTROVA_TEST_DATA) + "/session_kinds/table_to_csv.uld"));
        {
            IniFile Ini(Original);
            Ini.WriteString("Unload", "SourceSchema", Db.User);
            Ini.WriteString("Unload", "SourceTable", Item.Table);
            Ini.WriteString("Unload", "ShowViews", Item.ShowViews);
            Ini.WriteString("Unload", "Columns", "1");
            // The selected column has to exist in the table of the case: the odd table has only K,
            // while the plain table and the view both have ID.
            Ini.WriteString("Unload", "SelectedColumnNames", Item.Table == Odd ? "K" : "ID");
            Ini.WriteString("Unload", "Fields", Item.Table == Odd ? "K###" : "ID###");
            Ini.UpdateFile();
        }
        auto Session = OpenSession("TableToSelectFile", "Csv", Original);
        std::unique_ptr<TOpenTableDlg> Page = NewPage();
        ASSERT_TRUE(Page);
        Enter(*Page, *Session, true);
        EXPECT_EQ(Page->cbbSourceSchema->currentText().toStdString(), Db.User);
        EXPECT_EQ(Page->cbbSourceTable->currentText().toStdString(), Item.Table);
        EXPECT_EQ(Page->chkShowViews->isChecked(), std::string(Item.ShowViews) == "1");
        // Also protects the next line, which reads the first cell and needs at least one row.
        ASSERT_GT(Page->grdData->rowCount(), 0) << "the preview is shown at once";
        EXPECT_EQ(Cells(*Page->grdData)[0][0], Item.FirstValue);
        ASSERT_TRUE(Next(*Page));
        const std::string Saved = Dir.File("saved.uld");
        Session->SaveToFile(Saved);
        // The page was opened and left without a change, so saving must give back the keys that
        // were read, including the columns the page does not show.
        EXPECT_EQ(IniKeys(Saved), IniKeys(Original));
    }
}

TEST_F(OpenTableDlgTest, APreviewOfATableThatIsGoneShowsTheDatabaseErrorOnThePage) {
    auto Session = NewSession("TableToSelectFile");
    std::unique_ptr<TOpenTableDlg> Page = NewPage();
    ASSERT_TRUE(Page);
    Enter(*Page, *Session, false);
    ASSERT_TRUE(Choose(*Page->cbbSourceTable, Emp));
    const auto Before = Cells(*Page->grdData);
    // Dropped after the page listed it.
    Exec("drop table \"" + Quoted(Odd) + "\" purge");
    // Asked after the drop, so this is the error the page is about to meet. The schema is named as
    // well, and the table name is quoted with its inner quotes doubled.
    const std::string Expected = ErrorOf("select * from " + Db.User + ".\"" + Quoted(Odd) + "\"");
    // The entry can still be chosen because the page's list was read before the drop.
    ASSERT_TRUE(Choose(*Page->cbbSourceTable, Odd));
    EXPECT_FALSE(Page->lblError->isHidden());
    const std::string Shown = Page->lblError->text().toStdString();
    // Only the last line of the message is compared. If there is no line break, npos + 1 wraps to
    // 0 and the whole message is used.
    const std::string Core = Expected.substr(Expected.rfind('\n') + 1);
    EXPECT_NE(Shown.find(Core), std::string::npos) << Shown << " / " << Expected;
    EXPECT_EQ(Cells(*Page->grdData), Before) << "the grid keeps what it showed";
    // A table that can be read again must clear the error, so an old message does not stand beside
    // a good preview.
    ASSERT_TRUE(Choose(*Page->cbbSourceTable, Emp));
    EXPECT_TRUE(Page->lblError->isHidden());
}
