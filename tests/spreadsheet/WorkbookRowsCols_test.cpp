// Guards rows and columns of a sheet: unit conversion (following the default font), widths and
// heights with and without records, the defaults, hidden columns keeping their width, page
// breaks, and records widening the sheet's bounds.
#include "spreadsheet/model/Workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WorkbookUnits, ConvertsBetweenAllUnits) {
    TsWorkbook Book;
    struct Case {
        double Value;
        TsSizeUnits From, To;
        double Expected;
    };
    // Characters and lines depend on the font, the other units do not. With the default font a
    // character is 5.484375 points wide and 15 points make 1.2 lines, so one line takes 12.5
    // points.
    const std::vector<Case> Cases = {
        {72, suPoints, suInches, 1.0},      {1, suCentimeters, suMillimeters, 10},
        {1, suChars, suPoints, 5.484375},   {72, suPoints, suChars, 72 / 5.484375},
        {15, suPoints, suLines, 1.2},       {1.2, suLines, suPoints, 15},
        {25.4, suMillimeters, suInches, 1}, {2.54, suCentimeters, suPoints, 72},
        {3, suInches, suCentimeters, 7.62}, {7.5, suMillimeters, suMillimeters, 7.5},
    };
    for (const Case& C : Cases)
        EXPECT_NEAR(Book.ConvertUnits(C.Value, C.From, C.To), C.Expected, 1e-9)
            << C.Value << " " << C.From << "->" << C.To;
    // The pair {6, 6} shows that the units are checked even when both are the same and no
    // conversion would be needed.
    for (const auto& [From, To] :
         std::vector<std::pair<int, int>>{{6, 2}, {2, 6}, {-1, 2}, {6, 6}}) {
        try {
            Book.ConvertUnits(1, static_cast<TsSizeUnits>(From), static_cast<TsSizeUnits>(To));
            ADD_FAILURE() << From << "->" << To;
        } catch (const ESpreadsheetError& E) {
            EXPECT_STREQ(E.what(), "Unit not supported.");
        }
    }
    // Characters and lines follow the size of the default font.
    Book.SetDefaultFont("Arial", 20);
    // At size 20 the character width is exactly twice the earlier 5.484375, but a line grows from
    // 12.5 to 26 points, so its height is not simply proportional to the size.
    EXPECT_NEAR(Book.ConvertUnits(1, suChars, suPoints), 10.96875, 1e-9);
    EXPECT_NEAR(Book.ConvertUnits(1, suLines, suPoints), 26, 1e-9);
}

TEST(WorksheetSizes, WidthsAndHeightsWithAndWithoutRecords) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // No column has a record yet, so each one answers the default of 25.4 mm, which is 72 points
    // or 72 / 5.484375 = 13.128 characters. NoRowCol gets the default too instead of an error.
    EXPECT_FLOAT_EQ(Sheet->GetColWidth(3, suMillimeters), 25.4f);
    EXPECT_FLOAT_EQ(Sheet->GetColWidth(NoRowCol, suPoints), 72.0f);
    EXPECT_NEAR(Sheet->ReadDefaultColWidthChars(), 13.128, 0.001);
    EXPECT_NEAR(Sheet->ReadDefaultRowHeight(suLines), 1.2, 1e-5);
    EXPECT_FLOAT_EQ(Sheet->GetRowHeight(7, suPoints), 15.0f);

    Sheet->WriteColWidth(2, 20, suChars);
    // 20 characters are 109.6875 points, or about 38.7 mm.
    EXPECT_NEAR(Sheet->GetColWidth(2, suMillimeters), 20 * 5.484375 * 25.4 / 72, 1e-4);
    EXPECT_NEAR(Sheet->GetColWidth(2, suChars), 20, 1e-4);
    // A record of default type still answers the default width.
    Sheet->WriteColInfo(4, TsColRecord{0, 99, cwtDefault, 0, {}});
    EXPECT_FLOAT_EQ(Sheet->GetColWidth(4, suMillimeters), 25.4f);

    struct RowCase {
        TsRowHeightType Type;
        float Expected;
    };
    // The record's height of 8 counts for the automatic and custom types. The default type ignores
    // it and gives the sheet's 15 points, 15 * 25.4 / 72 = 5.29 mm.
    for (const RowCase& C :
         std::vector<RowCase>{{rhtAuto, 8}, {rhtCustom, 8}, {rhtDefault, 5.2916665f}}) {
        Sheet->WriteRowInfo(1, TsRowRecord{0, 8, C.Type, 0, {}});
        EXPECT_FLOAT_EQ(Sheet->GetRowHeight(1, suMillimeters), C.Expected) << C.Type;
    }

    Sheet->WriteDefaultColWidth(10, suChars);
    // Column 3 has no record, so it follows the new default at once.
    EXPECT_NEAR(Sheet->GetColWidth(3, suChars), 10, 1e-4);
    Sheet->WriteDefaultRowHeight(20, suPoints);
    EXPECT_NEAR(Sheet->GetRowHeight(7, suPoints), 20, 1e-4);
    // The default is kept in millimetres, whatever unit it was written in.
    EXPECT_NEAR(Sheet->DefaultRowHeight, 20 * 25.4 / 72, 1e-5);
}

TEST(WorksheetSizes, HiddenColumnsKeepTheirWidthAndMinusOneIsRefused) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    Sheet->WriteColInfo(1, TsColRecord{0, 12, cwtCustom, 0, TsRowColRecordFlags{rcfHidden}});
    // Writing a width to a hidden column is ignored, so the 12 mm in its record remain.
    Sheet->WriteColWidth(1, 40, suMillimeters);
    EXPECT_FLOAT_EQ(Sheet->FindCol(1)->Width, 12.0f);

    Sheet->WriteColWidth(NoRowCol, 40, suMillimeters);
    Sheet->WriteColFormatIndex(NoRowCol, 3);
    // The one record counted is that of column 1; neither write to NoRowCol created another.
    EXPECT_EQ(Sheet->GetColCount(), 1u);
    EXPECT_EQ(Sheet->GetColFormatIndex(NoRowCol), 0);
    EXPECT_EQ(Sheet->GetRowFormatIndex(NoRowCol), 0);

    // An unknown unit changes nothing.
    EXPECT_THROW(Sheet->WriteColWidth(2, 1, static_cast<TsSizeUnits>(9)), ESpreadsheetError);
    // The unit has to be converted before the record is created, or the failed call would leave an
    // empty one behind.
    EXPECT_EQ(Sheet->FindCol(2), nullptr);
}

TEST(WorksheetSizes, PageBreaksAndRecordsWidenTheBounds) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    std::vector<uint32_t> Changed;
    Sheet->OnChangeRow = [&](TsWorksheet*, uint32_t R) { Changed.push_back(R); };
    // Row 10 has no record yet, so the break creates one. Its type stays default, which keeps the
    // row at the default height, and the change is reported exactly once.
    Sheet->AddPageBreakToRow(10);
    const TsRowRecord* Row = Sheet->FindRow(10);
    ASSERT_NE(Row, nullptr);
    EXPECT_TRUE(Row->RecordFlags.Contains(rcfPageBreak));
    EXPECT_EQ(Row->HeightType, rhtDefault);
    EXPECT_EQ(Changed, std::vector<uint32_t>{10});
    Sheet->AddPageBreakToCol(3);
    EXPECT_TRUE(Sheet->FindCol(3)->RecordFlags.Contains(rcfPageBreak));

    Sheet->WriteRowInfo(40, TsRowRecord{0, 6, rhtCustom, 0, {}});
    Sheet->UpdateCaches();
    // No cell exists in this sheet: the bounds come from the records alone, row 40 from its height
    // and column 3 from its page break.
    EXPECT_EQ(Sheet->GetLastRowIndex(), 40u);
    EXPECT_EQ(Sheet->GetLastColIndex(), 3u);
    Sheet->RemoveAllRows();
    Sheet->RemoveAllCols();
    EXPECT_EQ(Sheet->GetRowCount() + Sheet->GetColCount(), 0u);
}

TEST(WorksheetSizes, ImageRowHeightFollowsTheLargestFont) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // A row without cells answers the default height of 15 points.
    EXPECT_FLOAT_EQ(Sheet->GetRowHeightForImage(0), 5.2916665f);
    Sheet->WriteText(0, 1, "ten points");
    // With a text in the row, the font size of 10 points decides, 3.53 mm, even though that is
    // less than the default.
    EXPECT_NEAR(Sheet->GetRowHeightForImage(0), 10 * 25.4 / 72, 1e-5);
    Sheet->WriteRowInfo(0, TsRowRecord{0, 9, rhtCustom, 0, {}});
    // A custom height in the row's record takes precedence over the font.
    EXPECT_FLOAT_EQ(Sheet->GetRowHeightForImage(0), 9.0f);
}

} // namespace
