// The load statements of one destination table (insert, update, upsert, truncate, delete), their
// parameter names and expressions, and the SQL literals of single values.
#pragma once

#include "tables/USampleRows.h"
#include "support/UTextList.h"

#include "platform/base/FieldType.h"
#include "platform/text/DateTime.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TFieldTypeDictionary;
class TNumberFormatParser;
class TSqlDialect;
class TTableStruct;
enum class TNumberFormat;

/// Builds statement texts and value literals for one table structure, in the dialect of the
/// structure's database kind (made through CreateSqlDialect).
///
/// Calling order: SetTableStruct; for script destinations optionally ReadSourceSample and
/// SetNumericFieldsFromTypes; then GetWriteSql (or Prepare followed by GetInsertSql/GetUpdateSql,
/// or GetBatchInsertSql); only then the per-column operations that read the parameter names,
/// expressions and number kinds (GetParamName, ParseNumber, ReplaceParamWithValue).
///
/// Column i is the i-th of the structure's selected field names. An index outside them raises
/// EKestrova "List index out of bounds (<index>)". Operations that need the structure or the
/// dialect raise EKestrova when there is none.
class TSqlCreator {
public:
    TSqlCreator();
    ~TSqlCreator();
    TSqlCreator(const TSqlCreator&) = delete;
    TSqlCreator& operator=(const TSqlCreator&) = delete;

    // --- Set-up ---

    /// Keeps the structure (not owned; null unbinds) and makes the dialect of its database kind.
    /// Should the structure's kind change later, the dialect is made again when next needed.
    void SetTableStruct(TTableStruct* TableStruct);
    TTableStruct* GetTableStruct() const { return FTableStruct; }
    /// Runs the structure's date and number detection on the sample rows and takes the columns
    /// found to hold dates as date columns.
    void ReadSourceSample(const TSampleRows& SampleRows);
    /// The numeric column names become those of Names whose type in Types is numeric (Names'
    /// order), and the binary ones those whose type is a binary large object (RAW, BLOB): an
    /// Oracle script writes their hexadecimal texts through hextoraw. A name without a type raises
    /// the dictionary's "Item not found: <name>".
    void SetNumericFieldsFromTypes(const TFieldTypeDictionary& Types, const TTextList& Names);

    /// Rebuilds, from the structure's current contents: parameter names, the date, numeric and
    /// large-object column lists (and the binary large-object flag), the number kinds (all
    /// undefined) and the parameter expressions. Steps: 1. the date parser's translation caches
    /// are emptied; 2. MakeParamNames; 3. ClassifyFields; 4. ResetNumberFormats;
    /// 5. BuildParamExpressions.
    void Prepare();

    // --- Statements ---

    /// The dialect's schema-qualified, quoted table name.
    std::string GetQualifiedTableName();
    /// "truncate table " + the qualified name.
    std::string GetTruncateSql();
    /// "delete from " + the qualified name.
    std::string GetDeleteSql();
    /// Prepares, then by the write mode in lower case: "update" the update, "upsert" the upsert,
    /// anything else the insert.
    std::string GetWriteSql();
    /// "insert into Q (cols) \r\n  values (exprs) " from the prepared lists.
    std::string GetInsertSql();
    /// Prepares, then the insert with ":" + the column name as the value of every column when the
    /// database kind is exactly "SQL Server", else the parameter expressions.
    std::string GetBatchInsertSql();
    /// "update Q set c1=e1,c2=e2\r\nwhere key=ekey " from the prepared lists; the key column
    /// (matched ignoring ASCII case) is left out of the set list. Raises EKestrova when no key
    /// column is set or it is not a selected column: such an update would overwrite every row.
    std::string GetUpdateSql();
    /// The dialect's update-or-insert statement by the key column, from the prepared lists. Raises
    /// EKestrova when no key column is set or it is not a selected column.
    std::string GetUpsertSql();

    // --- Per column ---

    /// The bind parameter name of column i (without ":").
    const std::string& GetParamName(int64_t Index) const;
    /// The structure's field type of column i; ftUnknown when it has none.
    TFieldType GetFieldType(int64_t Index) const;
    /// The structure's database type text of column i; empty when it has none.
    std::string GetFieldDBType(int64_t Index) const;
    /// The structure's write mode text.
    std::string GetWriteMode() const;
    /// Whether the column has a null text and Value equals it, ignoring ASCII case.
    bool IsNullText(const std::string& Name, const std::string& Value) const;
    /// Whether a date text stands for no date: "", "-", "--", "null", "N/A" (any case) and the
    /// zero dates "1899-12-31", "1899-12-31 00:00:00", "1900-01-01", "1900-01-01 00:00:00",
    /// "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0" (exact).
    static bool IsNullDateText(const std::string& Text);
    /// The same test under the name the write executors use.
    static bool IsValidDateText(const std::string& Text) { return IsNullDateText(Text); }
    /// Whether Text is a zero date as a conversion writes it: 1899-12-31 or 1900-01-01, alone or at
    /// 00:00:00 (with a fraction of zeros). A sheet serial converted to such a day is no date, as
    /// the same day written out is.
    static bool IsZeroDateText(std::string_view Text);
    /// Whether a script's zero dates are dates: the values of a table, which holds them (an
    /// unload), rather than of a file, whose zero dates a load stores as null and counts.
    void SetZeroDatesAreDates(bool Are) { FZeroDatesAreDates = Are; }
    /// The zero dates ReplaceParamWithValue wrote as null for the row being written are dropped
    /// (BeginScriptRow) or counted per column (ConfirmScriptRow, once the row is written).
    void BeginScriptRow() { FScriptRowZeroDates.clear(); }
    void ConfirmScriptRow();
    /// One text naming the script's zero dates written as null per column; empty when none.
    std::string ScriptZeroDatesText() const;
    /// Counts Text for column Name when it is one of the zero dates of IsNullDateText (a day
    /// that stands for no date), which a load reads as NULL; other texts are not counted.
    void CountZeroDate(const std::string& Name, const std::string& Text);
    /// A load's notes of its values (zero dates, rounded fractions) are held per row until the
    /// server has stored the row: a row refused or rolled back holds no value, and a row bound
    /// again for a replay is the same row. The values bound after BeginRowNotes are Row's, Row
    /// a record of the current source; while PauseRowNotes holds, bound values note nothing.
    /// Until the first BeginRowNotes nothing is noted (a script written, not loaded).
    void BeginRowNotes(int64_t Row) {
        FNoteRow = Row;
        FNotesOn = true;
    }
    void PauseRowNotes(bool Paused) { FNotesPaused = Paused; }
    bool RowNotesPaused() const { return FNotesPaused; }
    /// The rows read from here on are of another source: a commit covers every row before.
    void NextNoteSource() { ++FNoteSource; }
    /// The rows of the current source up to Row, and every row of the sources before, are
    /// stored: their notes count.
    void ConfirmRowNotes(int64_t Row);
    /// Every row noted is stored.
    void ConfirmAllRowNotes() { ConfirmRowNotes(INT64_MAX); }
    /// Row of the current source was refused: its notes are dropped (not while paused).
    void DropRowNotes(int64_t Row);
    /// One line per column naming the zero dates read as NULL, and one per column naming the
    /// values whose fraction of a second the column does not hold (the server rounds it), in the
    /// rows stored since the last call, and how many; none when there were none. Notes of rows
    /// not stored are dropped.
    std::vector<std::string> TakeLoadNotes();
    /// Notes a text of the row being bound that the null text rule turns into NULL.
    void NoteNullText(const std::string& Column) { NoteRowValue(Column, TRowNote::NullText); }
    /// The texts written as NULL per column, in the order first met, in the rows stored since the
    /// last call (their notes confirmed); a row still pending may yet be refused.
    std::vector<std::pair<std::string, int64_t>> TakeNullTexts();
    /// How many zero dates went in as NULL in the rows stored since the last TakeLoadNotes.
    int64_t ZeroDateCount() const;
    /// Whether the column's database type (lower case) is "ntext" or contains "nvarchar" or
    /// "nchar".
    bool IsNationalCharField(const std::string& Name) const;
    /// IsNationalCharField, or a national large object ("nclob"): a text of Unicode characters.
    bool IsNationalTextField(const std::string& Name) const;
    /// The columns whose source declares them national.
    void SetNationalFieldsFromTypes(const TTextList& Names) { FNationalFieldsFromTypes = Names; }
    /// Whether some column's database type text equals TypeText exactly.
    bool HasFieldDBType(const std::string& TypeText) const;
    bool HasLobFields() const { return !FLobFieldNames.IsEmpty(); }
    /// Whether the last preparation found a selected column of a binary large-object type.
    bool HasBinaryLob() const { return FHasBinaryLob; }
    bool IsDateField(const std::string& Name) const { return FDateFieldNames.Contains(Name); }
    bool IsNumericField(const std::string& Name) const { return FNumberFieldNames.Contains(Name); }
    bool IsLobField(const std::string& Name) const { return FLobFieldNames.Contains(Name); }
    /// The parameter expression of column i as the last preparation built it.
    const std::string& GetPreparedParamExpression(int64_t Index) const;

    // --- Values ---

    /// The number text of Value for Target "DB" (binding) or "SQL" (literals). The first value of
    /// a column that yields a number kind fixes the kind until the next preparation; a later value
    /// not written in that kind raises EKestrova naming the column and the kind.
    std::string ParseNumber(int64_t Index, const std::string& Value, const std::string& Target);
    /// The most bytes the text of a number value may have, blanks and control characters at its
    /// ends not counted: a number the server holds is written in a few hundred.
    static constexpr size_t LongestNumberText = 4000;
    /// Raises EKestrova, quoting the value's head and size, when Value is longer than
    /// LongestNumberText: refused before the steps of its conversion each copy it.
    static void RefuseOverlongNumber(std::string_view Value);
    /// Refuses Value of column Index as written in no number layout, saying why where it can.
    [[noreturn]] void RefuseUnreadNumber(int64_t Index, const std::string& Value);
    /// The number text of a sheet's number cell: the number it holds, read by no layout of the
    /// column's texts and fixing none.
    std::string ParseNumberCell(int64_t Index, const std::string& Value, const std::string& Target);
    /// The date text to bind of a sheet's number cell in the date column Name: its serial day,
    /// written in the column's format (a serial format reads it as it is). Throws EKestrova naming
    /// the column when that format cannot say the day.
    void ConvertNumberCellDate(const std::string& Name, const std::string& Value,
                               std::string& Date);
    /// The same for a sheet's date cell (its reader's text, "2024-03-05 10:30:00"): the date it
    /// holds, written in the column's date format; EKestrova when the format cannot write it
    /// whole. A cell that holds no day (a time alone) is read as a text is.
    void ConvertDateCell(const std::string& Name, const std::string& Value, std::string& Date);
    /// Whether ParseNumber(Index, Value, "DB") would return Value itself, without refusal: the
    /// column's kind is known already and Value, trimmed, is a plain number of it.
    bool ParsesAsWritten(int64_t Index, std::string_view Value) const;
    /// One undefined number kind per selected column: the next values fix them again.
    void ResetNumberFormats();
    /// The date-time of Value in the column's date format; a column without a format gets the
    /// format detected from this value, stored in the structure.
    TDateTime ParseDateValue(int64_t Index, const std::string& Value);
    /// The value prepared for binding with the column's date format.
    std::string ConvertDateText(const std::string& Name, const std::string& Value);
    /// The same into Date, whose storage serves value after value.
    void ConvertDateText(const std::string& Name, const std::string& Value, std::string& Date);
    /// Whether the date column Name keeps the zone of its values: its type holds a zone, or a
    /// script's timestamp column is read with a format that shows one.
    bool HoldsZoneOfValues(const std::string& Name);
    /// The date format the values of column Name are written with: its own, in the notation that
    /// keeps the zone of a zone column. The text stays until the next call.
    const std::string& DateFormatOf(const std::string& Name);
    /// For a row the server refused as a date that does not match its format (an ORA-018xx
    /// error, which names neither): "Column C: the date 'v' does not match the date format F" for
    /// the date columns of Row (values by selected column) whose value the format does not read,
    /// or else "Column C: the interval 'v'" for the interval columns whose value the server does
    /// not read, or else for every date and interval column holding a value; "; " between
    /// them. Empty when Row has no date or interval column with a value.
    std::string DateRefusalText(const std::vector<std::string>& Row);
    /// For a row the server refused as a numeric overflow (ORA-01426, which names no column):
    /// "Column C: the number 'v' is past the range of a NUMBER ..." for the columns of Row whose
    /// value is 10^126 or more in magnitude; "; " between them. Empty when none is.
    std::string NumberRefusalText(const std::vector<std::string>& Row);
    /// Empties the structure's date formats.
    void ClearDateFormats();
    /// Sql with column i's placeholder replaced by the SQL literal of Value. Only the template's
    /// own placeholders are replaced, whole names only, never inside quoted literals or quoted
    /// names (so values pasted for earlier columns stay as they are). A date column's whole
    /// expression becomes "null" for a text that stands for no date (IsNullDateText, or a value
    /// converted to a zero date; a table's zero days are written as the dates they are when
    /// SetZeroDatesAreDates says so), or the
    /// current-date expression for such values; a national text
    /// column's whole expression becomes N'...'. A date of a year before Christ (written with a
    /// minus sign, -0044 for 44 BC) becomes the dialect's literal for it. A numeric value that does
    /// not convert to a plain number, a boolean value that does not read as a boolean or integer,
    /// and a date before the year 1 where the dialect has no literal for one, raise EKestrova: the
    /// row cannot be written.
    std::string ReplaceParamWithValue(const std::string& Sql, int64_t Index,
                                      const std::string& Value);

    /// Takes the pieces of a literal in order.
    using TLiteralSink = std::function<void(std::string_view)>;
    /// Whether ReplaceParamWithValue writes column i's Value as a quoted text literal (no date,
    /// number, boolean, bytes or null): the literal PutTextLiteral gives.
    bool IsTextLiteral(int64_t Index, std::string_view Value);
    /// Column i's text literal of Value, through Put a piece at a time, so that a huge value is
    /// never copied whole: '...' escaped, N'...' for a national column that needs one, and for an
    /// Oracle script past its literal's 4,000 bytes to_clob('...') pieces joined by ||.
    void PutTextLiteral(int64_t Index, std::string_view Value, const TLiteralSink& Put);
    /// Sql cut at each place that column i's text literal of Value takes (its placeholder, or the
    /// whole expression for N'...'), as ReplaceParamWithValue finds them.
    std::vector<std::string> SplitAtParam(const std::string& Sql, int64_t Index,
                                          std::string_view Value);
    /// Whether the column's encoding is set and does not begin with "Latin1_General_" (any case).
    bool NeedsNationalLiteral(const std::string& Name) const;

    /// The expression standing for column i's value, built from the prepared names and lists.
    std::string GetParamExpression(int64_t Index);
    /// The expression of a date column: the dialect's text-to-date call with the column's format,
    /// the date parser's own expression, or the plain one.
    std::string GetDateFieldExpression(int64_t Index);

protected:
    /// The date column's expression holding Literal, the quoted Date of a year written with a
    /// minus sign, as the dialect reads such a year; raises EKestrova where it has no literal.
    std::string BeforeChristDateLiteral(int64_t Index, const std::string& Date,
                                        const std::string& Literal);
    /// Raises EKestrova when the value of a date column holds a fraction of a second or a zone
    /// that the column's date format does not show.
    void RefuseUnshownParts(const std::string& Name, const std::string& Value);
    /// Throws when the date literal written for Value has lost its fraction of a second or its
    /// zone.
    void RefuseLostParts(const std::string& Name, const std::string& Value,
                         const std::string& Literal);

    // --- Preparation steps ---

    /// One unique parameter name per selected column.
    void MakeParamNames();
    /// Sorts the selected columns into the date, numeric and large-object lists.
    void ClassifyFields();
    /// One parameter expression per selected column.
    void BuildParamExpressions();

    /// Whether a selected column of a binary large-object type was found.
    bool FHasBinaryLob = false;
    /// One bind parameter name per selected column, all different ignoring case.
    TTextList FParamNames;
    TTextList FDateFieldNames;
    TTextList FNumberFieldNames;
    TTextList FLobFieldNames;
    /// One expression per selected column, same order as FParamNames.
    TTextList FParamExpressions;
    std::unique_ptr<TNumberFormatParser> FNumberFormatParser;
    /// Per selected column, the number kind of its first converted value.
    std::vector<TNumberFormat> FNumberFormats;
    /// Per selected column, the value that fixed its number kind, quoted as messages name it.
    std::vector<std::string> FNumberLayoutValues;
    /// Numeric columns by the types a script destination's source handed in.
    TTextList FNumericFieldsFromTypes;
    /// Binary (RAW, BLOB) columns by the same types.
    TTextList FBinaryFieldsFromTypes;
    /// Columns whose source values are timestamps (with their fraction, and a zone when they have
    /// one).
    TTextList FTimestampFieldsFromTypes;
    /// The columns whose source declares them national (NVARCHAR2, NCHAR, NCLOB).
    TTextList FNationalFieldsFromTypes;
    /// Not owned.
    TTableStruct* FTableStruct = nullptr;
    /// The dialect of the structure's kind; null when that kind has none.
    std::unique_ptr<TSqlDialect> FDBHelper;

private:
    /// Date: Text, written in column Name's date format from a cell, as it is bound.
    void BindCellDate(const std::string& Name, const std::string& Text, std::string& Date);
    /// Whether Value takes Oracle's joined pieces: its escaped text is past 4,000 bytes.
    bool TakesLongTextLiteral(std::string_view Value);
    /// What column i's text literal of Value replaces in a statement.
    std::string TextLiteralTarget(int64_t Index, std::string_view Value);
    TTableStruct& Struct() const;
    /// The dialect, remade when the structure's kind has changed since it was made.
    TSqlDialect& Dialect();
    const std::string& ColumnName(int64_t Index) const;
    /// The key column as spelled among the selected columns; raises when there is none.
    std::string SelectedKeyField(const char* Operation);

    /// Whether Kind writes dates in PostgreSQL's notation; asked per date value.
    bool UsesPostgresNotation(const std::string& Kind);

    /// The database kind the dialect was made for.
    std::string FDialectKind;
    /// The kind last asked of UsesPostgresNotation, and its answer.
    std::string FNotationKind;
    bool FPostgresNotation = false;
    /// DateFormatOf's answers by column name (asked per date value), kept while what they come
    /// from stays: the structure, its date formats, database types and kind, and the timestamp
    /// columns.
    struct TDateFormatMemo {
        const TTableStruct* Table = nullptr;
        uint64_t Formats = 0;
        uint64_t DBTypes = 0;
        uint64_t Timestamps = 0;
        std::string Kind;
        std::deque<std::pair<std::string, std::string>> Answers;
    };
    TDateFormatMemo FDateFormatMemo;
    /// The digits of a second's fraction each date column holds (-1: none of a date or
    /// timestamp), by column name, kept while the structure and its database types stay.
    struct TFractionMemo {
        const TTableStruct* Table = nullptr;
        uint64_t DBTypes = 0;
        std::vector<std::pair<std::string, int>> Held;
    };
    TFractionMemo FFractionMemo;
    /// The digits of a fraction column Name holds; -1 when its type is no date or timestamp.
    int HeldFractionDigits(const std::string& Name);
    /// Per column, in the order first stored: the zero dates read as NULL.
    std::vector<std::pair<std::string, int64_t>> FZeroDates;
    /// A script's: whether its zero dates are dates, the columns of the row being written whose
    /// zero date went in as null, and per column the count of the rows written.
    bool FZeroDatesAreDates = false;
    std::vector<std::string> FScriptRowZeroDates;
    std::vector<std::pair<std::string, int64_t>> FScriptZeroDates;
    /// Per column, in the order first stored: the values whose fraction the column rounds.
    std::vector<std::pair<std::string, int64_t>> FRoundedFractions;
    /// Texts written as NULL in the rows stored, per column.
    std::vector<std::pair<std::string, int64_t>> FNullTexts;
    /// A note of a row not stored yet.
    struct TRowNote {
        enum TKind : uint8_t { RoundedFraction, ZeroDate, NullText };
        int64_t Source = 0;
        int64_t Row = 0;
        TKind Kind = RoundedFraction;
        std::string Column;
    };
    std::vector<TRowNote> FPendingNotes;
    int64_t FNoteSource = 0;
    int64_t FNoteRow = 0;
    bool FNotesPaused = false;
    bool FNotesOn = false;
    /// Holds a note of the row being bound.
    void NoteRowValue(const std::string& Column, TRowNote::TKind Kind);
    /// Counts Value for column Name when its fraction of a second has more digits than the
    /// column's type holds.
    void CountRoundedFraction(const std::string& Name, const std::string& Value);
};

/// While it lives, the values bound note nothing: a row bound again was noted when first bound.
class TRowNotesPause {
public:
    explicit TRowNotesPause(TSqlCreator& Creator)
        : FCreator(Creator), FWasPaused(Creator.RowNotesPaused()) {
        Creator.PauseRowNotes(true);
    }
    ~TRowNotesPause() { FCreator.PauseRowNotes(FWasPaused); }
    TRowNotesPause(const TRowNotesPause&) = delete;
    TRowNotesPause& operator=(const TRowNotesPause&) = delete;

private:
    TSqlCreator& FCreator;
    bool FWasPaused;
};
