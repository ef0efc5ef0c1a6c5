// The loaded form of one RDF file: its triple table t_spo, the loader that fills it, and the two
// views that read it as records.
#include "files/rdf/URdfFileStruct.h"

#include "core/options/source/URdfSourceOptions.h"
#include "core/records/UDataReader.h"
#include "files/base/UEncodingList.h"
#include "files/rdf/UJsonLdLoader.h"
#include "files/rdf/UNqLoader.h"
#include "files/rdf/UNtLoader.h"
#include "files/rdf/URelationalStrategy.h"
#include "files/rdf/USPOStrategy.h"
#include "files/rdf/UTurtleLoader.h"
#include "files/base/UTxtFileUtils.h"
#include "files/rdf/UXmlLoader.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/db/VirtualQuery.h"
#include "platform/db/VirtualTable.h"
#include "platform/text/TextBasics.h"

#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

std::span<const TRdfFormatExtension> RdfFormatExtensions() {
    static const TRdfFormatExtension Formats[] = {
        {"rdfs", "xml"},    {"owl", "xml"},           {"n3", "n3"},      {"ttl", "turtle"},
        {"nt", "ntriples"}, {"ntriples", "ntriples"}, {"nq", "nquads"},  {"jsonld", "jsonld"},
        {"json", "jsonld"}, {"trix", "trix"},         {"xhtml", "rdfa"}, {"html", "rdfa"},
        {"svg", "rdfa"},    {"trig", "trig"},
    };
    return Formats;
}

bool IsReadRdfFormat(const std::string& Format) {
    return Format == "turtle" || Format == "n3" || Format == "ntriples" || Format == "nquads" ||
           Format == "xml" || Format == "jsonld";
}

std::string GetRdfFormat(const std::string& FileName) {
    std::string Ext = AsciiLower(std::filesystem::path(FileName).extension().string());
    if (!Ext.empty())
        Ext.erase(0, 1);
    for (const TRdfFormatExtension& Entry : RdfFormatExtensions())
        if (Ext == Entry.Extension)
            return Entry.Format;
    return DetectRdfFormatByContent(FileName);
}

std::string DetectRdfFormatByContent(const std::string& FileName) {
    std::vector<std::string> Lines;
    // The words looked for are ASCII and start a line: they are looked for in the first bytes as
    // they are. Read as text, a file in a code page of one long line was decoded whole as UTF-8
    // and each of its bytes kept as a fault (a 32 MiB Shift_JIS file: 12 s and 850 MB, no stop
    // seen); only a file that starts with a UTF-16 mark is read as text.
    std::ifstream In(FileName, std::ios::binary);
    std::string Head(65536, '\0');
    In.read(Head.data(), static_cast<std::streamsize>(Head.size()));
    Head.resize(static_cast<size_t>(In.gcount()));
    if (Head.starts_with("\xFF\xFE") || Head.starts_with("\xFE\xFF")) {
        ReadFirstLines(FileName, 5, Lines, "Auto Detect", 65536);
    } else {
        for (size_t Start = 0; Start < Head.size() && Lines.size() < 5;) {
            size_t End = Head.find_first_of("\r\n", Start);
            if (End == std::string::npos)
                End = Head.size();
            Lines.push_back(Head.substr(Start, End - Start));
            Start = End + (Head.compare(End, 2, "\r\n") == 0 ? 2 : 1);
        }
    }
    for (const std::string& Line : Lines) {
        if (Line.find("@prefix") != std::string::npos)
            return "turtle";
        if (Line.find("<?xml") != std::string::npos || Line.find("<rdf:RDF") != std::string::npos)
            break;
    }
    return "xml";
}

TRdfFileStruct::TRdfFileStruct(int64_t SmallFileLimit, int ChunkSize)
    : FSmallFileLimit(SmallFileLimit), FChunkSize(ChunkSize),
      FTable(std::make_unique<db::VirtualTable>()), FQuery(std::make_unique<db::VirtualQuery>()) {
    FTable->AddField("subject", TFieldType::ftString, 255);
    FTable->AddField("predicate", TFieldType::ftString, 255);
    FTable->AddField("object", TFieldType::ftMemo);
    FTable->AddField("graph_name", TFieldType::ftString, 255);
    FTable->AddField("object_datatype", TFieldType::ftString, 60);
    // What the object is (RdfObjectKindWord): an IRI and a literal of one text are two values.
    FTable->AddField("object_kind", TFieldType::ftString, 8);
    FTable->Open();
    FQuery->AddSourceDataSet(*FTable, "t_spo");
    FSPOStrategy = std::make_unique<TSPOStrategy>(FFormat, FColumns, FPageRows, *FTable, *FQuery);
    FRelationalStrategy =
        std::make_unique<TRelationalStrategy>(FFormat, FColumns, FPageRows, *FTable, *FQuery);
    FRelationalStrategy->SetColumnTitles(&FColumnTitles);
    FStrategy = FSPOStrategy.get();
}

TRdfFileStruct::~TRdfFileStruct() = default;

void TRdfFileStruct::LoadFile(const std::string& FileName, size_t LongestPredicate) {
    FFileName = FileName;
    FQuery->Close();
    FSmallFile = std::filesystem::file_size(FileName) <= static_cast<uintmax_t>(FSmallFileLimit);
    FPrefixes.clear();
    FClasses.clear();
    FTable->Empty();
    FFormat = GetRdfFormat(FileName);
    FRelationalStrategy->SetFileName(FileName);
    const std::string Encoding = DetectFileEncoding(FileName);
    // The loaders below are the formats IsReadRdfFormat names.
    if (FFormat == "turtle" || FFormat == "n3")
        FLoader = std::make_unique<TTurtleLoader>();
    else if (FFormat == "ntriples")
        FLoader = std::make_unique<TNtLoader>();
    else if (FFormat == "nquads")
        FLoader = std::make_unique<TNqLoader>();
    else if (FFormat == "xml")
        FLoader = std::make_unique<TXmlLoader>();
    else if (FFormat == "jsonld")
        FLoader = std::make_unique<TJsonLdLoader>(Encoding);
    else
        throw EKestrova("Not supported RDF format");
    FLoader->Setup(FileName, FPrefixes, FClasses, *FTable, FSmallFile);
    FLoader->SetLongestPredicate(LongestPredicate);
    if (FChunkSize > 0)
        FLoader->SetChunkSize(FChunkSize);
    FSkipped = 0;
    FFirstFault.clear();
    FFaultIndex = 0;
    FLoader->Load();
    NoteFaults();
    FWholeLoaded = FSmallFile || !FLoader->HasMore();
}

void TRdfFileStruct::NoteFaults() {
    const auto& Faults = FLoader->GetFaults();
    if (Faults.empty())
        return;
    if (FFirstFault.empty())
        FFirstFault = Faults.front();
    FSkipped += static_cast<int64_t>(Faults.size());
}

std::vector<std::string> TRdfFileStruct::GetWarnings() const {
    if (const auto* Turtle = dynamic_cast<const TTurtleLoader*>(FLoader.get()))
        return Turtle->GetWarnings();
    return {};
}

bool TRdfFileStruct::HasTaggedLiterals() const {
    return FLoader && FLoader->HasTaggedLiterals();
}

const TLeftOutValues& TRdfFileStruct::GetLeftOut() const {
    static const TLeftOutValues None;
    if (FStrategy == FRelationalStrategy.get())
        return FRelationalStrategy->GetLeftOut();
    if (FStrategy == FSPOStrategy.get())
        return FSPOStrategy->GetLeftOut();
    return FLoader ? FLoader->GetTaggedLiterals() : None;
}

int64_t TRdfFileStruct::GetRepeatedStatements() const {
    if (FStrategy == FRelationalStrategy.get())
        return FRelationalStrategy->GetRepeatedCount();
    return FStrategy == FSPOStrategy.get() ? FSPOStrategy->GetRepeatedCount() : 0;
}

std::vector<std::string> TRdfFileStruct::GetFileNotes() const {
    return FLoader ? FLoader->GetFileNotes() : std::vector<std::string>();
}

bool TRdfFileStruct::OnFault() const {
    return FStrategy->Eof() && FLoader && FFaultIndex < FLoader->GetFaults().size();
}

std::string TRdfFileStruct::CurrentFault() const {
    return OnFault() ? FLoader->GetFaults()[FFaultIndex] : std::string();
}

void TRdfFileStruct::EnsureWholeFile() {
    if (FWholeLoaded || !FLoader)
        return;
    FQuery->Close();
    FLoader->ClearAccount();
    FLoader->LoadAll();
    FSkipped = 0;
    FFirstFault.clear();
    NoteFaults();
    FWholeLoaded = true;
}

void TRdfFileStruct::SetDataMode(const std::string& Mode) {
    FDataMode = Mode;
    if (Mode == "S-P-O") {
        if (FLoader)
            FLoader->SetLongestPredicate(0);
        FStrategy = FSPOStrategy.get();
        FSPOStrategy->Prepare();
        FColumnTitles = FColumns;
        return;
    }
    FStrategy = FRelationalStrategy.get();
    // Each predicate names a column: one past a column name's limit is refused as it is read.
    if (FLoader)
        FLoader->SetLongestPredicate(static_cast<size_t>(MaxColumnNameBytes));
    EnsureWholeFile();
}

void TRdfFileStruct::SetRdfClass(const std::string& ClassIri) {
    FRdfClass = ClassIri;
    FRelationalStrategy->SetRdfClass(ClassIri);
    if (FStrategy == FRelationalStrategy.get()) {
        EnsureWholeFile();
        FRelationalStrategy->Prepare();
    }
    BuildColumnTitles();
}

void TRdfFileStruct::BuildColumnTitles() {
    // A title stands for its predicate's whole IRI, in every syntax and every order of the
    // statements: the local name where no other column of the graph has it (letter case
    // ignored), else the IRI itself. Prefixes are not used: only some syntaxes declare them.
    // Counted by name, not each name against every other: a graph may have many predicates.
    FColumnTitles.clear();
    std::vector<std::string> Locals;
    Locals.reserve(FColumns.size());
    std::unordered_map<std::string, size_t> LocalCounts;
    std::unordered_set<std::string> Iris;
    for (size_t Index = 0; Index < FColumns.size(); ++Index) {
        if (Index % 4096 == 0)
            ThrowIfStopRequested("Naming the columns of the RDF file");
        Locals.push_back(Index == 0 ? FColumns[0] : RdfLocalName(FColumns[Index]));
        ++LocalCounts[AsciiLower(Locals.back())];
        if (Index > 0)
            Iris.insert(AsciiLower(FColumns[Index]));
    }
    for (size_t Index = 0; Index < FColumns.size(); ++Index) {
        if (Index == 0) {
            FColumnTitles.push_back(FColumns[0]);
            continue;
        }
        const std::string Lower = AsciiLower(Locals[Index]);
        // Nor may a title be another column's whole IRI.
        const bool Unique =
            !Locals[Index].empty() && LocalCounts[Lower] == 1 && !Iris.contains(Lower);
        FColumnTitles.push_back(Unique ? Locals[Index] : FColumns[Index]);
    }
}

void TRdfFileStruct::OpenPage(int Rows) {
    FStrategy->OpenPage(Rows);
}

void TRdfFileStruct::Open() {
    FStrategy->Close();
    // A streamed file may hold a later chunk from an earlier reading.
    if (IsStreaming() && FLoader && !FWholeLoaded) {
        FLoader->ClearAccount();
        FLoader->Reset();
        // The faults of the file are counted once, as its first reading found them.
        FSkipped = 0;
        FFirstFault.clear();
        NoteFaults();
    }
    FFaultIndex = 0;
    FStrategy->Open();
}

void TRdfFileStruct::Close() {
    FStrategy->Close();
}

bool TRdfFileStruct::IsStreaming() const {
    return FDataMode == "S-P-O" && !FSmallFile;
}

int64_t TRdfFileStruct::GetRecordCount() {
    if (IsStreaming())
        return FLoader ? FLoader->GetEstimate() : 0;
    return FStrategy->GetRecordCount() +
           (FLoader ? static_cast<int64_t>(FLoader->GetFaults().size()) : 0);
}

bool TRdfFileStruct::LoadNextChunk() {
    if (!IsStreaming() || !FLoader || !FLoader->HasMore())
        return false;
    FStrategy->Close();
    FLoader->LoadNext();
    NoteFaults();
    FFaultIndex = 0;
    FWholeLoaded = false;
    FStrategy->Open();
    return true;
}

bool TRdfFileStruct::HasNext() {
    while (FStrategy->Eof() && !OnFault())
        if (!LoadNextChunk())
            return false;
    return true;
}

void TRdfFileStruct::MoveNext() {
    if (!FStrategy->Eof())
        FStrategy->MoveNext();
    else if (OnFault())
        ++FFaultIndex;
}

void TRdfFileStruct::FillValues(std::vector<std::string>& Values) {
    if (FStrategy->Eof()) {
        Values.assign(FColumns.size(), std::string());
        return;
    }
    FStrategy->FillValues(Values);
}

void TRdfFileStruct::FillValues(std::vector<std::string>& Values,
                                std::vector<std::string_view>& Lent) {
    if (FStrategy->Eof()) {
        Values.assign(FColumns.size(), std::string());
        Lent.assign(FColumns.size(), std::string_view());
        return;
    }
    FStrategy->FillValues(Values, Lent);
}

bool TRdfFileStruct::NextLoadsChunk() {
    return FStrategy->Eof() && !OnFault() && IsStreaming() && FLoader && FLoader->HasMore();
}

void TRdfFileStruct::GotoIndex(int64_t N) {
    Open();
    for (int64_t Index = 0; Index < N && HasNext(); ++Index)
        MoveNext();
}
