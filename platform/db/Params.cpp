// Statement parameters.
#include "platform/db/Params.h"

#include "platform/db/DbError.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace db {

// Stores the values bound to a statement: Params owns the parameters and finds them by name, and
// each Param holds one value per array element. Setters reach their element through Element or
// OwnedElement, which check the index and make missing elements; reads go through ValueAt, which
// makes none. The declared type decides whether text is stored as Text or Bytes at the moment it
// is set, so declare the type before setting values. Likewise the array size must be set before
// elements beyond it are written.
bool IsBinaryParamType(TFieldType Type) {
    return Type == TFieldType::ftBlob || Type == TFieldType::ftOraBlob ||
           Type == TFieldType::ftBytes || Type == TFieldType::ftVarBytes ||
           Type == TFieldType::ftGraphic;
}

static bool IsTextLobParamType(TFieldType Type) {
    return Type == TFieldType::ftMemo || Type == TFieldType::ftOraClob ||
           Type == TFieldType::ftWideMemo || Type == TFieldType::ftFmtMemo;
}

// Element 0 exists from the start as NULL, while Bound_ stays false until a setter runs.
Param::Param(std::string Name) : Name_(std::move(Name)), Values_(1) {}

// Runs before the index is cast to size_t, where a negative one would turn into a huge position.
void Param::CheckIndex(int64_t Index) const {
    if (Index < 0 || Index >= ArraySize())
        throw EDatabaseError("Parameter '" + Name_ + "': element " + std::to_string(Index) +
                             " is outside the array size " + std::to_string(ArraySize()));
}

ParamValue& Param::Element(int64_t Index) {
    CheckIndex(Index);
    const auto At = static_cast<size_t>(Index);
    // The elements are made as values reach them: a load of a few rows makes a few, not the
    // thousands of a whole group.
    if (At >= Values_.size())
        Values_.resize(std::min(std::max(At + 1, Values_.size() * 2), static_cast<size_t>(Size_)));
    return Values_[At];
}

const ParamValue& Param::ValueAt(int64_t Index) const {
    CheckIndex(Index);
    // One shared NULL stands in for all elements not made yet, so reading never grows the storage.
    static const ParamValue Null;
    const auto At = static_cast<size_t>(Index);
    return At < Values_.size() ? Values_[At] : Null;
}

// The index is checked before Bound_ is set, so a bad index does not make the parameter count as
// bound. Ending the borrowing makes Text() read Data again.
ParamValue& Param::OwnedElement(int64_t Index) {
    ParamValue& Value = Element(Index);
    Bound_ = true;
    Value.IsBorrowed = false;
    Value.Borrowed = {};
    return Value;
}

void Param::SetNullAt(int64_t Index) {
    ParamValue& Value = OwnedElement(Index);
    Value.Kind = ParamValueKind::Null;
    Value.Data.clear();
}

void Param::SetStringAt(int64_t Index, std::string_view Text) {
    ParamValue& Value = OwnedElement(Index);
    // For a binary type the characters are stored unchanged as raw bytes; no hex or other decoding
    // takes place.
    Value.Kind = IsBinaryParamType(DataType_) ? ParamValueKind::Bytes : ParamValueKind::Text;
    Value.Data.assign(Text);
}

void Param::SetStringViewAt(int64_t Index, std::string_view Text) {
    // Uses Element, not OwnedElement, because the value is to borrow; Bound_ must therefore be set
    // here.
    ParamValue& Value = Element(Index);
    Bound_ = true;
    Value.Kind = IsBinaryParamType(DataType_) ? ParamValueKind::Bytes : ParamValueKind::Text;
    // What an owned value held before is freed: a large one would stay otherwise.
    std::string().swap(Value.Data);
    Value.Borrowed = Text;
    Value.IsBorrowed = true;
}

void Param::SetIntegerAt(int64_t Index, int64_t Number) {
    ParamValue& Value = OwnedElement(Index);
    // Numbers stay Text even when a binary type is declared.
    Value.Kind = ParamValueKind::Text;
    Value.Data = std::to_string(Number);
}

void Param::SetFloatAt(int64_t Index, double Number) {
    std::array<char, 64> Buffer{};
    // to_chars ignores the locale and writes the shortest text that reads back as the same double,
    // so 0.1 gives "0.1". That fits well within 64 characters; on an error the text would be
    // empty.
    auto [End, Error] = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Number);
    ParamValue& Value = OwnedElement(Index);
    Value.Kind = ParamValueKind::Text;
    Value.Data.assign(Buffer.data(), Error == std::errc() ? End : Buffer.data());
}

void Param::SetBooleanAt(int64_t Index, bool Flag) {
    ParamValue& Value = OwnedElement(Index);
    Value.Kind = ParamValueKind::Text;
    Value.Data = Flag ? "1" : "0";
}

void Param::SetBytesAt(int64_t Index, std::string_view Bytes) {
    // The type belongs to the whole parameter, so strings set later in other elements are stored
    // as bytes too.
    if (!IsBinaryParamType(DataType_))
        DataType_ = TFieldType::ftBlob;
    ParamValue& Value = OwnedElement(Index);
    Value.Kind = ParamValueKind::Bytes;
    Value.Data.assign(Bytes);
}

void Param::SetBytesViewAt(int64_t Index, std::string_view Bytes) {
    // The type must be binary before the call below, which picks Bytes or Text from it.
    if (!IsBinaryParamType(DataType_))
        DataType_ = TFieldType::ftBlob;
    SetStringViewAt(Index, Bytes);
}

void Param::CopyElement(int64_t From, int64_t To) {
    // The target is made first: making it may move the elements.
    Element(To);
    // When no value reached From, this is the shared NULL, and To becomes NULL with empty data.
    const ParamValue& Source = ValueAt(From);
    ParamValue& Target = OwnedElement(To);
    Target.Kind = Source.Kind;
    Target.Data.assign(Source.Text());
}

// SetNullAt also marks the parameter as bound, and at least one element always exists, so a
// cleared parameter no longer counts as unbound.
void Param::ClearValues() {
    // The elements no value reached are NULL already.
    for (size_t Index = 0; Index < Values_.size(); ++Index)
        SetNullAt(static_cast<int64_t>(Index));
}

void Param::SetAsMemo(std::string_view Text) {
    if (!IsTextLobParamType(DataType_))
        DataType_ = TFieldType::ftMemo;
    SetStringAt(0, Text);
}

void Param::SetMemoViewAt(int64_t Index, std::string_view Text) {
    if (!IsTextLobParamType(DataType_))
        DataType_ = TFieldType::ftMemo;
    SetStringViewAt(Index, Text);
}

bool Param::IsNullAt(int64_t Index) const {
    return ValueAt(Index).Kind == ParamValueKind::Null;
}

std::string Param::AsStringAt(int64_t Index) const {
    return std::string(ValueAt(Index).Text());
}

void Param::Resize(int64_t Size) {
    // A larger size only raises the limit; elements are made when set. A smaller one drops the
    // values past it for good: going from 3 to 1 and back to 3 leaves elements 1 and 2 NULL.
    Size_ = std::max<int64_t>(Size, 1);
    if (Values_.size() > static_cast<size_t>(Size_))
        Values_.resize(static_cast<size_t>(Size_));
}

Param* Params::FindParam(std::string_view Name) {
    for (auto& Item : Items_)
        if (SameAsciiText(Item->Name(), Name))
            return Item.get();
    return nullptr;
}

const Param* Params::FindParam(std::string_view Name) const {
    // The cast is harmless because the other overload changes nothing.
    return const_cast<Params*>(this)->FindParam(Name);
}

Param& Params::ParamByName(std::string_view Name) {
    if (Param* Found = FindParam(Name))
        return *Found;
    throw EDatabaseError("Parameter '" + std::string(Name) + "' not found");
}

void Params::SetArraySize(int64_t Size) {
    // Checked before anything changes, so a refused size leaves all parameters as they were.
    if (Size < 1)
        throw EDatabaseError("Array size must be at least 1, not " + std::to_string(Size));
    ArraySize_ = Size;
    for (auto& Item : Items_)
        Item->Resize(Size);
}

void Params::Assign(const std::vector<std::string>& Names) {
    std::vector<std::unique_ptr<Param>> Items;
    for (const std::string& Name : Names) {
        std::unique_ptr<Param> Item;
        // A parameter that is kept moves over as the same object, so pointers to it stay valid.
        // Its old slot is then null, which is why Old is tested; a name repeated in Names gets a
        // new parameter the second time.
        for (auto& Old : Items_)
            if (Old && SameAsciiText(Old->Name(), Name))
                Item = std::move(Old);
        if (!Item)
            Item = std::make_unique<Param>(Name);
        // Brings a new parameter to the current array size; a kept one already has it.
        Item->Resize(ArraySize_);
        Items.push_back(std::move(Item));
    }
    // Parameters whose names are gone are destroyed here, and pointers to them become invalid.
    Items_ = std::move(Items);
}

void Params::ClearValues() {
    for (auto& Item : Items_)
        Item->ClearValues();
}

const Param* Params::FirstUnbound() const {
    for (const auto& Item : Items_)
        if (!Item->IsBound())
            return Item.get();
    return nullptr;
}

} // namespace db
