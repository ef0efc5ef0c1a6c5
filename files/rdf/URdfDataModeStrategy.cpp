// The views of the triple table: the common base of the subject-predicate-object view and the
// relational view, and the names made from IRIs for their columns.
#include "files/rdf/URdfDataModeStrategy.h"

#include "core/options/source/URdfSourceOptions.h"
#include "platform/db/VirtualQuery.h"
#include "platform/db/VirtualTable.h"

#include <charconv>

// Carries the steps that views of the triple table share, driving a derived view through its own
// Open, Eof, FillValues and MoveNext. Pages and counts both go through the one borrowed query, so
// a count closes whatever was being read from it.
TRdfDataModeStrategy::TRdfDataModeStrategy(const std::string& Format,
                                           std::vector<std::string>& Columns,
                                           std::vector<std::vector<std::string>>& PageRows,
                                           db::VirtualTable& Table, db::VirtualQuery& Query)
    : FFormat(Format), FColumns(Columns), FPageRows(PageRows), FTable(Table), FQuery(Query) {}

TRdfDataModeStrategy::~TRdfDataModeStrategy() = default;

void TRdfDataModeStrategy::OpenPage(int Rows) {
    FPageRows.clear();
    Open();
    // Eof is tested before each row, so a view of 3 records asked for 10 gives 3 rows.
    for (int Row = 0; Row < Rows && !Eof(); ++Row) {
        FPageRows.emplace_back();
        FillValues(FPageRows.back());
        MoveNext();
    }
    Close();
}

void TRdfDataModeStrategy::Close() {
    FQuery.Close();
}

void TRdfDataModeStrategy::FillValues(std::vector<std::string>& Values,
                                      std::vector<std::string_view>& Lent) {
    FillValues(Values);
    // A view with null data tells the caller to take that column's text from Values.
    Lent.assign(Values.size(), std::string_view());
}

// Runs the query as it stands, so its SQL must be set beforehand.
int64_t TRdfDataModeStrategy::CountOf() {
    FQuery.Open();
    int64_t Count = 0;
    if (!FQuery.Eof() && FQuery.FieldCount() > 0) {
        const std::string Text = FQuery.ValueText(0);
        const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Count);
        // from_chars stops quietly at the first non-digit: "12a" yields 12 without an error, and
        // only the End test turns it into 0.
        if (Error != std::errc() || End != Text.data() + Text.size())
            Count = 0;
    }
    FQuery.Close();
    return Count;
}

std::string RdfColumnName(const std::string& Predicate) {
    std::string Name = RdfLocalName(Predicate);
    for (char& C : Name)
        if (C == '-' || C == '.')
            C = '_';
    std::string Lower = Name;
    for (char& C : Lower)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    // "Group" becomes "as_group", while "First-Name" keeps its case as "First_Name".
    if (Lower == "group" || Lower == "index" || Lower == "from")
        return "as_" + Lower;
    return Name;
}
