// The wizard page that names a JSON output file.
#include "ui/pages/dest/USaveJsonDlg.h"

#include "ui/base/UGuardedSlots.h"

#include "core/options/dest/UJsonExportOptions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

// The base constructor has already placed the file row and the encoding, so the JSON format takes
// the second pair of places in the same row.
TSaveJsonDlg::TSaveJsonDlg(QWidget* Parent)
    : TSaveFileDlg({.FormName = "SaveJsonDlg",
                    .FileCaption = "Filename",
                    .EncodingCaption = "Encoding",
                    .Filter = "Json files (*.json)|*.json",
                    .DefaultExt = "json"},
                   Parent) {
    lblJsonFormat = NewLabel("lblJsonFormat");
    lblJsonFormat->setText("JSON Format");
    cbbJsonFormat = NewCombo("cbbJsonFormat",
                             {"Array With Name", "Array Without Name", "MongoDB Export Format",
                              "JSON Lines", "One By One"},
                             false);
    edtArrayName = new QLineEdit(pnlWork);
    edtArrayName->setObjectName("edtArrayName");
    // AddOption takes a single control, so the list and the name box share one holder and fill one
    // place of the grid.
    auto* Format = new QWidget(pnlWork);
    auto* Row = new QHBoxLayout(Format);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->addWidget(cbbJsonFormat, 1);
    Row->addWidget(edtArrayName, 1);
    AddOption(lblJsonFormat, Format);
    connect(cbbJsonFormat, &QComboBox::currentIndexChanged, this,
            Guarded([this] { cbbJsonFormatChange(); }));
}

// Only hides the box: its text stays, so a name typed earlier returns when the user switches back.
void TSaveJsonDlg::cbbJsonFormatChange() {
    edtArrayName->setVisible(ComboText(*cbbJsonFormat) == "Array With Name");
}

void TSaveJsonDlg::SetDefaultExportOptions(const std::string& ItemName) {
    edtArrayName->setText(QString::fromStdString(ItemName));
}

void TSaveJsonDlg::LoadExportOptions() {
    auto& Options = ExportOptionsAs<TJsonExportOptions>();
    SetComboText(*cbbJsonFormat, Options.JsonFormat);
    edtArrayName->setText(QString::fromStdString(Options.ArrayName));
    // The change signal is not emitted when the loaded layout was already selected, so the name
    // box is brought into line here.
    cbbJsonFormatChange();
}

// The array name is stored for every layout, even while its box is hidden.
void TSaveJsonDlg::SaveExportOptions() {
    auto& Options = ExportOptionsAs<TJsonExportOptions>();
    Options.JsonFormat = ComboText(*cbbJsonFormat);
    Options.ArrayName = edtArrayName->text().toStdString();
}

bool TSaveJsonDlg::CheckExportInput() {
    // Index 0 is "Array With Name", so the order of the list in the constructor matters here,
    // while cbbJsonFormatChange compares the text.
    if (cbbJsonFormat->currentIndex() == 0 && edtArrayName->text().isEmpty())
        return Fail("Please input array name.", edtArrayName);
    return true;
}
