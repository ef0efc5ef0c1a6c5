// Guards the delimited-text source's rejected rows end to end, as the command line runs a "File To
// Table" task against the stand-in: rows the source cannot read as rows (values beyond the columns,
// bytes invalid in the encoding, a zero byte, a quote still open at the end of the file) are kept
// in the bad-row file with their reason while the others load, and the counts add up in the log.
#include "app/UConvertSessionCmdHandler.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/records/UDBWriter.h"
#include "core/ports/UDestDBSide.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/ports/USourceDBSide.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/app/OneItemTaskFixture.h"
#include "tests/files/TextFixtures.h"
#include "tests/common/TestSupport.h"
#include "support/USysInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace onetask;
using TxtSourceRejectsTest = OneItemTaskTest;

/// The bad-row file of the run, or "<none>".
std::string BadFileText(const std::string& Home, const std::string& Name) {
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Home))
        if (Entry.path().filename() == Name)
            return ReadFile(Entry.path().string());
    return "<none>";
}

} // namespace

TEST_F(TxtSourceRejectsTest, RejectedRowsWaitInTheBadRowFileAsTheFileHoldsThem) {
    struct Case {
        const char* Name;
        bool MultiLine;
        std::string Bytes;
        TRows Loaded;
        std::string BadRows;
        std::vector<std::string> LogLines;
    };
    const std::vector<Case> Cases = {
        {"multi-line rows",
         true,
         std::string("id,name,amount\r\n"  // line 1
                     "1,one,\r\n"          // line 2: an empty last value, not a short row
                     "2,two,2.5\r\n"       // line 3
                     "3,three,4,extra\r\n" // line 4: a value beyond the columns
                     "4,fo\xFF"            // line 5: a byte not valid in UTF-8 at offset 56
                     "ur,1\r\n"
                     "5,fi\0ve,2\r\n"         // line 6: a zero byte at offset 67
                     "6,six,3\r\n"            // line 7
                     "7,\"seven\r\nmore\r\n", // lines 8 and 9: the quote never closes
                     99),
         {{"1", "one", "<null>"}, {"2", "two", "2.5"}, {"6", "six", "3"}},
         "3,three,4,extra\r\n"
         "4,fo\xFFur,1\r\n" +
             std::string("5,fi\0ve,2\r\n", 11) + "7,\"seven\r\nmore\r\n",
         {"3 records", "4 rows can not convert", "line 4, record 3: 4 values for 3 columns",
          "line 5, record 4: bytes not valid in UTF-8 at byte offset 56",
          "line 6, record 5: a zero byte, which the database cannot store, at byte offset 67",
          "line 8, record 7: the quote opened on line 8 is not closed by the end of the file"}},
        {"one line per row, a short row",
         false,
         "id,name,amount\n1,one\n2,two,2,,\n3,three,3,x\n",
         {{"1", "one", "<null>"}, {"2", "two", "2"}},
         "3,three,3,x\n",
         {"2 records", "1 rows can not convert", "1 rows of ",
          " had fewer values than its 3 columns", "line 4, record 3: 4 values for 3 columns"}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        DropTable("TXTREJ");
        Exec("create table {TXTREJ} (ID NUMBER(10), NAME VARCHAR2(40), AMOUNT NUMBER(10,2))");
        const std::string Data = Dir.File("rows.csv");
        WriteFile(Data, Item.Bytes);
        std::filesystem::remove(LogFile);
        // Each case's rows under the file's own name: an earlier case's file would be kept and
        // this case's rows numbered.
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Home.Home()))
            if (Entry.path().filename() == "rows_bad.txt")
                std::filesystem::remove(Entry.path());
        const std::string Session = WriteSession(
            "load.ldr", "Load",
            "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\n"
            "SourceQuotedBy=\"\nSourceHeader=1\nSourceEncodingName=UTF-8\nSourceMultiLine=" +
                std::string(Item.MultiLine ? "1" : "0") + "\nSourceFile=" + Data +
                "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{TXTREJ}") +
                "\nLoadType=0\nDestFields=ID###|NAME###|AMOUNT###\nErrorsToAllow=0\n",
            "TargetDB");

        EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::ItemsFailed) << LogText();

        EXPECT_EQ(Rows("select ID, NAME, AMOUNT from {TXTREJ} order by ID"), Item.Loaded)
            << LogText();
        // The header and the refused records as the file holds them; each reason is in the log.
        EXPECT_EQ(BadFileText(Home.Home(), "rows_bad.txt"),
                  Item.Bytes.substr(0, Item.Bytes.find('\n') + 1) + Item.BadRows);
        // Rows read = rows loaded + rows rejected: nothing is left unaccounted for.
        const std::string Log = LogText();
        for (const std::string& Line : Item.LogLines)
            EXPECT_NE(Log.find(Line), std::string::npos) << Line << "\n" << Log;
    }
}

TEST_F(TxtSourceRejectsTest, AValueNoReadingOfItsColumnsSizeAdmitsIsRefusedAsItIsRead) {
    // A character takes at least one byte in any character set: a value of more characters than
    // a column's size (in characters or in bytes) fits under no reading of it and is refused
    // here, naming its line, record and column; one of as many characters as the size goes to
    // the database, which judges the bytes itself.
    DropTable("TXTLEN");
    Exec("create table {TXTLEN} (ID NUMBER(5), B VARCHAR2(3), C VARCHAR2(3 CHAR), N "
         "NVARCHAR2(3), F CHAR(3))");
    const std::string E3 = "\xC3\xA9\xC3\xA9\xC3\xA9"; // three characters, six bytes
    const std::string Data = Dir.File("sizes.csv");
    WriteFile(Data, "id,b,c,n,f\n"
                    "1," +
                        E3 +
                        ",,,\n" // line 2: six bytes for three: the database refuses
                        "2,," +
                        E3 +
                        ",,\n" // line 3
                        "3,,," +
                        E3 +
                        ",\n" // line 4
                        "4,,,," +
                        E3 +
                        "\n"          // line 5
                        "5,abcd,,,\n" // line 6: four characters for three
                        "6,," +
                        E3 +
                        "a,,\n"         // line 7
                        "7,,,abcd,\n"   // line 8
                        "8,,,,abcd\n"); // line 9
    const std::string Session =
        WriteSession("sizes.ldr", "Load",
                     "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\n"
                     "SourceQuotedBy=\"\nSourceHeader=1\nSourceEncodingName=UTF-8\nSourceFile=" +
                         Data + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{TXTLEN}") +
                         "\nLoadType=0\nDestFields=ID###|B###|C###|N###|F###\nErrorsToAllow=0\n",
                     "TargetDB");

    EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::ItemsFailed) << LogText();

    EXPECT_EQ(Rows("select ID from {TXTLEN} order by ID"), TRows({{"2"}, {"3"}, {"4"}}))
        << LogText();
    // Rows 5 to 8 refused this side as they are read, row 1 by the database: the file holds them
    // in the source's order, to be mended and loaded again.
    EXPECT_EQ(BadFileText(Home.Home(), "sizes_bad.txt"),
              "id,b,c,n,f\n1," + E3 + ",,,\n5,abcd,,,\n6,," + E3 + "a,,\n7,,,abcd,\n8,,,,abcd\n");
    const auto Refused = [](int Line, int Record, const std::string& Column) {
        return "line " + std::to_string(Line) + ", record " + std::to_string(Record) +
               ": the value of column " + Column +
               " is longer than the 3 characters its column in the destination holds";
    };
    const std::string Log = LogText();
    EXPECT_EQ(Log.find("line 2, record 1: the value"), std::string::npos) << Log;
    for (const std::string& Line :
         {std::string("3 records"), std::string("5 rows can not convert"), Refused(6, 5, "b"),
          Refused(7, 6, "c"), Refused(8, 7, "n"), Refused(9, 8, "f")})
        EXPECT_NE(Log.find(Line), std::string::npos) << Line << "\n" << Log;
}

TEST_F(TxtSourceRejectsTest, UnknownEncodingFailsTheItemNamingTheKey) {
    DropTable("TXTREJ");
    Exec("create table {TXTREJ} (ID NUMBER(10))");
    const std::string Data = Dir.File("enc.csv");
    WriteFile(Data, "id\n1\n");
    const std::string Session =
        WriteSession("enc.ldr", "Load",
                     "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\n"
                     "SourceHeader=1\nSourceEncodingName=Latin-99\nSourceFile=" +
                         Data + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{TXTREJ}") +
                         "\nLoadType=0\nDestFields=ID###\n",
                     "TargetDB");

    // The session is refused before its item runs; the refusal names the key (the command-line
    // tests read it in the run's log).
    EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::RunFailed) << LogText();
    EXPECT_TRUE(Rows("select ID from {TXTREJ}").empty());
}

namespace {

/// A small file system on a folder for as long as it lives (the test runs as root).
class SmallDisk {
public:
    SmallDisk(const std::string& Folder, const char* Size) : Folder_(Folder) {
        std::filesystem::create_directories(Folder);
        const std::string Options = std::string("size=") + Size + ",mode=0700";
        Mounted_ = ::mount("tmpfs", Folder.c_str(), "tmpfs", 0, Options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (Mounted_)
            ::umount2(Folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return Mounted_; }

private:
    std::string Folder_;
    bool Mounted_ = false;
};

} // namespace

TEST_F(TxtSourceRejectsTest, ABadRowFileThatFillsUpKeepsItsRowsAndTheItemNamesTheRest) {
    // Rows 2, 4, ..., 40 are rejected with about 8 KB each; the bad-row file's disk holds 64 KB,
    // so it fills up after a few of them. The good rows load all the same.
    struct Case {
        const char* Name;
        /// The line of rejected row I, and the session's load keys.
        std::function<std::string(int)> BadLine;
        const char* LoadKeys;
    };
    const std::string Big(8000, 'v');
    const std::vector<Case> Cases = {
        {"rows the source cannot read (4 values for 3 columns)",
         [&](int I) { return std::to_string(I) + ",n" + std::to_string(I) + ",x," + Big; },
         "LoadType=0\n"},
        {"rows the batch cannot bind (not a number)",
         [&](int I) { return "x" + Big + ",n" + std::to_string(I) + ",x"; }, "LoadType=0\n"},
        {"rows written row by row that cannot be bound",
         [&](int I) { return "x" + Big + ",n" + std::to_string(I) + ",x"; },
         "LoadType=3\nUpdateKey=ID\n"},
    };
    const std::string DataFolder = ProductDataFolder("Kestrova");
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        DropTable("TXTREJ");
        Exec("create table {TXTREJ} (ID NUMBER(10) primary key, NAME VARCHAR2(40), NOTE "
             "VARCHAR2(40))");
        std::string Text = "id,name,note\n";
        for (int I = 1; I <= 40; ++I)
            Text += (I % 2 == 1 ? std::to_string(I) + ",n" + std::to_string(I) + ",ok"
                                : Item.BadLine(I)) +
                    "\n";
        const std::string Data = Dir.File("rows.csv");
        WriteFile(Data, Text);
        std::filesystem::remove(LogFile);
        const std::string Session = WriteSession(
            "load.ldr", "Load",
            "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\n"
            "SourceQuotedBy=\"\nSourceHeader=1\nSourceEncodingName=UTF-8\nSourceFile=" +
                Data + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{TXTREJ}") + "\n" +
                Item.LoadKeys + "DestFields=ID###|NAME###|NOTE###\nErrorsToAllow=0\n",
            "TargetDB");

        SmallDisk Disk(DataFolder, "64k");
        if (!Disk.Mounted())
            GTEST_SKIP() << "a small file system needs root: " << std::strerror(errno);
        EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::ItemsFailed) << LogText();
        const std::string Log = LogText();

        // The good rows are in the table.
        EXPECT_EQ(Rows("select count(*) from {TXTREJ} where NOTE = 'ok'"), TRows({{"20"}}));
        // The file holds the first rejected rows whole, in order, and nothing else.
        const std::string Bad = BadFileText(Home.Home(), "rows_bad.txt");
        ASSERT_EQ(Bad.rfind("id,name,note\n", 0), 0u) << Bad.substr(0, 200);
        std::vector<std::string> Lines;
        size_t Start = Bad.find('\n') + 1;
        for (size_t End; (End = Bad.find('\n', Start)) != std::string::npos; Start = End + 1)
            Lines.push_back(Bad.substr(Start, End - Start));
        EXPECT_EQ(Start, Bad.size()) << "a row cut in the middle";
        const int Kept = static_cast<int>(Lines.size());
        EXPECT_GE(Kept, 1);
        EXPECT_LT(Kept, 20);
        for (int Row = 0; Row < Kept; ++Row)
            EXPECT_EQ(Lines[static_cast<size_t>(Row)], Item.BadLine(2 * Row + 2)) << Row;
        // Each rejected row that is not in the file is named, and the item fails saying how many.
        for (int I = 2 * Kept + 2; I <= 40; I += 2) {
            const std::string Name = "Not in the bad-row file: line " + std::to_string(I + 1) +
                                     ", record " + std::to_string(I) + ".";
            EXPECT_NE(Log.find(Name), std::string::npos) << Name << "\n" << Log;
        }
        EXPECT_NE(Log.find(std::to_string(20 - Kept) + " of the 20 rejected rows are not in it"),
                  std::string::npos)
            << Log;
        EXPECT_NE(Log.find("No space left on device"), std::string::npos) << Log;
    }
}
