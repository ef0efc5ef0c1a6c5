// KestrovaCmd: the command-line program; it runs saved tasks, workspaces and SQL files and links no
// window library.
#include "app/UKestrovaProgram.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> Args(argv + 1, argv + argc);
    return RunKestrovaProgram("KestrovaCmd", Args, /*CanRunWindowed=*/false);
}
