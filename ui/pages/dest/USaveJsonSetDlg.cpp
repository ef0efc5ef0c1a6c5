// The destination page of a task that writes one JSON file per source item.
#include "ui/pages/dest/USaveJsonSetDlg.h"

#include "ui/base/UControlHelpers.h"

#include "core/options/dest/UJsonExportOptions.h"
#include "platform/base/Error.h"

#include <QComboBox>
#include <QLabel>

TSaveJsonSetDlg::TSaveJsonSetDlg(QWidget* Parent)
    : TSaveSetDlg("SaveJsonSetDlg", "Data Folder", "Encoding", Parent) {
    lblJsonFormat = NewPageLabel(pnlWork, "lblJsonFormat", "JSON Format");
    cbbJsonFormat = NewPageCombo(pnlWork, "cbbJsonFormat",
                                 {"Array With Name", "Array Without Name", "MongoDB Export Format",
                                  "JSON Lines", "One By One"});
    AddOwnRow(lblJsonFormat, cbbJsonFormat);
}

// Refuses a task whose folder container holds options of another format; ContainerExportOptions
// has already refused one without such a container. The result refers to the container's own
// object, so an assignment through it changes the task directly.
TJsonExportOptions& TSaveJsonSetDlg::ExportOptions() const {
    auto* Options = dynamic_cast<TJsonExportOptions*>(&ContainerExportOptions());
    if (!Options)
        throw EKestrova("The destination of this task writes no JSON files.");
    return *Options;
}

void TSaveJsonSetDlg::LoadOwnOptions() {
    // A layout that the list lacks leaves the box with nothing selected, rather than showing
    // another layout as the task's.
    SelectComboText(*cbbJsonFormat, ExportOptions().JsonFormat);
}

void TSaveJsonSetDlg::SaveOwnOptions() {
    ExportOptions().JsonFormat = cbbJsonFormat->currentText().toStdString();
}
