// The destination page of a task that writes one workbook per source item (the folder) or one
// workbook with a sheet per item (the workbook's file), the workbook format and the records per
// sheet.
#pragma once

#include "ui/pages/dest/USaveSetDlg.h"

#include <string>

class QButtonGroup;
class QRadioButton;
class QSpinBox;
class QToolButton;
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
    /// The one workbook of all items: shown in place of the folder when the task's StoreType
    /// puts every item into one workbook.
    QLabel* lblDataFile;
    QLineEdit* edtDataFile;
    QToolButton* btnDataFile;

    /// The records box reaches up to the chosen format's sheet and takes that value.
    void rgFileTypeClick();
    /// The text of the chosen format ("Xls (Excel)" or "Xlsx (Excel 2007)").
    std::string FileTypeText() const;

    /// Also refuses a one workbook of all tables (DestFile) whose name's extension names the
    /// other workbook format than the one chosen.
    bool CheckInput() override;
    /// Asks for the one workbook's name in a save dialog.
    void btnDataFileClick();
    /// Whether every item goes into one workbook (the file row shows, the folder row does not).
    bool IsOneWorkbook() const { return FOneWorkbook; }

protected:
    bool UsesDestFolder() const override { return !FOneWorkbook; }
    void PrepareLoad() override;
    std::string GetDestFolder() const override;
    void SetDestFolder(const std::string& Folder) override;
    void LoadOwnOptions() override;
    void SaveOwnOptions() override;

private:
    TExcelDestSetContainOptions& Container() const;
    std::string WorkbookFile() const;

    bool FOneWorkbook = false;
};
