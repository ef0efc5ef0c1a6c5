// The database record destination: writes converted rows into a table through a write executor
// chosen per item.
#include "database/readwrite/UUniDBWriter.h"

#include "database/readwrite/UBatchOperateExecutor.h"
#include "platform/text/TextBasics.h"
#include "database/readwrite/UOneByOneExecutor.h"

#include "core/engine/UIterativeConverter.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ini/IniKeyReads.h"
#include "tables/USqlCreator.h"
#include "tables/UTableStruct.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

static void WriterLogDebug(const std::string& Text) {
    TLog::GetLogger().Debug(Text);
}

TUniDBWriter::TUniDBWriter() : FQuery(std::make_unique<db::Query>()) {}

TUniDBWriter::~TUniDBWriter() {
    DropHeldEmptying();
    ReleaseReplaceLock();
}

void TUniDBWriter::SetConnection(db::Connection* Connection) {
    FQuery->SetConnection(Connection);
}

db::Connection* TUniDBWriter::GetConnection() const {
    return FQuery->GetConnection();
}

TSqlCreator& TUniDBWriter::Creator() const {
    if (!FSqlCreator)
        throw EKestrova("The database destination has no statement builder.");
    return *FSqlCreator;
}

// ---- Before the first row -----------------------------------------------------------------------

void TUniDBWriter::Open() {
    DropHeldEmptying();
    ReleaseReplaceLock();
    FRowCounter = 0;
    FStopFlag = false;
    FEmptyPending = false;
    FEmptied = false;
    FEmptyingUnknown = false;
    FEmptiedWithoutRows = false;
    FEmptyDropped = false;
    FStoredCount = 0;
    FExecutor.reset();
    if (GetColumnNames().empty())
        throw EKestrova("FieldNames is not init.");
    CheckColumnTypes();
    if (FStopFlag)
        return;
    BeforeExecutor();

    // The write method depends on the builder's column classes, known only once it is prepared.
    Creator().Prepare();
    ApplyDefaultWriteMethod();
    WriterLogDebug("TUniDBWriter.BeforeWork WriteMethod: " + FWriteMethod);
    std::unique_ptr<TDBWriteExecutor> Executor;
    if (FWriteMethod == "batch_operate") {
        Executor = std::make_unique<TBatchOperateExecutor>();
    } else {
        auto RowByRow = std::make_unique<TOneByOneExecutor>();
        // The record loop takes the outcomes of rows written later; the batch executor's replay
        // needs each row's outcome at once.
        RowByRow->SetHoldRows(FHoldRows);
        Executor = std::move(RowByRow);
    }
    Executor->SetValues(&FRowValues);
    Executor->SetNumberCells(&FNumberCells);
    Executor->SetSqlCreator(&Creator());
    Executor->SetColumnNames(&GetColumnNames());
    Executor->SetRowPosition(&FRowPosition);
    Executor->SetQuery(FQuery.get());
    Executor->Prepare();
    Executor->StartSource(FSourceDesc);
    Executor->SetBeforeCommit(FBeforeCommit);
    FExecutor = std::move(Executor);
    // A later item of a many-to-one run opens the table again after an item failed: what the
    // items before loaded stays.
    FEmptyPending = AsciiLower(GetWriteMode()) == "replace" && !FEmptiedInRun;
    LogLoadMode();
    if (FEmptyPending)
        FExecutor->SetBeforeFirstRow([this] { EmptyTableIfPending(); });
}

int64_t TUniDBWriter::TakeBatchFailedRows(TBadRowSink::TPutRow& PutRow,
                                          std::vector<TRowPosition>& Positions) {
    if (!FExecutor)
        return 0;
    auto Rows = std::make_shared<std::vector<std::vector<std::string>>>();
    const int64_t Taken = FExecutor->TakeFailedRows(*Rows, Positions);
    PutRow = [Rows](size_t Row, const std::function<void(std::string_view)>& Put) {
        if (Row < Rows->size())
            PutFailedRowLine((*Rows)[Row], Put);
    };
    return Taken;
}

bool TUniDBWriter::SetBeforeCommit(std::function<void(int64_t, bool)> Hook) {
    FBeforeCommit = std::move(Hook);
    if (FExecutor)
        FExecutor->SetBeforeCommit(FBeforeCommit);
    return true;
}

void TUniDBWriter::EmptyTableIfPending(bool AtOnce) {
    if (!FEmptyPending)
        return;
    FEmptyPending = false;
    TakeReplaceLock();
    if (db::Connection* Connection = GetConnection();
        !AtOnce && Connection && Connection->ProviderName() == "Oracle") {
        HoldEmptying(*Connection);
        return;
    }
    try {
        EmptyTable();
    } catch (const EItemAborted&) {
        throw;
    } catch (const EKestrova& Error) {
        // Rows written now would join the old ones: no row is attempted.
        throw EItemAborted("The table " + Creator().GetQualifiedTableName() +
                           " could not be emptied (load type replace); it keeps its rows and no "
                           "row was loaded: " +
                           Error.what());
    }
    FEmptied = true;
    FEmptiedInRun = true;
    TLog::GetLogger().Info("The table " + Creator().GetQualifiedTableName() +
                           " was emptied before its first row (load type Replace).");
}

void TUniDBWriter::HoldEmptying(db::Connection& Connection) {
    const std::string Table = Creator().GetQualifiedTableName();
    const std::string KeepsRows =
        "The table " + Table +
        " could not be emptied (load type replace); it keeps its rows and no "
        "row was loaded: ";
    try {
        CheckDeleteKeepsOtherTables();
    } catch (const EItemAborted&) {
        throw;
    } catch (const EKestrova& Error) {
        throw EItemAborted(KeepsRows + Error.what());
    }
    // A truncate would be committed at once, as all DDL is: a load whose every row the database
    // refuses would leave the table empty. A delete is undone with the rows' transaction.
    db::Connection::HeldWork Work;
    // The rows the delete left (a trigger may keep some): only rows beyond them are the load's.
    const auto Left = std::make_shared<int64_t>(0);
    Work.Apply = [this, &Connection, Table, KeepsRows, Left] {
        const std::string DeleteSql = Creator().GetDeleteSql();
        try {
            Connection.ExecSQL(DeleteSql);
            db::Query Count(&Connection);
            Count.SetSQL("select count(*) from " + Table);
            Count.Open();
            *Left = Count.Eof() ? 0 : Count.Fields(0).AsInteger();
            // A key that another table's rows hold in this one and that is checked only at the
            // commit refuses the emptying here, before any row is written, rather than at a
            // commit that would blame the rows. Going back to the savepoint puts each check back
            // where the tables declare it.
            Connection.ExecSQL("SAVEPOINT \"KESTROVA_EMPTIED\"");
            Connection.ExecSQL("SET CONSTRAINTS ALL IMMEDIATE");
            Connection.ExecSQL("ROLLBACK TO SAVEPOINT \"KESTROVA_EMPTIED\"");
            // The server keeps the checks made at once past that savepoint when the statement
            // that asked for it ran under a savepoint of its own: without this, the first
            // commit's rows would be refused at their statement by checks the tables make at the
            // commit (a debit a later credit covers, a parent that comes later). A deferrable
            // check that a table makes at the row stays there, as in every later commit.
            Connection.ExecSQL("SET CONSTRAINTS ALL DEFERRED");
            if (const std::string Immediate = Connection.ImmediateDeclaredChecksSql();
                !Immediate.empty())
                Connection.ExecSQL(Immediate);
        } catch (const db::EDatabaseError& Error) {
            if (Error.IsConnectionLost())
                throw EConnectionLost("The connection to the database was lost while emptying "
                                      "the table " +
                                      Table +
                                      " (load type replace); the emptying was not committed and "
                                      "the table keeps its rows: " +
                                      Error.what());
            throw EItemAborted(KeepsRows + DeleteSql + "\r\n" + Error.what());
        }
    };
    Work.HoldsMore = [&Connection, Table, Left] {
        db::Query Statement(&Connection);
        Statement.SetSQL("select count(*) from (select 1 from " + Table +
                         " where rownum <= " + std::to_string(*Left + 1) + ")");
        Statement.Open();
        return !Statement.Eof() && Statement.Fields(0).AsInteger() > *Left;
    };
    Work.MadeLasting = [this, Table] {
        FEmptyHeld = false;
        FEmptied = true;
        FEmptiedInRun = true;
        TLog::GetLogger().Info("The table " + Table +
                               " was emptied before its first row (load type Replace), committed "
                               "with the first rows it took.");
    };
    Work.Undone = [Table] {
        TLog::GetLogger().Info("No row was stored in the table " + Table +
                               " since its rows were deleted (load type replace): the deletion was "
                               "undone in place of the commit, and the table keeps its rows until "
                               "rows are stored.");
    };
    FEmptyHeld = true;
    try {
        Connection.HoldWork(std::move(Work));
    } catch (...) {
        DropHeldEmptying();
        throw;
    }
}

bool TUniDBWriter::DropHeldEmptying() {
    if (!std::exchange(FEmptyHeld, false))
        return false;
    if (db::Connection* Connection = GetConnection())
        Connection->DropHeldWork();
    return true;
}

void TUniDBWriter::LogLoadMode() const {
    // The run names how its rows join the table, so that a log tells an append from a replace.
    const std::string Mode = GetWriteMode();
    const std::string Table = Creator().GetQualifiedTableName();
    const std::string Lower = AsciiLower(Mode);
    std::string What;
    if (Lower == "replace")
        What = FEmptiedInRun ? "the rows are added to those an earlier item of the run loaded"
                             : "every row of the table is deleted before the first row is written";
    else if (Lower == "update" || Lower == "upsert")
        What =
            "each row is written by its key column " +
            (Creator().GetTableStruct() ? IniTextForMessage(Creator().GetTableStruct()->FKeyField)
                                        : std::string()) +
            (Lower == "upsert" ? ", and added when the table lacks its key" : "");
    else
        What = "the rows are added to those the table holds";
    TLog::GetLogger().Info("Load type " + Mode + " into the table " + Table + ": " + What + ".");
}

std::string TUniDBWriter::ReplaceLockName() const {
    std::string Table = Creator().GetQualifiedTableName();
    // Unqualified, the name stands for the table of the logged-on user's schema.
    const db::Connection* Connection = GetConnection();
    if (FTableStruct && TrimControls(FTableStruct->FSchema).empty() && Connection)
        Table = "\"" + AsciiUpper(Connection->Username()) + "\"." + Table;
    return "replace " + Table;
}

static std::string SecondsText(std::chrono::milliseconds Wait) {
    const int64_t Tenths = (Wait.count() + 50) / 100;
    std::string Text = std::to_string(Tenths / 10);
    if (Tenths % 10 != 0)
        Text += "." + std::to_string(Tenths % 10);
    return Text + (Tenths == 10 ? " second" : " seconds");
}

void TUniDBWriter::TakeReplaceLock() {
    db::Connection* Connection = GetConnection();
    if (!Connection)
        return;
    const std::string Name = ReplaceLockName();
    const std::string Table = Creator().GetQualifiedTableName();
    const auto TryLock = [&] {
        try {
            return Connection->TryUserLock(Name);
        } catch (const db::EDatabaseError& Error) {
            if (Error.IsConnectionLost())
                throw EConnectionLost("The connection to the database was lost while locking the "
                                      "table " +
                                      Table + " for the replace: " + Error.what());
            throw EItemAborted("The table " + Table +
                               " could not be locked for the replace: " + Error.what());
        }
    };
    if (!TryLock()) {
        // Another run empties and fills the table: its rows and ours must not mix. Waiting lets a
        // run that overlaps a short one still do its work; the bound keeps a run stuck behind a
        // long one from hanging unseen.
        const std::string Wait = SecondsText(FReplaceWait);
        TLog::GetLogger().Log(LogLevelWarn,
                              "The table " + Table +
                                  " is being replaced by another run; this run waits up to " +
                                  Wait + " for it to end.");
        const auto Deadline = std::chrono::steady_clock::now() + FReplaceWait;
        for (;;) {
            if (const int Signal = RunStopSignal().load(); Signal != 0)
                throw EItemAborted("Stopped by " + SignalName(Signal) +
                                   " while waiting for another run replacing the table " + Table +
                                   "; the table was not changed.");
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                Deadline - std::chrono::steady_clock::now());
            if (Left.count() <= 0)
                throw EItemAborted("The table " + Table +
                                   " is being replaced by another run, which did not end within " +
                                   Wait + "; this run did not change the table.");
            std::this_thread::sleep_for(std::min(Left, std::chrono::milliseconds(100)));
            if (TryLock())
                break;
        }
        TLog::GetLogger().Log(LogLevelWarn, "The other run replacing the table " + Table +
                                                " ended; this run replaces the table now.");
    }
    FHeldLock = Name;
}

void TUniDBWriter::ReleaseReplaceLock() {
    if (FHeldLock.empty())
        return;
    const std::string Name = std::exchange(FHeldLock, std::string());
    try {
        if (db::Connection* Connection = GetConnection())
            Connection->ReleaseUserLock(Name);
    } catch (const std::exception& Error) {
        // A lost connection took the lock with it.
        WriterLogDebug(std::string("Freeing the replace lock: ") + Error.what());
    }
}

void TUniDBWriter::EmptyTable() {
    db::Connection* Connection = GetConnection();
    // A statement of its own: the executor's prepared statement stays as it is.
    db::Query Statement(Connection);
    const std::string TruncateSql = Creator().GetTruncateSql();
    try {
        Statement.SetSQL(TruncateSql);
        Statement.Execute();
        return;
    } catch (const db::EDatabaseError& Error) {
        if (Error.IsConnectionLost())
            throw EmptyingLost(Error);
        WriterLogDebug(TruncateSql + "\r\n" + Error.what());
    }
    CheckDeleteKeepsOtherTables();
    const std::string DeleteSql = Creator().GetDeleteSql();
    // Committed at once: the table must be empty before the first row whatever happens to the
    // rows; a row-by-row executor's transaction goes on after it.
    const bool Transaction = Connection && Connection->ProviderName() == "Oracle";
    const bool WasInTransaction = Connection && Connection->InTransaction();
    try {
        if (Transaction) {
            if (WasInTransaction)
                Connection->Commit();
            // A key that another table's rows hold in this one and that is checked only at the
            // commit refuses the emptying here, before any row is written, rather than at a
            // commit whose failure would leave the old rows beside the new ones.
            Connection->StartTransaction();
            Statement.SetSQL("SET CONSTRAINTS ALL IMMEDIATE");
            Statement.Execute();
        }
        Statement.SetSQL(DeleteSql);
        Statement.Execute();
        if (Transaction) {
            Connection->Commit();
            if (WasInTransaction)
                Connection->StartTransaction();
        } else if (WasInTransaction) {
            Connection->Commit();
            Connection->StartTransaction();
        }
    } catch (const db::EDatabaseError& Error) {
        if (Error.IsConnectionLost())
            throw EmptyingLost(Error);
        if (Transaction && Connection->InTransaction()) {
            try {
                Connection->Rollback();
            } catch (const db::EDatabaseError& Lost) {
                if (Lost.IsConnectionLost())
                    throw EmptyingLost(Lost);
            }
        }
        const std::string Message = Error.what();
        if (Connection && Connection->ProviderName() == "DBF" &&
            Message.find("Cannot open file") != std::string::npos)
            return;
        throw EKestrova(DeleteSql + "\r\n" + Message);
    }
}

EConnectionLost TUniDBWriter::EmptyingLost(const db::EDatabaseError& Error) {
    const std::string Table = Creator().GetQualifiedTableName();
    // ORA-03114: the statement never left. Otherwise the server may have emptied the table, and a
    // run that took it for unchanged could load the old rows twice.
    if (Error.Code == "ORA-03114")
        return EConnectionLost("The connection to the database was lost before emptying the "
                               "table " +
                               Table +
                               " (load type replace); the table was not emptied: " + Error.what());
    FEmptyingUnknown = true;
    return EConnectionLost("The connection to the database was lost while emptying the table " +
                           Table +
                           " (load type replace), before the server answered: the table may or "
                           "may not have been emptied. " +
                           Error.what());
}

void TUniDBWriter::ApplyDefaultWriteMethod() {
    FWriteMethod = "one_by_one";
}

void TUniDBWriter::CheckColumnTypes() {}

void TUniDBWriter::BeforeExecutor() {}

void TUniDBWriter::CheckDeleteKeepsOtherTables() {}

void TUniDBWriter::AfterExecutor() {}

// ---- Rows ---------------------------------------------------------------------------------------

void TUniDBWriter::Write() {
    // No row can go anywhere: the item ends at once rather than failing row by row.
    if (!FExecutor)
        throw EItemAborted("The destination was not opened.");
    // The row counts whether or not it is written, so later rows keep their own numbers. The
    // executor empties the table of a replace before the first row it sends.
    FEmptiedWithoutRows = false;
    const int64_t RowIndex = FRowCounter++;
    FExecutor->Write(RowIndex);
}

int64_t TUniDBWriter::GetStoredCount() {
    return FExecutor ? FExecutor->GetStoredCount() : FStoredCount;
}

int64_t TUniDBWriter::GetUncertainCount() {
    return FExecutor ? FExecutor->GetUncertainCount() : FUncertainCount;
}

void TUniDBWriter::SetFailureBudget(int64_t Budget) {
    if (FExecutor)
        FExecutor->SetFailureBudget(Budget);
}

void TUniDBWriter::SetSourceDesc(const std::string& Desc) {
    FSourceDesc = Desc;
    if (FExecutor)
        FExecutor->StartSource(Desc);
}

void TUniDBWriter::Abort() {
    // No row went to the table: a replace leaves it as it was.
    FEmptyDropped = std::exchange(FEmptyPending, false) || FEmptyDropped;
    if (FExecutor) {
        std::unique_ptr<TDBWriteExecutor> Executor = std::move(FExecutor);
        try {
            Executor->Abort();
        } catch (const EKestrova& Error) {
            WriterLogDebug(std::string("Rollback after the failed load: ") + Error.what());
        }
        // Counted after the abort, which commits the groups stored before the failure: the item's
        // counts are what the table holds.
        FStoredCount = Executor->GetStoredCount();
        FUncertainCount = Executor->GetUncertainCount();
        LogDiscarded(*Executor);
        LogValueNotes();
    }
    // No commit stored a row: the emptying was rolled back with them.
    const bool Kept = DropHeldEmptying();
    // Rolled back: another run may replace the table now.
    ReleaseReplaceLock();
    const std::string Reason = StopOrFailure();
    NoteEmptied(Reason);
    // A failure is being handled: nothing after this says why the item ended. Otherwise the item
    // ended early and NoteEarlyEnd says it with its reason.
    if (Kept && std::current_exception())
        NoteNotEmptied(Reason);
    else
        FEmptyDropped = Kept || FEmptyDropped;
}

std::string TUniDBWriter::StopOrFailure() {
    // A statement the stop cancelled fails the item too: the stop is what ended it.
    const int Signal = RunStopSignal().load();
    return Signal != 0 ? "before " + SignalName(Signal) + " stopped the load"
                       : std::string("before the load failed");
}

void TUniDBWriter::NoteNotEmptied(const std::string& Reason) {
    TLog::GetLogger().Log(LogLevelWarn, "The table " + Creator().GetQualifiedTableName() +
                                            " was not emptied (load type replace) " + Reason +
                                            "; it keeps its rows.");
}

void TUniDBWriter::NoteEarlyEnd(const std::string& Reason) {
    if (NoteEmptied(Reason) || !std::exchange(FEmptyDropped, false))
        return;
    NoteNotEmptied(Reason);
}

bool TUniDBWriter::NoteEmptied(const std::string& Reason) {
    // Said once: a failure after an early end is the same emptied table.
    if (!std::exchange(FEmptied, false))
        return false;
    std::string Count;
    try {
        db::Query Statement(GetConnection());
        Statement.SetSQL("select count(*) from " + Creator().GetQualifiedTableName());
        Statement.Open();
        Count = Statement.Fields(0).AsString();
    } catch (const EKestrova&) {
        // Without the connection the rows committed before the failure are what the table holds.
        Count = std::to_string(GetStoredCount());
    }
    TLog::GetLogger().Error("The table " + Creator().GetQualifiedTableName() +
                            " was emptied (load type replace) " + Reason + "; it now holds " +
                            Count + " rows.");
    return true;
}

bool TUniDBWriter::IsBatchWrite() {
    return FWriteMethod == "batch_operate";
}

const std::string& TUniDBWriter::GetBatchFailedRows() {
    if (!FExecutor)
        return TDataWriter::GetBatchFailedRows();
    FFailedRowsText = FExecutor->GetFailedRowsText();
    return FFailedRowsText;
}

bool TUniDBWriter::PutBatchFailedRow(size_t Index,
                                     const std::function<void(std::string_view)>& Put) {
    if (!FExecutor)
        return false;
    FExecutor->PutFailedRow(Index, Put);
    return true;
}

std::string TUniDBWriter::GetBatchErrorText() {
    return FExecutor ? FExecutor->GetErrorText() : std::string();
}

int64_t TUniDBWriter::GetBatchErrorCount() {
    return FExecutor ? FExecutor->GetFailedCount() : 0;
}

std::vector<TRowPosition> TUniDBWriter::GetBatchFailedPositions() {
    return FExecutor ? FExecutor->GetFailedPositions() : std::vector<TRowPosition>();
}

bool TUniDBWriter::DefersRowOutcomes() {
    return FExecutor && FExecutor->DefersRowOutcomes();
}

void TUniDBWriter::SettleRows() {
    if (FExecutor)
        FExecutor->SettleRows();
}

void TUniDBWriter::ForgetRefusedRow(const TRowPosition& Position) {
    if (FSqlCreator)
        FSqlCreator->DropRowNotes(Position.Record);
}

int64_t TUniDBWriter::TakeSettledRows(std::vector<TDeferredRowFailure>& Failures) {
    if (!FExecutor) {
        // What the last commit at Close found.
        Failures = std::exchange(FClosingFailures, {});
        return 0;
    }
    return FExecutor->TakeSettledRows(Failures);
}

void TUniDBWriter::FlushBatch() {
    if (!FExecutor)
        return;
    // No row came yet: the emptying waits for the first row, or for Close, so that an item
    // stopped (or ended by its error limit) before any row leaves the table as it was.
    FExecutor->Flush();
    FRowCounter = 0;
}

// ---- After the last row -------------------------------------------------------------------------

void TUniDBWriter::LogValueNotes() {
    // The zero dates went in as NULL, and fractions the columns do not hold were rounded: said
    // once per column, of the rows the table took. A date stored as no date fails the item in
    // part, as any value the destination holds otherwise than the source gave it.
    if (!FSqlCreator)
        return;
    if (const int64_t ZeroDates = FSqlCreator->ZeroDateCount(); ZeroDates > 0)
        FAlteredValuesText = std::to_string(ZeroDates) +
                             (ZeroDates == 1 ? " value was" : " values were") +
                             " a zero date and went in as NULL: the table holds no date for " +
                             (ZeroDates == 1 ? "it." : "them.");
    // Of the rows the table holds: counted once the rows refused at the last commit are known.
    if (const std::string Nulls = TDBWriteExecutor::NullTextsReport(FSqlCreator->TakeNullTexts());
        !Nulls.empty())
        TLog::GetLogger().Info(Nulls);
    for (const std::string& Line : FSqlCreator->TakeLoadNotes())
        TLog::GetLogger().Log(LogLevelWarn, Line);
}

std::string TUniDBWriter::GetAlteredValuesText() {
    if (std::exchange(FNotesAtReport, false)) {
        if (FSqlCreator)
            FSqlCreator->ConfirmAllRowNotes();
        LogValueNotes();
    }
    return FAlteredValuesText;
}

void TUniDBWriter::Close() {
    FAlteredValuesText.clear();
    FRowsLeftOut = 0;
    FRowsLeftOutText.clear();
    FNotesAtReport = false;
    // Still pending at the end: no row came, and the table is emptied all the same.
    FEmptiedWithoutRows = FEmptiedWithoutRows || (FExecutor && FEmptyPending);
    if (FExecutor) {
        EmptyTableIfPending(/*AtOnce=*/true);
        std::unique_ptr<TDBWriteExecutor> Executor = std::move(FExecutor);
        try {
            Executor->Finish();
        } catch (const EKestrova&) {
            FStoredCount = Executor->GetStoredCount();
            FUncertainCount = Executor->GetUncertainCount();
            LogDiscarded(*Executor);
            Executor->TakeSettledRows(FClosingFailures);
            LogValueNotes();
            const bool Kept = DropHeldEmptying();
            ReleaseReplaceLock();
            if (Kept)
                NoteNotEmptied(StopOrFailure());
            throw;
        }
        FStoredCount = Executor->GetStoredCount();
        FUncertainCount = Executor->GetUncertainCount();
        Executor->TakeSettledRows(FClosingFailures);
        // The last commit holds: every row is in the table but the ones refused at the close,
        // which the loop reports before it asks what went in otherwise.
        FNotesAtReport = true;
        // Rows that matched no row are left out: the item tells them as its failure, not this
        // warning.
        FRowsLeftOut = Executor->GetUnmatchedCount();
        if (FRowsLeftOut > 0)
            FRowsLeftOutText = Executor->MatchReport();
        else
            LogMatchReport(*Executor);
        LogDiscarded(*Executor);
    }
    if (DropHeldEmptying())
        NoteNotEmptied(RunStopSignal().load() != 0
                           ? StopOrFailure()
                           : std::string("as no row of the load was stored"));
    if (std::exchange(FEmptiedWithoutRows, false))
        TLog::GetLogger().Log(LogLevelWarn, "The table " + Creator().GetQualifiedTableName() +
                                                " was emptied (load type replace) and the source "
                                                "gave no rows: the table is now empty.");
    // The last commit is made: the table holds this run's rows alone.
    ReleaseReplaceLock();
    FEmptiedInRun = false;
    AfterExecutor();
}

void TUniDBWriter::LogMatchReport(TDBWriteExecutor& Executor) {
    const std::string Report = Executor.MatchReport();
    if (Report.empty())
        return;
    // A key of several rows changes them all: the item's count alone would not say so.
    TLog::GetLogger().Log(LogLevelWarn, Report);
}

void TUniDBWriter::LogDiscarded(const TDBWriteExecutor& Executor) {
    const int64_t Discarded = Executor.GetDiscardedCount();
    if (Discarded <= 0)
        return;
    // No row failed, yet the table holds fewer: a trigger of the table discarded them.
    TLog::GetLogger().Log(
        LogLevelWarn, "The database did not keep " + std::to_string(Discarded) +
                          " of the rows written to the table " + Creator().GetQualifiedTableName() +
                          " (a trigger of the table discarded them): they are not loaded.");
}

void TUniDBWriter::Flush() {
    // The run is over: the next one replaces the table again.
    FEmptiedInRun = false;
    TDBWriter::Flush();
}

std::string TUniDBWriter::GetDesc() {
    return "To Table: " + Creator().GetQualifiedTableName();
}
