// The relational view of the triple table: one record per subject, one column per predicate.
#pragma once

#include "core/records/UDataReader.h"
#include "files/rdf/URdfDataModeStrategy.h"

#include <string>
#include <unordered_map>
#include <vector>

/// One record per subject (of the class, when one is set), in subject order; a column per
/// distinct predicate, in the order of the predicates' IRIs, so that one graph gives the same
/// columns whatever its syntax and the order of its statements. A literal's datatype or language
/// tag does not part one predicate into several columns. A subject's values for one column are
/// joined with "," in their own order (a value repeated with the same datatype or tag once); a
/// column it has no value for is empty. What the rows cannot hold is counted in the account: the
/// cells that join several values (their values can no longer be told apart), the datatypes and
/// language tags of literals and the names of graphs.
///
/// The view is one query of the statements in subject order pivoted per subject as it is read,
/// so the record count equals the subject count and the number of predicates is not bounded by
/// the SQL engine's limits on joins or result columns.
class TRelationalStrategy : public TRdfDataModeStrategy {
public:
    using TRdfDataModeStrategy::TRdfDataModeStrategy;

    /// The class IRI filter: subjects that have any statement whose object is the IRI or blank node
    /// of exactly this text (a literal of it is no class);
    /// empty for every subject.
    void SetRdfClass(const std::string& ClassIri) { FRdfClass = ClassIri; }
    const std::string& GetRdfClass() const { return FRdfClass; }
    /// The file the statements come from, named when its subjects have too many predicates.
    void SetFileName(const std::string& FileName) { FFileName = FileName; }

    /// Fills the columns: the subject, then one per predicate. Raises EKestrova as soon as the
    /// predicates make more columns than a record may have.
    void Prepare() override;
    int64_t GetRecordCount() override;
    void Open() override;
    void Close() override;
    bool Eof() const override { return !FHasRecord; }
    void FillValues(std::vector<std::string>& Values) override;
    void MoveNext() override;
    /// What the records read since Open leave out.
    const TLeftOutValues& GetLeftOut() const { return FLeftOut; }
    /// The statements read since Open that repeat one read before them (subject, predicate,
    /// object, its kind, datatype or tag, and graph alike): a graph holds a statement once.
    int64_t GetRepeatedCount() const { return FRepeated; }
    /// Titles of the columns by predicate, named in the account.
    void SetColumnTitles(const std::vector<std::string>* Titles) { FTitles = Titles; }

private:
    /// The subject filter and its bound class, appended to a query on t_spo.
    std::string SubjectFilter();
    /// Reads the statements of the next subject into the record.
    void ReadRecord();

    std::string FRdfClass;
    std::string FFileName;
    std::unordered_map<std::string, size_t> FColumnIndex;
    bool FHasRecord = false;
    std::vector<std::string> FRecord;
    TLeftOutValues FLeftOut;
    int64_t FRepeated = 0;
    const std::vector<std::string>* FTitles = nullptr;
};
