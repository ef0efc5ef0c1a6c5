// Guards the RDF loaders: what each stores for the files of its syntax, compared as sets with the
// statements that rapper and serdi read from the same fixtures (mapped to the forms the loaders
// store), the layout edge cases of the line-based loaders, the tree loaders, and chunked loading.
#include "files/rdf/URdfFileStruct.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/rdf/UJsonLdLoader.h"
#include "files/rdf/UNtLoader.h"
#include "files/rdf/URdfReader.h"
#include "files/rdf/UTurtleLoader.h"
#include "platform/db/VirtualTable.h"
#include "tests/common/TestSupport.h"
#include "tests/files/RdfTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace rdftest;
using testsupport::HaveProgram;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Both the keyword a of Turtle and a typed or rdf:type element stand for this IRI, so the expected
// rows below name the predicate by it and not by the short form the file used.
const std::string RdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// KESTROVA_TEST_DATA must be a string literal defined by the build; the path is joined as it
// stands, so Name is relative to the rdf folder of the test data.
std::string Fixture(const std::string& Name) {
    return std::string(KESTROVA_TEST_DATA) + "/rdf/" + Name;
}

// The converters run from a command line, so a path with spaces has to arrive as one argument.
// Text must hold no single quote of its own, since none is escaped here.
std::string Quoted(const std::string& Text) {
    return "'" + Text + "'";
}

/// Maps the terms of one statement read by a converter to the row the loader stores.
using TMapping = std::function<TStatement(const std::vector<TTerm>&)>;

/// The statements a converter reads from the file, mapped; blank labels lose their names, since
/// every reader numbers them its own way.
TStatements OracleStatements(const std::string& Command, const TMapping& Map) {
    // Starting at -1 rather than 0 makes an exit code that was not filled in count as a failed
    // command.
    int ExitCode = -1;
    const std::string Output = RunCommand(Command, &ExitCode);
    // A gtest ASSERT cannot be used in a function that returns a value. The rows are therefore
    // still parsed after a failed command, and the failure shows up next to the comparison it
    // explains.
    EXPECT_EQ(ExitCode, 0) << Command;
    TStatements Result;
    std::istringstream Lines(Output);
    std::string Line;
    while (std::getline(Lines, Line)) {
        // An empty line holds no terms, and StatementRow indexes the first three terms without a
        // check, so blank output lines must not reach the mapping.
        if (Line.empty())
            continue;
        TStatement Row = Map(ParseOracleLine(Line));
        // The label is cut down for subjects but kept for objects, so "_:b7" as a subject becomes
        // "_:" while a blank object is still compared by its label. WithoutBlankLabels does the
        // same to the loaded rows; change both together or the two sides stop matching.
        if (Row.Subject.starts_with("_:"))
            Row.Subject = "_:";
        Result.insert(Row);
    }
    return Result;
}

// The rows are copied and inserted anew because the elements of an ordered set are constant and
// cannot be edited in place. Two subjects that differ only by label end up with the same "_:"
// text.
TStatements WithoutBlankLabels(TStatements Rows) {
    TStatements Result;
    for (TStatement Row : Rows) {
        if (Row.Subject.starts_with("_:"))
            Row.Subject = "_:";
        Result.insert(Row);
    }
    return Result;
}

/// A literal's datatype or language as the loaders store it.
std::string TagOf(const TTerm& Object) {
    // A language goes before a datatype, so a literal that carries both is stored by its language.
    // A plain literal or an IRI has neither and gives the empty text.
    return Object.Language.empty() ? Object.Datatype : Object.Language;
}

// Every syntax: the predicate's whole IRI, a literal's language tag or datatype in its own column,
// the graph of a quad.
TStatement StatementRow(const std::vector<TTerm>& T) {
    // The order is subject, predicate, object, graph, tag. T must hold at least three terms; a
    // fourth is the graph of a quad, and a triple gets an empty graph. For example, s p "5"^^int g
    // becomes {s, p, 5, g, int}.
    return {T[0].Text, T[1].Text, T[2].Text, T.size() > 3 ? T[3].Text : "", TagOf(T[2])};
}

// The loaded side of the comparison with the converters: the table's rows go through the same
// label cut as their output. Tests that check the labels themselves call TableStatements directly
// instead.
TStatements Loaded(const std::string& FileName) {
    TRdfFileStruct Struct;
    Struct.LoadFile(FileName);
    return WithoutBlankLabels(TableStatements(Struct));
}

} // namespace

// The file is loaded once and its rows are held against rapper and, where serdi has a parser for
// the syntax, against serdi too. Agreement with two independent readers keeps an error of one of
// them from becoming the expected result.
TEST(RdfLoaders, StoreWhatTheConvertersReadFromEachSyntax) {
    if (!HaveProgram("rapper") || !HaveProgram("serdi"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper and serdi are needed as oracles");
    struct Case {
        const char* File;
        const char* RapperSyntax;
        const char* SerdiSyntax; // none: serdi cannot read the syntax
        // The word is passed to the -o option of both programs. N-Triples output has no room for a
        // graph, so the quad file asks for nquads, whose fourth term StatementRow puts in the
        // graph column.
        const char* Output;
        TMapping Map;
    };
    const Case Cases[] = {
        {"people.ttl", "turtle", "turtle", "ntriples", StatementRow},
        {"people.nt", "ntriples", "ntriples", "ntriples", StatementRow},
        {"people.nq", "nquads", "nquads", "nquads", StatementRow},
        {"people.rdf", "rdfxml", nullptr, "ntriples", StatementRow},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.File);
        const std::string File = Fixture(C.File);
        const TStatements Ours = Loaded(File);
        // Without a lower bound, a loader and a converter that both gave nothing would compare as
        // equal and the case would pass.
        EXPECT_GE(Ours.size(), 5u);
        // The last argument is the base IRI that rapper resolves relative references against. The
        // serdi command below passes none, so a relative IRI in a fixture could make the two
        // oracles disagree.
        EXPECT_EQ(Ours, OracleStatements("rapper -q -i " + std::string(C.RapperSyntax) + " -o " +
                                             C.Output + " " + Quoted(File) + " http://base/",
                                         C.Map));
        if (C.SerdiSyntax) {
            EXPECT_EQ(Ours, OracleStatements("serdi -i " + std::string(C.SerdiSyntax) + " -o " +
                                                 C.Output + " " + Quoted(File),
                                             C.Map));
        }
    }
}

TEST(RdfLoaders, JsonLdStoresResourcesMembersAndNestedIds) {
    // The JSON-LD processor is the oracle in the slow tests; here the forms are written out.
    TRdfFileStruct Struct;
    Struct.LoadFile(Fixture("people.jsonld"));
    const std::string Alice = "http://example.org/alice";
    const std::string Xsd = "http://www.w3.org/2001/XMLSchema#";
    const std::string Rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    const std::string Foaf = "http://xmlns.com/foaf/0.1/";
    // Labels are compared in full here: the one node without an @id is expected as _:b0. The
    // number 42 gets xsd:integer although the file states no datatype, and "chat" has its language
    // in the same last column.
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{
                  // Members the context names are stored by their IRIs; the others as written.
                  {Alice, Rdf + "type", Foaf + "Person", "", ""},
                  {Alice, Foaf + "name", "Alice", "", ""},
                  {Alice, "age", "42", "", Xsd + "integer"},
                  {"http://example.org/bob", Foaf + "name", "Bob", "", ""},
                  {Alice, Foaf + "knows", "http://example.org/bob", "", ""},
                  {Alice, "label", "chat", "", "fr"},
                  {"_:b0", Foaf + "name", "Nobody", "", ""},
              }));
    EXPECT_EQ(Struct.GetClasses(), (std::vector<std::string>{"http://xmlns.com/foaf/0.1/Person"}));
    // The file gives seven rows, and the estimate must be that exact number, not a guess from the
    // file's size or its lines.
    EXPECT_EQ(Struct.GetLoader()->GetEstimate(), 7);
    EXPECT_EQ(Struct.GetFormat(), "jsonld");
}

// The same file is loaded twice into one Struct. If the first load rewrote the number 42 or the
// boolean as text in the tree it walks, the second would find a string there and the xsd:integer
// tag would be gone.
TEST(RdfLoaders, JsonLdLeavesTheSharedTreeAsItWas) {
    TempDir Dir;
    const std::string File = Dir.File("n.jsonld");
    WriteFile(File, R"([{"@id":"http://e/x","age":42,"ok":true,"none":null},{"v":1}])");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    const std::string Xsd = "http://www.w3.org/2001/XMLSchema#";
    // A null is no value in JSON-LD: no statement.
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{{"http://e/x", "age", "42", "", Xsd + "integer"},
                           {"http://e/x", "ok", "true", "", Xsd + "boolean"},
                           {"_:b0", "v", "1", "", Xsd + "integer"}}));
    // One row is enough for the second load: it can match only if 42 still comes out as an
    // integer, and a count of exactly one also shows that the rows of the first load were
    // replaced, not added to.
    Struct.LoadFile(File);
    EXPECT_EQ(TableStatements(Struct).count({"http://e/x", "age", "42", "", Xsd + "integer"}), 1u)
        << "the number is still a number in the cached tree";
}

TEST(RdfLoaders, JsonLdAliasesValueObjectsListsAndContexts) {
    TempDir Dir;
    const std::string File = Dir.File("a.jsonld");
    // The context is an array, and its second part builds on the first: "ex:home" there is
    // expanded with the prefix ex declared before it. uid and kind stand in for @id and @type, so
    // the node is named and typed without either keyword. Both forms of @graph appear, one inside
    // a property and one on the node itself.
    WriteFile(File, R"({"@context":[{"uid":"@id","kind":"@type","ex":"http://e/"},
                       {"@vocab":"http://v/","@base":"http://b/","@language":"en",
                        "home":{"@id":"ex:home","@type":"@id"},"seq":{"@id":"ex:seq","@container":"@list"},
                        "when":{"@id":"ex:when","@type":"ex:date"},"nick":{"@id":"ex:nick","@language":null}}],
                      "uid":"a","kind":"ex:Robot","home":"h","title":"T","nick":"N","when":"2024",
                      "size":{"@value":"42","@type":"http://www.w3.org/2001/XMLSchema#integer"},
                      "seq":["x",{"@id":"http://e/y"}],
                      "ex:part":{"@graph":[{"@id":"http://e/g1","ex:p":"in graph"}]},
                      "@graph":[{"@id":"http://e/g2","title":"named"}]})");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    const std::string Rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{{"http://b/a", Rdf + "type", "http://e/Robot", "", ""},
                           {"http://b/a", "http://e/home", "http://b/h", "", ""},
                           {"http://b/a", "http://v/title", "T", "", "en"},
                           {"http://b/a", "http://e/nick", "N", "", ""},
                           {"http://b/a", "http://e/when", "2024", "", "http://e/date"},
                           {"http://b/a", "http://v/size", "42", "",
                            "http://www.w3.org/2001/XMLSchema#integer"},
                           {"http://b/a", "http://e/seq", "_:b0", "", ""},
                           {"_:b0", Rdf + "first", "x", "", "en"},
                           {"_:b0", Rdf + "rest", "_:b1", "", ""},
                           {"_:b1", Rdf + "first", "http://e/y", "", ""},
                           {"_:b1", Rdf + "rest", Rdf + "nil", "", ""},
                           {"http://b/a", "http://e/part", "_:b2", "", ""},
                           {"http://e/g1", "http://e/p", "in graph", "_:b2", "en"},
                           {"http://e/g2", "http://v/title", "named", "http://b/a", "en"}}));
    EXPECT_EQ(Struct.GetClasses(), (std::vector<std::string>{"http://e/Robot"}));
}

// A list in a list is a list of its own, and a term's own context holds for its values; a type
// whose term holds a context is not read for it, and its node is refused naming the type.
TEST(RdfLoaders, JsonLdListsInListsAndScopedContexts) {
    TempDir Dir;
    const std::string File = Dir.File("a.jsonld");
    WriteFile(File, R"({"@context":{"e":"http://e/","name":"e:name",
                        "m":{"@id":"e:m","@container":"@list"},
                        "knows":{"@id":"e:knows","@context":{"name":"http://o/name"}},
                        "Scoped":{"@id":"e:Scoped","@context":{"name":"http://o/name"}}},
                       "@id":"e:s","name":"outer","m":[["a","b"],"c"],
                       "knows":{"@id":"e:t","name":"inner"},
                       "e:other":{"@id":"e:u","@type":"Scoped","name":"typed"}})");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    const std::string Rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    // The expected labels number the inner list first: its cells are _:b0 and _:b1, and the outer
    // list gets _:b2 and _:b3, with _:b2 pointing to _:b0 as its first item. The refused node e:u
    // gives no type and no name row, yet the link to it from e:s stays.
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{{"http://e/s", "http://e/name", "outer", "", ""},
                           {"http://e/s", "http://e/m", "_:b2", "", ""},
                           {"_:b2", Rdf + "first", "_:b0", "", ""},
                           {"_:b2", Rdf + "rest", "_:b3", "", ""},
                           {"_:b3", Rdf + "first", "c", "", ""},
                           {"_:b3", Rdf + "rest", Rdf + "nil", "", ""},
                           {"_:b0", Rdf + "first", "a", "", ""},
                           {"_:b0", Rdf + "rest", "_:b1", "", ""},
                           {"_:b1", Rdf + "first", "b", "", ""},
                           {"_:b1", Rdf + "rest", Rdf + "nil", "", ""},
                           {"http://e/s", "http://e/knows", "http://e/t", "", ""},
                           {"http://e/t", "http://o/name", "inner", "", ""},
                           {"http://e/s", "http://e/other", "http://e/u", "", ""}}));
    // The size is asserted before the text is looked at, because indexing an empty list of faults
    // would be undefined behaviour and end the whole test program.
    ASSERT_EQ(Struct.GetLoader()->GetFaults().size(), 1u);
    EXPECT_NE(Struct.GetLoader()->GetFaults()[0].find("the type \"Scoped\""), std::string::npos)
        << Struct.GetLoader()->GetFaults()[0];
}

// The keys of an index on a property are values of that property; a value that is no node
// cannot have one and is refused naming the index.
TEST(RdfLoaders, JsonLdIndexOnAPropertyKeepsItsKeys) {
    TempDir Dir;
    const std::string File = Dir.File("a.jsonld");
    // The keys cover the forms an index can take: news holds a single node, sport an array, @none
    // a node without a key, and text a plain string that cannot be the subject of an e:cat row.
    WriteFile(File, R"({"@context":{"e":"http://e/",
                        "post":{"@id":"e:post","@container":"@index","@index":"e:cat"}},
                       "@id":"e:s","post":{"news":{"@id":"e:p1"},"sport":[{"@id":"e:p2"}],
                                          "@none":{"@id":"e:p3"},"text":"not a node"}})");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    // A keyed node gives two rows, the link from e:s and its own e:cat row with the key as the
    // value. The node under @none gives the link alone. The string under text gives no row, not
    // even the link, and shows up in the faults.
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{{"http://e/s", "http://e/post", "http://e/p1", "", ""},
                           {"http://e/p1", "http://e/cat", "news", "", ""},
                           {"http://e/s", "http://e/post", "http://e/p2", "", ""},
                           {"http://e/p2", "http://e/cat", "sport", "", ""},
                           {"http://e/s", "http://e/post", "http://e/p3", "", ""}}));
    ASSERT_EQ(Struct.GetLoader()->GetFaults().size(), 1u);
    EXPECT_NE(Struct.GetLoader()->GetFaults()[0].find("an @index of the property e:cat"),
              std::string::npos)
        << Struct.GetLoader()->GetFaults()[0];
}

TEST(RdfLoaders, JsonLdLanguageMapTextsUnderNoneHaveNoLanguage) {
    TempDir Dir;
    const std::string File = Dir.File("a.jsonld");
    // The keys of a language map are the tags of its texts. @none stands for no tag and must not
    // be stored as if it were one, and FR is expected in lower case as fr, so that tags written in
    // different cases compare as equal.
    WriteFile(File, R"({"@context":{"e":"http://e/","l":{"@id":"e:l","@container":"@language"}},
                       "@id":"e:s","l":{"en":"a","@none":"b","FR":"c"}})");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    EXPECT_EQ(TableStatements(Struct), (TStatements{{"http://e/s", "http://e/l", "a", "", "en"},
                                                    {"http://e/s", "http://e/l", "b", "", ""},
                                                    {"http://e/s", "http://e/l", "c", "", "fr"}}));
}

TEST(RdfLoaders, JsonLdRemoteContextIsAWarningNotAFetch) {
    TempDir Dir;
    const std::string File = Dir.File("r.jsonld");
    WriteFile(File, R"({"@context":"https://schema.org/","@id":"http://e/a","name":"N"})");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    // Without the remote definitions the term name has no IRI, so it is stored as written. The @id
    // is a keyword and needs no context, which is why the subject is complete all the same.
    EXPECT_EQ(TableStatements(Struct), (TStatements{{"http://e/a", "name", "N", "", ""}}));
    EXPECT_TRUE(Struct.GetLoader()->GetFaults().empty()) << "no statement is skipped for it";
    // The warning belongs to the file as a whole and is kept apart from the faults, which stand
    // for statements that were skipped. Here the one statement was read, so the faults stay empty
    // and the note names the context.
    ASSERT_EQ(Struct.GetFileNotes().size(), 1u);
    EXPECT_NE(Struct.GetFileNotes()[0].find("\"https://schema.org/\""), std::string::npos);
}

TEST(RdfLoaders, TurtleLayoutCases) {
    TempDir Dir;
    struct Case {
        const char* Name;
        const char* Text;
        TStatements Expected;
        std::vector<std::string> Classes;
    };
    const std::string Alice = "http://example.org/alice";
    const Case Cases[] = {
        {"a prefixed subject is expanded; a statement over three lines",
         "@prefix ex: <http://example.org/> .\n"
         "ex:alice ex:name \"Alice\" ;\n  ex:age \"7\" ;\n  ex:town \"Oslo\" .\n",
         {{Alice, "http://example.org/name", "Alice", "", ""},
          {Alice, "http://example.org/age", "7", "", ""},
          {Alice, "http://example.org/town", "Oslo", "", ""}},
         {}},
        {"datatype and language tag",
         "@prefix ex: <http://example.org/> .\n"
         "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
         "ex:alice ex:n \"42\"^^xsd:integer ;\n  <http://example.org/label> \"chat\"@fr .\n",
         {{Alice, "http://example.org/n", "42", "", "http://www.w3.org/2001/XMLSchema#integer"},
          {Alice, "http://example.org/label", "chat", "", "fr"}},
         {}},
        {"classes from a and from a full IRI; objects are expanded",
         "@prefix ex: <http://example.org/> .\n"
         "ex:alice a ex:Person .\n"
         "ex:bob <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://example.org/Robot> .\n",
         {{Alice, RdfType, "http://example.org/Person", "", ""},
          {"http://example.org/bob", RdfType, "http://example.org/Robot", "", ""}},
         {"http://example.org/Person", "http://example.org/Robot"}},
        {"a bracketed blank node is a subject of its own, linked from the outer subject",
         "@prefix ex: <http://example.org/> .\n"
         "ex:alice ex:address [\n    ex:city \"X\" ;\n] .\n",
         {{Alice, "http://example.org/address", "_:genid#1", "", ""},
          {"_:genid#1", "http://example.org/city", "X", "", ""}},
         {}},
        {"trailing comments go; a # inside an IRI stays",
         "@prefix ex: <http://example.org/> .\n"
         "ex:s ex:p \"v\" . # note\nex:t ex:q <http://e.org/a#b> .\n",
         {{"http://example.org/s", "http://example.org/p", "v", "", ""},
          {"http://example.org/t", "http://example.org/q", "http://e.org/a#b", "", ""}},
         {}},
        {"prefix names keep their letter case; a later declaration of a name replaces its IRI",
         "@prefix ex: <http://old/> .\nPREFIX EX: <http://example.org/>\n@base <http://b/> .\n"
         "@prefix : <http://empty/> .\nex:alice ex:p \"1\" .\nEX:bob :p <rel> .\n"
         "@prefix ex: <http://example.org/> .\nex:alice ex:p \"2\" .\n",
         {{"http://old/alice", "http://old/p", "1", "", ""},
          {"http://example.org/bob", "http://empty/p", "http://b/rel", "", ""},
          {Alice, "http://example.org/p", "2", "", ""}},
         {}},
        {"blank-node labels keep their letter case, b1 and B1 are two nodes",
         "@prefix ex: <http://example.org/> .\n"
         "_:b1 ex:p _:B1 .\n_:B1 ex:q \"x_:b1\" ; ex:r [ ex:s _:b2 ] .\n",
         {{"_:b1", "http://example.org/p", "_:B1", "", ""},
          {"_:B1", "http://example.org/q", "x_:b1", "", ""},
          {"_:B1", "http://example.org/r", "_:genid#1", "", ""},
          {"_:genid#1", "http://example.org/s", "_:b2", "", ""}},
         {}},
        {"a literal ending in an escaped quote keeps it; long literals keep their lines",
         "@prefix ex: <http://example.org/> .\n"
         "ex:alice ex:format \"%f\\\"\" ; ex:text \"\"\"two\nlines\"\"\" .\n",
         {{Alice, "http://example.org/format", "%f\"", "", ""},
          {Alice, "http://example.org/text", "two\nlines", "", ""}},
         {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The cases overwrite one file and load it into a new Struct, so that prefixes, classes
        // and label numbers start afresh and a case does not depend on those before it.
        const std::string File = Dir.File("t.ttl");
        WriteFile(File, C.Text);
        TRdfFileStruct Struct;
        Struct.LoadFile(File);
        EXPECT_EQ(TableStatements(Struct), C.Expected);
        // The classes are compared as a list, so their order counts: Person, stated first, has to
        // come before Robot. An empty list is checked too, which shows that other predicates do
        // not add classes.
        EXPECT_EQ(Struct.GetClasses(), C.Classes);
    }
}

TEST(RdfLoaders, TurtleReadsEveryFormAndSkipsOnlyWhatCannotBeRead) {
    // Several statements on one line, literals over lines and collections are statements like
    // any other; a statement that is not Turtle is skipped with its line and reason, and the
    // statements after it are read.
    TempDir Dir;
    const std::string File = Dir.File("odd.ttl");
    WriteFile(File, "@prefix ex: <http://example.org/> .\n"
                    "ex:a ex:p \"1\" . ex:b ex:p \"2\" .\n"
                    "ex:c ex:p ex:d ex:e .\n"
                    "ex:f ex:p \"3\" ;\n"
                    "     ex:q nope:x .\n"
                    "ex:g ex:list ( \"x\" ) .\n");
    TRdfFileStruct Struct;
    ASSERT_NO_THROW(Struct.LoadFile(File));
    const TStatements Rows = TableStatements(Struct);
    EXPECT_EQ(Rows.count({"http://example.org/b", "http://example.org/p", "2", "", ""}), 1u);
    EXPECT_EQ(
        Rows.count({"_:genid#1", "http://www.w3.org/1999/02/22-rdf-syntax-ns#first", "x", "", ""}),
        1u);
    EXPECT_EQ(Rows.count({"http://example.org/f", "http://example.org/p", "3", "", ""}), 1u);
    // Two faults are expected, in the order of the file: the first by its line, the second by the
    // name that could not be expanded. The skipped count has to agree with the length of this
    // list.
    const auto& Faults = Struct.GetLoader()->GetFaults();
    ASSERT_EQ(Faults.size(), 2u);
    EXPECT_TRUE(Faults[0].starts_with("line 3: ")) << Faults[0];
    EXPECT_NE(Faults[1].find("nope:x"), std::string::npos) << Faults[1];
    EXPECT_EQ(Struct.GetSkippedCount(), 2);
}

// Issue: 100,000 nested blank nodes ended the program on the parser's recursion. The nesting is
// counted on the bytes before the parser sees them; brackets inside strings, IRIs and comments
// are not nesting.
TEST(RdfLoaders, TurtleNestingIsCountedOutsideStringsIrisAndComments) {
    TempDir Dir;
    const std::string File = Dir.File("nested.ttl");
    // Each of these opens brackets that must not count: 300 lines of them.
    const std::string Noise = "ex:n ex:q \"[[((\\\"\" , '[(' , \"\"\"[\n(\"\"[\"\"\" , "
                              "'''((\\'''' , <http://e.org/[(> . # [[((\n";
    // Builds a text with Depth levels that open in turn as "[" and as "( [", so an odd level adds
    // two to the nesting. The closing loop runs backwards with the same test on Level, which gives
    // every bracket its own partner. Each level sits on a line of its own, which the line number
    // in the message relies on.
    const auto Nested = [&](int Depth) {
        std::string Text = "@prefix ex: <http://e.org/> .\n";
        // The brackets in Noise are left open, so counting them would add up over 300 repeats.
        // Even the kinds with two of them, as in the IRI, would add 600 to the real depth and push
        // the first file over the limit.
        for (int Line = 0; Line < 300; ++Line)
            Text += Noise;
        Text += "ex:s ex:p\n";
        for (int Level = 0; Level < Depth; ++Level)
            Text += Level % 2 ? "( [ ex:p\n" : "[ ex:p\n";
        Text += "ex:o";
        for (int Level = Depth - 1; Level >= 0; --Level)
            Text += Level % 2 ? " ] )" : " ]";
        return Text + " .\n";
    };
    // The lists count too: a level of each kind in turn, the deepest nesting Depth + Depth / 2.
    WriteFile(File, Nested(1333));
    // With Depth 1333 the nesting is 1333 + 666 = 1999 levels, just inside the limit of 2000, and
    // must load without a throw or a fault.
    TRdfFileStruct Struct;
    ASSERT_NO_THROW(Struct.LoadFile(File));
    EXPECT_EQ(Struct.GetLoader()->GetFaults(), std::vector<std::string>{});
    // The same statement is written 300 times and is counted 300 times: neither the table nor
    // TStatements folds equal rows into one. The escaped quote at the end of the value shows that
    // the string was read to its real end.
    EXPECT_EQ(TableStatements(Struct).count({"http://e.org/n", "http://e.org/q", "[[((\"", "", ""}),
              300u);

    WriteFile(File, Nested(1334));
    TRdfFileStruct Deep;
    // The exception is caught by hand because its whole text is compared, including the limit and
    // the line. Reaching ADD_FAILURE means that the load did not throw.
    try {
        Deep.LoadFile(File);
        ADD_FAILURE() << "a nesting of 2,001 levels was read";
    } catch (const EKestrova& Error) {
        // 1 prefix line, 600 noise lines (300 statements over two each), the subject's line.
        EXPECT_EQ(std::string(Error.what()), "The file " + File +
                                                 " nests blank nodes or lists more than 2000 "
                                                 "levels deep at line 1936; it is not read");
    }
}

TEST(RdfLoaders, TurtleEstimateIsTheCountOfAWholeFile) {
    TempDir Dir;
    const std::string Empty = Dir.File("none.ttl");
    // Neither a prefix declaration nor a comment is a statement, so a file with two lines of text
    // must still be estimated at 0.
    WriteFile(Empty, "@prefix ex: <http://example.org/> .\n# nothing else\n");
    TRdfFileStruct NoStatements;
    NoStatements.LoadFile(Empty);
    EXPECT_EQ(NoStatements.GetLoader()->GetEstimate(), 0);

    TRdfFileStruct Struct;
    Struct.LoadFile(Fixture("people.ttl"));
    // A file read whole knows its count.
    EXPECT_EQ(Struct.GetLoader()->GetEstimate(), Struct.GetTable().RecordCount());
}

TEST(RdfLoaders, NTriplesKeepBlankNodesAndEmailLiterals) {
    TempDir Dir;
    const std::string File = Dir.File("b.nt");
    // The blank labels are ones the file itself gives, so they are expected unchanged. _:b9 is
    // linked from nowhere and must still be stored. The "@" of the mail address lies inside the
    // quotes and is text, while the one after the closing quote of "hei" starts a language tag.
    WriteFile(File, "<http://e/s> <http://e/address> _:b1 .\n"
                    "_:b1 <http://e/city> \"Oslo\" .\n"
                    "_:b1 <http://e/zip> \"0150\" .\n"
                    "_:b9 <http://e/city> \"Alone\" .\n"
                    "<http://e/s> <http://e/mail> \"a.b@example.org\" .\n"
                    "<http://e/s> <http://e/label> \"hei\"@no .\n");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    // Every statement is stored: the blank node's own statements stay on its label.
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{
                  {"http://e/s", "http://e/address", "_:b1", "", ""},
                  {"_:b1", "http://e/city", "Oslo", "", ""},
                  {"_:b1", "http://e/zip", "0150", "", ""},
                  {"_:b9", "http://e/city", "Alone", "", ""},
                  {"http://e/s", "http://e/mail", "a.b@example.org", "", ""},
                  {"http://e/s", "http://e/label", "hei", "", "no"},
              }));
}

TEST(RdfLoaders, NQuadsKeepGraphsAndFullPredicates) {
    TempDir Dir;
    const std::string File = Dir.File("q.nq");
    // The third line has no fourth term, which N-Quads allows; its graph column is empty. Its
    // datatype goes to the last column and must not be taken for a graph, though both are IRIs
    // after the object.
    WriteFile(File, "<http://e/s> <http://e/p> <http://e/o> <http://e/g> .\n"
                    "<http://e/s> <http://e/name> \"plain\" <http://e/g> .\n"
                    "<http://e/s> <http://e/n> \"5\"^^<http://e/int> .\n");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{{"http://e/s", "http://e/p", "http://e/o", "http://e/g", ""},
                           {"http://e/s", "http://e/name", "plain", "http://e/g", ""},
                           {"http://e/s", "http://e/n", "5", "", "http://e/int"}}));
}

TEST(RdfLoaders, RdfXmlKeepsRepeatedPropertiesAndListsClasses) {
    TempDir Dir;
    const std::string File = Dir.File("x.rdf");
    // The two nick elements must both survive, so properties cannot be kept by name with one value
    // each. The empty rdf:Description at the end has no properties and adds no row.
    WriteFile(File, "<?xml version=\"1.0\"?>\n"
                    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                    "xmlns:foaf=\"http://xmlns.com/foaf/0.1/\">\n"
                    "<rdf:Description rdf:about=\"http://e/a\">\n"
                    "<foaf:nick>one</foaf:nick><foaf:nick>two</foaf:nick>\n"
                    "<rdf:type rdf:resource=\"http://e/Class\"/>\n"
                    "</rdf:Description>\n<rdf:Description/>\n</rdf:RDF>\n");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{{"http://e/a", "http://xmlns.com/foaf/0.1/nick", "one", "", ""},
                           {"http://e/a", "http://xmlns.com/foaf/0.1/nick", "two", "", ""},
                           {"http://e/a", RdfType, "http://e/Class", "", ""}}));
    EXPECT_EQ(Struct.GetClasses(), (std::vector<std::string>{"http://e/Class"}));
    EXPECT_EQ(Struct.GetPrefixes().front(),
              (std::pair<std::string, std::string>{"rdf",
                                                   "http://www.w3.org/1999/02/22-rdf-syntax-ns#"}));

    // Neither element is closed. The same Struct is used again, so the call must throw even though
    // it has already loaded a good file.
    WriteFile(File, "<rdf:RDF><rdf:Description rdf:about=\"x\">");
    EXPECT_THROW(Struct.LoadFile(File), EKestrova) << "a broken document is an error, not no rows";
}

TEST(RdfLoaders, RdfXmlExpandsDeclaredEntitiesAndRefusesTheRest) {
    TempDir Dir;
    const std::string Secret = Dir.File("secret.txt");
    WriteFile(Secret, "SECRET");
    // full refers to co, and co to the predefined amp, so expanding has to go on inside an
    // expanded text. The prefix ex is itself bound through &ex;, which means that names such as
    // ex:name resolve only if entities in namespace declarations are expanded too.
    const std::string Head = "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF [\n"
                             "  <!ENTITY ex \"http://example.org/\">\n"
                             "  <!ENTITY co 'Acme &amp; Sons Ltd'>\n"
                             "  <!ENTITY full \"&co; (&#x4E;orway)\">\n"
                             "  <!ENTITY ext SYSTEM \"file://" +
                             Secret +
                             "\">\n]>\n"
                             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                             "xmlns:ex=\"&ex;\">\n";
    // Puts Body between the shared head and the closing tag, writes it over the same file and
    // returns the path, ready to be passed to LoadFile.
    const auto Write = [&](const std::string& Body) {
        const std::string File = Dir.File("e.rdf");
        WriteFile(File, Head + Body + "</rdf:RDF>\n");
        return File;
    };
    {
        TRdfFileStruct Struct;
        // &full; becomes "&co; (&#x4E;orway)", then co gives "Acme & Sons Ltd" and the character
        // reference gives N, so the value is "Acme & Sons Ltd (Norway)". The entities are used in
        // an attribute and in element text, since both places must expand them.
        Struct.LoadFile(Write("<rdf:Description rdf:about=\"&ex;acme\" ex:short=\"&co;\">"
                              "<ex:name>&full;</ex:name></rdf:Description>\n"));
        EXPECT_EQ(TableStatements(Struct),
                  (TStatements{{"http://example.org/acme", "http://example.org/short",
                                "Acme & Sons Ltd", "", ""},
                               {"http://example.org/acme", "http://example.org/name",
                                "Acme & Sons Ltd (Norway)", "", ""}}))
            << "an external entity declared but not used does no harm";
    }
    struct Case {
        const char* Name;
        std::string Body;
        const char* Message;
    };
    // The message is the text that the error must contain. In the last case "&y" is followed by
    // "=" and not by a name and a semicolon, so it is no reference at all, and the error is about
    // the ampersand itself.
    const Case Cases[] = {
        {"an external entity is refused by name, never read",
         "<rdf:Description rdf:about=\"http://e/a\"><ex:p>&ext;</ex:p></rdf:Description>",
         "external entity &ext;"},
        {"an entity that is not declared is an error, not text",
         "<rdf:Description rdf:about=\"http://e/a\"><ex:p>&nope;</ex:p></rdf:Description>",
         "&nope; is not declared"},
        {"a bare ampersand", "<rdf:Description rdf:about=\"http://e/a?x=1&y=2\"/>", "\"&\""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TRdfFileStruct Struct;
        try {
            Struct.LoadFile(Write(C.Body));
            ADD_FAILURE() << "loaded";
        } catch (const EKestrova& Error) {
            EXPECT_NE(std::string(Error.what()).find(C.Message), std::string::npos) << Error.what();
            // The error must not carry the content of the external file. The search respects
            // letter case, so a message that mentions the path with secret.txt in it does not fail
            // the check.
            EXPECT_EQ(std::string(Error.what()).find("SECRET"), std::string::npos);
        }
    }
}

TEST(RdfLoaders, RdfXmlEntityBombIsRefusedInBoundedMemory) {
    // Ten levels of ten references: 10^10 copies of "lol" if expanded. The child runs under a
    // 512 MB address-space limit and must end with the clear error, not run out of memory.
    TempDir Dir;
    std::string Text = "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF [\n <!ENTITY l0 \"lol\">\n";
    // Each level repeats the one below it ten times: l1 is 10 copies, l2 is 100, and l10 is 10^10
    // copies of three bytes, about 30 GB, from a file of less than a kilobyte or so of
    // declarations.
    for (int Level = 1; Level <= 10; ++Level) {
        Text += " <!ENTITY l" + std::to_string(Level) + " \"";
        for (int Copy = 0; Copy < 10; ++Copy)
            Text += "&l" + std::to_string(Level - 1) + ";";
        Text += "\">\n";
    }
    Text += "]>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
            "xmlns:ex=\"http://e/\"><rdf:Description rdf:about=\"http://e/a\">"
            "<ex:p>&l10;</ex:p></rdf:Description></rdf:RDF>\n";
    const std::string File = Dir.File("bomb.rdf");
    WriteFile(File, Text);
    // The address-space limit holds for a whole process and could not be raised again once the
    // hard limit is lowered, so the load runs in a child and the test program keeps its own
    // memory.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // Both the soft and the hard limit are 512 MiB. It must be set before the load, so that an
        // attempt to build the expanded text fails in an allocation instead of filling the
        // machine's memory.
        rlimit Limit{512L << 20, 512L << 20};
        setrlimit(RLIMIT_AS, &Limit);
        int Code = 3;
        try {
            TRdfFileStruct Struct;
            Struct.LoadFile(File);
            Code = 1;
        } catch (const EKestrova& Error) {
            // Only the error about the size of the expansion gives 0. Another EKestrova gives 2,
            // so a refusal for an unrelated reason does not pass, and a failed allocation falls to
            // the general handler below as 4.
            Code =
                std::string(Error.what()).find("expand to more than") != std::string::npos ? 0 : 2;
        } catch (...) {
            Code = 4;
        }
        // The child leaves at once, without exit handlers and without writing out buffers copied
        // from the parent. Returning from here instead would let it carry on with the remaining
        // tests as a second copy of the program.
        _exit(Code);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // The exit status has a meaning only for a child that ended by itself, so this is asserted
    // before WEXITSTATUS is used below.
    ASSERT_TRUE(WIFEXITED(Status)) << "the child was killed by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: loaded, 2: another error, 4: out of memory";
}

TEST(RdfLoaders, PrefixesExpandOnlyAtTheStartOfATerm) {
    TempDir Dir;
    const std::string File = Dir.File("p.ttl");
    WriteFile(File, "@prefix f: <http://f/> .\n@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                    "foaf:me foaf:name \"Me\" .\n");
    TRdfFileStruct Struct;
    Struct.LoadFile(File);
    EXPECT_EQ(TableStatements(Struct),
              (TStatements{{"http://xmlns.com/foaf/0.1/me", "http://xmlns.com/foaf/0.1/name", "Me",
                            "", ""}}));
}

TEST(RdfLoaders, LargeFilesLoadInChunks) {
    TempDir Dir;
    const std::string File = Dir.File("big.nt");
    std::string Text = "# head\n";
    // With the comment line at the top the file has 26 lines but 25 statements, which keeps the
    // line count and the statement count apart in the checks below.
    for (int Index = 0; Index < 25; ++Index)
        Text += "<http://e/s" + std::to_string(Index) + "> <http://e/p> \"" +
                std::to_string(Index) + "\" .\n";
    WriteFile(File, Text);
    // Both numbers are 10, so the file goes past the limit for small files and is read in chunks
    // of 10, 10 and 5 rows.
    TRdfFileStruct Struct(/*SmallFileLimit=*/10, /*ChunkSize=*/10);
    Struct.LoadFile(File);
    ASSERT_FALSE(Struct.IsSmallFile());
    TRdfLoader& Loader = *Struct.GetLoader();
    EXPECT_EQ(Loader.GetEstimate(), 26) << "the line count";
    EXPECT_EQ(Struct.GetTable().RecordCount(), 10);
    EXPECT_TRUE(Loader.HasMore());
    Loader.LoadNext();
    // The first row is now number 10, not 0: the next chunk takes the place of the one before it
    // in the table and is not added to it. A caller must be done with the rows before it calls
    // LoadNext.
    EXPECT_EQ(db::ReadAllRows(Struct.GetTable()).front()[2], "10");
    Loader.LoadNext();
    EXPECT_EQ(Struct.GetTable().RecordCount(), 5);
    EXPECT_FALSE(Loader.HasMore());
    // Reset goes back to the first chunk and fills the table with it, so row 0 is there again
    // without another call to LoadNext.
    Loader.Reset();
    EXPECT_EQ(db::ReadAllRows(Struct.GetTable()).front()[2], "0");
    EXPECT_EQ(Struct.GetTable().RecordCount(), 10);
}

TEST(RdfLoaders, ChunkedReadingGivesWhatWholeReadingGives) {
    // A prefix declared after the first chunk, statements over many lines, and a blank node
    // written across a chunk boundary: reading chunk by chunk must give the rows of the whole
    // file in the same order.
    TempDir Dir;
    std::string Text = "@prefix ex: <http://example.org/> .\n";
    // Each of these statements gives three rows: the literal, the link to the bracketed node, and
    // that node's own ex:r row. The second loop gives two rows per statement, which makes 90 + 60
    // = 150 in all.
    for (int Index = 0; Index < 30; ++Index)
        Text += "ex:s" + std::to_string(Index) + " ex:p \"" + std::to_string(Index) +
                "\" ;\n    ex:q [ ex:r " + std::to_string(Index) + " ] .\n";
    Text += "@prefix late: <http://late.example/> .\n";
    for (int Index = 0; Index < 30; ++Index)
        Text += "late:alice" + std::to_string(Index) + " ex:p late:bob , \"x\" .\n";
    const std::string File = Dir.File("late.ttl");
    WriteFile(File, Text);
    // Reads all rows in order. FillValues takes the row the cursor stands on, so it has to come
    // before MoveNext. The rows go into a list and not into TStatements, because their order is
    // part of what is compared.
    const auto ReadAll = [](TRdfFileStruct& Struct) {
        std::vector<std::vector<std::string>> Rows;
        Struct.SetDataMode("S-P-O");
        Struct.Open();
        while (Struct.HasNext()) {
            Rows.emplace_back();
            Struct.FillValues(Rows.back());
            Struct.MoveNext();
        }
        Struct.Close();
        return Rows;
    };
    TRdfFileStruct Whole;
    Whole.LoadFile(File);
    const auto Expected = ReadAll(Whole);
    ASSERT_EQ(Expected.size(), 30u * 3 + 30u * 2);
    EXPECT_EQ(Expected.back()[0], "http://late.example/alice29");
    EXPECT_EQ(Expected.back()[2], "x");
    // A chunk of 1 puts a boundary after the smallest possible step, and 7 does not divide 30, so
    // boundaries fall at changing places. A chunk of 50 is excused from the streaming check below,
    // but its rows have to be the same.
    for (const int Chunk : {1, 7, 50}) {
        SCOPED_TRACE(Chunk);
        TRdfFileStruct Streamed(/*SmallFileLimit=*/0, Chunk);
        Streamed.LoadFile(File);
        ASSERT_TRUE(Streamed.IsStreaming() || Chunk == 50);
        // Whole rows are compared, with the made-up labels of the bracketed nodes. The numbering
        // therefore has to run on from one chunk to the next instead of starting again.
        EXPECT_EQ(ReadAll(Streamed), Expected);
        EXPECT_EQ(ReadAll(Streamed), Expected) << "read again from the start";
    }
}

TEST(RdfLoaders, StatementsThatCannotBeReadAreRejectedRecordsWithLineAndReason) {
    TempDir Dir;
    struct Case {
        const char* Name;
        const char* Text;
        size_t Loaded;
        std::vector<std::string> FaultStarts;
    };
    const Case Cases[] = {
        {"bad.nt",
         "<http://e/a> <http://e/p> \"1\" .\n"
         "<http://e/a> <http://e/p> \"unclosed .\n"
         "# a comment\n"
         "<http://e/a> <http://e/p> <http://e/b> <http://e/extra> .\n"
         "<http://e/a> <http://e/p> \"2\"@en .\n",
         2,
         {"line 2, column ", "line 4, column "}},
        {"bad.nq",
         "<http://e/a> <http://e/p> \"1\" <http://e/g> .\n"
         "<http://e/a> <http://e/p> \"1\" \"not a graph\" .\n",
         1,
         {"line 2, column "}},
        {"bad.ttl",
         "@prefix ex: <http://example.org/> .\n"
         "ex:a ex:p \"1\" .\n"
         "ex:b ex:p \"2\n"
         "ex:c ex:p \"3\" .\n"
         "ex:d ex:p \"4\" .\n",
         2,
         {"line 3: "}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string File = Dir.File(C.Name);
        WriteFile(File, C.Text);
        TRdfReader Reader;
        Reader.SetFileName(File);
        Reader.Open();
        std::vector<std::string> Faults;
        size_t Statements = 0;
        // A statement that could not be read comes through the same loop as the others, as a
        // record whose fault text is not empty. Reading goes on after it, so a caller has to look
        // at GetRecordFault before it uses the values.
        while (Reader.HasNext()) {
            Reader.Next();
            if (Reader.GetRecordFault().empty())
                ++Statements;
            else
                Faults.push_back(Reader.GetRecordFault());
        }
        Reader.Close();
        EXPECT_EQ(Statements, C.Loaded);
        ASSERT_EQ(Faults.size(), C.FaultStarts.size());
        for (size_t Index = 0; Index < Faults.size(); ++Index)
            EXPECT_TRUE(Faults[Index].starts_with(C.FaultStarts[Index])) << Faults[Index];
        // The rejected records are part of the count: for bad.nt it is 2 read plus 2 rejected, so
        // 4.
        EXPECT_EQ(Reader.GetRecordCount(), static_cast<int64_t>(C.Loaded + Faults.size()));
        // The notice is asked for after Close and has to be available still. The search for "1
        // statement" or "2 statement" leaves out the ending, so it fits both the singular and the
        // plural.
        const std::string Notice = Reader.GetReadNotice();
        EXPECT_NE(Notice.find(std::to_string(Faults.size()) + " statement"), std::string::npos)
            << Notice;
        EXPECT_NE(Notice.find(File), std::string::npos) << Notice;
    }
}

TEST(RdfLoaders, TypeLocalNames) {
    // The local name is what follows the last separator, be it a colon, a slash or "#". Cutting at
    // the first colon would do for foaf:Person but leave "//schema.org/Person" of the second name.
    EXPECT_EQ(TypeLocalName("foaf:Person"), "Person");
    EXPECT_EQ(TypeLocalName("http://schema.org/Person"), "Person");
    EXPECT_EQ(TypeLocalName("http://e/ns#Robot"), "Robot");
}

// An rdf:nodeID is a name: one holding "#" could be a label the loader makes up for a node the
// file leaves unnamed, so the file is refused, as its peers refuse it.
TEST(RdfLoaders, RdfXmlNodeIdThatIsNoNameRefusesTheFile) {
    TempDir Dir;
    const std::string File = Dir.File("n.rdf");
    // The outer node is given the name genid#1, and the inner one has neither rdf:about nor
    // rdf:nodeID, so it needs a made-up label. Were both to get the same one, ex:p and ex:q would
    // end up on a single subject and the link would point to itself.
    WriteFile(File, "<?xml version=\"1.0\"?>\n<rdf:RDF "
                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                    "xmlns:ex=\"http://example.org/\">\n<rdf:Description rdf:nodeID=\"genid#1\">"
                    "<ex:p><rdf:Description><ex:q>x</ex:q></rdf:Description></ex:p>"
                    "</rdf:Description>\n</rdf:RDF>\n");
    TRdfFileStruct Struct;
    try {
        Struct.LoadFile(File);
        ADD_FAILURE() << "loaded";
    } catch (const EKestrova& Error) {
        EXPECT_NE(std::string(Error.what()).find("the rdf:nodeID value \"genid#1\" is not a name"),
                  std::string::npos)
            << Error.what();
    }
}
