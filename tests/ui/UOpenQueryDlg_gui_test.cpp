// Guards the query source page offscreen against the stand-in: the check of an empty editor, the
// preview of the first 20 rows, the query stored and run as the task's query, a failing query whose
// database message stays on the page, and a task file reopened and saved unchanged.
#include "ui/pages/source/UOpenQueryDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/sql/USqlCodeEditor.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UQuerySourceOptions.h"
#include "tests/ui/WizardDbTestSupport.h"

#include "app/UConvertSessionCmdHandler.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

using testsupport::ReadFile;
using testsupport::WriteFile;
using uitest::Cells;
using uitest::Headings;
using uitest::IniKeys;

namespace {

// Gives each test its own employee table of 25 rows, filled through the base fixture's connection.
// The tests then drive TOpenQueryDlg as a wizard would: NewPage makes the page, Enter ties it to a
// session, and Next checks the input and stores it in the options that Options reads back.
class OpenQueryDlgTest : public uitest::DBSourcePageTest {
protected:
    void SetUp() override {
        DBSourcePageTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here. Without the check the statements below would run with no usable
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        Emp = Prefix + "_EMP";
        Make("create table " + Emp + " (ID NUMBER(10), NAME VARCHAR2(40))",
             "drop table " + Emp + " purge");
        // Five rows more than the preview shows, so a preview cut at 20 and a run that reads all
        // 25 cannot be mistaken for each other.
        for (int Row = 1; Row <= 25; ++Row)
            Exec("insert into " + Emp + " values (" + std::to_string(Row) + ", 'person " +
                 std::to_string(Row) + "')");
    }
    std::unique_ptr<TOpenQueryDlg> NewPage() {
        return NewSourcePage<TOpenQueryDlg>("QueryToSelectFile");
    }
    // The cast to a reference throws std::bad_cast when the session holds another kind of source,
    // so a wrong convert type ends the test at once.
    static TQuerySourceOptions& Options(TConvertSession& Session) {
        return dynamic_cast<TQuerySourceOptions&>(Session.GetSourceSetOptions().GetSourceOptions());
    }

    std::string Emp;
};

} // namespace

TEST_F(OpenQueryDlgTest, ANewTaskPreviewsStoresAndRunsTheQueryAsTyped) {
    auto Session = NewSession("QueryToSelectFile");
    std::unique_ptr<TOpenQueryDlg> Page = NewPage();
    ASSERT_TRUE(Page);
    Enter(*Page, *Session, false);
    EXPECT_EQ(Page->edtSql->toPlainText().toStdString(), "") << "a new task starts empty";
    EXPECT_EQ(Page->pmQuery->actions().size(), 4);
    // Nothing runs for an empty editor.
    Prompt->ExpectMessage("please input SQL");
    // The expected message is announced before the click, because the prompt is answered while
    // click() is still running. The same check guards Next, so it is announced a second time
    // below.
    Page->btnGetFields->click();
    EXPECT_EQ(Page->grdData->item(0, 0), nullptr);
    Prompt->ExpectMessage("please input SQL");
    EXPECT_FALSE(Next(*Page));

    // Two lines and a final ";", as a user types them.
    Page->edtSql->setPlainText(
        QString::fromStdString("select ID, NAME as \"Full Name\"\nfrom " + Emp + " order by ID;"));
    Page->btnGetFields->click();
    EXPECT_TRUE(Page->lblError->isHidden()) << Page->lblError->text().toStdString();
    EXPECT_EQ(Headings(*Page->grdData), (std::vector<std::string>{"ID", "Full Name"}));
    ASSERT_EQ(Page->grdData->rowCount(), 20);
    // Index 19 is the twentieth row. The query orders by ID, which is what makes this row certain
    // to be number 20.
    EXPECT_EQ(Cells(*Page->grdData)[19], (std::vector<std::string>{"20", "person 20"}));
    ASSERT_TRUE(Next(*Page));
    // The editor separates lines with \n, but the options hold \r\n. The closing semicolon stays
    // in the stored text and the run below still accepts it.
    EXPECT_EQ(Options(*Session).GetQuery(),
              "select ID, NAME as \"Full Name\"\r\nfrom " + Emp + " order by ID;");

    const std::string Task = Dir.File("task.ulq");
    const std::string Out = Dir.File("out.csv");
    ASSERT_TRUE(RunToCsv(*Session, Task, Out));
    // An ini value has to fit on one line, so the line break is written to the task file as
    // {<br>}.
    EXPECT_EQ(IniFile(Task).ReadString("Unload", "Sql", ""),
              "select ID, NAME as \"Full Name\"{<br>}from " + Emp + " order by ID;");
    // Every row of the result arrives, in the query's order.
    const std::string Text = ReadFile(Out);
    // One heading line and 25 rows give 26 line ends; a run limited to the preview would give 21.
    EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 26) << Text;
    EXPECT_NE(Text.find("Full Name"), std::string::npos) << Text;
    // find returns the first match. "1,person 1" also occurs inside "11,person 11", but row 1
    // comes earlier, so its position is the one compared.
    EXPECT_LT(Text.find("1,person 1"), Text.find("25,person 25")) << Text;
}

TEST_F(OpenQueryDlgTest, AFailingQueryShowsTheDatabaseMessageOnThePage) {
    auto Session = NewSession("QueryToSelectFile");
    std::unique_ptr<TOpenQueryDlg> Page = NewPage();
    ASSERT_TRUE(Page);
    Enter(*Page, *Session, false);
    Page->edtSql->setPlainText(QString::fromStdString("select ID from " + Emp + " order by ID"));
    Page->btnGetFields->click();
    ASSERT_EQ(Page->grdData->rowCount(), 20);
    // A good preview comes first so that there is a filled grid to compare with after each failing
    // query.
    const auto Before = Cells(*Page->grdData);
    struct Case {
        const char* Name;
        std::string Sql;
    };
    const std::vector<Case> Cases = {
        {"an unknown column", "select NO_SUCH_COLUMN from " + Emp},
        {"a table that is not there", "select * from " + Prefix + "_MISSING"},
        {"bad syntax", "select from where"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        // The same statement is run apart from the page to learn what the database says about it,
        // so no message text is fixed in the test.
        const std::string Expected = ErrorOf(Item.Sql);
        Page->edtSql->setPlainText(QString::fromStdString(Item.Sql));
        Page->btnGetFields->click();
        ASSERT_FALSE(Page->lblError->isHidden());
        const std::string Shown = Page->lblError->text().toStdString();
        // The database's own message, as the database gives it.
        const std::string Core = Expected.substr(Expected.rfind('\n') + 1);
        // Core is the last line of the expected message. Without a line break rfind gives npos,
        // and npos + 1 wraps to 0, which takes the whole text. An empty Core would be found in any
        // string, so it is ruled out before the search.
        EXPECT_FALSE(Core.empty());
        EXPECT_NE(Shown.find(Core), std::string::npos) << Shown << " / " << Expected;
        EXPECT_EQ(Cells(*Page->grdData), Before) << "the grid keeps what it showed";
    }
    // A good query after the failures must hide the error label again and replace the grid that
    // was kept.
    Page->edtSql->setPlainText(QString::fromStdString("select NAME from " + Emp + " where ID = 7"));
    Page->btnGetFields->click();
    EXPECT_TRUE(Page->lblError->isHidden());
    EXPECT_EQ(Cells(*Page->grdData), (std::vector<std::vector<std::string>>{{"person 7"}}));
}

TEST_F(OpenQueryDlgTest, AReopenedTaskShowsItsQueryAndSavesTheSameFile) {
    const std::string Original = Dir.File("original.ulq");
    WriteFile(Original,
              ReadFile(std::string(KESTROVA_TEST_DATA) + "/session_kinds/query_to_json.ulq"));
    {
        // The block closes the ini object before OpenSession reads the file. The edits go to a
        // copy, so the shared sample task stays as it is.
        IniFile Ini(Original);
        Ini.WriteString("Unload", "Sql",
                        "select id, name{<br>}from " + Emp + "{<br>}where id > 22 order by id");
        Ini.UpdateFile();
    }
    auto Session = OpenSession("QueryToSelectFile", "Json", Original);
    std::unique_ptr<TOpenQueryDlg> Page = NewPage();
    ASSERT_TRUE(Page);
    Enter(*Page, *Session, true);
    EXPECT_EQ(Page->edtSql->toPlainText().toStdString(),
              "select id, name\nfrom " + Emp + "\nwhere id > 22 order by id");
    // Two {<br>} marks make three lines, and the editor keeps one block for each line.
    EXPECT_EQ(Page->edtSql->document()->blockCount(), 3);
    EXPECT_EQ(Cells(*Page->grdData),
              (std::vector<std::vector<std::string>>{
                  {"23", "person 23"}, {"24", "person 24"}, {"25", "person 25"}}))
        << "the preview is shown at once";
    ASSERT_TRUE(Next(*Page));
    const std::string Saved = Dir.File("saved.ulq");
    Session->SaveToFile(Saved);
    EXPECT_EQ(IniKeys(Saved), IniKeys(Original));
}

// A query giving two columns one name (Oracle runs it) is refused on Next with the message a run
// gives, naming the name and its places; the page stays, and no later page sees a source without
// columns ("please select columns.").
TEST_F(OpenQueryDlgTest, AQueryGivingTwoColumnsOneNameIsRefusedOnNextAsARunRefusesIt) {
    auto Session = NewSession("QueryToSelectFile");
    std::unique_ptr<TOpenQueryDlg> Page = NewPage();
    ASSERT_TRUE(Page);
    Enter(*Page, *Session, false);
    // Columns 1 and 3 are both called ID. The preview below shows them as they are; the refusal
    // comes only with Next.
    const std::string Query = "select ID, NAME, ID from " + Emp + " where ID < 3";
    auto* Editor = Page->findChild<QPlainTextEdit*>("edtSql");
    ASSERT_NE(Editor, nullptr);
    Editor->setPlainText(QString::fromStdString(Query));
    uitest::ClickButton(*Page, "btnGetFields");
    EXPECT_EQ(Headings(*Page->grdData), (std::vector<std::string>{"ID", "NAME", "ID"}));
    const std::string Expected =
        "The query \"" + Query +
        "\" gives more than one column the name ID (columns 1 and 3): each column of the result "
        "needs a name of its own; give the repeated ones an alias (... AS another_name).";
    Prompt->ExpectError(Expected);
    uitest::ClickButton(*Page, "btnNext");
    EXPECT_TRUE(Prompt->IsDone());

    // The run of the task says the same.
    const std::string Task = Dir.File("repeated.ulq");
    const std::string Log = Dir.File("repeated.log");
    // The run's message quotes the query, so the query must have reached the session although Next
    // was refused.
    Session->SaveToFile(Task);
    {
        IniFile Ini(Task);
        // The section name is taken from the saved file. front() needs at least one section, which
        // SaveToFile has just written.
        const std::string Section = Ini.ReadSections().front();
        Ini.WriteString(Section, "DestFile", Dir.File("repeated.csv"));
        Ini.WriteString(Section, "Encoding", "utf8");
        Ini.WriteString(Section, "DestDelimiter", ",");
        Ini.WriteString(Section, "DestHeader", "1");
        Ini.UpdateFile();
    }
    // The handler gets only the session factory and the file paths, so the refusal below comes
    // from the task file and not from the page's state.
    TConvertSessionCmdHandler Handler(SessionFactory);
    Prompt->ExpectError("");
    EXPECT_NE(Handler.Execute(Task, Log), TSessionRunResult::Succeeded);
    // back() on an empty list is undefined, so the test stops here if nothing was asked.
    ASSERT_FALSE(Prompt->GetAsked().empty());
    EXPECT_NE(Prompt->GetAsked().back().find(Expected), std::string::npos)
        << Prompt->GetAsked().back();
    const std::string Text = ReadFile(Log);
    EXPECT_NE(Text.find(Expected), std::string::npos) << Text;

    // With an alias the page goes on, and the next page has every column.
    Editor->setPlainText(QString::fromStdString("select ID, NAME, ID as ID2 from " + Emp));
    ASSERT_TRUE(Next(*Page));
    // The new name ID2 ends the clash, and all three columns reach the options in the order of the
    // select list.
    EXPECT_EQ(Options(*Session).GetColumnNames(), (std::vector<std::string>{"ID", "NAME", "ID2"}));
}
