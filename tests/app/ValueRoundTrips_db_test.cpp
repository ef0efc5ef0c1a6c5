// Guards values that must survive a round trip through the program's own files, run by the built
// KestrovaCmd against the stand-in: a table unloaded to each text format and sheets, then loaded
// back from that file (an SQL script run back) into a table of the same types, compared value by
// value. Dates before the year 1 keep their era; NaN and the infinities of floating-point columns
// come back as they were, while other numeric columns still refuse them with their reason.
#include "files/xml/UXmlDocCache.h"
#include "platform/db/Script.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

class ValueRoundTripsTest : public sessioncmd::SessionCmdTest {
protected:
    /// Unloads table Source to File with the format's keys; gives the exit status, the log in *Log.
    int Unload(const Format& Kind, const std::string& Source, const std::string& File,
               std::string* Log) {
        XmlDocCacheClear();
        const std::string Session =
            SaveAgain("unload.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                                    "SourceSchema=" +
                                        Db().User + "\nSourceTable=" + Sql("{" + Source + "}") +
                                        "\nDestFile=" + File + "\n" + Kind.UnloadKeys);
        return RunCmd(Session, Log);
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
        return RunCmd(Session, Log);
    }

    static void XmlDocCacheClear() { TXmlDocCache::Clear(); }

    /// Table BCSRC of the dates written as the signed year format writes them, one a row.
    void CreateDatesTable(const std::vector<std::string>& Dates) {
        DropTable("BCSRC");
        Exec("create table {BCSRC} (ID NUMBER(10), D DATE)");
        for (size_t Index = 0; Index < Dates.size(); ++Index)
            Exec("insert into {BCSRC} values (" + std::to_string(Index + 1) + ", to_date('" +
                 Dates[Index] + "', 'SYYYY-MM-DD HH24:MI:SS'))");
    }
};

// 4712 BC, 44 BC, 1 BC (Oracle counts no year 0: -0001 is 1 BC), 1 AD, the day before the sheets'
// first date and the last date. "1899-12-31 00:00:00" itself is one of the zero dates that a load
// stores as NULL, hence the time of day.
const std::vector<std::string> Dates = {"-4712-01-01 00:00:00", "-0044-03-15 12:30:00",
                                        "-0001-12-31 23:59:59", "0001-01-01 00:00:00",
                                        "1899-12-31 12:00:00",  "9999-12-31 23:59:59"};

} // namespace

TEST_F(ValueRoundTripsTest, DatesBeforeTheYearOneKeepTheirEraInEveryFormat) {
    CreateDatesTable(Dates);
    const TRows Source = Rows("select ID, D from {BCSRC} order by ID");
    ASSERT_EQ(Source.size(), Dates.size());
    ASSERT_EQ(Source[1][1], "0044-03-15 12:30:00 BC") << "the stand-in's text of 44 BC";

    const std::string Fields = "ID#NUMBER(10)##|D#DATE#yyyy-mm-dd hh24:mi:ss#";
    for (const Format& Kind : Formats()) {
        SCOPED_TRACE(Kind.Name);
        const std::string Out = Dir.File(Kind.File);
        std::string Log;
        ASSERT_EQ(Unload(Kind, "BCSRC", Out, &Log), ExitSucceeded) << Log;
        // Every date is written signed, as the signed year format writes it; a sheet holds it
        // as the text of its cell.
        const std::string Written =
            std::string(Kind.Name) != "XLSX"
                ? ReadFile(Out)
                : testsupport::RunCommand("python3 -c 'import sys, zipfile; "
                                          "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("
                                          "\"xl/worksheets/sheet1.xml\").decode())' " +
                                          ShellQuote(Out));
        for (const std::string& Date : Dates)
            EXPECT_NE(Written.find(std::string(Kind.Name) != "XLSX" ? Date : "<t>" + Date + "</t>"),
                      std::string::npos)
                << Date << "\n"
                << Written;
        if (Kind.LoadKeys.empty())
            continue;
        DropTable("BCBACK");
        Exec("create table {BCBACK} (ID NUMBER(10), D DATE)");
        ASSERT_EQ(Load(Kind, Out, "BCBACK", Fields, &Log), ExitSucceeded) << Log;
        EXPECT_EQ(Rows("select ID, D from {BCBACK} order by ID"), Source) << Written;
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
        return RunCmd(Session, Log);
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
    const TRows Source = Rows("select ID, X, F from {FLSRC} order by ID");
    ASSERT_EQ(Source[0][1], "NaN");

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
             {"\"4\",\"1.5\",\"Infinity\",\"NaN\"", "\"5\",\"1.5\",\"2.5\",\"-Inf\"",
              "\"6\",\"infinite\",\"2.5\",\"6\""})
            EXPECT_NE(Bad.find(Row), std::string::npos) << Row << "\n" << Bad;
        for (const char* Reason : {"line 5, record 4, Column N: 'NaN' is not a valid number",
                                   "line 6, record 5, Column N: '-Inf' is not a valid number",
                                   "line 7, record 6, Column X: 'infinite' is not a valid number"})
            EXPECT_NE(Log.find(Reason), std::string::npos) << Reason << "\n" << Log;
    }
}
