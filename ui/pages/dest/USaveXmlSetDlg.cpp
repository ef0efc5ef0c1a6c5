// The destination page of a task that writes one XML file per source item.
#include "ui/pages/dest/USaveXmlSetDlg.h"

#include "ui/base/UControlHelpers.h"

#include "core/options/dest/UXmlExportOptions.h"
#include "platform/base/Error.h"

#include <QComboBox>
#include <QLabel>

TSaveXmlSetDlg::TSaveXmlSetDlg(QWidget* Parent)
    : TSaveSetDlg("SaveXmlSetDlg", "Data Folder:", "Encoding:", Parent) {
    lblFieldNodeType = NewPageLabel(pnlWork, "lblFieldNodeType", "Node Type:");
    cbbFieldNodeType = NewPageCombo(pnlWork, "cbbFieldNodeType", {"Child Element", "Attribute"});
    AddOwnRow(lblFieldNodeType, cbbFieldNodeType);
}

TXmlExportOptions& TSaveXmlSetDlg::ExportOptions() const {
    auto* Options = dynamic_cast<TXmlExportOptions*>(&ContainerExportOptions());
    if (!Options)
        throw EKestrova("The destination of this task writes no XML files.");
    return *Options;
}

void TSaveXmlSetDlg::LoadOwnOptions() {
    SelectComboText(*cbbFieldNodeType, ExportOptions().FieldNodeType);
}

void TSaveXmlSetDlg::SaveOwnOptions() {
    ExportOptions().FieldNodeType = cbbFieldNodeType->currentText().toStdString();
}
