// The database record destination: writes converted rows into a table through a write executor
// chosen per item.
#include "database/readwrite/UUniDBWriter.h"

#include "database/readwrite/UBatchOperateExecutor.h"
#include "platform/text/TextBasics.h"
#include "database/readwrite/UOneByOneExecutor.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tables/USqlCreator.h"

#include <utility>

static void LogDebug(const std::string& Text) {
    TLog::GetLogger().Debug(Text);
}

TUniDBWriter::TUniDBWriter() : FQuery(std::make_unique<db::Query>()) {}

TUniDBWriter::~TUniDBWriter() = default;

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
    FRowCounter = 0;
    FStopFlag = false;
    FEmptyPending = false;
    FEmptied = false;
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
    LogDebug("TUniDBWriter.BeforeWork WriteMethod: " + FWriteMethod);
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
    Executor->SetSqlCreator(&Creator());
    Executor->SetColumnNames(&GetColumnNames());
    Executor->SetRowPosition(&FRowPosition);
    Executor->SetQuery(FQuery.get());
    Executor->Prepare();
    FExecutor = std::move(Executor);
    FEmptyPending = AsciiLower(GetWriteMode()) == "replace";
}

void TUniDBWriter::EmptyTableIfPending() {
    if (!FEmptyPending)
        return;
    FEmptyPending = false;
    EmptyTable();
    FEmptied = true;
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
            throw EConnectionLost("The connection to the database was lost while emptying the "
                                  "table " +
                                  Creator().GetQualifiedTableName() + ": " + Error.what());
        LogDebug(TruncateSql + "\r\n" + Error.what());
    }
    const std::string DeleteSql = Creator().GetDeleteSql();
    try {
        Statement.SetSQL(DeleteSql);
        Statement.Execute();
        // Committed at once: the table must be empty before the first row whatever happens to the
        // rows; a row-by-row executor's transaction goes on after it.
        if (Connection && Connection->InTransaction()) {
            Connection->Commit();
            Connection->StartTransaction();
        }
    } catch (const db::EDatabaseError& Error) {
        const std::string Message = Error.what();
        if (Connection && Connection->ProviderName() == "DBF" &&
            Message.find("Cannot open file") != std::string::npos)
            return;
        throw EKestrova(DeleteSql + "\r\n" + Message);
    }
}

void TUniDBWriter::ApplyDefaultWriteMethod() {
    FWriteMethod = "one_by_one";
}

void TUniDBWriter::CheckColumnTypes() {}

void TUniDBWriter::BeforeExecutor() {}

void TUniDBWriter::AfterExecutor() {}

// ---- Rows ---------------------------------------------------------------------------------------

void TUniDBWriter::Write() {
    if (!FExecutor)
        throw EKestrova("The destination was not opened.");
    // The row counts whether or not it is written, so later rows keep their own numbers.
    EmptyTableIfPending();
    const int64_t RowIndex = FRowCounter++;
    FExecutor->Write(RowIndex);
}

int64_t TUniDBWriter::GetStoredCount() {
    return FExecutor ? FExecutor->GetStoredCount() : FStoredCount;
}

void TUniDBWriter::SetFailureBudget(int64_t Budget) {
    if (FExecutor)
        FExecutor->SetFailureBudget(Budget);
}

void TUniDBWriter::Abort() {
    FEmptyPending = false;
    if (FExecutor) {
        std::unique_ptr<TDBWriteExecutor> Executor = std::move(FExecutor);
        FStoredCount = Executor->GetStoredCount();
        try {
            Executor->Abort();
        } catch (const EKestrova& Error) {
            LogDebug(std::string("Rollback after the failed load: ") + Error.what());
        }
    }
    if (!FEmptied)
        return;
    std::string Count;
    try {
        db::Query Statement(GetConnection());
        Statement.SetSQL("select count(*) from " + Creator().GetQualifiedTableName());
        Statement.Open();
        Count = Statement.Fields(0).AsString();
    } catch (const EKestrova&) {
        // Without the connection the rows committed before the failure are what the table holds.
        Count = std::to_string(FStoredCount);
    }
    TLog::GetLogger().Error("The table " + Creator().GetQualifiedTableName() +
                            " was emptied (load type replace) before the load failed; it now "
                            "holds " +
                            Count + " rows.");
}

bool TUniDBWriter::IsBatchWrite() {
    return FWriteMethod == "batch_operate";
}

std::string TUniDBWriter::GetBatchFailedRows() {
    return FExecutor ? FExecutor->GetFailedRowsText() : std::string();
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
    EmptyTableIfPending();
    FExecutor->Flush();
    FRowCounter = 0;
}

// ---- After the last row -------------------------------------------------------------------------

void TUniDBWriter::Close() {
    if (FExecutor) {
        EmptyTableIfPending();
        std::unique_ptr<TDBWriteExecutor> Executor = std::move(FExecutor);
        try {
            Executor->Finish();
        } catch (const EKestrova&) {
            FStoredCount = Executor->GetStoredCount();
            Executor->TakeSettledRows(FClosingFailures);
            throw;
        }
        FStoredCount = Executor->GetStoredCount();
        Executor->TakeSettledRows(FClosingFailures);
    }
    AfterExecutor();
}

std::string TUniDBWriter::GetDesc() {
    return "To Table: " + Creator().GetQualifiedTableName();
}
