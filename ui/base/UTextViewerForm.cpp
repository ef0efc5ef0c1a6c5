// The read-only text window.
#include "ui/base/UTextViewerForm.h"

#include "ui/base/UPromptService.h"

#include "files/base/UTxtFileLineCounter.h"
#include "files/base/UTxtFileUtils.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

// Shows text in a modal, read-only window. ShowFile counts the file's lines, reads all of it or
// only the first ones, and passes the text to ShowText, which fills the memo and opens the window
// through the prompt service, so a scripted service can answer for the user.
QPlainTextEdit* AddReadOnlyMemo(QDialog* Window) {
    auto* Layout = new QVBoxLayout(Window);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto* Memo = new QPlainTextEdit(Window);
    Memo->setObjectName("memLog");
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Layout->addWidget(Memo);
    return Memo;
}

TTextViewerForm::TTextViewerForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("TextViewerForm");
    setWindowTitle("Text");
    resize(584, 362);
    memLog = AddReadOnlyMemo(this);
}

void TTextViewerForm::SetCaption(const std::string& Caption) {
    setWindowTitle(QString::fromStdString(Caption));
}

void TTextViewerForm::ShowText(const std::string& Text) {
    memLog->setPlainText(QString::fromStdString(Text));
    GetPrompt().ExecDialog(*this);
}

void TTextViewerForm::ShowFile(const std::string& FileName, const std::string& Encoding,
                               int64_t LineLimit, QWidget* Parent) {
    const int64_t Lines = CountFileLines(FileName).Count;
    // The viewer can live on the stack because ShowText returns only after the modal call has
    // ended.
    TTextViewerForm Viewer(Parent);
    std::string Text;
    // With a limit of 100, a file of 250 lines is cut and one of exactly 100 is shown whole; zero
    // or less means no limit.
    if (LineLimit > 0 && LineLimit < Lines) {
        Viewer.SetCaption("The first " + std::to_string(LineLimit) + " lines of " + FileName);
        Text = ReadFirstLinesText(FileName, Encoding, LineLimit) + "\r\n\r\n...\r\n";
    } else {
        Viewer.SetCaption(FileName);
        Text = ReadTextFileInEncoding(FileName, Encoding);
    }
    Viewer.ShowText(Text);
}
