// The summary pages just before the run: what the task will do, which rows it converts, how many
// failed rows it allows and the run's log file. The preview page (table destinations) also shows
// the source's sample rows under the destination field names.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class QToolButton;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;

/// What both summary pages share.
class TSummaryDlg : public TWizardDlg {
    Q_OBJECT
public:
    TSummaryDlg(const std::string& FormName, bool WithPreview, QWidget* Parent = nullptr);

    QPlainTextEdit* memSummary;
    QComboBox* cbbConvertRows;
    QSpinBox* edtConvertRows;
    QSpinBox* edtSkipRows;
    QSpinBox* edtErrorsToAllow;
    QLineEdit* edtLogFile;
    QToolButton* btnLogFile;
    /// Only on the preview page.
    QTableWidget* grdPreview = nullptr;

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;
    void ShowSummary();
    void cbbConvertRowsChange();
    /// Save dialog for the log file, starting in the Documents folder.
    void btnLogFileClick();

protected:
    TConvertRowsSelectOptions* FRowsSelectOptions = nullptr;
    TConvertMiscOptions* FMiscOptions = nullptr;
};

class TSimpleSummaryDlg : public TSummaryDlg {
    Q_OBJECT
public:
    explicit TSimpleSummaryDlg(QWidget* Parent = nullptr);
};

class TPreviewSummaryDlg : public TSummaryDlg {
    Q_OBJECT
public:
    explicit TPreviewSummaryDlg(QWidget* Parent = nullptr);

    void LoadPage() override;
    void SetupPreviewGrid();
    void FillPreviewHeader();
    void FillPreviewRows();
    void FitPreviewColumn(int Column, const std::string& Text);
};
