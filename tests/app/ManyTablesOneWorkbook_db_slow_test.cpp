// Guards many tables unloaded by the built KestrovaCmd into one workbook and into one workbook
// each: no sheet is written over by another table or by a split, each table is read by its exact
// name, sheet names are cut to 31 characters and made of characters a sheet may hold, a replace
// run removes the split sheets an earlier run left, XLS takes 256 columns, a many-to-one file keeps
// the rows of the tables before a failed one, and the log names every sheet and backup. Each
// workbook is read back by openpyxl or xlrd and every row of every table is found exactly once.
#include "core/app/UApp.h"
#include "platform/zip/ZipReader.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/BuildTreeCache.h"
#include "tests/common/FileLock.h"
#include "tests/common/LibreOfficeProfile.h"
#include "tests/common/PythonPeers.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

/// Prints every sheet of each workbook named: "S\t<sheet>", then "R" and each cell of a row, all
/// joined by tabs; a whole number without ".0", an empty cell as nothing.
const char* const SheetsScript = R"PY(
import sys
def text(v):
    if v is None:
        return ""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)
for name in sys.argv[1:]:
    print("F\t" + name)
    if name.endswith(".xlsx"):
        import openpyxl
        book = openpyxl.load_workbook(name, read_only=True)
        for sheet in book.worksheets:
            print("S\t" + sheet.title)
            rows, width = 0, 0
            for row in sheet.iter_rows(values_only=True):
                rows, width = rows + 1, max(width, len(row))
                print("\t".join(["R"] + [text(v) for v in row]))
            # The extent the sheet gives, by which read-only readers size it.
            if (sheet.max_row, sheet.max_column) != (rows, width):
                print("D\t%s\t%s\t%s\t%d\t%d" % (sheet.title, sheet.max_row, sheet.max_column,
                                              rows, width))
    else:
        import xlrd
        book = xlrd.open_workbook(name)
        for sheet in book.sheets():
            print("S\t" + sheet.name)
            for r in range(sheet.nrows):
                print("\t".join(["R"] + [text(v) for v in sheet.row_values(r)]))
)PY";

struct TSheet {
    std::string File;
    std::string Name;
    std::vector<std::vector<std::string>> Rows;
};

/// A table of the cases: its name and its number of rows.
using TTables = std::vector<std::pair<std::string, int>>;

bool Holds(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

class ManyTablesOneWorkbookTest : public sessioncmd::SessionCmdTest {
protected:
    /// Whether python finds openpyxl and xlrd; asked once, without importing them (an import of
    /// openpyxl takes most of a second).
    static bool HavePeers() {
        static const bool Found = testsupport::PythonFinds({"openpyxl", "xlrd"});
        return Found;
    }

    /// The table of that exact name (quoted), rows ID 1..Rows, each with the table's name in T.
    void MakeTable(const std::string& Name, int Rows) {
        DropQuoted(Name);
        Exec("create table \"" + Name + "\" (ID number(10), T varchar2(60))");
        FillTable(Name, 1, Rows);
    }
    /// Rows From..To of the table, by one statement.
    void FillTable(const std::string& Name, int From, int To) {
        Exec("insert into \"" + Name + "\" select g, '" + Name + "' from generate_series(" +
             std::to_string(From) + ", " + std::to_string(To) + ") g");
    }
    void DropQuoted(const std::string& Name) {
        try {
            Exec("drop table \"" + Name + "\" purge");
        } catch (const db::EDatabaseError&) {
        }
    }

    /// SelectedItems of the tables, each quoted.
    static std::string Items(const TTables& Tables) {
        std::string Text;
        for (const auto& [Name, Rows] : Tables)
            Text += (Text.empty() ? "\"" : ",\"") + Name + "\"";
        return Text;
    }

    std::string TablesSession(const std::string& Items, const std::string& Dest) {
        return "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\n"
               "DestType=ExcelSet\nSourceSchema=" +
               Db().User + "\nSelectedItems=" + Items + "\n" + Dest;
    }

    /// Writes the session with its logon sections and runs it; the log without times.
    int Run(const std::string& Name, const std::string& Text, std::string* Log) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        AddLogonSections(File);
        const int Exit = RunCmd(File, Log);
        std::erase(*Log, '\r');
        *Log = std::regex_replace(*Log, std::regex("(^|\n)\\[[0-9-]+ [0-9.]+\\] "), "$1");
        return Exit;
    }

    /// Every sheet of the workbooks as the peers read them.
    std::vector<TSheet> ReadSheets(const std::vector<std::string>& Files) {
        const std::string Script = Dir.File("sheets.py");
        WriteFile(Script, SheetsScript);
        std::string Command = "/usr/bin/python3 " + ShellQuote(Script);
        for (const std::string& File : Files)
            Command += " " + ShellQuote(File);
        int Code = -1;
        const std::string Out = RunCommand(Command + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Out;
        std::vector<TSheet> Sheets;
        std::string File;
        std::istringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);) {
            std::vector<std::string> Cells;
            std::istringstream Parts(Line);
            for (std::string Cell; std::getline(Parts, Cell, '\t');)
                Cells.push_back(Cell);
            if (Line.rfind("F\t", 0) == 0)
                File = Line.substr(2);
            else if (Line.rfind("S\t", 0) == 0)
                Sheets.push_back({File, Line.substr(2), {}});
            else if (Line.rfind("D\t", 0) == 0)
                ADD_FAILURE() << File << ": the extent of a sheet (name, rows, columns) differs "
                              << "from its cells (rows, columns): " << Line.substr(2);
            else if (Line.rfind("R", 0) == 0 && !Sheets.empty())
                Sheets.back().Rows.emplace_back(Cells.begin() + 1, Cells.end());
        }
        return Sheets;
    }

    /// Each sheet starts with the header ID, T and holds the rows of one table; each row of each
    /// table is found exactly once, and no other row.
    static void ExpectEveryRowOnce(const std::vector<TSheet>& Sheets, const TTables& Tables) {
        std::map<std::pair<std::string, std::string>, int> Found;
        for (const TSheet& Sheet : Sheets) {
            SCOPED_TRACE(Sheet.File + " sheet " + Sheet.Name);
            ASSERT_FALSE(Sheet.Rows.empty());
            EXPECT_EQ(Sheet.Rows[0], (std::vector<std::string>{"ID", "T"}));
            for (size_t Row = 1; Row < Sheet.Rows.size(); ++Row) {
                ASSERT_EQ(Sheet.Rows[Row].size(), 2u);
                EXPECT_EQ(Sheet.Rows[Row][1], Sheet.Rows[1][1]) << "two tables in one sheet";
                ++Found[{Sheet.Rows[Row][1], Sheet.Rows[Row][0]}];
            }
        }
        size_t Expected = 0;
        for (const auto& [Name, Rows] : Tables)
            for (int Row = 1; Row <= Rows; ++Row, ++Expected)
                EXPECT_EQ((Found[{Name, std::to_string(Row)}]), 1) << Name << " row " << Row;
        EXPECT_EQ(Found.size(), Expected);
    }

    /// The sheets of the workbooks whose names start with Prefix (a workbook, or a folder and
    /// "/"), of the sheets read from several at once: a python start that imports the sheet
    /// modules takes most of a second of CPU time.
    static std::vector<TSheet> SheetsOf(const std::vector<TSheet>& Sheets,
                                        const std::string& Prefix) {
        std::vector<TSheet> Of;
        for (const TSheet& Sheet : Sheets)
            if (Sheet.File.rfind(Prefix, 0) == 0 &&
                (Sheet.File.size() == Prefix.size() || Prefix.back() == '/'))
                Of.push_back(Sheet);
        return Of;
    }

    static std::vector<std::string> SheetNames(const std::vector<TSheet>& Sheets) {
        std::vector<std::string> Names;
        for (const TSheet& Sheet : Sheets)
            Names.push_back(Sheet.Name);
        return Names;
    }
};

/// A name of 28 characters, and one 29 characters long whose last differs between the two (Polish
/// letters of two bytes each).
const std::string Name28 = "TWENTY_EIGHT_CHARACTERS_NAME";
const std::string Polish = "ŁÓDŹ_ŻÓŁW_ŚLĄSK_ŹRÓDŁO_GĘŚLĄ_";

TEST_F(ManyTablesOneWorkbookTest, EveryTableGetsItsOwnSheetsAndEveryRowIsReadBackOnce) {
    ASSERT_EQ(Name28.size(), 28u);
    struct TCase {
        const char* What;
        TTables Tables;
        /// "xlsx" or "xls" for one workbook, "files" for a workbook each.
        std::string Store;
        int Limit;
        /// The sheets of the one workbook in order, or "<file>:<sheet>" of each workbook.
        std::vector<std::string> Sheets;
        std::vector<std::string> LogHas;
    };
    const std::string Long = "SAME_PREFIX_TWENTY_EIGHT_CHARS_";
    const TCase Cases[] = {
        {"names equal in their first 28 bytes",
         {{Long + "A", 5}, {Long + "B", 7}},
         "xlsx",
         100,
         {Long, "SAME_PREFIX_TWENTY_EIGHT_CHAR_2"},
         {"The sheet name \"" + Long + "A\" is written as \"" + Long + "\"",
          "The sheet \"" + Long + "\" of ",
          "this item writes the sheet \"" + std::string("SAME_PREFIX_TWENTY_EIGHT_CHAR_2") + "\""}},
        {"names equal in their first 28 bytes, XLS",
         {{Long + "A", 5}, {Long + "B", 7}},
         "xls",
         100,
         {Long, "SAME_PREFIX_TWENTY_EIGHT_CHAR_2"},
         {}},
        {"Polish names that differ at character 30",
         {{Polish + "A", 3}, {Polish + "B", 4}},
         "xlsx",
         100,
         {Polish + "A", Polish + "B"},
         {}},
        {"a split before a table of the split's name",
         {{"SPL", 5}, {"SPL_2", 2}},
         "xlsx",
         3,
         {"SPL", "SPL_2", "SPL_3", "SPL_2_2"},
         {"(sheets \"SPL\", \"SPL_2\", \"SPL_3\")", "(sheet \"SPL_2_2\")"}},
        {"a table of the split's name before the split",
         {{"SPL_2", 2}, {"SPL", 5}},
         "xls",
         3,
         {"SPL_2", "SPL", "SPL_3", "SPL_4"},
         {"(sheet \"SPL_2\")", "(sheets \"SPL\", \"SPL_3\", \"SPL_4\")"}},
        {"names that differ in letter case",
         {{"MIXED", 3}, {"mixed", 4}, {"Mixed", 2}},
         "xlsx",
         100,
         {"MIXED", "mixed_2", "Mixed_3"},
         {".mixed\n", ".Mixed\n"}},
        {"names that differ in letter case, a workbook each",
         {{"MIXED", 3}, {"mixed", 4}, {"Mixed", 2}},
         "files",
         100,
         {"MIXED.xlsx:MIXED", "mixed.xlsx:mixed", "Mixed.xlsx:Mixed"},
         {}},
        {"characters a sheet name may not hold",
         {{"A[1]", 1}, {"A/B", 2}, {"A:B", 3}, {"Q?", 1}, {"STAR*", 2}, {"BACK\\SLASH", 1}},
         "xlsx",
         100,
         {"A_1_", "A_B", "A_B_2", "Q_", "STAR_", "BACK_SLASH"},
         {"The sheet name \"A[1]\" is written as \"A_1_\""}},
        {"characters a sheet name may not hold, a workbook each",
         {{"A[1]", 1}, {"A/B", 2}, {"A:B", 3}, {"Q?", 1}, {"STAR*", 2}, {"BACK\\SLASH", 1}},
         "files",
         100,
         {"A[1].xlsx:A_1_", "A_B.xlsx:A_B", "A_B_2.xlsx:A_B", "Q?.xlsx:Q_", "STAR*.xlsx:STAR_",
          "BACK_SLASH.xlsx:BACK_SLASH"},
         {}},
        {"the 100th sheet of a 28-character name",
         {{Name28, 100}},
         "xlsx",
         2,
         {},
         {"\"" + Name28.substr(0, 27) + "_100\")"}},
    };
    if (!HavePeers())
        GTEST_SKIP() << "openpyxl and xlrd are needed to read the workbooks back";
    // Each case's run, then every workbook read back by one python run.
    std::vector<std::string> Logs, Folders, Files;
    int Number = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        ++Number;
        for (const auto& [Name, Rows] : Case.Tables)
            MakeTable(Name, Rows);
        const std::string Out = Dir.File("out" + std::to_string(Number));
        std::filesystem::create_directories(Out);
        const std::string Book = Out + "/book." + Case.Store;
        const std::string Dest =
            Case.Store == "files"
                ? "DestFolder=" + Out + "/\nFileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 File\n"
                : "DestFile=" + Book +
                      "\nFileType=" + (Case.Store == "xls" ? "Xls (Excel)" : "Xlsx (Excel 2007)") +
                      "\nStoreType=1 Table 1 Sheet\n";
        std::string Log;
        EXPECT_EQ(Run("case" + std::to_string(Number) + ".ula",
                      TablesSession(Items(Case.Tables),
                                    Dest + "RecordLimit=" + std::to_string(Case.Limit) + "\n"),
                      &Log),
                  ExitSucceeded)
            << Log;
        Logs.push_back(Log);
        Folders.push_back(Out + "/");
        if (Case.Store == "files") {
            std::vector<std::string> Each;
            for (const auto& Entry : std::filesystem::directory_iterator(Out))
                Each.push_back(Entry.path().string());
            std::sort(Each.begin(), Each.end());
            Files.insert(Files.end(), Each.begin(), Each.end());
        } else {
            Files.push_back(Book);
        }
    }
    const std::vector<TSheet> All = ReadSheets(Files);
    Number = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const std::string& Log = Logs[Number];
        const std::vector<TSheet> Sheets = SheetsOf(All, Folders[Number]);
        ++Number;
        for (const std::string& Part : Case.LogHas)
            EXPECT_TRUE(Holds(Log, Part)) << Part << "\n" << Log;
        ExpectEveryRowOnce(Sheets, Case.Tables);
        if (Case.Store == "files") {
            std::vector<std::string> Found;
            for (const TSheet& Sheet : Sheets)
                Found.push_back(std::filesystem::path(Sheet.File).filename().string() + ":" +
                                Sheet.Name);
            std::vector<std::string> Expected = Case.Sheets;
            std::sort(Found.begin(), Found.end());
            std::sort(Expected.begin(), Expected.end());
            EXPECT_EQ(Found, Expected);
        } else if (!Case.Sheets.empty()) {
            EXPECT_EQ(SheetNames(Sheets), Case.Sheets);
        } else {
            // A sheet per row: the name, then the name with _2 to _99, and the 100th with the
            // name cut by one character so that the number fits.
            ASSERT_EQ(Sheets.size(), 100u);
            EXPECT_EQ(Sheets[0].Name, Name28);
            EXPECT_EQ(Sheets[98].Name, Name28 + "_99");
            EXPECT_EQ(Sheets[99].Name, Name28.substr(0, 27) + "_100");
        }
        // Each table's line names the sheets it wrote.
        for (const auto& [Name, Rows] : Case.Tables)
            EXPECT_TRUE(Holds(Log, "." + Name + "\n")) << Name << "\n" << Log;
        EXPECT_TRUE(Holds(Log, "Succeeded " + std::to_string(Case.Tables.size()) + " tables") ||
                    Case.Tables.size() == 1)
            << Log;
    }
}

TEST_F(ManyTablesOneWorkbookTest, AReplaceRunRemovesTheSplitSheetsAnEarlierRunLeft) {
    if (!HavePeers())
        GTEST_SKIP() << "openpyxl and xlrd are needed to read the workbooks back";
    struct TCase {
        const char* What;
        std::string Ext;
        /// Whether one table is unloaded on its own, with SaveType=Replace.
        bool OneTable;
    };
    const TCase Cases[] = {{"tables into one workbook", "xlsx", false},
                           {"tables into one workbook, XLS", "xls", false},
                           {"one table", "xlsx", true}};
    /// A case's workbook after its first run (a copy), and after its second.
    struct TRead {
        const char* What;
        std::string First;
        std::string Book;
        std::string Log = {};
    };
    std::vector<TRead> Reads;
    int Number = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        ++Number;
        // A table named like a fourth split sheet, of the same columns: not a split, it stays.
        MakeTable("SHRINK", 5);
        MakeTable("SHRINK_4", 1);
        const std::string Book = Dir.File("shrink" + std::to_string(Number) + "." + Case.Ext);
        const auto Session = [&](const std::string& Items) {
            if (Case.OneTable)
                return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\n"
                       "SourceSchema=" +
                       Db().User + "\nSourceTable=" + Items + "\nDestFile=" + Book +
                       "\nSheetName=" + Items + "\nSaveType=Replace\nRecordLimit=3\n";
            return TablesSession(Items,
                                 "DestFile=" + Book + "\nFileType=" +
                                     (Case.Ext == "xls" ? "Xls (Excel)" : "Xlsx (Excel 2007)") +
                                     "\nStoreType=1 Table 1 Sheet\nRecordLimit=3\n");
        };
        std::string Log;
        if (Case.OneTable) {
            ASSERT_EQ(Run("first.uld", Session("SHRINK"), &Log), ExitSucceeded) << Log;
            ASSERT_EQ(Run("other.uld", Session("SHRINK_4"), &Log), ExitSucceeded) << Log;
        } else {
            ASSERT_EQ(Run("first.ula", Session("SHRINK,SHRINK_4"), &Log), ExitSucceeded) << Log;
        }
        // The workbooks are read back together at the end.
        const std::string First =
            Dir.File("shrink" + std::to_string(Number) + "_first." + Case.Ext);
        std::filesystem::copy_file(Book, First);
        Reads.push_back({Case.What, First, Book});

        Exec("delete from \"SHRINK\" where ID > 2");
        ASSERT_EQ(Run(Case.OneTable ? "again.uld" : "again.ula", Session("SHRINK"), &Log),
                  ExitSucceeded)
            << Log;
        Reads.back().Log = Log;
        EXPECT_TRUE(Holds(Log, "The sheets \"SHRINK_2\", \"SHRINK_3\" that an earlier run split "
                               "the sheet \"SHRINK\" of " +
                                   Book + " into are removed."))
            << Log;
        EXPECT_TRUE(Holds(Log, "To File: " + Book +
                                   " (sheet \"SHRINK\"; the file as it was is "
                                   "kept as " +
                                   Book + ".bak)"))
            << Log;
    }
    std::vector<std::string> Files;
    for (const TRead& Read : Reads)
        Files.insert(Files.end(), {Read.First, Read.Book, Read.Book + ".bak"});
    const std::vector<TSheet> All = ReadSheets(Files);
    for (const TRead& Read : Reads) {
        SCOPED_TRACE(Read.What);
        EXPECT_EQ(SheetNames(SheetsOf(All, Read.First)),
                  (std::vector<std::string>{"SHRINK", "SHRINK_2", "SHRINK_3", "SHRINK_4"}));
        const std::vector<TSheet> Sheets = SheetsOf(All, Read.Book);
        EXPECT_EQ(SheetNames(Sheets), (std::vector<std::string>{"SHRINK_4", "SHRINK"})) << Read.Log;
        ExpectEveryRowOnce(Sheets, {{"SHRINK", 2}, {"SHRINK_4", 1}});
        // The backup is the workbook of the first run.
        EXPECT_EQ(SheetNames(SheetsOf(All, Read.Book + ".bak")).size(), 4u);
    }
}

/// A one-table unload (SaveType=Replace, SheetName the table's or Sheet) or the tables into one
/// workbook.
struct TSplitRun {
    bool OneTable;
    std::string Items;
    int Limit;
    std::string Sheet = {};
    /// Whether the workbook is then opened and saved again by the peer (openpyxl for XLSX,
    /// LibreOffice for XLS), as a user's edit does.
    bool Resave = false;
};

/// A table name written "@NAME" takes the case's own prefix: the cases may run side by side on
/// one database.
struct TSplitCase {
    const char* Name;
    const char* What;
    std::string Ext;
    TTables Tables;
    /// Sheets of the user in the workbook before the runs: name, then rows with T "mine".
    std::vector<std::pair<std::string, int>> UserSheets;
    std::vector<TSplitRun> Runs;
    std::vector<std::string> Sheets;
    /// Every row found once: the tables' and the user's kept sheets'.
    TTables Rows;
    /// The sheets the last run says it removed, empty when none.
    std::string Removed;
};

const std::vector<TSplitCase>& SplitCases() {
    static const std::vector<TSplitCase> List = [] {
        std::vector<TSplitCase> Base;
        for (const std::string Ext : {"xlsx", "xls"}) {
            Base.push_back({"table_named_like_a_further_sheet",
                            "a table named like a further sheet, written beside the other",
                            Ext,
                            {{"@LOWQ", 2}, {"@LOWQ_2", 2}},
                            {},
                            {{false, "@LOWQ,@LOWQ_2", 3}, {true, "@LOWQ", 3}},
                            {"@LOWQ_2", "@LOWQ"},
                            {{"@LOWQ", 2}, {"@LOWQ_2", 2}},
                            ""});
            Base.push_back({"users_own_sheets",
                            "the user's own sheets S and S_2 of the same header",
                            Ext,
                            {{"@OWNQ", 2}},
                            {{"S", 2}, {"S_2", 2}},
                            {{true, "@OWNQ", 3, "S"}},
                            {"S_2", "S"},
                            {{"@OWNQ", 2}, {"mine", 2}},
                            ""});
            Base.push_back({"split_under_a_larger_limit",
                            "a split written again under a larger limit",
                            Ext,
                            {{"@EMP_A", 6}},
                            {},
                            {{false, "@EMP_A", 3}, {false, "@EMP_A", 100}},
                            {"@EMP_A"},
                            {{"@EMP_A", 6}},
                            "\"@EMP_A_2\", \"@EMP_A_3\""});
            Base.push_back({"split_saved_by_another_program",
                            "a split saved again by another program, then written again",
                            Ext,
                            {{"@EMP_B", 6}},
                            {},
                            {{false, "@EMP_B", 3, "", true}, {false, "@EMP_B", 100}},
                            {"@EMP_B"},
                            {{"@EMP_B", 6}},
                            "\"@EMP_B_2\", \"@EMP_B_3\""});
            Base.push_back({"further_sheet_name_both_again",
                            "a table named like a further sheet of another, both written again",
                            Ext,
                            {{"@SPL", 4}, {"@SPL_2", 2}},
                            {},
                            {{false, "@SPL,@SPL_2", 3}, {false, "@SPL,@SPL_2", 3}},
                            {"@SPL", "@SPL_2", "@SPL_2_2"},
                            {{"@SPL", 4}, {"@SPL_2", 2}},
                            "\"@SPL_2\""});
            Base.push_back({"further_sheet_name_written_first",
                            "a table named like a further sheet of another, written first",
                            Ext,
                            {{"@SPL", 4}, {"@SPL_2", 2}},
                            {},
                            {{false, "@SPL_2,@SPL", 3}, {false, "@SPL_2,@SPL", 3}},
                            {"@SPL_2", "@SPL", "@SPL_3"},
                            {{"@SPL", 4}, {"@SPL_2", 2}},
                            "\"@SPL_3\""});
        }
        std::vector<TSplitCase> Tagged;
        for (size_t Each = 0; Each < Base.size(); ++Each) {
            const std::string Prefix = "C" + std::to_string(Each) + "_";
            const auto Tag = [&](std::string Text) {
                for (size_t At; (At = Text.find('@')) != std::string::npos;)
                    Text.replace(At, 1, Prefix);
                return Text;
            };
            TSplitCase Case = Base[Each];
            for (auto& [Name, Rows] : Case.Tables)
                Name = Tag(Name);
            for (TSplitRun& Run : Case.Runs)
                Run.Items = Tag(Run.Items);
            for (std::string& Sheet : Case.Sheets)
                Sheet = Tag(Sheet);
            for (auto& [Name, Rows] : Case.Rows)
                Name = Tag(Name);
            Case.Removed = Tag(Case.Removed);
            Tagged.push_back(std::move(Case));
        }
        return Tagged;
    }();
    return List;
}

class ManyTablesOneWorkbookSplitTest : public ManyTablesOneWorkbookTest,
                                       public ::testing::WithParamInterface<size_t> {};

// A later run removes a sheet only when the workbook itself records it as a further sheet that a
// run split the replaced sheet into: never a sheet merely named and shaped like one.
TEST_P(ManyTablesOneWorkbookSplitTest, OnlyTheSplitSheetsTheWorkbookRecordsAsItsOwnAreRemoved) {
    if (!HavePeers())
        GTEST_SKIP() << "openpyxl and xlrd are needed to read the workbooks back";
    const TSplitCase& Case = SplitCases()[GetParam()];
    SCOPED_TRACE(std::string(Case.What) + ", " + Case.Ext);
    for (const auto& [Name, Rows] : Case.Tables)
        MakeTable(Name, Rows);
    const std::string Book = Dir.File("own." + Case.Ext);
    if (!Case.UserSheets.empty()) {
        // Made by the peers, as a user's workbook is.
        std::string Script = "import sys\n";
        if (Case.Ext == "xlsx") {
            Script += "import openpyxl\nwb = openpyxl.Workbook()\nwb.remove(wb.active)\n";
            for (const auto& [Name, Rows] : Case.UserSheets) {
                Script += "ws = wb.create_sheet('" + Name + "')\nws.append(['ID', 'T'])\n";
                for (int Row = 1; Row <= Rows; ++Row)
                    Script += "ws.append([" + std::to_string(Row) + ", 'mine'])\n";
            }
        } else {
            Script += "import xlwt\nwb = xlwt.Workbook()\n";
            for (const auto& [Name, Rows] : Case.UserSheets) {
                Script += "ws = wb.add_sheet('" + Name +
                          "')\nws.write(0, 0, 'ID')\nws.write(0, 1, 'T')\n";
                for (int Row = 1; Row <= Rows; ++Row)
                    Script += "ws.write(" + std::to_string(Row) + ", 0, " + std::to_string(Row) +
                              ")\nws.write(" + std::to_string(Row) + ", 1, 'mine')\n";
            }
        }
        Script += "wb.save(sys.argv[1])\n";
        WriteFile(Dir.File("user.py"), Script);
        int Code = -1;
        const std::string Out = RunCommand("/usr/bin/python3 " + ShellQuote(Dir.File("user.py")) +
                                               " " + ShellQuote(Book) + " 2>&1",
                                           &Code);
        ASSERT_EQ(Code, 0) << Out;
    }
    std::string Log;
    int Step = 0;
    for (const TSplitRun& Run1 : Case.Runs) {
        const std::string Session =
            Run1.OneTable
                ? "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\n"
                  "SourceSchema=" +
                      Db().User + "\nSourceTable=" + Run1.Items + "\nDestFile=" + Book +
                      "\nSheetName=" + (Run1.Sheet.empty() ? Run1.Items : Run1.Sheet) +
                      "\nSaveType=Replace\nRecordLimit=" + std::to_string(Run1.Limit) + "\n"
                : TablesSession(Items([&] {
                                    TTables Named;
                                    std::istringstream Parts(Run1.Items);
                                    for (std::string Name; std::getline(Parts, Name, ',');)
                                        Named.emplace_back(Name, 0);
                                    return Named;
                                }()),
                                "DestFile=" + Book + "\nFileType=" +
                                    (Case.Ext == "xls" ? "Xls (Excel)" : "Xlsx (Excel 2007)") +
                                    "\nStoreType=1 Table 1 Sheet\nRecordLimit=" +
                                    std::to_string(Run1.Limit) + "\n");
        ASSERT_EQ(
            Run("run" + std::to_string(++Step) + (Run1.OneTable ? ".uld" : ".ula"), Session, &Log),
            ExitSucceeded)
            << Log;
        if (Run1.Resave) {
            int Code = -1;
            const std::string Out =
                Case.Ext == "xlsx"
                    ? RunCommand("/usr/bin/python3 -c 'import sys, openpyxl; "
                                 "openpyxl.load_workbook(sys.argv[1]).save(sys.argv[1])' " +
                                     ShellQuote(Book) + " 2>&1",
                                 &Code)
                    : RunCommand("cd " + ShellQuote(Dir.File("")) +
                                     " && mkdir -p again && soffice --headless " +
                                     testsupport::LibreOfficeProfileArgument(Dir.File("lohome")) +
                                     " --convert-to xls --outdir again " + ShellQuote(Book) +
                                     " >/dev/null 2>&1 && mv again/" +
                                     std::filesystem::path(Book).filename().string() + " " +
                                     ShellQuote(Book),
                                 &Code);
            ASSERT_EQ(Code, 0) << Out;
        }
    }
    if (Case.Removed.empty())
        EXPECT_FALSE(Holds(Log, "an earlier run split")) << Log;
    else
        EXPECT_TRUE(Holds(Log, "The sheets " + Case.Removed + " that an earlier run split") ||
                    Holds(Log, "The sheet " + Case.Removed + " that an earlier run split"))
            << Log;
    const std::vector<TSheet> Sheets = SheetsOf(ReadSheets({Book}), Book);
    EXPECT_EQ(SheetNames(Sheets), Case.Sheets);
    ExpectEveryRowOnce(Sheets, Case.Rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyTablesOneWorkbookSplitTest,
                         ::testing::Range<size_t>(0, SplitCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return std::string(SplitCases()[Info.param].Name) + "_" +
                                    SplitCases()[Info.param].Ext;
                         });

TEST_F(ManyTablesOneWorkbookTest, TheBackupOfOneWorkbookHoldsItAsItWasBeforeTheRun) {
    if (!HavePeers())
        GTEST_SKIP() << "openpyxl and xlrd are needed to read the workbooks back";
    MakeTable("FIRST_T", 1);
    MakeTable("SECOND_T", 2);
    const std::string Book = Dir.File("kept.xlsx");
    const std::string Dest =
        "DestFile=" + Book + "\nFileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\n";
    std::string Log;
    ASSERT_EQ(Run("one.ula", TablesSession("FIRST_T", Dest), &Log), ExitSucceeded) << Log;
    FillTable("FIRST_T", 2, 2);
    ASSERT_EQ(Run("two.ula", TablesSession("FIRST_T,SECOND_T", Dest), &Log), ExitSucceeded) << Log;
    // Named once, by the item that made it; the second item would have backed up the first's.
    EXPECT_EQ(Log.find("the file as it was is kept as " + Book + ".bak"),
              Log.rfind("the file as it was is kept as " + Book + ".bak"))
        << Log;
    EXPECT_TRUE(Holds(Log, "To File: " + Book +
                               " (sheet \"FIRST_T\"; the file as it was is kept "
                               "as " +
                               Book + ".bak)"))
        << Log;
    // The workbook of the first run, not the one the second run's first item wrote.
    const std::vector<TSheet> All = ReadSheets({Book + ".bak", Book});
    ExpectEveryRowOnce(SheetsOf(All, Book + ".bak"), {{"FIRST_T", 1}});
    ExpectEveryRowOnce(SheetsOf(All, Book), {{"FIRST_T", 2}, {"SECOND_T", 2}});
}

TEST_F(ManyTablesOneWorkbookTest, AMissingSheetNameIsRefusedNamingTheKey) {
    MakeTable("NO_SHEET", 1);
    std::string Log;
    EXPECT_NE(Run("nosheet.uld",
                  "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\n"
                  "SourceSchema=" +
                      Db().User + "\nSourceTable=NO_SHEET\nDestFile=" + Dir.File("no.xlsx") + "\n",
                  &Log),
              ExitSucceeded)
        << Log;
    EXPECT_TRUE(Holds(Log, "SheetName is empty")) << Log;
    EXPECT_FALSE(Holds(Log, "is not a valid worksheet name")) << Log;
    EXPECT_FALSE(std::filesystem::exists(Dir.File("no.xlsx")));
}

TEST_F(ManyTablesOneWorkbookTest, AnXlsSheetTakes256Columns) {
    if (!HavePeers())
        GTEST_SKIP() << "xlrd is needed to read the workbook back";
    DropQuoted("WIDE256");
    std::string Columns;
    std::string Values;
    for (int Col = 1; Col <= 256; ++Col) {
        Columns += std::string(Col > 1 ? ", " : "") + "C" + std::to_string(Col) + " number(10)";
        Values += std::string(Col > 1 ? ", " : "") + std::to_string(Col);
    }
    Exec("create table \"WIDE256\" (" + Columns + ")");
    Exec("insert into \"WIDE256\" values (" + Values + ")");
    const std::string Book = Dir.File("wide.xls");
    std::string Log;
    ASSERT_EQ(Run("wide.uld",
                  "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\n"
                  "SourceSchema=" +
                      Db().User + "\nSourceTable=WIDE256\nDestFile=" + Book + "\nSheetName=Wide\n",
                  &Log),
              ExitSucceeded)
        << Log;
    const std::vector<TSheet> Sheets = ReadSheets({Book});
    ASSERT_EQ(Sheets.size(), 1u);
    ASSERT_EQ(Sheets[0].Rows.size(), 2u);
    ASSERT_EQ(Sheets[0].Rows[0].size(), 256u);
    ASSERT_EQ(Sheets[0].Rows[1].size(), 256u);
    EXPECT_EQ(Sheets[0].Rows[0][255], "C256");
    for (int Col = 0; Col < 256; ++Col)
        EXPECT_EQ(Sheets[0].Rows[1][static_cast<size_t>(Col)], std::to_string(Col + 1));
}

TEST_F(ManyTablesOneWorkbookTest, ATableThatFailsPartwayLeavesTheRowsOfTheOthersInTheOneFile) {
    if (!HavePeers())
        GTEST_SKIP() << "openpyxl is needed to read the workbook back";
    MakeTable("NTO1_FIRST", 3);
    MakeTable("NTO1_BASE", 300);
    MakeTable("NTO1_LAST", 2);
    // Its 200th row cannot be computed: the read fails after the rows before it were fetched.
    Exec("create or replace view \"NTO1_MID\" as select ID, case when ID = 200 then "
         "to_char(1 / (ID - 200)) else T end as T from \"NTO1_BASE\"");
    const std::string Book = Dir.File("similar.xlsx");
    std::string Log;
    EXPECT_EQ(Run("similar.uls",
                  "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\n"
                  "DestType=Excel\nSourceSchema=" +
                      Db().User + "\nSelectedItems=NTO1_FIRST,NTO1_MID,NTO1_LAST\nDestFile=" +
                      Book + "\nSheetName=All\n",
                  &Log),
              ExitItemsFailed)
        << Log;
    EXPECT_TRUE(Holds(Log, "Item 2 of 3 (")) << Log;
    const std::vector<TSheet> Sheets = ReadSheets({Book});
    ASSERT_EQ(Sheets.size(), 1u);
    std::map<std::string, int> Rows;
    for (size_t Row = 1; Row < Sheets[0].Rows.size(); ++Row)
        ++Rows[Sheets[0].Rows[Row][1]];
    EXPECT_EQ(Rows["NTO1_FIRST"], 3);
    EXPECT_EQ(Rows["NTO1_LAST"], 2);
    // What the log counts as loaded is what the file holds.
    const int Loaded = static_cast<int>(Sheets[0].Rows.size()) - 1;
    EXPECT_TRUE(Holds(Log, "Total Convert Records: " + std::to_string(Loaded) + "\n")) << Log;
    EXPECT_TRUE(Holds(Log, "loaded: " + std::to_string(Rows["NTO1_BASE"]) + ",")) << Log;
    EXPECT_LT(Rows["NTO1_BASE"], 200);
}

/// An edit a user makes to the workbook between two runs, in openpyxl's words (the workbook is
/// "wb"), or a save by LibreOffice; the sheets it adds are the user's. openpyxl and LibreOffice
/// keep a sheet's local names by the sheet's place, so an edit that moves, removes or inserts
/// sheets hands them to other sheets. An XLS workbook is edited by openpyxl through LibreOffice:
/// made XLSX, edited, made XLS again.
struct TWorkbookEdit {
    const char* Name;
    const char* Script;
    /// Whether LibreOffice opens and saves the workbook (after the script, if any).
    bool ByLibreOffice;
    /// The user's sheets the edit leaves, with the rows they hold ("mine").
    std::vector<std::pair<std::string, int>> UserSheets;
    /// Whether the first run's rows stay in the workbook whatever the next run does: the user
    /// renamed its first sheet to keep them.
    bool KeepsFirstRun;
    /// The first run's rows that stay when the next run adds (those the edit did not remove).
    int RowsLeftToAdd;
    /// Whether openpyxl leaves a sheet's local name past the last sheet (it keeps the names of a
    /// sheet removed by their places), which LibreOffice refuses to open.
    bool LeavesNamesPastTheLastSheet = false;
};

const TWorkbookEdit WorkbookEdits[] = {
    {"none", "", false, {}, false, 7},
    {"first_sheet_renamed", "wb['RS'].title = 'RS_2023'\n", false, {}, true, 7},
    // The same name to the workbook, which finds it in any letter case: the run's own sheet.
    // (openpyxl takes a name it holds in another case for a second sheet's: renamed twice.)
    {"first_sheet_renamed_in_letter_case",
     "ws = wb['RS']\nws.title = 'RS_RENAMED'\nws.title = 'rs'\n",
     false,
     {},
     false,
     7},
    {"first_sheet_deleted", "wb.remove(wb['RS'])\n", false, {}, false, 5, true},
    {"sheets_reordered",
     "wb.move_sheet('RS_3', offset=-2)\nwb.move_sheet('RS_4', offset=-3)\n",
     false,
     {},
     false,
     7},
    // A sheet of the user's named like a further sheet, of the same header: a look-alike.
    {"user_sheets_inserted",
     "for name, at in (('Notes', 0), ('RS_5', 2)):\n"
     "    ws = wb.create_sheet(name, at)\n    ws.append(['ID', 'T'])\n"
     "    ws.append([1, 'mine'])\n    ws.append([2, 'mine'])\n",
     false,
     {{"Notes", 2}, {"RS_5", 2}},
     false,
     7},
    {"look_alike_added",
     "ws = wb.create_sheet('RS_5')\nws.append(['ID', 'T'])\nws.append([1, 'mine'])\n",
     false,
     {{"RS_5", 1}},
     false,
     7},
    {"saved_again", "# opened and saved as it is\n", false, {}, false, 7},
    {"saved_by_libreoffice", "", true, {}, false, 7},
    {"renamed_then_saved_by_libreoffice", "wb['RS'].title = 'RS_2023'\n", true, {}, true, 7},
};

/// The next run: its load type and its row limit.
struct TNextRun {
    const char* Name;
    const char* SaveType;
    int Limit;
};

const TNextRun NextRuns[] = {{"replace", "Replace", 3},
                             {"replace_larger_limit", "Replace", 100},
                             {"replace_smaller_limit", "Replace", 2},
                             {"append", "Append", 3}};

const char* const EditFormats[] = {"xlsx", "xls"};

/// A row of the table: the edit, the next run and the workbook's format, by their places.
struct TEditRow {
    size_t Edit;
    size_t Next;
    size_t Format;
};

void PrintTo(const TEditRow& Row, std::ostream* Out) {
    *Out << WorkbookEdits[Row.Edit].Name << ", " << NextRuns[Row.Next].Name << ", "
         << EditFormats[Row.Format];
}

/// Python that gives each part of the XLSX workbook sys.argv[1] one fixed time: the workbooks the
/// program and openpyxl write differ in their parts' times alone from one case to another.
const char* const WorkbookEditSettleTimes =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1]) as z:\n"
    "    parts = [(i, z.read(i)) for i in z.infolist()]\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "    for i, data in parts:\n"
    "        i.date_time = (2024, 1, 1, 0, 0, 0)\n"
    "        z.writestr(i, data)\n";

/// What a peer reads of the workbook Bytes: an XLSX package's entries (names and inflated bytes)
/// without the times its writer stamped them with, other files whole. The program stamps each
/// run's workbook with its own time, so that keyed by its bytes no case could take another's
/// reading of the same sheets.
std::string PeerReadContent(const std::string& Bytes) {
    try {
        ZipReader Package;
        Package.Open(Bytes);
        std::string Content = "zip\n";
        for (const ZipEntryInfo& Entry : Package.Entries()) {
            std::string Data;
            Package.Extract(Entry.Name, Data);
            Content += Entry.Name + "\n" + std::to_string(Data.size()) + "\n" + Data;
        }
        return Content;
    } catch (const EZipError&) {
        return "whole\n" + Bytes;
    }
}

class WorkbookEditTest : public ManyTablesOneWorkbookTest,
                         public ::testing::WithParamInterface<TEditRow> {
protected:
    /// The build tree's folder that the cases of every test program share: the saves LibreOffice
    /// made, and the locks.
    static std::filesystem::path SharedFolder() {
        const std::filesystem::path Folder =
            std::filesystem::path(KESTROVA_CMD_PROGRAM).parent_path().parent_path() /
            "tests-workbook-edits";
        std::filesystem::create_directories(Folder);
        return Folder;
    }
    static bool HaveLibreOffice() {
        int Code = -1;
        RunCommand("command -v soffice >/dev/null 2>&1", &Code);
        return Code == 0;
    }
    /// The workbook saved by LibreOffice in its place, in the format of the extension To.
    /// LibreOffice's start takes seconds of CPU time, and the cases of one edit and format save
    /// the same bytes whatever their next run: a save is made once per distinct workbook and
    /// target, kept in the build tree, and the cases that need it again take the file it made.
    /// The workbook is compared whole (an XLSX one by what is read of it); cases side by side
    /// wait on a lock for the save.
    void SaveByLibreOffice(const std::string& Book, const std::string& To) {
        const std::filesystem::path Path(Book);
        const std::string Saved = (Path.parent_path() / (Path.stem().string() + "." + To)).string();
        // LibreOffice reads no part's time: the workbook of every case is then one.
        const std::string Bytes = PeerReadContent(ReadFile(Book));
        const std::filesystem::path Cache = SharedFolder();
        // FNV-1a of the workbook, the target and LibreOffice's own program (an upgrade saves anew).
        const std::string Stem =
            (Cache / testsupport::ContentKey(
                         Bytes + "\n" + To + "\n" +
                         testsupport::InstalledStamp("/usr/lib/libreoffice/program/soffice.bin")))
                .string();
        const testsupport::TFileLock Lock(Stem + ".lock");
        ASSERT_TRUE(Lock.Held()) << Stem;
        if (std::filesystem::exists(Stem + ".out") && std::filesystem::exists(Stem + ".in") &&
            ReadFile(Stem + ".in") == Bytes) {
            std::filesystem::copy_file(Stem + ".out", Saved,
                                       std::filesystem::copy_options::overwrite_existing);
            return;
        }
        const std::string Out = Dir.File("lo_out");
        int Code = -1;
        const std::string Said = RunCommand(
            "mkdir -p " + ShellQuote(Out) + " && soffice --headless " +
                testsupport::LibreOfficeProfileArgument(Dir.File("lohome")) + " --convert-to " +
                To + " --outdir " + ShellQuote(Out) + " " + ShellQuote(Book) + " 2>&1",
            &Code);
        const std::string Made = Out + "/" + Path.stem().string() + "." + To;
        ASSERT_TRUE(Code == 0 && std::filesystem::exists(Made)) << Said;
        // The key's files appear whole or not at all: a row that finds them takes them.
        std::filesystem::copy_file(Made, Stem + ".out.new",
                                   std::filesystem::copy_options::overwrite_existing);
        WriteFile(Stem + ".in.new", Bytes);
        std::filesystem::rename(Stem + ".out.new", Stem + ".out");
        std::filesystem::rename(Stem + ".in.new", Stem + ".in");
        std::filesystem::rename(Made, Saved);
    }

    /// Runs edit.py on the workbook Edited. Its save is the same bytes for the same sheets
    /// whatever their times (it fixes them), so that it is kept in the build tree under a hash
    /// of the script and of what it reads, and the cases of the other next runs take it.
    void EditOnce(const std::string& Edited) {
        const std::string Script = ReadFile(Dir.File("edit.py"));
        const std::string Content = Script + "\n" + PeerReadContent(ReadFile(Edited));
        const std::string Stem =
            (SharedFolder() / ("edit_" + testsupport::ContentKey(Content))).string();
        const testsupport::TFileLock Lock(Stem + ".lock");
        ASSERT_TRUE(Lock.Held()) << Stem;
        if (std::filesystem::exists(Stem + ".out") && std::filesystem::exists(Stem + ".in") &&
            ReadFile(Stem + ".in") == Content) {
            std::filesystem::copy_file(Stem + ".out", Edited,
                                       std::filesystem::copy_options::overwrite_existing);
            return;
        }
        int Code = -1;
        const std::string Out = RunCommand("/usr/bin/python3 " + ShellQuote(Dir.File("edit.py")) +
                                               " " + ShellQuote(Edited) + " 2>&1",
                                           &Code);
        ASSERT_EQ(Code, 0) << Out;
        // The key's files appear whole or not at all: a row that finds them takes them.
        std::filesystem::copy_file(Edited, Stem + ".out.new",
                                   std::filesystem::copy_options::overwrite_existing);
        WriteFile(Stem + ".in.new", Content);
        std::filesystem::rename(Stem + ".out.new", Stem + ".out");
        std::filesystem::rename(Stem + ".in.new", Stem + ".in");
    }

    /// The sheets of each workbook of Books as the peers read them, kept in the build tree under a
    /// hash of its bytes: the cases of one edit and format read the same workbooks (the first
    /// run's, the edit's and LibreOffice's saves), and a python start that imports the sheet
    /// modules takes about a second of CPU time. Those not kept are read by one python run (no
    /// lock held meanwhile: two rows that read the same bytes write the same files). What is read
    /// is compared whole.
    std::vector<std::vector<TSheet>> ReadSheetsOnce(const std::vector<std::string>& Books) {
        struct TKept {
            std::string Bytes;
            std::string Stem;
        };
        std::vector<TKept> Kept;
        std::vector<std::vector<TSheet>> Read(Books.size());
        std::vector<std::string> Missing;
        for (size_t Each = 0; Each < Books.size(); ++Each) {
            const std::string& Book = Books[Each];
            TKept Key;
            Key.Bytes = PeerReadContent(ReadFile(Book));
            Key.Stem =
                (SharedFolder() / ("read_" + testsupport::ContentKey(
                                                 std::filesystem::path(Book).extension().string() +
                                                 "\n" + SheetsScript + "\n" + Key.Bytes)))
                    .string();
            const testsupport::TFileLock Lock(Key.Stem + ".lock");
            if (Lock.Held() && std::filesystem::exists(Key.Stem + ".sheets") &&
                std::filesystem::exists(Key.Stem + ".in") &&
                ReadFile(Key.Stem + ".in") == Key.Bytes) {
                std::istringstream Lines(ReadFile(Key.Stem + ".sheets"));
                for (std::string Line; std::getline(Lines, Line);) {
                    std::vector<std::string> Cells;
                    std::istringstream Parts(Line);
                    for (std::string Cell; std::getline(Parts, Cell, '\t');)
                        Cells.push_back(Cell);
                    if (Line.rfind("S\t", 0) == 0)
                        Read[Each].push_back({Book, Line.substr(2), {}});
                    else if (Line.rfind("R", 0) == 0 && !Read[Each].empty())
                        Read[Each].back().Rows.emplace_back(Cells.begin() + 1, Cells.end());
                }
            } else {
                Missing.push_back(Book);
            }
            Kept.push_back(std::move(Key));
        }
        if (Missing.empty())
            return Read;
        const std::vector<TSheet> Sheets = ReadSheets(Missing);
        const bool Failed = HasFailure();
        for (size_t Each = 0; Each < Books.size(); ++Each) {
            if (std::find(Missing.begin(), Missing.end(), Books[Each]) == Missing.end())
                continue;
            Read[Each] = SheetsOf(Sheets, Books[Each]);
            const std::string& Stem = Kept[Each].Stem;
            const testsupport::TFileLock Lock(Stem + ".lock");
            if (!Lock.Held() || Failed)
                continue;
            std::string Text;
            for (const TSheet& Sheet : Read[Each]) {
                Text += "S\t" + Sheet.Name + "\n";
                for (const std::vector<std::string>& Row : Sheet.Rows) {
                    Text += "R";
                    for (const std::string& Cell : Row)
                        Text += "\t" + Cell;
                    Text += "\n";
                }
            }
            // The key's files appear whole or not at all: a row that finds them takes them.
            WriteFile(Stem + ".sheets.new", Text);
            WriteFile(Stem + ".in.new", Kept[Each].Bytes);
            std::filesystem::rename(Stem + ".sheets.new", Stem + ".sheets");
            std::filesystem::rename(Stem + ".in.new", Stem + ".in");
        }
        return Read;
    }
};

// A workbook the program split a table into, edited by its user, then written again: each of the
// table's rows is in it once (its earlier rows too, where the user kept them or the run adds),
// the sheets the user renamed or made hold what they held, and no sheet of an earlier run is left
// beside the new one.
TEST_P(WorkbookEditTest, EachRowIsInTheWorkbookOnceAndTheUsersSheetsStayAsTheyWere) {
    if (!HavePeers())
        GTEST_SKIP() << "openpyxl and xlrd are needed to read the workbooks back";
    const TWorkbookEdit& Edit = WorkbookEdits[GetParam().Edit];
    const TNextRun& Next = NextRuns[GetParam().Next];
    const std::string Ext = EditFormats[GetParam().Format];
    const bool Xls = Ext == "xls";
    if (Xls && Edit.LeavesNamesPastTheLastSheet)
        GTEST_SKIP() << "LibreOffice does not open the workbook openpyxl saves after this edit (a "
                        "name of a place past its last sheet), so it cannot be made XLS again";
    if ((Edit.ByLibreOffice || (Xls && *Edit.Script)) && !HaveLibreOffice())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: this edit is made by it";
    // A table of the edit and format, which the cases of the next runs take in turn (the cases
    // may run side by side on one database): they write the same workbooks, which record the
    // table's name, so that LibreOffice saves each once for them all.
    const std::string Table = "WBE" + std::to_string(GetParam().Edit) + "_" + Ext;
    const testsupport::TFileLock TableLock((SharedFolder() / (Table + ".lock")).string());
    ASSERT_TRUE(TableLock.Held()) << Table;
    const std::string Book = Dir.File("split." + Ext);
    const auto Session = [&](const std::string& SaveType, int Limit) {
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\n"
               "SourceSchema=" +
               Db().User + "\nSourceTable=" + Table + "\nDestFile=" + Book +
               "\nSheetName=RS\nSaveType=" + SaveType + "\nRecordLimit=" + std::to_string(Limit) +
               "\n";
    };
    // The first run and the edit are the same for every next run of the edit and format: made
    // once, under the table's lock, and kept in the build tree under the programs that make
    // them (this one, KestrovaCmd and LibreOffice), so that the cases of the other next runs take
    // the first run's workbook and the edited one.
    const std::string Prepared =
        (SharedFolder() /
         ("prepared_" + Table + "_" +
          testsupport::ContentKey(
              testsupport::InstalledStamp("/proc/self/exe") + "\n" +
              testsupport::InstalledStamp(KESTROVA_CMD_PROGRAM) + "\n" +
              testsupport::InstalledStamp(
                  std::filesystem::path(KESTROVA_CMD_PROGRAM).parent_path() / "KestrovaCmdMain") +
              "\n" + testsupport::InstalledStamp("/usr/lib/libreoffice/program/soffice.bin"))))
            .string();
    const std::string First = Dir.File("first." + Ext);
    const std::string Edited = Dir.File("edited." + Ext);
    std::string Log;
    if (std::filesystem::exists(Prepared + ".book")) {
        std::filesystem::copy_file(Prepared + ".first", First);
        std::filesystem::copy_file(Prepared + ".book", Book);
        DropQuoted(Table);
        Exec("create table \"" + Table + "\" (ID number(10), T varchar2(60))");
    } else {
        MakeTable(Table, 7);
        ASSERT_EQ(Run("first.uld", Session("Replace", 3), &Log), ExitSucceeded) << Log;
        std::filesystem::copy_file(Book, First);
        if (*Edit.Script) {
            const std::string Opened = Dir.File("split.xlsx");
            if (Xls) {
                ASSERT_NO_FATAL_FAILURE(SaveByLibreOffice(Book, "xlsx"));
            }
            // The edit's workbook is the same bytes in every case that makes it (its times
            // fixed), so that LibreOffice saves it once for them all.
            WriteFile(Dir.File("edit.py"),
                      std::string("import sys, datetime, zipfile, openpyxl\n"
                                  "wb = openpyxl.load_workbook(sys.argv[1])\n") +
                          Edit.Script +
                          "wb.properties.created = wb.properties.modified = "
                          "datetime.datetime(2024, 1, 1)\n"
                          "wb.save(sys.argv[1])\n" +
                          WorkbookEditSettleTimes);
            ASSERT_NO_FATAL_FAILURE(EditOnce(Opened));
            if (Xls) {
                ASSERT_NO_FATAL_FAILURE(SaveByLibreOffice(Opened, "xls"));
            }
        }
        if (Edit.ByLibreOffice) {
            ASSERT_NO_FATAL_FAILURE(SaveByLibreOffice(Book, Ext));
        }
        Exec("delete from \"" + Table + "\"");
        // The prepared files appear whole or not at all: the book last.
        std::filesystem::copy_file(First, Prepared + ".first.new",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(Book, Prepared + ".book.new",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(Prepared + ".first.new", Prepared + ".first");
        std::filesystem::rename(Prepared + ".book.new", Prepared + ".book");
    }
    std::filesystem::copy_file(Book, Edited);

    // The table's rows of the next run are others: 101 to 105.
    FillTable(Table, 101, 105);
    ASSERT_EQ(Run("next.uld", Session(Next.SaveType, Next.Limit), &Log), ExitSucceeded) << Log;
    // The first run's workbook, the edited one and the next run's, read back by one python run
    // (the first two kept from the case that made them).
    const std::vector<std::vector<TSheet>> Read = ReadSheetsOnce({First, Edited, Book});
    ASSERT_EQ(SheetNames(Read[0]), (std::vector<std::string>{"RS", "RS_2", "RS_3", "RS_4"}));
    const std::vector<TSheet>& Before = Read[1];
    const std::vector<TSheet>& Sheets = Read[2];

    std::multiset<std::pair<std::string, std::string>> Expected;
    for (int Row = 101; Row <= 105; ++Row)
        Expected.insert({Table, std::to_string(Row)});
    const bool Adds = std::string(Next.SaveType) == "Append";
    if (Edit.KeepsFirstRun || Adds)
        for (int Row = 8 - (Adds && !Edit.KeepsFirstRun ? Edit.RowsLeftToAdd : 7); Row <= 7; ++Row)
            Expected.insert({Table, std::to_string(Row)});
    for (const auto& [Name, Rows] : Edit.UserSheets)
        for (int Row = 1; Row <= Rows; ++Row)
            Expected.insert({"mine", std::to_string(Row)});
    std::multiset<std::pair<std::string, std::string>> Found;
    for (const TSheet& Sheet : Sheets) {
        SCOPED_TRACE("sheet " + Sheet.Name);
        ASSERT_FALSE(Sheet.Rows.empty());
        EXPECT_EQ(Sheet.Rows[0], (std::vector<std::string>{"ID", "T"}));
        for (size_t Row = 1; Row < Sheet.Rows.size(); ++Row) {
            ASSERT_EQ(Sheet.Rows[Row].size(), 2u);
            Found.insert({Sheet.Rows[Row][1], Sheet.Rows[Row][0]});
        }
    }
    EXPECT_EQ(Found, Expected) << testing::PrintToString(SheetNames(Before)) << " then "
                               << testing::PrintToString(SheetNames(Sheets)) << "\n"
                               << Log;
    // The user's sheets, and the first run's sheets the user kept, are there as they were.
    std::vector<std::string> Untouched;
    for (const auto& [Name, Rows] : Edit.UserSheets)
        Untouched.push_back(Name);
    if (Edit.KeepsFirstRun)
        Untouched.insert(Untouched.end(), {"RS_2023", "RS_2", "RS_3", "RS_4"});
    for (const std::string& Name : Untouched) {
        SCOPED_TRACE("kept sheet " + Name);
        const auto Was = std::find_if(Before.begin(), Before.end(),
                                      [&](const TSheet& Sheet) { return Sheet.Name == Name; });
        const auto Is = std::find_if(Sheets.begin(), Sheets.end(),
                                     [&](const TSheet& Sheet) { return Sheet.Name == Name; });
        ASSERT_NE(Was, Before.end());
        ASSERT_NE(Is, Sheets.end()) << "removed";
        EXPECT_EQ(Is->Rows, Was->Rows) << "written into";
    }
}

/// Every edit, each followed by every next run, in each format. The cases of one edit and format
/// take their table in turn: they are listed far apart, so that cases side by side seldom wait.
std::vector<TEditRow> EditRows() {
    std::vector<TEditRow> Rows;
    for (size_t Next = 0; Next < std::size(NextRuns); ++Next)
        for (size_t Edit = 0; Edit < std::size(WorkbookEdits); ++Edit)
            for (size_t Format = 0; Format < std::size(EditFormats); ++Format)
                Rows.push_back({Edit, Next, Format});
    return Rows;
}

INSTANTIATE_TEST_SUITE_P(Edits, WorkbookEditTest, ::testing::ValuesIn(EditRows()),
                         [](const ::testing::TestParamInfo<TEditRow>& Info) {
                             return std::string(WorkbookEdits[Info.param.Edit].Name) + "_then_" +
                                    NextRuns[Info.param.Next].Name + "_" +
                                    EditFormats[Info.param.Format];
                         });

/// Two tables whose sheet names would be one: the second takes a numbered name beside the
/// first's splits.
struct TCollision {
    const char* Name;
    const char* First;
    const char* Second;
};

const TCollision Collisions[] = {{"letter_case", "CaseT", "CASET"},
                                 {"refused_characters", "T[1]:x", "T_1__x"}};

class SheetNameCollisionTest : public ManyTablesOneWorkbookTest,
                               public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {};

// Tables whose sheet names collide, split into one workbook, written again under another limit:
// each row once, no sheet of the first run left.
TEST_P(SheetNameCollisionTest, EachRowIsInTheWorkbookOnceAfterAnotherLimit) {
    if (!HavePeers())
        GTEST_SKIP() << "openpyxl and xlrd are needed to read the workbooks back";
    const TCollision& Case = Collisions[std::get<0>(GetParam())];
    const TNextRun& Next = NextRuns[std::get<1>(GetParam())];
    // Of the case's own: the cases may run side by side on one database.
    const std::string Tag =
        "_" + std::to_string(std::get<0>(GetParam())) + std::to_string(std::get<1>(GetParam()));
    const std::string First = Case.First + Tag;
    const std::string Second = Case.Second + Tag;
    MakeTable(First, 5);
    MakeTable(Second, 5);
    const std::string Book = Dir.File("collide.xlsx");
    const auto Session = [&](int Limit) {
        return TablesSession(Items({{First, 0}, {Second, 0}}),
                             "DestFile=" + Book +
                                 "\nFileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\n"
                                 "RecordLimit=" +
                                 std::to_string(Limit) + "\n");
    };
    std::string Log;
    ASSERT_EQ(Run("first.ula", Session(3), &Log), ExitSucceeded) << Log;
    // Read back with the next run's workbook, by one python run.
    const std::string FirstBook = Dir.File("collide_first.xlsx");
    std::filesystem::copy_file(Book, FirstBook);
    ASSERT_EQ(Run("next.ula", Session(Next.Limit), &Log), ExitSucceeded) << Log;
    const std::vector<TSheet> All = ReadSheets({FirstBook, Book});
    {
        SCOPED_TRACE("the first run");
        ExpectEveryRowOnce(SheetsOf(All, FirstBook), {{First, 5}, {Second, 5}});
    }
    const std::vector<TSheet> Sheets = SheetsOf(All, Book);
    SCOPED_TRACE(testing::PrintToString(SheetNames(Sheets)) + "\n" + Log);
    ExpectEveryRowOnce(Sheets, {{First, 5}, {Second, 5}});
}

INSTANTIATE_TEST_SUITE_P(Collisions, SheetNameCollisionTest,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(Collisions)),
                                            ::testing::Values<size_t>(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& Info) {
                             return std::string(Collisions[std::get<0>(Info.param)].Name) +
                                    "_then_" + NextRuns[std::get<1>(Info.param)].Name;
                         });

} // namespace
