// Guards the SSH tunnel against a real OpenSSH server: forwarding on 127.0.0.1 only, to the
// database host rather than the SSH host, local ports the system chooses (several tunnels at once)
// and their reuse, logon failures, and the host-key check (new keys only on the user's yes, changed
// keys refused and never replaced).
#include "database/logon/USSHConnection.h"

#include "core/ports/UUIAgent.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/ssh/SshForward.h"
#include "platform/ssh/SshSession.h"
#include "tests/database/SshTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace sshtest;

// An agent that answers every confirmation as told and remembers the questions.
class TAnsweringAgent : public TConsoleUIAgent {
public:
    explicit TAnsweringAgent(bool Answer) : Answer_(Answer) {}
    bool Confirm(const std::string& Text) override {
        // Recorded before answering, so the tests can tell a refusal by the user from one where no
        // question was asked.
        Asked.push_back(Text);
        return Answer_;
    }
    std::vector<std::string> Asked;

private:
    bool Answer_;
};

// Installs an agent for one scope and puts the previous one back, also when an ASSERT leaves the
// test early. It does not own the agent, so the agent has to be declared first and thereby outlive
// it.
class ScopedAgent {
public:
    explicit ScopedAgent(TUIAgent* Agent) : Previous_(SetUIAgent(Agent)) {}
    ~ScopedAgent() { SetUIAgent(Previous_); }

private:
    TUIAgent* Previous_;
};

// Sockets closed at the end of a test.
class Sockets {
public:
    ~Sockets() {
        for (int Socket : Held_)
            close(Socket);
    }
    int Add(int Socket) {
        // A failed connect is passed through but not held, so a caller can wrap the call in Add
        // and still test the result for being negative.
        if (Socket >= 0)
            Held_.push_back(Socket);
        return Socket;
    }

private:
    std::vector<int> Held_;
};

// The addresses (hex, as /proc/net/tcp{,6} shows them) that listen on the TCP port.
std::set<std::string> ListeningAddresses(int Port) {
    std::set<std::string> Addresses;
    char PortHex[8];
    // The kernel's tables print ports as four upper-case hex digits, so the number is brought into
    // the same form and compared as text: 1521 becomes "05F1".
    std::snprintf(PortHex, sizeof(PortHex), "%04X", Port);
    for (const char* Table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream In(Table);
        std::string Line;
        std::getline(In, Line); // header
        while (std::getline(In, Line)) {
            std::istringstream Fields(Line);
            std::string Slot, Local, Remote, State;
            Fields >> Slot >> Local >> Remote >> State;
            size_t Colon = Local.rfind(':');
            if (State == "0A" && Local.substr(Colon + 1) == PortHex)
                Addresses.insert(Local.substr(0, Colon));
        }
    }
    return Addresses;
}

// An IPv4 address of this machine other than loopback; empty when there is none.
std::string OtherLocalAddress() {
    ifaddrs* List = nullptr;
    if (getifaddrs(&List) != 0)
        return std::string();
    std::string Found;
    for (ifaddrs* Entry = List; Entry && Found.empty(); Entry = Entry->ifa_next) {
        // An interface can come without an address, so the pointer is checked before the family is
        // read.
        if (!Entry->ifa_addr || Entry->ifa_addr->sa_family != AF_INET)
            continue;
        char Text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(Entry->ifa_addr)->sin_addr, Text,
                  sizeof(Text));
        if (std::string(Text).rfind("127.", 0) != 0)
            Found = Text;
    }
    freeifaddrs(List);
    return Found;
}

// The SSH server, the echo server and the account's password are shared by the suite; the scoped
// home and its known_hosts file are made anew for each test. SetUp leaves the suite's server
// trusted, so tests about unknown or changed keys first have to replace that entry.
class SSHTunnelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Skip = WhyNoSshd();
        if (!Skip.empty())
            return;
        // An exception is turned into text here, and SetUp then fails each test with that text.
        // Server is assigned before Start runs, so TearDownTestSuite also deletes a server whose
        // start failed; Echo is still null in that case, which delete accepts.
        try {
            Password = EnsureTestAccount();
            Server = new SshdServer;
            Server->Start();
            Echo = new EchoServer;
        } catch (const std::exception& Error) {
            StartError = Error.what();
        }
    }
    static void TearDownTestSuite() {
        delete Echo;
        Echo = nullptr;
        delete Server;
        Server = nullptr;
    }

    void SetUp() override {
        if (!Skip.empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(Skip);
        ASSERT_EQ(StartError, "");
        // The scoped home has to be in place before Trust writes, so that the entry lands in the
        // file this test's tunnels will read.
        Home = std::make_unique<testsupport::ScopedUserHome>();
        Trust(*Server);
    }

    // Records the server's host key as accepted.
    static void Trust(const SshdServer& Sshd) {
        // The file is replaced as a whole: trusting a second server drops the entry of the first.
        WriteKnownHosts(Sshd.KnownHostsName() + " " + Sshd.PublicKey() + "\n");
    }

    static void WriteKnownHosts(const std::string& Text) {
        std::string File = TSSHConnection::KnownHostsFile();
        // ASSERT can only be used in functions returning void, and on failure it leaves just this
        // one; the calling test runs on with the failure recorded.
        ASSERT_TRUE(ForceDirectoriesOf(File));
        testsupport::WriteFile(File, Text);
    }

    static bool ForceDirectoriesOf(const std::string& File) {
        std::error_code Error;
        std::filesystem::create_directories(std::filesystem::path(File).parent_path(), Error);
        return !Error;
    }

    static std::string KnownHostsText() {
        try {
            return testsupport::ReadFile(TSSHConnection::KnownHostsFile());
        } catch (const std::exception&) {
            // A marker distinct from the empty text, so a missing file is not mistaken for one
            // that exists but has no entries.
            return "<none>";
        }
    }

    // A tunnel to the suite's server, forwarding to the echo server from a port the system
    // chooses.
    std::unique_ptr<TSSHConnection> MakeTunnel(const SshdServer* Sshd = nullptr) const {
        // The result is ready to connect, and tests spoil or preset single fields before they do.
        // LocalPort stays at its default 0, which leaves the choice to the system, and DestHost is
        // not set here either.
        auto Tunnel = std::make_unique<TSSHConnection>();
        Tunnel->Host = "127.0.0.1";
        Tunnel->Port = (Sshd ? Sshd : Server)->Port();
        Tunnel->UserName = TestUser;
        Tunnel->Password = Password;
        Tunnel->DestPort = Echo->Port();
        return Tunnel;
    }

    // The message of the error that Connect raises; "<no error>" when it connects.
    static std::string ConnectError(TSSHConnection& Tunnel) {
        // Only EKestrova becomes text; another kind of exception escapes and fails the test, so
        // the type of the error is checked along with its message.
        try {
            Tunnel.Connect();
        } catch (const EKestrova& Error) {
            return Error.what();
        }
        return "<no error>";
    }

    static void ExpectForwards(int LocalPort, const std::string& Data = "ping through the tunnel") {
        // The probe's socket closes when this function returns, so a later check or Disconnect
        // does not meet an open connection from here.
        Sockets Open;
        int Socket = Open.Add(ConnectLoopback(LocalPort));
        ASSERT_GE(Socket, 0) << "port " << LocalPort << ": " << std::strerror(errno);
        EXPECT_EQ(RoundTrip(Socket, Data), Data);
    }

    inline static std::string Skip;
    inline static std::string StartError;
    inline static std::string Password;
    inline static SshdServer* Server = nullptr;
    inline static EchoServer* Echo = nullptr;

    std::unique_ptr<testsupport::ScopedUserHome> Home;
};

// --- Forwarding
// -----------------------------------------------------------------------------------

TEST_F(SSHTunnelTest, ForwardsConnectionsBothWaysFromAPortTheSystemChose) {
    auto Tunnel = MakeTunnel();
    ASSERT_EQ(Tunnel->LocalPort, 0);
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    EXPECT_TRUE(Tunnel->Connected());
    ASSERT_GT(Tunnel->LocalPort, 0);
    // The comparison is with the complete set, so an extra listener on the wildcard address or on
    // IPv6 fails it too.
    EXPECT_EQ(ListeningAddresses(Tunnel->LocalPort), std::set<std::string>{"0100007F"});

    // Two connections at once, one carrying far more than an SSH window, interleaved.
    Sockets Open;
    int Bulk = Open.Add(ConnectLoopback(Tunnel->LocalPort));
    int Chat = Open.Add(ConnectLoopback(Tunnel->LocalPort));
    ASSERT_GE(Bulk, 0);
    ASSERT_GE(Chat, 0);
    // 24 rounds of 64 KiB send 1.5 MiB out and the same amount back over the bulk connection.
    std::string Chunk(64 * 1024, '\0');
    for (int Round = 0; Round < 24; ++Round) {
        // The pattern moves by one with each round, so data left over from another round is
        // noticed: index 0 holds 0 in round 0 and 1 in round 1, and index 37 holds 259 & 0xFF = 3
        // in round 0. It also yields zero and high bytes, which a text-minded forwarder would
        // damage.
        for (size_t Index = 0; Index < Chunk.size(); ++Index)
            Chunk[Index] = static_cast<char>((Index * 7 + static_cast<size_t>(Round)) & 0xFF);
        ASSERT_EQ(RoundTrip(Bulk, Chunk), Chunk) << "round " << Round;
        std::string Line = "line " + std::to_string(Round);
        // The small exchange between two bulk rounds fails if the streams get mixed or if one
        // connection keeps the other from being served.
        ASSERT_EQ(RoundTrip(Chat, Line), Line);
    }
}

TEST_F(SSHTunnelTest, ListensOnLoopbackOnly) {
    auto Tunnel = MakeTunnel();
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    EXPECT_EQ(ListeningAddresses(Tunnel->LocalPort), std::set<std::string>{"0100007F"});
    std::string Other = OtherLocalAddress();
    // Without another address only the listener table above decides; with one, a real connection
    // attempt has to fail as well.
    if (!Other.empty()) {
        EXPECT_LT(ConnectLoopback(Tunnel->LocalPort, Other.c_str()), 0) << "reachable on " << Other;
    }
}

TEST_F(SSHTunnelTest, ConnectionsEndWhenTheDestinationRefuses) {
    auto Tunnel = MakeTunnel();
    Tunnel->DestPort = FreeLoopbackPort(); // nothing listens there
    // Connecting succeeds although the destination is dead, because the destination is only
    // contacted once a client connects to the local port.
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    Sockets Open;
    int Socket = Open.Add(ConnectLoopback(Tunnel->LocalPort));
    ASSERT_GE(Socket, 0);
    // The local side accepts before the refusal is known, so the client sees it as a connection
    // that ends without data, not as a failed connect.
    EXPECT_EQ(RoundTrip(Socket, "anyone?"), "");
    // The tunnel itself stays up for the next connection.
    EXPECT_TRUE(Tunnel->Connected());
}

TEST_F(SSHTunnelTest, AHalfClosedConnectionStillGetsItsAnswer) {
    auto Tunnel = MakeTunnel();
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    Sockets Open;
    int Socket = Open.Add(ConnectLoopback(Tunnel->LocalPort));
    ASSERT_GE(Socket, 0);
    const std::string Question = "the whole question, then end of sending";
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would
    // end the whole test program.
    ASSERT_EQ(send(Socket, Question.data(), Question.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(Question.size()));
    // Only the sending direction is closed. The tunnel has to pass this end on to the destination
    // and keep the way back open, or the answer would be lost.
    ASSERT_EQ(shutdown(Socket, SHUT_WR), 0);
    // The echo arrives, then the end of data once the destination has closed.
    std::string Answer;
    char Buffer[256];
    for (;;) {
        // Waits at most ten seconds per piece, so an end of data that the tunnel fails to pass on
        // shows up as a failure and not as a hang.
        pollfd Wait{Socket, POLLIN, 0};
        ASSERT_GT(poll(&Wait, 1, 10000), 0) << "no end of data; got \"" << Answer << "\"";
        ssize_t Count = recv(Socket, Buffer, sizeof(Buffer), 0);
        ASSERT_GE(Count, 0) << std::strerror(errno);
        // Zero means the peer closed in order, which is the only way out of the loop that counts
        // as success. The answer may arrive in several pieces before that.
        if (Count == 0)
            break;
        Answer.append(Buffer, static_cast<size_t>(Count));
    }
    EXPECT_EQ(Answer, Question);
}

TEST_F(SSHTunnelTest, TheTunnelClosesWhenTheSSHServerGoes) {
    // A server of its own, because killing sessions on the suite's server would reach beyond this
    // test. It is declared before the tunnel and so outlives it.
    SshdServer Sshd;
    Sshd.Start();
    Trust(Sshd);
    auto Tunnel = MakeTunnel(&Sshd);
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    ASSERT_TRUE(Tunnel->Connected());

    // Not a timing check: the forwarding thread notices the end on its own, at some point (the
    // bound is only there so that a fault fails instead of hanging). The kill is repeated because
    // on a loaded machine the session may still be forking its children.
    for (int Wait = 0; Wait < 3000 && Tunnel->Connected(); ++Wait) {
        // A pass sleeps 20 ms, so the kill comes at once and then about every 200 ms, and 3000
        // passes bound the wait at roughly 60 seconds.
        if (Wait % 10 == 0)
            Sshd.KillSessions();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(Tunnel->Connected());
    // LocalPort keeps its number after the tunnel has closed, which is what lets the port be
    // probed here.
    EXPECT_LT(ConnectLoopback(Tunnel->LocalPort), 0) << "the port still listens";
    // An explicit Disconnect also has to work on a tunnel that already closed by itself.
    Tunnel->Disconnect();
}

// --- Local ports
// ----------------------------------------------------------------------------------

TEST_F(SSHTunnelTest, ATakenPortGivesWayToOneTheSystemChooses) {
    for (const char* HeldOn : {"127.0.0.1", "0.0.0.0"}) {
        SCOPED_TRACE(std::string("held on ") + HeldOn);
        Sockets Holders;
        const int Held = FreeLoopbackPort();
        ASSERT_GE(Holders.Add(HoldPort(Held, HeldOn)), 0) << "port " << Held << " is busy already";
        // The listening layer names the port and the reason.
        ssh::LocalForward Forward;
        std::string Reason;
        // The lower layer just reports the conflict. Falling back to another port is left to
        // TSSHConnection::Connect, which is tried below with the same port still held.
        EXPECT_FALSE(Forward.Listen(Held, &Reason));
        EXPECT_EQ(Reason, "127.0.0.1:" + std::to_string(Held) + ": Address already in use");

        auto Tunnel = MakeTunnel();
        Tunnel->LocalPort = Held;
        EXPECT_EQ(ConnectError(*Tunnel), "<no error>");
        EXPECT_GT(Tunnel->LocalPort, 0);
        EXPECT_NE(Tunnel->LocalPort, Held);
        EXPECT_TRUE(Tunnel->Connected());
        ExpectForwards(Tunnel->LocalPort);
    }
}

TEST_F(SSHTunnelTest, FourTunnelsAtOnceEachTakeAPortOfTheirOwn) {
    std::vector<std::unique_ptr<TSSHConnection>> Tunnels;
    std::set<int> Ports;
    for (int Index = 0; Index < 4; ++Index) {
        Tunnels.push_back(MakeTunnel());
        ASSERT_EQ(ConnectError(*Tunnels.back()), "<no error>") << "tunnel " << Index + 1;
        // Earlier tunnels stay open in the vector, so their ports cannot be handed out again and a
        // set of four proves four distinct ports.
        Ports.insert(Tunnels.back()->LocalPort);
    }
    EXPECT_EQ(Ports.size(), 4u);
    // Probed only after all are open, so a later tunnel that disturbed an earlier one would be
    // caught.
    for (const auto& Tunnel : Tunnels) {
        EXPECT_TRUE(Tunnel->Connected());
        ExpectForwards(Tunnel->LocalPort);
    }
}

TEST_F(SSHTunnelTest, ASecondConnectReusesThePort) {
    auto Tunnel = MakeTunnel();
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    const int Port = Tunnel->LocalPort;
    ASSERT_GT(Port, 0);
    // Connecting an open tunnel closes it first and takes the same port again.
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    EXPECT_EQ(Tunnel->LocalPort, Port);
    ExpectForwards(Port);

    Tunnel->Disconnect();
    EXPECT_FALSE(Tunnel->Connected());
    EXPECT_LT(ConnectLoopback(Port), 0) << "the port still listens after Disconnect";
    Tunnel->Disconnect(); // harmless when closed

    // The number survives Disconnect in LocalPort, so this connect asks for the same port a third
    // time.
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    EXPECT_EQ(Tunnel->LocalPort, Port);
    ExpectForwards(Port);
}

TEST_F(SSHTunnelTest, ALaterConnectStartsFromThePortThatWorked) {
    auto Tunnel = MakeTunnel();
    int Worked = 0;
    {
        // The holder lives only in this block, so Held is free again for the second connect. If
        // Held is 40001 and the system chose 40002, LocalPort was overwritten with 40002, and the
        // later connect must take that and not return to 40001.
        Sockets Holders;
        const int Held = FreeLoopbackPort();
        ASSERT_GE(Holders.Add(HoldPort(Held)), 0);
        Tunnel->LocalPort = Held;
        ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
        Worked = Tunnel->LocalPort;
        ASSERT_NE(Worked, Held);
        Tunnel->Disconnect();
    }
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    EXPECT_EQ(Tunnel->LocalPort, Worked);
    ExpectForwards(Worked);
}

// --- Failures
// -------------------------------------------------------------------------------------

TEST_F(SSHTunnelTest, LogonAndNetworkFailuresRaiseTheSSHError) {
    const int ClosedPort = FreeLoopbackPort();
    struct Case {
        const char* Name;
        // Changes one field of a tunnel that would otherwise connect, so the expected error has a
        // single cause.
        std::function<void(TSSHConnection&)> Change;
        std::string ErrorStart;
    };
    const std::vector<Case> Cases = {
        {"wrong password", [](TSSHConnection& Tunnel) { Tunnel.Password = "not-the-password"; },
         std::string("SSH authentication of user \"") + TestUser +
             "\" at 127.0.0.1:" + std::to_string(Server->Port()) + " failed: "},
        {"unknown user", [](TSSHConnection& Tunnel) { Tunnel.UserName = "kestrova_nobody"; },
         "SSH authentication of user \"kestrova_nobody\" at 127.0.0.1:" +
             std::to_string(Server->Port()) + " failed: "},
        {"own keys, of which the user has none",
         [](TSSHConnection& Tunnel) { Tunnel.Authentication = "PublicKey"; },
         std::string("SSH authentication of user \"") + TestUser +
             "\" at 127.0.0.1:" + std::to_string(Server->Port()) + " failed: "},
        {"nothing listens", [ClosedPort](TSSHConnection& Tunnel) { Tunnel.Port = ClosedPort; },
         "Can not connect to SSH server 127.0.0.1:" + std::to_string(ClosedPort) + ": "},
        {"no host", [](TSSHConnection& Tunnel) { Tunnel.Host = ""; },
         "Can not connect to SSH server: no host name is given."},
        {"no database port", [](TSSHConnection& Tunnel) { Tunnel.DestPort = 0; },
         "Can not use SSH tunneling: the database port to forward to (0) is not valid."},
    };
    // With no agent socket in the environment, the PublicKey case cannot log on with keys from an
    // SSH agent of whoever runs the tests.
    testsupport::ScopedEnv NoAgent("SSH_AUTH_SOCK", std::nullopt);
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        auto Tunnel = MakeTunnel();
        const int LocalPort = Tunnel->LocalPort;
        Each.Change(*Tunnel);
        std::string Error = ConnectError(*Tunnel);
        // Only the start is compared: the rest of an authentication or network message carries a
        // reason that this test does not pin down.
        EXPECT_EQ(Error.substr(0, Each.ErrorStart.size()), Each.ErrorStart) << Error;
        EXPECT_EQ(Error.find(Password), std::string::npos) << "the password leaks into the message";
        EXPECT_FALSE(Tunnel->Connected());
        // A failed connect must not leave a port number behind, since a later connect would take
        // it for the wanted port.
        EXPECT_EQ(Tunnel->LocalPort, LocalPort);
        EXPECT_LT(ConnectLoopback(LocalPort), 0) << "a failed tunnel listens";
    }
}

TEST_F(SSHTunnelTest, AFailedReconnectLeavesTheTunnelClosed) {
    auto Tunnel = MakeTunnel();
    ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
    // The reconnect closes the open tunnel before it logs on again, so the failing password leaves
    // neither the old tunnel nor a new one. LocalPort still names the old port, which the last
    // check probes.
    Tunnel->Password = "not-the-password";
    EXPECT_NE(ConnectError(*Tunnel), "<no error>");
    EXPECT_FALSE(Tunnel->Connected());
    EXPECT_LT(ConnectLoopback(Tunnel->LocalPort), 0);
}

// --- Host keys
// ------------------------------------------------------------------------------------

TEST_F(SSHTunnelTest, UnknownHostKeyIsRefusedByTheConsoleAgent) {
    // Empties the file SetUp filled, so the server's key counts as unknown. No agent is installed
    // here, so the default one gets the question.
    WriteKnownHosts("");
    auto Tunnel = MakeTunnel();
    std::string Error = ConnectError(*Tunnel);
    const std::string Port = std::to_string(Server->Port());
    const std::string File = TSSHConnection::KnownHostsFile();
    // Names the key, the file, why an unattended run can't take the key and how to add it.
    std::string Expected = "The host key of SSH server 127.0.0.1:" + Port + " (" +
                           ReadKeygenFacts(Server->PublicKeyFile()).Fingerprint +
                           ") was not accepted: it is not in the known_hosts file " + File +
                           ", and a run without a window cannot accept a new key. Add the key to "
                           "that file once its fingerprint is checked, for example with "
                           "\"ssh-keyscan -p " +
                           Port + " 127.0.0.1 >> " + File +
                           "\", or log on in the window and accept it there.";
    EXPECT_EQ(Error, Expected);
    EXPECT_FALSE(Tunnel->Connected());
    // A refusal must not write to the file, or the next run would find the key accepted.
    EXPECT_EQ(KnownHostsText(), "");
}

TEST_F(SSHTunnelTest, AKnownHostsFileThatIsNoRegularFileIsRefusedByName) {
    const std::string File = TSSHConnection::KnownHostsFile();
    struct Case {
        const char* Name;
        std::function<void()> Make;
    };
    const std::vector<Case> Cases = {
        // Nobody writes into the pipe: opening it would wait for ever.
        {"a pipe", [&] { ASSERT_EQ(mkfifo(File.c_str(), 0600), 0) << std::strerror(errno); }},
        {"a folder", [&] { std::filesystem::create_directory(File); }},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", File); }},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        // SetUp has left a regular file at this path, and mkfifo and create_symlink fail on an
        // existing name. remove_all handles file, folder and pipe alike, and of a link it removes
        // the link, not its target.
        std::filesystem::remove_all(File);
        Each.Make();
        auto Tunnel = MakeTunnel();
        EXPECT_EQ(ConnectError(*Tunnel),
                  "Can not connect to SSH server 127.0.0.1:" + std::to_string(Server->Port()) +
                      ": the known_hosts file " + File + " is not a regular file.");
        EXPECT_FALSE(Tunnel->Connected());
        std::filesystem::remove_all(File);
    }
}

TEST_F(SSHTunnelTest, UnknownHostKeyIsAskedOnceAndRecordedOnYes) {
    struct Case {
        std::string KeyType;
        int Bits;
    };
    for (const Case& Each : std::vector<Case>{{"ed25519", 0}, {"ecdsa", 384}, {"rsa", 2048}}) {
        SCOPED_TRACE(Each.KeyType);
        SshdServer Sshd;
        Sshd.Start(Each.KeyType, Each.Bits);
        // The file is removed, not just emptied, so recording the key also has to work when there
        // is no file yet.
        std::filesystem::remove(TSSHConnection::KnownHostsFile());
        // The expected fingerprint and length come from ssh-keygen's view of the key file and not
        // from the code under test.
        KeygenFacts Facts = ReadKeygenFacts(Sshd.PublicKeyFile());

        TAnsweringAgent Agent(/*Answer=*/true);
        // Declared after Agent, so the previous agent is back in place before this one is
        // destroyed at the end of the pass.
        ScopedAgent Use(&Agent);
        auto Tunnel = MakeTunnel(&Sshd);
        ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
        // Has to be an ASSERT, because the next check reads the first element.
        ASSERT_EQ(Agent.Asked.size(), 1u);
        EXPECT_EQ(Agent.Asked[0], "The authenticity of server can not be verified.\r\n"
                                  "Fingerprint for the key received from server: " +
                                      Facts.Fingerprint +
                                      ".\r\nKey length: " + std::to_string(Facts.Bits) +
                                      " bits.\r\nAre you sure you want to continue connecting?");
        ExpectForwards(Tunnel->LocalPort);

        // OpenSSH itself finds the recorded key under the server's name.
        int Code = 0;
        // ssh-keygen -F searches the file for a host name and exits with 0 only when it finds an
        // entry. The key is compared too, as an entry with a wrong key would also be found.
        std::string Found =
            testsupport::RunCommand("ssh-keygen -F '" + Sshd.KnownHostsName() + "' -f '" +
                                        TSSHConnection::KnownHostsFile() + "'",
                                    &Code);
        EXPECT_EQ(Code, 0);
        EXPECT_NE(Found.find(Sshd.PublicKey()), std::string::npos) << Found;

        // Known now: not asked again.
        Tunnel->Disconnect();
        ASSERT_EQ(ConnectError(*Tunnel), "<no error>");
        EXPECT_EQ(Agent.Asked.size(), 1u);
    }
}

TEST_F(SSHTunnelTest, UnknownHostKeyIsRefusedOnNo) {
    WriteKnownHosts("");
    TAnsweringAgent Agent(/*Answer=*/false);
    ScopedAgent Use(&Agent);
    auto Tunnel = MakeTunnel();
    EXPECT_NE(ConnectError(*Tunnel), "<no error>");
    // One question shows that the refusal came from the user's no and not from an error before the
    // key check.
    EXPECT_EQ(Agent.Asked.size(), 1u);
    EXPECT_FALSE(Tunnel->Connected());
    EXPECT_EQ(KnownHostsText(), "");
}

TEST_F(SSHTunnelTest, ChangedHostKeyIsRefusedAndNeverReplaced) {
    testsupport::TempDir Keys;
    struct Case {
        const char* Name;
        std::string KeyType;
        std::string ErrorPart;
    };
    const std::vector<Case> Cases = {
        {"another key of the same type", "ed25519", " has changed since it was accepted (now "},
        {"a key of another type", "ecdsa", " but a key of another type was accepted for it before"},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        std::string OldKey = Keys.File(Each.KeyType);
        // ssh-keygen asks before it overwrites an existing file, so the path is cleared first.
        std::filesystem::remove(OldKey);
        std::filesystem::remove(OldKey + ".pub");
        testsupport::RunCommand("ssh-keygen -q -N '' -t " + Each.KeyType + " -f '" + OldKey + "'");
        std::string Line = testsupport::ReadFile(OldKey + ".pub");
        // Puts the new key under the suite server's name, cut down to type and data. The server
        // keeps presenting its own key, so the file and the server now disagree.
        WriteKnownHosts(Server->KnownHostsName() + " " +
                        Line.substr(0, Line.find(' ', Line.find(' ') + 1)) + "\n");
        const std::string Before = KnownHostsText();

        // Even a user who would say yes to anything is not asked.
        TAnsweringAgent Agent(/*Answer=*/true);
        ScopedAgent Use(&Agent);
        auto Tunnel = MakeTunnel();
        std::string Error = ConnectError(*Tunnel);
        EXPECT_NE(Error.find(Each.ErrorPart), std::string::npos) << Error;
        EXPECT_TRUE(Agent.Asked.empty());
        EXPECT_FALSE(Tunnel->Connected());
        // Comparing the whole text shows that the old entry is still there and that the presented
        // key was not added beside it.
        EXPECT_EQ(KnownHostsText(), Before);
    }
}

// --- The logon's tunnel step
// ----------------------------------------------------------------------

TEST_F(SSHTunnelTest, LogonStepForwardsToTheDatabaseHostAndPointsTheConnectionAtTheTunnel) {
    // The database listens on a second loopback name only: the SSH host (127.0.0.1) has nothing
    // at its port, so only a forwarding to the database host reaches it.
    EchoServer Database("127.0.0.2");
    const std::string DbPort = std::to_string(Database.Port());
    // Without this precondition a tunnel that wrongly forwards to the SSH host could reach some
    // other service there and blur the result.
    ASSERT_LT(ConnectLoopback(Database.Port()), 0) << "127.0.0.1 answers at the database port";
    testsupport::TempDir TnsAdmin;
    testsupport::WriteFile(
        TnsAdmin.File("tnsnames.ora"),
        "BYSID = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = 127.0.0.2)(PORT = " + DbPort +
            "))\n"
            "  (CONNECT_DATA = (SID = ORCL)))\n"
            "BYSERVICE.WORLD = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = 127.0.0.2)"
            "(PORT = " +
            DbPort +
            "))\n"
            "  (CONNECT_DATA = (SERVICE_NAME = sales.example)))\n");
    // Oracle clients look for tnsnames.ora in the folder TNS_ADMIN names, so the aliases below
    // resolve from this file and not from the machine's own.
    testsupport::ScopedEnv UseTnsAdmin("TNS_ADMIN", TnsAdmin.Path().string());
    const std::string EchoPort = std::to_string(Echo->Port());
    struct Case {
        std::string ServerText;
        std::string DestHost;
        int DestPort;
        std::string TunnelledDatabase;
    };
    const std::vector<Case> Cases = {
        {"127.0.0.2:" + DbPort + ":ORCL", "127.0.0.2", Database.Port(), "ORCL"},
        {"127.0.0.2:" + DbPort + ":sid=ORCL", "127.0.0.2", Database.Port(), "ORCL"},
        {"127.0.0.2:" + DbPort + ":sn=sales.example", "127.0.0.2", Database.Port(),
         "sn=sales.example"},
        {"127.0.0.2:" + DbPort + "/sales.example", "127.0.0.2", Database.Port(),
         "sn=sales.example"},
        {"BYSID", "127.0.0.2", Database.Port(), "ORCL"},
        {"byservice", "127.0.0.2", Database.Port(), "sn=sales.example"},
        // Resolved by the SSH server: there "localhost" is the SSH host itself.
        {"localhost:" + EchoPort + ":ORCL", "localhost", Echo->Port(), "ORCL"},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.ServerText);
        auto Tunnel = MakeTunnel();
        // MakeTunnel has filled in the echo server's port. Zero is refused by Connect, so the case
        // can only succeed if the logon step sets the destination itself.
        Tunnel->DestPort = 0;
        db::Connection Connection;
        Connection.SetServer(Each.ServerText);
        Connection.SetPort(1521); // a stray Port setting must not decide where the tunnel goes
        ASSERT_NO_THROW(ConnectThroughSSHTunnel(*Tunnel, Connection, Each.ServerText));
        EXPECT_EQ(Tunnel->DestHost, Each.DestHost);
        EXPECT_EQ(Tunnel->DestPort, Each.DestPort);
        EXPECT_EQ(DescribeTunnelRoute(*Tunnel),
                  "through SSH host 127.0.0.1:" + std::to_string(Server->Port()) + " to " +
                      Each.DestHost + ":" + std::to_string(Each.DestPort));
        EXPECT_EQ(Connection.Server(),
                  "127.0.0.1:" + std::to_string(Tunnel->LocalPort) + ":" + Each.TunnelledDatabase);
        // The port setting stays as it was; the route through the tunnel is carried by the server
        // text alone.
        EXPECT_EQ(Connection.Port(), 1521);
        ExpectForwards(Tunnel->LocalPort);
    }
}

TEST_F(SSHTunnelTest, LogonStepRefusesAServerTextWithoutAPortBeforeConnecting) {
    testsupport::TempDir TnsAdmin;
    testsupport::ScopedEnv UseTnsAdmin("TNS_ADMIN", TnsAdmin.Path().string());
    // An alias that the empty folder cannot resolve, a port that is no number, and no text at all.
    for (const std::string Text : {"NOALIAS", "dbhost:port:ORCL", ""}) {
        SCOPED_TRACE(Text);
        auto Tunnel = MakeTunnel();
        db::Connection Connection;
        Connection.SetServer(Text);
        try {
            ConnectThroughSSHTunnel(*Tunnel, Connection, Text);
            ADD_FAILURE() << "no error";
        } catch (const db::EDatabaseError& Error) {
            EXPECT_EQ(std::string(Error.what())
                          .rfind("ORA-12154: TNS:could not resolve the connect identifier", 0),
                      0u)
                << Error.what();
        }
        EXPECT_FALSE(Tunnel->Connected());
        // The connection has to keep the text it was given, not a half-made tunnel address.
        EXPECT_EQ(Connection.Server(), Text);
    }
}

TEST_F(SSHTunnelTest, RegisteredMakerGivesTheSSHTunnel) {
    // The maker is shared by the whole process, so it is saved here and put back at the end. With
    // none set, CreateSSHTunnel must not yield a TSSHConnection, which shows that the registration
    // makes the difference.
    TSSHTunnelMaker Previous = SetSSHTunnelMaker(nullptr);
    EXPECT_EQ(dynamic_cast<TSSHConnection*>(CreateSSHTunnel().get()), nullptr);
    RegisterSSHConnection();
    std::unique_ptr<TSSHTunnel> Tunnel = CreateSSHTunnel();
    EXPECT_NE(dynamic_cast<TSSHConnection*>(Tunnel.get()), nullptr);
    EXPECT_EQ(Tunnel->LocalPort, 0);
    SetSSHTunnelMaker(std::move(Previous));
}

// A stop asked while the connect waits for a server that took the connection and never answers
// gave the connect up only at its timeout (15 s). No SSH server is needed: the listener never
// accepts.
TEST(SSHConnectStopTest, AStopGivesUpAConnectToAServerThatNeverAnswers) {
    testsupport::ScopedUserHome Home;
    const int Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(Listener, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    // The port in Address is still 0, so the system picks a free one; getsockname then reads it
    // back for the tunnel to use.
    ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ASSERT_EQ(listen(Listener, 4), 0);
    ASSERT_EQ(getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length), 0);

    TSSHConnection Tunnel;
    Tunnel.LocalPort = FreeLoopbackPort();
    Tunnel.Host = "127.0.0.1";
    Tunnel.Port = ntohs(Address.sin_port);
    Tunnel.UserName = "kestrova_nobody";
    Tunnel.Password = "not-used";
    Tunnel.DestPort = FreeLoopbackPort();
    std::string Error = "<no error>";
    // Connect blocks, so it runs on a thread of its own while the test asks for the stop. Error is
    // written there and read only after the join, so it needs no lock.
    std::thread Connecting([&] {
        try {
            Tunnel.Connect();
        } catch (const EKestrova& Raised) {
            Error = Raised.what();
        }
    });
    // The connection waits in the listener's backlog: the client waits for the server's first
    // words, which never come.
    pollfd Pending{Listener, POLLIN, 0};
    // A listener becomes readable when a connection is waiting, so the stop is not asked before
    // the client has got through. This is an EXPECT because leaving the test with the thread
    // unjoined would terminate the program.
    EXPECT_EQ(poll(&Pending, 1, 30000), 1);
    const auto Asked = std::chrono::steady_clock::now();
    // Stores the signal number directly instead of raising the signal, so only code that watches
    // this value reacts.
    ProcessStopSignal().store(SIGTERM);
    Connecting.join();
    const auto Taken = std::chrono::steady_clock::now() - Asked;
    // Cleared only after the join, so the connect cannot miss the stop, and before the test ends,
    // so later tests in this process do not see it.
    ProcessStopSignal().store(0);
    close(Listener);

    // Six seconds leave room for a slow machine and still lie clearly below the 15-second timeout,
    // so running into that timeout cannot pass.
    EXPECT_LT(Taken, std::chrono::seconds(6));
    EXPECT_NE(Error.find("the run was asked to stop"), std::string::npos) << Error;
    EXPECT_FALSE(Tunnel.Connected());
}

} // namespace
