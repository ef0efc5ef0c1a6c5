// Guards the views of the triple table and the RDF source over them: the statement view, the
// relational view (one record per subject, a column per predicate, pivoted as read, with bound
// class texts), column titles and aliases, streamed reading of large
// files, the format of a file, and the cache of loaded files.
#include "files/rdf/URdfFileStruct.h"

#include "files/rdf/URdfDataModeStrategy.h"
#include "files/rdf/URdfFileStructCache.h"
#include "files/rdf/URdfReader.h"
#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

namespace {

const char* const SmallSet =
    "<http://e.org/s1> <http://e.org/name> \"A\" .\n"
    "<http://e.org/s1> <http://e.org/age> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
    "<http://e.org/s1> <http://e.org/age> \"one\" .\n"
    "<http://e.org/s2> <http://e.org/name> \"B\" .\n"
    "<http://e.org/s2> <http://e.org/name> \"B2\" .\n"
    "<http://e.org/s2> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e.org/Person> .\n"
    "<http://e.org/s3> <http://e.org/name> \"C\" .\n";

/// Every record of the struct's current view.
TRows ReadView(TRdfFileStruct& Struct) {
    TRows Rows;
    Struct.Open();
    while (Struct.HasNext()) {
        Rows.emplace_back();
        Struct.FillValues(Rows.back());
        Struct.MoveNext();
    }
    Struct.Close();
    return Rows;
}

/// Every record of the reader: its column names first.
TRows ReadAll(TRdfReader& Reader) {
    TRows Rows(1);
    for (int Column = 0; Column < Reader.GetColumnCount(); ++Column)
        Rows[0].push_back(Reader.GetColumnName(Column));
    while (Reader.HasNext()) {
        Reader.Next();
        Rows.emplace_back();
        for (int Column = 0; Column < Reader.GetColumnCount(); ++Column)
            Rows.back().push_back(Reader.GetValue(Column));
    }
    return Rows;
}

class RdfViewsTest : public ::testing::Test {
protected:
    void SetUp() override { TRdfFileStructCache::Clear(); }
    void TearDown() override { TRdfFileStructCache::Clear(); }

    std::string Write(const std::string& Name, const std::string& Text) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        return File;
    }

    TempDir Dir;
};

} // namespace

TEST_F(RdfViewsTest, StatementViewHasThreeColumnsOrFourForNQuads) {
    TRdfFileStruct Struct;
    Struct.LoadFile(Write("s.nt", SmallSet));
    Struct.SetDataMode("S-P-O");
    EXPECT_EQ(Struct.GetColumns(), (std::vector<std::string>{"subject", "predicate", "object"}));
    EXPECT_EQ(Struct.GetRecordCount(), 7);
    Struct.OpenPage(2);
    EXPECT_EQ(Struct.GetPageRows(), (TRows{{"http://e.org/s1", "http://e.org/name", "A"},
                                           {"http://e.org/s1", "http://e.org/age", "1"}}));

    TRdfFileStruct Quads;
    Quads.LoadFile(Write("q.nq", "<http://e/s> <http://e/p> \"v\" <http://e/g> .\n"));
    Quads.SetDataMode("S-P-O");
    EXPECT_EQ(Quads.GetColumns(),
              (std::vector<std::string>{"subject", "predicate", "object", "graph_name"}));
    EXPECT_EQ(ReadView(Quads), (TRows{{"http://e/s", "http://e/p", "v", "http://e/g"}}));
}

TEST_F(RdfViewsTest, RelationalViewGivesOneRecordPerSubjectAndAColumnPerPredicate) {
    TRdfFileStruct Struct;
    Struct.LoadFile(Write("s.nt", SmallSet));
    Struct.SetDataMode("Relational");
    Struct.SetRdfClass("");
    const std::string Type = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    // In the order of the IRIs, whatever the order of the statements.
    EXPECT_EQ(Struct.GetColumns(),
              (std::vector<std::string>{"subject", "http://e.org/age", "http://e.org/name", Type}));
    EXPECT_EQ(Struct.GetColumnTitles(),
              (std::vector<std::string>{"subject", "age", "name", "type"}));
    EXPECT_EQ(Struct.GetRecordCount(), 3);
    // The age typed as an integer and the untyped age are values of one column.
    EXPECT_EQ(ReadView(Struct), (TRows{{"http://e.org/s1", "1,one", "A", ""},
                                       {"http://e.org/s2", "", "B,B2", "http://e.org/Person"},
                                       {"http://e.org/s3", "", "C", ""}}));
    Struct.OpenPage(1);
    EXPECT_EQ(Struct.GetPageRows(), (TRows{{"http://e.org/s1", "1,one", "A", ""}}));

    Struct.SetRdfClass("http://e.org/Person");
    EXPECT_EQ(Struct.GetColumns(),
              (std::vector<std::string>{"subject", "http://e.org/name", Type}));
    EXPECT_EQ(Struct.GetRecordCount(), 1);
    EXPECT_EQ(ReadView(Struct), (TRows{{"http://e.org/s2", "B,B2", "http://e.org/Person"}}));

    Struct.SetRdfClass("http://e.org/Nothing");
    EXPECT_EQ(Struct.GetRecordCount(), 0);
    EXPECT_EQ(ReadView(Struct), TRows{});
}

TEST_F(RdfViewsTest, RelationalViewTakesAnyNumberOfPredicates) {
    // Past the engine's 64 tables of a join and its 2,000 result columns.
    for (const int Predicates : {100, 2500}) {
        SCOPED_TRACE(Predicates);
        std::string Text;
        for (int Index = 0; Index < Predicates; ++Index)
            Text += "<http://e/a> <http://e/p" + std::to_string(Index) + "> \"" +
                    std::to_string(Index) + "\" .\n";
        Text += "<http://e/b> <http://e/p7> \"b7\" .\n";
        TRdfFileStruct Struct;
        Struct.LoadFile(Write("wide.nt", Text));
        Struct.SetDataMode("Relational");
        Struct.SetRdfClass("");
        ASSERT_EQ(Struct.GetColumns().size(), static_cast<size_t>(Predicates) + 1);
        const TRows Rows = ReadView(Struct);
        ASSERT_EQ(Rows.size(), 2u);
        EXPECT_EQ(Rows[0][0], "http://e/a");
        // Each value under its own predicate, the columns being in the order of the IRIs.
        const std::vector<std::string>& Columns = Struct.GetColumns();
        const auto Column = [&](int Predicate) {
            return static_cast<size_t>(std::find(Columns.begin(), Columns.end(),
                                                 "http://e/p" + std::to_string(Predicate)) -
                                       Columns.begin());
        };
        EXPECT_TRUE(std::is_sorted(Columns.begin() + 1, Columns.end()));
        EXPECT_EQ(Rows[0][Column(Predicates - 1)], std::to_string(Predicates - 1));
        EXPECT_EQ(Rows[1][Column(7)], "b7");
        EXPECT_EQ(Rows[1][Column(0)], "");
    }
}

TEST_F(RdfViewsTest, RelationalViewJoinsOnePredicateOverGraphsAndBindsQuotedTexts) {
    // A predicate in two graphs once gave a record per graph; texts with quotes broke the SQL.
    TRdfFileStruct Struct;
    Struct.LoadFile(Write("g.nq",
                          "<http://e/o'k> <http://e/it's> \"x\" <http://e/g1> .\n"
                          "<http://e/o'k> <http://e/it's> \"y\" <http://e/g2> .\n"
                          "<http://e/o'k> <http://e/kind> <http://e/O'Brien> <http://e/g1> .\n"
                          "<http://e/other> <http://e/it's> \"z\" <http://e/g1> .\n"));
    Struct.SetDataMode("Relational");
    Struct.SetRdfClass("http://e/O'Brien");
    EXPECT_EQ(Struct.GetRecordCount(), 1);
    EXPECT_EQ(Struct.GetColumnTitles(), (std::vector<std::string>{"subject", "it's", "kind"}));
    EXPECT_EQ(ReadView(Struct), (TRows{{"http://e/o'k", "x,y", "http://e/O'Brien"}}));
}

TEST_F(RdfViewsTest, RelationalViewTellsObjectsApartByKindAndGraphAndAClassIsNoLiteral) {
    // An IRI and a literal of its text, a blank node and the literal "_:b1", one statement in two
    // graphs: each was one value. A literal naming the class made its subject one of the class.
    TRdfFileStruct Struct;
    Struct.LoadFile(Write("k.nq", "<http://e/a> <http://e/p> <http://e/C> .\n"
                                  "<http://e/a> <http://e/p> \"http://e/C\" .\n"
                                  "<http://e/a> <http://e/q> _:b1 .\n"
                                  "<http://e/a> <http://e/q> \"_:b1\" .\n"
                                  "<http://e/a> <http://e/r> \"x\" <http://e/g1> .\n"
                                  "<http://e/a> <http://e/r> \"x\" <http://e/g2> .\n"
                                  "<http://e/a> <http://e/r> \"x\" <http://e/g2> .\n"
                                  "<http://e/b> <http://e/p> \"http://e/C\" .\n"));
    Struct.SetDataMode("Relational");
    Struct.SetRdfClass("");
    EXPECT_EQ(ReadView(Struct), (TRows{{"http://e/a", "http://e/C,http://e/C", "_:b1,_:b1", "x,x"},
                                       {"http://e/b", "http://e/C", "", ""}}));
    Struct.SetRdfClass("http://e/C");
    EXPECT_EQ(Struct.GetRecordCount(), 1);
    EXPECT_EQ(ReadView(Struct).size(), 1u);
}

TEST_F(RdfViewsTest, TurtleTitlesAreTheSameAsOtherSyntaxesAndAliasesAreSafeNames) {
    TRdfFileStruct Struct;
    Struct.LoadFile(Write("t.ttl", "@prefix ex: <http://example.org/> .\n"
                                   "ex:a <http://example.org/age> \"1\" ;\n"
                                   "    <http://other.org/name> \"n\" .\n"));
    Struct.SetDataMode("Relational");
    Struct.SetRdfClass("");
    // A declared prefix is no part of a title: N-Triples of the same graph declare none.
    EXPECT_EQ(Struct.GetColumnTitles(), (std::vector<std::string>{"subject", "age", "name"}));

    const struct {
        const char* Predicate;
        const char* Alias;
    } Cases[] = {{"http://e/group", "as_group"}, {"http://e/From", "as_from"},
                 {"http://e/e-mail", "e_mail"},  {"http://e/v1.2", "v1_2"},
                 {"http://e/INDEX", "as_index"}, {"ex:code", "ex_code"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(RdfColumnName(Case.Predicate), Case.Alias) << Case.Predicate;
}

TEST_F(RdfViewsTest, TitlesAreLocalNamesOrTheWholeIriWhereALocalNameIsShared) {
    // Two predicates of one local name, in any letter case, are each titled by their IRI: a
    // title made by the order they come in would move with it. So is one named like the subject
    // column, and one without a local name.
    TRdfFileStruct Struct;
    Struct.LoadFile(Write("n.nq", "<http://e/s> <http://c/NAME> \"3\" <http://e/g> .\n"
                                  "<http://e/s> <http://a/name> \"1\" <http://e/g> .\n"
                                  "<http://e/s> <http://b/name> \"2\" <http://e/g> .\n"
                                  "<http://e/s> <http://e/group> \"4\" <http://e/g> .\n"
                                  "<http://e/s> <http://e/Subject> \"6\" <http://e/g> .\n"
                                  "<http://e/s> <http://e/ns/> \"7\" <http://e/g> .\n"
                                  "<http://e/s> <http://e/e-mail> \"5\" <http://e/g> .\n"));
    Struct.SetDataMode("Relational");
    Struct.SetRdfClass("");
    EXPECT_EQ(
        Struct.GetColumnTitles(),
        (std::vector<std::string>{"subject", "http://a/name", "http://b/name", "http://c/NAME",
                                  "http://e/Subject", "e-mail", "group", "http://e/ns/"}));
}

TEST_F(RdfViewsTest, ReaderReadsStatementsOrSubjectsAndChecksItsIndex) {
    const std::string File = Write("s.nt", SmallSet);
    TRdfReader Reader;
    Reader.SetFileName(File);
    Reader.Open();
    EXPECT_EQ(Reader.GetRecordCount(), 7);
    EXPECT_FALSE(Reader.IsRecordCountEstimated());
    const TRows Statements = ReadAll(Reader);
    ASSERT_EQ(Statements.size(), 8u);
    EXPECT_EQ(Statements[0], (std::vector<std::string>{"subject", "predicate", "object"}));
    EXPECT_EQ(Statements[7],
              (std::vector<std::string>{"http://e.org/s3", "http://e.org/name", "C"}));
    Reader.GotoIndex(5);
    ASSERT_TRUE(Reader.HasNext());
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(2), "http://e.org/Person");
    try {
        Reader.GotoIndex(7);
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Index out range. Index: 7, Total: 7");
    }
    Reader.Close();

    Reader.SetDataMode("Relational");
    Reader.SetClassType("http://e.org/Person");
    Reader.Open();
    EXPECT_EQ(ReadAll(Reader), (TRows{{"subject", "name", "type"},
                                      {"http://e.org/s2", "B,B2", "http://e.org/Person"}}));
    Reader.Close();
}

TEST_F(RdfViewsTest, AContextOnTheWebIsAWarningAndEveryStatementLoads) {
    // Nothing is fetched: the terms stay names, and no statement is rejected for it.
    const std::string File =
        Write("remote.jsonld", R"({"@context": "https://context.example/people.jsonld",
                                  "@id": "http://e.org/s1", "name": "A", "age": 1})");
    TRdfReader Reader;
    Reader.SetFileName(File);
    Reader.Open();
    const TRows Rows = ReadAll(Reader);
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[1], (std::vector<std::string>{"http://e.org/s1", "name", "A"}));
    EXPECT_EQ(Rows[2], (std::vector<std::string>{"http://e.org/s1", "age", "1"}));
    // The number's datatype is left out of the statements' rows, and that is said too.
    EXPECT_EQ(Reader.GetReadNotice(),
              "Warning: in " + File +
                  ", the context \"https://context.example/people.jsonld\" is not in the file "
                  "and is not fetched; its terms stay names. Warning: in " +
                  File +
                  ", the statements are read without the datatypes and language tags of their "
                  "literals (the columns subject, predicate and object hold none of them).");
    Reader.Close();
}

TEST_F(RdfViewsTest, LargeFilesStreamStatementsAndLoadWholeForTheRelationalView) {
    std::string Text;
    for (int Index = 0; Index < 35; ++Index)
        Text += "<http://e/s" + std::to_string(Index % 7) + "> <http://e/p" +
                std::to_string(Index / 7) + "> \"" + std::to_string(Index) + "\" .\n";
    const std::string File = Write("big.nt", Text);
    TRdfFileStruct Struct(/*SmallFileLimit=*/100, /*ChunkSize=*/4);
    Struct.LoadFile(File);
    Struct.SetDataMode("S-P-O");
    ASSERT_TRUE(Struct.IsStreaming());
    EXPECT_EQ(Struct.GetRecordCount(), 35) << "the line count";
    TRows Rows = ReadView(Struct);
    ASSERT_EQ(Rows.size(), 35u) << "every statement once, chunk after chunk";
    for (int Index = 0; Index < 35; ++Index)
        EXPECT_EQ(Rows[static_cast<size_t>(Index)][2], std::to_string(Index));
    Struct.GotoIndex(9);
    ASSERT_TRUE(Struct.HasNext());
    std::vector<std::string> Values;
    Struct.FillValues(Values);
    EXPECT_EQ(Values[2], "9");

    // Every subject with every predicate, not only those of the first chunk.
    Struct.SetDataMode("Relational");
    Struct.SetRdfClass("");
    EXPECT_EQ(Struct.GetColumns().size(), 6u);
    EXPECT_EQ(Struct.GetRecordCount(), 7);
    Rows = ReadView(Struct);
    ASSERT_EQ(Rows.size(), 7u);
    EXPECT_EQ(Rows[6], (std::vector<std::string>{"http://e/s6", "6", "13", "20", "27", "34"}));
}

TEST_F(RdfViewsTest, FormatComesFromTheExtensionOrTheFirstLines) {
    const struct {
        const char* Name;
        const char* Text;
        const char* Format;
    } Cases[] = {
        {"data.ttl", "x", "turtle"},
        {"data.N3", "x", "n3"},
        {"data.json", "[]", "jsonld"},
        {"data.nq", "x", "nquads"},
        {"data.ntriples", "x", "ntriples"},
        {"data.owl", "x", "xml"},
        {"data.trig", "x", "trig"},
        {"data.html", "x", "rdfa"},
        {"data.rdf", "<?xml version=\"1.0\"?>\n@prefix a: <b> .\n", "xml"},
        {"data.txt", "# head\n@prefix ex: <http://e/> .\n", "turtle"},
        {"data.xml", "<?xml version=\"1.0\"?>\n", "xml"},
        {"data.dat", "1\n2\n3\n4\n5\n@prefix ex: <http://e/> .\n", "xml"},
        {"data.dat", "# a\n\n<http://e/s> <http://e/p> \"o\"@en .\n", "ntriples"},
        {"data.dat", "<http://e/s> <http://e/p> _:o <http://e/g> .\n", "nquads"},
        {"data.dat", "<http://e/s> a <http://e/C> .\n", "turtle"},
        {"data.dat", "PREFIX ex: <http://e/>\n", "turtle"},
        {"data.dat", "# only a comment\n", "turtle"},
        {"data.dat", "\xEF\xBB\xBF{\"@id\": \"http://e/s\"}\n", "jsonld"},
        {"data.dat", "<rdf:RDF><x", "xml"},
        {"data.dat", "<rdf:RDF>\n<rdf:Description/>\n", "xml"},
        {"data.dat", "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n",
         "xml"},
        {"data.dat", "", "xml"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(GetRdfFormat(Write(Case.Name, Case.Text)), Case.Format) << Case.Name;
    for (const char* Name : {"data.trig", "data.trix", "data.svg"}) {
        TRdfFileStruct Struct;
        try {
            Struct.LoadFile(Write(Name, "x"));
            ADD_FAILURE() << Name;
        } catch (const EKestrova& Error) {
            EXPECT_STREQ(Error.what(), "Not supported RDF format") << Name;
        }
    }
}

// One document of two statements in each syntax a file is read in.
std::string TwoStatementsIn(const std::string& Format) {
    if (Format == "turtle" || Format == "n3")
        return "@prefix ex: <http://e.org/> .\nex:s1 ex:name \"A\" .\nex:s2 ex:name \"B\" .\n";
    if (Format == "ntriples")
        return "<http://e.org/s1> <http://e.org/name> \"A\" .\n"
               "<http://e.org/s2> <http://e.org/name> \"B\" .\n";
    if (Format == "nquads")
        return "<http://e.org/s1> <http://e.org/name> \"A\" <http://e.org/g> .\n"
               "<http://e.org/s2> <http://e.org/name> \"B\" <http://e.org/g> .\n";
    if (Format == "jsonld")
        return "[\n  {\"@id\": \"http://e.org/s1\", \"http://e.org/name\": \"A\"},\n"
               "  {\"@id\": \"http://e.org/s2\", \"http://e.org/name\": \"B\"}\n]\n";
    if (Format == "xml")
        return "<?xml version=\"1.0\"?>\n"
               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
               "xmlns:ex=\"http://e.org/\">\n"
               "  <rdf:Description rdf:about=\"http://e.org/s1\"><ex:name>A</ex:name>"
               "</rdf:Description>\n"
               "  <rdf:Description rdf:about=\"http://e.org/s2\"><ex:name>B</ex:name>"
               "</rdf:Description>\n</rdf:RDF>\n";
    return {};
}

// A file of every syntax read, named without a syntax (.dat) and led by comments its syntax
// allows (short, many, one longer than a block of the syntax check) or blank lines, is read as
// the same file named by its syntax.
TEST_F(RdfViewsTest, EverySyntaxIsToldWithoutItsExtensionPastLeadingComments) {
    const std::string LongComment = "# " + std::string(66000, 'c') + "\n";
    int Walked = 0;
    std::vector<std::string> Seen;
    for (const TRdfFormatExtension& Entry : RdfFormatExtensions()) {
        const std::string Format = Entry.Format;
        if (!IsReadRdfFormat(Format) || std::find(Seen.begin(), Seen.end(), Format) != Seen.end())
            continue;
        Seen.push_back(Format);
        const std::string Body = TwoStatementsIn(Format);
        ASSERT_FALSE(Body.empty()) << "no document for the syntax " << Format;
        const bool HashComments = Format != "xml" && Format != "jsonld";
        std::vector<std::pair<std::string, std::string>> Leads = {{"none", ""},
                                                                  {"blank lines", "\n  \r\n\n"}};
        if (HashComments) {
            Leads.push_back({"six comments", "# c\n# c\n# c\n# c\n# c\n# c\n"});
            Leads.push_back({"a 66,000-character comment", LongComment});
            Leads.push_back({"comments, blanks and a long comment", "\n# a\n\n" + LongComment});
        } else if (Format == "xml") {
            Leads.push_back({"an XML comment", "<!-- " + std::string(66000, 'c') + " -->\n"});
        }
        for (const auto& [Lead, Text] : Leads) {
            std::string Document = Body;
            if (Format == "xml" && Lead == "an XML comment")
                Document.insert(Document.find('\n') + 1, Text);
            else
                Document.insert(0, Text);
            const std::string Named = Write("named." + std::string(Entry.Extension), Document);
            const std::string Unnamed = Write("unnamed.dat", Document);
            SCOPED_TRACE(Format + " led by " + Lead);
            TRdfFileStruct Expected;
            Expected.LoadFile(Named);
            TRdfFileStruct Told;
            try {
                Told.LoadFile(Unnamed);
            } catch (const std::exception& Error) {
                ADD_FAILURE() << Error.what();
                continue;
            }
            const TRows Rows = ReadView(Told);
            EXPECT_EQ(Rows.size(), 2u);
            EXPECT_EQ(Rows, ReadView(Expected));
            ++Walked;
        }
    }
    EXPECT_GE(Walked, 20);
}

// A statement of the syntax that N-Triples does not allow, for each syntax of which N-Triples is
// a part; empty for the others, whose first line tells them.
std::string OwnStatementOf(const std::string& Format) {
    if (Format == "turtle" || Format == "n3")
        return "<http://e.org/s9> <http://e.org/name> \"C\" ;\n  <http://e.org/age> \"9\" .\n";
    if (Format == "nquads")
        return "<http://e.org/s9> <http://e.org/name> \"C\" <http://e.org/g> .\n";
    return {};
}

struct TLaterStatementCase {
    std::string Format, Extension;
    /// N-Triples statements before the syntax's own one.
    int Before;
};

std::vector<TLaterStatementCase> LaterStatementCases() {
    std::vector<TLaterStatementCase> Cases;
    std::vector<std::string> Seen;
    for (const TRdfFormatExtension& Entry : RdfFormatExtensions()) {
        const std::string Format = Entry.Format;
        if (!IsReadRdfFormat(Format) || OwnStatementOf(Format).empty() ||
            std::find(Seen.begin(), Seen.end(), Format) != Seen.end())
            continue;
        Seen.push_back(Format);
        // Second; past the first lines looked at; past a block of the syntax check.
        for (const int Before : {1, 6, 3000})
            Cases.push_back({Format, Entry.Extension, Before});
    }
    return Cases;
}

class RdfLaterStatementTest : public RdfViewsTest,
                              public ::testing::WithParamInterface<TLaterStatementCase> {};

// A file named without its syntax (.dat) whose first statements are N-Triples and a later one
// belongs to Turtle or N-Quads loads whole, as the same file named by its syntax and as rapper
// reads it.
TEST_P(RdfLaterStatementTest, FileOfTheSyntaxLoadsWholeWithoutItsExtension) {
    const TLaterStatementCase& Case = GetParam();
    std::string Document;
    for (int Index = 0; Index < Case.Before; ++Index)
        Document += "<http://e.org/s" + std::to_string(Index) + "> <http://e.org/name> \"N" +
                    std::to_string(Index) + "\" .\n";
    Document += OwnStatementOf(Case.Format);
    Document += "<http://e.org/z> <http://e.org/name> \"Z\" .\n";
    const std::string Named = Write("named." + Case.Extension, Document);
    const std::string Unnamed = Write("unnamed.dat", Document);
    EXPECT_EQ(GetRdfFormat(Unnamed), Case.Format == "n3" ? "turtle" : Case.Format);
    TRdfFileStruct Expected;
    Expected.LoadFile(Named);
    TRdfFileStruct Told;
    Told.LoadFile(Unnamed);
    const TRows Rows = ReadView(Told);
    EXPECT_EQ(Told.GetSkippedCount(), 0) << Told.GetFirstFault();
    EXPECT_EQ(Rows, ReadView(Expected));
    const size_t Statements = static_cast<size_t>(Case.Before) + (Case.Format == "nquads" ? 2 : 3);
    EXPECT_EQ(Rows.size(), Statements);
    if (!testsupport::HaveProgram("rapper"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper reads the file as its syntax");
    const std::string Counted = testsupport::RunCommand(
        "rapper -c -i " + std::string(Case.Format == "nquads" ? "nquads" : "turtle") + " " +
        Unnamed + " 2>&1");
    EXPECT_NE(Counted.find("returned " + std::to_string(Statements) + " triples"),
              std::string::npos)
        << Counted;
}

INSTANTIATE_TEST_SUITE_P(EverySyntaxOfWhichNTriplesIsAPart, RdfLaterStatementTest,
                         ::testing::ValuesIn(LaterStatementCases()), [](const auto& Info) {
                             return testsupport::CaseName(Info.param.Format + " after " +
                                                          std::to_string(Info.param.Before));
                         });

// A file that fits no syntax (N-Triples, then an N-Quads statement, then a Turtle one) loads what
// the syntax of its first distinct statement reads and refuses the rest, naming the line.
TEST_F(RdfViewsTest, FileOfNoOneSyntaxRefusesTheLineOfTheOther) {
    const std::string File =
        Write("mixed.dat", "<http://e.org/a> <http://e.org/p> \"1\" .\n"
                           "<http://e.org/b> <http://e.org/p> \"2\" <http://e.org/g> .\n"
                           "<http://e.org/c> <http://e.org/p> \"3\" ;\n"
                           "  <http://e.org/q> \"4\" .\n");
    EXPECT_EQ(GetRdfFormat(File), "nquads");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    // The two statements read, then a record for each line refused.
    EXPECT_EQ(ReadView(Struct).size(), 4u);
    EXPECT_EQ(Struct.GetSkippedCount(), 2);
    EXPECT_TRUE(Struct.GetFirstFault().starts_with("line 3")) << Struct.GetFirstFault();
}

TEST_F(RdfViewsTest, CacheParsesOnceUntilTheFileChangesAndKeepsAtMost21Files) {
    const std::string File = Write("c.nt", SmallSet);
    const int64_t Before = TRdfFileStructCache::StructsMade();
    TRdfFileStruct& First = TRdfFileStructCache::GetRdfFileStruct(File);
    EXPECT_EQ(&TRdfFileStructCache::GetRdfFileStruct(File), &First);
    EXPECT_EQ(TRdfFileStructCache::StructsMade(), Before + 1);

    WriteFile(File, std::string(SmallSet) + "<http://e/x> <http://e/p> \"new\" .\n");
    TRdfFileStruct& Again = TRdfFileStructCache::GetRdfFileStruct(File);
    EXPECT_EQ(TRdfFileStructCache::StructsMade(), Before + 2);
    Again.SetDataMode("S-P-O");
    EXPECT_EQ(Again.GetRecordCount(), 8);

    for (int Index = 0; Index < 21; ++Index)
        (void)TRdfFileStructCache::GetRdfFileStruct(
            Write("f" + std::to_string(Index) + ".nt", "<a> <b> <c> .\n"));
    const int64_t Made = TRdfFileStructCache::StructsMade();
    (void)TRdfFileStructCache::GetRdfFileStruct(File); // the oldest entry was evicted
    EXPECT_EQ(TRdfFileStructCache::StructsMade(), Made + 1);

    const std::string Broken = Write("b.rdf", "<rdf:RDF><x");
    EXPECT_THROW((void)TRdfFileStructCache::GetRdfFileStruct(Broken), EKestrova);
    EXPECT_THROW((void)TRdfFileStructCache::GetRdfFileStruct(Broken), EKestrova)
        << "a file that fails is not cached";
}
