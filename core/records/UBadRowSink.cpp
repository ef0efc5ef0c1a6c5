// What the record loop needs of the bad-row file of an item, and the process-wide maker of it.
#include "core/records/UBadRowSink.h"

void TBadRowSink::WriteRejectedRow(const std::string&) {
    WriteRow();
}

void TBadRowSink::AppendRows(const std::vector<TRowPosition>& Positions, const TPutRow& PutRow) {
    std::string Text;
    for (size_t Row = 0; Row < Positions.size(); ++Row)
        PutRow(Row, [&Text](std::string_view Piece) { Text.append(Piece); });
    AppendText(Text, Positions);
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
