// Identifier text helpers shared by the modules of platform/db.
#include "platform/db/DbTextInternal.h"

namespace db {

std::string QuoteIdentifier(std::string_view Name) {
    std::string Result = "\"";
    for (char Ch : Name) {
        if (Ch == '"')
            Result += '"';
        Result += Ch;
    }
    return Result + "\"";
}

} // namespace db
