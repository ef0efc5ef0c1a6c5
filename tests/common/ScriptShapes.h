// Scripts of a chosen size in the shapes a split into statements must handle in one pass, for the
// split's tests and its benchmark alike.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace scriptshapes {

/// Before, then Piece again and again until the text holds at least Bytes bytes.
inline std::string Repeated(const std::string& Piece, size_t Bytes,
                            const std::string& Before = "") {
    std::string Text = Before;
    Text.reserve(Bytes + Piece.size());
    while (Text.size() < Bytes)
        Text += Piece;
    return Text;
}

struct ScriptShape {
    const char* Name;
    /// The script of about Bytes bytes.
    std::string (*Make)(size_t Bytes);
};

/// The shape's name, for test output.
inline void PrintTo(const ScriptShape& Shape, std::ostream* Out) {
    *Out << Shape.Name;
}

/// Many short lines of inserts, one long line of divisions, a line of many statements, client
/// commands, PL/SQL blocks ended by "/" lines.
inline const std::vector<ScriptShape>& ScriptShapes() {
    static const std::vector<ScriptShape> Shapes = {
        {"Inserts",
         [](size_t Bytes) { return Repeated("insert into t values (1, 'a');\n", Bytes); }},
        {"OneLineOfDivisions",
         [](size_t Bytes) { return Repeated("1 / 2 / ", Bytes, "select ") + ";"; }},
        {"OneLineOfStatements",
         [](size_t Bytes) { return Repeated("select 1 from dual; ", Bytes); }},
        {"ClientCommands",
         [](size_t Bytes) { return Repeated("set echo on\nprompt it's\n", Bytes); }},
        {"Blocks", [](size_t Bytes) { return Repeated("begin\n  null;\nend;\n/\n", Bytes); }},
    };
    return Shapes;
}

} // namespace scriptshapes
