// The command-line run of a database program: the logon from the arguments or the session file,
// then one workspace, session or SQL file.
#pragma once

#include "app/UCmdLineProcessor.h"
#include "app/UConvertSessionCmdHandler.h"

#include <functional>
#include <exception>
#include <string>
#include <vector>

class TDBConvertObjectFactory;
class TDBObjectFactory;
namespace db {
class EDatabaseError;
}

/// Why the command line refuses the logon sections [SourceDB] and [TargetDB] of the session file
/// before it logs on or changes anything, in the words it logs; empty when it takes them. With
/// the logon given as arguments (CmdLogon) the sections are unused, yet a key either refuses, or
/// a tunnel one asks for, is refused; else a key the section refuses, or the two sections naming
/// two databases. DBType is the database kind whose logon reads them.
std::string LogonSectionsProblem(const std::string& FileName, const std::string& DBType,
                                 bool CmdLogon);

/// Logs on, then runs the first of the arguments workspace, session, source_sql, dest_sql, sql
/// that is given. Failures are written to the log file and set the exit status.
class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
    /// The factories of the two sides (not owned; the same object when both sides share one).
    void SetSourceDBObjectFactory(TDBObjectFactory* Factory) { FSourceDBObjectFactory = Factory; }
    void SetDestDBObjectFactory(TDBObjectFactory* Factory) { FDestDBObjectFactory = Factory; }
    /// Kept for the sides' conversion parts; not used by the run itself (not owned).
    void SetSourceConvertObjectFactory(TDBConvertObjectFactory* Factory) {
        FSourceConvertObjectFactory = Factory;
    }
    void SetDestConvertObjectFactory(TDBConvertObjectFactory* Factory) {
        FDestConvertObjectFactory = Factory;
    }

    /// The logon, then one run: a workspace wins over a session, a session over an SQL file. False
    /// only when the logon failed; a failed run shows in the exit status.
    bool Execute() override;

    /// Hooks called before each side's logon; nothing here.
    virtual void PrepareForSourceDBCmdLine() {}
    virtual void PrepareForDestDBCmdLine() {}

    const std::string& GetSessionFile() const { return FSessionFile; }
    const std::string& GetSqlTarget() const { return FSqlTarget; }

    /// Whether the arguments carry logon values: the lower-cased name of some argument contains
    /// "database" or "server".
    bool HasCmdLogonValues() const;
    /// Whether the session file exists and has the section (name without regard to case).
    bool HasSessionSection(const std::string& Section) const;

    /// The session files the arguments run: the lines of the workspace file (each resolved by
    /// ResolveWorkspaceLine), else the session file; none for an SQL run.
    std::vector<std::string> GetRunSessionFiles() const;
    /// A workspace line as a file name: "~" and "$NAME" expanded as in a path key, then a relative
    /// name is taken from the workspace file's folder, not from the current one; an absolute or
    /// empty line stays as it is. A line that cannot be expanded stays as it is, with why in
    /// Problem when given.
    static std::string ResolveWorkspaceLine(const std::string& WorkspaceFile,
                                            const std::string& Line,
                                            std::string* Problem = nullptr);

protected:
    /// The run's argument names: logfile, session, workspace, the three SQL names and the logon
    /// names with their short forms.
    bool IsKnownParam(const std::string& LowerName) const override;
    /// "Nothing to run: ..." when no session, workspace or script argument is given; refuses two
    /// that exclude each other and a logon word the program does not know.
    [[nodiscard]] std::string CheckRunParams(const std::set<std::string>& Names,
                                             const TTextList& Values) const override;
    /// "Log File can not set to Source Data File." (with the two names) when the log file is the
    /// source file of an item of a session the run would read.
    [[nodiscard]] std::string CheckLogFile() const override;
    /// Why the session must not run: a destination file, script or folder would write the
    /// session, workspace or log file of the run, a source file or folder would read one of them
    /// as data, or a source or destination is a bad-row file; empty when none would.
    [[nodiscard]] std::string CheckRunFilesKept(const std::string& SessionFile) const;
    /// How the session would write over, or read, another session file of the workspace run;
    /// empty when it does neither (or outside a workspace).
    [[nodiscard]] std::string OtherSessionClash(const std::string& SessionFile) const;
    /// How the session would write over, or read, its own session file or the workspace file of
    /// the run (and the log file when WithLog); empty when it does none of these.
    [[nodiscard]] std::string OwnRunFileClash(const std::string& SessionFile, bool WithLog) const;
    /// What the session's keys alone show wrong, read without a logon so that they are refused
    /// before one: the run's files naming each other (CheckRunFilesKept), names with a control
    /// byte, a load's script asked for without its file. Empty when nothing is.
    [[nodiscard]] std::string KeysProblemBeforeLogon(const std::string& SessionFile) const;

    /// Logs each side on from the arguments, or from the [SourceDB] / [TargetDB] sections of
    /// LogonFile (the session file when empty). True when the last logon attempted connected (and
    /// when there is no side at all).
    bool Logon(const std::string& LogonFile = std::string());
    /// Runs every session of the workspace, each succeeding or failing on its own; sessions log
    /// on from their own sections when PerSessionLogon is set.
    /// Reads the workspace's session list into FWorkspaceSessions and refuses the workspace
    /// whole (logged, false) when a line is not understood or its sessions write each other's
    /// files; done before any logon.
    bool ReadWorkspace();
    void ExecuteWorkspace(bool PerSessionLogon);
    void ExecuteSession();
    /// Runs FSessionFile and tells how it ended: a session file that is missing, not a regular
    /// file or of another kind is logged and ends RunFailed, and so does a false BeforeRun (called,
    /// when given, once the file is known good). A stop before its items counts as ItemsFailed.
    /// Errors of reading the session pass on to the caller.
    TSessionRunResult RunSession(const std::function<bool()>& BeforeRun);
    /// Before a session of a workspace: logs on from the session's own sections when the run has
    /// no logon of its own (PerSessionLogon), and logs on again when the connection was lost.
    /// False, with the reason logged, when no logon could be made.
    bool LogonForWorkspaceSession(bool PerSessionLogon, bool First);
    /// Whether a database side is connected and the server still answers.
    bool IsConnectionAlive() const;
    /// Logs the database the logon that has just succeeded reached (user, server, the address an
    /// alias led to, the SSH route), without a password.
    void LogLogon();
    /// After a session that did not succeed: says so when the SSH tunnel of the logon has closed.
    void LogLostTunnel();
    /// Before the logon: reads the script the arguments name (none: true) and checks it; false
    /// when the run ends there, refused or stopped, as the log says.
    bool ReadAndCheckScript();
    /// Logs a fault or a stop met while the script was read or run.
    void ReportScriptFault(const std::exception& Error);
    /// After the logon: runs the checked script on the side its argument names.
    void ExecuteSql();
    /// Reads the script's Text through once, refusing it (naming each line) when it holds a client
    /// command the program does not carry out; false when refused. Keeps what the run needs.
    bool CheckScript(const std::string& Text);
    /// Reads the checked script again, running each statement as it is found on the side's
    /// connection until the end, an EXIT, a failure or a stop, and logs which statements ran and
    /// were committed. No list of the statements is kept: memory is the text and one statement.
    void RunScript(TDBObjectFactory& Side);
    /// Logs the connection lost during statement Number of Total (at Line): the statement, that
    /// its outcome is unknown, which statements are committed and which were not run; exit 2.
    void ReportScriptConnectionLost(const db::EDatabaseError& Error, size_t Number, size_t Total,
                                    int Line, size_t CommittedThrough);
    /// Why the argument sql_encoding cannot be used (no script to read, no encoding it names);
    /// empty when it can or is not given.
    std::string SqlEncodingProblem() const;
    /// Whether the log file took the lines written so far; if not, says on the standard error
    /// stream that the run stops before the step Before ("it logs on").
    bool LogTookFirstLine(const char* Before) const;
    /// Logs that the stop signal ended the run during a step before any item (nothing was read)
    /// and that the run failed in part.
    void NoteStoppedBeforeItems(int Signal, const std::string& During);

    TDBObjectFactory* FSourceDBObjectFactory = nullptr;
    TDBObjectFactory* FDestDBObjectFactory = nullptr;
    TDBConvertObjectFactory* FSourceConvertObjectFactory = nullptr;
    TDBConvertObjectFactory* FDestConvertObjectFactory = nullptr;
    std::string FWorkspaceFile;
    /// The session files of the workspace, read before the logon by ReadWorkspace.
    std::vector<std::string> FWorkspaceSessions;
    std::string FSessionFile;
    /// The file of the run's own logon sections (the session argument), empty for a logon from
    /// the arguments.
    std::string FLogonFile;
    /// The file named by the log's first line, until the run's session has been started.
    std::string FFirstLineFile;
    /// Whether a stop ended the look at the sessions' files that the log file's check makes,
    /// before the log took its first line: the run then ends naming that phase.
    mutable bool FStoppedInChecks = false;
    std::string FSqlFile;
    /// "source", "dest" or "check".
    std::string FSqlTarget;
    /// The script read before the logon, whether it passed its check, and what the check found:
    /// the statements to run and the place of the EXIT that ends it (-1: none).
    std::string FScriptText;
    bool FScriptChecked = false;
    size_t FScriptTotal = 0;
    size_t FScriptRunEnd = static_cast<size_t>(-1);
};
