// Guards TOLEStorage on large and heavy inputs: streams that need a DIFAT sector, and the
// Workbook stream of an XLS file saved by LibreOffice.
#include "spreadsheet/cfb/CompoundFileStreams.h"

#include "tests/common/LibreOfficeProfile.h"
#include "tests/spreadsheet/OleTestFiles.h"

#include <gtest/gtest.h>

using namespace testsupport;

// The header has room for 109 FAT sector numbers. The two sizes sit on either side of that limit,
// so one extra byte calls for a 110th FAT sector and with it a DIFAT sector.
TEST(TOLEStorage, StreamsBeyondTheHeaderDifatGetADifatSectorThatOlefileAccepts) {
    TempDir Dir;
    // 109 FAT sectors describe 13952 sectors: 109 FAT, 1 directory and 13842 of content.
    const size_t Fits = 13842 * 512;
    for (size_t Size : {Fits, Fits + 1}) {
        SCOPED_TRACE(Size);
        const std::string Bytes = oletest::Content(Size);
        const std::string File = oletest::CompoundFile(Bytes);
        const bool Difat = Size > Fits;
        EXPECT_EQ(oletest::Get32(File, 72), Difat ? 1u : 0u);
        EXPECT_EQ(oletest::Get32(File, 68), Difat ? 13952u : 0xFFFFFFFEu);
        EXPECT_EQ(oletest::Get32(File, 44), Difat ? 110u : 109u);
        // Fits + 1 needs 13843 content sectors, 110 FAT, 1 directory and 1 DIFAT sector: 13955 in
        // all, numbered 0 to 13954. That is why the file ends where sector 13955 would start.
        if (Difat) {
            // The DIFAT sector names the FAT sector after it and ends its chain.
            EXPECT_EQ(oletest::Get32(File, oletest::Sector(13952)), 13953u);
            EXPECT_EQ(oletest::Get32(File, oletest::Sector(13952) + 4), 0xFFFFFFFFu);
            EXPECT_EQ(oletest::Get32(File, oletest::Sector(13952) + 508), 0xFFFFFFFEu);
            EXPECT_EQ(File.size(), oletest::Sector(13955));
        }
        EXPECT_EQ(oletest::ReadStream(File), Bytes);
        WriteFile(Dir.File("big.xls"), File);
        int Code = -1;
        const std::string Output =
            oletest::Olefile(Dir, Dir.File("big.xls"), "Workbook", Dir.File("stream"), &Code);
        ASSERT_EQ(Code, 0) << Output;
        // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of about 7 MB.
        EXPECT_TRUE(ReadFile(Dir.File("stream")) == Bytes);
    }
}

TEST(TOLEStorage, ReadsTheWorkbookStreamOfALibreOfficeFileLikeOlefile) {
    if (!HaveProgram("soffice"))
        GTEST_SKIP() << "LibreOffice is not installed";
    TempDir Dir;
    std::string Csv = "id,name,amount\n";
    // 500 rows are meant to push the Workbook stream past 4096 bytes and into regular sectors; the
    // size assertion below confirms it.
    for (int Row = 1; Row <= 500; ++Row)
        Csv += std::to_string(Row) + ",name " + std::to_string(Row) + "," +
               std::to_string(Row * 2.5) + "\n";
    WriteFile(Dir.File("book.csv"), Csv);
    int Code = -1;
    // The command changes into the temporary folder because the converter writes book.xls to its
    // working directory. Its output is discarded, so the exit code and the file are all the test
    // has to go on.
    RunCommand("cd " + Dir.Path().string() + " && soffice " +
                   testsupport::LibreOfficeProfileArgument(Dir.File("profile")) +
                   " --headless --convert-to xls:\"MS Excel 97\" book.csv >/dev/null 2>&1",
               &Code);
    ASSERT_EQ(Code, 0);
    const std::string Output =
        oletest::Olefile(Dir, Dir.File("book.xls"), "Workbook", Dir.File("stream"), &Code);
    ASSERT_EQ(Code, 0) << Output;
    const std::string Expected = ReadFile(Dir.File("stream"));
    ASSERT_GT(Expected.size(), 4096u);
    EXPECT_TRUE(oletest::ReadStream(ReadFile(Dir.File("book.xls"))) == Expected);
}
