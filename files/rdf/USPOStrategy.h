// The subject-predicate-object view of the triple table: one record per statement.
#pragma once

#include "core/records/UDataReader.h"
#include "files/rdf/URdfDataModeStrategy.h"

#include <vector>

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
    /// The statements that repeat one before them (every column of the table alike): a graph
    /// holds a statement once, and the view passes them over.
    int64_t GetRepeatedCount() const { return FRepeatedCount; }
    /// The literals of the rows this view gives that carry a datatype or a language tag, counted
    /// by it: the view has no column for them. A repeat passed over is counted as such, not here.
    const TLeftOutValues& GetLeftOut() const { return FLeftOut; }
    /// The graph names of the rows this view gives, counted as left out: a load whose columns
    /// take no graph_name adds them to what it left out.
    const TLeftOutValues& GetGraphNames() const { return FGraphNames; }

private:
    /// Marks the rows repeating an earlier row, and counts them.
    void FindRepeats();
    /// Moves from FRow to the first row at or after it that repeats none before it.
    void SkipRepeats();
    /// Per row of the table, whether it repeats an earlier one.
    std::vector<bool> FRepeated;
    int64_t FRepeatedCount = 0;
    TLeftOutValues FLeftOut;
    TLeftOutValues FGraphNames;
    /// Whether the view has the column graph_name.
    bool FWithGraph = false;
    /// The table's row of the current record.
    int64_t FRow = 0;
    bool FIsOpen = false;
};
