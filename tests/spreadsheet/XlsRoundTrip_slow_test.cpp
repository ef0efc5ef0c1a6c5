// Guards rewritten peer files from the outside: every fixture, from either date system and any
// BIFF version, read and written again as an Excel 97-2003 file shows xlrd the cells, values
// (dates as days, whatever the original date system) and number formats it showed in the
// original. Each case starts python3, hence the slow label.
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsTestSupport.h"
#include "tests/spreadsheet/XlsWriterTestFiles.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class XlsRewritePeer : public testing::TestWithParam<const char*> {};

} // namespace

TEST_P(XlsRewritePeer, XlrdSeesWhatItSawInTheOriginal) {
    int Code = -1;
    RunCommand("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1", &Code);
    if (Code != 0)
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-xlrd is not installed");
    const std::string Name = GetParam();
    TempDir Dir;
    TsWorkbook Original;
    Original.ReadFromFile(XlsData(Name + ".xls"));
    const std::string File = Dir.File("rewritten.xls");
    Original.WriteToFile(File, sfidBIFF8);
    const std::string Peer =
        RunCommand("/usr/bin/python3 " + XlsData("dump_xlrd.py") + " " + File + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Peer;
    EXPECT_EQ(xlstest::CanonicalDump(Peer),
              xlstest::CanonicalDump(FileText(XlsData(Name + ".xlrd.txt"))));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XlsRewritePeer,
                         testing::Values("libreoffice_biff8", "libreoffice_biff8_1904",
                                         "gnumeric_biff8", "gnumeric_biff8_1904", "xlwt_biff8",
                                         "xlwt_biff8_1904", "gnumeric_biff5", "gnumeric_biff5_1904",
                                         "biff2", "biff2_1904"));
