// The dictionary over the data-access layer's metadata: tables and views of a schema, the caption.
#include "database/dialects/UUniDBDictionary.h"

#include "database/dialects/UDBHelper.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/MetaData.h"
#include "tables/UTableInfo.h"

#include <exception>

// Answers questions about a schema's objects from the connection's metadata: the table and view
// listings differ only in the type word they hand to one shared query, which runs anew on each
// call. The caption alone copes with having no connection, and is then empty.
std::string TUniDBDictionary::GetConnectionCaption() const {
    const db::Connection* Conn = GetConnection();
    if (!Conn)
        return {};
    return GetLogonDescription(Conn->Username(), Conn->Server(), Conn->Port(), Conn->Database());
}

TTextList TUniDBDictionary::GetTables(const std::string& Schema) {
    return GetObjectList(Schema, "TABLE");
}

TTextList TUniDBDictionary::GetViews(const std::string& Schema) {
    return GetObjectList(Schema, "VIEW");
}

TTextList TUniDBDictionary::GetObjectList(const std::string& Schema, const std::string& Kind) {
    TTextList Names;
    try {
        db::MetaData Meta(&Connection());
        Meta.SetMetaDataKind("Tables");
        // Narrows the listing by the connection's own database as well as by schema and type.
        Meta.SetRestriction("TABLE_CATALOG", Connection().Database());
        Meta.SetRestriction("TABLE_SCHEMA", NormalizeObjectName(Schema));
        Meta.SetRestriction("TABLE_TYPE", Kind);
        Meta.Open();
        // A schema without matches is at Eof at once and gives an empty list, not an error.
        for (; !Meta.Eof(); Meta.Next())
            Names.Add(Meta.FieldByName("TABLE_NAME").AsString());
    } catch (const std::exception& Error) {
        // Names gathered before the failure are dropped, so a caller never takes a partial list
        // for a whole one.
        throw EKestrova(Error.what());
    }
    return Names;
}

bool TUniDBDictionary::SupportsQueryRecCount(const std::string& Sql) const {
    return DBHelper().SupportsQueryRecCount(GetConnection(), Sql);
}
