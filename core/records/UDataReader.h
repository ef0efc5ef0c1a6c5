// The record-source interface that the engine reads every source through.
#pragma once

#include "core/records/URowPosition.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// The most columns a record of any source may have: as many as the widest sheet holds, more than
/// any table takes. A wider record is refused as it is read, before its width is built.
inline constexpr int MaxRecordColumnCount = 16384;

/// Why a record is refused for its width: names the first column past the limit and the limit.
std::string TooManyColumnsReason();

/// The most bytes a column's name read from a source may have: far past the 128 bytes of a
/// database identifier (a longer name is mapped to a column by position or by hand), and as much
/// as a text column of the dictionary holds and a list can show. A longer name is refused as it
/// is read, before it is held whole.
inline constexpr int64_t MaxColumnNameBytes = 4000;

/// Why a record's names are refused: names the column (1-based) whose name passes the limit and
/// the limit.
std::string ColumnNameTooLongReason(int64_t Column);

/// 1 GiB less one byte: the largest value a column of the database holds. A value read past it
/// is refused as it passes it, before it is held whole.
inline constexpr int64_t MaxColumnValueBytes = 1073741823;

/// Why a value is refused for its size: "the value of " + Column + " is longer than" the limit.
std::string ValueTooLongReason(const std::string& Column, int64_t Limit = MaxColumnValueBytes);

/// The values a source held that went into no column and no refused row, counted by why they
/// were left out, with the names they stood under: the item tells them, and does not end as a
/// success.
class TLeftOutValues {
public:
    /// Count values left out for Reason (a phrase: "members first met after the columns were
    /// found"), named Name in the source.
    void Add(std::string_view Reason, std::string_view Name, int64_t Count = 1);
    int64_t Count() const { return FCount; }
    /// "3 (members first met after the columns were found: late, extra; ...)"; empty for none.
    std::string Text() const;
    /// Counts every value of Other as this account's own, under Other's reasons and names.
    void AddAll(const TLeftOutValues& Other);
    void Clear();

private:
    struct TReason {
        std::string Reason;
        int64_t Count = 0;
        std::vector<std::string> Names;
        bool MoreNames = false;
    };
    std::vector<TReason> FReasons;
    int64_t FCount = 0;
};

/// A record source: opened, positioned, then read record by record; values are texts.
/// The engine calls Open; GetBadFileName, HasHeader and the column names for the bad-row file;
/// GetColumnCount; GetRecordCount and IsRecordCountEstimated; SetColumnCharLimits and
/// SetShownTextColumns; GotoIndex(0) when the count is above 0; then HasNext, Next and
/// FilteredValue per record; Close at the end.
class TDataReader {
public:
    virtual ~TDataReader() = default;

    /// The current record's position as the source counts it.
    virtual int64_t GetRecordIndex() const;
    /// " Row " followed by the record index; used in the engine's error texts.
    virtual std::string GetPositionText() const;
    /// The current record's line and record number, for the messages that name a row; the base
    /// knows only the record index.
    virtual TRowPosition GetRowPosition() const;
    /// Whether the source's first row held column names (the bad-row file copies it).
    virtual bool HasHeader() const;
    /// "DataReader class " + class name + CR LF + " Desc: " + GetDesc().
    virtual std::string GetDescription();
    /// Makes the first record reachable.
    virtual void Open() = 0;
    /// Releases the source.
    virtual void Close() = 0;
    /// Calls Open.
    virtual void Reopen();
    /// Calls Open; a kind may open more cheaply when only the first records are needed.
    virtual void OpenFirst();
    /// Ends the read of a sample that OpenFirst began: calls Close. A kind whose next Open can
    /// give the same records again from what it read keeps them for it.
    virtual void EndSample();
    /// Positions the source so that the next Next reads the record of that 0-based index.
    virtual void GotoIndex(int64_t Index) = 0;
    /// Whether another record can be read.
    virtual bool HasNext() = 0;
    /// Reads the next record and makes it current.
    virtual void Next() = 0;
    /// The name of a column (0-based).
    virtual std::string GetColumnName(int Index) = 0;
    /// The current record's value of a column as text.
    virtual std::string GetValue(int Index) = 0;
    /// GetValue without a copy where the source keeps the text: valid until the next call or the
    /// next record. The base puts GetValue into Scratch.
    virtual std::string_view GetValueView(int Index, std::string& Scratch);
    /// Whether the current record's value of a column is a number cell of a sheet (not a text);
    /// the base knows of none.
    virtual bool IsNumberValue(int /*Index*/) { return false; }
    /// Whether the current record's value of a column is a date cell of a sheet (a number under a
    /// date format), written as the sheet reader writes a date; the base knows of none.
    virtual bool IsDateValue(int /*Index*/) { return false; }
    /// Whether the source tells number cells from texts (IsNumberValue); the base does not.
    virtual bool MarksNumberValues() const { return false; }
    /// Whether its number values in a date column are serial days, as a sheet's number cells are
    /// (true in the base), or numbers written as the texts are (JSON's).
    virtual bool NumbersAreSerialDays() const { return true; }
    /// The value the engine writes; the base gives GetValue.
    virtual std::string FilteredValue(int Index);
    /// FilteredValue without a copy where the source keeps the text: valid until the next call or
    /// the next record. The base puts FilteredValue into Scratch.
    virtual std::string_view FilteredValueView(int Index, std::string& Scratch);
    /// Why the current record cannot be loaded, with its position in the source ("line 7, record 5:
    /// ..."); empty when it can. Such a record is rejected whole: none of its values are written.
    /// The base gives empty.
    virtual std::string GetRecordFault() const;
    /// Whether the source tells a NULL from a text "null" (IsNullValue); the base does not.
    virtual bool MarksNulls() const { return false; }
    /// Whether the current record's value of a column is a NULL (GetValue gives the reader's
    /// text for it); the base knows of none.
    virtual bool IsNullValue(int /*Index*/) const { return false; }
    /// A line for the run's log about the records read so far (short rows padded, ...); empty when
    /// there is nothing to tell. The base gives empty.
    virtual std::string GetReadNotice();
    /// The values read since Open that went into no column (a member first met late, the items
    /// of an array past the one a mode takes): the engine counts them in the item's line.
    virtual const TLeftOutValues& GetLeftOutValues() const { return FLeftOut; }
    /// Whether a value the source gives may be a stand-in for what it held (StandInReason); the
    /// base gives none.
    virtual bool GivesStandIns() const { return false; }
    /// Why the current record's value of a column is a stand-in for what the source held (a
    /// placeholder for a JSON object), empty when it is the value itself; Values is then the
    /// count of the values the source held in its place (those of an object at any depth). The
    /// converter counts them as values left out: only the columns a load takes are asked.
    virtual std::string_view StandInReason(int /*Index*/, int64_t& /*Values*/) { return {}; }
    /// The current record's values as the source read them, also those beyond the columns, for the
    /// bad-row file. The base gives GetValue of each column.
    virtual std::vector<std::string> GetRecordValues();
    /// Whether the source gives its records back as the bytes it read them from (delimited text):
    /// the bad-row file then holds those bytes, so that it reloads with the source's settings. The
    /// base gives none.
    virtual bool KeepsRecordBytes() { return false; }
    /// The source's bytes before its records in a file of them: its byte-order mark and header
    /// record. Empty in the base.
    virtual std::string GetHeadBytes() { return {}; }
    /// Hands Put, a piece at a time, the source's bytes of the record at Position (the current
    /// record or an earlier one of this read), ending in a line break. False when the source
    /// cannot give them; the base gives none.
    virtual bool PutRecordBytes(const TRowPosition& /*Position*/,
                                const std::function<void(std::string_view)>& /*Put*/) {
        return false;
    }
    /// The most characters the destination takes of each column (by index; -1 or no entry: no
    /// limit; NotReadColumn: no value of it is read). A source may then fault a record with a
    /// longer value, naming its column, and pass over the rest of such a value, or a value not
    /// read, without holding it. Nothing in the base.
    virtual void SetColumnCharLimits(const std::vector<int64_t>& Limits);
    /// Whether the records read next are for a sample, which shows the start of a value only: a
    /// source may then pass over a value too long to show without holding it, read as empty.
    /// Open ends it. Nothing in the base.
    virtual void SetSampleValues(bool Sample);
    /// The limit of a column whose values nobody reads.
    static constexpr int64_t NotReadColumn = -2;
    /// The columns (by index) that take the text the source shows for a value, where the source
    /// keeps one apart from the value (a sheet cell under its display format); the others, and
    /// columns beyond the list, take the value. Nothing in the base.
    virtual void SetShownTextColumns(const std::vector<bool>& Columns);
    /// The number of records, or -1 when the source cannot tell.
    virtual int64_t GetRecordCount() = 0;
    virtual int GetColumnCount() = 0;
    /// Whether more records than GetRecordCount may be delivered (the engine then reads to the
    /// end).
    virtual bool IsRecordCountEstimated();
    /// The text that describes the source in status and log texts.
    virtual std::string GetDesc() = 0;
    /// The full name of this source's bad-row file.
    virtual std::string GetBadFileName() = 0;

    /// Sets the has-header flag; returns the reader so calls can be chained.
    TDataReader& SetHasHeader(bool Value);

protected:
    /// Whether the first row held column names.
    bool FHasHeader = false;
    /// The current record's position, kept up to date by each source kind.
    int64_t FRecordIndex = 0;
    /// Filled by each source kind as it reads; emptied by its Open.
    TLeftOutValues FLeftOut;
};
