// The "Log" window.
#include "ui/main/ULogViewerForm.h"

#include "ui/base/UPromptService.h"
#include "ui/base/UTextViewerForm.h"

#include "support/UDebugHelper.h"

#include <QApplication>
#include <QPlainTextEdit>

TLogViewerForm::TLogViewerForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("LogViewerForm");
    setWindowTitle("Log");
    setMinimumSize(584, 362);
    memLog = AddReadOnlyMemo(this);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TLogViewerForm::LoadLog() {
    // The memory log ends its lines with CR LF; the memo wants plain line ends.
    memLog->setPlainText(QString::fromStdString(TDebugHelper::GetLog()).remove('\r'));
}

void TLogViewerForm::ShowLog() {
    TLogViewerForm Form(QApplication::activeWindow());
    Form.LoadLog();
    GetPrompt().ExecDialog(Form);
}
