// Guards that the RDF loaders store every statement that rapper reads, with the same terms, on
// real files: the Turtle vocabularies that a Debian package ships, the N-Triples and N-Quads that
// serdi and rapper write from them. Slow: rapper runs once per file.
#include "files/rdf/URdfFileStruct.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/rdf/URdfReader.h"
#include "files/rdf/URdfFileStructCache.h"
#include "platform/db/VirtualTable.h"
#include "tests/common/TestSupport.h"
#include "tests/files/RdfTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

using namespace rdftest;
using testsupport::HaveProgram;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::string RdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
const char* const PeerFolder = "/usr/lib/lv2";

// The single quotes keep the shell from splitting a path at spaces or expanding characters in it.
// The text must hold no single quote of its own, since that would end the quoting early.
std::string RdfPeersQuoted(const std::string& Text) {
    return "'" + Text + "'";
}

/// The Turtle files the package ships, in name order.
std::vector<std::string> ShippedTurtleFiles() {
    // A missing folder gives an empty list rather than an exception from the directory iterator.
    // The callers treat fewer than ten files as the package not being installed.
    std::vector<std::string> Files;
    if (!std::filesystem::is_directory(PeerFolder))
        return Files;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(PeerFolder))
        if (Entry.path().extension() == ".ttl")
            Files.push_back(Entry.path().string());
    // Directory iteration has no defined order. Sorting keeps the concatenated inputs, and the
    // choice of every fifth file in the RDF/XML test, the same from run to run.
    std::sort(Files.begin(), Files.end());
    return Files;
}

/// The statements rapper reads from the file, one per output line.
std::vector<std::vector<TTerm>> RapperStatements(const std::string& File, const std::string& Syntax,
                                                 const std::string& Output) {
    // Starts at a failing value, so a zero afterwards can only come from the run itself.
    int ExitCode = -1;
    const std::string Text = RunCommand("rapper -q -i " + Syntax + " -o " + Output + " " +
                                            RdfPeersQuoted(File) + " 2>/dev/null",
                                        &ExitCode);
    // An EXPECT rather than an ASSERT, because gtest's fatal assertions return without a value and
    // this function returns a vector. After a failure the lines already printed are still parsed
    // and compared.
    EXPECT_EQ(ExitCode, 0) << File;
    std::vector<std::vector<TTerm>> Result;
    std::istringstream Lines(Text);
    std::string Line;
    while (std::getline(Lines, Line))
        if (!Line.empty())
            Result.push_back(ParseOracleLine(Line));
    return Result;
}

// Reduces a blank node to the bare marker "_:", so "_:b0" and "_:genid7" compare equal. The
// Literal check keeps a literal whose text happens to begin with "_:" as it is.
std::string TermText(const TTerm& Term) {
    // Blank labels are each reader's own.
    return Term.Text.starts_with("_:") && !Term.Literal ? "_:" : Term.Text;
}

/// The member names a JSON-LD loader may store for a full predicate IRI: a term of the context
/// that stands for it, a compact IRI over a prefix, the IRI itself, "type", or the local name of
/// the list IRIs.
std::vector<std::string> JsonLdPredicateForms(const std::string& Iri, const TRdfPrefixList& Terms) {
    std::vector<std::string> Forms{Iri, RdfLocalName(Iri)};
    if (Iri == RdfType)
        Forms.push_back("type");
    for (const auto& [Name, TermIri] : Terms) {
        // An exact match adds the bare term; the else keeps it from also adding "name:" with
        // nothing after the colon. The check for an empty IRI matters because every string starts
        // with the empty string, which would turn the whole IRI into a suffix.
        if (TermIri == Iri)
            Forms.push_back(Name);
        else if (!TermIri.empty() && Iri.starts_with(TermIri))
            Forms.push_back(Name + ":" + Iri.substr(TermIri.size()));
    }
    return Forms;
}

// The syntax under test. Only JsonLd changes how predicates are compared; NQuads also makes the
// converter test ask rapper for quads, so that graph names reach the comparison.
enum class TForm { Turtle, NTriples, NQuads, RdfXml, JsonLd };

/// Compares, statement for statement, the table of the loaded file with what rapper reads: every
/// statement of rapper's is in the table once, and the table holds nothing else.
void ExpectSameStatements(TRdfFileStruct& Struct, const std::vector<std::vector<TTerm>>& Oracle,
                          TForm Form, const std::string& File) {
    std::vector<TStatement> Ours;
    // Blank labels on our side are cut to "_:" just as TermText cuts them on rapper's side; both
    // must use the same marker or no key with a blank node would be found. The comparison
    // therefore checks where blank nodes stand, not which node is which.
    for (const auto& Row : db::ReadAllRows(Struct.GetTable())) {
        TStatement S{Row[0], Row[1], Row[2], Row[3], Row[4]};
        if (S.Subject.starts_with("_:"))
            S.Subject = "_:";
        if (S.Object.starts_with("_:"))
            S.Object = "_:";
        if (S.Graph.starts_with("_:"))
            S.Graph = "_:";
        Ours.push_back(std::move(S));
    }
    // Not fatal on purpose: when the counts differ, the loop below still runs and names the first
    // statements that are absent.
    EXPECT_EQ(Ours.size(), Oracle.size()) << File;
    // The message calls front() on the fault list. gtest evaluates the streamed part only when the
    // check fails, which is just when the list has an entry.
    EXPECT_TRUE(Struct.GetLoader()->GetFaults().empty())
        << File << ": " << Struct.GetLoader()->GetFaults().front();
    // Our statements by all but the predicate, each key's in table order: a look-up per
    // statement of rapper's rather than a walk over the whole table.
    const auto Key = [](const std::string& Subject, const std::string& Object,
                        const std::string& Datatype, const std::string& Graph) {
        // The zero bytes mark where each part ends. Without them subject "ab" with object "c" and
        // subject "a" with object "bc" would share a key.
        return Subject + '\0' + Object + '\0' + Datatype + '\0' + Graph;
    };
    // The predicate stays out of the key because a JSON-LD member may be stored under several
    // spellings, and a hash look-up needs one exact text. The few rows that share a key are
    // searched for an accepted predicate instead.
    std::unordered_map<std::string, std::vector<size_t>> ByKey;
    for (size_t Index = 0; Index < Ours.size(); ++Index) {
        const TStatement& S = Ours[Index];
        ByKey[Key(S.Subject, S.Object, S.Datatype, S.Graph)].push_back(Index);
    }
    size_t Missing = 0;
    for (const auto& Terms : Oracle) {
        const TTerm& Object = Terms[2];
        // Every syntax keeps a literal's language tag, else its datatype, and the predicate's
        // IRI (a JSON-LD member that no context names stays as written).
        const std::string Tag = Object.Language.empty() ? Object.Datatype : Object.Language;
        const std::vector<std::string> Predicates =
            Form == TForm::JsonLd ? JsonLdPredicateForms(Terms[1].Text, Struct.GetPrefixes())
                                  : std::vector<std::string>{Terms[1].Text};
        // A line of three terms belongs to the default graph, which the table must show as an
        // empty graph column. A fourth term is the graph name, with a blank one reduced like any
        // other blank node.
        const std::string Graph = Terms.size() > 3 ? TermText(Terms[3]) : "";
        const auto Same = ByKey.find(Key(TermText(Terms[0]), TermText(Object), Tag, Graph));
        // When the key is unknown, Found is only a placeholder iterator. The condition below tests
        // the key first and short-circuits, so the placeholder is never compared with a real
        // iterator.
        auto Found =
            Same == ByKey.end()
                ? std::vector<size_t>::iterator{}
                : std::find_if(Same->second.begin(), Same->second.end(), [&](size_t Index) {
                      return std::find(Predicates.begin(), Predicates.end(),
                                       Ours[Index].Predicate) != Predicates.end();
                  });
        if (Same == ByKey.end() || Found == Same->second.end()) {
            // Counts every absent statement but prints only the first three, so a loader that
            // fails on a whole file does not flood the log. The full number is checked after the
            // loop.
            if (++Missing <= 3)
                ADD_FAILURE() << File << ": not loaded: " << Terms[0].Text << " " << Terms[1].Text
                              << " " << Object.Text;
            continue;
        }
        // Each row can answer for one oracle statement only. If rapper reports the same statement
        // twice, two rows are needed; together with the equal counts above, no row can be left
        // over unnoticed.
        Same->second.erase(Found);
    }
    EXPECT_EQ(Missing, 0u) << File;
}

} // namespace

TEST(RdfPeers, ShippedTurtleVocabulariesLoadEveryStatementRapperReads) {
    if (!HaveProgram("rapper"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper is needed as the oracle");
    const std::vector<std::string> Files = ShippedTurtleFiles();
    if (Files.size() < 10)
        KESTROVA_SKIP_OR_FAIL_IN_CI("the Turtle files of lv2-dev are needed");
    // Summed over the files because an empty oracle and an empty table would agree. The lower
    // bound at the end keeps the test from passing when hardly anything was read.
    size_t Statements = 0;
    for (const std::string& File : Files) {
        SCOPED_TRACE(File);
        TRdfFileStruct Struct;
        Struct.LoadFile(File);
        // Asking for N-Triples gives one complete statement per line, with prefixes already
        // expanded, which is the form the line parser needs.
        const auto Oracle = RapperStatements(File, "turtle", "ntriples");
        Statements += Oracle.size();
        ExpectSameStatements(Struct, Oracle, TForm::Turtle, File);
    }
    EXPECT_GT(Statements, 3000u);
}

TEST(RdfPeers, NTriplesAndNQuadsWrittenByTheConvertersLoadEveryStatement) {
    if (!HaveProgram("rapper") || !HaveProgram("serdi"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper and serdi are needed");
    const std::vector<std::string> Files = ShippedTurtleFiles();
    if (Files.size() < 10)
        KESTROVA_SKIP_OR_FAIL_IN_CI("the Turtle files of lv2-dev are needed");
    TempDir Dir;
    // All vocabularies in one file each way: serdi with escapes of every non-ASCII character,
    // rapper with its own layout, and N-Quads with every other statement in a named graph.
    std::string Serdi, Rapper;
    // Joining files is possible because N-Triples has no prefixes or other state that carries from
    // one line to the next. Labels of blank nodes may repeat between files, which the comparison
    // does not look at.
    for (const std::string& File : Files) {
        Serdi +=
            RunCommand("serdi -a -i turtle -o ntriples " + RdfPeersQuoted(File) + " 2>/dev/null");
        Rapper +=
            RunCommand("rapper -q -i turtle -o ntriples " + RdfPeersQuoted(File) + " 2>/dev/null");
    }
    std::string Quads;
    std::istringstream Lines(Rapper);
    std::string Line;
    for (int Index = 0; std::getline(Lines, Line); ++Index) {
        // Searches from the end, so a " ." inside a literal is left alone: in <a> <b> "x . y" .
        // the cut falls before the final dot, and the graph name goes between the object and the
        // new dot.
        const size_t Dot = Line.rfind(" .");
        Quads += Index % 2 == 0 ? Line + "\n"
                                : Line.substr(0, Dot) + " <http://graph/" +
                                      std::to_string(Index % 5) + "> .\n";
    }
    struct Case {
        const char* Name;
        std::string Text;
        const char* Syntax;
        TForm Form;
    };
    // LoadFile receives only a path and no syntax, so the extension of each name has to agree with
    // the text written into it.
    const Case Cases[] = {
        {"serdi.nt", Serdi, "ntriples", TForm::NTriples},
        {"rapper.nt", Rapper, "ntriples", TForm::NTriples},
        {"graphs.nq", Quads, "nquads", TForm::NQuads},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string File = Dir.File(C.Name);
        WriteFile(File, C.Text);
        TRdfFileStruct Struct;
        Struct.LoadFile(File);
        const auto Oracle =
            RapperStatements(File, C.Syntax, C.Form == TForm::NQuads ? "nquads" : "ntriples");
        // The conversions above discard their error output, so a converter that produced little or
        // nothing shows up here instead of as two empty sides that match.
        EXPECT_GT(Oracle.size(), 3000u);
        ExpectSameStatements(Struct, Oracle, C.Form, C.Name);
    }
}

TEST(RdfPeers, RdfXmlWrittenByRapperLoadsEveryStatement) {
    if (!HaveProgram("rapper"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper is needed as the oracle");
    const std::vector<std::string> Files = ShippedTurtleFiles();
    if (Files.size() < 10)
        KESTROVA_SKIP_OR_FAIL_IN_CI("the Turtle files of lv2-dev are needed");
    TempDir Dir;
    size_t Statements = 0;
    // Every fifth vocabulary, in the plain and the abbreviated layout (typed node elements,
    // nested descriptions, rdf:nodeID).
    for (size_t Index = 0; Index < Files.size(); Index += 5) {
        for (const char* Layout : {"rdfxml", "rdfxml-abbrev"}) {
            // Index and layout together make the name unique, as in "5rdfxml-abbrev.rdf", so no
            // file of an earlier round is overwritten.
            const std::string File = Dir.File(std::to_string(Index) + Layout + ".rdf");
            WriteFile(File, RunCommand("rapper -q -i turtle -o " + std::string(Layout) + " " +
                                       RdfPeersQuoted(Files[Index]) + " 2>/dev/null"));
            SCOPED_TRACE(Files[Index] + " " + Layout);
            TRdfFileStruct Struct;
            Struct.LoadFile(File);
            // The oracle reads the RDF/XML file that was just loaded, not the Turtle source.
            // Anything the writer changed on the way is thus the same for both readers.
            const auto Oracle = RapperStatements(File, "rdfxml", "ntriples");
            Statements += Oracle.size();
            ExpectSameStatements(Struct, Oracle, TForm::RdfXml, File);
        }
    }
    EXPECT_GT(Statements, 1000u);
}

TEST(RdfPeers, RdfXmlGrammarCasesReadAsRapperReadsThem) {
    if (!HaveProgram("rapper"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper is needed as the oracle");
    const std::string Head =
        "<?xml version=\"1.0\"?>\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
        "         xmlns:ex=\"http://example.org/\" xml:base=\"http://b.org/d\">\n";
    const std::string Tail = "</rdf:RDF>\n";
    const std::pair<const char*, std::string> Cases[] = {
        {"typed node, property attributes, rdf:ID and a relative rdf:about",
         "<ex:Person rdf:about=\"alice\" ex:name=\"Alice\" ex:age=\"7\"/>\n"
         "<rdf:Description rdf:ID=\"bob\"><ex:knows rdf:resource=\"#alice\"/></rdf:Description>\n"},
        {"nested node elements and blank nodes by rdf:nodeID",
         "<rdf:Description rdf:about=\"http://e/a\"><ex:address><rdf:Description>"
         "<ex:city>Oslo</ex:city><ex:zip rdf:datatype=\"http://www.w3.org/2001/"
         "XMLSchema#string\">0150</ex:zip></rdf:Description></ex:address>"
         "<ex:friend rdf:nodeID=\"f\"/></rdf:Description>\n"
         // A property attribute takes no language here: rapper leaves it without the element's
         // xml:lang, which the syntax gives it (rdflib does).
         "<rdf:Description rdf:nodeID=\"f\" ex:nick=\"G\"><ex:name xml:lang=\"en\">F</ex:name>"
         "</rdf:Description>\n"},
        {"parseType Resource and Collection, rdf:li, an empty literal",
         "<rdf:Description rdf:about=\"http://e/a\">"
         "<ex:address rdf:parseType=\"Resource\"><ex:city>X</ex:city></ex:address>"
         "<ex:list rdf:parseType=\"Collection\"><rdf:Description rdf:about=\"http://e/1\"/>"
         "<rdf:Description rdf:about=\"http://e/2\"/></ex:list>"
         "<ex:empty></ex:empty></rdf:Description>\n"
         "<rdf:Seq rdf:about=\"http://e/s\"><rdf:li>one</rdf:li><rdf:li>two</rdf:li></rdf:Seq>\n"},
        {"a property element with attributes and no text, a reified statement, escapes",
         "<rdf:Description rdf:about=\"http://e/a\">"
         "<ex:owner ex:name=\"N\"/><ex:said rdf:ID=\"s1\">hi &amp; &#233;&#x41;</ex:said>"
         "<ex:text><![CDATA[<b>&amp;</b>]]>  more\n  lines </ex:text></rdf:Description>\n"},
        {"namespaces declared on inner elements, xml:base on an element",
         "<rdf:Description rdf:about=\"x\" xmlns:f=\"http://f.org/ns#\" xml:base=\"http://c.org/\">"
         "<f:p rdf:resource=\"y\"/><f:q xmlns:f=\"http://g.org/\">v</f:q></rdf:Description>\n"},
    };
    TempDir Dir;
    for (const auto& [Name, Body] : Cases) {
        SCOPED_TRACE(Name);
        // Each case overwrites the same file, so the loading and the oracle run must both finish
        // before the next round.
        const std::string File = Dir.File("case.rdf");
        WriteFile(File, Head + Body + Tail);
        TRdfFileStruct Struct;
        Struct.LoadFile(File);
        const auto Oracle = RapperStatements(File, "rdfxml", "ntriples");
        EXPECT_GE(Oracle.size(), 2u);
        ExpectSameStatements(Struct, Oracle, TForm::RdfXml, Name);
    }
}

namespace {

/// A folder with the jsonld package of the npm registry, installed on first use; empty when node
/// or npm is missing or the install fails.
std::string JsonLdPackage() {
    if (!HaveProgram("node") || !HaveProgram("npm"))
        return {};
    const char* Cache = std::getenv("XDG_CACHE_HOME");
    const char* Home = std::getenv("HOME");
    // An unset or empty XDG_CACHE_HOME falls back to .cache under HOME, and to /tmp/.cache when
    // HOME is unset. With HOME=/home/u the folder is /home/u/.cache/kestrova-npm.
    const std::string Folder =
        (Cache && *Cache ? std::string(Cache) : std::string(Home ? Home : "/tmp") + "/.cache") +
        "/kestrova-npm";
    // The package's own manifest marks a finished install, so later runs skip npm and need no
    // network.
    if (!std::filesystem::exists(Folder + "/node_modules/jsonld/package.json")) {
        std::filesystem::create_directories(Folder);
        int ExitCode = -1;
        RunCommand("npm install --no-audit --no-fund --prefix " + RdfPeersQuoted(Folder) +
                       " jsonld@8 >/dev/null 2>&1",
                   &ExitCode);
        if (ExitCode != 0)
            return {};
    }
    return Folder;
}

} // namespace

TEST(RdfPeers, JsonLdDocumentsGiveTheStatementsOfTheJsonLdProcessor) {
    const std::string Package = JsonLdPackage();
    if (Package.empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("node with the jsonld package is needed as the oracle");
    TempDir Dir;
    const std::string Script = Dir.File("tordf.js");
    // The script takes the package folder, the document and the base IRI as arguments. A rejected
    // conversion ends with exit code 1, which the caller checks before it parses any output.
    WriteFile(Script,
              "const jsonld = require(process.argv[2] + '/node_modules/jsonld');\n"
              "const doc = JSON.parse(require('fs').readFileSync(process.argv[3], 'utf8'));\n"
              "jsonld.toRDF(doc, {format: 'application/n-quads', base: process.argv[4]})\n"
              "  .then(q => process.stdout.write(q))\n"
              "  .catch(e => { console.error(String(e)); process.exit(1); });\n");
    // Holds only the "@context" member without the surrounding braces, so each case can add its
    // own members after it. Its coercions matter: "age": "42" becomes an integer literal, "knows":
    // "ex:bob" an IRI, and "label": "chat" gets the tag en.
    const std::string Context =
        R"("@context": {"foaf": "http://xmlns.com/foaf/0.1/", "ex": "http://example.org/",
           "xsd": "http://www.w3.org/2001/XMLSchema#", "name": "foaf:name",
           "knows": {"@id": "foaf:knows", "@type": "@id"}, "age": {"@id": "ex:age", "@type": "xsd:integer"},
           "label": {"@id": "ex:label", "@language": "en"}, "tags": {"@id": "ex:tags", "@container": "@list"},
           "titles": {"@id": "ex:title", "@container": "@language"}})";
    const std::pair<const char*, std::string> Cases[] = {
        {"@graph of nodes with types, typed and tagged values", "{" + Context + R"(, "@graph": [
           {"@id": "ex:alice", "@type": ["foaf:Person", "ex:Admin"], "name": "Alice", "age": "42",
            "knows": "ex:bob", "label": "chat", "ex:note": {"@value": "chat", "@language": "fr"},
            "ex:born": {"@value": "1990-01-01", "@type": "xsd:date"}, "ex:score": 7, "ex:ok": true},
           {"@id": "ex:bob", "name": ["Bob", "Robert"], "ex:none": null}]})"},
        {"nested nodes with and without ids, lists and language maps",
         "{" + Context + R"(, "@id": "ex:carol", "knows": [{"@id": "ex:dave", "name": "Dave",
            "foaf:knows": {"name": "Nobody", "ex:deep": {"ex:deeper": "x"}}}],
            "tags": ["a", "b", {"@id": "ex:c"}], "ex:empty": {"@list": []},
            "titles": {"en": "Boss", "de": ["Chef", "Leiter"]}})"},
        {"a top array, @vocab, @base and relative ids",
         R"([{"@context": {"@vocab": "http://v.example/", "@base": "http://b.example/dir/"},
              "@id": "item1", "@type": "Thing", "size": 3, "owner": {"@id": "../people/p1"}},
             {"@context": {"ex": "http://example.org/"}, "@id": "_:x", "ex:p": {"@id": "_:x"}}])"},
        {"a named graph", "{" + Context + R"(, "@id": "ex:graph1", "name": "G",
           "@graph": [{"@id": "ex:e", "name": "E"}, {"@id": "ex:f", "knows": "ex:e"}]})"},
    };
    for (const auto& [Name, Document] : Cases) {
        SCOPED_TRACE(Name);
        const std::string File = Dir.File("case.jsonld");
        WriteFile(File, Document);
        TRdfFileStruct Struct;
        Struct.LoadFile(File);
        int ExitCode = -1;
        const std::string Quads =
            RunCommand("node " + RdfPeersQuoted(Script) + " " + RdfPeersQuoted(Package) + " " +
                           RdfPeersQuoted(File) + " " +
                           RdfPeersQuoted("file://" + std::filesystem::absolute(File).string()),
                       &ExitCode);
        // Fatal, because without the processor's output there is nothing to compare with.
        ASSERT_EQ(ExitCode, 0) << Quads;
        std::vector<std::vector<TTerm>> Oracle;
        std::istringstream Lines(Quads);
        std::string Line;
        while (std::getline(Lines, Line))
            if (!Line.empty())
                Oracle.push_back(ParseOracleLine(Line));
        EXPECT_GE(Oracle.size(), 3u);
        ExpectSameStatements(Struct, Oracle, TForm::JsonLd, Name);
    }
}

TEST(RdfPeers, AHugeTurtleLiteralLoadsInASmallMultipleOfItsSize) {
    // One literal of 100 MB: the child loads it under an address-space limit of the process's
    // own size plus 3 times the literal.
    TempDir Dir;
    const std::string File = Dir.File("huge.ttl");
    const size_t Size = 100u << 20;
    {
        // The inner block releases this buffer before the fork, so the child does not start out
        // with another 100 MB mapped. The second statement after the literal shows that the parser
        // found the closing quote and went on.
        std::string Text = "@prefix ex: <http://example.org/> .\nex:a ex:big \"";
        Text.append(Size, 'x');
        Text += "\" ;\n  ex:after \"small\" .\n";
        WriteFile(File, Text);
    }
    // The limit has to apply to a separate process: in the test process it would stay in force for
    // all tests that follow.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // The first number in statm is the total address space in pages, the same quantity that
        // RLIMIT_AS limits. 5000 pages of 4096 bytes give a base of 20480000 bytes, to which the
        // limit adds three times 104857600.
        std::ifstream Status("/proc/self/statm");
        long Pages = 0;
        Status >> Pages;
        const rlim_t Base = static_cast<rlim_t>(Pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        rlimit Limit{Base + 3 * Size, Base + 3 * Size};
        setrlimit(RLIMIT_AS, &Limit);
        int Code = 3;
        try {
            TRdfFileStruct Struct;
            Struct.LoadFile(File);
            // The rows are looked at in place: a copy would need the memory again.
            db::VirtualTable& Table = Struct.GetTable();
            // Column 2 is the object. Comparing the length of the big literal avoids building a
            // second string of that size under the limit.
            Code = Table.StoredRows() == 2 && Table.Cell(0, 2)->size() == Size &&
                           *Table.Cell(1, 2) == "small"
                       ? 0
                       : 1;
        } catch (...) {
            // A failed allocation under the limit arrives here as std::bad_alloc, though any other
            // exception gives the same code.
            Code = 2;
        }
        // Ends the child without returning into gtest, which would go on to run the remaining
        // tests twice. It also skips exit handlers and the flushing of output buffers copied from
        // the parent.
        _exit(Code);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // The exit code has a meaning only after a normal exit, so this check comes first and stops
    // the test when a signal ended the child.
    ASSERT_TRUE(WIFEXITED(Status)) << "the child was killed by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: the literal is not loaded whole, 2: out of memory";
}
