// Scripted steps for the window tests that log on through the Oracle logon dialog, and for the
// error report that failed handlers show.
#pragma once

#include "ui/logon/UOracleLogonForm.h"
#include "ui/base/UScriptedPrompt.h"

#include "tests/common/StandinDb.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logontest {

/// Puts a direct logon into the form: "TCP/IP Connect", host, port, SID, user and password.
inline void FillTcpIp(TOracleLogonForm& Form, const std::string& Host, int Port,
                      const std::string& Sid, const std::string& User,
                      const std::string& Password) {
    Form.rbTcpIpConnect->click();
    Form.edtServer->setText(QString::fromStdString(Host));
    Form.edtPort->setText(QString::number(Port));
    Form.edtDatabase->setText(QString::fromStdString(Sid));
    Form.edtUsername->setText(QString::fromStdString(User));
    Form.edtPassword->setText(QString::fromStdString(Password));
}

/// The logon dialog step of a direct logon to the stand-in as User: fill, Connect.
inline TScriptedPrompt::TDialogAction
ConnectAs(const testsupport::StandinDb& Db, const std::string& User, const std::string& Password) {
    return [Db, User, Password](QDialog& Dialog) {
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        FillTcpIp(Form, Db.Host, Db.Port, Db.Sid, User, Password);
        Form.btnConnect->click();
        return Dialog.result();
    };
}

/// The error report's step: its message goes into Shown, then Cancel.
inline TScriptedPrompt::TDialogAction ReadReport(std::string& Shown) {
    return [&Shown](QDialog& Dialog) {
        auto* Message = Dialog.findChild<QPlainTextEdit*>("memMessage");
        EXPECT_NE(Message, nullptr);
        if (Message)
            Shown = Message->toPlainText().toStdString();
        Dialog.findChild<QPushButton*>("CancelBtn")->click();
        return Dialog.result();
    };
}

/// The text of the last error box the prompt showed; empty when it showed none.
inline std::string LastError(const TScriptedPrompt& Prompt) {
    const std::string Kind = "error: ";
    const std::vector<std::string>& Asked = Prompt.GetAsked();
    for (auto It = Asked.rbegin(); It != Asked.rend(); ++It)
        if (It->rfind(Kind, 0) == 0)
            return It->substr(Kind.size());
    return {};
}

} // namespace logontest
