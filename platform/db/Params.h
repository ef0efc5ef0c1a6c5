// Named statement parameters with a value per element, for single and array execution.
#pragma once

#include "platform/base/FieldType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

/// How an element value travels to the server.
enum class ParamValueKind : uint8_t { Null, Text, Bytes };

struct ParamValue {
    ParamValueKind Kind = ParamValueKind::Null;
    /// Text (UTF-8) or raw bytes; numbers and booleans are kept as their text.
    std::string Data;
    /// A value set by a ...ViewAt setter: the caller's text, used in place of Data.
    std::string_view Borrowed;
    bool IsBorrowed = false;

    /// The value's text or bytes, owned or borrowed.
    std::string_view Text() const { return IsBorrowed ? Borrowed : std::string_view(Data); }
};

/// One named parameter (":name" in the statement). It holds ArraySize values; the plain setters
/// write element 0, the ...At setters any element. A fresh element is NULL.
class Param {
public:
    explicit Param(std::string Name);

    const std::string& Name() const { return Name_; }
    /// Whether any value was set, NULL included; a fresh parameter is NULL but set by nothing.
    bool IsBound() const { return Bound_; }
    /// The declared type; ftUnknown until set. Binary types (ftBlob, ftOraBlob, ftBytes,
    /// ftVarBytes, ftGraphic) send their values as bytes.
    TFieldType DataType() const { return DataType_; }
    void SetDataType(TFieldType Type) { DataType_ = Type; }

    void Clear() { SetNullAt(0); }
    bool IsNull() const { return IsNullAt(0); }
    void SetAsString(std::string_view Value) { SetStringAt(0, Value); }
    void SetAsInteger(int64_t Value) { SetIntegerAt(0, Value); }
    void SetAsFloat(double Value) { SetFloatAt(0, Value); }
    void SetAsBoolean(bool Value) { SetBooleanAt(0, Value); }
    /// A binary value (RAW, BLOB); sets the type to ftBlob unless a binary type is declared.
    void SetAsBytes(std::string_view Value) { SetBytesAt(0, Value); }
    /// A text large object (CLOB); sets the type to ftMemo unless a text-LOB type is declared.
    void SetAsMemo(std::string_view Value);
    /// SetAsMemo of element Index referring to Value (see SetStringViewAt).
    void SetMemoViewAt(int64_t Index, std::string_view Value);
    std::string AsString() const { return AsStringAt(0); }

    int64_t ArraySize() const { return Size_; }
    void SetNullAt(int64_t Index);
    void SetStringAt(int64_t Index, std::string_view Value);
    void SetIntegerAt(int64_t Index, int64_t Value);
    /// Written with "." and as few digits as give the same double back.
    void SetFloatAt(int64_t Index, double Value);
    /// Written as "1" or "0".
    void SetBooleanAt(int64_t Index, bool Value);
    void SetBytesAt(int64_t Index, std::string_view Value);
    /// As SetStringAt and SetBytesAt, but the element refers to Value instead of copying it (a
    /// large value is then held once): the caller keeps the text unchanged until the element is
    /// set again or the statement has run.
    void SetStringViewAt(int64_t Index, std::string_view Value);
    void SetBytesViewAt(int64_t Index, std::string_view Value);
    bool IsNullAt(int64_t Index) const;
    std::string AsStringAt(int64_t Index) const;
    const ParamValue& ValueAt(int64_t Index) const;
    /// Element To takes a copy of element From's value (its own, also when From borrows).
    void CopyElement(int64_t From, int64_t To);

    /// Resizes the value array (new elements NULL); used by Params::SetArraySize.
    void Resize(int64_t Size);
    /// Every element becomes NULL.
    void ClearValues();

private:
    /// Throws when Index is outside the array.
    void CheckIndex(int64_t Index) const;
    /// Element Index, made (NULL) when no value reached it yet.
    ParamValue& Element(int64_t Index);
    /// Element Index, no longer borrowing: its setter writes Data.
    ParamValue& OwnedElement(int64_t Index);

    std::string Name_;
    TFieldType DataType_ = TFieldType::ftUnknown;
    /// The elements a value reached (those after them are NULL), at most Size_.
    std::vector<ParamValue> Values_;
    int64_t Size_ = 1;
    bool Bound_ = false;
};

/// Whether values of the type travel as bytes.
bool IsBinaryParamType(TFieldType Type);

/// The parameters of a statement, in order of first appearance in its text.
class Params {
public:
    size_t Count() const { return Items_.size(); }
    Param& operator[](size_t Index) { return *Items_.at(Index); }
    const Param& operator[](size_t Index) const { return *Items_.at(Index); }
    /// Ignoring case; nullptr when there is none.
    Param* FindParam(std::string_view Name);
    const Param* FindParam(std::string_view Name) const;
    /// Ignoring case; throws EDatabaseError "Parameter 'X' not found".
    Param& ParamByName(std::string_view Name);

    /// Elements per parameter for array execution (1 for a single execution). Existing values stay.
    void SetArraySize(int64_t Size);
    int64_t ArraySize() const { return ArraySize_; }

    /// Sets the parameter list to Names; parameters whose name stays keep their type and values.
    void Assign(const std::vector<std::string>& Names);
    /// Every value becomes NULL; names and types stay.
    void ClearValues();
    /// The first parameter that no value was set for; nullptr when every one has one.
    const Param* FirstUnbound() const;

private:
    std::vector<std::unique_ptr<Param>> Items_;
    int64_t ArraySize_ = 1;
};

} // namespace db
