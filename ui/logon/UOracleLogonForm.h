// The Oracle logon dialog: recent logons, the protocol choice, network aliases or host, port and
// SID, connect mode, Unicode flag and an SSH page. It shows what TOracleLogonPresenter decides.
#pragma once

#include "ui/logon/ULogonPresenter.h"

#include "database/logon/UDBLogonDialog.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

/// The window: a QDialog named "LogonDlg" whose controls carry the names below.
class TOracleLogonForm : public QDialog {
    Q_OBJECT
public:
    explicit TOracleLogonForm(QWidget* Parent = nullptr);

    /// The presenter the form works through (owned by the form).
    TOracleLogonPresenter& Presenter() { return FPresenter; }

    /// Fills the aliases and the recent list and loads the newest recent logon.
    void InitForConnection();
    /// The logon state: caption, status and button texts.
    void SetLogonMode();
    void LoadFromOption(const TOracleLogonValues& Values);
    /// A logon taken from the recent list: the keyboard goes to Password when the database and
    /// the user name are filled.
    void LoadRecent(const std::string& Caption);
    TOracleLogonValues SaveToValues() const;
    /// Shows the failed check's message, turns to its page and focuses its control; false then.
    bool ValidateInput();

    void rgProtocolClick();
    void chkUseSSHChange();
    /// The connect button: check, connect, close when connected. A refusal the user can put
    /// right is shown as a message and the dialog stays open; other errors reach the caller.
    void btnConnectClick();
    void btnHelpClick();
    void cbbRecentDatabasesChange();

    QComboBox* cbbRecentDatabases;
    QTabWidget* pgc1;
    QWidget* tsOracle;
    QWidget* tsSSH;
    QRadioButton* rbOciConnect;
    QRadioButton* rbTcpIpConnect;
    QLabel* lblServer;
    QLineEdit* edtServer;
    QLabel* lblPort;
    QLineEdit* edtPort;
    QComboBox* cbbAliases;
    QLineEdit* edtDatabase;
    QLineEdit* edtUsername;
    QLineEdit* edtPassword;
    QCheckBox* chkSavePassword;
    QComboBox* cbbConnectAs;
    QCheckBox* chkUseUnicode;
    QCheckBox* chkUseSSH;
    QLineEdit* edSSHHost;
    QSpinBox* seSSHPort;
    QLineEdit* edSSHUserName;
    QLineEdit* edSSHPassword;
    QCheckBox* chkSSHSavePassword;
    QPushButton* btnConnect;
    QPushButton* btnHelp;
    QPushButton* btnCancel;
    QLabel* lblConnect;

private:
    QWidget* ControlOf(TLogonControl Control) const;
    void ShowStatus(const std::string& Text, TLogonStatusColor Color);

    TOracleLogonPresenter FPresenter;
};

/// The logon object's dialog over TOracleLogonForm; the form is made for each showing.
class TOracleLogonDialog : public TDBLogonDialog {
public:
    void SetTunnel(TSSHTunnel* Tunnel) override { FTunnel = Tunnel; }
    void SetLogonOption(TDBLogonOption* Option) override;
    void SetConnection(db::Connection* Connection) override { FConnection = Connection; }
    /// Shows the form through the prompt service; a failed connect is shown and the form stays.
    void ShowLogon() override;

private:
    TSSHTunnel* FTunnel = nullptr;
    TOracleDBLogonOption* FOption = nullptr;
    db::Connection* FConnection = nullptr;
};
