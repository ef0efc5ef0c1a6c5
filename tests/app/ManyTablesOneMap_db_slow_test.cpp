// Guards the tasks that write many tables with one set of column settings, run by the built
// KestrovaCmd: tables whose same-named column has another type in each (a DATE, a NUMBER, a
// VARCHAR2) written into one file, each by its own type; and tables written one file each through
// one column map ("Map Columns For Similar Files"), where a table lacking a mapped column is
// refused alone and the tables after it keep the map. Every writer of the program takes part (its
// file destination types, each workbook format); each file is read back by an independent reader
// (python3's csv, json and html, ElementTree, openpyxl, xlrd), an SQL script by the server.
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/PythonPeers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// One writer: its destination type, the extension of its files and the session keys it needs.
struct TOneMapWriter {
    std::string Name;
    std::string Type;
    std::string Extension;
    std::string Keys;
};

/// Every file writer of the program, from its own lists: the file destination types, the
/// workbook type once per format it can write. A new type or format joins by itself (with keys of
/// its own below where it needs some).
std::vector<TOneMapWriter> OneMapWriters() {
    RegisterBuiltinSpreadFormats();
    const std::map<std::string, std::string> Keys = {
        {"Csv", "DestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n"},
        {"Txt", "DestDelimiter=;\nDestQuotedBy=\"\nDestHeader=1\nFileType=txt\n"},
        {"Tsv", "DestDelimiter=TAB\nDestQuotedBy=\"\nDestHeader=1\nFileType=tsv\n"},
        {"Json", "JsonFormat=Array With Name\nArrayName=rows\n"},
        {"Xml", "RootName=R\nRecordName=Row\nFieldNodeType=Child Element\n"},
        {"Sql", "DestDBType=Oracle\nDestMode=Insert\n"},
        {"Excel", "SheetName=S\nReplaceExistFile=-1\nRecordLimit=65536\n"},
    };
    std::vector<TOneMapWriter> Kinds;
    for (const std::string& Type : TKestrovaSessionObjectFactory::FileDestTypes()) {
        const auto Found = Keys.find(Type);
        const std::string TypeKeys =
            "Encoding=utf8\n" + (Found == Keys.end() ? std::string() : Found->second);
        if (Type != "Excel") {
            std::string Extension = Type;
            for (char& Letter : Extension)
                Letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
            Kinds.push_back({Type, Type, Extension, TypeKeys});
            continue;
        }
        for (const TsSpreadFormatID Format : ListSpreadFormats(sfkWriter)) {
            const std::string Extension = DefaultSpreadFormatExtension(Format).substr(1);
            Kinds.push_back({Type + Extension, Type, Extension,
                             TypeKeys + "FileType=" +
                                 (Extension == "xls" ? "Xls (Excel)" : "Xlsx (Excel 2007)") +
                                 "\n"});
        }
    }
    return Kinds;
}

/// The rows of a written file as python3's own readers see them, one line a row, its values
/// joined by "|" (an empty cell or a null as nothing), the header row left out.
const char* const OneMapReader = R"PY(
import csv, json, sys
kind, name = sys.argv[1], sys.argv[2]
if kind in ("Csv", "Txt", "Tsv"):
    delimiter = {"Csv": ",", "Txt": ";", "Tsv": "\t"}[kind]
    rows = list(csv.reader(open(name, newline="", encoding="utf-8"), delimiter=delimiter))[1:]
elif kind == "Json":
    document = json.load(open(name, encoding="utf-8"))
    # One array, under the name given or the table's.
    rows = [list(r.values()) for r in next(iter(document.values()))]
elif kind == "Xml":
    import xml.etree.ElementTree as ET
    rows = [[f.text for f in r] for r in ET.parse(name).getroot()]
elif kind == "Html":
    rows = html_rows(name)[1:]
elif kind == "xlsx":
    import openpyxl
    book = openpyxl.load_workbook(name)
    rows = []
    for sheet in book.worksheets:
        rows += [list(r) for r in sheet.iter_rows(values_only=True)][1:]
else:
    import xlrd
    book = xlrd.open_workbook(name)
    rows = []
    for sheet in book.sheets():
        rows += [sheet.row_values(i) for i in range(1, sheet.nrows)]
def text(v):
    if v is None:
        return ""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)
for r in rows:
    print("|".join(text(v) for v in r))
)PY";

class ManyTablesOneMapTest : public sessioncmd::SessionCmdTest,
                             public ::testing::WithParamInterface<TOneMapWriter> {
protected:
    void SetUp() override {
        SessionCmdTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!testsupport::PythonFinds({"openpyxl", "xlrd"}))
            KESTROVA_SKIP_OR_FAIL_IN_CI("python3-openpyxl and python3-xlrd are needed to read the "
                                        "workbooks back");
    }

    /// The rows of the written file: a script run into the stand-in and read back by the server,
    /// any other file read by python3.
    std::vector<std::string> WrittenRows(const TOneMapWriter& Writer, const std::string& File,
                                         const std::string& Table) {
        if (Writer.Type == "Sql") {
            std::string Log;
            const std::string LogFile = File + ".run.log";
            int Exit = -1;
            testsupport::RunCommand(
                ShellQuote(KESTROVA_CMD_PROGRAM) + " " + ShellQuote("sql=" + File) + " " +
                    ShellQuote("logfile=" + LogFile) + " oracle_username=" + Db().User +
                    " oracle_password=" + ShellQuote(Db().Password) +
                    " oracle_database=" + ShellQuote(Db().ServerText()) + " 2>/dev/null",
                &Exit);
            EXPECT_EQ(Exit, 0) << testsupport::ReadFile(LogFile);
            std::vector<std::string> Found;
            for (const auto& Row : Rows("select * from {" + Table + "} order by 1")) {
                std::string Line;
                for (size_t Index = 0; Index < Row.size(); ++Index)
                    Line += (Index ? "|" : "") + (Row[Index] == "<null>" ? "" : Row[Index]);
                Found.push_back(Line);
            }
            return Found;
        }
        const std::string Kind = Writer.Type == "Excel" ? Writer.Extension : Writer.Type;
        const std::string Out = testsupport::RunCommand(
            "/usr/bin/python3 -c " +
            ShellQuote(std::string(testsupport::PythonHtmlRows) + OneMapReader) + " " + Kind + " " +
            ShellQuote(File) + " 2>&1");
        std::vector<std::string> Found;
        std::istringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);)
            Found.push_back(Line);
        return Found;
    }

    std::string Run(const std::string& Name, const std::string& Text, std::string* Log, int* Exit) {
        const std::string File = Dir.File(Name);
        testsupport::WriteFile(File, Text);
        AddLogonSections(File);
        *Exit = RunCmd(File, Log);
        return File;
    }
};

void PrintTo(const TOneMapWriter& Writer, std::ostream* Out) {
    *Out << Writer.Name;
}

std::string OneMapRowName(const ::testing::TestParamInfo<TOneMapWriter>& Info) {
    return testsupport::CaseName(Info.param.Name);
}

// The first table's column type decided how a later table's column of the same name was written:
// after a DATE column, a NUMBER 20190315 was written as the day 15/03/2019 and a VARCHAR2
// '03/04/2019' as 04/03/2019; after a VARCHAR2 column, a DATE was written as it is read, not in
// the column's date format. Each table is now written by its own column's type, as a script and a
// file per table always were: the date format for the DATE, the numbers and texts as they are.
TEST_P(ManyTablesOneMapTest, TablesIntoOneFileWriteEachColumnByItsOwnTableType) {
    const TOneMapWriter& Writer = GetParam();
    for (const char* Table : {"TXT", "DAY", "NUM", "SCRIPT"})
        DropTable(Table);
    Exec("create table {TXT} (ID number(10), D varchar2(40))");
    Exec("insert into {TXT} values (4, '03/04/2019')");
    Exec("insert into {TXT} values (5, '2019-03-15 13:45:59')");
    Exec("create table {DAY} (ID number(10), D date)");
    Exec("insert into {DAY} values (1, to_date('2019-03-15 13:45:59', 'yyyy-mm-dd hh24:mi:ss'))");
    Exec("create table {NUM} (ID number(10), D number(10))");
    Exec("insert into {NUM} values (2, 20190315)");
    Exec("insert into {NUM} values (3, 0)");
    // The script's rows go into one table whose column takes each kind as text.
    Exec("create table {SCRIPT} (ID number(10), D varchar2(40))");
    const std::string Out = Dir.File("similar." + Writer.Extension);
    // A text column first (its date format ignored) and a date column before a number column.
    std::string Log;
    int Exit = -1;
    Run("similar.uls",
        "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\nDestType=" + Writer.Type +
            "\nSourceSchema=" + Db().User + "\nSelectedItems=" + Sql("{TXT}") + "," + Sql("{DAY}") +
            "," + Sql("{NUM}") + "\nDestFile=" + Out + "\n" + Writer.Keys +
            "DestSchema=" + Db().User + "\nDestTable=" + Sql("{SCRIPT}") +
            "\nFields=ID###|D##dd/mm/yyyy hh24:mi#\n",
        &Log, &Exit);
    EXPECT_EQ(Exit, ExitSucceeded) << Log;
    std::vector<std::string> Expected = {"4|03/04/2019", "5|2019-03-15 13:45:59",
                                         "1|15/03/2019 13:45", "2|20190315", "3|0"};
    // A script writes a date as a date, whatever the date format: the server stores its own text.
    if (Writer.Type == "Sql")
        Expected = {"1|2019-03-15 13:45:59", "2|20190315", "3|0", "4|03/04/2019",
                    "5|2019-03-15 13:45:59"};
    EXPECT_EQ(WrittenRows(Writer, Out, "SCRIPT"), Expected) << Log;
}

// A table holding only some of the map's columns wrote its values under the map's first names
// (MID's NOTE under BODY) and counted as succeeded, and every table after it read only that
// table's columns (DOC2's BODY and DT lost). Each table is now read by the map's names: one that
// lacks a mapped column is refused alone, naming the table and the columns, and the tables after
// it are written with the map's names and settings.
TEST_P(ManyTablesOneMapTest, AMapForSimilarTablesRefusesATableLackingAColumnAlone) {
    const TOneMapWriter& Writer = GetParam();
    for (const char* Table : {"DOC", "MID", "DOC2"})
        DropTable(Table);
    Exec("create table {DOC} (ID number(10), BODY clob, DT date, NOTE varchar2(20))");
    Exec("insert into {DOC} values (1, 'a:x b', to_date('2020-01-02 03:04:05', "
         "'yyyy-mm-dd hh24:mi:ss'), 'doc')");
    Exec("create table {MID} (ID number(10), NOTE varchar2(20))");
    Exec("insert into {MID} values (7, 'mid')");
    Exec("create table {DOC2} (NOTE varchar2(20), DT date, BODY clob, ID number(10))");
    Exec("insert into {DOC2} values ('doc2', to_date('2021-05-06 07:08:09', "
         "'yyyy-mm-dd hh24:mi:ss'), 'c d', 2)");
    const std::string Folder = Dir.File("mapped");
    std::filesystem::create_directories(Folder);
    std::string Log;
    int Exit = -1;
    Run("mapped.ula",
        "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=" +
            Writer.Type + "Set\nSourceSchema=" + Db().User + "\nSelectedItems=" + Sql("{DOC}") +
            "," + Sql("{MID}") + "," + Sql("{DOC2}") + "\nDestFolder=" + Folder + "\n" +
            Writer.Keys + (Writer.Type == "Excel" ? "StoreType=1 Table 1 File\n" : "") +
            "DestSchema=" + Db().User +
            "\nColumns=1|2|3|4\nSelectedColumnNames=ID|BODY|DT|NOTE\nMapColumns=1\n"
            "Fields=ID###|BODY###|DT##yyyy-mm-dd hh24:mi:ss#|NOTE###\n",
        &Log, &Exit);
    EXPECT_EQ(Exit, ExitItemsFailed) << Log;
    EXPECT_NE(Log.find("The table " + Sql("{MID}") +
                       " has no column BODY, DT of the column map (Map Columns For Similar "
                       "Files); it has the columns ID, NOTE. It is not written."),
              std::string::npos)
        << Log;
    EXPECT_NE(Log.find("Succeeded 2 tables"), std::string::npos) << Log;
    EXPECT_NE(Log.find("Failed 1 tables"), std::string::npos) << Log;
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<std::string>{Sql("{DOC2}") + "." + Writer.Extension,
                                               Sql("{DOC}") + "." + Writer.Extension}))
        << Log;
    if (Writer.Type == "Sql") {
        // Each script writes into the table of its own name: run it back into an empty copy.
        for (const char* Table : {"DOC", "DOC2"})
            Exec("delete from {" + std::string(Table) + "}");
        EXPECT_EQ(WrittenRows(Writer, Folder + "/" + Sql("{DOC2}") + ".sql", "DOC2"),
                  (std::vector<std::string>{"doc2|2021-05-06 07:08:09|c d|2"}))
            << Log;
        return;
    }
    EXPECT_EQ(WrittenRows(Writer, Folder + "/" + Sql("{DOC}") + "." + Writer.Extension, "DOC"),
              (std::vector<std::string>{"1|a:x b|2020-01-02 03:04:05|doc"}))
        << Log;
    EXPECT_EQ(WrittenRows(Writer, Folder + "/" + Sql("{DOC2}") + "." + Writer.Extension, "DOC2"),
              (std::vector<std::string>{"2|c d|2021-05-06 07:08:09|doc2"}))
        << Log;
}

INSTANTIATE_TEST_SUITE_P(Writers, ManyTablesOneMapTest, ::testing::ValuesIn(OneMapWriters()),
                         OneMapRowName);

} // namespace
