// The wizard page of a spreadsheet source: the workbook, the sheet (or every sheet) and whether
// the first row holds the column names, with a preview read by the very reader the run will use.
#pragma once

#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/wizard/UWizardDlg.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class TExcelReader;
class TExcelSourceOptions;

class TOpenExcelDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenExcelDlg(QWidget* Parent = nullptr);
    ~TOpenExcelDlg() override;

    QLabel* lblDataFile;
    QLineEdit* edtDataFile;
    QToolButton* btnDataFile;
    QLabel* lblSheet;
    QComboBox* cbbSheet;
    QCheckBox* chkHeader;
    QLabel* lblRows;
    QTableWidget* grdSheet;

    const std::string& GetFilter() const { return FFilter; }

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    void edtDataFileChange();
    void cbbSheetChange();
    void chkHeaderChange();
    void btnDataFileClick();

    /// The chosen sheet: its header guess, then the preview.
    void ShowSheet();
    /// Sets the reader up from the controls and shows its record count and first rows.
    void ShowPreview();

private:
    std::string FileName() const;
    /// Whether the box chooses every sheet: the list's first entry, or the word typed, while no
    /// sheet of that name is the list's current entry, and the task did not name a sheet so.
    bool ChoosesAllSheets() const;
    /// The sheet setting the box chooses: "All" for every sheet, else the sheet's name.
    std::string SheetSetting() const;

    TDataFileRow FFileRow{};

    TExcelSourceOptions* FOptions = nullptr;
    TExcelReader* FReader = nullptr;
    std::string FFilter;
    std::string FLastFolder;
    bool FUpdating = false;
    /// The task read names a sheet "All" (Sheet="All") that the workbook lacks: the box shows the
    /// name, which is no choice of every sheet, until the user chooses again.
    bool FNamesMissingAll = false;
};
