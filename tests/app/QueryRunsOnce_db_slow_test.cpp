// A task run by the built KestrovaCmd reads its source's rows once: the query of a query unload
// and the table of a table unload are evaluated once per row (the sample's rows are the run's
// first rows, a large object is fetched once), and their rows are counted at most once. A volatile
// function of the stand-in counts its calls, those made for a count apart.
#include "tests/app/SessionCmdFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

constexpr long RowCount = 120;

class QueryRunsOnceTest : public sessioncmd::SessionCmdTest {
protected:
    void SetUp() override {
        SessionCmdTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A run before against the same server left the view, which keeps its table.
        const std::string Schema = "\"" + Db().User + "\"";
        Psql("DROP VIEW IF EXISTS " + View());
        DropTable("QSRC");
        Exec("create table {QSRC} (ID NUMBER(10), NAME VARCHAR2(40))");
        // The function counts in one sequence the calls made for a count of the rows, in the
        // other all others.
        Psql("SET ROLE " + Schema + ";" + "INSERT INTO " + Schema + ".\"" + Sql("{QSRC}") +
             "\" SELECT g, 'n' || g FROM generate_series(1, " + std::to_string(RowCount) + ") g;" +
             "DROP VIEW IF EXISTS " + View() + ";" + "DROP FUNCTION IF EXISTS " + Function() +
             "(numeric);" + "DROP SEQUENCE IF EXISTS " + Sequence("ROWCALLS") + ";" +
             "DROP SEQUENCE IF EXISTS " + Sequence("COUNTCALLS") + ";" + "CREATE SEQUENCE " +
             Sequence("ROWCALLS") + ";" + "CREATE SEQUENCE " + Sequence("COUNTCALLS") + ";" +
             "CREATE FUNCTION " + Function() +
             "(v numeric) RETURNS numeric LANGUAGE plpgsql VOLATILE AS $f$ BEGIN "
             "IF current_query() ~* 'count\\s*\\(' THEN PERFORM nextval('" +
             Sequence("COUNTCALLS") + "'); ELSE PERFORM nextval('" + Sequence("ROWCALLS") +
             "'); END IF; RETURN v * 10; END $f$;" + "CREATE VIEW " + View() +
             " AS SELECT \"ID\", \"NAME\", " + Function() + "(\"ID\") AS \"P\" FROM " + Schema +
             ".\"" + Sql("{QSRC}") + "\";");
    }

    std::string FunctionName() const { return "qprobe_" + AsciiLowerText(Tag_); }
    std::string Function() const { return "\"" + Db().User + "\"." + FunctionName(); }
    std::string View() const { return "\"" + Db().User + "\".\"" + Sql("{QVIEW}") + "\""; }
    std::string Sequence(const std::string& Name) const {
        return "\"" + Db().User + "\".\"" + Sql("{" + Name + "}") + "\"";
    }

    static std::string AsciiLowerText(std::string Text) {
        for (char& Char : Text)
            if (Char >= 'A' && Char <= 'Z')
                Char = static_cast<char>(Char - 'A' + 'a');
        return Text;
    }

    /// Runs the script as the cluster's superuser; gives what psql printed (unaligned, no
    /// headers).
    std::string Psql(const std::string& Script) {
        int ExitCode = -1;
        const std::string Output =
            RunCommand(ShellQuote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") +
                           " psql " + ShellQuote(Db().Dir) + " -d " + ShellQuote(Db().Sid) +
                           " -v ON_ERROR_STOP=1 -At -c " + ShellQuote(Script) + " 2>&1",
                       &ExitCode);
        EXPECT_EQ(ExitCode, 0) << Output;
        return Output;
    }

    /// Calls of the function so far: those of a count, and all others.
    long Calls(const std::string& Name) {
        const std::string Text =
            Psql("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + Sequence(Name));
        return std::stol(Text);
    }

    void ResetCalls() {
        Psql("SELECT setval('" + Sequence("ROWCALLS") + "', 1, false), setval('" +
             Sequence("COUNTCALLS") + "', 1, false)");
    }

    /// The CSV file the unloads write: a header and one line per row.
    static std::string ExpectedCsv() {
        std::string Text = "\"ID\",\"NAME\",\"P\"\r\n";
        for (long Id = 1; Id <= RowCount; ++Id)
            Text += "\"" + std::to_string(Id) + "\",\"n" + std::to_string(Id) + "\",\"" +
                    std::to_string(Id * 10) + "\"\r\n";
        return Text;
    }
};

} // namespace

TEST_F(QueryRunsOnceTest, EachRowIsEvaluatedOnceAndCountedAtMostOnce) {
    DropTable("QDST");
    Exec("create table {QDST} (ID NUMBER(10), NAME VARCHAR2(40), P NUMBER)");
    const std::string CsvKeys = "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                                "DestReplaceCRLF=0\nFileType=csv\n";
    const std::string Query =
        "select ID, NAME, " + FunctionName() + "(ID) as P from " + Sql("{QSRC}") + " order by ID";
    struct Case {
        const char* Kind;
        const char* File;
        std::string Text;
        /// Rows evaluated besides those of the run.
        long Sampled;
    };
    const std::vector<Case> Cases = {
        {"query unload", "query.ulq",
         "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\nSql=" + Query +
             "\nDestFile=" + Dir.File("query.csv") + CsvKeys,
         0},
        {"table unload", "table.uld",
         "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\n"
         "SourceSchema=" +
             Db().User + "\nSourceTable=" + Sql("{QVIEW}") + "\nDestFile=" + Dir.File("table.csv") +
             CsvKeys,
         0},
        {"query to table", "transfer.ulq",
         "[Convert]\nConvertType=QueryToTable\nSourceType=Query\nDestType=Table\nSql=" + Query +
             "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{QDST}") + "\nLoadType=0\n",
         0},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Kind);
        ResetCalls();
        const std::string Session = Dir.File(Item.File);
        WriteFile(Session, Item.Text);
        AddLogonSections(Session);
        std::string Log;
        ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        EXPECT_GE(Calls("ROWCALLS"), RowCount) << Log;
        EXPECT_LE(Calls("ROWCALLS"), RowCount + Item.Sampled) << Log;
        // One count at most: every row once.
        EXPECT_LE(Calls("COUNTCALLS"), RowCount) << Log;
    }
    EXPECT_EQ(ReadFile(Dir.File("query.csv")), ExpectedCsv());
    EXPECT_EQ(ReadFile(Dir.File("table.csv")), ExpectedCsv());
    const auto Stored = Rows("select ID, NAME, P from {QDST} order by ID");
    ASSERT_EQ(Stored.size(), static_cast<size_t>(RowCount));
    EXPECT_EQ(Stored.back(),
              (std::vector<std::string>{std::to_string(RowCount), "n" + std::to_string(RowCount),
                                        std::to_string(RowCount * 10)}));
}
