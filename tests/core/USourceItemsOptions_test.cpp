// Guards the table lists of many-table sessions: the comma-separated list text with its quoting
// rules, the older keys Tables, Collections and TableMaps, and the errors of a broken TableMaps.
#include "core/options/sets/USourceItemsOptions.h"

#include "platform/base/Error.h"
#include "tests/core/DestTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;
using Items = std::vector<std::string>;

namespace {

TEST(ItemListText, ReadsCommasQuotesAndUnquotedBlanks) {
    struct Case {
        const char* Text;
        Items Expected;
    };
    // Inside quotation marks a comma belongs to the name and a doubled mark stands for one. A mark
    // that is never closed takes the rest of the text, and empty places between or after commas
    // are dropped: "EMP,,DEPT," gives two names, not four.
    const Case Cases[] = {
        {"EMP,\"MY TABLE\"", {"EMP", "MY TABLE"}},
        // Without quotation marks a blank separates too.
        {"EMP,MY TABLE", {"EMP", "MY", "TABLE"}},
        {"  EMP , DEPT  ", {"EMP", "DEPT"}},
        {"\"A,B\",\"say \"\"hi\"\"\"", {"A,B", "say \"hi\""}},
        {"\"open", {"open"}},
        {"EMP,,DEPT,", {"EMP", "DEPT"}},
        {"", {}},
        {"SCHÉMA.TÄBLE", {"SCHÉMA.TÄBLE"}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        EXPECT_EQ(ParseItemListText(Item.Text), Item.Expected);
    }
}

TEST(ItemListText, QuotesOnlyWhatNeedsIt) {
    // A blank, comma, tab or quotation mark inside a name calls for quoting; EMP has none and
    // stays bare.
    EXPECT_EQ(ComposeItemListText({"EMP", "MY TABLE", "A,B", "say \"hi\"", "TAB\tBED"}),
              "EMP,\"MY TABLE\",\"A,B\",\"say \"\"hi\"\"\",\"TAB\tBED\"");
    EXPECT_EQ(ComposeItemListText({}), "");
    // Composing and parsing must be inverse, or names would change between saving and loading. The
    // name ending in a quotation mark is the hard case, since its own mark sits right before the
    // closing one.
    const Items Tricky = {"EMP", "MY TABLE", "A,B", "say \"hi\"", "x\"", "Ünï cödé"};
    EXPECT_EQ(ParseItemListText(ComposeItemListText(Tricky)), Tricky);
}

class SourceItemsOptionsTest : public ::testing::Test {
protected:
    // Lines go under the section header and bring their own line ends. A new options object per
    // call keeps items of an earlier case out, and errors pass through to the caller, which the
    // broken TableMaps test needs.
    Items Load(const std::string& Lines) {
        WriteFile(Session, "[Unload]\r\n" + Lines);
        TSourceItemsOptions Options;
        Options.LoadFromFile(Session, "Unload");
        return Options.SelectedItems;
    }

    TempDir Dir;
    // Initialized from Dir, so it must stay declared after it.
    std::string Session = Dir.File("task.ula");
};

TEST_F(SourceItemsOptionsTest, RoundTripsNamesWithBlanks) {
    TSourceItemsOptions Saved;
    Saved.SetItems({"EMP", "MY TABLE"});
    Saved.SaveToFile(Session, "Unload");
    EXPECT_EQ(desttest::SectionLines(Session, "Unload"),
              std::vector<std::string>{"SelectedItems=EMP,\"MY TABLE\""});
    TSourceItemsOptions Loaded;
    Loaded.LoadFromFile(Session, "Unload");
    EXPECT_EQ(Loaded.SelectedItems, (Items{"EMP", "MY TABLE"}));
    EXPECT_TRUE(Loaded.SameAs(Saved));
    // The same names in another order make a different list.
    Loaded.SelectedItems = {"MY TABLE", "EMP"};
    EXPECT_FALSE(Loaded.SameAs(Saved));
}

TEST_F(SourceItemsOptionsTest, OlderKeysAreReadInTurnWhileNoItemIsFound) {
    struct Case {
        const char* Lines;
        Items Expected;
    };
    // The order is SelectedItems, Tables, Collections, TableMaps, and a key that is present but
    // empty lets the next one be tried. TableMaps holds flag#name entries parted by "|", and only
    // those with a true flag are kept: 1#EMP|0#DEPT|1#BONUS gives EMP and BONUS. The flag may also
    // be a word or -1, and a trailing "|" adds no entry.
    const Case Cases[] = {
        {"SelectedItems=A\r\nTables=B\r\n", {"A"}},
        {"SelectedItems=\r\nTables=B,C\r\nCollections=D\r\n", {"B", "C"}},
        {"Collections=D\r\nTableMaps=1#E\r\n", {"D"}},
        {"TableMaps=1#EMP|0#DEPT|1#BONUS\r\n", {"EMP", "BONUS"}},
        {"TableMaps=True#EMP|false#DEPT|-1#BONUS|\r\n", {"EMP", "BONUS"}},
        {"Other=1\r\n", {}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Lines);
        EXPECT_EQ(Load(Item.Lines), Item.Expected);
    }
}

TEST_F(SourceItemsOptionsTest, BrokenTableMapsFailTheLoad) {
    struct Case {
        const char* Lines;
        const char* Message;
    };
    // The second text has a last entry without "#", so it has a flag at index 0 but no name at
    // index 1, the index in the message.
    const Case Cases[] = {
        {"TableMaps=maybe#EMP\r\n", "'maybe' is not a valid boolean value"},
        {"TableMaps=1#EMP|1\r\n", "List index out of bounds (1)"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Lines);
        try {
            Load(Item.Lines);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EKestrova& Error) {
            EXPECT_STREQ(Error.what(), Item.Message);
        }
    }
}

} // namespace
