// Row sets read field by field: the common base of queries, metadata, in-memory tables and queries.
#pragma once

#include "platform/base/FieldType.h"
#include "platform/text/DateTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

/// The description of one column of a data set.
struct FieldDef {
    std::string Name;
    TFieldType DataType = TFieldType::ftString;
    /// Characters of a string field, bytes of a fixed binary field; 0 when unlimited or not
    /// applicable.
    int Size = 0;
    /// Digits and decimals of a number field with a declared precision; 0 otherwise.
    int Precision = 0;
    int Scale = 0;
    /// The column does not accept NULL.
    bool Required = false;
    /// An interval, read as Oracle writes one ("-01 02:03:04.500000", "+01-02"): a value written
    /// back goes through to_dsinterval or to_yminterval, which read that text whole.
    bool Interval = false;
};

class DataSet;

/// One column of a data set, read at the data set's current row. Valid while the data set keeps its
/// columns (until it is closed or opened again).
class Field {
public:
    Field(DataSet& Owner, int Index) : Owner_(&Owner), Index_(Index) {}

    const std::string& FieldName() const;
    TFieldType DataType() const;
    int Size() const;
    int Index() const { return Index_; }

    bool IsNull() const;
    /// The value as text; empty for NULL. Binary values are upper-case hexadecimal, numbers carry
    /// no trailing zeros, dates read "yyyy-mm-dd hh:mm:ss" with a fraction for timestamps.
    std::string AsString() const;
    /// The raw bytes of a binary value, the UTF-8 text of any other; empty for NULL.
    std::string AsBytes() const;
    /// Throws EDatabaseError when the text is not an integer; 0 for NULL.
    int64_t AsInteger() const;
    /// Throws EDatabaseError when the text is not a number; 0 for NULL.
    double AsFloat() const;
    /// "True"/"1"/"t" are true, anything else false; false for NULL.
    bool AsBoolean() const;
    /// A date, time or timestamp value as a day serial; throws EDatabaseError for other text; 0 for
    /// NULL.
    TDateTime AsDateTime() const;

private:
    DataSet* Owner_;
    int Index_;
};

/// A row set read forward (and, where the source allows, from its first row again).
/// Field values always refer to the current row; Eof() is true once Next() has passed the last row
/// (and at once for an empty result).
class DataSet {
public:
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;

    virtual bool Eof() const = 0;
    /// Goes to the first row (reading the result again where it cannot go back).
    virtual void First() = 0;
    /// Goes to the next row; at the last row it sets Eof.
    virtual void Next() = 0;
    /// 1-based number of the current row; 0 when there is none.
    virtual int64_t RecNo() const = 0;
    /// Rows of the result: counted by the source where it can, else the rows read so far.
    virtual int64_t RecordCount() = 0;

    int FieldCount() const { return static_cast<int>(Defs_.size()); }
    const FieldDef& FieldDefAt(int Index) const;
    const std::vector<FieldDef>& FieldDefs() const { return Defs_; }
    /// Field by position; throws EDatabaseError when out of range.
    Field& Fields(int Index);
    /// Field by name, ignoring case; nullptr when there is none.
    Field* FindField(std::string_view Name);
    /// Field by name, ignoring case; throws EDatabaseError "Field 'X' not found".
    Field& FieldByName(std::string_view Name);
    std::vector<std::string> FieldNames() const;

    // Value access for Field: the current row.
    virtual bool ValueIsNull(int Column) const = 0;
    virtual std::string ValueText(int Column) const = 0;
    virtual std::string ValueBytes(int Column) const { return ValueText(Column); }
    /// The current row's text of Column without a copy, valid until the row changes: Null tells a
    /// NULL (View is then empty). False when the text must be made (ValueText gives it).
    virtual bool ValueView(int /*Column*/, std::string_view& /*View*/, bool& /*Null*/) const {
        return false;
    }

protected:
    DataSet() = default;
    void SetFieldDefs(std::vector<FieldDef> Defs);
    void ClearFieldDefs();
    /// Throws EDatabaseError when the data set is closed or has no current row.
    void CheckCurrentRow() const;

private:
    std::vector<FieldDef> Defs_;
    std::vector<std::unique_ptr<Field>> Fields_;
};

/// Every row of Source from its first row as texts (NULL as NullText), for small results and tests.
std::vector<std::vector<std::string>> ReadAllRows(DataSet& Source,
                                                  const std::string& NullText = "");

} // namespace db
