// The database record destination: writes converted rows into a table through a write executor
// chosen per item.
#include "database/UUniDBWriter.h"

#include "database/UBatchOperateExecutor.h"
#include "platform/text/TextBasics.h"
#include "database/UOneByOneExecutor.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tables/USqlCreator.h"

#include <utility>

// Writes rows to a table by handing each one to an executor that Open selects and prepares. Open
// must come first: it checks the columns, empties the table in replace mode, prepares the
// statement builder and then the executor. Write numbers the rows, FlushBatch sends buffered ones
// and restarts the numbering, and Close finishes and drops the executor. The query, row values and
// builder are shared with the executor through pointers, so they must stay in place while it
// exists.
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
    FExecutor.reset();
    if (GetColumnNames().empty())
        throw EKestrova("FieldNames is not init.");
    CheckColumnTypes();
    // Stopping here leaves no executor: a later Write raises, FlushBatch does nothing, and Close
    // still runs AfterExecutor.
    if (FStopFlag)
        return;
    // Compared in ASCII lower case, so "Replace" also empties the table. This runs before the
    // executor is prepared because it uses the same query object for its own statements.
    if (AsciiLower(GetWriteMode()) == "replace")
        EmptyTable();
    BeforeExecutor();

    // The write method depends on the builder's column classes, known only once it is prepared.
    Creator().Prepare();
    ApplyDefaultWriteMethod();
    LogDebug("TUniDBWriter.BeforeWork WriteMethod: " + FWriteMethod);
    std::unique_ptr<TDBWriteExecutor> Executor;
    if (FWriteMethod == "batch_operate")
        Executor = std::make_unique<TBatchOperateExecutor>();
    else
        Executor = std::make_unique<TOneByOneExecutor>();
    // The executor needs its row values, builder, column names and query before Prepare, so all
    // four setters come first.
    Executor->SetValues(&FRowValues);
    Executor->SetSqlCreator(&Creator());
    Executor->SetColumnNames(&GetColumnNames());
    Executor->SetQuery(FQuery.get());
    Executor->Prepare();
    // Stored only once Prepare has succeeded; if it throws, FExecutor stays empty and Write
    // refuses to run on a half-prepared executor.
    FExecutor = std::move(Executor);
}

void TUniDBWriter::EmptyTable() {
    db::Connection* Connection = GetConnection();
    const std::string TruncateSql = Creator().GetTruncateSql();
    try {
        FQuery->SetSQL(TruncateSql);
        FQuery->Execute();
        return;
    } catch (const db::EDatabaseError& Error) {
        // A refused truncate is only logged, because the delete below is tried next. Errors of
        // other types are not caught and leave the method.
        LogDebug(TruncateSql + "\r\n" + Error.what());
    }
    const std::string DeleteSql = Creator().GetDeleteSql();
    try {
        FQuery->SetSQL(DeleteSql);
        FQuery->Execute();
        // Committed at once: the executors roll back what they find open, and the table must be
        // empty before the first row whatever happens to the rows.
        if (Connection && Connection->InTransaction())
            Connection->Commit();
    } catch (const db::EDatabaseError& Error) {
        const std::string Message = Error.what();
        // For the DBF provider, a delete that fails because the file cannot be opened is accepted,
        // and Open goes on as if the table were empty. Other delete errors are raised again with
        // the statement in front.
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
    const int64_t RowIndex = FRowCounter++;
    FExecutor->Write(RowIndex);
}

bool TUniDBWriter::IsBatchWrite() {
    return FWriteMethod == "batch_operate";
}

std::string TUniDBWriter::GetBatchFailedRows() {
    // The failure details live in the executor, so they must be read before Close; afterwards the
    // texts are empty and the count is 0.
    return FExecutor ? FExecutor->GetFailedRowsText() : std::string();
}

std::string TUniDBWriter::GetBatchErrorText() {
    return FExecutor ? FExecutor->GetErrorText() : std::string();
}

int64_t TUniDBWriter::GetBatchErrorCount() {
    return FExecutor ? FExecutor->GetFailedCount() : 0;
}

void TUniDBWriter::FlushBatch() {
    if (!FExecutor)
        return;
    FExecutor->Flush();
    // Row numbers are relative to the last flush: after 500 rows and a successful flush, the next
    // row is 0 again. If Flush throws, this line is skipped and the numbering goes on.
    FRowCounter = 0;
}

// ---- After the last row -------------------------------------------------------------------------

void TUniDBWriter::Close() {
    if (FExecutor) {
        // Taken out of the member first, so the executor is gone even when Finish throws and a
        // second Close does not finish it twice. The batch executor does no work in Finish, so its
        // buffered rows must already have been sent through FlushBatch.
        std::unique_ptr<TDBWriteExecutor> Executor = std::move(FExecutor);
        Executor->Finish();
    }
    AfterExecutor();
}

std::string TUniDBWriter::GetDesc() {
    return "To Table: " + Creator().GetQualifiedTableName();
}
