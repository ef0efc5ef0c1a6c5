// The wizard page that names an SQL script output file.
#include "ui/pages/dest/USaveSqlDlg.h"

#include "ui/wizard/UFieldsMapper.h"
#include "ui/base/UGuardedSlots.h"

#include "core/options/dest/USqlExportOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/ports/USourceDBSide.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>

// Collects what an SQL script needs besides its file and encoding: database type, table name,
// statement mode and key column. The frame, the column map and the access to the options come from
// TSaveFileDlg. Choosing a type adjusts the modes on offer, and the mode decides whether the key
// box shows. Both handlers hang on activated, which Qt emits for a user's choice only, so
// SetDefaults and LoadExportOptions call cbbDBTypeChange themselves.
TSaveSqlDlg::TSaveSqlDlg(QWidget* Parent)
    : TSaveFileDlg({.FormName = "SaveSqlDlg",
                    .EncodingCaption = "Encoding:",
                    .Filter = "SQL files (*.sql)|*.sql",
                    .DefaultExt = "sql"},
                   Parent) {
    auto* Label1 = NewLabel("Label1");
    Label1->setText("DB Type:");
    cbbDBType = NewCombo(
        "cbbDBType",
        {"Access", "DB2", "DBF", "MySQL", "Oracle", "PostgreSQL", "SQL Server", "SQLite"}, false);
    cbbDBType->setCurrentIndex(-1);
    AddOption(Label1, cbbDBType);
    auto* Label2 = NewLabel("Label2");
    Label2->setText("Table Name:");
    edtTable = new QLineEdit(pnlWork);
    edtTable->setObjectName("edtTable");
    AddOption(Label2, edtTable);
    auto* Label4 = NewLabel("Label4");
    Label4->setText("Convert Mode:");
    cbbMode = NewCombo("cbbMode", {"Insert", "Update", "Upsert"}, false);
    AddOption(Label4, cbbMode);
    lblUpdateKey = NewLabel("lblUpdateKey");
    lblUpdateKey->setText("Update Key:");
    cbbUpdateKey = NewCombo("cbbUpdateKey", {}, true);
    AddOption(lblUpdateKey, cbbUpdateKey);
    lblUpdateKey->hide();
    cbbUpdateKey->hide();
    connect(cbbDBType, &QComboBox::activated, this, Guarded([this] { cbbDBTypeChange(); }));
    connect(cbbMode, &QComboBox::activated, this, Guarded([this] { cbbModeChange(); }));
}

// Access and DBF lose the Upsert entry; with any other text it stays or comes back at the end of
// the list. Looking it up first prevents a second entry.
void TSaveSqlDlg::cbbDBTypeChange() {
    const std::string Type = ComboText(*cbbDBType);
    const bool HasUpsert = Type != "Access" && Type != "DBF";
    const int Index = cbbMode->findText("Upsert");
    if (HasUpsert && Index < 0)
        cbbMode->addItem("Upsert");
    else if (!HasUpsert && Index >= 0)
        cbbMode->removeItem(Index);
    // Removing the chosen Upsert entry moves the selection, so the key box has to follow the new
    // mode.
    cbbModeChange();
}

void TSaveSqlDlg::cbbModeChange() {
    const QString Mode = cbbMode->currentText().toLower();
    const bool NeedsKey = Mode == "update" || Mode == "upsert";
    lblUpdateKey->setVisible(NeedsKey);
    cbbUpdateKey->setVisible(NeedsKey);
}

void TSaveSqlDlg::ApplySourceDatabase() {
    if (TSourceDBSide* Side = FindSourceDBSide()) {
        cbbUpdateKey->setEditable(false);
        SetComboText(*cbbDBType, Side->GetDBType());
    }
}

// The list is emptied first, so a repeated load adds no duplicates. Qt selects the first entry
// added to an empty box; the reset to -1 leaves no key chosen.
void TSaveSqlDlg::BeforeLoad() {
    ApplySourceDatabase();
    cbbUpdateKey->clear();
    for (const std::string& Name : FSourceOptions->GetColumnNames())
        cbbUpdateKey->addItem(QString::fromStdString(Name));
    cbbUpdateKey->setCurrentIndex(-1);
}

void TSaveSqlDlg::SetDefaults() {
    TSaveFileDlg::SetDefaults();
    edtTable->setText(QString::fromStdString(FSourceOptions->ItemName));
    // A slash in a destination name becomes an underscore: "Net/Gross" is offered as "Net_Gross".
    for (int Row = 0; Row < grdFieldMap->rowCount(); ++Row) {
        std::string Name = GetCell(*grdFieldMap, Row, colDest);
        std::replace(Name.begin(), Name.end(), '/', '_');
        SetCell(*grdFieldMap, Row, colDest, Name);
    }
    cbbDBTypeChange();
}

void TSaveSqlDlg::LoadExportOptions() {
    auto& Options = ExportOptionsAs<TSqlExportOptions>();
    SetComboText(*cbbDBType, Options.DestDBType);
    edtTable->setText(QString::fromStdString(Options.DestTable));
    // Must run before the mode is looked up: if the box offered no Upsert until now and the task
    // says Oracle with upsert, findText would give -1 and no mode would show.
    cbbDBTypeChange();
    // The options take the mode in any letter case; an older task's "insert" stays an insert.
    cbbMode->setCurrentIndex(
        cbbMode->findText(QString::fromStdString(Options.DestMode), Qt::MatchFixedString));
    // A stored key that is no source column gets its own entry, so that it can be selected below.
    if (!Options.DestUpdateKey.empty() &&
        cbbUpdateKey->findText(QString::fromStdString(Options.DestUpdateKey)) < 0)
        cbbUpdateKey->addItem(QString::fromStdString(Options.DestUpdateKey));
    SetComboText(*cbbUpdateKey, Options.DestUpdateKey);
    cbbModeChange();
}

void TSaveSqlDlg::SaveExportOptions() {
    auto& Options = ExportOptionsAs<TSqlExportOptions>();
    Options.SetDestDBType(ComboText(*cbbDBType));
    Options.DestTable = edtTable->text().toStdString();
    Options.DestMode = ComboText(*cbbMode);
    Options.DestUpdateKey = ComboText(*cbbUpdateKey);
}

bool TSaveSqlDlg::CheckExportInput() {
    if (edtTable->text().isEmpty())
        return Fail("Please input table name.", edtTable);
    return true;
}
