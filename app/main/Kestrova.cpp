// Kestrova: the program; with any argument it runs the command line, without arguments the
// windowed application (in a build without the window layer it prints the usage).
#include "app/UKestrovaProgram.h"
#include "app/main/StopSignalsFirst.h"

#if KESTROVA_WINDOWED
#include "app/window/USessionSaveForm.h"
#include "ui/main/UGUIAgent.h"
#include "ui/pages/task/UOutputDlg.h"
#endif

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> Args(argv + 1, argv + argc);
#if KESTROVA_WINDOWED
    if (Args.empty() && !HasWindowDisplay()) {
        // Qt would end the process with its own complaint; say what to do instead.
        std::cerr << "Kestrova: no display to show the window on (set DISPLAY, or "
                     "QT_QPA_PLATFORM=offscreen); give arguments for a command-line run.\n";
        return RunKestrovaProgram("Kestrova", Args, /*CanRunWindowed=*/false);
    }
    if (Args.empty()) {
        RegisterWindowLayer();
        RegisterWizardSessionSaver();
    }
    return RunKestrovaProgram("Kestrova", Args, /*CanRunWindowed=*/true);
#else
    return RunKestrovaProgram("Kestrova", Args, /*CanRunWindowed=*/false);
#endif
}
