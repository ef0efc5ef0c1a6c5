// The destination page of a task that writes one workbook per source item: the folder, the
// workbook format and the records per sheet.
#pragma once

#include "ui/pages/dest/USaveSetDlg.h"

#include <string>

class QButtonGroup;
class QRadioButton;
class QSpinBox;
class TExcelDestSetContainOptions;

class TSaveExcelSetDlg : public TSaveSetDlg {
    Q_OBJECT
public:
    explicit TSaveExcelSetDlg(QWidget* Parent = nullptr);

    QLabel* lbl1;
    QButtonGroup* rgFileType;
    QRadioButton* rbXls;
    QRadioButton* rbXlsx;
    QLabel* lblSheetRecords;
    QSpinBox* edtRecordsPerSheet;

    /// The records box reaches up to the chosen format's sheet and takes that value.
    void rgFileTypeClick();
    /// The text of the chosen format ("Xls (Excel)" or "Xlsx (Excel 2007)").
    std::string FileTypeText() const;

    /// Also refuses a one workbook of all tables (DestFile) whose name's extension names the
    /// other workbook format than the one chosen.
    bool CheckInput() override;

protected:
    std::string GetDestFolder() const override;
    void SetDestFolder(const std::string& Folder) override;
    void LoadOwnOptions() override;
    void SaveOwnOptions() override;

private:
    TExcelDestSetContainOptions& Container() const;
};
