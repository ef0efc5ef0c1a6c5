// Guards the bulk load's reading of dates on the client: for every format the date detector offers,
// each generated text (valid and invalid) that the client reads must give exactly the stand-in's
// to_date/to_timestamp value; and a COPY-loaded batch, like a single row sent through the
// statement's twin, equals the statement's own rows.
#include "platform/db/BulkInsert.h"

#include "platform/base/FieldType.h"
#include "tables/UDateFormatParser.h"
#include "tests/db/DbLayerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using dbtest::LoggedOnTest;

// Field values (year, month, day, hour, minute, second, nine fraction digits); many are out of
// range on purpose.
struct Fields {
    int Year, Month, Day, Hour, Minute, Second;
    const char* Fraction;
};
const Fields Samples[] = {
    {2024, 2, 29, 23, 59, 59, "999999999"},
    {2023, 2, 29, 10, 0, 0, "000000500"},
    {1, 1, 1, 0, 0, 0, "000000000"},
    {9999, 12, 31, 12, 30, 30, "123456789"},
    {1999, 13, 1, 1, 1, 1, "5"},
    {2000, 0, 10, 1, 1, 1, "000001499"},
    {2000, 4, 31, 1, 1, 1, "1"},
    {2000, 4, 30, 24, 1, 1, "2"},
    {2000, 4, 30, 0, 60, 1, "3"},
    {2000, 4, 30, 12, 1, 60, "4"},
    {0, 5, 5, 5, 5, 5, "5"},
    {1900, 2, 29, 5, 5, 5, "999999500"},
    {5, 2, 29, 5, 5, 5, "5"},
    {4712, 1, 1, 0, 0, 0, "0"},
};

// The text of the fields in the mask's layout (digits at the mask's positions, its punctuation).
std::string Render(const db::NumericDateMask& Mask, const Fields& Value) {
    std::string Text = Mask.Shape;
    auto Put = [&](int Position, int Number, int Width) {
        if (Position < 0)
            return;
        for (int Digit = Width - 1; Digit >= 0; --Digit, Number /= 10)
            Text[static_cast<size_t>(Position + Digit)] = static_cast<char>('0' + Number % 10);
    };
    Put(Mask.Year, Value.Year, 4);
    Put(Mask.Month, Value.Month, 2);
    Put(Mask.Day, Value.Day, 2);
    Put(Mask.Hour, Value.Hour, 2);
    Put(Mask.Minute, Value.Minute, 2);
    Put(Mask.Second, Value.Second, 2);
    if (Mask.Fraction >= 0)
        for (int Digit = 0; Digit < Mask.FractionWidth; ++Digit)
            Text[static_cast<size_t>(Mask.Fraction + Digit)] =
                Value.Fraction[Digit] ? Value.Fraction[Digit] : '0';
    return Text;
}

// Valid and invalid texts for a mask: the samples, and each with a cut end, an extra character,
// a letter for a digit, a blank in front, (with a fraction at the end) fewer fraction digits and
// a sign before the year.
std::vector<std::string> Texts(const db::NumericDateMask& Mask) {
    std::vector<std::string> Result;
    for (const Fields& Value : Samples) {
        const std::string Text = Render(Mask, Value);
        Result.push_back(Text);
        Result.push_back(Text.substr(0, Text.size() - 1));
        Result.push_back(Text + "x");
        Result.push_back(Text + "0");
        Result.push_back(" " + Text);
        std::string Letter = Text;
        Letter[static_cast<size_t>(Mask.Month)] = 'O';
        Result.push_back(Letter);
        if (Mask.Fraction >= 0)
            Result.push_back(Text.substr(0, static_cast<size_t>(Mask.Fraction + 2)));
        // A sign before the year: a minus gives a year before Christ (-0001 is 1 BC).
        for (const char* Sign : {"-", "+"})
            Result.push_back(std::string(Text).insert(static_cast<size_t>(Mask.Year), Sign));
    }
    return Result;
}

class BulkInsertDatesTest : public LoggedOnTest {};

TEST_F(BulkInsertDatesTest, ClientReadingEqualsTheServerFunctionForEveryDetectorFormat) {
    std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser("Oracle");
    ASSERT_TRUE(Parser);
    db::Query Check(&Conn);
    int Compared = 0;
    int Masks = 0;
    for (const std::string& Format : Parser->GetFormatList()) {
        for (const TFieldType Type : {TFieldType::ftDateTime, TFieldType::ftTimeStamp}) {
            const std::string Mask = Parser->GetDateParamExpression(Format, Type);
            // Expressions of their own (zones, fractions into dates) never go through COPY.
            if (Mask.find("ParamName") != std::string::npos ||
                Mask.find("DETECT") != std::string::npos)
                continue;
            const bool Timestamp = Type == TFieldType::ftTimeStamp;
            const auto Compiled = db::CompileNumericDateMask(Mask, Timestamp);
            if (!Compiled)
                continue;
            ++Masks;
            Check.SetSQL(
                std::string("select case when ") + (Timestamp ? "to_timestamp" : "to_date") +
                "(:v, :m) = cast(:iso as timestamp) then 'same' else 'differs' end from dual");
            for (const std::string& Text : Texts(*Compiled)) {
                std::string Iso;
                if (!db::ValueToTimestampText(Text, *Compiled, Iso))
                    continue; // the server's function reads it, with its own message
                Check.ParamByName("v").SetAsString(Text);
                Check.ParamByName("m").SetAsString(Mask);
                Check.ParamByName("iso").SetAsString(Iso);
                try {
                    Check.Open();
                    EXPECT_EQ(Check.ValueText(0), "same") << Mask << " '" << Text << "' -> " << Iso;
                } catch (const db::EDatabaseError& Error) {
                    ADD_FAILURE() << Mask << " '" << Text << "': the client read " << Iso
                                  << ", the server refused: " << Error.what();
                }
                Check.Close();
                ++Compared;
            }
        }
    }
    EXPECT_GE(Masks, 4) << "the detector offers several all-numeric formats";
    EXPECT_GE(Compared, 50);
}

// One row at a time, a prepared insert reads its dates on the client; an unprepared one leaves them
// to the server's functions. Both must store the same rows and refuse the same rows with the same
// message, whatever the texts.
TEST_F(BulkInsertDatesTest, SingleRowsReadOnTheClientEqualTheStatementsOwnRows) {
    for (const char* Name : {"ROW_TWIN", "ROW_PLAIN"}) {
        DropTable(Name);
        Exec(std::string("create table {") + Name +
             "} (ID number(9), D date, T timestamp(3), NOTE varchar2(20))");
    }
    const std::string Insert =
        " (ID, D, T, NOTE) values (:id, to_date(:d, 'YYYY-MM-DD HH24:MI:SS'), "
        "to_timestamp(:t, 'DD.MM.YYYY HH24:MI:SS.FF3'), :note)";
    db::Query Twin(&Conn);
    Twin.SetSQL(Sql("insert into {ROW_TWIN}" + Insert));
    Twin.Prepare();
    db::Query Plain(&Conn);
    Plain.Options.AutoPrepare = false;
    Plain.SetSQL(Sql("insert into {ROW_PLAIN}" + Insert));

    struct Row {
        const char* Date;
        const char* Stamp;
    };
    const Row Rows[] = {
        {"2024-02-29 23:59:59", "29.02.2024 23:59:59.999"},
        {"1999-12-31 00:00:00", "01.01.2000 00:00:00.5"},
        {"", ""},
        {"2023-02-29 10:00:00", "01.01.2000 00:00:00.000"}, // no such day
        {"2024-13-01 10:00:00", "01.01.2000 00:00:00.000"},
        {"2024-01-01 24:00:00", "01.01.2000 00:00:00.000"},
        {"2024-01-01 10:00", "01.01.2000 00:00:00.000"}, // too short for the mask
        {" 2024-01-01 10:00:00", "01.01.2000 00:00:00.000"},
        {"2024-01-01 10:00:00", "31.04.2000 00:00:00.000"},
        {"2024-01-01 10:00:00", "01.01.2000 00:00:00.9999"},
        {"0001-01-01 00:00:00", "31.12.9999 23:59:59.999"},
    };
    Conn.StartTransaction();
    int Id = 0;
    for (const Row& Item : Rows) {
        ++Id;
        auto Run = [&](db::Query& Statement) {
            Statement.ParamByName("id").SetAsInteger(Id);
            Statement.ParamByName("d").SetAsString(Item.Date);
            Statement.ParamByName("t").SetAsString(Item.Stamp);
            Statement.ParamByName("note").SetAsString("it's row " + std::to_string(Id));
            return dbtest::ErrorOf([&] { Statement.Execute(); });
        };
        EXPECT_EQ(Run(Twin), Run(Plain))
            << "row " << Id << ": '" << Item.Date << "', '" << Item.Stamp << "'";
    }
    Conn.Commit();
    const std::string Columns = "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), "
                                "to_char(T, 'YYYY-MM-DD HH24:MI:SS.FF3'), NOTE";
    const auto Stored = this->Rows("select " + Columns + " from {ROW_TWIN} order by ID");
    EXPECT_EQ(Stored, this->Rows("select " + Columns + " from {ROW_PLAIN} order by ID"));
    EXPECT_GE(Stored.size(), 4u);
    // The twin did the work: the server holds the statement that takes the dates as timestamps.
    EXPECT_EQ(Value("select count(*) from \"pg_catalog\".\"pg_prepared_statements\" where "
                    "\"statement\" like "
                    "'%::timestamp%'"),
              "1");
    for (const char* Name : {"ROW_TWIN", "ROW_PLAIN"})
        DropTable(Name);
}

TEST_F(BulkInsertDatesTest, MergesAndUpdatesReadOnTheClientEqualTheStatementsOwnRows) {
    // The dates of an upsert or update go as timestamps when the client reads them; what is
    // stored and every failure must be what the statement itself gives.
    for (const char* Name : {"UPS_TWIN", "UPS_PLAIN"}) {
        DropTable(Name);
        Exec(std::string("create table {") + Name +
             "} (ID number(9) primary key, D date, T timestamp(3), NOTE varchar2(20))");
        Exec(std::string("insert into {") + Name +
             "} (ID, NOTE) select g, 'old' from generate_series(1, 4) g");
    }
    struct Statement {
        const char* Name;
        const char* Text;
    };
    const Statement Statements[] = {
        {"merge",
         "merge into {TABLE} using dual on (ID=:id) when matched then update set "
         "D=to_date(:d, 'YYYY-MM-DD HH24:MI:SS'), T=to_timestamp(:t, 'DD.MM.YYYY "
         "HH24:MI:SS.FF3'), NOTE=:note when not matched then insert (ID, D, T, NOTE) values "
         "(:id, to_date(:d, 'YYYY-MM-DD HH24:MI:SS'), to_timestamp(:t, 'DD.MM.YYYY "
         "HH24:MI:SS.FF3'), :note)"},
        {"update", "update {TABLE} set D=to_date(:d, 'YYYY-MM-DD HH24:MI:SS'), T=to_timestamp(:t, "
                   "'DD.MM.YYYY HH24:MI:SS.FF3'), NOTE=:note where ID=:id"},
    };
    struct Row {
        const char* Date;
        const char* Stamp;
    };
    const Row Rows[] = {
        {"2024-02-29 23:59:59", "29.02.2024 23:59:59.999"},
        {"1999-12-31 00:00:00", "01.01.2000 00:00:00.5"},
        {"", ""},
        {"2023-02-29 10:00:00", "01.01.2000 00:00:00.000"},
        {"2024-01-01 10:00", "01.01.2000 00:00:00.000"},
        {"2024-01-01 10:00:00", "31.04.2000 00:00:00.000"},
        {"0001-01-01 00:00:00", "31.12.9999 23:59:59.999"},
    };
    // The statements stay prepared (with their twins) until the end.
    std::vector<std::unique_ptr<db::Query>> Kept;
    for (const Statement& Item : Statements) {
        SCOPED_TRACE(Item.Name);
        auto Text = [&](const char* Table) {
            std::string Made = Item.Text;
            Made.replace(Made.find("{TABLE}"), 7, std::string("{") + Table + "}");
            return Sql(Made);
        };
        db::Query& Twin = *Kept.emplace_back(std::make_unique<db::Query>(&Conn));
        Twin.SetSQL(Text("UPS_TWIN"));
        Twin.Prepare();
        db::Query& Plain = *Kept.emplace_back(std::make_unique<db::Query>(&Conn));
        Plain.Options.AutoPrepare = false;
        Plain.SetSQL(Text("UPS_PLAIN"));
        Conn.StartTransaction();
        int Id = 0;
        for (const Row& Values : Rows) {
            ++Id;
            auto Run = [&](db::Query& Query) {
                Query.ParamByName("id").SetAsInteger(Id);
                Query.ParamByName("d").SetAsString(Values.Date);
                Query.ParamByName("t").SetAsString(Values.Stamp);
                Query.ParamByName("note").SetAsString(std::string(Item.Name) + " " +
                                                      std::to_string(Id));
                return dbtest::ErrorOf([&] { Query.Execute(); });
            };
            EXPECT_EQ(Run(Twin), Run(Plain))
                << "row " << Id << ": '" << Values.Date << "', '" << Values.Stamp << "'";
        }
        Conn.Commit();
    }
    const std::string Columns = "ID, to_char(D, 'YYYY-MM-DD HH24:MI:SS'), "
                                "to_char(T, 'YYYY-MM-DD HH24:MI:SS.FF3'), NOTE";
    const auto Stored = this->Rows("select " + Columns + " from {UPS_TWIN} order by ID");
    EXPECT_EQ(Stored, this->Rows("select " + Columns + " from {UPS_PLAIN} order by ID"));
    // The merge inserted rows as well as updating them.
    EXPECT_GT(Stored.size(), 4u);
    // Both twins did the work.
    EXPECT_EQ(Value("select count(*) from \"pg_catalog\".\"pg_prepared_statements\" where "
                    "\"statement\" like '%::timestamp%'"),
              "2");
    for (const char* Name : {"UPS_TWIN", "UPS_PLAIN"})
        DropTable(Name);
}

TEST(BulkInsertPlanTest, DateParametersOfAnyStatementGoAsTimestampsWhenUsedOnlyThatWay) {
    struct Case {
        const char* Sql;
        size_t Params;
        /// The twin; empty when there is none.
        const char* Twin;
    };
    const Case Cases[] = {
        {"update t set d = to_date($1, 'YYYY-MM-DD'), n = $2 where id = $3", 3,
         "update t set d = $1::timestamp, n = $2 where id = $3"},
        {"MERGE INTO t USING dual ON (id=$1) WHEN MATCHED THEN UPDATE SET "
         "d=TO_DATE($2,'DD.MM.YYYY') "
         "WHEN NOT MATCHED THEN INSERT (id, d) VALUES ($1, TO_DATE($2,'DD.MM.YYYY'))",
         2,
         "MERGE INTO t USING dual ON (id=$1) WHEN MATCHED THEN UPDATE SET d=$2::timestamp "
         "WHEN NOT MATCHED THEN INSERT (id, d) VALUES ($1, $2::timestamp)"},
        // Used raw as well, with two masks, with a mask of names, or through another schema.
        {"update t set d = to_date($1, 'YYYY-MM-DD'), e = $1", 1, ""},
        {"update t set d = to_date($1, 'YYYY-MM-DD'), e = to_date($1, 'DD.MM.YYYY')", 1, ""},
        {"update t set d = to_date($1, 'DD-MON-YYYY')", 1, ""},
        {"update t set d = x.to_date($1, 'YYYY-MM-DD')", 1, ""},
        {"update t set d = to_char($1, 'YYYY-MM-DD')", 1, ""},
        {"update t set n = $1", 1, ""},
    };
    for (const Case& Item : Cases) {
        const auto Plan = db::PlanDateParams(Item.Sql, Item.Params);
        EXPECT_EQ(Plan ? Plan->TwinSql : std::string(), Item.Twin) << Item.Sql;
    }
}

TEST(BulkInsertPlanTest, OnlyPlainInsertsOfParametersGoAsCopy) {
    struct Case {
        const char* Sql;
        size_t Params;
        bool Planned;
    };
    const Case Cases[] = {
        {"insert into \"S\".\"T\" (\"A\",\"B\") \r\n values ($1,to_date($2,'YYYY-MM-DD')) ", 2,
         true},
        {"INSERT INTO t (a, b) VALUES ($2, TO_TIMESTAMP($1, 'YYYY')) ;", 2, true},
        {"insert into t (a, b) values ($1, $1)", 1, false},
        {"insert into t (a, b) values ($1, 5)", 1, false},
        {"insert into t values ($1)", 1, false},
        {"insert into t (a) values (upper($1))", 1, false},
        {"insert into t (a) select $1", 1, false},
        {"insert into t (a) values ($1) returning a", 1, false},
        {"update t set a = $1", 1, false},
        {"insert into t (a, b) values ($1, to_date($2, 'YYYY'), $3)", 3, false},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(db::PlanCopyInsert(Item.Sql, Item.Params).has_value(), Item.Planned) << Item.Sql;
    const auto Plan = db::PlanCopyInsert(Cases[0].Sql, 2);
    ASSERT_TRUE(Plan);
    EXPECT_EQ(Plan->Table, "\"S\".\"T\" ");
    EXPECT_EQ(Plan->Columns, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(Plan->Sources[1].Converted);
    EXPECT_EQ(Plan->Sources[1].Mask, "YYYY-MM-DD");
}

// What names the column of a value too large for it: each column a parameter or a text literal
// alone fills, in every statement that writes a table.
TEST(BulkInsertPlanTest, DmlColumnsAreTheOnesAParameterOrLiteralAloneFills) {
    using Pairs = std::vector<std::pair<std::string, size_t>>;
    using Texts = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* Sql;
        const char* Table;
        Pairs Columns;
        Texts Literals;
    };
    const Case Cases[] = {
        {"insert into \"S\".\"T\" (\"A\", b, \"C\") values ($2, 'x', upper($1))", "\"S\".\"T\"",
         Pairs{{"A", 1}}, Texts{{"b", "x"}}},
        {"insert into t values ($1)", "t", {}, {}},
        {"update \"T\" e set \"A\" = $1, e.\"B\" = 'it''s', \"C\" = $2 || 'x' where \"ID\" = $3",
         "\"T\"", Pairs{{"A", 0}}, Texts{{"B", "it's"}}},
        {"MERGE INTO \"S\".\"T\" USING dual ON (\"ID\"=$1) WHEN MATCHED THEN UPDATE SET "
         "\"A\"=$2,\"B\"=$3 WHEN NOT MATCHED THEN INSERT (\"ID\",\"A\",\"B\") VALUES ($1,$2,$3)",
         "\"S\".\"T\"",
         Pairs{{"A", 1}, {"B", 2}, {"ID", 0}, {"A", 1}, {"B", 2}},
         {}},
    };
    for (const Case& Item : Cases) {
        const auto Plan = db::PlanDmlParamColumns(Item.Sql);
        ASSERT_TRUE(Plan) << Item.Sql;
        EXPECT_EQ(Plan->Table, Item.Table) << Item.Sql;
        EXPECT_EQ(Plan->Columns, Item.Columns) << Item.Sql;
        EXPECT_EQ(Plan->Literals, Item.Literals) << Item.Sql;
    }
    for (const char* Other : {"select a from t", "delete from t where a = $1",
                              "with x as (select 1) "
                              "select * from x"})
        EXPECT_FALSE(db::PlanDmlParamColumns(Other)) << Other;
}

TEST(BulkInsertPlanTest, MasksWithNamesOrRepeatsStayWithTheServer) {
    for (const char* Mask : {"DD-MON-YYYY", "YYYY-MM-DD HH:MI:SS AM", "YYYY-MM-DD HH24:MI:SS TZH",
                             "YYYY-MM", "YYYY-MM-DD-DD", "YY-MM-DD", "YYYY-MM-DD HH24:MI:SS.FF3"})
        EXPECT_FALSE(db::CompileNumericDateMask(Mask, /*Timestamp=*/false)) << Mask;
    EXPECT_TRUE(db::CompileNumericDateMask("YYYY-MM-DD HH24:MI:SS.FF3", /*Timestamp=*/true));
    EXPECT_TRUE(db::CompileNumericDateMask("DD.MM.YYYY", /*Timestamp=*/false));
}

} // namespace
