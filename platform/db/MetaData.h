// Catalogue rows of a connection by kind: "Tables", "Columns", "Indexes", "IndexColumns".
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"

#include <memory>
#include <string>
#include <vector>

namespace db {

class RowBlock;

/// Catalogue rows of one kind, filtered by restrictions (empty or missing ones don't filter):
/// - "Tables": TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE ("TABLE" or "VIEW");
/// restrictions
///   TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE (TABLE_CATALOG is accepted and ignored);
/// - "Columns": TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_POSITION, DATA_TYPE
/// (the Oracle
///   type name), DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE (1, or 0 for NOT NULL),
///   DEFAULT_VALUE; restrictions TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME;
/// - "Indexes": TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG, INDEX_SCHEMA, INDEX_NAME,
/// UNIQUE (1 or 0);
///   restrictions TABLE_SCHEMA, TABLE_NAME, INDEX_NAME;
/// - "IndexColumns": TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG, INDEX_SCHEMA,
/// INDEX_NAME,
///   COLUMN_NAME, COLUMN_POSITION, SORT_ORDER ("ASC"/"DESC"); restrictions TABLE_SCHEMA,
///   TABLE_NAME, INDEX_NAME.
/// Names compare exactly (Oracle names are stored in upper case). Rows come ordered by schema,
/// table and position. An unknown kind raises EDatabaseError "Unknown metadata kind \"X\"".
class MetaData : public DataSet, private ConnectionClient {
public:
    explicit MetaData(Connection* Conn = nullptr);
    ~MetaData() override;

    void SetConnection(Connection* Conn);
    Connection* GetConnection() const { return Conn_; }
    void SetMetaDataKind(std::string Kind) { Kind_ = std::move(Kind); }
    const std::string& MetaDataKind() const { return Kind_; }
    /// Restriction values by name (names compare ignoring case).
    OptionMap Restrictions;
    void SetRestriction(const std::string& Name, std::string Value) {
        Restrictions[Name] = std::move(Value);
    }

    void Open() override;
    void Close() override;
    bool Active() const override { return Active_; }
    bool Eof() const override { return Row_ >= Rows_.size(); }
    void First() override { Row_ = 0; }
    void Next() override;
    int64_t RecNo() const override { return Eof() ? 0 : static_cast<int64_t>(Row_) + 1; }
    int64_t RecordCount() override { return static_cast<int64_t>(Rows_.size()); }

    bool ValueIsNull(int Column) const override;
    std::string ValueText(int Column) const override;

private:
    void ConnectionClosing() override { Close(); }
    void ConnectionDestroyed() override {
        Close();
        Conn_ = nullptr;
    }

    Connection* Conn_ = nullptr;
    std::string Kind_;
    bool Active_ = false;
    std::vector<std::unique_ptr<RowBlock>> Blocks_;
    std::vector<std::pair<size_t, int64_t>> Rows_; // block, row within block
    size_t Row_ = 0;
};

} // namespace db
