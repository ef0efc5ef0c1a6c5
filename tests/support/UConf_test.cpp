// Guards conf.ini access (section App, product folder creation, last open folder) and the INI
// boolean rule.
#include "support/UConf.h"

#include "support/USysInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/text/FormatSettings.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type. If
// stat fails, the check reports it and the zeroed Info makes the result 0.
static unsigned Mode(const std::string& Path) {
    struct stat Info {};
    EXPECT_EQ(::stat(Path.c_str(), &Info), 0) << Path;
    return Info.st_mode & 07777;
}

TEST(UConf, ConfLivesInTheProductFolder) {
    // Has to come before any call into the configuration code, so that the paths resolve below
    // this home and not the real one.
    ScopedUserHome Home;
    EXPECT_EQ(ConfFileName(), ProductDataFolder("Kestrova") + "conf.ini");
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(ConfFileName().rfind(Home.DataHome().string() + "/", 0), 0u) << ConfFileName();
}

TEST(UConf, MissingFileReadsEmptyAndFirstWriteCreatesPrivateFolderAndFile) {
    ScopedUserHome Home;
    EXPECT_EQ(ReadConf("LastOpenFolder"), "");
    // Reading must have no side effect: the folder appears with the first write.
    EXPECT_FALSE(fs::exists(ProductDataFolder("Kestrova")));

    WriteConf("CheckUpdateDate", "20240501");
    // Keys are found whatever their letter case, while the file keeps the spelling used when
    // writing, as the full text below shows.
    EXPECT_EQ(ReadConf("checkupdatedate"), "20240501");
    EXPECT_EQ(Mode(ProductDataFolder("Kestrova")), 0700u);
    EXPECT_EQ(Mode(ConfFileName()), 0600u);
    EXPECT_EQ(ReadFile(ConfFileName()), "[App]\r\nCheckUpdateDate=20240501\r\n");
}

TEST(UConf, WriteKeepsOtherKeysAndSections) {
    ScopedUserHome Home;
    // The test writes the file itself, so the folder that WriteConf would otherwise create must
    // exist first.
    EnsureProductDataFolder();
    // The uneven spaces in "X = 1 " are deliberate: they show that lines not being changed are
    // kept byte for byte and not written out afresh.
    const std::string Before =
        "[App]\r\nFont=Monospace,10\r\nNotNotifyUpdate=-1\r\n\r\n[Other]\r\nX = 1 \r\n";
    WriteFile(ConfFileName(), Before);
    WriteConf("NotNotifyUpdate", "0");
    EXPECT_EQ(ReadFile(ConfFileName()),
              "[App]\r\nFont=Monospace,10\r\nNotNotifyUpdate=0\r\n\r\n[Other]\r\nX = 1 \r\n");
}

TEST(UConf, LastOpenFolderFallsBackToDocuments) {
    ScopedUserHome Home;
    EXPECT_EQ(ReadLastOpenFolder(), GetUserDocumentsFolder());

    const std::string Folder = (Home.Home() / "data").string();
    fs::create_directory(Folder);
    WriteLastOpenFolder(Folder);
    EXPECT_EQ(ReadConf("LastOpenFolder"), Folder);
    EXPECT_EQ(ReadLastOpenFolder(), Folder);

    // A link to a folder counts as the folder.
    const std::string Link = (Home.Home() / "link").string();
    fs::create_directory_symlink(Folder, Link);
    WriteLastOpenFolder(Link);
    EXPECT_EQ(ReadLastOpenFolder(), Link);

    // This removes the link itself and leaves its target in place. The stored path then names
    // nothing, and the setting falls back although the key is still there.
    fs::remove(Link);
    EXPECT_EQ(ReadLastOpenFolder(), GetUserDocumentsFolder());
    WriteLastOpenFolder(Folder);
    // fs::remove deletes a directory only when it's empty, which this one is.
    fs::remove(Folder);
    EXPECT_EQ(ReadLastOpenFolder(), GetUserDocumentsFolder());
}

TEST(UConf, ReadIniBoolAcceptsFlagsWordsAndNumbers) {
    struct Case {
        const char* Stored; // nullptr: key missing
        bool Default;
        bool Expected;
    };
    // Texts paired with both defaults show where the default decides: an empty value, a missing
    // key and "-1abc" return it. "yes" and "1abc" read as true even when the default is false.
    // Numbers are true unless they equal zero, so "2.5" is true and "0.0" is false.
    const Case Cases[] = {
        {"1", false, true},      {"-1", false, true},    {"True", false, true},
        {"true", false, true},   {"5", false, true},     {"2.5", false, true},
        {"0", true, false},      {"False", true, false}, {"FALSE", true, false},
        {"0.0", true, false},    {"yes", true, true},    {"yes", false, true},
        {"no", true, false},     {"On", false, true},    {"off", true, false},
        {"", true, true},        {"", false, false},     {nullptr, true, true},
        {nullptr, false, false}, {"1abc", false, true},  {"-1abc", true, true},
        {"-1abc", false, false},
    };
    TempDir Dir;
    const std::string Name = Dir.File("task.ldr");
    for (const Case& Item : Cases) {
        SCOPED_TRACE(std::string(Item.Stored ? Item.Stored : "(missing)") +
                     (Item.Default ? " default true" : ""));
        // An empty text still writes "Flag=", which differs from the missing key, where only the
        // section line is written.
        WriteFile(Name,
                  Item.Stored ? std::string("[Load]\nFlag=") + Item.Stored + "\n" : "[Load]\n");
        // The object is created after the write in each round, so it can't hold values from the
        // case before.
        IniFile Ini(Name);
        EXPECT_EQ(ReadIniBool(Ini, "Load", "Flag", Item.Default), Item.Expected);
    }
}

TEST(UConf, TextToBooleanRuleUsesDecimalSeparatorToo) {
    // With a comma as the separator, "0,5" reads as a number other than zero and so as true. "0.0"
    // must still read as zero, so the point works beside the comma.
    FormatSettings Settings = FormatSettings::Defaults();
    Settings.DecimalSeparator = ',';
    ScopedFormatSettings Pinned(Settings);
    bool Value = false;
    EXPECT_TRUE(TryStrToBool("0,5", Value));
    EXPECT_TRUE(Value);
    EXPECT_TRUE(TryStrToBool("0.0", Value));
    EXPECT_FALSE(Value);
    // Set to true first, so that a failed call that cleared the value would be noticed.
    Value = true;
    EXPECT_FALSE(TryStrToBool("maybe", Value));
    EXPECT_TRUE(Value) << "an unreadable text leaves the value alone";
    EXPECT_FALSE(StrToBoolDef("Truee", false));
}
