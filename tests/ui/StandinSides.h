// The database sides of the windowed program logged on to the stand-in, for the window tests that
// build and run tasks: one logon serves as source and destination, as after the program's logon.
#pragma once

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace standinui {

/// Logs on as the stand-in's first user and registers the logon as both sides of the process;
/// unregisters and logs off when it goes.
class LoggedOnSides {
public:
    explicit LoggedOnSides(const testsupport::StandinDb& Db) : Factory_("Oracle") {
        LoggedOn_ = Factory_.GetDBLogon()->CmdLogon(
            TTextList{"oracle_username=" + Db.User, "oracle_password=" + Db.Password,
                      "oracle_database=" + Db.ServerText()});
        if (!LoggedOn_)
            return;
        TDBGlobalStore::SetSourceFactory(&Factory_);
        TDBGlobalStore::SetDestFactory(&Factory_);
        Convert_.SetConnection(Factory_.GetConnection());
        Dest_ = NewDestDBSide(Factory_, Convert_);
        SetDestDBSide(Dest_.get());
        Source_ = NewSourceDBSide(Factory_);
        SetSourceDBSide(Source_.get());
    }
    ~LoggedOnSides() {
        if (!LoggedOn_)
            return;
        SetDestDBSide(nullptr);
        SetSourceDBSide(nullptr);
        TDBGlobalStore::SetSourceFactory(nullptr);
        TDBGlobalStore::SetDestFactory(nullptr);
        Factory_.GetDBLogon()->Disconnect();
    }
    LoggedOnSides(const LoggedOnSides&) = delete;
    LoggedOnSides& operator=(const LoggedOnSides&) = delete;

    bool IsLoggedOn() const { return LoggedOn_; }
    TDBObjectFactory& Factory() { return Factory_; }
    void Exec(const std::string& Sql) { Factory_.GetConnection()->ExecSQL(Sql); }
    /// Drops the table when it exists.
    void DropTable(const std::string& Table) {
        try {
            Exec("drop table " + Table + " purge");
        } catch (const std::exception&) {
        }
    }

private:
    TDBObjectFactory Factory_;
    TDBConvertObjectFactory Convert_;
    std::unique_ptr<TDestDBSide> Dest_;
    std::unique_ptr<TSourceDBSide> Source_;
    bool LoggedOn_ = false;
};

/// A table name of the running test: the prefix and six hex digits of the salted test name, so
/// that tests running at once never share a table.
inline std::string TestTableName(const std::string& Prefix, const std::string& Salt) {
    const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    char Tag[16];
    std::snprintf(Tag, sizeof(Tag), "%06zX",
                  std::hash<std::string>{}(Salt + Info->name()) & 0xFFFFFF);
    return Prefix + Tag;
}

/// Base of the window tests on the stand-in (skipped without one, failed in CI): the database and
/// file layers registered with the item-set makers of SessionFactory, both sides logged on, and
/// the test's own table name.
class StandinWindowTest : public uitest::WindowTest {
protected:
    StandinWindowTest(std::string TablePrefix, std::string Salt)
        : TablePrefix_(std::move(TablePrefix)), Salt_(std::move(Salt)) {}
    void SetUp() override {
        uitest::WindowTest::SetUp();
        const std::optional<testsupport::StandinDb> Found = testsupport::FindStandinDb();
        if (!Found)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + testsupport::StandinDbEnvFile() +
                                        " is missing)");
        Db = *Found;
        Table = TestTableName(TablePrefix_, Salt_);
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(SessionFactory);
        Sides = std::make_unique<LoggedOnSides>(Db);
        ASSERT_TRUE(Sides->IsLoggedOn());
    }
    void TearDown() override {
        Sides.reset();
        uitest::WindowTest::TearDown();
    }
    /// Whether SetUp got as far as the logon.
    bool IsLoggedOn() const { return Sides && Sides->IsLoggedOn(); }
    void Exec(const std::string& Sql) { Sides->Exec(Sql); }
    void DropTable() { Sides->DropTable(Table); }

    testsupport::StandinDb Db;
    std::string Table;
    TKestrovaSessionObjectFactory SessionFactory;
    std::unique_ptr<LoggedOnSides> Sides;

private:
    std::string TablePrefix_;
    std::string Salt_;
};

} // namespace standinui
