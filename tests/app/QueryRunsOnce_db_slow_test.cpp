// A task run by the built KestrovaCmd reads its source's rows once: the query of a query unload
// and the table of a table unload are evaluated once per row (the sample's rows are the run's
// first rows, a large object is fetched once); a table's rows are counted at most once, and a
// query is never run to be counted, whatever writer the run writes with. A volatile function of
// the stand-in counts its calls, those made for a count apart.
#include "tests/app/SessionCmdFixture.h"

#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "platform/ini/IniKeyReads.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "tests/common/StandinDb.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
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
        try {
            Exec("drop view " + View());
        } catch (const db::EDatabaseError&) {
        }
        DropTable("QSRC");
        Exec("create table {QSRC} (ID NUMBER(10), NAME VARCHAR2(40))");
        // The function counts in one sequence the calls made for a count of the rows, in the
        // other all others.
        UserPsql("SET ROLE " + Schema + ";" + "INSERT INTO " + Schema + ".\"" + Sql("{QSRC}") +
                 "\" SELECT g, 'n' || g FROM generate_series(1, " + std::to_string(RowCount) +
                 ") g;" + "DROP VIEW IF EXISTS " + View() + ";" + "DROP FUNCTION IF EXISTS " +
                 Function() + "(numeric);" + "DROP SEQUENCE IF EXISTS " + Sequence("ROWCALLS") +
                 ";" + "DROP SEQUENCE IF EXISTS " + Sequence("COUNTCALLS") + ";" +
                 "CREATE SEQUENCE " + Sequence("ROWCALLS") + ";" + "CREATE SEQUENCE " +
                 Sequence("COUNTCALLS") + ";" + "CREATE FUNCTION " + Function() +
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

    /// Runs the SQL as the first user, who owns the sequences, through the server's own client
    /// (the cluster's script, run for the superuser, starts a shell that reads the cluster's
    /// settings first: a refused session's reads of the counts made most of its row's time).
    std::string UserPsql(const std::string& Text) {
        try {
            return testsupport::StandinPsql(Db(), Text);
        } catch (const std::runtime_error& Error) {
            ADD_FAILURE() << Error.what();
            return "-1";
        }
    }

    /// Calls of the function so far: those of a count, and all others. Read on the test's own
    /// logon: a psql start for each read cost a server backend of its own.
    long Calls(const std::string& Name) {
        const auto Read = Rows(
            "SELECT CASE WHEN \"is_called\" THEN \"last_value\" ELSE 0 END FROM " + Sequence(Name));
        if (Read.size() != 1 || Read[0].size() != 1) {
            ADD_FAILURE() << "no count in " << Sequence(Name);
            return -1;
        }
        return std::stol(Read[0][0]);
    }

    void ResetCalls() {
        Rows("SELECT setval('" + Sequence("ROWCALLS") + "', 1, false), setval('" +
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

namespace {

/// One writer a query source can feed: its name, the session's section, ConvertType and keys.
struct QueryOnceWriter {
    std::string Name;
    std::string Section;
    std::string ConvertType;
    /// The keys of the destination, DestFile or DestTable among them.
    std::string Keys;
};

void PrintTo(const QueryOnceWriter& Writer, std::ostream* Out) {
    *Out << Writer.Name;
}

/// Every writer of the program, from its own lists: each file destination type (the workbook
/// once per format written) and a table. A new type or format joins by itself.
std::vector<QueryOnceWriter> QueryOnceWriters() {
    RegisterBuiltinSpreadFormats();
    const std::map<std::string, std::string> Keys = {
        {"Csv", "DestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n"},
        {"Txt", "DestDelimiter=,\n"},
        {"Tsv", "DestDelimiter=\t\n"},
        {"Json", "JsonFormat=Array With Name\nArrayName=rows\n"},
        {"Xml", "RootName=R\nRecordName=Row\nFieldNodeType=Child Element\n"},
        {"Sql", "DestDBType=Oracle\nDestSchema=S\nDestTable=T\nDestMode=Insert\n"},
        {"Excel", "SheetName=Rows\nReplaceExistFile=-1\n"},
    };
    std::vector<QueryOnceWriter> Writers;
    for (const std::string& Type : TKestrovaSessionObjectFactory::FileDestTypes()) {
        const auto Found = Keys.find(Type);
        const std::string TypeKeys = "DestType=" + Type + "\nEncoding=utf8\n" +
                                     (Found == Keys.end() ? std::string() : Found->second);
        std::vector<std::string> Extensions;
        if (Type == "Excel") {
            for (const TsSpreadFormatID Format : ListSpreadFormats(sfkWriter))
                Extensions.push_back(DefaultSpreadFormatExtension(Format));
        } else {
            std::string Extension = "." + Type;
            for (char& Letter : Extension)
                Letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
            Extensions.push_back(Extension);
        }
        for (const std::string& Extension : Extensions) {
            std::string Name = Type + Extension;
            for (char& Letter : Name)
                if (!std::isalnum(static_cast<unsigned char>(Letter)))
                    Letter = '_';
            Writers.push_back({Name, "Unload", "QueryToSelectFile",
                               TypeKeys + "DestFile={OUT}" + Extension + "\n"});
        }
    }
    Writers.push_back({"Table", "Convert", "QueryToTable",
                       "DestType=Table\nDestSchema={USER}\n"
                       "DestTable={QDST}\nLoadType=0\n"});
    return Writers;
}

class QueryRunsOnceEveryWriter : public QueryRunsOnceTest,
                                 public ::testing::WithParamInterface<QueryOnceWriter> {
protected:
    /// The writer's keys with their places filled in; its destination table made where it has one.
    std::string PreparedKeys() {
        const QueryOnceWriter& Writer = GetParam();
        if (Writer.ConvertType == "QueryToTable") {
            DropTable("QDST");
            Exec("create table {QDST} (ID NUMBER(10), NAME VARCHAR2(40), P NUMBER)");
        }
        std::string Keys = Writer.Keys;
        for (const auto& [Mark, Value] : std::vector<std::pair<std::string, std::string>>{
                 {"{OUT}", Dir.File("out")}, {"{USER}", Db().User}, {"{QDST}", Sql("{QDST}")}})
            if (const size_t At = Keys.find(Mark); At != std::string::npos)
                Keys.replace(At, Mark.size(), Value);
        return Keys;
    }

    /// The query whose function counts each row it is called for.
    std::string CountedQuery() {
        return "select ID, NAME, " + FunctionName() + "(ID) as P from " + Sql("{QSRC}") +
               " order by ID";
    }
};

} // namespace

// A query unload into every writer runs the query once: each row's function is called once, and
// none is called by a count of the query's rows (it ran the query a second time to count it).
TEST_P(QueryRunsOnceEveryWriter, EvaluatesEachRowOnceAndNeverCountsTheQuery) {
    const QueryOnceWriter& Writer = GetParam();
    const std::string Keys = PreparedKeys();
    const std::string Query = CountedQuery();
    ResetCalls();
    const std::string Session = Dir.File("query.ulq");
    WriteFile(Session, "[" + Writer.Section + "]\nConvertType=" + Writer.ConvertType +
                           "\nSourceType=Query\nSql=" + Query + "\n" + Keys);
    AddLogonSections(Session);
    std::string Log;
    ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Calls("ROWCALLS"), RowCount) << Log;
    EXPECT_EQ(Calls("COUNTCALLS"), 0) << Log;
    EXPECT_NE(Log.find(std::to_string(RowCount)), std::string::npos) << Log;
}

INSTANTIATE_TEST_SUITE_P(Writers, QueryRunsOnceEveryWriter, ::testing::ValuesIn(QueryOnceWriters()),
                         [](const ::testing::TestParamInfo<QueryOnceWriter>& Info) {
                             return Info.param.Name;
                         });

// A session refused for any of its settings never runs its query: a query may write (a function
// that inserts), and a refused task must change nothing. Every key the task reads as a number, a
// Boolean or a word is given a value of the wrong kind in turn, for every writer, and every key
// that names columns (of the source or the destination) names columns the query has not; the
// refusal comes before the query's first row is evaluated, in the session's check and through the
// command line. A column key whose setting the writer does not use (an update key of an insert)
// may be taken; it never runs the query of a session then refused.
TEST_P(QueryRunsOnceEveryWriter, NeverRunsTheQueryOfASessionItRefuses) {
    const QueryOnceWriter& Writer = GetParam();
    const std::string Keys = PreparedKeys();
    const std::string Query = CountedQuery();
    const std::string Head = "[" + Writer.Section + "]\nConvertType=" + Writer.ConvertType +
                             "\nSourceType=Query\nSql=" + Query + "\n";
    const std::string Session = Dir.File("query.ulq");
    // The keys the task reads, with the ways they are read, from its settings themselves.
    std::map<std::string, std::set<IniKeyReadKind>> Read;
    WriteFile(Session, Head + Keys);
    AddLogonSections(Session);
    // One logon for every session read here, as the command line logs on once.
    onetask::LoggedOnSide Source(Session, "SourceDB");
    onetask::LoggedOnSide Dest(Session, "TargetDB");
    {
        const IniKeyReadRecorder Recorder;
        const auto Loaded = Factory.NewSession(Session);
        ASSERT_EQ(Loaded->Validate(), "");
        for (const IniKeyRead& One : Recorder.Reads())
            if (One.FileName == Session && One.Section == Writer.Section)
                Read[One.Key].insert(One.Kind);
    }
    const auto WithValue = [&](const std::string& Key, const std::string& Value) {
        std::string Text = Head + Keys;
        const size_t At = Text.find("\n" + Key + "=");
        if (At == std::string::npos)
            return Text + Key + "=" + Value + "\n";
        const size_t End = Text.find('\n', At + 1);
        return Text.replace(At + 1, End - At - 1, Key + "=" + Value);
    };
    // The logon sections as they follow the task's keys, written with each value's text: a safe
    // save of each section per value is no part of what is checked.
    const std::string LogonTail = ReadFile(Session).substr((Head + Keys).size());
    const auto Refusal = [&](const std::string& Text) {
        WriteFile(Session, Text + LogonTail);
        try {
            return Factory.NewSession(Session)->Validate();
        } catch (const std::exception& Error) {
            return std::string(Error.what());
        }
    };
    size_t Judged = 0;
    size_t ColumnKeysRefused = 0;
    // The texts refused, each with its key and value.
    std::vector<std::pair<std::string, std::string>> Refused;
    bool SomeTaken = false;
    // The function's calls are read once for all the sessions (a psql start each read): none
    // refused may have run the query, so the calls of them all add up to 0.
    ResetCalls();
    for (const auto& [Key, Kinds] : Read) {
        const bool NamesColumns = Kinds.count(IniKeyReadKind::Columns) != 0;
        // Columns the query has not: by number, by name, and a field list's name.
        const std::vector<std::string> Wrongs =
            Kinds.count(IniKeyReadKind::Integer)   ? std::vector<std::string>{"1x"}
            : Kinds.count(IniKeyReadKind::Boolean) ? std::vector<std::string>{"maybe"}
            : Kinds.count(IniKeyReadKind::Word)    ? std::vector<std::string>{"nonsense"}
            : NamesColumns ? std::vector<std::string>{"1|2|3", "98|99", "NOPE", "NOPE###"}
                           : std::vector<std::string>{};
        for (const std::string& Wrong : Wrongs) {
            SCOPED_TRACE(Key + "=" + Wrong);
            ++Judged;
            const std::string Text = WithValue(Key, Wrong);
            if (Refusal(Text).empty()) {
                EXPECT_TRUE(NamesColumns) << "the wrong value is taken";
                SomeTaken = true;
                continue;
            }
            ColumnKeysRefused += NamesColumns ? 1 : 0;
            Refused.push_back({Key + "=" + Wrong, Text});
        }
    }
    std::string Listed;
    for (const auto& [Line, Text] : Refused)
        Listed += "\n  " + Line;
    if (Calls("ROWCALLS") != 0 && SomeTaken) {
        // A session taken may run its query: the refused ones are read again by themselves.
        ResetCalls();
        for (const auto& [Line, Text] : Refused)
            EXPECT_NE(Refusal(Text), "") << Line << " is taken when read again";
    }
    EXPECT_EQ(Calls("ROWCALLS"), 0) << "the query ran for a session refused among:" << Listed;
    const std::string FirstRefused = Refused.empty() ? "" : Refused.front().second;
    // The source's own selection keys at least.
    EXPECT_GE(ColumnKeysRefused, 4u);
    EXPECT_GT(Judged, 3u);
    // The command line, as a user runs it.
    ASSERT_FALSE(FirstRefused.empty());
    ResetCalls();
    WriteFile(Session, FirstRefused);
    AddLogonSections(Session);
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), 1) << Log;
    EXPECT_EQ(Calls("ROWCALLS"), 0) << Log;
}
