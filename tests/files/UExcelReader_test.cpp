// Guards the spreadsheet source and its workbook wrapper: the sheet list, row counts and first
// rows gathered per open, the header guess, the sheet choice with its "$" forms and messages,
// records of one sheet and of all sheets (a sheet that does not fit the first sheet's columns is
// rejected row by row, never loaded or dropped silently), positioning, and the workbook's noted
// problems reaching the run's log as warnings.
#include "files/sheet/UExcelReader.h"
#include "files/sheet/USpsExcelObject.h"

#include "platform/base/Error.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/Workbook.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"
#include "tests/common/TestSupport.h"
#include "tests/files/SpreadsheetFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sheettest::ErrorText;
using sheettest::TBook;
using testsupport::TempDir;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

class ExcelReaderTest : public ::testing::Test {
protected:
    void SetUp() override { sheettest::LineFormat(); }

    std::string Book(const std::string& Name, const TBook& Sheets) {
        const std::string File = Dir.File(Name);
        sheettest::WriteBook(File, Sheets);
        return File;
    }

    /// Opens the reader on the file and reads every record: the values of each, with the
    /// position text and the fault of the record as two more values.
    static TRows ReadAll(TExcelReader& Reader) {
        Reader.Open();
        TRows Rows;
        if (Reader.GetRecordCount() > 0)
            Reader.GotoIndex(0);
        while (Reader.HasNext()) {
            Reader.Next();
            std::vector<std::string> Values;
            for (int Col = 0; Col < Reader.GetColumnCount(); ++Col)
                Values.push_back(Reader.GetValue(Col));
            Values.push_back(Reader.GetPositionText());
            Values.push_back(Reader.GetRecordFault().empty() ? "ok" : "rejected");
            Rows.push_back(Values);
        }
        return Rows;
    }

    std::vector<std::string> Columns(TExcelReader& Reader) {
        std::vector<std::string> Names;
        for (int Col = 0; Col < Reader.GetColumnCount(); ++Col)
            Names.push_back(Reader.GetColumnName(Col));
        return Names;
    }

    TempDir Dir;
};

// --- Workbook wrapper --------------------------------------------------------------------------

TEST_F(ExcelReaderTest, WrapperListsEverySheetWithRowCountsAndFirstRowsAsWideAsTheSheet) {
    const std::string File =
        Book("three.kst", {{"First", {{"Code", "CustomerID"}, {"#1", "a"}}},
                           {"Empty", {}},
                           {"Wide", {{"A", "B", "C"}, {}, {}, {}, {}, {"", "", "", "", "", "F"}}}});
    TSpsExcelObject Object;
    Object.OpenFile(File);
    EXPECT_EQ(Object.GetSheetNames(), (std::vector<std::string>{"First", "Empty", "Wide"}));
    EXPECT_EQ(Object.GetTotalRowCount(), 2 + 0 + 6);

    Object.SetSheetIndex(1);
    EXPECT_EQ(Object.GetSheetName(), "Empty");
    EXPECT_EQ(Object.GetRowCount(), 0);
    EXPECT_EQ(Object.GetFirstRow(), (std::vector<std::string>{""}));

    Object.SetSheetIndex(2);
    EXPECT_EQ(Object.GetRowCount(), 6);
    EXPECT_EQ(Object.GetFirstRow(), (std::vector<std::string>{"A", "B", "C", "", "", ""}));
    EXPECT_EQ(Object.GetCellText(6, 6), "F");
    EXPECT_EQ(Object.GetCellText(1, 1), "A");
    EXPECT_EQ(Object.GetCellText(2, 1), "");

    // A reopen keeps the current sheet.
    Object.OpenFile(File);
    EXPECT_EQ(Object.GetSheetIndex(), 2);
    EXPECT_EQ(Object.GetSheetName(), "Wide");

    Object.SetSheetIndex(3);
    EXPECT_EQ(ErrorText([&] { Object.GetSheetName(); }), "List index out of bounds (3)");
    EXPECT_EQ(ErrorText([&] { Object.GetCellText(1, 1); }), "List index out of bounds (3)");
}

TEST_F(ExcelReaderTest, HeaderGuessLooksForIdNameOrDateAtTheEndOfAFirstRowText) {
    const struct {
        std::vector<std::string> FirstRow;
        bool Header;
    } Cases[] = {
        {{"Code", "CustomerID"}, true},
        {{"Code", "Amount"}, false},
        {{"#1", "#2"}, false},
        {{"UserId"}, true},
        {{"FIRST_NAME"}, true},
        {{"Birth Date"}, true},
        {{"Identifier", "Names"}, false},
        {{"name1"}, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.FirstRow.front());
        const std::string File = Book("guess.kst", {{"S", {Case.FirstRow}}});
        TSpsExcelObject Object;
        Object.OpenFile(File);
        EXPECT_EQ(Object.GuessHasHeader(), Case.Header);
    }
}

// A sheet whose first row names its columns in words the name rule does not know ("QTY") is still
// guessed to have a header when a number stands under a name in the second row.
TEST_F(ExcelReaderTest, NamesOverFiguresAreAHeader) {
    const struct {
        const char* Name;
        TRows Rows;
        bool Header;
    } Cases[] = {
        {"names over figures", {{"ITEM", "QTY"}, {"pen", "5"}, {"ink", "QTY"}}, true},
        {"text over text", {{"ITEM", "COLOUR"}, {"pen", "red"}}, false},
        {"a number in the first row", {{"ITEM", "2024"}, {"pen", "5"}}, false},
        {"one row only", {{"ITEM", "QTY"}}, false},
        {"the name rule alone", {{"ITEM_ID"}, {"x"}}, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string File = Book(std::string(Case.Name) + ".kst", {{"S", Case.Rows}});
        TExcelReader Reader;
        Reader.LoadFile(File);
        Reader.SelectSheet("S");
        EXPECT_EQ(Reader.GuessHasHeader(), Case.Header);
    }
}

TEST_F(ExcelReaderTest, WorkbookErrorsPassUnchangedAndNotedProblemsBecomeWarnings) {
    TMemoryLogAppender Log;
    TLog::GetLogger().AddAppender(&Log);
    const std::string Noted = Dir.File("noted.kst");
    WriteFile(Noted, "KSHEET\nS\tData\nT\t0\t0\tID\nW\tA cell style could not be read.\n");
    TSpsExcelObject Object;
    Object.OpenFile(Noted);
    EXPECT_NE(Log.GetText().find("[warn]\t" + Noted + ": A cell style could not be read."),
              std::string::npos)
        << Log.GetText();

    const std::string Missing = Dir.File("missing.xlsx");
    EXPECT_EQ(ErrorText([&] { Object.OpenFile(Missing); }), "File \"" + Missing + "\" not found.");
    EXPECT_TRUE(Object.GetSheetNames().empty());
    const std::string Junk = Dir.File("junk.kst");
    WriteFile(Junk, "KSHEET\nS\t\n");
    EXPECT_EQ(ErrorText([&] { Object.OpenFile(Junk); }),
              "\"" + Junk +
                  "\" is not a valid spreadsheet file: \"\" is not a valid worksheet name.");
    EXPECT_TRUE(Object.GetSheetNames().empty());
    TLog::GetLogger().RemoveAppender(&Log);
}

// --- Sheet choice ------------------------------------------------------------------------------

TEST_F(ExcelReaderTest, SheetSettingFindsTheSheetIgnoringCaseAndTheDollarForms) {
    const std::string File = Book("sheets.kst", {{"Sheet1", {{"a"}, {"#1"}}},
                                                 {"Sheet2", {{"b"}, {"#2"}}},
                                                 {"Data", {{"c"}, {"#3"}}},
                                                 {"Old$", {{"d"}, {"#4"}}}});
    const struct {
        std::string Setting, Sheet, Column;
    } Cases[] = {
        {"sheet2", "Sheet2", "b"}, {"", "Sheet1", "a"},   {"Data$", "Data", "c"},
        {"Old", "Old$", "d"},      {"DATA", "Data", "c"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Setting);
        TExcelReader Reader;
        Reader.SetFileName(File);
        Reader.SetSheetName(Case.Setting);
        Reader.SetHasHeader(true);
        Reader.Open();
        EXPECT_EQ(Reader.GetSheetName(), Case.Sheet);
        EXPECT_EQ(Reader.GetDesc(), "From File: " + File + " Sheet " + Case.Sheet);
        EXPECT_EQ(Columns(Reader), (std::vector<std::string>{Case.Column}));
    }

    // Every sheet and the sheet called All are told apart in the run's description.
    {
        const std::string Both =
            Book("all.kst", {{"All", {{"a"}, {"#1"}}}, {"B", {{"a"}, {"#2"}}}});
        for (const bool Named : {false, true}) {
            SCOPED_TRACE(Named ? "the sheet called All" : "every sheet");
            TExcelReader Reader;
            Reader.SetFileName(Both);
            Reader.SetSheetName("All");
            Reader.SetSheetNamed(Named);
            Reader.SetHasHeader(true);
            Reader.Open();
            EXPECT_EQ(Reader.GetDesc(),
                      "From File: " + Both + (Named ? " Sheet 'All'" : " Sheet All"));
        }
    }

    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetSheetName("Missing");
    EXPECT_EQ(ErrorText([&] { Reader.Open(); }),
              "No Sheet \"Missing\" in " + File + ": the key Sheet names no sheet of the workbook");
    EXPECT_TRUE(Reader.SheetExists("DATA"));
    EXPECT_FALSE(Reader.SheetExists("Data$"));
    Reader.SelectFirstSheet();
    EXPECT_EQ(Reader.GetSheetName(), "Sheet1");
}

TEST_F(ExcelReaderTest, FileAndWorkbookFaultsNameTheFile) {
    TExcelReader Reader;
    const std::string Missing = Dir.File("none.xlsx");
    EXPECT_EQ(ErrorText([&] { Reader.SetFileName(Missing); }), "Can not find file: " + Missing);
    const std::string Empty = Dir.File("empty.xlsx");
    WriteFile(Empty, "");
    EXPECT_EQ(ErrorText([&] { Reader.SetFileName(Empty); }), "The file is empty: " + Empty);
}

// --- Records -----------------------------------------------------------------------------------

TEST_F(ExcelReaderTest, OneSheetGivesItsRowsAfterTheHeaderAsDisplayTexts) {
    TRows Rows = {{"ID", "NAME", "", "", "", ""}};
    for (int Row = 1; Row <= 10; ++Row)
        Rows.push_back({"#" + std::to_string(Row), "n" + std::to_string(Row)});
    Rows[4].resize(6);
    Rows[4][5] = "far";
    const std::string File = Book("one.kst", {{"Orders", Rows}});
    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetHasHeader(true);
    Reader.SetSheetName("orders");
    const TRows Read = ReadAll(Reader);
    EXPECT_EQ(Columns(Reader), (std::vector<std::string>{"ID", "NAME", "", "", "", ""}));
    ASSERT_EQ(Reader.GetRecordCount(), 10);
    ASSERT_EQ(Read.size(), 10u);
    EXPECT_EQ(Read[0],
              (std::vector<std::string>{"1", "n1", "", "", "", "", " Sheet Orders Row 2", "ok"}));
    EXPECT_EQ(Read[3][5], "far");
    EXPECT_EQ(Read[9][6], " Sheet Orders Row 11");

    // Without a header the first row is a record too, and still names the columns.
    Reader.SetHasHeader(false);
    const TRows All = ReadAll(Reader);
    ASSERT_EQ(All.size(), 11u);
    EXPECT_EQ(All[0][0], "ID");
    EXPECT_EQ(All[0][6], " Sheet Orders Row 1");
    EXPECT_EQ(Columns(Reader).front(), "ID");

    // Positioning skips records; past the end it names the index and the count.
    Reader.SetHasHeader(true);
    Reader.Open();
    Reader.GotoIndex(7);
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(1), "n8");
    EXPECT_EQ(ErrorText([&] { Reader.GotoIndex(10); }), "Index out range. Index: 10, Total: 10");
}

TEST_F(ExcelReaderTest, XlsDurationsReadAsHoursPastADayOrAsShownWhereAColumnAsks) {
    const std::string File = Dir.File("spans.xls");
    WriteFile(Dir.File("spans.py"),
              "import sys, xlwt\nwb = xlwt.Workbook()\nws = wb.add_sheet('S')\n"
              "span = xlwt.easyxf(num_format_str='[h]:mm')\n"
              "for col in (0, 1):\n"
              "    ws.write(0, col, 'SPAN')\n"
              "    ws.write(1, col, 1.5, span)\n"
              "    ws.write(2, col, -0.25, span)\n"
              "wb.save(sys.argv[1])\n");
    int Exit = -1;
    const std::string Output = testsupport::RunCommand(
        "/usr/bin/python3 '" + Dir.File("spans.py") + "' '" + File + "' 2>&1", &Exit);
    ASSERT_EQ(Exit, 0) << "python3-xlwt writes the workbook: " << Output;
    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetHasHeader(true);
    Reader.Open();
    Reader.SetShownTextColumns({false, true});
    Reader.GotoIndex(0);
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(0), "36:00:00");
    EXPECT_EQ(Reader.GetValue(1), "36:00");
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(0), "-06:00:00");
}

TEST_F(ExcelReaderTest, HeaderOnlySheetHasNoRecordAndAnEmptySheetIsRefused) {
    const std::string File = Book("small.kst", {{"Head", {{"ID", "NAME"}}}, {"Blank", {}}});
    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetHasHeader(true);
    Reader.SetSheetName("Head");
    EXPECT_TRUE(ReadAll(Reader).empty());
    EXPECT_EQ(ErrorText([&] { Reader.GotoIndex(0); }), "Index out range. Index: 0, Total: 0");

    // Without a value a sheet has no row, as an empty file has none: read as one blank row it
    // would load a row of NULLs.
    Reader.SetHasHeader(false);
    Reader.SetSheetName("Blank");
    EXPECT_EQ(ErrorText([&] { ReadAll(Reader); }),
              "The sheet \"Blank\" of " + File + " is empty: it holds no value to load.");
}

TEST_F(ExcelReaderTest, AllSheetsReadsEverySheetInTurnWithoutTheirHeaders) {
    const std::string File =
        Book("all.kst", {{"Jan", {{"ID", "V"}, {"#1", "a"}, {"#2", "b"}, {"#3", "c"}, {"#4", "d"}}},
                         {"Feb", {{"ID", "V"}}},
                         {"Mar", {{"ID", "V"}, {"#5", "e"}, {"#6", "f"}, {"#7", "g"}}}});
    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetHasHeader(true);
    Reader.SetSheetName("all");
    const TRows Read = ReadAll(Reader);
    EXPECT_EQ(Reader.GetRecordCount(), 7);
    EXPECT_EQ(Reader.GetSheetName(), "all");
    ASSERT_EQ(Read.size(), 7u);
    EXPECT_EQ(Read[3], (std::vector<std::string>{"4", "d", " Sheet Jan Row 5", "ok"}));
    EXPECT_EQ(Read[4], (std::vector<std::string>{"5", "e", " Sheet Mar Row 2", "ok"}));
    EXPECT_EQ(Read[6][2], " Sheet Mar Row 4");
    EXPECT_EQ(Reader.GetReadNotice(),
              "The sheets of " + File + ": loaded Jan, Mar; passed over, without rows: Feb.");

    // Positioning goes over whole sheets and the empty one.
    Reader.Open();
    Reader.GotoIndex(4);
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(1), "e");
    EXPECT_EQ(Reader.GetPositionText(), " Sheet Mar Row 2");
    Reader.GotoIndex(3);
    Reader.Next();
    EXPECT_EQ(Reader.GetPositionText(), " Sheet Jan Row 5");
}

// A sheet narrower than the first used to end the reading after its first record, and the run
// still said it succeeded: its rows are now read and rejected with the reason, and the sheets
// after it are read as usual. With a header each sheet's columns are found by their names, so a
// sheet with a column more still gives the first sheet's columns.
TEST_F(ExcelReaderTest, AllSheetsRejectsTheRowsOfASheetThatDoesNotFitAndReadsOn) {
    const std::string File =
        Book("misfit.kst", {{"Jan", {{"ID", "V", "W"}, {"#1", "a", "x"}}},
                            {"Feb", {{"ID", "V"}, {"#2", "b"}, {"#3", "c"}}},
                            {"Mar", {{"W", "Extra", "ID", "V"}, {"y", "lost?", "#4", "d"}}},
                            {"Apr", {{"ID", "V", "W"}, {"#5", "e", "z"}}}});
    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetHasHeader(true);
    Reader.SetSheetName("ALL");
    const TRows Read = ReadAll(Reader);
    EXPECT_EQ(Read, (TRows{{"1", "a", "x", " Sheet Jan Row 2", "ok"},
                           {"2", "b", "", " Sheet Feb Row 2", "rejected"},
                           {"3", "c", "", " Sheet Feb Row 3", "rejected"},
                           {"4", "d", "y", " Sheet Mar Row 2", "ok"},
                           {"5", "e", "z", " Sheet Apr Row 2", "ok"}}));
    EXPECT_EQ(Reader.GetRecordCount(), 5);
    EXPECT_EQ(Reader.GetReadNotice(),
              "The sheets of " + File + ": loaded Jan, Feb, Mar, Apr. 2 rows of " + File +
                  " (sheets Feb) were rejected: those sheets do not have the columns of the "
                  "first sheet.");

    // The rejected row carries its own cells and the reason; its position names its sheet.
    Reader.Open();
    Reader.GotoIndex(1);
    Reader.Next();
    EXPECT_EQ(Reader.GetRecordValues(), (std::vector<std::string>{"2", "b"}));
    EXPECT_EQ(Reader.GetRecordFault(),
              "sheet Feb, row 2: the sheet has no column W of the first sheet Jan (it has ID, V), "
              "so its rows do not fit the columns");
    EXPECT_EQ(Reader.GetRowPosition().Place, "sheet Feb, row 2");
}

/// An XLSX package of one sheet "Data" with the given rows and shared texts.
std::string XlsxPackage(const std::string& Rows, const std::string& Shared) {
    const std::string Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    ZipWriter W;
    W.AddEntry("xl/workbook.xml", "<workbook " + Ns +
                                      "><sheets><sheet name=\"Data\" sheetId=\"1\"/></sheets>"
                                      "</workbook>");
    W.AddEntry("xl/sharedStrings.xml", "<sst " + Ns + ">" + Shared + "</sst>");
    W.AddEntry("xl/worksheets/sheet1.xml",
               "<worksheet " + Ns + "><sheetData>" + Rows + "</sheetData></worksheet>");
    return W.Finish();
}

TEST_F(ExcelReaderTest, ARowWithACellTheFileDamagedIsRejectedNamingSheetAndCell) {
    const std::string File = Dir.File("damaged.xlsx");
    WriteFile(File, XlsxPackage("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
                                "<c r=\"B1\" t=\"s\"><v>7</v></c></row>"
                                "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>0</v>"
                                "</c></row>"
                                "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\" t=\"s\"><v>9</v>"
                                "</c></row>"
                                "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"B4\" t=\"s\"><v>0</v>"
                                "</c></row>",
                                "<si><t>kept</t></si>"));
    TMemoryLogAppender Appender;
    TLog::GetLogger().AddAppender(&Appender);
    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetHasHeader(true);
    const TRows Read = ReadAll(Reader);
    TLog::GetLogger().RemoveAppender(&Appender);
    // Loaded with the cell empty, the row would look whole: it is rejected instead.
    EXPECT_EQ(Read, (TRows{{"1", "kept", " Sheet Data Row 2", "ok"},
                           {"2", "", " Sheet Data Row 3", "rejected"},
                           {"3", "kept", " Sheet Data Row 4", "ok"}}));
    Reader.GotoIndex(1);
    Reader.Next();
    EXPECT_EQ(Reader.GetRecordFault(),
              "sheet Data, row 3: cell B3: shared text 9 does not exist (the file has 1)");
    // The damaged header names no record: the run's notice tells it.
    EXPECT_EQ(Reader.GetReadNotice(),
              "The header row of sheet Data of " + File +
                  " is damaged (cell B1: shared text 7 does not exist (the file has 1)); its "
                  "column names are left empty there.");
    // Told through the rows, not as warnings of the load as well.
    for (const std::string& Line : Appender.Lines)
        EXPECT_EQ(Line.find("shared text"), std::string::npos) << Line;
}

// A formula saved without its result (as openpyxl saves one) would load as an empty cell: its row
// is refused naming the cell. A result saved with it, an empty text result included, is read.
TEST_F(ExcelReaderTest, AFormulaSavedWithoutItsResultRejectsItsRow) {
    const std::string File = Dir.File("formulas.xlsx");
    WriteFile(File,
              XlsxPackage("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
                          "<c r=\"B1\" t=\"inlineStr\"><is><t>V</t></is></c></row>"
                          "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f>1+1</f><v>2</v>"
                          "</c></row>"
                          "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><f>1+1</f><v></v>"
                          "</c></row>"
                          "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"B4\"><f>1+1</f></c></row>"
                          "<row r=\"5\"><c r=\"A5\"><v>4</v></c><c r=\"B5\" t=\"str\"><f>\"\"</f>"
                          "<v></v></c></row>"
                          "<row r=\"6\"><c r=\"A6\"><v>5</v></c><c r=\"B6\" t=\"e\"><f>1/0</f>"
                          "</c></row>",
                          ""));
    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetHasHeader(true);
    EXPECT_EQ(ReadAll(Reader), (TRows{{"1", "2", " Sheet Data Row 2", "ok"},
                                      {"2", "", " Sheet Data Row 3", "rejected"},
                                      {"3", "", " Sheet Data Row 4", "rejected"},
                                      {"4", "", " Sheet Data Row 5", "ok"},
                                      {"5", "", " Sheet Data Row 6", "rejected"}}));
    Reader.GotoIndex(1);
    Reader.Next();
    EXPECT_EQ(Reader.GetRecordFault(),
              "sheet Data, row 3: cell B3: it holds a formula saved without the value it computes "
              "(opening and saving the workbook in a spreadsheet program computes it)");
}

TEST_F(ExcelReaderTest, TheWorkbookIsReadOnceWhileTheFileStaysAsItWas) {
    const std::string File = Dir.File("once.xlsx");
    WriteFile(File, XlsxPackage("<row><c><v>1</v></c></row><row><c><v>2</v></c></row>", ""));
    TExcelReader Reader;
    int Reads = 0;
    Reader.ExcelObject().Workbook().OnOpenWorkbook = [&Reads](TsWorkbook*) { ++Reads; };
    Reader.SetFileName(File);
    // The setting-up, the open for the columns and the open to convert.
    ASSERT_TRUE(Reader.SheetExists("data"));
    Reader.SetSheetName("Data");
    Reader.Open();
    Reader.Open();
    EXPECT_EQ(Reads, 1);
    EXPECT_EQ(Reader.GetRecordCount(), 2);
    // A file written anew is read anew.
    WriteFile(File, XlsxPackage("<row><c><v>1</v></c></row><row><c><v>2</v></c></row>"
                                "<row><c><v>3</v></c></row>",
                                ""));
    Reader.Open();
    EXPECT_EQ(Reads, 2);
    EXPECT_EQ(Reader.GetRecordCount(), 3);
}

TEST_F(ExcelReaderTest, WorkbookWithoutSheetsIsReportedByName) {
    // The model refuses to write a workbook without sheets, so the line format stands in.
    const std::string File = Dir.File("nosheet.kst");
    WriteFile(File, "KSHEET\n");
    TExcelReader Reader;
    Reader.SetFileName(File);
    EXPECT_EQ(ErrorText([&] { Reader.Open(); }), "No sheet in " + File);
    EXPECT_EQ(ErrorText([&] { Reader.SelectFirstSheet(); }), "List index out of bounds (0)");
}

} // namespace

// Issue 43: a sheet named in the code page of an Excel 95 file (gnumeric's, Shift-JIS) is chosen
// by its name, and its texts read as the letters that were written.
TEST_F(ExcelReaderTest, SheetNamedInAnExcel95CodePageIsChosenByItsName) {
    const std::string File =
        std::string(KESTROVA_SOURCE_DIR) + "/tests/spreadsheet/data/xls/codepage_932.xls";
    TExcelReader Reader;
    Reader.SetFileName(File);
    Reader.SetSheetName("売上表");
    Reader.SetHasHeader(true);
    const TRows Rows = ReadAll(Reader);
    EXPECT_EQ(Reader.GetSheetName(), "売上表");
    EXPECT_EQ(Columns(Reader), (std::vector<std::string>{"日本語のテキスト", "1.5"}));
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0],
              (std::vector<std::string>{"カタカナとひらがな", "3", " Sheet 売上表 Row 2", "ok"}));
    EXPECT_EQ(Rows[2][0], "ＡＢＣ全角");
}

namespace {

/// A sheet "S" of ID and a date column V whose serials reach past the days a date can hold,
/// written by the peer of the kind given (openpyxl or xlwt).
const char* ExcelDateRangeBookScript = R"(
import sys
kind, path = sys.argv[1], sys.argv[2]
serials = [-700000, 2958466, 2958465, 45000.5]
if kind == 'xlsx':
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = 'S'
    sheet.append(['ID', 'V'])
    for i, v in enumerate(serials, 1):
        sheet.append([i, v])
        sheet.cell(i + 1, 2).number_format = 'yyyy-mm-dd hh:mm:ss'
    book.save(path)
else:
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet('S')
    style = xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm:ss')
    sheet.write(0, 0, 'ID')
    sheet.write(0, 1, 'V')
    for i, v in enumerate(serials, 1):
        sheet.write(i, 0, i)
        sheet.write(i, 1, v, style)
    book.save(path)
)";

/// Rows of a workbook kind ("xlsx" or "xls") whose book a peer writes.
class ExcelPeerBookTest : public ::testing::TestWithParam<const char*> {
protected:
    /// The book Script (python; arguments: the kind, the path) writes for this row's kind.
    std::string PeerBook(const char* Script, const std::string& Stem) {
        const std::string Book = Dir.File(Stem + "." + GetParam());
        testsupport::WriteFile(Dir.File("make.py"), Script);
        int Code = -1;
        const std::string Said = testsupport::RunCommand(
            "/usr/bin/python3 '" + Dir.File("make.py") + "' " + GetParam() + " '" + Book + "' 2>&1",
            &Code);
        EXPECT_EQ(Code, 0) << Said;
        return Book;
    }
    TempDir Dir;
};

class ExcelDateRangeTest : public ExcelPeerBookTest {};

} // namespace

// A date serial before 0001-01-01 or past 9999-12-31 names no day a reader shows (openpyxl and
// xlrd call it out of range): its row is refused naming the cell, never loaded as another day.
TEST_P(ExcelDateRangeTest, ADateSerialPastTheDaysADateHoldsRefusesItsRow) {
    const std::string Book = PeerBook(ExcelDateRangeBookScript, "range");
    ASSERT_FALSE(HasFailure());
    TExcelReader Reader;
    Reader.SetFileName(Book);
    Reader.SetHasHeader(true);
    Reader.Open();
    Reader.GotoIndex(0);
    std::vector<std::string> Faults;
    while (Reader.HasNext()) {
        Reader.Next();
        Faults.push_back(Reader.GetRecordFault());
    }
    Reader.Close();
    EXPECT_EQ(Faults, (std::vector<std::string>{
                          "sheet S, row 2: cell B2: the date serial -700000 falls outside the "
                          "days 0001-01-01 to 9999-12-31 a date can hold",
                          "sheet S, row 3: cell B3: the date serial 2958466 falls outside the "
                          "days 0001-01-01 to 9999-12-31 a date can hold",
                          "", ""}));
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ExcelDateRangeTest, ::testing::Values("xlsx", "xls"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });

namespace {

// A workbook of a sheet of values, a chart sheet drawn from it and a sheet without any value:
// openpyxl writes the chart sheet of an XLSX; xlwt writes the XLS, whose sheet Chart1 is then
// listed as a chart sheet (the sheet type of its BOUNDSHEET record, 2), as a chart sheet is. A
// book named "chartfirst" or "blankfirst" lists that sheet first.
const char* ExcelChartSheetBookScript = R"(
import sys, os
kind, path = sys.argv[1], sys.argv[2]
stem = os.path.basename(path).split('.')[0]
order = {'chartfirst': ['Chart1', 'Data', 'Blank'], 'blankfirst': ['Blank', 'Data', 'Chart1']}
order = order.get(stem, ['Data', 'Chart1', 'Blank'])
if kind == 'xlsx':
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    book = openpyxl.Workbook()
    data = book.active
    data.title = 'Data'
    for row in (['ID', 'N'], [1, 5], [2, 7]):
        data.append(row)
    chart = BarChart()
    chart.add_data(Reference(data, min_col=2, min_row=1, max_row=3), titles_from_data=True)
    book.create_chartsheet('Chart1').add_chart(chart)
    book.create_sheet('Blank')
    book._sheets.sort(key=lambda sheet: order.index(sheet.title))
    book.active = 0
    book.save(path)
else:
    import xlwt
    book = xlwt.Workbook()
    for name in order:
        sheet = book.add_sheet(name)
        if name == 'Data':
            sheet.write(0, 0, 'ID')
            sheet.write(1, 0, 1)
    book.save(path)
    raw = bytearray(open(path, 'rb').read())
    at = raw.find(b'\x06\x00Chart1')
    assert at > 0 and raw.find(b'\x06\x00Chart1', at + 1) < 0
    raw[at - 1] = 2
    open(path, 'wb').write(raw)
)";

class ExcelChartSheetTest : public ExcelPeerBookTest {};

} // namespace

// A chart sheet chosen by name holds no cells: said as what it is, naming the sheet and the file,
// where it was told to be empty as a sheet without values is; the sheet of values beside it reads.
TEST_P(ExcelChartSheetTest, AChartSheetIsSaidToBeOneAndAnEmptySheetToBeEmpty) {
    const std::string Book = PeerBook(ExcelChartSheetBookScript, "chart");
    ASSERT_FALSE(HasFailure());
    TExcelReader Reader;
    Reader.SetFileName(Book);
    Reader.SetHasHeader(true);
    Reader.SetSheetName("chart1");
    EXPECT_EQ(ErrorText([&] { Reader.Open(); }),
              "The sheet \"Chart1\" of " + Book +
                  " is a chart sheet, which holds no cells: the key Sheet names no sheet of "
                  "values to load.");
    Reader.SetSheetName("Blank");
    EXPECT_EQ(ErrorText([&] { Reader.Open(); }),
              "The sheet \"Blank\" of " + Book + " is empty: it holds no value to load.");
    Reader.SetSheetName("Data");
    Reader.Open();
    EXPECT_EQ(Reader.GetColumnName(0), "ID");
    Reader.Close();

    // The first sheet read for no name, or in place of a name the workbook lacks, is said to be
    // the first sheet taken, and why, where it was told the key Sheet names it.
    for (const char* First : {"chartfirst", "blankfirst"}) {
        const std::string Other = PeerBook(ExcelChartSheetBookScript, First);
        ASSERT_FALSE(HasFailure());
        const std::string Holds = std::string(First) == "chartfirst"
                                      ? "\"Chart1\", read in its place, is a chart sheet, which "
                                        "holds no cells. Name a sheet of values in the key Sheet."
                                      : "\"Blank\", read in its place, is empty: it holds no value "
                                        "to load. Name a sheet of values in the key Sheet.";
        TExcelReader FirstReader;
        FirstReader.SetFileName(Other);
        FirstReader.SetHasHeader(true);
        FirstReader.SetSheetName("");
        EXPECT_EQ(ErrorText([&] { FirstReader.Open(); }),
                  "The first sheet " + Holds.substr(0, Holds.find(',')) + " of " + Other +
                      ", read as the key Sheet names no sheet," + Holds.substr(Holds.find(" is ")));
        FirstReader.SetSheetName("Missing");
        ASSERT_FALSE(FirstReader.SheetExists("Missing"));
        FirstReader.SelectFirstSheet();
        EXPECT_EQ(ErrorText([&] { FirstReader.Open(); }),
                  "No sheet \"Missing\" in " + Other +
                      ", the sheet the key Sheet names: its first sheet " + Holds);
    }
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ExcelChartSheetTest, ::testing::Values("xlsx", "xls"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });
