// Guards the XML and HTML destinations: the documented layouts byte for byte, the declaration of
// each encoding, output that xmllint accepts and that reads back through the XML source into the
// same rows (markup characters, line breaks, large-object columns in CDATA), rows and names XML
// cannot hold, and HTML cells that python's html.parser reads as the values' text.
#include "files/writers/UHtmlWriter.h"
#include "files/xml/UXmlWriter.h"

#include "files/base/UEncodingList.h"
#include "files/xml/UXmlDocCache.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "tables/UTableStruct.h"
#include "tests/common/TestSupport.h"
#include "tests/files/TextFixtures.h"
#include "tests/files/XmlFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using xmlfixtures::ReadXml;
using xmlfixtures::TRows;

/// A source structure of the columns with their field types.
struct TXmlWriterSource {
    // Each source is handed to the writer by the address of this member, so a TXmlWriterSource has
    // to stay alive while its rows are written.
    TTableStruct Struct;
    TXmlWriterSource(const std::string& Table,
                     const std::vector<std::pair<std::string, TFieldType>>& Columns) {
        // The table name becomes the name of each record's element unless a record name is set:
        // "ORDERS" gives <ORDERS> in the layouts below. An empty name is used where a test sets
        // its own record name or writes no rows.
        Struct.FTableName = Table;
        std::vector<std::string> Names;
        for (const auto& [Name, Type] : Columns) {
            Names.push_back(Name);
            // A column of type ftUnknown is still selected and keeps its place in the order, but
            // gets no entry in the type map.
            if (Type != TFieldType::ftUnknown)
                Struct.FFieldTypes.Add(Name, Type);
        }
        Struct.SetSelectedFieldNames(Names);
    }
};

/// Writes the rows as the engine drives a destination; gives the number of rows that failed.
int XmlWriterWriteRows(TFlatFileWriter& Writer, TXmlWriterSource& Source, const TRows& Rows,
                       std::vector<std::string>* Errors = nullptr) {
    // The source structure has to be set before Open, because the names taken from it are checked
    // there and the root's start tag comes ahead of the first row.
    Writer.InitBySourceTableStruct(&Source.Struct);
    Writer.Open();
    int Failed = 0;
    for (const auto& Row : Rows) {
        Writer.ClearValues();
        // Values are set by position, so the cells of a row must stand in the order of the
        // selected column names, counted from 0.
        for (size_t Index = 0; Index < Row.size(); ++Index)
            Writer.SetValue(static_cast<int>(Index), Row[Index]);
        // Only Write is inside the try block. A refused row is counted and the loop goes on with
        // the next one, while an exception from Open, SetValue or Close leaves this function and
        // fails the test.
        try {
            Writer.Write();
        } catch (const EKestrova& Error) {
            ++Failed;
            if (Errors)
                Errors->push_back(Error.what());
        }
    }
    // The callers read the file as soon as this function returns, so the end tags have to be in it
    // by then.
    Writer.Close();
    return Failed;
}

// Writes a whole file in one call and returns its raw bytes, with any byte order mark and the CR
// LF line ends untouched. The number of refused rows is dropped here, so a refused row shows only
// by its absence from the bytes. With Root and Record left empty, the root is "DataSet" and the
// records are named after the table.
std::string WriteXml(const std::string& File, TXmlWriterSource& Source, const TRows& Rows,
                     const std::string& Encoding = "utf8",
                     const std::string& NodeType = "Child Element", const std::string& Root = "",
                     const std::string& Record = "") {
    // The writer is given the address of Dest. Dest is declared first so that it is destroyed
    // after the writer.
    TTableStruct Dest;
    // The same names in the same order as the source, so that value N of a row belongs to column N
    // on both sides.
    Dest.SetSelectedFieldNames(Source.Struct.FSelectedFieldNames);
    TXmlWriter Writer;
    Writer.SetFileName(File);
    Writer.SetEncoding(Encoding);
    Writer.SetFieldNodeType(NodeType);
    Writer.SetRootName(Root);
    Writer.SetRecordName(Record);
    Writer.SetDestOptions(&Dest);
    XmlWriterWriteRows(Writer, Source, Rows);
    return ReadFile(File);
}

// Tells by the exit code whether xmllint can parse the file. --noout keeps the document itself out
// of the output and 2>&1 brings the error messages in, so Output holds just what xmllint
// complained about. The single quotes keep a path with spaces in one piece.
bool XmllintAccepts(const std::string& File, std::string* Output = nullptr) {
    int Code = -1;
    const std::string Text = testsupport::RunCommand("xmllint --noout '" + File + "' 2>&1", &Code);
    if (Output)
        *Output = Text;
    return Code == 0;
}

} // namespace

TEST(XmlWriterTest, DocumentedLayoutsByteForByte) {
    TempDir Dir;
    TXmlWriterSource Source("ORDERS",
                            {{"ID", TFieldType::ftInteger}, {"NOTE", TFieldType::ftString}});
    // The second note is the word "null", which is written as an empty value: <NOTE></NOTE> in one
    // layout and NOTE="" in the other.
    const TRows Rows = {{"1", "a<b & c"}, {"2", "null"}};
    // Every line ends in CR LF except the last: nothing follows </DataSet>. The comparison is of
    // whole files, so any change to indent, line ends or declaration shows here.
    EXPECT_EQ(WriteXml(Dir.File("c.xml"), Source, Rows),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n"
              "  <ORDERS>\r\n    <ID>1</ID>\r\n    <NOTE>a&lt;b &amp; c</NOTE>\r\n  </ORDERS>\r\n"
              "  <ORDERS>\r\n    <ID>2</ID>\r\n    <NOTE></NOTE>\r\n  </ORDERS>\r\n"
              "</DataSet>");
    // The same rows with one line per record. The values are escaped as in the element layout, and
    // a space stands before the closing "/>".
    EXPECT_EQ(WriteXml(Dir.File("a.xml"), Source, Rows, "utf8", "Attribute"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n"
              "  <ORDERS ID=\"1\" NOTE=\"a&lt;b &amp; c\" />\r\n"
              "  <ORDERS ID=\"2\" NOTE=\"\" />\r\n"
              "</DataSet>");
    // Data that looks like an entity is text, escaped again; names of the options win.
    TXmlWriterSource NoTable("", {{"v", TFieldType::ftString}});
    // The empty node type gives the child element layout. The table has no name here, so the
    // record name "Row" has to come from the options.
    EXPECT_EQ(WriteXml(Dir.File("e.xml"), NoTable, {{"&lt;"}}, "utf8", "", "Rows", "Row"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Rows>\r\n"
              "  <Row>\r\n    <v>&amp;lt;</v>\r\n  </Row>\r\n</Rows>");
    // Without rows the root element is still opened and closed, which keeps the file a complete
    // document. The empty table name does no harm, as no record element is written.
    EXPECT_EQ(WriteXml(Dir.File("r.xml"), NoTable, {}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n</DataSet>");
}

TEST(XmlWriterTest, EveryEncodingIsDeclaredByItsNameAndReadsBack) {
    if (!testsupport::HaveProgram("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    TempDir Dir;
    TXmlWriterSource Source("PEOPLE", {{"ID", TFieldType::ftInteger},
                                       {"NAME", TFieldType::ftString},
                                       {"NOTE", TFieldType::ftMemo}});
    struct Case {
        const char* Encoding;
        const char* Declared;
        // A view with its length, not a C string: the UTF-32 mark FF FE 00 00 holds zero bytes,
        // and cut at the first of them it would look the same as the UTF-16 mark FF FE.
        std::string_view Mark;
        const char* Name; // a name the encoding can hold
    };
    // The encodings are asked for by short keys, by full list names and by plain charset names.
    // Close names can differ in what they write: "UCS-2LE (Unicode Little Endian)" has a mark and
    // declares UTF-16, while "UTF-16LE" has no mark and declares UTF-16LE.
    const Case Cases[] = {
        {"utf8", "UTF-8", "", "Zo\xC3\xAB \xE1\xBC\x88\xCE\xB8\xCE\xB7\xCE\xBD\xE1\xBE\xB6"},
        {"UTF-8BOM", "UTF-8", "\xEF\xBB\xBF", "\xF0\x9F\x98\x80"},
        {"UCS-2LE (Unicode Little Endian)", "UTF-16", "\xFF\xFE",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},
        {"ucs2be", "UTF-16BE", "\xFE\xFF", "\xC3\xA9t\xC3\xA9"},
        {"ISO-8859-2 (Central European)", "ISO-8859-2", "",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},
        {"ansi", "windows-1252", "", "\xE2\x82\xAC 5 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"cp1250", "windows-1250", "",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},
        {"cp932", "CP932", "", "\xE6\x97\xA5\xE6\x9C\xAC \xEF\xBD\x9E"},
        // Names outside the list: UTF-16 and UTF-32 as asked, each with its mark.
        {"UTF-16", "UTF-16", "\xFF\xFE", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
        {"UTF-16LE", "UTF-16LE", "", "\xC3\xA9t\xC3\xA9"},
        {"UTF-32", "UTF-32", std::string_view("\xFF\xFE\0\0", 4), "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& Item : Cases)
        for (const char* NodeType : {"Child Element", "Attribute"}) {
            SCOPED_TRACE(std::string(Item.Encoding) + ", " + NodeType);
            // Every pass writes the same path, out.xml. With the cache emptied, ReadXml has to
            // parse the bytes of this pass and cannot be given the document of the one before.
            TXmlDocCache::Clear();
            // The second row holds what XML readers change when it is written raw: CR LF becomes
            // LF, and in an attribute line breaks and tabs become spaces. It comes back equal only
            // if the writer protects these characters. "]]>" would end a CDATA section early and
            // may not stand raw in element text either. The third row checks that an empty value
            // comes back empty.
            const TRows Rows = {
                {"1", Item.Name, "say \"hi\" & <bye> 'now'"},
                {"2", "line\r\nbreak\tand tab", "two\r\nlines ]]> inside"},
                {"3", "", "x < y"},
            };
            const std::string File = Dir.File("out.xml");
            const std::string Bytes = WriteXml(File, Source, Rows, Item.Encoding, NodeType);
            EXPECT_EQ(Bytes.substr(0, Item.Mark.size()), Item.Mark);
            // UTF-16 and UTF-32 read their own mark; the others are decoded after it.
            const std::string Encoding = Item.Encoding;
            const bool OwnMark = Encoding == "UTF-16" || Encoding == "UTF-32";
            // Example: for UTF-8BOM the three mark bytes are cut off and the rest is decoded as
            // plain utf8; for UTF-32 the offset is 0, so the decoder gets the four mark bytes too.
            const std::string Text =
                DecodeToUtf8(Bytes.substr(OwnMark ? 0 : Item.Mark.size()),
                             std::string(Item.Declared) == "UTF-8" ? "utf8" : Encoding);
            // rfind with position 0 can match only at the very start, so this is a "starts with"
            // check. Anything left in front of the declaration makes it fail.
            EXPECT_EQ(Text.rfind("<?xml version=\"1.0\" encoding=\"" + std::string(Item.Declared) +
                                     "\"?>\r\n",
                                 0),
                      0u)
                << Text;
            // xmllint reads no UTF-32.
            std::string Lint;
            if (Encoding != "UTF-32")
                EXPECT_TRUE(XmllintAccepts(File, &Lint)) << Lint;
            // The reader is told only the path. It has to find the encoding from the mark or the
            // declaration, so a declared name that does not fit the bytes shows up in the rows.
            const auto Read = ReadXml(File, "<DataSet>|<PEOPLE>");
            // The same columns in the same order are expected from both layouts, whether the
            // values were child elements or attributes.
            EXPECT_EQ(Read.Columns, (std::vector<std::string>{"ID", "NAME", "NOTE"}));
            EXPECT_EQ(Read.Rows, Rows) << Text;
        }
}

// Issue: HTML in cp932, cp949 or cp950 declared "CP932", "CP949", "CP950", which browsers and
// office programs do not know, and XML in most code pages was written as UTF-8. Every encoding of
// the list, in an HTML page and an XML file: the declared name is one its readers know (the web's
// labels as lxml.html or html5lib read them where installed, else Python's codecs; Python's codecs
// for XML, and xmllint), and the file decodes with it back to the values written.
TEST(XmlWriterTest, EveryEncodingOfTheListIsDeclaredAsItsReadersKnowIt) {
    // The loop writes an XML and an HTML file for each encoding and notes them in a manifest. The
    // Python script then checks all of them in a single run, so the files must stay in the folder
    // until the end of the test.
    TempDir Dir;
    TXmlWriterSource Source("PEOPLE",
                            {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}});
    // A text of each script; each encoding writes the first it holds whole.
    const std::vector<std::string> Samples = {
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",             // Japanese
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",             // Korean
        "\xE4\xB8\xAD\xE6\x96\x87",                         // Chinese
        "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2", // Thai
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", // Russian
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", // Greek
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",                 // Hebrew
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",         // Arabic
        "T\xC3\xBCrk\xC3\xA7"
        "e \xC4\x9F", // Turkish
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA", // Polish
        "\xC4\x80"
        "b\xC4\x93",              // Baltic
        "Zo\xC3\xAB caf\xC3\xA9", // Western
    };
    // A JSON list of [kind, path, expected name], the three values the script unpacks. The strings
    // go in without escaping, so a new sample must hold no quote and no backslash.
    std::string Manifest = "[";
    int Count = 0;
    // The list's encodings, and the sets outside it that are declared by a registered name.
    std::vector<std::string> Encodings;
    for (const TEncodingEntry& Entry : EncodingList())
        Encodings.emplace_back(Entry.Key);
    // Only registered names that the program can encode are added. A name that is also a key of
    // the list is simply written and checked a second time, to the same path with the same rows.
    for (const std::string_view Name : RegisteredCharsetNames())
        if (IsKnownEncodingName(std::string(Name)))
            Encodings.push_back(AsciiLower(Name));
    for (const std::string& Encoding : Encodings) {
        // Stays for an encoding that holds none of the samples whole, such as plain ASCII.
        std::string Name = "plain";
        // A sample fits if it survives encoding and decoding unchanged, and the first that fits is
        // taken, so the order of the samples matters. UTF-8 stops at the Japanese text; ISO-8859-2
        // has no U+011F, passes over the Turkish text and takes the Polish one.
        for (const std::string& Sample : Samples)
            if (DecodeToUtf8(EncodeFromUtf8(Sample, Encoding), Encoding) == Sample) {
                Name = Sample;
                break;
            }
        // The script looks for "a & <b>" among the HTML cells, so the second row must keep this
        // text.
        const TRows Rows = {{"1", Name}, {"2", "a & <b>"}};
        for (const char* Kind : {"xml", "html"}) {
            SCOPED_TRACE(Encoding + ", " + Kind);
            const std::string File = Dir.File(Encoding + "." + Kind);
            // Kind is a char pointer; made a std::string, it is compared by its letters and not by
            // its address.
            if (std::string(Kind) == "xml") {
                WriteXml(File, Source, Rows, Encoding);
                // An encoding named in both lists writes its path twice, and the read below should
                // parse what was just written.
                TXmlDocCache::Clear();
                // The program's own load reads it back too.
                EXPECT_EQ(ReadXml(File, "<DataSet>|<PEOPLE>").Rows, Rows);
                std::string Lint;
                EXPECT_TRUE(XmllintAccepts(File, &Lint)) << Lint;
            } else {
                // The same steps as in WriteXml, with the HTML writer, which is given no node
                // type, root or record name.
                TTableStruct Dest;
                Dest.SetSelectedFieldNames(Source.Struct.FSelectedFieldNames);
                THtmlWriter Writer;
                Writer.SetFileName(File);
                Writer.SetEncoding(Encoding);
                Writer.SetDestOptions(&Dest);
                XmlWriterWriteRows(Writer, Source, Rows);
            }
            // Count is still 0 for the first entry, which therefore gets no comma before it.
            Manifest += std::string(Count++ ? "," : "") + "[\"" + Kind + "\", \"" + File +
                        "\", \"" + Name + "\"]";
        }
    }
    Manifest += "]";
    WriteFile(Dir.File("manifest.json"), Manifest);
    // The PY delimiter is needed because the script itself contains a closing parenthesis followed
    // by a quote, which would end a plain raw string. The script drops zero bytes before it looks
    // for the declared name, so that one pattern also finds it in UTF-16 files. Where lxml is
    // installed, an HTML page is judged by its cells; otherwise the file is decoded with Python's
    // codec for the declared name.
    const char* Script = R"PY(
import codecs, json, re, sys
failures = []
# Labels of the WHATWG encoding list (those of the encodings a page may be in), used where
# webencodings is not installed; the DOS code pages 437, 850 and 852 have none on the web.
WEB = {"utf-8", "utf-16le", "utf-16be", "ibm866", "iso-8859-1", "iso-8859-2", "iso-8859-15",
       "koi8-r", "macintosh", "windows-874", "windows-1250", "windows-1251", "windows-1252",
       "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257",
       "windows-1258", "gbk", "gb18030", "big5", "euc-kr", "shift_jis", "windows-31j",
       "us-ascii", "iso-8859-3", "iso-8859-4", "iso-8859-5", "iso-8859-6", "iso-8859-7",
       "iso-8859-8", "iso-8859-9", "iso-8859-10", "iso-8859-13", "iso-8859-14", "iso-8859-16",
       "iso-2022-jp", "euc-jp", "gb2312", "big5-hkscs", "koi8-u", "tis-620"}
# Sets a page may be read in by other programs but that no browser takes.
NO_WEB = {"ibm437", "ibm850", "ibm852", "iso-2022-jp-2"}
def web_label(label):
    if label.lower() in NO_WEB:
        return True
    try:
        import webencodings
        return webencodings.lookup(label) is not None
    except ImportError:
        return label.lower() in WEB
for kind, path, name in json.load(open(sys.argv[1], encoding="utf-8")):
    data = open(path, "rb").read()
    head = data.replace(b"\0", b"")[:400].decode("ascii", "replace")
    found = re.search(r'encoding="([^"]+)"' if kind == "xml" else r"charset=([^\"]+)\"", head)
    if not found:
        failures.append(f"{path}: no declared name"); continue
    label = found.group(1)
    if kind == "html":
        if not web_label(label):
            failures.append(f"{path}: {label} is no web label")
        try:
            import lxml.html
            cells = [td.text_content() for td in lxml.html.parse(path).getroot().iter("td")]
            if name not in cells or "a & <b>" not in cells:
                failures.append(f"{path}: lxml.html read {cells} under {label}")
            continue
        except ImportError:
            pass
    try:
        codec = codecs.lookup(label)
    except LookupError:
        failures.append(f"{path}: python knows no encoding {label}"); continue
    text = data.decode(codec.name)
    if name not in text:
        failures.append(f"{path}: {name!r} not read back under {label}")
    if kind == "xml":
        try:
            import lxml.etree
            values = [e.text for e in lxml.etree.parse(path).getroot().iter("NAME")]
            if values[0] != name:
                failures.append(f"{path}: lxml read {values} under {label}")
        except ImportError:
            pass
print("\n".join(failures))
)PY";
    WriteFile(Dir.File("check.py"), Script);
    int Code = -1;
    // 2>&1 puts a Python traceback into Said, where the failure message can show it.
    const std::string Said =
        testsupport::RunCommand(xmlfixtures::PythonProgram() + " " + Dir.File("check.py") + " " +
                                    Dir.File("manifest.json") + " 2>&1",
                                &Code);
    // The script exits with 0 even when it lists failures. A nonzero code means that it stopped on
    // an exception, such as bytes that do not decode under the declared name.
    EXPECT_EQ(Code, 0) << Said;
    // The failures are printed joined by line breaks, so an empty list leaves just the line break
    // of print.
    EXPECT_EQ(Said, "\n");
}

TEST(XmlWriterTest, LargeObjectColumnsGoIntoCDataAloneBetweenTheTags) {
    TempDir Dir;
    TXmlWriterSource Source("T", {{"ID", TFieldType::ftInteger}, {"BODY", TFieldType::ftOraClob}});
    // CDATA keeps every character between the tags, so an indent or line break around the section
    // would become part of the value. The empty value gets no section at all.
    const std::string Text =
        WriteXml(Dir.File("lob.xml"), Source, {{"1", "<p>a & b</p>"}, {"2", ""}});
    EXPECT_EQ(Text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n"
                    "  <T>\r\n    <ID>1</ID>\r\n    <BODY><![CDATA[<p>a & b</p>]]></BODY>\r\n"
                    "  </T>\r\n"
                    "  <T>\r\n    <ID>2</ID>\r\n    <BODY></BODY>\r\n  </T>\r\n</DataSet>");
    // The reader gives the content of the section as plain text, without the CDATA marks.
    EXPECT_EQ(ReadXml(Dir.File("lob.xml"), "<DataSet>|<T>").Rows,
              (TRows{{"1", "<p>a & b</p>"}, {"2", ""}}));
}

TEST(XmlWriterTest, WhatXmlCannotHoldIsRefusedNotWritten) {
    TempDir Dir;
    // A control character fails its row alone; the file stays well-formed.
    TXmlWriterSource Source("T", {{"ID", TFieldType::ftInteger}, {"NOTE", TFieldType::ftString}});
    TTableStruct Dest;
    Dest.SetSelectedFieldNames(Source.Struct.FSelectedFieldNames);
    // Set up by hand and not through WriteXml, which gives back neither the number of refused rows
    // nor their messages.
    TXmlWriter Writer;
    Writer.SetFileName(Dir.File("c.xml"));
    Writer.SetEncoding("utf8");
    Writer.SetDestOptions(&Dest);
    std::vector<std::string> Errors;
    // Rows 2 and 3 are refused and row 1 is written, hence 2. EF BF BF is well-formed UTF-8 for
    // U+FFFF, so the refusal comes from the characters XML allows and not from a decoding error.
    EXPECT_EQ(XmlWriterWriteRows(Writer, Source,
                                 {{"1", "ok"}, {"2", "bell\x07"}, {"3", "\xEF\xBF\xBF"}}, &Errors),
              2);
    EXPECT_EQ(Errors, (std::vector<std::string>{
                          "The value of column NOTE holds the character U+0007, which an XML "
                          "file cannot hold",
                          "The value of column NOTE holds the character U+FFFF, which an XML "
                          "file cannot hold"}));
    // The file has to parse and hold the first row alone. A record begun before its value was
    // checked would leave an open tag or an extra row here.
    EXPECT_EQ(ReadXml(Dir.File("c.xml"), "<DataSet>|<T>").Rows, (TRows{{"1", "ok"}}));

    // Names that are no XML names fail before anything is written.
    struct Case {
        std::vector<std::string> Columns;
        const char* Root;
        const char* NodeType;
        std::string Message;
    };
    // One path serves all the cases, because none of them may create the file.
    const std::string File = Dir.File("n.xml");
    // A name fails for a character XML names do not have, a digit at its start, a colon, or a
    // space. The attribute cases add names beginning with "xml" in any letter case, as "XmlData"
    // shows, and two columns of one name, since an element with a repeated attribute is not
    // well-formed.
    const Case Cases[] = {
        {{"ID", "COUNT(*)"},
         "",
         "Child Element",
         "The column name \"COUNT(*)\" is not a valid XML name; the XML file " + File +
             " was not written"},
        {{"1ST"},
         "",
         "Child Element",
         "The column name \"1ST\" is not a valid XML name; the XML file " + File +
             " was not written"},
        {{"ID", "a:b"},
         "",
         "Child Element",
         "The column name \"a:b\" is not a valid XML name; the XML file " + File +
             " was not written"},
        {{"ID"},
         "My Rows",
         "Child Element",
         "The root name \"My Rows\" is not a valid XML name; the XML file " + File +
             " was not written"},
        {{"ID", "xmlns"},
         "",
         "Attribute",
         "The column name \"xmlns\" cannot name an attribute: XML keeps names beginning with "
         "\"xml\" for itself (\"xmlns\" declares a namespace, and readers lose its values); the "
         "XML file " +
             File + " was not written"},
        {{"XmlData"},
         "",
         "Attribute",
         "The column name \"XmlData\" cannot name an attribute: XML keeps names beginning with "
         "\"xml\" for itself (\"xmlns\" declares a namespace, and readers lose its values); the "
         "XML file " +
             File + " was not written"},
        {{"A", "A"},
         "",
         "Attribute",
         "The column name \"A\" appears twice; one element cannot hold two attributes of one "
         "name, the XML file " +
             File + " was not written"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Message);
        TXmlWriter Bad;
        Bad.SetFileName(File);
        Bad.SetEncoding("utf8");
        Bad.SetRootName(Item.Root);
        Bad.SetFieldNodeType(Item.NodeType);
        // The names are given directly, without a source structure, so the check in Open has just
        // these names to judge.
        Bad.SetColumnNames(Item.Columns);
        try {
            Bad.Open();
            // Reached only if Open accepts the names. ADD_FAILURE records the failure and does not
            // throw, so the check for the file below still runs.
            ADD_FAILURE() << "opened";
        } catch (const EKestrova& Error) {
            EXPECT_EQ(std::string(Error.what()), Item.Message);
        }
        // Open has to check the names before it creates the file; checked afterwards, an empty or
        // partial file would be left behind.
        EXPECT_FALSE(std::filesystem::exists(File));
    }
}

TEST(XmlWriterTest, ReusedWriterTakesTheNextTablesName) {
    TempDir Dir;
    TXmlWriter Writer;
    TXmlWriterSource First("EMP", {{"ID", TFieldType::ftInteger}});
    TXmlWriterSource Second("DEPT", {{"ID", TFieldType::ftInteger}});
    Writer.SetEncoding("utf8");
    // The column names are set once for both tables, and no record name is set, so the record
    // element can take its name from the source alone.
    Writer.SetColumnNames({"ID"});
    Writer.SetFileName(Dir.File("emp.xml"));
    XmlWriterWriteRows(Writer, First, {{"1"}});
    Writer.SetFileName(Dir.File("dept.xml"));
    // This call passes the second structure to the same writer. If the name from the first run
    // were kept, dept.xml would hold <EMP> records.
    XmlWriterWriteRows(Writer, Second, {{"2"}});
    EXPECT_NE(ReadFile(Dir.File("emp.xml")).find("<EMP>"), std::string::npos);
    EXPECT_NE(ReadFile(Dir.File("dept.xml")).find("<DEPT>"), std::string::npos);
}

TEST(HtmlWriterTest, PageHoldsTheValuesAsText) {
    TempDir Dir;
    // "A<B" could not name an XML element, but in HTML a column name is only the text of a header
    // cell, so it is escaped and accepted.
    TXmlWriterSource Source("T", {{"ID", TFieldType::ftInteger}, {"A<B", TFieldType::ftString}});
    const TRows Rows = {{"1", "<script>alert('x')</script> & \"q\""}, {"2", "null"}};
    TTableStruct Dest;
    Dest.SetSelectedFieldNames(Source.Struct.FSelectedFieldNames);
    THtmlWriter Writer;
    Writer.SetFileName(Dir.File("t.html"));
    Writer.SetEncoding("utf8");
    Writer.SetDestOptions(&Dest);
    XmlWriterWriteRows(Writer, Source, Rows);
    const std::string Page = ReadFile(Dir.File("t.html"));
    // The column names make the first table row, in ordinary td cells. Both kinds of quotes are
    // escaped as well, and "null" leaves an empty cell, as in the XML files.
    EXPECT_EQ(Page,
              "<html>\r\n<head>\r\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
              "<style type=\"text/css\">\r\n"
              "body { padding:0px; margin: 0px auto; text-align: center; background-color: "
              "#DEE3E7;}\r\n"
              "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
              "table { width: 90%; border-collapse: collapse; }\r\n"
              "td { border: 1px outset #D1D7DC;}\r\n"
              "</style>\r\n</head>\r\n<body>\r\n<br />\r\n<table>\r\n"
              "<tr>\r\n<td>ID</td>\r\n<td>A&lt;B</td>\r\n</tr>\r\n"
              "<tr>\r\n<td>1</td>\r\n<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; "
              "&quot;q&quot;</td>\r\n</tr>\r\n"
              "<tr>\r\n<td>2</td>\r\n<td></td>\r\n</tr>\r\n"
              "</table>\r\n</body>\r\n</html>");
    // A browser's parser sees the cells as text: no element is made from a value.
    const char* Script = R"PY(
import html.parser, json, sys
class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.tags = [], None, []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "tr": self.rows.append([])
        if tag == "td": self.cell = ""
    def handle_endtag(self, tag):
        if tag == "td": self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
parser = Cells()
parser.feed(open(sys.argv[1], encoding="utf-8").read())
print(json.dumps({"rows": parser.rows, "tags": sorted(set(parser.tags))}))
)PY";
    WriteFile(Dir.File("cells.py"), Script);
    int Code = -1;
    const std::string Output =
        testsupport::RunCommand(xmlfixtures::PythonProgram() + " '" + Dir.File("cells.py") + "' '" +
                                    Dir.File("t.html") + "'",
                                &Code);
    ASSERT_EQ(Code, 0) << Output;
    // The parser turns the character references back, so the cells equal the original values. The
    // tag list holds the page's own tags and no "script", which shows that the value stayed text.
    EXPECT_EQ(Output, "{\"rows\": [[\"ID\", \"A<B\"], [\"1\", \"<script>alert('x')</script> & "
                      "\\\"q\\\"\"], [\"2\", \"\"]], \"tags\": [\"body\", \"br\", \"head\", "
                      "\"html\", \"meta\", \"style\", \"table\", \"td\", \"tr\"]}\n");
}

TEST(XmlWriterTest, AnOutputThatCannotBeCreatedFailsOpen) {
    TempDir Dir;
    // A file stands where the output's folder should be.
    WriteFile(Dir.File("taken"), "x");
    TXmlWriterSource Source("T", {{"ID", TFieldType::ftInteger}});
    TXmlWriter Xml;
    // The parent of this path is a regular file, so creating the output fails whatever rights the
    // user running the tests has.
    Xml.SetFileName(Dir.File("taken/out.xml"));
    Xml.SetEncoding("utf8");
    // Open is called directly here, so the structure is set first, as XmlWriterWriteRows does it.
    Xml.InitBySourceTableStruct(&Source.Struct);
    EXPECT_THROW(Xml.Open(), EKestrova);
    THtmlWriter Html;
    Html.SetFileName(Dir.File("taken/out.html"));
    Html.SetEncoding("utf8");
    Html.InitBySourceTableStruct(&Source.Struct);
    EXPECT_THROW(Html.Open(), EKestrova);
    // The file in the way must keep its content: a writer that makes missing folders may not
    // replace it.
    EXPECT_EQ(ReadFile(Dir.File("taken")), "x");
}
