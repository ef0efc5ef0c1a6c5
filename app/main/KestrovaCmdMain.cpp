// KestrovaCmdMain: the command-line program proper, started by KestrovaCmd; it runs saved tasks,
// workspaces and SQL files and links no window library.
#include "app/UKestrovaProgram.h"
#include "app/main/StopSignalsFirst.h"
#include "platform/text/Paths.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Named as the program the user started, not as this file: the data folder and every name
    // taken from the program's are KestrovaCmd's.
    SetApplicationTitle("KestrovaCmd");
    const std::vector<std::string> Args(argv + 1, argv + argc);
    return RunKestrovaProgram("KestrovaCmd", Args, /*CanRunWindowed=*/false);
}
