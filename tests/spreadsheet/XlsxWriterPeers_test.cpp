// Opens written XLSX files with other programs: python3-openpyxl reads the same cells, formats,
// merged ranges, comments and hyperlinks, and checks the package rules it relies on (content
// types, relationships, one sheet part per sheet); gnumeric's ssconvert opens the file and
// exports the same texts. Each test skips when its peer is missing.
#include "spreadsheet/xlsx/XlsxWriter.h"

#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsxWriterFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::HaveProgram;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr const char* Python = "/usr/bin/python3";

bool HavePythonModule(const std::string& AModule) {
    int Code = -1;
    RunCommand(std::string(Python) + " -c 'import " + AModule + "' >/dev/null 2>&1", &Code);
    return Code == 0;
}

// Dumps what openpyxl reads, one fact a line, after checking the package the way a strict
// consumer does: every part has a content type, every relationship target exists, and each
// sheet of the workbook has its own part.
const char* OpenpyxlDump = R"PY(
import sys, zipfile, posixpath, xml.etree.ElementTree as ET
import openpyxl
path = sys.argv[1]
z = zipfile.ZipFile(path)
names = set(z.namelist())
ct = ET.fromstring(z.read('[Content_Types].xml'))
NS = '{http://schemas.openxmlformats.org/package/2006/content-types}'
defaults = {d.get('Extension') for d in ct.iter(NS + 'Default')}
overrides = [o.get('PartName').lstrip('/') for o in ct.iter(NS + 'Override')]
for o in overrides:
    if o not in names:
        print('PROBLEM override without part', o)
for n in names:
    if n.rsplit('.', 1)[-1] not in defaults and n not in overrides:
        print('PROBLEM part without content type', n)
R = '{http://schemas.openxmlformats.org/package/2006/relationships}'
for n in sorted(names):
    if not n.endswith('.rels'):
        continue
    base = posixpath.dirname(posixpath.dirname(n))
    for rel in ET.fromstring(z.read(n)).iter(R + 'Relationship'):
        if rel.get('TargetMode') == 'External':
            continue
        target = posixpath.normpath(posixpath.join(base, rel.get('Target')))
        if target not in names:
            print('PROBLEM', n, 'points at missing', target)
wbrels = {r.get('Id'): r.get('Target') for r in
          ET.fromstring(z.read('xl/_rels/workbook.xml.rels')).iter(R + 'Relationship')}
S = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
RID = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id'
parts = [wbrels[s.get(RID)] for s in ET.fromstring(z.read('xl/workbook.xml')).iter(S + 'sheet')]
if len(set(parts)) != len(parts):
    print('PROBLEM sheets share a part')
wb = openpyxl.load_workbook(path)
print('active', wb.active.title)
for ws in wb.worksheets:
    print('sheet', ws.title, ws.sheet_state)
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            v = c.value
            v = v.isoformat() if hasattr(v, 'isoformat') else repr(v)
            facts = [c.coordinate, type(c.value).__name__, v, c.number_format]
            if c.font.b:
                facts.append('bold %s %s' % (c.font.sz, c.font.color.rgb if c.font.color else ''))
            if c.fill.fill_type:
                facts.append('fill %s %s' % (c.fill.fill_type, c.fill.fgColor.rgb))
            if c.border.left.style or c.border.bottom.style:
                facts.append('border %s %s %s' % (c.border.left.style, c.border.bottom.style,
                                                  c.border.bottom.color.rgb))
            if c.alignment.horizontal:
                facts.append('align ' + c.alignment.horizontal)
            if c.comment:
                facts.append('comment ' + repr(c.comment.text))
            if c.hyperlink:
                facts.append('link %r %r %r' % (c.hyperlink.target, c.hyperlink.location,
                                                c.hyperlink.tooltip))
            print(' | '.join(facts))
    print('merged', sorted(str(r) for r in ws.merged_cells.ranges))
    if ws.title == 'Data':
        print('width A %.1f' % ws.column_dimensions['A'].width)
        print('height 4 %.1f' % ws.row_dimensions[4].height)
)PY";

std::string WriteShowcase(const TempDir& ADir) {
    TsWorkbook Book;
    xlsxfixture::FillShowcase(Book);
    const std::string Name = ADir.File("showcase.xlsx");
    Book.WriteToFile(Name, sfidOOXML, true);
    return Name;
}

} // namespace

TEST(XlsxWriterPeers, OpenpyxlReadsTheSameWorkbook) {
    if (!HavePythonModule("openpyxl"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-openpyxl is not installed");
    TempDir Dir;
    const std::string Name = WriteShowcase(Dir);
    WriteFile(Dir.File("dump.py"), OpenpyxlDump);
    int Code = -1;
    const std::string Output =
        RunCommand(std::string(Python) + " " + Dir.File("dump.py") + " " + Name + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Output;
    // No "PROBLEM" line: the package rules hold. The error cell reads as its text, as openpyxl
    // reads error cells.
    EXPECT_EQ(
        Output,
        "active Data\n"
        "sheet Data visible\n"
        "A1 | str | 'Name' | General | bold 12.0 FFFF0000\n"
        "B1 | str | 'Amount' | General\n"
        "C1 | str | 'When' | General\n"
        "A2 | str | 'Caf\xC3\xA9 & <Bar>' | General\n"
        "B2 | float | 0.1 | General | comment 'a note & more'\n"
        "C2 | datetime | 2000-01-02T12:00:00 | yyyy\"-\"mm\"-\"dd hh:mm\n"
        "A3 | str | '  two spaces' | General\n"
        "B3 | float | 0.3333333333333333 | 0.000 | fill solid FFFFFF00 | border thin double "
        "FFFF0000 | align right\n"
        "A4 | str | 'line one\\nline two' | General\n"
        "B4 | float | -1234.5 | General\n"
        "B5 | float | 1e+20 | General\n"
        "B6 | bool | True | General\n"
        "B7 | str | '#DIV/0!' | General\n"
        "A8 | str | 'AT&amp;T' | General\n"
        "B8 | str | 'crlf\\r\\nend' | General\n"
        "A9 | str | 'hatched' | General | fill darkTrellis FFFF0000\n"
        "A10 | str | 'merged' | General\n"
        "A12 | str | 'site' | General | link 'https://example.org/a?x=1&y=2' None 'go there'\n"
        "A13 | str | 'inside' | General | link None 'Other!B2' None\n"
        "merged ['A10:C11']\n"
        "width A 20.7\n"
        "height 4 30.0\n"
        "sheet Other visible\n"
        "B2 | str | 'target' | General\n"
        "C2 | int | 7 | General\n"
        "merged []\n"
        "sheet Hidden hidden\n"
        "A1 | str | 'secret' | General\n"
        "merged []\n");
}

TEST(XlsxWriterPeers, SsconvertOpensItAndExportsTheTexts) {
    if (!HaveProgram("ssconvert"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("gnumeric's ssconvert is not installed");
    TempDir Dir;
    const std::string Name = WriteShowcase(Dir);
    int Code = -1;
    const std::string Output =
        RunCommand("ssconvert -S " + Name + " " + Dir.File("sheet.csv") + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Output;
    // Gnumeric takes comments from the comments part and says so about their VML shapes; any
    // other message is a complaint about the file.
    EXPECT_EQ(Output, "Unhandled object of type Note\n");
    EXPECT_EQ(ReadFile(Dir.File("sheet.csv.0")),
              "Name,Amount,When\n"
              "\"Caf\xC3\xA9 & <Bar>\",0.1,\"2000/01/02 12:00:00\"\n"
              "\"  two spaces\",0.3333333333333333,\n"
              "\"line one\nline two\",-1234.5,\n"
              ",100000000000000000000,\n"
              ",TRUE,\n"
              ",#DIV/0!,\n"
              "AT&amp;T,\"crlf\r\nend\",\n"
              "hatched,,\n"
              "merged,,\n"
              ",,\n"
              "site,,\n"
              "inside,,\n");
    EXPECT_EQ(ReadFile(Dir.File("sheet.csv.1")), "target,7\n");
    EXPECT_EQ(ReadFile(Dir.File("sheet.csv.2")), "secret\n");
}

namespace {

/// A workbook of one sheet "S" (A1 "x") whose hyperlinks element is Links, each with the
/// relationship rId1 to http://e.org/r; read, edited (F1 written) and written back as a run
/// that adds to a workbook does, to Dir's "out.xlsx".
std::string XlsxRangeLinksEdited(const TempDir& ADir, const std::string& ALinks) {
    const std::string Script = R"PY(
import sys, zipfile
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + R + '/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + R + '/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="' + R + '"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr('xl/worksheets/sheet1.xml', '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="' + R + '"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row></sheetData><hyperlinks>' + sys.argv[2] + '</hyperlinks></worksheet>')
    z.writestr('xl/worksheets/_rels/sheet1.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + R + '/hyperlink" Target="http://e.org/r" TargetMode="External"/></Relationships>')
)PY";
    WriteFile(ADir.File("make.py"), Script);
    int Code = -1;
    const std::string Output = RunCommand(std::string(Python) + " " + ADir.File("make.py") + " " +
                                              ADir.File("in.xlsx") + " '" + ALinks + "' 2>&1",
                                          &Code);
    EXPECT_EQ(Code, 0) << Output;
    TsWorkbook Book;
    Book.ReadFromFile(ADir.File("in.xlsx"));
    Book.GetWorksheetByIndex(0)->WriteText(0, 5, "edited");
    const std::string Out = ADir.File("out.xlsx");
    Book.WriteToFile(Out, sfidOOXML, true);
    return Out;
}

/// Runs Script on the file and returns what it prints.
std::string XlsxRangeLinksDump(const TempDir& ADir, const char* AScript, const std::string& AFile) {
    WriteFile(ADir.File("dump.py"), AScript);
    int Code = -1;
    const std::string Output =
        RunCommand(std::string(Python) + " " + ADir.File("dump.py") + " " + AFile + " 2>&1", &Code);
    EXPECT_EQ(Code, 0) << Output;
    return Output;
}

} // namespace

// A hyperlink over a range comes back over the same range, its target, place and tip kept.
TEST(XlsxWriterPeers, AnEditedWorkbookKeepsItsRangeHyperlinksForOpenpyxl) {
    if (!HavePythonModule("openpyxl"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-openpyxl is not installed");
    TempDir Dir;
    const std::string Out =
        XlsxRangeLinksEdited(Dir, "<hyperlink ref=\"B2:C3\" r:id=\"rId1\" tooltip=\"tip\"/>"
                                  "<hyperlink ref=\"D1:D2\" location=\"S!A1\"/>");
    const std::string Output = XlsxRangeLinksDump(Dir, R"PY(
import re, sys, zipfile, openpyxl
print(*re.findall(r'<hyperlink ref="([^"]*)"', zipfile.ZipFile(sys.argv[1]).read(
    'xl/worksheets/sheet1.xml').decode()))
ws = openpyxl.load_workbook(sys.argv[1])['S']
print(ws['A1'].value, ws['F1'].value)
for row in ws['A1:E4']:
    for c in row:
        if c.hyperlink:
            h = c.hyperlink
            print(c.coordinate, h.target, h.location, h.tooltip)
)PY",
                                                  Out);
    // The part holds the two ranges as read; the peer gives each of their cells the link.
    EXPECT_EQ(Output, "B2:C3 D1:D2\n"
                      "x edited\n"
                      "D1 None S!A1 None\n"
                      "B2 http://e.org/r None tip\n"
                      "C2 http://e.org/r None tip\n"
                      "D2 None S!A1 None\n"
                      "B3 http://e.org/r None tip\n"
                      "C3 http://e.org/r None tip\n");
}

// A hyperlink claiming the whole sheet is read and written back as the one range it is, at the
// cost of one entry (the peer would expand it, so the written part is read as it is).
TEST(XlsxWriterPeers, AnEditedWorkbookKeepsAWholeSheetHyperlinkAsOneRange) {
    TempDir Dir;
    const std::string Out =
        XlsxRangeLinksEdited(Dir, "<hyperlink ref=\"A1:XFD1048576\" r:id=\"rId1\"/>");
    const std::string Output = XlsxRangeLinksDump(Dir, R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
S = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
P = '{http://schemas.openxmlformats.org/package/2006/relationships}'
RID = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id'
rels = {r.get('Id'): r.get('Target') for r in
        ET.fromstring(z.read('xl/worksheets/_rels/sheet1.xml.rels')).iter(P + 'Relationship')}
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
print(len(list(sheet.iter(S + 'c'))), 'cells')
for h in sheet.iter(S + 'hyperlink'):
    print(h.get('ref'), rels.get(h.get(RID)))
)PY",
                                                  Out);
    EXPECT_EQ(Output, "2 cells\nA1:XFD1048576 http://e.org/r\n");
}
