// The subject-predicate-object view of the triple table: one record per statement.
#pragma once

#include "files/rdf/URdfDataModeStrategy.h"

/// Columns subject, predicate, object, and graph_name for an N-Quads file; statements in file
/// order.
class TSPOStrategy : public TRdfDataModeStrategy {
public:
    using TRdfDataModeStrategy::TRdfDataModeStrategy;

    void Prepare() override;
    int64_t GetRecordCount() override;
    void Open() override;
    bool Eof() const override;
    void FillValues(std::vector<std::string>& Values) override;
    void MoveNext() override;

private:
    std::string ColumnList() const;
};
