// The destination page of a task that writes one XML file per source item: the folder, the
// encoding and whether the fields become child elements or attributes.
#pragma once

#include "ui/pages/dest/USaveSetDlg.h"

class TXmlExportOptions;

class TSaveXmlSetDlg : public TSaveSetDlg {
    Q_OBJECT
public:
    explicit TSaveXmlSetDlg(QWidget* Parent = nullptr);

    QLabel* lblFieldNodeType;
    QComboBox* cbbFieldNodeType;

protected:
    void LoadOwnOptions() override;
    void SaveOwnOptions() override;

private:
    TXmlExportOptions& ExportOptions() const;
};
