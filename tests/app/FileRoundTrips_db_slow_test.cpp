// Guards that the files the program writes read back as they were, run end to end by the built
// KestrovaCmd against the stand-in: delimited text with each quote (double, single, a typed
// character, none) and line breaks replaced or kept, read back by the program and by python3's csv
// module; an unquoted file that cannot be read back is named in the log; quoted values keep the
// line breaks the file holds (LF or CR alone) in every text type; XLS cells keep a CR, as xlrd
// reads them. Date columns keep what the map gives them in every file of a set, and every script
// dialect inserts each column by its own type, whatever the map says, into a table its engine
// fills with the same values.
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "database/dialects/UDBHelperFactory.h"
#include "platform/db/Script.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/files/SqlScriptFixture.h"
#include "tests/files/TextFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

/// The text as an SQL expression; CR and LF go in through chr(), and no piece is empty (an empty
/// literal is NULL).
std::string SqlText(const std::string& Text) {
    std::string Sql;
    std::string Piece;
    auto Add = [&Sql](const std::string& Part) { Sql += (Sql.empty() ? "" : " || ") + Part; };
    auto Flush = [&] {
        if (!Piece.empty())
            Add("'" + Piece + "'");
        Piece.clear();
    };
    for (const char C : Text) {
        if (C == '\r' || C == '\n') {
            Flush();
            Add(C == '\r' ? "chr(13)" : "chr(10)");
            continue;
        }
        Piece += C;
        if (C == '\'')
            Piece += '\'';
    }
    Flush();
    return Sql;
}

/// Each line break (CR LF, LF or CR alone) as one blank.
std::string BreaksAsBlanks(const std::string& Text) {
    std::string Result;
    for (size_t At = 0; At < Text.size(); ++At) {
        if (Text[At] == '\r' || Text[At] == '\n') {
            Result += ' ';
            if (Text[At] == '\r' && At + 1 < Text.size() && Text[At + 1] == '\n')
                ++At;
            continue;
        }
        Result += Text[At];
    }
    return Result;
}

/// Values holding each quote, the delimiter and each kind of line break.
const std::vector<std::string> Values = {"say \"hi\"", "O'Brien, Pat", "a~b~~c",
                                         "x,y",        "crlf\r\nend",  "lf\nend",
                                         "cr\rend",    "two\n\nlfs",   "all \"'~,\r\n\n\r end"};

class FileRoundTripsCmdTest : public sessioncmd::SessionCmdTest {
protected:
    /// Makes table Name with the columns and the rows (ID 1, 2, ... and the texts).
    void MakeTable(const std::string& Name, const std::string& Columns, const TRows& Rows = {}) {
        DropTable(Name);
        Exec("create table {" + Name + "} (ID NUMBER(10), " + Columns + ")");
        for (size_t Row = 0; Row < Rows.size(); ++Row) {
            std::string Sql = "insert into {" + Name + "} values (" + std::to_string(Row + 1);
            for (const std::string& Text : Rows[Row])
                Sql += ", " + SqlText(Text);
            Exec(Sql + ")");
        }
    }

    /// Unloads table Name into File as delimited text with the quote (its session text) and the
    /// line-break setting; gives the log.
    std::string UnloadText(const std::string& Name, const std::string& File,
                           const std::string& Quote, bool ReplaceCRLF, int Expected = ExitSucceeded,
                           const std::string& Delimiter = ",") {
        const std::string Session = SaveAgain(
            "unload.uld",
            "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
            "DestType=Csv\nSourceSchema=" +
                Db().User + "\nSourceTable=" + Sql("{" + Name + "}") + "\nDestFile=" + File +
                "\nEncoding=UTF-8\nDestDelimiter=" + Delimiter + "\nDestQuotedBy=" + Quote +
                "\nDestHeader=1\nDestReplaceCRLF=" + (ReplaceCRLF ? "1" : "0") +
                "\nFileType=csv\n");
        // Each run's own log: the log file is appended to.
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), Expected) << Log;
        return Log;
    }

    /// Loads the delimited File (quote character Quote, none for the zero character) into table
    /// Name, records over several lines; gives the log.
    std::string LoadText(const std::string& File, const std::string& Name, char Quote,
                         const std::string& Fields) {
        const std::string Session =
            SaveAgain("load.ldr",
                      "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
                      "SourceStoreType=File\nSourceFile=" +
                          File + "\nSourceEncodingName=UTF-8\nSourceDelimiter=,\nSourceQuotedBy=" +
                          (Quote ? std::string(1, Quote) : std::string()) +
                          "\nSourceHeader=1\nSourceMultiLine=1\nDestSchema=" + Db().User +
                          "\nDestTable=" + Sql("{" + Name + "}") +
                          "\nLoadType=0\nDestFields=" + Fields + "\nErrorsToAllow=0\n");
        // Each run's own log: the log file is appended to.
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        return Log;
    }
};

size_t CountOf(const std::string& Text, const std::string& Part) {
    size_t Count = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++Count;
    return Count;
}

} // namespace

TEST_F(FileRoundTripsCmdTest, EachQuoteAndLineBreakSettingReadsBackTheValuesWritten) {
    struct Case {
        std::string Quote;
        char QuoteChar;
        bool ReplaceCRLF;
    };
    const Case Cases[] = {{"\"", '"', true},  {"\"", '"', false}, {"'", '\'', true},
                          {"'", '\'', false}, {"~", '~', true},   {"~", '~', false},
                          {"None", 0, true},  {"None", 0, false}};
    for (const Case& Item : Cases) {
        SCOPED_TRACE("quote " + Item.Quote + (Item.ReplaceCRLF ? ", breaks replaced" : ""));
        // Without quotes only values without the delimiter (and without line breaks, when they
        // are kept) can come back.
        TRows Source;
        TRows Expected;
        TRows Peer = {{"ID", "V"}};
        for (const std::string& Value : Values) {
            const bool HasBreak = Value.find_first_of("\r\n") != std::string::npos;
            if (Item.QuoteChar == 0 &&
                (Value.find(',') != std::string::npos || (HasBreak && !Item.ReplaceCRLF)))
                continue;
            Source.push_back({Value});
            const std::string Written = Item.ReplaceCRLF ? BreaksAsBlanks(Value) : Value;
            Expected.push_back({std::to_string(Source.size()), Written});
            Peer.push_back(Expected.back());
        }
        MakeTable("SRC", "V VARCHAR2(100)", Source);
        const std::string File = Dir.File("values.csv");
        const std::string UnloadLog = UnloadText("SRC", File, Item.Quote, Item.ReplaceCRLF);
        EXPECT_EQ(UnloadLog.find("cannot be read back"), std::string::npos) << UnloadLog;

        EXPECT_EQ(textfixtures::PythonCsvRows(Dir, File, "utf-8-sig", Item.QuoteChar), Peer)
            << ReadFile(File);

        MakeTable("BACK", "V VARCHAR2(100)");
        const std::string LoadLog =
            LoadText(File, "BACK", Item.QuoteChar, "ID#NUMBER(10)##|V#VARCHAR2(100)##");
        EXPECT_EQ(Rows("select ID, V from {BACK} order by ID"), Expected)
            << LoadLog << ReadFile(File);
    }
}

// Values that an unquoted file cannot give back (the delimiter, a tab under TAB, a kept line
// break) are written as they are and counted: the item fails in part, the first named in the log.
TEST_F(FileRoundTripsCmdTest, AnUnquotedFileThatCannotBeReadBackIsNamedOnceInTheLog) {
    MakeTable("SRC", "V VARCHAR2(100)",
              {{"plain"}, {"lf\nend"}, {"x,y"}, {"p,q\r\n"}, {"tab\there"}, {"cr\rend"}});
    const std::string Warning = "\" cannot be read back as written: its values are not quoted and "
                                "the value of row ";
    const std::string File = Dir.File("none.csv");
    std::string Log = UnloadText("SRC", File, "None", /*ReplaceCRLF=*/false, ExitItemsFailed);
    EXPECT_EQ(CountOf(Log, Warning), 1u) << Log;
    EXPECT_NE(Log.find("The file \"" + File + Warning +
                       "2, column V holds a line break. 4 values hold the delimiter or a line "
                       "break without quotes around it."),
              std::string::npos)
        << Log;

    Log = UnloadText("SRC", File, "None", /*ReplaceCRLF=*/true, ExitItemsFailed);
    EXPECT_EQ(CountOf(Log, Warning), 1u) << Log;
    EXPECT_NE(Log.find("The file \"" + File + Warning +
                       "3, column V holds the delimiter. 2 values hold the delimiter or a line "
                       "break without quotes around it."),
              std::string::npos)
        << Log;

    Log = UnloadText("SRC", File, "None", /*ReplaceCRLF=*/true, ExitItemsFailed, "TAB");
    EXPECT_NE(Log.find("The file \"" + File + Warning +
                       "5, column V holds the delimiter. 1 value holds the delimiter or a line "
                       "break without quotes around it."),
              std::string::npos)
        << Log;

    // python's csv module with the same settings reads as many rows as were written when none
    // is counted.
    MakeTable("SRC", "V VARCHAR2(100)", {{"plain"}, {"a b"}});
    Log = UnloadText("SRC", File, "None", /*ReplaceCRLF=*/false);
    EXPECT_EQ(Log.find(Warning), std::string::npos) << Log;
}

// A header name holding the quote is written escaped as values are: python's csv module and the
// program's own load read the name and the columns as they were.
TEST_F(FileRoundTripsCmdTest, HeaderNamesHoldingTheQuoteReadBack) {
    DropTable("HSRC");
    Exec("create table {HSRC} (ID NUMBER(10), \"Q\"\"T\" VARCHAR2(10), \"A,B\" VARCHAR2(10))");
    Exec("insert into {HSRC} values (1, 'x', 'y')");
    const std::string File = Dir.File("header.csv");
    const std::string Log = UnloadText("HSRC", File, "\"", /*ReplaceCRLF=*/true);
    EXPECT_EQ(textfixtures::PythonCsvRows(Dir, File, "utf-8-sig", '"'),
              (TRows{{"ID", "Q\"T", "A,B"}, {"1", "x", "y"}}))
        << ReadFile(File);
    MakeTable("HBACK", "V VARCHAR2(10), W VARCHAR2(10)");
    const std::string LoadLog =
        LoadText(File, "HBACK", '"', "ID#NUMBER(10)##|V#VARCHAR2(10)##|W#VARCHAR2(10)##");
    EXPECT_EQ(Rows("select ID, V, W from {HBACK} order by ID"), (TRows{{"1", "x", "y"}}))
        << LoadLog << ReadFile(File);
}

// With line breaks replaced (the default), the log counts the values whose breaks became blanks.
TEST_F(FileRoundTripsCmdTest, ReplacedLineBreaksAreCountedInTheLog) {
    TRows Source;
    for (const std::string& Value : Values)
        Source.push_back({Value});
    MakeTable("SRC", "V VARCHAR2(100)", Source);
    const std::string File = Dir.File("breaks.csv");
    std::string Log = UnloadText("SRC", File, "\"", /*ReplaceCRLF=*/true);
    EXPECT_NE(Log.find("5 values written to the file \"" + File +
                       "\" had their line breaks replaced by blanks"),
              std::string::npos)
        << Log;
    Log = UnloadText("SRC", File, "\"", /*ReplaceCRLF=*/false);
    EXPECT_EQ(Log.find("line breaks replaced"), std::string::npos) << Log;
}

TEST_F(FileRoundTripsCmdTest, QuotedValuesKeepTheLineBreaksTheFileHolds) {
    // Ten characters each: a CHAR(10) takes them as they are, and one more would not fit.
    const TRows Texts = {{"abcd\nefghi"}, {"abcd\refghi"}, {"abc\r\nefghi"}, {"ab\n\r\n\rcdef"}};
    TRows Source;
    TRows Expected;
    for (size_t Row = 0; Row < Texts.size(); ++Row) {
        const std::string& Text = Texts[Row][0];
        Source.push_back({Text, Text, Text, Text});
        Expected.push_back({std::to_string(Row + 1), Text, Text, Text, Text});
    }
    const std::string Columns = "V VARCHAR2(20), N NVARCHAR2(20), C CLOB, F CHAR(10)";
    const std::string Fields = "ID#NUMBER(10)##|V#VARCHAR2(20)##|N#NVARCHAR2(20)##|C#CLOB##|"
                               "F#CHAR(10)##";
    const std::string Query = "select ID, V, N, C, F from {BACK} order by ID";
    MakeTable("SRC", Columns, Source);

    // Unloaded with the line breaks kept, and loaded back.
    const std::string File = Dir.File("breaks.csv");
    UnloadText("SRC", File, "\"", /*ReplaceCRLF=*/false);
    MakeTable("BACK", Columns);
    std::string Log = LoadText(File, "BACK", '"', Fields);
    EXPECT_EQ(Rows(Query), Expected) << Log;

    // A file whose lines end in LF holds an LF alone inside its quotes.
    const std::string LfFile = Dir.File("lf.csv");
    WriteFile(LfFile, "ID,V,N,C,F\n1,\"a\nb\",\"a\nb\",\"a\nb\",\"a\nb\"\n");
    MakeTable("BACK", Columns);
    Log = LoadText(LfFile, "BACK", '"', Fields);
    EXPECT_EQ(Rows(Query), (TRows{{"1", "a\nb", "a\nb", "a\nb", "a\nb"}})) << Log;
}

TEST_F(FileRoundTripsCmdTest, XlsCellsKeepACarriageReturn) {
    int Code = -1;
    RunCommand("/usr/bin/python3 -c 'import xlrd' 2>/dev/null", &Code);
    if (Code != 0)
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with xlrd is missing");
    // Texts of 256 characters and more go to the workbook's shared strings.
    const std::string Long = std::string(150, 'x') + "\r" + std::string(150, 'y');
    const TRows Texts = {{"a\rb"}, {"a\nb"}, {"a\r\nb"}, {"end\r"}, {Long}};
    MakeTable("SRC", "V VARCHAR2(400)", Texts);
    const std::string File = Dir.File("out/cr.xls");
    const std::string Session =
        SaveAgain("xls.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                             "DestType=Excel\nSourceSchema=" +
                                 Db().User + "\nSourceTable=" + Sql("{SRC}") +
                                 "\nDestFile=" + File + "\nSheetName=Texts\n");
    std::string Log;
    ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;

    // xlrd reads every text cell of column B as its bytes in hex.
    const std::string Script = Dir.File("cells.py");
    WriteFile(Script, "import sys, xlrd\n"
                      "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                      "for r in range(1, sheet.nrows):\n"
                      "    print(sheet.cell_value(r, 1).encode('utf-8').hex())\n");
    std::string Peer = RunCommand(
        "/usr/bin/python3 " + ShellQuote(Script) + " " + ShellQuote(File) + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Peer;
    std::string Expected;
    for (const auto& Row : Texts) {
        for (const char C : Row[0]) {
            static const char Digits[] = "0123456789abcdef";
            Expected += Digits[static_cast<unsigned char>(C) >> 4];
            Expected += Digits[static_cast<unsigned char>(C) & 15];
        }
        Expected += '\n';
    }
    EXPECT_EQ(Peer, Expected);

    // The program reads the workbook back into the same texts.
    MakeTable("BACK", "V VARCHAR2(400)");
    const std::string Back =
        SaveAgain("xls.xlf", "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
                             "SourceStoreType=File\nSourceFile=" +
                                 File + "\nSheet=Texts\nHeader=1\nDestSchema=" + Db().User +
                                 "\nDestTable=" + Sql("{BACK}") +
                                 "\nLoadType=0\nSaveTo=Database Table\n"
                                 "DestFields=ID#NUMBER(10)##|V#VARCHAR2(400)##\nErrorsToAllow=0\n");
    ASSERT_EQ(RunCmd(Back, &Log), ExitSucceeded) << Log;
    TRows Expect;
    for (size_t Row = 0; Row < Texts.size(); ++Row)
        Expect.push_back({std::to_string(Row + 1), Texts[Row][0]});
    EXPECT_EQ(Rows("select ID, V from {BACK} order by ID"), Expect) << Log;
}

// ---- Date columns in SQL scripts and in sets of files ------------------------------------------

namespace {

/// The maps a script or a set is written with: none, Auto Detect on every column, and a date
/// format on every column (the dates, the numbers and the texts alike).
const std::vector<std::pair<std::string, std::string>> Maps = {
    {"no map", ""},
    {"Auto Detect", "ID###|D##Auto Detect#|T##Auto Detect#|Z##Auto Detect#|N##Auto Detect#|"
                    "V##Auto Detect#"},
    {"a format", "ID###|D##dd/mm/yyyy#|T##dd/mm/yyyy#|Z##dd/mm/yyyy#|N##dd/mm/yyyy#|"
                 "V##dd/mm/yyyy#"},
};

/// Columns of every kind a date format could be put on.
const char* const DateColumns = "ID NUMBER(10), D DATE, T TIMESTAMP(9), Z TIMESTAMP(6) WITH TIME "
                                "ZONE, N NUMBER(12,2), V VARCHAR2(40)";

class ScriptDialectsTest : public FileRoundTripsCmdTest,
                           public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        FileRoundTripsCmdTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two tables of one layout, the first days of the sheets' calendar among their dates; one
        // between them without the date columns; one with texts and numbers under their names.
        for (const char* Name : {"SD1", "SD2", "SDBACK"}) {
            DropTable(Name);
            Exec(std::string("create table {") + Name + "} (" + DateColumns + ")");
        }
        Exec("insert into {SD1} values (1, to_date('2024-06-30 00:30:00', 'YYYY-MM-DD "
             "HH24:MI:SS'), to_timestamp('2024-06-30 00:30:00.123456', 'YYYY-MM-DD "
             "HH24:MI:SS.FF6'), null, 45000.75, 'Smith')");
        Exec("insert into {SD1} values (2, to_date('1899-12-31', 'YYYY-MM-DD'), "
             "to_timestamp('1900-01-01 00:00:00', 'YYYY-MM-DD HH24:MI:SS'), null, -0.5, "
             "'03/04/2019')");
        Exec("insert into {SD1} values (3, to_date('1900-01-01', 'YYYY-MM-DD'), null, null, null, "
             "null)");
        Exec("insert into {SD2} values (4, to_date('2019-03-04 05:06:07', 'YYYY-MM-DD "
             "HH24:MI:SS'), to_timestamp('2019-03-04 05:06:07.000001', 'YYYY-MM-DD "
             "HH24:MI:SS.FF6'), to_timestamp_tz('2024-03-10 12:34:56.5 +05:45', 'YYYY-MM-DD "
             "HH24:MI:SS.FF TZH:TZM'), 1.5, 'v')");
        DropTable("SD0");
        Exec("create table {SD0} (ID NUMBER(10), X VARCHAR2(10))");
        Exec("insert into {SD0} values (10, 'x')");
        DropTable("SDT");
        Exec("create table {SDT} (ID NUMBER(10), D VARCHAR2(40), T NUMBER(12), Z VARCHAR2(30), N "
             "NUMBER(12,2), V VARCHAR2(40))");
        Exec("insert into {SDT} values (5, '03/04/2019', 20190315, 'not a date', 2.5, 'w')");
    }

    /// Writes a script of the tables (one: a Table To File task; more: Similar Tables To File)
    /// for table Target with the map; gives the exit status, the log in *Log.
    int Script(const std::vector<std::string>& Tables, const std::string& Map,
               const std::string& Schema, const std::string& Target, const std::string& Out,
               std::string* Log) {
        std::string Source;
        if (Tables.size() == 1) {
            Source = "ConvertType=TableToSelectFile\nSourceType=Table\nSourceTable=" +
                     Sql("{" + Tables[0] + "}") +
                     "\nColumns=1|2|3|4|5|6\nSelectedColumnNames=ID|D|T|Z|N|V\n";
        } else {
            Source = "ConvertType=TableSetToSelectFile\nSourceType=TableSet\nSelectedItems=";
            for (size_t Index = 0; Index < Tables.size(); ++Index)
                Source += (Index ? "," : "") + Sql("{" + Tables[Index] + "}");
            Source += "\n";
        }
        const std::string Session = Dir.File("script.uls");
        WriteFile(Session, "[Unload]\n" + Source + "DestType=Sql\nSourceSchema=" + Db().User +
                               "\nDestFile=" + Out + "\nEncoding=utf8\nDestDBType=" + GetParam() +
                               "\nDestSchema=" + Schema + "\nDestTable=" + Target +
                               "\nDestMode=Insert\nDestUpdateKey=\nFields=" + Map +
                               "\nLoadRowsType=All\nErrorsToAllow=10\n");
        AddLogonSections(Session);
        std::filesystem::remove(Out);
        std::filesystem::remove(Session + ".log");
        // The row's first script is written by the program as a user starts it; the others by its
        // command line in a forked child (a program start costs more than such a run).
        return Scripts++ == 0 ? RunCmd(Session, Log) : RunCmdForked(Session, Log);
    }
    int Scripts = 0;

    /// psql against the stand-in's database with PostgreSQL's own functions.
    std::string Psql(const std::string& Args) {
        return RunCommand("PGOPTIONS='-c search_path=pg_catalog' PGTZ=America/New_York "
                          "PGPASSWORD=" +
                          ShellQuote(Db().Password) + " PGCLIENTENCODING=UTF8 " +
                          testsupport::PsqlProgram() + " -X -q -A -t -v ON_ERROR_STOP=1 -h " +
                          Db().Host + " -p " + std::to_string(Db().Port) + " -U " + Db().User +
                          " -d " + Db().Sid + " " + Args + " 2>&1");
    }

    /// The rows of a table of the stand-in's database, each date to the microsecond (to the
    /// millisecond with Milliseconds), a zone's instant in UTC.
    std::string Stored(const std::string& Table, bool Milliseconds = false) {
        return Psql(StoredRows(Table, Milliseconds));
    }

    /// The psql argument that prints what Stored() gives.
    std::string StoredRows(const std::string& Table, bool Milliseconds = false) {
        const std::string Fraction = Milliseconds ? "MS" : "US";
        return "-c " + ShellQuote("select \"ID\", to_char(\"D\", 'YYYY-MM-DD HH24:MI:SS'), "
                                  "to_char(\"T\", 'YYYY-MM-DD HH24:MI:SS." +
                                  Fraction + "'), to_char(\"Z\" at time zone 'UTC', 'YYYY-MM-DD " +
                                  "HH24:MI:SS." + Fraction + "'), \"N\", \"V\" from \"" +
                                  Db().User + "\".\"" + Table + "\" order by 1");
    }
};

} // namespace

// Every dialect, every map, one table and similar tables with a table between them that lacks the
// date columns: the script writes each date whole (the first days of the sheets' calendar as
// dates, not nulls), in the one format its conversion names, and never the map's format; it refuses
// only rows whose zone or fraction its dialect cannot keep, naming them. Run back by its engine
// (Oracle's by the stand-in, PostgreSQL's and Redshift's by psql, SQLite's by sqlite3) it stores
// the values of the tables read.
TEST_P(ScriptDialectsTest, EachColumnIsInsertedByItsOwnTypeWhateverTheMap) {
    const std::string Kind = GetParam();
    const bool Postgres = Kind == "PostgreSQL" || Kind == "Redshift";
    const bool Sqlite = Kind == "SQLite";
    if (Sqlite && !sqlscript::HaveSqliteRunner())
        KESTROVA_SKIP_OR_FAIL_IN_CI("Python's sqlite3 module is not installed");
    const std::string PgTable = Sql("{PGBACK}");
    const std::string Qualified = "\"" + Db().User + "\".\"" + PgTable + "\"";
    // The rows of the tables read, as psql reads them: one call for the whole case (a psql call
    // costs a server session of its own).
    const std::string Read =
        Psql(StoredRows(Sql("{SD1}"), Sqlite) + " -c " + ShellQuote("select '--'") + " " +
             StoredRows(Sql("{SD2}"), Sqlite));
    const size_t Between = Read.find("--\n");
    ASSERT_NE(Between, std::string::npos) << Read;
    const std::string FirstTable = Read.substr(0, Between);
    const std::string BothTables = FirstTable + Read.substr(Between + 3);
    for (const auto& [MapName, Map] : Maps) {
        for (const std::vector<std::string>& Tables :
             {std::vector<std::string>{"SD1"}, std::vector<std::string>{"SD1", "SD0", "SD2"}}) {
            SCOPED_TRACE(Kind + ", " + MapName + ", " + std::to_string(Tables.size()) + " tables");
            const std::string Out = Dir.File("back.sql");
            const std::string Schema = Sqlite ? "" : Db().User;
            const std::string Target = Postgres ? PgTable
                                       : Sqlite ? std::string("T")
                                                : Sql("{SDBACK}");
            std::string Log;
            const int Exit = Script(Tables, Map, Schema, Target, Out, &Log);
            const std::string Text = ReadFile(Out);
            // The refusals: the table without the columns, and the parts a dialect cannot keep.
            size_t Refused = 0;
            for (size_t At = Log.find("Write Data Error"); At != std::string::npos;
                 At = Log.find("Write Data Error", At + 1)) {
                ++Refused;
                const std::string Line = Log.substr(At, Log.find('\n', At) - At);
                EXPECT_NE(
                    Line.find(", which the date literal of a " + Kind + " script does not keep"),
                    std::string::npos)
                    << Line;
            }
            const bool Lacking = Tables.size() > 1;
            if (Lacking) {
                EXPECT_NE(Log.find("does not have the columns of the file"), std::string::npos)
                    << Log;
            }
            EXPECT_EQ(Exit, Refused > 0 || Lacking ? ExitItemsFailed : ExitSucceeded) << Log;
            // Whole dates, written as the dates they are, and the map's format nowhere.
            // (The first row's fraction is refused where the dialect cannot keep it.)
            const bool FirstRefused =
                Log.find("2024-06-30 00:30:00.123456 of column T holds") != std::string::npos;
            for (const char* Date :
                 {"'2024-06-30 00:30:00", "'1899-12-31 00:00:00", "'1900-01-01 00:00:00"})
                EXPECT_EQ(Text.find(Date) != std::string::npos, !FirstRefused || Date[2] != '0')
                    << Date << "\n"
                    << Text;
            for (const char* Format : {"dd/mm/yyyy", "DD/MM/YYYY", "%d/%m/%Y"})
                EXPECT_EQ(Text.find(Format), std::string::npos) << Format << "\n" << Text;
            EXPECT_NE(Text.find(",'03/04/2019')"), std::string::npos) << Text;
            if (Lacking && Refused == 0) {
                EXPECT_NE(Text.find("'2019-03-04 05:06:07.000001"), std::string::npos) << Text;
            }

            // Run back where its engine is at hand, into a table of the same types.
            const std::string& Expected = Lacking ? BothTables : FirstTable;
            if (Kind == "Oracle") {
                Exec("delete from {SDBACK}");
                db::Script Runner(&Conn);
                Runner.SetSQL(Text);
                ASSERT_NO_THROW(Runner.Execute()) << Text;
                if (Conn.InTransaction())
                    Conn.Commit();
                EXPECT_EQ(Stored(Sql("{SDBACK}")), Expected) << Text;
            } else if (Postgres) {
                // One psql call makes the table, runs the script (which prints nothing) and reads
                // what it stored.
                EXPECT_EQ(
                    Psql("-c " +
                         ShellQuote("set client_min_messages = warning; drop table if exists " +
                                    Qualified + "; create table " + Qualified +
                                    " (\"ID\" numeric, \"D\" timestamp(0), \"T\" "
                                    "timestamp(6), \"Z\" timestamptz, \"N\" numeric(12,2), "
                                    "\"V\" text)") +
                         " -f " + ShellQuote(Out) + " " + StoredRows(PgTable)),
                    Expected)
                    << Text;
            } else if (Sqlite) {
                const std::string Database = Dir.File("back.db");
                std::filesystem::remove(Database);
                RunCommand("sqlite3 " + ShellQuote(Database) +
                           " 'create table T (ID integer, D text, T text, Z text, N numeric, V "
                           "text)'");
                std::string Output;
                ASSERT_EQ(sqlscript::RunSqliteScript(Database, Out, Output), 0) << Output << Text;
                EXPECT_EQ(RunCommand("sqlite3 " + ShellQuote(Database) +
                                     " \"select ID, strftime('%Y-%m-%d %H:%M:%S', D), "
                                     "strftime('%Y-%m-%d %H:%M:%f', T), strftime('%Y-%m-%d "
                                     "%H:%M:%f', Z), iif(N is null, '', printf('%.2f', N)), V "
                                     "from T order by ID\""),
                          Expected)
                    << Text;
            }
        }
    }
    // A later table's columns of the same names but other types are written by their own types.
    std::string Log;
    Script({"SD1", "SDT"}, Maps.back().second, Db().User, "T", Dir.File("types.sql"), &Log);
    EXPECT_NE(
        ReadFile(Dir.File("types.sql")).find("(5,'03/04/2019',20190315,'not a date',2.5,'w')"),
        std::string::npos)
        << ReadFile(Dir.File("types.sql")) << Log;
}

INSTANTIATE_TEST_SUITE_P(EveryDialect, ScriptDialectsTest,
                         ::testing::ValuesIn(TDBHelperFactory::KindNames()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             std::string Name;
                             for (const char C : Info.param)
                                 if (std::isalnum(static_cast<unsigned char>(C)))
                                     Name += C;
                             return Name;
                         });

// Tables To Files, every file type: the date format the map gives a column holds for every table
// that has the column, also after a table that lacks it.
TEST_F(FileRoundTripsCmdTest, ASetsDateFormatHoldsAfterATableThatLacksTheColumn) {
    for (const char* Name : {"FS1", "FS3"}) {
        DropTable(Name);
        Exec(std::string("create table {") + Name + "} (ID NUMBER(10), D DATE)");
        Exec(std::string("insert into {") + Name +
             "} values (1, to_date('2024-06-30 00:30:00', 'YYYY-MM-DD HH24:MI:SS'))");
    }
    DropTable("FS0");
    Exec("create table {FS0} (ID NUMBER(10), X VARCHAR2(10))");
    Exec("insert into {FS0} values (2, 'x')");
    for (const std::string& Type : TKestrovaSessionObjectFactory::FileSetDestTypes()) {
        SCOPED_TRACE(Type);
        const std::string Folder = Dir.File("set_" + Type);
        std::filesystem::remove_all(Folder);
        const std::string Session = Dir.File("set.ula");
        WriteFile(
            Session,
            "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=" + Type +
                "\nSourceSchema=" + Db().User + "\nSelectedItems=" + Sql("{FS1},{FS0},{FS3}") +
                "\nDestFolder=" + Folder + "\nEncoding=utf8\nFileType=" +
                (Type == "ExcelSet" ? "Xlsx (Excel 2007)\nStoreType=1 Table 1 File"
                 : Type == "CsvSet" ? "csv"
                 : Type == "TsvSet" ? "tsv"
                                    : "") +
                "\nDestDelimiter=,\nDestHeader=1\nDestDBType=Oracle\nDestSchema=" + Db().User +
                "\nFields=ID###|D##dd/mm/yyyy#\nErrorsToAllow=0\n");
        AddLogonSections(Session);
        std::string Log;
        ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        for (const char* Name : {"FS1", "FS3"}) {
            std::string File;
            for (const auto& Entry : std::filesystem::directory_iterator(Folder))
                if (Entry.path().stem() == Sql(std::string("{") + Name + "}"))
                    File = Entry.path().string();
            ASSERT_FALSE(File.empty()) << Name;
            std::string Text = ReadFile(File);
            if (Type == "ExcelSet")
                Text = RunCommand("/usr/bin/python3 -c 'import sys, openpyxl\n"
                                  "print(openpyxl.load_workbook(sys.argv[1]).active.cell(2, 2)."
                                  "value)' " +
                                  ShellQuote(File) + " 2>&1");
            // A script writes its dates whole, whatever the map's format.
            EXPECT_NE(Text.find(Type == "SqlSet" ? "'2024-06-30 00:30:00'" : "30/06/2024"),
                      std::string::npos)
                << Name << "\n"
                << Text;
        }
    }
}
