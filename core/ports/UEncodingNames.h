// Whether an encoding named in a session is one the file layer can read and write: the check
// that the file layer registers at start-up.
#pragma once

#include <functional>
#include <string>

using TEncodingNameCheck = std::function<bool(const std::string&)>;

/// Registers the check and returns the one it replaces (empty at first).
TEncodingNameCheck SetEncodingNameCheck(TEncodingNameCheck Check);
/// Whether the name (a key or a display name of the list) is a known encoding; true while no
/// check is registered.
bool IsKnownEncodingSetting(const std::string& Name);
