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

#include <algorithm>
#include <cstring>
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

namespace {

// The lines of a file's start as its bytes are, each kept to its first 64 KiB, read a block at a
// time: a comment of any length is passed over without being held.
class TRawLines {
public:
    explicit TRawLines(const std::string& FileName) : FIn(FileName, std::ios::binary) {}

    bool Next(std::string& Line) {
        Line.clear();
        FCut = false;
        bool Any = false;
        for (;;) {
            if (FPos == FBlock.size() && !Fill())
                return Any;
            Any = true;
            const char* Begin = FBlock.data() + FPos;
            const void* Found = std::memchr(Begin, '\n', FBlock.size() - FPos);
            const size_t Count = Found != nullptr
                                     ? static_cast<size_t>(static_cast<const char*>(Found) - Begin)
                                     : FBlock.size() - FPos;
            const size_t Room = KeptPerLine - std::min(KeptPerLine, Line.size());
            FCut = FCut || Count > Room;
            Line.append(Begin, std::min(Count, Room));
            FPos += Count;
            if (Found != nullptr) {
                ++FPos;
                if (!Line.empty() && Line.back() == '\r')
                    Line.pop_back();
                return true;
            }
        }
    }

    /// Bytes read so far.
    uint64_t Read() const { return FRead; }
    /// Whether the last line was longer than what is kept of it.
    bool Cut() const { return FCut; }

private:
    static constexpr size_t KeptPerLine = 65536;

    bool Fill() {
        FBlock.resize(65536);
        FIn.read(FBlock.data(), static_cast<std::streamsize>(FBlock.size()));
        FBlock.resize(static_cast<size_t>(FIn.gcount()));
        FPos = 0;
        FRead += FBlock.size();
        return !FBlock.empty();
    }

    std::ifstream FIn;
    std::string FBlock;
    size_t FPos = 0;
    uint64_t FRead = 0;
    bool FCut = false;
};

std::string_view TrimLeft(std::string_view Text) {
    const size_t First = Text.find_first_not_of(" \t\r\f\v");
    return First == std::string_view::npos ? std::string_view() : Text.substr(First);
}

// The terms of a statement written whole on its line (IRIs, blank nodes, literals) before its
// closing ".", or -1 where the line is not one.
int StatementTerms(std::string_view Line) {
    int Terms = 0;
    for (;;) {
        Line = TrimLeft(Line);
        if (Line.empty())
            return -1;
        if (Line[0] == '.')
            return TrimLeft(Line.substr(1)).empty() || TrimLeft(Line.substr(1))[0] == '#' ? Terms
                                                                                          : -1;
        size_t End = 0;
        if (Line[0] == '<') {
            End = Line.find('>');
            if (End == std::string_view::npos ||
                Line.substr(0, End).find_first_of(" \t") != std::string_view::npos)
                return -1;
            ++End;
        } else if (Line.starts_with("_:")) {
            End = std::min(Line.size(), Line.find_first_of(" \t"));
        } else if (Line[0] == '"') {
            End = 1;
            while (End < Line.size() && Line[End] != '"')
                End += Line[End] == '\\' ? 2 : 1;
            if (End >= Line.size())
                return -1;
            ++End;
            if (Line.substr(End).starts_with("^^<")) {
                const size_t Close = Line.find('>', End);
                if (Close == std::string_view::npos)
                    return -1;
                End = Close + 1;
            } else if (End < Line.size() && Line[End] == '@') {
                End = std::min(Line.size(), Line.find_first_of(" \t", End));
            }
        } else {
            return -1;
        }
        ++Terms;
        Line.remove_prefix(std::min(End, Line.size()));
    }
}

bool StartsWithWord(std::string_view Line, std::string_view Word) {
    return Line.size() > Word.size() && AsciiLower(Line.substr(0, Word.size())) == Word &&
           (Line[Word.size()] == ' ' || Line[Word.size()] == '\t');
}

// The syntax the first line that is not a comment or blank starts: a prefix or base declaration is
// Turtle's, a statement of three terms N-Triples', of four N-Quads', an object or array JSON-LD's.
// Empty where that line does not tell.
std::string SyntaxOfFirstLine(std::string_view Line, std::string_view Next) {
    if (StartsWithWord(Line, "@prefix") || StartsWithWord(Line, "@base") ||
        StartsWithWord(Line, "prefix") || StartsWithWord(Line, "base"))
        return "turtle";
    if (Line[0] == '{')
        return "jsonld";
    if (Line[0] == '[') {
        const std::string_view Rest = TrimLeft(Line.substr(1));
        if (Rest.starts_with('{') || Rest.starts_with(']') ||
            (Rest.empty() && TrimLeft(Next).starts_with('{')))
            return "jsonld";
        return "turtle";
    }
    if (Line.starts_with("<?") || Line.starts_with("<!"))
        return "xml";
    if (Line[0] == '<' || Line.starts_with("_:")) {
        const int Terms = StatementTerms(Line);
        if (Terms == 3)
            return "ntriples";
        if (Terms == 4)
            return "nquads";
        // An IRI, a blank and another term start a Turtle statement; an element ("<rdf:RDF>",
        // "<rdf:RDF><x", "<rdf:RDF xmlns...>") starts XML.
        if (Line[0] == '_')
            return "turtle";
        const size_t Close = Line.find('>');
        if (Close != std::string_view::npos &&
            Line.substr(0, Close).find_first_of(" \t") == std::string_view::npos &&
            Close + 1 < Line.size() && (Line[Close + 1] == ' ' || Line[Close + 1] == '\t')) {
            const std::string_view Next = TrimLeft(Line.substr(Close + 1));
            const size_t NextClose = Next.find('>');
            if (!Next.empty() &&
                (Next[0] != '<' ||
                 (NextClose != std::string_view::npos &&
                  Next.substr(0, NextClose).find_first_of(" \t") == std::string_view::npos)))
                return "turtle";
        }
    }
    return {};
}

bool IsCommentOrBlank(std::string_view Line) {
    Line = TrimLeft(Line);
    return Line.empty() || Line[0] == '#';
}

// Where the first line tells nothing, a line of the five that holds "@prefix" makes Turtle and
// one that holds "<?xml" or "<rdf:RDF" ends the scan.
std::string SyntaxOfLines(const std::vector<std::string>& Lines) {
    if (Lines.empty())
        return "xml";
    const std::string Told =
        SyntaxOfFirstLine(TrimLeft(Lines[0]), Lines.size() > 1 ? Lines[1] : std::string_view());
    if (!Told.empty())
        return Told;
    for (const std::string& Line : Lines) {
        if (Line.find("@prefix") != std::string::npos)
            return "turtle";
        if (Line.find("<?xml") != std::string::npos || Line.find("<rdf:RDF") != std::string::npos)
            break;
    }
    return "xml";
}

} // namespace

std::string DetectRdfFormatByContent(const std::string& FileName) {
    // The syntax is told by the first lines that are not comments or blank. They are read as the
    // bytes are (the words looked for are ASCII): read as text, a file in a code page of one long
    // line was decoded whole as UTF-8 and each of its bytes kept as a fault (a 32 MiB Shift_JIS
    // file: 12 s and 850 MB, no stop seen). Comments are passed over a block at a time, so a
    // comment longer than a block does not hide the first statement; only a file that starts
    // with a UTF-16 mark is read as text, its first lines alone.
    std::vector<std::string> Lines;
    {
        std::ifstream In(FileName, std::ios::binary);
        char Mark[2] = {};
        In.read(Mark, 2);
        if (In.gcount() == 2 && ((Mark[0] == '\xFF' && Mark[1] == '\xFE') ||
                                 (Mark[0] == '\xFE' && Mark[1] == '\xFF'))) {
            std::vector<std::string> First;
            ReadFirstLines(FileName, 5, First, "Auto Detect", 65536);
            for (std::string& Line : First)
                if (!Lines.empty() || !IsCommentOrBlank(Line))
                    Lines.push_back(std::move(Line));
            return SyntaxOfLines(Lines);
        }
    }
    // Past this many bytes of comments and blank lines the file is taken for Turtle, whose
    // comments they are.
    constexpr uint64_t CommentBound = 64ull << 20;
    TRawLines Raw(FileName);
    std::string Line;
    bool First = true;
    bool SawComment = false;
    while (Lines.size() < 5 && Raw.Next(Line)) {
        if (First && Line.starts_with("\xEF\xBB\xBF"))
            Line.erase(0, 3);
        First = false;
        if (Lines.empty() && IsCommentOrBlank(Line)) {
            SawComment = SawComment || !TrimLeft(Line).empty();
            if (Raw.Read() > CommentBound)
                return "turtle";
            continue;
        }
        Lines.push_back(Line);
    }
    if (Lines.empty() && SawComment)
        return "turtle";
    const std::string Told = SyntaxOfLines(Lines);
    if (Told != "ntriples")
        return Told;
    // N-Triples is a part of both Turtle and N-Quads: the file takes the syntax of its first
    // statement that N-Triples does not allow, a graph term for N-Quads, anything else for
    // Turtle, so that a file valid in either loads whole whatever its first statements are. A
    // file that fits neither is then refused at its line by the loader of the syntax chosen.
    int64_t Seen = 0;
    const auto Judge = [](std::string_view Statement) -> const char* {
        if (IsCommentOrBlank(Statement))
            return nullptr;
        const int Terms = StatementTerms(Statement);
        return Terms == 3 ? nullptr : Terms == 4 ? "nquads" : "turtle";
    };
    for (size_t Index = 1; Index < Lines.size(); ++Index)
        if (const char* Syntax = Lines[Index].size() < 65536 ? Judge(Lines[Index]) : nullptr)
            return Syntax;
    while (Raw.Next(Line)) {
        if (++Seen % 65536 == 0)
            ThrowIfStopRequested("Telling the syntax of the RDF file");
        // Only the start of a very long line is kept: it tells nothing.
        if (Raw.Cut())
            continue;
        if (const char* Syntax = Judge(Line))
            return Syntax;
    }
    return Told;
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

const TLeftOutValues& TRdfFileStruct::GetGraphNames() const {
    static const TLeftOutValues None;
    return FStrategy == FSPOStrategy.get() ? FSPOStrategy->GetGraphNames() : None;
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
