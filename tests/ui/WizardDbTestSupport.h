// What the wizard and page tests share: a logon to the stand-in registered as both database sides
// (as after the program's logon), names derived from the running test, pages entered as their
// wizard enters them, a wizard run inside the scripted prompt, the texts a grid shows and the keys
// of a task file for comparing two saves.
#pragma once

#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/base/UScriptedPrompt.h"
#include "ui/pages/dest/USetTableDlg.h"
#include "ui/pages/task/USummaryDlg.h"
#include "ui/wizard/UWizardDlg.h"

#include "core/engine/UConvertSessionExecutor.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uitest {

using TRows = std::vector<std::vector<std::string>>;

/// Every key of every section of an INI file as "Section/Key" -> value, comments left out.
inline std::map<std::string, std::string> IniKeys(const std::string& File) {
    IniFile Ini(File);
    std::map<std::string, std::string> Keys;
    for (const std::string& Section : Ini.ReadSections())
        for (const std::string& Key : Ini.ReadSection(Section))
            Keys[Section + "/" + Key] = Ini.ReadString(Section, Key, "");
    return Keys;
}

/// Six hex digits from the running test's suite and name, so parallel tests use names of their
/// own; the salt keeps the names of one fixture apart from another's.
inline std::string TestNameTag(const std::string& Salt) {
    const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    char Tag[16];
    std::snprintf(Tag, sizeof(Tag), "%06zX",
                  std::hash<std::string>{}(Salt + Info->test_suite_name() + "." + Info->name()) &
                      0xFFFFFF);
    return Tag;
}

/// The grid's cells, row by row.
inline TRows Cells(const QTableWidget& Grid) {
    TRows Out;
    for (int Row = 0; Row < Grid.rowCount(); ++Row) {
        Out.emplace_back();
        for (int Column = 0; Column < Grid.columnCount(); ++Column) {
            const QTableWidgetItem* Item = Grid.item(Row, Column);
            Out.back().push_back(Item ? Item->text().toStdString() : std::string());
        }
    }
    return Out;
}

/// The grid's column headings.
inline std::vector<std::string> Headings(const QTableWidget& Grid) {
    std::vector<std::string> Out;
    for (int Column = 0; Column < Grid.columnCount(); ++Column) {
        const QTableWidgetItem* Item = Grid.horizontalHeaderItem(Column);
        Out.push_back(Item ? Item->text().toStdString() : std::string());
    }
    return Out;
}

/// The column headings, then each row's cell texts.
inline TRows GridRows(const QTableWidget& Grid) {
    TRows Rows{Headings(Grid)};
    for (std::vector<std::string>& Row : Cells(Grid))
        Rows.push_back(std::move(Row));
    return Rows;
}

/// The texts of a tree node's children.
inline std::vector<std::string> NodeTexts(const QTreeWidgetItem& Node) {
    std::vector<std::string> Texts;
    for (int Child = 0; Child < Node.childCount(); ++Child)
        Texts.push_back(Node.child(Child)->text(0).toStdString());
    return Texts;
}

/// The user types the file name into the page's file box and leaves it.
template <class TPage> void TypeFileName(TPage& Page, const std::string& File) {
    Page.edtDataFile->setText(QString::fromStdString(File));
    Page.edtDataFile->setModified(true);
    emit Page.edtDataFile->editingFinished();
}

/// The user picks the entry of the list.
inline void ChooseEntry(QComboBox& Box, const std::string& Text) {
    const int Index = Box.findText(QString::fromStdString(Text));
    ASSERT_GE(Index, 0) << Text;
    Box.setCurrentIndex(Index);
    emit Box.activated(Index);
}

/// The part a factory made as the page class, owned; null (and a failure) when it is another.
template <class TPage> std::unique_ptr<TPage> PartAs(std::unique_ptr<TUIPart> Part) {
    auto* Page = dynamic_cast<TPage*>(Part.get());
    EXPECT_NE(Page, nullptr) << "the factory's page";
    if (Page)
        Part.release();
    return std::unique_ptr<TPage>(Page);
}

/// Enters the page forward as the wizard's first page.
inline void EnterFirstPage(TWizardDlg& Page, TConvertSession& Session, bool FromSession) {
    Page.Session = &Session;
    Page.IsFirst = true;
    Page.FromSession = FromSession;
    Page.LoadPage();
}

/// Next without the wizard: the page's check, then SavePage; false when the check kept the page.
inline bool PassPage(TWizardDlg& Page) {
    if (!Page.CheckInput())
        return false;
    Page.SavePage();
    return true;
}

/// A logon to the stand-in as its first user, registered as the source and destination side of
/// the process until it is destroyed.
class StandinSides {
public:
    explicit StandinSides(const testsupport::StandinDb& Db) {
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        Factory = std::make_unique<TDBObjectFactory>("Oracle");
        LoggedOn = Factory->GetDBLogon()->CmdLogon(TTextList{"oracle_username=" + Db.User,
                                                             "oracle_password=" + Db.Password,
                                                             "oracle_database=" + Db.ServerText()});
        if (!LoggedOn)
            return;
        TDBGlobalStore::SetSourceFactory(Factory.get());
        TDBGlobalStore::SetDestFactory(Factory.get());
        Convert.SetConnection(Factory->GetConnection());
        DestSide = NewDestDBSide(*Factory, Convert);
        SetDestDBSide(DestSide.get());
        SourceSide = NewSourceDBSide(*Factory);
        SetSourceDBSide(SourceSide.get());
    }
    ~StandinSides() {
        if (!LoggedOn)
            return;
        SetDestDBSide(nullptr);
        SetSourceDBSide(nullptr);
        TDBGlobalStore::SetSourceFactory(nullptr);
        TDBGlobalStore::SetDestFactory(nullptr);
        Factory->GetDBLogon()->Disconnect();
    }
    StandinSides(const StandinSides&) = delete;
    StandinSides& operator=(const StandinSides&) = delete;

    void Exec(const std::string& Sql) { Factory->GetConnection()->ExecSQL(Sql); }
    /// Runs the statement and ignores its failure (an object that is not there).
    void TryExec(const std::string& Sql) {
        try {
            Exec(Sql);
        } catch (const std::exception&) {
        }
    }
    /// Drops the table when it exists.
    void DropTable(const std::string& Table) { TryExec("drop table " + Table + " purge"); }
    /// The rows of a query as texts, nulls as Null.
    TRows Rows(const std::string& Sql, const std::string& Null = "<null>") {
        db::Query Query(Factory->GetConnection());
        Query.SetSQL(Sql);
        return db::ReadAllRows(Query, Null);
    }

    std::unique_ptr<TDBObjectFactory> Factory;
    bool LoggedOn = false;

private:
    TDBConvertObjectFactory Convert;
    std::unique_ptr<TDestDBSide> DestSide;
    std::unique_ptr<TSourceDBSide> SourceSide;
};

/// While it lives, the run page's "Save" writes the task into File (read when saving, so File may
/// change in between).
class SavedTaskCapture {
public:
    explicit SavedTaskCapture(const std::string& File)
        : Previous(SetWizardSessionSaver({[](TConvertSession&) { return TYesNoAnswer::No; },
                                          [&File](TConvertSession& Session) {
                                              Session.SaveToFile(File);
                                              return true;
                                          }})) {}
    ~SavedTaskCapture() { SetWizardSessionSaver(Previous); }
    SavedTaskCapture(const SavedTaskCapture&) = delete;
    SavedTaskCapture& operator=(const SavedTaskCapture&) = delete;

private:
    TWizardSessionSaver Previous;
};

/// Runs a wizard of the options, new or from a task file; Walk plays the user inside its window.
inline void RunWizard(TScriptedPrompt& Prompt, TConvertTypeOptions& Options,
                      const std::string& SessionFile,
                      const std::function<void(TConvertWizard&)>& Walk) {
    std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(Options);
    TConvertWizard* Running = Wizard.get();
    Prompt.ExpectDialog("ConvertWizard", [&, Running](QDialog& Window) {
        Walk(*Running);
        return Window.result();
    });
    if (SessionFile.empty())
        Wizard->Execute();
    else
        Wizard->ExecuteSessionFile(SessionFile);
    EXPECT_EQ(Wizard->CurrentPage(), nullptr) << "the wizard has ended";
}

/// The options of a new task of the kind whose source is read from files.
inline std::unique_ptr<TConvertTypeOptions> FileTaskOptions(const std::string& ConvertType) {
    auto Options = TConvertTypeOptions::CreateByConvertType(ConvertType);
    Options->SourceStoreType = "File";
    return Options;
}

/// The wizard's current page as the page class.
template <class T> T& CurrentPageAs(TConvertWizard& Wizard) {
    T* Current = dynamic_cast<T*>(Wizard.CurrentPage());
    EXPECT_NE(Current, nullptr);
    return *Current;
}

/// Clicks the page's named button, which must be enabled.
inline void ClickButton(QWidget& Page, const char* Button) {
    auto* Found = Page.findChild<QPushButton*>(Button);
    ASSERT_NE(Found, nullptr) << Button;
    ASSERT_TRUE(Found->isEnabled()) << Button;
    Found->click();
}

/// Base of the window tests on the stand-in (skipped without one, failed in CI, unless the
/// fixture lets its tests without the database run): the database and file layers registered with
/// the item-set makers of SessionFactory, both sides logged on, and Tag, the test's own name tag.
class StandinWindowTest : public WindowTest {
protected:
    /// Salt keeps the fixture's names apart from another's; with a TablePrefix the test has a
    /// table name of its own, Table, dropped before and after the test.
    explicit StandinWindowTest(std::string Salt, std::string TablePrefix = "",
                               bool DbOptional = false)
        : Salt_(std::move(Salt)), TablePrefix_(std::move(TablePrefix)), DbOptional_(DbOptional) {}
    void SetUp() override {
        WindowTest::SetUp();
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(SessionFactory);
        const std::optional<testsupport::StandinDb> Found = testsupport::FindStandinDb();
        if (!Found) {
            if (DbOptional_)
                return;
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + testsupport::StandinDbEnvFile() +
                                        " is missing)");
        }
        Db = *Found;
        Tag = TestNameTag(Salt_);
        Sides = std::make_unique<StandinSides>(Db);
        ASSERT_TRUE(Sides->LoggedOn);
        DBFactory = Sides->Factory.get();
        if (!TablePrefix_.empty()) {
            Table = TablePrefix_ + Tag;
            DropTable();
        }
    }
    void TearDown() override {
        if (IsLoggedOn() && !Table.empty())
            DropTable();
        Capture.reset();
        DBFactory = nullptr;
        Sides.reset();
        WindowTest::TearDown();
    }

    /// Whether SetUp got as far as the logon; a test that needs it skips (or fails in CI) without.
    bool IsLoggedOn() const { return DBFactory != nullptr; }
    bool HasDb() const { return IsLoggedOn(); }
    void Exec(const std::string& Sql) { Sides->Exec(Sql); }
    void TryExec(const std::string& Sql) { Sides->TryExec(Sql); }
    TRows Rows(const std::string& Sql) { return Sides->Rows(Sql); }
    void DropTable() { Sides->DropTable(Table); }
    /// From now to the test's end the run page saves the task into SavedFile.
    void SaveTasksIntoSavedFile() { Capture = std::make_unique<SavedTaskCapture>(SavedFile); }

    testsupport::StandinDb Db;
    std::string Tag;
    std::string Table;
    testsupport::TempDir Dir;
    std::string SavedFile = Dir.File("saved.ldr");
    TKestrovaSessionObjectFactory SessionFactory;
    std::unique_ptr<StandinSides> Sides;
    TDBObjectFactory* DBFactory = nullptr;

private:
    std::string Salt_;
    std::string TablePrefix_;
    bool DbOptional_;
    std::unique_ptr<SavedTaskCapture> Capture;
};

/// In a test of a SourcePageTest: skips (or fails in CI) without the stand-in.
#define SOURCE_PAGE_NEEDS_DB()                                                                     \
    if (!HasDb())                                                                                  \
    KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + testsupport::StandinDbEnvFile() +       \
                                " is missing)")

/// A task wizard on files into the test's table (its tests without a run need no stand-in), the
/// task file the run page saves and what the run page showed.
class SourcePageTest : public StandinWindowTest {
protected:
    SourcePageTest() : StandinWindowTest("srcpg.", "SRCPG_", true) {}
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (!IsLoggedOn())
            return;
        SavedFile = Dir.File("saved.task");
        SaveTasksIntoSavedFile();
    }

    /// Runs the wizard of the kind on files, new or from a task file; Walk plays the user.
    void RunWizard(const std::string& ConvertType, const std::string& SessionFile,
                   const std::function<void(TConvertWizard&)>& Walk) {
        uitest::RunWizard(*Prompt, *FileTaskOptions(ConvertType), SessionFile, Walk);
    }

    template <class T> static T& PageAs(TConvertWizard& Wizard) { return CurrentPageAs<T>(Wizard); }
    template <class TPage> static void ChooseFile(TPage& Page, const std::string& File) {
        TypeFileName(Page, File);
    }
    /// The cell's text, "<none>" where the grid has no item.
    static std::string Cell(const QTableWidget& Grid, int Row, int Column) {
        const QTableWidgetItem* Item = Grid.item(Row, Column);
        return Item ? Item->text().toStdString() : "<none>";
    }
    static void Click(QWidget& Page, const char* Button) { ClickButton(Page, Button); }

    /// From the target page on: the test's table as the target, then summary and run page, where
    /// the task is saved and (when Run) run. The source page has just been left by Next.
    /// A run that refuses rows or leaves values out ends with the plain box (RunFails).
    void FinishIntoTable(TConvertWizard& Wizard, bool Run, bool RunFails = false) {
        auto& Target = PageAs<TSetTableDlg>(Wizard);
        if (!Wizard.IsFromSession()) {
            Target.cbbDestTable->setCurrentIndex(
                Target.cbbDestTable->findText(QString::fromStdString(Table)));
            Target.cbbDestTableChange();
        }
        Click(Target, "btnNext");
        Click(*Wizard.CurrentPage(), "btnNext");
        auto& Output = PageAs<TOutputDlg>(Wizard);
        Click(Output, "btnSaveConfig");
        Prompt->ExpectConfirm("Start Converting?", Run);
        if (Run && RunFails)
            Prompt->ExpectError("");
        // The run page starts queued; the run itself happens inside.
        QApplication::processEvents();
        RunMemo = Output.memOutput->toPlainText().toStdString();
        Click(Output, "btnClose");
    }

    /// The source options of the wizard's session.
    static TSourceOptions& SourceOptions(TConvertWizard& Wizard) {
        return Wizard.GetSession().GetSourceSetOptions().GetSourceOptions();
    }

    std::string RunMemo;
};

/// The table and query source pages driven as their wizard drives them (LoadPage on entry,
/// CheckInput and SavePage on Next), with objects of the test's own that go when it ends.
class DBSourcePageTest : public StandinWindowTest {
protected:
    DBSourcePageTest() : StandinWindowTest("srcdb.") {}
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (IsLoggedOn())
            Prefix = "SRCDB_" + Tag;
    }
    void TearDown() override {
        if (IsLoggedOn())
            for (auto Drop = Drops.rbegin(); Drop != Drops.rend(); ++Drop)
                TryExec(*Drop);
        StandinWindowTest::TearDown();
    }

    void Try(const std::string& Sql) { TryExec(Sql); }
    /// Runs the statement, and its undo (a drop) when the test ends.
    void Make(const std::string& Sql, const std::string& Undo) {
        TryExec(Undo);
        Exec(Sql);
        Drops.push_back(Undo);
    }
    /// The message the database gives for the statement.
    std::string ErrorOf(const std::string& Sql) {
        try {
            Rows(Sql);
        } catch (const std::exception& Error) {
            return Error.what();
        }
        ADD_FAILURE() << "no error for " << Sql;
        return "";
    }

    /// A new session of an unload kind ("TableToSelectFile", "QueryToSelectFile") into a file of
    /// the destination kind, as the main window makes it.
    std::unique_ptr<TConvertSession> NewSession(const std::string& ConvertType,
                                                const std::string& DestType = "Csv") {
        auto Kind = std::make_unique<TConvertTypeOptions>();
        Kind->ConvertType = ConvertType;
        Kind->SourceType = ConvertType.substr(0, ConvertType.find("To"));
        Kind->DestType = DestType;
        return SessionFactory.NewSession(std::move(Kind));
    }
    /// The session of a task file, loaded as the wizard loads it.
    std::unique_ptr<TConvertSession> OpenSession(const std::string& ConvertType,
                                                 const std::string& DestType,
                                                 const std::string& File) {
        std::unique_ptr<TConvertSession> Session = NewSession(ConvertType, DestType);
        Session->LoadFromFile(File);
        return Session;
    }
    /// The source page the session object factory makes for the kind's source.
    template <class TPage> std::unique_ptr<TPage> NewSourcePage(const std::string& ConvertType) {
        RegisterWizardPageMakers(SessionFactory);
        auto Kind = TConvertTypeOptions::CreateByConvertType(ConvertType);
        return PartAs<TPage>(SessionFactory.NewOpenSourceDlg(*Kind));
    }
    static void Enter(TWizardDlg& Page, TConvertSession& Session, bool FromSession) {
        EnterFirstPage(Page, Session, FromSession);
    }
    static bool Next(TWizardDlg& Page) { return PassPage(Page); }
    /// Runs the session into the CSV file File; true when the run ended well.
    static bool RunToCsv(TConvertSession& Session, const std::string& SessionFile,
                         const std::string& File) {
        Session.SaveToFile(SessionFile);
        {
            IniFile Ini(SessionFile);
            const std::string Section = Ini.ReadSections().front();
            Ini.WriteString(Section, "DestFile", File);
            Ini.WriteString(Section, "Encoding", "utf8");
            Ini.WriteString(Section, "DestDelimiter", ",");
            Ini.WriteString(Section, "DestHeader", "1");
            Ini.UpdateFile();
        }
        std::unique_ptr<TConvertSession> Saved = GetConvertSessionObjectFactory().NewSession(
            TConvertTypeOptions::CreateCopy(Session.GetConvertTypeOptions()));
        Saved->LoadFromFile(SessionFile);
        TConvertSessionExecutor Executor;
        Executor.SetSession(Saved.get());
        return Executor.Execute();
    }

    /// A name prefix of this test's own tables.
    std::string Prefix;
    std::vector<std::string> Drops;
};

/// A source page of a new task (or of a task file) entered as the first page of its wizard, with
/// the user's ways of choosing a file and a list entry; no database.
template <class TPage> class PageTest : public WindowTest {
protected:
    explicit PageTest(std::string Kind) : ConvertType(std::move(Kind)) {}
    void SetUp() override {
        WindowTest::SetUp();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
    }

    std::unique_ptr<TPage> OpenPage(const std::string& TaskFile = "") {
        // Every page keeps its session: a page outlives the next one opened.
        std::unique_ptr<TConvertSession>& Session = Sessions.emplace_back();
        Session = TaskFile.empty()
                      ? Factory.NewSession(TConvertTypeOptions::CreateByConvertType(ConvertType))
                      : Factory.NewSession(TaskFile);
        auto Page = std::make_unique<TPage>();
        EnterFirstPage(*Page, *Session, !TaskFile.empty());
        return Page;
    }

    static void ChooseFile(TPage& Page, const std::string& File) { TypeFileName(Page, File); }
    static void Choose(QComboBox& Box, const std::string& Text) { ChooseEntry(Box, Text); }

    /// Next's check and store, then the task saved under the name.
    std::string SaveTask(TPage& Page, const std::string& Name) {
        EXPECT_TRUE(Page.CheckInput());
        Page.SavePage();
        const std::string Saved = Dir.File(Name);
        Page.Session->SaveToFile(Saved);
        return Saved;
    }

    std::string ConvertType;
    testsupport::TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    std::vector<std::unique_ptr<TConvertSession>> Sessions;
};

/// A wizard of a file source run into a table of the test's own name, the task saved into
/// SavedFile when the run page saves it.
class StandinWizardTest : public StandinWindowTest {
protected:
    StandinWizardTest() : StandinWindowTest("tree.", "SRCTREE_") {}
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (IsLoggedOn())
            SaveTasksIntoSavedFile();
    }

    /// On the run page: answers the start question (the run happens inside), saves the task and
    /// closes the wizard.
    void SaveOnRunPage(TConvertWizard& Wizard, bool Run) {
        auto* Output = dynamic_cast<TOutputDlg*>(Wizard.CurrentPage());
        ASSERT_NE(Output, nullptr) << "the run page follows";
        Prompt->ExpectConfirm("Start Converting?", Run);
        QApplication::processEvents();
        Output->btnSaveConfig->click();
        Output->btnClose->click();
    }

    /// Runs a new task of the kind; Source plays the user on the first page, the table page takes
    /// Table with the columns of the same names and those Fields maps (source column -> table
    /// field), and the run is started, saved and closed.
    void RunToTable(const std::string& ConvertType, const std::function<void(TWizardDlg&)>& Source,
                    const std::map<std::string, std::string>& Fields = {}) {
        uitest::RunWizard(*Prompt, *FileTaskOptions(ConvertType), "", [&](TConvertWizard& Running) {
            Source(*Running.CurrentPage());
            Running.CurrentPage()->btnNext->click();
            auto* Target = dynamic_cast<TSetTableDlg*>(Running.CurrentPage());
            EXPECT_NE(Target, nullptr) << "the table page follows";
            if (!Target)
                return;
            Target->cbbDestTable->setCurrentIndex(
                Target->cbbDestTable->findText(QString::fromStdString(Table)));
            Target->cbbDestTableChange();
            QTableWidget& Map = *Target->grdFieldMap;
            for (int Row = 0; Row < Map.rowCount(); ++Row) {
                const auto Field = Fields.find(GetCell(Map, Row, TSetTableDlg::colSource));
                if (Field == Fields.end())
                    continue;
                SetCell(Map, Row, TSetTableDlg::colInclude, "1");
                SetCell(Map, Row, TSetTableDlg::colField, Field->second);
            }
            Target->btnNext->click();
            Running.CurrentPage()->btnNext->click();
            SaveOnRunPage(Running, true);
        });
    }

    /// Opens the task file in the wizard of its kind, passes every page by Next, declines the run
    /// and saves the task again; gives the file saved.
    std::string ReopenAndSave(const std::string& ConvertType, std::string Task) {
        const std::string Original = SavedFile;
        SavedFile = Dir.File("reopened.ldr");
        uitest::RunWizard(*Prompt, *FileTaskOptions(ConvertType), Task,
                          [&](TConvertWizard& Running) {
                              for (int Index = 0; Index + 1 < Running.PageCount(); ++Index) {
                                  EXPECT_EQ(Running.CurrentPage(), &Running.GetPage(Index));
                                  Running.CurrentPage()->btnNext->click();
                              }
                              SaveOnRunPage(Running, false);
                          });
        const std::string Reopened = SavedFile;
        SavedFile = Original;
        return Reopened;
    }
};

} // namespace uitest
