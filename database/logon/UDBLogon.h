// The logon of one database side: its connection, logon option, SSH tunnel and logon dialog.
#pragma once

#include "support/UTextList.h"

#include <memory>
#include <string>

class TDBLogonDialog;
class TDBLogonOption;
class TSSHTunnel;
namespace db {
class Connection;
} // namespace db

/// Everything one database side needs to be connected. Three ways to log on: the interactive
/// dialog (Logon), a section of a task file (IniLogon) and command-line arguments (CmdLogon).
class TDBLogon {
public:
    /// Makes the connection, the tunnel, the logon option and (where the window layer registered
    /// one) the dialog of the kind, and attaches the option to the connection. Raises EKestrova
    /// "Database kind \"<kind>\" has no logon." for a kind without a logon option (only "Oracle"
    /// has one).
    explicit TDBLogon(const std::string& DBType);
    ~TDBLogon();
    TDBLogon(const TDBLogon&) = delete;
    TDBLogon& operator=(const TDBLogon&) = delete;

    const std::string& GetDBType() const { return FDBType; }

    /// The interactive logon through the dialog; true when connected afterwards. Raises EKestrova
    /// "No logon dialog is available." where no dialog exists (a command-line run).
    bool Logon();
    /// Loads the logon option from the section, applies it, opens the SSH tunnel when the option
    /// asks for one, and connects. Failures raise "Can not via ini login database <database>. "
    /// (". At SSH connect: " for tunnel failures) followed by the cause. The section's warnings
    /// are logged when LogWarnings (not again for a section another side logged on with).
    /// Password, when not empty, is the one given on the command line beside the session file:
    /// it takes the place of the section's own.
    bool IniLogon(const std::string& FileName, const std::string& Section, bool LogWarnings = true,
                  const std::string& Password = std::string());
    /// Reads the logon option from command-line arguments ("name=value" lines), applies it and
    /// connects, never through a tunnel. Failures raise "Can not via cmd login database
    /// <database>. " followed by the cause.
    bool CmdLogon(const TTextList& Values);
    /// Closes the connection, then the tunnel; harmless when both are closed.
    void Disconnect();
    /// For "MySQL" connections the database becomes Name; nothing for any other kind.
    void ChangeDatabase(const std::string& Name);

    TDBLogonOption* GetLogonOption() const { return FLogonOption.get(); }
    /// The logon option's caption of the connection ("user@host:port:SID").
    std::string GetConnectionCaption() const;
    /// Whether the connection goes through the SSH tunnel.
    bool IsThroughTunnel() const;
    /// Whether the logon went through an SSH tunnel that has closed since (the SSH server ended
    /// the session or could no longer be reached).
    bool HasLostTunnel() const;
    /// The logon as the user wrote it: "user@<server text>", and through a tunnel " through SSH
    /// host <ssh host>[:<port>] to <database host>:<port>".
    std::string GetLogonText() const;
    db::Connection* GetConnection() const { return FConnection.get(); }
    TSSHTunnel* GetTunnel() const { return FTunnel.get(); }
    /// Null where the window layer registered no dialog.
    TDBLogonDialog* GetLogonDialog() const { return FLogonDialog.get(); }

private:
    /// Points the connection through the tunnel: the tunnel forwards to the server text's port,
    /// and the connection goes to "127.0.0.1:<local port>:<SID>".
    void ConnectThroughTunnel();
    /// Connects the connection; raises Prefix + its Database + ". " + the cause on failure.
    void ConnectOrRaise(const std::string& Prefix);

    std::string FDBType;
    // Members are freed in reverse order: dialog, option, tunnel, then the connection.
    std::unique_ptr<db::Connection> FConnection;
    std::unique_ptr<TSSHTunnel> FTunnel;
    std::unique_ptr<TDBLogonOption> FLogonOption;
    std::unique_ptr<TDBLogonDialog> FLogonDialog;
};
