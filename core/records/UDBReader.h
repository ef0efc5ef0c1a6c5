// The base of the database record source: a table or a query of one database side.
#pragma once

#include "core/records/UDataReader.h"

#include <cstdint>
#include <string>
#include <vector>

class TLobConvertOptions;

/// Reads a table (source kind "Table") or a query (any other kind). Has a header from the start.
class TDBReader : public TDataReader {
public:
    TDBReader();

    /// The record count field (0 until the source kind knows it).
    int64_t GetRecordCount() override;
    /// The number of column names.
    int GetColumnCount() override;
    /// "From Table: " + [schema + "."] + table, or "From Query: " + the SQL text (a text longer
    /// than 256 bytes shortened to its first 40, "   ......   " and its last 20).
    std::string GetDesc() override;
    /// The product data folder + the table name in lower case + "_bad.csv"; a "/" in the name
    /// becomes "_", so the file stays in that folder.
    std::string GetBadFileName() override;

    /// Rows fetched per request to the database.
    virtual void SetReadBuffer(int Rows) = 0;
    virtual int GetReadBuffer() = 0;

    /// "Table" for a table; any other text for a query.
    std::string FSourceKind;
    /// Large-object export options; not owned; may be null.
    TLobConvertOptions* FLobOptions = nullptr;
    std::string FSql;
    std::string FSchema;
    std::string FTableName;
    int64_t FRecordCount = 0;
    std::vector<std::string> FColumnNames;
};
