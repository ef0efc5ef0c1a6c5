// The wizard page that names a JSON output file: encoding, the layout of the records and the name
// of their array, and the column map.
#pragma once

#include "ui/pages/dest/USaveFileDlg.h"

class TSaveJsonDlg : public TSaveFileDlg {
    Q_OBJECT
public:
    explicit TSaveJsonDlg(QWidget* Parent = nullptr);

    QLabel* lblJsonFormat;
    QComboBox* cbbJsonFormat;
    QLineEdit* edtArrayName;

    /// The array name is asked for only by the layout that names the array.
    void cbbJsonFormatChange();

protected:
    void SetDefaultExportOptions(const std::string& ItemName) override;
    void LoadExportOptions() override;
    void SaveExportOptions() override;
    bool CheckExportInput() override;
};
