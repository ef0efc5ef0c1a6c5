// The one way windows ask the user something: messages, errors, OK/Cancel questions, file choices
// and modal dialogs. Tests replace the service with a scripted one.
#pragma once

#include "core/ports/UUIAgent.h"

#include <string>

class QDialog;
class QWidget;

/// What an open-file question asks for.
struct TFileQuestion {
    /// The dialog's title.
    std::string Caption;
    /// Filter in the "Description (*.a *.b)|*.a *.b|..." form of the option models; converted for
    /// the file dialog by QtFileFilter.
    std::string Filter;
    /// Extension without its dot, added when the user types a name without one.
    std::string DefaultExt;
    /// The folder the dialog starts in; empty for the last folder used.
    std::string InitialFolder;
};

/// Questions, messages and errors of the windowed program.
class TPromptService {
public:
    virtual ~TPromptService() = default;

    /// An information box with an OK button.
    virtual void ShowMessage(const std::string& Text) = 0;
    /// An error box with an OK button.
    virtual void ShowError(const std::string& Text) = 0;
    /// An OK/Cancel question; true for OK.
    [[nodiscard]] virtual bool Confirm(const std::string& Text) = 0;
    /// A question with the title and the buttons Yes and No, and Cancel when WithCancel. Yes is the
    /// default button; Esc or the box's close button answers Cancel, with or without its button.
    [[nodiscard]] virtual TYesNoAnswer AskYesNo(const std::string& Title, const std::string& Text,
                                                bool WithCancel) = 0;
    /// The file the user chose to open; empty when cancelled.
    virtual std::string AskOpenFileName(const TFileQuestion& Question) = 0;
    /// Shows the dialog modally and gives its result (QDialog::Accepted or QDialog::Rejected).
    virtual int ExecDialog(QDialog& Dialog) = 0;
};

/// The service of the running program: message boxes, the file dialog and QDialog::exec.
class TWidgetPromptService : public TPromptService {
public:
    void ShowMessage(const std::string& Text) override;
    void ShowError(const std::string& Text) override;
    [[nodiscard]] bool Confirm(const std::string& Text) override;
    [[nodiscard]] TYesNoAnswer AskYesNo(const std::string& Title, const std::string& Text,
                                        bool WithCancel) override;
    std::string AskOpenFileName(const TFileQuestion& Question) override;
    int ExecDialog(QDialog& Dialog) override;
};

/// The registered service; the widget service when none is registered.
TPromptService& GetPrompt();
/// Registers a service (not owned; nullptr returns to the widget service); gives the one before.
TPromptService* SetPrompt(TPromptService* Service);

/// A filter of the option models ("Sql File (*.sql)|*.sql", patterns joined by ";" or ",") as a
/// file dialog's filter: one "Description (*.a *.b)" entry a line.
std::string QtFileFilter(const std::string& Filter);
