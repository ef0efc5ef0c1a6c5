// Guards the per-side factory: parser per kind name, read-buffer setting, registered makers.
#include "core/ports/UDBConvertObjectFactory.h"

#include "core/records/UDBReader.h"
#include "core/records/UDBWriter.h"
#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "tables/UAccessDateFormatParser.h"
#include "tables/UDB2DateFormatParser.h"
#include "tables/UDBFDateFormatParser.h"
#include "tables/UDBImportSettings.h"
#include "tables/UDateFormatParser.h"
#include "tables/UMsSqlDateFormatParser.h"
#include "tables/UMysqlDateFormatParser.h"
#include "tables/UOracleDateFormatParser.h"
#include "tables/UPostgresDateFormatParser.h"
#include "tables/URedshiftDateFormatParser.h"
#include "tables/USqliteDateFormatParser.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <typeinfo>

// Checks what the factory hands out for a name and how it prepares a new reader. Parser lookup and
// the read-buffer setting are static calls that need no setup, while readers and writers come from
// makers set through the static RegisterMakers. Those makers outlive a single factory object, so
// the fixture registers its own in the constructor and an empty set in the destructor. With no
// makers registered, asking for a reader or writer raises EKestrova.
TEST(TDBConvertObjectFactory, DateFormatParserOfEachKindNameComparedExactly) {
    // The pair holds references because std::type_info can't be copied. An unknown name, another
    // letter case or an empty name gives the plain base parser, never null.
    const std::pair<const char*, const std::type_info&> Cases[] = {
        {"Access", typeid(TAccessDateFormatParser)},
        {"DB2", typeid(TDB2DateFormatParser)},
        {"DBF", typeid(TDBFDateFormatParser)},
        {"MySQL", typeid(TMysqlDateFormatParser)},
        {"Oracle", typeid(TOracleDateFormatParser)},
        {"PostgreSQL", typeid(TPostgresDateFormatParser)},
        {"SQL Server", typeid(TMsSqlDateFormatParser)},
        {"SQLite", typeid(TSqliteDateFormatParser)},
        {"Redshift", typeid(TRedshiftDateFormatParser)},
        {"oracle", typeid(TDateFormatParser)},
        {"Azure SQL", typeid(TDateFormatParser)},
        {"", typeid(TDateFormatParser)},
    };
    for (const auto& [Kind, Type] : Cases) {
        SCOPED_TRACE(Kind);
        const auto Parser = TDBConvertObjectFactory::NewDateFormatParser(Kind);
        ASSERT_NE(nullptr, Parser);
        // Dereferencing makes typeid report the class of the object itself, so a row that expects
        // TDateFormatParser fails if some derived parser comes back.
        EXPECT_EQ(Type, typeid(*Parser));
    }
}

TEST(TDBConvertObjectFactory, ReadBufferIsTheSettingWithinItsRangeElse50) {
    testsupport::TempDir Dir;
    const std::string File = Dir.File("config.ini");
    // The file doesn't exist yet: a missing configuration gives the default of 50, not an error.
    EXPECT_EQ(50, TDBConvertObjectFactory::ReadBufferSetting(File));
    // The accepted range is 1 to 65535. A value outside it falls back to 50 and is not moved to
    // the nearest end, so 65536 gives 50; text that is no number and an empty value do the same.
    const std::pair<const char*, int> Cases[] = {
        {"100", 100},  {"1", 1},   {"65535", 65535}, {"0", 50},
        {"65536", 50}, {"-5", 50}, {"many", 50},     {"", 50},
    };
    for (const auto& [Text, Expected] : Cases) {
        SCOPED_TRACE(Text);
        testsupport::WriteFile(File, std::string("[DBRead]\r\nReadBuffer=") + Text + "\r\n");
        EXPECT_EQ(Expected, TDBConvertObjectFactory::ReadBufferSetting(File));
    }
    // The older section Unload is read when DBRead gives the default.
    testsupport::WriteFile(File, "[Unload]\r\nReadBuffer=200\r\n");
    EXPECT_EQ(200, TDBConvertObjectFactory::ReadBufferSetting(File));
    // With a valid value in both sections, DBRead wins: 300, not 200.
    testsupport::WriteFile(File, "[DBRead]\r\nReadBuffer=300\r\n[Unload]\r\nReadBuffer=200\r\n");
    EXPECT_EQ(300, TDBConvertObjectFactory::ReadBufferSetting(File));
}

namespace {

// A reader without rows whose only use is to remember the buffer size the factory gives it.
class MadeReader : public TDBReader {
public:
    void Open() override {}
    void Close() override {}
    void GotoIndex(int64_t) override {}
    bool HasNext() override { return false; }
    void Next() override {}
    std::string GetColumnName(int) override { return {}; }
    std::string GetValue(int) override { return {}; }
    void SetReadBuffer(int Rows) override { Buffer = Rows; }
    int GetReadBuffer() override { return Buffer; }
    int Buffer = 0;
};

// A writer that carries a label telling which maker built it.
class MadeWriter : public TDBWriter {
public:
    // In the initializer the outer Kind is the member and the inner one the parameter, which hides
    // the member there.
    explicit MadeWriter(std::string Kind) : Kind(std::move(Kind)) {}
    std::string Kind;
};

// Registers makers for one test and clears them afterwards.
class FactoryMakersFixture : public ::testing::Test {
protected:
    FactoryMakersFixture() {
        TDBConvertObjectMakers Makers;
        // Reads Provider when it is called, not when it is registered, so a test can change the
        // provider name after the fixture is built.
        Makers.ProviderName = [this](db::Connection*) { return Provider; };
        Makers.NewUniDBReader = [](db::Connection*) { return std::make_unique<MadeReader>(); };
        Makers.NewUniDBWriter = [](db::Connection*) { return std::make_unique<MadeWriter>("uni"); };
        Makers.NewOracleWriter = [](db::Connection*) {
            return std::make_unique<MadeWriter>("oracle");
        };
        TDBConvertObjectFactory::RegisterMakers(std::move(Makers));
    }
    // The ProviderName maker holds a pointer to this fixture, so it must not stay registered once
    // the fixture is gone.
    ~FactoryMakersFixture() override { TDBConvertObjectFactory::RegisterMakers({}); }

    std::string WriterKind() {
        auto Writer = Factory.NewDBWriter();
        // A cast to a reference throws std::bad_cast if the factory returns some other writer, so
        // a wrong type can't pass unnoticed.
        return dynamic_cast<MadeWriter&>(*Writer).Kind;
    }

    // Points the product folder at a home made for the test, so the user's own config.ini plays no
    // part. It is declared before Factory and therefore is in place first and goes last.
    testsupport::ScopedUserHome Home;
    TDBConvertObjectFactory Factory;
    std::string Provider;
};

} // namespace

TEST_F(FactoryMakersFixture, WriterByProviderNameComparedExactly) {
    Provider = "Oracle";
    EXPECT_EQ("oracle", WriterKind());
    // An empty provider name and "oracle" in lower case both get the general writer; only the
    // exact "Oracle" selects the Oracle one.
    for (const char* Other : {"", "PostgreSQL", "oracle"}) {
        Provider = Other;
        EXPECT_EQ("uni", WriterKind()) << Other;
    }
}

TEST_F(FactoryMakersFixture, ReaderGetsTheReadBufferOfConfigIni) {
    // The new home has no config.ini yet, so the reader gets the default.
    auto Reader = Factory.NewDBReader();
    EXPECT_EQ(50, Reader->GetReadBuffer());

    std::filesystem::create_directories(ProductDataFolder("Kestrova"));
    testsupport::WriteFile(TDBImportSettings::ConfigFileName(), "[DBRead]\r\nReadBuffer=500\r\n");
    // The setting is read again for a new reader: the same factory now gives 500 after giving 50
    // before the file was written.
    EXPECT_EQ(500, Factory.NewDBReader()->GetReadBuffer());
}

TEST(TDBConvertObjectFactory, WithoutMakersTheDatabaseObjectsAreUnavailable) {
    // Clears the makers here too, so the result doesn't depend on which tests ran before.
    TDBConvertObjectFactory::RegisterMakers({});
    TDBConvertObjectFactory Factory;
    try {
        Factory.NewDBReader();
        // Reached only when nothing was thrown; it records the failure and leaves the test.
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("No database source is available", Error.what());
    }
    try {
        Factory.NewDBWriter();
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("No database destination is available", Error.what());
    }
}
