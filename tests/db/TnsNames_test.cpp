// Guards how server texts and tnsnames.ora aliases resolve to host, port and database.
#include "platform/db/TnsNames.h"

#include "platform/db/DbError.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

using db::ResolveServerText;
using db::ServerAddress;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Checks how a server text, written out directly or looked up as an alias, becomes a host, port,
// database and service-name flag, or else which error it gives. The file tests write alias files
// into a temporary folder, then either pass the path to LookupTnsAlias and ListTnsAliases or set
// TNS_ADMIN and ORACLE_HOME and go through FindTnsNamesFile and ResolveServerText. Refusals of a
// file or an entry are compared as whole texts, line numbers included, so the line breaks inside
// the sample texts are part of what is expected. Two parameterised suites at the end run one test
// body over tables of single-line variations.
const char* const TnsFile = R"(# Test aliases
ORCL.WORLD =
  (DESCRIPTION =
    (ADDRESS_LIST =
      (ADDRESS = (PROTOCOL = TCP)(HOST = db1.example.com)(PORT = 1522))
    )
    (CONNECT_DATA = (SID = ORCL))
  )
SALES.EXAMPLE.COM, SALES2=(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=10.0.0.5)(PORT=1600))
  (CONNECT_DATA=(SERVICE_NAME=sales.example.com)))
# OLD = (DESCRIPTION = (ADDRESS = (HOST = old)(PORT = 1))(CONNECT_DATA = (SID = OLD)))
MY-DB = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = localhost))(CONNECT_DATA = (SID = XE)))
)";

// Compares the four fields with EXPECT checks, so one wrong field does not hide the others. The
// further addresses of a list and the alias name are not compared here. Callers that hold an
// optional result assert it first, because they dereference it in the call.
void ExpectAddress(const ServerAddress& Address, const char* Host, int Port, const char* Database,
                   bool ByService) {
    EXPECT_EQ(Address.Host, Host);
    EXPECT_EQ(Address.Port, Port);
    EXPECT_EQ(Address.Database, Database);
    // True where the database was given as a service name, false where it was given as a SID. The
    // same name can be either, so the text alone does not settle what the logon has to ask for.
    EXPECT_EQ(Address.ByServiceName, ByService);
}

/// Both the lookup of an alias and the listing refuse the file with the error Expected.
void ExpectRefused(const std::string& File, const std::string& Expected) {
    EXPECT_EQ(dbtest::ErrorOf([&] { db::LookupTnsAlias(File, "ORCL"); }), Expected);
    // The listing must give the same words as the lookup. A listing that returned the names read
    // so far would offer aliases which the lookup then refuses.
    EXPECT_EQ(dbtest::ErrorOf([&] { db::ListTnsAliases(File); }), Expected);
}

} // namespace

// Covers the forms that need no alias file. After host and port, a bare name or sid= gives a SID,
// while sn= or a slash before the name gives a service name.
TEST(ServerText, DirectFormsGiveHostPortAndDatabase) {
    struct Case {
        const char* Text;
        const char* Host;
        int Port;
        const char* Database;
        bool ByService;
    };
    // The prefix is taken off and its case ignored: "db:1522:SN=SALES" gives the database SALES
    // with the service flag set. Blanks around the whole text are dropped, so " host:1:A " gives
    // host, 1 and A.
    const Case Cases[] = {
        {"127.0.0.1:1521:ORCL", "127.0.0.1", 1521, "ORCL", false},
        {"db.example.com:1522:sn=SALES", "db.example.com", 1522, "SALES", true},
        {"db:1522:SN=SALES", "db", 1522, "SALES", true},
        {"db:1523:sid=XE", "db", 1523, "XE", false},
        {"db:1524/svc.example", "db", 1524, "svc.example", true},
        {" host:1:A ", "host", 1, "A", false},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        // Port 0 and an empty database are handed in, so the values compared can only have come
        // from the text itself.
        ExpectAddress(ResolveServerText(Item.Text, 0, ""), Item.Host, Item.Port, Item.Database,
                      Item.ByService);
    }
    // A bare host with the connection's own port and database (the form an SSH tunnel leaves).
    ExpectAddress(ResolveServerText("127.0.0.1", 4217, "ORCL"), "127.0.0.1", 4217, "ORCL", false);
}

// The texts fail for different reasons: a port that is no number, a port above 65535, an empty
// host, an empty database, an empty text and an alias that is not defined. All of them must end in
// the same error code.
TEST(ServerText, UnresolvableTextsFailWithOra12154) {
    // With TNS_ADMIN and ORACLE_HOME both taken away, an alias file set up for the user running
    // the tests cannot take part. What is left is /etc/tnsnames.ora, which the loop allows for
    // below.
    ScopedEnv NoAdmin("TNS_ADMIN", std::nullopt);
    ScopedEnv NoHome("ORACLE_HOME", std::nullopt);
    for (const char* Text :
         {"host:port:ORCL", "host:70000:ORCL", ":1521:ORCL", "host:1521:", "", "NOSUCHALIAS_X1"}) {
        // Adds the text under test to any failure message, since the checks below are the same for
        // all six texts.
        SCOPED_TRACE(Text);
        try {
            ResolveServerText(Text, 0, "");
            // Reached when the call returned without an error. That is accepted for the unknown
            // alias alone, and only on a machine with its own /etc/tnsnames.ora, whose content the
            // test does not control. The malformed direct forms get no such allowance.
            if (std::filesystem::exists("/etc/tnsnames.ora") &&
                std::string(Text) == "NOSUCHALIAS_X1")
                continue;
            // Without this line a text that resolves would pass unnoticed, as the checks in the
            // catch block would not run.
            ADD_FAILURE() << "resolved";
        } catch (const db::EDatabaseError& Error) {
            // The code is checked apart from the message, as it is a field of its own on the
            // error.
            EXPECT_EQ(Error.Code, "ORA-12154");
            // Searching backwards from position 0 can match only at position 0, so this tests that
            // the message starts with these words. What follows the line break is left open;
            // AnAliasNotFoundNamesThePlacesLookedAt checks that part.
            EXPECT_EQ(
                std::string(Error.what())
                    .rfind("ORA-12154: TNS:could not resolve the connect identifier specified\n",
                           0),
                0u);
        }
    }
}

// Uses the shared sample file, which holds an alias with a domain, two aliases on one descriptor,
// an entry behind a comment sign and an entry without a PORT.
TEST(TnsNamesFile, AliasesResolveIgnoringCaseAndDomain) {
    TempDir Folder;
    WriteFile(Folder.File("tnsnames.ora"), TnsFile);
    const std::string File = Folder.File("tnsnames.ora");
    // The listing keeps the spelling, the domains and the order of the file. Three entries give
    // four names, because SALES.EXAMPLE.COM and SALES2 share a descriptor, and OLD is absent
    // because its line is a comment.
    EXPECT_EQ(db::ListTnsAliases(File),
              (std::vector<std::string>{"ORCL.WORLD", "SALES.EXAMPLE.COM", "SALES2", "MY-DB"}));

    // The file says ORCL.WORLD: the lookup has to ignore the case and also match a name given
    // without the domain.
    auto Orcl = db::LookupTnsAlias(File, "orcl");
    ASSERT_TRUE(Orcl);
    ExpectAddress(*Orcl, "db1.example.com", 1522, "ORCL", false);
    // The second name in front of one "=" must lead to the same descriptor as the first would. Its
    // SERVICE_NAME makes this the case where the service flag is true.
    auto Sales = db::LookupTnsAlias(File, "Sales2");
    ASSERT_TRUE(Sales);
    ExpectAddress(*Sales, "10.0.0.5", 1600, "sales.example.com", true);
    auto Dashed = db::LookupTnsAlias(File, "my-db");
    ASSERT_TRUE(Dashed);
    // The MY-DB entry has no PORT, so 1521 is filled in. The lookup also shows that a dash belongs
    // to the name and does not end it.
    ExpectAddress(*Dashed, "localhost", 1521, "XE", false);
    // An alias that is not in the file gives an empty result rather than an error, so the caller
    // can decide what to report.
    EXPECT_FALSE(db::LookupTnsAlias(File, "OLD"));
    // A missing file handed in directly is an empty result as well. A missing file named by an
    // IFILE line is different: the IfileOfNoFile case below expects an error.
    EXPECT_FALSE(db::LookupTnsAlias(Folder.File("missing.ora"), "ORCL"));
}

// Three files include each other without a circle: tnsnames.ora includes extra.ora and shared.ora,
// and extra.ora includes shared.ora again. The lookups must see one set of aliases with no
// duplicates.
TEST(TnsNamesFile, IncludedFilesAddTheirAliasesOnceAndNeverSwallowTheNextName) {
    TempDir Folder;
    // An IFILE value has no parentheses to end it, so it has to end with its line; otherwise the
    // ORCL on the third line would be read as part of the file name. The bare names are looked for
    // in the folder of the file that includes them.
    WriteFile(Folder.File("tnsnames.ora"), "IFILE = extra.ora\n"
                                           "IFILE = shared.ora\n"
                                           "ORCL = (DESCRIPTION = (ADDRESS = (HOST = db1)(PORT = "
                                           "1522))(CONNECT_DATA = (SID = ORCL)))\n");
    // Both files include a third: it is read once.
    WriteFile(Folder.File("extra.ora"), "IFILE = " + Folder.File("shared.ora") +
                                            "\n"
                                            "EXTRA = (DESCRIPTION = (ADDRESS = (HOST = db2)(PORT = "
                                            "1600))(CONNECT_DATA = (SID = EX)))\n");
    // This file is reached twice, by a full path from extra.ora and by a bare name from
    // tnsnames.ora. Both spellings must be recognised as one file.
    WriteFile(Folder.File("shared.ora"), "SHARED = (DESCRIPTION = (ADDRESS = (HOST = db3)(PORT = "
                                         "1700))(CONNECT_DATA = (SID = SH)))\n");
    const std::string File = Folder.File("tnsnames.ora");
    // The order shows that an include is read at the place of its IFILE line: extra.ora comes
    // first and begins with its own include, so SHARED precedes EXTRA, and ORCL follows last. The
    // second IFILE for shared.ora adds nothing.
    EXPECT_EQ(db::ListTnsAliases(File), (std::vector<std::string>{"SHARED", "EXTRA", "ORCL"}));
    auto Orcl = db::LookupTnsAlias(File, "ORCL");
    ASSERT_TRUE(Orcl);
    ExpectAddress(*Orcl, "db1", 1522, "ORCL", false);
    auto Extra = db::LookupTnsAlias(File, "extra");
    ASSERT_TRUE(Extra);
    ExpectAddress(*Extra, "db2", 1600, "EX", false);
    // If shared.ora were read twice, SHARED would count as defined twice and the lookup would
    // refuse it as ambiguous.
    EXPECT_TRUE(db::LookupTnsAlias(File, "SHARED"));
}

// Issue 105: a file that included itself, directly or through others, was read once and the
// IFILE passed over unsaid. The round is refused, naming each file and IFILE line of it.
TEST(TnsNamesFile, AFileIncludingItselfIsRefusedNamingTheRound) {
    TempDir Folder;
    const std::string File = Folder.File("tnsnames.ora");
    const std::string Extra = Folder.File("extra.ora");
    const std::string Good = "GOOD = (DESCRIPTION = (ADDRESS = (HOST = g)(PORT = 1))"
                             "(CONNECT_DATA = (SID = G)))\n";
    // The shortest circle: the file names itself, by a bare name, while the message below gives
    // the full path on both ends of the round.
    WriteFile(File, Good + "IFILE = tnsnames.ora\n");
    // GOOD is complete and stands before the IFILE line, yet the lookup fails. A circle refuses
    // the whole file, not just the include.
    EXPECT_EQ(dbtest::ErrorOf([&] { db::LookupTnsAlias(File, "GOOD"); }),
              "The tnsnames file \"" + File +
                  "\" is not read: its IFILE on line 2 includes a file that is being read "
                  "already, so the files include each other without end: \"" +
                  File + "\" (IFILE on line 2) -> \"" + File +
                  "\". Remove the IFILE that closes the round");
    WriteFile(File, Good + "IFILE = extra.ora\n");
    WriteFile(Extra, "\n\nIFILE = " + File + "\n");
    EXPECT_EQ(dbtest::ErrorOf([&] { db::LookupTnsAlias(File, "GOOD"); }),
              "The tnsnames file \"" + Extra +
                  "\" is not read: its IFILE on line 3 includes a file that is being read "
                  "already, so the files include each other without end: \"" +
                  File + "\" (IFILE on line 2) -> \"" + Extra + "\" (IFILE on line 3) -> \"" +
                  File + "\". Remove the IFILE that closes the round");
}

// Both folders define the same alias A with different hosts, so the host that comes back tells
// which file was read.
TEST(TnsNamesFile, TnsAdminComesBeforeOracleHome) {
    TempDir Admin;
    TempDir Home;
    // The home keeps its file two folders down, in network/admin, while TNS_ADMIN names the folder
    // of the file itself.
    std::filesystem::create_directories(Home.Path() / "network" / "admin");
    WriteFile(Admin.File("tnsnames.ora"),
              "A = (DESCRIPTION=(ADDRESS=(HOST=from-admin)(PORT=1))(CONNECT_DATA=(SID=S)))");
    WriteFile((Home.Path() / "network" / "admin" / "tnsnames.ora").string(),
              "A = (DESCRIPTION=(ADDRESS=(HOST=from-home)(PORT=2))(CONNECT_DATA=(SID=S)))");
    // A file in /etc is one of the places searched, so on such a machine the last block would find
    // it where it expects none. The test is skipped, not failed, as the machine's setup is no
    // error.
    if (std::filesystem::exists("/etc/tnsnames.ora"))
        GTEST_SKIP() << "/etc/tnsnames.ora exists on this machine";
    {
        // Both variables are set here, so TNS_ADMIN has to win by order and not because the other
        // is missing. The braces end the lifetime of both objects before the next block sets its
        // own values.
        ScopedEnv AdminVar("TNS_ADMIN", Admin.Path().string());
        ScopedEnv HomeVar("ORACLE_HOME", Home.Path().string());
        EXPECT_EQ(db::FindTnsNamesFile(), Admin.File("tnsnames.ora"));
        EXPECT_EQ(ResolveServerText("a", 0, "").Host, "from-admin");
    }
    {
        // With TNS_ADMIN gone and the home unchanged, the same alias must now come from the home's
        // file.
        ScopedEnv AdminVar("TNS_ADMIN", std::nullopt);
        ScopedEnv HomeVar("ORACLE_HOME", Home.Path().string());
        EXPECT_EQ(ResolveServerText("A", 0, "").Host, "from-home");
    }
    {
        ScopedEnv AdminVar("TNS_ADMIN", std::nullopt);
        ScopedEnv HomeVar("ORACLE_HOME", std::nullopt);
        // No file found is told by an empty string, not by an error. Reporting the failure is left
        // to ResolveServerText.
        EXPECT_EQ(db::FindTnsNamesFile(), "");
    }
}

// Under the Oracle home the current admin folder comes first, the old net80 one after it.
TEST(TnsNamesFile, OracleHomeFoldersInTheirOrder) {
    // The last case expects that no file is found at all, which cannot hold on a machine with this
    // one.
    if (std::filesystem::exists("/etc/tnsnames.ora"))
        GTEST_SKIP() << "/etc/tnsnames.ora exists on this machine";
    struct Case {
        std::vector<std::string> Folders; // admin folders under the home that hold a file
        std::string Expected;             // folder whose file is read, empty for none
    };
    // The third case is the one that shows the order, since both folders hold a file there. The
    // first two show that each folder is enough alone, and the fourth that an empty home gives
    // none.
    const std::vector<Case> Cases = {
        {{"network"}, "network"},
        {{"net80"}, "net80"},
        {{"network", "net80"}, "network"},
        {{}, ""},
    };
    for (const Case& Each : Cases) {
        TempDir Home;
        // The folder's name is written as the host, so the check on the resolved host below also
        // proves whose content was read, beyond the path that was found.
        for (const std::string& Folder : Each.Folders) {
            std::filesystem::create_directories(Home.Path() / Folder / "admin");
            WriteFile((Home.Path() / Folder / "admin" / "tnsnames.ora").string(),
                      "A = (DESCRIPTION=(ADDRESS=(HOST=" + Folder +
                          ")(PORT=1))(CONNECT_DATA=(SID=S)))");
        }
        // Declared inside the loop because each round has a new home folder; both objects end
        // before that folder does, as locals are destroyed in reverse order.
        ScopedEnv AdminVar("TNS_ADMIN", std::nullopt);
        ScopedEnv HomeVar("ORACLE_HOME", Home.Path().string());
        // The case without a file needs an empty text. Joining the path with an empty folder name
        // would still give a path ending in admin/tnsnames.ora.
        const std::string Expected =
            Each.Expected.empty()
                ? std::string()
                : (Home.Path() / Each.Expected / "admin" / "tnsnames.ora").string();
        EXPECT_EQ(db::FindTnsNamesFile(), Expected) << Each.Expected;
        // With no file anywhere, resolving the alias would fail with an error, so that step is
        // left out for the empty case.
        if (!Each.Expected.empty()) {
            EXPECT_EQ(ResolveServerText("A", 0, "").Host, Each.Expected);
        }
    }
}

// Issue 18: every "(" used to cost one level of recursion, so 50,000 of them overflowed the stack.
// Issue 66: and every "(" cost a node, 16 MB of them 1.9 GB. Nesting is read without recursion up
// to a bound; a file nesting deeper is refused naming the line.
TEST(TnsNamesFile, NestingIsReadWithoutRecursionUpToABound) {
    TempDir Folder;
    const std::string File = Folder.File("tnsnames.ora");
    const auto Nested = [](int Depth) {
        std::string Text = "DEEP = (DESCRIPTION = ";
        for (int Level = 0; Level < Depth; ++Level)
            Text += "(ADDRESS_LIST = ";
        Text += "(HOST = deep.example.com)(PORT = 1700)";
        // One closing parenthesis for each ADDRESS_LIST opened in the loop. The three that end the
        // next piece close SID, CONNECT_DATA and DESCRIPTION.
        Text += std::string(static_cast<size_t>(Depth), ')');
        return Text + "(CONNECT_DATA = (SID = DS)))\n";
    };
    const std::string Orcl = "ORCL = (DESCRIPTION = (ADDRESS = (HOST = db1)(PORT = 1522))"
                             "(CONNECT_DATA = (SID = ORCL)))\n";
    // Close under the bound of 64: DESCRIPTION is level 1, the 60 lists reach level 61, and HOST
    // and PORT stand on level 62.
    WriteFile(File, Orcl + Nested(60));
    EXPECT_EQ(db::ListTnsAliases(File), (std::vector<std::string>{"ORCL", "DEEP"}));
    auto Deep = db::LookupTnsAlias(File, "deep");
    ASSERT_TRUE(Deep);
    // HOST and PORT stand straight in the innermost list here, with no ADDRESS in the whole entry,
    // and are accepted. Beside an ADDRESS they would be refused, as the HostBesideTheAddress and
    // PortBesideTheAddressList cases show.
    ExpectAddress(*Deep, "deep.example.com", 1700, "DS", false);

    // One text closes all its parentheses and the other closes none. Both must give the depth as
    // the reason, so the bound has to be noticed while reading, before the missing ")" at the end
    // could be.
    for (const std::string& TooDeep : {Nested(50000), "OPEN = " + std::string(50000, '(') + "\n"}) {
        WriteFile(File, Orcl + TooDeep);
        ExpectRefused(File,
                      "The tnsnames file \"" + File +
                          "\" is not read: its parentheses nest deeper than 64 levels (line 2)");
    }
}

// Issue 66: address lists took the first address's host and another address's port, tried only
// the first address, and took a port that is no number for 1521 without a word.
TEST(TnsNamesFile, EachAddressKeepsItsOwnPortAndTheOthersFollowIt) {
    TempDir Folder;
    const std::string File = Folder.File("tnsnames.ora");
    // Each address differs in a telling way: "first" has no PORT and must not take the 1600 of its
    // neighbour, and "third" writes its PORT ahead of its HOST. DLIST spreads its addresses over
    // two descriptions, and NOFAILOVER turns off the move to the next address.
    WriteFile(File, R"(LIST = (DESCRIPTION =
  (ADDRESS_LIST = (FAILOVER = on)
    (ADDRESS = (PROTOCOL = TCP)(HOST = first))
    (ADDRESS = (PROTOCOL = TCP)(HOST = second)(PORT = 1600))
    (ADDRESS = (PORT = 1700)(PROTOCOL = TCP)(HOST = third)))
  (CONNECT_DATA = (SERVICE_NAME = sales)))
DLIST = (DESCRIPTION_LIST =
  (DESCRIPTION = (ADDRESS = (HOST = down)(PORT = 1)) (CONNECT_DATA = (SID = S)))
  (DESCRIPTION = (ADDRESS = (HOST = up)(PORT = 2)) (CONNECT_DATA = (SID = S))))
NOFAILOVER = (DESCRIPTION = (ADDRESS_LIST = (FAILOVER = off)
    (ADDRESS = (HOST = only)(PORT = 3)) (ADDRESS = (HOST = never)(PORT = 4)))
  (CONNECT_DATA = (SID = S)))
)");
    struct Case {
        const char* Alias;
        std::vector<std::pair<std::string, int>> Addresses;
    };
    // LIST gives first:1521, second:1600 and third:1700 in the order written, 1521 being the
    // default for the missing PORT. NOFAILOVER keeps just its first address, because FAILOVER =
    // off leaves the second without a use.
    const std::vector<Case> Cases = {
        {"LIST", {{"first", 1521}, {"second", 1600}, {"third", 1700}}},
        {"DLIST", {{"down", 1}, {"up", 2}}},
        {"NOFAILOVER", {{"only", 3}}},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Alias);
        auto Address = db::LookupTnsAlias(File, Each.Alias);
        ASSERT_TRUE(Address);
        // The first address lies in the result itself and the others in MoreAddresses. Joining
        // them gives one list, so a wrong count, order or port shows in a single comparison.
        std::vector<std::pair<std::string, int>> Found = {{Address->Host, Address->Port}};
        for (const db::ServerEndpoint& More : Address->MoreAddresses)
            Found.emplace_back(More.Host, More.Port);
        EXPECT_EQ(Found, Each.Addresses);
        // The aliases are asked for in the spelling of the file, so this check does not tell which
        // of the two spellings is kept.
        EXPECT_EQ(Address->Alias, Each.Alias);
    }

    // Digits with a letter after them, the values just outside each end of the range 1 to 65535, a
    // negative number, nothing at all, and two numbers. None may fall back to 1521 or be cut down
    // to its leading digits.
    for (const std::string Port : {"24527x", "0", "65536", "-1", "", "1 2"}) {
        SCOPED_TRACE(Port);
        WriteFile(File, "OK = (DESCRIPTION = (ADDRESS = (HOST = h)(PORT = 1)))\n"
                        "BAD = (DESCRIPTION =\n  (ADDRESS = (HOST = h)\n    (PORT = " +
                            Port + ")))\n");
        // The alias appears as it was asked for, in small letters, while the port is quoted as the
        // file has it; "1 2" keeps the blank between its digits.
        EXPECT_EQ(dbtest::ErrorOf([&] { db::LookupTnsAlias(File, "bad"); }),
                  "The network alias bad in \"" + File + "\" line 4 has the port \"" + Port +
                      "\": a port is a number from 1 to 65535.");
        // A bad port spoils its own entry and not the file. OK has no CONNECT_DATA at all and the
        // lookup still returns it, so a single description without a SID is not refused at this
        // point.
        EXPECT_TRUE(db::LookupTnsAlias(File, "OK"));
    }
}

// Issue 66: a tnsnames.ora that is a folder, a FIFO or a link to /dev/zero was passed over as if
// there were none; it is refused by name, as an IFILE of the same kind is.
TEST(TnsNamesFile, ATnsNamesFileThatIsNoRegularFileIsRefusedByName) {
    if (std::filesystem::exists("/etc/tnsnames.ora"))
        GTEST_SKIP() << "/etc/tnsnames.ora exists on this machine";
    struct Case {
        const char* Name;
        // Returns nothing because the ASSERT_EQ in the FIFO case can only be used in a function
        // without a return value. A failure there leaves the lambda but not the test.
        std::function<void(const std::string&)> Make;
    };
    // The kind of file has to be checked before anything is read: /dev/zero has no end, and
    // opening a FIFO for reading normally waits until someone writes to it. A mistake here could
    // therefore show as a hanging test.
    const std::vector<Case> Cases = {
        {"a folder", [](const std::string& Path) { std::filesystem::create_directory(Path); }},
        {"a FIFO", [](const std::string& Path) { ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0); }},
        {"a link to /dev/zero",
         [](const std::string& Path) { std::filesystem::create_symlink("/dev/zero", Path); }},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        TempDir Admin;
        const std::string Path = Admin.File("tnsnames.ora");
        Each.Make(Path);
        ScopedEnv AdminVar("TNS_ADMIN", Admin.Path().string());
        ScopedEnv HomeVar("ORACLE_HOME", std::nullopt);
        // The search still reports the path. It must not skip the odd file and go on to the next
        // place, or the user would get aliases from somewhere else without being told.
        EXPECT_EQ(db::FindTnsNamesFile(), Path);
        // The reason replaces the general ORA-12154 text, and no "IFILE in" part appears, since
        // the file was found by the search and not by an include.
        EXPECT_EQ(dbtest::ErrorOf([] { ResolveServerText("ORCL", 0, ""); }),
                  "The tnsnames file \"" + Path + "\" is not read: it is not a regular file");
    }
}

// Issue 18: "IFILE=/dev/zero" was read whole, without end. Only regular files of a sane size are
// read, and the refusal names the include and where it was written.
TEST(TnsNamesFile, IncludesOfDevicesFoldersAndHugeFilesAreRefusedByName) {
    TempDir Folder;
    const std::string Huge = Folder.File("huge.ora");
    std::filesystem::create_directory(Folder.File("folder.ora"));
    {
        // The inner block closes the stream, so the text has reached the file before its size is
        // changed below. The file starts with a valid alias, which leaves its size as the one
        // reason to refuse it.
        std::ofstream Sparse(Huge, std::ios::binary);
        Sparse << "HUGE = (DESCRIPTION = (ADDRESS = (HOST = h)))\n";
    }
    // 17 MiB is 17825792 bytes, just over the limit of 16777216. Growing a file this way fills it
    // with zero bytes and usually takes no disk space for them.
    std::filesystem::resize_file(Huge, 17 * 1024 * 1024);
    struct Case {
        std::string Include;
        std::string Reason;
    };
    // The paths are absolute, so the name in the message is the same as the one written after
    // IFILE. The folder and the device share a reason, as neither is a regular file.
    const Case Cases[] = {
        {"/dev/zero", "it is not a regular file"},
        {Folder.File("folder.ora"), "it is not a regular file"},
        {Huge, "it is larger than 16777216 bytes"},
    };
    const std::string File = Folder.File("tnsnames.ora");
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Include);
        WriteFile(File, "ORCL = (DESCRIPTION = (ADDRESS = (HOST = db1)))\n"
                        "IFILE = " +
                            Item.Include + "\n");
        const std::string Expected = "The tnsnames file \"" + Item.Include + "\" (IFILE in \"" +
                                     File + "\" line 2) is not read: " + Item.Reason;
        ExpectRefused(File, Expected);
    }
}

// Issue 98: a name without a domain that two aliases share took the first; a description of a
// list without CONNECT_DATA borrowed the first one's SID; an entry missing its ")" swallowed the
// next alias; a missing tnsnames.ora gave an ORA-12154 that named no place looked at. Each shape is
// refused naming the entry (or the places), and the well-formed entries beside it still resolve.
TEST(TnsNamesFile, AmbiguousIncompleteAndUnbalancedEntriesAreRefusedNamingThem) {
    TempDir Folder;
    const std::string File = Folder.File("tnsnames.ora");
    const std::string Good =
        "GOOD = (DESCRIPTION = (ADDRESS = (HOST = g)(PORT = 1))(CONNECT_DATA = (SID = G)))\n";
    struct Case {
        const char* Name;
        std::string Text;
        // The spelling asked for comes back in the messages about one alias, so "sales" and
        // "SALES" lead to different expected texts. Where the whole file is refused, GOOD is often
        // asked for, to show that even a complete entry is not returned.
        const char* Alias;
        std::string Refusal;
    };
    // Two kinds of refusal stand side by side: "The network alias" blames one entry, and "The
    // tnsnames file" rejects the file because its structure can no longer be relied on. The first
    // case must stay first, as the end of the test uses Cases[0] again. Its lines are SALES.EAST
    // on 1, GOOD on 2 and SALES.WEST on 3, the numbers its refusal names.
    const std::vector<Case> Cases = {
        {"two domains share the name",
         "SALES.EAST = (DESCRIPTION = (ADDRESS = (HOST = east)(PORT = 1))"
         "(CONNECT_DATA = (SID = E)))\n" +
             Good +
             "SALES.WEST = (DESCRIPTION = (ADDRESS = (HOST = west)(PORT = 2))"
             "(CONNECT_DATA = (SID = W)))\n",
         "sales",
         "The network alias sales is ambiguous: it matches SALES.EAST (\"" + File +
             "\" line 1) and SALES.WEST (\"" + File +
             "\" line 3). Name the alias with its domain."},
        {"a description of a list names no SID",
         Good + "DLIST = (DESCRIPTION_LIST =\n"
                "  (DESCRIPTION = (ADDRESS = (HOST = one)(PORT = 1)) (CONNECT_DATA = (SID = S)))\n"
                "  (DESCRIPTION = (ADDRESS = (HOST = two)(PORT = 2))))\n",
         "DLIST",
         "The network alias DLIST in \"" + File +
             "\" line 2 has a description without a SID or SERVICE_NAME (the address two:2): "
             "each description names its own in CONNECT_DATA."},
        {"a missing ) swallows the next entry",
         "OPEN = (DESCRIPTION = (ADDRESS = (HOST = o)(PORT = 1))\n  (CONNECT_DATA = (SID = O))\n" +
             Good,
         "GOOD",
         "The tnsnames file \"" + File +
             "\" is not read: the entry OPEN (line 1) has a \"(\" at line 1 that is never closed "
             "before line 3, where \"GOOD =\" begins another entry"},
        {"a missing ) at the end of the file",
         Good + "LAST = (DESCRIPTION = (ADDRESS = (HOST = l)(PORT = 1))\n", "GOOD",
         "The tnsnames file \"" + File +
             "\" is not read: the entry LAST (line 2) has a \"(\" at line 2 that is never closed"},
        // Issue 105: an alias given twice took the first, a second PORT the last and a second
        // HOST the first; a stray ")" and a descriptor without "=" were passed over.
        {"an alias defined twice",
         Good +
             "SALES = (DESCRIPTION = (ADDRESS = (HOST = a)(PORT = 1))(CONNECT_DATA = (SID = A)))\n"
             "sales = (DESCRIPTION = (ADDRESS = (HOST = b)(PORT = 2))(CONNECT_DATA = (SID = B)))\n",
         "SALES",
         "The network alias SALES is ambiguous: it is defined twice, at \"" + File +
             "\" line 2 and \"" + File + "\" line 3. Keep one of them."},
        {"an alias defined again with an empty domain",
         Good +
             "SALES = (DESCRIPTION = (ADDRESS = (HOST = a)(PORT = 1))(CONNECT_DATA = (SID = A)))\n"
             "SALES. = (DESCRIPTION = (ADDRESS = (HOST = b)(PORT = 2))(CONNECT_DATA = (SID = "
             "B)))\n",
         "SALES",
         "The network alias SALES is ambiguous: it is defined twice, at \"" + File +
             "\" line 2 and \"" + File + "\" line 3. Keep one of them."},
        {"an alias defined again in an included file",
         "IFILE = other.ora\nSALES = (DESCRIPTION = (ADDRESS = (HOST = a)(PORT = 1))"
         "(CONNECT_DATA = (SID = A)))\n",
         "sales",
         "The network alias sales is ambiguous: it is defined twice, at \"" +
             (std::filesystem::path(File).parent_path() / "other.ora").string() +
             "\" line 1 and \"" + File + "\" line 2. Keep one of them."},
        {"two ports in one address",
         Good + "TWO = (DESCRIPTION =\n  (ADDRESS = (HOST = a)(PORT = 1)\n    (PORT = 2))\n"
                "  (CONNECT_DATA = (SID = T)))\n",
         "TWO",
         "The network alias TWO in \"" + File +
             "\" has two PORT in one ADDRESS (line 3): line 3 and line 4."},
        {"two service names in one CONNECT_DATA",
         Good + "TWO = (DESCRIPTION = (ADDRESS = (HOST = a)(PORT = 1))\n"
                "  (CONNECT_DATA = (SERVICE_NAME = ORCL)(SERVICE_NAME = XX)))\n",
         "TWO",
         "The network alias TWO in \"" + File +
             "\" has two SERVICE_NAME in one CONNECT_DATA (line 3): both on line 3."},
        {"two protocols in one address",
         Good + "TWO = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(PROTOCOL = IPC)(HOST = a)"
                "(PORT = 1))(CONNECT_DATA = (SID = T)))\n",
         "TWO",
         "The network alias TWO in \"" + File +
             "\" has two PROTOCOL in one ADDRESS (line 2): both on line 2."},
        {"two CONNECT_DATA in one description",
         Good + "TWO = (DESCRIPTION = (ADDRESS = (HOST = a)(PORT = 1))\n"
                "  (CONNECT_DATA = (SID = T))\n  (CONNECT_DATA = (SID = U)))\n",
         "TWO",
         "The network alias TWO in \"" + File +
             "\" has two CONNECT_DATA in one DESCRIPTION (line 2): line 3 and line 4."},
        {"two hosts in one address",
         Good + "TWO = (DESCRIPTION = (ADDRESS = (HOST = a)(HOST = b)(PORT = 1))"
                "(CONNECT_DATA = (SID = T)))\n",
         "two",
         "The network alias two in \"" + File +
             "\" has two HOST in one ADDRESS (line 2): both on line 2."},
        {"a stray ) after an entry",
         Good + ")\nNEXT = (DESCRIPTION = (ADDRESS = (HOST = n)(PORT = 1))"
                "(CONNECT_DATA = (SID = N)))\n",
         "GOOD",
         "The tnsnames file \"" + File +
             "\" is not read: line 2 has a \")\" where an alias name and \"=\" are expected"},
        {"a descriptor without =",
         Good + "NOEQ (DESCRIPTION = (ADDRESS = (HOST = n)(PORT = 1))(CONNECT_DATA = (SID = N)))\n",
         "GOOD",
         "The tnsnames file \"" + File +
             "\" is not read: line 2 has a \"(\" where an alias name and \"=\" are expected "
             "(after \"NOEQ\")"},
        {"a name alone at the end", Good + "LONELY\n", "GOOD",
         "The tnsnames file \"" + File +
             "\" is not read: line 2 names LONELY without \"=\" and a descriptor"},
        {"a name with nothing after its =", Good + "EMPTY =\n", "GOOD",
         "The tnsnames file \"" + File +
             "\" is not read: line 2 names EMPTY with nothing after its \"=\""},
        {"an = with no name", Good + "= (DESCRIPTION = (ADDRESS = (HOST = n)))\n", "GOOD",
         "The tnsnames file \"" + File +
             "\" is not read: line 2 has an \"=\" with no alias name before it"},
    };
    // Written once before the loop, since the loop rewrites tnsnames.ora alone. Only the case with
    // an IFILE line reads it; its alias then counts as defined before the one in the including
    // file, which is why other.ora is named first.
    WriteFile(
        Folder.File("other.ora"),
        "sales = (DESCRIPTION = (ADDRESS = (HOST = o)(PORT = 3))(CONNECT_DATA = (SID = O)))\n");
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        WriteFile(File, Each.Text);
        EXPECT_EQ(dbtest::ErrorOf([&] { db::LookupTnsAlias(File, Each.Alias); }), Each.Refusal);
    }
    // The domain, or the alias's own full name, still picks one.
    WriteFile(File, Cases[0].Text);
    // The name that was ambiguous as "sales" is unique with its domain, and the case of the
    // letters still does not matter.
    auto West = db::LookupTnsAlias(File, "sales.west");
    ASSERT_TRUE(West);
    ExpectAddress(*West, "west", 2, "W", false);
}

// Makes the same call twice, first without and then with a tnsnames.ora in the folder TNS_ADMIN
// names. The order matters, because the first message needs the folder to be empty.
TEST(ServerText, AnAliasNotFoundNamesThePlacesLookedAt) {
    // Such a file would be found in the first step, and the message that lists the places without
    // success would not appear.
    if (std::filesystem::exists("/etc/tnsnames.ora"))
        GTEST_SKIP() << "/etc/tnsnames.ora exists on this machine";
    TempDir Folder;
    ScopedEnv Admin("TNS_ADMIN", Folder.Path().string());
    ScopedEnv NoHome("ORACLE_HOME", std::nullopt);
    const std::string Missing = dbtest::ErrorOf([] { ResolveServerText("SALES", 0, ""); });
    // A search inside the message, not a full comparison, since the general ORA-12154 text comes
    // before it. The two places under the Oracle home are shown with the variable's name because
    // it has no value to put there, and the message says so.
    EXPECT_NE(Missing.find("connect identifier: SALES; no tnsnames.ora was found (looked for " +
                           Folder.Path().string() +
                           "/tnsnames.ora, /etc/tnsnames.ora, $ORACLE_HOME/network/admin/"
                           "tnsnames.ora and $ORACLE_HOME/net80/admin/tnsnames.ora (ORACLE_HOME "
                           "is not set))"),
              std::string::npos)
        << Missing;
    // The environment stays as it was, so the new file is the one difference between the two
    // calls.
    WriteFile(
        Folder.File("tnsnames.ora"),
        "GOOD = (DESCRIPTION = (ADDRESS = (HOST = g)(PORT = 1))(CONNECT_DATA = (SID = G)))\n");
    const std::string NotIn = dbtest::ErrorOf([] { ResolveServerText("SALES", 0, ""); });
    // Once a file was found, the message names that file instead of the places searched, which
    // tells a misspelt alias from a missing file.
    EXPECT_NE(NotIn.find("connect identifier: SALES; it is not an alias in \"" +
                         Folder.File("tnsnames.ora") + "\""),
              std::string::npos)
        << NotIn;
}

namespace {

// One line of an alias file that the lookup of the alias beside it must refuse, naming the line.
struct TnsLineRefusalCase {
    // Becomes the last part of the test's name through the lambda at the end of the table.
    // GoogleTest accepts letters, digits and underscores there, and the names within the suite
    // must differ.
    const char* Name;
    std::string Text;
    // Written as a user might ask for it. The message repeats this spelling and not the file's:
    // "local" is expected back for the entry LOCAL.
    const char* Alias;
    /// The refusal, {FILE} standing for the alias file and {DIR} for its folder.
    std::string Refusal;
    /// The refusal is of the whole file, not only of the entry.
    bool OfTheFile = false;
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the
// namespace of that type. Without it, a failing case would be shown as raw bytes instead of by its
// name.
void PrintTo(const TnsLineRefusalCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Needs no members: the test reads its case through GetParam and sets up its own folder, so the
// cases share no state.
class TnsLineRefusalTest : public ::testing::TestWithParam<TnsLineRefusalCase> {};

// Exactly one line with its line break. Both the line numbers expected in the tables and the
// second check of the test depend on it.
const std::string TnsLineGood =
    "GOOD = (DESCRIPTION = (ADDRESS = (HOST = g)(PORT = 1))(CONNECT_DATA = (SID = G)))\n";

// Puts Value in the place of each Word found in Text, which is a copy, so the table's own text
// stays as it is. With "/tmp/t" for {DIR}, "{DIR}/gone.ora" becomes "/tmp/t/gone.ora". Word must
// not be empty, as an empty text is found at every position and the loop would not end.
std::string TnsLineFilledIn(std::string Text, const std::string& Word, const std::string& Value) {
    // The next search starts behind the text just put in. A Value that itself holds Word is
    // therefore not replaced again, and the loop moves forward with each round.
    for (size_t At = Text.find(Word); At != std::string::npos;
         At = Text.find(Word, At + Value.size()))
        Text.replace(At, Word.size(), Value);
    return Text;
}

} // namespace

// Issue 105: a line of an alias file the lookup did not understand was passed over: a name given
// a bare value, an IFILE naming no file, a misspelt parameter (whose address was left out, so the
// logon went to the next one), an ADDRESS without a HOST, a value beside parameters, a "(" with no
// name. Each is refused naming the file and the line before any logon.
TEST_P(TnsLineRefusalTest, TheLineIsRefusedNamingFileAndLine) {
    // Runs once for each row of the table: it writes the row's text, fills the real paths into the
    // expected refusal, and compares that with the error of the lookup. A row marked OfTheFile
    // stops there; any other row must still resolve GOOD from the same file.
    const TnsLineRefusalCase& Case = GetParam();
    TempDir Folder;
    const std::string File = Folder.File("tnsnames.ora");
    WriteFile(File, Case.Text);
    // The paths are known only now, because each test has a folder of its own. The inner call
    // fills in {FILE} and the outer one {DIR}; the parent path has no slash at its end, so
    // "{DIR}/gone.ora" gets exactly one.
    const std::string Expected =
        TnsLineFilledIn(TnsLineFilledIn(Case.Refusal, "{FILE}", File), "{DIR}",
                        std::filesystem::path(File).parent_path().string());
    // The whole text is compared, so a change to the wording of a message in the parser has to be
    // made in the table too.
    EXPECT_EQ(dbtest::ErrorOf([&] { db::LookupTnsAlias(File, Case.Alias); }), Expected);
    // Where only the entry is wrong, the other aliases of the file still resolve.
    if (!Case.OfTheFile)
        EXPECT_TRUE(db::LookupTnsAlias(File, "GOOD"));
}

INSTANTIATE_TEST_SUITE_P(
    EveryLineShape, TnsLineRefusalTest,
    ::testing::Values(
        // An alias name between quotes keeps them, and the alias asked for without them would
        // be looked for in vain.
        TnsLineRefusalCase{"QuotedAliasName",
                           TnsLineGood + "\"SALES\" = (DESCRIPTION = (ADDRESS = (HOST = s)(PORT = "
                                         "1))(CONNECT_DATA = (SID = S)))\n",
                           "SALES",
                           "The tnsnames file \"{FILE}\" is not read: line 2 writes the alias name "
                           "\"SALES\" between quotes: an alias name is written without them "
                           "(SALES = ...)",
                           true},
        TnsLineRefusalCase{"SingleQuotedAliasName",
                           TnsLineGood + "'SALES' = (DESCRIPTION = (ADDRESS = (HOST = s)(PORT = "
                                         "1))(CONNECT_DATA = (SID = S)))\n",
                           "GOOD",
                           "The tnsnames file \"{FILE}\" is not read: line 2 writes the alias name "
                           "'SALES' between quotes: an alias name is written without them "
                           "(SALES = ...)",
                           true},
        // Control bytes and bytes of no UTF-8 of a name are shown as \xNN, not written raw.
        TnsLineRefusalCase{"NameOfUnprintableBytes", TnsLineGood + "SAL\xFF\n", "GOOD",
                           "The tnsnames file \"{FILE}\" is not read: line 2 names SAL\\xFF "
                           "without \"=\" and a descriptor",
                           true},
        // A control byte in a name made the alias unknown (ORA-12154) without naming the line.
        TnsLineRefusalCase{"NameWithAControlByte",
                           TnsLineGood + "SA\x01LES = (DESCRIPTION = (ADDRESS = (HOST = s)(PORT "
                                         "= 1))(CONNECT_DATA = (SID = S)))\n",
                           "SALES",
                           "The tnsnames file \"{FILE}\" is not read: line 2 names the alias "
                           "SA\\x01LES, which holds the control byte \\x01: an alias name is "
                           "written with printable characters only",
                           true},
        // One alias named twice in one list was taken as one alias, unsaid.
        TnsLineRefusalCase{"OneAliasTwiceInAList",
                           TnsLineGood + "SALES, sales. = (DESCRIPTION = (ADDRESS = (HOST = s)"
                                         "(PORT = 1))(CONNECT_DATA = (SID = S)))\n",
                           "SALES",
                           "The tnsnames file \"{FILE}\" is not read: line 2 names the alias "
                           "sales. twice in one list (\"SALES\" and \"sales.\"): name each alias "
                           "once",
                           true},
        TnsLineRefusalCase{"BareValue", TnsLineGood + "SALES = sales.example.com\n", "GOOD",
                           "The tnsnames file \"{FILE}\" is not read: line 2 gives SALES the value "
                           "\"sales.example.com\": an alias takes a descriptor in parentheses, "
                           "and only IFILE takes a file name",
                           true},
        TnsLineRefusalCase{
            "IfileOfNoFile", TnsLineGood + "\nIFILE = gone.ora\n", "GOOD",
            "The tnsnames file \"{DIR}/gone.ora\" (IFILE in \"{FILE}\" line 3) is not "
            "read: it does not exist",
            true},
        TnsLineRefusalCase{"MisspeltHost",
                           TnsLineGood +
                               "TWO = (DESCRIPTION =\n  (ADDRESS = (HOTS = a)(PORT = 1))\n"
                               "  (ADDRESS = (HOST = b)(PORT = 2))(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has the parameter HOTS, "
                           "which is no network alias parameter."},
        TnsLineRefusalCase{"AddressWithoutHost",
                           TnsLineGood +
                               "TWO = (DESCRIPTION =\n  (ADDRESS = (PROTOCOL = TCP)(PORT = 1))\n"
                               "  (ADDRESS = (HOST = b)(PORT = 2))(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has an ADDRESS without a "
                           "HOST."},
        TnsLineRefusalCase{"ValueBesideParameters",
                           TnsLineGood + "TWO = (DESCRIPTION =\n  (ADDRESS = east (HOST = b)"
                                         "(PORT = 2))(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 gives ADDRESS both the "
                           "value \"east\" and parameters in parentheses."},
        TnsLineRefusalCase{"ParenthesisWithoutName",
                           TnsLineGood + "TWO = (DESCRIPTION =\n  ((ADDRESS = (HOST = b)"
                                         "(PORT = 2)))(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has a \"(\" with no "
                           "parameter name after it."},
        // An empty HOST let the logon go to the next address unsaid; a HOST beside the addresses
        // was never used; an ADDRESS inside another was taken as one more address.
        // Issue 105: a proxy, a source route, an instance, a service beside a SID and an empty
        // protocol were taken unsaid; the logon went straight to the address and the SID.
        TnsLineRefusalCase{"HttpsProxy",
                           TnsLineGood + "TWO = (DESCRIPTION =\n  (ADDRESS = (HTTPS_PROXY = p)"
                                         "(HOST = b)(PORT = 2))(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 asks for a connection "
                           "through an HTTPS proxy (HTTPS_PROXY), which the program does not "
                           "make: it connects straight to the address; remove the proxy "
                           "parameters."},
        TnsLineRefusalCase{"HttpsProxyPort",
                           TnsLineGood +
                               "TWO = (DESCRIPTION =\n  (ADDRESS = (HOST = b)(PORT = 2)"
                               "\n    (HTTPS_PROXY_PORT = 80))(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 4 asks for a connection "
                           "through an HTTPS proxy (HTTPS_PROXY_PORT), which the program does "
                           "not make: it connects straight to the address; remove the proxy "
                           "parameters."},
        TnsLineRefusalCase{"SourceRoute",
                           TnsLineGood + "TWO = (DESCRIPTION = (SOURCE_ROUTE = yes)\n"
                                         "  (ADDRESS = (HOST = a)(PORT = 1))\n"
                                         "  (ADDRESS = (HOST = b)(PORT = 2))"
                                         "(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 2 asks for a route through "
                           "its addresses one after another (SOURCE_ROUTE=yes), which the "
                           "program does not take: it connects straight to each address in "
                           "turn; remove SOURCE_ROUTE."},
        TnsLineRefusalCase{"InstanceName",
                           TnsLineGood + "TWO = (DESCRIPTION = (ADDRESS = (HOST = b)(PORT = 2))\n"
                                         "  (CONNECT_DATA = (SERVICE_NAME = S)\n"
                                         "    (INSTANCE_NAME = S2)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 4 names an instance "
                           "(INSTANCE_NAME=S2), which the program cannot choose: the logon goes "
                           "to the database the SID or SERVICE_NAME names; remove "
                           "INSTANCE_NAME."},
        TnsLineRefusalCase{"ServiceNameBesideSid",
                           TnsLineGood + "TWO = (DESCRIPTION = (ADDRESS = (HOST = b)(PORT = 2))\n"
                                         "  (CONNECT_DATA = (SID = T)\n    (SERVICE_NAME = S)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 4 gives a SERVICE_NAME "
                           "beside the SID of line 3, and which database is meant cannot be "
                           "told: keep one of the two."},
        TnsLineRefusalCase{"EmptyProtocol",
                           TnsLineGood + "TWO = (DESCRIPTION =\n  (ADDRESS = (PROTOCOL = )"
                                         "(HOST = b)(PORT = 2))(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has an empty PROTOCOL: "
                           "write PROTOCOL=TCP."},
        TnsLineRefusalCase{"EmptyHost",
                           TnsLineGood +
                               "TWO = (DESCRIPTION =\n  (ADDRESS = (PROTOCOL = TCP)(HOST = )"
                               "(PORT = 1))\n  (ADDRESS = (HOST = b)(PORT = 2))"
                               "(CONNECT_DATA = (SID = T)))\n",
                           "TWO", "The network alias TWO in \"{FILE}\" line 3 has an empty HOST."},
        // A control byte would reach the host lookup as it stands.
        TnsLineRefusalCase{"HostWithAControlByte",
                           TnsLineGood +
                               "TWO = (DESCRIPTION =\n  (ADDRESS = (PROTOCOL = TCP)"
                               "(HOST = east\x01)(PORT = 1))(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has the HOST east\\x01, "
                           "which holds the control byte \\x01: a host name is written with "
                           "printable characters only."},
        // Issue 105: a SID or service name with a control byte reached the server.
        TnsLineRefusalCase{"SidWithAControlByte",
                           TnsLineGood + "TWO = (DESCRIPTION = (ADDRESS = (HOST = b)(PORT = 2))\n"
                                         "  (CONNECT_DATA = (SID = T\x1b)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has the SID T\\x1B, "
                           "which holds the control byte \\x1B: a SID value is written with "
                           "printable characters only."},
        TnsLineRefusalCase{"ServiceNameWithAControlByte",
                           TnsLineGood + "TWO = (DESCRIPTION = (ADDRESS = (HOST = b)(PORT = 2))\n"
                                         "  (CONNECT_DATA = (SERVICE_NAME = \x01S)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has the SERVICE_NAME "
                           "\\x01S, which holds the control byte \\x01: a SERVICE_NAME value is "
                           "written with printable characters only."},
        TnsLineRefusalCase{"HostBesideTheAddress",
                           TnsLineGood + "TWO = (DESCRIPTION =\n  (HOST = east)\n"
                                         "  (ADDRESS = (HOST = b)(PORT = 2))"
                                         "(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has a HOST outside any "
                           "ADDRESS, which no logon would use: put it inside the ADDRESS it "
                           "belongs to."},
        TnsLineRefusalCase{"PortBesideTheAddressList",
                           TnsLineGood + "TWO = (DESCRIPTION = (ADDRESS_LIST =\n"
                                         "  (ADDRESS = (HOST = b)) (PORT = 2))\n"
                                         "  (CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 3 has a PORT outside any "
                           "ADDRESS, which no logon would use: put it inside the ADDRESS it "
                           "belongs to."},
        TnsLineRefusalCase{"AddressInsideAnAddress",
                           TnsLineGood + "TWO = (DESCRIPTION =\n  (ADDRESS = (HOST = a)(PORT = 1)\n"
                                         "    (ADDRESS = (HOST = b)(PORT = 2)))"
                                         "(CONNECT_DATA = (SID = T)))\n",
                           "TWO",
                           "The network alias TWO in \"{FILE}\" line 4 has an ADDRESS inside the "
                           "ADDRESS of line 3: each ADDRESS stands beside the others."},
        // An alias of local addresses alone was "not an alias" of the file.
        TnsLineRefusalCase{"OnlyLocalAddresses",
                           TnsLineGood +
                               "\nLOCAL = (DESCRIPTION =\n"
                               "  (ADDRESS = (PROTOCOL = IPC)(KEY = EXTPROC1))\n"
                               "  (ADDRESS = (PROTOCOL = beq))(CONNECT_DATA = (SID = L)))\n",
                           "local",
                           "The network alias local in \"{FILE}\" line 3 has only local (IPC or "
                           "BEQ) addresses, from line 4: the program connects over TCP only; give "
                           "the alias an ADDRESS with PROTOCOL=TCP, a HOST and a PORT."},
        // A local address beside TCP ones was passed over unsaid, the logon going to another
        // address than the one the alias tries first; either local protocol, before or after.
        TnsLineRefusalCase{"LocalAddressBeforeATcpOne",
                           TnsLineGood + "\nMIX = (DESCRIPTION = (ADDRESS_LIST =\n"
                                         "  (ADDRESS = (PROTOCOL = IPC)(KEY = EXTPROC1))\n"
                                         "  (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1)))\n"
                                         "  (CONNECT_DATA = (SID = M)))\n",
                           "MIX",
                           "The network alias MIX in \"{FILE}\" line 3 has a local (IPC or BEQ) "
                           "address at line 4 beside its TCP ones: the program connects over TCP "
                           "only, and would pass it over; give the program an alias whose "
                           "addresses are all PROTOCOL=TCP."},
        TnsLineRefusalCase{"LocalAddressAfterATcpOne",
                           TnsLineGood + "\nMIX = (DESCRIPTION = (ADDRESS_LIST =\n"
                                         "  (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1))\n"
                                         "  (ADDRESS = (PROTOCOL = beq)))\n"
                                         "  (CONNECT_DATA = (SID = M)))\n",
                           "MIX",
                           "The network alias MIX in \"{FILE}\" line 3 has a local (IPC or BEQ) "
                           "address at line 5 beside its TCP ones: the program connects over TCP "
                           "only, and would pass it over; give the program an alias whose "
                           "addresses are all PROTOCOL=TCP."},
        // An encrypted connection asked for was made in the clear, unsaid.
        TnsLineRefusalCase{"EncryptedProtocol",
                           TnsLineGood + "SAFE = (DESCRIPTION =\n  (ADDRESS = (PROTOCOL = tcps)"
                                         "(HOST = s)(PORT = 2484))(CONNECT_DATA = (SID = S)))\n",
                           "SAFE",
                           "The network alias SAFE in \"{FILE}\" line 3 asks for an encrypted "
                           "connection (PROTOCOL=TCPS), which the program does not make: it "
                           "connects over TCP without encryption, and refuses the alias rather "
                           "than connect in the clear."},
        TnsLineRefusalCase{"SecuritySettings",
                           TnsLineGood + "SAFE = (DESCRIPTION = (ADDRESS = (HOST = s)(PORT = 1))\n"
                                         "  (SECURITY = (SSL_SERVER_CERT_DN = \"CN=db\"))"
                                         "(CONNECT_DATA = (SID = S)))\n",
                           "SAFE",
                           "The network alias SAFE in \"{FILE}\" line 3 asks for a secured "
                           "connection (SECURITY), which the program does not make: it connects "
                           "over TCP without encryption, and refuses the alias rather than "
                           "connect in the clear."},
        TnsLineRefusalCase{"OtherProtocol",
                           TnsLineGood + "PIPE = (DESCRIPTION = (ADDRESS = (PROTOCOL = NMP)"
                                         "(HOST = s)(PORT = 1))(CONNECT_DATA = (SID = S)))\n",
                           "PIPE",
                           "The network alias PIPE in \"{FILE}\" line 2 has the protocol NMP, "
                           "which the program does not use: it connects over TCP (PROTOCOL=TCP)."},
        TnsLineRefusalCase{"IfileHalfQuoted", TnsLineGood + "IFILE = \"more.ora\n", "GOOD",
                           "The tnsnames file \"{FILE}\" is not read: line 2 gives IFILE the value "
                           "\"more.ora, with a quote at one end but not at the other: give the "
                           "file name between a pair of quotes, or without quotes",
                           true},
        TnsLineRefusalCase{"IfileEmptyQuotes", TnsLineGood + "IFILE = ''\n", "GOOD",
                           "The tnsnames file \"{FILE}\" is not read: line 2 gives IFILE an empty "
                           "file name",
                           true}),
    [](const ::testing::TestParamInfo<TnsLineRefusalCase>& Info) { return Info.param.Name; });

namespace {

// One way of writing the IFILE line's file name, {DIR} standing for the alias file's folder.
struct TnsQuotedIfileCase {
    // Used for the test's name as in the table above, so it has to be unique and free of blanks.
    const char* Name;
    // Has no line break of its own, as the test adds one. It may go without {DIR}, as the relative
    // form does.
    std::string Line;
};

// Stands beside its own type for the same reason as the other PrintTo: the lookup by argument type
// has to find it.
void PrintTo(const TnsQuotedIfileCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// A suite of its own, because these cases must succeed and share one included file, where the
// table above holds refusals.
class TnsQuotedIfileTest : public ::testing::TestWithParam<TnsQuotedIfileCase> {};

} // namespace

// Issue 105: a quoted IFILE name was taken with its quotes, a file of that name never found. One
// pair of quotes is taken off as a session's path keys take it off, blanks inside kept.
TEST_P(TnsQuotedIfileTest, OnePairOfQuotesIsTakenOffTheFileName) {
    // The IFILE line comes first and GOOD second, so the test shows both that the quoted name is
    // found and that reading goes on correctly after it.
    TempDir Folder;
    // The blank in the folder's name makes the quotes matter: a name cut at the first blank would
    // lead to no file.
    std::filesystem::create_directories(Folder.Path() / "net admin");
    // The file's name holds a blank and a pair of parentheses, the signs that otherwise open and
    // close a parameter. Inside the quotes they must count as plain characters.
    WriteFile(
        (Folder.Path() / "net admin" / "more (1).ora").string(),
        "MORE = (DESCRIPTION = (ADDRESS = (HOST = m)(PORT = 3))(CONNECT_DATA = (SID = M)))\n");
    const std::string File = Folder.File("tnsnames.ora");
    // The folder is filled in before the file is written, so the parser sees a real path. The
    // relative case has no {DIR} and passes through unchanged; its name is then looked for from
    // the folder of tnsnames.ora.
    WriteFile(File, TnsLineFilledIn(GetParam().Line, "{DIR}", Folder.Path().string()) + "\n" +
                        TnsLineGood);
    auto More = db::LookupTnsAlias(File, "MORE");
    // The address is read through this result on the next line, so the test has to stop here if
    // the include was not found.
    ASSERT_TRUE(More);
    ExpectAddress(*More, "m", 3, "M", false);
    // GOOD stands on the line after the IFILE, so it would be lost if the closing quote or the
    // comment behind it did not end the value properly.
    EXPECT_TRUE(db::LookupTnsAlias(File, "GOOD"));
}

// The four lines differ in the kind of quote, in the blanks around "=", in a full or a relative
// path, and in a comment after the closing quote. All of them must reach the same file and give
// the same address.
INSTANTIATE_TEST_SUITE_P(
    EveryQuoting, TnsQuotedIfileTest,
    ::testing::Values(TnsQuotedIfileCase{"DoubleQuotes",
                                         "IFILE = \"{DIR}/net admin/more (1).ora\""},
                      TnsQuotedIfileCase{"SingleQuotes", "IFILE='{DIR}/net admin/more (1).ora'"},
                      TnsQuotedIfileCase{"RelativeInQuotes", "IFILE = \"net admin/more (1).ora\""},
                      TnsQuotedIfileCase{"CommentAfterTheQuotes",
                                         "IFILE = \"{DIR}/net admin/more (1).ora\" # the rest"}),
    [](const ::testing::TestParamInfo<TnsQuotedIfileCase>& Info) { return Info.param.Name; });
