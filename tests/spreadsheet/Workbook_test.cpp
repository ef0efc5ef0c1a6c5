// Guards the workbook model: the sheet list (names, duplicates, removal, selection), a new
// workbook's fonts and formats, cell bounds, value writers and reading cells as text, comments
// and hyperlinks following their cells, merged ranges (including crafted huge ones), formula
// locking, the format-change pattern and the error log copied into a task log.
#include "spreadsheet/model/Workbook.h"

#include "platform/text/FormatSettings.h"
#include "spreadsheet/model/NumberFormats.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

// Runs the action and hands back the message of the ESpreadsheetError it throws, so a test can
// compare the whole text in one EXPECT_EQ. An action that throws nothing yields "(no error)",
// which makes such a comparison fail with a readable value. An exception of another type is not
// caught here and ends the test.
template <typename F> std::string WorkbookErrorText(F&& Action) {
    try {
        Action();
    } catch (const ESpreadsheetError& E) {
        return E.what();
    }
    return "(no error)";
}

// Settings whose dates and times read unambiguously.
void UseIsoSettings(TsWorkbook& Book) {
    Book.FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    Book.FormatSettings.ShortTimeFormat = "hh:nn";
    Book.FormatSettings.LongTimeFormat = "hh:nn:ss";
    Book.FormatSettings.DecimalSeparator = '.';
}

TEST(Workbook, NewWorkbook) {
    TsWorkbook Book;
    // An ASSERT, because the lines below dereference fonts 0 to 3 and a missing one would be a
    // null pointer.
    ASSERT_EQ(Book.GetFontCount(), 4);
    EXPECT_EQ(Book.BuiltinFontCount(), 4);
    const TsFont* F0 = Book.GetFont(0);
    EXPECT_EQ(F0->FontName, "Arial");
    EXPECT_EQ(F0->Size, 10.0f);
    EXPECT_TRUE(F0->Style.Empty());
    EXPECT_EQ(Book.GetFont(1)->Style, TsFontStyles{fssUnderline});
    EXPECT_EQ(Book.GetFont(1)->Color, 0xFF0000u);
    EXPECT_EQ(Book.GetFont(2)->Style, TsFontStyles{fssBold});
    EXPECT_EQ(Book.GetFont(3)->Style, TsFontStyles{fssItalic});
    EXPECT_EQ(Book.GetFont(4), nullptr);
    EXPECT_EQ(Book.GetFont(-1), nullptr);
    EXPECT_EQ(Book.GetNumCellFormats(), 1);
    EXPECT_EQ(Book.GetNumberFormatCount(), 0);
    // An empty format string is not stored. The -1 means "no number format", the same index a cell
    // reports after nfGeneral has cleared its format.
    EXPECT_EQ(Book.AddNumberFormat(""), -1);
    EXPECT_EQ(Book.GetNumberFormatCount(), 0);
    EXPECT_EQ(Book.FormatID, -1);
    EXPECT_EQ(Book.Units, suMillimeters);
    EXPECT_EQ(Book.GetWorksheetCount(), 0);
    EXPECT_EQ(Book.AddCellFormat(TsCellFormat()), 0) << "equal to format 0";
    // An index outside the list gives format 0 and not nullptr, unlike GetFont and
    // GetNumberFormat. Callers such as DumpWorkbookLikeXlrd rely on this and dereference the
    // result unchecked.
    EXPECT_EQ(Book.GetPointerToCellFormat(-5), Book.GetPointerToCellFormat(0));
    EXPECT_EQ(Book.GetPointerToCellFormat(1), Book.GetPointerToCellFormat(0));

    const int32_t Index = Book.AddNumberFormat("0.00");
    // Adding a string that is already stored gives back its index, so equal formats share one
    // entry.
    EXPECT_EQ(Book.AddNumberFormat("0.00"), Index);
    EXPECT_NE(Book.GetNumberFormat(Index), nullptr);
    EXPECT_EQ(Book.GetNumberFormat(Index + 1), nullptr);
    EXPECT_EQ(Book.GetNumberFormat(-1), nullptr);

    // The new name and size go to all four built-in fonts, which keep their indexes. Cells that
    // refer to fonts 1 to 3 therefore change along with the default font.
    Book.SetDefaultFont("Calibri", 11);
    for (int32_t I = 0; I < 4; ++I) {
        EXPECT_EQ(Book.GetFont(I)->FontName, "Calibri");
        EXPECT_EQ(Book.GetFont(I)->Size, 11.0f);
    }
    EXPECT_EQ(Book.GetFont(1)->Color, 0xFF0000u) << "style and colour stay";
    // The font name is matched without regard to case: "calibri" in bold finds "Calibri" at index
    // 2.
    EXPECT_EQ(Book.FindFont("calibri", 11, {fssBold}, scBlack), 2);
}

TEST(Workbook, TheWorkbookCopiesTheProcessSettings) {
    FormatSettings Process = FormatSettings::Defaults();
    Process.DecimalSeparator = ',';
    Process.ThousandSeparator = '.';
    Process.LongMonthNames[0] = "Jänner";
    Process.LongTimeFormat = "hh:nn:ss";
    // The pin must stand before the workbook is constructed, because the book is expected to hold
    // these settings from the start.
    ScopedFormatSettings Pin(Process);
    TsWorkbook Book;
    EXPECT_EQ(Book.FormatSettings.DecimalSeparator, ',');
    EXPECT_EQ(Book.FormatSettings.LongMonthNames[0], "Jänner");
    EXPECT_EQ(Book.FormatSettings.ShortTimeFormat, "hh:nn");
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    EXPECT_EQ(Sheet->ReadAsText(Sheet->WriteNumber(0, 0, 1.5)), "1,5");
    // Day 45000 is 15 March 2023, and 44942 lies 58 days earlier, on 16 January. Only the first
    // month name was replaced, so March keeps its default name while January shows the replaced
    // one.
    Sheet->WriteDateTimeWithFormat(Sheet->GetCell(0, 1), 45000, nfCustom, "d mmmm");
    Sheet->WriteDateTimeWithFormat(Sheet->GetCell(0, 2), 44942, nfCustom, "d mmmm");
    EXPECT_EQ(Sheet->ReadAsTextAt(0, 1), "15 March");
    EXPECT_EQ(Sheet->ReadAsTextAt(0, 2), "16 Jänner");
}

TEST(Workbook, SheetNames) {
    TsWorkbook Book;
    TsWorksheet* Data = Book.AddWorksheet("Data");
    EXPECT_EQ(Book.ActiveWorksheet(), Data) << "the first sheet becomes active";
    EXPECT_EQ(Book.GetWorksheetByName("dATA"), Data);
    EXPECT_EQ(WorkbookErrorText([&] { Book.AddWorksheet("DATA"); }),
              "Duplicate worksheet \"DATA\".");
    // With true as second argument a taken name gets a number instead of an error. "Data" is taken
    // and becomes "Data1". For "data" both "data" and "data1" are taken when case is ignored, so
    // the result is "data2", in the spelling that was asked for.
    EXPECT_EQ(Book.AddWorksheet("Data", true)->Name(), "Data1");
    EXPECT_EQ(Book.AddWorksheet("data", true)->Name(), "data2");
    EXPECT_EQ(Book.ActiveWorksheet(), Data) << "later sheets leave the active one";

    TsWorksheet* Umlaut = Book.AddWorksheet("Übersicht");
    EXPECT_EQ(Book.GetWorksheetByName("üBERSICHT"), Umlaut) << "case ignored beyond ASCII";
    EXPECT_EQ(Book.GetWorksheetByName("Uebersicht"), nullptr);
    // Excel's limit of 31 characters is not applied by the model: all 40 are kept.
    EXPECT_EQ(Book.AddWorksheet(std::string(40, 'x'))->Name().size(), 40u);

    for (const char* Bad : {"", "a/b", "[x", "what?", "a*b", "a:b", "a\\b", "x]"}) {
        SCOPED_TRACE(Bad);
        EXPECT_EQ(WorkbookErrorText([&] { Book.AddWorksheet(Bad); }),
                  std::string("\"") + Bad + "\" is not a valid worksheet name.");
    }
    // Data, Data1, data2, Übersicht and the long name make five; the refused names left no
    // half-added sheet behind. Valid indexes therefore run from 0 to 4.
    EXPECT_EQ(Book.GetWorksheetCount(), 5);
    EXPECT_EQ(Book.GetWorksheetByIndex(-1), nullptr);
    EXPECT_EQ(Book.GetWorksheetByIndex(5), nullptr);
    EXPECT_EQ(Book.GetWorksheetByIndex(4)->Name().size(), 40u);

    Data->SetName("Renamed");
    EXPECT_EQ(Book.GetWorksheetByName("renamed"), Data);
}

TEST(Workbook, RemovingAndSelectingSheets) {
    TsWorkbook Book;
    std::vector<int32_t> Removed;
    // Records the index of each sheet that is really removed. The three calls that must do nothing
    // (the last sheet, nullptr, another workbook's sheet) may not show up here, so the list holds
    // a single 0 at the end.
    Book.OnRemoveWorksheet = [&](TsWorkbook*, int32_t Index) { Removed.push_back(Index); };
    TsWorksheet* First = Book.AddWorksheet("First");
    Book.RemoveWorksheet(First);
    EXPECT_EQ(Book.GetWorksheetCount(), 1) << "the last sheet stays";
    Book.RemoveWorksheet(nullptr);

    TsWorkbook Other;
    // The foreign sheet bears the same name as the own one on purpose: a sheet belongs to a
    // workbook by its pointer, not by its name. RemoveWorksheet passes over such a sheet quietly,
    // while SelectSheet throws and leaves the selection as it was.
    TsWorksheet* Foreign = Other.AddWorksheet("First");
    Book.RemoveWorksheet(Foreign);
    EXPECT_EQ(Book.GetWorksheetIndex(Foreign), -1);
    EXPECT_EQ(WorkbookErrorText([&] { Book.SelectSheet(Foreign); }),
              "[TsWorkbook.SelectSheet] Worksheet does not belong to the workbook");
    EXPECT_EQ(Book.ActiveWorksheet(), First);

    TsWorksheet* Second = Book.AddWorksheet("Second");
    Book.RemoveWorksheet(First);
    // Removing the active sheet does not select a neighbour. Code that runs after a removal has to
    // expect a null active sheet until one is selected or added.
    EXPECT_EQ(Book.ActiveWorksheet(), nullptr);
    EXPECT_EQ(Removed, (std::vector<int32_t>{0}));
    EXPECT_EQ(Book.GetWorksheetIndex(Second), 0);
    TsWorksheet* Third = Book.AddWorksheet("Third");
    EXPECT_EQ(Book.ActiveWorksheet(), Third) << "the next added sheet becomes active";
}

TEST(Workbook, Bounds) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // An empty sheet reports 0 as its last row and column, just as a sheet holding only A1 would.
    // Only the first indexes, which are NoRowCol here, tell the two apart.
    EXPECT_EQ(Sheet->GetLastRowIndex(), 0u);
    EXPECT_EQ(Sheet->GetLastColIndex(), 0u);
    EXPECT_EQ(Sheet->GetFirstRowIndex(), NoRowCol);
    EXPECT_EQ(Sheet->GetFirstColIndex(), NoRowCol);

    Sheet->WriteNumber(5, 3, 1);
    EXPECT_EQ(Sheet->GetLastRowIndex(), 5u);
    EXPECT_EQ(Sheet->GetLastColIndex(), 3u);
    EXPECT_EQ(Sheet->GetFirstRowIndex(), 5u);
    EXPECT_EQ(Sheet->GetFirstColIndex(), 3u);
    // The second cell widens the used area in two directions: the first row drops from 5 to 2 and
    // the last column rises from 3 to 7, while the last row and first column stay.
    Sheet->WriteNumber(2, 7, 1);
    EXPECT_EQ(Sheet->GetFirstRowIndex(), 2u);
    EXPECT_EQ(Sheet->GetLastColIndex(), 7u);

    // A row record without any cell counts towards the last row too. UpdateCaches is called before
    // asking, so that the bounds are worked out again with the new record.
    Sheet->GetRow(9);
    Sheet->UpdateCaches();
    EXPECT_EQ(Sheet->GetLastRowIndex(), 9u);
    TsRowRecord Info;
    Info.Height = 8;
    Info.HeightType = rhtAuto;
    Sheet->WriteRowInfo(40, Info);
    Sheet->UpdateCaches();
    EXPECT_EQ(Sheet->GetLastRowIndex(), 40u);
    EXPECT_EQ(Sheet->FindRow(40)->Height, 8.0f);
    // Info.Row was not filled in above; WriteRowInfo sets it from its row argument.
    EXPECT_EQ(Sheet->FindRow(40)->Row, 40u);

    // A new cell takes the row's format, else the column's.
    TsWorksheet* Formats = Book.AddWorksheet("F");
    // Cell (1,2) lies in both the formatted row and the formatted column, and the row wins with 7.
    // Cell (3,2) has only the column's 4, and (3,3) has neither and takes format 0.
    Formats->GetRow(1)->FormatIndex = 7;
    Formats->WriteColFormatIndex(2, 4);
    EXPECT_EQ(Formats->GetCell(1, 2)->FormatIndex, 7);
    EXPECT_EQ(Formats->GetCell(3, 2)->FormatIndex, 4);
    EXPECT_EQ(Formats->GetCell(3, 3)->FormatIndex, 0);
    EXPECT_EQ(Formats->GetRowFormatIndex(NoRowCol), 0);

    // The search starts below the given row: from row 0 it finds the cell in row 5, but from row 5
    // it does not find that same cell again. Rows 9 and 40 have records but no cells, so they end
    // the search with nullptr.
    EXPECT_EQ(Sheet->FindNextCellInCol(0, 3)->Row, 5u);
    EXPECT_EQ(Sheet->FindNextCellInCol(5, 3), nullptr);
}

TEST(Workbook, TextCells) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // Far more than the 32767 characters an Excel cell can hold, with a line break every 97 bytes,
    // to show that the model neither shortens nor alters a text.
    std::string Long(100000, 'x');
    for (size_t I = 0; I < Long.size(); I += 97)
        Long[I] = '\n';
    const TCell* Cell = Sheet->WriteText(0, 0, Long, {{3, 2, -1}});
    EXPECT_EQ(Cell->ContentType, ckText);
    EXPECT_EQ(Sheet->ReadAsText(Cell), Long);
    EXPECT_EQ(Cell->RichTextParams(), (TsRichTextParams{{3, 2, -1}}));
    // An empty text turns the cell into ckEmpty and not into a ckText cell with an empty string.
    // The pointer from the first write still shows this, as a second write to the same position
    // reuses the cell.
    Sheet->WriteText(0, 0, "");
    EXPECT_EQ(Cell->ContentType, ckEmpty);
    EXPECT_EQ(Sheet->ReadAsText(Cell), "");
    EXPECT_EQ(Sheet->ReadAsTextAt(9, 9), "");
    EXPECT_EQ(Sheet->ReadAsText(nullptr), "");
}

TEST(Workbook, ReadAsTextByKind) {
    TsWorkbook Book;
    UseIsoSettings(Book);
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    Sheet->WriteBoolValue(Sheet->GetCell(0, 0), true);
    Sheet->WriteBoolValue(Sheet->GetCell(0, 1), false);
    Sheet->WriteErrorValue(Sheet->GetCell(0, 2), errDivideByZero);
    // The value decides how a date without its own format is shown. A bare fraction such as 0.5
    // shows only the long time, a whole day only the date, and 1.5 the date with the short time:
    // day 0 is 1899-12-30, so day 1 is 1899-12-31 and .5 is noon. NaN gives an empty text.
    Sheet->WriteDateTime(1, 0, 0.5);
    Sheet->WriteDateTime(1, 1, 45000);
    Sheet->WriteDateTime(1, 2, 1.5);
    Sheet->WriteDateTime(1, 3, std::nan(""));
    Sheet->WriteNumber(2, 0, 1234.5);
    Sheet->WriteNumberWithFormatString(Sheet->GetCell(2, 1), 1234.5, nfFixed, "0.00");
    const struct {
        uint32_t Row, Col;
        const char* Text;
    } Cases[] = {{0, 0, "TRUE"},     {0, 1, "FALSE"},      {0, 2, "#DIV/0!"},
                 {1, 0, "12:00:00"}, {1, 1, "2023-03-15"}, {1, 2, "1899-12-31 12:00"},
                 {1, 3, ""},         {2, 0, "1234.5"},     {2, 1, "1234.50"}};
    for (const auto& C : Cases)
        EXPECT_EQ(Sheet->ReadAsTextAt(C.Row, C.Col), C.Text) << C.Row << "," << C.Col;

    // The locale of the workbook decides the separator.
    TFormatSettings Comma = Book.FormatSettings;
    Comma.DecimalSeparator = ',';
    // The settings passed in hold for this one call. Comma is a copy, so the workbook's own
    // separator stays a point.
    EXPECT_EQ(Sheet->ReadAsTextWithSettings(Sheet->FindCell(2, 0), Comma), "1234,5");
}

TEST(Workbook, FormattedWritersRefuseWrongFormats) {
    TsWorkbook Book;
    UseIsoSettings(Book);
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TCell* Cell = Sheet->GetCell(0, 0);
    // The unpaired quote makes the format string invalid. The error comes only after the value has
    // been written, so a caller that catches it finds the new number in the cell with its format
    // unchanged.
    EXPECT_EQ(
        WorkbookErrorText([&] { Sheet->WriteNumberWithFormatString(Cell, 1, nfFixed, "0.00\""); }),
        "No valid number format string (0.00\").");
    EXPECT_EQ(Cell->ContentType, ckNumber) << "the value is stored all the same";
    EXPECT_EQ(Cell->FormatIndex, 0);
    // "yyyy" is a valid format string but one for dates, so the number writer refuses it with a
    // different message. The date writer below refuses "0.00" in the same way, yet it too has
    // already changed the cell's type.
    EXPECT_EQ(
        WorkbookErrorText([&] { Sheet->WriteNumberWithFormatString(Cell, 1, nfCustom, "yyyy"); }),
        "Trying to use an incompatible number format.");
    EXPECT_EQ(WorkbookErrorText([&] { Sheet->WriteDateTimeWithFormat(Cell, 1, nfCustom, "0.00"); }),
              "Trying to use an incompatible date/time format (0.00).");
    EXPECT_EQ(Cell->ContentType, ckDateTime);

    Sheet->WriteNumberWithFormatString(Cell, 2, nfFixed, "0.000");
    EXPECT_TRUE(Sheet->ReadCellFormat(Cell).UsedFormattingFields.Contains(uffNumberFormat));
    EXPECT_EQ(Sheet->ReadAsText(Cell), "2.000");
    // nfGeneral wins over the string passed with it: "0.000" is ignored and the number format is
    // cleared. What is left equals format 0, so the cell goes back to index 0 instead of getting a
    // new entry.
    Sheet->WriteNumberWithFormatString(Cell, 2, nfGeneral, "0.000");
    EXPECT_FALSE(Sheet->ReadCellFormat(Cell).UsedFormattingFields.Contains(uffNumberFormat));
    EXPECT_EQ(Sheet->ReadCellFormat(Cell).NumberFormatIndex, -1);
    EXPECT_EQ(Cell->FormatIndex, 0);

    // The .25 is a quarter of a day, hence 06:00.
    Sheet->WriteDateTimeWithFormat(Cell, 45000.25, nfCustom, "dd.mm.yyyy hh:nn");
    EXPECT_EQ(Sheet->ReadAsText(Cell), "15.03.2023 06:00");
    // A date cell does not keep nfGeneral; it is replaced by the short date format, so the cell
    // shows a date and not 45000.
    Sheet->WriteDateTimeWithFormat(Cell, 45000, nfGeneral);
    EXPECT_EQ(Sheet->ReadCellFormat(Cell).NumberFormat, nfShortDate);
    EXPECT_EQ(Sheet->ReadAsText(Cell), "2023-03-15");
}

TEST(Workbook, Hyperlinks) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // The cell had no content, so the link's target becomes its text, and it takes font 1, the
    // built-in underlined one.
    TCell* Cell = Sheet->WriteHyperlink(0, 0, "http://example.org/x", "tip");
    EXPECT_EQ(Cell->ContentType, ckText);
    EXPECT_EQ(Sheet->ReadAsText(Cell), "http://example.org/x");
    EXPECT_EQ(Sheet->ReadCellFont(Cell), Book.GetFont(1));
    EXPECT_EQ(Sheet->ReadHyperlink(Cell).Tooltip, "tip");

    // A text that showed the old target follows the new one.
    Sheet->WriteHyperlinkToCell(Cell, "http://example.org/y");
    EXPECT_EQ(Sheet->ReadAsText(Cell), "http://example.org/y");
    // An empty target removes the link. The font goes back to font 0, and ReadHyperlink then gives
    // a record with an empty target instead of failing.
    Sheet->WriteHyperlinkToCell(Cell, "");
    EXPECT_FALSE(Sheet->HasHyperlink(Cell));
    EXPECT_EQ(Sheet->ReadCellFont(Cell), Book.GetFont(0));
    EXPECT_EQ(Sheet->ReadAsText(Cell), "http://example.org/y") << "the text stays";
    EXPECT_EQ(Sheet->ReadHyperlink(Cell).Target, "");

    TCell* Own = Sheet->WriteText(1, 0, "Click");
    Sheet->WriteHyperlinkToCell(Own, "http://a");
    EXPECT_EQ(Sheet->ReadAsText(Own), "Click") << "an own text stays";
    Sheet->WriteText(1, 0, "");
    EXPECT_EQ(Sheet->ReadAsText(Own), "http://a") << "an emptied cell shows its target";

    // A file link is shown as a plain path: the scheme is dropped and %20 becomes a space, while
    // the part after "#" is kept.
    EXPECT_EQ(Sheet->ReadAsText(Sheet->WriteHyperlink(2, 0, "file:///tmp/a%20b.xls#S!A1")),
              "/tmp/a b.xls#S!A1");
    // A link within the workbook is shown without its leading "#".
    EXPECT_EQ(Sheet->ReadAsText(Sheet->WriteHyperlink(3, 0, "#Sheet2!B5")), "Sheet2!B5");
    TCell* Blank = Sheet->WriteHyperlink(4, 0, "http://b");
    Sheet->WriteBlank(Blank);
    EXPECT_EQ(Sheet->ReadAsText(Blank), "http://b");
    Sheet->WriteNumber(4, 0, 0);
    Blank->ContentType = ckEmpty; // as a reader leaves a linked empty cell
    EXPECT_EQ(Sheet->ReadAsText(Blank), "http://b");
}

TEST(Workbook, CommentsAndHyperlinksFollowTheirCells) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TCell* Kept = Sheet->WriteText(5, 5, "kept");
    Sheet->WriteCommentToCell(Kept, "note");
    Sheet->WriteHyperlinkToCell(Kept, "http://k");
    TCell* Gone = Sheet->WriteText(3, 1, "gone");
    Sheet->WriteCommentToCell(Gone, "gone note");
    // This comment sits above the row deleted below, so it has to stay where it is while the
    // others move or vanish.
    Sheet->WriteComment(1, 1, "above");
    Sheet->MergeCells(4, 0, 6, 1);

    // Everything below row 3 moves up by one: the kept cell goes from row 5 to 4 and the merged
    // range from rows 4-6 to 3-5. That is why cell (5,1) now has its merge base at (3,0). Comments
    // and hyperlinks must move in the same step, or they would stay behind at the old positions.
    Sheet->DeleteRow(3);
    EXPECT_EQ(Sheet->FindCell(4, 5), Kept) << "moved, not copied";
    EXPECT_EQ(Kept->Row, 4u);
    EXPECT_EQ(Sheet->ReadComment(Kept), "note");
    EXPECT_EQ(Sheet->ReadHyperlink(Kept).Target, "http://k");
    EXPECT_EQ(Sheet->Comments().Count(), 2u) << "the deleted row's comment went with it";
    EXPECT_EQ(Sheet->ReadComment(Sheet->FindCell(1, 1)), "above");
    EXPECT_EQ(Sheet->FindMergeBase(Sheet->FindCell(5, 1)), Sheet->FindCell(3, 0));

    // Column 2 lies between the merged columns 0-1 and the kept cell, so only the cell moves, from
    // column 5 to 4. The last row stays 5, which is the end of the merged range.
    Sheet->DeleteCol(2);
    EXPECT_EQ(Sheet->FindCell(4, 4), Kept);
    EXPECT_EQ(Sheet->ReadComment(Kept), "note");
    EXPECT_EQ(Sheet->ReadHyperlink(Kept).Target, "http://k");
    EXPECT_EQ(Sheet->GetLastColIndex(), 4u);
    EXPECT_EQ(Sheet->GetLastRowIndex(), 5u);
    Sheet->DeleteCol(0);
    EXPECT_EQ(Sheet->MergedCells().GetFirst()->Col2, 0u) << "the range lost a column";

    // An empty comment text deletes the comment and also clears the cell's flag; the two must
    // agree.
    Sheet->WriteCommentToCell(Kept, "");
    EXPECT_EQ(Sheet->FindComment(Kept), nullptr);
    EXPECT_FALSE(Kept->Flags.Contains(cfComment));
}

TEST(Workbook, MergedRanges) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // A range of one cell is no merge: nothing is stored and no cell is created.
    Sheet->MergeCells(2, 2, 2, 2);
    EXPECT_EQ(Sheet->GetCellCount(), 0u);
    EXPECT_TRUE(Sheet->MergedCells().IsEmpty());

    Sheet->MergeCellsByRangeString("A1:C2");
    // Merging creates the cells the range lacks: 2 rows by 3 columns make 6.
    EXPECT_EQ(Sheet->GetCellCount(), 6u);
    for (const TCell& Cell : Sheet->Cells().Tree())
        EXPECT_TRUE(Sheet->IsMerged(&Cell));
    // Selecting a cell inside a merged range selects its top-left cell, so (1,2) in A1:C2 becomes
    // (0,0). A cell outside, such as (7,7), is taken as it is.
    Sheet->SelectCell(1, 2);
    EXPECT_EQ(Sheet->ActiveCellRow(), 0u);
    EXPECT_EQ(Sheet->ActiveCellCol(), 0u);
    Sheet->SelectCell(7, 7);
    EXPECT_EQ(Sheet->ActiveCellRow(), 7u);

    Sheet->MergeCells(0, 0, 0, 1); // same corner: the range shrinks, left-over cells unmerged
    EXPECT_EQ(Sheet->MergedCells().Count(), 1u);
    EXPECT_FALSE(Sheet->IsMerged(Sheet->FindCell(1, 2)));
    EXPECT_TRUE(Sheet->IsMerged(Sheet->FindCell(0, 1)));
    // A string that is no range is passed over without an exception or a log entry.
    Sheet->MergeCellsByRangeString("nonsense");
    EXPECT_EQ(Sheet->MergedCells().Count(), 1u);
    EXPECT_TRUE(Book.ErrorLog.empty());
}

TEST(Workbook, CraftedHugeMergedRangesStayCheap) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("Big");
    // A file can name a range up to the last 32-bit row and column.
    Sheet->MergeCells(0, 0, UINT32_MAX, UINT32_MAX);
    EXPECT_EQ(Sheet->GetCellCount(), 1u) << "only the top-left cell";
    const TsCellRange* Range = Sheet->MergedCells().GetFirst();
    ASSERT_NE(Range, nullptr);
    EXPECT_EQ(Range->Row2, MaxSheetRows - 1) << "clipped to the largest sheet";
    EXPECT_EQ(Range->Col2, MaxSheetCols - 1);
    EXPECT_TRUE(Sheet->IsMerged(Sheet->FindCell(0, 0)));
    // One entry tells of the cut and one of the cells left out.
    ASSERT_EQ(Book.ErrorLog.size(), 2u);
    EXPECT_EQ(Book.ErrorLog[0], "Sheet \"Big\": merged range A1:MWLQKWV4294967296 was cut to "
                                "A1:XFD1048576.");
    // 1048576 rows times 16384 columns make 17179869184, which does not fit in 32 bits, so the
    // cell count has to be worked out in 64.
    EXPECT_EQ(Book.ErrorLog[1], "Sheet \"Big\": merged range A1:XFD1048576 holds 17179869184 "
                                "cells; only its top-left cell was created.");

    // This range overlaps the first one, yet both are kept. Only its top-left cell is added, which
    // brings the cell count from 1 to 2.
    Sheet->MergeCells(10, 0, 1010, 999); // 1,001,000 cells: just above the limit
    EXPECT_EQ(Sheet->GetCellCount(), 2u);
    Sheet->MergeCells(MaxSheetRows, 0, MaxSheetRows + 5, 1);
    EXPECT_EQ(Sheet->MergedCells().Count(), 2u) << "a range beyond the sheet is ignored";
    EXPECT_EQ(Book.ErrorLog.size(), 4u);

    TLogger Logger;
    struct TLines : TLogAppender {
        void Append(const std::string& Line) override { Lines.push_back(Line); }
        std::vector<std::string> Lines;
    } Appender;
    Logger.AddAppender(&Appender);
    Book.FileName = "/data/big.xlsx";
    // Every entry of the error log goes out as one warning with the workbook's file name in front.
    Book.CopyErrorLogTo(Logger);
    ASSERT_EQ(Appender.Lines.size(), 4u);
    EXPECT_EQ(Appender.Lines[0], "[warn]\t/data/big.xlsx: " + Book.ErrorLog[0]);
}

TEST(Workbook, FormulaLockKeepsTheFormula) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TCell* Cell = Sheet->GetCell(0, 0);
    Sheet->AttachFormula(Cell, "=A2+1");
    EXPECT_EQ(Cell->ContentType, ckFormula);
    Book.LockFormulas();
    // While formulas are locked, writing a value keeps both the flag and the stored formula. After
    // unlocking, the same call removes both, so flag and formula list stay in step either way.
    Sheet->WriteNumberToCell(Cell, 3);
    EXPECT_TRUE(Cell->Flags.Contains(cfFormula));
    EXPECT_NE(Sheet->Formulas().FindFormulaOfCell(Cell), nullptr);
    Book.UnlockFormulas();
    Sheet->WriteNumberToCell(Cell, 4);
    EXPECT_FALSE(Cell->Flags.Contains(cfFormula));
    EXPECT_EQ(Sheet->Formulas().FindFormulaOfCell(Cell), nullptr);
}

TEST(Workbook, FontChangesShareFormats) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TCell* A = Sheet->GetCell(0, 0);
    TCell* B = Sheet->GetCell(0, 1);
    // The font count is the first index past the end: with fonts 0 to 3 the call asks for 4. The
    // cell's format must be untouched after the refusal.
    EXPECT_EQ(WorkbookErrorText([&] { Sheet->WriteFontIndex(A, Book.GetFontCount()); }),
              "Invalid font index");
    EXPECT_EQ(A->FormatIndex, 0);
    // The first call adds a format with font 2, and the second finds an equal one and reuses it.
    // Together with format 0 that makes two formats for both cells.
    Sheet->WriteFontIndex(A, 2);
    Sheet->WriteFontIndex(B, 2);
    EXPECT_NE(A->FormatIndex, 0);
    EXPECT_EQ(A->FormatIndex, B->FormatIndex);
    EXPECT_EQ(Book.GetNumCellFormats(), 2);

    // AddCellFormat stores a font index that no font has. Reading must cope with it, and
    // ReadCellFont falls back to font 0.
    TsCellFormat Odd;
    Odd.UsedFormattingFields.Include(uffFont);
    Odd.FontIndex = 99;
    A->FormatIndex = Book.AddCellFormat(Odd);
    EXPECT_EQ(Sheet->ReadCellFont(A), Book.GetFont(0));
    A->FormatIndex = 12345; // out of range: format 0 applies
    EXPECT_EQ(Sheet->ReadCellFont(A), Book.GetFont(0));
    EXPECT_EQ(Sheet->ReadCellFont(nullptr), Book.GetFont(0));
}

TEST(Workbook, EventsAndTheReadFlag) {
    TsWorkbook Book;
    std::vector<std::string> Seen;
    Book.OnAddWorksheet = [&](TsWorkbook*, TsWorksheet* S) { Seen.push_back("add " + S->Name()); };
    Book.OnRenameWorksheet = [&](TsWorkbook*, TsWorksheet* S) {
        Seen.push_back("rename " + S->Name());
    };
    TsWorksheet* Sheet = Book.AddWorksheet("A");
    Sheet->OnChangeCell = [&](TsWorksheet*, uint32_t R, uint32_t C) {
        Seen.push_back("cell " + std::to_string(R) + "," + std::to_string(C));
    };
    Sheet->WriteNumber(1, 2, 3);
    Sheet->SetName("B");
    // With the flag set, neither the cell change nor the rename is reported. It is cleared again
    // before DisableNotifications, so the silence about cell (1,4) comes from that call alone.
    Book.SetReadWriteFlag(1);
    Sheet->WriteNumber(1, 3, 3);
    Sheet->SetName("C");
    Book.SetReadWriteFlag(0);
    Book.DisableNotifications();
    Sheet->WriteNumber(1, 4, 3);
    Book.EnableNotifications();
    EXPECT_EQ(Seen, (std::vector<std::string>{"add A", "cell 1,2", "rename B"}));
}

TEST(Workbook, PreparingForAReadEmptiesTheWorkbook) {
    TsWorkbook Book;
    Book.SetDefaultFont("Calibri", 11);
    Book.AddFont("Extra", 9, {}, scBlack);
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // The built-in fonts take indexes 0 to 3, so the added font is number 4.
    Sheet->WriteFontIndex(Sheet->GetCell(0, 0), 4);
    Book.AddNumberFormat("0.0");
    Book.CryptoInfo.PasswordHash = "ABCD";
    Book.AddErrorMsgFmt("row %d cut", 70000);
    EXPECT_EQ(Book.ErrorLog.back(), "row 70000 cut");

    Book.PrepareBeforeReading();
    EXPECT_EQ(Book.GetWorksheetCount(), 0);
    EXPECT_EQ(Book.ActiveWorksheet(), nullptr);
    EXPECT_EQ(Book.GetFontCount(), 4);
    EXPECT_EQ(Book.GetFont(0)->FontName, "Calibri") << "the default font survives";
    EXPECT_EQ(Book.GetNumCellFormats(), 1);
    EXPECT_EQ(Book.GetNumberFormatCount(), 0);
    EXPECT_EQ(Book.CryptoInfo.PasswordHash, "");
    EXPECT_TRUE(Book.ErrorLog.empty());
    EXPECT_EQ(Book.Units, suMillimeters);

    // In virtual mode the cells go to OnReadCellData, so preparing without a handler is refused.
    // Any handler will do, even the empty one below.
    Book.Options.Include(boVirtualMode);
    EXPECT_EQ(WorkbookErrorText([&] { Book.PrepareBeforeReading(); }),
              "[TsWorkbook.PrepareBeforeReading] Event handler \"OnReadCellData\" required for "
              "virtual mode.");
    Book.OnReadCellData = [](TsWorkbook*, uint32_t, uint32_t, const TCell*) {};
    EXPECT_NO_THROW(Book.PrepareBeforeReading());
}

TEST(Workbook, ViewSettings) {
    TsWorkbook Book;
    int Changes = 0;
    Book.OnChangeWorksheet = [&](TsWorkbook*, TsWorksheet*) { ++Changes; };
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    EXPECT_EQ(Sheet->SheetOptions.ToBits(), 0x43u);
    EXPECT_FALSE(Sheet->PageLayout.HasHeader());
    EXPECT_EQ(Sheet->GetImageCount(), 0u);
    EXPECT_THROW(Sheet->GetImage(0), ESpreadsheetError);
    EXPECT_EQ(Sheet->SheetProtection.ToBits(), 0x7FFu);
    EXPECT_EQ(Sheet->TabColor(), scNotDefined);
    EXPECT_NEAR(Sheet->DefaultColWidth, 25.4f, 1e-4);
    EXPECT_NEAR(Sheet->DefaultRowHeight, 5.2916665f, 1e-5);
    // Setting the colour the sheet already has is no change and sends no event. The three calls
    // after it each send one.
    Sheet->SetTabColor(scNotDefined);
    EXPECT_EQ(Changes, 0);
    Sheet->SetTabColor(0x0000FF);
    Sheet->SetBiDiMode(bdRTL);
    Sheet->Protect(true);
    EXPECT_TRUE(Sheet->IsProtected());
    EXPECT_EQ(Changes, 3);
    Sheet->SetSelection({{0, 0, 3, 3}, {5, 5, 6, 6}});
    // Cell (5,6) lies in the second range, so the selection stays and its range 1 becomes the
    // current one; the cell does not replace the two ranges.
    Sheet->SelectCell(5, 6);
    EXPECT_EQ(Sheet->GetSelectionRangeIndex(), 1);
    EXPECT_EQ(Sheet->GetSelectionCount(), 2u);
}

} // namespace

// Each text must match exactly and must also read back as the same double. The sum 0.1 + 0.2 needs
// 17 digits, since a shorter "0.3" would read back as another value. Large numbers are written out
// in full at 1.2e20 and with an exponent at 1e21. The sign of -0.0 is checked by the text alone,
// as -0.0 == 0.0. NaN stands outside the loop: it equals nothing, and its empty text would make
// std::stod throw.
TEST(ShortestNumberTextTest, TheFewestDigitsThatReadBackAtEveryMagnitude) {
    struct TCase {
        double Value;
        const char* Text;
    };
    for (const TCase& Case : std::initializer_list<TCase>{
             {1.234567890123457e19, "12345678901234570000"},
             {-1.234567890123457e19, "-12345678901234570000"},
             {4111111111111111.0, "4111111111111111"},
             {0.1 + 0.2, "0.30000000000000004"},
             {1234.5, "1234.5"},
             {0.0, "0"},
             {-0.0, "-0"},
             {1e-7, "1e-07"},
             {0.001, "0.001"},
             {1e21, "1e+21"},
             {1.5e300, "1.5e+300"},
             {123456789012345680000.0, "123456789012345680000"},
         }) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ShortestNumberText(Case.Value), Case.Text);
        EXPECT_EQ(std::stod(ShortestNumberText(Case.Value)), Case.Value);
    }
    EXPECT_EQ(ShortestNumberText(std::numeric_limits<double>::quiet_NaN()), "");
}
