// Base of every file destination: output file name with date tags, encoding, column list, the row
// of values and the handling of "null".
#pragma once

#include "core/records/UDataWriter.h"
#include "tables/UDateValueWriter.h"
#include "tables/UTableStruct.h"

#include <optional>

#include <string>
#include <string_view>
#include <vector>

/// A record destination written to one file. Values are collected per row by ClearValues and
/// SetValue; the concrete destination writes them.
class TFileWriter : public TDataWriter {
public:
    /// Stores the configured name and resolves its date tags (#yyyy#, #mm#, ...) into the file
    /// name.
    void SetFileName(const std::string& Name);
    /// The resolved output file name.
    const std::string& GetFileName() const { return FFileName; }
    /// The name as configured, date tags included.
    const std::string& GetFileNamePattern() const { return FFileNamePattern; }
    /// The output encoding (any form of an encoding name).
    void SetEncoding(const std::string& Name) { FEncoding = Name; }
    const std::string& GetEncoding() const { return FEncoding; }
    /// Keeps the destination table structure (not owned) and takes its selected columns as the
    /// destination columns.
    void SetDestOptions(TTableStruct* Structure);
    TTableStruct* GetDestOptions() const { return FDestOptions; }
    /// Replaces the destination columns.
    void SetColumnNames(const std::vector<std::string>& Names) { FColumnNames = Names; }
    void SetColumnNames(std::vector<std::string>&& Names) { FColumnNames = std::move(Names); }
    /// Optional map from value index to output position (-1 drops the value); empty for none.
    void SetColumnPositions(const std::vector<int>& Positions) { FColumnPositions = Positions; }
    /// The values of the row being built.
    const std::vector<std::string>& GetValues() const { return FValues; }
    const std::string& GetTableName() const { return FTableName; }

    /// The destination columns in output order.
    const std::vector<std::string>& GetColumnNames() override;
    /// The column-position map's count when it has entries, else the destination columns'.
    int GetColumnCount() override;
    /// The columns whose destination column has the format "Shown Text".
    std::vector<bool> GetShownTextColumns() override;
    /// One empty value per destination column.
    void ClearValues() override;
    /// Stores Value at Index, or at the mapped position when a map is set (-1 drops it). "null"
    /// (exact case) is stored as an empty text when WritesNullAsEmpty. A position outside the row
    /// throws EKestrova "List index out of bounds (<n>)".
    void SetValue(int Index, const std::string& Value) override;
    /// As SetValue; a destination that ReadsValueViews keeps a value of ViewedValueBytes or more
    /// as the view, which must stay valid until Write.
    void SetValueView(int Index, std::string_view Value) override;
    void SetNullsMarked(bool Marked) override { FNullsMarked = Marked; }
    /// Marks the value at Index (mapped as SetValue maps it) as a NULL.
    void MarkNull(int Index) override;
    /// Whether the value at the output position is a NULL: marked so, or, where the engine marks
    /// none, the text "null".
    bool IsNullAt(size_t Position) const;
    /// "To File: " + the file name.
    std::string GetDesc() override;
    /// Whether a file of the name is there (the one from before the run) or none.
    std::string KeptAfterAbort() override;
    /// Takes the source's table name, its selected columns (as destination columns too, when none
    /// are set) and its field types.
    void InitBySourceTableStruct(TTableStruct* SourceTableStruct) override;

    /// Whether a value "null" is written as an empty field; false here.
    virtual bool WritesNullAsEmpty();
    /// Whether a load of the file reads a text standing for NULL as NULL; true here (a script's
    /// literals are run as they stand).
    virtual bool ReadsBackTextsAsNull() { return true; }
    /// Says in the log, per column, how many texts that stand for NULL ("null", "(null)", the
    /// column's null text) and were no NULL of the source were written (a "null" as an empty
    /// field where WritesNullAsEmpty): they read back as NULL. Called at the close.
    void TellNullTextsWrittenEmpty();
    /// Creates every missing folder on the path of the output file.
    void ForceFileFolder();
    /// Removes the folders ForceFileFolder created, as far as they are empty: a failed run leaves
    /// no trace where the output was to go.
    void RemoveCreatedFolders();

protected:
    /// Takes the date format the column map gives each destination column, for the date and time
    /// columns (and those of unknown type); a format on any other column is ignored, which the
    /// log says once. Throws EKestrova for a format refused for its column (TDateValueFormat::
    /// Refusal): a writer calls it in Open, before its file is made.
    void PrepareDateFormats();
    /// Writes the row's values of the columns whose date format an unload writes in
    /// (WritesInDateFormat) in that format. Throws EKestrova, before anything of the row is
    /// written, for a value the format cannot show: the row fails with that reason.
    void WriteDatesInTheirFormats();
    /// Says once in the log, per column, what its date format left out of the values written;
    /// a writer calls it as it closes its file.
    void TellLeftOutDateParts();
    /// Whether the values at the output position are written in a date format.
    bool WritesDateAt(size_t Position) const {
        return Position < FValueFormats.size() && FValueFormats[Position].has_value();
    }
    /// Values from this size on are kept as views by a destination that ReadsValueViews.
    static constexpr size_t ViewedValueBytes = size_t{64} << 10;
    /// Whether the destination reads the row's values through ValueAt only, so that a large value
    /// handed on as a view is not copied.
    virtual bool ReadsValueViews() const { return false; }
    /// The value at an output position: the view kept of a large value, or the stored text.
    std::string_view ValueAt(size_t Position) const;
    /// Stores Value at Index as SetValue does; with MayView a large value may be kept as the view.
    void StoreValue(int Index, std::string_view Value, bool MayView);

    std::string FTableName;
    /// Column name -> field type, copied from the source's structure.
    TFieldTypeDictionary FFieldTypes;
    /// Column name -> the source's type text ("TIMESTAMP(6)").
    TTextList FFieldDBTypes;
    std::string FEncoding;
    std::string FFileNamePattern;
    std::string FFileName;
    /// The outermost folder ForceFileFolder created; empty when it made none.
    std::string FCreatedFolder;
    std::vector<std::string> FColumnNames;
    /// The source's selected column names.
    std::vector<std::string> FSourceColumns;
    /// The destination table structure made and owned by the export options; not owned.
    TTableStruct* FDestOptions = nullptr;
    std::vector<int> FColumnPositions;
    std::vector<std::string> FValues;
    /// The views kept of large values (ReadsValueViews), where FIsView is set; FValues is empty
    /// there.
    std::vector<std::string_view> FValueViews;
    std::vector<bool> FIsView;
    /// Whether the engine marks NULLs (MarkNull); else a text "null" stands for one.
    bool FNullsMarked = false;
    /// The output positions of the current row that hold a NULL, when NULLs are marked.
    std::vector<bool> FNullPositions;

private:
    /// Counts the current row's texts that stand for NULL that were no marked NULL.
    void CountNullTextsWrittenEmpty();
    /// Whether the value at the output position stands for NULL when loaded: "null", "(null)",
    /// or its column's null text in any case.
    bool StandsForNull(size_t Position, std::string_view Value) const;
    /// The output positions of the current row whose "null" was written empty, and per position
    /// the texts of the rows before that were no NULL.
    std::vector<bool> FNullTextPositions;
    std::vector<int64_t> FNullTextsWrittenEmpty;
    /// The column names the formats below were taken for, and per output position the date
    /// format its values are written in (none for none).
    std::vector<std::string> FFormattedNames;
    std::vector<std::optional<TDateValueFormat>> FValueFormats;
    bool FDateFormatsTaken = false;
};

/// The positions of a column-index list; raises EKestrova for an entry that is no integer.
std::vector<int> ColumnIndexesToPositions(const std::vector<std::string>& Indexes);

/// A file destination as its export options configure it: TSettings is the destination's settings
/// interface; the five settings every file destination shares go to the file writer here.
template <class TWriterBase, class TSettings>
class TConfiguredFileWriter : public TWriterBase, public TSettings {
public:
    void SetFileName(const std::string& FileName) override {
        this->TFileWriter::SetFileName(FileName);
    }
    void SetEncoding(const std::string& Encoding) override {
        this->TFileWriter::SetEncoding(Encoding);
    }
    void SetDestOptions(TTableStruct* TableStruct) override {
        this->TFileWriter::SetDestOptions(TableStruct);
    }
    void SetColumnNames(const std::vector<std::string>& Names) override {
        this->TFileWriter::SetColumnNames(Names);
    }
    /// Each entry is the output position of the record's column at that index ("-1" drops the
    /// value). An entry that is no integer raises EKestrova "\"<text>\" is not a valid integer
    /// value" and leaves the positions as they were.
    void SetColumnIndexes(const std::vector<std::string>& Indexes) override {
        this->SetColumnPositions(ColumnIndexesToPositions(Indexes));
    }
};
