// A prompt service that answers from a script.
#include "ui/base/UScriptedPrompt.h"

#include <QDialog>

// Plays the user from a queue of expected steps. The Expect methods append steps and return the
// object so that calls chain; each question then goes through Take, which logs it, compares it
// with the front step and hands over that step's answer. A mismatch is recorded by Problem and
// leaves the queue as it was. The object registers itself on construction and restores the earlier
// service on destruction, so nested prompts must end in reverse order.
static const char* KindName(int Kind) {
    // Indexed by the numeric value of TKind without a bounds check: the order must follow the
    // enum, and a new kind needs its name here.
    static const char* const Names[] = {"message",   "error",  "confirm",
                                        "open file", "dialog", "yes/no"};
    return Names[Kind];
}

TScriptedPrompt::TStep TScriptedPrompt::Step(TKind Kind, const std::string& Expect) {
    TStep Made;
    Made.Kind = Kind;
    Made.Expect = Expect;
    return Made;
}

// FPrevious is declared last, so the other members are already built when the object becomes
// reachable through GetPrompt.
TScriptedPrompt::TScriptedPrompt() : FPrevious(SetPrompt(this)) {}

TScriptedPrompt::~TScriptedPrompt() {
    SetPrompt(FPrevious);
}

TScriptedPrompt& TScriptedPrompt::ExpectMessage(const std::string& Text) {
    FSteps.push_back(Step(TKind::Message, Text));
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectError(const std::string& Text) {
    FSteps.push_back(Step(TKind::Error, Text));
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectConfirm(const std::string& Text, bool Ok) {
    TStep Next = Step(TKind::Confirm, Text);
    Next.Ok = Ok;
    FSteps.push_back(std::move(Next));
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectYesNo(const std::string& Title, const std::string& Text,
                                              TYesNoAnswer Answer) {
    TStep Next = Step(TKind::YesNo, Text);
    Next.Title = Title;
    Next.Answer = Answer;
    FSteps.push_back(std::move(Next));
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectOpenFile(const std::string& Filter,
                                                 const std::string& FileName) {
    TStep Next = Step(TKind::OpenFile, Filter);
    Next.FileName = FileName;
    FSteps.push_back(std::move(Next));
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectDialog(const std::string& Name, TDialogAction Action) {
    TStep Next = Step(TKind::Dialog, Name);
    Next.Action = std::move(Action);
    FSteps.push_back(std::move(Next));
    return *this;
}

// The text is stored before the callback runs, so it is kept even if OnProblem throws.
void TScriptedPrompt::Problem(const std::string& Text) {
    FProblems.push_back(Text);
    if (OnProblem)
        OnProblem(Text);
}

bool TScriptedPrompt::Take(TKind Kind, const std::string& Text, TStep& Step) {
    FAsked.push_back(std::string(KindName(static_cast<int>(Kind))) + ": " + Text);
    if (FSteps.empty()) {
        Problem("unexpected " + FAsked.back());
        return false;
    }
    const TStep& Next = FSteps.front();
    // The refused step stays in front: with error "A" expected, a message "B" is recorded as a
    // problem, and a following error "A" still matches.
    if (Next.Kind != Kind || (!Next.Expect.empty() && Next.Expect != Text)) {
        Problem("expected " + std::string(KindName(static_cast<int>(Next.Kind))) + ": " +
                Next.Expect + ", asked " + FAsked.back());
        return false;
    }
    // Next refers into the queue, so the step must be copied out before pop_front destroys it.
    Step = Next;
    FSteps.pop_front();
    return true;
}

void TScriptedPrompt::ShowMessage(const std::string& Text) {
    TStep Step;
    Take(TKind::Message, Text, Step);
}

void TScriptedPrompt::ShowError(const std::string& Text) {
    TStep Step;
    Take(TKind::Error, Text, Step);
}

bool TScriptedPrompt::Confirm(const std::string& Text) {
    TStep Step;
    return Take(TKind::Confirm, Text, Step) && Step.Ok;
}

TYesNoAnswer TScriptedPrompt::AskYesNo(const std::string& Title, const std::string& Text,
                                       bool WithCancel) {
    TStep Step;
    if (!Take(TKind::YesNo, Text, Step))
        return TYesNoAnswer::Cancel;
    // The title is checked after the step is taken: a wrong one is recorded, but the scripted
    // answer still holds.
    if (!Step.Title.empty() && Step.Title != Title)
        Problem("expected the title " + Step.Title + ", asked under " + Title + ": " + Text);
    return Step.Answer;
}

std::string TScriptedPrompt::AskOpenFileName(const TFileQuestion& Question) {
    TStep Step;
    return Take(TKind::OpenFile, Question.Filter, Step) ? Step.FileName : "";
}

int TScriptedPrompt::ExecDialog(QDialog& Dialog) {
    TStep Step;
    // Take runs first, so a step without an action is used up all the same.
    if (!Take(TKind::Dialog, Dialog.objectName().toStdString(), Step) || !Step.Action)
        return QDialog::Rejected;
    // The dialog is not executed here. Resetting its result keeps an action that returns
    // Dialog.result() from passing on an old value.
    Dialog.setResult(QDialog::Rejected);
    return Step.Action(Dialog);
}

// Pending steps are added to a copy, so asking in mid-script does not store them as problems.
std::vector<std::string> TScriptedPrompt::GetProblems() const {
    std::vector<std::string> Problems = FProblems;
    for (const TStep& Step : FSteps)
        Problems.push_back("never asked " + std::string(KindName(static_cast<int>(Step.Kind))) +
                           ": " + Step.Expect);
    return Problems;
}
