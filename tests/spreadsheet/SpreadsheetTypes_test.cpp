// Guards the cell text: texts on both sides of the in-place limit keep their bytes through copies,
// moves and reassignments (also from a part of themselves), and cells copied or moved take it
// along.
#include "spreadsheet/model/SpreadsheetTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sizes around the 15 bytes kept in place, a NUL inside and non-ASCII bytes.
const std::vector<std::string> Texts = {"",
                                        "a",
                                        std::string("a\0b", 3),
                                        "fourteen bytes",
                                        "fifteen bytes!!",
                                        "sixteen bytes!!!",
                                        "\xC3\xA4\xC3\xB6\xC3\xBC and more than fifteen bytes",
                                        std::string(70000, 'w')};

// The size check is an ASSERT, which leaves this helper but not its caller, so the byte
// comparisons run only on texts of equal length. Comparing as std::string covers the bytes after
// an inner NUL, and the last check reads the terminator at index size().
void ExpectText(const TsCellText& AText, const std::string& AExpected) {
    ASSERT_EQ(AText.size(), AExpected.size());
    EXPECT_EQ(AText.empty(), AExpected.empty());
    EXPECT_EQ(std::string(AText), AExpected);
    EXPECT_TRUE(AText == AExpected);
    EXPECT_EQ(AText.c_str()[AText.size()], '\0');
}

TEST(TsCellText, KeepsEveryTextThroughCopiesMovesAndReassignments) {
    for (const std::string& Text : Texts) {
        SCOPED_TRACE(Text.size());
        TsCellText A(Text);
        ExpectText(A, Text);
        TsCellText Copy(A);
        ExpectText(Copy, Text);
        TsCellText Moved(std::move(Copy));
        ExpectText(Moved, Text);
        ExpectText(Copy, ""); // NOLINT(bugprone-use-after-move): a moved-from text is empty
        // Every text replaces every other, so the target passes from in place to beyond the limit,
        // back again, and between equal sizes, by copy, by move and from a plain string.
        for (const std::string& Other : Texts) {
            TsCellText B(Other);
            B = A;
            ExpectText(B, Text);
            TsCellText C(Other);
            C = TsCellText(Text);
            ExpectText(C, Text);
            C = Other;
            ExpectText(C, Other);
        }
        // Assigning a text to itself must not release or clear the bytes it is about to copy.
        A = A;
        ExpectText(A, Text);
    }
}

TEST(TsCellText, TakesAPartOfItself) {
    for (const std::string& Text : Texts) {
        SCOPED_TRACE(Text.size());
        for (size_t Skip :
             {size_t(0), std::min<size_t>(1, Text.size()), Text.size() / 2, Text.size()}) {
            TsCellText A(Text);
            // The view points into A's own storage, so the assignment must not overwrite or free
            // those bytes before it has taken them. With 70000 bytes and a Skip of 35000, the new
            // text is the second half of the buffer being replaced; a Skip of the full size leaves
            // an empty text.
            A = A.view().substr(Skip);
            ExpectText(A, Text.substr(Skip));
        }
    }
}

TEST(TsCellText, ComparesAndPrintsLikeItsText) {
    const TsCellText Short("abc"), Long("a text of more than fifteen bytes");
    EXPECT_EQ(Short, "abc");
    EXPECT_EQ(Short, std::string("abc"));
    EXPECT_NE(Short, "abd");
    EXPECT_NE(Short, "ab");
    EXPECT_EQ(Long, TsCellText(std::string("a text of more than fifteen bytes")));
    EXPECT_NE(Long, Short);
    std::ostringstream Out;
    Out << Short << '|' << Long;
    EXPECT_EQ(Out.str(), "abc|a text of more than fifteen bytes");
}

TEST(TsCellText, TravelsWithItsCell) {
    for (const std::string& Text : Texts) {
        TCell Cell(3, 4);
        Cell.ContentType = ckText;
        Cell.UTF8StringValue = Text;
        // The run goes along to show that the formatting is copied together with the text.
        Cell.SetRichTextParams({{1, 2, -1}});
        TCell Copy(Cell);
        EXPECT_EQ(Copy.UTF8StringValue, Text);
        EXPECT_EQ(Copy.RichTextParams().size(), 1u);
        TCell Assigned;
        Assigned = Cell;
        EXPECT_EQ(Assigned.UTF8StringValue, Text);
        // The move comes last because the copies above still read Cell.
        TCell Moved(std::move(Cell));
        EXPECT_EQ(Moved.UTF8StringValue, Text);
        EXPECT_EQ(Moved.Row, 3u);
        EXPECT_EQ(Moved.Col, 4u);
    }
}

} // namespace
