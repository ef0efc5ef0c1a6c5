// One psql session a test keeps for its server-side steps: a test that reads the server or sets
// it up many times would otherwise start psql, and the server a session, for each of them (each
// new server session costs the server a tenth of a second of CPU).
#pragma once

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

/// psql started by a shell command (which logs it on), fed one statement at a time over a socket
/// pair. Run gives what `psql -c` would: the statement is sent whole, as one message and one
/// transaction, however many statements its text holds. A session the server ended (a restart)
/// is started again for the next statement.
class TKeptPsql {
public:
    /// Command: a shell command running psql, logged on, reading its statements from its input.
    explicit TKeptPsql(std::string Command) : Command_(std::move(Command)) {}
    ~TKeptPsql() { Stop(); }
    TKeptPsql(const TKeptPsql&) = delete;
    TKeptPsql& operator=(const TKeptPsql&) = delete;

    /// Runs the SQL; what psql printed (rows "|"-separated, one a line, and its messages) in
    /// *Output. False when the statement failed or psql could not be reached.
    bool Run(const std::string& Sql, std::string* Output) {
        for (int Try = 0; Try < 2; ++Try) {
            std::string Said;
            const TAnswer Answer = RunOnce(Sql, &Said);
            *Output = Said;
            if (Answer != TAnswer::SessionGone)
                return Answer == TAnswer::Done;
            // The server ended the session before the statement ran (a stop or restart of the
            // server): the statement runs in a new one.
            Stop();
        }
        return false;
    }

    /// Runs a script of several statements, as one transaction: all take effect or none.
    bool RunScript(const std::string& Script, std::string* Output) {
        std::string Tag = "kept_script";
        while (Script.find("$" + Tag + "$") != std::string::npos)
            Tag += "_";
        return Run("DO $kept_do$ BEGIN EXECUTE $" + Tag + "$" + Script + "$" + Tag +
                       "$; END $kept_do$",
                   Output);
    }

private:
    enum class TAnswer { Done, Failed, SessionGone };

    bool Start() {
        int Pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0)
            return false;
        const pid_t Child = ::fork();
        if (Child < 0) {
            ::close(Pair[0]);
            ::close(Pair[1]);
            return false;
        }
        if (Child == 0) {
            for (const int Fd : {0, 1, 2})
                ::dup2(Pair[1], Fd);
            ::execl("/bin/sh", "sh", "-c", (Command_ + " -q -tA").c_str(), (char*)nullptr);
            ::_exit(127);
        }
        ::close(Pair[1]);
        Fd_ = Pair[0];
        Pid_ = Child;
        // The notices a statement raises stay out of what it prints.
        return Send("SET client_min_messages TO warning;\n");
    }

    void Stop() {
        if (Fd_ >= 0) {
            Send("\\q\n");
            ::close(Fd_);
            Fd_ = -1;
        }
        if (Pid_ > 0) {
            int Status = 0;
            while (::waitpid(Pid_, &Status, 0) < 0 && errno == EINTR) {
            }
            Pid_ = -1;
        }
        Pending_.clear();
    }

    bool Send(const std::string& Text) {
        for (size_t Sent = 0; Sent < Text.size();) {
            const ssize_t Done = ::send(Fd_, Text.data() + Sent, Text.size() - Sent, MSG_NOSIGNAL);
            if (Done < 0 && errno == EINTR)
                continue;
            if (Done <= 0)
                return false;
            Sent += static_cast<size_t>(Done);
        }
        return true;
    }

    /// The next line psql printed; false at its end.
    bool ReadLine(std::string* Line) {
        for (;;) {
            if (const size_t End = Pending_.find('\n'); End != std::string::npos) {
                *Line = Pending_.substr(0, End);
                Pending_.erase(0, End + 1);
                return true;
            }
            char Buffer[4096];
            const ssize_t Got = ::recv(Fd_, Buffer, sizeof Buffer, 0);
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got <= 0)
                return false;
            Pending_.append(Buffer, static_cast<size_t>(Got));
        }
    }

    TAnswer RunOnce(const std::string& Sql, std::string* Output) {
        if (Fd_ < 0 && !Start())
            return TAnswer::Failed;
        // The mark follows the statement's output; psql's ERROR tells how the statement ended.
        const std::string Mark = "--kept-psql-end-" + std::to_string(++Count_) + "--";
        if (!Send(Sql + "\n;\n\\echo " + Mark + " :ERROR\n"))
            return TAnswer::SessionGone;
        std::string Line;
        while (ReadLine(&Line)) {
            if (Line.rfind(Mark, 0) == 0) {
                if (!Output->empty() && Output->back() == '\n')
                    Output->pop_back();
                return Line == Mark + " false" ? TAnswer::Done : TAnswer::Failed;
            }
            *Output += Line + "\n";
        }
        // psql ended: a session the server had ended is gone before the statement ran.
        const bool Lost =
            Output->find("server closed the connection unexpectedly") != std::string::npos ||
            Output->find("connection to server was lost") != std::string::npos;
        Stop();
        return Lost ? TAnswer::SessionGone : TAnswer::Failed;
    }

    std::string Command_;
    int Fd_ = -1;
    pid_t Pid_ = -1;
    std::string Pending_;
    long Count_ = 0;
};

} // namespace testsupport
