// Guards the built-in date and time formats that a file uses without defining them (issue 43):
// a date under the day-month (16) and month-year (17) ids and under the East Asian ids (27 to 36,
// 50 to 58) shows as LibreOffice shows it in an English locale, not as a serial number nor as a
// cut of the short-date pattern. The workbook is made in the test; LibreOffice exports it "as
// shown" to CSV.
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/LibreOfficeProfile.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The r prefix is declared for the r:id attribute of the sheet element in workbook.xml; without it
// that part would not be well-formed under XML namespaces. The styles and sheet parts reuse the
// string only for its default namespace.
const char* const MainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships\"";

// Gives 24 ids: five single ones, ten from 27 to 36 and nine from 50 to 58. The order matters,
// because the position in this list is what ties an id to its sheet row, its cell style and its
// line in the CSV.
std::vector<int> FormatIds() {
    std::vector<int> Ids = {14, 16, 17, 20, 21};
    for (int Id = 27; Id <= 36; ++Id)
        Ids.push_back(Id);
    for (int Id = 50; Id <= 58; ++Id)
        Ids.push_back(Id);
    return Ids;
}

/// One sheet: per row the format id in column A and, in column B, 23 March 1964 18:00 under
/// that id; the styles define no number format.
std::string Package(const std::vector<int>& AIds) {
    // Style 0 is the General format. Cells without an s attribute fall back on it, so column A
    // shows the plain id, and the styles under test start at index 1.
    std::string Xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>";
    std::string Rows;
    // The first id, 14, becomes row 1 with A1 holding 14 and B1 holding the date with s="1", which
    // picks the second xf. Rows and xfs must therefore be appended in the same pass and in the
    // same order.
    for (size_t I = 0; I < AIds.size(); ++I) {
        const std::string Id = std::to_string(AIds[I]);
        const std::string Row = std::to_string(I + 1);
        Xfs += "<xf numFmtId=\"" + Id + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" " +
               "applyNumberFormat=\"1\"/>";
        // The serial 23459.75 is day 23459 plus three quarters of a day, hence 18:00. The fraction
        // gives the time-only ids 20 and 21 something other than midnight to show.
        Rows += "<row r=\"" + Row + "\"><c r=\"A" + Row + "\"><v>" + Id + "</v></c><c r=\"B" + Row +
                "\" s=\"" + std::to_string(I + 1) + "\"><v>23459.75</v></c></row>";
    }
    const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string Ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    ZipWriter W;
    W.AddEntry("[Content_Types].xml",
               "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/"
               "2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
               "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
               "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
               "ContentType=\"" +
                   Ct +
                   "sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
                   "ContentType=\"" +
                   Ct + "worksheet+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"" +
                   Ct + "styles+xml\"/></Types>");
    // The parts are found by following relationships: this one leads to the workbook, and the
    // workbook's own relationships lead to the sheet and the styles.
    W.AddEntry("_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"http://"
                              "schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rId1\" Type=\"" +
                                  Rel +
                                  "officeDocument\" Target=\"xl/workbook.xml\"/>"
                                  "</Relationships>");
    // The r:id here must equal the Id given to the worksheet in xl/_rels/workbook.xml.rels, or the
    // sheet has no part to load.
    W.AddEntry("xl/workbook.xml", std::string("<?xml version=\"1.0\"?><workbook ") + MainNs +
                                      "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                      "</sheets></workbook>");
    W.AddEntry("xl/_rels/workbook.xml.rels",
               "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
               "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                   Rel +
                   "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                   "Type=\"" +
                   Rel + "styles\" Target=\"styles.xml\"/></Relationships>");
    // There is deliberately no numFmts element, so a program reading an id can take its pattern
    // only from its own built-in table.
    W.AddEntry("xl/styles.xml",
               std::string("<?xml version=\"1.0\"?><styleSheet ") + MainNs +
                   "><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                   "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                   "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders "
                   "count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" "
                   "fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs>" +
                   Xfs + "</cellXfs></styleSheet>");
    W.AddEntry("xl/worksheets/sheet1.xml", std::string("<?xml version=\"1.0\"?><worksheet ") +
                                               MainNs + "><sheetData>" + Rows +
                                               "</sheetData></worksheet>");
    return W.Finish();
}

} // namespace

// LibreOffice and the reader under test get the same file, and column B is compared row by row as
// displayed text, so no expected date string is written down here.
TEST(XlsBuiltinDateFormats, UndefinedDateIdsShowAsTheSpreadsheetProgramShowsThem) {
    if (!testsupport::HaveProgram("soffice"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("soffice is not installed");
    testsupport::TempDir Dir;
    const std::vector<int> Ids = FormatIds();
    const std::string File = Dir.File("dates.xlsx");
    testsupport::WriteFile(File, Package(Ids));
    int ExitCode = 0;
    // In the filter options 44 is the comma that the parsing below splits at, 1033 asks for US
    // English whatever the machine's locale, and the closing true exports cells as displayed
    // instead of as raw numbers.
    const std::string Output = testsupport::RunCommand(
        "cd " + Dir.Path().string() + " && soffice --headless " +
            testsupport::LibreOfficeProfileArgument(Dir.File("profile")) +
            " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,true'"
            " --outdir " +
            Dir.Path().string() + " " + File + " 2>&1",
        &ExitCode);
    std::string Csv;
    try {
        Csv = testsupport::ReadFile(Dir.File("dates.csv"));
    } catch (const std::runtime_error&) {
        // ReadFile throws when the CSV is missing. Turning that into a failure here puts the
        // converter's own output in the message, and FAIL also leaves the test before the empty
        // text is parsed.
        FAIL() << "LibreOffice made no CSV file: " << Output;
    }

    TsWorkbook Book;
    Book.ReadFromFile(File);
    const TsWorksheet* Sheet = Book.GetWorksheetByIndex(0);
    ASSERT_NE(Sheet, nullptr);
    std::istringstream Lines(Csv);
    std::string Line;
    size_t Row = 0;
    while (std::getline(Lines, Line)) {
        // getline removes only the line feed, so a carriage return would otherwise stay on the
        // text and spoil the comparison.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        // Stops the test if the CSV has more lines than there are ids, before Ids[Row] is read out
        // of range on the next line.
        ASSERT_LT(Row, Ids.size());
        SCOPED_TRACE("format id " + std::to_string(Ids[Row]));
        // Column A holds only the id, so the first comma ends it and the rest of the line is
        // column B.
        const std::string Shown = Line.substr(Line.find(',') + 1);
        // Row and column count from zero, so column 1 is B.
        EXPECT_EQ(Sheet->ReadAsTextAt(static_cast<uint32_t>(Row), 1), Shown);
        ++Row;
    }
    // Catches a CSV with too few lines; an empty one would otherwise pass without a single
    // comparison.
    EXPECT_EQ(Row, Ids.size());
}
