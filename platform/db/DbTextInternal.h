// Name and identifier text helpers shared by the modules of platform/db (not for other folders).
#pragma once

#include <string>
#include <string_view>

namespace db {

/// Whether two names are equal ignoring letter case (field, parameter and table names).
bool SameNameIgnoringCase(std::string_view Left, std::string_view Right);

/// The text with its letters in upper case.
std::string UpperText(std::string_view Text);

/// The name in double quotes, an inner double quote doubled: a quoted SQL identifier.
std::string QuoteIdentifier(std::string_view Name);

} // namespace db
