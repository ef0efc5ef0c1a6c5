// A plain logon window for the Oracle side.
#include "ui/ULogonPromptDialog.h"

#include "ui/UGUIAgent.h"
#include "ui/UPromptService.h"

#include "database/UDBLogonOptions.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "support/UTextList.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the Oracle logon window and runs the logon from it. ShowLogon creates the form, fills in
// what the logon option already knows and ties the Connect button to TryConnect, which moves the
// texts into the option, checks them and opens the connection. The form is accepted only when
// TryConnect returns true. The option, connection and tunnel come from the setters and must be in
// place before Connect is pressed.
TLogonPromptForm::TLogonPromptForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("LogonDlg");
    setWindowTitle("Logon - Kestrova");
    setMinimumSize(360, 170);
    auto* Layout = new QVBoxLayout(this);
    auto* Form = new QFormLayout;
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName("edtUserName");
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtDatabase = new QLineEdit(this);
    edtDatabase->setObjectName("edtDatabase");
    edtDatabase->setPlaceholderText("host:port:SID or network alias");
    Form->addRow("Username", edtUserName);
    Form->addRow("Password", edtPassword);
    Form->addRow("Database", edtDatabase);
    Layout->addLayout(Form);
    lblStatus = new QLabel("Not Connected.", this);
    lblStatus->setObjectName("lblStatus");
    Layout->addWidget(lblStatus);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    auto* Connect = new QPushButton("Connect", this);
    Connect->setObjectName("btnConnect");
    Connect->setDefault(true);
    auto* Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("btnCancel");
    Buttons->addWidget(Connect);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    // Only Cancel is wired here. ShowLogon looks up btnConnect by its object name, so the two must
    // stay in step.
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TLogonPromptDialog::TryConnect(TLogonPromptForm& Form) {
    auto* Oracle = dynamic_cast<TOracleDBLogonOption*>(FOption);
    // The texts travel as name=value lines, so the user scott becomes "username=scott", and the
    // option reads them through its command-line path.
    TTextList Values;
    Values.Add("username=" + Form.edtUserName->text().toStdString());
    Values.Add("password=" + Form.edtPassword->text().toStdString());
    Values.Add("database=" + Form.edtDatabase->text().toStdString());
    Oracle->ReadCmdLine(Values);
    // Validation comes before the connection is touched, so a rejected entry leaves it as it was.
    if (!Oracle->Validate()) {
        GetPrompt().ShowError(Oracle->ErrorMessage);
        return false;
    }
    try {
        Oracle->ApplyToConnection(*FConnection, *FTunnel);
        FConnection->Connect();
    } catch (const EKestrova& Error) {
        Form.lblStatus->setText("Not Connected.");
        GetPrompt().ShowError(Error.what());
        return false;
    }
    Form.lblStatus->setText("Connected.");
    return FConnection->Connected();
}

void TLogonPromptDialog::ShowLogon() {
    TLogonPromptForm Form(QApplication::activeWindow());
    // The password is not filled in, so the user has to type it; for another kind of option the
    // edits stay empty.
    if (auto* Oracle = dynamic_cast<TOracleDBLogonOption*>(FOption)) {
        Form.edtUserName->setText(QString::fromStdString(Oracle->Username));
        Form.edtDatabase->setText(QString::fromStdString(Oracle->GetServerText()));
    }
    QObject::connect(Form.findChild<QPushButton*>("btnConnect"), &QPushButton::clicked, &Form,
                     Guarded([this, &Form] {
                         if (TryConnect(Form))
                             Form.accept();
                     }));
    GetPrompt().ExecDialog(Form);
}
