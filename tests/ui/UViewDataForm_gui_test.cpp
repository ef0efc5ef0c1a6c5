// Guards the window that shows a loaded table's rows against the stand-in: rows fetched a block at
// a time as the navigator moves on, numbers right-aligned in their display formats, dates without a
// midnight time, the record count, a query the server refuses, and the written file shown through
// the text viewer with its caption and the mark of a cut text.
#include "ui/sql/UDestDataViewer.h"

#include "ui/sql/USqlResultModel.h"
#include "ui/base/UTextViewerForm.h"

#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UDestTableOptions.h"
#include "core/options/dest/UTableDestOptions.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>

namespace {

// The tests draw Table, Exec, DBFactory and Prompt from the base fixture. The helpers here read
// the form through its model, grid and navigator buttons, so a test checks what the user would
// see.
class ViewDataFormTest : public uitest::StandinWindowTest {
protected:
    ViewDataFormTest() : StandinWindowTest("viewdata.", "VIEWDATA_") {}

    /// The grid's text of a cell.
    static std::string Shown(const TViewDataForm& Form, int Row, int Column) {
        return Form.Model->index(Row, Column).data().toString().toStdString();
    }
    static int Current(const TViewDataForm& Form) { return Form.grdData->currentIndex().row(); }
    // A failed ASSERT returns from this helper only, not from the test that called it, so the test
    // goes on and its next checks may fail too. The button name is printed to tell which press it
    // was.
    static void Press(TViewDataForm& Form, const char* Button) {
        QToolButton* Found = Form.NavigatorButton(Button);
        ASSERT_NE(Found, nullptr) << Button;
        // Qt ignores click() on a disabled button, so without this check a press that did nothing
        // would show up later as a wrong row.
        ASSERT_TRUE(Found->isEnabled()) << Button;
        Found->click();
    }
};

} // namespace

TEST_F(ViewDataFormTest, RowsComeInBlocksAsTheNavigatorMovesOn) {
    Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(20))");
    // With 120 rows, two full blocks of 50 leave a rest of 20, so reaching the last row takes more
    // than one further block.
    for (int Row = 1; Row <= 120; ++Row)
        Exec("insert into " + Table + " values (" + std::to_string(Row) + ", 'row " +
             std::to_string(Row) + "')");
    TViewDataForm Form;
    Form.Bind(DBFactory);
    Form.OpenQuery("select * from " + Table + " order by ID");
    // The count covers the whole result while the model holds 50 rows, so it cannot be taken from
    // the rows fetched so far.
    EXPECT_EQ(Form.txtCount->text().toStdString(), "120 Records");
    EXPECT_EQ(Form.Model->rowCount(), 50) << "one block of 50 rows";
    EXPECT_EQ(Current(Form), 0);
    EXPECT_FALSE(Form.NavigatorButton("btnFirst")->isEnabled());
    EXPECT_FALSE(Form.NavigatorButton("btnPrior")->isEnabled());
    struct TStep {
        const char* Button;
        int Row;
        int Fetched;
    };
    // The steps depend on each other: each starts from the row the one before left. btnLast reads
    // all that remains (50 to 120 rows), btnPrior and btnFirst move without dropping rows, and
    // btnRefresh starts over with the first block at row 0.
    const TStep Steps[] = {
        {"btnNext", 1, 50},   {"btnLast", 119, 120}, {"btnPrior", 118, 120},
        {"btnFirst", 0, 120}, {"btnRefresh", 0, 50}, {"btnNext", 1, 50},
    };
    for (const TStep& Step : Steps) {
        Press(Form, Step.Button);
        EXPECT_EQ(Current(Form), Step.Row) << Step.Button;
        EXPECT_EQ(Form.Model->rowCount(), Step.Fetched) << Step.Button;
        // Grid rows count from 0 and IDs from 1, so row 119 must read "row 120". This shows that
        // the model holds the right record at that row, not just the right number of rows.
        EXPECT_EQ(Shown(Form, Current(Form), 1), "row " + std::to_string(Step.Row + 1))
            << Step.Button;
    }
    Press(Form, "btnLast");
    EXPECT_FALSE(Form.NavigatorButton("btnNext")->isEnabled()) << "at the last row";
    EXPECT_FALSE(Form.NavigatorButton("btnLast")->isEnabled());
    // Moving past the first block by rows reads the next block.
    Press(Form, "btnRefresh");
    // From row 0, 49 presses reach row 49, the last of the first block. The 50th needs row 50,
    // which brings in the second block and makes 100 rows, not all 120.
    for (int Row = 1; Row <= 50; ++Row)
        Press(Form, "btnNext");
    EXPECT_EQ(Current(Form), 50);
    EXPECT_EQ(Form.Model->rowCount(), 100);
    EXPECT_EQ(Shown(Form, 50, 0), "51");
}

TEST_F(ViewDataFormTest, NumbersAndDatesShowAsTheirColumnsImply) {
    Exec("create table " + Table +
         " (ID NUMBER(10), PRICE NUMBER(10,2), RATE BINARY_DOUBLE, BORN DATE, NOTE VARCHAR2(10))");
    // The date has no time part, so it is stored as midnight and must show as the date alone. The
    // text '0042' looks like a number but must keep its leading zeros.
    Exec("insert into " + Table +
         " values (7, 12.5, 0.1, to_date('2021-03-02', 'YYYY-MM-DD'), '0042')");
    // 1e20 must appear with all its digits and not in exponent form, and a time other than
    // midnight must stay visible.
    Exec("insert into " + Table +
         " values (-3, 1000, 1e20, to_date('2021-03-02 13:45:06', 'YYYY-MM-DD HH24:MI:SS'), "
         "'x')");
    TViewDataForm Form;
    Form.Bind(DBFactory);
    // Descending order puts 7 before -3, which is the row order of Expected.
    Form.OpenQuery("select * from " + Table + " order by ID desc");
    const std::vector<std::vector<std::string>> Expected = {
        {"7", "12.5", "0.1", "2021-03-02", "0042"},
        {"-3", "1000", "100000000000000000000", "2021-03-02 13:45:06", "x"},
    };
    for (int Row = 0; Row < 2; ++Row)
        for (int Column = 0; Column < 5; ++Column)
            EXPECT_EQ(Shown(Form, Row, Column), Expected[Row][Column])
                << "row " << Row << " column " << Column;
    for (int Column = 0; Column < 5; ++Column) {
        const QVariant Align = Form.Model->index(0, Column).data(Qt::TextAlignmentRole);
        // A column may give no alignment at all, which counts as not right-aligned. The bit test
        // still holds when a vertical flag is combined with the horizontal one.
        const bool Right = Align.isValid() && (Align.toInt() & Qt::AlignRight);
        // Columns 0 to 2 are the numeric ones. BORN and NOTE must not be right-aligned, even
        // though NOTE holds digits in the first row.
        EXPECT_EQ(Right, Column < 3) << "column " << Column;
    }
}

TEST_F(ViewDataFormTest, ColumnsFitTheRowsInViewAfterLast) {
    // The long rows fit these limits: 100000000000000 + 120 has 15 digits, and the longest name
    // has 43 characters.
    Exec("create table " + Table + " (ID NUMBER(15), NAME VARCHAR2(60))");
    // The first block holds short values, the last rows long ones.
    for (int Row = 1; Row <= 120; ++Row)
        Exec("insert into " + Table + " values (" +
             (Row <= 110
                  ? std::to_string(Row) + ", 'n" + std::to_string(Row)
                  : std::to_string(100000000000000 + Row) +
                        ", 'a name much longer than the first ones, " + std::to_string(Row)) +
             "')");
    TViewDataForm Form;
    Form.Bind(DBFactory);
    // The window is shown before the query opens, because the rows in view depend on a viewport
    // with its real height.
    Form.show();
    Form.OpenQuery("select * from " + Table + " order by ID");
    Press(Form, "btnLast");
    // Lets pending layout and resize events run before the grid's geometry is read.
    QApplication::processEvents();
    QTableView& Grid = *Form.grdData;
    const int First = Grid.rowAt(0);
    int Last = Grid.rowAt(Grid.viewport()->height() - 1);
    // rowAt gives -1 when the viewport reaches below the last row. The last row of the model is
    // then the last one in view.
    if (Last < 0)
        Last = Form.Model->rowCount() - 1;
    // A negative First would send invalid indexes through the loop below, so the test stops here.
    ASSERT_GE(First, 0);
    EXPECT_GE(Last, 119) << "the last row is in view";
    for (int Column = 0; Column < 2; ++Column)
        for (int Row = First; Row <= Last; ++Row) {
            const QModelIndex Index = Form.Model->index(Row, Column);
            // The size hint is the width the cell needs for its whole text. Widths fitted only to
            // the short first block, such as "n1", would fail here on the long names.
            EXPECT_LE(Grid.sizeHintForIndex(Index).width(), Grid.columnWidth(Column))
                << "row " << Row << " column " << Column << " shows \""
                << Index.data().toString().toStdString() << "\" cut short";
        }
    EXPECT_FALSE(Grid.wordWrap()) << "a cut value stays on its one line";
}

TEST_F(ViewDataFormTest, ARefusedQueryFailsBeforeTheWindowShows) {
    TViewDataForm Form;
    Form.Bind(DBFactory);
    // This test never creates Table, so the server refuses the select. The error must reach the
    // caller of ShowQuery.
    EXPECT_THROW(Form.ShowQuery("select * from " + Table), EKestrova) << "no such table";
    EXPECT_EQ(Form.Model->rowCount(), 0);
}

TEST_F(ViewDataFormTest, TheTableViewerShowsTheTableOrTheScriptFile) {
    Exec("create table " + Table + " (ID NUMBER(10))");
    Exec("insert into " + Table + " values (5)");
    std::unique_ptr<TDestOptions> Dest = SessionFactory.NewDestOptions("Table");
    // The factory hands back the base type. The cast to a reference throws if the options are of
    // another kind, which ends the test before the viewer is used.
    auto& Options = dynamic_cast<TTableDestOptions&>(*Dest);
    Options.DestTableOptions().DestTable = Table;
    TTableDestDataViewer Viewer;
    // The expectation has to be in place before View is called, since the window can only be
    // examined while it is open.
    Prompt->ExpectDialog("ViewDataForm", [&](QDialog& Window) {
        auto& Form = dynamic_cast<TViewDataForm&>(Window);
        EXPECT_EQ(Form.windowTitle().toStdString(), "Table " + Table);
        EXPECT_EQ(Shown(Form, 0, 0), "5");
        EXPECT_NE(Form.findChild<QWidget*>("dbnvgr1"), nullptr);
        return QDialog::Accepted;
    });
    Viewer.View(Options);
}

TEST(TextViewerFileTest, ACutFileIsCaptionedAndMarked) {
    // Qt needs an application object before any widget is made, and this test has no fixture to
    // provide one.
    uitest::Application();
    testsupport::TempDir Dir;
    struct TCase {
        int Lines;
        int64_t Limit;
        bool Cut;
    };
    // The cases are a file below the limit, one far above it, a limit of 0, which cuts nothing,
    // and a file one line over its limit (4 lines, limit 3).
    const TCase Cases[] = {{5, 1000, false}, {1200, 1000, true}, {3, 0, false}, {4, 3, true}};
    for (const TCase& Case : Cases) {
        // The line count is part of the name, so the cases write out5.csv, out1200.csv, out3.csv
        // and out4.csv and do not overwrite each other.
        const std::string File = Dir.File("out" + std::to_string(Case.Lines) + ".csv");
        std::string Text;
        for (int Line = 1; Line <= Case.Lines; ++Line)
            Text += "line " + std::to_string(Line) + "\r\n";
        testsupport::WriteFile(File, Text);
        TScriptedPrompt Prompt;
        // A problem reported through the prompt fails the test but does not stop it.
        Prompt.OnProblem = [](const std::string& Problem) { ADD_FAILURE() << Problem; };
        Prompt.ExpectDialog("TextViewerForm", [&](QDialog& Form) {
            const std::string Caption = Form.windowTitle().toStdString();
            QStringList Shown =
                Form.findChild<QPlainTextEdit*>("memLog")->toPlainText().split('\n');
            // The text ends with a line break: its last line is the one before it.
            while (!Shown.isEmpty() && Shown.last().trimmed().isEmpty())
                Shown.removeLast();
            const int Limit = static_cast<int>(Case.Limit);
            if (Case.Cut) {
                EXPECT_EQ(Caption, "The first " + std::to_string(Limit) + " lines of " + File);
                EXPECT_EQ(Shown.last(), "...") << Case.Lines;
                EXPECT_TRUE(Shown.contains("line " + QString::number(Limit)));
                EXPECT_FALSE(Shown.contains("line " + QString::number(Limit + 1)));
            } else {
                EXPECT_EQ(Caption, File);
                EXPECT_TRUE(Shown.contains("line " + QString::number(Case.Lines)));
                EXPECT_FALSE(Shown.contains("..."));
            }
            return QDialog::Accepted;
        });
        TTextViewerForm::ShowFile(File, "UTF-8", Case.Limit);
    }
}
