// LibreOffice reads the "_xHHHH_" escapes of workbook texts as the XLSX reader here does: files
// of python3-xlsxwriter (shared strings, a rich-text run, inline strings, a sheet name), and the
// files of both XLSX writers here, which it reads as the texts that were written. One headless
// run exports every sheet as CSV; skipped when LibreOffice or python3-xlsxwriter is missing.
#include "tests/common/LibreOfficeProfile.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsWriterTestFiles.h"
#include "tests/spreadsheet/XlsxTextTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using xlsxtext::TBookTexts;

namespace {

/// The non-empty fields of a CSV text, by place on sheet ASheet.
void ParseCsv(const std::string& AText, int32_t ASheet, TBookTexts& AInto) {
    const std::vector<std::vector<std::string>> Rows = xlstest::ParseCsv(AText);
    for (uint32_t Row = 0; Row < Rows.size(); ++Row)
        for (uint32_t Col = 0; Col < Rows[Row].size(); ++Col)
            if (!Rows[Row][Col].empty())
                AInto.Cells[{ASheet, Row, Col}] = Rows[Row][Col];
}

/// The texts as LibreOffice keeps them: a text holds paragraphs, so CR LF becomes LF.
TBookTexts AsParagraphs(TBookTexts ABook) {
    for (auto& [Place, Text] : ABook.Cells)
        for (size_t At; (At = Text.find("\r\n")) != std::string::npos;)
            Text.erase(At, 1);
    return ABook;
}

} // namespace

TEST(XlsxTextEscapesPeers, LibreOfficeReadsTheTextsAsTheyReadHere) {
    if (!testsupport::HaveProgram("soffice"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("LibreOffice is not installed");
    testsupport::TempDir Dir;
    const std::string Folder = Dir.Path().string();
    std::string Error;
    auto Given = xlsxtext::WriteWithXlsxwriter(Folder, Error);
    if (Given.empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-xlsxwriter is not usable: " + Error);
    const TBookTexts Written = xlsxtext::WriteBothWays(Folder);
    int Code = -1;
    const std::string Output = testsupport::RunCommand(
        "cd " + Folder + " && soffice --headless " +
            testsupport::LibreOfficeProfileArgument(Folder + "/profile") +
            " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,"
            "false,false,false,-1' shared.xlsx inline.xlsx whole.xlsx streamed.xlsx 2>&1",
        &Code);
    ASSERT_EQ(Code, 0) << Output;
    // Each sheet is exported to "<file>-<sheet name>.csv".
    const auto PeerRead = [&](const std::string& AName, const std::string& ASheet) {
        TBookTexts Book;
        const std::string Csv = Dir.File(AName + "-" + ASheet + ".csv");
        if (!std::filesystem::exists(Csv)) {
            ADD_FAILURE() << "no sheet \"" << ASheet << "\" in LibreOffice's export of " << AName;
            return Book;
        }
        Book.Sheets = {ASheet};
        ParseCsv(testsupport::ReadFile(Csv), 0, Book);
        return Book;
    };
    for (const std::string Name : {"shared", "inline"}) {
        SCOPED_TRACE(Name);
        const TBookTexts Here = xlsxtext::ReadWhole(Dir.File(Name + ".xlsx"));
        ASSERT_EQ(Here.Sheets.size(), 1u);
        EXPECT_EQ(PeerRead(Name, Here.Sheets[0]), AsParagraphs(Here));
        Given[Name].Sheets = Here.Sheets;
        EXPECT_EQ(PeerRead(Name, Here.Sheets[0]), AsParagraphs(Given[Name]));
    }
    for (const std::string Name : {"whole", "streamed"}) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(PeerRead(Name, Written.Sheets[0]), AsParagraphs(Written));
    }
}
