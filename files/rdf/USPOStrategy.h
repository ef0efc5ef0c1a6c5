// The subject-predicate-object view of the triple table: one record per statement.
#pragma once

#include "files/rdf/URdfDataModeStrategy.h"

/// Columns subject, predicate, object, and graph_name for an N-Quads file or a file whose
/// statements name a graph (JSON-LD); statements in file order, read from the table itself: a huge
/// term is not copied into a query's database first.
class TSPOStrategy : public TRdfDataModeStrategy {
public:
    using TRdfDataModeStrategy::TRdfDataModeStrategy;

    void Prepare() override;
    int64_t GetRecordCount() override;
    void Open() override;
    void Close() override;
    bool Eof() const override;
    void FillValues(std::vector<std::string>& Values) override;
    /// A huge term (past 1 MiB) is lent as the table holds it, not copied.
    void FillValues(std::vector<std::string>& Values, std::vector<std::string_view>& Lent) override;
    void MoveNext() override;

private:
    /// Whether the view has the column graph_name.
    bool FWithGraph = false;
    /// The table's row of the current record.
    int64_t FRow = 0;
    bool FIsOpen = false;
};
