// The load modes tell what they did to the table: a replace that ends early says the table was
// emptied and what it holds, an update counts only the rows that changed a row and names the ones
// that matched none, a set of files counts what the table received, a replace that would empty
// other tables through ON DELETE CASCADE, or change them through SET NULL or SET DEFAULT, is
// refused, and settings that cannot work (column
// numbers and names that disagree among them) are refused naming the keys. Each case runs the
// built KestrovaCmd, in batches and row by row (a BLOB column makes every mode write row by row),
// and checks the table with psql, the log and the summary line.
#include "core/options/dest/UDestTableOptions.h"
#include "database/readwrite/UOracleWriter.h"
#include "tests/app/RunFaultsFixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace runfaults;

namespace {

struct TRunOutput {
    int Exit = -1;
    std::string Log;
    std::string Summary;
};

class LoadModesDbTest : public RunFaultsDbTest {
protected:
    /// A table of ID and NAME, with a BLOB column B when RowByRow, holding Before ("ID,NAME"
    /// lines).
    void MakeTable(const std::string& Table, bool RowByRow,
                   const std::vector<std::string>& Before) {
        DropTable(Table);
        Exec("create table {" + Table + "} (ID NUMBER(10), NAME VARCHAR2(10)" +
             (RowByRow ? ", B BLOB" : "") + ")");
        for (const std::string& Row : Before) {
            const size_t Comma = Row.find(',');
            Exec("insert into {" + Table + "} (ID, NAME) values (" + Row.substr(0, Comma) + ", '" +
                 Row.substr(Comma + 1) + "')");
        }
    }

    /// An Oracle statement as the connection rewrites it for the server, ended by "; ".
    static std::string ServerStatement(const std::string& Oracle) {
        return db::RewriteOracleSql(Oracle).ServerSql + "; ";
    }

    /// MakeTable's table, then the server's statements Then, made by the server's administrator
    /// in one psql statement: a row then needs no logon of the test's user beside the runs'.
    void MakeTableByAdministrator(const std::string& Table, bool RowByRow,
                                  const std::vector<std::string>& Before,
                                  const std::string& Then = "") {
        std::string Script;
        for (const std::string& Row : Before) {
            const size_t Comma = Row.find(',');
            Script +=
                ServerStatement("insert into " + QualifiedName(Table) + " (ID, NAME) values (" +
                                Row.substr(0, Comma) + ", '" + Row.substr(Comma + 1) + "')");
        }
        MakeTableAsAdministrator(
            Table, std::string("ID NUMBER(10), NAME VARCHAR2(10)") + (RowByRow ? ", B BLOB" : ""),
            Script + Then);
    }

    /// The file's "ID,NAME" lines as a CSV with a header, each with a B value when RowByRow.
    static std::string CsvText(const std::vector<std::string>& Lines, bool RowByRow) {
        std::string Text = RowByRow ? "ID,NAME,B\n" : "ID,NAME\n";
        for (const std::string& Line : Lines)
            Text += Line + (RowByRow ? ",0A\n" : "\n");
        return Text;
    }

    /// The settings of a load into Table after the source keys.
    std::string DestKeys(const std::string& Table, int LoadType, bool RowByRow,
                         const std::string& ErrorsToAllow, const std::string& Key = "ID",
                         const std::string& Fields = "") const {
        std::string DestFields = Fields;
        if (DestFields.empty())
            DestFields =
                std::string("ID#NUMBER(10)##|NAME#VARCHAR2(10)##") + (RowByRow ? "|B#BLOB##" : "");
        return "DestSchema=" + Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=" + std::to_string(LoadType) + "\nUpdateKey=" + Key +
               "\nSaveTo=Database Table\nDestFields=" + DestFields +
               "\nErrorsToAllow=" + ErrorsToAllow + "\n";
    }

    std::string FileSession(const std::string& Source, const std::string& Table, int LoadType,
                            bool RowByRow, const std::string& ErrorsToAllow,
                            const std::string& Key = "ID", const std::string& Fields = "") const {
        return "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Source +
               "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
               "SourceHeader=1\n" +
               DestKeys(Table, LoadType, RowByRow, ErrorsToAllow, Key, Fields);
    }

    /// Runs the session without a log file: the lines go to the standard error, the summary
    /// line to the standard output.
    TRunOutput RunSession(const std::string& Name, const std::string& Text) {
        WriteFile(Dir.File(Name), Text);
        const std::string Out = Dir.File("stdout.txt");
        const std::string Err = Dir.File("stderr.txt");
        std::vector<std::string> Arguments = Args(Name);
        std::erase_if(Arguments,
                      [](const std::string& Arg) { return Arg.rfind("logfile=", 0) == 0; });
        TRunOutput Output;
        Output.Exit = Wait(Start(Arguments, "exec >" + Quote(Out) + " 2>" + Quote(Err) + "; "));
        Output.Log = ReadFile(Err);
        Output.Summary = ReadFile(Out);
        return Output;
    }

    /// The table's name as the log gives it: schema and table, each in double quotes.
    std::string QualifiedName(const std::string& Table) const {
        return "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "\"";
    }

    /// The table's rows as "ID:NAME" joined by blanks, in order, as psql reads them.
    std::string TableText(const std::string& Table) const {
        return ServerValue("select coalesce(string_agg(\"ID\" || ':' || coalesce(\"NAME\", "
                           "'<null>'), ' ' order by \"ID\", \"NAME\"), '') from " +
                           QualifiedName(Table));
    }

    /// The count the summary line gives after Word ("loaded", "rejected", "rows read").
    static long SummaryCount(const std::string& Summary, const std::string& Word) {
        const std::regex Pattern(Word + " ([0-9]+)");
        std::smatch Match;
        return std::regex_search(Summary, Match, Pattern) ? std::stol(Match[1]) : -1;
    }
};

const char* MethodName(bool RowByRow) {
    return RowByRow ? "row by row" : "in batches";
}

/// A file of a set of files: its name and its "ID,NAME" lines.
struct TSetFile {
    const char* Name;
    std::vector<std::string> Lines;
};

/// One run of a load: the mode, the table before, the file (or a set of files), the table after
/// and the counts the summary line gives (-1: it gives none).
struct TLoadModesLoadCase {
    const char* Name;
    const char* LoadType;
    std::vector<std::string> Before;
    std::vector<std::string> File;
    const char* ErrorsToAllow;
    const char* After;
    long Read;
    long Loaded;
    long Rejected;
    int Exit;
    /// Lines the log must hold ("T" stands for the table's qualified name, "S" for the file);
    /// Absent must not be in it.
    std::vector<std::string> Said = {};
    std::string Absent = {};
    /// UpdateKey and, when not empty, DestFields and the source's Columns and
    /// SelectedColumnNames keys.
    const char* Key = "ID";
    const char* Fields = "";
    const char* Columns = "";
    const char* Names = "";
    /// The header of the file, when not "ID,NAME".
    const char* Header = "ID,NAME";
    /// A set of files in place of File.
    std::vector<TSetFile> Files = {};
    /// Rows of another table that refers to the table's ID with ON DELETE OnDelete (one row for
    /// each of the first rows of the table); -1: no such table.
    int Referring = -1;
    const char* OnDelete = "cascade";
    /// The IDs whose insert or update a BEFORE trigger of the table discards.
    std::vector<int> Discards = {};
    /// The IDs whose delete a BEFORE DELETE trigger of the table discards.
    std::vector<int> KeptOnDelete = {};
};

const std::string Long = "much-too-long-name";

/// A case of settings that end the item before anything changed: the table keeps its one row.
TLoadModesLoadCase Refused(TLoadModesLoadCase Case) {
    Case.Before = {"1,o1"};
    Case.ErrorsToAllow = "0";
    Case.After = "1:o1";
    Case.Exit = ExitItemsFailed;
    return Case;
}

/// A case of settings that contradict each other in the session file itself: refused before the
/// run, nothing read, the table keeps its one row.
TLoadModesLoadCase RefusedBeforeRun(TLoadModesLoadCase Case) {
    Case = Refused(Case);
    Case.Read = Case.Loaded = Case.Rejected = -1;
    Case.Exit = ExitRunFailed;
    return Case;
}

// What each mode did to the table, in batches and row by row: the old rows of a replace are gone
// whatever ends it, and the log says so; an update loads only the rows that changed a row; each
// item of a set of files counts the rows the table received; a replace that would empty a table
// that refers to it with ON DELETE CASCADE, SET NULL or SET DEFAULT is refused; settings that
// cannot work end the run before anything changed, naming the key.
const std::vector<TLoadModesLoadCase>& LoadCases() {
    static const std::vector<TLoadModesLoadCase> Cases = {
        {.Name = "replace stopped by the error limit",
         .LoadType = "1",
         .Before = {"1,o1", "2,o2", "3,o3"},
         .File = {"10,n10", "11,n11", "12," + Long, "13," + Long, "14,n14"},
         .ErrorsToAllow = "1",
         .After = "10:n10 11:n11",
         .Read = 4,
         .Loaded = 2,
         .Rejected = 2,
         .Exit = ExitItemsFailed,
         .Said = {"The table T was emptied (load type replace) before the error limit "
                  "(ErrorsToAllow=1) stopped the load; it now holds 2 rows."}},
        {.Name = "replace whose every row is rejected",
         .LoadType = "1",
         .Before = {"1,o1", "2,o2", "3,o3"},
         .File = {"10," + Long, "11," + Long},
         .ErrorsToAllow = "0",
         .After = "1:o1 2:o2 3:o3",
         .Read = 2,
         .Loaded = 0,
         .Rejected = 2,
         .Exit = ExitItemsFailed,
         .Said = {"The table T was not emptied (load type replace) and every row of the load was "
                  "rejected; it keeps its rows."},
         .Absent = "was emptied"},
        // The old rows a trigger keeps are no rows of the load: with no row of its own stored,
        // the delete of the others is undone.
        {.Name = "replace whose rows a trigger discards, of a table whose trigger keeps some rows",
         .LoadType = "1",
         .Before = {"1,o1", "2,o2", "3,o3"},
         .File = {"10,n10", "11,n11"},
         .ErrorsToAllow = "0",
         .After = "1:o1 2:o2 3:o3",
         .Read = 2,
         .Loaded = 0,
         .Rejected = 0,
         .Exit = 0,
         .Said = {"The table T was not emptied (load type replace) as no row of the load was "
                  "stored; it keeps its rows."},
         .Absent = "was emptied",
         .Discards = {10, 11},
         .KeptOnDelete = {2}},
        {.Name = "replace stopped by the error limit before a row could be bound",
         .LoadType = "1",
         .Before = {"1,o1", "2,o2", "3,o3"},
         .File = {"x1,n1", "x2,n2", "3,n3"},
         .ErrorsToAllow = "1",
         .After = "1:o1 2:o2 3:o3",
         .Read = 2,
         .Loaded = 0,
         .Rejected = 2,
         .Exit = ExitItemsFailed,
         .Said = {"The table T was not emptied (load type replace) before the error limit "
                  "(ErrorsToAllow=1) stopped the load; it keeps its rows."},
         .Absent = "was emptied"},
        {.Name = "replace that loads every row",
         .LoadType = "1",
         .Before = {"1,o1", "2,o2"},
         .File = {"10,n10", "11,n11"},
         .ErrorsToAllow = "0",
         .After = "10:n10 11:n11",
         .Read = 2,
         .Loaded = 2,
         .Rejected = 0,
         .Exit = 0,
         .Said = {"was emptied before its first row (load type Replace)"},
         .Absent = "was not emptied"},
        {.Name = "update of keys the table does not hold",
         .LoadType = "2",
         .Before = {"1,o1", "2,o2", "3,o3"},
         .File = {"7,n7", "8,n8", "9,n9"},
         .ErrorsToAllow = "0",
         .After = "1:o1 2:o2 3:o3",
         .Read = 3,
         .Loaded = 0,
         .Rejected = 0,
         .Exit = ExitItemsFailed,
         .Said = {"Update of the table T by its key ID: 0 rows updated 0 rows of the table; 3 "
                  "rows matched no row of the table and changed nothing (not loaded), keys "
                  "\"7\", \"8\", \"9\".",
                  "rows not loaded: 3 (they matched no row of the table)."}},
        {.Name = "update of a key two rows hold, and of a null key",
         .LoadType = "2",
         .Before = {"1,a", "1,b", "2,c"},
         .File = {"1,x", "2,y", ",z"},
         .ErrorsToAllow = "0",
         .After = "1:x 1:x 2:y",
         .Read = 3,
         .Loaded = 2,
         .Rejected = 0,
         .Exit = ExitItemsFailed,
         .Said = {"Update of the table T by its key ID: 2 rows updated 3 rows of the table; 1 "
                  "rows matched no row of the table and changed nothing (not loaded), keys "
                  "\"\"."}},
        {.Name = "update whose keys all match, near the error limit",
         .LoadType = "2",
         .Before = {"1,o1", "2,o2"},
         .File = {"1,x", "2," + Long},
         .ErrorsToAllow = "1",
         .After = "1:x 2:o2",
         .Read = 2,
         .Loaded = 1,
         .Rejected = 1,
         .Exit = ExitItemsFailed,
         .Absent = "Update of the table"},
        {.Name = "upsert of keys the table holds and does not hold",
         .LoadType = "3",
         .Before = {"1,o1", "2,o2"},
         .File = {"2,x", "3,y"},
         .ErrorsToAllow = "0",
         .After = "1:o1 2:x 3:y",
         .Read = 2,
         .Loaded = 2,
         .Rejected = 0,
         .Exit = 0},
        {.Name = "upsert of a key two rows hold, and of a null key",
         .LoadType = "3",
         .Before = {"1,a", "1,b", "2,c"},
         .File = {"1,x", "2,y", ",z"},
         .ErrorsToAllow = "0",
         .After = "1:x 1:x 2:y :z",
         .Read = 3,
         .Loaded = 3,
         .Rejected = 0,
         .Exit = 0,
         .Said = {"Upsert of the table T by its key ID: 3 rows changed 4 rows of the table (a key "
                  "that several rows of the table hold updated each of them); 1 rows had no key "
                  "value, matched no row and were added as new rows."}},
        {.Name = "set of files whose second reaches the error limit",
         .LoadType = "0",
         .Before = {},
         .File = {},
         .ErrorsToAllow = "1",
         .After = "1:a1 2:a2 3:a3 4:a4 5:a5 6:b6 10:c10 11:c11 12:c12",
         .Read = 11,
         .Loaded = 9,
         .Rejected = 2,
         .Exit = ExitItemsFailed,
         .Said = {"a.csv\nTo Table: {T}\n5 records ", "b.csv\nTo Table: {T}\n1 records ",
                  "Rows read: 3, loaded: 1, rejected: 2, not loaded: 0.",
                  "c.csv\nTo Table: {T}\n3 records ", "Total Convert Records: 9\n"},
         .Files = {{"a.csv", {"1,a1", "2,a2", "3,a3", "4,a4", "5,a5"}},
                   {"b.csv", {"6,b6", "7," + Long, "8," + Long, "9,b9"}},
                   {"c.csv", {"10,c10", "11,c11", "12,c12"}}}},
        {.Name = "replace by a set of files whose every row is rejected",
         .LoadType = "1",
         .Before = {"1,o1", "2,o2"},
         .File = {},
         .ErrorsToAllow = "0",
         .After = "1:o1 2:o2",
         .Read = 3,
         .Loaded = 0,
         .Rejected = 3,
         .Exit = ExitItemsFailed,
         .Said = {"The table T was not emptied (load type replace) and every row of the load was "
                  "rejected; it keeps its rows."},
         .Absent = "was emptied",
         .Files = {{"a.csv", {"10," + Long}}, {"b.csv", {"11," + Long, "12," + Long}}}},
        {.Name = "upsert of rows a trigger of the table discards",
         .LoadType = "3",
         .Before = {"1,o1", "2,o2"},
         .File = {"1,x", "2,y", "3,z", "4,w"},
         .ErrorsToAllow = "0",
         .After = "1:x 2:o2 3:z",
         .Read = 4,
         .Loaded = 2,
         .Rejected = 0,
         .Exit = 0,
         .Said =
             {"The database did not keep 2 of the rows written to the table T (a trigger of the "
              "table discarded them): they are not loaded."},
         .Discards = {2, 4}},
        {.Name = "update of rows a trigger of the table discards",
         .LoadType = "2",
         .Before = {"1,o1", "2,o2"},
         .File = {"1,x", "2,y", "5,q"},
         .ErrorsToAllow = "0",
         .After = "1:x 2:o2",
         .Read = 3,
         .Loaded = 1,
         .Rejected = 0,
         .Exit = ExitItemsFailed,
         .Said =
             {"The database did not keep 1 of the rows written to the table T (a trigger of the "
              "table discarded them): they are not loaded.",
              "Update of the table T by its key ID: 1 rows updated 1 rows of the table; 1 rows "
              "matched no row of the table and changed nothing (not loaded), keys \"5\"."},
         .Discards = {2}},
        {.Name = "replace of a table another refers to with ON DELETE CASCADE",
         .LoadType = "1",
         .Before = {"1,p1", "2,p2"},
         .File = {"1,n1", "3,n3"},
         .ErrorsToAllow = "0",
         .After = "1:p1 2:p2",
         .Read = 1,
         .Loaded = 0,
         .Rejected = 0,
         .Exit = ExitItemsFailed,
         .Said = {"The table T was not replaced: the table R refers to it with ON DELETE "
                  "CASCADE and holds 2 rows"},
         .Referring = 2},
        {.Name = "replace of a table another refers to with ON DELETE SET NULL",
         .LoadType = "1",
         .Before = {"1,p1", "2,p2"},
         .File = {"1,n1", "3,n3"},
         .ErrorsToAllow = "0",
         .After = "1:p1 2:p2",
         .Read = 1,
         .Loaded = 0,
         .Rejected = 0,
         .Exit = ExitItemsFailed,
         .Said = {"The table T was not replaced: the table R refers to it with ON DELETE SET NULL "
                  "and holds 2 rows, whose references emptying {T} would set to NULL."},
         .Referring = 2,
         .OnDelete = "set null"},
        {.Name = "replace of a table another refers to with ON DELETE SET DEFAULT",
         .LoadType = "1",
         .Before = {"1,p1", "2,p2"},
         .File = {"1,n1", "3,n3"},
         .ErrorsToAllow = "0",
         .After = "1:p1 2:p2",
         .Read = 1,
         .Loaded = 0,
         .Rejected = 0,
         .Exit = ExitItemsFailed,
         .Said = {"The table T was not replaced: the table R refers to it with ON DELETE SET "
                  "DEFAULT and holds 2 rows, whose references emptying {T} would set to their "
                  "default."},
         .Referring = 2,
         .OnDelete = "set default"},
        {.Name = "replace of a table an empty table refers to with ON DELETE CASCADE",
         .LoadType = "1",
         .Before = {"1,p1", "2,p2"},
         .File = {"1,n1", "3,n3"},
         .ErrorsToAllow = "0",
         .After = "1:n1 3:n3",
         .Read = 2,
         .Loaded = 2,
         .Rejected = 0,
         .Exit = 0,
         .Absent = "was not replaced",
         .Referring = 0},
        {.Name = "an error limit that is not a number",
         .LoadType = "0",
         .Before = {"1,o1"},
         .File = {"7,n7"},
         .ErrorsToAllow = "abc",
         .After = "1:o1",
         .Read = -1,
         .Loaded = -1,
         .Rejected = -1,
         .Exit = ExitRunFailed,
         .Said = {"ErrorsToAllow=abc is not a whole number"}},
        {.Name = "a load type that is not a number",
         .LoadType = "x",
         .Before = {"1,o1"},
         .File = {"7,n7"},
         .ErrorsToAllow = "0",
         .After = "1:o1",
         .Read = -1,
         .Loaded = -1,
         .Rejected = -1,
         .Exit = ExitRunFailed,
         .Said = {"LoadType=x is not a whole number"}},
        Refused(
            {.Name = "column numbers and names that pick different columns",
             .LoadType = "1",
             .File = {"7,a,b"},
             .Said =
                 {"Columns=3|1{#B} and SelectedColumnNames=NAME|ID{B} disagree: column 3 of the "
                  "source S is \"X\", not \"NAME\". Correct one of the two keys, or remove one."},
             .Columns = "3|1",
             .Names = "NAME|ID",
             .Header = "ID,NAME,X"}),
        Refused(
            {.Name = "column numbers and names that swap two columns",
             .LoadType = "1",
             .File = {"7,a"},
             .Said =
                 {"Columns=1|2{#B} and SelectedColumnNames=NAME|ID{B} disagree: column 1 of the "
                  "source S is \"ID\", not \"NAME\". Correct one of the two keys, or remove one."},
             .Columns = "1|2",
             .Names = "NAME|ID"}),
        Refused(
            {.Name = "a column name the file lacks",
             .LoadType = "1",
             .File = {"7,a"},
             .Said =
                 {"Columns=1|2{#B} and SelectedColumnNames=ID|FULLNAME{B} disagree: column 2 of "
                  "the source S is \"NAME\", not \"FULLNAME\"."},
             .Columns = "1|2",
             .Names = "ID|FULLNAME"}),
        RefusedBeforeRun(
            {.Name = "more column names than numbers",
             .LoadType = "1",
             .File = {"7,a"},
             .Said = {"Invalid setting in session file load.ldr, section [Load]: Columns=1{#B} and "
                      "SelectedColumnNames=ID|NAME{B} disagree: they select"},
             .Columns = "1",
             .Names = "ID|NAME"}),
        {.Name = "column numbers and names that agree, in another order than the file's",
         .LoadType = "1",
         .Before = {"1,o1"},
         .File = {"7,a"},
         .ErrorsToAllow = "0",
         .After = "7:a",
         .Read = 1,
         .Loaded = 1,
         .Rejected = 0,
         .Exit = 0,
         .Absent = "disagree",
         .Fields = "NAME#VARCHAR2(10)##|ID#NUMBER(10)##{B}",
         .Columns = "2|1",
         .Names = "name|id"},
        Refused(
            {.Name = "a column number past the last column",
             .LoadType = "1",
             .File = {"7,a,b"},
             .Said = {"Columns=3|7{#B}: the source S has no column 7 that the task reads; it has "
                      "{N} columns: \"ID\", \"NAME\", \"X\""},
             .Columns = "3|7",
             .Header = "ID,NAME,X"}),
        {.Name = "a column number below the first column",
         .LoadType = "1",
         .Before = {"1,o1"},
         .File = {"7,a"},
         .ErrorsToAllow = "0",
         .After = "7:a",
         .Read = 1,
         .Loaded = 1,
         .Rejected = 0,
         .Exit = 0,
         .Said = {"Columns=0|1{#B}: the source S has {N} columns; there is no column 0, so every "
                  "column is read."},
         .Columns = "0|1"},
        Refused(
            {.Name = "an update of the key column alone",
             .LoadType = "2",
             .File = {"1,x"},
             .Said = {": nothing is left to update, only the key column ID is among the columns "
                      "written"},
             .Fields = "ID#NUMBER(10)##",
             .Columns = "1",
             .Names = "ID"}),
        RefusedBeforeRun({.Name = "an update key of two columns",
                          .LoadType = "2",
                          .File = {"1,x"},
                          .Said = {"section [Load]: UpdateKey=ID,NAME: one key column is taken"},
                          .Key = "ID,NAME"}),
        RefusedBeforeRun(
            {.Name = "an update key that is none of the columns written",
             .LoadType = "3",
             .File = {"1,x"},
             .Said = {"section [Load]: UpdateKey=CODE names none of the columns written to table ",
                      " (ID, NAME",
                      "): each row is written by its key column, which must be one "
                      "of them"},
             .Key = "CODE"}),
    };
    return Cases;
}

/// Replaces every Mark in Text by With.
std::string Replaced(std::string Text, const std::string& Mark, const std::string& With) {
    for (size_t At = Text.find(Mark); At != std::string::npos;
         At = Text.find(Mark, At + With.size()))
        Text.replace(At, Mark.size(), With);
    return Text;
}

/// Each case of the table is a test of its own.
class LoadModeCasesDbTest : public LoadModesDbTest, public ::testing::WithParamInterface<size_t> {
protected:
    // The tables are made and read by the administrator's one psql session.
    bool LogsOnAtSetUp() const override { return false; }
};

TEST_P(LoadModeCasesDbTest, CountsWhatTheTableReceivedAndSaysWhatItDid) {
    const TLoadModesLoadCase& Case = LoadCases()[GetParam()];
    const std::string In = Dir.File("in");
    // Each method loads a table of its own (and the table that refers to it), so that one psql
    // run reads what both loads left.
    struct TMethodRun {
        bool RowByRow = false;
        std::string Table, Referring;
        bool WritesB = false;
        int FileColumns = 0;
        std::string BColumn;
        TRunOutput Run;
    };
    std::vector<TMethodRun> Runs;
    for (const bool RowByRow : {false, true}) {
        TMethodRun& Method = Runs.emplace_back();
        Method.RowByRow = RowByRow;
        Method.Table = RowByRow ? "LM_TR" : "LM_T";
        Method.Referring = RowByRow ? "LM_REFR" : "LM_REF";
        const std::string& Table = Method.Table;
        // The table, the one that refers to it, their rows and the triggers, made by one psql
        // statement.
        const std::string Referring = QualifiedName(Method.Referring);
        std::string Then = "drop table if exists " + Referring + " cascade; ";
        if (Case.Referring >= 0) {
            Then += ServerStatement("alter table " + QualifiedName(Table) + " add constraint " +
                                    Sql("{" + Table + "_PK}") + " primary key (ID)");
            Then += ServerStatement("create table " + Referring + " (PID NUMBER(10) references " +
                                    QualifiedName(Table) + " (ID) on delete " +
                                    std::string(Case.OnDelete) + ", NOTE VARCHAR2(10))");
            Then += "alter table " + Referring + " owner to \"" + Db().User + "\"; ";
            for (int Row = 0; Row < Case.Referring; ++Row)
                Then += ServerStatement("insert into " + Referring + " values (" +
                                        Case.Before[static_cast<size_t>(Row)].substr(
                                            0, Case.Before[static_cast<size_t>(Row)].find(',')) +
                                        ", 'r')");
        }
        if (!Case.Discards.empty()) {
            std::string Ids;
            for (const int Id : Case.Discards)
                Ids += (Ids.empty() ? "" : ", ") + std::to_string(Id);
            const std::string Function = QualifiedName("LM_DISCARD");
            Then += "create or replace function " + Function +
                    "() returns trigger language plpgsql as $f$ begin return null; end "
                    "$f$; create trigger discards before insert or update on " +
                    QualifiedName(Table) + " for each row when (new.\"ID\" in (" + Ids +
                    ")) execute function " + Function + "(); ";
        }
        if (!Case.KeptOnDelete.empty()) {
            std::string Ids;
            for (const int Id : Case.KeptOnDelete)
                Ids += (Ids.empty() ? "" : ", ") + std::to_string(Id);
            const std::string Function = QualifiedName("LM_KEEP");
            Then += "create or replace function " + Function +
                    "() returns trigger language plpgsql as $f$ begin return null; end "
                    "$f$; create trigger keeps before delete on " +
                    QualifiedName(Table) + " for each row when (old.\"ID\" in (" + Ids +
                    ")) execute function " + Function + "(); ";
        }
        MakeTableByAdministrator(Table, RowByRow, Case.Before, Then);
        // Row by row, the BLOB column B is read and written as well ("{B}" of the fields).
        std::string Fields = *Case.Fields ? Case.Fields : "ID#NUMBER(10)##|NAME#VARCHAR2(10)##{B}";
        Method.WritesB = RowByRow && Fields.find("{B}") != std::string::npos;
        Fields = Replaced(Fields, "{B}", Method.WritesB ? "|B#BLOB##" : "");
        Method.FileColumns =
            static_cast<int>(std::count(Case.Header, Case.Header + strlen(Case.Header), ',')) + 1 +
            (RowByRow ? 1 : 0);
        Method.BColumn = Method.WritesB ? "|" + std::to_string(Method.FileColumns) : "";
        const auto FileText = [&](const std::vector<std::string>& Lines) {
            std::string Text = std::string(Case.Header) + (RowByRow ? ",B\n" : "\n");
            for (const std::string& Line : Lines)
                Text += Line + (RowByRow ? ",0A\n" : "\n");
            return Text;
        };
        std::string Selection;
        if (!std::string(Case.Columns).empty())
            Selection = "Columns=" + std::string(Case.Columns) + Method.BColumn + "\n";
        if (!std::string(Case.Names).empty())
            Selection += "SelectedColumnNames=" + std::string(Case.Names) +
                         (Method.WritesB ? "|B" : "") + "\n";
        std::string Session;
        if (Case.Files.empty()) {
            WriteFile(Dir.File("in.csv"), FileText(Case.File));
            Session = FileSession(Dir.File("in.csv"), Table, 0, RowByRow, Case.ErrorsToAllow,
                                  Case.Key, Fields);
        } else {
            std::filesystem::remove_all(In);
            std::filesystem::create_directories(In);
            for (const TSetFile& File : Case.Files)
                WriteFile(In + "/" + File.Name, FileText(File.Lines));
            Session = "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                      "DataFolder=" +
                      In +
                      "\nFilter=*.csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                      "SourceQuotedBy=\"\nSourceHeader=1\n" +
                      DestKeys(Table, 0, RowByRow, Case.ErrorsToAllow, Case.Key, Fields);
        }
        Session = Replaced(Session, "LoadType=0", "LoadType=" + std::string(Case.LoadType));
        Method.Run = RunSession("load.ldr", Session + Selection);
    }

    // Each table's rows, and the rows that still refer to its rows, read by one psql run: the
    // fields of the two methods in turn, joined by "|".
    std::string Query;
    for (const TMethodRun& Method : Runs)
        Query += (Query.empty() ? "select " : " || '|' || ") +
                 std::string("(select coalesce(string_agg(\"ID\" || ':' || coalesce(\"NAME\", "
                             "'<null>'), ' ' order by \"ID\", \"NAME\"), '') from ") +
                 QualifiedName(Method.Table) + ") || '|' || " +
                 (Case.Referring >= 0
                      ? "(select count(\"PID\") from " + QualifiedName(Method.Referring) + ")::text"
                      : std::string("''"));
    std::vector<std::string> Held;
    {
        std::istringstream Fields(ServerValue(Query));
        for (std::string Field; std::getline(Fields, Field, '|');)
            Held.push_back(Field);
        Held.resize(2 * Runs.size(), "<not read>");
    }

    for (size_t Index = 0; Index < Runs.size(); ++Index) {
        const TMethodRun& Method = Runs[Index];
        const TRunOutput& Run = Method.Run;
        SCOPED_TRACE(std::string(Case.Name) + ", " + MethodName(Method.RowByRow));
        EXPECT_EQ(Run.Exit, Case.Exit) << Run.Log;
        EXPECT_EQ(Held[2 * Index], Case.After) << Run.Log;
        // Each row still refers to its row of the table.
        if (Case.Referring >= 0) {
            EXPECT_EQ(Held[2 * Index + 1], std::to_string(Case.Referring)) << Run.Log;
        }
        EXPECT_EQ(SummaryCount(Run.Summary, "rows read"), Case.Read) << Run.Summary;
        EXPECT_EQ(SummaryCount(Run.Summary, "loaded"), Case.Loaded) << Run.Summary;
        EXPECT_EQ(SummaryCount(Run.Summary, "rejected"), Case.Rejected) << Run.Summary;
        const long NotLoaded = Case.Read < 0 ? 0 : Case.Read - Case.Loaded - Case.Rejected;
        EXPECT_EQ(SummaryCount(Run.Summary, "not loaded"), NotLoaded > 0 ? NotLoaded : -1)
            << Run.Summary;
        for (std::string Line : Case.Said) {
            Line = Replaced(Line, "table T", "table " + QualifiedName(Method.Table));
            Line = Replaced(Line, "{T}", QualifiedName(Method.Table));
            Line = Replaced(Line, "table R", "table " + QualifiedName(Method.Referring));
            Line = Replaced(Line, "source S", "source " + Dir.File("in.csv"));
            Line = Replaced(Line, "{#B}", Method.BColumn);
            Line = Replaced(Line, "{B}", Method.WritesB ? "|B" : "");
            Line = Replaced(Line, "{N}", std::to_string(Method.FileColumns));
            EXPECT_NE(Run.Log.find(Line), std::string::npos) << Line << "\n" << Run.Log;
        }
        if (!Case.Absent.empty()) {
            EXPECT_EQ(Run.Log.find(Case.Absent), std::string::npos) << Run.Log;
        }
        EXPECT_EQ(Run.Log.find("ORA-00900"), std::string::npos) << Run.Log;
        // The log's rows read are the rows loaded, rejected and not loaded.
        const TLoggedCounts Counts = CountsIn(Run.Log);
        if (Counts.Found) {
            EXPECT_EQ(Counts.Read, Counts.Loaded + Counts.Rejected + Counts.NotLoaded) << Run.Log;
            if (Case.Files.empty()) {
                EXPECT_EQ(Counts.Loaded, Case.Loaded) << Run.Log;
            }
        }
    }
    std::string Drops;
    for (const TMethodRun& Method : Runs)
        Drops += "drop table if exists " + QualifiedName(Method.Referring) + " cascade; ";
    RunAsAdministrator(Drops);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadModeCasesDbTest,
                         ::testing::Range(size_t{0}, LoadCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             std::string Name = LoadCases()[Info.param].Name;
                             for (char& C : Name)
                                 if (!std::isalnum(static_cast<unsigned char>(C)))
                                     C = '_';
                             return Name;
                         });

// A replace stopped after it deleted the table's rows and before any commit: a trigger of the
// table writes each row's key into another table, where the test's own session holds key 50
// uncommitted, so the load waits there with its rows written; the stop comes then. The deletion
// is undone with the rows, the table keeps its old rows and the log says so.
TEST_F(LoadModesDbTest, AReplaceStoppedBeforeItsFirstCommitKeepsTheTable) {
    for (const bool RowByRow : {false, true}) {
        SCOPED_TRACE(MethodName(RowByRow));
        DropTable("LM_GATE");
        Exec("create table {LM_GATE} (ID NUMBER(10) primary key)");
        MakeTable("LM_STOP", RowByRow, {"1,o1", "2,o2", "3,o3"});
        const std::string Schema = "\"" + Db().User + "\".";
        RunServerScript(
            "create or replace function " + Schema + "\"" + Sql("{LM_PASS}") +
            "\"() returns trigger language plpgsql as $$ begin insert into " + Schema + "\"" +
            Sql("{LM_GATE}") + "\" values (new.\"ID\"); return new; end $$; create trigger \"" +
            Sql("{LM_PASS}") + "\" before insert on " + Schema + "\"" + Sql("{LM_STOP}") +
            "\" for each row execute function " + Schema + "\"" + Sql("{LM_PASS}") + "\"()");
        std::vector<std::string> File;
        for (int Id = 10; Id <= 60; ++Id)
            File.push_back(std::to_string(Id) + ",n" + std::to_string(Id));
        WriteFile(Dir.File("stop.csv"), CsvText(File, RowByRow));
        WriteFile(Dir.File("stop.ldr"),
                  FileSession(Dir.File("stop.csv"), "LM_STOP", 1, RowByRow, "0"));
        std::filesystem::remove(Log);
        // A session of its own holds the key: the one that counts the rows must hold no lock on
        // the table, or the load could not empty it.
        db::Connection Gate;
        Logon(Gate, Db().User, Db().Password);
        Gate.StartTransaction();
        Gate.ExecSQL(Sql("insert into {LM_GATE} values (50)"));
        const pid_t Child = Start(Args("stop.ldr"));
        // The load is held where its insert of row 50 waits on the gate's key, the table's rows
        // deleted in its transaction, and the stop lands while the load is under way.
        const bool Held = WaitUntil(
            Child, [&] { return WaitsOnLockOf("LM_STOP"); }, HeldPointPause);
        kill(Child, SIGTERM);
        const int Exit = Wait(Child);
        Gate.Rollback();
        const std::string LogText = ReadFile(Log);
        ASSERT_TRUE(Held) << LogText;
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_EQ(TableText("LM_STOP"), "1:o1 2:o2 3:o3") << LogText;
        const std::string Table = "\"" + Db().User + "\".\"" + Sql("{LM_STOP}") + "\"";
        EXPECT_NE(LogText.find("The table " + Table +
                               " was not emptied (load type replace) before SIGTERM stopped the "
                               "load; it keeps its rows."),
                  std::string::npos)
            << LogText;
        EXPECT_EQ(LogText.find("was emptied"), std::string::npos) << LogText;
        DropTable("LM_STOP");
    }
}

// A replace that ends before the table took any row keeps the table as it was, whether the error
// limit or a stop ended it; a negative limit is no limit, and the log says so.
TEST_F(LoadModesDbTest, AReplaceEndedByTheErrorLimitBeforeAnyRowKeepsTheTable) {
    struct TCase {
        const char* What;
        const char* ErrorsToAllow;
        bool KeepsTable;
        const char* Said;
    };
    const TCase Cases[] = {
        {"the limit passed by the first two rows", "1", true,
         "The error limit (ErrorsToAllow=1) stopped the item."},
        {"a negative limit", "-1", false, "ErrorsToAllow=-1 sets no error limit"},
    };
    for (const bool RowByRow : {false, true})
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(std::string(Case.What) + ", " + MethodName(RowByRow));
            MakeTable("LM_LIMIT", RowByRow, {"1,o1", "2,o2"});
            // Four rows the source refuses before they reach the table: a field more than the
            // header names.
            WriteFile(Dir.File("limit.csv"),
                      CsvText({"3,a,x", "4,b,x", "5,c,x", "6,d,x"}, RowByRow));
            const TRunOutput Run =
                RunSession("limit.ldr", FileSession(Dir.File("limit.csv"), "LM_LIMIT", 1, RowByRow,
                                                    Case.ErrorsToAllow));
            // Rows were rejected: never a success.
            EXPECT_NE(Run.Exit, 0) << Run.Log;
            EXPECT_NE(Run.Log.find(Case.Said), std::string::npos) << Run.Log;
            if (Case.KeepsTable) {
                EXPECT_EQ(TableText("LM_LIMIT"), "1:o1 2:o2") << Run.Log;
                EXPECT_EQ(Run.Log.find("the source gave no rows"), std::string::npos) << Run.Log;
            }
        }
    DropTable("LM_LIMIT");
}

/// A file of another shape than the task was saved for, and what the refusal says ("source S"
/// stands for the file).
struct TShapeCase {
    const char* Name;
    std::string Text;
    const char* Encoding;
    const char* Header;
    const char* Selection;
    const char* Said;
};

const std::vector<TShapeCase>& ShapeCases() {
    static const std::string Semicolons = "ID;NAME\n7;a\n8;b\n";
    static const std::vector<TShapeCase> Cases = {
        {"a changed delimiter, numbers and names", Semicolons, "utf8", "1",
         "Columns=1|2\nSelectedColumnNames=ID|NAME\n",
         "Columns=1|2: the source S has no column 2 (\"NAME\") that the task reads; it has 1 "
         "column: \"ID;NAME\"."},
        {"a changed delimiter, names alone", Semicolons, "utf8", "1",
         "SelectedColumnNames=ID|NAME\n",
         "SelectedColumnNames=ID|NAME: the source S has no column \"ID\" that the task reads; it "
         "has 1 column: \"ID;NAME\"."},
        {"a changed delimiter, numbers alone", Semicolons, "utf8", "1", "Columns=1|2\n",
         "Columns=1|2: the source S has no column 2 that the task reads"},
        {"a changed delimiter, no selection", Semicolons, "utf8", "1", "",
         "The source S has only 1 of the 2 columns the destination"},
        {"a column the file lost, names alone", "ID\n7\n", "utf8", "1",
         "SelectedColumnNames=ID|NAME\n",
         "SelectedColumnNames=ID|NAME: the source S has no column \"NAME\" that the task reads; "
         "it has 1 column: \"ID\"."},
        {"a column the file lost, numbers without a header", "7\n8\n", "utf8", "0", "Columns=1|2\n",
         "Columns=1|2: the source S has no column 2 that the task reads"},
        {"a UTF-8 file declared UCS-2LE, names alone", "ID,NAME\n7,a\n", "ucs2le", "1",
         "SelectedColumnNames=ID|NAME\n",
         "SelectedColumnNames=ID|NAME: the source S has no column \"ID\" that the task reads"},
        {"a UTF-8 file declared UCS-2LE, numbers and names", "ID,NAME\n7,a\n", "ucs2le", "1",
         "Columns=1|2\nSelectedColumnNames=ID|NAME\n",
         "Columns=1|2: the source S has no column 2 (\"NAME\") that the task reads"},
    };
    return Cases;
}

class FileShapeDbTest : public LoadModesDbTest, public ::testing::WithParamInterface<size_t> {};

// A file that lacks a column the task reads, by number or by name, is refused before a Replace
// empties the table, naming the column: a file whose delimiter changed since the task was saved,
// one that lost a column, one read in another encoding than its own. Read anyway, its one column
// would replace the table's rows with values under the wrong column and empty ones.
TEST_P(FileShapeDbTest, AFileLackingAColumnTheTaskReadsIsRefusedBeforeAnyChange) {
    const TShapeCase& Case = ShapeCases()[GetParam()];
    const std::string Source = Dir.File("shape.csv");
    MakeTable("LM_T", false, {"1,o1"});
    WriteFile(Source, Case.Text);
    std::string Session = FileSession(Source, "LM_T", 1, false, "0");
    Session = Replaced(Session, "SourceEncodingName=utf8",
                       std::string("SourceEncodingName=") + Case.Encoding);
    Session = Replaced(Session, "SourceHeader=1", std::string("SourceHeader=") + Case.Header);
    const TRunOutput Run = RunSession("shape.ldr", Session + Case.Selection);
    EXPECT_EQ(Run.Exit, ExitItemsFailed) << Run.Log;
    EXPECT_EQ(TableText("LM_T"), "1:o1") << Run.Log;
    const std::string Said = Replaced(Replaced(Case.Said, "source S", "source " + Source),
                                      "The source S", "The source " + Source);
    EXPECT_NE(Run.Log.find(Said), std::string::npos) << Said << "\n" << Run.Log;
    EXPECT_EQ(SummaryCount(Run.Summary, "loaded"), 0) << Run.Summary;
}

INSTANTIATE_TEST_SUITE_P(Table, FileShapeDbTest, ::testing::Range(size_t{0}, ShapeCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             std::string Name = ShapeCases()[Info.param].Name;
                             for (char& C : Name)
                                 if (!std::isalnum(static_cast<unsigned char>(C)))
                                     C = '_';
                             return Name;
                         });
// Rows the database itself refuses (a check every "bad" row fails) under each load mode, each
// write method the mode reaches and a single file or a set of files: when it refuses every row the
// table keeps its rows, whatever the mode does before the first row (a replace empties the table
// only in the transaction of the rows it stores); when it accepts some, the table holds exactly
// those beside what the mode keeps. The old rows are "1,o1" and "2,o2"; the file's rows are their
// keys again, so that an update meets them.
struct TRefusedCase {
    std::string Mode;
    bool RowByRow = false;
    bool Folder = false;
    bool SomeAccepted = false;
};

std::string RefusedCaseName(const TRefusedCase& Case) {
    return Case.Mode + (Case.RowByRow ? "_RowByRow" : "_Batch") +
           (Case.Folder ? "_Folder" : "_File") +
           (Case.SomeAccepted ? "_SomeRowsAccepted" : "_EveryRowRefused");
}

const std::vector<TRefusedCase>& RefusedCases() {
    static const std::vector<TRefusedCase> Cases = [] {
        std::vector<TRefusedCase> All;
        for (const char* Mode : TDestTableOptions::LoadTypeNames) {
            std::vector<std::string> Methods;
            for (const bool Lob : {false, true}) {
                const std::string Method = TOracleWriter::WriteMethodFor(Mode, Lob);
                if (std::find(Methods.begin(), Methods.end(), Method) == Methods.end())
                    Methods.push_back(Method);
            }
            for (const std::string& Method : Methods)
                for (const bool Folder : {false, true})
                    for (const bool Some : {false, true})
                        All.push_back({Mode, Method == "one_by_one", Folder, Some});
        }
        return All;
    }();
    return Cases;
}

class DatabaseRefusedRowsDbTest : public LoadModesDbTest,
                                  public ::testing::WithParamInterface<size_t> {
protected:
    // The table is made and read by the administrator's one psql session.
    bool LogsOnAtSetUp() const override { return false; }
};

TEST_P(DatabaseRefusedRowsDbTest, TheTableHoldsExactlyTheRowsTheDatabaseAccepted) {
    const TRefusedCase& Case = RefusedCases()[GetParam()];
    const auto Number =
        static_cast<size_t>(std::find_if(TDestTableOptions::LoadTypeNames.begin(),
                                         TDestTableOptions::LoadTypeNames.end(),
                                         [&](const char* Name) { return Case.Mode == Name; }) -
                            TDestTableOptions::LoadTypeNames.begin());
    MakeTableByAdministrator("LM_T", Case.RowByRow, {"1,o1", "2,o2"},
                             ServerStatement("alter table " + QualifiedName("LM_T") +
                                             " add constraint " + Sql("{LM_CK}") +
                                             " check (NAME <> 'bad')"));
    // With some rows accepted the set's first file is all refused: the emptying a commit of no
    // row undid is done again with the second file's rows.
    std::string Session;
    if (Case.Folder) {
        const std::string In = Dir.File("in");
        std::filesystem::remove_all(In);
        std::filesystem::create_directories(In);
        WriteFile(In + "/a.csv", CsvText({"1,bad", "2,bad"}, Case.RowByRow));
        WriteFile(In + "/b.csv", CsvText({Case.SomeAccepted ? "2,n2" : "1,bad"}, Case.RowByRow));
        Session = "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                  "DataFolder=" +
                  In +
                  "\nFilter=*.csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                  "SourceQuotedBy=\"\nSourceHeader=1\n" +
                  DestKeys("LM_T", static_cast<int>(Number), Case.RowByRow, "10");
    } else {
        WriteFile(Dir.File("in.csv"),
                  CsvText({"1,bad", Case.SomeAccepted ? "2,n2" : "2,bad", "2,bad"}, Case.RowByRow));
        Session =
            FileSession(Dir.File("in.csv"), "LM_T", static_cast<int>(Number), Case.RowByRow, "10");
    }
    const TRunOutput Run = RunSession("refused.ldr", Session);

    // What each mode keeps of the old rows beside the accepted row "2,n2".
    std::string After;
    if (Case.Mode == "Replace")
        After = "2:n2";
    else if (Case.Mode == "Append")
        After = "1:o1 2:n2 2:o2";
    else if (Case.Mode == "Update" || Case.Mode == "Upsert")
        After = "1:o1 2:n2";
    else
        FAIL() << "Say what the load type " << Case.Mode << " does to the table.";
    if (!Case.SomeAccepted)
        After = "1:o1 2:o2";
    EXPECT_EQ(TableText("LM_T"), After) << Run.Log;
    // Refused rows fail the item.
    EXPECT_EQ(Run.Exit, ExitItemsFailed) << Run.Log;
    EXPECT_EQ(SummaryCount(Run.Summary, "rows read"), 3) << Run.Summary;
    EXPECT_EQ(SummaryCount(Run.Summary, "rejected"), Case.SomeAccepted ? 2 : 3) << Run.Summary;
    EXPECT_EQ(SummaryCount(Run.Summary, "loaded"), Case.SomeAccepted ? 1 : 0) << Run.Summary;
    if (Case.Mode == "Replace" && !Case.SomeAccepted) {
        EXPECT_NE(Run.Log.find("The table " + QualifiedName("LM_T") +
                               " was not emptied (load type replace)"),
                  std::string::npos)
            << Run.Log;
        EXPECT_NE(Run.Log.find("; it keeps its rows."), std::string::npos) << Run.Log;
        EXPECT_EQ(Run.Log.find("was emptied"), std::string::npos) << Run.Log;
    }
    if (Case.Mode == "Replace" && Case.SomeAccepted) {
        EXPECT_NE(Run.Log.find("The table " + QualifiedName("LM_T") +
                               " was emptied before its first row (load type Replace)"),
                  std::string::npos)
            << Run.Log;
        EXPECT_EQ(Run.Log.find("was not emptied"), std::string::npos) << Run.Log;
    }
    EXPECT_EQ(Run.Log.find("ORA-00900"), std::string::npos) << Run.Log;
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseRefusedRowsDbTest,
                         ::testing::Range(size_t{0}, RefusedCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return RefusedCaseName(RefusedCases()[Info.param]);
                         });

/// A load whose values go in otherwise than written (zero dates as NULL, fractions rounded), some
/// in rows the database refuses: every load type and write method, a file and a folder.
struct TValueNoteCase {
    std::string Mode;
    bool RowByRow = false;
    bool Folder = false;
};

const std::vector<TValueNoteCase>& ValueNoteCases() {
    static const std::vector<TValueNoteCase> Cases = [] {
        std::vector<TValueNoteCase> All;
        for (const TRefusedCase& Case : RefusedCases())
            if (Case.SomeAccepted)
                All.push_back({Case.Mode, Case.RowByRow, Case.Folder});
        return All;
    }();
    return Cases;
}

class ValueNotesOfStoredRowsDbTest : public LoadModesDbTest,
                                     public ::testing::WithParamInterface<size_t> {};

// The log counts the values of the rows the table took: a refused row holds no NULL for its zero
// date and no rounded fraction, and a row written again after its batch was refused is one row.
TEST_P(ValueNotesOfStoredRowsDbTest, CountsOnlyTheValuesOfStoredRows) {
    const TValueNoteCase& Case = ValueNoteCases()[GetParam()];
    const auto Number = std::find_if(TDestTableOptions::LoadTypeNames.begin(),
                                     TDestTableOptions::LoadTypeNames.end(),
                                     [&](const char* Name) { return Case.Mode == Name; }) -
                        TDestTableOptions::LoadTypeNames.begin();
    DropTable("LM_V");
    Exec("create table {LM_V} (ID NUMBER(10), NAME VARCHAR2(10), D DATE, T TIMESTAMP(0)" +
         std::string(Case.RowByRow ? ", B BLOB" : "") + ")");
    Exec("alter table {LM_V} add constraint {LM_VCK} check (NAME <> 'bad')");
    for (const char* Id : {"1", "2", "3", "4"})
        Exec(std::string("insert into {LM_V} (ID, NAME) values (") + Id + ", 'old')");
    const auto Csv = [&](const std::vector<std::string>& Lines) {
        std::string Text = Case.RowByRow ? "ID,NAME,D,T,B\n" : "ID,NAME,D,T\n";
        for (const std::string& Line : Lines)
            Text += Line + (Case.RowByRow ? ",0A\n" : "\n");
        return Text;
    };
    const std::vector<std::string> First = {"1,ok,1899-12-31,2024-01-02 10:00:00.5",
                                            "2,bad,1900-01-01,2024-01-02 10:00:00.5"};
    const std::vector<std::string> Second = {"3,ok,1900-01-01,2024-01-02 10:00:00.4",
                                             "4,bad,1899-12-31,2024-01-02 10:00:00.4"};
    const std::string Fields = std::string("ID#NUMBER(10)##|NAME#VARCHAR2(10)##|D#DATE#yyyy-mm-dd#|"
                                           "T#TIMESTAMP(0)#Auto Detect#") +
                               (Case.RowByRow ? "|B#BLOB##" : "");
    std::string Session;
    if (Case.Folder) {
        const std::string In = Dir.File("notes");
        std::filesystem::remove_all(In);
        std::filesystem::create_directories(In);
        WriteFile(In + "/a.csv", Csv(First));
        WriteFile(In + "/b.csv", Csv(Second));
        Session = "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                  "DataFolder=" +
                  In +
                  "\nFilter=*.csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                  "SourceQuotedBy=\"\nSourceHeader=1\n" +
                  DestKeys("LM_V", static_cast<int>(Number), Case.RowByRow, "10", "ID", Fields);
    } else {
        std::vector<std::string> Lines = First;
        Lines.insert(Lines.end(), Second.begin(), Second.end());
        WriteFile(Dir.File("notes.csv"), Csv(Lines));
        Session = FileSession(Dir.File("notes.csv"), "LM_V", static_cast<int>(Number),
                              Case.RowByRow, "10", "ID", Fields);
    }
    const TRunOutput Run = RunSession("notes.ldr", Session);
    EXPECT_EQ(Run.Exit, ExitItemsFailed) << Run.Log;
    EXPECT_EQ(SummaryCount(Run.Summary, "rejected"), 2) << Run.Summary;
    EXPECT_EQ(ServerValue("select count(*) from " + QualifiedName("LM_V") +
                          " where \"NAME\" = 'ok' and \"D\" is null"),
              "2")
        << Run.Log;
    for (const char* Line :
         {"Column D: 2 values were a zero date (1899-12-31, 1900-01-01 or 0000-00-00, which "
          "stand for no date) and went in as NULL.",
          "Column T: 2 values have a fraction of a second with more digits than the column's "
          "type TIMESTAMP(0) holds; the server rounded them."})
        EXPECT_NE(Run.Log.find(Line), std::string::npos) << Line << "\n" << Run.Log;
}

INSTANTIATE_TEST_SUITE_P(Table, ValueNotesOfStoredRowsDbTest,
                         ::testing::Range(size_t{0}, ValueNoteCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             const TValueNoteCase& Case = ValueNoteCases()[Info.param];
                             return Case.Mode + (Case.RowByRow ? "_RowByRow" : "_Batch") +
                                    (Case.Folder ? "_Folder" : "_File");
                         });
} // namespace
