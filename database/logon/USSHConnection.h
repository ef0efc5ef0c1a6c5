// The SSH tunnel of a database logon: a local port on 127.0.0.1 forwarded through an SSH server to
// the database listener, with the server's host key checked against the product's known_hosts file.
#pragma once

#include "database/logon/USSHTunnel.h"

#include <memory>
#include <string>

namespace db {
class Connection;
} // namespace db
namespace ssh {
class LocalForward;
struct ClientSettings;
struct HostKeyInfo;
} // namespace ssh

/// The SSH tunnel over libssh.
///
/// Connect:
/// 1. closes the tunnel and copies host, port, user name, password and the authentication kind
///    into the client settings ("Password" selects password authentication, any other text the
///    user's own keys);
/// 2. connects and authenticates; the host key must be in the known_hosts file of the product
///    folder, or the user must confirm it through the user-interface agent (the console agent
///    answers no); a key that changed since it was accepted is refused and never replaced;
/// 3. listens on 127.0.0.1 at LocalPort when it is set and free (a later Connect takes the port
///    of the last one again), else at a free port the system chooses, and keeps the port in
///    LocalPort; raises "Can not use SSH tunneling: bind listen port error: " with the ports and
///    the reasons when no port can be taken;
/// 4. forwards each accepted connection to DestHost (the SSH host when empty) at DestPort as the
///    SSH server sees it, on the forwarding thread, which alone uses the SSH session from here on.
class TSSHConnection : public TSSHTunnel {
public:
    TSSHConnection();
    /// Closes the tunnel.
    ~TSSHConnection() override;

    /// "Password", or any other text for public-key authentication.
    std::string Authentication = "Password";

    /// Opens the tunnel (see the class comment). SSH failures raise ssh::Error (an EKestrova) with
    /// the reason; a DestPort outside 1..65535 raises before anything connects.
    void Connect() override;
    /// Closes the forwarding, then the session; harmless when closed.
    void Disconnect() override;
    /// Whether the port forwards (false once the SSH server has gone).
    bool Connected() const override;
    /// Points the running forwarding at DestHost:DestPort, over the same session.
    void Redirect() override;
    std::string TakeRefusal() override;

    /// The text the user confirms a new host key with.
    static std::string HostKeyConfirmText(const std::string& Fingerprint, int Bits);
    /// The known_hosts file of accepted host keys: "known_hosts" in the per-user product folder.
    static std::string KnownHostsFile();

private:
    void BeforeConnect(ssh::ClientSettings& Settings);
    static bool ConfirmHostKey(const ssh::HostKeyInfo& Key);

    std::unique_ptr<ssh::LocalForward> FForward;
};

/// Registers TSSHConnection as the tunnel that logons make (SetSSHTunnelMaker); start-up calls it.
void RegisterSSHConnection();

/// The tunnel step of a task-file logon, for a connection whose settings the logon option has
/// just applied. ServerText is the option's own server text ("host:port:SID", another form the
/// connection takes, or a network alias):
/// 1. the database host and port are taken from it (an alias from its tnsnames.ora descriptor; the
///    connection's Port setting is not used), and the tunnel's DestHost and DestPort set to them
///    (the SSH server resolves the host: "localhost" is the SSH host itself);
/// 2. the tunnel connects;
/// 3. the connection's Server becomes "127.0.0.1:<local port>:<SID>" (":sn=<service>" for a
///    service name), built from ServerText; nothing is written back into the logon option.
/// Raises the failure's own error (EKestrova; db::EDatabaseError "ORA-12154: ..." for a text that
/// names no port or unknown alias); the logon wraps it.
void ConnectThroughSSHTunnel(TSSHTunnel& Tunnel, db::Connection& Connection,
                             const std::string& ServerText);

/// The database step of the same logon: connects the connection through the open tunnel. Where
/// the SSH server cannot reach the address (it refuses to forward) and the network alias of
/// ServerText lists further addresses, each is tried in turn as a direct logon does: the tunnel
/// is redirected over the same SSH session, the connection takes that description's SID or
/// service, and the logon note names the address that was not reached. Raises the connection's
/// own error otherwise.
void ConnectDatabaseThroughSSHTunnel(TSSHTunnel& Tunnel, db::Connection& Connection,
                                     const std::string& ServerText);

/// "through SSH host <host>[:<port>] to <database host>:<port>", for the log line of a logon.
std::string DescribeTunnelRoute(const TSSHTunnel& Tunnel);
