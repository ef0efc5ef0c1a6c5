// The hand-over of a batch file to the separate task-scheduler program.
#include "core/batch/UTaskScheduler.h"

#include "support/UConf.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Resolves the scheduler setting to a runnable file, starts it with the batch file as its one
// argument and collects what it prints until it ends. The setting comes from the environment, then
// conf.ini, then the built-in default; an empty variable counts as not set. A program that can't
// be found or forked throws, while one that runs and fails gives false.
std::string SchedulerProgramSetting() {
    if (const char* Value = std::getenv(SchedulerProgramVariable); Value && *Value)
        return Value;
    const std::string Conf = ReadConf(SchedulerProgramConfKey);
    return Conf.empty() ? std::string(DefaultSchedulerProgram) : Conf;
}

static bool IsRunnableFile(const std::string& FileName) {
    return FileExists(FileName) && access(FileName.c_str(), X_OK) == 0;
}

// A setting with a slash is taken as a path and not searched for; a bare name is tried in the
// program's own folder before PATH, and the first runnable file wins.
std::string FindSchedulerProgram(const std::string& Setting) {
    if (Setting.empty())
        return "";
    if (Setting.find('/') != std::string::npos)
        return IsRunnableFile(Setting) ? Setting : "";
    const std::string Beside = ProgramFolder() + Setting;
    if (IsRunnableFile(Beside))
        return Beside;
    const char* Path = std::getenv("PATH");
    const std::string SearchPath = Path ? Path : "";
    size_t Start = 0;
    // With "/usr/bin::/bin" (14 characters) Start goes 0, 9, 10, then 15, which ends the loop; the
    // empty entry is skipped, not read as the current folder.
    while (Start <= SearchPath.size()) {
        size_t End = SearchPath.find(':', Start);
        if (End == std::string::npos)
            End = SearchPath.size();
        const std::string Folder = SearchPath.substr(Start, End - Start);
        if (!Folder.empty()) {
            const std::string Candidate = IncludeTrailingPathDelimiter(Folder) + Setting;
            if (IsRunnableFile(Candidate))
                return Candidate;
        }
        Start = End + 1;
    }
    return "";
}

bool ScheduleBatchFile(const std::string& BatchFile, std::string& Output) {
    Output.clear();
    const std::string Setting = SchedulerProgramSetting();
    const std::string Program = FindSchedulerProgram(Setting);
    if (Program.empty())
        throw EKestrova("The task scheduler program \"" + Setting +
                        "\" was not found. Set its path in " + SchedulerProgramVariable +
                        " or in the key " + SchedulerProgramConfKey +
                        " of section App in conf.ini.");

    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0)
        throw EKestrova(std::string("Can not start the task scheduler program: ") +
                        std::strerror(errno));
    const std::string Argument = "application=" + BatchFile;
    std::vector<char*> Argv = {const_cast<char*>(Program.c_str()),
                               const_cast<char*>(Argument.c_str()), nullptr};
    const pid_t Child = fork();
    if (Child < 0) {
        const int Error = errno;
        close(Pipe[0]);
        close(Pipe[1]);
        throw EKestrova(std::string("Can not start the task scheduler program: ") +
                        std::strerror(Error));
    }
    if (Child == 0) {
        // The copies made by dup2 lack the close-on-exec flag, so they survive execv while both
        // original pipe ends close.
        dup2(Pipe[1], STDOUT_FILENO);
        dup2(Pipe[1], STDERR_FILENO);
        execv(Program.c_str(), Argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stream buffers
        // inherited from the parent, and 127 makes the result false.
        _exit(127);
    }
    // While the parent held this write end, read could never report end of file. Reading to the
    // end before waitpid keeps a child with much output from blocking on a full pipe.
    close(Pipe[1]);
    char Buffer[4096];
    for (;;) {
        const ssize_t Count = read(Pipe[0], Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            break;
        Output.append(Buffer, static_cast<size_t>(Count));
    }
    close(Pipe[0]);
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}
