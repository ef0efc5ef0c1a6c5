// One huge value unloaded by the built KestrovaCmd into each file kind, and copied into another
// table, within a bound on its address space: the program's own room and three times the value.
// The file written holds the value as python's own readers of the kind (or psql, running a script
// back) read it; the table copy holds it as psql reads it.
#include "tests/app/RunFaultsFixture.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace runfaults;

namespace {

/// The value's size in MiB of a 23-letter pattern: 40 by default (KESTROVA_HUGE_VALUE_MIB sets
/// another, bench/huge_value_tests.sh runs larger ones). The program itself takes about 66 MiB, so
/// one more copy of a 40 MiB value passes the bound below as a copy of a larger one does.
const long ValueMebibytes = [] {
    const char* Given = std::getenv("KESTROVA_HUGE_VALUE_MIB");
    return Given && std::atol(Given) > 0 ? std::atol(Given) : 40L;
}();
/// The address space of the program itself (its libraries, stacks and heap), with room to spare.
constexpr long ProgramMebibytes = 100;

class OversizedUnloadDbTest : public RunFaultsDbTest {
protected:
    /// BIG's one row: 1 and ValueMebibytes of the pattern; BACK, empty, of the same columns.
    void CreateTables() {
        DropTable("BIG");
        Exec("create table {BIG} (ID NUMBER(10), V CLOB)");
        DropTable("BACK");
        Exec("create table {BACK} (ID NUMBER(10), V CLOB)");
        RunServerScript("insert into " + Big() + " select 1, repeat('" + Pattern + "', " +
                        std::to_string(Repeats) + ")");
    }
    std::string Big() const { return "\"" + Db().User + "\".\"" + Sql("{BIG}") + "\""; }
    std::string Back() const { return "\"" + Db().User + "\".\"" + Sql("{BACK}") + "\""; }
    /// Whether BACK holds what BIG holds, as psql reads both.
    /// One psql call reads the three figures (BIG's row, BACK's, the pattern's hash).
    void ExpectBackHoldsBig() {
        const auto Stored = [](const std::string& Table) {
            return "coalesce((select string_agg(\"ID\" || '|' || length(\"V\") || '|' || "
                   "md5(\"V\"), ',') from " +
                   Table + "), '<none>')";
        };
        const std::string Read = ServerValue("select " + Stored(Big()) + " || ' ' || " +
                                             Stored(Back()) + " || ' ' || md5(repeat('" + Pattern +
                                             "', " + std::to_string(Repeats) + "))");
        const size_t First = Read.find(' ');
        const size_t Second = Read.find(' ', First == std::string::npos ? First : First + 1);
        ASSERT_NE(Second, std::string::npos) << Read;
        const std::string Expected = Read.substr(0, First);
        EXPECT_EQ(Expected, "1|" + std::to_string(Length) + "|" + Read.substr(Second + 1));
        EXPECT_EQ(Read.substr(First + 1, Second - First - 1), Expected);
    }
    /// The shell's limits for a run: one malloc arena, and the address space bound.
    static std::string Limits() {
        return "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v " +
               std::to_string((ProgramMebibytes + 3 * ValueMebibytes) << 10) + "; ";
    }

    const std::string Pattern = "abcdefghijklmnopqrstuvw";
    const long Repeats = (ValueMebibytes << 20) / static_cast<long>(Pattern.size());
    const long Length = Repeats * static_cast<long>(Pattern.size());
};

/// A sheet cell holds this many characters: the rest is cut.
constexpr long CellCharacters = 32767;

/// One file kind the value is unloaded to.
struct TUnloadCase {
    const char* Kind;
    const char* File;
    std::string Keys;
    /// Python that sets v to the value V the file holds, from the file named by sys.argv[1];
    /// none for a script, which psql runs into BACK.
    const char* Check;
    /// The run's exit status, and the characters of the value kept.
    int Exit;
    long Kept;
};

/// The file kinds; ScriptKeys are the keys of an SQL script that inserts into BACK, Length the
/// value's characters.
std::vector<TUnloadCase> UnloadCases(const std::string& ScriptKeys, long Length) {
    return {
        {"Csv", "big.csv",
         "Encoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n",
         "import csv, sys\ncsv.field_size_limit(1 << 30)\n"
         "rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
         "v = rows[0]['V']\n",
         ExitSucceeded, Length},
        {"Json", "big.json", "JsonFormat=Array With Name\nArrayName=rows\n",
         "import json, sys\nv = json.load(open(sys.argv[1], encoding='utf-8'))['rows'][0]['V']\n",
         ExitSucceeded, Length},
        {"Xml", "big.xml", "",
         "import sys, xml.etree.ElementTree as ET\n"
         "v = ET.parse(sys.argv[1]).getroot().find('.//V').text\n",
         ExitSucceeded, Length},
        {"Html", "big.html", "Encoding=utf8\n",
         "import sys\nfrom html.parser import HTMLParser\n"
         "class Cells(HTMLParser):\n"
         "    def __init__(self):\n"
         "        super().__init__()\n"
         "        self.cells, self.inside = [], False\n"
         "    def handle_starttag(self, tag, attrs):\n"
         "        if tag == 'td':\n"
         "            self.cells.append([])\n"
         "            self.inside = True\n"
         "    def handle_endtag(self, tag):\n"
         "        if tag == 'td':\n"
         "            self.inside = False\n"
         "    def handle_data(self, data):\n"
         "        if self.inside:\n"
         "            self.cells[-1].append(data)\n"
         "page = Cells()\npage.feed(open(sys.argv[1], encoding='utf-8').read())\npage.close()\n"
         "assert [''.join(c) for c in page.cells[:3]] == ['ID', 'V', '1']\n"
         "v = ''.join(page.cells[3])\n",
         ExitSucceeded, Length},
        // Oracle takes a literal of 4,000 bytes at most: the value is joined from pieces.
        {"Sql", "big.oracle.sql", ScriptKeys + "DestDBType=Oracle\n",
         "import re, sys\n"
         "text = open(sys.argv[1], encoding='utf-8').read()\n"
         "pieces = re.findall(r\"to_clob\\('((?:[^']|'')*)'\\)\", text)\n"
         "assert all(len(p.encode('utf-8')) <= 4000 for p in pieces)\n"
         "v = ''.join(p.replace(\"''\", \"'\") for p in pieces)\n",
         ExitSucceeded, Length},
        {"Sql", "big.sql", ScriptKeys + "DestDBType=PostgreSQL\n", nullptr, ExitSucceeded, Length},
        {"Excel", "big.xlsx", "SheetName=Big\nRecordLimit=0\n",
         "import sys, openpyxl\n"
         "v = openpyxl.load_workbook(sys.argv[1], read_only=True)['Big'].cell(2, 2).value\n",
         ExitItemsFailed, CellCharacters},
        {"Excel", "big.xls", "SheetName=Big\nRecordLimit=0\n",
         "import sys, xlrd\nv = xlrd.open_workbook(sys.argv[1]).sheet_by_name('Big').cell_value(1, "
         "1)\n",
         ExitItemsFailed, CellCharacters},
    };
}

class OversizedUnloadKindDbTest : public OversizedUnloadDbTest,
                                  public ::testing::WithParamInterface<size_t> {};

/// A 100 MB CLOB unloaded took 5 to 8 times its size (the server's result, the reader's copy,
/// the writer's copy, the whole line, member, cell or statement, and a file buffer as large). Now
/// the value is viewed where the server's result holds it and written a block at a time: each
/// file kind unloads it within the program's room and three times the value, and the file holds
/// it whole as an independent reader of the kind reads it (an SQL script is run back by psql; a
/// sheet cell keeps the first 32,767 characters and the run says so). Each kind is a test.
TEST_P(OversizedUnloadKindDbTest, AHugeValueUnloadsWithinThreeTimesItsSizeToEachTextKind) {
    CreateTables();
    const std::string ScriptKeys = "Encoding=utf8\nDestSchema=" + Db().User +
                                   "\nDestTable=" + Sql("{BACK}") + "\nDestMode=Insert\n";
    const TUnloadCase Case = UnloadCases(ScriptKeys, Length).at(GetParam());
    SCOPED_TRACE(Case.File);
    const std::string Out = Dir.File(Case.File);
    WriteFile(Dir.File("u.uld"),
              std::string("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                          "DestType=") +
                  Case.Kind + "\nSourceSchema=" + Db().User + "\nSourceTable=" + Sql("{BIG}") +
                  "\nDestFile=" + Out + "\nLoadRowsType=All\nErrorsToAllow=0\n" + Case.Keys);
    std::filesystem::remove(Log);
    const int Exit = Wait(Start(Args("u.uld"), Limits()));
    const std::string LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
    EXPECT_EQ(Exit, Case.Exit) << LogText;
    EXPECT_NE(LogText.find("Total Convert Records: 1"), std::string::npos) << LogText;
    if (Case.Kept < Length)
        EXPECT_NE(LogText.find(" holds 1 text cut to the 32767 UTF-16 units a cell holds"),
                  std::string::npos)
            << LogText;
    ASSERT_TRUE(std::filesystem::exists(Out)) << LogText;
    if (!Case.Check) {
        RunServerScript("truncate table " + Back());
        int Code = -1;
        const std::string Ran =
            RunCommand(Quote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") + " psql " +
                           Quote(Db().Dir) + " -d " + Quote(Db().Sid) +
                           " -X -q -v ON_ERROR_STOP=1 -f - < " + Quote(Out) + " 2>&1",
                       &Code);
        EXPECT_EQ(Code, 0) << Ran.substr(0, 2000);
        ExpectBackHoldsBig();
    } else {
        WriteFile(Dir.File("check.py"), std::string(Case.Check) + "print(len(v), v == ('" +
                                            Pattern + "' * " + std::to_string(Repeats) +
                                            ")[:" + std::to_string(Case.Kept) + "])\n");
        int Code = -1;
        const std::string Read = RunCommand(
            "/usr/bin/python3 " + Quote(Dir.File("check.py")) + " " + Quote(Out) + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Read.substr(0, 2000);
        EXPECT_EQ(Read, std::to_string(Case.Kept) + " True\n");
    }
    std::filesystem::remove(Out);
}

INSTANTIATE_TEST_SUITE_P(EachTextKind, OversizedUnloadKindDbTest,
                         ::testing::Range<size_t>(0, UnloadCases("", 0).size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return testsupport::CaseName(UnloadCases("", 0).at(Info.param).File);
                         });

/// The value copied into another table of the same logon, read from the table and from a query:
/// within the program's room and three times the value (the server's result and the row the
/// batch keeps until the server took it), and the copy holds the value whole.
TEST_F(OversizedUnloadDbTest, AHugeValueCopiesIntoATableWithinThreeTimesItsSize) {
    CreateTables();
    const std::string Sources[] = {
        "ConvertType=TableToTable\nSourceType=Table\nSourceSchema=" + Db().User +
            "\nSourceTable=" + Sql("{BIG}") + "\n",
        "ConvertType=QueryToTable\nSourceType=Query\nSql=select \"ID\", \"V\" from " + Big() + "\n",
    };
    for (const std::string& Source : Sources) {
        SCOPED_TRACE(Source);
        RunServerScript("truncate table " + Back());
        WriteFile(Dir.File("copy.ulq"), "[Convert]\n" + Source + "DestType=Table\nDestSchema=" +
                                            Db().User + "\nDestTable=" + Sql("{BACK}") +
                                            "\nLoadType=0\nDestFields=ID#NUMBER(10)##|V#CLOB##"
                                            "\nErrorsToAllow=0\n");
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(Args("copy.ulq"), Limits()));
        const std::string LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
        EXPECT_EQ(Exit, ExitSucceeded) << LogText;
        EXPECT_NE(LogText.find("Total Convert Records: 1"), std::string::npos) << LogText;
        ExpectBackHoldsBig();
    }
}

} // namespace
