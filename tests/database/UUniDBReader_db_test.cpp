// Guards the database source against the stand-in: value texts (nulls, dates, numbers, binaries),
// previews, queries and scripts, counts, positioning, failing SQL, and unloads through the engine
// with large objects written to separate files.
#include "database/readwrite/UUniDBReader.h"

#include "core/model/UBlobUnloadOptions.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "database/readwrite/UDBExportSettings.h"
#include "database/readwrite/UDBReaderWriterRegistration.h"
#include "platform/base/Error.h"
#include "platform/db/Query.h"
#include "platform/text/TextBasics.h"
#include "tables/UTableInfo.h"
#include "tests/database/DBReaderWriterTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class DBReaderTest : public dbrwtest::EngineDbTest {
protected:
    void SetUp() override {
        EngineDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("SRC");
        Exec("create table {SRC} (ID number(10) primary key, NAME varchar2(50), AMOUNT "
             "number(12,2), "
             "BORN date, AT timestamp(3), NOTE clob, BIN blob)");
        Reader.SetConnection(&Conn);
    }

    /// Inserts rows 1..Count: NAME "name<i>", AMOUNT i + 0.25, BORN 2024-01-<i%28+1> 13:45:10,
    /// AT the same with .123, NOTE "note <i>" and BIN the bytes "bin<i>"; row 2 holds nulls only.
    void FillSource(int Count) {
        db::Query Insert(&Conn);
        Insert.SetSQL(Sql("insert into {SRC} values (:id, :name, :amount, "
                          "to_date(:born,'YYYY-MM-DD HH24:MI:SS'), to_timestamp(:at,'YYYY-MM-DD "
                          "HH24:MI:SS.FF3'), "
                          ":note, :bin)"));
        for (int Row = 1; Row <= Count; ++Row) {
            Insert.GetParams().ClearValues();
            Insert.ParamByName("id").SetAsInteger(Row);
            if (Row != 2) {
                Insert.ParamByName("name").SetAsString("name" + std::to_string(Row));
                Insert.ParamByName("amount").SetAsString(std::to_string(Row) + ".25");
                Insert.ParamByName("born").SetAsString(Born(Row));
                Insert.ParamByName("at").SetAsString(Born(Row) + ".123");
                Insert.ParamByName("note").SetAsMemo("note " + std::to_string(Row));
                Insert.ParamByName("bin").SetAsBytes("bin" + std::to_string(Row));
            }
            Insert.Execute();
        }
    }

    static std::string Born(int Row) {
        const int Day = Row % 28 + 1;
        return std::string("2024-01-") + (Day < 10 ? "0" : "") + std::to_string(Day) + " 13:45:10";
    }

    /// The text line the source gives for row i of FillSource (columns in table order, ","
    /// between).
    static std::string ExpectedLine(int Row) {
        if (Row == 2)
            return "2,null,null,null,null,null,null";
        const std::string Id = std::to_string(Row);
        return Id + ",name" + Id + "," + Id + ".25," + Born(Row) + "," + Born(Row) + ".123,note " +
               Id + "," + Hex("bin" + Id);
    }

    static std::string Hex(const std::string& Bytes) {
        static const char Digits[] = "0123456789ABCDEF";
        std::string Text;
        for (const unsigned char Byte : Bytes)
            Text += std::string{Digits[Byte >> 4], Digits[Byte & 15]};
        return Text;
    }

    void UseTable() {
        Reader.FSourceKind = "Table";
        Reader.FSchema = Db().User;
        Reader.FTableName = Sql("{SRC}");
        Reader.FSql = Sql("select * from {SRC} order by ID");
    }

    /// Every record the reader gives from where it stands, as "," joined values.
    std::vector<std::string> ReadAll(bool Raw = false) {
        std::vector<std::string> Lines;
        while (Reader.HasNext()) {
            Reader.Next();
            std::string Line;
            for (int Column = 0; Column < Reader.GetColumnCount(); ++Column)
                Line += (Column > 0 ? "," : "") +
                        (Raw ? Reader.GetRawValue(Column) : Reader.GetValue(Column));
            Lines.push_back(Line);
        }
        return Lines;
    }

    std::string ErrorOf(const std::function<void()>& Action) {
        try {
            Action();
        } catch (const EKestrova& Error) {
            return Error.what();
        }
        return "no error";
    }

    TUniDBReader Reader;
};

} // namespace

TEST_F(DBReaderTest, ValuesReadAsTextsWithNullsDatesNumbersAndHexBinaries) {
    FillSource(3);
    UseTable();
    Reader.Open();
    EXPECT_EQ(Reader.GetRecordCount(), 3);
    ASSERT_EQ(Reader.GetColumnCount(), 7);
    EXPECT_EQ(Reader.GetColumnName(4), "AT");
    // After Open the arrays already hold the first record.
    EXPECT_EQ(Reader.GetValue(1), "name1");
    EXPECT_EQ(ReadAll(),
              (std::vector<std::string>{ExpectedLine(1), ExpectedLine(2), ExpectedLine(3)}));
    EXPECT_EQ(Reader.GetRecordIndex(), 3);
    Reader.Close();
    EXPECT_EQ(Reader.GetColumnCount(), 0);
    EXPECT_EQ(Reader.GetRecordCount(), 0);
}

TEST_F(DBReaderTest, PreviewOfATableReadsItsFirstRowsAndLeavesTheRunWhole) {
    FillSource(10);
    UseTable();
    Reader.FSql = Sql("select * from {SRC}");
    Reader.OpenFirst(5);
    EXPECT_EQ(ReadAll().size(), 5u);
    Reader.Close();
    EXPECT_EQ(Reader.FSql, Sql("select * from {SRC}"));
    Reader.Open();
    EXPECT_EQ(Reader.GetRecordCount(), 10);
    EXPECT_EQ(ReadAll().size(), 10u);
}

TEST_F(DBReaderTest, SelectTextsRunAsQueriesOtherTextsAsScriptsWhoseLastResultIsRead) {
    FillSource(3);
    struct Case {
        const char* Sql;
        std::vector<std::string> Lines;
    };
    const Case Cases[] = {
        {"SELECT ID, NAME from {SRC} where ID <> 2 order by ID", {"1,name1", "3,name3"}},
        {"  select ID from {SRC} where ID = 3", {"3"}},
        {"with T as (select ID, NAME from {SRC}) select NAME, ID from T where ID = 1", {"name1,1"}},
        {"update {SRC} set NAME = 'x' where ID = 3;\nselect NAME from {SRC} where ID = 3", {"x"}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Sql);
        Reader.FSourceKind = "Query";
        Reader.FSql = Sql(Item.Sql);
        Reader.Open();
        // A query is counted as it is read: not known (-1) while it has rows to read.
        EXPECT_EQ(Reader.GetRecordCount(), -1);
        EXPECT_EQ(ReadAll(), Item.Lines);
        Reader.Close();
    }
}

TEST_F(DBReaderTest, FailingQueriesAndScriptsRaiseInsteadOfReadingNothing) {
    DropTable("NOPE");
    for (const char* Text :
         {"select * from {NOPE}", "with T as (select * from {NOPE}) select * from T",
          "delete from {NOPE}"}) {
        SCOPED_TRACE(Text);
        Reader.FSourceKind = "Query";
        Reader.FSql = Sql(Text);
        EXPECT_EQ(ErrorOf([&] { Reader.Open(); }).substr(0, 9), "ORA-00942");
        Reader.Close();
    }
}

// A query is the user's own and runs once: no count of it is sent, whether the dialect could
// count it or not; one without rows counts 0.
TEST_F(DBReaderTest, AQueryIsNeverRunToBeCounted) {
    FillSource(4);
    // A column named "pivot" makes the dialect refuse the layer's own count.
    for (const char* Text : {"select ID, NAME pivot from {SRC} where ID > 1",
                             "select ID, NAME from {SRC} where ID > 1"}) {
        SCOPED_TRACE(Text);
        Reader.FSourceKind = "Query";
        Reader.FSql = Sql(Text);
        Trace.clear();
        Reader.Open();
        EXPECT_EQ(Reader.GetRecordCount(), -1);
        for (const db::TraceEvent& Event : Trace)
            EXPECT_EQ(AsciiLower(Event.Text).find("count("), std::string::npos) << Event.Text;
        EXPECT_EQ(ReadAll().size(), 3u);
        Reader.Close();
    }
    Reader.FSql = Sql("select ID from {SRC} where ID > 100");
    Reader.Open();
    EXPECT_EQ(Reader.GetRecordCount(), 0);
    Reader.Close();
}

TEST_F(DBReaderTest, GotoIndexSkipsRecordsAndRefusesAClosedOrExhaustedQuery) {
    UseTable();
    EXPECT_EQ(ErrorOf([&] { Reader.GotoIndex(0); }), "Query is not active");
    Reader.Open();
    EXPECT_EQ(ErrorOf([&] { Reader.GotoIndex(0); }), "Query is end");
    Reader.Close();

    FillSource(6);
    Reader.Open();
    Reader.GotoIndex(0);
    Reader.GotoIndex(3);
    EXPECT_EQ(Reader.GetRecordIndex(), 3);
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(0), "4");
    Reader.GotoIndex(100);
    EXPECT_FALSE(Reader.HasNext());
}

// ---- Through the engine -------------------------------------------------------------------------

TEST_F(DBReaderTest, TableAndQueryUnloadToATextFileThroughTheEngine) {
    FillSource(30);
    testsupport::TempDir Dir;
    {
        UseTable();
        dbrwtest::LineFileWriter Writer(Dir.File("table.txt"), std::vector<std::string>(7, "C"));
        const dbrwtest::RunResult Result = Run(Reader, Writer);
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Result.TotalRows, 30);
        EXPECT_EQ(Result.Succeeded, 30);
        std::string Expected;
        for (int Row = 1; Row <= 30; ++Row)
            Expected += ExpectedLine(Row) + "\n";
        EXPECT_EQ(testsupport::ReadFile(Dir.File("table.txt")), Expected);
    }
    {
        Reader.FSourceKind = "Query";
        const std::string Text =
            Sql("select ID, BORN pivot from {SRC} where ID between 5 and 9 order by ID");
        Reader.FSql = Text;
        Trace.clear();
        dbrwtest::LineFileWriter Writer(Dir.File("query.txt"), {"ID", "BORN"});
        const dbrwtest::RunResult Result = Run(Reader, Writer);
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Result.TotalRows, 5);
        EXPECT_EQ(Result.Succeeded, 5);
        std::string Expected;
        for (int Row = 5; Row <= 9; ++Row)
            Expected += std::to_string(Row) + "," + Born(Row) + "\n";
        EXPECT_EQ(testsupport::ReadFile(Dir.File("query.txt")), Expected);
        int CountQueries = 0;
        for (const db::TraceEvent& Event : Trace)
            CountQueries += Event.Text == "select count(1) from (" + Text + ") a" ? 1 : 0;
        EXPECT_EQ(CountQueries, 0);
    }
}

TEST_F(DBReaderTest, LargeObjectsGoToNumberedFilesInsideTheLobFolderWhenAsked) {
    FillSource(3);
    // A column whose name holds a path separator and dots must not lead out of its folder.
    Exec("alter table {SRC} add (\"../X/Y\" clob)");
    Exec("update {SRC} set \"../X/Y\" = 'escape ' || ID");
    testsupport::TempDir Dir;
    TBlobUnloadOptions Lobs;
    Lobs.ToSeparateFile = true;
    Lobs.FolderRoot = Dir.File("lobs");
    Lobs.FolderFileCount = 2;
    UseTable();
    Reader.FSql = Sql("select ID, NOTE, BIN, \"../X/Y\" from {SRC} order by ID");
    Reader.FLobOptions = &Lobs;
    dbrwtest::LineFileWriter Writer(Dir.File("out.txt"), {"ID", "NOTE", "BIN", "XY"});
    const dbrwtest::RunResult Result = Run(Reader, Writer);
    EXPECT_EQ(Result.Raised, "");
    EXPECT_EQ(Result.Succeeded, 3);

    const std::string Root = Dir.File("lobs");
    const std::string Expected =
        "1," + Root + "/00000000/00000000.NOTE.blob," + Root + "/00000000/00000000.BIN.blob," +
        Root + "/00000000/00000000..._X_Y.blob\n" +
        // Row 2 holds nulls: no files, the null text.
        "2,null,null," + Root + "/00000000/00000001..._X_Y.blob\n" + "3," + Root +
        "/00000001/00000002.NOTE.blob," + Root + "/00000001/00000002.BIN.blob," + Root +
        "/00000001/00000002..._X_Y.blob\n";
    EXPECT_EQ(testsupport::ReadFile(Dir.File("out.txt")), Expected);
    EXPECT_EQ(testsupport::ReadFile(Root + "/00000000/00000000.NOTE.blob"), "note 1");
    EXPECT_EQ(testsupport::ReadFile(Root + "/00000001/00000002.BIN.blob"), "bin3");
    EXPECT_EQ(testsupport::ReadFile(Root + "/00000000/00000001..._X_Y.blob"), "escape 2");
    // Nothing was written outside the numbered folders.
    int Entries = 0;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root))
        Entries += Entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(Entries, 7);
    // The texts stay available beside the file names while the reader stands on the record (they
    // are views of the server's rows, which go when it closes).
    Reader.Open();
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(1), "note 1");
    EXPECT_EQ(Reader.FilteredValue(1), Root + "/00000000/00000000.NOTE.blob");
    Reader.Close();
}

TEST_F(DBReaderTest, EmptySourceMakesNoFileWhenNotCreateEmptyExportFileIsOn) {
    TDBConvertObjectMakers Makers;
    RegisterDBReaderWriter(Makers);
    testsupport::TempDir Dir;
    UseTable();
    for (const bool Skip : {true, false}) {
        SCOPED_TRACE(Skip);
        TDBExportSettings::NotCreateEmptyExportFile = Skip;
        dbrwtest::LineFileWriter Writer(Dir.File("empty.txt"), std::vector<std::string>(7, "C"));
        const dbrwtest::RunResult Result = Run(Reader, Writer);
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Writer.OpenCalls, Skip ? 0 : 1);
        std::filesystem::remove(Dir.File("empty.txt"));
    }
    TDBExportSettings::NotCreateEmptyExportFile = false;
}

// Dates, times and dates with times are read as the program has always written them: the server's
// text where it already is that text, else the text of the value the program decodes; a year
// before Christ signed (-0044 for 44 BC). Checked
// against that decoding over days spread across every year the program can hold, at changing
// times of day, and the edges around the program's day zero (1899-12-30).
TEST_F(DBReaderTest, DateAndTimeTextsMatchTheProgramsOwnLayoutOfTheirValues) {
    const std::string Values =
        "select timestamp '0001-01-01 00:00:00' + n * interval '61 days' + "
        "(n * 7919 % 86400) * interval '1 second' as v from generate_series(0, 59869) n "
        "union all select v::timestamp from (values ('0001-01-01 00:00:00'), "
        "('1899-12-29 06:00:00'), ('1899-12-29 00:00:00'), ('1899-12-30 00:00:00'), "
        "('1899-12-30 23:59:59'), ('1899-12-31 12:00:00'), ('1900-01-01 00:00:01'), "
        "('1600-02-29 18:30:00'), ('2000-02-29 23:59:59'), ('9999-12-31 23:59:59'), "
        "('1850-06-08 13:20:47'), "
        "('0044-03-15 12:00:00 BC')) x(v)";
    Reader.FSourceKind = "Query";
    Reader.FSql = "select v::timestamp(0) as dt, v::pg_catalog.date as d, v::time(0) as t from (" +
                  Values + ") s order by v";
    Reader.Open();
    ASSERT_EQ(Reader.GetColumnCount(), 3);

    db::Query Decoded(&Conn);
    Decoded.SetSQL(Reader.FSql);
    Decoded.Open();
    ASSERT_EQ(Decoded.FieldDefAt(0).DataType, TFieldType::ftDateTime);
    ASSERT_EQ(Decoded.FieldDefAt(1).DataType, TFieldType::ftDate);
    ASSERT_EQ(Decoded.FieldDefAt(2).DataType, TFieldType::ftTime);
    auto ProgramText = [&](int Column) {
        const db::Field& Item = Decoded.Fields(Column);
        // A year before Christ is written signed, the server's text without its era after it.
        const std::string Server = Item.AsString();
        if (Server.size() > 3 && Server.compare(Server.size() - 3, 3, " BC") == 0)
            return "-" + Server.substr(0, Server.size() - 3);
        try {
            return FieldValueToText(Item.DataType(), Item.AsDateTime(), std::string());
        } catch (const EKestrova&) {
            return Item.AsString();
        }
    };
    int64_t Rows = 0;
    int Mismatches = 0;
    int EarlyTimesSeen = 0;
    while (Reader.HasNext() && Mismatches < 10) {
        Reader.Next();
        ASSERT_FALSE(Decoded.Eof());
        // A time before day zero counts forward from its own day's start, as after it.
        const std::string ServerText = Decoded.Fields(0).AsString();
        if (ServerText == "1850-06-08 13:20:47" || ServerText == "1899-12-29 06:00:00") {
            EXPECT_EQ(Reader.GetValue(0), ServerText);
            EXPECT_EQ(ProgramText(0), ServerText);
            ++EarlyTimesSeen;
        }
        for (int Column = 0; Column < 3; ++Column) {
            const std::string Expected = ProgramText(Column);
            if (Reader.GetValue(Column) != Expected) {
                ADD_FAILURE() << "column " << Column << " of " << Decoded.Fields(0).AsString()
                              << ": " << Reader.GetValue(Column) << " != " << Expected;
                ++Mismatches;
            }
        }
        Decoded.Next();
        ++Rows;
    }
    EXPECT_EQ(Rows, 59870 + 12);
    EXPECT_EQ(EarlyTimesSeen, 2);
}
