// What the table and query source page tests share: a logon to the stand-in as the source side of
// the process, a session of a database-source kind, and the page driven as its wizard drives it
// (LoadPage on entry, CheckInput and SavePage on Next).
#pragma once

#include "ui/UConvertWizard.h"
#include "ui/UWizardDlg.h"

#include "core/engine/UConvertSessionExecutor.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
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

#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

class DBSourcePageTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const std::optional<testsupport::StandinDb> Found = testsupport::FindStandinDb();
        if (!Found)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + testsupport::StandinDbEnvFile() +
                                        " is missing)");
        Db = *Found;
        const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        char Tag[16];
        std::snprintf(Tag, sizeof(Tag), "%06zX",
                      std::hash<std::string>{}(std::string("srcdb.") + Info->test_suite_name() +
                                               "." + Info->name()) &
                          0xFFFFFF);
        Prefix = std::string("SRCDB_") + Tag;
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(SessionFactory);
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
    }
    void TearDown() override {
        if (DBFactory) {
            for (auto Drop = Drops.rbegin(); Drop != Drops.rend(); ++Drop)
                Try(*Drop);
            SetDestDBSide(nullptr);
            SetSourceDBSide(nullptr);
            TDBGlobalStore::SetSourceFactory(nullptr);
            TDBGlobalStore::SetDestFactory(nullptr);
            DBFactory->GetDBLogon()->Disconnect();
        }
        WindowTest::TearDown();
    }

    void Exec(const std::string& Sql) { DBFactory->GetConnection()->ExecSQL(Sql); }
    void Try(const std::string& Sql) {
        try {
            Exec(Sql);
        } catch (const std::exception&) {
        }
    }
    /// Runs the statement, and its undo (a drop) when the test ends.
    void Make(const std::string& Sql, const std::string& Undo) {
        Try(Undo);
        Exec(Sql);
        Drops.push_back(Undo);
    }
    std::vector<std::vector<std::string>> Rows(const std::string& Sql) {
        db::Query Query(DBFactory->GetConnection());
        Query.SetSQL(Sql);
        return db::ReadAllRows(Query, "null");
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
        std::unique_ptr<TUIPart> Part = SessionFactory.NewOpenSourceDlg(*Kind);
        auto* Page = dynamic_cast<TPage*>(Part.get());
        EXPECT_NE(Page, nullptr) << "the factory's page for " << ConvertType;
        if (Page)
            Part.release();
        return std::unique_ptr<TPage>(Page);
    }
    /// Enters the page forward as the wizard's first page.
    static void Enter(TWizardDlg& Page, TConvertSession& Session, bool FromSession) {
        Page.Session = &Session;
        Page.IsFirst = true;
        Page.FromSession = FromSession;
        Page.LoadPage();
    }
    /// Next: the page's check, then SavePage; false when the check kept the page.
    static bool Next(TWizardDlg& Page) {
        if (!Page.CheckInput())
            return false;
        Page.SavePage();
        return true;
    }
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

    /// Every key of every section, comments left out.
    static std::map<std::string, std::string> IniKeys(const std::string& File) {
        IniFile Ini(File);
        std::map<std::string, std::string> Keys;
        for (const std::string& Section : Ini.ReadSections())
            for (const std::string& Key : Ini.ReadSection(Section))
                Keys[Section + "/" + Key] = Ini.ReadString(Section, Key, "");
        return Keys;
    }
    /// The grid's cells, row by row.
    static std::vector<std::vector<std::string>> Cells(const QTableWidget& Grid) {
        std::vector<std::vector<std::string>> Out;
        for (int Row = 0; Row < Grid.rowCount(); ++Row) {
            Out.emplace_back();
            for (int Column = 0; Column < Grid.columnCount(); ++Column) {
                const QTableWidgetItem* Item = Grid.item(Row, Column);
                Out.back().push_back(Item ? Item->text().toStdString() : "");
            }
        }
        return Out;
    }
    static std::vector<std::string> Headings(const QTableWidget& Grid) {
        std::vector<std::string> Out;
        for (int Column = 0; Column < Grid.columnCount(); ++Column) {
            const QTableWidgetItem* Item = Grid.horizontalHeaderItem(Column);
            Out.push_back(Item ? Item->text().toStdString() : "");
        }
        return Out;
    }

    testsupport::StandinDb Db;
    /// A name prefix of this test's own tables.
    std::string Prefix;
    testsupport::TempDir Dir;
    TKestrovaSessionObjectFactory SessionFactory;
    std::unique_ptr<TDBObjectFactory> DBFactory;
    TDBConvertObjectFactory Convert;
    std::unique_ptr<TDestDBSide> DestSide;
    std::unique_ptr<TSourceDBSide> SourceSide;
    std::vector<std::string> Drops;
};

} // namespace uitest
