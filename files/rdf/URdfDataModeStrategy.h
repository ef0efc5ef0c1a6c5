// The views of the triple table: the common base of the subject-predicate-object view and the
// relational view, and the names made from IRIs for their columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class VirtualTable;
class VirtualQuery;
} // namespace db

/// Why a view leaves out the datatypes and language tags of literals.
inline constexpr char RdfTaggedLiteralsReason[] =
    "datatypes and language tags of literals (the rows hold no column for them)";
/// Why a load leaves out the graph names of statements: its columns take no graph_name.
inline constexpr char RdfGraphNamesNotTakenReason[] =
    "names of the graphs of statements (no column of the load takes graph_name)";

/// A view of t_spo as records. It works on the file struct's table, query and lists, owning none
/// of them. Every text that comes from the data (predicates, classes) reaches the SQL as a bound
/// value, never inside the SQL text.
class TRdfDataModeStrategy {
public:
    TRdfDataModeStrategy(const std::string& Format, std::vector<std::string>& Columns,
                         std::vector<std::vector<std::string>>& PageRows, db::VirtualTable& Table,
                         db::VirtualQuery& Query);
    virtual ~TRdfDataModeStrategy();

    /// Fills the column names.
    virtual void Prepare() = 0;
    /// The number of records of the view; 0 for an empty table.
    virtual int64_t GetRecordCount() = 0;
    /// The first Rows records into the page rows (one text per column); the view is closed after.
    virtual void OpenPage(int Rows);
    /// Opens the view over every record, positioned on the first.
    virtual void Open() = 0;
    virtual void Close();

    /// Whether the view has run past its last record (also when it is closed).
    virtual bool Eof() const = 0;
    /// The texts of the current record, one per column.
    virtual void FillValues(std::vector<std::string>& Values) = 0;
    /// The same, but a view's column whose text the view lends as it holds it has its text in
    /// Lent (valid until the table changes) and none in Values; the others have no data in
    /// Lent. The base lends none.
    virtual void FillValues(std::vector<std::string>& Values, std::vector<std::string_view>& Lent);
    /// Moves to the next record.
    virtual void MoveNext() = 0;

protected:
    /// The first column of the first row as an integer; 0 when there is none or it is no number.
    int64_t CountOf();

    const std::string& FFormat;
    std::vector<std::string>& FColumns;
    std::vector<std::vector<std::string>>& FPageRows;
    db::VirtualTable& FTable;
    db::VirtualQuery& FQuery;
};

/// The SQL column alias a predicate would have by its name: its local name with "-" and "."
/// turned into "_", and the words group, index and from (any letter case) prefixed with "as_".
/// The views themselves use generated aliases and keep these names for titles only.
std::string RdfColumnName(const std::string& Predicate);
