// Helpers of the XLS reader tests: the workbook model printed the way
// tests/spreadsheet/data/xls/dump_xlrd.py prints what the peer reads from an XLS file (so a test
// compares the two texts line by line), the fixture files, and BIFF records built by hand.
#pragma once

#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/model/Workbook.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// Prints a workbook model as tab-separated lines and supplies the small pieces tests need around
// that: fixture text, hand-made record bytes and exception messages. DumpWorkbookLikeXlrd walks
// sheets, then cells, then merged ranges, passing numbers and dates through XlsDumpNumber and
// texts and formats through XlsDumpEscape, so that a line break inside a text cannot split a line.
// Rec frames a body joined from Byte, Word, DWord and Double, where the wider ones are built from
// the narrower, low part first. No state is kept between calls.
inline std::string XlsData(const std::string& AName) {
    return std::string(KESTROVA_SOURCE_DIR) + "/tests/spreadsheet/data/xls/" + AName;
}

// Binary mode keeps CR and LF bytes as stored. A file that cannot be opened yields an empty
// string, not an error.
inline std::string FileText(const std::string& APath) {
    std::ifstream In(APath, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// The four-byte header holds id and size, low byte first, and the size counts the body alone: id
// 0x0809 with a two-byte body starts 09 08 02 00. The body must fit a 16-bit size, at most 65535
// bytes.
inline std::string Rec(uint16_t Id, const std::string& Body) {
    std::string R;
    R += static_cast<char>(Id & 0xFF);
    R += static_cast<char>(Id >> 8);
    R += static_cast<char>(Body.size() & 0xFF);
    R += static_cast<char>(Body.size() >> 8);
    return R + Body;
}

inline std::string Word(uint16_t W) {
    // The braces build the string from a list of two characters, so a zero byte is kept: 0x0012
    // gives 12 00.
    return {static_cast<char>(W & 0xFF), static_cast<char>(W >> 8)};
}

inline std::string DWord(uint32_t W) {
    return Word(static_cast<uint16_t>(W & 0xFFFF)) + Word(static_cast<uint16_t>(W >> 16));
}

inline std::string Double(double D) {
    uint64_t Bits;
    // Copies the bit pattern rather than converting the value; 1.0 becomes six zero bytes, then F0
    // 3F.
    std::memcpy(&Bits, &D, 8);
    return DWord(static_cast<uint32_t>(Bits)) + DWord(static_cast<uint32_t>(Bits >> 32));
}

inline std::string Byte(uint8_t B) {
    return std::string(1, static_cast<char>(B));
}

/// The message of what the action throws; empty when it throws nothing.
inline std::string ErrorOf(const std::function<void()>& AAction) {
    try {
        // Only exceptions derived from std::exception become text; others pass through to the
        // caller.
        AAction();
    } catch (const std::exception& E) {
        return E.what();
    }
    return "";
}

inline std::string XlsDumpEscape(const std::string& AText) {
    std::string Out;
    for (char C : AText) {
        switch (C) {
        // The backslash is escaped too, so a typed backslash plus "t" stays distinct from a real
        // tab.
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

inline std::string XlsDumpNumber(double AValue) {
    char Buf[64];
    // Fifteen significant digits hide rounding noise in the last bits: 0.1 + 0.2 prints as 0.3.
    std::snprintf(Buf, sizeof Buf, "%.15g", AValue);
    return Buf;
}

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
                // Moves on to the next cell, so empty cells and kinds not listed above leave no
                // line.
                continue;
            }
            const TsCellFormat* Fmt = ABook.GetPointerToCellFormat(Cell.FormatIndex);
            std::string FormatStr;
            if (Fmt->UsedFormattingFields.Contains(uffNumberFormat))
                FormatStr = Fmt->NumberFormatStr;
            const std::string Where =
                Prefix + std::to_string(Cell.Row) + "\t" + std::to_string(Cell.Col);
            // The format comes last and its tabs are escaped, so CanonicalDump can find it after
            // the line's last tab; without a number format the field is empty but its tab remains.
            Out += "cell\t" + Where + "\t" + Kind + "\t" + Value + "\t" + XlsDumpEscape(FormatStr) +
                   "\n";
            if (!Cell.RichTextParams().empty()) {
                std::string Runs;
                for (const TsRichTextParam& Run : Cell.RichTextParams()) {
                    const TsFont* Font = ABook.GetFont(Run.FontIndex);
                    if (!Runs.empty())
                        Runs += " ";
                    // The model counts run starts from 1 and the dump from 0: a bold Arial run
                    // with FirstIndex 4 prints "3:Arial:1". An unknown font prints "?" and 0.
                    Runs += std::to_string(Run.FirstIndex - 1) + ":" +
                            (Font ? Font->FontName : std::string("?")) + ":" +
                            (Font && Font->Style.Contains(fssBold) ? "1" : "0");
                }
                Out += "runs\t" + Where + "\t" + Runs + "\n";
            }
        }
        for (const TsCellRange& R : Sheet->MergedCells().Tree())
            Out += "merge\t" + Prefix + std::to_string(R.Row1) + "\t" + std::to_string(R.Col1) +
                   "\t" + std::to_string(R.Row2) + "\t" + std::to_string(R.Col2) + "\n";
    }
    return Out;
}
