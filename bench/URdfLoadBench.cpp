// Measures RDF input on a 1,000,000-statement N-Triples file (100,000 subjects with 10 predicates
// each: texts, typed numbers, language-tagged labels and links): the load into the triple table,
// the statement view read to its last value (streamed in chunks, as the source reads a large
// file), and the relational view (one record per subject) read to its last value; beside the time
// of "rapper -i ntriples -c" counting the same file.
// The same statements as JSON-LD are loaded last.
// Usage: bench_rdf_load [statements, default 1000000] [runs, default 3] [jsonld: that load only].
// Prints seconds and rates.
#include "files/rdf/URdfFileStruct.h"
#include "platform/db/VirtualTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& Name, int64_t Statements) {
    std::ofstream Out(Name, std::ios::binary);
    const char* const Kinds[] = {"name", "city",  "age",  "label", "knows",
                                 "mail", "score", "note", "born",  "type"};
    for (int64_t Index = 0; Index < Statements; ++Index) {
        const int64_t Subject = Index / 10;
        const int Kind = static_cast<int>(Index % 10);
        Out << "<http://example.org/person/" << Subject << "> <http://example.org/ns#"
            << Kinds[Kind] << "> ";
        switch (Kind) {
        case 2:
        case 6:
            Out << "\"" << (Subject * 7 + Kind) % 100
                << "\"^^<http://www.w3.org/2001/XMLSchema#integer>";
            break;
        case 3:
            Out << "\"Person " << Subject << "\"@en";
            break;
        case 4:
            Out << "<http://example.org/person/" << (Subject * 31 + 7) % (Statements / 10 + 1)
                << ">";
            break;
        case 5:
            Out << "\"p" << Subject << "@example.org\"";
            break;
        case 9:
            Out << "<http://example.org/ns#Person>";
            break;
        default:
            Out << "\"value " << Kind << " of subject " << Subject << "\"";
        }
        Out << " .\n";
    }
}

/// The same statements as Turtle: prefixes, one statement per subject with its predicates in a
/// ";" list over lines, a long literal every 100 subjects.
void WriteTurtle(const std::string& Name, int64_t Statements) {
    std::ofstream Out(Name, std::ios::binary);
    Out << "@prefix p: <http://example.org/person/> .\n@prefix ns: <http://example.org/ns#> .\n"
           "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";
    for (int64_t Subject = 0; Subject < Statements / 10; ++Subject) {
        Out << "p:" << Subject << " a ns:Person ;\n    ns:name \"value 0 of subject " << Subject
            << "\" ;\n    ns:city \"value 1 of subject " << Subject << "\" ;\n    ns:age "
            << (Subject * 7 + 2) % 100 << " ;\n    ns:label \"Person " << Subject
            << "\"@en ;\n    ns:knows p:" << (Subject * 31 + 7) % (Statements / 10 + 1)
            << " ;\n    ns:mail \"p" << Subject << "@example.org\" ;\n    ns:score \""
            << (Subject * 7 + 6) % 100 << "\"^^xsd:integer ;\n    ns:born \"value 8 of subject "
            << Subject << "\" ;\n    ns:note \"\"\"value 7\nof subject " << Subject << "\"\"\" .\n";
    }
}

/// The same statements as JSON-LD: a context naming the two prefixes and the typed members, and
/// one node object a subject in "@graph", its ten members beside its "@id".
void WriteJsonLd(const std::string& Name, int64_t Statements) {
    std::ofstream Out(Name, std::ios::binary);
    Out << "{\"@context\": {\"p\": \"http://example.org/person/\", \"ns\": "
           "\"http://example.org/ns#\", \"xsd\": \"http://www.w3.org/2001/XMLSchema#\",\n"
           " \"ns:knows\": {\"@type\": \"@id\"}, \"ns:score\": {\"@type\": \"xsd:integer\"}},\n"
           " \"@graph\": [\n";
    for (int64_t Subject = 0; Subject < Statements / 10; ++Subject) {
        Out << (Subject > 0 ? ",\n" : "") << "{\"@id\": \"p:" << Subject
            << "\", \"@type\": \"ns:Person\", \"ns:name\": \"value 0 of subject " << Subject
            << "\", \"ns:city\": \"value 1 of subject " << Subject
            << "\", \"ns:age\": " << (Subject * 7 + 2) % 100 << ", \"ns:label\": {\"@value\": "
            << "\"Person " << Subject << "\", \"@language\": \"en\"}, \"ns:knows\": \"p:"
            << (Subject * 31 + 7) % (Statements / 10 + 1) << "\", \"ns:mail\": \"p" << Subject
            << "@example.org\", \"ns:score\": \"" << (Subject * 7 + 6) % 100
            << "\", \"ns:born\": \"value 8 of subject " << Subject
            << "\", \"ns:note\": \"value 7 of subject " << Subject << "\"}";
    }
    Out << "\n]}\n";
}

double Seconds(std::chrono::steady_clock::duration Duration) {
    return std::chrono::duration<double>(Duration).count();
}

/// The best of Runs timings of Work.
double Best(int Runs, const std::function<void()>& Work) {
    double Result = 1e300;
    for (int Run = 0; Run < Runs; ++Run) {
        const auto Start = std::chrono::steady_clock::now();
        Work();
        Result = std::min(Result, Seconds(std::chrono::steady_clock::now() - Start));
    }
    return Result;
}

/// Reads the current view to its last value; gives the records and the bytes of their values.
std::pair<int64_t, int64_t> ReadView(TRdfFileStruct& Struct) {
    int64_t Records = 0;
    int64_t Bytes = 0;
    std::vector<std::string> Values;
    Struct.Open();
    while (Struct.HasNext()) {
        Struct.FillValues(Values);
        for (const auto& Value : Values)
            Bytes += static_cast<int64_t>(Value.size());
        ++Records;
        Struct.MoveNext();
    }
    Struct.Close();
    return {Records, Bytes};
}

/// The load of the same statements as JSON-LD, whose loader walks every member of every node
/// object (a stop is looked for there).
void BenchJsonLd(const fs::path& Folder, int64_t Statements, int Runs) {
    int64_t Loaded = 0;
    const std::string JsonLd = (Folder / "people.jsonld").string();
    WriteJsonLd(JsonLd, Statements);
    std::printf("JSON-LD file: %lld statements, %.1f MB\n", static_cast<long long>(Statements),
                static_cast<double>(fs::file_size(JsonLd)) / 1e6);
    const double JsonLdLoad = Best(Runs, [&] {
        TRdfFileStruct Struct(/*SmallFileLimit=*/INT64_MAX);
        Struct.LoadFile(JsonLd);
        Loaded = Struct.GetTable().RecordCount();
    });
    std::printf("JSON-LD load into the table:    %7.2f s  %9.0f statements/s  (%lld rows)\n",
                JsonLdLoad, static_cast<double>(Loaded) / JsonLdLoad,
                static_cast<long long>(Loaded));
}

} // namespace

int main(int Argc, char** Argv) {
    const int64_t Statements = Argc > 1 ? std::atoll(Argv[1]) : 1000000;
    const int Runs = Argc > 2 ? std::atoi(Argv[2]) : 3;
    const fs::path Folder =
        fs::temp_directory_path() / ("kestrova-rdf-bench-" + std::to_string(getpid()));
    fs::create_directories(Folder);
    const std::string File = (Folder / "people.nt").string();
    // "jsonld" as the third argument measures only the JSON-LD load.
    if (Argc > 3 && std::string(Argv[3]) == "jsonld") {
        BenchJsonLd(Folder, Statements, Runs);
        fs::remove_all(Folder);
        return 0;
    }
    WriteFile(File, Statements);
    const double Megabytes = static_cast<double>(fs::file_size(File)) / 1e6;
    std::printf("file: %lld statements, %.1f MB\n", static_cast<long long>(Statements), Megabytes);

    int64_t Loaded = 0;
    const double Load = Best(Runs, [&] {
        TRdfFileStruct Struct(/*SmallFileLimit=*/INT64_MAX);
        Struct.LoadFile(File);
        Loaded = Struct.GetTable().RecordCount();
    });
    std::printf("load into the triple table:     %7.2f s  %9.0f statements/s  (%lld rows)\n", Load,
                static_cast<double>(Loaded) / Load, static_cast<long long>(Loaded));

    std::pair<int64_t, int64_t> Spo;
    const double Streamed = Best(Runs, [&] {
        TRdfFileStruct Struct;
        Struct.LoadFile(File);
        Struct.SetDataMode("S-P-O");
        Spo = ReadView(Struct);
    });
    std::printf("statement view, streamed:       %7.2f s  %9.0f records/s     (%lld records)\n",
                Streamed, static_cast<double>(Spo.first) / Streamed,
                static_cast<long long>(Spo.first));

    std::pair<int64_t, int64_t> Relational;
    double Prepare = 0;
    size_t Columns = 0;
    const double Pivot = Best(Runs, [&] {
        TRdfFileStruct Struct(/*SmallFileLimit=*/INT64_MAX);
        Struct.LoadFile(File);
        const auto Start = std::chrono::steady_clock::now();
        Struct.SetDataMode("Relational");
        Struct.SetRdfClass("");
        Prepare = Seconds(std::chrono::steady_clock::now() - Start);
        Columns = Struct.GetColumns().size();
        Relational = ReadView(Struct);
    });
    std::printf(
        "load + relational view:         %7.2f s  (columns prepared in %.2f s; %lld records "
        "of %zu columns)\n",
        Pivot, Prepare, static_cast<long long>(Relational.first), Columns);

    const std::string Command = "rapper -q -i ntriples -c '" + File + "' >/dev/null 2>&1";
    const double Rapper = Best(Runs, [&] {
        if (std::system(Command.c_str()) != 0)
            std::printf("rapper failed\n");
    });
    std::printf("rapper -i ntriples -c:          %7.2f s  %9.0f statements/s\n", Rapper,
                static_cast<double>(Statements) / Rapper);
    std::printf("ratios to rapper: load %.1fx, statement view %.1fx, relational %.1fx\n",
                Load / Rapper, Streamed / Rapper, Pivot / Rapper);

    const std::string Turtle = (Folder / "people.ttl").string();
    WriteTurtle(Turtle, Statements);
    std::printf("turtle file: %lld statements, %.1f MB\n", static_cast<long long>(Statements),
                static_cast<double>(fs::file_size(Turtle)) / 1e6);
    const double TurtleLoad = Best(Runs, [&] {
        TRdfFileStruct Struct(/*SmallFileLimit=*/INT64_MAX);
        Struct.LoadFile(Turtle);
        Loaded = Struct.GetTable().RecordCount();
    });
    std::printf("turtle load into the table:     %7.2f s  %9.0f statements/s  (%lld rows)\n",
                TurtleLoad, static_cast<double>(Loaded) / TurtleLoad,
                static_cast<long long>(Loaded));
    std::pair<int64_t, int64_t> TurtleSpo;
    const double TurtleStreamed = Best(Runs, [&] {
        TRdfFileStruct Struct;
        Struct.LoadFile(Turtle);
        Struct.SetDataMode("S-P-O");
        TurtleSpo = ReadView(Struct);
    });
    std::printf("turtle statement view, streamed:%7.2f s  (%lld records)\n", TurtleStreamed,
                static_cast<long long>(TurtleSpo.first));
    const std::string TurtleCommand = "rapper -q -i turtle -c '" + Turtle + "' >/dev/null 2>&1";
    const double TurtleRapper = Best(Runs, [&] {
        if (std::system(TurtleCommand.c_str()) != 0)
            std::printf("rapper failed\n");
    });
    const std::string SerdiCommand = "serdi -i turtle -o ntriples '" + Turtle + "' >/dev/null";
    const double TurtleSerdi = Best(Runs, [&] {
        if (std::system(SerdiCommand.c_str()) != 0)
            std::printf("serdi failed\n");
    });
    std::printf(
        "rapper -i turtle -c:            %7.2f s\nserdi -i turtle -o ntriples:    %7.2f s\n",
        TurtleRapper, TurtleSerdi);

    BenchJsonLd(Folder, Statements, Runs);
    fs::remove_all(Folder);
    return 0;
}
