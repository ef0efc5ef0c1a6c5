// The subject-predicate-object view of the triple table: one record per statement.
#include "files/rdf/USPOStrategy.h"

#include "platform/db/VirtualQuery.h"

void TSPOStrategy::Prepare() {
    FColumns = {"subject", "predicate", "object"};
    if (FFormat == "nquads")
        FColumns.emplace_back("graph_name");
}

std::string TSPOStrategy::ColumnList() const {
    return FFormat == "nquads" ? "subject,predicate,object,graph_name" : "subject,predicate,object";
}

int64_t TSPOStrategy::GetRecordCount() {
    FQuery.Close();
    FQuery.ClearParams();
    FQuery.SetSQL("select count(1) from t_spo");
    return CountOf();
}

void TSPOStrategy::Open() {
    FQuery.Close();
    FQuery.ClearParams();
    FQuery.SetSQL("select " + ColumnList() + " from t_spo order by rowid");
    FQuery.Open();
}

bool TSPOStrategy::Eof() const {
    return !FQuery.Active() || FQuery.Eof();
}

void TSPOStrategy::FillValues(std::vector<std::string>& Values) {
    Values.resize(static_cast<size_t>(FQuery.FieldCount()));
    for (int Column = 0; Column < FQuery.FieldCount(); ++Column)
        Values[static_cast<size_t>(Column)] = FQuery.ValueText(Column);
}

void TSPOStrategy::MoveNext() {
    FQuery.Next();
}
