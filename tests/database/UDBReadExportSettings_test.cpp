// Guards the database read and export settings of config.ini: defaults, the older [Unload] key,
// saving, and how the reader maker and the record loop take them up.
#include "database/readwrite/UDBExportSettings.h"
#include "database/readwrite/UDBReadSettings.h"
#include "database/readwrite/UDBReaderWriterRegistration.h"
#include "database/readwrite/UOracleWriter.h"
#include "database/readwrite/UUniDBReader.h"

#include "core/ports/UDBConvertObjectFactory.h"
#include "core/engine/UGridDataConverter.h"
#include "tables/UDBImportSettings.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(DBReadSettingsTest, ReadBufferComesFromDBReadThenFromTheOlderUnloadSection) {
    struct Case {
        const char* Ini;
        int Expected;
    };
    // The newer section wins when it holds a value of its own: 200 beats 300. Text that is not a
    // number, such as "abc", ends at the default of 50, as an empty file does.
    const Case Cases[] = {
        {"", 50},
        {"[DBRead]\r\nReadBuffer=200\r\n", 200},
        {"[Unload]\r\nReadBuffer=300\r\n", 300},
        {"[DBRead]\r\nReadBuffer=200\r\n[Unload]\r\nReadBuffer=300\r\n", 200},
        // 50 in [DBRead] reads as unset: the older section decides.
        {"[DBRead]\r\nReadBuffer=50\r\n[Unload]\r\nReadBuffer=300\r\n", 300},
        {"[DBRead]\r\nReadBuffer=abc\r\n", 50},
    };
    TempDir Dir;
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Ini);
        WriteFile(Dir.File("config.ini"), Item.Ini);
        // 7 is neither the default nor an expected result, so a load that left the static value
        // untouched would be noticed.
        TDBReadSettings::ReadBuffer = 7;
        TDBReadSettings::LoadFrom(Dir.File("config.ini"));
        EXPECT_EQ(TDBReadSettings::ReadBuffer, Item.Expected);
    }
    // A missing file resets the setting to 50; it does not keep the value from before.
    TDBReadSettings::ReadBuffer = 7;
    TDBReadSettings::LoadFrom(Dir.File("missing.ini"));
    EXPECT_EQ(TDBReadSettings::ReadBuffer, 50);
}

TEST(DBReadSettingsTest, SaveWritesDBReadAndKeepsOtherSections) {
    TempDir Dir;
    // The file already holds a section of another group, so saving has to merge into it and not
    // write it anew.
    WriteFile(Dir.File("config.ini"), "[DBImport]\r\nDecimalSeparator=,\r\n");
    TDBReadSettings::ReadBuffer = 1234;
    TDBReadSettings::SaveTo(Dir.File("config.ini"));
    // Overwritten so that 1234 can only come back from the file.
    TDBReadSettings::ReadBuffer = 1;
    TDBReadSettings::LoadFrom(Dir.File("config.ini"));
    EXPECT_EQ(TDBReadSettings::ReadBuffer, 1234);
    EXPECT_NE(testsupport::ReadFile(Dir.File("config.ini")).find("DecimalSeparator=,"),
              std::string::npos);
}

TEST(DBExportSettingsTest, NotCreateEmptyExportFileIsFalseUnlessSet) {
    TempDir Dir;
    TDBExportSettings::NotCreateEmptyExportFile = true;
    TDBExportSettings::LoadFrom(Dir.File("missing.ini"));
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile);

    WriteFile(Dir.File("config.ini"), "[DBExport]\r\nNotCreateEmptyExportFile=1\r\n");
    TDBExportSettings::LoadFrom(Dir.File("config.ini"));
    EXPECT_TRUE(TDBExportSettings::NotCreateEmptyExportFile);

    // The file still holds 1 from the step above, so saving false must replace that entry. If
    // false were simply not written, the reload would give true.
    TDBExportSettings::NotCreateEmptyExportFile = false;
    TDBExportSettings::SaveTo(Dir.File("config.ini"));
    TDBExportSettings::NotCreateEmptyExportFile = true;
    TDBExportSettings::LoadFrom(Dir.File("config.ini"));
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile);
}

namespace {

// The makers registered the way the database layer registers them at start-up, in a fresh home.
class ReaderWriterRegistrationTest : public ::testing::Test {
protected:
    // The provider lambda ignores its connection and reads the member at call time, so a test
    // needs no real connection and can switch providers after registration. The makers are
    // published last, once the reader and writer have been filled in.
    void SetUp() override {
        TDBConvertObjectMakers Makers;
        Makers.ProviderName = [this](db::Connection*) { return Provider; };
        RegisterDBReaderWriter(Makers);
        TDBConvertObjectFactory::RegisterMakers(Makers);
    }
    // The registered lambda holds a pointer to this fixture, so the makers must be dropped before
    // the fixture is destroyed. The export setting hook is global as well and is cleared with
    // them.
    void TearDown() override {
        TDBConvertObjectFactory::RegisterMakers({});
        SetNotCreateEmptyExportFileSetting(nullptr);
    }

    // As a member it is in place before SetUp runs and lasts until after TearDown.
    testsupport::ScopedUserHome Home;
    std::string Provider = "Oracle";
};

} // namespace

TEST_F(ReaderWriterRegistrationTest, ReaderFetchSizeIsTheReadBufferWithinItsRangeElse50) {
    struct Case {
        const char* Value;
        int Expected;
    };
    // Values outside the range are replaced, not clamped: 70000 becomes 50 and not 65535. 65535
    // itself is still accepted, and 0 and -3 fall back the same way.
    const Case Cases[] = {{"200", 200}, {"65535", 65535}, {"0", 50}, {"70000", 50}, {"-3", 50}};
    std::filesystem::create_directories(
        std::filesystem::path(TDBImportSettings::ConfigFileName()).parent_path());
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Value);
        WriteFile(TDBImportSettings::ConfigFileName(),
                  std::string("[DBRead]\r\nReadBuffer=") + Item.Value + "\r\n");
        // The makers were registered in SetUp, before this file was written, so the value has to
        // be read afterwards, when a reader is made. A size remembered at registration would fail
        // from the first case on.
        TDBConvertObjectFactory Factory;
        auto Reader = Factory.NewDBReader();
        auto* UniReader = dynamic_cast<TUniDBReader*>(Reader.get());
        ASSERT_NE(UniReader, nullptr);
        EXPECT_EQ(UniReader->GetFetchRows(), Item.Expected);
    }
}

TEST_F(ReaderWriterRegistrationTest, OracleConnectionsGetTheOracleWriterOthersTheGenericOne) {
    TDBConvertObjectFactory Factory;
    EXPECT_NE(dynamic_cast<TOracleWriter*>(Factory.NewDBWriter().get()), nullptr);
    // Takes effect without registering again, because the provider is asked for each time a writer
    // is made.
    Provider = "PostgreSQL";
    auto Generic = Factory.NewDBWriter();
    EXPECT_NE(dynamic_cast<TUniDBWriter*>(Generic.get()), nullptr);
    // Checked as well as the generic class, so that an Oracle writer cannot pass for the generic
    // one.
    EXPECT_EQ(dynamic_cast<TOracleWriter*>(Generic.get()), nullptr);
}

TEST_F(ReaderWriterRegistrationTest, RecordLoopReadsTheExportSettingLive) {
    TDBExportSettings::NotCreateEmptyExportFile = true;
    EXPECT_TRUE(NotCreateEmptyExportFile());
    // Nothing is loaded or registered between the two checks, so the function must read the static
    // through its hook on each call. A copy taken at registration would not follow the change.
    TDBExportSettings::NotCreateEmptyExportFile = false;
    EXPECT_FALSE(NotCreateEmptyExportFile());
}
