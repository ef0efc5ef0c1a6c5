// The record loop over a conversion item: reads the item's record source, writes its record
// destination and sends rejected rows to the item's bad-row file.
#pragma once

#include "core/engine/UIterativeConverter.h"

#include "core/records/UDataReader.h"
#include "core/records/URowPosition.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class TBadRowSink;
class TConvertItem;
class TDataReader;
class TDataWriter;

/// The record loop of one conversion item.
///
/// A record whose value cannot be read counts as failed and is not written to the bad-row file;
/// one whose value cannot be set or whose write fails goes there. Under a batch writer the failures
/// are those the writer reports for its batch, also for the last, partial batch written after the
/// final record. For every record read, rows written + rows failed = records read.
class TGridDataConverter : public TIterativeConverter {
public:
    /// The conversion item whose source and destination the loop runs (not owned).
    void SetConvertItem(TConvertItem* Item) { FConvertItem = Item; }
    TConvertItem* GetConvertItem() const { return FConvertItem; }

    /// Prepares the item, takes its source, destination and bad-row writer, the error limit and the
    /// descriptions, opens the source, lets the item check it and starts the bad-row file.
    void Init() override;
    /// Opens the destination (for many-to-one only at the first item) and positions the source.
    void StartConvert() override;
    /// Writes the last batch of a batch writer, counting its failed rows; then the final progress.
    void FinishRecords() override;
    /// Closes the destination (for many-to-one only at the last item), points at the bad-row file
    /// when rows were rejected, then the base's end. A failure of the last batch that the writer
    /// could not put down to rows passes on after the destination was closed.
    void EndConvert() override;
    /// Finishes the bad-row file, then closes the source.
    void Done() override;
    /// True when the source has no records and NotCreateEmptyExportFile is on.
    bool SkipConvert() override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    /// The source's estimate flag, or TotalRows -1.
    bool IsTotalRowsEstimated() override;
    /// TotalRows and the estimated flag from the source.
    void CalcTotalRows() override;
    /// The destination's stored rows since this item opened it, or -1.
    int64_t StoredRows() override;
    int64_t UncertainRows() override;
    bool EmptyingUnknown() override;
    /// The destination's Abort when it was opened and not closed; a many-to-one file that the
    /// item alone failed stays open for the items after it.
    void Abandon() override;

private:
    /// The current record as the messages name it: "line 7, record 5".
    std::string RowText() const;
    void HandleReadError(const std::exception& Error);
    /// Rejects a record the source could not read as a row: counted as failed, kept in the bad-row
    /// file with the reason.
    void HandleRecordFault(const std::string& Fault);
    void HandleSetValueError(int Column, const std::string& Value, const std::exception& Error);
    void HandleWriteError(const std::exception& Error);
    /// Counts the failed rows of a batch and hands them to the bad-row file.
    void HandleBatchError(const std::exception& Error);
    /// When a stop ended the destination's call: the rows the database refused before it.
    void ReportRefusedBeforeStop();
    /// Puts Count rejected rows into the bad-row file by Put. Once the file failed (it keeps the
    /// rows written before), no more rows go to it: each is named in the log (Names), and the
    /// item fails at its end with how many rejected rows are not in the file.
    void KeepRejected(int64_t Count, const std::function<std::string()>& Names,
                      const std::function<void()>& Put);
    /// Reports a refusal whose rows the bad-row file keeps whole: the first RefusalsQuoted of an
    /// item are quoted in the log, the rest only counted (said once), so that a run refusing every
    /// row writes no log many times its input. Once the file failed, every refusal is quoted.
    void ReportRefusal(const std::string& Text, const std::exception& Error);
    int64_t FRefusalsReported = 0;

    TConvertItem* FConvertItem = nullptr;
    int FColumnCount = 0;
    TDataReader* FDataReader = nullptr;
    TDataWriter* FDataWriter = nullptr;
    TBadRowSink* FBadFileCreator = nullptr;
    /// Whether the item's bad-row file was finished already (before its closing line).
    bool FBadFileFinished = false;
    /// Rejected rows the bad-row file did not take, the first 20 of them by name, and why.
    int64_t FRejectsNotKept = 0;
    int64_t FRejectsNotKeptListed = 0;
    std::string FRejectsNotKeptNames;
    std::string FBadFileFailure;
    /// The record of the last commit of rows begun (-1: none yet).
    int64_t FCommitRecord = -1;
    /// Failed rows of the writer's current batch call that a commit made inside it handed to the
    /// bad-row file already (KeepRejectedThrough).
    int64_t FBatchRowsTaken = 0;
    /// After the destination is closed: a value it wrote otherwise than it was given is logged as
    /// an error and fails the item in part.
    /// Counts what the reader left out, and the stand-ins the columns took, in the item's line
    /// and its status.
    void ReportLeftOutValues();
    /// Counts the current record's stand-ins in the columns the item takes.
    void CountStandIns();
    void ReportAlteredValues();
    /// After the destination is closed: rows it took and did not load (an update's rows that
    /// matched no row) are logged as an error and fail the item in part.
    void ReportRowsLeftOut();
    /// Tells a batch writer how many more rows may fail under the error limit.
    void UpdateFailureBudget();
    /// After the last record: the error limit passed or a stop request is announced with the
    /// item's counts.
    void AnnounceEarlyEnd();
    /// Why the item loaded less than it read, as it follows "before" or "and" in the
    /// destination's note; empty when it did not end early.
    std::string EarlyEndReason() const;

    /// A failure of the last batch that named no failed rows.
    std::exception_ptr FFlushError;

    /// A row the writer took without its outcome: where it came from and the source's values.
    struct TRowInFlight {
        TRowPosition Position;
        std::vector<std::string> Values;
    };
    /// Keeps the current record as a row in flight.
    void KeepRowInFlight();
    /// Takes the outcomes the writer has for rows in flight: each failed one is counted, logged
    /// and written to the bad-row file as if its Write had failed.
    void ReportSettledRows();
    /// Before a commit of the rows up to Record: the rows refused up to it go to the bad-row file.
    void KeepRejectedUpTo(int64_t Record);
    /// Once a commit is made, before it is logged: every row refused up to Record (those the
    /// commit refused too) goes to the bad-row file.
    void KeepRejectedThrough(int64_t Record);
    /// Writes the bad-row file's rows held up to Record (all when Record < 0); when the file fails,
    /// names each row that did not reach it.
    void ReleaseRejected(int64_t Record);
    /// A rejected row (or Count of them) the bad-row file does not hold: named in the log and in
    /// the item's last line.
    void NameRowNotKept(int64_t Count, const std::string& Text);
    /// Keeps the bad-row file's failure as a sentence (for the item's end) and says it in the log
    /// with what the file Keeps.
    void NoteBadFileFailure(const std::exception& Error, const std::string& Keeps);
    /// Settles the rows the writer holds and reports their outcomes, so that a failure found in
    /// the record at hand counts after theirs, with the budget they were held against.
    void SettleHeldRows();
    /// SettleHeldRows when rows are held: before a failure of the record at hand is counted.
    void SettleHeldRowsFirst();
    /// The current record's values as the reader gives them.
    std::vector<std::string> CurrentValues() const;
    /// The debug line of a failed write (only the first 20 get one).
    void LogWriteFailure(const std::string& Where, const std::string& Reason) const;
    void HandleDeferredWriteError(const TRowInFlight& Row, const std::string& Message);
    /// The lines of a failed row's report: its position and reason, then each column's value.
    std::string WriteErrorText(const std::string& Where, const std::vector<std::string>& Values,
                               const std::string& Reason) const;
    /// Whether the writer returns from Write before it knows the row's outcome.
    bool FDefersRows = false;
    /// Whether the reader tells NULLs from texts "null": each NULL is marked for the writer.
    bool FMarksNulls = false;
    /// Whether the source tells number cells from texts (MarkNumberCell).
    bool FMarksNumbers = false;
    bool FSerialNumbers = false;
    /// Whether the reader may give stand-ins for values (StandInReason), and those the item's
    /// columns took: values left out, counted beside the reader's own.
    bool FGivesStandIns = false;
    TLeftOutValues FStandIns;
    std::deque<TRowInFlight> FRowsInFlight;
    bool FWriterOpen = false;
    /// Whether this item closed the destination (the last of many-to-one, or its own).
    bool FWriterClosed = false;
    /// Whether this item is the last of a many-to-one run none of whose items gave a row.
    bool FRunAllRejected = false;
    /// Whether the destination's Close is running: a close that fails drops the output.
    bool FClosing = false;
    int64_t FStoredAtStart = -1;
    /// A value of a reader that keeps no text of its own.
    std::string FScratch;
};

/// Tells the record loop the database export setting NotCreateEmptyExportFile (the database layer
/// registers it at start-up). An empty function (the default) reads as false.
void SetNotCreateEmptyExportFileSetting(std::function<bool()> Setting);
/// The current NotCreateEmptyExportFile.
bool NotCreateEmptyExportFile();
