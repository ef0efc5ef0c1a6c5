// Helpers shared by the number-format parser and the value formatter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NumFormatInternal {

/// ASCII lower case; other bytes (UTF-8 included) stay.
std::string LowerAscii(std::string_view Text);
/// Equality without regard to ASCII letter case.
bool SameTextAscii(std::string_view A, std::string_view B);
/// Rounds half away from zero, kept as a double so that values beyond 64 bits stay whole.
double RoundHalfAwayFloat(double X);

} // namespace NumFormatInternal
