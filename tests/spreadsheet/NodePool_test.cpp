// Guards the block memory of the sheet stores: records keep their address and contents while
// blocks are added, records that come and go reuse the memory of the ones gone, clearing a store
// gives its blocks back, and requests of other sizes still work.
#include "spreadsheet/model/NodePool.h"

#include "spreadsheet/model/CellStores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Enough cells to pass from the small first blocks into several large ones.
constexpr uint32_t Rows = 4000;
constexpr uint32_t Cols = 20;

double ValueOf(uint32_t ARow, uint32_t ACol) {
    return ARow * 100.0 + ACol;
}

void FillCells(TsCells& Cells, uint32_t AFirstRow, std::vector<TCell*>* AAdded = nullptr) {
    for (uint32_t Row = AFirstRow; Row < AFirstRow + Rows; ++Row)
        for (uint32_t Col = 0; Col < Cols; ++Col) {
            TCell* Cell = Cells.AddCell(Row, Col);
            Cell->ContentType = ckNumber;
            Cell->NumberValue = ValueOf(Row, Col);
            if (Col == 1)
                Cell->UTF8StringValue =
                    "a text too long for the string itself " + std::to_string(Row);
            if (AAdded != nullptr)
                AAdded->push_back(Cell);
        }
}

TEST(NodePool, RecordsKeepTheirAddressAcrossBlocks) {
    TsCells Cells(nullptr);
    std::vector<TCell*> Added;
    FillCells(Cells, 0, &Added);
    ASSERT_EQ(Cells.Count(), size_t(Rows) * Cols);
    EXPECT_GT(Cells.ReservedBytes(), size_t(4) << 20) << "several large blocks in use";
    std::set<const TCell*> Distinct(Added.begin(), Added.end());
    EXPECT_EQ(Distinct.size(), Added.size());
    for (const TCell* Cell : Added) {
        ASSERT_EQ(Cells.FindCell(Cell->Row, Cell->Col), Cell);
        EXPECT_EQ(Cell->NumberValue, ValueOf(Cell->Row, Cell->Col));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(Cell) % alignof(TCell), 0u);
    }
    EXPECT_EQ(Cells.FindCell(7, 1)->UTF8StringValue, "a text too long for the string itself 7");
}

TEST(NodePool, RecordsThatComeAndGoReuseTheMemoryOfTheGoneOnes) {
    TsCells Cells(nullptr);
    FillCells(Cells, 0);
    const size_t Reserved = Cells.ReservedBytes();

    // Every cell deleted one by one, then as many added elsewhere: no new block.
    for (uint32_t Row = 0; Row < Rows; ++Row)
        for (uint32_t Col = 0; Col < Cols; ++Col)
            Cells.Delete(Row, Col);
    EXPECT_TRUE(Cells.IsEmpty());
    EXPECT_EQ(Cells.ReservedBytes(), Reserved) << "deleting keeps the blocks for later records";
    FillCells(Cells, 1000000);
    EXPECT_EQ(Cells.ReservedBytes(), Reserved);
    EXPECT_EQ(Cells.FindCell(1000003, 5)->NumberValue, ValueOf(1000003, 5));

    // A row deleted under the others, then rows dropped from the front and added at the back,
    // over and over.
    Cells.DeleteRowOrCol(1000000, /*IsRow=*/true);
    uint32_t Front = 1000000;
    for (uint32_t Round = 0; Round < 3; ++Round) {
        for (uint32_t Row = Front; Row < Front + Rows; ++Row)
            for (uint32_t Col = 0; Col < Cols; ++Col)
                Cells.Delete(Row, Col);
        EXPECT_TRUE(Cells.IsEmpty());
        Front = 2000000 + Round * Rows;
        FillCells(Cells, Front);
    }
    EXPECT_EQ(Cells.ReservedBytes(), Reserved)
        << "memory follows the largest count, not the number of records ever added";
    EXPECT_EQ(Cells.FindCell(2000000 + 2 * Rows + 9, 0)->NumberValue,
              ValueOf(2000000 + 2 * Rows + 9, 0));

    Cells.Clear();
    EXPECT_EQ(Cells.ReservedBytes(), 0u) << "clearing gives the blocks back";
    EXPECT_EQ(Cells.FindCell(0, 0), nullptr);
    FillCells(Cells, 5);
    EXPECT_EQ(Cells.Count(), size_t(Rows) * Cols);
    EXPECT_EQ(Cells.FindCell(6, 19)->NumberValue, ValueOf(6, 19));
}

TEST(NodePool, BlocksMadeReadyAheadServeAFillLikeFreshOnes) {
    // The same cells with and without blocks made ready on the side: the same records, the same
    // memory held, and a fill that ends (or a store that goes) while blocks wait ends cleanly.
    TsCells Plain(nullptr);
    FillCells(Plain, 0);
    for (int Round = 0; Round < 3; ++Round) {
        SCOPED_TRACE(Round);
        TsCells Cells(nullptr);
        Cells.BeginFill();
        Cells.BeginFill(); // a second start changes nothing
        std::vector<TCell*> Added;
        FillCells(Cells, 0, &Added);
        if (Round == 1) {
            Cells.EndFill();
            Cells.EndFill();
        }
        EXPECT_EQ(Cells.ReservedBytes(), Plain.ReservedBytes());
        ASSERT_EQ(Cells.Count(), Plain.Count());
        for (const TCell* Cell : Added) {
            ASSERT_EQ(Cells.FindCell(Cell->Row, Cell->Col), Cell);
            ASSERT_EQ(Cell->NumberValue, ValueOf(Cell->Row, Cell->Col));
        }
        if (Round == 2) {
            // Cleared while filling, then filled again from the blocks made ready.
            Cells.Clear();
            EXPECT_EQ(Cells.ReservedBytes(), 0u);
            FillCells(Cells, 7);
            EXPECT_EQ(Cells.FindCell(8, 3)->NumberValue, ValueOf(8, 3));
            EXPECT_EQ(Cells.ReservedBytes(), Plain.ReservedBytes());
        }
        // Round 0 and 2: the store goes with the fill still on.
    }
}

TEST(NodePool, PiecesOfOtherSizesComeFromTheHeap) {
    TsNodePool Pool;
    std::vector<void*> Small;
    for (int I = 0; I < 100; ++I)
        Small.push_back(Pool.Allocate(48));
    const size_t Reserved = Pool.ReservedBytes();
    void* Large = Pool.Allocate(1000);
    void* Tiny = Pool.Allocate(8);
    EXPECT_EQ(Pool.ReservedBytes(), Reserved) << "no block for a piece of another size";
    std::memset(Large, 1, 1000);
    std::memset(Tiny, 1, 8);
    Pool.Deallocate(Large, 1000);
    Pool.Deallocate(Tiny, 8);

    // A freed piece is the next one handed out.
    Pool.Deallocate(Small[42], 48);
    EXPECT_EQ(Pool.Allocate(48), Small[42]);

    // Whole blocks never overlap: every piece is its own 48 bytes.
    std::set<uintptr_t> Starts;
    for (void* Piece : Small)
        Starts.insert(reinterpret_cast<uintptr_t>(Piece));
    for (auto It = Starts.begin(); std::next(It) != Starts.end(); ++It)
        EXPECT_GE(*std::next(It) - *It, 48u);
}

} // namespace
