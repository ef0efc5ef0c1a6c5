// The progress display of a run in a window: a bar, a percentage, a counts line and a message line,
// and the outputers that drive it for one item and for the items of a set.
#pragma once

#include "core/engine/UBatchOutputer.h"
#include "core/engine/UConvertOutputer.h"
#include "core/engine/UProgressMonitor.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

/// Drives the controls of a run page (not owned). Every update repaints its control at once, since
/// the record loop lets the event loop run only about once a second.
class TGUIProgressMonitor : public TProgressMonitor {
public:
    /// Keeps the controls; the message label turns blue; both text labels show their text as a
    /// tooltip; UnitText becomes "records"; then Clear.
    void Bind(QProgressBar* ProgressBar, QLabel* TextLabel, QLabel* MessageLabel,
              QLabel* PercentLabel);

    /// A total of -1 before the call switches to open-ended mode (the bar's maximum follows the
    /// position) and sets the maximum to 0; otherwise the maximum becomes the total.
    void SetTotal(int64_t Total) override;
    /// At multiples of Step: moves the bar, shows the percentage (when the total is above 0) and
    /// the counts line with elapsed and remaining time.
    void Progress(int64_t Position) override;
    /// Moves the bar to the position (open-ended: the maximum becomes the position) and shows the
    /// percentage when the total is above 0.
    void Finish(int64_t Position) override;
    /// Bar at 0; the three labels emptied.
    void Clear() override;
    void ShowMessage(const std::string& Text) override;
    /// What the message label shows (empty without one).
    std::string GetMessage() const;
    void SetText(const std::string& Text) override;
    /// SetText with the current text, four blanks and the text.
    void AppendText(const std::string& Text);
    /// The counts line of the position again, with the time elapsed until now (while the server
    /// holds the run no row moves it on).
    void ShowCounts(int64_t Position);

    int64_t GetTotal() const { return FTotal; }
    bool IsOpenEnded() const { return FOpenEnded; }
    /// The bar's maximum as the monitor keeps it (-1 and 0 included; the widget shows at least 1).
    int64_t GetBarMaximum() const { return FBarMaximum; }
    int64_t GetBarPosition() const { return FBarPosition; }

private:
    /// A count as the widget's int value, scaled by FBarScale.
    int ToBar(int64_t Value) const;
    void MoveBar(int64_t Position);
    void SetBarMaximum(int64_t Maximum);
    void ShowPercent(int64_t Position);

    QProgressBar* FProgressBar = nullptr;
    QLabel* FTextLabel = nullptr;
    QLabel* FMessageLabel = nullptr;
    QLabel* FPercentLabel = nullptr;
    int64_t FTotal = 0;
    bool FOpenEnded = false;
    int64_t FBarMaximum = 0;
    int64_t FBarPosition = 0;
    /// Counts per step of the widget (above 1 only for maxima beyond its int range).
    int64_t FBarScale = 1;
};

/// The outputer of a run in a window: item events become monitor calls and memo lines.
class TProgressConvertOutputer : public TConvertOutputer {
public:
    TProgressConvertOutputer();
    ~TProgressConvertOutputer() override;

    /// Binds the monitor to the four controls and keeps the memo (may be null).
    void Bind(QProgressBar* ProgressBar, QLabel* TextLabel, QLabel* MessageLabel,
              QLabel* PercentLabel, QPlainTextEdit* LogMemo);

    /// Empties the memo and clears the monitor.
    void Clear() override;
    /// Adds the text as a memo line, then to the log file when one is set.
    void WriteLine(const std::string& Text) override;
    /// The error as a memo line and a tagged line of the log file; marks it logged.
    void OnError(TConvertStatus& Status) override;
    /// The status's message as a line of the memo and the log file; OnEnd shows it again.
    void OnMessage(TConvertStatus& Status) override;
    void OnStart(TConvertStatus& Status) override;
    void OnEnd(TConvertStatus& Status) override;
    void OnProgress(TConvertStatus& Status) override;
    /// The failure banner follows the run's outcome: a failed run shows "Error, please see log."
    /// and the reason (unless an item's banner is shown already); a run that succeeded shows none.
    /// An item that ended without its end (a stop or a failure in its midst) shows the rows it
    /// loaded, as the run's last line counts them.
    void EndRun(bool Failed, const std::string& Reason) override;
    /// While an item runs: its counts line with the time elapsed until now.
    void ShowElapsed();

    TGUIProgressMonitor& GetMonitor() { return *FMonitor; }

private:
    /// The counts line an item ends with.
    std::string EndLine(const TConvertStatus& Status) const;

    std::unique_ptr<TGUIProgressMonitor> FMonitor;
    QPlainTextEdit* FLogMemo = nullptr;
    /// Between an item's start and its end.
    bool FItemRunning = false;
    /// The item's rows as last told, shown or not.
    int64_t FPosition = 0;
};

/// The all-items outputer of a set run in a window: the bar counts finished items that did not
/// fail.
class TProgressBatchOutputer : public TBatchOutputer {
public:
    TProgressBatchOutputer();
    ~TProgressBatchOutputer() override;

    /// Binds the monitor; its unit becomes UnitText and its step 1.
    void Bind(QProgressBar* ProgressBar, QLabel* TextLabel, QLabel* MessageLabel,
              QLabel* PercentLabel, const std::string& UnitText);

    void SetItemSource(const std::string& Name) override;
    void SetItemResult(const std::string& Result) override;
    void SetItemRecords(int64_t Count) override;
    void SetItemDest(const std::string& Name) override;
    void Start() override;
    /// Above 1000 items the step becomes the count divided by 100, rounded up.
    void SetItemCount(int64_t Count) override;
    void Finish(int64_t TotalRecords) override;
    void ShowMessage(const std::string& Text) override;

    TGUIProgressMonitor& GetMonitor() { return *FMonitor; }
    int64_t GetDoneCount() const { return FDoneCount; }

private:
    void Refresh();

    std::unique_ptr<TGUIProgressMonitor> FMonitor;
    std::string FItemSource;
    std::string FItemDest;
    int64_t FDoneCount = 0;
    int64_t FItemRecords = 0;
    int64_t FItemCount = 0;
};

/// A window with the controls of a run's progress: bar, percent label, counts line, message line
/// and log memo (the run pages embed the same set).
class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* Parent = nullptr);

    QProgressBar* ProgressBar;
    QLabel* lblPercent;
    QLabel* lblProgress;
    QLabel* lblMessage;
    QPlainTextEdit* memLog;
};
