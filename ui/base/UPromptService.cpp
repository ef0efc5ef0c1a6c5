// The one way windows ask the user something.
#include "ui/base/UPromptService.h"

#include "ui/base/UControlHelpers.h"

#include "support/UConf.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

// Puts the program's questions on screen as Qt boxes and dialogs, and decides which service
// receives them. Callers go through GetPrompt, which gives the service set by SetPrompt or else a
// widget service built on first use. The widget service parents its message boxes and file dialog
// to the window active at that moment, or to none, and each question blocks in a nested event loop
// until it is answered. QtFileFilter turns a "|" separated filter into the entries the open-file
// dialog takes.
static QWidget* ActiveParent() {
    return QApplication::activeWindow();
}

void TWidgetPromptService::ShowMessage(const std::string& Text) {
    QMessageBox::information(ActiveParent(), QApplication::applicationDisplayName(),
                             QString::fromStdString(Text));
}

void TWidgetPromptService::ShowError(const std::string& Text) {
    QMessageBox::critical(ActiveParent(), QApplication::applicationDisplayName(),
                          QString::fromStdString(Text));
}

// Esc and the close button count as Cancel, so anything but a click on OK gives false.
bool TWidgetPromptService::Confirm(const std::string& Text) {
    return QMessageBox::question(ActiveParent(), QApplication::applicationDisplayName(),
                                 QString::fromStdString(Text),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

TYesNoAnswer TWidgetPromptService::AskYesNo(const std::string& Title, const std::string& Text,
                                            bool WithCancel) {
    QMessageBox Box(QMessageBox::Question, QString::fromStdString(Title),
                    QString::fromStdString(Text), QMessageBox::NoButton, ActiveParent());
    QAbstractButton* Yes = Box.addButton(QMessageBox::Yes);
    QAbstractButton* No = Box.addButton(QMessageBox::No);
    // Without a Cancel button of its own, the box would take No for Esc and its close button:
    // a hidden Cancel takes them, so closing the box answers nothing.
    QAbstractButton* Cancel = Box.addButton(QMessageBox::Cancel);
    Cancel->setVisible(WithCancel);
    Box.setDefaultButton(QMessageBox::Yes);
    Box.setEscapeButton(Cancel);
    Box.exec();
    if (Box.clickedButton() == Yes)
        return TYesNoAnswer::Yes;
    if (Box.clickedButton() == No)
        return TYesNoAnswer::No;
    // Also reached through the hidden button, so a caller that passes WithCancel as false must
    // still handle Cancel.
    return TYesNoAnswer::Cancel;
}

std::string TWidgetPromptService::AskOpenFileName(const TFileQuestion& Question) {
    QFileDialog Dialog(ActiveParent(), QString::fromStdString(Question.Caption));
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // QtFileFilter gives one entry a line, and the dialog wants a list, hence the split.
    Dialog.setNameFilters(QString::fromStdString(QtFileFilter(Question.Filter)).split('\n'));
    Dialog.setDefaultSuffix(QString::fromStdString(Question.DefaultExt));
    Dialog.setDirectory(QString::fromStdString(
        Question.InitialFolder.empty() ? ReadLastOpenFolder() : Question.InitialFolder));
    // An accepted dialog without a selection counts as cancelled, which also keeps front() off an
    // empty list.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return "";
    return Dialog.selectedFiles().front().toStdString();
}

int TWidgetPromptService::ExecDialog(QDialog& Dialog) {
    return Dialog.exec();
}

static TPromptService* RegisteredPrompt = nullptr;

// The choice is made on each call: a reference kept across SetPrompt goes on naming the earlier
// service.
TPromptService& GetPrompt() {
    static TWidgetPromptService WidgetPrompt;
    return RegisteredPrompt ? *RegisteredPrompt : WidgetPrompt;
}

// The caller keeps Service alive while it is registered. A null result means the widget service
// was in use, and passing it back restores that.
TPromptService* SetPrompt(TPromptService* Service) {
    TPromptService* Previous = RegisteredPrompt;
    RegisteredPrompt = Service;
    return Previous;
}

// Empty parts are kept so that descriptions and patterns stay paired: "a||b" gives "a", "" and
// "b", and an empty text gives one empty part.
static std::vector<std::string> Split(const std::string& Text, char Delimiter) {
    std::vector<std::string> Parts;
    std::string::size_type Start = 0;
    while (true) {
        const auto End = Text.find(Delimiter, Start);
        Parts.push_back(Text.substr(Start, End == std::string::npos ? End : End - Start));
        if (End == std::string::npos)
            return Parts;
        Start = End + 1;
    }
}

std::string QtFileFilter(const std::string& Filter) {
    // Pairs of description and patterns; the description's own pattern list is rewritten from
    // the pattern part, so "(*.xls,*.xlsx)" and "(*.ldr;*.xlf)" both become "(*.xls *.xlsx)".
    const std::vector<std::string> Parts = Split(Filter, '|');
    std::string Result;
    for (std::size_t Index = 0; Index < Parts.size(); Index += 2) {
        std::string Description = Parts[Index];
        std::string Patterns = Index + 1 < Parts.size() ? Parts[Index + 1] : "";
        // Without a pattern part the description's own list serves: "Text (*.txt)" alone yields
        // the patterns "*.txt".
        if (Patterns.empty()) {
            const auto Open = Description.rfind('(');
            const auto Close = Description.rfind(')');
            if (Open != std::string::npos && Close != std::string::npos && Close > Open)
                Patterns = Description.substr(Open + 1, Close - Open - 1);
        }
        for (char& Character : Patterns)
            if (Character == ';' || Character == ',')
                Character = ' ';
        // Cutting at the last parenthesis keeps earlier ones: "Log (old) (*.log)" leaves "Log
        // (old)" once the trailing space is dropped below.
        const auto Open = Description.rfind('(');
        if (Open != std::string::npos)
            Description.erase(Open);
        while (!Description.empty() && Description.back() == ' ')
            Description.pop_back();
        if (!Result.empty())
            Result += '\n';
        Result += Description + " (" + Patterns + ")";
    }
    return Result;
}
