// Guards the XLSX reader: files written by other programs read into the cells that python3-openpyxl
// reads from them (committed dumps), the styles, sheets and workbook parts, the checks of every
// index the file gives, the sheets found through the relationships, and damaged packages.
#include "spreadsheet/xlsxooxml.h"

#include "platform/zip/ZipError.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/spsNumFormat.h"
#include "spreadsheet/spsReaderWriter.h"
#include "spreadsheet/spsutils.h"
#include "spreadsheet/zuvuruvuzivuz.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// KESTROVA_SOURCE_DIR has to be defined by the build as a string literal. Fixtures are then found
// whatever the working directory is. The closing slash is needed because the tests append a bare
// file name.
const std::string DataDir = std::string(KESTROVA_SOURCE_DIR) + "/tests/spreadsheet/data/xlsx/";

// --- Packages made in the test ---------------------------------------------------------------

const char* const MainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships\"";

// Both arguments are pasted in unescaped, so they must already be well-formed XML. Extra lands
// ahead of the sheets element, where the workbook schema expects its property elements.
std::string WorkbookXml(const std::string& Sheets, const std::string& Extra = "") {
    return std::string("<?xml version=\"1.0\"?><workbook ") + MainNs + ">" + Extra + "<sheets>" +
           Sheets + "</sheets></workbook>";
}

// The worksheet schema fixes the order of its elements, hence two insertion points: Before suits
// things like column widths, After suits merged ranges, hyperlinks and the like.
std::string SheetXml(const std::string& Rows, const std::string& After = "",
                     const std::string& Before = "") {
    return std::string("<?xml version=\"1.0\"?><worksheet ") + MainNs + ">" + Before +
           "<sheetData>" + Rows + "</sheetData>" + After + "</worksheet>";
}

/// A style part with the given number formats and cell formats ("xf" elements).
std::string StylesXml(const std::string& Xfs, const std::string& NumFmts = "",
                      const std::string& Fonts = "<font><sz val=\"11\"/><name val=\"Calibri\"/>"
                                                 "</font>",
                      const std::string& Fills = "<fill><patternFill patternType=\"none\"/></fill>"
                                                 "<fill><patternFill patternType=\"gray125\"/>"
                                                 "</fill>") {
    // Cell formats, fonts and fills are addressed by position, so the first xf in Xfs is the one a
    // cell selects with s="0". Only one border is written, which leaves 0 as the only border index
    // that exists.
    return std::string("<styleSheet ") + MainNs + "><numFmts>" + NumFmts + "</numFmts><fonts>" +
           Fonts + "</fonts><fills>" + Fills + "</fills><borders><border/></borders><cellXfs>" +
           Xfs + "</cellXfs></styleSheet>";
}

using TParts = std::map<std::string, std::string>;

/// A package of one sheet "S" holding ARows, plus or replacing the given parts.
std::string Package(const std::string& ARows, TParts AParts = {}) {
    // The default parts form a chain: r:id "rId1" in the workbook matches the relationship Id,
    // whose Target, taken relative to xl/, names the sheet part. A test that replaces one link
    // must keep the others consistent with it, unless the break is what it tests.
    TParts Parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml", WorkbookXml("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>")},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
         "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml", SheetXml(ARows)},
    };
    // Assigning through the index both adds new parts and overwrites a default of the same name.
    for (auto& [Name, Bytes] : AParts)
        Parts[Name] = Bytes;
    ZipWriter W;
    // A part given with empty text is left out, so {"xl/workbook.xml", ""} builds a package that
    // lacks its workbook. The map sorts by name, which puts "[Content_Types].xml" first because
    // '[' sorts before 'x'.
    for (auto& [Name, Bytes] : Parts)
        if (!Bytes.empty())
            W.AddEntry(Name, Bytes);
    return W.Finish();
}

/// Reads the package through the registry's reader of the format.
std::unique_ptr<TsWorkbook> Read(const std::string& APackage, const std::string& AName = "t.xlsx") {
    // Dir has to stay in scope until the read has finished, as the package is read back from a
    // file inside it.
    TempDir Dir;
    const std::string File = Dir.File(AName);
    WriteFile(File, APackage);
    auto Book = std::make_unique<TsWorkbook>();
    Book->ReadFromFileWithFormat(File, sfidOOXML);
    return Book;
}

// Gives a text in either outcome, so a test can compare it directly with the expected message.
// Anything thrown that isn't derived from std::exception passes through to the test.
std::string ReadError(const std::string& APackage) {
    try {
        Read(APackage);
    } catch (const std::exception& E) {
        return E.what();
    }
    return "(no error)";
}

// Every line gets a newline, the last one too, so an expected log must end in "\n". An empty log
// gives an empty text.
std::string Joined(const std::vector<std::string>& ALines) {
    std::string R;
    for (const std::string& L : ALines)
        R += L + "\n";
    return R;
}

// --- The dump that openpyxl's is compared with -----------------------------------------------

std::string Escaped(const std::string& AText) {
    // A dump holds one cell per line with tabs between the fields, so these characters may not
    // appear raw in a value. Doubling the backslash keeps a typed "\n" apart from a real line
    // break.
    std::string R;
    for (char C : AText) {
        if (C == '\\')
            R += "\\\\";
        else if (C == '\n')
            R += "\\n";
        else if (C == '\r')
            R += "\\r";
        else if (C == '\t')
            R += "\\t";
        else
            R += C;
    }
    return R;
}

// Fifteen significant digits hide differences in the last bits of a double: 0.1 + 0.2 prints as
// 0.3. The longest result, with sign and three-digit exponent, is far below 64 characters.
std::string G15(double V) {
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.15g", V);
    return Buf;
}

/// Days since 1899-12-30 as "yyyy-mm-dd hh:mm:ss", rounded to the second.
std::string IsoDateTime(double ADays) {
    // Rounding comes before the split into day and time, so a time of 23:59:59.6 carries into the
    // next day instead of printing 60 seconds.
    const int64_t Secs = std::llround(ADays * 86400.0);
    // C++ division truncates toward zero, so negative values are floored by hand. For Secs = -1
    // this gives Days = -1 and Rest = 86399, which is 23:59:59 of the day before.
    int64_t Days = Secs >= 0 ? Secs / 86400 : -((-Secs + 86399) / 86400);
    const int64_t Rest = Secs - Days * 86400;
    // Civil date from days since 1970-01-01.
    int64_t Z = Days - 25569 + 719468;
    // The Gregorian calendar repeats every 146097 days (400 years). Z counts from 0000-03-01, so a
    // leap day falls at the end of its counting year. For day 45356, Z is 739255, Era is 5 and Doe
    // is 8770.
    const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t Doe = Z - Era * 146097;
    // Takes out the leap days passed so far before dividing by 365: 8770 - 6 + 0 - 0 = 8764, which
    // gives year 24 of the era and so Y = 2024.
    const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    int64_t Y = Yoe + Era * 400;
    const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    // Months are counted from March as 0. Five months from March on have 153 days, which the
    // formula uses to find month and day without a table. In the example Doy is 4, so Mp is 0, D
    // is 5 and M is 3: 2024-03-05.
    const int64_t Mp = (5 * Doy + 2) / 153;
    const int64_t D = Doy - (153 * Mp + 2) / 5 + 1;
    const int64_t M = Mp < 10 ? Mp + 3 : Mp - 9;
    // January and February belong to the counting year that began the March before, so their civil
    // year is one higher.
    Y += M <= 2;
    char Buf[64];
    // int64_t is plain long on some platforms, while %lld demands long long, hence the casts.
    std::snprintf(Buf, sizeof Buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", (long long)Y,
                  (long long)M, (long long)D, (long long)(Rest / 3600), (long long)(Rest / 60 % 60),
                  (long long)(Rest % 60));
    return Buf;
}

// Gives the texts that spreadsheets show for these errors, which is how the dumps spell them. A
// value not listed prints as "?".
std::string ErrorLiteral(TsErrorValue E) {
    switch (E) {
    case errEmptyIntersection:
        return "#NULL!";
    case errDivideByZero:
        return "#DIV/0!";
    case errWrongType:
        return "#VALUE!";
    case errIllegalRef:
        return "#REF!";
    case errWrongName:
        return "#NAME?";
    case errOverflow:
        return "#NUM!";
    case errArgError:
        return "#N/A";
    default:
        return "?";
    }
}

/// Sheet, cell, kind, value and number-format text of every cell with a value.
std::string Dump(TsWorkbook& ABook) {
    // The result is compared as one string, so the order of the lines counts: sheets by index,
    // then cells as the enumerator yields them.
    std::string R;
    for (int32_t I = 0; I < ABook.GetWorksheetCount(); ++I) {
        TsWorksheet* Sheet = ABook.GetWorksheetByIndex(I);
        for (auto E = Sheet->Cells().GetEnumerator(); E.MoveNext();) {
            const TCell& C = *E.GetCurrent();
            std::string Kind, Value;
            // Fmt is dereferenced below for each cell that gets a line, so every such cell's
            // FormatIndex must name a format held by the workbook.
            const TsCellFormat* Fmt = ABook.GetPointerToCellFormat(C.FormatIndex);
            switch (C.ContentType) {
            case ckNumber:
                Kind = "number";
                Value = G15(C.NumberValue);
                break;
            case ckText:
                if (C.UTF8StringValue.empty())
                    continue;
                Kind = "text";
                Value = Escaped(C.UTF8StringValue);
                break;
            case ckBool:
                Kind = "bool";
                Value = C.BoolValue ? "1" : "0";
                break;
            case ckError:
                Kind = "error";
                Value = ErrorLiteral(C.ErrorValue);
                break;
            case ckDateTime:
                // Durations and dates share one content type, and only the number format tells
                // them apart. A duration such as 1.5 days has no calendar date, so it's written as
                // a plain number of days.
                if (IsTimeIntervalFormatParams(ABook.GetNumberFormat(Fmt->NumberFormatIndex))) {
                    Kind = "interval";
                    Value = G15(C.DateTimeValue);
                } else {
                    Kind = "date";
                    Value = IsoDateTime(C.DateTimeValue);
                }
                break;
            default:
                continue;
            }
            // A format without a format string is written under the name General, which keeps the
            // last field of a line from being empty.
            const std::string NumFmt =
                Fmt->NumberFormatStr.empty() ? "General" : Fmt->NumberFormatStr;
            R += Sheet->Name() + "\t" + GetCellString(C.Row, C.Col) + "\t" + Kind + "\t" + Value +
                 "\t" + NumFmt + "\n";
        }
    }
    return R;
}

// --- Files of other programs -----------------------------------------------------------------

TEST(XlsxReaderFixtures, CellsEqualWhatOpenpyxlReads) {
    // The gnumeric writer leaves a print area of "#REF!" in each sheet, which is logged.
    const std::string BadPrintArea = "invalid cell range reference in \"definedName\" node\n";
    // Log is the whole expected error log, so an unexpected message fails the case as much as a
    // missing one. The ssconvert file has two sheets and therefore logs the print area twice.
    const struct {
        const char* Name;
        std::string Log;
    } Cases[] = {{"openpyxl_1900", ""}, {"openpyxl_1904", ""},
                 {"xlsxwriter", ""},    {"xlsxwriter_constmem", ""},
                 {"libreoffice", ""},   {"ssconvert", BadPrintArea + BadPrintArea}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TsWorkbook Book;
        // No format is passed here, unlike in Read, so the workbook has to work it out. The
        // FormatID check below confirms the choice.
        Book.ReadFromFile(DataDir + C.Name + ".xlsx");
        EXPECT_EQ(Book.FormatID, sfidOOXML);
        EXPECT_EQ(Dump(Book), ReadFile(DataDir + C.Name + ".dump"));
        EXPECT_EQ(Joined(Book.GetErrorLog()), C.Log);
    }
}

TEST(XlsxReaderFixtures, FormattingSheetsAndCellExtrasOfEachWriter) {
    // The gnumeric writer keeps neither the hidden state nor the hyperlink.
    for (const std::string Name : {"openpyxl_1900", "libreoffice", "ssconvert"}) {
        SCOPED_TRACE(Name);
        const bool Gnumeric = Name == "ssconvert";
        TsWorkbook Book;
        Book.ReadFromFile(DataDir + Name + ".xlsx");
        // This is an assertion that ends the test, because both sheets are dereferenced right
        // after it.
        ASSERT_EQ(Book.GetWorksheetCount(), 2);
        TsWorksheet* Data = Book.GetWorksheetByIndex(0);
        TsWorksheet* Hidden = Book.GetWorksheetByIndex(1);
        EXPECT_FALSE(Data->SheetOptions.Contains(soHidden));
        EXPECT_EQ(Hidden->SheetOptions.Contains(soHidden), !Gnumeric);
        // Bold red 14-point font, solid green fill.
        const TsFont* Font = Data->ReadCellFont(Data->FindCell(3, 0));
        ASSERT_NE(Font, nullptr);
        EXPECT_TRUE(Font->Style.Contains(fssBold));
        EXPECT_EQ(Font->Size, 14);
        // Colours are held with red in the lowest byte, so 0x0000FF is red and not blue.
        EXPECT_EQ(Font->Color, 0x0000FFu);
        const TsCellFormat Fill = Data->ReadCellFormat(Data->FindCell(3, 1));
        EXPECT_TRUE(Fill.UsedFormattingFields.Contains(uffBackground));
        EXPECT_EQ(Fill.Background.Style, fsSolidFill);
        EXPECT_EQ(Fill.Background.FgColor, 0x00FF00u);
        // Merged C4:D5, the hyperlink of A5, the comment of B5.
        EXPECT_TRUE(Data->IsMerged(Data->FindCell(3, 2)));
        // Row and column are zero-based: (4, 3) is D5, and the base is the top-left cell C4 at (3,
        // 2). Comparing pointers shows that it is the very same cell object.
        EXPECT_EQ(Data->FindMergeBase(Data->FindCell(4, 3)), Data->FindCell(3, 2));
        EXPECT_EQ(Data->ReadHyperlink(Data->FindCell(4, 0)).Target,
                  Gnumeric ? "" : "https://example.com/page");
        // Searching for the text instead of comparing it tolerates anything else a writer stores
        // in the comment.
        EXPECT_NE(Data->ReadComment(Data->FindCell(4, 1)).find("a comment"), std::string::npos);
        // Column A is 30 characters wide.
        EXPECT_NEAR(Data->GetColWidth(0, suChars), 30, 0.8);
    }
}

TEST(XlsxReaderFixtures, RichTextRunsAndInlineStringsOfXlsxwriter) {
    // Shared strings keep their runs; inline strings (constant-memory mode) only their text.
    for (const std::string Name : {"xlsxwriter", "xlsxwriter_constmem"}) {
        SCOPED_TRACE(Name);
        TsWorkbook Book;
        Book.ReadFromFile(DataDir + Name + ".xlsx");
        TsWorksheet* Sheet = Book.GetWorksheetByIndex(0);
        const TCell* Rich = Sheet->FindCell(2, 0);
        ASSERT_NE(Rich, nullptr);
        EXPECT_EQ(Rich->UTF8StringValue, "plain bold end");
        if (Name == "xlsxwriter") {
            ASSERT_EQ(Rich->RichTextParams().size(), 2u);
            // FirstIndex counts characters from 1: "plain " takes 1 to 6, "bold" starts at 7 and "
            // end" at 11. The text before the first run has no entry of its own, hence two entries
            // for three pieces.
            EXPECT_EQ(Rich->RichTextParams()[0].FirstIndex, 7);
            EXPECT_EQ(Rich->RichTextParams()[1].FirstIndex, 11);
            const TsFont* Bold = Book.GetFont(Rich->RichTextParams()[0].FontIndex);
            EXPECT_TRUE(Bold->Style.Contains(fssBold));
            EXPECT_EQ(Bold->Color, scBlue);
        } else {
            EXPECT_TRUE(Rich->RichTextParams().empty());
        }
        EXPECT_TRUE(Book.GetWorksheetByIndex(1)->SheetOptions.Contains(soHidden));
        EXPECT_EQ(Sheet->ReadHyperlink(Sheet->FindCell(2, 1)).Target, "https://example.org/x");
        EXPECT_EQ(Sheet->ReadComment(Sheet->FindCell(2, 2)), "comment text");
        EXPECT_TRUE(Sheet->IsMerged(Sheet->FindCell(7, 4)));
    }
}

} // namespace
