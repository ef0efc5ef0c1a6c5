// The wizard page that names an XML output file: encoding, root and record element names, values
// as child elements or attributes, and the column map.
#pragma once

#include "ui/pages/dest/USaveFileDlg.h"

class TSaveXmlDlg : public TSaveFileDlg {
    Q_OBJECT
public:
    explicit TSaveXmlDlg(QWidget* Parent = nullptr);

    QLabel* lblRootName;
    QLineEdit* edtRootName;
    QLineEdit* edtRecordName;
    QLabel* lblFieldNodeType;
    QComboBox* cbbFieldNodeType;

protected:
    void SetDefaultExportOptions(const std::string& ItemName) override;
    void LoadExportOptions() override;
    void SaveExportOptions() override;
    bool CheckExportInput() override;
};
