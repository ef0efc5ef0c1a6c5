// The command-line run of a database program: the logon from the arguments or the session file,
// then one workspace, session or SQL file.
#include "app/UDBConvertCmdLineProcessor.h"

#include "app/UConvertSessionCmdHandler.h"
#include "core/engine/UIterativeConverter.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/session/UConvertSession.h"
#include "core/session/ULoadDataFiles.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UDestTableOptions.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "files/UFolderScanner.h"
#include "support/UFileLogAppender.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/USettingsFile.h"
#include "support/ULogger.h"
#include "database/logon/UDBLogon.h"
#include "files/base/UEncodingList.h"
#include "database/logon/ULogonSection.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/base/Error.h"
#include "platform/base/NetworkProbes.h"
#include "platform/base/StopRequest.h"
#include "platform/db/Connection.h"
#include "platform/db/OracleSql.h"
#include "platform/db/Script.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "support/USysInfo.h"
#include "platform/text/Paths.h"
#include "platform/text/Charset.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

/// The text without a leading UTF-8 byte-order mark.
static std::string WithoutBom(std::string Text) {
    if (Text.rfind("\xEF\xBB\xBF", 0) == 0)
        Text.erase(0, 3);
    return Text;
}

/// The line (1 for the first) of Bytes in Charset that the byte at Offset stands in.
static size_t LineOfOffset(std::string_view Bytes, size_t Offset, const std::string& Charset) {
    const std::string Before =
        ToUtf8(Bytes.substr(0, std::min(Offset, Bytes.size())), Charset, CharsetErrorMode::Replace);
    return static_cast<size_t>(std::count(Before.begin(), Before.end(), '\n')) + 1;
}

/// The text of an SQL script file, in UTF-8. Encoding (the argument sql_encoding, a name as a
/// session's Encoding takes) says the script's encoding; without it a byte-order mark says it
/// (UTF-8, UTF-16 little or big endian), else the script is UTF-8. Throws EKestrova naming the
/// file, and the line where one is, for a script that is not valid text in the encoding read, one
/// holding NUL characters (UTF-16 without its mark, UTF-32, or no text) and one whose bytes do not
/// match its mark.
static std::string ScriptText(const std::string& FileName, std::string Bytes,
                              const std::string& Encoding) {
    const std::string Expected = "a script is read as UTF-8, or as UTF-16 with a byte-order mark, "
                                 "unless sql_encoding= names its encoding";
    std::string Text;
    const auto StartsWith = [&](std::string_view Mark) { return Bytes.rfind(Mark, 0) == 0; };
    // Read whole: a byte that is no character of the encoding refuses the script, naming its line
    // (a script read otherwise than it was written would store other characters).
    const auto Decode = [&](std::string_view Body, const std::string& Charset,
                            const std::string& Said) {
        CharsetConverter Converter(Charset, "UTF-8", CharsetErrorMode::Replace);
        std::string Decoded = Converter.Convert(Body);
        if (Converter.ReplacedCount() == 0) {
            if (Decoded.size() == Body.size() || Encoding.empty())
                return Decoded;
            // Read as the program's other readers read the encoding: a Shift_JIS 5C and 7E are
            // the backslash and the tilde its writers wrote, not the yen sign and the overline.
            TTextDecoder Decoder(EncodingNameToKey(Encoding));
            std::string Text;
            Decoder.Decode(Body, /*IsFinal=*/true, Text);
            return Text;
        }
        throw EKestrova(
            "The SQL script " + FileName + " is not valid " + Said + " text: line " +
            std::to_string(LineOfOffset(Body, Converter.FirstReplacedOffset(), Charset)) +
            " holds a byte that is no character of it. Give the encoding the script "
            "was written in with sql_encoding= (such as sql_encoding=gb18030, cp932 "
            "or iso-8859-1).");
    };
    if (!Encoding.empty()) {
        const std::string Charset = EncodingCharset(EncodingNameToKey(Encoding));
        std::string_view Body = Bytes;
        // The mark of the encoding named is no character of the script.
        const std::string Upper = AsciiUpper(Charset);
        if ((Upper == "UTF-8" && StartsWith("\xEF\xBB\xBF")))
            Body.remove_prefix(3);
        else if ((Upper == "UTF-16LE" && StartsWith("\xFF\xFE")) ||
                 (Upper == "UTF-16BE" && StartsWith("\xFE\xFF")))
            Body.remove_prefix(2);
        Text = Decode(Body, Charset, Encoding);
    } else if (const char* Utf16 = StartsWith("\xFF\xFE")   ? "UTF-16LE"
                                   : StartsWith("\xFE\xFF") ? "UTF-16BE"
                                                            : nullptr) {
        try {
            Text = ToUtf8(std::string_view(Bytes).substr(2), Utf16);
        } catch (const EKestrova& Error) {
            throw EKestrova("The SQL script " + FileName + " starts with the byte-order mark of " +
                            Utf16 + " but is not " + Utf16 + " text (" + Error.what() + ").");
        }
    } else {
        // UTF-16 without its mark holds NUL bytes: that is what to tell, not a byte of no UTF-8.
        // Checked where it lies, not copied: a script of many megabytes is held once.
        if (StartsWith("\xEF\xBB\xBF"))
            Bytes.erase(0, 3);
        if (Bytes.find('\0') == std::string::npos && FindInvalidUtf8(Bytes) != std::string::npos)
            Decode(Bytes, "UTF-8", "UTF-8");
        Text = std::move(Bytes);
    }
    if (Text.find('\0') != std::string::npos)
        throw EKestrova("The SQL script " + FileName + " holds NUL characters: " + Expected +
                        ". Save it as UTF-8.");
    return Text;
}

/// The lines of a text file: split at LF, a CR before it dropped, no extra line after a final
/// line break. Throws EInOutError when the file cannot be read.
static std::vector<std::string> ReadTextLines(const std::string& FileName) {
    std::string Bytes;
    if (!ReadFileIfExists(FileName, Bytes))
        throw EInOutError("file: " + EscapeBytesForMessage(FileName) + " not exists.");
    // A list saved as "Unicode" by a Windows editor: its mark tells it. Without the mark, its NUL
    // bytes would cut each name short, so a NUL refuses the file.
    if (const char* Utf16 = Bytes.rfind("\xFF\xFE", 0) == 0   ? "UTF-16LE"
                            : Bytes.rfind("\xFE\xFF", 0) == 0 ? "UTF-16BE"
                                                              : nullptr) {
        try {
            Bytes = ToUtf8(std::string_view(Bytes).substr(2), Utf16);
        } catch (const EKestrova& Error) {
            throw EKestrova("The workspace file " + FileName +
                            " starts with the byte-order mark of " + Utf16 + " but is not " +
                            Utf16 + " text (" + Error.what() + ").");
        }
    }
    Bytes = WithoutBom(std::move(Bytes));
    // What stands at At refuses the file, naming its line.
    const auto Refuse = [&](const std::string& What, size_t At) {
        const auto Line =
            std::count(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(At), '\n') + 1;
        return EKestrova("The workspace file " + FileName + " holds " + What + " on line " +
                         std::to_string(Line) +
                         ": a workspace lists one session file a line, as UTF-8 text (or UTF-16 "
                         "with a byte-order mark).");
    };
    if (const size_t Nul = Bytes.find('\0'); Nul != std::string::npos)
        throw Refuse("a NUL byte", Nul);
    // A byte of no UTF-8 would name a file other than the one the user listed.
    if (const size_t Bad = FindInvalidUtf8(Bytes); Bad != std::string::npos)
        throw Refuse("a byte that is not UTF-8 text", Bad);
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

/// The session files a workspace file lists: one a line, each trimmed; empty lines name none. A
/// line starting with "#" is refused: a workspace has no comments, and such a line passed over
/// would leave a session out unsaid.
static std::vector<std::string> ReadWorkspaceLines(const std::string& FileName) {
    std::vector<std::string> Names;
    size_t Number = 0;
    for (const auto& Line : ReadTextLines(FileName)) {
        ++Number;
        // Blanks around a name are layout; any other control byte is refused below, at either
        // end too: trimmed away, it would run the session file without it unsaid.
        std::string Name(TrimCharsView(Line, " \t\r"));
        if (Name.empty())
            continue;
        if (Name.front() == '#')
            throw EKestrova("The workspace file " + FileName + " holds \"" +
                            IniNameForMessage(Name) + "\" on line " + std::to_string(Number) +
                            ", which is no session file: a workspace has no comments, each "
                            "line names a session file to run (a file whose name begins with "
                            "\"#\" is written ./" +
                            IniNameForMessage(Name) + ")");
        // A control byte inside a name is damage, not a file the user listed: it would name
        // another file, and be written raw into the log.
        if (const auto Control = std::find_if(Name.begin(), Name.end(),
                                              [](char Char) {
                                                  const auto Byte =
                                                      static_cast<unsigned char>(Char);
                                                  return Byte < 0x20 || Byte == 0x7F;
                                              });
            Control != Name.end())
            throw EKestrova("The workspace file " + FileName + " holds a control byte (" +
                            EscapeBytesForMessage(std::string(1, *Control)) + ") on line " +
                            std::to_string(Number) + ", in \"" + EscapeBytesForMessage(Name) +
                            "\": a workspace lists one session file a line, as UTF-8 text (or "
                            "UTF-16 with a byte-order mark).");
        Names.push_back(std::move(Name));
    }
    return Names;
}

/// Why the run must not read the file given as its workspace, session or SQL file: it is a folder,
/// a device, a FIFO or too large (see WholeReadFileProblem); empty when it may be read or is
/// missing.
static std::string RunFileProblem(const std::string& Kind, const std::string& FileName) {
    const std::string Problem = WholeReadFileProblem(FileName);
    return Problem.empty() ? "" : Kind + " file: " + FileName + " " + Problem + ".";
}

static std::map<std::string, std::shared_ptr<const TLoadDataFiles>>& DataFilesCache();

/// The phase of a stop that came while the session's files were looked at, before any logon.
static const char* const BeforeLogonChecks =
    "the checks of the session's files before the logon (no logon was made)";

void TDBConvertCmdLineProcessor::NoteStoppedBeforeItems(int Signal, const std::string& During) {
    Logger().Info("Stopped by " + SignalName(Signal) + " during " + During +
                  ". Rows read: 0, loaded: 0, rejected: 0, not loaded: 0.");
    NoteItemsFailed();
}

bool TDBConvertCmdLineProcessor::LogTookFirstLine(const char* Before) const {
    if (FLogFile.empty() || !HasLogFileFailed(FLogFile))
        return true;
    // The appender has told why on the standard error stream, and goes on there.
    std::cerr << "The log file " << EscapeBytesForMessage(FLogFile)
              << " cannot take the run's first line: the run stops "
              << "before " << Before << ".\n";
    return false;
}

bool TDBConvertCmdLineProcessor::Execute() {
    // The files looked at for this run's checks are looked at anew by the next run.
    struct TForgetDataFiles {
        ~TForgetDataFiles() { DataFilesCache().clear(); }
    } ForgetDataFiles;
    // The run reads its session file as it found it, however often it opens it.
    const IniFileRunScope RunScope;
    FSessionFile = GetParam("session");
    // A timeout the run would not keep is refused before anything waits on it.
    if (const std::string Problem = netprobe::EnvironmentProblem(); !Problem.empty()) {
        Logger().Error(Problem);
        return false;
    }
    // Checked before the logon, which reads the session file already.
    for (const char* Kind : {"workspace", "session", "source_sql", "dest_sql", "sql"})
        if (const std::string Problem = RunFileProblem(Kind, GetParam(Kind)); !Problem.empty()) {
            Logger().Error(Problem);
            return false;
        }
    if (const std::string Problem = SqlEncodingProblem(); !Problem.empty()) {
        Logger().Error(Problem);
        return false;
    }
    // The log's first line, the workspace or session file the run carries out, goes out before
    // the logon: a log that cannot take it ends the run before any data is read or written. A
    // missing file is named by its error before the logon, which it would make for nothing.
    FWorkspaceFile = GetParam("workspace");
    if (!FWorkspaceFile.empty() && !FileExists(FWorkspaceFile)) {
        Logger().Error("workspace file: " + EscapeBytesForMessage(FWorkspaceFile) + " not exists.");
        NoteRunFailed();
        return true;
    }
    if (FWorkspaceFile.empty() && !FSessionFile.empty() && !FileExists(FSessionFile)) {
        Logger().Error("session file: " + EscapeBytesForMessage(FSessionFile) + " not exists.");
        NoteRunFailed();
        return true;
    }
    const std::string RunFile = !FWorkspaceFile.empty() ? FWorkspaceFile : FSessionFile;
    if (!RunFile.empty() && FileExists(RunFile)) {
        Logger().Info(RunFile);
        FFirstLineFile = RunFile;
        if (!LogTookFirstLine("it logs on")) {
            // A log that is a FIFO nobody reads, given up for a stop: the stop line goes where
            // the log's lines now go.
            if (const int Signal = RunStopSignal().load(); Signal != 0) {
                NoteStoppedBeforeItems(Signal, "the first line of the log");
                return true;
            }
            return false;
        }
    }
    if (FStoppedInChecks) {
        NoteStoppedBeforeItems(RunStopSignal().load(), BeforeLogonChecks);
        return true;
    }
    // A settings file set aside while the program started (or later in the run) is named in the
    // log, after the line that names the run.
    SetSettingsFileNoteSink(
        [](const std::string& Note) { TLog::GetLogger("cmdline").Log(LogLevelWarn, Note); });
    // A workspace run given no logon of its own logs each session on from its own sections.
    const bool PerSessionLogon = !FWorkspaceFile.empty() && !HasCmdLogonValues() &&
                                 !HasSessionSection("SourceDB") && !HasSessionSection("TargetDB");
    FLogonFile = HasCmdLogonValues() ? std::string() : FSessionFile;
    // What the run can refuse from its files alone is refused before the logon: a workspace
    // whose sessions write each other's files, a name with a control byte.
    // A stop while the files are looked at ends the run there, named as that (no logon yet).
    try {
        if (!FWorkspaceFile.empty() && !ReadWorkspace())
            return true;
        // A file of no task kind's extension is refused for that when its session runs.
        if (FWorkspaceFile.empty() && !FSessionFile.empty())
            if (const std::string Problem =
                    FSessionObjectFactory && FSessionObjectFactory->IsSessionFileExt(FSessionFile)
                        ? KeysProblemBeforeLogon(FSessionFile)
                        : TConvertSession::ObjectNameKeysProblem(FSessionFile);
                !Problem.empty()) {
                Logger().Error(Problem);
                NoteRunFailed();
                return true;
            }
        // A script is read and checked before the logon: one refused by its text costs none.
        if (FWorkspaceFile.empty() && FSessionFile.empty() && !ReadAndCheckScript())
            return true;
    } catch (const EStopRequested& Error) {
        Logger().Debug(Error.what());
        NoteStoppedBeforeItems(RunStopSignal().load(), BeforeLogonChecks);
        return true;
    }
    Logger().Debug("Logon");
    if (!PerSessionLogon && !Logon()) {
        // A stop given during the logon ends the run as a stop does; nothing was read or written.
        if (const int Signal = RunStopSignal().load(); Signal != 0) {
            NoteStoppedBeforeItems(Signal, "the logon");
            return true;
        }
        return false;
    }
    if (!PerSessionLogon)
        LogLogon();
    if (!FWorkspaceFile.empty()) {
        Logger().Debug("ExecuteWorkspace");
        ExecuteWorkspace(PerSessionLogon);
        return true;
    }
    if (!FSessionFile.empty()) {
        Logger().Debug("ExecuteSession");
        ExecuteSession();
        return true;
    }
    if (FScriptChecked) {
        Logger().Debug("ExecuteSql " + FSqlTarget);
        ExecuteSql();
    }
    return true;
}

// ---- Arguments ----------------------------------------------------------------------------------

std::string TDBConvertCmdLineProcessor::SqlEncodingProblem() const {
    const std::string Encoding = GetParam("sql_encoding");
    if (Encoding.empty())
        return "";
    // A session or workspace names the encodings of its own files.
    if (GetParam("sql").empty() && GetParam("source_sql").empty() && GetParam("dest_sql").empty())
        return "sql_encoding=" + Encoding +
               " is the encoding of an SQL script: it goes with sql=FILE (source_sql=FILE, "
               "dest_sql=FILE)";
    if (!IsKnownEncodingName(Encoding))
        return "sql_encoding=" + Encoding +
               " is no encoding: give one as a session's Encoding takes it (such as utf8, "
               "gb18030, cp932 or iso-8859-1)";
    return "";
}

bool TDBConvertCmdLineProcessor::IsKnownParam(const std::string& LowerName) const {
    static const std::set<std::string> Names = {
        "sql_encoding",    "logfile",       "session",  "workspace",       "source_sql",
        "dest_sql",        "sql",           "username", "oracle_username", "password",
        "oracle_password", "database",      "mode",     "oracle_database", "oracle_mode",
        "unicode",         "oracle_unicode"};
    return Names.count(LowerName) > 0;
}

/// Why the value of a word argument is none of the words it takes (in any letter case); empty
/// when it is one of them or empty.
static std::string WordParamProblem(const std::string& Name, const std::string& Value,
                                    const std::vector<std::string>& Words) {
    if (Value.empty())
        return "";
    std::string List;
    for (const std::string& Word : Words) {
        if (SameTextIgnoringCase(Word, Value))
            return "";
        List += (List.empty() ? "" : ", ") + Word;
    }
    return "The argument " + IniSettingForMessage(Name, Value) +
           " is not a word it takes: give one of " + List + " (in any letter case).";
}

std::string TDBConvertCmdLineProcessor::CheckRunParams(const std::set<std::string>& Names,
                                                       const TTextList& Values) const {
    const auto Value = [&Values](const char* Name) { return Trim(Values.Value(Name)); };
    // A control byte is no part of a logon value: one at either end would be trimmed away
    // unsaid, one inside would reach the name lookup and the server's messages.
    static const std::pair<const char*, const char*> LogonNames[] = {
        {"oracle_username", "name of a server, database or user"},
        {"username", "name of a server, database or user"},
        {"oracle_database", "name of a server, database or user"},
        {"database", "name of a server, database or user"},
        {"oracle_mode", "connect mode"},
        {"mode", "connect mode"},
        {"oracle_unicode", "Boolean word"},
        {"unicode", "Boolean word"}};
    for (const auto& [Name, What] : LogonNames)
        if (std::string Problem = IniObjectNameRefusal(Name, Values.Value(Name), What);
            !Problem.empty())
            return "The argument " + Problem;
    // The first of these given a value runs; any other would be dropped without a word.
    static const char* const Kinds[] = {"workspace", "session", "source_sql", "dest_sql", "sql"};
    const char* Runs = nullptr;
    for (const char* Kind : Kinds) {
        if (Value(Kind).empty())
            continue;
        if (!Runs) {
            Runs = Kind;
            continue;
        }
        // A workspace run takes the session's logon from session= (see the usage).
        if (std::string(Runs) == "workspace" && std::string(Kind) == "session")
            continue;
        const bool Script = std::string(Runs).find("sql") != std::string::npos;
        return "The arguments " + std::string(Runs) + "= and " + Kind +
               "= exclude each other: a run carries out " +
               (Script ? "one SQL script" : "a session (or workspace) or an SQL script, not both") +
               ". Give one of them.";
    }
    // A logon alone would log on, do nothing and pass for a run that succeeded.
    if (std::none_of(std::begin(Kinds), std::end(Kinds),
                     [&Names](const char* Kind) { return Names.count(Kind) > 0; }))
        return "Nothing to run: give session=FILE, workspace=FILE or sql=FILE (source_sql=FILE, "
               "dest_sql=FILE).";
    // A word the logon does not know would reach the server, or be taken as false.
    for (const char* Name : {"oracle_mode", "mode"})
        if (std::string Problem =
                WordParamProblem(Name, Value(Name), TOracleDBLogonOption::ConnectModes());
            !Problem.empty())
            return Problem;
    for (const char* Name : {"oracle_unicode", "unicode"})
        if (std::string Problem = WordParamProblem(Name, Value(Name), {"True", "False"});
            !Problem.empty())
            return Problem;
    return "";
}

std::string TDBConvertCmdLineProcessor::ResolveWorkspaceLine(const std::string& WorkspaceFile,
                                                             const std::string& Line,
                                                             std::string* Problem) {
    // A line is read as the session= argument and the path keys are: "~" and "$HOME" expanded.
    std::string Path = Line;
    if (std::string Why = ExpandSettingPath("session", Path); !Why.empty()) {
        if (Problem)
            *Problem = std::move(Why);
        return Line;
    }
    if (Path.empty() || Path.front() == '/')
        return Path;
    return (std::filesystem::absolute(WorkspaceFile).parent_path() / Path).string();
}

std::vector<std::string> TDBConvertCmdLineProcessor::GetRunSessionFiles() const {
    const std::string Workspace = GetParam("workspace");
    if (!Workspace.empty()) {
        std::vector<std::string> Files;
        if (!FileExists(Workspace) || !RunFileProblem("workspace", Workspace).empty())
            return Files;
        // A workspace the run refuses is named once its log takes lines.
        try {
            for (const auto& Line : ReadWorkspaceLines(Workspace))
                Files.push_back(ResolveWorkspaceLine(Workspace, Line));
        } catch (const EKestrova&) {
            Files.clear();
        }
        return Files;
    }
    const std::string Session = GetParam("session");
    if (Session.empty())
        return {};
    return {Session};
}

/// The value of a path key as the session reads it ("~" and "$NAME" expanded); empty when the key
/// is missing or empty, or when the session's check of its keys refuses the value.
static std::string SessionPath(IniFile& Ini, const std::string& Section, const std::string& Key) {
    std::string Path = Ini.ReadString(Section, Key);
    return ExpandSettingPath(Key, Path).empty() ? Path : std::string();
}

/// Whether the file is one a run keeps rejected rows in: a file of the product folder named after
/// its source with "_bad" (and "_<n>" when two sources share a name), ".csv" or ".txt".
static bool IsBadRowFile(const std::string& File) {
    // The name first: resolving the folder costs a look at each part of the path.
    const std::filesystem::path Path(File);
    const std::string Ext = Path.extension().string();
    if (Ext != ".csv" && Ext != ".txt")
        return false;
    std::string Stem = Path.stem().string();
    const size_t Digits = Stem.find_last_not_of("0123456789");
    if (Digits != std::string::npos && Digits + 1 < Stem.size() && Stem[Digits] == '_')
        Stem.erase(Digits);
    return Stem.size() > 4 && Stem.compare(Stem.size() - 4, 4, "_bad") == 0 &&
           FileLiesInFolder(File, ProductDataFolder("Kestrova"), false);
}

/// The extensions of the files a many-file destination writes into its folder.
static bool IsSetFileExt(const std::string& File) {
    static const std::set<std::string> Exts = {".csv",  ".txt", ".tsv", ".json", ".xml",
                                               ".html", ".htm", ".sql", ".xls",  ".xlsx"};
    return Exts.count(AsciiLower(std::filesystem::path(File).extension().string())) > 0;
}

/// The kind of the session's task as its run takes it; empty types when none is known or the
/// file cannot be read.
static std::unique_ptr<TConvertTypeOptions> SessionKind(const std::string& SessionFile) {
    try {
        return TConvertTypeOptions::CreateForSessionFile(SessionFile);
    } catch (const std::exception&) {
        return TConvertTypeOptions::CreateByConvertType("");
    }
}

/// Whether the task loads a table, under whichever section name it stands: the models of such a
/// task read SaveTo and SaveToSqlFile.
static bool LoadsTable(const std::string& SessionFile) {
    return AsciiLower(SessionKind(SessionFile)->DestType) == "table";
}

/// Whether the task loads a table from files (DataFile, SourceFile, DataFolder are its data).
static bool LoadsFromFiles(const std::string& SessionFile) {
    const auto Kind = SessionKind(SessionFile);
    const std::string Source = AsciiLower(Kind->SourceType);
    return AsciiLower(Kind->DestType) == "table" && !Source.empty() && Source != "table" &&
           Source != "tableset" && Source != "query" && Source != "queryset";
}

/// Whether the run writes the load's SQL script: only then does SaveToSqlFile name a file it
/// writes (a Database Table load keeps the key as the window saved it, unused).
static bool WritesScript(const std::string& SessionFile, const std::string& Section) {
    if (!LoadsTable(SessionFile))
        return false;
    TDestTableOptions Table;
    Table.LoadFromFile(SessionFile, Section);
    return Table.SaveTo == "SQL File";
}

/// The data files of the sessions of the run, by session file and folder as they were: kept for
/// one run's checks (emptied when a run starts its checks and when it ends).
static std::map<std::string, std::shared_ptr<const TLoadDataFiles>>& DataFilesCache() {
    static std::map<std::string, std::shared_ptr<const TLoadDataFiles>> Cache;
    return Cache;
}

/// The files the session reads as data (DataFile of a load, SourceFile, a folder load's
/// DataFolder listed once), for all the checks of a run: gathered again only when the session
/// file or the folder changes. A stop ends the gathering between two files.
static std::shared_ptr<const TLoadDataFiles> DataFilesOf(const std::string& SessionFile,
                                                         const std::string& Section) {
    IniFile Ini(SessionFile);
    const bool Load = LoadsFromFiles(SessionFile);
    const std::string DataFolder = Load ? SessionPath(Ini, Section, "DataFolder") : "";
    struct stat Info {};
    const auto Stamp = [&Info](const std::string& Name) {
        if (Name.empty() || ::stat(Name.c_str(), &Info) != 0)
            return std::string("-");
        return std::to_string(Info.st_mtim.tv_sec) + "." + std::to_string(Info.st_mtim.tv_nsec);
    };
    const std::string Key =
        SessionFile + '\n' + Stamp(SessionFile) + '\n' + DataFolder + '\n' + Stamp(DataFolder);
    auto& Cache = DataFilesCache();
    if (const auto Found = Cache.find(Key); Found != Cache.end())
        return Found->second;
    auto Files = std::make_shared<TLoadDataFiles>();
    if (Load)
        Files->AddFile("DataFile", SessionPath(Ini, Section, "DataFile"));
    Files->AddFile("SourceFile", SessionPath(Ini, Section, "SourceFile"));
    if (!DataFolder.empty()) {
        TFolderChoiceOptions Folder;
        Folder.LoadFromFile(SessionFile, Section);
        Files->SetFolder(Folder.DataFolder, Folder.Filter, Folder.Recursive, Folder.GetFiles(),
                         &TFolderScanner::NameMatchesMask);
    }
    Cache[Key] = Files;
    return Files;
}

namespace {
/// How a session would reach a file of the run: the key, and whether it reads or writes the file.
struct TSessionClash {
    std::string Key;
    bool Writes = false;
    /// What the key does with the file, for the message.
    std::string How;
    /// Whether the key names a folder holding the file.
    bool InFolder = false;
};
} // namespace

/// How the session would read or write the file: a destination file or script names it, it lies
/// in a folder the session writes its files into with the extension of such a file, or in the
/// source folder where the filter takes it, or a source file names it. Read from the session's
/// keys and the source folder's listing, so that it needs no logon and writes nothing: it runs
/// before the log file takes its first line. Nothing when the session does not reach the file.
static std::optional<TSessionClash>
SessionClash(const std::string& SessionFile, const std::string& FileName, bool ReadsOnly = false) {
    const std::string Section = TConvertTypeOptions::GetSessionSection(SessionFile);
    if (Section.empty() || FileName.empty())
        return std::nullopt;
    IniFile Ini(SessionFile);
    const bool Script = WritesScript(SessionFile, Section);
    if (!ReadsOnly)
        for (const char* Key : {"DestFile", "SaveToSqlFile"})
            if ((Script || std::string(Key) != "SaveToSqlFile") &&
                IsSameFileName(SessionPath(Ini, Section, Key), FileName))
                return TSessionClash{Key, true, "would write it"};
    // The older key of both the source and the destination file.
    const bool Load = LoadsFromFiles(SessionFile);
    if (!Load && !ReadsOnly && IsSameFileName(SessionPath(Ini, Section, "DataFile"), FileName))
        return TSessionClash{"DataFile", true, "would write it"};
    // The files read as data, as the window's check of a script finds them.
    const auto DataFiles = DataFilesOf(SessionFile, Section);
    if (const auto Use = DataFiles->Use(FileName); Use && !Use->InFolder)
        return TSessionClash{Use->Key, false, Use->How};
    // A many-file destination: its files are named after the items, which only the run knows.
    for (const char* Key : {"DestFolder", "DataFolder"}) {
        if (ReadsOnly)
            break;
        if (std::string(Key) == "DataFolder" && (Load || Ini.ValueExists(Section, "DestFolder")))
            continue;
        if (FileLiesInFolder(FileName, SessionPath(Ini, Section, Key), false) &&
            IsSetFileExt(FileName))
            return TSessionClash{Key, true,
                                 "writes its files there and may give one of them that name", true};
    }
    if (const auto Use = DataFiles->Use(FileName))
        return TSessionClash{Use->Key, false, Use->How, Use->InFolder};
    return std::nullopt;
}

/// The first bad-row file among the session's destinations and a folder load's files: a
/// destination would be written where rejected rows are kept, or a folder load would read them as
/// data. Empty when none is. (A bad-row file named as the one source file is the user's reload of
/// the rows it keeps.)
static std::string SessionBadRowFileKey(const std::string& SessionFile, std::string& File) {
    const std::string Section = TConvertTypeOptions::GetSessionSection(SessionFile);
    if (Section.empty())
        return "";
    IniFile Ini(SessionFile);
    const bool Load = LoadsFromFiles(SessionFile);
    const bool Script = WritesScript(SessionFile, Section);
    for (const char* Key : {"DataFile", "DestFile", "SaveToSqlFile"})
        if (File = SessionPath(Ini, Section, Key);
            !(Load && std::string(Key) == "DataFile") &&
            (Script || std::string(Key) != "SaveToSqlFile") && IsBadRowFile(File))
            return Key;
    if (!Load)
        return "";
    for (const std::string& Listed : DataFilesOf(SessionFile, Section)->FolderFiles()) {
        ThrowIfStopRequested("The check of the files of DataFolder before the logon");
        if (IsBadRowFile(Listed)) {
            File = Listed;
            return "DataFolder";
        }
    }
    return "";
}

std::string TDBConvertCmdLineProcessor::OtherSessionClash(const std::string& SessionFile) const {
    // The other sessions of the workspace: one session would overwrite the task of another, or
    // read it as rows.
    if (!FWorkspaceFile.empty())
        for (const std::string& Other : GetRunSessionFiles())
            if (!IsSameFileName(Other, SessionFile))
                if (const auto Clash = SessionClash(SessionFile, Other))
                    return Clash->Key + (Clash->InFolder ? " holds the " : " names the ") +
                           "session file " + Other + " of the workspace " + FWorkspaceFile +
                           ": the run " + Clash->How;
    return "";
}

std::string TDBConvertCmdLineProcessor::OwnRunFileClash(const std::string& SessionFile,
                                                        bool WithLog) const {
    // The run would overwrite the task it carries out, or its log, with its rows, or read them
    // as rows.
    const std::pair<std::string, const char*> RunFiles[] = {
        {SessionFile, "session"}, {FWorkspaceFile, "workspace"}, {WithLog ? FLogFile : "", "log"}};
    for (const auto& [RunFile, What] : RunFiles)
        if (const auto Clash = SessionClash(SessionFile, RunFile))
            return Clash->Key + (Clash->InFolder ? " holds the " : " names the ") + What +
                   " file " + RunFile +
                   (std::string(What) == "log" ? " of the run" : " that the run carries out") +
                   ": the run " + Clash->How;
    return "";
}

std::string TDBConvertCmdLineProcessor::CheckRunFilesKept(const std::string& SessionFile) const {
    const std::string Where = "Invalid setting in session file " + SessionFile + ", section [" +
                              TConvertTypeOptions::GetSessionSection(SessionFile) + "]: ";
    if (std::string Problem = OwnRunFileClash(SessionFile, /*WithLog=*/true); !Problem.empty())
        return Where + Problem;
    if (std::string Problem = OtherSessionClash(SessionFile); !Problem.empty())
        return Where + Problem;
    // A file the session writes that it also reads: the script of a load put in place of its
    // own data file.
    if (const std::string Section = TConvertTypeOptions::GetSessionSection(SessionFile);
        !Section.empty()) {
        IniFile Ini(SessionFile);
        const bool Script = WritesScript(SessionFile, Section);
        for (const char* Key : {"SaveToSqlFile", "DestFile"}) {
            if (!Script && std::string(Key) == "SaveToSqlFile")
                continue;
            const std::string Written = SessionPath(Ini, Section, Key);
            if (std::string Problem =
                    DataFilesOf(SessionFile, Section)->WrittenOverProblem(Key, Written);
                !Problem.empty())
                return Where + Problem;
        }
    }
    std::string File;
    if (const std::string Key = SessionBadRowFileKey(SessionFile, File); !Key.empty())
        return Where + Key + " names the bad-row file " + File +
               ", where runs keep the rows they reject: the run would " +
               (Key == "DestFile" || Key == "SaveToSqlFile" ? "write it" : "read it as data");
    return "";
}

/// Why a load's SQL script cannot be written: SaveTo=SQL File (or SaveToSql=1) with no
/// SaveToSqlFile, a SaveTo word of neither kind, a script path of another system. Read from the
/// keys as the load reads them, under any section a load stands under; empty for a task that
/// loads no table. A script path naming a folder is refused here too, before the logon.
static std::string ScriptDestProblem(const std::string& SessionFile) {
    const std::string Section = TConvertTypeOptions::GetSessionSection(SessionFile);
    if (Section.empty() || !LoadsTable(SessionFile))
        return "";
    TDestTableOptions Table;
    Table.LoadFromFile(SessionFile, Section);
    std::string Problem = Table.SaveToProblem();
    if (std::error_code Error; Problem.empty() && Table.SaveTo == "SQL File" &&
                               std::filesystem::is_directory(Table.SaveToSqlFile, Error))
        Problem = IniSettingForMessage("SaveToSqlFile", Table.SaveToSqlFile) +
                  " names a folder: the script is written as a file; name a file in it";
    return Problem.empty() ? Problem
                           : "Invalid setting in session file " + SessionFile + ", section [" +
                                 Section + "]: " + Problem;
}

std::string
TDBConvertCmdLineProcessor::KeysProblemBeforeLogon(const std::string& SessionFile) const {
    if (std::string Problem = CheckRunFilesKept(SessionFile); !Problem.empty())
        return Problem;
    if (std::string Problem = TConvertSession::ObjectNameKeysProblem(SessionFile); !Problem.empty())
        return Problem;
    return ScriptDestProblem(SessionFile);
}

std::string TDBConvertCmdLineProcessor::CheckLogFile() const {
    FStoppedInChecks = false;
    DataFilesCache().clear();
    // The log appends to the file it names: a task or workspace it is put into is no longer
    // one, and a workspace would read its own log lines as session files.
    const std::string Workspace = GetParam("workspace");
    if (!Workspace.empty() && IsSameFileName(FLogFile, Workspace))
        return "Log File can not set to the workspace file. (logfile=" + FLogFile +
               ", workspace file " + Workspace +
               ") The run would write its log into the list of sessions it carries out.";
    // The script would take the log's lines, and a later run would send them as statements.
    for (const char* Kind : {"source_sql", "dest_sql", "sql"})
        if (const std::string Script = GetParam(Kind); IsSameFileName(FLogFile, Script))
            return "Log File can not set to the SQL script. (logfile=" + FLogFile + ", " + Kind +
                   "=" + Script + ") The run would write its log into the script it runs.";
    for (const auto& SessionFile : GetRunSessionFiles())
        if (IsSameFileName(FLogFile, SessionFile))
            return "Log File can not set to the session file. (logfile=" + FLogFile +
                   ", session file " + SessionFile +
                   ") The run would write its log into the task it carries out.";
    try {
        for (const auto& SessionFile : GetRunSessionFiles()) {
            // A file the run refuses is reported once the log takes lines.
            if (!FileExists(SessionFile) || !RunFileProblem("session", SessionFile).empty())
                continue;
            if (const auto Clash = SessionClash(SessionFile, FLogFile))
                return std::string("Log File can not set to ") +
                       (Clash->Writes ? "Destination" : "Source") +
                       " Data File. (logfile=" + FLogFile + ", session file " + SessionFile +
                       ") The session's " + Clash->Key + " " + Clash->How + ".";
        }
    } catch (const EStopRequested&) {
        // Said once the log takes lines, which it has none of yet.
        FStoppedInChecks = true;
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

/// Whether the file exists and has the section (name without regard to case).
static bool FileHasSection(const std::string& FileName, const std::string& Section) {
    if (FileName.empty() || !FileExists(FileName) || !RunFileProblem("session", FileName).empty())
        return false;
    IniFile Ini(FileName);
    for (const auto& Name : Ini.ReadSections())
        if (SameTextIgnoringCase(Name, Section))
            return true;
    return false;
}

/// Why the sections [SourceDB] and [TargetDB] of the file cannot be used for one run: they name
/// two databases (or two users of one), while both sides of a run share one logon, so one side
/// would read or write the other's database. Empty when they name one.
static std::string TwoDatabasesProblem(const std::string& FileName, const std::string& DBType) {
    const auto Source = TDBObjectFactory::CreateLogonOption(DBType);
    const auto Target = TDBObjectFactory::CreateLogonOption(DBType);
    if (!Source || !Target)
        return {};
    // A key either section refuses is named before any logon: the run reads both.
    if (std::string Problem = LoadLogonSection(*Source, FileName, "SourceDB", false);
        !Problem.empty())
        return Problem;
    if (std::string Problem = LoadLogonSection(*Target, FileName, "TargetDB", false);
        !Problem.empty())
        return Problem;
    if (Source->SameDatabaseAs(*Target))
        return {};
    return "The session file " + FileName + " names two databases: " + Source->DescribeDatabase() +
           " in [SourceDB] and " + Target->DescribeDatabase() +
           " in [TargetDB]. Both sides of a run use one logon, so the run stops before it reads "
           "or writes anything: name one database in both sections, or give the logon as "
           "arguments.";
}

/// Why the logon sections of the file cannot go with a logon given on the command line: a key
/// either section refuses, as it would when the logon came from it (its warnings logged), or a
/// section asking for an SSH tunnel, which that logon does not open. Each section is read as its
/// side's logon reads it (DBType empty: no such side); one side's logon serves both when the other
/// has none. Empty when none.
static std::string SectionsBesideCmdLogonProblem(const std::string& FileName,
                                                 const std::string& SourceDBType,
                                                 const std::string& DestDBType) {
    for (const char* Section : {"SourceDB", "TargetDB"}) {
        const std::string& DBType = std::string(Section) == "SourceDB"
                                        ? (SourceDBType.empty() ? DestDBType : SourceDBType)
                                        : (DestDBType.empty() ? SourceDBType : DestDBType);
        if (DBType.empty() || !FileHasSection(FileName, Section))
            continue;
        const auto Option = TDBObjectFactory::CreateLogonOption(DBType);
        if (!Option)
            continue;
        if (std::string Problem = LoadLogonSection(*Option, FileName, Section, true);
            !Problem.empty())
            return Problem;
        if (Option->UseSSH)
            return "Invalid setting in session file " + FileName + ", section [" + Section +
                   "]: UseSSH=1 asks for an SSH tunnel, which a logon given on the command line "
                   "does not open: the run would connect straight to the database. Give the "
                   "logon in the session file, or set UseSSH=0.";
    }
    return {};
}

std::string LogonSectionsProblem(const std::string& FileName, const std::string& DBType,
                                 bool CmdLogon) {
    if (CmdLogon)
        return SectionsBesideCmdLogonProblem(FileName, DBType, DBType);
    const bool Source = FileHasSection(FileName, "SourceDB");
    const bool Target = FileHasSection(FileName, "TargetDB");
    if (Source && Target)
        return TwoDatabasesProblem(FileName, DBType);
    if (!Source && !Target)
        return {};
    // One section: the one the logon of both sides reads, checked as it reads it.
    const auto Option = TDBObjectFactory::CreateLogonOption(DBType);
    return Option ? LoadLogonSection(*Option, FileName, Source ? "SourceDB" : "TargetDB", false)
                  : std::string();
}

bool TDBConvertCmdLineProcessor::HasSessionSection(const std::string& Section) const {
    return FileHasSection(FSessionFile, Section);
}

bool TDBConvertCmdLineProcessor::Logon(const std::string& LogonFile) {
    if (!FSourceDBObjectFactory && !FDestDBObjectFactory)
        return true;
    const std::string& File = LogonFile.empty() ? FSessionFile : LogonFile;
    const auto HasSessionSection = [&File](const char* Section) {
        return FileHasSection(File, Section);
    };
    std::string Step;
    // The section the source side logged on with, if any.
    std::string SourceSection;
    try {
        bool Result = false;
        Step = "SuitedCmdLogon";
        const bool FromCmdLine = HasCmdLogonValues();
        // A password given without a database serves the session file's logon: the file should
        // not store one.
        std::string GivenPassword;
        if (!FromCmdLine) {
            GivenPassword = TrimControls(FParams.Value("oracle_password"));
            if (GivenPassword.empty())
                GivenPassword = TrimControls(FParams.Value("password"));
        }
        Step = "SameDatabaseOfBothSides";
        if (!FromCmdLine && FSourceDBObjectFactory == FDestDBObjectFactory &&
            HasSessionSection("SourceDB") && HasSessionSection("TargetDB"))
            if (const std::string Problem =
                    LogonSectionsProblem(File, FSourceDBObjectFactory->GetDBType(), false);
                !Problem.empty()) {
                Logger().Error(Problem);
                return false;
            }
        if (FSourceDBObjectFactory) {
            Step = "PrepareForSourceDBCmdLine";
            PrepareForSourceDBCmdLine();
            TDBLogon& DBLogon = *FSourceDBObjectFactory->GetDBLogon();
            if (FromCmdLine) {
                Step = "SourceDBObjectFactory.GetDBLogon.CmdLogon";
                Result = DBLogon.CmdLogon(FParams);
            } else if (HasSessionSection("SourceDB")) {
                Step = "SourceDBObjectFactory.GetDBLogon.IniLogon SourceDB";
                SourceSection = "SourceDB";
                Result = DBLogon.IniLogon(File, "SourceDB", true, GivenPassword);
            } else if (FSourceDBObjectFactory == FDestDBObjectFactory &&
                       HasSessionSection("TargetDB")) {
                Step = "SourceDBObjectFactory.GetDBLogon.IniLogon TargetDB";
                SourceSection = "TargetDB";
                Result = DBLogon.IniLogon(File, "TargetDB", true, GivenPassword);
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
                // A section the source side logged on with has said its warnings already.
                Result =
                    DBLogon.IniLogon(File, "TargetDB", SourceSection != "TargetDB", GivenPassword);
            } else {
                Logger().Error("Can not logon Target DB, no cmd params, no ini values.");
                return false;
            }
        }
        return Result;
    } catch (const std::exception& Error) {
        // A side that failed to log on fails the run, even when the other side made it. A
        // setting of the session refused is said alone, in the user's words: the step is ours.
        const std::string What = Error.what();
        // A logon the stop gave up is the stop itself: the caller's stop line says it.
        if (StopThatEnded(Error) != 0) {
            if (const std::string Place = StopPlace(Error); !Place.empty())
                Logger().Info(Place);
            else
                Logger().Debug(What);
            return false;
        }
        if (!What.starts_with("Invalid setting in session file "))
            Logger().Error("Can not logon, Step: " + Step);
        Logger().Error(What);
        return false;
    }
}

// ---- Runs ---------------------------------------------------------------------------------------

bool TDBConvertCmdLineProcessor::IsConnectionAlive() const {
    for (TDBObjectFactory* Side : {FSourceDBObjectFactory, FDestDBObjectFactory}) {
        if (!Side)
            continue;
        db::Connection* Connection = Side->GetConnection();
        if (!Connection || !Connection->Connected())
            return false;
        // A server that went away between two sessions shows only when it is asked something.
        try {
            Connection->ExecSQL("select 1 from dual");
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void TDBConvertCmdLineProcessor::LogLogon() {
    TDBObjectFactory* Side = FSourceDBObjectFactory ? FSourceDBObjectFactory : FDestDBObjectFactory;
    if (!Side)
        return;
    // Every run names the database it reads from and writes to; a network alias also names the
    // address it led to.
    const TDBLogon& DBLogon = *Side->GetDBLogon();
    std::string Text = DBLogon.GetLogonText();
    if (const db::Connection* Connection = Side->GetConnection();
        Connection && !DBLogon.IsThroughTunnel()) {
        const std::string Address = Connection->ReachedAddress();
        if (!Address.empty() && Address != Connection->Server())
            Text += " (" + Address + ")";
    }
    Logger().Info("Logged on to " + Text + ".");
}

void TDBConvertCmdLineProcessor::LogLostTunnel() {
    TDBObjectFactory* Side = FSourceDBObjectFactory ? FSourceDBObjectFactory : FDestDBObjectFactory;
    if (Side && Side->GetDBLogon()->HasLostTunnel())
        Logger().Error("The SSH tunnel closed during the session: the database connection to " +
                       Side->GetDBLogon()->GetLogonText() +
                       " ended with it (the SSH server ended the SSH session or could no longer "
                       "be reached).");
}

/// Closes the connections of both sides (and their tunnels); the next logon starts afresh.
static void DisconnectSides(TDBObjectFactory* Source, TDBObjectFactory* Dest) {
    for (TDBObjectFactory* Side : {Source, Dest})
        if (Side) {
            try {
                Side->GetDBLogon()->Disconnect();
            } catch (const std::exception&) {
                // A connection that is already gone has nothing left to close.
            }
        }
}

bool TDBConvertCmdLineProcessor::LogonForWorkspaceSession(bool PerSessionLogon, bool First) {
    if (!FSourceDBObjectFactory && !FDestDBObjectFactory)
        return true;
    if (!PerSessionLogon) {
        if (First || IsConnectionAlive())
            return true;
        Logger().Info("The connection to the database was lost: logging on again for the session " +
                      FSessionFile + ".");
    }
    DisconnectSides(FSourceDBObjectFactory, FDestDBObjectFactory);
    if (!Logon(PerSessionLogon ? FSessionFile : FLogonFile)) {
        Logger().Error("Can not log on for the session " + FSessionFile + ".");
        return false;
    }
    LogLogon();
    return true;
}

bool TDBConvertCmdLineProcessor::ReadWorkspace() {
    // Every line is understood before the first session runs: a list read wrong would run other
    // sessions than the user listed.
    std::vector<std::string>& SessionFiles = FWorkspaceSessions;
    SessionFiles.clear();
    try {
        std::string Problems;
        for (const auto& Line : ReadWorkspaceLines(FWorkspaceFile)) {
            std::string Problem;
            SessionFiles.push_back(ResolveWorkspaceLine(FWorkspaceFile, Line, &Problem));
            if (!Problem.empty() && Problems.empty())
                Problems = "The workspace file " + FWorkspaceFile + " is not run: " + Problem + ".";
        }
        if (!Problems.empty())
            throw EKestrova(Problems);
        // A run of nothing is no success.
        if (SessionFiles.empty())
            throw EKestrova("The workspace file " + FWorkspaceFile +
                            " holds no session: it lists one session file a line (empty lines "
                            "name none).");
        // A session that would write over another session of the list, its own session file or
        // the workspace file, or read one as rows, spoils the workspace itself: it is judged
        // whole, before the sessions ahead of it run and leave their changes behind.
        std::string Clashes;
        size_t ClashCount = 0;
        for (const std::string& SessionFile : SessionFiles) {
            if (!FileExists(SessionFile) || !RunFileProblem("session", SessionFile).empty() ||
                !FSessionObjectFactory || !FSessionObjectFactory->IsSessionFileExt(SessionFile))
                continue;
            std::string Problem;
            try {
                Problem = OwnRunFileClash(SessionFile, /*WithLog=*/false);
                if (Problem.empty())
                    Problem = OtherSessionClash(SessionFile);
            } catch (const std::exception&) {
                // A session that cannot be read is refused at its own turn, alone.
                continue;
            }
            if (!Problem.empty() && ++ClashCount <= 20)
                Clashes += "\n  session file " + SessionFile + ", section [" +
                           TConvertTypeOptions::GetSessionSection(SessionFile) + "]: " + Problem;
        }
        if (ClashCount > 20)
            Clashes += "\n  and " + std::to_string(ClashCount - 20) + " more.";
        if (ClashCount > 0)
            throw EKestrova("The workspace file " + FWorkspaceFile +
                            " is not run: its sessions name each other's session files (or "
                            "their own, or the workspace file), so running them in turn would "
                            "change the tasks it lists. No session was run." +
                            Clashes);
    } catch (const EKestrova& Error) {
        Logger().Error(Error.what());
        NoteRunFailed();
        return false;
    }
    return true;
}

void TDBConvertCmdLineProcessor::ExecuteWorkspace(bool PerSessionLogon) {
    if (!FileExists(FWorkspaceFile)) {
        Logger().Error("workspace file: " + EscapeBytesForMessage(FWorkspaceFile) + " not exists.");
        NoteRunFailed();
        return;
    }
    if (FWorkspaceFile != std::exchange(FFirstLineFile, std::string()))
        Logger().Info(FWorkspaceFile);
    const std::vector<std::string> SessionFiles = std::move(FWorkspaceSessions);
    // Each session succeeds or fails on its own; the log ends naming those that did not succeed.
    std::vector<std::string> Failed, Partly, NotRun;
    size_t Sessions = 0, Ran = 0;
    bool First = true;
    for (const auto& SessionFile : SessionFiles) {
        ++Sessions;
        FSessionFile = SessionFile;
        // A stop request ends the workspace as well as the session it arrived in.
        if (RunStopSignal().load() != 0) {
            NotRun.push_back(FSessionFile);
            continue;
        }
        TSessionRunResult Result = TSessionRunResult::RunFailed;
        try {
            Result = RunSession([&] {
                const bool LoggedOn = LogonForWorkspaceSession(PerSessionLogon, First);
                First = false;
                return LoggedOn;
            });
        } catch (const std::exception& Error) {
            Logger().Error(Error.what());
        }
        switch (Result) {
        case TSessionRunResult::Succeeded:
            ++Ran;
            break;
        case TSessionRunResult::ItemsFailed:
            ++Ran;
            Partly.push_back(FSessionFile);
            break;
        case TSessionRunResult::RunFailed:
            Failed.push_back(FSessionFile);
            break;
        }
    }
    if (Failed.empty() && Partly.empty() && NotRun.empty())
        return;
    Logger().Error("Workspace " + FWorkspaceFile + ": " + std::to_string(Sessions) + " sessions, " +
                   std::to_string(Ran - Partly.size()) + " succeeded, " +
                   std::to_string(Partly.size()) + " failed in part, " +
                   std::to_string(Failed.size()) + " failed, " + std::to_string(NotRun.size()) +
                   " not run.");
    for (const auto& Name : Partly)
        Logger().Error("Session failed in part: " + Name);
    for (const auto& Name : Failed)
        Logger().Error("Session failed: " + Name);
    for (const auto& Name : NotRun)
        Logger().Error("Session not run: " + Name);
    // Exit status 2 when some sessions ran, 1 when none could.
    if (Ran > 0)
        NoteItemsFailed();
    else
        NoteRunFailed();
}

void TDBConvertCmdLineProcessor::ExecuteSession() {
    switch (RunSession(nullptr)) {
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

TSessionRunResult TDBConvertCmdLineProcessor::RunSession(const std::function<bool()>& BeforeRun) {
    if (const std::string Problem = RunFileProblem("session", FSessionFile); !Problem.empty()) {
        Logger().Error(Problem);
        return TSessionRunResult::RunFailed;
    }
    if (!FileExists(FSessionFile)) {
        Logger().Error("session file: " + EscapeBytesForMessage(FSessionFile) + " not exists.");
        return TSessionRunResult::RunFailed;
    }
    // The session of a run of one session was named by the log's first line.
    if (FSessionFile != std::exchange(FFirstLineFile, std::string()))
        Logger().Info(FSessionFile);
    if (!FSessionObjectFactory)
        throw EKestrova("No session object factory is set.");
    if (!FSessionObjectFactory->IsSessionFileExt(FSessionFile)) {
        const std::string Ext = ExtractFileExt(FSessionFile);
        Logger().Error("invalid session file: " + FSessionFile + " (" +
                       (Ext.empty() ? std::string("it has no extension")
                                    : "its extension \"" + Ext + "\" names no task kind") +
                       "; a session file's extension, in any letter case, names its kind: " +
                       FSessionObjectFactory->SessionFileExtsText() + ")");
        return TSessionRunResult::RunFailed;
    }
    // Before the session's own logon (in a workspace, each session logs on in its turn).
    try {
        if (const std::string Problem = KeysProblemBeforeLogon(FSessionFile); !Problem.empty()) {
            Logger().Error(Problem);
            return TSessionRunResult::RunFailed;
        }
    } catch (const EStopRequested& Error) {
        Logger().Debug(Error.what());
        NoteStoppedBeforeItems(RunStopSignal().load(), BeforeLogonChecks);
        return TSessionRunResult::ItemsFailed;
    }
    // With the logon given as arguments the session's logon sections are not used, yet each of
    // their lines is read: a key refused there is refused before anything is changed.
    if (HasCmdLogonValues())
        if (const std::string Problem = SectionsBesideCmdLogonProblem(
                FSessionFile,
                FSourceDBObjectFactory ? FSourceDBObjectFactory->GetDBType() : std::string(),
                FDestDBObjectFactory ? FDestDBObjectFactory->GetDBType() : std::string());
            !Problem.empty()) {
            Logger().Error(Problem);
            return TSessionRunResult::RunFailed;
        }
    if (BeforeRun && !BeforeRun())
        return TSessionRunResult::RunFailed;
    TConvertSessionCmdHandler Handler(*FSessionObjectFactory);
    try {
        const TSessionRunResult Result = Handler.Execute(FSessionFile, FLogFile);
        if (Result != TSessionRunResult::Succeeded)
            LogLostTunnel();
        return Result;
    } catch (const std::exception& Error) {
        // Opening the session (its sources looked at, rows counted) was given up for a stop.
        const int Signal = StopThatEnded(Error);
        if (Signal == 0)
            throw;
        // The statement the stop cancelled is the stop itself: its line below says it.
        if (const std::string Place = StopPlace(Error); !Place.empty())
            Logger().Info(Place);
        else
            Logger().Debug(Error.what());
        NoteStoppedBeforeItems(Signal, "the preparation of the session");
        return TSessionRunResult::ItemsFailed;
    }
}

bool TDBConvertCmdLineProcessor::ReadAndCheckScript() {
    static const std::pair<const char*, const char*> SqlArgs[] = {
        {"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
    FSqlFile.clear();
    for (const auto& [Name, Target] : SqlArgs) {
        FSqlFile = GetParam(Name);
        if (FSqlFile.empty())
            continue;
        FSqlTarget = Target;
        break;
    }
    if (FSqlFile.empty())
        return true;
    Logger().Info("start execute sql.");
    if (!LogTookFirstLine("it runs the script")) {
        NoteRunFailed();
        return false;
    }
    try {
        std::string Bytes;
        if (!ReadFileIfExists(FSqlFile, Bytes))
            throw EInOutError("sql file: " + EscapeBytesForMessage(FSqlFile) + " not exists.");
        FScriptText = ScriptText(FSqlFile, std::move(Bytes), GetParam("sql_encoding"));
        FScriptChecked = CheckScript(FScriptText);
    } catch (const std::exception& Error) {
        ReportScriptFault(Error);
    }
    if (!FScriptChecked)
        Logger().Info("end execute sql.");
    return FScriptChecked;
}

void TDBConvertCmdLineProcessor::ReportScriptFault(const std::exception& Error) {
    if (const int Signal = StopThatEnded(Error); Signal != 0) {
        if (const std::string Place = StopPlace(Error); !Place.empty())
            Logger().Info(Place);
        else
            Logger().Debug(Error.what());
        Logger().Info("Stopped by " + SignalName(Signal) + " before the script " + FSqlFile +
                      " ran: no statement was sent to the database.");
        NoteItemsFailed();
    } else {
        Logger().Error(std::string("exception: ") + Error.what());
        NoteRunFailed();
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
    try {
        RunScript(*Side);
    } catch (const std::exception& Error) {
        ReportScriptFault(Error);
    }
    Logger().Info("end execute sql.");
}

// ---- SQL scripts --------------------------------------------------------------------------------

namespace {

/// "statement 3", "statements 3 to 7".
std::string StatementRange(size_t First, size_t Last) {
    return First == Last ? "statement " + std::to_string(First)
                         : "statements " + std::to_string(First) + " to " + std::to_string(Last);
}

/// What became of the statements before Number (1-based among the statements sent) and after
/// it, Number itself told by the caller: "Statements 1 to 4 ran and are committed; statements 6
/// to 9 were not run."
std::string RanAndNotRun(size_t Ran, size_t NotRunFrom, size_t Total, bool Committed) {
    std::string Text;
    if (Ran == 0)
        Text = "No statement ran before it";
    else
        Text = (Ran == 1 ? std::string("Statement 1 ran")
                         : "Statements 1 to " + std::to_string(Ran) + " ran") +
               (Committed ? (Ran == 1 ? " and is committed" : " and are committed")
                          : ", in a transaction of the script's own that was rolled back");
    if (NotRunFrom <= Total)
        Text += "; " + StatementRange(NotRunFrom, Total) +
                (NotRunFrom == Total ? " was" : " were") + " not run.";
    else
        Text += "; no statement was left.";
    return Text;
}

/// Whether EXIT (or QUIT) with these words is carried out: it only ends the script, committing
/// what ran, with the run's own exit status.
bool IsPlainExit(const std::string& Text) {
    std::vector<std::string> Words;
    std::string Word;
    for (const char Ch : Text + " ") {
        if (std::isspace(static_cast<unsigned char>(Ch)) || Ch == ';') {
            if (!Word.empty())
                Words.push_back(AsciiUpper(Word));
            Word.clear();
        } else {
            Word += Ch;
        }
    }
    for (size_t Index = 1; Index < Words.size(); ++Index)
        if (Words[Index] != "SUCCESS" && Words[Index] != "COMMIT")
            return false;
    return true;
}

/// "1, 5, 9" of the first Lines of Count, then "and N more".
std::string LineList(const std::vector<int>& Lines, size_t Count) {
    std::string Text;
    for (size_t Index = 0; Index < Lines.size(); ++Index)
        Text += (Index ? ", " : "") + std::to_string(Lines[Index]);
    if (Count > Lines.size())
        Text += " and " + std::to_string(Count - Lines.size()) + " more";
    return Text;
}

} // namespace

void TDBConvertCmdLineProcessor::ReportScriptConnectionLost(const db::EDatabaseError& Error,
                                                            size_t Number, size_t Total, int Line,
                                                            size_t CommittedThrough) {
    std::string Shown = Error.Statement.substr(0, 200);
    std::replace_if(
        Shown.begin(), Shown.end(), [](char Ch) { return Ch == '\r' || Ch == '\n'; }, ' ');
    if (Error.Statement.size() > 200)
        Shown += "...";
    std::string Text = "The connection to the database was lost during statement " +
                       std::to_string(Number) + " of " + std::to_string(Total) + " (line " +
                       std::to_string(Line) + "): " + Shown +
                       "\nWhether that statement took effect is not known: look at its table. ";
    if (CommittedThrough + 1 >= Number) {
        Text += RanAndNotRun(Number - 1, Number + 1, Total, /*Committed=*/true);
    } else {
        // The statements of a transaction the script opened and had not committed end with the
        // session: the server rolls them back.
        Text +=
            (CommittedThrough == 0
                 ? std::string("No statement is committed")
                 : (CommittedThrough == 1 ? std::string("Statement 1 ran and is committed")
                                          : "Statements 1 to " + std::to_string(CommittedThrough) +
                                                " ran and are committed")) +
            "; " + StatementRange(CommittedThrough + 1, Number - 1) +
            " ran in a transaction of the script's own that the server rolled back with the "
            "lost session";
        Text += Number < Total ? "; " + StatementRange(Number + 1, Total) +
                                     (Number + 1 == Total ? " was" : " were") + " not run."
                               : "; no statement was left.";
    }
    Logger().Error(Error.what());
    Logger().Error(Text);
    NoteItemsFailed();
}

namespace {

/// A statement as a refusal shows it: its first 100 bytes.
std::string ShownStatement(const std::string& Text) {
    return Text.size() > 100 ? Text.substr(0, 100) + "..." : Text;
}

/// Whether the statement ends, marks or sets up a transaction (ROLLBACK, SAVEPOINT, SET
/// TRANSACTION, SET CONSTRAINTS), holds a lock until its end (LOCK TABLE) or turns off the commit
/// after each statement (SET AUTOCOMMIT): each statement of a script is committed as soon as it
/// has run, so these would do nothing while the run said it succeeded. A COMMIT does what the run
/// does anyway.
bool IsScriptTransactionControl(const std::string& Text) {
    const std::string Kind = db::TransactionControlKind(Text);
    return !Kind.empty() && Kind != "COMMIT";
}

} // namespace

bool TDBConvertCmdLineProcessor::CheckScript(const std::string& Text) {
    db::ScriptSplitWork Work;
    db::ScriptSplitOptions Options;
    Options.SeeStop = true;
    Options.Work = &Work;
    Options.RefuseUnclosed = true;
    // The first reading: counts, and the client commands, all of them understood or refused
    // before any statement is sent.
    size_t SqlCount = 0;
    size_t Total = 0;
    size_t RunEnd = static_cast<size_t>(-1);
    std::string EndWord;
    int EndLine = 0;
    size_t RefusalCount = 0;
    std::vector<std::string> Refusals;
    size_t UndoCount = 0;
    std::vector<std::string> Undos;
    struct Passed {
        std::string Word;
        std::vector<int> Lines;
        size_t Count = 0;
    };
    std::vector<Passed> PassedOver;
    std::string Unterminated;
    size_t Index = 0;
    // Substitution variables a script tool with DEFINE on (its default) would replace: this
    // program sends the text as written, so such a script would store another value.
    db::SubstitutionSettings Substitution;
    size_t VariableCount = 0;
    std::vector<std::string> Variables;
    // A refusal among the first 20 shown; the others counted.
    const auto Refuse = [&](const std::string& Line) {
        if (++RefusalCount <= 20)
            Refusals.push_back(Line);
    };
    Options.RepeatLine = [&](int Line) {
        if (RunEnd == static_cast<size_t>(-1))
            Refuse("line " + std::to_string(Line) +
                   ": the \"/\" line after a statement that \";\" ended already runs that "
                   "statement again in a script tool, which this program does not do: remove "
                   "the \"/\" line, or the \";\" before it.");
    };
    try {
        db::ForEachScriptStatement(Text, Options, [&](db::ScriptStatement& Statement) {
            const size_t At = Index++;
            const bool Ended = RunEnd != static_cast<size_t>(-1);
            if (!Ended && IsScriptTransactionControl(Statement.Text)) {
                if (++UndoCount <= 20)
                    Undos.push_back("line " + std::to_string(Statement.Line) + ": \"" +
                                    ShownStatement(Statement.Text) + "\"");
                return true;
            }
            if (!Statement.ClientCommand) {
                if (!Ended && Statement.CommandInside)
                    Refuse("line " + std::to_string(Statement.CommandLineInside) +
                           ": the client command " + Statement.CommandInside->Word +
                           " stands inside the statement that begins on line " +
                           std::to_string(Statement.Line) + " (\"" +
                           ShownStatement(Statement.Text.substr(0, Statement.Text.find('\n'))) +
                           "\"), which has no \";\" before it: a script tool carries it out "
                           "there, this program would send it as part of the statement; end "
                           "the statement with \";\" before it.");
                if (!Ended)
                    for (const db::SubstitutionReference& Variable :
                         db::SubstitutionReferences(Statement.Text, Substitution))
                        if (++VariableCount <= 20) {
                            const std::string_view Before =
                                std::string_view(Statement.Text).substr(0, Variable.Offset);
                            Variables.push_back(
                                "line " +
                                std::to_string(Statement.Line +
                                               std::count(Before.begin(), Before.end(), '\n')) +
                                ": " + EscapeBytesForMessage(Variable.Written));
                        }
                ++SqlCount;
                Total += Ended ? 0 : 1;
                if (!Ended && Statement.Unterminated)
                    Unterminated = "line " + std::to_string(Statement.Line) + " (\"" +
                                   ShownStatement(Statement.Text) + "\")";
                return true;
            }
            if (Ended || !Statement.Command)
                return true;
            const db::ClientCommandWord& Command = *Statement.Command;
            if (Command.Use == db::ClientCommandUse::Run && IsPlainExit(Statement.Text)) {
                RunEnd = At;
                EndWord = Command.Word;
                EndLine = Statement.Line;
                return true;
            }
            if (std::string_view(Command.Word) == "SET") {
                // A value the script tool refuses leaves its prefix as it was: the variables
                // after the line are still replaced there.
                std::string Why;
                db::ApplySubstitutionSetting(Statement.Text, Substitution, &Why);
                if (!Why.empty()) {
                    Refuse("line " + std::to_string(Statement.Line) + ": \"" +
                           ShownStatement(Statement.Text) + "\" is refused by a script tool (" +
                           Why + "), which keeps " +
                           (Substitution.Prefix ? std::string("the prefix ") + Substitution.Prefix
                                                : std::string("substitution off")) +
                           ": give SET DEFINE OFF, ON, or a character other than a letter, "
                           "digit or blank.");
                    return true;
                }
            }
            if (Command.Use == db::ClientCommandUse::PassedOver) {
                auto Found =
                    std::find_if(PassedOver.begin(), PassedOver.end(),
                                 [&](const Passed& Item) { return Item.Word == Command.Word; });
                if (Found == PassedOver.end())
                    Found = PassedOver.insert(PassedOver.end(), {Command.Word, {}, 0});
                if (Found->Lines.size() < 10)
                    Found->Lines.push_back(Statement.Line);
                ++Found->Count;
                return true;
            }
            if (RefusalCount >= 20) {
                ++RefusalCount;
                return true;
            }
            const std::string Shown = ShownStatement(Statement.Text);
            const std::string Why = Command.Use == db::ClientCommandUse::Run
                                        ? "this program ends a script at a plain EXIT (or EXIT "
                                          "SUCCESS, EXIT COMMIT) and exits with its own status"
                                        : Command.Why;
            Refuse("line " + std::to_string(Statement.Line) + ": the client command " +
                   Command.Word + " (\"" + Shown + "\") is not carried out: " + Why + ".");
            return true;
        });
    } catch (const db::EScriptUnclosed& Unclosed) {
        Logger().Error("The script " + FSqlFile + " is refused: " + Unclosed.what() +
                       " No statement was sent to the database.");
        NoteRunFailed();
        return false;
    } catch (const EStopRequested& Stop) {
        Logger().Info(Stop.what());
        Logger().Info("Stopped by " + SignalName(RunStopSignal().load()) + " while the script " +
                      FSqlFile +
                      " was split into statements: no statement was sent to the database.");
        NoteItemsFailed();
        return false;
    }
    Logger().Info("The script " + FSqlFile + " holds " + std::to_string(SqlCount) +
                  (SqlCount == 1 ? " statement on " : " statements on ") +
                  std::to_string(Work.Lines) + (Work.Lines == 1 ? " line (" : " lines (") +
                  std::to_string(Text.size()) + " bytes); splitting it scanned " +
                  std::to_string(Work.BytesScanned) + " bytes.");
    // The whole script refused, with the first lines that made it so and how many more.
    const auto RefuseScript = [&](std::string Message, const std::vector<std::string>& Lines,
                                  size_t Count) {
        for (const std::string& Line : Lines)
            Message += "\n  " + Line;
        if (Count > Lines.size())
            Message += "\n  and " + std::to_string(Count - Lines.size()) + " more.";
        Logger().Error(Message);
        NoteRunFailed();
        return false;
    };
    // A script tool leaves a last statement without its terminator unrun (it waits for one), as
    // a literal never closed would be: which of the two the author meant cannot be told.
    if (!Unterminated.empty()) {
        Logger().Error("The script " + FSqlFile + " is refused: its last statement, at " +
                       Unterminated +
                       ", has no terminator: end it with \";\", or a PL/SQL block with a line "
                       "holding only \"/\". No statement was sent to the database.");
        NoteRunFailed();
        return false;
    }
    if (UndoCount > 0)
        return RefuseScript("The script " + FSqlFile +
                                " is refused: each of its statements is committed as soon as it "
                                "has run, so a ROLLBACK, a SAVEPOINT, SET TRANSACTION, SET "
                                "CONSTRAINTS, LOCK TABLE or SET AUTOCOMMIT in it would have no "
                                "effect; put the statements that stand or fall "
                                "together into one BEGIN ... END; block. No statement was sent "
                                "to the database.",
                            Undos, UndoCount);
    if (RefusalCount > 0)
        return RefuseScript("The script " + FSqlFile + " is refused: it holds " +
                                std::to_string(RefusalCount) + " client command" +
                                (RefusalCount == 1 ? "" : "s") +
                                " this program does not carry out. No statement was sent to the "
                                "database.",
                            Refusals, RefusalCount);
    if (VariableCount > 0)
        return RefuseScript(
            "The script " + FSqlFile + " is refused: it holds " + std::to_string(VariableCount) +
                " substitution variable" + (VariableCount == 1 ? "" : "s") +
                ", which a script tool with DEFINE on (its default) asks for and replaces, while "
                "this program would store them as written: put SET DEFINE OFF before them to "
                "keep them as written. No statement was sent to the database.",
            Variables, VariableCount);
    if (!PassedOver.empty()) {
        std::string Message = "Passed over, as they change no data: ";
        for (size_t Item = 0; Item < PassedOver.size(); ++Item)
            Message += (Item ? "; " : "") + PassedOver[Item].Word + " (line" +
                       (PassedOver[Item].Count == 1 ? " " : "s ") +
                       LineList(PassedOver[Item].Lines, PassedOver[Item].Count) + ")";
        Logger().Log(LogLevelWarn, Message + ".");
    }
    if (RunEnd != static_cast<size_t>(-1)) {
        const size_t After = SqlCount - Total;
        Logger().Info("The script ends at its " + EndWord + " on line " + std::to_string(EndLine) +
                      (After == 0 ? std::string(".")
                                  : ": the " + std::to_string(After) + " statement" +
                                        (After == 1 ? "" : "s") + " after it " +
                                        (After == 1 ? "is" : "are") + " not run."));
    }

    FScriptTotal = Total;
    FScriptRunEnd = RunEnd;
    return true;
}

void TDBConvertCmdLineProcessor::RunScript(TDBObjectFactory& Side) {
    const std::string& Text = FScriptText;
    const size_t Total = FScriptTotal;
    const size_t RunEnd = FScriptRunEnd;
    db::Connection* Connection = Side.GetConnection();
    db::Script Script(Connection);
    size_t Done = 0;
    size_t Number = 0; // of the statement at hand, among the statements sent
    int Line = 0;
    size_t StoppedAt = 0;
    Script.BeforeStatement = [&](const db::ScriptStatement&, int) {
        if (RunStopSignal().load() == 0)
            return true;
        StoppedAt = Number;
        return false;
    };
    // Statements 1 to CommittedThrough are committed: each one that ended outside a transaction
    // of the script's own, and all before it.
    size_t CommittedThrough = 0;
    Script.AfterExecute = [&](const db::ScriptStatementResult&) {
        ++Done;
        if (!Connection || !Connection->InTransaction())
            CommittedThrough = Number;
    };
    // Outside a transaction of the script's own, each statement that ran is committed; one left
    // open by a stop is rolled back, and said so.
    const auto Committed = [&] {
        if (!Connection || !Connection->Connected() || !Connection->InTransaction())
            return true;
        Connection->Rollback();
        return false;
    };
    // The second reading runs each statement as it is found.
    size_t Index = 0;
    try {
        db::ForEachScriptStatement(Text, {}, [&](db::ScriptStatement& Statement) {
            const size_t At = Index++;
            if (At == RunEnd)
                return false;
            if (Statement.ClientCommand)
                return true;
            ++Number;
            Line = Statement.Line;
            return Script.ExecuteStatement(Statement, static_cast<int>(At));
        });
        ReconnectIfDBF(Connection);
    } catch (const db::EDatabaseError& Error) {
        const int Signal = StopThatEnded(Error);
        if (Signal == 0 && (Error.IsConnectionLost() || !Connection || !Connection->Connected())) {
            ReportScriptConnectionLost(Error, Number, Total, Line, CommittedThrough);
            return;
        }
        if (Signal == 0) {
            Logger().Error("exception: " +
                           db::ScriptFailureText(Error.what(), Error.Statement, Line,
                                                 static_cast<int>(Number), static_cast<int>(Total),
                                                 Connection && !Connection->InTransaction()));
            NoteRunFailed();
            return;
        }
        const bool Lost = !Connection || !Connection->Connected();
        // The server's cancel (ORA-01013) is the stop itself: its line below says it alone, as a
        // task's stop does.
        if (const std::string Place = StopPlace(Error); !Place.empty())
            Logger().Info(Place);
        else
            Logger().Debug(Error.what());
        Logger().Info(
            "Stopped by " + SignalName(Signal) + " during statement " + std::to_string(Number) +
            " of " + std::to_string(Total) + " (line " + std::to_string(Line) + "): " +
            (Lost ? "the server did not answer the cancel and the connection was closed, so "
                    "whether that statement took effect is not known: look at its table. "
                  : "the server cancelled it, so what it did is undone. ") +
            RanAndNotRun(Number - 1, Number + 1, Total, Lost || Committed()));
        NoteItemsFailed();
        return;
    }
    const int Signal = RunStopSignal().load();
    if (StoppedAt > 0) {
        Logger().Info("Stopped by " + SignalName(Signal) + " before statement " +
                      std::to_string(StoppedAt) + " of " + std::to_string(Total) + " (line " +
                      std::to_string(Line) + "). " +
                      RanAndNotRun(StoppedAt - 1, StoppedAt, Total, Committed()));
        NoteItemsFailed();
    } else if (Signal != 0) {
        // The stop came while the last statement ran, and the server finished it.
        Logger().Info("Stopped by " + SignalName(Signal) +
                      " during the last statement, which the " +
                      "server had finished: " + RanAndNotRun(Done, Total + 1, Total, Committed()));
        NoteItemsFailed();
    }
}
