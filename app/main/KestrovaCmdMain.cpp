// KestrovaCmdMain: the command-line program proper, started by KestrovaCmd; it runs saved tasks,
// workspaces and SQL files and links no window library.
#include "app/UKestrovaProgram.h"
#include "platform/text/Paths.h"

#include <string>
#include <vector>

// The first code of the program to run, before the initialisers of the libraries and of the
// program itself: a stop asked in the first moments must end the run with its own status, not
// with the signal's default end.
static void InstallStopSignalHandlersFirst(int, char**, char**) {
    InstallStopSignalHandlers();
}
using TPreInitFunction = void (*)(int, char**, char**);
__attribute__((section(".preinit_array"), used)) static TPreInitFunction StopSignalsFirst =
    InstallStopSignalHandlersFirst;

int main(int argc, char** argv) {
    // Named as the program the user started, not as this file: the data folder and every name
    // taken from the program's are KestrovaCmd's.
    SetApplicationTitle("KestrovaCmd");
    const std::vector<std::string> Args(argv + 1, argv + argc);
    return RunKestrovaProgram("KestrovaCmd", Args, /*CanRunWindowed=*/false);
}
