// Guards the spreadsheet source page offscreen: the sheet list with "All", the header guess, the
// record count and the ten-row preview read by the run's own reader, its checks, the options it
// stores, and XLSX and XLS tasks built, run into the stand-in, reopened and saved unchanged.
#include "ui/pages/source/UOpenExcelDlg.h"

#include "ui/base/UGuardedSlots.h"

#include "core/options/source/UExcelSourceOptions.h"
#include "core/app/UExceptionReport.h"
#include "core/records/UDataReader.h"
#include "tests/files/SpreadsheetFixtures.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using uitest::IniKeys;

namespace {

const std::string Sheets = std::string(KESTROVA_TEST_DATA) + "/sheets/";
/// The list's first entry, which reads every sheet (Sheet=All).
const std::string EverySheet = "All";
/// The entry of a Sheet setting: every sheet for "All", else the sheet's name.
std::string EntryOf(const std::string& Setting) {
    return Setting == "All" ? EverySheet : Setting;
}

class OpenExcelPageTest : public uitest::SourcePageTest {
protected:
    static void ChooseSheet(TOpenExcelDlg& Page, const std::string& Sheet) {
        uitest::ChooseEntry(*Page.cbbSheet, Sheet);
    }
    static std::vector<std::string> Entries(const QComboBox& Box) {
        std::vector<std::string> Items;
        for (int Index = 0; Index < Box.count(); ++Index)
            Items.push_back(Box.itemText(Index).toStdString());
        return Items;
    }
    static std::string Heading(const QTableWidget& Grid, int Column) {
        const QTableWidgetItem* Item = Grid.horizontalHeaderItem(Column);
        return Item ? Item->text().toStdString() : "<none>";
    }
    /// A book with a sheet "First" of one row and a sheet called "All" of two.
    static void WriteFirstAndAllBook(const std::string& Book) {
        sheettest::WriteBook(Book, {{"First", {{"ID", "V"}, {"one", "a"}}},
                                    {"All", {{"ID", "V"}, {"two", "b"}, {"three", "c"}}}});
    }
    /// A wizard of a workbook-into-table task, on options this test keeps.
    std::unique_ptr<TConvertWizard> NewWorkbookWizard() {
        WizardOptions = uitest::FileTaskOptions("ExcelToTable");
        return TConvertWizardFactory::NewWizard(*WizardOptions);
    }
    std::unique_ptr<TConvertTypeOptions> WizardOptions;
};

} // namespace

TEST_F(OpenExcelPageTest, TheSheetChoiceGuessesTheHeaderAndPreviewsWhatTheRunReads) {
    for (const char* Book : {"staff.xlsx", "staff.xls"}) {
        SCOPED_TRACE(Book);
        auto Options = TConvertTypeOptions::CreateByConvertType("ExcelToTable");
        Options->SourceStoreType = "File";
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
            auto& Page = dynamic_cast<TOpenExcelDlg&>(*Wizard->CurrentPage());
            EXPECT_FALSE(Page.edtDataFile->isReadOnly());
            EXPECT_EQ(Page.cbbSheet->count(), 0);
            EXPECT_FALSE(Page.chkHeader->isChecked());
            ChooseFile(Page, Sheets + Book);
            EXPECT_EQ(Entries(*Page.cbbSheet),
                      (std::vector<std::string>{EverySheet, "Staff", "Contractors", "Codes"}));
            EXPECT_EQ(Page.cbbSheet->currentText().toStdString(), "Staff");
            EXPECT_TRUE(Page.chkHeader->isChecked()) << "EMP_ID ends in ID";
            EXPECT_EQ(Page.lblRows->text().toStdString(), "25 Rows");
            EXPECT_EQ(Page.grdSheet->columnCount(), 3);
            EXPECT_EQ(Page.grdSheet->rowCount(), 10);
            EXPECT_EQ(Heading(*Page.grdSheet, 1), "EMP_NAME");
            EXPECT_EQ(Cell(*Page.grdSheet, 0, 0), "1");
            EXPECT_EQ(Cell(*Page.grdSheet, 9, 1), "person 10");

            // A sheet whose first row names nothing turns the header off by itself.
            ChooseSheet(Page, "Codes");
            EXPECT_FALSE(Page.chkHeader->isChecked());
            EXPECT_EQ(Page.lblRows->text().toStdString(), "3 Rows");
            EXPECT_EQ(Cell(*Page.grdSheet, 0, 1), "alpha");

            // Every sheet, one after another, counted together: 25 + 4 + 2 under the header.
            ChooseSheet(Page, EverySheet);
            EXPECT_TRUE(Page.chkHeader->isChecked());
            EXPECT_EQ(Page.lblRows->text().toStdString(), "31 Rows");
            EXPECT_EQ(Cell(*Page.grdSheet, 0, 2), "Lyon");
            // The user's own click: the header row becomes a record of each sheet.
            Page.chkHeader->click();
            EXPECT_EQ(Page.lblRows->text().toStdString(), "34 Rows");
            EXPECT_EQ(Cell(*Page.grdSheet, 0, 0), "EMP_ID");
            EXPECT_EQ(Heading(*Page.grdSheet, 0), "");

            // The run's reader was set up by the preview: it reads what the page showed.
            auto& Source = dynamic_cast<TExcelSourceOptions&>(
                Wizard->GetSession().GetSourceSetOptions().GetSourceOptions());
            TDataReader& Reader = *Source.GetDataReader();
            Reader.Open();
            EXPECT_EQ(Reader.GetRecordCount(), 34);
            Reader.Close();
            Page.btnCancel->click();
            return Window.result();
        });
        Wizard->Execute();
    }
}

// A sheet called All could not be chosen alone, and then stood in the list as a second "All": the
// first entry reads every sheet and the sheet is shown quoted, as a session names it. Each entry is
// its own choice, in both workbook formats: the page previews the sheet so called, stores it as a
// sheet's name (saved between quotes), and a task naming it opens on its entry, while the first
// entry still reads every sheet.
TEST_F(OpenExcelPageTest, ASheetCalledAllIsItsOwnEntryBesideEverySheet) {
    for (const char* Ext : {"xlsx", "xls"}) {
        SCOPED_TRACE(Ext);
        const std::string Book = Dir.File(std::string("named_all.") + Ext);
        WriteFirstAndAllBook(Book);
        auto Wizard = NewWorkbookWizard();
        Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
            auto& Page = dynamic_cast<TOpenExcelDlg&>(*Wizard->CurrentPage());
            ChooseFile(Page, Book);
            EXPECT_EQ(Entries(*Page.cbbSheet),
                      (std::vector<std::string>{EverySheet, "First", "'All'"}));
            Page.cbbSheet->setCurrentIndex(2);
            emit Page.cbbSheet->activated(2);
            EXPECT_EQ(Page.lblRows->text().toStdString(), "2 Rows");
            EXPECT_EQ(Cell(*Page.grdSheet, 0, 1), "b");
            auto& Source = dynamic_cast<TExcelSourceOptions&>(
                Wizard->GetSession().GetSourceSetOptions().GetSourceOptions());
            Page.SavePage();
            EXPECT_EQ(Source.GetSheet(), "All");
            EXPECT_FALSE(Source.ReadsAllSheets());
            EXPECT_EQ(Source.DataSetName, "All");
            // The summary names the sheet as a session does, apart from every sheet.
            EXPECT_EQ(Source.GetSourceName(), Book + " sheet: 'All'");
            const std::string Task = Dir.File(std::string("named_all_") + Ext + ".xlf");
            Source.SaveToFile(Task, "Load");
            EXPECT_EQ(IniFile(Task).ReadString("Load", "Sheet"), "'All'");

            // The task naming the sheet opens on its entry.
            Page.FromSession = true;
            Page.LoadPage();
            EXPECT_EQ(Page.cbbSheet->currentIndex(), 2);
            EXPECT_EQ(Page.lblRows->text().toStdString(), "2 Rows");

            // The first entry reads every sheet, under one header each: 1 + 2 rows.
            uitest::ChooseEntry(*Page.cbbSheet, EverySheet);
            EXPECT_EQ(Page.cbbSheet->currentIndex(), 0);
            EXPECT_EQ(Page.lblRows->text().toStdString(), "3 Rows");
            Page.SavePage();
            EXPECT_TRUE(Source.ReadsAllSheets());
            EXPECT_EQ(Source.GetSourceName(), Book + " sheet: All");
            Source.SaveToFile(Task, "Load");
            EXPECT_EQ(IniFile(Task).ReadString("Load", "Sheet"), "All");
            Page.btnCancel->click();
            return Window.result();
        });
        Wizard->Execute();
    }
}

// Issue 105: "All" typed with its quotes into the sheet box named a sheet called "All" with its
// quotes. A typed name is read as a session's Sheet is: one pair of quotes around it is taken
// off, so "All" or 'all' typed is the sheet called All, never every sheet; a name typed with a
// quote at one end alone is refused at Next as the session's key is.
TEST_F(OpenExcelPageTest, ATypedNameInQuotesIsReadAsASessionReadsIt) {
    const std::string Book = Dir.File("typed_all.xlsx");
    WriteFirstAndAllBook(Book);
    auto Wizard = NewWorkbookWizard();
    Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
        auto& Page = dynamic_cast<TOpenExcelDlg&>(*Wizard->CurrentPage());
        ChooseFile(Page, Book);
        auto& Source = dynamic_cast<TExcelSourceOptions&>(
            Wizard->GetSession().GetSourceSetOptions().GetSourceOptions());
        QLineEdit& Edit = *Page.cbbSheet->lineEdit();
        const auto Type = [&](const char* Typed) {
            Edit.setFocus();
            Edit.selectAll();
            QTest::keyClicks(&Edit, Typed);
            emit Edit.editingFinished();
        };
        for (const char* Typed : {"\"All\"", "'all'"}) {
            SCOPED_TRACE(Typed);
            Type(Typed);
            EXPECT_EQ(Page.lblRows->text().toStdString(), "2 Rows");
            EXPECT_EQ(Cell(*Page.grdSheet, 0, 1), "b");
            EXPECT_TRUE(Page.CheckInput());
            Page.SavePage();
            EXPECT_EQ(Source.GetSheet(), Typed[0] == '"' ? "All" : "all");
            EXPECT_FALSE(Source.ReadsAllSheets());
        }
        // The word alone is every sheet: 1 + 2 rows.
        Type("All");
        EXPECT_EQ(Page.lblRows->text().toStdString(), "3 Rows");
        Page.SavePage();
        EXPECT_TRUE(Source.ReadsAllSheets());
        for (const char* Typed : {"\"First", "First'"}) {
            SCOPED_TRACE(Typed);
            Prompt->ExpectError("No Sheet \"" + std::string(Typed) + "\" in " + Book +
                                ": the key Sheet names no sheet of the workbook");
            Type(Typed);
            Prompt->ExpectMessage("Sheet=" + std::string(Typed) +
                                  " has a quote at one end but not at the other: give the name "
                                  "between a pair of quotes, or without quotes");
            EXPECT_FALSE(Page.CheckInput());
            EXPECT_TRUE(Prompt->IsDone()) << testing::PrintToString(Prompt->GetAsked());
        }
        Page.btnCancel->click();
        return Window.result();
    });
    Wizard->Execute();
}

TEST_F(OpenExcelPageTest, NextChecksTheFileAndStoresTheSheetAndHeader) {
    SOURCE_PAGE_NEEDS_DB();
    RunWizard("ExcelToTable", "", [&](TConvertWizard& Wizard) {
        auto& Page = PageAs<TOpenExcelDlg>(Wizard);
        Prompt->ExpectMessage("Please select data file.");
        Click(Page, "btnNext");
        const std::string Missing = Dir.File("nowhere.xlsx");
        Prompt->ExpectMessage("Excel File: \"" + Missing + "\" not exists.");
        ChooseFile(Page, Missing);
        EXPECT_EQ(Page.cbbSheet->count(), 0);
        Prompt->ExpectMessage("Excel File: \"" + Missing + "\" not exists.");
        Click(Page, "btnNext");
        EXPECT_EQ(Wizard.CurrentPage(), &Page);

        ChooseFile(Page, Sheets + "staff.xlsx");
        ChooseSheet(Page, "Contractors");
        Click(Page, "btnNext");
        EXPECT_NE(Wizard.CurrentPage(), &Page);
        auto& Source = dynamic_cast<TExcelSourceOptions&>(SourceOptions(Wizard));
        EXPECT_EQ(Source.GetFileName(), Sheets + "staff.xlsx");
        EXPECT_EQ(Source.GetSheet(), "Contractors");
        EXPECT_TRUE(Source.Header);
        EXPECT_EQ(Source.DataSetName, "Contractors");
        EXPECT_EQ(Source.ColumnNames, (std::vector<std::string>{"EMP_ID", "EMP_NAME", "CITY"}));

        // Back and a new workbook: the sheets of the old one go.
        Click(*Wizard.CurrentPage(), "btnBack");
        ASSERT_EQ(Wizard.CurrentPage(), &Page);
        testsupport::WriteFile(Dir.File("copy.xls"), testsupport::ReadFile(Sheets + "staff.xls"));
        ChooseFile(Page, Dir.File("copy.xls"));
        EXPECT_EQ(Page.cbbSheet->currentText().toStdString(), "Staff");
        ChooseSheet(Page, EverySheet);
        Click(Page, "btnNext");
        EXPECT_EQ(Source.GetSheet(), "All");
        EXPECT_EQ(Source.DataSetName, "copy") << "All names the item after the workbook";
        Click(*Wizard.CurrentPage(), "btnCancel");
    });
}

// A sheet name typed with keys stays as typed, even where it starts a sheet's name.
TEST_F(OpenExcelPageTest, ATypedSheetNameIsKeptAsTyped) {
    SOURCE_PAGE_NEEDS_DB();
    RunWizard("ExcelToTable", "", [&](TConvertWizard& Wizard) {
        auto& Page = PageAs<TOpenExcelDlg>(Wizard);
        ChooseFile(Page, Sheets + "staff.xlsx");
        ASSERT_NE(Page.cbbSheet->findText("Staff"), -1);
        // Shown and active: the sheet box takes the focus, where a completion would act.
        QWidget& Window = *Page.window();
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 5000));
        for (const char* Typed : {"Staf", "cont"}) {
            QLineEdit& Edit = *Page.cbbSheet->lineEdit();
            Edit.setFocus();
            Edit.selectAll();
            QTest::keyClicks(&Edit, Typed);
            EXPECT_EQ(Page.cbbSheet->currentText().toStdString(), Typed);
        }
        // Leaving the box takes the typed name, which names no sheet.
        Prompt->ExpectError("No Sheet \"cont\" in " + Sheets +
                            "staff.xlsx: the key Sheet names no sheet of the workbook");
        Click(Page, "btnCancel");
    });
}

TEST_F(OpenExcelPageTest, WorkbookTasksRunIntoATableAndReopenUnchanged) {
    SOURCE_PAGE_NEEDS_DB();
    struct Case {
        const char* Book;
        const char* Sheet;
        const char* IdType;
        std::vector<std::vector<std::string>> Expected;
        int64_t Count;
        int64_t RowsShown; ///< the page counts the rows of every sheet, loaded or not
    };
    const std::vector<Case> Cases = {
        // Every sheet by its header: the codes sheet, of other columns, is refused row by row.
        {"staff.xlsx",
         "All",
         "VARCHAR2(20)",
         {{"1", "person 1", "Lyon"}, {"101", "contractor 1", "Lyon"}},
         29,
         31},
        {"staff.xls",
         "Staff",
         "NUMBER(10)",
         {{"1", "person 1", "Lyon"}, {"25", "person 25", "Oslo"}},
         25,
         25},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Book);
        DropTable();
        Exec("create table " + Table + " (EMP_ID " + Item.IdType +
             ", EMP_NAME VARCHAR2(40), CITY VARCHAR2(20))");
        SavedFile = Dir.File(std::string("built_") + Item.Book + ".xlf");
        RunWizard("ExcelToTable", "", [&](TConvertWizard& Wizard) {
            auto& Page = PageAs<TOpenExcelDlg>(Wizard);
            ChooseFile(Page, Sheets + Item.Book);
            ChooseSheet(Page, EntryOf(Item.Sheet));
            ASSERT_TRUE(Page.chkHeader->isChecked());
            Click(Page, "btnNext");
            FinishIntoTable(Wizard, true, Item.Count != Item.RowsShown);
        });
        const auto Loaded = Rows("select count(*) from " + Table);
        ASSERT_EQ(Loaded.size(), 1u);
        EXPECT_EQ(Loaded[0][0], std::to_string(Item.Count)) << RunMemo;
        for (const auto& Row : Item.Expected)
            EXPECT_EQ(Rows("select EMP_ID, EMP_NAME, CITY from " + Table + " where EMP_NAME = '" +
                           Row[1] + "'"),
                      (std::vector<std::vector<std::string>>{Row}));
        EXPECT_NE(RunMemo.find("Total Convert Records: " + std::to_string(Item.Count)),
                  std::string::npos)
            << RunMemo;

        // Reopened: the page shows the stored sheet and header, and the task saves the same.
        IniFile Built(SavedFile);
        EXPECT_EQ(Built.ReadString("Load", "Sheet", ""), Item.Sheet);
        EXPECT_EQ(Built.ReadString("Load", "Header", ""), "1");
        const std::string First = SavedFile;
        SavedFile = Dir.File(std::string("again_") + Item.Book + ".xlf");
        RunWizard("ExcelToTable", First, [&](TConvertWizard& Wizard) {
            auto& Page = PageAs<TOpenExcelDlg>(Wizard);
            EXPECT_EQ(Page.edtDataFile->text().toStdString(), Sheets + Item.Book);
            EXPECT_EQ(Page.cbbSheet->currentText().toStdString(), EntryOf(Item.Sheet));
            EXPECT_TRUE(Page.chkHeader->isChecked());
            EXPECT_EQ(Page.lblRows->text().toStdString(), std::to_string(Item.RowsShown) + " Rows");
            Click(Page, "btnNext");
            FinishIntoTable(Wizard, false);
        });
        EXPECT_EQ(IniKeys(SavedFile), IniKeys(First));
    }
}

TEST_F(OpenExcelPageTest, AStoredHeaderAndSheetWinOverTheGuess) {
    SOURCE_PAGE_NEEDS_DB();
    Exec("create table " + Table +
         " (EMP_ID VARCHAR2(20), EMP_NAME VARCHAR2(40), CITY VARCHAR2(20))");
    const std::string Task = Dir.File("task.xlf");
    testsupport::WriteFile(Task,
                           "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
                           "SourceStoreType=File\nSourceFile=" +
                               Sheets + "staff.xlsx\nSheet=staff\nHeader=0\nDestSchema=" + Db.User +
                               "\nDestTable=" + Table +
                               "\nLoadType=0\nSaveTo=Database Table\nLoadRowsType=All\n");
    RunWizard("ExcelToTable", Task, [&](TConvertWizard& Wizard) {
        auto& Page = PageAs<TOpenExcelDlg>(Wizard);
        EXPECT_EQ(Page.cbbSheet->currentText().toStdString(), "staff");
        EXPECT_FALSE(Page.chkHeader->isChecked()) << "the task's header, not the guess";
        EXPECT_EQ(Page.lblRows->text().toStdString(), "26 Rows");
        EXPECT_EQ(Page.grdSheet->item(0, 0)->text().toStdString(), "EMP_ID");
        Click(Page, "btnNext");
        auto& Source = dynamic_cast<TExcelSourceOptions&>(SourceOptions(Wizard));
        EXPECT_EQ(Source.GetSheet(), "staff");
        EXPECT_FALSE(Source.Header);
        Click(*Wizard.CurrentPage(), "btnCancel");
    });
}

// A task whose quoted Sheet="All" named no sheet of the workbook opened on every
// sheet, which its run then loaded, where the command line refuses the task. In either workbook
// format, with either quote, opening the task says the sheet named is missing, as the command line
// does (as for any other missing name); the page keeps the name, never every sheet, until the
// user chooses the first entry.
TEST_F(OpenExcelPageTest, AQuotedAllNamingNoSheetIsSaidMissingNeverEverySheet) {
    SOURCE_PAGE_NEEDS_DB();
    for (const char* Ext : {"xlsx", "xls"})
        for (const char* Stored : {"\"All\"", "'all'"}) {
            SCOPED_TRACE(std::string(Ext) + " Sheet=" + Stored);
            const std::string Book = Sheets + "staff." + Ext;
            const std::string Task = Dir.File("missing_all.xlf");
            testsupport::WriteFile(Task, "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\n"
                                         "DestType=Table\nSourceStoreType=File\nSourceFile=" +
                                             Book + "\nSheet=" + Stored +
                                             "\nHeader=1\nDestSchema=" + Db.User +
                                             "\nDestTable=" + Table +
                                             "\nLoadType=0\nSaveTo=Database Table\n"
                                             "LoadRowsType=All\n");
            const std::string Said = std::string("No Sheet \"") +
                                     (Stored[0] == '"' ? "All" : "all") + "\" in " + Book +
                                     ": the key Sheet names no sheet of the workbook";
            // Opened as the main window opens a task: the refusal is the error box.
            Prompt->ExpectError(Said);
            RunGuarded([&] {
                auto Options = uitest::FileTaskOptions("ExcelToTable");
                TConvertWizardFactory::NewWizard(*Options)->ExecuteSessionFile(Task);
            });
            EXPECT_TRUE(Prompt->IsDone()) << testing::PrintToString(Prompt->GetAsked());

            // The page itself: the name stays a name, its preview refused, what it stores too.
            auto Options = uitest::FileTaskOptions("ExcelToTable");
            auto Wizard = TConvertWizardFactory::NewWizard(*Options);
            Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
                auto& Page = dynamic_cast<TOpenExcelDlg&>(*Wizard->CurrentPage());
                ChooseFile(Page, Book);
                auto& Source = dynamic_cast<TExcelSourceOptions&>(
                    Wizard->GetSession().GetSourceSetOptions().GetSourceOptions());
                Source.LoadFromFile(Task, "Load");
                EXPECT_FALSE(Source.ReadsAllSheets());
                Page.FromSession = true;
                try {
                    Page.LoadPage();
                    ADD_FAILURE() << "every sheet previewed: "
                                  << Page.lblRows->text().toStdString();
                } catch (const std::exception& Error) {
                    EXPECT_EQ(Error.what(), Said);
                }
                // Next stores the name, and its reading is refused the same way.
                try {
                    Page.SavePage();
                    ADD_FAILURE() << "stored without a word";
                } catch (const std::exception& Error) {
                    EXPECT_EQ(Error.what(), Said);
                }
                EXPECT_FALSE(Source.ReadsAllSheets());
                EXPECT_EQ(Source.GetSheet(), Stored[0] == '"' ? "All" : "all");
                // The first entry, chosen, is every sheet.
                uitest::ChooseEntry(*Page.cbbSheet, "All");
                EXPECT_EQ(Page.lblRows->text().toStdString(), "31 Rows");
                Page.SavePage();
                EXPECT_TRUE(Source.ReadsAllSheets());
                Page.btnCancel->click();
                return Window.result();
            });
            Wizard->Execute();
        }
}

TEST_F(OpenExcelPageTest, AfterAWebAddressTheFileIsFixedAndNotChecked) {
    auto Options = TConvertTypeOptions::CreateByConvertType("ExcelToTable");
    Options->SourceStoreType = "Url";
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    auto& Page = dynamic_cast<TOpenExcelDlg&>(Wizard->GetPage(1));
    Page.LoadPage();
    EXPECT_TRUE(Page.edtDataFile->isReadOnly());
    EXPECT_FALSE(Page.btnDataFile->isEnabled());
    EXPECT_TRUE(Page.CheckInput()) << "no message for the file a download brings";
}

// A sheet whose first row names its columns with words of its own ("ITEM", "QTY") over figures
// has its header guessed; when the user unticks it, the names row is loaded as data, and its
// text that a number column cannot take is one rejected row with its reason in the log, and no
// error report is offered.
TEST_F(OpenExcelPageTest, NamesOverFiguresAreAHeaderAndABadValueIsOnlyARejectedRow) {
    SOURCE_PAGE_NEEDS_DB();
    Exec("create table " + Table + " (ITEM VARCHAR2(20), QTY NUMBER(10))");
    const std::string Book = Dir.File("stock.xlsx");
    sheettest::WriteBook(Book, {{"Stock", {{"ITEM", "QTY"}, {"pen", "#5"}, {"ink", "#7"}}}});
    bool Guessed = false;
    RunWizard("ExcelToTable", "", [&](TConvertWizard& Wizard) {
        auto& Page = PageAs<TOpenExcelDlg>(Wizard);
        ChooseFile(Page, Book);
        Guessed = Page.chkHeader->isChecked();
        if (Guessed)
            Page.chkHeader->click();
        Click(Page, "btnNext");
        FinishIntoTable(Wizard, true, true);
    });
    EXPECT_TRUE(Guessed) << "the header was not guessed";
    EXPECT_EQ(Rows("select ITEM, QTY from " + Table + " order by QTY"),
              (uitest::TRows{{"pen", "5"}, {"ink", "7"}}))
        << RunMemo;
    EXPECT_NE(RunMemo.find("'QTY' is not a valid number"), std::string::npos) << RunMemo;
    EXPECT_FALSE(TExceptionStat::HasErrors()) << "the error report would be offered";
}
