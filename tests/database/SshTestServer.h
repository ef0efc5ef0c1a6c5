// Shared set-up of the SSH tunnel tests: a private OpenSSH server on 127.0.0.1, the throwaway
// account it logs on, a loopback echo server to forward to, and the lock on the tunnel's ports.
#pragma once

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sshtest {

inline constexpr const char* TestUser = "kestrova_sshtest";

/// Why the SSH tests can't run here; empty when they can.
inline std::string WhyNoSshd() {
    if (geteuid() != 0)
        return "sshd password logons need a system account and root";
    if (access("/usr/sbin/sshd", X_OK) != 0)
        return "/usr/sbin/sshd is not installed";
    if (!testsupport::HaveProgram("ssh-keygen") || !testsupport::HaveProgram("useradd") ||
        !testsupport::HaveProgram("chpasswd"))
        return "ssh-keygen, useradd or chpasswd is missing";
    return std::string();
}

/// An exclusive flock for the lifetime of the object; test processes run in parallel.
class FileLock {
public:
    explicit FileLock(const std::string& Path) {
        Fd_ = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (Fd_ < 0 || flock(Fd_, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + Path + ": " + std::strerror(errno));
    }
    ~FileLock() { close(Fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int Fd_ = -1;
};

/// Held by every test that lets the tunnel take its default ports 4217-4219.
inline std::unique_ptr<FileLock> LockTunnelPorts() {
    return std::make_unique<FileLock>("/tmp/kestrova-ssh-tunnel-ports.lock");
}

/// The throwaway account's password. The account is made once (no home, no login shell) and its
/// password is random, kept in a root-only folder so that every test process of a run agrees on it.
inline std::string EnsureTestAccount() {
    FileLock Lock("/tmp/kestrova-sshtest.lock");
    const std::string Folder = "/tmp/kestrova-sshtest";
    struct stat Info {};
    if (lstat(Folder.c_str(), &Info) != 0) {
        if (mkdir(Folder.c_str(), 0700) != 0 || lstat(Folder.c_str(), &Info) != 0)
            throw std::runtime_error("cannot make " + Folder);
    }
    if (!S_ISDIR(Info.st_mode) || Info.st_uid != 0 || (Info.st_mode & 077) != 0)
        throw std::runtime_error(Folder + " is not a private folder of root");

    const std::string PasswordFile = Folder + "/password";
    std::string Password;
    if (access(PasswordFile.c_str(), R_OK) == 0)
        Password = testsupport::ReadFile(PasswordFile);
    bool SetPassword = false;
    if (Password.size() < 16) {
        SetPassword = true;
        static constexpr char Letters[] =
            "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        std::random_device Random;
        Password.clear();
        for (int Index = 0; Index < 24; ++Index)
            Password.push_back(Letters[Random() % (sizeof(Letters) - 1)]);
        testsupport::WriteFile(PasswordFile, Password);
    }

    int Code = 0;
    testsupport::RunCommand(std::string("id -u ") + TestUser + " >/dev/null 2>&1", &Code);
    if (Code != 0) {
        testsupport::RunCommand(std::string("useradd -M -N -d /nonexistent -s /usr/sbin/nologin ") +
                                    TestUser + " 2>&1",
                                &Code);
        if (Code != 0)
            throw std::runtime_error(std::string("useradd ") + TestUser + " failed");
        SetPassword = true;
    }
    if (SetPassword) {
        testsupport::RunCommand(
            std::string("echo '") + TestUser + ":" + Password + "' | chpasswd 2>&1", &Code);
        if (Code != 0) {
            std::remove(PasswordFile.c_str());
            throw std::runtime_error("chpasswd failed");
        }
    }
    return Password;
}

/// A free TCP port on 127.0.0.1 (free when asked).
inline int FreeLoopbackPort() {
    int Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof(Address);
    if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 ||
        getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size) != 0) {
        close(Socket);
        throw std::runtime_error("no free loopback port");
    }
    close(Socket);
    return ntohs(Address.sin_port);
}

/// A connected socket to 127.0.0.1:Port, or -1 with errno set.
inline int ConnectLoopback(int Port, const char* Address = "127.0.0.1") {
    int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Target{};
    Target.sin_family = AF_INET;
    Target.sin_port = htons(static_cast<uint16_t>(Port));
    inet_pton(AF_INET, Address, &Target.sin_addr);
    if (connect(Socket, reinterpret_cast<sockaddr*>(&Target), sizeof(Target)) != 0) {
        int Saved = errno;
        close(Socket);
        errno = Saved;
        return -1;
    }
    return Socket;
}

/// A socket that listens on Address:Port, holding the port; -1 when it can't.
inline int HoldPort(int Port, const char* Address = "127.0.0.1") {
    int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Target{};
    Target.sin_family = AF_INET;
    Target.sin_port = htons(static_cast<uint16_t>(Port));
    inet_pton(AF_INET, Address, &Target.sin_addr);
    if (bind(Socket, reinterpret_cast<sockaddr*>(&Target), sizeof(Target)) != 0 ||
        listen(Socket, 4) != 0) {
        close(Socket);
        return -1;
    }
    return Socket;
}

/// Sends Data on Socket and reads as many bytes back; what came back (shorter on end of data).
inline std::string RoundTrip(int Socket, const std::string& Data) {
    if (send(Socket, Data.data(), Data.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Data.size()))
        return "<send failed>";
    std::string Answer;
    char Buffer[65536];
    while (Answer.size() < Data.size()) {
        pollfd Wait{Socket, POLLIN, 0};
        if (poll(&Wait, 1, 10000) <= 0)
            break;
        ssize_t Count = recv(Socket, Buffer, sizeof(Buffer), 0);
        if (Count <= 0)
            break;
        Answer.append(Buffer, static_cast<size_t>(Count));
    }
    return Answer;
}

/// Serves every connection made to a loopback address at a free port on a thread of its own, with
/// the derived class's Serve; the derived class starts it (Start) and stops it (Stop) in its own
/// constructor and destructor.
class LoopbackServer {
public:
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    int Port() const { return Port_; }

protected:
    LoopbackServer() = default;
    virtual ~LoopbackServer() = default;
    virtual void Serve(int Client) = 0;

    void Start(const char* ListenAddress, const char* What) {
        Listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        inet_pton(AF_INET, ListenAddress, &Address.sin_addr);
        socklen_t Size = sizeof(Address);
        if (bind(Listen_, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 ||
            listen(Listen_, 16) != 0 ||
            getsockname(Listen_, reinterpret_cast<sockaddr*>(&Address), &Size) != 0) {
            close(Listen_);
            throw std::runtime_error(std::string(What) + ": cannot listen");
        }
        Port_ = ntohs(Address.sin_port);
        Acceptor_ = std::thread([this] {
            while (!Stop_) {
                int Client = accept4(Listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (Client < 0)
                    return;
                Workers_.emplace_back([this, Client] {
                    Serve(Client);
                    close(Client);
                });
            }
        });
    }

    void Stop() {
        Stop_ = true;
        shutdown(Listen_, SHUT_RDWR);
        Acceptor_.join();
        for (std::thread& Worker : Workers_)
            Worker.join();
        close(Listen_);
    }

    std::atomic<bool> Stop_{false};

private:
    int Listen_ = -1;
    int Port_ = 0;
    std::thread Acceptor_;
    std::vector<std::thread> Workers_;
};

/// Echoes every byte of every connection back, on threads of its own, on a loopback address
/// (127.0.0.1, or another one such as 127.0.0.2 that only a forwarding to that host reaches).
class EchoServer : public LoopbackServer {
public:
    explicit EchoServer(const char* ListenAddress = "127.0.0.1") {
        Start(ListenAddress, "echo server");
    }
    ~EchoServer() override { Stop(); }

private:
    void Serve(int Client) override {
        char Buffer[65536];
        while (!Stop_) {
            pollfd Wait{Client, POLLIN, 0};
            if (poll(&Wait, 1, 100) <= 0)
                continue;
            ssize_t Count = recv(Client, Buffer, sizeof(Buffer), 0);
            if (Count <= 0)
                break;
            if (send(Client, Buffer, static_cast<size_t>(Count), MSG_NOSIGNAL) != Count)
                break;
        }
    }
};

/// Passes every connection made to ListenAddress (a free port) on to 127.0.0.1:TargetPort, both
/// ways, on threads of its own: a server reachable under a second loopback name only.
class RelayServer : public LoopbackServer {
public:
    /// StartingUpAnswers: the first connections (every one when negative) are answered as a
    /// database server still starting answers a logon, and closed.
    RelayServer(const char* ListenAddress, int TargetPort, int StartingUpAnswers = 0)
        : Target_(TargetPort), StartingUp_(StartingUpAnswers) {
        Start(ListenAddress, "relay");
    }
    ~RelayServer() override { Stop(); }

    /// How many logons were answered "starting up" so far.
    int StartingUpAnswered() const { return Answered_.load(); }

private:
    // Reads the client's startup packet (after declining TLS) and sends the server's FATAL 57P03.
    static void AnswerStartingUp(int Client) {
        for (int Packet = 0; Packet < 2; ++Packet) {
            unsigned char Head[8];
            if (recv(Client, Head, sizeof Head, MSG_WAITALL) != sizeof Head)
                return;
            const uint32_t Length = (uint32_t{Head[0]} << 24) | (uint32_t{Head[1]} << 16) |
                                    (uint32_t{Head[2]} << 8) | uint32_t{Head[3]};
            const uint32_t Code = (uint32_t{Head[4]} << 24) | (uint32_t{Head[5]} << 16) |
                                  (uint32_t{Head[6]} << 8) | uint32_t{Head[7]};
            if (Code == 80877103 || Code == 80877104) { // TLS or GSS encryption request
                send(Client, "N", 1, MSG_NOSIGNAL);
                continue;
            }
            std::string Rest(Length > 8 ? Length - 8 : 0, '\0');
            if (!Rest.empty() && recv(Client, Rest.data(), Rest.size(), MSG_WAITALL) <= 0)
                return;
            break;
        }
        const std::string Fields = std::string("SFATAL") + '\0' + "VFATAL" + '\0' + "C57P03" +
                                   '\0' + "Mthe database system is starting up" + '\0' + '\0';
        const uint32_t Length = static_cast<uint32_t>(Fields.size() + 4);
        std::string Message = "E";
        for (int Shift = 24; Shift >= 0; Shift -= 8)
            Message += static_cast<char>((Length >> Shift) & 0xFF);
        Message += Fields;
        send(Client, Message.data(), Message.size(), MSG_NOSIGNAL);
    }

    void Serve(int Client) override {
        if (StartingUp_ < 0 || Answered_.load() < StartingUp_) {
            AnswerStartingUp(Client);
            ++Answered_;
            return;
        }
        int Server = ConnectLoopback(Target_);
        char Buffer[65536];
        while (Server >= 0 && !Stop_) {
            pollfd Wait[2] = {{Client, POLLIN, 0}, {Server, POLLIN, 0}};
            if (poll(Wait, 2, 100) <= 0)
                continue;
            bool Ended = false;
            for (int Side = 0; Side < 2 && !Ended; ++Side) {
                if (Wait[Side].revents == 0)
                    continue;
                ssize_t Count = recv(Wait[Side].fd, Buffer, sizeof(Buffer), 0);
                Ended = Count <= 0 || send(Wait[1 - Side].fd, Buffer, static_cast<size_t>(Count),
                                           MSG_NOSIGNAL) != Count;
            }
            if (Ended)
                break;
        }
        if (Server >= 0)
            close(Server);
    }

    int Target_ = 0;
    int StartingUp_ = 0;
    std::atomic<int> Answered_{0};
};

/// A private sshd on 127.0.0.1 that takes the test account's password and allows TCP forwarding.
class SshdServer {
public:
    SshdServer() = default;
    ~SshdServer() { Stop(); }
    SshdServer(const SshdServer&) = delete;
    SshdServer& operator=(const SshdServer&) = delete;

    /// Generates a host key (ssh-keygen -t KeyType, -b Bits when above 0) and starts the server on
    /// a free port.
    void Start(const std::string& KeyType = "ed25519", int Bits = 0) {
        // Another process may take the free port before sshd binds it: try a few.
        for (int Try = 1;; ++Try) {
            try {
                StartOnce(KeyType, Bits);
                return;
            } catch (const std::runtime_error&) {
                if (Try == 3)
                    throw;
            }
        }
    }

    void StartOnce(const std::string& KeyType, int Bits) {
        Stop();
        mkdir("/run/sshd", 0755); // sshd's privilege separation folder
        Key_ = Dir_.File("host_" + KeyType + "_" + std::to_string(++Generation_));
        int Code = 0;
        testsupport::RunCommand("ssh-keygen -q -N '' -t " + KeyType +
                                    (Bits > 0 ? " -b " + std::to_string(Bits) : "") + " -f '" +
                                    Key_ + "' 2>&1",
                                &Code);
        if (Code != 0)
            throw std::runtime_error("ssh-keygen failed for " + KeyType);
        Port_ = FreeLoopbackPort();
        const std::string Config = Dir_.File("sshd_config");
        testsupport::WriteFile(Config, "Port " + std::to_string(Port_) +
                                           "\n"
                                           "ListenAddress 127.0.0.1\n"
                                           "HostKey " +
                                           Key_ +
                                           "\n"
                                           "PidFile " +
                                           Dir_.File("sshd.pid") +
                                           "\n"
                                           "UsePAM no\n"
                                           "PasswordAuthentication yes\n"
                                           "KbdInteractiveAuthentication no\n"
                                           "PubkeyAuthentication no\n"
                                           "PermitRootLogin no\n"
                                           "AllowUsers " +
                                           TestUser +
                                           "\n"
                                           "AllowTcpForwarding yes\n"
                                           "PermitTTY no\n"
                                           "StrictModes no\n"
                                           "AuthorizedKeysFile none\n"
                                           "MaxStartups 100\n"
                                           "LogLevel VERBOSE\n");
        const std::string Log = Dir_.File("sshd.log");
        Pid_ = fork();
        if (Pid_ == 0) {
            // A session process whose parent is killed comes back to the server (kept across the
            // exec), not to init: the walk of SignalSessions still finds it.
            prctl(PR_SET_CHILD_SUBREAPER, 1);
            // Its log goes to the file; per-connection processes may outlive the test's folder.
            int Null = open("/dev/null", O_WRONLY);
            dup2(Null, STDERR_FILENO);
            execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-f", Config.c_str(), "-E", Log.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int Try = 0; Try < 500; ++Try) {
            int Status = 0;
            if (waitpid(Pid_, &Status, WNOHANG) == Pid_) {
                Pid_ = -1;
                throw std::runtime_error("sshd ended at start:\n" + LogText());
            }
            int Socket = ConnectLoopback(Port_);
            if (Socket >= 0) {
                close(Socket);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("sshd does not listen:\n" + LogText());
    }

    /// Ends every logged-on connection (the server's per-connection processes and theirs,
    /// killed outright, so that their sockets close at once), as when the server machine goes
    /// away; the server keeps listening.
    void KillSessions() { SignalSessions(SIGKILL); }

    /// Freezes (SIGSTOP) or wakes (SIGCONT) every process the server started for its
    /// connections, as when the server machine stops answering; the kernel still takes their
    /// bytes until the buffers are full. Gives how many processes were signalled.
    int FreezeSessions(bool Frozen) { return SignalSessions(Frozen ? SIGSTOP : SIGCONT); }

    /// Sends Signal to every process the server started for its connections, at any depth.
    int SignalSessions(int Signal) {
        if (Pid_ <= 0)
            return 0;
        std::vector<pid_t> Ours{Pid_};
        // The whole tree is found before any is signalled: a parent killed first hands its
        // children to init, out of the walk's reach. Children come after their parent in a walk
        // that repeats until nothing new is found.
        for (bool Found = true; Found;) {
            Found = false;
            for (const auto& Entry : std::filesystem::directory_iterator("/proc")) {
                std::ifstream Stat(Entry.path() / "stat");
                std::string Pid, Name, State;
                long Parent = 0;
                if (!(Stat >> Pid >> Name >> State >> Parent) ||
                    Pid.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const auto Child = static_cast<pid_t>(std::stol(Pid));
                if (std::find(Ours.begin(), Ours.end(), static_cast<pid_t>(Parent)) == Ours.end() ||
                    std::find(Ours.begin(), Ours.end(), Child) != Ours.end())
                    continue;
                Ours.push_back(Child);
                Found = true;
            }
        }
        // Leaves first, the listener itself never.
        for (auto Each = Ours.rbegin(); Each + 1 != Ours.rend(); ++Each)
            kill(*Each, Signal);
        return static_cast<int>(Ours.size()) - 1;
    }

    /// Freezes (SIGSTOP) or wakes the listening process: the kernel still takes connections, and
    /// they wait unanswered, not even greeted.
    void FreezeListener(bool Frozen) {
        if (Pid_ > 0)
            kill(Pid_, Frozen ? SIGSTOP : SIGCONT);
    }

    /// How many connections wait for the listening process to take them (the listening socket's
    /// queue in /proc/net/tcp).
    int WaitingConnections() const {
        std::ifstream Lines("/proc/net/tcp");
        std::string Line;
        std::getline(Lines, Line); // the heading
        while (std::getline(Lines, Line)) {
            // sl local_address rem_address st tx_queue:rx_queue ...
            unsigned Address = 0, Port = 0, State = 0, Sent = 0, Queued = 0;
            if (std::sscanf(Line.c_str(), " %*d: %8X:%4X %*8X:%*4X %2X %8X:%8X", &Address, &Port,
                            &State, &Sent, &Queued) == 5 &&
                static_cast<int>(Port) == Port_ && State == 0x0A)
                return static_cast<int>(Queued);
        }
        return 0;
    }

    void Stop() {
        if (Pid_ <= 0)
            return;
        // A frozen server would not hear the end.
        kill(Pid_, SIGCONT);
        kill(Pid_, SIGTERM);
        waitpid(Pid_, nullptr, 0);
        Pid_ = -1;
    }

    int Port() const { return Port_; }
    /// The host key's public file (OpenSSH format).
    std::string PublicKeyFile() const { return Key_ + ".pub"; }
    /// "type base64" of the host key, as a known_hosts entry holds it.
    std::string PublicKey() const {
        std::string Line = testsupport::ReadFile(PublicKeyFile());
        size_t SecondBlank = Line.find(' ', Line.find(' ') + 1);
        return Line.substr(0, SecondBlank);
    }
    /// The known_hosts name of this server: "[127.0.0.1]:port".
    std::string KnownHostsName() const { return "[127.0.0.1]:" + std::to_string(Port_); }
    std::string LogText() const {
        try {
            return testsupport::ReadFile(Dir_.File("sshd.log"));
        } catch (const std::exception&) {
            return std::string();
        }
    }

private:
    testsupport::TempDir Dir_;
    std::string Key_;
    int Generation_ = 0;
    int Port_ = 0;
    pid_t Pid_ = -1;
};

/// One test sshd for a whole test suite: started by StartForSuite (from SetUpTestSuite) with the
/// test account, stopped by StopForSuite. Skip says why there is none on this machine; StartError
/// what went wrong starting it.
struct SuiteSshd {
    std::string Skip;
    std::string StartError;
    std::string Password;
    std::unique_ptr<SshdServer> Server;

    void StartForSuite() {
        Skip = WhyNoSshd();
        if (!Skip.empty())
            return;
        try {
            Password = EnsureTestAccount();
            Server = std::make_unique<SshdServer>();
            Server->Start();
        } catch (const std::exception& Error) {
            StartError = Error.what();
        }
    }
    void StopForSuite() { Server.reset(); }
};

/// Fingerprint and bits of a public key file as ssh-keygen reports them.
struct KeygenFacts {
    std::string Fingerprint;
    int Bits = 0;
};
inline KeygenFacts ReadKeygenFacts(const std::string& PublicKeyFile) {
    // "256 SHA256:abc... comment (ED25519)"
    std::string Line =
        testsupport::RunCommand("ssh-keygen -l -E sha256 -f '" + PublicKeyFile + "'");
    KeygenFacts Facts;
    size_t Blank = Line.find(' ');
    Facts.Bits = std::stoi(Line.substr(0, Blank));
    Facts.Fingerprint = Line.substr(Blank + 1, Line.find(' ', Blank + 1) - Blank - 1);
    return Facts;
}

} // namespace sshtest
