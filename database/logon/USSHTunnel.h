// The SSH tunnel a database logon can route its connection through, and the maker that provides it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// A local port forwarded through an SSH server to the database listener. The logon option's SSH
/// settings are copied into the public fields; the logon sets the destination before Connect and
/// reads LocalPort after it. The SSH layer derives its tunnel from this class and registers a maker
/// (SetSSHTunnelMaker); without one, logons get a tunnel whose Connect fails with a clear message.
class TSSHTunnel {
public:
    virtual ~TSSHTunnel() = default;

    /// The SSH server (also the host the forwarding reaches unless DestHost is set).
    std::string Host;
    int32_t Port = 0;
    std::string UserName;
    /// Plain text in memory only.
    std::string Password;
    /// The port the tunnel listens on: 0 before the first Connect, which takes a free port from
    /// the system; a later Connect takes the same port again while it is free.
    int32_t LocalPort = 0;
    /// Where the forwarded connections go, as the SSH server sees it; set by the logon from the
    /// database server text before each Connect (the database host, not the SSH host).
    std::string DestHost;
    int32_t DestPort = 0;
    /// The logon's own server text while the connection goes through the tunnel (the connection
    /// then names the tunnel's local end); empty before the tunnel step.
    std::string ForwardedServerText;

    /// Opens the SSH session and the forwarding; raises EKestrova with the reason on failure.
    virtual void Connect() = 0;
    /// Closes the forwarding, then the session; harmless when closed.
    virtual void Disconnect() = 0;
    /// Whether the forwarding channel is open.
    virtual bool Connected() const = 0;
    /// Sends the connections made from now on to DestHost:DestPort (the next address of a
    /// network alias); this base connects anew.
    virtual void Redirect() { Connect(); }
    /// Why the SSH server last refused to forward a connection to the destination since Connect,
    /// Redirect or the last call (its own words), or empty when it refused none.
    virtual std::string TakeRefusal() { return {}; }
};

/// Makes the tunnel of a logon.
using TSSHTunnelMaker = std::function<std::unique_ptr<TSSHTunnel>()>;

/// Registers the maker (an empty one unregisters) and returns the one it replaces.
TSSHTunnelMaker SetSSHTunnelMaker(TSSHTunnelMaker Maker);
/// A new tunnel from the registered maker; without one, a tunnel whose Connect raises EKestrova
/// "SSH tunneling is not available in this build." and that is never connected.
std::unique_ptr<TSSHTunnel> CreateSSHTunnel();
