// Guards the Oracle dictionary against the stand-in: schemas, objects, columns, keys, indexes and
// bound names.
#include "database/dialects/UOracleDBDictionary.h"

#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/UOracleTableCreator.h"
#include "tables/UTableInfo.h"
#include "tests/db/DbLayerTestSupport.h"

#include "tests/database/TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Logs on through its base and points one dictionary at that connection. Tests write table names
// as placeholders in braces, which Sql() turns into real names; Run creates the tables, the
// dictionary reads them back, and the results are compared as plain lines. Each test drops its
// tables before creating them, because a test that stopped early never reached its closing drop.
class DictionaryTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it must be
        // checked here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        Dictionary.SetConnection(&Conn);
    }

    /// Runs each statement (after Sql()), ignoring "does not exist" errors of drops.
    void Run(const std::vector<std::string>& Statements) {
        for (const std::string& Statement : Statements) {
            // The match is on lower-case "drop " at the very start of the text, so only such
            // statements are forgiven. An error from a create passes through and ends the test,
            // instead of leaving later checks to run without their table.
            if (Statement.rfind("drop ", 0) == 0) {
                try {
                    Exec(Statement);
                } catch (const db::EDatabaseError&) {
                }
                // Without this the drop would run a second time below, outside the try block.
                continue;
            }
            Exec(Statement);
        }
    }

    TOracleDBDictionary Dictionary;
};

// Compares whole lines exactly, including case, so a schema or table name must be given as the
// catalogue spells it.
bool Holds(const TTextList& List, const std::string& Item) {
    return std::find(List.begin(), List.end(), Item) != List.end();
}

} // namespace

// Sends one description through the table creator into the database and reads it back through the
// dictionary. The expected values are the description itself, adjusted only where the key adds
// something: ID becomes not null and the key's index appears.
TEST_F(DictionaryTest, CreatedTableReadsBackAsTheSameDescription) {
    TDBObjectFactory Factory("Oracle");
    // The creator's executor and the dictionary used below both come from this factory, so nothing
    // later can work without its logon; hence the assertion that ends the test.
    ASSERT_TRUE(Factory.GetDBLogon()->CmdLogon(TTextList{"oracle_username=" + Db().User,
                                                         "oracle_password=" + Db().Password,
                                                         "oracle_database=" + Db().ServerText()}));
    const std::string Table = Sql("{RT}");
    Run({"drop table {RT} purge"});

    // Apart from the name lists, the lists hold "name=value" lines. They are compared position by
    // position, so the order of the lines matters as much as their content.
    TTableInfo Info;
    Info.Schema = Db().User;
    Info.TableName = Table;
    Info.FieldNames = TTextList{"ID", "NAME", "AMOUNT", "HIRED", "NOTE", "CODE", "A", "B"};
    Info.FieldTypes = TTextList{"ID=number(10,0)", "NAME=varchar2(30)", "AMOUNT=number(12,2)",
                                "HIRED=date",      "NOTE=clob",         "CODE=char(3)",
                                "A=number",        "B=nvarchar2(20)"};
    // -1 stands for not null and 0 for nullable, both here and in what the dictionary returns.
    Info.NotNulls =
        TTextList{"ID=0", "NAME=-1", "AMOUNT=0", "HIRED=0", "NOTE=0", "CODE=0", "A=0", "B=0"};
    Info.PrimaryKeys = TTextList{"ID=-1"};
    Info.DefaultValues =
        TTextList{"ID=", "NAME=abc", "AMOUNT=0", "HIRED=sysdate", "NOTE=", "CODE=x", "A=", "B="};
    // An index line gives the index name and then its columns separated by commas. The matching
    // line of IndexTypes must stand at the same position.
    Info.Indexes = TTextList{Table + "_AB=A,B", Table + "_CODE=CODE", Table + "_NAME=NAME"};
    Info.IndexTypes =
        TTextList{Table + "_AB=UNIQUE", Table + "_CODE=UNIQUE", Table + "_NAME=NON_UNIQUE"};

    TOracleTableCreator Creator;
    Creator.SetSqlExecutor(Factory.GetSqlExecutor());
    // The creator works on a copy, so Info remains the untouched expectation whatever building
    // does to the description. The copy has to live until the statement has been built and run.
    TTableInfo Built = Info;
    Creator.SetTableInfo(&Built);
    Creator.BuildSql();
    // On failure the generated statement is printed, since a bare false would not show which
    // clause the database refused.
    ASSERT_TRUE(Creator.Execute(Creator.GetSql())) << Creator.GetSql();

    const auto Read = Factory.GetDictionary()->GetTableInfo(Db().User, Table);
    EXPECT_EQ(Read->Schema, Db().User);
    EXPECT_EQ(Read->TableName, Table);
    EXPECT_EQ(Lines(Read->FieldNames), Lines(Info.FieldNames));
    EXPECT_EQ(Lines(Read->FieldTypes), Lines(Info.FieldTypes));
    // The key column refuses nulls, as the builder made it; a unique index's column does not.
    Info.NotNulls.SetValue("ID", "-1");
    EXPECT_EQ(Lines(Read->NotNulls), Lines(Info.NotNulls));
    EXPECT_EQ(Lines(Read->PrimaryKeys), Lines(Info.PrimaryKeys));
    EXPECT_EQ(Lines(Read->DefaultValues), Lines(Info.DefaultValues));
    // The key's own index is listed with the others, by name.
    Info.Indexes.Insert(0, "PK_" + Table + "=ID");
    // Inserted at the same position as in Indexes, so that both lists keep describing the same
    // index on each line.
    Info.IndexTypes.Insert(0, "PK_" + Table + "=UNIQUE");
    EXPECT_EQ(Lines(Read->Indexes), Lines(Info.Indexes));
    EXPECT_EQ(Lines(Read->IndexTypes), Lines(Info.IndexTypes));

    // The single-column unique indexes, the key's among them; not the two-column one.
    EXPECT_EQ(Lines(Factory.GetDictionary()->GetUniqueKeys(Db().User, Table)),
              Lines(TTextList{"ID", "CODE"}));
    Run({"drop table {RT} purge"});
}

// Checks how declared types and defaults are rendered. Type names come out in lower case, literal
// defaults lose their quotation marks and enclosing parentheses, so ('abc') becomes abc, while an
// expression such as sysdate stays as it is.
TEST_F(DictionaryTest, ColumnTypesAndDefaultsFollowTheCatalogue) {
    Run({"drop table {TYPES} purge",
         "create table {TYPES} (N number, N102 number(10,2), V varchar2(30 char), NC nclob, D date "
         "default sysdate, "
         "CH char(3) default 'x', S varchar2(10) default ('abc'), V2 varchar2(5) not null)"});
    // An empty schema still finds the table, and the result keeps the schema empty instead of
    // filling in the owner.
    const auto Info = Dictionary.GetTableInfo("", Sql("{TYPES}"));
    EXPECT_EQ(Info->Schema, "");
    // N has no precision and so reads as plain number, while N102 keeps its (10,2). The length
    // unit of V, written as 30 char, is dropped from the text.
    EXPECT_EQ(Lines(Info->FieldTypes),
              Lines(TTextList{"N=number", "N102=number(10,2)", "V=varchar2(30)", "NC=nclob",
                              "D=date", "CH=char(3)", "S=varchar2(10)", "V2=varchar2(5)"}));
    EXPECT_EQ(Info->DefaultValues.Value("D"), "sysdate");
    EXPECT_EQ(Info->DefaultValues.Value("CH"), "x");
    EXPECT_EQ(Info->DefaultValues.Value("S"), "abc");
    // A column without a default gives an empty text.
    EXPECT_EQ(Info->DefaultValues.Value("N"), "");
    EXPECT_EQ(Info->NotNulls.Value("V2"), "-1");
    EXPECT_EQ(Info->NotNulls.Value("V"), "0");
    EXPECT_TRUE(Info->PrimaryKeys.IsEmpty());
    EXPECT_TRUE(Info->Indexes.IsEmpty());

    // GetDBFieldTypes gives the bare type names in upper case without sizes: N and N102 are both
    // NUMBER here, though GetTableInfo tells them apart.
    EXPECT_EQ(Lines(Dictionary.GetDBFieldTypes(Db().User, Sql("{TYPES}"))),
              Lines(TTextList{"N=NUMBER", "N102=NUMBER", "V=VARCHAR2", "NC=NCLOB", "D=DATE",
                              "CH=CHAR", "S=VARCHAR2", "V2=VARCHAR2"}));
    // A table structure reads the types and the character limits in one query: the same as the
    // two reads give apart.
    TTextList Types, Limits, LimitsApart;
    Dictionary.FetchFieldTypesAndCharLimits(Db().User, Sql("{TYPES}"), Types, Limits);
    Dictionary.FetchColumnCharLimits(Db().User, Sql("{TYPES}"), LimitsApart);
    EXPECT_EQ(Lines(Types), Lines(Dictionary.GetDBFieldTypes(Db().User, Sql("{TYPES}"))));
    EXPECT_EQ(Lines(Limits), Lines(LimitsApart));
    // Only character columns with a declared length get a line. The numbers, the date and the
    // nclob are absent rather than listed with 0, so a missing name means that there is no limit
    // to apply.
    EXPECT_EQ(Lines(Limits), Lines(TTextList{"V=30", "CH=3", "S=10", "V2=5"}));
    Run({"drop table {TYPES} purge"});
}

// A saved field map writes these: a table made from them again has the same columns.
TEST_F(DictionaryTest, DeclaredTypesKeepTheirSizesAsWritten) {
    // Each pair is a column name and its type. The same type text goes into the create statement
    // and into the expected list, so the reader must return it unchanged, including the unit: V
    // has none, VC keeps its CHAR.
    const std::vector<std::pair<std::string, std::string>> Columns = {
        {"N", "NUMBER"},
        {"N10", "NUMBER(10)"},
        {"N102", "NUMBER(10,2)"},
        {"V", "VARCHAR2(40)"},
        {"VC", "VARCHAR2(30 CHAR)"},
        {"CH", "CHAR(3)"},
        {"NV", "NVARCHAR2(10)"},
        {"NCH", "NCHAR(2)"},
        {"R", "RAW(16)"},
        {"F", "FLOAT"},
        {"F63", "FLOAT(63)"},
        {"D", "DATE"},
        {"TS", "TIMESTAMP(3)"},
        {"L", "CLOB"},
        {"BD", "BINARY_DOUBLE"},
    };
    std::string Create = "create table {DECL} (";
    TTextList Expected;
    for (const auto& [Name, Type] : Columns) {
        // Expected is still empty only for the first column, which therefore gets no comma: the
        // text grows from "N NUMBER" to "N NUMBER, N10 NUMBER(10)". The line must be added to
        // Expected after this test, or the first column would get a comma too.
        Create += (Expected.IsEmpty() ? "" : ", ") + Name + " " + Type;
        Expected.Add(Name + "=" + Type);
    }
    Run({"drop table {DECL} purge", Create + ")"});
    EXPECT_EQ(Lines(Dictionary.GetDeclaredFieldTypes(Db().User, Sql("{DECL}"))), Lines(Expected));
    // INTEGER is NUMBER(38) to the catalogue.
    Run({"drop table {DECL} purge", "create table {DECL} (I integer)"});
    EXPECT_EQ(Lines(Dictionary.GetDeclaredFieldTypes(Db().User, Sql("{DECL}"))),
              Lines(TTextList{"I=NUMBER(38)"}));
    Run({"drop table {DECL} purge"});
}

TEST_F(DictionaryTest, TwoColumnIndexListsItsColumnsInIndexOrder) {
    // The index is declared on B, A while the table has A before B. A reader that ordered by
    // column position would give A,B and fail below.
    Run({"drop table {IDX} purge", "create table {IDX} (A number, B number, C number)",
         "create index {IDX}_BA on {IDX} (B, A)", "create unique index {IDX}_C on {IDX} (C)"});
    const auto Info = Dictionary.GetTableInfo(Db().User, Sql("{IDX}"));
    EXPECT_EQ(Lines(Info->Indexes), Lines(TTextList{Sql("{IDX}_BA=B,A"), Sql("{IDX}_C=C")}));
    EXPECT_EQ(Lines(Info->IndexTypes),
              Lines(TTextList{Sql("{IDX}_BA=NON_UNIQUE"), Sql("{IDX}_C=UNIQUE")}));

    // The generic readers over the metadata agree.
    TTableInfo Generic;
    // Fills the object passed in, where GetTableInfo returns a new one; both must list the same
    // indexes in the same order.
    Dictionary.GetIndexes(Db().User, Sql("{IDX}"), Generic);
    EXPECT_EQ(Lines(Generic.Indexes), Lines(Info->Indexes));
    EXPECT_EQ(Lines(Generic.IndexTypes), Lines(Info->IndexTypes));
    Run({"drop table {IDX} purge"});
}

TEST_F(DictionaryTest, GenericColumnReaderGivesTypesWithLengths) {
    Run({"drop table {GEN} purge", "create table {GEN} (V varchar2(12) not null, C char(2), N "
                                   "number(8,3), D date default sysdate)"});
    TTableInfo Info;
    Dictionary.GetColumns(Db().User, Sql("{GEN}"), Info);
    EXPECT_EQ(Lines(Info.FieldNames), Lines(TTextList{"V", "C", "N", "D"}));
    EXPECT_EQ(Info.FieldTypes.Value("V"), "varchar2(12)");
    EXPECT_EQ(Info.FieldTypes.Value("C"), "char(2)");
    // This reader keeps lengths for character types only: number(8,3) comes back as plain number,
    // whereas GetTableInfo would include precision and scale.
    EXPECT_EQ(Info.FieldTypes.Value("N"), "number");
    EXPECT_EQ(Lines(Info.NotNulls), Lines(TTextList{"V=-1", "C=0", "N=0", "D=0"}));
    EXPECT_EQ(Info.DefaultValues.Value("D"), "sysdate");
    Run({"drop table {GEN} purge"});
}

TEST_F(DictionaryTest, SchemasObjectsAndStatementTexts) {
    // The view comes after its table because its select needs the table to exist.
    Run({"drop view {V_OBJ}", "drop table {OBJ} purge", "create table {OBJ} (ID number)",
         "create view {V_OBJ} as select ID from {OBJ}"});
    const TTextList Schemas = Dictionary.GetSchemas();
    EXPECT_TRUE(Holds(Schemas, Db().User));
    EXPECT_TRUE(Holds(Schemas, Db().User2));
    // PUBLIC is no account that can log on, yet it belongs in the list.
    EXPECT_TRUE(Holds(Schemas, "PUBLIC"));
    // Sorted here means ascending by std::string comparison, in which upper-case letters come
    // before lower-case ones.
    EXPECT_TRUE(std::is_sorted(Schemas.begin(), Schemas.end()));
    EXPECT_EQ(Dictionary.GetCurrentSchema(), Db().User);

    const TTextList Tables = Dictionary.GetTables(Db().User);
    const TTextList Views = Dictionary.GetViews(Db().User);
    // Tables and views are kept apart: each name must appear in its own list and be absent from
    // the other.
    EXPECT_TRUE(Holds(Tables, Sql("{OBJ}")));
    EXPECT_FALSE(Holds(Tables, Sql("{V_OBJ}")));
    EXPECT_TRUE(Holds(Views, Sql("{V_OBJ}")));
    EXPECT_FALSE(Holds(Views, Sql("{OBJ}")));

    EXPECT_TRUE(Dictionary.SupportsSchema());
    // Both names are put in double quotation marks, so Oracle takes their case and characters as
    // written instead of folding them to upper case.
    EXPECT_EQ(Dictionary.GetSelectAllSql(Db().User, Sql("{OBJ}")),
              Sql("select * from \"SCOTT\".\"{OBJ}\""));
    EXPECT_EQ(Dictionary.GetDropTableSql(Db().User, Sql("{OBJ}")),
              Sql("drop table \"SCOTT\".\"{OBJ}\""));
    EXPECT_EQ(Dictionary.GetConnectionCaption(), Db().User + "@" + Db().ServerText());
    EXPECT_TRUE(Dictionary.SupportsQueryRecCount(Sql("select * from {OBJ}")));

    const auto Columns = Dictionary.OpenQueryColumns(Sql("select ID, 'x' TXT from {OBJ}"));
    // Ends the test on a wrong count, because the next lines index the first two elements.
    ASSERT_EQ(Columns.size(), 2u);
    EXPECT_EQ(Columns[0].Name, "ID");
    // The second column is a literal, so its name can only come from the alias in the query.
    EXPECT_EQ(Columns[1].Name, "TXT");
    Run({"drop view {V_OBJ}", "drop table {OBJ} purge"});
}

// Two users own a table of the same name with different columns, so the column name in each result
// shows whose table was read.
TEST_F(DictionaryTest, EmptySchemaReadsEveryOwnersTableOfThatName) {
    db::Connection Other;
    Logon(Other, Db().User2, Db().Password2);
    const std::string Table = Sql("{SHARED}");
    Run({"drop table {SHARED} purge", "create table {SHARED} (MINE number)"});
    // Run works for the first user, so the second user's drop needs its own handling of a table
    // that is not there yet.
    try {
        Other.ExecSQL("drop table " + Table + " purge");
    } catch (const db::EDatabaseError&) {
    }
    Other.ExecSQL("create table " + Table + " (THEIRS varchar2(5))");
    // The grant lets the first user, on whose connection the dictionary reads, see the second
    // user's table.
    Other.ExecSQL("grant select on " + Table + " to " + Db().User);

    EXPECT_EQ(Lines(Dictionary.GetDBFieldTypes(Db().User, Table)), Lines(TTextList{"MINE=NUMBER"}));
    EXPECT_EQ(Lines(Dictionary.GetDBFieldTypes(Db().User2, Table)),
              Lines(TTextList{"THEIRS=VARCHAR2"}));
    TTextList Both = Dictionary.GetDBFieldTypes("", Table);
    // The order between the two owners is not part of the check, so the lines are sorted before
    // they are compared: MINE comes before THEIRS.
    std::vector<std::string> Sorted = Both.Strings();
    std::sort(Sorted.begin(), Sorted.end());
    EXPECT_EQ(Sorted, (std::vector<std::string>{"MINE=NUMBER", "THEIRS=VARCHAR2"}));
    TTextList Types, Limits;
    Dictionary.FetchFieldTypesAndCharLimits("", Table, Types, Limits);
    std::vector<std::string> SortedTypes = Types.Strings();
    std::sort(SortedTypes.begin(), SortedTypes.end());
    EXPECT_EQ(SortedTypes, Sorted);
    // MINE is a number without a character limit, so only the other owner's column has a line and
    // no sorting is needed.
    EXPECT_EQ(Lines(Limits), Lines(TTextList{"THEIRS=5"}));

    Other.ExecSQL("drop table " + Table + " purge");
    Run({"drop table {SHARED} purge"});
}

TEST_F(DictionaryTest, NamesAreBoundSoQuotesAndApostrophesAreLookedUpLiterally) {
    // One name contains an apostrophe and the other starts in lower case. Oracle accepts either
    // only within double quotation marks, which is why the statements below add them around the
    // name.
    const std::string Odd = Sql("O'B_{Q}");
    const std::string Lower = Sql("low_{Q}");
    Run({"drop table {PLAIN} purge", "create table {PLAIN} (ID number)"});
    for (const std::string& Name : {Odd, Lower}) {
        try {
            Conn.ExecSQL("drop table \"" + Name + "\" purge");
        } catch (const db::EDatabaseError&) {
        }
        // The column name holds an apostrophe as well, so names read from the catalogue are tested
        // along with names passed to it.
        Conn.ExecSQL("create table \"" + Name + "\" (\"It's\" number)");
    }

    // A name with an apostrophe works, given with or without its double quotation marks.
    EXPECT_EQ(Lines(Dictionary.GetTableInfo(Db().User, "\"" + Odd + "\"")->FieldNames),
              Lines(TTextList{"It's"}));
    // Blanks around an unquoted name are trimmed before the lookup; the apostrophe inside it
    // stays.
    EXPECT_EQ(Lines(Dictionary.GetDBFieldTypes(Db().User, "  " + Odd + " ")),
              Lines(TTextList{"It's=NUMBER"}));
    // Quoted names are taken as written inside; unquoted ones as typed.
    EXPECT_EQ(Lines(Dictionary.GetDBFieldTypes("\"" + Db().User + "\"", "\"" + Lower + "\"")),
              Lines(TTextList{"It's=NUMBER"}));
    std::string LowerPlain = Sql("{PLAIN}");
    std::transform(LowerPlain.begin(), LowerPlain.end(), LowerPlain.begin(), ::tolower);
    // Oracle itself would fold an unquoted name to upper case, but the dictionary does not, so the
    // lower-case spelling finds nothing. Callers must pass the name as the catalogue stores it.
    EXPECT_TRUE(Dictionary.GetDBFieldTypes(Db().User, LowerPlain).IsEmpty());
    // A name cannot change the statement: this one matches no table instead of every table.
    EXPECT_TRUE(Dictionary.GetDBFieldTypes("", "X' or '1'='1").IsEmpty());
    // For an unknown table GetTableInfo still returns an object, with empty lists, so it can be
    // read without a check for null.
    EXPECT_TRUE(Dictionary.GetTableInfo(Db().User, "X' or 'a'='a")->FieldNames.IsEmpty());

    for (const std::string& Name : {Odd, Lower})
        Conn.ExecSQL("drop table \"" + Name + "\" purge");
    Run({"drop table {PLAIN} purge"});
}
