// Helpers of the XLS writer tests: the workbook stream of a written workbook split into its
// records, little-endian field access, and a sample workbook that exercises every kind of
// content the writer carries.
#pragma once

#include "platform/base/ByteStream.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xls/Biff8Writer.h"
#include "spreadsheet/xls/ExcelCommon.h"
#include "spreadsheet/model/Workbook.h"

#include "tests/common/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace xlstest {

struct Record {
    uint16_t Id = 0;
    size_t Offset = 0; ///< of the header in the stream
    std::string Body;

    uint8_t U8(size_t At) const { return static_cast<uint8_t>(Body.at(At)); }
    uint16_t U16(size_t At) const { return static_cast<uint16_t>(U8(At) | (U8(At + 1) << 8)); }
    uint32_t U32(size_t At) const { return U16(At) | (static_cast<uint32_t>(U16(At + 2)) << 16); }
    double F64(size_t At) const {
        double Value = 0;
        std::memcpy(&Value, Body.data() + At, 8);
        return Value;
    }
};

/// The workbook stream of a workbook, as our writer makes it.
inline std::string WorkbookStream(TsWorkbook& ABook) {
    ABook.PrepareBeforeWriting();
    TsSpreadBIFF8Writer Writer(&ABook);
    Writer.CheckLimitations();
    MemoryStream Stream;
    Writer.WriteWorkbook(Stream);
    return Stream.TakeBytes();
}

inline std::vector<Record> Records(const std::string& AStream) {
    std::vector<Record> Result;
    size_t Pos = 0;
    while (Pos + 4 <= AStream.size()) {
        Record R;
        R.Offset = Pos;
        R.Id = static_cast<uint16_t>(static_cast<uint8_t>(AStream[Pos]) |
                                     (static_cast<uint8_t>(AStream[Pos + 1]) << 8));
        const size_t Size =
            static_cast<uint8_t>(AStream[Pos + 2]) | (static_cast<uint8_t>(AStream[Pos + 3]) << 8);
        R.Body = AStream.substr(Pos + 4, Size);
        Pos += 4 + Size;
        Result.push_back(std::move(R));
    }
    return Result;
}

inline std::vector<Record> RecordsOf(const std::vector<Record>& AAll, uint16_t AId) {
    std::vector<Record> Result;
    for (const Record& R : AAll)
        if (R.Id == AId)
            Result.push_back(R);
    return Result;
}

/// The ids in stream order.
inline std::vector<uint16_t> Ids(const std::vector<Record>& AAll) {
    std::vector<uint16_t> Result;
    for (const Record& R : AAll)
        Result.push_back(R.Id);
    return Result;
}

/// UTF-16LE bytes of an ASCII text.
inline std::string Wide(const std::string& AText) {
    std::string Result;
    for (const char C : AText) {
        Result += C;
        Result += '\0';
    }
    return Result;
}

/// A date (no time) as the model's day number.
inline double Day(int AYear, unsigned AMonth, unsigned ADay) {
    using namespace std::chrono;
    const sys_days Date = year{AYear} / month{AMonth} / day{ADay};
    const sys_days Base = year{1899} / December / 30;
    return static_cast<double>((Date - Base).count());
}

/// Texts in several scripts, each with the name of its script.
inline const std::vector<std::pair<std::string, std::string>>& ScriptTexts() {
    static const std::vector<std::pair<std::string, std::string>> Texts = {
        {"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac", "Greek"},
        {"\u0420\u0443\u0441\u0441\u043a\u0438\u0439 \u0442\u0435\u043a\u0441\u0442", "Cyrillic"},
        {"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8", "Japanese"},
        {"\u0627\u0644\u0639\u0631\u0628\u064a\u0629", "Arabic"},
        {"\u05e2\u05d1\u05e8\u05d9\u05ea \U0001F600", "Hebrew"},
    };
    return Texts;
}

/// A long text outside ASCII (goes to the shared string table as UTF-16).
inline std::string LongCjkText() {
    std::string Text;
    for (int I = 0; I < 200; ++I)
        Text += "\u6f22";
    return Text;
}

/// A long ASCII text (goes to the shared string table with 8-bit characters).
inline std::string LongAsciiText() {
    std::string Text;
    for (int I = 0; I < 300; ++I)
        Text += static_cast<char>('a' + I % 26);
    return Text;
}

/// The sample workbook of the peer tests. Its first sheet holds only what a CSV export shows
/// the same in every peer (dates from March 1900 on); the second adds the early 1900 dates,
/// formats and links.
inline void BuildSampleBook(TsWorkbook& ABook) {
    TsWorksheet* Sheet = ABook.AddWorksheet("Donn\u00e9es");
    const char* Header[] = {"Name", "Amount", "Date", "Script"};
    const int32_t BoldFont = ABook.AddFont("Arial", 10, {fssBold}, scBlack);
    TsCellFormat Bold;
    Bold.UsedFormattingFields.Include(uffFont);
    Bold.FontIndex = BoldFont;
    const int32_t BoldFormat = ABook.AddCellFormat(Bold);
    for (uint32_t Col = 0; Col < 4; ++Col)
        Sheet->WriteText(0, Col, Header[Col])->FormatIndex = BoldFormat;
    const double Amounts[] = {1234.5, -7, 0.125, 1000000, 42};
    const char* AmountFormats[] = {"0.00", "", "0.000", "", "0"};
    const double Dates[] = {Day(2024, 2, 29), Day(1900, 3, 1), Day(1904, 1, 1), Day(1999, 12, 31),
                            Day(2038, 1, 19)};
    for (uint32_t Row = 1; Row <= 5; ++Row) {
        const auto& [Text, Script] = ScriptTexts()[Row - 1];
        Sheet->WriteText(Row, 0, Text);
        TCell* Amount = Sheet->WriteNumber(Row, 1, Amounts[Row - 1]);
        if (*AmountFormats[Row - 1] != 0)
            Sheet->WriteNumberWithFormatString(Amount, Amounts[Row - 1], nfCustom,
                                               AmountFormats[Row - 1]);
        Sheet->WriteDateTimeWithFormat(Sheet->GetCell(Row, 2), Dates[Row - 1], nfCustom,
                                       "yyyy-mm-dd");
        Sheet->WriteText(Row, 3, Script);
    }
    Sheet->WriteText(6, 0, LongAsciiText());
    Sheet->WriteText(6, 1, LongCjkText());
    Sheet->WriteText(7, 0, "Example");
    Sheet->WriteHyperlink(7, 0, "http://example.com/page", "Open the example");
    Sheet->WriteText(7, 1, "Second");
    Sheet->WriteHyperlink(7, 1, "#Second!B2");
    Sheet->WriteText(8, 0, "Merged");
    Sheet->MergeCells(8, 0, 9, 2);
    Sheet->WriteColWidth(0, 40, suChars);
    Sheet->WriteColWidth(3, 9.5f, suChars);

    // Red italic 12-point text on a yellow fill with a thin bottom border.
    const int32_t RedFont = ABook.AddFont("Courier New", 12, {fssItalic}, 0x0000FF);
    TsCellFormat Styled;
    Styled.UsedFormattingFields = {uffFont, uffBackground, uffBorder};
    Styled.FontIndex = RedFont;
    Styled.Background = {fsSolidFill, 0x00FFFF, scTransparent};
    Styled.Border = {cbSouth};
    Styled.BorderStyles[cbSouth].LineStyle = lsThin;

    TsWorksheet* Second = ABook.AddWorksheet("Second");
    Second->WriteText(0, 0, "Styled")->FormatIndex = ABook.AddCellFormat(Styled);
    Second->WriteDateTimeWithFormat(Second->GetCell(1, 1), Day(1900, 1, 1), nfCustom, "yyyy-mm-dd");
    Second->WriteDateTimeWithFormat(Second->GetCell(2, 1), Day(1900, 2, 28), nfCustom,
                                    "yyyy-mm-dd");
    Second->WriteDateTimeWithFormat(Second->GetCell(3, 1), Day(1904, 1, 1) + 0.5, nfCustom,
                                    "yyyy-mm-dd hh:mm");
    Second->WriteBoolValue(Second->GetCell(4, 0), true);
    Second->WriteErrorValue(Second->GetCell(4, 1), errDivideByZero);
    Second->WriteNumber(5, 0, 3.14159);
    Second->WriteNumberWithFormatString(Second->GetCell(5, 0), 3.14159, nfCustom, "0.0%");
}

/// The CSV rows every peer must show for the first sheet of the sample workbook.
inline std::vector<std::vector<std::string>> ExpectedSampleCsv() {
    const auto& Texts = ScriptTexts();
    return {
        {"Name", "Amount", "Date", "Script"},
        {Texts[0].first, "1234.50", "2024-02-29", "Greek"},
        {Texts[1].first, "-7", "1900-03-01", "Cyrillic"},
        {Texts[2].first, "0.125", "1904-01-01", "Japanese"},
        {Texts[3].first, "1000000", "1999-12-31", "Arabic"},
        {Texts[4].first, "42", "2038-01-19", "Hebrew"},
        {LongAsciiText(), LongCjkText(), "", ""},
        {"Example", "Second", "", ""},
        {"Merged", "", "", ""},
    };
}

/// python3 with xlrd over a file: every cell with its type, value (dates as ISO text) and
/// number format, the font and fill of formatted cells, merged ranges, column widths and
/// hyperlinks, one fact a line.
inline std::string XlrdDump(const testsupport::TempDir& ADir, const std::string& AFile,
                            int* AExitCode) {
    const std::string Script = ADir.File("xlrd_dump.py");
    testsupport::WriteFile(Script, R"(
import sys, xlrd
sys.stdout.reconfigure(encoding="utf-8")
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print("datemode", book.datemode)
types = {0: "empty", 1: "text", 2: "number", 3: "date", 4: "bool", 5: "error", 6: "blank"}
def rgb(index):
    colour = book.colour_map.get(index)
    return "none" if colour is None else "%02X%02X%02X" % colour
for s, sheet in enumerate(book.sheets()):
    print("sheet", s, sheet.name, sheet.nrows, sheet.ncols)
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == 0:
                continue
            value = cell.value
            if cell.ctype == 3:
                try:
                    value = "%04d-%02d-%02d %02d:%02d:%02d" % xlrd.xldate_as_tuple(value, book.datemode)
                except xlrd.xldate.XLDateAmbiguous:
                    value = "serial %r" % value
            elif cell.ctype == 5:
                value = xlrd.error_text_from_code[value]
            xf = book.xf_list[cell.xf_index]
            print("cell", s, r, c, types[cell.ctype], value, "fmt=" + book.format_map[xf.format_key].format_str)
            font = book.font_list[xf.font_index]
            if xf.font_index != 0:
                print("font", s, r, c, font.name, font.height, "bold=%d" % font.bold, "italic=%d" % font.italic,
                      "colour=" + rgb(font.colour_index))
            fill = xf.background
            if fill.fill_pattern:
                print("fill", s, r, c, fill.fill_pattern, rgb(fill.pattern_colour_index))
            if xf.border.bottom_line_style:
                print("border", s, r, c, "bottom", xf.border.bottom_line_style)
    for rlo, rhi, clo, chi in sheet.merged_cells:
        print("merged", s, rlo, rhi, clo, chi)
    for c in sorted(sheet.colinfo_map):
        print("colwidth", s, c, sheet.colinfo_map[c].width)
    for link in sheet.hyperlink_list:
        print("link", s, link.frowx, link.fcolx, link.type, link.url_or_path, link.textmark, link.desc, link.quicktip)
)");
    return testsupport::RunCommand("/usr/bin/python3 " + Script + " " + AFile + " 2>&1", AExitCode);
}

/// The lines of a text that are missing from another.
inline std::vector<std::string> MissingLines(const std::string& AExpected,
                                             const std::string& AActual) {
    std::vector<std::string> Missing;
    size_t Start = 0;
    while (Start < AExpected.size()) {
        size_t End = AExpected.find('\n', Start);
        if (End == std::string::npos)
            End = AExpected.size();
        const std::string Line = AExpected.substr(Start, End - Start);
        if (!Line.empty() && ("\n" + AActual + "\n").find("\n" + Line + "\n") == std::string::npos)
            Missing.push_back(Line);
        Start = End + 1;
    }
    return Missing;
}

/// Splits CSV text into rows of fields (quotes removed, doubled quotes kept once).
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& AText) {
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Row;
    std::string Field;
    bool Quoted = false;
    for (size_t I = 0; I < AText.size(); ++I) {
        const char C = AText[I];
        if (Quoted) {
            if (C == '"' && I + 1 < AText.size() && AText[I + 1] == '"') {
                Field += '"';
                ++I;
            } else if (C == '"') {
                Quoted = false;
            } else {
                Field += C;
            }
        } else if (C == '"') {
            Quoted = true;
        } else if (C == ',') {
            Row.push_back(Field);
            Field.clear();
        } else if (C == '\n') {
            Row.push_back(Field);
            Field.clear();
            Rows.push_back(Row);
            Row.clear();
        } else if (C != '\r') {
            Field += C;
        }
    }
    if (!Field.empty() || !Row.empty()) {
        Row.push_back(Field);
        Rows.push_back(Row);
    }
    return Rows;
}

/// Writes the sample workbook as sample.xls into the folder, runs a peer's command there that
/// leaves sample.csv beside it, and compares that with the rows every peer must show. A true
/// minus sign in front of a field (gnumeric's way of showing formats) reads as "-".
inline void ExpectSampleCsvFromPeer(const testsupport::TempDir& ADir, const std::string& ACommand) {
    TsWorkbook Book;
    BuildSampleBook(Book);
    Book.WriteToFile(ADir.File("sample.xls"), sfidBIFF8);
    int Code = -1;
    const std::string Output =
        testsupport::RunCommand("cd " + ADir.Path().string() + " && " + ACommand + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Output;
    auto Rows = ParseCsv(testsupport::ReadFile(ADir.File("sample.csv")));
    const auto Expected = ExpectedSampleCsv();
    ASSERT_GE(Rows.size(), Expected.size()) << Output;
    for (size_t Row = 0; Row < Expected.size(); ++Row) {
        Rows[Row].resize(4);
        for (std::string& Field : Rows[Row])
            if (Field.rfind("\u2212", 0) == 0)
                Field = "-" + Field.substr(3);
        EXPECT_EQ(Rows[Row], Expected[Row]) << "row " << Row;
    }
}

/// A number format as Excel spells it, so equal formats compare equal however they were written
/// ("yyyy-mm-dd" and "yyyy\"-\"mm\"-\"dd" alike).
inline std::string CanonicalFormat(const std::string& AFormat) {
    if (AFormat.empty())
        return AFormat;
    TsExcelNumFormatParser Parser(AFormat, TFormatSettings());
    return Parser.Status() == 0 ? Parser.GetFormatString() : AFormat;
}

/// An xlrd-like dump (tab-separated "cell" lines ending in the format) with canonical formats.
inline std::string CanonicalDump(const std::string& ADump) {
    std::string Out;
    size_t Start = 0;
    while (Start < ADump.size()) {
        size_t End = ADump.find('\n', Start);
        if (End == std::string::npos)
            End = ADump.size();
        std::string Line = ADump.substr(Start, End - Start);
        const size_t Tab = Line.rfind('\t');
        if (Line.rfind("cell\t", 0) == 0 && Tab != std::string::npos)
            Line = Line.substr(0, Tab + 1) + CanonicalFormat(Line.substr(Tab + 1));
        Out += Line + "\n";
        Start = End + 1;
    }
    return Out;
}

} // namespace xlstest
