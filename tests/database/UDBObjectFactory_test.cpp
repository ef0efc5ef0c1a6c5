// Guards the database object factory's kind switch, the side registry, the logon facade and the
// start-up wiring.
#include "database/logon/UDBObjectFactory.h"

#include "core/ports/UDBConvertObjectFactory.h"
#include "core/records/UDBReader.h"
#include "core/records/UDBWriter.h"
#include "core/ports/USourceDBSide.h"
#include "database/dialects/UDBDictionary.h"
#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBLogonDialog.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/UDatabaseRegistration.h"
#include "database/dialects/UOracleDBDictionary.h"
#include "database/dialects/UOracleDBHelper.h"
#include "database/dialects/UOracleTableCreator.h"
#include "database/logon/USSHConnection.h"
#include "database/logon/USSHTunnel.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "tables/UDBFieldTypeMap.h"
#include "tables/USqlDialect.h"
#include "tables/UTableInfo.h"

#include "tests/database/TextLines.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A logon dialog that records what the logon asks of it.
class TRecordingDialog : public TDBLogonDialog {
public:
    // The vector is borrowed, not owned: it must outlive the dialog, because each call appends to
    // it through this pointer.
    explicit TRecordingDialog(std::vector<std::string>* Calls) : Calls_(Calls) {}
    void SetTunnel(TSSHTunnel* Tunnel) override {
        // Only the presence of a tunnel is recorded, so a null argument leaves a different entry
        // from a real one.
        Calls_->push_back(Tunnel ? "tunnel" : "no tunnel");
    }
    void SetLogonOption(TDBLogonOption* Option) override {
        Calls_->push_back(Option ? "option" : "no option");
    }
    void SetConnection(db::Connection* Connection) override {
        // Unlike the two setters above, this one dereferences its argument, so it must be given a
        // live connection.
        Calls_->push_back("connection " + Connection->ProviderName());
    }
    // It returns at once without opening the connection, which is why a logon driven through this
    // dialog ends up not connected.
    void ShowLogon() override { Calls_->push_back("show"); }

private:
    std::vector<std::string>* Calls_;
};

// Swaps the process-wide dialog maker for the length of a scope. Declare it after the vector it
// records into, so that the maker is put back before the vector is destroyed.
class ScopedDialogMaker {
public:
    explicit ScopedDialogMaker(std::vector<std::string>* Calls) {
        // The setter hands back the maker it replaces, which is kept for the destructor. The
        // lambda copies the pointer, so it stays usable after this constructor has returned.
        Previous_ = SetDBLogonDialogMaker(
            [Calls](const std::string& DBType) -> std::unique_ptr<TDBLogonDialog> {
                Calls->push_back("make " + DBType);
                return std::make_unique<TRecordingDialog>(Calls);
            });
    }
    ~ScopedDialogMaker() { SetDBLogonDialogMaker(Previous_); }

private:
    TDBLogonDialogMaker Previous_;
};

/// Clears the side registry around a test.
class GlobalStoreTest : public ::testing::Test {
protected:
    // The store holds plain pointers to factories that are locals of the test body. Those are
    // already destroyed when this runs, so both sides are reset to keep the next test from seeing
    // dangling pointers.
    void TearDown() override {
        TDBGlobalStore::SetSourceFactory(nullptr);
        TDBGlobalStore::SetDestFactory(nullptr);
    }
};

} // namespace

TEST(DBObjectFactoryKinds, ConnectionsTakeTheKindAsProvider) {
    EXPECT_EQ(TDBObjectFactory::CreateConnection("Oracle")->ProviderName(), "Oracle");
    // The provider is not always the kind's own text: "Azure SQL" is served by the "SQL Server"
    // provider.
    EXPECT_EQ(TDBObjectFactory::CreateConnection("Azure SQL")->ProviderName(), "SQL Server");
    EXPECT_FALSE(TDBObjectFactory::CreateConnection("Oracle")->LoginPrompt());
}

TEST(DBObjectFactoryKinds, OnlyTheExactOracleNameMakesOracleObjects) {
    // The temporary owner returned by the factory lives until the end of the full expression, so
    // the cast pointer is compared while the object still exists.
    EXPECT_NE(dynamic_cast<TOracleDBHelper*>(TDBObjectFactory::CreateDBHelper("Oracle").get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<TOracleDBLogonOption*>(TDBObjectFactory::CreateLogonOption("Oracle").get()),
        nullptr);
    EXPECT_NE(
        dynamic_cast<TOracleTableCreator*>(TDBObjectFactory::CreateTableCreator("Oracle").get()),
        nullptr);
    // The match is case-sensitive, and a kind that is not recognised, the empty one included,
    // yields null instead of an exception. Callers have to check the result.
    for (const char* Kind : {"oracle", "ORACLE", "", "Informix"}) {
        EXPECT_EQ(TDBObjectFactory::CreateDBHelper(Kind), nullptr) << Kind;
        EXPECT_EQ(TDBObjectFactory::CreateLogonOption(Kind), nullptr) << Kind;
        EXPECT_EQ(TDBObjectFactory::CreateTableCreator(Kind), nullptr) << Kind;
        EXPECT_EQ(TDBObjectFactory::CreateLogonForm(Kind), nullptr) << Kind;
    }
    // These kinds have no logon option either, although a connection can be created for a kind
    // such as "SQLite", as the next test does.
    for (const char* Kind : {"SQL Server", "MySQL", "SQLite"})
        EXPECT_EQ(TDBObjectFactory::CreateLogonOption(Kind), nullptr) << Kind;
}

TEST(DBObjectFactoryKinds, DictionaryOnlyForOracleConnections) {
    auto Oracle = TDBObjectFactory::CreateConnection("Oracle");
    auto Dictionary = TDBObjectFactory::CreateDictionary(Oracle.get());
    ASSERT_NE(dynamic_cast<TOracleDBDictionary*>(Dictionary.get()), nullptr);
    // The dictionary works on the caller's connection and does not open a second one, so the
    // connection has to outlive it.
    EXPECT_EQ(Dictionary->GetConnection(), Oracle.get());
    EXPECT_NE(Dictionary->GetDBHelper(), nullptr);

    // A connection of another kind is valid in itself but gets no dictionary. A null connection
    // gives the same null result, not a crash.
    auto Other = TDBObjectFactory::CreateConnection("SQLite");
    EXPECT_EQ(TDBObjectFactory::CreateDictionary(Other.get()), nullptr);
    EXPECT_EQ(TDBObjectFactory::CreateDictionary(nullptr), nullptr);
}

TEST(DBObjectFactoryKinds, FactoryOwnsOneConnectionForLogonDictionaryAndExecutor) {
    TDBObjectFactory Factory("Oracle");
    EXPECT_EQ(Factory.GetDBType(), "Oracle");
    ASSERT_NE(Factory.GetConnection(), nullptr);
    // Both getters return the same object, so state set through one is seen through the other.
    EXPECT_EQ(Factory.GetLogon(), Factory.GetDBLogon());
    EXPECT_EQ(Factory.GetDBLogon()->GetConnection(), Factory.GetConnection());
    EXPECT_EQ(Factory.GetDictionary()->GetConnection(), Factory.GetConnection());
    auto* Executor = dynamic_cast<TUniSqlExecutor*>(Factory.GetSqlExecutor());
    ASSERT_NE(Executor, nullptr);
    EXPECT_EQ(Executor->GetConnection(), Factory.GetConnection());
    // Building the factory wires up the connection but does not open it; that is left to the
    // logon.
    EXPECT_FALSE(Factory.GetConnection()->Connected());

    // The constructor itself raises, so no half-built factory remains. The message quotes the kind
    // exactly as it was passed in.
    try {
        TDBObjectFactory Unknown("SQLite");
        FAIL() << "a kind without a logon was accepted";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Database kind \"SQLite\" has no logon.");
    }
}

TEST(DBObjectFactoryKinds, ExecutorWithoutConnectionRaises) {
    // Default construction leaves the executor without a connection, and the lack is reported only
    // when a statement is run.
    TUniSqlExecutor Executor;
    EXPECT_THROW(Executor.Execute("select 1 from dual"), EKestrova);
}

// Walks through the four states in order: neither side set, source only, the same factory on both
// sides, then two factories. The comparison is by identity, not by kind: First and Second are both
// "Oracle", yet they count as different.
TEST_F(GlobalStoreTest, DifferentOnlyWhenBothSidesAreSetToDifferentFactories) {
    TDBObjectFactory First("Oracle");
    TDBObjectFactory Second("Oracle");
    EXPECT_FALSE(TDBGlobalStore::IsDifferentDB());
    TDBGlobalStore::SetSourceFactory(&First);
    EXPECT_FALSE(TDBGlobalStore::IsDifferentDB());
    TDBGlobalStore::SetDestFactory(&First);
    EXPECT_FALSE(TDBGlobalStore::IsDifferentDB());
    TDBGlobalStore::SetDestFactory(&Second);
    EXPECT_TRUE(TDBGlobalStore::IsDifferentDB());
    EXPECT_EQ(TDBGlobalStore::GetSourceFactory(), &First);
    EXPECT_EQ(TDBGlobalStore::GetDestFactory(), &Second);
}

TEST(DBLogonDialogs, InteractiveLogonDrivesTheRegisteredDialog) {
    std::vector<std::string> Calls;
    // The maker must be installed before the factory is built, since the dialog is made and given
    // its tunnel and option during that construction. The first expectation already finds those
    // three entries.
    ScopedDialogMaker Maker(&Calls);
    TDBObjectFactory Factory("Oracle");
    EXPECT_EQ(Calls, (std::vector<std::string>{"make Oracle", "tunnel", "option"}));
    // Emptied so that the next comparison covers only what the logon itself asks of the dialog.
    Calls.clear();

    TDBFacade Facade;
    Facade.SetDBObjectFactory(&Factory);
    // The recording dialog never opens the connection, so the logon reports false even though
    // every step ran. The connection is handed over before the dialog is shown.
    EXPECT_FALSE(Facade.Logon());
    EXPECT_EQ(Calls, (std::vector<std::string>{"connection Oracle", "show"}));
    EXPECT_FALSE(Facade.IsConnected());
    // Logging off a connection that was never opened still counts as success.
    EXPECT_TRUE(Facade.Logoff());
    EXPECT_EQ(Facade.GetLogonCaption(), "");
}

TEST(DBLogonDialogs, WithoutADialogTheInteractiveLogonRaises) {
    TDBLogon Logon("Oracle");
    EXPECT_EQ(Logon.GetLogonDialog(), nullptr);
    // The missing dialog is tolerated at construction and raises only when an interactive logon is
    // asked for.
    EXPECT_THROW(Logon.Logon(), EKestrova);
    // A facade that was given no factory raises even for a plain state query; it does not answer
    // false.
    TDBFacade Facade;
    EXPECT_THROW(Facade.IsConnected(), EKestrova);
}

TEST(DBLogonTunnel, WithoutAnSSHLayerTheTunnelRefusesToConnect) {
    // An empty maker stands for a build without SSH. The hook is process-wide, so the earlier
    // maker is kept and put back at the end of the test.
    const TSSHTunnelMaker Previous = SetSSHTunnelMaker({});
    // Even with no maker an object is returned, so callers need no null check here; the refusal
    // comes from Connect.
    auto Tunnel = CreateSSHTunnel();
    EXPECT_EQ(Tunnel->LocalPort, 0);
    EXPECT_FALSE(Tunnel->Connected());
    try {
        Tunnel->Connect();
        // ADD_FAILURE and not FAIL, because FAIL would return from the test and skip the line that
        // restores the maker.
        ADD_FAILURE() << "connected without an SSH layer";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "SSH tunneling is not available in this build.");
    }
    SetSSHTunnelMaker(Previous);
}

TEST(DictionaryHelpers, DefaultsNamesAndTypesAreCleaned) {
    struct DefaultCase {
        std::string Catalogue, Clean;
    };
    // An unquoted NULL in any case means no default and becomes empty, while the quoted 'NULL' is
    // a real text and is kept. For "'it''s' " the trailing blank goes, then the outer quotes, and
    // the doubled quote becomes one: it's.
    for (const DefaultCase& Item : std::vector<DefaultCase>{{"('abc')", "abc"},
                                                            {"'x'", "x"},
                                                            {"'it''s' ", "it's"},
                                                            {"sysdate\n", "sysdate"},
                                                            {"(0)", "0"},
                                                            {"NULL", ""},
                                                            {"null ", ""},
                                                            {"'NULL'", "NULL"},
                                                            {"", ""}})
        EXPECT_EQ(CleanCatalogueDefault(Item.Catalogue), Item.Clean) << Item.Catalogue;

    EXPECT_EQ(TOracleDBDictionary::CleanObjectName("  EMP "), "EMP");
    // Outer blanks and the enclosing quotes are removed and doubled quotes collapse, but the blank
    // inside the quotes belongs to the name and stays.
    EXPECT_EQ(TOracleDBDictionary::CleanObjectName(" \"my \"\"t\"\"\" "), "my \"t\"");
    EXPECT_EQ(TOracleDBDictionary::CleanObjectName("O'Brien"), "O'Brien");

    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("NUMBER", "", "", ""), "number");
    // A precision without a scale is not written out: 10 with an empty scale gives plain "number",
    // and only 10 with 2 gives "number(10,2)".
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("NUMBER", "", "10", ""), "number");
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("NUMBER", "", "10", "2"), "number(10,2)");
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("VARCHAR2", "30", "", ""), "varchar2(30)");
    // A length of "0" counts as no length, so no "(0)" is appended.
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("NCLOB", "0", "", ""), "nclob");
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("DATE", "", "", ""), "date");
    // The types a server type stands for several of, as declared.
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("NCHAR", "2", "", ""), "nchar(2)");
    // 126 is Oracle's default binary precision for FLOAT, so it is left out; a smaller one such as
    // 20 has to be shown.
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("FLOAT", "0", "126", ""), "float");
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("FLOAT", "0", "20", ""), "float(20)");
    // With no precision the scale decides: 0 reads as "integer", while 2 needs a precision to be
    // written and gets 38, the largest Oracle allows.
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("NUMBER", "0", "", "0"), "integer");
    EXPECT_EQ(TOracleDBDictionary::ColumnTypeText("NUMBER", "0", "", "2"), "number(38,2)");
}

TEST(DictionaryHelpers, SchemaSupportFollowsTheProvider) {
    // Each provider's own dialect names the table.
    const struct {
        const char* Provider;
        // The expected text when asked for schema "S" and table "T". SQLite and DBF drop the
        // schema, whereas Access keeps it as [S] although SupportsSchema is false for it as well.
        const char* SelectAll;
    } Cases[] = {{"SQLite", "select * from \"T\""},
                 {"Access", "select * from [S].[T]"},
                 {"DBF", "select * from [T]"}};
    for (const auto& Case : Cases) {
        auto Connection = TDBObjectFactory::CreateConnection(Case.Provider);
        // Declared after the connection it points to, so it is destroyed first.
        TOracleDBDictionary Dictionary;
        Dictionary.SetConnection(Connection.get());
        EXPECT_FALSE(Dictionary.SupportsSchema()) << Case.Provider;
        EXPECT_EQ(Dictionary.GetSelectAllSql("S", "T"), Case.SelectAll) << Case.Provider;
    }
    // A provider without a dialect has no text to give.
    auto Unknown = TDBObjectFactory::CreateConnection("Informix");
    TOracleDBDictionary WithoutDialect;
    WithoutDialect.SetConnection(Unknown.get());
    EXPECT_THROW(WithoutDialect.GetSelectAllSql("S", "T"), EKestrova);
    auto Connection = TDBObjectFactory::CreateConnection("Oracle");
    TOracleDBDictionary Dictionary;
    Dictionary.SetConnection(Connection.get());
    EXPECT_TRUE(Dictionary.SupportsSchema());
    EXPECT_EQ(Dictionary.GetSelectAllSql("SCOTT", "EMP"), "select * from \"SCOTT\".\"EMP\"");
    // An empty schema leaves out the qualifier and its dot altogether, so the name is not written
    // as "".
    EXPECT_EQ(Dictionary.GetDropTableSql("", "EMP"), "drop table \"EMP\"");
    TTextList Encodings;
    // The connection was never opened; the call leaves the list empty and does not raise.
    Dictionary.FetchColumnEncodings("SCOTT", "EMP", Encodings);
    EXPECT_TRUE(Encodings.IsEmpty());
}

TEST(DatabaseRegistration, FillsTheHooksOfTheLowerLayers) {
    // Declared first so that it is destroyed last and the scoped home stays in place during the
    // registration and every check.
    testsupport::ScopedUserHome Home;
    RegisterDatabaseLayer();
    auto Dialect = CreateSqlDialect("Oracle");
    ASSERT_NE(Dialect, nullptr);
    EXPECT_EQ(Dialect->QualifyName("SCOTT", "EMP"), "\"SCOTT\".\"EMP\"");
    EXPECT_EQ(Dialect->GetCurrentDateExpr(), "sysdate");
    EXPECT_EQ(Dialect->GetStringToDateFunction(TFieldType::ftTimeStamp), "to_timestamp");
    // Dialects are looked up by the exact name too, so registration does not make the kind
    // case-insensitive.
    EXPECT_EQ(CreateSqlDialect("oracle"), nullptr);

    // The database source and destination makers are in place.
    TDBConvertObjectFactory Maker;
    auto Connection = TDBObjectFactory::CreateConnection("Oracle");
    Maker.SetConnection(Connection.get());
    EXPECT_NE(Maker.NewDBWriter(), nullptr);
    EXPECT_NE(Maker.NewDBReader(), nullptr);
    // So is the SSH layer's tunnel.
    EXPECT_NE(dynamic_cast<TSSHConnection*>(CreateSSHTunnel().get()), nullptr);

    // The type map converts Oracle to Oracle through the dialect's adjustment.
    TDBFieldTypeMap Map;
    Map.SetSourceDBType("Oracle");
    Map.SetDestDBType("Oracle");
    // With Oracle on both sides the "name=type" entry has to come back unchanged, length included.
    EXPECT_EQ(Lines(Map.ConvertFieldTypes(TTextList{"A=varchar2(10)"})),
              Lines(TTextList{"A=varchar2(10)"}));
}

TEST(DatabaseRegistration, SourceSideAnswersThroughTheFactory) {
    TDBObjectFactory Factory("Oracle");
    auto Side = NewSourceDBSide(Factory);
    EXPECT_EQ(Side->GetDBType(), "Oracle");
    // Compares addresses: the side hands out the factory's own dictionary, not a second one. The
    // factory must therefore outlive the side.
    EXPECT_EQ(&Side->GetStructDictionary(), Factory.GetDictionary());
    EXPECT_EQ(Side->GetConnectionCaption(), "");
}
