// Guards the Excel 97-2003 writer where the check takes seconds: LibreOffice's CSV export of
// the sample workbook shows the same cells, and a sheet filled to the format's last row and
// column opens in our reader and in xlrd with exactly those bounds while cells beyond them
// are left out and reported.
#include "spreadsheet/xls/Biff8Writer.h"

#include "tests/common/LibreOfficeProfile.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/OleTestFiles.h"
#include "tests/spreadsheet/XlsWriterTestFiles.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace xlstest;

TEST(BIFF8WriterPeers, LibreOfficeShowsTheSameCellsAsCsv) {
    if (!HaveProgram("soffice"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("LibreOffice is not installed");
    TempDir Dir;
    ExpectSampleCsvFromPeer(Dir, "soffice --headless " +
                                     testsupport::LibreOfficeProfileArgument(Dir.File("profile")) +
                                     " --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 "
                                     "sample.xls");
}

TEST(BIFF8WriterLimits, SheetFilledToTheLastRowAndColumnOpensWithThoseBounds) {
    TempDir Dir;
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("Full");
    for (uint32_t Row = 0; Row < 65536; ++Row)
        Sheet->WriteNumber(Row, 0, Row);
    for (uint32_t Col = 1; Col < 256; ++Col)
        Sheet->WriteText(65535, Col, "c" + std::to_string(Col));
    Sheet->WriteNumber(65536, 0, -1); // beyond the last row
    Sheet->WriteNumber(0, 256, -1);   // beyond the last column
    const std::string File = Dir.File("full.xls");
    Book.WriteToFile(File, sfidBIFF8);
    EXPECT_EQ(Book.GetErrorLog(),
              (std::vector<std::string>{
                  "This workbook contains 65537 rows, but the selected file format does not "
                  "support more than 65536 rows.",
                  "This workbook contains 257 columns, but the selected file format does not "
                  "support more than 256 columns."}));

    // Our own reader sees the same sheet without the cells beyond the limits.
    TsWorkbook In;
    In.ReadFromFile(File);
    TsWorksheet* Read = In.GetWorksheetByIndex(0);
    EXPECT_EQ(Read->GetCellCount(), 65536u + 255u);
    EXPECT_EQ(Read->GetLastRowIndex(), 65535u);
    EXPECT_EQ(Read->GetLastColIndex(), 255u);
    EXPECT_EQ(Read->ReadAsTextAt(65535, 0), "65535");
    EXPECT_EQ(Read->ReadAsTextAt(65535, 255), "c255");

    int Code = -1;
    const std::string Output = oletest::Olefile(Dir, File, "Workbook", Dir.File("stream"), &Code);
    if (Output.find("No module named") != std::string::npos)
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-olefile is not installed");
    ASSERT_EQ(Code, 0) << Output;
    const std::string Script = Dir.File("bounds.py");
    WriteFile(Script, R"(
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(sheet.nrows, sheet.ncols, sheet.cell_value(65535, 0), sheet.cell_value(65535, 255),
      sheet.cell_value(0, 0), sheet.cell_type(0, 255))
)");
    const std::string Bounds =
        RunCommand("/usr/bin/python3 " + Script + " " + File + " 2>&1", &Code);
    if (Bounds.find("No module named") != std::string::npos)
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-xlrd is not installed");
    ASSERT_EQ(Code, 0) << Bounds;
    EXPECT_EQ(Bounds, "65536 256 65535.0 c255 0.0 0\n");
}
