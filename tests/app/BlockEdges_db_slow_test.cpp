// Values that sit on the edge of a reader's or writer's block, and XML values made of several
// kinds of text, run by the built KestrovaCmd against the stand-in and compared with what
// independent readers (openpyxl, lxml, python's codecs) make of the same files: an entity or a
// CR LF of an inline-string cell cut by the 1 MiB point of its sheet part; UTF-16 and UTF-32
// text destinations longer than the encoder's block; elements whose text is mixed with CDATA,
// comments and entities; a very long attribute value and an entity expansion past the limit.
#include "platform/zip/ZipWriter.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

class BlockEdgesTest : public sessioncmd::SessionCmdTest {
protected:
    /// Loads File into table Dest with the source keys and fields; gives the exit status. The
    /// session is saved again by the factory first, unless the file cannot be read at all.
    int Load(const std::string& SourceKeys, const std::string& File, const std::string& Dest,
             const std::string& Fields, std::string* Log, bool Readable = true) {
        const std::string Text =
            "[Load]\n" + SourceKeys + "DestType=Table\nSourceStoreType=File\nSourceFile=" + File +
            "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{" + Dest + "}") +
            "\nLoadType=0\nSaveTo=Database Table\nDestFields=" + Fields + "\nErrorsToAllow=10\n";
        if (Readable)
            return RunCmd(SaveAgain("load.ldr", Text), Log);
        const std::string Session = Dir.File("unreadable.ldr");
        WriteFile(Session, Text);
        AddLogonSections(Session);
        return RunCmd(Session, Log);
    }

    /// Unloads table Source to File with the destination keys; gives the exit status.
    int Unload(const std::string& Source, const std::string& File, const std::string& Keys,
               std::string* Log) {
        const std::string Session =
            SaveAgain("unload.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                                    "SourceSchema=" +
                                        Db().User + "\nSourceTable=" + Sql("{" + Source + "}") +
                                        "\nDestFile=" + File + "\n" + Keys);
        return RunCmd(Session, Log);
    }

    /// What /usr/bin/python3 prints for Script run on Args; the test fails when it fails.
    std::string Python(const std::string& Name, const std::string& Script,
                       const std::string& Args) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Script);
        int Rc = -1;
        const std::string Out =
            testsupport::RunCommand("/usr/bin/python3 " + ShellQuote(File) + " " + Args, &Rc);
        EXPECT_EQ(Rc, 0) << Out;
        return Out;
    }
};

const std::string SheetNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships\"";

/// A package of one sheet "S" with the given sheet part.
std::string OneSheetPackage(const std::string& Sheet) {
    const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    ZipWriter W;
    W.AddEntry("[Content_Types].xml",
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/"
               "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
               "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
               "ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
               "PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    W.AddEntry("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                              "2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                                  Rel +
                                  "officeDocument\" Target=\"xl/workbook.xml\"/>"
                                  "</Relationships>");
    W.AddEntry("xl/workbook.xml", "<workbook " + SheetNs +
                                      "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                      "</sheets></workbook>");
    W.AddEntry("xl/_rels/workbook.xml.rels",
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
               "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                   Rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    W.AddEntry("xl/worksheets/sheet1.xml", Sheet);
    return W.Finish();
}

/// One cell text placed with its byte At (of the stored text) as the last byte before a 1 MiB
/// point of the sheet part.
struct TEdgeCell {
    const char* Type;   // "inlineStr" or "str"
    std::string Stored; // as the part holds it
    size_t At;
    std::string Read;
};

} // namespace

// An entity or a CR LF of an inline string or of a formula's text result, cut by a 1 MiB point of
// the sheet part, reads as a whole: as openpyxl reads it, and loaded so.
TEST_F(BlockEdgesTest, SheetTextsCutByTheMebibytePointLoadAsOpenpyxlReadsThem) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    const std::vector<TEdgeCell> Cells = {
        {"inlineStr", "MARK&amp;T corp", 4, "MARK&T corp"},
        {"inlineStr", "&lt;b>", 0, "<b>"},
        {"inlineStr", "stra&#223;e", 4,
         "stra\xC3\x9F"
         "e"},
        {"inlineStr", "stra&#xDF;e", 7,
         "stra\xC3\x9F"
         "e"},
        {"str", "MARK&amp;T corp", 4, "MARK&T corp"},
        {"inlineStr", "line\r\nnext", 4, "line\nnext"},
    };
    std::string Sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet " + SheetNs +
        "><sheetData>";
    Sheet += "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c><c r=\"B1\" "
             "t=\"inlineStr\"><is><t>V</t></is></c></row>";
    // The rows start below the header: a second row 1 would overwrite its names (the later cell
    // of a place wins), and a sheet sharing no column with the table is refused.
    uint32_t RowNo = 2;
    const auto Row = [](uint32_t R, uint32_t Id, const std::string& Type, const std::string& Text) {
        const std::string N = std::to_string(R);
        const std::string Value = Type == "str"
                                      ? "<f>\"x\"</f><v>" + Text + "</v>"
                                      : "<is><t xml:space=\"preserve\">" + Text + "</t></is>";
        return "<row r=\"" + N + "\"><c r=\"A" + N + "\"><v>" + std::to_string(Id) +
               "</v></c><c r=\"B" + N + "\" t=\"" + Type + "\">" + Value + "</c></row>";
    };
    TRows Expected;
    for (size_t I = 0; I < Cells.size(); ++I) {
        const TEdgeCell& Cell = Cells[I];
        const size_t Point = (I + 1) << 20;
        const uint32_t Id = static_cast<uint32_t>(I + 1);
        // Rows of padding up to the place where the cell's byte At is the last before the point.
        for (;;) {
            const std::string Probe = Row(RowNo + 1, Id, Cell.Type, Cell.Stored);
            const size_t Into = Probe.find(Cell.Stored) + Cell.At;
            const size_t Room = Point - 1 - Into - Sheet.size();
            const size_t Empty = Row(RowNo, 100000 + RowNo, "inlineStr", "").size();
            ASSERT_LT(Sheet.size() + Into, Point);
            if (Room <= Empty + 2000 && Room > Empty) {
                Sheet += Row(RowNo, 100000 + RowNo, "inlineStr", std::string(Room - Empty, 'p'));
                ++RowNo;
                break;
            }
            Sheet += Row(RowNo, 100000 + RowNo, "inlineStr", std::string(1000, 'p'));
            ++RowNo;
        }
        Sheet += Row(RowNo, Id, Cell.Type, Cell.Stored);
        ASSERT_EQ(Sheet.find(Cell.Stored, Sheet.size() - Cell.Stored.size() - 40) + Cell.At,
                  Point - 1);
        ++RowNo;
        Expected.push_back({std::to_string(Id), Cell.Read});
    }
    Sheet += "</sheetData></worksheet>";
    const std::string File = Dir.File("edges.xlsx");
    WriteFile(File, OneSheetPackage(Sheet));

    // openpyxl reads the texts as given.
    const std::string Read = Python(
        "read.py",
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1], data_only=True)['S']\n"
        "for r in ws.iter_rows(min_row=2, values_only=True):\n"
        "    if int(r[0]) < 100000: print(int(r[0]), r[1].encode('unicode_escape').decode())\n",
        ShellQuote(File));
    std::string Want;
    for (const auto& Row : Expected) {
        std::string Escaped;
        for (const char C : Row[1])
            Escaped += C == '\n'     ? std::string("\\n")
                       : C == '\xC3' ? std::string("\\xdf")
                       : C == '\x9F' ? std::string()
                                     : std::string(1, C);
        Want += Row[0] + " " + Escaped + "\n";
    }
    EXPECT_EQ(Read, Want);

    DropTable("EDGES");
    Exec("create table {EDGES} (ID NUMBER(10), V VARCHAR2(4000))");
    std::string Log;
    EXPECT_EQ(Load("ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\n", File, "EDGES",
                   "ID#NUMBER(10)##|V#VARCHAR2(4000)##", &Log),
              ExitSucceeded)
        << Log;
    EXPECT_NE(Log.find("Total Convert Records: " + std::to_string(RowNo - 2)), std::string::npos)
        << Log;
    EXPECT_EQ(Rows("select ID, V from {EDGES} where ID < 100000 order by ID"), Expected);
    EXPECT_EQ(Value("select count(*) from {EDGES} where ID >= 100000 and V not like 'p%'"), "0");
}

// A UTF-16 or UTF-32 file longer than the encoder's block holds one byte-order mark, at its start:
// python's codecs read every row back without a U+FEFF in it.
TEST_F(BlockEdgesTest, UnicodeTextFilesHoldOneByteOrderMark) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    DropTable("MANY");
    Exec("create table {MANY} (ID NUMBER(10), NAME VARCHAR2(100))");
    // About 3 MB of text, past the 1 MiB block three times, with characters of two and four
    // UTF-8 bytes.
    Exec("insert into {MANY} select g, 'n\xC3\xA9' || g || repeat('x', 60) || "
         "'\xF0\x9F\x98\x80' from generate_series(1, 40000) g");
    for (const std::string Encoding : {"UTF-16", "UTF-32", "ucs2le", "ucs2be", "UTF-16LE"}) {
        SCOPED_TRACE(Encoding);
        const std::string Out = Dir.File("many.csv");
        std::filesystem::remove(Out);
        std::string Log;
        ASSERT_EQ(Unload("MANY", Out,
                         "DestType=Csv\nEncoding=" + Encoding +
                             "\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n",
                         &Log),
                  ExitSucceeded)
            << Log;
        const std::string Codec = Encoding == "ucs2le"   ? "utf-16"
                                  : Encoding == "ucs2be" ? "utf-16"
                                                         : Encoding;
        const std::string Read =
            Python("bom.py",
                   "import sys\n"
                   "text = open(sys.argv[1], 'rb').read().decode(sys.argv[2])\n"
                   "lines = text.replace('\"', '').splitlines()\n"
                   "x = 'x' * 60 + '\\U0001F600'\n"
                   "print(text.count('\\ufeff'), len(lines),\n"
                   "      lines[1] == '1,n\\u00e91' + x,\n"
                   "      lines[40000] == '40000,n\\u00e940000' + x)\n",
                   ShellQuote(Out) + " " + ShellQuote(Codec));
        // The mark is read by the codec, so none is left in the text.
        EXPECT_EQ(Read, "0 40001 True True\n");
    }
}

// An element whose text is mixed with CDATA sections, comments and entities loads as lxml reads
// its text (CR LF in CDATA read as LF, blanks beside CDATA kept); an element holding a child
// element still loads its markup.
TEST_F(BlockEdgesTest, XmlTextsMixedWithCdataAndCommentsLoadAsLxmlReadsThem) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    const std::vector<std::string> Values = {
        "a<![CDATA[b]]>",        "<![CDATA[a]]>b",
        "<!-- c -->k",           "a&amp;<![CDATA[&]]>",
        "<![CDATA[x\r\ny\rz]]>", " <![CDATA[a]]> ",
        "<!-- only -->",         "a<!-- c --><![CDATA[<b>]]>&lt;&#233;",
        "<![CDATA[]]>",          "plain &amp; simple",
    };
    std::string Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<T>\n";
    for (size_t I = 0; I < Values.size(); ++I)
        Xml += "  <R><ID>" + std::to_string(I + 1) + "</ID><CL>" + Values[I] + "</CL></R>\n";
    Xml += "</T>\n";
    const std::string File = Dir.File("mixed.xml");
    WriteFile(File, Xml);
    // lxml's text of each element, as python's repr.
    const std::string Read = Python("itertext.py",
                                    "import sys\nfrom lxml import etree\n"
                                    "for r in etree.parse(sys.argv[1]).getroot():\n"
                                    "    cl = r.find('CL')\n"
                                    "    print(''.join(cl.itertext()).encode('unicode_escape')."
                                    "decode())\n",
                                    ShellQuote(File));
    const std::vector<std::string> Want = {
        "ab", "ab", "k", "a&&", "x\\ny\\nz", " a ", "", "a<b><\\xe9", "", "plain & simple",
    };
    std::string WantText;
    for (const std::string& Text : Want)
        WantText += Text + "\n";
    ASSERT_EQ(Read, WantText);

    DropTable("MIXED");
    Exec("create table {MIXED} (ID NUMBER(10), CL VARCHAR2(100))");
    std::string Log;
    EXPECT_EQ(Load("ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<T>|<R>\nSublevel=1\n"
                   "RecordOn=\n",
                   File, "MIXED", "ID#NUMBER(10)##|CL#VARCHAR2(100)##", &Log),
              ExitSucceeded)
        << Log;
    TRows Expected;
    const std::vector<std::string> Loaded = {
        "ab", "ab", "k", "a&&", "x\ny\nz", " a ", "", "a<b><\xC3\xA9", "", "plain & simple"};
    for (size_t I = 0; I < Loaded.size(); ++I)
        Expected.push_back(
            {std::to_string(I + 1), Loaded[I].empty() ? std::string("<null>") : Loaded[I]});
    EXPECT_EQ(Rows("select ID, CL from {MIXED} order by ID"), Expected) << Log;
}

// A 10 MB attribute value, as the program's own XML unload writes it, loads; a billion entity
// expansions are refused naming the expansion limit, not a loop or the file's validity.
TEST_F(BlockEdgesTest, LongAttributeValuesLoadAndTheExpansionLimitIsNamed) {
    DropTable("ATTRS");
    Exec("create table {ATTRS} (ID NUMBER(10), V CLOB)");
    const std::string Long(10 * 1000 * 1000 + 17, 'v');
    const std::string File = Dir.File("attrs.xml");
    WriteFile(File, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<T>\n<R ID=\"1\" V=\"" + Long +
                        "\"/>\n<R ID=\"2\" V=\"short &amp; sweet\"/>\n</T>\n");
    std::string Log;
    EXPECT_EQ(Load("ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<T>|<R>\nSublevel=1\n"
                   "RecordOn=\n",
                   File, "ATTRS", "ID#NUMBER(10)##|V#CLOB##", &Log),
              ExitSucceeded)
        << Log;
    EXPECT_EQ(Rows("select ID, length(V), substr(V, 1, 20) from {ATTRS} order by ID"),
              (TRows{{"1", std::to_string(Long.size()), std::string(20, 'v')},
                     {"2", "13", "short & sweet"}}))
        << Log;

    // A billion laughs: ten times ten ... of a short text, far past ten times the file's size.
    std::string Laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE T [\n<!ENTITY l0 \"ha\">\n";
    for (int I = 1; I <= 9; ++I) {
        Laughs += "<!ENTITY l" + std::to_string(I) + " \"";
        for (int J = 0; J < 10; ++J)
            Laughs += "&l" + std::to_string(I - 1) + ";";
        Laughs += "\">\n";
    }
    for (const std::string Body : {"<R ID=\"1\" V=\"&l9;\"/>", "<R><ID>1</ID><V>&l9;</V></R>"}) {
        SCOPED_TRACE(Body);
        const std::string Bomb = Dir.File("laughs.xml");
        WriteFile(Bomb, Laughs + "]>\n<T>" + Body + "</T>\n");
        EXPECT_NE(Load("ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<T>|<R>\nSublevel=1\n"
                       "RecordOn=\n",
                       Bomb, "ATTRS", "ID#NUMBER(10)##|V#CLOB##", &Log, /*Readable=*/false),
                  ExitSucceeded)
            << Log;
        // The place of the reference that went past the limit stands before the limit's name.
        const size_t Said = Log.find("File \"" + Bomb +
                                     "\" cannot be read. The entities of the document expand to "
                                     "more than 10 times its size at line ");
        EXPECT_NE(Said, std::string::npos) << Log;
        EXPECT_NE(Log.find(", a limit of the XML reader", Said), std::string::npos) << Log;
        EXPECT_EQ(Log.find("loop"), std::string::npos) << Log;
        EXPECT_EQ(Log.find("not a valid XML"), std::string::npos) << Log;
    }
}
