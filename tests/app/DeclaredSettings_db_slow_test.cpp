// Guards settings a file or the user declares against what a read guesses, run by the built
// KestrovaCmd against the stand-in and checked with psql: a CSV file keeps the double quotation
// mark its type declares wherever its first quoted value stands, unless the user cleared the
// quote; sheet columns to the right of the last value (a style reaching there) are passed over
// and told, not counted as columns the destination must take.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::WriteFile;

namespace {

class DeclaredSettingsTest : public sessioncmd::SessionCmdTest {
protected:
    /// Runs the session text (a [Load] section) by KestrovaCmd; the exit status, the log in *Log.
    int Run(const std::string& Keys, std::string* Log) {
        const std::string Session = Dir.File("load.ldr");
        WriteFile(Session, "[Load]\n" + Keys +
                               "DestType=Table\nSourceStoreType=File\nDestSchema=" + Db().User +
                               "\nLoadType=0\nSaveTo=Database Table\n"
                               "ErrorsToAllow=10\n");
        AddLogonSections(Session);
        return RunCmd(Session, Log);
    }
    /// What psql reads of the query (after Sql()).
    std::string Psql(const std::string& Query) {
        return testsupport::StandinPsql(Db(), Sql(Query));
    }
};

/// A file of 1,200 rows "<n>,plain <n>" without a header whose row at Line holds a value in
/// double quotes with doubled quotes inside.
std::string QuotedAt(int Line) {
    std::string Text;
    for (int Row = 1; Row <= 1200; ++Row)
        Text += std::to_string(Row) + "," +
                (Row == Line ? std::string("\"Smith \"\"JJ\"\" John\"")
                             : "plain " + std::to_string(Row)) +
                "\r\n";
    return Text;
}

} // namespace

// A quoted value on the first line, within the sample the window guesses from, just past it and
// far below, in a CSV and a TXT file, with the quote declared by the user, cleared by the user or
// not given at all: only a CSV file declares the double quotation mark by its type.
class QuotedLineTest : public DeclaredSettingsTest, public ::testing::WithParamInterface<int> {};

TEST_P(QuotedLineTest, ACsvFileKeepsItsDeclaredQuoteUnlessTheUserClearsIt) {
    struct TQuoteKey {
        const char* Name;
        const char* Line; // the session's line, empty for none
        bool Quotes;      // for a CSV file
        bool TxtQuotes;   // for a TXT file
    };
    const TQuoteKey Keys[] = {
        {"declared", "SourceQuotedBy=\"\n", true, true},
        {"cleared by the user", "SourceQuotedBy=\n", false, false},
        {"not given", "", true, false},
    };
    const int Line = GetParam();
    {
        for (const char* Ext : {"csv", "txt"})
            for (const TQuoteKey& Key : Keys) {
                SCOPED_TRACE(std::string(Ext) + ", line " + std::to_string(Line) + ", quote " +
                             Key.Name);
                const bool Quotes = std::string(Ext) == "csv" ? Key.Quotes : Key.TxtQuotes;
                const std::string File = Dir.File(std::string("names.") + Ext);
                WriteFile(File, QuotedAt(Line));
                DropTable("DQ");
                Exec("create table {DQ} (ID NUMBER(10), NAME VARCHAR2(40))");
                std::string Log;
                const std::string Kind = std::string(Ext) == "csv" ? "Csv" : "Txt";
                EXPECT_EQ(Run("ConvertType=" + Kind + "ToTable\nSourceType=" + Kind +
                                  "\nSourceEncodingName=UTF-8\nSourceDelimiter=,\n" + Key.Line +
                                  "SourceHeader=0\nSourceFile=" + File +
                                  "\nDestTable=" + Sql("{DQ}") + "\nDestFields=ID###|NAME###\n",
                              &Log),
                          ExitSucceeded)
                    << Log;
                EXPECT_EQ(
                    Psql("select \"NAME\" from \"{DQ}\" where \"ID\" = " + std::to_string(Line)),
                    Quotes ? "Smith \"JJ\" John" : "\"Smith \"\"JJ\"\" John\"")
                    << Log;
                EXPECT_EQ(Psql("select count(*) from \"{DQ}\""), "1200") << Log;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(QuotedValueOnLine, QuotedLineTest, ::testing::Values(1, 99, 141, 1000));

// Cells of a style alone right of the last value (a fill dragged over columns C and D) hold no
// value: the sheet has two columns, both go to the table's two, and the log says what was passed
// over. A sheet program's XLS file (gnumeric's ssconvert writes it from the XLSX one) does the
// same.
TEST_F(DeclaredSettingsTest, SheetColumnsHoldingOnlyAStyleArePassedOverAndTold) {
    const std::string Xlsx = Dir.File("styled.xlsx");
    const std::string Script = Dir.File("styled.py");
    WriteFile(Script, "import sys, openpyxl\n"
                      "from openpyxl.styles import PatternFill, Font\n"
                      "wb = openpyxl.Workbook()\nws = wb.active\nws.title = 'S'\n"
                      "ws.append(['ID', 'NAME'])\n"
                      "for i in range(1, 4):\n"
                      "    ws.append([i, 'n%d' % i])\n"
                      "ws['C2'].fill = PatternFill('solid', fgColor='FFFF00')\n"
                      "ws['D3'].font = Font(bold=True)\n"
                      "wb.save(sys.argv[1])\n");
    int Exit = 0;
    const std::string Output = testsupport::RunCommand(
        "/usr/bin/python3 " + ShellQuote(Script) + " " + ShellQuote(Xlsx) + " 2>&1", &Exit);
    ASSERT_EQ(Exit, 0) << "python3-openpyxl writes the sheet: " << Output;
    const std::string Xls = Dir.File("styled.xls");
    testsupport::RunCommand("ssconvert --export-type=Gnumeric_Excel:excel_biff8 " +
                                ShellQuote(Xlsx) + " " + ShellQuote(Xls) + " 2>&1",
                            &Exit);
    std::vector<std::string> Files = {Xlsx};
    if (Exit == 0 && std::filesystem::exists(Xls))
        Files.push_back(Xls);
    else
        ADD_FAILURE() << "ssconvert writes the XLS file";
    for (const std::string& File : Files) {
        SCOPED_TRACE(File);
        DropTable("DS");
        Exec("create table {DS} (ID NUMBER(10), NAME VARCHAR2(40))");
        std::string Log;
        EXPECT_EQ(Run("ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\nSourceFile=" +
                          File + "\nDestTable=" + Sql("{DS}") + "\nDestFields=ID###|NAME###\n",
                      &Log),
                  ExitSucceeded)
            << Log;
        EXPECT_EQ(Psql("select \"ID\" || ':' || \"NAME\" from \"{DS}\" order by 1"),
                  "1:n1\n2:n2\n3:n3")
            << Log;
        EXPECT_NE(Log.find("2 columns of sheet S of " + File +
                           " right of its last column with a value hold no value and were "
                           "passed over, not loaded."),
                  std::string::npos)
            << Log;
    }
}

// A refused number is told why: a value whose digits are grouped by blanks fits no layout, even
// when it is the first value of its column (the layout is not taken from it); a later value not
// written in the layout of the column's first one names that one.
TEST_F(DeclaredSettingsTest, ARefusedNumberIsToldItsTrueReason) {
    const std::string File = Dir.File("amounts.csv");
    WriteFile(File, "ID,N\n1,\"1 234,5\"\n2,\"2,5\"\n3,\"1.234,5\"\n4,\"7 5\"\n");
    DropTable("DN");
    Exec("create table {DN} (ID NUMBER(10), N NUMBER(10,2))");
    std::string Log;
    EXPECT_EQ(Run("ConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=UTF-8\n"
                  "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\nSourceFile=" +
                      File + "\nDestTable=" + Sql("{DN}") + "\nDestFields=ID###|N###\n",
                  &Log),
              ExitItemsFailed)
        << Log;
    EXPECT_EQ(Psql("select \"ID\" || ':' || \"N\" from \"{DN}\" order by 1"), "2:2.50\n3:1234.50")
        << Log;
    EXPECT_NE(Log.find("The value '1 234,5' of column N is refused: it is written in no number "
                       "layout the load reads (its digits are grouped by blanks)"),
              std::string::npos)
        << Log;
    EXPECT_EQ(Log.find("(as its value '1 234,5' shows)"), std::string::npos) << Log;
    EXPECT_NE(Log.find("The value '7 5' of column N is refused: the column holds numbers with a "
                       "decimal comma (as its value '2,5' shows)"),
              std::string::npos)
        << Log;
}
