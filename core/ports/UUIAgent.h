// What code outside the windowed layer may ask of the user interface, and the process-wide agent
// that answers it.
#pragma once

#include <memory>
#include <string>

class TFileLogAppender;

/// The answer to a question with the buttons Yes and No; Cancel when the user closed the question
/// without answering it (Esc, or the box's own close button).
enum class TYesNoAnswer { Yes, No, Cancel };

/// The user-interface agent. The windowed layer registers its own agent at start-up; until then,
/// and in a run without windows, the console agent answers.
class TUIAgent {
public:
    TUIAgent();
    virtual ~TUIAgent();
    TUIAgent(const TUIAgent&) = delete;
    TUIAgent& operator=(const TUIAgent&) = delete;

    /// Called once when the application object is made.
    virtual void Init() = 0;
    /// Runs the windowed application until its main window closes.
    virtual void Run() = 0;
    /// Shows a message to the user.
    virtual void ShowMessage(const std::string& Text) = 0;
    /// Offers the error report for the message.
    virtual void ShowExceptionReport(const std::string& Text) = 0;
    /// Offers the error report for the message only when errors were logged since the last report.
    virtual void ReportIfErrors(const std::string& Text) = 0;
    /// Shows the message as a plain error, with no report offered, and forgets the errors logged
    /// so far: how a run that failed for the user's reasons (a stop, a refused row, file, setting
    /// or statement) ends. Nothing here.
    virtual void ShowRunErrors(const std::string& Text) {}
    /// Forgets the errors logged so far, so that what a run tells of is its own: a refusal
    /// elsewhere in the window before it, or a logged error of a run that succeeded, is not.
    virtual void ForgetErrors() {}
    /// Lets pending window events run (the record loop calls it at most once a second).
    virtual void ProcessMessages() = 0;
    /// Asks an OK/Cancel question; true when the user chose OK.
    [[nodiscard]] virtual bool Confirm(const std::string& Text) = 0;
    /// Asks a question with the title and the buttons Yes and No. An agent without such a box asks
    /// Confirm: OK answers Yes, Cancel No.
    [[nodiscard]] virtual TYesNoAnswer AskYesNo(const std::string& Title, const std::string& Text);

protected:
    /// The appender of "exception.log", held while the windowed application runs.
    std::unique_ptr<TFileLogAppender> FExceptionLogAppender;
};

/// The agent of a run without windows: no events to process, messages and reports go to the
/// standard error stream, and every confirmation is answered "no".
class TConsoleUIAgent : public TUIAgent {
public:
    void Init() override {}
    /// There is no window to run.
    void Run() override {}
    /// Writes the text as one line to the standard error stream.
    void ShowMessage(const std::string& Text) override;
    /// Writes the text as one line to the standard error stream.
    void ShowExceptionReport(const std::string& Text) override;
    /// Nothing: a run without windows has no error report to offer.
    void ReportIfErrors(const std::string& Text) override {}
    void ProcessMessages() override {}
    /// Always false: nobody can answer.
    [[nodiscard]] bool Confirm(const std::string& Text) override { return false; }
};

/// The registered agent, or the process's console agent when none is registered.
TUIAgent& GetUIAgent();
/// Registers the agent (not owned; nullptr returns to the console agent). Returns the one
/// registered before.
TUIAgent* SetUIAgent(TUIAgent* Agent);

/// Whether the windowed application runs: false until it is about to start (and throughout a
/// command-line run).
bool IsWindowedRun();
void SetWindowedRun(bool Value);
