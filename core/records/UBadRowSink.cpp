// What the record loop needs of the bad-row file of an item, and the process-wide maker of it.
#include "core/records/UBadRowSink.h"

void TBadRowSink::WriteRejectedRow(const std::string&) {
    WriteRow();
}

static TBadRowSinkMaker& RegisteredBadRowSinkMaker() {
    static TBadRowSinkMaker Maker;
    return Maker;
}

TBadRowSinkMaker SetBadRowSinkMaker(TBadRowSinkMaker Maker) {
    TBadRowSinkMaker Previous = std::move(RegisteredBadRowSinkMaker());
    RegisteredBadRowSinkMaker() = std::move(Maker);
    return Previous;
}

std::unique_ptr<TBadRowSink> NewBadRowSink() {
    const TBadRowSinkMaker& Maker = RegisteredBadRowSinkMaker();
    return Maker ? Maker() : nullptr;
}
