// The record source of XML files: the repeated elements under one container read as rows.
#pragma once

#include "files/base/UFileReader.h"
#include "files/xml/UXmlUtil.h"

#include "core/ports/USourceReaderMakers.h"
#include "platform/xml/XmlPushParser.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class XmlDocument;
class TXmlRecordStream;

/// Reads the record elements named by a data item path ("<root>|<orders>|<order>": the root, the
/// elements leading down through the first child of each name, then the name of the records under
/// the last of them). Each record element becomes a row; its child nodes and attributes become
/// columns ("#text" for text and CDATA; comments and instructions are passed over), deeper levels
/// are flattened into
/// "/"-joined paths down to the sublevel, and an element above that depth gives its element text.
/// A second occurrence of a name in one record gives the element text of that occurrence. A
/// record-on path ("tags/t") multiplies a record into one row per element found there, and one
/// row when there is none. A path of the root element alone reads the whole document as one row.
///
/// The document comes from TXmlDocCache and is shared with every other reader of the file. A file
/// larger than the stream threshold (8 MiB), read with a path of two parts or more, is instead read
/// once from front to back, one record at a time: memory stays flat in the number of records and
/// the record count is an estimate until the end is reached. Column names are unique without regard
/// to case; values are looked up the same way. Element and attribute names match the path exactly.
class TXmlReader : public TFileReader, public TXmlReaderSettings {
public:
    TXmlReader();
    ~TXmlReader() override;

    // --- Settings ---
    void SetFileName(const std::string& FileName) override;
    void SetFileNameAsColumn(bool Value) override;
    void SetFileNameWithoutExt(bool Value) override;
    void SetFileNameFolder(const std::string& Folder) override;
    /// Stores the path and locates it in the document; true when at least one record element
    /// matched. Raises EKestrova when the file is not a valid XML document.
    bool SetDataItemPath(const std::string& Path) override;
    std::string GetDataItemPath() const override { return FDataItemPath; }
    std::string ReadRootElementName() override;
    /// The element names under the element the whole path leads to (under the root element for a
    /// path of one part), each once; text and comment nodes left out.
    std::vector<std::string> LoadStructure() override;
    void SetSublevel(int Sublevel) override;
    void SetRecordOn(const std::string& RecordOn) override;
    /// A selected name the first records lack is looked for in every record, of a streamed file
    /// as the file streams by once more.
    void SetWantedColumnNames(const std::vector<std::string>& Names) override;

    // --- Record source ---
    /// Locates the records, counts the rows and discovers the columns from the first 10 records
    /// (and their first 10 record-on elements); the first row's values are ready for a preview.
    /// Raises EKestrova "File "<name>" maybe not a valid XML file. <reason> at line L, column C"
    /// for a file that is not a well-formed document (the same whether read whole or streamed),
    /// and names the data item when a part of its path names no element.
    void Open() override;
    /// Open for a sample: a streamed file keeps no more than the start of a long attribute value
    /// (see XmlPushParser), the most a sample shows.
    void OpenFirst() override;
    /// Open with element texts cut after 60 characters.
    void OpenPreview();
    void Close() override;
    void GotoIndex(int64_t Index) override;
    bool HasNext() override;
    void Next() override;
    int64_t GetRecordIndex() const override { return FRecordPosition; }
    /// The exact number of rows: with a record-on path, each record counts its record-on elements
    /// (at least one).
    int64_t GetRecordCount() override { return FRecordCount; }
    /// True while a streamed file has not been read to its end.
    bool IsRecordCountEstimated() override;
    /// Only files read whole have their lines counted: a count would read a large file twice.
    bool NeedLineCount() override;
    std::string ColumnValueNoFileName(int Index) override;
    /// The value as a view of the record's text where it is one node's text.
    std::string_view FilteredValueView(int Index, std::string& Scratch) override;
    /// A streamed file keeps a long attribute value (see XmlPushParser) only of the columns read.
    void SetColumnCharLimits(const std::vector<int64_t>& Limits) override;

    /// The record tag of the path: its last part, the path itself without "|", "<>" when empty.
    const std::string& GetRecordTag() const { return FRecordTag; }
    const std::vector<std::string>& ChildEntries() const { return FChildEntries; }
    /// Record-on choices for the source page: an empty entry, then the paths of nested elements
    /// met in the first record.
    const std::vector<std::string>& RecordOnCandidates() const { return FRecordOnCandidates; }

    /// Files of more than this many bytes (8 MiB) are streamed: the tree of a file read whole
    /// takes up to some 30 times its size, where its elements are small.
    static constexpr int64_t DefaultStreamThreshold = 8'388'608;
    /// Files of more than this many bytes (8 MiB, as the streaming size) are not read into a
    /// tree: a data item that needs one is refused.
    static constexpr int64_t DefaultTreeLimit = 8'388'608;
    static void SetTreeLimit(int64_t Bytes);
    /// Bytes read from a streamed file at a time.
    static constexpr size_t DefaultStreamPiece = size_t{1} << 20;
    /// Sets both for every Open after it; tests stream small files in small pieces.
    static void SetStreamLimits(int64_t Threshold, size_t Piece);
    /// Whether the last Open streams the file.
    bool IsStreaming() const { return FStream != nullptr; }
    /// Why the data item's tree is not built: a file past the tree's limit whose data item names
    /// no record element, or whose records the stream did not find; empty when it is.
    std::string TreeRefusal() const;

private:
    /// LoadStructure for a file past the tree's limit: the names read as the file streams.
    /// The refusal of the path element Name given twice, with its place in the file.
    std::string RepeatedPathPlace(const std::string& Name) const;
    std::vector<std::string> StreamedStructure();
    /// The value slots of one walk target: per column its text and whether it was set (1), or
    /// set to the text of one node of the record, kept there (2): a huge text is not copied.
    struct TValues {
        std::vector<std::string> Texts;
        std::vector<std::string_view> Views;
        std::vector<char> Set;
        /// Per column set, the name of the node that set it and whether it is an attribute: a
        /// second node for one column is a clash, named by both.
        std::vector<std::string_view> From;
        std::vector<char> FromAttribute;
        /// The column of the record's first clash (-1: none), the values read for it, quoted, and
        /// the first of them whole: the refusal names them, its row keeps the first.
        int ClashAt = -1;
        size_t ClashValueCount = 0;
        std::string ClashValues;
        std::string ClashFirst;
        void Reset(size_t Count);
    };
    using TSlots = std::vector<std::pair<std::string, int>>;

    void OpenDocument(size_t TextLimit);
    void TakeDocument();
    /// Why the file is refused for the width of its records.
    std::string TooWideText() const;
    /// The watch that refuses a record too wide to be read as it is parsed; none (no records)
    /// for a path without records.
    XmlPushParser::WidthWatch RecordWidthWatch() const;
    void LocateDataItemContainer();
    void SetRecordNode();
    void LocateRecordOnContainer();
    int64_t CountRecordOnElements(pugi::xml_node Record);
    void BuildColumns();
    /// Looks for the names BuildColumns left in FMissingWanted in the streamed records from From
    /// on, then stands at the first record again.
    void FindMissingWantedInStream(int64_t From);
    void AddColumnsOf(TXmlNode Node, std::string_view Prefix, int Level, int Depth);
    void AddColumn(std::string_view Name);
    void FetchRecord();
    void FetchRecordOnItem();
    void NextRecord();
    /// The current row's fault from the clashes of its record and record-on element.
    void SetRecordFault();
    bool WantsStream() const;
    bool OpenStream();
    bool ContainerHasNext();
    void OpenStreamedRecords();
    void FetchNode(TXmlNode Node, std::string_view Prefix, int Level, int Depth);
    void FetchChildren(TXmlNode Parent, std::string_view Base, int Level, int Depth);
    /// The slot of the column Name for a value of the node From (an attribute when Attribute):
    /// -1 when no column has the name, where a value that is not empty is counted as left out.
    /// A column set before by another node of the record makes the record's clash; Again then
    /// tells the caller to keep the first value and hand this one to NoteClashValue.
    int TakeSlot(std::string_view Name, std::string_view From, bool Attribute, bool HasValue,
                 bool& Again);
    /// Adds Text to the values of the record's clash when column Index is its column.
    void NoteClashValue(size_t Index, std::string_view Text);
    void SetValue(std::string_view Name, std::string_view From, std::string_view Text);
    /// SetValue of an attribute's text the record holds, not copied.
    void SetView(std::string_view Name, std::string_view From, std::string_view Text);
    /// The value of column Index in the current row; false when the row has none.
    bool ColumnValue(size_t Index, std::string_view& Value) const;
    /// Why the current row is refused: two nodes of its record for one column.
    std::string GetRecordFault() const override { return FRecordFault; }
    /// The row's values, the first value of a clash under its column.
    std::vector<std::string> GetRecordValues() override;
    int ColumnIndexOf(std::string_view Name);
    void AddCandidate(std::string_view Path);
    /// Base + "/" + Name in the scratch buffer of that depth.
    std::string_view JoinPath(std::string_view Base, std::string_view Name, int Depth);

    std::shared_ptr<const XmlDocument> FDocument;
    std::unique_ptr<TXmlRecordStream> FStream;
    /// The data item path FStream reads.
    std::string FStreamPath;
    bool FCountExact = true;
    int64_t FRecordCount = 0;
    TSimpleDOMElementList FRecordElements;
    TSimpleDOMElementList FRecordOnElements;
    std::vector<std::string> FRecordOnCandidates;
    std::vector<std::string> FChildEntries;
    std::string FRootElementName;
    std::string FRecordTag;
    std::string FDataItemPath;
    int FSublevel = 1;
    std::string FRecordOn;
    std::vector<std::string> FRecordOnParts;
    size_t FTextLimit = 0;
    /// Whether the path's middle parts all named elements.
    bool FContainerFound = false;
    pugi::xml_node FContainerNode;
    /// The element the record elements are looked for in.
    pugi::xml_node FRecordParent;
    pugi::xml_node FRecordNode;
    pugi::xml_node FRecordOnNode;
    TValues FRecordValues;
    TValues FRecordOnValues;
    int64_t FRecordPosition = 0;
    /// Two nodes of the record (or record-on element) just read that go to one column; empty
    /// for none.
    std::string FClash;
    /// The same of the record-on element just read.
    std::string FClashOn;
    std::string FRecordFault;
    int64_t FContainerIndex = 0;
    int64_t FContainerCount = 0;
    int64_t FRecordOnIndex = 0;
    int64_t FRecordOnCount = 0;
    bool FStructureMode = false;
    /// Whether the last open was OpenFirst's.
    bool FSample = false;
    bool FRecordOnMode = false;
    /// Whether the walk lists record-on candidates (only while opening).
    bool FCollectCandidates = false;

    /// Lower-case column name -> position in FColumnNames.
    std::unordered_map<std::string, int> FColumnIndex;
    /// The selected column names in lower case; while FWantedOnly holds, only the names of
    /// FMissingWanted are added as columns.
    std::vector<std::string> FWantedNames;
    std::vector<std::string> FMissingWanted;
    bool FWantedOnly = false;
    /// The names met by the last walks in walk order: records mostly name their children in the
    /// same order, so a name is matched by one comparison.
    TSlots FSlotsRecord;
    TSlots FSlotsRecordOn;
    TSlots* FSlots = &FSlotsRecord;
    size_t FSlot = 0;
    TValues* FTarget = nullptr;
    /// One path buffer per walk depth; a deque, so growing it moves none of them.
    std::deque<std::string> FPathBuffers;
    std::string FScratch;
};

/// Registers TXmlReader as the maker of XML sources. Call once at start-up.
void RegisterXmlReaderMaker();
