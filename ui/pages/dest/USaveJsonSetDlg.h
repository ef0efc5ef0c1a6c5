// The destination page of a task that writes one JSON file per source item: the folder, the
// encoding and the layout of the files.
#pragma once

#include "ui/pages/dest/USaveSetDlg.h"

class TJsonExportOptions;

class TSaveJsonSetDlg : public TSaveSetDlg {
    Q_OBJECT
public:
    explicit TSaveJsonSetDlg(QWidget* Parent = nullptr);

    QLabel* lblJsonFormat;
    QComboBox* cbbJsonFormat;

protected:
    void LoadOwnOptions() override;
    void SaveOwnOptions() override;

private:
    TJsonExportOptions& ExportOptions() const;
};
