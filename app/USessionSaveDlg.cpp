// What the save-session dialog does apart from showing itself: the rule that turns the typed name
// into a session file name.
#include "app/USessionSaveDlg.h"

#include "app/UCmdLineProcessor.h"
#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
    if (ExtractFileExt(Name).empty())
        Name += "." + DefaultExt;
    FileName = Name;
    if (!FileExists(Name)) {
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
