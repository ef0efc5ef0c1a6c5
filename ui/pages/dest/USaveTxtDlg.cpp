// The wizard page that names a delimited-text output file.
#include "ui/pages/dest/USaveTxtDlg.h"

#include "ui/base/UControlHelpers.h"

#include "core/options/dest/UTxtExportOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

// Edits the delimiter, the quote and two switches of a delimited-text file on top of the shared
// single-file page. It starts with "|" as delimiter, a single quote, and both switches on;
// SetFileType or a stored task can then change that. Delimiter and quote travel as the shown text,
// so a tab is stored as the word TAB.
TSaveTxtDlg::TSaveTxtDlg(QWidget* Parent)
    : TSaveFileDlg({.FormName = "SaveTxtDlg",
                    .EncodingCaption = "Encoding:",
                    .SaveDialog = true,
                    .Filter = "Text file (*.txt)|*.txt",
                    .DefaultExt = "txt"},
                   Parent) {
    cbbDelimiter = NewCombo("cbbDelimiter", {",", "|", "#", "TAB", "WHITESPACE"}, true);
    cbbDelimiter->setCurrentIndex(1);
    auto* Label4 = NewLabel("Label4");
    Label4->setText("Delimiter:");
    AddOption(Label4, cbbDelimiter);
    cbbQuote = NewCombo("cbbQuote", {"\"", "'", "None"}, true);
    SetListRowsToBoxHeight(*cbbQuote);
    cbbQuote->setCurrentIndex(1);
    auto* Label5 = NewLabel("Label5");
    Label5->setText("Quoted By:");
    AddOption(Label5, cbbQuote);
    chkHeader = new QCheckBox("Field Name In File Header", pnlWork);
    chkHeader->setObjectName("chkHeader");
    chkHeader->setChecked(true);
    chkReplaceCRLF = new QCheckBox("Replace CRLF With Space", pnlWork);
    chkReplaceCRLF->setObjectName("chkReplaceCRLF");
    chkReplaceCRLF->setChecked(true);
    AddOption(chkHeader, chkReplaceCRLF);
}

// Only Csv and Tsv touch the delimiter. Txt leaves the box as it is, so a call with Csv followed
// by one with Txt still shows a comma.
void TSaveTxtDlg::SetFileType(const std::string& Kind) {
    if (Kind == "Txt") {
        FDefaultExt = "txt";
        FFilter = "Text file (*.txt)|*.txt";
    } else if (Kind == "Csv") {
        SetComboText(*cbbDelimiter, ",");
        FDefaultExt = "csv";
        FFilter = "CSV file (*.csv)|*.csv";
    } else if (Kind == "Tsv") {
        SetComboText(*cbbDelimiter, "TAB");
        FDefaultExt = "tsv";
        FFilter = "TSV file (*.tsv)|*.tsv";
    }
}

void TSaveTxtDlg::LoadExportOptions() {
    auto& Options = ExportOptionsAs<TTxtExportOptions>();
    SetComboText(*cbbDelimiter, Options.DestDelimiter);
    SetComboText(*cbbQuote, Options.DestQuotedBy);
    chkHeader->setChecked(Options.DestHeader);
    chkReplaceCRLF->setChecked(Options.DestReplaceCRLF);
}

void TSaveTxtDlg::SaveExportOptions() {
    auto& Options = ExportOptionsAs<TTxtExportOptions>();
    Options.DestDelimiter = ComboText(*cbbDelimiter);
    Options.DestQuotedBy = ComboText(*cbbQuote);
    Options.DestHeader = chkHeader->isChecked();
    Options.DestReplaceCRLF = chkReplaceCRLF->isChecked();
    // The page has no control for these two, so saving sets them to fixed values whatever the
    // options held before.
    Options.DestQuotedNumber = true;
    Options.DestTrailing = false;
}
