// The objects of one JSON file, one at a time, parsed into one shared root node; and the
// process-wide cache of these readers.
#pragma once

#include "files/JsonTools.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBlockTextReader;
class TJsonFormatDetector;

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

    TJsonNode& Root() { return *FRoot; }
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
    int64_t FCommentLines = 0;
    std::unique_ptr<TBlockTextReader> FLineReader;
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

/// The objects of a document whose root is an array of objects, one at a time: the document is
/// checked and its elements located once, then each element is parsed alone when it is reached,
/// so no tree of the whole file is built. Each object is the node it would be in the whole tree.
class TArrayJsonObjectReader : public TJsonObjectReader {
public:
    /// None when the file's root is not an array of objects; raises the parser's EJsonException
    /// when the array cannot be parsed.
    static std::unique_ptr<TArrayJsonObjectReader> CreateForFile(const std::string& FileName,
                                                                 const std::string& EncodingName);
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
    std::vector<TJsonSpan> FSpans;
};

/// One object reader per file name and encoding for the whole process, at most 50; a reader is
/// made again when its file's modification time changes.
class TJsonNodeCache {
public:
    TJsonNodeCache() = delete;
    /// The cached reader (owned by the cache), made and stored when missing or stale. A file that
    /// cannot be parsed raises the parser's error and is not stored.
    static TJsonObjectReader& GetObjectReader(const std::string& FileName,
                                              const std::string& Encoding);
    /// The cached TArrayJsonObjectReader of the file, made when missing or stale; none when the
    /// file's root is not an array of objects.
    static TJsonObjectReader* GetArrayObjectReader(const std::string& FileName,
                                                   const std::string& Encoding);
    static std::string MakeKey(const std::string& FileName, const std::string& Encoding);
    /// Readers made since the process started (lets tests see a cache hit).
    static int64_t ReadersMade();
    /// Frees every cached reader.
    static void Clear();
};
