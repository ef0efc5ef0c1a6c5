// The "Log" window.
#include "ui/main/ULogViewerForm.h"

#include "ui/base/UPromptService.h"

#include "support/UDebugHelper.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TLogViewerForm::TLogViewerForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("LogViewerForm");
    setWindowTitle("Log");
    setMinimumSize(584, 362);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Layout->addWidget(memLog);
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
