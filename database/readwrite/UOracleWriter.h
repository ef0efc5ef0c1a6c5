// The Oracle form of the database destination: array DML for appending and replacing, row by row
// otherwise, and no BFILE columns.
#pragma once

#include "database/readwrite/UUniDBWriter.h"

/// The destination that the database side makes for an "Oracle" connection.
class TOracleWriter : public TUniDBWriter {
protected:
    /// "batch_operate" when the prepared builder found no binary large-object column and the write
    /// mode (any case) is "append" or "replace"; "one_by_one" otherwise.
    void ApplyDefaultWriteMethod() override;
    /// A destination column of database type "BFILE" sets the stop flag and raises "BFILE is not
    /// supported now.": nothing is written.
    void CheckColumnTypes() override;
    /// Raises, naming the table and its rows, when a table other than this one that holds rows
    /// refers to it with ON DELETE CASCADE, SET NULL or SET DEFAULT: emptying this one would
    /// empty or change that one too.
    void CheckDeleteKeepsOtherTables() override;
};
