// Guards the spreadsheet destination: new workbooks and sheets split at the row limit, the sheet
// name cut and cleaned, the XLS column limit, appending to and replacing a sheet of an existing
// workbook (its only sheet too), number cells only for numeric columns (never losing a value that
// is no number), the text cut, the backup of the old file, and the faults that stop the writing (a
// file that is no workbook, a folder that cannot be made, an aborted run) leaving the old file as
// it was.
#include "files/sheet/UExcelWriter.h"

#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"
#include "tables/UTableStruct.h"
#include "tests/common/TestSupport.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"
#include "tests/files/SpreadsheetFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using sheettest::ErrorText;
using sheettest::TBook;
using sheettest::TSheet;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

class ExcelWriterTest : public ::testing::Test {
protected:
    void SetUp() override { sheettest::LineFormat(); }

    /// A writer of the columns (types by name; none when Types is empty) into the file and sheet.
    void Setup(TExcelWriter& Writer, const std::string& File, const std::string& Sheet,
               const std::vector<std::string>& Columns, const TFieldTypeDictionary& Types = {},
               int Limit = 0, const std::string& SaveType = "") {
        Writer.SetFileName(File);
        Writer.SetSheetName(Sheet);
        Writer.SetRecordsPerSheet(Limit);
        Writer.SetSaveType(SaveType);
        Writer.SetColumnNames(Columns);
        Writer.SetSourceColumns(Columns);
        Writer.SetFieldTypes(Types);
    }

    static void WriteRows(TExcelWriter& Writer, const TRows& Rows) {
        for (const auto& Row : Rows) {
            Writer.ClearValues();
            for (size_t Col = 0; Col < Row.size(); ++Col)
                Writer.SetValue(static_cast<int>(Col), Row[Col]);
            Writer.Write();
        }
    }

    /// Runs a whole write of the rows.
    void Run(const std::string& File, const std::string& Sheet, const TRows& Rows, int Limit = 0,
             const std::string& SaveType = "") {
        TExcelWriter Writer;
        Setup(Writer, File, Sheet, {"ID", "NAME"}, {}, Limit, SaveType);
        Writer.Open();
        WriteRows(Writer, Rows);
        Writer.Close();
    }

    static std::vector<std::string> SheetNames(const TBook& Book) {
        std::vector<std::string> Names;
        for (const TSheet& Sheet : Book)
            Names.push_back(Sheet.Name);
        return Names;
    }

    TempDir Dir;
};

TEST_F(ExcelWriterTest, RowLimitSplitsIntoNumberedSheetsEachWithTheHeader) {
    const std::string File = Dir.File("out/orders.xlsx");
    Run(File, "Orders", {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}}, 3);
    const TBook Book = sheettest::ReadBook(File);
    EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{"Orders", "Orders_2", "Orders_3"}));
    EXPECT_EQ(Book[0].Rows, (TRows{{"ID", "NAME"}, {"1", "a"}, {"2", "b"}}));
    EXPECT_EQ(Book[1].Rows, (TRows{{"ID", "NAME"}, {"3", "c"}, {"4", "d"}}));
    EXPECT_EQ(Book[2].Rows, (TRows{{"ID", "NAME"}, {"5", "e"}}));

    // Ending exactly at the limit leaves no empty sheet behind.
    const std::string Exact = Dir.File("out/exact.xlsx");
    Run(Exact, "Orders", {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}}, 3);
    EXPECT_EQ(SheetNames(sheettest::ReadBook(Exact)),
              (std::vector<std::string>{"Orders", "Orders_2"}));
}

// Records Per Sheet counts the header row, as the documents of the key say: the log says so at
// the first full sheet, once, so that 2 records a sheet under a limit of 3 is no surprise.
TEST_F(ExcelWriterTest, AFullSheetSaysOnceThatItsLimitCountsTheHeaderRow) {
    for (const int Rows : {4, 5}) {
        SCOPED_TRACE(Rows);
        const std::string File = Dir.File("out/told" + std::to_string(Rows) + ".xlsx");
        TMemoryLogAppender Log;
        TLog::GetLogger().AddAppender(&Log);
        TRows Data;
        for (int Row = 1; Row <= Rows; ++Row)
            Data.push_back({std::to_string(Row), "x"});
        Run(File, "Orders", Data, 3);
        TLog::GetLogger().RemoveAppender(&Log);
        int Told = 0;
        for (const std::string& Line : Log.Lines)
            if (Line.find("Records Per Sheet counts the header row") != std::string::npos) {
                ++Told;
                EXPECT_NE(Line.find("The sheet \"Orders\" of " + File +
                                    " is full at 3 rows, its header row included"),
                          std::string::npos)
                    << Line;
                EXPECT_NE(Line.find("2 records a sheet"), std::string::npos) << Line;
            }
        EXPECT_EQ(Told, 1);
    }
    // A run that fills no sheet says nothing of it.
    TMemoryLogAppender Log;
    TLog::GetLogger().AddAppender(&Log);
    Run(Dir.File("out/fits.xlsx"), "Orders", {{"1", "a"}, {"2", "b"}}, 3);
    TLog::GetLogger().RemoveAppender(&Log);
    for (const std::string& Line : Log.Lines)
        EXPECT_EQ(Line.find("Records Per Sheet"), std::string::npos) << Line;
}

TEST_F(ExcelWriterTest, DefaultLimitIsTheFormatsRowsAndLongNamesAreCut) {
    const struct {
        const char* File;
        int Limit, Expected;
    } Cases[] = {{"a.xls", 0, 65536},
                 {"a.xlsx", 0, 1048576},
                 {"a.XLSX", -1, 1048576},
                 {"a.xls", 1048576, 65536},
                 {"a.xlsm", 5, 5}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.File);
        TExcelWriter Writer;
        Setup(Writer, Dir.File(Case.File), "S", {"ID"}, {}, Case.Limit);
        Writer.Open();
        EXPECT_EQ(Writer.GetRecordsPerSheet(), Case.Expected);
        Writer.Abort();
    }

    // A name is cut to the 31 characters a sheet name holds; a further sheet's number is never
    // cut off, the name gives way.
    const std::string Long(40, 'x');
    const std::string File = Dir.File("long.xlsx");
    Run(File, Long, {{"1", "a"}, {"2", "b"}}, 2);
    EXPECT_EQ(SheetNames(sheettest::ReadBook(File)),
              (std::vector<std::string>{std::string(31, 'x'), std::string(29, 'x') + "_2"}));
    // Characters count as UTF-16 units, and a cut never splits a character.
    TExcelWriter Writer;
    Writer.SetSheetName(std::string(29, 'x') + "\xC5\x81" + "x");
    EXPECT_EQ(Writer.GetSheetName(), std::string(29, 'x') + "\xC5\x81" + "x");
    Writer.SetSheetName(std::string(30, 'x') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(Writer.GetSheetName(), std::string(30, 'x'));
    // Characters a sheet name may not hold, and an apostrophe at either end, become "_".
    Writer.SetSheetName("'A[1]/B:C?D*E\\F'G'");
    EXPECT_EQ(Writer.GetSheetName(), "_A_1__B_C_D_E_F'G_");
}

TEST_F(ExcelWriterTest, MoreThan256ColumnsAreRefusedOnlyForXls) {
    std::vector<std::string> Columns;
    for (int Col = 0; Col < 300; ++Col)
        Columns.push_back("C" + std::to_string(Col));
    TExcelWriter Xls;
    Setup(Xls, Dir.File("a.XLS"), "S", Columns);
    EXPECT_EQ(ErrorText([&] { Xls.Open(); }), "Field count is more then XLS file max column "
                                              "count 256, please try Xlsx (Excel 2007) format.");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("a.XLS")));

    TExcelWriter Xlsx;
    Setup(Xlsx, Dir.File("a.xlsx"), "S", Columns);
    Xlsx.Open();
    WriteRows(Xlsx, {std::vector<std::string>(300, "v")});
    Xlsx.Close();
    const TBook Book = sheettest::ReadBook(Dir.File("a.xlsx"));
    ASSERT_EQ(Book.size(), 1u);
    EXPECT_EQ(Book[0].Rows[0][299], "C299");
    EXPECT_EQ(Book[0].Rows[1][299], "v");
}

TEST_F(ExcelWriterTest, AppendContinuesASheetAfterItsLastRowOrAddsItWithAHeader) {
    TRows Old = {{"ID", "NAME"}};
    for (int Row = 1; Row <= 9; ++Row)
        Old.push_back({"#" + std::to_string(Row), "old"});
    const std::string File = Dir.File("append.xlsx");
    sheettest::WriteBook(File, {{"Orders", Old}, {"Other", {{"x"}}}, {"Blank", {}}});

    Run(File, "orders", {{"10", "new"}});
    Run(File, "Fresh", {{"1", "f"}});
    // A sheet without any cell gets the header in row 0, like a new one.
    Run(File, "Blank", {{"1", "b"}});
    const TBook Book = sheettest::ReadBook(File);
    EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{"Orders", "Other", "Blank", "Fresh"}));
    ASSERT_EQ(Book[0].Rows.size(), 11u);
    EXPECT_EQ(Book[0].Rows[9], (std::vector<std::string>{"9", "old"}));
    EXPECT_EQ(Book[0].Rows[10], (std::vector<std::string>{"10", "new"}));
    EXPECT_EQ(Book[1].Rows, (TRows{{"x"}}));
    EXPECT_EQ(Book[2].Rows, (TRows{{"ID", "NAME"}, {"1", "b"}}));
    EXPECT_EQ(Book[3].Rows, (TRows{{"ID", "NAME"}, {"1", "f"}}));
}

// Rows added under a header of other columns would be read back as those columns: the sheet is
// continued only when its first row is the columns written; otherwise nothing of the file changes.
TEST_F(ExcelWriterTest, AppendOnlyUnderTheSameHeader) {
    const std::vector<std::string> Columns = {"ID", "NAME"};
    struct Case {
        TRows Header;
        std::string Shown; // empty: appended
    };
    const Case Cases[] = {
        {{{"ID", "NAME"}}, ""},
        {{{"ID", "NAME", "", ""}}, ""},
        {{{"ID", "BODY", "CREATED"}}, "ID | BODY | CREATED"},
        {{{"NAME", "ID"}}, "NAME | ID"},
        {{{"ID"}}, "ID"},
        {{{"ID", "NAME", "NOTE"}}, "ID | NAME | NOTE"},
        {{{"id", "name"}}, "id | name"},
        {{{"", "NAME"}}, " | NAME"},
        {{{""}, {"ID", "NAME"}}, "(none)"},
    };
    for (const char* Ext : {".xlsx", ".xls"}) {
        for (const Case& Item : Cases) {
            SCOPED_TRACE(std::string(Ext) + " " + Item.Shown);
            const std::string File = Dir.File(std::string("header") + Ext);
            TRows Old = Item.Header;
            Old.push_back({"#1", "old"});
            sheettest::WriteBook(File, {{"Data_2023", Old}, {"Other", {{"x"}}}});
            const std::string Before = ReadFile(File);
            TExcelWriter Writer;
            Setup(Writer, File, "Data_2023", Columns);
            const std::string Error = ErrorText([&] {
                Writer.Open();
                WriteRows(Writer, {{"2", "new"}});
                Writer.Close();
            });
            if (Item.Shown.empty()) {
                EXPECT_EQ(Error, "(no error)");
                const TBook Book = sheettest::ReadBook(File);
                ASSERT_EQ(Book[0].Rows.size(), Old.size() + 1);
                EXPECT_EQ(Book[0].Rows.back()[1], "new");
                continue;
            }
            EXPECT_EQ(Error,
                      "The sheet \"Data_2023\" of " + File + " has the columns " + Item.Shown +
                          "; the rows written have the columns ID | NAME: they are not "
                          "added under another header. Choose another sheet, or a new file.");
            // A Close after the failure changes nothing either.
            Writer.Close();
            EXPECT_EQ(ReadFile(File), Before);
        }
    }
}

// Appending to a full sheet: it is not written past its limit, and a next sheet that exists is
// continued only when the workbook records it as the run's own; a look-alike the user made (no
// record) is passed over, never written into.
TEST_F(ExcelWriterTest, AppendToASplitWorkbookFillsItsSheetsInTurn) {
    const std::string File = Dir.File("split.xlsx");
    sheettest::WriteBook(File, {{"Orders", {{"ID", "NAME"}, {"#1", "a"}, {"#2", "b"}}},
                                {"Orders_2", {{"ID", "NAME"}, {"#3", "c"}}}});
    Run(File, "Orders", {{"4", "d"}, {"5", "e"}}, 3);
    TBook Book = sheettest::ReadBook(File);
    EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{"Orders", "Orders_2", "Orders_3"}));
    EXPECT_EQ(Book[0].Rows, (TRows{{"ID", "NAME"}, {"1", "a"}, {"2", "b"}}));
    EXPECT_EQ(Book[1].Rows, (TRows{{"ID", "NAME"}, {"3", "c"}}));
    EXPECT_EQ(Book[2].Rows, (TRows{{"ID", "NAME"}, {"4", "d"}, {"5", "e"}}));

    // A split this writer made is continued in turn.
    const std::string Own = Dir.File("own.xlsx");
    Run(Own, "Orders", {{"1", "a"}, {"2", "b"}, {"3", "c"}}, 3);
    Run(Own, "Orders", {{"4", "d"}, {"5", "e"}}, 3);
    Book = sheettest::ReadBook(Own);
    EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{"Orders", "Orders_2", "Orders_3"}));
    EXPECT_EQ(Book[1].Rows, (TRows{{"ID", "NAME"}, {"3", "c"}, {"4", "d"}}));
    EXPECT_EQ(Book[2].Rows, (TRows{{"ID", "NAME"}, {"5", "e"}}));
}

TEST_F(ExcelWriterTest, ReplaceGivesTheSheetOnlyTheNewRowsAndKeepsTheOthers) {
    const std::string File = Dir.File("replace.xlsx");
    sheettest::WriteBook(File, {{"A", {{"a"}}},
                                {"Orders", {{"ID", "NAME"}, {"#1", "old"}, {"#2", "old"}}},
                                {"B", {{"b"}}}});
    Run(File, "ORDERS", {{"7", "new"}}, 0, "Replace");
    TBook Book = sheettest::ReadBook(File);
    EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{"A", "B", "ORDERS"}));
    EXPECT_EQ(Book[2].Rows, (TRows{{"ID", "NAME"}, {"7", "new"}}));

    // The only sheet of a workbook can be replaced too.
    const std::string Only = Dir.File("only.xlsx");
    sheettest::WriteBook(Only, {{"Orders", {{"ID", "NAME"}, {"#1", "old"}, {"#2", "old"}}}});
    Run(Only, "Orders", {{"8", "new"}}, 0, "replace");
    Book = sheettest::ReadBook(Only);
    EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{"Orders"}));
    EXPECT_EQ(Book[0].Rows, (TRows{{"ID", "NAME"}, {"8", "new"}}));
}

TEST_F(ExcelWriterTest, NumbersOnlyForNumericColumnsAndNoValueIsLost) {
    ScopedFormatSettings Dot([] {
        FormatSettings Settings = GetFormatSettings();
        Settings.DecimalSeparator = '.';
        return Settings;
    }());
    TFieldTypeDictionary Types;
    Types.Add("N", TFieldType::ftFloat);
    Types.Add("T", TFieldType::ftString);
    const std::string File = Dir.File("types.xlsx");
    TExcelWriter Writer;
    Setup(Writer, File, "S", {"N", "T"}, Types);
    Writer.Open();
    const std::string Long(40000, 'q');
    WriteRows(Writer, {{"12.5", "12.5"},
                       {"", "null"},
                       {"n/a", Long},
                       {"12345678901234567890", "x"},
                       {"null", ""}});
    Writer.Close();
    const struct {
        uint32_t Row, Col;
        TsCellContentKind Kind;
    } Cells[] = {{1, 0, ckNumber}, {1, 1, ckText}, {2, 0, ckEmpty}, {2, 1, ckEmpty},
                 {3, 0, ckText},   {3, 1, ckText}, {4, 0, ckText},  {5, 0, ckEmpty}};
    for (const auto& Cell : Cells) {
        SCOPED_TRACE(std::to_string(Cell.Row) + "," + std::to_string(Cell.Col));
        EXPECT_EQ(sheettest::CellKind(File, "S", Cell.Row, Cell.Col), Cell.Kind);
    }
    const TBook Book = sheettest::ReadBook(File);
    EXPECT_EQ(Book[0].Rows[1], (std::vector<std::string>{"12.5", "12.5"}));
    EXPECT_EQ(Book[0].Rows[3][0], "n/a");
    EXPECT_EQ(Book[0].Rows[3][1], std::string(32767, 'q'));
    EXPECT_EQ(Book[0].Rows[4][0], "12345678901234567890");
}

// A workbook's numbers are finite: NaN and the infinities of a numeric column go in as their
// text, which reads back into the column as the same number; nothing is altered, and the log tells
// each column's count once the file is saved, in both formats. A text column's "NaN" is no number.
TEST_F(ExcelWriterTest, NonFiniteNumbersAreWrittenAsTextAndToldPerColumn) {
    TFieldTypeDictionary Types;
    Types.Add("N", TFieldType::ftFloat);
    Types.Add("T", TFieldType::ftString);
    Types.Add("M", TFieldType::ftFloat);
    for (const std::string Name : {"nonfinite.xlsx", "nonfinite.xls"}) {
        SCOPED_TRACE(Name);
        const std::string File = Dir.File(Name);
        TMemoryLogAppender Log;
        TLog::GetLogger().AddAppender(&Log);
        TExcelWriter Writer;
        Setup(Writer, File, "S", {"N", "T", "M"}, Types);
        Writer.Open();
        WriteRows(Writer, {{"1.5", "NaN", "2"},
                           {"NaN", "a", "-inf"},
                           {"Infinity", "b", "3"},
                           {"-Infinity", "c", "4"}});
        Writer.Close();
        TLog::GetLogger().RemoveAppender(&Log);
        EXPECT_EQ(Writer.GetAlteredValuesText(), "");
        std::vector<std::string> Told;
        for (const std::string& Line : Log.Lines)
            if (Line.find("NaN or Infinity") != std::string::npos)
                Told.push_back(Line);
        ASSERT_EQ(Told.size(), 2u) << testing::PrintToString(Log.Lines);
        for (const auto& [Index, Text] :
             {std::pair<size_t, std::string>{0, "holds 3 values of the numeric column N "},
              {1, "holds 1 value of the numeric column M "}}) {
            EXPECT_NE(Told[Index].find("[info]"), std::string::npos) << Told[Index];
            EXPECT_NE(Told[Index].find("The file " + File + " " + Text +
                                       "that a cell cannot hold as a number (NaN or Infinity), "
                                       "written as text cells"),
                      std::string::npos)
                << Told[Index];
        }
        const TBook Book = sheettest::ReadBook(File);
        EXPECT_EQ(Book[0].Rows[2], (std::vector<std::string>{"NaN", "a", "-inf"}));
        EXPECT_EQ(Book[0].Rows[4], (std::vector<std::string>{"-Infinity", "c", "4"}));
    }
}

// A cell holds 32,767 characters, counted as the formats count them (UTF-16 units): a longer text
// is cut there, never inside a character, whatever its bytes. The writer counts the cut cells and
// names the first with its length in characters, for the record loop to fail the item in part;
// it logs no line per cell. python3-openpyxl and -xlrd read the kept characters.
TEST_F(ExcelWriterTest, LongTextsAreCutAtTheCharactersACellHoldsAndCountedOnce) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    std::string Accents, Kanji, Smiles, Full;
    for (int I = 0; I < 40000; ++I) {
        Accents += "\xC3\xA9";
        Kanji += "\xE6\x97\xA5";
    }
    for (int I = 0; I < 20000; ++I)
        Smiles += "\xF0\x9F\x98\x80";
    for (int I = 0; I < 32767; ++I)
        Full += "\xC3\xA9";
    const std::string Script =
        "import sys\n"
        "f = sys.argv[1]\n"
        "if f.endswith('.xls'):\n"
        "    import xlrd\n"
        "    s = xlrd.open_workbook(f).sheet_by_index(0)\n"
        "    cells = [[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)]\n"
        "else:\n"
        "    import openpyxl\n"
        "    s = openpyxl.load_workbook(f).worksheets[0]\n"
        "    cells = [[c.value for c in row] for row in s.iter_rows()]\n"
        "for r, row in enumerate(cells):\n"
        "    for c, v in enumerate(row):\n"
        "        if r > 0 and v:\n"
        "            print(r, c, len(v), '%04X' % ord(v[0]), len(set(v)))\n";
    testsupport::WriteFile(Dir.File("lengths.py"), Script);
    for (const std::string Name : {"long.xlsx", "long.xls"}) {
        SCOPED_TRACE(Name);
        const std::string File = Dir.File(Name);
        TMemoryLogAppender Log;
        TLog::GetLogger().AddAppender(&Log);
        TExcelWriter Writer;
        Setup(Writer, File, "Notes", {"A", "B"});
        Writer.Open();
        // The smiles first: their length is told in characters, not UTF-16 units.
        WriteRows(Writer, {{Smiles, Full}, {Accents, Kanji}});
        Writer.Close();
        TLog::GetLogger().RemoveAppender(&Log);
        for (const std::string& Line : Log.Lines)
            EXPECT_EQ(Line.find("[warn]"), std::string::npos) << Line;
        EXPECT_EQ(Writer.GetAlteredValuesText(),
                  "The file " + File +
                      " holds 3 texts cut to the 32767 UTF-16 units a cell holds (a character "
                      "beyond U+FFFF takes two); the first at sheet \"Notes\", row 2, column 1 "
                      "(A): 20000 characters, of which the first 16383 are kept.");
        int Rc = 0;
        const std::string Import =
            testsupport::RunCommand("/usr/bin/python3 -c 'import openpyxl, xlrd' 2>&1", &Rc);
        if (Rc != 0)
            KESTROVA_SKIP_OR_FAIL_IN_CI("python3-openpyxl or -xlrd is not usable: " + Import);
        const std::string Out = testsupport::RunCommand(
            "/usr/bin/python3 " + Dir.File("lengths.py") + " " + File + " 2>&1", &Rc);
        ASSERT_EQ(Rc, 0) << Out;
        // The smiles take two units each: 16,383 of them fill 32,766 units.
        EXPECT_EQ(Out, "1 0 16383 1F600 1\n"
                       "1 1 32767 00E9 1\n"
                       "2 0 32767 00E9 1\n"
                       "2 1 32767 65E5 1\n");
    }
}

TEST_F(ExcelWriterTest, BackupKeepsTheOldFileMovedOrCopied) {
    const std::string File = Dir.File("keep.xlsx");
    for (const bool Replace : {true, false}) {
        SCOPED_TRACE(Replace ? "move" : "copy");
        sheettest::WriteBook(File, {{"Old", {{"o"}}}});
        WriteFile(File + ".bak", "older backup");
        const std::string Before = ReadFile(File);
        TExcelWriter Writer;
        Setup(Writer, File, "New", {"ID", "NAME"});
        Writer.BackupFile(Replace);
        // The file stays in place, and its backup is made, only once the new one is complete:
        // a file refused before (no workbook) leaves no backup.
        EXPECT_EQ(ReadFile(File), Before);
        EXPECT_EQ(ReadFile(File + ".bak"), "older backup");
        Writer.Open();
        WriteRows(Writer, {{"1", "n"}});
        EXPECT_EQ(ReadFile(File), Before);
        Writer.Close();
        EXPECT_EQ(ReadFile(File + ".bak"), Before);
        const std::vector<std::string> Expected =
            Replace ? std::vector<std::string>{"New"} : std::vector<std::string>{"Old", "New"};
        EXPECT_EQ(SheetNames(sheettest::ReadBook(File)), Expected);
    }
}

TEST_F(ExcelWriterTest, FaultsStopTheWritingAndLeaveTheOldFileAsItWas) {
    // An existing file that is no workbook.
    const std::string Junk = Dir.File("junk.xlsx");
    WriteFile(Junk, "KSHEET\nS\t\n");
    TExcelWriter Writer;
    Setup(Writer, Junk, "S", {"ID"});
    Writer.BackupFile(false);
    EXPECT_EQ(ErrorText([&] { Writer.Open(); }),
              "\"" + Junk +
                  "\" is not a valid spreadsheet file: \"\" is not a valid worksheet name.");
    Writer.Abort();
    EXPECT_EQ(ReadFile(Junk), "KSHEET\nS\t\n");
    EXPECT_FALSE(std::filesystem::exists(Junk + ".bak"));

    // A folder that cannot be made: a file stands in its place.
    WriteFile(Dir.File("plain"), "x");
    TExcelWriter NoFolder;
    Setup(NoFolder, Dir.File("plain/out.xlsx"), "S", {"ID"});
    EXPECT_THROW(
        {
            NoFolder.Open();
            NoFolder.Close();
        },
        EKestrova);

    // A further sheet whose number would grow its name past what a sheet name may hold is
    // written under the name cut by as much.
    const std::string File = Dir.File("names.xlsx");
    sheettest::WriteBook(File, {{"Before", {{"b"}}}});
    const std::string Before = ReadFile(File);
    const std::string Split = Dir.File("split.xlsx");
    std::filesystem::copy_file(File, Split);
    TExcelWriter Long;
    Setup(Long, Split, std::string(28, 'n'), {"ID", "NAME"}, {}, 2);
    Long.Open();
    TRows Rows;
    for (int Row = 0; Row < 100; ++Row)
        Rows.push_back({std::to_string(Row), "r"});
    WriteRows(Long, Rows);
    Long.Close();
    const TBook Book = sheettest::ReadBook(Split);
    ASSERT_EQ(Book.size(), 101u);
    EXPECT_EQ(Book[99].Name, std::string(28, 'n') + "_99");
    EXPECT_EQ(Book[100].Name, std::string(27, 'n') + "_100");
    EXPECT_EQ(Book[100].Rows, (TRows{{"ID", "NAME"}, {"99", "r"}}));

    // An aborted run writes nothing and stores no row.
    TExcelWriter Aborted;
    Setup(Aborted, File, "S", {"ID", "NAME"});
    Aborted.Open();
    WriteRows(Aborted, {{"1", "a"}});
    Aborted.Abort();
    Aborted.Close();
    EXPECT_EQ(Aborted.GetStoredCount(), 0);
    EXPECT_EQ(ReadFile(File), Before);
}

TEST_F(ExcelWriterTest, FileNameKinds) {
    const struct {
        const char* Name;
        bool Xlsx, Xls;
    } Cases[] = {{"a.xlsx", true, false}, {"a.xlsb", true, false}, {"a.xlsm", true, false},
                 {"a.xls", false, true},  {"a.XLSX", true, false}, {"a.XLS", false, true},
                 {"a.csv", false, false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(TExcelWriter::IsXlsxKindFileName(Case.Name), Case.Xlsx);
        EXPECT_EQ(TExcelWriter::IsXlsFileName(Case.Name), Case.Xls);
        EXPECT_EQ(TExcelWriter::IsExcelFileName(Case.Name), Case.Xlsx || Case.Xls);
    }
}

} // namespace

// Issue 43: a limit of 0 is the format's most rows; an XLS sheet then holds 65,536 rows (the
// header and 65,535 data rows) and the next row starts the next sheet.
TEST_F(ExcelWriterTest, LimitZeroSplitsAnXlsFileAtItsMostRows) {
    const std::string File = Dir.File("most.xls");
    TExcelWriter Writer;
    Setup(Writer, File, "Rows", {"ID"}, {}, 0);
    Writer.Open();
    TRows Rows;
    for (int Row = 1; Row <= 65537; ++Row)
        Rows.push_back({std::to_string(Row)});
    WriteRows(Writer, Rows);
    Writer.Close();
    const TBook Book = sheettest::ReadBook(File);
    ASSERT_EQ(SheetNames(Book), (std::vector<std::string>{"Rows", "Rows_2"}));
    ASSERT_EQ(Book[0].Rows.size(), 65536u);
    EXPECT_EQ(Book[0].Rows.back(), (std::vector<std::string>{"65535"}));
    EXPECT_EQ(Book[1].Rows, (TRows{{"ID"}, {"65536"}, {"65537"}}));
}

// Issue 46: a new XLSX file is written as the rows come (inline texts, no workbook of cells);
// python3-openpyxl reads from it the sheets, kinds and values that were written (a control
// character is written as its escape "_x0007_", which openpyxl shows without decoding it).
TEST_F(ExcelWriterTest, NewXlsxFileWrittenAsRowsComeReadsTheSameInOpenpyxl) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    ScopedFormatSettings Dot([] {
        FormatSettings Settings = GetFormatSettings();
        Settings.DecimalSeparator = '.';
        return Settings;
    }());
    TFieldTypeDictionary Types;
    Types.Add("N", TFieldType::ftFloat);
    Types.Add("T", TFieldType::ftString);
    const std::string File = Dir.File("stream.xlsx");
    TExcelWriter Writer;
    Setup(Writer, File, "Süd & <Nord>", {"N", "T"}, Types, 4);
    Writer.Open();
    WriteRows(Writer, {{"12.5", "  spaced  "},
                       {"-0.001", "a & b < c > \"d\" 'e'"},
                       {"1e300", "Grüße 日本語"},
                       {"", "line\nbreak\ttab"},
                       {"7", "bell\x07gone"},
                       {"n/a", ""}});
    Writer.Close();
    const std::string Script =
        "import openpyxl, sys\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "for ws in wb.worksheets:\n"
        "    print('sheet', repr(ws.title))\n"
        "    for row in ws.iter_rows():\n"
        "        for c in row:\n"
        "            if c.value is not None:\n"
        "                print(c.coordinate, type(c.value).__name__, repr(c.value))\n";
    testsupport::WriteFile(Dir.File("dump.py"), Script);
    int Rc = 0;
    const std::string Out = testsupport::RunCommand(
        "/usr/bin/python3 " + Dir.File("dump.py") + " " + File + " 2>&1", &Rc);
    ASSERT_EQ(Rc, 0) << Out;
    EXPECT_EQ(Out, "sheet 'Süd & <Nord>'\n"
                   "A1 str 'N'\nB1 str 'T'\n"
                   "A2 float 12.5\nB2 str '  spaced  '\n"
                   "A3 float -0.001\nB3 str 'a & b < c > \"d\" \\'e\\''\n"
                   "A4 float 1e+300\nB4 str 'Grüße 日本語'\n"
                   "sheet 'Süd & <Nord>_2'\n"
                   "A1 str 'N'\nB1 str 'T'\n"
                   "B2 str 'line\\nbreak\\ttab'\n"
                   "A3 int 7\nB3 str 'bell_x0007_gone'\n"
                   "A4 str 'n/a'\n");
}

// Issue 46: a new XLS file is rendered as the rows come (no workbook of cells); python3-xlrd
// reads from it the sheets, kinds and values that were written: Latin-1 texts in one byte a
// letter, other texts in two, texts of 256 letters and more through the string table.
TEST_F(ExcelWriterTest, NewXlsFileWrittenAsRowsComeReadsTheSameInXlrd) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    ScopedFormatSettings Dot([] {
        FormatSettings Settings = GetFormatSettings();
        Settings.DecimalSeparator = '.';
        return Settings;
    }());
    TFieldTypeDictionary Types;
    Types.Add("N", TFieldType::ftFloat);
    Types.Add("T", TFieldType::ftString);
    const std::string File = Dir.File("stream.xls");
    const std::string Long = std::string(300, 'L') + "ü";
    TExcelWriter Writer;
    Setup(Writer, File, "Süd", {"N", "T"}, Types, 4);
    Writer.Open();
    WriteRows(Writer, {{"12.5", "Grüße"},
                       {"-0.001", "日本語"},
                       {"1e300", Long},
                       {"", "line\r\nbreak"},
                       {"7", Long},
                       {"n/a", ""}});
    Writer.Close();
    const std::string Script = "import xlrd, sys\n"
                               "b = xlrd.open_workbook(sys.argv[1])\n"
                               "for s in b.sheets():\n"
                               "    print('sheet', repr(s.name), s.nrows, s.ncols)\n"
                               "    for r in range(s.nrows):\n"
                               "        for c in range(s.ncols):\n"
                               "            x = s.cell(r, c)\n"
                               "            if x.ctype != xlrd.XL_CELL_EMPTY:\n"
                               "                v = x.value\n"
                               "                if isinstance(v, str) and len(v) > 100:\n"
                               "                    v = (len(v), v[-2:])\n"
                               "                print(r, c, x.ctype, repr(v))\n";
    testsupport::WriteFile(Dir.File("dump.py"), Script);
    int Rc = 0;
    const std::string Out = testsupport::RunCommand(
        "/usr/bin/python3 " + Dir.File("dump.py") + " " + File + " 2>&1", &Rc);
    ASSERT_EQ(Rc, 0) << Out;
    EXPECT_EQ(Out, "sheet 'Süd' 4 2\n"
                   "0 0 1 'N'\n0 1 1 'T'\n"
                   "1 0 2 12.5\n1 1 1 'Grüße'\n"
                   "2 0 2 -0.001\n2 1 1 '日本語'\n"
                   "3 0 2 1e+300\n3 1 1 (301, 'Lü')\n"
                   "sheet 'Süd_2' 4 2\n"
                   "0 0 1 'N'\n0 1 1 'T'\n"
                   "1 1 1 'line\\r\\nbreak'\n"
                   "2 0 2 7.0\n2 1 1 (301, 'Lü')\n"
                   "3 0 1 'n/a'\n");
    // Our own reader agrees.
    const TBook Book = sheettest::ReadBook(File);
    ASSERT_EQ(SheetNames(Book), (std::vector<std::string>{"Süd", "Süd_2"}));
    EXPECT_EQ(Book[0].Rows[3][1], Long);
    EXPECT_EQ(Book[1].Rows[1][1], "line\r\nbreak");
}
