// The error report: which errors were logged since the last report, how a message is shown, and the
// form post to the maker's error-report page. The report window plugs in through a presenter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TMemoryLogAppender;
class TExceptionReport;

/// Watches the default logger ("Global") for error-level messages while the windowed application
/// (or a command-line run whose settings ask for reports) runs.
class TExceptionStat {
public:
    TExceptionStat() = delete;
    /// Attaches an error-level memory log of 1024 characters to "Global".
    static void Init();
    /// Detaches and frees it.
    static void Done();
    /// Whether an error was logged since the last Clear.
    static bool HasErrors();
    static void Clear();
};

/// What shows the report, or stands in for its window.
class TExceptionReportPresenter {
public:
    virtual ~TExceptionReportPresenter() = default;
    /// Captures the program's active window as a JPEG file at FileName; false when it cannot.
    virtual bool CaptureScreenshot(const std::string& FileName) = 0;
    /// Shows the prepared report modally; "Send Report" calls Report.Send().
    virtual void ShowReport(TExceptionReport& Report) = 0;
    /// A message box.
    virtual void ShowMessage(const std::string& Text) = 0;
};

/// The report window's state without the window: the message, the fields to post and the result.
/// The most bytes of the report page's answer; a longer one fails the post.
inline constexpr uint64_t MaxReportReplyBytes = 4096;
/// The seconds an error report's post may take as a whole, connecting included.
inline constexpr long ReportSeconds = 5;

class TExceptionReport {
public:
    using TField = std::pair<std::string, std::string>;

    explicit TExceptionReport(TExceptionReportPresenter& Presenter);

    /// The whole sequence: capture the screenshot into ProductDataFolder + "screenshot.jpg",
    /// prepare the report, show it, and after it closes say "Thanks for your report." when it was
    /// sent.
    static void ShowReport(const std::string& Message, TExceptionReportPresenter& Presenter);
    /// ShowReport when an error was logged since the last report, then TExceptionStat::Clear.
    static void ReportIfErrors(const std::string& Message, TExceptionReportPresenter& Presenter);

    void SetMessage(const std::string& Text) { FMessage = Text; }
    /// Keeps the picture's path; "Include Screenshot" is ticked exactly when it is not empty.
    void SetScreenshot(const std::string& FileName);
    /// Chooses the shown text and fills app_name, os_version, app_version, info and msg.
    void Prepare();
    /// Posts the report to "report_exception.php": multipart with the screenshot as a file part
    /// when "Include Screenshot" is ticked and a picture is there, else URL-encoded. "Include Log"
    /// adds the debug log and then clears it. Secrets are masked in every text field first. A
    /// failed post is shown as a message; Sent then stays false.
    void Send();
    /// Sets a field; the empty text removes it.
    void SetField(const std::string& Name, const std::string& Value);

    const std::string& GetMessage() const { return FMessage; }
    /// The text the window shows for the message.
    const std::string& GetShownText() const { return FShownText; }
    /// The help address shown under the message; empty when none.
    const std::string& GetHelpLink() const { return FHelpLink; }
    const std::string& GetScreenshotFile() const { return FScreenshotFile; }
    const std::vector<TField>& GetFields() const { return FFields; }
    bool IsSent() const { return FSent; }
    const std::string& GetReply() const { return FReply; }
    /// Why the last Send failed; empty when it was sent or never tried.
    const std::string& GetFailure() const { return FFailure; }

    /// "Include Screenshot" and "Include Log".
    bool IncludeScreenshot = false;
    bool IncludeLog = true;

private:
    TExceptionReportPresenter& FPresenter;
    std::string FMessage;
    std::string FShownText;
    std::string FHelpLink;
    std::string FScreenshotFile;
    std::vector<TField> FFields;
    bool FSent = false;
    std::string FReply;
    std::string FFailure;
};

/// The text with what must not leave the machine masked: the word after "IDENTIFIED BY" (any
/// letter case) becomes "***", and web addresses lose their user, password, query and fragment.
std::string MaskReportText(const std::string& Text);

/// The stand-in of a run without windows: no screenshot, the message on the standard error stream,
/// and the report sent only when conf.ini "CmdLineErrorReport" (section App) asks for it.
class TConsoleExceptionReportPresenter : public TExceptionReportPresenter {
public:
    bool CaptureScreenshot(const std::string&) override { return false; }
    void ShowReport(TExceptionReport& Report) override;
    void ShowMessage(const std::string& Text) override;
};

/// Whether a command-line run posts error reports: conf.ini "CmdLineErrorReport" read as a
/// boolean, false when missing.
bool IsCmdLineErrorReportEnabled();
