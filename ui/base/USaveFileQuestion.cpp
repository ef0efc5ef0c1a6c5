// The save-file question.
#include "ui/base/USaveFileQuestion.h"

#include <QApplication>
#include <QFileDialog>

// Asks for the file to save to through a replaceable function, or through Qt's save dialog while
// none is set. The function lives in a static local, so it is constructed on first use, whatever
// the start-up order.
static TSaveFileAsker& RegisteredAsker() {
    static TSaveFileAsker Asker;
    return Asker;
}

std::string AskSaveFileName(const TFileQuestion& Question) {
    if (RegisteredAsker())
        return RegisteredAsker()(Question);
    QFileDialog Dialog(QApplication::activeWindow(), QString::fromStdString(Question.Caption),
                       QString::fromStdString(Question.InitialFolder),
                       QString::fromStdString(QtFileFilter(Question.Filter)));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setDefaultSuffix(QString::fromStdString(Question.DefaultExt));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return "";
    return Dialog.selectedFiles().first().toStdString();
}

TSaveFileAsker SetSaveFileAsker(TSaveFileAsker Asker) {
    // The move leaves the stored function in an unspecified state, so the assignment must follow.
    TSaveFileAsker Previous = std::move(RegisteredAsker());
    RegisteredAsker() = std::move(Asker);
    return Previous;
}
