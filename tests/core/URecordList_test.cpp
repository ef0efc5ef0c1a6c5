// Guards the batch row buffer: slot reuse, copied values and the out-of-range error.
#include "core/records/URecordList.h"

#include "platform/base/Error.h"

#include <gtest/gtest.h>

TEST(TRecordList, NewListIsEmptyAndHasNoSlots) {
    TRecordList List;
    EXPECT_EQ(0, List.GetCount());
    EXPECT_EQ(0, List.GetSlotCount());
}

TEST(TRecordList, ResetReusesTheSlotsForTheNextBatch) {
    TRecordList List;
    List.AddRecord({"a", "b"});
    List.AddRecord({"c"});
    List.AddRecord({"d"});
    const std::vector<std::string>* FirstSlot = &List.GetRecord(0);

    List.Reset();
    EXPECT_EQ(0, List.GetCount());
    List.AddRecord({"x"});
    List.AddRecord({"y", "z"});

    EXPECT_EQ(2, List.GetCount());
    EXPECT_EQ(3, List.GetSlotCount());
    EXPECT_EQ(FirstSlot, &List.GetRecord(0));
    EXPECT_EQ((std::vector<std::string>{"x"}), List.GetRecord(0));
    EXPECT_EQ((std::vector<std::string>{"y", "z"}), List.GetRecord(1));
    EXPECT_EQ("y_|_^_z", List.GetRecordText(1));
}

TEST(TRecordList, StoresACopyOfTheValues) {
    TRecordList List;
    std::vector<std::string> Values = {"1", "2"};
    List.AddRecord(Values);
    Values[0] = "changed";
    EXPECT_EQ("1", List.GetRecord(0)[0]);
}

TEST(TRecordList, AnIndexBeyondTheSlotsRaises) {
    TRecordList List;
    List.AddRecord({"a"});
    for (const int64_t Index : {int64_t{1}, int64_t{-1}, int64_t{100}}) {
        SCOPED_TRACE(Index);
        try {
            List.GetRecord(Index);
            FAIL() << "no error";
        } catch (const EKestrova& Error) {
            EXPECT_STREQ("TRecordList RecordIndex out of range", Error.what());
        }
    }
}
