// Kestrova: the program; with any argument it runs the command line, without arguments the
// windowed application (not available in this build: it prints the usage).
#include "app/UKestrovaProgram.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> Args(argv + 1, argv + argc);
    return RunKestrovaProgram("Kestrova", Args, /*CanRunWindowed=*/false);
}
