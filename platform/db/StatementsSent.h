// How many statements the program has sent to its databases.
#pragma once

#include <cstdint>

namespace db {

/// Grows with each statement sent on any connection of the program (a query, a change, a
/// transaction's control, a preparation). What a catalogue read told at one count is still what
/// the program left there while the count stays.
uint64_t StatementsSent();

} // namespace db
