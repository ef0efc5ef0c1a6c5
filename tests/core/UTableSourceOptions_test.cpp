// Guards the database source option models: the table source (schema and table keys with their
// older names, the older unload column lists, the select statement and its description) and the
// query source (the "{<br>}" escape of the Sql key, the statement that reaches the database, the
// shortened source name).
#include "core/options/source/UQuerySourceOptions.h"
#include "core/options/source/UTableSourceOptions.h"

#include "core/records/UDBReader.h"
#include "core/ports/USourceDBSide.h"
#include "platform/base/Error.h"
#include "tables/UTableStruct.h"
#include "tests/core/SourceOptionsTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using sourcetest::ScopedSourceDB;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string TableSourceOptionsFixture(const std::string& Name) {
    return std::string(KESTROVA_TEST_DATA) + "/source_options/" + Name;
}

::testing::AssertionResult TableSourceOptionsHasLine(const std::string& FileName,
                                                     const std::string& Line) {
    // The text is searched with a CR LF on both sides, so a match is a whole line: "Columns=2"
    // does not match inside "Columns=2,3". A line that opens the file, or a last line without its
    // line break, is not found, which suits keys because a section header stands above them.
    const std::string Text = ReadFile(FileName);
    if (Text.find("\r\n" + Line + "\r\n") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no line \"" << Line << "\" in:\n" << Text;
}

// Opens and closes the reader itself, so callers pass it unopened. Next must run before the values
// of a row are read, and the result keeps the reader's own row and column order, which lets a test
// see whether columns were narrowed.
std::vector<std::vector<std::string>> TableSourceOptionsReadAll(TDataReader& Reader) {
    std::vector<std::vector<std::string>> Values;
    Reader.Open();
    while (Reader.HasNext()) {
        Reader.Next();
        std::vector<std::string> Row;
        for (int Column = 0; Column < Reader.GetColumnCount(); ++Column)
            Row.push_back(Reader.GetValue(Column));
        Values.push_back(Row);
    }
    Reader.Close();
    return Values;
}

class TableSourceOptionsTest : public ::testing::Test {
protected:
    TempDir Dir;
    // Session is initialised from Dir, so Dir has to stay declared above it: members are built in
    // declaration order.
    std::string Session = Dir.File("task.uld");
};

// --- Table source
// ---------------------------------------------------------------------------------

TEST_F(TableSourceOptionsTest, TableKeysRoundTrip) {
    TTableSourceOptions Saved;
    Saved.SetSchema("SCOTT");
    Saved.SetTableName("EMP");
    Saved.SetShowViews(true);
    // Positions count from 0 in memory and from 1 in the session file: index 1 is written as
    // "Columns=2", while the name goes beside it in SelectedColumnNames.
    Saved.AddSelectedColumn(1, "ENAME");
    Saved.SaveToFile(Session, "Unload");
    for (const char* Line : {"Columns=2", "SelectedColumnNames=ENAME", "SourceSchema=SCOTT",
                             "ShowViews=1", "SourceTable=EMP"})
        EXPECT_TRUE(TableSourceOptionsHasLine(Session, Line));

    // A fresh object, so each value checked below can have come from the file alone. ItemName is
    // not set by hand either; loading takes it from the table name.
    TTableSourceOptions Loaded;
    Loaded.LoadFromFile(Session, "Unload");
    EXPECT_EQ(Loaded.GetSchema(), "SCOTT");
    EXPECT_EQ(Loaded.TableOptions->SourceSchema, "SCOTT");
    EXPECT_TRUE(Loaded.GetShowViews());
    EXPECT_EQ(Loaded.GetTableName(), "EMP");
    EXPECT_EQ(Loaded.ItemName, "EMP");
    EXPECT_TRUE(Loaded.SameAs(Saved));
    Loaded.SetTableName("DEPT");
    EXPECT_FALSE(Loaded.SameAs(Saved));
}

TEST_F(TableSourceOptionsTest, OlderUnloadSessionSelectsItsQuotedFieldList) {
    TTableSourceOptions Source;
    Source.LoadFromFile(TableSourceOptionsFixture("table_older.uld"), "Unload");
    EXPECT_EQ(Source.GetSchema(), "SCOTT") << "older key Schema";
    EXPECT_EQ(Source.GetTableName(), "EMP") << "older key Table";
    EXPECT_EQ(Source.SelectedColumnNames, (std::vector<std::string>{"ENAME", "JOB, TITLE", "SAL"}));
    // The older list holds names without positions, so Columns stays empty after loading.
    // PrepareConvert fills it once the database has reported its columns: with EMPNO at 0, the
    // three names become 1, 2 and 3.
    EXPECT_TRUE(Source.Columns.empty());

    // The run reads exactly those columns, in that order.
    ScopedSourceDB Database({"EMPNO", "ENAME", "JOB, TITLE", "SAL"},
                            {{"7369", "SMITH", "CLERK", "800"}});
    Source.PrepareConvert();
    EXPECT_EQ(Source.Columns, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Source.GetSelectSql(),
              "select \"ENAME\",\"JOB, TITLE\",\"SAL\" from \"SCOTT\".\"EMP\"");
    TDataReader* Reader = Source.DataReader();
    // The fake database returns its fixed row of four values although the statement asks for three
    // columns. Getting all four back shows that nothing after the statement drops columns; a
    // second narrowing by position would pick wrong values from a real, already narrowed result.
    EXPECT_EQ(TableSourceOptionsReadAll(*Reader),
              (std::vector<std::vector<std::string>>{{"7369", "SMITH", "CLERK", "800"}}))
        << "the statement selects the columns; the reader is not decorated";
    EXPECT_EQ(Database.Statements.back(),
              "select \"ENAME\",\"JOB, TITLE\",\"SAL\" from \"SCOTT\".\"EMP\"");
}

TEST_F(TableSourceOptionsTest, OldestUnloadSessionUsesUnloadFieldsAndOnlyUnderUnload) {
    TTableSourceOptions Source;
    Source.LoadFromFile(TableSourceOptionsFixture("table_oldest.uld"), "Unload");
    EXPECT_EQ(Source.GetTableName(), "DEPT");
    EXPECT_EQ(Source.SelectedColumnNames, (std::vector<std::string>{"DNAME", "LOC"}));

    // A section of another name never reads the older lists.
    WriteFile(Session, "[Load]\r\nSourceTable=EMP\r\nSelectedFields=A,B\r\n");
    TTableSourceOptions Load;
    Load.LoadFromFile(Session, "Load");
    EXPECT_TRUE(Load.SelectedColumnNames.empty());

    // Neither list: no selection, so every column is read.
    WriteFile(Session, "[unload]\r\nSourceTable=EMP\r\n");
    TTableSourceOptions Empty;
    Empty.LoadFromFile(Session, "unload");
    EXPECT_TRUE(Empty.SelectedColumnNames.empty());
}

TEST_F(TableSourceOptionsTest, OlderFieldListsSplitOutsideQuotes) {
    // Commas split the list except between quotes: "X,Y",Z gives X,Y and Z. Closed quotes are
    // removed and blanks around bare names are trimmed, while a quote that never closes stays part
    // of its name.
    const struct {
        const char* Text;
        std::vector<std::string> Names;
    } Cases[] = {
        {"\"A\",\"B\"", {"A", "B"}},
        {"A, B ,C", {"A", "B", "C"}},
        {"\"X,Y\",Z", {"X,Y", "Z"}},
        {"\"Q", {"\"Q"}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(SplitOlderFieldList(Case.Text), Case.Names) << Case.Text;
}

TEST_F(TableSourceOptionsTest, SampleReadsEveryColumnAndTheRunReadsTheSelection) {
    ScopedSourceDB Database({"EMPNO", "ENAME", "SAL"}, {{"1", "A", "10"}, {"2", "B", "20"}});
    TTableSourceOptions Source;
    Source.SetSchema("SCOTT");
    Source.SetTableName("EMP");
    // Selected out of table order on purpose: SAL (2) before EMPNO (0). The field names and the
    // final statement must keep the order of selection, not that of the table.
    Source.AddSelectedColumn(2, "SAL");
    Source.AddSelectedColumn(0, "EMPNO");
    Source.PrepareConvert();
    // The sample ignores the selection, since the full column list, ENAME included, is needed to
    // offer columns and to record their database types. Comparing the whole list also proves that
    // preparing sends a single statement.
    EXPECT_EQ(Database.Statements, (std::vector<std::string>{"select * from \"SCOTT\".\"EMP\""}));
    EXPECT_EQ(Source.ColumnNames, (std::vector<std::string>{"EMPNO", "ENAME", "SAL"}));
    EXPECT_EQ(Source.SampleRows.size(), 2u);
    EXPECT_EQ(Source.TableStruct().FSelectedFieldNames.Strings(),
              (std::vector<std::string>{"SAL", "EMPNO"}));
    EXPECT_EQ(
        Source.TableStruct().FFieldDBTypes.Strings(),
        (std::vector<std::string>{"EMPNO=VARCHAR2(20)", "ENAME=VARCHAR2(20)", "SAL=VARCHAR2(20)"}));
    TDataReader* Reader = Source.DataReader();
    ASSERT_NE(Reader, nullptr);
    Reader->Open();
    // Checked after Open, so the last recorded statement is the one of the run and no longer the
    // sample's "select *".
    EXPECT_EQ(Database.Statements.back(), "select \"SAL\",\"EMPNO\" from \"SCOTT\".\"EMP\"");
    EXPECT_EQ(Source.ItemName, "EMP");
}

TEST_F(TableSourceOptionsTest, WithoutSelectionEveryColumnIsListedByName) {
    ScopedSourceDB Database({"ID", "NAME"}, {});
    TTableSourceOptions Source;
    Source.SetTableName("T");
    // The names in the statement come from the columns found here, so this call has to precede
    // GetSelectSql. The table has no rows, which shows that the names do not depend on data, and
    // an empty schema leaves out the prefix together with its dot.
    Source.PrepareConvert();
    EXPECT_EQ(Source.GetSelectSql(), "select \"ID\",\"NAME\" from \"T\"");
}

TEST_F(TableSourceOptionsTest, SourceNameNamesTheConnectionAndTheTrimmedTable) {
    TTableSourceOptions Source;
    Source.SetTableName(" EMP ");
    EXPECT_EQ(Source.GetSourceName(), "DB: , Table: EMP") << "no logon yet";
    EXPECT_EQ(Source.GetItemShortName(), "EMP");
    // The logon appears halfway through the test, and the same object then gives a different name:
    // the connection part is worked out at each call, not stored when the table is set.
    ScopedSourceDB Database({"A"}, {});
    EXPECT_EQ(Source.GetSourceName(), "DB: scott@127.0.0.1:1521:XE, Table: EMP");
    Source.SetSchema(" SCOTT");
    EXPECT_EQ(Source.GetSourceName(), "DB: scott@127.0.0.1:1521:XE, Table: SCOTT.EMP");
    EXPECT_EQ(Source.GetSourceDBType(), "Oracle");
}

TEST_F(TableSourceOptionsTest, DescriptionListsFieldTypesAndDatabaseTypes) {
    ScopedSourceDB Database({"ID", "NAME"}, {{"1", "x"}});
    TTableSourceOptions Source;
    Source.SetTableName("T");
    Source.PrepareConvert();
    EXPECT_EQ(Source.GetDescription(),
              "DataConvertModel class TTableSourceOptions\r\nSource:DB: scott@127.0.0.1:1521:XE, "
              "Table: T\r\nSource Field Types:\r\nID=ftString\r\nNAME=ftString\r\nSource Field DB "
              "Type:\r\nID=VARCHAR2(20)\r\nNAME=VARCHAR2(20)");
}

TEST_F(TableSourceOptionsTest, WithoutLogonReadingFailsClearly) {
    TTableSourceOptions Source;
    Source.SetTableName("T");
    try {
        Source.PrepareConvert();
        // Without this line the test would pass when no exception is thrown. FAIL returns from the
        // test instead of throwing, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "No source database is available");
    }
}

TEST_F(TableSourceOptionsTest, SchemaModelListsTablesAndViewsOfTheSchema) {
    ScopedSourceDB Database({"A"}, {});
    WriteFile(Session, "[Unload]\r\nSourceSchema=HR\r\nShowViews=1\r\n");
    TSourceSchemaOptions Schema;
    Schema.LoadFromFile(Session, "Unload");
    // Loading alone fills the list; no RefreshTables call is needed. HR.EMP_V is there because the
    // file sets ShowViews=1.
    EXPECT_EQ(Schema.Tables, (std::vector<std::string>{"HR.EMP", "HR.DEPT", "HR.EMP_V"}));
    Schema.SourceSchema.clear();
    Schema.ShowViews = false;
    // Assigning the fields directly leaves Tables as it was, so the list must be refreshed by
    // hand. With views off, EMP_V drops out.
    Schema.RefreshTables();
    EXPECT_EQ(Schema.Tables, (std::vector<std::string>{"SCOTT.EMP", "SCOTT.DEPT"}))
        << "an empty schema is the logon's current one";
}

// --- Query source
// ---------------------------------------------------------------------------------

TEST_F(TableSourceOptionsTest, QueryLineBreaksAreEscapedOnOneLine) {
    TQuerySourceOptions Saved;
    Saved.SetQuery("select a,\r\n  b\nfrom t");
    Saved.SaveToFile(Session, "Unload");
    // A value in the session file ends at its line break, so a query of several lines has to be
    // folded into one. CR LF and a bare LF both become the same mark, which is why the original
    // kind of break cannot be restored on loading.
    EXPECT_TRUE(TableSourceOptionsHasLine(Session, "Sql=select a,{<br>}  b{<br>}from t"));

    TQuerySourceOptions Loaded;
    Loaded.LoadFromFile(Session, "Unload");
    EXPECT_EQ(Loaded.GetQuery(), "select a,\r\n  b\r\nfrom t");
    EXPECT_TRUE(Loaded.SameAs(Saved)) << "the bare LF came back as CR LF; the text is the same";
    EXPECT_EQ(Loaded.ItemName, "Records");
    EXPECT_EQ(Loaded.GetItemShortName(), "Records");
}

TEST_F(TableSourceOptionsTest, QuerySessionFixtureLoadsAndCompares) {
    TQuerySourceOptions Source;
    Source.LoadFromFile(TableSourceOptionsFixture("query.ulq"), "Unload");
    EXPECT_EQ(Source.GetQuery(), "select empno, ename\r\n  from emp\r\nwhere sal > 1000;");
    EXPECT_EQ(Source.Columns, (std::vector<std::string>{"1"}));
    // GetQuery keeps the text as the user wrote it, semicolon included; only GetStatement drops
    // it. Line breaks inside the query stay in both.
    EXPECT_EQ(Source.GetStatement(), "select empno, ename\r\n  from emp\r\nwhere sal > 1000");

    TQuerySourceOptions Other;
    Other.LoadFromFile(TableSourceOptionsFixture("query.ulq"), "Unload");
    Other.SetQuery("  " + Other.GetQuery() + "\r\n");
    EXPECT_TRUE(Other.SameAs(Source)) << "texts are compared trimmed";
    Other.SetQuery("SELECT 1 FROM DUAL");
    EXPECT_FALSE(Other.SameAs(Source));
}

TEST_F(TableSourceOptionsTest, StatementLosesOneFinalSemicolonAfterTrimming) {
    // The order is trim first, then remove one semicolon, with no second trim. "select 1 from dual
    // ; " becomes "select 1 from dual ;" and then "select 1 from dual ", whose last blank remains.
    // Of two semicolons, one is left.
    const struct {
        const char* Query;
        const char* Statement;
    } Cases[] = {
        {"select 1 from dual;", "select 1 from dual"},
        {"select 1 from dual ; ", "select 1 from dual "},
        {"select 1 from dual;;", "select 1 from dual;"},
        {"  select 1 from dual\r\n", "select 1 from dual"},
    };
    for (const auto& Case : Cases) {
        TQuerySourceOptions Source;
        Source.SetQuery(Case.Query);
        EXPECT_EQ(Source.GetStatement(), Case.Statement) << Case.Query;
    }
}

TEST_F(TableSourceOptionsTest, QueryReachesTheDatabaseWithoutItsSemicolon) {
    ScopedSourceDB Database({"EMPNO", "ENAME"}, {{"1", "A"}});
    TQuerySourceOptions Source;
    Source.SetQuery("select empno, ename from emp;");
    Source.AddSelectedColumn(1, "ENAME");
    Source.PrepareConvert();
    EXPECT_EQ(Database.Statements, (std::vector<std::string>{"select empno, ename from emp"}));
    // The dictionary must be asked about the same text that is run, so it too gets the query
    // without its semicolon.
    EXPECT_EQ(Database.Dictionary.Queries,
              (std::vector<std::string>{"select empno, ename from emp"}));
    TDataReader* Reader = Source.DataReader();
    // Unlike a table source, the query text is not rewritten to fit the selection. The database
    // returns 1 and A, and the reader passes on column 1 alone, giving A.
    EXPECT_EQ(TableSourceOptionsReadAll(*Reader), (std::vector<std::vector<std::string>>{{"A"}}))
        << "a query narrows its columns through the decorator";
    // The description shows the query as entered, with its semicolon, and lists just the selected
    // field. No section of database types follows here, as it does for a table.
    EXPECT_EQ(Source.GetDescription(),
              "DataConvertModel class TQuerySourceOptions\r\nSource:select empno, ename from emp;"
              "\r\nSource Field Types:\r\nENAME=ftString");
}

TEST_F(TableSourceOptionsTest, LongQueryIsShortenedInItsSourceName) {
    // These two lengths sit on either side of the limit. 84 characters pass unchanged; 85 are cut
    // to 80 plus the four of " ...", so a shortened name is again 84 long.
    const std::string Q84(84, 'q');
    const std::string Q85(85, 'q');
    TQuerySourceOptions Source;
    Source.SetQuery(Q84);
    EXPECT_EQ(Source.GetSourceName(), Q84);
    Source.SetQuery(Q85);
    EXPECT_EQ(Source.GetSourceName(), std::string(80, 'q') + " ...");
    // Characters, not bytes: no character is cut in two.
    std::string Accented;
    // Each added character takes two bytes in UTF-8, so 85 characters are 170 bytes. The first 80
    // characters are therefore the 160 bytes expected below; a cut counted in bytes would keep
    // only 40.
    for (int Index = 0; Index < 85; ++Index)
        Accented += "\xC3\xA9";
    Source.SetQuery(Accented);
    EXPECT_EQ(Source.GetSourceName(), Accented.substr(0, 160) + " ...");
}

} // namespace
