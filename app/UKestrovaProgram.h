// The program entry shared by both executables: arguments, usage, the application object's run and
// the exit status.
#pragma once

#include <string>
#include <vector>

/// SIGINT, SIGTERM and SIGHUP ask the run to stop: at its next row, so the open batch is committed;
/// a statement waiting on the server is cancelled and a logon given up. An unfinished output file
/// is dropped and the log tells what was done. The handler runs once: a
/// second signal ends the process at once. Each program installs it before any other of its code
/// runs; a stop pending (blocked) at the start is taken at once. SIGPIPE and SIGXFSZ are ignored:
/// a closed pipe or a file at the size limit fails the write, which the run reports.
void InstallStopSignalHandlers();

/// The usage text of the command line, naming the program.
std::string KestrovaUsage(const std::string& ProgramName);

/// Runs the program with the arguments (without the program name): "--help" or "-h" alone prints
/// the usage and gives 0; no argument prints the usage and gives 1 unless a windowed run can
/// start; otherwise initialises the modules, makes the application object and runs it. Gives the
/// exit status: 0 every item succeeded, 1 the logon or the run failed, 2 an item failed or failed
/// in part.
int RunKestrovaProgram(const std::string& ProgramName, const std::vector<std::string>& Args,
                       bool CanRunWindowed);
