// LibreOffice opens a written XLSX file and exports the expected texts of its first sheet as
// CSV (one headless run; skipped when LibreOffice is missing).
#include "spreadsheet/xlsx/XlsxWriter.h"

#include "spreadsheet/model/Workbook.h"
#include "tests/common/LibreOfficeProfile.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsxWriterFixture.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::HaveProgram;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;

TEST(XlsxWriterPeers, LibreOfficeConvertsItToTheExpectedCsv) {
    if (!HaveProgram("soffice"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("LibreOffice is not installed");
    TempDir Dir;
    TsWorkbook Book;
    xlsxfixture::FillShowcase(Book);
    Book.WriteToFile(Dir.File("showcase.xlsx"), sfidOOXML, true);
    int Code = -1;
    const std::string Output = RunCommand(
        "cd " + Dir.Path().string() + " && soffice --headless " +
            testsupport::LibreOfficeProfileArgument(Dir.File("profile")) +
            " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' showcase.xlsx 2>&1",
        &Code);
    ASSERT_EQ(Code, 0) << Output;
    // In UTF-8, texts as shown: the date and the three decimals come from the number formats;
    // LibreOffice writes every line break inside a text as LF.
    EXPECT_EQ(ReadFile(Dir.File("showcase.csv")), "Name,Amount,When\n"
                                                  "Caf\xC3\xA9 & <Bar>,0.1,2000-01-02 12:00\n"
                                                  "  two spaces,0.333,\n"
                                                  "\"line one\nline two\",-1234.5,\n"
                                                  ",1E+020,\n"
                                                  ",TRUE,\n"
                                                  ",#DIV/0!,\n"
                                                  "AT&amp;T,\"crlf\nend\",\n"
                                                  "hatched,,\n"
                                                  "merged,,\n"
                                                  ",,\n"
                                                  "site,,\n"
                                                  "inside,,\n");
}
