// Guards the three XLS readers against the peers: files written by LibreOffice ("MS Excel 97"),
// gnumeric (excel_biff8, excel_biff7), python3-xlwt and the tests' own BIFF2 generator read
// through the format registry into the same cells, types, values, number formats, rich-text
// runs and merged ranges as python3-xlrd reads from them. The files, the scripts that made them
// and xlrd's dumps lie in tests/spreadsheet/data/xls (make_fixtures.sh and
// make_codepage_fixtures.sh remake them).
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Issue 43: gnumeric's Excel 95 files in the code pages of other languages (its locale's) read
// with the letters xlrd reads, and a file holding an Excel 95 "Book" and an Excel 97 "Workbook"
// stream is read from the newer one (the older holds "?" for every non-Latin letter).
INSTANTIATE_TEST_SUITE_P(
    CodePages, XlsPeerFiles,
    testing::Values(TPeerFile{"codepage_932", sfidBIFF5}, TPeerFile{"codepage_936", sfidBIFF5},
                    TPeerFile{"codepage_949", sfidBIFF5}, TPeerFile{"codepage_950", sfidBIFF5},
                    TPeerFile{"codepage_874", sfidBIFF5}, TPeerFile{"codepage_1250", sfidBIFF5},
                    TPeerFile{"codepage_1251", sfidBIFF5}, TPeerFile{"codepage_1253", sfidBIFF5},
                    TPeerFile{"codepage_1254", sfidBIFF5}, TPeerFile{"codepage_1255", sfidBIFF5},
                    TPeerFile{"codepage_1256", sfidBIFF5}, TPeerFile{"codepage_1257", sfidBIFF5},
                    TPeerFile{"codepage_1258", sfidBIFF5}, TPeerFile{"dual_stream", sfidBIFF8},
                    TPeerFile{"unwritable_sheet_name", sfidBIFF5}),
    [](const testing::TestParamInfo<TPeerFile>& I) { return std::string(I.param.Name); });

namespace {

/// The file's bytes with the id of its CODEPAGE record (0x0042) replaced.
std::string WithCodePage(const std::string& ABytes, uint16_t AId) {
    const std::string Record = std::string("\x42\x00\x02\x00", 4);
    const size_t At = ABytes.find(Record);
    EXPECT_NE(At, std::string::npos);
    std::string Out = ABytes;
    if (At != std::string::npos)
        Out.replace(At + 4, 2, Word(AId));
    return Out;
}

std::vector<std::string> SheetNames(const TsWorkbook& ABook) {
    std::vector<std::string> Names;
    for (int32_t I = 0; I < ABook.GetWorksheetCount(); ++I)
        Names.push_back(ABook.GetWorksheetByIndex(I)->Name());
    return Names;
}

} // namespace

TEST(XlsCodePages, SheetNamedInTheFilesCodePageIsFoundByThatName) {
    const struct {
        const char* File;
        const char* Sheet;
    } Cases[] = {{"codepage_932.xls", "売上表"}, {"codepage_936.xls", "销售表"},
                 {"codepage_949.xls", "매출표"}, {"codepage_950.xls", "銷售表"},
                 {"codepage_874.xls", "ยอดขาย"}, {"codepage_1251.xls", "Продажи"},
                 {"codepage_1255.xls", "מכירות"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.File);
        TsWorkbook Book;
        Book.ReadFromFile(XlsData(Case.File));
        EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{Case.Sheet, "Latin"}));
        EXPECT_NE(Book.GetWorksheetByName(Case.Sheet), nullptr);
        EXPECT_TRUE(Book.GetErrorLog().empty());
    }
}

// A Mac Roman file (id 10000, and the old id 32768) reads as xlrd reads the same bytes; an id no
// converter knows reads as Windows-1252 with a warning, never silently.
TEST(XlsCodePages, MacRomanReadsAsXlrdReadsItAndAnUnknownPageIsWarnedOf) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    testsupport::TempDir Dir;
    const std::string Source = FileText(XlsData("codepage_1250.xls"));
    for (const uint16_t Id : {10000, 32768}) {
        SCOPED_TRACE(Id);
        const std::string File = Dir.File("mac" + std::to_string(Id) + ".xls");
        testsupport::WriteFile(File, WithCodePage(Source, Id));
        int Rc = 0;
        const std::string Expected = testsupport::RunCommand(
            "/usr/bin/python3 " + XlsData("dump_xlrd.py") + " " + File + " 2>&1", &Rc);
        ASSERT_EQ(Rc, 0) << Expected;
        TsWorkbook Book;
        Book.ReadFromFile(File);
        EXPECT_EQ(DumpWorkbookLikeXlrd(Book), Expected);
        EXPECT_TRUE(Book.GetErrorLog().empty());
    }

    const std::string Unknown = Dir.File("unknown.xls");
    testsupport::WriteFile(Unknown, WithCodePage(Source, 1249));
    TsWorkbook Book;
    Book.ReadFromFile(Unknown);
    ASSERT_EQ(Book.GetErrorLog().size(), 1u);
    EXPECT_EQ(Book.GetErrorLog()[0], "The workbook's code page 1249 cannot be read; its texts are "
                                     "read as Windows code page 1252 and may show wrong letters.");
    // "Sprzedaż" in code page 1250 read as 1252.
    EXPECT_EQ(Book.GetWorksheetByIndex(0)->Name(), "Sprzeda\xC2\xBF");
}

// gnumeric writes a sheet name its code page cannot hold as "?" marks, a character refused in
// names given to a sheet here: the workbook still reads, with the names as stored (as xlrd reads
// them), and each sheet can be asked for by that name. A name the workbook cannot have at all
// refuses the file with a message that names the sheet.
TEST(XlsSheetNames, NamesAsStoredAreReadAndANamelessSheetIsNamedInTheRefusal) {
    const std::string File = XlsData("unwritable_sheet_name.xls");
    if (testsupport::HaveProgram("/usr/bin/python3")) {
        int Rc = 0;
        const std::string Names = testsupport::RunCommand(
            "/usr/bin/python3 -c 'import sys, xlrd; "
            "print(\"|\".join(xlrd.open_workbook(sys.argv[1]).sheet_names()))' " +
                File + " 2>&1",
            &Rc);
        if (Rc != 0)
            KESTROVA_SKIP_OR_FAIL_IN_CI("python3-xlrd is not usable: " + Names);
        EXPECT_EQ(Names, "???????|Latin\n");
    }
    TsWorkbook Book;
    Book.ReadFromFile(File);
    EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{"???????", "Latin"}));
    ASSERT_NE(Book.GetWorksheetByName("???????"), nullptr);
    EXPECT_EQ(Book.GetWorksheetByName("???????")->ReadAsTextAt(0, 1), "1.5");
    // Adding a sheet under such a name is still refused.
    EXPECT_THROW(Book.AddWorksheet("a?b"), ESpreadsheetError);

    testsupport::TempDir Dir;
    std::string Bytes = FileText(File);
    // The first sheet's BOUNDSHEET record (0x0085, 14 bytes) with a name length of 0.
    const size_t At = Bytes.find(std::string("\x85\x00\x0E\x00", 4));
    ASSERT_NE(At, std::string::npos);
    ASSERT_EQ(Bytes.substr(At + 10, 8), "\x07???????");
    Bytes[At + 10] = '\0';
    const std::string Nameless = Dir.File("nameless.xls");
    testsupport::WriteFile(Nameless, Bytes);
    TsWorkbook Other;
    try {
        Other.ReadFromFile(Nameless);
        ADD_FAILURE() << "a sheet without a name was read";
    } catch (const ESpreadsheetReadError& Error) {
        EXPECT_EQ(std::string(Error.what()), "\"" + Nameless +
                                                 "\" is not a valid spreadsheet file: sheet 1 of "
                                                 "the workbook has no name");
    }
}
