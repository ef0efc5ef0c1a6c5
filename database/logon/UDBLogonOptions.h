// Logon options: the values one database logon needs, kept in INI sections, read from command-line
// arguments, copied to and from a connection, and remembered in the recent-logon list.
#pragma once

#include "support/UStoreInfoDesc.h"
#include "support/UStoreInfoMRUList.h"
#include "support/UTextList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSSHTunnel;
namespace db {
class Connection;
} // namespace db

/// Environment variable a command-line logon takes its password from when no password argument is
/// given (so that scripts need not put the password on the command line).
inline constexpr const char* CmdLinePasswordVariable = "KESTROVA_ORACLE_PASSWORD";

/// The password part of a logon and the recent-logon list of its kind.
///
/// INI keys of this level, in order: SavePassword, PasswordEncrypted, Password. The password is
/// only stored (as the saved-password cipher text) when SavePassword is set.
class TLogonOption {
public:
    TLogonOption();
    virtual ~TLogonOption();
    TLogonOption(const TLogonOption&) = delete;
    TLogonOption& operator=(const TLogonOption&) = delete;

    /// Plain password while in memory.
    std::string Password;
    bool SavePassword = false;
    bool PasswordEncrypted = false;
    /// The saved password, deciphered with the pass phrase in use, is no text: it was saved with
    /// another pass phrase.
    bool PasswordUndeciphered = false;
    /// The reason the last Validate failed.
    std::string ErrorMessage;

    /// The kind under which logons are stored ("Oracle"): the recent list's kind, the settings
    /// files' prefix and their section name.
    virtual std::string GetStoreKind() const = 0;
    /// False, with ErrorMessage set, when a value the logon needs is missing.
    virtual bool Validate() = 0;
    /// Reads this level's keys of the section (defaults for a missing file or section).
    virtual void LoadFromIni(const std::string& FileName, const std::string& Section);
    /// Writes this level's keys into the section (the file is created 0600 when new).
    virtual void SaveToIni(const std::string& FileName, const std::string& Section);
    virtual std::string GetLogonKind() const = 0;
    /// Reads the values from command-line arguments ("name=value" lines).
    virtual void ReadCmdLine(const TTextList& Values) = 0;
    /// The logon as command-line arguments.
    virtual std::string GetCmdLineText() const = 0;
    /// One line for the log; empty here.
    virtual std::string Describe() const;

    // --- Recent logons ---

    /// Makes the recent list: kind GetStoreKind in lower case, or Side in lower case + "_" + that
    /// ("source_oracle") when Side is not empty; at most 20 entries. Each call makes a new list.
    void CreateRecentList(const std::string& Side);
    /// Stores the logon in a new settings file in the product folder (GetStoreKind + "_" + the
    /// save time "yyyy_mm_dd_hh_nn_ss" + ".ini", a "_2", "_3" ... suffix when that name is taken),
    /// section GetStoreKind, mode 0600; then adds the entry (save time, file, Caption) to the list,
    /// which drops older entries of the same caption and the oldest beyond 20, deleting their
    /// files. Makes the list without a side when none exists. Returns the settings file's name.
    std::string SaveRecent(const std::string& Caption);
    /// Loads the logon stored for Caption; the defaults when the list holds no such caption.
    void LoadRecent(const std::string& Caption);
    /// Empties Items and adds each entry's caption, newest first.
    void FillRecentList(TTextList& Items) const;
    /// The recent list; null before CreateRecentList or SaveRecent.
    TStoreInfoMRUList* GetRecentList() const { return FRecentList.get(); }

    /// Entries the recent list keeps.
    static constexpr int32_t RecentListMaxCount = 20;

private:
    /// Scratch entry used when a logon is saved.
    TStoreInfoDesc FRecentEntry;
    std::unique_ptr<TStoreInfoMRUList> FRecentList;
};

/// The SSH tunnel values of a logon.
///
/// INI keys, in order: SSHHost, SSHPort (22), SSHUserName, SSHSavePassword, SSHPasswordEncrypted,
/// SSHPassword. The SSH password is stored (as cipher text) only when SSHSavePassword is set, the
/// same rule as the database password.
class TSSHConnectionOption {
public:
    std::string SSHHost;
    int32_t SSHPort = 22;
    /// SSHPort as the section gives it (a number past 32 bits is no port, whatever it reads as).
    std::string SSHPortText = "22";
    std::string SSHUserName;
    bool SSHSavePassword = false;
    /// Plain text in memory.
    std::string SSHPassword;
    bool SSHPasswordEncrypted = false;
    /// As PasswordUndeciphered, for the saved SSH password.
    bool SSHPasswordUndeciphered = false;

    void LoadFromIni(const std::string& FileName, const std::string& Section);
    void SaveToIni(const std::string& FileName, const std::string& Section) const;
    /// Host, port, user and password into the tunnel.
    void ApplyToTunnel(TSSHTunnel& Tunnel) const;
    /// Host, port, user and password from the tunnel.
    void ReadFromTunnel(const TSSHTunnel& Tunnel);
};

/// A database logon: kind, Unicode flag and SSH tunnel settings.
///
/// INI keys of this level, after the inherited ones: UseUnicode, UseSSH, DBType, then the SSH keys
/// when UseSSH is set (a section without UseSSH leaves the SSH settings as they are).
class TDBLogonOption : public TLogonOption {
public:
    TDBLogonOption();
    ~TDBLogonOption() override;

    /// "True" or "False" (other texts can come from the command line).
    std::string UseUnicode = "False";
    bool UseSSH = false;

    TSSHConnectionOption& SSHOption() { return *FSSHOption; }
    const TSSHConnectionOption& SSHOption() const { return *FSSHOption; }

    /// DBTypeToDBKind of GetDBType ("Oracle" stays "Oracle").
    std::string GetStoreKind() const override;
    void LoadFromIni(const std::string& FileName, const std::string& Section) override;
    void SaveToIni(const std::string& FileName, const std::string& Section) override;
    /// GetDBType.
    std::string GetLogonKind() const override;
    /// "DBType: <type>, UseSSH: <-1|0>, UseUnicode: <text>".
    std::string Describe() const override;
    /// The database this logon reaches, as a log names it, never with a password: the user and
    /// server of the kind (DescribeServer), and the SSH route when the logon goes through one.
    std::string DescribeDatabase() const;
    /// Whether two logons reach the same database as the same user (names compared the way the
    /// server compares them); passwords and client settings do not count.
    bool SameDatabaseAs(const TDBLogonOption& Other) const;

    /// Takes the values from a connection's settings.
    virtual void ReadFromConnection(const db::Connection& Connection) = 0;
    /// Takes a server text as the logon's own; nothing for kinds without one.
    virtual void SetServerText(const std::string& Text) {}
    /// Puts the values on a connection (does not connect).
    virtual void ApplyToConnection(db::Connection& Connection) const = 0;
    virtual std::string GetDBType() const = 0;
    /// "<user>@<server text>" and, when not the normal one, the connect mode; no password.
    virtual std::string DescribeServer() const = 0;
    /// DescribeServer as compared by SameDatabaseAs (letter case folded where the server folds it).
    virtual std::string ServerIdentity() const = 0;
    /// UseSSH := the tunnel is connected; the SSH values from the tunnel; then ReadFromConnection.
    /// Through a tunnel the connection names the tunnel's local end: the option keeps the server
    /// text it was logged on with.
    void ReadFromConnection(const db::Connection& Connection, const TSSHTunnel& Tunnel);
    /// The SSH values into the tunnel (it is not started), then ApplyToConnection.
    void ApplyToConnection(db::Connection& Connection, TSSHTunnel& Tunnel) const;
    /// What is wrong with the values read from a section (LoadFromIni) that its key check cannot
    /// see, naming the key (a port outside 1 to 65535); empty when nothing is.
    virtual std::string SettingsProblem() const;
    /// Hooks of the logon object; nothing here.
    virtual void AttachConnection(db::Connection* Connection);
    virtual void AfterLogon(db::Connection* Connection);
    /// GetLogonDescription of the connection: "user@server:port:database" without empty parts.
    virtual std::string GetConnectionCaption(const db::Connection& Connection) const;

private:
    std::unique_ptr<TSSHConnectionOption> FSSHOption;
};

/// The Oracle logon: a network alias through the client ("OCI Connect"), or host, port and SID
/// directly ("TCP/IP Connect").
///
/// INI keys of this level, after the inherited ones: Username, Protocol, Server, Database, Mode,
/// Port ("1521" when missing).
class TOracleDBLogonOption : public TDBLogonOption {
public:
    static constexpr const char* OciConnect = "OCI Connect";
    static constexpr const char* TcpIpConnect = "TCP/IP Connect";

    std::string Username;
    std::string Protocol;
    /// Host name or address (TCP/IP only).
    std::string Server;
    /// TCP/IP only.
    std::string Port = "1521";
    /// The network alias (OCI) or the SID (TCP/IP).
    std::string Database;
    /// "Normal", "SYSDBA", ... or their lower-case forms; empty means Normal.
    std::string Mode;
    /// The connect modes, in the order the logon window offers them; the key Mode takes one of
    /// them in any letter case.
    static const std::vector<std::string>& ConnectModes();

    using TDBLogonOption::ApplyToConnection;
    using TDBLogonOption::ReadFromConnection;

    /// "Please enter Username.", "Please enter Password." or "Please enter Database." for the first
    /// empty value.
    bool Validate() override;
    void LoadFromIni(const std::string& FileName, const std::string& Section) override;
    /// The base's, then Port: a whole number from 1 to 65535, given wherever the server text
    /// uses it (TCP/IP with a Server).
    std::string SettingsProblem() const override;
    void SaveToIni(const std::string& FileName, const std::string& Section) override;
    /// oracle_username / username, oracle_password / password, oracle_database / database,
    /// oracle_mode / mode, oracle_unicode / unicode (the second name when the first gives an empty
    /// value; values trimmed; the long names' mode and unicode values lower-cased; UseUnicode
    /// "False" when neither is given). Without a password argument the password comes from the
    /// environment variable CmdLinePasswordVariable. The database value goes through
    /// SetServerText, so a network alias is used as an alias.
    void ReadCmdLine(const TTextList& Values) override;
    /// ' oracle_username="<user>" oracle_database="<server text>" oracle_mode="<mode>"
    /// oracle_unicode="<flag>"'. The password is left out: command lines are visible to other
    /// users of the machine and end up in scripts; a run takes it from CmdLinePasswordVariable.
    std::string GetCmdLineText() const override;
    void ReadFromConnection(const db::Connection& Connection) override;
    /// Username and password; the server text (Database itself when it is a complete
    /// "host:port:SID" text); Direct "True" for a host:port text and "False" for an alias;
    /// UseUnicode; CharLength "0" for Unicode else "1"; ConnectMode "cm" + Mode ("cmNormal" when
    /// empty). The connection's Port and Database settings are left as they are.
    void ApplyToConnection(db::Connection& Connection) const override;
    /// "Oracle".
    std::string GetDBType() const override;
    std::string DescribeServer() const override;
    std::string ServerIdentity() const override;

    /// The alias (OCI), else Server:Port:Database; Database alone when Server and Port are empty
    /// (a complete server text kept whole).
    std::string GetServerText() const;
    /// Empties Server, Port and Database; a text without ":" is an alias (OCI); a text of three
    /// ":"-separated parts gives host, port and SID (TCP/IP); any other text with ":" is kept whole
    /// in Database as a complete server text (TCP/IP).
    void SetServerText(const std::string& Text) override;
};

/// Whether a text reads as true the way stored flags are read: "true" in any case or a non-zero
/// integer; "false", "0" and anything that is no flag at all read as false.
bool LogonFlagTextToBool(const std::string& Text);
