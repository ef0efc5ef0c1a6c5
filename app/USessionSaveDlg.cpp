// What the save-session dialog does apart from showing itself: the rule that turns the typed name
// into a session file name.
#include "app/USessionSaveDlg.h"

#include "app/UCmdLineProcessor.h"
#include "core/model/UConvertTypeOptions.h"
#include "support/USysInfo.h"
#include "support/UTextList.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

std::string TSessionSaveDlg::ReplaceQuestion(const std::string& FileName) {
    return "The session file \"" + FileName +
           "\" already exists. Replace it? The task saved there is lost, and a batch file made "
           "for that task will run this one.";
}

/// Whether Name is the session's own file, also when spelt another way.
static bool IsOwnFile(const std::string& Name, const std::string& Own) {
    if (Own.empty())
        return false;
    std::error_code Error;
    return Name == Own || std::filesystem::equivalent(Name, Own, Error);
}

/// Whether Ext (with its dot, any letter case) is a session-file extension of a kind saved under
/// DefaultExt: a file of another extension would never run as this task.
static bool NamesKindOf(const std::string& Ext, const std::string& DefaultExt) {
    if (SameTextIgnoringCase(Ext, "." + DefaultExt))
        return true;
    const std::string Kind = GetConvertTypeByExt(Ext);
    return !Kind.empty() && SameTextIgnoringCase(GetKindSessionFileSetting(Kind).Ext, DefaultExt);
}

bool TSessionSaveDlg::Validate(std::string& ErrorText) {
    ErrorText.clear();
    std::string Name = TCmdLineProcessor::Trim(FileName);
    if (Name.empty()) {
        ErrorText = "Please choose/enter Sessoin file.";
        return false;
    }
    // Only the original text decides; the trimmed one keeps no folder either way.
    Name = FileName;
    if (ExtractFileName(Name) == Name) {
        for (char& Ch : Name)
            if (Ch == ' ')
                Ch = '_';
        try {
            Name = EnsureProductDataFolder() + Name;
        } catch (const EKestrova& Error) {
            ErrorText = "Can not create Session file \"" + ProductDataFolder("Kestrova") + Name +
                        "\": " + Error.what() + ", please select another file.";
            return false;
        }
    }
    if (!DefaultExt.empty() && !NamesKindOf(ExtractFileExt(Name), DefaultExt))
        Name += "." + DefaultExt;
    FileName = Name;
    if (FileExists(Name)) {
        if (!IsOwnFile(Name, OwnFileName) && !ConfirmReplace(Name))
            return false;
    } else {
        const int Handle = open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Handle < 0) {
            ErrorText = "Can not create Session file \"" + Name + "\": " + std::strerror(errno) +
                        ", please select another file.";
            return false;
        }
        close(Handle);
    }
    return true;
}

static TSessionSaveDlgMaker& DlgMaker() {
    static TSessionSaveDlgMaker Maker;
    return Maker;
}

TSessionSaveDlgMaker SetSessionSaveDlgMaker(TSessionSaveDlgMaker Maker) {
    TSessionSaveDlgMaker Previous = std::move(DlgMaker());
    DlgMaker() = std::move(Maker);
    return Previous;
}

std::unique_ptr<TSessionSaveDlg> NewSessionSaveDlgWindow() {
    std::unique_ptr<TSessionSaveDlg> Dialog;
    if (DlgMaker())
        Dialog = DlgMaker()();
    if (!Dialog)
        throw EKestrova("No session save dialog is available.");
    return Dialog;
}
