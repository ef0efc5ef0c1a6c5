// The objects of one JSON file, one at a time, parsed into one shared root node; and the
// process-wide cache of these readers.
#pragma once

#include "files/json/JsonTools.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TBlockTextReader;
class TJsonFormatDetector;
class TTextDecoder;
namespace files_internal {
class TReadFile;
}

/// Delivers the objects of one file into FRoot. Three kinds: one object per line, one
/// pretty-printed object after another, and the whole file as one document.
class TJsonObjectReader {
public:
    TJsonObjectReader(const std::string& FileName, const std::string& EncodingName);
    virtual ~TJsonObjectReader();

    /// A reader of the layout the file has (one-line, multiple-line or whole document). Raises
    /// the parser's EJsonException when the document, or the first object, cannot be parsed.
    static std::unique_ptr<TJsonObjectReader> CreateForFile(const std::string& FileName,
                                                            const std::string& EncodingName);

    /// Objects in the file, exact or estimated.
    virtual void CountRecords() = 0;
    /// The line the reader stands on.
    virtual int64_t LineNumber() = 0;
    virtual bool IsMultiObject() { return false; }
    /// Back before the first object.
    virtual void Reset();
    virtual bool HasNext() { return FIndex < FRecordCount; }
    /// Parses the next object into FRoot. On a parse error FRoot is left empty, FIndex stays and
    /// the reader stands after the bad object.
    virtual void Next() = 0;
    /// Reset, then Next N + 1 times: object N (from 0) is in FRoot.
    void GotoObject(int64_t N);
    /// Whether the file is one document, read whole into a tree (neither one object per line nor
    /// pretty-printed objects one after another).
    static bool IsWholeDocument(const std::string& FileName, const std::string& EncodingName);
    /// The readers made from now on read and decode their files in blocks of Bytes (tests choose
    /// tiny ones; the cache keeps them apart from the default ones); 0 gives back the default.
    static void SetBlockBytesForTests(int64_t Bytes);

    /// Which values of an object Next keeps whole. A reader of one object at a time may leave out
    /// the others: a long value that no column reads is not copied into its node.
    enum class TMemberValues : uint8_t {
        /// Every value.
        All,
        /// The values of the members named (the element's own members, by name without regard to
        /// ASCII case; a name written with escapes counts as named).
        Named,
        /// None: the names and shape of the elements are all that is read.
        ShapeOnly,
    };
    /// Sets what the following Next calls keep; Names for TMemberValues::Named.
    void SetMemberValues(TMemberValues Mode, const std::vector<std::string>& Names = {});
    TMemberValues GetMemberValues() const { return FMemberMode; }
    /// Whether an object or array that is the value of an object's member Next does not keep is
    /// passed over as it is read and parsed as an empty one (its values counted, see
    /// PassedValues): for a caller that looks no deeper than an object's members.
    void SetPassesUnreadContainers(bool Passes) { FPassesContainers = Passes; }
    /// Whether the object or array of a member Next keeps is passed over as well (its values
    /// counted): for a caller that reads each as a placeholder of its kind.
    void SetPassesReadContainers(bool Passes) { FPassesKeptContainers = Passes; }
    /// Whether a string or number longer than the long-value size is left out (read as "" or 0)
    /// in every member, kept or not: for a caller that shows a value's start only.
    void SetPassesLongValues(bool Passes) { FPassesLong = Passes; }
    /// The values (not containers) that the container passed over in Member, a member of the
    /// object last read, held; 0 when none was passed.
    virtual int64_t PassedValues(const TJsonNode& Member) const;

    TJsonNode& Root() { return *FRoot; }
    /// The tree the last Next parsed, taken out (the root is empty after), to be put back with
    /// PutBackRoot after a Reset: the reader then stands before that object without reading it
    /// again.
    std::unique_ptr<TJsonNode> TakeRoot();
    void PutBackRoot(std::unique_ptr<TJsonNode> Tree);
    int64_t RecordCount() const { return FRecordCount; }
    bool IsCountEstimated() const { return FCountEstimated; }
    const std::string& Text() const { return FText; }
    int64_t Index() const { return FIndex; }
    const std::string& FileName() const { return FFileName; }

protected:
    /// Parses FText into FRoot, a trailing "," after the last "}" dropped.
    void ParseText();

    std::string FFileName;
    std::string FEncodingName;
    int64_t FRecordCount = 0;
    bool FCountEstimated = false;
    int64_t FIndex = 0;
    std::string FText;
    std::unique_ptr<TJsonNode> FRoot;
    TMemberValues FMemberMode = TMemberValues::All;
    /// The names Named keeps, in lower case.
    std::vector<std::string> FKeptNames;
    /// What a parse of one object leaves out, as FMemberMode says; none for every value.
    const TJsonValueFilter* ValueFilter();
    bool FPassesContainers = false;
    bool FPassesKeptContainers = false;
    bool FPassesLong = false;
    /// The containers the last parse passed over: member name, values held.
    std::vector<std::pair<std::string, int64_t>> FPassedValues;

private:
    TJsonValueFilter FFilter;
};

/// One compact object per line; "#" lines at the head of the file are skipped.
class TOneLineJsonObjectReader : public TJsonObjectReader {
public:
    TOneLineJsonObjectReader(const std::string& FileName, const std::string& EncodingName);
    ~TOneLineJsonObjectReader() override;
    void CountRecords() override;
    int64_t LineNumber() override;
    bool IsMultiObject() override { return true; }
    void Reset() override;
    bool HasNext() override;
    void Next() override;

private:
    /// Reads on to the next line that holds an object, blank lines passed over.
    void ReadAhead();

    int64_t FCommentLines = 0;
    std::unique_ptr<TBlockTextReader> FLineReader;
    /// The next object's line, read ahead so that HasNext knows whether only blanks are left.
    std::string FPendingLine;
    int64_t FPendingNumber = 0;
    bool FHasPending = false;
    /// The line of the object last read.
    int64_t FLine = 0;
};

/// Pretty-printed objects one after another, each closed by "}" (or "},") in the first column and
/// the next opened by "{" alone on its line.
class TMultipleLineJsonObjectReader : public TJsonObjectReader {
public:
    TMultipleLineJsonObjectReader(const std::string& FileName, const std::string& EncodingName);
    ~TMultipleLineJsonObjectReader() override;
    void CountRecords() override;
    int64_t LineNumber() override;
    bool IsMultiObject() override { return true; }
    void Reset() override;
    bool HasNext() override;
    void Next() override;

private:
    int64_t FObjectLines = 0;
    std::string FPendingLine;
    std::unique_ptr<TBlockTextReader> FLineReader;
};

/// The whole file as one document; one record.
class TWholeJsonObjectReader : public TJsonObjectReader {
public:
    TWholeJsonObjectReader(const std::string& FileName, const std::string& EncodingName);
    void CountRecords() override;
    int64_t LineNumber() override { return 1; }
    void Next() override { ++FIndex; }
};

/// The objects of a document whose root is an array of objects, or whose array of objects stands at
/// a path of member names, one at a time: the document is checked and its elements located once,
/// then each element is parsed alone when it is reached, so no tree of the whole file is built.
/// Each object is the node it would be in the whole tree.
class TArrayJsonObjectReader : public TJsonObjectReader {
public:
    /// None when the file has no array of objects at Path (member names from the root object;
    /// none for the root array, the whole document's parse taking a member written twice at its
    /// last value); raises the parser's EJsonException when the document cannot be parsed.
    static std::unique_ptr<TArrayJsonObjectReader>
    CreateForFile(const std::string& FileName, const std::string& EncodingName,
                  const std::vector<std::string>& Path = {});
    void CountRecords() override;
    /// The line where the current object starts.
    int64_t LineNumber() override;
    bool IsMultiObject() override { return true; }
    void Next() override;
    ~TArrayJsonObjectReader() override;

private:
    TArrayJsonObjectReader(const std::string& FileName, const std::string& EncodingName);
    /// Reads a UTF-8 file that needs no decoding into FText; false (nothing kept) otherwise.
    bool MapValidUtf8();

    /// The document: the file's bytes in FMapping (a block of its own), or FDecoded.
    std::string_view FText;
    std::string FDecoded;
    char* FMapping = nullptr;
    size_t FMappingSize = 0;
    /// The first element, the count, where the current element starts and where the next does:
    /// each element is found from the one before as it is read, none listed.
    TJsonSpan FFirst;
    int64_t FCount = 0;
    size_t FCurrentStart = 0;
    size_t FNextStart = 0;
};

/// The bytes a streamed reader holds: its room grows by doubling (a large block moved by the
/// system's page remapping, not copied) and new room is not filled before the file's bytes are
/// read into it.
class TJsonStreamBuffer {
public:
    TJsonStreamBuffer() = default;
    ~TJsonStreamBuffer();
    TJsonStreamBuffer(const TJsonStreamBuffer&) = delete;
    TJsonStreamBuffer& operator=(const TJsonStreamBuffer&) = delete;

    char* data() { return FData; }
    const char* data() const { return FData; }
    size_t size() const { return FSize; }
    size_t capacity() const { return FCapacity; }
    char& operator[](size_t Index) { return FData[Index]; }
    const char& operator[](size_t Index) const { return FData[Index]; }
    operator std::string_view() const { return {FData, FSize}; }
    void clear() { FSize = 0; }
    void erase(size_t Pos, size_t Count);
    /// Count more bytes at the end, left as they are for the caller to fill; where they start.
    char* Extend(size_t Count);
    /// Drops the bytes from Size on.
    void Truncate(size_t Size) { FSize = std::min(FSize, Size); }
    void shrink_to_fit();

private:
    char* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

/// The objects of a large UTF-8 file whose root is an array of objects, or whose array of objects
/// stands at a path of member names from the root object (at any depth, with members before and
/// after it), read front to back a piece of the file at a time: each element is found by its
/// brackets and parsed alone, so memory stays flat in the number of elements. The members around
/// the array are checked as the whole file's parse checks them and passed over without being held.
/// The count is an estimate from the first elements until the end is reached; an element that
/// cannot be parsed, or that is not an object, fails its Next with the file, line and column
/// named, and so does a fault after the array, or the array's member written again after it (the
/// whole document would take the later one), at the last Next.
///
/// A string value that nobody reads (SetMemberValues) and that is longer than 1 MiB is passed
/// over as it is read and parsed as empty: it is never held. Its escapes and line breaks are
/// still checked (a fault keeps the bytes that make its parse fail there); a column named by a
/// fault after it on the same line is counted without its passed bytes.
class TStreamJsonArrayReader : public TJsonObjectReader {
public:
    /// A string longer than this (1 MiB) that is not kept is passed over.
    static constexpr size_t DefaultPassedString = size_t{1} << 20;
    /// The longest string an element may hold (the most a column holds): one longer is passed
    /// over from there on and its element fails, naming its member and the limit.
    static void SetLongestString(int64_t Size);
    /// Sets that size for every reader (tests pass short strings over).
    static void SetPassedStringSize(size_t Size);

    /// Files of more than this many bytes are streamed (the read-whole limit of text files).
    static constexpr int64_t DefaultStreamThreshold = 104'857'599;
    static constexpr size_t DefaultPiece = size_t{4} << 20;
    /// Sets both for every reader made later; tests stream small files in small pieces.
    static void SetStreamLimits(int64_t Threshold, size_t Piece);
    static int64_t StreamThreshold();
    /// True when the file is read in another encoding than UTF-8: it is streamed at any size,
    /// since reading it whole decodes all of it before a record is read.
    static bool IsDecoded(const std::string& FileName, const std::string& EncodingName);

    /// None when the file is not UTF-8, or has no array at Path (member names, none for the root
    /// array), or the array's first element is not an object. Raises the parser's EJsonException
    /// (file, line and column named) when the text before a member path's array cannot be parsed.
    /// The names of the members of the object at Path (member names; none for the root object),
    /// each once in the order the file first gives it, read front to back without holding a
    /// value; none when the file is not UTF-8 or Path leads to no object. Raises the parser's
    /// EJsonException (file, line and column named) for a fault met on the way, and for names
    /// past MaxMemberListBytes in all.
    static std::optional<std::vector<std::string>>
    MemberNames(const std::string& FileName, const std::string& EncodingName,
                const std::vector<std::string>& Path);
    static constexpr size_t MaxMemberListBytes = size_t{8} << 20;

    static std::unique_ptr<TStreamJsonArrayReader>
    CreateForFile(const std::string& FileName, const std::string& EncodingName,
                  const std::vector<std::string>& Path = {});
    ~TStreamJsonArrayReader() override;
    void CountRecords() override;
    /// The line where the current object starts.
    int64_t LineNumber() override { return FObjectLine; }
    bool IsMultiObject() override { return true; }
    void Reset() override;
    bool HasNext() override;
    void Next() override;
    int64_t PassedValues(const TJsonNode& Member) const override;

private:
    TStreamJsonArrayReader(const std::string& FileName, const std::string& EncodingName);
    /// Reads the next piece onto the buffer; false at the end of the file.
    bool ReadMore();
    /// Counts the elements on from Count read already since the file offset Start, then resets.
    void CountFrom(int64_t Start, int64_t Count);
    void FinishCount(int64_t Start, int64_t Count);
    /// Moves over blanks; false at the end of the file.
    bool SkipBlanks();
    /// The byte Offset bytes after FPos, reading on as needed; -1 past the end of the file.
    int Peek(size_t Offset);
    /// From the start of the text to the value of the member at FPath (FPos before it; the root
    /// for no path); false when the document has no such member. A fault on the way raises it.
    /// A reader of the file at the start of its text, its path set; none when the file is not
    /// UTF-8 (only UTF-8 is streamed).
    static std::unique_ptr<TStreamJsonArrayReader> OpenStream(const std::string& FileName,
                                                              const std::string& EncodingName,
                                                              const std::vector<std::string>& Path);
    bool EnterMembers();
    /// At an object's next member (after its first when not First): true at the quote of its
    /// name, false at the object's "}". A fault of the text fails the read.
    bool AtNextMember(bool First);
    /// Passes the ":" after a member's name.
    void PassColon();
    std::optional<std::vector<std::string>> ListMembers();
    /// From the start of the text to the first element of the array at FPath (FPos on it); false
    /// when the document has no such array (FPos then stands where that shows). A fault of the
    /// text on the way raises it.
    bool EnterArray();
    /// After the array's "]": the members after it on each level, each object's "}" and the end
    /// of the text, checked as the parse checks them; a fault raises it.
    void LeaveArray();
    /// Moves over one value and everything in it, checked as the parse checks it, holding none of
    /// it. Depth: the nesting of the container the value stands in (the root is 1).
    void SkipValue(size_t Depth);
    /// Where the string starting at FPos ends (one past its closing quote), checked as the parse
    /// checks it; its decoded text into Text when given. FPos stays on its quote, except that a
    /// long string without Text is passed over as it is read.
    size_t StringEnd(std::string* Text);
    /// Where the element starting at FPos ends (one past its last byte), reading on as needed;
    /// npos when the file ends first. FElementCut tells an element cut short where the text ends
    /// (a byte 0) or where it grows deeper than a parse allows. The strings Mode does not keep
    /// and that are longer than the passed-string size lose their text from the buffer as they
    /// are read.
    size_t ElementEnd(TMemberValues Mode);
    /// Whether the member name (its text as the file writes it) is one Named keeps.
    bool IsKeptMember(std::string_view Name) const;
    /// Moves FPos to End, past the element just read, and its passed bytes with it.
    void PassElement(size_t End);
    /// Moves FPos by Count bytes, counting lines.
    void Advance(size_t Count);
    /// Advance, where Shift bytes of the element before FPos were dropped from the buffer.
    void AdvanceShifted(size_t Count, int64_t Shift);
    /// The place of a byte of the buffer.
    TJsonPlace PlaceAt(size_t Pos);
    /// The characters of the text from Offset up to the buffer's first byte, read again from the
    /// file: a line may begin before the pieces let go of.
    int64_t CharactersBeforeBuffer(int64_t Offset);
    [[noreturn]] void FailHere(const std::string& Message);

    /// Up to Count bytes of the UTF-8 text at Offset: the file's own bytes, or the decoding of a
    /// file in another encoding, made a block at a time as the reading moves on (a step back
    /// decodes again from the start); 0 at its end.
    int64_t ReadTextAt(char* Room, int64_t Count, int64_t Offset);

    std::unique_ptr<files_internal::TReadFile> FFile;
    /// For a file not in UTF-8: its decoder, and its text decoded from FDecodedOffset on, up to
    /// the file's byte FRawOffset.
    std::unique_ptr<TTextDecoder> FDecoder;
    std::string FDecoded;
    int64_t FDecodedOffset = 0;
    int64_t FRawOffset = 0;
    bool FRawEof = false;
    /// The member names from the root object to the array; none for a root array.
    std::vector<std::string> FPath;
    /// Set by Reset when the document has no array at FPath.
    bool FMissing = false;
    int64_t FFileSize = 0;
    /// The bytes from FFileOffset of the file on; the reader stands at FPos.
    TJsonStreamBuffer FBuffer;
    size_t FPos = 0;
    int64_t FFileOffset = 0;
    int64_t FLine = 1;
    int64_t FLineStartOffset = 0;
    /// A fault met after the last element (its message with the file and place), raised by the
    /// next Next.
    std::string FPendingFault;
    int64_t FObjectLine = 1;
    bool FEof = false;
    bool FClosed = false;
    /// Whether an element was read and no comma after it yet.
    bool FAfterElement = false;
    bool FElementCut = false;
    /// Bytes of the element being read that were passed over: the buffer holds the file's bytes
    /// from FFileOffset on less these.
    int64_t FPassedBytes = 0;
    /// The file offset where the last passed bytes were.
    int64_t FPassedAt = 0;
    /// Why the element just scanned cannot be read (a string past the longest kept), with its
    /// place; empty when it can.
    std::string FTooLong;
    TJsonPlace FTooLongPlace;
    /// A run of blanks or digits of the element being read that was dropped from the buffer but
    /// for its first bytes, or a run of whole items of a container passed over: it stood before
    /// the byte Rel bytes after the element's start.
    struct TDroppedRun {
        size_t Rel = 0;
        int64_t Bytes = 0;
        /// Its line breaks, and its bytes after the last (all of them when it has none).
        int64_t Lines = 0;
        int64_t Tail = 0;
        bool Blanks = true;
        bool Items = false;
    };
    std::vector<TDroppedRun> FDrops;
    /// Object 0 as Next read it in one way of reading (what it kept and passed over), and where
    /// the reader stood after it: a Next at object 0 after a Reset that reads it the same way
    /// takes it from here instead of reading its bytes again (object 0 may be most of the file,
    /// and the columns, the sample and the run each start from it).
    struct TFirstObject {
        std::string Way;
        int64_t Start = 0;
        int64_t End = 0;
        int64_t Line = 0;
        int64_t LineStartOffset = 0;
        std::unique_ptr<TJsonNode> Tree;
        std::vector<std::pair<std::string, int64_t>> PassedValues;
        std::vector<std::pair<std::string, int64_t>> DroppedValues;
    };
    std::vector<TFirstObject> FFirstObjects;
    /// What decides the tree Next makes of an object.
    std::string WayOfReading() const;
    /// Keeps object 0 just read from Start (a small tree only).
    void KeepFirstObject(int64_t Start);
    /// Object 0 kept for the way of reading into the root, the reader after it; false when none.
    bool TakeFirstObject(int64_t Start);
    /// The bytes of FDrops, counted in FPassedBytes too.
    int64_t FDroppedBytes = 0;
    /// The items dropped from containers passed over in the element being read: the member's
    /// name and the values they held.
    std::vector<std::pair<std::string, int64_t>> FDroppedValues;
};

/// One object reader per file name and encoding for the whole process, in a TFileCache of
/// FileContentCacheLimit entries; a reader is made again when its file changes.
class TJsonNodeCache {
public:
    TJsonNodeCache() = delete;
    /// The cached reader (owned by the cache), made and stored when missing or stale. A file that
    /// cannot be parsed raises the parser's error and is not stored.
    static TJsonObjectReader& GetObjectReader(const std::string& FileName,
                                              const std::string& Encoding);
    /// The cached TArrayJsonObjectReader of the file and path, made when missing or stale; none
    /// when the file has no array of objects there.
    static TJsonObjectReader* GetArrayObjectReader(const std::string& FileName,
                                                   const std::string& Encoding,
                                                   const std::vector<std::string>& Path = {});
    /// The cached TStreamJsonArrayReader of the file and path, made when missing or stale; none
    /// when the file is not UTF-8 or has no array at the path that starts with an object.
    static TJsonObjectReader* GetStreamArrayReader(const std::string& FileName,
                                                   const std::string& Encoding,
                                                   const std::vector<std::string>& Path = {});
    static std::string MakeKey(const std::string& FileName, const std::string& Encoding);
    /// Readers made since the process started (lets tests see a cache hit).
    static int64_t ReadersMade();
    /// Frees every cached reader.
    static void Clear();
};
