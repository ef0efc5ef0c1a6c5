// Where the main window hands a task kind to the task wizards.
#include "ui/UConvertWizardFactory.h"

#include "ui/UPromptService.h"

#include "core/model/UConvertTypeOptions.h"

#include <utility>

// Keeps one process-wide runner and passes each wizard request to it, with an empty file name for
// a new task, or shows a message while no runner is registered.
static TConvertWizardFactory::TRunner& Runner() {
    static TConvertWizardFactory::TRunner Registered;
    return Registered;
}

static void Run(const std::string& FileName, TConvertTypeOptions& Options, QWidget* Form) {
    if (Runner()) {
        Runner()(FileName, Options, Form);
        return;
    }
    GetPrompt().ShowMessage("The wizard of " + Options.ConvertType +
                            " tasks is not available yet.");
}

void TConvertWizardFactory::RunWizard(TConvertTypeOptions& Options, QWidget* Form) {
    Run("", Options, Form);
}

void TConvertWizardFactory::RunSessionWizard(const std::string& FileName,
                                             TConvertTypeOptions& Options, QWidget* Form) {
    Run(FileName, Options, Form);
}

TConvertWizardFactory::TRunner TConvertWizardFactory::SetRunner(TRunner NewRunner) {
    // The exchange hands back the runner that was in force, so a caller can restore it later by
    // registering it again.
    return std::exchange(Runner(), std::move(NewRunner));
}
