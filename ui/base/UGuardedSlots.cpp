#include "ui/base/UGuardedSlots.h"

#include "ui/base/UPromptService.h"

#include "core/app/UApp.h"
#include "core/app/UExceptionReport.h"
#include "core/ports/UUIAgent.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/ProgramFault.h"

#include <QEvent>
#include <QLabel>

static bool Reporting = false;

void HandleWindowException(const std::exception& Error) {
    if (dynamic_cast<const EAbort*>(&Error))
        return;
    const std::string Text = Error.what();
    try {
        TLog::GetLogger().Error(Text);
        // What the user asked for was refused (a stop, a setting, a file, the server's error):
        // a plain box names it; the error report is for faults of the program alone.
        if (!IsProgramFault(Error)) {
            TExceptionStat::Clear();
            GetPrompt().ShowError(Text);
            return;
        }
        if (Reporting) {
            GetPrompt().ShowError(Text);
            return;
        }
        Reporting = true;
        GetUIAgent().ShowExceptionReport(Text);
        Reporting = false;
        TExceptionStat::Clear();
    } catch (const std::exception& Inner) {
        // The report itself failed (a log file that refuses writes): say both, plainly.
        Reporting = false;
        GetPrompt().ShowError(Text + "\n" + Inner.what());
    }
}

void RunGuarded(const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (const std::exception& Error) {
        HandleWindowException(Error);
    }
}

TKestrovaApplication::TKestrovaApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
    // The message boxes take the program's name as their caption. It is not set as the display
    // name: the windowing system would add it to every title, and the main window's title already
    // starts with it.
    setApplicationName("Kestrova");
}

bool TKestrovaApplication::notify(QObject* Receiver, QEvent* Event) {
    // A label shows its text as it is: a query, a file name or a server's message holding "<br>"
    // or "<b>" would otherwise be read as markup, and the text lost. A label that means markup
    // (a link) says so before it is shown; a tooltip's own label is left to the tooltip.
    if (Event->type() == QEvent::Polish)
        if (auto* Label = qobject_cast<QLabel*>(Receiver);
            Label && Label->textFormat() == Qt::AutoText && !Label->inherits("QTipLabel"))
            Label->setTextFormat(Qt::PlainText);
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& Error) {
        HandleWindowException(Error);
        return false;
    }
}
