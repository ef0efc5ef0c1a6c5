// Local port forwarding over an SSH session: a socket listening on 127.0.0.1 whose connections are
// carried to a destination as seen from the SSH server, on a forwarding thread of its own.
#include "platform/ssh/SshForward.h"

#include "platform/ssh/SshSession.h"

#include "platform/base/StopRequest.h"

#include <libssh/libssh.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace ssh {

struct ForwardTarget {
    std::mutex Lock;
    std::string Host;
    int Port = 0;
    std::string Refusal;
};

namespace {

// One forwarded connection: the accepted socket and its channel. Either side may end its sending
// first and still receive the other's answer, as over a plain TCP connection.
struct Link {
    int Socket = -1;
    ssh_channel Channel = nullptr;
    // The client has shut down its sending side (EOF passed on to the channel).
    bool ClientEof = false;
    // The destination has shut down its sending side (passed on to the client).
    bool RemoteEof = false;
};

// The forwarding thread's work. Owns the session, the listening socket and every link.
class ForwardLoop {
public:
    ForwardLoop(std::unique_ptr<Session> Tunnel, int ListenSocket, int WakeFd,
                std::shared_ptr<ForwardTarget> Target, std::atomic<bool>& Running)
        : Tunnel_(std::move(Tunnel)), ListenSocket_(ListenSocket), WakeFd_(WakeFd),
          Target_(std::move(Target)), Running_(Running) {}

    void Run();

private:
    void Accept();
    bool PumpFromClient(Link& Connection);
    void DrainChannels(std::vector<bool>& Done);
    void CloseLink(Link& Connection);
    void Shutdown();

    ssh_session Handle() const { return Tunnel_->Handle(); }

    std::unique_ptr<Session> Tunnel_;
    int ListenSocket_;
    int WakeFd_;
    std::shared_ptr<ForwardTarget> Target_;
    std::atomic<bool>& Running_;
    std::vector<Link> Links_;
    std::vector<char> Buffer_ = std::vector<char>(64 * 1024);
};

} // namespace

static bool SendAll(int Socket, const char* Data, size_t Size) {
    while (Size > 0) {
        ssize_t Sent = send(Socket, Data, Size, MSG_NOSIGNAL);
        if (Sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += Sent;
        Size -= static_cast<size_t>(Sent);
    }
    return true;
}

void ForwardLoop::Run() {
    // The event lets the loop take the session's packets off its socket whenever they come,
    // whatever state the channels are in.
    ssh_event Event = ssh_event_new();
    if (!Event || ssh_event_add_session(Event, Handle()) != SSH_OK) {
        if (Event)
            ssh_event_free(Event);
        Shutdown();
        return;
    }
    const int SshSocket = ssh_get_fd(Handle());
    std::vector<pollfd> Polled;
    while (ssh_is_connected(Handle())) {
        Polled.clear();
        Polled.push_back({WakeFd_, POLLIN, 0});
        Polled.push_back({ListenSocket_, POLLIN, 0});
        Polled.push_back({SshSocket, POLLIN, 0});
        for (const Link& Connection : Links_)
            Polled.push_back(
                {Connection.Socket, static_cast<short>(Connection.ClientEof ? 0 : POLLIN), 0});

        // With channels open, sweep them now and then as well: libssh may hold data it has already
        // taken off the socket.
        int Ready = poll(Polled.data(), Polled.size(), Links_.empty() ? -1 : 200);
        if (Ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (Polled[0].revents != 0)
            break; // Stop() asked
        if (Polled[2].revents != 0 && ssh_event_dopoll(Event, 0) == SSH_ERROR)
            break; // the SSH server has gone

        std::vector<bool> Done(Links_.size(), false);
        for (size_t LinkIndex = 0; LinkIndex < Links_.size(); ++LinkIndex) {
            const short Events = Polled[3 + LinkIndex].revents;
            if (Events == 0)
                continue;
            if (Links_[LinkIndex].ClientEof) {
                // Nothing more to read; only a reset or hang-up of the client ends the wait.
                if ((Events & (POLLERR | POLLHUP)) != 0)
                    Done[LinkIndex] = true;
                continue;
            }
            if (!PumpFromClient(Links_[LinkIndex]))
                Done[LinkIndex] = true;
        }
        DrainChannels(Done);
        // The SSH session has ended, or its socket failed (a server that no longer acknowledges
        // what is sent): the tunnel counts as closed before the connections it carried see their
        // end.
        if (!ssh_is_connected(Handle()) ||
            (ssh_get_status(Handle()) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0)
            break;
        for (size_t LinkIndex = 0; LinkIndex < Links_.size(); ++LinkIndex) {
            if (ssh_channel_is_closed(Links_[LinkIndex].Channel))
                Done[LinkIndex] = true;
        }
        for (size_t LinkIndex = Links_.size(); LinkIndex-- > 0;) {
            if (!Done[LinkIndex])
                continue;
            CloseLink(Links_[LinkIndex]);
            Links_.erase(Links_.begin() + static_cast<std::ptrdiff_t>(LinkIndex));
        }
        if ((Polled[1].revents & POLLIN) != 0)
            Accept();
    }
    ssh_event_remove_session(Event, Handle());
    ssh_event_free(Event);
    Shutdown();
}

void ForwardLoop::Accept() {
    sockaddr_in Peer{};
    socklen_t PeerSize = sizeof(Peer);
    int Socket =
        accept4(ListenSocket_, reinterpret_cast<sockaddr*>(&Peer), &PeerSize, SOCK_CLOEXEC);
    if (Socket < 0)
        return;
    ssh_channel Channel = ssh_channel_new(Handle());
    if (!Channel) {
        close(Socket);
        return;
    }
    std::string DestHost;
    int DestPort = 0;
    {
        std::lock_guard<std::mutex> Hold(Target_->Lock);
        DestHost = Target_->Host;
        DestPort = Target_->Port;
    }
    // Opened step by step: a server that does not answer the opening (one that stopped) must not
    // hold the loop, and a stop of the tunnel with it, for the session's whole timeout.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    ssh_set_blocking(Handle(), 0);
    int Opened = ssh_channel_open_forward(Channel, DestHost.c_str(), DestPort, "127.0.0.1",
                                          ntohs(Peer.sin_port));
    while (Opened == SSH_AGAIN && std::chrono::steady_clock::now() < Deadline) {
        pollfd Wait[2] = {{WakeFd_, POLLIN, 0}, {ssh_get_fd(Handle()), POLLIN, 0}};
        if (poll(Wait, 2, 100) > 0 && Wait[0].revents != 0)
            break; // Stop() asked; the loop sees it next
        Opened = ssh_channel_open_forward(Channel, DestHost.c_str(), DestPort, "127.0.0.1",
                                          ntohs(Peer.sin_port));
    }
    ssh_set_blocking(Handle(), 1);
    if (Opened != SSH_OK) {
        // The server can't reach the destination: the client sees its connection closed, and
        // the one who pointed it there may ask why (told before the close, which it waits for).
        {
            std::lock_guard<std::mutex> Hold(Target_->Lock);
            const char* Reason = Opened == SSH_AGAIN ? "no answer" : ssh_get_error(Handle());
            Target_->Refusal = Reason && *Reason ? Reason : "refused";
        }
        ssh_channel_free(Channel);
        close(Socket);
        return;
    }
    Links_.push_back({Socket, Channel});
}

bool ForwardLoop::PumpFromClient(Link& Connection) {
    ssize_t Received = recv(Connection.Socket, Buffer_.data(), Buffer_.size(), 0);
    if (Received < 0)
        return errno == EINTR || errno == EAGAIN;
    if (Received == 0) {
        // The client is done sending; the answer may still be on its way.
        Connection.ClientEof = true;
        return !Connection.RemoteEof && ssh_channel_send_eof(Connection.Channel) == SSH_OK;
    }
    // Blocks until the server's window takes the data, handling the session's packets meanwhile.
    return ssh_channel_write(Connection.Channel, Buffer_.data(), static_cast<uint32_t>(Received)) ==
           Received;
}

void ForwardLoop::DrainChannels(std::vector<bool>& Done) {
    // Reading one channel may take another channel's data off the socket: go round until quiet.
    for (bool Moved = true; Moved;) {
        Moved = false;
        for (size_t LinkIndex = 0; LinkIndex < Links_.size(); ++LinkIndex) {
            Link& Connection = Links_[LinkIndex];
            if (Done[LinkIndex] || Connection.RemoteEof)
                continue;
            int Read = ssh_channel_read_nonblocking(Connection.Channel, Buffer_.data(),
                                                    static_cast<uint32_t>(Buffer_.size()), 0);
            if (Read == 0)
                continue;
            if (Read == SSH_EOF) {
                // The destination is done sending: pass that on, and wait for the client to finish.
                Connection.RemoteEof = true;
                if (Connection.ClientEof || shutdown(Connection.Socket, SHUT_WR) != 0)
                    Done[LinkIndex] = true;
                continue;
            }
            if (Read < 0 ||
                !SendAll(Connection.Socket, Buffer_.data(), static_cast<size_t>(Read))) {
                Done[LinkIndex] = true;
                continue;
            }
            Moved = true;
        }
    }
}

void ForwardLoop::CloseLink(Link& Connection) {
    if (Connection.Channel) {
        if (ssh_is_connected(Handle()) && !ssh_channel_is_closed(Connection.Channel))
            ssh_channel_close(Connection.Channel);
        ssh_channel_free(Connection.Channel);
        Connection.Channel = nullptr;
    }
    if (Connection.Socket >= 0) {
        close(Connection.Socket);
        Connection.Socket = -1;
    }
}

void ForwardLoop::Shutdown() {
    // Told before the forwarded connections end, so that whoever sees them end finds the tunnel
    // closed too.
    Running_.store(false);
    // New clients must be refused at once, not left waiting in the backlog.
    close(ListenSocket_);
    ListenSocket_ = -1;
    for (Link& Connection : Links_)
        CloseLink(Connection);
    Links_.clear();
    Tunnel_->Close();
}

// --- LocalForward
// ---------------------------------------------------------------------------------

LocalForward::LocalForward() : Target_(std::make_shared<ForwardTarget>()) {}

LocalForward::~LocalForward() {
    Stop();
}

bool LocalForward::Listen(int Port, std::string* Reason) {
    Stop();
    auto Fail = [&](const std::string& Text) {
        if (Reason)
            *Reason = Text;
        return false;
    };
    // Port 0 takes a free port of the system's choosing.
    if (Port < 0 || Port > 65535)
        return Fail("port " + std::to_string(Port) + " is out of range");

    int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Socket < 0)
        return Fail(std::string("socket: ") + std::strerror(errno));
    // Lets a new tunnel take the port again while connections of the old one linger in TIME_WAIT;
    // a port another socket listens on stays refused.
    int Yes = 1;
    setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof(Yes));
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(static_cast<uint16_t>(Port));
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 ||
        listen(Socket, 16) != 0) {
        std::string Text = "127.0.0.1:" + std::to_string(Port) + ": " + std::strerror(errno);
        close(Socket);
        return Fail(Text);
    }
    socklen_t Size = sizeof(Address);
    if (getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size) != 0) {
        std::string Text = "127.0.0.1:" + std::to_string(Port) + ": " + std::strerror(errno);
        close(Socket);
        return Fail(Text);
    }
    ListenSocket_ = Socket;
    Port_ = ntohs(Address.sin_port);
    return true;
}

void LocalForward::Start(std::unique_ptr<Session> Tunnel, std::string DestHost, int DestPort) {
    if (ListenSocket_ < 0)
        throw Error("SSH port forwarding: no local port listens.");
    if (!Tunnel || !Tunnel->IsOpen())
        throw Error("SSH port forwarding: the SSH session is not open.");
    WakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (WakeFd_ < 0) {
        std::string Reason = std::strerror(errno);
        Stop();
        throw Error("SSH port forwarding: eventfd: " + Reason);
    }

    {
        std::lock_guard<std::mutex> Hold(Target_->Lock);
        Target_->Host = std::move(DestHost);
        Target_->Port = DestPort;
        Target_->Refusal.clear();
    }
    // A descriptor of its own: the thread closes the session's whenever it ends.
    SshSocket_ = fcntl(ssh_get_fd(Tunnel->Handle()), F_DUPFD_CLOEXEC, 0);
    auto Loop =
        std::make_unique<ForwardLoop>(std::move(Tunnel), ListenSocket_, WakeFd_, Target_, Running_);
    ListenSocket_ = -1; // the thread owns it from here
    Running_.store(true);
    Ended_.store(false);
    Thread_ = std::thread([this, Loop = std::move(Loop)]() mutable {
        Loop->Run();
        Loop.reset();
        Ended_.store(true);
    });
}

void LocalForward::Stop() {
    if (Thread_.joinable()) {
        uint64_t One = 1;
        ssize_t Written = write(WakeFd_, &One, sizeof(One));
        (void)Written; // an eventfd write of 1 can't fail short of a full counter
        // The thread may wait in a channel write for a window that a frozen server never opens
        // (until the session's answer time): it finds its socket shut, and the write fails at
        // once. Outside a stop it first has a moment to close the session politely.
        for (int Tick = 0; Tick < 10 && !Ended_.load() && ProcessStopSignal().load() == 0; ++Tick)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!Ended_.load() && SshSocket_ >= 0)
            shutdown(SshSocket_, SHUT_RDWR);
        Thread_.join();
    }
    if (WakeFd_ >= 0) {
        close(WakeFd_);
        WakeFd_ = -1;
    }
    if (SshSocket_ >= 0) {
        close(SshSocket_);
        SshSocket_ = -1;
    }
    if (ListenSocket_ >= 0) {
        close(ListenSocket_);
        ListenSocket_ = -1;
    }
    Running_.store(false);
}

void LocalForward::Redirect(std::string DestHost, int DestPort) {
    std::lock_guard<std::mutex> Hold(Target_->Lock);
    Target_->Host = std::move(DestHost);
    Target_->Port = DestPort;
    Target_->Refusal.clear();
}

std::string LocalForward::TakeRefusal() {
    std::lock_guard<std::mutex> Hold(Target_->Lock);
    return std::exchange(Target_->Refusal, std::string());
}

} // namespace ssh
