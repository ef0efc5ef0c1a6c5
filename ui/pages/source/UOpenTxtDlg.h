// The wizard page of a delimited-text source: file, encoding, start row, delimiter, quote, header,
// multi-line records and column count, with the file's first lines and a preview grid read by the
// very reader the run will use. Also the preview filler that the source pages share.
#pragma once

#include "ui/base/UControlHelpers.h"
#include "ui/base/UPromptService.h"
#include "ui/wizard/UWizardDlg.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/session/UConvertSession.h"
#include "platform/base/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;
class TDataReader;
class TTxtReadParser;
struct TTxtParseParams;
class TTxtReader;
class TTxtSourceOptions;

/// A heading's column: as wide as the text and "good".
void FitHeaderColumnWidth(QTableWidget& Grid, int Column, const std::string& Text);
/// A value's column: widened to the value and "ok" when narrower, but kept at most 300 wide.
void FitValueColumnWidth(QTableWidget& Grid, int Column, const std::string& Text);

/// The file row of a source page: label, file box and browse button.
struct TDataFileRow {
    QLabel* Label;
    QLineEdit* Edit;
    QToolButton* Button;
};
/// Makes the named file row ("lblDataFile", "edtDataFile", "btnDataFile") in the first row of
/// Layout; Changed runs when the user leaves the box after editing its name.
TDataFileRow AddDataFileRow(QWidget& Work, QGridLayout& Layout, const char* Caption,
                            std::function<void()> Changed);
/// The file box is read-only, and the browse button off, unless the page is its wizard's first.
void LockDataFileUnlessFirst(const TDataFileRow& Row, bool IsFirst);
/// The file dialog of a source page; a chosen file goes into the box without its change handler
/// (Updating is set meanwhile). True when a file was chosen.
bool AskDataFile(QLineEdit& Edit, const TFileQuestion& Question, bool& Updating);
/// Next's check of a source page's file: a read-only box passes; an empty name shows "Please
/// select data file." and focuses the box; a missing file shows MissingPrefix, the name in double
/// quotation marks and " not exists." (or that it is a folder).
bool CheckDataFileInput(QLineEdit& Edit, const std::string& MissingPrefix);
/// The session's current source options as T; raises Error when they are of another kind.
template <class T> T& SourceOptionsAs(TConvertSession& Session, const char* Error);

/// MissingPrefix and the name in double quotation marks, then " is a folder, not a file." when
/// File names a folder, else " not exists.".
std::string MissingDataFileMessage(const std::string& File, const std::string& MissingPrefix);
/// True when the chosen file is there (its name and size then go to the debug log); otherwise
/// shows MissingDataFileMessage.
bool DataFileIsThere(const std::string& File, const std::string& MissingPrefix);
/// A preview grid of a source page the user cannot edit: rows 16 high, columns ColumnWidth wide.
QTableWidget* NewPreviewGrid(QWidget* Parent, const char* Name, int ColumnWidth);

/// A grid cell the user cannot edit.
QTableWidgetItem* ReadOnlyItem(const std::string& Text);

/// Fills a preview grid from an open reader: the column names as headings (when the reader has a
/// header), then at most MaxRows records, each row numbered; a value longer than 60 characters is
/// cut and followed by " ... ". Reading stops at the end of the source.
void FillGridFromReader(QTableWidget& Grid, TDataReader& Reader, int MaxRows);
/// The innermost reader under any decorators.
TDataReader* InnermostReader(TDataReader* Reader);

template <class T> T& SourceOptionsAs(TConvertSession& Session, const char* Error) {
    if (auto* Options = dynamic_cast<T*>(&Session.GetSourceSetOptions().GetSourceOptions()))
        return *Options;
    throw EKestrova(Error);
}

class TOpenTxtDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenTxtDlg(QWidget* Parent = nullptr);
    ~TOpenTxtDlg() override;

    QLabel* lblDataFile;
    QLineEdit* edtDataFile;
    QToolButton* btnDataFile;
    QComboBox* cbbEncoding;
    QLabel* lblFileSize;
    QSpinBox* edtStartRow;
    QPlainTextEdit* memFileData;
    QComboBox* cbbDelimiter;
    QComboBox* cbbQuote;
    QCheckBox* chkMultiLine;
    QSpinBox* edtFieldCount;
    QCheckBox* chkHeader;
    QTableWidget* grdSheet;

    /// "Txt", "Csv" or "Tsv": the file filter and, for the last two, the delimiter.
    void SetFileType(const std::string& Kind);
    const std::string& GetFilter() const { return FFilter; }
    const std::string& GetDefaultExt() const { return FDefaultExt; }

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    /// The handlers of the user's own changes; each does nothing while the page sets controls.
    void edtDataFileChange();
    void cbbEncodingChange();
    void edtStartRowChange();
    void cbbDelimiterChange();
    void cbbQuoteChange();
    void chkMultiLineChange();
    void edtFieldCountChange();
    void chkHeaderChange();
    void btnDataFileClick();

    void ShowFileHead();
    void DetectSettings();
    void ShowPreview();

private:
    void ResetForNewFile();
    void ResetParseOptions();
    void SelectEncoding(const std::string& Name);
    std::string FileName() const;
    /// The settings as the controls show them.
    TTxtParseParams ControlParams() const;

    TDataFileRow FFileRow{};
    TTxtSourceOptions* FOptions = nullptr;
    TTxtReader* FReader = nullptr;
    std::unique_ptr<TTxtReadParser> FParser;
    std::string FDefaultDelimiter;
    /// The encoding setting of the task file the page was loaded from.
    std::optional<std::string> FStoredEncoding;
    std::string FFilter;
    std::string FDefaultExt;
    std::string FLastFolder;
    bool FUpdating = false;
    /// The file, encoding and start row whose header the user was last asked about.
    std::string FHeaderAskedFor;
};
