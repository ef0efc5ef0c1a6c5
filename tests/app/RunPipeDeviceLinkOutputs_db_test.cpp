// Guards unloads whose destination is not a plain file, run through the built KestrovaCmd: a FIFO
// a program reads (every row reaches it, the FIFO stays), a character device, a symbolic link
// (its file is replaced, the link stays), a folder (refused), a reader that goes away (the item
// fails instead of the program dying), and a run killed with SIGKILL (nothing under the final
// name; a later run removes the temporary file it left).
#include "tests/app/RunFaultsFixture.h"

#include "platform/base/Error.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace runfaults;

namespace {

/// One kind of file destination: its session keys and the file name's extension.
struct TOutputKind {
    const char* Name;
    const char* Extension;
    std::string Keys;
};

const std::vector<TOutputKind>& OutputKinds() {
    static const std::vector<TOutputKind> Kinds = {
        {"Csv", ".csv",
         "DestType=Csv\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
         "FileType=csv\n"},
        {"Json", ".json", "DestType=Json\nEncoding=utf8\n"},
        {"Xml", ".xml", "DestType=Xml\nEncoding=utf8\n"},
        {"Html", ".html", "DestType=Html\nEncoding=utf8\n"},
        {"Sql", ".sql",
         "DestType=Sql\nColumns=1|2\nSelectedColumnNames=ID|NAME\nEncoding=utf8\n"
         "DestDBType=Oracle\nDestSchema=S\nDestTable=T\nDestMode=Replace\nDestUpdateKey=\n"
         "Fields=ID###|NAME###\nLoadRowsType=All\nErrorsToAllow=0\n"},
        {"Xlsx", ".xlsx",
         "DestType=Excel\nSheetName=Rows\nRecordLimit=1048576\nReplaceExistFile=-1\n"},
        {"Xls", ".xls", "DestType=Excel\nSheetName=Rows\nRecordLimit=65536\nReplaceExistFile=-1\n"},
    };
    return Kinds;
}

std::string HostName() {
    char Name[HOST_NAME_MAX + 1] = {};
    ::gethostname(Name, sizeof Name - 1);
    return Name;
}

/// Every cell of the workbook's sheet "Rows", a line per row.
std::string SheetText(const std::string& File) {
    TsWorkbook Book;
    try {
        Book.ReadFromFile(File);
    } catch (const EKestrova& Error) {
        return std::string("<unreadable: ") + Error.what() + ">";
    }
    TsWorksheet* Sheet = Book.GetWorksheetByName("Rows");
    if (Sheet == nullptr)
        return "<no sheet>";
    std::string Text;
    for (uint32_t Row = 0; Row <= Sheet->GetLastRowIndex(); ++Row) {
        for (uint32_t Col = 0; Col <= Sheet->GetLastColIndex(); ++Col)
            Text += Sheet->ReadAsTextAt(Row, Col) + "\t";
        Text += "\n";
    }
    return Text;
}

class RunSpecialOutputsDbTest : public RunFaultsDbTest {
protected:
    std::string Session(const std::string& Table, const TOutputKind& Kind, const std::string& Out) {
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceSchema=" +
               Db().User + "\nSourceTable=" + Sql("{" + Table + "}") + "\nDestFile=" + Out + "\n" +
               Kind.Keys;
    }

    /// Runs the unload of Table into Out to its end; the exit status.
    int Unload(const std::string& Table, const TOutputKind& Kind, const std::string& Out) {
        WriteFile(Dir.File("u.uld"), Session(Table, Kind, Out));
        std::filesystem::remove(Log);
        return Wait(Start(Args("u.uld")));
    }

    /// Fills the table with Count rows over the test's own session (FillTable's psql call costs a
    /// server session of its own).
    void Fill(const std::string& Table, long Count) {
        Exec("insert into {" + Table + "} select g, 'n' || g from generate_series(1, " +
             std::to_string(Count) + ") g");
        ASSERT_EQ(CountRows(Table), Count);
    }

    bool LogSays(const std::string& Text) const {
        return std::filesystem::exists(Log) && ReadFile(Log).find(Text) != std::string::npos;
    }

    /// Whether the child said it waits for a reader of its FIFO; when it did not, it is ended so
    /// that it does not wait for ever.
    bool WaitForReaderNeeded(pid_t Child) {
        if (WaitUntil(Child, [&] { return LogSays("Waiting for a program to read"); }))
            return true;
        kill(Child, SIGKILL);
        Wait(Child);
        return false;
    }
};

/// A test of each destination kind, a row per kind (a row's tables are its own).
class RunSpecialOutputsKindDbTest : public RunSpecialOutputsDbTest,
                                    public ::testing::WithParamInterface<size_t> {};

std::vector<size_t> RunSpecialOutputsKindRows() {
    std::vector<size_t> Rows;
    for (size_t Index = 0; Index < OutputKinds().size(); ++Index)
        Rows.push_back(Index);
    return Rows;
}

// Every kind of destination writes into a FIFO straight through: the program waits for the reader
// (saying so), the reader gets what a plain file would hold, and the FIFO is still a FIFO.
TEST_P(RunSpecialOutputsKindDbTest, FifoReaderGetsEveryRowAndTheFifoStays) {
    CreateTable("PIPED");
    Fill("PIPED", 300);
    const TOutputKind& Kind = OutputKinds()[GetParam()];
    const std::string Plain = Dir.File(std::string("plain") + Kind.Extension);
    std::filesystem::remove(Plain);
    ASSERT_EQ(Unload("PIPED", Kind, Plain), ExitSucceeded) << ReadFile(Log);
    const std::string Expected = ReadFile(Plain);

    const std::string Pipe = Dir.File(std::string("pipe") + Kind.Extension);
    std::filesystem::remove(Pipe);
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    WriteFile(Dir.File("u.uld"), Session("PIPED", Kind, Pipe));
    std::filesystem::remove(Log);
    const pid_t Child = Start(Args("u.uld"));
    ASSERT_TRUE(WaitForReaderNeeded(Child)) << ReadFile(Log);
    const std::string Got = ReadAll(Pipe);
    const int Exit = Wait(Child);

    EXPECT_EQ(Exit, ExitSucceeded) << ReadFile(Log);
    EXPECT_EQ(Got.size(), Expected.size());
    if (std::string(Kind.Name).starts_with("Xls")) {
        // A workbook's parts carry the time they were written: the cells are compared.
        const std::string Received = Dir.File(std::string("received") + Kind.Extension);
        WriteFile(Received, Got);
        const std::string Cells = SheetText(Plain);
        EXPECT_NE(Cells.find("n300"), std::string::npos) << Cells;
        EXPECT_EQ(SheetText(Received), Cells);
    } else {
        EXPECT_TRUE(Got == Expected) << "the reader did not get the rows a file gets";
    }
    EXPECT_TRUE(IsFifo(Pipe));
    EXPECT_FALSE(std::filesystem::exists(Pipe + ".bak"));
    ExpectNoUnfinishedFiles(Dir.Path().string());
}

// A reader that goes away early ends the item failed with the system's reason; the program is
// not ended by the signal a write to such a pipe raises.
TEST_F(RunSpecialOutputsDbTest, FifoReaderThatLeavesFailsTheItem) {
    CreateTable("LEFT");
    FillTable("LEFT", 400000);
    const std::string Pipe = Dir.File("pipe.csv");
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    WriteFile(Dir.File("u.uld"), Session("LEFT", OutputKinds()[0], Pipe));
    const pid_t Child = Start(Args("u.uld"));
    ASSERT_TRUE(WaitForReaderNeeded(Child)) << ReadFile(Log);
    const int Fd = ::open(Pipe.c_str(), O_RDONLY);
    ASSERT_GE(Fd, 0);
    char Buffer[4096];
    ASSERT_GT(::read(Fd, Buffer, sizeof Buffer), 0);
    ::close(Fd);
    const int Exit = Wait(Child);
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_NE(LogText.find("Cannot write the file \"" + Pipe + "\""), std::string::npos) << LogText;
    EXPECT_NE(LogText.find("Broken pipe"), std::string::npos) << LogText;
    const TLoggedCounts Counts = CountsIn(LogText);
    ASSERT_TRUE(Counts.Found) << LogText;
    EXPECT_EQ(Counts.Read, Counts.Loaded + Counts.Rejected + Counts.NotLoaded) << LogText;
    EXPECT_LT(Counts.Loaded, 400000) << LogText;
    EXPECT_TRUE(IsFifo(Pipe));
    EXPECT_FALSE(std::filesystem::exists(Pipe + ".bak"));
}

// A character device takes the rows and stays a device: one made with mknod where the test runs
// as root, /dev/null otherwise.
TEST_P(RunSpecialOutputsKindDbTest, CharacterDeviceTakesTheRowsAndStays) {
    CreateTable("DEVICE");
    Fill("DEVICE", 300);
    std::string Device = "/dev/null";
    if (::geteuid() == 0) {
        Device = Dir.File("null");
        ASSERT_EQ(::mknod(Device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    const TOutputKind& Kind = OutputKinds()[GetParam()];
    EXPECT_EQ(Unload("DEVICE", Kind, Device), ExitSucceeded) << ReadFile(Log);
    EXPECT_TRUE(IsCharDevice(Device));
    EXPECT_FALSE(std::filesystem::exists(Device + ".bak"));
    EXPECT_FALSE(LogSays("Waiting for a program to read")) << ReadFile(Log);
    ExpectNoUnfinishedFiles(Dir.Path().string());
}

// A symbolic link keeps pointing to its file; that file is replaced (its earlier content kept as
// its ".bak") and the link's own name gets no backup.
TEST_P(RunSpecialOutputsKindDbTest, LinkKeepsPointingToTheReplacedFile) {
    CreateTable("LINKED");
    Fill("LINKED", 300);
    std::filesystem::create_directories(Dir.File("data"));
    const TOutputKind& Kind = OutputKinds()[GetParam()];
    const std::string Plain = Dir.File(std::string("plain") + Kind.Extension);
    std::filesystem::remove(Plain);
    ASSERT_EQ(Unload("LINKED", Kind, Plain), ExitSucceeded) << ReadFile(Log);

    const std::string Real = Dir.File(std::string("data/real") + Kind.Extension);
    const std::string Link = Dir.File(std::string("link") + Kind.Extension);
    const std::string Pointed = std::string("data/real") + Kind.Extension;
    WriteFile(Real, "previous\n");
    std::filesystem::remove(Real + ".bak");
    std::filesystem::remove(Link);
    std::filesystem::create_symlink(Pointed, Link);
    EXPECT_EQ(Unload("LINKED", Kind, Link), ExitSucceeded) << ReadFile(Log);

    EXPECT_TRUE(std::filesystem::is_symlink(Link));
    EXPECT_EQ(std::filesystem::read_symlink(Link).string(), Pointed);
    EXPECT_EQ(ReadFile(Real).size(), ReadFile(Plain).size());
    EXPECT_EQ(ReadFile(Real + ".bak"), "previous\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Link + ".bak")));
    ExpectNoUnfinishedFiles(Dir.Path().string());
}

TEST_P(RunSpecialOutputsKindDbTest, FolderAsDestinationIsRefused) {
    CreateTable("FOLDER");
    Fill("FOLDER", 10);
    const TOutputKind& Kind = OutputKinds()[GetParam()];
    const std::string Folder = Dir.File(std::string("folder") + Kind.Extension);
    std::filesystem::create_directories(Folder);
    // Refused with the session, before anything runs.
    EXPECT_EQ(Unload("FOLDER", Kind, Folder), ExitRunFailed) << ReadFile(Log);
    EXPECT_TRUE(
        LogSays("section [Unload]: DestFile=" + Folder + " is a folder: name a file to write"))
        << ReadFile(Log);
    EXPECT_TRUE(std::filesystem::is_directory(Folder));
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
    EXPECT_FALSE(std::filesystem::exists(Folder + ".bak"));
}

// SIGKILL leaves only the temporary file, named for the program, the output and the process; a
// later run to the same output removes it, and leaves those of a running process or another host.
TEST_F(RunSpecialOutputsDbTest, KilledRunLeavesNothingUnderTheFinalNameAndALaterRunCleansUp) {
    CreateTable("KILLED");
    FillTable("KILLED", 400000);
    CreateTable("AFTER");
    FillTable("AFTER", 10);
    const std::string Out = Dir.File("out.csv");
    const TOutputKind& Csv = OutputKinds()[0];
    WriteFile(Dir.File("u.uld"), Session("KILLED", Csv, Out));
    const pid_t Child = Start(Args("u.uld"));
    const std::string Temp =
        Dir.File(".out.csv.kestrova-" + HostName() + "-" + std::to_string(Child) + ".tmp");
    ASSERT_TRUE(WaitUntil(Child, [&] {
        std::error_code Error;
        return std::filesystem::file_size(Temp, Error) > 0 && !Error;
    })) << ReadFile(Log);
    kill(Child, SIGKILL);
    EXPECT_EQ(Wait(Child), 128 + SIGKILL);

    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Out)));
    EXPECT_TRUE(std::filesystem::exists(Temp));
    const std::string Running =
        Dir.File(".out.csv.kestrova-" + HostName() + "-" + std::to_string(::getpid()) + ".tmp");
    const std::string OtherHost =
        Dir.File(".out.csv.kestrova-elsewhere.example-" + std::to_string(Child) + ".tmp");
    WriteFile(Running, "rows");
    WriteFile(OtherHost, "rows");

    EXPECT_EQ(Unload("AFTER", Csv, Out), ExitSucceeded) << ReadFile(Log);
    const std::string Text = ReadFile(Out);
    EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 11) << Text; // the header and 10 rows
    EXPECT_FALSE(std::filesystem::exists(Temp));
    EXPECT_TRUE(std::filesystem::exists(Running));
    EXPECT_TRUE(std::filesystem::exists(OtherHost));
    EXPECT_FALSE(std::filesystem::exists(Out + ".bak"));
}

} // namespace

namespace {

/// Runs KestrovaCmd with its standard output on Out and its standard error on Err; the child.
pid_t StartWithStreams(const std::string& Folder, const std::vector<std::string>& Arguments,
                       int Out, int Err) {
    std::vector<std::string> Argv = {KESTROVA_CMD_PROGRAM};
    Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
    const pid_t Child = fork();
    if (Child == 0) {
        if (chdir(Folder.c_str()) != 0)
            _exit(127);
        dup2(Out, 1);
        dup2(Err, 2);
        std::vector<char*> Pointers;
        for (auto& Arg : Argv)
            Pointers.push_back(Arg.data());
        Pointers.push_back(nullptr);
        execv(Pointers[0], Pointers.data());
        _exit(127);
    }
    return Child;
}

/// Runs KestrovaCmd with its standard output on Out (the standard error on /dev/null); the child.
pid_t StartWithOutput(const std::string& Folder, const std::vector<std::string>& Arguments,
                      int Out) {
    const int Null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t Child = StartWithStreams(Folder, Arguments, Out, Null);
    close(Null);
    return Child;
}

/// The bytes hold what the plain file of the same unload holds: the same bytes, or for a workbook
/// (whose parts carry the time they were written) the same cells.
void ExpectSameContent(const TOutputKind& Kind, const std::string& Got, const std::string& Plain) {
    if (!std::string(Kind.Name).starts_with("Xls")) {
        EXPECT_EQ(Got.size(), ReadFile(Plain).size());
        EXPECT_TRUE(Got == ReadFile(Plain)) << "the output did not get the rows a file gets";
        return;
    }
    const std::string Received =
        (std::filesystem::path(Plain).parent_path() / (std::string("received") + Kind.Extension))
            .string();
    WriteFile(Received, Got);
    const std::string Cells = SheetText(Plain);
    EXPECT_NE(Cells.find("n300"), std::string::npos) << Cells;
    EXPECT_EQ(SheetText(Received), Cells);
}

} // namespace

// Issue: DestFile=/dev/stdout followed the link: with the output appended to a file (">> app")
// that file was replaced through a temporary file and its earlier lines moved to a ".bak" (lost
// after a second run); with the output a pipe the run failed "No such file or directory". The
// bytes now go through the open descriptor: ">>" appends after the earlier lines, a pipe gets the
// rows, and nothing is renamed or backed up.
TEST_P(RunSpecialOutputsKindDbTest, TheProgramsOwnOutputIsWrittenThroughItsOpenDescriptor) {
    CreateTable("OWNOUT");
    Fill("OWNOUT", 300);
    const std::vector<std::string> Names = {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"};
    const TOutputKind& Kind = OutputKinds()[GetParam()];
    const std::string Plain = Dir.File(std::string("plain") + Kind.Extension);
    std::filesystem::remove(Plain);
    ASSERT_EQ(Unload("OWNOUT", Kind, Plain), ExitSucceeded) << ReadFile(Log);
    // Every kind through /dev/stdout; the other names of the descriptor with CSV.
    for (const std::string& Name : Names) {
        if (Name != Names[0] && std::string(Kind.Name) != "Csv")
            continue;
        SCOPED_TRACE(std::string(Kind.Name) + " to " + Name);
        WriteFile(Dir.File("u.uld"), Session("OWNOUT", Kind, Name));

        // Appended to a file that holds earlier lines.
        const std::string Appended = Dir.File("app.txt");
        WriteFile(Appended, "earlier\n");
        std::filesystem::remove(Appended + ".bak");
        std::filesystem::remove(Log);
        const int Out = ::open(Appended.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(Out, 0);
        const pid_t ToFile = StartWithOutput(Dir.Path().string(), Args("u.uld"), Out);
        ::close(Out);
        EXPECT_EQ(Wait(ToFile), ExitSucceeded) << ReadFile(Log);
        const std::string Got = ReadFile(Appended);
        EXPECT_EQ(Got.substr(0, 8), "earlier\n");
        ExpectSameContent(Kind, Got.substr(8), Plain);
        EXPECT_FALSE(std::filesystem::exists(Appended + ".bak"));

        // A pipe the test reads.
        int Ends[2];
        ASSERT_EQ(::pipe(Ends), 0);
        std::filesystem::remove(Log);
        const pid_t ToPipe = StartWithOutput(Dir.Path().string(), Args("u.uld"), Ends[1]);
        ::close(Ends[1]);
        const std::string Piped = ReadToEnd(Ends[0]);
        EXPECT_EQ(Wait(ToPipe), ExitSucceeded) << ReadFile(Log);
        ExpectSameContent(Kind, Piped, Plain);
        ExpectNoUnfinishedFiles(Dir.Path().string());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RunSpecialOutputsKindDbTest,
                         ::testing::ValuesIn(RunSpecialOutputsKindRows()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return std::string(OutputKinds()[Info.param].Name);
                         });

namespace {} // namespace

namespace {

/// The destinations written to standard output: every file kind of one table, similar tables
/// into one file, and a table copy whose statements go to an SQL file.
std::vector<std::string> StandardOutputDestinations() {
    std::vector<std::string> Names;
    for (const TOutputKind& Kind : OutputKinds())
        Names.push_back(Kind.Name);
    Names.push_back("SimilarTablesToOneCsv");
    Names.push_back("SaveToSqlFile");
    return Names;
}

class StandardOutputDbTest : public RunSpecialOutputsDbTest,
                             public testing::WithParamInterface<std::string> {};

} // namespace

// Issue: without logfile= the run's summary line went to standard output after the rows, also
// when standard output was the destination: a CSV gained a row, a JSON or XML file no longer
// parsed. Whatever names standard output (its device names, the FIFO or file it is open on),
// every destination leaves on it only the file's bytes, and the summary goes to stderr.
TEST_P(StandardOutputDbTest, CarriesOnlyTheFile) {
    CreateTable("SUMOUT");
    FillTable("SUMOUT", 300);
    CreateTable("SUMOUT2");
    FillTable("SUMOUT2", 20);
    const std::string Destination = GetParam();
    const TOutputKind& Csv = OutputKinds()[0];
    TOutputKind Kind = Csv;
    std::string Text;
    for (const TOutputKind& Each : OutputKinds())
        if (Destination == Each.Name) {
            Kind = Each;
            Text = Session("SUMOUT", Kind, "@OUT@");
        }
    if (Destination == "SimilarTablesToOneCsv")
        Text = "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\nSourceSchema=" +
               Db().User + "\nSelectedItems=" + Sql("{SUMOUT}") + "," + Sql("{SUMOUT2}") +
               "\nDestFile=@OUT@\n" + Csv.Keys;
    if (Destination == "SaveToSqlFile") {
        Kind = {"Sql", ".sql", ""};
        Text = "[Convert]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
               "SourceSchema=" +
               Db().User + "\nSourceTable=" + Sql("{SUMOUT}") + "\nDestSchema=" + Db().User +
               "\nDestTable=" + Sql("{SUMOUT2}") +
               "\nLoadType=0\nSaveTo=SQL File\nSaveToSqlFile=@OUT@\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\n";
    }
    ASSERT_FALSE(Text.empty());
    const auto SessionTo = [&Text](const std::string& Out) {
        std::string Made = Text;
        Made.replace(Made.find("@OUT@"), 5, Out);
        return Made;
    };
    const std::vector<std::string> Arguments = {"session=u.uld", "oracle_username=" + Db().User,
                                                "oracle_password=" + Db().Password,
                                                "oracle_database=" + Db().ServerText()};
    const std::string Plain = Dir.File(std::string("plain") + Kind.Extension);
    WriteFile(Dir.File("u.uld"), SessionTo(Plain));
    ASSERT_EQ(Wait(Start(Args("u.uld"))), ExitSucceeded) << ReadFile(Log);
    const std::string Fifo = Dir.File("out.fifo");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    const std::string Same = Dir.File("same.out");
    // Every destination through /dev/stdout; the other names with CSV.
    std::vector<std::string> Names = {"/dev/stdout"};
    if (Destination == "Csv")
        Names.insert(Names.end(), {"/dev/fd/1", "/proc/self/fd/1", Fifo, Same});
    for (const std::string& Name : Names) {
        SCOPED_TRACE(Name);
        WriteFile(Dir.File("u.uld"), SessionTo(Name));
        int Err[2];
        ASSERT_EQ(::pipe(Err), 0);
        std::string Got;
        pid_t Child = -1;
        if (Name == Same) {
            // Standard output open on the very file the session names.
            const int Out = ::open(Same.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(Out, 0);
            Child = StartWithStreams(Dir.Path().string(), Arguments, Out, Err[1]);
            ::close(Out);
        } else if (Name == Fifo) {
            // Standard output open on the FIFO the session names; the test reads it.
            const int Reader = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(Reader, 0);
            const int Out = ::open(Fifo.c_str(), O_WRONLY);
            ASSERT_GE(Out, 0);
            ::fcntl(Reader, F_SETFL, ::fcntl(Reader, F_GETFL) & ~O_NONBLOCK);
            Child = StartWithStreams(Dir.Path().string(), Arguments, Out, Err[1]);
            ::close(Out);
            Got = ReadToEnd(Reader);
        } else {
            int Out[2];
            ASSERT_EQ(::pipe(Out), 0);
            Child = StartWithStreams(Dir.Path().string(), Arguments, Out[1], Err[1]);
            ::close(Out[1]);
            Got = ReadToEnd(Out[0]);
        }
        ::close(Err[1]);
        const std::string Errors = ReadToEnd(Err[0]);
        EXPECT_EQ(Wait(Child), ExitSucceeded) << Errors;
        if (Name == Same)
            Got = ReadFile(Same);
        ExpectSameContent(Kind, Got, Plain);
        EXPECT_EQ(Got.find("u.uld: items"), std::string::npos);
        EXPECT_NE(Errors.find("u.uld: items "), std::string::npos) << Errors;
        EXPECT_NE(Errors.find(", failed 0), rows read "), std::string::npos) << Errors;
        // What standard output carried is one whole document to its peer reader.
        if (Destination == "Json" || Destination == "Xml") {
            const std::string Received = Dir.File("received." + Destination);
            WriteFile(Received, Got);
            int Parsed = -1;
            const std::string Said = testsupport::RunCommand(
                (Destination == "Json"
                     ? "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "
                     : "xmllint --noout ") +
                    Quote(Received) + " 2>&1",
                &Parsed);
            EXPECT_EQ(Parsed, 0) << Said;
        }
    }
    if (Destination != "Csv")
        return;
    // A run whose file goes elsewhere keeps its summary on standard output.
    WriteFile(Dir.File("u.uld"), SessionTo(Dir.File("elsewhere.csv")));
    int Out[2];
    ASSERT_EQ(::pipe(Out), 0);
    const int Null = ::open("/dev/null", O_WRONLY);
    const pid_t Child = StartWithStreams(Dir.Path().string(), Arguments, Out[1], Null);
    ::close(Out[1]);
    ::close(Null);
    const std::string Said = ReadToEnd(Out[0]);
    EXPECT_EQ(Wait(Child), ExitSucceeded);
    EXPECT_EQ(Said.rfind("u.uld: items 1 (succeeded 1, partly 0, failed 0)", 0), 0u) << Said;
}

INSTANTIATE_TEST_SUITE_P(Destinations, StandardOutputDbTest,
                         testing::ValuesIn(StandardOutputDestinations()),
                         [](const testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });
