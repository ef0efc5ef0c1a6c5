// What the pages that name the output file of a one-item task share: the file name, the encoding
// (on the pages that write text), a panel for the format's own settings and the column map from
// source columns to output columns. Each format's page adds its controls and the export options
// they stand for.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include "platform/base/Error.h"

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TFileDestOptions;
class TFileExportOptions;
class TSourceOptions;

/// How a page differs from the others in its frame.
struct TSaveFilePageLook {
    /// The form's name.
    const char* FormName = "";
    /// The caption before the file name.
    const char* FileCaption = "Filename:";
    /// Whether the "Columns Map" caption is shown above the map.
    bool MapCaption = true;
    /// The title of the (hidden) null-text column.
    const char* NullIfTitle = "NULL IF";
    /// Whether the map's rows are numbered.
    bool NumberRows = false;
    /// The caption before the encoding list; none for a page without an encoding.
    const char* EncodingCaption = nullptr;
    /// Whether browsing asks for a file to write (otherwise for a file to open).
    bool SaveDialog = false;
    const char* Filter = "";
    const char* DefaultExt = "";
};

class TSaveFileDlg : public TWizardDlg {
    Q_OBJECT
public:
    ~TSaveFileDlg() override;

    /// Grid columns of grdFieldMap.
    enum { colInclude = 0, colSource = 1, colDest = 2, colDateFormat = 3, colNullIf = 4 };

    QLabel* Label3;
    QLineEdit* edtDataFile;
    QToolButton* btnDataFile;
    QLabel* lblEncoding = nullptr;
    /// Only on the pages that write text.
    QComboBox* cbbEncoding = nullptr;
    QLabel* lbl4;
    QTableWidget* grdFieldMap;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;

    /// Takes the options; a task from a file refills every control from them, a new task gets the
    /// page's defaults.
    void LoadPage() override;
    /// The file name first, the encoding, the format's settings, then the column map.
    void SavePage() override;
    /// The file name, the format's own checks, then the column map.
    bool CheckInput() override;

    /// The default file (Documents folder, item name, the extension) and the new column map.
    virtual void SetDefaults();
    void FillMapFromOptions();
    void btnDataFileClick();

    const std::string& GetFilter() const { return FFilter; }
    const std::string& GetDefaultExt() const { return FDefaultExt; }

protected:
    TSaveFileDlg(const TSaveFilePageLook& Look, QWidget* Parent);

    /// Where a page puts its own controls (a grid above the map).
    QGridLayout* OptionsLayout() const { return FOptions; }
    /// A label and a control of the options panel, in the next free place of two per row.
    void AddOption(QWidget* Label, QWidget* Control);
    /// A named combo box of the options panel.
    QComboBox* NewCombo(const char* Name, const QStringList& Items, bool Editable);

    /// Runs after the options are taken, before anything is shown.
    virtual void BeforeLoad() {}
    /// The format's settings from the options (a task from a file).
    virtual void LoadExportOptions() = 0;
    /// The format's settings of a new task for the item.
    virtual void SetDefaultExportOptions(const std::string& ItemName) {}
    /// The format's settings into the options.
    virtual void SaveExportOptions() = 0;
    /// The format's own checks; each shows its message and focuses its control.
    virtual bool CheckExportInput() { return true; }
    /// The file name has changed (typed, browsed or set by the page).
    virtual void DataFileChanged() {}

    /// Shows the message, focuses the control and fails.
    static bool Fail(const std::string& Message, QWidget* Control);
    std::string DataFile() const;
    /// Selects the encoding of the options' key.
    void ShowEncoding(const std::string& Key);
    void SetDataFile(const std::string& FileName);
    /// The export options as the page's kind; the cast error when they are of another class.
    template <class T> T& ExportOptionsAs() const {
        auto* Options = dynamic_cast<T*>(FExportOptions);
        if (!Options)
            throw EKestrova("Invalid class typecast");
        return *Options;
    }

    std::string FFilter;
    std::string FDefaultExt;
    TSourceOptions* FSourceOptions = nullptr;
    TFileDestOptions* FDestOptions = nullptr;
    TFileExportOptions* FExportOptions = nullptr;

private:
    QGridLayout* FOptions;
    int FOptionCount = 0;
    bool FSaveDialog;
};

/// Why the destination file named is a folder (an existing one, or a name ending in a slash);
/// empty when it names a file. The run would refuse every item of it.
std::string DestFileFolderProblem(const std::string& FileName);

/// Why the file name does not fit the destination kind ("Excel", "Json", ...): its extension, in
/// any case, names another format (the delimited texts are one), or a workbook kind the program
/// does not write, or for a workbook the other workbook format than the task's ExcelFileType;
/// empty when it fits or names none.
std::string FileNameFormatProblem(const std::string& FileName, const std::string& DestKind,
                                  const std::string& ExcelFileType = "");

/// Selects the entry with exactly the text; an editable box shows the text even when no entry has
/// it.
void SetComboText(QComboBox& Box, const std::string& Text);
std::string ComboText(const QComboBox& Box);
