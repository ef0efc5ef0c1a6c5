// Every streaming reader gives the same values and every writer the same bytes whatever its block
// size: a table of tricky inputs (entities, CDATA markers, multi-byte characters, surrogate pairs,
// quotes, CR LF, escapes, byte-order marks) read with blocks of 1, 2, 3, 7 and 64 bytes and the
// default, and with each tricky token cut by the default block's end, compared with the default
// read and with an independent reader (lxml, openpyxl, python's codecs); text written with tiny and
// default encoder blocks byte for byte in every encoding.
#include "files/base/UBlockTextReader.h"
#include "files/base/UEncodingList.h"
#include "files/json/UJsonWriter.h"
#include "files/rdf/UNtLoader.h"
#include "files/rdf/UTurtleLoader.h"
#include "files/rdf/UXmlLoader.h"
#include "files/rdf/URdfFileStruct.h"
#include "files/text/UTxtReader.h"
#include "files/text/UTxtWriter.h"
#include "files/writers/UHtmlWriter.h"
#include "files/xml/UXmlWriter.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlPushParser.h"
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"
#include "platform/base/ByteStream.h"
#include "spreadsheet/cfb/CompoundFileStreams.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xls/Biff8Reader.h"
#include "spreadsheet/xlsx/XlsxReader.h"
#include "spreadsheet/xlsx/XlsxSheetStream.h"
#include "tables/UTableStruct.h"
#include "tests/common/TestSupport.h"
#include "tests/files/RdfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// The tiny block sizes every reader and writer is tried with, beside its default.
const std::vector<size_t> TinyBlocks = {1, 2, 3, 7, 64};

/// Text with line ends and backslashes escaped, one item a line.
std::string Escaped(std::string_view Text) {
    std::string Out;
    for (const char C : Text)
        Out += C == '\n'   ? std::string("\\n")
               : C == '\r' ? std::string("\\r")
               : C == '\\' ? std::string("\\\\")
                           : std::string(1, C);
    return Out;
}

/// A shell word of a test's own file name or codec (neither holds a quote).
std::string Quoted(const std::string& Word) {
    return "'" + Word + "'";
}

/// What /usr/bin/python3 prints for Script on Args; empty with a test failure when it fails.
std::string Python(const TempDir& Dir, const std::string& Script, const std::string& Args) {
    const std::string File = Dir.File("peer_reader.py");
    WriteFile(File, Script);
    int Rc = -1;
    const std::string Out =
        testsupport::RunCommand("/usr/bin/python3 " + Quoted(File) + " " + Args, &Rc);
    EXPECT_EQ(Rc, 0) << Out;
    return Rc == 0 ? Out : std::string();
}

// --- XML --------------------------------------------------------------------------------------

/// The elements of a document as XML readers give them: name, attributes in order, and the text
/// between child elements (text and CDATA joined, comments and instructions left out). Blank text
/// is layout where an element has child elements or attributes.
void DumpElement(pugi::xml_node Element, std::string& Out) {
    Out += "<" + std::string(Element.name());
    for (pugi::xml_attribute A = Element.first_attribute(); A; A = A.next_attribute())
        Out += " " + std::string(A.name()) + "=" + Escaped(A.value());
    Out += ">\n";
    bool HasElements = false;
    for (pugi::xml_node C = Element.first_child(); C; C = C.next_sibling())
        HasElements = HasElements || C.type() == pugi::node_element;
    const bool BlanksAreLayout = HasElements || Element.first_attribute();
    std::string Text;
    const auto Flush = [&] {
        if (!(BlanksAreLayout && Text.find_first_not_of(" \t\r\n") == std::string::npos))
            Out += "T " + Escaped(Text) + "\n";
        Text.clear();
    };
    for (pugi::xml_node C = Element.first_child(); C; C = C.next_sibling()) {
        if (C.type() == pugi::node_pcdata || C.type() == pugi::node_cdata) {
            Text += C.value();
        } else if (C.type() == pugi::node_element) {
            Flush();
            DumpElement(C, Out);
        }
    }
    Flush();
    Out += "</>\n";
}

const char* const LxmlDump = R"(
import sys
from lxml import etree
def esc(t):
    return t.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r')
def dump(e, out):
    out.append('<' + e.tag + ''.join(' %s=%s' % (k, esc(v)) for k, v in e.attrib.items()) + '>\n')
    elements = [c for c in e if isinstance(c.tag, str)]
    layout = bool(elements) or bool(e.attrib)
    text = [e.text or '']
    def flush():
        t = text[0]
        if not (layout and t.strip(' \t\r\n') == ''):
            out.append('T ' + esc(t) + '\n')
        text[0] = ''
    for c in e:
        if isinstance(c.tag, str):
            flush()
            dump(c, out)
        text[0] += c.tail or ''
    flush()
    out.append('</>\n')
for name in sys.argv[1:]:
    out = []
    dump(etree.parse(name, etree.XMLParser(resolve_entities=True)).getroot(), out)
    sys.stdout.buffer.write((''.join(out) + '=====\n').encode('utf-8'))
)";

/// One XML document: its text before the padding place and after it (in UTF-8), the encoding its
/// bytes are written in (a byte-order mark first for the UTF-16 ones), and the tokens that are
/// cut in every place by the default block's end.
struct TXmlCase {
    std::string Name;
    std::string Head;
    std::string Body;
    std::string Encoding; // "utf8", "utf8bom", "ucs2le", "ucs2be", "latin1"
    std::vector<std::string> Tokens;
};

const std::vector<TXmlCase>& XmlCases() {
    static const std::vector<TXmlCase> Cases = {
        {"entities",
         "<?xml version=\"1.0\"?>\n<r>",
         "a&amp;b&lt;c&gt;&#233;&#x1F600;&#10;<s a=\"x&amp;y&quot;&#x27;\" b='it&apos;s \"q\"'/>"
         "</r>",
         "utf8",
         {"&amp;", "&#x1F600;", "&quot;"}},
        {"declared entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"\xC3\xA9&amp;x\">]>\n<r>",
         "1&e;2<s t=\"&e;\"/></r>",
         "utf8",
         {"&e;"}},
        {"cdata markers",
         "<?xml version=\"1.0\"?>\n<r>",
         "<v><![CDATA[a]]b]]]><![CDATA[<![CDATA[]]>x]]&gt;</v><w>]]&gt;</w></r>",
         "utf8",
         {"<![CDATA[", "]]]>", "]]&gt;"}},
        {"multi-byte",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>",
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80<s a=\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"/></r>",
         "utf8",
         {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80"}},
        {"surrogate pairs LE",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r>",
         "\xF0\x9F\x98\x80x\xF0\x9F\x8E\x89<s a=\"\xF0\x9F\x98\x80\"/></r>",
         "ucs2le",
         {"\xF0\x9F\x98\x80"}},
        {"surrogate pairs BE",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r>",
         "\xF0\x9F\x98\x80y<![CDATA[\xF0\x9F\x8E\x89]]></r>",
         "ucs2be",
         {"\xF0\x9F\x98\x80"}},
        {"byte-order mark",
         "<?xml version=\"1.0\"?>\n<r>",
         "\xC3\xA9t\xC3\xA9</r>",
         "utf8bom",
         {"\xC3\xA9"}},
        {"declared latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>",
         "caf\xC3\xA9<s a=\"\xC3\xA9\"/></r>",
         "latin1",
         {"\xC3\xA9"}},
        {"CR LF",
         "<?xml version=\"1.0\"?>\n<r>",
         "<v a=\"x\r\ny\">l1\r\nl2\rl3</v><w><![CDATA[c\r\nd]]></w></r>",
         "utf8",
         {"\r\n"}},
        {"comments and instructions",
         "<?xml version=\"1.0\"?>\n<r>",
         "<v>a<!-- c -->b<?pi x?>c</v><w><!-- only --></w></r>",
         "utf8",
         {"<!--", "-->", "<?pi"}},
        {"quotes",
         "<?xml version=\"1.0\"?>\n<r>",
         "<v q='\"' a=\"'\">\"'\"</v><w>&quot;&apos;</w></r>",
         "utf8",
         {"&quot;", "&apos;"}},
        {"blanks",
         "<?xml version=\"1.0\"?>\n<r>",
         "\n <v> a </v>\n <w> <![CDATA[b]]> </w>\n <x>   </x>\n</r>",
         "utf8",
         {" <![CDATA["}},
    };
    return Cases;
}

std::string EncodeXml(const std::string& Text, const std::string& Encoding) {
    if (Encoding == "utf8")
        return Text;
    if (Encoding == "utf8bom")
        return "\xEF\xBB\xBF" + Text;
    if (Encoding == "latin1")
        return EncodeFromUtf8(Text, "iso88591");
    if (Encoding == "ucs2le")
        return "\xFF\xFE" + EncodeFromUtf8(Text, "ucs2le");
    return "\xFE\xFF" + EncodeFromUtf8(Text, "ucs2be");
}

/// The document's dump as XmlDocument reads it in pieces of PieceBytes, or its error.
std::string DumpXml(const std::string& Bytes, size_t PieceBytes) {
    XmlDocument Document;
    std::string Error;
    if (!Document.LoadBytes(Bytes, Error, PieceBytes))
        return "error: " + Error;
    std::string Out;
    DumpElement(Document.Root(), Out);
    return Out;
}

/// The records (children of the root) as the record mode of the parser reads them when fed
/// pieces of PieceBytes.
std::string DumpXmlRecords(const std::string& Bytes, size_t PieceBytes) {
    XmlPushParser Parser;
    Parser.StartRecords({}, "*");
    std::string Out;
    for (size_t At = 0; At < Bytes.size() || At == 0; At += PieceBytes) {
        const size_t Size = std::min(PieceBytes, Bytes.size() - At);
        if (!Parser.FeedFile(Bytes.data() + At, Size, At + Size >= Bytes.size()))
            return "error: " + Parser.Error();
        for (const pugi::xml_node& Record : Parser.Records())
            DumpElement(Record, Out);
        Parser.DropRecords();
        if (At + Size >= Bytes.size())
            break;
    }
    return Out;
}

} // namespace

TEST(BlockSizes, XmlReadsTheSameAtEveryBlockSizeAndAsLxml) {
    TempDir Dir;
    std::vector<std::string> Files;
    for (const TXmlCase& Case : XmlCases()) {
        Files.push_back(Dir.File("case" + std::to_string(Files.size()) + ".xml"));
        WriteFile(Files.back(), EncodeXml(Case.Head + Case.Body, Case.Encoding));
    }
    std::string Args;
    for (const std::string& File : Files)
        Args += Quoted(File) + " ";
    std::string Peer;
    if (testsupport::HaveProgram("/usr/bin/python3"))
        Peer = Python(Dir, LxmlDump, Args);
    else
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    std::vector<std::string> PeerDumps;
    for (size_t At = 0, Next; (Next = Peer.find("=====\n", At)) != std::string::npos; At = Next + 6)
        PeerDumps.push_back(Peer.substr(At, Next - At));
    ASSERT_EQ(PeerDumps.size(), XmlCases().size()) << Peer;

    for (size_t I = 0; I < XmlCases().size(); ++I) {
        const TXmlCase& Case = XmlCases()[I];
        SCOPED_TRACE(Case.Name);
        const std::string Bytes = EncodeXml(Case.Head + Case.Body, Case.Encoding);
        const std::string Whole = DumpXml(Bytes, XmlDocument::DefaultPieceBytes);
        EXPECT_EQ(Whole, PeerDumps[I]);
        // The records of the root as the streamed read hands them out.
        const std::string Records = DumpXmlRecords(Bytes, XmlDocument::DefaultPieceBytes);
        for (const size_t Block : TinyBlocks) {
            SCOPED_TRACE("block of " + std::to_string(Block));
            EXPECT_EQ(DumpXml(Bytes, Block), Whole);
            EXPECT_EQ(DumpXmlRecords(Bytes, Block), Records);
        }
        // Every attribute value held back from the XML library and read by the scan instead.
        {
            struct THeldValues {
                THeldValues() {
                    XmlPushParser::SetHeldValueLimits(0, XmlPushParser::MaxValueBytes);
                }
                ~THeldValues() {
                    XmlPushParser::SetHeldValueLimits(XmlPushParser::DefaultHeldValueBytes,
                                                      XmlPushParser::MaxValueBytes);
                }
            } Held;
            for (const size_t Block : TinyBlocks) {
                SCOPED_TRACE("values held back, block of " + std::to_string(Block));
                EXPECT_EQ(DumpXml(Bytes, Block), Whole);
                EXPECT_EQ(DumpXmlRecords(Bytes, Block), Records);
            }
        }
        // Each token cut in every place by the end of the default block: a comment before the
        // body moves it there.
        for (const std::string& Token : Case.Tokens) {
            const size_t InBody = Case.Body.find(Token);
            ASSERT_NE(InBody, std::string::npos) << Token;
            const size_t Mark = Case.Encoding.starts_with("ucs2") ? 2
                                : Case.Encoding == "utf8bom"      ? 3
                                                                  : 0;
            const auto Bare = [&](const std::string& Text) {
                return EncodeXml(Text, Case.Encoding).substr(Mark);
            };
            const std::string Before = EncodeXml(Case.Head + "<!--", Case.Encoding);
            const std::string After = Bare("-->" + Case.Body.substr(0, InBody));
            const std::string TokenText = Bare(Token);
            const size_t TokenBytes = TokenText.size();
            const size_t Unit = Case.Encoding.starts_with("ucs2") ? 2 : 1;
            for (size_t Cut = 1; Cut < TokenBytes; ++Cut) {
                const size_t Point = XmlDocument::DefaultPieceBytes;
                const size_t Fixed = Before.size() + After.size() + Cut;
                if ((Point - Fixed) % Unit != 0)
                    continue;
                const std::string Padding((Point - Fixed) / Unit, 'p');
                const std::string Padded =
                    EncodeXml(Case.Head + "<!--" + Padding + "-->" + Case.Body, Case.Encoding);
                ASSERT_EQ(Padded.compare(Point - Cut, TokenBytes, TokenText), 0)
                    << Token << " cut after " << Cut;
                SCOPED_TRACE(Escaped(Token) + " cut after byte " + std::to_string(Cut));
                EXPECT_EQ(DumpXml(Padded, XmlDocument::DefaultPieceBytes), Whole);
            }
        }
    }
}

// --- Text writers -----------------------------------------------------------------------------

TEST(BlockSizes, TextWritersWriteTheSameBytesAtEveryEncoderBlockInEveryEncoding) {
    TempDir Dir;
    const std::vector<std::vector<std::string>> Rows = {
        {"1", "plain"},
        {"2", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 surrogate"},
        {"3", "quote \" and , comma"},
        {"4", "line\r\nbreak\rand\nmore"},
        {"5", "\xEF\xBB\xBF mark inside"},
        {"6", "back\\slash &amp; <![CDATA[x]]>"},
    };
    std::vector<std::string> Encodings;
    for (const TEncodingEntry& Entry : EncodingList())
        Encodings.emplace_back(Entry.Key);
    for (const char* More : {"UTF-16", "UTF-32", "UTF-16LE", "UTF-32BE", "gb18030"})
        Encodings.emplace_back(More);
    for (const std::string& Encoding : Encodings) {
        if (!EncodingWriteProblem(Encoding).empty())
            continue;
        SCOPED_TRACE(Encoding);
        const auto Write = [&](size_t Block) {
            const std::string File = Dir.File("out.csv");
            TTxtWriter Writer;
            Writer.SetDelimiter(",").SetQuotedBy("\"").SetHeader(true).SetReplaceCRLF(false);
            Writer.SetFileName(File);
            Writer.SetEncoding(Encoding);
            Writer.SetColumnNames({"ID", "TEXT"});
            if (Block > 0)
                Writer.SetEncodeBlockBytes(Block);
            Writer.Open();
            // Enough rows to pass the default block a few times.
            for (int Round = 0; Round < (Block == 0 || Block > 64 ? 12000 : 40); ++Round)
                for (const auto& Row : Rows) {
                    Writer.ClearValues();
                    Writer.SetValue(0, Row[0]);
                    Writer.SetValue(1, Row[1]);
                    Writer.Write();
                }
            Writer.Close();
            return ReadFile(File);
        };
        const std::string Default = Write(0);
        ASSERT_GT(Default.size(), TFlatFileWriter::DefaultEncodeBlockBytes);
        // The tiny blocks write fewer rows: the same bytes as the start of the default's.
        for (const size_t Block : TinyBlocks) {
            SCOPED_TRACE("block of " + std::to_string(Block));
            const std::string Small = Write(Block);
            ASSERT_LT(Small.size(), Default.size());
            EXPECT_EQ(Small, Default.substr(0, Small.size()));
        }
        // The default block, against blocks that end between any two rows of the default's.
        EXPECT_EQ(Write(TFlatFileWriter::DefaultEncodeBlockBytes / 3 + 1), Default);
        if (Encoding.starts_with("UTF-16") || Encoding.starts_with("UTF-32") ||
            Encoding.starts_with("ucs2")) {
            // Python's codec of the encoding reads one text, with no byte-order mark in it but
            // the one written as a value.
            if (!testsupport::HaveProgram("/usr/bin/python3"))
                KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
            const std::string File = Dir.File("check.csv");
            WriteFile(File, Default);
            const std::string Codec = Encoding.starts_with("ucs2") ? "utf-16" : Encoding;
            EXPECT_EQ(Python(Dir,
                             "import sys\n"
                             "t = open(sys.argv[1], 'rb').read().decode(sys.argv[2])\n"
                             "print(t.count('\\ufeff'), t.count('\\n'))\n",
                             Quoted(File) + " " + Quoted(Codec)),
                      "12000 96001\n");
        }
    }
}

// --- XLSX -------------------------------------------------------------------------------------

namespace {

/// Sheet texts as the part stores them and as they read.
struct TSheetText {
    std::string Stored;
    std::string Read;
};

const std::vector<TSheetText>& SheetTexts() {
    static const std::vector<TSheetText> Texts = {
        {"MARK&amp;T corp", "MARK&T corp"},
        {"&lt;b>&gt;&quot;&apos;", "<b>>\"'"},
        {"stra&#223;e &#xDF; &#x1F600;", "stra\xC3\x9F"
                                         "e \xC3\x9F \xF0\x9F\x98\x80"},
        {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"line\r\nnext\rlast", "line\nnext\nlast"},
        {"<![CDATA[a<b]]>c", "a<bc"},
        {"esc_x000D_ape_x005F_x0041_", "esc\rape_x0041_"},
        {"\"quoted\" 'too'", "\"quoted\" 'too'"},
    };
    return Texts;
}

/// A workbook of one sheet "S" holding Rows, beside one more part of the workbook: Kind
/// ("sharedStrings", "styles") names its relation and content type, its file is Kind.xml.
std::string OneSheetPackage(const std::string& Rows, const std::string& Kind,
                            const std::string& Part) {
    const std::string Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships\"";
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
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
               "PartName=\"/xl/" +
                   Kind +
                   ".xml\" ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.spreadsheetml." +
                   Kind + "+xml\"/></Types>");
    W.AddEntry("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                              "2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                                  Rel +
                                  "officeDocument\" Target=\"xl/workbook.xml\"/>"
                                  "</Relationships>");
    W.AddEntry("xl/workbook.xml", "<workbook " + Ns +
                                      "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                      "</sheets></workbook>");
    W.AddEntry("xl/_rels/workbook.xml.rels",
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
               "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                   Rel +
                   "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                   "Type=\"" +
                   Rel + Kind + "\" Target=\"" + Kind + ".xml\"/></Relationships>");
    W.AddEntry("xl/" + Kind + ".xml", Part);
    W.AddEntry("xl/worksheets/sheet1.xml",
               "<worksheet " + Ns + "><sheetData>" + Rows + "</sheetData></worksheet>");
    return W.Finish();
}

/// A package whose sheet holds each text as an inline string (column B), a formula's text
/// (column C) and a shared string (column D), each row after ARowPadding bytes of padding text.
std::string TextsPackage(size_t APadding = 0) {
    std::string Shared =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    std::string Rows;
    const auto& Texts = SheetTexts();
    for (size_t I = 0; I < Texts.size(); ++I) {
        const std::string R = std::to_string(I + 1);
        // (CDATA in a shared string is no text that openpyxl reads.)
        const std::string SharedText =
            Texts[I].Stored.starts_with("<![CDATA[") ? std::string("a&lt;bc") : Texts[I].Stored;
        Shared += "<si><t xml:space=\"preserve\">" + std::string(APadding, 's') + SharedText +
                  "</t></si>";
        Rows += "<row r=\"" + R + "\"><c r=\"A" + R + "\" t=\"inlineStr\"><is><t>" +
                std::string(APadding, 'p') + "</t></is></c><c r=\"B" + R +
                "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + Texts[I].Stored +
                "</t></is></c><c r=\"C" + R + "\" t=\"str\"><f>\"x\"</f><v>" + Texts[I].Stored +
                "</v></c><c r=\"D" + R + "\" t=\"s\"><v>" + std::to_string(I) + "</v></c></row>";
    }
    Shared += "</sst>";
    return OneSheetPackage(Rows, "sharedStrings", Shared);
}

using TCellTexts = std::map<std::pair<uint32_t, uint32_t>, std::string>;

/// The cells of the whole-workbook read with parts unpacked APieceBytes at a time.
TCellTexts ReadWholeBook(const std::string& ABytes, size_t APieceBytes) {
    TsWorkbook Book;
    Book.MemoryLimit = uint64_t{1} << 30;
    Book.PrepareBeforeReading();
    Book.SetReadWriteFlag(1);
    Book.DisableNotifications();
    {
        TsSpreadOOXMLReader Reader(&Book);
        Reader.UnpackPieceBytes = APieceBytes;
        Reader.ReadPackage(ABytes);
    }
    Book.SetReadWriteFlag(0);
    TCellTexts Out;
    const TsWorksheet* Sheet = Book.GetWorksheetByIndex(0);
    for (const TCell& Cell : Sheet->Cells().Tree())
        Out[{Cell.Row, Cell.Col}] = Sheet->ReadAsValueText(&Cell);
    return Out;
}

/// The cells of the row-by-row read with parts unpacked APieceBytes at a time.
TCellTexts ReadStreamedBook(const std::string& ABytes, size_t APieceBytes) {
    TXlsxSheetStream Stream("blocks.xlsx", ABytes, uint64_t{1} << 30, APieceBytes);
    Stream.Start(0);
    TCellTexts Out;
    std::vector<std::string> Tail;
    while (const TsStreamedRow* Row = Stream.Next(Tail))
        for (const TsStreamedRow::TCellText& Cell : Row->Cells)
            Out[{Row->Row, Cell.Col}] = std::string(Row->Text(Cell));
    return Out;
}

} // namespace

TEST(BlockSizes, XlsxTextsReadTheSameAtEveryBlockSizeAndAsOpenpyxl) {
    constexpr size_t DefaultPiece = 256 * 1024;
    const std::string Package = TextsPackage();
    TCellTexts Expected;
    for (uint32_t I = 0; I < SheetTexts().size(); ++I) {
        Expected[{I, 0}] = "";
        for (uint32_t Col = 1; Col <= 3; ++Col)
            Expected[{I, Col}] = SheetTexts()[I].Read;
    }
    // The shared string does not take the escapes of a formula's text, which has none.
    Expected[{6, 2}] = "esc_x000D_ape_x005F_x0041_";
    TCellTexts Whole = ReadWholeBook(Package, DefaultPiece);
    // Empty inline strings may read as no cell at all.
    for (uint32_t I = 0; I < SheetTexts().size(); ++I)
        if (!Whole.contains({I, 0}))
            Expected.erase({I, 0});
    EXPECT_EQ(Whole, Expected);
    EXPECT_EQ(ReadStreamedBook(Package, 0), Expected);
    for (const size_t Block : TinyBlocks) {
        SCOPED_TRACE("block of " + std::to_string(Block));
        EXPECT_EQ(ReadWholeBook(Package, Block), Expected);
        EXPECT_EQ(ReadStreamedBook(Package, Block), Expected);
    }

    // openpyxl reads the same texts (but the escapes, which it keeps as written).
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    TempDir Dir;
    const std::string File = Dir.File("texts.xlsx");
    WriteFile(File, Package);
    const std::string Read = Python(
        Dir,
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1], data_only=True)['S']\n"
        "for r in ws.iter_rows(values_only=True):\n"
        "    sys.stdout.buffer.write(('|'.join(v.replace('\\r', '\\\\r').replace('\\n', '\\\\n')"
        " for v in r[1:]) + '\\n').encode('utf-8'))\n",
        Quoted(File));
    std::string Want;
    for (uint32_t I = 0; I < SheetTexts().size(); ++I) {
        const std::string Text = Escaped(SheetTexts()[I].Read);
        Want += Text + "|" + Text + "|" + Text + "\n";
    }
    // The escapes aside, which it keeps as written.
    const auto LinesOf = [](const std::string& Text) {
        std::vector<std::string> Lines;
        for (size_t At = 0, Next; (Next = Text.find('\n', At)) != std::string::npos; At = Next + 1)
            Lines.push_back(Text.substr(At, Next - At));
        return Lines;
    };
    const std::vector<std::string> Lines = LinesOf(Read), WantLines = LinesOf(Want);
    ASSERT_EQ(Lines.size(), WantLines.size()) << Read;
    for (size_t I = 0; I < Lines.size(); ++I) {
        if (I != 6)
            EXPECT_EQ(Lines[I], WantLines[I]);
    }
}

// --- Delimited text ---------------------------------------------------------------------------

namespace {

using TTextRows = std::vector<std::vector<std::string>>;

/// Every record of the file as the delimited-text reader reads it with blocks of ABlockSize.
TTextRows ReadCsv(const std::string& AFile, const std::string& AEncoding, int64_t ABlockSize) {
    TTxtReader Reader(ABlockSize, ABlockSize < 64 ? 0 : 104857599);
    Reader.SetFileName(AFile);
    Reader.SetDelimiter(',').SetQuoteChar('"').SetMultiLine(true);
    Reader.SetEncodingName(AEncoding);
    Reader.SetHasHeader(false);
    Reader.Open();
    TTextRows Rows;
    Reader.GotoIndex(0);
    while (Reader.HasNext()) {
        Reader.Next();
        std::vector<std::string> Row;
        for (int64_t Index = 0; Index < Reader.GetValueCount(); ++Index)
            Row.push_back(Reader.GetValue(static_cast<int>(Index)));
        Rows.push_back(std::move(Row));
    }
    Reader.Close();
    return Rows;
}

/// The records of a CSV text; each tricky token (by the text it starts with) of them.
const std::string CsvText = "id,text\r\n"
                            "1,\"a \"\"quoted\"\" , comma\"\r\n"
                            "2,\"line1\r\nline2\"\r\n"
                            "3,\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n"
                            "4,back\\slash &amp; <![CDATA[x]]>\r\n"
                            "5,\"\"\r\n"
                            "6,last";
const std::vector<std::string> CsvTokens = {"\"\"quoted", "\r\nline2", "\xF0\x9F\x98\x80",
                                            "\"\"\r\n6"};

} // namespace

TEST(BlockSizes, DelimitedTextReadsTheSameAtEveryBlockSizeAndAsPythonCsv) {
    TempDir Dir;
    struct TEncoding {
        const char* Key;
        const char* Codec;
        const char* Mark;
    };
    const std::vector<TEncoding> Encodings = {
        {"utf8", "utf-8", ""},
        {"utf8bom", "utf-8-sig", "\xEF\xBB\xBF"},
        {"ucs2le", "utf-16", "\xFF\xFE"},
        {"ucs2be", "utf-16", "\xFE\xFF"},
        {"gb18030", "gb18030", ""},
    };
    for (const TEncoding& Encoding : Encodings) {
        SCOPED_TRACE(Encoding.Key);
        const std::string Bytes = Encoding.Mark + (std::string(Encoding.Key).starts_with("utf8")
                                                       ? CsvText
                                                       : EncodeFromUtf8(CsvText, Encoding.Key));
        const std::string File = Dir.File(std::string("text_") + Encoding.Key + ".csv");
        WriteFile(File, Bytes);
        const TTextRows Default = ReadCsv(File, Encoding.Key, TBlockTextReader::DefaultBlockSize);
        for (const size_t Block : TinyBlocks) {
            SCOPED_TRACE("block of " + std::to_string(Block));
            EXPECT_EQ(ReadCsv(File, Encoding.Key, static_cast<int64_t>(Block)), Default);
        }
        if (!testsupport::HaveProgram("/usr/bin/python3"))
            KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
        const std::string Read = Python(
            Dir,
            "import csv, io, sys\n"
            "t = open(sys.argv[1], 'rb').read().decode(sys.argv[2])\n"
            "for r in csv.reader(io.StringIO(t, newline='')):\n"
            "    sys.stdout.buffer.write(('|'.join(v.replace('\\\\', '\\\\\\\\')"
            ".replace('\\r', '\\\\r').replace('\\n', '\\\\n') for v in r) + '\\n').encode())\n",
            Quoted(File) + " " + Quoted(Encoding.Codec));
        std::string Mine;
        for (const auto& Row : Default) {
            for (size_t I = 0; I < Row.size(); ++I)
                Mine += (I ? "|" : "") + Escaped(Row[I]);
            Mine += "\n";
        }
        EXPECT_EQ(Mine, Read);
    }

    // Each token cut in every place by the end of the default block: a padding record before
    // the text moves it there.
    const std::string File = Dir.File("edges.csv");
    const TTextRows Plain =
        ReadCsv(Dir.File("text_utf8.csv"), "utf8", TBlockTextReader::DefaultBlockSize);
    for (const std::string& Token : CsvTokens) {
        const size_t At = CsvText.find(Token);
        ASSERT_NE(At, std::string::npos) << Escaped(Token);
        for (size_t Cut = 1; Cut < Token.size(); ++Cut) {
            SCOPED_TRACE(Escaped(Token) + " cut after byte " + std::to_string(Cut));
            const size_t Point = static_cast<size_t>(TBlockTextReader::DefaultBlockSize);
            const std::string Padding = "0," + std::string(Point - Cut - At - 4, 'p') + "\r\n";
            WriteFile(File, Padding + CsvText);
            ASSERT_EQ((Padding + CsvText).compare(Point - Cut, Token.size(), Token), 0);
            TTextRows Rows = ReadCsv(File, "utf8", TBlockTextReader::DefaultBlockSize);
            ASSERT_FALSE(Rows.empty());
            Rows.erase(Rows.begin());
            EXPECT_EQ(Rows, Plain);
        }
    }
}

// --- Zip --------------------------------------------------------------------------------------

// An entry unpacked piece by piece gives the bytes of the whole extraction, whatever the piece.
TEST(BlockSizes, ZipEntriesStreamTheSameBytesAtEveryBlockSize) {
    std::string Big;
    for (int I = 0; Big.size() < (size_t{3} << 20); ++I)
        Big += std::to_string(I * 7919) + (I % 13 == 0 ? "\r\n" : " \xC3\xA9 ");
    ZipWriter Writer;
    Writer.AddEntry("big.txt", Big);
    Writer.AddEntry("small.xml", "<r>&amp;\xF0\x9F\x98\x80</r>");
    Writer.AddEntry("empty", "");
    ZipReader Reader("blocks.zip");
    const std::string Archive = Writer.Finish();
    Reader.Open(Archive);
    for (const ZipEntryInfo& Entry : Reader.Entries()) {
        SCOPED_TRACE(Entry.Name);
        std::string Whole;
        ASSERT_TRUE(Reader.Extract(Entry.Name, Whole));
        for (const size_t Block : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64},
                                   size_t{256} << 10, size_t{1} << 20}) {
            if (Block < 64 && Whole.size() > 100000)
                continue; // byte by byte through three megabytes says nothing more
            SCOPED_TRACE("block of " + std::to_string(Block));
            ZipEntryStream Stream(Reader, Entry);
            std::string Streamed, Piece(Block, '\0');
            while (const size_t Got = Stream.Read(Piece.data(), Piece.size()))
                Streamed.append(Piece, 0, Got);
            EXPECT_EQ(Streamed, Whole);
        }
    }
}

// Each tricky token of a sheet text cut in every place by the end of the default unpacking block
// (a padding cell before it moves it there) reads as a whole, in the whole-workbook read and the
// row-by-row read.
TEST(BlockSizes, XlsxTokensCutByTheDefaultBlockReadWhole) {
    constexpr size_t DefaultPiece = 256 * 1024;
    struct TToken {
        std::string Stored;
        std::string Read;
    };
    const std::vector<TToken> Tokens = {
        {"&amp;", "&"},    {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"\r\n", "\n"},    {"<![CDATA[<]]>", "<"},
        {"_x000D_", "\r"}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    const auto Row = [](uint32_t R, const std::string& Text) {
        const std::string N = std::to_string(R);
        return "<row r=\"" + N + "\"><c r=\"A" + N + "\" t=\"inlineStr\"><is><t>" + Text +
               "</t></is></c></row>";
    };
    std::string Rows;
    const std::string Head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                             "2006/main\"><sheetData>";
    TCellTexts Expected;
    uint32_t R = 1;
    size_t Point = DefaultPiece;
    for (const TToken& Token : Tokens)
        for (size_t Cut = 1; Cut < Token.Stored.size(); ++Cut, Point += DefaultPiece) {
            // A padding row up to the place where the token's first Cut bytes end the block.
            const std::string Text = "a" + Token.Stored + "z";
            const std::string Probe = Row(R + 1, Text);
            const size_t Into = Probe.find(Text) + 1;
            const size_t Empty = Row(R, "").size();
            const size_t Room = Point - Cut - Into - Head.size() - Rows.size();
            ASSERT_GT(Room, Empty);
            Rows += Row(R, std::string(Room - Empty, 'p'));
            Expected[{R - 1, 0}] = std::string(Room - Empty, 'p');
            ++R;
            Rows += Row(R, Text);
            ASSERT_EQ((Head + Rows).compare(Point - Cut, Token.Stored.size(), Token.Stored), 0);
            Expected[{R - 1, 0}] = "a" + Token.Read + "z";
            ++R;
        }
    const std::string Sheet = Head + Rows + "</sheetData></worksheet>";
    const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    ZipWriter W;
    W.AddEntry(
        "xl/workbook.xml",
        "<workbook xmlns:r=\"" + Rel.substr(0, Rel.size() - 1) +
            "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    W.AddEntry("xl/_rels/workbook.xml.rels",
               "<Relationships><Relationship Id=\"rId1\" Type=\"" + Rel +
                   "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    W.AddEntry("xl/worksheets/sheet1.xml", Sheet);
    const std::string Package = W.Finish();
    EXPECT_EQ(ReadWholeBook(Package, DefaultPiece), Expected);
    EXPECT_EQ(ReadStreamedBook(Package, 0), Expected);
}

// The JSON, XML and HTML writers convert through the same encoder: the same bytes at tiny and
// default blocks in every encoding they can write.
namespace {

/// Where the bytes of two files first differ ("" when they are the same), read a piece at a time.
std::string FirstDifference(const std::string& File, const std::string& Expected) {
    std::ifstream A(File, std::ios::binary), B(Expected, std::ios::binary);
    if (!A || !B)
        return "cannot read " + File + " or " + Expected;
    std::vector<char> PieceA(1 << 20), PieceB(1 << 20);
    for (uint64_t At = 0;;) {
        A.read(PieceA.data(), static_cast<std::streamsize>(PieceA.size()));
        B.read(PieceB.data(), static_cast<std::streamsize>(PieceB.size()));
        const size_t GotA = static_cast<size_t>(A.gcount()), GotB = static_cast<size_t>(B.gcount());
        const size_t Same = static_cast<size_t>(
            std::mismatch(PieceA.begin(),
                          PieceA.begin() + static_cast<std::ptrdiff_t>(std::min(GotA, GotB)),
                          PieceB.begin())
                .first -
            PieceA.begin());
        if (Same < std::min(GotA, GotB) || GotA != GotB)
            return "the bytes differ from byte " + std::to_string(At + Same) + " (" +
                   std::to_string(std::filesystem::file_size(File)) + " bytes against " +
                   std::to_string(std::filesystem::file_size(Expected)) + ")";
        if (GotA == 0)
            return "";
        At += GotA;
    }
}

} // namespace

TEST(BlockSizes, JsonXmlAndHtmlWritersWriteTheSameBytesAtEveryEncoderBlock) {
    TempDir Dir;
    TTableStruct Source;
    Source.FTableName = "T";
    Source.FFieldTypes.Add("ID", TFieldType::ftInteger);
    Source.FFieldTypes.Add("TEXT", TFieldType::ftString);
    Source.SetSelectedFieldNames(std::vector<std::string>{"ID", "TEXT"});
    const std::vector<std::string> Texts = {"\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
                                            "quote \" <tag> & ]]>", "line\r\nbreak",
                                            "\xEF\xBB\xBF mark", "back\\slash \t tab"};
    // The file written (named Name) by the writer of the kind.
    const auto WriteTo = [&](const std::string& Name, const std::string& Kind,
                             const std::string& Encoding, size_t Block, int Rounds) {
        const std::string File = Dir.File(Name + "." + Kind);
        TTableStruct Dest;
        Dest.SetSelectedFieldNames(Source.FSelectedFieldNames);
        std::unique_ptr<TFlatFileWriter> Writer;
        if (Kind == "json") {
            auto Json = std::make_unique<TJsonWriter>();
            Json->SetJsonFormat("Array With Name");
            Json->SetArrayName("rows");
            Json->SetDestOptions(&Dest);
            Writer = std::move(Json);
        } else if (Kind == "xml") {
            auto Xml = std::make_unique<TXmlWriter>();
            Xml->SetFieldNodeType("Child Element");
            Xml->SetDestOptions(&Dest);
            Writer = std::move(Xml);
        } else {
            auto Html = std::make_unique<THtmlWriter>();
            Html->SetDestOptions(&Dest);
            Writer = std::move(Html);
        }
        Writer->SetFileName(File);
        Writer->SetEncoding(Encoding);
        if (Block > 0)
            Writer->SetEncodeBlockBytes(Block);
        Writer->InitBySourceTableStruct(&Source);
        Writer->Open();
        for (int Round = 0; Round < Rounds; ++Round)
            for (size_t I = 0; I < Texts.size(); ++I) {
                Writer->ClearValues();
                Writer->SetValue(0, std::to_string(Round * 10 + static_cast<int>(I)));
                Writer->SetValue(1, Texts[I]);
                Writer->Write();
            }
        Writer->Close();
        return File;
    };
    const auto Write = [&](const std::string& Kind, const std::string& Encoding, size_t Block,
                           int Rounds) {
        return ReadFile(WriteTo("out", Kind, Encoding, Block, Rounds));
    };
    // Encodings of one, two and four bytes a unit with many rows; every other encoding of the
    // list with rows enough to pass the default block a few times.
    const std::vector<std::string> Main = {"utf8",   "UTF-16", "ucs2be",
                                           "UTF-32", "cp1252", "gb18030"};
    std::vector<std::string> Encodings = Main;
    for (const TEncodingEntry& Entry : EncodingList())
        if (std::find(Main.begin(), Main.end(), Entry.Key) == Main.end() &&
            EncodingWriteProblem(std::string(Entry.Key)).empty())
            Encodings.emplace_back(Entry.Key);
    for (const std::string Kind : {"json", "xml", "html"})
        for (const std::string& Encoding : Encodings) {
            SCOPED_TRACE(Kind + " in " + Encoding);
            const int Rounds =
                std::find(Main.begin(), Main.end(), Encoding) != Main.end() ? 20000 : 10000;
            // The big files are compared a piece at a time: reading them whole took a third of
            // the test's time.
            const std::string Default = WriteTo("default", Kind, Encoding, 0, Rounds);
            ASSERT_GT(std::filesystem::file_size(Default),
                      2 * TFlatFileWriter::DefaultEncodeBlockBytes);
            EXPECT_EQ(
                FirstDifference(WriteTo("blocked", Kind, Encoding,
                                        TFlatFileWriter::DefaultEncodeBlockBytes / 3 + 1, Rounds),
                                Default),
                "");
            const std::string Few = Write(Kind, Encoding, 0, 30);
            for (const size_t Block : TinyBlocks) {
                SCOPED_TRACE("block of " + std::to_string(Block));
                EXPECT_EQ(Write(Kind, Encoding, Block, 30), Few);
            }
        }
}

// --- RDF line syntaxes ------------------------------------------------------------------------

namespace {

/// Chooses the line loaders' block while alive.
struct TRdfBlock {
    explicit TRdfBlock(size_t Bytes) { TRdfLineLoader::SetBlockBytesForTests(Bytes); }
    ~TRdfBlock() { TRdfLineLoader::SetBlockBytesForTests(0); }
};

rdftest::TStatements LoadRdf(const std::string& File, size_t Block) {
    TRdfBlock Chosen(Block);
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    return rdftest::TableStatements(Struct);
}

} // namespace

// N-Triples and N-Quads lines with escapes, quotes, multi-byte characters and CR LF read into the
// same statements at every block size, and with each token cut by the end of the default block.
TEST(BlockSizes, RdfLinesReadTheSameAtEveryBlockSize) {
    TempDir Dir;
    const std::string Lines =
        "<http://ex/s> <http://ex/p> \"a \\\"quoted\\\" \\\\ back \\u00E9 \\U0001F600 "
        "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\" @G .\r\n"
        "<http://ex/s> <http://ex/p> \"line\\nbreak\\r\\n\"@en @G .\n"
        "_:b1 <http://ex/q> \"42\"^^<http://www.w3.org/2001/XMLSchema#integer> @G .\r\n"
        "# a comment \xC3\xA9\n"
        "<http://ex/s%C3%A9> <http://ex/p> <http://ex/o\xC3\xA9> @G .\n";
    const std::vector<std::string> Tokens = {"\\u00E9", "\\U0001F600", "\xF0\x9F\x98\x80", "\r\n",
                                             "\\\""};
    for (const std::string Kind : {"nt", "nq"}) {
        SCOPED_TRACE(Kind);
        std::string Text = Lines;
        for (size_t At; (At = Text.find("@G ")) != std::string::npos;)
            Text.replace(At, 3, Kind == "nq" ? "<http://ex/g> " : "");
        const std::string File = Dir.File("lines." + Kind);
        WriteFile(File, Text);
        const rdftest::TStatements Default = LoadRdf(File, 0);
        ASSERT_EQ(Default.size(), 4u);
        for (const size_t Block : TinyBlocks) {
            SCOPED_TRACE("block of " + std::to_string(Block));
            EXPECT_EQ(LoadRdf(File, Block), Default);
        }
        // A comment line before the statements puts each token across the end of the 1 MiB block.
        const std::string Padded = Dir.File("padded." + Kind);
        for (const std::string& Token : Tokens) {
            const size_t At = Text.find(Token);
            ASSERT_NE(At, std::string::npos);
            for (size_t Cut = 1; Cut < Token.size(); ++Cut) {
                SCOPED_TRACE(Escaped(Token) + " cut after byte " + std::to_string(Cut));
                const size_t Point = size_t{1} << 20;
                const std::string Comment = "#" + std::string(Point - Cut - At - 2, 'p') + "\n";
                WriteFile(Padded, Comment + Text);
                ASSERT_EQ((Comment + Text).compare(Point - Cut, Token.size(), Token), 0);
                EXPECT_EQ(LoadRdf(Padded, 0), Default);
            }
        }
    }
}

// --- RDF tree syntaxes ------------------------------------------------------------------------

namespace {

/// The statements of a converter's N-Triples output, blank labels left out (each reader numbers
/// them its own way).
rdftest::TStatements OracleRdf(const std::string& Output) {
    rdftest::TStatements Result;
    size_t At = 0;
    while (At < Output.size()) {
        size_t End = Output.find('\n', At);
        if (End == std::string::npos)
            End = Output.size();
        const std::string_view Line(Output.data() + At, End - At);
        At = End + 1;
        if (Line.empty())
            continue;
        const std::vector<rdftest::TTerm> T = rdftest::ParseOracleLine(Line);
        const rdftest::TTerm& O = T[2];
        Result.insert({T[0].Text.starts_with("_:") ? "_:" : T[0].Text, T[1].Text,
                       !O.Literal && O.Text.starts_with("_:") ? "_:" : O.Text, "",
                       O.Language.empty() ? O.Datatype : O.Language});
    }
    return Result;
}

rdftest::TStatements WithoutBlankLabels(const rdftest::TStatements& Rows) {
    rdftest::TStatements Result;
    for (rdftest::TStatement Row : Rows) {
        if (Row.Subject.starts_with("_:"))
            Row.Subject = "_:";
        if (Row.Object.starts_with("_:"))
            Row.Object = "_:";
        Result.insert(Row);
    }
    return Result;
}

/// One document of a tree syntax, the tokens cut by the end of the syntax's default block, and
/// how a padding before it (or, for JSON-LD, a member in it) moves a token there.
struct TRdfTreeCase {
    std::string Name;
    std::string Extension;
    std::string Text;
    std::vector<std::string> Tokens;
};

const std::vector<TRdfTreeCase>& RdfTreeCases() {
    static const std::vector<TRdfTreeCase> Cases = {
        {"turtle",
         "ttl",
         "@prefix ex: <http://ex/> .\r\n"
         "ex:s ex:p \"a \\\"q\\\" \\\\ \\u00E9 \\U0001F600 \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\" "
         ";\r\n"
         "     ex:q \"\"\"long \"quoted\" one\r\ntwo\"\"\" , 'single' ;\n"
         "     ex:r _:b1 .\n"
         "_:b1 ex:p [ ex:deep \"x\"@en ] . # a comment \xC3\xA9\n"
         "<http://ex/s> ex:t \"42\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n",
         {"_:b1", "\\u00E9", "\\U0001F600", "\xF0\x9F\x98\x80", "\r\n", "\"\"\"", "\\\"",
          "ex:deep"}},
        {"rdf/xml",
         "rdf",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE rdf:RDF [<!ENTITY ex \"http://ex/\">]>\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns:ex=\"http://ex/\">\n"
         " <rdf:Description rdf:about=\"&ex;s\">\n"
         "  <ex:p>a &amp; b &lt; \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 &#x1F600;</ex:p>\n"
         "  <ex:q><![CDATA[<x>&amp;]]></ex:q>\n"
         "  <ex:r rdf:resource=\"http://ex/o\"/>\n"
         "  <ex:l xml:lang=\"en\">line1\r\nline2</ex:l>\n"
         " </rdf:Description>\n"
         "</rdf:RDF>\n",
         {"&ex;", "&amp;", "\xF0\x9F\x98\x80", "<![CDATA[", "\r\n", "&#x1F600;"}},
        {"json-ld",
         "jsonld",
         "{\"@id\": \"http://ex/s\", \"http://ex/p\": \"a \\\"q\\\" \\\\ \\u00e9 \\ud83d\\ude00 "
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\", \"http://ex/q\": {\"@id\": \"http://ex/o\"}, "
         "\"http://ex/l\": {\"@value\": \"line\\r\\nx\", \"@language\": \"en\"}, "
         "\"http://ex/b\": {\"http://ex/deep\": \"x\"}}\n",
         {"\\ud83d\\ude00", "\xF0\x9F\x98\x80", "\\\"", "\\u00e9", "{\"@value\""}},
    };
    return Cases;
}

/// Chooses every RDF loader's block while alive.
struct TAnyRdfBlock {
    explicit TAnyRdfBlock(size_t Bytes) { TRdfLoader::SetBlockBytesForTests(Bytes); }
    ~TAnyRdfBlock() { TRdfLoader::SetBlockBytesForTests(0); }
};

rdftest::TStatements LoadTree(const std::string& File, size_t Block) {
    TAnyRdfBlock Chosen(Block);
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    EXPECT_TRUE(Struct.GetLoader()->GetFaults().empty())
        << File << ": " << Struct.GetLoader()->GetFaults().front();
    return WithoutBlankLabels(rdftest::TableStatements(Struct));
}

/// The syntax's default block, whose end the tokens are put across.
size_t DefaultRdfBlock(const std::string& Extension) {
    if (Extension == "ttl")
        return TTurtleLoader::TurtlePageBytes;
    if (Extension == "rdf")
        return RdfXmlBlockBytes;
    return static_cast<size_t>(TBlockTextReader::DefaultBlockSize);
}

/// The document with a padding of Bytes before its statements: a comment, or for JSON-LD a member
/// of the node, whose statement is Extra. Start is where the document's own text goes on.
std::string PaddedRdf(const TRdfTreeCase& Case, size_t Bytes, rdftest::TStatement& Extra,
                      size_t& Start) {
    std::string Head;
    std::string Rest = Case.Text;
    if (Case.Extension == "ttl") {
        Head = "#" + std::string(Bytes, 'p') + "\n";
    } else if (Case.Extension == "rdf") {
        const size_t Decl = Case.Text.find('\n') + 1;
        Head = Case.Text.substr(0, Decl) + "<!--" + std::string(Bytes, 'p') + "-->";
        Rest = Case.Text.substr(Decl);
    } else {
        const std::string Value(Bytes, 'p');
        Extra = {"http://ex/s", "http://ex/pad", Value, "", ""};
        Head = "{\"http://ex/pad\": \"" + Value + "\", ";
        Rest = Case.Text.substr(1);
    }
    Start = Head.size();
    return Head + Rest;
}

} // namespace

// Turtle, RDF/XML and JSON-LD documents with escapes, entities, CDATA, multi-byte characters,
// surrogate pairs, quotes and CR LF read into the same statements at every block size, as rapper
// (Turtle, RDF/XML) and rdflib (JSON-LD) read them, and with each token cut by the end of the
// syntax's default block.
TEST(BlockSizes, RdfTreeSyntaxesReadTheSameAtEveryBlockSizeAndAsTheirPeers) {
    TempDir Dir;
    if (!testsupport::HaveProgram("rapper") || !testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper and /usr/bin/python3 with rdflib are the peers");
    for (const TRdfTreeCase& Case : RdfTreeCases()) {
        SCOPED_TRACE(Case.Name);
        const std::string File = Dir.File("tree." + Case.Extension);
        WriteFile(File, Case.Text);
        const rdftest::TStatements Default = LoadTree(File, 0);
        ASSERT_GE(Default.size(), 4u);
        const std::string Peer =
            Case.Extension == "jsonld"
                ? Python(Dir,
                         "import sys, rdflib\n"
                         "g = rdflib.Graph()\n"
                         "g.parse(sys.argv[1], format='json-ld')\n"
                         "sys.stdout.write(g.serialize(format='nt'))\n",
                         Quoted(File))
                : testsupport::RunCommand(
                      "rapper -q -i " + std::string(Case.Extension == "ttl" ? "turtle" : "rdfxml") +
                      " -o ntriples " + Quoted(File) + " http://base/");
        EXPECT_EQ(Default, OracleRdf(Peer));
        for (const size_t Block : TinyBlocks) {
            SCOPED_TRACE("block of " + std::to_string(Block));
            EXPECT_EQ(LoadTree(File, Block), Default);
        }
        // The same document in UTF-16 with its mark reads the same at every block (Turtle is
        // UTF-8 only).
        if (Case.Extension != "ttl") {
            std::string Text = Case.Text;
            if (Case.Extension == "rdf")
                Text.replace(Text.find("UTF-8"), 5, "UTF-16");
            const std::string Wide = Dir.File("wide." + Case.Extension);
            WriteFile(Wide, "\xFF\xFE" + EncodeFromUtf8(Text, "ucs2le"));
            for (const size_t Block : {size_t{0}, size_t{1}, size_t{3}, size_t{7}}) {
                SCOPED_TRACE("UTF-16 at block of " + std::to_string(Block));
                EXPECT_EQ(LoadTree(Wide, Block), Default);
            }
        }
        // Each token cut in every place by the end of the default block.
        const std::string Padded = Dir.File("padded." + Case.Extension);
        const size_t Point = DefaultRdfBlock(Case.Extension);
        for (const std::string& Token : Case.Tokens) {
            for (size_t Cut = 1; Cut < Token.size(); ++Cut) {
                SCOPED_TRACE(Escaped(Token) + " cut after byte " + std::to_string(Cut));
                rdftest::TStatement Extra;
                size_t Start = 0;
                // The padding is sized on a first try, then moved by what the token's place was
                // off by.
                std::string Text = PaddedRdf(Case, 64, Extra, Start);
                const size_t At = Text.find(Token, Start);
                ASSERT_NE(At, std::string::npos);
                ASSERT_LT(At, Point - Cut);
                Text = PaddedRdf(Case, 64 + (Point - Cut) - At, Extra, Start);
                ASSERT_EQ(Text.compare(Point - Cut, Token.size(), Token), 0);
                WriteFile(Padded, Text);
                rdftest::TStatements Expected = Default;
                if (Case.Extension == "jsonld")
                    Expected.insert(Extra);
                EXPECT_EQ(LoadTree(Padded, 0), Expected);
            }
        }
    }
}

// --- XLS --------------------------------------------------------------------------------------

namespace {

/// The text cells of an XLS file's first sheet as xlrd reads them: "row,col=value" lines.
const char* const XlrdDump = R"(
import sys, xlrd
def esc(t):
    return t.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r')
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
out = []
for r in range(s.nrows):
    for c in range(s.ncols):
        v = s.cell_value(r, c)
        if v == '':
            continue
        if isinstance(v, float):
            v = str(int(v)) if v.is_integer() else repr(v)
        out.append('%d,%d=%s\n' % (r, c, esc(v)))
sys.stdout.buffer.write(''.join(out).encode('utf-8'))
)";

/// The same lines for the sheet as the BIFF8 reader reads it with the compound file copied
/// PieceBytes at a time.
std::string DumpXls(const std::string& Bytes, size_t PieceBytes) {
    TsWorkbook Book;
    Book.PrepareBeforeReading();
    Book.SetReadWriteFlag(1);
    Book.DisableNotifications();
    {
        TsSpreadBIFF8Reader Reader(&Book);
        Reader.CompoundPieceBytes = PieceBytes;
        MemoryStream Stream(Bytes);
        Reader.ReadFromStream(Stream, "", {});
    }
    Book.SetReadWriteFlag(0);
    const TsWorksheet* Sheet = Book.GetWorksheetByIndex(0);
    std::map<std::pair<uint32_t, uint32_t>, std::string> Cells;
    for (const TCell& Cell : Sheet->Cells().Tree())
        Cells[{Cell.Row, Cell.Col}] = Sheet->ReadAsValueText(&Cell);
    std::string Out;
    for (const auto& [Place, Text] : Cells)
        if (!Text.empty())
            Out += std::to_string(Place.first) + "," + std::to_string(Place.second) + "=" +
                   Escaped(Text) + "\n";
    return Out;
}

} // namespace

// A workbook that xlwt writes, with texts of one and two bytes a character, surrogate pairs, line
// breaks and strings long enough to go on in continuation records, and enough rows for its
// workbook stream to pass the default piece a few times, reads the same with the compound file
// copied in pieces of every size as xlrd reads it.
TEST(BlockSizes, XlsReadsTheSameAtEveryPieceOfTheCompoundFileAndAsXlrd) {
    TempDir Dir;
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with xlwt and xlrd is the peer");
    const std::string File = Dir.File("blocks.xls");
    Python(Dir,
           "import sys, xlwt\n"
           "b = xlwt.Workbook(encoding='utf-8')\n"
           "s = b.add_sheet('S')\n"
           "texts = ['plain', 'caf\\u00e9 \\u00df', '\\u4e2d\\u6587 \\U0001F600 x',\n"
           "         'line\\r\\nbreak\\nmore', '\"quoted\" & <tag>', 'A' * 9000,\n"
           "         ('\\u00e9' * 3000) + ('\\u4e2d' * 3000)]\n"
           "for r in range(6000):\n"
           "    s.write(r, 0, texts[r % len(texts)] if r < len(texts) else 'row %d \\u00e9' % r)\n"
           "    s.write(r, 1, r * 2.5)\n"
           "b.save(sys.argv[1])\n",
           Quoted(File));
    const std::string Bytes = ReadFile(File);
    ASSERT_GT(Bytes.size(), 2 * TOLEStorage::DefaultPieceBytes);
    const std::string Default = DumpXls(Bytes, TOLEStorage::DefaultPieceBytes);
    EXPECT_EQ(Default, Python(Dir, XlrdDump, Quoted(File)));
    for (const size_t Piece :
         {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{511}, size_t{4097},
          TOLEStorage::DefaultPieceBytes - 1, TOLEStorage::DefaultPieceBytes + 1}) {
        SCOPED_TRACE("piece of " + std::to_string(Piece));
        EXPECT_EQ(DumpXls(Bytes, Piece), Default);
    }
}

// --- XLSX styles --------------------------------------------------------------------------------

namespace {

/// A package whose styles part gives each cell of column A a number format and a font whose texts
/// hold entities, character references, quotes and multi-byte characters.
std::string StylesPackage() {
    const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::vector<std::string> Formats = {
        "&quot;\xE2\x82\xAC&quot;\\ #,##0.00",
        "[Red]0.0 &quot;\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80&quot;",
        "0.00 &quot;&amp;&lt;&gt;&apos;&quot;",
        "yyyy-mm-dd&#x20;&quot;&#x1F600;&quot;",
        "#,##0;[Blue]\\-#,##0;&quot;z&#233;ro&quot;",
    };
    const std::vector<std::string> Fonts = {"Calibri", "M&amp;S &#x4E2D; Gothic",
                                            "\xC3\x84rial \xF0\x9F\x98\x80", "&quot;Q&apos;"};
    std::string Styles = "<styleSheet xmlns=\"" + Main + "\"><numFmts count=\"" +
                         std::to_string(Formats.size()) + "\">";
    for (size_t I = 0; I < Formats.size(); ++I)
        Styles += "<numFmt numFmtId=\"" + std::to_string(164 + I) + "\" formatCode=\"" +
                  Formats[I] + "\"/>";
    Styles += "</numFmts><fonts count=\"" + std::to_string(Fonts.size()) + "\">";
    for (const std::string& Font : Fonts)
        Styles += "<font><sz val=\"11\"/><name val=\"" + Font + "\"/></font>";
    Styles += "</fonts><fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
              "<borders count=\"1\"><border/></borders><cellXfs count=\"" +
              std::to_string(Formats.size() + 1) + "\"><xf numFmtId=\"0\" fontId=\"0\"/>";
    std::string Rows;
    for (size_t I = 0; I < Formats.size(); ++I) {
        Styles += "<xf numFmtId=\"" + std::to_string(164 + I) + "\" fontId=\"" +
                  std::to_string((I + 1) % Fonts.size()) +
                  "\" applyNumberFormat=\"1\" applyFont=\"1\"/>";
        const std::string R = std::to_string(I + 1);
        Rows += "<row r=\"" + R + "\"><c r=\"A" + R + "\" s=\"" + std::to_string(I + 1) + "\"><v>" +
                std::to_string(1234.5 * static_cast<double>(I + 1)) + "</v></c></row>";
    }
    Styles += "</cellXfs></styleSheet>";
    return OneSheetPackage(Rows, "styles", Styles);
}

/// Each cell's number format and font name ("row|format|font" lines) as the whole-workbook read
/// gives them with parts unpacked APieceBytes at a time.
std::string ReadBookStyles(const std::string& ABytes, size_t APieceBytes) {
    TsWorkbook Book;
    Book.MemoryLimit = uint64_t{1} << 30;
    Book.PrepareBeforeReading();
    Book.SetReadWriteFlag(1);
    Book.DisableNotifications();
    {
        TsSpreadOOXMLReader Reader(&Book);
        Reader.UnpackPieceBytes = APieceBytes;
        Reader.ReadPackage(ABytes);
    }
    Book.SetReadWriteFlag(0);
    std::string Out;
    const TsWorksheet* Sheet = Book.GetWorksheetByIndex(0);
    for (const TCell& Cell : Sheet->Cells().Tree()) {
        const TsCellFormat* Format = Book.GetPointerToCellFormat(Cell.FormatIndex);
        const TsFont* Font = Format ? Book.GetFont(Format->FontIndex) : nullptr;
        Out += std::to_string(Cell.Row) + "|" + (Format ? Format->NumberFormatStr : "") + "|" +
               (Font ? Font->FontName : "") + "\n";
    }
    return Out;
}

} // namespace

// The styles part's number formats and font names read the same with the part unpacked in pieces
// of every size, and as openpyxl reads them.
TEST(BlockSizes, XlsxStylesReadTheSameAtEveryBlockSizeAndAsOpenpyxl) {
    const std::string Package = StylesPackage();
    const std::string Default = ReadBookStyles(Package, 256 * 1024);
    for (const size_t Block : TinyBlocks) {
        SCOPED_TRACE("block of " + std::to_string(Block));
        EXPECT_EQ(ReadBookStyles(Package, Block), Default);
    }
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    TempDir Dir;
    const std::string File = Dir.File("styles.xlsx");
    WriteFile(File, Package);
    EXPECT_EQ(Default, Python(Dir,
                              "import sys, openpyxl\n"
                              "ws = openpyxl.load_workbook(sys.argv[1])['S']\n"
                              "for row in ws.iter_rows():\n"
                              "    for c in row:\n"
                              "        sys.stdout.buffer.write(('%d|%s|%s\\n' % (c.row - 1, "
                              "c.number_format, c.font.name)).encode('utf-8'))\n",
                              Quoted(File)));
}
