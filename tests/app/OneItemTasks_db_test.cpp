// Guards the one-item tasks end to end against the stand-in, run the way the command line runs
// them: session files of "File To Table" (CSV, tab-separated, UTF-16, JSON of every layout),
// "Table To File" (delimited text, JSON) and "Query To File" loaded by the session object factory,
// logged on from their [SourceDB]/[TargetDB] sections, and executed through the engine with the
// database and file layers registered.
#include "app/UConvertSessionCmdHandler.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/records/UDBWriter.h"
#include "core/ports/UDestDBSide.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/ports/USourceDBSide.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/json/JsonTools.h"
#include "files/UFilesRegistration.h"
#include "files/json/UJsonWriter.h"
#include "tables/UTableStruct.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/app/OneItemTaskFixture.h"
#include "tests/files/TextFixtures.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace onetask;
using OneItemTasksTest = OneItemTaskTest;

} // namespace

// One EMP table serves every case, and LoadType=1 has to clear it on each load: the row check is
// exact, so rows left from the case before would fail it.
TEST_F(OneItemTasksTest, FileToTableLoadsTheChosenColumnsWithTheirDateFormats) {
    CreateEmpTable();
    // Exec and Rows take the {EMP} placeholder in their statements, but the session file is plain
    // text to the run, so the table's real name is worked out here first.
    const std::string Table = Sql("{EMP}");
    struct Case {
        const char* Name;
        std::string FileName;
        std::string Bytes;
        std::string SourceKeys;
        std::string DestFields;
        TRows Expected;
    };
    // Kept as UTF-8 here and converted when the case list is built. Letters outside Latin-1 in the
    // names show whether the detected encoding was really used for decoding.
    const std::string Utf16Text = "id;name;hired;amount\r\n"
                                  "1;Zoë Ł.;03/14/2021;1.5\r\n"
                                  "2;Ἀθηνᾶ;12/31/1999;-2\r\n";
    // Columns holds 1-based positions in the file, paired in order with SelectedColumnNames: 3|4|1
    // with id|name|hired takes id from the third column and hired from the first. A DestFields
    // entry is name, type, date format and null text split by #, so NAME#VARCHAR2(40)##N/A turns
    // the file's N/A into a null. In the tab-separated case amount is not selected, so the 3 in
    // its first row must not arrive and AMOUNT stays null.
    const std::vector<Case> Cases = {
        {"comma-separated, a column left out, a null text, a quoted delimiter",
         "emp.csv",
         "id,name,note,hired,amount\r\n"
         "1,\"Smith, J\",skip me,2021-03-04,12.5\r\n"
         "2,N/A,skip me too,1999-12-31,7\r\n",
         "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,"
         "\nSourceQuotedBy=\"\n"
         "SourceHeader=1\nSourceEncodingName=UTF-8\nColumns=1|2|4|5\nSelectedColumnNames=id|name|"
         "hired|amount\n",
         "ID#NUMBER(10)##|NAME#VARCHAR2(40)##N/A|HIRED#DATE#YYYY-MM-DD#|AMOUNT#NUMBER(10,2)##",
         {{"1", "Smith, J", "2021-03-04 00:00:00", "12.5"},
          {"2", "<null>", "1999-12-31 00:00:00", "7"}}},
        {"tab-separated from the third line, columns in another order, date and time",
         "emp.tsv",
         "exported by the ledger\r\n"
         "\r\n"
         "hired\tamount\tid\tname\r\n"
         "04/03/2021 13:45:10\t3\t10\tpen\r\n"
         "31/12/1999 23:59:59\t\t11\tink\r\n",
         "ConvertType=TsvToTable\nSourceType=Tsv\nDestType=Table\nSourceDelimiter="
         "TAB\nSourceQuotedBy=\n"
         "SourceHeader=1\nTxtStartRow=3\nSourceEncodingName=UTF-8\nColumns=3|4|"
         "1\nSelectedColumnNames=id|name|hired\n",
         "ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#DATE#DD/MM/YYYY HH24:MI:SS#",
         {{"10", "pen", "2021-03-04 13:45:10", "<null>"},
          {"11", "ink", "1999-12-31 23:59:59", "<null>"}}},
        {"UTF-16 with a byte-order mark, detected",
         "emp16.txt",
         textfixtures::IconvFromUtf8(Dir, "\xEF\xBB\xBF" + Utf16Text, "UTF-16LE"),
         "ConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\nSourceDelimiter=;"
         "\nSourceQuotedBy=\"\n"
         "SourceHeader=1\nSourceEncodingName=Auto Detect\nColumns=1|2|3|4\n"
         "SelectedColumnNames=id|name|hired|amount\n",
         "ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#DATE#MM/DD/YYYY#|AMOUNT#NUMBER(10,2)##",
         {{"1", "Zoë Ł.", "2021-03-14 00:00:00", "1.5"},
          {"2", "Ἀθηνᾶ", "1999-12-31 00:00:00", "-2"}}},
    };
    // The session file name is the same on every pass, so each case overwrites the one before; the
    // data file names differ.
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string Data = Dir.File(Item.FileName);
        WriteFile(Data, Item.Bytes);
        // SourceKeys must end in a newline because SourceFile is appended straight after it;
        // without one the two keys would run together on one line.
        const std::string Session =
            WriteSession("load.ldr", "Load",
                         Item.SourceKeys + "SourceFile=" + Data + "\nDestSchema=" + Db().User +
                             "\nDestTable=" + Table +
                             "\nLoadType=1\nSaveTo=Database Table\nDestFields=" + Item.DestFields +
                             "\nLoadRowsType=All\nErrorsToAllow=0\n",
                         "TargetDB");
        // The run has logged its own side off by the time this returns, so the row check that
        // follows sees only what the load left in the table.
        EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::Succeeded) << LogText();
        EXPECT_EQ(EmpRows(), Item.Expected) << LogText();
    }
}

// Appending and error tolerance are checked together: LoadType=0 must keep the row already there,
// and ErrorsToAllow=10 must let the load go on past a row it cannot convert.
TEST_F(OneItemTasksTest, FileToTableAppendsAndSendsTheBadRowToTheBadRowFile) {
    CreateEmpTable();
    Exec("insert into {EMP} (ID, NAME) values (1, 'kept')");
    const std::string Data = Dir.File("more.csv");
    // The bad row sits between two good ones, so row 4 arriving proves that the load continued
    // after the failure and did not just stop there.
    WriteFile(Data,
              "id,name,hired\r\n2,two,2020-01-02\r\n3,three,not a date\r\n4,four,2020-01-04\r\n");
    // DestFields leaves the type part empty here and gives only HIRED a date format; that format
    // is what the text in row 3 fails to match.
    const std::string Session = WriteSession(
        "append.ldr", "Load",
        "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\nSourceQuotedBy="
        "\"\n"
        "SourceHeader=1\nSourceFile=" +
            Data + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{EMP}") +
            "\nLoadType=0\nDestFields=ID###|NAME###|HIRED##YYYY-MM-DD#\nErrorsToAllow=10\n",
        "TargetDB");

    // A single rejected row makes the result ItemsFailed even though it is well within the ten
    // allowed; the allowance decides whether the load goes on, not whether it counts as a full
    // success.
    EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::ItemsFailed) << LogText();

    EXPECT_EQ(EmpRows(), (TRows{{"1", "kept", "<null>", "<null>"},
                                {"2", "two", "2020-01-02 00:00:00", "<null>"},
                                {"4", "four", "2020-01-04 00:00:00", "<null>"}}))
        << LogText();
    // The rejected row waits in the product folder, ready to be corrected and loaded again.
    bool Found = false;
    // The search covers the whole temporary home, so the test does not depend on which folder
    // below it is used. The name comes from the data file: more.csv gives more_bad.txt. The header
    // line is repeated in it, which makes it loadable by itself.
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Home.Home()))
        if (Entry.path().filename() == "more_bad.txt") {
            Found = true;
            EXPECT_EQ(ReadFile(Entry.path().string()), "id,name,hired\r\n3,three,not a date\r\n");
        }
    // The content check inside the loop runs only on a match, so without this flag a missing file
    // would pass unnoticed.
    EXPECT_TRUE(Found) << LogText();
}

TEST_F(OneItemTasksTest, TableToFileWritesTheFileTheOptionsDescribe) {
    DropTable("SRC");
    // NOTE is the third column and is left out by Columns=1|2|4, so HIRED has to be picked by its
    // position in the table, not by its place in the output.
    Exec("create table {SRC} (ID NUMBER(10), NAME VARCHAR2(40), NOTE VARCHAR2(40), HIRED DATE)");
    // The three rows cover a text with embedded quotes, nulls in a text and a date column, and a
    // date with no time part.
    Exec("insert into {SRC} values (1, 'say \"hi\"', 'x', to_date('2021-03-04 05:06:07', "
         "'YYYY-MM-DD HH24:MI:SS'))");
    Exec("insert into {SRC} values (2, null, 'y', null)");
    Exec("insert into {SRC} values (3, 'three', 'z', to_date('1999-12-31', 'YYYY-MM-DD'))");
    const std::string Out = Dir.File("out/emp.csv");
    const std::string Session = WriteSession(
        "unload.uld", "Unload",
        "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\nSourceSchema=" + Db().User +
            "\nSourceTable=" + Sql("{SRC}") +
            "\nColumns=1|2|4\nSelectedColumnNames=ID|NAME|HIRED\nDestFile=" + Out +
            "\nEncoding=UTF-8 + "
            "BOM\nDestDelimiter=;\nDestQuotedBy=\"\nDestQuotedNumber=0\nDestHeader=1\n"
            "DestTrailing=0\nDestReplaceCRLF=1\nFileType=csv\nFields=ID###|NAME###|HIRED###\n"
            "LoadRowsType=All\nErrorsToAllow=0\n",
        "SourceDB");

    EXPECT_EQ(RunSession(Session, "SourceDB"), TSessionRunResult::Succeeded) << LogText();

    ASSERT_TRUE(std::filesystem::exists(Out)) << LogText();
    // Quotes inside a value are doubled, so say "hi" becomes "say ""hi""". DestQuotedNumber=0
    // leaves the ID values bare while the header names are still quoted, a null comes out as an
    // empty quoted field, and DestTrailing=0 means no delimiter after the last field. A date
    // without a time is written with 00:00:00.
    EXPECT_EQ(ReadFile(Out), "\xEF\xBB\xBF\"ID\";\"NAME\";\"HIRED\"\r\n"
                             "1;\"say \"\"hi\"\"\";\"2021-03-04 05:06:07\"\r\n"
                             "2;\"\";\"\"\r\n"
                             "3;\"three\";\"1999-12-31 00:00:00\"\r\n")
        << LogText();
}

TEST_F(OneItemTasksTest, QueryToFileWritesTheFileTheOptionsDescribe) {
    DropTable("SRC");
    Exec("create table {SRC} (ID NUMBER(10), NAME VARCHAR2(40))");
    // The filter on ID 3 leaves 1, 2, 4 and 5; SkipRows=1 then drops 1 and LoadRows=2 takes 2 and
    // 4. Skipping and counting must therefore work on the query's result, not on the table's rows.
    for (int Id = 1; Id <= 5; ++Id)
        Exec("insert into {SRC} values (" + std::to_string(Id) + ", 'n" + std::to_string(Id) +
             "')");
    const std::string Out = Dir.File("query.tsv");
    // The {<br>} marks keep a query of several lines on one line of the session file; the
    // statement is valid only if each is turned back into white space before it runs.
    const std::string Session = WriteSession(
        "query.ulq", "Unload",
        "ConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Tsv\nSql=select NAME, ID * 10 "
        "as TENFOLD"
        "{<br>}from " +
            Sql("{SRC}") + "{<br>}where ID <> 3 order by ID\nDestFile=" + Out +
            "\nEncoding=UCS-2LE (Unicode Little "
            "Endian)\nDestDelimiter=TAB\nDestQuotedBy=None\nDestHeader=1\n"
            "DestTrailing=1\nFields=\nLoadRowsType=Part\nLoadRows=2\nSkipRows=1\nErrorsToAllow=0\n",
        "SourceDB");

    EXPECT_EQ(RunSession(Session, "SourceDB"), TSessionRunResult::Succeeded) << LogText();

    ASSERT_TRUE(std::filesystem::exists(Out)) << LogText();
    const std::string Bytes = ReadFile(Out);
    // Taking the text from offset 2 throws when fewer than two bytes were written, so a short file
    // has to stop the test here.
    ASSERT_GE(Bytes.size(), 2u);
    // This is the UTF-16 little-endian byte-order mark. It is checked on the raw bytes and cut off
    // before the conversion, so that the text compared next starts at the header. DestTrailing=1
    // puts a tab after the last field of every line, the header included.
    EXPECT_EQ(Bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(textfixtures::IconvToUtf8(Dir, Bytes.substr(2), "UTF-16LE"),
              "NAME\tTENFOLD\t\r\nn2\t20\t\r\nn4\t40\t\r\n")
        << LogText();
}

// A round trip: the JSON writer is driven directly to produce each layout, and a session then
// loads the file, so writer and reader have to agree on escaping, nulls and structure.
TEST_F(OneItemTasksTest, JsonFilesOfEveryLayoutLoadIntoTheSameRows) {
    CreateEmpTable();
    // The rows written by the JSON destination in each layout, then loaded back by sessions.
    TTableStruct Source;
    Source.FTableName = "EMP";
    Source.SetSelectedFieldNames(std::vector<std::string>{"ID", "NAME", "HIRED", "AMOUNT"});
    // HIRED is declared as a string so that the writer gets the date as ready text; the session's
    // YYYY-MM-DD format turns it into a date on loading.
    Source.FFieldTypes.Add("ID", TFieldType::ftInteger);
    Source.FFieldTypes.Add("NAME", TFieldType::ftString);
    Source.FFieldTypes.Add("HIRED", TFieldType::ftString);
    Source.FFieldTypes.Add("AMOUNT", TFieldType::ftFloat);
    // The names cover what JSON must escape (quote, backslash, line break, tab) and a character
    // beyond the 16-bit range. The empty amount in row 2 stands for a missing number and is
    // expected back as a null.
    const TRows Values = {{"1", "Zo\xC3\xAB \"Z\" \\ x", "2021-03-04", "12.5"},
                          {"2", "line\nbreak\ttab", "1999-12-31", ""},
                          {"3", "\xF0\x9F\x98\x80", "2000-02-29", "-7"}};
    const TRows Expected = {{"1", "Zo\xC3\xAB \"Z\" \\ x", "2021-03-04 00:00:00", "12.5"},
                            {"2", "line\nbreak\ttab", "1999-12-31 00:00:00", "<null>"},
                            {"3", "\xF0\x9F\x98\x80", "2000-02-29 00:00:00", "-7"}};
    struct Case {
        const char* Layout;
        const char* DataItem;
    };
    // DataItem tells the loader where the rows are: "rows" matches the array name given to the
    // writer below, and the layouts without a named array use "[]".
    for (const Case& Item : {Case{"Array Without Name", "[]"}, Case{"JSON Lines", "[]"},
                             Case{"Array With Name", "rows"}, Case{"One By One", "[]"}}) {
        SCOPED_TRACE(Item.Layout);
        const std::string Data = Dir.File("emp.json");
        {
            // Dest is declared before Writer because the writer is handed its address, so it must
            // be destroyed after it. The inner block ends the writer's life before the session
            // opens the same file.
            TTableStruct Dest;
            Dest.SetSelectedFieldNames(Source.FSelectedFieldNames);
            TJsonWriter Writer;
            Writer.SetFileName(Data);
            Writer.SetEncoding("utf8");
            Writer.SetJsonFormat(Item.Layout);
            Writer.SetArrayName("rows");
            Writer.SetDestOptions(&Dest);
            Writer.InitBySourceTableStruct(&Source);
            Writer.Open();
            for (const auto& Row : Values) {
                Writer.ClearValues();
                // The index is the position in the selected field names, 0 for ID up to 3 for
                // AMOUNT, so each row of Values must keep that order.
                for (size_t Index = 0; Index < Row.size(); ++Index)
                    Writer.SetValue(static_cast<int>(Index), Row[Index]);
                Writer.Write();
            }
            Writer.Close();
            Writer.Flush();
        }
        const std::string Session = WriteSession(
            "load.ldr", "Load",
            "ConvertType=JsonToTable\nSourceType=Json\nDestType=Table\nSourceStoreType=File\n"
            "SourceEncodingName=Auto Detect\nDataItem=" +
                std::string(Item.DataItem) +
                "\nSublevel=1\nColumns=1|2|3|4\nSelectedColumnNames=ID|NAME|HIRED|AMOUNT\n"
                "SourceFile=" +
                Data + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{EMP}") +
                "\nLoadType=1\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2("
                "40)##|HIRED#DATE#YYYY-MM-DD#|AMOUNT#NUMBER(10,2)##\nLoadRowsType=All\n"
                "ErrorsToAllow=0\n",
            "TargetDB");
        EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::Succeeded) << LogText();
        EXPECT_EQ(EmpRows(), Expected) << LogText() << ReadFile(Data);
    }
}

TEST_F(OneItemTasksTest, TableToJsonFileWritesValidJsonThatLoadsBack) {
    DropTable("SRC");
    Exec("create table {SRC} (ID NUMBER(10), NAME VARCHAR2(40), HIRED DATE)");
    Exec("insert into {SRC} values (1, 'say \"hi\" \\ there', to_date('2021-03-04', "
         "'YYYY-MM-DD'))");
    Exec("insert into {SRC} values (2, 'two' || chr(10) || 'lines' || chr(9) || chr(1), null)");
    Exec("insert into {SRC} values (3, null, null)");
    const std::string Out = Dir.File("out/src.json");
    const std::string Session = WriteSession(
        "unload.uld", "Unload",
        "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Json\nSourceSchema=" +
            Db().User + "\nSourceTable=" + Sql("{SRC}") +
            "\nColumns=1|2|3\nSelectedColumnNames=ID|NAME|HIRED\nDestFile=" + Out +
            "\nEncoding=utf8\nJsonFormat=Array With Name\nArrayName=people\n"
            "Fields=ID###|NAME###|HIRED###\nLoadRowsType=All\nErrorsToAllow=0\n",
        "SourceDB");
    EXPECT_EQ(RunSession(Session, "SourceDB"), TSessionRunResult::Succeeded) << LogText();
    ASSERT_TRUE(std::filesystem::exists(Out)) << LogText();
    const std::string Text = ReadFile(Out);
    // This check and the text searches at the end do not need jq, so the test still proves
    // something on a machine without it.
    EXPECT_TRUE(IsStrictJsonText(Text)) << Text;
    if (testsupport::HaveProgram("jq")) {
        int Code = -1;
        // With -r jq prints strings unescaped, so the line break in the second name splits it over
        // two output lines. Error text is merged into the output and would show up in the
        // comparison.
        const std::string Names =
            testsupport::RunCommand("jq -r '.people[] | .NAME' " + Out + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Text;
        EXPECT_EQ(Names, "say \"hi\" \\ there\ntwo\nlines\t\x01\nnull\n") << Text;
        // A database NULL is JSON null, in a text column too; no value is the text "null".
        const std::string Nulls = testsupport::RunCommand(
            "jq -c '[.people[] | [(.NAME == null), (.HIRED == null)]]' " + Out + " 2>&1", &Code);
        // The raw listing above prints a JSON null and the text "null" alike; comparing with null
        // inside jq tells them apart.
        EXPECT_EQ(Nulls, "[[false,false],[false,true],[true,true]]\n") << Text;
    }
    // A run hands the destination no date format for the DATE column: the value goes out as the
    // table source's text, and a NULL as null.
    EXPECT_NE(Text.find("\"HIRED\":\"2021-03-04 00:00:00\""), std::string::npos) << Text;
    EXPECT_NE(Text.find("\"HIRED\":null"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("\"null\""), std::string::npos) << Text;
}

// A web source: the session names an address; the run downloads it into the local file and loads
// the downloaded rows, and its log names the address without the credentials and query.
TEST_F(OneItemTasksTest, FileToTableWithASourceUrlLoadsTheDownloadedRows) {
    // Port 0 lets the system choose a free port. The number is written to a temporary name and
    // then renamed, so whoever waits for the port file cannot read it half written.
    const char* Script = R"PY(
import functools, http.server, os, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                         functools.partial(Handler, directory=sys.argv[1]))
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";
    // The served file has a folder of its own, apart from the session's local copy, so the two can
    // be compared after the run.
    TempDir Site;
    WriteFile(Site.File("emp.csv"), "id,name,hired\r\n5,web,2022-05-06\r\n6,net,2022-05-07\r\n");
    testsupport::PythonHttpServer Server(Script, Site.Path().string());
    if (Server.Base().empty())
        GTEST_SKIP() << "no python3 HTTP server";
    CreateEmpTable();
    const std::string Local = Dir.File("emp-local.csv");
    // The local file starts with a stale row: a run that skipped the download and loaded what was
    // already there would put ID 99 into the table.
    WriteFile(Local, "id,name,hired\r\n99,stale,2000-01-01\r\n");
    // Cuts the scheme off, leaving host and port, so that a user and password can be placed in
    // front of them in the session's address.
    const std::string Authority = Server.Base().substr(std::string("http://").size());
    // The test server does not ask for the credentials and ignores the query when it looks up the
    // file, so the download works with both present. LoadType=0 appends, which is enough because
    // the table was just created empty.
    const std::string Session = WriteSession(
        "web.ldr", "Load",
        "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\nSourceQuotedBy="
        "\"\nSourceHeader=1\nSourceFile=" +
            Local + "\nSourceUrl=http://scott:tiger@" + Authority +
            "/emp.csv?token=s3cr3t\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{EMP}") +
            "\nLoadType=0\nDestFields=ID###|NAME###|HIRED##YYYY-MM-DD#\nErrorsToAllow=0\n",
        "TargetDB");

    EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::Succeeded) << LogText();

    EXPECT_EQ(EmpRows(), (TRows{{"5", "web", "2022-05-06 00:00:00", "<null>"},
                                {"6", "net", "2022-05-07 00:00:00", "<null>"}}))
        << LogText();
    // The download must replace the whole local file, not add to it, and the .part file must be
    // gone once the run has succeeded.
    EXPECT_EQ(ReadFile(Local), ReadFile(Site.File("emp.csv")));
    EXPECT_FALSE(std::filesystem::exists(Local + ".part"));
}
