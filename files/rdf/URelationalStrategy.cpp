// The relational view of the triple table: one record per subject, one column per predicate.
#include "files/rdf/URelationalStrategy.h"

#include "platform/db/VirtualQuery.h"

std::string TRelationalStrategy::KeyOf(std::string_view Predicate, std::string_view Datatype) {
    std::string Key(Predicate);
    Key += '\0';
    Key += Datatype;
    return Key;
}

std::string TRelationalStrategy::SubjectFilter() {
    FQuery.ClearParams();
    if (FRdfClass.empty())
        return {};
    FQuery.SetParamText(1, FRdfClass);
    return " where subject in (select subject from t_spo where object=?1)";
}

void TRelationalStrategy::Prepare() {
    FQuery.Close();
    FQuery.ClearParams();
    // Columns in the order their predicate and datatype first appear in the file.
    const std::string Sql = "select predicate, ifnull(object_datatype,''), min(rowid) as first_row "
                            "from t_spo" +
                            SubjectFilter() +
                            " group by predicate, ifnull(object_datatype,'') order by first_row";
    FQuery.SetSQL(Sql);
    FQuery.Open();
    FColumns.assign(1, "subject");
    FKeys.clear();
    FKeyIndex.clear();
    for (; !FQuery.Eof(); FQuery.Next()) {
        std::string Predicate = FQuery.ValueText(0);
        std::string Datatype = FQuery.ValueText(1);
        FKeyIndex.emplace(KeyOf(Predicate, Datatype), FKeys.size() + 1);
        FColumns.push_back(Predicate);
        FKeys.emplace_back(std::move(Predicate), std::move(Datatype));
    }
    FQuery.Close();
}

int64_t TRelationalStrategy::GetRecordCount() {
    FQuery.Close();
    FQuery.ClearParams();
    std::string Sql = "select count(distinct subject) from t_spo";
    if (!FRdfClass.empty()) {
        Sql += " where object=?1";
        FQuery.SetParamText(1, FRdfClass);
    }
    FQuery.SetSQL(Sql);
    return CountOf();
}

void TRelationalStrategy::Open() {
    FQuery.Close();
    FQuery.ClearParams();
    // One row per subject, predicate and datatype, grouped in subject order (the grouping's own
    // sort serves the order); the rows of a subject become one record in ReadRecord.
    const std::string Sql = "select subject, predicate, ifnull(object_datatype,''), "
                            "group_concat(object) from t_spo" +
                            SubjectFilter() +
                            " group by subject, predicate, ifnull(object_datatype,'') "
                            "order by subject";
    FQuery.SetSQL(Sql);
    FQuery.Open();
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
    while (!FQuery.Eof() && FQuery.ValueText(0) == FRecord[0]) {
        FKeyScratch = KeyOf(FQuery.ValueText(1), FQuery.ValueText(2));
        if (const auto Found = FKeyIndex.find(FKeyScratch); Found != FKeyIndex.end())
            FRecord[Found->second] = FQuery.ValueText(3);
        FQuery.Next();
    }
}

void TRelationalStrategy::FillValues(std::vector<std::string>& Values) {
    Values = FRecord;
}

void TRelationalStrategy::MoveNext() {
    ReadRecord();
}
