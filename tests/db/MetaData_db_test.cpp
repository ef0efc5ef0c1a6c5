// Guards the catalogue kinds "Tables", "Columns", "Indexes" and "IndexColumns" with the columns the
// dictionary reads.
#include "platform/db/MetaData.h"

#include "tests/db/DbLayerTestSupport.h"

using dbtest::LoggedOnTest;

namespace {

using Table = std::vector<std::vector<std::string>>;

/// The named columns of every row of a metadata kind.
Table ReadCatalogue(db::Connection& Conn, const std::string& Kind,
                    const db::OptionMap& Restrictions, const std::vector<std::string>& Columns) {
    // The kind and the restrictions have to be in place before Open, since Open is where the
    // request is carried out; a bad kind, too, is reported there and not by the setter.
    db::MetaData Catalogue(&Conn);
    Catalogue.SetMetaDataKind(Kind);
    Catalogue.Restrictions = Restrictions;
    Catalogue.Open();
    Table Rows;
    for (; !Catalogue.Eof(); Catalogue.Next()) {
        std::vector<std::string> Row;
        for (const std::string& Column : Columns) {
            db::Field& Item = Catalogue.FieldByName(Column);
            // NULL gets the same marker that Rows() uses, so an expected table can tell a missing
            // default or precision from a text.
            Row.push_back(Item.IsNull() ? "<null>" : Item.AsString());
        }
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

} // namespace

// SetUp builds one table, one extra index and one view under names carrying the test's tag, and
// the tests compare what the catalogue says about them. Read expands the placeholders on the way
// in, Names does so for the expected rows.
class MetaDataTest : public LoggedOnTest {
protected:
    /// Catalogue rows; "{NAME}" in restrictions and results stands for this test's own names.
    Table Read(const std::string& Kind, db::OptionMap Restrictions,
               const std::vector<std::string>& Columns) {
        // The map is a copy, so the caller's restrictions keep their placeholders and can be used
        // for a second Read. A value without braces, such as "SCOTT", passes through unchanged.
        for (auto& [Name, Value] : Restrictions)
            Value = Sql(Value);
        return ReadCatalogue(Conn, Kind, Restrictions, Columns);
    }
    Table Names(Table Rows) const {
        for (auto& Row : Rows)
            for (auto& Cell : Row)
                Cell = Sql(Cell);
        return Rows;
    }

    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tag is the same in every run of a test, so objects left by an aborted run would make
        // the create statements below fail.
        TearDownObjects();
        Exec("create table {META_ORDERS} (ID number(9) not null, CODE varchar2(12) default 'new', "
             "AMOUNT "
             "number(10,2), NOTE clob, constraint {PK_META_ORDERS} primary key (ID))");
        // The descending second column is what gives IndexColumns a "DESC" to report beside the
        // "ASC" of CODE.
        Exec("create unique index {UX_META_ORDERS} on {META_ORDERS} (CODE, AMOUNT desc)");
        Exec("create view {META_ORDERS_V} as select ID, CODE from {META_ORDERS}");
    }
    void TearDown() override {
        if (!IsSkipped())
            TearDownObjects();
        LoggedOnTest::TearDown();
    }
    // The view goes first because it depends on the table. DropTable swallows database errors, so
    // a drop refused on account of the view would go unnoticed.
    void TearDownObjects() {
        try {
            Exec("drop view {META_ORDERS_V}");
        } catch (const db::EDatabaseError&) {
        }
        DropTable("META_ORDERS");
    }
};

TEST_F(MetaDataTest, TablesAndViewsOfASchema) {
    db::OptionMap Restrictions{
        {"TABLE_CATALOG", Db().Sid}, {"TABLE_SCHEMA", "SCOTT"}, {"TABLE_TYPE", "TABLE"}};
    Table Tables = Read("Tables", Restrictions, {"TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"});
    // The list is searched and not compared as a whole, because tests running in parallel keep
    // their own tables in the same schema.
    EXPECT_NE(std::find(Tables.begin(), Tables.end(),
                        std::vector<std::string>{"SCOTT", Sql("{META_ORDERS}"), "TABLE"}),
              Tables.end());
    for (const auto& Row : Tables)
        EXPECT_EQ(Row[2], "TABLE");

    Restrictions["TABLE_TYPE"] = "VIEW";
    Table Views = Read("Tables", Restrictions, {"TABLE_NAME", "TABLE_TYPE"});
    EXPECT_NE(std::find(Views.begin(), Views.end(),
                        std::vector<std::string>{Sql("{META_ORDERS_V}"), "VIEW"}),
              Views.end());

    EXPECT_EQ(Read("Tables", {{"TABLE_SCHEMA", "SCOTT"}, {"TABLE_NAME", "{META_ORDERS_V}"}},
                   {"TABLE_TYPE"}),
              (Table{{"VIEW"}}));
    EXPECT_EQ(Read("Tables", {{"TABLE_SCHEMA", "NOBODY"}}, {"TABLE_NAME"}), Table{});
}

TEST_F(MetaDataTest, ColumnsCarryTypeLengthPrecisionNullabilityAndDefault) {
    // A NUMBER reports length 22 whatever its precision: number(9) differs from number(10,2) by 9
    // and 0 against 10 and 2. The default comes back as source text, quotes included.
    EXPECT_EQ(Read("Columns", {{"TABLE_SCHEMA", "SCOTT"}, {"TABLE_NAME", "{META_ORDERS}"}},
                   {"COLUMN_NAME", "COLUMN_POSITION", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION",
                    "DATA_SCALE", "NULLABLE", "DEFAULT_VALUE"}),
              (Table{{"ID", "1", "NUMBER", "22", "9", "0", "0", "<null>"},
                     {"CODE", "2", "VARCHAR2", "12", "<null>", "<null>", "1", "'new'"},
                     {"AMOUNT", "3", "NUMBER", "22", "10", "2", "1", "<null>"},
                     {"NOTE", "4", "CLOB", "4000", "<null>", "<null>", "1", "<null>"}}));
}

TEST_F(MetaDataTest, IndexesAndTheirColumnsInOrder) {
    const db::OptionMap Restrictions{{"TABLE_SCHEMA", "SCOTT"}, {"TABLE_NAME", "{META_ORDERS}"}};
    // The primary key has no create index of its own, yet it must be listed as a unique index.
    EXPECT_EQ(Read("Indexes", Restrictions, {"TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"}),
              Names({{"SCOTT", "{META_ORDERS}", "{PK_META_ORDERS}", "1"},
                     {"SCOTT", "{META_ORDERS}", "{UX_META_ORDERS}", "1"}}));
    EXPECT_EQ(Read("IndexColumns", Restrictions,
                   {"INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION", "SORT_ORDER"}),
              Names({{"{PK_META_ORDERS}", "ID", "1", "ASC"},
                     {"{UX_META_ORDERS}", "CODE", "1", "ASC"},
                     {"{UX_META_ORDERS}", "AMOUNT", "2", "DESC"}}));
}

TEST_F(MetaDataTest, AnUnknownKindIsRefused) {
    db::MetaData Catalogue(&Conn);
    Catalogue.SetMetaDataKind("Procedures");
    EXPECT_EQ(dbtest::ErrorOf([&] { Catalogue.Open(); }), "Unknown metadata kind \"Procedures\"");
}
