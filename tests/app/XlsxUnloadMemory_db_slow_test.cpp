// A table unloaded to XLSX or XLS in bounded memory: the sheets go to the disk as the rows come, so
// a workbook larger than the memory the run may use is still written whole.
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace onetask;

/// How many times the sizes below the tests run at: 1 by default (a run may use 64 MiB above what
/// it uses at its start, and the tables are sized to that), KESTROVA_UNLOAD_MEMORY_SCALE sets
/// another (bench/xlsx_unload_memory_tests.sh runs 2: 128 MiB, and tables twice as large). The
/// bound is the same one at any scale: the rows the run writes never need its memory.
const int64_t UnloadMemoryScale = [] {
    const char* Given = std::getenv("KESTROVA_UNLOAD_MEMORY_SCALE");
    return Given && std::atol(Given) > 0 ? int64_t{std::atol(Given)} : int64_t{1};
}();
const size_t UnloadMemoryCeiling = size_t(UnloadMemoryScale) << 26;

/// 1 + 2 + ... + Rows.
std::string UnloadMemorySum(int64_t Rows) {
    return std::to_string(Rows * (Rows + 1) / 2);
}

class XlsxUnloadMemoryTest : public OneItemTaskTest {
protected:
    /// A table of Rows rows (ID 1..Rows and two hex digests, which barely compress) unloaded in a
    /// child that may use UnloadMemoryCeiling above what it uses at its start; the child's exit
    /// code.
    int UnloadInChild(int64_t Rows, const std::string& Out) {
        DropTable("BIG");
        Exec("create table {BIG} (ID NUMBER(10), A VARCHAR2(32), B VARCHAR2(32))");
        Exec("insert into {BIG} (ID, A, B) select g, md5(g::text), md5((g + 7)::text) from "
             "generate_series(1, " +
             std::to_string(Rows) + ") g");
        const std::string Session = WriteSession(
            "big.uld", "Unload",
            "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\nSourceSchema=" +
                Db().User + "\nSourceTable=" + Sql("{BIG}") + "\nDestFile=" + Out +
                "\nSheetName=Big\nRecordLimit=0\nLoadRowsType=All\nErrorsToAllow=0\n",
            "SourceDB");
        return RunSessionInChild(Session, "SourceDB", UnloadMemoryCeiling);
    }

    /// A table of Rows rows as above.
    void MakeTable(const std::string& Name, int64_t Rows) {
        DropTable(Name);
        Exec("create table {" + Name + "} (ID NUMBER(10), A VARCHAR2(32), B VARCHAR2(32))");
        Exec("insert into {" + Name + "} (ID, A, B) select g, md5(g::text), md5((g + 7)::text) " +
             "from generate_series(1, " + std::to_string(Rows) + ") g");
    }

    /// The start of a python script that reads the workbook named by its argument with python's
    /// own zip and XML modules: sheets, a list of each sheet's name, rows (header included) and
    /// the sum of its column A. The sheets are read by expat's events alone, which takes two
    /// thirds of the time an element tree of each row takes.
    static std::string SheetWalk() {
        return "import sys, zipfile\n"
               "import xml.etree.ElementTree as ET\n"
               "from xml.parsers import expat\n"
               "ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
               "rel = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id'\n"
               "z = zipfile.ZipFile(sys.argv[1])\n"
               "book = ET.fromstring(z.read('xl/workbook.xml'))\n"
               "rels = ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))\n"
               "target = {r.get('Id'): r.get('Target') for r in rels}\n"
               "ROW, CELL, VALUE = (ns[1:-1] + ' ' + tag for tag in ('row', 'c', 'v'))\n"
               "def walk(data):\n"
               "    rows = total = cells = 0\n"
               "    text = None\n"
               "    def start(name, attrs):\n"
               "        nonlocal rows, cells, text\n"
               "        if name == CELL:\n"
               "            cells += 1\n"
               "        elif name == ROW:\n"
               "            rows += 1\n"
               "            cells = 0\n"
               "        elif name == VALUE and cells == 1:\n"
               "            text = ''\n"
               "    def end(name):\n"
               "        nonlocal total, text\n"
               "        if text is not None and name == VALUE:\n"
               "            total += int(float(text))\n"
               "            text = None\n"
               "    def chars(data):\n"
               "        nonlocal text\n"
               "        if text is not None:\n"
               "            text += data\n"
               "    p = expat.ParserCreate(namespace_separator=' ')\n"
               "    p.buffer_text = True\n"
               "    p.StartElementHandler, p.EndElementHandler = start, end\n"
               "    p.CharacterDataHandler = chars\n"
               "    p.ParseFile(data)\n"
               "    return rows, total\n"
               "sheets = []\n"
               "for s in book.iter(ns + 'sheet'):\n"
               "    part = target[s.get(rel)]\n"
               "    part = part[1:] if part.startswith('/') else 'xl/' + part\n"
               "    with z.open(part) as data:\n"
               "        sheets.append((s.get('name'),) + walk(data))\n";
    }

    /// What the python script prints when given the file.
    std::string RunPython(const std::string& Script, const std::string& File) {
        const std::string ScriptFile = Dir.File("count.py");
        WriteFile(ScriptFile, Script);
        std::string Out;
        if (std::FILE* Pipe =
                ::popen(("/usr/bin/python3 '" + ScriptFile + "' '" + File + "'").c_str(), "r")) {
            char Buffer[256];
            while (std::fgets(Buffer, sizeof(Buffer), Pipe))
                Out += Buffer;
            ::pclose(Pipe);
        }
        return Out;
    }
};

} // namespace

// More rows than a sheet holds (1.1 million; 2.2 million at scale 2).
TEST_F(XlsxUnloadMemoryTest, RowsPastASheetUnloadToAWorkbookLargerThanTheMemoryTheRunMayUse) {
    const std::string Out = Dir.File("big.xlsx");
    const int64_t Rows = 1'100'000 * UnloadMemoryScale;
    ASSERT_EQ(UnloadInChild(Rows, Out), Loaded) << LogText();
    EXPECT_GT(std::filesystem::file_size(Out), UnloadMemoryCeiling / 2);
    // Python's own zip and XML modules count the rows of every sheet (header included) and add up
    // column A. 1,048,575 data rows fit a sheet beside its header; the rest go to the next.
    const std::string Count = SheetWalk() + "for name, rows, total in sheets: print(name, rows)\n"
                                            "print(sum(total for name, rows, total in sheets))\n";
    std::string Expected;
    for (int64_t Sheet = 1, Left = Rows; Left > 0; ++Sheet, Left -= 1048575)
        Expected += (Sheet == 1 ? std::string("Big") : "Big_" + std::to_string(Sheet)) + " " +
                    std::to_string(std::min<int64_t>(Left, 1048575) + 1) + "\n";
    EXPECT_EQ(RunPython(Count, Out), Expected + UnloadMemorySum(Rows) + "\n");
}

TEST_F(XlsxUnloadMemoryTest, AnXlsWorkbookLargerThanTheMemoryTheRunMayUseIsWrittenWhole) {
    const std::string Out = Dir.File("big.xls");
    const int64_t Rows = 300'000 * UnloadMemoryScale;
    ASSERT_EQ(UnloadInChild(Rows, Out), Loaded) << LogText();
    EXPECT_GT(std::filesystem::file_size(Out), UnloadMemoryCeiling * 3 / 8);
    // xlrd reads the file as its own: sheets of 65,535 data rows and the rest in the last.
    const std::string Count = "import sys, xlrd\n"
                              "book = xlrd.open_workbook(sys.argv[1], on_demand=True)\n"
                              "total = 0\n"
                              "for i in range(book.nsheets):\n"
                              "    sheet = book.sheet_by_index(i)\n"
                              "    total += sum(int(v) for v in sheet.col_values(0, 1))\n"
                              "    print(sheet.name, sheet.nrows)\n"
                              "    book.unload_sheet(i)\n"
                              "print(total)\n";
    const int64_t Full = Rows / 65535;
    std::string Expected = "Big 65536\n";
    for (int64_t Sheet = 2; Sheet <= Full; ++Sheet)
        Expected += "Big_" + std::to_string(Sheet) + " 65536\n";
    Expected += "Big_" + std::to_string(Full + 1) + " " + std::to_string(Rows - Full * 65535 + 1) +
                "\n" + UnloadMemorySum(Rows) + "\n";
    EXPECT_EQ(RunPython(Count, Out), Expected);
}

// Tables unloaded into a workbook that is there already (sheets of its own, styles, shared texts,
// a defined name, and a sheet of the name of a table): each sheet goes to the disk as its rows
// come and the workbook's other parts are copied as they are, so neither the rows the workbook
// holds nor those the run adds need memory. Run twice: the second run replaces the sheets the
// first wrote, reading the workbook that holds them.
TEST_F(XlsxUnloadMemoryTest, TablesAddedToAnExistingWorkbookLargerThanTheMemoryTheRunMayUse) {
    const int64_t Rows = 250'000 * UnloadMemoryScale;
    MakeTable("BIG_A", Rows);
    MakeTable("BIG_B", Rows);
    const std::string Book = Dir.File("book.xlsx");
    // The workbook as another program made it.
    ASSERT_EQ(RunPython("import sys, openpyxl\n"
                        "from openpyxl.styles import Font\n"
                        "from openpyxl.workbook.defined_name import DefinedName\n"
                        "wb = openpyxl.Workbook()\n"
                        "ws = wb.active\n"
                        "ws.title = 'Kept'\n"
                        "ws['A1'] = 'kept text'\n"
                        "ws['A1'].font = Font(bold=True)\n"
                        "ws['B2'] = 42.5\n"
                        "old = wb.create_sheet(" +
                            Sql("'{BIG_A}'") +
                            ")\n"
                            "old.append(['ID', 'A', 'B'])\n"
                            "old.append([1, 'old', 'old'])\n"
                            "wb.defined_names.append(DefinedName('KeptCell', "
                            "attr_text='Kept!$A$1'))\n"
                            "wb.save(sys.argv[1])\n"
                            "print('made')\n",
                        Book),
              "made\n");
    const std::string Session = WriteSession(
        "tables.ula", "Unload",
        "ConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=ExcelSet\n"
        "SourceSchema=" +
            Db().User + "\nSelectedItems=" + Sql("{BIG_A},{BIG_B}") + "\nDestFile=" + Book +
            "\nFileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\n"
            "RecordLimit=0\n",
        "SourceDB");
    // The sheets in order with their rows (header included) and the sum of column A; the kept
    // sheet's cells, style and name, read by openpyxl.
    const std::string Read =
        SheetWalk() +
        "import openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
        "kept = wb['Kept']\n"
        "print(wb.sheetnames, kept['A1'].value, kept['A1'].font.b, kept['B2'].value,\n"
        "      wb.defined_names['KeptCell'].attr_text)\n"
        "wb.close()\n"
        "for sheet in sheets: print(*sheet)\n";
    const std::string Expected =
        "['Kept', " + Sql("'{BIG_A}', '{BIG_B}'") + "] kept text True 42.5 Kept!$A$1\nKept 2 42\n" +
        Sql("{BIG_A}") + " " + std::to_string(Rows + 1) + " " + UnloadMemorySum(Rows) + "\n" +
        Sql("{BIG_B}") + " " + std::to_string(Rows + 1) + " " + UnloadMemorySum(Rows) + "\n";
    for (const char* Run : {"the first run", "the run again"}) {
        ASSERT_EQ(RunSessionInChild(Session, "SourceDB", UnloadMemoryCeiling), Loaded)
            << Run << "\n"
            << LogText();
        EXPECT_EQ(RunPython(Read, Book), Expected) << Run;
    }
}
