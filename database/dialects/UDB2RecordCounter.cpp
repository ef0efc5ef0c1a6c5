// The DB2 server version, read once, that decides whether the data-access layer may count a
// query's rows.
#include "database/dialects/UDB2RecordCounter.h"

#include "platform/db/Query.h"

TDB2RecordCounter::TDB2RecordCounter(db::Connection* Connection)
    : FQuery(std::make_unique<db::Query>(Connection)) {}

TDB2RecordCounter::~TDB2RecordCounter() = default;

const std::string& TDB2RecordCounter::GetVersion() {
    if (!FVersion) {
        FQuery->SetSQL("select VERSIONNUMBER from sysibm.sysversions");
        FQuery->Open();
        std::string Version;
        if (!FQuery->Eof() && FQuery->FieldCount() > 0)
            Version = FQuery->ValueText(0);
        FQuery->Close();
        FVersion = Version;
    }
    return *FVersion;
}

bool TDB2RecordCounter::AllowsQueryRecordCount() {
    const std::string& Version = GetVersion();
    return Version.empty() || Version[0] != '6';
}
