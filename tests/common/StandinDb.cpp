// Reader of the stand-in database's env file, written by tests/support/standin_db_fixture.sh.
#include "tests/common/StandinDb.h"

#include "tests/common/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace testsupport {

std::string StandinDb::ServerText() const {
    return Host + ":" + std::to_string(Port) + ":" + Sid;
}

int RunTaskAsFirstUser(const StandinDb& Db, const std::string& Program, const std::string& Folder,
                       const std::string& Task, const std::string& LogFile) {
    // RunCommand overwrites this with the shell's exit status. A failed cd also ends up there,
    // since && then keeps the program from starting.
    int Exit = -1;
    RunCommand("cd " + ShellQuoted(Folder) + " && " + ShellQuoted(Program) + " " +
                   ShellQuoted("oracle_username=" + Db.User) + " " +
                   ShellQuoted("oracle_password=" + Db.Password) + " " +
                   ShellQuoted("oracle_database=" + Db.ServerText()) + " " +
                   ShellQuoted("session=" + Task) + " " + ShellQuoted("logfile=" + LogFile) +
                   " >/dev/null 2>&1",
               &Exit);
    return Exit;
}

std::string StandinDbEnvFile() {
    // A variable that is set but empty counts as unset.
    if (const char* FromEnvironment = std::getenv("KESTROVA_STANDIN_DB_ENV");
        FromEnvironment && *FromEnvironment)
        return FromEnvironment;
#ifdef KESTROVA_STANDIN_DB_ENV_FILE
    return KESTROVA_STANDIN_DB_ENV_FILE;
#else
    return "standin-db.env";
#endif
}

static std::map<std::string, std::string> ReadKeyValues(std::ifstream& In) {
    std::map<std::string, std::string> Values;
    std::string Line;
    while (std::getline(In, Line)) {
        // Without this, a file with CRLF line ends would leave the CR in the value, and a port
        // read as "5432\r" would fail the whole-text check in FindStandinDb.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.empty() || Line[0] == '#')
            continue;
        // The first '=' splits the line, so a value may hold more of them: A=b=c gives A the value
        // b=c. A later line with the same key replaces the earlier one.
        size_t Equals = Line.find('=');
        if (Equals == std::string::npos)
            continue;
        Values[Line.substr(0, Equals)] = Line.substr(Equals + 1);
    }
    return Values;
}

std::optional<StandinDb> FindStandinDb() {
    const std::string FileName = StandinDbEnvFile();
    std::ifstream In(FileName);
    if (!In)
        return std::nullopt;
    std::map<std::string, std::string> Values = ReadKeyValues(In);
    // An empty value counts as missing here, while Optional gives an empty string for both.
    auto Required = [&](const std::string& Key) {
        auto Found = Values.find(Key);
        if (Found == Values.end() || Found->second.empty())
            throw std::runtime_error(FileName + ": " + Key + " is missing");
        return Found->second;
    };
    auto Optional = [&](const std::string& Key) {
        auto Found = Values.find(Key);
        return Found == Values.end() ? std::string() : Found->second;
    };
    StandinDb Db;
    Db.Host = Required("KESTROVA_DB_HOST");
    const std::string PortText = Required("KESTROVA_DB_PORT");
    try {
        size_t Used = 0;
        // stoi stops at the first character that is no digit, so Used is compared with the full
        // length: "5432x" uses 4 of 5 characters and is refused. What stoi throws for no number or
        // too large a one is a logic_error too, so one handler covers all cases.
        Db.Port = std::stoi(PortText, &Used);
        if (Used != PortText.size() || Db.Port <= 0 || Db.Port > 65535)
            throw std::invalid_argument(PortText);
    } catch (const std::logic_error&) {
        throw std::runtime_error(FileName + ": KESTROVA_DB_PORT is not a port: " + PortText);
    }
    Db.Sid = Required("KESTROVA_DB_SID");
    Db.Dir = Optional("KESTROVA_DB_DIR");
    Db.User = Optional("KESTROVA_DB_USER");
    Db.Password = Optional("KESTROVA_DB_PASSWORD");
    Db.User2 = Optional("KESTROVA_DB_USER2");
    Db.Password2 = Optional("KESTROVA_DB_PASSWORD2");
    return Db;
}

void StandinDbTest::SetUp() {
    std::optional<StandinDb> Found = FindStandinDb();
    if (!Found)
        KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + StandinDbEnvFile() + " is missing)");
    Db_ = *Found;
}

std::string ShellQuoted(const std::string& Text) {
    std::string Quoted = "'";
    // Nothing but the closing quote is special inside single quotes, so a quote is written as
    // close, escaped quote, reopen: it's becomes 'it'\''s'. Empty text gives '', still one
    // argument.
    for (const char Ch : Text)
        Quoted += Ch == '\'' ? std::string("'\\''") : std::string(1, Ch);
    return Quoted + "'";
}

std::string PsqlProgram() {
    // The search runs once per process, so later changes to STANDIN_DB_PG_BIN have no effect.
    static const std::string Program = [] {
        std::vector<std::string> Folders;
        if (const char* Given = std::getenv("STANDIN_DB_PG_BIN"); Given && *Given)
            Folders.emplace_back(Given);
        Folders.emplace_back("/usr/lib/postgresql/15/bin");
        for (const std::string& Folder : Folders)
            if (::access((Folder + "/psql").c_str(), X_OK) == 0)
                return ShellQuoted(Folder + "/psql");
        return std::string("psql");
    }();
    return Program;
}

std::string StandinPsql(const StandinDb& Db, const std::string& Sql) {
    const auto Quote = ShellQuoted;
    int ExitCode = -1;
    // Standard error is merged into the output so that the exception below can carry psql's
    // message.
    std::string Out =
        RunCommand("PGPASSWORD=" + Quote(Db.Password) + " PGCLIENTENCODING=UTF8 " + PsqlProgram() +
                       " -X -q -A -t -v " + "ON_ERROR_STOP=1 -h " + Quote(Db.Host) + " -p " +
                       std::to_string(Db.Port) + " -U " + Quote(Db.User) + " -d " + Quote(Db.Sid) +
                       " -c " + Quote(Sql) + " 2>&1",
                   &ExitCode);
    if (ExitCode != 0)
        throw std::runtime_error("psql failed on " + Sql + ": " + Out);
    // One line break goes, so no rows and a single empty field both give an empty string.
    if (!Out.empty() && Out.back() == '\n')
        Out.pop_back();
    return Out;
}

} // namespace testsupport
