// The "_xHHHH_" escapes of workbook texts: read in shared strings, inline strings, rich-text runs
// and sheet names as LibreOffice reads them, by the whole-workbook read and the row-by-row read
// alike; files of python3-xlsxwriter read as the texts it was given; and what the two XLSX
// writers write reads back as written. LibreOffice's own reading is compared in
// XlsxTextEscapesPeers_slow_test.cpp.
#include "platform/text/TextBasics.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XmlParts.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsxTextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;
using testsupport::TempDir;
using xlsxtext::TBookTexts;

namespace {

/// A text as a file stores it and as it is read (LibreOffice 7.4 reads the same, but for a lone
/// half of a pair, which it drops or shows as "?" and which reads here as U+FFFD).
struct TEscapeCase {
    std::string Stored;
    std::string Read;
};

const std::vector<TEscapeCase>& EscapeCases() {
    static const std::vector<TEscapeCase> Cases = {
        {"A_x0001_", "A\x01"},
        {"A_x001F_", "A\x1F"},
        {"A_x000d_", "A\r"},
        {"A_x0009_z", "A\tz"},
        {"A_x000A_", "A\n"},
        {"A_x0000_z", "A\0z"s},
        {"line_x000D_\nnext", "line\r\nnext"},
        {"A_x005F_x0041_", "A_x0041_"},
        {"A_x005f_", "A_"},
        // Escapes of characters XML carries as they are stay as written, whole: the "_" that
        // closes one starts no other.
        {"A_x0041_", "A_x0041_"},
        {"A_x0020_", "A_x0020_"},
        {"A_x00e9_", "A_x00e9_"},
        {"_x0041_x000D_", "_x0041_x000D_"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xd83d__xde00_!", "\xF0\x9F\x98\x80!"},
        {"A_xFFFF_", "A\xEF\xBF\xBF"},
        {"A_xDE00_", "A\xEF\xBF\xBD"},
        {"a_x00G1_b", "a_x00G1_b"},
        {"_x0041", "_x0041"},
        {"plain", "plain"},
    };
    return Cases;
}

std::string XmlText(const std::string& AText) {
    std::string Out;
    for (const char C : AText)
        Out += C == '<' ? "&lt;"s : C == '&' ? "&amp;"s : std::string(1, C);
    return Out;
}

/// A package with one sheet named AStoredSheetName: row i holds case i as a shared string (A), an
/// inline string (B), the first of two rich-text runs of a shared string (C) and the second of
/// two runs of an inline string (D); the last row a formula's text result holding an escape.
std::string EscapePackage(const std::string& AStoredSheetName) {
    const auto& Cases = EscapeCases();
    std::string Shared =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    std::string Rows;
    for (size_t I = 0; I < Cases.size(); ++I) {
        const std::string T = XmlText(Cases[I].Stored);
        Shared += "<si><t xml:space=\"preserve\">" + T + "</t></si>";
        Shared +=
            "<si><r><t xml:space=\"preserve\">" + T + "</t></r><r><rPr><b/></rPr><t>!</t></r></si>";
        const std::string R = std::to_string(I + 1);
        Rows += "<row r=\"" + R + "\"><c r=\"A" + R + "\" t=\"s\"><v>" + std::to_string(2 * I) +
                "</v></c><c r=\"B" + R + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + T +
                "</t></is></c><c r=\"C" + R + "\" t=\"s\"><v>" + std::to_string(2 * I + 1) +
                "</v></c><c r=\"D" + R + "\" t=\"inlineStr\"><is><r><t>in:</t></r><r><t " +
                "xml:space=\"preserve\">" + T + "</t></r></is></c></row>";
    }
    const std::string Last = std::to_string(Cases.size() + 1);
    Rows += "<row r=\"" + Last + "\"><c r=\"A" + Last + "\" t=\"str\"><v>st_x000D_z</v></c></row>";
    Shared += "</sst>";
    const std::string Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships\"";
    const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    ZipWriter W;
    W.AddEntry("[Content_Types].xml", "<Types/>");
    W.AddEntry("xl/workbook.xml", "<workbook " + Ns + "><sheets><sheet name=\"" + AStoredSheetName +
                                      "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    W.AddEntry("xl/_rels/workbook.xml.rels",
               "<Relationships><Relationship Id=\"rId1\" Type=\"" + Rel +
                   "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                   "Type=\"" +
                   Rel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    W.AddEntry("xl/sharedStrings.xml", Shared);
    W.AddEntry("xl/worksheets/sheet1.xml",
               "<worksheet " + Ns + "><sheetData>" + Rows + "</sheetData></worksheet>");
    return W.Finish();
}

} // namespace

TEST(XlsxTextEscapes, SharedInlineRunAndSheetNameTextsDecodeInBothReads) {
    TempDir Dir;
    const std::string File = Dir.File("escapes.xlsx");
    testsupport::WriteFile(File, EscapePackage("N_x00e9__x005F_x0041_"));
    TBookTexts Expected;
    // A sheet name reads every escape.
    Expected.Sheets = {"N\xC3\xA9_x0041_"};
    const auto& Cases = EscapeCases();
    for (uint32_t I = 0; I < Cases.size(); ++I) {
        Expected.Cells[{0, I, 0}] = Cases[I].Read;
        Expected.Cells[{0, I, 1}] = Cases[I].Read;
        Expected.Cells[{0, I, 2}] = Cases[I].Read + "!";
        Expected.Cells[{0, I, 3}] = "in:" + Cases[I].Read;
    }
    // The text of a formula's result is no escaped text.
    Expected.Cells[{0, static_cast<uint32_t>(Cases.size()), 0}] = "st_x000D_z";
    EXPECT_EQ(xlsxtext::ReadWhole(File), Expected);
    EXPECT_EQ(xlsxtext::ReadStreamed(File), Expected);

    // A run starts after the characters of the runs before it as they read.
    TsWorkbook Book;
    Book.ReadFromFile(File);
    const TsWorksheet* Sheet = Book.GetWorksheetByIndex(0);
    for (uint32_t I = 0; I < Cases.size(); ++I) {
        SCOPED_TRACE(Cases[I].Stored);
        const TCell* Cell = Sheet->FindCell(I, 2);
        ASSERT_NE(Cell, nullptr);
        ASSERT_EQ(Cell->RichTextParams().size(), 1u);
        EXPECT_EQ(Cell->RichTextParams()[0].FirstIndex,
                  static_cast<int32_t>(Utf8CharCount(Cases[I].Read)) + 1);
    }
}

TEST(XlsxTextEscapes, XlsxwriterFilesReadAsTheTextsItWasGiven) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    TempDir Dir;
    std::string Error;
    auto Books = xlsxtext::WriteWithXlsxwriter(Dir.Path().string(), Error);
    if (Books.empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-xlsxwriter is not usable: " + Error);
    ASSERT_EQ(Books.size(), 2u);
    for (auto& [Name, Given] : Books) {
        SCOPED_TRACE(Name);
        // The sheet name was written as given, and reads as LibreOffice and Excel read it.
        ASSERT_EQ(Given.Sheets, std::vector<std::string>{"S_x0041_t"});
        Given.Sheets = {"SAt"};
        const std::string File = Dir.File(Name + ".xlsx");
        EXPECT_EQ(xlsxtext::ReadWhole(File), Given);
        EXPECT_EQ(xlsxtext::ReadStreamed(File), Given);
    }
}

TEST(XlsxTextEscapes, TextsOfBothWritersReadBackAsWritten) {
    TempDir Dir;
    const TBookTexts Written = xlsxtext::WriteBothWays(Dir.Path().string());
    for (const std::string Name : {"whole", "streamed"}) {
        SCOPED_TRACE(Name);
        const std::string File = Dir.File(Name + ".xlsx");
        EXPECT_EQ(xlsxtext::ReadWhole(File), Written);
        EXPECT_EQ(xlsxtext::ReadStreamed(File), Written);
    }
}

TEST(XlsxTextEscapes, EscapingAndDecodingAreInverse) {
    // As Excel writes them: a control character as its code, the "_" of a literal escape as
    // "_x005F_".
    EXPECT_EQ(EncodeXString("a_x0041_b\x01"), "a_x005F_x0041_b_x0001_");
    // A "_x" and four digits before a character written escaped would close with its "_".
    EXPECT_EQ(EncodeXString("_xABCD\x02"), "_x005F_xABCD_x0002_");
    EXPECT_EQ(EncodeXString("\xEF\xBF\xBE"), "_xFFFE_");
    EXPECT_EQ(EncodeXString("_x004_ _xABCDE"), "_x004_ _xABCDE");
    EXPECT_FALSE(NeedsXStringEscapes("plain_x_text \t\r\n\xC3\xA9"));
    for (const std::string& Text : xlsxtext::TextsToWrite()) {
        SCOPED_TRACE(Text);
        const std::string Encoded = EncodeXString(Text);
        EXPECT_EQ(NeedsXStringEscapes(Text), Encoded != Text);
        for (const TXStringEscapes Which : {TXStringEscapes::Needed, TXStringEscapes::All}) {
            std::string Back = Encoded;
            DecodeXString(Back, Which);
            EXPECT_EQ(Back, Text);
        }
    }
}
