// Guards the text source page offscreen: a file whose first rows need no quotes, but a later row
// quotes a value holding the delimiter, is shown quoted by the double quotation mark, with that
// value whole in its column; a quote the user chose stays for the load.
#include "ui/pages/source/UOpenTxtDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "files/UFilesRegistration.h"
#include "platform/text/Paths.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class OpenTxtPageTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
    }
    /// The wizard's text page after Data is typed into its file box and the box is left.
    static TOpenTxtDlg& TypedFile(TConvertWizard& Wizard, const std::string& Data) {
        auto& Page = dynamic_cast<TOpenTxtDlg&>(*Wizard.CurrentPage());
        Page.edtDataFile->setText(QString::fromStdString(Data));
        Page.edtDataFile->setModified(true);
        emit Page.edtDataFile->editingFinished();
        return Page;
    }
    /// A CSV-to-table wizard whose text page gets Data typed in: Before runs ahead of the typing
    /// (questions it brings), Check plays the user on the page, then the wizard is cancelled.
    void OnTypedCsv(const std::string& Data, const std::function<void()>& Before,
                    const std::function<void(TOpenTxtDlg&, QDialog&)>& Check) {
        auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
            Before();
            auto& Page = TypedFile(*Wizard, Data);
            Check(Page, Window);
            Page.btnCancel->click();
            return Window.result();
        });
        Wizard->Execute();
    }
    testsupport::TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
};

/// The texts of a grid row.
std::vector<std::string> RowTexts(const QTableWidget& Grid, int Row) {
    std::vector<std::string> Texts;
    for (int Column = 0; Column < Grid.columnCount(); ++Column)
        Texts.push_back(Grid.item(Row, Column) ? Grid.item(Row, Column)->text().toStdString() : "");
    return Texts;
}

} // namespace

TEST_F(OpenTxtPageTest, AQuoteOpeningAValueOfALaterRowIsTheDefaultQuote) {
    const std::string Data = Dir.File("orders.csv");
    testsupport::WriteFile(Data, "ID,Customer Name,Order Date,Amount,Note\r\n"
                                 "1,Zo\xC3\xAB M\xC3\xBCller,2024-01-15,1234.56,plain\r\n"
                                 "2,\"Smith, John\",2024-02-29,-0.5,\"has \"\"quotes\"\"\"\r\n");
    auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
        auto& Page = TypedFile(*Wizard, Data);
        EXPECT_EQ(Page.cbbQuote->currentText().toStdString(), "\"");
        EXPECT_EQ(Page.cbbDelimiter->currentText().toStdString(), ",");
        EXPECT_TRUE(Page.chkHeader->isChecked());
        QTableWidget& Grid = *Page.grdSheet;
        EXPECT_EQ(Grid.columnCount(), 5);
        EXPECT_EQ(Grid.rowCount(), 2);
        if (Grid.rowCount() == 2)
            EXPECT_EQ(RowTexts(Grid, 1), (std::vector<std::string>{"2", "Smith, John", "2024-02-29",
                                                                   "-0.5", "has \"quotes\""}));

        // The user's choice of no quote stays, and the preview follows it.
        Page.cbbQuote->setCurrentText("");
        emit Page.cbbQuote->activated(Page.cbbQuote->currentIndex());
        EXPECT_EQ(Page.cbbQuote->currentText().toStdString(), "");
        if (Grid.rowCount() == 2)
            EXPECT_EQ(RowTexts(Grid, 1)[1], "\"Smith");
        Page.btnCancel->click();
        return Window.result();
    });
    Wizard->Execute();
}

// A "|" file whose texts hold commas is shown split on the bar, and a first line of names over
// numbers or dates is taken for the header, whatever the names end in.
TEST_F(OpenTxtPageTest, TheDelimiterAndTheHeaderAreGuessedFromTheLinesBelowTheFirst) {
    std::string Wide = "c0";
    std::string Figures = "0";
    for (int Column = 1; Column < 1100; ++Column) {
        Wide += ",c" + std::to_string(Column);
        Figures += "," + std::to_string(Column);
    }
    struct TCase {
        const char* File;
        std::string Text;
        const char* Delimiter;
        bool Header;
        int Columns;
        std::vector<std::string> FirstRow; // of the grid
        const char* SecondName;            // heading the grid's second column, with a header
    };
    const TCase Cases[] = {
        {"notes.txt",
         "1|Smith, John|2023-01-02\n2|Doe, Jane, Dr.|2024-02-03\n3|Roe|2025-03-04\n",
         "|",
         false,
         3,
         {"1", "Smith, John", "2023-01-02"},
         ""},
        {"sales.csv",
         "region,units,price\nnorth,10,2.5\nsouth,7,3\n",
         ",",
         true,
         3,
         {"north", "10", "2.5"},
         "units"},
        {"dated.txt",
         "who|when|note\nann|2024-01-15|a, b\nbob|2024-02-01|c\n",
         "|",
         true,
         3,
         {"ann", "2024-01-15", "a, b"},
         "when"},
        {"wide.csv", Wide + "\n" + Figures + "\n", ",", true, 1100, {}, "c1"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.File);
        const std::string Data = Dir.File(Case.File);
        testsupport::WriteFile(Data, Case.Text);
        OnTypedCsv(
            Data, [] {},
            [&](TOpenTxtDlg& Page, QDialog&) {
                EXPECT_EQ(Page.cbbDelimiter->currentText().toStdString(), Case.Delimiter);
                EXPECT_EQ(Page.chkHeader->isChecked(), Case.Header);
                QTableWidget& Grid = *Page.grdSheet;
                EXPECT_EQ(Grid.columnCount(), Case.Columns);
                if (!Case.FirstRow.empty() && Grid.rowCount() > 0)
                    EXPECT_EQ(RowTexts(Grid, 0), Case.FirstRow);
                if (Case.Header && Grid.columnCount() > 1 && Grid.horizontalHeaderItem(1))
                    EXPECT_EQ(Grid.horizontalHeaderItem(1)->text().toStdString(), Case.SecondName);
            });
    }
}

// The quote guess reads the first 100 lines: a CSV file, whose type declares the double quotation
// mark, keeps it when no line there quotes a value (its first quoted value may stand below); a
// TXT file declares none, so the guess decides. The controls are found by their object names.
TEST_F(OpenTxtPageTest, AGuessNeverClearsTheQuoteACsvFileDeclares) {
    for (const int Line : {1, 99, 141, 1000})
        for (const char* Ext : {"csv", "txt"}) {
            SCOPED_TRACE(std::string(Ext) + ", quoted value on line " + std::to_string(Line));
            std::string Text;
            for (int Row = 1; Row <= 1200; ++Row)
                Text += std::to_string(Row) + "," +
                        (Row == Line ? std::string("\"Smith \"\"JJ\"\" John\"")
                                     : "plain " + std::to_string(Row)) +
                        "\r\n";
            const std::string Data =
                Dir.File("names" + std::to_string(Line) + std::string(".") + Ext);
            testsupport::WriteFile(Data, Text);
            const bool Guessed = std::string(Ext) == "csv" || Line <= 100;
            auto Options = TConvertTypeOptions::CreateByConvertType(
                std::string(Ext) == "csv" ? "CsvToTable" : "TxtToTable");
            auto Wizard = TConvertWizardFactory::NewWizard(*Options);
            Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
                QWidget& Page = TypedFile(*Wizard, Data);
                auto* Quote = Page.findChild<QComboBox*>("cbbQuote");
                auto* Grid = Page.findChild<QTableWidget*>("grdSheet");
                auto* Cancel = Page.findChild<QPushButton*>("btnCancel");
                EXPECT_TRUE(Quote && Grid && Cancel);
                if (Quote && Grid && Cancel) {
                    EXPECT_EQ(Quote->currentText().toStdString(), Guessed ? "\"" : "");
                    EXPECT_EQ(Grid->columnCount(), 2);
                    // The user clears it: it stays cleared.
                    Quote->setCurrentText("");
                    emit Quote->activated(Quote->currentIndex());
                    EXPECT_EQ(Quote->currentText().toStdString(), "");
                    Cancel->click();
                }
                return Window.result();
            });
            Wizard->Execute();
        }
}

TEST_F(OpenTxtPageTest, AColumnAfterAnEmptyLastNameIsShownWhenItsRowsHoldValues) {
    // The header ends in a delimiter, and every row has a value in the sixth place: the sixth
    // column is read, and named as an empty name between two others is. A header and rows that
    // all end in a delimiter (a writer's closing one) give no column more.
    struct TCase {
        const char* File;
        const char* Text;
        int Columns;
        std::vector<std::string> FirstRow;
    };
    const TCase Cases[] = {
        {"six.csv",
         "name,name,a|b,#x,with space,\n1,2,3,4,5,6\n7,8,9,10,11,12\n",
         6,
         {"1", "2", "3", "4", "5", "6"}},
        {"closed.csv", "id,name,\n1,pen,\n2,ink,\n", 2, {"1", "pen"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.File);
        const std::string Data = Dir.File(Case.File);
        testsupport::WriteFile(Data, Case.Text);
        auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
            auto& Page = TypedFile(*Wizard, Data);
            auto* Grid = Window.findChild<QTableWidget*>("grdSheet");
            auto* Header = Window.findChild<QCheckBox*>("chkHeader");
            EXPECT_TRUE(Header && Header->isChecked());
            EXPECT_TRUE(Grid != nullptr);
            if (Grid) {
                EXPECT_EQ(Grid->columnCount(), Case.Columns);
                if (Grid->rowCount() > 0)
                    EXPECT_EQ(RowTexts(*Grid, 0), Case.FirstRow);
            }
            Page.btnCancel->click();
            return Window.result();
        });
        Wizard->Execute();
    }
}

// A first line of texts that no column tells apart from the lines below (it may be the first
// record) is asked about, once a file; the answer decides the header. A decided guess asks nothing.
TEST_F(OpenTxtPageTest, AnUndecidedHeaderIsAskedAbout) {
    struct TCase {
        const char* File;
        const char* Text;
        bool Asked;
        TYesNoAnswer Answer;
        bool Header;
        std::vector<std::string> FirstRow;
    };
    const TCase Cases[] = {
        {"people.csv", "Anna,n/a\nBob,35\n", true, TYesNoAnswer::No, false, {"Anna", "n/a"}},
        {"named.csv", "who,what\nAnna,pen\n", true, TYesNoAnswer::Yes, true, {"Anna", "pen"}},
        {"ages.csv", "who,age\nAnna,n/a\nBob,35\n", false, TYesNoAnswer::No, true, {"Anna", "n/a"}},
        {"figures.csv", "Anna,7\nBob,35\n", false, TYesNoAnswer::No, false, {"Anna", "7"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.File);
        const std::string Data = Dir.File(Case.File);
        testsupport::WriteFile(Data, Case.Text);
        const std::string Text = Case.Text;
        const auto Ask = [&] {
            if (Case.Asked)
                Prompt->ExpectYesNo("Header",
                                    "Is the first line of \"" + Data + "\" the column names?\n\n" +
                                        Text.substr(0, Text.find('\n')),
                                    Case.Answer);
        };
        OnTypedCsv(Data, Ask, [&](TOpenTxtDlg&, QDialog& Window) {
            auto* Header = Window.findChild<QCheckBox*>("chkHeader");
            auto* Grid = Window.findChild<QTableWidget*>("grdSheet");
            auto* Delimiter = Window.findChild<QComboBox*>("cbbDelimiter");
            ASSERT_TRUE(Header && Grid && Delimiter);
            EXPECT_EQ(Header->isChecked(), Case.Header);
            if (Grid->rowCount() > 0) {
                EXPECT_EQ(RowTexts(*Grid, 0), Case.FirstRow);
            }
            // Another edit of the same file asks nothing again.
            emit Delimiter->activated(Delimiter->currentIndex());
        });
    }
}

// A name typed into the file box that is a folder is said to be one, not to be missing.
TEST_F(OpenTxtPageTest, AFolderTypedForTheFileIsSaidToBeAFolder) {
    const std::string Folder = Dir.File("data");
    ASSERT_TRUE(ForceDirectories(Folder, 0755));
    const struct {
        std::string Typed;
        std::string Message;
    } Cases[] = {
        {Folder, "File: \"" + Folder + "\" is a folder, not a file."},
        {Folder + "/", "File: \"" + Folder + "/\" is a folder, not a file."},
        {Dir.File("gone.csv"), "File: \"" + Dir.File("gone.csv") + "\" not exists."},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        OnTypedCsv(
            Case.Typed, [&] { Prompt->ExpectMessage(Case.Message); },
            [&](TOpenTxtDlg& Page, QDialog&) {
                Prompt->ExpectMessage(Case.Message);
                EXPECT_FALSE(Page.CheckInput());
            });
    }
}
