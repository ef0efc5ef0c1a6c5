// Guards what a command-line run tells when its destination takes no more bytes: each file
// destination kind on a file size limit and on a full device, run by the built KestrovaCmd, with
// the log's counts, the exit status and the earlier file checked together.
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

// A destination that takes no more bytes ends its item at the first write that fails, whatever the
// format: one line names the destination and why (a file size limit in the middle of the rows, a
// full device at once or at the end), no row is counted as rejected, and a file that was there
// before stays as it was. The workbooks went on and rejected every remaining row, each with a line
// of its own, and the XLS one named only its temporary file.
TEST_F(RunFaultsDbTest, DestinationThatTakesNoMoreBytesEndsTheItemAtOnce) {
    CreateTable("NOROOM");
    // The workbooks write their cells out in pieces of some 20,000 of these rows: the limit fails
    // them in the middle of the rows.
    FillTable("NOROOM", 30000);
    struct TKind {
        const char* Name;
        const char* File;
        std::string Keys;
    };
    const TKind Kinds[] = {
        {"CSV", "out.csv",
         "DestType=Csv\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
         "FileType=csv\n"},
        {"JSON", "out.json",
         "DestType=Json\nEncoding=utf8\nJsonFormat=Array With Name\nArrayName=rows\n"},
        {"XML", "out.xml",
         "DestType=Xml\nEncoding=utf8\nRootName=R\nRecordName=Row\nFieldNodeType=Child Element\n"},
        {"HTML", "out.html", "DestType=Html\nEncoding=utf8\n"},
        {"SQL", "out.sql",
         "DestType=Sql\nEncoding=utf8\nDestDBType=Oracle\nDestSchema=S\nDestTable=T\n"
         "DestMode=Insert\n"},
        {"XLSX", "out.xlsx", "DestType=Excel\nSheetName=Rows\nReplaceExistFile=-1\n"},
        {"XLS", "out.xls", "DestType=Excel\nSheetName=Rows\nReplaceExistFile=-1\n"},
    };
    struct TFault {
        const char* Name;
        bool OnDevice;
        const char* Prefix;
        const char* Reason;
    };
    const TFault Faults[] = {
        // No file of the process may grow past 32 KiB (each output needs more; the log far less).
        {"a file size limit", false, "trap '' XFSZ; ulimit -f 64; ", "File too large"},
        {"a full device", true, "", "No space left on device"},
    };
    for (const TFault& Fault : Faults)
        for (const TKind& Kind : Kinds) {
            SCOPED_TRACE(std::string(Kind.Name) + " on " + Fault.Name);
            const std::string Out = Fault.OnDevice ? std::string("/dev/full") : Dir.File(Kind.File);
            if (!Fault.OnDevice)
                WriteFile(Out, "previous\n");
            WriteFile(Dir.File("n.uld"),
                      "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceSchema=" +
                          Db().User + "\nSourceTable=" + Sql("{NOROOM}") + "\nDestFile=" + Out +
                          "\n" + Kind.Keys);
            std::filesystem::remove(Log);
            const int Exit = Wait(Start(Args("n.uld"), Fault.Prefix));
            const std::string LogText = ReadFile(Log);

            EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
            EXPECT_EQ(LinesContaining(LogText, "Write Data Error"), 0) << LogText;
            EXPECT_EQ(LinesContaining(LogText, "Cannot write the file \"" + Out + "\": "), 1)
                << LogText;
            EXPECT_NE(LogText.find(Fault.Reason), std::string::npos) << LogText;
            const TLoggedCounts Counts = CountsIn(LogText);
            ASSERT_TRUE(Counts.Found) << LogText;
            EXPECT_EQ(Counts.Loaded, 0) << LogText;
            EXPECT_EQ(Counts.Rejected, 0) << LogText;
            EXPECT_EQ(Counts.Read, Counts.NotLoaded) << LogText;
            if (Fault.OnDevice)
                continue;
            EXPECT_EQ(ReadFile(Out), "previous\n");
            ExpectNoUnfinishedFiles(Dir.Path().string());
        }
}

} // namespace
