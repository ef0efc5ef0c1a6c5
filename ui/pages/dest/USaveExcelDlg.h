// The wizard page that names a spreadsheet output file: replace or add to an existing workbook,
// the sheet (chosen among the file's sheets or typed) and the rows per sheet, and the column map.
#pragma once

#include "ui/pages/dest/USaveFileDlg.h"

#include <memory>

class QCheckBox;
class QSpinBox;
class TsWorkbook;

class TSaveExcelDlg : public TSaveFileDlg {
    Q_OBJECT
public:
    explicit TSaveExcelDlg(QWidget* Parent = nullptr);
    ~TSaveExcelDlg() override;

    QCheckBox* chkNewFile;
    QLabel* lblSheet;
    QComboBox* cbbSheetName;
    QLabel* lblSheetRecords;
    QSpinBox* edtRecordsPerSheet;

    /// The rows per sheet follow the file's format; an existing file lists its sheets.
    void edtDataFileChange();

protected:
    void SetDefaultExportOptions(const std::string& ItemName) override;
    void LoadExportOptions() override;
    void SaveExportOptions() override;
    bool CheckExportInput() override;
    void DataFileChanged() override { edtDataFileChange(); }

private:
    std::unique_ptr<TsWorkbook> FWorkbook;
};
