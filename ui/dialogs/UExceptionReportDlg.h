// The "Error Message" window: the error, a picture of the program's window and the recent log,
// with the offer to send them to the maker.
#pragma once

#include "core/app/UExceptionReport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

/// The report window over one prepared report (not owned).
class TExceptionReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit TExceptionReportDlg(TExceptionReport& Report, QWidget* Parent = nullptr);

    /// Copies the two ticks into the report and sends it.
    void Send();
    /// Send, then close with OK.
    void OKBtnClick();
    /// "Include Log": shows the log memo exactly when ticked.
    void ChkLogClick();
    /// "Include Screenshot": shows the picture exactly when ticked.
    void ChkScreenshotClick();

    QPlainTextEdit* memMessage;
    QLabel* LblLink;
    QLabel* LblNotify;
    QCheckBox* ChkScreenshot;
    QLabel* ImgScreenshot;
    QCheckBox* ChkLog;
    QPlainTextEdit* MemLog;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    TExceptionReport& FReport;
};

/// Shows reports in the window through the prompt service and takes the picture of the program's
/// active window (the main window when none is active) with QWidget::grab, as JPEG quality 70.
class TWindowExceptionReportPresenter : public TExceptionReportPresenter {
public:
    bool CaptureScreenshot(const std::string& FileName) override;
    void ShowReport(TExceptionReport& Report) override;
    void ShowMessage(const std::string& Text) override;
};
