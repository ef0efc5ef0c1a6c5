// The database record source: a table or the result of a query read forward, values as text, large
// objects optionally saved to files of their own.
#pragma once

#include "core/records/UDBReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDBHelper;
namespace db {
class Connection;
class EDatabaseError;
class Query;
class Script;
} // namespace db

/// Reads a table or a query through a forward-only cursor. A text starting with "select" (any
/// case, leading blanks ignored) runs as a query; any other text runs as a script whose last result
/// set is read.
///
/// After Open the value arrays hold the first record; Next fills them from the current record,
/// then moves on, so after Next they hold the record just passed, until the next Next or Close
/// (a text is a view of the server's row where it is that row's text). The record index counts the
/// records passed. A null field reads as "null"; binary fields as upper-case hexadecimal; date and
/// time fields, while DateFieldsAsText is on, as "yyyy-mm-dd", "hh:nn:ss" or "yyyy-mm-dd hh:nn:ss"
/// (timestamps keep their own text with its fraction).
///
/// With LOB options that are TBlobUnloadOptions whose ToSeparateFile is set, each large-object
/// value of a record is written to the file TBlobUnloadOptions::GetLobColumnFileName of the record
/// index and column; FilteredValue and GetRawValue then give that file name, GetValue the text.
class TUniDBReader : public TDBReader {
public:
    TUniDBReader();
    ~TUniDBReader() override;

    /// The connection of the query and the script (not owned); makes the dialect of its provider.
    void SetConnection(db::Connection* Connection);
    db::Connection* GetConnection() const { return FConnection; }

    /// Rows fetched per request (the query's FetchRows); values below 1 raise the query's error.
    void SetFetchRows(int Rows);
    int GetFetchRows() const;
    void SetReadBuffer(int Rows) override { SetFetchRows(Rows); }
    int GetReadBuffer() override { return GetFetchRows(); }

    /// Runs the SQL text and stands on its first record: the column names (when none are set yet),
    /// the record count (CountRecords) and the value arrays are filled. A failing query or script
    /// raises the database's error (a script's error is also logged to "cmdline").
    void Open() override;
    /// A preview of the first 10 records: OpenFirst(10); in an unattended run, where the sample
    /// serves the run, a table is opened whole as a query is.
    void OpenFirst() override;
    /// A preview, not counted (the record count is -1): a table is opened through the dialect's
    /// row limit of RowCount records (the SQL text itself stays for later runs); a query is opened
    /// whole.
    void OpenFirst(int64_t RowCount);
    /// Closes, except that a query still holding its first rows keeps them: the next Open or
    /// OpenFirst that would run the same statement reads them again instead of running it once
    /// more (Open then counts the records).
    void EndSample() override;
    /// Empties the column names, closes the query and sets the record count to 0.
    void Close() override;
    /// For Index above 0, Next until the record index reaches Index (or the end). For 0, raises
    /// "Query is nil", "Query is not active" or "Query is end" when the query does not stand on a
    /// record, else sets the record index to 0.
    void GotoIndex(int64_t Index) override;
    /// Whether the query is not at its end.
    bool HasNext() override;
    /// Fills the value arrays from the current record, moves the query on and counts the record.
    void Next() override;
    std::string GetColumnName(int Index) override;
    /// The text value of the current record.
    std::string GetValue(int Index) override;
    /// The text value as a view of the server's text where it is that, else of the reader's.
    std::string_view GetValueView(int Index, std::string& Scratch) override;
    bool IsNullValue(int Index) const override;
    bool MarksNulls() const override { return true; }
    /// The raw value: the LOB file name of a large object saved to a file, else the text value.
    std::string GetRawValue(int Index);
    /// The raw value, so that destinations write the LOB file names.
    std::string FilteredValue(int Index) override;
    /// The raw value as a view of the reader's own text.
    std::string_view FilteredValueView(int Index, std::string& Scratch) override;

    /// Whether the source is counted as it is read, not beforehand: a query (-1 once it has a
    /// row, 0 without one), run once.
    bool CountsByReading() const;
    /// The record count: the query's own count where the dialect allows it, else CountByQuery.
    void CountRecords();
    /// The record count by the query "select count(1) from (<SQL>) a"; -1 (logged) when that
    /// fails.
    void CountByQuery();
    /// The count of the query kept open for this run: the query's own where the dialect allows
    /// it, else CountByQuery.
    void CountOpenQuery();

    /// Whether date and time fields read as fixed-format texts (on by default; the application
    /// sets it at start-up).
    static void SetDateFieldsAsText(bool Value);
    static bool DateFieldsAsText();

private:
    /// Runs the query, or the SQL text as a script into the query.
    void ExecuteSql(const std::string& Sql);
    /// Executes the query with its SQL text set; the DBF retry on "Invalid expression".
    void ExecuteQuery(const std::string& Sql);
    /// Steps shared by Open and OpenFirst after execution: column names, count, value arrays.
    void AfterExecute();
    /// Sizes the value arrays to the columns and fills them from the first record.
    void FillFirstValues();
    /// Stands on the first record of the query that EndSample kept, when it ran Sql and still
    /// holds that record; true when it did.
    bool ReuseSampleQuery(const std::string& Sql);
    /// Whether Sql selects, by name and in order, every column of the table's sample query.
    bool SelectsSampleColumns(const std::string& Sql) const;
    /// Runs the SQL text (Open's steps); without Count the records are not counted (-1).
    void RunSql(bool Count);
    /// RunSql, not counted, for a preview of RowCount records: they come in the first round trip,
    /// and the next are not asked for before they are read.
    void RunPreview(int64_t RowCount);
    /// After the query stands on its first record without AfterExecute: the column names, the
    /// count by CountByQuery (without Count: -1) and the value arrays.
    void AfterReopen(bool Count);
    /// Fills the text values (and, with SaveLobFiles, the raw values) from the current record.
    void FillValues(bool SaveLobFiles);
    std::string FieldText(int Column) const;
    /// FieldText: as a view of the server's text (View set, IsView true) where that is the text
    /// FieldText gives, else into Out; true for a NULL.
    bool ReadFieldText(int Column, std::string& Out, std::string_view& View, bool& IsView) const;
    /// The text value of a column.
    std::string_view TextAt(int Index) const;
    /// The raw value of a column (the text, or the LOB file name).
    std::string_view RawValueAt(int Index) const;
    /// Saves a large-object field of the current record to its file; returns the file name.
    std::string SaveLobToFile(int Column) const;
    bool IsSeparateLobFiles() const;
    bool IsProvider(const char* Name) const;

    db::Connection* FConnection = nullptr;
    std::unique_ptr<db::Query> FQuery;
    std::unique_ptr<db::Script> FScript;
    /// The dialect of the connection's provider; null for a provider without one.
    std::unique_ptr<TDBHelper> FDBHelper;
    /// The current record's values as text: a view of the query's row where FIsTextView is set
    /// (the query keeps the row just passed until it moves on again), so that a large value is
    /// never copied; the reader's own text elsewhere.
    std::vector<std::string> FTextValues;
    std::vector<std::string_view> FTextViews;
    std::vector<bool> FIsTextView;
    /// The file names of large objects written to files; a value counts only where FRawIsFile
    /// is set, the raw value being the text elsewhere.
    std::vector<std::string> FRawValues;
    std::vector<bool> FRawIsFile;
    /// Which values of the current record are NULL.
    std::vector<bool> FNullValues;
    /// The statement the query ran (the last row-returning statement of a script).
    std::string FOpenedSql;
    /// EndSample kept the query open for the next Open.
    bool FSampleKept = false;
};
