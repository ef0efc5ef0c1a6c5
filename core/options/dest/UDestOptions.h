// Base of the destination options of one conversion item: the field map that the column-map pages
// fill, the record destination the item writes to and the many-to-one item flags.
#pragma once

#include "core/model/UConvertItemSides.h"
#include "core/model/UDataConvertModel.h"
#include "support/UTextList.h"

#include <memory>
#include <string>
#include <vector>

class TDataWriter;
class TDateFormatMatcher;

/// One destination field as a column-map page hands it over.
struct TDestItemInfo {
    /// A table column, or a column of the output file.
    std::string FieldName;
    /// Date format of the field, "Auto Detect", or empty.
    std::string DateFormat;
    /// Source text that is written as null into this field; empty for none.
    std::string NullIf;
    /// Whether the field is marked numeric.
    bool IsNumeric = false;

    /// Three empty texts and a false mark.
    void Clear() { *this = TDestItemInfo(); }
};

/// The destination of one item. Each destination kind derives from it, makes its record
/// destinations and chooses the one the item writes to (InitDataWriter).
///
/// The field map: the field names in map order, field name -> date format, field name -> null
/// text, and the names of the fields marked numeric (name lookups ignore letter case).
class TDestOptions : public TDataConvertModel, public TItemDestSide {
public:
    TDestOptions();
    ~TDestOptions() override;

    // --- The field map ---

    /// Empties the four lists of the field map.
    void ClearFields();
    /// Appends a field: its name; its date format when both texts are set and the date-format
    /// matcher accepts the column; its null text when set; its numeric mark when set. A table
    /// column the structure has no type for raises the structure's "Item not found: <name>".
    void AddField(const TDestItemInfo& Info);
    /// The same without asking the matcher: any non-empty date format is kept (session loading).
    void AddLoadedField(const TDestItemInfo& Info);
    int GetFieldCount() const { return static_cast<int>(FFieldNames.Count()); }
    /// The field name at Index; an index out of range raises "List index out of bounds (<n>)".
    std::string GetFieldName(int Index) const;
    /// The field's date format; empty when it has none.
    std::string GetFieldFormat(int Index) const;
    /// The field's null text; empty when it has none.
    std::string GetFieldNullIf(int Index) const;
    /// Whether the field is marked numeric.
    bool IsFieldMarked(int Index) const;
    const TTextList& GetFieldNames() const { return FFieldNames; }
    const TTextList& GetDateFormats() const { return FDateFormats; }
    const TTextList& GetNullTexts() const { return FNullTexts; }
    const TTextList& GetNumericFieldNames() const { return FNumericFieldNames; }

    // --- The option model ---

    /// Same class, and the field names, date formats and null texts equal exactly (the numeric
    /// marks are not compared). The kinds compare their own parameter models first.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;

    // --- Kind operations ---

    /// The destination's known column names (owned by the options); empty in the base.
    virtual const TTextList& GetColumnNames() const;
    /// First step of PrepareConvert; nothing in the base.
    virtual void CheckDestination() {}
    /// Last step of PrepareConvert: hands the chosen writer its settings and makes it the
    /// DataWriter. The base raises EKestrova "<class> has no record destination.".
    virtual void InitDataWriter();
    /// Whether the column-map dialog may add a source column under its own name; false.
    virtual bool AcceptsNewFieldNames() const { return false; }
    /// The text that describes the destination; empty while none is chosen.
    virtual std::string GetItemDesc() const = 0;
    /// The short name of the destination item that the run's item list shows.
    virtual std::string GetItemName() const = 0;
    /// Puts every column of the destination into the field map. Only table destinations can; the
    /// base raises EKestrova "<class> cannot list its columns.".
    virtual void AddAllColumnFields();

    /// The matcher that decides which fields may carry a date format; nullptr until a kind sets
    /// one (owned).
    TDateFormatMatcher* GetDateFormatMatcher() const { return FDateFormatMatcher.get(); }

    // --- What the conversion item asks ---

    /// CheckDestination, AfterLoad, InitDataWriter, in this order.
    void PrepareConvert() override;
    /// The record destination chosen by InitDataWriter; nullptr before.
    TDataWriter* GetDataWriter() override { return FDataWriter; }
    TDataWriter* DataWriter() const { return FDataWriter; }
    bool IsNTo1() const override { return FNTo1; }
    bool IsFirstItem() const override { return FIsFirstItem; }
    bool IsLastItem() const override { return FIsLastItem; }
    bool IsNTo1Opened() const override { return FNTo1Opened; }
    void SetNTo1Opened(bool Opened) override { FNTo1Opened = Opened; }
    /// Set by the many-to-one item map before each item.
    void SetNTo1Item(bool NTo1, bool IsFirstItem, bool IsLastItem);

protected:
    /// Replaces the field map by the fields of a session key: the text is split at every "|",
    /// each entry at the separator that ChooseFieldSeparator picks for the whole text, and each
    /// part's "{bar}" and "{hash}" read back as "|" and "#"; an entry of fewer than MinParts parts
    /// raises an error naming the entry and Where (the key, section and file; fields read before
    /// it stay). With ThreePartForm an entry of exactly three parts holds the null text in its
    /// third part; otherwise the date format is the third part and the null text the fourth.
    /// Types, when given, takes each field's second part (its name=type, none when empty).
    void ParseStoredFields(const std::string& Text, size_t MinParts, bool ThreePartForm,
                           const std::string& Where, TTextList* Types = nullptr);
    /// One stored part of a field entry: the list's separators "|" and "#" kept inside it.
    static std::string StoredPart(const std::string& Text);

    TTextList FFieldNames;
    TTextList FDateFormats;
    TTextList FNullTexts;
    TTextList FNumericFieldNames;
    /// One of the writers the options (or their export options) own; not owned here.
    TDataWriter* FDataWriter = nullptr;
    std::unique_ptr<TDateFormatMatcher> FDateFormatMatcher;
    bool FNTo1 = false;
    bool FIsFirstItem = false;
    bool FIsLastItem = false;
    bool FNTo1Opened = false;

private:
    void AddFieldIfAccepted(const TDestItemInfo& Info, bool AskMatcher);
};

/// The separator of a stored field map: Preferred when the text contains it; else the first of
/// ",", "#", "*", ";" that it contains; else Preferred.
std::string ChooseFieldSeparator(const std::string& Preferred, const std::string& Text);
