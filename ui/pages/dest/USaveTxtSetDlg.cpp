// The destination page of a task that writes one delimited-text file per source item.
#include "ui/pages/dest/USaveTxtSetDlg.h"

#include "ui/base/UControlHelpers.h"

#include "core/options/dest/UTxtExportOptions.h"
#include "platform/base/Error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

// Edits the delimited-text settings shared by the files of a set, plus the file extension, which
// has no control and lives in FFileExt. SetFileType or LoadOwnOptions sets the extension, and
// SaveOwnOptions writes it to the options as FileType. Whichever of the two ran last decides it.
TSaveTxtSetDlg::TSaveTxtSetDlg(QWidget* Parent)
    : TSaveSetDlg("SaveTxtSetDlg", "Data Folder:", "Encoding:", Parent) {
    Label4 = NewPageLabel(pnlWork, "Label4", "Delimiter:");
    cbbDelimiter =
        NewPageCombo(pnlWork, "cbbDelimiter", {",", "|", "#", "TAB", "WHITESPACE"}, true);
    cbbDelimiter->setCurrentText("|");
    AddOwnRow(Label4, cbbDelimiter);
    Label5 = NewPageLabel(pnlWork, "Label5", "Quoted By:");
    cbbQuote = NewPageCombo(pnlWork, "cbbQuote", {"\"", "'", "None"}, true);
    SetListRowsToBoxHeight(*cbbQuote);
    cbbQuote->setCurrentIndex(1);
    AddOwnRow(Label5, cbbQuote);
    chkHeader = new QCheckBox("Field Name In File Header", pnlWork);
    chkHeader->setObjectName("chkHeader");
    chkHeader->setChecked(true);
    chkReplaceCRLF = new QCheckBox("Replace CRLF With Space", pnlWork);
    chkReplaceCRLF->setObjectName("chkReplaceCRLF");
    chkReplaceCRLF->setChecked(true);
    AddOwnRow(nullptr, chkHeader);
    AddOwnRow(nullptr, chkReplaceCRLF);
}

// The kind is compared exactly: "Csv" gives the extension csv and a comma, while "csv" matches no
// branch and changes nothing. Txt leaves the delimiter alone.
void TSaveTxtSetDlg::SetFileType(const std::string& Kind) {
    if (Kind == "Txt") {
        FFileExt = "txt";
    } else if (Kind == "Csv") {
        FFileExt = "csv";
        cbbDelimiter->setCurrentText(",");
    } else if (Kind == "Tsv") {
        FFileExt = "tsv";
        cbbDelimiter->setCurrentText("TAB");
    }
}

// Both the load and the save go through this checked cast, so a container of another format raises
// an error before a setting is read or written.
TTxtExportOptions& TSaveTxtSetDlg::ExportOptions() const {
    auto* Options = dynamic_cast<TTxtExportOptions*>(&ContainerExportOptions());
    if (!Options)
        throw EKestrova("The destination of this task writes no text files.");
    return *Options;
}

void TSaveTxtSetDlg::LoadOwnOptions() {
    TTxtExportOptions& Options = ExportOptions();
    cbbDelimiter->setCurrentText(QString::fromStdString(Options.DestDelimiter));
    cbbQuote->setCurrentText(QString::fromStdString(Options.DestQuotedBy));
    chkHeader->setChecked(Options.DestHeader);
    chkReplaceCRLF->setChecked(Options.DestReplaceCRLF);
    // Taken over with the visible settings, so that saving a reopened task writes back its own
    // extension and not the initial txt.
    FFileExt = Options.FileType;
}

void TSaveTxtSetDlg::SaveOwnOptions() {
    TTxtExportOptions& Options = ExportOptions();
    Options.DestDelimiter = cbbDelimiter->currentText().toStdString();
    Options.DestQuotedBy = cbbQuote->currentText().toStdString();
    Options.DestHeader = chkHeader->isChecked();
    Options.DestReplaceCRLF = chkReplaceCRLF->isChecked();
    // Fixed values without a control on the page; they replace what the options held.
    Options.DestQuotedNumber = true;
    Options.DestTrailing = false;
    Options.FileType = FFileExt;
}
