// The wizard page of a delimited-text source: file, encoding, start row, delimiter, quote, header,
// multi-line records and column count, with the file's first lines and a preview grid read by the
// very reader the run will use. Also the preview filler that the source pages share.
#pragma once

#include "ui/UWizardDlg.h"

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class QToolButton;
class TDataReader;
class TTxtReadParser;
struct TTxtParseParams;
class TTxtReader;
class TTxtSourceOptions;

/// Fills a preview grid from an open reader: the column names as headings (when the reader has a
/// header), then at most MaxRows records, each row numbered; a value longer than 60 characters is
/// cut and followed by " ... ". Reading stops at the end of the source.
void FillGridFromReader(QTableWidget& Grid, TDataReader& Reader, int MaxRows);
/// The innermost reader under any decorators.
TDataReader* InnermostReader(TDataReader* Reader);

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

    TTxtSourceOptions* FOptions = nullptr;
    TTxtReader* FReader = nullptr;
    std::unique_ptr<TTxtReadParser> FParser;
    std::string FDefaultDelimiter;
    std::string FFilter;
    std::string FDefaultExt;
    std::string FLastFolder;
    bool FUpdating = false;
};
