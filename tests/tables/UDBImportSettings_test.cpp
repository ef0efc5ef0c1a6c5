// Guards the [DBImport]/[Oracle] settings of config.ini: defaults, [Load] fallback, round trip.
#include "tables/UDBImportSettings.h"

#include "support/USysInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/text/FormatSettings.h"
#include "tables/UOracleSettings.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Fresh product folder, "," as the locale's separator, and settings reset around each test.
class SettingsFixture : public ::testing::Test {
protected:
    // The settings are static and keep their values from one test to the next, so both ends of the
    // fixture reset them. The separator starts as a point, unlike the pinned locale's comma, so a
    // test can see whether Load changed it.
    SettingsFixture() : Pinned(CommaSettings()) {
        TDBImportSettings::DefaultFieldType.clear();
        TDBImportSettings::DecimalSeparator = '.';
        TOracleSettings::NlsDateLanguage.clear();
    }
    ~SettingsFixture() override {
        TDBImportSettings::DefaultFieldType.clear();
        TDBImportSettings::DecimalSeparator = '.';
        TOracleSettings::NlsDateLanguage.clear();
    }

    // Swaps both separators, so that the decimal and the thousand separator never coincide.
    static FormatSettings CommaSettings() {
        FormatSettings Settings = FormatSettings::Defaults();
        Settings.DecimalSeparator = ',';
        Settings.ThousandSeparator = '.';
        return Settings;
    }

    std::string ConfigFile() const { return TDBImportSettings::ConfigFileName(); }
    void WriteConfig(const std::string& Text) {
        // Creates the folder first, so a test can write the file before any Save has run.
        std::filesystem::create_directories(ProductDataFolder("Kestrova"));
        WriteFile(ConfigFile(), Text);
    }

    // Declared before Pinned, so the replaced home is in place first and given back last, after
    // the destructor body has run.
    testsupport::ScopedUserHome Home;
    ScopedFormatSettings Pinned;
};

} // namespace

TEST_F(SettingsFixture, ConfigFileIsInTheProductFolder) {
    EXPECT_EQ(ProductDataFolder("Kestrova") + "config.ini", ConfigFile());
    // rfind from position 0 can only match at the start, so 0 means that the path begins with the
    // test's home folder and the user's own config.ini is not touched.
    EXPECT_EQ(0u, ConfigFile().rfind(Home.Home().string(), 0));
}

TEST_F(SettingsFixture, MissingFileKeepsTheDefaults) {
    TDBImportSettings::Load();
    EXPECT_EQ("", TDBImportSettings::DefaultFieldType);
    // Load assigns the locale's separator even when there is no file; the point set by the fixture
    // does not survive.
    EXPECT_EQ(',', TDBImportSettings::DecimalSeparator);
    TOracleSettings::Load();
    EXPECT_EQ("", TOracleSettings::NlsDateLanguage);
    // Loading only reads: it must not leave a new file behind.
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(SettingsFixture, DecimalSeparatorTakesTheFirstCharacterOfANonEmptyText) {
    struct Case {
        const char* Line;
        char Expected;
    };
    const Case Cases[] = {
        {"DecimalSeparator=", ','},   // present but empty: the locale's
        {"DecimalSeparator=, ", ','}, // a comma followed by a blank
        {"DecimalSeparator=.", '.'},  {"DecimalSeparator=.,", '.'}, {"", ','}, // key missing
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Line);
        // No case expects a question mark, so a Load that skipped the assignment would fail in
        // each turn, including the one without the key.
        TDBImportSettings::DecimalSeparator = '?';
        WriteConfig(std::string("[DBImport]\r\nDefaultFieldType=varchar2(4000)\r\n") + Test.Line +
                    "\r\n");
        TDBImportSettings::Load();
        EXPECT_EQ(Test.Expected, TDBImportSettings::DecimalSeparator);
        EXPECT_EQ("varchar2(4000)", TDBImportSettings::DefaultFieldType);
    }
}

TEST_F(SettingsFixture, FileWithoutTheSectionKeepsTheDefaultFieldTypeEmpty) {
    WriteConfig("[DBRead]\r\nReadBuffer=100\r\n");
    TDBImportSettings::Load();
    EXPECT_EQ("", TDBImportSettings::DefaultFieldType);
    EXPECT_EQ(',', TDBImportSettings::DecimalSeparator);
}

TEST_F(SettingsFixture, SaveThenLoadRoundTripsAndKeepsOtherSections) {
    WriteConfig("; user notes\r\n[DBRead]\r\nReadBuffer=100\r\n");
    // Taken before the first save, to compare the comment and the foreign section byte for byte.
    const std::string Untouched = ReadFile(ConfigFile());
    TDBImportSettings::DefaultFieldType = "nvarchar2(100)";
    TDBImportSettings::DecimalSeparator = '.';
    TDBImportSettings::Save();
    TOracleSettings::NlsDateLanguage = "GERMAN";
    TOracleSettings::Save();

    const std::string Saved = ReadFile(ConfigFile());
    // The old text must still open the file, so the new sections are written after it rather than
    // the file being rebuilt.
    EXPECT_EQ(0u, Saved.rfind(Untouched, 0)) << Saved;

    // Sets values other than the saved ones, so the checks below can pass only if Load really
    // reads them back.
    TDBImportSettings::DefaultFieldType.clear();
    TDBImportSettings::DecimalSeparator = ',';
    TOracleSettings::NlsDateLanguage.clear();
    TDBImportSettings::Load();
    TOracleSettings::Load();
    EXPECT_EQ("nvarchar2(100)", TDBImportSettings::DefaultFieldType);
    EXPECT_EQ('.', TDBImportSettings::DecimalSeparator);
    EXPECT_EQ("GERMAN", TOracleSettings::NlsDateLanguage);

    // Reads the file directly, independent of Load; the default ? would show up if a key were
    // absent.
    IniFile Ini(ConfigFile());
    EXPECT_EQ(".", Ini.ReadString("DBImport", "DecimalSeparator", "?"));
    EXPECT_EQ("100", Ini.ReadString("DBRead", "ReadBuffer", "?"));
}

TEST_F(SettingsFixture, SaveCreatesTheProductFolderAndTheFile) {
    TDBImportSettings::DefaultFieldType = "clob";
    TDBImportSettings::Save();
    ASSERT_TRUE(std::filesystem::exists(ConfigFile()));
    IniFile Ini(ConfigFile());
    EXPECT_EQ("clob", Ini.ReadString("DBImport", "DefaultFieldType", "?"));
    EXPECT_EQ(".", Ini.ReadString("DBImport", "DecimalSeparator", "?"));
}

TEST_F(SettingsFixture, NlsDateLanguageFallsBackToSectionLoadAndSavingKeepsIt) {
    WriteConfig("[Load]\r\nNLS_DATE_LANGUAGE=FRENCH\r\n");
    TOracleSettings::Load();
    EXPECT_EQ("FRENCH", TOracleSettings::NlsDateLanguage);

    // Save writes the value under [Oracle] although it was read from [Load], and the old entry
    // stays as it was.
    TOracleSettings::Save();
    IniFile Ini(ConfigFile());
    EXPECT_EQ("FRENCH", Ini.ReadString("Oracle", "NLS_DATE_LANGUAGE", "?"));
    EXPECT_EQ("FRENCH", Ini.ReadString("Load", "NLS_DATE_LANGUAGE", "?"));
}

TEST_F(SettingsFixture, SectionOracleWinsOverSectionLoad) {
    WriteConfig("[Oracle]\r\nNLS_DATE_LANGUAGE=AMERICAN\r\n[Load]\r\nNLS_DATE_LANGUAGE=FRENCH\r\n");
    TOracleSettings::Load();
    EXPECT_EQ("AMERICAN", TOracleSettings::NlsDateLanguage);
    // An empty entry under [Oracle] counts as absent, so the value falls through to [Load].
    WriteConfig("[Oracle]\r\nNLS_DATE_LANGUAGE=\r\n[Load]\r\nNLS_DATE_LANGUAGE=FRENCH\r\n");
    TOracleSettings::Load();
    EXPECT_EQ("FRENCH", TOracleSettings::NlsDateLanguage);
}
