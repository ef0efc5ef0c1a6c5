// An authenticated SSH client session over libssh, with the server's host key checked against an
// OpenSSH known_hosts file.
#pragma once

#include "platform/base/Error.h"

#include <functional>
#include <string>

struct ssh_session_struct;

namespace ssh {

/// An SSH failure: the server can't be reached, its host key is refused, or the logon is denied.
class Error : public EKestrova {
public:
    using EKestrova::EKestrova;
};

/// How the client proves who it is.
enum class AuthKind {
    /// The password of the settings.
    Password,
    /// The user's own keys (the agent, then ~/.ssh/id_*).
    PublicKey,
};

/// What a session needs to connect.
struct ClientSettings {
    /// Host name or address of the SSH server.
    std::string Host;
    /// TCP port of the SSH server.
    int Port = 22;
    /// The SSH user.
    std::string User;
    /// The password for AuthKind::Password.
    std::string Password;
    AuthKind Auth = AuthKind::Password;
    /// The OpenSSH known_hosts file that holds the accepted host keys; the only one consulted.
    std::string KnownHostsFile;
    /// Seconds allowed for connecting and for each answer of the server.
    int TimeoutSeconds = 15;
};

/// The host key a server offered.
struct HostKeyInfo {
    std::string Host;
    int Port = 0;
    /// Key type as OpenSSH names it ("ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...).
    std::string KeyType;
    /// SHA-256 fingerprint in OpenSSH's form: "SHA256:" and unpadded base64.
    std::string Fingerprint;
    /// Key length in bits (the modulus for RSA and DSA, the curve size otherwise).
    int Bits = 0;
};

/// Decides on a host key that the known_hosts file doesn't hold yet: true accepts it and records it
/// in the file, false refuses the connection.
using UnknownHostKeyHandler = std::function<bool(const HostKeyInfo&)>;

/// One SSH client session. Used by one thread at a time: libssh sessions are not thread-safe.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Connects, checks the server's host key and authenticates:
    /// 1. connect to Host:Port (failure: Error "Can not connect to SSH server host:port: reason");
    /// 2. look the host key up in KnownHostsFile: a known key passes; a key that differs from the
    ///    recorded one (or of another type than the recorded one) is refused and the file is left
    ///    alone; an unknown key goes to OnUnknownKey, and is recorded only when that accepts it;
    /// 3. authenticate (failure: Error "SSH authentication of user "u" at host:port failed:
    /// reason"). On failure the session is closed again. Opening an open session closes it first.
    void Open(const ClientSettings& Settings, const UnknownHostKeyHandler& OnUnknownKey);
    /// Disconnects; harmless when closed.
    void Close();
    bool IsOpen() const { return Handle_ != nullptr; }

    /// The libssh session (nullptr when closed), for the forwarding layer.
    ssh_session_struct* Handle() const { return Handle_; }

private:
    void ConnectUnlessStopped(const ClientSettings& Settings, long TimeoutSeconds);
    static void KeepAlive(int Socket);
    void CheckHostKey(const ClientSettings& Settings, const UnknownHostKeyHandler& OnUnknownKey);
    void Authenticate(const ClientSettings& Settings, long TimeoutSeconds);

    ssh_session_struct* Handle_ = nullptr;
};

} // namespace ssh
