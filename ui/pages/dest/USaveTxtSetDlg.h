// The destination page of a task that writes one delimited-text file per source item: the
// folder, the encoding, the delimiter, the quote, the header line and line breaks in values.
#pragma once

#include "ui/pages/dest/USaveSetDlg.h"

#include <string>

class TTxtExportOptions;

class TSaveTxtSetDlg : public TSaveSetDlg {
    Q_OBJECT
public:
    explicit TSaveTxtSetDlg(QWidget* Parent = nullptr);

    QLabel* Label4;
    QComboBox* cbbDelimiter;
    QLabel* Label5;
    QComboBox* cbbQuote;
    QCheckBox* chkHeader;
    QCheckBox* chkReplaceCRLF;

    /// "Txt", "Csv" or "Tsv": the extension of the files and, for the last two, the delimiter.
    void SetFileType(const std::string& Kind);
    const std::string& GetFileExt() const { return FFileExt; }

protected:
    void LoadOwnOptions() override;
    void SaveOwnOptions() override;

private:
    TTxtExportOptions& ExportOptions() const;
    std::string FFileExt = "txt";
};
