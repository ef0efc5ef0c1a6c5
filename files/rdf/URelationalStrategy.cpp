// The relational view of the triple table: one record per subject, one column per predicate.
#include "files/rdf/URelationalStrategy.h"

#include "core/records/UDataReader.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/db/VirtualQuery.h"

std::string TRelationalStrategy::SubjectFilter() {
    FQuery.ClearParams();
    if (FRdfClass.empty())
        return {};
    FQuery.SetParamText(1, FRdfClass);
    // A literal holding the class's IRI is a text, not the class.
    return " where subject in (select subject from t_spo where object=?1 and object_kind in "
           "('iri','blank'))";
}

void TRelationalStrategy::Prepare() {
    FQuery.Close();
    FQuery.ClearParams();
    // Ordered by the IRI itself: the order statements come in differs between syntaxes and
    // between two writings of one graph.
    FQuery.SetSQL("select distinct predicate from t_spo" + SubjectFilter() + " order by predicate");
    FQuery.Open();
    FColumns.assign(1, "subject");
    FColumnIndex.clear();
    for (; !FQuery.Eof(); FQuery.Next()) {
        if (FColumns.size() % 4096 == 0)
            ThrowIfStopRequested("Reading the predicates of the RDF file");
        // The subject's column and one per predicate: refused as the limit is passed, before
        // the columns are named or any record is built that wide.
        if (FColumns.size() >= static_cast<size_t>(MaxRecordColumnCount)) [[unlikely]] {
            FQuery.Close();
            FColumns.assign(1, "subject");
            FColumnIndex.clear();
            throw EKestrova("The records of " + FFileName + " have more columns than allowed: " +
                            TooManyColumnsReason() + "; the file is not read.");
        }
        // A graph loaded whole before its predicates named columns was not checked as read.
        if (FQuery.ValueText(0).size() > static_cast<size_t>(MaxColumnNameBytes)) [[unlikely]] {
            FQuery.Close();
            const size_t Column = FColumns.size() + 1;
            FColumns.assign(1, "subject");
            FColumnIndex.clear();
            throw EKestrova("The records of " + FFileName + " cannot be read by subject: " +
                            ColumnNameTooLongReason(static_cast<int64_t>(Column)) +
                            "; the file is not read.");
        }
        FColumnIndex.emplace(FQuery.ValueText(0), FColumns.size());
        FColumns.push_back(FQuery.ValueText(0));
    }
    FQuery.Close();
}

int64_t TRelationalStrategy::GetRecordCount() {
    FQuery.Close();
    FQuery.ClearParams();
    std::string Sql = "select count(distinct subject) from t_spo";
    if (!FRdfClass.empty()) {
        Sql += " where object=?1 and object_kind in ('iri','blank')";
        FQuery.SetParamText(1, FRdfClass);
    }
    FQuery.SetSQL(Sql);
    return CountOf();
}

void TRelationalStrategy::Open() {
    FQuery.Close();
    FQuery.ClearParams();
    // The statements of a subject together, each predicate's values in their own order, so that
    // the joined values do not depend on the order of the file, and one statement written twice
    // stands beside its repeat.
    FQuery.SetSQL("select subject, predicate, object, ifnull(object_datatype,''), "
                  "ifnull(graph_name,''), ifnull(object_kind,'') from t_spo" +
                  SubjectFilter() + " order by subject, predicate, object, 6, 4, 5");
    FQuery.Open();
    FLeftOut.Clear();
    FRepeated = 0;
    ReadRecord();
}

void TRelationalStrategy::Close() {
    FHasRecord = false;
    FQuery.Close();
}

void TRelationalStrategy::ReadRecord() {
    FHasRecord = FQuery.Active() && !FQuery.Eof();
    if (!FHasRecord)
        return;
    FRecord.assign(FColumns.size(), std::string());
    FRecord[0] = FQuery.ValueText(0);
    std::string Predicate, Object, Datatype, Graph, Kind;
    bool First = true;
    size_t Statements = 0;
    while (!FQuery.Eof() && FQuery.ValueText(0) == FRecord[0]) {
        if (++Statements % 4096 == 0)
            ThrowIfStopRequested("Reading the statements of a subject of the RDF file");
        const std::string Next = FQuery.ValueText(1);
        const bool SamePredicate = !First && Next == Predicate;
        const std::string NextObject = FQuery.ValueText(2);
        const std::string NextDatatype = FQuery.ValueText(3);
        const std::string NextGraph = FQuery.ValueText(4);
        const std::string NextKind = FQuery.ValueText(5);
        // One statement written twice (two syntaxes keep a repeat or not) is one value, as a
        // graph holds it; the repeats are counted for the log. Objects of one text are other
        // values when their kinds (an IRI, a blank node, a literal), datatypes, language tags or
        // graphs differ.
        const bool Repeated = SamePredicate && NextObject == Object && NextKind == Kind &&
                              NextDatatype == Datatype && NextGraph == Graph;
        First = false;
        Predicate = Next;
        Object = NextObject;
        Datatype = NextDatatype;
        Graph = NextGraph;
        Kind = NextKind;
        FQuery.Next();
        if (Repeated) {
            ++FRepeated;
            continue;
        }
        const auto Found = FColumnIndex.find(Predicate);
        if (Found == FColumnIndex.end())
            continue;
        std::string& Value = FRecord[Found->second];
        const std::string& Title =
            FTitles && Found->second < FTitles->size() ? (*FTitles)[Found->second] : Predicate;
        // A cell counts as one value of the table: each value joining it after the first is
        // one the table does not hold apart.
        if (SamePredicate)
            FLeftOut.Add("values joined with \",\" to another value of their predicate in one "
                         "cell (they cannot be told apart from one value holding commas)",
                         Title);
        if (!Datatype.empty())
            FLeftOut.Add(RdfTaggedLiteralsReason, Datatype);
        if (!Graph.empty())
            FLeftOut.Add("names of the graphs of statements (the rows hold no column for them)",
                         Graph);
        if (SamePredicate)
            Value += ',';
        Value += Object;
    }
}

void TRelationalStrategy::FillValues(std::vector<std::string>& Values) {
    Values = FRecord;
}

void TRelationalStrategy::MoveNext() {
    ReadRecord();
}
