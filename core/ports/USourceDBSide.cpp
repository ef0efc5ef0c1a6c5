// The logged-on source database as the table and query source options see it.
#include "core/ports/USourceDBSide.h"

#include "platform/base/Error.h"

static TSourceDBSide*& RegisteredSourceSide() {
    static TSourceDBSide* Side = nullptr;
    return Side;
}

TSourceDBSide* SetSourceDBSide(TSourceDBSide* Side) {
    TSourceDBSide* Previous = RegisteredSourceSide();
    RegisteredSourceSide() = Side;
    return Previous;
}

TSourceDBSide* FindSourceDBSide() {
    return RegisteredSourceSide();
}

TSourceDBSide& GetSourceDBSide() {
    TSourceDBSide* Side = RegisteredSourceSide();
    if (!Side)
        throw EKestrova("No source database is available");
    return *Side;
}
