// What the save-session dialog does apart from showing itself: the rule that turns the typed name
// into a session file name. The window layer derives its form from it.
#pragma once

#include <functional>
#include <memory>
#include <string>

/// The save-session dialog without its window.
class TSessionSaveDlg {
public:
    TSessionSaveDlg() = default;
    virtual ~TSessionSaveDlg() = default;
    TSessionSaveDlg(const TSessionSaveDlg&) = delete;
    TSessionSaveDlg& operator=(const TSessionSaveDlg&) = delete;

    /// The text of the file box.
    std::string FileName;
    /// The file dialog's filter and default extension (without its dot).
    std::string Filter;
    std::string DefaultExt;
    /// The description label.
    std::string Description;
    /// The file the session was last saved to or loaded from (empty for a new one): saving over it
    /// replaces nothing of another task, so it asks nothing.
    std::string OwnFileName;
    /// Whether the user confirmed, and whether through "Save & Make Batch File".
    bool Confirmed = false;
    bool MakeBatchFile = false;

    /// Shows the dialog modally; the result is Confirmed.
    [[nodiscard]] virtual bool Execute() = 0;

    /// The name check of the OK and batch buttons; on success FileName holds the final name:
    /// 1. an empty (trimmed) name fails with "Please choose/enter Sessoin file.";
    /// 2. a name without a folder gets its blanks replaced by "_" and the product folder in front;
    /// 3. a name whose extension is none of the kind's, in any letter case, gets "." + DefaultExt
    ///    (a file of another extension would never run as this task: "tf.ulm" becomes
    ///    "tf.ulm.uld");
    /// 4. when no such file exists, an empty file is made as a probe; when that fails:
    ///    "Can not create Session file \"<name>\": <reason>, please select another file.";
    ///    when another file of that name exists, ConfirmReplace decides (another task's file would
    ///    be lost, and the batch file made for it would run this task).
    /// False with the message in ErrorText on failure (empty when the user declined a replace).
    [[nodiscard]] bool Validate(std::string& ErrorText);

    /// Whether the user agrees to replace the existing file FileName.
    [[nodiscard]] virtual bool ConfirmReplace(const std::string& FileName) = 0;
    /// The question ConfirmReplace asks.
    static std::string ReplaceQuestion(const std::string& FileName);
};

/// The maker of the window layer's save-session dialog.
using TSessionSaveDlgMaker = std::function<std::unique_ptr<TSessionSaveDlg>()>;
/// Registers the maker (empty unregisters); returns the one registered before.
TSessionSaveDlgMaker SetSessionSaveDlgMaker(TSessionSaveDlgMaker Maker);
/// A new dialog of the registered maker. Raises EKestrova "No session save dialog is available."
/// without one (a run without windows).
std::unique_ptr<TSessionSaveDlg> NewSessionSaveDlgWindow();
