// Guards the smaller pieces of the wizard pages offscreen: preview columns wide enough for their
// values with the cell margins, the summary preview's headings and width rules, the browse
// buttons of the URL page, the summary and the target page with their dialogs' filters and
// folders, the target page's refresh button, SQL file hint and stored encoding, the run page's
// memo beside empty notices, the empty text page, the whole text preview, the XML node type of a
// reopened task, and the names a source column is matched to a table field with.
#include "ui/base/UControlHelpers.h"
#include "ui/pages/dest/USaveTxtDlg.h"
#include "ui/pages/dest/USaveTxtSetDlg.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/pages/source/UOpenUrlDlg.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/base/USaveFileQuestion.h"
#include "ui/pages/dest/USetTableDlg.h"
#include "ui/pages/task/USummaryDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/base/UEncodingList.h"
#include "files/UFilesRegistration.h"
#include "support/USysInfo.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The width the grid's own delegate asks for the cell: less than it shows the text cut short.
int NeededWidth(const QTableWidget& Grid, int Row, int Column) {
    QStyleOptionViewItem Option;
    Option.initFrom(&Grid);
    Option.font = Grid.font();
    Option.fontMetrics = QFontMetrics(Grid.font());
    const QModelIndex Index = Grid.model()->index(Row, Column);
    return Grid.itemDelegateForIndex(Index)->sizeHint(Option, Index).width();
}

/// The answers a save-file question got, and the name it gives.
struct SaveQuestions {
    explicit SaveQuestions(std::string Answer)
        : Previous(SetSaveFileAsker([this, Answer](const TFileQuestion& Question) {
              Asked.push_back(Question);
              return Answer;
          })) {}
    ~SaveQuestions() { SetSaveFileAsker(Previous); }
    std::vector<TFileQuestion> Asked;
    TSaveFileAsker Previous;
};

class PageControlsTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
    }
    std::unique_ptr<TConvertSession> NewSession(const std::string& ConvertType,
                                                const std::string& DestType) {
        auto Kind = TConvertTypeOptions::CreateByConvertType(ConvertType);
        Kind->DestType = DestType;
        return Factory.NewSession(std::move(Kind));
    }

    testsupport::TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
};

} // namespace

TEST_F(PageControlsTest, PreviewColumnsShowTheirValuesWholeUpTo300Pixels) {
    QTableWidget Grid(1, 1);
    Grid.show();
    const std::vector<std::string> Values = {
        "Edsger Dijkstra", "x",          "Grace Brewster Murray Hopper",
        "1234567890",      "WWWWWWWWWW", "ab cd ef gh ij kl mn op",
        "Ünïcödé Ñame"};
    for (const std::string& Value : Values) {
        SCOPED_TRACE(Value);
        Grid.setItem(0, 0, new QTableWidgetItem(QString::fromStdString(Value)));
        // A column exactly as wide as the bare text (a default width that happens to be so, or
        // an earlier fit) still cuts it short: the margins are missing.
        for (const int Start : {Grid.fontMetrics().horizontalAdvance(QString::fromStdString(Value)),
                                Grid.horizontalHeader()->defaultSectionSize(), 10}) {
            Grid.setColumnWidth(0, Start);
            FitValueColumnWidth(Grid, 0, Value);
            EXPECT_GE(Grid.columnWidth(0), NeededWidth(Grid, 0, 0)) << "from " << Start;
        }
    }
    // A heading shows whole too.
    Grid.setHorizontalHeaderItem(0, new QTableWidgetItem("Destination Column Name"));
    FitHeaderColumnWidth(Grid, 0, "Destination Column Name");
    EXPECT_GE(Grid.columnWidth(0), Grid.horizontalHeader()->sectionSizeHint(0));
    // A wide value is not followed past 300 once the column is that wide.
    const std::string Long(200, 'W');
    Grid.setColumnWidth(0, 310);
    FitValueColumnWidth(Grid, 0, Long);
    EXPECT_EQ(Grid.columnWidth(0), 300);
}

TEST_F(PageControlsTest, FittedGridColumnsShowHeadingsAndCellsWhole) {
    QTableWidget Grid(2, 3);
    Grid.setHorizontalHeaderLabels({"Include", "Source Column", "Destination Column"});
    Grid.setItem(0, 1, new QTableWidgetItem("a rather long source column name"));
    Grid.setItem(1, 2, new QTableWidgetItem(QString(80, 'W')));
    for (int Column = 0; Column < 3; ++Column)
        Grid.setColumnWidth(Column, 40);
    Grid.setColumnHidden(0, true);
    FitGridColumns(Grid);
    EXPECT_TRUE(Grid.isColumnHidden(0)) << "a hidden column stays hidden";
    EXPECT_GE(Grid.columnWidth(1), Grid.horizontalHeader()->sectionSizeHint(1));
    EXPECT_GE(Grid.columnWidth(1), NeededWidth(Grid, 0, 1));
    EXPECT_GE(Grid.columnWidth(2), Grid.horizontalHeader()->sectionSizeHint(2));
    EXPECT_EQ(Grid.columnWidth(2), 300) << "capped";
}

TEST_F(PageControlsTest, TheSummaryPreviewIsHeadedByTheDestinationFieldsOfTheSelectedColumns) {
    struct TCase {
        std::vector<std::string> Columns;
        std::vector<int> Selected;
        std::vector<std::string> Fields;
        std::vector<std::string> Headings;
        std::vector<bool> Hidden;
    };
    const TCase Cases[] = {
        // Five columns, two not converted: three visible columns under the field names.
        {{"id", "name", "skip1", "born", "skip2"},
         {0, 1, 3},
         {"ID", "FULL_NAME", "BORN"},
         {"ID", "FULL_NAME", "", "BORN", ""},
         {false, false, true, false, true}},
        // As many fields as columns: every column headed in order.
        {{"a", "b"}, {0, 1}, {"X", "Y"}, {"X", "Y"}, {false, false}},
        // No fields: the headings stay empty and nothing is hidden.
        {{"a", "b"}, {0, 1}, {}, {"", ""}, {false, false}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Columns.size());
        auto Session = NewSession("TxtToTable", "Table");
        TSourceOptions& Source = Session->GetSourceSetOptions().GetSourceOptions();
        Source.ColumnNames = Case.Columns;
        Source.SampleRows = {TSampleRow(Case.Columns.size(), "v"),
                             TSampleRow(Case.Columns.size(), "w")};
        Source.ClearSelectedColumns();
        for (int Column : Case.Selected)
            Source.AddSelectedColumn(Column, Case.Columns[static_cast<size_t>(Column)]);
        TDestOptions& Dest = Session->GetDestSetOptions().GetDestOptions();
        Dest.ClearFields();
        for (const std::string& Field : Case.Fields) {
            TDestItemInfo Info;
            Info.FieldName = Field;
            Dest.AddField(Info);
        }
        TPreviewSummaryDlg Page;
        Page.Session = Session.get();
        Page.LoadPage();
        QTableWidget& Grid = *Page.grdPreview;
        ASSERT_EQ(Grid.columnCount(), static_cast<int>(Case.Columns.size()));
        ASSERT_EQ(Grid.rowCount(), 2);
        for (int Column = 0; Column < Grid.columnCount(); ++Column) {
            const QTableWidgetItem* Heading = Grid.horizontalHeaderItem(Column);
            EXPECT_EQ(Heading ? Heading->text().toStdString() : "",
                      Case.Headings[static_cast<size_t>(Column)])
                << Column;
            EXPECT_EQ(Grid.isColumnHidden(Column), Case.Hidden[static_cast<size_t>(Column)])
                << Column;
            if (!Grid.isColumnHidden(Column) && Heading) {
                EXPECT_GE(Grid.columnWidth(Column),
                          std::min(300, Grid.horizontalHeader()->sectionSizeHint(Column)))
                    << "the heading shows whole";
            }
        }
        EXPECT_EQ(Grid.verticalHeaderItem(1)->text().toStdString(), "2") << "rows are numbered";
    }
}

TEST_F(PageControlsTest, TheSummaryPreviewWidensForAValueAndComesBackTo300) {
    auto Session = NewSession("TxtToTable", "Table");
    TSourceOptions& Source = Session->GetSourceSetOptions().GetSourceOptions();
    Source.ColumnNames = {"name", "note"};
    Source.SampleRows = {{"Edsger Dijkstra", std::string(120, 'W')}, {"x", "short"}};
    Source.ClearSelectedColumns();
    Source.AddSelectedColumn(0, "name");
    Source.AddSelectedColumn(1, "note");
    TDestOptions& Dest = Session->GetDestSetOptions().GetDestOptions();
    Dest.ClearFields();
    for (const char* Field : {"NAME", "NOTE"}) {
        TDestItemInfo Info;
        Info.FieldName = Field;
        Dest.AddField(Info);
    }
    TPreviewSummaryDlg Page;
    Page.Session = Session.get();
    Page.LoadPage();
    QTableWidget& Grid = *Page.grdPreview;
    EXPECT_GE(Grid.columnWidth(0), NeededWidth(Grid, 0, 0)) << "\"Edsger Dijkstra\" whole";
    EXPECT_EQ(Grid.columnWidth(1), 300) << "widened past 300 once, then back to 300";
    Page.FitPreviewColumn(1, std::string(150, 'W'));
    EXPECT_GT(Grid.columnWidth(1), 300) << "a column of 300 is widened once more";
    Page.FitPreviewColumn(1, "x");
    EXPECT_EQ(Grid.columnWidth(1), 300);
    Page.FitPreviewColumn(7, "no such column");
}

TEST_F(PageControlsTest, TheSummaryNumberBoxesTakeUpTo100AndKeepALargerStoredCount) {
    auto Session = NewSession("TxtToTable", "Table");
    TPreviewSummaryDlg Page;
    Page.Session = Session.get();
    Page.LoadPage();
    Page.show();
    for (QSpinBox* Box : {Page.edtConvertRows, Page.edtSkipRows, Page.edtErrorsToAllow}) {
        SCOPED_TRACE(Box->objectName().toStdString());
        EXPECT_EQ(Box->minimum(), 0);
        EXPECT_EQ(Box->maximum(), 100);
        Box->setFocus();
        Box->selectAll();
        QTest::keyClicks(Box, "5000");
        EXPECT_LE(Box->value(), 100) << "typed past the limit";
    }
    // A task file written elsewhere may hold more: it is kept as it was.
    Session->GetRowsSelectOptions().SkipRows = 5000;
    Page.FromSession = true;
    Page.LoadPage();
    EXPECT_EQ(Page.edtSkipRows->value(), 5000);
    Page.SavePage();
    EXPECT_EQ(Session->GetRowsSelectOptions().SkipRows, 5000);
}

TEST_F(PageControlsTest, TheQuotedByListsHaveRowsAsHighAsTheirBoxes) {
    // The load page and both unload pages of delimited text.
    TOpenTxtDlg Load;
    TSaveTxtDlg Unload;
    TSaveTxtSetDlg UnloadSet;
    for (auto [Page, Quote] : {std::pair<QWidget*, QComboBox*>{&Load, Load.cbbQuote},
                               {&Unload, Unload.cbbQuote},
                               {&UnloadSet, UnloadSet.cbbQuote}}) {
        SCOPED_TRACE(Page->objectName().toStdString());
        Page->show();
        ASSERT_GE(Quote->count(), 2);
        for (int Row = 0; Row < Quote->count(); ++Row)
            EXPECT_GE(Quote->view()->sizeHintForRow(Row), Quote->height())
                << "the row of \"" << Quote->itemText(Row).toStdString() << "\"";
        Page->hide();
    }
}

TEST_F(PageControlsTest, BrowseButtonsAskWithTheirFiltersAndFolders) {
    // The summary's log file: a save question in the Documents folder.
    {
        SaveQuestions Asked(Dir.File("run.log"));
        TSimpleSummaryDlg Summary;
        ASSERT_NE(Summary.btnLogFile, nullptr);
        Summary.btnLogFile->click();
        ASSERT_EQ(Asked.Asked.size(), 1u);
        EXPECT_EQ(Asked.Asked[0].Filter, "Log files (*.log)|*.log|All Files (*.*)|*.*");
        EXPECT_EQ(Asked.Asked[0].DefaultExt, "log");
        EXPECT_EQ(Asked.Asked[0].InitialFolder, GetUserDocumentsFolder());
        EXPECT_EQ(Summary.edtLogFile->text().toStdString(), Dir.File("run.log"));
    }
    // The URL page's download file: the kind's files, from the folder of the name shown.
    {
        SaveQuestions Asked(Dir.File("got.csv"));
        TOpenUrlDlg Url;
        Url.SourceType = "Csv";
        Url.edtSaveToFileName->setText(QString::fromStdString(Dir.File("old.csv")));
        Url.btnSaveToFileName->click();
        ASSERT_EQ(Asked.Asked.size(), 1u);
        EXPECT_EQ(Asked.Asked[0].Filter, "CSV files (*.csv)|*.csv|All files (*.*)|*.*");
        EXPECT_EQ(Asked.Asked[0].DefaultExt, "csv");
        EXPECT_EQ(Asked.Asked[0].InitialFolder, Dir.Path().string());
        EXPECT_EQ(Url.edtSaveToFileName->text().toStdString(), Dir.File("got.csv"));
    }
    // A cancelled question keeps the name.
    {
        SaveQuestions Asked("");
        TSimpleSummaryDlg Summary;
        const QString Before = Summary.edtLogFile->text();
        Summary.btnLogFile->click();
        EXPECT_EQ(Summary.edtLogFile->text(), Before);
    }
    // The target page's SQL file, usable only when the script is chosen.
    {
        SaveQuestions Asked(Dir.File("load.sql"));
        TSetTableDlg Target;
        EXPECT_FALSE(Target.btnSqlFile->isEnabled());
        Target.rbSqlFile->setChecked(true);
        Target.rgSaveToClick();
        ASSERT_TRUE(Target.btnSqlFile->isEnabled());
        Target.btnSqlFile->click();
        ASSERT_EQ(Asked.Asked.size(), 1u);
        EXPECT_EQ(Asked.Asked[0].Filter, "SQL files (*.sql)|*.sql");
        EXPECT_EQ(Asked.Asked[0].DefaultExt, "sql");
        EXPECT_EQ(Asked.Asked[0].InitialFolder, GetUserDocumentsFolder());
        EXPECT_EQ(Target.edtSqlFile->text().toStdString(), Dir.File("load.sql"));
        Target.rbDatabaseTable->setChecked(true);
        Target.rgSaveToClick();
        EXPECT_FALSE(Target.btnSqlFile->isEnabled());
    }
}

TEST_F(PageControlsTest, TheTargetPageNamesItsRefreshHintsItsFileAndShowsTheStoredEncoding) {
    TSetTableDlg Target;
    EXPECT_EQ(Target.btnRefreshTables->text().toStdString(), "Refresh");
    EXPECT_FALSE(Target.btnRefreshTables->icon().isNull());
    EXPECT_EQ(Target.btnRefreshTables->toolTip().toStdString(), "Refresh Tables");
    // The hint is no folder or file a user could take for the value.
    const std::string Hint = Target.edtSqlFile->placeholderText().toStdString();
    EXPECT_FALSE(Hint.empty());
    EXPECT_EQ(Hint.find('/'), std::string::npos) << Hint;
    EXPECT_EQ(Hint.find(GetUserDocumentsFolder()), std::string::npos) << Hint;
    EXPECT_TRUE(Target.edtSqlFile->text().isEmpty());

    const std::string First = Target.cbbEncoding->itemText(0).toStdString();
    struct TCase {
        std::string Stored;
        std::string Shown;
    };
    const TCase Cases[] = {
        {"", First},
        {EncodingDisplayName("utf8"), EncodingDisplayName("utf8")},
        {"utf8", EncodingDisplayName("utf8")},
        {"CP1250", EncodingDisplayName("cp1250")},
        {"x-made-up", "x-made-up"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Stored);
        TSetTableDlg Page;
        Page.ShowSqlEncoding(Case.Stored);
        EXPECT_EQ(Page.cbbEncoding->currentText().toStdString(), Case.Shown);
    }
}

TEST_F(PageControlsTest, TheUrlPageLabelsTakeOnlyTheirTextsWidth) {
    TOpenUrlDlg Url;
    Url.SourceType = "Csv";
    Url.resize(720, 540);
    Url.show();
    QApplication::processEvents();
    auto* SaveTo = Url.findChild<QLabel*>("lblSaveTo");
    ASSERT_NE(SaveTo, nullptr);
    // The value column starts right after the widest label, whatever the window's width.
    const int Gap = Url.edtUrl->geometry().left() - SaveTo->geometry().left();
    EXPECT_LE(Gap, SaveTo->sizeHint().width() + 20) << "label column " << Gap;
    EXPECT_GT(Url.edtSaveToFileName->width(), 300);
}

TEST_F(PageControlsTest, TheRunPageOfASetLeavesItsRoomToTheMemo) {
    auto Kind = TConvertTypeOptions::CreateByConvertType("TablesToFiles");
    TOutputAllDlg Page(*Kind);
    Page.resize(720, 540);
    Page.show();
    QApplication::processEvents();
    const int Labels = Page.lblNotify->height() + Page.lblMessage->height() +
                       Page.lblBatchMessage->height() + Page.lblBatchNotify->height();
    EXPECT_GT(Page.memOutput->height(), 2 * Labels) << "memo " << Page.memOutput->height();
    // A notice of three lines gets them.
    Page.lblBatchNotify->setText("first line\nsecond line\nthird line");
    QApplication::processEvents();
    EXPECT_GE(Page.lblBatchNotify->height(), 3 * Page.lblBatchNotify->fontMetrics().lineSpacing());
    EXPECT_LE(Page.lblBatchNotify->height(), 56);
}

TEST_F(PageControlsTest, AnEmptyTextPageHasNoGridAndShowsTheFilesFirstLinesWhole) {
    TOpenTxtDlg Page;
    EXPECT_EQ(Page.grdSheet->rowCount(), 0);
    EXPECT_EQ(Page.grdSheet->columnCount(), 0);
    std::string Text;
    for (int Line = 1; Line <= 12; ++Line)
        Text += "value " + std::to_string(Line) + ";" + std::string(Line * 10, 'x') + "\r\n";
    testsupport::WriteFile(Dir.File("wide.csv"), Text);
    Page.edtDataFile->setText(QString::fromStdString(Dir.File("wide.csv")));
    Page.resize(Page.sizeHint());
    Page.show();
    Page.ShowFileHead();
    QApplication::processEvents();
    // Ten lines are read; each of them is shown whole in height, beside the scroll bar.
    QPlainTextEdit& Memo = *Page.memFileData;
    EXPECT_EQ(Memo.document()->blockCount(), 10);
    EXPECT_EQ(Memo.verticalScrollBar()->value(), 0);
    const QRect Box = Memo.cursorRect(QTextCursor(Memo.document()->findBlockByNumber(9)));
    EXPECT_LE(Box.bottom(), Memo.viewport()->height()) << "the tenth line is cut";
}

TEST(MakeMatchName, SeparatorsBecomeUnderscoresAndBracketsGo) {
    const struct {
        const char* Name;
        const char* Made;
    } Cases[] = {
        {"plain", "plain"},
        {"a.b:c\\d/e", "a_b_c_d_e"},
        {"(total) [sum] {x}", "total sum x"},
        {"price (EUR).net", "price EUR_net"},
        {"", ""},
        {"..", "__"},
        {"()[]{}", ""},
        {"Ünï.cödé", "Ünï_cödé"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(MakeMatchName(Case.Name), Case.Made) << Case.Name;
}

// Issue 105: the window's Next took a load's SQL file named as the task's own data file, and the
// run then wrote the script over it (KestrovaCmd refused the same session). The target page
// refuses it by the command line's own check, for every kind that loads a table from files: a
// file kind's SourceFile, a folder kind's DataFolder files.
TEST_F(PageControlsTest, TheTargetPageRefusesAScriptOverTheDataTheTaskReads) {
    const std::string In = Dir.Path().string() + "/in";
    std::filesystem::create_directories(In);
    const std::string Data = In + "/wb.csv";
    testsupport::WriteFile(Data, "ID\n1\n");
    for (const auto& Entry : KnownSessionFileSettings()) {
        const std::string& Kind = Entry.ConvertType;
        if (!Kind.ends_with("ToTable"))
            continue;
        SCOPED_TRACE(Kind);
        auto Session = NewSession(Kind, "Table");
        const bool Folder = Kind.find("SetTo") != std::string::npos;
        if (Folder) {
            auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
            auto& Choice = dynamic_cast<TFolderChoiceOptions&>(Set.GetChoiceOptions());
            Choice.DataFolder = In;
            Choice.Filter = "*.*";
            Choice.Rescan();
            ASSERT_EQ(Choice.GetFiles().size(), 1u);
        } else {
            dynamic_cast<TFileSourceOptions&>(Session->GetSourceSetOptions().GetSourceOptions())
                .SetFileName(Data);
        }
        TSetTableDlg Page;
        Page.Session = Session.get();
        Page.cbbDestTable->addItem("T");
        Page.cbbDestTable->setCurrentIndex(Page.cbbDestTable->count() - 1);
        Page.cbbLoadType->setCurrentIndex(0);
        Page.rbSqlFile->setChecked(true);
        Page.rgSaveToClick();
        Page.edtSqlFile->setText(QString::fromStdString(Data));
        Prompt->ExpectMessage("SaveToSqlFile names the file " + Data + " that " +
                              (Folder ? "DataFolder holds" : "SourceFile names") +
                              ": the run would write over the data it reads: choose another "
                              "SQL file.");
        EXPECT_FALSE(Page.CheckInput());
        EXPECT_EQ(testsupport::ReadFile(Data), "ID\n1\n");
    }
}
