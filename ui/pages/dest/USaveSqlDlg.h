// The wizard page that names an SQL script output file: encoding, the database kind whose SQL is
// written, the table, insert / update / upsert statements with their key column, and the column
// map.
#pragma once

#include "ui/pages/dest/USaveFileDlg.h"

class TSaveSqlDlg : public TSaveFileDlg {
    Q_OBJECT
public:
    explicit TSaveSqlDlg(QWidget* Parent = nullptr);

    QComboBox* cbbDBType;
    QLineEdit* edtTable;
    QComboBox* cbbMode;
    QLabel* lblUpdateKey;
    QComboBox* cbbUpdateKey;

    /// "Upsert" is offered exactly when the database kind has it.
    void cbbDBTypeChange();
    /// The key column is asked for by update and upsert statements only.
    void cbbModeChange();

    void SetDefaults() override;
    /// With a logged-on source database: its kind, and the key offered as a list.
    void ApplySourceDatabase();

protected:
    /// ApplySourceDatabase, and the source's columns as the key choices.
    void BeforeLoad() override;
    void LoadExportOptions() override;
    void SaveExportOptions() override;
    bool CheckExportInput() override;
};
