// Guards the XML source: record paths, columns and values at each sublevel, record-on rows and
// their count, documents in UTF-16 and ISO-8859-2, the root element's name, files that are not
// XML, the preview cut and the document cache. Expected rows come from python's xml.etree reading
// the same files (tests/data/xml/expected_rows.py).
#include "files/xml/UXmlReader.h"

#include "files/xml/UXmlDocCache.h"
#include "files/xml/UXmlUtil.h"
#include "core/records/UDataReader.h"
#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"
#include "tests/files/TextFixtures.h"
#include "tests/files/XmlFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using xmlfixtures::ReadXml;
using xmlfixtures::TRows;
using xmlfixtures::TXmlRead;
using Cols = std::vector<std::string>;

std::string XmlReaderFixture(const std::string& Name) {
    return std::string(KESTROVA_TEST_DATA) + "/xml/" + Name;
}

/// The items of the documented example: attributes, a nested list, a record without it.
const char* const Items = "<?xml version=\"1.0\"?>\n"
                          "<root>\n"
                          "  <item id=\"7\"><name>Ann</name><tags><t>a</t><t>b</t></tags></item>\n"
                          "  <item id=\"8\"><name>Bob</name></item>\n"
                          "</root>\n";

class XmlReaderTest : public ::testing::Test {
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

TEST_F(XmlReaderTest, ItemsReadIntoTheDocumentedRowsAtEachSublevel) {
    const std::string File = Write("items.xml", Items);
    struct Case {
        int Sublevel;
        std::string RecordOn;
        Cols Columns;
        TRows Rows;
    };
    const std::vector<Case> Cases = {
        {1,
         "",
         {"name", "tags", "id"},
         {{"Ann", "<tags><t>a</t><t>b</t></tags>", "7"}, {"Bob", "", "8"}}},
        // The second t of one record gives its element text, not its text.
        {2, "", {"name", "tags/t", "id"}, {{"Ann", "<t>b</t>", "7"}, {"Bob", "", "8"}}},
        {3, "", {"name/name", "t", "id"}, {{"Ann", "<t>b</t>", "7"}, {"Bob", "", "8"}}},
        // One row per t, and one for the record without any.
        {1,
         "tags/t",
         {"name", "tags", "id", "tags/t"},
         {{"Ann", "<tags><t>a</t><t>b</t></tags>", "7", "a"},
          {"Ann", "<tags><t>a</t><t>b</t></tags>", "7", "b"},
          {"Bob", "", "8", ""}}},
    };
    std::vector<xmlfixtures::TXmlCase> Checks;
    for (const Case& Item : Cases) {
        SCOPED_TRACE("sublevel " + std::to_string(Item.Sublevel) + " record-on " + Item.RecordOn);
        const auto Read = ReadXml(File, "<root>|<item>", Item.Sublevel, Item.RecordOn);
        EXPECT_EQ(Read.Columns, Item.Columns);
        EXPECT_EQ(Read.Rows, Item.Rows);
        EXPECT_EQ(Read.Count, static_cast<int64_t>(Item.Rows.size()));
        Checks.push_back({File, "<root>|<item>", Item.Sublevel, Item.RecordOn});
    }
    // The root element alone is one row of its children.
    const auto Whole = ReadXml(File, "<root>");
    EXPECT_EQ(Whole.Columns, (Cols{"item"}));
    EXPECT_EQ(Whole.Rows, (TRows{{"<item id=\"8\"><name>Bob</name></item>"}}));
    Checks.push_back({File, "<root>"});
    xmlfixtures::ExpectSameAsPython(Checks);
}

TEST_F(XmlReaderTest, FixturesReadIntoTheRowsPythonReads) {
    // The shop fixture as it is, in UTF-16 and in ISO-8859-2, each declaring its encoding.
    const std::string Utf8Text = ReadFile(XmlReaderFixture("orders.xml"));
    std::string Utf16Text = Utf8Text;
    Utf16Text.replace(Utf16Text.find("UTF-8"), 5, "UTF-16");
    std::string LatinText = Utf8Text;
    LatinText.replace(LatinText.find("UTF-8"), 5, "ISO-8859-2");
    // Greek has no place in ISO-8859-2.
    LatinText.replace(LatinText.find("\xE1\xBC\x88\xCE\xB8\xCE\xB7\xCE\xBD\xE1\xBE\xB6"), 12,
                      "\xC5\x81\xC3\xB3"
                      "d\xC5\xBA");
    const std::vector<std::pair<std::string, std::string>> Files = {
        {"UTF-8", XmlReaderFixture("orders.xml")},
        {"UTF-16", Write("orders16.xml", textfixtures::IconvFromUtf8(Dir, Utf16Text, "UTF-16"))},
        {"ISO-8859-2",
         Write("orders-latin2.xml", textfixtures::IconvFromUtf8(Dir, LatinText, "ISO-8859-2"))},
    };
    struct Case {
        const char* Path;
        int Sublevel;
        const char* RecordOn;
    };
    const Case Cases[] = {
        {"<shop>|<orders>|<order>", 1, ""},
        {"<shop>|<orders>|<order>", 2, ""},
        {"<shop>|<orders>|<order>", 3, ""},
        {"<shop>|<orders>|<order>", 1, "lines/line"},
        {"<shop>|<orders>|<order>", 2, "lines/line"},
        {"<shop>|<orders>|<order>", 0, ""},
        {"<shop>", 1, ""},
        {"<shop>", 2, ""},
        {"<shop>|<orders>", 2, ""},
        {"<shop>|<orders>|<line>", 1, ""},
    };
    std::vector<xmlfixtures::TXmlCase> Checks;
    for (const auto& [Encoding, File] : Files)
        for (const Case& Item : Cases)
            Checks.push_back({File, Item.Path, Item.Sublevel, Item.RecordOn});
    xmlfixtures::ExpectSameAsPython(Checks);
    // Spot checks of what the comparison covers: decoded text, CDATA as text, namespaces as
    // written, and an entity of the DOCTYPE expanded.
    const auto Latin = ReadXml(Files[2].second, "<shop>|<orders>|<order>");
    ASSERT_GE(Latin.Rows.size(), 2u);
    EXPECT_EQ(Latin.Rows[0][0], "Zo\xC3\xAB & \xC5\x81ukasz");
    EXPECT_EQ(Latin.Rows[1][0], "\xC5\x81\xC3\xB3"
                                "d\xC5\xBA");
    EXPECT_EQ(Latin.Rows[0][1], "a < b && c > d");
    EXPECT_EQ(Latin.Columns[7], "x:priority");
    const auto Entity =
        ReadXml(Write("entity.xml", "<!DOCTYPE r [<!ENTITY e \"boom\">]><r><i>&e;</i><i>x</i></r>"),
                "<r>|<i>");
    EXPECT_EQ(Entity.Rows, (TRows{{"boom"}, {"x"}}));
}

TEST_F(XmlReaderTest, RecordOnRowsAreCountedForEveryRecordAndLaterSiblingsAreRead) {
    // The first record has one line, the second three: every line is a row, and the total after
    // the lines is read for each of them.
    const std::string File =
        Write("lines.xml", "<r><o><n>1</n><line>a</line><total>5</total></o>"
                           "<o><n>2</n><line>b</line><line>c</line><line>d</line><total>6</total>"
                           "</o><o><n>3</n><total>7</total></o></r>");
    const auto Read = ReadXml(File, "<r>|<o>", 1, "line");
    EXPECT_EQ(Read.Columns, (Cols{"n", "total", "line"}));
    EXPECT_EQ(
        Read.Rows,
        (TRows{
            {"1", "5", "a"}, {"2", "6", "b"}, {"2", "6", "c"}, {"2", "6", "d"}, {"3", "7", ""}}));
    EXPECT_EQ(Read.Count, 5);
    xmlfixtures::ExpectSameAsPython({{File, "<r>|<o>", 1, "line"}});
    // Positioning goes to the row of that index, across records.
    TXmlReader Reader;
    Reader.SetFileName(File);
    ASSERT_TRUE(Reader.SetDataItemPath("<r>|<o>"));
    Reader.SetRecordOn("line");
    Reader.Open();
    Reader.GotoIndex(3);
    ASSERT_TRUE(Reader.HasNext());
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(2), "d");
    EXPECT_EQ(Reader.GetRecordIndex(), 4);
}

TEST_F(XmlReaderTest, PathsThatMatchNothing) {
    const std::string File = Write("items.xml", Items);
    TXmlReader Reader;
    Reader.SetFileName(File);
    EXPECT_TRUE(Reader.SetDataItemPath("<root>|<item>"));
    // No such records: the container is read as one row.
    EXPECT_FALSE(Reader.SetDataItemPath("<root>|<thing>"));
    Reader.Open();
    EXPECT_EQ(Reader.GetRecordCount(), 1);
    // A middle part that names no element leads nowhere.
    EXPECT_FALSE(Reader.SetDataItemPath("<root>|<nothing>|<item>"));
    try {
        Reader.Open();
        ADD_FAILURE() << "opened";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()), "The data item \"<root>|<nothing>|<item>\" leads to "
                                             "no element in the file " +
                                                 File);
    }
    // The structure under a path: element names once, no text or comment nodes.
    Reader.SetDataItemPath("<root>|<item>");
    EXPECT_EQ(Reader.LoadStructure(), (Cols{"name", "tags"}));
    Reader.SetDataItemPath("<root>");
    EXPECT_EQ(Reader.LoadStructure(), (Cols{"item"}));
}

// A record whose children alone make more columns than a record may have is refused with the
// reader's own words as the parse meets it: the refused document is not kept. Children of one
// name in any letter case are one column; children with child elements of their own may share
// columns at deeper sublevels, records after the tenth give no columns, and elements outside
// the records are no record's: none of these is refused for its width.
TEST_F(XmlReaderTest, RecordsPastTheColumnLimitAreRefusedAsTheirChildrenAreParsed) {
    const int Limit = MaxRecordColumnCount;
    // Past the limit even if one child is the record-on path, which may be set after the read.
    const int Over = Limit + 2;
    // Count children of distinct names, each as Child(Index) writes it.
    const auto Children = [](int Count, const auto& Child) {
        std::string Out;
        for (int Index = 0; Index < Count; ++Index)
            Out += Child(Index);
        return Out;
    };
    const auto Leaf = [](int Index) {
        const std::string Name = "c" + std::to_string(Index);
        return "<" + Name + ">1</" + Name + ">";
    };
    const auto Wrapping = [](int Index) {
        const std::string Name = "w" + std::to_string(Index);
        return "<" + Name + "><g>1</g></" + Name + ">";
    };
    const auto Attribute = [](int Index) { return " a" + std::to_string(Index) + "=\"1\""; };
    const std::string Narrow = "<r><c0>1</c0></r>";
    std::string TenNarrow;
    for (int Index = 0; Index < 10; ++Index)
        TenNarrow += Narrow;
    struct Case {
        const char* What;
        std::string Bytes;
        std::string Path;
        int Sublevel;
        int Columns; // -1: refused for its width
    };
    const std::vector<Case> Cases = {
        {"as many children as the limit",
         "<rows>" + Narrow + "<r>" + Children(Limit, Leaf) + "</r></rows>", "<rows>|<r>", 1, Limit},
        {"one child more", "<rows><r>" + Children(Limit + 1, Leaf) + "</r></rows>", "<rows>|<r>", 1,
         -1},
        {"two children more, in the tenth record",
         "<rows>" + TenNarrow.substr(0, 9 * Narrow.size()) + "<r>" + Children(Over, Leaf) +
             "</r></rows>",
         "<rows>|<r>", 2, -1},
        {"two children more, a fault later in the file",
         "<rows><r>" + Children(Over, Leaf) + "</r><r><unclosed></r></rows>", "<rows>|<r>", 1, -1},
        {"two children more, below a container",
         "<top><other/><box><r>" + Children(Over, Leaf) + "</r></box></top>", "<top>|<box>|<r>", 1,
         -1},
        {"one name more in another letter case",
         "<rows><r>" + Children(Limit, Leaf) + "<C0>2</C0></r></rows>", "<rows>|<r>", 1, Limit},
        // Every record is watched, not only those the columns are found in.
        {"two children more, in the eleventh record",
         "<rows>" + TenNarrow + "<r>" + Children(Over, Leaf) + "</r></rows>", "<rows>|<r>", 1, -1},
        {"as many attributes as the limit", "<rows><r" + Children(Limit, Attribute) + "/></rows>",
         "<rows>|<r>", 1, Limit},
        // Refused before the parser is given the tag: it checks each attribute against the others.
        {"one attribute more", "<rows><r" + Children(Limit + 1, Attribute) + "/></rows>",
         "<rows>|<r>", 1, -1},
        {"one attribute more, on an element outside the records",
         "<rows><x" + Children(Limit + 1, Attribute) + "/><r><a>1</a></r></rows>", "<rows>|<r>", 1,
         -1},
        {"one attribute more, a quoted \">\" and a comment before it",
         "<!DOCTYPE rows [<!ENTITY e \"a>b\"><!-- 'x' -->]><rows><!-- <r a='1'> -->"
         "<![CDATA[<r a=\"1\">]]><r q=\"a>b\"" +
             Children(Limit, Attribute) + "/></rows>",
         "<rows>|<r>", 1, -1},
        {"two children more, outside the container",
         "<top><wide>" + Children(Over, Leaf) + "</wide><box><r><a>1</a></r></box></top>",
         "<top>|<box>|<r>", 1, 1},
        {"two children more, each sharing the column of its own child",
         "<rows><r>" + Children(Over, Wrapping) + "</r></rows>", "<rows>|<r>", 3, 1},
        // The same children at the first sublevel are a column each: refused once the columns
        // are counted.
        {"two children more, each with a child of its own",
         "<rows><r>" + Children(Over, Wrapping) + "</r></rows>", "<rows>|<r>", 1, -1},
    };
    const std::string Refusal = " have more columns than allowed: column 16385 is past 16384, "
                                "the most columns a record may have; the file is not read.";
    // Read whole, and record by record in pieces that cut the names anywhere.
    for (const size_t Piece : {size_t(0), size_t(64), TXmlReader::DefaultStreamPiece}) {
        SCOPED_TRACE("piece " + std::to_string(Piece));
        if (Piece > 0)
            TXmlReader::SetStreamLimits(0, Piece);
        for (const Case& Item : Cases) {
            SCOPED_TRACE(Item.What);
            TXmlDocCache::Clear();
            const std::string File = Write("wide.xml", Item.Bytes);
            if (Item.Columns < 0) {
                try {
                    (void)xmlfixtures::ReadXml(File, Item.Path, Item.Sublevel);
                    ADD_FAILURE() << "read";
                } catch (const EKestrova& Error) {
                    EXPECT_EQ(std::string(Error.what()), "The records of " + File + Refusal);
                }
                continue;
            }
            const TXmlRead Read = xmlfixtures::ReadXml(File, Item.Path, Item.Sublevel);
            EXPECT_EQ(Read.Columns.size(), static_cast<size_t>(Item.Columns));
        }
        TXmlReader::SetStreamLimits(TXmlReader::DefaultStreamThreshold,
                                    TXmlReader::DefaultStreamPiece);
    }
    // A record of countless elements of one name makes few columns, but each is a node held
    // until the record ends: refused as the bound is passed, in every record, read whole or not.
    // Read in a child: the heap the nodes took stays out of the tests after this one.
    std::string Many = "<rows>" + TenNarrow + TenNarrow + "<r>";
    for (size_t Index = 0; Index <= (size_t{1} << 20); ++Index)
        Many += "<e/>";
    const std::string ManyFile = Write("many.xml", Many + "</r></rows>");
    // One line: the place is the end of the element past the bound, the last one ("/>").
    const std::string Place = "line 1, column " + std::to_string(Many.size() - 1);
    Many = std::string();
    const std::string Bound = "File \"" + ManyFile +
                              "\" cannot be read. The element \"r\" number 21 at " + Place +
                              " holds more than 1048576 elements and texts, a limit of the XML "
                              "reader; the file is not read";
    for (const int64_t Threshold : {TXmlReader::DefaultStreamThreshold, int64_t{0}}) {
        SCOPED_TRACE("stream threshold " + std::to_string(Threshold));
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            int Code = 1;
            TXmlReader::SetStreamLimits(Threshold, TXmlReader::DefaultStreamPiece);
            TXmlDocCache::Clear();
            try {
                (void)xmlfixtures::ReadXml(ManyFile, "<rows>|<r>", 1);
            } catch (const EKestrova& Error) {
                Code = std::string(Error.what()) == Bound ? 0 : 2;
                if (Code != 0)
                    std::fprintf(stderr, "%s\n", Error.what());
            } catch (...) {
                Code = 3;
            }
            ::_exit(Code);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFEXITED(Status));
        EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: read, 2: another fault, 3: another exception";
    }
    // Refused as the record is parsed, its tree is not built to be counted, nor kept.
    TXmlDocCache::Clear();
    const std::string File = Write("wide.xml", "<rows><r>" + Children(Over, Leaf) + "</r></rows>");
    EXPECT_THROW((void)xmlfixtures::ReadXml(File, "<rows>|<r>"), EKestrova);
    EXPECT_EQ(TXmlDocCache::Count(), 0u);
}

TEST_F(XmlReaderTest, FilesThatAreNotXmlFailOpenWithTheirName) {
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"csv", "id,name\n1,x\n"},
        {"unclosed", "<a><b></a>"},
        {"two roots", "<a/><b/>"},
        {"text after the root", "<a/>tail"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><a/>"},
        {"invalid UTF-8", "<a>\xC3\x28</a>"},
        {"odd UTF-16", std::string("\xFF\xFE<\0a\0/\0>", 9)},
        {"zero byte", std::string("<a>x</a>\0<b/>", 13)},
    };
    for (const auto& [Name, Bytes] : Cases) {
        SCOPED_TRACE(Name);
        const std::string File = Write("bad.xml", Bytes);
        TXmlReader Reader;
        Reader.SetFileName(File);
        try {
            Reader.SetDataItemPath("<a>|<b>");
            Reader.Open();
            ADD_FAILURE() << "opened";
        } catch (const EKestrova& Error) {
            // The reason follows, with the line and column where the reading stopped.
            const std::string Message = Error.what();
            EXPECT_TRUE(Message.starts_with("File \"" + File + "\" maybe not a valid XML file. "))
                << Message;
            EXPECT_NE(Message.find(" at line 1, column "), std::string::npos) << Message;
        }
    }
}

TEST_F(XmlReaderTest, RootElementNameSkipsWhatComesBeforeIt) {
    struct Case {
        const char* Text;
        const char* Name;
    };
    const Case Cases[] = {
        {"<root a=\"1\"><x/></root>", "root"},
        {"  <?xml version=\"1.0\"?>\r\n<?xml-stylesheet href=\"s.xsl\"?>\r\n<!-- one -->"
         "<!-- two -->\r\n<!DOCTYPE shop [ <!ENTITY e \"v\"> ]>\r\n<!-- three -->\r\n<shop>",
         "shop"},
        {"<!DOCTYPE doc SYSTEM \"doc.dtd\"><doc>", "doc"},
        {"<p:data xmlns:p=\"urn:p\">", "p:data"},
        {"<empty/>", "empty"},
        {"", ""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        EXPECT_EQ(XmlRootElementNameOfText(Item.Text), Item.Name);
    }
    TXmlReader Reader;
    Reader.SetFileName(XmlReaderFixture("orders.xml"));
    EXPECT_EQ(Reader.ReadRootElementName(), "shop");
    const std::string Utf16 = Write(
        "utf16.xml", textfixtures::IconvFromUtf8(
                         Dir, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<list/>", "UTF-16"));
    Reader.SetFileName(Utf16);
    EXPECT_EQ(Reader.ReadRootElementName(), "list");
}

TEST_F(XmlReaderTest, PreviewCutsElementTextsAfterSixtyCharacters) {
    std::string Text = "<r><o><n>1</n><list>";
    for (int Index = 0; Index < 20; ++Index)
        Text += "<v>" + std::to_string(Index) + "</v>";
    Text += "</list></o></r>";
    const std::string File = Write("long.xml", Text);
    TXmlReader Reader;
    Reader.SetFileName(File);
    ASSERT_TRUE(Reader.SetDataItemPath("<r>|<o>"));
    Reader.OpenPreview();
    // The preview shows the first row's values straight after opening; the cut falls at the first
    // item boundary past 60 characters.
    EXPECT_EQ(Reader.GetValue(1),
              "<list><v>0</v><v>1</v><v>2</v><v>3</v><v>4</v><v>5</v><v>6</v></list>");
    EXPECT_EQ(Reader.RecordOnCandidates(), (Cols{"", "list"}));
    Reader.Open();
    Reader.GotoIndex(0);
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(1).size(), 6u + 10 * 8 + 10 * 9 + 7u);
}

TEST_F(XmlReaderTest, DocumentCacheKeepsTwentyOneFilesAndNoticesEveryChange) {
    std::vector<std::string> Files;
    for (int Index = 0; Index < 22; ++Index)
        Files.push_back(Write("f" + std::to_string(Index) + ".xml",
                              "<r><i>" + std::to_string(Index) + "</i></r>"));
    const int64_t Start = TXmlDocCache::DocumentsMade();
    for (const std::string& File : Files)
        ASSERT_NE(TXmlDocCache::GetDocument(File), nullptr);
    EXPECT_EQ(TXmlDocCache::Count(), 21u);
    EXPECT_EQ(TXmlDocCache::DocumentsMade() - Start, 22);
    ASSERT_NE(TXmlDocCache::GetDocument(Files[21]), nullptr); // still cached
    EXPECT_EQ(TXmlDocCache::DocumentsMade() - Start, 22);
    ASSERT_NE(TXmlDocCache::GetDocument(Files[0]), nullptr); // evicted: parsed again
    EXPECT_EQ(TXmlDocCache::DocumentsMade() - Start, 23);

    // A rewrite of the same size within the same second is noticed, and the file then reads as a
    // first read does (whitespace between elements is no text).
    const std::string File = Write("same.xml", "<r>\n  <i>1</i>\n</r>");
    EXPECT_EQ(ReadXml(File, "<r>|<i>").Rows, (TRows{{"1"}}));
    struct stat Before {};
    ASSERT_EQ(::stat(File.c_str(), &Before), 0);
    WriteFile(File, "<r>\n  <i>2</i>\n</r>");
    timespec Times[2] = {Before.st_atim, Before.st_mtim};
    Times[1].tv_nsec = (Before.st_mtim.tv_nsec + 1000) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), Times, 0), 0);
    const auto Again = ReadXml(File, "<r>|<i>");
    EXPECT_EQ(Again.Columns, (Cols{"i"}));
    EXPECT_EQ(Again.Rows, (TRows{{"2"}}));

    // A reader keeps its document while the cache lets it go.
    TXmlReader Reader;
    Reader.SetFileName(File);
    ASSERT_TRUE(Reader.SetDataItemPath("<r>|<i>"));
    Reader.Open();
    TXmlDocCache::Clear();
    Reader.GotoIndex(0);
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(0), "2");
}
