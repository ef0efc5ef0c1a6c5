// Guards what a command-line run tells when a file it writes takes no more bytes: each writer the
// program has (its file destination types, each workbook format) on a file size limit, a full
// device and a temporary folder that is missing, read-only or full; and a load whose bad-row file
// or log (or spill file: disabled until its faults end the item) reaches a file size limit. Each
// case runs the built KestrovaCmd with default signal dispositions, and checks the log's counts,
// the exit status and the earlier file together.
#include "tests/app/RunFaultsFixture.h"

#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "spreadsheet/model/ReaderWriter.h"

#include <map>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace runfaults;

namespace {

/// One writer: its name, the destination file's name and the session keys it needs.
struct TWriterKind {
    std::string Name;
    std::string File;
    std::string Keys;
};

/// Every file writer of the program, from its own lists: the file destination types, the
/// workbook type once per format that can be written. A new type or format joins by itself (with
/// keys of its own below where it needs some).
std::vector<TWriterKind> Writers() {
    RegisterBuiltinSpreadFormats();
    const std::map<std::string, std::string> Keys = {
        {"Csv", "DestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n"},
        {"Json", "JsonFormat=Array With Name\nArrayName=rows\n"},
        {"Xml", "RootName=R\nRecordName=Row\nFieldNodeType=Child Element\n"},
        {"Sql", "DestDBType=Oracle\nDestSchema=S\nDestTable=T\nDestMode=Insert\n"},
        {"Excel", "SheetName=Rows\nReplaceExistFile=-1\n"},
    };
    std::vector<TWriterKind> Kinds;
    for (const std::string& Type : TKestrovaSessionObjectFactory::FileDestTypes()) {
        const auto Found = Keys.find(Type);
        const std::string TypeKeys = "DestType=" + Type + "\nEncoding=utf8\n" +
                                     (Found == Keys.end() ? std::string() : Found->second);
        if (Type != "Excel") {
            std::string Extension = Type;
            for (char& Letter : Extension)
                Letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
            Kinds.push_back({Type, "out." + Extension, TypeKeys});
            continue;
        }
        for (const TsSpreadFormatID Format : ListSpreadFormats(sfkWriter)) {
            const std::string Extension = DefaultSpreadFormatExtension(Format);
            Kinds.push_back({Type + " " + Extension, "out" + Extension, TypeKeys});
        }
    }
    return Kinds;
}

/// How many lines of the text hold both parts.
int LinesHoldingBoth(const std::string& Text, const std::string& One, const std::string& Other) {
    int Count = 0;
    std::istringstream Lines(Text);
    for (std::string Line; std::getline(Lines, Line);)
        Count += Line.find(One) != std::string::npos && Line.find(Other) != std::string::npos;
    return Count;
}

class FullDestinationsDbTest : public RunFaultsDbTest {
protected:
    std::string UnloadTo(const std::string& Table, const TWriterKind& Kind,
                         const std::string& Out) {
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceSchema=" +
               Db().User + "\nSourceTable=" + Sql("{" + Table + "}") + "\nDestFile=" + Out + "\n" +
               Kind.Keys;
    }

    /// No temporary file of the program is left in the folder.
    static void ExpectNothingLeftIn(const std::string& Folder) {
        std::error_code Error;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error))
            EXPECT_EQ(Entry.path().filename().string().rfind("kestrova-", 0), std::string::npos)
                << Entry.path();
    }
};

// A destination that takes no more bytes ends its item at the first write that fails, whatever the
// format: one line names the destination and why (a file size limit in the middle of the rows, a
// full device at once or at the end), no row is counted as rejected, and a file that was there
// before stays as it was. The workbooks went on and rejected every remaining row, each with a line
// of its own, and the XLS one named only its temporary file. Under a file size limit the program
// was ended by SIGXFSZ (status 153, no counts, its temporary file left beside the destination):
// the limit is set with the signal at its default disposition.
TEST_F(FullDestinationsDbTest, DestinationThatTakesNoMoreBytesEndsTheItemAtOnce) {
    CreateTable("NOROOM");
    // The workbooks write their cells out in pieces of some 20,000 of these rows: the limit fails
    // them in the middle of the rows.
    FillTable("NOROOM", 30000);
    struct TFault {
        const char* Name;
        bool OnDevice;
        const char* Prefix;
        const char* Reason;
    };
    const TFault Faults[] = {
        // No file of the process may grow past 32 KiB (each output needs more; the log far less).
        {"a file size limit", false, "ulimit -f 64; ", "File too large"},
        {"a full device", true, "", "No space left on device"},
    };
    for (const TFault& Fault : Faults)
        for (const TWriterKind& Kind : Writers()) {
            SCOPED_TRACE(Kind.Name + " on " + Fault.Name);
            const std::string Out = Fault.OnDevice ? std::string("/dev/full") : Dir.File(Kind.File);
            if (!Fault.OnDevice)
                WriteFile(Out, "previous\n");
            WriteFile(Dir.File("n.uld"), UnloadTo("NOROOM", Kind, Out));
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

// Without logfile= the run ends with a summary line; for an item that failed it said "rows read 0"
// while the item's own line said "Rows read: 30000 ... not loaded: 30000", since only items that
// ended took part in it. The summary adds up the items' lines, whatever ended them.
TEST_F(FullDestinationsDbTest, SummaryOfAFailedUnloadAddsUpTheItemsLines) {
    CreateTable("SUMMED");
    FillTable("SUMMED", 30000);
    static const std::regex Summary(
        "items 1 \\(succeeded 0, partly 0, failed 1\\), rows read (\\d+), loaded (\\d+), "
        "rejected (\\d+)(, not loaded (\\d+))?");
    const std::pair<const char*, const char*> Faults[] = {{"a file size limit", "ulimit -f 64; "},
                                                          {"a full device", ""}};
    for (const auto& [FaultName, Prefix] : Faults)
        for (const TWriterKind& Kind : Writers()) {
            SCOPED_TRACE(Kind.Name + " on " + FaultName);
            const std::string Out = *Prefix ? Dir.File(Kind.File) : std::string("/dev/full");
            WriteFile(Dir.File("n.uld"), UnloadTo("SUMMED", Kind, Out));
            std::vector<std::string> Arguments = Args("n.uld");
            Arguments.erase(Arguments.begin() + 1);
            std::string Lines;
            // The summary's standard output joins the lines' standard error.
            const int Exit =
                RunCapturingErrors(Arguments, std::string(Prefix) + "exec 1>&2; ", Lines);

            EXPECT_EQ(Exit, ExitItemsFailed) << Lines;
            const TLoggedCounts Counts = CountsIn(Lines);
            ASSERT_TRUE(Counts.Found) << Lines;
            EXPECT_GT(Counts.Read, 0) << Lines;
            std::smatch Match;
            ASSERT_TRUE(std::regex_search(Lines, Match, Summary)) << Lines;
            EXPECT_EQ(std::stol(Match[1]), Counts.Read) << Lines;
            EXPECT_EQ(std::stol(Match[2]), Counts.Loaded) << Lines;
            EXPECT_EQ(std::stol(Match[3]), Counts.Rejected) << Lines;
            EXPECT_EQ(Match[5].matched ? std::stol(Match[5]) : 0L, Counts.NotLoaded) << Lines;
        }
}

// A temporary folder (TMPDIR) that is missing, read-only or fills up while a writer uses it: a
// writer that needs none writes its file; one that needs it ends its item naming the folder (or
// its file there) and the reason, with the counts, and keeps the earlier file. The workbook ended
// the run with "filesystem error: temp_directory_path: No such file or directory" and no counts.
TEST_F(FullDestinationsDbTest, TemporaryFolderThatTakesNoFileEndsTheItemNamingIt) {
    constexpr long Rows = 30000;
    CreateTable("TEMPS");
    FillTable("TEMPS", Rows);
    const bool Root = ::geteuid() == 0;
    struct TFault {
        std::string Name;
        std::string Folder;
        std::string Reason;
    };
    const std::string Missing = Dir.File("no-such-folder");
    const std::string ReadOnly = Dir.File("read-only");
    const std::string Full = Dir.File("full");
    // Root writes into any folder whatever its permissions: a read-only file system stops it.
    TMountedFolder ReadOnlyMount(ReadOnly, MS_RDONLY, "size=64k");
    if (!Root)
        std::filesystem::permissions(ReadOnly, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
    // Room for the first pieces of a workbook's cells, not for all of them.
    TMountedFolder FullMount(Full, 0, "size=64k");
    std::vector<TFault> Faults = {
        {"a missing folder", Missing, "No such file or directory"},
        {"a read-only folder", ReadOnly, Root ? "Read-only file system" : "Permission denied"},
    };
    if (FullMount.Mounted())
        Faults.push_back({"a folder that fills up", Full, "No space left on device"});
    else
        std::cout << "Not root or no tmpfs: the folder that fills up is not tried.\n";
    if (Root && !ReadOnlyMount.Mounted())
        Faults.erase(Faults.begin() + 1);

    for (const TFault& Fault : Faults)
        for (const TWriterKind& Kind : Writers()) {
            SCOPED_TRACE(Kind.Name + " with " + Fault.Name);
            const std::string Out = Dir.File(Kind.File);
            WriteFile(Out, "previous\n");
            WriteFile(Dir.File("t.uld"), UnloadTo("TEMPS", Kind, Out));
            std::filesystem::remove(Log);
            const int Exit =
                Wait(Start(Args("t.uld"), "TMPDIR=" + Quote(Fault.Folder) + "; export TMPDIR; "));
            const std::string LogText = ReadFile(Log);

            ExpectNoUnfinishedFiles(Dir.Path().string());
            ExpectNothingLeftIn(Fault.Folder);
            if (Exit == ExitSucceeded) {
                // This writer needs no temporary folder.
                EXPECT_EQ(
                    LinesContaining(LogText, "Total Convert Records: " + std::to_string(Rows)), 1)
                    << LogText;
                EXPECT_NE(ReadFile(Out), "previous\n");
                continue;
            }
            const TLoggedCounts Counts = CountsIn(LogText);
            ASSERT_TRUE(Counts.Found) << LogText;
            EXPECT_EQ(Counts.Read, Counts.NotLoaded) << LogText;
            EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
            EXPECT_EQ(Counts.Loaded, 0) << LogText;
            EXPECT_EQ(ReadFile(Out), "previous\n");
            // One line names the folder (a file in it) and why.
            EXPECT_EQ(LinesHoldingBoth(LogText, Fault.Folder, Fault.Reason), 1) << LogText;
            EXPECT_EQ(LogText.find("filesystem error"), std::string::npos) << LogText;
        }
}

/// A CSV of Count rows whose every second row has a name too long for the column (Wide characters
/// of it, or some twenty).
std::string HalfBadCsv(long Count, size_t Wide = 0) {
    std::string Text = "ID,NAME\n";
    for (long Row = 1; Row <= Count; ++Row)
        Text += std::to_string(Row) + "," +
                (Row % 2 == 1 ? "n" + std::to_string(Row)
                              : (Wide > 0 ? std::string(Wide, 'w') : "much-too-long-name")) +
                "\n";
    return Text;
}

// A load whose file reaches the file size limit ends properly, with the signal at its default
// disposition: it was ended by SIGXFSZ with the log at "Start Convert". The bad-row file and the
// log each reach it: a bad-row file that takes no more rows fails the item, naming the file and
// "File too large", with counts that are what the table holds; a log that takes no more lines
// sends the rest, the totals included, to the standard error stream and fails the run.
TEST_F(FullDestinationsDbTest, LoadWhoseFileReachesTheSizeLimitEndsWithTheCounts) {
    const std::string Temporary = Dir.File("tmp");
    std::filesystem::create_directories(Temporary);
    struct TCase {
        const char* Name;
        std::string Csv;
        long LimitKiB;
        std::string File;
        int Exit;
    };
    const TCase Cases[] = {
        // 50 rejected rows of 3,000 characters need 150 KiB; their log lines some 20 KiB.
        {"the bad-row file", HalfBadCsv(100, 3000), 64, BadFile("limited"), ExitItemsFailed},
        // The log lines of the 50 rejected rows need some 20 KiB, their bad-row file 2 KiB.
        {"the log", HalfBadCsv(100), 8, Log, ExitRunFailed},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("LIMITED");
        WriteFile(Dir.File("limited.csv"), Case.Csv);
        // A limit on the errors (one the load does not reach) keeps rows in groups of their own.
        WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("limited.csv"), "LIMITED", 0, 1000));
        std::filesystem::remove(Log);
        std::filesystem::remove(BadFile("limited"));
        std::string Errors;
        const int Exit =
            RunCapturingErrors(Args("l.ldr"),
                               "TMPDIR=" + Quote(Temporary) + "; export TMPDIR; ulimit -f " +
                                   std::to_string(Case.LimitKiB * 2) + "; ",
                               Errors);
        // What the log could not take is on the standard error stream.
        const std::string LogText = ReadFile(Log) + Errors;

        EXPECT_EQ(Exit, Case.Exit) << LogText;
        // Every good row is loaded, and the log (or the standard error stream) says so.
        EXPECT_EQ(CountRows("LIMITED"), 50) << LogText;
        EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: 50"), 1) << LogText;
        if (Case.Exit == ExitItemsFailed) {
            ExpectTrueCounts(LogText, "LIMITED");
            EXPECT_EQ(CountsIn(LogText).Read, 100) << LogText;
        }
        EXPECT_GE(LinesHoldingBoth(LogText, Case.File, "File too large"), 1) << LogText;
        ExpectNothingLeftIn(Temporary);
        ExpectNoUnfinishedFiles(Dir.Path().string());
        ExpectNoUnfinishedFiles(Home.DataHome().string());
    }
}

// A load whose span's rows, kept in the temporary folder for a replay, reach the file size limit
// does without that file, or ends its item at once with the reason; either way with counts that
// are what the table holds and a log of a few lines. It went on with an error line for each row
// left.
TEST_F(FullDestinationsDbTest, LoadWhoseSpillFileReachesTheSizeLimitEndsWithTheCounts) {
    constexpr long Rows = 300000;
    const std::string Temporary = Dir.File("tmp");
    std::filesystem::create_directories(Temporary);
    CreateTable("SPILLED");
    WriteFile(Dir.File("spilled.csv"), NumberedCsv(Rows));
    WriteFile(Dir.File("s.ldr"), LoadSession(Dir.File("spilled.csv"), "SPILLED", 0));
    std::string Errors;
    // A span keeps far more than 256 KiB of rows; the log needs far less.
    const int Exit = RunCapturingErrors(
        Args("s.ldr"), "TMPDIR=" + Quote(Temporary) + "; export TMPDIR; ulimit -f 512; ", Errors);
    const std::string LogText = ReadFile(Log);

    EXPECT_LT(std::filesystem::file_size(Log), 8192u) << LogText;
    ExpectNothingLeftIn(Temporary);
    if (Exit == ExitSucceeded) {
        EXPECT_EQ(CountRows("SPILLED"), Rows) << LogText;
        EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Rows)), 1)
            << LogText;
        return;
    }
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText << Errors;
    ExpectTrueCounts(LogText, "SPILLED");
    EXPECT_EQ(LinesContaining(LogText, Temporary), 1) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "File too large"), 1) << LogText;
}

} // namespace
