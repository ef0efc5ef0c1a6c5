// Where a row came from in its source, for the messages that name a row.
#pragma once

#include <cstdint>
#include <string>

/// The source position of a row: its 1-based first line in a text source (-1 for sources without
/// lines), its 1-based record number, and for a source of several parts where the row stands
/// ("sheet Staff, row 7"; empty for others); a text source also gives the row's last line (a
/// record over several lines), so that its bytes can be found again.
struct TRowPosition {
    int64_t Line = -1;
    int64_t Record = 0;
    std::string Place;
    int64_t LastLine = -1;
};

/// "line 7, record 5", "sheet Staff, row 7, record 5", or "record 5" for a source without lines:
/// the same words as the text reader's own rejects.
inline std::string RowPositionText(const TRowPosition& Position) {
    std::string Text = "record " + std::to_string(Position.Record);
    if (Position.Line >= 0)
        Text = "line " + std::to_string(Position.Line) + ", " + Text;
    if (!Position.Place.empty())
        Text = Position.Place + ", " + Text;
    return Text;
}
