// In-memory tables.
#include "platform/db/VirtualTable.h"

#include "platform/db/DbError.h"

#include <atomic>
#include <utility>

namespace db {

// Keeps a table as rows of optional texts, read through a cursor that is an index into the rows.
// Field definitions gather in a pending list while the table is closed, and opening puts them in
// force. A new row is built in a separate buffer and joins the stored rows only when posted.
// Dropping rows raises the version and posting does not, so a reader that remembers identity,
// version and row count can fetch just the added rows.
static uint64_t NextIdentity() {
    static std::atomic<uint64_t> Counter{0};
    return ++Counter;
}

VirtualTable::VirtualTable() : Identity_(NextIdentity()) {}

VirtualTable::~VirtualTable() = default;

void VirtualTable::AddField(std::string Name, TFieldType Type, int Size) {
    if (Active_)
        throw EDatabaseError("Cannot add field '" + Name + "' to an open table");
    FieldDef Def;
    Def.Name = std::move(Name);
    Def.DataType = Type;
    Def.Size = Size;
    PendingDefs_.push_back(std::move(Def));
}

void VirtualTable::ClearFields() {
    if (Active_)
        throw EDatabaseError("Cannot clear the fields of an open table");
    PendingDefs_.clear();
}

void VirtualTable::Open() {
    if (Active_)
        return;
    if (PendingDefs_.empty())
        throw EDatabaseError("Cannot open a table without fields");
    SetFieldDefs(PendingDefs_);
    Rows_.clear();
    Inserting_ = false;
    Current_ = 0;
    ++Version_;
    Active_ = true;
}

// PendingDefs_ is kept, so a later Open brings back the same fields with no rows.
void VirtualTable::Close() {
    Active_ = false;
    Inserting_ = false;
    Rows_.clear();
    Current_ = 0;
    ++Version_;
    ClearFieldDefs();
}

void VirtualTable::CheckOpen() const {
    if (!Active_)
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void VirtualTable::Append() {
    CheckOpen();
    // Resets every cell, since Post moves the buffer away and Cancel leaves old values in it.
    Appending_.assign(static_cast<size_t>(FieldCount()), std::nullopt);
    Inserting_ = true;
}

VirtualTable::Row& VirtualTable::EditRow() {
    CheckOpen();
    if (!Inserting_)
        throw EDatabaseError("Dataset not in insert mode: call Append first");
    return Appending_;
}

void VirtualTable::SetFieldValue(int Column, std::string_view Text) {
    FieldDefAt(Column);
    EditRow()[static_cast<size_t>(Column)] = std::string(Text);
}

void VirtualTable::TakeFieldValue(int Column, std::string& Text) {
    FieldDefAt(Column);
    EditRow()[static_cast<size_t>(Column)] = std::move(Text);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    Text.clear();
}

void VirtualTable::SetFieldValue(std::string_view Name, std::string_view Text) {
    SetFieldValue(FieldByName(Name).Index(), Text);
}

void VirtualTable::SetFieldNull(int Column) {
    FieldDefAt(Column);
    EditRow()[static_cast<size_t>(Column)].reset();
}

void VirtualTable::Post() {
    Row& Values = EditRow();
    Rows_.push_back(std::move(Values));
    Inserting_ = false;
    // With three rows stored before, the new one gets index 3 and RecNo gives 4.
    Current_ = Rows_.size() - 1;
}

// Append never moved Current_, so the row that was current before it is current again.
void VirtualTable::Cancel() {
    Inserting_ = false;
}

void VirtualTable::AppendRecord(const std::vector<std::optional<std::string>>& Values) {
    Append();
    // Surplus values are ignored; two values for three fields leave the third NULL.
    for (size_t Column = 0; Column < Values.size() && Column < Appending_.size(); ++Column)
        Appending_[Column] = Values[Column];
    Post();
}

void VirtualTable::Empty() {
    CheckOpen();
    Rows_.clear();
    Inserting_ = false;
    Current_ = 0;
    ++Version_;
}

void VirtualTable::CopyFrom(DataSet& Source, bool CopyFields) {
    if (!Source.Active())
        Source.Open();
    if (CopyFields || PendingDefs_.empty()) {
        Close();
        PendingDefs_ = Source.FieldDefs();
    }
    // Both branches drop the old rows and raise Version_, so the copied rows cannot pass for
    // additions to the old ones.
    if (Active_)
        Empty();
    else
        Open();
    // Columns pair by position, not by name: with three fields here and five in Source, the first
    // three are copied.
    const int Columns = std::min(FieldCount(), Source.FieldCount());
    for (Source.First(); !Source.Eof(); Source.Next()) {
        Row Values(static_cast<size_t>(FieldCount()));
        for (int Column = 0; Column < Columns; ++Column) {
            Field& Item = Source.Fields(Column);
            if (!Item.IsNull())
                Values[static_cast<size_t>(Column)] = Item.AsString();
        }
        Rows_.push_back(std::move(Values));
    }
    Current_ = 0;
}

bool VirtualTable::Eof() const {
    // An unposted row counts as current, so even a table without stored rows is not at its end
    // after Append.
    return !Active_ || (!Inserting_ && Current_ >= Rows_.size());
}

void VirtualTable::First() {
    CheckOpen();
    Inserting_ = false;
    Current_ = 0;
}

void VirtualTable::Next() {
    CheckOpen();
    Inserting_ = false;
    // Current_ stops at Rows_.size(), one past the last row, which is the state Eof reports.
    if (Current_ < Rows_.size())
        ++Current_;
}

int64_t VirtualTable::RecNo() const {
    if (Eof() || Inserting_)
        return 0;
    return static_cast<int64_t>(Current_) + 1;
}

const VirtualTable::Row& VirtualTable::CurrentRow() const {
    if (Inserting_)
        return Appending_;
    CheckCurrentRow();
    return Rows_[Current_];
}

bool VirtualTable::ValueIsNull(int Column) const {
    FieldDefAt(Column);
    return !CurrentRow()[static_cast<size_t>(Column)].has_value();
}

std::string VirtualTable::ValueText(int Column) const {
    FieldDefAt(Column);
    const auto& Value = CurrentRow()[static_cast<size_t>(Column)];
    // NULL and an empty text both read as an empty string here; ValueIsNull tells them apart.
    return Value ? *Value : std::string();
}

} // namespace db
