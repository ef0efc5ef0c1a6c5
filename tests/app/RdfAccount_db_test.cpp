// Every statement of an RDF file is accounted for, run by the built KestrovaCmd: for each syntax
// the code reads (RdfFormatExtensions), small files of each shape (blank nodes the file labels
// beside ones it leaves unnamed, a zero character, tagged literals, UTF-16, named graphs, the
// JSON-LD keywords) load so that the rows in the table and the statements the log refused add up
// to the statements rdflib reads, with as many blank nodes; what the rows leave out is counted in
// the item's line, and a leaving-out never ends the run as a success.
#include "files/rdf/URdfFileStruct.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/BuildTreeCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

/// A file of one shape, written in the syntaxes that can hold it (by format).
struct TRdfShape {
    const char* Id;
    std::map<std::string, std::string> Texts;
    /// Values the rows leave out (datatypes and tags), and statements refused.
    int64_t LeftOut = 0;
    int64_t Refused = 0;
    /// Whether the file is written in UTF-16LE with its byte-order mark.
    bool Utf16 = false;
    /// What the log says; empty for nothing in particular.
    const char* Said = "";
    /// Whether rdflib reads what the loader refuses in its own way (a JSON-LD 1.1 container it
    /// takes for a plain object): its count is then not compared.
    bool RefusedAsRdflibDoesNot = false;
};

const std::string Prefixes = "@prefix e: <http://e.org/> .\n"
                             "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";
const std::string RdfXmlHead = "<?xml version=\"1.0\"?>\n"
                               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                               "xmlns:e=\"http://e.org/\">\n";

std::map<std::string, std::string> Everywhere(const std::string& Turtle, const std::string& Lines,
                                              const std::string& Xml, const std::string& JsonLd) {
    return {{"turtle", Prefixes + Turtle},
            {"n3", Prefixes + Turtle},
            {"ntriples", Lines},
            {"nquads", Lines},
            {"xml", RdfXmlHead + Xml + "</rdf:RDF>\n"},
            {"jsonld", JsonLd}};
}

const std::vector<TRdfShape>& RdfShapes() {
    static const std::vector<TRdfShape> List = [] {
        std::vector<TRdfShape> L;
        const std::string PlainLines = "<http://e.org/s> <http://e.org/name> \"Ann\" .\n"
                                       "<http://e.org/s> <http://e.org/knows> <http://e.org/t> .\n";
        const auto Plain =
            Everywhere("e:s e:name \"Ann\" ; e:knows e:t .\n", PlainLines,
                       "<rdf:Description rdf:about=\"http://e.org/s\"><e:name>Ann</e:name>"
                       "<e:knows rdf:resource=\"http://e.org/t\"/></rdf:Description>\n",
                       R"({"@context":{"e":"http://e.org/"},"@id":"e:s","e:name":"Ann",)"
                       R"("e:knows":{"@id":"e:t"}})");
        L.push_back({"Plain", Plain});
        L.push_back({"Utf16", Plain, 0, 0, true});
        // A label of the file equal to the ones loaders make up, beside a node it leaves unnamed.
        L.push_back(
            {"LabelBesideAnUnnamedNode",
             {{"turtle",
               Prefixes + "_:genid1 e:name \"explicit\" .\ne:s e:p [ e:name \"anonymous\" ] .\n"},
              {"n3", Prefixes + "_:genid1 e:name \"explicit\" .\ne:s e:p [ e:name \"anonymous\" ] "
                                ".\n_:b1 e:name \"b\" .\n"},
              {"xml", RdfXmlHead +
                          "<rdf:Description rdf:nodeID=\"genid1\"><e:name>explicit</e:name>"
                          "</rdf:Description>\n<rdf:Description rdf:about=\"http://e.org/s\">"
                          "<e:p><rdf:Description><e:name>anonymous</e:name></rdf:Description>"
                          "</e:p></rdf:Description>\n</rdf:RDF>\n"},
              {"jsonld", R"({"@context":{"e":"http://e.org/"},"@graph":[)"
                         R"({"@id":"_:b0","e:name":"explicit"},{"e:name":"anonymous"},)"
                         R"({"@id":"e:s","e:p":{"e:name":"nested"}}]})"}}});
        L.push_back({"ZeroCharacter",
                     {{"turtle", Prefixes + "e:s e:p \"a\\u0000b\" .\ne:s e:q \"ok\" .\n"},
                      {"n3", Prefixes + "e:s e:p \"a\\u0000b\" .\ne:s e:q \"ok\" .\n"},
                      {"ntriples", "<http://e.org/s> <http://e.org/p> \"a\\u0000b\" .\n"
                                   "<http://e.org/s> <http://e.org/q> \"ok\" .\n"},
                      {"nquads", "<http://e.org/s> <http://e.org/p> \"a\\u0000b\" .\n"
                                 "<http://e.org/s> <http://e.org/q> \"ok\" .\n"},
                      {"jsonld", R"({"@id":"http://e.org/s","http://e.org/p":"a\u0000b",)"
                                 R"("http://e.org/q":"ok"})"}},
                     0,
                     1,
                     false,
                     "holds a zero character (U+0000) at character 2, which the database cannot "
                     "store"});
        L.push_back(
            {"TaggedLiterals",
             Everywhere("e:s e:name \"Ann\"@en ; e:age \"7\"^^xsd:integer .\n",
                        "<http://e.org/s> <http://e.org/name> \"Ann\"@en .\n"
                        "<http://e.org/s> <http://e.org/age> "
                        "\"7\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n",
                        "<rdf:Description rdf:about=\"http://e.org/s\"><e:name "
                        "xml:lang=\"en\">Ann</e:name><e:age rdf:datatype=\"http://www.w3.org/"
                        "2001/XMLSchema#integer\">7</e:age></rdf:Description>\n",
                        R"({"@id":"http://e.org/s","http://e.org/name":{"@value":"Ann",)"
                        R"("@language":"en"},"http://e.org/age":7})"),
             2});
        // Language tags compare in any case: one statement, as rdflib reads it (the repeat is
        // passed over and said; the tag of the one row is counted as the rows leave it out).
        L.push_back(
            {"LanguageTagsDifferingInCase",
             Everywhere("e:s e:name \"x\"@en, \"x\"@EN .\n",
                        "<http://e.org/s> <http://e.org/name> \"x\"@en .\n"
                        "<http://e.org/s> <http://e.org/name> \"x\"@EN .\n",
                        "<rdf:Description rdf:about=\"http://e.org/s\"><e:name xml:lang=\"en\">x"
                        "</e:name><e:name xml:lang=\"EN\">x</e:name></rdf:Description>\n",
                        R"({"@id":"http://e.org/s","http://e.org/name":[{"@value":"x",)"
                        R"("@language":"en"},{"@value":"x","@language":"EN"}]})"),
             1, 0, false, "1 statement repeats"});
        L.push_back({"NamedGraph",
                     {{"nquads", "<http://e.org/s> <http://e.org/p> \"x\" <http://e.org/g1> .\n"
                                 "<http://e.org/s> <http://e.org/q> \"y\" <http://e.org/g1> .\n"},
                      {"jsonld", R"({"@context":{"e":"http://e.org/"},"@id":"e:g1","@graph":[)"
                                 R"({"@id":"e:s","e:p":"x","e:q":"y"}]})"}}});
        const std::string Context = R"({"@context":{"e":"http://e.org/",)";
        L.push_back({"Reverse",
                     {{"jsonld", Context + R"("kid":{"@reverse":"e:parent","@type":"@id"}},)"
                                           R"("@id":"e:ann","kid":"e:bob",)"
                                           R"("@reverse":{"e:knows":{"@id":"e:carl"}}})"}}});
        L.push_back({"Included",
                     {{"jsonld", Context + R"("n":"e:name"},"@id":"e:a","n":"a",)"
                                           R"("@included":[{"@id":"e:b","n":"b"}]})"}}});
        L.push_back({"IndexContainer",
                     {{"jsonld", Context + R"("label":{"@id":"e:label","@container":"@index"}},)"
                                           R"("@id":"e:a","label":{"en":"x","a":"y"}})"}}});
        L.push_back({"JsonLiteral",
                     {{"jsonld", Context + R"("data":{"@id":"e:data","@type":"@json"}},)"
                                           R"("@id":"e:a","data":{"k":[1,2],"a":"b"}})"}},
                     1});
        // A member given twice: each reader keeps another value, so the node is refused,
        // naming the member (the subject's @id the same).
        L.push_back({"MemberGivenTwice",
                     {{"jsonld", Context + R"("n":"e:name"},"@id":"e:a","e:p":"v","e:p":"w"})"}},
                     0,
                     1,
                     false,
                     "the member \"e:p\" of the node http://e.org/a is given more than once"});
        L.push_back({"IdGivenTwice",
                     {{"jsonld", Context + R"("n":"e:name"},"@id":"e:a","e:p":"v","@id":"e:b"})"}},
                     0,
                     1,
                     false,
                     "the member \"@id\" of the node http://e.org/b is given more than once"});
        // A container the loader does not read: refused, naming it.
        L.push_back({"IdContainer",
                     {{"jsonld", Context + R"("rel":{"@id":"e:rel","@container":"@id"}},)"
                                           R"("@id":"e:a","e:name":"a","rel":{"e:b":)"
                                           R"({"e:name":"b"}}})"}},
                     0,
                     1,
                     false,
                     "uses the container @id, which is not read",
                     true});
        return L;
    }();
    return List;
}

/// The formats the code reads, each with the first extension its list gives it.
std::vector<std::pair<std::string, std::string>> ReadFormats() {
    std::vector<std::pair<std::string, std::string>> Formats;
    for (const TRdfFormatExtension& Entry : RdfFormatExtensions()) {
        if (!IsReadRdfFormat(Entry.Format))
            continue;
        bool Seen = false;
        for (const auto& Known : Formats)
            Seen = Seen || Known.first == Entry.Format;
        if (!Seen)
            Formats.emplace_back(Entry.Format, Entry.Extension);
    }
    return Formats;
}

struct TRdfRow {
    std::string Format, Extension;
    size_t Shape;
};

const std::vector<TRdfRow>& SyntaxRows() {
    static const std::vector<TRdfRow> List = [] {
        std::vector<TRdfRow> R;
        for (const auto& [Format, Extension] : ReadFormats())
            for (size_t Shape = 0; Shape < RdfShapes().size(); ++Shape)
                if (RdfShapes()[Shape].Texts.contains(Format))
                    R.push_back({Format, Extension, Shape});
        return R;
    }();
    return List;
}

/// rdflib's count of each file's statements, of its blank nodes and of the statements of named
/// graphs, for the files given as triples of arguments (file, format, reading): each reading
/// holds "0" and the counts, or "1" and what python said when it failed to read the file.
const char* RdfCountScript = R"(
import os, sys, traceback, rdflib
args = sys.argv[1:]
for path, fmt, out in zip(args[0::3], args[1::3], args[2::3]):
    try:
        g = rdflib.ConjunctiveGraph()
        g.parse(path, format=fmt)
        quads = list(g.quads((None, None, None, None)))
        nodes = {t for s, p, o, c in quads for t in (s, o) if isinstance(t, rdflib.BNode)}
        # The statements of the default graph go to a graph named by the file.
        named = sum(1 for s, p, o, c in quads if not str(c.identifier).startswith('file:'))
        said = '0\n%d %d %d\n' % (len(quads), len(nodes), named)
    except Exception:
        said = '1\n' + traceback.format_exc()
    with open(out + '.new', 'w') as f:
        f.write(said)
    os.rename(out + '.new', out)
)";

const std::map<std::string, std::string> RdflibFormats = {
    {"turtle", "turtle"}, {"n3", "n3"},   {"ntriples", "nt"},
    {"nquads", "nquads"}, {"xml", "xml"}, {"jsonld", "json-ld"}};

/// The text in UTF-16LE with its byte-order mark (the texts are ASCII).
std::string Utf16(const std::string& Text) {
    std::string Bytes = "\xFF\xFE";
    for (const char C : Text) {
        Bytes.push_back(C);
        Bytes.push_back('\0');
    }
    return Bytes;
}

int64_t RdfLeftOutCount(const std::string& Log) {
    std::smatch Match;
    if (!std::regex_search(Log, Match, std::regex("values left out: ([0-9]+)")))
        return 0;
    return std::stoll(Match[1].str());
}

int64_t RefusedCount(const std::string& Log) {
    int64_t Count = 0;
    const std::regex Line("\nRow rejected, ");
    for (auto It = std::sregex_iterator(Log.begin(), Log.end(), Line); It != std::sregex_iterator();
         ++It)
        ++Count;
    return Count;
}

class RdfAccountTest : public sessioncmd::SessionCmdTest {
protected:
    struct TRun {
        int Exit = -1;
        std::string Log;
    };

    /// Started: by the program as a user starts it, else by its command line in a forked child
    /// (a program start costs more than such a load).
    TRun Load(const std::string& File, const std::string& Mode, const std::string& Table,
              bool Started = true, const std::string& MoreKeys = "") {
        const std::string Session = Dir.File("load.ldr");
        WriteFile(Session,
                  "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
                  "SourceStoreType=File\nSourceFile=" +
                      File + "\nRdfDataMode=" + Mode + "\nRdfClassType=\nDestSchema=" + Db().User +
                      "\nDestTable=" + Sql(Table) +
                      "\nLoadType=1\nSaveTo=Database Table\nErrorsToAllow=100\n" + MoreKeys);
        AddLogonSections(Session);
        TRun Run;
        Run.Exit = Started ? RunCmd(Session, &Run.Log) : RunCmdForked(Session, &Run.Log);
        return Run;
    }
};

/// rdflib's counts of the file of a row of SyntaxRows() (its text in UTF-8, as rdflib reads it),
/// or what python said when it failed (*Code then not 0). rdflib's import takes most of a second
/// of CPU time, more than a row's load: one python run counts the files of every row, and keeps
/// its readings in the build tree under a hash of the script, the texts and rdflib's own module
/// (an upgrade reads anew); rows side by side wait on a lock for that run, and later rows take
/// its readings.
std::string RdfAccountCounts(size_t Row, int* Code) {
    const std::filesystem::path Folder = testsupport::BuildTreeFolder("tests-rdf-account");
    std::string Known =
        std::string(RdfCountScript) + "\n" +
        testsupport::InstalledStamp("/usr/lib/python3/dist-packages/rdflib/__init__.py");
    for (const TRdfRow& Each : SyntaxRows())
        Known += "\n" + Each.Format + "\n" + RdfShapes()[Each.Shape].Texts.at(Each.Format);
    const std::filesystem::path Readings = Folder / testsupport::ContentKey(Known);
    const auto ReadingOf = [&](size_t Index) {
        return (Readings / (std::to_string(Index) + ".txt")).string();
    };
    std::vector<testsupport::TPeerInput> Inputs;
    for (size_t Index = 0; Index < SyntaxRows().size(); ++Index) {
        const TRdfRow& Each = SyntaxRows()[Index];
        Inputs.push_back({"oracle" + std::to_string(Index) + "." + Each.Extension,
                          RdfShapes()[Each.Shape].Texts.at(Each.Format),
                          RdflibFormats.at(Each.Format), ReadingOf(Index)});
    }
    const std::string Failed =
        testsupport::PythonReadingsOnce(Readings, RdfCountScript, Inputs, Code);
    if (*Code != 0)
        return Failed;
    const std::string Reading = testsupport::ReadFile(ReadingOf(Row));
    const size_t Line = Reading.find('\n');
    *Code = Reading.substr(0, Line) == "0" ? 0 : 1;
    return Line == std::string::npos ? Reading : Reading.substr(Line + 1);
}

class RdfStatementAccountTest : public RdfAccountTest,
                                public ::testing::WithParamInterface<size_t> {};

} // namespace

TEST_P(RdfStatementAccountTest, TableAndRefusedAddUpToTheStatementsRdflibReads) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rdflib counts the statements");
    const TRdfRow& Row = SyntaxRows()[GetParam()];
    const TRdfShape& Shape = RdfShapes()[Row.Shape];
    const std::string Text = Shape.Texts.at(Row.Format);
    // rdflib reads the text in UTF-8: the file loaded may be in UTF-16.
    const std::string File = Dir.File("shape." + Row.Extension);
    WriteFile(File, Shape.Utf16 ? Utf16(Text) : Text);
    int Code = -1;
    std::istringstream Counted(RdfAccountCounts(GetParam(), &Code));
    if (Code != 0 && !testsupport::RunningInCi())
        GTEST_SKIP() << "rdflib (python3-rdflib) is not installed";
    ASSERT_EQ(Code, 0) << Counted.str();
    int64_t Statements = 0, BlankNodes = 0, InNamedGraphs = 0;
    Counted >> Statements >> BlankNodes >> InNamedGraphs;

    DropTable("T");
    Exec("create table {T} (SUBJECT VARCHAR2(400), PREDICATE VARCHAR2(400), OBJECT "
         "VARCHAR2(400), GRAPH_NAME VARCHAR2(400))");
    // Each syntax's first shape by the program as a user starts it, the others forked.
    const TRun Run = Load(File, "S-P-O", "{T}",
                          GetParam() == 0 || SyntaxRows()[GetParam() - 1].Format != Row.Format);
    const int64_t InTable = std::stoll(Value("select count(*) from {T}"));
    const int64_t Refused = RefusedCount(Run.Log);
    if (!Shape.RefusedAsRdflibDoesNot)
        EXPECT_EQ(InTable + Refused, Statements)
            << "table " << InTable << ", refused " << Refused << "\n"
            << Run.Log;
    if (*Shape.Said)
        EXPECT_NE(Run.Log.find(Shape.Said), std::string::npos) << Run.Log;
    EXPECT_EQ(Refused, Shape.Refused) << Run.Log;
    EXPECT_EQ(RdfLeftOutCount(Run.Log), Shape.LeftOut) << Run.Log;
    EXPECT_EQ(Value("select count(distinct GRAPH_NAME) from {T} where GRAPH_NAME is not null") !=
                  "0",
              InNamedGraphs > 0)
        << Run.Log;
    if (Shape.Refused == 0)
        EXPECT_EQ(std::stoll(Value("select count(distinct t) from (select SUBJECT t from {T} union "
                                   "select OBJECT from {T}) x where t like '\\_:%' escape '\\'")),
                  BlankNodes)
            << Rows("select SUBJECT, PREDICATE, OBJECT from {T}").size() << "\n"
            << Run.Log;
    EXPECT_EQ(Run.Exit, Shape.LeftOut + Shape.Refused > 0 ? ExitItemsFailed : ExitSucceeded)
        << Run.Log;
}

INSTANTIATE_TEST_SUITE_P(SyntaxesAndShapes, RdfStatementAccountTest,
                         ::testing::Range<size_t>(0, SyntaxRows().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             const TRdfRow& Row = SyntaxRows()[Info.param];
                             return Row.Format + "_" + RdfShapes()[Row.Shape].Id;
                         });

// Each syntax the code reads has the shapes every syntax can write.
TEST(RdfAccountRows, EverySyntaxTheCodeReadsHasItsRows) {
    for (const auto& [Format, Extension] : ReadFormats()) {
        int Shapes = 0;
        for (const TRdfRow& Row : SyntaxRows())
            Shapes += Row.Format == Format ? 1 : 0;
        EXPECT_GE(Shapes, 4) << Format;
    }
}

namespace {

/// A file read one record per subject.
struct TRelationalCase {
    const char* Id;
    const char* Extension;
    std::string Text;
    /// The table's columns, all VARCHAR2(400).
    std::vector<std::string> Columns;
    int64_t Rows;
    int64_t LeftOut;
    std::string Said;
};

const std::vector<TRelationalCase>& RelationalCases() {
    static const std::vector<TRelationalCase> Cases = {
        {"JoinedValues",
         "ttl",
         Prefixes + "e:s e:name \"Carol, Jr.\" , \"Bob\" .\ne:t e:name \"Ann\" .\n",
         {"SUBJECT", "NAME"},
         2,
         1,
         "values joined with \",\" to another value of their predicate in one cell"},
        {"TaggedLiterals",
         "ttl",
         Prefixes + "e:s e:name \"Ann\"@en ; e:age \"7\"^^xsd:integer .\n",
         {"SUBJECT", "NAME", "AGE"},
         1,
         2,
         "datatypes and language tags of literals"},
        {"GraphNames",
         "nq",
         "<http://e.org/s> <http://e.org/name> \"x\" <http://e.org/g1> .\n",
         {"SUBJECT", "NAME"},
         1,
         1,
         "names of the graphs of statements"},
        {"Plain",
         "ttl",
         Prefixes + "e:s e:name \"Ann\" .\ne:t e:name \"Bob\" .\n",
         {"SUBJECT", "NAME"},
         2,
         0,
         ""},
    };
    return Cases;
}

class RdfRelationalAccountTest : public RdfAccountTest,
                                 public ::testing::WithParamInterface<size_t> {};

} // namespace

TEST_P(RdfRelationalAccountTest, WhatTheRowsCannotHoldIsCountedAndFailsTheItem) {
    const TRelationalCase& Case = RelationalCases()[GetParam()];
    const std::string File = Dir.File(std::string("subjects.") + Case.Extension);
    WriteFile(File, Case.Text);
    DropTable("T");
    std::string Create;
    for (const std::string& Column : Case.Columns)
        Create += (Create.empty() ? "" : ", ") + Column + " VARCHAR2(400)";
    Exec("create table {T} (" + Create + ")");
    const TRun Run = Load(File, "Relational", "{T}");
    EXPECT_EQ(Value("select count(*) from {T}"), std::to_string(Case.Rows)) << Run.Log;
    EXPECT_EQ(RdfLeftOutCount(Run.Log), Case.LeftOut) << Run.Log;
    if (!Case.Said.empty())
        EXPECT_NE(Run.Log.find(Case.Said), std::string::npos) << Run.Log;
    EXPECT_EQ(Run.Exit, Case.LeftOut > 0 ? ExitItemsFailed : ExitSucceeded) << Run.Log;
}

INSTANTIATE_TEST_SUITE_P(Cases, RdfRelationalAccountTest,
                         ::testing::Range<size_t>(0, RelationalCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return std::string(RelationalCases()[Info.param].Id);
                         });

// The statement mode's columns are the reader's own names: a table of other names takes them by
// their place.
TEST_F(RdfAccountTest, StatementsLoadByPlaceIntoATableOfOtherNames) {
    const std::string File = Dir.File("quads.nq");
    WriteFile(File, "<http://e.org/s> <http://e.org/p> \"x\" <http://e.org/g1> .\n");
    DropTable("T");
    Exec("create table {T} (C1 VARCHAR2(400), C2 VARCHAR2(400), C3 VARCHAR2(400), C4 "
         "VARCHAR2(400))");
    const TRun Run = Load(File, "S-P-O", "{T}");
    EXPECT_EQ(Run.Exit, ExitSucceeded) << Run.Log;
    EXPECT_EQ(Rows("select C1, C2, C3, C4 from {T}"),
              (std::vector<std::vector<std::string>>{
                  {"http://e.org/s", "http://e.org/p", "x", "http://e.org/g1"}}))
        << Run.Log;
}

namespace {

/// A syntax that can name a statement's graph (it has the NamedGraph shape), under its own
/// extension and as a .dat file whose syntax is told from its text.
struct TGraphRow {
    std::string Format;
    std::string Extension;
};

const std::vector<TGraphRow>& GraphRows() {
    static const std::vector<TGraphRow> Rows = [] {
        std::vector<TGraphRow> R;
        const auto Shape =
            std::find_if(RdfShapes().begin(), RdfShapes().end(), [](const TRdfShape& Each) {
                return std::string(Each.Id) == "NamedGraph";
            });
        for (const auto& [Format, Extension] : ReadFormats())
            if (Shape != RdfShapes().end() && Shape->Texts.contains(Format)) {
                R.push_back({Format, Extension});
                R.push_back({Format, "dat"});
            }
        return R;
    }();
    return Rows;
}

class RdfGraphLeftOutTest : public RdfAccountTest, public ::testing::WithParamInterface<size_t> {};

} // namespace

// A load whose columns take no graph_name (the source's columns 1 to 3 chosen) loads the
// statements without their graph: each statement's graph name is counted as left out, and the
// run does not end as a success.
TEST_P(RdfGraphLeftOutTest, AGraphNoColumnTakesIsCountedAsLeftOut) {
    const TGraphRow& Row = GraphRows()[GetParam()];
    const auto Shape =
        std::find_if(RdfShapes().begin(), RdfShapes().end(),
                     [](const TRdfShape& Each) { return std::string(Each.Id) == "NamedGraph"; });
    const std::string File = Dir.File("graph." + Row.Extension);
    WriteFile(File, Shape->Texts.at(Row.Format));
    DropTable("T");
    Exec("create table {T} (SUBJECT VARCHAR2(400), PREDICATE VARCHAR2(400), OBJECT "
         "VARCHAR2(400))");
    const TRun Run = Load(File, "S-P-O", "{T}", GetParam() == 0, "Columns=1|2|3\n");
    EXPECT_EQ(Value("select count(*) from {T}"), "2") << Run.Log;
    EXPECT_EQ(RdfLeftOutCount(Run.Log), 2) << Run.Log;
    EXPECT_NE(Run.Log.find("names of the graphs of statements"), std::string::npos) << Run.Log;
    EXPECT_NE(Run.Log.find("http://e.org/g1"), std::string::npos) << Run.Log;
    EXPECT_EQ(Run.Exit, ExitItemsFailed) << Run.Log;
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, RdfGraphLeftOutTest,
                         ::testing::Range<size_t>(0, GraphRows().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             const TGraphRow& Row = GraphRows()[Info.param];
                             return Row.Format + "_" + Row.Extension;
                         });

namespace {

/// Each syntax the code reads, for the test of a file written in Shift_JIS.
class RdfCodePageTest : public RdfAccountTest, public ::testing::WithParamInterface<size_t> {};

} // namespace

// A file of each syntax written in Shift_JIS (issue 107): RDF/XML declares it and is decoded; the
// other syntaxes are UTF-8 by their rules, so a statement of other bytes is refused, naming its
// line (or the file, for a syntax read as one document). No bytes reach the server undecoded.
TEST_P(RdfCodePageTest, AFileInACodePageIsDecodedAsDeclaredOrItsStatementsRefused) {
    const auto [Format, Extension] = ReadFormats()[GetParam()];
    const std::string Japanese = "\xE6\x97\xA5\xE6\x9C\xAC"; // as UTF-8
    const std::string ShiftJis = "\x93\xFA\x96\x7B";         // the same in Shift_JIS
    auto Texts = Everywhere(
        "e:s e:name \"Ann\" .\ne:t e:name \"" + ShiftJis + "\" .\ne:u e:name \"Bob\" .\n",
        "<http://e.org/s> <http://e.org/name> \"Ann\" .\n<http://e.org/t> <http://e.org/name> \"" +
            ShiftJis + "\" .\n<http://e.org/u> <http://e.org/name> \"Bob\" .\n",
        "<rdf:Description rdf:about=\"http://e.org/s\"><e:name>Ann</e:name></rdf:Description>\n"
        "<rdf:Description rdf:about=\"http://e.org/t\"><e:name>" +
            ShiftJis +
            "</e:name></rdf:Description>\n"
            "<rdf:Description "
            "rdf:about=\"http://e.org/u\"><e:name>Bob</e:name></rdf:Description>\n",
        R"([{"@id":"http://e.org/s","http://e.org/name":"Ann"},)"
        R"({"@id":"http://e.org/t","http://e.org/name":")" +
            ShiftJis + R"("},{"@id":"http://e.org/u","http://e.org/name":"Bob"}])");
    std::string Text = Texts.at(Format);
    const bool Declares = Format == "xml";
    if (Declares)
        Text.replace(0, Text.find('\n'), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>");
    const std::string File = Dir.File("sjis." + Extension);
    WriteFile(File, Text);
    DropTable("T");
    Exec("create table {T} (SUBJECT VARCHAR2(400), PREDICATE VARCHAR2(400), OBJECT "
         "VARCHAR2(400), GRAPH_NAME VARCHAR2(400))");
    const TRun Run = Load(File, "S-P-O", "{T}");
    EXPECT_EQ(Run.Log.find("invalid byte sequence"), std::string::npos) << Run.Log;
    const std::string Stored = Value("select string_agg(OBJECT, ',' order by SUBJECT) from {T}");
    if (Declares) {
        EXPECT_EQ(Stored, "Ann," + Japanese + ",Bob") << Run.Log;
        EXPECT_EQ(Run.Exit, ExitSucceeded) << Run.Log;
        return;
    }
    EXPECT_NE(Run.Exit, ExitSucceeded) << Run.Log;
    if (Stored == "<null>") {
        // Read as one document: the file is refused whole, by its name and the place.
        EXPECT_NE(Run.Log.find(File), std::string::npos) << Run.Log;
        EXPECT_NE(Run.Log.find("byte offset"), std::string::npos) << Run.Log;
        return;
    }
    EXPECT_EQ(Stored, "Ann,Bob") << Run.Log;
    EXPECT_EQ(RefusedCount(Run.Log), 1) << Run.Log;
    const auto Line = std::count(Text.begin(), Text.begin() + Text.find(ShiftJis), '\n') + 1;
    EXPECT_NE(Run.Log.find("Row rejected, line " + std::to_string(Line)), std::string::npos)
        << Run.Log;
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, RdfCodePageTest,
                         ::testing::Range<size_t>(0, ReadFormats().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return ReadFormats()[Info.param].first;
                         });
