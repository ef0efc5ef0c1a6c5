// The batch file that runs a session from the command line: its three file names, their check and
// the script itself.
#include "core/batch/UBatchOptions.h"

#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"

#include <filesystem>
#include <sys/stat.h>

std::string ShellQuote(const std::string& Text) {
    std::string Quoted = "'";
    for (const char Ch : Text) {
        if (Ch == '\'')
            Quoted += "'\\''";
        else
            Quoted += Ch;
    }
    return Quoted + "'";
}

/// The name as the script must see it after changing to the program's folder.
static std::string AbsoluteFileName(const std::string& FileName) {
    if (FileName.empty() || FileName.front() == '/')
        return FileName;
    return std::filesystem::absolute(FileName).lexically_normal().string();
}

bool TBatchOptions::Validate() {
    ErrorMsg.clear();
    if (SessionFile.empty())
        ErrorMsg = "Please enter sessoin file name.";
    else if (LogFile.empty())
        ErrorMsg = "Please enter log file name.";
    else if (BatchFile.empty())
        ErrorMsg = std::string("Please enter ") + "batch" + " file name.";
    return ErrorMsg.empty();
}

std::string TBatchOptions::GetBatchFileText() const {
    // The windowed program runs a task too, but the unattended one is what a schedule runs: it
    // starts no window system and answers every question itself.
    const std::string Program =
        ProgramFile.empty() ? IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFilePath())) +
                                  UnattendedProgramName
                            : ProgramFile;
    const std::string Folder = IncludeTrailingPathDelimiter(ExtractFilePath(Program));
    const std::string ChangeFolder = "cd " + ShellQuote(Folder) + " || exit 1";
    const std::string RunSession = ShellQuote(Folder + ExtractFileName(Program)) + " " +
                                   SessionArgName + "=" +
                                   ShellQuote(AbsoluteFileName(SessionFile)) +
                                   " logfile=" + ShellQuote(AbsoluteFileName(LogFile));
    const std::string Notice = RunNotice();
    return "#!/bin/sh\n" + (Notice.empty() ? "" : "# " + Notice + "\n") + ChangeFolder + "\n" +
           RunSession + "\n";
}

void TBatchOptions::WriteBatchFile() {
    WriteFileSafely(BatchFile, GetBatchFileText(), 0700);
    // An existing file keeps its mode through the safe write: the script must be runnable and
    // private either way.
    if (chmod(BatchFile.c_str(), 0700) != 0)
        throw EInOutError("Can not set the mode of the batch file " + BatchFile);
}
