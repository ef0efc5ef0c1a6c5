// One huge value unloaded by the built KestrovaCmd into each text file kind within a bound on its
// address space: the program's own room and three times the value. The file written holds the
// value whole, as python's own readers of the kind read it.
#include "tests/app/RunFaultsFixture.h"

#include <string>

using namespace runfaults;

namespace {

/// The value's size: 100 MiB of a 23-letter pattern.
constexpr long ValueMebibytes = 100;
/// The address space of the program itself (its libraries, stacks and heap), with room to spare.
constexpr long ProgramMebibytes = 100;

class OversizedUnloadDbTest : public RunFaultsDbTest {};

/// Issue: a 100 MB CLOB unloaded took 5 to 8 times its size (the server's result, the reader's
/// copy, the writer's copy, the whole line or member, and a file buffer as large). Now the value
/// is viewed where the server's result holds it and written a block at a time: each text kind
/// unloads it within the program's room and three times the value, and the file holds it whole.
TEST_F(OversizedUnloadDbTest, AHugeValueUnloadsWithinThreeTimesItsSizeToEachTextKind) {
    DropTable("BIG");
    Exec("create table {BIG} (ID NUMBER(10), V CLOB)");
    const std::string Pattern = "abcdefghijklmnopqrstuvw";
    const long Repeats = (ValueMebibytes << 20) / static_cast<long>(Pattern.size());
    RunServerScript("insert into \"" + Db().User + "\".\"" + Sql("{BIG}") +
                    "\" select 1, repeat('" + Pattern + "', " + std::to_string(Repeats) + ")");
    struct TCase {
        const char* Kind;
        const char* File;
        const char* Keys;
        /// Python that prints the length of V and whether it is the pattern repeated, from the
        /// file named by sys.argv[1].
        const char* Check;
    };
    const TCase Cases[] = {
        {"Csv", "big.csv",
         "Encoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n",
         "import csv, sys\ncsv.field_size_limit(1 << 30)\n"
         "rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
         "v = rows[0]['V']\n"},
        {"Json", "big.json", "JsonFormat=Array With Name\nArrayName=rows\n",
         "import json, sys\nv = json.load(open(sys.argv[1], encoding='utf-8'))['rows'][0]['V']\n"},
        {"Xml", "big.xml", "",
         "import sys, xml.etree.ElementTree as ET\n"
         "v = ET.parse(sys.argv[1]).getroot().find('.//V').text\n"},
    };
    const std::string Prefix = "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v " +
                               std::to_string((ProgramMebibytes + 3 * ValueMebibytes) << 10) + "; ";
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Kind);
        const std::string Out = Dir.File(Case.File);
        WriteFile(Dir.File("u.uld"),
                  std::string("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                              "DestType=") +
                      Case.Kind + "\nSourceSchema=" + Db().User + "\nSourceTable=" + Sql("{BIG}") +
                      "\nDestFile=" + Out + "\nLoadRowsType=All\nErrorsToAllow=0\n" + Case.Keys);
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(Args("u.uld"), Prefix));
        const std::string LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
        EXPECT_EQ(Exit, 0) << LogText;
        EXPECT_NE(LogText.find("Total Convert Records: 1"), std::string::npos) << LogText;
        ASSERT_TRUE(std::filesystem::exists(Out)) << LogText;
        WriteFile(Dir.File("check.py"), std::string(Case.Check) + "print(len(v), v == '" + Pattern +
                                            "' * " + std::to_string(Repeats) + ")\n");
        int Code = -1;
        const std::string Read = RunCommand(
            "python3 " + Quote(Dir.File("check.py")) + " " + Quote(Out) + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Read.substr(0, 2000);
        EXPECT_EQ(Read, std::to_string(Repeats * static_cast<long>(Pattern.size())) + " True\n");
        std::filesystem::remove(Out);
    }
}

} // namespace
