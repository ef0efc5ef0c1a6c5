// Where the main window hands a task kind to the task wizards. Until the wizards exist the runner
// says so; the wizard layer (and tests) register their own runner.
#pragma once

#include <functional>
#include <string>

class QWidget;
class TConvertTypeOptions;

class TConvertWizardFactory {
public:
    TConvertWizardFactory() = delete;

    /// Runs the wizard of the kind for a task file (empty for a new task) over the main window.
    using TRunner = std::function<void(const std::string& SessionFile, TConvertTypeOptions& Options,
                                       QWidget* Form)>;

    /// A new task of the kind.
    static void RunWizard(TConvertTypeOptions& Options, QWidget* Form);
    /// The task of the file, of the kind.
    static void RunSessionWizard(const std::string& FileName, TConvertTypeOptions& Options,
                                 QWidget* Form);
    /// Registers the runner (an empty one returns to the "not available yet" message); gives the
    /// one before.
    static TRunner SetRunner(TRunner Runner);
};
