// The subject-predicate-object view of the triple table: one record per statement.
#include "files/rdf/USPOStrategy.h"

#include "platform/db/VirtualQuery.h"
#include "platform/db/VirtualTable.h"

#include <algorithm>
#include <numeric>

void TSPOStrategy::Prepare() {
    FColumns = {"subject", "predicate", "object"};
    // A graph's name is a value of its statements: where a file names one, it has its column.
    FWithGraph = FFormat == "nquads";
    for (int64_t Row = 0; !FWithGraph && Row < FTable.StoredRows(); ++Row) {
        const std::optional<std::string>& Graph = FTable.Cell(Row, 3);
        FWithGraph = Graph && !Graph->empty();
    }
    if (FWithGraph)
        FColumns.emplace_back("graph_name");
    FindRepeats();
}

void TSPOStrategy::FindRepeats() {
    // The table's columns: subject, predicate, object, graph_name, object_datatype, object_kind.
    constexpr int TableColumns = 6;
    const int64_t Rows = FTable.StoredRows();
    FRepeated.assign(static_cast<size_t>(Rows), false);
    FRepeatedCount = 0;
    // Rows in the order of their cells, the earlier row first among equal ones: a row equal to
    // the one before it in that order repeats it. A row index each, not a copy of a term.
    std::vector<int64_t> Order(static_cast<size_t>(Rows));
    std::iota(Order.begin(), Order.end(), int64_t{0});
    const auto Compare = [&](int64_t Left, int64_t Right) {
        for (int Column = 0; Column < TableColumns; ++Column) {
            const std::optional<std::string>& A = FTable.Cell(Left, Column);
            const std::optional<std::string>& B = FTable.Cell(Right, Column);
            if (A != B)
                return A < B ? -1 : 1;
        }
        return 0;
    };
    std::sort(Order.begin(), Order.end(), [&](int64_t Left, int64_t Right) {
        const int Sign = Compare(Left, Right);
        return Sign != 0 ? Sign < 0 : Left < Right;
    });
    for (size_t At = 1; At < Order.size(); ++At)
        if (Compare(Order[At - 1], Order[At]) == 0) {
            FRepeated[static_cast<size_t>(Order[At])] = true;
            ++FRepeatedCount;
        }
    FLeftOut.Clear();
    FGraphNames.Clear();
    for (int64_t Row = 0; Row < Rows; ++Row) {
        if (FRepeated[static_cast<size_t>(Row)])
            continue;
        const std::optional<std::string>& Datatype = FTable.Cell(Row, 4);
        if (Datatype && !Datatype->empty())
            FLeftOut.Add(RdfTaggedLiteralsReason, *Datatype);
        const std::optional<std::string>& Graph = FTable.Cell(Row, 3);
        if (Graph && !Graph->empty())
            FGraphNames.Add(RdfGraphNamesNotTakenReason, *Graph);
    }
}

void TSPOStrategy::SkipRepeats() {
    while (FRow < FTable.StoredRows() && FRow < static_cast<int64_t>(FRepeated.size()) &&
           FRepeated[static_cast<size_t>(FRow)])
        ++FRow;
}

int64_t TSPOStrategy::GetRecordCount() {
    return FTable.StoredRows() - FRepeatedCount;
}

void TSPOStrategy::Open() {
    // The query of the other view lets go of its copy of the table.
    FQuery.Close();
    FRow = 0;
    SkipRepeats();
    FIsOpen = true;
}

void TSPOStrategy::Close() {
    FIsOpen = false;
    TRdfDataModeStrategy::Close();
}

bool TSPOStrategy::Eof() const {
    return !FIsOpen || FRow >= FTable.StoredRows();
}

void TSPOStrategy::FillValues(std::vector<std::string>& Values) {
    // The table's columns subject, predicate, object and graph_name lead in this order.
    const size_t Count = FWithGraph ? 4 : 3;
    Values.resize(Count);
    for (size_t Column = 0; Column < Count; ++Column) {
        const std::optional<std::string>& Cell = FTable.Cell(FRow, static_cast<int>(Column));
        // Each value's room is reused from record to record.
        if (Cell)
            Values[Column].assign(*Cell);
        else
            Values[Column].clear();
    }
}

void TSPOStrategy::FillValues(std::vector<std::string>& Values,
                              std::vector<std::string_view>& Lent) {
    constexpr size_t HugeTerm = size_t{1} << 20;
    const size_t Count = FWithGraph ? 4 : 3;
    Values.resize(Count);
    Lent.assign(Count, std::string_view());
    for (size_t Column = 0; Column < Count; ++Column) {
        const std::optional<std::string>& Cell = FTable.Cell(FRow, static_cast<int>(Column));
        if (Cell && Cell->size() > HugeTerm) {
            // The room of an earlier huge term goes too.
            std::string().swap(Values[Column]);
            Lent[Column] = *Cell;
        } else if (Cell) {
            Values[Column].assign(*Cell);
        } else {
            Values[Column].clear();
        }
    }
}

void TSPOStrategy::MoveNext() {
    if (FIsOpen && FRow < FTable.StoredRows()) {
        ++FRow;
        SkipRepeats();
    }
}
