// What the conversion item asks of the source options and the destination options of an item.
// Every default here does nothing or gives nothing, so an options class that cannot run yet stays
// usable for saving and loading; the item refuses to run without a reader or writer.
#pragma once

#include "tables/USampleRows.h"

#include <string>
#include <vector>

class TDataReader;
class TDataWriter;
class TTableStruct;

/// The source options of an item, as the conversion item sees them.
class TItemSourceSide {
public:
    virtual ~TItemSourceSide() = default;

    /// Makes the source ready for a run (downloads, applies the stored settings to the reader).
    virtual void PrepareConvert() {}
    /// Every check of the item before its first row passed: the local file that a download for it
    /// replaced is given up only now.
    virtual void SourceAccepted() {}
    /// The record source of the item, possibly decorated; owned by the options; nullptr for none.
    virtual TDataReader* GetDataReader() { return nullptr; }
    /// The source's table structure, handed to writers that want it; nullptr for none.
    virtual TTableStruct* GetTableStruct() { return nullptr; }
    /// The first rows of the source, in the order of the selected columns.
    virtual const TSampleRows& GetSampleRows() const;
    /// Per sample column, whether its values are number cells of a sheet; empty for none.
    virtual std::vector<bool> GetSampleNumberColumns() const { return {}; }
    /// The values of the sample columns at Indexes over as many rows as a proposal of column types
    /// reads; the base gives those of the sample rows.
    virtual std::vector<TColumnValues> ReadColumnValues(const std::vector<int64_t>& Indexes);
    /// Every column name of the source, in source order.
    virtual std::vector<std::string> GetColumnNames() const { return {}; }
    /// The names of the selected columns, in their order.
    virtual std::vector<std::string> GetSelectedColumnNames() const { return {}; }
    virtual int GetSelectedColumnCount() const { return 0; }
    /// The number of columns of the source before any selection.
    virtual int GetOriginColumnCount() const { return 0; }
    /// Orders the selection so that each selected column whose name is one of Dest's (letter case
    /// and outer blanks ignored) is read at that column's place, the others keeping their order in
    /// the places left; true when the order changed (the record source is then made again). The
    /// base, a source without names, changes nothing.
    virtual bool BindColumnsByName(const std::vector<std::string>& /*Dest*/) { return false; }
};

/// The destination options of an item, as the conversion item sees them.
class TItemDestSide {
public:
    virtual ~TItemDestSide() = default;

    /// Makes the destination ready for a run (for many-to-one only at the first item).
    virtual void PrepareConvert() {}
    /// Fits the destination of a many-to-one run to the columns of the current source item.
    virtual void AdjustForNTo1(const std::vector<std::string>& SelectedColumnNames) {}
    /// The record destination of the item; owned by the options; nullptr for none.
    virtual TDataWriter* GetDataWriter() { return nullptr; }
    /// Whether many source items go into this one destination.
    virtual bool IsNTo1() const { return false; }
    /// Whether the current item is the first, and the last, of a many-to-one run.
    virtual bool IsFirstItem() const { return true; }
    virtual bool IsLastItem() const { return true; }
    /// Many-to-one: whether an item of this run has opened the destination (and it is not closed
    /// yet). The first item to open it counts as the first item, not an earlier one that failed.
    virtual bool IsNTo1Opened() const { return false; }
    virtual void SetNTo1Opened(bool Opened) {}
    /// Whether the task names no column of the destination: its columns then take the source's
    /// columns of their names (TItemSourceSide::BindColumnsByName). False in the base.
    virtual bool TakesColumnsByName() const { return false; }
    /// Whether the destination's columns have names of their own that a source naming its columns
    /// (a header, and no column chosen by the task) is read into by name. False in the base.
    virtual bool HasNamedColumns() const { return false; }
    /// Whether the item's records are converted at all; false skips the record loop.
    virtual bool NeedConvert() const { return true; }
};
