// Identifier text helpers shared by the modules of platform/db (not for other folders).
#pragma once

#include "platform/text/TextBasics.h"

#include <string>
#include <string_view>

namespace db {

/// The name in double quotes, an inner double quote doubled: a quoted SQL identifier.
std::string QuoteIdentifier(std::string_view Name);

} // namespace db
