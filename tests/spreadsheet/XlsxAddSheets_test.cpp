// Sheets added to an existing XLSX package as their rows come: the package another program made
// keeps its other parts, loses the sheets taken out with everything that names them, and opens in
// openpyxl.
#include "spreadsheet/xlsx/XlsxWriterStream.h"

#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"
#include "tests/zip/ZipPeers.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

TEST(XlsxAddSheets, ASheetReplacedInAWorkbookOfAnotherProgramKeepsTheRestAsItWas) {
    TempDir Dir;
    const std::string Book = Dir.File("book.xlsx");
    int Code = -1;
    // Three sheets, names local to the second and the third, and a formula chain (which names
    // cells of the sheet taken out).
    const std::string Made = zippeers::RunPython(
        Dir,
        "import sys, zipfile, openpyxl\n"
        "from openpyxl.workbook.defined_name import DefinedName\n"
        "wb = openpyxl.Workbook()\n"
        "wb.active.title = 'One'\n"
        "wb['One']['A1'] = 'first'\n"
        "wb.create_sheet('Two')['A1'] = 'second'\n"
        "wb.create_sheet('Three')['A1'] = 'third'\n"
        "wb.defined_names.append(DefinedName('OfTwo', localSheetId=1, attr_text='Two!$A$1'))\n"
        "wb.defined_names.append(DefinedName('OfThree', localSheetId=2, "
        "attr_text='Three!$A$1'))\n"
        "wb.active = 2\n"
        "wb.save(sys.argv[1] + '.made')\n"
        "src = zipfile.ZipFile(sys.argv[1] + '.made')\n"
        "out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "for i in src.infolist():\n"
        "    data = src.read(i.filename)\n"
        "    if i.filename == '[Content_Types].xml':\n"
        "        data = data.replace(b'</Types>', b'<Override PartName=\"/xl/calcChain.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
        "calcChain+xml\"/></Types>')\n"
        "    if i.filename == 'xl/_rels/workbook.xml.rels':\n"
        "        data = data.replace(b'</Relationships>', b'<Relationship Id=\"rIdChain\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "calcChain\" Target=\"calcChain.xml\"/></Relationships>')\n"
        "    out.writestr(i, data)\n"
        "out.writestr('xl/calcChain.xml', '<calcChain xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><c r=\"B1\" i=\"2\"/></calcChain>')\n"
        "out.close()\n"
        "print('made')\n",
        "'" + Book + "'", &Code);
    ASSERT_EQ(Made, "made\n");
    {
        TsOOXMLStreamWriter Writer(Book, Book);
        EXPECT_EQ(Writer.ExistingSheetNames(), (std::vector<std::string>{"One", "Two", "Three"}));
        Writer.RemoveSheet("Two");
        Writer.StartSheet("Two");
        Writer.WriteText(0, 0, "new");
        Writer.WriteNumber(1, 0, 7);
        Writer.Save();
    }
    const std::string Read = zippeers::RunPython(
        Dir,
        "import sys, zipfile, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "print(wb.sheetnames, [ws['A1'].value for ws in wb], wb['Two']['A2'].value)\n"
        "print(sorted((n.name, n.localSheetId) for n in wb.defined_names.definedName))\n"
        "print(wb.index(wb.active), 'xl/calcChain.xml' in "
        "zipfile.ZipFile(sys.argv[1]).namelist())\n",
        "'" + Book + "'", &Code);
    EXPECT_EQ(Code, 0) << Read;
    // The name local to the sheet taken out goes; the third sheet's follows it to second place,
    // and stays the one shown.
    EXPECT_EQ(Read, "['One', 'Three', 'Two'] ['first', 'third', 'new'] 7\n"
                    "[('OfThree', 1)]\n"
                    "1 False\n");
}

// openpyxl keeps the local names of the sheets after a removed one at their old places: one is
// left past the last sheet. It is read apart, and a restated name goes to each sheet named, by its
// new place.
TEST(XlsxAddSheets, RestatedLocalNamesGoToTheirSheetsAndNoneIsLeftPastTheLast) {
    TempDir Dir;
    const std::string Book = Dir.File("book.xlsx");
    int Code = -1;
    const std::string Made = zippeers::RunPython(
        Dir,
        "import sys, openpyxl\n"
        "from openpyxl.workbook.defined_name import DefinedName\n"
        "wb = openpyxl.Workbook()\n"
        "wb.active.title = 'A'\n"
        "wb.create_sheet('B')\n"
        "wb.create_sheet('C')\n"
        "for at, text in enumerate(('\"of A\"', '\"of B\"', '\"of C\"')):\n"
        "    wb.defined_names.append(DefinedName('Rec', localSheetId=at, attr_text=text))\n"
        "wb.defined_names.append(DefinedName('Other', localSheetId=1, attr_text='\"kept\"'))\n"
        "wb.remove(wb['A'])\n"
        "wb.save(sys.argv[1])\n"
        "print('made')\n",
        "'" + Book + "'", &Code);
    ASSERT_EQ(Made, "made\n");
    {
        TsOOXMLStreamWriter Writer(Book, Book);
        // "of A" went with its sheet; "of B" and "of C" now sit on C and past the last sheet.
        EXPECT_TRUE(Writer.ExistingTextNames("B").empty());
        EXPECT_EQ(Writer.ExistingTextNames("C"), (std::vector<TsOOXMLStreamWriter::TTextName>{
                                                     {"Rec", "of B"}, {"Other", "kept"}}));
        EXPECT_EQ(Writer.StrayTextNames(),
                  (std::vector<TsOOXMLStreamWriter::TTextName>{{"Rec", "of C"}}));
        Writer.RestateExistingTextNames("Rec", {{"B", "of B"}, {"C", "of C"}, {"A", "of A"}});
        Writer.StartSheet("D");
        Writer.AddTextName("Rec", "of D");
        Writer.Save();
    }
    const std::string Read = zippeers::RunPython(
        Dir,
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "print(wb.sheetnames)\n"
        "print(sorted((n.name, wb.sheetnames[n.localSheetId], n.attr_text) for n in "
        "wb.defined_names.definedName))\n",
        "'" + Book + "'", &Code);
    EXPECT_EQ(Code, 0) << Read;
    // A name of another kind keeps its place; the restated ones are on their sheets, once each.
    EXPECT_EQ(Read, "['B', 'C', 'D']\n"
                    "[('Other', 'C', '\"kept\"'), ('Rec', 'B', '\"of B\"'), ('Rec', 'C', '\"of "
                    "C\"'), ('Rec', 'D', '\"of D\"')]\n");
}

TEST(XlsxAddSheets, AFileThatIsNoWorkbookPackageIsRefusedAndLeftAsItWas) {
    TempDir Dir;
    const std::string File = Dir.File("plain.xlsx");
    WriteFile(File, "no zip at all");
    EXPECT_THROW(TsOOXMLStreamWriter(File, File), EKestrova);
    EXPECT_EQ(ReadFile(File), "no zip at all");
}
