// The conversion item of a session: turns the option models of the item being converted into a
// ready record source and record destination, and owns the item's bad-row file writer.
#pragma once

#include <cstdint>
#include <memory>

class TBadRowSink;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TConvertTypeOptions;
class TDataReader;
class TDataWriter;
class TDestOptions;
class TItemDestSide;
class TItemSourceSide;
class TSourceOptions;

/// One item of a run. The session hands it the item's option models (SetOptions, from
/// PrepareItem); the record loop then calls Prepare, opens the record source, calls
/// DoAfterDataReaderOpen and reads and writes through GetDataReader and GetDataWriter.
class TConvertItem {
public:
    /// Takes a bad-row file writer from the registered maker (none while no maker is registered).
    TConvertItem();
    ~TConvertItem();
    TConvertItem(const TConvertItem&) = delete;
    TConvertItem& operator=(const TConvertItem&) = delete;

    /// Replaces the references with those of the item that is about to run (not owned).
    void SetOptions(bool IsMultiItem, TConvertTypeOptions& ConvertTypeOptions,
                    TSourceOptions& SourceOptions, TDestOptions& DestOptions,
                    TConvertRowsSelectOptions& RowsSelectOptions, TConvertMiscOptions& MiscOptions);

    /// Whether the session has more than one item.
    bool IsMultiItem() const { return FIsMultiItem; }
    /// The references; nullptr until the session prepared an item.
    TConvertTypeOptions* GetConvertTypeOptions() const { return FConvertTypeOptions; }
    TSourceOptions* GetSourceOptions() const { return FSourceOptions; }
    TDestOptions* GetDestOptions() const { return FDestOptions; }
    TConvertRowsSelectOptions* GetRowsSelectOptions() const { return FRowsSelectOptions; }
    TConvertMiscOptions* GetMiscOptions() const { return FMiscOptions; }

    /// Makes the record source and destination ready, each step logged at debug level:
    ///  1. the source options' PrepareConvert; 2. their reader becomes the record source;
    ///  3. the destination options' PrepareConvert (for many-to-one only at the first item, then
    ///     AdjustForNTo1 at every item); 4. their writer becomes the record destination;
    ///  5. the row range of the row-selection options wraps the record source;
    ///  6. the writer takes the source's table structure when it wants it;
    ///  7. the writer takes the source's sample rows when it wants them and the session has many
    ///     items or writes into a table;
    ///  8. LogDescriptions.
    /// Raises "Error: Skip rows (n) >= Total rows (m)" when the range starts beyond an exactly
    /// counted source, the row-selection options' validation text when they are invalid, and
    /// EKestrova when the options cannot run or give no reader, writer or bad-row file writer.
    void Prepare();
    /// Called right after the record source was opened: the bad-row file writer takes the source;
    /// raises the column-check message when the destination knows fewer columns than the source
    /// gives.
    void DoAfterDataReaderOpen();
    /// Whether the item's records are converted at all (the destination options decide).
    bool NeedConvert() const;
    /// The miscellaneous options' ErrorsToAllow (0 or less: no limit).
    int64_t GetErrorsToAllow() const;
    /// The record destination's Flush when there is one; called once after all items.
    void FlushWriter();
    /// Logs at debug level the descriptions of the source and destination options and of the
    /// record source and destination.
    void LogDescriptions();

    /// The record source of the prepared item (a row-range decorator around the source options'
    /// reader when a range is selected); nullptr before Prepare.
    TDataReader* GetDataReader() const { return FDataReader; }
    /// The record destination of the prepared item (of the last item that got one while the
    /// current item's Prepare has not reached it); nullptr before the first Prepare.
    TDataWriter* GetDataWriter() const { return FDataWriter; }
    /// The bad-row file writer (owned); nullptr while none is registered or set.
    TBadRowSink* GetBadFileCreator() const { return FBadFileCreator.get(); }
    /// Replaces the bad-row file writer.
    void SetBadFileCreator(std::unique_ptr<TBadRowSink> BadFileCreator);

    /// Whether many source items go into one destination, and where the current item stands.
    bool IsNTo1() const;
    bool IsFirstItem() const;
    bool IsLastItem() const;
    void SetNTo1Opened(bool Opened);
    /// Many-to-one: closes the destination that the items before opened and that no last item
    /// closed (the last item failed before it was converted). Nothing otherwise.
    void CloseNTo1Destination();
    /// Many-to-one: whether the destination is open and holds the rows of the items so far
    /// uncounted until it is closed (a file, where a table commits each item's rows). False while
    /// no item is selected.
    bool HoldsNTo1Destination() const;
    /// Many-to-one: drops the open destination unfinished (an earlier file stays as it was).
    /// Nothing when none is open.
    void DropNTo1Destination();

private:
    TItemSourceSide& SourceSide() const;
    TItemDestSide& DestSide() const;
    void ConfigDataReaderWithConvertRowsSelectOptions();
    /// Warns of each header column that names no destination column and is read by its place.
    void LogColumnsReadByPlace() const;

    TConvertTypeOptions* FConvertTypeOptions = nullptr;
    TSourceOptions* FSourceOptions = nullptr;
    TDestOptions* FDestOptions = nullptr;
    TConvertRowsSelectOptions* FRowsSelectOptions = nullptr;
    TConvertMiscOptions* FMiscOptions = nullptr;
    bool FIsMultiItem = false;
    /// Set by Prepare: the source's header names pair its columns with the destination's.
    bool FBindsByName = false;
    TDataReader* FDataReader = nullptr;
    TDataWriter* FDataWriter = nullptr;
    /// The row-range decorator of the current item, when one wraps the source.
    std::unique_ptr<TDataReader> FRowRangeReader;
    std::unique_ptr<TBadRowSink> FBadFileCreator;
};

/// What a run says of a source column Column that names no column of the destination Dest and
/// is therefore read by its place, into the destination's column Into; the window's map says the
/// same words.
std::string ColumnReadByPlaceText(const std::string& Source, const std::string& Column,
                                  const std::string& Dest, const std::string& Into);
