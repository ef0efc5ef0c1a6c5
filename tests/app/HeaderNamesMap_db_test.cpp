// A load that selects no column reads each named column of the source into the table's column of
// its name, in any letter case and whatever the order of either: every load kind the program
// knows (each file kind as a file and as a folder) is given a file whose header names the
// table's columns in another order, and one with a column no table column is named after, which
// is read by its place and said in the log. Each case runs the built KestrovaCmd and checks the
// table with psql.
#include "tests/app/SessionCmdFixture.h"

#include "core/app/UApp.h"
#include "core/model/UConvertTypeOptions.h"
#include "spreadsheet/model/Workbook.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::WriteFile;
using THeaderNamesRows = std::vector<std::vector<std::string>>;
using THeaderNamesGrid = std::vector<std::vector<std::string>>;

enum class THeaderNamesWriter { Delimited, Json, Xml, Xlsx, Xls, Rdf };

/// A file kind of the program and how this test writes its files and names it in a session.
struct THeaderNamesKind {
    std::string SourceType;
    std::string Ext;
    THeaderNamesWriter Writer;
    std::string Keys;
};

/// The test's way of writing each file kind the program loads; a kind the program gains fails
/// HeaderNamesKinds.EveryLoadKindOfTheProgramIsWritten until it is given here.
std::vector<THeaderNamesKind> HeaderNamesWritersOf(const std::string& SourceType) {
    const std::string Text = "SourceEncodingName=utf8\nSourceQuotedBy=\"\nSourceHeader=1\n";
    if (SourceType == "Csv" || SourceType == "Txt")
        return {{SourceType, SourceType == "Csv" ? "csv" : "txt", THeaderNamesWriter::Delimited,
                 Text + "SourceDelimiter=,\n"}};
    if (SourceType == "Tsv")
        return {{SourceType, "tsv", THeaderNamesWriter::Delimited, Text + "SourceDelimiter=TAB\n"}};
    if (SourceType == "Json")
        return {{SourceType, "json", THeaderNamesWriter::Json,
                 "SourceEncodingName=utf8\nDataItem={}|data\nSublevel=1\n"}};
    if (SourceType == "Xml")
        return {{SourceType, "xml", THeaderNamesWriter::Xml,
                 "SourceEncodingName=utf8\nDataItem=<rows>|<row>\nSublevel=1\n"}};
    if (SourceType == "Excel")
        return {{SourceType, "xlsx", THeaderNamesWriter::Xlsx, "Sheet=S\nHeader=1\n"},
                {SourceType, "xls", THeaderNamesWriter::Xls, "Sheet=S\nHeader=1\n"}};
    if (SourceType == "Rdf")
        return {{SourceType, "nt", THeaderNamesWriter::Rdf,
                 "RdfDataMode=Relational\nRdfClassType=http://e.org/Row\n"}};
    return {};
}

/// Every "<kind>ToTable" load the program knows, single file or folder.
std::vector<std::pair<std::string, bool>> HeaderNamesKindsOfTheProgram() {
    std::vector<std::pair<std::string, bool>> Kinds;
    for (const TKindSessionFileSetting& Entry : KnownSessionFileSettings()) {
        const std::string& Type = Entry.ConvertType;
        const size_t To = Type.rfind("ToTable");
        if (To == std::string::npos || To + 7 != Type.size())
            continue;
        std::string Source = Type.substr(0, To);
        const bool Folder = Source.size() > 3 && Source.compare(Source.size() - 3, 3, "Set") == 0;
        if (Folder)
            Source.erase(Source.size() - 3);
        Kinds.emplace_back(Source, Folder);
    }
    return Kinds;
}

/// One file: its grid (first line the names), the table's rows after the load, what the log says.
struct THeaderNamesCase {
    const char* Name;
    THeaderNamesGrid Grid;
    THeaderNamesRows After;
    /// Said in the log; empty: nothing is said of a column read by its place.
    std::string Said;
    /// Whether a folder load takes the case: it reads only the columns of the table's names.
    bool ForFolder;
};

const std::vector<THeaderNamesCase>& HeaderNamesCases() {
    static const std::vector<THeaderNamesCase> List = {
        {"other_order", {{"nn", "name"}, {"w", "nm"}}, {{"nm", "w"}}, "", true},
        {"other_order_and_case", {{"Nn", "NAME"}, {"w", "nm"}}, {{"nm", "w"}}, "", true},
        // OTHER names no column: it takes the place NN's name leaves, and the log says so.
        {"a_name_no_column_has",
         {{"nn", "other"}, {"w", "o"}},
         {{"o", "w"}},
         "has a column \"other\" that names no column of the destination",
         false},
    };
    return List;
}

struct THeaderNamesRow {
    THeaderNamesKind Kind;
    bool Folder;
    size_t Case;
};

std::vector<THeaderNamesRow> HeaderNamesAllRows() {
    std::vector<THeaderNamesRow> Rows;
    for (const auto& [SourceType, Folder] : HeaderNamesKindsOfTheProgram())
        for (const THeaderNamesKind& Kind : HeaderNamesWritersOf(SourceType))
            for (size_t Index = 0; Index < HeaderNamesCases().size(); ++Index)
                if (!Folder || HeaderNamesCases()[Index].ForFolder)
                    Rows.push_back({Kind, Folder, Index});
    return Rows;
}

std::string HeaderNamesJsonText(const std::string& Text) {
    std::string Quoted = "\"";
    for (const char C : Text)
        Quoted += C == '"' || C == '\\' ? std::string("\\") + C : std::string(1, C);
    return Quoted + "\"";
}

/// The bytes of a text file of the grid in the kind's form.
std::string HeaderNamesTextOf(const THeaderNamesKind& Kind, const THeaderNamesGrid& Grid) {
    const std::vector<std::string>& Names = Grid.front();
    std::string Text;
    switch (Kind.Writer) {
    case THeaderNamesWriter::Delimited: {
        const char Delimiter = Kind.Ext == "tsv" ? '\t' : ',';
        for (const auto& Line : Grid) {
            for (size_t Index = 0; Index < Line.size(); ++Index)
                Text += (Index ? std::string(1, Delimiter) : "") + Line[Index];
            Text += "\n";
        }
        return Text;
    }
    case THeaderNamesWriter::Json:
        Text = "{\"data\":[";
        for (size_t Row = 1; Row < Grid.size(); ++Row) {
            Text += Row > 1 ? ",{" : "{";
            for (size_t Index = 0; Index < Names.size(); ++Index)
                Text += (Index ? "," : "") + HeaderNamesJsonText(Names[Index]) + ":" +
                        HeaderNamesJsonText(Grid[Row][Index]);
            Text += "}";
        }
        return Text + "]}\n";
    case THeaderNamesWriter::Xml:
        Text = "<?xml version=\"1.0\"?>\n<rows>\n";
        for (size_t Row = 1; Row < Grid.size(); ++Row) {
            Text += "<row>";
            for (size_t Index = 0; Index < Names.size(); ++Index)
                Text += "<" + Names[Index] + ">" + Grid[Row][Index] + "</" + Names[Index] + ">";
            Text += "</row>\n";
        }
        return Text + "</rows>\n";
    case THeaderNamesWriter::Rdf:
        for (size_t Row = 1; Row < Grid.size(); ++Row) {
            const std::string Subject = "<http://e.org/r" + std::to_string(Row) + ">";
            Text += Subject +
                    " <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e.org/Row> .\n";
            for (size_t Index = 0; Index < Names.size(); ++Index)
                Text += Subject + " <http://e.org/" + Names[Index] + "> " +
                        HeaderNamesJsonText(Grid[Row][Index]) + " .\n";
        }
        return Text;
    default:
        return Text;
    }
}

void HeaderNamesWriteGrid(const THeaderNamesKind& Kind, const std::string& Path,
                          const THeaderNamesGrid& Grid) {
    if (Kind.Writer != THeaderNamesWriter::Xlsx && Kind.Writer != THeaderNamesWriter::Xls) {
        WriteFile(Path, HeaderNamesTextOf(Kind, Grid));
        return;
    }
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    for (size_t Row = 0; Row < Grid.size(); ++Row)
        for (size_t Col = 0; Col < Grid[Row].size(); ++Col)
            Sheet->WriteText(static_cast<uint32_t>(Row), static_cast<uint32_t>(Col),
                             Grid[Row][Col]);
    Book.WriteToFile(Path, Kind.Writer == THeaderNamesWriter::Xlsx ? sfidOOXML : sfidBIFF8,
                     /*AOverwriteExisting=*/true);
}

std::string HeaderNamesRowName(const THeaderNamesRow& Row) {
    std::string Name = Row.Kind.SourceType + "_" + Row.Kind.Ext + "_" +
                       (Row.Folder ? "folder" : "file") + "_" + HeaderNamesCases()[Row.Case].Name;
    for (char& C : Name)
        if (!std::isalnum(static_cast<unsigned char>(C)))
            C = '_';
    return Name;
}

void PrintTo(const THeaderNamesRow& Row, std::ostream* Out) {
    *Out << HeaderNamesRowName(Row);
}

class HeaderNamesMapTest : public sessioncmd::SessionCmdTest,
                           public ::testing::WithParamInterface<THeaderNamesRow> {};

TEST_P(HeaderNamesMapTest, ReadsEachNamedColumnIntoTheTableColumnOfItsName) {
    const THeaderNamesRow& Row = GetParam();
    const THeaderNamesCase& Case = HeaderNamesCases()[Row.Case];
    const THeaderNamesKind& Kind = Row.Kind;
    const bool Rdf = Kind.Writer == THeaderNamesWriter::Rdf;
    DropTable("HN");
    // A graph's rows name their subject and class in columns of their own, which it gives in
    // the order of their names: the table takes them in another.
    Exec(std::string("create table {HN} (") +
         (Rdf ? "NN varchar2(10), NAME varchar2(10), TYPE varchar2(60), SUBJECT varchar2(40))"
              : "NAME varchar2(10), NN varchar2(10))"));
    const std::string FileName = HeaderNamesRowName(Row) + "." + Kind.Ext;
    std::string Keys = "[Load]\nConvertType=" + Kind.SourceType +
                       (Row.Folder ? "SetToTable" : "ToTable") + "\nSourceType=" + Kind.SourceType +
                       (Row.Folder ? "Set" : "") + "\nDestType=Table\n" + Kind.Keys;
    if (Row.Folder) {
        const std::string Folder = Dir.File("in");
        std::filesystem::create_directories(Folder);
        HeaderNamesWriteGrid(Kind, Folder + "/" + FileName, Case.Grid);
        Keys += "DataFolder=" + Folder + "\nFilter=*." + Kind.Ext + "\n";
    } else {
        HeaderNamesWriteGrid(Kind, Dir.File(FileName), Case.Grid);
        Keys += "SourceStoreType=File\nSourceFile=" + Dir.File(FileName) + "\n";
    }
    const std::string Session = Keys + "DestSchema=" + Db().User + "\nDestTable=" + Sql("{HN}") +
                                "\nLoadType=0\nSaveTo=Database Table\nDestFields=" +
                                (Rdf ? "NN#VARCHAR2(10)##|NAME#VARCHAR2(10)##|TYPE#VARCHAR2(60)##|"
                                       "SUBJECT#VARCHAR2(40)##"
                                     : "NAME#VARCHAR2(10)##|NN#VARCHAR2(10)##") +
                                "\nErrorsToAllow=0\n";
    const std::string File = Dir.File("load.ldr");
    WriteFile(File, Session);
    AddLogonSections(File);
    std::string Log;
    EXPECT_EQ(RunCmd(File, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Rows("select NAME, NN from {HN}"), Case.After) << Log;
    if (Case.Said.empty())
        EXPECT_EQ(Log.find("names no column of the destination"), std::string::npos) << Log;
    else
        EXPECT_NE(Log.find(Case.Said), std::string::npos) << Case.Said << "\n" << Log;
}

INSTANTIATE_TEST_SUITE_P(EveryLoadKind, HeaderNamesMapTest,
                         ::testing::ValuesIn(HeaderNamesAllRows()),
                         [](const ::testing::TestParamInfo<THeaderNamesRow>& Info) {
                             return HeaderNamesRowName(Info.param);
                         });

TEST(HeaderNamesKinds, EveryLoadKindOfTheProgramIsWritten) {
    for (const auto& [SourceType, Folder] : HeaderNamesKindsOfTheProgram())
        EXPECT_FALSE(HeaderNamesWritersOf(SourceType).empty())
            << SourceType << (Folder ? " (folder)" : "") << " has no writer in this test";
}

} // namespace
