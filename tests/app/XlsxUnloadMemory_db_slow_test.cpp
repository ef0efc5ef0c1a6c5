// A table unloaded to XLSX in bounded memory: the sheet parts go to the file as the rows come, so
// a workbook larger than the memory the run may use is still written whole.
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace onetask;

class XlsxUnloadMemoryTest : public OneItemTaskTest {};

/// Python's own zip and XML modules count the rows of every sheet (header included) and add up the
/// numbers of column A: one line "<sheet name> <rows>" a sheet, in workbook order, then the sum.
std::string CountRows(const std::string& File) {
    const std::string Script =
        "import sys, zipfile, re\n"
        "import xml.etree.ElementTree as ET\n"
        "ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
        "rel = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id'\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "book = ET.fromstring(z.read('xl/workbook.xml'))\n"
        "rels = ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))\n"
        "target = {r.get('Id'): r.get('Target') for r in rels}\n"
        "total = 0\n"
        "for s in book.iter(ns + 'sheet'):\n"
        "    rows = 0\n"
        "    with z.open('xl/' + target[s.get(rel)]) as part:\n"
        "        for ev, el in ET.iterparse(part):\n"
        "            if el.tag == ns + 'row':\n"
        "                rows += 1\n"
        "                first = el.find(ns + 'c')\n"
        "                v = first.find(ns + 'v') if first is not None else None\n"
        "                if v is not None: total += int(float(v.text))\n"
        "                el.clear()\n"
        "    print(s.get('name'), rows)\n"
        "print(total)\n";
    const std::string ScriptFile = File + ".py";
    WriteFile(ScriptFile, Script);
    std::string Out;
    if (std::FILE* Pipe = ::popen(("python3 '" + ScriptFile + "' '" + File + "'").c_str(), "r")) {
        char Buffer[256];
        while (std::fgets(Buffer, sizeof(Buffer), Pipe))
            Out += Buffer;
        ::pclose(Pipe);
    }
    return Out;
}

} // namespace

TEST_F(XlsxUnloadMemoryTest, TwoMillionRowsUnloadToAWorkbookLargerThanTheMemoryTheRunMayUse) {
    DropTable("BIG");
    Exec("create table {BIG} (ID NUMBER(10), A VARCHAR2(32), B VARCHAR2(32))");
    // Hex digests barely compress: the workbook comes out near 90 MB, more than the run may hold
    // above what it uses at its start.
    Exec("insert into {BIG} (ID, A, B) select g, md5(g::text), md5((g + 7)::text) from "
         "generate_series(1, 2000000) g");
    const std::string Out = Dir.File("big.xlsx");
    const std::string Session = WriteSession(
        "big.uld", "Unload",
        "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\nSourceSchema=" +
            Db().User + "\nSourceTable=" + Sql("{BIG}") + "\nDestFile=" + Out +
            "\nSheetName=Big\nRecordLimit=1048576\nLoadRowsType=All\nErrorsToAllow=0\n",
        "SourceDB");

    const int Code = RunSessionInChild(Session, "SourceDB", size_t{128} << 20);
    ASSERT_EQ(Code, Loaded) << LogText();
    EXPECT_GT(std::filesystem::file_size(Out), uint64_t{128} << 20 >> 1);
    // 1,048,575 data rows fit the first sheet beside its header; the rest go to the second.
    EXPECT_EQ(CountRows(Out), "Big 1048576\nBig_2 951426\n2000001000000\n");
}
