// Guards the SQL window against the stand-in: a large result shown a page at a time, server errors
// in the message panel, a long statement stopped from the window, substitution variables and
// prompted parameters, scripts with their affected rows, and the cell viewers of long texts,
// binary values and dates.
#include "ui/sql/USqlForm.h"

#include "ui/sql/UDBViewForm.h"
#include "ui/sql/UFieldEditForm.h"
#include "ui/sql/UFieldEditor.h"
#include "ui/base/USaveFileQuestion.h"
#include "ui/sql/USqlCodeEditor.h"
#include "ui/sql/USqlResultModel.h"

#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/VirtualTable.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// ---- The model alone, over an in-memory table
// ----------------------------------------------------

class SqlResultModelTest : public uitest::WindowTest {};

// Appends 120 rows and follows the model through pages of 50: Attach reads the first page, the
// first fetchMore brings the count to 100, the second finds only 20 rows left and ends at 120. The
// even rows carry two bytes in DATA and the odd ones NULL, so rows 0 and 1 of the model show both
// cases of a BLOB column.
TEST_F(SqlResultModelTest, ReadsAPageAtATimeUntilTheEnd) {
    db::VirtualTable Table;
    Table.AddField("ID", TFieldType::ftInteger);
    Table.AddField("NOTE", TFieldType::ftMemo);
    Table.AddField("DATA", TFieldType::ftOraBlob);
    Table.Open();
    for (int Row = 1; Row <= 120; ++Row)
        Table.AppendRecord({std::to_string(Row), "line one\nline two " + std::to_string(Row),
                            Row % 2 ? std::optional<std::string>() : std::string("\x01\x02", 2)});
    Table.First();
    TSqlResultModel Model;
    // The tester is attached while the model is still empty, so it watches the row and column
    // signals of Attach, both fetches and Detach. In fatal mode a signal that disagrees with the
    // model's counts aborts the test at the point where it happens.
    QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Model.Attach(&Table);
    EXPECT_EQ(Model.rowCount(), 50);
    EXPECT_EQ(Model.columnCount(), 3);
    EXPECT_TRUE(Model.canFetchMore(QModelIndex()));
    EXPECT_EQ(Model.headerData(1, Qt::Horizontal).toString().toStdString(), "NOTE");
    EXPECT_EQ(Model.data(Model.index(0, 0)).toString().toStdString(), "1");
    // The grid shows a long text's first line and "(BLOB)"; the whole value is the raw role.
    EXPECT_EQ(Model.data(Model.index(1, 1)).toString().toStdString(), "line one...");
    EXPECT_EQ(Model.data(Model.index(1, 1), TSqlResultModel::RawValueRole).toByteArray(),
              QByteArray("line one\nline two 2"));
    EXPECT_EQ(Model.data(Model.index(1, 2)).toString().toStdString(), "(BLOB)");
    // Model row 0 is record 1, whose DATA is NULL: a NULL gives an invalid QVariant, not the
    // "(BLOB)" text, so a view can tell an absent value from one that is present but not shown.
    EXPECT_FALSE(Model.data(Model.index(0, 2)).isValid());
    // Value hands out the stored bytes themselves. The expected string is built with an explicit
    // length because these are binary data, not text.
    EXPECT_EQ(Model.Value(1, 2), std::string("\x01\x02", 2));

    Model.fetchMore(QModelIndex());
    EXPECT_EQ(Model.rowCount(), 100);
    Model.fetchMore(QModelIndex());
    EXPECT_EQ(Model.rowCount(), 120);
    EXPECT_FALSE(Model.canFetchMore(QModelIndex()));
    EXPECT_TRUE(Model.AllFetched());
    EXPECT_EQ(Model.data(Model.index(119, 0)).toString().toStdString(), "120");
    // Detach drops the columns as well as the rows, so afterwards the model looks as it did before
    // Attach.
    Model.Detach();
    EXPECT_EQ(Model.rowCount(), 0);
    EXPECT_EQ(Model.columnCount(), 0);
}

// Each case pairs a number's text with a format and the text expected. Halves round away from zero
// (2.5 gives 3, -0.125 gives -0.13), a carry may lengthen the number (9.999 gives 10), trailing
// zeros go, and a result of zero loses its minus (-0.001 gives 0). Exponents are written out.
// Texts that are not numbers pass through, and so does 12.5 under "#,##0.00", a format of another
// shape.
TEST(FormatNumberText, RoundsToTheFormatsDecimalsWithoutLosingDigits) {
    const struct {
        const char* Value;
        const char* Format;
        const char* Shown;
    } Cases[] = {
        {"42", "#0", "42"},
        {"-7", "#0", "-7"},
        {"2.5", "#0", "3"},
        {"12.500", "#0.##", "12.5"},
        {"12.000", "#0.##", "12"},
        {"0.125", "#0.##", "0.13"},
        {"-0.125", "#0.##", "-0.13"},
        {"-0.001", "#0.##", "0"},
        {"9.999", "#0.##", "10"},
        {".5", "#0.#", "0.5"},
        {"0.30000000000000004", "#0.##############", "0.3"},
        {"1e+20", "#0.##############", "100000000000000000000"},
        {"1.5E-7", "#0.##############", "0.00000015"},
        {"123456789012345678901234.5678", "#0.##", "123456789012345678901234.57"},
        {"NaN", "#0.##", "NaN"},
        {"Infinity", "#0", "Infinity"},
        {"", "#0", ""},
        {"12.5", "#,##0.00", "12.5"},
    };
    // The 24-digit integer part in the table is longer than a double can hold exactly, so the
    // rounding has to work on the digits of the text; converting through a floating type would
    // fail that case.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Value) + " " + Case.Format);
        EXPECT_EQ(FormatNumberText(Case.Value, Case.Format), Case.Shown);
    }
}

// Covers which field types get a format and what it does to the cell text. Integer, float and BCD
// columns get one, the BCD column's two decimals coming from its field size of 2; large integers
// and strings get none. Without a format the text stays as read, which is why "0012" and "1.50"
// survive.
TEST_F(SqlResultModelTest, NumericColumnsShowTheirDisplayFormatsOnceTheyAreSet) {
    db::VirtualTable Table;
    Table.AddField("I", TFieldType::ftInteger);
    Table.AddField("F", TFieldType::ftFloat);
    Table.AddField("B", TFieldType::ftBCD, 2);
    Table.AddField("L", TFieldType::ftLargeint);
    Table.AddField("S", TFieldType::ftString, 10);
    Table.Open();
    Table.AppendRecord({"7", "0.30000000000000004", "12.345", "0012", "1.50"});
    Table.AppendRecord({std::nullopt, "2.50", "3.10", "5", "x"});
    // A floating zero's sign is kept; a NUMBER's format shows a negative zero as 0.
    Table.AppendRecord({"0", "-0", "-0.00", "0", "-0"});
    Table.First();
    TSqlResultModel Model;
    Model.Attach(&Table);
    // Reads what the grid would display, through the default display role; the raw and edit roles
    // are asked for separately where they matter.
    auto Shown = [&](int Row, int Column) {
        return Model.data(Model.index(Row, Column)).toString().toStdString();
    };
    EXPECT_EQ(Shown(0, 1), "0.30000000000000004") << "as read until the formats are set";
    Model.SetNumericDisplayFormats();
    EXPECT_EQ(Model.DisplayFormat(0), "#0");
    EXPECT_EQ(Model.DisplayFormat(1), "#0.##############");
    EXPECT_EQ(Model.DisplayFormat(2), "#0.##");
    EXPECT_EQ(Model.DisplayFormat(3), "") << "large integers keep their format";
    EXPECT_EQ(Model.DisplayFormat(4), "");
    EXPECT_EQ(Shown(0, 0), "7");
    // FormatNumberText alone turns this value with this same format into "0.3", so the model must
    // treat a floating column differently: it trims zeros, as 2.50 to 2.5 below, but keeps the
    // digits beyond the format's decimals.
    EXPECT_EQ(Shown(0, 1), "0.30000000000000004") << "the format drops no digit the value holds";
    EXPECT_EQ(Shown(0, 2), "12.35");
    EXPECT_EQ(Shown(0, 3), "0012");
    EXPECT_EQ(Shown(0, 4), "1.50");
    EXPECT_FALSE(Model.data(Model.index(1, 0)).isValid()) << "NULL stays empty";
    EXPECT_EQ(Shown(1, 1), "2.5");
    EXPECT_EQ(Shown(1, 2), "3.1");
    // The two zeros differ by column type: F is floating and keeps "-0", while B is a BCD column
    // whose "-0.00" goes through the format and comes out as "0".
    EXPECT_EQ(Shown(2, 1), "-0");
    EXPECT_EQ(Shown(2, 2), "0");
    // Editing starts from the value as read.
    EXPECT_EQ(Model.data(Model.index(0, 2), Qt::EditRole).toString().toStdString(), "12.345");
}

// ---- The SQL window on the stand-in
// -------------------------------------------------------------

class SqlFormTest : public uitest::WindowTest {
protected:
    // Prepares a logged-on connection and a visible window for each test. The order matters: the
    // factory's connection is opened first, then the window is created and given the factory, so
    // that a test can start a statement at once.
    void SetUp() override {
        uitest::WindowTest::SetUp();
        Db = testsupport::FindStandinDb();
        if (!Db)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database");
        const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        char Tag[16];
        // The low 24 bits of the hash of the test's name make six hexadecimal digits. They are in
        // upper case because the tests create tables under unquoted names, which the server keeps
        // in upper case, and later look the same names up in quotes. A parameterized test's name
        // includes its parameter, so each case gets its own table.
        std::snprintf(Tag, sizeof Tag, "%06zX",
                      std::hash<std::string>{}(std::string(Info->name())) & 0xFFFFFF);
        Tag_ = Tag;
        Factory = std::make_unique<TDBObjectFactory>("Oracle");
        db::Connection& Conn = *Factory->GetConnection();
        Conn.SetProviderName("Oracle");
        Conn.SetUsername(Db->User);
        Conn.SetPassword(Db->Password);
        Conn.SetServer(Db->ServerText());
        Conn.Connect();
        Form = std::make_unique<TSqlForm>();
        // The window gets a plain pointer, so the factory stays owned by the fixture and has to
        // outlive the window. The window's statements and those of Exec therefore go through one
        // connection.
        Form->SetDBObjectFactory(Factory.get());
        Form->resize(800, 600);
        // The window has to be shown: scrolling needs a grid with a layout, and the navigator test
        // looks for a visible cell editor.
        Form->show();
    }
    // Runs even when SetUp skipped or failed, where both pointers may still be null and reset does
    // nothing. The window goes before the factory it points to, and the save-file asker is cleared
    // because the tests install lambdas that refer to their own local variables.
    void TearDown() override {
        Form.reset();
        Factory.reset();
        SetSaveFileAsker({});
        uitest::WindowTest::TearDown();
    }

    /// The name with this test's tag, so that tests running at once keep apart.
    std::string Table(const std::string& Name) const { return Name + "_" + Tag_; }
    // Runs a statement on the window's own connection, so it cannot be used while a run is in
    // progress: the connection then refuses a second statement. A failure throws and ends the
    // test.
    void Exec(const std::string& Sql) { Factory->GetConnection()->ExecSQL(Sql); }
    // Called at the start of a test to remove what an interrupted run left behind, and at its end
    // to tidy up. The database error is swallowed because the table usually does not exist yet at
    // the first call; if the drop failed for another reason, the following create fails and shows
    // it.
    void DropTable(const std::string& Name) {
        try {
            Exec("drop table " + Name + " purge");
        } catch (const db::EDatabaseError&) {
        }
    }
    /// Runs the SQL in the window and waits for the run's end.
    void Run(const std::string& Sql) {
        // SetSql replaces the whole text and with it any selection, so a test that wants to run a
        // selection has to call RunQuery and WaitForRun itself. RunQuery only starts the
        // statement; results and messages may be read after WaitForRun.
        Form->SetSql(Sql);
        Form->RunQuery();
        Form->WaitForRun();
    }

    // Empty when no database was found, in which case the test body does not run; the tests
    // dereference it without asking again.
    std::optional<testsupport::StandinDb> Db;
    std::string Tag_;
    std::unique_ptr<TDBObjectFactory> Factory;
    std::unique_ptr<TSqlForm> Form;
};

// Fills a table with 10000 rows and checks that the window holds only what was asked for: one page
// after the run, two after scrolling to the end, and all rows after FetchUpTo.
TEST_F(SqlFormTest, LargeResultShowsItsFirstPageAndReadsMoreOnScroll) {
    const std::string Name = Table("SQLWIN_ROWS");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), NAME VARCHAR2(30))");
    {
        // One prepared insert with arrays of 10000 values for each parameter sends the rows in a
        // single Execute instead of 10000 calls. The block ends the query before the window runs
        // its own statement on the same connection.
        db::Query Insert(Factory->GetConnection());
        Insert.SetSQL("insert into " + Name + " values (:id, :name)");
        Insert.GetParams().SetArraySize(10000);
        for (int Row = 0; Row < 10000; ++Row) {
            Insert.ParamByName("id").SetIntegerAt(Row, Row + 1);
            Insert.ParamByName("name").SetStringAt(Row, "row " + std::to_string(Row + 1));
        }
        Insert.Execute(10000);
    }
    // Attached before the run, so that the tester also sees the model being filled by the window
    // and growing through the grid's scrolling.
    QAbstractItemModelTester Tester(&Form->GetResultModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    Run("  SELECT ID, NAME FROM " + Name + " ORDER BY ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    EXPECT_EQ(Model.rowCount(), TSqlResultModel::FetchPageRows);
    EXPECT_EQ(Model.data(Model.index(49, 1)).toString().toStdString(), "row 50");
    // The row count is taken before the rows are read.
    EXPECT_EQ(Form->GetStatusText().rfind("10000 record(s), ", 0), 0u) << Form->GetStatusText();
    EXPECT_NE(Form->GetStatusText().find(" second(s)"), std::string::npos);

    // Scrolling to the end of the grid reads the next page.
    QApplication::processEvents();
    // The events handled just before gave the grid its layout and its scroll range; without them
    // there might be no end to scroll to. Reaching the end makes the view ask the model for more,
    // which takes the count from one page to two.
    Form->SqlGrid->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(Model.rowCount(), 2 * TSqlResultModel::FetchPageRows);
    EXPECT_EQ(Model.data(Model.index(99, 0)).toString().toStdString(), "100");
    // Asks for more rows than exist: reading stops at the real end, 10000, and the model then
    // reports that everything is fetched.
    Model.FetchUpTo(20000);
    EXPECT_EQ(Model.rowCount(), 10000);
    EXPECT_TRUE(Model.AllFetched());
    EXPECT_EQ(Model.data(Model.index(9999, 1)).toString().toStdString(), "row 10000");
    DropTable(Name);
}

// Checks a single failing query and a script that fails in its middle. In both the server's error
// comes first in the message panel, followed by the number of rows affected so far.
TEST_F(SqlFormTest, FailingStatementsShowTheServersErrorInRed) {
    Run("select * from SQLWIN_NO_SUCH_TABLE");
    EXPECT_FALSE(Form->IsGridShown());
    EXPECT_TRUE(Form->IsInfoRed());
    const std::string Query = Form->GetInfoText();
    EXPECT_EQ(Query.rfind("ORA-00942: table or view does not exist", 0), 0u) << Query;
    EXPECT_NE(Query.find("\n0 Affected\n"), std::string::npos) << Query;
    // The progress text must be replaced by the result, not left standing beside it.
    EXPECT_EQ(Query.find("Executing..."), std::string::npos) << Query;

    // A script stops at its failing statement; the one before stays done.
    const std::string Name = Table("SQLWIN_SCRIPT");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10))");
    // The first insert succeeds, the second names a table that does not exist and the third is
    // never sent, so the panel says 1 Affected.
    Run("insert into " + Name +
        " values (1);\ninsert into SQLWIN_NO_SUCH_TABLE values (2);\n"
        "insert into " +
        Name + " values (3);");
    const std::string Script = Form->GetInfoText();
    EXPECT_EQ(Script.rfind("ORA-00942", 0), 0u) << Script;
    EXPECT_NE(Script.find("\n1 Affected\n"), std::string::npos) << Script;
    EXPECT_TRUE(Form->IsInfoRed());
    db::Query Count(Factory->GetConnection());
    Count.SetSQL("select count(*) from " + Name);
    // The single number proves both halves: 0 would mean that the first insert was undone, 2 that
    // the script went on after the error.
    EXPECT_EQ(db::ReadAllRows(Count)[0][0], "1");
    DropTable(Name);
}

// Follows one long statement from start to stop: the window keeps handling events, the connection
// turns other work away, the pause action cancels the statement and the connection is then usable
// again.
TEST_F(SqlFormTest, LongStatementRunsWithoutFreezingAndIsStopped) {
    // The statement sleeps for 60 seconds, far longer than the waits below, so it is certain to be
    // still running when the checks are made. RunQuery is called without WaitForRun, which would
    // block until the end.
    Form->SetSql("select pg_sleep(60) from dual");
    Form->RunQuery();
    ASSERT_TRUE(Form->IsRunning()) << Form->GetInfoText();
    EXPECT_TRUE(Form->actPause->isEnabled());
    EXPECT_FALSE(Form->actRunSql->isEnabled());
    EXPECT_EQ(Form->GetInfoText(), "Executing...");
    // The window answers while the server works: a timer fires, and the connection refuses
    // other work instead of racing with the running statement.
    bool TimerFired = false;
    // The timer can fire only if the event loop turns, so it stands for the window's ability to
    // answer. The loop below gives it up to 5 seconds and then leaves the verdict to the
    // expectation.
    QTimer::singleShot(50, [&] { TimerFired = true; });
    QElapsedTimer Waited;
    Waited.start();
    while (!TimerFired && Waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(TimerFired);
    EXPECT_TRUE(Form->IsRunning());
    // The connection must throw at once rather than wait or send the statement. Reaching
    // ADD_FAILURE means that a second statement was accepted while the first was running.
    try {
        Factory->GetConnection()->ExecSQL("select 1 from dual");
        ADD_FAILURE() << "the running connection took a second statement";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_STREQ(Error.what(), "The connection is busy with a statement that is still "
                                   "running; wait for it or stop it.");
    }

    // The action only asks for the cancel; the run ends when the server answers, so the state is
    // checked after WaitForRun. The cancelled statement is reported like any other server error,
    // in red.
    Form->actPause->trigger();
    Form->WaitForRun();
    EXPECT_FALSE(Form->IsRunning());
    EXPECT_FALSE(Form->IsGridShown());
    EXPECT_TRUE(Form->IsInfoRed());
    EXPECT_EQ(Form->GetInfoText().rfind("ORA-01013: user requested cancel of current operation", 0),
              0u)
        << Form->GetInfoText();
    EXPECT_FALSE(Form->actPause->isEnabled());

    // The connection serves the next run.
    Run("select 42 as ANSWER from dual");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    EXPECT_EQ(Form->GetResultModel().data(Form->GetResultModel().index(0, 0)).toString(), "42");
}

// Runs four kinds of text through the window: a long script with progress counts, a query with a
// substitution variable and a prompted parameter, and a selection out of a larger text.
TEST_F(SqlFormTest, VariablesParametersAndScriptCounts) {
    const std::string Name = Table("SQLWIN_VARS");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10))");
    // 2500 single-row inserts: the count shows while the script runs and at its end.
    std::string Script;
    for (int Row = 1; Row <= 2500; ++Row)
        Script += "insert into " + Name + " values (" + std::to_string(Row) + ");\n";
    std::vector<std::string> Progress;
    // Records the panel's progress texts as they change. The prefix ends in a blank, so the plain
    // "Executing..." shown at the start is left out and only the texts with a count are kept.
    QObject::connect(Form->memInfo, &QPlainTextEdit::textChanged, Form.get(), [&] {
        const std::string Text = Form->GetInfoText();
        if (Text.rfind("Executing... ", 0) == 0)
            Progress.push_back(Text);
    });
    Run(Script);
    // The count is shown after each full thousand: 2500 rows give the texts for 1000 and 2000, and
    // the remaining 500 appear only in the final message, which starts with "2500 Affected".
    EXPECT_EQ(Progress, (std::vector<std::string>{"Executing... 1000 Affected",
                                                  "Executing... 2000 Affected"}));
    EXPECT_EQ(Form->GetInfoText().rfind("2500 Affected\n", 0), 0u) << Form->GetInfoText();
    EXPECT_FALSE(Form->IsInfoRed());

    // A DEFINE names the table; the parameter is asked for.
    Prompt->ExpectDialog("SetValueDlg", [](QDialog& Dialog) {
        EXPECT_EQ(Dialog.findChild<QLabel*>("lblPrompt")->text().toStdString(),
                  "Enter value for \"maxid\"");
        Dialog.findChild<QLineEdit*>("edtValue")->setText("7");
        Dialog.accept();
        return Dialog.result();
    });
    // The variable tab gets its value from the DEFINE line, so only maxid leads to a dialog. With
    // 7 entered there, the IDs 1 to 7 of the 2500 rows match and the count is 7.
    Run("DEFINE tab = " + Name + "\nselect count(*) as N from &&tab where ID <= :maxid");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    EXPECT_EQ(Form->GetResultModel().data(Form->GetResultModel().index(0, 0)).toString(), "7");

    // Only the selected text runs.
    Form->SetSql("select 1 as ONE from dual\nselect 2 as TWO from dual");
    // textCursor returns a copy, so the moves have no effect on the editor until setTextCursor.
    // Down reaches the second line because SetSql leaves the caret on the first; KeepAnchor then
    // stretches the selection to the line's end.
    QTextCursor Cursor = Form->edtSql->textCursor();
    Cursor.movePosition(QTextCursor::Down);
    Cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    Form->edtSql->setTextCursor(Cursor);
    // GetSqlText is the text that would run, here the selection, while GetSql returns the editor's
    // whole text.
    EXPECT_EQ(Form->GetSqlText(), "select 2 as TWO from dual");
    Form->RunQuery();
    Form->WaitForRun();
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    EXPECT_EQ(Form->GetResultModel().FieldName(0), "TWO");
    DropTable(Name);
}

// Opens a CLOB, a BLOB and a DATE from the grid in the cell viewer and checks for each the page it
// opens on, what may be edited and how it moves between rows. Row 1 holds a real picture and row 2
// ordinary bytes, so that one column shows both ways of opening a BLOB.
TEST_F(SqlFormTest, LongTextsBinaryValuesAndDatesOpenInTheirViewers) {
    const std::string Name = Table("SQLWIN_LOBS");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), TXT CLOB, PIC BLOB, D DATE)");
    // A picture of 4 by 3 pixels, encoded as PNG in memory. Its odd size is recognized again in
    // the viewer, and its bytes are compared with the saved file.
    QImage Picture(4, 3, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Picture.save(&Buffer, "PNG"));
    const std::string LongText = "first line\r\n" + std::string(5000, 'x') + "\r\nlast line";
    {
        db::Query Insert(Factory->GetConnection());
        Insert.SetSQL("insert into " + Name +
                      " values (:id, :txt, :pic, to_date(:d, 'yyyy-mm-dd hh24:mi:ss'))");
        // The same query is executed twice: binding the parameters anew between the calls is
        // enough to insert the second row.
        Insert.ParamByName("id").SetAsInteger(1);
        Insert.ParamByName("txt").SetAsMemo(LongText);
        Insert.ParamByName("pic").SetAsBytes(std::string_view(Png.constData(), Png.size()));
        Insert.ParamByName("d").SetAsString("2024-02-29 13:45:10");
        Insert.Execute();
        Insert.ParamByName("id").SetAsInteger(2);
        Insert.ParamByName("txt").SetAsMemo("second row");
        Insert.ParamByName("pic").SetAsBytes(std::string_view("not a picture", 13));
        Insert.ParamByName("d").SetAsString("1999-12-31 23:59:59");
        Insert.Execute();
    }
    Run("select ID, TXT, PIC, D from " + Name + " order by ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    ASSERT_EQ(Model.rowCount(), 2);

    // The long text, whole, in the text viewer; Next moves to the second row.
    Prompt->ExpectDialog("CommonFieldEditForm", [&](QDialog& Dialog) {
        auto& Edit = static_cast<TCommonFieldEditForm&>(Dialog);
        // The rows of one table can be written: the long text is editable.
        EXPECT_EQ(Edit.windowTitle().toStdString(), "Column: TXT");
        auto* Memo = Edit.findChild<QPlainTextEdit*>("DBMemo");
        // The stored text has CR LF line breaks, but a QPlainTextEdit returns its text with LF
        // alone, so the expected text differs from LongText there and nowhere else.
        EXPECT_EQ(Memo->toPlainText().toStdString(),
                  "first line\n" + std::string(5000, 'x') + "\nlast line");
        EXPECT_FALSE(Memo->isReadOnly());
        EXPECT_FALSE(Edit.actPrior->isEnabled());
        EXPECT_TRUE(Edit.actNext->isEnabled());
        EXPECT_TRUE(Edit.acLoad->isEnabled());
        // The text view of a writable field supplies searching and replacing.
        EXPECT_TRUE(Edit.mniFind->isEnabled());
        EXPECT_TRUE(Edit.mniReplace->isEnabled());
        Edit.mniFind->trigger();
        // The match lies after the 5000 x characters, so finding it shows that the viewer holds
        // the whole text and not only the part shown in the grid.
        EXPECT_EQ(Memo->textCursor().selectedText().toStdString(), "last line");
        // Moves to the last of the two rows, which turns the two navigation actions around: Prior
        // becomes available and Next does not.
        Edit.actNext->trigger();
        EXPECT_EQ(Memo->toPlainText().toStdString(), "second row");
        EXPECT_TRUE(Edit.actPrior->isEnabled());
        EXPECT_FALSE(Edit.actNext->isEnabled());
        return int(QDialog::Rejected);
    });
    Prompt->ExpectDialog("FindDialog", [](QDialog& Dialog) {
        static_cast<QInputDialog&>(Dialog).setTextValue("last line");
        Dialog.accept();
        return Dialog.result();
    });
    Form->SqlGridCellClick(Model.index(0, 1));
    // The grid followed the editor to the second row.
    EXPECT_EQ(Form->SqlGrid->currentIndex().row(), 1);

    // The picture opens on its picture; its bytes are in the hexadecimal view and save to a file.
    TempDir Dir;
    // Answers the save question with a path in the temporary directory, so that no file dialog
    // opens. TearDown removes the asker again, as it refers to the local Dir.
    SetSaveFileAsker([&](const TFileQuestion&) { return Dir.File("pic.png"); });
    Prompt->ExpectDialog("CommonFieldEditForm", [&](QDialog& Dialog) {
        auto& Edit = static_cast<TCommonFieldEditForm&>(Dialog);
        // The result is the one whose TXT column could be edited; the BLOB column is read-only all
        // the same, so loading a file into it is disabled.
        EXPECT_EQ(Edit.windowTitle().toStdString(), "Column: PIC  (ReadOnly)");
        EXPECT_FALSE(Edit.acLoad->isEnabled());
        EXPECT_EQ(Edit.pgcData->tabText(Edit.pgcData->currentIndex()).toStdString(), "Picture");
        auto* Image = Edit.findChild<QLabel*>("imgData");
        EXPECT_EQ(Image->pixmap().size(), QSize(4, 3));
        // Saving happens while the viewer is open and reports through the message expected further
        // down.
        Edit.acSave->trigger();
        Edit.pgcData->setCurrentIndex(0);
        const std::string Hex =
            Edit.findChild<QPlainTextEdit*>("memHex")->toPlainText().toStdString();
        // A line of the dump starts with its offset in eight digits, followed by the bytes in
        // hexadecimal; these first eight are the ones a PNG file begins with.
        EXPECT_EQ(Hex.rfind("00000000  89 50 4E 47 0D 0A 1A 0A", 0), 0u) << Hex;
        // The second row is no picture: it opens on its bytes.
        Edit.actNext->trigger();
        EXPECT_EQ(Edit.pgcData->tabText(Edit.pgcData->currentIndex()).toStdString(), "Hex");
        // The dump shows printable bytes as text between bars, so the thirteen characters of row 2
        // can be found there as they were stored.
        EXPECT_NE(
            Edit.findChild<QPlainTextEdit*>("memHex")->toPlainText().indexOf("|not a picture|"),
            -1);
        return int(QDialog::Rejected);
    });
    Prompt->ExpectMessage("File " + Dir.File("pic.png") + " saved.");
    Form->SqlGrid->setCurrentIndex(Model.index(0, 2));
    Form->SqlGridCellClick(Model.index(0, 2));
    // The file must hold the picture of row 1 byte for byte, although the viewer had moved on to
    // row 2 before it closed.
    EXPECT_EQ(ReadFile(Dir.File("pic.png")), std::string(Png.constData(), Png.size()));

    // A date opens in the date viewer from the grid's menu.
    Prompt->ExpectDialog("CommonFieldEditForm", [&](QDialog& Dialog) {
        auto* Picker = Dialog.findChild<QDateTimeEdit*>("DateTimePicker");
        EXPECT_EQ(Picker->dateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10)));
        EXPECT_EQ(Dialog.windowTitle().toStdString(), "Column: D");
        return int(QDialog::Rejected);
    });
    // The menu's edit command works on the current cell, so the cell has to be made current first;
    // SqlGridCellClick above is handed its cell.
    Form->SqlGrid->setCurrentIndex(Model.index(0, 3));
    Form->mniEditCellClick();
    // The editors let go of the grid afterwards.
    EXPECT_EQ(Form->GetDateEditor().GetDataSource(), nullptr);
    EXPECT_TRUE(Form->SqlGrid->isEnabled());
    DropTable(Name);
}

// Replaces text in the viewer and answers its save question with No and then Yes, comparing the
// stored rows after each, then edits a date and fills a NULL one. Row 2 holds "none" and must stay
// as it is while row 1 is edited.
TEST_F(SqlFormTest, TheTextViewReplacesAndTheDateViewEditsWhereTheCellIs) {
    const std::string Name = Table("SQLWIN_REPL");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), TXT VARCHAR2(40), D DATE)");
    Exec("insert into " + Name +
         " values (1, 'one two one', to_date('2024-02-29 13:45:10', 'yyyy-mm-dd hh24:mi:ss'))");
    Exec("insert into " + Name + " values (2, 'none', null)");
    // Reads a column straight from the database, in ID order, so the checks do not depend on what
    // the grid believes. NULL comes back as "<null>" to keep it apart from an empty text.
    auto Stored = [&](const std::string& Column) {
        db::Query Read(Factory->GetConnection());
        Read.SetSQL("select " + Column + " from " + Name + " order by ID");
        return db::ReadAllRows(Read, "<null>");
    };
    Run("select ID, TXT, D from " + Name + " order by ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();

    // One use of the replace dialog: the button pressed, 0 being Cancel, the two texts typed in,
    // and what the viewer must show afterwards.
    struct TCase {
        int Button; // 1 Replace, 2 Replace All
        const char* Find;
        const char* With;
        const char* Shown;
    };
    // Replace changes the first match only, Replace All changes both. Replacing "one" by "<one>"
    // also checks that text just inserted is not searched again. An absent text and a cancelled
    // dialog leave the value as it was.
    const TCase Cases[] = {
        {1, "one", "1", "1 two one"},
        {2, "one", "<one>", "<one> two <one>"},
        {2, "absent", "x", "one two one"},
        {0, "one", "x", "one two one"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Find + std::string(" -> ") + Case.With);
        Prompt->ExpectDialog("CommonFieldEditForm", [&](QDialog& Dialog) {
            auto& Edit = static_cast<TCommonFieldEditForm&>(Dialog);
            auto* Tools = Edit.findChild<QToolBar*>("ToolBar1");
            for (QAction* Search : {Edit.mniFind, Edit.mniFindNext, Edit.mniReplace})
                EXPECT_TRUE(Tools->actions().contains(Search)) << Search->text().toStdString();
            EXPECT_TRUE(Edit.mniReplace->isEnabled());
            // Expected before the action is triggered, because the dialog runs to its end inside
            // trigger.
            Prompt->ExpectDialog("ReplaceDialog", [&](QDialog& Ask) {
                Ask.findChild<QLineEdit*>("edtFindText")->setText(Case.Find);
                Ask.findChild<QLineEdit*>("edtReplaceText")->setText(Case.With);
                const char* Button = Case.Button == 1   ? "btnReplace"
                                     : Case.Button == 2 ? "btnReplaceAll"
                                                        : "btnCancel";
                Ask.findChild<QPushButton*>(Button)->click();
                return Ask.result();
            });
            Edit.mniReplace->trigger();
            auto* Memo = Edit.findChild<QPlainTextEdit*>("DBMemo");
            EXPECT_EQ(Memo->toPlainText().toStdString(), Case.Shown);
            // Closed with the text unchanged: put back, so the next case starts from it.
            if (Memo->toPlainText() != "one two one")
                Prompt->ExpectYesNo("Save", "Save Changes?", TYesNoAnswer::No);
            // Closing is where the viewer asks about a changed text. The question is expected only
            // for the cases that changed it, so the two unchanged cases also check that nothing is
            // asked.
            return int(QDialog::Rejected);
        });
        Form->SqlGrid->setCurrentIndex(Model.index(0, 1));
        Form->mniEditCellClick();
        // The answer was No, so the database must still hold the original text, from which the
        // next case starts.
        EXPECT_EQ(Stored("TXT")[0][0], "one two one");
    }
    // Saved on Yes.
    Prompt->ExpectDialog("CommonFieldEditForm", [&](QDialog& Dialog) {
        Prompt->ExpectDialog("ReplaceDialog", [&](QDialog& Ask) {
            Ask.findChild<QLineEdit*>("edtFindText")->setText("two");
            Ask.findChild<QLineEdit*>("edtReplaceText")->setText("2");
            Ask.findChild<QPushButton*>("btnReplaceAll")->click();
            return Ask.result();
        });
        static_cast<TCommonFieldEditForm&>(Dialog).mniReplace->trigger();
        // The question comes after this handler has returned, when the viewer closes, so its
        // answer has to be set up here.
        Prompt->ExpectYesNo("Save", "Save Changes?", TYesNoAnswer::Yes);
        return int(QDialog::Rejected);
    });
    Form->SqlGrid->setCurrentIndex(Model.index(0, 1));
    Form->mniEditCellClick();
    EXPECT_EQ(Stored("TXT"), (std::vector<std::vector<std::string>>{{"one 2 one"}, {"none"}}));

    // The date view edits the date of its row, and a NULL date is set too.
    Prompt->ExpectDialog("CommonFieldEditForm", [&](QDialog& Dialog) {
        auto& Edit = static_cast<TCommonFieldEditForm&>(Dialog);
        auto* Picker = Edit.findChild<QDateTimeEdit*>("DateTimePicker");
        EXPECT_FALSE(Picker->isReadOnly());
        Picker->setDateTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        Prompt->ExpectYesNo("Save", "Save Changes?", TYesNoAnswer::Yes);
        Edit.actNext->trigger();
        // A date editor has no empty value of its own, so a NULL date is shown by the text "NULL"
        // until a date is set.
        EXPECT_EQ(Picker->text().toStdString(), "NULL");
        Picker->setDateTime(QDateTime(QDate(2001, 5, 6), QTime(0, 0)));
        Prompt->ExpectYesNo("Save", "Save Changes?", TYesNoAnswer::Yes);
        return int(QDialog::Rejected);
    });
    Form->SqlGrid->setCurrentIndex(Model.index(0, 2));
    Form->mniEditCellClick();
    EXPECT_EQ(
        Stored("to_char(D, 'YYYY-MM-DD HH24:MI:SS')"),
        (std::vector<std::vector<std::string>>{{"2020-01-02 03:04:05"}, {"2001-05-06 00:00:00"}}));
    DropTable(Name);
}

// Gives UpdateTableOf queries and checks the table whose rows could be written back, as it is
// spelled in the query. An empty answer means that the result is read-only.
TEST(SqlFormUpdateTable, OnlyPlainColumnsOfOneTableAreWritable) {
    const struct {
        const char* Sql;
        const char* Table;
    } Cases[] = {
        {"select * from EMP", "EMP"},
        {"  SELECT ID, NAME\nFROM scott.EMP\nWHERE ID > 3\nORDER BY NAME;", "scott.EMP"},
        {"select ID from EMP order by ID", "EMP"},
        {"select count(*) from EMP", ""},
        {"select ID, NAME from EMP, DEPT", ""},
        {"select e.ID from EMP e", ""},
        {"select ID from EMP join DEPT on 1 = 1", ""},
        {"with X as (select 1 from dual) select * from X", ""},
        {"select ID from EMP group by ID", ""},
        {"select * from \"SCOTT\".\"PEOPLE\"", "\"SCOTT\".\"PEOPLE\""},
        {"select \"ID\", NAME from \"My Table\" where \"ID\" > 1", "\"My Table\""},
        {"select * from SCOTT.\"PEOPLE\"", "SCOTT.\"PEOPLE\""},
        {"select * from \"SCOTT\".\"PEOPLE\" p", ""},
        {"select * from \"SCOTT\".\"PEOPLE\", DEPT", ""},
        {"select * from \"\"", ""},
        // A name is read whole: a table with an alias, or a name run into a keyword, is no table
        // the rows could be written back to (its first letters were taken for a table).
        {"select * from nowhere x", ""},
        {"select * from EMPwhere x", ""},
    };
    // WHERE, ORDER BY, a closing semicolon and quoted names leave a query writable. Functions, a
    // second table, a join, an alias, WITH and GROUP BY do not, nor does an empty quoted name.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Sql);
        EXPECT_EQ(UpdateTableOf(Case.Sql), Case.Table);
    }
}

// Creates a table whose mixed-case name works only in quotes, opens it with the SELECT the
// dictionary builds and pastes into a cell. It ties together the dictionary's quoting, the
// detection of a writable table and the update statement, all of which must keep the quotes.
TEST_F(SqlFormTest, ATableOfQuotedNamesIsEditedAndPastedIntoAsTheTreeOpensIt) {
    const std::string Name = "Mixed_" + Tag_;
    const std::string Schema = Factory->GetDictionary()->GetCurrentSchema();
    const std::string Quoted = Factory->GetDictionary()->GetSelectAllSql(Schema, Name);
    // Without quotes in the dictionary's SELECT the rest of the test would prove nothing about
    // quoted names, so it stops here in that case.
    ASSERT_NE(Quoted.find('"'), std::string::npos) << Quoted;
    DropTable("\"" + Name + "\"");
    Exec("create table \"" + Name + "\" (ID NUMBER(10), NAME VARCHAR2(8))");
    Exec("insert into \"" + Name + "\" values (1, 'one')");
    Exec("insert into \"" + Name + "\" values (2, 'two')");
    Run(Quoted);
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    ASSERT_TRUE(Model.flags(Model.index(0, 1)) & Qt::ItemIsEditable) << Quoted;
    // Paste writes the clipboard's text into the current cell; the row is stored at once.
    auto* Menu = Form->findChild<QMenu*>("pmGrid");
    ASSERT_NE(Menu, nullptr);
    QAction* Paste = Form->findChild<QAction*>("mniPaste");
    ASSERT_NE(Paste, nullptr);
    QApplication::clipboard()->setText("pasted");
    Form->SqlGrid->setCurrentIndex(Model.index(1, 1));
    // The menu brings its actions up to date when it is about to open. Emitting the signal does
    // that without showing a menu, and it has to come after the current cell is set.
    emit Menu->aboutToShow();
    ASSERT_TRUE(Paste->isEnabled());
    Paste->trigger();
    EXPECT_EQ(Model.data(Model.index(1, 1)).toString().toStdString(), "pasted");
    // A separate query shows what the database holds; the model's own text would change even if
    // nothing had been written.
    db::Query Read(Factory->GetConnection());
    Read.SetSQL("select NAME from \"" + Name + "\" order by ID");
    EXPECT_EQ(db::ReadAllRows(Read, "<null>"),
              (std::vector<std::vector<std::string>>{{"one"}, {"pasted"}}));
    // A result that cannot be written offers no Paste.
    Run("select count(*) from \"" + Name + "\"");
    Form->SqlGrid->setCurrentIndex(Form->GetResultModel().index(0, 0));
    emit Menu->aboutToShow();
    EXPECT_FALSE(Paste->isEnabled());
    DropTable("\"" + Name + "\"");
}

// Covers the ways an edit reaches the database: directly from the grid, through the text viewer,
// and as several pending rows applied together. An edited row is looked up by the values it was
// read with, so a row changed meanwhile is refused instead of being overwritten.
TEST_F(SqlFormTest, EditedRowsAreWrittenInOneTransactionAndEachFailedRowIsReported) {
    const std::string Name = Table("SQLWIN_EDIT");
    const std::string Schema = Factory->GetDictionary()->GetCurrentSchema();
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), NAME VARCHAR2(8), NOTE CLOB)");
    Exec("insert into " + Name + " values (1, 'one', 'long one')");
    Exec("insert into " + Name + " values (2, 'two', null)");
    Exec("insert into " + Name + " values (3, null, null)");
    // Reads the names back from the database, one for each row in ID order, so a single comparison
    // shows which rows were written.
    auto Names = [&] {
        db::Query Read(Factory->GetConnection());
        Read.SetSQL("select NAME from " + Name + " order by ID");
        std::vector<std::string> Values;
        for (const auto& Row : db::ReadAllRows(Read, "<null>"))
            Values.push_back(Row[0]);
        return Values;
    };

    Run("select ID, NAME, NOTE from " + Name + " order by ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    EXPECT_TRUE(Model.flags(Model.index(0, 1)) & Qt::ItemIsEditable);
    // An edit in the grid is written at once; the row is found by the values it was read with,
    // a NULL one included.
    EXPECT_TRUE(Model.setData(Model.index(0, 1), "uno"));
    EXPECT_TRUE(Model.setData(Model.index(2, 1), "tres"));
    EXPECT_FALSE(Model.HasPendingUpdates());
    EXPECT_EQ(Names(), (std::vector<std::string>{"uno", "two", "tres"}));

    // Another session changed the row meanwhile: the edit is refused and the grid reads the rows
    // again, showing the value the database holds.
    Exec("update " + Name + " set NAME = 'deux' where ID = 2");
    Prompt->ExpectError("The changes were not saved:\r\nRow 2: the row was changed or deleted "
                        "in the database since it was read.");
    // The grid still holds "two" while the database has "deux", so the lookup by old values finds
    // no row. setData still returns true: the model took the value, and the refusal comes as a
    // message, followed by a new read that WaitForRun waits for.
    EXPECT_TRUE(Model.setData(Model.index(1, 1), "dos"));
    Form->WaitForRun();
    EXPECT_EQ(Model.data(Model.index(1, 1)).toString().toStdString(), "deux");
    EXPECT_EQ(Names(), (std::vector<std::string>{"uno", "deux", "tres"}));
    Exec("update " + Name + " set NAME = 'zwei' where ID = 2");

    // The text viewer edits a field too: "Save Changes?" before moving on, and no keeps the row.
    Prompt->ExpectDialog("CommonFieldEditForm", [&](QDialog& Dialog) {
        auto& Edit = static_cast<TCommonFieldEditForm&>(Dialog);
        EXPECT_EQ(Edit.windowTitle().toStdString(), "Column: NAME");
        auto* Memo = Edit.findChild<QPlainTextEdit*>("DBMemo");
        EXPECT_EQ(Memo->toPlainText().toStdString(), "uno");
        Memo->setPlainText("cinco");
        Edit.actNext->trigger();
        EXPECT_EQ(Memo->toPlainText().toStdString(), "deux");
        Memo->setPlainText("seis");
        return int(QDialog::Rejected);
    });
    Prompt->ExpectYesNo("Save", "Save Changes?", TYesNoAnswer::No);
    Prompt->ExpectYesNo("Save", "Save Changes?", TYesNoAnswer::Yes);
    // Row 2 held "zwei" in the database, not the "deux" that was read: the edit is refused.
    Prompt->ExpectError("The changes were not saved:\r\nRow 2: the row was changed or deleted "
                        "in the database since it was read.");
    Form->SqlGrid->setCurrentIndex(Model.index(0, 1));
    Form->mniEditCellClick();
    Form->WaitForRun();
    EXPECT_EQ(Names(), (std::vector<std::string>{"uno", "zwei", "tres"}));
    EXPECT_EQ(Model.data(Model.index(1, 1)).toString().toStdString(), "zwei");
    // Reads the rows afresh, so the values used to find row 2 match the database again and the
    // next edit of the same cell succeeds.
    Run("select ID, NAME from " + Name + " order by ID");
    Prompt->ExpectDialog("CommonFieldEditForm", [&](QDialog& Dialog) {
        Dialog.findChild<QPlainTextEdit*>("DBMemo")->setPlainText("siete");
        return int(QDialog::Rejected);
    });
    Prompt->ExpectYesNo("Save", "Save Changes?", TYesNoAnswer::Yes);
    Form->SqlGrid->setCurrentIndex(Form->GetResultModel().index(1, 1));
    Form->mniEditCellClick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"uno", "siete", "tres"}));
    // Confirms that no expected prompt is left over; a question that was never asked would
    // otherwise go unnoticed.
    EXPECT_TRUE(Prompt->IsDone());

    // Several rows at once: one that the server refuses keeps every row unwritten.
    Run("select ID, NAME from " + Name + " order by ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    // A model of its own, apart from the window: the window writes an edit at once, while here the
    // edits stay pending until ApplyUpdates, so several rows can be sent together. The table to
    // update is named before the query is attached.
    TSqlResultModel Direct;
    db::Query Read(Factory->GetConnection());
    Read.SetSQL("select ID, NAME from " + Name + " order by ID");
    Read.Open();
    Direct.SetUpdateTable(Name);
    Direct.Attach(&Read);
    EXPECT_TRUE(Direct.setData(Direct.index(0, 1), "first"));
    EXPECT_TRUE(Direct.setData(Direct.index(2, 1), "much too long"));
    // Row 1 would be accepted, but the 13 characters for row 3 exceed the column's 8. Only the
    // failing row is reported, and its number counts from 1.
    const std::vector<std::string> Failures = Direct.ApplyUpdates(*Factory->GetConnection());
    ASSERT_EQ(Failures.size(), 1u);
    EXPECT_EQ(Failures[0].rfind("Row 3: ORA-12899: value too large for column \"" + Schema +
                                    "\".\"" + Name + "\".\"NAME\" (actual: 13, maximum: 8)",
                                0),
              0u)
        << Failures[0];
    // After the failure neither row is stored, the edits are kept for another try and no
    // transaction is left open.
    EXPECT_TRUE(Direct.HasPendingUpdates());
    EXPECT_EQ(Names(), (std::vector<std::string>{"uno", "siete", "tres"}));
    EXPECT_FALSE(Factory->GetConnection()->InTransaction());
    // Corrected, both rows are written together.
    EXPECT_TRUE(Direct.setData(Direct.index(2, 1), "third"));
    // Only row 3 was corrected; "first" in row 1 was still pending from before, so this call
    // writes both.
    EXPECT_TRUE(Direct.ApplyUpdates(*Factory->GetConnection()).empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "siete", "third"}));
    // Results of more than one table, or of expressions, are not editable.
    Run("select count(*) as N from " + Name);
    EXPECT_FALSE(Form->GetResultModel().flags(Form->GetResultModel().index(0, 0)) &
                 Qt::ItemIsEditable);
    DropTable(Name);
}

// Ends the server's side of the window's session while rows are still to be read, then fetches on.
// The rows that had arrived stay, the error is shown once, and the status line says that the
// result is incomplete.
TEST_F(SqlFormTest, ASessionEndedWhileScrollingIsReportedAndKeepsTheRowsRead) {
    const std::string Name = Table("SQLWIN_ENDED");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), NAME VARCHAR2(30))");
    // As the server's administrator: more rows than the window reads ahead, and later the end of
    // the window's session.
    const auto Admin = [&](const std::string& Sql) {
        // Runs the SQL through the repository's database script in a shell, in a session other
        // than the window's. Each part is quoted for the shell, and ON_ERROR_STOP makes psql
        // return a failing exit code on an SQL error, which the check below relies on.
        const auto Quote = testsupport::ShellQuoted;
        int ExitCode = -1;
        testsupport::RunCommand(Quote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") +
                                    " psql " + Quote(Db->Dir) + " -d " + Quote(Db->Sid) +
                                    " -v ON_ERROR_STOP=1 -c " + Quote(Sql) + " >/dev/null 2>&1",
                                &ExitCode);
        ASSERT_EQ(ExitCode, 0) << Sql;
    };
    Admin("insert into \"" + Db->User + "\".\"" + Name +
          "\" select g, 'n' || g from generate_series(1, 30000) g");
    // The factory's connection is the one the window uses, so the process number read here is that
    // of the session to be ended.
    db::Query Pid(Factory->GetConnection());
    Pid.SetSQL("select pg_backend_pid() from dual");
    const std::string Backend = db::ReadAllRows(Pid)[0][0];

    Run("select ID, NAME from " + Name + " order by ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    Admin("select pg_terminate_backend(" + Backend + ")");
    // The full wording is compared below through GetAsked, because its end comes from the server.
    Prompt->ExpectError("");
    // The loop ends when the model no longer offers more rows, which must also happen after a
    // failed read; otherwise it would never stop.
    while (Model.canFetchMore(QModelIndex()))
        Model.fetchMore(QModelIndex());
    QApplication::processEvents();
    ASSERT_EQ(Prompt->GetAsked().size(), 1u);
    EXPECT_EQ(Prompt->GetAsked()[0].rfind("error: The next rows could not be read: ORA-", 0), 0u)
        << Prompt->GetAsked()[0];
    // Rows that had been read ahead are still delivered after the session has ended, so the count
    // lies above one page and below the table's 30000.
    EXPECT_GT(Model.rowCount(), TSqlResultModel::FetchPageRows);
    EXPECT_LT(Model.rowCount(), 30000);
    // Being finished without an error would mean that the result is complete. With rows missing,
    // the model must not claim both.
    EXPECT_FALSE(Model.AllFetched() && Model.GetFetchError().empty());
    EXPECT_EQ(Form->GetStatusText(),
              std::to_string(Model.rowCount()) + " record(s) read; the rest could not be read.");
    // The rows read stay in the grid.
    EXPECT_EQ(Model.data(Model.index(0, 1)).toString().toStdString(), "n1");
}

// A statement run after the server ended the window's session says that the connection is lost
// and how to connect again, for that statement and the next.
TEST_F(SqlFormTest, AStatementAfterTheSessionEndedSaysHowToConnectAgain) {
    // Finds the server process behind the window's connection; ending it from outside leaves the
    // client unaware until it sends its next statement.
    db::Query Pid(Factory->GetConnection());
    Pid.SetSQL("select pg_backend_pid() from dual");
    const std::string Backend = db::ReadAllRows(Pid)[0][0];
    int ExitCode = -1;
    const auto Quote = testsupport::ShellQuoted;
    testsupport::RunCommand(
        Quote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") + " psql " +
            Quote(Db->Dir) + " -d " + Quote(Db->Sid) + " -v ON_ERROR_STOP=1 -c " +
            Quote("select pg_terminate_backend(" + Backend + ")") + " >/dev/null 2>&1",
        &ExitCode);
    ASSERT_EQ(ExitCode, 0);
    // The first round meets the broken connection, the second one a connection already known to be
    // lost; both must give the same advice.
    for (int Time = 0; Time < 2; ++Time) {
        SCOPED_TRACE(Time);
        Run("select 1 as N from dual");
        EXPECT_NE(Form->GetInfoText().find("The connection to the database is lost: no statement "
                                           "runs until you choose Log Off, then Log On."),
                  std::string::npos)
            << Form->GetInfoText();
    }
}

// Copy takes the value as read, whole: pasted into another row and written, the database holds
// what it held in the copied row.
struct CopyCase {
    // Becomes the last part of the test's name, where googletest allows only letters, digits and
    // underscores.
    const char* Name;
    // The column's type as it stands in CREATE TABLE.
    const char* Type;
    const char* Value; // SQL expression of the copied value
    const char* Shown; // the grid's text of it; empty: not checked
};

// Adds the parameter to the window fixture, which is a test class already, so the interface is
// mixed in instead of deriving from TestWithParam.
class SqlFormCopyTest : public SqlFormTest, public ::testing::WithParamInterface<CopyCase> {};

// Copies the value from row 1 to row 2, where it starts as NULL, using the grid's own menu actions
// and the clipboard. The stored values are then compared inside the database, so no client-side
// formatting can hide a difference.
TEST_P(SqlFormCopyTest, CopyThenPasteIntoAnotherRowWritesTheWholeValue) {
    const CopyCase& Case = GetParam();
    const std::string Name = Table("SQLWIN_COPY");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), V " + Case.Type + ")");
    Exec("insert into " + Name + " values (1, " + Case.Value + ")");
    Exec("insert into " + Name + " values (2, null)");
    Run("select ID, V from " + Name + " order by ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    if (*Case.Shown) {
        EXPECT_EQ(Model.data(Model.index(0, 1)).toString().toStdString(), Case.Shown);
    }
    auto* Menu = Form->findChild<QMenu*>("pmGrid");
    QAction* Copy = Form->findChild<QAction*>("mniCopy");
    QAction* Paste = Form->findChild<QAction*>("mniPaste");
    ASSERT_TRUE(Menu && Copy && Paste);
    Form->SqlGrid->setCurrentIndex(Model.index(0, 1));
    Copy->trigger();
    Form->SqlGrid->setCurrentIndex(Model.index(1, 1));
    // Refreshes the menu's actions for the cell that is now current, as opening the menu would;
    // only then does the state of Paste mean something.
    emit Menu->aboutToShow();
    ASSERT_TRUE(Paste->isEnabled());
    Paste->trigger();
    EXPECT_EQ(Form->GetStatusText(), "Changes saved.");
    const std::string Table = "\"" + Name + "\"";
    // Joins row 1 with row 2 and compares the values as text, which works alike for numbers, dates
    // and CLOBs. The count is 1 only when they are equal; a NULL left in row 2 would give 0. On
    // failure both values and their lengths are printed.
    EXPECT_EQ(testsupport::StandinPsql(*Db, "select count(*) from " + Table + " a, " + Table +
                                                " b where a.\"ID\" = 1 and b.\"ID\" = 2 and "
                                                "a.\"V\"::text = b.\"V\"::text"),
              "1")
        << testsupport::StandinPsql(*Db, "select \"ID\", length(\"V\"::text), \"V\"::text from " +
                                             Table + " order by 1");
    DropTable(Name);
}

// The values are chosen so that a copy of the grid's text or a detour through a double would
// damage them: texts of 1000 characters, line breaks the grid shows as "a...", numbers with more
// digits than a double holds, a time of day and microseconds. The lambda at the end names each
// test after its case.
INSTANTIATE_TEST_SUITE_P(
    EveryType, SqlFormCopyTest,
    ::testing::Values(
        CopyCase{"LongText", "VARCHAR2(4000)", "rpad('abc', 1000, 'xyz')", ""},
        CopyCase{"LongClob", "CLOB", "to_clob(rpad('abc', 1000, 'xyz'))", ""},
        CopyCase{"MultiLine", "VARCHAR2(100)", "'a' || chr(10) || 'b' || chr(13) || chr(10) || 'c'",
                 "a..."},
        CopyCase{"Number25Digits", "NUMBER", "1234567.1234567890123456789",
                 "1234567.1234567890123456789"},
        CopyCase{"NumberScaled", "NUMBER(30,20)", "1234567.12345678901234567891",
                 "1234567.12345678901234567891"},
        CopyCase{"Date", "DATE", "to_date('2024-06-01 13:45:59', 'yyyy-mm-dd hh24:mi:ss')", ""},
        CopyCase{"Timestamp", "TIMESTAMP(6)", "timestamp '2024-06-01 12:34:56.789012'", ""}),
    [](const ::testing::TestParamInfo<CopyCase>& Info) { return std::string(Info.param.Name); });

// A refused edit shows the row as the database now holds it, at the same cell.
TEST_F(SqlFormTest, ARefusedEditShowsTheRowAsTheDatabaseNowHoldsIt) {
    const std::string Name = Table("SQLWIN_STALE");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), NAME VARCHAR2(20), AT DATE)");
    for (int Id = 1; Id <= 3; ++Id)
        Exec("insert into " + Name + " values (" + std::to_string(Id) + ", 'n" +
             std::to_string(Id) + "', to_date('2024-01-0" + std::to_string(Id) +
             "', 'yyyy-mm-dd'))");
    Run("select ID, NAME, AT from " + Name + " order by ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    // Changes the row from another session, in the edited column and in one that is not edited, so
    // the checks can tell a complete new read from a repair of the one cell.
    testsupport::StandinPsql(*Db, "update \"" + Name +
                                      "\" set \"NAME\" = 'psql', \"AT\" = '2025-05-05' "
                                      "where \"ID\" = 3");
    Prompt->ExpectError("The changes were not saved:\r\nRow 3: the row was changed or deleted "
                        "in the database since it was read.");
    // Makes the cell current first, as it would be when a user edits it; the new read must come
    // back to it.
    Form->SqlGrid->setCurrentIndex(Model.index(2, 1));
    EXPECT_TRUE(Model.setData(Model.index(2, 1), "grid"));
    Form->WaitForRun();
    EXPECT_TRUE(Prompt->IsDone());
    ASSERT_EQ(Model.rowCount(), 3);
    EXPECT_EQ(Model.data(Model.index(2, 1)).toString().toStdString(), "psql");
    // This column was not touched in the grid; its new value shows that the row was really read
    // again. A date at midnight is displayed without a time.
    EXPECT_EQ(Model.data(Model.index(2, 2)).toString().toStdString(), "2025-05-05");
    EXPECT_EQ(Model.data(Model.index(1, 1)).toString().toStdString(), "n2");
    EXPECT_EQ(Form->SqlGrid->currentIndex(), Model.index(2, 1)) << "the cell stays current";
    // Read again, the row takes an edit.
    EXPECT_TRUE(Model.setData(Model.index(2, 1), "grid"));
    EXPECT_EQ(
        testsupport::StandinPsql(*Db, "select \"NAME\" from \"" + Name + "\" where \"ID\" = 3"),
        "grid");
    DropTable(Name);
}

// Checks the formats on types that come from the server. NUMBER(5) is an integer column,
// NUMBER(10,3) gets the floating format, and NUMBER(15) is a large integer without one. The sum of
// 0.1 and 0.2 as binary doubles gives the familiar 0.30000000000000004, which must stay whole.
TEST_F(SqlFormTest, NumbersOfAResultAreShownInTheirDisplayFormats) {
    Run("select cast(7 as NUMBER(5)) as I, cast(12.5 as NUMBER(10,3)) as F, "
        "cast(0.1 as BINARY_DOUBLE) + cast(0.2 as BINARY_DOUBLE) as D, "
        "cast(123456789012 as NUMBER(15)) as L, 'x' as S from dual");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    std::vector<std::string> Shown;
    for (int Column = 0; Column < Model.columnCount(); ++Column)
        Shown.push_back(Model.data(Model.index(0, Column)).toString().toStdString());
    // The format trims zeros but drops no digit: a binary double shows its every digit.
    EXPECT_EQ(Shown,
              (std::vector<std::string>{"7", "12.5", "0.30000000000000004", "123456789012", "x"}));
    EXPECT_EQ(Model.DisplayFormat(0), "#0");
    EXPECT_EQ(Model.DisplayFormat(1), "#0.##############");
    EXPECT_EQ(Model.DisplayFormat(3), "");
}

// Goes through the grid's navigator on a table of 120 rows, more than two pages, so that moving to
// the last row has to read the rest. The steps build on each other: row positions and counts
// further down depend on the rows inserted and deleted before.
TEST_F(SqlFormTest, TheNavigatorMovesInsertsDeletesPostsCancelsAndRefreshes) {
    const std::string Name = Table("SQLWIN_NAV");
    const std::string Schema = Factory->GetDictionary()->GetCurrentSchema();
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), NAME VARCHAR2(8))");
    for (int Row = 1; Row <= 120; ++Row)
        Exec("insert into " + Name + " values (" + std::to_string(Row) + ", 'n" +
             std::to_string(Row) + "')");
    auto Count = [&](const std::string& Where) {
        db::Query Read(Factory->GetConnection());
        Read.SetSQL("select count(*) from " + Name + " where " + Where);
        return db::ReadAllRows(Read)[0][0];
    };
    // The toolbar is looked up inside the grid's panel, as its name is not unique: the cell viewer
    // has a ToolBar1 too.
    auto* Grid = Form->findChild<QWidget*>("pnlGrid");
    ASSERT_NE(Grid, nullptr);
    auto* Bar = Grid->findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(Bar, nullptr);
    auto* Navigator = Bar->findChild<QWidget*>("dbnvgr1");
    ASSERT_NE(Navigator, nullptr);
    auto Button = [&](const char* Name) {
        auto* Found = Navigator->findChild<QToolButton*>(Name);
        EXPECT_NE(Found, nullptr) << Name;
        return Found;
    };
    // click on a disabled button does nothing in Qt, so the button's state is asserted first;
    // otherwise a step could be skipped silently and fail somewhere later.
    auto Click = [&](const char* Name) {
        QToolButton* Found = Button(Name);
        ASSERT_TRUE(Found->isEnabled()) << Name;
        Found->click();
    };
    auto CurrentRow = [&] { return Form->SqlGrid->currentIndex().row(); };
    auto Shown = [&](int Row, int Column) {
        const TSqlResultModel& Model = Form->GetResultModel();
        return Model.data(Model.index(Row, Column)).toString().toStdString();
    };

    Run("select ID, NAME from " + Name + " order by ID");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    TSqlResultModel& Model = Form->GetResultModel();
    // Moving: the first row is current; Last reads every row; Prior and Next step.
    EXPECT_EQ(CurrentRow(), 0);
    EXPECT_FALSE(Button("btnFirst")->isEnabled());
    EXPECT_FALSE(Button("btnPrior")->isEnabled());
    Click("btnNext");
    EXPECT_EQ(CurrentRow(), 1);
    // Only 50 rows were read so far. Going to the last one fetches the other 70, and the position
    // becomes 119, counted from 0.
    Click("btnLast");
    EXPECT_EQ(Model.rowCount(), 120);
    EXPECT_EQ(CurrentRow(), 119);
    EXPECT_FALSE(Button("btnNext")->isEnabled());
    EXPECT_FALSE(Button("btnLast")->isEnabled());
    Click("btnPrior");
    EXPECT_EQ(Shown(CurrentRow(), 0), "119");
    Click("btnFirst");
    EXPECT_EQ(CurrentRow(), 0);

    // Insert puts a new row before the current one; Post writes it.
    Click("btnNext");
    // The current row is 1, with ID 2. The new row takes that position and pushes ID 2 down to row
    // 2, which the later steps count on.
    Click("btnInsert");
    EXPECT_EQ(CurrentRow(), 1);
    EXPECT_EQ(Model.GetInsertedRow(), 1);
    EXPECT_EQ(Model.rowCount(), 121);
    EXPECT_TRUE(Model.setData(Model.index(1, 0), "500"));
    EXPECT_TRUE(Model.setData(Model.index(1, 1), "new"));
    EXPECT_EQ(Count("ID = 500"), "0") << "a new row waits for Post";
    Click("btnPost");
    // -1 means that no new row is waiting; the posted one is now an ordinary row at position 1.
    EXPECT_EQ(Model.GetInsertedRow(), -1);
    EXPECT_EQ(Count("ID = 500 and NAME = 'new'"), "1");

    // A new row the server refuses stays, with the reason; Cancel drops it.
    Click("btnInsert");
    // The new row stands at position 1 again, before the row with ID 500, and is therefore called
    // Row 2 in the server's message, which counts from 1.
    EXPECT_TRUE(Model.setData(Model.index(CurrentRow(), 1), "much too long"));
    Prompt->ExpectError("");
    Click("btnPost");
    ASSERT_EQ(Prompt->GetAsked().size(), 1u);
    EXPECT_NE(Prompt->GetAsked()[0].find("Row 2: ORA-12899: value too large for column \"" +
                                         Schema + "\".\"" + Name +
                                         "\".\"NAME\" (actual: 13, maximum: 8)"),
              std::string::npos)
        << Prompt->GetAsked()[0];
    EXPECT_EQ(Model.GetInsertedRow(), 1);
    Click("btnCancel");
    EXPECT_EQ(Model.GetInsertedRow(), -1);
    // Cancel removes the refused row alone: of the 122 rows the 121 from before remain, and ID 500
    // is back at position 1.
    EXPECT_EQ(Model.rowCount(), 121);
    EXPECT_EQ(Shown(1, 0), "500");
    EXPECT_EQ(Count("NAME = 'much too long'"), "0");
    EXPECT_FALSE(Factory->GetConnection()->InTransaction());

    // An edit through the cell editor: Post hands the editor's text over and writes it; Cancel
    // closes the editor and writes nothing.
    // The grid's open cell editor (closed ones wait for their deletion).
    auto OpenEditor = [&]() -> QLineEdit* {
        // Qt deletes a closed editor later, through the event loop, so more than one may be found;
        // the visible one is in use.
        for (QLineEdit* Found : Form->SqlGrid->findChildren<QLineEdit*>())
            if (Found->isVisible())
                return Found;
        return nullptr;
    };
    // Position 0 holds ID 1. Its editor's text is still only in the editor when Post is clicked,
    // so Post has to commit it to the model before writing.
    Form->SqlGrid->setCurrentIndex(Model.index(0, 1));
    Click("btnEdit");
    QLineEdit* Editor = OpenEditor();
    ASSERT_NE(Editor, nullptr) << "the cell is being edited";
    Editor->setText("edited");
    Click("btnPost");
    EXPECT_EQ(Count("ID = 1 and NAME = 'edited'"), "1");
    // Position 2 holds ID 2, moved down by the inserted row, so after Cancel the cell must show
    // "n2" again.
    Form->SqlGrid->setCurrentIndex(Model.index(2, 1));
    Click("btnEdit");
    Editor = OpenEditor();
    ASSERT_NE(Editor, nullptr);
    Editor->setText("dropped");
    Click("btnCancel");
    EXPECT_EQ(Shown(2, 1), "n2");
    EXPECT_EQ(Count("NAME = 'dropped'"), "0");

    // Delete asks first; no keeps the row.
    Form->SqlGrid->setCurrentIndex(Model.index(2, 0));
    Prompt->ExpectConfirm("Delete record?", false);
    Click("btnDelete");
    EXPECT_EQ(Count("ID = 2"), "1");
    Prompt->ExpectConfirm("Delete record?", true);
    Click("btnDelete");
    EXPECT_EQ(Count("ID = 2"), "0");
    // The count falls from 121 to 120, and ID 3 moves up into the deleted row's place, which stays
    // current.
    EXPECT_EQ(Model.rowCount(), 120);
    EXPECT_EQ(Shown(CurrentRow(), 0), "3");
    // A row another session changed is not deleted, and says why.
    Exec("update " + Name + " set NAME = 'other' where ID = 3");
    // Two prompts follow one click: the confirmation, then the reason. The grid still has "n3" for
    // this row, so the lookup by the values read finds nothing to delete.
    Prompt->ExpectConfirm("Delete record?", true);
    Prompt->ExpectError("The record was not deleted:\r\nRow 3: the row was changed or deleted in "
                        "the database since it was read.");
    Click("btnDelete");
    EXPECT_EQ(Count("ID = 3"), "1");
    EXPECT_EQ(Shown(2, 0), "3");

    // Refresh runs the query again: the other session's change shows.
    Click("btnRefresh");
    Form->WaitForRun();
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    // ID 3 is now at position 1: ID 2 was deleted, and ID 500, which stood there after its
    // insertion, is sorted to the end by the new read.
    EXPECT_EQ(Shown(1, 1), "other");
    EXPECT_EQ(Form->GetResultModel().rowCount(), 50) << "read a page at a time again";

    // A result that cannot be written offers moving only.
    Run("select count(*) as N from " + Name);
    for (const char* Id : {"btnInsert", "btnDelete", "btnEdit", "btnPost", "btnCancel"})
        EXPECT_FALSE(Button(Id)->isEnabled()) << Id;
    EXPECT_TRUE(Button("btnRefresh")->isEnabled());
    DropTable(Name);
}

// ---- Files, unsaved text and scripts, checked with psql
// --------------------------------------------------

class SqlFormScriptTest : public SqlFormTest {
protected:
    /// What psql reads from the table: the columns of each row joined by "|", rows by line breaks.
    std::string Psql(const std::string& Sql) { return testsupport::StandinPsql(*Db, Sql); }
    /// The name as the server keeps an unquoted name: in upper case, quoted for psql.
    static std::string Quoted(const std::string& Name) { return "\"" + Name + "\""; }
};

// Takes a Latin-1 file through opening, running and saving. The bytes must return unchanged, and
// text the encoding cannot hold must never be written without a question.
TEST_F(SqlFormScriptTest, AFileNotInUtf8OpensInThePickedEncodingAndIsSavedBackInIt) {
    const std::string Name = Table("SQLWIN_ENC");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), T VARCHAR2(40))");
    // The byte strings below are broken after \xDF because the next letter, e, is also a
    // hexadecimal digit and would otherwise be read as part of the escape.
    TempDir Dir;
    // "Grüße café" in Latin-1, with the file's own CR LF line breaks.
    const std::string Bytes = "insert into " + Name +
                              " values (1, 'Gr\xFC\xDF"
                              "e caf\xE9');\r\n-- Gr\xFC\xDF"
                              "e\r\n";
    const std::string File = Dir.File("latin1.sql");
    testsupport::WriteFile(File, Bytes);

    // Called off: the editor keeps its text.
    Form->SetSql("select 1 from dual");
    Prompt->ExpectOpenFile("", File);
    Prompt->ExpectDialog("SqlEncodingDlg", [&](QDialog& Dialog) {
        const std::string Said = Dialog.findChild<QLabel*>("lblPrompt")->text().toStdString();
        // The message names the first byte that is not UTF-8 by its position counted from 0, which
        // is what find returns here.
        EXPECT_NE(
            Said.find("is not valid UTF-8 text (byte " + std::to_string(Bytes.find('\xFC')) + ")"),
            std::string::npos)
            << Said;
        return int(QDialog::Rejected);
    });
    Form->tbLoadClick();
    EXPECT_EQ(Form->GetSql(), "select 1 from dual");

    // UTF-8 reads none of it: OK only for an encoding that reads every byte.
    Prompt->ExpectOpenFile("", File);
    Prompt->ExpectDialog("SqlEncodingDlg", [&](QDialog& Dialog) {
        auto* Encoding = Dialog.findChild<QComboBox*>("cbbEncoding");
        auto* Ok = Dialog.findChild<QPushButton*>("btnOK");
        Encoding->setCurrentText("UTF-8");
        EXPECT_FALSE(Ok->isEnabled());
        Encoding->setCurrentText("ISO-8859-1 (Western European)");
        EXPECT_TRUE(Ok->isEnabled());
        EXPECT_NE(Dialog.findChild<QPlainTextEdit*>("memPreview")
                      ->toPlainText()
                      .indexOf(QString::fromUtf8("'Grüße café'")),
                  -1);
        Ok->click();
        return Dialog.result();
    });
    Form->tbLoadClick();
    EXPECT_EQ(Form->GetSql(), "insert into " + Name + " values (1, 'Grüße café');\r\n-- Grüße\r\n");
    EXPECT_EQ(Form->GetFileEncoding(), "ISO-8859-1 (Western European)");

    // The letters reach the server as they stand in the file.
    Run(Form->GetSql());
    // The server received the letters decoded from Latin-1; psql returns them in UTF-8, the
    // encoding of this source file.
    EXPECT_FALSE(Form->IsInfoRed()) << Form->GetInfoText();
    EXPECT_EQ(Psql("select \"T\" from " + Quoted(Name)), "Grüße café");

    // Saved back byte for byte, in the file's encoding and line breaks.
    const std::string Saved = Dir.File("saved.sql");
    SetSaveFileAsker([&](const TFileQuestion&) { return Saved; });
    Prompt->ExpectMessage("Sql File \"" + Saved + "\" Saved");
    EXPECT_TRUE(Form->SaveSql());
    EXPECT_EQ(ReadFile(Saved), Bytes);

    // A letter Latin-1 cannot hold is no "?" in the file: only UTF-8 when the user says so.
    Form->SetSql(Form->GetSql() + "-- \u03A9\r\n");
    Prompt->ExpectYesNo("Save",
                        "The text holds 1 character(s) that ISO-8859-1 (Western European) cannot "
                        "hold, the first at line 3, column 4. Save the file as UTF-8?",
                        TYesNoAnswer::No);
    EXPECT_FALSE(Form->SaveSql());
    EXPECT_EQ(ReadFile(Saved), Bytes);
    Prompt->ExpectYesNo("Save", "", TYesNoAnswer::Yes);
    Prompt->ExpectMessage("Sql File \"" + Saved + "\" Saved");
    EXPECT_TRUE(Form->SaveSql());
    EXPECT_EQ(ReadFile(Saved),
              "insert into " + Name + " values (1, 'Grüße café');\r\n-- Grüße\r\n-- \u03A9\r\n");
    // After the switch the window remembers UTF-8, so the next save would not ask again.
    EXPECT_EQ(Form->GetFileEncoding(), "UTF-8");
    DropTable(Name);
}

// A no-break space reaches the server as one, and a file of mixed line ends and no-break spaces
// is saved back byte for byte, in UTF-8 and in Latin-1.
TEST_F(SqlFormScriptTest, NoBreakSpacesAndEachLinesEndAreKept) {
    const std::string Name = Table("SQLWIN_NBSP");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), T VARCHAR2(40))");
    Run("insert into " + Name + " values (1, 'Grüße €\u00A0nbsp')");
    EXPECT_FALSE(Form->IsInfoRed()) << Form->GetInfoText();
    // The value is read as hexadecimal bytes because a no-break space and a blank look alike: c2a0
    // is the no-break space in UTF-8, while a blank, like the one before the euro sign, is 20.
    EXPECT_EQ(Psql("select encode(convert_to(\"T\", 'UTF8'), 'hex') from " + Quoted(Name)),
              "4772c3bcc39f6520e282acc2a06e627370");
    TempDir Dir;
    // Both texts mix LF, CR LF and a lone CR, so a save that settled on one line break for the
    // whole file would change them. The second has bytes that are not valid UTF-8, which brings up
    // the encoding dialog.
    const struct {
        const char* Encoding;
        std::string Bytes;
    } Files[] = {
        {"UTF-8", "select 1 from dual;\n-- a\xC2\xA0"
                  "b\r\n-- c\rselect 2\r\nfrom dual;\n"},
        {"ISO-8859-1 (Western European)",
         "select 1 from dual;\n-- a\xA0\xE9\r\n-- c\rselect 2\r\nfrom dual;\n"},
    };
    for (const auto& File : Files) {
        const std::string Loaded = Dir.File("mixed.sql");
        testsupport::WriteFile(Loaded, File.Bytes);
        Prompt->ExpectOpenFile("", Loaded);
        if (std::string(File.Encoding) != "UTF-8")
            Prompt->ExpectDialog("SqlEncodingDlg", [&](QDialog& Dialog) {
                Dialog.findChild<QComboBox*>("cbbEncoding")->setCurrentText(File.Encoding);
                Dialog.findChild<QPushButton*>("btnOK")->click();
                return Dialog.result();
            });
        Form->tbLoadClick();
        ASSERT_EQ(Form->GetFileEncoding(), File.Encoding);
        const std::string Saved = Dir.File("saved.sql");
        SetSaveFileAsker([&](const TFileQuestion&) { return Saved; });
        Prompt->ExpectMessage("Sql File \"" + Saved + "\" Saved");
        EXPECT_TRUE(Form->SaveSql());
        // Compares the saved bytes with those written before loading; any normalizing on the way
        // into the editor or out of it would show here.
        EXPECT_EQ(ReadFile(Saved), File.Bytes) << File.Encoding;
        // The script runs statement by statement as before.
        Run(Form->GetSqlText());
        // The lone CR has to end the comment "-- c". If it did not, "select 2" would belong to the
        // comment and "from dual" would be left as a statement of its own, which fails and turns
        // the panel red.
        EXPECT_FALSE(Form->IsInfoRed()) << Form->GetInfoText();
    }
    DropTable(Name);
}

TEST_F(SqlFormScriptTest, OpenAsksAboutUnsavedTextAsClosingDoes) {
    TempDir Dir;
    const std::string File = Dir.File("other.sql");
    testsupport::WriteFile(File, "select 2 from dual");
    const std::string Saved = Dir.File("kept.sql");
    SetSaveFileAsker([&](const TFileQuestion&) { return Saved; });
    // Text put in by SetSql is not taken as changed, so the editor is emptied first and the text
    // inserted as typing would do it. The assertion makes sure that there really is something to
    // ask about.
    const auto TypeSomething = [&](const std::string& Text) {
        Form->SetSql("");
        Form->edtSql->insertPlainText(QString::fromStdString(Text));
        ASSERT_TRUE(Form->IsSqlChanged());
    };
    const std::string Question = "Save changes to \"Query\"?";

    // Cancel: no file is asked for, the text stays.
    TypeSomething("select 1 from dual");
    Prompt->ExpectYesNo("Save", Question, TYesNoAnswer::Cancel);
    Form->tbLoadClick();
    EXPECT_EQ(Form->GetSql(), "select 1 from dual");
    // Yes saves first; a save called off keeps the text and opens nothing.
    SetSaveFileAsker([](const TFileQuestion&) { return std::string(); });
    // Yes leads to the save question, which the asker answers with no name. The load must end
    // there: no open-file prompt is expected, and going on would lose the text.
    Prompt->ExpectYesNo("Save", Question, TYesNoAnswer::Yes);
    Form->tbLoadClick();
    EXPECT_EQ(Form->GetSql(), "select 1 from dual");
    SetSaveFileAsker([&](const TFileQuestion&) { return Saved; });
    // The expected order is question, saving, message and only then the choice of the file to
    // open, so the old text is on disk before it is replaced.
    Prompt->ExpectYesNo("Save", Question, TYesNoAnswer::Yes);
    Prompt->ExpectMessage("Sql File \"" + Saved + "\" Saved");
    Prompt->ExpectOpenFile("", File);
    Form->tbLoadClick();
    EXPECT_EQ(ReadFile(Saved), "select 1 from dual");
    EXPECT_EQ(Form->GetSql(), "select 2 from dual");
    // No drops the text; a text just opened is not asked about.
    TypeSomething("select 3 from dual");
    Prompt->ExpectYesNo("Save", Question, TYesNoAnswer::No);
    Prompt->ExpectOpenFile("", File);
    Form->tbLoadClick();
    Prompt->ExpectOpenFile("", File);
    Form->tbLoadClick();
    EXPECT_EQ(Form->GetSql(), "select 2 from dual");
}

// A text that begins with SELECT must not be taken for a single query when more statements follow.
// The window shows the last result set and still carries out the statements around it.
TEST_F(SqlFormScriptTest, AScriptThatStartsWithASelectRunsStatementByStatement) {
    const std::string Name = Table("SQLWIN_SEL");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10), T VARCHAR2(20))");
    Exec("insert into " + Name + " values (1, 'one')");
    Exec("insert into " + Name + " values (2, 'two')");
    // The select reads both rows, then the delete removes ID 1. The grid therefore shows two rows
    // while the table holds one, which the checks below compare.
    Run("select * from " + Name + " order by ID;\ndelete from " + Name + " where ID=1;");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    EXPECT_FALSE(Form->IsInfoRed());
    // The rows the select read before the delete, and what the delete did.
    EXPECT_EQ(Form->GetResultModel().rowCount(), 2);
    EXPECT_NE(Form->GetStatusText().find("1 Affected, "), std::string::npos)
        << Form->GetStatusText();
    EXPECT_EQ(Psql("select \"ID\" from " + Quoted(Name) + " order by 1"), "2");

    // The last result set shows.
    Run("select 'first' as A from dual;\nselect T from " + Name + ";\n");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    EXPECT_EQ(Form->GetResultModel().FieldName(0), "T");
    // Only the row with ID 2 is left after the delete above, so "two" is the first and single
    // value.
    EXPECT_EQ(Form->GetResultModel().data(Form->GetResultModel().index(0, 0)).toString(), "two");
    // One select with its ";" stays a query whose rows can be edited.
    Run("select * from " + Name + ";");
    ASSERT_TRUE(Form->IsGridShown()) << Form->GetInfoText();
    EXPECT_TRUE(Form->GetResultModel().IsEditable());
    DropTable(Name);
}

// Issue 98: each statement of the SQL window is committed as it runs, and "insert ...; rollback;"
// kept the row without a word. A statement that would end or mark a transaction is refused before
// anything is sent, naming it and its line.
TEST_F(SqlFormScriptTest, TransactionStatementsAreRefusedBeforeAnythingRuns) {
    // Each case puts one transaction statement before or after an insert. The table has to be
    // empty afterwards, which shows that the whole text is checked before its first statement is
    // sent.
    const std::string Name = Table("SQLWIN_TX");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10))");
    const std::string Insert = "insert into " + Name + " values (1);\n";
    const struct {
        std::string Text;
        std::string Said;
    } Cases[] = {
        {Insert + "rollback;", "ROLLBACK at line 2 is not run"},
        {Insert + "Commit Work;", "COMMIT at line 2 is not run"},
        {"savepoint before_insert;\n" + Insert, "SAVEPOINT at line 1 is not run"},
        {"set  transaction read only;\n" + Insert, "SET TRANSACTION at line 1 is not run"},
        {Insert + "-- undo it\n/* all */ rollback to savepoint x;",
         "ROLLBACK at line 3 is not run"},
        {"lock table " + Name + " in exclusive mode;\n" + Insert,
         "LOCK TABLE at line 1 is not run"},
        {"set constraints all deferred;\n" + Insert, "SET CONSTRAINTS at line 1 is not run"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        Run(Case.Text);
        const std::string Info = Form->GetInfoText();
        EXPECT_TRUE(Form->IsInfoRed()) << Info;
        EXPECT_NE(Info.find(Case.Said), std::string::npos) << Info;
        EXPECT_NE(Info.find("the SQL window commits each statement as it runs"), std::string::npos)
            << Info;
        EXPECT_EQ(Psql("select count(*) from " + Quoted(Name)), "0");
    }
    // The words inside a value or a name are no such statement.
    Run("insert into " + Name + " select 2 from dual where 'rollback' <> 'commit';");
    EXPECT_FALSE(Form->IsInfoRed()) << Form->GetInfoText();
    // The quoted words did not stop this insert, so it is the first and only row of the table.
    EXPECT_EQ(Psql("select count(*) from " + Quoted(Name)), "1");
    DropTable(Name);
}

// Issue 105: a client command the window does not carry out (another script, a procedure call
// written for the script tool) was skipped without a word; it is refused before anything is sent.
TEST_F(SqlFormScriptTest, ClientCommandsTheWindowDoesNotCarryOutAreRefused) {
    // Works like the test of the transaction statements: a command of the script tool stands
    // before or after an insert, the message must name it by its full word and line, and the
    // insert must not have run.
    const std::string Name = Table("SQLWIN_CMD");
    DropTable(Name);
    Exec("create table " + Name + " (ID NUMBER(10))");
    const std::string Insert = "insert into " + Name + " values (1);\n";
    const struct {
        std::string Text;
        std::string Said;
    } Cases[] = {
        {Insert + "@child.sql", "@ at line 2 is not run: it runs another script file"},
        {"exec p(1);\n" + Insert, "EXECUTE at line 1 is not run: it runs a procedure call"},
        // Abbreviations are their commands; DEFINE is carried out only written whole.
        {Insert + "ho ls", "HOST at line 2 is not run: it runs a program of the computer"},
        {"def x = 1\n" + Insert, "DEFINE at line 1 is not run: it sets a substitution variable"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        Run(Case.Text);
        const std::string Info = Form->GetInfoText();
        EXPECT_TRUE(Form->IsInfoRed()) << Info;
        EXPECT_NE(Info.find(Case.Said), std::string::npos) << Info;
        EXPECT_EQ(Psql("select count(*) from " + Quoted(Name)), "0");
    }
    // A display setting changes nothing and is passed over, as before.
    Run("set echo on\n" + Insert);
    EXPECT_FALSE(Form->IsInfoRed()) << Form->GetInfoText();
    EXPECT_EQ(Psql("select count(*) from " + Quoted(Name)), "1");
    DropTable(Name);
}

// Stops a script at a failing statement, once for the whole text and once for a selection, and
// checks that the message says which statement failed, where it stands, and what was and was not
// carried out.
TEST_F(SqlFormScriptTest, AFailedStatementOfAScriptIsNamedWithItsLineAndWhatRan) {
    const std::string Name = Table("SQLWIN_MID");
    const struct {
        const char* Case;
        std::string Text;
        /// The part of the editor's text that runs (all of it when empty).
        std::string Selected;
        std::string Said;
        // The IDs psql must find afterwards, one to a line; an empty text stands for an empty
        // table.
        const char* Stored;
    } Cases[] = {
        {"the whole text",
         "-- four rows\ninsert into " + Name + " values (1);\ninsert into " + Name +
             " values (2);\n\ninsert into SQLWIN_NO_SUCH_TABLE values (3);\ninsert into " + Name +
             " values (4);\n",
         "",
         "Statement 3 of 4, at line 5, failed: insert into SQLWIN_NO_SUCH_TABLE values (3)\n"
         "Statements 1 to 2 ran before it and are committed; statement 4 was not run.\n",
         "1\n2"},
        {"a selection",
         "select 1 from dual;\ninsert into SQLWIN_NO_SUCH_TABLE values (1);\ninsert into " + Name +
             " values (2);\n",
         "insert into SQLWIN_NO_SUCH_TABLE values (1);\ninsert into " + Name + " values (2);\n",
         "Statement 1 of 2, at line 2, failed: insert into SQLWIN_NO_SUCH_TABLE values (1)\n"
         "No statement ran before it; statement 2 was not run.\n",
         ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        // The table is made anew for each case, so rows committed by the first one cannot count in
        // the second.
        DropTable(Name);
        Exec("create table " + Name + " (ID NUMBER(10))");
        Form->SetSql(Case.Text);
        if (!Case.Selected.empty()) {
            QTextCursor Cursor = Form->edtSql->textCursor();
            const int At = static_cast<int>(Case.Text.find(Case.Selected));
            // The offset found in the std::string serves as a cursor position because the text is
            // plain ASCII with LF line breaks, where bytes and characters coincide. The second
            // setPosition keeps the anchor and so creates the selection.
            Cursor.setPosition(At);
            Cursor.setPosition(At + static_cast<int>(Case.Selected.size()),
                               QTextCursor::KeepAnchor);
            Form->edtSql->setTextCursor(Cursor);
        }
        // Run would set the text again and lose the selection, so the steps are done here one by
        // one.
        Form->RunQuery();
        Form->WaitForRun();
        const std::string Info = Form->GetInfoText();
        EXPECT_FALSE(Form->IsGridShown());
        EXPECT_TRUE(Form->IsInfoRed());
        EXPECT_EQ(Info.rfind("ORA-00942: table or view does not exist", 0), 0u) << Info;
        EXPECT_NE(Info.find(Case.Said), std::string::npos) << Info;
        EXPECT_EQ(Psql("select \"ID\" from " + Quoted(Name) + " order by 1"), Case.Stored);
    }
    DropTable(Name);
}

} // namespace

// The grid shows an interval as Oracle writes it, and an edit finds and writes such a value
// whole: the server alone would read "-01 02:03:04.500000" as minus a day plus two hours, so the
// row would not be found, or would be stored as another value (issue 109).
TEST_F(SqlFormTest, IntervalCellsAreFoundAndWrittenWhole) {
    // Edits a neighbouring column first and the intervals themselves afterwards. The first step
    // shows that negative intervals find their row again, the second that they are written with
    // the sign applying to the whole value.
    const std::string Name = Table("SQLWIN_IV");
    DropTable(Name);
    Exec("create table " + Name +
         " (ID NUMBER(10), DS INTERVAL DAY(2) TO SECOND(6), YM INTERVAL YEAR(2) TO MONTH, "
         "NOTE VARCHAR2(10))");
    Exec("insert into " + Name +
         " values (1, interval '-1 02:03:04.5' day to second, interval '-1-2' year to month, "
         "'a')");
    // Lets the server format both intervals with to_char, so the comparison shows what is stored
    // and not what the model kept.
    const auto Stored = [&] {
        db::Query Read(Factory->GetConnection());
        Read.SetSQL("select to_char(DS) || ' ' || to_char(YM) || ' ' || NOTE from " + Name);
        return db::ReadAllRows(Read, "<null>");
    };
    // As the window would write each edit at once, a separate model is used here, and both
    // interval cells can be changed before a single ApplyUpdates.
    TSqlResultModel Direct;
    db::Query Read(Factory->GetConnection());
    Read.SetSQL("select ID, DS, YM, NOTE from " + Name);
    Read.Open();
    Direct.SetUpdateTable(Name);
    Direct.Attach(&Read);
    EXPECT_EQ(Direct.data(Direct.index(0, 1)).toString().toStdString(), "-01 02:03:04.500000");
    EXPECT_EQ(Direct.data(Direct.index(0, 2)).toString().toStdString(), "-01-02");
    EXPECT_TRUE(Direct.setData(Direct.index(0, 3), "b"));
    // Only NOTE changed, but the row is looked up by the values read, the two intervals among
    // them; a misread interval would match no row and give a failure here. Comparing with an empty
    // list prints such failures.
    EXPECT_EQ(Direct.ApplyUpdates(*Factory->GetConnection()), std::vector<std::string>());
    EXPECT_EQ(Stored(), (std::vector<std::vector<std::string>>{{"-01 02:03:04.500000 -01-02 b"}}));
    // The days are zero, so the minus cannot be carried by the day number: the sign has to survive
    // apart from it. The same goes for minus three months in a value of zero years.
    EXPECT_TRUE(Direct.setData(Direct.index(0, 1), "-00 02:00:00"));
    EXPECT_TRUE(Direct.setData(Direct.index(0, 2), "-00-03"));
    EXPECT_EQ(Direct.ApplyUpdates(*Factory->GetConnection()), std::vector<std::string>());
    EXPECT_EQ(Stored(), (std::vector<std::vector<std::string>>{{"-00 02:00:00.000000 -00-03 b"}}));
    DropTable(Name);
}
