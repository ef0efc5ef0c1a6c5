// What the wizard page tests against the stand-in share: a logon registered as both database
// sides, names derived from the running test, a wizard run inside the scripted prompt, and the
// keys of a task file for comparing two saves.
#pragma once

#include "ui/UConvertWizard.h"
#include "ui/UConvertWizardFactory.h"
#include "ui/UScriptedPrompt.h"

#include "core/model/UConvertTypeOptions.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

/// Every key of every section of an INI file as "Section/Key" -> value.
inline std::map<std::string, std::string> IniKeys(const std::string& File) {
    IniFile Ini(File);
    std::map<std::string, std::string> Keys;
    for (const std::string& Section : Ini.ReadSections())
        for (const std::string& Key : Ini.ReadSection(Section))
            Keys[Section + "/" + Key] = Ini.ReadString(Section, Key, "");
    return Keys;
}

/// Six hex digits from the running test's name, so parallel tests use names of their own.
inline std::string TestNameTag(const std::string& Salt) {
    const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    char Tag[16];
    std::snprintf(Tag, sizeof(Tag), "%06zX",
                  std::hash<std::string>{}(Salt + Info->name()) & 0xFFFFFF);
    return Tag;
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
    std::vector<std::vector<std::string>> Rows(const std::string& Sql) {
        db::Query Query(Factory->GetConnection());
        Query.SetSQL(Sql);
        return db::ReadAllRows(Query, "<null>");
    }

    std::unique_ptr<TDBObjectFactory> Factory;
    bool LoggedOn = false;

private:
    TDBConvertObjectFactory Convert;
    std::unique_ptr<TDestDBSide> DestSide;
    std::unique_ptr<TSourceDBSide> SourceSide;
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

} // namespace uitest
