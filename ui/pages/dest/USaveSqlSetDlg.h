// The destination page of a task that writes one SQL script per source item: the folder, the
// encoding and the database kind whose SQL the scripts hold.
#pragma once

#include "ui/pages/dest/USaveSetDlg.h"

class TSqlExportOptions;

class TSaveSqlSetDlg : public TSaveSetDlg {
    Q_OBJECT
public:
    explicit TSaveSqlSetDlg(QWidget* Parent = nullptr);

    QLabel* Label1;
    QComboBox* cbbDBType;

protected:
    /// The source database's kind is the default of the scripts.
    void PrepareLoad() override;
    void LoadOwnOptions() override;
    void SaveOwnOptions() override;

private:
    TSqlExportOptions& ExportOptions() const;
};
