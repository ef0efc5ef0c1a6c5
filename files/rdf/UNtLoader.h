// The N-Triples loader, and the line reading it shares with the N-Quads loader: one statement per
// line, each read by the full grammar of the syntax.
#pragma once

#include "files/rdf/URdfLineParser.h"
#include "files/rdf/URdfLoader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

/// Reads a file of one statement per line, a chunk of lines at a time. A line that is not a
/// statement is skipped and listed in the faults with its line number and the reason.
class TRdfLineLoader : public TRdfLoader {
public:
    explicit TRdfLineLoader(bool Quads);
    ~TRdfLineLoader() override;

    void Load() override;
    bool HasMore() override;
    void LoadNext() override;
    void Reset() override;

protected:
    /// Puts one statement into the table in the forms of the syntax.
    /// Its subject and object may be taken over.
    virtual void Store(TRdfLineStatement& Statement) = 0;
    std::string StatementPlace() const override { return "line " + std::to_string(FLineNumber); }
    /// RdfLocalName of a predicate, remembered: files repeat few predicates on many lines.
    const std::string& PredicateLocalName(const std::string& Predicate);

private:
    void OpenReader();
    void ReadLines();
    /// The next line of the file without its line break; false at the end.
    bool NextLine(std::string_view& Line);
    /// Whether a line is left.
    bool AtEnd();
    /// The bytes from the file's read position up to the next line break (or its end); the
    /// position stays.
    size_t LineRest();
    /// Gives back the room of the block and the terms that a huge line grew.
    void ReleaseLineRoom();

    const bool FQuads;
    /// The file read in blocks of 1 MiB (or of the file when it is smaller); lines are cut from
    /// the block in place (the syntax is UTF-8).
    std::FILE* FFile = nullptr;
    /// The file decoded to UTF-8 when it is in UTF-16 or UTF-32; FFile reads from it.
    std::string FDecoded;
    std::string FBlock;
    size_t FBlockPos = 0;
    size_t FBlockSize = 1 << 20;
    bool FFileEnd = false;
    int64_t FLineNumber = 0;
    int64_t FStatements = 0;
    TRdfLineStatement FStatement;
    std::string FError;
    std::unordered_map<std::string, std::string> FLocalNames;
};

/// N-Triples: subjects and objects as read, predicates as local names (with "_<tag>" for a
/// language-tagged literal), the datatype IRI or language tag in object_datatype.
class TNtLoader : public TRdfLineLoader {
public:
    TNtLoader();

protected:
    void Store(TRdfLineStatement& Statement) override;
};

/// The kind of a statement's object as the triple table keeps it.
TRdfObjectKind RdfLineObjectKind(const TRdfLineStatement& Statement);
