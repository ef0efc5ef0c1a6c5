// Guards the shared texts of a workbook past the bound held in memory: once they pass it, they move
// to a temporary file and each reads back as it was added, formatting runs included, while the
// memory they take stays under the bound whatever their size.
#include "spreadsheet/xlsx/SharedStringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TEntry {
    std::string Text;
    TsRichTextParams Runs;
};

std::vector<TEntry> Entries() {
    return {
        {"", {}},
        {"ID", {}},
        {std::string(300, 'x'), {}},
        {"bold \xC3\xA9t\xC3\xA9", {{1, 2, -1}, {6, 3, -1}}},
        {"", {}},
        {std::string(5000, 'y') + "\n\t\r", {}},
        {"last", {{1, 4, 0}}},
    };
}

} // namespace

TEST(SharedStringTable, TextsReadBackAsAddedOnEitherSideOfTheSpillBound) {
    struct TCase {
        const char* Name;
        uint64_t Bound;
        bool Spills;
    };
    const TCase Cases[] = {
        {"never spilled", 0, false},
        {"bound above every text", 1 << 20, false},
        {"first byte spills", 1, true},
        {"spills in the middle", 350, true},
        {"spills on the last text", 5310, true},
    };
    const std::vector<TEntry> Added = Entries();
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TsSharedStringTable Table;
        Table.SetSpillBytes(Case.Bound);
        uint64_t TextBytes = 0;
        for (const TEntry& Entry : Added) {
            Table.Add(Entry.Text, Entry.Runs);
            TextBytes += Entry.Text.size();
        }
        Table.Trim();
        EXPECT_EQ(Table.IsSpilled(), Case.Spills);
        // Reading out of order, twice, moves nothing.
        TsSharedStringTable Moved(std::move(Table));
        ASSERT_EQ(Moved.Count(), Added.size());
        for (int Round = 0; Round < 2; ++Round)
            for (size_t Index = Added.size(); Index-- > 0;) {
                SCOPED_TRACE(Index);
                EXPECT_EQ(Moved.Text(Index), Added[Index].Text);
                const std::span<const TsRichTextParam> Runs = Moved.RichText(Index);
                EXPECT_EQ(TsRichTextParams(Runs.begin(), Runs.end()), Added[Index].Runs);
            }
        // The texts in memory: all of them, or none once spilled.
        if (Case.Spills)
            EXPECT_LT(Moved.Bytes(), TextBytes);
        else
            EXPECT_GE(Moved.Bytes(), TextBytes);
        // Texts added after reading back land after the others.
        Moved.Add("after", {});
        EXPECT_EQ(Moved.Text(Added.size()), "after");
        EXPECT_EQ(Moved.Text(2), Added[2].Text);
        Moved.Clear();
        EXPECT_EQ(Moved.Count(), 0u);
        EXPECT_FALSE(Moved.IsSpilled());
    }
}
