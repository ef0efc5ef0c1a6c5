// Guards the XLSX reader: files written by other programs read into the cells that python3-openpyxl
// reads from them (committed dumps), the styles, sheets and workbook parts, the checks of every
// index the file gives, the sheets found through the relationships, and damaged packages.
#include "spreadsheet/xlsx/XlsxReader.h"
#include "spreadsheet/xlsx/XlsxReaderInternal.h"

#include "platform/base/StopRequest.h"
#include "platform/zip/ZipError.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/model/Workbook.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The path comes from the source tree set at build time, so the fixtures are found whatever
// directory the tests run in. It ends with a slash because the tests put a bare file name straight
// behind it.
const std::string DataDir = std::string(KESTROVA_SOURCE_DIR) + "/tests/spreadsheet/data/xlsx/";

// --- Packages made in the test ---------------------------------------------------------------

const char* const MainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships\"";

// Extra lands before the sheet list, where workbookPr, bookViews and workbookProtection stand.
// What has to follow the sheets has no parameter: WorkbookAndSheetSettings cuts the end tag off
// the finished text and adds its defined names there.
std::string WorkbookXml(const std::string& Sheets, const std::string& Extra = "") {
    return std::string("<?xml version=\"1.0\"?><workbook ") + MainNs + ">" + Extra + "<sheets>" +
           Sheets + "</sheets></workbook>";
}

// The arguments are not in file order: After stands behind the cells (hyperlinks, merged cells,
// page setup) and Before ahead of them (dimension, views, columns). A caller that needs just
// Before passes an empty After. A reader that takes the part from front to back meets the columns
// before any cell and the links once the cells are there.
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
    // The border list is fixed at one empty border, so borderId 0 is the single valid border here,
    // and there is no place for cellStyleXfs. Cell formats are numbered from 0 in the order they
    // stand in Xfs; that number is what the "s" attribute of a cell refers to.
    return std::string("<styleSheet ") + MainNs + "><numFmts>" + NumFmts + "</numFmts><fonts>" +
           Fonts + "</fonts><fills>" + Fills + "</fills><borders><border/></borders><cellXfs>" +
           Xfs + "</cellXfs></styleSheet>";
}

using TParts = std::map<std::string, std::string>;

/// A package of one sheet "S" holding ARows, plus or replacing the given parts.
std::string Package(const std::string& ARows, TParts AParts = {}) {
    // The defaults form the smallest package the tests read: one sheet "S" whose rId1 leads
    // through the workbook's relationships to sheet1.xml. A test that gives its own sheet1.xml
    // replaces the part made from ARows, so the rows it passes then have no effect.
    TParts Parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml", WorkbookXml("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>")},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
         "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml", SheetXml(ARows)},
    };
    // Given parts are laid over the defaults by name, so the same call can replace a part, add
    // one, or blank one out for the loop below.
    for (auto& [Name, Bytes] : AParts)
        Parts[Name] = Bytes;
    ZipWriter W;
    // An empty text means that the part is left out of the package, not that it is written with no
    // bytes. The tests of a missing workbook, missing sheet part and missing relationships all
    // rest on this. Since TParts is a sorted map, entries are written in the byte order of their
    // names, whatever order a test lists them in.
    for (auto& [Name, Bytes] : Parts)
        if (!Bytes.empty())
            W.AddEntry(Name, Bytes);
    return W.Finish();
}

/// Reads the package through the registry's reader of the format.
std::unique_ptr<TsWorkbook> Read(const std::string& APackage, const std::string& AName = "t.xlsx") {
    // The directory is local to this call while the workbook is handed back, so whatever a test
    // looks at afterwards must have been taken from the file by the time the read returns.
    TempDir Dir;
    const std::string File = Dir.File(AName);
    WriteFile(File, APackage);
    auto Book = std::make_unique<TsWorkbook>();
    // Naming the format goes straight to its reader. An exception then arrives with the reader's
    // own words, which lets tests compare whole messages such as "Unknown error type.";
    // ReadFromFile, which looks for a reader itself, puts the file's name in front.
    Book->ReadFromFileWithFormat(File, sfidOOXML);
    return Book;
}

// A read that succeeds gives the marker "(no error)", so a test that expects a failure shows that
// text in its message instead of passing. Exceptions that do not derive from std::exception go on
// to the test framework.
std::string ReadError(const std::string& APackage) {
    try {
        Read(APackage);
    } catch (const std::exception& E) {
        return E.what();
    }
    return "(no error)";
}

std::string Joined(const std::vector<std::string>& ALines) {
    std::string R;
    // Each line gets its own newline, the last one too. An empty log therefore gives an empty
    // string, and an expected text with one warning has to end in a newline.
    for (const std::string& L : ALines)
        R += L + "\n";
    return R;
}

// --- The dump that openpyxl's is compared with -----------------------------------------------

std::string Escaped(const std::string& AText) {
    std::string R;
    for (char C : AText) {
        // The backslash is escaped as well, or two different texts would look the same in the
        // dump: a line feed becomes a backslash and "n", while a text that really holds a
        // backslash and "n" becomes two backslashes and "n". Tabs and line ends must go because
        // the dump separates fields by tabs and cells by lines.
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

std::string G15(double V) {
    char Buf[64];
    // Fifteen significant digits hide differences in the last bits of a double: 0.1 + 0.2 prints
    // as 0.3. The longest result has a sign, 15 digits, a point and an exponent such as e-308, 22
    // characters in all, so the buffer is ample.
    std::snprintf(Buf, sizeof Buf, "%.15g", V);
    return Buf;
}

/// Days since 1899-12-30 as "yyyy-mm-dd hh:mm:ss", rounded to the second.
std::string IsoDateTime(double ADays) {
    // Rounding to whole seconds comes before the split into day and time. Done the other way
    // round, a value a hair below midnight could give a time of 24:00:00 on the old day; here it
    // becomes 00:00:00 of the next one.
    const int64_t Secs = std::llround(ADays * 86400.0);
    // Division in C++ cuts towards zero, but the day must be rounded down for the rest to stay
    // within 0 to 86399. For Secs = -1 this gives (1 + 86399) / 86400 = 1, so Days is -1 and Rest
    // is 86399: 23:59:59 of the day before. Secs = -86400 gives Days -1 and Rest 0.
    int64_t Days = Secs >= 0 ? Secs / 86400 : -((-Secs + 86399) / 86400);
    const int64_t Rest = Secs - Days * 86400;
    // Civil date from days since 1970-01-01.
    int64_t Z = Days - 25569 + 719468;
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, and 719468 moves the start on to
    // 1 March of year 0. From there the calendar repeats every 400 years, or 146097 days. For
    // serial 45000, Z is 738899 and Era is 5, which leaves Doe = 8414. Taking 146096 off a
    // negative Z makes the division round down.
    const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t Doe = Z - Era * 146097;
    // The year within the 400: the leap days passed are taken out first so that each year counts
    // 365 days. For Doe = 8414 it is (8414 - 5 + 0 - 0) / 365 = 23, which with five eras makes
    // 2023.
    const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    int64_t Y = Yoe + Era * 400;
    // Days since 1 March of that year. For serial 45000 it is 8414 - (8395 + 5 - 0) = 14, which
    // the next steps turn into month 3 and day 15: 2023-03-15.
    const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    // Months are counted from March, so the leap day comes last in the year and the lengths of the
    // months before it follow a fixed pattern, 153 days for each five months. Mp runs from 0 for
    // March to 11 for February.
    const int64_t Mp = (5 * Doy + 2) / 153;
    const int64_t D = Doy - (153 * Mp + 2) / 5 + 1;
    const int64_t M = Mp < 10 ? Mp + 3 : Mp - 9;
    // January and February belong to the counted year that began the March before, so the calendar
    // year is one more. Serial 45351 gives Y = 2023, day 365 of the counted year, Mp = 11, D = 29
    // and M = 2; this step makes it 2024-02-29.
    Y += M <= 2;
    char Buf[128];
    std::snprintf(Buf, sizeof Buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", (long long)Y,
                  (long long)M, (long long)D, (long long)(Rest / 3600), (long long)(Rest / 60 % 60),
                  (long long)(Rest % 60));
    return Buf;
}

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
    // A code without a spelling here gives "?", which then shows up as a difference from the
    // committed dump rather than going by unseen.
    default:
        return "?";
    }
}

/// Sheet, cell, kind, value and number-format text of every cell with a value.
std::string Dump(TsWorkbook& ABook) {
    std::string R;
    for (int32_t I = 0; I < ABook.GetWorksheetCount(); ++I) {
        TsWorksheet* Sheet = ABook.GetWorksheetByIndex(I);
        // The result is compared with the committed dump as one text, so the order in which the
        // enumerator gives the cells counts as much as their values.
        for (auto E = Sheet->Cells().GetEnumerator(); E.MoveNext();) {
            const TCell& C = *E.GetCurrent();
            std::string Kind, Value;
            const TsCellFormat* Fmt = ABook.GetPointerToCellFormat(C.FormatIndex);
            switch (C.ContentType) {
            case ckNumber:
                Kind = "number";
                Value = G15(C.NumberValue);
                break;
            case ckText:
                // The continue belongs to the loop over the cells, not to the switch, so a text
                // cell without characters leaves no line. With a break it would be written with an
                // empty value.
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
                // The cell's content type is the same for dates and for lengths of time; the
                // number format tells them apart. A duration of 1.5 days is printed as 1.5,
                // whereas as a date it would read 1899-12-31 12:00:00.
                if (IsTimeIntervalFormatParams(ABook.GetNumberFormat(Fmt->NumberFormatIndex))) {
                    Kind = "interval";
                    Value = G15(C.DateTimeValue);
                } else {
                    Kind = "date";
                    Value = IsoDateTime(C.DateTimeValue);
                }
                break;
            // Cells that have a format but no value end up here and leave no line, since the dump
            // lists values.
            default:
                continue;
            }
            // A cell format without a number format string is written as "General", the name the
            // dumps use for it.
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
    // Each case pairs a fixture with the log its read has to leave. Where that is empty the read
    // must warn of nothing, so a new warning fails the test even when every cell still matches.
    // For ssconvert the same line is expected twice, once for each of its two sheets.
    const struct {
        const char* Name;
        std::string Log;
    } Cases[] = {{"openpyxl_1900", ""}, {"openpyxl_1904", ""},
                 {"xlsxwriter", ""},    {"xlsxwriter_constmem", ""},
                 {"libreoffice", ""},   {"ssconvert", BadPrintArea + BadPrintArea}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TsWorkbook Book;
        // No format is named, so this goes through the search for a reader as well; the check of
        // FormatID then shows that the search settled on this format.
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
        // The same checks run on all three files. The flag turns round just the expectations for
        // the two things this writer does not keep, so the rest is still held to the same
        // standard.
        const bool Gnumeric = Name == "ssconvert";
        TsWorkbook Book;
        Book.ReadFromFile(DataDir + Name + ".xlsx");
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
        // Colours are held with red in the lowest byte, so red is 0x0000FF and blue 0xFF0000, the
        // reverse of the RRGGBB order of the file. Green reads the same either way and would not
        // show the bytes being swapped.
        EXPECT_EQ(Font->Color, 0x0000FFu);
        const TsCellFormat Fill = Data->ReadCellFormat(Data->FindCell(3, 1));
        EXPECT_TRUE(Fill.UsedFormattingFields.Contains(uffBackground));
        EXPECT_EQ(Fill.Background.Style, fsSolidFill);
        EXPECT_EQ(Fill.Background.FgColor, 0x00FF00u);
        // Merged C4:D5, the hyperlink of A5, the comment of B5.
        EXPECT_TRUE(Data->IsMerged(Data->FindCell(3, 2)));
        // D5, the far corner of the merged range, must lead back to C4. Rows and columns count
        // from 0 here, so C4 is (3, 2) and D5 is (4, 3).
        EXPECT_EQ(Data->FindMergeBase(Data->FindCell(4, 3)), Data->FindCell(3, 2));
        EXPECT_EQ(Data->ReadHyperlink(Data->FindCell(4, 0)).Target,
                  Gnumeric ? "" : "https://example.com/page");
        // The text is searched for, not compared, so whatever a writer puts around the comment
        // does not matter.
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
            // The two runs are the bold word and the return to the normal font behind it. The
            // count is asserted because the lines below index into the list.
            ASSERT_EQ(Rich->RichTextParams().size(), 2u);
            // FirstIndex counts characters from 1. "plain " takes places 1 to 6, so the bold word
            // starts at 7, and after its four letters the next run starts at 11.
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

// --- Indexes the file gives are checked ---------------------------------------------------------

TEST(XlsxReaderIndexes, BadIndexesAreLoggedAndCellsKeepTheirValues) {
    // Three cell formats, so 0 to 2 are the valid style numbers: a plain one, one with the
    // built-in date format 14, and one whose four references all lead nowhere. The tables have one
    // font, two fills and one border, and no number format is declared.
    const std::string Styles =
        StylesXml("<xf numFmtId=\"0\" fontId=\"0\"/>"
                  "<xf numFmtId=\"14\" fontId=\"0\"/>"
                  // Font, fill, border and number format that the style part does not have.
                  "<xf numFmtId=\"400\" fontId=\"7\" fillId=\"9\" borderId=\"5\"/>");
    const std::string Shared = "<sst><si><t>only</t></si></sst>";
    // The row mixes good and bad indexes so that each fault is seen next to a cell that must
    // survive it. A style past the end is used twice, on a number and on a shared text, and a
    // negative one is tried too, since a check of the upper end alone would let -1 through.
    const std::string Rows = "<row r=\"1\">"
                             "<c r=\"A1\" s=\"1\"><v>45000</v></c>"
                             "<c r=\"B1\" s=\"99\"><v>2.5</v></c>"
                             "<c r=\"C1\" s=\"99\" t=\"s\"><v>0</v></c>"
                             "<c r=\"D1\" t=\"s\"><v>5</v></c>"
                             "<c r=\"E1\" s=\"-1\" t=\"b\"><v>1</v></c>"
                             "<c r=\"F1\" s=\"2\"><v>7</v></c>"
                             "</row><row r=\"2\" s=\"50\" customFormat=\"1\"/>";
    auto Book =
        Read(Package(Rows, {{"xl/styles.xml", Styles},
                            {"xl/sharedStrings.xml", Shared},
                            {"xl/worksheets/sheet1.xml", SheetXml(Rows, "",
                                                                  "<cols><col min=\"8\" max=\"8\" "
                                                                  "style=\"12\" width=\"3\" "
                                                                  "customWidth=\"1\"/></cols>")}}));
    TsWorksheet* S = Book->GetWorksheetByIndex(0);
    // A good style still makes a date.
    EXPECT_EQ(S->FindCell(0, 0)->ContentType, ckDateTime);
    // Values stay, with the default format.
    const TCell* B1 = S->FindCell(0, 1);
    EXPECT_EQ(B1->ContentType, ckNumber);
    EXPECT_EQ(B1->NumberValue, 2.5);
    // Index 0 is the workbook's default format. A bad style number costs the cell its formatting
    // but not its number.
    EXPECT_EQ(B1->FormatIndex, 0);
    EXPECT_EQ(S->FindCell(0, 2)->UTF8StringValue, "only");
    EXPECT_EQ(S->FindCell(0, 2)->FormatIndex, 0);
    // The cell itself exists but stays empty: there is no text 5 to give it, and no value is made
    // up for it. The fault is recorded apart from the log, which is checked at the end of the
    // test.
    EXPECT_EQ(S->FindCell(0, 3)->ContentType, ckEmpty);
    EXPECT_TRUE(S->FindCell(0, 4)->BoolValue);
    // The style with bad parts keeps what it has: a plain number, default font.
    const TCell* F1 = S->FindCell(0, 5);
    EXPECT_EQ(F1->ContentType, ckNumber);
    EXPECT_EQ(S->ReadCellFormat(F1).FontIndex, 0);
    EXPECT_EQ(S->ReadCellFormat(F1).Background.Style, fsNoFill);
    // The order follows the read: the style part first, then the columns, which stand before the
    // cells, then cells and rows as they come. Style 99 is named for B1 and not again for C1, so a
    // wrong number is told at its first use. D1 is absent, as its fault is kept in CellFaults.
    EXPECT_EQ(Joined(Book->GetErrorLog()),
              "Cell style 2 in xl/styles.xml: number format 400 does not exist; the general "
              "format is used.\n"
              "Cell style 2 in xl/styles.xml: font 7 does not exist; the default font is used.\n"
              "Cell style 2 in xl/styles.xml: fill 9 does not exist; no background is used.\n"
              "Cell style 2 in xl/styles.xml: border 5 does not exist; no borders are used.\n"
              "In sheet \"S\", columns 8 to 8: style 12 does not exist (the file has 3 cell "
              "styles); the default format is used here and wherever the sheet uses it.\n"
              "In sheet \"S\", cell B1: style 99 does not exist (the file has 3 cell styles); the "
              "default format is used.\n"
              "In sheet \"S\", cell E1: style -1 does not exist (the file has 3 cell styles); the "
              "default format is used.\n"
              "In sheet \"S\", row 2: style 50 does not exist (the file has 3 cell styles); the "
              "default format is used.\n");
    // A shared text that does not exist damages its cell: told apart from the notes, so that a
    // reader of rows can refuse the row rather than load it with the cell empty.
    ASSERT_EQ(S->CellFaults.size(), 1u);
    EXPECT_EQ(S->CellFaults[0].Row, 0u);
    EXPECT_EQ(S->CellFaults[0].Col, 3u);
    EXPECT_EQ(S->CellFaults[0].Message, "shared text 5 does not exist (the file has 1)");
}

TEST(XlsxReaderIndexes, ManyBadCellsAreCountedAfterTheFirstHundred) {
    std::string Rows;
    // Every text is different, "n1001" to "n1150", so the limit tested is on the number of
    // messages and not on equal messages being told once.
    for (int I = 1; I <= 150; ++I)
        Rows += "<row r=\"" + std::to_string(I) + "\"><c r=\"A" + std::to_string(I) +
                "\" t=\"n\"><v>n" + std::to_string(1000 + I) + "</v></c></row>";
    auto Book = Read(Package(Rows));
    // A hundred lines for single cells and one that sums up the other 50. The size is asserted
    // first because back() needs a line to be there.
    ASSERT_EQ(Book->GetErrorLog().size(), 101u);
    EXPECT_EQ(Book->GetErrorLog().back(),
              "Sheet \"S\": 50 more cell problems like the ones above are not listed.");
}

TEST(XlsxReaderIndexes, EachStyleBecomesAWorkbookFormatOnce) {
    std::string Rows;
    for (int R = 1; R <= 300; ++R) {
        Rows += "<row r=\"" + std::to_string(R) + "\">";
        // The cells have no "r", so they fall into columns A, B and C in turn; each column then
        // has one style throughout, which is what the checks below sample.
        for (int C = 0; C < 3; ++C)
            Rows += "<c s=\"" + std::to_string(C) + "\"><v>" + std::to_string(R) + "</v></c>";
        Rows += "</row>";
    }
    const std::string Styles =
        StylesXml("<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>",
                  "<numFmt numFmtId=\"164\" formatCode=\"0.000\"/>");
    TsWorkbook Book;
    // The reader is built here rather than by the helper because its count of style lookups is
    // what the test is after, and that is gone once the reader is.
    TsSpreadOOXMLReader Reader(&Book);
    MemoryStream Stream(Package(Rows, {{"xl/styles.xml", Styles}}));
    Reader.ReadFromStream(Stream, "", 0);
    // 900 cells share three styles, and the count has to be 3: the way from a style of the file to
    // a format of the workbook is worked out once per style, not once per cell.
    EXPECT_EQ(Reader.StyleLookupCount(), 3);
    TsWorksheet* S = Book.GetWorksheetByIndex(0);
    EXPECT_EQ(S->GetCellCount(), 900u);
    // Steps of 37 take rows 0, 37 and so on up to 296, nine samples over the whole sheet.
    for (uint32_t R = 0; R < 300; R += 37) {
        EXPECT_EQ(S->FindCell(R, 1)->ContentType, ckDateTime);
        EXPECT_EQ(S->ReadCellFormat(S->FindCell(R, 2)).NumberFormatStr, "0.000");
        // Equal indexes show that the rows share one workbook format; a format added per cell
        // would still have the right number format but another index.
        EXPECT_EQ(S->FindCell(R, 2)->FormatIndex, S->FindCell(0, 2)->FormatIndex);
    }
}

// --- Sheets through the relationships ------------------------------------------------------------

TEST(XlsxReaderSheets, SheetsAreFoundThroughTheWorkbookRelationships) {
    // Reordered sheets: the first listed sheet's part is sheet2.xml, in another folder even.
    const std::string Rels =
        "<Relationships>"
        "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"sheets/../worksheets/sheet2.xml\"/>"
        "</Relationships>";
    // The sheet list, the sheetId values and the part names disagree on purpose, so that the right
    // result can come just from following r:id. Rid3 leads to "sheets/../worksheets/sheet2.xml",
    // which counts from xl/ and comes to xl/worksheets/sheet2.xml, while rId7 gives a path from
    // the root of the package.
    auto Book = Read(Package(
        "", {{"xl/workbook.xml", WorkbookXml("<sheet name=\"First\" sheetId=\"2\" r:id=\"rId3\"/>"
                                             "<sheet name=\"Second\" sheetId=\"1\" "
                                             "r:id=\"rId7\"/>")},
             {"xl/_rels/workbook.xml.rels", Rels},
             {"xl/worksheets/sheet1.xml",
              SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>second</t></is></c>"
                       "</row>")},
             {"xl/worksheets/sheet2.xml",
              SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>")},
             {"xl/worksheets/_rels/sheet2.xml.rels",
              "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/comments\" Target=\"../notes/c9.xml\"/>"
              "</Relationships>"},
             {"xl/notes/c9.xml",
              "<comments><commentList><comment ref=\"A1\"><text><r><t>a\nb</t></r></text>"
              "</comment></commentList></comments>"}}));
    ASSERT_EQ(Book->GetWorksheetCount(), 2);
    EXPECT_EQ(Book->GetWorksheetByIndex(0)->Name(), "First");
    EXPECT_EQ(Book->GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "first");
    EXPECT_EQ(Book->GetWorksheetByIndex(1)->ReadAsTextAt(0, 0), "second");
    // The comment of the first sheet, found through its own relationships.
    TsWorksheet* First = Book->GetWorksheetByIndex(0);
    // The comment's part is found from the sheet's part: "../notes/c9.xml" seen from xl/worksheets
    // is xl/notes/c9.xml. The line feed in its text is held as a carriage return and a line feed.
    EXPECT_EQ(First->ReadComment(First->FindCell(0, 0)), "a\r\nb");
    // The comment belongs to sheet2.xml, which is the first sheet. Had the relationships been
    // looked up by the sheet's place in the list, it would have landed here.
    EXPECT_EQ(Book->GetWorksheetByIndex(1)->Comments().Count(), 0u);
}

TEST(XlsxReaderSheets, WithoutRelationshipsSheetsGoByPosition) {
    // The empty text takes the relationships part out, so the ids rId1 to rId3 lead nowhere and
    // the first, second and third sheet have to be matched with sheet1.xml, sheet2.xml and
    // sheet3.xml. Sheet B in the middle has no cells, which shows that an empty sheet keeps its
    // place.
    auto Book = Read(Package(
        "", {{"xl/_rels/workbook.xml.rels", ""},
             {"xl/workbook.xml", WorkbookXml("<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
                                             "<sheet name=\"B\" state=\"hidden\" sheetId=\"2\" "
                                             "r:id=\"rId2\"/>"
                                             "<sheet name=\"C\" sheetId=\"3\" r:id=\"rId3\"/>",
                                             "<bookViews><workbookView activeTab=\"2\"/>"
                                             "</bookViews>")},
             {"xl/worksheets/sheet1.xml", SheetXml("<row><c><v>1</v></c></row>")},
             {"xl/worksheets/sheet2.xml", SheetXml("")},
             {"xl/worksheets/sheet3.xml", SheetXml("<row><c><v>3</v></c></row>")}}));
    ASSERT_EQ(Book->GetWorksheetCount(), 3);
    EXPECT_EQ(Book->GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "1");
    EXPECT_EQ(Book->GetWorksheetByIndex(1)->GetCellCount(), 0u);
    EXPECT_TRUE(Book->GetWorksheetByIndex(1)->SheetOptions.Contains(soHidden));
    EXPECT_EQ(Book->GetWorksheetByIndex(2)->ReadAsTextAt(0, 0), "3");
    // The tab number counts from 0 and counts hidden sheets too: 2 is sheet C although B is
    // hidden.
    EXPECT_EQ(Book->ActiveWorksheet(), Book->GetWorksheetByIndex(2));
    EXPECT_EQ(Joined(Book->GetErrorLog()), "");
}

// --- A sheet's relationships are read as they are unpacked --------------------------------------

const std::string RelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

/// A relationship of the sheet's part.
std::string SheetRel(const std::string& AId, const std::string& AType, const std::string& ATarget,
                     const std::string& AMode = "External",
                     const std::string& AName = "Relationship") {
    // An empty AMode leaves the TargetMode attribute out altogether, which by the packaging
    // standard means a target inside the package. That is how the comments part is linked, while
    // links to the web need "External".
    return "<" + AName + " Id=\"" + AId + "\" Type=\"" + RelType + AType + "\" Target=\"" +
           ATarget + "\"" + (AMode.empty() ? "" : " TargetMode=\"" + AMode + "\"") + "/>";
}

/// A package of one sheet whose hyperlinks and comment are found through the given
/// relationships part.
std::string LinkedSheetPackage(const std::string& ARels) {
    // Four links cover four ways an entry can be found or missed: A1, A2 and A3 ask for rId2, rId9
    // and rId10, and A4 names an id that no caller defines but has a location to fall back on. The
    // comments part is always present, so the note on B1 depends on ARels having an entry that
    // leads to it.
    return Package(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
        {{"xl/worksheets/sheet1.xml",
          SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                   "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId2\"/>"
                   "<hyperlink ref=\"A2\" r:id=\"rId9\"/><hyperlink ref=\"A3\" r:id=\"rId10\"/>"
                   "<hyperlink ref=\"A4\" r:id=\"rIdNone\" location=\"S!C3\"/></hyperlinks>")},
         {"xl/worksheets/_rels/sheet1.xml.rels", ARels},
         {"xl/c1.xml", "<comments><commentList><comment ref=\"B1\"><text><t>noted</t></text>"
                       "</comment></commentList></comments>"}});
}

/// Reads the package with its parts unpacked APieceBytes at a time.
std::unique_ptr<TsWorkbook> ReadInPieces(const std::string& APackage, size_t APieceBytes) {
    auto Book = std::make_unique<TsWorkbook>();
    TsSpreadOOXMLReader Reader(Book.get());
    // The piece size has to be set before the read starts. Small values make the cuts between
    // pieces fall inside tags, names and references, where a scanner that keeps state across
    // pieces is most easily wrong.
    Reader.UnpackPieceBytes = APieceBytes;
    // The braces are needed: with round brackets this line would declare a function named Stream
    // that takes a string, and nothing would be read.
    MemoryStream Stream{std::string(APackage)};
    Reader.ReadFromStream(Stream, "", 0);
    return Book;
}

/// The targets of A1 to A4 and the comment of B1, as the sheet holds them.
std::string LinksAndComment(TsWorkbook& ABook) {
    TsWorksheet* S = ABook.GetWorksheetByIndex(0);
    std::string Text;
    for (uint32_t Row = 0; Row < 4; ++Row) {
        const TCell* Cell = S->FindCell(Row, 0);
        // A cell that is missing or has no link gives "-", so there are always four lines and a
        // lost link shows at its own place instead of moving the others up.
        Text += (Cell && S->HasHyperlink(Cell) ? S->ReadHyperlink(Cell).Target : "-") + "\n";
    }
    return Text + S->ReadComment(S->FindCell(0, 1));
}

TEST(XlsxReaderSheets, SheetRelationshipsReadTheSameAtEveryPieceSize) {
    // The entries the sheet uses among many it does not, a comment and an instruction that name
    // entries of their own, an id given twice (the later wins, as it did), references and blanks
    // in the values, a link without an entry (its location kept).
    std::string Unused;
    // These 300 entries have ids no link asks for. They put distance between the entries in use
    // and make sure that unused ones leave no trace in the sheet.
    for (int Index = 0; Index < 300; ++Index)
        Unused += SheetRel("u" + std::to_string(Index), "hyperlink",
                           "https://u/" + std::to_string(Index));
    const std::string Rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas."
        "openxmlformats.org/package/2006/relationships\"><!-- " +
        SheetRel("rId2", "hyperlink", "https://wrong/") + " -->" +
        SheetRel("rId1", "comments", "../c1.xml", "") + "<?note " +
        SheetRel("rId9", "hyperlink", "https://wrong/") + "?>" +
        SheetRel("rId2", "hyperlink", "https://x/a?b=1&amp;c=2") + Unused +
        SheetRel("rId9", "hyperlink", "https://x/old") +
        SheetRel("rId9", "hyperlink", "https://x/new") +
        SheetRel("rId10", "hyperlink", "https://x/&#233;\tz\r\nw") + "</Relationships>";
    // Each line follows from one entry: "&amp;" becomes "&"; of the two real rId9 entries the
    // second counts; in the third the reference gives the two bytes of é, the tab becomes a blank,
    // and the carriage return with its line feed becomes a single blank, as XML asks for attribute
    // values. The last link has no entry, so its location stands, with "#" in front.
    const std::string Expected = "https://x/a?b=1&c=2\nhttps://x/new\nhttps://x/\xC3\xA9 z w\n"
                                 "#S!C3\nnoted";
    const std::string Bytes = LinkedSheetPackage(Rels);
    EXPECT_EQ(LinksAndComment(*Read(Bytes)), Expected);
    // A piece of one byte puts a cut at every possible place, between the two characters of the
    // line end and inside each reference too. The larger sizes cut at other places and let several
    // entries fall into one piece.
    for (const size_t Piece : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{1000}}) {
        SCOPED_TRACE(Piece);
        EXPECT_EQ(LinksAndComment(*ReadInPieces(Bytes, Piece)), Expected);
    }
    // Another encoding is read through a tree of the part: the same.
    std::string Utf16 = "\xFF\xFE";
    // The old declaration is dropped up to its "?>" and one naming UTF-16 takes its place. Putting
    // a zero byte behind each character gives little-endian UTF-16 just because the text is plain
    // ASCII; the é is written as a numeric reference for that reason.
    for (const char C : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") +
                            Rels.substr(Rels.find("?>") + 2)) {
        Utf16 += C;
        Utf16 += '\0';
    }
    EXPECT_EQ(LinksAndComment(*Read(LinkedSheetPackage(Utf16))), Expected);
}

TEST(XlsxReaderSheets, ALinkWhoseEntryIsInsideThePackageKeepsItsLocation) {
    // A target inside the package opens nothing: the link keeps the place in the workbook it
    // names (its location), as a link without an entry does.
    const std::string Rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    // A1's entry has no mode and A2's says "Internal", two ways of writing a target inside the
    // package, so both keep their locations. A3's entry is external and is used as it is. A2's
    // target looks like a web address, which shows that the mode decides and not the look of the
    // target.
    const std::string Book = Package(
        Rows, {{"xl/worksheets/sheet1.xml",
                SheetXml(Rows, "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId2\" location=\"S!B2\"/>"
                               "<hyperlink ref=\"A2\" r:id=\"rId9\" location=\"S!B9\"/>"
                               "<hyperlink ref=\"A3\" r:id=\"rId10\"/></hyperlinks>")},
               {"xl/worksheets/_rels/sheet1.xml.rels",
                "<Relationships>" + SheetRel("rId2", "hyperlink", "../other.xml", "") +
                    SheetRel("rId9", "hyperlink", "https://x/", "Internal") +
                    SheetRel("rId10", "hyperlink", "https://y/") + "</Relationships>"}});
    // Three bytes cut every tag, while 256 KiB takes this small part in one piece, so the rule is
    // tested on both paths through the scanner.
    for (const size_t Piece : {size_t{3}, size_t{256} << 10}) {
        SCOPED_TRACE(Piece);
        const auto Workbook = ReadInPieces(Book, Piece);
        TsWorksheet* S = Workbook->GetWorksheetByIndex(0);
        std::string Text;
        for (uint32_t Row = 0; Row < 3; ++Row) {
            const TCell* Cell = S->FindCell(Row, 0);
            Text += (Cell && S->HasHyperlink(Cell) ? S->ReadHyperlink(Cell).Target : "-") + "\n";
        }
        EXPECT_EQ(Text, "#S!B2\n#S!B9\nhttps://y/\n");
    }
}

TEST(XlsxReaderSheets, DamagedSheetRelationshipsEndTheReadNamingThePart) {
    const std::string Link = SheetRel("rId2", "hyperlink", "https://x/");
    // The cases are, in order: a document element that is not closed, one closed by another name,
    // a quote that never ends, an attribute without a value, and a part with no element at all.
    // Several of them hold a good entry first, so it is not enough to find the entry the link asks
    // for; the part has to be well formed to its end.
    for (const std::string& Rels : std::vector<std::string>{
             "<Relationships>" + Link, "<Relationships>" + Link + "</Relationship>",
             "<Relationships><Relationship Id=\"rId2></Relationships>",
             "<Relationships><Relationship Id=\"rId2\" Target>" + Link + "</Relationships>",
             std::string("<!-- no document element -->")}) {
        SCOPED_TRACE(Rels);
        for (const size_t Piece : {size_t{3}, size_t{256} << 10}) {
            std::string Error = "(no error)";
            try {
                ReadInPieces(LinkedSheetPackage(Rels), Piece);
            } catch (const std::exception& E) {
                Error = E.what();
            }
            // The part's path must be in the message, since a package holds many parts and the
            // error alone would not say which one is damaged.
            EXPECT_NE(Error.find("XML error in xl/worksheets/_rels/sheet1.xml.rels"),
                      std::string::npos)
                << Error;
        }
    }
}

TEST(XlsxReaderSheets, AStopWhileTheSheetRelationshipsAreReadIsSeenThere) {
    // A few megabytes of entries, unpacked a piece at a time: the stop asked for once a mebibyte
    // of the part is unpacked ends the read before the next piece.
    std::string Rels = "<Relationships>";
    for (int Index = 0; Index < 40000; ++Index)
        Rels += SheetRel("u" + std::to_string(Index), "hyperlink",
                         "https://u/" + std::to_string(Index));
    Rels += "</Relationships>";
    const std::string RelsPart = "xl/worksheets/_rels/sheet1.xml.rels";
    TsWorkbook Book;
    TsSpreadOOXMLReader Reader(&Book);
    // The read goes through a row sink because that is what reports each unpacked piece. The three
    // callbacks for the sheet, its rows and its cells do nothing, as their content plays no part
    // in this test.
    TsSheetRowSink Sink;
    Sink.Sheet = 0;
    Sink.OnSheetStart = [] {};
    Sink.OnRow = [](uint32_t) {};
    Sink.OnCell = [](const TCell&) {};
    uint64_t AskedAt = 0, Unpacked = 0;
    // This runs while the read is going on, so the stop is asked for at a known point inside the
    // part and not from another thread, which makes the result the same on every run.
    Sink.OnUnpacked = [&](const ZipEntryInfo& AEntry, uint64_t ABytes) {
        if (AEntry.Name != RelsPart)
            return;
        // The count is noted on each call, before the stop is asked for. If one more piece came
        // after it, Unpacked would move past AskedAt and the comparison below would tell.
        Unpacked = ABytes;
        if (AskedAt == 0 && ABytes >= (uint64_t{1} << 20)) {
            AskedAt = ABytes;
            // The request is stored straight where a signal would leave it; no signal is sent, so
            // the test process is not ended.
            ProcessStopSignal().store(SIGTERM);
        }
    };
    Reader.RowSink = &Sink;
    // The stop request belongs to the whole process. The destructor clears it even when an ASSERT
    // leaves the test early; if it stayed set, later reads in the same process would end at once.
    struct TStopCleared {
        ~TStopCleared() { ProcessStopSignal().store(0); }
    } Cleared;
    MemoryStream Stream{LinkedSheetPackage(Rels)};
    EXPECT_THROW(Reader.ReadFromStream(Stream, "", 0), EStopRequested);
    // Without this the next check could pass with both counts at 0, when the part was never
    // reported.
    ASSERT_GT(AskedAt, 0u);
    EXPECT_EQ(Unpacked, AskedAt) << "the part was unpacked on after the stop";
    // The stop came before the end of the part, so the read was really cut short and did not
    // merely finish.
    EXPECT_LT(AskedAt, Rels.size());
}

// --- Cells
// -----------------------------------------------------------------------------------------

TEST(XlsxReaderCells, ValueKindsAndPositions) {
    // Style 0 is general, and the others use built-in number formats: 14 is a date, 46 an elapsed
    // time and 49 text. The same kind of <v> element must therefore become a number, a date or a
    // text depending on the style of its cell.
    const std::string Styles = StylesXml(
        "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"46\"/><xf numFmtId=\"49\"/>");
    const std::string Rows =
        // Cells without "r" count columns; after D1 the next one is E1.
        "<row><c><v>1</v></c><c><v>2</v></c><c r=\"D1\"><v>4</v></c><c><v>5</v></c></row>"
        "<row r=\"5\"><c><v>50</v></c></row>"
        "<row r=\"7\">"
        "<c r=\"A7\" s=\"1\"><v>45000</v></c>"
        "<c r=\"B7\" s=\"2\"><v>1.5</v></c>"
        "<c r=\"C7\" s=\"3\"><v>0123</v></c>"
        "<c r=\"D7\" t=\"b\"><v>true</v></c>"
        "<c r=\"E7\" t=\"b\"><v>1</v></c>"
        "<c r=\"F7\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"G7\" t=\"str\"><v>formula text</v></c>"
        "<c r=\"H7\" t=\"inlineStr\"><is><t>a</t><r><t>b</t></r><rPh><t>x</t></rPh></is></c>"
        "<c r=\"I7\" s=\"1\"/>"
        "<c r=\"J7\"><v>abc</v></c>"
        "<c r=\"K7\" t=\"s\"><v>x</v></c>"
        "<c r=\"L7\"><f>1+1</f><v>2</v></c>"
        "<c r=\"M7\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> &lt;&amp;&#x20AC;&#10;</t>"
        "</is></c>"
        "<x:c r=\"N7\"><x:v><![CDATA[8]]></x:v></x:c>"
        "</row>";
    auto Book = Read(Package(Rows, {{"xl/styles.xml", Styles}}));
    TsWorksheet* S = Book->GetWorksheetByIndex(0);
    EXPECT_EQ(S->FindCell(0, 1)->NumberValue, 2);
    // The reference D1 moves the column on past C1, and the next cell without one goes to E1. The
    // place is thus counted from the last cell read, not from how many cells the row has had.
    EXPECT_EQ(S->FindCell(0, 3)->NumberValue, 4);
    EXPECT_EQ(S->FindCell(0, 4)->NumberValue, 5);
    // A row's "r" places its cells without "r" (the row record goes there too).
    EXPECT_EQ(S->FindCell(4, 0)->NumberValue, 50);
    EXPECT_EQ(S->FindCell(6, 0)->ContentType, ckDateTime);
    EXPECT_EQ(S->FindCell(6, 0)->DateTimeValue, 45000);
    // An elapsed time is held as a date-time cell, like a date, with its days unchanged: 1.5 stays
    // 1.5.
    EXPECT_EQ(S->FindCell(6, 1)->ContentType, ckDateTime);
    EXPECT_EQ(S->FindCell(6, 1)->DateTimeValue, 1.5);
    // The text format keeps the digits as they are written. Read as a number, the leading zero
    // would be lost.
    EXPECT_EQ(S->FindCell(6, 2)->UTF8StringValue, "0123");
    EXPECT_FALSE(S->FindCell(6, 3)->BoolValue);
    EXPECT_TRUE(S->FindCell(6, 4)->BoolValue);
    EXPECT_EQ(S->FindCell(6, 5)->ErrorValue, errArgError);
    EXPECT_EQ(S->FindCell(6, 6)->UTF8StringValue, "formula text");
    // The text directly in the element and the text in its run are joined, while the "x" in rPh, a
    // reading aid for the text, is left out.
    EXPECT_EQ(S->FindCell(6, 7)->UTF8StringValue, "ab");
    EXPECT_EQ(S->FindCell(6, 8)->ContentType, ckEmpty);
    // A cell without a value is still created when it has a style, so that its formatting is not
    // lost.
    EXPECT_NE(S->FindCell(6, 8)->FormatIndex, 0);
    // A number that is none keeps its text; a shared text number that is none damages the cell.
    EXPECT_EQ(S->FindCell(6, 9)->UTF8StringValue, "abc");
    EXPECT_EQ(S->FindCell(6, 10)->ContentType, ckEmpty);
    ASSERT_EQ(S->CellFaults.size(), 1u);
    EXPECT_EQ(S->CellFaults[0].Message, "\"x\" is not a shared text number");
    EXPECT_EQ(S->FindCell(6, 11)->NumberValue, 2);
    // The leading blank stays, and the named, hexadecimal and decimal references become "<", "&",
    // the three bytes of the euro sign and a line feed.
    EXPECT_EQ(S->FindCell(6, 12)->UTF8StringValue, " <&\xE2\x82\xAC\n");
    // The prefix on the element names makes no difference to the reader, and a value inside CDATA
    // is read like any other.
    EXPECT_EQ(S->FindCell(6, 13)->NumberValue, 8);
    EXPECT_EQ(Joined(Book->GetErrorLog()),
              "In sheet \"S\", cell J7: \"abc\" is not a number; the cell keeps it as text.\n");
}

TEST(XlsxReaderCells, DateSystemsAndSharedStringRuns) {
    for (const char* Flag : {"1", "true", "TRUE", "yes", "0"}) {
        SCOPED_TRACE(Flag);
        // The flag is taken as set for "1" and for "true" in either case; "yes" and "0" leave the
        // 1900 system in force.
        const bool Mac = std::string(Flag) != "yes" && std::string(Flag) != "0";
        auto Book = Read(Package(
            "<row><c s=\"1\"><v>1</v></c><c t=\"s\"><v>0</v></c></row>",
            {{"xl/workbook.xml",
              WorkbookXml("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>",
                          std::string("<workbookPr date1904=\"") + Flag + "\"/>")},
             {"xl/styles.xml", StylesXml("<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>")},
             {"xl/sharedStrings.xml", "<sst><si><r><t>\xC3\xA4"
                                      "b</t></r><r><rPr><b/></rPr><t>cd</t></r></si></sst>"}}));
        TsWorksheet* S = Book->GetWorksheetByIndex(0);
        // Dates are held as days since 1899-12-30. In the 1904 system serial 1 becomes 1 + 1462 =
        // 1463. In the 1900 system it becomes 2, which is 1900-01-01, because serials below 60 are
        // moved on by one day.
        EXPECT_EQ(S->FindCell(0, 0)->DateTimeValue, Mac ? 1463 : 2);
        const TCell* Text = S->FindCell(0, 1);
        // The literal is in two parts because "b" is a hexadecimal digit: written directly behind
        // \xA4 it would be taken as part of the escape.
        EXPECT_EQ(Text->UTF8StringValue, "\xC3\xA4"
                                         "bcd");
        ASSERT_EQ(Text->RichTextParams().size(), 1u);
        // Runs are counted in characters and not in bytes: "äb" is three bytes but two characters,
        // so "cd" starts at the third. The first run has no font of its own and leaves no entry,
        // hence a single one.
        EXPECT_EQ(Text->RichTextParams()[0].FirstIndex, 3);
        EXPECT_TRUE(Book->GetFont(Text->RichTextParams()[0].FontIndex)->Style.Contains(fssBold));
    }
}

/// The bits of the double a full conversion gives for the whole text; none when it does not
/// take the whole text.
std::optional<uint64_t> FullConversionBits(std::string_view S) {
    double V = 0;
    const auto [P, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
    // The end pointer must reach the end of the text, or "1,5" would pass as 1. The bits are
    // handed back instead of the value because 0 and -0 compare equal as doubles but must be told
    // apart here.
    if (Ec != std::errc() || P != S.data() + S.size() || S.empty())
        return std::nullopt;
    uint64_t Bits = 0;
    std::memcpy(&Bits, &V, sizeof V);
    return Bits;
}

TEST(XlsxReaderCells, NumbersReadAsTheNearestDouble) {
    // Texts on both sides of the short cut for plain decimals (2^53, 22 digits after the point,
    // 19 digits in all), a negative zero and forms only the full conversion takes.
    std::vector<std::string> Texts = {"0",
                                      "-0",
                                      "0.25",
                                      "36526.00138888889",
                                      "0.1",
                                      "-123.456",
                                      "00012.500",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "900719925474099.3",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "1e5",
                                      "-2.5E-3",
                                      "1.",
                                      ".5",
                                      "inf"};
    // And many made at random: up to 17 digits with the point anywhere.
    std::mt19937_64 Random(26);
    for (int I = 0; I < 20000; ++I) {
        // The remainder keeps the number below 10 to the 17th, so at most 17 digits. The generator
        // has a fixed seed, so a failure can be repeated with the same texts.
        std::string Digits = std::to_string(Random() % 100000000000000000ULL);
        const size_t Point = Random() % (Digits.size() + 1);
        // A point drawn at the very front or the very end is left out, so whole numbers are among
        // the texts as well.
        if (Point > 0 && Point < Digits.size())
            Digits.insert(Point, ".");
        Texts.push_back((Random() % 2 ? "-" : "") + Digits);
    }
    for (const std::string& T : Texts) {
        const auto Expected = FullConversionBits(T);
        if (!Expected)
            continue;
        // The reader's own conversion has to give the very double that the full one gives, bit for
        // bit. Being off in the last place would not show in a cell but would change the number
        // when it is compared or written again.
        const auto Got = xlsxread::TryFloat(T);
        ASSERT_TRUE(Got.has_value()) << T;
        uint64_t Bits = 0;
        std::memcpy(&Bits, &*Got, sizeof Bits);
        ASSERT_EQ(Bits, *Expected) << T;
    }
    // These have to be refused whole. Taking the part before the fault would turn "1,5" into 1,
    // while a refusal lets the cell keep its text.
    for (const char* Bad : {"", "-", "1.2.3", "1,5", "--1", "1-"})
        EXPECT_FALSE(xlsxread::TryFloat(Bad).has_value()) << Bad;
}

TEST(XlsxReaderCells, UnknownTypesEndTheRead) {
    // A type or an error code that the reader does not know ends the read, unlike a number that
    // does not convert, which stays as text with a warning.
    EXPECT_EQ(ReadError(Package("<row><c t=\"e\"><v>#WHAT?</v></c></row>")), "Unknown error type.");
    EXPECT_EQ(ReadError(Package("<row><c t=\"q\"><v>1</v></c></row>")), "Unknown data type.");
    EXPECT_NE(ReadError(Package("<row><c s=\"x\"><v>1</v></c></row>"))
                  .find("\"x\" is not a valid integer value"),
              std::string::npos);
}

// --- Values the file writes loosely -------------------------------------------------------------

TEST(XlsxReaderCells, NumbersWithBlanksAroundThemReadAsOpenpyxlReadsThem) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    TempDir Dir;
    const std::string File = Dir.File("blanks.xlsx");
    // openpyxl writes the workbook; blanks are then put around the numbers' texts, as some
    // writers do, and openpyxl reads the patched file back.
    WriteFile(Dir.File("blanks.py"), R"(import sys, zipfile, openpyxl
src, dst = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws.append(["id", "amount"])
for row in ([1, 41], [2, 42.5], [3, -7], [4, 1.5e-3], [5, 600000000000]):
    ws.append(row)
wb.save(src)
patches = {b"<v>41</v>": b"<v> 41</v>", b"<v>42.5</v>": b"<v>42.5 </v>",
           b"<v>-7</v>": b"<v>\n\t-7\r\n</v>", b"<v>0.0015</v>": b"<v>  0.0015  </v>",
           b"<v>600000000000</v>": b"<v> 600000000000</v>"}
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        data = zin.read(info.filename)
        if info.filename == "xl/worksheets/sheet1.xml":
            for old, new in patches.items():
                assert old in data, old
                data = data.replace(old, new)
        zout.writestr(info, data)
for row in openpyxl.load_workbook(dst).active.iter_rows(min_row=2, values_only=True):
    print(row[0], repr(float(row[1])))
)");
    int Rc = 0;
    const std::string Out =
        testsupport::RunCommand("/usr/bin/python3 " + Dir.File("blanks.py") + " " +
                                    Dir.File("src.xlsx") + " " + File + " 2>&1",
                                &Rc);
    if (Rc != 0)
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-openpyxl is not usable: " + Out);
    TsWorkbook Book;
    Book.ReadFromFile(File);
    const TsWorksheet* S = Book.GetWorksheetByIndex(0);
    // Each line holds an id and the value openpyxl read. The value is printed by repr, whose text
    // gives the same double when read back, so the exact comparison below is a fair one.
    std::istringstream In(Out);
    int Rows = 0;
    for (int Id = 0; In >> Id;) {
        // The header takes row 0, so the row with id 1 lies at index 1 and the id can be used as
        // the row; column 1 holds the amounts.
        double Expected = 0;
        ASSERT_TRUE(In >> Expected) << Out;
        const TCell* Cell = S->FindCell(static_cast<uint32_t>(Id), 1);
        ASSERT_NE(Cell, nullptr) << "row " << Id;
        EXPECT_EQ(Cell->ContentType, ckNumber) << "row " << Id;
        EXPECT_EQ(Cell->NumberValue, Expected) << "row " << Id;
        ++Rows;
    }
    // The loop ends quietly at the first id it cannot read, so the count is what proves that all
    // five rows were compared.
    EXPECT_EQ(Rows, 5) << Out;
    EXPECT_EQ(Joined(Book.GetErrorLog()), "");
}

TEST(XlsxReaderCells, ValuesThatDoNotConvertKeepTheirTextAndAreNamedInAWarning) {
    // Each case is one cell read alone. The first four cannot be converted and keep their text
    // with a warning; the date-styled one shows that the style does not rescue a value that is no
    // number. The last two have to pass without a word: blanks alone count as no value, and blanks
    // round a boolean are ignored.
    struct Case {
        const char* Cell;
        const char* Text; // the display text the cell keeps
        const char* Warning;
    } Cases[] = {
        {"<c r=\"B2\" t=\"n\"><v>4 3</v></c>", "4 3",
         "In sheet \"S\", cell B2: \"4 3\" is not a number; the cell keeps it as text."},
        {"<c r=\"C5\"><v>12,5</v></c>", "12,5",
         "In sheet \"S\", cell C5: \"12,5\" is not a number; the cell keeps it as text."},
        {"<c r=\"D9\" s=\"1\"><v>1/2/2024</v></c>", "1/2/2024",
         "In sheet \"S\", cell D9: \"1/2/2024\" is not a number; the cell keeps it as text."},
        {"<c r=\"E1\" t=\"d\"><v>yesterday</v></c>", "yesterday",
         "In sheet \"S\", cell E1: \"yesterday\" is not an ISO 8601 date; the cell keeps it as "
         "text."},
        // Blanks alone are no value at all.
        {"<c r=\"F3\" t=\"n\"><v>  </v></c>", "", ""},
        {"<c r=\"G3\" t=\"b\"><v> 1 </v></c>", "TRUE", ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Cell);
        auto Book = Read(
            Package(std::string("<row>") + C.Cell + "</row>",
                    {{"xl/styles.xml", StylesXml("<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>")}}));
        const TsWorksheet* S = Book->GetWorksheetByIndex(0);
        ASSERT_EQ(S->GetCellCount(), 1u);
        // The cases put their cells at different places, so the cell is reached by going through
        // the sheet, which holds exactly one.
        for (auto E = S->Cells().GetEnumerator(); E.MoveNext();)
            EXPECT_EQ(S->ReadAsText(E.GetCurrent()), C.Text);
        // The first character is tested: an empty warning means an empty log, and any other one is
        // expected with the newline that Joined adds.
        EXPECT_EQ(Joined(Book->GetErrorLog()), *C.Warning ? std::string(C.Warning) + "\n" : "");
        // A value kept as text is a note and not damage, so a caller that refuses rows with faults
        // would still accept these.
        EXPECT_TRUE(S->CellFaults.empty());
    }
}

// --- Damaged cells and positions beyond a sheet
// ---------------------------------------------------

TEST(XlsxReaderDamage, CellsTheFileDamagedAreToldApartFromNotes) {
    const std::string Shared = "<sst><si><t>one</t></si><si><t>two</t></si></sst>";
    // A1 is good and shows that the table itself was read. The others are an index past the end, a
    // negative one, a reference with letters and digits the wrong way round, and a text where a
    // number should be. The last cell has no reference and must fall into B3, behind the one with
    // the bad reference.
    auto Book = Read(Package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>9</v></c>"
                             "<c r=\"B2\" t=\"s\"><v>-1</v></c></row>"
                             "<row r=\"3\"><c r=\"1A\"><v>5</v></c><c t=\"s\"><v>one</v></c></row>",
                             {{"xl/sharedStrings.xml", Shared}}));
    const TsWorksheet* S = Book->GetWorksheetByIndex(0);
    EXPECT_EQ(S->ReadAsTextAt(0, 0), "two");
    struct Expected {
        uint32_t Row, Col;
        const char* Message;
    } Faults[] = {{1, 0, "shared text 9 does not exist (the file has 2)"},
                  {1, 1, "shared text -1 does not exist (the file has 2)"},
                  {2, 0, "the cell reference \"1A\" is not valid"},
                  {2, 1, "\"one\" is not a shared text number"}};
    ASSERT_EQ(S->CellFaults.size(), std::size(Faults));
    for (size_t I = 0; I < std::size(Faults); ++I) {
        EXPECT_EQ(S->CellFaults[I].Row, Faults[I].Row) << I;
        EXPECT_EQ(S->CellFaults[I].Col, Faults[I].Col) << I;
        EXPECT_EQ(S->CellFaults[I].Message, Faults[I].Message) << I;
    }
    // The damaged cells are left empty; the cell of the bad reference keeps its place in the row.
    EXPECT_EQ(S->ReadAsTextAt(1, 0), "");
    // The bad reference costs the cell its address but not its value: it is put where the next
    // cell of the row would go, here A3.
    EXPECT_EQ(S->ReadAsTextAt(2, 0), "5");
    EXPECT_EQ(Joined(Book->GetErrorLog()), "");
    // Where the workbook is kept whole (a sheet added to it), they are warned of instead.
    TLogger Logger;
    struct TLines : TLogAppender {
        void Append(const std::string& Line) override { Lines.push_back(Line); }
        std::vector<std::string> Lines;
    } Appender;
    Logger.AddAppender(&Appender);
    // The workbook was read from a temporary file, so it is given a fixed name to make the warning
    // below the same on every run.
    Book->FileName = "/data/in.xlsx";
    Book->CopyCellFaultsTo(Logger);
    ASSERT_EQ(Appender.Lines.size(), std::size(Faults));
    // The fault is held as row 1 and column 0, counted from 0, and the warning turns that into the
    // address A2. It also adds what became of the cell, which the stored message does not say.
    EXPECT_EQ(Appender.Lines[0], "[warn]\t/data/in.xlsx: sheet \"S\", cell A2: shared text 9 does "
                                 "not exist (the file has 2); the cell is read empty.");
}

// A sheet has 2^20 = 1048576 rows and 2^14 = 16384 columns, the last one being XFD. XFE1 is thus
// one column too far. In the fourth case the numbered row is the last allowed, and the row behind
// it, which has no number, would be 1048577. Row 0 is refused since the file counts from 1.
TEST(XlsxReaderDamage, PositionsBeyondASheetEndTheReadNamingFileSheetAndCell) {
    struct Case {
        const char* Rows;
        const char* Expected;
    } Cases[] = {
        {"<row><c r=\"A1\"><v>1</v></c></row><row r=\"1000000000\"><c r=\"C1000000000\" t=\"s\">"
         "<v>0</v></c></row>",
         "sheet \"S\" has a row numbered 1000000000, outside rows 1 to 1048576"},
        {"<row><c r=\"C1000000000\"><v>1</v></c></row>",
         "sheet \"S\", cell C1000000000 lies outside the 1048576 rows and 16384 columns"},
        {"<row><c r=\"XFE1\"><v>1</v></c></row>", "sheet \"S\", cell XFE1 lies outside"},
        {"<row r=\"1048576\"/><row><c><v>1</v></c></row>",
         "sheet \"S\" has more than the 1048576 rows a sheet can have"},
        {"<row r=\"0\"><c><v>1</v></c></row>", "sheet \"S\" has a row numbered 0"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Rows);
        TempDir Dir;
        const std::string File = Dir.File("far.xlsx");
        WriteFile(File, Package(C.Rows));
        TsWorkbook Book;
        try {
            // Through the search for a reader: the limit is told, not "not a valid file".
            Book.ReadFromFile(File);
            ADD_FAILURE() << "read";
        } catch (const ESpreadsheetLimitError& E) {
            const std::string What = E.what();
            // Searching backwards from place 0 finds the text only at the very start, so this asks
            // that the message begins with the file's path.
            EXPECT_EQ(What.rfind(File + ": ", 0), 0u) << What;
            EXPECT_NE(What.find(C.Expected), std::string::npos) << What;
            EXPECT_NE(What.find("the read stopped"), std::string::npos) << What;
        }
    }
}

// --- Damaged packages ----------------------------------------------------------------------------

/// A package whose one sheet "S" is found through a relationship to ATarget, with the usual sheet
/// part present beside it.
std::string SheetTargetPackage(const std::string& ATarget) {
    // The target is the one thing that changes. As the usual sheet1.xml stays in the package, a
    // reader that fell back to it when the target is missing would load a sheet the workbook did
    // not name, and the test would notice.
    return Package("<row><c><v>1</v></c></row>",
                   {{"xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"rId1\" Type=\"http://"
                     "schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                     "Target=\"" +
                         ATarget + "\"/></Relationships>"}});
}

TEST(XlsxReaderDamage, DamagedPackagesEndWithAClearError) {
    const std::string Good = Package("<row><c><v>1</v></c></row>");
    // The undamaged package is read first, so the failures below are known to come from the damage
    // and not from the way the packages are made.
    ASSERT_EQ(Read(Good)->GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "1");

    std::string BadCrc = Good;
    // The first place the name occurs is the entry's local header, which stands right before its
    // data. The name is 24 bytes long, so 30 bytes from its start lies beyond it, and one flipped
    // bit there leaves all the headers as they were.
    const size_t Data = BadCrc.find("xl/worksheets/sheet1.xml") + 30;
    BadCrc[Data] = static_cast<char>(BadCrc[Data] ^ 0x01);

    // Cutting 30 bytes takes away the 22-byte record at the end that a zip reader starts from,
    // along with the last bytes of the directory before it. For the targets outside the package,
    // "../../etc/passwd" climbs from xl/ past the root and "/etc/passwd" starts there; both come
    // to the part name etc/passwd, which the package does not have.
    struct Case {
        const char* What;
        std::string Bytes;
        const char* Expected;
    } Cases[] = {
        {"truncated", Good.substr(0, Good.size() - 30), "zip"},
        {"bad CRC", BadCrc, "xl/worksheets/sheet1.xml"},
        {"no workbook", Package("", {{"xl/workbook.xml", ""}}),
         "Defective internal structure of xlsx file."},
        {"bad XML", Package("<row><c><v>1</v></row>"), "xl/worksheets/sheet1.xml"},
        {"bad sheet list", Package("", {{"xl/workbook.xml", WorkbookXml("<sheet name=\"\"/>")}}),
         "sheet 1 of the workbook has no name"},
        // These used to load as an empty sheet, and the run ended as a success.
        {"no sheet part", Package("", {{"xl/worksheets/sheet1.xml", ""}}),
         "Sheet \"S\": its part xl/worksheets/sheet1.xml is missing from the package; the sheet "
         "cannot be read."},
        {"sheet outside the package", SheetTargetPackage("../../etc/passwd"),
         "Sheet \"S\": its part etc/passwd is missing from the package; the sheet cannot be read."},
        {"sheet at an absolute path", SheetTargetPackage("/etc/passwd"),
         "Sheet \"S\": its part etc/passwd is missing from the package; the sheet cannot be read."},
    };
    // A name that could not be given to a sheet here is read as the file stores it.
    EXPECT_EQ(Read(Package("", {{"xl/workbook.xml", WorkbookXml("<sheet name=\"a/b?\"/>")}}))
                  ->GetWorksheetByIndex(0)
                  ->Name(),
              "a/b?");
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Error = ReadError(C.Bytes);
        // The expected text is a piece of the message, because the wording around it differs from
        // case to case.
        EXPECT_NE(Error.find(C.Expected), std::string::npos) << Error;
        // Through the workbook's candidate loop the file is refused as a whole.
        TempDir Dir;
        WriteFile(Dir.File("bad.xlsx"), C.Bytes);
        TsWorkbook Book;
        try {
            Book.ReadFromFile(Dir.File("bad.xlsx"));
            // Reaching this line means that the damaged file was read without an error, which must
            // fail the test.
            ADD_FAILURE() << "read";
        } catch (const ESpreadsheetReadError& E) {
            EXPECT_NE(std::string(E.what()).find("bad.xlsx"), std::string::npos) << E.what();
        }
    }
    // A package whose sheet cannot be read is of this format: the loop tries no other reader and
    // keeps the reason.
    TempDir Dir;
    WriteFile(Dir.File("bad.xlsx"), Package("", {{"xl/worksheets/sheet1.xml", ""}}));
    TsWorkbook Book;
    try {
        Book.ReadFromFile(Dir.File("bad.xlsx"));
        ADD_FAILURE() << "read";
    } catch (const ESpreadsheetReadError& E) {
        // The whole message is compared, so a second reason from another reader or a general "not
        // a valid file" added by the search would be noticed.
        EXPECT_EQ(std::string(E.what()),
                  "\"" + Dir.File("bad.xlsx") +
                      "\": Sheet \"S\": its part xl/worksheets/sheet1.xml is missing from the "
                      "package; the sheet cannot be read.");
    }
}

/// A stored entry whose sizes in both headers claim ASize bytes, with only a few bytes behind.
std::string LyingEntry(const std::string& AName, uint32_t ASize) {
    // The package has no relationships part, so its sheet is found by position, as sheet1.xml. The
    // entry consists of 100000 "<" characters, which is not XML either, but the checks of the
    // sizes are what this package is made for.
    ZipWriter W;
    W.AddEntry("xl/workbook.xml", WorkbookXml("<sheet name=\"S\" sheetId=\"1\"/>"));
    W.AddEntry(AName, std::string(100000, '<'));
    std::string Z = W.Finish();
    // Patch the uncompressed size of the sheet entry in its central header.
    const size_t Central = Z.rfind(AName);
    // An ASSERT cannot stand here because it returns without a value, and this function returns a
    // string.
    EXPECT_NE(Central, std::string::npos);
    // In a zip directory the name follows 46 bytes of fixed fields, and the unpacked size is the
    // 32-bit field at offset 24 of these. The last place of the name lies in that directory, so
    // the local header and the packed bytes stay as the writer made them. The loop writes the
    // lowest byte first: a size of 10 becomes 0A 00 00 00.
    const size_t SizeAt = Central - 46 + 24;
    for (int I = 0; I < 4; ++I)
        Z[SizeAt + I] = static_cast<char>((ASize >> (8 * I)) & 0xFF);
    return Z;
}

TEST(XlsxReaderDamage, ZipBombsAreRefused) {
    // A part declaring more than the largest entry the reader inflates.
    EXPECT_NE(ReadError(LyingEntry("xl/worksheets/sheet1.xml", 0xFFFFFFF0u)).find("sheet1.xml"),
              std::string::npos);
    // A part that inflates to far more than it declares: stopped once past the declared size.
    EXPECT_NE(ReadError(LyingEntry("xl/worksheets/sheet1.xml", 10)).find("sheet1.xml"),
              std::string::npos);
}

/// The package with a 32-bit field of the sheet part's central header (offset AField from the
/// header's start: 16 the CRC, 24 the unpacked size) set to AValue.
std::string WithSheetField(std::string AZip, size_t AField, uint32_t AValue) {
    // AZip is a copy, so the same good package can be given a different fault in each case.
    const size_t Central = AZip.rfind("xl/worksheets/sheet1.xml");
    EXPECT_NE(Central, std::string::npos);
    for (int I = 0; I < 4; ++I)
        AZip[Central - 46 + AField + I] = static_cast<char>((AValue >> (8 * I)) & 0xFF);
    return AZip;
}

TEST(XlsxReaderDamage, LargePartsFailWhereTheReaderMeetsTheFault) {
    // Megabytes of cells, so that the part is unpacked ahead of the reader: a fault of the
    // unpacking ends the read with the zip layer's message, and a fault of the XML met before it
    // still ends it with the XML's.
    std::string Rows;
    for (int R = 1; R <= 30000; ++R)
        Rows += "<row><c><v>" + std::to_string(R) +
                "</v></c><c t=\"inlineStr\"><is><t>a text to fill the part</t></is></c></row>";
    const std::string Sheet = SheetXml(Rows);
    // The size is checked so that the test cannot quietly fall below what it needs, should the
    // text of the rows be shortened.
    ASSERT_GT(Sheet.size(), size_t(2) << 20);
    const auto Size = static_cast<uint32_t>(Sheet.size());
    const std::string Good = Package("", {{"xl/worksheets/sheet1.xml", Sheet}});
    ASSERT_EQ(Read(Good)->GetWorksheetByIndex(0)->GetCellCount(), 60000u);
    // The cell of the first row is never closed, so the XML breaks near the start, with megabytes
    // still to be unpacked behind it.
    const std::string BadEarly =
        Package("", {{"xl/worksheets/sheet1.xml", SheetXml("<row><c><v>1</v></row>" + Rows)}});
    const uint32_t WrongCrc = 0x12345678;

    // The second package has both faults, and the XML one must win because it is met first, while
    // a CRC can be judged only once the whole part is unpacked. The last two change the declared
    // size alone: 100000 bytes too few is noticed while there is still data to come, and one byte
    // too many when the data has run out.
    struct Case {
        const char* What;
        std::string Bytes;
        const char* Expected;
    } Cases[] = {
        {"bad CRC", WithSheetField(Good, 16, WrongCrc), "is damaged (its CRC check fails)"},
        {"XML fault before a bad CRC", WithSheetField(BadEarly, 16, WrongCrc),
         "XML error in xl/worksheets/sheet1.xml"},
        {"longer than declared", WithSheetField(Good, 24, Size - 100000),
         "unpacks to more than the"},
        {"shorter than declared", WithSheetField(Good, 24, Size + 1), "bytes, not the"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Error = ReadError(C.Bytes);
        EXPECT_NE(Error.find(C.Expected), std::string::npos) << Error;
    }
}

// --- Large sheets are read as they are unpacked --------------------------------------------------

TEST(XlsxReaderCells, LargeSheetsReadTheSameAcrossEveryPieceBoundary) {
    // About 3 MB of cells of every kind, so items fall across the pieces the part is unpacked in.
    std::string Rows;
    const int Count = 12000;
    // Every row has one cell of each kind: a number, an inline text with references, a shared
    // text, a date inside CDATA, a boolean and a formula's text. A comment stands between two of
    // them, and the last text grows from 0 to 49 characters, so that the rows differ in length and
    // the cuts between pieces fall at changing places.
    for (int R = 1; R <= Count; ++R) {
        const std::string N = std::to_string(R);
        Rows += "<row r=\"" + N +
                "\" spans=\"1:6\">"
                "<c r=\"A" +
                N + "\"><v>" + N +
                ".5</v></c>"
                "<c r=\"B" +
                N + "\" t=\"inlineStr\"><is><t>x&amp;" + N +
                "&#233;</t></is></c>"
                "<!-- note " +
                N +
                " -->"
                "<c r=\"C" +
                N + "\" t=\"s\"><v>" + std::to_string(R % 2) +
                "</v></c>"
                "<c r=\"D" +
                N + "\" s=\"1\"><v><![CDATA[" + N +
                "]]></v></c>"
                "<c r=\"E" +
                N + "\" t=\"b\"><v>" + std::to_string(R % 2) +
                "</v></c>"
                "<c r=\"F" +
                N + "\" t=\"str\"><f>A1</f><v>" + std::string(R % 50, 'w') +
                "</v></c>"
                "</row>";
    }
    auto Book = Read(Package(
        "", {{"xl/worksheets/sheet1.xml",
              SheetXml(Rows, "<mergeCells><mergeCell ref=\"G1:H2\"/></mergeCells>",
                       "<dimension ref=\"A1:F12000\"/>")},
             {"xl/styles.xml", StylesXml("<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>")},
             {"xl/sharedStrings.xml", "<sst><si><t>even</t></si><si><t>odd</t></si></sst>"}}));
    TsWorksheet* S = Book->GetWorksheetByIndex(0);
    // Six cells in each of the 12000 rows and four more that the merged range G1:H2 creates, 72004
    // in all.
    EXPECT_EQ(S->GetCellCount(), size_t(Count) * 6 + 4);
    for (uint32_t R = 0; R < Count; ++R) {
        const std::string N = std::to_string(R + 1);
        // R counts from 0 and the rows of the file from 1, so the row with index 0 holds 1.5.
        // Every cell is checked, as a mistake at the edge of a piece would hit single cells.
        ASSERT_EQ(S->FindCell(R, 0)->NumberValue, R + 1.5) << N;
        ASSERT_EQ(S->FindCell(R, 1)->UTF8StringValue, "x&" + N + "\xC3\xA9") << N;
        ASSERT_EQ(S->FindCell(R, 2)->UTF8StringValue, (R + 1) % 2 ? "odd" : "even") << N;
        ASSERT_EQ(S->FindCell(R, 3)->ContentType, ckDateTime) << N;
        // Serials below 60 move one day on (the 1900 system counts a 29 February 1900).
        ASSERT_EQ(S->FindCell(R, 3)->DateTimeValue, R + 1 < 60 ? R + 2 : R + 1) << N;
        ASSERT_EQ(S->FindCell(R, 4)->BoolValue, (R + 1) % 2 == 1) << N;
        ASSERT_EQ(S->FindCell(R, 5)->UTF8StringValue, std::string((R + 1) % 50, 'w')) << N;
    }
    // H2 is the far corner of the merged range, which stands behind all the rows in the part: it
    // is found only if the read went on correctly after the last piece of cells.
    EXPECT_TRUE(S->IsMerged(S->FindCell(1, 7)));
    EXPECT_EQ(Joined(Book->GetErrorLog()), "");
}

// --- Shared strings are read a piece at a time ---------------------------------------------------

/// Reads the package with the shared-strings part cut into pieces of APieceBytes; gives the texts
/// (a formatted one followed by its runs' first characters in brackets) or the error.
/// AUnpackBytes, when given, is the window the part is unpacked and scanned in.
std::vector<std::string> SharedTextsRead(const std::string& APackage, size_t APieceBytes,
                                         size_t AUnpackBytes = 0) {
    TsWorkbook Book;
    Book.MemoryLimit = uint64_t(256) << 20;
    TsSpreadOOXMLReader Reader(&Book);
    // Both sizes have to be set before the read. They are separate: one cuts the shared strings
    // into pieces to be read, the other is the window in which the part is unpacked.
    Reader.SharedStringsPieceBytes = APieceBytes;
    if (AUnpackBytes > 0)
        Reader.UnpackPieceBytes = AUnpackBytes;
    MemoryStream Stream{std::string(APackage)};
    try {
        Reader.ReadFromStream(Stream, "", 0);
    } catch (const std::exception& E) {
        // An error comes back as a list with one entry that begins with "error: ", so the tests
        // can compare texts and failures in the same way.
        return {std::string("error: ") + E.what()};
    }
    std::vector<std::string> Texts;
    for (uint64_t I = 0; I < Reader.FSharedStrings.Count(); ++I) {
        std::string Text(Reader.FSharedStrings.Text(I));
        // Each run adds its first character in brackets: "bo" followed by a bold "ld" gives
        // "bold[3]". This puts the runs into the same comparison as the text.
        for (const TsRichTextParam& Run : Reader.FSharedStrings.RichText(I))
            Text += "[" + std::to_string(Run.FirstIndex) + "]";
        Texts.push_back(Text);
    }
    return Texts;
}

TEST(XlsxReaderSharedStrings, TextsReadTheSameAcrossEveryPieceBoundary) {
    const std::string Long(3000, 'L');
    const std::string Utf16Part = [] {
        // "<sst><si><t>ü</t></si></sst>" in UTF-16 with its byte order mark.
        std::string R = "\xFF\xFE";
        // For characters below 256 the UTF-16 unit is the character's byte with a zero behind it,
        // so FC 00 is the ü.
        for (const char C : std::string("<sst><si><t>\xFC</t></si></sst>"))
            R += std::string{C, '\0'};
        return R;
    }();
    // Cells refer to a text by its number, so empty ones must keep their places: the first part
    // gives nine texts, two of them empty. The fourth has "</si>" in a comment beside its text,
    // with more of them in CDATA and in an instruction behind it; a search for the bare end tag
    // would cut there and shift all the numbers that follow.
    struct Case {
        const char* What;
        std::string Part;
        std::vector<std::string> Expected;
    } Cases[] = {
        {"texts of every kind",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst ") + MainNs +
             " count=\"9\" uniqueCount=\"9\">\n"
             "<si><t>plain</t></si>"
             "<si><t xml:space=\"preserve\">  blanks  </t></si>"
             "<si><t>a &amp; b &#233; &#x4E2D;</t></si>"
             "<si><t>x</t><!-- </si> --></si><![CDATA[</si>]]><?pi </si>?>"
             "<si/>"
             "<si><r><t>bo</t></r><r><rPr><b/></rPr><t>ld</t></r></si>"
             "<si><t>ph</t><rPh sb=\"0\" eb=\"1\"><t>PH</t></rPh></si>"
             "<si><t></t></si>\n"
             "<si><t>" +
             Long + "</t></si></sst>",
         {"plain", "  blanks  ", "a & b \xC3\xA9 \xE4\xB8\xAD", "x", "", "bold[3]", "ph", "",
          Long}},
        {"prefixed names",
         "\xEF\xBB\xBF<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
         "main\"><x:si><x:t>one</x:t></x:si><x:si><x:t>two</x:t></x:si></x:sst>",
         {"one", "two"}},
        {"no texts", "<sst/>", {}},
        {"another encoding, read whole",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst><si><t>\xE4</t></si></sst>",
         {"\xC3\xA4"}},
        {"UTF-16, read whole", Utf16Part, {"\xC3\xBC"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Pkg = Package("", {{"xl/sharedStrings.xml", C.Part}});
        for (const size_t Piece : {size_t(1), size_t(7), size_t(64), size_t(512) << 10}) {
            SCOPED_TRACE(Piece);
            EXPECT_EQ(SharedTextsRead(Pkg, Piece), C.Expected);
        }
    }
}

// A text of one plain run is taken as it is scanned; anything else inside a text leaves it to
// the document tree. Both read the same at every window and piece size: the tree alone, which
// reads a part declared in another encoding whole, is the oracle (the parts are ASCII).
TEST(XlsxReaderSharedStrings, TextsTakenInPlaceReadAsTheTreeReadsThem) {
    // Each text is followed by an ordinary one of 200 letters. A scanner that loses its place in
    // an odd text would then spoil or swallow its neighbour, which shows in the comparison.
    const std::string Long(200, 'L');
    const char* const Texts[] = {
        "<si><t>plain</t></si>",
        "<si><t>a &amp; b &lt;&#65;&#x42;&gt; &bogus; &amp</t></si>",
        "<si><t>cr\r\nlf\rcr</t></si>",
        "<si><t>&#0;after</t></si>",
        "<si><t>&#x110000; &#1114111; &#10; &#xD800;</t></si>",
        "<si><t>_x0041__x000D_ and _x005F_x0041_</t></si>",
        "<si a=\"1\"  b = '2' ><t xml:space=\"preserve\"> blanks </t></si>",
        "<si>\n  <t>laid out</t>\n</si>",
        "<si><t/></si>",
        "<si/>",
        "<si><t>first</t><t>second</t></si>",
        "<si><t><!-- before -->after</t></si>",
        "<si><t>before<!-- between -->after</t></si>",
        "<si><t>before<!-- at the end --></t></si>",
        "<si><t><?pi x?>after</t></si>",
        "<si><t><![CDATA[cdata]]></t></si>",
        "<si><t>text<![CDATA[cdata]]></t></si>",
        "<si><![CDATA[beside]]><t>t</t></si>",
        "<si>loose text<t>t</t></si>",
        "<si><t>a<b>bold</b>c</t></si>",
        "<si><r><t>ru</t></r><r><rPr><b/></rPr><t>ns</t></r></si>",
        "<si><t>ph</t><rPh sb=\"0\" eb=\"1\"><t>PH</t></rPh></si>",
        "<x:si><x:t>prefixed</x:t></x:si>",
        "<si><y:t>other prefix</y:t></si>",
        "<extra><t>not a text</t></extra>",
    };
    std::string Body;
    for (const char* Text : Texts)
        Body += std::string(Text) + "<si><t>" + Long + "</t></si>";
    const std::string Open = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                             "main\" xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/"
                             "2006/main\" xmlns:y=\"urn:y\">";
    // Both packages have the same body, and just the declaration in front differs, so any
    // difference between the results comes from the way of reading.
    const auto PackageIn = [&](const std::string& ADeclaration) {
        return Package("",
                       {{"xl/sharedStrings.xml", ADeclaration + "<sst" + Open + Body + "</sst>"}});
    };
    // The other encoding sends the whole part to the document tree. As the part is ASCII, the two
    // encodings give the same characters, and this result can serve as the measure for the others.
    const std::vector<std::string> Tree =
        SharedTextsRead(PackageIn("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), 512 << 10);
    ASSERT_FALSE(Tree.empty());
    // If the tree refused the part, its error would be the expected value, and a scanner that
    // failed with the same message would pass; this rules that out.
    ASSERT_NE(Tree[0].rfind("error: ", 0), 0u) << Tree[0];
    const std::string InPlace = PackageIn("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // Six windows and three piece sizes give 18 reads. Windows of 1 to 3 bytes are shorter than
    // any tag or reference, so each of these has to be put together from several windows.
    for (const size_t Window :
         {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(256) << 10}) {
        for (const size_t Piece : {size_t(1), size_t(64), size_t(512) << 10}) {
            SCOPED_TRACE("window " + std::to_string(Window) + ", piece " + std::to_string(Piece));
            EXPECT_EQ(SharedTextsRead(InPlace, Piece, Window), Tree);
        }
    }
}

TEST(XlsxReaderSharedStrings, DamagedPartsEndTheReadAtAnyPieceSize) {
    const char* const Parts[] = {
        "<sst><si><t>a</t></si>",               // the document element is not closed
        "<!-- no element -->",                  // no document element
        "<sst><si><t>a</si></t></sst>",         // end tags out of order
        "<sst><si><t>a</t></si><si><t>b</sst>", // the last text is not closed
        "</si><sst></sst>",                     // an end tag before the document element
        "<sst><si><t>a</t></si><</sst>",        // a tag without a name
        "<sst><si><t a=b>a</t></si></sst>",     // an attribute value without quotes
        "<sst><si><t>a</t></x></sst>",          // a text's end tag that is not its own
    };
    for (const char* Part : Parts) {
        SCOPED_TRACE(Part);
        const std::string Pkg = Package("", {{"xl/sharedStrings.xml", Part}});
        for (const size_t Piece : {size_t(1), size_t(512) << 10}) {
            SCOPED_TRACE(Piece);
            const std::vector<std::string> Read = SharedTextsRead(Pkg, Piece);
            // A list with one entry is how SharedTextsRead reports an error, but a part with one
            // good text would look the same, so the start of the entry is checked as well.
            ASSERT_EQ(Read.size(), 1u);
            EXPECT_EQ(Read[0].rfind("error: XML error in xl/sharedStrings.xml", 0), 0u) << Read[0];
        }
    }
}

TEST(XlsxReaderSharedStrings, LargeTablesReachEveryCell) {
    // Some 4 MB of texts, unpacked on a helper thread and read in many pieces, referred to
    // from the first and last cells.
    constexpr int Count = 150000;
    std::string Part = std::string("<sst ") + MainNs + ">";
    for (int I = 0; I < Count; ++I)
        Part += "<si><t>text number " + std::to_string(I) + "</t></si>";
    Part += "</sst>";
    // The first cell asks for the first text and the second for number 149999, the last one. The
    // third asks for 150000, one past the end, which has to be a fault and must not give the last
    // text again.
    auto Book =
        Read(Package("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>" + std::to_string(Count - 1) +
                         "</v></c><c t=\"s\"><v>" + std::to_string(Count) + "</v></c></row>",
                     {{"xl/sharedStrings.xml", Part}}));
    TsWorksheet* S = Book->GetWorksheetByIndex(0);
    EXPECT_EQ(S->ReadAsTextAt(0, 0), "text number 0");
    EXPECT_EQ(S->ReadAsTextAt(0, 1), "text number " + std::to_string(Count - 1));
    ASSERT_EQ(S->CellFaults.size(), 1u);
    EXPECT_EQ(S->CellFaults[0].Message, "shared text 150000 does not exist (the file has 150000)");
}

// --- Styles
// ------------------------------------------------------------------------------------------

const std::string Theme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
    "<a:clrScheme name=\"t\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
    "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1></a:clrScheme></a:themeElements></a:theme>";

TEST(XlsxReaderStyles, FontsFillsBordersAndColours) {
    const std::string Fonts =
        "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>\n  "
        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><color theme=\"1\"/></font>\n  "
        "<font><b val=\"0\"/><u val=\"none\"/><i/><sz val=\"9.5\"/><color theme=\"0\"/>"
        "<vertAlign val=\"superscript\"/></font>"
        "<font><color theme=\"4\" tint=\"-0.25\"/></font>"
        "<font><color indexed=\"10\"/></font><font><color indexed=\"65\"/></font>"
        "<font><color indexed=\"80\"/></font><font><color rgb=\"FF0000FF\"/></font>";
    const std::string Fills =
        "<fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><gradientFill><stop position=\"0\"><color rgb=\"FF00FF00\"/></stop></gradientFill>"
        "</fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill>";
    const std::string Borders =
        "<borders><border/><border diagonalUp=\"1\"><left style=\"thick\"><color rgb=\"FF0000FF\"/>"
        "</left><diagonal style=\"thin\"/></border></borders>";
    // The first eight formats use fonts 0 to 7 in order; the numbers at the ends of the lines
    // below carry that count on.
    std::string Xfs;
    for (int F = 0; F < 8; ++F)
        Xfs += "<xf numFmtId=\"0\" fontId=\"" + std::to_string(F) + "\"/>";
    Xfs += "<xf fontId=\"1\" applyFont=\"0\"/>"                     // 8
           "<xf fillId=\"1\"/><xf fillId=\"2\"/><xf fillId=\"3\"/>" // 9-11
           "<xf borderId=\"1\"/>"                                   // 12
           "<xf applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"top\" "
           "wrapText=\"1\" textRotation=\"90\" readingOrder=\"2\"/></xf>"            // 13
           "<xf><alignment horizontal=\"center\"/></xf>"                             // 14
           "<xf numFmtId=\"300\"/><xf numFmtId=\"25\"/>"                             // 15-16
           "<xf applyProtection=\"1\"><protection locked=\"0\" hidden=\"1\"/></xf>"; // 17
    std::string Styles =
        StylesXml(Xfs, "<numFmt numFmtId=\"300\" formatCode=\"0.000\"/>", Fonts, Fills);
    Styles.replace(Styles.find("<borders><border/></borders>"), 27, Borders);
    std::string Cells;
    for (int I = 0; I <= 17; ++I)
        Cells += "<c s=\"" + std::to_string(I) + "\"><v>1</v></c>";
    auto Book = Read(Package("<row>" + Cells + "</row>",
                             {{"xl/styles.xml", Styles}, {"xl/theme/theme1.xml", Theme}}));
    TsWorksheet* S = Book->GetWorksheetByIndex(0);
    auto Fmt = [&](uint32_t Col) { return S->ReadCellFormat(S->FindCell(0, Col)); };
    auto Font = [&](uint32_t Col) { return S->ReadCellFont(S->FindCell(0, Col)); };
    EXPECT_EQ(Book->GetDefaultFont()->FontName, "Calibri");
    // Font 0 is the workbook's default, so using it does not count as formatting of the cell.
    EXPECT_FALSE(Fmt(0).UsedFormattingFields.Contains(uffFont));
    EXPECT_TRUE(Fmt(1).UsedFormattingFields.Contains(uffFont));
    EXPECT_TRUE(Font(1)->Style.Contains(fssBold));
    // The theme numbers do not follow the order in the theme part: dk1 is written first, but 0
    // means lt1 and 1 means dk1. Without that exchange this dark text would come out white.
    EXPECT_EQ(Font(1)->Color, 0x000000u); // theme 1 is dk1
    EXPECT_FALSE(Font(2)->Style.Contains(fssBold));
    EXPECT_TRUE(Font(2)->Style.Contains(fssUnderline));
    EXPECT_TRUE(Font(2)->Style.Contains(fssItalic));
    EXPECT_EQ(Font(2)->Size, 9.5f);
    EXPECT_EQ(Font(2)->Position, fpSuperscript);
    EXPECT_EQ(Font(2)->Color, 0xFFFFFFu); // theme 0 is lt1
    // Theme colour 4 is accent1, 4F81BD in the file, which is BD814F with red in the lowest byte.
    // The negative tint then darkens it by a quarter.
    EXPECT_EQ(Font(3)->Color, TintedColor(0xBD814F, -0.25));
    EXPECT_EQ(Font(4)->Color, 0x0000FFu); // palette entry 10: red
    // Index 65 is the system's background colour and comes out white, while 80 lies beyond the
    // palette and comes out black; neither leaves a line in the log.
    EXPECT_EQ(Font(5)->Color, 0xFFFFFFu);
    EXPECT_EQ(Font(6)->Color, 0x000000u);
    // The file's value is alpha, red, green, blue: FF 00 00 FF is a full blue. The alpha is
    // dropped and the blue moves to the top byte.
    EXPECT_EQ(Font(7)->Color, 0xFF0000u);
    // The format names font 1, but applyFont is 0, so the default font stays.
    EXPECT_EQ(Fmt(8).FontIndex, 0);
    EXPECT_EQ(Fmt(9).Background.Style, fsGray12);
    EXPECT_EQ(Fmt(9).Background.FgColor, 0xFFFFFFu);
    EXPECT_EQ(Fmt(9).Background.BgColor, 0x000000u);
    // Gradients have no counterpart in the cell's background, so the cell is left without one
    // instead of being given one of the gradient's colours.
    EXPECT_FALSE(Fmt(10).UsedFormattingFields.Contains(uffBackground)); // gradient
    EXPECT_EQ(Fmt(11).Background.Style, fsSolidFill);
    EXPECT_EQ(Fmt(11).Background.FgColor, 0x0000FFu);
    EXPECT_TRUE(Fmt(12).Border.Contains(cbWest));
    EXPECT_TRUE(Fmt(12).Border.Contains(cbDiagUp));
    EXPECT_FALSE(Fmt(12).Border.Contains(cbDiagDown));
    EXPECT_EQ(Fmt(12).BorderStyles[cbWest].LineStyle, lsThick);
    EXPECT_EQ(Fmt(12).BorderStyles[cbWest].Color, 0xFF0000u);
    // The file has one diagonal element for both directions. Its line is given to the falling
    // diagonal too, although only the rising one is switched on.
    EXPECT_EQ(Fmt(12).BorderStyles[cbDiagDown].LineStyle, lsThin);
    EXPECT_EQ(Fmt(13).HorAlignment, haCenter);
    EXPECT_EQ(Fmt(13).VertAlignment, vaTop);
    EXPECT_TRUE(Fmt(13).UsedFormattingFields.Contains(uffWordWrap));
    EXPECT_EQ(Fmt(13).TextRotation, rt90DegreeCounterClockwiseRotation);
    EXPECT_EQ(Fmt(13).BiDiMode, bdRTL);
    // The alignment element is there, but applyAlignment is not, so it has no effect. Format 13
    // has the attribute and is centred.
    EXPECT_EQ(Fmt(14).HorAlignment, haDefault);
    EXPECT_EQ(Fmt(15).NumberFormatStr, "0.000");
    EXPECT_TRUE(Fmt(15).UsedFormattingFields.Contains(uffNumberFormat));
    // Number 25 is not declared in the part, yet it causes no warning, unlike the 400 in the test
    // of the bad indexes: it lies in the range kept for built-in formats. The cell simply stays
    // without a number format.
    EXPECT_FALSE(Fmt(16).UsedFormattingFields.Contains(uffNumberFormat));
    // A cell is locked unless told otherwise. Here locked="0" takes the lock away and hidden="1"
    // adds the other flag, so just that one is left.
    EXPECT_EQ(Fmt(17).Protection, TsCellProtections{cpHideFormulas});
    EXPECT_EQ(Joined(Book->GetErrorLog()), "");
}

TEST(XlsxReaderStyles, CrosshatchPatternsReadByTheStandardsNames) {
    struct Case {
        const char* Pattern;
        TsFillStyle Style;
    };
    // "darkTellis" is how earlier versions of this program wrote the thick crosshatch.
    const Case Cases[] = {{"darkGrid", fsHatchDiag},
                          {"darkTrellis", fsThickHatchDiag},
                          {"darkTellis", fsThickHatchDiag},
                          {"lightTrellis", fsThinHatchDiag},
                          {"lightGrid", fsThinHatchHor}};
    std::string Fills = "<fill><patternFill patternType=\"none\"/></fill>";
    std::string Xfs = "<xf/>";
    std::string Cells;
    for (size_t I = 0; I < std::size(Cases); ++I) {
        Fills += std::string("<fill><patternFill patternType=\"") + Cases[I].Pattern +
                 "\"><fgColor rgb=\"FF00FF00\"/></patternFill></fill>";
        Xfs += "<xf fillId=\"" + std::to_string(I + 1) + "\"/>";
        Cells += "<c s=\"" + std::to_string(I + 1) + "\"><v>1</v></c>";
    }
    auto Book = Read(Package("<row>" + Cells + "</row>",
                             {{"xl/styles.xml", StylesXml(Xfs, "",
                                                          "<font><sz val=\"11\"/>"
                                                          "<name val=\"Calibri\"/></font>",
                                                          Fills)}}));
    TsWorksheet* S = Book->GetWorksheetByIndex(0);
    for (size_t I = 0; I < std::size(Cases); ++I) {
        SCOPED_TRACE(Cases[I].Pattern);
        const TsCellFormat Fmt = S->ReadCellFormat(S->FindCell(0, static_cast<uint32_t>(I)));
        EXPECT_TRUE(Fmt.UsedFormattingFields.Contains(uffBackground));
        EXPECT_EQ(Fmt.Background.Style, Cases[I].Style);
    }
}

// --- Workbook and sheet settings ----------------------------------------------------------------

TEST(XlsxReaderSheets, WorkbookAndSheetSettings) {
    const std::string Workbook =
        WorkbookXml("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"T\" "
                    "sheetId=\"2\" r:id=\"rId2\"/>",
                    "<workbookProtection workbookPassword=\"CC3D\" lockStructure=\"1\"/>");
    // The end tag "</workbook>" is 11 characters long; it is cut off and put back behind the
    // defined names, which have to follow the sheet list.
    const std::string WithNames =
        Workbook.substr(0, Workbook.size() - 11) +
        "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'S'!$A$1:$C$5,"
        "'S'!$E$1:$E$2</definedName><definedName name=\"_xlnm.Print_Area\">S!$A$1:$B$2"
        "</definedName><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">T!$1:$2"
        "</definedName></definedNames></workbook>";
    const std::string Rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
        "</Relationships>";
    // The text stops inside the target so that each sheet can end it differently. Both sheets use
    // the id rId1, which belongs to the sheet's own relationships; a table shared by the sheets
    // would give both the same address.
    const std::string Link = "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas."
                             "openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                             "Target=\"https://x/";
    // The settings stand on both sides of the cells. Those ahead of them are read while the sheet
    // is still empty, and the links, breaks and headers behind them refer to rows and cells, some
    // of which do not exist.
    const std::string Sheet1 = SheetXml(
        "<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>",
        "<sheetProtection/><hyperlinks><hyperlink ref=\"A1:A3\" r:id=\"rId1\"/>"
        "<hyperlink ref=\"B1\" location=\"T!A1\"/></hyperlinks>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/><pageSetup orientation=\"landscape\" paperSize=\"9\"/>"
        "<rowBreaks><brk id=\"10\" man=\"1\"/><brk id=\"12\"/></rowBreaks>"
        "<colBreaks><brk id=\"10\" man=\"1\"/></colBreaks>"
        "<headerFooter><oddHeader>&amp;CTitle\nline</oddHeader></headerFooter>",
        "<dimension ref=\"A1:C9\"/><sheetViews><sheetView showGridLines=\"0\" zoomScale=\"150\">"
        "<pane xSplit=\"1\" ySplit=\"2\" state=\"frozen\"/><selection activeCell=\"B3\"/>"
        "</sheetView></sheetViews><cols><col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\"/>"
        "<col min=\"2\" max=\"16384\" width=\"20\" customWidth=\"1\"/></cols>");
    const std::string Sheet2 = SheetXml("", "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/>"
                                            "</hyperlinks>");
    auto Book = Read(Package("", {{"xl/workbook.xml", WithNames},
                                  {"xl/_rels/workbook.xml.rels", Rels},
                                  {"xl/worksheets/sheet1.xml", Sheet1},
                                  {"xl/worksheets/sheet2.xml", Sheet2},
                                  {"xl/worksheets/_rels/sheet1.xml.rels",
                                   Link + "one\" TargetMode=\"External\"/></Relationships>"},
                                  {"xl/worksheets/_rels/sheet2.xml.rels",
                                   Link + "two\" TargetMode=\"External\"/></Relationships>"}}));
    EXPECT_EQ(Book->CryptoInfo.Algorithm, haExcel);
    EXPECT_EQ(Book->CryptoInfo.PasswordHash, "CC3D");
    EXPECT_EQ(Book->Protection, TsWorkbookProtections{bpLockStructure});
    TsWorksheet* S = Book->GetWorksheetByIndex(0);
    TsWorksheet* T = Book->GetWorksheetByIndex(1);
    EXPECT_EQ(S->PageLayout.GetNumPrintRanges(), 2);
    // A print area that does not say which sheet it is for is logged and added to none, so S keeps
    // the two ranges of its own entry.
    EXPECT_EQ(Joined(Book->GetErrorLog()),
              "No localSheetID found for defined name \"_xlnm.Print_Area\"\n");
    EXPECT_FALSE(S->SheetOptions.Contains(soShowGridLines));
    EXPECT_TRUE(S->SheetOptions.Contains(soHasFrozenPanes));
    EXPECT_EQ(S->LeftPaneWidth, 1);
    EXPECT_EQ(S->TopPaneHeight, 2);
    EXPECT_DOUBLE_EQ(S->ZoomFactor(), 1.5);
    // The active cell B3 is held as row 2 and column 1, counted from 0.
    EXPECT_EQ(S->ActiveCellRow(), 2u);
    EXPECT_EQ(S->ActiveCellCol(), 1u);
    // Column records stop at the dimension's last column (the fourth is the page break's).
    EXPECT_EQ(S->GetColCount(), 4u);
    EXPECT_NEAR(S->GetColWidth(0, suChars), 10, 0.01);
    EXPECT_NEAR(S->GetColWidth(2, suChars), 20, 0.01);
    EXPECT_EQ(S->FindCol(3), nullptr);
    EXPECT_EQ(S->FindRow(0)->HeightType, rhtCustom);
    EXPECT_TRUE(S->IsProtected());
    EXPECT_TRUE(S->SheetProtection.Contains(spFormatCells));
    // An empty sheetProtection element takes the standard's defaults for its attributes: changing
    // cell formats is barred, while the flag for the sheet itself is off.
    EXPECT_FALSE(S->SheetProtection.Contains(spSheet));
    // A range's hyperlink stays one entry, as the file has it: no cell of it is written.
    ASSERT_EQ(S->HyperlinkRanges().size(), 1u);
    EXPECT_EQ(S->HyperlinkRanges()[0].Range, (TsCellRange{0, 0, 2, 0}));
    EXPECT_EQ(S->HyperlinkRanges()[0].Target, "https://x/one");
    EXPECT_FALSE(S->HasHyperlink(S->FindCell(0, 0)));
    // A3 lies inside the range of the link but has no cell: a link on a large range must not fill
    // the sheet with empty cells.
    EXPECT_EQ(S->FindCell(2, 0), nullptr);
    EXPECT_EQ(S->ReadHyperlink(S->FindCell(0, 1)).Target, "#T!A1");
    EXPECT_EQ(T->ReadHyperlink(T->FindCell(0, 0)).Target, "https://x/two");
    // The file gives inches and the layout holds millimetres: 0.7 times 25.4 is 17.78.
    EXPECT_NEAR(S->PageLayout.LeftMargin, 17.78, 1e-9);
    EXPECT_EQ(S->PageLayout.Orientation, spoLandscape);
    // Paper size 9 is A4. The width stays that of the upright sheet, 210 mm, although the page is
    // set to landscape.
    EXPECT_NEAR(S->PageLayout.PageWidth, 210, 0.5);
    // A break's id is the number of rows above it, which is also the index, counted from 0, of the
    // first row below. The break at 12 lacks man="1", so it was not set by hand and leaves no row
    // record.
    EXPECT_TRUE(S->FindRow(10)->RecordFlags.Contains(rcfPageBreak));
    EXPECT_EQ(S->FindRow(12), nullptr);
    EXPECT_TRUE(S->FindCol(10)->RecordFlags.Contains(rcfPageBreak));
    EXPECT_EQ(S->PageLayout.GetHeaders(1), "&CTitle\r\nline");
}

TEST(XlsxReaderCells, IsoDateCellsAreDates) {
    auto Book = Read(Package("<row><c t=\"d\"><v>2024-02-29T13:45:30Z</v></c>"
                             "<c t=\"d\"><v>1999-12-31</v></c><c t=\"d\"><v>T06:00:00</v></c>"
                             "<c t=\"d\"><v>2024-02-30</v></c></row>"));
    TsWorksheet* S = Book->GetWorksheetByIndex(0);
    EXPECT_EQ(S->FindCell(0, 0)->ContentType, ckDateTime);
    // The time is taken as it is written; the "Z" at the end does not move it.
    EXPECT_EQ(IsoDateTime(S->FindCell(0, 0)->DateTimeValue), "2024-02-29 13:45:30");
    EXPECT_EQ(IsoDateTime(S->FindCell(0, 1)->DateTimeValue), "1999-12-31 00:00:00");
    // A time without a date is a part of a day: 6 of 24 hours make 0.25.
    EXPECT_DOUBLE_EQ(S->FindCell(0, 2)->DateTimeValue, 0.25);
    // The text has the right form, but February 2024 ends on the 29th. It is kept as text rather
    // than rolled over into March.
    EXPECT_EQ(S->FindCell(0, 3)->UTF8StringValue, "2024-02-30");
    EXPECT_EQ(Joined(Book->GetErrorLog()), "In sheet \"S\", cell D1: \"2024-02-30\" is not an "
                                           "ISO 8601 date; the cell keeps it as text.\n");
}

TEST(XlsxReaderCells, VirtualModeHandsCellsToTheProgram) {
    TempDir Dir;
    WriteFile(Dir.File("v.xlsx"),
              Package("<row><c r=\"B2\"><v>4.5</v></c><c r=\"C2\" t=\"inlineStr\"><is><t>x</t>"
                      "</is></c></row>"));
    TsWorkbook Book;
    Book.Options.Include(boVirtualMode);
    std::vector<std::string> Seen;
    // The handler is called during the read, once for each cell, and writes down address and text.
    // Comparing the whole list afterwards checks the order of the cells as well as their values.
    Book.OnReadCellData = [&](TsWorkbook*, uint32_t ARow, uint32_t ACol, const TCell* ACell) {
        Seen.push_back(GetCellString(ARow, ACol) + "=" +
                       Book.GetWorksheetByIndex(0)->ReadAsText(ACell));
    };
    Book.ReadFromFileWithFormat(Dir.File("v.xlsx"), sfidOOXML);
    EXPECT_EQ(Seen, (std::vector<std::string>{"B2=4.5", "C2=x"}));
    // The sheet holds nothing after the read: in this mode a cell is handed to the handler instead
    // of being stored, so a large file need not fit into memory.
    EXPECT_EQ(Book.GetWorksheetByIndex(0)->GetCellCount(), 0u);
}

} // namespace
