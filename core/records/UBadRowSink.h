// What the record loop needs of the bad-row file of an item, and the process-wide maker of it.
// The file layer registers its bad-row file writer at start-up.
#pragma once

#include "core/records/URowPosition.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDataReader;

/// Keeps the rejected rows of one item. Lifecycle per item: Init (the item's source) -> Reset ->
/// any number of WriteRow / AppendText -> Finish.
class TBadRowSink {
public:
    virtual ~TBadRowSink() = default;

    /// Takes the item's source (not owned): its bad-row file name, header flag and column names.
    virtual void Init(TDataReader& Reader) = 0;
    /// Starts an item: no row written yet.
    virtual void Reset() = 0;
    /// Raises when the file could not be made when the first row is rejected (checked before a
    /// destination is changed); nothing in the base.
    virtual void CheckCanCreate() {}
    /// Writes the source's current record. File errors reach the caller.
    virtual void WriteRow() = 0;
    /// Writes an earlier record of the source as WriteRow wrote it then: Position is where the
    /// source read it, Values what the source's GetValue gave for each column. File errors reach
    /// the caller.
    virtual void WriteRowValues(const TRowPosition& Position,
                                const std::vector<std::string>& Values) = 0;
    /// Writes the source's current record that the source could not read as a row (its
    /// GetRecordFault): all the values it read, then Reason as one more value. The base calls
    /// WriteRow.
    virtual void WriteRejectedRow(const std::string& Reason);
    /// Appends rejected rows that the destination reports as ready text; Positions says where the
    /// source read each (empty when the destination cannot tell).
    virtual void AppendText(const std::string& Text,
                            const std::vector<TRowPosition>& Positions) = 0;
    /// Gives one rejected row's line of such text to Put, a piece at a time.
    using TPutRow =
        std::function<void(size_t Row, const std::function<void(std::string_view)>& Put)>;
    /// Appends the rejected rows at Positions as AppendText does, row Index's line given by
    /// PutRow a piece at a time (a huge value is not copied into one text). The base makes the
    /// text and calls AppendText.
    virtual void AppendRows(const std::vector<TRowPosition>& Positions, const TPutRow& PutRow);
    /// From now on the rows wait until ReleaseRows names their record: for a destination that
    /// commits as it goes, so that a run killed before a commit leaves in the file only rows up to
    /// a record the log names, and a resumed run does not refuse them a second time. Nothing in the
    /// base.
    virtual void HoldRows() {}
    /// Writes the rows held of the source's records up to Record (all of them when Record < 0) in
    /// the source's order, each onto the disk before the next, keeping the others held. File
    /// errors reach the caller.
    virtual void ReleaseRows(int64_t Record) { (void)Record; }
    /// After a write failed: the rows that were held and never reached the file, in source order
    /// (taken once).
    virtual std::vector<TRowPosition> TakeRowsNotWritten() { return {}; }
    /// Ends the item, with the rows still held; without rejected rows no bad-row file stays
    /// behind.
    virtual void Finish() = 0;
    /// Whether a row or text was written since the last Reset.
    virtual bool HasRows() const = 0;
    /// The bad-row file.
    virtual std::string GetFileName() const = 0;
};

/// Makes a new bad-row writer that the caller owns.
using TBadRowSinkMaker = std::function<std::unique_ptr<TBadRowSink>()>;

/// Registers the maker (an empty maker unregisters). Returns the one registered before.
TBadRowSinkMaker SetBadRowSinkMaker(TBadRowSinkMaker Maker);
/// A new bad-row writer from the registered maker; nullptr when none is registered.
std::unique_ptr<TBadRowSink> NewBadRowSink();
