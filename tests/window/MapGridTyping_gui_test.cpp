// The column map of an output page on a real X server, typed into with keys: a date format typed
// into its cell is kept as typed, even when it is the start of a listed format or differs from one
// in case only.
#include "tests/window/RealWindow.h"

#include "ui/main/UGUIAgent.h"
#include "ui/pages/dest/USaveFileDlg.h"
#include "ui/pages/source/UOpenQueryDlg.h"
#include "ui/sql/USqlCodeEditor.h"
#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/wizard/UFieldsMapper.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace realwindow;

namespace {

class MapGridTypingTest : public StandinWindowTest {
protected:
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (NotStarted())
            return;
        RegisterWindowLayer();
        PreviousSaver = SetWizardSessionSaver(
            {[](TConvertSession&) { return TYesNoAnswer::No; }, TWizardSessionSaver().Save});
        Factory = std::make_unique<TKestrovaSessionObjectFactory>();
        RegisterItemSetModelMakers(*Factory);
        Sides = std::make_unique<uitest::StandinSides>(Db);
        ASSERT_TRUE(Sides->LoggedOn);
    }
    void TearDown() override {
        Sides.reset();
        Factory.reset();
        if (!NotStarted())
            SetWizardSessionSaver(PreviousSaver);
        Home.reset();
    }

    std::unique_ptr<TKestrovaSessionObjectFactory> Factory;
    std::unique_ptr<uitest::StandinSides> Sides;
    testsupport::TempDir Dir;
    TWizardSessionSaver PreviousSaver;
};

} // namespace

TEST_F(MapGridTypingTest, ATypedDateFormatIsKeptAsTyped) {
    if (NotStarted())
        return;
    const std::string Task = Dir.File("dates.ulq");
    testsupport::WriteFile(
        Task, "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
              "Sql=select to_date('2024-06-01 12:30:45', 'YYYY-MM-DD HH24:MI:SS') as D from dual\n"
              "Columns=1\nSelectedColumnNames=D\nFields=D###\nDestFile=" +
                  Dir.File("dates.csv") +
                  "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                  "FileType=csv\nLogFile=" +
                  Task + ".log\n");
    // The start of a listed format, and a listed format in other letter case.
    const std::string Typed[] = {"dd/mm/yyyy hh24:mi", "DD/MM/YYYY HH24:MI:SS"};
    std::vector<std::string> Stored;
    std::vector<std::string> Listed;
    auto Options = TConvertTypeOptions::CreateForSessionFile(Task);
    std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(*Options);
    Driver Hands;
    Hands.Expect("ConvertWizard", [&](QWidget& Window) {
        TSaveFileDlg* Page = MoveOnToPage<TSaveFileDlg>(Window, 4);
        if (!Page) {
            ADD_FAILURE() << "the output page was not reached";
            qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
            return;
        }
        QTableWidget& Map = *Page->grdFieldMap;
        Listed = GetPickList(Map, TSaveFileDlg::colDateFormat);
        for (const std::string& Text : Typed) {
            Map.scrollToItem(Map.item(0, TSaveFileDlg::colDateFormat));
            const QPoint Cell =
                Map.visualItemRect(Map.item(0, TSaveFileDlg::colDateFormat)).center();
            QTest::mouseClick(Map.viewport(), Qt::LeftButton, Qt::NoModifier, Cell);
            QTest::mouseDClick(Map.viewport(), Qt::LeftButton, Qt::NoModifier, Cell);
            QApplication::processEvents();
            QWidget* Editor = KeyboardControl();
            if (!Editor) {
                ADD_FAILURE() << "no cell editor opened";
                break;
            }
            // What the editor holds is replaced, as a user selects it and types over it.
            QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
            for (const char C : Text) {
                QTest::keyClick(KeyboardControl(), C);
                QApplication::processEvents();
            }
            Key(Qt::Key_Return);
            QApplication::processEvents();
            Stored.push_back(GetCell(Map, 0, TSaveFileDlg::colDateFormat));
        }
        qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
    });
    Wizard->ExecuteSessionFile(Task);
    EXPECT_TRUE(Hands.Done());
    // The fault needs a listed format that the typed text starts, and one in the other case.
    ASSERT_NE(std::find(Listed.begin(), Listed.end(), "dd/mm/yyyy hh24:mi:ss"), Listed.end());
    EXPECT_EQ(Stored, std::vector<std::string>(std::begin(Typed), std::end(Typed)));
}

// A reopened query task whose query is changed to give other columns gets a map for them: each
// column of a name the old map had keeps its settings (the destination name), any other is
// written under its own name, never under the old map's names by place.
TEST_F(MapGridTypingTest, AQueryChangedAfterReopeningGetsAMapOfItsColumns) {
    if (NotStarted())
        return;
    const std::string Task = Dir.File("changed.ulq");
    testsupport::WriteFile(
        Task, "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
              "Sql=select 1 as ID, 'x' as X, 'b' as B from dual\n"
              "Columns=1|2|3\nSelectedColumnNames=ID|X|B\nFields=IDENT###|XX###|B###\nDestFile=" +
                  Dir.File("changed.csv") +
                  "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                  "FileType=csv\nLogFile=" +
                  Task + ".log\n");
    std::vector<std::vector<std::string>> Map;
    auto Options = TConvertTypeOptions::CreateForSessionFile(Task);
    std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(*Options);
    Driver Hands;
    Hands.Expect("ConvertWizard", [&](QWidget& Window) {
        TSaveFileDlg* Page = MoveOnToPage<TSaveFileDlg>(Window, 6, [](QWidget& Current) {
            if (auto* Query = dynamic_cast<TOpenQueryDlg*>(&Current))
                Query->edtSql->setPlainText("select 'n' as N2, 2 as ID from dual");
            Click(Find<QPushButton>(Current, "btnNext"));
        });
        if (!Page) {
            ADD_FAILURE() << "the output page was not reached";
            qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
            return;
        }
        QTableWidget& Grid = *Page->grdFieldMap;
        for (int Row = 0; Row < Grid.rowCount(); ++Row)
            Map.push_back({GetCell(Grid, Row, TSaveFileDlg::colInclude),
                           GetCell(Grid, Row, TSaveFileDlg::colSource),
                           GetCell(Grid, Row, TSaveFileDlg::colDest)});
        qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
    });
    Wizard->ExecuteSessionFile(Task);
    EXPECT_TRUE(Hands.Done());
    EXPECT_EQ(Map,
              (std::vector<std::vector<std::string>>{{"1", "N2", "N2"}, {"1", "ID", "IDENT"}}));
}
