// The wizard page that names a delimited-text output file: encoding, delimiter, quote, header
// line and line breaks inside values, and the column map.
#pragma once

#include "ui/pages/dest/USaveFileDlg.h"

class QCheckBox;

class TSaveTxtDlg : public TSaveFileDlg {
    Q_OBJECT
public:
    explicit TSaveTxtDlg(QWidget* Parent = nullptr);

    QComboBox* cbbDelimiter;
    QComboBox* cbbQuote;
    QCheckBox* chkHeader;
    QCheckBox* chkReplaceCRLF;

    /// "Txt", "Csv" or "Tsv": the file filter, the default extension and, for the last two, the
    /// delimiter; any other kind changes nothing.
    void SetFileType(const std::string& Kind);

protected:
    void LoadExportOptions() override;
    void SaveExportOptions() override;
};
