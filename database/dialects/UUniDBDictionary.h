// The dictionary over the data-access layer's metadata: tables and views of a schema, the caption.
#pragma once

#include "database/dialects/UDBDictionary.h"

/// Lists tables and views through the metadata component and gives the logon's caption.
class TUniDBDictionary : public TDBDictionary {
public:
    /// GetLogonDescription of the connection ("user@server:port:database", empty parts left out).
    std::string GetConnectionCaption() const override;
    /// GetObjectList(Schema, "TABLE").
    TTextList GetTables(const std::string& Schema) override;
    /// GetObjectList(Schema, "VIEW").
    TTextList GetViews(const std::string& Schema) override;
    /// Every TABLE_NAME of the metadata kind "Tables" with TABLE_SCHEMA = NormalizeObjectName of
    /// the schema and TABLE_TYPE = Kind, in the order the metadata gives them. A metadata error is
    /// raised again as EKestrova with the same text.
    virtual TTextList GetObjectList(const std::string& Schema, const std::string& Kind);

    /// Whether the data-access layer may count the rows of the statement (the dialect's answer).
    bool SupportsQueryRecCount(const std::string& Sql) const;
};
