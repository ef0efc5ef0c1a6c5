// The progress display of a run in a window.
#include "ui/base/UGUIProgressMonitor.h"

#include "core/engine/UConvertStatus.h"
#include "support/UDateTimeUtils.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdio>

// --- Monitor ---

void TGUIProgressMonitor::Bind(QProgressBar* ProgressBar, QLabel* TextLabel, QLabel* MessageLabel,
                               QLabel* PercentLabel) {
    FProgressBar = ProgressBar;
    FTextLabel = TextLabel;
    FMessageLabel = MessageLabel;
    FPercentLabel = PercentLabel;
    // The percent label shows the rounded percentage; the bar's own text would truncate it and
    // could read one less beside it.
    if (FProgressBar)
        FProgressBar->setTextVisible(false);
    if (FMessageLabel)
        FMessageLabel->setStyleSheet("color: blue;");
    UnitText = "records";
    Clear();
}

static void SetLabel(QLabel* Label, const std::string& Text, bool AsTooltip) {
    if (!Label)
        return;
    Label->setText(QString::fromStdString(Text));
    if (AsTooltip)
        Label->setToolTip(Label->text());
    Label->repaint();
}

int TGUIProgressMonitor::ToBar(int64_t Value) const {
    return static_cast<int>(std::clamp<int64_t>(Value / FBarScale, 0, INT_MAX));
}

void TGUIProgressMonitor::SetBarMaximum(int64_t Maximum) {
    FBarMaximum = Maximum;
    // The widget counts in int: a larger maximum (bytes of a big download) is shown scaled.
    FBarScale = Maximum > INT_MAX ? Maximum / INT_MAX + 1 : 1;
    if (!FProgressBar)
        return;
    // A bar whose range is empty shows Qt's busy animation; the monitor's empty bar stays still.
    FProgressBar->setRange(0, std::max(1, ToBar(Maximum)));
}

void TGUIProgressMonitor::SetTotal(int64_t Total) {
    if (FTotal == -1) {
        FOpenEnded = true;
        FTotal = Total;
        SetBarMaximum(0);
        return;
    }
    FOpenEnded = false;
    FTotal = Total;
    SetBarMaximum(Total);
}

void TGUIProgressMonitor::MoveBar(int64_t Position) {
    if (FOpenEnded)
        SetBarMaximum(Position + 1);
    FBarPosition = std::clamp<int64_t>(Position, 0, std::max<int64_t>(FBarMaximum, 0));
    if (!FProgressBar)
        return;
    FProgressBar->setValue(ToBar(FBarPosition));
    FProgressBar->repaint();
}

void TGUIProgressMonitor::ShowPercent(int64_t Position) {
    // An estimated total the run went past is full, not above it.
    Position = std::min(Position, FTotal);
    char Percent[32];
    std::snprintf(Percent, sizeof Percent, "%.0f %%",
                  static_cast<double>(Position) * 100.0 / static_cast<double>(FTotal));
    SetLabel(FPercentLabel, Percent, false);
}

void TGUIProgressMonitor::Progress(int64_t Position) {
    if (Step == 0)
        Step = 1;
    if (Position % Step != 0)
        return;
    MoveBar(Position);
    if (FTotal > 0)
        ShowPercent(Position);
    SetText(CountsLine(Position, FTotal));
}

void TGUIProgressMonitor::ShowCounts(int64_t Position) {
    SetText(CountsLine(Position, FTotal));
}

void TGUIProgressMonitor::Finish(int64_t Position) {
    MoveBar(Position);
    if (FOpenEnded) {
        // The bar ends full: its maximum is where the run ended.
        SetBarMaximum(Position);
        if (FProgressBar) {
            FProgressBar->setValue(ToBar(FBarPosition));
            FProgressBar->repaint();
        }
    }
    if (FTotal > 0)
        ShowPercent(Position);
}

void TGUIProgressMonitor::Clear() {
    FBarPosition = 0;
    if (FProgressBar) {
        FProgressBar->setValue(0);
        FProgressBar->repaint();
    }
    SetLabel(FTextLabel, "", true);
    SetLabel(FPercentLabel, "", false);
    SetLabel(FMessageLabel, "", true);
}

void TGUIProgressMonitor::ShowMessage(const std::string& Text) {
    SetLabel(FMessageLabel, Text, true);
}

std::string TGUIProgressMonitor::GetMessage() const {
    return FMessageLabel ? FMessageLabel->text().toStdString() : std::string();
}

void TGUIProgressMonitor::SetText(const std::string& Text) {
    SetLabel(FTextLabel, Text, true);
}

void TGUIProgressMonitor::AppendText(const std::string& Text) {
    SetText((FTextLabel ? FTextLabel->text().toStdString() : "") + "    " + Text);
}

// --- One item ---

TProgressConvertOutputer::TProgressConvertOutputer()
    : FMonitor(std::make_unique<TGUIProgressMonitor>()) {}

TProgressConvertOutputer::~TProgressConvertOutputer() = default;

void TProgressConvertOutputer::Bind(QProgressBar* ProgressBar, QLabel* TextLabel,
                                    QLabel* MessageLabel, QLabel* PercentLabel,
                                    QPlainTextEdit* LogMemo) {
    FMonitor->Bind(ProgressBar, TextLabel, MessageLabel, PercentLabel);
    FLogMemo = LogMemo;
}

void TProgressConvertOutputer::Clear() {
    if (FLogMemo)
        FLogMemo->clear();
    FMonitor->Clear();
    FItemRunning = false;
    FPosition = 0;
}

void TProgressConvertOutputer::WriteLine(const std::string& Text) {
    if (FLogMemo)
        FLogMemo->appendPlainText(QString::fromStdString(Text));
    TConvertOutputer::WriteLine(Text);
}

void TProgressConvertOutputer::OnError(TConvertStatus& Status) {
    // A rejected row is shown here and kept in the log file, tagged as the command-line run tags
    // it; it is no fault of the program, so it is not logged again for the error report.
    if (FLogMemo)
        FLogMemo->appendPlainText(QString::fromStdString(Status.ErrorText));
    if (!GetLogFileName().empty())
        TConvertOutputer::WriteLine("[error]\t" + Status.ErrorText);
    Status.ErrorLogged = true;
}

void TProgressConvertOutputer::OnMessage(TConvertStatus& Status) {
    // What the command-line run logs about an item (short rows, the error limit) is logged here
    // too.
    WriteLine(Status.Message);
}

void TProgressConvertOutputer::OnStart(TConvertStatus& Status) {
    FItemRunning = true;
    FPosition = 0;
    FMonitor->StartTick = ProgressTickCount();
    FMonitor->SetTotal(Status.TotalRows);
    FMonitor->SetEstimated(Status.Estimated);
    FMonitor->SetStep(ProgressStep(Status.TotalRows));
    FMonitor->Progress(0);
}

std::string TProgressConvertOutputer::EndLine(const TConvertStatus& Status) const {
    std::string Line = std::to_string(Status.Succeeded) + " " + FMonitor->UnitText +
                       ",    Elapsed: " + MillisecondsToText(Status.ElapsedMs(), true);
    if (!Status.SourceDesc.empty() && !Status.DestDesc.empty())
        Line += ".    " + Status.SourceDesc + ",    " + Status.DestDesc;
    Line += ".    ";
    if (Status.ErrorCount > 0)
        Line += std::to_string(Status.ErrorCount) + " rows can not convert.";
    return Line;
}

void TProgressConvertOutputer::OnEnd(TConvertStatus& Status) {
    FItemRunning = false;
    FMonitor->SetTotal(Status.TotalRows);
    // The bar follows the rows the run went through: refused rows were read too, so a run that
    // read its source to the end ends full whatever it refused (the line says how many).
    FMonitor->Finish(Status.Succeeded + Status.ErrorCount);
    const std::string Line = EndLine(Status);
    FMonitor->SetText(Line);
    WriteLine(Line);
    std::string Message;
    if (!Status.ErrorText.empty())
        Message = "Error, please see log.    ";
    Message += Status.Message;
    if (!Message.empty())
        FMonitor->ShowMessage(Message);
}

static const std::string FailureBanner = "Error, please see log.";

void TProgressConvertOutputer::EndRun(bool Failed, const std::string& Reason) {
    // The rows it had sent are not what it loaded: the status holds what the destination kept.
    if (FItemRunning && FStatus)
        FMonitor->SetText(EndLine(*FStatus));
    FItemRunning = false;
    const std::string Shown = FMonitor->GetMessage();
    const bool BannerShown = Shown.rfind(FailureBanner, 0) == 0;
    if (Failed && !BannerShown) {
        std::string Line = Reason;
        std::replace(Line.begin(), Line.end(), '\r', ' ');
        std::replace(Line.begin(), Line.end(), '\n', ' ');
        FMonitor->ShowMessage(FailureBanner + "    " + Line);
    } else if (!Failed && BannerShown) {
        // A run the command line counts as a success: what the item said stays, the banner goes.
        size_t Rest = FailureBanner.size();
        while (Rest < Shown.size() && Shown[Rest] == ' ')
            ++Rest;
        FMonitor->ShowMessage(Shown.substr(Rest));
    }
}

void TProgressConvertOutputer::OnProgress(TConvertStatus& Status) {
    FPosition = Status.Succeeded;
    FMonitor->Progress(Status.Succeeded);
}

void TProgressConvertOutputer::ShowElapsed() {
    if (FItemRunning)
        FMonitor->ShowCounts(FPosition);
}

// --- The items of a set ---

TProgressBatchOutputer::TProgressBatchOutputer()
    : FMonitor(std::make_unique<TGUIProgressMonitor>()) {}

TProgressBatchOutputer::~TProgressBatchOutputer() = default;

void TProgressBatchOutputer::Bind(QProgressBar* ProgressBar, QLabel* TextLabel,
                                  QLabel* MessageLabel, QLabel* PercentLabel,
                                  const std::string& UnitText) {
    FMonitor->Bind(ProgressBar, TextLabel, MessageLabel, PercentLabel);
    FMonitor->UnitText = UnitText;
    FMonitor->SetStep(1);
}

void TProgressBatchOutputer::SetItemSource(const std::string& Name) {
    FItemSource = Name;
    FItemDest.clear();
    FItemRecords = 0;
}

void TProgressBatchOutputer::SetItemResult(const std::string& Result) {
    if (Result != "Failed")
        ++FDoneCount;
    Refresh();
}

void TProgressBatchOutputer::SetItemRecords(int64_t Count) {
    FItemRecords = Count;
    Refresh();
}

void TProgressBatchOutputer::SetItemDest(const std::string& Name) {
    FItemDest = Name;
    Refresh();
}

void TProgressBatchOutputer::Start() {
    FMonitor->Clear();
    FMonitor->StartTick = ProgressTickCount();
    FItemSource.clear();
    FItemDest.clear();
    FDoneCount = 0;
    FItemRecords = 0;
}

void TProgressBatchOutputer::SetItemCount(int64_t Count) {
    FItemCount = Count;
    FMonitor->SetTotal(Count);
    if (Count > 1000)
        FMonitor->SetStep(static_cast<int32_t>((Count + 99) / 100));
}

void TProgressBatchOutputer::Finish(int64_t TotalRecords) {
    FMonitor->AppendText("Total Records: " + std::to_string(TotalRecords));
}

void TProgressBatchOutputer::ShowMessage(const std::string& Text) {
    FMonitor->ShowMessage(Text);
}

void TProgressBatchOutputer::Refresh() {
    if (!FItemSource.empty() && !FItemDest.empty())
        FMonitor->Progress(FDoneCount);
}

// --- Window ---

TProgressForm::TProgressForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("ProgressForm");
    setWindowTitle("Converting - Kestrova");
    setMinimumSize(520, 300);
    auto* Layout = new QVBoxLayout(this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setTextVisible(false);
    lblPercent = new QLabel(this);
    lblPercent->setObjectName("lblPercent");
    lblProgress = new QLabel(this);
    lblProgress->setObjectName("lblProgress");
    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    Layout->addWidget(ProgressBar);
    Layout->addWidget(lblPercent);
    Layout->addWidget(lblProgress);
    Layout->addWidget(lblMessage);
    Layout->addWidget(memLog);
}
