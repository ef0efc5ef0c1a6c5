// Guards the XML source's streamed read and the entities of a DOCTYPE: a file read record by
// record gives the same columns, rows and count as the tree of the whole file, for every piece
// size; internal entities expand as xmllint --noent expands them, external ones are refused by
// name and never read, undeclared ones fail, and an entity bomb is refused in bounded memory. The
// encoding and every fault are decided the same way whatever the pieces the file is read in.
#include "files/xml/UXmlDocCache.h"
#include "files/xml/UXmlReader.h"

#include "platform/base/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlFileDecoder.h"
#include "platform/xml/XmlPushParser.h"
#include "tests/common/TestSupport.h"
#include "tests/files/TextFixtures.h"
#include "tests/files/XmlFixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using xmlfixtures::TRows;
using xmlfixtures::TXmlRead;

/// Streams every file while alive (small pieces cut records, texts and names anywhere).
struct TXmlReaderStreamStreamAll {
    explicit TXmlReaderStreamStreamAll(size_t Piece) { TXmlReader::SetStreamLimits(0, Piece); }
    ~TXmlReaderStreamStreamAll() {
        TXmlReader::SetStreamLimits(TXmlReader::DefaultStreamThreshold,
                                    TXmlReader::DefaultStreamPiece);
    }
};

struct TReadOutcome {
    TXmlRead Read;
    bool Streamed = false;
    bool Estimated = false;
    std::string Error;
};

TReadOutcome ReadOnce(const std::string& File, const std::string& Path, int Sublevel,
                      const std::string& RecordOn) {
    TXmlDocCache::Clear();
    TReadOutcome Outcome;
    try {
        TXmlReader Reader;
        Reader.SetFileName(File);
        Reader.SetDataItemPath(Path);
        Reader.SetSublevel(Sublevel);
        Reader.SetRecordOn(RecordOn);
        Reader.Open();
        Outcome.Streamed = Reader.IsStreaming();
        Outcome.Estimated = Reader.IsRecordCountEstimated();
        for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
            Outcome.Read.Columns.push_back(Reader.GetColumnName(Index));
        Outcome.Read.Count = Reader.GetRecordCount();
        // Twice from the start: a second pass reads the file again.
        for (int Pass = 0; Pass < 2; ++Pass) {
            Reader.GotoIndex(0);
            TRows Rows;
            while (Reader.HasNext()) {
                Reader.Next();
                std::vector<std::string> Row;
                for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
                    Row.push_back(Reader.GetValue(Index));
                Rows.push_back(Row);
            }
            if (Pass == 0)
                Outcome.Read.Rows = Rows;
            else
                EXPECT_EQ(Rows, Outcome.Read.Rows);
        }
    } catch (const EKestrova& Error) {
        Outcome.Error = Error.what();
    }
    return Outcome;
}

/// The document's own reason why the file cannot be read; empty when it can.
void XmlDocumentReason(const std::string& File, std::string& Reason) {
    XmlDocument Document;
    if (Document.LoadFile(File, Reason))
        Reason.clear();
}

/// A document of many record shapes: attributes, CDATA, comments, mixed text, nested lists, a
/// second container of the same name (not read), entities, records of another name between.
std::string VariedDocument(int Records) {
    std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE shop [\n"
                       "  <!ENTITY co \"Acme &amp; Sons\">\n"
                       "  <!ENTITY sig \"&co; Ltd\">\n"
                       "]>\n"
                       "<!-- head -->\n<shop xmlns:x=\"urn:x\" version=\"2\">\n"
                       "  <meta><made>today</made></meta>\n  <orders region=\"north\">\n";
    for (int Index = 0; Index < Records; ++Index) {
        const std::string N = std::to_string(Index);
        switch (Index % 6) {
        case 0:
            Text += "    <order id=\"" + N + "\" x:flag=\"y\"><name>Ann " + N +
                    "</name><lines><line sku=\"a\">1</line><line sku=\"b\">2</line></lines>"
                    "<note><![CDATA[a < b && c]]></note></order>\n";
            break;
        case 1:
            Text += "    <order id=\"" + N + "\">\n      <name>&sig; " + N +
                    "</name>\n      <!-- c -->\n      <note>mixed <b>bold</b> tail</note>\n"
                    "    </order>\n";
            break;
        case 2:
            Text += "    <skip>not a record</skip>\n    <order id=\"" + N + "\"/>\n";
            break;
        case 3:
            Text += "    <order><name>\xC3\x89mile &#x263A; &lt;" + N +
                    "&gt;</name><lines><line sku=\"c\">3</line></lines><extra k=\"v\">"
                    "deep<z>1</z></extra></order>\n";
            break;
        case 4:
            Text += "    <order id=\"" + N + "\"><name>" + std::string(300, 'w') +
                    "</name><name>second</name><?pi data?>text after pi</order>\n";
            break;
        default:
            Text += "    <order id=\"" + N + "\" note=\"&co;\"><lines/><name></name></order>\n";
            break;
        }
    }
    Text += "  </orders>\n  <archive region=\"south\"><order id=\"never\"/></archive>\n</shop>\n"
            "<!-- tail -->\n";
    return Text;
}

class XmlStreamTest : public ::testing::Test {
protected:
    void SetUp() override { TXmlDocCache::Clear(); }
    std::string Write(const std::string& Name, const std::string& Bytes) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Bytes);
        return File;
    }
    TempDir Dir;
};

} // namespace

TEST_F(XmlStreamTest, StreamedRecordsEqualTheTreeOfTheWholeFile) {
    const std::string Varied = Write("varied.xml", VariedDocument(40));
    const std::string Few = Write("few.xml", VariedDocument(3));
    const std::string Orders = std::string(KESTROVA_TEST_DATA) + "/xml/orders.xml";
    // The same records in UTF-16 and in ISO-8859-2, each declaring its encoding.
    std::string Utf16Text = VariedDocument(12);
    Utf16Text.replace(Utf16Text.find("UTF-8"), 5, "UTF-16");
    const std::string Utf16 =
        Write("varied16.xml", textfixtures::IconvFromUtf8(Dir, Utf16Text, "UTF-16"));
    std::string LatinText = VariedDocument(12);
    LatinText.replace(LatinText.find("UTF-8"), 5, "ISO-8859-2");
    // The smiley has no place in ISO-8859-2.
    for (size_t At = LatinText.find("&#x263A;"); At != std::string::npos;
         At = LatinText.find("&#x263A;"))
        LatinText.replace(At, 8, "\xC5\x81");
    const std::string Latin =
        Write("varied-latin2.xml", textfixtures::IconvFromUtf8(Dir, LatinText, "ISO-8859-2"));
    struct Case {
        std::string File;
        std::string Path;
        int Sublevel;
        std::string RecordOn;
        bool Streams; // false: no record element, the tree reads the container or fails
    };
    const std::vector<Case> Cases = {
        {Varied, "<shop>|<orders>|<order>", 1, "", true},
        {Varied, "<shop>|<orders>|<order>", 2, "", true},
        {Varied, "<shop>|<orders>|<order>", 3, "", true},
        {Varied, "<shop>|<orders>|<order>", 0, "", true},
        {Varied, "<shop>|<orders>|<order>", 1, "lines/line", true},
        {Varied, "<shop>|<orders>|<order>", 2, "lines/line", true},
        {Varied, "<shop>|<orders>|<skip>", 1, "", true},
        {Varied, "<shop>|<orders>|*", 2, "", true},
        {Varied, "<shop>|<meta>|<made>", 1, "", true},
        {Varied, "<shop>|<meta>", 2, "", true},
        {Varied, "<shop>|<orders>", 2, "", true},
        {Few, "<shop>|<orders>|<order>", 2, "lines/line", true},
        {Orders, "<shop>|<orders>|<order>", 1, "", true},
        {Orders, "<shop>|<orders>|<order>", 2, "lines/line", true},
        {Orders, "<shop>|<orders>|<line>", 1, "", false},
        {Varied, "<shop>|<nothing>|<order>", 1, "", false},
        {Utf16, "<shop>|<orders>|<order>", 2, "lines/line", true},
        {Latin, "<shop>|<orders>|<order>", 2, "", true},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.File + " " + Item.Path + " sublevel " + std::to_string(Item.Sublevel) +
                     " record-on " + Item.RecordOn);
        const TReadOutcome Tree = ReadOnce(Item.File, Item.Path, Item.Sublevel, Item.RecordOn);
        EXPECT_FALSE(Tree.Streamed);
        for (const size_t Piece : {size_t{1}, size_t{7}, size_t{100}, size_t{1} << 20}) {
            SCOPED_TRACE("piece " + std::to_string(Piece));
            TXmlReaderStreamStreamAll Stream(Piece);
            const TReadOutcome Streamed =
                ReadOnce(Item.File, Item.Path, Item.Sublevel, Item.RecordOn);
            EXPECT_EQ(Streamed.Error, Tree.Error);
            EXPECT_EQ(Streamed.Read, Tree.Read);
            // An exact count where the whole file was read while opening; else at least the
            // records seen.
            if (!Streamed.Estimated)
                EXPECT_EQ(Streamed.Read.Count, Tree.Read.Count);
            else
                EXPECT_GE(Streamed.Read.Count, 1);
            if (Streamed.Error.empty()) {
                EXPECT_EQ(Streamed.Streamed, Item.Streams);
            }
        }
    }
    // The records a stream hands out are real rows, not an empty read.
    const TReadOutcome Some = ReadOnce(Varied, "<shop>|<orders>|<order>", 1, "");
    ASSERT_EQ(Some.Read.Rows.size(), 40u);
    EXPECT_EQ(Some.Read.Columns.front(), "name");
}

TEST_F(XmlStreamTest, AFaultLateInAStreamedFileFailsTheReadWithTheFileAndPlace) {
    std::string Text = "<r>\n";
    for (int Index = 0; Index < 50; ++Index)
        Text += "<i><v>" + std::to_string(Index) + "</v></i>\n";
    Text += "<i><v>bad</w></i>\n</r>\n";
    const std::string File = Write("late.xml", Text);
    TXmlReaderStreamStreamAll Stream(64);
    TXmlReader Reader;
    Reader.SetFileName(File);
    ASSERT_TRUE(Reader.SetDataItemPath("<r>|<i>"));
    Reader.Open();
    EXPECT_TRUE(Reader.IsStreaming());
    Reader.GotoIndex(0);
    int Rows = 0;
    try {
        while (Reader.HasNext()) {
            Reader.Next();
            ++Rows;
        }
        ADD_FAILURE() << "read to the end";
    } catch (const EKestrova& Error) {
        const std::string Message = Error.what();
        EXPECT_NE(Message.find("File \"" + File + "\" maybe not a valid XML file."),
                  std::string::npos)
            << Message;
        EXPECT_NE(Message.find("line 52"), std::string::npos) << Message;
    }
    EXPECT_EQ(Rows, 50);
}

TEST_F(XmlStreamTest, InternalEntitiesExpandAsXmllintExpandsThem) {
    if (!testsupport::HaveProgram("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    const std::string File =
        Write("entities.xml", "<?xml version=\"1.0\"?>\n"
                              "<!DOCTYPE r [\n"
                              "  <!ENTITY co \"Acme Ltd\">\n"
                              "  <!ENTITY full \"&co; &#38;#38; Partners\">\n"
                              "  <!ENTITY tag \"<b>bold &co;</b>\">\n"
                              "]>\n"
                              "<r><i k=\"&co;!\"><v>&co;</v><w>x &full; y</w><t>&tag;</t></i>"
                              "<i k=\"2\"><v>&lt;&amp;&#65;</v><w/><t/></i></r>\n");
    const auto Xmllint = [&](const std::string& XPath) {
        int Code = -1;
        const std::string Out = testsupport::RunCommand(
            "xmllint --noent --xpath '" + XPath + "' " + File + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Out;
        return Out.ends_with('\n') ? Out.substr(0, Out.size() - 1) : Out;
    };
    const TRows Expected = {
        {Xmllint("string(/r/i[1]/v)"), Xmllint("string(/r/i[1]/w)"), Xmllint("string(/r/i[1]/t/b)"),
         Xmllint("string(/r/i[1]/@k)"), ""},
        {Xmllint("string(/r/i[2]/v)"), "", "", Xmllint("string(/r/i[2]/@k)"), ""},
    };
    EXPECT_EQ(Expected[0][0], "Acme Ltd");
    for (const size_t Piece : {size_t{0}, size_t{5}}) {
        SCOPED_TRACE(Piece == 0 ? "tree" : "stream");
        std::unique_ptr<TXmlReaderStreamStreamAll> Stream;
        if (Piece)
            Stream = std::make_unique<TXmlReaderStreamStreamAll>(Piece);
        const TReadOutcome Outcome = ReadOnce(File, "<r>|<i>", 2, "");
        ASSERT_EQ(Outcome.Error, "");
        EXPECT_EQ(Outcome.Read.Columns, (std::vector<std::string>{"v", "w", "t/b", "k", "t"}));
        EXPECT_EQ(Outcome.Read.Rows, Expected);
    }
}

TEST_F(XmlStreamTest, ExternalAndUndeclaredEntitiesAreRefusedAndNeverRead) {
    const std::string Secret = Write("secret.txt", "TOP-SECRET-VALUE");
    struct Case {
        const char* Name;
        std::string Text;
        std::string Expected; // a part of the error
    };
    const std::vector<Case> Cases = {
        {"external general entity",
         "<!DOCTYPE r [<!ENTITY leak SYSTEM \"file://" + Secret + "\">]><r><i>&leak;</i></r>",
         "The external entity \"leak\" is not read"},
        {"external entity by relative name",
         "<!DOCTYPE r [<!ENTITY leak SYSTEM \"secret.txt\">]><r><i>&leak;</i></r>",
         "The external entity \"leak\" is not read"},
        {"external parameter entity",
         "<!DOCTYPE r [<!ENTITY % ext SYSTEM \"file://" + Secret + "\"> %ext;]><r><i>x</i></r>",
         "The external entity \"%ext\" is not read"},
        {"undeclared entity", "<r><i>&co;</i></r>", "Entity 'co' not defined"},
        {"undeclared entity beside a DOCTYPE",
         "<!DOCTYPE r [<!ENTITY other \"x\">]><r><i>&co;</i></r>", "Entity 'co' not defined"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string File = Write("refused.xml", Item.Text);
        // Whole file, and streamed.
        for (const bool Streamed : {false, true}) {
            std::unique_ptr<TXmlReaderStreamStreamAll> Stream;
            if (Streamed)
                Stream = std::make_unique<TXmlReaderStreamStreamAll>(4);
            TXmlDocCache::Clear();
            std::string Error;
            TXmlReader Reader;
            Reader.SetFileName(File);
            std::vector<std::string> Values;
            try {
                Reader.SetDataItemPath("<r>|<i>");
                Reader.Open();
                Reader.GotoIndex(0);
                while (Reader.HasNext()) {
                    Reader.Next();
                    Values.push_back(Reader.GetValue(0));
                }
            } catch (const EKestrova& Fault) {
                Error = Fault.what();
            }
            EXPECT_EQ(Error.find("TOP-SECRET"), std::string::npos);
            for (const std::string& Value : Values) {
                EXPECT_EQ(Value.find("TOP-SECRET"), std::string::npos);
                EXPECT_EQ(Value.find('&'), std::string::npos) << Value;
            }
            EXPECT_NE(Error, "") << "loaded " << Values.size() << " rows";
            // Read whole or streamed, the message gives the reason.
            EXPECT_NE(Error.find(Item.Expected), std::string::npos) << Error;
        }
        std::string Reason;
        XmlDocumentReason(File, Reason);
        EXPECT_NE(Reason.find(Item.Expected), std::string::npos) << Reason;
    }
}

TEST_F(XmlStreamTest, EntityBombsAreRefusedInBoundedMemory) {
    // A billion laughs (3 GB of text from 1 KB) and a quadratic blow-up (one 50 KB entity used
    // 50,000 times: 2.5 GB), each read in a child held to 512 MB of address space.
    std::string Laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY l0 \"ha\">\n";
    for (int Level = 1; Level <= 10; ++Level) {
        Laughs += "<!ENTITY l" + std::to_string(Level) + " \"";
        for (int Copy = 0; Copy < 10; ++Copy)
            Laughs += "&l" + std::to_string(Level - 1) + ";";
        Laughs += "\">\n";
    }
    Laughs += "]>\n<r><i>&l10;</i></r>\n";
    std::string Quadratic =
        "<!DOCTYPE r [<!ENTITY big \"" + std::string(50'000, 'q') + "\">]>\n<r><i>";
    for (int Copy = 0; Copy < 50'000; ++Copy)
        Quadratic += "&big;";
    Quadratic += "</i></r>\n";
    const std::vector<std::pair<std::string, std::string>> Files = {
        {"laughs", Write("laughs.xml", Laughs)}, {"quadratic", Write("quadratic.xml", Quadratic)}};
    for (const auto& [Name, File] : Files)
        for (const bool Streamed : {false, true}) {
            SCOPED_TRACE(Name + (Streamed ? " streamed" : " whole"));
            const pid_t Child = ::fork();
            ASSERT_GE(Child, 0);
            if (Child == 0) {
                rlimit Limit{512ul << 20, 512ul << 20};
                ::setrlimit(RLIMIT_AS, &Limit);
                if (Streamed)
                    TXmlReader::SetStreamLimits(0, 1 << 16);
                int Code = 3;
                try {
                    TXmlReader Reader;
                    Reader.SetFileName(File);
                    Reader.SetDataItemPath("<r>|<i>");
                    Reader.Open();
                    Reader.GotoIndex(0);
                    while (Reader.HasNext())
                        Reader.Next();
                    Code = 2; // read without a word
                } catch (const EKestrova& Error) {
                    std::string Reason;
                    XmlDocumentReason(File, Reason);
                    const std::string Text = std::string(Error.what()) + " " + Reason;
                    Code = Text.find("expand") != std::string::npos ||
                                   Text.find("entity") != std::string::npos
                               ? 0
                               : 4;
                } catch (...) {
                    Code = 5;
                }
                ::_exit(Code);
            }
            int Status = 0;
            ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
            ASSERT_TRUE(WIFEXITED(Status)) << "killed by signal " << WTERMSIG(Status);
            EXPECT_EQ(WEXITSTATUS(Status), 0);
        }
}

namespace {

/// Reads every row of the file in a child held to its present address space plus Room bytes;
/// the child's exit status: 0 when all Rows rows were read, else the kind of failure.
int ReadInChild(const std::string& File, const std::string& Path, int64_t Rows, size_t Room,
                bool Streamed) {
    return textfixtures::CountRecordsInChild(
        Rows, Room,
        [&] {
            TXmlReader::SetStreamLimits(Streamed ? 0 : INT64_MAX, TXmlReader::DefaultStreamPiece);
        },
        [&] {
            auto Reader = std::make_unique<TXmlReader>();
            Reader->SetFileName(File);
            Reader->SetDataItemPath(Path);
            Reader->Open();
            return Reader;
        });
}

} // namespace

TEST_F(XmlStreamTest, AStreamedFileIsReadInMemoryFarBelowItsSize) {
    // 24 MB of records read with 32 MB of room: the tree of the whole file cannot be had there,
    // the stream needs a piece of the file and one batch of records.
    std::string Text = "<?xml version=\"1.0\"?>\n<records>\n";
    int64_t Rows = 0;
    while (Text.size() < (24u << 20)) {
        Text += "  <record id=\"" + std::to_string(Rows) +
                "\"><name>Customer</name><city>M\xC3\xBCnchen</city><amount>12.50</amount>"
                "<note>plain note</note></record>\n";
        ++Rows;
    }
    Text += "</records>\n";
    const std::string File = Write("big.xml", Text);
    Text = std::string();
    EXPECT_EQ(ReadInChild(File, "<records>|<record>", Rows, 32u << 20, true), 0);
    EXPECT_NE(ReadInChild(File, "<records>|<record>", Rows, 32u << 20, false), 0);
}

TEST_F(XmlStreamTest, SmallFilesReadTheSameWholeAndInPiecesOfEverySize) {
    const std::string Body =
        "<r>\n<i><v>\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80</v></i><i><v>b</v></i>\n</r>\n";
    const TRows Letters = {{"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"}, {"b"}};
    const auto Declaring = [&](const std::string& Encoding) {
        return "<?xml version=\"1.0\" encoding=\"" + Encoding + "\"?>\n" + Body;
    };
    const auto Encoded = [&](const std::string& Text, const std::string& Charset,
                             const std::string& Mark) {
        return Mark + textfixtures::IconvFromUtf8(Dir, Text, Charset);
    };
    struct Case {
        const char* Name;
        std::string Bytes;
        TRows Rows;
        std::string Fault; // the reason and place both reads name; empty when the file reads
    };
    const std::vector<Case> Cases = {
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + Declaring("UTF-8"), Letters, ""},
        {"UTF-8 mark over a declaration naming another encoding",
         "\xEF\xBB\xBF" + Declaring("ISO-8859-1"), Letters, ""},
        {"UTF-16LE with its mark", Encoded(Declaring("UTF-16"), "UTF-16LE", "\xFF\xFE"), Letters,
         ""},
        {"UTF-16BE with its mark", Encoded(Declaring("UTF-16"), "UTF-16BE", "\xFE\xFF"), Letters,
         ""},
        {"UTF-16LE without a mark", Encoded(Declaring("UTF-16"), "UTF-16LE", ""), Letters, ""},
        {"UTF-16BE without a mark", Encoded(Declaring("UTF-16"), "UTF-16BE", ""), Letters, ""},
        {"UTF-16 mark over an unknown name", Encoded(Declaring("UTF-26"), "UTF-16LE", "\xFF\xFE"),
         Letters, ""},
        {"unknown name without a mark",
         Declaring("UTF-26"),
         {},
         "Unknown encoding \"UTF-26\" in the XML declaration at line 1, column 31"},
        {"ISO-8859-2 declared",
         Encoded("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n"
                 "<r><i><v>\xC5\x81\xC3\xB3"
                 "d\xC5\xBA</v></i></r>\n",
                 "ISO-8859-2", ""),
         {{"\xC5\x81\xC3\xB3"
           "d\xC5\xBA"}},
         ""},
        {"CRLF line ends",
         "<r>\r\n<i><v>a\r\nb</v></i>\r\n<i><v>c</v></i>\r\n</r>\r\n",
         {{"a\nb"}, {"c"}},
         ""},
        {"nested elements in a record",
         "<r><i><l><v>1</v><w>2</w></l></i><i><l><v>4</v></l></i></r>",
         {{"1", "2"}, {"4", ""}},
         ""},
        {"blanks after the root", Body + "  \n\t\n", Letters, ""},
        {"truncated last record",
         "<r><i><v>a</v></i>\n<i><v>b",
         {},
         "The file ends inside the element \"v\" at line 2, column 7"},
        {"text after the root",
         "<r><i><v>a</v></i></r>\njunk",
         {},
         "Extra content at the end of the document at line 2, column 1"},
        {"a second root",
         "<r><i><v>a</v></i></r>\n<r/>",
         {},
         "Extra content at the end of the document at line 2, column 1"},
        {"zero byte after the root",
         std::string("<r><i><v>a</v></i></r>\0junk", 28),
         {},
         "Zero character at line 1, column 23"},
        {"bytes that are not UTF-8",
         "<r><i><v>a</v></i>\n<i><v>\xC3(</v></i></r>",
         {},
         "Invalid UTF-8 byte sequence at line 2, column 7"},
        {"UTF-16 cut in a character",
         Encoded("<r><i><v>a</v></i></r>", "UTF-16LE", "\xFF\xFE") + "x",
         {},
         "Incomplete UTF-16LE byte sequence at line 1, column 23"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string File = Write("small.xml", Item.Bytes);
        const TReadOutcome Whole = ReadOnce(File, "<r>|<i>", 2, "");
        ASSERT_FALSE(Whole.Streamed);
        if (Item.Fault.empty()) {
            EXPECT_EQ(Whole.Error, "");
            EXPECT_EQ(Whole.Read.Rows, Item.Rows);
        } else {
            EXPECT_EQ(Whole.Error,
                      "File \"" + File + "\" maybe not a valid XML file. " + Item.Fault);
        }
        for (const size_t Piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
            SCOPED_TRACE("piece " + std::to_string(Piece));
            TXmlReaderStreamStreamAll Stream(Piece);
            const TReadOutcome Streamed = ReadOnce(File, "<r>|<i>", 2, "");
            EXPECT_EQ(Streamed.Error, Whole.Error);
            EXPECT_EQ(Streamed.Read, Whole.Read);
            if (Streamed.Error.empty()) {
                EXPECT_TRUE(Streamed.Streamed);
            }
        }
    }
}

// An element of the path to the records given twice in one element: the records under the
// second were left out without a word. Read whole or streamed, the file is refused naming it.
TEST_F(XmlStreamTest, AnElementOfThePathGivenTwiceRefusesTheFile) {
    const std::string File =
        Write("twice.xml", "<doc>\n<rows><row><v>a</v></row></rows>\n<rows><row><v>b</v></row>"
                           "</rows>\n</doc>\n");
    const TReadOutcome Whole = ReadOnce(File, "<doc>|<rows>|<row>", 1, "");
    ASSERT_FALSE(Whole.Streamed);
    // Both name the place of the second: the end of its start tag.
    EXPECT_EQ(Whole.Error, "File \"" + File +
                               "\" cannot be read. The element rows on the path to the records "
                               "occurs more than once in one element at line 3, column 6: which "
                               "of them holds the records cannot be told");
    for (const size_t Piece : {size_t{1}, size_t{7}, size_t{1} << 16}) {
        SCOPED_TRACE("piece " + std::to_string(Piece));
        TXmlReaderStreamStreamAll Stream(Piece);
        EXPECT_EQ(ReadOnce(File, "<doc>|<rows>|<row>", 1, "").Error, Whole.Error);
    }
    // One element of the name on the path, beside others: read.
    const std::string Once = Write("once.xml", "<doc><rows><row><v>a</v></row><row><v>b</v></row>"
                                               "</rows><other/></doc>");
    EXPECT_EQ(ReadOnce(Once, "<doc>|<rows>|<row>", 1, "").Read.Rows, (TRows{{"a"}, {"b"}}));
}

TEST_F(XmlStreamTest, ASelectedElementTheFirstRecordsLackIsFoundAsTheFileStreams) {
    // Read whole, every record is searched for a selected name; streamed, the records after the
    // first ones are searched as the file streams by, and the run reads from the first again.
    std::string Text = "<rows>";
    for (int Index = 1; Index <= 40; ++Index)
        Text += "<row><id>" + std::to_string(Index) + "</id>" +
                (Index == 37 ? "<Late>x</Late>" : "") + "</row>";
    const std::string File = Write("late.xml", Text + "</rows>\n");
    const auto Read = [&](const std::vector<std::string>& Wanted, bool& Streamed) {
        TXmlDocCache::Clear();
        TXmlReader Reader;
        Reader.SetFileName(File);
        Reader.SetDataItemPath("<rows>|<row>");
        Reader.SetWantedColumnNames(Wanted);
        Reader.Open();
        Streamed = Reader.IsStreaming();
        std::string Rows;
        for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
            Rows += Reader.GetColumnName(Index) + ";";
        Reader.GotoIndex(0);
        while (Reader.HasNext()) {
            Reader.Next();
            Rows += "\n";
            for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
                Rows += Reader.GetValue(Index) + ";";
        }
        return Rows;
    };
    bool Streamed = true;
    const std::string Whole = Read({"ID", "LATE"}, Streamed);
    ASSERT_FALSE(Streamed);
    EXPECT_NE(Whole.find("id;Late;\n1;;"), std::string::npos) << Whole;
    EXPECT_NE(Whole.find("\n37;x;\n38;;"), std::string::npos) << Whole;
    for (const size_t Piece : {size_t{7}, size_t{1} << 16}) {
        SCOPED_TRACE("piece " + std::to_string(Piece));
        TXmlReaderStreamStreamAll Stream(Piece);
        EXPECT_EQ(Read({"ID", "LATE"}, Streamed), Whole);
        EXPECT_TRUE(Streamed);
        // A name no record holds stays without a column, the whole file searched.
        EXPECT_EQ(Read({"ID", "NOWHERE"}, Streamed).substr(0, 4), "id;\n");
    }
}

TEST_F(XmlStreamTest, APathWhoseFirstPartNamesAnotherRootFindsNoRecords) {
    // The first part of a path names the root: a document of another root holds none of the
    // records, read whole or streamed (the streamed read had read the file's records). A path
    // that leaves the root unnamed reads any root.
    const std::string File =
        Write("rows.xml", "<rows><row><v>a</v></row><row><v>b</v></row></rows>");
    for (const bool Stream : {false, true}) {
        SCOPED_TRACE(Stream ? "streamed" : "whole");
        std::unique_ptr<TXmlReaderStreamStreamAll> Streaming;
        if (Stream)
            Streaming = std::make_unique<TXmlReaderStreamStreamAll>(size_t{5});
        const std::string Error = ReadOnce(File, "<OTHER>|<row>", 1, "").Error;
        EXPECT_NE(Error.find("\"<OTHER>|<row>\" leads to no element in the file " + File),
                  std::string::npos)
            << Error;
        for (const std::string Path : {"<rows>|<row>", "|row", "|<row>"})
            EXPECT_EQ(ReadOnce(File, Path, 1, "").Read.Rows, (TRows{{"a"}, {"b"}})) << Path;
    }
}

TEST_F(XmlStreamTest, TheNameListPastItsLimitNamesItsPlace) {
    // The structure view's names of one element, past the most it keeps: refused on the line
    // and column of the name that passes it, whatever the pieces.
    std::string Text = "<doc>\n<rows>\n";
    const size_t Name = 4000;
    size_t Count = 0;
    for (; Count * Name <= XmlPushParser::MaxNameListBytes; ++Count) {
        std::string Element = std::to_string(Count);
        Element = "n" + std::string(Name - 1 - Element.size(), 'x') + Element;
        Text += "<" + Element + "/>\n";
    }
    Text += "</rows>\n</doc>\n";
    for (const size_t Piece : {size_t{4099}, Text.size()}) {
        SCOPED_TRACE("piece " + std::to_string(Piece));
        XmlPushParser Parser;
        Parser.StartNames({"rows"});
        bool Ok = true;
        for (size_t At = 0; At < Text.size() && Ok; At += Piece) {
            const size_t Size = std::min(Piece, Text.size() - At);
            Ok = Parser.FeedFile(Text.data() + At, Size, At + Size == Text.size());
        }
        ASSERT_FALSE(Ok);
        EXPECT_NE(Parser.Error().find("distinct child element names at line " +
                                      std::to_string(2 + Count) + ", column "),
                  std::string::npos)
            << Parser.Error().substr(0, 300);
    }
}

TEST_F(XmlStreamTest, TheDecodedTextAndItsFaultDoNotDependOnThePieces) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Text;  // what the parser is given
        std::string Fault; // empty when the bytes decode
    };
    const std::string Letters = "<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</r>";
    const std::vector<Case> Cases = {
        {"UTF-8", Letters, Letters, ""},
        {"UTF-8 mark", "\xEF\xBB\xBF" + Letters, Letters, ""},
        {"UTF-16LE mark", textfixtures::IconvFromUtf8(Dir, "\xEF\xBB\xBF" + Letters, "UTF-16LE"),
         Letters, ""},
        {"UTF-16BE pattern", textfixtures::IconvFromUtf8(Dir, "<?xml?>" + Letters, "UTF-16BE"),
         "<?xml?>" + Letters, ""},
        {"declared Windows-1252", "<?xml version='1.0' encoding='windows-1252'?>\n<r>\x80\xE9</r>",
         "<?xml version='1.0' encoding='windows-1252'?>\n<r>\xE2\x82\xAC\xC3\xA9</r>", ""},
        // Shift_JIS's 5C and 7E are the backslash and the tilde its writers wrote, as the text
        // loads read them, not the yen sign and the overline iconv makes of them.
        {"declared Shift_JIS", "<?xml version='1.0' encoding='Shift_JIS'?>\n<r>C:\\d~x\x93\xFA</r>",
         "<?xml version='1.0' encoding='Shift_JIS'?>\n<r>C:\\d~x\xE6\x97\xA5</r>", ""},
        {"Shift_JIS fault after a backslash",
         "<?xml version='1.0' encoding='Shift_JIS'?>\n<r>\\~\xFF</r>",
         "<?xml version='1.0' encoding='Shift_JIS'?>\n<r>\\~",
         "Invalid SHIFT_JIS byte sequence at line 2, column 6"},
        {"declared UTF-16 without a mark", "<?xml version='1.0' encoding='UTF-16'?><r/>",
         "<?xml version='1.0' encoding='UTF-16'?><r/>", ""},
        {"short", "<a", "<a", ""},
        {"empty", "", "", ""},
        {"unknown name", "<?xml version='1.0'\nencoding='x-none'?><r/>", "",
         "Unknown encoding \"x-none\" in the XML declaration at line 2, column 11"},
        {"cut character at the end", "<r>\xE2\x82", "<r>",
         "Invalid UTF-8 byte sequence at line 1, column 4"},
        {"bad continuation", "<r>\n\xC3\xA9\xE2(\x82</r>", "<r>\n\xC3\xA9",
         "Invalid UTF-8 byte sequence at line 2, column 2"},
        {"zero", std::string("<r>\xC3\xA9\0</r>", 9), "<r>\xC3\xA9",
         "Zero character at line 1, column 5"},
        {"lone UTF-16 surrogate", std::string("\xFF\xFE<\0r\0\x00\xD8>\0", 10), "<r",
         "Invalid UTF-16LE byte sequence at line 1, column 3"},
        {"odd UTF-16 end", std::string("\xFF\xFE<\0r\0>", 7), "<r",
         "Incomplete UTF-16LE byte sequence at line 1, column 3"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        for (size_t Piece = 1; Piece <= Item.Bytes.size() + 1; ++Piece) {
            SCOPED_TRACE("piece " + std::to_string(Piece));
            XmlFileDecoder Decoder;
            std::string Text;
            bool Ok = true;
            size_t At = 0;
            do {
                const size_t Size = std::min(Piece, Item.Bytes.size() - At);
                std::vector<std::string_view> Views;
                Ok = Decoder.Decode(std::string_view(Item.Bytes).substr(At, Size),
                                    At + Size == Item.Bytes.size(), Views);
                for (const std::string_view View : Views)
                    Text += View;
                At += Size;
            } while (Ok && At < Item.Bytes.size());
            EXPECT_EQ(Text, Item.Text);
            EXPECT_EQ(Ok, Item.Fault.empty());
            EXPECT_EQ(Decoder.Error(), Item.Fault);
        }
    }
}

namespace {

/// Holds every attribute value of more than HeldFrom bytes back from the XML library while alive,
/// keeping none longer than Longest.
struct THeldValues {
    THeldValues(size_t HeldFrom, uint64_t Longest = XmlPushParser::MaxValueBytes) {
        XmlPushParser::SetHeldValueLimits(HeldFrom, Longest);
    }
    ~THeldValues() {
        XmlPushParser::SetHeldValueLimits(XmlPushParser::DefaultHeldValueBytes,
                                          XmlPushParser::MaxValueBytes);
    }
};

/// The rows of a streamed read in pieces of Piece, of the columns Limits does not mark unread.
TReadOutcome ReadColumns(const std::string& File, const std::string& Path, size_t Piece,
                         const std::vector<int64_t>& Limits) {
    TXmlDocCache::Clear();
    TXmlReaderStreamStreamAll Stream(Piece);
    TReadOutcome Outcome;
    try {
        TXmlReader Reader;
        Reader.SetFileName(File);
        Reader.SetDataItemPath(Path);
        Reader.Open();
        for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
            Outcome.Read.Columns.push_back(Reader.GetColumnName(Index));
        Reader.SetColumnCharLimits(Limits);
        Reader.GotoIndex(0);
        while (Reader.HasNext()) {
            Reader.Next();
            std::vector<std::string> Row;
            for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
                Row.push_back(Reader.GetValue(Index));
            Outcome.Read.Rows.push_back(Row);
        }
    } catch (const EKestrova& Error) {
        Outcome.Error = Error.what();
    }
    return Outcome;
}

} // namespace

/// Issue: a 500 MB attribute no column read was built whole by the XML library, slowly and past
/// 512 MB, and a 200 MB one read took twice what an element's text takes. Now a long value is
/// read by the scan: decoded as the library decodes it (references, declared entities, blanks,
/// line ends, in every encoding, cut anywhere by the pieces and by the length it is held back
/// from), kept only for a column read, and refused past the longest value naming its attribute.
TEST_F(XmlStreamTest, LongAttributeValuesReadAsTheLibraryReadsThemAndOnlyWhenAColumnReadsThem) {
    // Every value held back (from 0 bytes on) reads as the library read it, whole and streamed.
    std::string Utf16Text = VariedDocument(12);
    Utf16Text.replace(Utf16Text.find("UTF-8"), 5, "UTF-16");
    const std::vector<std::string> Files = {
        Write("varied.xml", VariedDocument(12)),
        Write("varied16.xml", textfixtures::IconvFromUtf8(Dir, Utf16Text, "UTF-16")),
        Write("values.xml",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x&amp;&#38;#60;y\">"
              "<!ENTITY f \"&e;\tz\">]>\n<r><i a=\"p&amp;q&lt;&#233;&#x1F600;&#10;&#9;s\" "
              "b='t\r\nu\rv\tw\nx' c=\"&f;&e;\" d=\"\" e=\"&quot;'&apos;\"/>"
              "<i a='\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80' c=\"1\"/></r>\n")};
    for (const std::string& File : Files) {
        SCOPED_TRACE(File);
        const std::string Path =
            File.ends_with("values.xml") ? "<r>|<i>" : "<shop>|<orders>|<order>";
        const TReadOutcome Library = ReadOnce(File, Path, 2, "");
        ASSERT_EQ(Library.Error, "");
        ASSERT_FALSE(Library.Read.Rows.empty());
        for (const size_t HeldFrom : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{9}}) {
            SCOPED_TRACE("held from " + std::to_string(HeldFrom));
            THeldValues Held(HeldFrom);
            const TReadOutcome Whole = ReadOnce(File, Path, 2, "");
            EXPECT_EQ(Whole.Error, "");
            EXPECT_EQ(Whole.Read, Library.Read);
            for (const size_t Piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}}) {
                SCOPED_TRACE("piece " + std::to_string(Piece));
                TXmlReaderStreamStreamAll Stream(Piece);
                const TReadOutcome Streamed = ReadOnce(File, Path, 2, "");
                EXPECT_EQ(Streamed.Error, "");
                EXPECT_EQ(Streamed.Read, Library.Read);
            }
        }
    }

    // A long value of a column not read is passed over (read as empty); one read is whole.
    const std::string Long(3000, 'L');
    const std::string File =
        Write("long.xml", "<r><i id=\"1\" note=\"" + Long + "&amp;\" v=\"" + Long + "\"/>" +
                              "<i id=\"2\" note=\"n\" v=\"w\"/></r>");
    THeldValues Held(100);
    const int64_t NotRead = TDataReader::NotReadColumn;
    for (const size_t Piece : {size_t{7}, size_t{64}, size_t{1} << 20}) {
        SCOPED_TRACE("piece " + std::to_string(Piece));
        const TReadOutcome Some = ReadColumns(File, "<r>|<i>", Piece, {-1, NotRead, -1});
        ASSERT_EQ(Some.Error, "");
        ASSERT_EQ(Some.Read.Columns, (std::vector<std::string>{"id", "note", "v"}));
        EXPECT_EQ(Some.Read.Rows, (TRows{{"1", "", Long}, {"2", "n", "w"}}));
        const TReadOutcome Every = ReadColumns(File, "<r>|<i>", Piece, {});
        EXPECT_EQ(Every.Read.Rows, (TRows{{"1", Long + "&", Long}, {"2", "n", "w"}}));
    }

    // A sample keeps the start of a long value, more than it shows; the rows after it the whole.
    {
        TXmlDocCache::Clear();
        TXmlReaderStreamStreamAll Stream(64);
        TXmlReader Reader;
        Reader.SetFileName(File);
        ASSERT_TRUE(Reader.SetDataItemPath("<r>|<i>"));
        Reader.OpenFirst();
        Reader.GotoIndex(0);
        ASSERT_TRUE(Reader.HasNext());
        Reader.Next();
        EXPECT_EQ(Reader.GetValue(1), Long.substr(0, 100));
        EXPECT_EQ(Reader.GetValue(2), Long.substr(0, 100));
        Reader.Open();
        Reader.SetColumnCharLimits({-1, -1, NotRead});
        Reader.GotoIndex(0);
        ASSERT_TRUE(Reader.HasNext());
        Reader.Next();
        EXPECT_EQ(Reader.GetValue(1), Long + "&");
        EXPECT_EQ(Reader.GetValue(2), "");
    }

    // Past the longest value: refused naming the attribute and the limit when it is read; not
    // looked at when it is not.
    THeldValues Short(100, 2000);
    const TReadOutcome Refused = ReadColumns(File, "<r>|<i>", 64, {-1, -1, NotRead});
    EXPECT_EQ(Refused.Error, "File \"" + File +
                                 "\" cannot be read. The value of the attribute \"note\" of the "
                                 "element \"i\" at line 1, column 20 is longer than 2000 bytes, a "
                                 "limit of the XML "
                                 "reader; the file is not read");
    const TReadOutcome Passed = ReadColumns(File, "<r>|<i>", 64, {-1, NotRead, NotRead});
    EXPECT_EQ(Passed.Error, "");
    EXPECT_EQ(Passed.Read.Rows, (TRows{{"1", "", ""}, {"2", "n", "w"}}));

    // A value held back that is not well-formed fails as the library's read of it fails.
    for (const char* Bad : {"a<b", "a&nope;b", "a&amp b", "a&#0;b"}) {
        SCOPED_TRACE(Bad);
        const std::string BadFile = Write("bad.xml", std::string("<r><i a=\"") + Bad + "\"/></r>");
        XmlPushParser::SetHeldValueLimits(XmlPushParser::DefaultHeldValueBytes, 2000);
        EXPECT_NE(ReadColumns(BadFile, "<r>|<i>", 64, {}).Error, "");
        XmlPushParser::SetHeldValueLimits(0, 2000);
        EXPECT_NE(ReadColumns(BadFile, "<r>|<i>", 64, {}).Error, "");
    }
}

/// Issue: 300 MB of text in a child no column read, or outside the records, was gathered whole by
/// the XML library (683 MB, 71 s). Now a long text no column reads is passed over as the scan
/// meets it, the parser given its start alone, cut wherever the pieces fall but never inside a
/// character or a reference; a text a column reads stays whole, and what the library would refuse
/// in the text passed over is refused still.
TEST_F(XmlStreamTest, LongTextsNoColumnReadsArePassedOverAndTheRestReadWhole) {
    std::string Read, Passed;
    while (Read.size() < 9000)
        Read += "\xC3\xA9t&amp;&#233;\xE4\xB8\xAD ";
    while (Passed.size() < 9000)
        Passed += "\xE4\xB8\xAD&lt;&#x4E2D;\xC3\xA9 ";
    const std::string Document = "<?xml version=\"1.0\"?>\n<r>" + Passed + "<i><id>1</id><v>" +
                                 Read + "</v><junk>" + Passed + "</junk></i>" + Passed +
                                 "<i><id>2</id><v>w</v><junk>j</junk></i></r>\n";
    const std::string File = Write("texts.xml", Document);
    std::string Expected;
    for (size_t At = 0; At < Read.size();) {
        if (Read.compare(At, 5, "&amp;") == 0) {
            Expected += '&';
            At += 5;
        } else if (Read.compare(At, 6, "&#233;") == 0) {
            Expected += "\xC3\xA9";
            At += 6;
        } else {
            Expected += Read[At++];
        }
    }
    const int64_t NotRead = TDataReader::NotReadColumn;
    for (const size_t Piece : {size_t{7}, size_t{64}, size_t{4099}, size_t{1} << 20}) {
        SCOPED_TRACE("piece " + std::to_string(Piece));
        const TReadOutcome Some = ReadColumns(File, "<r>|<i>", Piece, {-1, -1, NotRead});
        ASSERT_EQ(Some.Error, "");
        ASSERT_EQ(Some.Read.Columns, (std::vector<std::string>{"id", "v", "junk"}));
        ASSERT_EQ(Some.Read.Rows.size(), 2u);
        EXPECT_EQ(Some.Read.Rows[0][0], "1");
        EXPECT_TRUE(Some.Read.Rows[0][1] == Expected) << Some.Read.Rows[0][1].size();
        EXPECT_EQ(Some.Read.Rows[1], (std::vector<std::string>{"2", "w", "j"}));
    }

    // Past the start given to the parser, the text passed over is still checked.
    const std::string Filler(6000, 'f');
    for (const std::string Bad : {"]]>", "\x01", "&nope", "&#0;"}) {
        SCOPED_TRACE(Bad);
        const std::string BadFile =
            Write("badtext.xml", "<r><i><id>1</id><junk>" + Filler + Bad + Filler +
                                     "</junk></i><i><id>2</id><junk>j</junk></i></r>");
        EXPECT_NE(ReadColumns(BadFile, "<r>|<i>", 64, {-1, NotRead}).Error, "");
    }
}

namespace {

/// A kind of text the parser is not given whole, written around Passed: in a record's child no
/// column reads, between records, a CDATA section, a comment, a processing instruction, an
/// attribute value no column reads.
struct TPassedKind {
    const char* Name;
    std::string (*Around)(const std::string& Passed);
};

/// A fault after it, on the line the passed text ends on. Marker is where the message places
/// it; for a fault the scan finds itself (Shift characters on), where else the parser's place is
/// (the parser's own column after a CDATA section is off by two).
struct TLateFault {
    const char* Name;
    std::string Text;
    std::string Marker;
    bool ScanFinds = false;
    size_t Shift = 0;
};

void PrintTo(const TPassedKind& Kind, std::ostream* Out) {
    *Out << Kind.Name;
}
void PrintTo(const TLateFault& Fault, std::ostream* Out) {
    *Out << Fault.Name;
}

const std::vector<TPassedKind>& PassedKinds() {
    static const std::vector<TPassedKind> Kinds = {
        {"unread_child_text",
         [](const std::string& P) { return "<i><id>1</id><junk>" + P + "</junk></i>"; }},
        {"text_between_records", [](const std::string& P) { return "<i><id>1</id></i>" + P; }},
        {"unread_cdata",
         [](const std::string& P) {
             return "<i><id>1</id><junk><![CDATA[" + P + "]]></junk></i>";
         }},
        {"comment", [](const std::string& P) { return "<i><id>1</id><!--" + P + "--></i>"; }},
        {"instruction", [](const std::string& P) { return "<i><id>1</id><?pi " + P + "?></i>"; }},
        {"unread_attribute",
         [](const std::string& P) { return "<i note=\"" + P + "\"><id>1</id></i>"; }},
    };
    return Kinds;
}

const std::vector<TLateFault>& LateFaults() {
    static const std::vector<TLateFault> Faults = {
        // The parser's own: a tag that closes another, the line of the one it should close named.
        {"end_tag_of_another", "<i><id>2</id><v>x</w></i>", "</w>"},
        {"undeclared_entity", "<i><id>2</id><v>x&nope;</v></i>", "&nope;"},
        // The scan's own: a name past the longest, a passed text holding what XML cannot.
        {"long_name", "<i><id>2</id><" + std::string(4100, 'n') + "/></i>", "<nnn", true, 4001},
        {"control_in_passed_text",
         "<i><id>2</id><junk>" + std::string(5000, 'c') + "\x01</junk></i>", "\x01", true},
    };
    return Faults;
}

/// " at line L, column C" read back from a message; {0, 0} when it names none.
std::pair<uint64_t, uint64_t> PlaceNamed(const std::string& Message) {
    const size_t At = Message.rfind(" at line ");
    if (At == std::string::npos)
        return {0, 0};
    uint64_t Line = 0, Column = 0;
    if (std::sscanf(Message.c_str() + At, " at line %lu, column %lu", &Line, &Column) < 1)
        return {0, 0};
    return {Line, Column};
}

/// The fault a streamed read of the records "i" under "r" meets in pieces of Piece, the columns
/// other than "id" unread.
std::string FaultOfRead(const std::string& Text, size_t Piece) {
    XmlPushParser Parser;
    Parser.StartRecords({}, "i");
    Parser.LongAttributes(XmlPushParser::Keep::Named, {"id"});
    Parser.LongTexts({"id"});
    for (size_t At = 0; At < Text.size(); At += Piece) {
        const size_t Size = std::min(Piece, Text.size() - At);
        if (!Parser.FeedFile(Text.data() + At, Size, At + Size == Text.size()))
            return Parser.Error();
        Parser.DropRecords();
    }
    return Parser.Error();
}

class XmlFaultPlaceTest : public ::testing::TestWithParam<std::tuple<TPassedKind, TLateFault>> {};

} // namespace

/// Issue: past text the parser is not given (a long unread text, CDATA section, comment,
/// instruction or attribute value), its line and column counted only what it was given, and the
/// scan's own faults named no place. Each fault is now placed where a read that passes nothing
/// over places it, on the line the file has it.
TEST_P(XmlFaultPlaceTest, AFaultAfterPassedTextNamesItsLineAndColumnInTheFile) {
    const auto& [Kind, Fault] = GetParam();
    // Lines of several characters of two bytes each, the last one going on to the fault.
    std::string Passed;
    for (int Line = 0; Line < 300; ++Line)
        Passed += "text \xC3\xA9t\xC3\xA9 " + std::to_string(Line) + " of the passed part\n";
    Passed += "its last line \xE4\xB8\xAD";
    const std::string Text = "<?xml version=\"1.0\"?>\n<r>\n<i><id>0</id></i>\n" +
                             Kind.Around(Passed) + Fault.Text + "\n</r>\n";
    const size_t Marker = Text.find(Fault.Marker, Text.find("its last line"));
    ASSERT_NE(Marker, std::string::npos);
    const uint64_t MarkerLine = 1 + std::count(Text.begin(), Text.begin() + Marker, '\n');
    const size_t LineStart = Text.rfind('\n', Marker) + 1;
    const uint64_t MarkerColumn =
        1 + Fault.Shift +
        std::count_if(Text.begin() + LineStart, Text.begin() + Marker,
                      [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; });

    const std::string Whole = [&] {
        THeldValues NothingPassed(size_t{1} << 30);
        return FaultOfRead(Text, Text.size());
    }();
    ASSERT_EQ(PlaceNamed(Whole).first, MarkerLine) << Whole;
    const auto Expected =
        Fault.ScanFinds ? std::make_pair(MarkerLine, MarkerColumn) : PlaceNamed(Whole);
    THeldValues Held(100);
    for (const size_t Piece : {size_t{7}, size_t{4099}, Text.size()}) {
        SCOPED_TRACE("piece " + std::to_string(Piece));
        const std::string Message = FaultOfRead(Text, Piece);
        EXPECT_EQ(PlaceNamed(Message), Expected) << Message << "\nwhole: " << Whole;
        // A message of the parser's own that names the line of another element names its own.
        if (Whole.find("mismatch") != std::string::npos)
            EXPECT_EQ(Message, Whole);
    }
}

INSTANTIATE_TEST_SUITE_P(PassedKindsAndFaults, XmlFaultPlaceTest,
                         ::testing::Combine(::testing::ValuesIn(PassedKinds()),
                                            ::testing::ValuesIn(LateFaults())),
                         [](const ::testing::TestParamInfo<XmlFaultPlaceTest::ParamType>& Info) {
                             return std::string(std::get<0>(Info.param).Name) + "_" +
                                    std::get<1>(Info.param).Name;
                         });

TEST_F(XmlStreamTest, ADataItemThatNeedsTheTreePastTheStreamingSizeIsRefusedUnbuilt) {
    // Past the tree's limit a data item that names no record element, or whose records are not
    // there, would have the whole tree built (up to some 30 times the file): it is refused naming
    // the file and the limit, and the tree is not built.
    const std::string File =
        Write("rows.xml", "<?xml version=\"1.0\"?>\n<ROWS><ROW><ID>1</ID><NAME>a</NAME></ROW>"
                          "<ROW><ID>2</ID><NAME>b</NAME></ROW></ROWS>\n");
    struct TCase {
        std::string Path, Says;
        /// Whether the refusal is the tree's limit; a path through an element the file gives
        /// twice (ROW) is refused as such, before any tree too.
        bool NamesLimit = true;
    };
    for (const TCase& Case :
         {TCase{"<ROWS>", "names no record element"}, TCase{"<ROWS>|<MISSING>", "finds no record"},
          TCase{"<ROWS>|<ROW>|<MISSING>",
                "The element ROW on the path to the records occurs more "
                "than once in one element",
                false}}) {
        SCOPED_TRACE(Case.Path);
        TXmlReaderStreamStreamAll Streamed(16);
        struct TTreeLimit {
            TTreeLimit() { TXmlReader::SetTreeLimit(64); }
            ~TTreeLimit() { TXmlReader::SetTreeLimit(TXmlReader::DefaultTreeLimit); }
        } Limit;
        TXmlReader Reader;
        Reader.SetFileName(File);
        // A path through an element given twice is no path without records (a set's file
        // would fall back to another): it is refused when opened.
        EXPECT_EQ(Reader.SetDataItemPath(Case.Path), !Case.NamesLimit);
        try {
            Reader.Open();
            ADD_FAILURE() << "opened";
        } catch (const EKestrova& Error) {
            const std::string Text = Error.what();
            EXPECT_NE(Text.find(Case.Says), std::string::npos) << Text;
            EXPECT_NE(Text.find(File), std::string::npos) << Text;
            if (Case.NamesLimit)
                EXPECT_NE(Text.find("up to which a document is read whole"), std::string::npos)
                    << Text;
        }
    }
    // Within the limit the tree is read as before.
    TXmlReader Reader;
    Reader.SetFileName(File);
    Reader.SetDataItemPath("<ROWS>|<ROW>");
    Reader.Open();
    EXPECT_EQ(Reader.GetColumnCount(), 2);
}

namespace {

/// Every path the tree's structure view leads to from the root, with the names listed under each,
/// found by the view itself: a path joins the list as the file gains an element.
std::vector<std::pair<std::string, std::vector<std::string>>> StructureOf(const std::string& File) {
    std::vector<std::pair<std::string, std::vector<std::string>>> Found;
    TXmlReader Reader;
    Reader.SetFileName(File);
    std::vector<std::string> Paths{"<" + Reader.ReadRootElementName() + ">"};
    for (size_t Index = 0; Index < Paths.size() && Index < 64; ++Index) {
        TXmlDocCache::Clear();
        Reader.SetDataItemPath(Paths[Index]);
        const std::vector<std::string> Names = Reader.LoadStructure();
        for (const std::string& Name : Names)
            Paths.push_back(Paths[Index] + "|<" + Name + ">");
        Found.emplace_back(Paths[Index], Names);
    }
    // A path to no element lists nothing.
    Found.emplace_back(Paths.front() + "|<NOWHERE>", std::vector<std::string>());
    return Found;
}

} // namespace

TEST_F(XmlStreamTest, TheStructurePastTheTreesLimitIsTheTreesReadAsTheFileStreams) {
    // The structure view of a file past the tree's limit lists the names the tree lists, read as
    // the file streams by in pieces of any size; a second element of a path's name is passed
    // over as the tree passes it over (the view looks at the first).
    const std::string Varied = Write("varied.xml", VariedDocument(12));
    const std::string Twice =
        Write("twice.xml", "<R><A><B><x/></B><B><y/></B></A><A><C/></A>text<!-- c --><D/></R>");
    for (const std::string& File : {Varied, Twice}) {
        const auto Expected = StructureOf(File);
        ASSERT_GT(Expected.size(), 3u);
        for (const size_t Piece : {size_t{1}, size_t{7}, size_t{4096}}) {
            SCOPED_TRACE(File + " in pieces of " + std::to_string(Piece));
            TXmlReader::SetStreamLimits(TXmlReader::DefaultStreamThreshold, Piece);
            TXmlReader::SetTreeLimit(16);
            for (const auto& [Path, Names] : Expected) {
                TXmlDocCache::Clear();
                TXmlReader Reader;
                Reader.SetFileName(File);
                Reader.SetDataItemPath(Path);
                EXPECT_EQ(Reader.LoadStructure(), Names) << Path;
                // Nothing was built to list them.
                EXPECT_EQ(TXmlDocCache::Count(), 0u) << Path;
            }
            TXmlReader::SetTreeLimit(TXmlReader::DefaultTreeLimit);
            TXmlReader::SetStreamLimits(TXmlReader::DefaultStreamThreshold,
                                        TXmlReader::DefaultStreamPiece);
        }
    }
}

TEST_F(XmlStreamTest, TheStructureOfAFileFarPastTheTreesLimitIsListedInLittleMemory) {
    // 24 MB under one container with 8 MB of room: the tree would take many times the file.
    std::string Text = "<?xml version=\"1.0\"?>\n<doc><head/><records>\n";
    while (Text.size() < (24u << 20))
        Text += "  <record id=\"7\"><name>Customer</name><amount>12.50</amount></record>\n";
    Text += "<other/></records></doc>\n";
    const std::string File = Write("big.xml", Text);
    Text = std::string();
    EXPECT_EQ(testsupport::RunInChildWithRoom(
                  8u << 20,
                  [&] {
                      TXmlReader Reader;
                      Reader.SetFileName(File);
                      Reader.SetDataItemPath("<doc>|<records>");
                      return Reader.LoadStructure() == std::vector<std::string>{"record", "other"}
                                 ? 0
                                 : 3;
                  }),
              0);
}

TEST_F(XmlStreamTest, CommentsAndInstructionsGiveNoColumnNorValueAtAnySublevel) {
    // Each mark at every place of a record reads as the same file without it, by the tree and
    // streamed in small pieces, at each sublevel; the text on both sides of it is one value.
    const std::string Plain =
        "<DATA><ROW a=\"1\"><ID>1</ID><NAME>ab</NAME><ADDR><CITY>X</CITY>"
        "<ZIP>9</ZIP></ADDR></ROW><ROW><ID>2</ID><NAME>cd</NAME></ROW></DATA>";
    const std::vector<std::pair<const char*, std::string>> Marks = {
        {"comment", "<!--c-->"}, {"instruction", "<?pi x?>"}, {"two", "<!-- c --><?pi?>"}};
    // Places in Plain a mark is put: before a child, inside a leaf's text, in a nested record
    // part, first and last in a record.
    const std::vector<std::pair<const char*, std::string>> Places = {
        {"between children", "<NAME>ab"},
        {"inside a text", "b</NAME>"},
        {"nested", "<ZIP>"},
        {"first in a record", "<ID>1"},
        {"last in a record", "</ROW><ROW>"}};
    const std::string PlainFile = Write("plain.xml", Plain);
    for (const auto& [MarkName, Mark] : Marks)
        for (const auto& [PlaceName, Place] : Places) {
            SCOPED_TRACE(std::string(MarkName) + ", " + PlaceName);
            std::string Text = Plain;
            const size_t At = Text.find(Place);
            ASSERT_NE(At, std::string::npos);
            // Inside a text the mark goes after its first letter.
            Text.insert(Place == "b</NAME>" ? At + 1 : At, Mark);
            const std::string File = Write("marked.xml", Text);
            for (const int Sublevel : {1, 2, 3}) {
                SCOPED_TRACE("sublevel " + std::to_string(Sublevel));
                const TReadOutcome Expected = ReadOnce(PlainFile, "<DATA>|<ROW>", Sublevel, "");
                ASSERT_EQ(Expected.Error, "");
                const TReadOutcome Tree = ReadOnce(File, "<DATA>|<ROW>", Sublevel, "");
                EXPECT_EQ(Tree.Error, "");
                EXPECT_EQ(Tree.Read, Expected.Read);
                for (const size_t Piece : {size_t{3}, TXmlReader::DefaultStreamPiece}) {
                    TXmlReaderStreamStreamAll Stream(Piece);
                    const TReadOutcome Streamed = ReadOnce(File, "<DATA>|<ROW>", Sublevel, "");
                    EXPECT_TRUE(Streamed.Streamed);
                    EXPECT_EQ(Streamed.Error, "");
                    EXPECT_EQ(Streamed.Read, Expected.Read);
                }
            }
        }
}
