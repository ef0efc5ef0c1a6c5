// What the Oracle logon dialog does, without its widgets.
#include "ui/logon/ULogonPresenter.h"

#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/logon/UOracleNetAlias.h"
#include "database/logon/USSHConnection.h"
#include "database/logon/USSHTunnel.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/text/TextBasics.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"

#include <exception>

// Carries an Oracle logon from the dialog's values to a live connection without touching a widget.
// LoadFromOption and SaveToOption translate between TOracleLogonValues and the shared FOption;
// ValidateInput and CorrectableLogonError name the control the user should correct. Connect saves
// the values, applies them to FConnection and FTunnel, opens the SSH tunnel when asked and tries
// the server text in up to three forms. It does not call ValidateInput itself, and it reports
// failure by throwing, so a caller validates first and passes the caught message to
// CorrectableLogonError.
bool TOracleLogonValues::IsTcpIp() const {
    return Protocol == TOracleDBLogonOption::TcpIpConnect;
}

bool TLogonCheck::OnSSHPage() const {
    return Control == TLogonControl::SSHHost || Control == TLogonControl::SSHUserName ||
           Control == TLogonControl::SSHPassword;
}

const std::vector<std::string>& TOracleLogonPresenter::ConnectModes() {
    return TOracleDBLogonOption::ConnectModes();
}

// --- Aliases and recent logons ---

TTextList TOracleLogonPresenter::GetAliases() const {
    TTextList Aliases;
    FillAliases(Aliases);
    return Aliases;
}

TTextList TOracleLogonPresenter::InitRecentList() {
    // Stays empty when one database is in play; with two, source and destination each get their
    // own recent list.
    std::string Side;
    if (TDBGlobalStore::IsDifferentDB()) {
        const TDBObjectFactory* Source = TDBGlobalStore::GetSourceFactory();
        // The side is found by comparing connection pointers. Without a source factory the answer
        // is "Dest".
        Side = Source && Source->GetConnection() == FConnection ? "Source" : "Dest";
    }
    FOption->CreateRecentList(Side);
    TTextList Items;
    FOption->FillRecentList(Items);
    return Items;
}

TOracleLogonValues TOracleLogonPresenter::LoadRecent(const std::string& Caption) {
    // Overwrites the shared option with the stored logon; the returned values are then read from
    // it, so option and dialog agree.
    FOption->LoadRecent(Caption);
    return LoadFromOption();
}

// --- Option and values ---

TOracleLogonValues TOracleLogonPresenter::LoadFromOption() const {
    TOracleLogonValues Values;
    const TOracleDBLogonOption& Option = *FOption;
    Values.Username = Option.Username;
    // Another protocol text in the option is ignored, and Values keeps the protocol it was
    // constructed with.
    if (Option.Protocol == TOracleDBLogonOption::OciConnect ||
        Option.Protocol == TOracleDBLogonOption::TcpIpConnect)
        Values.Protocol = Option.Protocol;
    Values.Server = Option.Server;
    Values.Port = Option.Port;
    Values.Password = Option.Password;
    Values.SavePassword = Option.SavePassword;
    // The option has one Database field for both protocols, while the dialog has a database and an
    // alias box. The protocol decides which is filled, so Values.Protocol must be set before this
    // test. SaveToOption does the reverse.
    if (Values.IsTcpIp())
        Values.Database = Option.Database;
    else
        Values.Alias = Option.Database;
    // Takes the spelling of the list, not of the option, so the value matches an item exactly. An
    // unknown mode leaves ConnectAs at its default.
    for (const std::string& Mode : ConnectModes())
        if (SameTextIgnoringCase(Mode, Option.Mode))
            Values.ConnectAs = Mode;
    Values.UseUnicode = LogonFlagTextToBool(Option.UseUnicode);
    Values.UseSSH = Option.UseSSH;
    const TSSHConnectionOption& SSH = Option.SSHOption();
    Values.SSHHost = SSH.SSHHost;
    Values.SSHPort = SSH.SSHPort;
    Values.SSHUserName = SSH.SSHUserName;
    Values.SSHPassword = SSH.SSHPassword;
    Values.SSHSavePassword = SSH.SSHSavePassword;
    return Values;
}

void TOracleLogonPresenter::SaveToOption(const TOracleLogonValues& Values) const {
    TOracleDBLogonOption& Option = *FOption;
    Option.Username = TrimControls(Values.Username);
    Option.Password = TrimControls(Values.Password);
    Option.SavePassword = Values.SavePassword;
    Option.Protocol = Values.Protocol;
    if (Values.IsTcpIp()) {
        Option.Server = TrimControls(Values.Server);
        Option.Port = Values.Port;
        Option.Database = TrimControls(Values.Database);
    } else {
        // Cleared so that a host and port from an earlier TCP/IP logon do not stay beside an
        // alias.
        Option.Server.clear();
        Option.Port.clear();
        Option.Database = Values.Alias;
    }
    Option.Mode = Values.ConnectAs;
    // Kept as text in the option; LoadFromOption turns it back with LogonFlagTextToBool.
    Option.UseUnicode = Values.UseUnicode ? "True" : "False";
    Option.UseSSH = Values.UseSSH;
    TSSHConnectionOption& SSH = Option.SSHOption();
    SSH.SSHHost = TrimControls(Values.SSHHost);
    SSH.SSHPort = Values.SSHPort;
    SSH.SSHUserName = TrimControls(Values.SSHUserName);
    SSH.SSHPassword = TrimControls(Values.SSHPassword);
    SSH.SSHSavePassword = Values.SSHSavePassword;
}

// Returns the first problem found, going from the user name through the address to SSH, together
// with its control. A default TLogonCheck means nothing was found.
TLogonCheck TOracleLogonPresenter::ValidateInput(const TOracleLogonValues& Values) {
    auto Fail = [](const char* Message, TLogonControl Control) {
        return TLogonCheck{Message, Control};
    };
    if (Values.Username.empty())
        return Fail("Please enter Oracle Username", TLogonControl::Username);
    if (Values.Password.empty())
        return Fail("Please enter Oracle Password", TLogonControl::Password);
    // The protocols need different fields: TCP/IP a server, port and database, OCI just an alias.
    // Boxes of the protocol not chosen are not looked at.
    if (Values.IsTcpIp()) {
        if (Values.Server.empty())
            return Fail("Please enter Oracle Server IP", TLogonControl::Server);
        if (Values.Port.empty())
            return Fail("Please enter Oracle Port", TLogonControl::Port);
        if (Values.Database.empty())
            return Fail("Please enter Oracle Database", TLogonControl::Database);
        // A proxy logon ("user[target]") needs the client.
        if (Values.Username.find('[') != std::string::npos &&
            Values.Username.find(']') != std::string::npos)
            return Fail("Only \"OCI Connect\" suport Proxy User", TLogonControl::Username);
    } else if (Values.Alias.empty()) {
        return Fail("Please select or input Database", TLogonControl::Alias);
    }
    if (Values.UseSSH) {
        // Tested after trimming because SaveToOption stores the trimmed text; a host of blanks
        // would otherwise pass here and reach the tunnel empty.
        if (TrimControls(Values.SSHHost).empty())
            return Fail("Please input SSH Host Address.", TLogonControl::SSHHost);
        if (TrimControls(Values.SSHUserName).empty())
            return Fail("Please input SSH Username.", TLogonControl::SSHUserName);
        if (TrimControls(Values.SSHPassword).empty())
            return Fail("Please input SSH Password.", TLogonControl::SSHPassword);
    }
    return {};
}

// --- Connecting ---

std::string TOracleLogonPresenter::GetConnectErrorHint(const TOracleLogonValues& Values) {
    return Values.Protocol == TOracleDBLogonOption::OciConnect ? OciHint : "";
}

// Looks for the code at the very start of the message. Connect appends its OCI hint behind the
// driver's text, so a message that went through Connect still matches.
TLogonCheck TOracleLogonPresenter::CorrectableLogonError(const std::string& Message,
                                                         const TOracleLogonValues& Values) {
    // The server, port and SID of an OCI logon all come from its alias.
    const auto Address = [&](TLogonControl Direct) {
        return Values.IsTcpIp() ? Direct : TLogonControl::Alias;
    };
    struct TCorrectable {
        const char* Code;
        TLogonControl Control;
    };
    // The same code can point to different boxes: ORA-12541 leads to Port for TCP/IP and to Alias
    // for OCI. ORA-01031 names no control, yet its result still carries the message, which sets it
    // apart from the empty result for errors not listed.
    const TCorrectable Codes[] = {
        {"ORA-01017", TLogonControl::Password},          // wrong user name or password
        {"ORA-01005", TLogonControl::Password},          // no password
        {"ORA-01031", TLogonControl::None},              // a connect mode other than Normal
        {"ORA-12154", TLogonControl::Alias},             // unknown network alias
        {"ORA-12505", Address(TLogonControl::Database)}, // unknown SID
        {"ORA-12514", Address(TLogonControl::Database)}, // unknown service name
        {"ORA-12541", Address(TLogonControl::Port)},     // no listener at host and port
        {"ORA-12545", Address(TLogonControl::Server)},   // unknown host
    };
    for (const TCorrectable& Item : Codes)
        if (Message.rfind(Item.Code, 0) == 0)
            return {Message, Item.Control};
    // The tunnel's server refused its user name or password.
    if (Message.rfind("SSH authentication of user ", 0) == 0)
        return {Message, TLogonControl::SSHPassword};
    return {};
}

void TOracleLogonPresenter::Status(const std::string& Text, TLogonStatusColor Color) const {
    // The handler is optional; without one a logon runs silently.
    if (OnStatus)
        OnStatus(Text, Color);
}

void TOracleLogonPresenter::Connect(const TOracleLogonValues& Values) {
    if (!FOption || !FConnection || !FTunnel)
        throw EKestrova("The logon dialog has no connection to work on.");
    Status("Connecting ...", TLogonStatusColor::WindowText);
    // Afterwards the list holds just the server texts tried by this logon, in order.
    FAttempts.clear();
    // Noted before anything can open the tunnel. On failure a tunnel that was open already stays
    // open, and so does one whose connection is up, for instance when saving the recent logon is
    // what failed.
    const bool TunnelWasOpen = FTunnel->Connected();
    try {
        // The option must hold the new values first, since ApplyToConnection and ConnectDatabase
        // read it and not Values.
        SaveToOption(Values);
        FOption->ApplyToConnection(*FConnection, *FTunnel);
        ConnectDatabase(Values);
        if (FConnection->Connected()) {
            FOption->SaveRecent(FOption->GetConnectionCaption(*FConnection));
            TLog::GetLogger().Debug(FOption->Describe());
        }
        Status("Connected.", TLogonStatusColor::Green);
    } catch (const std::exception& Error) {
        Status("Cannot Connect.", TLogonStatusColor::Red);
        // A tunnel opened for this attempt must not keep listening once the logon failed.
        if (!TunnelWasOpen && !FConnection->Connected()) {
            try {
                FTunnel->Disconnect();
            } catch (const EKestrova&) {
                // The logon's own failure is the one to report.
            }
        }
        // Whatever the original exception type, callers get an EKestrova; the original text stays
        // in front, where CorrectableLogonError looks for the code.
        throw EKestrova(std::string(Error.what()) + GetConnectErrorHint(Values));
    }
}

void TOracleLogonPresenter::ConnectDatabase(const TOracleLogonValues& Values) {
    // The tunnel comes before the first attempt because it changes the connection's server text to
    // its local end. The text passed in is still the real server.
    if (FOption->UseSSH)
        ConnectThroughSSHTunnel(*FTunnel, *FConnection, FConnection->Server());
    // An alias has no host, port and SID to rearrange, so OCI gets a single attempt.
    if (!Values.IsTcpIp()) {
        Attempt();
        return;
    }
    ConnectWithRetries();
}

void TOracleLogonPresenter::Attempt() {
    // Recorded before connecting, so a failed attempt is listed too.
    FAttempts.push_back(FConnection->Server());
    // ConnectOnce, when set, takes the place of the real connect for each attempt, retries
    // included.
    if (ConnectOnce)
        ConnectOnce(*FConnection);
    else
        FConnection->Connect();
}

// Tries the last part of the address in up to three forms. "db1:1521:orcl" is tried as it stands,
// then as "db1:1521:sn=orcl", then as "db1:1521:sid=orcl". The connection keeps the form tried
// last.
void TOracleLogonPresenter::ConnectWithRetries() {
    // Through a tunnel the server text names the tunnel's local end with the same SID, so host,
    // port and SID always come from the text the connection holds now.
    const std::vector<std::string> Parts = SplitText(FConnection->Server(), ':');
    // Any other shape cannot be rebuilt and is tried once as it is; an IPv6 address, with its own
    // colons, gives more than three parts.
    if (Parts.size() != 3) {
        Attempt();
        return;
    }
    const std::string HostAndPort = Parts[0] + ":" + Parts[1];
    const std::string Sid = Parts[2];
    try {
        Attempt();
        return;
    } catch (const std::exception& Error) {
        // Just ORA-12505, an unknown SID, is worth another form. A wrong password, say, ends here
        // after one attempt instead of being sent three times, which could lock the account.
        if (std::string(Error.what()).find("12505") == std::string::npos)
            throw EKestrova(Error.what());
    }
    FConnection->SetServer(HostAndPort + ":sn=" + Sid);
    try {
        Attempt();
        return;
    } catch (const std::exception& Error) {
        const std::string Message = Error.what();
        // Both errors mean the name was found: ORA-01109 says the database is not open, ORA-01017
        // that the user name or password is wrong. Another form would hide that message behind its
        // own; other errors go on to the last form.
        if (Message.find("01109") != std::string::npos ||
            Message.find("01017") != std::string::npos)
            throw EKestrova(Message);
    }
    FConnection->SetServer(HostAndPort + ":sid=" + Sid);
    // Not caught here, so when all three forms fail, the error of this one is what Connect
    // reports.
    Attempt();
}
