// Guards values that must survive a round trip through the program's own files, run by the built
// KestrovaCmd against the stand-in: a table unloaded to each text format and sheets, then loaded
// back from that file (an SQL script run back) into a table of the same types, compared value by
// value. Dates before the year 1 keep their era; NaN and the infinities of floating-point columns
// come back as they were, while other numeric columns still refuse them with their reason.
#include "core/model/UConvertTypeOptions.h"
#include "files/xml/UXmlDocCache.h"
#include "platform/db/Query.h"
#include "platform/db/Script.h"
#include "platform/text/TextBasics.h"
#include "tables/UDateValueWriter.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/TestSupport.h"
#include "tests/files/SqlScriptFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

/// One file format: the unload session's keys (after the source) and the load session's keys
/// (after the file name), or no load where the program reads no such file.
struct Format {
    const char* Name;
    const char* File;
    std::string UnloadKeys;
    std::string LoadKeys;
};

std::vector<Format> Formats() {
    return {
        {"CSV", "out.csv",
         "DestType=Csv\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
         "DestReplaceCRLF=0\nFileType=csv\n",
         "ConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
         "SourceQuotedBy=\"\nSourceHeader=1\nSourceMultiLine=1\n"},
        {"JSON", "out.json",
         "DestType=Json\nEncoding=utf8\nJsonFormat=Array With Name\nArrayName=rows\n",
         "ConvertType=JsonToTable\nSourceType=Json\nSourceEncodingName=Auto Detect\n"
         "DataItem=rows\nSublevel=1\n"},
        {"XML", "out.xml",
         "DestType=Xml\nEncoding=utf8\nRootName=R\nRecordName=Row\nFieldNodeType=Child Element\n",
         "ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<R>|<Row>\nSublevel=1\nRecordOn=\n"},
        {"XLSX", "out.xlsx", "DestType=Excel\nSheetName=S\n",
         "ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\n"},
        {"HTML", "out.html", "DestType=Html\nEncoding=utf8\n", ""},
    };
}

/// What an unload wrote: the file's text, or for a workbook its first sheet's XML.
std::string WrittenText(const Format& Kind, const std::string& Out) {
    if (std::string(Kind.Name) != "XLSX")
        return ReadFile(Out);
    return testsupport::RunCommand("/usr/bin/python3 -c 'import sys, zipfile; "
                                   "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("
                                   "\"xl/worksheets/sheet1.xml\").decode())' " +
                                   testsupport::ShellQuoted(Out));
}

class ValueRoundTripsTest : public sessioncmd::SessionCmdTest {
protected:
    ValueRoundTripsTest() { KeepSavesLogon = true; }

    /// Unloads table Source to File with the format's keys; gives the exit status, the log in *Log.
    int Unload(const Format& Kind, const std::string& Source, const std::string& File,
               std::string* Log) {
        XmlDocCacheClear();
        const std::string Session =
            SaveAgain("unload.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                                    "SourceSchema=" +
                                        Db().User + "\nSourceTable=" + Sql("{" + Source + "}") +
                                        "\nDestFile=" + File + "\n" + Kind.UnloadKeys);
        return RunTask(Session, Log);
    }

    /// Loads File into table Dest with the format's keys and the fields; gives the exit status.
    int Load(const Format& Kind, const std::string& File, const std::string& Dest,
             const std::string& Fields, std::string* Log) {
        XmlDocCacheClear();
        const std::string Session = SaveAgain(
            "load.ldr", "[Load]\n" + Kind.LoadKeys +
                            "DestType=Table\nSourceStoreType=File\nSourceFile=" + File +
                            "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{" + Dest + "}") +
                            "\nLoadType=0\nSaveTo=Database Table\nDestFields=" + Fields +
                            "\nErrorsToAllow=10\n");
        return RunTask(Session, Log);
    }

    static void XmlDocCacheClear() { TXmlDocCache::Clear(); }

    /// The test's first task is run by the program as a user starts it, the others by its command
    /// line in a forked child: a program start costs more than most of these runs. A test that
    /// sets the environment the program reads once at its start runs each task by the program.
    int RunTask(const std::string& Session, std::string* Log) {
        return Tasks++ == 0 || !ForkTasks ? RunCmd(Session, Log) : RunCmdForked(Session, Log);
    }
    int Tasks = 0;
    bool ForkTasks = true;

    /// Unloads the columns Names (1|2|.. in Columns) of table Source as an SQL script of dialect
    /// Kind for Schema.Table into Out with the Fields line; gives the exit status.
    int UnloadScript(const std::string& Source, const std::string& Columns,
                     const std::string& Names, const std::string& Kind, const std::string& Schema,
                     const std::string& Table, const std::string& Out, const std::string& Fields,
                     std::string* Log) {
        const std::string Session = SaveAgain(
            Kind + ".uld",
            "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Sql\n"
            "SourceSchema=" +
                Db().User + "\nSourceTable=" + Sql("{" + Source + "}") + "\nColumns=" + Columns +
                "\nSelectedColumnNames=" + Names + "\nDestFile=" + Out +
                "\nEncoding=utf8\nDestDBType=" + Kind + "\nDestSchema=" + Schema +
                "\nDestTable=" + Table + "\nDestMode=Replace\nDestUpdateKey=\n" + Fields +
                "LoadRowsType=All\nErrorsToAllow=10\n");
        return RunTask(Session, Log);
    }

    /// Runs the Oracle script File through the stand-in.
    void RunScriptBack(const std::string& File) {
        db::Script Runner(&Conn);
        Runner.SetSQL(ReadFile(File));
        ASSERT_NO_THROW(Runner.Execute()) << ReadFile(File);
        if (Conn.InTransaction())
            Conn.Commit();
    }

    /// psql with Args against the stand-in's database, Environment before it; gives its output.
    std::string Psql(const std::string& Args, const std::string& Environment = "") {
        return testsupport::RunCommand(Environment + " PGPASSWORD=" + ShellQuote(Db().Password) +
                                       " PGCLIENTENCODING=UTF8 " + testsupport::PsqlProgram() +
                                       " -X -q -A -t -v ON_ERROR_STOP=1 -h " + Db().Host + " -p " +
                                       std::to_string(Db().Port) + " -U " + Db().User + " -d " +
                                       Db().Sid + " " + Args + " 2>&1");
    }

    /// Rows of values of the columns Names (ID, the row's number, before them) written as a CSV
    /// file and a JSON file Stem.csv and Stem.json in the layouts of Formats(); gives each file
    /// with the index of its format.
    std::vector<std::pair<size_t, std::string>>
    CsvAndJsonFiles(const std::string& Stem, const std::vector<std::string>& Names,
                    const TRows& Values) {
        std::string Csv = "ID";
        for (const std::string& Name : Names)
            Csv += "," + Name;
        Csv += "\n";
        std::string Json = "{\"rows\":[";
        for (size_t Row = 0; Row < Values.size(); ++Row) {
            const std::string Id = std::to_string(Row + 1);
            Csv += Id;
            Json += std::string(Row ? "," : "") + "{\"ID\":" + Id;
            for (size_t Index = 0; Index < Names.size(); ++Index) {
                Csv += "," + Values[Row][Index];
                Json += ",\"" + Names[Index] + "\":\"" + Values[Row][Index] + "\"";
            }
            Csv += "\n";
            Json += "}";
        }
        Json += "]}";
        WriteFile(Dir.File(Stem + ".csv"), Csv);
        WriteFile(Dir.File(Stem + ".json"), Json);
        return {{0, Dir.File(Stem + ".csv")}, {1, Dir.File(Stem + ".json")}};
    }

    /// Table BCSRC of the dates written as the signed year format writes them, one a row.
    void CreateDatesTable(const std::vector<std::string>& Dates) {
        DropTable("BCSRC");
        Exec("create table {BCSRC} (ID NUMBER(10), D DATE, T TIMESTAMP, Z TIMESTAMP WITH TIME "
             "ZONE)");
        for (size_t Index = 0; Index < Dates.size(); ++Index)
            Exec("insert into {BCSRC} values (" + std::to_string(Index + 1) + ", to_date('" +
                 Dates[Index] + "', 'SYYYY-MM-DD HH24:MI:SS'), to_timestamp('" + Dates[Index] +
                 "', 'SYYYY-MM-DD HH24:MI:SS'), to_timestamp_tz('" + Dates[Index] +
                 " +00:00', 'SYYYY-MM-DD HH24:MI:SS TZH:TZM'))");
    }
};

/// The bytes of the longest text literal between single quotes of the script (a doubled quote is
/// one byte of it).
size_t LongestLiteral(const std::string& Script) {
    size_t Longest = 0;
    for (size_t At = 0; At < Script.size(); ++At) {
        if (Script[At] != '\'')
            continue;
        size_t Bytes = 0;
        for (++At; At < Script.size(); ++At, ++Bytes) {
            if (Script[At] != '\'')
                continue;
            if (At + 1 < Script.size() && Script[At + 1] == '\'')
                ++At;
            else
                break;
        }
        Longest = std::max(Longest, Bytes);
    }
    return Longest;
}

// 4712 BC, 44 BC, 1 BC (Oracle counts no year 0: -0001 is 1 BC), 1 AD, the day before the sheets'
// first date and the last date. "1899-12-31 00:00:00" itself is one of the zero dates that a load
// stores as NULL, hence the time of day.
const std::vector<std::string> Dates = {"-4712-01-01 00:00:00", "-0044-03-15 12:30:00",
                                        "-0001-12-31 23:59:59", "0001-01-01 00:00:00",
                                        "1899-12-31 12:00:00",  "9999-12-31 23:59:59"};

} // namespace

// Each kind of date column keeps the era, a zone's included: the unload writes -0044-03-15 for
// each, and Auto Detect reads the sign back for each, into each kind.
TEST_F(ValueRoundTripsTest, DatesBeforeTheYearOneKeepTheirEraInEveryFormat) {
    CreateDatesTable(Dates);
    const TRows Source = Rows("select ID, D from {BCSRC} order by ID");
    ASSERT_EQ(Source.size(), Dates.size());
    ASSERT_EQ(Source[1][1], "0044-03-15 12:30:00 BC") << "the stand-in's text of 44 BC";
    // The server's to_timestamp_tz reads the signed year as to_date and to_timestamp do.
    EXPECT_EQ(Rows("select ID, D, T, cast(Z as date) from {BCSRC} order by ID"),
              Rows("select ID, D, D, D from {BCSRC} order by ID"));
    // The zoned text goes into its own kind above; into these it keeps its wall time.
    const std::string Kinds[][2] = {{"DATE", "D"}, {"TIMESTAMP", "T"}};

    const std::string Fields = "ID#NUMBER(10)##|D#DATE#yyyy-mm-dd hh24:mi:ss#";
    for (const Format& Kind : Formats()) {
        SCOPED_TRACE(Kind.Name);
        const std::string Out = Dir.File(Kind.File);
        std::string Log;
        ASSERT_EQ(Unload(Kind, "BCSRC", Out, &Log), ExitSucceeded) << Log;
        // Every date is written signed, as the signed year format writes it; a sheet holds it
        // as the text of its cell.
        const std::string Written = WrittenText(Kind, Out);
        for (const std::string& Date : Dates)
            EXPECT_NE(Written.find(std::string(Kind.Name) != "XLSX" ? Date : "<t>" + Date + "</t>"),
                      std::string::npos)
                << Date << "\n"
                << Written;
        if (Kind.LoadKeys.empty())
            continue;
        // With the format the unload wrote, and with Auto Detect: what the default writes, the
        // default reads.
        for (const std::string& Read :
             {Fields + "|T#TIMESTAMP#Auto Detect#|Z#TIMESTAMP WITH TIME ZONE#Auto Detect#",
              std::string("ID#NUMBER(10)##|D#DATE#Auto Detect#|T#"
                          "TIMESTAMP#Auto Detect#|Z#TIMESTAMP WITH "
                          "TIME ZONE#Auto Detect#")}) {
            DropTable("BCBACK");
            Exec("create table {BCBACK} (ID NUMBER(10), D DATE, T TIMESTAMP, Z TIMESTAMP WITH "
                 "TIME ZONE)");
            ASSERT_EQ(Load(Kind, Out, "BCBACK", Read, &Log), ExitSucceeded) << Read << Log;
            EXPECT_EQ(Rows("select ID, D, T, Z from {BCBACK} order by ID"),
                      Rows("select ID, D, T, Z from {BCSRC} order by ID"))
                << Read << Written;
        }
        // Each column's text, the zoned one's too, into each kind without a zone, under Auto
        // Detect.
        if (std::string(Kind.Name) != "CSV")
            continue;
        for (const auto& [Type, Column] : Kinds) {
            SCOPED_TRACE(Type);
            DropTable("BCINTO");
            Exec("create table {BCINTO} (ID NUMBER(10), D " + Type + ", T " + Type + ", Z " + Type +
                 ")");
            ASSERT_EQ(Load(Kind, Out, "BCINTO",
                           "ID#NUMBER(10)##|D#" + Type + "#Auto Detect#|T#" + Type +
                               "#Auto Detect#|Z#" + Type + "#Auto Detect#",
                           &Log),
                      ExitSucceeded)
                << Log;
            EXPECT_EQ(Rows("select ID, D, T, Z from {BCINTO} order by ID"),
                      Rows("select ID, " + Column + ", " + Column + ", " + Column +
                           " from {BCBACK} order by ID"))
                << Written;
        }
    }
}

TEST_F(ValueRoundTripsTest, SqlScriptsWriteEachDialectsLiteralForDatesBeforeTheYearOne) {
    CreateDatesTable(Dates);
    const auto Script = [&](const std::string& Kind, const std::string& Out, std::string* Log) {
        const std::string Session = SaveAgain(
            Kind + ".uld",
            "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Sql\n"
            "SourceSchema=" +
                Db().User + "\nSourceTable=" + Sql("{BCSRC}") +
                "\nColumns=1|2\nSelectedColumnNames=ID|D\nDestFile=" + Out +
                "\nEncoding=utf8\nDestDBType=" + Kind + "\nDestSchema=" + Db().User +
                "\nDestTable=" + Sql("{BCBACK}") +
                "\nDestMode=Replace\nDestUpdateKey=\nFields=ID###|D##yyyy-mm-dd hh24:mi:ss#\n"
                "LoadRowsType=All\nErrorsToAllow=0\n");
        return RunTask(Session, Log);
    };

    // Oracle: the signed year format; the script run back inserts 44 BC again.
    DropTable("BCBACK");
    Exec("create table {BCBACK} (ID NUMBER(10), D DATE)");
    std::string Log;
    const std::string Oracle = Dir.File("oracle.sql");
    ASSERT_EQ(Script("Oracle", Oracle, &Log), ExitSucceeded) << Log;
    const std::string Text = ReadFile(Oracle);
    EXPECT_NE(Text.find("to_date('-0044-03-15 12:30:00','SYYYY-MM-DD HH24:MI:SS')"),
              std::string::npos)
        << Text;
    db::Script Runner(&Conn);
    Runner.SetSQL(Text);
    ASSERT_NO_THROW(Runner.Execute()) << Text;
    if (Conn.InTransaction())
        Conn.Commit();
    EXPECT_EQ(Rows("select ID, D from {BCBACK} order by ID"),
              Rows("select ID, D from {BCSRC} order by ID"))
        << Text;

    // PostgreSQL's to_timestamp reads a negative year as one before Christ.
    const std::string Postgres = Dir.File("postgres.sql");
    ASSERT_EQ(Script("PostgreSQL", Postgres, &Log), ExitSucceeded) << Log;
    EXPECT_NE(ReadFile(Postgres).find("'-0044-03-15 12:30:00'"), std::string::npos)
        << ReadFile(Postgres);

    // SQLite has no date before the year 1: those rows are rejected with their reason, the
    // others written.
    const std::string Sqlite = Dir.File("sqlite.sql");
    EXPECT_EQ(Script("SQLite", Sqlite, &Log), ExitItemsFailed) << Log;
    for (size_t Index = 0; Index < Dates.size(); ++Index) {
        const bool BeforeChrist = Dates[Index][0] == '-';
        const std::string Reason = "The date " + Dates[Index] +
                                   " of column D is before the year 1, which SQLite has no date "
                                   "literal for.";
        EXPECT_EQ(Log.find(Reason) != std::string::npos, BeforeChrist) << Reason << "\n" << Log;
        EXPECT_EQ(ReadFile(Sqlite).find("'" + Dates[Index].substr(BeforeChrist ? 1 : 0)) !=
                      std::string::npos,
                  !BeforeChrist)
            << ReadFile(Sqlite);
    }
}

TEST_F(ValueRoundTripsTest, NaNAndInfinitiesComeBackIntoFloatingPointColumns) {
    DropTable("FLSRC");
    Exec("create table {FLSRC} (ID NUMBER(10), X BINARY_DOUBLE, F BINARY_FLOAT)");
    Exec("insert into {FLSRC} values (1, 'NaN', 'NaN')");
    Exec("insert into {FLSRC} values (2, 'Infinity', '-Infinity')");
    Exec("insert into {FLSRC} values (3, '-Infinity', 'Infinity')");
    Exec("insert into {FLSRC} values (4, -2.5e300, 3.25)");
    // A negative zero, which sheets hold as such too.
    Exec("insert into {FLSRC} values (5, '-0', '-0')");
    const TRows Source = Rows("select ID, X, F from {FLSRC} order by ID");
    ASSERT_EQ(Source[0][1], "NaN");
    ASSERT_EQ(Source[4][1], "-0");

    const std::string Fields = "ID#NUMBER(10)##|X#BINARY_DOUBLE##|F#BINARY_FLOAT##";
    for (const Format& Kind : Formats()) {
        if (Kind.LoadKeys.empty())
            continue;
        SCOPED_TRACE(Kind.Name);
        const std::string Out = Dir.File(Kind.File);
        std::string Log;
        ASSERT_EQ(Unload(Kind, "FLSRC", Out, &Log), ExitSucceeded) << Log;
        DropTable("FLBACK");
        Exec("create table {FLBACK} (ID NUMBER(10), X BINARY_DOUBLE, F BINARY_FLOAT)");
        ASSERT_EQ(Load(Kind, Out, "FLBACK", Fields, &Log), ExitSucceeded) << Log;
        EXPECT_EQ(Rows("select ID, X, F from {FLBACK} order by ID"), Source) << ReadFile(Out);
    }
}

// Numbers and dates as a batch load reads them from a CSV file (signs, leading zeros, exponents,
// blanks around, empty fields) are stored as psql's \copy of the same file stores them.
TEST_F(ValueRoundTripsTest, BatchLoadedNumbersAndDatesAreStoredAsPsqlCopiesThem) {
    const std::string Data = Dir.File("numbers.csv");
    WriteFile(Data, "ID,N,A,F,D,T\n"
                    "1,42,1.5,1.5,2024-02-29,2024-02-29 13:05:09\n"
                    "2,-7,-0.25,-2.5e3,1999-12-31,1999-12-31 23:59:59\n"
                    "3,+8,00.50,1E-5,1970-01-01,1970-01-01 00:00:00\n"
                    "4,007,.5,5.,2000-01-01,2000-01-01 12:00:00\n"
                    "5, 12 , 3.75 ,-0,1899-12-30,1899-12-30 00:00:01\n"
                    "6,1e3,12345678.91,+1.0E+10,0001-01-01,9999-12-31 23:59:59\n"
                    "7,-0,-.5,0.1,2024-01-05,2024-01-05 00:00:00\n"
                    "8,123456789012345678,0.005,7,2010-10-10,2010-10-10 10:10:10\n"
                    "9,0.000,-0.004,1e-300,2011-11-11,2011-11-11 11:11:11\n"
                    "10,,,,,\n");
    const std::string Columns =
        "(ID NUMBER(10), N NUMBER, A NUMBER(12,2), F BINARY_DOUBLE, D DATE, T TIMESTAMP)";
    DropTable("NUMK");
    DropTable("NUMP");
    Exec("create table {NUMK} " + Columns);
    Exec("create table {NUMP} " + Columns);
    std::string Log;
    ASSERT_EQ(Load(Formats()[0], Data, "NUMK",
                   "ID#NUMBER(10)##|N#NUMBER##|A#NUMBER(12,2)##|F#BINARY_DOUBLE##|D#DATE#yyyy-mm-"
                   "dd#|T#TIMESTAMP#yyyy-mm-dd hh24:mi:ss#",
                   &Log),
              ExitSucceeded)
        << Log;
    const std::string Peer =
        Psql("-c " + ShellQuote("select format('%I.%I', n.nspname, c.relname) from pg_class c "
                                "join pg_namespace n on n.oid = c.relnamespace where "
                                "upper(c.relname) = upper('" +
                                Sql("{NUMP}") + "') and c.relkind = 'r'"));
    ASSERT_FALSE(Peer.empty());
    EXPECT_EQ(Psql("-c " + ShellQuote("\\copy " + Peer.substr(0, Peer.find('\n')) + " from " +
                                      ShellQuote(Data) + " with (format csv, header true)")),
              "");
    const std::string Query = "select ID, N, A, F, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), "
                              "to_char(T, 'YYYY-MM-DD HH24:MI:SS') from {TABLE} order by ID";
    const auto Of = [&](const std::string& Table) {
        std::string Text = Query;
        Text.replace(Text.find("{TABLE}"), 7, "{" + Table + "}");
        return Rows(Text);
    };
    const TRows Copied = Of("NUMP");
    ASSERT_EQ(Copied.size(), 10u);
    EXPECT_EQ(Of("NUMK"), Copied) << Log;
}

TEST_F(ValueRoundTripsTest, OtherToolsSpellingsOfNaNAndInfinityLoadOnlyIntoFloatingPointColumns) {
    const std::string Data = Dir.File("spellings.csv");
    WriteFile(Data, "id,x,f,n\n"
                    "1,nan,NAN,1\n"
                    "2,Inf,-inf,2\n"
                    "3,+INFINITY,-Infinity,3\n"
                    "4,1.5,Infinity,NaN\n"
                    "5,1.5,2.5,-Inf\n"
                    "6,infinite,2.5,6\n");
    const std::string BadFile = (Home.DataHome() / "Kestrova" / "spellings_bad.txt").string();
    const struct {
        const char* Mode;
        const char* Keys;
    } Modes[] = {{"batch", "LoadType=0\n"}, {"row by row", "LoadType=3\nUpdateKey=ID\n"}};
    for (const auto& Mode : Modes) {
        SCOPED_TRACE(Mode.Mode);
        DropTable("FLBACK");
        Exec("create table {FLBACK} (ID NUMBER(10) primary key, X BINARY_DOUBLE, F BINARY_FLOAT, "
             "N NUMBER(10,2))");
        std::filesystem::remove(BadFile);
        Format Csv = Formats()[0];
        Csv.LoadKeys += Mode.Keys;
        std::string Log;
        EXPECT_EQ(Load(Csv, Data, "FLBACK",
                       "ID#NUMBER(10)##|X#BINARY_DOUBLE##|F#BINARY_FLOAT##|N#NUMBER(10,2)##", &Log),
                  ExitItemsFailed)
            << Log;
        EXPECT_EQ(Rows("select ID, X, F, N from {FLBACK} order by ID"),
                  (TRows{{"1", "NaN", "NaN", "1"},
                         {"2", "Infinity", "-Infinity", "2"},
                         {"3", "Infinity", "-Infinity", "3"}}))
            << Log;
        // A NUMBER column holds no NaN or infinity, and a word that only looks like one is no
        // number: each such row waits in the bad-row file, its reason in the log.
        const std::string Bad = ReadFile(BadFile);
        for (const char* Row :
             {"\n4,1.5,Infinity,NaN\n", "\n5,1.5,2.5,-Inf\n", "\n6,infinite,2.5,6\n"})
            EXPECT_NE(Bad.find(Row), std::string::npos) << Row << "\n" << Bad;
        for (const char* Reason : {"line 5, record 4, Column N: 'NaN' is not a valid number",
                                   "line 6, record 5, Column N: '-Inf' is not a valid number",
                                   "line 7, record 6, Column X: 'infinite' is not a valid number"})
            EXPECT_NE(Log.find(Reason), std::string::npos) << Reason << "\n" << Log;
    }
}

// A string JSON cannot read as written (an escape it has not, half of a surrogate pair) refuses
// its record with the place named, as bytes not valid in the encoding do; the columns are still
// read from the file and the other records load.
TEST_F(ValueRoundTripsTest, JsonRecordsWithBadEscapesAreRejectedAndTheOthersLoad) {
    const std::string Data = Dir.File("escapes.json");
    WriteFile(Data, "{\"rows\":[\n"
                    "{\"ID\":1,\"S\":\"tab\\there \\\"q\\\" \\\\ \\/ \\u00e9\\ud83d\\ude00\"},\n"
                    "{\"ID\":2,\"S\":\"a\\qb\"},\n"
                    "{\"ID\":3,\"S\":\"\\u00e9x\\ y\"},\n"
                    "{\"ID\":4,\"S\":\"x\\ud83d\"},\n"
                    "{\"ID\":5,\"S\":\"\\ude00\\ud83d\\u0041\"},\n"
                    "{\"ID\":6,\"S\":\"plain\"}\n"
                    "]}\n");
    const std::string BadFile = (Home.DataHome() / "Kestrova" / "escapes_bad.txt").string();
    std::filesystem::remove(BadFile);
    DropTable("ESCBACK");
    Exec("create table {ESCBACK} (ID NUMBER(10), S VARCHAR2(100))");
    std::string Log;
    EXPECT_EQ(Load(Formats()[1], Data, "ESCBACK", "ID#NUMBER(10)##|S#VARCHAR2(100)##", &Log),
              ExitItemsFailed)
        << Log;
    EXPECT_EQ(Rows("select ID, S from {ESCBACK} order by ID"),
              (TRows{{"1", "tab\there \"q\" \\ / \xC3\xA9\xF0\x9F\x98\x80"}, {"6", "plain"}}))
        << Log;
    // Each refused record waits in the bad-row file as written, its reason after it and in the
    // log.
    const std::string Bad = ReadFile(BadFile);
    for (const char* Row : {"\"2\",\"a\\qb\",\"record 2, column S: the escape \"\"\\q\"\" at "
                            "character 2 is not an escape JSON has\"",
                            "\"3\",\"\\u00e9x\\ y\""})
        EXPECT_NE(Bad.find(Row), std::string::npos) << Row << "\n" << Bad;
    for (const char* Reason :
         {"record 2, column S: the escape \"\\q\" at character 2 is not an escape JSON has",
          "record 3, column S: the escape \"\\ \" at character 8 is not an escape JSON has",
          "record 4, column S: the escape \"\\ud83d\" at character 2 is half of a surrogate pair "
          "without its other half",
          "record 5, column S: the escape \"\\ude00\" at character 1 is half of a surrogate pair "
          "without its other half"})
        EXPECT_NE(Log.find(Reason), std::string::npos) << Reason << "\n" << Log;
}

namespace {

/// The members S and L of each record of a JSON file in any of the writer's layouts, as python's
/// json module reads them: one JSON array a record.
const char* const JsonMembers = R"PY(
import json, sys
t = open(sys.argv[1], encoding="utf-8").read()
d = json.JSONDecoder()
docs, i = [], 0
while True:
    while i < len(t) and t[i] in " \t\r\n,":
        i += 1
    if i >= len(t):
        break
    v, i = d.raw_decode(t, i)
    docs.append(v)
rows = docs[0]["rows"] if isinstance(docs[0], dict) and "rows" in docs[0] else \
    docs[0] if isinstance(docs[0], list) else docs
for r in rows:
    print(json.dumps([r["S"], r["L"]]))
)PY";

} // namespace

// A text column's value is a JSON string in every layout, whatever it looks like: a text that
// looks like an object or array, or the text null, stays a text; a NULL is null. Loaded back with
// the default settings, each text is the one unloaded.
TEST_F(ValueRoundTripsTest, JsonTextsStayTextsInEveryLayout) {
    const std::vector<std::string> Texts = {"{\"a\":1}",         "[1,2]", "{}", "[ ]", "{\"a\": 1}",
                                            "{\"a\":1,\"a\":2}", "null"};
    DropTable("JSRC");
    Exec("create table {JSRC} (ID NUMBER(10), S VARCHAR2(100), L CLOB, N NUMBER)");
    std::string Expected;
    // Bound, not written into the statement: the fixture reads braces there as table names.
    db::Query Insert(&Conn);
    Insert.SetSQL(Sql("insert into {JSRC} values (:ID, :S, :L, :N)"));
    for (size_t Row = 0; Row < Texts.size(); ++Row) {
        Insert.ParamByName("ID").SetAsString(std::to_string(Row + 1));
        Insert.ParamByName("S").SetAsString(Texts[Row]);
        Insert.ParamByName("L").SetAsString(Texts[Row]);
        Insert.ParamByName("N").SetAsString(std::to_string(Row));
        Insert.Execute();
        std::string Json;
        for (const char C : Texts[Row])
            Json += C == '"' ? std::string("\\\"") : std::string(1, C);
        Expected += "[\"" + Json + "\", \"" + Json + "\"]\n";
    }
    if (Conn.InTransaction())
        Conn.Commit();
    Exec("insert into {JSRC} values (8, null, null, null)");
    Expected += "[null, null]\n";

    for (const char* Layout :
         {"Array With Name", "Array Without Name", "One By One", "JSON Lines"}) {
        SCOPED_TRACE(Layout);
        Format Kind = Formats()[1];
        Kind.UnloadKeys = std::string("DestType=Json\nEncoding=utf8\nJsonFormat=") + Layout +
                          "\nArrayName=rows\n";
        const std::string Out = Dir.File("texts.json");
        std::string Log;
        ASSERT_EQ(Unload(Kind, "JSRC", Out, &Log), ExitSucceeded) << Log;
        EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 -c " + ShellQuote(JsonMembers) + " " +
                                          ShellQuote(Out) + " 2>&1"),
                  Expected)
            << ReadFile(Out);
    }

    const std::string Out = Dir.File("texts.json");
    std::string Log;
    ASSERT_EQ(Unload(Formats()[1], "JSRC", Out, &Log), ExitSucceeded) << Log;
    DropTable("JBACK");
    Exec("create table {JBACK} (ID NUMBER(10), S VARCHAR2(100), L CLOB, N NUMBER)");
    EXPECT_EQ(Load(Formats()[1], Out, "JBACK",
                   "ID#NUMBER(10)##|S#VARCHAR2(100)##|L#CLOB##|N#NUMBER##", &Log),
              ExitSucceeded)
        << Log;
    EXPECT_EQ(Log.find("placeholder"), std::string::npos) << Log;
    // Every loader stores the text null as a NULL: that row is left out here.
    EXPECT_EQ(Rows("select ID, S, L, N from {JBACK} where ID <> 7 order by ID"),
              Rows("select ID, S, L, N from {JSRC} where ID <> 7 order by ID"))
        << ReadFile(Out);
}

// A load that puts the placeholder {OBJECT} or [ARRAY] where the file holds an object or an array
// has left the values inside out: the item's line counts them (as many as a higher Sublevel reads)
// with their columns and the run ends as a partial one. An object in a member no column of the
// load takes (X) is no value of the load.
TEST_F(ValueRoundTripsTest, JsonPlaceholdersForObjectsAndArraysAreCountedAsLeftOut) {
    const std::string Data = Dir.File("objects.json");
    WriteFile(Data, "{\"rows\":[{\"ID\":1,\"S\":{\"a\":1},\"X\":{\"b\":2}},"
                    "{\"ID\":2,\"S\":[1,2],\"X\":[3]},{\"ID\":3,\"S\":\"x\",\"X\":{}}]}");
    DropTable("OBACK");
    Exec("create table {OBACK} (ID NUMBER(10), S VARCHAR2(100))");
    std::string Log;
    EXPECT_EQ(Load(Formats()[1], Data, "OBACK",
                   "ID#NUMBER(10)##|S#VARCHAR2(100)##\nColumns=1|2\nSelectedColumnNames=ID|S",
                   &Log),
              ExitItemsFailed)
        << Log;
    EXPECT_EQ(Rows("select ID, S from {OBACK} order by ID"),
              (TRows{{"1", "{OBJECT}"}, {"2", "[ARRAY]"}, {"3", "x"}}));
    EXPECT_NE(Log.find("values left out: 3 (values inside JSON objects and arrays loaded as the "
                       "placeholder {OBJECT} or [ARRAY] (Array Object Value Mode "
                       "\"[ARRAY]/{OBJECT}\"; \"Whole JSON String\" loads them, a higher Sublevel "
                       "spreads objects over columns): S)."),
              std::string::npos)
        << Log;
}

// The texts that stand for NULL become NULL and are counted per column; the others, an upper-case
// NULL among them, are loaded as they stand. A column's null text matches in any case.
TEST_F(ValueRoundTripsTest, TextsThatStandForNullAreCountedPerColumn) {
    const std::string Data = Dir.File("nulls.csv");
    WriteFile(Data, "ID,S,T\n1,null,none\n2,(null),NONE\n3,NULL,x\n4,\"(null)\",\n5,x,y\n");
    DropTable("NBACK");
    Exec("create table {NBACK} (ID NUMBER(10), S VARCHAR2(10), T VARCHAR2(10))");
    std::string Log;
    EXPECT_EQ(Load(Formats()[0], Data, "NBACK",
                   "ID#NUMBER(10)##|S#VARCHAR2(10)##|T#VARCHAR2(10)##None", &Log),
              ExitSucceeded)
        << Log;
    EXPECT_EQ(Rows("select ID, coalesce(S, '<null>'), coalesce(T, '<null>') from {NBACK} order "
                   "by ID"),
              (TRows{{"1", "<null>", "<null>"},
                     {"2", "<null>", "<null>"},
                     {"3", "NULL", "x"},
                     {"4", "<null>", "<null>"},
                     {"5", "x", "y"}}));
    EXPECT_NE(Log.find("5 texts were written as NULL (per column: S 3, T 2): the texts null and "
                       "(null), and a column's null text in any case, stand for NULL."),
              std::string::npos)
        << Log;
}

namespace {

/// A file an unload writes: a word of the code's list of file kinds the tasks write, with the
/// file's extension (a workbook as .xlsx and .xls).
struct TNullTextUnloadKind {
    std::string Kind;
    std::string Extension;
};

std::vector<TNullTextUnloadKind> NullTextUnloadKinds() {
    std::vector<TNullTextUnloadKind> Kinds;
    for (const std::string& Kind : TConvertTypeOptions::FileDestKinds()) {
        std::string Lower = Kind;
        for (char& C : Lower)
            C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        if (Kind == "Excel") {
            Kinds.push_back({Kind, "xlsx"});
            Kinds.push_back({Kind, "xls"});
        } else {
            Kinds.push_back({Kind, Lower});
        }
    }
    return Kinds;
}

/// The unload keys of a kind; empty for a kind this test does not know yet.
std::string NullTextUnloadKeys(const std::string& Kind) {
    const std::string Text = "Encoding=utf8\nDestQuotedBy=\"\nDestHeader=1\nDestReplaceCRLF=0\n";
    if (Kind == "Txt" || Kind == "Csv")
        return "DestType=" + Kind + "\n" + Text + "DestDelimiter=,\n";
    if (Kind == "Tsv")
        return "DestType=Tsv\n" + Text + "DestDelimiter=TAB\n";
    if (Kind == "Excel")
        return "DestType=Excel\nSheetName=S\n";
    if (Kind == "Json")
        return "DestType=Json\nEncoding=utf8\nJsonFormat=Array With Name\nArrayName=rows\n";
    if (Kind == "Xml")
        return "DestType=Xml\nEncoding=utf8\nRootName=R\nRecordName=Row\nFieldNodeType=Child "
               "Element\n";
    if (Kind == "Html")
        return "DestType=Html\nEncoding=utf8\n";
    if (Kind == "Sql")
        return "DestType=Sql\nEncoding=utf8\nDestDBType=Oracle\nDestSchema=S\nDestTable=T\n"
               "DestMode=Insert\nDestUpdateKey=\n";
    return {};
}

class ValueRoundTripsNullTextUnloadTest
    : public ValueRoundTripsTest,
      public ::testing::WithParamInterface<TNullTextUnloadKind> {};

} // namespace

// An unload that writes a stored text standing for NULL ("null", written empty where the kind
// writes empty fields; "(null)" as it stands), which a load reads back as NULL, says how many per
// column; a NULL is no such text. An SQL script's run stores its literals as written: it says
// nothing.
TEST_P(ValueRoundTripsNullTextUnloadTest, StoredTextsThatStandForNullAreCounted) {
    const TNullTextUnloadKind& Param = GetParam();
    const std::string Keys = NullTextUnloadKeys(Param.Kind);
    ASSERT_FALSE(Keys.empty()) << "The file kind " << Param.Kind
                               << " has no unload keys in this test: add them";
    DropTable("NTEXT");
    Exec("create table {NTEXT} (ID NUMBER(10), S VARCHAR2(10))");
    Exec("insert into {NTEXT} values (1, 'null')");
    Exec("insert into {NTEXT} values (2, NULL)");
    Exec("insert into {NTEXT} values (3, '(null)')");
    Exec("insert into {NTEXT} values (4, 'x')");
    const std::string Out = Dir.File("out." + Param.Extension);
    std::string Log;
    EXPECT_EQ(Unload({Param.Kind.c_str(), "", Keys, ""}, "NTEXT", Out, &Log), ExitSucceeded) << Log;
    const std::string Said =
        "2 texts of the source that stand for NULL (\"null\", \"(null)\" or a column's null "
        "text; no NULL of the source) were written to " +
        Out + " (per column: S 2): read back, they are NULL.";
    if (Param.Kind == "Sql") {
        EXPECT_EQ(Log.find("stand for NULL"), std::string::npos) << Log;
    } else {
        EXPECT_NE(Log.find(Said), std::string::npos) << Log;
    }
}

INSTANTIATE_TEST_SUITE_P(FileKinds, ValueRoundTripsNullTextUnloadTest,
                         ::testing::ValuesIn(NullTextUnloadKinds()),
                         [](const ::testing::TestParamInfo<TNullTextUnloadKind>& Info) {
                             return Info.param.Kind + "_" + Info.param.Extension;
                         });

namespace {

/// What python3 prints for the XML file, as the standard library's parser reads it: one line a
/// record, its fields' texts with line breaks and tabs as \n and \t, "-" for none, and for the
/// second field its length and MD5.
const char* const XmlFields = R"PY(
import hashlib, sys, xml.etree.ElementTree as ET
def shown(i, t):
    if t is None: return "-"
    if i == 1: return "%d:%s" % (len(t), hashlib.md5(t.encode()).hexdigest())
    return t.replace("\n", "\\n").replace("\t", "\\t")
for row in ET.parse(sys.argv[1]).getroot():
    print("|".join(shown(i, f.text) for i, f in enumerate(row)))
)PY";

} // namespace

// A CDATA section read in pieces (at each 1 MiB block of the file, or wherever the parser cut it)
// is one value, and blanks alone between two tags are the value too: each comes back whole, as
// another reader of the file sees it.
TEST_F(ValueRoundTripsTest, XmlValuesOfAnySizeAndOfBlanksAloneComeBackWhole) {
    DropTable("XSRC");
    Exec("create table {XSRC} (ID NUMBER(10), V CLOB, S VARCHAR2(20))");
    // Three values of 600,000 characters or more: the second one's section crosses the first
    // 1 MiB of the file.
    Exec("insert into {XSRC} values (1, repeat('x2', 300000), 'b')");
    Exec("insert into {XSRC} values (2, repeat('y3', 400001), ' ')");
    Exec("insert into {XSRC} values (3, repeat('z', 700000) || chr(10), chr(10))");
    Exec("insert into {XSRC} values (4, chr(10), '  ')");
    Exec("insert into {XSRC} values (5, ' ', chr(9))");
    // The texts escaped as the peer shows them.
    const auto Of = [&](const std::string& Table) {
        return Rows("select ID, length(V) || ':' || md5(V), replace(replace(S, chr(10), '\\n'), "
                    "chr(9), '\\t') from {" +
                    Table + "} order by ID");
    };
    const TRows Source = Of("XSRC");
    ASSERT_EQ(Source[3][2], "  ");

    const Format Xml = Formats()[2];
    const std::string Out = Dir.File("big.xml");
    std::string Log;
    ASSERT_EQ(Unload(Xml, "XSRC", Out, &Log), ExitSucceeded) << Log;
    // Nothing but the section stands between the tags of a large object.
    const std::string Text = ReadFile(Out);
    EXPECT_NE(Text.find("<V><![CDATA[\n]]></V>"), std::string::npos);
    EXPECT_EQ(Text.find("<V>\r\n<![CDATA["), std::string::npos);

    // Another reader sees the values of the table.
    std::string Expected;
    for (const auto& Row : Source)
        Expected += Row[0] + "|" + Row[1] + "|" + Row[2] + "\n";
    EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 -c " + ShellQuote(XmlFields) + " " +
                                      ShellQuote(Out)),
              Expected);

    DropTable("XBACK");
    Exec("create table {XBACK} (ID NUMBER(10), V CLOB, S VARCHAR2(20))");
    ASSERT_EQ(Load(Xml, Out, "XBACK", "ID#NUMBER(10)##|V#CLOB##|S#VARCHAR2(20)##", &Log),
              ExitSucceeded)
        << Log;
    EXPECT_EQ(Of("XBACK"), Source);
}

// Files written elsewhere, or by earlier versions with the section on a line of its own: an
// element takes its text as XML readers give it (a section with the line breaks and blanks around
// it), one holding only blanks or a line break takes those.
TEST_F(ValueRoundTripsTest, XmlFilesFromElsewhereGiveTheTextBetweenTheTags) {
    const std::string File = Dir.File("other.xml");
    WriteFile(File,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<R>\r\n"
              "  <Row>\r\n    <ID>1</ID>\r\n    <V>\r\n<![CDATA[kept <as> is]]>\r\n    </V>\r\n"
              "  </Row>\r\n"
              "  <Row><ID>2</ID><V> </V></Row>\n"
              "  <Row><ID>3</ID><V>&#10;</V></Row>\n"
              "  <Row><ID>4</ID><V><![CDATA[a]]><![CDATA[b]]></V></Row>\n"
              "  <Row><ID>5</ID><V></V></Row>\n"
              "</R>\n");
    DropTable("XBACK");
    Exec("create table {XBACK} (ID NUMBER(10), V VARCHAR2(20))");
    std::string Log;
    ASSERT_EQ(Load(Formats()[2], File, "XBACK", "ID#NUMBER(10)##|V#VARCHAR2(20)##", &Log),
              ExitSucceeded)
        << Log;
    EXPECT_EQ(Rows("select ID, '[' || replace(V, chr(10), '\\n') || ']' from {XBACK} order by ID"),
              (TRows{{"1", "[\\nkept <as> is\\n    ]"},
                     {"2", "[ ]"},
                     {"3", "[\\n]"},
                     {"4", "[ab]"},
                     {"5", "[]"}}));
    // An empty element is a NULL, as Oracle stores an empty text.
    EXPECT_EQ(Rows("select ID from {XBACK} where V is null"), (TRows{{"5"}}));
}

// A name with a colon would be read as a namespace prefix that nothing declares: the run is
// refused before any change, as a name with a blank is, and the old file stays.
TEST_F(ValueRoundTripsTest, XmlRefusesNamesWithAColon) {
    DropTable("XCOLON");
    Exec("create table {XCOLON} (ID NUMBER(10), \"a:b\" VARCHAR2(5))");
    Exec("insert into {XCOLON} values (1, 'x')");
    const std::string Out = Dir.File("colon.xml");
    WriteFile(Out, "old");
    std::string Log;
    EXPECT_EQ(Unload(Formats()[2], "XCOLON", Out, &Log), ExitRunFailed) << Log;
    EXPECT_NE(Log.find("the column name \"a:b\" is not a valid XML name; the XML file"),
              std::string::npos)
        << Log;
    EXPECT_EQ(ReadFile(Out), "old");
}

// A page read by a reader whose default code page is another one shows its letters as written.
TEST_F(ValueRoundTripsTest, HtmlPagesDeclareTheirCharacterSet) {
    DropTable("HSRC");
    Exec("create table {HSRC} (ID NUMBER(10), S NVARCHAR2(20))");
    Exec("insert into {HSRC} values (1, 'été €')");
    for (const auto& [Encoding, Charset] :
         {std::pair<std::string, std::string>{"utf8", "UTF-8"}, {"cp1252", "windows-1252"}}) {
        SCOPED_TRACE(Encoding);
        Format Html = Formats()[4];
        Html.UnloadKeys = "DestType=Html\nEncoding=" + Encoding + "\n";
        const std::string Out = Dir.File("page.html");
        std::string Log;
        ASSERT_EQ(Unload(Html, "HSRC", Out, &Log), ExitSucceeded) << Log;
        EXPECT_NE(ReadFile(Out).find("charset=" + Charset + "\""), std::string::npos);
        int NoLxml = -1;
        testsupport::RunCommand("/usr/bin/python3 -c 'import lxml.html' 2>/dev/null", &NoLxml);
        if (NoLxml != 0)
            KESTROVA_SKIP_OR_FAIL_IN_CI("python3-lxml is not installed");
        const std::string Cells = testsupport::RunCommand(
            "/usr/bin/python3 -c 'import sys, lxml.html; "
            "sys.stdout.write(\"|\".join(td.text_content() for "
            "td in lxml.html.parse(sys.argv[1]).getroot().iter(\"td\")))' " +
            ShellQuote(Out));
        EXPECT_EQ(Cells, "ID|S|1|été €");
    }
}

// Each dialect's literal for what a quoted text cannot say: a quote before an ampersand stays,
// bytes are bytes, NaN and the infinities are numbers; the scripts run in their own databases
// give the values back.
TEST_F(ValueRoundTripsTest, SqlScriptsInsertWhatWasRead) {
    DropTable("SSRC");
    Exec("create table {SSRC} (ID NUMBER(10), S VARCHAR2(20), R RAW(4), X BINARY_DOUBLE)");
    Exec("insert into {SSRC} values (1, 'Tom''&Jerry', hextoraw('00FF'), 'NaN')");
    Exec("insert into {SSRC} values (2, '''&''', hextoraw('30'), 'Infinity')");
    Exec("insert into {SSRC} values (3, 'x', null, '-Infinity')");
    Exec("insert into {SSRC} values (4, 'y', hextoraw('0A0D'), 1.5)");
    const auto Script = [&](const std::string& Kind, const std::string& Schema,
                            const std::string& Table, const std::string& Out, std::string* Log) {
        return UnloadScript("SSRC", "1|2|3|4", "ID|S|R|X", Kind, Schema, Table, Out,
                            "Fields=ID###|S###|R###|X###\n", Log);
    };

    // Oracle: the script run back through the stand-in.
    DropTable("SBACK");
    Exec("create table {SBACK} (ID NUMBER(10), S VARCHAR2(20), R RAW(4), X BINARY_DOUBLE)");
    std::string Log;
    const std::string Oracle = Dir.File("oracle.sql");
    ASSERT_EQ(Script("Oracle", Db().User, Sql("{SBACK}"), Oracle, &Log), ExitSucceeded) << Log;
    RunScriptBack(Oracle);
    if (HasFatalFailure())
        return;
    const std::string Query = "select ID, S, R, X from {TABLE} order by ID";
    const auto Of = [&](const std::string& Table) {
        std::string Text = Query;
        Text.replace(Text.find("{TABLE}"), 7, "{" + Table + "}");
        return Rows(Text);
    };
    EXPECT_EQ(Of("SBACK"), Of("SSRC")) << ReadFile(Oracle);

    // PostgreSQL, run by psql into a table of its own types.
    const std::string PgTable = Sql("{PGBACK}");
    Psql("-c " + ShellQuote("drop table if exists \"" + Db().User + "\".\"" + PgTable + "\""));
    Psql("-c " + ShellQuote("create table \"" + Db().User + "\".\"" + PgTable +
                            "\" (\"ID\" int, \"S\" text, \"R\" bytea, \"X\" float8)"));
    const std::string Postgres = Dir.File("postgres.sql");
    ASSERT_EQ(Script("PostgreSQL", Db().User, PgTable, Postgres, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Psql("-f " + ShellQuote(Postgres)), "") << ReadFile(Postgres);
    EXPECT_EQ(Psql("-c " + ShellQuote("select \"ID\", \"S\", upper(encode(\"R\", 'hex')), "
                                      "\"X\" from \"" +
                                      Db().User + "\".\"" + PgTable + "\" order by 1")),
              "1|Tom'&Jerry|00FF|NaN\n2|'&'|30|Infinity\n3|x||-Infinity\n4|y|0A0D|1.5\n")
        << ReadFile(Postgres);

    // SQLite has no NaN: that row is refused with its reason, the others run in sqlite3.
    const std::string Sqlite = Dir.File("sqlite.sql");
    EXPECT_EQ(Script("SQLite", "", "T", Sqlite, &Log), ExitItemsFailed) << Log;
    EXPECT_NE(Log.find("The value NaN of column X has no literal in a SQLite script"),
              std::string::npos)
        << Log;
    const std::string Database = Dir.File("t.db");
    testsupport::RunCommand("sqlite3 " + ShellQuote(Database) +
                            " 'create table T (ID integer, S text, R blob, X real)'");
    std::string Output;
    ASSERT_EQ(sqlscript::RunSqliteScript(Database, Sqlite, Output), 0)
        << Output << ReadFile(Sqlite);
    EXPECT_EQ(testsupport::RunCommand("sqlite3 " + ShellQuote(Database) +
                                      " 'select ID, S, typeof(R), hex(R), X from T order by ID'"),
              "2|'&'|blob|30|Inf\n3|x|null||-Inf\n4|y|blob|0A0D|1.5\n")
        << ReadFile(Sqlite);
}

// A date format with an offset loads a zone column as the instant the text names, whatever the
// offset's sign or minutes.
TEST_F(ValueRoundTripsTest, ZoneColumnsKeepTheOffsetTheFormatReads) {
    const TRows Values = {{"2024-03-10 12:34:56.123456 +05:45"},
                          {"2024-03-10 12:34:56.500000 -03:30"},
                          {"1999-12-31 23:59:59.999999 -04:00"},
                          {"2024-07-01 00:00:00.000001 +00:00"}};
    for (const auto& [Kind, File] : CsvAndJsonFiles("zones", {"T"}, Values)) {
        SCOPED_TRACE(File);
        DropTable("ZBACK");
        Exec("create table {ZBACK} (ID NUMBER(10), T TIMESTAMP(6) WITH TIME ZONE)");
        std::string Log;
        ASSERT_EQ(Load(Formats()[Kind], File, "ZBACK",
                       "ID#NUMBER(10)##|T#TIMESTAMP(6) WITH TIME ZONE#yyyy-mm-dd "
                       "hh24:mi:ss.ffffff TZR#",
                       &Log),
                  ExitSucceeded)
            << Log;
        // The instants, in seconds since 1970 UTC.
        EXPECT_EQ(Rows("select ID, extract(epoch from T) from {ZBACK} order by ID"),
                  (TRows{{"1", "1710053396.123456"},
                         {"2", "1710086696.5"},
                         {"3", "946699199.999999"},
                         {"4", "1719792000.000001"}}))
            << Log;
    }
}

// The wizard's default date format shows no fraction: a JSON file holds no made-up date and no
// value in another shape than its column's format (a fraction the format does not show is left
// out, as TO_CHAR leaves it, and counted in the log), while an SQL script inserts each time stamp
// whole.
TEST_F(ValueRoundTripsTest, TimestampsAreWrittenWholeWhateverTheDateFormatShows) {
    DropTable("TSRC");
    Exec("create table {TSRC} (ID NUMBER(10), T TIMESTAMP(6))");
    Exec("insert into {TSRC} values (1, timestamp '2024-01-15 10:20:30.123456')");
    Exec("insert into {TSRC} values (2, timestamp '1999-12-31 23:59:59.5')");
    Exec("insert into {TSRC} values (3, timestamp '2024-01-15 10:20:30')");
    const std::string Fields = "Fields=ID###|T##yyyy-mm-dd hh24:mi:ss#\n";
    for (const char* Layout : {"Array With Name", "JSON Lines"}) {
        SCOPED_TRACE(Layout);
        Format Json = Formats()[1];
        Json.UnloadKeys = "DestType=Json\nEncoding=utf8\nJsonFormat=" + std::string(Layout) +
                          "\nArrayName=rows\n" + Fields;
        const std::string Out = Dir.File("t.json");
        std::string Log;
        // A file takes what the format shows, as TO_CHAR writes it, and the log counts the rest.
        EXPECT_EQ(Unload(Json, "TSRC", Out, &Log), ExitSucceeded) << Log;
        EXPECT_NE(Log.find("The date format yyyy-mm-dd hh24:mi:ss of column T left out digits of "
                           "the fraction of a second of 2 values"),
                  std::string::npos)
            << Log;
        const std::string Written = ReadFile(Out);
        EXPECT_EQ(Written.find("1900-01-01"), std::string::npos) << Written;
        // Python's reader sees every row in that format.
        const std::string Values = testsupport::RunCommand(
            "/usr/bin/python3 -c 'import json, sys\n"
            "t = open(sys.argv[1]).read()\n"
            "try: rows = json.loads(t)[\"rows\"]\n"
            "except (KeyError, ValueError): rows = [json.loads(l) for l in t.splitlines() if "
            "l.strip()]\n"
            "print(\"|\".join(r[\"T\"] for r in rows))' " +
            ShellQuote(Out));
        EXPECT_EQ(Values, "2024-01-15 10:20:30|1999-12-31 23:59:59|2024-01-15 10:20:30\n")
            << Written;
    }

    const std::string Script = Dir.File("t.sql");
    const std::string Session = SaveAgain(
        "script.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Sql\n"
                      "SourceSchema=" +
                          Db().User + "\nSourceTable=" + Sql("{TSRC}") +
                          "\nColumns=1|2\nSelectedColumnNames=ID|T\nDestFile=" + Script +
                          "\nEncoding=utf8\nDestDBType=Oracle\nDestSchema=" + Db().User +
                          "\nDestTable=" + Sql("{TBACK}") + "\nDestMode=Replace\nDestUpdateKey=\n" +
                          Fields + "LoadRowsType=All\nErrorsToAllow=10\n");
    // A script inserts the time stamps the table holds, the format notwithstanding (said once).
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
    EXPECT_NE(Log.find("inserts the values of the date column T whole: its date format "
                       "yyyy-mm-dd hh24:mi:ss does not shorten them"),
              std::string::npos)
        << Log;
    const std::string Text = ReadFile(Script);
    for (const char* Value : {"'2024-01-15 10:20:30.123456000'", "'1999-12-31 23:59:59.500000000'",
                              "'2024-01-15 10:20:30.000000000'"})
        EXPECT_NE(Text.find(Value), std::string::npos) << Value << "\n" << Text;
}

// With a date format that shows the fraction and the offset, a script inserts each instant whole:
// a TIMESTAMP keeps its last microsecond, a zone column its offset, in Oracle's dialect run back
// through the stand-in and in PostgreSQL's run by psql in a session of another zone.
TEST_F(ValueRoundTripsTest, SqlScriptsInsertTimestampsWithTheirFractionAndZone) {
    DropTable("TZSRC");
    Exec("create table {TZSRC} (ID NUMBER(10), T TIMESTAMP(6), Z TIMESTAMP(6) WITH TIME ZONE)");
    Exec("insert into {TZSRC} values (1, timestamp '1999-12-31 23:59:59.999999', "
         "to_timestamp_tz('2024-03-10 12:34:56.123456 +05:45', 'YYYY-MM-DD HH24:MI:SS.FF6 "
         "TZH:TZM'))");
    Exec("insert into {TZSRC} values (2, timestamp '2024-01-15 10:20:30.5', "
         "to_timestamp_tz('1999-12-31 23:59:59.999999 -03:30', 'YYYY-MM-DD HH24:MI:SS.FF6 "
         "TZH:TZM'))");
    const std::string Fields =
        "Fields=ID###|T##yyyy-mm-dd hh24:mi:ss.ffffff#|Z##yyyy-mm-dd hh24:mi:ss.ffffff TZH:TZM#\n";
    const auto Script = [&](const std::string& Kind, const std::string& Table,
                            const std::string& Out, std::string* Log) {
        return UnloadScript("TZSRC", "1|2|3", "ID|T|Z", Kind, Db().User, Table, Out, Fields, Log);
    };
    // The instants, in seconds since 1970 UTC.
    const std::string Instants = "1|946684799.999999|1710053396.123456\n"
                                 "2|1705314030.5|946697399.999999\n";
    const auto InstantsOf = [&](const std::string& Table) {
        std::string Text;
        for (const auto& Row :
             Rows("select ID, extract(epoch from T), extract(epoch from Z) from {" + Table +
                  "} order by ID"))
            Text += Row[0] + "|" + Row[1] + "|" + Row[2] + "\n";
        return Text;
    };
    ASSERT_EQ(InstantsOf("TZSRC"), Instants);

    DropTable("TZBACK");
    Exec("create table {TZBACK} (ID NUMBER(10), T TIMESTAMP(6), Z TIMESTAMP(6) WITH TIME ZONE)");
    std::string Log;
    const std::string Oracle = Dir.File("oracle.sql");
    ASSERT_EQ(Script("Oracle", Sql("{TZBACK}"), Oracle, &Log), ExitSucceeded) << Log;
    RunScriptBack(Oracle);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(InstantsOf("TZBACK"), Instants) << ReadFile(Oracle);

    // PostgreSQL's own functions, not the stand-in's: the script is one for PostgreSQL.
    const std::string PgTable = Sql("{PGTZBACK}");
    const std::string Zone = "PGTZ=America/New_York PGOPTIONS='-c search_path=pg_catalog'";
    const std::string Qualified = "\"" + Db().User + "\".\"" + PgTable + "\"";
    Psql("-c " + ShellQuote("drop table if exists " + Qualified), Zone);
    Psql("-c " + ShellQuote("create table " + Qualified +
                            " (\"ID\" int, \"T\" timestamp(6), \"Z\" timestamptz(6))"),
         Zone);
    const std::string Postgres = Dir.File("postgres.sql");
    ASSERT_EQ(Script("PostgreSQL", PgTable, Postgres, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Psql("-f " + ShellQuote(Postgres), Zone), "") << ReadFile(Postgres);
    // T holds no zone: its epoch is that of the same wall-clock time read as UTC.
    const auto Seconds = [](const std::string& Expression) {
        return "rtrim(rtrim(extract(epoch from " + Expression + ")::text, '0'), '.')";
    };
    EXPECT_EQ(
        Psql("-c " + ShellQuote("select \"ID\", " + Seconds("\"T\" at time zone 'UTC'") + ", " +
                                Seconds("\"Z\"") + " from " + Qualified + " order by 1"),
             Zone),
        Instants)
        << ReadFile(Postgres);
}

// Each dialect's script keeps a time stamp's fraction and a zone column's offset, or refuses the
// row naming the part its literal would drop (exit 2); Oracle's and PostgreSQL's keep both.
TEST_F(ValueRoundTripsTest, EveryDialectKeepsFractionsAndZonesOrRefusesTheRow) {
    DropTable("DLSRC");
    Exec("create table {DLSRC} (ID NUMBER(10), T TIMESTAMP(6), Z TIMESTAMP(6) WITH TIME ZONE)");
    // Row 1 holds a fraction, row 2 an offset, row 3 neither (a whole second, UTC).
    Exec("insert into {DLSRC} values (1, timestamp '2024-01-15 10:20:30.123456', null)");
    Exec("insert into {DLSRC} values (2, null, to_timestamp_tz('2024-03-10 12:34:56 +05:45', "
         "'YYYY-MM-DD HH24:MI:SS TZH:TZM'))");
    Exec("insert into {DLSRC} values (3, timestamp '2024-01-15 10:20:30', null)");
    const std::string Fields =
        "Fields=ID###|T##yyyy-mm-dd hh24:mi:ss.ffffff#|Z##yyyy-mm-dd hh24:mi:ss TZR#\n";
    struct Case {
        const char* Kind;
        bool KeepsFraction;
        bool KeepsZone;
    };
    for (const Case& Item :
         {Case{"Access", false, false}, Case{"DBF", false, false}, Case{"SQL Server", true, false},
          Case{"MySQL", true, false}, Case{"DB2", true, false}, Case{"Oracle", true, true},
          Case{"PostgreSQL", true, true}}) {
        SCOPED_TRACE(Item.Kind);
        const std::string Out = Dir.File("dialect.sql");
        std::filesystem::remove(Out);
        std::string Log;
        const int Code =
            UnloadScript("DLSRC", "1|2|3", "ID|T|Z", Item.Kind, "", "T", Out, Fields, &Log);
        EXPECT_EQ(Code, Item.KeepsFraction && Item.KeepsZone ? ExitSucceeded : ExitItemsFailed)
            << Log;
        const std::string Script = ReadFile(Out);
        if (Item.KeepsFraction)
            EXPECT_NE(Script.find("10:20:30.123456"), std::string::npos) << Script;
        else
            EXPECT_NE(Log.find("The value 2024-01-15 10:20:30.123456 of column T holds a fraction "
                               "of a second, which the date literal of a " +
                               std::string(Item.Kind) + " script does not keep"),
                      std::string::npos)
                << Log << Script;
        // The value keeps the offset it was written with; Oracle's literal reads it with TZR,
        // which takes a region's name as well, PostgreSQL's with TZH:TZM.
        if (Item.KeepsZone)
            EXPECT_NE(Script.find(std::string("12:34:56.000000") +
                                  (std::string(Item.Kind) == "Oracle"
                                       ? "000 +05:45','YYYY-MM-DD HH24:MI:SS.FF9 TZR')"
                                       : " +05:45','YYYY-MM-DD HH24:MI:SS.US TZH:TZM')")),
                      std::string::npos)
                << Script;
        else
            EXPECT_NE(Log.find(" of column Z holds a time zone, which the date literal of a " +
                               std::string(Item.Kind) + " script does not keep"),
                      std::string::npos)
                << Log << Script;
        // The row of neither part is written whatever the dialect.
        EXPECT_NE(Script.find("2024-01-15 10:20:30"), std::string::npos) << Script;
    }
}

// Oracle takes a text literal of 4,000 bytes at most: a longer CLOB or NCLOB value is written in
// pieces joined by ||, each of them a large object, and runs back whole; a BLOB value longer than
// a literal holds is refused, naming the limit. A SQL Server script writes national texts as N''.
TEST_F(ValueRoundTripsTest, ScriptsWriteLongValuesAndNationalTextsAsTheirServerTakesThem) {
    DropTable("LGSRC");
    Exec("create table {LGSRC} (ID NUMBER(10), L CLOB, NL NCLOB, W NVARCHAR2(100), B BLOB)");
    const std::string Long = std::string(39990, 'a') + "''\xC3\xA9" + std::string(4001, 'b');
    const std::string NationalLong = std::string(5000, 'x') + "\xE4\xB8\xAD";
    {
        db::Query Insert(&Conn);
        Insert.SetSQL(Sql("insert into {LGSRC} values (:ID, :L, :NL, :W, hextoraw(:B))"));
        const std::vector<std::vector<std::string>> Values = {
            {"1", Long, NationalLong, "\xD0\x9F\xD1\x80\xD0\xB8", "00FF"},
            {"2", "x", "y", "z", std::string(4002, 'A')}};
        for (const auto& Row : Values) {
            Insert.ParamByName("ID").SetAsString(Row[0]);
            Insert.ParamByName("L").SetAsString(Row[1]);
            Insert.ParamByName("NL").SetAsString(Row[2]);
            Insert.ParamByName("W").SetAsString(Row[3]);
            Insert.ParamByName("B").SetAsString(Row[4]);
            Insert.Execute();
        }
        if (Conn.InTransaction())
            Conn.Commit();
    }
    DropTable("LGBACK");
    Exec("create table {LGBACK} (ID NUMBER(10), L CLOB, NL NCLOB, W NVARCHAR2(100), B BLOB)");
    const std::string Oracle = Dir.File("long.oracle.sql");
    std::string Log;
    EXPECT_EQ(UnloadScript("LGSRC", "1|2|3|4|5", "ID|L|NL|W|B", "Oracle", Db().User,
                           Sql("{LGBACK}"), Oracle, "Fields=ID###|L###|NL###|W###|B###\n", &Log),
              ExitItemsFailed)
        << Log;
    EXPECT_NE(Log.find("The value of the binary column B holds 2001 bytes; an Oracle script's "
                       "literal holds at most 2000 bytes"),
              std::string::npos)
        << Log;
    const std::string Script = ReadFile(Oracle);
    EXPECT_LE(LongestLiteral(Script), 4000u);
    EXPECT_NE(Script.find("to_clob('"), std::string::npos);
    EXPECT_NE(Script.find("to_nclob('"), std::string::npos);
    RunScriptBack(Oracle);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Rows("select ID, md5(L), md5(NL), W, B from {LGBACK} order by ID"),
              Rows("select ID, md5(L), md5(NL), W, B from {LGSRC} where ID = 1"));

    const std::string Server = Dir.File("long.mssql.sql");
    EXPECT_EQ(UnloadScript("LGSRC", "1|2|3|4", "ID|L|NL|W", "SQL Server", "dbo", "T", Server,
                           "Fields=ID###|L###|NL###|W###\n", &Log),
              ExitSucceeded)
        << Log;
    const std::string Written = ReadFile(Server);
    EXPECT_NE(Written.find("N'\xD0\x9F\xD1\x80\xD0\xB8'"), std::string::npos) << Written;
    EXPECT_NE(Written.find("N'" + NationalLong + "'"), std::string::npos);
    EXPECT_NE(Written.find("N'y'"), std::string::npos);
}

namespace {

/// The program's name of an encoding and python's.
struct TRoundTripEncoding {
    const char* Name;
    const char* Charset;
};

const TRoundTripEncoding RoundTripEncodings[] = {
    {"cp1252", "cp1252"},   {"cp1251", "cp1251"},       {"koi8", "koi8_r"},
    {"cp932", "cp932"},     {"Shift_JIS", "shift_jis"}, {"EUC-JP", "euc_jp"},
    {"gb18030", "gb18030"}, {"ucs2le", "utf-16"},       {"UTF-32", "utf-32"}};

void PrintTo(const TRoundTripEncoding& Encoding, std::ostream* Out) {
    *Out << Encoding.Name;
}

class ValueRoundTripsEncodingTest : public ValueRoundTripsTest,
                                    public ::testing::WithParamInterface<TRoundTripEncoding> {};

} // namespace

// A text written in an encoding and read back in the same encoding is the same text, as python's
// codec of the encoding reads the file too (a backslash and a tilde in Shift_JIS included); a
// character the encoding does not hold (the yen sign in the Japanese ones) is counted and fails
// the item in part.
TEST_P(ValueRoundTripsEncodingTest, EachEncodingReadsBackWhatItWroteOrCountsWhatItCannotHold) {
    const std::vector<std::string> Texts = {
        "C:\\dir\\file~1.txt",      "plain",
        "\xC3\xA9\xE2\x82\xAC",     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
        "\xE6\x97\xA5\xE6\x9C\xAC", "\xC2\xA5\xE2\x80\xBE"};
    DropTable("ENSRC");
    Exec("create table {ENSRC} (ID NUMBER(10), S VARCHAR2(100))");
    {
        db::Query Insert(&Conn);
        Insert.SetSQL(Sql("insert into {ENSRC} values (:ID, :S)"));
        for (size_t Row = 0; Row < Texts.size(); ++Row) {
            Insert.ParamByName("ID").SetAsString(std::to_string(Row + 1));
            Insert.ParamByName("S").SetAsString(Texts[Row]);
            Insert.Execute();
        }
        if (Conn.InTransaction())
            Conn.Commit();
    }
    const TRows Source = Rows("select ID, S from {ENSRC} order by ID");
    const std::string Name = GetParam().Name;
    const std::string Charset = GetParam().Charset;
    const std::string Out = Dir.File("encoded.csv");
    Format Kind = Formats()[0];
    Kind.UnloadKeys = "DestType=Csv\nEncoding=" + Name +
                      "\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n";
    std::string Log;
    const int Code = Unload(Kind, "ENSRC", Out, &Log);
    // What python reads of the file, row by row as its csv module cuts it.
    const std::string Peer = testsupport::RunCommand(
        "/usr/bin/python3 -c 'import csv, sys; r = list(csv.reader(open(sys.argv[1], "
        "encoding=sys.argv[2], newline=\"\"))); [print(x[0] + \"|\" + x[1]) for x in r[1:]]' " +
        ShellQuote(Out) + " " + Charset + " 2>&1");
    std::string Expected;
    for (const auto& Row : Source)
        Expected += Row[0] + "|" + Row[1] + "\n";
    if (Code == ExitSucceeded)
        EXPECT_EQ(Peer, Expected) << "every character held, as python reads it";
    else
        EXPECT_NE(Log.find("which cannot hold"), std::string::npos) << Log;
    EXPECT_TRUE(Code == ExitSucceeded || Code == ExitItemsFailed) << Log;

    Kind.LoadKeys = "ConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=" + Name +
                    "\nSourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n";
    DropTable("ENBACK");
    Exec("create table {ENBACK} (ID NUMBER(10), S VARCHAR2(100))");
    EXPECT_EQ(Load(Kind, Out, "ENBACK", "ID#NUMBER(10)##|S#VARCHAR2(100)##", &Log), ExitSucceeded)
        << Log;
    // The program reads what iconv reads.
    std::string Back;
    for (const auto& Row : Rows("select ID, S from {ENBACK} order by ID"))
        Back += Row[0] + "|" + Row[1] + "\n";
    EXPECT_EQ(Back, Peer);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ValueRoundTripsEncodingTest,
                         ::testing::ValuesIn(RoundTripEncodings),
                         [](const ::testing::TestParamInfo<TRoundTripEncoding>& Info) {
                             std::string Name = Info.param.Name;
                             for (char& C : Name)
                                 if (!std::isalnum(static_cast<unsigned char>(C)))
                                     C = '_';
                             return Name;
                         });

// Shift_JIS writes the backslash and the tilde as the bytes 5C and 7E, which its codec reads as the
// yen sign and the overline: every reader that reads a file in an encoding reads them back as the
// backslash and the tilde, as the writers meant them (the XML load had stored the yen sign and the
// overline). Each load kind of the program's list is here, with its file or why it takes no
// encoding, so that a new one has to say how it reads these bytes. Python writes each file.
TEST_F(ValueRoundTripsTest, ShiftJisBackslashAndTildeReadTheSameInEveryReader) {
    const std::string Value = "C:\\dir~x \xE6\x97\xA5\xE6\x9C\xAC";
    struct TReader {
        const char* Kind;
        /// The file's text before it is encoded; empty where the kind takes no encoding.
        std::string Text;
        std::string Keys;
    };
    const std::string Encoded = "SourceEncodingName=shift_jis\n";
    const std::vector<TReader> Readers = {
        {"CsvToTable", "ID,S\n1," + Value + "\n",
         "ConvertType=CsvToTable\nSourceType=Csv\n" + Encoded +
             "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n"},
        {"TsvToTable", "ID\tS\n1\t" + Value + "\n",
         "ConvertType=TsvToTable\nSourceType=Tsv\n" + Encoded +
             "SourceDelimiter=TAB\nSourceQuotedBy=\nSourceHeader=1\n"},
        {"TxtToTable", "ID|S\n1|" + Value + "\n",
         "ConvertType=TxtToTable\nSourceType=Txt\n" + Encoded +
             "SourceDelimiter=|\nSourceQuotedBy=\nSourceHeader=1\n"},
        {"JsonToTable",
         "{\"rows\": [{\"ID\": 1, \"S\": \"C:\\\\dir~x \xE6\x97\xA5\xE6\x9C\xAC\"}]}\n",
         "ConvertType=JsonToTable\nSourceType=Json\n" + Encoded + "DataItem=rows\nSublevel=1\n"},
        {"XmlToTable",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<R><Row><ID>1</ID><S>" + Value +
             "</S></Row></R>\n",
         "ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<R>|<Row>\nSublevel=1\nRecordOn=\n"},
        // A workbook holds its texts in Unicode whatever the system's code page.
        {"ExcelToTable", "", ""},
        // An RDF/XML file's declaration names its encoding, which is read as the XML load reads
        // it (the other RDF syntaxes are UTF-8, or UTF-16 or UTF-32 with their mark).
        {"RdfToTable",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:e=\"http://e.org/\">\n"
         "<rdf:Description rdf:about=\"http://e.org/1\"><e:ID>1</e:ID><e:S>" +
             Value + "</e:S></rdf:Description>\n</rdf:RDF>\n",
         "ConvertType=RdfToTable\nSourceType=Rdf\nRdfDataMode=Relational\nRdfClassType=\n"
         "Columns=2|3\nSelectedColumnNames=ID|S\n"},
    };
    for (const auto& Entry : KnownSessionFileSettings()) {
        if (Entry.Setting.Category != "Load" || Entry.ConvertType.find("Set") != std::string::npos)
            continue;
        SCOPED_TRACE(Entry.ConvertType);
        const auto Reader = std::find_if(Readers.begin(), Readers.end(), [&](const TReader& R) {
            return R.Kind == Entry.ConvertType;
        });
        ASSERT_NE(Reader, Readers.end()) << "a load kind this test does not know";
        if (Reader->Text.empty())
            continue;
        const std::string File = Dir.File(Entry.ConvertType + ".sjis");
        int Written = -1;
        testsupport::RunCommand("/usr/bin/python3 -c 'import sys; open(sys.argv[1], \"wb\")."
                                "write(sys.argv[2].encode(\"shift_jis\"))' " +
                                    ShellQuote(File) + " " + ShellQuote(Reader->Text),
                                &Written);
        ASSERT_EQ(Written, 0);
        ASSERT_NE(ReadFile(File).find("\\dir~x"), std::string::npos) << "bytes 5C and 7E";
        DropTable("SJBACK");
        Exec("create table {SJBACK} (ID NUMBER(10), S VARCHAR2(100))");
        std::string Log;
        EXPECT_EQ(Load(Format{Reader->Kind, "", "", Reader->Keys}, File, "SJBACK",
                       "ID#NUMBER(10)##|S#VARCHAR2(100)##", &Log),
                  ExitSucceeded)
            << Log;
        EXPECT_EQ(Rows("select S from {SJBACK}"), TRows{{Value}}) << Log;
    }
    DropTable("SJBACK");
}

// Tables written into one JSON or XML file whose columns differ only in case write every record
// under the names of the file's layout, as the other formats do; the XML file is written in the
// code page asked for, its declaration naming it.
TEST_F(ValueRoundTripsTest, SimilarTablesWriteTheirRecordsUnderTheFilesNames) {
    DropTable("SIMA");
    DropTable("SIMB");
    Exec("create table {SIMA} (ID NUMBER(10), NAME VARCHAR2(20))");
    Exec("insert into {SIMA} values (1, 'a')");
    Exec("create table {SIMB} (\"id\" NUMBER(10), \"name\" VARCHAR2(20))");
    Exec("insert into {SIMB} values (1001, 'b')");
    struct Case {
        const char* Kind;
        const char* Keys;
        const char* Reader;
    };
    const Case Cases[] = {
        {"JSON", "DestType=Json\nEncoding=utf8\nJsonFormat=Array With Name\nArrayName=rows\n",
         "import json, sys\n"
         "for r in json.load(open(sys.argv[1]))['rows']: print(sorted(r))\n"},
        {"XML",
         "DestType=Xml\nEncoding=cp1252\nRootName=R\nRecordName=Row\n"
         "FieldNodeType=Child Element\n",
         "import sys, xml.etree.ElementTree as ET\n"
         "for r in ET.parse(sys.argv[1]).getroot(): print(sorted(f.tag for f in r))\n"}};
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Kind);
        const std::string Out = Dir.File(std::string("similar.") + Item.Kind);
        const std::string Session =
            SaveAgain("similar.uls", "[Unload]\nConvertType=TableSetToSelectFile\n"
                                     "SourceType=TableSet\nSourceSchema=" +
                                         Db().User + "\nSelectedItems=" + Sql("{SIMA}") + "," +
                                         Sql("{SIMB}") + "\nDestFile=" + Out + "\n" + Item.Keys);
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 -c " + ShellQuote(Item.Reader) + " " +
                                          ShellQuote(Out) + " 2>&1"),
                  "['ID', 'NAME']\n['ID', 'NAME']\n")
            << ReadFile(Out);
        if (std::string(Item.Kind) == "XML")
            EXPECT_EQ(ReadFile(Out).rfind("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", 0),
                      0u)
                << ReadFile(Out);
    }
}

// A UTF-32 file is recognised by its mark, also where the mark of UTF-16 is a part of it.
TEST_F(ValueRoundTripsTest, Utf32MarksAreTakenBeforeUtf16Ones) {
    for (const char* Charset : {"UTF-32LE", "UTF-32BE"}) {
        SCOPED_TRACE(Charset);
        const std::string File = Dir.File("utf32.csv");
        testsupport::RunCommand(
            "/usr/bin/python3 -c 'import sys; open(sys.argv[1], \"wb\").write(\"\\ufeffID,S\\r\\n1,"
            "\\u00e9\\U0001F600\\r\\n\".encode(sys.argv[2]))' " +
            ShellQuote(File) + " " + Charset);
        for (const char* Declared : {"UTF-32", "Auto Detect"}) {
            SCOPED_TRACE(Declared);
            Format Kind = Formats()[0];
            Kind.LoadKeys =
                std::string("ConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=") +
                Declared + "\nSourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n";
            DropTable("U32BACK");
            Exec("create table {U32BACK} (ID NUMBER(10), S VARCHAR2(100))");
            std::string Log;
            EXPECT_EQ(Load(Kind, File, "U32BACK", "ID#NUMBER(10)##|S#VARCHAR2(100)##", &Log),
                      ExitSucceeded)
                << Log;
            EXPECT_EQ(Rows("select ID, S from {U32BACK} order by ID"),
                      (TRows{{"1", "\xC3\xA9\xF0\x9F\x98\x80"}}))
                << Log;
        }
    }
}

// An ANSI code page the program does not know refuses the read as it refuses the write, rather
// than reading the file as another code page's characters.
TEST_F(ValueRoundTripsTest, AnUnknownAnsiCodePageIsRefusedOnReads) {
    ForkTasks = false;
    const std::string File = Dir.File("ansi.csv");
    WriteFile(File, "ID,S\r\n1,\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
    Format Kind = Formats()[0];
    Kind.LoadKeys = "ConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=ansi\n"
                    "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n";
    DropTable("ANSIBACK");
    Exec("create table {ANSIBACK} (ID NUMBER(10), S VARCHAR2(100))");
    std::string Log;
    {
        testsupport::ScopedEnv CodePage("KESTROVA_ANSI_CODEPAGE", std::string("CP1251x"));
        EXPECT_NE(Load(Kind, File, "ANSIBACK", "ID#NUMBER(10)##|S#VARCHAR2(100)##", &Log),
                  ExitSucceeded)
            << Log;
        EXPECT_NE(Log.find("KESTROVA_ANSI_CODEPAGE names the character set \"CP1251x\""),
                  std::string::npos)
            << Log;
        EXPECT_EQ(Rows("select count(*) from {ANSIBACK}"), (TRows{{"0"}}));
    }
    testsupport::ScopedEnv CodePage("KESTROVA_ANSI_CODEPAGE", std::string("CP1251"));
    EXPECT_EQ(Load(Kind, File, "ANSIBACK", "ID#NUMBER(10)##|S#VARCHAR2(100)##", &Log),
              ExitSucceeded)
        << Log;
    EXPECT_EQ(Rows("select ID, S from {ANSIBACK} order by ID"),
              (TRows{{"1", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}}));
}

namespace {

/// One column of the round-trip matrix: its name and type, the select expression that shows its
/// value as text, the bind expression of its insert, and the load's date format.
struct MatrixColumn {
    const char* Name;
    const char* Type;
    const char* Shown;
    const char* Bound;
    const char* LoadFormat;
};

const std::vector<MatrixColumn>& MatrixColumns() {
    static const std::vector<MatrixColumn> Columns = {
        {"S", "VARCHAR2(4000)", "S", ":S", ""},
        {"W", "NVARCHAR2(2000)", "W", ":W", ""},
        {"C", "CHAR(10)", "C", ":C", ""},
        {"L", "CLOB", "L", ":L", ""},
        {"N", "NUMBER", "N", ":N", ""},
        {"F", "BINARY_DOUBLE", "F", ":F", ""},
        {"D", "DATE", "to_char(D, 'SYYYY-MM-DD HH24:MI:SS')",
         "to_date(:D, 'SYYYY-MM-DD HH24:MI:SS')", "yyyy-mm-dd hh24:mi:ss"},
        {"T", "TIMESTAMP(6)", "to_char(T, 'YYYY-MM-DD HH24:MI:SS.FF6')",
         "to_timestamp(:T, 'YYYY-MM-DD HH24:MI:SS.FF6')", "yyyy-mm-dd hh24:mi:ss.ffffff"},
        {"R", "RAW(200)", "R", "hextoraw(:R)", ""},
        {"YM", "INTERVAL YEAR(4) TO MONTH", "YM", ":YM", ""},
        {"DS", "INTERVAL DAY(9) TO SECOND(6)", "DS", ":DS", ""},
        // The zone columns as instants; their files are read with the format Auto Detect takes.
        {"Z", "TIMESTAMP(6) WITH TIME ZONE", "extract(epoch from Z)",
         "to_timestamp_tz(:Z, 'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM')", "Auto Detect"},
        {"LZ", "TIMESTAMP(6) WITH LOCAL TIME ZONE", "extract(epoch from LZ)",
         "to_timestamp_tz(:LZ, 'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM')", "Auto Detect"},
    };
    return Columns;
}

/// The edge cases of each column, one a row, beside the generated rows; an empty text is NULL.
const TRows& EdgeRows() {
    static const TRows Rows = {
        // S, W, C, L, N, F, D, T, R, YM, DS, Z, LZ
        {" ", "\xF0\x9F\x98\x80\xE4\xB8\xAD", "          ", "\n",
         "12345678901234567890123456789012345678", "-0", "0001-01-01 00:00:00",
         "1999-12-31 23:59:59.999999", "00", "0-0", "0 00:00:00",
         "2024-03-10 12:34:56.123456 +05:45", "2024-03-10 12:34:56.500000 -03:30"},
        {"Tom'&Jerry", "\xF0\x90\x80\x80", "a", "]]>x<![CDATA[", "1E-130", "NaN",
         "9999-12-31 23:59:59", "2024-01-15 10:20:30.123456", "FF00", "1-2", "3 04:05:06.789",
         "1999-12-31 23:59:59.999999 -04:00", "2024-11-03 01:30:00.000000 -04:00"},
        {"\t", "e\xCC\x81", " b", "<V>&amp;</V>", "-0.5", "Infinity", "1970-01-01 00:00:01",
         "2000-02-29 00:00:00.000001", "0A0D", "-1-2", "-1 00:00:00.000001",
         "2024-11-03 01:30:00.000000 -05:00", "2024-03-10 07:00:00.000000 +00:00"},
        {"\"q\",;|", "\xEF\xBC\xA1", "x", " \n ", "-99999999999999999999999999999999999999",
         "-Infinity", "2024-02-29 12:00:00", "1900-01-01 00:00:00.5", "5C00", "9999-11",
         "999999999 23:59:59.999999", "2024-07-01 00:00:00.000001 +14:00",
         "1970-01-01 00:00:00.000000 -12:00"},
        {"line\nbreak", "\xE2\x80\xA8", "         z", "\t", "0.1", "1.7976931348623157E308",
         "1899-12-31 12:00:00", "2038-01-19 03:14:08.000000", "3030", "0-11", "0 00:00:00.5",
         "2038-01-19 03:14:08.000000 +00:00", "2000-02-29 23:59:59.999999 +01:00"},
        {"\xC3\xA9", "\xC2\xA0", "é", "x", "123.456", "4.9E-324", "1582-10-15 00:00:00",
         "1970-01-01 00:00:00.000000", "FFFF", "-9999-11", "-999999999 23:59:59.999999",
         "1901-12-13 20:45:52.000000 -03:00", "2099-12-31 23:00:00.000000 -09:30"},
        // Texts that look like JSON stay texts: blanks and repeated names included.
        {"{\"a\":1}", "[1,2]", "{}", "{\"a\": 1,\"a\":2}", "7", "1.5", "2001-02-03 04:05:06",
         "2001-02-03 04:05:06.000007", "7B7D", "1-1", "1 01:01:01",
         "2001-02-03 04:05:06.000007 +02:00", "2001-02-03 04:05:06.000007 +02:00"},
        {"[ ]", "{\"b\":[true,null]}", "[]", "[ {\"x\" : \"y\"} ]", "8", "2.5",
         "2002-03-04 05:06:07", "2002-03-04 05:06:07.000008", "5B5D", "2-2", "2 02:02:02",
         "2002-03-04 05:06:07.000008 -02:00", "2002-03-04 05:06:07.000008 -02:00"},
        // A text of more than 4,000 bytes: an Oracle script writes it in pieces its server takes.
        {"x", "y", "z",
         std::string(2100, 'a') + std::string(1000, '\'') + "\xC3\xA9" + std::string(3000, 'b') +
             "\xE4\xB8\xAD",
         "9", "3.5", "2003-04-05 06:07:08", "2003-04-05 06:07:08.000009", "00", "3-3", "3 03:03:03",
         "2003-04-05 06:07:08.000009 +03:00", "2003-04-05 06:07:08.000009 +03:00"},
    };
    return Rows;
}

/// A generated row: texts of every character class and of lengths around the sizes where readers
/// cut their input, numbers of every scale, instants across the calendar, bytes.
std::vector<std::string> GeneratedRow(std::mt19937_64& Random, size_t LongValue) {
    const auto Pick = [&](size_t Count) { return static_cast<size_t>(Random() % Count); };
    static const std::vector<std::string> Pieces = {
        "a", "Z", "7",  " ", "\t", "\n", "'",  "\"", "&", "<",        ">", "]]>", ",",
        ";", "|", "\\", "é", "ß",  "€",  "中", "😀",  "𝄞", "\xC2\xA0", "#", "~"};
    const auto Text = [&](size_t Length, bool Bmp) {
        std::string Out;
        size_t Characters = 0;
        while (Characters < Length) {
            const std::string& Piece = Pieces[Pick(Pieces.size())];
            // A fixed-length column takes no character beyond the BMP, nor three at a time.
            if (Bmp && (Piece.size() == 4 || Piece == "]]>"))
                continue;
            Out += Piece;
            Characters += Piece == "]]>" ? 3 : 1;
        }
        return Out;
    };
    std::vector<std::string> Row;
    Row.push_back(Text(1 + Pick(300), false));
    Row.push_back(Text(1 + Pick(200), false));
    Row.push_back(Text(1 + Pick(10), true));
    Row.push_back(Text(1 + Pick(LongValue), false));
    std::string Number = Pick(2) ? "-" : "";
    const size_t Digits = 1 + Pick(38);
    for (size_t Index = 0; Index < Digits; ++Index)
        Number += static_cast<char>('0' + (Index == 0 ? 1 + Pick(9) : Pick(10)));
    if (Pick(2))
        Number +=
            "E" + std::to_string(static_cast<int>(Pick(200)) - 130 - static_cast<int>(Digits));
    Row.push_back(Number);
    double Float = 0;
    do {
        const uint64_t Bits = Random();
        std::memcpy(&Float, &Bits, sizeof(Float));
    } while (!std::isfinite(Float));
    char Buffer[64];
    std::snprintf(Buffer, sizeof(Buffer), "%.17g", Float);
    Row.push_back(Buffer);
    std::snprintf(Buffer, sizeof(Buffer), "%04d-%02d-%02d %02d:%02d:%02d",
                  static_cast<int>(1 + Pick(9999)), static_cast<int>(1 + Pick(12)),
                  static_cast<int>(1 + Pick(28)), static_cast<int>(Pick(24)),
                  static_cast<int>(Pick(60)), static_cast<int>(Pick(60)));
    Row.push_back(Buffer);
    std::snprintf(Buffer, sizeof(Buffer), "%04d-%02d-%02d %02d:%02d:%02d.%06d",
                  static_cast<int>(1900 + Pick(200)), static_cast<int>(1 + Pick(12)),
                  static_cast<int>(1 + Pick(28)), static_cast<int>(Pick(24)),
                  static_cast<int>(Pick(60)), static_cast<int>(Pick(60)),
                  static_cast<int>(Pick(1000000)));
    Row.push_back(Buffer);
    std::string Bytes;
    for (size_t Index = 1 + Pick(200); Index > 0; --Index) {
        std::snprintf(Buffer, sizeof(Buffer), "%02X", static_cast<unsigned>(Pick(256)));
        Bytes += Buffer;
    }
    Row.push_back(Bytes);
    const int Months = static_cast<int>(Pick(9999 * 12));
    Row.push_back((Pick(2) ? "-" : "") + std::to_string(Months / 12) + "-" +
                  std::to_string(Months % 12));
    std::snprintf(Buffer, sizeof(Buffer), "%s%d %02d:%02d:%02d.%06d", Pick(2) ? "-" : "",
                  static_cast<int>(Pick(1000000000)), static_cast<int>(Pick(24)),
                  static_cast<int>(Pick(60)), static_cast<int>(Pick(60)),
                  static_cast<int>(Pick(1000000)));
    Row.push_back(Buffer);
    static const char* const Offsets[] = {"+05:45", "-03:30", "+00:00", "-04:00",
                                          "-05:00", "+14:00", "-12:00", "+01:00"};
    for (int Zone = 0; Zone < 2; ++Zone) {
        std::snprintf(Buffer, sizeof(Buffer), "%04d-%02d-%02d %02d:%02d:%02d.%06d %s",
                      static_cast<int>(1902 + Pick(196)), static_cast<int>(1 + Pick(12)),
                      static_cast<int>(1 + Pick(28)), static_cast<int>(Pick(24)),
                      static_cast<int>(Pick(60)), static_cast<int>(Pick(60)),
                      static_cast<int>(Pick(1000000)), Offsets[Pick(std::size(Offsets))]);
        Row.push_back(Buffer);
    }
    return Row;
}

/// The MD5 of the columns S, W and L of each record as python3's own readers see the file, one
/// line a record ("-" for no text); empty for a format no installed reader reads.
std::string PeerDigests(const std::string& Kind, const std::string& File) {
    static const char* const Script = R"PY(
import csv, hashlib, json, sys
kind, name = sys.argv[1], sys.argv[2]
if kind == "CSV":
    rows = list(csv.DictReader(open(name, newline="", encoding="utf-8")))
elif kind == "JSON":
    rows = json.load(open(name, encoding="utf-8"))["rows"]
elif kind == "XML":
    import xml.etree.ElementTree as ET
    rows = [{f.tag: f.text for f in r} for r in ET.parse(name).getroot()]
elif kind == "XLSX":
    try:
        import openpyxl
    except ImportError:
        sys.exit(0)
    sheet = openpyxl.load_workbook(name)["S"].iter_rows(values_only=True)
    head = next(sheet)
    rows = [dict(zip(head, r)) for r in sheet]
elif kind == "XLS":
    import xlrd
    sheet = xlrd.open_workbook(name).sheet_by_name("S")
    head = sheet.row_values(0)
    rows = [dict(zip(head, sheet.row_values(i))) for i in range(1, sheet.nrows)]
elif kind == "SQLite":
    import sqlite3
    connection = sqlite3.connect(name)
    connection.row_factory = sqlite3.Row
    rows = [dict(r) for r in connection.execute("select * from T order by ID")]
else:
    sys.exit(0)
def digest(v):
    if v is None or v == "":
        return "-"
    # A sheet cell's limit: see SheetCellUnits in the test.
    if kind in ("XLSX", "XLS") and len(str(v).encode("utf-16-le")) // 2 >= 32766:
        return "cut"
    return hashlib.md5(str(v).encode()).hexdigest()
for r in rows:
    print("|".join(digest(r.get(c)) for c in ("S", "W", "L")))
)PY";
    return testsupport::RunCommand("/usr/bin/python3 -c " + ShellQuote(Script) + " " + Kind + " " +
                                   ShellQuote(File) + " 2>&1");
}

/// The documented limits of a format, the differences the matrix expects:
/// - XLSX, XLS: a text cell holds at most 32,767 UTF-16 units (the file formats' own limit); a
///   longer value is written as its head, with a warning in the log, and comes back so.
/// - HTML: the program reads no such file back; only the writing is checked elsewhere.
constexpr size_t SheetCellUnits = 32767;

size_t Utf16Units(const std::string& Text) {
    size_t Units = 0;
    for (const char Byte : Text) {
        const auto Code = static_cast<unsigned char>(Byte);
        if ((Code & 0xC0) != 0x80)
            Units += Code >= 0xF0 ? 2 : 1;
    }
    return Units;
}

/// The value the format gives back for Value, by the limits above.
std::string WithinFormatLimits(const std::string& Kind, const std::string& Value) {
    if ((Kind != "XLSX" && Kind != "XLS") || Utf16Units(Value) <= SheetCellUnits)
        return Value;
    size_t Units = 0;
    size_t Cut = 0;
    while (Cut < Value.size()) {
        size_t Next = Cut + 1;
        while (Next < Value.size() && (static_cast<unsigned char>(Value[Next]) & 0xC0) == 0x80)
            ++Next;
        const size_t Width = static_cast<unsigned char>(Value[Cut]) >= 0xF0 ? 2 : 1;
        if (Units + Width > SheetCellUnits)
            break;
        Units += Width;
        Cut = Next;
    }
    return Value.substr(0, Cut);
}

size_t EnvironmentNumber(const char* Name, size_t Default) {
    const char* Value = std::getenv(Name);
    return Value && *Value ? static_cast<size_t>(std::strtoull(Value, nullptr, 10)) : Default;
}

} // namespace

namespace {

/// The file kinds of the matrix: those the program reads back, and the older sheet kind.
std::vector<Format> MatrixKinds() {
    std::vector<Format> Kinds;
    for (const Format& Kind : Formats())
        if (!Kind.LoadKeys.empty())
            Kinds.push_back(Kind);
    // The older sheet kind too, read back by the program.
    Kinds.push_back({"XLS", "out.xls", "DestType=Excel\nSheetName=S\n", Formats()[3].LoadKeys});
    return Kinds;
}

/// One pass of the matrix: a file kind unloaded and loaded back (with or without the date formats
/// of a column map), a file kind's quoted header names, or a dialect's SQL script.
struct MatrixPass {
    enum TWhat { File, Headers, Script } What;
    size_t Kind;         // into MatrixKinds(), for File and Headers
    bool Formatted;      // File: the dates in formats of the unload's column map
    const char* Dialect; // Script
};

std::vector<MatrixPass> MatrixPasses() {
    std::vector<MatrixPass> Passes;
    const std::vector<Format> Kinds = MatrixKinds();
    for (const bool Formatted : {false, true})
        for (size_t Kind = 0; Kind < Kinds.size(); ++Kind)
            Passes.push_back({MatrixPass::File, Kind, Formatted, ""});
    // XML and HTML take no such names.
    for (size_t Kind = 0; Kind < Kinds.size(); ++Kind)
        if (std::string(Kinds[Kind].Name) != "XML")
            Passes.push_back({MatrixPass::Headers, Kind, false, ""});
    for (const char* Dialect : {"Oracle", "PostgreSQL", "SQLite"})
        Passes.push_back({MatrixPass::Script, 0, false, Dialect});
    return Passes;
}

std::string MatrixPassName(const MatrixPass& Pass) {
    if (Pass.What == MatrixPass::Script)
        return std::string(Pass.Dialect) + "Script";
    const std::string Kind = MatrixKinds()[Pass.Kind].Name;
    if (Pass.What == MatrixPass::Headers)
        return Kind + "QuotedHeaderNames";
    return Kind + (Pass.Formatted ? "WithDateFormats" : "");
}

void PrintTo(const MatrixPass& Pass, std::ostream* Out) {
    *Out << MatrixPassName(Pass);
}

/// Each pass of the matrix runs (and is timed) on its own, from a source table of its own.
class ValueRoundTripsMatrixTest : public ValueRoundTripsTest,
                                  public ::testing::WithParamInterface<MatrixPass> {
protected:
    /// Creates MSRC with every column kind and fills it with the edge rows and the generated ones;
    /// Source then holds its rows as shown, TextDigests the MD5 of its texts.
    void MakeSource() {
        const size_t Generated = EnvironmentNumber("KESTROVA_ROUNDTRIP_ROWS", 6);
        const size_t Seed = EnvironmentNumber("KESTROVA_ROUNDTRIP_SEED", 64);
        const size_t LongValue = EnvironmentNumber("KESTROVA_ROUNDTRIP_LONG", 4000);
        Columns = "ID NUMBER(10)";
        Shown = "ID";
        std::string Bound = ":ID";
        Fields = "ID#NUMBER(10)##";
        for (const MatrixColumn& Column : MatrixColumns()) {
            Columns += std::string(", ") + Column.Name + " " + Column.Type;
            Shown += std::string(", ") + Column.Shown;
            Bound += std::string(", ") + Column.Bound;
            Fields +=
                std::string("|") + Column.Name + "#" + Column.Type + "#" + Column.LoadFormat + "#";
        }
        DropTable("MSRC");
        Exec("create table {MSRC} (" + Columns + ")");
        TRows Values = EdgeRows();
        std::mt19937_64 Random(Seed);
        for (size_t Index = 0; Index < Generated; ++Index)
            Values.push_back(GeneratedRow(Random, LongValue));
        {
            db::Query Insert(&Conn);
            Insert.SetSQL(Sql("insert into {MSRC} values (" + Bound + ")"));
            for (size_t Row = 0; Row < Values.size(); ++Row) {
                Insert.ParamByName("ID").SetAsString(std::to_string(Row + 1));
                for (size_t Index = 0; Index < MatrixColumns().size(); ++Index)
                    Insert.ParamByName(MatrixColumns()[Index].Name).SetAsString(Values[Row][Index]);
                Insert.Execute();
            }
            if (Conn.InTransaction())
                Conn.Commit();
        }
        Source = Rows("select " + Shown + " from {MSRC} order by ID");
        ASSERT_EQ(Source.size(), Values.size());
        // The texts as another reader must see them: their MD5, "-" for none.
        TextDigests = Rows("select md5(S), md5(W), md5(L) from {MSRC} order by ID");
    }

    /// The texts' digests a reader of the kind must see; a value a format cuts by its limit shows
    /// as "cut" in both (see SheetCellUnits).
    std::string DigestsOf(const std::string& Kind) const {
        std::string Digests;
        for (size_t Row = 0; Row < TextDigests.size(); ++Row) {
            for (size_t Index = 0; Index < TextDigests[Row].size(); ++Index) {
                const std::string& Digest = TextDigests[Row][Index];
                const std::string& Text = Source[Row][Index == 2 ? 4 : Index + 1];
                const bool Cut =
                    (Kind == "XLSX" || Kind == "XLS") && Utf16Units(Text) >= SheetCellUnits - 1;
                Digests += (Index ? "|" : "") + (Digest == "<null>" ? "-"
                                                 : Cut              ? std::string("cut")
                                                                    : Digest);
            }
            Digests += "\n";
        }
        return Digests;
    }

    /// Whether Table holds the source's rows as the source shows them.
    void CompareBack(const std::string& Table, const std::string& Script) {
        const TRows Back = Rows("select " + Shown + " from {" + Table + "} order by ID");
        ASSERT_EQ(Back.size(), Source.size()) << Script;
        for (size_t Row = 0; Row < Source.size(); ++Row)
            for (size_t Index = 1; Index < Source[Row].size(); ++Index)
                EXPECT_EQ(Back[Row][Index], Source[Row][Index])
                    << "row " << Row + 1 << ", column " << MatrixColumns()[Index - 1].Name;
    }

    void FilePass(Format Kind, bool Formatted);
    void HeadersPass(const Format& Kind);
    void ScriptPass(const std::string& Dialect);

    std::string Columns;
    std::string Shown;
    std::string Fields;
    TRows Source;
    TRows TextDigests;
};

} // namespace

// Every column kind through every format the program reads back, with the edge cases above and
// rows generated from a fixed seed: each value loaded back equals the one unloaded. The numbers of
// generated rows and the seed come from KESTROVA_ROUNDTRIP_ROWS and KESTROVA_ROUNDTRIP_SEED (see
// tests/app/README.md for the longer run). Each pass of the matrix is a test of its own.
TEST_P(ValueRoundTripsMatrixTest, RoundTripMatrixOfColumnKindsFormatsAndValues) {
    const MatrixPass& Pass = GetParam();
    if (Pass.What == MatrixPass::Headers) {
        HeadersPass(MatrixKinds()[Pass.Kind]);
        return;
    }
    MakeSource();
    if (HasFatalFailure())
        return;
    if (Pass.What == MatrixPass::File)
        FilePass(MatrixKinds()[Pass.Kind], Pass.Formatted);
    else
        ScriptPass(Pass.Dialect);
}

INSTANTIATE_TEST_SUITE_P(Passes, ValueRoundTripsMatrixTest, ::testing::ValuesIn(MatrixPasses()),
                         [](const ::testing::TestParamInfo<MatrixPass>& Info) {
                             return MatrixPassName(Info.param);
                         });

// The dates once as they are read, once in date formats of the unload's column map (other layouts
// than the source's, every part of the values shown), loaded with the same formats.
void ValueRoundTripsMatrixTest::FilePass(Format Kind, bool Formatted) {
    std::string UnloadFields = "Fields=ID###";
    std::string FormattedFields = "ID#NUMBER(10)##";
    for (const MatrixColumn& Column : MatrixColumns()) {
        const std::string Type = Column.Type;
        const std::string Format = Type == "DATE"           ? "dd/mm/yyyy hh24:mi:ss"
                                   : Type == "TIMESTAMP(6)" ? "dd.mm.yyyy hh24:mi:ss.ffffff"
                                   : Type.find("ZONE") != Type.npos
                                       ? "yyyy-mm-dd hh24:mi:ss.ffffff TZR"
                                       : "";
        UnloadFields += std::string("|") + Column.Name + "##" + Format + "#";
        FormattedFields += std::string("|") + Column.Name + "#" + Column.Type + "#" +
                           (Format.empty() ? Column.LoadFormat : Format.c_str()) + "#";
    }
    SCOPED_TRACE(std::string(Kind.Name) + (Formatted ? " with date formats" : ""));
    if (Formatted)
        Kind.UnloadKeys += UnloadFields + "\n";
    // (A workbook that is there keeps its rows and gets these after them: each pass its file.)
    const std::string Out = Dir.File(std::string(Formatted ? "formatted." : "matrix.") + Kind.File);
    std::string Log;
    ASSERT_EQ(Unload(Kind, "MSRC", Out, &Log), ExitSucceeded) << Log;
    const std::string Peer = PeerDigests(Kind.Name, Out);
    if (!Peer.empty()) {
        EXPECT_EQ(Peer, DigestsOf(Kind.Name))
            << "the texts as python3 reads the " << Kind.Name << " file";
    }
    if (Formatted) {
        // Every date of the file in its column's format.
        const std::string Written = ReadFile(Out);
        EXPECT_EQ(Written.find("9999-12-31 23:59:59"), std::string::npos);
        if (std::string(Kind.Name) != "XLSX" && std::string(Kind.Name) != "XLS") {
            EXPECT_NE(Written.find("31/12/9999 23:59:59"), std::string::npos);
        }
    }
    DropTable("MBACK");
    Exec("create table {MBACK} (" + Columns + ")");
    EXPECT_EQ(Load(Kind, Out, "MBACK", Formatted ? FormattedFields : Fields, &Log), ExitSucceeded)
        << Log;
    const TRows Back = Rows("select " + Shown + " from {MBACK} order by ID");
    ASSERT_EQ(Back.size(), Source.size()) << Log;
    for (size_t Row = 0; Row < Source.size(); ++Row)
        for (size_t Index = 1; Index < Source[Row].size(); ++Index)
            EXPECT_EQ(Back[Row][Index], WithinFormatLimits(Kind.Name, Source[Row][Index]))
                << "row " << Row + 1 << ", column " << MatrixColumns()[Index - 1].Name;
}

// Column names that hold the quote character, an apostrophe and the delimiter come back as
// headers python reads too, and name the columns their values load into.
void ValueRoundTripsMatrixTest::HeadersPass(const Format& Kind) {
    DropTable("HQSRC");
    Exec("create table {HQSRC} (ID NUMBER(10), \"Q\"\"T\" VARCHAR2(40), \"it's, ok\" "
         "VARCHAR2(40))");
    Exec("insert into {HQSRC} values (1, 'a\"b', 'c,d')");
    Exec("insert into {HQSRC} values (2, '{\"x\":1}', null)");
    const std::string Quoted = "ID#NUMBER(10)##|Q\"T#VARCHAR2(40)##|it's, ok#VARCHAR2(40)##";
    const char* const Headers = R"PY(
import csv, json, sys
kind, name = sys.argv[1], sys.argv[2]
if kind == "CSV":
    print(next(csv.reader(open(name, newline="", encoding="utf-8"))))
elif kind == "JSON":
    print(list(json.load(open(name, encoding="utf-8"))["rows"][0]))
elif kind == "XLS":
    import xlrd
    print(xlrd.open_workbook(name).sheet_by_name("S").row_values(0))
else:
    import openpyxl
    print([c.value for c in next(openpyxl.load_workbook(name)["S"].iter_rows())])
)PY";
    SCOPED_TRACE(std::string(Kind.Name) + " with quoted header names");
    const std::string Out = Dir.File(std::string("headers.") + Kind.File);
    std::string Log;
    ASSERT_EQ(Unload(Kind, "HQSRC", Out, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 -c " + ShellQuote(Headers) + " " +
                                      Kind.Name + " " + ShellQuote(Out) + " 2>&1"),
              "['ID', 'Q\"T', \"it's, ok\"]\n");
    DropTable("HQBACK");
    Exec("create table {HQBACK} (ID NUMBER(10), \"Q\"\"T\" VARCHAR2(40), \"it's, ok\" "
         "VARCHAR2(40))");
    EXPECT_EQ(Load(Kind, Out, "HQBACK", Quoted, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Rows("select * from {HQBACK} order by 1"), Rows("select * from {HQSRC} order by 1"));
}

// SQL scripts: Oracle's run back through the stand-in, PostgreSQL's run by psql into a table of
// PostgreSQL's own types in a session of another zone, each read back as the source is; SQLite's
// by python's own module.
void ValueRoundTripsMatrixTest::ScriptPass(const std::string& Dialect) {
    std::string Numbers = "1";
    std::string Names = "ID";
    std::string ScriptFields = "Fields=ID###";
    for (size_t Index = 0; Index < MatrixColumns().size(); ++Index) {
        const MatrixColumn& Column = MatrixColumns()[Index];
        Numbers += "|" + std::to_string(Index + 2);
        Names += std::string("|") + Column.Name;
        const std::string Type = Column.Type;
        const std::string Format = Type == "DATE"           ? "yyyy-mm-dd hh24:mi:ss"
                                   : Type == "TIMESTAMP(6)" ? "yyyy-mm-dd hh24:mi:ss.ffffff"
                                   : Type.find("ZONE") != Type.npos
                                       ? "yyyy-mm-dd hh24:mi:ss.ffffff TZR"
                                       : "";
        ScriptFields += std::string("|") + Column.Name + "##" + Format + "#";
    }
    ScriptFields += "\n";
    if (Dialect == "Oracle") {
        SCOPED_TRACE("Oracle script");
        DropTable("MBACK");
        Exec("create table {MBACK} (" + Columns + ")");
        const std::string Out = Dir.File("matrix.oracle.sql");
        std::string Log;
        ASSERT_EQ(UnloadScript("MSRC", Numbers, Names, "Oracle", Db().User, Sql("{MBACK}"), Out,
                               ScriptFields, &Log),
                  ExitSucceeded)
            << Log;
        // Oracle refuses a text literal of more than 4,000 bytes (ORA-01704).
        EXPECT_LE(LongestLiteral(ReadFile(Out)), 4000u);
        RunScriptBack(Out);
        if (HasFatalFailure())
            return;
        CompareBack("MBACK", ReadFile(Out));
    }
    if (Dialect == "PostgreSQL") {
        SCOPED_TRACE("PostgreSQL script");
        const std::string PgTable = Sql("{PGMBACK}");
        const std::string Qualified = "\"" + Db().User + "\".\"" + PgTable + "\"";
        const std::string Zone = "PGTZ=America/New_York PGOPTIONS='-c search_path=pg_catalog'";
        Psql("-c " + ShellQuote("drop table if exists " + Qualified), Zone);
        ASSERT_EQ(
            Psql("-c " + ShellQuote(
                             "create table " + Qualified +
                             " (\"ID\" int, \"S\" text, \"W\" text, \"C\" char(10), "
                             "\"L\" text, \"N\" numeric, \"F\" float8, \"D\" "
                             "timestamp(0), \"T\" timestamp(6), \"R\" bytea, \"YM\" "
                             "interval year to month, \"DS\" interval, \"Z\" timestamptz, \"LZ\" "
                             "timestamptz)"),
                 Zone),
            "");
        const std::string Out = Dir.File("matrix.postgres.sql");
        std::string Log;
        ASSERT_EQ(UnloadScript("MSRC", Numbers, Names, "PostgreSQL", Db().User, PgTable, Out,
                               ScriptFields, &Log),
                  ExitSucceeded)
            << Log;
        ASSERT_EQ(Psql("-f " + ShellQuote(Out), Zone), "") << ReadFile(Out);
        CompareBack("PGMBACK", ReadFile(Out));
    }
    if (Dialect == "SQLite") {
        // SQLite has no NaN: the row of one is refused with its reason (the dialect's limit), the
        // others run in SQLite and their texts are read there by python's own module.
        SCOPED_TRACE("SQLite script");
        const std::string Out = Dir.File("matrix.sqlite.sql");
        std::string Log;
        EXPECT_EQ(UnloadScript("MSRC", Numbers, Names, "SQLite", "", "T", Out, ScriptFields, &Log),
                  ExitItemsFailed)
            << Log;
        EXPECT_NE(Log.find("The value NaN of column F has no literal in a SQLite script"),
                  std::string::npos)
            << Log;
        const std::string Database = Dir.File("matrix.db");
        std::filesystem::remove(Database);
        testsupport::RunCommand("sqlite3 " + ShellQuote(Database) +
                                " 'create table T (ID integer, S text, W text, C text, L text, N "
                                "numeric, F real, D text, T text, R blob, YM text, DS text, Z "
                                "text, LZ text)'");
        std::string Output;
        ASSERT_EQ(sqlscript::RunSqliteScript(Database, Out, Output), 0) << Output;
        std::string Expected = DigestsOf("SQLite");
        const size_t NaNRow = Expected.find('\n') + 1;
        Expected.erase(NaNRow, Expected.find('\n', NaNRow) + 1 - NaNRow);
        EXPECT_EQ(PeerDigests("SQLite", Database), Expected) << ReadFile(Out);
    }
}

// Auto Detect on a column of zone values takes a format that reads every value with its offset,
// "Z" and a daylight-saving pair of offsets too, in a session whose own zone keeps daylight saving.
TEST_F(ValueRoundTripsTest, AutoDetectReadsEveryZoneValueWithItsOffset) {
    ForkTasks = false;
    testsupport::ScopedEnv Zone("TZ", std::string("America/New_York"));
    testsupport::ScopedEnv PgZone("PGTZ", std::string("America/New_York"));
    // A: offsets after the seconds, as servers write them (fractions of any length or none,
    // offsets of hours alone); B: the ISO form with milliseconds.
    const TRows Values = {{"2024-03-10 12:34:56.123456+02:00", "2024-03-10T12:34:56.123+05:45"},
                          {"2024-03-10 12:34:56Z", "2024-03-10T12:34:56.500-03:30"},
                          {"2024-03-10 12:34:56-04", "1999-12-31T23:59:59.999Z"},
                          {"2024-11-10 12:34:56.5-05", "2024-07-01T00:00:00.001+00:00"}};
    for (const auto& [Kind, File] : CsvAndJsonFiles("zones", {"A", "B"}, Values)) {
        SCOPED_TRACE(File);
        DropTable("ZBACK");
        Exec("create table {ZBACK} (ID NUMBER(10), A TIMESTAMP(6) WITH TIME ZONE, B TIMESTAMP(6) "
             "WITH LOCAL TIME ZONE)");
        std::string Log;
        EXPECT_EQ(Load(Formats()[Kind], File, "ZBACK",
                       "ID#NUMBER(10)##|A#TIMESTAMP(6) WITH TIME ZONE#Auto Detect#|B#TIMESTAMP(6) "
                       "WITH LOCAL TIME ZONE#Auto Detect#",
                       &Log),
                  ExitSucceeded)
            << Log;
        EXPECT_EQ(Rows("select ID, extract(epoch from A), extract(epoch from B) from {ZBACK} "
                       "order by ID"),
                  (TRows{{"1", "1710066896.123456", "1710053396.123"},
                         {"2", "1710074096", "1710086696.5"},
                         {"3", "1710088496", "946684799.999"},
                         {"4", "1731260096.5", "1719792000.001"}}))
            << Log;
    }
}

// A table copied into another keeps each zone column's instants, with the date formats the
// wizard leaves (Auto Detect) and with a format that shows the offset.
TEST_F(ValueRoundTripsTest, TableCopiesKeepTheZoneOfZoneColumns) {
    ForkTasks = false;
    testsupport::ScopedEnv PgZone("PGTZ", std::string("America/New_York"));
    DropTable("ZSRC");
    Exec("create table {ZSRC} (ID NUMBER(10), Z TIMESTAMP(6) WITH TIME ZONE, L TIMESTAMP(6) WITH "
         "LOCAL TIME ZONE)");
    Exec("insert into {ZSRC} values (1, to_timestamp_tz('2024-03-10 12:34:56.123456 +05:45', "
         "'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM'), to_timestamp_tz('2024-03-10 12:34:56.5 -03:30', "
         "'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM'))");
    Exec("insert into {ZSRC} values (2, to_timestamp_tz('1999-12-31 23:59:59.999999 -04:00', "
         "'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM'), to_timestamp_tz('2024-11-10 12:34:56.000000 "
         "-05:00', "
         "'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM'))");
    const std::string Instants =
        "select ID, extract(epoch from Z), extract(epoch from L) from {TABLE} order by ID";
    const auto InstantsOf = [&](const std::string& Table) {
        std::string Text = Instants;
        Text.replace(Text.find("{TABLE}"), 7, "{" + Table + "}");
        return Rows(Text);
    };
    ASSERT_EQ(InstantsOf("ZSRC"), (TRows{{"1", "1710053396.123456", "1710086696.5"},
                                         {"2", "946699199.999999", "1731260096"}}));
    for (const char* Format : {"Auto Detect", "yyyy-mm-dd hh24:mi:ss.ffffff TZR"}) {
        SCOPED_TRACE(Format);
        DropTable("ZDST");
        Exec("create table {ZDST} (ID NUMBER(10), Z TIMESTAMP(6) WITH TIME ZONE, L TIMESTAMP(6) "
             "WITH LOCAL TIME ZONE)");
        const std::string Session = Dir.File("copy.ulq");
        WriteFile(Session, "[Convert]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                           "SourceSchema=" +
                               Db().User + "\nSourceTable=" + Sql("{ZSRC}") +
                               "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{ZDST}") +
                               "\nLoadType=0\nDestFields=ID#NUMBER(10)##|Z#TIMESTAMP(6) WITH TIME "
                               "ZONE#" +
                               Format + "#|L#TIMESTAMP(6) WITH LOCAL TIME ZONE#" + Format + "#\n");
        AddLogonSections(Session);
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        EXPECT_EQ(InstantsOf("ZDST"), InstantsOf("ZSRC")) << Log;
    }
}

// A date format that counts its fraction digits ("ff6") reads and writes six digits: a load, an
// unload to a file and an SQL script run back all keep the microseconds.
TEST_F(ValueRoundTripsTest, DateFormatsThatCountTheirFractionDigits) {
    const std::string Data = Dir.File("counted.csv");
    WriteFile(Data, "ID,T\n1,2024-01-15 10:20:30.123456\n2,1999-12-31 23:59:59.999999\n");
    DropTable("FFSRC");
    Exec("create table {FFSRC} (ID NUMBER(10), T TIMESTAMP(6))");
    std::string Log;
    ASSERT_EQ(Load(Formats()[0], Data, "FFSRC",
                   "ID#NUMBER(10)##|T#TIMESTAMP(6)#yyyy-mm-dd hh24:mi:ss.ff6#", &Log),
              ExitSucceeded)
        << Log;
    const TRows Stored = {{"1", "2024-01-15 10:20:30.123456"}, {"2", "1999-12-31 23:59:59.999999"}};
    const std::string Shown = "select ID, to_char(T, 'YYYY-MM-DD HH24:MI:SS.FF6') from {TABLE} "
                              "order by ID";
    const auto Of = [&](const std::string& Table) {
        std::string Text = Shown;
        Text.replace(Text.find("{TABLE}"), 7, "{" + Table + "}");
        return Rows(Text);
    };
    EXPECT_EQ(Of("FFSRC"), Stored) << Log;

    DropTable("FFBACK");
    Exec("create table {FFBACK} (ID NUMBER(10), T TIMESTAMP(6))");
    const std::string Oracle = Dir.File("counted.sql");
    ASSERT_EQ(UnloadScript("FFSRC", "1|2", "ID|T", "Oracle", Db().User, Sql("{FFBACK}"), Oracle,
                           "Fields=ID###|T##yyyy-mm-dd hh24:mi:ss.ff6#\n", &Log),
              ExitSucceeded)
        << Log;
    // A script writes its time stamps in the full format of its dialect, whatever the map's.
    EXPECT_NE(ReadFile(Oracle).find("'YYYY-MM-DD HH24:MI:SS.FF9'"), std::string::npos)
        << ReadFile(Oracle);
    RunScriptBack(Oracle);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Of("FFBACK"), Stored) << ReadFile(Oracle);
}

// The ISO form the JSON unload writes for a date ("…T12:00:00.000Z", UTC) loads under ISODate
// into DATE and TIMESTAMP columns from JSON and CSV files, with and without the wrapper; a DATE
// rounds the fraction it cannot hold as the server rounds it.
TEST_F(ValueRoundTripsTest, IsoDatesTheJsonUnloadWritesLoadUnderIsoDate) {
    struct TValue {
        std::string Text;
        std::string Stored;
        std::string AsDate;
    };
    const std::vector<TValue> Values = {
        {"2000-01-01T12:00:00.000Z", "2000-01-01 12:00:00", "2000-01-01 12:00:00"},
        {"1999-12-31T23:59:59.999Z", "1999-12-31 23:59:59", "2000-01-01 00:00:00"},
        {"ISODate(\\\"2021-03-04T05:06:07.123Z\\\")", "2021-03-04 05:06:07", "2021-03-04 05:06:07"},
    };
    for (const Format& Kind : {Formats()[0], Formats()[1]}) {
        SCOPED_TRACE(Kind.Name);
        std::string Text = Kind.Name == std::string("CSV") ? "ID,D,T\n" : "{\"rows\": [";
        for (size_t I = 0; I < Values.size(); ++I) {
            std::string Value = Values[I].Text;
            if (Kind.Name == std::string("CSV")) {
                // (CSV holds the wrapper's quotes doubled inside a quoted value.)
                for (size_t At; (At = Value.find("\\\"")) != std::string::npos;)
                    Value.replace(At, 2, "\"\"");
                Text += std::to_string(I + 1) + ",\"" + Value + "\",\"" + Value + "\"\n";
            } else {
                Text += std::string(I ? "," : "") + "{\"ID\": " + std::to_string(I + 1) +
                        ", \"D\": \"" + Value + "\", \"T\": \"" + Value + "\"}";
            }
        }
        if (Kind.Name != std::string("CSV"))
            Text += "]}";
        const std::string Data = Dir.File(std::string("iso.") + Kind.File);
        WriteFile(Data, Text);
        DropTable("ISOIN");
        Exec("create table {ISOIN} (ID NUMBER(10), D DATE, T TIMESTAMP(6))");
        std::string Log;
        ASSERT_EQ(Load(Kind, Data, "ISOIN",
                       "ID#NUMBER(10)##|D#DATE#ISODate#|T#TIMESTAMP(6)#ISODate#", &Log),
                  ExitSucceeded)
            << Log;
        TRows Stored;
        for (size_t I = 0; I < Values.size(); ++I)
            Stored.push_back({std::to_string(I + 1), Values[I].AsDate, Values[I].Stored});
        EXPECT_EQ(Rows("select ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), to_char(T, "
                       "'YYYY-MM-DD HH24:MI:SS') from {ISOIN} order by ID"),
                  Stored)
            << Log;
    }
}

// The date format a column map gives a date column on an unload is the one its values are written
// in, on every file target: a table unloaded and loaded back with the same settings gives the same
// values, and every value of a column has that one shape.
TEST_F(ValueRoundTripsTest, UnloadsWriteDatesInTheFormatOfTheirColumn) {
    DropTable("DFSRC");
    Exec("create table {DFSRC} (ID NUMBER(10), HIRED DATE, T TIMESTAMP(6), Z TIMESTAMP(6) WITH "
         "TIME ZONE)");
    Exec("insert into {DFSRC} values (1, to_date('2019-03-15', 'YYYY-MM-DD'), timestamp "
         "'2019-03-15 09:05:00', to_timestamp_tz('2024-03-10 12:34:56 +05:45', 'YYYY-MM-DD "
         "HH24:MI:SS TZH:TZM'))");
    Exec("insert into {DFSRC} values (2, to_date('1999-12-31', 'YYYY-MM-DD'), timestamp "
         "'1999-12-31 11:59:00.250', to_timestamp_tz('1999-12-31 23:59:59 -03:30', 'YYYY-MM-DD "
         "HH24:MI:SS TZH:TZM'))");
    Exec("insert into {DFSRC} values (3, null, null, null)");
    const std::string Shown = "select ID, to_char(HIRED, 'YYYY-MM-DD HH24:MI:SS'), to_char(T, "
                              "'YYYY-MM-DD HH24:MI:SS.FF6'), extract(epoch from Z) from {TABLE} "
                              "order by ID";
    const auto Of = [&](const std::string& Table) {
        std::string Text = Shown;
        Text.replace(Text.find("{TABLE}"), 7, "{" + Table + "}");
        return Rows(Text);
    };
    struct Case {
        size_t Target;
        std::string Fields;
        /// Texts the file holds, in every row's shape.
        std::vector<std::string> Written;
    };
    const std::vector<Case> Cases = {
        // The window's map of a hire date; minutes on a 12-hour clock.
        {0,
         "ID###|HIRED##dd/mm/yyyy#|T##dd.mm.yyyy hh:mi:ss.fff AM#|Z##yyyy-mm-dd hh24:mi:ss TZR#",
         {"\"15/03/2019\"", "\"31/12/1999\"", "\"15.03.2019 09:05:00.000 AM\"",
          "\"31.12.1999 11:59:00.250 AM\""}},
        {1,
         "ID###|HIRED##dd/mm/yyyy#|T##yyyy-mm-dd hh24:mi:ss.ffffff#|Z##yyyy-mm-dd hh24:mi:ss "
         "TZR#",
         {"\"HIRED\":\"15/03/2019\"", "\"HIRED\":\"31/12/1999\"",
          "\"T\":\"2019-03-15 09:05:00.000000\"", "\"T\":\"1999-12-31 11:59:00.250000\"",
          "\"HIRED\":null"}},
        // The ISO form, a zone's instant in UTC.
        {1,
         "ID###|HIRED##yyyy-mm-dd hh24:mi:ss#|T##ISODate#|Z##ISODate#",
         {"\"HIRED\":\"2019-03-15 00:00:00\"", "\"T\":\"1999-12-31T11:59:00.250Z\"",
          "\"Z\":\"2024-03-10T06:49:56.000Z\""}},
        {2,
         "ID###|HIRED##dd-mon-yyyy#|T##dd.mm.yyyy hh24:mi:ss.ff3#|Z##yyyy-mm-dd hh24:mi:ss TZR#",
         {"<HIRED>15-mar-2019</HIRED>", "<T>31.12.1999 11:59:00.250</T>"}},
        {3,
         "ID###|HIRED##dd.mm.yyyy hh24:mi:ss#|T##dd.mm.yyyy hh24:mi:ss.ffffff#|Z##yyyy-mm-dd "
         "hh24:mi:ss TZR#",
         {"<t>15.03.2019 00:00:00</t>", "<t>31.12.1999 11:59:00.250000</t>"}},
    };
    for (const Case& Item : Cases) {
        Format Kind = Formats()[Item.Target];
        SCOPED_TRACE(Kind.Name);
        Kind.UnloadKeys += "Fields=" + Item.Fields + "\n";
        const std::string Out = Dir.File(std::string("formats.") + Kind.File);
        std::string Log;
        ASSERT_EQ(Unload(Kind, "DFSRC", Out, &Log), ExitSucceeded) << Log;
        const std::string Written = WrittenText(Kind, Out);
        for (const std::string& Text : Item.Written)
            EXPECT_NE(Written.find(Text), std::string::npos) << Text << "\n" << Written;
        if (Item.Fields.find("HIRED##yyyy-mm-dd hh24:mi:ss") == std::string::npos)
            EXPECT_EQ(Written.find("2019-03-15 00:00:00"), std::string::npos) << Written;
        // Loaded back with the same formats.
        DropTable("DFBACK");
        Exec("create table {DFBACK} (ID NUMBER(10), HIRED DATE, T TIMESTAMP(6), Z TIMESTAMP(6) "
             "WITH TIME ZONE)");
        std::string Fields;
        for (const char* Type : {"ID#NUMBER(10)#", "HIRED#DATE#", "T#TIMESTAMP(6)#",
                                 "Z#TIMESTAMP(6) WITH TIME ZONE#"}) {
            const std::string Name = std::string(Type).substr(0, std::string(Type).find('#'));
            const size_t At = Item.Fields.find(Name + "##");
            const std::string Format = Item.Fields.substr(
                At + Name.size() + 2,
                Item.Fields.find('#', At + Name.size() + 2) - At - Name.size() - 2);
            Fields += std::string(Fields.empty() ? "" : "|") + Type + Format + "#";
        }
        ASSERT_EQ(Load(Kind, Out, "DFBACK", Fields, &Log), ExitSucceeded) << Log << Written;
        EXPECT_EQ(Of("DFBACK"), Of("DFSRC")) << Written;
    }
}

// What a column's date format leaves out (a fraction, a zone, the seconds) is left out, as the
// server's TO_CHAR leaves it, and said once per column with the number of values; a format that
// would write what no load reads back (hh without AM or PM, a word the language does not know, a
// zone word on a column without zones) is refused, naming the column and the word, before any file
// is written.
TEST_F(ValueRoundTripsTest, UnloadsRefuseDatesTheirFormatCannotShow) {
    DropTable("DFSRC");
    Exec("create table {DFSRC} (ID NUMBER(10), T TIMESTAMP(6), Z TIMESTAMP(6) WITH TIME ZONE)");
    Exec("insert into {DFSRC} values (1, timestamp '2019-03-15 09:05:00', null)");
    Exec("insert into {DFSRC} values (2, timestamp '2019-03-15 14:30:00', null)");
    Exec("insert into {DFSRC} values (3, timestamp '2019-03-15 09:05:00.5', null)");
    Exec("insert into {DFSRC} values (4, null, to_timestamp_tz('2024-03-10 12:34:56 +05:45', "
         "'YYYY-MM-DD HH24:MI:SS TZH:TZM'))");
    struct Refused {
        std::string Fields;
        std::string Reason;
    };
    const std::vector<Refused> Refusals = {
        {"ID###|T##dd.mm.yyyy hh:mi#|Z###",
         "The date format dd.mm.yyyy hh:mi of column T shows the hour on the 12-hour clock (hh) "
         "without AM or PM"},
        {"ID###|T##dd-mmm-yyyy#|Z###",
         "The date format dd-mmm-yyyy of column T holds the word \"mmm\", which is no word of a "
         "date format"},
        {"ID###|T##yyyy-mm-dd TZH:TZM#|Z###",
         "The date format yyyy-mm-dd TZH:TZM of column T shows a time zone (TZH), which the values "
         "of the column do not have"},
    };
    for (const size_t Target : {0, 1, 3}) {
        Format Kind = Formats()[Target];
        SCOPED_TRACE(Kind.Name);
        const std::string Out = Dir.File(std::string("refused.") + Kind.File);
        for (const Refused& Item : Refusals) {
            Format Refusing = Kind;
            Refusing.UnloadKeys += "Fields=" + Item.Fields + "\n";
            std::string Log;
            EXPECT_NE(Unload(Refusing, "DFSRC", Out, &Log), ExitSucceeded) << Log;
            EXPECT_NE(Log.find(Item.Reason), std::string::npos) << Item.Reason << "\n" << Log;
            EXPECT_FALSE(std::filesystem::exists(Out)) << Item.Fields;
        }

        Kind.UnloadKeys += "Fields=ID###|T##dd.mm.yyyy hh24:mi#|Z##dd.mm.yyyy hh24:mi:ss#\n";
        std::string Log;
        EXPECT_EQ(Unload(Kind, "DFSRC", Out, &Log), ExitSucceeded) << Log;
        for (const std::string Told :
             {"The date format dd.mm.yyyy hh24:mi of column T left out digits of the fraction of a "
              "second of 1 value: they are written as far as the format shows them.",
              "The date format dd.mm.yyyy hh24:mi:ss of column Z left out the time zone of 1 "
              "value: they are written as far as the format shows them."})
            EXPECT_NE(Log.find(Told), std::string::npos) << Told << "\n" << Log;
        // The zone column's time as it was written, in its own zone.
        const std::string Written = WrittenText(Kind, Out);
        for (const char* Shown : {"15.03.2019 09:05", "15.03.2019 14:30", "10.03.2024 12:34:56"})
            EXPECT_NE(Written.find(Shown), std::string::npos) << Shown << "\n" << Written;
        for (const char* Raw : {"09:05:00.5", "+05:45", "2024-03-10"})
            EXPECT_EQ(Written.find(Raw), std::string::npos) << Raw << "\n" << Written;
    }
}

namespace {

/// A date format of the class below: where it may stand (zone words only on zone columns) and on
/// which kinds of column it keeps the whole value, so that a load with it gives the value back.
struct WordFormat {
    std::string Format;
    bool OnDates = true;
    bool WholeDate = false;
    bool WholeTimestamp = false;
    bool WholeZone = false;
};

/// Every word of the date-format language alone (with what it needs to stand: hh its AM, FM and
/// FX a number, TH the number it follows), then words together in the shapes users write.
std::vector<WordFormat> WordFormats() {
    std::vector<WordFormat> Formats;
    for (const std::string& Word : DateFormatWords()) {
        std::string Format = Word;
        if (Word == "HH" || Word == "HH12")
            Format = Word + " AM";
        else if (Word == "FM" || Word == "FX")
            Format = Word + "DD";
        else if (Word == "TH")
            Format = "DDTH";
        Formats.push_back({Format, Word.rfind("TZ", 0) != 0});
        // The names in the other letter cases too.
        if (Word == "MONTH" || Word == "MON" || Word == "DAY" || Word == "DY")
            Formats.push_back({std::string(1, Word[0]) + AsciiLower(Word.substr(1))});
        if (Word == "MONTH" || Word == "MON" || Word == "DAY" || Word == "DY" || Word == "AM" ||
            Word == "B.C.")
            Formats.push_back({AsciiLower(Word)});
    }
    Formats.push_back({"YYYY-MM-DD HH24:MI:SS", true, true});
    Formats.push_back({"dd.mm.syyyy hh:mi:ss am", true, true});
    Formats.push_back({"Day dd Month yyyy\"T\"hh24:mi:ss.ff", true, true, true});
    Formats.push_back({"J SSSSS", true, true});
    Formats.push_back({"yyyy-ddd hh24:mi:ss", true, true});
    Formats.push_back({"yyyy-mm-dd hh24:mi:ss AM", true, true});
    Formats.push_back({"YYYY-MM-DD\"T\"HH24:MI:SS.FF3", true, true});
    Formats.push_back({"dd \"of\" month yyyy", true});
    Formats.push_back({"fmMon ddth, rrrr hh12.mi.ss.ff9 P.M.", true});
    Formats.push_back({"IYYY-IW-D Q WW W CC Y,YYY RM", true});
    Formats.push_back({"DD-MON-RR HH24:MI:SS.FF6 TZR", false, false, false, true});
    Formats.push_back({"YYYY-MM-DD HH24:MI:SS.FF TZH:TZM", false, false, false, true});
    Formats.push_back({"Dy, DD Mon YYYY HH24:MI:SS TZD", false});
    return Formats;
}

/// The rows of a file as python3's own readers see them, header first, every value a text.
TRows FileRowsByPeers(const std::string& Kind, const std::string& File) {
    static const char* const Script = R"PY(
import csv, json, sys
kind, name = sys.argv[1], sys.argv[2]
if kind == "CSV":
    rows = list(csv.reader(open(name, newline="", encoding="utf-8")))
elif kind == "JSON":
    records = json.load(open(name, encoding="utf-8"))["rows"]
    rows = [list(records[0].keys())] + [list(r.values()) for r in records]
elif kind == "XML":
    import xml.etree.ElementTree as ET
    records = list(ET.parse(name).getroot())
    rows = [[f.tag for f in records[0]]] + [[f.text for f in r] for r in records]
elif kind == "HTML":
    rows = html_rows(name)
elif kind == "XLSX":
    import openpyxl
    rows = [list(r) for r in openpyxl.load_workbook(name)["S"].iter_rows(values_only=True)]
else:
    import xlrd
    sheet = xlrd.open_workbook(name).sheet_by_name("S")
    rows = [sheet.row_values(i) for i in range(sheet.nrows)]
def text(v):
    if v is None:
        return ""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)
print(json.dumps([[text(v) for v in r] for r in rows]))
)PY";
    const std::string Out = testsupport::RunCommand(
        "/usr/bin/python3 -c " +
        testsupport::ShellQuoted(std::string(testsupport::PythonHtmlRows) + Script) + " " + Kind +
        " " + testsupport::ShellQuoted(File) + " 2>&1");
    TRows Rows;
    // The script prints one JSON array of arrays of texts; read it back without a JSON library.
    std::vector<std::string>* Row = nullptr;
    for (size_t At = 0; At < Out.size(); ++At) {
        if (Out[At] == '[' && At > 0) {
            Rows.emplace_back();
            Row = &Rows.back();
        } else if (Out[At] == '"' && Row) {
            std::string Value;
            for (++At; At < Out.size() && Out[At] != '"'; ++At) {
                if (Out[At] != '\\') {
                    Value += Out[At];
                    continue;
                }
                const char Escaped = Out[++At];
                if (Escaped == 'u') {
                    const unsigned Code = std::stoul(Out.substr(At + 1, 4), nullptr, 16);
                    At += 4;
                    if (Code < 0x80) {
                        Value += static_cast<char>(Code);
                    } else if (Code < 0x800) {
                        Value += static_cast<char>(0xC0 | (Code >> 6));
                        Value += static_cast<char>(0x80 | (Code & 0x3F));
                    } else {
                        Value += static_cast<char>(0xE0 | (Code >> 12));
                        Value += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
                        Value += static_cast<char>(0x80 | (Code & 0x3F));
                    }
                } else {
                    Value += Escaped == 'n' ? '\n' : Escaped == 't' ? '\t' : Escaped;
                }
            }
            Row->push_back(Value);
        }
    }
    if (Rows.empty())
        ADD_FAILURE() << Out;
    return Rows;
}

/// Every file target of an unload: the ones of Formats() and the older workbook.
std::vector<Format> FileTargets() {
    std::vector<Format> Targets = Formats();
    Targets.push_back({"XLS", "out.xls", "DestType=Excel\nSheetName=S\n",
                       "ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\n"});
    return Targets;
}

class UnloadDateWordsTest : public ValueRoundTripsTest,
                            public ::testing::WithParamInterface<std::string> {};

} // namespace

// The class of the faults above: every word of the date-format language, alone and together, on a
// DATE, a TIMESTAMP(9) and a TIMESTAMP WITH TIME ZONE column, unloaded to each file target, each
// value compared with what the server's to_char writes in the same format; the same format on a
// NUMBER and a VARCHAR2 column is ignored and said so. The formats that keep the whole value load
// their files back with the same settings to the same values.
TEST_P(UnloadDateWordsTest, EveryWordIsWrittenAsTheServerWritesIt) {
    Format Kind;
    for (const Format& Target : FileTargets())
        if (Target.Name == GetParam())
            Kind = Target;
    const std::vector<WordFormat> Words = WordFormats();
    DropTable("WFB");
    Exec("create table {WFB} (ID NUMBER(10), D DATE, T TIMESTAMP(9), Z TIMESTAMP(9) WITH TIME "
         "ZONE, N NUMBER, V VARCHAR2(40))");
    const char* const Values[][6] = {
        {"1", "2019-03-15 13:45:07", "2019-03-15 13:45:07.123456",
         "2019-03-15 13:45:07.123456 +05:45", "20190315", "Smith"},
        {"2", "2000-02-29 00:00:00", "2000-02-29 00:00:00", "2000-02-29 13:05:09.0 +02:00", "0",
         "2019-03-15 13:45:00"},
        {"3", "1999-12-31 23:59:59", "1999-12-31 23:59:59.000001",
         "2019-12-30 23:59:59.999999 -03:30", "-1.5", "not a date"},
        // An offset of nothing: TZD writes what the server writes for it.
        {"4", "2024-06-30 12:00:00", "2024-06-30 12:00:00.5", "2024-06-30 12:00:00.5 +00:00", "1",
         "x"},
    };
    for (const auto& Row : Values)
        Exec(std::string("insert into {WFB} values (") + Row[0] + ", to_date('" + Row[1] +
             "', 'YYYY-MM-DD HH24:MI:SS'), to_timestamp('" + Row[2] +
             "', 'YYYY-MM-DD HH24:MI:SS.FF'), to_timestamp_tz('" + Row[3] +
             "', 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM'), " + Row[4] + ", '" + Row[5] + "')");

    // One column per format and column kind, each holding the base table's values.
    std::string Columns = "ID NUMBER(10)";
    std::string Copied = "ID";
    std::string Fields = "Fields=ID###";
    struct Written {
        std::string Name;
        std::string Source;
        std::string Format;
    };
    std::vector<Written> Expected;
    for (size_t Index = 0; Index < Words.size(); ++Index) {
        const std::string Number = std::to_string(Index);
        for (const auto& [Letter, Type] : std::vector<std::pair<std::string, std::string>>{
                 {"D", "DATE"}, {"T", "TIMESTAMP(9)"}, {"Z", "TIMESTAMP(9) WITH TIME ZONE"}}) {
            if (Letter != "Z" && !Words[Index].OnDates)
                continue;
            Columns += ", " + Letter + Number + " " + Type;
            Copied += ", " + Letter;
            Fields += "|" + Letter + Number + "##" + Words[Index].Format + "#";
            Expected.push_back({Letter + Number, Letter, Words[Index].Format});
        }
    }
    Columns += ", N NUMBER, V VARCHAR2(40)";
    Copied += ", N, V";
    Fields += "|N##dd/mm/yyyy#|V##yyyy-mm-dd#\n";
    DropTable("WF");
    Exec("create table {WF} (" + Columns + ")");
    Exec("insert into {WF} select " + Copied + " from {WFB}");

    Kind.UnloadKeys += Fields;
    const std::string Out = Dir.File(std::string("words.") + Kind.File);
    std::string Log;
    ASSERT_EQ(Unload(Kind, "WF", Out, &Log), ExitSucceeded) << Log;
    for (const char* Column : {"N", "V"})
        EXPECT_NE(Log.find(" of column " + std::string(Column) + " is ignored: " + Column +
                           " is no date or time column"),
                  std::string::npos)
            << Log;
    const TRows File = FileRowsByPeers(Kind.Name, Out);
    const size_t Count = std::size(Values);
    ASSERT_EQ(File.size(), Count + 1) << ReadFile(Out).substr(0, 2000);
    const auto At = [&](const std::string& Name) {
        const auto Found = std::find(File[0].begin(), File[0].end(), Name);
        return static_cast<size_t>(Found - File[0].begin());
    };
    for (const Written& Column : Expected) {
        SCOPED_TRACE(Column.Name + " " + Column.Format);
        const TRows Shown = Rows("select to_char(" + Column.Source + ", '" + Column.Format +
                                 "') from {WFB} order by ID");
        const size_t Position = At(Column.Name);
        ASSERT_LT(Position, File[0].size());
        for (size_t Row = 0; Row < Count; ++Row)
            EXPECT_EQ(File[Row + 1][Position], Shown[Row][0]) << "row " << Row + 1;
    }
    for (size_t Row = 0; Row < Count; ++Row) {
        EXPECT_EQ(File[Row + 1][At("N")], Values[Row][4]);
        EXPECT_EQ(File[Row + 1][At("V")], Values[Row][5]);
    }
    if (Kind.LoadKeys.empty())
        return;

    // The formats that keep the whole value read their file back to the same values.
    std::string Whole = "ID NUMBER(10)";
    std::string WholeCopied = "ID";
    std::string WholeFields = "Fields=ID###";
    std::string LoadFields = "ID#NUMBER(10)##";
    std::string Compared = "ID";
    for (size_t Index = 0; Index < Words.size(); ++Index) {
        const WordFormat& Word = Words[Index];
        for (const auto& [Letter, Type, Kept, Shown] :
             std::vector<std::tuple<std::string, std::string, bool, std::string>>{
                 {"D", "DATE", Word.WholeDate, "SYYYY-MM-DD HH24:MI:SS"},
                 {"T", "TIMESTAMP(9)", Word.WholeTimestamp, "SYYYY-MM-DD HH24:MI:SS.FF6"},
                 {"Z", "TIMESTAMP(9) WITH TIME ZONE", Word.WholeZone,
                  "SYYYY-MM-DD HH24:MI:SS.FF6 TZR"}}) {
            if (!Kept)
                continue;
            const std::string Name = "R" + Letter + std::to_string(Index);
            Whole += ", " + Name + " " + Type;
            WholeCopied += ", " + Letter;
            WholeFields += "|" + Name + "##" + Word.Format + "#";
            LoadFields += "|" + Name + "#" + Type + "#" + Word.Format + "#";
            Compared += ", to_char(" + Name + ", '" + Shown + "')";
        }
    }
    DropTable("WR");
    DropTable("WRB");
    Exec("create table {WR} (" + Whole + ")");
    Exec("create table {WRB} (" + Whole + ")");
    Exec("insert into {WR} select " + WholeCopied + " from {WFB}");
    Format Again = Kind;
    Again.UnloadKeys =
        Kind.UnloadKeys.substr(0, Kind.UnloadKeys.find("Fields=")) + WholeFields + "\n";
    const std::string WholeOut = Dir.File(std::string("whole.") + Kind.File);
    ASSERT_EQ(Unload(Again, "WR", WholeOut, &Log), ExitSucceeded) << Log;
    ASSERT_EQ(Load(Again, WholeOut, "WRB", LoadFields, &Log), ExitSucceeded)
        << Log << ReadFile(WholeOut).substr(0, 3000);
    EXPECT_EQ(Rows("select " + Compared + " from {WRB} order by ID"),
              Rows("select " + Compared + " from {WR} order by ID"));
}

INSTANTIATE_TEST_SUITE_P(FileTargets, UnloadDateWordsTest, ::testing::ValuesIn([] {
                             std::vector<std::string> Names;
                             for (const Format& Target : FileTargets())
                                 Names.push_back(Target.Name);
                             return Names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });

namespace {

/// The ways a load writes its rows: in batches, one statement a row (an upsert on the key), and
/// into an SQL script that is then run.
const std::vector<std::string> LoadMethods = {"Batch", "RowByRow", "SqlFile"};

class LoadDateWordsTest : public ValueRoundTripsTest,
                          public ::testing::WithParamInterface<std::string> {};

/// A word in the cases a user may write it: upper, lower, every other letter upper ("tZr"), and
/// the first letter alone upper ("Tzr").
std::vector<std::string> WordSpellings(const std::string& Word) {
    std::string Lower = AsciiLower(Word);
    std::string Mixed = Lower;
    for (size_t At = 1; At < Mixed.size(); At += 2)
        Mixed[At] = static_cast<char>(std::toupper(static_cast<unsigned char>(Mixed[At])));
    std::string Capital = Lower;
    Capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Capital[0])));
    return {Word, Lower, Mixed, Capital};
}

/// A load's format of a zone column around one word written as Spelling: the zone words in the
/// zone's place, the others after the time (the ordinal after a day).
std::string ZoneLoadFormat(const std::string& Word, const std::string& Spelling) {
    if (Word == "TZR" || Word == "TZD")
        return "dd/mm/yyyy hh24:mi:ss.ff6 " + Spelling;
    if (Word == "TZH")
        return "dd/mm/yyyy hh24:mi:ss.ff6 " + Spelling + ":TZM";
    if (Word == "TZM")
        return "dd/mm/yyyy hh24:mi:ss.ff6 TZH:" + Spelling;
    if (Word == "TH")
        return "dd/mm/yyyy hh24:mi:ss DD" + Spelling;
    return "dd/mm/yyyy hh24:mi:ss " + Spelling;
}

} // namespace

// The class of the fault where a lower-case tzr dropped the zone and stored another instant with
// exit 0: every word of the date-format language, in lower, upper and mixed case, loads the text
// the server writes in its upper-case spelling as that spelling loads it (the same value stored,
// or the same row refused), in batches and row by row.
TEST_P(LoadDateWordsTest, EveryWordLoadsInAnyCaseAsItsUpperCaseSpelling) {
    const std::string Method = GetParam();
    // The words whose format the server reads (a format the server refuses refuses every row of
    // the load, whatever its case): the text it writes in each, in the upper-case spelling.
    std::vector<std::string> Words;
    std::vector<std::string> Texts;
    for (const std::string& Word : DateFormatWords()) {
        const std::string Format = ZoneLoadFormat(Word, Word);
        try {
            const std::string Text =
                Rows("select to_char(to_timestamp_tz('2019-03-15 13:45:07.123456 +05:45', "
                     "'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM'), '" +
                     Format + "') from dual")[0][0];
            Rows("select to_timestamp('" + Text + "', '" + Format + "'), to_timestamp_tz('" + Text +
                 "', '" + Format + "') from dual");
            Words.push_back(Word);
            Texts.push_back(Text);
        } catch (const db::EDatabaseError&) {
            if (Conn.InTransaction())
                Conn.Rollback();
        }
    }
    for (const char* Zone : {"TZR", "TZH", "TZM"})
        ASSERT_NE(std::find(Words.begin(), Words.end(), Zone), Words.end()) << Zone;
    // One row a word, its value in that word's column alone: a refused value refuses its row only.
    std::string Header = "ID";
    std::string Columns = "ID NUMBER(10)";
    std::string Zoned;
    for (size_t Index = 0; Index < Words.size(); ++Index) {
        const std::string Name = "C" + std::to_string(Index);
        Header += "," + Name;
        Columns += ", " + Name + " TIMESTAMP(9) WITH TIME ZONE";
        if (Words[Index] == "TZR" || Words[Index] == "TZH" || Words[Index] == "TZM")
            Zoned += (Zoned.empty() ? "" : ", ") + Name;
    }
    std::string Csv = Header + "\n";
    for (size_t Index = 0; Index < Words.size(); ++Index) {
        Csv += std::to_string(Index + 1);
        for (size_t Column = 0; Column < Words.size(); ++Column)
            Csv += Column == Index ? ",\"" + Texts[Index] + "\"" : std::string(",");
        Csv += "\n";
    }
    const std::string File = Dir.File("words.csv");
    WriteFile(File, Csv);

    TRows UpperStored;
    int UpperExit = 0;
    for (size_t Case = 0; Case < 4; ++Case) {
        std::string Fields = "ID#NUMBER(10)##";
        for (size_t Index = 0; Index < Words.size(); ++Index)
            Fields += "|C" + std::to_string(Index) + "#TIMESTAMP(9) WITH TIME ZONE#" +
                      ZoneLoadFormat(Words[Index], WordSpellings(Words[Index])[Case]) + "#";
        SCOPED_TRACE(Fields);
        DropTable("WL");
        Exec("create table {WL} (" + Columns +
             (Method == "RowByRow" ? ", primary key (ID))" : ")"));
        const std::string Script = Dir.File("words.sql");
        const std::string Keys =
            Method == "Batch"      ? "LoadType=0\nSaveTo=Database Table\n"
            : Method == "RowByRow" ? "LoadType=3\nUpdateKey=ID\nSaveTo=Database Table\n"
                                   : "LoadType=0\nSaveTo=SQL File\nSaveToSqlFile=" + Script + "\n";
        XmlDocCacheClear();
        const std::string Session =
            SaveAgain("words.ldr", "[Load]\n" + Formats()[0].LoadKeys + Keys +
                                       "DestType=Table\nSourceStoreType=File\nSourceFile=" + File +
                                       "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{WL}") +
                                       "\nDestFields=" + Fields + "\nErrorsToAllow=1000\n");
        std::string Log;
        const int Exit = RunTask(Session, &Log);
        if (Method == "SqlFile") {
            // The script is the load: run, it fills the table as the spelling's load would.
            db::Script Runner(&Conn);
            Runner.SetSQL(ReadFile(Script));
            try {
                Runner.Execute();
            } catch (const db::EDatabaseError& Error) {
                Log += std::string("\nThe script stopped: ") + Error.what();
            }
            if (Conn.InTransaction())
                Conn.Commit();
        }
        const TRows Stored = Rows("select * from {WL} order by ID");
        if (Case == 0) {
            UpperStored = Stored;
            UpperExit = Exit;
            // The zone words keep the zone: the instant the text names.
            EXPECT_EQ(Rows("select count(*) from {WL} where extract(epoch from coalesce(" + Zoned +
                           ")) = extract(epoch from to_timestamp_tz('2019-03-15 13:45:07.123456 "
                           "+05:45', 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM'))"),
                      (TRows{{"3"}}))
                << Log;
            continue;
        }
        EXPECT_EQ(Exit, UpperExit) << Log;
        EXPECT_EQ(Stored, UpperStored) << Log;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, LoadDateWordsTest, ::testing::ValuesIn(LoadMethods),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });

// An interval's text loads as Oracle reads it, its sign the whole value's, whichever form it is
// written in (Oracle's, TO_CHAR's, ISO's), and a text that is no interval of the column's kind is
// refused with Oracle's reason (issue 109); what the table holds unloads in Oracle's form.
TEST_F(ValueRoundTripsTest, IntervalTextsLoadWithTheirSignForTheWholeValue) {
    ForkTasks = false;
    const std::string File = Dir.File("intervals.csv");
    WriteFile(File, "ID,DS,YM\n"
                    "1,-1 02:03:04.5,-1-2\n"
                    "2,-0 02:00:00,+00-11\n"
                    "3,+01 02:03:04.500000,P1Y2M\n"
                    "4,-P1DT2H3M4.5S,-0-1\n"
                    "5,1 24:00:00,1-2\n"
                    "6,3 04:05:06,1 02:03:04\n");
    DropTable("IVBACK");
    Exec("create table {IVBACK} (ID NUMBER(10), DS INTERVAL DAY(2) TO SECOND(6), "
         "YM INTERVAL YEAR(2) TO MONTH)");
    std::string Log;
    EXPECT_NE(Load(Formats()[0], File, "IVBACK",
                   "ID#NUMBER(10)##|DS#INTERVAL DAY(2) TO SECOND(6)##|YM#INTERVAL YEAR(2) TO "
                   "MONTH##",
                   &Log),
              ExitSucceeded)
        << Log;
    EXPECT_NE(Log.find("ORA-01850"), std::string::npos) << Log;
    EXPECT_NE(Log.find("ORA-01867"), std::string::npos) << Log;
    EXPECT_EQ(Rows("select ID, to_char(DS), to_char(YM) from {IVBACK} order by ID"),
              (TRows{{"1", "-01 02:03:04.500000", "-01-02"},
                     {"2", "-00 02:00:00.000000", "+00-11"},
                     {"3", "+01 02:03:04.500000", "+01-02"},
                     {"4", "-01 02:03:04.500000", "-00-01"}}));
    // The unload writes what TO_CHAR writes.
    const std::string Out = Dir.File("intervals.out.csv");
    ASSERT_EQ(Unload(Formats()[0], "IVBACK", Out, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(ReadFile(Out),
              "\"ID\",\"DS\",\"YM\"\r\n\"1\",\"-01 02:03:04.500000\",\"-01-02\"\r\n"
              "\"2\",\"-00 02:00:00.000000\",\"+00-11\"\r\n\"3\",\"+01 "
              "02:03:04.500000\",\"+01-02\"\r\n\"4\",\"-01 02:03:04.500000\",\"-00-01\"\r\n");
}

// An interval of days and time is written with the fraction digits its type declares (SECOND(3)
// three, SECOND(0) none), as Oracle shows such a column, by every file writer and both script
// kinds, and reads back to the same value.
TEST_F(ValueRoundTripsTest, IntervalsAreWrittenWithTheirDeclaredFraction) {
    DropTable("IVFR");
    Exec("create table {IVFR} (ID NUMBER(10), DS INTERVAL DAY(3) TO SECOND(3), D0 INTERVAL "
         "DAY(2) TO SECOND(0))");
    Exec("insert into {IVFR} values (1, interval '1 02:03:04.5' day to second, interval "
         "'-1 02:03:04' day to second)");
    Exec("insert into {IVFR} values (2, interval '-123 00:00:00.123' day(3) to second, "
         "interval '0 00:00:01' day to second)");
    const TRows Stored = Rows("select ID, DS, D0 from {IVFR} order by ID");
    ASSERT_EQ(Stored, (TRows{{"1", "+01 02:03:04.500", "-01 02:03:04"},
                             {"2", "-123 00:00:00.123", "+00 00:00:01"}}));
    const char* const Shown[] = {"+01 02:03:04.500", "-01 02:03:04", "-123 00:00:00.123",
                                 "+00 00:00:01"};
    std::string Log;
    for (const Format& Kind : FileTargets()) {
        SCOPED_TRACE(Kind.Name);
        const std::string Out = Dir.File(std::string("intervals.") + Kind.File);
        ASSERT_EQ(Unload(Kind, "IVFR", Out, &Log), ExitSucceeded) << Log;
        const TRows File = FileRowsByPeers(Kind.Name, Out);
        ASSERT_EQ(File.size(), 3u);
        EXPECT_EQ(File[1][1], Shown[0]);
        EXPECT_EQ(File[1][2], Shown[1]);
        EXPECT_EQ(File[2][1], Shown[2]);
        EXPECT_EQ(File[2][2], Shown[3]);
        if (Kind.LoadKeys.empty())
            continue;
        DropTable("IVFRB");
        Exec("create table {IVFRB} (ID NUMBER(10), DS INTERVAL DAY(3) TO SECOND(3), D0 INTERVAL "
             "DAY(2) TO SECOND(0))");
        ASSERT_EQ(Load(Kind, Out, "IVFRB",
                       "ID#NUMBER(10)##|DS#INTERVAL DAY(3) TO SECOND(3)##|D0#INTERVAL DAY(2) TO "
                       "SECOND(0)##",
                       &Log),
                  ExitSucceeded)
            << Log;
        EXPECT_EQ(Rows("select ID, DS, D0 from {IVFRB} order by ID"), Stored);
    }

    // Both script kinds: Oracle's run back through the stand-in, PostgreSQL's by psql.
    DropTable("IVFRB");
    Exec("create table {IVFRB} (ID NUMBER(10), DS INTERVAL DAY(3) TO SECOND(3), D0 INTERVAL "
         "DAY(2) TO SECOND(0))");
    const std::string Oracle = Dir.File("intervals.oracle.sql");
    ASSERT_EQ(UnloadScript("IVFR", "1|2|3", "ID|DS|D0", "Oracle", Db().User, Sql("{IVFRB}"), Oracle,
                           "", &Log),
              ExitSucceeded)
        << Log;
    for (const char* Text : Shown)
        EXPECT_NE(ReadFile(Oracle).find(std::string("'") + Text + "'"), std::string::npos)
            << Text << "\n"
            << ReadFile(Oracle);
    RunScriptBack(Oracle);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Rows("select ID, DS, D0 from {IVFRB} order by ID"), Stored);

    const std::string PgTable = Sql("{PGIVFRB}");
    const std::string Plain = "PGOPTIONS='-c search_path=pg_catalog'";
    const std::string Qualified = "\"" + Db().User + "\".\"" + PgTable + "\"";
    Psql("-c " + ShellQuote("drop table if exists " + Qualified), Plain);
    Psql("-c " + ShellQuote("create table " + Qualified +
                            " (\"ID\" int, \"DS\" interval day to second(3), \"D0\" interval day "
                            "to second(0))"),
         Plain);
    const std::string Postgres = Dir.File("intervals.postgres.sql");
    ASSERT_EQ(UnloadScript("IVFR", "1|2|3", "ID|DS|D0", "PostgreSQL", Db().User, PgTable, Postgres,
                           "", &Log),
              ExitSucceeded)
        << Log;
    EXPECT_EQ(Psql("-f " + ShellQuote(Postgres), Plain), "") << ReadFile(Postgres);
    EXPECT_EQ(
        Psql("-c " + ShellQuote("select \"ID\", \"DS\", \"D0\" from " + Qualified + " order by 1"),
             Plain),
        "1|1 day 02:03:04.5|-1 days -02:03:04\n2|-123 days -00:00:00.123|00:00:01\n")
        << ReadFile(Postgres);
}

namespace {

struct IntervalRefusalCase {
    const char* Label;
    /// The file's row of ID, D1 (a DATE), DS, YM and D2 (a DATE).
    const char* Row;
    /// What the log says of the row: the column at fault, its value and the server's reason.
    const char* Named;
    /// A column the log does not name: its value reads.
    const char* NotNamed = "Column D1";
    /// The types of DS and YM.
    const char* DayToSecond = "INTERVAL DAY(2) TO SECOND(6)";
    const char* YearToMonth = "INTERVAL YEAR(2) TO MONTH";
};

const IntervalRefusalCase IntervalRefusalCases[] = {
    {"NoDayToSecond", "2,2024-01-02,3 04:05:06 junk,1-2,2024-02-03",
     "Column DS: the interval '3 04:05:06 junk': ORA-01867"},
    {"HourPastTheDay", "2,2024-01-02,1 24:00:00,1-2,2024-02-03",
     "Column DS: the interval '1 24:00:00': ORA-01850"},
    {"MonthPastTheYear", "2,2024-01-02,1 02:00:00,1-12,2024-02-03",
     "Column YM: the interval '1-12': ORA-01843"},
    {"IsoCutShort", "2,2024-01-02,P1D,P1YT,2024-02-03",
     "Column YM: the interval 'P1YT': ORA-01867"},
    {"YearsInADayToSecond", "2,2024-01-02,P1Y,P1Y2M3D,2024-02-03",
     "Column DS: the interval 'P1Y': ORA-01867"},
    {"LeadingFieldPastNineDigits", "2,2024-01-02,1234567890 00:00:00,1-2,2024-02-03",
     "Column DS: the interval '1234567890 00:00:00': ORA-01873"},
    // Each reader names its own column's fault, and only those.
    {"DateAndIntervalAtFault", "2,2024-01-02x,3 04:05:06 junk,1-2,2024-02-03",
     "Column D1: the date '2024-01-02x' does not match the date format yyyy-mm-dd; Column DS: "
     "the interval '3 04:05:06 junk': ORA-018",
     "Column YM"},
    {"DateAtFault", "2,2024-01-02,1 02:03:04,1-2,2024-02-03x",
     "Column D2: the date '2024-02-03x' does not match the date format yyyy-mm-dd: ORA-018",
     "Column DS"},
    // Within what the text may say, past the column's leading digits (with the fraction rounded
    // to the column's digits, -999 23:59:59.9999 is minus 1000 days): the server names the column.
    {"DaysPastTheColumnsDigits", "2,2024-01-02,1000 00:00:00,1-2,2024-02-03",
     "ORA-01873: the leading precision of the interval is too small (column DS holds 3 digits of "
     "days, the value has 1000)",
     "Column D1", "INTERVAL DAY(3) TO SECOND(3)"},
    {"DaysPastFourDigits", "2,2024-01-02,12345 00:00:00,1-2,2024-02-03",
     "ORA-01873: the leading precision of the interval is too small (column DS holds 4 digits of "
     "days, the value has 12345)",
     "Column D1", "INTERVAL DAY(4) TO SECOND(6)"},
    {"DaysPastTheDefaultTwoDigits", "2,2024-01-02,-100 00:00:00,1-2,2024-02-03",
     "ORA-01873: the leading precision of the interval is too small (column DS holds 2 digits of "
     "days, the value has 100)"},
    {"RoundedPastTheColumnsDigits", "2,2024-01-02,-999 23:59:59.9999,1-2,2024-02-03",
     "ORA-01873: the leading precision of the interval is too small (column DS holds 3 digits of "
     "days, the value has 1000)",
     "Column D1", "INTERVAL DAY(3) TO SECOND(3)"},
    {"YearsPastTheColumnsDigits", "2,2024-01-02,1 02:00:00,1000-0,2024-02-03",
     "ORA-01873: the leading precision of the interval is too small (column YM holds 3 digits of "
     "years, the value has 1000)",
     "Column D1", "INTERVAL DAY(2) TO SECOND(6)", "INTERVAL YEAR(3) TO MONTH"},
};

class IntervalRefusalTest : public ValueRoundTripsTest,
                            public ::testing::WithParamInterface<IntervalRefusalCase> {};

} // namespace

// A row the server refuses for its interval names the interval column and its value, not the
// date columns beside it that read well (issue 109).
TEST_P(IntervalRefusalTest, NamesTheIntervalColumnAtFault) {
    const std::string File = Dir.File("interval_fault.csv");
    WriteFile(File, std::string("ID,D1,DS,YM,D2\n1,2024-01-02,1 02:00:00,1-2,2024-02-03\n") +
                        GetParam().Row + "\n");
    DropTable("IVFAULT");
    const std::string DS = GetParam().DayToSecond, YM = GetParam().YearToMonth;
    Exec("create table {IVFAULT} (ID NUMBER(10), D1 DATE, DS " + DS + ", YM " + YM + ", D2 DATE)");
    std::string Log;
    EXPECT_NE(Load(Formats()[0], File, "IVFAULT",
                   "ID#NUMBER(10)##|D1#DATE#yyyy-mm-dd#|DS#" + DS + "##|YM#" + YM +
                       "##|D2#DATE#yyyy-mm-dd#",
                   &Log),
              ExitSucceeded);
    EXPECT_NE(Log.find(std::string("record 2, ") + GetParam().Named), std::string::npos) << Log;
    EXPECT_EQ(Log.find(GetParam().NotNamed), std::string::npos) << Log;
    EXPECT_EQ(Psql("-c " + ShellQuote("select string_agg(\"ID\"::text, ',') from \"" + Db().User +
                                      "\".\"" + Sql("{IVFAULT}") + "\"")),
              "1\n");
}

INSTANTIATE_TEST_SUITE_P(Rows, IntervalRefusalTest, ::testing::ValuesIn(IntervalRefusalCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// A value past NUMBER's range (10^126 and more in magnitude) is refused as Oracle refuses it
// (ORA-01426), in the load as in a statement: the log names the column and the row, the bad-row
// file keeps the row whole, and the table holds the other rows as psql reads them (issue 108).
TEST_F(ValueRoundTripsTest, ANumberPastOraclesRangeIsRefusedNamingItsColumn) {
    const std::string File = Dir.File("huge_numbers.csv");
    const std::string Huge(4000, '9');
    // A text column beside takes such a value as written; a tab before one is no part of it.
    WriteFile(File, "ID,N,F,T\n1,12.5,1.5,10e125\n2," + Huge +
                        ",1,\n3,-1e126,2,10e125\n4,9.9e125,3,\n5,4," + std::string(130, '1') +
                        ",10e125\n6,\t1e126,1,10e125\n");
    DropTable("NUMLOAD");
    Exec("create table {NUMLOAD} (ID NUMBER(10), N NUMBER, F FLOAT, T VARCHAR2(300))");
    const std::string BadFile = (Home.DataHome() / "Kestrova" / "huge_numbers_bad.txt").string();
    std::filesystem::remove(BadFile);
    std::string Log;
    const std::string Fields = "ID#NUMBER(10)##|N#NUMBER##|F#FLOAT##|T#VARCHAR2(300)##";
    EXPECT_NE(Load(Formats()[0], File, "NUMLOAD", Fields, &Log), ExitSucceeded);
    EXPECT_EQ(Log.find("Column T"), std::string::npos) << Log.substr(0, 4000);
    for (const char* Named :
         {"record 2, Column N: the number '999",
          "record 3, Column N: the number "
          "'-1e126' is past the range",
          "record 5, Column F: the number '111", "record 6, Column N: the number"}) {
        const size_t At = Log.find(Named);
        EXPECT_NE(At, std::string::npos) << Named << "\n" << Log.substr(0, 4000);
        if (At != std::string::npos)
            EXPECT_NE(Log.find("ORA-01426: numeric overflow", At), std::string::npos);
    }
    EXPECT_EQ(ReadFile(BadFile), "ID,N,F,T\n2," + Huge + ",1,\n3,-1e126,2,10e125\n5,4," +
                                     std::string(130, '1') + ",10e125\n6,\t1e126,1,10e125\n");
    EXPECT_EQ(Psql("-c " + ShellQuote("select \"ID\" || '|' || \"N\" || '|' || \"F\" from \"" +
                                      Db().User + "\".\"" + Sql("{NUMLOAD}") + "\" order by 1")),
              "1|12.5|1.5\n4|99" + std::string(124, '0') + "|3\n");

    // An element's line breaks and indent around the number are no part of it either.
    const std::string Xml = Dir.File("huge_numbers.xml");
    WriteFile(Xml, "<R><Row><ID>7</ID><N>\n  1E+130 </N><F>1</F><T>1E+130</T></Row></R>\n");
    Log.clear();
    EXPECT_NE(Load(Formats()[2], Xml, "NUMLOAD", Fields, &Log), ExitSucceeded);
    EXPECT_NE(Log.find("record 1, Column N: the number"), std::string::npos) << Log;
    EXPECT_EQ(Log.find("Column T"), std::string::npos) << Log;
}

namespace {

class ZonedColumnTargetTest : public ValueRoundTripsTest,
                              public ::testing::WithParamInterface<std::string> {
protected:
    /// psql's text of the zone column of table Name, a row a line as "ID|Z".
    std::string StoredZones(const std::string& Name) {
        return Psql("-c " + ShellQuote("select \"ID\" || '|' || \"Z\"::text from \"" + Db().User +
                                       "\".\"" + Sql("{" + Name + "}") + "\" order by 1"));
    }
    void MakeTable(const std::string& Name) {
        DropTable(Name);
        Exec("create table {" + Name + "} (ID NUMBER(10), Z TIMESTAMP(6) WITH TIME ZONE)");
    }
};

} // namespace

// A TIMESTAMP WITH TIME ZONE column loaded from a file keeps each value's written time and zone,
// an offset or a region (it kept the instant alone, so that every unload wrote +00): each file
// target writes them so that an independent reader reads them back, in the server's form without
// a date format and in the format given with one, and loads back to the same values; an Oracle
// script inserts them back.
TEST_P(ZonedColumnTargetTest, KeepsEachValuesWrittenTimeAndZone) {
    const std::string File = Dir.File("zones.csv");
    WriteFile(File, "ID,Z\n"
                    "1,2024-06-01 12:00:00.25 +05:30\n"
                    "2,2024-01-31 23:00:00.0 -03:00\n"
                    "3,2024-06-01 12:00:00.0 Europe/Paris\n"
                    "4,1999-12-31 23:59:59.999999 America/New_York\n");
    const std::string Stored = "1|2024-06-01 12:00:00.250000 +05:30\n"
                               "2|2024-01-31 23:00:00.000000 -03:00\n"
                               "3|2024-06-01 12:00:00.000000 Europe/Paris\n"
                               "4|1999-12-31 23:59:59.999999 America/New_York\n";
    const std::string Fields = "ID#NUMBER(10)##|Z#TIMESTAMP(6) WITH TIME ZONE#";
    MakeTable("ZTSRC");
    std::string Log;
    ASSERT_EQ(Load(Formats()[0], File, "ZTSRC", Fields + "yyyy-mm-dd hh24:mi:ss.ff TZR#", &Log),
              ExitSucceeded)
        << Log;
    ASSERT_EQ(StoredZones("ZTSRC"), Stored);

    MakeTable("ZTBACK");
    if (GetParam() == "OracleScript") {
        const std::string Out = Dir.File("zones.sql");
        ASSERT_EQ(UnloadScript("ZTSRC", "1|2", "ID|Z", "Oracle", Db().User, Sql("{ZTBACK}"), Out,
                               "", &Log),
                  ExitSucceeded)
            << Log;
        RunScriptBack(Out);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(StoredZones("ZTBACK"), Stored) << ReadFile(Out);
        return;
    }
    if (GetParam() == "PostgreSQLScriptOfUtc") {
        // UTC and GMT are at offset zero at every date: the script writes them as +00:00, which
        // psql reads with the server's own functions (the region's name failed the script).
        const std::string UtcFile = Dir.File("utc.csv");
        WriteFile(UtcFile, "ID,Z\n5,2024-06-15 12:00:00.0 UTC\n6,2024-01-15 12:00:00.5 gmt\n");
        MakeTable("ZTUTC");
        ASSERT_EQ(
            Load(Formats()[0], UtcFile, "ZTUTC", Fields + "yyyy-mm-dd hh24:mi:ss.ff TZR#", &Log),
            ExitSucceeded)
            << Log;
        const std::string Out = Dir.File("utc.pg.sql");
        ASSERT_EQ(UnloadScript("ZTUTC", "1|2", "ID|Z", "PostgreSQL", "", "pgutc", Out, "", &Log),
                  ExitSucceeded)
            << Log;
        EXPECT_EQ(
            Psql("-c " +
                 ShellQuote("set search_path = pg_catalog; create temp table pgutc (\"ID\" "
                            "numeric, \"Z\" timestamptz)") +
                 " -f " + ShellQuote(Out) + " -c " +
                 ShellQuote(
                     "set timezone = 'UTC'; select \"ID\" || '|' || \"Z\" from pgutc order by 1")),
            "5|2024-06-15 12:00:00+00\n6|2024-01-15 12:00:00.5+00\n")
            << ReadFile(Out);
        DropTable("ZTUTC");
        return;
    }
    if (GetParam() == "PostgreSQLScript") {
        // PostgreSQL's literal reads a zone as hours and minutes: a region's row is refused.
        const std::string Out = Dir.File("zones.pg.sql");
        EXPECT_EQ(UnloadScript("ZTSRC", "1|2", "ID|Z", "PostgreSQL", "", "T", Out, "", &Log),
                  ExitItemsFailed)
            << Log;
        for (const char* Region : {"Europe/Paris", "America/New_York"})
            EXPECT_NE(Log.find(std::string(" holds the time zone region ") + Region +
                               ", which the date literal of a PostgreSQL script does not keep"),
                      std::string::npos)
                << Log;
        const std::string Script = ReadFile(Out);
        EXPECT_NE(Script.find("'2024-06-01 12:00:00.250000 +05:30'"), std::string::npos) << Script;
        EXPECT_EQ(Script.find("Europe/Paris"), std::string::npos) << Script;
        return;
    }
    Format Kind;
    for (const Format& Target : FileTargets())
        if (Target.Name == GetParam())
            Kind = Target;
    const std::string Out = Dir.File(std::string("zones.") + Kind.File);
    ASSERT_EQ(Unload(Kind, "ZTSRC", Out, &Log), ExitSucceeded) << Log;
    TRows Read = FileRowsByPeers(Kind.Name, Out);
    EXPECT_EQ(Read, (TRows{{"ID", "Z"},
                           {"1", "2024-06-01 12:00:00.250000+05:30"},
                           {"2", "2024-01-31 23:00:00.000000-03:00"},
                           {"3", "2024-06-01 12:00:00.000000 Europe/Paris"},
                           {"4", "1999-12-31 23:59:59.999999 America/New_York"}}));

    const std::string Shown = "yyyy-mm-dd hh24:mi:ss.ff6 TZR";
    Kind.UnloadKeys += "Fields=ID###|Z##" + Shown + "#\n";
    const std::string Formatted = Dir.File(std::string("formatted.") + Kind.File);
    ASSERT_EQ(Unload(Kind, "ZTSRC", Formatted, &Log), ExitSucceeded) << Log;
    Read = FileRowsByPeers(Kind.Name, Formatted);
    TRows Expected = {{"ID", "Z"}};
    std::istringstream Lines(Stored);
    for (std::string Line; std::getline(Lines, Line);)
        Expected.push_back({Line.substr(0, 1), Line.substr(2)});
    EXPECT_EQ(Read, Expected);
    if (Kind.LoadKeys.empty())
        return;
    ASSERT_EQ(Load(Kind, Formatted, "ZTBACK", Fields + Shown + "#", &Log), ExitSucceeded) << Log;
    EXPECT_EQ(StoredZones("ZTBACK"), Stored);
}

INSTANTIATE_TEST_SUITE_P(Targets, ZonedColumnTargetTest, ::testing::ValuesIn([] {
                             std::vector<std::string> Names;
                             for (const Format& Target : FileTargets())
                                 Names.push_back(Target.Name);
                             Names.push_back("OracleScript");
                             Names.push_back("PostgreSQLScript");
                             Names.push_back("PostgreSQLScriptOfUtc");
                             return Names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });
