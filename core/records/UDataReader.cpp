// The record-source interface that the engine reads every source through.
#include "core/records/UDataReader.h"

#include "core/records/URecordInterfacesInternal.h"

#include <algorithm>
#include <typeinfo>

// Supplies the defaults that record sources share, and the tally of values that went into no
// column. A source kind provides the reading itself, and the value methods here all end in its
// GetValue: FilteredValue calls it, and each view method copies its result into the caller's
// Scratch. Position texts go through GetRecordIndex, so a kind that counts differently overrides
// that one method. The tally keeps a grand total beside one entry per reason, and the two change
// together.
int64_t TDataReader::GetRecordIndex() const {
    return FRecordIndex;
}

// With the limit at 16384 the text names column 16385, however wide the record really is.
std::string TooManyColumnsReason() {
    return "column " + std::to_string(MaxRecordColumnCount + 1) + " is past " +
           std::to_string(MaxRecordColumnCount) + ", the most columns a record may have";
}

std::string ColumnNameTooLongReason(int64_t Column) {
    // Counted as the name is kept, in UTF-8, whatever the file's encoding: said so, since a name
    // of a file in another encoding takes other bytes there.
    return "the name of column " + std::to_string(Column) + " is longer than " +
           std::to_string(MaxColumnNameBytes) + " bytes in UTF-8, the most a column name may have";
}

std::string ValueTooLongReason(const std::string& Column, int64_t Limit) {
    return "the value of " + Column + " is longer than " + std::to_string(Limit) +
           " bytes, the most a column can hold";
}

std::string TDataReader::GetPositionText() const {
    return " Row " + std::to_string(GetRecordIndex());
}

// The -1 fills the place of the line, which the base does not know.
TRowPosition TDataReader::GetRowPosition() const {
    return {-1, GetRecordIndex()};
}

bool TDataReader::HasHeader() const {
    return FHasHeader;
}

std::string TDataReader::GetDescription() {
    return "DataReader class " + ClassNameOf(typeid(*this)) + "\r\n Desc: " + GetDesc();
}

// Close is not called first, so an Open that needs the old state released must see to that itself.
void TDataReader::Reopen() {
    Open();
}

void TDataReader::OpenFirst() {
    Open();
}

void TDataReader::EndSample() {
    Close();
}

// The view points into Scratch: using the same Scratch for a second column invalidates the first
// view.
std::string_view TDataReader::GetValueView(int Index, std::string& Scratch) {
    Scratch = GetValue(Index);
    return Scratch;
}

// Goes through FilteredValue, not GetValueView, so that a kind's own filtering also shows in the
// view.
std::string_view TDataReader::FilteredValueView(int Index, std::string& Scratch) {
    Scratch = FilteredValue(Index);
    return Scratch;
}

std::string TDataReader::FilteredValue(int Index) {
    return GetValue(Index);
}

std::string TDataReader::GetRecordFault() const {
    return {};
}

void TLeftOutValues::Add(std::string_view Reason, std::string_view Name, int64_t Count) {
    if (Count <= 0)
        return;
    FCount += Count;
    auto Found = std::find_if(FReasons.begin(), FReasons.end(),
                              [&](const TReason& Entry) { return Entry.Reason == Reason; });
    // The iterator is taken from insert because growing the vector invalidates the old one.
    if (Found == FReasons.end())
        Found = FReasons.insert(FReasons.end(), TReason{std::string(Reason), 0, {}, false});
    // Counted before the name check, so a repeated name still adds. Twelve different names added
    // once each give a count of 12, ten names held and MoreNames set.
    Found->Count += Count;
    if (std::find(Found->Names.begin(), Found->Names.end(), Name) != Found->Names.end())
        return;
    // A few names tell the user where to look; a file of thousands of members is not listed whole.
    if (Found->Names.size() < 10)
        Found->Names.emplace_back(Name);
    else
        Found->MoreNames = true;
}

std::string TLeftOutValues::Text() const {
    if (FCount == 0)
        return {};
    std::string Text = std::to_string(FCount) + " (";
    for (size_t At = 0; At < FReasons.size(); ++At) {
        const TReason& Entry = FReasons[At];
        if (At > 0)
            Text += "; ";
        // With a single reason its count equals the total already written. Two reasons read like
        // "3 (2 first: a, b; 1 second: c)".
        if (FReasons.size() > 1)
            Text += std::to_string(Entry.Count) + " ";
        Text += Entry.Reason + ": ";
        for (size_t Name = 0; Name < Entry.Names.size(); ++Name)
            Text += (Name > 0 ? ", " : "") + Entry.Names[Name];
        if (Entry.MoreNames)
            Text += ", ...";
    }
    return Text + ")";
}

void TLeftOutValues::AddAll(const TLeftOutValues& Other) {
    for (const TReason& Entry : Other.FReasons) {
        // The first name carries the entry's whole count; the loop below merges names only, so
        // nothing is counted twice.
        Add(Entry.Reason, Entry.Names.empty() ? std::string_view() : Entry.Names.front(),
            Entry.Count);
        // Searched afresh, since Add may have inserted the reason.
        auto Found = std::find_if(FReasons.begin(), FReasons.end(),
                                  [&](const TReason& Own) { return Own.Reason == Entry.Reason; });
        if (Found == FReasons.end())
            continue;
        for (const std::string& Name : Entry.Names)
            if (std::find(Found->Names.begin(), Found->Names.end(), Name) == Found->Names.end()) {
                if (Found->Names.size() < 10)
                    Found->Names.push_back(Name);
                else
                    Found->MoreNames = true;
            }
        // Names that Other dropped cannot be recovered, so its flag must carry over.
        Found->MoreNames = Found->MoreNames || Entry.MoreNames;
    }
}

void TLeftOutValues::Clear() {
    FReasons.clear();
    FCount = 0;
}

std::string TDataReader::GetReadNotice() {
    return {};
}

void TDataReader::SetColumnCharLimits(const std::vector<int64_t>& /*Limits*/) {}

void TDataReader::SetShownTextColumns(const std::vector<bool>& /*Columns*/) {}

void TDataReader::SetSampleValues(bool /*Sample*/) {}

std::vector<std::string> TDataReader::GetRecordValues() {
    std::vector<std::string> Values;
    const int Count = GetColumnCount();
    for (int Index = 0; Index < Count; ++Index)
        Values.push_back(GetValue(Index));
    return Values;
}

bool TDataReader::IsRecordCountEstimated() {
    return false;
}

TDataReader& TDataReader::SetHasHeader(bool Value) {
    FHasHeader = Value;
    return *this;
}
