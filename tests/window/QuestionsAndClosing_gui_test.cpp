// Windows that ask, keep the focus or close, on a real X server with key and mouse events only: a
// logon the stand-in refuses is a message over the logon dialog, which stays open for the right
// password; the date editor asks to save only after a change (Yes or No), takes a year typed in
// digits and shows a date before the year 100; the "Select Convert Type" dialogs close with their
// Cancel button; the logon filled from the recent list takes the password first; the URL page
// downloads from a server that refuses HEAD; a mistyped source file name is a plain message.
#include "tests/window/RealWindow.h"

#include "ui/dialogs/USelectSourceFileTypeDlg.h"
#include "ui/pages/source/UOpenExcelDlg.h"
#include "ui/pages/source/UOpenJsonDlg.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/pages/source/UOpenUrlDlg.h"
#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/main/UGUIAgent.h"
#include "ui/sql/UFieldEditor.h"
#include "ui/sql/USqlResultModel.h"
#include "ui/base/UPromptService.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/db/Connection.h"
#include "files/UFilesRegistration.h"
#include "platform/db/VirtualTable.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace realwindow;

namespace {

class QuestionsAndClosingTest : public testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Problem().empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(XServer::Problem());
        Application();
        RegisterWindowLayer();
        Home = std::make_unique<testsupport::ScopedUserHome>();
        WriteConf("NotNotifyUpdate", "-1");
    }
    void TearDown() override { Home.reset(); }

    /// A window that a failed step left open is closed after a while, so the test never hangs.
    static void CloseLater(QWidget& Window, int Milliseconds) {
        QPointer<QWidget> Open(&Window);
        QTimer::singleShot(Milliseconds, qApp, [Open] {
            auto* Dialog = qobject_cast<QDialog*>(Open.data());
            if (!Dialog || !Dialog->isVisible())
                return;
            ADD_FAILURE() << Dialog->objectName().toStdString() << " was left open";
            Dialog->reject();
        });
    }

    std::unique_ptr<testsupport::ScopedUserHome> Home;
};

TEST_F(QuestionsAndClosingTest, ARefusedPasswordIsAMessageOverTheLogonWhichStaysOpen) {
    const std::optional<testsupport::StandinDb> Db = testsupport::FindStandinDb();
    if (!Db)
        KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database");
    TDBObjectFactory Factory("Oracle");
    TDBLogon& Logon = *Factory.GetLogon();
    bool StayedOpen = false;
    bool PasswordHasTheKeyboard = false;
    bool LoggedOn = false;
    {
        Driver Hands;
        Hands.Expect("LogonDlg", [&](QWidget& Window) {
            CloseLater(Window, 30000);
            TypeDirectLogon(Window, *Db);
            auto& Password = Find<QLineEdit>(Window, "edtPassword");
            TypeInto(Password, "wrong");
            // Enter connects; the refusal's message is answered while it is open (below).
            Key(Qt::Key_Return);
            StayedOpen = Window.isVisible();
            PasswordHasTheKeyboard = Window.focusWidget() == &Password;
            // The refused password is selected: the right one is typed over it.
            Type(Db->Password);
            Key(Qt::Key_Return);
        });
        Hands.Expect("ORA-01017: invalid username/password; logon denied",
                     [](QWidget&) { Key(Qt::Key_Return); });
        LoggedOn = Logon.Logon();
        EXPECT_TRUE(Hands.Done());
    }
    EXPECT_TRUE(StayedOpen);
    EXPECT_TRUE(PasswordHasTheKeyboard);
    EXPECT_TRUE(LoggedOn);
    EXPECT_TRUE(Logon.GetConnection()->Connected());
    Logon.Disconnect();
}

class DateEditorTest : public QuestionsAndClosingTest {
protected:
    void SetUp() override {
        QuestionsAndClosingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Table.AddField("ID", TFieldType::ftInteger);
        Table.AddField("D", TFieldType::ftDateTime);
        Table.Open();
        Table.AppendRecord({"1", "2024-02-29 13:45:10"});
        Table.AppendRecord({"2", std::nullopt});
        Table.First();
        AttachEditor();
    }
    /// A fresh editor on the first row, after the table holds only Stored there.
    void EditOnly(const std::string& Stored) {
        Editor.reset();
        Model.Detach();
        Table.Empty();
        Table.AppendRecord({"1", Stored});
        Table.First();
        AttachEditor();
    }
    void AttachEditor() {
        // An editable result keeps what Yes stores.
        Model.SetUpdateTable("T");
        Model.Attach(&Table);
        Editor = std::make_unique<TDateEditor>();
        Editor->SetDataField("D");
        Editor->SetDataSource(&Model);
        Editor->SetReadOnly(false);
        Editor->SetRow(0);
    }
    void TearDown() override {
        Editor.reset();
        Model.Detach();
        QuestionsAndClosingTest::TearDown();
    }

    db::VirtualTable Table;
    TSqlResultModel Model;
    std::unique_ptr<TDateEditor> Editor;
};

TEST_F(DateEditorTest, NothingChangedClosesWithoutAQuestion) {
    Driver Hands;
    Hands.Expect("CommonFieldEditForm", [](QWidget& Window) {
        CloseLater(Window, 10000);
        auto& Picker = Find<QDateTimeEdit>(Window, "DateTimePicker");
        // A year up and down again: the date is the stored one.
        ClickTheYear(Picker);
        Key(Qt::Key_Up);
        Key(Qt::Key_Down);
        Key(Qt::Key_Tab);
        Key(Qt::Key_Escape);
    });
    EXPECT_TRUE(Editor->Execute());
    EXPECT_TRUE(Hands.Done());
}

TEST_F(DateEditorTest, ATypedYearChangesTheDateAndIsAskedAbout) {
    int TypedYear = 0;
    Driver Hands;
    Hands.Expect("CommonFieldEditForm", [&](QWidget& Window) {
        CloseLater(Window, 10000);
        auto& Picker = Find<QDateTimeEdit>(Window, "DateTimePicker");
        ClickTheYear(Picker);
        Type("2031");
        TypedYear = Picker.date().year();
        Key(Qt::Key_Escape);
    });
    // No: the date stays as it was.
    Hands.Expect("Save Changes?", [](QWidget&) { Key(Qt::Key_Escape); });
    EXPECT_TRUE(Editor->Execute());
    EXPECT_TRUE(Hands.Done());
    EXPECT_EQ(TypedYear, 2031);
    EXPECT_EQ(Model.Value(0, 1).substr(0, 10), "2024-02-29");
}

// "Save Changes?" is titled "Save" and offers Yes and No: Yes (the Y key, or Enter on the default
// button) keeps the changed date, No and a box closed with Escape drop it.
TEST_F(DateEditorTest, TheSaveQuestionOffersYesAndNo) {
    struct TCase {
        const char* Name;
        Qt::Key Answer;
        const char* Stored;
    };
    const TCase Cases[] = {
        {"Y", Qt::Key_Y, "2031-02-28"},
        {"Enter", Qt::Key_Return, "2031-02-28"},
        {"N", Qt::Key_N, "2024-02-29"},
        {"Escape", Qt::Key_Escape, "2024-02-29"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case from the stored date.
        EditOnly("2024-02-29 13:45:10");
        std::string Title;
        std::vector<std::string> Buttons;
        Driver Hands;
        Hands.Expect("CommonFieldEditForm", [&](QWidget& Window) {
            CloseLater(Window, 10000);
            ClickTheYear(Find<QDateTimeEdit>(Window, "DateTimePicker"));
            Type("2031");
            Key(Qt::Key_Escape);
        });
        Hands.Expect("Save Changes?", [&](QWidget& Box) {
            Title = Box.windowTitle().toStdString();
            if (auto* Message = qobject_cast<QMessageBox*>(&Box))
                for (QAbstractButton* Button : Message->buttons())
                    if (Button->isVisible())
                        Buttons.push_back(Button->text().remove('&').toStdString());
            std::sort(Buttons.begin(), Buttons.end());
            Key(Case.Answer);
        });
        EXPECT_TRUE(Editor->Execute());
        EXPECT_TRUE(Hands.Done());
        EXPECT_EQ(Title, "Save");
        EXPECT_EQ(Buttons, (std::vector<std::string>{"No", "Yes"}));
        EXPECT_EQ(Model.Value(0, 1).substr(0, 10), Case.Stored);
    }
}

// A date before the year 100, which the picker cannot hold, is shown as it is stored, not as NULL;
// Up on its year steps from it, and Yes stores the stepped date.
TEST_F(DateEditorTest, ADateBeforeTheYear100IsShownAndUpStepsItsYear) {
    EditOnly("0050-06-15 13:00:00");
    std::string Shown;
    std::string Stepped;
    bool PickerHidden = false;
    Driver Hands;
    Hands.Expect("CommonFieldEditForm", [&](QWidget& Window) {
        CloseLater(Window, 10000);
        auto& Early = Find<QLineEdit>(Window, "edtEarlyDate");
        PickerHidden = Find<QDateTimeEdit>(Window, "DateTimePicker").isHidden();
        Shown = Early.text().toStdString();
        // Into the year, with the mouse, then Up.
        QTest::mouseClick(Window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          Early.mapTo(&Window, QPoint(12, Early.height() / 2)));
        QApplication::processEvents();
        Key(Qt::Key_Up);
        Stepped = Early.text().toStdString();
        Key(Qt::Key_Escape);
    });
    Hands.Expect("Save Changes?", [](QWidget&) { Key(Qt::Key_Y); });
    EXPECT_TRUE(Editor->Execute());
    EXPECT_TRUE(Hands.Done());
    EXPECT_TRUE(PickerHidden);
    EXPECT_EQ(Shown, "0050-06-15 13:00:00");
    EXPECT_EQ(Stepped, "0051-06-15 13:00:00");
    EXPECT_EQ(Model.Value(0, 1).substr(0, 19), "0051-06-15 13:00:00");
}

TEST_F(QuestionsAndClosingTest, SelectConvertTypeClosesWithCancel) {
    const auto PressCancel = [](QWidget& Window) {
        CloseLater(Window, 10000);
        auto* Cancel = Window.findChild<QPushButton*>("btnCancel");
        if (!Cancel) {
            ADD_FAILURE() << Window.objectName().toStdString() << " has no Cancel button";
            return;
        }
        Click(*Cancel);
    };
    TSelectSourceFileTypeDlg Source;
    TSelectDestFileTypeDlg Dest;
    Driver Hands;
    Hands.Expect("SelectSourceFileTypeDlg", PressCancel);
    Hands.Expect("SelectDestFileTypeDlg", PressCancel);
    EXPECT_EQ(GetPrompt().ExecDialog(Source), QDialog::Rejected);
    EXPECT_FALSE(Source.Accepted);
    EXPECT_EQ(GetPrompt().ExecDialog(Dest), QDialog::Rejected);
    EXPECT_FALSE(Dest.Accepted);
    EXPECT_TRUE(Hands.Done());
}

} // namespace

namespace {

/// Serves its folder; HEAD of an address holding "nohead" is answered as a server without HEAD
/// answers it (501), and "/nolength" is a body without Content-Length.
const char* const HeadRefusingServer = R"PY(
import functools, http.server, os, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_HEAD(self):
        if "nohead" in self.path:
            self.send_error(501, "Unsupported method ('HEAD')")
            return
        super().do_HEAD()
    def do_GET(self):
        if not self.path.startswith("/nolength"):
            return super().do_GET()
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(b"id,name\r\n" + b"7,clip\r\n" * 40)
        self.close_connection = True
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                         functools.partial(Handler, directory=sys.argv[1]))
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";

} // namespace

TEST_F(QuestionsAndClosingTest, TheUrlPageDownloadsFromAServerThatRefusesHead) {
    testsupport::TempDir Root;
    const std::string First = "id,name\r\n" + std::string(252, 'a') + "\r\n";
    ASSERT_EQ(First.size(), 263u);
    const std::string Second = "id,name\r\n1,pen\r\n2,ink\r\n";
    testsupport::WriteFile(Root.File("first.csv"), First);
    testsupport::WriteFile(Root.File("second.csv"), Second);
    testsupport::PythonHttpServer Server(HeadRefusingServer, Root.Path().string());
    if (Server.Base().empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("no python3 HTTP server");
    RegisterFilesLayer();
    TKestrovaSessionObjectFactory Factory;
    RegisterItemSetModelMakers(Factory);
    struct TCase {
        std::string Path;
        size_t Size;
        std::string Counts;
        std::string Notice;
        std::string Body;
    };
    // The first has a length from HEAD; the next two refuse HEAD, and the last has no length at
    // all: each counts from zero to its own size.
    const std::vector<TCase> Cases = {
        {"/first.csv", First.size(), "", "", ""},
        {"/second.csv?nohead", Second.size(), "", "", ""},
        {"/nolength?nohead", 9 + 8 * 40, "", "", ""},
    };
    std::vector<TCase> Seen = Cases;
    auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
    Options->SourceStoreType = "Url";
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    {
        Driver Hands;
        Hands.Expect("ConvertWizard", [&](QWidget& Window) {
            CloseLater(Window, 60000);
            auto& Url = dynamic_cast<TOpenUrlDlg&>(*Wizard->CurrentPage());
            for (TCase& Case : Seen) {
                TypeInto(*Url.edtUrl, Server.Base() + Case.Path);
                Click(*Url.btnSaveFile);
                Case.Counts = Url.lblMessage->text().toStdString();
                Case.Notice = Url.lblNotify->text().toStdString();
                Case.Body = testsupport::ReadFile(Url.edtSaveToFileName->text().toStdString());
            }
            Click(*Url.btnCancel);
        });
        Wizard->Execute();
        EXPECT_TRUE(Hands.Done());
    }
    for (const TCase& Case : Seen) {
        SCOPED_TRACE(Case.Path);
        const std::string Size = std::to_string(Case.Size);
        EXPECT_EQ(Case.Counts.rfind(Size + " bytes / " + Size + " bytes    Elapsed: ", 0), 0u)
            << Case.Counts;
        EXPECT_EQ(Case.Notice, "Download Complete.");
        EXPECT_EQ(Case.Body.size(), Case.Size);
    }
}

// Enter after a typed path went on to the target page without the file's preview.
TEST_F(QuestionsAndClosingTest, EnterAfterATypedPathShowsThePreviewOnThePage) {
    testsupport::TempDir Root;
    testsupport::WriteFile(Root.File("people.csv"), "id,name\r\n1,Ann\r\n2,Bob\r\n");
    testsupport::WriteFile(Root.File("people.json"),
                           "[{\"id\": 1, \"name\": \"Ann\"}, {\"id\": 2, \"name\": \"Bob\"}]");
    {
        TsWorkbook Book;
        TsWorksheet* Sheet = Book.AddWorksheet("People");
        Sheet->WriteText(0, 0, "id");
        Sheet->WriteNumber(1, 0, 1);
        Sheet->WriteNumber(2, 0, 2);
        Book.WriteToFile(Root.File("people.xlsx"), sfidOOXML, /*AOverwriteExisting=*/true);
    }
    RegisterFilesLayer();
    TKestrovaSessionObjectFactory Factory;
    RegisterItemSetModelMakers(Factory);
    struct TCase {
        const char* Kind;
        const char* File;
        std::function<int(QWidget&)> PreviewRows;
    };
    const TCase Cases[] = {
        {"CsvToTable", "people.csv",
         [](QWidget& Page) { return Find<QTableWidget>(Page, "grdSheet").rowCount(); }},
        {"ExcelToTable", "people.xlsx",
         [](QWidget& Page) { return Find<QTableWidget>(Page, "grdSheet").rowCount(); }},
        {"JsonToTable", "people.json",
         [](QWidget& Page) { return Find<QTableWidget>(Page, "grdData").rowCount(); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Kind);
        auto Options = TConvertTypeOptions::CreateByConvertType(Case.Kind);
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        QWidget* Before = nullptr;
        QWidget* After = nullptr;
        QWidget* Keyboard = nullptr;
        int Rows = -1;
        {
            Driver Hands;
            Hands.Expect("ConvertWizard", [&](QWidget& Window) {
                CloseLater(Window, 30000);
                auto& Stack = *Window.findChild<QStackedWidget*>();
                Before = Stack.currentWidget();
                auto& Path = Find<QLineEdit>(*Before, "edtDataFile");
                TypeInto(Path, Root.File(Case.File));
                Key(Qt::Key_Return);
                After = Stack.currentWidget();
                Keyboard = KeyboardControl();
                Rows = Case.PreviewRows(*After);
                Keyboard = Keyboard == &Path ? Keyboard : nullptr;
                Click(*Wizard->CurrentPage()->btnCancel);
            });
            Wizard->Execute();
            EXPECT_TRUE(Hands.Done());
        }
        EXPECT_EQ(After, Before) << "Enter left the source page";
        EXPECT_EQ(Rows, 2);
        EXPECT_NE(Keyboard, nullptr) << "the path box kept the keyboard";
    }
}

TEST_F(QuestionsAndClosingTest, ALogonFromTheRecentListTakesThePasswordFirst) {
    const std::optional<testsupport::StandinDb> Db = testsupport::FindStandinDb();
    if (!Db)
        KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database");
    TDBObjectFactory Factory("Oracle");
    TDBLogon& Logon = *Factory.GetLogon();
    // A logon typed in full puts the database and the user into the recent list.
    {
        Driver Hands;
        Hands.Expect("LogonDlg", [&](QWidget& Window) {
            CloseLater(Window, 30000);
            TypeDirectLogon(Window, *Db);
            TypeInto(Find<QLineEdit>(Window, "edtPassword"), Db->Password);
            Key(Qt::Key_Return);
        });
        ASSERT_TRUE(Logon.Logon());
        Logon.Disconnect();
    }
    // Opened again, the dialog is filled from the list: the password is typed at once, and again
    // after the entry is chosen from the list.
    std::string FirstKeyboard;
    std::string AfterChoosing;
    bool LoggedOn = false;
    {
        Driver Hands;
        Hands.Expect("LogonDlg", [&](QWidget& Window) {
            CloseLater(Window, 30000);
            if (QWidget* Control = KeyboardControl())
                FirstKeyboard = Control->objectName().toStdString();
            auto& Recent = Find<QComboBox>(Window, "cbbRecentDatabases");
            Click(Recent);
            (void)QTest::qWaitFor([&] { return Recent.view()->isVisible(); }, 5000);
            QTest::keyClick(Recent.view(), Qt::Key_Return);
            (void)QTest::qWaitFor([&] { return !Recent.view()->isVisible(); }, 5000);
            QApplication::processEvents();
            if (QWidget* Control = KeyboardControl())
                AfterChoosing = Control->objectName().toStdString();
            Type(Db->Password);
            Key(Qt::Key_Return);
        });
        LoggedOn = Logon.Logon();
        EXPECT_TRUE(Hands.Done());
    }
    EXPECT_EQ(FirstKeyboard, "edtPassword");
    EXPECT_EQ(AfterChoosing, "edtPassword");
    EXPECT_TRUE(LoggedOn);
    Logon.Disconnect();
}

// A file name mistyped into a source page and left with Tab is the user's mistake: a plain message
// names the file, the error-report window with Send Report does not open, and the page stays.
TEST_F(QuestionsAndClosingTest, AMistypedFileNameIsAMessageNotAnErrorReport) {
    RegisterFilesLayer();
    TKestrovaSessionObjectFactory Factory;
    RegisterItemSetModelMakers(Factory);
    testsupport::TempDir Dir;
    struct TCase {
        const char* Kind;
        const char* Name;
        const char* Prefix;
    };
    const TCase Cases[] = {
        {"CsvToTable", "nosuch.csv", "File: "},          {"TxtToTable", "nosuch.txt", "File: "},
        {"JsonToTable", "nosuch.json", "Json File: "},   {"XmlToTable", "nosuch.xml", "XML File: "},
        {"ExcelToTable", "nosuch.xlsx", "Excel File: "}, {"RdfToTable", "nosuch.ttl", "Rdf File: "},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Kind);
        const std::string Missing = Dir.File(Case.Name);
        auto Options = TConvertTypeOptions::CreateByConvertType(Case.Kind);
        Options->SourceStoreType = "File";
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        bool PageStayed = false;
        Driver Hands;
        Hands.Expect("ConvertWizard", [&](QWidget& Window) {
            CloseLater(Window, 30000);
            QWidget* Page = Wizard->CurrentPage();
            auto& Edit = Find<QLineEdit>(*Page, "edtDataFile");
            TypeInto(Edit, Missing);
            Key(Qt::Key_Tab);
            PageStayed = Wizard->CurrentPage() == Page && Window.isVisible();
            qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
        });
        Hands.Expect(std::string(Case.Prefix) + "\"" + Missing + "\" not exists.",
                     [](QWidget&) { Key(Qt::Key_Return); });
        Wizard->Execute();
        EXPECT_TRUE(Hands.Done());
        EXPECT_TRUE(PageStayed);
    }
}
