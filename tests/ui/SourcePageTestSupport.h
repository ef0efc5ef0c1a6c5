// A task wizard driven offscreen against the stand-in, for the tests of the source pages: the
// database layer logged on, the wizard of a kind run with a scripted walk, a table of the test's
// own, and the task file the run page saves.
#pragma once

#include "ui/UConvertWizard.h"
#include "ui/UConvertWizardFactory.h"
#include "ui/UFieldsMapper.h"
#include "ui/UOutputDlg.h"
#include "ui/USetTableDlg.h"
#include "ui/USummaryDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "core/session/UConvertSession.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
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

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// In a test of a SourcePageTest: skips (or fails in CI) without the stand-in.
#define SOURCE_PAGE_NEEDS_DB()                                                                     \
    if (!HasDb())                                                                                  \
    KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + testsupport::StandinDbEnvFile() +       \
                                " is missing)")

namespace uitest {

class SourcePageTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(SessionFactory);
        const std::optional<testsupport::StandinDb> Found = testsupport::FindStandinDb();
        if (!Found)
            return;
        Db = *Found;
        const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        char Tag[16];
        std::snprintf(
            Tag, sizeof(Tag), "%06zX",
            std::hash<std::string>{}(std::string(Info->test_suite_name()) + "." + Info->name()) &
                0xFFFFFF);
        Table = std::string("SRCPG_") + Tag;
        DBFactory = std::make_unique<TDBObjectFactory>("Oracle");
        ASSERT_TRUE(DBFactory->GetDBLogon()->CmdLogon(
            TTextList{"oracle_username=" + Db.User, "oracle_password=" + Db.Password,
                      "oracle_database=" + Db.ServerText()}));
        TDBGlobalStore::SetSourceFactory(DBFactory.get());
        TDBGlobalStore::SetDestFactory(DBFactory.get());
        Convert.SetConnection(DBFactory->GetConnection());
        DestSide = NewDestDBSide(*DBFactory, Convert);
        SetDestDBSide(DestSide.get());
        SourceSide = NewSourceDBSide(*DBFactory);
        SetSourceDBSide(SourceSide.get());
        PreviousSaver = SetWizardSessionSaver({[](TConvertSession&) { return false; },
                                               [this](TConvertSession& Session) {
                                                   Session.SaveToFile(SavedFile);
                                                   return true;
                                               }});
        DropTable();
    }
    void TearDown() override {
        if (DBFactory) {
            DropTable();
            SetWizardSessionSaver(PreviousSaver);
            SetDestDBSide(nullptr);
            SetSourceDBSide(nullptr);
            TDBGlobalStore::SetSourceFactory(nullptr);
            TDBGlobalStore::SetDestFactory(nullptr);
            DBFactory->GetDBLogon()->Disconnect();
        }
        WindowTest::TearDown();
    }

    /// Whether the stand-in is there; a test that needs it skips (or fails in CI) without it.
    bool HasDb() const { return DBFactory != nullptr; }

    void Exec(const std::string& Sql) { DBFactory->GetConnection()->ExecSQL(Sql); }
    void DropTable() {
        try {
            Exec("drop table " + Table + " purge");
        } catch (const std::exception&) {
        }
    }
    /// The rows of a query as texts, nulls as "<null>".
    std::vector<std::vector<std::string>> Rows(const std::string& Sql) {
        db::Query Query(DBFactory->GetConnection());
        Query.SetSQL(Sql);
        return db::ReadAllRows(Query, "<null>");
    }

    /// Runs the wizard of the kind on files, new or from a task file; Walk plays the user.
    void RunWizard(const std::string& ConvertType, const std::string& SessionFile,
                   const std::function<void(TConvertWizard&)>& Walk) {
        auto Options = TConvertTypeOptions::CreateByConvertType(ConvertType);
        Options->SourceStoreType = "File";
        std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(*Options);
        TConvertWizard* Running = Wizard.get();
        Prompt->ExpectDialog("ConvertWizard", [&, Running](QDialog& Window) {
            Walk(*Running);
            return Window.result();
        });
        if (SessionFile.empty())
            Wizard->Execute();
        else
            Wizard->ExecuteSessionFile(SessionFile);
        EXPECT_EQ(Wizard->CurrentPage(), nullptr) << "the wizard has ended";
    }

    template <class T> static T& PageAs(TConvertWizard& Wizard) {
        T* Current = dynamic_cast<T*>(Wizard.CurrentPage());
        EXPECT_NE(Current, nullptr);
        return *Current;
    }
    static void Click(QWidget& Page, const char* Button) {
        auto* Found = Page.findChild<QPushButton*>(Button);
        ASSERT_NE(Found, nullptr) << Button;
        Found->click();
    }

    /// From the target page on: the test's table as the target, then summary and run page, where
    /// the task is saved and (when Run) run. The source page has just been left by Next.
    void FinishIntoTable(TConvertWizard& Wizard, bool Run) {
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
        // The run page starts queued; the run itself happens inside.
        QApplication::processEvents();
        RunMemo = Output.memOutput->toPlainText().toStdString();
        Click(Output, "btnClose");
    }

    /// The source options of the wizard's session.
    static TSourceOptions& SourceOptions(TConvertWizard& Wizard) {
        return Wizard.GetSession().GetSourceSetOptions().GetSourceOptions();
    }

    testsupport::StandinDb Db;
    std::string Table;
    testsupport::TempDir Dir;
    std::string SavedFile = Dir.File("saved.task");
    std::string RunMemo;
    TKestrovaSessionObjectFactory SessionFactory;
    std::unique_ptr<TDBObjectFactory> DBFactory;
    TDBConvertObjectFactory Convert;
    std::unique_ptr<TDestDBSide> DestSide;
    std::unique_ptr<TSourceDBSide> SourceSide;
    TWizardSessionSaver PreviousSaver;
};

/// Every key of every section of an INI file, comments left out.
inline std::map<std::string, std::string> IniKeys(const std::string& File) {
    IniFile Ini(File);
    std::map<std::string, std::string> Keys;
    for (const std::string& Section : Ini.ReadSections())
        for (const std::string& Key : Ini.ReadSection(Section))
            Keys[Section + "/" + Key] = Ini.ReadString(Section, Key, "");
    return Keys;
}

} // namespace uitest
