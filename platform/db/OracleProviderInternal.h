// The built-in Oracle provider of this folder (libpq to the stand-in server).
#pragma once

#include "platform/db/Provider.h"

#include <memory>

namespace db {

std::unique_ptr<Provider> MakeOracleProvider();

} // namespace db
