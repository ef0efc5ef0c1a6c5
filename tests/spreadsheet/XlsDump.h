// The workbook model printed the way tests/spreadsheet/data/xls/dump_xlrd.py prints what the
// peer reads from an XLS file, so a reader test compares the two texts line by line.
#pragma once

#include "spreadsheet/spsutils.h"
#include "spreadsheet/zuvuruvuzivuz.h"

#include <cstdio>
#include <string>

// Keeps each cell on one line and its fields apart, since line breaks and tabs separate them in
// the dump. The backslash is doubled too, so a real tab differs from a text holding a backslash
// and a "t". Working byte by byte is fine for UTF-8, whose multi-byte characters contain no ASCII
// bytes.
inline std::string XlsDumpEscape(const std::string& AText) {
    std::string Out;
    for (char C : AText) {
        switch (C) {
        case '\\':
            Out += "\\\\";
            break;
        case '\t':
            Out += "\\t";
            break;
        case '\n':
            Out += "\\n";
            break;
        case '\r':
            Out += "\\r";
            break;
        default:
            Out += C;
        }
    }
    return Out;
}

// Fifteen significant digits hide differences in the last bits: 0.1 + 0.2 prints as 0.3.
inline std::string XlsDumpNumber(double AValue) {
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.15g", AValue);
    return Buf;
}

// Goes sheet by sheet and prints the cells first, each followed by its rich-text runs if it has
// them, then the merged ranges. The order counts, because the result is compared with the stored
// dump as one string.
inline std::string DumpWorkbookLikeXlrd(const TsWorkbook& ABook) {
    std::string Out;
    for (int32_t S = 0; S < ABook.GetWorksheetCount(); ++S) {
        const TsWorksheet* Sheet = ABook.GetWorksheetByIndex(S);
        const std::string Prefix = std::to_string(S) + "\t";
        for (const TCell& Cell : Sheet->Cells().Tree()) {
            std::string Kind, Value;
            switch (Cell.ContentType) {
            case ckNumber:
                Kind = "n";
                Value = XlsDumpNumber(Cell.NumberValue);
                break;
            case ckText:
                Kind = "s";
                Value = XlsDumpEscape(Cell.UTF8StringValue);
                break;
            case ckDateTime:
                Kind = "d";
                Value = XlsDumpNumber(Cell.DateTimeValue);
                break;
            case ckBool:
                Kind = "b";
                Value = Cell.BoolValue ? "1" : "0";
                break;
            case ckError:
                Kind = "e";
                Value = GetErrorValueStr(Cell.ErrorValue);
                break;
            default:
                // Goes on to the next cell, so empty cells and other kinds leave no line at all,
                // not even one for runs.
                continue;
            }
            const TsCellFormat* Fmt = ABook.GetPointerToCellFormat(Cell.FormatIndex);
            std::string FormatStr;
            if (Fmt->UsedFormattingFields.Contains(uffNumberFormat))
                FormatStr = Fmt->NumberFormatStr;
            const std::string Where =
                Prefix + std::to_string(Cell.Row) + "\t" + std::to_string(Cell.Col);
            Out += "cell\t" + Where + "\t" + Kind + "\t" + Value + "\t" + XlsDumpEscape(FormatStr) +
                   "\n";
            if (!Cell.RichTextParams().empty()) {
                std::string Runs;
                for (const TsRichTextParam& Run : Cell.RichTextParams()) {
                    const TsFont* Font = ABook.GetFont(Run.FontIndex);
                    if (!Runs.empty())
                        Runs += " ";
                    // FirstIndex counts from 1 and the dump from 0, so a run from the first
                    // character prints 0. An unknown font prints as "?" and not bold.
                    Runs += std::to_string(Run.FirstIndex - 1) + ":" +
                            (Font ? Font->FontName : std::string("?")) + ":" +
                            (Font && Font->Style.Contains(fssBold) ? "1" : "0");
                }
                Out += "runs\t" + Where + "\t" + Runs + "\n";
            }
        }
        // Both corners belong to the range, and all four numbers count from 0.
        for (const TsCellRange& R : Sheet->MergedCells().Tree())
            Out += "merge\t" + Prefix + std::to_string(R.Row1) + "\t" + std::to_string(R.Col1) +
                   "\t" + std::to_string(R.Row2) + "\t" + std::to_string(R.Col2) + "\n";
    }
    return Out;
}
