// Guards that no value decides how its neighbours are read, run by the built KestrovaCmd against
// the stand-in: every layout of a number or date text (hexadecimal, digits alone, exponent,
// boolean word, decimal comma, thousands, time of day alone, date-time with and without fraction)
// stands as the first value of a column and as a later one, beside every other layout, in every
// source kind the program reads (CSV, JSON, XML, XLSX text and number cells, XLS, a folder of
// files). Each value is either stored as the one number or instant it writes, or refused and
// counted in the log; a digits-only text never becomes hexadecimal, a number cell never anything
// but its number.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using testsupport::WriteFile;

namespace {

/// One layout of a value: its text, the one value it stands for as psql prints the column (empty:
/// none, it must be refused), the value a number or date cell of a sheet holds for it (a Python
/// expression; empty: the layout is a text in every source), and what that cell stands for where
/// it is not the text's value (a number cell in a date column is a serial day, never a year).
struct TLayout {
    const char* Name;
    const char* Text;
    const char* Stored;
    const char* Cell;
    const char* CellStored = nullptr;
};

const std::vector<TLayout>& NumberLayouts() {
    static const std::vector<TLayout> Layouts = {
        {"hexadecimal", "FF", "255", ""},
        {"digits only", "12", "12", "12"},
        {"exponent", "1e2", "100", "1e2"},
        {"boolean", "true", "1", ""},
        {"decimal comma", "2,5", "2.5", ""},
        {"thousands", "1,234,567", "1234567", ""},
        {"fraction", "0.25", "0.25", "0.25"},
        {"boolean cell", "FALSE", "0", "False"},
        // Digits grouped by blanks no layout reads.
        {"blank-grouped", "1 234,5", "", ""},
    };
    return Layouts;
}

const std::vector<TLayout>& DateLayouts() {
    static const std::vector<TLayout> Layouts = {
        {"time of day alone", "01:03:00", "", "datetime.time(1, 3)"},
        {"date-time", "2024-01-20 10:00:00", "2024-01-20 10:00:00.000",
         "datetime.datetime(2024, 1, 20, 10)"},
        {"date-time with fraction", "2024-01-20 10:00:00.250", "2024-01-20 10:00:00.250",
         "datetime.datetime(2024, 1, 20, 10, 0, 0, 250000)"},
        {"year", "1999", "1999-01-01 00:00:00.000", ""},
        {"year or serial day", "2024", "2024-01-01 00:00:00.000", "2024",
         "1905-07-16 00:00:00.000"},
        {"day", "2024-03-05", "2024-03-05 00:00:00.000", "datetime.datetime(2024, 3, 5)"},
        {"month name", "March 10, 2024", "2024-03-10 00:00:00.000", ""},
    };
    return Layouts;
}

/// One column of the table: a layout first, another after it.
struct TPairColumn {
    std::string Name;
    bool Date;
    const TLayout* First;
    const TLayout* Later;
};

std::vector<TPairColumn> PairColumns() {
    std::vector<TPairColumn> Columns;
    for (const TLayout& First : NumberLayouts())
        for (const TLayout& Later : NumberLayouts())
            Columns.push_back({"N" + std::to_string(Columns.size() + 1), false, &First, &Later});
    for (const TLayout& First : DateLayouts())
        for (const TLayout& Later : DateLayouts())
            Columns.push_back({"D" + std::to_string(Columns.size() + 1), true, &First, &Later});
    return Columns;
}

/// One value of the file: row ID holds it in its column, every other column of the row is empty.
struct TLayoutCell {
    int Id;
    size_t Column;
    const TLayout* Layout;
};

std::vector<TLayoutCell> Cells() {
    std::vector<TLayoutCell> Cells;
    const std::vector<TPairColumn> Columns = PairColumns();
    for (size_t Column = 0; Column < Columns.size(); ++Column) {
        Cells.push_back({static_cast<int>(Cells.size() + 1), Column, Columns[Column].First});
        Cells.push_back({static_cast<int>(Cells.size() + 1), Column, Columns[Column].Later});
    }
    return Cells;
}

/// A source kind: how its file is written and the session keys that read it. Typed: the layouts
/// with a cell form are numbers (or dates) of the file, not texts.
struct TSourceKind {
    const char* Name;
    const char* Ext;
    bool Typed;
    bool Folder;
    std::string Keys;
};

std::vector<TSourceKind> SourceKinds() {
    const std::string CsvKeys = "SourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
                                "SourceHeader=1\n";
    return {
        {"CSV", "csv", false, false, "ConvertType=CsvToTable\nSourceType=Csv\n" + CsvKeys},
        {"JSON", "json", true, false,
         "ConvertType=JsonToTable\nSourceType=Json\nSourceEncodingName=utf8\nDataItem=rows\n"
         "Sublevel=1\n"},
        {"XML", "xml", false, false,
         "ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<R>|<Row>\nSublevel=1\nRecordOn=\n"},
        {"XLSX text cells", "xlsx", false, false,
         "ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\n"},
        {"XLSX number cells", "xlsx", true, false,
         "ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\n"},
        {"XLS", "xls", true, false,
         "ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\n"},
        {"folder of CSV files", "csv", false, true,
         "ConvertType=CsvSetToTable\nSourceType=CsvSet\n" + CsvKeys},
    };
}

std::string PythonText(const std::string& Text) {
    return "'" + Text + "'";
}

/// What a value of the layout stands for in a source of the kind: a sheet's cell may stand for
/// another value than its text (a serial day).
std::string StoredOf(const TSourceKind& Kind, const TLayout& Layout) {
    const bool SheetCell = Kind.Typed && *Layout.Cell && std::string(Kind.Ext) != "json";
    return SheetCell && Layout.CellStored ? Layout.CellStored : Layout.Stored;
}

/// Whether the layout's value is a number or date cell of a sheet in a source of the kind (a
/// boolean cell is neither).
bool IsSheetCell(const TSourceKind& Kind, const TLayout& Layout) {
    return Kind.Typed && *Layout.Cell && std::string(Kind.Ext) != "json" &&
           std::string(Layout.Cell) != "False";
}

/// The Python expression of a cell of the row: its value, typed where the kind is.
std::string PythonCell(const TSourceKind& Kind, const TLayout& Layout) {
    if (Kind.Typed && *Layout.Cell)
        return Layout.Cell;
    return PythonText(Layout.Text);
}

/// A JSON value of a cell's Python expression.
std::string JsonNumber(const std::string& Cell) {
    return Cell == "False" ? "false" : Cell;
}

/// Writes the file of the kind with the cells, the first row FirstId; empty when its writer failed.
std::string WriteKindFile(const TSourceKind& Kind, const std::string& Path,
                          const std::vector<TLayoutCell>& Rows, int FirstId) {
    const std::vector<TPairColumn> Columns = PairColumns();
    const std::string Ext = Kind.Ext;
    if (Ext == "csv") {
        std::string Text = "ID";
        for (const TPairColumn& Column : Columns)
            Text += "," + Column.Name;
        Text += "\n";
        for (const TLayoutCell& Cell : Rows) {
            Text += std::to_string(Cell.Id + FirstId - 1);
            for (size_t Column = 0; Column < Columns.size(); ++Column)
                Text += "," + std::string(Column == Cell.Column
                                              ? "\"" + std::string(Cell.Layout->Text) + "\""
                                              : "");
            Text += "\n";
        }
        WriteFile(Path, Text);
        return Path;
    }
    if (Ext == "json") {
        std::string Text = "{\"rows\": [\n";
        for (const TLayoutCell& Cell : Rows) {
            const bool Number = Kind.Typed && *Cell.Layout->Cell && !Columns[Cell.Column].Date;
            Text += std::string(Cell.Id > 1 ? ",\n" : "") + "{\"ID\": " + std::to_string(Cell.Id);
            for (size_t Column = 0; Column < Columns.size(); ++Column)
                Text += ", \"" + Columns[Column].Name + "\": " +
                        (Column != Cell.Column ? std::string("null")
                         : Number              ? JsonNumber(Cell.Layout->Cell)
                                               : "\"" + std::string(Cell.Layout->Text) + "\"");
            Text += "}";
        }
        WriteFile(Path, Text + "\n]}\n");
        return Path;
    }
    if (Ext == "xml") {
        std::string Text = "<R>\n";
        for (const TLayoutCell& Cell : Rows) {
            Text += "<Row><ID>" + std::to_string(Cell.Id) + "</ID>";
            for (size_t Column = 0; Column < Columns.size(); ++Column)
                Text += "<" + Columns[Column].Name + ">" +
                        (Column == Cell.Column ? Cell.Layout->Text : "") + "</" +
                        Columns[Column].Name + ">";
            Text += "</Row>\n";
        }
        WriteFile(Path, Text + "</R>\n");
        return Path;
    }
    // Sheets: the rows as Python lists, written by openpyxl or xlwt.
    std::string Script = "import datetime, sys\nheader = ['ID'";
    for (const TPairColumn& Column : Columns)
        Script += ", '" + Column.Name + "'";
    Script += "]\nrows = [\n";
    for (const TLayoutCell& Cell : Rows) {
        Script += "  [" + std::to_string(Cell.Id);
        for (size_t Column = 0; Column < Columns.size(); ++Column)
            Script += ", " + (Column == Cell.Column ? PythonCell(Kind, *Cell.Layout) : "None");
        Script += "],\n";
    }
    Script += "]\n";
    if (Ext == "xlsx")
        Script += "import openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\nws.title = 'S'\n"
                  "ws.append(header)\n"
                  "for row in rows:\n"
                  "    ws.append(row)\n"
                  "    for cell in ws[ws.max_row]:\n"
                  "        if isinstance(cell.value, str):\n"
                  "            cell.data_type = 's'\n"
                  "        elif isinstance(cell.value, datetime.datetime):\n"
                  "            cell.number_format = 'yyyy-mm-dd hh:mm:ss.000'\n"
                  "        elif isinstance(cell.value, datetime.time):\n"
                  "            cell.number_format = 'hh:mm:ss'\n"
                  "wb.save(sys.argv[1])\n";
    else
        Script += "import xlwt\nwb = xlwt.Workbook()\nws = wb.add_sheet('S')\n"
                  "stamp = xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm:ss.000')\n"
                  "clock = xlwt.easyxf(num_format_str='hh:mm:ss')\n"
                  "for c, name in enumerate(header):\n"
                  "    ws.write(0, c, name)\n"
                  "for r, row in enumerate(rows, 1):\n"
                  "    for c, value in enumerate(row):\n"
                  "        if isinstance(value, datetime.datetime):\n"
                  "            # As a serial: xlwt would drop the milliseconds of a datetime.\n"
                  "            serial = (value - datetime.datetime(1899, 12, 30)).total_seconds()\n"
                  "            ws.write(r, c, serial / 86400, stamp)\n"
                  "        elif isinstance(value, datetime.time):\n"
                  "            ws.write(r, c, value, clock)\n"
                  "        elif value is not None:\n"
                  "            ws.write(r, c, value)\n"
                  "wb.save(sys.argv[1])\n";
    const std::string ScriptFile = Path + ".py";
    WriteFile(ScriptFile, Script);
    int Exit = 0;
    const std::string Output = testsupport::RunCommand(
        "/usr/bin/python3 " + ShellQuote(ScriptFile) + " " + ShellQuote(Path) + " 2>&1", &Exit);
    EXPECT_EQ(Exit, 0) << Output;
    return Exit == 0 ? Path : std::string();
}

void PrintTo(const TSourceKind& Kind, std::ostream* Out) {
    *Out << Kind.Name;
}

class ValueLayoutsTest : public sessioncmd::SessionCmdTest,
                         public testing::WithParamInterface<TSourceKind> {};

} // namespace

TEST_P(ValueLayoutsTest, EachValueIsStoredAsItsOwnLayoutReadsItOrRefusedAndCounted) {
    const TSourceKind& Kind = GetParam();
    const std::vector<TPairColumn> Columns = PairColumns();
    const std::vector<TLayoutCell> Rows = Cells();
    // A folder holds the rows twice: the second file's columns are read afresh.
    const int Copies = Kind.Folder ? 2 : 1;
    const std::string Folder = Dir.File("in");
    std::filesystem::create_directories(Folder);
    std::string Source;
    for (int Copy = 0; Copy < Copies; ++Copy) {
        const std::string Path = Folder + "/" + std::string(Copy ? "b." : "a.") + Kind.Ext;
        Source = WriteKindFile(Kind, Path, Rows, 1 + Copy * static_cast<int>(Rows.size()));
        ASSERT_FALSE(Source.empty()) << "python3-openpyxl and python3-xlwt write the sheets";
    }
    std::string Create = "ID NUMBER(10)";
    std::string Fields = "ID#NUMBER(10)##";
    for (const TPairColumn& Column : Columns) {
        Create += ", " + Column.Name + (Column.Date ? " TIMESTAMP(3)" : " NUMBER");
        Fields += "|" + Column.Name + (Column.Date ? "#TIMESTAMP(3)#Auto Detect#" : "#NUMBER##");
    }
    DropTable("LV");
    Exec("create table {LV} (" + Create + ")");
    const std::string SourceKey = Kind.Folder ? "DataFolder=" + Folder + "\nFilter=*.csv\n"
                                              : "SourceStoreType=File\nSourceFile=" + Source + "\n";
    const std::string Session = Dir.File("load.ldr");
    WriteFile(Session, "[Load]\n" + Kind.Keys + "DestType=Table\n" + SourceKey +
                           "DestSchema=" + Db().User + "\nDestTable=" + Sql("{LV}") +
                           "\nLoadType=0\nSaveTo=Database Table\nDestFields=" + Fields +
                           "\nErrorsToAllow=1000\n");
    AddLogonSections(Session);
    std::string Log;
    const int Exit = RunCmd(Session, &Log);

    // What each stored row holds in its one column, as psql prints it.
    std::string Select = "select \"ID\"";
    for (const TPairColumn& Column : Columns)
        Select +=
            ", " + (Column.Date ? "to_char(\"" + Column.Name + "\", 'YYYY-MM-DD HH24:MI:SS.FF3')"
                                : "\"" + Column.Name + "\"::text");
    const std::string Table = Select + " from \"" + Sql("{LV}") + "\" order by 1";
    std::map<int, std::vector<std::string>> Stored;
    std::istringstream Lines(testsupport::StandinPsql(Db(), Table));
    for (std::string Line; std::getline(Lines, Line);) {
        std::vector<std::string> Values;
        std::istringstream Parts(Line + "|");
        for (std::string Part; std::getline(Parts, Part, '|');)
            Values.push_back(Part);
        if (!Values.empty() && !Values.front().empty())
            Stored[std::stoi(Values.front())] = Values;
    }
    int Refused = 0;
    for (int Copy = 0; Copy < Copies; ++Copy)
        for (const TLayoutCell& Cell : Rows) {
            const TPairColumn& Column = Columns[Cell.Column];
            const int Id = Cell.Id + Copy * static_cast<int>(Rows.size());
            SCOPED_TRACE("row " + std::to_string(Id) + ", column " + Column.Name + ": '" +
                         Column.First->Name + "' then '" + Column.Later->Name + "', value '" +
                         Cell.Layout->Text + "'");
            const auto Found = Stored.find(Id);
            if (Found == Stored.end()) {
                // A sheet's number or date cell is read by its own kind, whatever its column's
                // texts are written in.
                EXPECT_FALSE(IsSheetCell(Kind, *Cell.Layout) &&
                             !StoredOf(Kind, *Cell.Layout).empty())
                    << "a sheet's number or date cell is refused\n"
                    << Log;
                ++Refused;
                continue;
            }
            ASSERT_GT(Found->second.size(), Cell.Column + 1);
            const std::string Expected = StoredOf(Kind, *Cell.Layout);
            EXPECT_NE(Expected, "") << "a value no reading holds is stored";
            EXPECT_EQ(Found->second[Cell.Column + 1], Expected) << Log;
        }
    const int Read = Copies * static_cast<int>(Rows.size());
    EXPECT_EQ(static_cast<int>(Stored.size()) + Refused, Read);
    if (Refused > 0) {
        EXPECT_EQ(Exit, ExitItemsFailed) << Log;
        // A folder tells each file's count: the files hold the same rows.
        EXPECT_NE(Log.find(std::to_string(Refused / Copies) + " rows can not convert."),
                  std::string::npos)
            << Log;
    } else {
        EXPECT_EQ(Exit, ExitSucceeded) << Log;
    }
}

INSTANTIATE_TEST_SUITE_P(EverySourceKind, ValueLayoutsTest, testing::ValuesIn(SourceKinds()),
                         [](const testing::TestParamInfo<TSourceKind>& Info) {
                             std::string Name;
                             for (const char C : std::string(Info.param.Name))
                                 if (std::isalnum(static_cast<unsigned char>(C)))
                                     Name += C;
                             return Name;
                         });
