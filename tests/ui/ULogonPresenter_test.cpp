// Guards the logon dialog's decisions without widgets: the order of its input checks, the values
// it copies to and from the logon option, and the connect sequence with its retries on a refused
// SID, played against a scripted listener.
#include "ui/logon/ULogonPresenter.h"

#include "database/logon/UDBLogonOptions.h"
#include "database/logon/USSHTunnel.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// These tests run the presenter on plain value structs, with no dialog. The static checks are run
// over tables of cases, the connect sequence runs with ConnectOnce replaced by a queue of scripted
// answers, and saving and loading are compared through a real option object. This function
// supplies the common starting point, a direct logon that passes every input check, so each case
// changes only the fields it is about.
TOracleLogonValues TcpIpValues() {
    TOracleLogonValues Values;
    Values.Username = "SCOTT";
    Values.Password = "tiger";
    Values.Protocol = "TCP/IP Connect";
    Values.Server = "db.example";
    Values.Port = "1522";
    Values.Database = "ORCL";
    return Values;
}

// Several cases blank two fields at once to prove the order. "no user" clears the password as
// well, yet the message must be about the username, because that check comes first.
TEST(LogonPresenterTest, InputChecksRunInTheirOrderAndNameTheControl) {
    struct TCase {
        const char* Name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*Change)(TOracleLogonValues&);
        const char* Message;
        TLogonControl Control;
    };
    const TCase Cases[] = {
        {"no user", [](TOracleLogonValues& V) { V.Username.clear(), V.Password.clear(); },
         "Please enter Oracle Username", TLogonControl::Username},
        {"no password", [](TOracleLogonValues& V) { V.Password.clear(), V.Server.clear(); },
         "Please enter Oracle Password", TLogonControl::Password},
        {"no server", [](TOracleLogonValues& V) { V.Server.clear(), V.Port.clear(); },
         "Please enter Oracle Server IP", TLogonControl::Server},
        {"no port", [](TOracleLogonValues& V) { V.Port.clear(), V.Database.clear(); },
         "Please enter Oracle Port", TLogonControl::Port},
        {"no SID", [](TOracleLogonValues& V) { V.Database.clear(); },
         "Please enter Oracle Database", TLogonControl::Database},
        {"proxy user on TCP/IP", [](TOracleLogonValues& V) { V.Username = "scott[hr]"; },
         "Only \"OCI Connect\" suport Proxy User", TLogonControl::Username},
        {"no alias", [](TOracleLogonValues& V) { V.Protocol = "OCI Connect"; },
         "Please select or input Database", TLogonControl::Alias},
        {"proxy user through the client",
         [](TOracleLogonValues& V) {
             // The bracketed name that TCP/IP refuses is accepted here. The alias has to be set
             // too, or the check for a missing alias would answer instead.
             V.Protocol = "OCI Connect", V.Alias = "ORCL", V.Username = "scott[hr]";
         },
         "", TLogonControl::None},
        {"SSH without host",
         [](TOracleLogonValues& V) { V.UseSSH = true, V.SSHHost = "  ", V.SSHUserName = ""; },
         "Please input SSH Host Address.", TLogonControl::SSHHost},
        {"SSH without user",
         [](TOracleLogonValues& V) { V.UseSSH = true, V.SSHHost = "gw", V.SSHPassword = ""; },
         "Please input SSH Username.", TLogonControl::SSHUserName},
        {"SSH without password",
         [](TOracleLogonValues& V) { V.UseSSH = true, V.SSHHost = "gw", V.SSHUserName = "u"; },
         "Please input SSH Password.", TLogonControl::SSHPassword},
        // With the box unchecked the SSH fields are not looked at.
        {"SSH off", [](TOracleLogonValues& V) { V.SSHHost.clear(); }, "", TLogonControl::None},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Fresh values for each case, so that one case's change does not carry over into the next.
        TOracleLogonValues Values = TcpIpValues();
        Case.Change(Values);
        const TLogonCheck Check = TOracleLogonPresenter::ValidateInput(Values);
        EXPECT_EQ(Check.Message, Case.Message);
        // Input that passes gives an empty message together with the control None.
        EXPECT_EQ(Check.Control, Case.Control);
    }
}

/// A presenter on a real option, an unconnected connection and the default tunnel, whose
/// listener answers each attempt from a script: an empty text connects, any other is the error.
class LogonSequenceTest : public testing::Test {
protected:
    void SetUp() override {
        Connection.SetProviderName("Oracle");
        Tunnel = CreateSSHTunnel();
        Presenter.SetOption(&Option);
        Presenter.SetConnection(&Connection);
        Presenter.SetTunnel(Tunnel.get());
        Presenter.OnStatus = [this](const std::string& Text, TLogonStatusColor Color) {
            Statuses.push_back(Text);
            LastColor = Color;
        };
        // Takes the place of the real attempt, so no server is contacted. Returning normally means
        // connected and throwing means refused, which is all the sequence has to go on.
        Presenter.ConnectOnce = [this](db::Connection&) {
            // The assertion returns from the lambda, which the presenter takes for a successful
            // attempt. The sequence ends there instead of reading from an empty queue.
            ASSERT_FALSE(Answers.empty()) << "one attempt too many";
            const std::string Answer = Answers.front();
            // Removed before the throw, so that a retry gets the next answer and not the same one
            // again.
            Answers.pop_front();
            if (!Answer.empty())
                throw db::EDatabaseError(Answer);
        };
    }

    /// The error text of Connect; "connected" when it raised none.
    std::string ConnectError(const TOracleLogonValues& Values) {
        // Only errors of the EKestrova family become text; anything else leaves the helper and
        // fails the test.
        try {
            Presenter.Connect(Values);
        } catch (const EKestrova& Error) {
            return Error.what();
        }
        return "connected";
    }

    // Declared first, so it is set up before the objects below it and released after them.
    testsupport::ScopedUserHome Home;
    TOracleDBLogonOption Option;
    db::Connection Connection;
    std::unique_ptr<TSSHTunnel> Tunnel;
    // Declared after the option, connection and tunnel it is given pointers to, so it is destroyed
    // before them.
    TOracleLogonPresenter Presenter;
    std::deque<std::string> Answers;
    std::vector<std::string> Statuses;
    // Starts as neither Green nor Red, so the first case shows that the presenter really reported
    // a colour.
    TLogonStatusColor LastColor = TLogonStatusColor::WindowText;
};

// As the answer to the first direct attempt, this refusal leads to the attempt with a service
// name.
const std::string UnknownSid =
    "ORA-12505: TNS:listener does not currently know of SID given in connect descriptor";
// As the answer to the service name attempt, this one leads to the last attempt, with an explicit
// SID.
const std::string UnknownService =
    "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor";
const std::string Denied = "ORA-01017: invalid username/password; logon denied";

// With the answers {UnknownSid, UnknownService, ""} the direct text is refused, the "sn=" form is
// refused and the "sid=" form connects, giving three attempts. Any other error ends the sequence
// at once and is the one reported.
TEST_F(LogonSequenceTest, ARefusedSidIsTriedAsAServiceNameThenAsAnExplicitSid) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Answers;
        std::vector<std::string> Attempts;
        std::string Result;
    };
    const std::string Direct = "db.example:1522:ORCL";
    const std::string Service = "db.example:1522:sn=ORCL";
    const std::string Sid = "db.example:1522:sid=ORCL";
    const TCase Cases[] = {
        {"first attempt", {""}, {Direct}, "connected"},
        {"service name", {UnknownSid, ""}, {Direct, Service}, "connected"},
        {"wrong password at once", {Denied}, {Direct}, Denied},
        // The password is wrong for the service: no third attempt.
        {"wrong password for the service", {UnknownSid, Denied}, {Direct, Service}, Denied},
        {"not open",
         {UnknownSid, "ORA-01109: database not open"},
         {Direct, Service},
         "ORA-01109: database not open"},
        {"explicit SID", {UnknownSid, UnknownService, ""}, {Direct, Service, Sid}, "connected"},
        {"nothing knows it",
         {UnknownSid, UnknownService, UnknownSid},
         {Direct, Service, Sid},
         UnknownSid},
        {"no listener", {"ORA-12541: TNS:no listener"}, {Direct}, "ORA-12541: TNS:no listener"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // One answer for each attempt expected: a further attempt fails in ConnectOnce, and one
        // too few leaves an answer behind for the check below.
        Answers.assign(Case.Answers.begin(), Case.Answers.end());
        Statuses.clear();
        EXPECT_EQ(ConnectError(TcpIpValues()), Case.Result);
        // The same presenter serves all cases, so this also shows that Connect starts its list of
        // attempts afresh.
        EXPECT_EQ(Presenter.GetAttempts(), Case.Attempts);
        EXPECT_TRUE(Answers.empty());
        const bool Connected = Case.Result == "connected";
        // There are two status texts however many attempts were made, so the retries are not
        // announced one by one.
        EXPECT_EQ(Statuses, (std::vector<std::string>{
                                "Connecting ...", Connected ? "Connected." : "Cannot Connect."}));
        EXPECT_EQ(LastColor, Connected ? TLogonStatusColor::Green : TLogonStatusColor::Red);
    }
}

TEST_F(LogonSequenceTest, AFailedClientLogonConnectsOnceAndSuggestsTcpIp) {
    TOracleLogonValues Values = TcpIpValues();
    Values.Protocol = "OCI Connect";
    Values.Alias = "NOSUCH";
    // A single answer is enough, because a second attempt would find the queue empty and fail the
    // test.
    Answers = {"ORA-12154: TNS:could not resolve the connect identifier specified"};
    EXPECT_EQ(ConnectError(Values),
              "ORA-12154: TNS:could not resolve the connect identifier specified\r\nCannot "
              "connect. You can try with protocol \"TCP/IP Connect\".");
    // For a client logon the connect text is the alias alone; the server, port and SID still
    // present in Values play no part.
    EXPECT_EQ(Presenter.GetAttempts(), std::vector<std::string>{"NOSUCH"});
    // A refused SID of an alias is not retried either: only direct logons split their text.
    Answers = {UnknownSid};
    // This error would bring a second attempt on TCP/IP. Here it comes back after one, with the
    // hint added to its text.
    EXPECT_EQ(ConnectError(Values), UnknownSid + TOracleLogonPresenter::OciHint);
    EXPECT_EQ(Presenter.GetAttempts().size(), 1u);
}

// Goes through the option in both directions, first as a direct logon and then as a client logon
// saved over it, so that fields left from the first would show.
TEST_F(LogonSequenceTest, ValuesGoIntoTheOptionTrimmedAndComeBackOut) {
    TOracleLogonValues Values = TcpIpValues();
    Values.Username = " SCOTT ";
    Values.Server = " db.example ";
    Values.ConnectAs = "SYSDBA";
    Values.UseUnicode = false;
    Values.UseSSH = true;
    Values.SSHHost = " gw ";
    Values.SSHPort = 2222;
    Values.SSHUserName = "tunnel";
    Values.SSHPassword = "pw";
    Presenter.SaveToOption(Values);
    EXPECT_EQ(Option.Username, "SCOTT");
    EXPECT_EQ(Option.Protocol, "TCP/IP Connect");
    // The text is put together from the three separate fields, with the blanks around the server
    // name already gone.
    EXPECT_EQ(Option.GetServerText(), "db.example:1522:ORCL");
    EXPECT_EQ(Option.Mode, "SYSDBA");
    // The option keeps this flag as a word, while the values struct holds a bool, so both
    // directions have to convert it.
    EXPECT_EQ(Option.UseUnicode, "False");
    EXPECT_EQ(Option.SSHOption().SSHHost, "gw");
    EXPECT_EQ(Option.SSHOption().SSHPort, 2222);

    const TOracleLogonValues Back = Presenter.LoadFromOption();
    EXPECT_EQ(Back.Username, "SCOTT");
    EXPECT_EQ(Back.Server, "db.example");
    EXPECT_EQ(Back.Database, "ORCL");
    EXPECT_EQ(Back.ConnectAs, "SYSDBA");
    EXPECT_FALSE(Back.UseUnicode);
    EXPECT_TRUE(Back.UseSSH);
    EXPECT_EQ(Back.SSHUserName, "tunnel");

    // A client logon keeps no server or port; a mode in lower case selects its entry.
    Values.Protocol = "OCI Connect";
    Values.Alias = "PROD";
    Values.ConnectAs = "Normal";
    Presenter.SaveToOption(Values);
    // Values still carries the server and port of the direct logon, so the empty fields show that
    // saving clears them for a client logon.
    EXPECT_EQ(Option.Server, "");
    EXPECT_EQ(Option.Port, "");
    EXPECT_EQ(Option.GetServerText(), "PROD");
    // Written straight into the option, since saving from Values would not produce this spelling;
    // loading must return the upper-case form.
    Option.Mode = "sysoper";
    EXPECT_EQ(Presenter.LoadFromOption().Alias, "PROD");
    EXPECT_EQ(Presenter.LoadFromOption().ConnectAs, "SYSOPER");
}

// The logon kind matters as well as the error text: the same ORA-12505 points to Database on
// TCP/IP and to Alias through the client. An error number counts only as the text's own code, so a
// sentence that mentions ORA-01017 further on selects no control.
TEST(LogonPresenterTest, RefusalsTheUserCanPutRightNameTheirControl) {
    TOracleLogonValues Oci = TcpIpValues();
    Oci.Protocol = "OCI Connect";
    const struct {
        const char* Message;
        bool IsTcpIp;
        TLogonControl Control; // None with Correctable false: the error report's case
        bool Correctable;
    } Cases[] = {
        {"ORA-01017: invalid username/password; logon denied", true, TLogonControl::Password, true},
        {"ORA-12541: TNS:no listener", true, TLogonControl::Port, true},
        {"ORA-12505: TNS:listener does not currently know of SID given in connect descriptor", true,
         TLogonControl::Database, true},
        {"ORA-12505: TNS:listener does not currently know of SID given in connect descriptor",
         false, TLogonControl::Alias, true},
        {"ORA-12545: Connect failed because target host or object does not exist", true,
         TLogonControl::Server, true},
        {"ORA-12154: TNS:could not resolve the connect identifier specified", false,
         TLogonControl::Alias, true},
        {"SSH authentication of user \"u\" at h:22 failed: denied", true,
         TLogonControl::SSHPassword, true},
        {"ORA-00020: maximum number of processes exceeded", true, TLogonControl::None, false},
        {"ORA-12560: TNS:protocol adapter error", true, TLogonControl::None, false},
        {"Can not use SSH tunneling: bind listen port error.", true, TLogonControl::None, false},
        {"a text that mentions ORA-01017 later", true, TLogonControl::None, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        const TLogonCheck Check = TOracleLogonPresenter::CorrectableLogonError(
            Case.Message, Case.IsTcpIp ? TcpIpValues() : Oci);
        // An empty message is how the function says that the error is not one to put right in the
        // dialog.
        EXPECT_EQ(!Check.Message.empty(), Case.Correctable);
        EXPECT_EQ(Check.Control, Case.Control);
        // A correctable error keeps its text word for word; only the control is added.
        if (Case.Correctable)
            EXPECT_EQ(Check.Message, Case.Message);
    }
}

// The fresh home holds no recent logons, so the list comes back empty, and neither a tunnel nor a
// callback is needed to ask for it.
TEST(LogonPresenterDefaultsTest, WithoutARecentLogonTheDesignedDefaultsStay) {
    testsupport::ScopedUserHome Home;
    TOracleDBLogonOption Option;
    db::Connection Connection;
    TOracleLogonPresenter Presenter;
    Presenter.SetOption(&Option);
    Presenter.SetConnection(&Connection);
    EXPECT_TRUE(Presenter.InitRecentList().IsEmpty());
    // These defaults come from the struct itself and not from the presenter, which is why
    // TcpIpValues has to replace the protocol, server and port.
    const TOracleLogonValues Values;
    EXPECT_EQ(Values.Protocol, "OCI Connect");
    EXPECT_EQ(Values.Server, "127.0.0.1");
    EXPECT_EQ(Values.Port, "1521");
    EXPECT_EQ(Values.ConnectAs, "Normal");
    EXPECT_TRUE(Values.UseUnicode);
    EXPECT_EQ(Values.SSHPort, 22);
}

} // namespace
