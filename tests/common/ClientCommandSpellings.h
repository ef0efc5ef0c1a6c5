// Every spelling of every client command the script splitter knows, generated from its own table:
// the whole word, the shortest abbreviation and one between, so that a command added to the table
// or given an abbreviation joins the tests by itself.
#pragma once

#include "platform/db/Script.h"

#include <ostream>
#include <string>
#include <vector>

namespace clientcommands {

struct Spelling {
    const db::ClientCommandWord* Command;
    /// Upper case, as a user may write it in any case.
    std::string Written;
};

inline void PrintTo(const Spelling& Item, std::ostream* Out) {
    *Out << Item.Written << " (" << Item.Command->Word << ")";
}

inline const std::vector<Spelling>& Spellings() {
    static const std::vector<Spelling> Items = [] {
        std::vector<Spelling> List;
        for (const db::ClientCommandWord& Command : db::ClientCommandWords()) {
            const std::string Whole = Command.Word;
            List.push_back({&Command, Whole});
            if (Command.Shortest >= Whole.size())
                continue;
            List.push_back({&Command, Whole.substr(0, Command.Shortest)});
            const size_t Middle = (Command.Shortest + Whole.size()) / 2;
            if (Middle > Command.Shortest && Middle < Whole.size())
                List.push_back({&Command, Whole.substr(0, Middle)});
        }
        return List;
    }();
    return Items;
}

/// A test name: the spelling, its symbols as words, then the command where abbreviated.
inline std::string SpellingName(const Spelling& Item) {
    std::string Name;
    for (const char Ch : Item.Written)
        Name += Ch == '@'   ? std::string("At")
                : Ch == '!' ? std::string("Bang")
                : Ch == '$' ? std::string("Dollar")
                            : std::string(1, Ch);
    if (Item.Written != Item.Command->Word)
        Name += std::string("_of_") + Item.Command->Word;
    return Name;
}

/// Whether the command is written glued to its argument ("@child.sql", "!ls").
inline bool IsGlued(const Spelling& Item) {
    return Item.Written == "@" || Item.Written == "@@" || Item.Written == "!" ||
           Item.Written == "$";
}

} // namespace clientcommands
