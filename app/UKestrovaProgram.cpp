// The program entry shared by both executables.
#include "app/UKestrovaProgram.h"

#include "app/UKestrova.h"
#include "app/UStartup.h"
#include "app/UCmdLineProcessor.h"
#include "app/UDBConvertCmdLineProcessor.h"
#include "core/engine/UIterativeConverter.h"
#include "platform/base/StopRequest.h"
#include "core/options/source/USourceOptions.h"
#include "support/UFileLogAppender.h"
#include "support/UTextList.h"
#include "platform/text/TextBasics.h"

#include <csignal>

#include <iostream>

std::string KestrovaUsage(const std::string& ProgramName) {
    const std::string Indent(ProgramName.size() + 8, ' ');
    return "Usage: " + ProgramName + " session=FILE [logfile=FILE] [LOGON]\n" + Indent +
           "workspace=FILE [session=FILE] [logfile=FILE] [LOGON]\n" + Indent +
           "source_sql=FILE | dest_sql=FILE | sql=FILE [sql_encoding=ENCODING] [logfile=FILE] "
           "[LOGON]\n"
           "\n"
           "Runs a saved task (session file), the session files listed in a workspace file, one a\n"
           "line, or an SQL script, and writes what happens into the log file. A script is read "
           "as\n"
           "UTF-8 (UTF-16 with a byte-order mark) unless sql_encoding names its encoding "
           "(gb18030,\n"
           "cp932, iso-8859-1, ...).\n"
           "\n"
           "LOGON: oracle_username=USER oracle_database=HOST:PORT:SID [oracle_password=PASSWORD]\n"
           "       [oracle_mode=MODE] [oracle_unicode=True|False]\n"
           "  Without these the session file's [SourceDB] and [TargetDB] sections are used. The\n"
           "  password is also taken from the environment variable KESTROVA_ORACLE_PASSWORD.\n"
           "\n"
           "Exit status: 0 every item succeeded; 1 the logon or the run failed; 2 an item failed\n"
           "or failed in part.\n";
}

extern "C" void KestrovaStopSignalHandler(int Signal) {
    // The first signal names the stop; a second one asks for the end at once, and the run still
    // writes the counts it knows; a third ends the process as the signal does.
    const int Count = ProcessStopCount().fetch_add(1) + 1;
    if (Count >= 3) {
        struct sigaction Default {};
        Default.sa_handler = SIG_DFL;
        sigemptyset(&Default.sa_mask);
        sigaction(Signal, &Default, nullptr);
        raise(Signal);
        return;
    }
    int None = 0;
    RunStopSignal().compare_exchange_strong(None, Signal);
}

void InstallStopSignalHandlers() {
    struct sigaction Action {};
    Action.sa_handler = KestrovaStopSignalHandler;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    // A closed terminal or a dropped remote session (SIGHUP) stops the run as the other two do,
    // rather than ending the process midway.
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(Signal, &Action, nullptr);
    // A reader of the standard streams that goes away (a "| head") is no reason to end a load
    // midway: the write fails instead, and the run goes on to its own end and status. A file that
    // reaches the size limit (ulimit -f) likewise: the write fails with "File too large", the
    // item ends naming the file and keeps the earlier one, and the log tells the counts.
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    sigaction(SIGPIPE, &Ignore, nullptr);
    sigaction(SIGXFSZ, &Ignore, nullptr);
    // A stop asked while the signals were held back (blocked by the starting process, and so
    // pending at the start) is taken now rather than never.
    sigset_t Stops;
    sigemptyset(&Stops);
    sigaddset(&Stops, SIGINT);
    sigaddset(&Stops, SIGTERM);
    sigaddset(&Stops, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &Stops, nullptr);
}

int RunKestrovaProgram(const std::string& ProgramName, const std::vector<std::string>& Args,
                       bool CanRunWindowed) {
    if (Args.size() == 1 && (Args[0] == "--help" || Args[0] == "-h")) {
        std::cout << KestrovaUsage(ProgramName);
        return ExitSucceeded;
    }
    if (Args.empty() && !CanRunWindowed) {
        std::cerr << KestrovaUsage(ProgramName);
        return ExitRunFailed;
    }

    int ExitCode = ExitRunFailed;
    try {
        InitializeModules();
        TApp::SetCommandLineArgs(Args);
        // A task run from the command line reads its source right after the sample.
        TSourceOptions::SetSampleServesRun(!Args.empty());
        ExitCode = TKestrova::GetInstance().Run();
    } catch (const EAbort&) {
        // The agent has shown the reason.
        ExitCode = ExitRunFailed;
    } catch (const std::exception& Error) {
        std::cerr << ProgramName << ": " << EscapeBytesForLog(Error.what()) << '\n';
        ExitCode = ExitRunFailed;
    }
    FinalizeModules();

    // A misspelt or repeated argument stopped the run: its error is out, the usage follows.
    if (ExitCode != ExitSucceeded && !Args.empty()) {
        TDBConvertCmdLineProcessor Probe;
        Probe.SetArgs(Args);
        if (!Probe.CheckParams().empty())
            std::cerr << KestrovaUsage(ProgramName);
    }

    // A scheduler shows the standard error stream: point it at the log that holds the reason.
    const std::string LogFile = TCmdLineProcessor::Trim(TTextList(Args).Value("logfile"));
    // Only a log file the run could write holds the reason; otherwise it has been told above.
    if (ExitCode != ExitSucceeded && !LogFile.empty() && TCmdLineProcessor::HasUsedLogFile()) {
        if (HasLogFileFailed(LogFile))
            std::cerr << ProgramName << ": exit status " << ExitCode << ", the log file "
                      << EscapeBytesForMessage(LogFile)
                      << " could not take every line; the rest is above\n";
        else
            std::cerr << ProgramName << ": exit status " << ExitCode << ", see the log file "
                      << EscapeBytesForMessage(LogFile) << '\n';
    }
    return ExitCode;
}
