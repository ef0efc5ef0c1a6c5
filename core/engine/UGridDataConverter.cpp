// The record loop over a conversion item: reads the item's record source, writes its record
// destination and sends rejected rows to the item's bad-row file.
#include "core/engine/UGridDataConverter.h"

#include "support/UStrUtils.h"
#include "core/records/UBadRowSink.h"
#include "core/session/UConvertItem.h"
#include "core/records/UDataReader.h"
#include "core/records/UDataWriter.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <utility>

static std::function<bool()>& NotCreateEmptyExportFileFunction() {
    static std::function<bool()> Setting;
    return Setting;
}

void SetNotCreateEmptyExportFileSetting(std::function<bool()> Setting) {
    NotCreateEmptyExportFileFunction() = std::move(Setting);
}

bool NotCreateEmptyExportFile() {
    const auto& Setting = NotCreateEmptyExportFileFunction();
    return Setting && Setting();
}

/// What a failed row's report quotes of each value, and the size at which it stops quoting
/// the row's further columns.
static constexpr size_t ReportedValueChars = 200;
static constexpr size_t ReportedRowBytes = 8192;
/// Refusals of an item the log quotes in full.
static constexpr int64_t RefusalsQuoted = 100;

static void LogDebug(const std::string& Text) {
    TLog::GetLogger().Debug(Text);
}

// ---- Frame steps --------------------------------------------------------------------------------

void TGridDataConverter::Init() {
    if (!FConvertItem)
        throw EKestrova("TGridDataConverter: no conversion item is set.");
    FFlushError = nullptr;
    // Nothing of the previous item may be closed or finished again when this one fails early.
    FDataReader = nullptr;
    FDataWriter = nullptr;
    FBadFileCreator = nullptr;
    FBadFileFinished = false;
    FRejectsNotKept = 0;
    FRejectsNotKeptListed = 0;
    FRefusalsReported = 0;
    FRejectsNotKeptNames.clear();
    FBadFileFailure.clear();
    FCommitRecord = -1;
    FWriterOpen = false;
    FWriterClosed = false;
    FClosing = false;
    FStoredAtStart = -1;
    LogDebug("TGridDataConverter.Init ConvertItem.Prepare");
    FConvertItem->Prepare();
    LogDebug("TGridDataConverter.Init DataReader");
    FDataReader = FConvertItem->GetDataReader();
    LogDebug("TGridDataConverter.Init DataWriter");
    FDataWriter = FConvertItem->GetDataWriter();
    LogDebug("TGridDataConverter.Init BadFileCreator");
    FBadFileCreator = FConvertItem->GetBadFileCreator();
    FErrorLimit = FConvertItem->GetErrorsToAllow();
    // A negative limit is no limit, as 0 is; said, since it may as well have been meant as one.
    if (FErrorLimit < 0)
        TLog::GetLogger().Log(LogLevelWarn, "ErrorsToAllow=" + std::to_string(FErrorLimit) +
                                                " sets no error limit: every row is tried, however "
                                                "many are rejected.");
    FStatus->SourceDesc = FDataReader->GetDesc();
    FStatus->DestDesc = FDataWriter->GetDesc();
    LogDebug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
    LogDebug("TGridDataConverter.Init DataReader.Open");
    FDataReader->Open();
    LogDebug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
    FConvertItem->DoAfterDataReaderOpen();
    LogDebug("TGridDataConverter.Init BadFileCreator.StartCreate");
    FBadFileCreator->Reset();
    // Before the destination is opened (and a replace empties its table): a bad-row file that
    // cannot be made fails the item while nothing has changed yet.
    FBadFileCreator->CheckCanCreate();
    // Into a table that commits as it goes, a refused row reaches the bad-row file with the
    // commit of its record: a run killed later leaves there only rows up to a record its log
    // names, which a resumed run skips instead of refusing them again.
    if (FDataWriter->SetBeforeCommit([this](int64_t Record, bool Made) {
            Made ? KeepRejectedThrough(Record) : KeepRejectedUpTo(Record);
        }))
        FBadFileCreator->HoldRows();
    FColumnCount = FDataReader->GetColumnCount();
}

bool TGridDataConverter::SkipConvert() {
    return FDataReader->GetRecordCount() == 0 && NotCreateEmptyExportFile();
}

void TGridDataConverter::CalcTotalRows() {
    FStatus->TotalRows = FDataReader->GetRecordCount();
    FStatus->Estimated = FDataReader->IsRecordCountEstimated();
    LogDebug("CalcTotalRows: " + std::to_string(FStatus->TotalRows));
}

bool TGridDataConverter::IsTotalRowsEstimated() {
    // A stop while the item is prepared comes before it has a source.
    return !FDataReader || FDataReader->IsRecordCountEstimated() || FStatus->TotalRows == -1;
}

void TGridDataConverter::StartConvert() {
    TIterativeConverter::StartConvert();
    // Each item of a many-to-one run says for its own rows whether their NULLs are marked.
    FDataWriter->SetNullsMarked(FDataReader->MarksNulls());
    FDataWriter->SetSourceDesc(FStatus->SourceDesc);
    if (!FConvertItem->IsNTo1() || FConvertItem->IsFirstItem()) {
        LogDebug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
        FDataWriter->ForgetRunRows();
        FDataWriter->Open();
        FConvertItem->SetNTo1Opened(true);
    } else {
        // Another file or table: its values show their own number layouts.
        FDataWriter->StartNextSource();
    }
    FWriterOpen = true;
    FMarksNulls = FDataReader->MarksNulls();
    FMarksNumbers = FDataReader->MarksNumberValues();
    FSerialNumbers = FDataReader->NumbersAreSerialDays();
    FGivesStandIns = FDataReader->GivesStandIns();
    FStandIns.Clear();
    FDefersRows = FDataWriter->DefersRowOutcomes();
    FRowsInFlight.clear();
    FStoredAtStart = FDataWriter->GetStoredCount();
    UpdateFailureBudget();
    // A value longer than its column holds is refused as it is read, not sent to be refused.
    FDataReader->SetColumnCharLimits(FDataWriter->GetColumnCharLimits());
    FDataReader->SetShownTextColumns(FDataWriter->GetShownTextColumns());
    LogDebug("TGridDataConverter.StartConvert DataReader.GotoIndex");
    if (FDataReader->GetRecordCount() > 0)
        FDataReader->GotoIndex(0);
    LogDebug("TGridDataConverter.StartConvert Done");
}

void TGridDataConverter::SettleHeldRows() {
    try {
        UpdateFailureBudget();
        FDataWriter->SettleRows();
    } catch (const EItemAborted&) {
        ReportSettledRows();
        throw;
    }
    ReportSettledRows();
}

void TGridDataConverter::SettleHeldRowsFirst() {
    if (FDefersRows && !FRowsInFlight.empty())
        SettleHeldRows();
}

std::vector<std::string> TGridDataConverter::CurrentValues() const {
    std::vector<std::string> Values;
    Values.reserve(static_cast<size_t>(FColumnCount));
    for (int Column = 0; Column < FColumnCount; ++Column)
        Values.push_back(FDataReader->GetValue(Column));
    return Values;
}

void TGridDataConverter::LogWriteFailure(const std::string& Where,
                                         const std::string& Reason) const {
    if (FStatus->ErrorCount < 20)
        LogDebug("Writing the row failed at " + Where + ": " +
                 QuotedForReport(Reason, ReportedReasonChars));
    else if (FStatus->ErrorCount == 20)
        LogDebug("Writing rows failed more than 20 times.");
}

void TGridDataConverter::FinishRecords() {
    if (FDefersRows)
        SettleHeldRows();
    // The last, partial batch is written here, and the item's rows are committed, written in
    // batches or row by row: a later item of a many-to-one run that fails cannot take back rows
    // this one counted as loaded. The failed rows of the batch are failures like any other.
    try {
        UpdateFailureBudget();
        FBatchRowsTaken = 0;
        FDataWriter->FlushBatch();
    } catch (const EItemAborted&) {
        ReportSettledRows();
        throw;
    } catch (const EKestrova& Error) {
        if (StopThatEnded(Error) != 0) {
            ReportRefusedBeforeStop();
            FFlushError = std::current_exception();
        } else if (FDataWriter->GetBatchErrorCount() > 0) {
            HandleBatchError(Error);
        } else {
            FFlushError = std::current_exception();
        }
    }
    // A commit the database refused wrote its rows again: the ones that failed then.
    ReportSettledRows();
    DoAfterConvertSome(/*Final=*/true);
}

void TGridDataConverter::ReportAlteredValues() {
    std::string Text = FDataWriter->GetAlteredValuesText();
    if (Text.empty())
        return;
    // The output is written, but unlike its source: a run checked by its exit status must know.
    FStatus->ValuesAltered = true;
    FStatus->AlteredText = Text;
    FStatus->ErrorText = std::move(Text);
    FStatus->DoError();
    if (!FStatus->ErrorLogged)
        TLog::GetLogger().Error(FStatus->ErrorText);
}

void TGridDataConverter::ReportRowsLeftOut() {
    const int64_t LeftOut = FDataWriter->GetRowsLeftOut();
    if (LeftOut <= 0)
        return;
    // Rows read that are neither in the destination nor refused: the rows read add up only with
    // them, and a run checked by its exit status must know.
    FStatus->RowsLeftOut = LeftOut;
    FStatus->ErrorText = FDataWriter->GetRowsLeftOutText();
    FStatus->DoError();
    if (!FStatus->ErrorLogged)
        TLog::GetLogger().Error(FStatus->ErrorText);
}

void TGridDataConverter::CountStandIns() {
    // Only the columns of the load: a member no column takes is no value of the row.
    for (int Column = 0; Column < FColumnCount; ++Column) {
        int64_t Values = 0;
        if (const std::string_view Reason = FDataReader->StandInReason(Column, Values);
            !Reason.empty() && Values > 0)
            FStandIns.Add(Reason, FDataReader->GetColumnName(Column), Values);
    }
}

void TGridDataConverter::ReportLeftOutValues() {
    TLeftOutValues LeftOut = FDataReader->GetLeftOutValues();
    LeftOut.AddAll(FStandIns);
    if (LeftOut.Count() == 0)
        return;
    // Values read that reached no column: the item's line counts them, and a run checked by its
    // exit status must know.
    FStatus->ValuesLeftOut = LeftOut.Count();
    FStatus->LeftOutText = LeftOut.Text();
    FStatus->ErrorText = "Values read went into no column and are not loaded (" +
                         FStatus->SourceDesc + "): " + FStatus->LeftOutText + ".";
    FStatus->DoError();
    if (!FStatus->ErrorLogged)
        TLog::GetLogger().Error(FStatus->ErrorText);
}

void TGridDataConverter::UpdateFailureBudget() {
    if (FErrorLimit > 0)
        FDataWriter->SetFailureBudget(std::max<int64_t>(FErrorLimit + 1 - FStatus->ErrorCount, 0));
}

int64_t TGridDataConverter::StoredRows() {
    if (!FDataWriter)
        return -1;
    // A file writer counts nothing while it writes, and none once it dropped its output.
    const int64_t Stored = FDataWriter->GetStoredCount();
    return Stored < 0 ? -1 : Stored - std::max<int64_t>(FStoredAtStart, 0);
}

int64_t TGridDataConverter::UncertainRows() {
    return FDataWriter ? std::max<int64_t>(FDataWriter->GetUncertainCount(), 0) : 0;
}

bool TGridDataConverter::EmptyingUnknown() {
    return FDataWriter && FDataWriter->IsEmptyingUnknown();
}

void TGridDataConverter::Abandon() {
    if (FDataWriter && FWriterOpen && !FWriterClosed) {
        FWriterOpen = false;
        // A many-to-one file keeps what the items before wrote, and the rows this one wrote before
        // it failed (they count as loaded): the next item goes on in it, and the last one, or the
        // run's end, puts it in place. A stop, a lost connection or a failed close drops it.
        if (FFailureOfItemOnly && !FClosing && FConvertItem->IsNTo1() &&
            FDataWriter->GetStoredCount() < 0)
            return;
        // A many-to-one destination dropped with this item is prepared and opened again by the
        // next item, which then fails or succeeds on its own.
        FConvertItem->SetNTo1Opened(false);
        FDataWriter->Abort();
    }
}

void TGridDataConverter::AnnounceEarlyEnd() {
    // The last batch may have passed the limit only when it was written.
    if (!FStoppedByLimit && FErrorLimit > 0 && FStatus->ErrorCount > FErrorLimit)
        ShouldStop();
    std::string Reason;
    if (FStopSignal != 0) {
        FOutcomeText = StoppedText(FStopSignal);
        LogDebug(FOutcomeText);
        return;
    }
    if (FStoppedByLimit)
        Reason = "The error limit (ErrorsToAllow=" + std::to_string(FErrorLimit) +
                 ") stopped the item. ";
    else
        return;
    // The executor writes it after the item's own lines.
    FOutcomeText = Reason + CountsText();
    LogDebug(FOutcomeText);
}

std::string TGridDataConverter::EarlyEndReason() const {
    // A statement the stop cancelled fails the flush too: the stop is what ended the load.
    if (const int Signal = FStopSignal != 0 ? FStopSignal : RunStopSignal().load(); Signal != 0)
        return "before " + SignalName(Signal) + " stopped the load";
    if (FFlushError)
        return "before the load failed";
    if (FStoppedByLimit)
        return "before the error limit (ErrorsToAllow=" + std::to_string(FErrorLimit) +
               ") stopped the load";
    // Only when the run loaded nothing: the items before of a many-to-one run may have.
    if ((FRowsRead > 0 && FStatus->Succeeded == 0 && FStatus->ErrorCount > 0 &&
         FDataWriter->GetStoredCount() <= 0) ||
        FRunAllRejected)
        return "and every row of the load was rejected";
    return "";
}

void TGridDataConverter::EndConvert() {
    // A writer that counts no row as stored before it is closed (a file put in place whole) would
    // pass a part of the rows off as the whole output: when stopped, the unfinished file goes and
    // an earlier one stays, as when the connection is lost. A table keeps what it committed.
    // A stop or the error limit before the destination took any row leaves it as it was (a
    // replace does not empty the table for no row): one or the other, the same outcome.
    // So does a load whose every row was rejected: the source gave rows, none could be loaded.
    // So does the last item of a many-to-one run when no item gave a row: each file's rows were
    // all rejected, and the destination took none.
    const int64_t StoredNow = FDataWriter->GetStoredCount();
    const bool NothingTaken = StoredNow == 0 && !FConvertItem->IsNTo1();
    const bool AllRejected = FRowsRead > 0 && FStatus->ErrorCount >= FRowsRead;
    if (FConvertItem->IsNTo1())
        FDataWriter->CountRunRows(FRowsRead, FStatus->ErrorCount);
    FRunAllRejected = FConvertItem->IsNTo1() && FConvertItem->IsLastItem() && StoredNow == 0 &&
                      FStopSignal == 0 && !FStoppedByLimit && FDataWriter->RunRowsAllRejected();
    if ((FStopSignal != 0 && StoredNow < 0) ||
        ((FStopSignal != 0 || FStoppedByLimit || AllRejected) && NothingTaken) || FRunAllRejected) {
        Abandon();
        FConvertItem->SetNTo1Opened(false);
        if (const std::string Kept = FDataWriter->KeptAfterAbort(); !Kept.empty())
            TLog::GetLogger().Error(Kept);
        if (const int64_t Stored = StoredRows(); Stored >= 0)
            FStatus->Succeeded = Stored;
    } else if (!FConvertItem->IsNTo1() || FConvertItem->IsLastItem()) {
        LogDebug("TGridDataConverter.EndConvert DataWriter.AfterWork");
        FClosing = true;
        try {
            FDataWriter->Close();
        } catch (const EKestrova&) {
            ReportSettledRows();
            throw;
        }
        FClosing = false;
        FWriterClosed = true;
        // Written only now: the sheets a workbook got, the backup made.
        FStatus->DestDesc = FDataWriter->GetDesc();
        // The last commit may have been refused and its rows written again: their failures.
        ReportSettledRows();
        ReportAlteredValues();
        ReportRowsLeftOut();
        FConvertItem->SetNTo1Opened(false);
        // What the destination committed is what the item loaded.
        if (const int64_t Stored = StoredRows(); Stored >= 0)
            FStatus->Succeeded = Stored;
    } else if (const int64_t Stored = StoredRows(); Stored >= 0) {
        // An item before the last of a many-to-one run committed its rows at its end: those are
        // what it loaded, not the rows it read less the ones it rejected.
        FStatus->Succeeded = Stored;
    }
    AnnounceEarlyEnd();
    if (const std::string Reason = EarlyEndReason(); !Reason.empty())
        FDataWriter->NoteEarlyEnd(Reason);
    // The rows of the last batch are lost without a row count to blame: the item failed.
    if (FFlushError)
        std::rethrow_exception(std::exchange(FFlushError, nullptr));
    LogDebug("TGridDataConverter.EndConvert Done");
    ReportLeftOutValues();
    if (std::string Notice = FDataReader->GetReadNotice(); !Notice.empty()) {
        FStatus->Message = std::move(Notice);
        FStatus->DoMessage();
    }
    // The rows still waiting for a commit: their destination is closed.
    ReleaseRejected(-1);
    if (FRejectsNotKept > 0) {
        // Rejected rows that are only named in the log: the item has not done its job.
        FBadFileFinished = true;
        try {
            FBadFileCreator->Finish();
        } catch (const EKestrova& Error) {
            TLog::GetLogger().Error(Error.what());
        }
        throw EKestrova(
            "The bad-row file " + FBadFileCreator->GetFileName() +
            " could not be written: " + FBadFileFailure + " " + std::to_string(FRejectsNotKept) +
            " of the " + std::to_string(FStatus->ErrorCount) +
            " rejected rows are not in it (each is named in this log): " + FRejectsNotKeptNames +
            (FRejectsNotKeptListed > 20 ? "; ..." : "") + ".");
    }
    if (FBadFileCreator->HasRows()) {
        // About the item, not a row: no record index. The file is finished first, so that the line
        // tells where the rejected rows really are.
        FBadFileFinished = true;
        try {
            FBadFileCreator->Finish();
            FStatus->ErrorText = "Please see the Bad File: " + FBadFileCreator->GetFileName() + ".";
        } catch (const EKestrova& Error) {
            FStatus->ErrorText = "The bad-row file " + FBadFileCreator->GetFileName() +
                                 " could not be written: " + Error.what() + " The " +
                                 std::to_string(FStatus->ErrorCount) +
                                 " rejected rows are not in it; each is named with its error in "
                                 "this log.";
        }
        FStatus->DoError();
        if (!FStatus->ErrorLogged)
            TLog::GetLogger().Error(FStatus->ErrorText);
    }
    TIterativeConverter::EndConvert();
}

void TGridDataConverter::Done() {
    if (FDataWriter)
        FDataWriter->SetBeforeCommit(nullptr);
    if (FBadFileCreator && !FBadFileFinished)
        FBadFileCreator->Finish();
    if (FDataReader)
        FDataReader->Close();
}

// ---- Records ------------------------------------------------------------------------------------

bool TGridDataConverter::HasNext() {
    return FDataReader->HasNext();
}

void TGridDataConverter::Next() {
    FDataReader->Next();
}

void TGridDataConverter::ConvertOneRecord() {
    if (std::string Fault = FDataReader->GetRecordFault(); !Fault.empty()) [[unlikely]] {
        SettleHeldRowsFirst();
        HandleRecordFault(Fault);
        return;
    }
    FDataWriter->ClearValues();
    FDataWriter->SetRowPosition(FDataReader->GetRowPosition());
    for (int Column = 0; Column < FColumnCount; ++Column) {
        // The value is handed on as a view of the reader's text; FScratch holds it where the reader
        // keeps none.
        std::string_view Value;
        try {
            Value = FDataReader->FilteredValueView(Column, FScratch);
        } catch (const EItemAborted&) {
            throw;
        } catch (const EKestrova& Error) {
            LogDebug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" +
                     std::to_string(Column) + ")");
            SettleHeldRowsFirst();
            HandleReadError(Error);
            return;
        }
        try {
            // A value the reader made goes on as the string it is, so a writer of strings copies
            // it no more often than before.
            if (Value.data() == FScratch.data())
                FDataWriter->SetValue(Column, FScratch);
            else
                FDataWriter->SetValueView(Column, Value);
            if (FMarksNulls && FDataReader->IsNullValue(Column))
                FDataWriter->MarkNull(Column);
            if (FMarksNumbers && !Value.empty()) {
                if (FDataReader->IsNumberValue(Column))
                    FDataWriter->MarkNumberCell(Column, FSerialNumbers);
                else if (FDataReader->IsDateValue(Column))
                    FDataWriter->MarkDateCell(Column);
            }
        } catch (const EItemAborted&) {
            throw;
        } catch (const EKestrova& Error) {
            LogDebug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" +
                     std::to_string(Column) + ")");
            // The value's text first: settling may reuse the reader's buffer it points into.
            std::string ValueText(Value);
            SettleHeldRowsFirst();
            HandleSetValueError(Column, ValueText, Error);
            return;
        }
    }
    if (FGivesStandIns) [[unlikely]]
        CountStandIns();
    if (FDefersRows)
        KeepRowInFlight();
    try {
        UpdateFailureBudget();
        FBatchRowsTaken = 0;
        FDataWriter->Write();
    } catch (const EItemAborted&) {
        // The destination cannot take more rows: no other row is attempted. The rows it found
        // bad before are still reported.
        if (FDefersRows && !FRowsInFlight.empty())
            FRowsInFlight.pop_back();
        ReportSettledRows();
        throw;
    } catch (const EKestrova& Error) {
        // A row whose Write raised was not taken; the rows before it are reported first.
        if (FDefersRows && !FRowsInFlight.empty())
            FRowsInFlight.pop_back();
        ReportSettledRows();
        // A statement the stop cancelled refused no row: the stop ends the item. Rows refused
        // before it (a commit written again that the stop cut) are reported first.
        if (StopThatEnded(Error) != 0) {
            ReportRefusedBeforeStop();
            throw;
        }
        LogWriteFailure(RowText(), Error.what());
        HandleWriteError(Error);
        return;
    }
    // Also without rows in flight: a commit the database refused names its rows here.
    ReportSettledRows();
}

void TGridDataConverter::KeepRowInFlight() {
    FRowsInFlight.push_back({FDataReader->GetRowPosition(), CurrentValues()});
}

void TGridDataConverter::ReportSettledRows() {
    std::vector<TDeferredRowFailure> Failures;
    const auto Settled =
        static_cast<size_t>(std::max<int64_t>(FDataWriter->TakeSettledRows(Failures), 0));
    for (const TDeferredRowFailure& Failure : Failures)
        if (Failure.OwnRow)
            HandleDeferredWriteError({Failure.Position, Failure.Values}, Failure.Message);
        else if (Failure.Offset >= 0 && static_cast<size_t>(Failure.Offset) < FRowsInFlight.size())
            HandleDeferredWriteError(FRowsInFlight[static_cast<size_t>(Failure.Offset)],
                                     Failure.Message);
    FRowsInFlight.erase(FRowsInFlight.begin(),
                        FRowsInFlight.begin() +
                            static_cast<std::ptrdiff_t>(std::min(Settled, FRowsInFlight.size())));
}

// ---- Failures -----------------------------------------------------------------------------------

std::string TGridDataConverter::RowText() const {
    return RowPositionText(FDataReader->GetRowPosition());
}

void TGridDataConverter::HandleReadError(const std::exception& Error) {
    ++FStatus->ErrorCount;
    ReportError("Read Data Error, at: " + RowText(), Error);
}

void TGridDataConverter::HandleRecordFault(const std::string& Fault) {
    ++FStatus->ErrorCount;
    KeepRejected(
        1, [&] { return RowText(); }, [&] { FBadFileCreator->WriteRejectedRow(Fault); });
    ReportRefusal("Row rejected",
                  EKestrova("Row rejected, " + Fault + " (" + FStatus->SourceDesc + ")"));
}

void TGridDataConverter::HandleSetValueError(int Column, const std::string& Value,
                                             const std::exception& Error) {
    ++FStatus->ErrorCount;
    KeepRejected(
        1, [&] { return RowText(); }, [&] { FBadFileCreator->WriteRow(); });
    ReportRefusal("Set Value Error, at " + RowText() + ", Col: " + std::to_string(Column) + " [" +
                      FDataReader->GetColumnName(Column) + "]" +
                      ", Value: " + QuotedForReport(Value, ReportedValueChars),
                  Error);
}

void TGridDataConverter::HandleBatchError(const std::exception& Error) {
    const int64_t Failed = FDataWriter->GetBatchErrorCount();
    FStatus->ErrorCount += Failed;
    KeepRejected(
        Failed - std::exchange(FBatchRowsTaken, 0),
        [&] {
            std::string Names;
            for (const TRowPosition& Position : FDataWriter->GetBatchFailedPositions())
                Names += (Names.empty() ? "" : "; ") + RowPositionText(Position);
            return Names;
        },
        [&] {
            const std::vector<TRowPosition> Positions = FDataWriter->GetBatchFailedPositions();
            // Row by row from the writer's own values where it can: a huge refused value is not
            // copied into one text for the file. (A row past the last gives nothing: the call
            // only asks whether the writer can.)
            const bool ByRow =
                FDataWriter->PutBatchFailedRow(Positions.size(), [](std::string_view) {});
            if (ByRow) {
                FBadFileCreator->AppendRows(Positions, [&](size_t Row, const auto& Put) {
                    FDataWriter->PutBatchFailedRow(Row, Put);
                });
                return;
            }
            FBadFileCreator->AppendText(FDataWriter->GetBatchFailedRows(), Positions);
        });
    // A batch names its refused rows once their commit is made (or at the item's end).
    if (FCommitRecord >= 0)
        ReleaseRejected(FCommitRecord);
    ReportRefusal(QuotedForReport(FDataWriter->GetBatchErrorText(), ReportedRowBytes), Error);
}

void TGridDataConverter::ReportRefusedBeforeStop() {
    if (!FDataWriter->IsBatchWrite() || FDataWriter->GetBatchErrorCount() <= 0)
        return;
    HandleBatchError(EKestrova("Write error: the database refused " +
                               std::to_string(FDataWriter->GetBatchErrorCount()) + " rows."));
}

void TGridDataConverter::HandleWriteError(const std::exception& Error) {
    if (FDataWriter->IsBatchWrite()) {
        HandleBatchError(Error);
        return;
    }
    ++FStatus->ErrorCount;
    FDataWriter->ForgetRefusedRow(FDataReader->GetRowPosition());
    const std::string Text = WriteErrorText(RowText(), CurrentValues(), Error.what());
    KeepRejected(
        1, [&] { return RowText(); }, [&] { FBadFileCreator->WriteRow(); });
    ReportRefusal(Text, Error);
}

void TGridDataConverter::KeepRejectedUpTo(int64_t Record) {
    FCommitRecord = Record;
    // Runs inside the destination's commit: what fails here is said, never taken for a refusal
    // of the commit.
    try {
        // Rows the destination settled before this commit are its rows: they go with it.
        ReportSettledRows();
        // The rows of this commit the server refused reach here once the write returns: the
        // others wait for them (HandleBatchError), so that the file takes all in the source's
        // order.
        if (FDataWriter->IsBatchWrite() && FDataWriter->GetBatchErrorCount() > 0)
            return;
        ReleaseRejected(Record);
    } catch (const EKestrova& Error) {
        TLog::GetLogger().Error(Error.what());
    }
}

void TGridDataConverter::KeepRejectedThrough(int64_t Record) {
    FCommitRecord = Record;
    try {
        ReportSettledRows();
        // The rows the batch's commit refused are counted and reported once the write returns;
        // their lines go to the file now, in the source's order with the rest.
        TBadRowSink::TPutRow PutRow;
        std::vector<TRowPosition> Positions;
        if (const int64_t Taken = FDataWriter->TakeBatchFailedRows(PutRow, Positions); Taken > 0) {
            FBatchRowsTaken += Taken;
            KeepRejected(
                Taken,
                [&] {
                    std::string Names;
                    for (const TRowPosition& Position : Positions)
                        Names += (Names.empty() ? "" : "; ") + RowPositionText(Position);
                    return Names;
                },
                [&] { FBadFileCreator->AppendRows(Positions, PutRow); });
        }
        ReleaseRejected(Record);
    } catch (const EKestrova& Error) {
        TLog::GetLogger().Error(Error.what());
    }
}

void TGridDataConverter::ReleaseRejected(int64_t Record) {
    if (FRejectsNotKept != 0)
        return;
    try {
        FBadFileCreator->ReleaseRows(Record);
    } catch (const EKestrova& Error) {
        NoteBadFileFailure(Error, "It keeps the rows it took before; each rejected row not in it "
                                  "is named in this log.");
        // The rows that waited for their commit and never reached the file.
        const std::vector<TRowPosition> Lost = FBadFileCreator->TakeRowsNotWritten();
        for (const TRowPosition& Position : Lost)
            NameRowNotKept(1, RowPositionText(Position));
        if (Lost.empty())
            FRejectsNotKept = std::max<int64_t>(FRejectsNotKept, 1);
    }
}

void TGridDataConverter::NoteBadFileFailure(const std::exception& Error, const std::string& Keeps) {
    FBadFileFailure = Error.what();
    if (!FBadFileFailure.empty() && FBadFileFailure.back() != '.')
        FBadFileFailure += '.';
    TLog::GetLogger().Error("The bad-row file " + FBadFileCreator->GetFileName() +
                            " could not be written: " + FBadFileFailure + " " + Keeps);
}

void TGridDataConverter::NameRowNotKept(int64_t Count, const std::string& Text) {
    FRejectsNotKept += Count;
    TLog::GetLogger().Error("Not in the bad-row file: " +
                            (Text.empty() ? std::to_string(Count) + " rows" : Text) + ".");
    if (FRejectsNotKeptListed++ < 20)
        FRejectsNotKeptNames += (FRejectsNotKeptNames.empty() ? "" : "; ") + Text;
}

void TGridDataConverter::KeepRejected(int64_t Count, const std::function<std::string()>& Names,
                                      const std::function<void()>& Put) {
    if (Count <= 0)
        return;
    if (FRejectsNotKept == 0) {
        try {
            Put();
            return;
        } catch (const EKestrova& Error) {
            // The rows written before stay in the file; the item goes on, and fails at its end.
            NoteBadFileFailure(Error, "It keeps the rows rejected before; each row rejected from "
                                      "now on is named in this log.");
            // Rows that waited for their commit went with the file.
            for (const TRowPosition& Position : FBadFileCreator->TakeRowsNotWritten())
                NameRowNotKept(1, RowPositionText(Position));
        }
    }
    NameRowNotKept(Count, Names());
}

std::string TGridDataConverter::WriteErrorText(const std::string& Where,
                                               const std::vector<std::string>& Values,
                                               const std::string& Reason) const {
    // The row's line says why: the reason's first line follows the row's position.
    const std::string_view FirstLine =
        std::string_view(Reason).substr(0, Reason.find_first_of("\r\n"));
    const std::string Named = FDataWriter ? FDataWriter->RefusedRowNames(Values, Reason) : "";
    std::string Text = "Write Data Error, at: " + Where + ", " +
                       (Named.empty() ? "" : Named + ": ") +
                       QuotedForReport(FirstLine, ReportedReasonChars) + "\r\n";
    for (size_t Column = 0; Column < Values.size(); ++Column) {
        // Enough of the row to find it: the bad-row file keeps it whole.
        if (Text.size() >= ReportedRowBytes) {
            Text += "Col: " + std::to_string(Column) + " to " + std::to_string(Values.size() - 1) +
                    "  not quoted here; the bad-row file keeps the whole row\r\n";
            break;
        }
        const std::string_view Value = TrimControlsView(Values[Column]);
        Text += "Col: " + std::to_string(Column) +
                "  Value: " + QuotedForReport(Value, ReportedValueChars) +
                "  Length: " + std::to_string(Utf8CharCount(Value)) + "\r\n";
    }
    return Text;
}

void TGridDataConverter::HandleDeferredWriteError(const TRowInFlight& Row,
                                                  const std::string& Message) {
    const std::string Where = RowPositionText(Row.Position);
    LogWriteFailure(Where, Message);
    ++FStatus->ErrorCount;
    FDataWriter->ForgetRefusedRow(Row.Position);
    const std::string Text = WriteErrorText(Where, Row.Values, Message);
    KeepRejected(
        1, [&] { return Where; },
        [&] { FBadFileCreator->WriteRowValues(Row.Position, Row.Values); });
    ReportRefusal(Text, EKestrova(Message));
}

void TGridDataConverter::ReportRefusal(const std::string& Text, const std::exception& Error) {
    if (FRejectsNotKept > 0 || ++FRefusalsReported <= RefusalsQuoted) {
        ReportError(Text, Error);
        return;
    }
    if (FRefusalsReported > RefusalsQuoted + 1)
        return;
    FStatus->ErrorText = "More rows were refused than the first " + std::to_string(RefusalsQuoted) +
                         " refusals this log quotes: the later ones are not quoted here; the "
                         "item's summary counts every refused row and the bad-row file " +
                         (FBadFileCreator ? FBadFileCreator->GetFileName() + " " : "") +
                         "keeps each whole.";
    FStatus->DoError();
    if (!FStatus->ErrorLogged)
        TLog::GetLogger().Error(FStatus->ErrorText);
}
