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
    // A task without the key shows what its files are written with.
    SelectComboText(*cbbFieldNodeType, ExportOptions().EffectiveFieldNodeType());
}

void TSaveXmlSetDlg::SaveOwnOptions() {
    // A reopened task keeps its text when the choice means the same, so passing the page changes
    // nothing.
    const std::string Chosen = cbbFieldNodeType->currentText().toStdString();
    if (!FromSession || Chosen != ExportOptions().EffectiveFieldNodeType())
        ExportOptions().FieldNodeType = Chosen;
}
