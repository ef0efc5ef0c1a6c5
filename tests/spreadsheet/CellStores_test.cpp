// Guards the row/column stores: enumerators over rectangles in both directions (checked against
// a brute-force walk), deleting rows and columns under records without moving them in memory,
// merged-range edits and exchanges, formula replacement, and the cell-format equality rule.
#include "spreadsheet/model/CellStores.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using TPositions = std::vector<std::pair<uint32_t, uint32_t>>;

// Drains a copy of the enumerator, reading the current record only after MoveNext returned true.
// Each walk in these tests thus also checks that an exhausted enumerator has no current record and
// stays exhausted.
TPositions Walk(TsCellEnumerator E) {
    TPositions Result;
    while (E.MoveNext())
        Result.emplace_back(E.GetCurrent()->Row, E.GetCurrent()->Col);
    EXPECT_EQ(E.GetCurrent(), nullptr) << "no current record after the end";
    EXPECT_FALSE(E.MoveNext()) << "the end stays the end";
    return Result;
}

void Fill(TsCells& Cells, const TPositions& Positions) {
    for (const auto& [Row, Col] : Positions)
        Cells.AddCell(Row, Col);
}

TEST(CellStores, EnumeratorsFollowKeyOrder) {
    TsCells Cells(nullptr);
    // Added out of order on purpose, so key order (row first, then column) can be told apart from
    // insertion order.
    Cells.AddCell(5, 1);
    Cells.AddCell(2, 9);
    Cells.AddCell(2, 3);
    EXPECT_EQ(Walk(Cells.GetEnumerator()), (TPositions{{2, 3}, {2, 9}, {5, 1}}));
    EXPECT_EQ(Walk(Cells.GetRangeEnumerator(0, 0, UINT32_MAX, UINT32_MAX, true)),
              (TPositions{{5, 1}, {2, 9}, {2, 3}}));
    // Corners (5,9) and (2,1) must be normalised to rows 2 to 5 and columns 1 to 9, the same
    // rectangle as on the other side.
    EXPECT_EQ(Walk(Cells.GetRangeEnumerator(5, 9, 2, 1)),
              Walk(Cells.GetRangeEnumerator(2, 1, 5, 9)))
        << "corners in either order";

    TsCells Row(nullptr);
    // Columns 3 and 7 sit just outside 4 to 6 on row 2, while (1,5) and (3,5) fit the columns but
    // not the row, so a missing bound on either axis shows up.
    Fill(Row, {{1, 5}, {2, 3}, {2, 4}, {2, 6}, {2, 7}, {3, 5}});
    EXPECT_EQ(Walk(Row.GetRowEnumerator(2, 4, 6)), (TPositions{{2, 4}, {2, 6}}));
    EXPECT_EQ(Walk(Row.GetReverseRowEnumerator(2, 4, 6)), (TPositions{{2, 6}, {2, 4}}));

    TsCells Range(nullptr);
    // In key order (1,9), (2,1) and (2,8) lie between the corners (1,2) and (3,3) yet outside
    // columns 2 to 3, so a walk must skip them rather than take a contiguous run of keys.
    Fill(Range, {{1, 0}, {1, 2}, {1, 9}, {2, 1}, {2, 3}, {2, 8}, {3, 2}});
    EXPECT_EQ(Walk(Range.GetRangeEnumerator(1, 2, 3, 3)), (TPositions{{1, 2}, {2, 3}, {3, 2}}));
    EXPECT_EQ(Walk(Range.GetRangeEnumerator(1, 2, 3, 3, true)),
              (TPositions{{3, 2}, {2, 3}, {1, 2}}));

    TsCells Empty(nullptr);
    EXPECT_TRUE(Walk(Empty.GetEnumerator()).empty());
    EXPECT_EQ(Empty.GetFirstCellOfRow(0), nullptr);
    EXPECT_EQ(Row.GetFirstCellOfRow(9), nullptr);
    EXPECT_EQ(Row.GetLastCellOfRow(0), nullptr);
    // Row 1 holds only (1,5), so its first and last cell are the same record and the pointers
    // match.
    EXPECT_EQ(Row.GetFirstCellOfRow(1), Row.GetLastCellOfRow(1));
    EXPECT_EQ(Row.GetFirstCellOfRow(2)->Col, 3u);
    EXPECT_EQ(Row.GetLastCellOfRow(2)->Col, 7u);
}

TEST(CellStores, ReverseWalksStopAtRowZeroAndAtTheEdges) {
    // Cells left of the columns on row 0: a backward walk must end there, not wrap to the last
    // row of the sheet.
    TsCells Cells(nullptr);
    // Records at both ends of the uint32_t range, where stepping one row or column further would
    // wrap around.
    Fill(Cells, {{0, 0}, {0, 9}, {UINT32_MAX, 1}, {UINT32_MAX, UINT32_MAX}});
    EXPECT_TRUE(Walk(Cells.GetRangeEnumerator(0, 3, 0, 4, true)).empty());
    EXPECT_EQ(Walk(Cells.GetRangeEnumerator(0, 0, UINT32_MAX, 0, true)), (TPositions{{0, 0}}));
    // The upper bound is inclusive even at UINT32_MAX: the cell on the last row is returned, and
    // the walk then ends although there is no row after it.
    EXPECT_EQ(Walk(Cells.GetRangeEnumerator(0, 1, UINT32_MAX, 1)), (TPositions{{UINT32_MAX, 1}}));
    EXPECT_EQ(Walk(Cells.GetRangeEnumerator(0, 2, UINT32_MAX, 8)), TPositions{});
    EXPECT_EQ(Walk(Cells.GetEnumerator()).size(), 4u);
}

TEST(CellStores, EnumeratorsMatchABruteForceWalk) {
    // A fixed seed repeats the same draws on each run, so the round and corners printed by the
    // trace identify a case that can be replayed.
    std::mt19937 Rng(24);
    for (int Round = 0; Round < 40; ++Round) {
        TsCells Cells(nullptr);
        TPositions All;
        // The first 20 rounds draw from 7 by 7 positions, giving crowded sheets with many repeated
        // draws; the rest use 41 by 41, giving sparse ones with empty rows and columns.
        std::uniform_int_distribution<uint32_t> Coord(0, Round < 20 ? 6 : 40);
        for (int I = 0; I < 60; ++I) {
            const uint32_t R = Coord(Rng), C = Coord(Rng);
            // Repeated draws are skipped so that All lists each position once, as the store does.
            if (Cells.FindCell(R, C) == nullptr) {
                Cells.AddCell(R, C);
                All.emplace_back(R, C);
            }
        }
        // Pairs compare by row, then column, which is the order the enumerators follow. Without
        // this sort Expected would come out in insertion order.
        std::sort(All.begin(), All.end());
        for (int Q = 0; Q < 30; ++Q) {
            const uint32_t R1 = Coord(Rng), C1 = Coord(Rng), R2 = Coord(Rng), C2 = Coord(Rng);
            TPositions Expected;
            for (const auto& P : All)
                if (P.first >= std::min(R1, R2) && P.first <= std::max(R1, R2) &&
                    P.second >= std::min(C1, C2) && P.second <= std::max(C1, C2))
                    Expected.push_back(P);
            SCOPED_TRACE(testing::Message()
                         << Round << ": " << R1 << "," << C1 << " " << R2 << "," << C2);
            EXPECT_EQ(Walk(Cells.GetRangeEnumerator(R1, C1, R2, C2)), Expected);
            std::reverse(Expected.begin(), Expected.end());
            EXPECT_EQ(Walk(Cells.GetRangeEnumerator(R1, C1, R2, C2, true)), Expected);
        }
    }
}

TEST(CellStores, DeletingARowMovesRecordsWithoutCopyingThem) {
    TsCells Cells(nullptr);
    Fill(Cells, {{1, 0}, {3, 0}, {3, 5}, {4, 2}, {7, 1}});
    TCell* Four = Cells.FindCell(4, 2);
    TCell* Seven = Cells.FindCell(7, 1);
    Four->UTF8StringValue = "four";
    // Drops (3,0) and (3,5) and moves later rows up by one: (4,2) becomes (3,2) and (7,1) becomes
    // (6,1), while row 1 stays. The pointers taken above must still refer to the same records.
    Cells.DeleteRowOrCol(3, true);
    EXPECT_EQ(Walk(Cells.GetEnumerator()), (TPositions{{1, 0}, {3, 2}, {6, 1}}));
    EXPECT_EQ(Cells.FindCell(3, 2), Four) << "same record, same address";
    EXPECT_EQ(Four->UTF8StringValue, "four");
    EXPECT_EQ(Cells.FindCell(6, 1), Seven);

    TsCells Cols(nullptr);
    Fill(Cols, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 0}});
    TCell* Moved = Cols.FindCell(1, 3);
    // False selects columns: (0,2) and (1,2) go, and (1,3) takes over the key (1,2) that a deleted
    // record has just left.
    Cols.DeleteRowOrCol(2, false);
    EXPECT_EQ(Walk(Cols.GetEnumerator()), (TPositions{{0, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(Cols.FindCell(1, 2), Moved);

    TsComments Comments;
    Comments.AddComment(5, 5, "x");
    // A second comment on the same cell replaces the text instead of adding a record.
    Comments.AddComment(5, 5, "y");
    EXPECT_EQ(Comments.Count(), 1u);
    Comments.DeleteRowOrCol(2, true);
    // An ASSERT, because the next line dereferences the result.
    ASSERT_NE(Comments.Find(4, 5), nullptr);
    EXPECT_EQ(Comments.Find(4, 5)->Text, "y");
}

TEST(CellStores, ExchangeMovesOneOrBoth) {
    TsCells Cells(nullptr);
    Fill(Cells, {{1, 1}});
    TCell* A = Cells.FindCell(1, 1);
    // Only one side is occupied, so the record moves and its old position becomes empty.
    Cells.Exchange(1, 1, 4, 4);
    EXPECT_EQ(Cells.FindCell(4, 4), A);
    EXPECT_EQ(Cells.FindCell(1, 1), nullptr);
    Cells.AddCell(1, 1);
    TCell* B = Cells.FindCell(1, 1);
    // Both sides are occupied now, so the two records trade positions and keep their addresses: A
    // returns to (1,1).
    Cells.Exchange(1, 1, 4, 4);
    EXPECT_EQ(Cells.FindCell(1, 1), A);
    EXPECT_EQ(Cells.FindCell(4, 4), B);
    // With neither position occupied nothing happens, and no empty record is created.
    Cells.Exchange(7, 7, 8, 8);
    EXPECT_EQ(Cells.Count(), 2u);
}

// Copies the ranges out in tree order, so a test can compare the whole store with a list of first
// row, first column, last row, last column.
std::vector<TsCellRange> Ranges(const TsMergedCells& Store) {
    return std::vector<TsCellRange>(Store.Tree().begin(), Store.Tree().end());
}

TEST(CellStores, MergedRangesFollowDeletionsAndExchanges) {
    TsMergedCells Merged;
    Merged.AddRange(3, 0, 3, 2);
    Merged.AddRange(2, 0, 5, 0);
    Merged.AddRange(6, 1, 8, 1);
    // The range lying wholly in row 3 disappears, the one spanning rows 2 to 5 shrinks to 2 to 4,
    // and the one below shifts from 6 to 8 up to 5 to 7.
    Merged.DeleteRowOrCol(3, true);
    EXPECT_EQ(Ranges(Merged), (std::vector<TsCellRange>{{2, 0, 4, 0}, {5, 1, 7, 1}}));

    TsMergedCells ByCol;
    ByCol.AddRange(0, 3, 2, 3);
    ByCol.AddRange(0, 1, 0, 5);
    ByCol.AddRange(4, 4, 4, 6);
    ByCol.DeleteRowOrCol(3, false);
    EXPECT_EQ(Ranges(ByCol), (std::vector<TsCellRange>{{0, 1, 0, 4}, {4, 3, 4, 5}}));

    TsMergedCells Swap;
    Swap.AddRange(0, 0, 1, 2);
    Swap.AddRange(5, 5, 5, 5);
    // Ranges are exchanged by their top-left corners and keep their size: the 2 by 3 range now
    // starts at (5,5) and ends at (6,7), and the single cell lands on (0,0).
    Swap.Exchange(0, 0, 5, 5);
    EXPECT_EQ(Ranges(Swap), (std::vector<TsCellRange>{{0, 0, 0, 0}, {5, 5, 6, 7}}));

    TsMergedCells Resize;
    Resize.AddRange(1, 1, 2, 2);
    // The top-left corner is the key, so adding a range at the same corner resizes the existing
    // one.
    Resize.AddRange(1, 1, 4, 4);
    EXPECT_EQ(Ranges(Resize), (std::vector<TsCellRange>{{1, 1, 4, 4}}));
    EXPECT_EQ(Resize.FindRangeWithCell(3, 2), Resize.Find(1, 1));
    EXPECT_EQ(Resize.FindRangeWithCell(5, 1), nullptr);
    EXPECT_EQ(TsMergedCells().FindRangeWithCell(0, 0), nullptr);
    Resize.DeleteRange(1, 1);
    EXPECT_TRUE(Resize.IsEmpty());
}

TEST(CellStores, ReplacingAFormulaFreesItsOldExpression) {
    struct TCounted : TsExpressionParser {
        explicit TCounted(int& ACounter) : Counter(ACounter) {}
        ~TCounted() override { ++Counter; }
        int& Counter;
    };
    // Declared outside the block because the expressions' destructors still increment it when
    // Formulas goes out of scope.
    int Freed = 0;
    {
        TsFormulas Formulas;
        TsFormula* F = Formulas.AddFormula(2, 3, "=A1", std::make_unique<TCounted>(Freed));
        // A non-zero state, so the check below can see that replacing the formula resets it to 0.
        F->CalcState = 2;
        // The record at (2,3) is reused, so F stays valid; only its text, state and expression
        // change, and the first expression is destroyed at once.
        TsFormula* Again = Formulas.AddFormula(2, 3, "=B1", std::make_unique<TCounted>(Freed));
        EXPECT_EQ(Again, F);
        EXPECT_EQ(Freed, 1);
        EXPECT_EQ(F->Text, "=B1");
        EXPECT_EQ(F->CalcState, 0);
        EXPECT_EQ(Formulas.FindFormula(2, 3), F);
    }
    EXPECT_EQ(Freed, 2) << "the store frees the expression it owns";
}

TEST(CellStores, CellFormatEquality) {
    TsCellFormat A, B;
    A.FontIndex = 1;
    EXPECT_TRUE(SameCellFormat(A, B)) << "font ignored without uffFont";
    A.UsedFormattingFields.Include(uffFont);
    B.UsedFormattingFields.Include(uffFont);
    EXPECT_FALSE(SameCellFormat(A, B));
    B.FontIndex = 1;
    B.Name = "Heading";
    B.ID = 99;
    EXPECT_TRUE(SameCellFormat(A, B)) << "name and id never count";
    B.UsedFormattingFields.Include(uffWordWrap);
    EXPECT_FALSE(SameCellFormat(A, B)) << "different used-field sets";

    TsCellFormat C, D;
    // Neither format has any used field set, so the difference must be found without a flag,
    // unlike the font above.
    C.BorderStyles[cbSouth].Color = 0x123456;
    EXPECT_FALSE(SameCellFormat(C, D)) << "border styles count always";
    TsCellFormat E, F;
    E.Protection = {};
    EXPECT_FALSE(SameCellFormat(E, F)) << "protection counts always";
    TsCellFormat G, H;
    // The flag is set on both sides, so the used-field sets match and only the format strings can
    // make the formats differ.
    G.UsedFormattingFields.Include(uffNumberFormat);
    H.UsedFormattingFields.Include(uffNumberFormat);
    G.NumberFormatStr = "0.00";
    H.NumberFormatStr = "0.0";
    EXPECT_FALSE(SameCellFormat(G, H));

    // With false, Add returns the index of an equal stored format instead of storing it again. A
    // and B still differ in uffWordWrap, so they get entries 0 and 1.
    TsCellFormatList Unique(false);
    EXPECT_EQ(Unique.FindIndexOfItem(A), -1);
    EXPECT_EQ(Unique.Add(A), 0);
    EXPECT_EQ(Unique.Add(B), 1);
    EXPECT_EQ(Unique.Add(A), 0);
    const TsCellFormat* Stored = Unique.GetItem(0);
    Unique.Add(G);
    EXPECT_EQ(Unique.GetItem(0), Stored) << "stored formats keep their address";
    EXPECT_EQ(Unique.FindIndexOfID(99), 1);
    EXPECT_EQ(Unique.FindIndexOfID(7), -1);
    try {
        // Three formats are stored, so 3 is the first index past the end; ADD_FAILURE is reached
        // only if nothing is thrown.
        Unique.GetItem(3);
        ADD_FAILURE();
    } catch (const ESpreadsheetError& Ex) {
        EXPECT_STREQ(Ex.what(), "List index (3) out of bounds");
    }
    TsCellFormatList Dups(true);
    EXPECT_EQ(Dups.Add(A), 0);
    EXPECT_EQ(Dups.Add(A), 1);
}

TEST(CellStores, FindFontInList) {
    std::vector<std::unique_ptr<TsFont>> Fonts;
    Fonts.push_back(std::make_unique<TsFont>("Times", 10, TsFontStyles{}, scBlack, fpNormal));
    Fonts.push_back(std::make_unique<TsFont>("Arial", 10, TsFontStyles{}, scBlack, fpNormal));
    // The name matches regardless of case, and a size difference of about 0.0005 is tolerated,
    // while 0.01 on the next line is not.
    EXPECT_EQ(FindFontInList(Fonts, "arial", 10.0005f, {}, scBlack, fpNormal), 1);
    EXPECT_EQ(FindFontInList(Fonts, "arial", 10.01f, {}, scBlack, fpNormal), -1);
    EXPECT_EQ(FindFontInList({}, "arial", 10, {}, scBlack, fpNormal), -1);
}

} // namespace
