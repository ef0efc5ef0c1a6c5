// Guards parameter values, array elements and how parameters follow a new SQL text.
#include "platform/db/Params.h"
#include "platform/db/Query.h"

#include "platform/db/DbError.h"

#include <gtest/gtest.h>

TEST(Params, ValuesAreKeptAsTheTextsSentToTheServer) {
    db::Param Item("p");
    Item.SetAsInteger(-42);
    EXPECT_EQ(Item.AsString(), "-42");
    Item.SetAsFloat(0.1);
    EXPECT_EQ(Item.AsString(), "0.1");
    Item.SetAsFloat(1e20);
    EXPECT_EQ(Item.AsString(), "1e+20");
    Item.SetAsBoolean(true);
    EXPECT_EQ(Item.AsString(), "1");
    Item.Clear();
    EXPECT_TRUE(Item.IsNull());
    Item.SetAsBytes(std::string("\0\x01", 2));
    EXPECT_EQ(Item.DataType(), TFieldType::ftBlob);
    EXPECT_EQ(Item.ValueAt(0).Kind, db::ParamValueKind::Bytes);
    EXPECT_EQ(Item.ValueAt(0).Data.size(), 2u);
}

TEST(Params, ArrayElementsAreNullUntilSetAndBoundsAreChecked) {
    db::Params List;
    List.Assign({"a", "b"});
    List.SetArraySize(3);
    List.ParamByName("A").SetStringAt(2, "x");
    EXPECT_TRUE(List.ParamByName("a").IsNullAt(0));
    EXPECT_EQ(List.ParamByName("a").AsStringAt(2), "x");
    EXPECT_THROW(List.ParamByName("b").SetStringAt(3, "y"), db::EDatabaseError);
    EXPECT_THROW(List.SetArraySize(0), db::EDatabaseError);
    try {
        List.ParamByName("c");
        ADD_FAILURE() << "found";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_STREQ(Error.what(), "Parameter 'c' not found");
    }
}

// The elements are made as values reach them: each keeps its value as later ones are set, a copy
// into an element not made yet takes the value it copies, and a smaller array keeps its first.
TEST(Params, ElementsKeepTheirValuesAsLaterElementsAreReached) {
    db::Params List;
    List.Assign({"a"});
    List.SetArraySize(10000);
    db::Param& Item = List.ParamByName("a");
    EXPECT_EQ(Item.ArraySize(), 10000);
    EXPECT_TRUE(Item.IsNullAt(9999));
    for (int64_t Index = 0; Index < 300; Index += 3)
        Item.SetStringAt(Index, "v" + std::to_string(Index));
    Item.CopyElement(3, 9998);
    EXPECT_EQ(Item.AsStringAt(9998), "v3");
    for (int64_t Index = 0; Index < 300; ++Index)
        EXPECT_EQ(Item.AsStringAt(Index), Index % 3 == 0 ? "v" + std::to_string(Index) : "")
            << Index;
    EXPECT_TRUE(Item.IsNullAt(9997));
    EXPECT_THROW(Item.ValueAt(10000), db::EDatabaseError);
    List.ClearValues();
    EXPECT_TRUE(Item.IsNullAt(9998));
    EXPECT_TRUE(Item.IsNullAt(3));
    Item.SetStringAt(6, "six");
    List.SetArraySize(7);
    EXPECT_EQ(Item.AsStringAt(6), "six");
    EXPECT_THROW(Item.SetStringAt(7, "x"), db::EDatabaseError);
    List.SetArraySize(20);
    EXPECT_TRUE(Item.IsNullAt(19));
    EXPECT_EQ(Item.AsStringAt(6), "six");
}

TEST(Params, ANewSqlTextKeepsTheValuesOfParametersItStillNames) {
    db::Query Statement;
    Statement.SetSQL("insert into t (a, b) values (:a, :b)");
    ASSERT_EQ(Statement.GetParams().Count(), 2u);
    Statement.ParamByName("a").SetAsString("kept");
    Statement.ParamByName("b").SetAsString("dropped");
    Statement.SetSQL("select * from t where a = :A and c = :c and a2 = :a");
    ASSERT_EQ(Statement.GetParams().Count(), 2u);
    EXPECT_EQ(Statement.GetParams()[0].AsString(), "kept");
    EXPECT_TRUE(Statement.GetParams()[1].IsNull());
    EXPECT_EQ(Statement.GetParams()[1].Name(), "c");
}

TEST(Params, ABorrowedValueIsTheCallersTextUntilTheElementIsSetAgain) {
    db::Param Item("p");
    Item.Resize(2);
    std::string Text(1 << 20, 'a');
    Item.SetStringViewAt(0, Text);
    // Not copied: the element shows the caller's text as it is now.
    EXPECT_EQ(Item.ValueAt(0).Text().data(), Text.data());
    EXPECT_TRUE(Item.ValueAt(0).Data.empty());
    EXPECT_EQ(Item.ValueAt(0).Kind, db::ParamValueKind::Text);
    // Another element takes a copy of its own, so a held row outlives the caller's text.
    Item.CopyElement(0, 1);
    Text[0] = 'b';
    EXPECT_EQ(Item.AsStringAt(0)[0], 'b');
    EXPECT_EQ(Item.AsStringAt(1), std::string(1 << 20, 'a'));
    EXPECT_FALSE(Item.ValueAt(1).IsBorrowed);
    // Any owned setter ends the borrowing; so does null.
    Item.SetStringAt(0, "own");
    Text.clear();
    EXPECT_EQ(Item.AsStringAt(0), "own");
    Item.SetBytesViewAt(0, Text);
    EXPECT_EQ(Item.ValueAt(0).Kind, db::ParamValueKind::Bytes);
    EXPECT_EQ(Item.DataType(), TFieldType::ftBlob);
    Item.SetNullAt(0);
    EXPECT_TRUE(Item.IsNullAt(0));
    EXPECT_FALSE(Item.ValueAt(0).IsBorrowed);
    db::Param Memo("m");
    Memo.SetMemoViewAt(0, "text");
    EXPECT_EQ(Memo.DataType(), TFieldType::ftMemo);
    EXPECT_EQ(Memo.AsString(), "text");
}
