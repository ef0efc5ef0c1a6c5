// Guards the create-table builder: Oracle lists, name cleaning and checks, CREATE TABLE/INDEX
// texts.
#include "database/dialects/UOracleTableCreator.h"

#include "database/dialects/USqlExecutor.h"
#include "platform/base/Error.h"
#include "tables/UDBImportSettings.h"
#include "tables/UTableInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the creator hands over, like the executor over a connection would run it.
class TRecordingExecutor : public TSqlExecutor {
public:
    // Fail is tested before the script is stored, so a refused script leaves no trace in Scripts.
    // The error text stands in for one the server would send.
    bool Execute(const std::string& Sql) override {
        if (Fail)
            throw EKestrova("ORA-00955: name is already used by an existing object");
        Scripts.push_back(Sql);
        return true;
    }
    std::vector<std::string> Scripts;
    bool Fail = false;
};

// Counts the hooks around Execute and adds table options, to reach the base's extension points.
class TTracingCreator : public TOracleTableCreator {
public:
    // The text returned here lands right behind the closing bracket of CREATE TABLE. Options is
    // empty unless a test sets it, which leaves the statement as the Oracle creator makes it.
    std::string GetTableOptions() const override { return Options; }
    std::string Options;
    // Holds the hook names in the order they ran, over the whole life of the creator; nothing
    // clears it between two calls of Execute.
    std::vector<std::string> Calls;

protected:
    void BeforeExecute() override { Calls.push_back("before"); }
    void AfterExecute() override { Calls.push_back("after"); }
};

// Sets the [DBImport] default type for one test.
class ScopedDefaultFieldType {
public:
    // The old value is copied in the initializer list, before the body overwrites the setting. The
    // setting is static, so the change reaches all creators, not one.
    explicit ScopedDefaultFieldType(const std::string& Type)
        : Old_(TDBImportSettings::DefaultFieldType) {
        TDBImportSettings::DefaultFieldType = Type;
    }
    // Runs on each way out of the test, also when a fatal assertion returns early, so the changed
    // type does not reach the next test.
    ~ScopedDefaultFieldType() { TDBImportSettings::DefaultFieldType = Old_; }

private:
    std::string Old_;
};

// SCOTT.EMP: key ID, a defaulted NAME with a unique one-column index, a date, a column without a
// type, and indexes over the key, over two columns and one named after the table.
TTableInfo EmpTable() {
    TTableInfo Info;
    Info.Schema = "SCOTT";
    Info.TableName = "EMP";
    Info.FieldNames = TTextList{"ID", "NAME", "HIRED", "DEPT"};
    // DEPT has an entry with nothing behind the equals sign. The builder treats that like a
    // missing type and falls back to the default type.
    Info.FieldTypes = TTextList{"ID=number(10)", "NAME=varchar2(50)", "HIRED=date", "DEPT="};
    // A listed column is not yet a key column: the value decides. -1 sets the flag and 0 leaves it
    // off, so the key is ID alone.
    Info.PrimaryKeys = TTextList{"ID=-1", "NAME=0"};
    // The blanks around n/a are there to be trimmed: the statement gets DEFAULT 'n/a'. The date
    // has no quotes here and comes out as the literal DATE '2020-01-01'.
    Info.DefaultValues = TTextList{"NAME= n/a ", "HIRED=2020-01-01"};
    // Each entry is an index name and its columns, parted by commas. The blank in "DEPT, NAME"
    // must not become part of the second column's name.
    Info.Indexes = TTextList{"PK_IX=ID", "IX_NAME=NAME", "IX=DEPT, NAME", "EMP_DEPT=DEPT"};
    Info.IndexTypes =
        TTextList{"PK_IX=UNIQUE", "IX_NAME=UNIQUE", "IX=NON_UNIQUE", "EMP_DEPT=NON_UNIQUE"};
    return Info;
}

// Count is a number of copies, not of bytes: with a three-byte character, 30 copies give 90 bytes.
// Zero or less gives an empty text.
std::string Repeat(const std::string& Text, int Count) {
    std::string Result;
    for (int Index = 0; Index < Count; ++Index)
        Result += Text;
    return Result;
}

} // namespace

TEST(TOracleTableCreator, ListsAndLimits) {
    const TOracleTableCreator Creator;
    EXPECT_EQ(
        (TTextList{"binary_double", "binary_float", "blob", "clob", "char(255)", "date", "long",
                   "long raw", "nclob", "number", "nvarchar2(255)", "raw(2000)", "timestamp",
                   "timestamp with local time zone", "timestamp with time zone", "varchar2(255)"}),
        Creator.FieldTypes());
    EXPECT_EQ((TTextList{"blob", "clob", "long", "long raw", "nclob"}), Creator.LobTypes());
    // The list holds "clob" in lower case, so this holds only while the lookup ignores case.
    EXPECT_TRUE(Creator.LobTypes().Contains("CLOB"));
    EXPECT_EQ((TTextList{"nvarchar2(255)", "clob"}), Creator.FieldTypeModes());
    EXPECT_EQ("TOracleDBHelper", Creator.GetDBHelper().ClassName());
    EXPECT_EQ(30, Creator.GetMaxTableNameLength());
    EXPECT_EQ(30, Creator.GetMaxFieldNameLength());
    EXPECT_FALSE(Creator.IndexNamesPerTable());
    EXPECT_FALSE(Creator.SupportsAutoIncrement());
    EXPECT_TRUE(Creator.SupportsDefault());
    EXPECT_TRUE(Creator.SupportsNotNull());
    EXPECT_TRUE(Creator.SupportsIndexes());
    EXPECT_EQ("MY_NAME", Creator.NormalizeName("my_Name"));
}

TEST(TOracleTableCreator, DefaultFieldTypeSettingReplacesTheKindsDefault) {
    {
        // This creator is used up before the setting is changed below, so it answers with the
        // default of the Oracle kind itself.
        const TOracleTableCreator Creator;
        EXPECT_EQ("nvarchar2(255)", Creator.DefaultFieldType());
    }
    // Stays in force until the test ends, so it covers both Creator and the Builder further down.
    const ScopedDefaultFieldType Setting("VARCHAR2(4000)");
    const TOracleTableCreator Creator;
    EXPECT_EQ("VARCHAR2(4000)", Creator.DefaultFieldType());
    // The modes name the kind's own default, in lower case.
    EXPECT_EQ((TTextList{"nvarchar2(255)", "clob"}), Creator.FieldTypeModes());

    TTableInfo Info;
    Info.TableName = "T";
    // FieldTypes is left empty, so column A must take the default type. The setting appears in the
    // statement in the case it was written in, with no change to lower case.
    Info.FieldNames = TTextList{"A"};
    TOracleTableCreator Builder;
    Builder.SetTableInfo(&Info);
    Builder.BuildSql();
    EXPECT_EQ("create table \"T\" (\r\n\"A\" VARCHAR2(4000)\r\n)", Builder.GetCreateSql());
}

TEST(TOracleTableCreator, ValidNames) {
    const TOracleTableCreator Creator;
    struct Case {
        const char* Name;
        const char* Table;
        const char* Field;
    };
    const std::string Forty = Repeat("abcdefghij", 4);
    // One character over the limit of 30: 93 bytes, of which the cut below keeps 30 characters, or
    // 90 bytes.
    const std::string Chinese = Repeat("\xE5\x90\x8D", 31); // 31 three-byte characters
    // A run of replaced characters ends as one underscore: the blank and bracket in "my-file
    // (2).csv" give MY_FILE_2_CSV. An underscore at the end stays, as in A_B_. The literal with
    // the full-width brackets is split in two because a hex escape takes all hex digits that
    // follow, and the letter b is one.
    const Case Cases[] = {
        {" my-file (2).csv ", "MY_FILE_2_CSV", "MY_FILE_2_CSV"},
        {"\"[quoted]\"", "QUOTED", "QUOTED"},
        {"it's $5 #1", "ITS_5_1", "ITS_5_1"},
        {"a|b/c,d;e:f+g\th", "A_B_C_D_E_F_G_H", "A_B_C_D_E_F_G_H"},
        {"a\xEF\xBC\x88"
         "b\xEF\xBC\x89",
         "A_B_", "A_B_"},
        {"a<br>b", "A_B", "A_B"},
        // "/" is replaced before the "<br/>" entry is reached, so the angle brackets remain.
        {"a<br/>b", "A<BR_>B", "A<BR_>B"},
        // Paths of nested sources are simplified for fields only.
        {"orders.order.id", "ORDERS_ORDER_ID", "ORDER_ID"},
        {"user-info.information.x", "USER_INFO_INFORMATION_X", "USER_INFORMATION_X"},
        {"items.item.price", "ITEMS_ITEM_PRICE", "ITEM_PRICE"},
    };
    for (const Case& Item : Cases) {
        // Names the input in a failure message, since the two checks below have the same line for
        // all cases.
        SCOPED_TRACE(Item.Name);
        EXPECT_EQ(Item.Table, Creator.GetValidTableName(Item.Name));
        EXPECT_EQ(Item.Field, Creator.GetValidFieldName(Item.Name));
    }
    // 40 characters are cut to the first 30, which are three of the four copies. Table and field
    // names share this limit.
    EXPECT_EQ("ABCDEFGHIJABCDEFGHIJABCDEFGHIJ", Creator.GetValidFieldName(Forty));
    EXPECT_EQ("ABCDEFGHIJABCDEFGHIJABCDEFGHIJ", Creator.GetValidTableName(Forty));
    // Limits count characters: a cut never splits one.
    EXPECT_EQ(Repeat("\xE5\x90\x8D", 30), Creator.GetValidFieldName(Chinese));
}

TEST(TOracleTableCreator, NameChecks) {
    const TOracleTableCreator Creator;
    // An empty text means that the name passes; otherwise the check returns the message. The
    // checks do not change the name, unlike the GetValid methods.
    EXPECT_EQ("", Creator.CheckTableName("EMP_2024"));
    // Each character found is written with a blank behind it, and one more blank closes the list.
    // The blank in the name is itself such a character, hence the four blanks after "#". The order
    // is that of the checker's list: "#" is named first though the blank comes first in the name.
    EXPECT_EQ("Table Name can not contain char \" #    \".", Creator.CheckTableName("a #b"));
    EXPECT_EQ("Field Name can not contain char \" ( ) -  \".", Creator.CheckFieldName("a(b)-c"));
    EXPECT_EQ("Index Name can not contain char \" .  \".", Creator.CheckIndexName("ix.1"));
    EXPECT_EQ("Field Name can not contain char \" <br>  \".", Creator.CheckFieldName("a<br>b"));
    // Quotes, brackets and full-width parentheses are not looked for.
    EXPECT_EQ("", Creator.CheckFieldName("a\"b[c]\xEF\xBC\x88"));

    // Exactly at the limit: 30 characters pass and 31 fail.
    const std::string Thirty = Repeat("A", 30);
    EXPECT_EQ("", Creator.CheckTableName(Thirty));
    EXPECT_EQ("Table Name length can not > 30.", Creator.CheckTableName(Thirty + "A"));
    EXPECT_EQ("Field Name length can not > 30.", Creator.CheckFieldName(Thirty + "A"));
    // This name breaks two rules, with 32 characters and a blank among them. The length message is
    // the one returned.
    EXPECT_EQ("Index Name length can not > 30.", Creator.CheckIndexName(Thirty + " A"));
    // 90 bytes in 30 characters pass, so the check counts characters just as the cut in
    // GetValidFieldName does.
    EXPECT_EQ("", Creator.CheckFieldName(Repeat("\xE5\x90\x8D", 30)));
    EXPECT_EQ("Field Name length can not > 30.",
              Creator.CheckFieldName(Repeat("\xE5\x90\x8D", 31)));
}

TEST(TOracleTableCreator, BuildsTableKeyAndIndexes) {
    TTableInfo Info = EmpTable();
    // Begins with the key column but goes on with NAME. It therefore differs from PK_IX, which
    // covers ID alone, and must stay in the list.
    Info.Indexes.Add("IX_KEY=ID,NAME");
    TOracleTableCreator Creator;
    // The creator gets the address and BuildSql writes NotNulls back into the description, so Info
    // has to be changeable and must live as long as the creator uses it.
    Creator.SetTableInfo(&Info);
    Creator.BuildSql();
    EXPECT_EQ("create table \"SCOTT\".\"EMP\" (\r\n"
              "\"ID\" number(10) not null ,\r\n"
              "\"NAME\" varchar2(50) DEFAULT 'n/a' ,\r\n"
              "\"HIRED\" date DEFAULT DATE '2020-01-01' ,\r\n"
              "\"DEPT\" nvarchar2(255),\r\n"
              "CONSTRAINT pk_EMP PRIMARY KEY(\"ID\")\r\n"
              ")",
              Creator.GetCreateSql());
    // Only the index over exactly the key's columns is left out (the key's own index covers it);
    // every index keeps the name given.
    EXPECT_EQ((TTextList{"create unique index IX_NAME on \"SCOTT\".\"EMP\" (\"NAME\")",
                         "create index IX on \"SCOTT\".\"EMP\" (\"DEPT\",\"NAME\")",
                         "create index EMP_DEPT on \"SCOTT\".\"EMP\" (\"DEPT\")",
                         "create index IX_KEY on \"SCOTT\".\"EMP\" (\"ID\",\"NAME\")"}),
              Creator.GetIndexSqls());
    // GetSql is the CREATE TABLE text followed by the index statements, each closed by a
    // semicolon. The single texts carry none.
    EXPECT_EQ(Creator.GetCreateSql() + ";\r\n" + Creator.GetIndexSqls().Join(";\r\n") + ";",
              Creator.GetSql());
    // Key columns are made not-null in the description; a unique index leaves its column alone.
    EXPECT_EQ("-1", Info.NotNulls.Value("ID"));
    // No entry was made for NAME, and Value answers an unknown name with an empty text.
    EXPECT_EQ("", Info.NotNulls.Value("NAME"));
    EXPECT_EQ("", Info.NotNulls.Value("DEPT"));
}

TEST(TOracleTableCreator, TableWithoutKeyOrColumns) {
    TTableInfo Info;
    Info.TableName = "T";
    Info.FieldNames = TTextList{"A", "B"};
    // Types are found by column name, not by position: the one entry belongs to the second column.
    // A has none and gets the default type; the blanks around number are trimmed.
    Info.FieldTypes = TTextList{"B= number "};
    TOracleTableCreator Creator;
    Creator.SetTableInfo(&Info);
    Creator.BuildSql();
    EXPECT_EQ("create table \"T\" (\r\n\"A\" nvarchar2(255),\r\n\"B\" number\r\n);",
              Creator.GetSql());

    TTableInfo Empty;
    Empty.TableName = "E";
    // The same creator takes a second description. BuildSql must start afresh, or columns of T
    // would turn up in the text for E.
    Creator.SetTableInfo(&Empty);
    Creator.BuildSql();
    // A description without columns is not refused: the brackets just stay empty.
    EXPECT_EQ("create table \"E\" (\r\n);", Creator.GetSql());
}

TEST(TOracleTableCreator, ConstraintNameComesFromTheDescriptionsTableName) {
    struct Case {
        const char* Table;
        const char* Constraint;
    };
    // The prefix counts towards the limit: "pk_" takes 3 of the 30 characters, so 27 of the long
    // table name remain. In "my table-1" the blank is dropped and the hyphen becomes an
    // underscore, while the case of the letters is kept.
    const Case Cases[] = {
        {"emp", "CONSTRAINT pk_emp PRIMARY KEY(\"ID\",\"NO\")"},
        {"my table-1", "CONSTRAINT pk_mytable_1 PRIMARY KEY(\"ID\",\"NO\")"},
        {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJ",
         "CONSTRAINT pk_ABCDEFGHIJABCDEFGHIJABCDEFG PRIMARY KEY(\"ID\",\"NO\")"},
        // A name the server would not take bare is quoted.
        {"sales.2024", "CONSTRAINT \"pk_sales.2024\" PRIMARY KEY(\"ID\",\"NO\")"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Table);
        TTableInfo Info;
        Info.TableName = Item.Table;
        Info.FieldNames = TTextList{"ID", "NO", "X"};
        // True and 1 set the flag just as -1 does elsewhere; X with 0 stays out of the key.
        Info.PrimaryKeys = TTextList{"ID=True", "NO=1", "X=0"};
        TOracleTableCreator Creator;
        Creator.SetTableInfo(&Info);
        Creator.BuildSql();
        const std::string& Sql = Creator.GetCreateSql();
        // The search text takes in the comma before and the bracket after, so the constraint has
        // to be the last entry and match as a whole, not just by its beginning.
        EXPECT_NE(std::string::npos, Sql.find(",\r\n" + std::string(Item.Constraint) + "\r\n)"))
            << Sql;
    }
}

TEST(TOracleTableCreator, LongAndRepeatedColumnNamesGetUniqueNames) {
    // Long1 and Long2 agree in their first 30 characters and differ only behind the limit, so the
    // cut makes them equal.
    const std::string Long1 = Repeat("abcdefghij", 3) + "_first_part";
    const std::string Long2 = Repeat("abcdefghij", 3) + "_second_part";
    TTableInfo Info;
    Info.TableName = "T";
    // "A" and "a" count as the same name, although quoted names could differ by case; the second
    // one is numbered.
    Info.FieldNames = TTextList{Long1, Long2, "A", "a"};
    // The one entry for "a" serves both short columns, since the lookup ignores case: "A" and
    // "a_2" both become clob.
    Info.FieldTypes = TTextList{Long1 + "=number", Long2 + "=date", "a=clob"};
    Info.PrimaryKeys = TTextList{Long2 + "=-1"};
    Info.Indexes = TTextList{"IX=" + Long1 + ",a"};
    TOracleTableCreator Creator;
    Creator.SetTableInfo(&Info);
    Creator.BuildSql();
    const std::string Thirty = Repeat("abcdefghij", 3);
    // The number must fit within the limit: 28 characters and "_2" make 30.
    const std::string Second = Thirty.substr(0, 28) + "_2";
    // Types, flags and index columns follow the column, whatever name it gets.
    EXPECT_EQ("create table \"T\" (\r\n"
              "\"" +
                  Thirty +
                  "\" number,\r\n"
                  "\"" +
                  Second +
                  "\" date not null ,\r\n"
                  "\"A\" clob,\r\n"
                  "\"a_2\" clob,\r\n"
                  "CONSTRAINT pk_T PRIMARY KEY(\"" +
                  Second +
                  "\")\r\n"
                  ")",
              Creator.GetCreateSql());
    // The index asks for "a" and gets "A", the first column that matches without regard to case,
    // not "a_2".
    EXPECT_EQ((TTextList{"create index IX on \"T\" (\"" + Thirty + "\",\"A\")"}),
              Creator.GetIndexSqls());
}

TEST(TOracleTableCreator, NumberedNamesStayWithinTheLimit) {
    TTableInfo Info;
    Info.TableName = "T";
    // Twelve equal names of 29 characters force numbers of one and of two digits, with a single
    // character to spare.
    for (int Index = 0; Index < 12; ++Index)
        Info.FieldNames.Add(Repeat("x", 29));
    TOracleTableCreator Creator;
    Creator.SetTableInfo(&Info);
    Creator.BuildSql();
    const std::string& Sql = Creator.GetCreateSql();
    // The first column keeps its name. The others make room for their number: 28 characters with
    // "_2", but 27 with "_10", so both come to 30.
    EXPECT_NE(std::string::npos, Sql.find("\"" + Repeat("x", 29) + "\""));
    EXPECT_NE(std::string::npos, Sql.find("\"" + Repeat("x", 28) + "_2\""));
    EXPECT_NE(std::string::npos, Sql.find("\"" + Repeat("x", 27) + "_10\""));
    EXPECT_NE(std::string::npos, Sql.find("\"" + Repeat("x", 27) + "_12\""));
}

TEST(TOracleTableCreator, IndexNames) {
    TTableInfo Info;
    Info.Schema = "S";
    Info.TableName = "EMP";
    Info.FieldNames = TTextList{"A", "B"};
    // The names try the rules in turn: a blank is dropped, a hyphen stays and makes the name
    // quoted, a dot becomes an underscore, and 36 characters are cut to 30.
    Info.Indexes = TTextList{"IX=A",   "I X=B",    "emp_ix=A,B",
                             "ix-1=B", "my.idx=A", Repeat("LONGINDEX", 4) + "=A"};
    // Index names without an entry here give plain indexes. So does the lower-case "unique" of "I
    // X", as the second statement below shows.
    Info.IndexTypes = TTextList{"IX=UNIQUE", "I X=unique"};
    TOracleTableCreator Creator;
    Creator.SetTableInfo(&Info);
    Creator.BuildSql();
    EXPECT_EQ(
        (TTextList{
            "create unique index IX on \"S\".\"EMP\" (\"A\")",
            // "I X" becomes IX as well: a repeated name is renumbered.
            "create index IX_0 on \"S\".\"EMP\" (\"B\")",
            "create index emp_ix on \"S\".\"EMP\" (\"A\",\"B\")",
            "create index \"ix-1\" on \"S\".\"EMP\" (\"B\")",
            "create index my_idx on \"S\".\"EMP\" (\"A\")",
            "create index " + Repeat("LONGINDEX", 4).substr(0, 30) + " on \"S\".\"EMP\" (\"A\")",
        }),
        Creator.GetIndexSqls());
    // A unique index makes no column not-null.
    EXPECT_EQ("", Info.NotNulls.Value("A"));
    EXPECT_EQ("", Info.NotNulls.Value("B"));
    // The indexes of a copied table are named after the new table (the names given are taken).
    Creator.SetIndexNamesAsGiven(false);
    // The statements are built anew from the same description: the first index changes from IX to
    // IX_EMP, while emp_ix keeps its name.
    Creator.BuildSql();
    EXPECT_EQ("create unique index IX_EMP on \"S\".\"EMP\" (\"A\")", Creator.GetIndexSqls()[0]);
    EXPECT_EQ("create index emp_ix on \"S\".\"EMP\" (\"A\",\"B\")", Creator.GetIndexSqls()[2]);
}

TEST(TOracleTableCreator, GetSqlAddsNoSecondSemicolon) {
    TTableInfo Info;
    Info.TableName = "T";
    Info.FieldNames = TTextList{"A"};
    TTracingCreator Creator;
    // The options bring a semicolon of their own. GetSql adds one only where the text does not end
    // in one, so the statement closes with a single semicolon.
    Creator.Options = " tablespace users;";
    Creator.SetTableInfo(&Info);
    Creator.BuildSql();
    EXPECT_EQ("create table \"T\" (\r\n\"A\" nvarchar2(255)\r\n) tablespace users;",
              Creator.GetSql());
}

TEST(TOracleTableCreator, ExecuteRunsTheTextBetweenItsHooks) {
    TTracingCreator Creator;
    // There is no executor yet, so Execute throws. It does so before the first hook, because Calls
    // below holds just the two entries of the later run.
    EXPECT_THROW((void)Creator.Execute("create table T (A number)"), EKestrova);
    // BuildSql has no description to work on, as SetTableInfo was not called.
    EXPECT_THROW(Creator.BuildSql(), EKestrova);

    TRecordingExecutor Executor;
    Creator.SetSqlExecutor(&Executor);
    // Two statements go over in one call. The creator neither splits the script nor removes
    // semicolons, so Scripts gets a single entry.
    EXPECT_TRUE(Creator.Execute("create table T (A number);\r\ncreate index IX_T on T (A);"));
    EXPECT_EQ(
        (std::vector<std::string>{"create table T (A number);\r\ncreate index IX_T on T (A);"}),
        Executor.Scripts);
    EXPECT_EQ((std::vector<std::string>{"before", "after"}), Creator.Calls);

    Executor.Fail = true;
    // Written out with try and catch because the text of the error matters too: it must arrive
    // unchanged, with nothing put around it.
    try {
        (void)Creator.Execute("create table T (A number)");
        FAIL() << "the executor's error must pass through";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("ORA-00955: name is already used by an existing object", Error.what());
    }
}
