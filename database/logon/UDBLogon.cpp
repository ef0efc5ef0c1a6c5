// The logon of one database side: its connection, logon option, SSH tunnel and logon dialog.
#include "database/logon/UDBLogon.h"
#include "database/logon/ULogonSection.h"

#include "database/logon/USSHConnection.h"

#include <cstdlib>

#include "database/logon/UDBLogonDialog.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/logon/USSHTunnel.h"
#include "support/UCommonUtils.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/TnsNames.h"

#include <exception>

TDBLogon::TDBLogon(const std::string& DBType) : FDBType(DBType) {
    // The Oracle provider is built into the data-access layer, so no provider object is needed.
    FLogonOption = TDBObjectFactory::CreateLogonOption(DBType);
    if (!FLogonOption)
        throw EKestrova("Database kind \"" + DBType + "\" has no logon.");
    FConnection = TDBObjectFactory::CreateConnection(DBType);
    FTunnel = CreateSSHTunnel();
    FLogonDialog = TDBObjectFactory::CreateLogonForm(DBType);
    if (FLogonDialog) {
        FLogonDialog->SetTunnel(FTunnel.get());
        FLogonDialog->SetLogonOption(FLogonOption.get());
    }
    FLogonOption->AttachConnection(FConnection.get());
}

TDBLogon::~TDBLogon() {
    try {
        FTunnel->Disconnect();
    } catch (...) {
        // Nothing to report while going away.
    }
}

bool TDBLogon::Logon() {
    if (!FLogonDialog)
        throw EKestrova("No logon dialog is available.");
    FLogonDialog->SetConnection(FConnection.get());
    FLogonDialog->ShowLogon();
    const bool Connected = FConnection->Connected();
    FLogonOption->AfterLogon(FConnection.get());
    return Connected;
}

void TDBLogon::ConnectThroughTunnel() {
    // Right after ApplyToConnection the connection holds the option's own server text.
    ConnectThroughSSHTunnel(*FTunnel, *FConnection, FConnection->Server());
}

/// The database a logon message names: the connection's database, or its server text when that is
/// empty (direct logons and aliases keep host, port and SID there), so that the message never ends
/// in a bare ".". Through a tunnel, the server text as the user wrote it and the SSH route, never
/// the tunnel's local end.
static std::string NameOfDatabase(const db::Connection& Connection, const TSSHTunnel& Tunnel) {
    if (!Connection.Database().empty())
        return Connection.Database();
    if (!Tunnel.ForwardedServerText.empty())
        return Tunnel.ForwardedServerText + " " + DescribeTunnelRoute(Tunnel);
    return Connection.Server();
}

void TDBLogon::ConnectOrRaise(const std::string& Prefix) {
    try {
        // Through the tunnel, the further addresses of an alias are tried there.
        if (!FTunnel->ForwardedServerText.empty() && !FConnection->Connected())
            ConnectDatabaseThroughSSHTunnel(*FTunnel, *FConnection, FTunnel->ForwardedServerText);
        else
            FConnection->Connect();
    } catch (const std::exception& Error) {
        // A logon given up for a stop stays the stop's own error: the run's stop line says it,
        // and no failure to log on is told beside it.
        const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
        if ((dynamic_cast<const EStopRequested*>(&Error) || (DbError && DbError->IsCancelled())) &&
            ProcessStopSignal().load() != 0)
            throw;
        throw EKestrova(Prefix + NameOfDatabase(*FConnection, *FTunnel) + ". " + Error.what());
    }
}

/// Why a saved password of the section cannot be used: it does not decipher with the pass phrase
/// in use. Empty when it can.
static std::string UndecipheredPassword(const TDBLogonOption& Option, const std::string& FileName,
                                        const std::string& Section) {
    const char* Which = nullptr;
    if (Option.PasswordUndeciphered)
        Which = "password";
    else if (Option.UseSSH && Option.SSHOption().SSHPasswordUndeciphered)
        Which = "SSH password";
    if (!Which)
        return {};
    return std::string("The saved ") + Which + " in [" + Section + "] of " + FileName +
           " could not be deciphered with the pass phrase in use (" + PassPhraseVariable +
           "): set the pass phrase it was saved with, or save the password again.";
}

std::string LoadLogonSection(TDBLogonOption& Option, const std::string& FileName,
                             const std::string& Section, bool LogWarnings) {
    // The section's keys are checked as a task's are: a logon that asked for SSH in a misspelt
    // or unreadable key must not connect straight to the database.
    // A copy: the check's own lookups would otherwise be noted in the list it walks.
    std::vector<IniKeyRead> Reads;
    {
        const IniKeyReadRecorder Recorder;
        Option.LoadFromIni(FileName, Section);
        Reads = Recorder.Reads();
    }
    const IniSectionKeysCheck Check = CheckIniSectionKeys(
        FileName, Section, Reads, " in section [" + Section + "] of session file " + FileName);
    const std::string Error = Check.Error.empty() ? Option.SettingsProblem() : Check.Error;
    // A refused section is said alone: a warning before it would tell of a logon that never
    // happens ("connects straight") or of the refused key again (unknown, then quoted).
    if (LogWarnings && Error.empty()) {
        for (const std::string& Warning : Check.Warnings)
            TLog::GetLogger("cmdline").Log(LogLevelWarn, Warning);
        // SSH keys with no UseSSH key connect straight to the database: a hand-written section
        // that meant a tunnel should hear so.
        IniFile Ini(FileName);
        if (!Ini.ValueExists(Section, "UseSSH")) {
            std::string Named;
            for (const std::string& Key : Ini.ReadSection(Section))
                if (AsciiLower(Key).starts_with("ssh"))
                    Named += (Named.empty() ? "" : ", ") + Key;
            if (!Named.empty())
                TLog::GetLogger("cmdline").Log(
                    LogLevelWarn, "Section [" + Section + "] of session file " + FileName +
                                      " gives " + IniNameForMessage(Named) +
                                      " but no UseSSH key: the logon connects straight to the "
                                      "database, without the SSH tunnel (UseSSH=1 asks for it)");
        }
    }
    return Error.empty() ? std::string()
                         : "Invalid setting in session file " + FileName + ", section [" + Section +
                               "]: " + Error;
}

bool TDBLogon::IniLogon(const std::string& FileName, const std::string& Section, bool LogWarnings,
                        const std::string& Password) {
    if (const std::string Problem = LoadLogonSection(*FLogonOption, FileName, Section, LogWarnings);
        !Problem.empty())
        throw EKestrova(Problem);
    if (!Password.empty()) {
        FLogonOption->Password = Password;
        FLogonOption->PasswordUndeciphered = false;
    }
    // A section without a saved password (batch runs should not store one) takes it from the
    // environment, as the command line does.
    if (FLogonOption->Password.empty())
        if (const char* FromEnvironment = std::getenv(CmdLinePasswordVariable))
            FLogonOption->Password = FromEnvironment;
    FLogonOption->ApplyToConnection(*FConnection, *FTunnel);
    // A connection that is still open keeps its route (the other side's section of one logon).
    if (!FConnection->Connected())
        FTunnel->ForwardedServerText.clear();
    // A password saved with another pass phrase would only be refused by the server, as a wrong
    // one, after a try that may count against the account.
    if (const std::string Reason = UndecipheredPassword(*FLogonOption, FileName, Section);
        !Reason.empty())
        throw EKestrova("Can not via ini login database " + NameOfDatabase(*FConnection, *FTunnel) +
                        (FLogonOption->UseSSH && !FLogonOption->PasswordUndeciphered
                             ? ". At SSH connect: "
                             : ". ") +
                        Reason);
    if (FLogonOption->UseSSH && !FConnection->Connected()) {
        // Where the SSH layer plugs in: the registered tunnel does the SSH work.
        try {
            ConnectThroughTunnel();
        } catch (const std::exception& Error) {
            throw EKestrova("Can not via ini login database " +
                            NameOfDatabase(*FConnection, *FTunnel) + " through SSH host " +
                            FTunnel->Host + ". At SSH connect: " + Error.what());
        }
    }
    ConnectOrRaise("Can not via ini login database ");
    const bool Connected = FConnection->Connected();
    FLogonOption->AfterLogon(FConnection.get());
    return Connected;
}

bool TDBLogon::CmdLogon(const TTextList& Values) {
    FLogonOption->ReadCmdLine(Values);
    FLogonOption->ApplyToConnection(*FConnection, *FTunnel);
    // No tunnel on this road: an earlier logon's route is no longer the connection's.
    FTunnel->ForwardedServerText.clear();
    ConnectOrRaise("Can not via cmd login database ");
    const bool Connected = FConnection->Connected();
    FLogonOption->AfterLogon(FConnection.get());
    return Connected;
}

void TDBLogon::Disconnect() {
    FConnection->Disconnect();
    FTunnel->Disconnect();
}

void TDBLogon::ChangeDatabase(const std::string& Name) {
    if (FConnection->ProviderName() == "MySQL")
        FConnection->SetDatabase(Name);
}

bool TDBLogon::IsThroughTunnel() const {
    return FTunnel->Connected() && !FTunnel->ForwardedServerText.empty();
}

bool TDBLogon::HasLostTunnel() const {
    return !FTunnel->ForwardedServerText.empty() && !FTunnel->Connected();
}

std::string TDBLogon::GetLogonText() const {
    if (FTunnel->ForwardedServerText.empty())
        return FConnection->Username() + "@" + FConnection->Server();
    return FConnection->Username() + "@" + FTunnel->ForwardedServerText + " " +
           DescribeTunnelRoute(*FTunnel);
}

std::string TDBLogon::GetConnectionCaption() const {
    return FLogonOption->GetConnectionCaption(*FConnection);
}
