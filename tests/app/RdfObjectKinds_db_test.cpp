// An RDF object's kind makes it a value of its own, run by the built KestrovaCmd: for each syntax
// the code reads (RdfFormatExtensions), each kind of object (an IRI, a blank node, a plain, a
// typed and a language literal) stands beside an object of another kind with the same text, and
// both data modes load a table that holds what rdflib reads: the statements, and per subject and
// predicate its distinct objects. What the rows cannot hold (datatypes, language tags, values
// joined to another in a cell) is counted in the log as left out, and then the run never ends as a
// success.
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
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

enum class TObjectKindsKind { Iri, Blank, Literal, Typed, Language };

/// One object: its kind, its text (a blank node's "_:label") and a datatype or language tag.
struct TObjectKindsTerm {
    TObjectKindsKind Kind;
    std::string Text;
    std::string Tag;
};

/// A kind of object and its twin: another kind with the same text.
struct TObjectKindsCase {
    const char* Id;
    TObjectKindsTerm Object;
    TObjectKindsTerm Twin;
};

const std::string ObjectKindsXsd = "http://www.w3.org/2001/XMLSchema#";

const std::vector<TObjectKindsCase>& ObjectKindsCases() {
    static const std::vector<TObjectKindsCase> Cases = {
        {"Iri",
         {TObjectKindsKind::Iri, "http://e.org/x", ""},
         {TObjectKindsKind::Literal, "http://e.org/x", ""}},
        {"BlankNode",
         {TObjectKindsKind::Blank, "_:b1", ""},
         {TObjectKindsKind::Literal, "_:b1", ""}},
        {"PlainLiteral",
         {TObjectKindsKind::Literal, "http://e.org/y", ""},
         {TObjectKindsKind::Iri, "http://e.org/y", ""}},
        {"TypedLiteral",
         {TObjectKindsKind::Typed, "7", ObjectKindsXsd + "integer"},
         {TObjectKindsKind::Literal, "7", ""}},
        {"LanguageLiteral",
         {TObjectKindsKind::Language, "chat", "fr"},
         {TObjectKindsKind::Literal, "chat", ""}},
    };
    return Cases;
}

/// The term in Turtle, N3, N-Triples and N-Quads.
std::string ObjectKindsLineTerm(const TObjectKindsTerm& Term) {
    switch (Term.Kind) {
    case TObjectKindsKind::Iri:
        return "<" + Term.Text + ">";
    case TObjectKindsKind::Blank:
        return Term.Text;
    case TObjectKindsKind::Literal:
        return "\"" + Term.Text + "\"";
    case TObjectKindsKind::Typed:
        return "\"" + Term.Text + "\"^^<" + Term.Tag + ">";
    case TObjectKindsKind::Language:
        return "\"" + Term.Text + "\"@" + Term.Tag;
    }
    return {};
}

/// The property element of e:p in RDF/XML.
std::string ObjectKindsXmlTerm(const TObjectKindsTerm& Term) {
    switch (Term.Kind) {
    case TObjectKindsKind::Iri:
        return "<e:p rdf:resource=\"" + Term.Text + "\"/>";
    case TObjectKindsKind::Blank:
        return "<e:p rdf:nodeID=\"" + Term.Text.substr(2) + "\"/>";
    case TObjectKindsKind::Literal:
        return "<e:p>" + Term.Text + "</e:p>";
    case TObjectKindsKind::Typed:
        return "<e:p rdf:datatype=\"" + Term.Tag + "\">" + Term.Text + "</e:p>";
    case TObjectKindsKind::Language:
        return "<e:p xml:lang=\"" + Term.Tag + "\">" + Term.Text + "</e:p>";
    }
    return {};
}

/// The value object in JSON-LD.
std::string ObjectKindsJsonTerm(const TObjectKindsTerm& Term) {
    switch (Term.Kind) {
    case TObjectKindsKind::Iri:
    case TObjectKindsKind::Blank:
        return R"({"@id":")" + Term.Text + "\"}";
    case TObjectKindsKind::Literal:
        return R"({"@value":")" + Term.Text + "\"}";
    case TObjectKindsKind::Typed:
        return R"({"@value":")" + Term.Text + R"(","@type":")" + Term.Tag + "\"}";
    case TObjectKindsKind::Language:
        return R"({"@value":")" + Term.Text + R"(","@language":")" + Term.Tag + "\"}";
    }
    return {};
}

/// The file of the case in the format: the subject e:s with both objects under e:p. A format
/// the code reads and this list does not write fails the test, so that a new reader is walked.
std::string ObjectKindsFile(const std::string& Format, const TObjectKindsCase& Case) {
    const std::string Subject = "<http://e.org/s> <http://e.org/p> ";
    if (Format == "turtle" || Format == "n3" || Format == "ntriples" || Format == "nquads")
        return Subject + ObjectKindsLineTerm(Case.Object) + " .\n" + Subject +
               ObjectKindsLineTerm(Case.Twin) + " .\n";
    if (Format == "xml")
        return "<?xml version=\"1.0\"?>\n<rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
               "xmlns:e=\"http://e.org/\">\n<rdf:Description rdf:about=\"http://e.org/s\">" +
               ObjectKindsXmlTerm(Case.Object) + ObjectKindsXmlTerm(Case.Twin) +
               "</rdf:Description>\n</rdf:RDF>\n";
    if (Format == "jsonld")
        return R"({"@id":"http://e.org/s","http://e.org/p":[)" + ObjectKindsJsonTerm(Case.Object) +
               "," + ObjectKindsJsonTerm(Case.Twin) + "]}\n";
    return {};
}

const std::map<std::string, std::string> ObjectKindsRdflibFormats = {
    {"turtle", "turtle"}, {"n3", "n3"},   {"ntriples", "nt"},
    {"nquads", "nquads"}, {"xml", "xml"}, {"jsonld", "json-ld"}};

/// rdflib's reading of each file its arguments name (by threes: the file, its format, where the
/// reading goes): "S" lines of the statements (subject, predicate, object), "R" lines of the
/// distinct objects per subject and predicate, and the count of what the rows leave out in each
/// mode. A blank node stands as "_:" (rdflib names it anew), and so does a text that starts so.
const char* ObjectKindsScript = R"(
import os, sys, rdflib
def text(t):
    s = str(t)
    return '_:' if isinstance(t, rdflib.BNode) or s.startswith('_:') else s
args = sys.argv[1:]
for path, fmt, out in zip(args[0::3], args[1::3], args[2::3]):
    g = rdflib.ConjunctiveGraph()
    g.parse(path, format=fmt)
    triples = {(s, p, o) for s, p, o, c in g.quads((None, None, None, None))}
    tagged = sum(1 for s, p, o in triples
                 if isinstance(o, rdflib.Literal) and (o.datatype is not None or o.language))
    cells = {}
    for s, p, o in triples:
        cells.setdefault((text(s), str(p)), []).append(text(o))
    lines = []
    for s, p, o in sorted((text(s), str(p), text(o)) for s, p, o in triples):
        lines.append('S\t%s\t%s\t%s' % (s, p, o))
    for (s, p), objects in sorted(cells.items()):
        lines.append('R\t%s\t%s\t%s' % (s, p, '\x1f'.join(sorted(objects))))
    # A cell is one value of the table: each object joining it after the first is left out.
    joined = sum(len(objects) - 1 for objects in cells.values())
    lines.append('L\t%d\t%d' % (tagged, tagged + joined))
    with open(out + '.new', 'w') as f:
        f.write('\n'.join(lines) + '\n')
    os.rename(out + '.new', out)
)";

std::string ObjectKindsText(const std::string& Value) {
    return Value.starts_with("_:") ? "_:" : Value;
}

int64_t ObjectKindsLeftOut(const std::string& Log) {
    std::smatch Match;
    if (!std::regex_search(Log, Match, std::regex("values left out: ([0-9]+)")))
        return 0;
    return std::stoll(Match[1].str());
}

/// The formats the code reads, each with the first extension its list gives it.
std::vector<std::pair<std::string, std::string>> ObjectKindsFormats() {
    std::vector<std::pair<std::string, std::string>> Formats;
    for (const TRdfFormatExtension& Entry : RdfFormatExtensions()) {
        if (!IsReadRdfFormat(Entry.Format))
            continue;
        if (std::none_of(Formats.begin(), Formats.end(),
                         [&](const auto& Known) { return Known.first == Entry.Format; }))
            Formats.emplace_back(Entry.Format, Entry.Extension);
    }
    return Formats;
}

struct TObjectKindsRow {
    std::string Format, Extension;
    size_t Case;
    bool Relational;
};

const std::vector<TObjectKindsRow>& ObjectKindsRows() {
    static const std::vector<TObjectKindsRow> Rows = [] {
        std::vector<TObjectKindsRow> R;
        for (const auto& [Format, Extension] : ObjectKindsFormats())
            for (size_t Case = 0; Case < ObjectKindsCases().size(); ++Case)
                for (const bool Relational : {false, true})
                    R.push_back({Format, Extension, Case, Relational});
        return R;
    }();
    return Rows;
}

/// rdflib's reading of the file of a format and case, or what python said when it failed
/// (*Code then not 0). rdflib's import takes most of a second of CPU time, more than a row's
/// load: one python run reads the files of every format and case, and keeps its readings in the
/// build tree under a hash of the script, the files and rdflib's own module (an upgrade reads
/// anew); rows side by side wait on a lock for that run, and later rows take its readings.
std::string ObjectKindsReading(const std::string& Format, size_t Case, int* Code) {
    const std::filesystem::path Folder = testsupport::BuildTreeFolder("tests-rdf-object-kinds");
    std::string Known =
        std::string(ObjectKindsScript) + "\n" +
        testsupport::InstalledStamp("/usr/lib/python3/dist-packages/rdflib/__init__.py");
    std::vector<std::tuple<std::string, size_t, std::string>> Files;
    for (const auto& [Each, Extension] : ObjectKindsFormats())
        for (size_t Index = 0; Index < ObjectKindsCases().size(); ++Index) {
            Files.emplace_back(Each, Index, Extension);
            Known += "\n" + Each + "\n" + ObjectKindsFile(Each, ObjectKindsCases()[Index]);
        }
    const std::filesystem::path Readings = Folder / testsupport::ContentKey(Known);
    const auto ReadingOf = [&](const std::string& Each, size_t Index) {
        return (Readings / (Each + "_" + std::to_string(Index) + ".txt")).string();
    };
    std::vector<testsupport::TPeerInput> Inputs;
    for (const auto& [Each, Index, Extension] : Files)
        Inputs.push_back({Each + "_" + std::to_string(Index) + "." + Extension,
                          ObjectKindsFile(Each, ObjectKindsCases()[Index]),
                          ObjectKindsRdflibFormats.at(Each), ReadingOf(Each, Index)});
    const std::string Failed =
        testsupport::PythonReadingsOnce(Readings, ObjectKindsScript, Inputs, Code);
    if (*Code != 0)
        return Failed;
    return testsupport::ReadFile(ReadingOf(Format, Case));
}

class RdfObjectKindsTest : public sessioncmd::SessionCmdTest,
                           public ::testing::WithParamInterface<size_t> {};

} // namespace

TEST_P(RdfObjectKindsTest, TableHoldsWhatRdflibReads) {
    const TObjectKindsRow& Row = ObjectKindsRows()[GetParam()];
    const TObjectKindsCase& Case = ObjectKindsCases()[Row.Case];
    const std::string Text = ObjectKindsFile(Row.Format, Case);
    ASSERT_FALSE(Text.empty()) << "no writer of the format " << Row.Format;
    const std::string File = Dir.File("kinds." + Row.Extension);
    WriteFile(File, Text);

    int Code = -1;
    std::istringstream Read(ObjectKindsReading(Row.Format, Row.Case, &Code));
    if (Code != 0 && !testsupport::RunningInCi())
        GTEST_SKIP() << "rdflib (python3-rdflib) is not installed";
    ASSERT_EQ(Code, 0) << Read.str();
    std::vector<std::vector<std::string>> Statements, Cells;
    int64_t LeftOutByStatement = 0, LeftOutBySubject = 0;
    for (std::string Line; std::getline(Read, Line);) {
        std::vector<std::string> Fields;
        std::istringstream Parts(Line);
        for (std::string Field; std::getline(Parts, Field, '\t');)
            Fields.push_back(Field);
        if (Fields.size() == 4 && Fields[0] == "S")
            Statements.push_back({Fields[1], Fields[2], Fields[3]});
        else if (Fields.size() == 4 && Fields[0] == "R")
            Cells.push_back({Fields[1], Fields[2], Fields[3]});
        else if (Fields.size() == 3 && Fields[0] == "L") {
            LeftOutByStatement = std::stoll(Fields[1]);
            LeftOutBySubject = std::stoll(Fields[2]);
        }
    }
    ASSERT_EQ(Statements.size(), 2u) << Read.str();

    const std::string Mode = Row.Relational ? "Relational" : "S-P-O";
    DropTable("T");
    Exec(Row.Relational ? "create table {T} (SUBJECT VARCHAR2(400), P VARCHAR2(400))"
                        : "create table {T} (SUBJECT VARCHAR2(400), PREDICATE VARCHAR2(400), "
                          "OBJECT VARCHAR2(400), GRAPH_NAME VARCHAR2(400))");
    const std::string Session = Dir.File("load.ldr");
    WriteFile(Session, "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
                       "SourceStoreType=File\nSourceFile=" +
                           File + "\nRdfDataMode=" + Mode + "\nRdfClassType=\nDestSchema=" +
                           Db().User + "\nDestTable=" + Sql("{T}") +
                           "\nLoadType=1\nSaveTo=Database Table\nErrorsToAllow=100\n");
    AddLogonSections(Session);
    std::string Log;
    // Each format's first case by the program as a user starts it, the others by its command line
    // in a forked child (a program start costs more than such a load).
    const int Exit = Row.Case == 0 ? RunCmd(Session, &Log) : RunCmdForked(Session, &Log);

    std::vector<std::vector<std::string>> Table;
    if (Row.Relational) {
        // A cell's values are joined with ",": the texts of the cases hold none.
        for (auto Values : Rows("select SUBJECT, P from {T} order by SUBJECT")) {
            std::vector<std::string> Parts;
            std::istringstream Joined(Values[1]);
            for (std::string Part; std::getline(Joined, Part, ',');)
                Parts.push_back(ObjectKindsText(Part));
            std::sort(Parts.begin(), Parts.end());
            std::string Cell;
            for (const std::string& Part : Parts)
                Cell += (Cell.empty() ? "" : "\x1f") + Part;
            Table.push_back({ObjectKindsText(Values[0]), "http://e.org/p", Cell});
        }
        EXPECT_EQ(Table, Cells) << Log;
    } else {
        for (auto Values : Rows("select SUBJECT, PREDICATE, OBJECT from {T}"))
            Table.push_back({ObjectKindsText(Values[0]), Values[1], ObjectKindsText(Values[2])});
        std::sort(Table.begin(), Table.end());
        EXPECT_EQ(Table, Statements) << Log;
    }
    const int64_t LeftOut = Row.Relational ? LeftOutBySubject : LeftOutByStatement;
    EXPECT_EQ(ObjectKindsLeftOut(Log), LeftOut) << Log;
    EXPECT_EQ(Exit, LeftOut > 0 ? ExitItemsFailed : ExitSucceeded) << Log;
}

INSTANTIATE_TEST_SUITE_P(SyntaxesKindsAndModes, RdfObjectKindsTest,
                         ::testing::Range<size_t>(0, ObjectKindsRows().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             const TObjectKindsRow& Row = ObjectKindsRows()[Info.param];
                             return Row.Format + "_" + ObjectKindsCases()[Row.Case].Id +
                                    (Row.Relational ? "_Relational" : "_Statements");
                         });
