// Guards the files of the Excel 97-2003 writer against real readers: xlrd sees the cells,
// number formats, fonts, fills, merged ranges, column widths, hyperlinks and dates of the
// sample workbook; olefile (strict) and olecfinfo accept the container; gnumeric's CSV export
// shows the same cells.
#include "spreadsheet/xls/Biff8Writer.h"

#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/OleTestFiles.h"
#include "tests/spreadsheet/XlsWriterTestFiles.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace xlstest;

namespace {

// Looks at the exit code alone: a missing interpreter and a missing module both give something
// other than 0. Code starts at -1, so a command that could not set it counts as a failure too.
bool HaveXlrd() {
    int Code = -1;
    RunCommand("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1", &Code);
    return Code == 0;
}

// Ends each line with a newline, the last one included, so the expected text has the form of a
// program's output.
std::string Join(const std::vector<std::string>& ALines) {
    std::string Result;
    for (const std::string& Line : ALines)
        Result += Line + "\n";
    return Result;
}

} // namespace

TEST(BIFF8WriterPeers, XlrdReadsCellsFormatsFontsFillsMergesWidthsLinksAndDates) {
    if (!HaveXlrd())
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-xlrd is not installed");
    TempDir Dir;
    // The book is built in memory, saved through the registered writer and read back by xlrd in
    // another process. An error that our own reader and writer share would still show up here.
    TsWorkbook Book;
    BuildSampleBook(Book);
    const std::string File = Dir.File("sample.xls");
    Book.WriteToFile(File, sfidBIFF8);
    int Code = -1;
    const std::string Dump = XlrdDump(Dir, File, &Code);
    ASSERT_EQ(Code, 0) << Dump;

    const auto& Texts = ScriptTexts();
    // Sizes are in the units of the file: font height 200 is 10 points in twentieths, column width
    // 10240 is 40 characters in 256ths. The end of a merged range is one past its last row and
    // column, so "8 10 0 3" covers the rows 8 to 9 and the columns 0 to 2.
    const std::string Expected = Join({
        "datemode 0",
        "sheet 0 Donn\u00e9es 10 4",
        "cell 0 0 0 text Name fmt=General",
        "font 0 0 0 Arial 200 bold=1 italic=0 colour=000000",
        "cell 0 1 0 text " + Texts[0].first + " fmt=General",
        "cell 0 1 1 number 1234.5 fmt=0.00",
        "cell 0 1 2 date 2024-02-29 00:00:00 fmt=yyyy\"-\"mm\"-\"dd",
        "cell 0 2 0 text " + Texts[1].first + " fmt=General",
        "cell 0 2 1 number -7.0 fmt=General",
        "cell 0 2 2 date 1900-03-01 00:00:00 fmt=yyyy\"-\"mm\"-\"dd",
        "cell 0 3 0 text " + Texts[2].first + " fmt=General",
        "cell 0 3 1 number 0.125 fmt=0.000",
        "cell 0 3 2 date 1904-01-01 00:00:00 fmt=yyyy\"-\"mm\"-\"dd",
        "cell 0 4 0 text " + Texts[3].first + " fmt=General",
        "cell 0 4 1 number 1000000.0 fmt=General",
        "cell 0 5 0 text " + Texts[4].first + " fmt=General",
        "cell 0 5 1 number 42.0 fmt=0",
        "cell 0 5 2 date 2038-01-19 00:00:00 fmt=yyyy\"-\"mm\"-\"dd",
        "cell 0 6 0 text " + LongAsciiText() + " fmt=General",
        "cell 0 6 1 text " + LongCjkText() + " fmt=General",
        "cell 0 7 0 text Example fmt=General",
        "cell 0 8 0 text Merged fmt=General",
        "merged 0 8 10 0 3",
        "colwidth 0 0 10240",
        "colwidth 0 3 2432",
        "link 0 7 0 url http://example.com/page None Example Open the example",
        "link 0 7 1 workbook None Second!B2 Second None",
        "sheet 1 Second 6 2",
        "cell 1 0 0 text Styled fmt=General",
        "font 1 0 0 Courier New 240 bold=0 italic=1 colour=FF0000",
        "fill 1 0 0 1 FFFF00",
        "border 1 0 0 bottom 1",
        // xlrd gives no date before March 1900 (Excel's phantom 29 February): the serials.
        "cell 1 1 1 date serial 1.0 fmt=yyyy\"-\"mm\"-\"dd",
        "cell 1 2 1 date serial 59.0 fmt=yyyy\"-\"mm\"-\"dd",
        "cell 1 3 1 date 1904-01-01 12:00:00 fmt=yyyy\"-\"mm\"-\"dd hh:mm",
        "cell 1 4 0 bool 1 fmt=General",
        "cell 1 4 1 error #DIV/0! fmt=General",
        "cell 1 5 0 number 3.14159 fmt=0.0%",
    });
    // On a failure the message holds the expected lines that were not found, followed by the whole
    // dump.
    EXPECT_EQ(MissingLines(Expected, Dump), std::vector<std::string>{}) << Dump;
}

TEST(BIFF8WriterPeers, OlefileAndOlecfinfoAcceptTheContainerAtSmallAndLargeSizes) {
    TempDir Dir;
    // A workbook stream under 4096 bytes lives in the mini stream, a larger one in sectors.
    for (const uint32_t Rows : {1u, 2000u}) {
        SCOPED_TRACE(Rows);
        TsWorkbook Book;
        TsWorksheet* Sheet = Book.AddWorksheet("S");
        // One NUMBER record takes 18 bytes, so 2000 rows give 36,000 bytes of cells alone, far
        // above the 4096-byte limit.
        for (uint32_t Row = 0; Row < Rows; ++Row)
            Sheet->WriteNumber(Row, 0, Row);
        const std::string File = Dir.File("book" + std::to_string(Rows) + ".xls");
        Book.WriteToFile(File, sfidBIFF8);

        int Code = -1;
        const std::string Output =
            oletest::Olefile(Dir, File, "Workbook", Dir.File("stream"), &Code);
        // Has to come before the check of the exit code: a missing module also ends the script
        // with an error, which would then count as a fault of the writer.
        if (Output.find("No module named") != std::string::npos)
            KESTROVA_SKIP_OR_FAIL_IN_CI("python3-olefile is not installed");
        ASSERT_EQ(Code, 0) << Output;
        // The printed size must equal that of the extracted stream, so the directory entry and the
        // sector chain agree.
        EXPECT_EQ(Output, "Workbook " + std::to_string(ReadFile(Dir.File("stream")).size()) + "\n");
        // The last record is EOF (0x000A), so the extracted stream ends where the workbook ends,
        // with no sector padding behind it.
        EXPECT_EQ(Records(ReadFile(Dir.File("stream"))).back().Id, 0x000A);
        if (HaveProgram("olecfinfo")) {
            const std::string Info = RunCommand("olecfinfo " + File + " 2>&1", &Code);
            EXPECT_EQ(Code, 0) << Info;
            EXPECT_NE(Info.find("Workbook"), std::string::npos) << Info;
        }
    }
    // Asked after the loop, so the olefile checks have run at both sizes before a missing
    // olecfinfo can skip the test.
    if (!HaveProgram("olecfinfo"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("olecfinfo (libolecf-utils) is not installed");
}

TEST(BIFF8WriterPeers, GnumericShowsTheSameCellsAsCsv) {
    if (!HaveProgram("ssconvert"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("ssconvert (gnumeric) is not installed");
    TempDir Dir;
    // The command uses bare file names and the same sample workbook as the xlrd test. The options
    // ask for commas and for values as the cells show them, which is what makes the export
    // comparable.
    ExpectSampleCsvFromPeer(Dir, "ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, "
                                 "format=preserve' sample.xls sample.csv");
}
