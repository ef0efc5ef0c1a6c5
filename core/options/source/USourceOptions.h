// Base of the source options of one conversion item: the column selection, a sample of the source,
// its table structure and the record source that reads it.
#pragma once

#include "core/model/UConvertItemSides.h"
#include "core/model/UDataConvertModel.h"
#include "tables/USampleRows.h"
#include "support/UTextList.h"

#include <memory>
#include <string>
#include <vector>

class TDataReader;
class TPartColumnDataReader;
class TTableStruct;

/// The source of one item: where its records come from and which of their columns are read.
/// Each source kind derives from it and makes and configures its own record source. The
/// conversion item sees it through TItemSourceSide.
///
/// Session keys (booleans "1"/"0"): Columns (the selected 0-based indexes, each plus 1, joined by
/// "|"), SelectedColumnNames (their names joined by "|"), MapColumns.
///
/// The table structure and the record source are made on first use (CreateTableStruct,
/// CreateDataReader), so a model loads and saves even where its kind's record source is not
/// available; that kind then fails when it is read.
class TSourceOptions : public TDataConvertModel, public TItemSourceSide {
public:
    TSourceOptions();
    ~TSourceOptions() override;

    /// How the items of the owning set are laid out: "SetType1To1", "SetTypeNTo1" or
    /// "SetTypeNToN".
    std::string SetType = "SetType1To1";
    /// The short name of the current item: the file name without folder and extension, the table
    /// name, "Records" for a query.
    std::string ItemName;
    /// A second name of the current item; equal to ItemName unless the kind narrows it to a sheet,
    /// a record path or an RDF class.
    std::string DataSetName;
    /// The session key of the same name.
    bool MapColumns = false;
    /// The selected columns as 0-based column indexes in decimal text, in reading order. The
    /// column decorator of DataReader holds this very list.
    std::vector<std::string> Columns;
    /// The names of the selected columns, parallel to Columns.
    std::vector<std::string> SelectedColumnNames;
    /// Every column name of the current item, as the record source gives them.
    std::vector<std::string> ColumnNames;
    /// Up to 10 rows from the start of the current item.
    TSampleRows SampleRows;
    /// Per column of the sample, whether each of its values is a number cell of a sheet (and one
    /// at least): a whole number there is a serial day, not a year.
    std::vector<bool> SampleNumberColumns;

    // --- The option model ---

    /// Writes Columns (1-based), SelectedColumnNames (a "|" in a name as "{bar}") and MapColumns.
    /// Throws EKestrova when a Columns entry is not a number.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// Reads them back; an empty key leaves its list as it was. A Columns entry that is not a
    /// number raises an error naming the file, the section, the key and the entry.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Same class, equal Columns, SelectedColumnNames and MapColumns.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// Reads the sample of the current item: ColumnNames and up to 10 SampleRows, through
    /// PrepareDataReader and the record source; a sample value past 64 KiB keeps its start and an
    /// ellipsis character. With a stored selection only the selected columns are read (the others'
    /// sample values are empty). Errors of the record source pass on.
    void AfterLoad() override;
    /// AfterLoad when a session is read: a setting the item refuses (EItemSettingError) leaves the
    /// sample empty, and the item's own run fails with the message.
    void LoadSample();
    /// The limits that read only the stored selection's columns (TDataReader::SetColumnCharLimits);
    /// empty when every column is read.
    std::vector<int64_t> SampleColumnLimits() const;
    /// Whether the source keeps what it read for the sample, so that a run following at once reads
    /// the rows from it (TDataReader::EndSample); off by default, as in the window, where a sample
    /// may wait long. The command line sets it at start-up.
    static void SetSampleServesRun(bool Value);
    static bool SampleServesRun();
    /// While one lives on this thread, AfterLoad opens no source and leaves the sample empty (the
    /// column names only where the kind describes them unread): a session's settings are all
    /// checked before its source is opened (a query may write).
    class TOpeningHold {
    public:
        TOpeningHold();
        ~TOpeningHold();
        TOpeningHold(const TOpeningHold&) = delete;
        TOpeningHold& operator=(const TOpeningHold&) = delete;

    private:
        bool FPrevious;
    };
    /// The base description, CR LF, "Source:" and GetSourceName.
    std::string GetDescription() const override;

    // --- Kind operations ---

    /// A new, empty table structure of the kind; a plain TTableStruct in the base.
    virtual std::unique_ptr<TTableStruct> CreateTableStruct() const;
    /// The record source that the record loop reads: the kind's record source itself when the
    /// selection is every column in source order, else a column decorator over it (kept until the
    /// next call). Raises when the kind has no record source.
    virtual TDataReader* DataReader();
    /// Makes the kind's record source and keeps it (SetDataReader); nothing in the base.
    virtual void CreateDataReader();
    /// Copies the kind's settings into its record source; nothing in the base.
    virtual void ConfigDataReader();
    /// Prepares the record source for reading the sample; ConfigDataReader in the base.
    virtual void PrepareDataReader();
    /// Fills ColumnNames without reading a row, where the kind can (a query described by the
    /// server without running it), so that settings naming columns are checked before the source
    /// is opened (see TOpeningHold); nothing in the base.
    virtual void DescribeColumnsUnread() {}
    /// Whether ReadColumnValues may read the record source again from its start; false in the
    /// base.
    virtual bool RereadsForColumnValues() const { return false; }
    /// Gives the table structure the selected column names.
    virtual void UpdateTableStruct();
    /// For each entry of Columns, the entry of ColumnNames at that index (an empty name for an
    /// index outside ColumnNames).
    std::vector<std::string> GetSelectedColumnNames() const override;
    /// Empties Columns when an entry is below 0 or beyond the last column; SelectedColumnNames
    /// stays.
    virtual void CheckSelectedColumns();
    /// Whether the source's first row holds column names; true in the base.
    virtual bool HasHeader() const;
    /// First step of PrepareConvert; nothing in the base.
    virtual void BeforePrepareConvert();
    /// "has the column N twice (columns 2 and 3)" when Name (letter case and outer blanks
    /// ignored) names more than one column; empty otherwise.
    std::string NameTwiceText(const std::string& Name) const;
    /// Position of the name in ColumnNames ignoring letter case; -1 when absent.
    virtual int IndexOfColumnName(const std::string& Name) const;
    /// Prepares the table structure for a destination table made from this source; the base calls
    /// UpdateTableStruct.
    virtual void InitTableStructFromSample();
    /// The text that names the source in descriptions and messages.
    virtual std::string GetSourceName() const = 0;
    /// The short name of the current item that the run's item list shows.
    virtual std::string GetItemShortName() const = 0;
    /// Makes the options describe another item of the same kind; nothing in the base.
    virtual void SetItem(const std::string& Name);
    /// A named parameter of the kind; the base knows none.
    virtual void SetParam(const std::string& Name, const std::string& Value);
    virtual std::string GetParam(const std::string& Name) const;

    // --- Run and wizard operations ---

    /// Prepares a run of the current item: BeforePrepareConvert, AfterLoad (the sample again),
    /// CheckSelectedColumns, SelectAllColumns when nothing is selected, UpdateTableStruct,
    /// ConfigDataReader.
    void PrepareConvert() override;
    int SelectedColumnCount() const { return static_cast<int>(Columns.size()); }
    /// Marks the options as those of an item of a set of sources, whose columns may stand
    /// elsewhere than in the source the selection was saved from: the names find them.
    void SetSetItem(bool Value) { FSetItem = Value; }
    int OriginColumnCount() const { return static_cast<int>(ColumnNames.size()); }
    /// Whether the index is an entry of Columns.
    bool IsColumnSelected(int ColumnIndex) const;
    /// The position of the index in Columns; -1 when absent.
    int IndexOfSelectedColumn(int ColumnIndex) const;
    /// Empties Columns and SelectedColumnNames.
    void ClearSelectedColumns();
    /// Appends the index to Columns and the name to SelectedColumnNames.
    void AddSelectedColumn(int ColumnIndex, const std::string& Name);
    /// Column names with their field types, "name=ftXxx", from the table structure.
    TTextList GetFieldTypeList() const;
    /// The most rows of the current item that a proposal of column types reads.
    static constexpr int64_t ProposalRowLimit = 100000;
    /// The rows the last proposal of column types read (-1 before any), and whether they were
    /// every row of the current item.
    int64_t ProposalRowCount = -1;
    bool ProposalReadWholeSource = false;
    /// Selects every column in source order.
    void SelectAllColumns();
    /// When SelectedColumnNames is not empty, rebuilds Columns from it ("-1" for a name the
    /// current item lacks); an entry whose column has the name stays.
    void SelectColumnsByName();
    /// Warns when a stored column number picks no column of the source (every column is then
    /// read); raises EItemSettingError when the stored numbers and names pick different columns.
    /// Nothing for an item of a set.
    void CheckStoredSelection() const;
    /// Raises EItemSettingError, naming the column, when the source lacks a column that a stored
    /// number, or a stored name without numbers, reads. Nothing for an item of a set.
    void CheckColumnsPresent() const;
    /// Why the numbers and names the session file stores cannot both hold, whatever the source:
    /// they select a different count of columns. Empty when they agree or one of the two is not
    /// stored, and once the selection is made again.
    const std::string& StoredSelectionProblem() const { return FStoredSelectionProblem; }
    /// Whether the column at Index has the name (letter case and outer blanks ignored).
    bool NamesColumn(const std::string& Name, int64_t Index) const;
    /// Whether the stored names alone pick the columns read (SelectsColumnsByName, names stored,
    /// not an item of a set).
    bool ByNameOnly() const;
    bool FSetItem = false;
    /// Set for each file of a many-to-one run read by its column names: SelectedColumnNames is
    /// the selection, in the destination's order, and a name the file lacks reads as empty
    /// (index -1) instead of the whole selection being dropped.
    bool ReadsSelectionByName = false;
    /// Set by PrepareConvert: the task names no column of the source, so every column is read in
    /// its place, whatever its name.
    bool TakesColumnsAsFound = false;
    /// What a user checks when the source lacks a column the task reads: the settings that
    /// decide which columns the reader finds.
    virtual std::string ColumnSettingsText() const {
        return "the delimiter and the encoding set for it";
    }
    /// Whether the reader gives its columns names of its own, the same whatever the file holds
    /// (the columns of a graph's statements): they tell nothing of which file was read, and the
    /// columns are taken by their place.
    virtual bool NamesItsColumnsItself() const { return false; }
    /// Whether a column is known by its name alone, its place being no part of it (the columns
    /// of an RDF graph's predicates): stored names then pick the columns wherever they now stand.
    virtual bool SelectsColumnsByName() const { return false; }
    /// Whether a stored column map that no longer fits the source's columns is made again for
    /// them (RebuildStaleColumnMap) in the window: the user changes the columns apart from the
    /// map (a query's text).
    virtual bool RebuildsStaleSelection() const { return false; }

    /// The table structure, made by CreateTableStruct on first use.
    TTableStruct& TableStruct() const;

    // --- What the conversion item reads ---

    TDataReader* GetDataReader() override { return DataReader(); }
    TTableStruct* GetTableStruct() override { return &TableStruct(); }
    const TSampleRows& GetSampleRows() const override { return SampleRows; }
    std::vector<bool> GetSampleNumberColumns() const override { return SampleNumberColumns; }
    /// The source read again from its start, up to ProposalRowLimit rows, only the columns at
    /// Indexes kept; the sample rows' values where the source is not read again.
    std::vector<TColumnValues> ReadColumnValues(const std::vector<int64_t>& Indexes) override;
    std::vector<std::string> GetColumnNames() const override { return ColumnNames; }
    int GetSelectedColumnCount() const override { return SelectedColumnCount(); }
    int GetOriginColumnCount() const override { return OriginColumnCount(); }
    /// Rewrites Columns and SelectedColumnNames in the destination's order where the names meet;
    /// a place of the destination that no column takes in the middle reads as an empty column
    /// ("-1"). Nothing for a source without names, an item of a set, or when no name meets.
    bool BindColumnsByName(const std::vector<std::string>& Dest) override;

protected:
    /// The kind's record source, made by CreateDataReader on first use. Throws EKestrova
    /// "<class> has no record source." when the kind makes none.
    TDataReader& Reader();
    /// Keeps the kind's record source (owned).
    void SetDataReader(std::unique_ptr<TDataReader> Reader);
    /// Whether the decorator's selection is the whole source in its own order.
    bool IsWholeSourceSelected() const;
    /// The table structure's field types from the current item's rows, each column's over up to
    /// ProposalRowLimit rows read one at a time (TFieldTypeProposal); sets ProposalRowCount and
    /// ProposalReadWholeSource. Errors of the record source pass on.
    void ProposeFieldTypesFromRows();

private:
    mutable std::unique_ptr<TTableStruct> FTableStruct;
    std::unique_ptr<TDataReader> FDataReader;
    /// The column decorator handed out by DataReader.
    std::unique_ptr<TPartColumnDataReader> FPartColumnReader;
    /// Set by LoadFromFile when the file's Columns and SelectedColumnNames select a different
    /// count of columns; cleared when the selection is made again.
    std::string FStoredSelectionProblem;
};
