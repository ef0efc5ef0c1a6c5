// Local port forwarding over an SSH session: a socket listening on 127.0.0.1 whose connections are
// carried to a destination as seen from the SSH server, on a forwarding thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace ssh {

class Session;
struct ForwardTarget;

/// One forwarded local port.
///
/// Listen() and Start() run on the caller's thread. From Start() on, only the forwarding thread
/// touches the session (libssh sessions are not thread-safe); it closes the session when it ends.
/// The port listens on 127.0.0.1 only, never on other interfaces.
class LocalForward {
public:
    LocalForward();
    /// Stops forwarding.
    ~LocalForward();
    LocalForward(const LocalForward&) = delete;
    LocalForward& operator=(const LocalForward&) = delete;

    /// Binds 127.0.0.1:Port (0: a free port the system chooses, see Port()) and listens. False
    /// when the port can't be taken (in use, out of range, not permitted), with the port and the
    /// reason in *Reason when given. Stops any earlier forwarding first.
    [[nodiscard]] bool Listen(int Port, std::string* Reason = nullptr);
    /// Takes over the authenticated session and forwards each accepted connection, in a channel of
    /// its own, to DestHost:DestPort as the SSH server resolves it. A connection the server can't
    /// forward is closed at once. Needs a successful Listen() before.
    void Start(std::unique_ptr<Session> Tunnel, std::string DestHost, int DestPort);
    /// Stops the forwarding thread and closes the port, every forwarded connection and the session.
    /// Harmless when nothing runs.
    void Stop();
    /// Sends the connections accepted from now on to DestHost:DestPort instead, over the same
    /// session (the next address of a database that has several).
    void Redirect(std::string DestHost, int DestPort);
    /// Why the SSH server last refused to forward a connection (the server's words), or empty when
    /// it forwarded every one since Start, Redirect or the last call.
    std::string TakeRefusal();

    /// Whether the port listens and the session is alive (false once the SSH server has gone).
    bool IsRunning() const { return Running_.load(); }
    /// The port the last successful Listen() took; 0 before.
    int Port() const { return Port_; }

private:
    int ListenSocket_ = -1;
    int WakeFd_ = -1;
    // The session's socket (a descriptor of it): Stop() shuts it down so that a write the thread
    // waits in on a server that stopped answering fails at once.
    int SshSocket_ = -1;
    // Set by the thread as it ends.
    std::atomic<bool> Ended_{false};
    int Port_ = 0;
    std::atomic<bool> Running_{false};
    std::thread Thread_;
    // Shared with the forwarding thread: where its next connection goes, and the last refusal.
    std::shared_ptr<ForwardTarget> Target_;
};

} // namespace ssh
