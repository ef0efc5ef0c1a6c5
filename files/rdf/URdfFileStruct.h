// The loaded form of one RDF file: its triple table t_spo, the loader that fills it, and the two
// views that read it as records.
#pragma once

#include "files/rdf/URdfLoader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class VirtualTable;
class VirtualQuery;
} // namespace db

class TRdfDataModeStrategy;
class TSPOStrategy;
class TRelationalStrategy;

/// Files up to this size (20 MiB) are loaded whole; larger ones chunk by chunk in the S-P-O view.
constexpr int64_t RdfSmallFileLimit = 20971520;

/// The RDF format of a file from its extension (lower-cased, without its dot): rdfs and owl give
/// "xml", n3 "n3", ttl "turtle", nt and ntriples "ntriples", nq "nquads", jsonld and json
/// "jsonld", trix "trix", xhtml, html and svg "rdfa", trig "trig"; any other extension is decided
/// by DetectRdfFormatByContent.
std::string GetRdfFormat(const std::string& FileName);
/// An extension (lower-case, without its dot) and the RDF format GetRdfFormat gives it.
struct TRdfFormatExtension {
    const char* Extension;
    const char* Format;
};
/// Every extension GetRdfFormat knows, with its format.
std::span<const TRdfFormatExtension> RdfFormatExtensions();
/// Whether a format of RdfFormatExtensions has a loader (trix, rdfa and trig have none).
bool IsReadRdfFormat(const std::string& Format);
/// The syntax told by the first line that is not a comment or blank (comments of any length are
/// passed over, up to 64 MiB): a prefix or base declaration gives "turtle", a statement of three
/// terms "ntriples", of four "nquads", an object or array "jsonld", "<?" or "<!" "xml"; where that
/// line tells nothing, "turtle" when it or one of the four lines after it holds "@prefix" before
/// any line holding "<?xml" or "<rdf:RDF"; "xml" otherwise (and for a file of comments alone,
/// "turtle").
std::string DetectRdfFormatByContent(const std::string& FileName);

/// One RDF file as a table of statements and its current view.
class TRdfFileStruct {
public:
    /// SmallFileLimit: bytes up to which a file is loaded whole; ChunkSize: statements or lines per
    /// chunk of a larger file, 0 for the loader's own. Tests use small ones.
    explicit TRdfFileStruct(int64_t SmallFileLimit = RdfSmallFileLimit, int ChunkSize = 0);
    ~TRdfFileStruct();
    TRdfFileStruct(const TRdfFileStruct&) = delete;
    TRdfFileStruct& operator=(const TRdfFileStruct&) = delete;

    /// Fills the table through the loader of the file's format: a small file whole, a large one up
    /// to its first chunk. Raises "Not supported RDF format" for trix, rdfa and trig files; the
    /// loaders' and the file checks' errors pass through.
    /// LongestPredicate: see TRdfLoader::SetLongestPredicate.
    void LoadFile(const std::string& FileName, size_t LongestPredicate = 0);
    /// "S-P-O" takes the statement view and prepares its columns; any other text the relational
    /// view, prepared by SetRdfClass. The relational view needs every statement, so a large file
    /// that holds only a chunk is loaded whole first.
    void SetDataMode(const std::string& Mode);
    /// Sets the class filter of the relational view, prepares it and builds the column titles.
    void SetRdfClass(const std::string& ClassIri);
    /// The current view's first Rows records into the page rows.
    void OpenPage(int Rows);
    /// Opens the current view over every record.
    void Open();
    void Close();
    /// Whether records come chunk by chunk: the S-P-O view of a file that is not small.
    bool IsStreaming() const;
    /// The loader's estimate when streaming, else the current view's count.
    int64_t GetRecordCount();

    // --- Cursor of the reader ---
    /// Back to the first record, then N records forward (loading chunks as needed).
    void GotoIndex(int64_t N);
    /// Whether a record is current, loading the next chunk when a streamed chunk is used up.
    bool HasNext();
    void MoveNext();
    /// The texts of the current record, one per column. A statement that could not be read is a
    /// record of its own after the statements read: no values but its fault.
    void FillValues(std::vector<std::string>& Values);
    /// The same, with the huge texts the view lends as the table holds them in Lent (see
    /// TRdfDataModeStrategy::FillValues): valid until a chunk is loaded or the file read again.
    void FillValues(std::vector<std::string>& Values, std::vector<std::string_view>& Lent);
    /// Whether HasNext would load the next chunk in place of the table's rows.
    bool NextLoadsChunk();
    /// Why the current record is no statement ("line 7: ..."); empty for a statement.
    std::string CurrentFault() const;
    /// Statements of the file that could not be read so far, and the first reason.
    int64_t GetSkippedCount() const { return FSkipped; }
    const std::string& GetFirstFault() const { return FFirstFault; }
    /// The parser's complaints about statements it still read.
    std::vector<std::string> GetWarnings() const;
    /// The loader's warnings about the whole file (a context that is not fetched).
    std::vector<std::string> GetFileNotes() const;
    /// Whether a literal read from the file has a datatype or a language tag.
    bool HasTaggedLiterals() const;
    /// What the current view leaves out of the statements read: the datatypes and language tags
    /// of literals; in the relational view also the names of graphs and the values joined to
    /// another in a cell.
    const TLeftOutValues& GetLeftOut() const;
    /// The graph names of the statements the S-P-O view gives; none in the other view.
    const TLeftOutValues& GetGraphNames() const;
    /// The statements the view passed over as repeats of one before them (in either view).
    int64_t GetRepeatedStatements() const;

    const std::string& GetFileName() const { return FFileName; }
    const std::string& GetFormat() const { return FFormat; }
    const std::string& GetDataMode() const { return FDataMode; }
    const TRdfPrefixList& GetPrefixes() const { return FPrefixes; }
    const std::vector<std::string>& GetClasses() const { return FClasses; }
    const std::vector<std::string>& GetColumns() const { return FColumns; }
    const std::vector<std::string>& GetColumnTitles() const { return FColumnTitles; }
    const std::vector<std::vector<std::string>>& GetPageRows() const { return FPageRows; }
    bool IsSmallFile() const { return FSmallFile; }
    /// The loader of the file; none before LoadFile.
    TRdfLoader* GetLoader() { return FLoader.get(); }
    db::VirtualTable& GetTable() { return *FTable; }

private:
    void BuildColumnTitles();
    /// Loads the rest of a streamed file that holds only a chunk.
    void EnsureWholeFile();
    bool LoadNextChunk();
    /// Counts the faults of the chunk just loaded.
    void NoteFaults();
    /// Whether the cursor stands on a fault record.
    bool OnFault() const;

    const int64_t FSmallFileLimit;
    const int FChunkSize;
    std::string FFileName;
    std::string FDataMode = "S-P-O";
    std::string FRdfClass;
    std::unique_ptr<db::VirtualTable> FTable;
    std::unique_ptr<db::VirtualQuery> FQuery;
    std::unique_ptr<TRdfLoader> FLoader;
    bool FSmallFile = true;
    /// Whether the table holds every statement of the file.
    bool FWholeLoaded = true;
    std::string FFormat;
    TRdfPrefixList FPrefixes;
    std::vector<std::string> FClasses;
    std::vector<std::string> FColumns;
    std::vector<std::string> FColumnTitles;
    std::vector<std::vector<std::string>> FPageRows;
    /// The fault record the cursor stands on once the view's rows are read.
    size_t FFaultIndex = 0;
    int64_t FSkipped = 0;
    std::string FFirstFault;
    std::unique_ptr<TSPOStrategy> FSPOStrategy;
    std::unique_ptr<TRelationalStrategy> FRelationalStrategy;
    TRdfDataModeStrategy* FStrategy = nullptr;
};
