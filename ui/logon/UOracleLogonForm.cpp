// The Oracle logon dialog.
#include "ui/logon/UOracleLogonForm.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "core/app/UUpdateChecker.h"
#include "database/logon/UDBLogonOptions.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/text/TextBasics.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// Builds the Oracle logon window in code and carries values between its widgets and
// TOracleLogonValues, leaving checks and connecting to the presenter. ShowLogon hands the
// presenter its option, connection and tunnel before InitForConnection fills the lists and loads
// the newest recent logon. A click on Connect reads the widgets, has them checked, and passes them
// to the presenter, whose status texts come back through OnStatus while the connect is still
// running. The window accepts once the connection reports itself connected.
static QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

static std::string S(const QString& Text) {
    return Text.toStdString();
}

// Hands the widget back with its own type, so creating, naming and storing it fit in one
// expression without a cast.
template <class T> static T* Named(T* Widget, const char* Name) {
    Widget->setObjectName(Name);
    return Widget;
}

// Widgets come first, then the signal connections, then one call of each state handler, because
// the handlers touch widgets from both pages.
TOracleLogonForm::TOracleLogonForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("LogonDlg");
    setWindowTitle("Logon - Kestrova");
    setFixedSize(440, 480);
    auto* Layout = new QVBoxLayout(this);

    auto* Recent = new QHBoxLayout;
    Recent->addWidget(new QLabel("Recent Databases", this));
    cbbRecentDatabases = Named(new QComboBox(this), "cbbRecentDatabases");
    // Keeps long captions from widening the box in a window of fixed size; InitForConnection
    // widens the drop-down list instead.
    cbbRecentDatabases->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Recent->addWidget(cbbRecentDatabases, 1);
    Layout->addLayout(Recent);

    pgc1 = Named(new QTabWidget(this), "pgc1");
    tsOracle = Named(new QWidget(pgc1), "tsOracle");
    tsSSH = Named(new QWidget(pgc1), "tsSSH");
    pgc1->addTab(tsOracle, "Oracle");
    pgc1->addTab(tsSSH, "SSH");
    Layout->addWidget(pgc1, 1);

    auto* Oracle = new QGridLayout(tsOracle);
    auto* Protocol = Named(new QGroupBox("Connect Protocol", tsOracle), "rgProtocol");
    Protocol->setToolTip("\"OCI Connect\" need Oracle client.\r\n\"TCP/IP Connect\" not need.");
    auto* ProtocolLayout = new QHBoxLayout(Protocol);
    rbOciConnect = Named(new QRadioButton("OCI Connect", Protocol), "rgProtocol_0");
    rbTcpIpConnect = Named(new QRadioButton("TCP/IP Connect", Protocol), "rgProtocol_1");
    rbOciConnect->setChecked(true);
    ProtocolLayout->addWidget(rbOciConnect);
    ProtocolLayout->addWidget(rbTcpIpConnect);
    // The group exists for its idClicked signal, one connection for both radio buttons.
    auto* ProtocolGroup = new QButtonGroup(this);
    ProtocolGroup->addButton(rbOciConnect, 0);
    ProtocolGroup->addButton(rbTcpIpConnect, 1);
    Protocol->setMinimumHeight(Protocol->sizeHint().height());
    Oracle->addWidget(Protocol, 0, 0, 1, 2);

    lblServer = Named(new QLabel("Server", tsOracle), "lblServer");
    edtServer = Named(new QLineEdit("127.0.0.1", tsOracle), "edtServer");
    edtServer->setToolTip("Server hostname or IP");
    lblPort = Named(new QLabel("Port", tsOracle), "lblPort");
    edtPort = Named(new QLineEdit("1521", tsOracle), "edtPort");
    cbbAliases = Named(new QComboBox(tsOracle), "cbbAliases");
    KeepTypedText(*cbbAliases);
    edtDatabase = Named(new QLineEdit(tsOracle), "edtDatabase");
    edtDatabase->setToolTip("SID");
    edtUsername = Named(new QLineEdit(tsOracle), "edtUsername");
    edtPassword = Named(new QLineEdit(tsOracle), "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    chkSavePassword = Named(new QCheckBox("Save Password", tsOracle), "chkSavePassword");
    cbbConnectAs = Named(new QComboBox(tsOracle), "cbbConnectAs");
    for (const std::string& Mode : TOracleLogonPresenter::ConnectModes())
        cbbConnectAs->addItem(Q(Mode));
    chkUseUnicode = Named(new QCheckBox("Use Unicode", tsOracle), "chkUseUnicode");
    chkUseUnicode->setChecked(true);
    auto* DatabaseBox = new QHBoxLayout;
    // Alias box and SID edit share the cell beside the "Database" label; rgProtocolClick shows one
    // of them at a time.
    DatabaseBox->addWidget(cbbAliases, 1);
    DatabaseBox->addWidget(edtDatabase, 1);
    // The label is placed at Row and the field beside it advances Row, so the label has to be
    // added first. Counting from 1, the SSH check box lands in row 9 and the stretch goes to the
    // empty row 10, which pushes the fields to the top.
    int Row = 1;
    Oracle->addWidget(lblServer, Row, 0);
    Oracle->addWidget(edtServer, Row++, 1);
    Oracle->addWidget(lblPort, Row, 0);
    Oracle->addWidget(edtPort, Row++, 1);
    Oracle->addWidget(new QLabel("Database", tsOracle), Row, 0);
    Oracle->addLayout(DatabaseBox, Row++, 1);
    Oracle->addWidget(new QLabel("Username", tsOracle), Row, 0);
    Oracle->addWidget(edtUsername, Row++, 1);
    Oracle->addWidget(new QLabel("Password", tsOracle), Row, 0);
    Oracle->addWidget(edtPassword, Row++, 1);
    Oracle->addWidget(chkSavePassword, Row++, 1);
    Oracle->addWidget(new QLabel("Connect as", tsOracle), Row, 0);
    Oracle->addWidget(cbbConnectAs, Row++, 1);
    Oracle->addWidget(chkUseUnicode, Row++, 1);
    chkUseSSH = Named(new QCheckBox("Use SSH Tunneling", tsOracle), "chkUseSSH");
    Oracle->addWidget(chkUseSSH, Row++, 1);
    Oracle->setRowStretch(Row, 1);

    auto* SSH = new QGridLayout(tsSSH);
    edSSHHost = Named(new QLineEdit(tsSSH), "edSSHHost");
    seSSHPort = Named(new QSpinBox(tsSSH), "seSSHPort");
    // A spin box stops at 99 by default, so without this port 2222 would turn into 99. Values set
    // from a stored logon are clamped to the range as well: 70000 would show as 65535.
    seSSHPort->setRange(0, 65535);
    seSSHPort->setValue(22);
    edSSHUserName = Named(new QLineEdit(tsSSH), "edSSHUserName");
    edSSHPassword = Named(new QLineEdit(tsSSH), "edSSHPassword");
    edSSHPassword->setEchoMode(QLineEdit::Password);
    chkSSHSavePassword = Named(new QCheckBox("Save Password", tsSSH), "chkSSHSavePassword");
    Row = 0;
    SSH->addWidget(new QLabel("SSH Host Address", tsSSH), Row, 0);
    SSH->addWidget(edSSHHost, Row++, 1);
    SSH->addWidget(new QLabel("SSH Port", tsSSH), Row, 0);
    SSH->addWidget(seSSHPort, Row++, 1);
    SSH->addWidget(new QLabel("User name", tsSSH), Row, 0);
    SSH->addWidget(edSSHUserName, Row++, 1);
    SSH->addWidget(new QLabel("Password", tsSSH), Row, 0);
    SSH->addWidget(edSSHPassword, Row++, 1);
    SSH->addWidget(chkSSHSavePassword, Row++, 1);
    SSH->setRowStretch(Row, 1);

    lblConnect = Named(new QLabel("Not Connected", this), "lblConnect");
    Layout->addWidget(lblConnect);
    auto* Buttons = new QHBoxLayout;
    btnHelp = Named(new QPushButton("Help", this), "btnHelp");
    btnConnect = Named(new QPushButton("Connect", this), "btnConnect");
    // Enter in one of the edits presses Connect.
    btnConnect->setDefault(true);
    btnCancel = Named(new QPushButton("Cancel", this), "btnCancel");
    Buttons->addWidget(btnHelp);
    Buttons->addStretch();
    Buttons->addWidget(btnConnect);
    Buttons->addWidget(btnCancel);
    Layout->addLayout(Buttons);

    // idClicked comes from clicks, not from setChecked, so code that switches the protocol has to
    // call rgProtocolClick itself, as LoadFromOption does.
    connect(ProtocolGroup, &QButtonGroup::idClicked, this,
            Guarded([this](int) { rgProtocolClick(); }));
    connect(chkUseSSH, &QCheckBox::toggled, this, Guarded([this](bool) { chkUseSSHChange(); }));
    connect(btnConnect, &QPushButton::clicked, this, Guarded([this] { btnConnectClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, Guarded([this] { btnHelpClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated is raised by the user's choice only, even when the same entry is picked again.
    // Filling the box or setting its index in code therefore loads no logon.
    connect(cbbRecentDatabases, &QComboBox::activated, this,
            Guarded([this](int) { cbbRecentDatabasesChange(); }));
    FPresenter.OnStatus = [this](const std::string& Text, TLogonStatusColor Color) {
        ShowStatus(Text, Color);
    };
    // The defaults set above raised no signal that reached the handlers. Without these calls the
    // alias box and the SID edit would both show, and the SSH fields would be enabled with the box
    // unticked.
    rgProtocolClick();
    chkUseSSHChange();
}

// --- Showing the option ---

void TOracleLogonForm::InitForConnection() {
    // The aliases go in before a recent logon is loaded, because LoadFromOption looks the logon's
    // alias up in this list.
    cbbAliases->clear();
    for (const std::string& Alias : FPresenter.GetAliases())
        cbbAliases->addItem(Q(Alias));
    cbbRecentDatabases->clear();
    const TTextList Recent = FPresenter.InitRecentList();
    int Widest = 0;
    for (const std::string& Caption : Recent) {
        cbbRecentDatabases->addItem(Q(Caption));
        Widest = std::max(Widest,
                          QFontMetrics(cbbRecentDatabases->font()).horizontalAdvance(Q(Caption)));
    }
    // The drop-down list is as wide as the longest caption.
    cbbRecentDatabases->view()->setMinimumWidth(Widest + 32);
    // setCurrentIndex does not raise activated, so the newest logon is loaded explicitly. With no
    // recent logons the fields keep the values the constructor gave them.
    if (!Recent.IsEmpty()) {
        cbbRecentDatabases->setCurrentIndex(0);
        LoadRecent(Recent[0]);
    }
    update();
}

void TOracleLogonForm::SetLogonMode() {
    setWindowTitle("Logon - Kestrova");
    lblConnect->setText("Not Connected.");
    btnConnect->setText("Connect");
}

// Fills the controls from Values, whichever page is showing. The database field of the other
// protocol is left alone: loading an OCI logon after a TCP/IP one keeps the earlier SID in the
// hidden edit.
void TOracleLogonForm::LoadFromOption(const TOracleLogonValues& Values) {
    edtUsername->setText(Q(Values.Username));
    (Values.IsTcpIp() ? rbTcpIpConnect : rbOciConnect)->setChecked(true);
    edtServer->setText(Q(Values.Server));
    edtPort->setText(Q(Values.Port));
    edtPassword->setText(Q(Values.Password));
    chkSavePassword->setChecked(Values.SavePassword);
    if (Values.IsTcpIp()) {
        edtDatabase->setText(Q(Values.Database));
    } else {
        // findText compares the whole text and its case, so "orcl" is not found when the list
        // holds "ORCL". The index is then -1, which clears the box, and the alias is written
        // afterwards as free text; in the reverse order it would be wiped.
        const int Index = cbbAliases->findText(Q(Values.Alias));
        cbbAliases->setCurrentIndex(Index);
        if (Index < 0)
            cbbAliases->setEditText(Q(Values.Alias));
    }
    // This box is not editable, so a mode missing from the list leaves the current choice as it
    // is.
    cbbConnectAs->setCurrentText(Q(Values.ConnectAs));
    chkUseUnicode->setChecked(Values.UseUnicode);
    chkUseSSH->setChecked(Values.UseSSH);
    edSSHHost->setText(Q(Values.SSHHost));
    seSSHPort->setValue(Values.SSHPort);
    edSSHUserName->setText(Q(Values.SSHUserName));
    edSSHPassword->setText(Q(Values.SSHPassword));
    chkSSHSavePassword->setChecked(Values.SSHSavePassword);
    // setChecked raises no idClicked, and toggled stays silent when the check box already had the
    // value, so both handlers are called directly.
    rgProtocolClick();
    chkUseSSHChange();
}

TOracleLogonValues TOracleLogonForm::SaveToValues() const {
    TOracleLogonValues Values;
    Values.Username = S(edtUsername->text());
    Values.Password = S(edtPassword->text());
    Values.SavePassword = chkSavePassword->isChecked();
    Values.Protocol = rbTcpIpConnect->isChecked() ? TOracleDBLogonOption::TcpIpConnect
                                                  : TOracleDBLogonOption::OciConnect;
    Values.Server = S(edtServer->text());
    Values.Port = S(edtPort->text());
    Values.Database = S(edtDatabase->text());
    Values.Alias = S(cbbAliases->currentText());
    Values.ConnectAs = S(cbbConnectAs->currentText());
    Values.UseUnicode = chkUseUnicode->isChecked();
    Values.UseSSH = chkUseSSH->isChecked();
    Values.SSHHost = S(edSSHHost->text());
    Values.SSHPort = seSSHPort->value();
    Values.SSHUserName = S(edSSHUserName->text());
    Values.SSHPassword = S(edSSHPassword->text());
    Values.SSHSavePassword = chkSSHSavePassword->isChecked();
    return Values;
}

// --- Handlers ---

void TOracleLogonForm::rgProtocolClick() {
    // Only the visibility changes, so switching to OCI and back brings the typed server, port and
    // SID back.
    const bool TcpIp = rbTcpIpConnect->isChecked();
    // The casts give the braced list a single element type; QLineEdit and QLabel pointers mixed
    // would not compile.
    for (QWidget* Widget : {static_cast<QWidget*>(edtServer), static_cast<QWidget*>(edtPort),
                            static_cast<QWidget*>(edtDatabase), static_cast<QWidget*>(lblServer),
                            static_cast<QWidget*>(lblPort)})
        Widget->setVisible(TcpIp);
    cbbAliases->setVisible(!TcpIp);
}

// Disables the SSH fields instead of hiding them, and their text survives unticking the box.
void TOracleLogonForm::chkUseSSHChange() {
    const bool Enabled = chkUseSSH->isChecked();
    for (QWidget* Widget :
         {static_cast<QWidget*>(edSSHHost), static_cast<QWidget*>(seSSHPort),
          static_cast<QWidget*>(edSSHUserName), static_cast<QWidget*>(edSSHPassword),
          static_cast<QWidget*>(chkSSHSavePassword)})
        Widget->setEnabled(Enabled);
}

// Null means there is nothing to focus, so callers test the result. Leaving out a default branch
// lets the compiler warn when a new TLogonControl value has no case here.
QWidget* TOracleLogonForm::ControlOf(TLogonControl Control) const {
    switch (Control) {
    case TLogonControl::None:
        return nullptr;
    case TLogonControl::Username:
        return edtUsername;
    case TLogonControl::Password:
        return edtPassword;
    case TLogonControl::Server:
        return edtServer;
    case TLogonControl::Port:
        return edtPort;
    case TLogonControl::Database:
        return edtDatabase;
    case TLogonControl::Alias:
        return cbbAliases;
    case TLogonControl::SSHHost:
        return edSSHHost;
    case TLogonControl::SSHUserName:
        return edSSHUserName;
    case TLogonControl::SSHPassword:
        return edSSHPassword;
    }
    return nullptr;
}

bool TOracleLogonForm::ValidateInput() {
    const TLogonCheck Check = TOracleLogonPresenter::ValidateInput(SaveToValues());
    if (Check.Message.empty())
        return true;
    GetPrompt().ShowMessage(Check.Message);
    // The page is turned before the focus is set, since a control on a page that is not showing
    // cannot take the keyboard. A missing SSH user name, for example, brings up tsSSH first.
    pgc1->setCurrentWidget(Check.OnSSHPage() ? tsSSH : tsOracle);
    if (QWidget* Control = ControlOf(Check.Control))
        Control->setFocus();
    return false;
}

void TOracleLogonForm::ShowStatus(const std::string& Text, TLogonStatusColor Color) {
    lblConnect->setText(Q(Text));
    switch (Color) {
    case TLogonStatusColor::WindowText:
        // An empty style sheet returns the label to the normal text colour of the palette.
        lblConnect->setStyleSheet("");
        break;
    case TLogonStatusColor::Green:
        lblConnect->setStyleSheet("color: green");
        break;
    case TLogonStatusColor::Red:
        lblConnect->setStyleSheet("color: red");
        break;
    }
    // Connect runs inside the click handler, so no paint event is handled until it returns.
    // Drawing at once is what makes "Connecting ..." visible during the attempt.
    lblConnect->repaint();
}

void TOracleLogonForm::btnConnectClick() {
    if (!ValidateInput())
        return;
    // One snapshot serves both the connect and CorrectableLogonError, so a refusal is judged
    // against the values that were tried.
    const TOracleLogonValues Values = SaveToValues();
    // Override cursors are stacked, so each way out of the connect restores exactly once; the
    // catch branches do it before a message is shown or the error travels on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FPresenter.Connect(Values);
    } catch (const EKestrova& Error) {
        QApplication::restoreOverrideCursor();
        // A logon the user can put right is no failure of the program: a message over the
        // dialog, which stays open with the control to correct in focus.
        const TLogonCheck Refused =
            TOracleLogonPresenter::CorrectableLogonError(Error.what(), Values);
        // An empty message marks an error the user cannot correct here. The bare throw passes on
        // the original exception with its own type.
        if (Refused.Message.empty())
            throw;
        TLog::GetLogger().Info("Logon refused: " + Refused.Message);
        GetPrompt().ShowError(Refused.Message);
        if (QWidget* Control = ControlOf(Refused.Control)) {
            pgc1->setCurrentWidget(Refused.OnSSHPage() ? tsSSH : tsOracle);
            Control->setFocus();
            // Selecting the text lets the next keystroke replace the refused value. The alias box
            // is no QLineEdit and only gets the focus.
            if (auto* Edit = qobject_cast<QLineEdit*>(Control))
                Edit->selectAll();
        }
        return;
    } catch (...) {
        // Reached by exceptions other than EKestrova, which would otherwise leave the wait cursor
        // on.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (FPresenter.GetConnection()->Connected())
        accept();
}

void TOracleLogonForm::btnHelpClick() {
    // The help page is named after the provider in lower case, so the comparison below needs the
    // lowered name. "SQL Server" leads to mssql_logon.html, and without a connection the page is
    // oracle_logon.html.
    std::string Provider =
        AsciiLower(FPresenter.GetConnection() ? FPresenter.GetConnection()->ProviderName()
                                              : std::string("Oracle"));
    if (Provider == "sql server")
        Provider = "mssql";
    QDesktopServices::openUrl(QUrl(Q(MakerPageUrl(Provider + "_logon.html"))));
}

void TOracleLogonForm::cbbRecentDatabasesChange() {
    const std::string Caption = S(cbbRecentDatabases->currentText());
    if (!Caption.empty())
        LoadRecent(Caption);
}

void TOracleLogonForm::LoadRecent(const std::string& Caption) {
    LoadFromOption(FPresenter.LoadRecent(Caption));
    // Read from the widgets after loading, so the radio button already tells the logon's protocol.
    // A TCP/IP logon with a server but no SID counts as incomplete and leaves the focus where it
    // was.
    const bool HasDatabase = rbTcpIpConnect->isChecked()
                                 ? !edtServer->text().isEmpty() && !edtDatabase->text().isEmpty()
                                 : !cbbAliases->currentText().isEmpty();
    if (HasDatabase && !edtUsername->text().isEmpty()) {
        edtPassword->setFocus();
        edtPassword->selectAll();
    }
}

// --- The logon object's dialog ---

void TOracleLogonDialog::SetLogonOption(TDBLogonOption* Option) {
    // An option of another type becomes null here, and ShowLogon then raises an error.
    FOption = dynamic_cast<TOracleDBLogonOption*>(Option);
}

void TOracleLogonDialog::ShowLogon() {
    if (!FOption)
        throw EKestrova("The Oracle logon dialog has no Oracle logon option.");
    // The form lives on the stack for one showing, while option, connection and tunnel are only
    // borrowed and must outlive this call.
    TOracleLogonForm Form(QApplication::activeWindow());
    Form.Presenter().SetOption(FOption);
    Form.Presenter().SetConnection(FConnection);
    Form.Presenter().SetTunnel(FTunnel);
    Form.InitForConnection();
    Form.SetLogonMode();
    // The dialog's result is not passed on; a caller learns the outcome from the connection's
    // state.
    GetPrompt().ExecDialog(Form);
}
