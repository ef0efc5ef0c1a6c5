// Every value a source holds is accounted for, run by the built KestrovaCmd: a small document of
// each shape, for each reader of the table below, loads so that the values in the table, the
// values the item's line counts as left out and the values of the rows it refused add up to the
// leaf values an independent parser (Python's json and csv, lxml, openpyxl, xlrd, rdflib) counts
// in the same file; a leaving-out never ends the run as a success. The readers are the load kinds
// of the code's own list, an RDF file in each syntax the code reads and in both its views. Beside
// it, the cases of shapes that lost values, rows or their columns.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/BuildTreeCache.h"
#include "tests/common/StandinDb.h"

#include "core/model/UConvertTypeOptions.h"
#include "files/rdf/URdfFileStruct.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

/// A layout of a load kind's file, with the session keys that choose its reader beside the kind.
struct TAccountLayout {
    std::string Id;
    std::string Extension;
    std::string Keys;
    /// An RDF file's syntax (the code's format word); empty for the other kinds.
    std::string RdfFormat = {};
    /// Whether an RDF file is read one record per subject, not one per statement.
    bool Relational = false;
};

/// The RDF layouts: each syntax the code reads, with the first extension its list gives it, in
/// the statement view and in the relational one.
std::vector<TAccountLayout> ValueAccountRdfLayouts() {
    std::vector<TAccountLayout> Layouts;
    std::set<std::string> Seen;
    for (const TRdfFormatExtension& Entry : RdfFormatExtensions()) {
        if (!IsReadRdfFormat(Entry.Format) || !Seen.insert(Entry.Format).second)
            continue;
        for (const bool Relational : {false, true})
            Layouts.push_back({std::string(Entry.Format) + (Relational ? "_Relational" : "_Spo"),
                               Entry.Extension,
                               std::string("SourceType=Rdf\nRdfDataMode=") +
                                   (Relational ? "Relational" : "S-P-O") + "\nRdfClassType=\n",
                               Entry.Format, Relational});
    }
    return Layouts;
}

/// The layouts the test writes for each load kind. A kind of the code's list that is not here
/// fails, so that a new reader joins the account.
const std::map<std::string, std::vector<TAccountLayout>>& LayoutsOfKinds() {
    static const std::map<std::string, std::vector<TAccountLayout>> Layouts = {
        {"TxtToTable",
         {{"Csv", "csv",
           "SourceType=Txt\nSourceHeader=1\nSourceDelimiter=,\nSourceQuotedBy=\"\n"}}},
        {"CsvToTable",
         {{"Csv", "csv",
           "SourceType=Csv\nSourceHeader=1\nSourceDelimiter=,\nSourceQuotedBy=\"\n"}}},
        {"TsvToTable",
         {{"Tsv", "tsv",
           "SourceType=Tsv\nSourceHeader=1\nSourceDelimiter=TAB\nSourceQuotedBy=\n"}}},
        // Arrays in a record are walked (Sublevel 2): their values are loaded or counted as left
        // out.
        // At Sublevel 1 an object or an array is the placeholder {OBJECT} or [ARRAY]: the values
        // it holds are counted as left out, as many as Sublevel 2 reads.
        {"JsonToTable",
         {{"JsonArray", "json", "SourceType=Json\nDataItem={}|data\nSublevel=2\n"},
          {"JsonRootArray", "json", "SourceType=Json\nDataItem=[]\nSublevel=2\n"},
          {"JsonLines", "jsonl", "SourceType=Json\nDataItem=[]\nSublevel=2\n"},
          {"JsonPlaceholders", "json", "SourceType=Json\nDataItem={}|data\nSublevel=1\n"}}},
        {"XmlToTable", {{"Xml", "xml", "SourceType=Xml\nDataItem=<rows>|<row>\nSublevel=1\n"}}},
        // Written by openpyxl and xlwt from the CSV layout's rows, each value a text cell.
        {"ExcelToTable",
         {{"Xlsx", "xlsx", "SourceType=Excel\nSheet=S\nHeader=1\n"},
          {"Xls", "xls", "SourceType=Excel\nSheet=S\nHeader=1\n"}}},
        {"RdfToTable", ValueAccountRdfLayouts()},
    };
    return Layouts;
}

/// A reader of the account: a load kind of one file and a layout of it (none: not written yet).
struct TReaderKind {
    std::string Kind;
    std::optional<TAccountLayout> Layout;
    std::string Name() const { return Kind + (Layout ? "_" + Layout->Id : ""); }
};

/// Every load kind of one file in the code's own list of kinds, with each layout written here.
const std::vector<TReaderKind>& Readers() {
    static const std::vector<TReaderKind> List = [] {
        std::vector<TReaderKind> Made;
        for (const TKindSessionFileSetting& Entry : KnownSessionFileSettings()) {
            if (Entry.Setting.Category != "Load" || Entry.Setting.Ext != "ldr")
                continue;
            const auto Found = LayoutsOfKinds().find(Entry.ConvertType);
            if (Found == LayoutsOfKinds().end()) {
                Made.push_back({Entry.ConvertType, std::nullopt});
                continue;
            }
            for (const TAccountLayout& Layout : Found->second)
                Made.push_back({Entry.ConvertType, Layout});
        }
        return Made;
    }();
    return List;
}

/// A shape of records: each record is a list of (name, value) pairs, a value a JSON text.
using TRecord = std::vector<std::pair<std::string, std::string>>;
struct TShape {
    const char* Id;
    std::vector<TRecord> Records;
    /// Whether a CSV file can hold it (a header of names, flat values).
    bool Flat;
    /// Whether only the layout of placeholders can take it (an object in a record, whose members
    /// a deeper sublevel spreads over columns the table does not name).
    bool PlaceholdersOnly = false;
};

std::vector<TRecord> Plain(int Count) {
    std::vector<TRecord> Records;
    for (int Index = 1; Index <= Count; ++Index)
        Records.push_back({{"CODE", "\"c" + std::to_string(Index) + "\""},
                           {"NAME", "\"n" + std::to_string(Index) + "\""}});
    return Records;
}

const std::vector<TShape>& Shapes() {
    static std::vector<TShape> List;
    if (!List.empty())
        return List;
    List.push_back({"Plain", Plain(3), true});
    List.push_back({"Empty", {}, true});
    // Past the records the columns are found in.
    std::vector<TRecord> Late = Plain(1100);
    Late.back().push_back({"LATE", "\"late\""});
    List.push_back({"MemberFirstMetLate", std::move(Late), false});
    std::vector<TRecord> Clash = Plain(2);
    Clash[0].push_back({"name", "\"case-clash\""});
    List.push_back({"NamesDifferingInCase", std::move(Clash), false});
    std::vector<TRecord> Nested = Plain(2);
    Nested[1].push_back({"TAGS", "[\"a\",\"b\",\"c\"]"});
    List.push_back({"ArrayInARecord", std::move(Nested), false});
    // A NULL of the source (JSON null, an empty field or element, no statement) is no text; the
    // texts null and (null) are, which the rule turns into NULL and the log counts.
    std::vector<TRecord> Nulls = Plain(3);
    Nulls[0][0].second = "null";
    Nulls[1][1].second = "\"null\"";
    Nulls[2][0].second = "\"(null)\"";
    List.push_back({"NullsAndNullTexts", std::move(Nulls), true});
    // One statement twice in RDF (a graph holds it once); a member twice elsewhere.
    std::vector<TRecord> Repeated = Plain(2);
    Repeated[0].push_back(Repeated[0][1]);
    List.push_back({"RepeatedValue", std::move(Repeated), false});
    std::vector<TRecord> Object = Plain(2);
    Object[1].push_back({"TAGS", "{\"A\":\"x\",\"B\":{\"C\":\"y\",\"D\":null},\"E\":[\"z\",1]}"});
    Object[0].push_back({"TAGS", "{}"});
    List.push_back({"ObjectInARecord", std::move(Object), false, true});
    return List;
}

/// The items of a flat JSON array of strings ("[\"a\",\"b\"]").
std::vector<std::string> SplitItems(const std::string& Array) {
    std::vector<std::string> Items;
    std::string Item;
    for (const char C : Array.substr(1, Array.size() - 2)) {
        if (C == ',') {
            Items.push_back(Item);
            Item.clear();
        } else {
            Item += C;
        }
    }
    Items.push_back(Item);
    return Items;
}

std::string JsonRecord(const TRecord& Record) {
    std::string Text = "{";
    for (const auto& [Name, Value] : Record)
        Text += (Text.size() > 1 ? "," : "") + ("\"" + Name + "\":" + Value);
    return Text + "}";
}

/// The JSON text of a value as an element's text: a string without its quotes.
std::string XmlText(const std::string& Value) {
    return Value.size() >= 2 && Value.front() == '"' ? Value.substr(1, Value.size() - 2) : Value;
}

/// The shape as an RDF graph in the syntax: a record is the subject e:r<number> (from 1), each
/// member a predicate of its name, an array its values of one predicate, each value a literal.
std::string ValueAccountRdfDocument(const std::string& Format, const TShape& Shape) {
    const std::string Base = "http://e.org/";
    const auto Literal = [](const std::string& Value) {
        return Value.front() == '"' ? Value : "\"" + Value + "\"";
    };
    // A null is no statement.
    const auto ValuesOf = [](const std::string& Value) {
        if (Value == "null")
            return std::vector<std::string>{};
        return Value.starts_with("[") ? SplitItems(Value) : std::vector<std::string>{Value};
    };
    std::string Text;
    for (size_t Index = 0; Index < Shape.Records.size(); ++Index) {
        const std::string Subject = "r" + std::to_string(Index + 1);
        const TRecord& Record = Shape.Records[Index];
        if (Format == "turtle" || Format == "n3") {
            std::string Members;
            for (const auto& [Name, Value] : Record) {
                if (Value == "null")
                    continue;
                std::string Objects;
                for (const std::string& Item : ValuesOf(Value))
                    Objects += (Objects.empty() ? "" : ", ") + Literal(Item);
                Members += (Members.empty() ? "" : " ;\n  ") + ("e:" + Name + " " + Objects);
            }
            Text += "e:" + Subject + " " + Members + " .\n";
        } else if (Format == "ntriples" || Format == "nquads") {
            for (const auto& [Name, Value] : Record)
                for (const std::string& Item : ValuesOf(Value))
                    Text +=
                        "<" + Base + Subject + "> <" + Base + Name + "> " + Literal(Item) + " .\n";
        } else if (Format == "xml") {
            Text += "<rdf:Description rdf:about=\"" + Base + Subject + "\">";
            for (const auto& [Name, Value] : Record)
                for (const std::string& Item : ValuesOf(Value))
                    Text += "<e:" + Name + ">" + XmlText(Item) + "</e:" + Name + ">";
            Text += "</rdf:Description>\n";
        } else {
            // A member named twice is one array of its values (JSON keeps one of two members).
            std::string Members = "\"@id\":\"e:" + Subject + "\"";
            std::map<std::string, std::vector<std::string>> Named;
            for (const auto& [Name, Value] : Record)
                Named[Name].push_back(Value);
            for (const auto& [Name, Values] : Named) {
                std::string Joined = Values.front();
                for (size_t At = 1; At < Values.size(); ++At)
                    Joined = (At == 1 ? "[" + Joined : Joined) + "," + Values[At];
                Members += ",\"e:" + Name + "\":" + Joined + (Values.size() > 1 ? "]" : "");
            }
            Text += (Text.empty() ? "" : ",\n") + ("{" + Members + "}");
        }
    }
    if (Format == "turtle" || Format == "n3")
        return "@prefix e: <" + Base + "> .\n" + Text;
    if (Format == "xml")
        return "<?xml version=\"1.0\"?>\n<rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:e=\"" +
               Base + "\">\n" + Text + "</rdf:RDF>\n";
    if (Format == "jsonld")
        return "{\"@context\":{\"e\":\"" + Base + "\"},\"@graph\":[\n" + Text + "\n]}\n";
    // A graph without a statement says so: a file without a byte is refused as empty.
    return Text.empty() ? "# no statements\n" : Text;
}

/// The document of the shape as the reader reads it.
std::string Document(const TAccountLayout& Layout, const TShape& Shape) {
    if (!Layout.RdfFormat.empty())
        return ValueAccountRdfDocument(Layout.RdfFormat, Shape);
    const std::string Id = Layout.Id;
    std::string Text;
    if (Id == "Csv" || Id == "Tsv" || Id == "Xlsx" || Id == "Xls") {
        const std::string Delimiter = Id == "Tsv" ? "\t" : ",";
        Text = "CODE" + Delimiter + "NAME\n";
        for (const TRecord& Record : Shape.Records) {
            // A null is an empty field; a TSV file without quotes holds its texts bare.
            std::string Line;
            for (const auto& Field : Record)
                Line += (Line.empty() ? "" : Delimiter) + (Field.second == "null" ? std::string()
                                                           : Id == "Tsv" ? XmlText(Field.second)
                                                                         : Field.second);
            Text += Line + "\n";
        }
        return Text;
    }
    if (Id == "Xml") {
        // An array is the element repeated, as XML holds a list.
        for (const TRecord& Record : Shape.Records) {
            Text += "<row>";
            for (const auto& [Name, Value] : Record) {
                if (Value.starts_with("[")) {
                    for (const std::string& Item : SplitItems(Value))
                        Text += "<" + Name + ">" + XmlText(Item) + "</" + Name + ">";
                } else if (Value == "null") {
                    Text += "<" + Name + "/>";
                } else {
                    Text += "<" + Name + ">" + XmlText(Value) + "</" + Name + ">";
                }
            }
            Text += "</row>\n";
        }
        return "<rows>\n" + Text + "</rows>\n";
    }
    if (Id == "JsonLines") {
        // A blank line in the middle and one at the end, as writers of the layout leave them.
        for (size_t Index = 0; Index < Shape.Records.size(); ++Index)
            Text += JsonRecord(Shape.Records[Index]) + (Index == 0 ? "\n\n" : "\n");
        return Text + "\n";
    }
    for (const TRecord& Record : Shape.Records)
        Text += (Text.empty() ? "" : ",\n") + JsonRecord(Record);
    return Id == "JsonArray" || Id == "JsonPlaceholders" ? "{\"data\":[\n" + Text + "\n]}"
                                                         : "[\n" + Text + "\n]";
}

/// Makes the workbook of the layout from the rows of a CSV file: one sheet S, each value a text
/// cell, with openpyxl or xlwt (a sheet without a row stays without a cell).
const char* ValueAccountWorkbookScript = R"(
import csv, sys
kind, source, path = sys.argv[1], sys.argv[2], sys.argv[3]
rows = list(csv.reader(open(source, newline='')))
if kind == 'Xlsx':
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = 'S'
    for row in rows:
        sheet.append(row)
    book.save(path)
else:
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet('S')
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            sheet.write(r, c, value)
    book.save(path)
)";

/// Python's own count of the file's leaf values: the total on the first line, then the count of
/// each record on a line of its own.
const char* CountScript = R"(
import csv, json, sys
kind, path = sys.argv[1], sys.argv[2]
# The texts the null text rule turns into NULL; a NULL of the file (JSON's null, an empty field) is
# neither a value nor such a text.
texts = ('null', '(null)')
# Objects as their pairs: two members of one name are two values of the file.
def load(text): return json.loads(text, object_pairs_hook=lambda pairs: ('object', pairs))
def leaves(v):
    if isinstance(v, tuple): return sum(leaves(x) for _, x in v[1])
    if isinstance(v, list): return sum(leaves(x) for x in v)
    return 0 if v is None else 1
def nulls(v):
    if isinstance(v, tuple): return sum(nulls(x) for _, x in v[1])
    if isinstance(v, list): return sum(nulls(x) for x in v)
    return 1 if v in texts else 0
if kind in ('Csv', 'Tsv'):
    rows = list(csv.reader(open(path, newline=''), delimiter=',' if kind == 'Csv' else '\t'))[1:]
    counts = [sum(1 for f in r if f != '') for r in rows]
    texted = sum(1 for r in rows for f in r if f in texts)
elif kind == 'Xlsx':
    import openpyxl
    rows = list(openpyxl.load_workbook(path).active.iter_rows(values_only=True))[1:]
    counts = [sum(1 for v in r if v not in (None, '')) for r in rows]
    texted = sum(1 for r in rows for v in r if v in texts)
elif kind == 'Xls':
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    rows = [sheet.row_values(i) for i in range(1, sheet.nrows)]
    counts = [sum(1 for v in r if v != '') for r in rows]
    texted = sum(1 for r in rows for v in r if v in texts)
elif kind == 'Xml':
    from lxml import etree
    # A value is an attribute's or a text of an element without elements in it.
    def xvalues(e):
        got = [v for v in e.attrib.values() if v != '']
        kids = list(e)
        if not kids: return got + ([e.text] if (e.text or '') != '' else [])
        return got + [v for k in kids for v in xvalues(k)]
    values = [xvalues(r) for r in etree.parse(path).getroot()]
    counts = [len(v) for v in values]
    texted = sum(1 for r in values for v in r if v in texts)
else:
    if kind == 'JsonLines':
        records = [load(l) for l in open(path) if l.strip()]
    else:
        doc = load(open(path).read())
        records = dict(doc[1])['data'] if kind in ('JsonArray', 'JsonPlaceholders') else doc
    counts = [leaves(r) for r in records]
    texted = sum(nulls(r) for r in records)
print(sum(counts), texted)
for c in counts: print(c)
)";

/// rdflib's count of the values of RDF files, for the files given as triples of arguments (file,
/// format, reading). A statement holds its subject, predicate and object, the name of its graph
/// when it has one, and a literal's datatype or language tag; one record per subject holds the
/// subject once and the rest of each of its statements. Each reading holds "0", then the total of
/// the statement view and each statement's count, then the total of the relational view and each
/// subject's count in the order of the subjects' IRIs; or "1" and what python said.
const char* ValueAccountRdfCountScript = R"(
import os, sys, traceback, rdflib
args = sys.argv[1:]
for path, fmt, out in zip(args[0::3], args[1::3], args[2::3]):
    try:
        g = rdflib.ConjunctiveGraph()
        g.parse(path, format=fmt)
        default = g.default_context.identifier
        def rest(o, c):
            named = c.identifier != default and not str(c.identifier).startswith('file:')
            tagged = isinstance(o, rdflib.Literal) and (o.datatype is not None or bool(o.language))
            return 1 + int(named) + int(tagged)
        statements, subjects = [], {}
        for s, p, o, c in g.quads((None, None, None, None)):
            statements.append(2 + rest(o, c))
            subjects[str(s)] = subjects.get(str(s), 1) + rest(o, c)
        per_subject = [subjects[k] for k in sorted(subjects)]
        # The literals the null text rule turns into NULL, and the statements the graph holds.
        texts = sum(1 for _, _, o, _ in g.quads((None, None, None, None))
                    if isinstance(o, rdflib.Literal) and str(o) in ('null', '(null)'))
        said = '0\n%d %s\n%d %s\n%d %d\n' % (sum(statements), ' '.join(map(str, statements)),
                                       sum(per_subject), ' '.join(map(str, per_subject)),
                                       texts, len(statements))
    except Exception:
        said = '1\n' + traceback.format_exc()
    with open(out + '.new', 'w') as f:
        f.write(said)
    os.rename(out + '.new', out)
)";

const std::map<std::string, std::string> ValueAccountRdflibFormats = {
    {"turtle", "turtle"}, {"n3", "n3"},   {"ntriples", "nt"},
    {"nquads", "nquads"}, {"xml", "xml"}, {"jsonld", "json-ld"}};

/// rdflib's count of the file of the RDF layout and the shape, in the form CountScript prints
/// (the total and the texts null, then each record's count), and in *Held the statements the
/// graph holds; or what python said (*Code then not 0). rdflib's import
/// takes most of a second of CPU time: one python run counts the files of every syntax and shape,
/// and keeps its readings in the build tree under a hash of the script, the texts and rdflib's
/// own module; rows side by side wait on a lock for that run, and later rows take its readings.
std::string ValueAccountRdfCounts(const TAccountLayout& Layout, size_t ShapeIndex, int* Code,
                                  int64_t* Held) {
    std::vector<std::pair<std::string, std::string>> Formats;
    for (const TAccountLayout& Each : ValueAccountRdfLayouts())
        if ((Formats.empty() || Formats.back().first != Each.RdfFormat) &&
            ValueAccountRdflibFormats.contains(Each.RdfFormat))
            Formats.emplace_back(Each.RdfFormat, Each.Extension);
    std::string Known =
        std::string(ValueAccountRdfCountScript) + "\n" +
        testsupport::InstalledStamp("/usr/lib/python3/dist-packages/rdflib/__init__.py");
    for (const auto& [Format, Extension] : Formats)
        for (const TShape& Shape : Shapes())
            if (!Shape.PlaceholdersOnly)
                Known += "\n" + Format + "\n" + ValueAccountRdfDocument(Format, Shape);
    const std::filesystem::path Readings =
        testsupport::BuildTreeFolder("tests-value-account-rdf") / testsupport::ContentKey(Known);
    const auto ReadingOf = [&](const std::string& Format, size_t Index) {
        return (Readings / (Format + "-" + std::to_string(Index) + ".txt")).string();
    };
    std::vector<testsupport::TPeerInput> Inputs;
    for (const auto& [Format, Extension] : Formats)
        for (size_t Index = 0; Index < Shapes().size(); ++Index)
            if (!Shapes()[Index].PlaceholdersOnly)
                Inputs.push_back({Format + std::to_string(Index) + "." + Extension,
                                  ValueAccountRdfDocument(Format, Shapes()[Index]),
                                  ValueAccountRdflibFormats.at(Format), ReadingOf(Format, Index)});
    const std::string Failed =
        testsupport::PythonReadingsOnce(Readings, ValueAccountRdfCountScript, Inputs, Code);
    if (*Code != 0)
        return Failed;
    std::istringstream Reading(ReadFile(ReadingOf(Layout.RdfFormat, ShapeIndex)));
    std::string Status, Statements, Subjects, Texts;
    std::getline(Reading, Status);
    std::getline(Reading, Statements);
    std::getline(Reading, Subjects);
    std::getline(Reading, Texts);
    *Code = Status == "0" ? 0 : 1;
    if (*Code != 0)
        return Reading.str();
    std::istringstream TextsAndHeld(Texts);
    int64_t NullTexts = 0;
    TextsAndHeld >> NullTexts >> *Held;
    std::string Counts = Layout.Relational ? Subjects : Statements;
    for (char& C : Counts)
        C = C == ' ' ? '\n' : C;
    const size_t TotalEnd = std::min(Counts.find('\n'), Counts.size());
    return Counts.substr(0, TotalEnd) + " " + std::to_string(NullTexts) + Counts.substr(TotalEnd);
}

/// Runs CountScript on each file of its arguments (triples of file, layout, reading), as
/// PythonReadingsOnce gives them: each reading holds "0" and what the count printed, or "1" and
/// what python said.
const char* ValueAccountTextCountScript = R"(
import contextlib, io, os, sys, traceback
count = compile(COUNT, 'count.py', 'exec')
args = sys.argv[1:]
for path, kind, out in zip(args[0::3], args[1::3], args[2::3]):
    printed = io.StringIO()
    try:
        sys.argv = ['count.py', kind, path]
        with contextlib.redirect_stdout(printed):
            exec(count, {'__name__': '__main__'})
        said = '0\n' + printed.getvalue()
    except Exception:
        said = '1\n' + traceback.format_exc()
    with open(out + '.new', 'w') as f:
        f.write(said)
    os.rename(out + '.new', out)
)";

/// Whether the row of the layout and the shape is skipped (its file cannot hold the shape).
bool ValueAccountSkips(const TAccountLayout& Layout, const TShape& Shape) {
    const std::string& Id = Layout.Id;
    if ((Id == "Csv" || Id == "Tsv" || Id == "Xlsx" || Id == "Xls") && !Shape.Flat)
        return true;
    return Shape.PlaceholdersOnly && Id != "JsonPlaceholders";
}

/// Python's count of the document of a layout read as text (not a workbook, not RDF) and the
/// shape, as CountScript prints it; or what python said (*Code then not 0). A python start costs
/// more than a row's count: one python run counts the documents of every such layout and shape,
/// and keeps its readings in the build tree under a hash of the script and the documents; rows
/// side by side wait on a lock for that run, and later rows take its readings.
std::string ValueAccountTextCounts(const TAccountLayout& Layout, size_t ShapeIndex, int* Code) {
    const std::string Script =
        "COUNT = r'''" + std::string(CountScript) + "'''\n" + ValueAccountTextCountScript;
    std::vector<const TAccountLayout*> Layouts;
    std::set<std::string> Seen;
    for (const TReaderKind& Reader : Readers())
        if (Reader.Layout && Reader.Layout->RdfFormat.empty() && Reader.Layout->Id != "Xlsx" &&
            Reader.Layout->Id != "Xls" && Seen.insert(Reader.Layout->Id).second)
            Layouts.push_back(&*Reader.Layout);
    std::string Known =
        Script + "\n" +
        testsupport::InstalledStamp("/usr/lib/python3/dist-packages/lxml/__init__.py");
    for (const TAccountLayout* Each : Layouts)
        for (const TShape& Shape : Shapes())
            if (!ValueAccountSkips(*Each, Shape))
                Known += "\n" + Each->Id + "\n" + Document(*Each, Shape);
    const std::filesystem::path Readings =
        testsupport::BuildTreeFolder("tests-value-account-text") / testsupport::ContentKey(Known);
    const auto ReadingOf = [&](const std::string& Id, size_t Index) {
        return (Readings / (Id + "-" + std::to_string(Index) + ".txt")).string();
    };
    std::vector<testsupport::TPeerInput> Inputs;
    for (const TAccountLayout* Each : Layouts)
        for (size_t Index = 0; Index < Shapes().size(); ++Index)
            if (!ValueAccountSkips(*Each, Shapes()[Index]))
                Inputs.push_back({Each->Id + std::to_string(Index) + "." + Each->Extension,
                                  Document(*Each, Shapes()[Index]), Each->Id,
                                  ReadingOf(Each->Id, Index)});
    const std::string Failed = testsupport::PythonReadingsOnce(Readings, Script, Inputs, Code);
    if (*Code != 0)
        return Failed;
    const std::string Reading = ReadFile(ReadingOf(Layout.Id, ShapeIndex));
    *Code = Reading.starts_with("0\n") ? 0 : 1;
    return *Code == 0 ? Reading.substr(2) : Reading;
}

class ValueAccountTest : public sessioncmd::SessionCmdTest,
                         public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {
protected:
    /// A row whose file cannot hold its shape is skipped
    /// before the logon and the setup of the program's parts, which took most of such a row's
    /// time.
    void SetUp() override {
        const TReaderKind& Reader = Readers()[std::get<0>(GetParam())];
        const TShape& Shape = Shapes()[std::get<1>(GetParam())];
        if (Reader.Layout && ValueAccountSkips(*Reader.Layout, Shape))
            GTEST_SKIP() << "the layout's file holds no such shape (a delimited file or a sheet "
                            "holds no nested value; only placeholders keep an object's values to "
                            "one column)";
        SessionCmdTest::SetUp();
    }

    struct TRun {
        int Exit = -1;
        std::string Log;
    };

    /// Started: by the program as a user starts it, else by its command line in a forked child
    /// (a program start costs more than such a load).
    TRun Load(const std::string& File, const std::string& Keys, const std::string& Table,
              bool Started) {
        const std::string Session = Dir.File("load.ldr");
        WriteFile(Session, "[Load]\n" + Keys + "DestType=Table\nSourceStoreType=File\nSourceFile=" +
                               File + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql(Table) +
                               "\nLoadType=1\nSaveTo=Database Table\nErrorsToAllow=100\n");
        AddLogonSections(Session);
        TRun Run;
        Run.Exit = Started ? RunCmd(Session, &Run.Log) : RunCmdForked(Session, &Run.Log);
        return Run;
    }
};

/// The number after "values left out: " in the item's line; 0 when there is none.
int64_t LeftOutCount(const std::string& Log) {
    std::smatch Match;
    if (!std::regex_search(Log, Match,
                           std::regex("records    Elapsed: [^\\n]*values left out: "
                                      "([0-9]+)")))
        return 0;
    return std::stoll(Match[1].str());
}

/// The count of texts the log says were written as NULL; 0 when it says none.
int64_t NullTextCount(const std::string& Log) {
    std::smatch Match;
    if (!std::regex_search(Log, Match, std::regex("([0-9]+) texts were written as NULL")))
        return 0;
    return std::stoll(Match[1].str());
}

/// The count of statements the log says repeat an earlier one; 0 when it says none.
int64_t RepeatedStatementCount(const std::string& Log) {
    std::smatch Match;
    if (!std::regex_search(Log, Match,
                           std::regex("([0-9]+) statements? repeats? one written before it")))
        return 0;
    return std::stoll(Match[1].str());
}

/// The records the log names as refused ("Row rejected, record 3: ..."), from 1.
std::vector<int64_t> RefusedRecords(const std::string& Log) {
    std::vector<int64_t> Records;
    const std::regex Line("Row rejected, record ([0-9]+)");
    for (auto It = std::sregex_iterator(Log.begin(), Log.end(), Line); It != std::sregex_iterator();
         ++It)
        Records.push_back(std::stoll((*It)[1].str()));
    return Records;
}

} // namespace

TEST_P(ValueAccountTest, TableLeftOutAndRefusedAddUpToTheFilesValues) {
    const TReaderKind& Reader = Readers()[std::get<0>(GetParam())];
    const TShape& Shape = Shapes()[std::get<1>(GetParam())];
    if (!Reader.Layout)
        FAIL() << "The load kind " << Reader.Kind
               << " has no layout in this test: write its documents and count their values";
    const TAccountLayout& Layout = *Reader.Layout;
    if (!Layout.RdfFormat.empty() && !ValueAccountRdflibFormats.contains(Layout.RdfFormat))
        FAIL() << "The RDF syntax " << Layout.RdfFormat
               << " has no document in this test: write its graphs and name its rdflib format";
    const std::string Id = Layout.Id;
    const bool Workbook = Id == "Xlsx" || Id == "Xls";
    const std::string File = Dir.File(std::string("shape.") + Layout.Extension);
    const std::string Script = Dir.File("count.py");
    std::string Arguments;
    if (Workbook) {
        // One python makes the workbook and counts its values: a second start would import the
        // sheet module again, which takes about a second of CPU time.
        const std::string Rows = Dir.File("shape-rows.csv");
        WriteFile(Rows, Document(Layout, Shape));
        WriteFile(Script, std::string(ValueAccountWorkbookScript) +
                              "sys.argv = [sys.argv[0], kind, path]\n" + CountScript);
        Arguments = " " + Id + " " + ShellQuote(Rows) + " " + ShellQuote(File);
    } else {
        WriteFile(File, Document(Layout, Shape));
    }
    int Code = -1;
    int64_t Held = -1;
    const std::string Output =
        Workbook ? RunCommand("/usr/bin/python3 " + ShellQuote(Script) + Arguments, &Code)
        : Layout.RdfFormat.empty()
            ? ValueAccountTextCounts(Layout, std::get<1>(GetParam()), &Code)
            : ValueAccountRdfCounts(Layout, std::get<1>(GetParam()), &Code, &Held);
    ASSERT_EQ(Code, 0) << Output;
    std::istringstream Counted(Output);
    int64_t Total = 0;
    int64_t NullTexts = 0;
    Counted >> Total >> NullTexts;
    std::vector<int64_t> PerRecord;
    for (int64_t Count = 0; Counted >> Count;)
        PerRecord.push_back(Count);

    // A column for every name the file holds, in its first record's order.
    std::vector<std::string> Columns;
    std::set<std::string> Seen;
    for (const TRecord& Record : Shape.Records)
        for (const auto& Field : Record) {
            std::string Upper = Field.first;
            for (char& C : Upper)
                C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
            if (Seen.insert(Upper).second)
                Columns.push_back(Upper);
        }
    if (Columns.empty())
        Columns = {"CODE", "NAME"};
    // The statement view's own columns; the relational one's subject beside its predicates.
    if (!Layout.RdfFormat.empty() && !Layout.Relational)
        Columns = {"SUBJECT", "PREDICATE", "OBJECT", "GRAPH_NAME"};
    else if (Layout.Relational)
        Columns.insert(Columns.begin(), "SUBJECT");
    DropTable("T");
    std::string Create;
    for (const std::string& Column : Columns)
        Create += (Create.empty() ? "" : ", ") + Column + " VARCHAR2(100)";
    Exec("create table {T} (" + Create + ")");
    Exec("insert into {T} (" + Columns[0] + ") values ('kept')");

    // Each reader's first shape by the program as a user starts it, the others forked.
    const TRun Run = Load(File, "ConvertType=" + Reader.Kind + "\n" + Layout.Keys, "{T}",
                          std::get<1>(GetParam()) == 0);
    // A placeholder {OBJECT} or [ARRAY] is no value of the file: the values it stands for are
    // counted as left out. Its braces are made by chr(): the statement's own "{NAME}" would name
    // a table of this test.
    int64_t InTable = 0;
    std::string Count;
    for (const std::string& Column : Columns)
        Count += (Count.empty() ? "" : " + ") +
                 ("count(" + Column + ") - count(case when " + Column +
                  " in (chr(123) || 'OBJECT' || chr(125), '[ARRAY]') then 1 end)");
    InTable = std::stoll(Value("select " + Count + " from {T}"));
    const int64_t LeftOut = LeftOutCount(Run.Log);
    // The texts the rule turned into NULL, each counted; a NULL of the file is none of them.
    const int64_t MadeNull = NullTextCount(Run.Log);
    EXPECT_EQ(MadeNull, NullTexts) << Run.Log;
    int64_t Refused = 0;
    // A file refused whole, its reason in the log, refuses each of its values and leaves the
    // table as it was.
    if (Run.Log.find("The item failed. Rows read: 0, loaded: 0, rejected: 0, not loaded: 0. The "
                     "rest of the source was not read.") != std::string::npos) {
        EXPECT_EQ(Rows("select " + Columns[0] + " from {T}"),
                  (std::vector<std::vector<std::string>>{{"kept"}}))
            << Run.Log;
        InTable -= 1;
        Refused = Total;
    }
    for (const int64_t Record : RefusedRecords(Run.Log)) {
        ASSERT_GE(Record, 1) << Run.Log;
        ASSERT_LE(static_cast<size_t>(Record), PerRecord.size()) << Run.Log;
        Refused += PerRecord[static_cast<size_t>(Record - 1)];
    }
    // A statement written twice is one of the graph: either view shows it once and the log
    // counts the repeats.
    int64_t Repeats = 0;
    if (!Layout.RdfFormat.empty()) {
        int64_t Written = 0;
        for (const TRecord& Record : Shape.Records)
            for (const auto& Field : Record)
                Written += Field.second == "null" ? 0
                           : Field.second.starts_with("[")
                               ? static_cast<int64_t>(SplitItems(Field.second).size())
                               : 1;
        Repeats = Written - Held;
        EXPECT_EQ(RepeatedStatementCount(Run.Log), Repeats) << Run.Log;
    }
    EXPECT_EQ(InTable + LeftOut + Refused + MadeNull, Total)
        << "table " << InTable << ", left out " << LeftOut << ", refused " << Refused
        << ", texts made NULL " << MadeNull << ", repeated statements " << Repeats << "\n"
        << Run.Log;
    if (LeftOut > 0 || Refused > 0)
        EXPECT_EQ(Run.Exit, ExitItemsFailed) << Run.Log;
    else
        EXPECT_EQ(Run.Exit, ExitSucceeded) << Run.Log;
}

INSTANTIATE_TEST_SUITE_P(ReadersAndShapes, ValueAccountTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Readers().size()),
                                            ::testing::Range<size_t>(0, Shapes().size())),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& Info) {
                             return Readers()[std::get<0>(Info.param)].Name() + "_" +
                                    Shapes()[std::get<1>(Info.param)].Id;
                         });

namespace {

/// A source whose columns a task chooses by name: a load kind of one file with a layout of it, or
/// a table or a query of the source database.
struct TSelectionSource {
    std::string Kind;
    std::optional<TAccountLayout> Layout;
    bool Database = false;
    std::string Name() const { return Kind + (Layout ? "_" + Layout->Id : ""); }
};

/// Every load kind of one file with each of its layouts (RDF in its relational view, whose
/// columns are the members' names, in one syntax), then a table and a query of the database.
const std::vector<TSelectionSource>& SelectionSources() {
    static const std::vector<TSelectionSource> List = [] {
        std::vector<TSelectionSource> Made;
        bool RdfTaken = false;
        for (const TReaderKind& Reader : Readers()) {
            if (Reader.Layout && !Reader.Layout->RdfFormat.empty()) {
                if (!Reader.Layout->Relational || RdfTaken)
                    continue;
                RdfTaken = true;
            }
            Made.push_back({Reader.Kind, Reader.Layout});
        }
        for (const char* Kind : {"TableToTable", "QueryToTable"})
            Made.push_back({Kind, std::nullopt, true});
        return Made;
    }();
    return List;
}

class SelectedColumnsTest : public sessioncmd::SessionCmdTest,
                            public ::testing::WithParamInterface<size_t> {};

} // namespace

// SelectedColumnNames=NAME|CODE into a table of (CODE, X, NAME) with no DestFields: each chosen
// column goes into the table's column of its name, whatever the order of the selection, and the
// column no chosen one names stays empty, without a word of NULLs. A table source had put the
// values by place: its statement kept the selection's order (a text landed in a number column as
// a true/false word).
TEST_P(SelectedColumnsTest, EachChosenColumnGoesIntoTheTableColumnOfItsName) {
    const TSelectionSource& Source = SelectionSources()[GetParam()];
    if (!Source.Database && !Source.Layout)
        FAIL() << "The load kind " << Source.Kind
               << " has no layout in this test: write its document";
    const TShape& Shape = Shapes().front();
    DropTable("SEL");
    Exec("create table {SEL} (CODE VARCHAR2(100), X VARCHAR2(100), NAME VARCHAR2(100))");
    std::string Session;
    std::string Keys;
    if (Source.Database) {
        DropTable("SELSRC");
        Exec("create table {SELSRC} (CODE VARCHAR2(100), NAME VARCHAR2(100))");
        for (const TRecord& Record : Shape.Records)
            Exec("insert into {SELSRC} values ('" + XmlText(Record[0].second) + "', '" +
                 XmlText(Record[1].second) + "')");
        Session = Dir.File("copy.ulq");
        Keys = "[Convert]\nConvertType=" + Source.Kind + "\n" +
               (Source.Kind == "TableToTable"
                    ? "SourceType=Table\nSourceSchema=" + Db().User +
                          "\nSourceTable=" + Sql("{SELSRC}") + "\n"
                    : "SourceType=Query\nSql=select CODE, NAME from " + Sql("{SELSRC}") + "\n");
    } else {
        const TAccountLayout& Layout = *Source.Layout;
        const std::string File = Dir.File(std::string("chosen.") + Layout.Extension);
        // The rows as plain texts: a layout without quote marks would keep them in its values.
        std::string Flat = Layout.Id == "Tsv" ? "CODE\tNAME\n" : "CODE,NAME\n";
        for (const TRecord& Record : Shape.Records)
            Flat += XmlText(Record[0].second) + (Layout.Id == "Tsv" ? "\t" : ",") +
                    XmlText(Record[1].second) + "\n";
        if (Layout.Id == "Xlsx" || Layout.Id == "Xls") {
            const std::string Rows = Dir.File("chosen-rows.csv");
            const std::string Script = Dir.File("book.py");
            WriteFile(Rows, Flat);
            WriteFile(Script, ValueAccountWorkbookScript);
            int Code = -1;
            const std::string Output =
                RunCommand("/usr/bin/python3 " + ShellQuote(Script) + " " + Layout.Id + " " +
                               ShellQuote(Rows) + " " + ShellQuote(File),
                           &Code);
            ASSERT_EQ(Code, 0) << Output;
        } else {
            WriteFile(File,
                      Layout.Id == "Csv" || Layout.Id == "Tsv" ? Flat : Document(Layout, Shape));
        }
        Session = Dir.File("load.ldr");
        Keys = "[Load]\nConvertType=" + Source.Kind + "\n" + Layout.Keys +
               "SourceStoreType=File\nSourceFile=" + File + "\nSaveTo=Database Table\n";
    }
    WriteFile(Session,
              Keys + "SelectedColumnNames=NAME|CODE\nDestType=Table\nDestSchema=" + Db().User +
                  "\nDestTable=" + Sql("{SEL}") + "\nLoadType=0\nErrorsToAllow=0\n");
    AddLogonSections(Session);
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
    // The source holds no NULL and no null text: the empty column is none of its values.
    EXPECT_EQ(Log.find("written as NULL"), std::string::npos) << Log;
    std::string Expected;
    for (const TRecord& Record : Shape.Records)
        Expected += (Expected.empty() ? "" : "\n") + XmlText(Record[0].second) + "|<null>|" +
                    XmlText(Record[1].second);
    EXPECT_EQ(testsupport::StandinPsql(Db(), Sql("select coalesce(\"CODE\", '<null>'), "
                                                 "coalesce(\"X\", '<null>'), coalesce(\"NAME\", "
                                                 "'<null>') from \"{SEL}\" order by 1, 3")),
              Expected)
        << Log;
}

INSTANTIATE_TEST_SUITE_P(EverySourceKind, SelectedColumnsTest,
                         ::testing::Range<size_t>(0, SelectionSources().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return SelectionSources()[Info.param].Name();
                         });

namespace {

/// A case's file text, or what makes it: a long text is made by the row that loads it alone, not
/// by every process of the program (each row is one) as its table of cases is built.
class TCaseText {
public:
    TCaseText(std::string Text) : FText(std::move(Text)) {}
    TCaseText(const char* Text) : FText(Text) {}
    template <typename Maker>
    requires std::is_invocable_r_v<std::string, Maker> TCaseText(Maker Make)
        : FMake(std::move(Make)) {}
    std::string Text() const { return FMake ? FMake() : FText; }

private:
    std::string FText;
    std::function<std::string()> FMake;
};

/// A JSON file (or a file of the kind its keys name) loaded into a table of (CODE, NAME) holding
/// one row before, with Replace.
struct TJsonCase {
    const char* Id;
    TCaseText Text;
    /// Keys beside the file's (the data item first).
    std::string Keys;
    /// The table's rows after the run, ordered by CODE; NULL as "<null>".
    std::vector<std::vector<std::string>> Rows;
    int Exit;
    /// What the log says; empty for nothing in particular.
    std::string Said;
    /// For a long file in place of Rows: the table's count of rows, of NAME values and its
    /// largest NAME, joined by ",".
    std::string Summary = {};
    /// The rows of the bad-row file under its header CODE, NAME: each row's values of those
    /// columns, then a text its reason holds. Not looked at when empty.
    std::vector<std::vector<std::string>> BadRows = {};
    /// What the log must not say.
    std::string NotSaid = {};
};

std::string ValueAccountRepeated(int Count, const std::function<std::string(int)>& Item) {
    std::string Text;
    for (int Index = 1; Index <= Count; ++Index)
        Text += (Index > 1 ? "," : "") + Item(Index);
    return Text;
}

const std::string CsvKeys = "ConvertType=TxtToTable\nSourceType=Txt\nSourceHeader=1\n"
                            "SourceDelimiter=,\nSourceQuotedBy=\"\n";
const std::string XmlKeys = "ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<rows>|<row>\n";

const std::vector<TJsonCase>& JsonCases() {
    static const std::vector<TJsonCase> Cases = {
        // No record, no row: as a file of a header alone, the table's old row goes and the log
        // says so.
        {"EmptyArrayMember",
         "{\"data\":[]}",
         "DataItem={}|data\n",
         {},
         ExitSucceeded,
         "the source gave no rows"},
        {"EmptyRootArray", "[]", "DataItem=[]\n", {}, ExitSucceeded, "the source gave no rows"},
        {"EmptyObjectMember",
         "{\"data\":{}}",
         "DataItem={}|data\n",
         {},
         ExitSucceeded,
         "the source gave no rows"},
        {"EmptyXmlRecordSet",
         "<rows/>",
         "ConvertType=XmlToTable\nSourceType=Xml\nDataItem=rows|row\n",
         {},
         ExitSucceeded,
         "the source gave no rows"},
        {"ErrorAnswerWithEmptyData",
         "{\"error\":\"unauthorized\",\"data\":[]}",
         "DataItem={}|data\n",
         {},
         ExitSucceeded,
         "the source gave no rows"},
        // Every scalar of an array is a record.
        {"ArrayOfScalars",
         "{\"CODE\":[\"a\",\"b\",\"c\"]}",
         "DataItem={}|CODE\n",
         {{"a", "<null>"}, {"b", "<null>"}, {"c", "<null>"}},
         ExitSucceeded,
         ""},
        // Each record once, all 25 of them, in the flat mode.
        {"FlatModeRecords",
         "{\"data\":[" +
             ValueAccountRepeated(25,
                                  [](int I) {
                                      return "{\"CODE\":\"" + std::string(I < 10 ? "0" : "") +
                                             std::to_string(I) + "\",\"NAME\":\"n\"}";
                                  }) +
             "]}",
         "DataItem={}|data\nArrayDataMode=Flat Array Items\n",
         [] {
             std::vector<std::vector<std::string>> Rows;
             for (int I = 1; I <= 25; ++I)
                 Rows.push_back({std::string(I < 10 ? "0" : "") + std::to_string(I), "n"});
             return Rows;
         }(),
         ExitSucceeded, ""},
        // A member first met past the records the columns are found in.
        {"MemberOfTheLastOfManyRecords",
         "[" +
             ValueAccountRepeated(1500,
                                  [](int I) {
                                      return "{\"CODE\":\"c" + std::to_string(I) + "\"" +
                                             (I == 1500 ? ",\"LATE\":\"x\"" : "") + "}";
                                  }) +
             "]",
         "DataItem=[]\n",
         {},
         ExitItemsFailed,
         "values left out: 1 (members first met after the columns were found: LATE)"},
        // A member the first records lack is taken when the task names it, as the log named it.
        {"SelectedMemberOfTheLastOfManyRecords",
         "[" +
             ValueAccountRepeated(1500,
                                  [](int I) {
                                      return "{\"CODE\":\"c" + std::to_string(I) + "\"" +
                                             (I == 1500 ? ",\"NAME\":\"x\"" : "") + "}";
                                  }) +
             "]",
         "DataItem=[]\nSelectedColumnNames=CODE|NAME\n",
         {},
         ExitSucceeded,
         "",
         "1500,1,x"},
        {"SelectedMemberOfTheLastOfManyLines",
         [] {
             std::string Lines;
             for (int I = 1; I <= 60; ++I)
                 Lines += "{\"CODE\":\"c" + std::to_string(I) + "\"" +
                          (I == 60 ? ",\"name\":\"x\"" : "") + "}\n";
             return Lines;
         }(),
         "DataItem=[]\nSelectedColumnNames=CODE|NAME\n",
         {},
         ExitSucceeded,
         "",
         "60,1,x"},
        {"SelectedMemberOfNoRecord",
         "[{\"CODE\":\"1\"},{\"CODE\":\"2\"}]",
         "DataItem=[]\nSelectedColumnNames=CODE|NAME\n",
         {{"old", "row"}},
         ExitItemsFailed,
         "has no column \"NAME\" that the task reads"},
        // Two members of one record for one column: the record is refused, naming both.
        {"NamesDifferingInCase",
         "[{\"CODE\":\"1\",\"NAME\":\"Ann\",\"name\":\"case-clash\"},{\"CODE\":\"2\",\"NAME\":"
         "\"Bob\"}]",
         "DataItem=[]\n",
         {{"2", "Bob"}},
         ExitItemsFailed,
         "the members NAME and name both go to the column NAME",
         "",
         {{"1", "case-clash", "(the values read: \"Ann\", \"case-clash\")"}}},
        // A member given twice: its row keeps the value a JSON reader keeps, the reason names
        // both; a member the task does not choose takes no field of the row.
        {"MemberGivenTwice",
         "[{\"CODE\":\"a\",\"NAME\":\"n1\",\"NAME\":\"n2\"},{\"CODE\":\"b\",\"NAME\":\"m\"}]",
         "DataItem=[]\n",
         {{"b", "m"}},
         ExitItemsFailed,
         "the member NAME is given more than once",
         "",
         {{"a", "n2", "(the values read: \"n1\", \"n2\")"}}},
        {"SelectedMemberGivenTwice",
         "[{\"CODE\":\"a\",\"PAD\":\"q\",\"NAME\":\"n1\",\"NAME\":\"n2\",\"NAME\":\"n3\"}]",
         "DataItem=[]\nSelectedColumnNames=CODE|NAME\n",
         {{"old", "row"}},
         ExitItemsFailed,
         "the member NAME is given more than once",
         "",
         {{"a", "n3", "(the values read: \"n1\", \"n2\", \"n3\")"}}},
        // Valid JSON the layout guess took for several documents.
        {"WrittenWithoutIndentation",
         "{\n\"data\": [\n{\n\"CODE\": \"1\",\n\"NAME\": \"a\"\n},\n{\n\"CODE\": \"2\",\n"
         "\"NAME\": \"b\"\n}\n]\n}\n",
         "DataItem={}|data\n",
         {{"1", "a"}, {"2", "b"}},
         ExitSucceeded,
         ""},
        {"JsonLinesWithBlankLines",
         "{\"CODE\":\"1\",\"NAME\":\"a\"}\n\n{\"CODE\":\"2\",\"NAME\":\"b\"}\n\n",
         "DataItem=[]\n",
         {{"1", "a"}, {"2", "b"}},
         ExitSucceeded,
         ""},
        // The names decide the column, not the place: those the task gives, and those a header
        // shares with the table.
        {"CsvSelectedNamesWithoutColumns",
         "NAME,CODE\na,x\n",
         CsvKeys + "SelectedColumnNames=CODE|NAME\n",
         {{"x", "a"}},
         ExitSucceeded,
         ""},
        {"CsvHeaderInAnotherOrder", "NAME,CODE\na,x\n", CsvKeys, {{"x", "a"}}, ExitSucceeded, ""},
        {"JsonFirstRecordLacksAMember",
         "[{\"NAME\":\"a\"},{\"CODE\":\"x\",\"NAME\":\"c\"}]",
         "DataItem=[]\n",
         {{"x", "c"}, {"<null>", "a"}},
         ExitSucceeded,
         ""},
        {"XmlElementsInAnotherOrder",
         "<rows><row><NAME>a</NAME><CODE>x</CODE></row></rows>",
         XmlKeys,
         {{"x", "a"}},
         ExitSucceeded,
         ""},
        // A name of two columns picks neither: the file is refused, the table kept.
        {"CsvSelectedNameOfTwoColumns",
         "CODE,NAME,NAME\n1,a,b\n",
         CsvKeys + "SelectedColumnNames=CODE|NAME\n",
         {{"old", "row"}},
         ExitItemsFailed,
         "has the column NAME twice (columns 2 and 3)"},
        // A header naming a column of the table twice: which value the column takes cannot be
        // told. Refused as a folder load refuses it, the table kept.
        {"CsvHeaderNamingAColumnTwice",
         "CODE,CODE\n1,2\n",
         CsvKeys,
         {{"old", "row"}},
         ExitItemsFailed,
         "has the column CODE twice (columns 1 and 2); the destination's column CODE takes one "
         "of them."},
        // Read to the end of its line, as the layout has it, and said.
        {"CsvQuoteNeverClosed",
         "CODE,NAME\n1,\"unclosed\n2,b\n",
         CsvKeys,
         {{"1", "unclosed"}, {"2", "b"}},
         ExitSucceeded,
         "open a quote that their line does not close (the first on line 2)"},
        // Without multi-line records, a quoted value that a later line closes makes its lines one
        // record, refused whole: never a row of the value's last line. A bad byte in it or not;
        // a tab-delimited file with quotes reads through the same code.
        {"CsvQuotedValueOverLinesWithABadByte",
         "CODE,NAME\r\n1,a\r\n2,\"x\xFF\r\ny\"\r\n3,c\r\n4,d\r\n",
         CsvKeys,
         {{"1", "a"}, {"3", "c"}, {"4", "d"}},
         ExitItemsFailed,
         "Row rejected, line 3, record 2: bytes not valid in UTF-8"},
        {"CsvQuotedValueOverLines",
         "CODE,NAME\r\n1,a\r\n2,\"x\r\ny\"\r\n3,c\r\n4,d\r\n",
         CsvKeys,
         {{"1", "a"}, {"3", "c"}, {"4", "d"}},
         ExitItemsFailed,
         "Row rejected, line 3, record 2: the quoted value opened on line 3 goes on to line 4"},
        {"TsvQuotedValueOverLines",
         "CODE\tNAME\n1\ta\n2\t\"x\ny\"\n3\tc\n",
         "ConvertType=TsvToTable\nSourceType=Tsv\nSourceHeader=1\nSourceDelimiter=TAB\n"
         "SourceQuotedBy=\"\n",
         {{"1", "a"}, {"3", "c"}},
         ExitItemsFailed,
         "Row rejected, line 3, record 2: the quoted value opened on line 3 goes on to line 4"},
        // XML: a name first met past the records the columns are found in, and two nodes of a
        // record for one column.
        {"XmlElementOfTheEleventhRecord",
         "<rows>" +
             ValueAccountRepeated(11,
                                  [](int I) {
                                      return "<row><CODE>c" + std::string(I < 10 ? "0" : "") +
                                             std::to_string(I) + "</CODE><NAME>n</NAME>" +
                                             (I == 11 ? "<LATE>x</LATE>" : "") + "</row>";
                                  }) +
             "</rows>",
         XmlKeys,
         [] {
             std::vector<std::vector<std::string>> Rows;
             for (int I = 1; I <= 11; ++I)
                 Rows.push_back({"c" + std::string(I < 10 ? "0" : "") + std::to_string(I), "n"});
             return Rows;
         }(),
         ExitItemsFailed,
         "values left out: 1 (elements and attributes first met after the columns "
         "were found: LATE)"},
        // A name the first records lack is taken when the task names it, as for JSON.
        {"XmlSelectedElementOfTheEleventhRecord",
         "<rows>" +
             ValueAccountRepeated(11,
                                  [](int I) {
                                      return "<row><CODE>c" + std::to_string(I) + "</CODE>" +
                                             (I == 11 ? "<name>x</name>" : "") + "</row>";
                                  }) +
             "</rows>",
         XmlKeys + "SelectedColumnNames=CODE|NAME\n",
         {},
         ExitSucceeded,
         "",
         "11,1,x"},
        // The same in a file past the size read whole: the records after the first are searched
        // as the file streams by (it was refused as having no such column).
        {"XmlSelectedElementOfALateRecordOfAStreamedFile",
         [] {
             std::string Text = "<rows>";
             const std::string Pad(100, 'p');
             for (int I = 1; I <= 90000; ++I)
                 Text.append("<row><CODE>")
                     .append(std::to_string(I))
                     .append("</CODE><PAD>")
                     .append(Pad)
                     .append("</PAD>")
                     .append(I == 89999 ? "<name>late</name>" : "")
                     .append("</row>");
             return Text.append("</rows>");
         },
         XmlKeys + "SelectedColumnNames=CODE|NAME\n",
         {},
         ExitSucceeded,
         "",
         "90000,1,late"},
        // A JSON member given twice in one object: readers keep the first, the last or refuse
        // it, so no value of it is the file's. The record is refused, naming the member.
        {"MemberGivenTwiceInOneObject",
         "[{\"CODE\":\"1\",\"NAME\":\"a\",\"NAME\":\"b\"},{\"CODE\":\"2\",\"NAME\":\"c\"}]",
         "DataItem=[]\n",
         {{"2", "c"}},
         ExitItemsFailed,
         "record 1: the member NAME is given more than once in one object"},
        // Given twice in a member no column reads: the record loads, the member being left
        // alone as every member the task does not select.
        {"MemberGivenTwiceThatNoColumnReads",
         "[{\"CODE\":\"1\",\"NAME\":\"a\",\"X\":1,\"X\":2},{\"CODE\":\"2\",\"NAME\":\"c\"}]",
         "DataItem=[]\nSelectedColumnNames=CODE|NAME\n",
         {{"1", "a"}, {"2", "c"}},
         ExitSucceeded,
         ""},
        // Inside a placeholder: every value the file holds there is counted, the earlier one too.
        {"MemberGivenTwiceInsideAPlaceholder",
         "[{\"CODE\":\"1\",\"NAME\":{\"x\":1,\"x\":{\"a\":2,\"b\":3}}}]",
         "DataItem=[]\nSublevel=1\n",
         {{"1", "{OBJECT}"}},
         ExitItemsFailed,
         "values left out: 3 (values inside JSON objects and arrays loaded as the placeholder"},
        // Inside an object loaded as its whole text, which would lack the earlier value.
        {"MemberGivenTwiceInsideAWholeJsonString",
         "[{\"CODE\":\"1\",\"NAME\":{\"x\":1,\"y\":{\"x\":2,\"x\":3}}},"
         "{\"CODE\":\"2\",\"NAME\":{\"x\":1}}]",
         "DataItem=[]\nSublevel=1\nArrayObjectValueMode=Whole JSON String\n",
         {{"2", "{\"x\":1}"}},
         ExitItemsFailed,
         "record 1: the member NAME/y/x is given more than once in one object"},
        {"XmlAttributeAndElementOfOneName",
         "<rows><row CODE=\"7\"><CODE>element</CODE><NAME>a</NAME></row>"
         "<row><CODE>2</CODE><NAME>b</NAME></row></rows>",
         XmlKeys,
         {{"2", "b"}},
         ExitItemsFailed,
         "record 1: the element CODE and the attribute CODE both go to the column CODE"},
        {"XmlNamesDifferingInCase",
         "<rows><row><CODE>1</CODE><NAME>upper</NAME><name>lower</name></row>"
         "<row><CODE>2</CODE><NAME>b</NAME></row></rows>",
         XmlKeys,
         {{"2", "b"}},
         ExitItemsFailed,
         "record 1: the element NAME and the element name both go to the column NAME"},
        // A member on the data item's path given twice: Python's json keeps the last value, other
        // readers the first, so which records the file holds cannot be told. The file is
        // refused before any change, naming the member: read as an array of objects, as the
        // document's tree (a path through an element's position), and a level above the array.
        {"DataItemMemberGivenTwice",
         "{\"data\":[{\"CODE\":\"1\",\"NAME\":\"a\"}],\"data\":[{\"CODE\":\"2\",\"NAME\":\"b\"}]}",
         "DataItem={}|data\n",
         {{"old", "row"}},
         ExitRunFailed,
         "The member \"data\" on the path of the data item is given more than once in one object"},
        {"DataItemMemberGivenTwiceAboveAPosition",
         "{\"data\":[[{\"CODE\":\"1\",\"NAME\":\"a\"}]],\"data\":[[{\"CODE\":\"2\",\"NAME\":\"b\"}]"
         "]}",
         "DataItem={}|data^0\n",
         {{"old", "row"}},
         ExitRunFailed,
         "The member \"data\" on the path of the data item \"{}|data^0\" is given more than once"},
        {"DataItemParentGivenTwice",
         "{\"outer\":{\"data\":[{\"CODE\":\"1\",\"NAME\":\"a\"}]},\"outer\":{\"data\":[{"
         "\"CODE\":\"2\",\"NAME\":\"b\"}]}}",
         "DataItem={}|outer|data\n",
         {{"old", "row"}},
         ExitRunFailed,
         "The member \"outer\" on the path of the data item is given more than once in one object"},
        // The XML path's element given twice: its second element's records were left out.
        {"XmlDataItemElementGivenTwice",
         "<doc><rows><row><CODE>1</CODE><NAME>a</NAME></row></rows>"
         "<rows><row><CODE>2</CODE><NAME>b</NAME></row></rows></doc>",
         "ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<doc>|<rows>|<row>\n",
         {{"old", "row"}},
         ExitRunFailed,
         "cannot be read. The element rows on the path to the records occurs more than once in one "
         "element"},
        // "{}" reads the root: of a file of several documents, each is a record.
        {"JsonLinesWithTheRootAsDataItem",
         "{\"CODE\":\"1\",\"NAME\":\"a\"}\n{\"CODE\":\"2\",\"NAME\":\"b\"}\n"
         "{\"CODE\":\"3\",\"NAME\":\"c\"}\n",
         "DataItem={}\n",
         {{"1", "a"}, {"2", "b"}, {"3", "c"}},
         ExitSucceeded,
         "3 records"},
        {"DocumentsOneAfterAnotherWithTheRootAsDataItem",
         "{\n  \"CODE\": \"1\",\n  \"NAME\": \"a\"\n}\n{\n  \"CODE\": \"2\",\n  \"NAME\": "
         "\"b\"\n}\n",
         "DataItem={}\n",
         {{"1", "a"}, {"2", "b"}},
         ExitSucceeded,
         "2 records"},
        // A refused record's values are counted once, as refused: not its later array items as
        // left out besides.
        {"RefusedRecordsLaterItems",
         "[{\"CODE\":\"1\",\"NAME\":[{\"x\":1,\"x\":2},{\"x\":5}]},{\"CODE\":\"2\",\"NAME\":["
         "{\"x\":7}]}]",
         "DataItem=[]\nSublevel=2\n",
         {{"2", "7"}},
         ExitItemsFailed,
         "1 rows can not convert.",
         "",
         {},
         "values left out"},
        {"XmlRepeatedElement",
         "<rows><row><CODE>1</CODE><NAME>one</NAME><NAME>two</NAME></row>"
         "<row><CODE>2</CODE><NAME>b</NAME></row></rows>",
         XmlKeys,
         {{"2", "b"}},
         ExitItemsFailed,
         "record 1: the element NAME occurs more than once",
         "",
         {{"1", "one", "(the values read: \"one\", \"two\")"}}},
        // An attribute and an element for one chosen column: the row keeps the first read under
        // it, not the markup of the second nor the value of a column the task does not read.
        {"XmlSelectedAttributeAndElement",
         "<rows><row NAME=\"attr\"><CODE>2</CODE><PAD>q</PAD><NAME>elem</NAME></row></rows>",
         XmlKeys + "Sublevel=1\nSelectedColumnNames=CODE|NAME\n",
         {{"old", "row"}},
         ExitItemsFailed,
         "the element NAME and the attribute NAME both go to the column NAME",
         "",
         {{"2", "elem", "(the values read: \"elem\", \"attr\")"}}},
    };
    return Cases;
}

/// The load kind of a case: its keys' ConvertType, JSON when they name none.
std::string JsonCaseKind(const TJsonCase& Case) {
    return Case.Keys.starts_with("ConvertType=") ? Case.Keys.substr(0, Case.Keys.find('\n'))
                                                 : std::string("ConvertType=JsonToTable");
}

/// Whether the case runs the program as a user starts it: the first case of each load kind and
/// exit status does; the others run its command line in a forked child (a program start costs
/// more than such a load).
bool JsonCaseStartsTheProgram(size_t Index) {
    for (size_t Earlier = 0; Earlier < Index; ++Earlier)
        if (JsonCases()[Earlier].Exit == JsonCases()[Index].Exit &&
            JsonCaseKind(JsonCases()[Earlier]) == JsonCaseKind(JsonCases()[Index]))
            return false;
    return true;
}

} // namespace

class JsonShapeCaseTest : public sessioncmd::SessionCmdTest,
                          public ::testing::WithParamInterface<size_t> {};

TEST_P(JsonShapeCaseTest, LoadsEachRecordOrSaysWhatItLeftOut) {
    const TJsonCase& Case = JsonCases()[GetParam()];
    DropTable("T");
    Exec("create table {T} (CODE VARCHAR2(100), NAME VARCHAR2(100))");
    Exec("insert into {T} values ('old', 'row')");
    const std::string File = Dir.File(Case.Keys.starts_with(CsvKeys)   ? "case.csv"
                                      : Case.Keys.starts_with(XmlKeys) ? "case.xml"
                                                                       : "case.json");
    WriteFile(File, Case.Text.Text());
    const std::string Session = Dir.File("case.ldr");
    const bool OtherKind = Case.Keys.starts_with("ConvertType=");
    WriteFile(Session,
              "[Load]\n" +
                  std::string(OtherKind ? "" : "ConvertType=JsonToTable\nSourceType=Json\n") +
                  "DestType=Table\nSourceStoreType=File\nSourceFile=" + File + "\n" + Case.Keys +
                  "DestSchema=" + Db().User + "\nDestTable=" + Sql("{T}") +
                  "\nLoadType=1\nSaveTo=Database Table\nErrorsToAllow=10\n");
    AddLogonSections(Session);
    std::string Log;
    EXPECT_EQ(JsonCaseStartsTheProgram(GetParam()) ? RunCmd(Session, &Log)
                                                   : RunCmdForked(Session, &Log),
              Case.Exit)
        << Log;
    if (!Case.Summary.empty()) {
        EXPECT_EQ(Value("select count(*) || ',' || count(NAME) || ',' || coalesce(max(NAME), '') "
                        "from {T}"),
                  Case.Summary)
            << Log;
    } else if (Case.Id != std::string("MemberOfTheLastOfManyRecords")) {
        EXPECT_EQ(Rows("select CODE, NAME from {T} order by CODE"), Case.Rows) << Log;
    } else {
        EXPECT_EQ(Value("select count(*) from {T}"), "1500") << Log;
    }
    if (!Case.Said.empty()) {
        EXPECT_NE(Log.find(Case.Said), std::string::npos) << Log;
    }
    if (!Case.NotSaid.empty()) {
        EXPECT_EQ(Log.find(Case.NotSaid), std::string::npos) << Log;
    }
    if (Case.BadRows.empty())
        return;
    // Read back as a user's tool reads it: each row's field count, then its fields.
    const std::string Script = Dir.File("badrows.py");
    WriteFile(Script,
              "import csv, sys\n"
              "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')):\n"
              "    print('\\t'.join([str(len(row))] + row))\n");
    const std::string BadFile =
        (Home.DataHome() / "Kestrova" / (std::filesystem::path(File).stem().string() + "_bad.txt"))
            .string();
    int Code = -1;
    const std::string Output =
        RunCommand("/usr/bin/python3 " + ShellQuote(Script) + " " + ShellQuote(BadFile), &Code);
    ASSERT_EQ(Code, 0) << Output;
    std::vector<std::vector<std::string>> Read;
    std::istringstream Lines(Output);
    for (std::string Line; std::getline(Lines, Line);) {
        std::vector<std::string> Fields;
        std::istringstream Parts(Line);
        for (std::string Field; std::getline(Parts, Field, '\t');)
            Fields.push_back(Field);
        Read.push_back(Fields);
    }
    ASSERT_FALSE(Read.empty()) << BadFile;
    const std::vector<std::string> Header = {"2", "CODE", "NAME"};
    EXPECT_EQ(Read.front(), Header) << Output;
    ASSERT_EQ(Read.size(), Case.BadRows.size() + 1) << Output;
    for (size_t Row = 0; Row < Case.BadRows.size(); ++Row) {
        const std::vector<std::string>& Got = Read[Row + 1];
        const std::vector<std::string>& Want = Case.BadRows[Row];
        // One field per column of the header, then the reason.
        ASSERT_EQ(Got.size(), Header.size() + 1) << Output;
        EXPECT_EQ(Got.front(), std::to_string(Header.size())) << Output;
        for (size_t Column = 0; Column + 1 < Want.size(); ++Column)
            EXPECT_EQ(Got[Column + 1], Want[Column]) << "column " << Header[Column + 1] << "\n"
                                                     << Output;
        EXPECT_NE(Got.back().find(Want.back()), std::string::npos) << Output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonShapeCaseTest, ::testing::Range<size_t>(0, JsonCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return std::string(JsonCases()[Info.param].Id);
                         });

namespace {

/// A workbook whose first sheet, Empty, holds no cell, whose second, S, holds a header and a row,
/// and whose third, H, hidden, a header and a row, made by a peer program; and which sheet the
/// task chooses.
struct TEmptySheetCase {
    const char* Id;
    const char* Extension;
    /// The Sheet line of the session; empty for none (the first sheet).
    const char* SheetLine;
    int Exit;
    std::vector<std::vector<std::string>> Rows;
    const char* Said;
};

const char* EmptySheetBookScript = R"(
import sys
kind, path = sys.argv[1], sys.argv[2]
if kind == 'xlsx':
    import openpyxl
    book = openpyxl.Workbook()
    book.active.title = 'Empty'
    sheet = book.create_sheet('S')
    sheet.append(['CODE', 'NAME'])
    sheet.append(['1', 'a'])
    hidden = book.create_sheet('H')
    hidden.sheet_state = 'hidden'
    hidden.append(['CODE', 'NAME'])
    hidden.append(['2', 'b'])
    book.save(path)
else:
    import xlwt
    book = xlwt.Workbook()
    book.add_sheet('Empty')
    for name, row in (('S', ['1', 'a']), ('H', ['2', 'b'])):
        sheet = book.add_sheet(name)
        for c, v in enumerate(['CODE', 'NAME']): sheet.write(0, c, v)
        for c, v in enumerate(row): sheet.write(1, c, v)
    sheet.visibility = 1
    book.save(path)
)";

void PrintTo(const TEmptySheetCase& Case, std::ostream* Out) {
    *Out << Case.Extension << "_" << Case.Id;
}

std::vector<TEmptySheetCase> EmptySheetCases() {
    std::vector<TEmptySheetCase> Cases;
    for (const char* Extension : {"xlsx", "xls"}) {
        // A sheet without a value has no row, as an empty file: refused, the table kept.
        Cases.push_back({"ByName",
                         Extension,
                         "Sheet=Empty\n",
                         ExitRunFailed,
                         {{"old", "row"}},
                         "The sheet \"Empty\" of "});
        Cases.push_back({"First",
                         Extension,
                         "",
                         ExitRunFailed,
                         {{"old", "row"}},
                         "The first sheet \"Empty\" of "});
        // Among the sheets it is passed over, said in the log; a hidden sheet is one of every
        // sheet, read and named so.
        Cases.push_back({"All",
                         Extension,
                         "Sheet=ALL\n",
                         ExitSucceeded,
                         {{"1", "a"}, {"2", "b"}},
                         "loaded S, H (hidden); passed over, without rows: Empty."});
    }
    return Cases;
}

} // namespace

class EmptySheetTest : public sessioncmd::SessionCmdTest,
                       public ::testing::WithParamInterface<TEmptySheetCase> {};

TEST_P(EmptySheetTest, ASheetWithoutAValueGivesNoRow) {
    const TEmptySheetCase& Case = GetParam();
    DropTable("T");
    Exec("create table {T} (CODE VARCHAR2(100), NAME VARCHAR2(100))");
    Exec("insert into {T} values ('old', 'row')");
    const std::string Book = Dir.File(std::string("book.") + Case.Extension);
    const std::string Maker = Dir.File("book.py");
    WriteFile(Maker, EmptySheetBookScript);
    int Made = -1;
    const std::string Said = RunCommand("/usr/bin/python3 " + ShellQuote(Maker) + " " +
                                            Case.Extension + " " + ShellQuote(Book) + " 2>&1",
                                        &Made);
    ASSERT_EQ(Made, 0) << Said;
    const std::string Session = Dir.File("sheet.ldr");
    WriteFile(Session, "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nHeader=1\n" +
                           std::string(Case.SheetLine) +
                           "DestType=Table\nSourceStoreType=File\nSourceFile=" + Book +
                           "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{T}") +
                           "\nLoadType=1\nSaveTo=Database Table\nErrorsToAllow=10\n");
    AddLogonSections(Session);
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), Case.Exit) << Log;
    EXPECT_EQ(Rows("select CODE, NAME from {T} order by CODE"), Case.Rows) << Log;
    EXPECT_NE(Log.find(Case.Said), std::string::npos) << Log;
}

INSTANTIATE_TEST_SUITE_P(Workbooks, EmptySheetTest, ::testing::ValuesIn(EmptySheetCases()),
                         [](const ::testing::TestParamInfo<TEmptySheetCase>& Info) {
                             return std::string(Info.param.Extension) + "_" + Info.param.Id;
                         });

namespace {

/// A sheet S of a header, rows 2-3, a row 6 of a space and a tab, and a row 12, the rows between
/// them empty, made by a peer.
const char* BlankRowsBookScript = R"(
import sys
kind, path = sys.argv[1], sys.argv[2]
rows = {0: ['CODE', 'NAME'], 1: ['1', 'a'], 2: ['2', 'b'], 5: [' ', '\t'], 11: ['12', 'x']}
if kind == 'xlsx':
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = 'S'
    for r, row in rows.items():
        for c, v in enumerate(row): sheet.cell(row=r + 1, column=c + 1, value=v)
    book.save(path)
else:
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet('S')
    for r, row in rows.items():
        for c, v in enumerate(row): sheet.write(r, c, v)
    book.save(path)
)";

class BlankSheetRowsTest : public sessioncmd::SessionCmdTest,
                           public ::testing::WithParamInterface<const char*> {};

} // namespace

// Empty rows among a sheet's rows are no records: passed over and counted, as a delimited file's
// empty lines are, never loaded as rows of NULLs; a row of blanks holds values and is loaded.
TEST_P(BlankSheetRowsTest, EmptyRowsAmongTheRowsArePassedOverAndCounted) {
    const std::string Extension = GetParam();
    DropTable("T");
    Exec("create table {T} (CODE VARCHAR2(100), NAME VARCHAR2(100))");
    const std::string Book = Dir.File("gaps." + Extension);
    const std::string Maker = Dir.File("gaps.py");
    WriteFile(Maker, BlankRowsBookScript);
    int Made = -1;
    const std::string Said = RunCommand("/usr/bin/python3 " + ShellQuote(Maker) + " " + Extension +
                                            " " + ShellQuote(Book) + " 2>&1",
                                        &Made);
    ASSERT_EQ(Made, 0) << Said;
    for (const char* SheetLine : {"Sheet=S\n", "Sheet=ALL\n"}) {
        const std::string Session = Dir.File("gaps.ldr");
        WriteFile(Session, "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nHeader=1\n" +
                               std::string(SheetLine) +
                               "DestType=Table\nSourceStoreType=File\nSourceFile=" + Book +
                               "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{T}") +
                               "\nLoadType=1\nSaveTo=Database Table\nErrorsToAllow=10\n");
        AddLogonSections(Session);
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        EXPECT_EQ(Rows("select CODE, NAME from {T} order by CODE"),
                  (std::vector<std::vector<std::string>>{
                      {" ", "\t"}, {"1", "a"}, {"12", "x"}, {"2", "b"}}))
            << SheetLine << Log;
        EXPECT_NE(Log.find("7 empty rows among the rows of " + Book +
                           " (sheets S) were passed "
                           "over, not loaded."),
                  std::string::npos)
            << Log;
    }
}

INSTANTIATE_TEST_SUITE_P(Workbooks, BlankSheetRowsTest, ::testing::Values("xlsx", "xls"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });

namespace {

/// A database source copied into a table, whole or with its columns chosen in another order (a
/// table of that order takes them).
struct TDatabaseSourceCase {
    const char* Id;
    const char* Kind;
    const char* Selection;
    const char* DestColumns;
};

class DatabaseSourceNullTest : public sessioncmd::SessionCmdTest,
                               public ::testing::WithParamInterface<TDatabaseSourceCase> {};

} // namespace

// A NULL of a source table is no text: only the texts null and (null) it holds are counted as
// texts written as NULL, whichever columns the copy takes in whatever order.
TEST_P(DatabaseSourceNullTest, OnlyTextsAreCountedAsMadeNull) {
    const TDatabaseSourceCase& Case = GetParam();
    DropTable("NSRC");
    DropTable("NDST");
    Exec("create table {NSRC} (ID NUMBER(10), S VARCHAR2(10), T VARCHAR2(10))");
    Exec("insert into {NSRC} values (1, NULL, '(null)')");
    Exec("insert into {NSRC} values (2, 'null', NULL)");
    Exec("insert into {NSRC} values (3, NULL, NULL)");
    Exec(std::string("create table {NDST} (") + Case.DestColumns + ")");
    const std::string Kind = Case.Kind;
    const std::string Session = Dir.File("copy.ulq");
    WriteFile(
        Session,
        "[Convert]\nConvertType=" + Kind + "ToTable\nSourceType=" + Kind + "\nDestType=Table\n" +
            (Kind == "Table" ? "SourceSchema=" + Db().User + "\nSourceTable=" + Sql("{NSRC}") + "\n"
                             : "Sql=select ID, S, T from " + Sql("{NSRC}") + "\n") +
            Case.Selection + "DestSchema=" + Db().User + "\nDestTable=" + Sql("{NDST}") +
            "\nLoadType=0\n");
    AddLogonSections(Session);
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Rows("select ID, coalesce(S, '<null>'), coalesce(T, '<null>') from {NDST} order by "
                   "ID"),
              (std::vector<std::vector<std::string>>{
                  {"1", "<null>", "<null>"}, {"2", "<null>", "<null>"}, {"3", "<null>", "<null>"}}))
        << Log;
    EXPECT_NE(Log.find("2 texts were written as NULL (per column: T 1, S 1)"), std::string::npos)
        << Log;
}

namespace {

/// Rows of a file written into a table whose check refuses some of them, in batches (Replace) or
/// row by row (Upsert); the check made at each row or, a key of another table, at the commit.
struct TRefusedRowCase {
    const char* Id;
    const char* LoadKeys;
    bool AtCommit = false;
};

class RefusedRowNullTextTest : public sessioncmd::SessionCmdTest,
                               public ::testing::WithParamInterface<TRefusedRowCase> {};

} // namespace

// A row the server refuses holds nothing in the table: its texts null are not counted among the
// texts written as NULL, only those of the rows it took.
TEST_P(RefusedRowNullTextTest, OnlyTheRowsTheServerTookCount) {
    DropTable("T");
    if (GetParam().AtCommit) {
        DropTable("CODES");
        Exec("create table {CODES} (CODE VARCHAR2(10) primary key)");
        for (const char* Code : {"1", "2", "3"})
            Exec(std::string("insert into {CODES} values ('") + Code + "')");
        Exec("create table {T} (CODE VARCHAR2(10) references {CODES} (CODE) deferrable initially "
             "deferred, NAME VARCHAR2(100))");
    } else {
        Exec("create table {T} (CODE VARCHAR2(10) check (CODE <> 'bad'), NAME VARCHAR2(100))");
    }
    const std::string File = Dir.File("checked.csv");
    WriteFile(File, "CODE,NAME\n1,null\nbad,(null)\n2,b\n3,null\nbad,null\n");
    const std::string Session = Dir.File("checked.ldr");
    WriteFile(Session, "[Load]\n" + CsvKeys + "DestType=Table\nSourceStoreType=File\nSourceFile=" +
                           File + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{T}") + "\n" +
                           GetParam().LoadKeys + "SaveTo=Database Table\nErrorsToAllow=10\n");
    AddLogonSections(Session);
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), ExitItemsFailed) << Log;
    EXPECT_EQ(Rows("select CODE, coalesce(NAME, '<null>') from {T} order by CODE"),
              (std::vector<std::vector<std::string>>{{"1", "<null>"}, {"2", "b"}, {"3", "<null>"}}))
        << Log;
    EXPECT_NE(Log.find("2 texts were written as NULL (per column: NAME 2)"), std::string::npos)
        << Log;
}

INSTANTIATE_TEST_SUITE_P(
    Writers, RefusedRowNullTextTest,
    ::testing::Values(TRefusedRowCase{"Batches", "LoadType=1\n"},
                      TRefusedRowCase{"RowByRow", "LoadType=3\nUpdateKey=CODE\n"},
                      TRefusedRowCase{"BatchesAtTheLastCommit", "LoadType=1\n", true},
                      TRefusedRowCase{"RowByRowAtTheLastCommit", "LoadType=3\nUpdateKey=CODE\n",
                                      true}),
    [](const ::testing::TestParamInfo<TRefusedRowCase>& Info) {
        return std::string(Info.param.Id);
    });

INSTANTIATE_TEST_SUITE_P(
    Sources, DatabaseSourceNullTest,
    ::testing::Values(TDatabaseSourceCase{"TableWhole", "Table", "",
                                          "ID NUMBER(10), S VARCHAR2(10), T VARCHAR2(10)"},
                      TDatabaseSourceCase{"QueryWhole", "Query", "",
                                          "ID NUMBER(10), S VARCHAR2(10), T VARCHAR2(10)"},
                      TDatabaseSourceCase{"TableChosen", "Table", "SelectedColumnNames=T|S|ID\n",
                                          "T VARCHAR2(10), S VARCHAR2(10), ID NUMBER(10)"},
                      TDatabaseSourceCase{"QueryChosen", "Query", "SelectedColumnNames=T|S|ID\n",
                                          "T VARCHAR2(10), S VARCHAR2(10), ID NUMBER(10)"}),
    [](const ::testing::TestParamInfo<TDatabaseSourceCase>& Info) {
        return std::string(Info.param.Id);
    });
