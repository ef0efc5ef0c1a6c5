// A reader decorator that restricts a source to some of its columns, in a chosen order.
#include "core/records/UPartColumnDataReader.h"

#include "core/records/URecordInterfacesInternal.h"

#include "platform/base/Error.h"

#include <algorithm>

// Presents the inner reader's columns as the selection orders them. Calls about one column
// translate its index through InnerColumn and answer an entry of -1 themselves, while the two
// setters work the other way and rebuild a list per own column into one per inner column. Moving
// between rows is inherited unchanged. The selection is parsed again on each call, so a change
// shows at once, but limits and shown-text choices already handed down stay as they were until set
// again.
TPartColumnDataReader::TPartColumnDataReader(TDataReader* InnerReader,
                                             const std::vector<std::string>& Columns)
    : TFilterDataReader(InnerReader), FColumns(Columns) {}

// With the selection {"2", "-1", "0"}, index 0 gives 2, index 1 gives -1 and index 3 raises an
// error.
int TPartColumnDataReader::InnerColumn(int Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumns.size()) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    const int64_t Column = TextToInteger(FColumns[static_cast<size_t>(Index)]);
    // The check comes before the narrowing to int: without it an entry such as "4294967296" would
    // become 0 and silently read the wrong column.
    if (Column < -1 || Column > INT32_MAX) [[unlikely]]
        throw EKestrova("Column index out of range: " + FColumns[static_cast<size_t>(Index)]);
    return static_cast<int>(Column);
}

int TPartColumnDataReader::GetColumnCount() {
    return static_cast<int>(FColumns.size());
}

std::string TPartColumnDataReader::GetColumnName(int Index) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string() : FInnerReader->GetColumnName(Column);
}

std::string TPartColumnDataReader::GetValue(int Index) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string() : FInnerReader->GetValue(Column);
}

std::vector<std::string> TPartColumnDataReader::GetRecordValues() {
    // The bad-row file's header names the chosen columns: each value goes under its own, and
    // the values the source read past its columns follow them.
    std::vector<std::string> Inner = FInnerReader->GetRecordValues();
    const int Count = GetColumnCount();
    std::vector<std::string> Values;
    Values.reserve(static_cast<size_t>(std::max(Count, 0)));
    // With the selection {"2", "-1"} over a three-column source whose record is a, b, c, d, this
    // loop gives c and an empty text, and the next one adds d.
    for (int Index = 0; Index < Count; ++Index) {
        const int Column = InnerColumn(Index);
        // A record may hold fewer values than the source has columns, so the position is checked
        // against this record. The value is copied, since several entries may read the same
        // column.
        Values.push_back(Column >= 0 && static_cast<size_t>(Column) < Inner.size()
                             ? Inner[static_cast<size_t>(Column)]
                             : std::string());
    }
    // The surplus values can be moved because this runs after the loop that copies from Inner.
    for (size_t Index = static_cast<size_t>(std::max(FInnerReader->GetColumnCount(), 0));
         Index < Inner.size(); ++Index)
        Values.push_back(std::move(Inner[Index]));
    return Values;
}

std::string TPartColumnDataReader::FilteredValue(int Index) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string() : FInnerReader->FilteredValue(Column);
}

// For an entry of -1 the view is empty and Scratch is left untouched.
std::string_view TPartColumnDataReader::GetValueView(int Index, std::string& Scratch) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string_view() : FInnerReader->GetValueView(Column, Scratch);
}

std::string_view TPartColumnDataReader::FilteredValueView(int Index, std::string& Scratch) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string_view() : FInnerReader->FilteredValueView(Column, Scratch);
}

bool TPartColumnDataReader::IsNumberValue(int Index) {
    const int Column = InnerColumn(Index);
    return Column != -1 && FInnerReader->IsNumberValue(Column);
}

bool TPartColumnDataReader::IsNullValue(int Index) const {
    // The inner reader's mark of the column read here, not of the column at this place there.
    const int Column = InnerColumn(Index);
    return Column != -1 && FInnerReader->IsNullValue(Column);
}

// For an entry of -1 Values keeps what the caller put there.
std::string_view TPartColumnDataReader::StandInReason(int Index, int64_t& Values) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string_view() : FInnerReader->StandInReason(Column, Values);
}

bool TPartColumnDataReader::IsDateValue(int Index) {
    const int Column = InnerColumn(Index);
    return Column != -1 && FInnerReader->IsDateValue(Column);
}

// The base class would answer false here, and a TPartRowDataReader laid over this reader would
// then take an estimate for an exact count and could end its range too early.
bool TPartColumnDataReader::IsRecordCountEstimated() {
    return FInnerReader->IsRecordCountEstimated();
}

void TPartColumnDataReader::SetColumnCharLimits(const std::vector<int64_t>& Limits) {
    // Inner columns that no column reads are marked so.
    const auto InnerCount = static_cast<size_t>(std::max(FInnerReader->GetColumnCount(), 0));
    std::vector<int64_t> Inner(InnerCount, NotReadColumn);
    // Tells the first limit for an inner column, which is taken as it is, from later ones, which
    // have to be smaller to replace it.
    std::vector<bool> IsRead(InnerCount, false);
    for (size_t Index = 0; Index < FColumns.size(); ++Index) {
        const int Column = InnerColumn(static_cast<int>(Index));
        if (Column < 0)
            continue;
        const auto At = static_cast<size_t>(Column);
        // An entry may point past the columns the inner reader counts; the lists grow to hold it,
        // and the gap stays marked as not read.
        if (At >= Inner.size()) {
            Inner.resize(At + 1, NotReadColumn);
            IsRead.resize(At + 1, false);
        }
        // A column without an entry in Limits gets -1, which any limit of 0 or more replaces. The
        // selection {"1", "1", "0"} with limits {50, 20} over three inner columns hands on {-1,
        // 20, NotReadColumn}.
        const int64_t Limit = Index < Limits.size() ? Limits[Index] : -1;
        // The value goes to every column that reads it: the smallest limit decides.
        if (!IsRead[At] || (Limit >= 0 && (Inner[At] < 0 || Limit < Inner[At])))
            Inner[At] = Limit;
        IsRead[At] = true;
    }
    FInnerReader->SetColumnCharLimits(Inner);
}

void TPartColumnDataReader::SetShownTextColumns(const std::vector<bool>& Columns) {
    std::vector<bool> Inner;
    for (size_t Index = 0; Index < FColumns.size() && Index < Columns.size(); ++Index) {
        const int Column = InnerColumn(static_cast<int>(Index));
        if (Column < 0 || !Columns[Index])
            continue;
        // The list reaches only to the highest inner column shown: entries {"3", "0"} with choices
        // {true, false} give {false, false, false, true}, and no choice at all gives an empty
        // list.
        if (static_cast<size_t>(Column) >= Inner.size())
            Inner.resize(static_cast<size_t>(Column) + 1, false);
        Inner[static_cast<size_t>(Column)] = true;
    }
    FInnerReader->SetShownTextColumns(Inner);
}

TDataReader* TPartColumnDataReader::GetRootReader() const {
    TDataReader* Reader = FInnerReader;
    // The cast gives null for a reader not derived from TFilterDataReader, which ends the walk; a
    // decorator built on another base would count as the root.
    while (auto* Filter = dynamic_cast<TFilterDataReader*>(Reader))
        Reader = Filter->GetInnerReader();
    return Reader;
}
