// The destination page of a task that writes one SQL script per source item.
#include "ui/pages/dest/USaveSqlSetDlg.h"

#include "ui/base/UControlHelpers.h"

#include "core/options/dest/USqlExportOptions.h"
#include "core/ports/USourceDBSide.h"
#include "platform/base/Error.h"

#include <QComboBox>
#include <QLabel>

// Adds one setting, the database type of the scripts, to the shared page for one file per item.
// PrepareLoad proposes the source database's type, and for a task opened from a file
// LoadOwnOptions then replaces it with the stored one.
TSaveSqlSetDlg::TSaveSqlSetDlg(QWidget* Parent)
    : TSaveSetDlg("SaveSqlSetDlg", "Data Folder:", "Encoding:", Parent) {
    Label1 = NewPageLabel(pnlWork, "Label1", "DB Type:");
    cbbDBType = NewPageCombo(
        pnlWork, "cbbDBType",
        {"Access", "DB2", "DBF", "MySQL", "Oracle", "PostgreSQL", "SQL Server", "SQLite"});
    AddOwnRow(Label1, cbbDBType);
}

// The cast is checked on each call, so a container of another format raises an error instead of
// being written to.
TSqlExportOptions& TSaveSqlSetDlg::ExportOptions() const {
    auto* Options = dynamic_cast<TSqlExportOptions*>(&ContainerExportOptions());
    if (!Options)
        throw EKestrova("The destination of this task writes no SQL scripts.");
    return *Options;
}

void TSaveSqlSetDlg::PrepareLoad() {
    if (TSourceDBSide* Side = FindSourceDBSide())
        SelectComboText(*cbbDBType, Side->GetDBType());
}

void TSaveSqlSetDlg::LoadOwnOptions() {
    SelectComboText(*cbbDBType, ExportOptions().DestDBType);
}

void TSaveSqlSetDlg::SaveOwnOptions() {
    ExportOptions().SetDestDBType(cbbDBType->currentText().toStdString());
}
