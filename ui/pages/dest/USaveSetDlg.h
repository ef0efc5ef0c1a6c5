// What the destination pages of a task that writes one file per source item share: the output
// folder, the encoding of the files (every format but the spreadsheet one) and the optional column
// map that applies to every item of the same layout. Each format's page adds its own settings.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <string>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TDestSetContainOptions;
class TFileDestOptions;
class TFileExportOptions;
class TFolderContainOptions;
class TSourceOptions;

/// Selects the entry with exactly the text, or none when the list lacks it (so a stored text the
/// list does not hold is stored again unchanged).
void SelectComboText(QComboBox& Box, const std::string& Text);
/// Selects the encoding by its shown name, else by the name's encoding key; none when neither
/// matches.
void SelectEncodingText(QComboBox& Box, const std::string& Name);

class TSaveSetDlg : public TWizardDlg {
    Q_OBJECT
public:
    ~TSaveSetDlg() override;

    /// Grid columns of grdFields (the row numbers are the grid's row headings).
    enum {
        colInclude = 0,
        colSource = 1,
        colDest = 2,
        colDateFormat = 3,
        colNumeric = 4,
        colNullIf = 5
    };

    QLabel* Label3;
    QLineEdit* edtDataFolder;
    QToolButton* btnDataFolder;
    /// nullptr on the spreadsheet page.
    QLabel* lblEncoding = nullptr;
    QComboBox* cbbEncoding = nullptr;
    QCheckBox* cbMapColumns;
    QTableWidget* grdFields;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    /// Shows the map grid and its buttons exactly while the map box is ticked.
    void cbMapColumnsClick();
    /// Asks for the folder in a folder dialog ("FolderDialog").
    void btnDataFolderClick();

protected:
    /// EncodingCaption nullptr: the page has no encoding.
    TSaveSetDlg(const std::string& FormName, const char* FolderCaption, const char* EncodingCaption,
                QWidget* Parent);

    /// The grid of the page's own settings, between the folder and the map box.
    QGridLayout* OwnLayout() { return FOwnLayout; }
    /// A label (nullptr for none) and a control in the next row of the own settings.
    void AddOwnRow(QLabel* Label, QWidget* Control);

    /// Before anything else on every entry.
    virtual void PrepareLoad() {}
    /// Whether the task writes into the folder of the page (else the page asks for something
    /// else, and Next does not check the folder).
    virtual bool UsesDestFolder() const { return true; }
    /// The container's folder (the spreadsheet container keeps its own).
    virtual std::string GetDestFolder() const;
    virtual void SetDestFolder(const std::string& Folder);
    /// The page's own settings from the stored options (only for a task opened from a file).
    virtual void LoadOwnOptions() {}
    /// The page's own settings into the options, after the folder and the encoding.
    virtual void SaveOwnOptions() {}

    /// The folder container's export options; raises when the container is of another kind.
    TFileExportOptions& ContainerExportOptions() const;

    TSourceOptions* FSourceOptions = nullptr;
    TDestSetContainOptions* FContainerOptions = nullptr;
    /// nullptr when the container writes no folder of one format (the spreadsheet container).
    TFolderContainOptions* FFolderContainer = nullptr;
    TFileDestOptions* FDestOptions = nullptr;

private:
    void TakeOptions();
    void FillMapFromOptions();
    void StoreMap();

    QGridLayout* FOwnLayout;
    int FOwnRows = 0;
};
