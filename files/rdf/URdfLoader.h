// The base of the RDF loaders: what they share to fill the triple table t_spo, and the text
// helpers of the line-based ones.
#pragma once

#include "core/records/UDataReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {
class VirtualTable;
}

/// Prefix declarations in the order they were met: name, IRI.
using TRdfPrefixList = std::vector<std::pair<std::string, std::string>>;

/// Statements of one chunk: 200 for Turtle and the tree loaders, 1,000 lines for N-Triples and
/// N-Quads.
constexpr int RdfStatementChunk = 200;
constexpr int RdfLineChunk = 1000;

/// How a label the loaders make up for a blank node the file leaves unnamed begins: "#" stands in
/// no label Turtle or RDF/XML can write, so it never equals a label of the file.
inline constexpr const char* RdfMadeUpBlankPrefix = "_:genid#";

/// What a statement's object is. Objects of different kinds are different values even where their
/// texts are equal: an IRI and a literal of its text, a blank node "_:b1" and the literal "_:b1".
enum class TRdfObjectKind { Iri, Blank, Literal, TypedLiteral, LanguageLiteral };

/// The word the triple table keeps for the kind in object_kind: "iri", "blank", "literal",
/// "typed" or "language".
const char* RdfObjectKindWord(TRdfObjectKind Kind);
/// The kind of a node named by a text as the loaders store it: a blank node for "_:label", else
/// an IRI.
TRdfObjectKind RdfNodeKind(std::string_view Node);
/// The kind of a literal by what its tag is: a language tag, a datatype, or none.
TRdfObjectKind RdfLiteralKind(std::string_view Tag, bool TagIsLanguage);

/// The deepest nesting of blank nodes, lists or elements a file may hold: the parsers descend
/// into them on the stack.
constexpr int RdfMaxDepth = 2000;

/// Fills the triple table (subject, predicate, object, graph_name, object_datatype, object_kind)
/// from one file,
/// whole or chunk by chunk. The file struct sets the file, the shared lists and the table before
/// the first Load.
class TRdfLoader {
public:
    virtual ~TRdfLoader();

    void Setup(const std::string& FileName, TRdfPrefixList& Prefixes,
               std::vector<std::string>& Classes, db::VirtualTable& Table, bool SmallFile);
    /// The first load: the whole file when it is small, else its first chunk; sets the estimate.
    virtual void Load() = 0;
    /// Whether the file holds statements not loaded yet.
    virtual bool HasMore() = 0;
    /// Empties the table, then loads the next chunk.
    virtual void LoadNext() = 0;
    /// Goes back to the start of the file, then LoadNext.
    virtual void Reset() = 0;

    /// Empties the table and loads every statement of the file, whatever its size.
    void LoadAll();
    /// The estimated number of statements of the whole file.
    int64_t GetEstimate() const { return FEstimate; }
    /// Statements or lines per chunk (tests use small ones).
    void SetChunkSize(int Size) { FChunkSize = Size; }
    bool IsSmallFile() const { return FSmallFile; }
    /// The statements of the last Load, LoadNext or Reset that could not be read: where and why
    /// ("line 7: ..."); they are skipped, never stored in part.
    const std::vector<std::string>& GetFaults() const { return FFaults; }
    /// What the loader tells about the file as a whole (a context that is not fetched): warnings,
    /// each once; no statement is skipped for them.
    const std::vector<std::string>& GetFileNotes() const { return FFileNotes; }
    /// Whether a statement read so far has a literal with a datatype or a language tag.
    bool HasTaggedLiterals() const { return FTaggedLiterals.Count() > 0; }
    /// The literals stored with a datatype or a language tag since the account was last cleared,
    /// counted by the tag: a view without a column for them leaves these out.
    const TLeftOutValues& GetTaggedLiterals() const { return FTaggedLiterals; }
    /// Starts the account of tagged literals again, as the file is read again from its start.
    void ClearAccount() { FTaggedLiterals.Clear(); }

    /// Refuses, as it is read, a predicate longer than Bytes (0: none), which would name a column.
    void SetLongestPredicate(size_t Bytes) { FLongestPredicate = Bytes; }
    size_t LongestPredicate() const { return FLongestPredicate; }

    /// Every loader reads the files it opens from now on in blocks of Bytes (tests choose tiny
    /// ones); 0 gives back each syntax's own block.
    static void SetBlockBytesForTests(size_t Bytes);

protected:
    /// The block a test chose; 0 for none.
    static size_t BlockBytesForTests();
    /// Appends a row of the values as given (a literal "<b>" stays as it is), with the object's
    /// kind; Datatype is a typed literal's datatype or a language literal's tag (kept in lower
    /// case: a tag's case is no part of it), empty for any other kind. A term holding the zero
    /// character, which the database cannot store, skips the statement as a fault naming it
    /// (false).
    bool AddTriple(std::string_view Subject, std::string_view Predicate, std::string_view Object,
                   TRdfObjectKind ObjectKind, std::string_view Graph, std::string_view Datatype);
    /// AddTriple that takes the subject and object over (left empty): a huge term is held once.
    bool TakeTriple(std::string& Subject, std::string_view Predicate, std::string& Object,
                    TRdfObjectKind ObjectKind, std::string_view Graph, std::string_view Datatype);
    /// Where the statement being stored stands in the file ("line 7"), for its fault; empty
    /// when the loader cannot tell.
    virtual std::string StatementPlace() const { return {}; }
    /// Opens the file for reading its bytes as UTF-8: a file that starts with a UTF-16 or UTF-32
    /// byte-order mark is decoded whole into Decoded and read from there. A byte sequence not
    /// valid in its encoding refuses the file, naming its offset.
    std::FILE* OpenUtf8File(std::string& Decoded) const;
    /// The term with a leading declared prefix ("ex:alice") replaced by its IRI; unchanged when no
    /// declared prefix starts it.
    std::string ExpandPrefixedName(const std::string& Term) const;
    /// Adds the class unless it is listed already.
    void AddClass(const std::string& ClassIri);
    /// Lines or statements before a chunk ends; no limit while loading a small file whole.
    bool ChunkFull(int64_t Done) const { return !FWhole && Done >= FChunkSize; }
    /// Refuses the file for a predicate past the longest one (see SetLongestPredicate), of which
    /// only the start may be read (Whole false): its length is then at least its size.
    void CheckPredicate(std::string_view Predicate, bool Whole = true) const;
    /// Refuses the file for a predicate read in part, Start its first bytes, Size what is known of
    /// its length and where it stands (read with a bound of its own by a syntax that cannot hold
    /// a term past its parser's means).
    [[noreturn]] void RefusePredicate(std::string_view Start, const std::string& Size) const;
    /// Records a statement that could not be read.
    void AddFault(std::string Text) { FFaults.push_back(std::move(Text)); }
    /// Records a warning about the whole file, unless it was recorded already.
    void AddFileNote(std::string Text);

    std::string FFileName;
    TRdfPrefixList* FPrefixes = nullptr;
    std::vector<std::string>* FClasses = nullptr;
    db::VirtualTable* FTable = nullptr;
    bool FSmallFile = true;
    /// Set while Load reads a small file whole.
    bool FWhole = false;
    int FChunkSize = RdfLineChunk;
    int64_t FEstimate = 0;
    std::vector<std::string> FFaults;
    std::vector<std::string> FFileNotes;
    TLeftOutValues FTaggedLiterals;

private:
    /// Whether the statement is stored: one with a zero character is a fault of its own (false);
    /// a tagged literal is counted.
    bool AcceptsTriple(std::string_view Subject, std::string_view Predicate,
                       std::string_view Object, std::string_view Graph, std::string_view Datatype);
    /// Stores the kind and tag of the row being appended.
    void SetKindAndTag(TRdfObjectKind ObjectKind, std::string_view Datatype);
    size_t FLongestPredicate = 0;
};

/// Why a statement holding a zero character is skipped; empty when none of its terms holds one.
std::string RdfZeroCharacterFault(std::string_view Subject, std::string_view Predicate,
                                  std::string_view Object, std::string_view Graph);

/// The reference resolved against the base IRI; unchanged when it is absolute, a blank node, or
/// there is no base (or no base that can be read).
std::string ResolveRdfIri(const std::string& Reference, const std::string& Base);
/// The text without leading and trailing blanks and control characters.
std::string_view TrimRdfText(std::string_view Text);
/// A text that starts with "<" and ends with ">" gives the text between the first "<" and the next
/// ">"; others stay as they are.
std::string_view UnwrapIri(std::string_view Text);
