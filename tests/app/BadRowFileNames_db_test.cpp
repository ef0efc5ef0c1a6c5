// Bad-row files of runs whose sources share a name: the files share the product folder, and a run
// with refused rows had replaced an earlier run's file (of another task, a source of the same name
// elsewhere), keeping it only as one ".bak" that a third run lost. Each run's rows are kept under a
// name of their own, and the log names the file that holds them. Every load kind of the program's
// own list is run through KestrovaCmd.
#include "tests/app/SessionCmdFixture.h"

#include "core/model/UConvertTypeOptions.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

/// A one-file source kind: its file's extension, the keys that read it and its text with the
/// second record's NAME given.
struct TSourceKind {
    std::string Source; // SourceType of the one-file load
    std::string Ext;
    std::string Keys;
    std::string (*Text)(const std::string& Name);
};

std::string DelimitedText(const std::string& Name, char Delimiter) {
    return std::string("ID") + Delimiter + "NAME\n1" + Delimiter + "plain\n2" + Delimiter + Name +
           "\n";
}

const std::vector<TSourceKind>& SourceKinds() {
    static const std::vector<TSourceKind> Kinds = {
        {"Csv", "csv", "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n",
         [](const std::string& Name) { return DelimitedText(Name, ','); }},
        {"Tsv", "tsv", "SourceDelimiter=TAB\nSourceQuotedBy=\nSourceHeader=1\n",
         [](const std::string& Name) { return DelimitedText(Name, '\t'); }},
        {"Txt", "txt", "SourceDelimiter=|\nSourceQuotedBy=\nSourceHeader=1\n",
         [](const std::string& Name) { return DelimitedText(Name, '|'); }},
        {"Json", "json", "DataItem=rows\nSublevel=1\n",
         [](const std::string& Name) {
             return "{\"rows\": [{\"ID\": 1, \"NAME\": \"plain\"}, {\"ID\": 2, \"NAME\": \"" +
                    Name + "\"}]}\n";
         }},
        {"Xml", "xml", "DataItem=<rows>|<row>\nSublevel=1\n",
         [](const std::string& Name) {
             return "<rows><row><ID>1</ID><NAME>plain</NAME></row><row><ID>2</ID><NAME>" + Name +
                    "</NAME></row></rows>\n";
         }},
        {"Rdf", "nt",
         "RdfDataMode=S-P-O\nRdfClassType=\nColumns=1|3\nSelectedColumnNames=subject|object\n",
         [](const std::string& Name) {
             return "<http://e.org/1> <http://e.org/name> \"plain\" .\n"
                    "<http://e.org/2> <http://e.org/name> \"" +
                    Name + "\" .\n";
         }},
        // Written by openpyxl from the delimited text.
        {"Excel", "xlsx", "Sheet=S\nHeader=1\n",
         [](const std::string& Name) { return DelimitedText(Name, ','); }},
    };
    return Kinds;
}

/// Each load kind of the program's list, named by its ConvertType.
std::vector<std::string> LoadKinds() {
    std::vector<std::string> Kinds;
    for (const TKindSessionFileSetting& Entry : KnownSessionFileSettings())
        if (Entry.Setting.Category == "Load")
            Kinds.push_back(Entry.ConvertType);
    return Kinds;
}

class BadRowFileNamesTest : public sessioncmd::SessionCmdTest,
                            public ::testing::WithParamInterface<std::string> {
protected:
    /// Writes the source "src.<ext>" into Folder with the second record's NAME.
    void WriteSource(const TSourceKind& Kind, const std::string& Folder, const std::string& Name) {
        fs::create_directories(Folder);
        const std::string File = Folder + "/src." + Kind.Ext;
        if (Kind.Ext != "xlsx") {
            WriteFile(File, Kind.Text(Name));
            return;
        }
        int Exit = -1;
        const std::string Said = testsupport::RunCommand(
            "/usr/bin/python3 -c 'import sys,openpyxl\n"
            "b=openpyxl.Workbook();s=b.active;s.title=\"S\"\n"
            "s.append([\"ID\",\"NAME\"]);s.append([1,\"plain\"]);s.append([2,sys.argv[2]])\n"
            "b.save(sys.argv[1])' " +
                ShellQuote(File) + " " + ShellQuote(Name) + " 2>&1",
            &Exit);
        ASSERT_EQ(Exit, 0) << Said;
    }

    /// The file the log names as holding the run's refused rows; empty when none.
    static std::string BadFileNamed(const std::string& Log) {
        const std::string Mark = "Please see the Bad File: ";
        const size_t At = Log.find(Mark);
        if (At == std::string::npos)
            return "";
        std::string Name = Log.substr(At + Mark.size(), Log.find('\n', At) - At - Mark.size());
        while (!Name.empty() && (Name.back() == '\r' || Name.back() == '.'))
            Name.pop_back();
        return Name;
    }
};

} // namespace

TEST_P(BadRowFileNamesTest, EachRunsRefusedRowsAreKeptAndNamed) {
    const std::string ConvertType = GetParam();
    const bool Folder = ConvertType.find("SetToTable") != std::string::npos;
    const std::string Source = ConvertType.substr(0, ConvertType.find(Folder ? "SetTo" : "To"));
    const TSourceKind* Kind = nullptr;
    for (const TSourceKind& Each : SourceKinds())
        if (Each.Source == Source)
            Kind = &Each;
    ASSERT_NE(Kind, nullptr) << "a load kind this test does not know: " << ConvertType;
    DropTable("BRN");
    Exec("create table {BRN} (ID VARCHAR2(40), NAME VARCHAR2(8))");
    // Three runs of sources named alike in two folders, each refusing its own second record.
    const std::vector<std::pair<std::string, std::string>> Runs = {
        {"a", "first-too-long"}, {"b", "second-too-long"}, {"a", "third-too-long"}};
    std::vector<std::string> Files;
    for (const auto& [Where, Name] : Runs) {
        SCOPED_TRACE(Name);
        const std::string Data = Dir.File(Where);
        fs::remove_all(Data);
        WriteSource(*Kind, Data, Name);
        const std::string Session = Dir.File(std::string("load") + (Folder ? ".ldm" : ".ldr"));
        WriteFile(Session, "[Load]\nConvertType=" + ConvertType + "\nSourceType=" + Source +
                               (Folder ? "Set" : "") + "\nDestType=Table\n" + Kind->Keys +
                               (Folder ? "DataFolder=" + Data + "\nFilter=*." + Kind->Ext + "\n"
                                       : "SourceStoreType=File\nSourceFile=" + Data + "/src." +
                                             Kind->Ext + "\n") +
                               "DestSchema=" + Db().User + "\nDestTable=" + Sql("{BRN}") +
                               "\nDestFields=ID###|NAME###\nLoadType=0\nSaveTo=Database Table\n"
                               "ErrorsToAllow=10\n");
        AddLogonSections(Session);
        // The log of one run alone: the program adds to a log file that is there.
        fs::remove(Session + ".log");
        std::string Log;
        RunCmd(Session, &Log);
        const std::string File = BadFileNamed(Log);
        ASSERT_FALSE(File.empty()) << Log;
        ASSERT_TRUE(fs::exists(File)) << Log;
        EXPECT_NE(ReadFile(File).find(Name), std::string::npos) << ReadFile(File);
        if (!Files.empty())
            EXPECT_NE(Log.find("The bad-row file " + Files.front() +
                               " holds an earlier run's rows and is kept: the rows this run "
                               "refuses go to " +
                               File + "."),
                      std::string::npos)
                << Log;
        Files.push_back(File);
    }
    // Each run's file holds its own rows, none lost or replaced.
    EXPECT_EQ(std::set<std::string>(Files.begin(), Files.end()).size(), Runs.size());
    for (size_t Index = 0; Index < Files.size(); ++Index) {
        const std::string Text = ReadFile(Files[Index]);
        for (size_t Other = 0; Other < Runs.size(); ++Other)
            EXPECT_EQ(Text.find(Runs[Other].second) != std::string::npos, Other == Index)
                << Files[Index] << ":\n"
                << Text;
    }
    for (const auto& Entry : fs::directory_iterator(Home.DataHome() / "Kestrova"))
        EXPECT_NE(Entry.path().extension(), ".bak") << Entry.path();
    DropTable("BRN");
}

INSTANTIATE_TEST_SUITE_P(LoadKinds, BadRowFileNamesTest, ::testing::ValuesIn(LoadKinds()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });
