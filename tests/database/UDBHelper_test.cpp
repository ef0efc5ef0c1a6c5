// Guards the SQL dialect base: default texts, templates, capability answers and the upsert pieces.
#include "database/dialects/UDBHelper.h"

#include "platform/base/Error.h"
#include "tables/UFieldInfo.h"
#include "tables/UIndexInfo.h"
#include "support/UTextList.h"

#include <gtest/gtest.h>

namespace {

// The base behaviour, as a kind that overrides nothing but the required answer.
class TPlainDBHelper : public TDBHelper {
public:
    // With this answer GetStringToDateFunction returns an empty text instead of raising.
    bool SupportsStringToDate() const override { return false; }
};

// A kind that converts text to dates but forgot to name its function.
class TForgetfulDBHelper : public TDBHelper {
public:
    // With this answer the base expects an override of GetStringToDateFunction and raises when it
    // is asked for one, as MissingOperationsRaise checks.
    bool SupportsStringToDate() const override { return true; }
};

// A kind with an identity clause and column positions, to reach the base rules that use them.
class TPositionDBHelper : public TPlainDBHelper {
public:
    std::string GetIdentityClause() const override { return "IDENTITY"; }
    // Switches on the FIRST and AFTER clauses of GetAddColumnSql, which the base otherwise leaves
    // out.
    bool SupportsColumnPosition() const override { return true; }
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyColumn, const TTextList& ColumnNames,
                             const TTextList& ValueExprs) const override {
        // With UpdateKeyColumn false the key is missing from the update list only; it stays in the
        // column and value lists, and the condition still uses it.
        const TUpsertParts Parts =
            BuildUpsertParts(KeyColumn, ColumnNames, ValueExprs, /*UpdateKeyColumn=*/false);
        // Joins the four pieces with bars, so one comparison covers them all and an empty piece
        // shows up as two bars in a row. Schema and table have no part in the result.
        return Parts.ColumnList + "|" + Parts.ValueList + "|" + Parts.UpdateList + "|" +
               Parts.KeyCondition;
    }
};

// The defaults describe a nullable column outside the key, so each test spells out only what
// differs.
TFieldInfo Field(const std::string& Name, const std::string& Type, bool NotNull = false,
                 bool PrimaryKey = false, bool AutoIncrement = false,
                 const std::string& Default = "") {
    TFieldInfo Result;
    Result.Name = Name;
    Result.DataType = Type;
    Result.NotNull = NotNull;
    Result.PrimaryKey = PrimaryKey;
    Result.AutoIncrement = AutoIncrement;
    Result.DefaultValue = Default;
    return Result;
}

} // namespace

TEST(TDBHelperBase, NamesAndLiterals) {
    const TPlainDBHelper Helper;
    // The base adds no quotation marks, even to a name with a blank in it; a dialect that needs
    // them has to override this.
    EXPECT_EQ("my col", Helper.QuoteName("my col"));
    // A schema of blanks counts as none, so no dot is written, and both names are trimmed.
    EXPECT_EQ("T", Helper.QualifyName("   ", "  T  "));
    EXPECT_EQ("S.T", Helper.QualifyName(" S ", "T "));
    EXPECT_EQ("it''s ''x''", Helper.EscapeString("it's 'x'"));
    // An empty name keeps its place in the list as two apostrophes instead of vanishing, so the
    // positions of the other names do not shift.
    EXPECT_EQ("A,'',B", Helper.GetQuotedNameList(TTextList{"A", "", "B"}));
    EXPECT_EQ("", Helper.GetQuotedNameList(TTextList{}));
}

TEST(TDBHelperBase, DefaultAnswers) {
    const TPlainDBHelper Helper;
    EXPECT_TRUE(Helper.UseTransaction());
    EXPECT_EQ(1000, Helper.GetCommitCount());
    EXPECT_EQ(":P1", Helper.GetParamExpr("P1", "datetime"));
    EXPECT_EQ(":P1", Helper.GetLobParamExpr("P1", "clob"));
    EXPECT_EQ("", Helper.GetCurrentDateExpr());
    EXPECT_EQ("", Helper.GetStringToDateFunction(TFieldType::ftDate));
    // The base has no limit clause and returns the query unchanged for any of these row counts.
    for (int64_t Rows : {0, 1, 50})
        EXPECT_EQ("select * from T", Helper.GetLimitSql("select * from T", Rows));
    EXPECT_TRUE(Helper.SupportsQueryRecCount(nullptr, "select * from t pivot (x)"));
    EXPECT_EQ("CLOB", Helper.GetTextLobTypeName());
    EXPECT_EQ("", Helper.GetIdentityClause());
    EXPECT_TRUE(Helper.CanAlterTable());
    EXPECT_TRUE(Helper.CanRenameTable());
    EXPECT_FALSE(Helper.SupportsColumnPosition());
    EXPECT_TRUE(Helper.CanDropColumn());
    EXPECT_TRUE(Helper.CanRenameColumn());
    EXPECT_TRUE(Helper.CanAlterColumn());
    EXPECT_TRUE(Helper.CanChangeDefault());
    EXPECT_TRUE(Helper.CanChangeNullable());
    EXPECT_TRUE(Helper.CanChangeKey());
    EXPECT_FALSE(Helper.CanAlterIndex());

    TTextList Types{"A=varchar(20000)", "B=int"};
    // Changes the list in place; the base leaves even a very long varchar alone.
    Helper.AdjustFieldTypes(Types);
    EXPECT_EQ((TTextList{"A=varchar(20000)", "B=int"}), Types);
}

TEST(TDBHelperBase, MissingOperationsRaise) {
    const TPlainDBHelper Plain;
    try {
        (void)Plain.GetUpsertSql("S", "T", "ID", TTextList{"ID"}, TTextList{":ID"});
        // Reached only if nothing was raised. The message is compared in full below, so changing
        // the wording in the base breaks this test.
        FAIL() << "no upsert statement expected";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("Class: TDBHelper does not support GetUpsertSql", Error.what());
    }
    const TForgetfulDBHelper Forgetful;
    try {
        (void)Forgetful.GetStringToDateFunction(TFieldType::ftDate);
        FAIL() << "a converting kind without a function must raise";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("Class: TDBHelper Should implement GetStringToDateFunction", Error.what());
    }
}

TEST(TDBHelperBase, ColumnDefinitions) {
    const TPlainDBHelper Plain;
    const TPositionDBHelper WithIdentity;
    struct Case {
        TFieldInfo Column;
        const char* Plain;
        const char* WithIdentity;
    };
    // The blank after "not null" belongs to the generated text. The identity clause adds a blank
    // of its own in front, which gives the two blanks before IDENTITY.
    const Case Cases[] = {
        {Field("A", "int"), "A int", "A int"},
        // The base has no default clause, so defaults are left out.
        {Field("A", "int", false, false, false, "5"), "A int", "A int"},
        {Field("A", "int", true), "A int not null ", "A int not null "},
        // Identity only for a column that is both key and auto-increment.
        {Field("A", "int", true, true, true), "A int not null ", "A int not null  IDENTITY"},
        {Field("A", "int", false, false, true), "A int", "A int"},
        {Field("A", "int", false, true, false), "A int", "A int"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Plain);
        EXPECT_EQ(Item.Plain, Plain.GetColumnDefinition(Item.Column));
        EXPECT_EQ(Item.WithIdentity, WithIdentity.GetColumnDefinition(Item.Column));
    }
}

TEST(TDBHelperBase, AlterTemplatesTakeTheTextsAsGiven) {
    const TPlainDBHelper Helper;
    const TPositionDBHelper Positioned;
    // This column renders as "C int not null " with a closing blank, which explains the blank
    // before the semicolon in the statements below.
    const TFieldInfo Column = Field("C", "int", true);
    EXPECT_EQ("ALTER TABLE T RENAME TO U;", Helper.GetRenameTableSql("T", "U"));
    // The preceding column B is passed but has no effect, since this kind does not support
    // positions.
    EXPECT_EQ("ALTER TABLE T ADD C int not null ;", Helper.GetAddColumnSql("T", "B", Column));
    // An empty preceding column means the first position; a name, as in the next case, gives AFTER
    // with that name.
    EXPECT_EQ("ALTER TABLE T ADD C int not null  FIRST;",
              Positioned.GetAddColumnSql("T", "", Column));
    EXPECT_EQ("ALTER TABLE T ADD C int not null  AFTER B;",
              Positioned.GetAddColumnSql("T", "B", Column));
    EXPECT_EQ("ALTER TABLE T DROP COLUMN C;", Helper.GetDropColumnSql("T", "C"));
    EXPECT_EQ("ALTER TABLE T RENAME COLUMN C TO D;", Helper.GetRenameColumnSql("T", "C", "D"));
    // Only the new definition reaches the statement; the old type smallint leaves no trace in it.
    EXPECT_EQ("ALTER TABLE T ALTER COLUMN C int not null ;",
              Helper.GetAlterColumnSql("T", Field("C", "smallint"), Column));
    // The table name is not used, because this template drops an index by its own name alone.
    EXPECT_EQ("DROP INDEX IX;", Helper.GetDropIndexSql("T", "IX"));
}

TEST(TDBHelperBase, CreateIndexKindIsExactlyUnique) {
    const TPlainDBHelper Helper;
    struct Case {
        const char* Type;
        const char* Sql;
    };
    // Only the exact text UNIQUE yields a unique index. Any other type, lower case included,
    // leaves the place of the keyword empty, hence the two blanks between CREATE and INDEX.
    const Case Cases[] = {
        {"UNIQUE", "CREATE UNIQUE INDEX IX ON T (A,B);"},
        {"NON_UNIQUE", "CREATE  INDEX IX ON T (A,B);"},
        {"unique", "CREATE  INDEX IX ON T (A,B);"},
        {"", "CREATE  INDEX IX ON T (A,B);"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Type);
        TIndexInfo Index;
        Index.Name = "IX";
        Index.IndexType = Item.Type;
        Index.ColumnList = "A,B";
        EXPECT_EQ(Item.Sql, Helper.GetCreateIndexSql("T", Index));
    }
}

TEST(TDBHelperBase, UpsertPiecesLeaveOutTheKeyWithoutStrayCommas) {
    const TPositionDBHelper Helper;
    // With the key last, a comma written after B before the key is skipped would be left at the
    // end of the update list; the next case, with the key first, does the same for a leading
    // comma.
    EXPECT_EQ(
        "A,B,K|:a,:b,:k|A=:a,B=:b|K=:k",
        Helper.GetUpsertSql("", "T", "K", TTextList{"A", "B", "K"}, TTextList{":a", ":b", ":k"}));
    EXPECT_EQ(
        "K,A,B|:k,:a,:b|A=:a,B=:b|K=:k",
        Helper.GetUpsertSql("", "T", "K", TTextList{"K", "A", "B"}, TTextList{":k", ":a", ":b"}));
    // With the key as the only column the update list is empty, so a dialect that builds its
    // statement from these pieces must cope with having nothing to set.
    EXPECT_EQ("K|:k||K=:k", Helper.GetUpsertSql("", "T", "K", TTextList{"K"}, TTextList{":k"}));
}

TEST(TDBHelperBase, UpsertRefusesAMissingKeyAndUnevenLists) {
    const TPositionDBHelper Helper;
    // The key is compared exactly: "k" is not the column "K".
    EXPECT_THROW(
        (void)Helper.GetUpsertSql("", "T", "k", TTextList{"A", "K"}, TTextList{":a", ":k"}),
        EKestrova);
    try {
        (void)Helper.GetUpsertSql("", "T", "X", TTextList{"A"}, TTextList{":a"});
        FAIL();
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("Upsert statement: the key column \"X\" is not among the columns",
                     Error.what());
    }
    try {
        (void)Helper.GetUpsertSql("", "T", "A", TTextList{"A", "B"}, TTextList{":a"});
        FAIL();
    } catch (const EKestrova& Error) {
        // The key A is among the columns here, so the uneven lists are the only reason to refuse:
        // two names against one value.
        EXPECT_STREQ("Upsert statement: 2 columns but 1 values", Error.what());
    }
}
