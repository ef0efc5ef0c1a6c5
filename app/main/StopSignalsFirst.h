// Included once, by a program's main file: the first code of the program to run, before the
// initialisers of the libraries and of the program itself, installs the stop-signal handlers, so
// that a stop asked in the first moments ends the run with its own status, not with the signal's
// default end. (The entry must be in the program itself: a library's is not run first.)
#pragma once

#include "app/UKestrovaProgram.h"

static void InstallStopSignalHandlersFirst(int, char**, char**) {
    InstallStopSignalHandlers();
}
using TPreInitFunction = void (*)(int, char**, char**);
__attribute__((section(".preinit_array"), used)) static TPreInitFunction StopSignalsFirst =
    InstallStopSignalHandlersFirst;
