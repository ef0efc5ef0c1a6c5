// A workbook that uses what the XLSX writer writes (values of every kind, fonts, fills, borders,
// number formats, merged ranges, comments, hyperlinks, a hidden sheet, widths and heights), for
// the tests that read the written file back with other programs and with our reader.
#pragma once

#include "spreadsheet/model/Workbook.h"

#include <string>

namespace xlsxfixture {

// Fills a workbook with three sheets whose contents the peer tests compare literally after
// writing, so a changed value, format or position here changes their expected output too. Formats
// are registered with the workbook first, and the cell then keeps only the returned index. Rows
// and columns count from 0, so (1, 2) is C2.
inline void FillShowcase(TsWorkbook& Book) {
    TsWorksheet* Data = Book.AddWorksheet("Data");
    Data->WriteText(0, 0, "Name");
    Data->WriteText(0, 1, "Amount");
    Data->WriteText(0, 2, "When");
    Data->WriteText(1, 0, "Caf\xC3\xA9 & <Bar>");
    Data->WriteNumber(1, 1, 0.1);
    Data->WriteText(2, 0, "  two spaces");
    Data->WriteNumber(2, 1, 1.0 / 3.0);
    Data->WriteText(3, 0, "line one\nline two");
    Data->WriteNumber(3, 1, -1234.5);
    Data->WriteNumber(4, 1, 1e20);
    Data->WriteBoolValue(Data->GetCell(5, 1), true);
    Data->WriteErrorValue(Data->GetCell(6, 1), errDivideByZero);
    // The text itself holds "&amp;", so its ampersand must be escaped again in the XML to read
    // back unchanged.
    Data->WriteText(7, 0, "AT&amp;T");
    Data->WriteText(7, 1, "crlf\r\nend");

    // 2 January 2000, 12:00, shown as a date.
    TCell* When = Data->GetCell(1, 2);
    // Serial day 36526 is 1 January 2000, so 36527 is the 2nd and .5 is noon.
    Data->WriteDateTimeWithFormat(When, 36527.5, nfCustom, "yyyy-mm-dd hh:mm");

    TsCellFormat Bold;
    Bold.UsedFormattingFields.Include(uffFont);
    // Colours hold red in the low byte: 0x0000FF reads back as FFFF0000.
    Bold.FontIndex = Book.AddFont("Arial", 12, {fssBold}, 0x0000FF);
    Data->GetCell(0, 0)->FormatIndex = Book.AddCellFormat(Bold);

    TsCellFormat Yellow;
    Yellow.UsedFormattingFields = {uffBackground, uffBorder, uffNumberFormat, uffHorAlign};
    Yellow.Background = {fsSolidFill, 0x00FFFF, scTransparent};
    Yellow.Border = {cbWest, cbSouth};
    Yellow.BorderStyles[cbWest] = {lsThin, scBlack};
    Yellow.BorderStyles[cbSouth] = {lsDouble, 0x0000FF};
    // Affects display only; openpyxl still reads 0.3333333333333333.
    Yellow.NumberFormatIndex = Book.AddNumberFormat("0.000");
    Yellow.HorAlignment = haRight;
    Data->GetCell(2, 1)->FormatIndex = Book.AddCellFormat(Yellow);

    TsCellFormat Hatched;
    Hatched.UsedFormattingFields.Include(uffBackground);
    Hatched.Background = {fsThickHatchDiag, 0x0000FF, 0xFFFFFF};
    Data->WriteText(8, 0, "hatched")->FormatIndex = Book.AddCellFormat(Hatched);

    Data->WriteText(9, 0, "merged");
    // First row and column, then last, both inclusive: A10:C11.
    Data->MergeCells(9, 0, 10, 2);
    Data->WriteComment(1, 1, "a note & more");
    Data->WriteText(11, 0, "site");
    Data->WriteHyperlink(11, 0, "https://example.org/a?x=1&y=2", "go there");
    Data->WriteText(12, 0, "inside");
    // The "#" marks a place inside the workbook, read back as a location without a target; sheet
    // Other is added only later.
    Data->WriteHyperlink(12, 0, "#Other!B2");
    Data->WriteColWidth(0, 40, suMillimeters);
    TsRowRecord Tall;
    // 30 points are converted to the workbook's own unit, which row heights use.
    Tall.Height = static_cast<float>(Book.ConvertUnits(30, suPoints, Book.Units));
    Tall.HeightType = rhtCustom;
    Data->WriteRowInfo(3, Tall);

    TsWorksheet* Other = Book.AddWorksheet("Other");
    Other->WriteText(1, 1, "target");
    Other->WriteNumber(1, 2, 7);
    TsWorksheet* Hidden = Book.AddWorksheet("Hidden");
    Hidden->SheetOptions.Include(soHidden);
    Hidden->WriteText(0, 0, "secret");
    Book.SelectSheet(Data);
}

} // namespace xlsxfixture
