// Guards a worksheet's print settings: the defaults, the setters that switch options, ordered
// ranges, the index checks and the sections of headers and footers that show pictures.
#include "spreadsheet/model/PageLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives page layouts through their setters and reads the result back from fields, getters and the
// option set. Every test creates its own layout with a null argument, so none depends on another.
// Print ranges and header or footer texts are reached by index, and ExpectError runs a call that
// must fail and compares the exception's text exactly. It records a failure if the call returns
// normally, while an exception that is no ESpreadsheetError passes through to the test framework.
// Picture sections are worked out from the codes inside the header and footer texts.
template <typename F> void ExpectError(F&& Call, const char* Message) {
    try {
        Call();
        ADD_FAILURE() << "no exception, expected " << Message;
    } catch (const ESpreadsheetError& Error) {
        EXPECT_STREQ(Error.what(), Message);
    }
}

TEST(PageLayout, StartsAsA4PortraitWithTheUsualMargins) {
    TsPageLayout Layout(nullptr);
    EXPECT_EQ(Layout.Orientation, spoPortrait);
    // 210 by 297 are the millimetres of an upright A4 sheet.
    EXPECT_EQ(Layout.PageWidth, 210);
    EXPECT_EQ(Layout.PageHeight, 297);
    EXPECT_DOUBLE_EQ(Layout.LeftMargin, 17.78);
    EXPECT_DOUBLE_EQ(Layout.RightMargin, 17.78);
    // The comparison allows only a few units in the last binary place, so a plain 20.0 would not
    // pass.
    EXPECT_DOUBLE_EQ(Layout.TopMargin, 20.000000005);
    EXPECT_DOUBLE_EQ(Layout.BottomMargin, 20.000000005);
    EXPECT_DOUBLE_EQ(Layout.HeaderMargin, 7.62);
    EXPECT_DOUBLE_EQ(Layout.FooterMargin, 7.62);
    EXPECT_EQ(Layout.StartPageNumber, 1);
    EXPECT_EQ(Layout.ScalingFactor, 100);
    EXPECT_EQ(Layout.FitWidthToPages, 0);
    EXPECT_EQ(Layout.FitHeightToPages, 0);
    EXPECT_EQ(Layout.Copies, 1);
    EXPECT_TRUE(Layout.Options.Empty());
    EXPECT_FALSE(Layout.HasHeader());
    EXPECT_FALSE(Layout.HasFooter());
    EXPECT_FALSE(Layout.HasHeaderFooterImages());
    EXPECT_FALSE(Layout.HasRepeatedCols());
    EXPECT_FALSE(Layout.HasRepeatedRows());
    EXPECT_EQ(Layout.GetNumPrintRanges(), 0);
    for (auto Section : {hfsLeft, hfsCenter, hfsRight}) {
        // -1 stands for no picture, because 0 is already a valid index.
        EXPECT_EQ(Layout.GetHeaderImageIndex(Section), -1);
        EXPECT_EQ(Layout.GetFooterImageIndex(Section), -1);
    }
}

// The option decides which setting applies, not the numbers. Setting the scale to 80 removes
// pgoFitToPages but leaves FitWidthToPages at 1, and setting a page count brings the option back.
TEST(PageLayout, ScalingAndFittingSwitchEachOther) {
    TsPageLayout Layout(nullptr);
    Layout.SetFitWidthToPages(1);
    Layout.SetScalingFactor(80);
    EXPECT_FALSE(Layout.Options.Contains(pgoFitToPages));
    EXPECT_EQ(Layout.ScalingFactor, 80);
    EXPECT_EQ(Layout.FitWidthToPages, 1);
    Layout.SetFitHeightToPages(2);
    EXPECT_TRUE(Layout.Options.Contains(pgoFitToPages));
    EXPECT_EQ(Layout.FitHeightToPages, 2);
    Layout.SetStartPageNumber(5);
    EXPECT_TRUE(Layout.Options.Contains(pgoUseFirstPageNumber));
    EXPECT_EQ(Layout.StartPageNumber, 5);
    // 8192 and 128 are bits 13 and 7, so exactly two options are set. Moving the enumerators would
    // change these values.
    EXPECT_EQ(Layout.Options.ToBits(), 8192u | 128u);
}

TEST(PageLayout, RangesAreStoredWithTheirCornersOrdered) {
    TsPageLayout Layout(nullptr);
    // The first and third arguments are ordered as one pair, the second and fourth as another: 5
    // and 1 become 1 and 5, while 3 and 7 stay. The next range swaps only its second pair, 9 and
    // 2. The return value is the index of the new range.
    EXPECT_EQ(Layout.AddPrintRange(5, 3, 1, 7), 0);
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(Layout.GetPrintRange(0), (TsCellRange{1, 3, 5, 7}));
    EXPECT_EQ(Layout.AddPrintRange(0, 9, 4, 2), 1);
    EXPECT_EQ(Layout.GetPrintRange(1), (TsCellRange{0, 2, 4, 9}));
    EXPECT_EQ(Layout.GetNumPrintRanges(), 2);
    Layout.SetRepeatedRows(9, 2);
    EXPECT_TRUE(Layout.HasRepeatedRows());
    EXPECT_EQ(Layout.RepeatedRows.First, 2u);
    EXPECT_EQ(Layout.RepeatedRows.Last, 9u);
    Layout.SetRepeatedCols(0, 3);
    // A range starting at 0 counts as set, so 0 cannot be the mark for no repeated columns.
    EXPECT_TRUE(Layout.HasRepeatedCols());
    EXPECT_EQ(Layout.RepeatedCols.First, 0u);
    EXPECT_EQ(Layout.RepeatedCols.Last, 3u);
}

TEST(PageLayout, IndexesOutsideTheListsRaise) {
    TsPageLayout Layout(nullptr);
    ExpectError([&] { (void)Layout.GetHeaders(3); }, "[TsPageLayout.GetHeaders] Illegal index.");
    ExpectError([&] { (void)Layout.GetHeaders(-1); }, "[TsPageLayout.GetHeaders] Illegal index.");
    ExpectError([&] { (void)Layout.GetFooters(3); }, "[TsPageLayout.GetFooters] Illegal index.");
    // With no range stored even index 0 is illegal; after one is added, the first illegal index is
    // 1.
    ExpectError([&] { (void)Layout.GetPrintRange(0); },
                "[TsPageLayout.GetPrintRange] Illegal index.");
    Layout.AddPrintRange(0, 0, 1, 1);
    ExpectError([&] { (void)Layout.GetPrintRange(1); },
                "[TsPageLayout.GetPrintRange] Illegal index.");
    ExpectError([&] { (void)Layout.GetPrintRange(-1); },
                "[TsPageLayout.GetPrintRange] Illegal index.");
}

TEST(PageLayout, HeadersAndFootersByIndex) {
    TsPageLayout Layout(nullptr);
    Layout.SetHeaders(1, "&CReport");
    Layout.SetFooters(2, "&RPage &P");
    EXPECT_EQ(Layout.GetHeaders(1), "&CReport");
    EXPECT_EQ(Layout.GetFooters(2), "&RPage &P");
    // The text set at index 1 leaves index 0 empty, and HasHeader() is still true.
    EXPECT_EQ(Layout.GetHeaders(0), "");
    EXPECT_TRUE(Layout.HasHeader());
    EXPECT_TRUE(Layout.HasFooter());
    // Index 0 is a real picture and has to be told apart from the -1 of an empty section.
    Layout.FooterImages[hfsRight].Index = 0;
    EXPECT_TRUE(Layout.HasHeaderFooterImages());
    EXPECT_EQ(Layout.GetFooterImageIndex(hfsRight), 0);
}

// Each result has three places, for left, centre and right: a blank for no picture, the section's
// letter for one, and x when several headers put a picture there. With &R&G in one header and
// &R&G&L&G in another, the right is found twice and the left once, giving L, blank, x.
TEST(PageLayout, ImageSectionsTellWhichSectionsShowPictures) {
    struct TCase {
        const char* Header0;
        const char* Header1;
        const char* Header2;
        const char* Tags;
    };
    // A picture code before any section code counts for the centre, and g works like G. A doubled
    // ampersand is plain text, a quoted font name is skipped whole, and a font size such as &12
    // does not hide the code behind it.
    const TCase Cases[] = {
        {"", "", "", "   "},
        {"", "&L&G", "", "L  "},
        {"&L&G", "&L&g", "", "x  "},
        {"&G", "", "", " C "},
        {"&LTitle&C&G&R&G", "", "", " CR"},
        {"", "&R&G", "&R&G&L&G", "L x"},
        {"&L&&G", "", "", "   "},
        {"&L&\"Arial,&G\"Text", "", "", "   "},
        {"&L&12&G", "", "", "L  "},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Header0) + "|" + Case.Header1 + "|" + Case.Header2);
        TsPageLayout Layout(nullptr);
        Layout.SetHeaders(0, Case.Header0);
        Layout.SetHeaders(1, Case.Header1);
        Layout.SetHeaders(2, Case.Header2);
        Layout.SetFooters(1, Case.Header1);
        std::string HeaderTags;
        std::string FooterTags;
        Layout.GetImageSections(HeaderTags, FooterTags);
        EXPECT_EQ(HeaderTags, Case.Tags);
        EXPECT_EQ(FooterTags.size(), 3u);
    }
    // With a picture only in a footer the header result stays blank, so the two are gathered
    // separately.
    TsPageLayout Layout(nullptr);
    Layout.SetFooters(2, "&C&G");
    std::string HeaderTags;
    std::string FooterTags;
    Layout.GetImageSections(HeaderTags, FooterTags);
    EXPECT_EQ(HeaderTags, "   ");
    EXPECT_EQ(FooterTags, " C ");
}

} // namespace
