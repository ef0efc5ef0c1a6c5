// The "Error Message" window.
#include "ui/dialogs/UExceptionReportDlg.h"

#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/dialogs/UStartTaskDlg.h"

#include "support/UDebugHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// Builds the error window over a report it holds by reference, and the presenter that opens it.
// ShowReport makes the dialog as a local object and runs it through the prompt service; the
// constructor reads the message, help link, picture file and ticks from the report. Nothing goes
// back into the report until Send copies the ticks and sends it, so Close leaves it as it was. The
// picture file has to exist before the dialog is built, because it is loaded only there.
static QFont SmallTahoma() {
    QFont Font("Tahoma");
    Font.setPixelSize(11);
    return Font;
}

// FReport is a reference, so the report must outlive the dialog. The controls' first state comes
// from the report, and the signals are connected last, when the widgets they use exist.
TExceptionReportDlg::TExceptionReportDlg(TExceptionReport& Report, QWidget* Parent)
    : QDialog(Parent), FReport(Report) {
    setObjectName("ExceptionReportDlg");
    setWindowTitle("Error Message");
    setMinimumSize(394, 433);
    auto* Layout = new QVBoxLayout(this);
    auto* Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::Box);
    auto* BevelLayout = new QVBoxLayout(Bevel);
    memMessage = new QPlainTextEdit(Bevel);
    memMessage->setObjectName("memMessage");
    memMessage->setReadOnly(true);
    memMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Drops each carriage return, so "a\r\nb" is shown as "a\nb".
    memMessage->setPlainText(QString::fromStdString(Report.GetShownText()).remove('\r'));
    BevelLayout->addWidget(memMessage);
    Layout->addWidget(Bevel);

    LblLink = new TLinkLabel(this);
    LblLink->setObjectName("LblLink");
    LblLink->setFont(SmallTahoma());
    LblLink->setStyleSheet("color: blue; text-decoration: underline;");
    LblLink->setText(QString::fromStdString(Report.GetHelpLink()));
    // Without a help link the label is hidden, so there is no empty address to click.
    LblLink->setVisible(!Report.GetHelpLink().empty());
    Layout->addWidget(LblLink);
    LblNotify = new TLinkLabel(this);
    LblNotify->setObjectName("LblNotify");
    LblNotify->setFont(SmallTahoma());
    LblNotify->setStyleSheet("color: blue; text-decoration: underline;");
    LblNotify->setText("Report error and search the solution");
    Layout->addWidget(LblNotify);

    ChkScreenshot = new QCheckBox("Include Screenshot", this);
    ChkScreenshot->setObjectName("ChkScreenshot");
    ChkScreenshot->setChecked(Report.IncludeScreenshot);
    Layout->addWidget(ChkScreenshot);
    ImgScreenshot = new TLinkLabel(this);
    ImgScreenshot->setObjectName("ImgScreenshot");
    ImgScreenshot->setMinimumHeight(90);
    ImgScreenshot->setAlignment(Qt::AlignCenter);
    // A missing or unreadable file gives a null pixmap. The label then stays without a picture but
    // keeps its minimum height.
    const QPixmap Picture(QString::fromStdString(Report.GetScreenshotFile()));
    // The picture is fitted into 360 by 90 with its proportions kept: 1920 by 1080 becomes 160 by
    // 90.
    if (!Picture.isNull())
        ImgScreenshot->setPixmap(
            Picture.scaled(360, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ImgScreenshot->setVisible(ChkScreenshot->isChecked());
    Layout->addWidget(ImgScreenshot);

    ChkLog = new QCheckBox("Include Log", this);
    ChkLog->setObjectName("ChkLog");
    ChkLog->setChecked(Report.IncludeLog);
    Layout->addWidget(ChkLog);
    MemLog = new QPlainTextEdit(this);
    MemLog->setObjectName("MemLog");
    MemLog->setReadOnly(true);
    MemLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log is read once, here; entries written while the window is open do not appear in it.
    MemLog->setPlainText(QString::fromStdString(TDebugHelper::GetLog()).remove('\r'));
    MemLog->setVisible(ChkLog->isChecked());
    Layout->addWidget(MemLog);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    OKBtn = new QPushButton("Send Report", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Close", this);
    CancelBtn->setObjectName("CancelBtn");
    Buttons->addWidget(OKBtn);
    Buttons->addWidget(CancelBtn);
    Layout->addLayout(Buttons);

    connect(OKBtn, &QPushButton::clicked, this, Guarded([this] { OKBtnClick(); }));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked signal comes from the user's clicks and not from setChecked, which is why the
    // constructor sets the first visibility of the log and the picture itself.
    connect(ChkLog, &QCheckBox::clicked, this, Guarded([this] { ChkLogClick(); }));
    connect(ChkScreenshot, &QCheckBox::clicked, this, Guarded([this] { ChkScreenshotClick(); }));
    // The member is declared as a QLabel, which has no clicked signal, so it is cast back to the
    // TLinkLabel created above. The same holds for the two links below.
    connect(static_cast<TLinkLabel*>(LblNotify), &TLinkLabel::clicked, this, Guarded([this] {
                LblNotify->setCursor(Qt::WaitCursor);
                Send();
                accept();
            }));
    connect(static_cast<TLinkLabel*>(LblLink), &TLinkLabel::clicked, this,
            Guarded([this] { QDesktopServices::openUrl(QUrl(LblLink->text())); }));
    // Opens the full picture file, not the scaled preview. fromLocalFile is needed because a plain
    // path with a drive letter would be parsed as a URL scheme.
    connect(static_cast<TLinkLabel*>(ImgScreenshot), &TLinkLabel::clicked, this, Guarded([this] {
                QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QString::fromStdString(FReport.GetScreenshotFile())));
            }));
}

// The ticks are copied first because FReport.Send takes no arguments: the user's choice can reach
// it only through the report's fields.
void TExceptionReportDlg::Send() {
    FReport.IncludeScreenshot = ChkScreenshot->isChecked();
    FReport.IncludeLog = ChkLog->isChecked();
    FReport.Send();
}

// The window closes only after Send returns; an exception from Send skips accept.
void TExceptionReportDlg::OKBtnClick() {
    Send();
    accept();
}

void TExceptionReportDlg::ChkLogClick() {
    MemLog->setVisible(ChkLog->isChecked());
}

void TExceptionReportDlg::ChkScreenshotClick() {
    ImgScreenshot->setVisible(ChkScreenshot->isChecked());
}

/// The window a picture is taken of: the active one, else the first visible main window, else the
/// first visible top-level window.
static QWidget* WindowToCapture() {
    if (QWidget* Active = QApplication::activeWindow())
        return Active;
    QWidget* Fallback = nullptr;
    // The list also holds hidden windows, which are skipped. A visible main window wins even when
    // another visible window came earlier, since Fallback is returned only after the whole list
    // has been searched.
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        if (!Window->isVisible())
            continue;
        if (qobject_cast<QMainWindow*>(Window))
            return Window;
        if (!Fallback)
            Fallback = Window;
    }
    // Null when the program has no visible window; CaptureScreenshot then returns false.
    return Fallback;
}

bool TWindowExceptionReportPresenter::CaptureScreenshot(const std::string& FileName) {
    QWidget* Window = WindowToCapture();
    if (!Window)
        return false;
    // grab renders the widget itself rather than the screen, so other windows lying over it are
    // not in the picture. The result is also false when the file cannot be written.
    return Window->grab().save(QString::fromStdString(FileName), "JPG", 70);
}

void TWindowExceptionReportPresenter::ShowReport(TExceptionReport& Report) {
    // With no active window the parent is null and the dialog stands alone.
    TExceptionReportDlg Dialog(Report, QApplication::activeWindow());
    GetPrompt().ExecDialog(Dialog);
}

void TWindowExceptionReportPresenter::ShowMessage(const std::string& Text) {
    GetPrompt().ShowMessage(Text);
}
