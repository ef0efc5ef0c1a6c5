// Guards the batch size of array DML: the weight of each column type and the rows per batch.
#include "database/readwrite/UBatchOperateExecutor.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BatchOperateExecutorTest, BatchSizeFollowsTheWeightTable) {
    struct Case {
        int Weight;
        int Rows;
    };
    // Each weight band is tested at its lowest and highest value, so an edge that moves by one is
    // caught: 19 still gives 1000 rows and 20 already gives 800. From 50 upwards the size stays at
    // 100, which the entry for 500 confirms.
    const Case Cases[] = {{0, 1000}, {19, 1000}, {20, 800}, {24, 800}, {25, 600}, {29, 600},
                          {30, 500}, {34, 500},  {35, 400}, {39, 400}, {40, 300}, {44, 300},
                          {45, 200}, {49, 200},  {50, 100}, {500, 100}};
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Weight);
        EXPECT_EQ(TBatchOperateExecutor::BatchSizeForWeight(Item.Weight), Item.Rows);
    }
}

TEST(BatchOperateExecutorTest, DatesWeighTwoLargeObjectsFiveOthersOne) {
    // Adds up the weights of one row's columns, the sum that BatchSizeForWeight turns into a row
    // count.
    auto WeightOf = [](const std::vector<TFieldType>& Types) {
        int Weight = 0;
        for (TFieldType Type : Types)
            Weight += TBatchOperateExecutor::ColumnWeight(Type);
        return Weight;
    };
    using T = TFieldType;
    EXPECT_EQ(WeightOf({T::ftDate, T::ftTime, T::ftDateTime, T::ftTimeStamp}), 8);
    // Five large types at 5 each make 25; a single wrong weight changes the sum.
    EXPECT_EQ(WeightOf({T::ftOraClob, T::ftMemo, T::ftOraBlob, T::ftBlob, T::ftVarBytes}), 25);
    EXPECT_EQ(WeightOf({T::ftString, T::ftInteger, T::ftFloat, T::ftBoolean}), 4);

    // 3 texts and 2 dates: 7, batches of 1,000; 10 dates and 30 texts: 50, batches of 100.
    std::vector<TFieldType> Narrow(3, T::ftString);
    Narrow.insert(Narrow.end(), 2, T::ftDateTime);
    EXPECT_EQ(TBatchOperateExecutor::BatchSizeForWeight(WeightOf(Narrow)), 1000);
    // 30 texts at 1 plus 10 dates at 2 make 50, exactly the weight where the smallest batch
    // begins.
    std::vector<TFieldType> Wide(30, T::ftString);
    Wide.insert(Wide.end(), 10, T::ftDateTime);
    EXPECT_EQ(TBatchOperateExecutor::BatchSizeForWeight(WeightOf(Wide)), 100);
}
