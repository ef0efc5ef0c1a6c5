// What every window test needs: one application object on the offscreen platform, a private home
// (so conf.ini and config.ini are fresh) and a scripted prompt whose unexpected questions fail the
// test where they are asked.
#pragma once

#include "ui/main/UGUIAgent.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UScriptedPrompt.h"

#include "core/app/UExceptionReport.h"
#include "support/UConf.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace uitest {

/// The application object of the test process, made on first use.
inline QApplication& Application() {
    static int Argc = 1;
    static char Name[] = "test_ui";
    static char* Argv[] = {Name, nullptr};
    static TKestrovaApplication* App = [] {
        // The gui label sets QT_QPA_PLATFORM; a test run by hand gets the offscreen platform too.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new TKestrovaApplication(Argc, Argv);
    }();
    return *App;
}

/// Base of window tests: a private home where the update check is switched off (no question to
/// the web site), and Prompt, the scripted prompt service.
class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        Application();
        RegisterWindowLayer();
        Home = std::make_unique<testsupport::ScopedUserHome>();
        WriteConf("NotNotifyUpdate", "-1");
        // As in the windowed run: error-level messages are watched for the error report.
        TExceptionStat::Init();
        Prompt = std::make_unique<TScriptedPrompt>();
        Prompt->OnProblem = [](const std::string& Problem) { ADD_FAILURE() << Problem; };
    }
    void TearDown() override {
        for (const std::string& Problem : Prompt->GetProblems())
            if (Problem.rfind("never asked", 0) == 0)
                ADD_FAILURE() << Problem;
        Prompt.reset();
        TExceptionStat::Done();
        Home.reset();
    }

    std::unique_ptr<testsupport::ScopedUserHome> Home;
    std::unique_ptr<TScriptedPrompt> Prompt;
};

/// The objectNames of the program's editable boxes that complete what is typed (Enter would turn
/// a typed text into a listed entry that begins with it or differs only in case).
inline std::vector<std::string> BoxesCompletingTypedText() {
    std::vector<std::string> Names;
    for (QWidget* Widget : QApplication::allWidgets())
        if (const auto* Box = qobject_cast<const QComboBox*>(Widget);
            Box && Box->isEditable() && Box->completer())
            Names.push_back(Box->objectName().toStdString());
    return Names;
}

/// A dialog step that clicks the named button and answers with the dialog's result.
inline TScriptedPrompt::TDialogAction Click(const char* Button) {
    return [Button](QDialog& Dialog) {
        auto* Found = Dialog.findChild<QAbstractButton*>(Button);
        EXPECT_NE(Found, nullptr) << Button;
        if (Found)
            Found->click();
        return Dialog.result();
    };
}

/// A step on the window that shows a table's statement before it runs: the statement's text is
/// kept in Sql, then it runs (Execute).
inline TScriptedPrompt::TDialogAction ExecuteShownStatement(std::string& Sql) {
    return [&Sql](QDialog& Dialog) {
        auto* Text = Dialog.findChild<QPlainTextEdit*>("edtSql");
        EXPECT_NE(Text, nullptr) << "edtSql";
        if (Text)
            Sql = Text->toPlainText().toStdString();
        return Click("BitBtn1")(Dialog);
    };
}

} // namespace uitest
