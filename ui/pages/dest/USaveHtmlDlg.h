// The wizard page that names an HTML table output file: its encoding and the column map.
#pragma once

#include "ui/pages/dest/USaveFileDlg.h"

class TSaveHtmlDlg : public TSaveFileDlg {
    Q_OBJECT
public:
    explicit TSaveHtmlDlg(QWidget* Parent = nullptr);

protected:
    void LoadExportOptions() override;
    void SaveExportOptions() override;
};
