// The logged-on destination database as the table destination options see it.
#include "core/ports/UDestDBSide.h"

#include "platform/base/Error.h"

static TDestDBSide*& RegisteredSide() {
    static TDestDBSide* Side = nullptr;
    return Side;
}

TDestDBSide* SetDestDBSide(TDestDBSide* Side) {
    TDestDBSide* Previous = RegisteredSide();
    RegisteredSide() = Side;
    return Previous;
}

TDestDBSide* FindDestDBSide() {
    return RegisteredSide();
}

TDestDBSide& GetDestDBSide() {
    TDestDBSide* Side = RegisteredSide();
    if (!Side)
        throw EKestrova("No destination database is available");
    return *Side;
}
