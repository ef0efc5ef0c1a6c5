// A prompt service that answers from a script, for tests and for rendering windows without a
// person: each question must be the next one expected, and anything else is recorded as a problem.
#pragma once

#include "ui/base/UPromptService.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

/// Answers the questions of the windowed program from a script of expected steps. It registers
/// itself as the prompt service while it lives. An unexpected question is answered the way a user
/// cancelling it would (false, Cancel, no file, a rejected dialog) and recorded in GetProblems.
class TScriptedPrompt : public TPromptService {
public:
    /// What a dialog step does with the dialog instead of a person: it may click, type and call
    /// accept(); its return value is the dialog's result.
    using TDialogAction = std::function<int(QDialog&)>;

    TScriptedPrompt();
    ~TScriptedPrompt() override;
    TScriptedPrompt(const TScriptedPrompt&) = delete;
    TScriptedPrompt& operator=(const TScriptedPrompt&) = delete;

    /// The next question is a message with exactly this text (any text when empty).
    TScriptedPrompt& ExpectMessage(const std::string& Text);
    /// The next question is an error box with exactly this text (any text when empty).
    TScriptedPrompt& ExpectError(const std::string& Text);
    /// The next question is this OK/Cancel question; the answer is Ok.
    TScriptedPrompt& ExpectConfirm(const std::string& Text, bool Ok);
    /// The next question is this Yes/No question under this title (any title or text when empty);
    /// Answer is what the user does.
    TScriptedPrompt& ExpectYesNo(const std::string& Title, const std::string& Text,
                                 TYesNoAnswer Answer);
    /// The next question asks for a file to open with this filter (any when empty); the answer is
    /// FileName (empty: cancelled).
    TScriptedPrompt& ExpectOpenFile(const std::string& Filter, const std::string& FileName);
    /// The next question is the modal dialog whose objectName is Name; Action plays the user.
    TScriptedPrompt& ExpectDialog(const std::string& Name, TDialogAction Action);

    void ShowMessage(const std::string& Text) override;
    void ShowError(const std::string& Text) override;
    [[nodiscard]] bool Confirm(const std::string& Text) override;
    [[nodiscard]] TYesNoAnswer AskYesNo(const std::string& Title, const std::string& Text,
                                        bool WithCancel) override;
    std::string AskOpenFileName(const TFileQuestion& Question) override;
    int ExecDialog(QDialog& Dialog) override;

    /// Every question asked so far, one line each ("message: <text>", "dialog: <name>", ...).
    const std::vector<std::string>& GetAsked() const { return FAsked; }
    /// Unexpected or mismatched questions, and (once the script is checked) steps never asked.
    std::vector<std::string> GetProblems() const;
    /// Whether every expected step has been asked.
    bool IsDone() const { return FSteps.empty(); }
    /// Called at once with each problem (tests report it where it happens).
    std::function<void(const std::string&)> OnProblem;

private:
    enum class TKind { Message, Error, Confirm, OpenFile, Dialog, YesNo };
    struct TStep {
        TKind Kind = TKind::Message;
        std::string Expect;
        bool Ok = false;
        std::string Title;
        TYesNoAnswer Answer = TYesNoAnswer::Cancel;
        std::string FileName;
        TDialogAction Action;
    };

    static TStep Step(TKind Kind, const std::string& Expect);
    /// Takes the next step when it is of the kind and matches the text; otherwise records the
    /// problem and gives false.
    bool Take(TKind Kind, const std::string& Text, TStep& Step);
    void Problem(const std::string& Text);

    std::deque<TStep> FSteps;
    std::vector<std::string> FAsked;
    std::vector<std::string> FProblems;
    TPromptService* FPrevious = nullptr;
};
