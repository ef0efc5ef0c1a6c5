// Hostile and damaged inputs run through the built KestrovaCmd: nesting deeper than the parsers
// may descend, a value that only a DTD outside the file declares, a byte-order mark that
// contradicts the encoding set, a NUL byte in a session value, a user data folder that cannot be
// written, the position a rejected JSON record is named by, and a failed workbook unload's new
// folder. Each case checks the exit status, the log and what the table holds.
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

class HostileInputsDbTest : public RunFaultsDbTest {
protected:
    /// Runs the session in the test's folder; gives the exit status, the log in *LogText.
    int Run(const std::string& Session, std::string* LogText, const std::string& Prefix = "") {
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(Args(Session), Prefix));
        *LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
        return Exit;
    }

    std::string RdfSession(const std::string& Source, const std::string& Table) const {
        return "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Source +
               "\nRdfDataMode=S-P-O\nRdfClassType=\nColumns=1|2|3\n"
               "SelectedColumnNames=subject|predicate|object\nDestSchema=" +
               Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=S#VARCHAR2(200)##|P#VARCHAR2(200)##|O#VARCHAR2(200)##\n"
               "LoadRowsType=All\nErrorsToAllow=0\n";
    }

    std::string TreeSession(const std::string& Kind, const std::string& Source,
                            const std::string& Table, const std::string& DataItem,
                            int ErrorsToAllow = 0) const {
        return "[Load]\nConvertType=" + Kind + "ToTable\nSourceType=" + Kind +
               "\nDestType=Table\nSourceStoreType=File\nSourceFile=" + Source +
               "\nSourceEncodingName=Auto Detect\nDataItem=" + DataItem +
               "\nSublevel=1\nRecordOn=\nDestSchema=" + Db().User +
               "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=" +
               std::to_string(ErrorsToAllow) + "\n";
    }

    /// A CSV load session with the encoding set.
    std::string CsvSession(const std::string& Source, const std::string& Table,
                           const std::string& Encoding) {
        std::string Text = LoadSession(Source, Table, 0);
        const std::string Utf8 = "SourceEncodingName=utf8";
        Text.replace(Text.find(Utf8), Utf8.size(), "SourceEncodingName=" + Encoding);
        return Text;
    }
};

std::string Repeated(const std::string& Text, int Count) {
    std::string Result;
    Result.reserve(Text.size() * static_cast<size_t>(Count));
    for (int Index = 0; Index < Count; ++Index)
        Result += Text;
    return Result;
}

std::string TurtleBlankNodes(int Depth) {
    return "@prefix ex: <http://e.org/> .\nex:s ex:p\n" + Repeated("[ ex:p\n", Depth) + "ex:o\n" +
           Repeated("]\n", Depth) + ".\n";
}

std::string TurtleLists(int Depth) {
    return "@prefix ex: <http://e.org/> .\nex:s ex:p\n" + Repeated("(\n", Depth) + "ex:o\n" +
           Repeated(")\n", Depth) + ".\n";
}

/// Depth nested elements: node and property elements in turn.
std::string RdfXmlNested(int Depth) {
    std::string Open, Close;
    for (int Level = 0; Level < Depth; ++Level) {
        const bool Node = Level % 2 == 0;
        Open += Node ? (Level == 0 ? "<rdf:Description rdf:about=\"http://e.org/s\">\n"
                                   : "<rdf:Description>\n")
                     : "<ex:p>\n";
        Close = (Node ? "</rdf:Description>\n" : "</ex:p>\n") + Close;
    }
    return "<?xml version=\"1.0\"?>\n<rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
           "xmlns:ex=\"http://e.org/\">\n" +
           Open + Close + "</rdf:RDF>\n";
}

/// Issue: 100,000 nested blank nodes or lists in Turtle and 10,000 nested elements in RDF/XML
/// ended the program with SIGSEGV. Now a nesting past the limit fails the item naming the file and
/// the line it goes too deep at, and 1,000 levels load.
TEST_F(HostileInputsDbTest, NestingTooDeepFailsTheItemAtItsLineAndAThousandLevelsLoad) {
    struct TCase {
        const char* Name;
        const char* File;
        std::string Deep;
        std::string Thousand;
        /// The line the deep file is refused at, and the statements of the 1,000-level one.
        int Line;
        long Triples;
    };
    const TCase Cases[] = {
        {"Turtle blank nodes", "blank.ttl", TurtleBlankNodes(100000), TurtleBlankNodes(1000), 2003,
         1001},
        {"Turtle lists", "list.ttl", TurtleLists(100000), TurtleLists(1000), 2003, 2001},
        {"RDF/XML elements", "nested.rdf", RdfXmlNested(10000), RdfXmlNested(1000), 2003, 500},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        DropTable("TRIPLES");
        Exec("create table {TRIPLES} (S VARCHAR2(200), P VARCHAR2(200), O VARCHAR2(200))");
        const std::string Source = Dir.File(Case.File);
        WriteFile(Dir.File("r.ldr"), RdfSession(Source, "TRIPLES"));

        WriteFile(Source, Case.Deep);
        std::string LogText;
        int Exit = Run("r.ldr", &LogText);
        // The file is refused as it is opened, as a file that cannot be parsed is.
        EXPECT_EQ(Exit, ExitRunFailed) << LogText;
        EXPECT_NE(LogText.find("The file " + Source + " nests "), std::string::npos) << LogText;
        EXPECT_NE(LogText.find("levels deep at line " + std::to_string(Case.Line) + ";"),
                  std::string::npos)
            << LogText;
        EXPECT_EQ(CountRows("TRIPLES"), 0);

        WriteFile(Source, Case.Thousand);
        Exit = Run("r.ldr", &LogText);
        EXPECT_EQ(Exit, ExitSucceeded) << LogText;
        EXPECT_EQ(CountRows("TRIPLES"), Case.Triples) << LogText;
    }
}

/// The JSON and XML sources refuse or read deep nesting without descending on the stack.
TEST_F(HostileInputsDbTest, DeepJsonAndXmlSourcesFailTheItemWithoutACrash) {
    struct TCase {
        const char* Name;
        const char* Kind;
        const char* File;
        std::string Text;
        const char* DataItem;
    };
    const TCase Cases[] = {
        {"JSON arrays", "Json", "deep.json",
         "[{\"ID\":1,\"NAME\":" + Repeated("[", 100000) + Repeated("]", 100000) + "}]", "[]"},
        {"JSON objects", "Json", "deep2.json",
         "[{\"ID\":1,\"NAME\":" + Repeated("{\"a\":", 100000) + "1" + Repeated("}", 100000) + "}]",
         "[]"},
        {"XML elements", "Xml", "deep.xml",
         "<ROWS><ROW><ID>1</ID><NAME>" + Repeated("<a>", 100000) + Repeated("</a>", 100000) +
             "</NAME></ROW></ROWS>",
         "<ROWS>|<ROW>"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("TREE");
        const std::string Source = Dir.File(Case.File);
        WriteFile(Source, Case.Text);
        WriteFile(Dir.File("t.ldr"), TreeSession(Case.Kind, Source, "TREE", Case.DataItem));
        std::string LogText;
        const int Exit = Run("t.ldr", &LogText);
        EXPECT_TRUE(Exit == ExitItemsFailed || Exit == ExitRunFailed) << Exit << "\n" << LogText;
        EXPECT_NE(LogText.find(Source), std::string::npos) << LogText;
    }
}

/// Issue: "<NAME>&x;</NAME>" with &x; declared only in a DTD outside the file (rightly not read)
/// loaded as NULL with exit 0. Now the reading stops at it, naming the entity and its line: here,
/// where it comes among the first records, the file is refused as it is opened.
TEST_F(HostileInputsDbTest, EntityDeclaredOnlyOutsideTheFileIsNotLoadedAsNull) {
    CreateTable("ENTITY");
    WriteFile(Dir.File("rows.dtd"), "<!ENTITY x \"secret\">\n");
    const std::string Source = Dir.File("rows.xml");
    WriteFile(Source, "<?xml version=\"1.0\"?>\n<!DOCTYPE ROWS SYSTEM \"rows.dtd\">\n<ROWS>\n"
                      "<ROW><ID>1</ID><NAME>a</NAME></ROW>\n"
                      "<ROW><ID>2</ID><NAME>&x;</NAME></ROW>\n"
                      "<ROW><ID>3</ID><NAME>c</NAME></ROW>\n</ROWS>\n");
    WriteFile(Dir.File("e.ldr"), TreeSession("Xml", Source, "ENTITY", "<ROWS>|<ROW>", 10));
    std::string LogText;
    const int Exit = Run("e.ldr", &LogText);

    EXPECT_EQ(Exit, ExitRunFailed) << LogText;
    EXPECT_NE(LogText.find("File \"" + Source +
                           "\" maybe not a valid XML file. The entity \"&x;\" is not declared in "
                           "the file (a DTD outside it is not read) at line 5"),
              std::string::npos)
        << LogText;
    EXPECT_EQ(CountRows("ENTITY"), 0);
}

/// Issue: a file with a UTF-8 or UTF-16BE byte-order mark loaded with the encoding UCS-2LE ended
/// with exit 0, no row and an empty bad-row file. The mark decides; the log names both encodings.
TEST_F(HostileInputsDbTest, ByteOrderMarkDecidesOverTheEncodingSet) {
    const std::string Text = "ID,NAME\n1,a\n2,b\n";
    std::string Utf16Be = "\xFE\xFF";
    for (const char C : Text)
        Utf16Be += std::string{'\0', C};
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Marked;
    };
    const TCase Cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + Text, "UTF-8BOM"},
        {"UTF-16BE mark", Utf16Be, "UCS-2BE"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("MARKED");
        const std::string Source = Dir.File("marked.csv");
        WriteFile(Source, Case.Bytes);
        WriteFile(Dir.File("m.ldr"), CsvSession(Source, "MARKED", "UCS-2LE"));
        std::string LogText;
        const int Exit = Run("m.ldr", &LogText);

        EXPECT_EQ(Exit, ExitSucceeded) << LogText;
        EXPECT_EQ(Rows("select ID, NAME from {MARKED} order by ID"),
                  (std::vector<std::vector<std::string>>{{"1", "a"}, {"2", "b"}}))
            << LogText;
        EXPECT_NE(LogText.find("The file " + Source +
                               " is declared as UCS-2LE but its "
                               "byte-order mark gives " +
                               Case.Marked),
                  std::string::npos)
            << LogText;
    }
}

/// Issue: a NUL byte in a session value ("SourceFile=d.csv<NUL>.other") cut the value and the
/// file named by its head was loaded. The session file is refused, naming the key and the line.
TEST_F(HostileInputsDbTest, NulByteInASessionValueRefusesTheSessionFile) {
    CreateTable("NUL");
    WriteFile(Dir.File("d.csv"), NumberedCsv(5));
    std::string Session = LoadSession(Dir.File("d.csv"), "NUL", 0);
    const std::string Key = "SourceFile=" + Dir.File("d.csv");
    Session.insert(Session.find(Key) + Key.size(), std::string("\0.other", 7));
    WriteFile(Dir.File("n.ldr"), Session);
    std::string Command = "cd " + Quote(Dir.Path().string()) + " && " + Quote(KESTROVA_CMD_PROGRAM);
    for (const auto& Arg : Args("n.ldr"))
        Command += " " + Quote(Arg);
    int Exit = -1;
    const std::string Errors = RunCommand(Command + " 2>&1", &Exit);
    const std::string Told = Errors + (std::filesystem::exists(Log) ? ReadFile(Log) : "");

    EXPECT_EQ(Exit, ExitRunFailed) << Told;
    EXPECT_NE(Told.find("Cannot read file \"n.ldr\": line 6 holds a NUL byte in the value of key "
                        "\"SourceFile\""),
              std::string::npos)
        << Told;
    EXPECT_EQ(CountRows("NUL"), 0);
}

/// Issue: a rejected JSON record, the second object, was named "At: record 3".
TEST_F(HostileInputsDbTest, RejectedJsonRecordIsNamedByItsOwnNumber) {
    CreateTable("JSONREC");
    const std::string Source = Dir.File("rows.json");
    WriteFile(Source, "[{\"ID\":1,\"NAME\":\"a\"},{\"ID\":2,\"NAME\":\"much-too-long-name\"},"
                      "{\"ID\":3,\"NAME\":\"c\"}]\n");
    WriteFile(Dir.File("j.ldr"), TreeSession("Json", Source, "JSONREC", "[]", 10));
    std::string LogText;
    const int Exit = Run("j.ldr", &LogText);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(CountRows("JSONREC"), 2);
    EXPECT_NE(LogText.find("At: record 2, ORA-12899"), std::string::npos) << LogText;
    EXPECT_EQ(LogText.find("At: record 3"), std::string::npos) << LogText;
}

/// Issue: a failed workbook unload into a folder it had to create left that folder behind, empty.
TEST_F(HostileInputsDbTest, FailedWorkbookUnloadRemovesTheFolderItCreated) {
    CreateTable("WIDE");
    FillTable("WIDE", 60000);
    std::filesystem::create_directories(Dir.File("kept"));
    const std::string Out = Dir.File("kept/new/deeper/out.xlsx");
    WriteFile(Dir.File("w.uld"), UnloadSession("WIDE", "Excel", Out));
    std::string LogText;
    // The workbook needs far more than 128 KiB; the log far less.
    const int Exit = Run("w.uld", &LogText, "ulimit -f 256; ");

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_NE(LogText.find("File too large"), std::string::npos) << LogText;
    EXPECT_FALSE(std::filesystem::exists(Dir.File("kept/new"))) << LogText;
    EXPECT_TRUE(std::filesystem::is_directory(Dir.File("kept")));
}

/// Issue: with a read-only home folder every load failed ("Cannot create folder .../Kestrova/"),
/// even one that rejects no row. Now the folder is made only for a bad-row file; a load that
/// rejects none runs, and one that rejects a row fails at it with the reason.
TEST_F(HostileInputsDbTest, ReadOnlyDataFolderFailsOnlyTheBadRowFile) {
    const std::filesystem::path Data = Home.DataHome();
    std::filesystem::create_directories(Data);
    // Root writes through a folder's mode: a read-only file system is mounted on it instead, in a
    // mount namespace of the run's own.
    const bool Root = geteuid() == 0;
    if (Root) {
        int Code = -1;
        RunCommand("unshare -m true 2>/dev/null", &Code);
        if (Code != 0)
            GTEST_SKIP() << "no mount namespace for a read-only folder";
    } else {
        std::filesystem::permissions(Data, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    }
    struct TCase {
        const char* Name;
        std::function<bool(long)> BadName;
        int Exit;
        long Loaded;
    };
    const TCase Cases[] = {
        {"no row rejected", {}, ExitSucceeded, 20},
        {"one row rejected", [](long Row) { return Row == 7; }, ExitItemsFailed, 19},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("HOMELESS");
        WriteFile(Dir.File("h.csv"), NumberedCsv(20, Case.BadName));
        WriteFile(Dir.File("h.ldr"), LoadSession(Dir.File("h.csv"), "HOMELESS", 0, 10));
        std::filesystem::remove(Log);
        std::string Command =
            "cd " + Quote(Dir.Path().string()) + " && exec " + Quote(KESTROVA_CMD_PROGRAM);
        for (const auto& Arg : Args("h.ldr"))
            Command += " " + Quote(Arg);
        if (Root)
            Command = "unshare -m sh -c " + Quote("mount -t tmpfs -o ro,size=64k tmpfs " +
                                                  Quote(Data.string()) + " && " + Command);
        int Exit = -1;
        RunCommand(Command + " >/dev/null 2>&1", &Exit);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, Case.Exit) << LogText;
        EXPECT_EQ(CountRows("HOMELESS"), Case.Loaded) << LogText;
        EXPECT_EQ(LogText.find("Cannot create folder") == std::string::npos,
                  Case.Exit == ExitSucceeded)
            << LogText;
        EXPECT_FALSE(std::filesystem::exists(Data / "Kestrova"));
    }
    if (!Root)
        std::filesystem::permissions(Data, std::filesystem::perms::owner_all);
}

} // namespace
