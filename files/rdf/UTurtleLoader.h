// The Turtle and N3 loader: the file read by a full Turtle parser, a chunk of statements at a time.
#pragma once

#include "files/rdf/URdfLoader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct SerdReaderImpl;
struct SerdEnvImpl;

/// Reads every statement of the file: statements over several lines or several on a line, ";" and
/// "," lists, long and escaped literals, blank-node brackets and collections. Subjects, objects
/// and datatypes are stored in full (prefixed names expanded, relative IRIs resolved against a
/// declared base, blank nodes as "_:label" with the file's own label, "_:genid<n>" for one the
/// file leaves unnamed); predicates as their whole IRI ("a" as the type's), a literal's language
/// tag or datatype in the datatype column, as the other syntaxes' loaders store them. A
/// prefix declared anywhere applies from there on, in whole and in chunked reading alike. A
/// statement that cannot be read is skipped up to the line that ends it with "." and listed in the
/// faults with its line and the reason.
class TTurtleLoader : public TRdfLoader {
public:
    TTurtleLoader();
    ~TTurtleLoader() override;

    void Load() override;
    bool HasMore() override;
    void LoadNext() override;
    void Reset() override;

    /// Texts of the parser's complaints about statements it still read (a byte that is not UTF-8
    /// read as U+FFFD, an IRI with a character it should not hold), with their lines.
    const std::vector<std::string>& GetWarnings() const { return FWarnings; }

    /// The file goes to the parser a page of this many bytes at a time.
    static constexpr size_t TurtlePageBytes = 4096;

protected:
    /// The top-level statement being read (the parser does not tell its line).
    std::string StatementPlace() const override {
        return "statement " + std::to_string(FStatementIndex + 1);
    }

private:
    friend struct TTurtleSink;
    void Open();
    void CloseParser();
    void StartStream(int64_t Offset, int64_t Line);
    /// Reads statements until the chunk is full or the file ends.
    void ReadChunk();
    /// Skips the statement that failed and starts the parser again after it.
    void Recover();

    /// Follows the brackets of the bytes handed to the parser, outside IRIs, strings and comments,
    /// so that a nesting too deep for the parser is refused before the parser meets it.
    struct TNestingScan {
        enum class TState { Text, Comment, Iri, Quotes, Short, Long };
        TState State = TState::Text;
        char Quote = 0;
        /// Quote characters in a row: opening ones in Quotes, closing ones in Long.
        int Quotes = 0;
        bool Escaped = false;
        int Depth = 0;
        int64_t Line = 1;
        /// The byte before, in text, and whether a "_" that may open a blank-node label waits.
        char Previous = ' ';
        bool Underscore = false;
        /// The bytes that can go to the parser: all of them, or those before the one that nests
        /// too deeply (Line is then its line). With Out, the bytes are appended to it, each
        /// blank-node label of the file marked (see BlankLabelMark).
        size_t Scan(const char* Bytes, size_t Count, std::string* Out = nullptr);
        /// At the end of the input: a "_" held back goes to Out.
        void Flush(std::string& Out);

        /// Where a term stands in its statement, followed so that a predicate (a verb) is
        /// bounded as it is read: the parser holds a term whole, then the loader copies it.
        enum class TPlace : uint8_t { Subject, Verb, Object, After, Directive, SparqlDirective };
        /// A verb past this many bytes as written stops the scan (0: none); Line is its line.
        size_t LongestVerb = 0;
        int64_t TooLongLine = 0;
        /// The first bytes of the verb that was too long, and its bytes when it stopped.
        std::string TooLongStart;
        size_t TooLongBytes = 0;

    private:
        /// Follows one byte of text; false once a verb is past LongestVerb.
        bool Follow(char Byte);
        bool CountTermByte(char Byte);
        void StartTerm();
        void EndTerm();
        void EndWord();
        void Punctuation(char Byte);
        TPlace Place = TPlace::Subject;
        /// The place after the bracket each open "[" or "(" ends.
        std::vector<TPlace> Frames;
        bool InWord = false;
        /// A "." after a word: part of it if a name byte follows, else the statement's end.
        bool PendingDot = false;
        bool NextIsDatatype = false;
        bool TermIsVerb = false;
        int SparqlTerms = 0;
        size_t TermBytes = 0;
        std::string Word;
    };

    SerdReaderImpl* FReader = nullptr;
    SerdEnvImpl* FEnv = nullptr;
    std::FILE* FFile = nullptr;
    /// The file decoded to UTF-8 when it is in UTF-16 or UTF-32; FFile reads from it.
    std::string FDecoded;
    bool FEnd = true;
    bool FHasBase = false;
    /// Top-level statements and directives read since the start of the file.
    int64_t FStatementIndex = 0;
    /// Where the current parser stream started: byte offset and line (1-based).
    int64_t FStreamOffset = 0;
    int64_t FStreamLine = 1;
    /// The first complaint while the current statement was read: its line in the stream and text.
    unsigned FErrorLine = 0;
    std::string FError;
    /// Why a triple the parser read cannot be stored (a prefix never declared).
    std::string FStatementFault;
    int64_t FTriples = 0;
    TNestingScan FNesting;
    /// The line of a nesting deeper than RdfMaxDepth; 0 while there is none.
    int64_t FTooDeepLine = 0;
    /// The line of a predicate too long to name a column; 0 while there is none.
    int64_t FTooLongLine = 0;
    /// Bytes read from the file and not yet handed to the parser (from FPendingAt on), the bytes
    /// of one read, and whether the file has no more.
    std::string FPending;
    size_t FPendingAt = 0;
    std::string FRaw;
    bool FRawEnd = false;
    std::string FSubject, FPredicate, FObject, FDatatype;
    std::vector<std::string> FWarnings;
};
