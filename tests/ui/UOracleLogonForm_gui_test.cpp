// Guards the Oracle logon dialog offscreen against the stand-in: a good direct logon (saved as a
// recent logon and shown again), a wrong password, an unknown network alias and a good one, a SID
// that no listener knows (tried as a service name, then as an explicit SID), no listener, the
// input checks, and a logon through an SSH tunnel to a private sshd. A refusal the user can put
// right is a message over the dialog, never the error report.
#include "ui/logon/UOracleLogonForm.h"

#include "database/logon/UDBLogon.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/logon/USSHConnection.h"
#include "database/logon/USSHTunnel.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/database/SshTestServer.h"
#include "tests/ui/LogonTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using logontest::ConnectAs;
using logontest::FillTcpIp;
using logontest::LastError;

// Each test gives Prompt a handler for the "LogonDlg" dialog and then calls Logon(), which runs
// the handler. The handler works the widgets as a user would and returns the dialog's result.
// Texts checked later are copied into locals captured by reference, so those locals must outlive
// the Logon() call.
class OracleLogonFormTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        Found = testsupport::FindStandinDb();
        // Googletest still runs TearDown after a skip, so TearDown has to cope with members that
        // were never set; resetting an empty pointer does nothing.
        if (!Found)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database");
        // The aliases come from a tnsnames.ora of the test's own.
        TnsAdmin = std::make_unique<testsupport::ScopedEnv>("TNS_ADMIN", Dir.Path());
        testsupport::WriteFile(Dir.File("tnsnames.ora"),
                               "GOODALIAS =\n  (DESCRIPTION =\n    (ADDRESS = (PROTOCOL = TCP)"
                               "(HOST = " +
                                   Found->Host + ")(PORT = " + std::to_string(Found->Port) +
                                   "))\n    (CONNECT_DATA = (SID = " + Found->Sid + ")))\n");
    }
    void TearDown() override {
        // The factory goes first, while TNS_ADMIN still points into Dir; the rest is undone in the
        // reverse order of SetUp.
        Factory.reset();
        TnsAdmin.reset();
        uitest::WindowTest::TearDown();
    }

    /// A fresh side: its logon makes the dialog (and the tunnel) of the registered makers.
    TDBLogon& MakeLogon() {
        // Assigning a new factory destroys the one before it, so a reference from an earlier call
        // must not be used after a second call or after TearDown.
        Factory = std::make_unique<TDBObjectFactory>("Oracle");
        return *Factory->GetLogon();
    }
    // Reads the optional without a check. That holds in test bodies because they don't run when
    // SetUp has skipped.
    const testsupport::StandinDb& Db() const { return *Found; }

    std::optional<testsupport::StandinDb> Found;
    testsupport::TempDir Dir;
    std::unique_ptr<testsupport::ScopedEnv> TnsAdmin;
    std::unique_ptr<TDBObjectFactory> Factory;
};

TEST_F(OracleLogonFormTest, AGoodLogonClosesTheDialogAndComesBackAsTheRecentLogon) {
    TDBLogon& Logon = MakeLogon();
    std::string Status;
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        // A cast to a reference throws std::bad_cast if another kind of dialog turns up, so the
        // checks never run on the wrong form.
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        // No recent logon yet: the designed defaults.
        EXPECT_EQ(Form.windowTitle().toStdString(), "Logon - Kestrova");
        EXPECT_EQ(Form.lblConnect->text().toStdString(), "Not Connected.");
        EXPECT_EQ(Form.cbbRecentDatabases->count(), 0);
        EXPECT_TRUE(Form.rbOciConnect->isChecked());
        // isHidden() tells whether the control itself was hidden. isVisible() would also be false
        // for every control while the dialog is not on screen, and could not tell the two logon
        // modes apart.
        EXPECT_TRUE(Form.edtServer->isHidden());
        EXPECT_FALSE(Form.cbbAliases->isHidden());
        EXPECT_EQ(Form.cbbAliases->itemText(0).toStdString(), "GOODALIAS");
        EXPECT_EQ(Form.edtServer->text().toStdString(), "127.0.0.1");
        EXPECT_EQ(Form.edtPort->text().toStdString(), "1521");
        EXPECT_EQ(Form.cbbConnectAs->currentText().toStdString(), "Normal");
        EXPECT_TRUE(Form.chkUseUnicode->isChecked());
        EXPECT_FALSE(Form.edSSHHost->isEnabled());
        // Filling in a direct logon also has to swap the controls: the server box appears and the
        // alias list goes, the reverse of the defaults checked above.
        FillTcpIp(Form, Db().Host, Db().Port, Db().Sid, Db().User, Db().Password);
        EXPECT_FALSE(Form.edtServer->isHidden());
        EXPECT_TRUE(Form.cbbAliases->isHidden());
        // The second showing expects the password to be filled in again, so it has to be saved
        // here.
        Form.chkSavePassword->setChecked(true);
        Form.btnConnect->click();
        Status = Form.lblConnect->text().toStdString();
        return Dialog.result();
    });
    // An assertion that stops the test, because the query below needs an open connection.
    ASSERT_TRUE(Logon.Logon());
    EXPECT_EQ(Status, "Connected.");
    db::Query Query(Logon.GetConnection());
    Query.SetSQL("select USER from dual");
    EXPECT_EQ(db::ReadAllRows(Query, "")[0][0], Db().User);

    // The next showing loads the newest recent logon.
    Logon.Disconnect();
    const std::string Caption = Db().User + "@" + Db().ServerText();
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        EXPECT_EQ(Form.cbbRecentDatabases->count(), 1);
        EXPECT_EQ(Form.cbbRecentDatabases->currentText().toStdString(), Caption);
        EXPECT_TRUE(Form.rbTcpIpConnect->isChecked());
        EXPECT_EQ(Form.edtDatabase->text().toStdString(), Db().Sid);
        EXPECT_EQ(Form.edtUsername->text().toStdString(), Db().User);
        EXPECT_EQ(Form.edtPassword->text().toStdString(), Db().Password);
        // Nothing is typed before this click: the values loaded from the recent logon must be
        // enough to connect on their own.
        Form.btnConnect->click();
        return Dialog.result();
    });
    EXPECT_TRUE(Logon.Logon());
}

TEST_F(OracleLogonFormTest, AWrongPasswordTurnsTheStatusRedAndKeepsTheDialogOpen) {
    TDBLogon& Logon = MakeLogon();
    std::string Shown;
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        // isVisible() can only be true for a widget that has been shown, so the handler shows the
        // form before it checks that a refusal leaves it open.
        Form.show();
        FillTcpIp(Form, Db().Host, Db().Port, Db().Sid, Db().User, "wrong");
        // The expectation must stand before the click, since the message comes up while the click
        // is handled. The text is left empty here and checked afterwards through Shown.
        Prompt->ExpectError("");
        Form.btnConnect->click();
        Shown = LastError(*Prompt);
        EXPECT_EQ(Form.lblConnect->text().toStdString(), "Cannot Connect.");
        EXPECT_NE(Form.lblConnect->styleSheet().indexOf("red"), -1);
        // Refused for the password at once: no second attempt.
        EXPECT_EQ(Form.Presenter().GetAttempts().size(), 1u);
        EXPECT_NE(Dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(Form.isVisible());
        EXPECT_EQ(Form.focusWidget(), Form.edtPassword);
        Form.btnCancel->click();
        return Dialog.result();
    });
    EXPECT_FALSE(Logon.Logon());
    // rfind with position 0 looks only at the start of the text: it gives 0 if the text begins
    // with the prefix and npos otherwise. Whatever follows the prefix is left open.
    EXPECT_EQ(Shown.rfind("ORA-01017: invalid username/password; logon denied", 0), 0u) << Shown;
    // A direct logon gets no hint.
    EXPECT_EQ(Shown.find("Cannot connect."), std::string::npos);
}

TEST_F(OracleLogonFormTest, AnUnknownAliasSuggestsTcpIpAndAKnownOneConnects) {
    TDBLogon& Logon = MakeLogon();
    std::string Shown;
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        // The form stays in its default alias mode here, since FillTcpIp is not called.
        // setEditText enters a name that is not in the list, as a user could type it.
        Form.cbbAliases->setEditText("NOSUCHALIAS");
        Form.edtUsername->setText(QString::fromStdString(Db().User));
        Form.edtPassword->setText(QString::fromStdString(Db().Password));
        Prompt->ExpectError("");
        Form.btnConnect->click();
        Shown = LastError(*Prompt);
        EXPECT_EQ(Form.lblConnect->text().toStdString(), "Cannot Connect.");
        // The same dialog is tried again with only the alias changed; user and password stay from
        // the refused attempt. findText gives -1 for a name not in the list, so this relies on the
        // tnsnames.ora from SetUp.
        Form.cbbAliases->setCurrentIndex(Form.cbbAliases->findText("GOODALIAS"));
        Form.btnConnect->click();
        EXPECT_EQ(Form.lblConnect->text().toStdString(), "Connected.");
        return Dialog.result();
    });
    EXPECT_TRUE(Logon.Logon());
    EXPECT_EQ(Shown.rfind("ORA-12154", 0), 0u) << Shown;
    const std::string Hint = "\r\nCannot connect. You can try with protocol \"TCP/IP Connect\".";
    // The message must at least have room for the hint and its line break; the search below then
    // looks for the sentence alone, at any position.
    ASSERT_GE(Shown.size(), Hint.size());
    EXPECT_NE(Shown.find("Cannot connect. You can try with protocol \"TCP/IP Connect\"."),
              std::string::npos)
        << Shown;
    // An alias logon keeps the alias as its server text, where a direct logon has host, port and
    // SID.
    EXPECT_EQ(Logon.GetConnection()->Server(), "GOODALIAS");
}

TEST_F(OracleLogonFormTest, ASidNoListenerKnowsIsTriedAsServiceThenAsExplicitSid) {
    TDBLogon& Logon = MakeLogon();
    std::string Shown;
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        FillTcpIp(Form, Db().Host, Db().Port, "NOSUCHSID", Db().User, Db().Password);
        Prompt->ExpectError("");
        Form.btnConnect->click();
        Shown = LastError(*Prompt);
        const std::string Base = Db().Host + ":" + std::to_string(Db().Port) + ":";
        EXPECT_EQ(Form.Presenter().GetAttempts(),
                  (std::vector<std::string>{Base + "NOSUCHSID", Base + "sn=NOSUCHSID",
                                            Base + "sid=NOSUCHSID"}));
        Form.btnCancel->click();
        return Dialog.result();
    });
    EXPECT_FALSE(Logon.Logon());
    EXPECT_EQ(Shown.rfind("ORA-12505", 0), 0u) << Shown;
}

TEST_F(OracleLogonFormTest, NoListenerAndAServerThatCannotTakeTheSessionArePlainErrors) {
    TDBLogon& Logon = MakeLogon();
    std::string Shown;
    std::string Reported;
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        Form.show();
        FillTcpIp(Form, "127.0.0.1", testsupport::UnusedLoopbackPort(), Db().Sid, Db().User,
                  Db().Password);
        Prompt->ExpectError("");
        Form.btnConnect->click();
        Shown = LastError(*Prompt);
        // With no listener the port is the value to correct, so the focus goes there, as it goes
        // to the password after a wrong one.
        EXPECT_EQ(Form.focusWidget(), Form.edtPort);
        // A server that cannot take the session is no input to correct, nor a fault of the
        // program: a plain error names it, and no error report is offered.
        Form.Presenter().ConnectOnce = [](db::Connection&) {
            throw db::EDatabaseError("ORA-00020: maximum number of processes exceeded",
                                     "ORA-00020");
        };
        // Every value is good this time, so the thrown error is the only thing that can stop the
        // logon.
        FillTcpIp(Form, Db().Host, Db().Port, Db().Sid, Db().User, Db().Password);
        Prompt->ExpectError("");
        Form.btnConnect->click();
        Reported = LastError(*Prompt);
        EXPECT_TRUE(Form.isVisible());
        Form.btnCancel->click();
        return Dialog.result();
    });
    EXPECT_FALSE(Logon.Logon());
    EXPECT_EQ(Shown.rfind("ORA-12541: TNS:no listener", 0), 0u) << Shown;
    EXPECT_EQ(Reported.rfind("ORA-00020", 0), 0u) << Reported;
}

TEST_F(OracleLogonFormTest, InputChecksFocusTheirControlAndConnectNothing) {
    TDBLogon& Logon = MakeLogon();
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        Form.show();
        FillTcpIp(Form, Db().Host, Db().Port, "", Db().User, Db().Password);
        Prompt->ExpectMessage("Please enter Oracle Database");
        Form.btnConnect->click();
        EXPECT_EQ(Form.focusWidget(), Form.edtDatabase);
        // With the database filled in, the next click passes the first check and reaches the one
        // for the SSH host.
        Form.edtDatabase->setText(QString::fromStdString(Db().Sid));
        Form.chkUseSSH->setChecked(true);
        EXPECT_TRUE(Form.edSSHHost->isEnabled());
        Prompt->ExpectMessage("Please input SSH Host Address.");
        Form.btnConnect->click();
        // The SSH host box is on another tab, so the form has to turn to that page for the focus
        // to be of use.
        EXPECT_EQ(Form.pgc1->currentWidget(), Form.tsSSH);
        EXPECT_EQ(Form.focusWidget(), Form.edSSHHost);
        // An attempt that failed would leave "Cannot Connect."; the untouched status shows that
        // the checks stopped both clicks before any attempt.
        EXPECT_EQ(Form.lblConnect->text().toStdString(), "Not Connected.");
        Form.btnCancel->click();
        return Dialog.result();
    });
    EXPECT_FALSE(Logon.Logon());
    EXPECT_FALSE(Logon.GetConnection()->Connected());
}

/// The tunnel tests: a private sshd for the suite, its key trusted, the tunnel's ports held.
class OracleLogonThroughSshTest : public OracleLogonFormTest {
protected:
    // Googletest calls this once, before any test object exists, so the server is static. Its Skip
    // and StartError texts are kept for each SetUp to act on.
    static void SetUpTestSuite() { Sshd.StartForSuite(); }
    static void TearDownTestSuite() { Sshd.StopForSuite(); }
    void SetUp() override {
        OracleLogonFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!Sshd.Skip.empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(Sshd.Skip);
        ASSERT_EQ(Sshd.StartError, "");
        PortLock = sshtest::LockTunnelPorts();
        const std::filesystem::path Known = TSSHConnection::KnownHostsFile();
        std::filesystem::create_directories(Known.parent_path());
        // One known-hosts line: the server's name, a space and its public key. The folder is
        // created first because it may not exist yet.
        testsupport::WriteFile(Known.string(), Sshd.Server->KnownHostsName() + " " +
                                                   Sshd.Server->PublicKey() + "\n");
        // Setting the maker hands back the one that was there, which TearDown restores. This has
        // to come before RegisterSSHConnection, or the earlier maker would be lost.
        PreviousMaker = SetSSHTunnelMaker(nullptr);
        RegisterSSHConnection();
    }
    void TearDown() override {
        // The factory goes before the maker is restored and the port lock released, so that no
        // logon from this test is still using a tunnel by then. The base TearDown resets it again,
        // which does nothing.
        Factory.reset();
        SetSSHTunnelMaker(std::move(PreviousMaker));
        PortLock.reset();
        OracleLogonFormTest::TearDown();
    }

    /// Fills the direct logon and the SSH page, then Connect.
    void FillAndConnect(TOracleLogonForm& Form, const std::string& Password,
                        const std::string& DBPassword) {
        // Password is for the SSH server and DBPassword for the database; both are strings, so
        // swapped arguments would still compile. The database address entered is its own, not the
        // tunnel's.
        FillTcpIp(Form, Db().Host, Db().Port, Db().Sid, Db().User, DBPassword);
        Form.chkUseSSH->setChecked(true);
        Form.edSSHHost->setText("127.0.0.1");
        Form.seSSHPort->setValue(Sshd.Server->Port());
        Form.edSSHUserName->setText(sshtest::TestUser);
        Form.edSSHPassword->setText(QString::fromStdString(Password));
        Form.btnConnect->click();
    }

    static inline sshtest::SuiteSshd Sshd;
    std::unique_ptr<sshtest::FileLock> PortLock;
    TSSHTunnelMaker PreviousMaker;
};

TEST_F(OracleLogonThroughSshTest, TheConnectionGoesThroughTheTunnel) {
    TDBLogon& Logon = MakeLogon();
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        FillAndConnect(dynamic_cast<TOracleLogonForm&>(Dialog), Sshd.Password, Db().Password);
        return Dialog.result();
    });
    ASSERT_TRUE(Logon.Logon());
    EXPECT_TRUE(Logon.GetTunnel()->Connected());
    EXPECT_EQ(Logon.GetTunnel()->DestPort, Db().Port);
    EXPECT_EQ(Logon.GetConnection()->Server(),
              "127.0.0.1:" + std::to_string(Logon.GetTunnel()->LocalPort) + ":" + Db().Sid);
    db::Query Query(Logon.GetConnection());
    Query.SetSQL("select USER from dual");
    EXPECT_EQ(db::ReadAllRows(Query, "")[0][0], Db().User);
    // The logon option keeps the database's own address for the recent list.
    auto* Option = static_cast<TOracleDBLogonOption*>(Logon.GetLogonOption());
    EXPECT_EQ(Option->GetServerText(), Db().ServerText());
    EXPECT_TRUE(Option->UseSSH);
    // Disconnecting the logon must close the tunnel as well, not just the database session.
    Logon.Disconnect();
    EXPECT_FALSE(Logon.GetTunnel()->Connected());
}

// The tunnel opens, the database refuses the password: the tunnel is closed again.
TEST_F(OracleLogonThroughSshTest, ARefusedLogonThroughTheTunnelLeavesNoPortListening) {
    TDBLogon& Logon = MakeLogon();
    std::string Shown;
    std::string SshShown;
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
        Prompt->ExpectError("");
        FillAndConnect(Form, Sshd.Password, "wrong");
        Shown = LastError(*Prompt);
        EXPECT_EQ(Form.lblConnect->text().toStdString(), "Cannot Connect.");
        // A password the SSH server refuses is put right on the SSH page.
        Prompt->ExpectError("");
        // Now the database password is right and the SSH password wrong, so this refusal can only
        // come from the SSH server.
        FillAndConnect(Form, "not the password", Db().Password);
        SshShown = LastError(*Prompt);
        EXPECT_EQ(Form.lblConnect->text().toStdString(), "Cannot Connect.");
        EXPECT_EQ(Form.pgc1->currentWidget(), Form.tsSSH);
        Form.btnCancel->click();
        return Dialog.result();
    });
    EXPECT_FALSE(Logon.Logon());
    EXPECT_EQ(Shown.rfind("ORA-01017", 0), 0u) << Shown;
    EXPECT_EQ(SshShown.rfind("SSH authentication of user ", 0), 0u) << SshShown;
    EXPECT_FALSE(Logon.GetTunnel()->Connected());
    // Nothing listens on the tunnel's port any more.
    const int Socket = sshtest::ConnectLoopback(Logon.GetTunnel()->LocalPort);
    // A negative value means that the connection was refused. This is an expectation rather than
    // an assertion, so that a socket that did open is still closed below.
    EXPECT_LT(Socket, 0);
    if (Socket >= 0)
        close(Socket);
}

} // namespace
