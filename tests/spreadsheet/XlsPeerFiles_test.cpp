// Guards the three XLS readers against the peers: files written by LibreOffice ("MS Excel 97"),
// gnumeric (excel_biff8, excel_biff7), python3-xlwt and the tests' own BIFF2 generator read
// through the format registry into the same cells, types, values, number formats, rich-text
// runs and merged ranges as python3-xlrd reads from them. The files, the scripts that made them
// and xlrd's dumps lie in tests/spreadsheet/data/xls (make_fixtures.sh remakes them).
#include "spreadsheet/model/Workbook.h"
#include "tests/spreadsheet/XlsTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TPeerFile {
    const char* Name;
    TsSpreadFormatID Format;
};

class XlsPeerFiles : public testing::TestWithParam<TPeerFile> {};

} // namespace

TEST_P(XlsPeerFiles, ReadTheCellsThatXlrdReads) {
    const TPeerFile& F = GetParam();
    TsWorkbook Book;
    Book.ReadFromFile(XlsData(std::string(F.Name) + ".xls"));
    EXPECT_EQ(Book.FormatID, F.Format);
    EXPECT_EQ(DumpWorkbookLikeXlrd(Book), FileText(XlsData(std::string(F.Name) + ".xlrd.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, XlsPeerFiles,
    testing::Values(TPeerFile{"libreoffice_biff8", sfidBIFF8},
                    TPeerFile{"libreoffice_biff8_1904", sfidBIFF8},
                    TPeerFile{"gnumeric_biff8", sfidBIFF8},
                    TPeerFile{"gnumeric_biff8_1904", sfidBIFF8}, TPeerFile{"xlwt_biff8", sfidBIFF8},
                    TPeerFile{"xlwt_biff8_1904", sfidBIFF8}, TPeerFile{"gnumeric_biff5", sfidBIFF5},
                    TPeerFile{"gnumeric_biff5_1904", sfidBIFF5}, TPeerFile{"biff2", sfidBIFF2},
                    TPeerFile{"biff2_1904", sfidBIFF2}),
    [](const testing::TestParamInfo<TPeerFile>& I) { return std::string(I.param.Name); });
