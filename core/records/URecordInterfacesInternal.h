// Helpers shared by the record source and destination modules of core (not for other folders).
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

/// The readable class name of a dynamic type ("TUniDBReader"), for description texts.
std::string ClassNameOf(const std::type_info& Type);

/// A whole decimal integer text (optional sign) as a number; anything else raises EKestrova
/// "'<text>' is not a valid integer value".
int64_t TextToInteger(const std::string& Text);
