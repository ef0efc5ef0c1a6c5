// The Oracle form of the database destination: array DML for appending and replacing, row by row
// otherwise, and no BFILE columns.
#pragma once

#include "database/readwrite/UUniDBWriter.h"

/// The destination that the database side makes for an "Oracle" connection.
class TOracleWriter : public TUniDBWriter {
public:
    /// "batch_operate" for the write mode (any case) "append" or "replace" of a table whose
    /// written columns hold no binary large object; "one_by_one" otherwise.
    static std::string WriteMethodFor(const std::string& WriteMode, bool BinaryLob);

protected:
    /// WriteMethodFor the write mode and the prepared builder's columns.
    void ApplyDefaultWriteMethod() override;
    /// A destination column of database type "BFILE" sets the stop flag and raises "BFILE is not
    /// supported now.": nothing is written.
    void CheckColumnTypes() override;
    /// Raises, naming the column, for a declared date format of a DATE or TIMESTAMP column that
    /// names no day (TDateValueFormat::NamesNoDay): nothing is written.
    void CheckFormatsNameTheDay();
    /// Raises, naming the table and its rows, when a table other than this one that holds rows
    /// refers to it with ON DELETE CASCADE, SET NULL or SET DEFAULT: emptying this one would
    /// empty or change that one too.
    void CheckDeleteKeepsOtherTables() override;
};
