// A text that stands for NULL ("null", "(null)", the column's null text) is stored as NULL even
// where it is longer than its column: the source's check of the column's length had refused it
// first. A value that is no null text and too long is still refused. Every load kind of the
// program's own list is run through KestrovaCmd.
#include "tests/app/SessionCmdFixture.h"

#include "core/model/UConvertTypeOptions.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;

/// The source's records: ID and NAME.
const std::vector<std::pair<std::string, std::string>> NullTextRecords = {
    {"1", "null"}, {"2", "(null)"}, {"3", "Missing"}, {"4", "ab"}, {"5", "abc"}};

/// A one-file source kind: its file's extension, the keys that read it and its text.
struct TNullTextSourceKind {
    std::string Source; // SourceType of the one-file load
    std::string Ext;
    std::string Keys;
    std::string (*Text)();
};

std::string NullTextDelimited(char Delimiter) {
    std::string Text = std::string("ID") + Delimiter + "NAME\n";
    for (const auto& [Id, Name] : NullTextRecords)
        Text += Id + Delimiter + Name + "\n";
    return Text;
}

const std::vector<TNullTextSourceKind>& NullTextSourceKinds() {
    static const std::vector<TNullTextSourceKind> Kinds = {
        {"Csv", "csv", "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n",
         [] { return NullTextDelimited(','); }},
        {"Tsv", "tsv", "SourceDelimiter=TAB\nSourceQuotedBy=\nSourceHeader=1\n",
         [] { return NullTextDelimited('\t'); }},
        {"Txt", "txt", "SourceDelimiter=|\nSourceQuotedBy=\nSourceHeader=1\n",
         [] { return NullTextDelimited('|'); }},
        {"Json", "json", "DataItem=rows\nSublevel=1\n",
         [] {
             std::string Text = "{\"rows\": [";
             for (const auto& [Id, Name] : NullTextRecords)
                 Text += std::string(Id == "1" ? "" : ",") + "{\"ID\": " + Id + ", \"NAME\": \"" +
                         Name + "\"}";
             return Text + "]}\n";
         }},
        {"Xml", "xml", "DataItem=<rows>|<row>\nSublevel=1\n",
         [] {
             std::string Text = "<rows>";
             for (const auto& [Id, Name] : NullTextRecords)
                 Text += "<row><ID>" + Id + "</ID><NAME>" + Name + "</NAME></row>";
             return Text + "</rows>\n";
         }},
        {"Rdf", "nt",
         "RdfDataMode=S-P-O\nRdfClassType=\nColumns=1|3\nSelectedColumnNames=subject|object\n",
         [] {
             std::string Text;
             for (const auto& [Id, Name] : NullTextRecords)
                 Text += "<http://e.org/" + Id + "> <http://e.org/name> \"" + Name + "\" .\n";
             return Text;
         }},
        // Written by openpyxl from the delimited text.
        {"Excel", "xlsx", "Sheet=S\nHeader=1\n", [] { return NullTextDelimited(','); }},
    };
    return Kinds;
}

/// Each load kind of the program's list, named by its ConvertType.
std::vector<std::string> NullTextLoadKinds() {
    std::vector<std::string> Kinds;
    for (const TKindSessionFileSetting& Entry : KnownSessionFileSettings())
        if (Entry.Setting.Category == "Load")
            Kinds.push_back(Entry.ConvertType);
    return Kinds;
}

class NullTextLengthTest : public sessioncmd::SessionCmdTest,
                           public ::testing::WithParamInterface<std::string> {
protected:
    void WriteSource(const TNullTextSourceKind& Kind, const std::string& File) {
        if (Kind.Ext != "xlsx") {
            WriteFile(File, Kind.Text());
            return;
        }
        const std::string Csv = File + ".csv";
        WriteFile(Csv, Kind.Text());
        int Exit = -1;
        const std::string Said =
            testsupport::RunCommand("/usr/bin/python3 -c 'import sys,csv,openpyxl\n"
                                    "b=openpyxl.Workbook();s=b.active;s.title=\"S\"\n"
                                    "[s.append(r) for r in csv.reader(open(sys.argv[2]))]\n"
                                    "b.save(sys.argv[1])' " +
                                        ShellQuote(File) + " " + ShellQuote(Csv) + " 2>&1",
                                    &Exit);
        fs::remove(Csv);
        ASSERT_EQ(Exit, 0) << Said;
    }
};

} // namespace

TEST_P(NullTextLengthTest, ANullTextLongerThanItsColumnIsStoredAsNull) {
    const std::string ConvertType = GetParam();
    const bool Folder = ConvertType.find("SetToTable") != std::string::npos;
    const std::string Source = ConvertType.substr(0, ConvertType.find(Folder ? "SetTo" : "To"));
    const TNullTextSourceKind* Kind = nullptr;
    for (const TNullTextSourceKind& Each : NullTextSourceKinds())
        if (Each.Source == Source)
            Kind = &Each;
    ASSERT_NE(Kind, nullptr) << "a load kind this test does not know: " << ConvertType;
    DropTable("NTL");
    Exec("create table {NTL} (ID VARCHAR2(40), NAME VARCHAR2(2))");
    const std::string Data = Dir.File("in");
    fs::create_directories(Data);
    WriteSource(*Kind, Data + "/src." + Kind->Ext);
    const std::string Session = Dir.File(std::string("load") + (Folder ? ".ldm" : ".ldr"));
    WriteFile(Session, "[Load]\nConvertType=" + ConvertType + "\nSourceType=" + Source +
                           (Folder ? "Set" : "") + "\nDestType=Table\n" + Kind->Keys +
                           (Folder ? "DataFolder=" + Data + "\nFilter=*." + Kind->Ext + "\n"
                                   : "SourceStoreType=File\nSourceFile=" + Data + "/src." +
                                         Kind->Ext + "\n") +
                           "DestSchema=" + Db().User + "\nDestTable=" + Sql("{NTL}") +
                           "\nDestFields=ID###|NAME###missing\nLoadType=0\nSaveTo=Database "
                           "Table\nErrorsToAllow=10\n");
    AddLogonSections(Session);
    std::string Log;
    // The one value too long for NAME is refused.
    EXPECT_EQ(RunCmd(Session, &Log), 2) << Log;
    EXPECT_EQ(Value("select count(*) from {NTL}"), "4") << Log;
    EXPECT_EQ(Value("select count(*) from {NTL} where NAME is null"), "3") << Log;
    EXPECT_EQ(Value("select count(*) from {NTL} where NAME = 'ab'"), "1") << Log;
    EXPECT_NE(Log.find("\"NAME\""), std::string::npos) << Log;
    DropTable("NTL");
}

INSTANTIATE_TEST_SUITE_P(NullTextLoadKinds, NullTextLengthTest,
                         ::testing::ValuesIn(NullTextLoadKinds()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });
