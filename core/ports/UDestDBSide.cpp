// The logged-on destination database as the table destination options see it.
#include "core/ports/UDestDBSide.h"

#include "platform/base/Error.h"

// Keeps one process-wide pointer to the destination side. It is not owned, so a registered side
// must stay alive until it is replaced or unregistered with nullptr.
static TDestDBSide*& RegisteredDestSide() {
    static TDestDBSide* Side = nullptr;
    return Side;
}

TDestDBSide* SetDestDBSide(TDestDBSide* Side) {
    TDestDBSide* Previous = RegisteredDestSide();
    RegisteredDestSide() = Side;
    return Previous;
}

TDestDBSide* FindDestDBSide() {
    return RegisteredDestSide();
}

TDestDBSide& GetDestDBSide() {
    TDestDBSide* Side = RegisteredDestSide();
    if (!Side)
        throw EKestrova("No destination database is available");
    return *Side;
}
