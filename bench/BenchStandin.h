// The stand-in server of the database benchmarks: the test fixture's (from its env file) or a
// private cluster started with scripts/standin-db and stopped at the end.
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

namespace benchstandin {

struct Server {
    std::string Host;
    std::string Port;
    std::string Sid;
    std::string User = "SCOTT";
    std::string Password = "tiger";
    /// A cluster started by this program, stopped at the end.
    std::string OwnDir;
};

inline Server TheServer;

inline int Run(const std::string& Command) {
    const int Status = std::system(Command.c_str());
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

/// The text as one single-quoted shell word.
inline std::string Quote(const std::string& Text) {
    std::string Result = "'";
    for (const char Ch : Text)
        Result += Ch == '\'' ? std::string("'\\''") : std::string(1, Ch);
    return Result + "'";
}

/// Takes the connection facts from the fixture's env file.
inline void ReadEnvFile(const std::string& FileName) {
    std::ifstream In(FileName);
    std::string Line;
    while (std::getline(In, Line)) {
        const auto Equals = Line.find('=');
        if (Equals == std::string::npos)
            continue;
        const std::string Key = Line.substr(0, Equals);
        const std::string Value = Line.substr(Equals + 1);
        if (Key == "KESTROVA_DB_HOST")
            TheServer.Host = Value;
        else if (Key == "KESTROVA_DB_PORT")
            TheServer.Port = Value;
        else if (Key == "KESTROVA_DB_SID")
            TheServer.Sid = Value;
        else if (Key == "KESTROVA_DB_USER")
            TheServer.User = Value;
        else if (Key == "KESTROVA_DB_PASSWORD")
            TheServer.Password = Value;
    }
}

inline void StartOwnServer() {
    namespace fs = std::filesystem;
    char Template[] = "/tmp/kestrova-bench-db.XXXXXX";
    if (!mkdtemp(Template))
        throw std::runtime_error("cannot make a temporary folder");
    TheServer.OwnDir = Template;
    // The server runs as another user when we are root: it must reach the folder.
    fs::permissions(TheServer.OwnDir, fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    const std::string Tool = std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db";
    if (Run(Tool + " init " + Quote(TheServer.OwnDir)) != 0 ||
        Run(Tool + " start " + Quote(TheServer.OwnDir)) != 0 ||
        Run(Tool + " create-user " + Quote(TheServer.OwnDir) + " SCOTT tiger") != 0)
        throw std::runtime_error("cannot start the stand-in server in " + TheServer.OwnDir);
    std::ifstream PortFile(TheServer.OwnDir + "/port");
    std::getline(PortFile, TheServer.Port);
    TheServer.Host = "127.0.0.1";
    TheServer.Sid = "ORCL";
}

inline void StopOwnServer() {
    if (TheServer.OwnDir.empty())
        return;
    Run(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db stop " + Quote(TheServer.OwnDir));
    std::filesystem::remove_all(TheServer.OwnDir);
    TheServer.OwnDir.clear();
}

inline void Logon(db::Connection& Conn) {
    Conn.SetProviderName("Oracle");
    Conn.SetUsername(TheServer.User);
    Conn.SetPassword(TheServer.Password);
    Conn.SetServer(TheServer.Host + ":" + TheServer.Port + ":" + TheServer.Sid);
    Conn.Connect();
}

/// The five columns of the benchmark table.
inline const char* const FiveColumns = "ID number(10) not null, NAME varchar2(40), AMOUNT "
                                       "number(12,2), BORN date, NOTE nvarchar2(60)";

/// The benchmark table, empty, with the given columns (the five by default).
inline void RecreateTable(db::Connection& Conn, const std::string& Name,
                          const std::string& Columns = FiveColumns) {
    try {
        Conn.ExecSQL("drop table " + Name + " purge");
    } catch (const db::EDatabaseError&) {
        // Not there yet.
    }
    Conn.ExecSQL("create table " + Name + " (" + Columns + ")");
}

} // namespace benchstandin
