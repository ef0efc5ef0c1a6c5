// A load that selects no column reads each named column of the source into the table's column of
// its name, in any letter case and whatever the order of either: every load kind the program
// knows (each file kind as a file and as a folder) is given a file whose header names the
// table's columns in another order, one with a column no table column is named after, which is
// read by its place and said in the log, and one whose table has a first column no name names. Each
// case runs the built KestrovaCmd and checks the table with psql.
#include "tests/app/LoadKindFiles.h"
#include "tests/app/SessionCmdFixture.h"

#include "core/app/UApp.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::WriteFile;
using THeaderNamesRows = std::vector<std::vector<std::string>>;
using THeaderNamesGrid = loadkindfiles::TGrid;

using THeaderNamesWriter = loadkindfiles::TWriter;
using THeaderNamesKind = loadkindfiles::TKind;

/// One file: its grid (first line the names), the table's rows after the load, what the log says.
struct THeaderNamesCase {
    const char* Name;
    THeaderNamesGrid Grid;
    THeaderNamesRows After;
    /// Said in the log; empty: nothing is said of a column read by its place.
    std::string Said;
    /// Whether a folder load takes the case: it reads only the columns of the table's names.
    bool ForFolder;
    /// Whether the table has a first column LEAD that no name of the file names.
    bool LeadColumn = false;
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
        // The names in the table's order, after a table column none of them names: each value
        // still goes to its own name, LEAD stays empty (a folder load refuses a file that lacks
        // a column of the table).
        {"after_a_table_column_no_name_names",
         {{"name", "nn"}, {"nm", "w"}},
         {{"nm", "w"}},
         "",
         false,
         true},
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
    for (const auto& [SourceType, Folder] : loadkindfiles::KindsOfTheProgram())
        for (const THeaderNamesKind& Kind : loadkindfiles::WritersOf(SourceType))
            for (size_t Index = 0; Index < HeaderNamesCases().size(); ++Index)
                if (!Folder || HeaderNamesCases()[Index].ForFolder)
                    Rows.push_back({Kind, Folder, Index});
    return Rows;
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
    Exec(std::string("create table {HN} (") + (Case.LeadColumn ? "LEAD varchar2(10), " : "") +
         (Rdf ? "NN varchar2(10), NAME varchar2(10), TYPE varchar2(60), SUBJECT varchar2(40))"
              : "NAME varchar2(10), NN varchar2(10))"));
    const std::string FileName = HeaderNamesRowName(Row) + "." + Kind.Ext;
    std::string Keys = "[Load]\nConvertType=" + Kind.SourceType +
                       (Row.Folder ? "SetToTable" : "ToTable") + "\nSourceType=" + Kind.SourceType +
                       (Row.Folder ? "Set" : "") + "\nDestType=Table\n" + Kind.Keys;
    if (Row.Folder) {
        const std::string Folder = Dir.File("in");
        std::filesystem::create_directories(Folder);
        loadkindfiles::WriteGrid(Kind, Folder + "/" + FileName, Case.Grid);
        Keys += "DataFolder=" + Folder + "\nFilter=*." + Kind.Ext + "\n";
    } else {
        loadkindfiles::WriteGrid(Kind, Dir.File(FileName), Case.Grid);
        Keys += "SourceStoreType=File\nSourceFile=" + Dir.File(FileName) + "\n";
    }
    const std::string Session = Keys + "DestSchema=" + Db().User + "\nDestTable=" + Sql("{HN}") +
                                "\nLoadType=0\nSaveTo=Database Table\nDestFields=" +
                                (Case.LeadColumn ? "LEAD#VARCHAR2(10)##|" : "") +
                                (Rdf ? "NN#VARCHAR2(10)##|NAME#VARCHAR2(10)##|TYPE#VARCHAR2(60)##|"
                                       "SUBJECT#VARCHAR2(40)##"
                                     : "NAME#VARCHAR2(10)##|NN#VARCHAR2(10)##") +
                                "\nErrorsToAllow=0\n";
    const std::string File = Dir.File("load.ldr");
    WriteFile(File, Session);
    AddLogonSections(File);
    std::string Log;
    // Each kind's first case by the program as a user starts it, the others by its command line
    // in a forked child (a program start costs more than such a load).
    EXPECT_EQ(Row.Case == 0 ? RunCmd(File, &Log) : RunCmdForked(File, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Rows("select NAME, NN from {HN}"), Case.After) << Log;
    if (Case.LeadColumn)
        EXPECT_EQ(Rows("select count(*) from {HN} where LEAD is null"), THeaderNamesRows{{"1"}})
            << Log;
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
    for (const auto& [SourceType, Folder] : loadkindfiles::KindsOfTheProgram())
        EXPECT_FALSE(loadkindfiles::WritersOf(SourceType).empty())
            << SourceType << (Folder ? " (folder)" : "") << " has no writer in this test";
}

} // namespace
