// Guards the field map of destination options (which date formats a field keeps, null texts,
// numeric marks, comparison), the separator choice of stored field maps and the many-to-one
// column binding.
#include "core/options/dest/UDestOptions.h"
#include "core/records/UNTo1DestColumnsAdapter.h"

#include "platform/base/Error.h"
#include "tables/UDateFormatMatcher.h"
#include "tables/UTableDateFormatMatcher.h"
#include "tables/UTableStruct.h"

#include <gtest/gtest.h>

namespace {

/// Destination options over a table structure the test fills.
class MatchedDest : public TDestOptions {
public:
    // The matcher is built before any column is known, yet the tests fill Structure afterwards and
    // the matcher sees those columns. It must therefore go on working from this member, not from a
    // copy taken here.
    MatchedDest() { FDateFormatMatcher = std::make_unique<TTableDateFormatMatcher>(Structure); }
    TTableStruct Structure;

    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    std::string GetItemDesc() const override { return "dest"; }
    std::string GetItemName() const override { return "dest"; }
};

TDestItemInfo Field(const std::string& Name, const std::string& Format = "",
                    const std::string& NullIf = "", bool Numeric = false) {
    TDestItemInfo Info;
    Info.FieldName = Name;
    Info.DateFormat = Format;
    Info.NullIf = NullIf;
    Info.IsNumeric = Numeric;
    return Info;
}

} // namespace

TEST(DestOptions, AddFieldKeepsDateFormatsOnlyForColumnsTheMatcherAccepts) {
    MatchedDest Dest;
    Dest.Structure.FFieldTypes.Add("ID", TFieldType::ftInteger);
    Dest.Structure.FFieldTypes.Add("HIRED", TFieldType::ftDateTime);
    // ID is an integer column, so its date format is dropped without an error, while the null text
    // and the numeric mark of the same field are kept.
    Dest.AddField(Field("ID", "yyyy-mm-dd", "N/A", true));
    Dest.AddField(Field("HIRED", "yyyy-mm-dd"));
    // NOTE is not in the structure either, but it has no date format, so the lookup that fails for
    // GHOST in the next test does not get in its way.
    Dest.AddField(Field("NOTE"));

    ASSERT_EQ(3, Dest.GetFieldCount());
    EXPECT_EQ("", Dest.GetFieldFormat(0));
    EXPECT_EQ("N/A", Dest.GetFieldNullIf(0));
    EXPECT_TRUE(Dest.IsFieldMarked(0));
    EXPECT_EQ("yyyy-mm-dd", Dest.GetFieldFormat(1));
    EXPECT_EQ("", Dest.GetFieldNullIf(1));
    EXPECT_FALSE(Dest.IsFieldMarked(1));
    EXPECT_EQ("NOTE", Dest.GetFieldName(2));
    EXPECT_THROW((void)Dest.GetFieldName(3), EKestrova);
}

TEST(DestOptions, DateFormatForAColumnTheTableLacksRaisesTheStructureError) {
    MatchedDest Dest;
    try {
        Dest.AddField(Field("GHOST", "yyyy"));
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("Item not found: GHOST", Error.what());
    }
}

TEST(DestOptions, LoadedFieldsKeepEveryDateFormatAndClearFieldsEmptiesTheMap) {
    MatchedDest Dest;
    // Loading bypasses the matcher: GHOST is in no structure, yet its format survives. A stored
    // map can thus be read before the table's columns are known.
    Dest.AddLoadedField(Field("GHOST", "yyyy", "-", true));
    EXPECT_EQ("yyyy", Dest.GetFieldFormat(0));
    Dest.ClearFields();
    EXPECT_EQ(0, Dest.GetFieldCount());
    // Formats, null texts and numeric marks are held in lists beside the field names. Each must be
    // emptied too, or an old entry could attach itself to a field of the same name added later.
    EXPECT_EQ(0u, Dest.GetDateFormats().Count());
    EXPECT_EQ(0u, Dest.GetNullTexts().Count());
    EXPECT_EQ(0u, Dest.GetNumericFieldNames().Count());
}

TEST(DestOptions, SameAsComparesNamesFormatsAndNullTextsButNotNumericMarks) {
    MatchedDest Left, Right;
    Left.AddLoadedField(Field("A", "yyyy", "-", true));
    Right.AddLoadedField(Field("A", "yyyy", "-", false));
    EXPECT_TRUE(Left.SameAs(Right));

    MatchedDest Other;
    // Only the case of the format differs from Left, and that already counts as a change. The
    // field name is compared just as strictly below, "a" against "A".
    Other.AddLoadedField(Field("A", "YYYY", "-"));
    EXPECT_FALSE(Left.SameAs(Other));
    MatchedDest Renamed;
    Renamed.AddLoadedField(Field("a", "yyyy", "-"));
    EXPECT_FALSE(Left.SameAs(Renamed));
}

TEST(DestOptions, BaseRefusesWhatOnlyKindsCanDo) {
    MatchedDest Dest;
    EXPECT_FALSE(Dest.AcceptsNewFieldNames());
    EXPECT_TRUE(Dest.NeedConvert());
    EXPECT_EQ(0u, Dest.GetColumnNames().Count());
    EXPECT_THROW(Dest.AddAllColumnFields(), EKestrova);
    EXPECT_THROW(Dest.PrepareConvert(), EKestrova);
    EXPECT_EQ(nullptr, Dest.GetDataWriter());
    EXPECT_FALSE(Dest.IsNTo1());
    // The arguments are, in order, the many-to-one switch, the first-item mark and the last-item
    // mark.
    Dest.SetNTo1Item(true, true, false);
    EXPECT_TRUE(Dest.IsNTo1());
    EXPECT_TRUE(Dest.IsFirstItem());
    EXPECT_FALSE(Dest.IsLastItem());
}

TEST(DestOptions, ChooseFieldSeparatorPrefersItsOwnThenTheFixedOrder) {
    // A text that contains the preferred "#" keeps it. Otherwise the comma is tried before the
    // star, and the star before the semicolon: "A*B,C" gives "," and "A*B;C" gives "*". With none
    // of them present, the preferred one is returned, for an empty text as well.
    const struct {
        const char* Text;
        const char* Expected;
    } Cases[] = {
        {"ID#NUMBER##", "#"}, {"ID;NUMBER;N/A", ";"}, {"A*B,C", ","},
        {"A*B;C", "*"},       {"plain", "#"},         {"", "#"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(Case.Expected, ChooseFieldSeparator("#", Case.Text));
    }
}

TEST(NTo1DestColumnsAdapter, FirstItemBindsByPositionLaterItemsByNameIgnoringCase) {
    TNTo1DestColumnsAdapter Adapter;
    // The old entry shows that Map replaces the list; appending would leave "stale" in front of
    // the new indexes.
    std::vector<std::string> Indexes{"stale"};
    const std::vector<std::string> First{"A", "B", "C"};
    Adapter.Init({"X", "Y", "Z"}, First);
    // The adapter writes through this pointer and reads the names through the next one. Both must
    // be set before Map and point to lists that are still alive.
    Adapter.ColumnIndexes = &Indexes;
    Adapter.NewColumnNames = &First;
    Adapter.Map();
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), Indexes);

    // Each index is the position of the name in the first item's list: "c" finds C at 2, "a" finds
    // A at 0, and D has no partner, so it gets -1.
    const std::vector<std::string> Second{"c", "a", "D"};
    Adapter.NewColumnNames = &Second;
    Adapter.Map();
    EXPECT_EQ((std::vector<std::string>{"2", "0", "-1"}), Indexes);
}

TEST(NTo1DestColumnsAdapter, ShorterListsBindOnlyCommonPositions) {
    TNTo1DestColumnsAdapter Adapter;
    std::vector<std::string> Indexes;
    const std::vector<std::string> Names{"A", "B", "C"};
    // One destination column faces three names, so only A is paired, with X. B and C get -1, and
    // MappedName returns an empty text for them rather than raising an error.
    Adapter.Init({"X"}, Names);
    Adapter.ColumnIndexes = &Indexes;
    Adapter.NewColumnNames = &Names;
    Adapter.Map();
    EXPECT_EQ((std::vector<std::string>{"0", "-1", "-1"}), Indexes);
    EXPECT_EQ("X", Adapter.MappedName("a"));
    EXPECT_EQ("", Adapter.MappedName("B"));
}
