// The first page of a many-file task: the folder whose files are read, the mask they match, the
// sub-folders, a column holding each row's file name and the moving of converted files.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFileSourceOptions;
class TFolderChoiceOptions;
class TFolderScanner;

class TOpenFolderDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenFolderDlg(QWidget* Parent = nullptr);
    ~TOpenFolderDlg() override;

    QLabel* lbl1;
    QLineEdit* edtDataFolder;
    QToolButton* btnDataFolder;
    QLabel* lbl5;
    QComboBox* cbbFilter;
    QCheckBox* chkRecursive;
    QPushButton* btnPreview;
    QLabel* lblFileCount;
    QLabel* lblFirstFile;
    QCheckBox* chkFileNameAsColumn;
    QCheckBox* chkWithoutExt;
    QCheckBox* chkMoveFiles;
    QLabel* lblMoveToFolder;
    QLineEdit* edtMoveToFolder;
    QToolButton* btnMoveToFolder;

    /// The masks offered, joined by ";"; the first becomes the filter shown.
    void SetFileFilter(const std::string& List);

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    void btnPreviewClick();
    void chkFileNameAsColumnChange();
    void chkMoveFilesChange();

    /// Scans the folder with the page's mask and recursion, then shows what it found.
    void ShowFolderFiles();
    const TFolderScanner& GetScanner() const { return *FScanner; }

private:
    std::string DataFolder() const;
    std::string MoveToFolder() const;
    std::string Filter() const;
    void ScanFolder();
    /// Whether the last scan was made with the folder, mask and recursion the page shows now.
    bool ScanMatchesControls() const;
    void ChooseFolder(QLineEdit& Edit);

    std::unique_ptr<TFolderScanner> FScanner;
    bool FScanned = false;
    TFolderChoiceOptions* FChoice = nullptr;
    TFileSourceOptions* FSourceOptions = nullptr;
};
