// The SQL window's grid on a real X server, driven by keys and clicks: every way to copy (the copy
// keys, the grid menu, a block of several cells) takes the whole values as the database holds
// them, not the grid's shown text, and every way to paste writes the whole copied value, one value
// a cell; a row added in the grid shows what the database stored. psql is the oracle.
#include "tests/window/RealWindow.h"
#include "ui/main/UGUIAgent.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlResultModel.h"

#include "database/dialects/UOracleTableCreator.h"

#include "database/logon/UDBObjectFactory.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace realwindow;

namespace {

/// A way to copy a cell and to paste into another one, as a user does it.
enum class TGridCopyWay {
    CtrlC,      // Ctrl+C, then Ctrl+V
    CtrlInsert, // Ctrl+Insert, then Shift+Insert
    Menu,       // the grid menu's Copy, then its Paste
    Several,    // a block of two rows and two columns, Ctrl+C
};

const char* GridCopyWayName(TGridCopyWay Way) {
    switch (Way) {
    case TGridCopyWay::CtrlC:
        return "CtrlC";
    case TGridCopyWay::CtrlInsert:
        return "CtrlInsert";
    case TGridCopyWay::Menu:
        return "Menu";
    case TGridCopyWay::Several:
        return "Several";
    }
    return "";
}

/// A value of a column type, shown by the grid otherwise than whole.
struct TGridCopyType {
    /// The type as the table editor lists it; the rows are made from that list.
    const char* Kind;
    const char* Name;
    /// The column's declaration (a size of the kind that holds the value).
    const char* Type;
    /// SQL of the value stored in the first row; null: the table has no value of the kind.
    const char* Value;
    /// psql's text of the whole value of the column "V" (what Copy must give).
    const char* Whole;
    /// The grid's text of the value; empty: not checked.
    const char* Shown;
    /// Why the grid takes no pasted value in this column; null: it takes one.
    const char* NotPastable = nullptr;
};

// Bytes are not typed as text: the grid shows and copies them as hexadecimal, but a paste into
// such a column is refused with its reason rather than stored as the text's bytes.
const char GridCopyBytes[] = "holds bytes, which are not edited as text in the grid";

const TGridCopyType GridCopyTypes[] = {
    {"varchar2(255)", "LongText", "VARCHAR2(4000)", "rpad('abc', 1000, 'xyz')", "\"V\"::text", ""},
    {"varchar2(255)", "ThreeLines", "VARCHAR2(100)",
     "'first' || chr(10) || 'second' || chr(13) || chr(10) || 'third'", "\"V\"::text", "first..."},
    {"varchar2(255)", "Tabbed", "VARCHAR2(100)", "'a' || chr(9) || 'b \"q\"'", "\"V\"::text", ""},
    {"nvarchar2(255)", "Unicode", "NVARCHAR2(50)", "'Zo\u00eb \u65e5\u672c \U0001F600'",
     "\"V\"::text", ""},
    // The database layer reads a CHAR value without its padding blanks.
    {"char(255)", "FixedChar", "CHAR(6)", "'ab'", "rtrim(concat(\"V\"))", ""},
    {"char(255)", "FixedNChar", "NCHAR(4)", "'\u00e9\u65e5'", "rtrim(concat(\"V\"))", ""},
    {"clob", "LongClob", "CLOB", "to_clob(rpad('abc', 1000, 'xyz'))", "\"V\"::text", ""},
    {"nclob", "NClob", "NCLOB", "'Zo\u00eb' || chr(10) || rpad('\u65e5', 300, '\u672c')",
     "\"V\"::text", ""},
    {"long", "Long", "LONG", "rpad('abc', 1000, 'xyz') || chr(10) || 'end'", "\"V\"::text", ""},
    {"number", "Number25Digits", "NUMBER", "1234567.1234567890123456789", "\"V\"::text",
     "1234567.1234567890123456789"},
    // A NUMBER keeps no trailing zeros of its scale.
    {"number", "NumberScaled", "NUMBER(7,2)", "12345.6", "trim_scale(\"V\")::text", "12345.6"},
    {"binary_double", "BinaryDoubleTiny", "BINARY_DOUBLE", "1e-300", "\"V\"::text", "1e-300"},
    {"binary_double", "BinaryDoubleNegativeZero", "BINARY_DOUBLE", "-0d", "\"V\"::text", "-0"},
    {"binary_float", "BinaryFloatNegativeZero", "BINARY_FLOAT", "-0f", "\"V\"::text", "-0"},
    {"binary_double", "BinaryDoubleLong", "BINARY_DOUBLE", "0.30000000000000004", "\"V\"::text",
     "0.30000000000000004"},
    {"binary_float", "BinaryFloat", "BINARY_FLOAT", "0.1", "\"V\"::text", "0.1"},
    {"date", "Date", "DATE", "to_date('2024-06-01 13:45:59', 'yyyy-mm-dd hh24:mi:ss')",
     "\"V\"::text", ""},
    {"date", "DateMidnight", "DATE", "to_date('2024-06-01', 'yyyy-mm-dd')", "\"V\"::text",
     "2024-06-01"},
    {"timestamp", "Timestamp", "TIMESTAMP(6)", "timestamp '2024-06-01 12:34:56.789012'",
     "\"V\"::text", ""},
    {"timestamp with time zone", "TimestampZoned", "TIMESTAMP WITH TIME ZONE",
     "to_timestamp_tz('2024-06-01 12:34:56.789012 -03:00', 'yyyy-mm-dd hh24:mi:ss.ff tzh:tzm')",
     // The value with its own zone, in the server's form of a zoned time stamp.
     "regexp_replace(\"V\"::text, ' ([-+])', '\\1')", ""},
    {"timestamp with local time zone", "TimestampLocal", "TIMESTAMP WITH LOCAL TIME ZONE",
     "to_timestamp_tz('2024-06-01 12:34:56.789012 -03:00', 'yyyy-mm-dd hh24:mi:ss.ff tzh:tzm')",
     "\"V\"::text", ""},
    {"raw(2000)", "Raw", "RAW(16)", "hextoraw('00FF10AB')", "upper(encode(\"V\", 'hex'))",
     "00FF10AB", GridCopyBytes},
    {"blob", "Blob", "BLOB", "hextoraw('00FF10AB28424C4F4229')", "upper(encode(\"V\", 'hex'))",
     "(BLOB)", GridCopyBytes},
    {"long raw", "LongRaw", "LONG RAW", "hextoraw('00FF10AB28424C4F4229')",
     "upper(encode(\"V\", 'hex'))", "", GridCopyBytes},
};

struct TGridCopyCase {
    TGridCopyWay Way;
    TGridCopyType Type;
};

void PrintTo(const TGridCopyCase& Case, std::ostream* Out) {
    *Out << GridCopyWayName(Case.Way) << " " << Case.Type.Kind << " " << Case.Type.Name;
}

/// Each column type the table editor offers, a row for each of its values here; a type without
/// one is a row that fails naming it, so that a new type joins the table by itself.
std::vector<TGridCopyCase> GridCopyCases() {
    static std::deque<std::string> Kept;
    const TOracleTableCreator Editor;
    std::vector<TGridCopyCase> Cases;
    for (const TGridCopyWay Way :
         {TGridCopyWay::CtrlC, TGridCopyWay::CtrlInsert, TGridCopyWay::Menu, TGridCopyWay::Several})
        for (const std::string& Kind : Editor.FieldTypes()) {
            bool Found = false;
            for (const TGridCopyType& Type : GridCopyTypes)
                if (Kind == Type.Kind) {
                    Cases.push_back({Way, Type});
                    Found = true;
                }
            if (Found)
                continue;
            std::string Name = "NoValueOf_";
            for (const char C : Kind)
                Name += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
            const char* KindText = Kept.emplace_back(Kind).c_str();
            Cases.push_back(
                {Way, {KindText, Kept.emplace_back(Name).c_str(), "", nullptr, "", ""}});
        }
    return Cases;
}

/// A value among several copied cells, as spreadsheets read tab-separated text.
std::string GridCopyQuoted(const std::string& Value) {
    if (Value.find_first_of("\t\r\n\"") == std::string::npos)
        return Value;
    std::string Quoted = "\"";
    for (const char C : Value)
        Quoted += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Quoted + "\"";
}

/// The SQL window alone on the X server, over a logon of its own to the stand-in.
class GridCopyWindowTest : public StandinWindowTest {
protected:
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (NotStarted())
            return;
        RegisterWindowLayer();
        Table = "GCP_" + uitest::TestNameTag("gcp");
        Factory = std::make_unique<TDBObjectFactory>("Oracle");
        db::Connection& Connection = *Factory->GetConnection();
        Connection.SetProviderName("Oracle");
        Connection.SetUsername(Db.User);
        Connection.SetPassword(Db.Password);
        Connection.SetServer(Db.ServerText());
        Connection.Connect();
        Form = std::make_unique<TSqlForm>();
        Form->SetDBObjectFactory(Factory.get());
        Form->resize(1000, 600);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get(), 5000));
    }
    void TearDown() override {
        if (Factory)
            DropTable();
        Form.reset();
        Factory.reset();
        Home.reset();
    }

    void Exec(const std::string& Sql) { Factory->GetConnection()->ExecSQL(Sql); }
    void DropTable() {
        try {
            Exec("drop table " + Table + " purge");
        } catch (const db::EDatabaseError&) {
        }
    }
    std::string Psql(const std::string& Sql) const { return testsupport::StandinPsql(Db, Sql); }
    /// The UTF-8 bytes of psql's text, as hexadecimal (line ends and blanks kept).
    std::string PsqlHex(const std::string& Text, const std::string& Where) const {
        return Psql("select encode(convert_to(" + Text + ", 'UTF8'), 'hex') from \"" + Table +
                    "\" where " + Where);
    }

    /// Types the query into the editor, F8, and waits for the rows.
    void RunQuery(const std::string& Sql) {
        Click(Find<QPlainTextEdit>(*Form, "edtSql"));
        Type(Sql);
        Key(Qt::Key_F8);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !Form->IsRunning() && Form->GetResultModel().rowCount() > 0; }, 20000))
            << Form->GetInfoText();
    }
    QTableView& Grid() { return Find<QTableView>(*Form, "SqlGrid"); }
    /// A click on the grid's cell through the window, as the X server delivers it.
    void ClickCell(int Row, int Column, Qt::MouseButton Button = Qt::LeftButton,
                   Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        // Without a window manager the window takes the keyboard back itself after a message.
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get(), 5000));
        QTableView& View = Grid();
        const QRect Cell = View.visualRect(View.model()->index(Row, Column));
        QTest::mouseClick(Form->windowHandle(), Button, Modifiers,
                          View.viewport()->mapTo(Form.get(), Cell.center()));
        QApplication::processEvents();
    }
    /// The row's second cell made current with the keyboard: a click on the first, then Right.
    void ToValueCell(int Row) {
        ClickCell(Row, 0);
        Key(Qt::Key_Right);
        ASSERT_EQ(Grid().currentIndex(), Grid().model()->index(Row, 1));
    }
    /// The grid menu opened on the cell with the right button, and its entry clicked.
    void MenuOnCell(int Row, int Column, const char* Entry) {
        ClickCell(Row, Column, Qt::RightButton);
        auto* Menu = Form->findChild<QMenu*>("pmGrid");
        ASSERT_NE(Menu, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Menu->isVisible(); }, 5000));
        QAction* Action = Form->findChild<QAction*>(Entry);
        ASSERT_NE(Action, nullptr);
        QTest::mouseClick(Menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          Menu->actionGeometry(Action).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Menu->isVisible(); }, 5000));
        QApplication::processEvents();
    }
    static std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }

    std::string Table;
    std::unique_ptr<TDBObjectFactory> Factory;
    std::unique_ptr<TSqlForm> Form;
};

class GridCopyPasteTest : public GridCopyWindowTest,
                          public testing::WithParamInterface<TGridCopyCase> {};

TEST_P(GridCopyPasteTest, CopyTakesTheWholeValueAndPasteWritesIt) {
    if (NotStarted())
        return;
    const TGridCopyCase& Case = GetParam();
    ASSERT_NE(Case.Type.Value, nullptr)
        << "the table editor offers the type " << Case.Type.Kind
        << ", which this table has no value of: add one to GridCopyTypes";
    DropTable();
    Exec("create table " + Table + " (ID NUMBER(10), V " + Case.Type.Type + ")");
    Exec("insert into " + Table + " values (1, " + Case.Type.Value + ")");
    Exec("insert into " + Table + " values (2, null)");
    RunQuery("select ID, V from " + Table + " order by ID");
    if (HasFatalFailure())
        return;
    TSqlResultModel& Model = Form->GetResultModel();
    if (*Case.Type.Shown)
        EXPECT_EQ(Model.data(Model.index(0, 1)).toString().toStdString(), Case.Type.Shown);
    QApplication::clipboard()->setText("before");

    if (Case.Way == TGridCopyWay::Several) {
        const std::string Whole = PsqlHex(Case.Type.Whole, "\"ID\" = 1");
        ASSERT_FALSE(Whole.empty());
        // From the first row's ID to the second row's value.
        ClickCell(0, 0);
        Key(Qt::Key_Down, Qt::ShiftModifier);
        Key(Qt::Key_Right, Qt::ShiftModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        const std::string Copied = Clipboard();
        std::string Text;
        for (size_t At = 0; At + 1 < Whole.size(); At += 2)
            Text += static_cast<char>(std::stoi(Whole.substr(At, 2), nullptr, 16));
        EXPECT_EQ(Hex(Copied), Hex("1\t" + GridCopyQuoted(Text) + "\n2\t\n")) << Copied;
        return;
    }

    // A click on a long text or a BLOB opens its viewer: the arrow key reaches it.
    ToValueCell(0);
    switch (Case.Way) {
    case TGridCopyWay::CtrlC:
        Key(Qt::Key_C, Qt::ControlModifier);
        break;
    case TGridCopyWay::CtrlInsert:
        Key(Qt::Key_Insert, Qt::ControlModifier);
        break;
    default:
        MenuOnCell(0, 1, "mniCopy");
        break;
    }
    // Compared once psql has read the table after the paste (a psql call costs a server session).
    const std::string Copied = Clipboard();

    ToValueCell(1);
    switch (Case.Way) {
    case TGridCopyWay::CtrlC:
        Key(Qt::Key_V, Qt::ControlModifier);
        break;
    case TGridCopyWay::CtrlInsert:
        Key(Qt::Key_Insert, Qt::ShiftModifier);
        break;
    default:
        MenuOnCell(1, 1, "mniPaste");
        break;
    }
    // One psql call: the first row's whole value, the second row's, and the rows without one.
    const std::string Hexed =
        "encode(convert_to(" + std::string(Case.Type.Whole) + ", 'UTF8'), 'hex')";
    const std::string From = " from \"" + Table + "\"";
    const std::string Read =
        Psql("select (select " + Hexed + From + " where \"ID\" = 1) || ' ' || coalesce((select " +
             Hexed + From + " where \"ID\" = 2), '-') || ' ' || (select count(*)" + From +
             " where \"V\" is null)");
    std::istringstream Figures(Read);
    std::string Whole, Second, Nulls;
    Figures >> Whole >> Second >> Nulls;
    ASSERT_FALSE(Whole.empty()) << Read;
    EXPECT_EQ(Hex(Copied), Whole) << Copied.substr(0, 200);
    if (Case.Type.NotPastable) {
        SCOPED_TRACE(Case.Type.NotPastable);
        // Issue 109: the refusal said only that the column "cannot be edited", not why.
        EXPECT_EQ(Form->GetStatusText(),
                  "Nothing was pasted: the column V " + std::string(Case.Type.NotPastable) + ".");
        EXPECT_EQ(Nulls, "1");
        return;
    }
    EXPECT_EQ(Form->GetStatusText(), "Changes saved.");
    EXPECT_EQ(Second, Whole);
}

INSTANTIATE_TEST_SUITE_P(EveryWayAndType, GridCopyPasteTest, testing::ValuesIn(GridCopyCases()),
                         [](const testing::TestParamInfo<TGridCopyCase>& Info) {
                             return std::string(GridCopyWayName(Info.param.Way)) + "_" +
                                    Info.param.Type.Name;
                         });

/// A clipboard pasted with Ctrl+V into one cell: one value is stored, several cells are refused.
struct TGridPasteCase {
    const char* Name;
    /// The clipboard's text; null: a block of two rows and two columns copied in the grid.
    const char* Clipboard;
    /// The value stored; null: nothing is pasted.
    const char* Stored;
    /// The status line after the paste.
    const char* Status;
};

void PrintTo(const TGridPasteCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

const char GridPasteTwoByTwo[] = "Nothing was pasted: the clipboard holds several cells (2 rows, 2 "
                                 "columns); paste one value into a cell.";

const TGridPasteCase GridPasteCases[] = {
    {"OwnBlock", nullptr, nullptr, GridPasteTwoByTwo},
    {"SheetBlock", "a\tb\nc\td\n", nullptr, GridPasteTwoByTwo},
    {"SheetRow", "a\tb\n", nullptr,
     "Nothing was pasted: the clipboard holds several cells (1 row, 2 columns); paste one value "
     "into a cell."},
    {"SheetColumn", "a\r\nc\r\n", nullptr,
     "Nothing was pasted: the clipboard holds several cells (2 rows, 1 column); paste one value "
     "into a cell."},
    // A spreadsheet ends its one cell with a line break, which is not part of the value.
    {"SheetCell", "abc\n", "abc", "Changes saved."},
    {"SheetCellCrLf", "42\r\n", "42", "Changes saved."},
    {"SheetQuotedLines", "\"x\ny \"\"q\"\"\"\n", "x\ny \"q\"", "Changes saved."},
    // Lines of text that do not end as a spreadsheet's rows are one value.
    {"TextLines", "first\nsecond", "first\nsecond", "Changes saved."},
    {"PlainText", "abc", "abc", "Changes saved."},
};

class GridPasteTest : public GridCopyWindowTest,
                      public testing::WithParamInterface<TGridPasteCase> {};

TEST_P(GridPasteTest, OneValueIsPastedAndSeveralCellsAreRefused) {
    if (NotStarted())
        return;
    const TGridPasteCase& Case = GetParam();
    DropTable();
    Exec("create table " + Table + " (ID NUMBER(10), V VARCHAR2(100))");
    Exec("insert into " + Table + " values (1, 'one')");
    Exec("insert into " + Table + " values (2, null)");
    RunQuery("select ID, V from " + Table + " order by ID");
    if (HasFatalFailure())
        return;
    if (Case.Clipboard) {
        QApplication::clipboard()->setText(QString::fromUtf8(Case.Clipboard));
    } else {
        ClickCell(0, 0);
        Key(Qt::Key_Down, Qt::ShiftModifier);
        Key(Qt::Key_Right, Qt::ShiftModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(Clipboard(), "1\tone\n2\t\n");
    }
    ToValueCell(1);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Form->GetStatusText(), Case.Status);
    if (Case.Stored)
        EXPECT_EQ(PsqlHex("\"V\"::text", "\"ID\" = 2"), Hex(Case.Stored));
    else
        EXPECT_EQ(Psql("select count(*) from \"" + Table + "\" where \"V\" is null"), "1");
}

INSTANTIATE_TEST_SUITE_P(ClipboardTexts, GridPasteTest, testing::ValuesIn(GridPasteCases),
                         [](const testing::TestParamInfo<TGridPasteCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// A row added in the grid is read back as stored: the rounded values are shown, said, copied, and
// the row can be edited at once.
TEST_F(GridCopyWindowTest, ARowAddedInTheGridShowsWhatTheDatabaseStored) {
    if (NotStarted())
        return;
    DropTable();
    Exec("create table " + Table +
         " (ID NUMBER(10), PRICE NUMBER(5,2), TS TIMESTAMP(6), NOTE VARCHAR2(20))");
    Exec("insert into " + Table + " values (1, 1, timestamp '2024-01-01 00:00:01', 'a')");
    RunQuery("select ID, PRICE, TS, NOTE from " + Table + " order by ID");
    if (HasFatalFailure())
        return;
    TSqlResultModel& Model = Form->GetResultModel();
    Driver Hands;
    std::string Said;
    Hands.Expect("The changes were saved, but", [&](QWidget& Box) {
        Said = qobject_cast<QMessageBox*>(&Box)->text().toStdString();
        Key(Qt::Key_Return);
    });
    // The navigator's Insert opens the editor on the new row's first cell.
    ClickCell(0, 0);
    Click(Find<QToolButton>(*Form, "btnInsert"));
    ASSERT_EQ(Model.GetInsertedRow(), 0);
    Type("2");
    Key(Qt::Key_Return);
    const auto TypeInto = [&](int Column, const std::string& Text) {
        ClickCell(0, Column);
        Key(Qt::Key_F2);
        Type(Text);
        Key(Qt::Key_Return);
    };
    TypeInto(1, "1.239");
    TypeInto(2, "2024-06-01 12:00:59.1234567");
    TypeInto(3, "b");
    Click(Find<QToolButton>(*Form, "btnPost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Hands.Done(); }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(Said, "The changes were saved, but the database stored other values than typed:\r\n"
                    "Row 1, PRICE: stored 1.24, typed 1.239\r\n"
                    "Row 1, TS: stored 2024-06-01 12:00:59.123457, typed 2024-06-01 "
                    "12:00:59.1234567");
    EXPECT_EQ(Form->GetStatusText(), "Changes saved; the database stored other values than typed.");
    EXPECT_EQ(Model.GetInsertedRow(), -1);
    EXPECT_EQ(Model.data(Model.index(0, 1)).toString().toStdString(), "1.24");
    ClickCell(0, 2);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "2024-06-01 12:00:59.123457");
    // The next edit finds the row as stored.
    TypeInto(3, "c");
    EXPECT_EQ(Form->GetStatusText(), "Changes saved.");
    EXPECT_EQ(Psql("select \"ID\", \"PRICE\", \"TS\", \"NOTE\" from \"" + Table + "\" order by 1"),
              "1|1.00|2024-01-01 00:00:01|a\n2|1.24|2024-06-01 12:00:59.123457|c");
}

} // namespace
