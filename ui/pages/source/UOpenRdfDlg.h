// The wizard page of an RDF source: the file, how its statements are read as records (one per
// statement, or one per subject of a class) and a preview of that view from the file's cached
// triple store, which the run reads too.
#pragma once

#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/wizard/UWizardDlg.h"

#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTableWidget;
class QToolButton;
class TRdfFileStruct;
class TRdfReader;
class TRdfSourceOptions;

/// Fills a preview grid from rows of texts: the names as headings, at most MaxRows rows, each row
/// numbered; a value of more than 600 characters shows its first 600.
void FillGridFromRows(QTableWidget& Grid, const std::vector<std::string>& ColumnNames,
                      const std::vector<std::vector<std::string>>& Rows, int MaxRows);

class TOpenRdfDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenRdfDlg(QWidget* Parent = nullptr);
    ~TOpenRdfDlg() override;

    QLabel* lblDataFile;
    QLineEdit* edtDataFile;
    QToolButton* btnDataFile;
    QLabel* lblDataViewAs;
    QGroupBox* rgDataViewAs;
    QRadioButton* rbSPO;
    QRadioButton* rbRelational;
    QLabel* lblRdfClassType;
    QComboBox* cbbRdfClassType;
    QPlainTextEdit* memFileContent;
    QTableWidget* grdData;

    const std::string& GetFilter() const { return FFilter; }
    /// Rows the preview shows: 100 for a JSON-LD file, 20 for any other.
    int GetPreviewRows() const { return FPreviewRows; }
    /// The text of the chosen view entry: "S-P-O" or "Relational".
    std::string DataViewText() const;

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    void edtDataFileChange();
    void rgDataViewAsClick();
    void cbbRdfClassTypeChange();
    void btnDataFileClick();

private:
    std::string FileName() const;

    TDataFileRow FFileRow{};
    void ResetView();
    void ShowFileContent();
    void ApplyDataView();
    void ShowRelational();
    void ShowPage(TRdfFileStruct& Struct);
    /// The cached struct of the page's file, asked again at each use: the run's reader may have
    /// had it replaced (the file changed) since the page last looked. None before a file loaded.
    TRdfFileStruct* FileStruct();

    TRdfSourceOptions* FOptions = nullptr;
    TRdfReader* FReader = nullptr;
    /// The file whose struct the page shows; empty before one loaded.
    std::string FStructFile;
    QButtonGroup* FViewGroup;
    int FPreviewRows = 20;
    std::string FFilter;
    std::string FLastFolder;
    bool FUpdating = false;
};
