// Guards the XLSX writer part by part: the package (entries, content types that name only parts
// the package holds, relationship ids), the workbook part (sheets, defined names, protection),
// the styles part (fills with the standard's pattern names, borders, number formats, cell
// formats), the sheet parts (cells of every kind, shortest round-trip numbers, sparse sheets
// walked by their cells, text limits, rich text, views, merged ranges, hyperlinks, page setup)
// and the comments with their VML drawings.
#include "spreadsheet/xlsx/XlsxWriter.h"

#include "platform/zip/ZipReader.h"
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

/// The package of the workbook, entry by entry in archive order.
struct TPackage {
    // Order is kept apart from the map, which sorts by name; the tests compare this list, or one
    // index of it, against the order in which the archive stores its entries.
    std::vector<std::string> Names;
    std::map<std::string, std::string> Parts;
    // Ask this before indexing when a part may rightly be absent, since operator[] throws for an
    // unknown name.
    bool Has(const std::string& Name) const { return Parts.count(Name) > 0; }
    // Uses at(), so a missing part throws std::out_of_range and fails the test; an empty text
    // instead would let the checks that something is not found pass. The reference points into the
    // package, so a test that binds it must keep the TPackage alive. Where WritePackage(Book) is
    // indexed as a temporary, the result is copied into a std::string.
    const std::string& operator[](const std::string& Name) const { return Parts.at(Name); }
};

// Writes the workbook to memory and unpacks the result, so tests can look at the parts without
// touching the disk. It drives the writer directly and therefore calls PrepareBeforeWriting itself
// first. It may be called again on the same workbook after changes, as several tests do; each call
// uses a new writer and stream.
TPackage WritePackage(TsWorkbook& Book) {
    Book.PrepareBeforeWriting();
    TsSpreadOOXMLWriter Writer(&Book);
    MemoryStream Out;
    Writer.WriteToStream(Out, 0);
    ZipReader Zip;
    Zip.Open(Out.Bytes());
    TPackage Package;
    for (const ZipEntryInfo& Entry : Zip.Entries()) {
        Package.Names.push_back(Entry.Name);
        std::string Bytes;
        // A non-fatal check, because GoogleTest's ASSERT macros need a function that returns void.
        // After a failed extraction the loop goes on, and the entry is still listed.
        EXPECT_TRUE(Zip.Extract(Entry.Name, Bytes));
        Package.Parts[Entry.Name] = Bytes;
    }
    return Package;
}

// Counts matches, overlapping ones included, because the search resumes one character after the
// last hit: "aa" occurs twice in "aaa". Callers end a tag name with a space so that a longer name
// does not match: "<row " leaves out "<rowBreaks", and "<col " leaves out "<cols>". An empty APart
// would count one more than the length of AText.
size_t Count(const std::string& AText, const std::string& APart) {
    size_t N = 0;
    for (size_t P = AText.find(APart); P != std::string::npos; P = AText.find(APart, P + 1))
        ++N;
    return N;
}

/// The text between the first AOpen and the next AClose, both included.
std::string Between(const std::string& AText, const std::string& AOpen, const std::string& AClose) {
    // A missing opening text returns a marker that shows up in the failure message instead of
    // throwing. For "x<a>1</a>y" with "<a>" and "</a>", A is 1 and B is 5, so 5 + 4 - 1 = 8
    // characters are returned: "<a>1</a>".
    const size_t A = AText.find(AOpen);
    if (A == std::string::npos)
        return "(no " + AOpen + ")";
    // The search starts at A itself, not behind AOpen, so AClose must not occur inside AOpen.
    // Without a closing text everything from A to the end is returned.
    const size_t B = AText.find(AClose, A);
    return B == std::string::npos ? AText.substr(A) : AText.substr(A, B + AClose.size() - A);
}

// Sheet parts are numbered from 1 by position in the workbook; the sheet's own name plays no part
// in the path.
const std::string Sheet1 = "xl/worksheets/sheet1.xml";

} // namespace

// --- Package ----------------------------------------------------------------------------------

TEST(XlsxWriterPackage, EmptySheetHasTheFixedPartsAndNoSharedStrings) {
    TsWorkbook Book;
    Book.AddWorksheet("Only");
    const TPackage P = WritePackage(Book);
    // Compares the whole list, so an extra entry, a missing one or a changed order fails.
    EXPECT_EQ(P.Names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                                 "xl/_rels/workbook.xml.rels", "xl/workbook.xml",
                                                 "xl/styles.xml", Sheet1}));
    // No override for a part that is not there.
    EXPECT_EQ(P["[Content_Types].xml"].find("sharedStrings"), std::string::npos);
    EXPECT_EQ(Count(P["[Content_Types].xml"], "<Override "), 3u);
    const std::string& Rels = P["xl/_rels/workbook.xml.rels"];
    // Sheets take the first relationship ids and the styles part follows, so its id depends on the
    // number of sheets: rId2 here, rId4 in a workbook of three sheets.
    EXPECT_NE(Rels.find("Id=\"rId1\" Target=\"worksheets/sheet1.xml\""), std::string::npos);
    EXPECT_NE(Rels.find("Id=\"rId2\" Target=\"styles.xml\""), std::string::npos);
    // The trailing space keeps the root element "<Relationships" out of the count.
    EXPECT_EQ(Count(Rels, "<Relationship "), 2u);
    // Compared in full, which also pins the CR LF line ends and the absence of one after the
    // closing tag.
    EXPECT_EQ(P["_rels/.rels"],
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\r\n"
              "  <Relationship Id=\"rId1\" Target=\"xl/workbook.xml\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "officeDocument\" />\r\n"
              "</Relationships>");
    // An empty sheet has no rows, the default view and one default column.
    const std::string& Sheet = P[Sheet1];
    EXPECT_NE(Sheet.find("<dimension ref=\"A1\" />"), std::string::npos);
    EXPECT_NE(Sheet.find("<sheetData></sheetData>"), std::string::npos);
    EXPECT_NE(Sheet.find("<selection activeCell=\"A1\" sqref=\"A1\" />"), std::string::npos);
    EXPECT_EQ(Count(Sheet, "<col "), 1u);
}

// Equal texts are not merged: each text cell adds its own entry, so count and uniqueCount are both
// 2 and the two cells refer to entries 0 and 1. The texts sit on the middle sheet to show that
// sheets without text do not disturb the numbering.
TEST(XlsxWriterPackage, SharedStringsAreOnePerTextCellWithTheirIds) {
    TsWorkbook Book;
    Book.AddWorksheet("A");
    TsWorksheet* Texts = Book.AddWorksheet("B");
    Book.AddWorksheet("C");
    Texts->WriteText(0, 0, "same");
    Texts->WriteText(1, 0, "same");
    const TPackage P = WritePackage(Book);
    const std::string& Rels = P["xl/_rels/workbook.xml.rels"];
    for (const char* Expected :
         {"Id=\"rId1\" Target=\"worksheets/sheet1.xml\"",
          "Id=\"rId3\" Target=\"worksheets/sheet3.xml\"", "Id=\"rId4\" Target=\"styles.xml\"",
          "Id=\"rId5\" Target=\"sharedStrings.xml\""})
        EXPECT_NE(Rels.find(Expected), std::string::npos) << Expected;
    const std::string& Sst = P["xl/sharedStrings.xml"];
    EXPECT_NE(Sst.find("count=\"2\" uniqueCount=\"2\""), std::string::npos);
    EXPECT_EQ(Count(Sst, "<si><t>same</t></si>"), 2u);
    const std::string& Sheet = P["xl/worksheets/sheet2.xml"];
    // With t="s" the value is a zero-based index into the shared strings, not the text itself, so
    // the order of the entries must match the ids written in the cells.
    EXPECT_NE(Sheet.find("<c r=\"A1\" t=\"s\"><v>0</v></c>"), std::string::npos);
    EXPECT_NE(Sheet.find("<c r=\"A2\" t=\"s\"><v>1</v></c>"), std::string::npos);
    EXPECT_NE(P["[Content_Types].xml"].find("/xl/sharedStrings.xml"), std::string::npos);
    // Shared strings come right after the styles part; in a package without texts this position
    // holds the first sheet.
    EXPECT_EQ(P.Names.at(5), "xl/sharedStrings.xml");
}

// Covers two numberings that drift apart once a sheet has no comments: comment parts carry the
// number of their sheet (comments1, comments3), while VML drawings count only the sheets that have
// comments.
TEST(XlsxWriterPackage, CommentsOnTheThirdSheetOnlyAreListedOnce) {
    TsWorkbook Book;
    Book.AddWorksheet("One")->WriteComment(0, 0, "first");
    Book.AddWorksheet("Two");
    TsWorksheet* Three = Book.AddWorksheet("Three");
    Three->WriteComment(4, 2, "line one\nline two");
    // Written after the comment in C5 although its cell comes first, so that the order in the part
    // cannot simply be the order of the calls.
    Three->WriteComment(0, 1, "second & <last>");
    const TPackage P = WritePackage(Book);
    const std::string& Types = P["[Content_Types].xml"];
    EXPECT_NE(Types.find("/xl/comments1.xml"), std::string::npos);
    EXPECT_EQ(Types.find("/xl/comments2.xml"), std::string::npos);
    EXPECT_NE(Types.find("/xl/comments3.xml"), std::string::npos);
    EXPECT_TRUE(P.Has("xl/comments3.xml"));
    EXPECT_FALSE(P.Has("xl/comments2.xml"));
    // VML drawings are numbered over the workbook: the third sheet's is the second.
    EXPECT_TRUE(P.Has("xl/drawings/vmlDrawing1.vml"));
    EXPECT_TRUE(P.Has("xl/drawings/vmlDrawing2.vml"));
    // The drawing takes rId1 and the comments rId2. The sheet's legacyDrawing element must name
    // the drawing's id, so the two parts have to agree.
    const std::string& Rels = P["xl/worksheets/_rels/sheet3.xml.rels"];
    EXPECT_NE(Rels.find("Id=\"rId2\" Target=\"../comments3.xml\""), std::string::npos);
    EXPECT_NE(Rels.find("Id=\"rId1\" Target=\"../drawings/vmlDrawing2.vml\""), std::string::npos);
    EXPECT_NE(P["xl/worksheets/sheet3.xml"].find("<legacyDrawing r:id=\"rId1\" />"),
              std::string::npos);
    // A sheet with neither comments nor hyperlinks gets no relationships part at all.
    EXPECT_FALSE(P.Has("xl/worksheets/_rels/sheet2.xml.rels"));

    const std::string& Comments = P["xl/comments3.xml"];
    // In store order (row, then column); a line break stays a raw line break.
    EXPECT_LT(Comments.find("ref=\"B1\""), Comments.find("ref=\"C5\""));
    EXPECT_NE(Comments.find(">second &amp; &lt;last&gt;</t>"), std::string::npos);
    EXPECT_NE(Comments.find(">line one\nline two</t>"), std::string::npos);
    const std::string& Vml = P["xl/drawings/vmlDrawing2.vml"];
    // Shape ids start at 1024 times the sheet number, plus 1: sheet 3 gives 3 * 1024 + 1 = 3073
    // and then 3074, sheet 1 gives 1025. They follow the sheet number and not the drawing number,
    // which would give 2049 here.
    EXPECT_NE(Vml.find("<v:shape id=\"_x0000_s3073\""), std::string::npos);
    EXPECT_NE(Vml.find("<v:shape id=\"_x0000_s3074\""), std::string::npos);
    EXPECT_NE(Vml.find("z-index:2;"), std::string::npos);
    // Row and column are zero-based in the VML, so 4 and 2 stand for cell C5.
    EXPECT_NE(Vml.find("<x:Row>4</x:Row>\r\n      <x:Column>2</x:Column>"), std::string::npos);
    EXPECT_NE(P["xl/drawings/vmlDrawing1.vml"].find("_x0000_s1025"), std::string::npos);
}

TEST(XlsxWriterPackage, SavesThroughTheRegistryAndKeepsAnOldFileOnFailure) {
    TempDir Dir;
    const std::string Name = Dir.File("book.xlsx");
    TsWorkbook Book;
    Book.AddWorksheet("S")->WriteNumber(0, 0, 42);
    Book.WriteToFile(Name, sfidOOXML, false);
    ZipReader Zip;
    // Kept beyond the check of the archive: the same bytes are compared again after the failed
    // save.
    const std::string Bytes = ReadFile(Name);
    Zip.Open(Bytes);
    EXPECT_TRUE(Zip.HasEntry(Sheet1));

    // A sheet name beyond 31 characters stops the write before anything is replaced.
    Book.GetWorksheetByIndex(0)->SetName(std::string(32, 'n'));
    // The exception alone would not show that the old file survived, so the next line compares its
    // content byte by byte.
    EXPECT_THROW(Book.WriteToFile(Name, sfidOOXML, true), EKestrova);
    EXPECT_EQ(ReadFile(Name), Bytes);
    // A folder that refuses new files (the kernel's process folder refuses even the superuser).
    Book.GetWorksheetByIndex(0)->SetName("S");
    // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE reports
    // the case where nothing is thrown.
    try {
        Book.WriteToFile("/proc/self/book.xlsx", sfidOOXML, true);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& E) {
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // system's own reason after the colon varies and is left out of the comparison.
        EXPECT_EQ(std::string(E.what()).rfind("Cannot write file \"/proc/self/book.xlsx\": ", 0),
                  0u)
            << E.what();
    }
    // One entry means that only book.xlsx is left; a temporary file left beside it by the failed
    // save would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// --- Workbook part ----------------------------------------------------------------------------

TEST(XlsxWriterWorkbook, SheetsDefinedNamesViewAndProtection) {
    TsWorkbook Book;
    TsWorksheet* S = Book.AddWorksheet("S");
    TsWorksheet* Odd = Book.AddWorksheet("R&D's");
    Odd->SheetOptions.Include(soHidden);
    // Ranges are zero-based and given as first row, first column, last row, last column: (1, 1, 1,
    // 1) becomes $B$2:$B$2, and (0, 0, 9, 2) further down becomes $A$1:$C$10.
    S->PageLayout.AddPrintRange(1, 1, 1, 1);
    // UINT32_MAX as the last column means that no end is given, so the title covers the first
    // column alone and is written as $A:$A. The rows 2 to 4 below become $3:$5.
    S->PageLayout.SetRepeatedCols(0, UINT32_MAX);
    S->PageLayout.SetRepeatedRows(2, 4);
    Odd->PageLayout.AddPrintRange(0, 0, 9, 2);
    Book.Protection.Include(bpLockStructure);
    const TPackage P = WritePackage(Book);
    const std::string& W = P["xl/workbook.xml"];
    // The r:id must equal the sheet's id in the workbook's relationships, which is how a reader
    // finds the sheet part.
    EXPECT_NE(W.find("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\" />"), std::string::npos);
    EXPECT_NE(W.find("<sheet name=\"R&amp;D&apos;s\" sheetId=\"2\" r:id=\"rId2\" "
                     "state=\"hidden\" />"),
              std::string::npos);
    EXPECT_NE(W.find("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">&apos;S&apos;!"
                     "$B$2:$B$2</definedName>"),
              std::string::npos);
    EXPECT_NE(W.find("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">&apos;S&apos;!"
                     "$A:$A,&apos;S&apos;!$3:$5</definedName>"),
              std::string::npos);
    // A quote inside the name is doubled, or the reference would end there.
    EXPECT_NE(W.find(">&apos;R&amp;D&apos;&apos;s&apos;!$A$1:$C$10</definedName>"),
              std::string::npos);
    // activeTab is zero-based, unlike sheetId. No sheet was selected by the test, and the first
    // one counts as active.
    EXPECT_NE(W.find("windowHeight=\"12525\" activeTab=\"0\"/></bookViews>"), std::string::npos);
    EXPECT_NE(W.find("<workbookProtection lockStructure=\"1\" />"), std::string::npos);

    Book.SelectSheet(Odd);
    // Clearing the set must drop the whole workbookProtection element, not write it with zeros.
    Book.Protection = {};
    const std::string W2 = WritePackage(Book)["xl/workbook.xml"];
    EXPECT_NE(W2.find("windowHeight=\"12525\" activeTab=\"1\"/>"), std::string::npos);
    EXPECT_EQ(W2.find("workbookProtection"), std::string::npos);
    // With no selected sheet the activeTab attribute is left out altogether.
    Book.SelectSheet(nullptr);
    const std::string W3 = WritePackage(Book)["xl/workbook.xml"];
    EXPECT_NE(W3.find("windowHeight=\"12525\"/></bookViews>"), std::string::npos);
}

// --- Styles -----------------------------------------------------------------------------------

TEST(XlsxWriterStyles, DefaultFormatOnly) {
    TsWorkbook Book;
    Book.AddWorksheet("S");
    const std::string Styles = WritePackage(Book)["xl/styles.xml"];
    // The two fills are present even when no cell uses one, so the first fill of a cell format
    // gets fillId 2.
    EXPECT_NE(Styles.find("<fills count=\"2\">"), std::string::npos);
    EXPECT_NE(Styles.find("<borders count=\"1\">"), std::string::npos);
    EXPECT_EQ(Styles.find("<numFmts"), std::string::npos);
    // The number comes from the workbook because the writer lists its whole font table, used or
    // not; a fixed number would break whenever the default fonts change.
    EXPECT_NE(Styles.find("<fonts count=\"" + std::to_string(Book.GetFontCount()) + "\">"),
              std::string::npos);
    EXPECT_NE(Styles.find("<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" xfId=\"0\" />"
                          "</cellXfs>"),
              std::string::npos);
}

TEST(XlsxWriterStyles, FillPatternsUseTheStandardNames) {
    // The pattern types the schema allows; a name outside it makes programs refuse the file.
    const std::vector<std::string> Allowed = {
        "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
        "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
        "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
        "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
    // Collects the names seen so far: two styles that shared a pattern name could not be told
    // apart after reading the file back.
    std::vector<std::string> Names;
    // Walks the enum by value, which relies on the styles being consecutive from fsNoFill to
    // fsThinHatchHor. A style added after the last one is covered only if this bound moves with
    // it.
    for (int32_t S = fsNoFill; S <= fsThinHatchHor; ++S) {
        const std::string Name = xlsxwriter::FillPatternName(static_cast<TsFillStyle>(S));
        EXPECT_NE(std::find(Allowed.begin(), Allowed.end(), Name), Allowed.end()) << Name;
        EXPECT_EQ(std::find(Names.begin(), Names.end(), Name), Names.end()) << "twice: " << Name;
        Names.push_back(Name);
    }
    // The diagonal crosshatch is darkGrid, the thick one darkTrellis.
    EXPECT_STREQ(xlsxwriter::FillPatternName(fsHatchDiag), "darkGrid");
    EXPECT_STREQ(xlsxwriter::FillPatternName(fsThickHatchDiag), "darkTrellis");
    EXPECT_STREQ(xlsxwriter::FillPatternName(fsThinHatchDiag), "lightTrellis");
    EXPECT_STREQ(xlsxwriter::FillPatternName(fsThinHatchHor), "lightGrid");
}

TEST(XlsxWriterStyles, FillsBordersNumberFormatsAndProtection) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TsCellFormat Yellow;
    Yellow.UsedFormattingFields.Include(uffBackground);
    // Colours hold red in the lowest byte, while the file wants alpha, red, green, blue. So
    // 0x00FFFF (red FF, green FF, blue 00) is written as FFFFFF00, and 0x0000FF as FFFF0000. A
    // transparent background becomes auto="1".
    Yellow.Background = {fsSolidFill, 0x00FFFF, scTransparent};
    // Differs from Yellow only in the font, so it must reuse the same fill. With the two fixed
    // fills, Yellow and OtherBack that makes 4 fills for three filled formats.
    TsCellFormat YellowBold = Yellow;
    YellowBold.UsedFormattingFields.Include(uffFont);
    YellowBold.FontIndex = 2;
    TsCellFormat OtherBack = Yellow;
    OtherBack.Background.BgColor = 0x0000FF;
    TsCellFormat Lines;
    Lines.UsedFormattingFields.Include(uffBorder);
    // Only the sides are chosen; the line style and colour stay at their defaults and come out as
    // thin and black. The sides not in the set are still written, as empty elements.
    Lines.Border = {cbWest, cbSouth};
    TsCellFormat Locked;
    // Assigning the set replaces the default, so the cell lock is gone and only the hidden
    // formulas remain: locked="0" hidden="1".
    Locked.Protection = {cpHideFormulas};
    TsCellFormat Custom;
    Custom.UsedFormattingFields.Include(uffNumberFormat);
    // Formats without a built-in id are numbered from 164 in the order they appear: "0.000" gets
    // 164 and "#,##0.0000" gets 165.
    Custom.NumberFormatIndex = Book.AddNumberFormat("0.000");
    TsCellFormat Second = Custom;
    Second.NumberFormatIndex = Book.AddNumberFormat("#,##0.0000");
    TsCellFormat Builtin = Custom;
    // This one has the built-in id 10, so the cell format refers to 10 directly and numFmts stays
    // at two entries.
    Builtin.NumberFormatIndex = Book.AddNumberFormat("0.00%");
    int32_t Row = 0;
    for (const TsCellFormat& F :
         {Yellow, YellowBold, OtherBack, Lines, Locked, Custom, Second, Builtin})
        Sheet->WriteNumber(Row++, 0, 1)->FormatIndex = Book.AddCellFormat(F);
    const std::string Styles = WritePackage(Book)["xl/styles.xml"];
    EXPECT_NE(Styles.find("<fills count=\"4\">"), std::string::npos) << Styles;
    EXPECT_NE(Styles.find("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\" />"
                          "<bgColor auto=\"1\" /></patternFill></fill>"),
              std::string::npos);
    EXPECT_NE(Styles.find("<bgColor rgb=\"FFFF0000\" />"), std::string::npos);
    EXPECT_NE(Styles.find("<border><left style=\"thin\"><color rgb=\"FF000000\" /></left>"
                          "<right /><top /><bottom style=\"thin\"><color rgb=\"FF000000\" />"
                          "</bottom><diagonal /></border>"),
              std::string::npos);
    EXPECT_NE(Styles.find("<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.000\" />"
                          "<numFmt numFmtId=\"165\" formatCode=\"#,##0.0000\" /></numFmts>"),
              std::string::npos);
    // Narrowed to the cell formats, so that an xf element elsewhere in the styles part cannot
    // satisfy the searches below.
    const std::string Xfs = Between(Styles, "<cellXfs", "</cellXfs>");
    for (const char* Xf :
         {"<xf numFmtId=\"0\" fontId=\"0\" xfId=\"0\" fillId=\"2\" applyFill=\"1\" />",
          "<xf numFmtId=\"0\" fontId=\"2\" applyFont=\"1\" xfId=\"0\" fillId=\"2\" "
          "applyFill=\"1\" />",
          "fillId=\"3\" applyFill=\"1\" />", "borderId=\"1\" applyBorder=\"1\" />",
          "applyProtection=\"1\" ><protection locked=\"0\" hidden=\"1\" /></xf>",
          "<xf numFmtId=\"164\" applyNumberFormat=\"1\" ",
          "<xf numFmtId=\"165\" applyNumberFormat=\"1\" ",
          "<xf numFmtId=\"10\" applyNumberFormat=\"1\" "})
        EXPECT_NE(Xfs.find(Xf), std::string::npos) << Xf << "\n" << Xfs;
}

TEST(XlsxWriterStyles, FontSizesIgnoreTheLocale) {
    TsWorkbook Book;
    // A decimal comma in the workbook's settings must not reach the file, where numbers need a
    // point.
    Book.FormatSettings.DecimalSeparator = ',';
    Book.AddFont("Arial", 10.5f, {fssBold}, scBlack, fpSuperscript);
    // 11.3 has no exact float value: widened to double it is about 11.30000019. The expected
    // "11.3" therefore shows that the size is not printed with the digits of the double.
    Book.AddFont("Arial", 11.3f, {}, 0x0000FF);
    Book.AddWorksheet("S");
    const std::string Styles = WritePackage(Book)["xl/styles.xml"];
    EXPECT_NE(Styles.find("<font><sz val=\"10.5\" /><name val=\"Arial\" /><b />"
                          "<vertAlign val=\"superscript\" /></font>"),
              std::string::npos)
        << Styles;
    EXPECT_NE(Styles.find("<sz val=\"11.3\" /><name val=\"Arial\" /><color rgb=\"FFFF0000\" />"),
              std::string::npos);
}

// --- Cells ------------------------------------------------------------------------------------

TEST(XlsxWriterCells, NumbersAreTheShortestRoundTripText) {
    // The cases mark the limits of shortest text: 0.1 + 0.2 needs all 17 digits to differ from
    // 0.3, while 123456789012345678 lies between doubles that are 16 apart and becomes the
    // nearest, 123456789012345680, written without an exponent.
    const struct {
        double Value;
        const char* Text;
    } Cases[] = {{0.1, "0.1"},
                 {1234.5, "1234.5"},
                 {1.0 / 3.0, "0.3333333333333333"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {123456789012345678.0, "123456789012345680"},
                 {-2.5e-300, "-2.5e-300"},
                 {42, "42"}};
    for (const auto& C : Cases) {
        EXPECT_EQ(xlsxwriter::FormatDouble(C.Value), C.Text);
        // Exact equality is meant here: the text must read back as the very same double, not a
        // close one.
        EXPECT_EQ(std::stod(xlsxwriter::FormatDouble(C.Value)), C.Value);
    }
    TsWorkbook Book;
    Book.FormatSettings.DecimalSeparator = ',';
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    Sheet->WriteNumber(0, 0, 0.1);
    Sheet->WriteNumber(0, 1, 1.0 / 3.0);
    // Written unchanged as 36527.5, whereas the next value, 32, is written as 31. The file's 1900
    // date system counts a 29 February 1900 that never existed, so serials before that day are one
    // lower than the workbook's own.
    Sheet->WriteDateTime(1, 0, 36527.5); // 2 January 2000, 12:00
    Sheet->WriteDateTime(1, 1, 32);      // 1 February 1900, before the phantom leap day
    // These write functions take a cell instead of a position, so GetCell has to supply one for a
    // place where nothing was written yet.
    Sheet->WriteBoolValue(Sheet->GetCell(2, 0), true);
    Sheet->WriteBoolValue(Sheet->GetCell(2, 1), false);
    Sheet->WriteErrorValue(Sheet->GetCell(2, 2), errDivideByZero);
    // A blank cell is still written, with an empty value, so it is not lost like a cell that was
    // never created.
    Sheet->WriteBlank(Sheet->GetCell(2, 3));
    // Not-a-number and infinities have no number text; they are written as #NUM!.
    Sheet->WriteNumber(3, 0, std::nan(""));
    Sheet->WriteNumber(3, 1, -HUGE_VAL);
    const std::string Data = Between(WritePackage(Book)[Sheet1], "<sheetData>", "</sheetData>");
    for (const char* Cell :
         {"<c r=\"A1\"><v>0.1</v></c>", "<c r=\"B1\"><v>0.3333333333333333</v></c>",
          "<c r=\"A2\"><v>36527.5</v></c>", "<c r=\"B2\"><v>31</v></c>",
          "<c r=\"A3\" t=\"b\"><v>1</v></c>", "<c r=\"B3\" t=\"b\"><v>0</v></c>",
          "<c r=\"C3\" t=\"e\"><v>#DIV/0!</v></c>", "<c r=\"D3\"><v></v></c>",
          "<c r=\"A4\" t=\"e\"><v>#NUM!</v></c>", "<c r=\"B4\" t=\"e\"><v>#NUM!</v></c>"})
        EXPECT_NE(Data.find(Cell), std::string::npos) << Cell << "\n" << Data;
}

TEST(XlsxWriterCells, SparseSheetsWriteOnlyRowsThatHoldSomething) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    Sheet->WriteNumber(0, 0, 1);
    Sheet->WriteNumber(2, 2, 3);
    const std::string Data = Between(WritePackage(Book)[Sheet1], "<sheetData>", "</sheetData>");
    // Row 2 has no element at all. The spans are those of the whole sheet, not of the row: row 1
    // holds only A1 and still says 1:3.
    EXPECT_EQ(Data, "<sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\"><v>1</v>"
                    "</c></row><row r=\"3\" spans=\"1:3\"><c r=\"C3\"><v>3</v>"
                    "</c></row></sheetData>");

    // Opposite corners of the largest sheet: a walk over rows x columns (17 billion positions)
    // would not finish within the test's time limit.
    Sheet->WriteNumber(1048575, 16383, 4);
    TsRowRecord Hidden;
    // Row heights are stored in the workbook's units, so 20 points are converted on the way in and
    // must come back as ht="20.00".
    Hidden.Height = static_cast<float>(Book.ConvertUnits(20, suPoints, Book.Units));
    Hidden.HeightType = rhtCustom;
    Hidden.RecordFlags.Include(rcfHidden);
    // Row 6 holds no cell, only this record. It must still be written, or its height and hidden
    // state would be lost.
    Sheet->WriteRowInfo(5, Hidden);
    const std::string Big = WritePackage(Book)[Sheet1];
    EXPECT_NE(Big.find("<dimension ref=\"A1:XFD1048576\" />"), std::string::npos);
    // Rows 1 and 3, the hidden row 6 and the last row, 1048576.
    EXPECT_EQ(Count(Big, "<row "), 4u);
    EXPECT_NE(Big.find("<row r=\"6\" spans=\"1:16384\" ht=\"20.00\" customHeight=\"1\" "
                       "hidden=\"1\"></row>"),
              std::string::npos);
    EXPECT_NE(Big.find("<c r=\"XFD1048576\"><v>4</v></c>"), std::string::npos);
}

TEST(XlsxWriterCells, TextLimitsControlCharactersAndEntities) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    std::string Long;
    // Alternates characters of one and two bytes, so a limit applied to bytes would cut the text
    // much too early.
    for (int I = 0; I < 40000; ++I)
        Long += I % 2 == 0 ? "a" : "\xC3\xA9"; // é: characters, not bytes, are counted
    Sheet->WriteText(0, 0, Long);
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // "\x07b" would be the single character 7B.
    Sheet->WriteText(1, 0, std::string("a\x07") + "b");
    Sheet->WriteText(2, 0, "AT&amp;T <tag> 50% \"q\" 'a'");
    Sheet->WriteText(3, 0, " padded\t");
    Sheet->WriteText(4, 0, "a\r\nb");
    const TPackage P = WritePackage(Book);
    // Compares the whole log, so the control character and the other odd texts must not add
    // messages of their own.
    EXPECT_EQ(Book.GetErrorLog(),
              (std::vector<std::string>{"Text value exceeds the 32767 character limit in cell A1 "
                                        "and has been truncated."}));
    const std::string& Sst = P["xl/sharedStrings.xml"];
    const std::string First = Between(Sst, "<si>", "</si>");
    // Counts characters by skipping UTF-8 continuation bytes, which have the form 10xxxxxx: é is
    // C3 A9, and only C3 counts.
    const size_t Chars = std::count_if(First.begin(), First.end(), [](char C) {
        return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
    });
    // The entry is counted with its tags, whose 16 characters are added to the limit: 32767 + 16 =
    // 32783.
    EXPECT_EQ(Chars, 32767u + std::string("<si><t></t></si>").size());
    // A character XML cannot carry is written as the workbook escape of its code.
    EXPECT_NE(Sst.find("<si><t>a_x0007_b</t></si>"), std::string::npos);
    // Text that looks like an entity is text: the ampersand is escaped like any other.
    EXPECT_NE(Sst.find("<si><t>AT&amp;amp;T &lt;tag&gt; 50&#37; &quot;q&quot; &apos;a&apos;</t>"),
              std::string::npos);
    // A CR is a character reference, or the reader would see LF.
    EXPECT_NE(Sst.find("<si><t>a&#13;\nb</t></si>"), std::string::npos);
    // White space at the ends is kept only when the entry says so.
    EXPECT_NE(Sst.find("<si><t xml:space=\"preserve\"> padded\t</t></si>"), std::string::npos);
}

TEST(XlsxWriterCells, RichTextRunsBecomeRunsWithFonts) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    const int32_t Bold = Book.AddFont("Arial", 10, {fssBold}, scBlack);
    // Run positions are counted in characters from 1, with CR and LF as two: the b of "bold" is 7
    // and the e of "end" is 13. Text before the first run has no font properties, and CR LF inside
    // a run is written as a single LF.
    Sheet->WriteText(0, 0, "plain bold\r\nend", {{7, Bold, -1}, {13, 0, -1}});
    // A run that starts at position 1 leaves nothing in front of it, so no empty leading run may
    // appear.
    Sheet->WriteText(1, 0, "all bold", {{1, Bold, -1}});
    const std::string Sst = WritePackage(Book)["xl/sharedStrings.xml"];
    EXPECT_NE(Sst.find("<si><r><t xml:space=\"preserve\">plain </t></r><r><rPr><sz val=\"10\" />"
                       "<rFont val=\"Arial\" /><b /></rPr><t xml:space=\"preserve\">bold\n</t></r>"
                       "<r><rPr>"),
              std::string::npos)
        << Sst;
    EXPECT_NE(Sst.find("<t xml:space=\"preserve\">end</t></r></si>"), std::string::npos);
    EXPECT_NE(Sst.find("<si><r><rPr><sz val=\"10\" /><rFont val=\"Arial\" /><b /></rPr>"
                       "<t xml:space=\"preserve\">all bold</t></r></si>"),
              std::string::npos);
}

// --- Sheet elements ---------------------------------------------------------------------------

TEST(XlsxWriterSheet, FrozenPanesColumnsMergesAndBreaks) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    Sheet->SheetOptions.Include(soHasFrozenPanes);
    // With frozen panes these two hold numbers of columns and rows, not lengths: 2 columns and 1
    // row put the first scrolling cell at C2.
    Sheet->LeftPaneWidth = 2;
    Sheet->TopPaneHeight = 1;
    Sheet->WriteText(0, 0, "x");
    // First row, first column, last row, last column, zero-based: A1:C2.
    Sheet->MergeCells(0, 0, 1, 2);
    Sheet->WriteColWidth(1, 30, suMillimeters);
    // Creates a row record without a cell. The index 9 is written as the break's id, while the row
    // element itself is numbered from 1 and reads r="10".
    Sheet->AddPageBreakToRow(9);
    Sheet->AddPageBreakToRow(19);
    Sheet->PageLayout.Orientation = spoLandscape;
    // Width and height are given as they lie in landscape; the paper lookup must still find A4,
    // size 9, despite the swapped sides.
    Sheet->PageLayout.PageWidth = 297;
    Sheet->PageLayout.PageHeight = 210;
    // Ampersands start header codes in the file format. They stay part of the text and are only
    // escaped for XML, so &C becomes &amp;C.
    Sheet->PageLayout.SetHeaders(1, "&CPage & <1>");
    const std::string Part = WritePackage(Book)[Sheet1];
    EXPECT_NE(Part.find("<pane xSplit=\"2\" ySplit=\"1\" topLeftCell=\"C2\" "
                        "activePane=\"bottomRight\" state=\"frozen\" />"
                        "<selection pane=\"topRight\" activeCell=\"C1\" sqref=\"C1\" />"
                        "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\" />"
                        "<selection pane=\"bottomRight\" activeCell=\"A1\" sqref=\"A1\" />"),
              std::string::npos)
        << Part;
    EXPECT_NE(Part.find("<mergeCells count=\"1\"><mergeCell ref=\"A1:C2\" /></mergeCells>"),
              std::string::npos);
    EXPECT_NE(Part.find("<col min=\"2\" max=\"2\" width=\""), std::string::npos);
    EXPECT_NE(Part.find("customWidth=\"1\"  />"), std::string::npos);
    // A record that only carries the break keeps the default height.
    EXPECT_NE(Part.find("<row r=\"10\" spans=\"1:3\"></row>"), std::string::npos);
    EXPECT_NE(Part.find("<rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"9\" "
                        "max=\"16383\" man=\"1\" /><brk id=\"19\" max=\"16383\" man=\"1\" />"
                        "</rowBreaks>"),
              std::string::npos);
    EXPECT_NE(Part.find("<pageSetup paperSize=\"9\" scale=\"100\" orientation=\"landscape\" "
                        "firstPageNumber=\"1\" />"),
              std::string::npos);
    EXPECT_NE(Part.find("<headerFooter><oddHeader>&amp;CPage &amp; &lt;1&gt;</oddHeader>"
                        "</headerFooter>"),
              std::string::npos);
    // Elements keep the schema's order.
    std::vector<size_t> At;
    // Collects the position of each element. A missing one yields npos, the largest value, and so
    // breaks the order unless it is the last.
    for (const char* E : {"<sheetViews>", "<sheetFormatPr", "<cols>", "<sheetData>", "<mergeCells",
                          "<pageMargins", "<pageSetup", "<headerFooter", "<rowBreaks"})
        At.push_back(Part.find(E));
    EXPECT_TRUE(std::is_sorted(At.begin(), At.end()));
}

TEST(XlsxWriterSheet, HyperlinksAfterCommentsTakeTheNextIds) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // The comment uses up rId1 for the drawing and rId2 for the comments part, which is why the
    // first external link starts at rId3.
    Sheet->WriteComment(0, 0, "note");
    Sheet->WriteHyperlink(1, 0, "https://example.org/a?x=1&y=2", "tip & more");
    // A target that begins with # stays within the workbook: it needs only a location, takes no id
    // and leaves rId4 to the next link.
    Sheet->WriteHyperlink(2, 0, "#Sheet2!A1");
    // Split at the #: the file goes to the relationship and the rest to the location attribute.
    // Backslashes turn into slashes, the space into %20, and XML escaping then writes the percent
    // sign as &#37;.
    Sheet->WriteHyperlink(3, 0, "C:\\Data\\a b.xlsx#Sheet2!A1");
    Sheet->WriteText(4, 0, "shown");
    // A network path keeps its server as the host of the URI, with two slashes after "file:"
    // instead of the three of a drive path.
    Sheet->WriteHyperlink(4, 0, "\\\\server\\share\\f.txt");
    const TPackage P = WritePackage(Book);
    const std::string& Rels = P["xl/worksheets/_rels/sheet1.xml.rels"];
    EXPECT_NE(Rels.find("Id=\"rId3\" Target=\"https://example.org/a?x=1&amp;y=2\" "
                        "TargetMode=\"External\""),
              std::string::npos)
        << Rels;
    EXPECT_NE(Rels.find("Id=\"rId4\" Target=\"file:///C:/Data/a&#37;20b.xlsx\" "
                        "TargetMode=\"External\""),
              std::string::npos);
    EXPECT_NE(Rels.find("Id=\"rId5\" Target=\"file://server/share/f.txt\""), std::string::npos);
    // Two for the comment and three for the external links; the internal link adds none.
    EXPECT_EQ(Count(Rels, "<Relationship "), 5u);
    const std::string Links = Between(P[Sheet1], "<hyperlinks>", "</hyperlinks>");
    EXPECT_NE(Links.find("<hyperlink ref=\"A2\" r:id=\"rId3\" tooltip=\"tip &amp; more\" />"),
              std::string::npos)
        << Links;
    EXPECT_NE(Links.find("<hyperlink ref=\"A3\" location=\"Sheet2!A1\""), std::string::npos);
    EXPECT_EQ(Links.find("<hyperlink ref=\"A3\" r:id"), std::string::npos);
    EXPECT_NE(Links.find("<hyperlink ref=\"A4\" r:id=\"rId4\" location=\"Sheet2!A1\""),
              std::string::npos);
    EXPECT_NE(Links.find("<hyperlink ref=\"A5\" r:id=\"rId5\" display=\"shown\" />"),
              std::string::npos);
    // A target that is already a file URI passes through untouched, even with a space in it, and
    // so does a relative path.
    EXPECT_EQ(xlsxwriter::HyperlinkTargetForRels("file:///x y"), "file:///x y");
    EXPECT_EQ(xlsxwriter::HyperlinkTargetForRels("docs/a.xlsx"), "docs/a.xlsx");
}

TEST(XlsxWriterSheet, SheetProtectionAndViewOptions) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // Emptied so that grid lines and headers are off; the view then has to write both as 0.
    Sheet->SheetOptions = {};
    Sheet->SetBiDiMode(bdRTL);
    Sheet->Protect(true);
    // A set member forbids its action, and only departures from the schema's defaults are written.
    // formatCells is forbidden by default and so does not appear, selectLockedCells is not and
    // appears as 1, and actions left out of the set appear as 0.
    Sheet->SheetProtection = {spFormatCells, spSelectLockedCells};
    // The hash, salt and spin count are passed on as they stand; the writer is not given a
    // password to compute them from.
    Sheet->CryptoInfo.PasswordHash = "abc=";
    Sheet->CryptoInfo.Algorithm = haSHA512;
    Sheet->CryptoInfo.SaltValue = "salt";
    Sheet->CryptoInfo.SpinCount = 100000;
    Sheet->SetTabColor(0x00FF00);
    const std::string Part = WritePackage(Book)[Sheet1];
    EXPECT_NE(Part.find("<sheetPr><tabColor rgb=\"FF00FF00\" /></sheetPr>"), std::string::npos);
    EXPECT_NE(Part.find("<sheetView workbookViewId=\"0\" showGridLines=\"0\" "
                        "showRowColHeaders=\"0\" tabSelected=\"1\" rightToLeft=\"1\">"),
              std::string::npos)
        << Part;
    EXPECT_NE(Part.find("<sheetProtection sheet=\"1\" scenarios=\"1\" hashValue=\"abc=\" "
                        "algorithmName=\"SHA-512\" saltValue=\"salt\" spinCount=\"100000\" "
                        "selectLockedCells=\"1\" deleteColumns=\"0\" deleteRows=\"0\" "
                        "formatColumns=\"0\" formatRows=\"0\" insertColumns=\"0\" "
                        "insertHyperlinks=\"0\" insertRows=\"0\" sort=\"0\" />"),
              std::string::npos);
}
