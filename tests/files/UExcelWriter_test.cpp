// Guards the spreadsheet destination: new workbooks and sheets split at the row limit, the sheet
// name cut, the XLS column limit, appending to and replacing a sheet of an existing workbook (its
// only sheet too), number cells only for numeric columns (never losing a value that is no
// number), the text cut, the backup of the old file, and the faults that stop the writing (a file
// that is no workbook, a folder that cannot be made, a sheet name too long at save, an aborted
// run) leaving the old file as it was.
#include "files/UExcelWriter.h"

#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"
#include "tables/UTableStruct.h"
#include "tests/common/TestSupport.h"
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

TEST_F(ExcelWriterTest, DefaultLimitIsTheFormatsRowsAndLongNamesAreCut) {
    const struct {
        const char* File;
        int Limit, Expected;
    } Cases[] = {{"a.xls", 0, 65536},
                 {"a.xlsx", 0, 1048576},
                 {"a.XLSX", -1, 65536},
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

    const std::string Long(40, 'x');
    const std::string File = Dir.File("long.xlsx");
    Run(File, Long, {{"1", "a"}, {"2", "b"}}, 2);
    EXPECT_EQ(SheetNames(sheettest::ReadBook(File)),
              (std::vector<std::string>{std::string(28, 'x'), std::string(28, 'x') + "_2"}));
    // A cut never splits a character.
    TExcelWriter Writer;
    Writer.SetSheetName(std::string(27, 'x') + "\xC5\x81" + "x");
    EXPECT_EQ(Writer.GetSheetName(), std::string(27, 'x'));
}

TEST_F(ExcelWriterTest, MoreThan255ColumnsAreRefusedOnlyForXls) {
    std::vector<std::string> Columns;
    for (int Col = 0; Col < 300; ++Col)
        Columns.push_back("C" + std::to_string(Col));
    TExcelWriter Xls;
    Setup(Xls, Dir.File("a.XLS"), "S", Columns);
    EXPECT_EQ(ErrorText([&] { Xls.Open(); }), "Field count is more then XLS file max column "
                                              "count 255, please try Xlsx (Excel 2007) format.");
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

// Appending to a file that an earlier run split: full sheets are not written past their limit,
// and a next sheet that exists is continued, never written over from its first row.
TEST_F(ExcelWriterTest, AppendToASplitWorkbookFillsItsSheetsInTurn) {
    const std::string File = Dir.File("split.xlsx");
    sheettest::WriteBook(File, {{"Orders", {{"ID", "NAME"}, {"#1", "a"}, {"#2", "b"}}},
                                {"Orders_2", {{"ID", "NAME"}, {"#3", "c"}}}});
    Run(File, "Orders", {{"4", "d"}, {"5", "e"}}, 3);
    const TBook Book = sheettest::ReadBook(File);
    EXPECT_EQ(SheetNames(Book), (std::vector<std::string>{"Orders", "Orders_2", "Orders_3"}));
    EXPECT_EQ(Book[0].Rows, (TRows{{"ID", "NAME"}, {"1", "a"}, {"2", "b"}}));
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
        // A file replaced whole stays in place, and its backup is made, only once the new one is
        // complete.
        EXPECT_EQ(ReadFile(File), Before);
        EXPECT_EQ(ReadFile(File + ".bak"), Replace ? "older backup" : Before);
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
    EXPECT_EQ(ErrorText([&] { Writer.Open(); }),
              "\"" + Junk + "\" is not a valid spreadsheet file");
    EXPECT_EQ(ReadFile(Junk), "KSHEET\nS\t\n");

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

    // A further sheet whose name grows past what a sheet name may hold.
    const std::string File = Dir.File("names.xlsx");
    sheettest::WriteBook(File, {{"Before", {{"b"}}}});
    const std::string Before = ReadFile(File);
    TExcelWriter Long;
    Setup(Long, File, std::string(28, 'n'), {"ID", "NAME"}, {}, 2);
    Long.Open();
    TRows Rows;
    for (int Row = 0; Row < 100; ++Row)
        Rows.push_back({std::to_string(Row), "r"});
    WriteRows(Long, Rows);
    EXPECT_EQ(ErrorText([&] { Long.Close(); }),
              "File cannot be written because the name of worksheet \"" + std::string(28, 'n') +
                  "_100\" is too long (max 31 characters).");
    EXPECT_EQ(ReadFile(File), Before);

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
    } Cases[] = {{"a.xlsx", true, false}, {"a.xlsb", true, false},  {"a.xlsm", true, false},
                 {"a.xls", false, true},  {"a.XLSX", false, false}, {"a.XLS", false, false},
                 {"a.csv", false, false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(TExcelWriter::IsXlsxKindFileName(Case.Name), Case.Xlsx);
        EXPECT_EQ(TExcelWriter::IsXlsFileName(Case.Name), Case.Xls);
        EXPECT_EQ(TExcelWriter::IsExcelFileName(Case.Name), Case.Xlsx || Case.Xls);
    }
}

} // namespace
