// The record source of JSON files: one node of the document (the data item) read as a table.
#pragma once

#include "files/base/UFileReader.h"

#include "core/ports/USourceReaderMakers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TJsonNode;
class TJsonObjectReader;

/// Reads the records of a data item of a JSON file: members become columns, nested objects are
/// flattened into "/"-joined paths down to the sublevel, arrays give their first item or numbered
/// columns, and a record-on path multiplies a record into one row per element of its arrays.
///
/// The document comes from TJsonNodeCache (one parse per file and encoding for the process).
/// Column names are unique without regard to case; values are looked up the same way.
class TJsonReader : public TFileReader, public TJsonReaderSettings {
public:
    TJsonReader();
    ~TJsonReader() override;

    /// A file of more bytes than this (the read-whole limit of text files) is not read into the
    /// document's tree, which takes several times its size: Open refuses a data item that needs
    /// the tree (one that leads to no array of objects, or the flat array mode), naming the limit.
    static constexpr int64_t DefaultTreeLimit = 104'857'599;
    /// Sets that limit for every reader (tests refuse small files).
    static void SetTreeLimit(int64_t Bytes);

    // --- Settings ---
    void SetFileName(const std::string& FileName) override;
    void SetFileNameAsColumn(bool Value) override;
    void SetFileNameWithoutExt(bool Value) override;
    void SetFileNameFolder(const std::string& Folder) override;
    void SetEncodingName(const std::string& Name) override;
    /// Stores the path and locates it in the document; true when it leads to a node.
    bool SetDataItemPath(const std::string& Path) override;
    std::string GetDataItemPath() const override { return FDataItemPath; }
    /// Opens the document at "{}" and gives its first child entry.
    std::string FindDefaultDataItem() override;
    void SetSublevel(int Sublevel) override;
    void SetRecordOn(const std::string& RecordOn) override;
    void SetArrayDataMode(const std::string& Mode) override;
    void SetArrayObjectValueMode(const std::string& Mode) override;
    void SetWantedColumnNames(const std::vector<std::string>& Names) override;

    // --- Record source ---
    /// Locates the data item, counts and discovers the columns. Raises EKestrova when the data
    /// item leads nowhere, and the parser's error when the document cannot be parsed.
    void Open() override;
    void Close() override;
    void GotoIndex(int64_t Index) override;
    bool HasNext() override;
    /// Reads the next row. A later object of a multi-object file that cannot be parsed raises
    /// "<parser message>\r\nCan not parse JSON on line <n>"; the following Next reads on.
    void Next() override;
    int64_t GetRecordIndex() const override { return FRecordPosition; }
    /// "record 3, column NAME: the escape ..." for a record with a string JSON cannot read as
    /// written; the other records load.
    std::string GetRecordFault() const override { return FRecordFault; }
    int64_t GetRecordCount() override { return FRecordCount; }
    bool IsRecordCountEstimated() override;
    /// Only files up to the read-whole limit have their lines counted here: a count would read a
    /// large file once more (a JSON Lines file counts its own lines).
    bool NeedLineCount() override;
    std::string ColumnValueNoFileName(int Index) override;
    /// A string without escapes, a number or a boolean is given as a view of the document's
    /// text, so that a huge value is not copied once more on its way to the destination.
    std::string_view FilteredValueView(int Index, std::string& Scratch) override;
    /// A JSON number is a number, never a text the column's layout reads; in a date column it is
    /// read as the texts are.
    bool MarksNumberValues() const override { return true; }
    bool NumbersAreSerialDays() const override { return false; }
    bool IsNumberValue(int Index) override;
    /// A JSON null is a NULL, told apart from a string "null" (the null text rule turns only
    /// the string into NULL, and counts it).
    bool MarksNulls() const override { return true; }
    bool IsNullValue(int Index) const override;
    /// In the mode of placeholders an object or an array is given as "{OBJECT}" or "[ARRAY]": a
    /// stand-in for the values it holds, which the item counts as values left out (as many as
    /// walking it at a deeper sublevel would find).
    bool GivesStandIns() const override;
    std::string_view StandInReason(int Index, int64_t& Values) override;
    std::string GetEncodingName() override;
    /// A large array read element by element keeps only the values of the members that columns
    /// read (TDataReader::NotReadColumn marks the others): a long string of another member is
    /// passed over without being held. Open keeps every value again.
    void SetColumnCharLimits(const std::vector<int64_t>& Limits) override;
    /// A sample's string or number longer than the object readers' long-value size (1 MiB, far
    /// past the start a sample shows) is passed over as it streams and read as empty.
    void SetSampleValues(bool Sample) override;

    /// Open without the record-on location and the record count (lists a node's children).
    void Refresh();
    const std::vector<std::string>& ChildEntries() const { return FChildEntries; }
    const std::vector<std::string>& RecordOnCandidates() const { return FRecordOnCandidates; }
    /// The node the last part of the data item path names (its text before "^").
    const std::string& GetItemName() const { return FItemName; }

private:
    struct TFetchInfo {
        std::string Segment;
        TJsonNode* Node = nullptr;
        int Index = 0;
    };
    /// What a walk does with a column path: add the column, or set its value.
    enum class TWalkMode { Discover, Fetch };
    using TValues = std::vector<const TJsonNode*>;

    void OpenDocument(bool Full);
    /// With ListMembers, a file too large for its tree whose data item leads to an object is
    /// given no reader: the object's members are listed into FListedMembers as the file streams
    /// by (Refresh gives them as the child entries).
    std::optional<std::vector<std::string>> FListedMembers;
    /// The file, encoding and path FListedMembers were listed for; empty once Refresh took them.
    std::string FListedKey;
    void GetObjectReader(bool ListMembers = false);
    void LocateDataItemContainer();
    void CountContainerRecords();
    void SetRecordNode();
    bool IsRootItemList() const;
    bool IsMultiObjectList() const;
    /// Whether the data item is an array whose elements are the records.
    bool IsContainerList() const;
    bool ContainerHasNext();
    bool RecordOnHasNext() const;
    void BuildColumns();
    /// The wanted names the columns found do not hold; empty for none.
    bool FindMissingWantedNames();
    /// Adds the columns of the wanted names the first records did not hold from the records
    /// after them: the objects after Read of a multi-object reader (standing after them), or
    /// every record of the tree.
    void DiscoverWantedColumns(int64_t Read);
    void FillChildEntries();
    void LocateFirstRecordOnContainer();
    void NextDataItem();
    /// Sets FRecordFault for the record just read.
    void SetRecordFault();
    void FetchRecord();
    void FetchRecordOnItem();
    void AdvanceRecordOn();
    int RecordOnCount(const TFetchInfo& Info) const;
    int GetRecordOnIndex(std::string_view Path) const;
    bool IsOnRecordOnPath(std::string_view Path) const;
    /// Walks Node under Prefix at Level without recursion, adding columns or setting values.
    void Walk(const TJsonNode* Node, std::string_view Prefix, int Level, TWalkMode Mode,
              TValues* Target);
    void Emit(std::string_view Path, const TJsonNode* Node, TWalkMode Mode, TValues* Target);
    void AddColumn(std::string_view Name);
    using TSlots = std::vector<std::pair<std::string, int>>;
    int ColumnIndexOf(std::string_view Path, TSlots& Slots);
    std::string NodeValueText(const TJsonNode* Node) const;
    /// The scalars a node holds, at any depth (1 for a scalar), a null none.
    static int64_t LeafValueCount(const TJsonNode* Node);
    /// Why a record is refused that loads a member given more than once, named by Path.
    static std::string GivenTwiceText(std::string_view Path);
    /// " (the values read: ...)" of a member given more than once: its earlier values, then the
    /// one kept; empty when none was kept of the earlier ones.
    static std::string ValuesReadText(const TJsonNode& Member);
    /// The JSON text of a value for a message: a container as {...} or [...], a long one cut.
    static std::string ShortValueText(const TJsonNode& Node);
    /// The path below Node (which HoldsRepeat) to the first member given more than once.
    static std::string RepeatedMemberPath(const TJsonNode& Node);
    /// Whether the run reads column Index (every column until SetColumnCharLimits tells).
    bool IsColumnRead(size_t Index) const;
    /// Whether a column (only a read one, with ReadOnly) is the member path or lies below it.
    bool ColumnAtOrBelow(std::string_view Path, bool ReadOnly) const;
    bool ReadsColumnAt(std::string_view Path) const { return ColumnAtOrBelow(Path, true); }
    bool HasColumnAt(std::string_view Path) const { return ColumnAtOrBelow(Path, false); }
    static constexpr std::string_view LaterMemberReason =
        "members first met after the columns were found";
    /// The node of the current record's column Index; none when the record has no value there.
    const TJsonNode* ColumnNode(size_t Index) const;

    TJsonNode* FDataItemNode = nullptr;
    TJsonNode* FRecordNode = nullptr;
    std::string FEncodingName;
    std::string FItemName;
    std::string FItemPart;
    std::string FDataItemPath;
    int FSublevel = 1;
    std::string FRecordOn;
    std::string FArrayDataMode = "Use First Item";
    std::string FArrayObjectValueMode = "[ARRAY]/{OBJECT}";
    int64_t FRecordCount = 0;
    std::vector<std::string> FChildEntries;
    std::vector<std::string> FRecordOnCandidates;
    int64_t FContainerIndex = 0;
    int64_t FContainerCount = 0;
    std::vector<TFetchInfo> FFetchInfos;
    int64_t FRecordOnFactor = 1;
    TValues FRecordValues;
    TValues FRecordOnValues;
    std::vector<std::string> FRecordOnParts;
    int64_t FRecordPosition = 0;
    std::string FRecordFault;
    /// Whether the record just walked is an array that gave no value.
    bool FEmptyArrayRecord = false;
    /// Two members of the record just walked that go to one column; empty for none.
    std::string FClash;
    /// Per column, whether the run reads it (SetColumnCharLimits); empty: every column.
    std::vector<bool> FColumnRead;
    TJsonObjectReader* FObjectReader = nullptr;
    /// Whether FObjectReader streams the array a member path leads to: its root holds the
    /// current element, as with the root item list.
    bool FStreamedPath = false;

    /// Lower-case column name -> position in FColumnNames.
    std::unordered_map<std::string, int> FColumnIndex;
    /// The column paths met in the last walks, by their order in the walk: most records name
    /// their members in the same order, so a path is matched by one comparison.
    std::vector<std::pair<std::string, int>> FSlotsRecord;
    std::vector<std::pair<std::string, int>> FSlotsRecordOn;
    /// The selected column names, in lower case without surrounding controls.
    std::vector<std::string> FWantedNames;
    /// Those of FWantedNames no column holds yet, while DiscoverWantedColumns runs: only they
    /// are added then.
    std::unordered_set<std::string> FMissingWanted;
    bool FDiscoverWanted = false;
    size_t FSlot = 0;
    std::string FScratch;
};

/// Registers TJsonReader as the maker of JSON sources. Call once at start-up.
void RegisterJsonReaderMaker();
