// An SQL page of the main window's page area.
#include "ui/USqlForm.h"

#include "ui/UPromptService.h"

#include "platform/base/Error.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

// Shows one SQL text in a plain editor and lets callers load it from a file, set it or read it
// back; running it only shows a message.
TSqlForm::TSqlForm(QWidget* Parent) : QWidget(Parent) {
    setObjectName("SqlForm");
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    SqlEdit = new QPlainTextEdit(this);
    SqlEdit->setObjectName("SqlEdit");
    QFont Font("Monospace");
    // The hint lets Qt pick another typewriter font where none is called Monospace.
    Font.setStyleHint(QFont::TypeWriter);
    SqlEdit->setFont(Font);
    Layout->addWidget(SqlEdit);
}

void TSqlForm::LoadFromFile(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In)
        throw EInOutError("Can not read the SQL file " + FileName + ": " + std::strerror(errno));
    std::ostringstream Text;
    Text << In.rdbuf();
    // The bytes are taken as UTF-8, since SetSql converts them with fromStdString.
    SetSql(Text.str());
}

void TSqlForm::SetSql(const std::string& Sql) {
    SqlEdit->setPlainText(QString::fromStdString(Sql));
}

std::string TSqlForm::GetSql() const {
    // The editor gives line ends back as \n, so text loaded with \r\n does not return byte for
    // byte.
    return SqlEdit->toPlainText().toStdString();
}

void TSqlForm::RunQuery() {
    GetPrompt().ShowMessage("Running SQL in the window is not available yet.");
}
