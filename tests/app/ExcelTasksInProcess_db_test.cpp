// Guards the spreadsheet tasks end to end against the stand-in, run in-process the way the command
// line runs them: "Spreadsheet File To Table" over every sheet, where a sheet that does not fit
// the first sheet's columns has its rows rejected into the bad-row file and the run says so (it
// used to stop there and report success), with the workbook's noted problems in the run's log;
// and "Table To File" into a workbook split at a row limit of 3.
#include "tests/app/OneItemTaskFixture.h"
#include "tests/files/SpreadsheetFixtures.h"

#include "app/UKestrovaProgram.h"
#include "platform/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace onetask;

class ExcelTasksTest : public OneItemTaskTest {
protected:
    void SetUp() override {
        OneItemTaskTest::SetUp();
        sheettest::LineFormat();
    }

    std::string LoadKeys(const std::string& File, const std::string& Sheet) {
        return "ConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\nSourceStoreType=File\n"
               "SourceFile=" +
               File + "\nSheet=" + Sheet + "\nHeader=1\nDestSchema=" + Db().User +
               "\nDestTable=" + Sql("{EMP}") +
               "\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#DATE#YYYY-MM-DD#|"
               "AMOUNT#NUMBER(10,2)##\nErrorsToAllow=10\n";
    }

    /// The text of the bad-row file of that name in the product folder; empty when none.
    std::string BadFile(const std::string& Name) {
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Home.Home()))
            if (Entry.path().filename() == Name)
                return ReadFile(Entry.path().string());
        return {};
    }
};

} // namespace

TEST_F(ExcelTasksTest, AllSheetsLoadRejectsTheRowsOfASheetThatDoesNotFit) {
    CreateEmpTable();
    const std::string File = Dir.File("staff.xlsx");
    const std::vector<std::string> Header = {"ID", "NAME", "HIRED", "AMOUNT"};
    sheettest::WriteBook(File, {{"Jan", {Header, {"#1", "Ann", "2020-01-15", "#10.5"}}},
                                {"Feb", {{"ID", "NAME"}, {"#2", "Bob"}}},
                                {"Mar", {Header, {"#3", "Cy", "", "#-2"}, {"#4", "Di", "", ""}}}});
    const std::string Session = WriteSession("all.xlf", "Load", LoadKeys(File, "ALL"), "TargetDB");

    EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::ItemsFailed) << LogText();
    EXPECT_EQ(EmpRows(), (TRows{{"1", "Ann", "2020-01-15 00:00:00", "10.5"},
                                {"3", "Cy", "<null>", "-2"},
                                {"4", "Di", "<null>", "<null>"}}))
        << LogText();
    const std::string Bad = BadFile("staff_bad.csv");
    EXPECT_NE(Bad.find("\"2\",\"Bob\""), std::string::npos) << Bad;
    EXPECT_NE(Bad.find("sheet Feb, row 2: the sheet has no column HIRED, AMOUNT of the first "
                       "sheet Jan (it has ID, NAME)"),
              std::string::npos)
        << Bad;
    EXPECT_NE(LogText().find("1 rows of " + File + " (sheets Feb) were rejected"),
              std::string::npos)
        << LogText();
}

TEST_F(ExcelTasksTest, WorkbookProblemsReachTheRunLogAsWarnings) {
    CreateEmpTable();
    const std::string File = Dir.File("noted.kst");
    WriteFile(File, "KSHEET\nS\tData\nT\t0\t0\tID\nT\t0\t1\tNAME\nN\t1\t0\t7\nT\t1\t1\tSeven\n"
                    "W\tThe cell comments could not be read.\n");
    const std::string Session = WriteSession("one.xlf", "Load", LoadKeys(File, "data"), "TargetDB");

    EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::Succeeded) << LogText();
    EXPECT_EQ(EmpRows(), (TRows{{"7", "Seven", "<null>", "<null>"}})) << LogText();
    EXPECT_NE(LogText().find("[warn]\t" + File + ": The cell comments could not be read."),
              std::string::npos)
        << LogText();
}

TEST_F(ExcelTasksTest, ADamagedCellFailsTheItemInPartNamingSheetAndCellOnce) {
    CreateEmpTable();
    const std::string File = Dir.File("damaged.xlsx");
    const std::string Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    ZipWriter W;
    W.AddEntry("xl/workbook.xml", "<workbook " + Ns +
                                      "><sheets><sheet name=\"Data\" sheetId=\"1\"/></sheets>"
                                      "</workbook>");
    W.AddEntry("xl/sharedStrings.xml", "<sst " + Ns +
                                           "><si><t>ID</t></si><si><t>NAME</t></si><si><t>HIRED"
                                           "</t></si><si><t>AMOUNT</t></si><si><t>Ann</t></si>"
                                           "<si><t>Cy</t></si></sst>");
    // Row 2 writes its amount with blanks around it; row 3 names a shared text the file lacks.
    W.AddEntry("xl/worksheets/sheet1.xml",
               "<worksheet " + Ns +
                   "><sheetData><row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\">"
                   "<v>2</v></c><c t=\"s\"><v>3</v></c></row>"
                   "<row><c><v>1</v></c><c t=\"s\"><v>4</v></c><c/><c t=\"n\"><v> 41</v></c></row>"
                   "<row><c><v>2</v></c><c t=\"s\"><v>99</v></c><c/><c><v>5</v></c></row>"
                   "<row><c><v>3</v></c><c t=\"s\"><v>5</v></c><c/><c><v>-2</v></c></row>"
                   "</sheetData></worksheet>");
    WriteFile(File, W.Finish());
    const std::string Session = WriteSession("one.xlf", "Load", LoadKeys(File, "Data"), "TargetDB");

    EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::ItemsFailed) << LogText();
    EXPECT_EQ(EmpRows(), (TRows{{"1", "Ann", "<null>", "41"}, {"3", "Cy", "<null>", "-2"}}))
        << LogText();
    const std::string Why = "sheet Data, row 3: cell B3: shared text 99 does not exist (the file "
                            "has 6)";
    const std::string Bad = BadFile("damaged_bad.csv");
    EXPECT_NE(Bad.find(Why), std::string::npos) << Bad;
    const std::string Log = LogText();
    const size_t First = Log.find(Why);
    EXPECT_NE(First, std::string::npos) << Log;
    EXPECT_EQ(Log.find("shared text 99", First + Why.size()), std::string::npos) << Log;
}

TEST_F(ExcelTasksTest, TableToWorkbookSplitsSheetsAtTheRowLimit) {
    DropTable("SRC");
    Exec("create table {SRC} (ID NUMBER(10), NAME VARCHAR2(40), HIRED DATE)");
    for (int Id = 1; Id <= 5; ++Id)
        Exec("insert into {SRC} values (" + std::to_string(Id) + ", 'n" + std::to_string(Id) +
             "', to_date('2021-03-0" + std::to_string(Id) + "', 'YYYY-MM-DD'))");
    const std::string Out = Dir.File("out/orders.xlsx");
    const std::string Session = WriteSession(
        "unload.uld", "Unload",
        "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\nSourceSchema=" +
            Db().User + "\nSourceTable=" + Sql("{SRC}") + "\nDestFile=" + Out +
            "\nSheetName=Orders\nRecordLimit=3\nLoadRowsType=All\nErrorsToAllow=0\n",
        "SourceDB");

    EXPECT_EQ(RunSession(Session, "SourceDB"), TSessionRunResult::Succeeded) << LogText();
    const sheettest::TBook Book = sheettest::ReadBook(Out);
    ASSERT_EQ(Book.size(), 3u) << LogText();
    EXPECT_EQ(Book[0].Name, "Orders");
    EXPECT_EQ(Book[1].Name, "Orders_2");
    EXPECT_EQ(Book[2].Name, "Orders_3");
    EXPECT_EQ(Book[0].Rows[0], (std::vector<std::string>{"ID", "NAME", "HIRED"}));
    EXPECT_EQ(Book[2].Rows.size(), 2u);
    EXPECT_EQ(Book[2].Rows[1][0], "5");
    EXPECT_EQ(Book[2].Rows[1][1], "n5");
    EXPECT_EQ(sheettest::CellKind(Out, "Orders", 1, 0), ckNumber);
    EXPECT_EQ(sheettest::CellKind(Out, "Orders", 1, 1), ckText);
    // Dates go out as the conversion's texts.
    EXPECT_EQ(sheettest::CellKind(Out, "Orders", 1, 2), ckText);
    EXPECT_EQ(Book[0].Rows[1][2].substr(0, 10), "2021-03-01");
}

TEST_F(ExcelTasksTest, AWorkbookThatCannotBeSavedFailsTheItemWithNothingLoaded) {
    DropTable("SRC");
    Exec("create table {SRC} (ID NUMBER(10), NOTE VARCHAR2(80))");
    // Texts that hardly compress: the workbook needs far more than the file size limit below.
    uint64_t Seed = 12345;
    for (int Id = 1; Id <= 400; ++Id) {
        std::string Note;
        for (int Digit = 0; Digit < 64; ++Digit) {
            Seed = Seed * 6364136223846793005ULL + 1442695040888963407ULL;
            Note += "0123456789abcdef"[(Seed >> 60) & 15];
        }
        Exec("insert into {SRC} values (" + std::to_string(Id) + ", '" + Note + "')");
    }
    const std::string Out = Dir.File("big.xlsx");
    const std::string Session = WriteSession(
        "big.uld", "Unload",
        "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\nSourceSchema=" +
            Db().User + "\nSourceTable=" + Sql("{SRC}") + "\nDestFile=" + Out +
            "\nSheetName=Big\nErrorsToAllow=0\n",
        "SourceDB");

    // A file size limit that the log keeps under and the workbook does not: its save fails. The
    // run goes in a child that starts as the program does, the limit's signal at its default
    // disposition until the program's start-up, so that a write past the limit must not end it.
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        InstallStopSignalHandlers();
        rlimit Limit{};
        ::getrlimit(RLIMIT_FSIZE, &Limit);
        Limit.rlim_cur = 8192;
        int Code = 3;
        if (::setrlimit(RLIMIT_FSIZE, &Limit) == 0) {
            try {
                Code = static_cast<int>(RunSession(Session, "SourceDB"));
            } catch (...) {
                Code = 4;
            }
        }
        ::_exit(Code);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status) << "\n" << LogText();
    EXPECT_EQ(WEXITSTATUS(Status), static_cast<int>(TSessionRunResult::ItemsFailed)) << LogText();
    EXPECT_FALSE(std::filesystem::exists(Out));
    EXPECT_NE(LogText().find("File too large"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find(", loaded: 0,"), std::string::npos) << LogText();
}
