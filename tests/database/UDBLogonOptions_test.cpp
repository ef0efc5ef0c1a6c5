// Guards the logon options: INI keys and password rules, command-line names, connection settings,
// recent logons.
#include "database/logon/UDBLogonOptions.h"

#include "support/UCommonUtils.h"
#include "support/USysInfo.h"
#include "database/logon/ULogonSection.h"
#include "database/logon/USSHTunnel.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"
#include "tests/common/TestSupport.h"

#include "tests/database/TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// Key names of a section in file order.
std::vector<std::string> KeysOf(const std::string& FileName, const std::string& Section) {
    // The file is opened afresh on each call, so the helper sees what SaveToIni left on disk and
    // not any state an option object still holds.
    IniFile Ini(FileName);
    return Ini.ReadSection(Section);
}

// The "<missing>" default tells an absent key from one stored with no value. A test that expects
// "" therefore also proves that the key was written.
std::string ValueOf(const std::string& FileName, const std::string& Section,
                    const std::string& Key) {
    IniFile Ini(FileName);
    return Ini.ReadString(Section, Key, "<missing>");
}

/// A tunnel that only holds values.
class TValueTunnel : public TSSHTunnel {
public:
    // Connecting just flips the flag and reads none of the tunnel's values, so a test can tell
    // copied settings from an attempt to open the tunnel.
    void Connect() override { Open = true; }
    void Disconnect() override { Open = false; }
    bool Connected() const override { return Open; }
    // Public so that a test can make the tunnel look open without going through Connect.
    bool Open = false;
};

// Gives a direct logon whose server text joins to "db.example:1522:ORCL". Port 1522 differs from
// the default 1521, so a lost port shows up. SavePassword and UseSSH are left alone: a test that
// depends on them sets them itself.
void FillDirect(TOracleDBLogonOption& Option) {
    Option.Username = "SCOTT";
    Option.Password = "tiger";
    Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
    Option.Server = "db.example";
    Option.Port = "1522";
    Option.Database = "ORCL";
    Option.Mode = "SYSDBA";
    Option.UseUnicode = "True";
}

} // namespace

TEST(LogonOptionIni, WritesEveryKeyInOrderAndReadsItBack) {
    TempDir Dir;
    const std::string File = Dir.File("task.ldr");
    TOracleDBLogonOption Saved;
    FillDirect(Saved);
    // Two flags govern the two passwords independently: this one the database password,
    // SSHSavePassword the SSH one. Both must be on for both secrets to reach the file.
    Saved.SavePassword = true;
    Saved.UseSSH = true;
    Saved.SSHOption().SSHHost = "gate";
    Saved.SSHOption().SSHPort = 2222;
    Saved.SSHOption().SSHUserName = "me";
    Saved.SSHOption().SSHSavePassword = true;
    Saved.SSHOption().SSHPassword = "ssh-secret";
    Saved.SaveToIni(File, "SourceDB");

    // Comparing the whole list checks order as well as presence, so an added, dropped or moved key
    // fails here. A new key in SaveToIni needs its place in this list.
    EXPECT_EQ(KeysOf(File, "SourceDB"),
              (std::vector<std::string>{
                  "SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType",
                  "SSHHost", "SSHPort", "SSHUserName", "SSHSavePassword", "SSHPasswordEncrypted",
                  "SSHPassword", "Username", "Protocol", "Server", "Database", "Mode", "Port"}));
    // Comparing with a second EncryptPassword call works because equal input has to give equal
    // cipher text. A random salt in that function would break this check and the next.
    EXPECT_EQ(ValueOf(File, "SourceDB", "Password"), EncryptPassword("tiger"));
    EXPECT_EQ(ValueOf(File, "SourceDB", "SSHPassword"), EncryptPassword("ssh-secret"));
    EXPECT_EQ(ValueOf(File, "SourceDB", "UseUnicode"), "1");
    EXPECT_EQ(ValueOf(File, "SourceDB", "DBType"), "Oracle");
    // Searches the raw bytes of the whole file, so the plain password would be found under any key
    // or section, not just under Password.
    EXPECT_EQ(ReadFile(File).find("tiger"), std::string::npos);

    TOracleDBLogonOption Loaded;
    Loaded.LoadFromIni(File, "SourceDB");
    EXPECT_EQ(Loaded.Username, "SCOTT");
    EXPECT_EQ(Loaded.Password, "tiger");
    // The flag tells how the file held the password, not how the field holds it: Password above is
    // already decrypted to "tiger" while this stays true.
    EXPECT_TRUE(Loaded.PasswordEncrypted);
    EXPECT_EQ(Loaded.Protocol, "TCP/IP Connect");
    EXPECT_EQ(Loaded.GetServerText(), "db.example:1522:ORCL");
    EXPECT_EQ(Loaded.Mode, "SYSDBA");
    EXPECT_EQ(Loaded.UseUnicode, "True");
    EXPECT_TRUE(Loaded.UseSSH);
    EXPECT_EQ(Loaded.SSHOption().SSHHost, "gate");
    EXPECT_EQ(Loaded.SSHOption().SSHPort, 2222);
    EXPECT_EQ(Loaded.SSHOption().SSHUserName, "me");
    EXPECT_EQ(Loaded.SSHOption().SSHPassword, "ssh-secret");
}

TEST(LogonOptionIni, MissingSectionGivesTheDefaults) {
    TempDir Dir;
    TOracleDBLogonOption Loaded;
    // Filled beforehand so that the checks below prove a reset: loading from a file that does not
    // exist must replace SCOTT, tiger and port 1522 instead of leaving them in place.
    FillDirect(Loaded);
    Loaded.LoadFromIni(Dir.File("none.ini"), "SourceDB");
    EXPECT_EQ(Loaded.Username, "");
    EXPECT_EQ(Loaded.Password, "");
    EXPECT_EQ(Loaded.Port, "1521");
    EXPECT_EQ(Loaded.UseUnicode, "False");
    EXPECT_FALSE(Loaded.UseSSH);
    EXPECT_FALSE(Loaded.SavePassword);
}

TEST(LogonOptionIni, PasswordIsOnlyKeptWhenSaveIsChecked) {
    TempDir Dir;
    const std::string File = Dir.File("task.ldr");
    TOracleDBLogonOption Saved;
    FillDirect(Saved);
    Saved.SavePassword = false;
    Saved.SaveToIni(File, "SourceDB");
    // The key is still written, with no value; had it been left out, ValueOf would return
    // "<missing>". PasswordEncrypted drops to 0 along with it.
    EXPECT_EQ(ValueOf(File, "SourceDB", "Password"), "");
    EXPECT_EQ(ValueOf(File, "SourceDB", "PasswordEncrypted"), "0");

    // A Password key beside an unchecked SavePassword is ignored.
    WriteFile(File, "[SourceDB]\r\nSavePassword=0\r\nPasswordEncrypted=0\r\nPassword=plain\r\n");
    TOracleDBLogonOption Loaded;
    // Set to true first, so that the false expected after loading must come from the load and not
    // from the field's initial value.
    Loaded.PasswordEncrypted = true;
    Loaded.LoadFromIni(File, "SourceDB");
    EXPECT_EQ(Loaded.Password, "");
    EXPECT_FALSE(Loaded.PasswordEncrypted);

    // Plain text when not marked encrypted; lower-case cipher text when marked.
    WriteFile(File, "[SourceDB]\r\nSavePassword=1\r\nPasswordEncrypted=0\r\nPassword=plain\r\n");
    // The same object is loaded again: "plain" has to replace the empty password of the load
    // before, and the next load has to replace "plain" with "tiger".
    Loaded.LoadFromIni(File, "SourceDB");
    EXPECT_EQ(Loaded.Password, "plain");
    // Lower-casing the cipher text and still expecting "tiger" fixes the rule that decryption does
    // not depend on letter case. The unsigned char cast in the loop is needed because tolower is
    // undefined for negative values other than EOF.
    std::string Lower = EncryptPassword("tiger");
    for (char& C : Lower)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    WriteFile(File,
              "[SourceDB]\r\nSavePassword=1\r\nPasswordEncrypted=1\r\nPassword=" + Lower + "\r\n");
    Loaded.LoadFromIni(File, "SourceDB");
    EXPECT_EQ(Loaded.Password, "tiger");
}

// Issue 16: a session file made readable by everyone kept that mode when a batch file put the
// saved password into it.
TEST(LogonOptionIni, SessionFileReceivingASavedPasswordBecomesOwnerOnly) {
    struct Case {
        const char* Name;
        bool SavePassword;
        bool SaveSSHPassword;
        unsigned Mode;
    };
    // Either password alone is enough to tighten 0644 to 0600. With neither saved the file keeps
    // 0644, so a save must not tighten the mode of a session file that holds no secret.
    const Case Cases[] = {
        {"database password", true, false, 0600},
        {"SSH password", false, true, 0600},
        {"no password", false, false, 0644},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        TempDir Dir;
        const std::string File = Dir.File("task.ldr");
        // The file has to exist before the save, because the rule concerns the mode of a file
        // already there. Its [Load] section also lets the last check show that saving a logon
        // leaves other sections intact.
        WriteFile(File, "[Load]\r\nConvertType=CsvToTable\r\n");
        // Replacing the mode outright makes the starting point exactly 0644, whatever umask the
        // test runs under.
        fs::permissions(File, static_cast<fs::perms>(0644), fs::perm_options::replace);
        TOracleDBLogonOption Saved;
        FillDirect(Saved);
        Saved.SavePassword = Item.SavePassword;
        // On in all three cases, since without UseSSH no SSH keys are written and the "SSH
        // password" case would have nothing to protect.
        Saved.UseSSH = true;
        Saved.SSHOption().SSHHost = "gate";
        Saved.SSHOption().SSHPassword = "ssh-secret";
        Saved.SSHOption().SSHSavePassword = Item.SaveSSHPassword;
        Saved.SaveToIni(File, "SourceDB");
        struct stat Info {};
        ASSERT_EQ(stat(File.c_str(), &Info), 0);
        // The mask 07777 drops the file type bits of st_mode but keeps setuid, setgid and sticky,
        // so a stray special bit would fail the comparison too.
        EXPECT_EQ(Info.st_mode & 07777, Item.Mode);
        EXPECT_EQ(ValueOf(File, "Load", "ConvertType"), "CsvToTable");
    }
}

TEST(LogonOptionIni, UncheckedSSHSavePasswordKeepsTheSSHPasswordOut) {
    TempDir Dir;
    const std::string File = Dir.File("task.ldr");
    TOracleDBLogonOption Saved;
    FillDirect(Saved);
    Saved.UseSSH = true;
    Saved.SSHOption().SSHHost = "gate";
    // The password is present in memory, so its absence from the file can come only from
    // SSHSavePassword being off.
    Saved.SSHOption().SSHPassword = "ssh-secret";
    Saved.SSHOption().SSHSavePassword = false;
    Saved.SaveToIni(File, "SourceDB");
    EXPECT_EQ(ValueOf(File, "SourceDB", "SSHPassword"), "");
    EXPECT_EQ(ValueOf(File, "SourceDB", "SSHPasswordEncrypted"), "0");

    // An SSH password left in the file by an older program is not taken either.
    IniFile Ini(File);
    // Puts a valid encrypted password into the section while SSHSavePassword stays as the save
    // above left it, off. Loading must therefore obey that flag and not the mere presence of a
    // password.
    Ini.WriteString("SourceDB", "SSHPassword", EncryptPassword("old"));
    Ini.WriteBool("SourceDB", "SSHPasswordEncrypted", true);
    // The edit has to be on disk before LoadFromIni, which is given a file name and knows nothing
    // of this IniFile object.
    Ini.UpdateFile();
    TOracleDBLogonOption Loaded;
    Loaded.LoadFromIni(File, "SourceDB");
    EXPECT_EQ(Loaded.SSHOption().SSHHost, "gate");
    EXPECT_EQ(Loaded.SSHOption().SSHPassword, "");
}

TEST(LogonOptionIni, WithoutSSHNoSSHKeysAreWrittenAndLoadingKeepsTheSSHSettings) {
    TempDir Dir;
    const std::string File = Dir.File("task.ldr");
    TOracleDBLogonOption Saved;
    FillDirect(Saved);
    // A host is set while UseSSH stays off, so there is something that could be written by
    // mistake.
    Saved.SSHOption().SSHHost = "gate";
    Saved.SaveToIni(File, "TargetDB");
    // rfind with position 0 matches at the very start of the key or not at all. "SSHHost" would
    // give 0 and fail, while "UseSSH" holds the letters further on and passes.
    for (const std::string& Key : KeysOf(File, "TargetDB"))
        EXPECT_NE(Key.rfind("SSH", 0), 0u) << Key;

    TOracleDBLogonOption Loaded;
    // SSH settings behave differently from the plain fields on load: where Username or Port fall
    // back to defaults when their keys are missing, a section with UseSSH off leaves the SSH
    // values already in the object as they were.
    Loaded.SSHOption().SSHHost = "kept";
    Loaded.SSHOption().SSHPort = 2200;
    Loaded.LoadFromIni(File, "TargetDB");
    EXPECT_EQ(Loaded.SSHOption().SSHHost, "kept");
    EXPECT_EQ(Loaded.SSHOption().SSHPort, 2200);
}

TEST(LogonOptionIni, UnicodeTextIsWrittenAsItsFlagValue) {
    struct Case {
        std::string Text;
        std::string Written;
    };
    // "True" in any of the three spellings and "-1" count as true. Other text counts as false
    // without an error, even "yes" or an empty string.
    const std::vector<Case> Cases = {{"True", "1"},  {"TRUE", "1"}, {"true", "1"}, {"-1", "1"},
                                     {"False", "0"}, {"0", "0"},    {"yes", "0"},  {"", "0"}};
    TempDir Dir;
    for (const Case& Item : Cases) {
        const std::string File = Dir.File("u.ini");
        TOracleDBLogonOption Option;
        Option.UseUnicode = Item.Text;
        Option.SaveToIni(File, "S");
        EXPECT_EQ(ValueOf(File, "S", "UseUnicode"), Item.Written) << Item.Text;
        Option.LoadFromIni(File, "S");
        // Loading yields one of two spellings, so the original text is not preserved: "-1" is
        // written as "1" and comes back as "True", "yes" is written as "0" and comes back as
        // "False".
        EXPECT_EQ(Option.UseUnicode, Item.Written == "1" ? "True" : "False") << Item.Text;
    }
}

TEST(LogonOptionCmdLine, ReadsLongNamesThenShortNames) {
    struct Case {
        TTextList Values;
        std::string Username, Password, Server, Mode, Unicode;
    };
    // The two name families treat case differently. oracle_mode=SYSDBA becomes "sysdba" and
    // oracle_unicode=TRUE becomes "true", while the short mode and unicode keep the text as given.
    // Spaces around the value are trimmed, as " scott " shows. A missing mode gives "" and a
    // missing unicode gives "False".
    const std::vector<Case> Cases = {
        {{"oracle_username=scott", "oracle_password=tiger", "oracle_database=127.0.0.1:1521:ORCL",
          "oracle_mode=SYSDBA", "oracle_unicode=TRUE"},
         "scott",
         "tiger",
         "127.0.0.1:1521:ORCL",
         "sysdba",
         "true"},
        {{"username= scott ", "password=tiger", "database=ORCL_ALIAS", "mode=SYSDBA",
          "unicode=TRUE"},
         "scott",
         "tiger",
         "ORCL_ALIAS",
         "SYSDBA",
         "TRUE"},
        // An empty long value falls back to the short name.
        {{"oracle_username=", "username=u2", "oracle_password=p", "database=h:1:S"},
         "u2",
         "p",
         "h:1:S",
         "",
         "False"},
    };
    for (const Case& Item : Cases) {
        TOracleDBLogonOption Option;
        Option.ReadCmdLine(Item.Values);
        EXPECT_EQ(Option.Username, Item.Username);
        EXPECT_EQ(Option.Password, Item.Password);
        EXPECT_EQ(Option.GetServerText(), Item.Server);
        EXPECT_EQ(Option.Mode, Item.Mode);
        EXPECT_EQ(Option.UseUnicode, Item.Unicode);
    }
}

TEST(LogonOptionCmdLine, PasswordComesFromTheEnvironmentWhenNotGiven) {
    ScopedEnv Secret(CmdLinePasswordVariable, std::string("from-env"));
    TOracleDBLogonOption Option;
    Option.ReadCmdLine(TTextList{"oracle_username=scott", "oracle_database=ORCL"});
    EXPECT_EQ(Option.Password, "from-env");
    // The variable is still set during this second call, so "given" shows that a password on the
    // command line outranks the environment, under its short name as well.
    Option.ReadCmdLine(
        TTextList{"oracle_username=scott", "password=given", "oracle_database=ORCL"});
    EXPECT_EQ(Option.Password, "given");
}

TEST(LogonOptionCmdLine, CommandLineTextRoundTripsWithoutThePassword) {
    TOracleDBLogonOption Option;
    Option.ReadCmdLine(TTextList{"oracle_username=scott", "oracle_password=tiger",
                                 "oracle_database=127.0.0.1:1521:ORCL", "oracle_mode=normal"});
    const std::string Text = Option.GetCmdLineText();
    // The exact text matters: a space precedes each name, so the result can be appended to a
    // command, and values are quoted. oracle_unicode appears although it was not given, with its
    // default "False".
    EXPECT_EQ(
        Text,
        " oracle_username=\"scott\" oracle_database=\"127.0.0.1:1521:ORCL\" oracle_mode=\"normal\""
        " oracle_unicode=\"False\"");
    EXPECT_EQ(Text.find("tiger"), std::string::npos);

    // Reading an alias into the same object must drop the host, port and SID of the first call, or
    // the text would still show the direct form.
    Option.ReadCmdLine(TTextList{"oracle_username=scott", "oracle_database=ORCL_ALIAS"});
    EXPECT_NE(Option.GetCmdLineText().find("oracle_database=\"ORCL_ALIAS\""), std::string::npos);
}

TEST(LogonOptionServerText, SplitsHostPortAndSidAndKeepsOtherShapesWhole) {
    struct Case {
        std::string Text, Protocol, Server, Port, Database;
    };
    // Text is split only when it has the plain host:port:SID shape. "db:1521/SERVICE" has too few
    // colons and "db:1521:sn=SVC:x" too many, so both go whole into Database, yet stay TCP/IP.
    // Text without a colon is taken as an alias and switches the protocol to OCI.
    const std::vector<Case> Cases = {
        {"db:1521:ORCL", "TCP/IP Connect", "db", "1521", "ORCL"},
        {"ORCL_ALIAS", "OCI Connect", "", "", "ORCL_ALIAS"},
        {"db:1521/SERVICE", "TCP/IP Connect", "", "", "db:1521/SERVICE"},
        {"db:1521:sn=SVC:x", "TCP/IP Connect", "", "", "db:1521:sn=SVC:x"},
    };
    for (const Case& Item : Cases) {
        TOracleDBLogonOption Option;
        // Starts from a filled option so that the empty Server and Port expected for unsplit text
        // prove that old values are cleared. Left in place, "db.example" and 1522 would mix with
        // the new text.
        FillDirect(Option);
        Option.SetServerText(Item.Text);
        EXPECT_EQ(Option.Protocol, Item.Protocol) << Item.Text;
        EXPECT_EQ(Option.Server, Item.Server) << Item.Text;
        EXPECT_EQ(Option.Port, Item.Port) << Item.Text;
        EXPECT_EQ(Option.Database, Item.Database) << Item.Text;
        // Whatever the shape, the text comes back unchanged, so splitting and joining lose
        // nothing.
        EXPECT_EQ(Option.GetServerText(), Item.Text);
    }
}

TEST(LogonOptionConnection, AppliesServerTextModeAndUnicodeOptions) {
    struct Case {
        const char* Name;
        TTextList Values;
        std::string Server, Direct, Unicode, CharLength, ConnectMode;
    };
    // In these cases Direct is "True" for text with colons and "False" for an alias, and
    // CharLength is "0" with Unicode on and "1" with it off. ConnectMode is "cm" plus the mode
    // with its case kept: "sysdba" gives "cmsysdba", and an empty mode gives "cmNormal".
    const std::vector<Case> Cases = {
        {"direct text",
         {"oracle_username=u", "oracle_database=127.0.0.1:1521:ORCL", "oracle_unicode=TRUE"},
         "127.0.0.1:1521:ORCL",
         "True",
         "true",
         "0",
         "cmNormal"},
        {"alias",
         {"oracle_username=u", "oracle_database=ORCL_ALIAS", "oracle_mode=SYSDBA"},
         "ORCL_ALIAS",
         "False",
         "False",
         "1",
         "cmsysdba"},
        {"short unicode name",
         {"username=u", "database=h:1:S", "unicode=TRUE", "mode=SYSDBA"},
         "h:1:S",
         "True",
         "TRUE",
         "0",
         "cmSYSDBA"},
    };
    for (const Case& Item : Cases) {
        TOracleDBLogonOption Option;
        Option.ReadCmdLine(Item.Values);
        db::Connection Connection;
        // Odd starting values make an unwanted write visible. Host, port and SID travel together
        // in the server text, so the connection's own Port and Database must stay as they are.
        Connection.SetPort(7);
        Connection.SetDatabase("untouched");
        Option.ApplyToConnection(Connection);
        EXPECT_EQ(Connection.Username(), "u") << Item.Name;
        EXPECT_EQ(Connection.Server(), Item.Server) << Item.Name;
        EXPECT_EQ(Connection.SpecificOption("Direct"), Item.Direct) << Item.Name;
        EXPECT_EQ(Connection.SpecificOption("UseUnicode"), Item.Unicode) << Item.Name;
        EXPECT_EQ(Connection.SpecificOption("CharLength"), Item.CharLength) << Item.Name;
        EXPECT_EQ(Connection.SpecificOption("ConnectMode"), Item.ConnectMode) << Item.Name;
        EXPECT_EQ(Connection.Port(), 7) << Item.Name;
        EXPECT_EQ(Connection.Database(), "untouched") << Item.Name;
    }
}

TEST(LogonOptionConnection, ReadsTheConnectionBack) {
    TOracleDBLogonOption Option;
    FillDirect(Option);
    db::Connection Connection;
    Option.ApplyToConnection(Connection);
    EXPECT_EQ(Connection.Server(), "db.example:1522:ORCL");
    EXPECT_EQ(Connection.Password(), "tiger");

    TOracleDBLogonOption Read;
    Read.ReadFromConnection(Connection);
    EXPECT_EQ(Read.Username, "SCOTT");
    EXPECT_EQ(Read.Password, "tiger");
    EXPECT_EQ(Read.GetServerText(), "db.example:1522:ORCL");
    // The mode does not come back letter for letter: FillDirect sets "SYSDBA" and reading the
    // connection gives "sysdba". Code that compares modes after a round trip has to allow for
    // this.
    EXPECT_EQ(Read.Mode, "sysdba");
    EXPECT_EQ(Read.UseUnicode, "True");

    // Reading into the same object again must replace the earlier "sysdba"; "cmNormal" loses its
    // prefix and is lower-cased to "normal".
    Connection.SetSpecificOption("ConnectMode", "cmNormal");
    Read.ReadFromConnection(Connection);
    EXPECT_EQ(Read.Mode, "normal");
    EXPECT_EQ(Read.GetConnectionCaption(Connection), "SCOTT@db.example:1522:ORCL");
}

TEST(LogonOptionConnection, TunnelOverloadsCopyTheSSHValues) {
    TOracleDBLogonOption Option;
    FillDirect(Option);
    Option.SSHOption().SSHHost = "gate";
    Option.SSHOption().SSHPort = 2222;
    Option.SSHOption().SSHUserName = "me";
    Option.SSHOption().SSHPassword = "pw";
    TValueTunnel Tunnel;
    db::Connection Connection;
    // Applying copies the values into the tunnel but must not open it, which the check on Open
    // below confirms. Connecting remains a separate step for the caller.
    Option.ApplyToConnection(Connection, Tunnel);
    EXPECT_EQ(Tunnel.Host, "gate");
    EXPECT_EQ(Tunnel.Port, 2222);
    EXPECT_EQ(Tunnel.UserName, "me");
    EXPECT_EQ(Tunnel.Password, "pw");
    EXPECT_FALSE(Tunnel.Open);

    TOracleDBLogonOption Read;
    // The tunnel is now open and names another host than the one applied before, so "other" can
    // only have been read from the tunnel, not carried over from the first option.
    Tunnel.Open = true;
    Tunnel.Host = "other";
    Read.ReadFromConnection(Connection, Tunnel);
    EXPECT_TRUE(Read.UseSSH);
    EXPECT_EQ(Read.SSHOption().SSHHost, "other");
    EXPECT_EQ(Read.Username, "SCOTT");
}

TEST(LogonOptionValidate, NamesTheFirstMissingValue) {
    // One value is filled in at a time, so the messages show the order of the checks: user name,
    // password, database. Each call reports a single missing value.
    TOracleDBLogonOption Option;
    EXPECT_FALSE(Option.Validate());
    EXPECT_EQ(Option.ErrorMessage, "Please enter Username.");
    Option.Username = "u";
    EXPECT_FALSE(Option.Validate());
    EXPECT_EQ(Option.ErrorMessage, "Please enter Password.");
    Option.Password = "p";
    EXPECT_FALSE(Option.Validate());
    EXPECT_EQ(Option.ErrorMessage, "Please enter Database.");
    Option.Database = "ORCL";
    EXPECT_TRUE(Option.Validate());
    // Success must also clear the message, otherwise the "Please enter Database." of the previous
    // call would remain.
    EXPECT_EQ(Option.ErrorMessage, "");
}

TEST(LogonOptionKinds, DescribesItselfAndItsKinds) {
    TOracleDBLogonOption Option;
    Option.UseUnicode = "True";
    EXPECT_EQ(Option.Describe(), "DBType: Oracle, UseSSH: 0, UseUnicode: True");
    Option.UseSSH = true;
    // Here true is shown as -1, unlike the INI file, where flags are stored as 1.
    EXPECT_EQ(Option.Describe(), "DBType: Oracle, UseSSH: -1, UseUnicode: True");
    EXPECT_EQ(Option.GetDBType(), "Oracle");
    EXPECT_EQ(Option.GetLogonKind(), "Oracle");
    EXPECT_EQ(Option.GetStoreKind(), "Oracle");
}

class RecentLogonTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so each gets a Home of its own. The tests
    // rely on this: one of them expects that recent_oracle_list.txt does not exist.
    ScopedUserHome Home;
};

TEST_F(RecentLogonTest, SavesPrivateFilesAndLoadsThemByCaption) {
    TOracleDBLogonOption Option;
    FillDirect(Option);
    Option.SavePassword = true;
    Option.CreateRecentList("");
    const std::string File = Option.SaveRecent("SCOTT@db.example:1522:ORCL");

    // parent_path drops the trailing slash that ProductDataFolder returns, so it is added back
    // before comparing.
    EXPECT_EQ(fs::path(File).parent_path().string() + "/", ProductDataFolder("Kestrova"));
    EXPECT_EQ(fs::path(File).filename().string().rfind("Oracle_", 0), 0u);
    struct stat Info {};
    ASSERT_EQ(::stat(File.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(File).find("tiger"), std::string::npos);
    EXPECT_TRUE(fs::exists(ProductDataFolder("Kestrova") + "recent_oracle_list.txt"));

    // A second object has to find the entry through the files alone, which shows that the list and
    // the logon were stored and not just kept in memory.
    TOracleDBLogonOption Loaded;
    Loaded.CreateRecentList("");
    Loaded.LoadRecent("SCOTT@db.example:1522:ORCL");
    EXPECT_EQ(Loaded.Username, "SCOTT");
    EXPECT_EQ(Loaded.Password, "tiger");
    EXPECT_EQ(Loaded.GetServerText(), "db.example:1522:ORCL");

    // An unknown caption raises no error. It resets the option to its defaults, so the SCOTT logon
    // loaded just before does not linger.
    Loaded.LoadRecent("nobody@nowhere");
    EXPECT_EQ(Loaded.Username, "");
    EXPECT_EQ(Loaded.Port, "1521");
}

TEST_F(RecentLogonTest, SameCaptionReplacesTheEntryAndDeletesItsFile) {
    TOracleDBLogonOption Option;
    FillDirect(Option);
    Option.CreateRecentList("");
    const std::string First = Option.SaveRecent("A");
    Option.SaveRecent("B");
    Option.Username = "NEWER";
    // Saving under a known caption writes a new file and deletes the old one, so a path returned
    // by an earlier SaveRecent may no longer exist.
    const std::string Again = Option.SaveRecent("A");
    EXPECT_NE(First, Again);
    EXPECT_FALSE(fs::exists(First));
    EXPECT_TRUE(fs::exists(Again));

    TTextList Captions;
    Option.FillRecentList(Captions);
    // The newest entry comes first. After A, B and A again the list is A, B: the second A replaced
    // the first and moved to the front.
    EXPECT_EQ(Lines(Captions), Lines(TTextList{"A", "B"}));
    TOracleDBLogonOption Loaded;
    Loaded.CreateRecentList("");
    Loaded.LoadRecent("A");
    EXPECT_EQ(Loaded.Username, "NEWER");
}

TEST_F(RecentLogonTest, KeepsTwentyEntriesAndDeletesTheFilesOfDroppedOnes) {
    TOracleDBLogonOption Option;
    FillDirect(Option);
    Option.CreateRecentList("");
    std::vector<std::string> Files;
    // One save more than the limit of 20, so exactly "caption 1" falls out. The user name changes
    // with the number, which lets the last check tell the entries apart.
    for (int Index = 1; Index <= 21; ++Index) {
        Option.Username = "U" + std::to_string(Index);
        Files.push_back(Option.SaveRecent("caption " + std::to_string(Index)));
    }
    // All saved within a second or two: each still got a file of its own.
    for (size_t Index = 1; Index < Files.size(); ++Index)
        EXPECT_NE(Files[Index], Files[Index - 1]);
    EXPECT_EQ(Option.GetRecentList()->GetCount(), 20);
    EXPECT_FALSE(fs::exists(Files.front()));
    // Starts at 1 because Files[0] belongs to the dropped entry, whose file was just checked to be
    // gone.
    for (size_t Index = 1; Index < Files.size(); ++Index)
        EXPECT_TRUE(fs::exists(Files[Index])) << Files[Index];

    TTextList Captions;
    Option.FillRecentList(Captions);
    ASSERT_EQ(Captions.Count(), 20u);
    EXPECT_EQ(Captions[0], "caption 21");
    // With the newest first, index 0 holds caption 21 and index 19 holds caption 2, the oldest one
    // kept.
    EXPECT_EQ(Captions[19], "caption 2");

    TOracleDBLogonOption Loaded;
    Loaded.CreateRecentList("");
    Loaded.LoadRecent("caption 2");
    EXPECT_EQ(Loaded.Username, "U2");
}

TEST_F(RecentLogonTest, SideListsHaveFilesOfTheirOwn) {
    TOracleDBLogonOption Option;
    FillDirect(Option);
    // The side name becomes part of the list's file name in lower case: "Source" gives
    // recent_source_oracle_list.txt, while an empty name gives recent_oracle_list.txt.
    Option.CreateRecentList("Source");
    Option.SaveRecent("A");
    EXPECT_TRUE(fs::exists(ProductDataFolder("Kestrova") + "recent_source_oracle_list.txt"));
    EXPECT_FALSE(fs::exists(ProductDataFolder("Kestrova") + "recent_oracle_list.txt"));
    // Choosing another side on the same object must switch lists completely: the entry saved for
    // Source may not show up under Dest.
    Option.CreateRecentList("Dest");
    TTextList Captions;
    Option.FillRecentList(Captions);
    EXPECT_TRUE(Captions.IsEmpty());
}

TEST_F(RecentLogonTest, AnEntryThatCannotBeListedLeavesNoFileBehind) {
    TOracleDBLogonOption Option;
    FillDirect(Option);
    Option.SavePassword = true;
    EXPECT_THROW(Option.SaveRecent("two\nlines"), EKestrova);
    // directory_iterator throws if the folder does not exist, so this loop also needs the failed
    // save to leave the folder itself in place.
    for (const auto& Entry : fs::directory_iterator(ProductDataFolder("Kestrova")))
        EXPECT_NE(Entry.path().extension(), ".ini") << Entry.path();
}

// A host, database or user name of a logon section with a control byte at either end reached the
// lookup (SSHHost, as the tunnel's host) or was trimmed away unsaid: each is refused naming the
// file, the section and the key, the byte shown as \xNN.
TEST(LogonSectionNames, EveryNameWithAControlByteIsRefusedByName) {
    TempDir Dir;
    const std::string File = Dir.File("s.ldr");
    // A complete, acceptable section, so the one altered value is the sole reason for a refusal.
    // UseSSH is 1 because the SSH names matter only then.
    const std::vector<std::pair<std::string, std::string>> Lines = {{"Protocol", "TCP/IP Connect"},
                                                                    {"Server", "127.0.0.1"},
                                                                    {"Port", "1521"},
                                                                    {"Database", "ORCL"},
                                                                    {"Username", "SCOTT"},
                                                                    {"UseSSH", "1"},
                                                                    {"SSHHost", "gate"},
                                                                    {"SSHPort", "22"},
                                                                    {"SSHUserName", "u"}};
    // Five keys, each with the byte at the start and at the end, make ten runs. The two positions
    // use different bytes, 0x1B and 0x01, so the message must name the byte actually found.
    for (const std::string Key : {"Server", "Database", "Username", "SSHHost", "SSHUserName"})
        for (const bool AtStart : {false, true}) {
            std::string Section = "[SourceDB]\n";
            std::string Shown;
            for (const auto& [Name, Value] : Lines) {
                const std::string Written = Name != Key ? Value
                                            : AtStart   ? "\x1b" + Value
                                                        : Value + "\x01";
                Section += Name + "=" + Written + "\n";
                if (Name == Key)
                    Shown = Key + "=" + EscapeBytesForMessage(Written);
            }
            SCOPED_TRACE(Shown);
            WriteFile(File, Section);
            TOracleDBLogonOption Option;
            // LoadLogonSection reports a refusal through its returned text, and an empty string
            // means the section was accepted.
            const std::string Problem = LoadLogonSection(Option, File, "SourceDB", false);
            EXPECT_NE(Problem.find("session file " + File + ", section [SourceDB]: " + Shown +
                                   " holds the control byte " + (AtStart ? "\\x1B" : "\\x01")),
                      std::string::npos)
                << Problem;
        }
}

// A port key of a logon section (every key its reader looks up whose name ends in "Port") that
// is no port, out of 1 to 65535, not a number or empty, is refused naming the file, the section
// and the key, where it reached the connection as given; a port in range is taken.
TEST(LogonSectionPorts, EveryPortKeyThatIsNoPortIsRefusedByName) {
    TempDir Dir;
    const std::string File = Dir.File("s.ldr");
    const std::vector<std::string> Lines = {"Protocol=TCP/IP Connect",
                                            "Server=127.0.0.1",
                                            "Port=1521",
                                            "Database=ORCL",
                                            "Username=SCOTT",
                                            "UseSSH=1",
                                            "SSHHost=gate",
                                            "SSHPort=22",
                                            "SSHUserName=u"};
    // Builds the section with the line of one key swapped. An empty Key searches for "=", which
    // starts no line, so the section comes out unchanged. A key that is not in Lines would not be
    // swapped in either, so a new port key needs a valid line there.
    const auto Text = [&Lines](const std::string& Key, const std::string& Line) {
        std::string Section = "[SourceDB]\n";
        for (const std::string& Each : Lines)
            Section += (Each.starts_with(Key + "=") ? Line : Each) + "\n";
        return Section;
    };
    // The keys are collected from what the reader really looks up instead of being listed by hand,
    // so a port key added to the reader is tested without a change here, provided Lines has an
    // entry for it.
    std::vector<std::string> PortKeys;
    {
        WriteFile(File, Text("", ""));
        // Must exist before the load whose reads it records. The enclosing block ends its life
        // before the loops below load many more sections.
        const IniKeyReadRecorder Recorder;
        TOracleDBLogonOption Option;
        ASSERT_EQ(LoadLogonSection(Option, File, "SourceDB", false), "");
        for (const IniKeyRead& Read : Recorder.Reads())
            if (AsciiLower(Read.Key).ends_with("port") &&
                std::find(PortKeys.begin(), PortKeys.end(), Read.Key) == PortKeys.end())
                PortKeys.push_back(Read.Key);
    }
    // Without this check an empty list would let the loops below pass without testing anything.
    // Port and SSHPort are the two expected at least.
    ASSERT_GE(PortKeys.size(), 2u);
    for (const std::string& Key : PortKeys) {
        // Covers text, both sides of the range, a negative number, no value, digits followed by a
        // letter, and a number too large for 32 bits, which must not wrap round into a valid port.
        for (const char* Value : {"abc", "0", "70000", "-1", "", "1521x", "99999999999"}) {
            SCOPED_TRACE(Key + "=" + Value);
            WriteFile(File, Text(Key, Key + "=" + Value));
            TOracleDBLogonOption Option;
            const std::string Problem = LoadLogonSection(Option, File, "SourceDB", false);
            EXPECT_NE(Problem.find("session file " + File + ", section [SourceDB]: " + Key),
                      std::string::npos)
                << Problem;
        }
        // The two ends of the range, both of which must be accepted.
        for (const char* Value : {"1", "65535"}) {
            SCOPED_TRACE(Key + "=" + Value);
            WriteFile(File, Text(Key, Key + "=" + Value));
            TOracleDBLogonOption Option;
            EXPECT_EQ(LoadLogonSection(Option, File, "SourceDB", false), "");
        }
    }
    // An alias logon has no port of its own: the window saves it empty.
    WriteFile(File, "[SourceDB]\nProtocol=OCI Connect\nServer=\nPort=\nDatabase=SALES\n"
                    "Username=SCOTT\n");
    // The empty Port refused above for a TCP/IP logon is accepted here, so the check has to take
    // the protocol into account.
    TOracleDBLogonOption Alias;
    EXPECT_EQ(LoadLogonSection(Alias, File, "SourceDB", false), "");
}
