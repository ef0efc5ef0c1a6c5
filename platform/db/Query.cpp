// Queries: parameters, execution, array execution, and reading rows block by block.
#include "platform/db/Query.h"

#include "platform/db/DbError.h"
#include "platform/db/OracleErrors.h"
#include "platform/db/OracleSql.h"

namespace db {

/// The query's parameters in the order of a statement's bind names.
class Query::ParamBinds : public BindSource {
public:
    // Names are looked up once here, so Value goes straight from a parameter index to its Param.
    // The pointers lead into Items, which must outlive this object and keep its parameters in
    // place.
    ParamBinds(Params& Items, const std::vector<std::string>& Names) {
        for (const std::string& Name : Names) {
            Param* Item = Items.FindParam(Name);
            if (!Item)
                throw MakeOracleError("ORA-01008", "not all variables bound",
                                      "no parameter " + Name);
            Order_.push_back(Item);
        }
    }
    BindValue Value(size_t ParamIndex, int64_t Element) const override {
        const ParamValue& Item = Order_[ParamIndex]->ValueAt(Element);
        switch (Item.Kind) {
        case ParamValueKind::Null:
            return BindValue{};
        case ParamValueKind::Text:
            return BindValue{BindValue::Kind::Text, Item.Text()};
        case ParamValueKind::Bytes:
            return BindValue{BindValue::Kind::Bytes, Item.Text()};
        }
        return BindValue{};
    }

private:
    std::vector<Param*> Order_;
};

Query::Query(Connection* Conn) {
    SetConnection(Conn);
}

Query::~Query() {
    // The cursor is closed before the statement it came from goes, and both while the query is
    // still attached to its connection.
    Close();
    DropStatement();
    if (Conn_)
        Conn_->Detach(this);
}

void Query::SetConnection(Connection* Conn) {
    if (Conn == Conn_)
        return;
    Close();
    DropStatement();
    if (Conn_)
        Conn_->Detach(this);
    Conn_ = Conn;
    if (Conn_)
        Conn_->Attach(this);
}

void Query::SetSQL(std::string_view Sql) {
    // The same text changes nothing: an open result stays open and the wish to prepare is kept. A
    // caller that wants the statement run afresh calls Close first.
    if (Sql == Sql_)
        return;
    Close();
    DropStatement();
    WantPrepared_ = false;
    Sql_.assign(Sql);
    Params_.Assign(FindBindNames(Sql_));
}

EDatabaseError UnboundVariableError(const std::string& Name, std::string_view Sql) {
    return MakeOracleError("ORA-01008", "not all variables bound",
                           "Nothing sets the bind variable :" + Name +
                               " of the statement: " + RedactSecrets(Sql));
}

void Query::RequireBoundParams() const {
    if (const Param* Unbound = Params_.FirstUnbound())
        throw UnboundVariableError(Unbound->Name(), Sql_);
}

void Query::SetFetchRows(int Rows) {
    if (Rows < 1)
        throw EDatabaseError("FetchRows must be at least 1, not " + std::to_string(Rows));
    FetchRows_ = Rows;
}

// Creates the provider's statement at its first use. WantPrepared_ outlives that statement: after
// a move to another connection, the next call here creates the statement there and prepares it
// again.
ProviderStatement& Query::Statement() {
    if (!Conn_)
        throw EDatabaseError("Query has no connection");
    ProviderConnection& Session = Conn_->Session();
    if (!Statement_) {
        if (Sql_.empty())
            throw EDatabaseError("Query has no SQL text");
        Statement_ = Session.CreateStatement(Sql_);
    }
    if (WantPrepared_ && !Statement_->Prepared())
        Statement_->Prepare();
    return *Statement_;
}

void Query::DropStatement() {
    if (!Statement_)
        return;
    // Statement_ is empty from here on, whatever Unprepare does.
    std::unique_ptr<ProviderStatement> Old = std::move(Statement_);
    try {
        Old->Unprepare();
    } catch (const EDatabaseError&) {
        // The connection is gone; so is the prepared statement.
    }
    // A started execution ends with its statement, which still reads the binds.
    Old.reset();
    PendingBinds_.reset();
}

void Query::Prepare() {
    WantPrepared_ = true;
    Statement();
}

void Query::Unprepare() {
    // With the flag still on, Statement() would prepare the statement again at its next use.
    WantPrepared_ = false;
    if (Statement_)
        Statement_->Unprepare();
}

bool Query::Prepared() const {
    return Statement_ && Statement_->Prepared();
}

void Query::Execute() {
    ProviderStatement& Item = Statement();
    // Open returns at once on an active query, so an open row-returning statement is not run a
    // second time by Execute.
    if (Item.ReturnsRows()) {
        Open();
        return;
    }
    Close();
    ParamBinds Binds(Params_, Item.ParamNames());
    RowsAffected_ = Item.Execute(Binds);
}

void Query::Execute(int64_t Iters, int64_t Offset) {
    // The range must lie within the array: with an array size of 5, Offset 2 and Iters 3 pass, as
    // 2 + 3 = 5, and Iters 4 is refused. The check comes first, so a refused call leaves an open
    // result untouched.
    if (Iters < 1 || Offset < 0 || Offset + Iters > Params_.ArraySize())
        throw EDatabaseError("Array execution of " + std::to_string(Iters) + " elements from " +
                             std::to_string(Offset) + " exceeds the array size " +
                             std::to_string(Params_.ArraySize()));
    ProviderStatement& Item = Statement();
    Close();
    ParamBinds Binds(Params_, Item.ParamNames());
    // Zero first, so that a run that throws does not leave the count of an earlier one.
    RowsAffected_ = 0;
    RowsAffected_ = Item.ExecuteArray(Binds, Iters, Offset);
}

int64_t Query::ExecuteEach(int64_t Iters, int64_t Offset, int64_t MaxFailures,
                           std::vector<RowFailure>& Failures) {
    if (Iters < 1 || Offset < 0 || Offset + Iters > Params_.ArraySize())
        throw EDatabaseError("Execution of " + std::to_string(Iters) + " elements from " +
                             std::to_string(Offset) + " exceeds the array size " +
                             std::to_string(Params_.ArraySize()));
    ProviderStatement& Item = Statement();
    if (Item.ReturnsRows())
        throw EDatabaseError("A query must be opened, not executed");
    Close();
    ParamBinds Binds(Params_, Item.ParamNames());
    RowsAffected_ = 0;
    return Item.ExecuteEach(Binds, Iters, Offset, MaxFailures, Failures);
}

const std::vector<int64_t>& Query::EachRowsAffected() const {
    static const std::vector<int64_t> None;
    return Statement_ ? Statement_->EachRowsChanged() : None;
}

void Query::StartExecute(int64_t Iters, int64_t Offset) {
    if (PendingBinds_)
        throw EDatabaseError("An array execution is still waiting for its outcome");
    if (Iters < 1 || Offset < 0 || Offset + Iters > Params_.ArraySize())
        throw EDatabaseError("Array execution of " + std::to_string(Iters) + " elements from " +
                             std::to_string(Offset) + " exceeds the array size " +
                             std::to_string(Params_.ArraySize()));
    ProviderStatement& Item = Statement();
    Close();
    RowsAffected_ = 0;
    // Held by the query and not on the stack, as the provider may still read the binds after this
    // call has returned. While set, it also marks the execution as pending.
    PendingBinds_ = std::make_unique<ParamBinds>(Params_, Item.ParamNames());
    Item.StartArray(*PendingBinds_, Iters, Offset);
}

void Query::PrepareExecute(int64_t Iters, int64_t Offset) {
    // Elements StartExecute would refuse are left for it to report.
    if (PendingBinds_ || !Statement_ || Iters < 1 || Offset < 0 ||
        Offset + Iters > Params_.ArraySize())
        return;
    ParamBinds Binds(Params_, Statement_->ParamNames());
    Statement_->PrepareArray(Binds, Iters, Offset);
}

void Query::StreamExecute(int64_t Iters, int64_t Offset) {
    // Elements StartExecute would refuse are left for it to report.
    if (PendingBinds_ || Iters < 1 || Offset < 0 || Offset + Iters > Params_.ArraySize())
        return;
    ProviderStatement& Item = Statement();
    Close();
    ParamBinds Binds(Params_, Item.ParamNames());
    Item.StreamArray(Binds, Iters, Offset);
}

void Query::DropStream() {
    if (Statement_)
        Statement_->DropStream();
}

bool Query::SetLongStreams(bool On) {
    // Turned off also on a connection that is gone: the statement is not prepared again for it.
    if (!On)
        return Statement_ && Statement_->SetLongStreams(false);
    return Statement().SetLongStreams(true);
}

bool Query::StreamOpen() const {
    return Statement_ && Statement_->StreamOpen();
}

void Query::RestartStream() {
    if (Statement_)
        Statement_->RestartStream();
}

int64_t Query::EndStream() {
    if (!Statement_)
        throw EDatabaseError("No stream is open");
    RowsAffected_ = Statement_->EndStream();
    return RowsAffected_;
}

void Query::DropPreparedExecute() {
    if (Statement_)
        Statement_->DropPreparedArray();
}

int64_t Query::FinishExecute() {
    if (!PendingBinds_)
        throw EDatabaseError("No array execution is waiting for its outcome");
    // Frees the binds whether FinishArray returns or throws. Without it a failed execution would
    // stay pending and StartExecute would refuse the next one.
    struct Release {
        std::unique_ptr<ParamBinds>& Binds;
        ~Release() { Binds.reset(); }
    } Done{PendingBinds_};
    RowsAffected_ = Statement_->FinishArray();
    return RowsAffected_;
}

void Query::Open() {
    if (Active())
        return;
    ProviderStatement& Item = Statement();
    if (!Item.ReturnsRows())
        throw EDatabaseError("SQL statement doesn't return rows");
    ParamBinds Binds(Params_, Item.ParamNames());
    // -1 stands for no count and makes RecordCount fall back to RowsRead_, while 0 is the real
    // count of an empty result.
    CountedRows_ = Options.QueryRecCount ? Item.CountRows(Binds) : -1;
    CursorOptions Cursor;
    Cursor.FirstFetch = FetchRows_;
    Cursor.AheadAtOnce = Options.ReadAheadAtOpen;
    Cursor.TrimFixedChar = Options.TrimFixedChar;
    Cursor.Whole = Options.SmallResult;
    Cursor_ = Item.Open(Binds, Cursor);
    SetFieldDefs(Cursor_->Fields());
    Blocks_.clear();
    // Close does not reset FirstBlockRow_, which a UniDirectional read may have left above 0, so
    // it must be done here before the first block comes in.
    FirstBlockRow_ = 0;
    BlockIndex_ = 0;
    RowInBlock_ = 0;
    RowsRead_ = 0;
    RowsAffected_ = 0;
    // The first block is read at once, so Eof is right straight after Open: a result without rows
    // starts at its end.
    AtEof_ = !FetchBlock();
}

int64_t Query::CountRows() {
    ProviderStatement& Item = Statement();
    ParamBinds Binds(Params_, Item.ParamNames());
    return Item.CountRows(Binds);
}

std::vector<FieldDef> Query::Describe() {
    return Statement().Describe();
}

// Appends the next block that has rows and makes its first row current; false means that the
// result has no more. Next calls it when the current row is the last one held.
bool Query::FetchBlock() {
    if (Cursor_ && Conn_)
        Conn_->CheckAvailable();
    while (Cursor_) {
        std::unique_ptr<RowBlock> Block = Cursor_->Fetch(FetchRows_);
        if (Cursor_->Exhausted()) {
            // Every row is here: release the server's cursor at once.
            Cursor_->Close();
            Cursor_.reset();
            // Keeps Active() true now that the cursor is gone. The block just fetched may hold the
            // last rows, so it is still handled below.
            Exhausted_ = true;
        }
        // An empty block alone is not the end: the loop asks again while there is a cursor, and
        // stops once the last fetch has released it.
        if (Block->RowCount() == 0)
            continue;
        RowsRead_ += Block->RowCount();
        if (Options.UniDirectional && !Blocks_.empty()) {
            // The dropped rows are added up so that RecNo goes on counting: with blocks of 25 rows
            // this becomes 25 at the second block, whose first row is number 26.
            for (const auto& Passed : Blocks_)
                FirstBlockRow_ += Passed->RowCount();
            // The row just passed stays readable until the query moves on again.
            Passed_ = std::move(Blocks_.back());
            Blocks_.clear();
        }
        Blocks_.push_back(std::move(Block));
        BlockIndex_ = Blocks_.size() - 1;
        RowInBlock_ = 0;
        return true;
    }
    return false;
}

// Keeps Statement_ and RowsAffected_, so the statement can be opened again and the last count
// still be read. A cursor that fails to close does not stop the rest from being reset.
void Query::Close() {
    if (Cursor_) {
        try {
            Cursor_->Close();
        } catch (const EDatabaseError&) {
            // Closing a result that the server lost already.
        }
        Cursor_.reset();
    }
    Exhausted_ = false;
    Blocks_.clear();
    Passed_.reset();
    AtEof_ = true;
    RowsRead_ = 0;
    CountedRows_ = -1;
    ClearFieldDefs();
}

bool Query::Eof() const {
    return AtEof_;
}

void Query::First() {
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    // Going back is a mere change of position while the first block is held; the blocks fetched
    // since stay, and the cursor goes on from where it was.
    if (!Blocks_.empty() && FirstBlockRow_ == 0) {
        BlockIndex_ = 0;
        RowInBlock_ = 0;
        AtEof_ = false;
        return;
    }
    if (Blocks_.empty() && !Cursor_)
        return;
    // Rows already passed are gone: read the result again.
    Close();
    Open();
}

void Query::Next() {
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    if (AtEof_)
        return;
    // The cheapest step comes first: the next row of this block, then the next block held (after
    // First went back), then a fetch. At the end the position stays on the last row and AtEof_
    // alone tells that it was passed.
    if (RowInBlock_ + 1 < Blocks_[BlockIndex_]->RowCount()) {
        ++RowInBlock_;
        return;
    }
    if (BlockIndex_ + 1 < Blocks_.size()) {
        ++BlockIndex_;
        RowInBlock_ = 0;
        return;
    }
    if (!FetchBlock())
        AtEof_ = true;
}

int64_t Query::RecNo() const {
    if (AtEof_ || Blocks_.empty())
        return 0;
    // With blocks of 25 rows held from the start, BlockIndex_ 1 and RowInBlock_ 4 give 0 + 25 + 4
    // + 1 = 30.
    int64_t Row = FirstBlockRow_;
    for (size_t Index = 0; Index < BlockIndex_; ++Index)
        Row += Blocks_[Index]->RowCount();
    return Row + RowInBlock_ + 1;
}

int64_t Query::RecordCount() {
    if (CountedRows_ >= 0)
        return CountedRows_;
    return RowsRead_;
}

const RowBlock& Query::CurrentBlock() const {
    CheckCurrentRow();
    return *Blocks_[BlockIndex_];
}

bool Query::ValueIsNull(int Column) const {
    FieldDefAt(Column);
    return CurrentBlock().IsNull(RowInBlock_, Column);
}

std::string Query::ValueText(int Column) const {
    FieldDefAt(Column);
    return CurrentBlock().Text(RowInBlock_, Column);
}

bool Query::ValueView(int Column, std::string_view& View, bool& Null) const {
    FieldDefAt(Column);
    const RowBlock& Block = CurrentBlock();
    Null = Block.IsNull(RowInBlock_, Column);
    // A null gives an empty view and true, so the caller must look at Null to tell it from an
    // empty text.
    if (Null) {
        View = {};
        return true;
    }
    return Block.TextView(RowInBlock_, Column, View);
}

std::string Query::ValueBytes(int Column) const {
    FieldDefAt(Column);
    return CurrentBlock().Bytes(RowInBlock_, Column);
}

void Query::ConnectionClosing() {
    // Conn_ and WantPrepared_ stay set, so the query can be used again on the same connection and
    // is then prepared again if it was before.
    Close();
    DropStatement();
}

void Query::ConnectionDestroyed() {
    // The objects are destroyed without Close or Unprepare, as there is no connection left to
    // call; the cursor goes before its statement.
    Cursor_.reset();
    Statement_.reset();
    Exhausted_ = false;
    Blocks_.clear();
    Passed_.reset();
    AtEof_ = true;
    // Null keeps the destructor and SetConnection from calling Detach on a connection that no
    // longer exists.
    Conn_ = nullptr;
}

} // namespace db
