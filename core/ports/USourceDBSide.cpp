// The logged-on source database as the table and query source options see it.
#include "core/ports/USourceDBSide.h"

#include "platform/base/Error.h"

static TSourceDBSide*& RegisteredSide() {
    static TSourceDBSide* Side = nullptr;
    return Side;
}

TSourceDBSide* SetSourceDBSide(TSourceDBSide* Side) {
    TSourceDBSide* Previous = RegisteredSide();
    RegisteredSide() = Side;
    return Previous;
}

TSourceDBSide* FindSourceDBSide() {
    return RegisteredSide();
}

TSourceDBSide& GetSourceDBSide() {
    TSourceDBSide* Side = RegisteredSide();
    if (!Side)
        throw EKestrova("No source database is available");
    return *Side;
}
