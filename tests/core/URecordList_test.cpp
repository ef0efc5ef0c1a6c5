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

TEST(TRecordList, ATakenRowKeepsTheCallersStringsAndHandsBackTheSlotsEmptied) {
    TRecordList List;
    std::vector<std::string> Row = {std::string(1 << 20, 'v'), "b"};
    const char* Big = Row[0].data();
    const std::vector<std::string>& Stored = List.TakeRecord(Row);
    // The value is not copied: the slot holds the caller's string.
    EXPECT_EQ(Stored[0].data(), Big);
    EXPECT_EQ(Stored[1], "b");
    EXPECT_EQ((std::vector<std::string>{"", ""}), Row);

    // A dropped row's slot takes the next row; the one before stays.
    Row = {"c", "d"};
    List.TakeRecord(Row);
    List.DropLast();
    EXPECT_EQ(1, List.GetCount());
    Row = {"e", "f"};
    List.TakeRecord(Row);
    EXPECT_EQ(2, List.GetCount());
    EXPECT_EQ((std::vector<std::string>{"e", "f"}), List.GetRecord(1));
    EXPECT_EQ(List.GetRecord(0)[0].size(), size_t{1} << 20);

    // A slot a row of another width used before hands back as many strings as it was given.
    List.Reset();
    std::vector<std::string> Wide = {"x", "y", "z"};
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), List.TakeRecord(Wide));
    EXPECT_EQ((std::vector<std::string>{"", "", ""}), Wide);
    std::vector<std::string> Narrow = {"n"};
    List.TakeRecord(Narrow);
    EXPECT_EQ((std::vector<std::string>{"n"}), List.GetRecord(1));
    EXPECT_EQ((std::vector<std::string>{""}), Narrow);
}
