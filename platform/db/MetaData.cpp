// Catalogue rows through the provider.
#include "platform/db/MetaData.h"

#include "platform/db/DbError.h"

namespace db {

MetaData::MetaData(Connection* Conn) {
    SetConnection(Conn);
}

// The connection keeps a plain pointer to each attached client, so it must drop this one before
// the object goes away.
MetaData::~MetaData() {
    if (Conn_)
        Conn_->Detach(this);
}

void MetaData::SetConnection(Connection* Conn) {
    if (Conn == Conn_)
        return;
    // Rows of the old connection are dropped before the switch; setting the same connection again
    // returns earlier and keeps them.
    Close();
    if (Conn_)
        Conn_->Detach(this);
    Conn_ = Conn;
    if (Conn_)
        Conn_->Attach(this);
}

void MetaData::Open() {
    Close();
    if (!Conn_)
        throw EDatabaseError("MetaData has no connection");
    std::unique_ptr<ProviderCursor> Cursor = Conn_->Session().OpenMetaData(Kind_, Restrictions);
    SetFieldDefs(Cursor->Fields());
    // Catalogue results are small: read them whole and release the cursor.
    for (;;) {
        std::unique_ptr<RowBlock> Block = Cursor->Fetch(1000);
        const int64_t Count = Block->RowCount();
        // Blocks_.size() is the index this block gets when it is pushed below, so the rows must be
        // recorded first. After a block of 1000 rows, the next one starts at (1, 0).
        for (int64_t Row = 0; Row < Count; ++Row)
            Rows_.emplace_back(Blocks_.size(), Row);
        if (Count > 0)
            Blocks_.push_back(std::move(Block));
        if (Count == 0 || Cursor->Exhausted())
            break;
    }
    Cursor->Close();
    // Set only after everything was read, so an exception on the way leaves the data set inactive.
    Active_ = true;
    Row_ = 0;
}

void MetaData::Close() {
    Active_ = false;
    Blocks_.clear();
    Rows_.clear();
    Row_ = 0;
    ClearFieldDefs();
}

void MetaData::Next() {
    if (Row_ < Rows_.size())
        ++Row_;
}

bool MetaData::ValueIsNull(int Column) const {
    CheckCurrentRow();
    // Called for its range check, so a bad column throws before the block is asked.
    FieldDefAt(Column);
    const auto& [Block, Row] = Rows_[Row_];
    return Blocks_[Block]->IsNull(Row, Column);
}

std::string MetaData::ValueText(int Column) const {
    CheckCurrentRow();
    FieldDefAt(Column);
    const auto& [Block, Row] = Rows_[Row_];
    return Blocks_[Block]->Text(Row, Column);
}

} // namespace db
