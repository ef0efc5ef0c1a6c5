// The Oracle form of the database destination: array DML for appending and replacing, row by row
// otherwise, and no BFILE columns.
#include "database/readwrite/UOracleWriter.h"

#include "platform/text/TextBasics.h"

#include "platform/base/Error.h"
#include "tables/USqlCreator.h"

void TOracleWriter::ApplyDefaultWriteMethod() {
    const std::string Mode = AsciiLower(GetWriteMode());
    const bool Appends = Mode == "append" || Mode == "replace";
    FWriteMethod = Appends && !Creator().HasBinaryLob() ? "batch_operate" : "one_by_one";
}

void TOracleWriter::CheckColumnTypes() {
    if (!Creator().HasFieldDBType("BFILE"))
        return;
    FStopFlag = true;
    throw EKestrova("BFILE is not supported now.");
}
