// Data sets and their fields.
#include "platform/db/DataSet.h"

#include "platform/db/DbError.h"
#include "platform/text/DateTime.h"
#include "platform/text/TextBasics.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace db {

// --- Field ---------------------------------------------------------------------------------------

const std::string& Field::FieldName() const {
    return Owner_->FieldDefAt(Index_).Name;
}

TFieldType Field::DataType() const {
    return Owner_->FieldDefAt(Index_).DataType;
}

int Field::Size() const {
    return Owner_->FieldDefAt(Index_).Size;
}

// A Field stores no value, only its owner and column index, so the same object reads a new value
// once the data set moves to another row.
bool Field::IsNull() const {
    return Owner_->ValueIsNull(Index_);
}

std::string Field::AsString() const {
    if (IsNull())
        return {};
    return Owner_->ValueText(Index_);
}

// For a source that does not override ValueBytes, this returns the same text as AsString.
std::string Field::AsBytes() const {
    if (IsNull())
        return {};
    return Owner_->ValueBytes(Index_);
}

int64_t Field::AsInteger() const {
    if (IsNull())
        return 0;
    std::string Text = AsString();
    int64_t Value = 0;
    const char* Begin = Text.data();
    const char* End = Begin + Text.size();
    // std::from_chars takes neither leading blanks nor a plus sign, so both are skipped here; "
    // +42" reads as 42.
    while (Begin < End && *Begin == ' ')
        ++Begin;
    if (Begin < End && *Begin == '+')
        ++Begin;
    auto [Ptr, Error] = std::from_chars(Begin, End, Value);
    // The number must use up the whole text: "12.0" stops at the point and "42 " at the blank, so
    // both throw, as do an empty text and a value beyond 64 bits.
    if (Error != std::errc() || Ptr != End)
        throw EDatabaseError("'" + EscapeBytesForMessage(Text) +
                             "' is not a valid integer value for field '" +
                             EscapeBytesForMessage(FieldName()) + "'");
    return Value;
}

double Field::AsFloat() const {
    if (IsNull())
        return 0;
    std::string Text = AsString();
    double Value = 0;
    // Nothing is skipped before parsing, so unlike in AsInteger a leading blank or plus sign makes
    // the text invalid.
    auto [Ptr, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Error != std::errc() || Ptr != Text.data() + Text.size())
        throw EDatabaseError("'" + Text + "' is not a valid floating point value for field '" +
                             FieldName() + "'");
    return Value;
}

bool Field::AsBoolean() const {
    if (IsNull())
        return false;
    std::string Text = AsString();
    return SameAsciiText(Text, "True") || Text == "1" || Text == "t" || Text == "T";
}

TDateTime Field::AsDateTime() const {
    if (IsNull())
        return 0;
    // "yyyy-mm-dd[ hh:mm:ss[.fff...]]" or "hh:mm:ss[.fff]", as the layer writes dates.
    const std::string Text = AsString();
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    double Fraction = 0;
    size_t Pos = 0;
    // Reads a field of exactly Digits characters and moves Pos only on success; "7:" read as two
    // digits fails because parsing stops at the colon.
    auto Number = [&](int Digits, int& Out) {
        if (Pos + Digits > Text.size())
            return false;
        auto [Ptr, Error] = std::from_chars(Text.data() + Pos, Text.data() + Pos + Digits, Out);
        if (Error != std::errc() || Ptr != Text.data() + Pos + Digits)
            return false;
        Pos += Digits;
        return true;
    };
    // Consumes the character only when it matches, so the optional "." of a fraction can be tried
    // without losing the position.
    auto Expect = [&](char Ch) {
        if (Pos < Text.size() && Text[Pos] == Ch) {
            ++Pos;
            return true;
        }
        return false;
    };
    // A dash at index 4 marks a date. "12:30:00" is too short and "12:30:00.123" has a digit
    // there, so both are read as a time alone.
    bool HasDate = Text.size() >= 10 && Text[4] == '-';
    bool Valid = true;
    if (HasDate)
        Valid = Number(4, Year) && Expect('-') && Number(2, Month) && Expect('-') && Number(2, Day);
    bool HasTime =
        Valid && Pos < Text.size() && (!HasDate ? true : (Text[Pos] == ' ' || Text[Pos] == 'T'));
    if (HasTime) {
        if (HasDate)
            ++Pos;
        Valid =
            Number(2, Hour) && Expect(':') && Number(2, Minute) && Expect(':') && Number(2, Second);
        if (Valid && Expect('.')) {
            size_t Start = Pos;
            while (Pos < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Pos])))
                ++Pos;
            // Putting the digits behind "0." lets their count set their weight: ".5" and ".500000"
            // both give half a second.
            Fraction = std::strtod(("0." + Text.substr(Start, Pos - Start)).c_str(), nullptr);
        }
    }
    TDateTime Value = 0;
    // Valid is tested first, so the date is encoded only from parts that parsed. Without a date
    // Value stays 0 and the result carries just the time.
    if (!Valid || (HasDate && !TryEncodeDate(Year, Month, Day, Value)))
        throw EDatabaseError("'" + Text + "' is not a valid date and time for field '" +
                             FieldName() + "'");
    TDateTime Time = 0;
    if (HasTime) {
        if (!TryEncodeTime(Hour, Minute, Second, 0, Time))
            throw EDatabaseError("'" + Text + "' is not a valid date and time for field '" +
                                 FieldName() + "'");
        // A time is a fraction of a day, hence the division by 86400 seconds. Adding the fraction
        // here, with 0 passed to TryEncodeTime, keeps digits finer than a millisecond.
        Time += Fraction / 86400.0;
    }
    return CombineDateTime(Value, Time);
}

// --- DataSet -------------------------------------------------------------------------------------

DataSet::~DataSet() = default;

const FieldDef& DataSet::FieldDefAt(int Index) const {
    if (Index < 0 || Index >= FieldCount())
        throw EDatabaseError("Field index " + std::to_string(Index) + " out of range (" +
                             std::to_string(FieldCount()) + " fields)");
    return Defs_[static_cast<size_t>(Index)];
}

Field& DataSet::Fields(int Index) {
    // Called only for its range check, which throws before Fields_ is indexed; Defs_ and Fields_
    // have the same length.
    FieldDefAt(Index);
    return *Fields_[static_cast<size_t>(Index)];
}

// With duplicate column names the leftmost column wins; the others can be reached only by position
// through Fields.
Field* DataSet::FindField(std::string_view Name) {
    for (size_t Index = 0; Index < Defs_.size(); ++Index)
        if (SameAsciiText(Defs_[Index].Name, Name))
            return Fields_[Index].get();
    return nullptr;
}

Field& DataSet::FieldByName(std::string_view Name) {
    if (Field* Found = FindField(Name))
        return *Found;
    throw EDatabaseError("Field '" + std::string(Name) + "' not found");
}

std::vector<std::string> DataSet::FieldNames() const {
    std::vector<std::string> Names;
    for (const FieldDef& Def : Defs_)
        Names.push_back(Def.Name);
    return Names;
}

// Builds one Field per definition, in the same order, so an index means the same column in both
// vectors. The old Field objects are destroyed, so references to them must not be kept across a
// reopening.
void DataSet::SetFieldDefs(std::vector<FieldDef> Defs) {
    Defs_ = std::move(Defs);
    Fields_.clear();
    for (size_t Index = 0; Index < Defs_.size(); ++Index)
        Fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(Index)));
}

void DataSet::ClearFieldDefs() {
    Defs_.clear();
    Fields_.clear();
}

// The closed state is tested first because a closed set can also report Eof, as MetaData does once
// its rows are cleared, and the caller would then get the less exact message.
void DataSet::CheckCurrentRow() const {
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    if (Eof())
        throw EDatabaseError("Cannot read a field: the dataset has no current record");
}

std::vector<std::vector<std::string>> ReadAllRows(DataSet& Source, const std::string& NullText) {
    std::vector<std::vector<std::string>> Rows;
    // A source that is already open is not reopened; First takes it back to its start. Either way
    // it is left open and at Eof.
    if (!Source.Active())
        Source.Open();
    for (Source.First(); !Source.Eof(); Source.Next()) {
        std::vector<std::string> Row;
        for (int Column = 0; Column < Source.FieldCount(); ++Column) {
            Field& Item = Source.Fields(Column);
            Row.push_back(Item.IsNull() ? NullText : Item.AsString());
        }
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

} // namespace db
