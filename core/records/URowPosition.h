// Where a row came from in its source, for the messages that name a row.
#pragma once

#include <cstdint>
#include <string>

/// The source position of a row: its 1-based first line in a text source (-1 for sources without
/// lines) and its 1-based record number.
struct TRowPosition {
    int64_t Line = -1;
    int64_t Record = 0;
};

/// "line 7, record 5", or "record 5" for a source without lines: the same words as the text
/// reader's own rejects.
inline std::string RowPositionText(const TRowPosition& Position) {
    std::string Text = "record " + std::to_string(Position.Record);
    if (Position.Line >= 0)
        Text = "line " + std::to_string(Position.Line) + ", " + Text;
    return Text;
}
