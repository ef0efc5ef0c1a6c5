// Name and identifier text helpers shared by the modules of platform/db.
#include "platform/db/DbTextInternal.h"

#include <cctype>

namespace db {

bool SameNameIgnoringCase(std::string_view Left, std::string_view Right) {
    if (Left.size() != Right.size())
        return false;
    for (size_t Pos = 0; Pos < Left.size(); ++Pos)
        if (std::tolower(static_cast<unsigned char>(Left[Pos])) !=
            std::tolower(static_cast<unsigned char>(Right[Pos])))
            return false;
    return true;
}

std::string UpperText(std::string_view Text) {
    std::string Result(Text);
    for (char& Ch : Result)
        Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
    return Result;
}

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
