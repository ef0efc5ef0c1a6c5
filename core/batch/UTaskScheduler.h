// The hand-over of a batch file to the separate task-scheduler program.
#pragma once

#include <string>

/// The environment variable that names the scheduler program; it wins over conf.ini.
inline constexpr const char* SchedulerProgramVariable = "KESTROVA_SCHEDULER_PROGRAM";
/// The key in section App of conf.ini that names the scheduler program.
inline constexpr const char* SchedulerProgramConfKey = "SchedulerProgram";
/// The scheduler program's name when no setting names it.
inline constexpr const char* DefaultSchedulerProgram = "Cadenzo";

/// The scheduler program setting: $KESTROVA_SCHEDULER_PROGRAM, else conf.ini [App]
/// SchedulerProgram, else "Cadenzo".
std::string SchedulerProgramSetting();

/// The program file the setting names: a name with "/" as it is; a bare name in the program's own
/// folder, else on the search path. Empty when no runnable file is found.
std::string FindSchedulerProgram(const std::string& Setting);

/// Runs the scheduler program with the one argument "application=" + BatchFile (no shell in
/// between), waits for it and collects its standard output and error into Output. True when it
/// ran and ended with status 0. Raises EKestrova when the program cannot be found:
/// "The task scheduler program \"<setting>\" was not found. Set its path in
/// KESTROVA_SCHEDULER_PROGRAM or in the key SchedulerProgram of section App in conf.ini."
[[nodiscard]] bool ScheduleBatchFile(const std::string& BatchFile, std::string& Output);
