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
#include "database/UDBDictionary.h"
#include "database/UDBLogon.h"
#include "database/UDBLogonOptions.h"
#include "database/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/files/OneItemTaskFixture.h"
#include "tests/files/TextFixtures.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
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

TEST_F(TxtSourceRejectsTest, RejectedRowsWaitInTheBadRowFileWithTheirReason) {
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
         "\"3\",\"three\",\"4\",\"extra\",\"line 4, record 3: 4 values for 3 columns\"\r\n"
         "\"4\",\"fo\xEF\xBF\xBDur\",\"1\",\"line 5, record 4: bytes not valid in UTF-8 at byte "
         "offset 56\"\r\n" +
             std::string("\"5\",\"fi\0ve\",\"2\",\"line 6, record 5: a zero byte, which the "
                         "database cannot store, at byte offset 67\"\r\n",
                         101) +
             "\"7\",\"seven more\",\"line 8, record 7: the quote opened on line 8 is not closed "
             "by the end of the file\"\r\n",
         {"3 records", "4 rows can not convert"}},
        {"one line per row, a short row",
         false,
         "id,name,amount\n1,one\n2,two,2,,\n3,three,3,x\n",
         {{"1", "one", "<null>"}, {"2", "two", "2"}},
         "\"3\",\"three\",\"3\",\"x\",\"line 4, record 3: 4 values for 3 columns\"\r\n",
         {"2 records", "1 rows can not convert", "1 rows of ",
          " had fewer values than its 3 columns"}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        DropTable("TXTREJ");
        Exec("create table {TXTREJ} (ID NUMBER(10), NAME VARCHAR2(40), AMOUNT NUMBER(10,2))");
        const std::string Data = Dir.File("rows.csv");
        WriteFile(Data, Item.Bytes);
        std::filesystem::remove(LogFile);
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
        EXPECT_EQ(BadFileText(Home.Home(), "rows_bad.txt"),
                  "\xEF\xBB\xBF\"id\",\"name\",\"amount\"\r\n" + Item.BadRows);
        // Rows read = rows loaded + rows rejected: nothing is left unaccounted for.
        const std::string Log = LogText();
        for (const std::string& Line : Item.LogLines)
            EXPECT_NE(Log.find(Line), std::string::npos) << Line << "\n" << Log;
    }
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

    // The session is read all the same; its item fails, tagged as an error, with the message.
    EXPECT_EQ(RunSession(Session, "TargetDB"), TSessionRunResult::ItemsFailed) << LogText();
    const std::string Message = "Unknown encoding SourceEncodingName=Latin-99 for the file " +
                                Data + ": choose an encoding of the list or Auto Detect.";
    EXPECT_NE(LogText().find(Message), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("[error]"), std::string::npos) << LogText();
    EXPECT_TRUE(Rows("select ID from {TXTREJ}").empty());
}
