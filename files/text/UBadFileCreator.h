// The bad-row file: the rejected rows of one task item as comma-separated text in the product
// folder.
#pragma once

#include "core/records/UBadRowSink.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TTxtWriter;

/// Keeps the rejected rows of one conversion item in "<source name>_bad.csv" (or "_bad.txt", by the
/// source's GetBadFileName) in the per-user product folder, so the user can correct and load them
/// again.
///
/// Layout: UTF-8 with a byte-order mark; values in double quotes with inner quotes doubled, a CR
/// inside a value made a blank and an LF removed, "null" written as an empty field; "," between
/// values; lines end in CR LF; a header line of the source's column names exactly when the source
/// has a header. A source that gives its records back as it read them (delimited text,
/// KeepsRecordBytes) has them kept so instead: its byte-order mark and header record, then each
/// rejected record's bytes, whole and in its encoding, so that the file reloads with the source's
/// own settings (the reason of each is in the log).
///
/// Among the items of one creator (one run) each source has a name of its own: a source whose file
/// name another source of the run had already (files of one name in several folders) gets the name
/// numbered,
/// "<source name>_bad_2.txt".
///
/// The file is made beside its name by the first rejected row of the item and takes the name when
/// that row reaches the disk (rows held for a commit wait); an existing file of that name becomes
/// "<file>.bak" at that moment, not before. Each row reaches the disk before the next is
/// written: a run that is killed leaves the rows refused so far in the file; when the file fails
/// in the middle of an item, the rows before stay in it and that row and every later one of the
/// item raise the failure. An item without rejected rows leaves no
/// file: Finish deletes a file of the same name that an earlier run left in the product folder (and
/// nothing elsewhere).
class TBadFileCreator : public TBadRowSink {
public:
    TBadFileCreator();
    ~TBadFileCreator() override;

    /// Takes the source (not owned): its bad-row file name, header flag and column names.
    void Init(TDataReader& Reader) override;
    /// Starts an item: no row written yet.
    void Reset() override;
    /// Raises EInOutError naming the file when it cannot be created or appended to (a folder of
    /// that name, a folder that takes no files). An existing file is left as it is.
    void CheckCanCreate() override;
    /// Writes the source's current record, creating the file on first use. File errors throw
    /// EInOutError; errors of the source's GetValue reach the caller.
    void WriteRow() override;
    /// Writes the values as WriteRow writes the source's current record (the record's bytes at
    /// Position where the source keeps them).
    void WriteRowValues(const TRowPosition& Position,
                        const std::vector<std::string>& Values) override;
    /// Writes all the values the source read of its current record, then the reason as one more
    /// value (the row has no place in the columns); the record's bytes where the source keeps them.
    void WriteRejectedRow(const std::string& Reason) override;
    /// Appends text of rows the destination rejected as it stands (creating the file on first use);
    /// where the source keeps its records' bytes, those of the records at Positions instead.
    void AppendText(const std::string& Text, const std::vector<TRowPosition>& Positions) override;
    /// As AppendText, each row's line going to the file as PutRow gives it, a piece at a time.
    void AppendRows(const std::vector<TRowPosition>& Positions, const TPutRow& PutRow) override;
    /// Closes the file; without rejected rows deletes this item's stale bad-row file in the product
    /// folder (not when the file failed before it took a row: the earlier one then stays).
    void Finish() override;
    void HoldRows() override;
    void ReleaseRows(int64_t Record) override;
    std::vector<TRowPosition> TakeRowsNotWritten() override;
    bool HasRows() const override { return FHasRows; }
    /// The source's bad-row file name until the file is made, then its full name in the product
    /// folder.
    std::string GetFileName() const override { return FFileName; }

private:
    /// Wanted, or its name numbered ("a_bad_2.txt") when another source of this creator's items
    /// wanted the same name: the files share one folder, and the items of a run (files of one
    /// name in several folders) must not overwrite each other's rows. A source keeps its name.
    std::string NameOfItsOwn(const std::string& Wanted);
    void OpenOnFirstUse();
    void MakeWriter();
    /// Once rows are in the file beyond its head, it takes its own name.
    void RowsReachedTheFile();
    /// Writes the source's bytes of the record at Position; raises when the source cannot give
    /// them.
    void PutRecordBytes(const TRowPosition& Position);
    /// Writes rows by Put into the file (made on first use) and onto the disk. When that fails,
    /// the rows written before stay in the file, which takes its place; this and every later row
    /// of the item then raise the failure.
    void Keep(const std::function<void()>& Put, const TRowPosition& Position);
    /// After a failed write: the file keeps its whole rows and is put in place (none: removed);
    /// the rows still held are noted as not written.
    void KeepWrittenRows();
    /// The position of the source's current row (record -1 without a source).
    TRowPosition CurrentPosition() const;

    std::string FFileName;
    /// Each bad-row file name given, with the source's own wish it was given for.
    std::map<std::string, std::string> FNamesGiven;
    bool FHasRows = false;
    bool FOpened = false;
    TDataReader* FReader = nullptr;
    std::unique_ptr<TTxtWriter> FWriter;
    int FColumnCount = 0;
    /// Whether the source's records are kept as their bytes (taken at Init).
    bool FKeepsBytes = false;
    /// The file's length up to the end of the last row that reached it.
    int64_t FKeptSize = 0;
    /// Why the file took no more rows; empty while it takes them.
    std::string FFailure;
    /// Whether rows wait for ReleaseRows (HoldRows), and each held row's source record with where
    /// its bytes end among the writer's held bytes.
    bool FHolding = false;
    struct THeldRow {
        TRowPosition Position;
        size_t End = 0;
    };
    std::vector<THeldRow> FHeldRows;
    /// Held rows a failed write kept from the file, for TakeRowsNotWritten.
    std::vector<TRowPosition> FRowsNotWritten;
    /// The file's size once its head was written: a file that fails with no row beyond it leaves
    /// the earlier one in place.
    int64_t FHeadSize = 0;
    /// The writer's count of held bytes gone to the file for their amount, when last looked at.
    int64_t FHeldSpills = 0;
};

/// Registers TBadFileCreator as the engine's bad-row file writer. Call once at start-up.
void RegisterBadFileCreator();
