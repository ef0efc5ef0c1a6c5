// Where the main window hands a task kind to the task wizards: the wizard shape that fits the kind,
// run over the main window. Tests of the main window register a runner of their own instead.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;
class TConvertTypeOptions;
class TConvertWizard;

class TConvertWizardFactory {
public:
    TConvertWizardFactory() = delete;

    /// Runs the wizard of the kind for a task file (empty for a new task) over the main window.
    using TRunner = std::function<void(const std::string& SessionFile, TConvertTypeOptions& Options,
                                       QWidget* Form)>;

    /// The wizard of the kind: one item into one item, a set into one item, or a set into a set;
    /// "NewWizard Error" for any other kind. The options stay the caller's.
    static std::unique_ptr<TConvertWizard> NewWizard(TConvertTypeOptions& Options);
    /// A new task of the kind.
    static void RunWizard(TConvertTypeOptions& Options, QWidget* Form);
    /// The task of the file, of the kind.
    static void RunSessionWizard(const std::string& FileName, TConvertTypeOptions& Options,
                                 QWidget* Form);
    /// Registers a runner in place of the wizards (an empty one returns to them); gives the one
    /// before.
    static TRunner SetRunner(TRunner Runner);
};
