// One RDF graph written in five syntaxes (Turtle, and N-Triples, RDF/XML and N-Quads that rapper
// makes of it, JSON-LD that rdflib makes of it) loads the same statement rows through KestrovaCmd,
// and, read one record per subject, the same columns and rows by one saved task whatever the
// syntax and the order of the statements.
#include "tests/app/SessionCmdFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

/// Predicates that differ only past their last "/" or "#", a language tag and a datatype, and
/// blank nodes labelled b1 and B1 (which the Turtle parser would take for one of its own).
const char* const Graph = R"TTL(@prefix e: <http://e.org/> .
@prefix a: <http://a.org/> .
@prefix b: <http://b.org/> .
@prefix bn: <http://b.org/ns#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
e:s1 e:age "1"^^xsd:integer ;
     a:name "plain" ;
     b:name "hello"@en ;
     bn:name "hei"@no ;
     e:knows _:b1 .
_:b1 e:age "1" ;
     e:knows _:B1 .
_:B1 a e:Person ;
     e:label "Zoe" .
)TTL";

class RdfSyntaxesTest : public sessioncmd::SessionCmdTest {
protected:
    /// The S-P-O rows of the file loaded into {SPO}, sorted; with BlankLabels false every blank
    /// node reads "_:" (rdflib names them its own way).
    TRows LoadRows(const std::string& File, bool BlankLabels, std::string* Log) {
        DropTable("SPO");
        Exec("create table {SPO} (S varchar2(200), P varchar2(200), O varchar2(200))");
        const std::string Session = Dir.File("rdf.ldr");
        WriteFile(Session, "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
                           "SourceStoreType=File\nSourceFile=" +
                               File +
                               "\nRdfDataMode=S-P-O\nRdfClassType=\nColumns=1|2|3\n"
                               "SelectedColumnNames=subject|predicate|object\nDestSchema=" +
                               Db().User + "\nDestTable=" + Sql("{SPO}") +
                               "\nLoadType=0\nDestFields=S#VARCHAR2(200)##|P#VARCHAR2(200)##|"
                               "O#VARCHAR2(200)##\nErrorsToAllow=0\n");
        AddLogonSections(Session);
        // The tags and the datatype have no column: left out, counted, and the item fails.
        EXPECT_EQ(RunCmd(Session, Log), ExitItemsFailed) << *Log;
        EXPECT_NE(Log->find("values left out: 3 (datatypes and language tags of literals"),
                  std::string::npos)
            << *Log;
        TRows Result = Rows("select S, P, O from {SPO}");
        for (auto& Row : Result)
            for (auto& Term : Row)
                if (!BlankLabels && Term.starts_with("_:"))
                    Term = "_:";
        std::sort(Result.begin(), Result.end());
        return Result;
    }
};

TEST_F(RdfSyntaxesTest, OneGraphGivesTheSameRowsInEverySyntax) {
    if (!testsupport::HaveProgram("rapper"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper writes the other syntaxes");
    const std::string Turtle = Dir.File("g.ttl");
    WriteFile(Turtle, Graph);
    struct TSyntax {
        std::string Ext, Rapper;
    };
    const TSyntax Made[] = {{"nt", "ntriples"}, {"rdf", "rdfxml"}, {"nq", "nquads"}};
    for (const TSyntax& Syntax : Made) {
        int Exit = -1;
        testsupport::RunCommand("rapper -q -i turtle -o " + Syntax.Rapper + " " + Turtle + " > " +
                                    Dir.File("g." + Syntax.Ext),
                                &Exit);
        ASSERT_EQ(Exit, 0) << Syntax.Rapper;
    }
    int Exit = -1;
    testsupport::RunCommand("/usr/bin/python3 -c 'import sys, rdflib\n"
                            "g = rdflib.Graph(); g.parse(sys.argv[1], format=\"turtle\")\n"
                            "open(sys.argv[2], \"w\").write(g.serialize(format=\"json-ld\"))' " +
                                Turtle + " " + Dir.File("g.jsonld") + " 2>&1",
                            &Exit);
    const bool HaveJsonLd = Exit == 0;
    if (!HaveJsonLd && testsupport::RunningInCi())
        ADD_FAILURE() << "rdflib (python3-rdflib) writes the JSON-LD";

    const std::string E = "http://e.org/";
    const std::string Type = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    TRows Expected = {
        {E + "s1", E + "age", "1"},
        {E + "s1", "http://a.org/name", "plain"},
        {E + "s1", "http://b.org/name", "hello"},
        {E + "s1", "http://b.org/ns#name", "hei"},
        {E + "s1", E + "knows", "_:b1"},
        {"_:b1", E + "age", "1"},
        {"_:b1", E + "knows", "_:B1"},
        {"_:B1", Type, E + "Person"},
        {"_:B1", E + "label", "Zoe"},
    };
    std::sort(Expected.begin(), Expected.end());
    TRows Unlabelled = Expected;
    for (auto& Row : Unlabelled)
        for (auto& Term : Row)
            if (Term.starts_with("_:"))
                Term = "_:";
    std::sort(Unlabelled.begin(), Unlabelled.end());

    for (const std::string Ext : {"ttl", "nt", "rdf", "nq", "jsonld"}) {
        if (Ext == "jsonld" && !HaveJsonLd)
            continue;
        SCOPED_TRACE(Ext);
        std::string Log;
        // rdflib names blank nodes its own way; the others keep the file's labels.
        const bool Labels = Ext != "jsonld";
        EXPECT_EQ(LoadRows(Dir.File("g." + Ext), Labels, &Log), Labels ? Expected : Unlabelled)
            << Log;
        // The rows leave the tag and the datatype out, in every syntax alike, and say so.
        EXPECT_NE(Log.find("the statements are read without the datatypes and language tags"),
                  std::string::npos)
            << Log;
    }
}

/// Two predicates of one local name, a predicate with values in two languages, and a typed one.
const char* const People = R"TTL(@prefix e: <http://e.org/> .
@prefix o: <http://o.org/> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
e:s1 e:name "exname1" ;
     o:name "oname1" ;
     e:label "hello"@en , "hei"@no ;
     e:age "1"^^xsd:integer .
e:s2 e:name "exname2" ;
     e:label "plain" .
)TTL";

TEST_F(RdfSyntaxesTest, OneSavedRelationalTaskReadsTheSamePredicatesInEverySyntaxAndOrder) {
    if (!testsupport::HaveProgram("rapper"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("rapper writes the other syntaxes");
    const auto Make = [&](const std::string& Command) {
        int Exit = -1;
        const std::string Out = testsupport::RunCommand(Command + " 2>&1", &Exit);
        EXPECT_EQ(Exit, 0) << Command << "\n" << Out;
        return Exit == 0;
    };
    // The graph as written, and its statements in the opposite order, each in every syntax.
    WriteFile(Dir.File("a.ttl"), People);
    ASSERT_TRUE(
        Make("rapper -q -i turtle -o ntriples " + Dir.File("a.ttl") + " > " + Dir.File("a.nt")));
    ASSERT_TRUE(Make("tac " + Dir.File("a.nt") + " > " + Dir.File("b.nt")));
    bool HaveJsonLd = true;
    for (const std::string Order : {"a", "b"}) {
        const std::string Nt = Dir.File(Order + ".nt");
        if (Order == "b")
            ASSERT_TRUE(
                Make("rapper -q -i ntriples -o turtle " + Nt + " > " + Dir.File(Order + ".ttl")));
        ASSERT_TRUE(
            Make("rapper -q -i ntriples -o rdfxml " + Nt + " > " + Dir.File(Order + ".rdf")));
        ASSERT_TRUE(
            Make("rapper -q -i ntriples -o nquads " + Nt + " > " + Dir.File(Order + ".nq")));
        int Exit = -1;
        testsupport::RunCommand(
            "/usr/bin/python3 -c 'import sys, rdflib\n"
            "g = rdflib.Graph(); g.parse(sys.argv[1], format=\"nt\")\n"
            "open(sys.argv[2], \"w\").write(g.serialize(format=\"json-ld\"))' " +
                Nt + " " + Dir.File(Order + ".jsonld") + " 2>&1",
            &Exit);
        HaveJsonLd = HaveJsonLd && Exit == 0;
    }
    if (!HaveJsonLd && testsupport::RunningInCi())
        ADD_FAILURE() << "rdflib (python3-rdflib) writes the JSON-LD";

    // Saved once: the two names are told apart by their whole IRIs, the others by their local
    // names; the numbers are those of the columns in IRI order.
    const auto Session = [&](const std::string& File) {
        return "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               File +
               "\nRdfDataMode=Relational\nRdfClassType=\nColumns=1|4|5|3|2\n"
               "SelectedColumnNames=subject|http://e.org/name|http://o.org/name|label|age\n"
               "DestSchema=" +
               Db().User + "\nDestTable=" + Sql("{REL}") +
               "\nLoadType=0\nDestFields=S#VARCHAR2(100)##|EN#VARCHAR2(40)##|ONAME#VARCHAR2(40)##|"
               "LABEL#VARCHAR2(40)##|AGE#VARCHAR2(40)##\nErrorsToAllow=0\n";
    };
    const TRows Expected = {{"http://e.org/s1", "exname1", "oname1", "hei,hello", "1"},
                            {"http://e.org/s2", "exname2", "<null>", "plain", "<null>"}};
    for (const std::string Order : {"a", "b"})
        for (const std::string Ext : {"ttl", "nt", "rdf", "nq", "jsonld"}) {
            if (Ext == "jsonld" && !HaveJsonLd)
                continue;
            SCOPED_TRACE(Order + "." + Ext);
            DropTable("REL");
            Exec("create table {REL} (S varchar2(100), EN varchar2(40), ONAME varchar2(40), "
                 "LABEL varchar2(40), AGE varchar2(40))");
            const std::string File = Dir.File("rel.ldr");
            WriteFile(File, Session(Dir.File(Order + "." + Ext)));
            AddLogonSections(File);
            std::string Log;
            // Three tags and datatypes, and one cell joining two values: said, and a failure.
            EXPECT_EQ(RunCmd(File, &Log), ExitItemsFailed) << Log;
            EXPECT_EQ(Rows("select S, EN, ONAME, LABEL, AGE from {REL} order by S"), Expected)
                << Log;
            EXPECT_NE(Log.find("values left out: 4 (3 datatypes and language tags of literals"),
                      std::string::npos)
                << Log;
            EXPECT_NE(Log.find("1 values joined with \",\" to another value of their predicate"),
                      std::string::npos)
                << Log;
        }
}

} // namespace
