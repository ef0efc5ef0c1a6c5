// Folders of files loaded into one table through KestrovaCmd: each file is read by its own column
// names, whatever the file before it held; a file that cannot give the destination's columns, or
// cannot be read at all, fails alone and names what is wrong.
#include "tests/app/SessionCmdFixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

bool Holds(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

/// One file of a folder: its column names and rows, written in the case's format.
struct TFolderFile {
    std::string Name; // without extension, may hold a sub-folder
    Lines Columns;
    TRows Rows;
};

/// The formats a folder load reads, each with what its session names and how a file is written.
struct TFormat {
    std::string Ext;
    std::string Keys; // ConvertType and the source's own keys
    /// Whether a record may leave out a member: the folder then holds a file of no records too.
    bool MembersOptional;
};

const TFormat FolderLoadsCsv{
    "csv",
    "ConvertType=CsvSetToTable\nSourceType=CsvSet\nSourceEncodingName=utf8\n"
    "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n",
    false};
const TFormat Json{"json",
                   "ConvertType=JsonSetToTable\nSourceType=JsonSet\nSourceEncodingName=utf8\n"
                   "DataItem={}|data\nSublevel=1\n",
                   true};
const TFormat Xml{"xml",
                  "ConvertType=XmlSetToTable\nSourceType=XmlSet\nSourceEncodingName=utf8\n"
                  "DataItem=<rows>|<row>\nSublevel=1\n",
                  true};
const TFormat Xlsx{"xlsx", "ConvertType=ExcelSetToTable\nSourceType=ExcelSet\nSheet=S\nHeader=1\n",
                   false};

std::string JsonText(const std::string& Text) {
    std::string Quoted = "\"";
    for (const char C : Text)
        Quoted += C == '"' || C == '\\' ? std::string("\\") + C : std::string(1, C);
    return Quoted + "\"";
}

/// The file's text in the format (the spreadsheet is written by openpyxl from a JSON form).
void WriteFolderFile(const TFormat& Format, const std::string& Path, const TFolderFile& File) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    if (Format.Ext == "csv") {
        std::string Text;
        for (size_t Index = 0; Index < File.Columns.size(); ++Index)
            Text += (Index ? "," : "") + File.Columns[Index];
        Text += "\n";
        for (const auto& Row : File.Rows) {
            for (size_t Index = 0; Index < Row.size(); ++Index)
                Text += (Index ? "," : "") + Row[Index];
            Text += "\n";
        }
        WriteFile(Path, Text);
    } else if (Format.Ext == "json") {
        std::string Text = "{\"data\":[";
        for (size_t RowIndex = 0; RowIndex < File.Rows.size(); ++RowIndex) {
            Text += RowIndex ? ",{" : "{";
            for (size_t Index = 0; Index < File.Columns.size(); ++Index)
                Text += (Index ? "," : "") + JsonText(File.Columns[Index]) + ":" +
                        JsonText(File.Rows[RowIndex][Index]);
            Text += "}";
        }
        WriteFile(Path, Text + "]}\n");
    } else if (Format.Ext == "xml") {
        std::string Text = "<?xml version=\"1.0\"?>\n<rows>\n";
        for (const auto& Row : File.Rows) {
            Text += "<row>";
            for (size_t Index = 0; Index < File.Columns.size(); ++Index)
                Text +=
                    "<" + File.Columns[Index] + ">" + Row[Index] + "</" + File.Columns[Index] + ">";
            Text += "</row>\n";
        }
        WriteFile(Path, Text + "</rows>\n");
    } else {
        std::string Sheet = "[[";
        for (size_t Index = 0; Index < File.Columns.size(); ++Index)
            Sheet += (Index ? "," : "") + JsonText(File.Columns[Index]);
        Sheet += "]";
        for (const auto& Row : File.Rows) {
            Sheet += ",[";
            for (size_t Index = 0; Index < Row.size(); ++Index)
                Sheet += (Index ? "," : "") + JsonText(Row[Index]);
            Sheet += "]";
        }
        Sheet += "]";
        WriteFile(Path + ".json", Sheet);
        int Exit = -1;
        testsupport::RunCommand("/usr/bin/python3 -c 'import json,sys,openpyxl\n"
                                "b=openpyxl.Workbook();s=b.active;s.title=\"S\"\n"
                                "for r in json.load(open(sys.argv[1])): s.append(r)\n"
                                "b.save(sys.argv[2])' " +
                                    Path + ".json " + Path + " 2>&1",
                                &Exit);
        std::filesystem::remove(Path + ".json");
        ASSERT_EQ(Exit, 0) << "openpyxl could not write " << Path;
    }
}

class FolderLoadTest : public sessioncmd::SessionCmdTest {
protected:
    /// The session of a folder load into {T}(ID, NAME, SOURCE_FILE), the file's path below the
    /// folder going into SOURCE_FILE.
    std::string FolderSession(const TFormat& Format, const std::string& Folder,
                              const std::string& Extra = "") {
        return "[Load]\n" + Format.Keys + "DestType=Table\nDataFolder=" + Folder +
               "\nRecursive=1\nFilter=*." + Format.Ext + "\nFileNameAsColumn=1\n" + Extra +
               "DestSchema=" + Db().User + "\nDestTable=" + Sql("{T}") +
               "\nLoadType=0\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##|"
               "SOURCE_FILE#VARCHAR2(60)##\nErrorsToAllow=0\n";
    }

    int Run(const std::string& Text, std::string* Log) {
        const std::string File = Dir.File("load.ldm");
        // Each run's own log.
        std::filesystem::remove(File + ".log");
        WriteFile(File, Text);
        AddLogonSections(File);
        return RunCmd(File, Log);
    }

    void MakeTable() {
        DropTable("T");
        Exec("create table {T} (ID number(10), NAME varchar2(20), SOURCE_FILE varchar2(60))");
    }

    TRows Loaded() { return Rows("select ID, NAME, SOURCE_FILE from {T} order by ID"); }
};

TEST_F(FolderLoadTest, EachFileIsReadByItsOwnColumnNames) {
    // The first file lacks NAME; later files have it in other places, with a column more; one
    // file shares no column with the table; one sits in a sub-folder under a name seen before.
    const std::vector<TFolderFile> Files = {
        {"a", {"id"}, {{"1"}}},
        {"b", {"id", "name"}, {{"2", "two"}}},
        {"c", {"name", "extra", "id"}, {{"three", "x", "3"}, {"four", "y", "4"}}},
        {"d", {"x", "y"}, {{"10", "20"}}},
        {"sub/deeper/b", {"name", "id"}, {{"five", "5"}}},
    };
    struct TCase {
        const TFormat* Format;
        std::string Saved; // a saved selection, or none
    };
    const TCase Cases[] = {
        {&FolderLoadsCsv, ""},
        {&FolderLoadsCsv, "Columns=1|2|3\nSelectedColumnNames=ID|NAME|FileName\n"},
        {&Json, ""},
        {&Json, "Columns=1|2|3\nSelectedColumnNames=id|name|FileName\n"},
        {&Xml, ""},
        {&Xlsx, ""}};
    for (const TCase& Case : Cases) {
        const TFormat& Format = *Case.Format;
        SCOPED_TRACE(Format.Ext + " " + Case.Saved);
        const std::string In = Dir.File("in-" + Format.Ext);
        std::filesystem::remove_all(In);
        for (const auto& File : Files)
            WriteFolderFile(Format, In + "/" + File.Name + "." + Format.Ext, File);
        // A file of no records at all.
        if (Format.Ext == "json")
            WriteFile(In + "/0.json", "{\"data\":[]}\n");
        if (Format.Ext == "xml")
            WriteFile(In + "/0.xml", "<?xml version=\"1.0\"?>\n<rows>\n</rows>\n");
        MakeTable();
        std::string Log;
        const int Exit = Run(FolderSession(Format, In, Case.Saved), &Log);
        EXPECT_EQ(Exit, ExitItemsFailed) << Log;
        const std::string Ext = "." + Format.Ext;
        TRows Expected;
        Expected.push_back({"2", "two", "b" + Ext});
        Expected.push_back({"3", "three", "c" + Ext});
        Expected.push_back({"4", "four", "c" + Ext});
        Expected.push_back({"5", "five", "sub/deeper/b" + Ext});
        EXPECT_EQ(Loaded(), Expected) << Log;
        // The spreadsheet's source names its sheet after the file.
        const std::string Sheet = Format.Ext == "xlsx" ? " sheet: S" : "";
        EXPECT_TRUE(Holds(Log, "The file " + In + "/d" + Ext + Sheet +
                                   " shares no column with the destination: it has the "
                                   "columns x, y;"))
            << Log;
        // A member no record holds is never read: the file is refused as a text file is.
        // Named as the destination or the saved selection names it.
        const std::string Lacks = "The file " + In + "/a" + Ext + Sheet + " has no column ";
        EXPECT_TRUE(Holds(Log, Lacks + "NAME (it has the columns id)") ||
                    Holds(Log, Lacks + "name (it has the columns id)"))
            << Log;
        if (Format.MembersOptional && Format.Ext == "json") {
            EXPECT_TRUE(Holds(Log, "The file " + In + "/0" + Ext +
                                       " shares no column with the destination: it has no "
                                       "column;"))
                << Log;
        }
        // A later file's column the first file has not is named, not dropped unsaid; one the
        // first file has is named before the run.
        EXPECT_TRUE(Holds(Log, "The file " + In + "/c" + Ext + Sheet +
                                   " has columns the first file has not; they are not loaded: "
                                   "extra."))
            << Log;
        EXPECT_FALSE(Holds(Log, "/b" + Ext + Sheet + " has columns the first file has not")) << Log;
        // The file of no records too, where the format has one.
        EXPECT_TRUE(Holds(Log, Format.MembersOptional ? "Failed 3 files" : "Failed 2 files"))
            << Log;
    }
}

TEST_F(FolderLoadTest, ADamagedFirstFileFailsAloneAndTheFilesAfterItLoad) {
    struct TCase {
        const TFormat* Format;
        std::string Damaged;
    };
    std::string HalfWorkbook;
    {
        const std::string Whole = Dir.File("whole.xlsx");
        WriteFolderFile(Xlsx, Whole, {"w", {"id", "name"}, {{"9", "nine"}}});
        const std::string Bytes = testsupport::ReadFile(Whole);
        HalfWorkbook = Bytes.substr(0, Bytes.size() / 2);
    }
    const TCase Cases[] = {
        {&Json, "{\"data\":[{\"id\":\"7\",\"name\":\"sev"},
        {&Xml, "<?xml version=\"1.0\"?>\n<rows><row><id>7</id><name>seven</row></rows>\n"},
        {&Xlsx, HalfWorkbook},
    };
    for (const TCase& Case : Cases) {
        const TFormat& Format = *Case.Format;
        SCOPED_TRACE(Format.Ext);
        const std::string In = Dir.File("damaged-" + Format.Ext);
        const std::string Ext = "." + Format.Ext;
        std::filesystem::create_directories(In);
        WriteFile(In + "/0" + Ext, Case.Damaged);
        WriteFolderFile(Format, In + "/b" + Ext, {"b", {"id", "name"}, {{"2", "two"}}});
        WriteFolderFile(Format, In + "/c" + Ext, {"c", {"name", "id"}, {{"three", "3"}}});
        MakeTable();
        std::string Log;
        const int Exit = Run(FolderSession(Format, In), &Log);
        EXPECT_EQ(Exit, ExitItemsFailed) << Log;
        EXPECT_EQ(Loaded(), (TRows{{"2", "two", "b" + Ext}, {"3", "three", "c" + Ext}})) << Log;
        EXPECT_TRUE(Holds(Log, "Item 1 of 3 (" + In + "/0" + Ext + ")")) << Log;
        EXPECT_TRUE(Holds(Log, "Succeeded 2 files")) << Log;
        EXPECT_TRUE(Holds(Log, "Failed 1 files")) << Log;
    }
}

TEST_F(FolderLoadTest, EverySheetIsReadByItsOwnHeaderAndTheRunNamesTheSheets) {
    // Sheets whose columns stand in other places, share none with the table, are hidden (also
    // "very hidden", which only a program shows again: read as every other sheet, and named so)
    // or hold nothing; a sheet's row that is rejected is named by its sheet.
    const std::string In = Dir.File("sheets");
    std::filesystem::create_directories(In);
    const std::string Book = In + "/book.xlsx";
    WriteFile(Dir.File("book.json"),
              R"([["First", "", [["ID", "NAME"], ["1", "one"]]],
                  ["Turned", "", [["NAME", "EXTRA", "ID"], ["two", "x", "2"], ["three", "y", "3"]]],
                  ["Other", "", [["X", "Y"], ["10", "20"]]],
                  ["Kept", "hidden", [["ID", "NAME"], ["99", "hidden"]]],
                  ["Deep", "veryHidden", [["ID", "NAME"], ["98", "very hidden"]]],
                  ["Blank", "", []],
                  ["Bad", "", [["ID", "NAME"], ["four", "4"]]]])");
    int Exit = -1;
    testsupport::RunCommand("/usr/bin/python3 -c 'import json,sys,openpyxl\n"
                            "b=openpyxl.Workbook();b.remove(b.active)\n"
                            "for n,h,rows in json.load(open(sys.argv[1])):\n"
                            " s=b.create_sheet(n)\n"
                            " s.sheet_state=h or \"visible\"\n"
                            " [s.append(r) for r in rows]\n"
                            "b.save(sys.argv[2])' " +
                                Dir.File("book.json") + " " + Book + " 2>&1",
                            &Exit);
    ASSERT_EQ(Exit, 0) << "openpyxl could not write the workbook";
    MakeTable();
    const TFormat AllSheets{
        "xlsx", "ConvertType=ExcelSetToTable\nSourceType=ExcelSet\nSheet=ALL\nHeader=1\n", false};
    std::string Log;
    EXPECT_EQ(Run(FolderSession(AllSheets, In), &Log), ExitItemsFailed) << Log;
    EXPECT_EQ(Loaded(), (TRows{{"1", "one", "book.xlsx"},
                               {"2", "two", "book.xlsx"},
                               {"3", "three", "book.xlsx"},
                               {"98", "very hidden", "book.xlsx"},
                               {"99", "hidden", "book.xlsx"}}))
        << Log;
    EXPECT_TRUE(Holds(Log, "The sheets of " + Book +
                               ": loaded First, Turned, Other, Kept (hidden), Deep (hidden), Bad; "
                               "passed over, without rows: Blank."))
        << Log;
    EXPECT_TRUE(Holds(Log, "sheet Other, row 2: the sheet has no column ID, NAME of the first "
                           "sheet First (it has X, Y)"))
        << Log;
    // The value the table refuses is named with its sheet and row.
    EXPECT_TRUE(Holds(Log, "sheet Bad, row 2")) << Log;
}

// Files of one name in several folders of one load each keep their rejected rows: every item's
// bad-row file has a name of its own, which its log line gives, and no item's rows push another's
// aside.
TEST_F(FolderLoadTest, FilesOfOneNameKeepEachTheirOwnRejectedRows) {
    const std::string In = Dir.File("same-names");
    const std::string TooLong(30, 'x');
    const std::vector<std::pair<std::string, std::string>> Files = {
        {"a", "1"}, {"s1/a", "2"}, {"s2/a", "3"}};
    for (const auto& [Name, Id] : Files)
        WriteFolderFile(FolderLoadsCsv, In + "/" + Name + ".csv",
                        {Name, {"id", "name"}, {{Id, "ok" + Id}, {Id + "0", TooLong + Id}}});
    MakeTable();
    std::string Log;
    std::string Session = FolderSession(FolderLoadsCsv, In);
    Session.replace(Session.find("ErrorsToAllow=0"), 15, "ErrorsToAllow=10");
    const int Exit = Run(Session, &Log);
    EXPECT_EQ(Exit, ExitItemsFailed) << Log;
    EXPECT_EQ(Loaded(),
              (TRows{{"1", "ok1", "a.csv"}, {"2", "ok2", "s1/a.csv"}, {"3", "ok3", "s2/a.csv"}}))
        << Log;
    const std::filesystem::path Folder = Home.DataHome() / "Kestrova";
    std::map<std::string, std::string> Kept;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        if (Entry.path().filename().string().rfind("a_bad", 0) == 0)
            Kept[Entry.path().filename().string()] = testsupport::ReadFile(Entry.path().string());
    ASSERT_EQ(Kept.size(), 3u) << Log;
    std::string AllRows;
    for (const auto& [Name, Text] : Kept) {
        SCOPED_TRACE(Name);
        // One rejected row each, under the header.
        EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 2) << Text;
        EXPECT_TRUE(Holds(Log, (Folder / Name).string())) << Log;
        AllRows += Text;
    }
    for (const auto& [Name, Id] : Files)
        EXPECT_TRUE(Holds(AllRows, TooLong + Id)) << AllRows;
}

// A hand-written session that names no column reads each file by the table's own column names,
// whatever their order in the file; a file that lacks one of them fails alone, naming it.
TEST_F(FolderLoadTest, WithoutNamedColumnsEachFileIsReadByTheTablesColumnNames) {
    const std::string In = Dir.File("unnamed");
    WriteFolderFile(FolderLoadsCsv, In + "/a.csv", {"a", {"ID"}, {{"1"}}});
    WriteFolderFile(FolderLoadsCsv, In + "/b.csv", {"b", {"ID", "NAME"}, {{"2", "two"}}});
    WriteFolderFile(FolderLoadsCsv, In + "/c.csv", {"c", {"NAME", "ID"}, {{"three", "3"}}});
    DropTable("T");
    Exec("create table {T} (ID number(10), NAME varchar2(20))");
    std::string Log;
    const int Exit = Run("[Load]\n" + FolderLoadsCsv.Keys + "DestType=Table\nDataFolder=" + In +
                             "\nFilter=*.csv\nDestSchema=" + Db().User +
                             "\nDestTable=" + Sql("{T}") + "\nLoadType=0\nErrorsToAllow=0\n",
                         &Log);
    EXPECT_EQ(Exit, ExitItemsFailed) << Log;
    EXPECT_EQ(Rows("select ID, NAME from {T} order by ID"), (TRows{{"2", "two"}, {"3", "three"}}))
        << Log;
    EXPECT_TRUE(Holds(Log, "The file " + In + "/a.csv has no column NAME")) << Log;
    EXPECT_TRUE(Holds(Log, "Succeeded 2 files")) << Log;
}

// The file-name column holds the path below the folder however the folder is written.
TEST_F(FolderLoadTest, TheFileNameColumnKeepsTheSubFolderWhateverSlashesEndTheFolder) {
    const std::string In = Dir.File("slashes");
    WriteFolderFile(FolderLoadsCsv, In + "/a.csv", {"a", {"id", "name"}, {{"1", "one"}}});
    WriteFolderFile(FolderLoadsCsv, In + "/sub/x/b.csv", {"b", {"id", "name"}, {{"2", "two"}}});
    for (const std::string Ending : {"", "/", "//", "///"}) {
        SCOPED_TRACE("DataFolder ending in \"" + Ending + "\"");
        MakeTable();
        std::string Log;
        EXPECT_EQ(Run(FolderSession(FolderLoadsCsv, In + Ending), &Log), ExitSucceeded) << Log;
        EXPECT_EQ(Loaded(), (TRows{{"1", "one", "a.csv"}, {"2", "two", "sub/x/b.csv"}})) << Log;
    }
}

} // namespace

TEST_F(FolderLoadTest, AReplaceWhoseEveryFileFailsLeavesTheTableAndSaysSo) {
    // Damaged in two ways: no file gives a row, and nothing of the destination is left to close.
    const std::string In = Dir.File("all-failed");
    std::filesystem::create_directories(In);
    WriteFile(In + "/a.json", "{\"data\":[{\"id\":\"7\",\"name\":\"sev");
    WriteFile(In + "/b.json", "{\"data\":[{\"id\":\"8\",");
    MakeTable();
    Exec("insert into {T} values (1, 'old', 'kept')");
    std::string Session = FolderSession(Json, In);
    Session.replace(Session.find("LoadType=0"), 10, "LoadType=1");
    std::string Log;
    EXPECT_EQ(Run(Session, &Log), ExitItemsFailed) << Log;
    EXPECT_EQ(Loaded(), (TRows{{"1", "old", "kept"}})) << Log;
    EXPECT_FALSE(Holds(Log, "no item has been selected")) << Log;
    EXPECT_FALSE(Holds(Log, "could not be closed")) << Log;
    EXPECT_TRUE(Holds(Log, "Failed 2 files")) << Log;
    EXPECT_TRUE(Holds(Log, "None of the 2 files was loaded.")) << Log;
}
