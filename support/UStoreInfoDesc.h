// One entry of a keyed recent list: when it was stored, the file holding the item, and its key.
#pragma once

#include <string>

/// Stored as the line SaveTime + "|" + FileName + "|" + Key.
class TStoreInfoDesc {
public:
    /// When the entry was stored ("yyyy-mm-dd hh:nn:ss" for the logon history).
    std::string SaveTime;
    /// Full path of the file holding the stored item.
    std::string FileName;
    /// Text that identifies the item (for logons, the connection's description).
    std::string Key;

    /// The line form. SaveTime and FileName must not contain "|" (Key may: it is the last field).
    std::string ToLine() const;
    /// Empties the fields; a non-empty line is split at "|" after trimming (SplitString) and gives
    /// SaveTime, FileName and Key (everything after the second "|"). Missing fields stay empty.
    void FromLine(const std::string& Line);
    /// Whether the line has all three fields.
    static bool IsCompleteLine(const std::string& Line);
};
