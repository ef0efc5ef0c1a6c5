// What the table-creating commands ask of the create-table dialog, and the maker the window layer
// registers.
#include "database/create/UCreateTableDialog.h"

#include "platform/base/Error.h"

#include <utility>

// Holds the single dialog maker of the process, which one function swaps and the other calls. As a
// function-local static it is built on first use, so a registration made during static
// initialisation finds it ready.
static TCreateTableDialogMaker& RegisteredCreateTableDialogMaker() {
    static TCreateTableDialogMaker Maker;
    return Maker;
}

TCreateTableDialogMaker SetCreateTableDialogMaker(TCreateTableDialogMaker Maker) {
    TCreateTableDialogMaker Previous = std::move(RegisteredCreateTableDialogMaker());
    RegisteredCreateTableDialogMaker() = std::move(Maker);
    return Previous;
}

std::unique_ptr<TCreateTableDialog> MakeCreateTableDialog() {
    std::unique_ptr<TCreateTableDialog> Dialog;
    if (RegisteredCreateTableDialogMaker())
        Dialog = RegisteredCreateTableDialogMaker()();
    // Catches both a missing maker and a maker that returned null, so callers always receive a
    // dialog.
    if (!Dialog)
        throw EKestrova("The create-table dialog is not available.");
    return Dialog;
}
