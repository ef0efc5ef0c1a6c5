// The relational view of the triple table: one record per subject, one column per predicate.
#pragma once

#include "files/rdf/URdfDataModeStrategy.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

/// One record per subject (of the class, when one is set), in subject order; a column per
/// distinct predicate and datatype, in the order they first appear in the file. A subject's
/// values for one column are joined with ","; a column it has no value for is empty.
///
/// The view is one grouped query (subject, predicate, datatype, the joined objects) pivoted per
/// subject as it is read, so the record count equals the subject count and the number of
/// predicates is not bounded by the SQL engine's limits on joins or result columns.
class TRelationalStrategy : public TRdfDataModeStrategy {
public:
    using TRdfDataModeStrategy::TRdfDataModeStrategy;

    /// The class IRI filter: subjects that have any statement whose object is exactly this text;
    /// empty for every subject.
    void SetRdfClass(const std::string& ClassIri) { FRdfClass = ClassIri; }
    const std::string& GetRdfClass() const { return FRdfClass; }

    void Prepare() override;
    int64_t GetRecordCount() override;
    void Open() override;
    void Close() override;
    bool Eof() const override { return !FHasRecord; }
    void FillValues(std::vector<std::string>& Values) override;
    void MoveNext() override;

    /// The predicate and datatype of each column after subject.
    const std::vector<std::pair<std::string, std::string>>& GetColumnKeys() const { return FKeys; }

private:
    /// The subject filter and its bound class, appended to a query on t_spo.
    std::string SubjectFilter();
    /// Reads the grouped rows of the next subject into the record.
    void ReadRecord();
    static std::string KeyOf(std::string_view Predicate, std::string_view Datatype);

    std::string FRdfClass;
    std::vector<std::pair<std::string, std::string>> FKeys;
    std::unordered_map<std::string, size_t> FKeyIndex;
    bool FHasRecord = false;
    std::vector<std::string> FRecord;
    std::string FKeyScratch;
};
