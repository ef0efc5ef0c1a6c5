// The wizard page that names an XML output file.
#include "ui/pages/dest/USaveXmlDlg.h"

#include "ui/wizard/UFieldsMapper.h"

#include "core/options/dest/UXmlExportOptions.h"
#include "files/xml/UXmlWriter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

TSaveXmlDlg::TSaveXmlDlg(QWidget* Parent)
    : TSaveFileDlg({.FormName = "SaveXmlDlg",
                    .EncodingCaption = "Encoding:",
                    .Filter = "XML files (*.xml)|*.xml",
                    .DefaultExt = "xml"},
                   Parent) {
    lblRootName = NewLabel("lblRootName");
    lblRootName->setText("Root Name:");
    edtRootName = new QLineEdit(pnlWork);
    edtRootName->setObjectName("edtRootName");
    AddOption(lblRootName, edtRootName);
    auto* Label1 = NewLabel("Label1");
    Label1->setText("Record Name:");
    edtRecordName = new QLineEdit(pnlWork);
    edtRecordName->setObjectName("edtRecordName");
    AddOption(Label1, edtRecordName);
    lblFieldNodeType = NewLabel("lblFieldNodeType");
    lblFieldNodeType->setText("Node Type:");
    cbbFieldNodeType = NewCombo("cbbFieldNodeType", {"Child Element", "Attribute"}, false);
    AddOption(lblFieldNodeType, cbbFieldNodeType);
}

void TSaveXmlDlg::SetDefaultExportOptions(const std::string& ItemName) {
    // The names the options derive from an item name, without touching the task's options.
    TXmlExportOptions Names;
    Names.SetItemName(ItemName);
    edtRootName->setText(QString::fromStdString(Names.RootName));
    edtRecordName->setText(QString::fromStdString(Names.RecordName));
}

void TSaveXmlDlg::LoadExportOptions() {
    auto& Options = ExportOptionsAs<TXmlExportOptions>();
    // A task without the key shows what its file is written with.
    SetComboText(*cbbFieldNodeType, Options.EffectiveFieldNodeType());
    edtRootName->setText(QString::fromStdString(Options.RootName));
    edtRecordName->setText(QString::fromStdString(Options.RecordName));
}

void TSaveXmlDlg::SaveExportOptions() {
    auto& Options = ExportOptionsAs<TXmlExportOptions>();
    // A reopened task keeps its text when the choice means the same, so passing the page changes
    // nothing.
    const std::string Chosen = ComboText(*cbbFieldNodeType);
    if (!FromSession || Chosen != Options.EffectiveFieldNodeType())
        Options.FieldNodeType = Chosen;
    Options.RootName = edtRootName->text().toStdString();
    Options.RecordName = edtRecordName->text().toStdString();
}

bool TSaveXmlDlg::CheckExportInput() {
    if (edtRootName->text().isEmpty())
        return Fail("Please input root node name.", edtRootName);
    if (edtRecordName->text().isEmpty())
        return Fail("Please input record node name.", edtRecordName);
    // The writer refuses a name that is no XML name, and an attribute name XML keeps for itself;
    // the user hears it here, not after the run.
    const auto NotAName = [](const std::string& What, const std::string& Name) {
        return "The " + What + " \"" + Name +
               "\" is not a valid XML name: it begins with a letter or \"_\" and holds only "
               "letters, digits, \"_\", \"-\" and \".\".";
    };
    for (QLineEdit* Edit : {edtRootName, edtRecordName}) {
        const std::string Name = Edit->text().toStdString();
        if (!TXmlWriter::IsXmlName(Name))
            return Fail(NotAName(Edit == edtRootName ? "root name" : "record name", Name), Edit);
    }
    const bool AsAttributes = ComboText(*cbbFieldNodeType) == "Attribute";
    for (int Row = 0; Row < grdFieldMap->rowCount(); ++Row) {
        if (GetCell(*grdFieldMap, Row, colInclude) == "0")
            continue;
        const std::string Name = GetCell(*grdFieldMap, Row, colDest);
        if (Name.empty())
            continue;
        std::string Problem = TXmlWriter::ColumnNameProblem(Name, AsAttributes);
        if (Problem.empty())
            continue;
        grdFieldMap->setCurrentCell(Row, colDest);
        if (!TXmlWriter::IsXmlName(Name))
            return Fail(NotAName("column name", Name), grdFieldMap);
        Problem[0] = 'T';
        return Fail(Problem + ". Rename the column, or write the columns as child elements.",
                    grdFieldMap);
    }
    return true;
}
