// What a database logon asks of its interactive logon dialog, and the maker the window layer
// registers.
#include "database/logon/UDBLogonDialog.h"

#include <utility>

static TDBLogonDialogMaker& RegisteredDialogMaker() {
    static TDBLogonDialogMaker Maker;
    return Maker;
}

TDBLogonDialogMaker SetDBLogonDialogMaker(TDBLogonDialogMaker Maker) {
    TDBLogonDialogMaker Previous = std::move(RegisteredDialogMaker());
    RegisteredDialogMaker() = std::move(Maker);
    return Previous;
}

std::unique_ptr<TDBLogonDialog> MakeDBLogonDialog(const std::string& DBType) {
    if (!RegisteredDialogMaker())
        return nullptr;
    return RegisteredDialogMaker()(DBType);
}
