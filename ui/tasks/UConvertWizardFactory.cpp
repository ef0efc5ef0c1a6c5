// Where the main window hands a task kind to the task wizards.
#include "ui/tasks/UConvertWizardFactory.h"

#include "ui/tasks/UConvertWizard.h"

#include "core/model/UConvertTypeOptions.h"
#include "platform/base/Error.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QWidget>

#include <utility>

// Chooses the wizard class that fits a task's options and runs it until it closes, or hands the
// job to a registered runner. Both run functions ask the one shared runner first; while it is
// empty, the real wizards run. After a real wizard has closed, the given window comes back to the
// front, a step a runner has to take for itself.
static TConvertWizardFactory::TRunner& Runner() {
    static TConvertWizardFactory::TRunner Registered;
    return Registered;
}

static void BringToFront(QWidget* Form) {
    if (!Form)
        return;
    Form->raise();
    Form->activateWindow();
}

std::unique_ptr<TConvertWizard> TConvertWizardFactory::NewWizard(TConvertTypeOptions& Options) {
    TLog::GetLogger().Debug("NewWizard, ConvertTypeOptions, " + Options.GetDescription());
    if (Options.Is1To1())
        return std::make_unique<T1To1Wizard>(Options);
    if (Options.IsNTo1())
        return std::make_unique<TNTo1Wizard>(Options);
    if (Options.IsNToN())
        return std::make_unique<TNToNWizard>(Options);
    throw EKestrova("NewWizard Error");
}

void TConvertWizardFactory::RunWizard(TConvertTypeOptions& Options, QWidget* Form) {
    if (Runner()) {
        Runner()("", Options, Form);
        return;
    }
    std::unique_ptr<TConvertWizard> Wizard = NewWizard(Options);
    Wizard->Execute();
    BringToFront(Form);
}

void TConvertWizardFactory::RunSessionWizard(const std::string& FileName,
                                             TConvertTypeOptions& Options, QWidget* Form) {
    if (Runner()) {
        Runner()(FileName, Options, Form);
        return;
    }
    std::unique_ptr<TConvertWizard> Wizard = NewWizard(Options);
    // An error from loading the file passes on from here, so the window is not raised and the
    // wizard is freed on the way out.
    Wizard->ExecuteSessionFile(FileName);
    BringToFront(Form);
}

TConvertWizardFactory::TRunner TConvertWizardFactory::SetRunner(TRunner NewRunner) {
    // The former runner is handed back so that the caller can register it again when done.
    return std::exchange(Runner(), std::move(NewRunner));
}
