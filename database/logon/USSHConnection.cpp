// The SSH tunnel of a database logon: a local port on 127.0.0.1 forwarded through an SSH server to
// the database listener, with the server's host key checked against the product's known_hosts file.
#include "database/logon/USSHConnection.h"

#include "support/USysInfo.h"
#include "core/ports/UUIAgent.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/TnsNames.h"
#include "platform/base/NetworkProbes.h"
#include "platform/ssh/SshForward.h"
#include "platform/ssh/SshSession.h"

#include <algorithm>
#include <vector>

// Seconds allowed for connecting to the SSH server and for each of its answers.
static constexpr int SSHTimeoutSeconds = 15;

TSSHConnection::TSSHConnection() : FForward(std::make_unique<ssh::LocalForward>()) {}

TSSHConnection::~TSSHConnection() {
    Disconnect();
}

std::string TSSHConnection::KnownHostsFile() {
    return ProductDataFolder("Kestrova") + "known_hosts";
}

std::string TSSHConnection::HostKeyConfirmText(const std::string& Fingerprint, int Bits) {
    return "The authenticity of server can not be verified.\r\nFingerprint for the key received "
           "from server: " +
           Fingerprint + ".\r\n" + "Key length: " + std::to_string(Bits) + " bits.\r\n" +
           "Are you sure you want to continue connecting?";
}

bool TSSHConnection::ConfirmHostKey(const ssh::HostKeyInfo& Key) {
    return GetUIAgent().Confirm(HostKeyConfirmText(Key.Fingerprint, Key.Bits));
}

void TSSHConnection::BeforeConnect(ssh::ClientSettings& Settings) {
    Disconnect();
    Settings.Auth =
        Authentication == "Password" ? ssh::AuthKind::Password : ssh::AuthKind::PublicKey;
    Settings.Host = Host;
    Settings.Port = Port;
    Settings.User = UserName;
    Settings.Password = Password;
    Settings.KnownHostsFile = KnownHostsFile();
    // A network timeout set below the answer time takes a silent SSH server as gone that soon,
    // as it does the connections' own sockets.
    Settings.TimeoutSeconds = static_cast<int>(std::min<unsigned int>(
        SSHTimeoutSeconds, netprobe::FromEnvironment().UserTimeoutMs / 1000));
}

void TSSHConnection::Connect() {
    if (DestPort <= 0 || DestPort > 65535)
        throw EKestrova("Can not use SSH tunneling: the database port to forward to (" +
                        std::to_string(DestPort) + ") is not valid.");
    ssh::ClientSettings Settings;
    BeforeConnect(Settings);
    // The folder must exist before a newly accepted host key can be recorded in it.
    EnsureProductDataFolder();

    auto Session = std::make_unique<ssh::Session>();
    Session->Open(Settings, &TSSHConnection::ConfirmHostKey);
    // The port of the last connect when it is still free, else any free port the system gives:
    // runs at the same time each get their own.
    std::vector<int> Ports;
    if (LocalPort > 0)
        Ports.push_back(LocalPort);
    Ports.push_back(0);
    std::string Reasons;
    for (const int Port : Ports) {
        std::string Reason;
        if (FForward->Listen(Port, &Reason)) {
            LocalPort = FForward->Port();
            FForward->Start(std::move(Session), DestHost.empty() ? Host : DestHost, DestPort);
            return;
        }
        Reasons += (Reasons.empty() ? "" : "; ") + Reason;
    }
    Session->Close();
    throw EKestrova("Can not use SSH tunneling: bind listen port error: " + Reasons + ".");
}

void TSSHConnection::Disconnect() {
    FForward->Stop();
}

bool TSSHConnection::Connected() const {
    return FForward->IsRunning();
}

void TSSHConnection::Redirect() {
    if (!FForward->IsRunning()) {
        Connect();
        return;
    }
    FForward->Redirect(DestHost.empty() ? Host : DestHost, DestPort);
}

std::string TSSHConnection::TakeRefusal() {
    return FForward->TakeRefusal();
}

void RegisterSSHConnection() {
    SetSSHTunnelMaker([] { return std::make_unique<TSSHConnection>(); });
}

static std::string TunnelledServer(const TSSHTunnel& Tunnel, const std::string& Database,
                                   bool ByServiceName) {
    return "127.0.0.1:" + std::to_string(Tunnel.LocalPort) + ":" + (ByServiceName ? "sn=" : "") +
           Database;
}

void ConnectThroughSSHTunnel(TSSHTunnel& Tunnel, db::Connection& Connection,
                             const std::string& ServerText) {
    // Resolved before anything connects: a text without a port fails here, not in the tunnel.
    db::ServerAddress Address =
        db::ResolveServerText(ServerText, /*Port=*/0, /*Database=*/std::string());
    // The database host as the logon names it; the SSH server resolves it, so "localhost" there
    // is the SSH host itself.
    Tunnel.DestHost = Address.Host;
    Tunnel.DestPort = Address.Port;
    Tunnel.ForwardedServerText.clear();
    Tunnel.Connect();
    Tunnel.ForwardedServerText = ServerText;
    Connection.SetServer(TunnelledServer(Tunnel, Address.Database, Address.ByServiceName));
    // The connection's peer is this process's own end of the tunnel: the SSH socket is the one
    // that finds out when the server is gone.
    Connection.SetSpecificOption("ThroughTunnel", "True");
}

void ConnectDatabaseThroughSSHTunnel(TSSHTunnel& Tunnel, db::Connection& Connection,
                                     const std::string& ServerText) {
    const db::ServerAddress Address =
        db::ResolveServerText(ServerText, /*Port=*/0, /*Database=*/std::string());
    std::string Database = Address.Database;
    bool ByServiceName = Address.ByServiceName;
    Tunnel.TakeRefusal();
    for (size_t Next = 0;; ++Next) {
        try {
            Connection.Connect();
            return;
        } catch (const db::EDatabaseError& Error) {
            // Only a refused forwarding says the address is out of reach; a database that
            // answered and refused the logon is not passed over.
            const std::string Refusal = Tunnel.TakeRefusal();
            if (Refusal.empty() || Next >= Address.MoreAddresses.size())
                throw;
            db::NoteOnLogon("The address " + Tunnel.DestHost + ":" +
                            std::to_string(Tunnel.DestPort) + " of the network alias " +
                            Address.Alias + " was not reached through SSH host " + Tunnel.Host +
                            " (the SSH server could not forward to it: " + Refusal + "; " +
                            Error.what() + "); the next address is tried.");
        }
        const db::ServerEndpoint& Other = Address.MoreAddresses[Next];
        // The address's own description says which database it serves.
        if (!Other.Database.empty()) {
            Database = Other.Database;
            ByServiceName = Other.ByServiceName;
        }
        Tunnel.DestHost = Other.Host;
        Tunnel.DestPort = Other.Port;
        Tunnel.Redirect();
        Connection.SetServer(TunnelledServer(Tunnel, Database, ByServiceName));
    }
}

std::string DescribeTunnelRoute(const TSSHTunnel& Tunnel) {
    return "through SSH host " + Tunnel.Host +
           (Tunnel.Port > 0 && Tunnel.Port != 22 ? ":" + std::to_string(Tunnel.Port) : "") +
           " to " + (Tunnel.DestHost.empty() ? Tunnel.Host : Tunnel.DestHost) + ":" +
           std::to_string(Tunnel.DestPort);
}
