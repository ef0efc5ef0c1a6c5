// A plain logon window for the Oracle side: user, password and "host:port:SID" or a network alias.
// It stands in until the full logon dialog with recent logons and the SSH tunnel exists.
#pragma once

#include "database/UDBLogonDialog.h"

#include <QDialog>

class QLabel;
class QLineEdit;

/// The window of TLogonPromptDialog; a QDialog named "LogonDlg" with the edits edtUserName,
/// edtPassword and edtDatabase, the status label lblStatus and the buttons btnConnect and
/// btnCancel.
class TLogonPromptForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogonPromptForm(QWidget* Parent = nullptr);

    QLineEdit* edtUserName;
    QLineEdit* edtPassword;
    QLineEdit* edtDatabase;
    QLabel* lblStatus;
};

/// The logon dialog of the windowed program, shown through the prompt service. Connect applies the
/// texts to the logon option and connects; a failure is shown and the window stays open.
class TLogonPromptDialog : public TDBLogonDialog {
public:
    void SetTunnel(TSSHTunnel* Tunnel) override { FTunnel = Tunnel; }
    void SetLogonOption(TDBLogonOption* Option) override { FOption = Option; }
    void SetConnection(db::Connection* Connection) override { FConnection = Connection; }
    void ShowLogon() override;

private:
    /// Whether the texts connected; the error is shown when they did not.
    bool TryConnect(TLogonPromptForm& Form);

    TSSHTunnel* FTunnel = nullptr;
    TDBLogonOption* FOption = nullptr;
    db::Connection* FConnection = nullptr;
};
