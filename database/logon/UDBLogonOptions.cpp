// Logon options: the values one database logon needs, kept in INI sections, read from command-line
// arguments, copied to and from a connection, and remembered in the recent-logon list.
#include "database/logon/UDBLogonOptions.h"

#include "support/UCommonUtils.h"
#include "support/UDateTimeUtils.h"
#include "support/USysInfo.h"
#include "platform/text/TextBasics.h"
#include "database/logon/USSHTunnel.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/DateTime.h"
#include "tables/UTableInfo.h"
#include "platform/text/Charset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

bool LogonFlagTextToBool(const std::string& Text) {
    const std::string Value = AsciiLower(TrimControls(Text));
    if (Value == "true")
        return true;
    if (Value.empty() || Value == "false")
        return false;
    long long Number = 0;
    const char* First = Value.data();
    const char* Last = Value.data() + Value.size();
    if (*First == '+')
        ++First;
    auto [End, Error] = std::from_chars(First, Last, Number);
    return Error == std::errc() && End == Last && Number != 0;
}

/// Makes an existing file readable by its owner only, before a saved password goes into it (a new
/// file is made that way by the INI writer; an existing one would keep its mode).
static void ProtectFileForPassword(const std::string& FileName) {
    std::error_code Error;
    if (!fs::exists(FileName, Error))
        return;
    fs::permissions(FileName, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, Error);
    if (Error)
        throw EInOutError("Cannot protect the file \"" + FileName +
                          "\" that receives a saved password: " + Error.message());
}

/// Whether a deciphered password can be what was saved: text without control characters. With
/// another pass phrase than the one it was saved with, deciphering gives stray bytes.
static bool LooksDeciphered(const std::string& Password) {
    if (!IsValidUtf8(Password))
        return false;
    return std::none_of(Password.begin(), Password.end(),
                        [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; });
}

/// The password kept in the key, deciphered. A stored form is hex digits, 16 to each enciphered
/// block: any other text was not written by the cipher (cut, or typed by hand), and would reach
/// the server as no password or half of one.
static std::string StoredPassword(const std::string& FileName, const std::string& Section,
                                  const std::string& Key, const std::string& Stored) {
    const bool AllHex = std::all_of(Stored.begin(), Stored.end(), [](char C) {
        return std::isxdigit(static_cast<unsigned char>(C)) != 0;
    });
    if (!AllHex || Stored.size() % 16 != 0)
        throw EKestrova("Invalid setting in file " + FileName + ", section [" + Section +
                        "]: " + Key + " holds no enciphered password (" +
                        (AllHex
                             ? std::to_string(Stored.size()) + " hex digits, not a multiple of 16"
                             : std::string("not hex digits")) +
                        "): save the logon again, or give the password as an argument or in " +
                        "KESTROVA_ORACLE_PASSWORD");
    try {
        return DecryptPassword(Stored);
    } catch (const EKestrova& Error) {
        throw EKestrova("Invalid setting in file " + FileName + ", section [" + Section +
                        "]: " + Key + " cannot be deciphered (" + Error.what() +
                        "): save the logon again, or give the password another way.");
    }
}

// ---------------------------------------------------------------------------------------------
// TLogonOption

TLogonOption::TLogonOption() = default;
TLogonOption::~TLogonOption() = default;

void TLogonOption::LoadFromIni(const std::string& FileName, const std::string& Section) {
    IniFile Ini(FileName);
    SavePassword = Ini.ReadBool(Section, "SavePassword", false);
    // Every key is looked up, so that the check of the section's keys knows them all.
    const bool Encrypted = Ini.ReadBool(Section, "PasswordEncrypted", false);
    const std::string Stored = Ini.ReadString(Section, "Password", "");
    if (!SavePassword) {
        // A password the user chose not to keep is never taken from the file.
        PasswordEncrypted = false;
        Password.clear();
        PasswordUndeciphered = false;
        return;
    }
    PasswordEncrypted = Encrypted;
    Password = (PasswordEncrypted && !Stored.empty())
                   ? StoredPassword(FileName, Section, "Password", Stored)
                   : Stored;
    PasswordUndeciphered = PasswordEncrypted && !LooksDeciphered(Password);
}

void TLogonOption::SaveToIni(const std::string& FileName, const std::string& Section) {
    if (SavePassword && !Password.empty())
        ProtectFileForPassword(FileName);
    IniFile Ini(FileName);
    Ini.WriteBool(Section, "SavePassword", SavePassword);
    Ini.WriteBool(Section, "PasswordEncrypted", SavePassword);
    Ini.WriteString(Section, "Password",
                    (SavePassword && !Password.empty()) ? EncryptPassword(Password)
                                                        : std::string());
    Ini.UpdateFile();
}

std::string TLogonOption::Describe() const {
    return {};
}

void TLogonOption::CreateRecentList(const std::string& Side) {
    std::string Kind = AsciiLower(GetStoreKind());
    if (!Side.empty())
        Kind = AsciiLower(Side) + "_" + Kind;
    FRecentList = std::make_unique<TStoreInfoMRUList>(Kind, RecentListMaxCount);
}

std::string TLogonOption::SaveRecent(const std::string& Caption) {
    if (!FRecentList)
        CreateRecentList("");
    const TDateTime SavedAt = Now();
    const std::string Folder = EnsureProductDataFolder();
    const std::string Stem = Folder + GetStoreKind() + "_" + DateTimeToFileStamp(SavedAt);
    // Two logons saved within one second must not share (and overwrite) one file.
    std::string FileName = Stem + ".ini";
    for (int Suffix = 2; fs::exists(fs::symlink_status(FileName)); ++Suffix)
        FileName = Stem + "_" + std::to_string(Suffix) + ".ini";

    FRecentEntry.SaveTime = DateTimeToIsoStr(SavedAt);
    FRecentEntry.FileName = FileName;
    FRecentEntry.Key = Caption;
    std::error_code Error;
    try {
        SaveToIni(FileName, GetStoreKind());
        // The file can hold a saved password: only its owner may read it.
        fs::permissions(FileName, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, Error);
        if (Error)
            throw EInOutError("Cannot protect the logon file \"" + FileName +
                              "\": " + Error.message());
        FRecentList->Add(FRecentEntry);
    } catch (...) {
        // A logon that cannot be listed must not leave a file with its password behind.
        fs::remove(FileName, Error);
        throw;
    }
    return FileName;
}

void TLogonOption::LoadRecent(const std::string& Caption) {
    // No stored logon of that caption gives the empty file name, which reads as a missing file:
    // the defaults.
    const std::string FileName = FRecentList ? FRecentList->FindFile(Caption) : std::string();
    LoadFromIni(FileName, GetStoreKind());
}

void TLogonOption::FillRecentList(TTextList& Items) const {
    Items.Clear();
    if (!FRecentList)
        return;
    TStoreInfoDesc Entry;
    for (int64_t Index = 0; Index < FRecentList->GetCount(); ++Index) {
        FRecentList->GetDesc(Index, Entry);
        Items.Add(Entry.Key);
    }
}

// ---------------------------------------------------------------------------------------------
// TSSHConnectionOption

void TSSHConnectionOption::LoadFromIni(const std::string& FileName, const std::string& Section) {
    IniFile Ini(FileName);
    SSHHost = Ini.ReadString(Section, "SSHHost", "");
    SSHPort = Ini.ReadInteger(Section, "SSHPort", 22);
    SSHPortText = TrimControls(Ini.ReadString(Section, "SSHPort", "22"));
    SSHUserName = Ini.ReadString(Section, "SSHUserName", "");
    SSHSavePassword = Ini.ReadBool(Section, "SSHSavePassword", false);
    const bool Encrypted = Ini.ReadBool(Section, "SSHPasswordEncrypted", false);
    const std::string Stored = Ini.ReadString(Section, "SSHPassword", "");
    if (!SSHSavePassword) {
        SSHPasswordEncrypted = false;
        SSHPassword.clear();
        SSHPasswordUndeciphered = false;
        return;
    }
    SSHPasswordEncrypted = Encrypted;
    SSHPassword = (SSHPasswordEncrypted && !Stored.empty())
                      ? StoredPassword(FileName, Section, "SSHPassword", Stored)
                      : Stored;
    SSHPasswordUndeciphered = SSHPasswordEncrypted && !LooksDeciphered(SSHPassword);
}

void TSSHConnectionOption::SaveToIni(const std::string& FileName,
                                     const std::string& Section) const {
    if (SSHSavePassword && !SSHPassword.empty())
        ProtectFileForPassword(FileName);
    IniFile Ini(FileName);
    Ini.WriteString(Section, "SSHHost", SSHHost);
    Ini.WriteInteger(Section, "SSHPort", SSHPort);
    Ini.WriteString(Section, "SSHUserName", SSHUserName);
    Ini.WriteBool(Section, "SSHSavePassword", SSHSavePassword);
    Ini.WriteBool(Section, "SSHPasswordEncrypted", SSHSavePassword);
    // Like the database password: kept out of the file unless the user asked to save it.
    Ini.WriteString(Section, "SSHPassword",
                    (SSHSavePassword && !SSHPassword.empty()) ? EncryptPassword(SSHPassword)
                                                              : std::string());
    Ini.UpdateFile();
}

void TSSHConnectionOption::ApplyToTunnel(TSSHTunnel& Tunnel) const {
    Tunnel.Host = SSHHost;
    Tunnel.Port = SSHPort;
    Tunnel.UserName = SSHUserName;
    Tunnel.Password = SSHPassword;
}

void TSSHConnectionOption::ReadFromTunnel(const TSSHTunnel& Tunnel) {
    SSHHost = Tunnel.Host;
    SSHPort = Tunnel.Port;
    SSHUserName = Tunnel.UserName;
    SSHPassword = Tunnel.Password;
}

// ---------------------------------------------------------------------------------------------
// TDBLogonOption

TDBLogonOption::TDBLogonOption() : FSSHOption(std::make_unique<TSSHConnectionOption>()) {}
TDBLogonOption::~TDBLogonOption() = default;

std::string TDBLogonOption::GetStoreKind() const {
    return DBTypeToDBKind(GetDBType());
}

std::string TDBLogonOption::GetLogonKind() const {
    return GetDBType();
}

void TDBLogonOption::LoadFromIni(const std::string& FileName, const std::string& Section) {
    TLogonOption::LoadFromIni(FileName, Section);
    {
        IniFile Ini(FileName);
        UseUnicode = Ini.ReadBool(Section, "UseUnicode", false) ? "True" : "False";
        UseSSH = Ini.ReadBool(Section, "UseSSH", false);
        // Written beside the logon: a section of another kind of database is no logon here.
        (void)Ini.ReadWord(Section, "DBType", {GetDBType()}, GetDBType(), true);
    }
    if (UseSSH) {
        FSSHOption->LoadFromIni(FileName, Section);
    } else {
        // The SSH keys of a logon that does not use them are still keys of the section: looked
        // up, so that a misspelt UseSSH beside them is told from them, and left unused (a saved
        // SSH password is not deciphered).
        IniFile Ini(FileName);
        for (const char* Key : {"SSHHost", "SSHUserName", "SSHPassword"})
            (void)Ini.ReadString(Section, Key);
        (void)Ini.ReadInteger(Section, "SSHPort", 22);
        for (const char* Key : {"SSHSavePassword", "SSHPasswordEncrypted"})
            (void)Ini.ReadBool(Section, Key, false);
    }
}

void TDBLogonOption::SaveToIni(const std::string& FileName, const std::string& Section) {
    TLogonOption::SaveToIni(FileName, Section);
    {
        IniFile Ini(FileName);
        Ini.WriteBool(Section, "UseUnicode", LogonFlagTextToBool(UseUnicode));
        Ini.WriteBool(Section, "UseSSH", UseSSH);
        Ini.WriteString(Section, "DBType", GetDBType());
        Ini.UpdateFile();
    }
    if (UseSSH)
        FSSHOption->SaveToIni(FileName, Section);
}

/// Why Value is no port the key may give; empty when it is one. An empty value is left to the
/// caller.
static std::string PortProblem(const std::string& Key, const std::string& Value) {
    const bool Digits =
        !Value.empty() && Value.size() <= 5 && std::all_of(Value.begin(), Value.end(), [](char C) {
            return std::isdigit(static_cast<unsigned char>(C)) != 0;
        });
    if (Digits && std::stoi(Value) >= 1 && std::stoi(Value) <= 65535)
        return {};
    return IniSettingForMessage(Key, Value) + " is no port: give a whole number from 1 to 65535";
}

std::string TDBLogonOption::SettingsProblem() const {
    if (!UseSSH)
        return {};
    // As the database's names: a control byte would reach the host lookup as it stands.
    for (const auto& [Key, Value] :
         {std::pair<const char*, const std::string*>{"SSHHost", &FSSHOption->SSHHost},
          {"SSHUserName", &FSSHOption->SSHUserName}})
        if (std::string Problem = IniObjectNameRefusal(Key, *Value, "name of a host or user");
            !Problem.empty())
            return Problem;
    return PortProblem("SSHPort", FSSHOption->SSHPortText);
}

std::string TDBLogonOption::Describe() const {
    return "DBType: " + GetDBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") +
           ", UseUnicode: " + UseUnicode;
}

std::string TDBLogonOption::DescribeDatabase() const {
    std::string Text = DescribeServer();
    if (UseSSH)
        Text += " through SSH " + FSSHOption->SSHUserName + "@" + FSSHOption->SSHHost + ":" +
                std::to_string(FSSHOption->SSHPort);
    return Text;
}

bool TDBLogonOption::SameDatabaseAs(const TDBLogonOption& Other) const {
    if (GetDBType() != Other.GetDBType() || ServerIdentity() != Other.ServerIdentity() ||
        UseSSH != Other.UseSSH)
        return false;
    if (!UseSSH)
        return true;
    const TSSHConnectionOption& Mine = *FSSHOption;
    const TSSHConnectionOption& Theirs = Other.SSHOption();
    return AsciiLower(Mine.SSHHost) == AsciiLower(Theirs.SSHHost) &&
           Mine.SSHPort == Theirs.SSHPort && Mine.SSHUserName == Theirs.SSHUserName;
}

void TDBLogonOption::ReadFromConnection(const db::Connection& Connection,
                                        const TSSHTunnel& Tunnel) {
    UseSSH = Tunnel.Connected();
    FSSHOption->ReadFromTunnel(Tunnel);
    ReadFromConnection(Connection);
    if (UseSSH && !Tunnel.ForwardedServerText.empty())
        SetServerText(Tunnel.ForwardedServerText);
}

void TDBLogonOption::ApplyToConnection(db::Connection& Connection, TSSHTunnel& Tunnel) const {
    FSSHOption->ApplyToTunnel(Tunnel);
    ApplyToConnection(Connection);
}

void TDBLogonOption::AttachConnection(db::Connection* Connection) {}

void TDBLogonOption::AfterLogon(db::Connection* Connection) {}

std::string TDBLogonOption::GetConnectionCaption(const db::Connection& Connection) const {
    return GetLogonDescription(Connection.Username(), Connection.Server(), Connection.Port(),
                               Connection.Database());
}

// ---------------------------------------------------------------------------------------------
// TOracleDBLogonOption

bool TOracleDBLogonOption::Validate() {
    ErrorMessage.clear();
    if (Username.empty())
        ErrorMessage = "Please enter Username.";
    else if (Password.empty())
        ErrorMessage = "Please enter Password.";
    else if (Database.empty())
        ErrorMessage = "Please enter Database.";
    return ErrorMessage.empty();
}

const std::vector<std::string>& TOracleDBLogonOption::ConnectModes() {
    static const std::vector<std::string> Modes = {"Normal",    "SYSOPER", "SYSDBA", "SYSASM",
                                                   "SYSBACKUP", "SYSDG",   "SYSKM"};
    return Modes;
}

void TOracleDBLogonOption::LoadFromIni(const std::string& FileName, const std::string& Section) {
    TDBLogonOption::LoadFromIni(FileName, Section);
    IniFile Ini(FileName);
    Username = Ini.ReadString(Section, "Username", "");
    Protocol = Ini.ReadWord(Section, "Protocol", {OciConnect, TcpIpConnect}, "", true);
    Server = Ini.ReadString(Section, "Server", "");
    Database = Ini.ReadString(Section, "Database", "");
    // A misspelt mode would reach the server, which answers with a want of privileges.
    Mode = Ini.ReadWord(Section, "Mode", ConnectModes(), "", /*EmptyTaken=*/true);
    Port = Ini.ReadString(Section, "Port", "1521");
}

std::string TOracleDBLogonOption::SettingsProblem() const {
    if (std::string Problem = TDBLogonOption::SettingsProblem(); !Problem.empty())
        return Problem;
    // A control byte is no part of a host, alias, database or user name: it would reach the
    // name lookup and the server's messages as it stands.
    for (const auto& [Key, Value] : {std::pair<const char*, const std::string*>{"Server", &Server},
                                     {"Database", &Database},
                                     {"Username", &Username}})
        if (std::string Problem =
                IniObjectNameRefusal(Key, *Value, "name of a server, database or user");
            !Problem.empty())
            return Problem;
    // A port given is a port, used or not (an alias logon keeps it empty).
    if (!Port.empty())
        return PortProblem("Port", Port);
    // Without one, host:port:SID would reach the server as "host::SID".
    if (Protocol != OciConnect && !Server.empty())
        return "Port is empty: give the port the listener answers on (1521 is the usual one)";
    return {};
}

void TOracleDBLogonOption::SaveToIni(const std::string& FileName, const std::string& Section) {
    TDBLogonOption::SaveToIni(FileName, Section);
    IniFile Ini(FileName);
    Ini.WriteString(Section, "Username", Username);
    Ini.WriteString(Section, "Protocol", Protocol);
    Ini.WriteString(Section, "Server", Server);
    Ini.WriteString(Section, "Database", Database);
    Ini.WriteString(Section, "Mode", Mode);
    Ini.WriteString(Section, "Port", Port);
    Ini.UpdateFile();
}

/// The trimmed value of the first name, or of the second when the first gives an empty value;
/// FirstWasUsed tells which one gave it.
static std::string CmdLineValue(const TTextList& Values, const char* First, const char* Second,
                                bool& FirstWasUsed) {
    std::string Value = TrimControls(Values.Value(First));
    FirstWasUsed = !Value.empty();
    if (FirstWasUsed)
        return Value;
    return TrimControls(Values.Value(Second));
}

void TOracleDBLogonOption::ReadCmdLine(const TTextList& Values) {
    bool Long = false;
    Username = CmdLineValue(Values, "oracle_username", "username", Long);
    Password = CmdLineValue(Values, "oracle_password", "password", Long);
    if (Password.empty()) {
        if (const char* FromEnvironment = std::getenv(CmdLinePasswordVariable))
            Password = FromEnvironment;
    }
    SetServerText(CmdLineValue(Values, "oracle_database", "database", Long));
    Mode = CmdLineValue(Values, "oracle_mode", "mode", Long);
    if (Long)
        Mode = AsciiLower(Mode);
    UseUnicode = CmdLineValue(Values, "oracle_unicode", "unicode", Long);
    if (Long)
        UseUnicode = AsciiLower(UseUnicode);
    if (UseUnicode.empty())
        UseUnicode = "False";
}

std::string TOracleDBLogonOption::GetCmdLineText() const {
    return " oracle_username=\"" + Username + "\" oracle_database=\"" + GetServerText() +
           "\" oracle_mode=\"" + Mode + "\" oracle_unicode=\"" + UseUnicode + "\"";
}

std::string TOracleDBLogonOption::GetServerText() const {
    if (Protocol == OciConnect || (Server.empty() && Port.empty()))
        return Database;
    return Server + ":" + Port + ":" + Database;
}

void TOracleDBLogonOption::SetServerText(const std::string& Text) {
    Server.clear();
    Port.clear();
    Database.clear();
    const size_t First = Text.find(':');
    if (First == std::string::npos) {
        Protocol = OciConnect;
        Database = Text;
        return;
    }
    Protocol = TcpIpConnect;
    const size_t Second = Text.find(':', First + 1);
    if (Second == std::string::npos || Text.find(':', Second + 1) != std::string::npos) {
        // Another server-text shape ("host:port/service"): passed on whole.
        Database = Text;
        return;
    }
    Server = Text.substr(0, First);
    Port = Text.substr(First + 1, Second - First - 1);
    Database = Text.substr(Second + 1);
}

static size_t CountColons(const std::string& Text) {
    size_t Count = 0;
    for (char C : Text)
        Count += C == ':' ? 1 : 0;
    return Count;
}

void TOracleDBLogonOption::ReadFromConnection(const db::Connection& Connection) {
    Username = Connection.Username();
    Password = Connection.Password();
    SetServerText(Connection.Server());
    const std::string ConnectMode = Connection.SpecificOption("ConnectMode");
    const size_t At = ConnectMode.find("cm");
    const std::string ModeText =
        At == std::string::npos ? std::string() : ConnectMode.substr(At + 2);
    Mode = ModeText.empty() ? std::string("normal") : AsciiLower(ModeText);
    UseUnicode = Connection.SpecificOption("UseUnicode");
}

void TOracleDBLogonOption::ApplyToConnection(db::Connection& Connection) const {
    Connection.SetUsername(Username);
    Connection.SetPassword(Password);
    Connection.SetServer(CountColons(Database) > 1 ? Database : GetServerText());
    // Host and port go straight to the listener; an alias needs the client's name resolution.
    Connection.SetSpecificOption("Direct", CountColons(Connection.Server()) > 0 ? "True" : "False");
    Connection.SetSpecificOption("ThroughTunnel", "False");
    Connection.SetSpecificOption("UseUnicode", UseUnicode);
    Connection.SetSpecificOption("CharLength", AsciiLower(UseUnicode) == "true" ? "0" : "1");
    Connection.SetSpecificOption("ConnectMode",
                                 Mode.empty() ? std::string("cmNormal") : "cm" + Mode);
}

std::string TOracleDBLogonOption::GetDBType() const {
    return "Oracle";
}

/// The connect mode as a log names it; empty for the normal one.
static std::string ModeText(const std::string& Mode) {
    return Mode.empty() || AsciiUpper(Mode) == "NORMAL" ? std::string() : " as " + AsciiUpper(Mode);
}

std::string TOracleDBLogonOption::DescribeServer() const {
    return Username + "@" + (CountColons(Database) > 1 ? Database : GetServerText()) +
           ModeText(Mode);
}

std::string TOracleDBLogonOption::ServerIdentity() const {
    // Unquoted user names and network aliases are names in any letter case; a quoted user name
    // keeps its case.
    const std::string User =
        Username.size() >= 2 && Username.front() == '"' && Username.back() == '"'
            ? Username
            : AsciiUpper(TrimControls(Username));
    const std::string Server = CountColons(Database) > 1 ? Database : GetServerText();
    return User + "@" + (Protocol == OciConnect ? AsciiUpper(Server) : Server) + ModeText(Mode);
}
