// The command-line run of a database program: the logon from the arguments or the session file,
// then one workspace, session or SQL file.
#include "app/UDBConvertCmdLineProcessor.h"

#include "app/UConvertSessionCmdHandler.h"
#include "core/engine/UIterativeConverter.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "support/ULogger.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/base/Error.h"
#include "platform/db/OracleSql.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

/// The text without a leading UTF-8 byte-order mark.
static std::string WithoutBom(std::string Text) {
    if (Text.rfind("\xEF\xBB\xBF", 0) == 0)
        Text.erase(0, 3);
    return Text;
}

/// The lines of a text file: split at LF, a CR before it dropped, no extra line after a final
/// line break. Throws EInOutError when the file cannot be read.
static std::vector<std::string> ReadTextLines(const std::string& FileName) {
    std::string Bytes;
    if (!ReadFileIfExists(FileName, Bytes))
        throw EInOutError("file: " + FileName + " not exists.");
    Bytes = WithoutBom(std::move(Bytes));
    std::vector<std::string> Lines;
    size_t Start = 0;
    while (Start < Bytes.size()) {
        size_t End = Bytes.find('\n', Start);
        if (End == std::string::npos)
            End = Bytes.size();
        std::string Line = Bytes.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Lines.push_back(std::move(Line));
        Start = End + 1;
    }
    return Lines;
}

/// Why the run must not read the file given as its workspace, session or SQL file: it is a folder,
/// a device, a FIFO or too large (see WholeReadFileProblem); empty when it may be read or is
/// missing.
static std::string RunFileProblem(const std::string& Kind, const std::string& FileName) {
    const std::string Problem = WholeReadFileProblem(FileName);
    return Problem.empty() ? "" : Kind + " file: " + FileName + " " + Problem + ".";
}

bool TDBConvertCmdLineProcessor::Execute() {
    FSessionFile = GetParam("session");
    // Checked before the logon, which reads the session file already.
    for (const char* Kind : {"workspace", "session", "source_sql", "dest_sql", "sql"})
        if (const std::string Problem = RunFileProblem(Kind, GetParam(Kind)); !Problem.empty()) {
            Logger().Error(Problem);
            return false;
        }
    Logger().Debug("Logon");
    if (!Logon())
        return false;
    FWorkspaceFile = GetParam("workspace");
    if (!FWorkspaceFile.empty()) {
        Logger().Debug("ExecuteWorkspace");
        ExecuteWorkspace();
        return true;
    }
    if (!FSessionFile.empty()) {
        Logger().Debug("ExecuteSession");
        ExecuteSession();
        return true;
    }
    static const std::pair<const char*, const char*> SqlArgs[] = {
        {"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
    for (const auto& [Name, Target] : SqlArgs) {
        FSqlFile = GetParam(Name);
        if (FSqlFile.empty())
            continue;
        FSqlTarget = Target;
        Logger().Debug(std::string("ExecuteSql ") + Target);
        ExecuteSql();
        break;
    }
    return true;
}

// ---- Arguments ----------------------------------------------------------------------------------

bool TDBConvertCmdLineProcessor::IsKnownParam(const std::string& LowerName) const {
    static const std::set<std::string> Names = {
        "logfile",         "session",         "workspace", "source_sql",      "dest_sql", "sql",
        "username",        "oracle_username", "password",  "oracle_password", "database", "mode",
        "oracle_database", "oracle_mode",     "unicode",   "oracle_unicode"};
    return Names.count(LowerName) > 0;
}

std::string TDBConvertCmdLineProcessor::ResolveWorkspaceLine(const std::string& WorkspaceFile,
                                                             const std::string& Line) {
    if (Line.empty() || Line.front() == '/')
        return Line;
    return (std::filesystem::absolute(WorkspaceFile).parent_path() / Line).string();
}

std::vector<std::string> TDBConvertCmdLineProcessor::GetRunSessionFiles() const {
    const std::string Workspace = GetParam("workspace");
    if (!Workspace.empty()) {
        std::vector<std::string> Files;
        if (!FileExists(Workspace) || !RunFileProblem("workspace", Workspace).empty())
            return Files;
        for (const auto& Line : ReadTextLines(Workspace))
            Files.push_back(ResolveWorkspaceLine(Workspace, Line));
        return Files;
    }
    const std::string Session = GetParam("session");
    if (Session.empty())
        return {};
    return {Session};
}

/// Whether two names denote one file: equal texts, or the same file on disk.
static bool IsSameFile(const std::string& A, const std::string& B) {
    if (A.empty() || B.empty())
        return false;
    if (A == B)
        return true;
    std::error_code Error;
    const bool Same = std::filesystem::equivalent(A, B, Error);
    return !Error && Same;
}

/// Whether an item of the session reads the file. Read from the session's keys and the data
/// folder's listing, so that the check needs no logon and writes nothing: it runs before the log
/// file takes its first line.
static bool SessionReadsFile(const std::string& SessionFile, const std::string& FileName) {
    const std::string Section = TConvertTypeOptions::GetSessionSection(SessionFile);
    if (Section.empty())
        return false;
    IniFile Ini(SessionFile);
    for (const char* Key : {"SourceFile", "DataFile"})
        if (IsSameFile(Ini.ReadString(Section, Key), FileName))
            return true;
    if (Ini.ReadString(Section, "DataFolder").empty())
        return false;
    TFolderChoiceOptions Folder;
    Folder.LoadFromFile(SessionFile, Section);
    for (const auto& Item : Folder.GetItems())
        if (IsSameFile(Folder.ToItemPath(Item), FileName))
            return true;
    return false;
}

std::string TDBConvertCmdLineProcessor::CheckLogFile() const {
    for (const auto& SessionFile : GetRunSessionFiles()) {
        // A file the run refuses is reported once the log takes lines.
        if (!FileExists(SessionFile) || !RunFileProblem("session", SessionFile).empty())
            continue;
        if (SessionReadsFile(SessionFile, FLogFile))
            return "Log File can not set to Source Data File. (logfile=" + FLogFile +
                   ", session file " + SessionFile + ")";
    }
    return "";
}

// ---- Logon --------------------------------------------------------------------------------------

bool TDBConvertCmdLineProcessor::HasCmdLogonValues() const {
    for (int64_t Index = 0; Index < static_cast<int64_t>(FParams.Count()); ++Index) {
        const std::string Name = AsciiLower(FParams.Name(Index));
        if (Name.find("database") != std::string::npos || Name.find("server") != std::string::npos)
            return true;
    }
    return false;
}

bool TDBConvertCmdLineProcessor::HasSessionSection(const std::string& Section) const {
    if (FSessionFile.empty() || !FileExists(FSessionFile))
        return false;
    IniFile Ini(FSessionFile);
    for (const auto& Name : Ini.ReadSections())
        if (SameTextIgnoringCase(Name, Section))
            return true;
    return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
    if (!FSourceDBObjectFactory && !FDestDBObjectFactory)
        return true;
    std::string Step;
    try {
        bool Result = false;
        Step = "SuitedCmdLogon";
        const bool FromCmdLine = HasCmdLogonValues();
        if (FSourceDBObjectFactory) {
            Step = "PrepareForSourceDBCmdLine";
            PrepareForSourceDBCmdLine();
            TDBLogon& DBLogon = *FSourceDBObjectFactory->GetDBLogon();
            if (FromCmdLine) {
                Step = "SourceDBObjectFactory.GetDBLogon.CmdLogon";
                Result = DBLogon.CmdLogon(FParams);
            } else if (HasSessionSection("SourceDB")) {
                Step = "SourceDBObjectFactory.GetDBLogon.IniLogon SourceDB";
                Result = DBLogon.IniLogon(FSessionFile, "SourceDB");
            } else if (FSourceDBObjectFactory == FDestDBObjectFactory &&
                       HasSessionSection("TargetDB")) {
                Step = "SourceDBObjectFactory.GetDBLogon.IniLogon TargetDB";
                Result = DBLogon.IniLogon(FSessionFile, "TargetDB");
            } else {
                Logger().Error("Can not logon Source DB, no cmd params, no ini values.");
                return false;
            }
            if (!Result)
                return false;
        }
        if (FDestDBObjectFactory) {
            Step = "PrepareForDestDBCmdLine";
            PrepareForDestDBCmdLine();
            TDBLogon& DBLogon = *FDestDBObjectFactory->GetDBLogon();
            if (FromCmdLine) {
                Step = "DestDBObjectFactory.GetDBLogon.CmdLogon";
                Result = DBLogon.CmdLogon(FParams);
            } else if (HasSessionSection("TargetDB")) {
                Step = "DestDBObjectFactory.GetDBLogon.IniLogon TargetDB";
                Result = DBLogon.IniLogon(FSessionFile, "TargetDB");
            } else {
                Logger().Error("Can not logon Target DB, no cmd params, no ini values.");
                return false;
            }
        }
        return Result;
    } catch (const std::exception& Error) {
        // A side that failed to log on fails the run, even when the other side made it.
        Logger().Error("Can not logon, Step: " + Step);
        Logger().Error(Error.what());
        return false;
    }
}

// ---- Runs ---------------------------------------------------------------------------------------

void TDBConvertCmdLineProcessor::ExecuteWorkspace() {
    if (!FileExists(FWorkspaceFile)) {
        Logger().Error("workspace file: " + FWorkspaceFile + " not exists.");
        NoteRunFailed();
        return;
    }
    Logger().Info(FWorkspaceFile);
    for (const auto& Line : ReadTextLines(FWorkspaceFile)) {
        // A stop request ends the workspace as well as the session it arrived in.
        if (RunStopSignal().load() != 0)
            break;
        FSessionFile = ResolveWorkspaceLine(FWorkspaceFile, Line);
        ExecuteSession();
    }
}

void TDBConvertCmdLineProcessor::ExecuteSession() {
    if (const std::string Problem = RunFileProblem("session", FSessionFile); !Problem.empty()) {
        Logger().Error(Problem);
        NoteRunFailed();
        return;
    }
    if (!FileExists(FSessionFile)) {
        Logger().Error("session file: " + FSessionFile + " not exists.");
        NoteRunFailed();
        return;
    }
    Logger().Info(FSessionFile);
    if (!FSessionObjectFactory)
        throw EKestrova("No session object factory is set.");
    if (!FSessionObjectFactory->IsSessionFileExt(FSessionFile)) {
        Logger().Error("invalid session file: " + FSessionFile);
        NoteRunFailed();
        return;
    }
    TConvertSessionCmdHandler Handler(*FSessionObjectFactory);
    switch (Handler.Execute(FSessionFile, FLogFile)) {
    case TSessionRunResult::Succeeded:
        break;
    case TSessionRunResult::ItemsFailed:
        NoteItemsFailed();
        break;
    case TSessionRunResult::RunFailed:
        NoteRunFailed();
        break;
    }
}

void TDBConvertCmdLineProcessor::ExecuteSql() {
    TDBObjectFactory* Side = nullptr;
    if (FSqlTarget == "source")
        Side = FSourceDBObjectFactory;
    else if (FSqlTarget == "dest")
        Side = FDestDBObjectFactory;
    else
        Side = FSourceDBObjectFactory ? FSourceDBObjectFactory : FDestDBObjectFactory;
    if (!Side) {
        Logger().Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
        NoteRunFailed();
        return;
    }
    Logger().Info("start execute sql.");
    try {
        TUniSqlExecutor Executor;
        Executor.SetConnection(Side->GetConnection());
        std::string Text;
        if (!ReadFileIfExists(FSqlFile, Text))
            throw EInOutError("sql file: " + FSqlFile + " not exists.");
        Text = WithoutBom(std::move(Text));
        // Scripts may create users: their passwords stay out of the log.
        Logger().Info(db::RedactSecrets(Text));
        Executor.Execute(Text);
    } catch (const std::exception& Error) {
        Logger().Error(std::string("exception: ") + Error.what());
        NoteRunFailed();
    }
    Logger().Info("end execute sql.");
}
