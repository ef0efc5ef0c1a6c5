// Appender that keeps time-stamped lines in memory, trimmed to a byte capacity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/ULogAppender.h"

/// Keeps "yyyy-mm-dd hh:mm:ss:zzz" + tab + line entries. Every 1001st append (with Capacity above
/// 0) cuts the text to "......" + its tail so that it is at most Capacity bytes; a UTF-8 character
/// is never cut in half (the cut moves forward to the next character start).
class TMemoryLogAppender : public TLogAppender {
public:
    /// Stored lines, oldest first.
    std::vector<std::string> Lines;
    /// Appends since the last trim check.
    uint32_t AppendCount = 0;
    /// Limit of the stored text in bytes (line breaks included); 0 never trims.
    uint32_t Capacity = 0;

    void Append(const std::string& Line) override;
    /// The stored lines, each ended by CR LF.
    std::string GetText() const;
    /// Removes every line; AppendCount keeps its value.
    void Clear();

private:
    void Trim();
};
