// Guards the spreadsheet tasks end to end on the stand-in, run by the built KestrovaCmd: workbooks
// made by LibreOffice, openpyxl and xlwt load into a table with their numbers, dates, texts and
// empty cells (NULL); tables unload into XLSX and XLS files that openpyxl and xlrd read back equal,
// split into sheets Orders, Orders_2, Orders_3 at a row limit of 3; and a session file of every
// spreadsheet task kind is saved again by the session object factory to the same task and runs.
#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "core/batch/UBatchOptions.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/ini/IniFile.h"
#include "tests/common/PythonPeers.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

const std::string FixtureDir = std::string(KESTROVA_SOURCE_DIR) + "/tests/files/data/spreadsheet/";

/// The columns of the staff table, the dates read in the format given.
std::string StaffFields(const std::string& DateFormat) {
    return "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#DATE#" + DateFormat +
           "#|AMOUNT#NUMBER(10,2)##|NOTE#VARCHAR2(100)##\n";
}

/// Dumps every sheet of each workbook named as the peer reads it: a line "\x01" and the file's
/// name, then "sheet <name>", then one line per row, each cell as its kind (n number, s text, e
/// empty) ":" its value; whole numbers without ".0".
const char* const DumpScript = R"PY(
import sys
def cell(v):
    if v is None or v == "":
        return "e:"
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        return "n:" + (str(int(v)) if float(v).is_integer() else repr(float(v)))
    return "s:" + str(v)
for name in sys.argv[1:]:
    out = []
    if name.endswith(".xlsx"):
        import openpyxl
        book = openpyxl.load_workbook(name)
        for sheet in book.worksheets:
            out.append("sheet " + sheet.title)
            for row in sheet.iter_rows(values_only=True):
                out.append("|".join(cell(v) for v in row))
    else:
        import xlrd
        book = xlrd.open_workbook(name)
        for sheet in book.sheets():
            out.append("sheet " + sheet.name)
            for r in range(sheet.nrows):
                out.append("|".join(cell(v) for v in sheet.row_values(r)))
    sys.stdout.write("\x01" + name + "\n" + "\n".join(out) + "\n")
)PY";

class ExcelTasksCmdTest : public sessioncmd::SessionCmdTest {
protected:
    /// What /usr/bin/python3 with openpyxl (XLSX) or xlrd (XLS) reads from each workbook, by
    /// one python run: its start with the sheet modules takes most of a second of CPU time.
    std::map<std::string, std::string> PeerDumps(const std::vector<std::string>& Files) {
        const std::string Script = Dir.File("dump.py");
        WriteFile(Script, DumpScript);
        std::string Command = "/usr/bin/python3 " + ShellQuote(Script);
        for (const std::string& File : Files)
            Command += " " + ShellQuote(File);
        int Code = -1;
        const std::string Out = RunCommand(Command + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Out;
        std::map<std::string, std::string> Dumps;
        std::string* Into = nullptr;
        std::istringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);)
            if (!Line.empty() && Line[0] == '\x01')
                Into = &Dumps[Line.substr(1)];
            else if (Into)
                *Into += Line + "\n";
        // What python said when it failed, for the comparison's message.
        for (const std::string& File : Files)
            if (!Dumps.contains(File))
                Dumps[File] = Out;
        return Dumps;
    }
    std::string PeerDump(const std::string& File) { return PeerDumps({File})[File]; }

    static bool HavePeers() {
        static const bool Found = testsupport::PythonFinds({"openpyxl", "xlrd"});
        return Found;
    }

    std::string LoadSession(const std::string& File, const std::string& Table,
                            const std::string& Sheet,
                            const std::string& DateFormat = "yyyy-mm-dd") {
        return "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               File + "\nSheet=" + Sheet + "\nHeader=1\nDestSchema=" + Db().User +
               "\nDestTable=" + Table + "\nLoadType=0\nSaveTo=Database Table\n" +
               StaffFields(DateFormat) + "ErrorsToAllow=0\n";
    }

    void CreateStaffTable(const std::string& Name) {
        DropTable(Name);
        Exec("create table {" + Name +
             "} (ID NUMBER(10), NAME VARCHAR2(40), HIRED DATE, AMOUNT NUMBER(10,2), "
             "NOTE VARCHAR2(100))");
    }

    TRows StaffRows(const std::string& Name) {
        return Rows("select ID, NAME, to_char(HIRED, 'yyyy-mm-dd'), AMOUNT, NOTE from {" + Name +
                    "} order by ID");
    }
};

const TRows ExpectedStaff = {{"1", "Ann Łódź", "2020-01-15", "10.5", "first"},
                             {"2", "Bob", "1999-12-31", "-2", "<null>"},
                             {"3", "Cy", "<null>", "<null>", "no date, no amount"}};

} // namespace

TEST_F(ExcelTasksCmdTest, PeerWorkbooksLoadWithTheirNumbersDatesTextsAndEmptyCells) {
    // The fixtures and expected.txt come from tests/files/data/spreadsheet/make_fixtures.sh.
    for (const char* Name :
         {"staff_openpyxl.xlsx", "staff_xlwt.xls", "staff_lo.xlsx", "staff_lo.xls"}) {
        SCOPED_TRACE(Name);
        CreateStaffTable("STAFF");
        const std::string Session =
            SaveAgain("staff.xlf", LoadSession(FixtureDir + Name, Sql("{STAFF}"), "staff"));
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        EXPECT_NE(Log.find("Total Convert Records: 3"), std::string::npos) << Log;
        EXPECT_EQ(StaffRows("STAFF"), ExpectedStaff) << Log;
    }
}

TEST_F(ExcelTasksCmdTest, TableUnloadsIntoWorkbooksThatPeersReadBackEqual) {
    if (!HavePeers())
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl and xlrd is missing");
    CreateStaffTable("SRC");
    Exec("insert into {SRC} values (1, 'Ann Łódź', to_date('2020-01-15', 'yyyy-mm-dd'), 10.5, "
         "'first')");
    Exec("insert into {SRC} values (2, 'Bob', to_date('1999-12-31', 'yyyy-mm-dd'), -2, null)");
    Exec("insert into {SRC} values (3, 'Cy', null, null, 'no date, no amount')");
    // The workbooks and their logs, read back together at the end.
    std::vector<std::string> Outs, Logs;
    for (const char* Name : {"staff.xlsx", "staff.xls"}) {
        SCOPED_TRACE(Name);
        const std::string Out = Dir.File(std::string("out/") + Name);
        const std::string Session =
            SaveAgain("unload.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                                    "DestType=Excel\nSourceSchema=" +
                                        Db().User + "\nSourceTable=" + Sql("{SRC}") +
                                        "\nDestFile=" + Out + "\nSheetName=Staff\n");
        std::string Log;
        ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        Outs.push_back(Out);
        Logs.push_back(Log);

        // The unloaded workbook loads back into the same rows.
        CreateStaffTable("BACK");
        const std::string Back = SaveAgain(
            "back.xlf", LoadSession(Out, Sql("{BACK}"), "Staff", "yyyy-mm-dd hh24:mi:ss"));
        ASSERT_EQ(RunCmd(Back, &Log), ExitSucceeded) << Log;
        EXPECT_EQ(StaffRows("BACK"), ExpectedStaff) << Log;
    }
    auto Dumps = PeerDumps(Outs);
    for (size_t Each = 0; Each < Outs.size(); ++Each)
        EXPECT_EQ(Dumps[Outs[Each]], "sheet Staff\n"
                                     "s:ID|s:NAME|s:HIRED|s:AMOUNT|s:NOTE\n"
                                     "n:1|s:Ann Łódź|s:2020-01-15 00:00:00|n:10.5|s:first\n"
                                     "n:2|s:Bob|s:1999-12-31 00:00:00|n:-2|e:\n"
                                     "n:3|s:Cy|e:|e:|s:no date, no amount\n")
            << Outs[Each] << "\n"
            << Logs[Each];
}

// Issue 105: SheetName="All" named a sheet "All" with its quotes, while a load's Sheet="All" is
// the sheet All. An unload's quotes are read as a load's are: what they enclose is the sheet's
// name, blanks at its ends included; the window's saver writes such a name back quoted.
TEST_F(ExcelTasksCmdTest, AQuotedSheetNameIsTheNameItEncloses) {
    if (!HavePeers())
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl and xlrd is missing");
    KeepSavesLogon = true;
    CreateStaffTable("SRC");
    Exec("insert into {SRC} values (1, 'Ann', null, null, null)");
    const struct {
        std::string SheetName;
        std::string Named;
    } Cases[] = {{"\"All\"", "All"}, {"'All'", "All"}, {"All", "All"}, {"\" Staff \"", " Staff "}};
    std::vector<std::string> Outs;
    std::vector<std::string> Named;
    for (const char* Ext : {"xlsx", "xls"})
        for (size_t Index = 0; Index < std::size(Cases); ++Index) {
            SCOPED_TRACE(Cases[Index].SheetName + " " + Ext);
            const std::string Out =
                Dir.File("named" + std::to_string(Index) + "." + std::string(Ext));
            const std::string Session = SaveAgain(
                "named.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                             "DestType=Excel\nSourceSchema=" +
                                 Db().User + "\nSourceTable=" + Sql("{SRC}") + "\nDestFile=" + Out +
                                 "\nSheetName=" + Cases[Index].SheetName + "\n");
            std::string Log;
            ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
            Outs.push_back(Out);
            Named.push_back(Cases[Index].Named);
        }
    auto Dumps = PeerDumps(Outs);
    for (size_t Each = 0; Each < Outs.size(); ++Each)
        EXPECT_EQ(Dumps[Outs[Each]].substr(0, Dumps[Outs[Each]].find('\n')), "sheet " + Named[Each])
            << Outs[Each];
}

// Issue 105: an unload's SheetName with an opening quote and no closing one wrote a sheet named
// with the quote, where a load's Sheet looked for such a sheet and named no section. Both keys
// refuse a quote at one end alone before any change, naming file, section and key; a name that
// has such a quote is given between a pair, as the saver writes it, and reads back whole.
TEST_F(ExcelTasksCmdTest, ASheetNameWithAQuoteAtOneEndAloneIsRefusedBeforeAnyChange) {
    if (!HavePeers())
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl and xlrd is missing");
    KeepSavesLogon = true;
    CreateStaffTable("SRC");
    Exec("insert into {SRC} values (1, 'Ann', null, null, null)");
    const std::string Unload = "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                               "DestType=Excel\nSourceSchema=" +
                               Db().User + "\nSourceTable=" + Sql("{SRC}") + "\nDestFile=";
    // The sheet called "Data, quote and all, given between apostrophes.
    const std::string Book = Dir.File("quoted.xlsx");
    std::string Log;
    ASSERT_EQ(RunCmd(SaveAgain("quoted.uld", Unload + Book + "\nSheetName='\"Data'\n"), &Log),
              ExitSucceeded)
        << Log;
    auto Dumps = PeerDumps({Book});
    EXPECT_EQ(Dumps[Book].substr(0, Dumps[Book].find('\n')), "sheet \"Data") << Log;
    CreateStaffTable("BACK");
    ASSERT_EQ(RunCmd(SaveAgain("quoted.xlf", LoadSession(Book, Sql("{BACK}"), "'\"Data'")), &Log),
              ExitSucceeded)
        << Log;
    EXPECT_EQ(Rows("select count(*) from {BACK}"), (TRows{{"1"}})) << Log;

    for (const std::string Given : {"\"Data", "Data'", "'", "'Data\""}) {
        SCOPED_TRACE(Given);
        const std::string Out = Dir.File("half.xlsx");
        const std::string UnloadFile = Dir.File("half.uld");
        testsupport::WriteFile(UnloadFile, Unload + Out + "\nSheetName=" + Given + "\n");
        AddLogonSections(UnloadFile);
        EXPECT_NE(RunCmd(UnloadFile, &Log), ExitSucceeded) << Log;
        EXPECT_NE(Log.find("Invalid setting in session file " + UnloadFile +
                           ", section [Unload]: SheetName=" + Given +
                           " has a quote at one end but not at the other"),
                  std::string::npos)
            << Log;
        EXPECT_FALSE(std::filesystem::exists(Out));

        const std::string LoadFile = Dir.File("half.xlf");
        testsupport::WriteFile(LoadFile, LoadSession(Book, Sql("{BACK}"), Given));
        AddLogonSections(LoadFile);
        EXPECT_NE(RunCmd(LoadFile, &Log), ExitSucceeded) << Log;
        EXPECT_NE(Log.find("Invalid setting in session file " + LoadFile +
                           ", section [Load]: Sheet=" + Given +
                           " has a quote at one end but not at the other"),
                  std::string::npos)
            << Log;
        EXPECT_EQ(Rows("select count(*) from {BACK}"), (TRows{{"1"}})) << Log;
    }
}

TEST_F(ExcelTasksCmdTest, RowLimitOfThreeWritesOrdersOrders2AndOrders3) {
    if (!HavePeers())
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl and xlrd is missing");
    DropTable("ORDERS");
    Exec("create table {ORDERS} (ID NUMBER(10), ITEM VARCHAR2(20))");
    Exec("insert into {ORDERS} select g, 'item' || g from generate_series(1, 5) g");
    std::vector<std::string> Outs, Logs;
    for (const char* Name : {"orders.xlsx", "orders.xls"}) {
        SCOPED_TRACE(Name);
        const std::string Out = Dir.File(Name);
        const std::string Session = SaveAgain(
            "orders.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                          "DestType=Excel\nSourceSchema=" +
                              Db().User + "\nSourceTable=" + Sql("{ORDERS}") + "\nDestFile=" + Out +
                              "\nSheetName=Orders\nRecordLimit=3\n");
        std::string Log;
        ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        Outs.push_back(Out);
        Logs.push_back(Log);
    }
    // Read back by one python run.
    auto Dumps = PeerDumps(Outs);
    for (size_t Each = 0; Each < Outs.size(); ++Each)
        EXPECT_EQ(Dumps[Outs[Each]], "sheet Orders\ns:ID|s:ITEM\nn:1|s:item1\nn:2|s:item2\n"
                                     "sheet Orders_2\ns:ID|s:ITEM\nn:3|s:item3\nn:4|s:item4\n"
                                     "sheet Orders_3\ns:ID|s:ITEM\nn:5|s:item5\n")
            << Outs[Each] << "\n"
            << Logs[Each];
}

TEST_F(ExcelTasksCmdTest, EverySpreadsheetTaskKindRoundTripsAndRuns) {
    CreateStaffTable("STAFF");
    CreateStaffTable("EMPA");
    CreateStaffTable("EMPB");
    Exec("insert into {EMPA} values (1, 'Ann', null, 1, null)");
    Exec("insert into {EMPB} values (2, 'Ben', null, 2, null)");
    std::filesystem::create_directories(Dir.File("in"));
    std::filesystem::copy_file(FixtureDir + "staff_openpyxl.xlsx", Dir.File("in/a.xlsx"));
    std::filesystem::copy_file(FixtureDir + "staff_xlwt.xls", Dir.File("in/b.xls"));
    std::filesystem::create_directories(Dir.File("out/each"));
    const std::string User = Db().User;
    const std::string Tables = Sql("{EMPA}") + "," + Sql("{EMPB}");
    const std::string Load = "\nDestSchema=" + User + "\nDestTable=" + Sql("{STAFF}") +
                             "\nLoadType=0\n" + StaffFields("yyyy-mm-dd");
    struct Case {
        std::string Kind, File, Text;
        std::vector<std::string> Summary;
    };
    const Case Cases[] = {
        {"Spreadsheet File To Table",
         "one.xlf",
         LoadSession(FixtureDir + "staff_lo.xlsx", Sql("{STAFF}"), "Staff"),
         {"Total Convert Records: 3"}},
        {"Spreadsheet Files To Table",
         "set.ldm",
         "[Load]\nConvertType=ExcelSetToTable\nSourceType=ExcelSet\nDestType=Table\nDataFolder=" +
             Dir.File("in") + "/\nFilter=*.*\nRecursive=0\nSheet=Staff\nHeader=1" + Load,
         {"Total Convert Records: 6", "Total 2 files", "Succeeded 2 files"}},
        {"Table To Spreadsheet File",
         "table.uld",
         "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\n"
         "SourceSchema=" +
             User + "\nSourceTable=" + Sql("{EMPA}") + "\nDestFile=" + Dir.File("out/table.xls") +
             "\nSheetName=Staff\nRecordLimit=65536\nReplaceExistFile=-1\n",
         {"Total Convert Records: 1"}},
        {"Query To Spreadsheet File",
         "query.ulq",
         "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Excel\n"
         "Sql=select ID, NAME from " +
             Sql("{EMPB}") + "\nDestFile=" + Dir.File("out/query.xlsx") +
             "\nSheetName=Query\nSaveType=Replace\n",
         {"Total Convert Records: 1"}},
        {"Similar Tables To Spreadsheet File",
         "similar.uls",
         "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\nDestType=Excel\n"
         "SourceSchema=" +
             User + "\nSelectedItems=" + Tables + "\nDestFile=" + Dir.File("out/similar.xlsx") +
             "\nSheetName=Both\n",
         {"Total Convert Records: 2", "Total 2 tables", "Succeeded 2 tables"}},
        {"Tables To Spreadsheet Files",
         "each.ula",
         "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=ExcelSet\n"
         "SourceSchema=" +
             User + "\nSelectedItems=" + Tables + "\nDestFolder=" + Dir.File("out/each") +
             "/\nFileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 File\nRecordLimit=100\n",
         {"Total Convert Records: 2", "Total 2 tables", "Succeeded 2 tables"}},
        {"Tables To Sheets Of One Workbook",
         "sheets.ula",
         "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=ExcelSet\n"
         "SourceSchema=" +
             User + "\nSelectedItems=" + Tables + "\nDestFile=" + Dir.File("out/sheets.xls") +
             "\nFileType=Xls (Excel)\nStoreType=1 Table 1 Sheet\nRecordLimit=100\n",
         {"Total Convert Records: 2", "Total 2 tables", "Succeeded 2 tables"}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Kind);
        const std::string Session = SaveAgain(Item.File, Item.Text);
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        for (const std::string& Line : Item.Summary)
            EXPECT_NE(Log.find(Line), std::string::npos) << Line << "\n" << Log;
    }
    EXPECT_EQ(Value("select count(*) from {STAFF}"), "9");
    if (!HavePeers())
        return;
    // Read back by one python run.
    auto Dumps = PeerDumps({Dir.File("out/table.xls"), Dir.File("out/query.xlsx"),
                            Dir.File("out/similar.xlsx"), Dir.File("out/sheets.xls")});
    EXPECT_EQ(Dumps[Dir.File("out/table.xls")],
              "sheet Staff\ns:ID|s:NAME|s:HIRED|s:AMOUNT|s:NOTE\nn:1|s:Ann|e:|n:1|e:\n");
    EXPECT_EQ(Dumps[Dir.File("out/query.xlsx")], "sheet Query\ns:ID|s:NAME\nn:2|s:Ben\n");
    const std::string Similar = Dumps[Dir.File("out/similar.xlsx")];
    EXPECT_NE(Similar.find("n:1|s:Ann"), std::string::npos) << Similar;
    EXPECT_NE(Similar.find("n:2|s:Ben"), std::string::npos) << Similar;
    size_t Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.File("out/each")))
        Files += Entry.path().extension() == ".xlsx" ? 1 : 0;
    EXPECT_EQ(Files, 2u);
    const std::string Sheets = Dumps[Dir.File("out/sheets.xls")];
    EXPECT_NE(Sheets.find("n:1|s:Ann"), std::string::npos) << Sheets;
    EXPECT_NE(Sheets.find("n:2|s:Ben"), std::string::npos) << Sheets;
}

// Issue: appending a table to an existing sheet whose header names other columns added its rows
// under that header, with exit status 0. The run now fails naming the sheet and both column lists;
// the workbook is left as it was. A sheet of the same columns is still continued.
TEST_F(ExcelTasksCmdTest, AppendingUnderAnotherHeaderFailsAndLeavesTheWorkbook) {
    if (!HavePeers())
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl and xlrd is missing");
    DropTable("NOTES");
    Exec("create table {NOTES} (\"id\" NUMBER(10), \"Mixed Col\" VARCHAR2(20))");
    Exec("insert into {NOTES} values (7, 'seven')");
    // Each workbook and its header, as arguments; one python run makes them all.
    WriteFile(Dir.File("make.py"), "import sys, openpyxl\n"
                                   "for out, header in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                                   "    book = openpyxl.Workbook()\n"
                                   "    sheet = book.active\n"
                                   "    sheet.title = 'Data_2023'\n"
                                   "    sheet.append(header.split(','))\n"
                                   "    sheet.append([1, 'old', '2023-01-02'])\n"
                                   "    book.create_sheet('Other').append(['x'])\n"
                                   "    book.save(out)\n");
    struct Case {
        const char* Header;
        const char* Shown; // empty: appended
    };
    const Case Cases[] = {{"ID,BODY,CREATED", "ID | BODY | CREATED"},
                          {"Mixed Col,id", "Mixed Col | id"},
                          {"id", "id"},
                          {"id,Mixed Col", ""}};
    std::string Arguments;
    for (size_t Each = 0; Each < std::size(Cases); ++Each)
        Arguments += " " + ShellQuote(Dir.File("made" + std::to_string(Each) + ".xlsx")) + " " +
                     ShellQuote(Cases[Each].Header);
    int Code = -1;
    const std::string Made = RunCommand(
        "/usr/bin/python3 " + ShellQuote(Dir.File("make.py")) + Arguments + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Made;
    int Number = 0;
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Header);
        const std::string Out = Dir.File("notes.xlsx");
        std::filesystem::remove(Out);
        std::filesystem::copy_file(Dir.File("made" + std::to_string(Number++) + ".xlsx"), Out);
        const std::string Before = ReadFile(Out);
        const std::string Session = SaveAgain(
            "notes.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                         "DestType=Excel\nSourceSchema=" +
                             Db().User + "\nSourceTable=" + Sql("{NOTES}") + "\nDestFile=" + Out +
                             "\nSheetName=Data_2023\nReplaceExistFile=0\n");
        std::string Log;
        const int Exit = RunCmd(Session, &Log);
        if (*Item.Shown == '\0') {
            EXPECT_EQ(Exit, ExitSucceeded) << Log;
            const std::string Dump = PeerDump(Out);
            EXPECT_NE(Dump.find("s:id|s:Mixed Col|e:\nn:1|s:old|s:2023-01-02\nn:7|s:seven|e:\n"),
                      std::string::npos)
                << Dump;
            continue;
        }
        EXPECT_NE(Exit, ExitSucceeded) << Log;
        const std::string Told = "The sheet \"Data_2023\" of " + Out + " has the columns " +
                                 Item.Shown + "; the rows written have the columns id | Mixed Col";
        EXPECT_NE(Log.find(Told), std::string::npos) << Log;
        EXPECT_EQ(ReadFile(Out), Before) << Log;
        EXPECT_EQ(Log.find("Success"), std::string::npos) << Log;
    }
}

/// Writes a workbook with openpyxl (sheet "staff": the staff columns and one row) into each File
/// of its arguments (pairs of File and Damage) and damages its package as Damage says: "missing"
/// drops the sheet's part, any other text becomes the target of the sheet's relationship.
const char* const DamageScript = R"PY(
import sys, zipfile, openpyxl
def make(out, damage):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "staff"
    sheet.append(["ID", "NAME", "HIRED", "AMOUNT", "NOTE"])
    sheet.append([1, "Ann", None, 10.5, "first"])
    book.save(out + ".made")
    source = zipfile.ZipFile(out + ".made")
    target = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
    found = False
    for item in source.infolist():
        data = source.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml" and damage == "missing":
            found = True
            continue
        if item.filename == "xl/_rels/workbook.xml.rels" and damage != "missing":
            for old in (b'"/xl/worksheets/sheet1.xml"', b'"worksheets/sheet1.xml"'):
                if old in data:
                    found = True
                    data = data.replace(old, b'"' + damage.encode() + b'"')
        target.writestr(item, data)
    target.close()
    return found
sys.exit(0 if all([make(out, damage) for out, damage in zip(sys.argv[1::2], sys.argv[2::2])])
         else 3)
)PY";

// Issue: a workbook whose sheet part is missing, or whose relationship points outside the package,
// loaded 0 rows with exit status 0 and a warning only. The run now fails naming the file, the
// sheet and the part; nothing outside the package is read.
TEST_F(ExcelTasksCmdTest, SheetWhosePartCannotBeReadFailsTheRun) {
    if (!HavePeers())
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl and xlrd is missing");
    WriteFile(Dir.File("damage.py"), DamageScript);
    const struct {
        const char* Damage;
        const char* Part;
    } Cases[] = {{"missing", "xl/worksheets/sheet1.xml"},
                 {"../../etc/passwd", "etc/passwd"},
                 {"/etc/passwd", "etc/passwd"}};
    // Every damaged workbook, made by one python run.
    std::string Arguments;
    for (size_t Each = 0; Each < std::size(Cases); ++Each)
        Arguments += " " + ShellQuote(Dir.File("damaged" + std::to_string(Each) + ".xlsx")) + " " +
                     ShellQuote(Cases[Each].Damage);
    int Code = -1;
    const std::string Out = RunCommand(
        "/usr/bin/python3 " + ShellQuote(Dir.File("damage.py")) + Arguments + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Out;
    int Number = 0;
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Damage);
        const std::string Book = Dir.File("damaged" + std::to_string(Number++) + ".xlsx");
        CreateStaffTable("STAFF");
        const std::string Session = Dir.File("damaged.xlf");
        WriteFile(Session, LoadSession(Book, Sql("{STAFF}"), "staff"));
        AddLogonSections(Session);
        std::filesystem::remove(Session + ".log");
        std::string Log;
        // The workbook is opened as the run starts: its failure is the run's.
        EXPECT_EQ(RunCmd(Session, &Log), ExitRunFailed) << Log;
        EXPECT_NE(Log.find(std::string("Sheet \"staff\": its part ") + Item.Part +
                           " is missing from the package; the sheet cannot be read."),
                  std::string::npos)
            << Log;
        EXPECT_EQ(Log.find("root:"), std::string::npos) << Log;
        EXPECT_TRUE(StaffRows("STAFF").empty()) << Log;
    }
}

/// Writes a sheet "S" of ID, NAME and two rows, then cells with a format and no value down to
/// the row given (1-based), with openpyxl (.xlsx) or xlwt (.xls), into each file of its arguments
/// (pairs of file and row).
const char* const BlankBelowScript = R"PY(
import sys
def make(path, last):
    rows = [["ID", "NAME"], [1, "a"], [2, "b"]]
    if path.endswith(".xlsx"):
        import openpyxl
        from openpyxl.styles import Font
        book = openpyxl.Workbook()
        sheet = book.active
        sheet.title = "S"
        for row in rows:
            sheet.append(row)
        for r in range(4, last + 1, max(1, (last - 3) // 3)):
            sheet.cell(row=r, column=1).font = Font(bold=True)
        sheet.cell(row=last, column=2).font = Font(bold=True)
        book.save(path)
    else:
        import xlwt
        book = xlwt.Workbook()
        sheet = book.add_sheet("S")
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                sheet.write(r, c, value)
        bold = xlwt.easyxf("font: bold on")
        for r in range(4, last + 1, max(1, (last - 3) // 3)):
            sheet.write(r - 1, 0, None, bold)
        sheet.write(last - 1, 1, None, bold)
        book.save(path)
for path, last in zip(sys.argv[1::2], sys.argv[2::2]):
    make(path, int(last))
)PY";

// A workbook of the sheets First, All and Last, one row each under ID, NAME, by the peer of its
// kind (arguments: xlsx or xls, the path).
const char* const SheetCalledAllScript = R"PY(
import sys
kind, path = sys.argv[1], sys.argv[2]
sheets = [('First', 1, 'one'), ('All', 2, 'two'), ('Last', 3, 'three')]
if kind == 'xlsx':
    import openpyxl
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, key, text in sheets:
        sheet = book.create_sheet(name)
        sheet.append(['ID', 'NAME'])
        sheet.append([key, text])
    book.save(path)
else:
    import xlwt
    book = xlwt.Workbook()
    for name, key, text in sheets:
        sheet = book.add_sheet(name)
        for col, value in enumerate(['ID', 'NAME']):
            sheet.write(0, col, value)
        sheet.write(1, 0, key)
        sheet.write(1, 1, text)
    book.save(path)
)PY";

// Issue 105: a sheet really called All could not be loaded alone, Sheet=All reading every sheet.
// The word alone still reads every sheet; between quotes it names the sheet called so, in both
// workbook formats, and a session saved again keeps it quoted, so it reads back the same sheet.
TEST_F(ExcelTasksCmdTest, ASheetCalledAllIsLoadedAloneWhenItsNameIsQuoted) {
    if (!HavePeers() || !testsupport::PythonFinds({"xlwt"}))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl and xlwt is missing");
    WriteFile(Dir.File("all.py"), SheetCalledAllScript);
    const TRows Every = {{"1", "one"}, {"2", "two"}, {"3", "three"}};
    const TRows Named = {{"2", "two"}};
    const std::pair<const char*, const TRows*> Choices[] = {{"All", &Every},
                                                            {"ALL", &Every},
                                                            {"\"All\"", &Named},
                                                            {"'all'", &Named},
                                                            {"Last", nullptr}};
    for (const char* Ext : {"xlsx", "xls"}) {
        const std::string File = Dir.File(std::string("sheets.") + Ext);
        int Code = -1;
        const std::string Out = RunCommand("/usr/bin/python3 " + ShellQuote(Dir.File("all.py")) +
                                               " " + Ext + " " + ShellQuote(File) + " 2>&1",
                                           &Code);
        ASSERT_EQ(Code, 0) << Out;
        for (const auto& [Sheet, Expected] : Choices) {
            SCOPED_TRACE(std::string(Ext) + ", Sheet=" + Sheet);
            DropTable("SHEETS");
            Exec("create table {SHEETS} (ID NUMBER(10), NAME VARCHAR2(10))");
            const std::string Text =
                "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
                "SourceStoreType=File\nSourceFile=" +
                File + "\nSheet=" + Sheet + "\nHeader=1\nDestSchema=" + Db().User +
                "\nDestTable=" + Sql("{SHEETS}") +
                "\nLoadType=0\nSaveTo=Database Table\n"
                "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n";
            // The saved session is the one that runs: its Sheet reads back as the same choice.
            const std::string Session = SaveAgain("sheets.xlf", Text);
            const std::string Saved = IniFile(Session).ReadString("Load", "Sheet");
            if (Expected == &Named)
                EXPECT_EQ(Saved, "'" + std::string(Sheet).substr(1, 3) + "'");
            else
                EXPECT_EQ(Saved, Sheet);
            std::string Log;
            EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
            EXPECT_EQ(Rows("select ID, NAME from {SHEETS} order by ID"),
                      (Expected ? *Expected : TRows{{"3", "three"}}))
                << Log;
        }
    }
}

// Rows below the last row with a value hold only formats: they are no records, and the log says
// how many were passed over, whichever sheet choice reads them.
TEST_F(ExcelTasksCmdTest, RowsWithoutValuesBelowTheLastValueAreNoRecords) {
    if (!HavePeers())
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl and xlwt is missing");
    WriteFile(Dir.File("blank.py"), BlankBelowScript);
    const struct {
        const char* Ext;
        int LastRow;
    } Books[] = {{"xlsx", 1048576}, {"xlsx", 6}, {"xls", 65536}, {"xls", 4}};
    // Every workbook, made by one python run; each sheet choice reads a copy of it.
    const auto Made = [&](size_t Each) {
        return Dir.File("made" + std::to_string(Each) + "." + Books[Each].Ext);
    };
    std::string Arguments;
    for (size_t Each = 0; Each < std::size(Books); ++Each)
        Arguments += " " + ShellQuote(Made(Each)) + " " + std::to_string(Books[Each].LastRow);
    int Code = -1;
    const std::string Out = RunCommand(
        "/usr/bin/python3 " + ShellQuote(Dir.File("blank.py")) + Arguments + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Out;
    for (size_t Each = 0; Each < std::size(Books); ++Each)
        for (const char* Sheet : {"S", "ALL"}) {
            const auto& Book = Books[Each];
            SCOPED_TRACE(std::string(Book.Ext) + " to row " + std::to_string(Book.LastRow) +
                         ", Sheet=" + Sheet);
            const std::string File = Dir.File(std::string("blank.") + Book.Ext);
            std::filesystem::remove(File);
            std::filesystem::copy_file(Made(Each), File);
            DropTable("BLANKS");
            Exec("create table {BLANKS} (ID NUMBER(10), NAME VARCHAR2(10))");
            const std::string Session = Dir.File("blank.xlf");
            WriteFile(Session,
                      "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
                      "SourceStoreType=File\nSourceFile=" +
                          File + "\nSheet=" + Sheet + "\nHeader=1\nDestSchema=" + Db().User +
                          "\nDestTable=" + Sql("{BLANKS}") +
                          "\nLoadType=0\nSaveTo=Database Table\n"
                          "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n");
            AddLogonSections(Session);
            std::filesystem::remove(Session + ".log");
            std::string Log;
            EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
            EXPECT_NE(Log.find("Total Convert Records: 2"), std::string::npos) << Log;
            EXPECT_EQ(Rows("select ID, NAME from {BLANKS} order by ID"),
                      (TRows{{"1", "a"}, {"2", "b"}}))
                << Log;
            const int Blank = Book.LastRow - 3;
            EXPECT_NE(Log.find(std::to_string(Blank) + (Blank == 1 ? " row" : " rows") +
                               " of sheet S of " + File + " below its last row with a value"),
                      std::string::npos)
                << Log;
        }
}
