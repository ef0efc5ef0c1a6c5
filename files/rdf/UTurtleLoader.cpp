// The Turtle and N3 loader: the file read by a full Turtle parser, a chunk of statements at a time.
#include "files/rdf/UTurtleLoader.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/base/UFileLineCountCache.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/db/VirtualTable.h"
#include "platform/text/TextBasics.h"

#include <serd/serd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

const char RdfTypeIri[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

/// Put before every blank-node label of the file on its way to the parser. The parser renames a
/// label "b<digits>" to "B<digits>", to keep it apart from the ones it makes up itself, and refuses
/// a file that has both: marked, no label of the file looks like one of its own, and each keeps
/// its case.
constexpr char BlankLabelMark = 'x';

/// A predicate is refused as it is read past this many times the bytes a column name may have,
/// as written: an escape or a prefix may make a written one longer than its IRI, and one a little
/// past the bound is refused once it is read whole.
constexpr size_t TurtleVerbBytesPerPredicateByte = 16;

/// Whether the byte may stand in a name, so that a "_:" after it belongs to that name.
bool IsNameByte(char Byte) {
    const auto Code = static_cast<unsigned char>(Byte);
    return std::isalnum(Code) || Byte == '_' || Byte == '-' || Byte == ':' || Byte == '%' ||
           Code >= 0x80;
}

std::string_view TurtleNodeText(const SerdNode& Node) {
    return {reinterpret_cast<const char*>(Node.buf), Node.n_bytes};
}

/// The term a parser complaint names a statement by: at most a line's worth.
std::string Shortened(std::string_view Text) {
    return Text.size() <= 80 ? std::string(Text) : std::string(Text.substr(0, 77)) + "...";
}

} // namespace

/// The parser's callbacks, with access to the loader.
struct TTurtleSink {
    static TTurtleLoader& Of(void* Handle) { return *static_cast<TTurtleLoader*>(Handle); }

    /// The full text of a term; false (with the reason kept) for a prefixed name whose prefix is
    /// not declared.
    static bool Resolve(TTurtleLoader& L, const SerdNode& Node, std::string& Out) {
        switch (Node.type) {
        case SERD_BLANK: {
            const std::string_view Label = TurtleNodeText(Node);
            if (!Label.empty() && Label.front() == BlankLabelMark)
                Out.assign("_:").append(Label.substr(1));
            else
                // One the parser made up for "[]" or a list ("b<n>"): with a "#", which no label
                // of the file can hold, so that it never stands for one of the file's nodes.
                Out.assign(RdfMadeUpBlankPrefix).append(Label.substr(Label.empty() ? 0 : 1));
            return true;
        }
        case SERD_CURIE: {
            SerdChunk Prefix{};
            SerdChunk Suffix{};
            if (serd_env_expand(L.FEnv, &Node, &Prefix, &Suffix) != SERD_SUCCESS) {
                if (L.FStatementFault.empty())
                    L.FStatementFault =
                        "the prefix of " + Shortened(TurtleNodeText(Node)) + " is not declared";
                return false;
            }
            Out.assign(reinterpret_cast<const char*>(Prefix.buf), Prefix.len)
                .append(reinterpret_cast<const char*>(Suffix.buf), Suffix.len);
            return true;
        }
        case SERD_URI:
            if (!L.FHasBase || serd_uri_string_has_scheme(Node.buf)) {
                Out.assign(TurtleNodeText(Node));
                return true;
            } else {
                SerdNode Full = serd_env_expand_node(L.FEnv, &Node);
                Out.assign(Full.buf ? TurtleNodeText(Full) : TurtleNodeText(Node));
                serd_node_free(&Full);
                return true;
            }
        default:
            Out.assign(TurtleNodeText(Node));
            return true;
        }
    }

    static SerdStatus Base(void* Handle, const SerdNode* Iri) {
        TTurtleLoader& L = Of(Handle);
        serd_env_set_base_uri(L.FEnv, Iri);
        L.FHasBase = true;
        return SERD_SUCCESS;
    }

    static SerdStatus Prefix(void* Handle, const SerdNode* Name, const SerdNode* Iri) {
        TTurtleLoader& L = Of(Handle);
        serd_env_set_prefix(L.FEnv, Name, Iri);
        const std::string_view PrefixName = TurtleNodeText(*Name);
        if (PrefixName.empty())
            return SERD_SUCCESS;
        // The list keeps the IRI as the parser will expand it (a relative one resolved).
        const std::string Curie = std::string(PrefixName) + ":";
        const SerdNode Probe =
            serd_node_from_string(SERD_CURIE, reinterpret_cast<const uint8_t*>(Curie.c_str()));
        std::string Expanded;
        if (!Resolve(L, Probe, Expanded))
            Expanded.assign(TurtleNodeText(*Iri));
        for (auto& Entry : *L.FPrefixes) {
            if (SameAsciiText(Entry.first, PrefixName)) {
                Entry.second = Expanded;
                return SERD_SUCCESS;
            }
        }
        L.FPrefixes->emplace_back(std::string(PrefixName), Expanded);
        return SERD_SUCCESS;
    }

    static SerdStatus Statement(void* Handle, SerdStatementFlags, const SerdNode*,
                                const SerdNode* Subject, const SerdNode* Predicate,
                                const SerdNode* Object, const SerdNode* Datatype,
                                const SerdNode* Language) {
        TTurtleLoader& L = Of(Handle);
        // A literal goes to the table straight from the parser's buffer: one copy of a huge one.
        const bool Literal = Object->type == SERD_LITERAL;
        if (!Resolve(L, *Subject, L.FSubject) || !Resolve(L, *Predicate, L.FPredicate) ||
            (!Literal && !Resolve(L, *Object, L.FObject)) ||
            (Datatype && !Resolve(L, *Datatype, L.FDatatype)))
            return SERD_SUCCESS;
        // The predicate's whole IRI ("a" is the type's), and a literal's language or datatype in
        // its own column: the rows of a graph are the same whatever syntax writes it.
        const bool IsType = L.FPredicate == RdfTypeIri;
        std::string_view Tag;
        if (Language)
            Tag = TurtleNodeText(*Language);
        else if (Datatype)
            Tag = L.FDatatype;
        if (IsType && !Literal)
            L.AddClass(L.FObject);
        const TRdfObjectKind Kind = Literal ? RdfLiteralKind(Tag, Language != nullptr)
                                    : Object->type == SERD_BLANK ? TRdfObjectKind::Blank
                                                                 : TRdfObjectKind::Iri;
        L.AddTriple(L.FSubject, L.FPredicate,
                    Literal ? TurtleNodeText(*Object) : std::string_view(L.FObject), Kind, {}, Tag);
        ++L.FTriples;
        return SERD_SUCCESS;
    }

    static SerdStatus Error(void* Handle, const SerdError* Error) {
        TTurtleLoader& L = Of(Handle);
        if (!L.FError.empty())
            return SERD_SUCCESS;
        char Text[512];
        va_list Args;
        va_copy(Args, *Error->args);
        std::vsnprintf(Text, sizeof Text, Error->fmt, Args);
        va_end(Args);
        std::string Message = Text;
        while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' '))
            Message.pop_back();
        L.FError = Message.empty() ? "the text is not Turtle" : Message;
        L.FErrorLine = Error->line;
        return SERD_SUCCESS;
    }

    static size_t Read(void* Buffer, size_t Size, size_t Count, void* Stream) {
        TTurtleLoader& L = Of(Stream);
        // A stop ends the parser's input here, as the end of the file would; the read is given
        // up once the parser returns.
        if (ProcessStopSignal().load(std::memory_order_relaxed) != 0) [[unlikely]]
            return 0;
        const size_t Wanted = Size * Count;
        while (L.FPending.size() - L.FPendingAt < Wanted && !L.FRawEnd && L.FTooDeepLine == 0 &&
               L.FTooLongLine == 0) {
            L.FPending.erase(0, L.FPendingAt);
            L.FPendingAt = 0;
            // A page of the parser at a time, or the block a test chose.
            const size_t Block = TTurtleLoader::BlockBytesForTests();
            L.FRaw.resize(Block > 0 ? Block : std::max<size_t>(Wanted, 1));
            const size_t Got = std::fread(L.FRaw.data(), 1, L.FRaw.size(), L.FFile);
            if (Got == 0) {
                L.FRawEnd = true;
                L.FNesting.Flush(L.FPending);
                break;
            }
            // A NUL byte ends the parser's input: it is read as a byte that is not UTF-8
            // instead, so the parser complains and reads on.
            char* Bytes = L.FRaw.data();
            for (char* Nul = static_cast<char*>(std::memchr(Bytes, 0, Got)); Nul;
                 Nul = static_cast<char*>(std::memchr(Nul + 1, 0, Got - (Nul + 1 - Bytes))))
                *Nul = static_cast<char>(0xFF);
            // The parser ends at the bracket that nests too deeply, as at the end of the file.
            if (L.FNesting.Scan(Bytes, Got, &L.FPending) < Got) {
                if (L.FNesting.TooLongLine > 0)
                    L.FTooLongLine = L.FNesting.TooLongLine;
                else
                    L.FTooDeepLine = L.FNesting.Line;
            }
        }
        const size_t Given =
            std::min(Wanted, L.FPending.size() - L.FPendingAt) / std::max<size_t>(Size, 1);
        std::memcpy(Buffer, L.FPending.data() + L.FPendingAt, Given * Size);
        L.FPendingAt += Given * Size;
        return Given;
    }

    static int StreamError(void* Stream) { return std::ferror(Of(Stream).FFile); }
};

TTurtleLoader::TTurtleLoader() {
    FChunkSize = RdfStatementChunk;
}

TTurtleLoader::~TTurtleLoader() {
    CloseParser();
}

void TTurtleLoader::CloseParser() {
    if (FReader) {
        serd_reader_end_stream(FReader);
        serd_reader_free(FReader);
        FReader = nullptr;
    }
    if (FEnv) {
        serd_env_free(FEnv);
        FEnv = nullptr;
    }
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
    FEnd = true;
}

void TTurtleLoader::Open() {
    CloseParser();
    FFile = OpenUtf8File(FDecoded);
    // Relative IRIs resolve against the file itself until the file declares a base, as the other
    // readers of Turtle do.
    SerdNode Base = serd_node_new_file_uri(
        reinterpret_cast<const uint8_t*>(std::filesystem::absolute(FFileName).c_str()), nullptr,
        nullptr, true);
    FEnv = serd_env_new(&Base);
    serd_node_free(&Base);
    FHasBase = true;
    FReader = serd_reader_new(SERD_TURTLE, this, nullptr, &TTurtleSink::Base, &TTurtleSink::Prefix,
                              &TTurtleSink::Statement, nullptr);
    serd_reader_set_error_sink(FReader, &TTurtleSink::Error, this);
    FWarnings.clear();
    FStatementIndex = 0;
    StartStream(0, 1);
}

void TTurtleLoader::TNestingScan::Flush(std::string& Out) {
    if (std::exchange(Underscore, false))
        Out.push_back('_');
}

size_t TTurtleLoader::TNestingScan::Scan(const char* Bytes, size_t Count, std::string* Out) {
    for (size_t At = 0; At < Count; ++At) {
        const char Byte = Bytes[At];
        if (Out) {
            const bool InText = State == TState::Text && !Escaped;
            if (std::exchange(Underscore, false)) {
                if (InText && Byte == ':') {
                    Out->append("_:").push_back(BlankLabelMark);
                    Previous = ':';
                    continue;
                }
                Out->push_back('_');
            }
            if (InText && Byte == '_' && !IsNameByte(Previous)) {
                Underscore = true;
                Previous = Byte;
                continue;
            }
            Out->push_back(Byte);
            Previous = Byte;
        }
        if (Byte == '\n')
            ++Line;
        if (Escaped) {
            Escaped = false;
            continue;
        }
        switch (State) {
        case TState::Comment:
            if (Byte == '\n' || Byte == '\r')
                State = TState::Text;
            continue;
        case TState::Iri:
            if (Byte == '>') {
                State = TState::Text;
                EndTerm();
            } else if (Byte == '\\') {
                Escaped = true;
            } else if (!CountTermByte(Byte)) {
                if (Out)
                    Out->pop_back();
                return At;
            }
            continue;
        case TState::Quotes:
            if (Byte == Quote && Quotes < 3) {
                if (++Quotes == 3) {
                    State = TState::Long;
                    Quotes = 0;
                }
                continue;
            }
            if (Quotes == 2) {
                State = TState::Text; // an empty string; this byte follows it
                EndTerm();
                break;
            }
            State = TState::Short;
            [[fallthrough]];
        case TState::Short:
            if (Byte == '\\') {
                Escaped = true;
            } else if (Byte == Quote || Byte == '\n' || Byte == '\r') {
                State = TState::Text;
                EndTerm();
            }
            continue;
        case TState::Long:
            if (Byte == '\\') {
                Escaped = true;
                Quotes = 0;
            } else if (Byte != Quote) {
                Quotes = 0;
            } else if (++Quotes == 3) {
                State = TState::Text;
                EndTerm();
            }
            continue;
        case TState::Text:
            break;
        }
        if (!Follow(Byte)) {
            if (Out)
                Out->pop_back();
            return At;
        }
        switch (Byte) {
        case '#':
            State = TState::Comment;
            break;
        case '<':
            State = TState::Iri;
            break;
        case '"':
        case '\'':
            State = TState::Quotes;
            Quote = Byte;
            Quotes = 1;
            break;
        case '\\':
            Escaped = true;
            break;
        case '[':
        case '(':
            if (++Depth > RdfMaxDepth) {
                if (Out)
                    Out->pop_back();
                return At;
            }
            break;
        case ']':
        case ')':
            Depth = std::max(Depth - 1, 0);
            break;
        default:
            break;
        }
    }
    return Count;
}

bool TTurtleLoader::TNestingScan::Follow(char Byte) {
    if (InWord && std::exchange(PendingDot, false)) {
        if (IsNameByte(Byte)) {
            if (!CountTermByte('.'))
                return false;
        } else {
            EndWord();
            Punctuation('.');
        }
    }
    if (InWord) {
        if (IsNameByte(Byte))
            return CountTermByte(Byte);
        if (Byte == '.') {
            PendingDot = true;
            return true;
        }
        EndWord();
    }
    if (IsNameByte(Byte) || Byte == '@' || Byte == '+') {
        StartTerm();
        InWord = true;
        return CountTermByte(Byte);
    }
    if (Byte == '<' || Byte == '"' || Byte == '\'')
        StartTerm();
    else
        Punctuation(Byte);
    return true;
}

bool TTurtleLoader::TNestingScan::CountTermByte(char Byte) {
    if (Word.size() < 80)
        Word.push_back(Byte);
    if (++TermBytes <= LongestVerb || !TermIsVerb || LongestVerb == 0) [[likely]]
        return true;
    TooLongLine = Line;
    TooLongStart = Word;
    TooLongBytes = TermBytes;
    return false;
}

void TTurtleLoader::TNestingScan::StartTerm() {
    TermIsVerb = Place == TPlace::Verb && !NextIsDatatype;
    TermBytes = 0;
    Word.clear();
}

void TTurtleLoader::TNestingScan::EndTerm() {
    if (std::exchange(NextIsDatatype, false))
        return;
    switch (Place) {
    case TPlace::Subject:
        Place = TPlace::Verb;
        break;
    case TPlace::Verb:
        Place = TPlace::Object;
        break;
    case TPlace::Object:
        Place = TPlace::After;
        break;
    case TPlace::SparqlDirective:
        if (--SparqlTerms <= 0)
            Place = TPlace::Subject;
        break;
    case TPlace::After:
    case TPlace::Directive:
        break;
    }
}

void TTurtleLoader::TNestingScan::EndWord() {
    InWord = false;
    const std::string Lower = AsciiLower(Word);
    // A language tag, or a directive at the start of a statement.
    if (!Word.empty() && Word.front() == '@') {
        if (Place == TPlace::Subject && (Lower == "@prefix" || Lower == "@base"))
            Place = TPlace::Directive;
        return;
    }
    if (Place == TPlace::Subject && (Lower == "prefix" || Lower == "base")) {
        Place = TPlace::SparqlDirective;
        SparqlTerms = Lower == "prefix" ? 2 : 1;
        return;
    }
    EndTerm();
}

void TTurtleLoader::TNestingScan::Punctuation(char Byte) {
    switch (Byte) {
    case '.':
        if (Frames.empty())
            Place = TPlace::Subject;
        break;
    case ';':
        if (Place != TPlace::Directive && Place != TPlace::SparqlDirective)
            Place = TPlace::Verb;
        break;
    case ',':
        if (Place != TPlace::Directive && Place != TPlace::SparqlDirective)
            Place = TPlace::Object;
        break;
    case '^':
        NextIsDatatype = true;
        break;
    case '[':
    case '(':
        // The bracket is a term of the place it stands in: where the statement goes once it ends.
        Frames.push_back(Place == TPlace::Subject ? TPlace::Verb
                         : Place == TPlace::Verb  ? TPlace::Object
                                                  : TPlace::After);
        Place = Byte == '[' ? TPlace::Verb : TPlace::Object;
        break;
    case ']':
    case ')':
        if (!Frames.empty()) {
            Place = Frames.back();
            Frames.pop_back();
        }
        break;
    default:
        break;
    }
}

void TTurtleLoader::StartStream(int64_t Offset, int64_t Line) {
    serd_reader_end_stream(FReader);
    FNesting = TNestingScan();
    FNesting.Line = Line;
    // Bounded as written, past what any escape or prefix could bring under the column's bound.
    FNesting.LongestVerb = LongestPredicate() * TurtleVerbBytesPerPredicateByte;
    FTooDeepLine = 0;
    FTooLongLine = 0;
    FPending.clear();
    FPendingAt = 0;
    FRawEnd = false;
    std::fseek(FFile, Offset, SEEK_SET);
    FStreamOffset = Offset;
    FStreamLine = Line;
    FEnd = false;
    const size_t Page = BlockBytesForTests() > 0 ? BlockBytesForTests() : TurtlePageBytes;
    serd_reader_start_source_stream(FReader, &TTurtleSink::Read, &TTurtleSink::StreamError, this,
                                    reinterpret_cast<const uint8_t*>(FFileName.c_str()), Page);
}

void TTurtleLoader::Load() {
    FFaults.clear();
    FTriples = 0;
    Open();
    FWhole = FSmallFile;
    try {
        ReadChunk();
    } catch (...) {
        FWhole = false;
        throw;
    }
    FWhole = false;
    if (FEnd) {
        FEstimate = FTriples;
        return;
    }
    // The triples so far scaled to the lines of the whole file by the lines read so far.
    const auto Read = static_cast<double>(std::max<long>(std::ftell(FFile), 1));
    FEstimate = std::llround(static_cast<double>(FTriples) *
                             static_cast<double>(std::filesystem::file_size(FFileName)) / Read);
}

bool TTurtleLoader::HasMore() {
    return FReader && !FEnd;
}

void TTurtleLoader::LoadNext() {
    if (!FReader)
        Open();
    FTable->Empty();
    FFaults.clear();
    ReadChunk();
}

void TTurtleLoader::Reset() {
    Open();
    LoadNext();
}

void TTurtleLoader::ReadChunk() {
    int64_t Done = 0;
    while (!FEnd && !ChunkFull(Done)) {
        FError.clear();
        FErrorLine = 0;
        FStatementFault.clear();
        const SerdStatus Status = serd_reader_read_chunk(FReader);
        ThrowIfStopRequested("Reading the statements of the RDF file");
        ++FStatementIndex;
        if (FTooLongLine > 0)
            RefusePredicate(FNesting.TooLongStart,
                            "more than " + std::to_string(FNesting.TooLongBytes - 1) +
                                " bytes as written, at line " + std::to_string(FTooLongLine));
        if (FTooDeepLine > 0)
            throw EKestrova("The file " + FFileName + " nests blank nodes or lists more than " +
                            std::to_string(RdfMaxDepth) + " levels deep at line " +
                            std::to_string(FTooDeepLine) + "; it is not read");
        const std::string Line = FErrorLine > 0
                                     ? "line " + std::to_string(FStreamLine + FErrorLine - 1)
                                     : "statement " + std::to_string(FStatementIndex);
        if (Status == SERD_SUCCESS) {
            ++Done;
            if (!FStatementFault.empty())
                AddFault(Line + ": " + FStatementFault + "; its triples were skipped");
            else if (!FError.empty())
                FWarnings.push_back(Line + ": " + FError);
            continue;
        }
        if (FError.empty()) {
            // The end of the input: the parser's room (as large as the largest term read) goes.
            CloseParser();
            break;
        }
        AddFault(Line + ": " + FError + "; the statement was skipped");
        ++Done;
        Recover();
    }
}

void TTurtleLoader::Recover() {
    // Find the line of the complaint, then the first line from there that ends in "." (the end of
    // the statement), and read on after it.
    const int64_t ErrorLine = std::max<int64_t>(FErrorLine, 1);
    std::fseek(FFile, FStreamOffset, SEEK_SET);
    int64_t Offset = FStreamOffset;
    int64_t Line = FStreamLine;
    const int64_t Target = FStreamLine + ErrorLine - 1;
    std::string Current;
    int Byte = 0;
    bool Found = false;
    while ((Byte = std::fgetc(FFile)) != EOF) {
        ++Offset;
        if (Byte != '\n') {
            if (Line >= Target)
                Current += static_cast<char>(Byte);
            continue;
        }
        ++Line;
        if (Line <= Target)
            continue;
        const std::string_view Text = TrimRdfText(Current);
        Current.clear();
        if (!Text.empty() && Text.back() == '.') {
            Found = true;
            break;
        }
    }
    if (!Found) {
        FEnd = true;
        return;
    }
    StartStream(Offset, Line);
}
