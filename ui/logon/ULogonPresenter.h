// What the Oracle logon dialog does, without its widgets: the values it shows, the order in which
// it checks them, the connect sequence with its retries, the status texts and the recent logons.
// The dialog only copies its controls into TOracleLogonValues and shows what comes back.
#pragma once

#include "support/UTextList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TOracleDBLogonOption;
class TSSHTunnel;
namespace db {
class Connection;
} // namespace db

/// The controls of the Oracle logon dialog as plain values, with their designed defaults.
struct TOracleLogonValues {
    std::string Username;
    std::string Password;
    /// Whether the password is stored with the recent logon.
    bool SavePassword = false;
    /// "OCI Connect" (a network alias) or "TCP/IP Connect" (server, port and SID).
    std::string Protocol = "OCI Connect";
    std::string Server = "127.0.0.1";
    std::string Port = "1521";
    /// The SID of a TCP/IP logon.
    std::string Database;
    /// The network alias of an OCI logon (the editable box's text).
    std::string Alias;
    /// "Normal", "SYSOPER", "SYSDBA", ...
    std::string ConnectAs = "Normal";
    /// Whether the connection uses Unicode.
    bool UseUnicode = true;
    /// Whether the connection goes through an SSH tunnel.
    bool UseSSH = false;
    std::string SSHHost;
    int32_t SSHPort = 22;
    std::string SSHUserName;
    std::string SSHPassword;
    /// Whether the SSH password is stored with the recent logon.
    bool SSHSavePassword = false;

    bool IsTcpIp() const;
};

/// The control a failed check points at.
enum class TLogonControl {
    None,
    Username,
    Password,
    Server,
    Port,
    Database,
    Alias,
    SSHHost,
    SSHUserName,
    SSHPassword
};

/// The first failed check: its message and the control to focus. Empty Message when valid.
struct TLogonCheck {
    std::string Message;
    TLogonControl Control = TLogonControl::None;
    /// Whether the control is on the SSH page.
    bool OnSSHPage() const;
};

/// How the status label looks.
enum class TLogonStatusColor { WindowText, Green, Red };

/// The Oracle logon of one connection: the option, connection and tunnel belong to the logon
/// object (not owned).
class TOracleLogonPresenter {
public:
    /// The connect-as choices, the first being the default.
    static const std::vector<std::string>& ConnectModes();
    /// The message appended to a failed OCI logon.
    static constexpr const char* OciHint =
        "\r\nCannot connect. You can try with protocol \"TCP/IP Connect\".";

    void SetOption(TOracleDBLogonOption* Option) { FOption = Option; }
    void SetConnection(db::Connection* Connection) { FConnection = Connection; }
    void SetTunnel(TSSHTunnel* Tunnel) { FTunnel = Tunnel; }
    TOracleDBLogonOption* GetOption() const { return FOption; }
    db::Connection* GetConnection() const { return FConnection; }

    /// The network aliases of tnsnames.ora, in file order.
    TTextList GetAliases() const;
    /// Sets up the recent list of the connection's side ("Source" or "Dest" when the two sides use
    /// different factories) and gives its captions, newest first.
    TTextList InitRecentList();
    /// Loads the recent logon of the caption into the option and gives its values.
    TOracleLogonValues LoadRecent(const std::string& Caption);

    /// The option's values as the controls show them.
    TOracleLogonValues LoadFromOption() const;
    /// The controls' values into the option (texts trimmed; an OCI logon keeps no server or port).
    void SaveToOption(const TOracleLogonValues& Values) const;
    /// The checks in their order; the first failure wins. SSH values are checked only when the
    /// tunnel is asked for.
    [[nodiscard]] static TLogonCheck ValidateInput(const TOracleLogonValues& Values);

    /// The connect button after a passed check: status "Connecting ...", the values into the
    /// option and onto the connection, the tunnel when asked for, the connect with its retries,
    /// the recent logon saved, status "Connected.". On failure the status is "Cannot Connect.", a
    /// tunnel opened for this attempt is closed again, and EKestrova is raised with the cause
    /// followed by GetConnectErrorHint.
    void Connect(const TOracleLogonValues& Values);
    /// OciHint for an OCI logon; empty for TCP/IP.
    static std::string GetConnectErrorHint(const TOracleLogonValues& Values);
    /// A failed Connect's message that the user can put right in the dialog (a wrong password or
    /// user, no listener at the address, an unknown SID, service or alias, a refused connect
    /// mode, an SSH user or password the tunnel's server refused), with the control to correct;
    /// empty Message for any other failure.
    [[nodiscard]] static TLogonCheck CorrectableLogonError(const std::string& Message,
                                                           const TOracleLogonValues& Values);

    /// Receives each status text with its colour.
    std::function<void(const std::string& Text, TLogonStatusColor Color)> OnStatus;
    /// Connects the connection as it is set up; tests replace it to play a listener.
    std::function<void(db::Connection& Connection)> ConnectOnce;
    /// The server texts of the attempts of the last Connect, in order.
    const std::vector<std::string>& GetAttempts() const { return FAttempts; }

private:
    /// The tunnel when asked for, then the connect with the TCP/IP retries.
    void ConnectDatabase(const TOracleLogonValues& Values);
    /// For a TCP/IP logon: an unknown SID is tried again as a service name (":sn="), and, unless
    /// that attempt is refused for the password or a database that is not open, once more as an
    /// explicit SID (":sid=").
    void ConnectWithRetries();
    void Attempt();
    void Status(const std::string& Text, TLogonStatusColor Color) const;

    TOracleDBLogonOption* FOption = nullptr;
    db::Connection* FConnection = nullptr;
    TSSHTunnel* FTunnel = nullptr;
    std::vector<std::string> FAttempts;
};
