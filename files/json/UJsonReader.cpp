// The record source of JSON files: one node of the document (the data item) read as a table.
#include "files/json/UJsonReader.h"

#include "files/json/JsonTools.h"
#include "files/json/UJsonFormatDetector.h"
#include "files/json/UJsonObjectReader.h"

#include "platform/text/TextBasics.h"
#include "platform/base/Error.h"
#include "core/records/UItemSettingError.h"
#include "platform/base/StopRequest.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "platform/ini/IniKeyReads.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <memory>

static constexpr const char* UseFirstItem = "Use First Item";
static constexpr const char* ArrayObjectMarks = "[ARRAY]/{OBJECT}";
/// Column discovery looks at no more than these many objects or elements.
static constexpr int64_t DiscoveryObjects = 50;
static constexpr size_t DiscoveryElements = 1000;

static int64_t TreeLimitBytes = TJsonReader::DefaultTreeLimit;

static int64_t FileSizeOf(const std::string& FileName) {
    struct stat Info {};
    return ::stat(FileName.c_str(), &Info) == 0 ? static_cast<int64_t>(Info.st_size) : 0;
}

static int PositionFromText(const std::string& Text) {
    int Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Error != std::errc() || Stop != End)
        throw EKestrova(QuotedValueForMessage(Text) + " is not a valid integer value");
    return Value;
}

void TJsonReader::SetTreeLimit(int64_t Bytes) {
    TreeLimitBytes = Bytes;
}

TJsonReader::TJsonReader() {
    TDataReader::SetHasHeader(true);
}

TJsonReader::~TJsonReader() = default;

void TJsonReader::SetFileName(const std::string& FileName) {
    TFileReader::SetFileName(FileName);
}

void TJsonReader::SetFileNameAsColumn(bool Value) {
    TFileReader::SetFileNameAsColumn(Value);
}

void TJsonReader::SetFileNameWithoutExt(bool Value) {
    TFileReader::SetFileNameWithoutExt(Value);
}

void TJsonReader::SetFileNameFolder(const std::string& Folder) {
    TFileReader::SetFileNameFolder(Folder);
}

void TJsonReader::SetEncodingName(const std::string& Name) {
    FEncodingName = Name;
}

void TJsonReader::SetSublevel(int Sublevel) {
    FSublevel = Sublevel;
}

void TJsonReader::SetRecordOn(const std::string& RecordOn) {
    FRecordOn = RecordOn;
}

void TJsonReader::SetArrayDataMode(const std::string& Mode) {
    FArrayDataMode = Mode;
}

void TJsonReader::SetArrayObjectValueMode(const std::string& Mode) {
    FArrayObjectValueMode = Mode;
}

void TJsonReader::SetWantedColumnNames(const std::vector<std::string>& Names) {
    FWantedNames.clear();
    for (const std::string& Name : Names)
        if (std::string Lower = AsciiLower(TrimControls(Name)); !Lower.empty())
            FWantedNames.push_back(std::move(Lower));
}

std::string TJsonReader::GetEncodingName() {
    if (FEncodingName.empty())
        FEncodingName = TFileReader::GetEncodingName();
    return FEncodingName;
}

bool TJsonReader::SetDataItemPath(const std::string& Path) {
    FDataItemPath = Path;
    GetObjectReader(true);
    if (!FObjectReader)
        return true;
    LocateDataItemContainer();
    return FDataItemNode != nullptr;
}

std::string TJsonReader::FindDefaultDataItem() {
    FDataItemPath = "{}";
    Open();
    if (FChildEntries.empty())
        throw EKestrova("List index out of bounds (0)");
    std::string First = FChildEntries.front();
    Close();
    return First;
}

/// The member names a data item path walks from the root, as TJsonNode::Find walks them; false
/// when it takes an element by its position.
static bool MemberSteps(const std::string& Path, std::vector<std::string>& Steps) {
    Steps.clear();
    for (const std::string& Text : SplitText(Path, '|')) {
        std::string_view Part = Text;
        if (Part == "{}" || Part == "[]")
            continue;
        if (Part.find('^') != std::string_view::npos)
            return false;
        if (Part.starts_with('/')) {
            Steps.clear();
            Part.remove_prefix(1);
            if (Part.empty())
                continue;
        }
        if (Part.size() > 1 && Part.ends_with('/'))
            Part.remove_suffix(1);
        for (size_t Slash = Part.find('/');; Slash = Part.find('/')) {
            Steps.emplace_back(Part.substr(0, Slash));
            if (Slash == std::string_view::npos)
                break;
            Part.remove_prefix(Slash + 1);
        }
    }
    return true;
}

void TJsonReader::GetObjectReader(bool ListMembers) {
    FObjectReader = nullptr;
    // The records of an array of objects, at the root or at a path of members, are its
    // elements, parsed one at a time; every other data item (and the numbered columns of an
    // array) needs the document's tree.
    FStreamedPath = false;
    const bool UseFirst = FArrayDataMode == UseFirstItem;
    const int64_t Size = FileSizeOf(FFileName);
    // A large file is read front to back, one element at a time, never whole; so is a file in
    // another encoding than UTF-8 at any size: read whole, all of it is decoded before a record
    // converts, deaf to a stop, at several times its size.
    const bool Large = Size > TStreamJsonArrayReader::StreamThreshold() ||
                       TStreamJsonArrayReader::IsDecoded(FFileName, FEncodingName);
    if (IsRootItemList() && UseFirst && TJsonFormatDetector::IsArray(FFileName, FEncodingName)) {
        if (Large)
            if (TJsonObjectReader* Elements =
                    TJsonNodeCache::GetStreamArrayReader(FFileName, FEncodingName)) {
                FObjectReader = Elements;
                return;
            }
        if (TJsonObjectReader* Elements =
                TJsonNodeCache::GetArrayObjectReader(FFileName, FEncodingName)) {
            FObjectReader = Elements;
            return;
        }
        // Elements that are not all objects are read one at a time as the file streams by: a
        // tree of them all takes dozens of times the file.
        if (!Large)
            if (TJsonObjectReader* Elements =
                    TJsonNodeCache::GetStreamArrayReader(FFileName, FEncodingName)) {
                FObjectReader = Elements;
                return;
            }
    }
    std::vector<std::string> Steps;
    if (!IsRootItemList() && UseFirst && MemberSteps(FDataItemPath, Steps)) {
        TJsonObjectReader* Elements =
            Large ? TJsonNodeCache::GetStreamArrayReader(FFileName, FEncodingName, Steps)
                  : TJsonNodeCache::GetArrayObjectReader(FFileName, FEncodingName, Steps);
        if (!Elements && !Large)
            Elements = TJsonNodeCache::GetStreamArrayReader(FFileName, FEncodingName, Steps);
        if (Elements) {
            FObjectReader = Elements;
            FStreamedPath = true;
            return;
        }
    }
    // The tree takes several times the file's size.
    if (Size > TreeLimitBytes && TJsonObjectReader::IsWholeDocument(FFileName, FEncodingName)) {
        // Without it, the members of an object a path of member names leads to are listed as
        // the file streams by, as a run streams the records of an array under them. Listed once
        // for the path set and the listing that follows.
        if (ListMembers && MemberSteps(FDataItemPath, Steps)) {
            const std::string Key = FFileName + '\0' + FEncodingName + '\0' + FDataItemPath;
            if (FListedKey != Key) {
                FListedMembers =
                    TStreamJsonArrayReader::MemberNames(FFileName, FEncodingName, Steps);
                FListedKey = Key;
            }
            if (FListedMembers) {
                FDataItemNode = nullptr;
                FContainerCount = 0;
                return;
            }
        }
        FListedKey.clear();
        const std::string Head = "The JSON file \"" + FFileName + "\" has " + std::to_string(Size) +
                                 " bytes, more than the " + std::to_string(TreeLimitBytes) +
                                 " bytes up to which a document is read whole: ";
        if (!UseFirst)
            throw EKestrova(Head + "\"" + FArrayDataMode + "\" needs the whole document; with \"" +
                            UseFirstItem + "\" an array of objects is read one record at a time");
        throw EKestrova(Head + "the data item \"" + FDataItemPath +
                        "\" leads to no array of objects, which alone is read one record at a "
                        "time");
    }
    FObjectReader = &TJsonNodeCache::GetObjectReader(FFileName, FEncodingName);
}

bool TJsonReader::IsRootItemList() const {
    return FDataItemPath.empty() || FDataItemPath == "[]";
}

bool TJsonReader::IsContainerList() const {
    return FDataItemNode && FDataItemNode->Kind == TJsonNodeKind::nkArray && !IsMultiObjectList();
}

bool TJsonReader::IsMultiObjectList() const {
    // "{}" reads the root: of a file of several documents, each one is a record, as with "[]".
    return (IsRootItemList() || FStreamedPath || FDataItemPath == "{}") && FObjectReader &&
           FObjectReader->IsMultiObject();
}

void TJsonReader::Open() {
    FLeftOut.Clear();
    FClash.clear();
    FEmptyArrayRecord = false;
    // The run tells again which columns it reads: these may be another file's.
    FColumnRead.clear();
    OpenDocument(true);
}

void TJsonReader::Refresh() {
    OpenDocument(false);
}

void TJsonReader::OpenDocument(bool Full) {
    DescribeFile();
    // The reader is shared by every source of the file: each starts with every value kept.
    if (FObjectReader) {
        FObjectReader->SetMemberValues(TJsonObjectReader::TMemberValues::All);
        FObjectReader->SetPassesLongValues(false);
        FObjectReader->SetPassesReadContainers(false);
    }
    FRecordPosition = 0;
    FRecordFault.clear();
    FContainerIndex = 0;
    FColumnNames.clear();
    FColumnIndex.clear();
    FChildEntries.clear();
    FRecordOnCandidates.assign(1, std::string());
    FFetchInfos.clear();
    FRecordOnFactor = 1;
    GetObjectReader(!Full);
    if (!FObjectReader) {
        FChildEntries = std::move(*FListedMembers);
        FListedKey.clear();
        return;
    }
    LocateDataItemContainer();
    if (!FDataItemNode)
        throw EDataItemNotFound("The data item \"" + IniNameForMessage(FDataItemPath) +
                                "\" leads to no data in the file " + FFileName);
    CountContainerRecords();
    SetRecordNode();
    if (FContainerCount > 0) {
        BuildColumns();
        FillChildEntries();
        if (Full)
            LocateFirstRecordOnContainer();
    }
    FRecordValues.assign(FColumnNames.size(), nullptr);
    FRecordOnValues.assign(FColumnNames.size(), nullptr);
    if (Full)
        FRecordCount = FRecordOn.empty() ? FContainerCount : FContainerCount * FRecordOnFactor;
}

void TJsonReader::Close() {}

void TJsonReader::LocateDataItemContainer() {
    FDataItemNode = &FObjectReader->Root();
    if (FDataItemPath.empty())
        return;
    if (FStreamedPath) {
        // The root holds one element of the array the path leads to, as the root of a root array.
        const std::vector<std::string> Parts = SplitText(FDataItemPath, '|');
        FItemName = FItemPart = Parts.empty() ? std::string() : Parts.back();
        return;
    }
    try {
        const std::vector<std::string> Parts = SplitText(FDataItemPath, '|');
        for (size_t PartIndex = 0; PartIndex < Parts.size(); ++PartIndex) {
            const std::string& Part = Parts[PartIndex];
            FItemName = Part;
            FItemPart = Part;
            if (Part == "{}" || Part == "[]")
                continue;
            std::vector<int> Positions;
            const size_t Caret = Part.find('^');
            if (Caret != std::string::npos) {
                FItemName = Part.substr(0, Caret);
                for (const std::string& Text :
                     SplitText(std::string_view(Part).substr(Caret + 1), '^'))
                    Positions.push_back(PositionFromText(Text));
                if (PartIndex == 0 && FObjectReader->IsMultiObject()) {
                    FObjectReader->GotoObject(Positions.front());
                    FDataItemNode = &FObjectReader->Root();
                }
            }
            if (FItemName != "[]" && FItemName != "{}")
                FDataItemNode = FDataItemNode->Find(FItemName);
            for (int Position : Positions) {
                if (!FDataItemNode || FDataItemNode->Kind != TJsonNodeKind::nkArray)
                    break;
                // A place past the array's end leads to no data, as a missing member does.
                FDataItemNode =
                    Position < FDataItemNode->Count() ? FDataItemNode->ChildAt(Position) : nullptr;
            }
            if (!FDataItemNode)
                return;
        }
        // The tree holds the last value of a member given twice; other readers keep the first,
        // so which records the file holds cannot be told.
        for (const TJsonNode* Node = FDataItemNode; Node; Node = Node->Parent)
            if (Node->WrittenAgain)
                throw EKestrova(
                    "The member \"" + Node->Name + "\" on the path of the data item \"" +
                    IniNameForMessage(FDataItemPath) +
                    "\" is given more than once in one object of the file " + FFileName +
                    ", so which of its values holds the records cannot be told");
    } catch (const EStopRequested&) {
        throw;
    } catch (const std::exception& Error) {
        TLog::GetLogger().Debug(std::string("JsonReader.LocateDataItemContainer: ") + Error.what());
        throw EKestrova(Error.what());
    }
}

void TJsonReader::CountContainerRecords() {
    // Each element of an array is one record, a scalar or an array as much as an object: an
    // empty array or object holds no record, and gives no row.
    if (IsContainerList()) {
        FContainerCount = FDataItemNode->Count();
    } else if (IsRootItemList() || FStreamedPath || IsMultiObjectList()) {
        FContainerCount = FObjectReader->RecordCount();
    } else if (FDataItemNode->Kind == TJsonNodeKind::nkObject && FDataItemNode->Count() == 0) {
        FContainerCount = 0;
    } else {
        FContainerCount = 1;
    }
}

void TJsonReader::SetRecordNode() {
    FRecordNode = FDataItemNode;
    if (FDataItemNode->Kind == TJsonNodeKind::nkArray && FContainerIndex < FDataItemNode->Count()) {
        TJsonNode* Element = FDataItemNode->Children()[static_cast<size_t>(FContainerIndex)];
        if (Element->Kind == TJsonNodeKind::nkObject)
            FRecordNode = Element;
    }
}

bool TJsonReader::ContainerHasNext() {
    if (IsMultiObjectList())
        return FObjectReader->HasNext();
    return FContainerIndex < FContainerCount;
}

// --- Columns ---

void TJsonReader::AddColumn(std::string_view Name) {
    std::string Lower = AsciiLower(Name);
    if (FColumnIndex.contains(Lower))
        return;
    if (FDiscoverWanted) {
        const auto Wanted = FMissingWanted.find(Lower);
        if (Wanted == FMissingWanted.end())
            return;
        FMissingWanted.erase(Wanted);
    }
    // The columns are found before any record is read: a record this wide is refused here,
    // before its width is built.
    if (FColumnNames.size() >= static_cast<size_t>(MaxRecordColumnCount)) [[unlikely]]
        throw EKestrova("The records of " + FFileName + " have more columns than allowed: " +
                        TooManyColumnsReason() + "; the file is not read.");
    if (static_cast<int64_t>(Name.size()) > MaxColumnNameBytes) [[unlikely]]
        throw EKestrova("The records of " + FFileName +
                        " have a member name longer than allowed: " +
                        ColumnNameTooLongReason(static_cast<int64_t>(FColumnNames.size()) + 1) +
                        "; the file is not read.");
    FColumnIndex.emplace(std::move(Lower), static_cast<int>(FColumnNames.size()));
    FColumnNames.emplace_back(Name);
}

void TJsonReader::BuildColumns() {
    FColumnNames.clear();
    FColumnIndex.clear();
    FSlotsRecord.clear();
    FSlotsRecordOn.clear();
    if (IsMultiObjectList()) {
        // Columns are names: the values of the objects need not be held to find them, nor what
        // is below the members where the columns are the members.
        FObjectReader->SetMemberValues(TJsonObjectReader::TMemberValues::ShapeOnly);
        FObjectReader->SetPassesUnreadContainers(FSublevel <= 1 && FRecordOn.empty());
        struct TKeepAll {
            TJsonObjectReader* Reader;
            ~TKeepAll() { Reader->SetMemberValues(TJsonObjectReader::TMemberValues::All); }
        } KeepAllAfter{FObjectReader};
        FObjectReader->Reset();
        // The elements of an array are looked at as many as in the array's tree.
        const int64_t Limit = dynamic_cast<TArrayJsonObjectReader*>(FObjectReader) ||
                                      dynamic_cast<TStreamJsonArrayReader*>(FObjectReader)
                                  ? static_cast<int64_t>(DiscoveryElements)
                                  : DiscoveryObjects;
        int64_t Read = 0;
        // Object 0's tree is kept aside, not read again to stand in the root at the end.
        std::unique_ptr<TJsonNode> First;
        for (; Read < Limit && FObjectReader->HasNext(); ++Read) {
            try {
                FObjectReader->Next();
            } catch (const EJsonException&) {
                if (Read == 0)
                    First = FObjectReader->TakeRoot();
                continue; // a broken object fails its own row when it is read
            }
            Walk(&FObjectReader->Root(), {}, FSublevel, TWalkMode::Discover, nullptr);
            if (Read == 0)
                First = FObjectReader->TakeRoot();
        }
        DiscoverWantedColumns(Read);
        // The root holds object 0 again and the reader stands before it.
        FObjectReader->Reset();
        FObjectReader->PutBackRoot(std::move(First));
        return;
    }
    Walk(FDataItemNode, {}, FSublevel, TWalkMode::Discover, nullptr);
    DiscoverWantedColumns(0);
}

bool TJsonReader::FindMissingWantedNames() {
    FMissingWanted.clear();
    for (const std::string& Name : FWantedNames)
        if (!FColumnIndex.contains(Name))
            FMissingWanted.insert(Name);
    return !FMissingWanted.empty();
}

void TJsonReader::DiscoverWantedColumns(int64_t Read) {
    // Only a name the task selects is looked for past the first records, and only when they
    // lack it: a usual run reads nothing more. A name found nowhere stays without a column, and
    // the task's check refuses it.
    if (!FindMissingWantedNames())
        return;
    FDiscoverWanted = true;
    struct TDone {
        TJsonReader& Reader;
        ~TDone() {
            Reader.FDiscoverWanted = false;
            Reader.FMissingWanted.clear();
        }
    } Done{*this};
    if (!IsMultiObjectList() && !IsContainerList()) {
        Walk(FDataItemNode, {}, FSublevel, TWalkMode::Discover, nullptr);
        return;
    }
    if (!IsMultiObjectList()) {
        // Record by record: a walk of them all at once would stack a frame for each.
        const std::vector<TJsonNode*>& Records = FDataItemNode->Children();
        for (size_t Index = 0; Index < Records.size() && !FMissingWanted.empty(); ++Index) {
            if (Index % 4096 == 0)
                ThrowIfStopRequested("Looking for the selected columns in the JSON file");
            Walk(Records[Index], {}, FSublevel, TWalkMode::Discover, nullptr);
        }
        return;
    }
    for (; !FMissingWanted.empty() && FObjectReader->HasNext(); ++Read) {
        if (Read % 4096 == 0)
            ThrowIfStopRequested("Looking for the selected columns in the JSON file");
        try {
            FObjectReader->Next();
        } catch (const EJsonException&) {
            continue;
        }
        Walk(&FObjectReader->Root(), {}, FSublevel, TWalkMode::Discover, nullptr);
    }
}

void TJsonReader::FillChildEntries() {
    FChildEntries.clear();
    if (IsRootItemList() || FStreamedPath) {
        FChildEntries.emplace_back("{}");
        return;
    }
    if (FDataItemNode->Kind == TJsonNodeKind::nkArray) {
        if (FDataItemNode->Count() > 0 &&
            FDataItemNode->Children()[0]->Kind == TJsonNodeKind::nkObject)
            FChildEntries.emplace_back("{}");
        return;
    }
    if (FDataItemNode->Kind == TJsonNodeKind::nkObject)
        for (const TJsonNode* Child : FDataItemNode->Children())
            FChildEntries.push_back(Child->Name);
}

// --- The walk over a record ---

int TJsonReader::ColumnIndexOf(std::string_view Path, TSlots& Slots) {
    if (FSlot < Slots.size() && Slots[FSlot].first == Path)
        return Slots[FSlot++].second;
    const auto Found = FColumnIndex.find(AsciiLower(Path));
    const int Index = Found == FColumnIndex.end() ? -1 : Found->second;
    if (FSlot < Slots.size())
        Slots[FSlot] = {std::string(Path), Index};
    else
        Slots.emplace_back(std::string(Path), Index);
    ++FSlot;
    return Index;
}

void TJsonReader::Emit(std::string_view Path, const TJsonNode* Node, TWalkMode Mode,
                       TValues* Target) {
    if (Mode == TWalkMode::Discover) {
        AddColumn(Path);
        return;
    }
    const int Index =
        ColumnIndexOf(Path, Target == &FRecordOnValues ? FSlotsRecordOn : FSlotsRecord);
    if (Index < 0) {
        // The columns are found in the first records: a member met only later has none.
        FLeftOut.Add(LaterMemberReason, Path,
                     LeafValueCount(Node) +
                         (FObjectReader ? FObjectReader->PassedValues(*Node) : 0));
        return;
    }
    // The whole text of an object or array would be written without a member's earlier values.
    if (Mode == TWalkMode::Fetch && Node->HoldsRepeat && !GivesStandIns() && FClash.empty() &&
        IsColumnRead(static_cast<size_t>(Index)))
        FClash = GivenTwiceText(std::string(Path) + "/" + RepeatedMemberPath(*Node));
    const TJsonNode*& Slot = (*Target)[static_cast<size_t>(Index)];
    if (Slot && FClash.empty())
        FClash = "the members " + std::string(Slot->Name.empty() ? Path : Slot->Name) + " and " +
                 std::string(Node->Name.empty() ? Path : Node->Name) + " both go to the column " +
                 FColumnNames[static_cast<size_t>(Index)] +
                 " (names are told apart without regard to case); one would replace the other" +
                 " (the values read: " + ShortValueText(*Slot) + ", " + ShortValueText(*Node) + ")";
    Slot = Node;
}

int64_t TJsonReader::LeafValueCount(const TJsonNode* Node) {
    // The earlier values of a member given twice are the file's too.
    return JsonLeafValues(*Node);
}

std::string TJsonReader::GivenTwiceText(std::string_view Path) {
    return "the member " + std::string(Path) +
           " is given more than once in one object; only one of its values could be loaded";
}

std::string TJsonReader::ShortValueText(const TJsonNode& Node) {
    const std::string_view Text = Node.Kind == TJsonNodeKind::nkObject ? std::string_view("{...}")
                                  : Node.Kind == TJsonNodeKind::nkArray
                                      ? std::string_view("[...]")
                                      : std::string_view(Node.Value);
    constexpr size_t Shown = 100;
    size_t Cut = std::min(Text.size(), Shown);
    while (Cut < Text.size() && Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80)
        --Cut;
    return std::string(Text.substr(0, Cut)) + (Cut < Text.size() ? "..." : "");
}

std::string TJsonReader::ValuesReadText(const TJsonNode& Member) {
    // The record's row keeps the last value; the earlier ones are named here.
    if (!Member.EarlierValues || Member.EarlierValues->empty())
        return {};
    return " (the values read: " + *Member.EarlierValues + ", " + ShortValueText(Member) + ")";
}

std::string TJsonReader::RepeatedMemberPath(const TJsonNode& Node) {
    // Down through the members that hold the repeat to the first member given again.
    std::string Path;
    const TJsonNode* At = &Node;
    while (At) {
        const TJsonNode* Next = nullptr;
        for (const TJsonNode* Child : At->Children()) {
            if (Child->WrittenAgain) {
                return Path + (Path.empty() ? "" : "/") + Child->Name;
            }
            if (!Next && Child->HoldsRepeat)
                Next = Child;
        }
        if (Next)
            Path += (Path.empty() ? "" : "/") + Next->Name;
        At = Next;
    }
    return Path;
}

bool TJsonReader::IsColumnRead(size_t Index) const {
    return Index >= FColumnRead.size() || FColumnRead[Index];
}

bool TJsonReader::ColumnAtOrBelow(std::string_view Path, bool ReadOnly) const {
    const std::string Lower = AsciiLower(Path);
    for (size_t Index = 0; Index < FColumnNames.size(); ++Index) {
        if (ReadOnly && !IsColumnRead(Index))
            continue;
        const std::string Name = AsciiLower(FColumnNames[Index]);
        if (Name == Lower ||
            (Name.size() > Lower.size() && Name.starts_with(Lower) && Name[Lower.size()] == '/'))
            return true;
    }
    return false;
}

bool TJsonReader::IsOnRecordOnPath(std::string_view Path) const {
    size_t Segment = 0;
    size_t Start = 0;
    while (true) {
        const size_t Stop = Path.find('/', Start);
        const std::string_view Piece =
            Path.substr(Start, Stop == std::string_view::npos ? Stop : Stop - Start);
        if (Segment >= FRecordOnParts.size() || FRecordOnParts[Segment] != Piece)
            return false;
        ++Segment;
        if (Stop == std::string_view::npos)
            return true;
        Start = Stop + 1;
    }
}

int TJsonReader::GetRecordOnIndex(std::string_view Path) const {
    const size_t Slash = Path.rfind('/');
    const std::string_view Last = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
    for (auto Info = FFetchInfos.rbegin(); Info != FFetchInfos.rend(); ++Info)
        if (Info->Segment == Last)
            return Info->Index;
    return 0;
}

void TJsonReader::Walk(const TJsonNode* Top, std::string_view TopPrefix, int TopLevel,
                       TWalkMode Mode, TValues* Target) {
    struct TFrame {
        const TJsonNode* Node;
        std::string Prefix;
        int Level;
        bool Members; // an object's members; else a run of an array's elements
        bool Indexed; // elements under "<name>/<position>"; else under the array's own prefix
        size_t Next;
        size_t End;
    };
    // Kept between walks: one walk runs for every record.
    thread_local std::vector<TFrame> Stack;
    Stack.clear();
    const bool UseFirst = FArrayDataMode == UseFirstItem;
    FSlot = 0;

    // Explicit stack: the depth of a document never reaches the call stack.
    const auto Visit = [&](const TJsonNode* Node, std::string Prefix, int Level) {
        while (true) {
            if (Node->Kind == TJsonNodeKind::nkObject) {
                Stack.push_back({Node, std::move(Prefix), Level, true, false, 0,
                                 static_cast<size_t>(Node->Count())});
                return;
            }
            if (Node->Kind != TJsonNodeKind::nkArray) {
                Emit(Prefix.empty() ? std::string_view(FItemName) : std::string_view(Prefix), Node,
                     Mode, Target);
                return;
            }
            const size_t Count = static_cast<size_t>(Node->Count());
            if (Count == 0)
                return;
            const bool OfObjects = Node->Children()[0]->Kind == TJsonNodeKind::nkObject;
            if (Mode == TWalkMode::Discover) {
                if (OfObjects) {
                    if (!FDiscoverWanted &&
                        std::find(FRecordOnCandidates.begin(), FRecordOnCandidates.end(), Prefix) ==
                            FRecordOnCandidates.end())
                        FRecordOnCandidates.push_back(Prefix);
                    Stack.push_back({Node, std::move(Prefix), Level, false, !UseFirst, 0,
                                     FDiscoverWanted ? Count : std::min(Count, DiscoveryElements)});
                    return;
                }
                const std::string Name = Prefix.empty() ? FItemName : Prefix;
                if (UseFirst) {
                    AddColumn(Name);
                } else {
                    for (size_t Index = 0; Index < Count; ++Index)
                        AddColumn(Name + "/" + std::to_string(Index));
                }
                return;
            }
            if (!UseFirst) {
                // Every element: one past those the columns were found in is accounted for where
                // it finds no column.
                Stack.push_back({Node, std::move(Prefix), Level, false, true, 0, Count});
                return;
            }
            size_t Chosen = 0;
            if (!Prefix.empty() && !FRecordOn.empty() && IsOnRecordOnPath(Prefix))
                Chosen = static_cast<size_t>(GetRecordOnIndex(Prefix));
            if (Chosen >= Count)
                return;
            if (Mode == TWalkMode::Fetch && Count > 1 &&
                (FRecordOn.empty() || !IsOnRecordOnPath(Prefix))) {
                // The mode takes one item of the array: the others' values reach no column.
                int64_t Others = 0;
                for (size_t Index = 0; Index < Count; ++Index)
                    if (Index != Chosen)
                        Others += LeafValueCount(Node->Children()[Index]);
                FLeftOut.Add("items of an array after its first (Array Data Mode \"Use First "
                             "Item\")",
                             Prefix.empty() ? std::string_view(FItemName)
                                            : std::string_view(Prefix),
                             Others);
            }
            Node = Node->Children()[Chosen];
        }
    };

    if (Top == FDataItemNode && TopPrefix.empty() && IsContainerList()) {
        // The data item's elements are the records, in either array mode: a record is one
        // element, and the columns are the union of the first elements' own.
        const size_t Count = static_cast<size_t>(Top->Count());
        if (Mode == TWalkMode::Fetch) {
            const auto Index = static_cast<size_t>(FContainerIndex);
            if (Index < Count)
                Visit(Top->Children()[Index], {}, TopLevel);
        } else {
            // Last pushed, first walked: the first element's members come first.
            for (size_t Index = std::min(Count, DiscoveryElements); Index-- > 0;)
                Visit(Top->Children()[Index], {}, TopLevel);
        }
    } else {
        Visit(Top, std::string(TopPrefix), TopLevel);
    }
    while (!Stack.empty()) {
        TFrame& Frame = Stack.back();
        if (Frame.Next >= Frame.End) {
            Stack.pop_back();
            continue;
        }
        const size_t Index = Frame.Next++;
        const TJsonNode* Child = Frame.Node->Children()[Index];
        if (Frame.Members) {
            std::string_view Path = Child->Name;
            if (!Frame.Prefix.empty()) {
                FScratch.assign(Frame.Prefix);
                FScratch += '/';
                FScratch += Child->Name;
                Path = FScratch;
            }
            // Readers of the grammar keep the first, the last or neither of the values: none of
            // them is the file's value, so a record that loads one is refused. A member no
            // column reads refuses nothing: the values it leaves out are counted where it is.
            const bool Again = Child->WrittenAgain && Mode != TWalkMode::Discover;
            if (Again && FClash.empty() && ReadsColumnAt(Path))
                FClash = GivenTwiceText(Path) + ValuesReadText(*Child);
            if (Frame.Level <= 1 || !Child->IsContainer()) {
                Emit(Path, Child, Mode, Target);
                continue;
            }
            const int Level = Frame.Level - 1;
            if (Again && Child->ValuesWrittenOver > 0 && !HasColumnAt(Path))
                FLeftOut.Add(LaterMemberReason, Path, Child->ValuesWrittenOver);
            Visit(Child, std::string(Path), Level);
        } else {
            const int Level = Frame.Level;
            std::string Prefix = Frame.Prefix;
            if (Frame.Indexed)
                Prefix = (Prefix.empty() ? FItemName : Prefix) + "/" + std::to_string(Index);
            Visit(Child, std::move(Prefix), Level);
        }
    }
}

std::string TJsonReader::NodeValueText(const TJsonNode* Node) const {
    switch (Node->Kind) {
    case TJsonNodeKind::nkString: {
        const std::string& Literal = Node->Value;
        if (Literal.find('\\') == std::string::npos)
            return Literal.size() >= 2 ? Literal.substr(1, Literal.size() - 2) : std::string();
        // A value with a bad escape only reaches the bad-row file: there it stays as written.
        if (!JsonEscapeFault(Literal).empty())
            return Literal.substr(1, Literal.size() - 2);
        return DecodeJsonString(Literal);
    }
    case TJsonNodeKind::nkNull:
        return "null";
    case TJsonNodeKind::nkObject:
        return FArrayObjectValueMode == ArrayObjectMarks ? "{OBJECT}"
                                                         : JsonCompactText(*Node, false);
    case TJsonNodeKind::nkArray:
        return FArrayObjectValueMode == ArrayObjectMarks ? "[ARRAY]"
                                                         : JsonCompactText(*Node, false);
    default:
        return Node->Value;
    }
}

// --- Record-on path ---

void TJsonReader::LocateFirstRecordOnContainer() {
    if (FRecordOn.empty())
        return;
    try {
        FRecordOnFactor = 1;
        const char Separator =
            FRecordOn.find('/') == std::string::npos && FRecordOn.find('.') != std::string::npos
                ? '.'
                : '/';
        FRecordOnParts = SplitText(FRecordOn, Separator);
        TJsonNode* Node = FRecordNode;
        FFetchInfos.clear();
        for (size_t Index = 0; Index < FRecordOnParts.size(); ++Index) {
            const std::string& Segment = FRecordOnParts[Index];
            Node = Node ? Node->Find(Segment) : nullptr;
            FFetchInfos.push_back({Segment, Node, 0});
            if (Node && Node->Kind == TJsonNodeKind::nkArray) {
                FRecordOnFactor *= Node->Count();
                if (Index + 1 < FRecordOnParts.size())
                    Node = Node->ChildAt(0);
            }
        }
    } catch (const EStopRequested&) {
        throw;
    } catch (const std::exception& Error) {
        TLog::GetLogger().Debug(std::string("JsonReader.LocateFirstRecordOnContainer: ") +
                                Error.what());
        throw EKestrova(Error.what());
    }
}

int TJsonReader::RecordOnCount(const TFetchInfo& Info) const {
    // A missing or empty array counts as one element without values.
    if (!Info.Node || Info.Node->Kind != TJsonNodeKind::nkArray || Info.Node->Count() == 0)
        return 1;
    return Info.Node->Count();
}

bool TJsonReader::RecordOnHasNext() const {
    return !FRecordOn.empty() && !FFetchInfos.empty() &&
           FFetchInfos.front().Index < RecordOnCount(FFetchInfos.front());
}

void TJsonReader::FetchRecordOnItem() {
    std::fill(FRecordOnValues.begin(), FRecordOnValues.end(), nullptr);
    const TFetchInfo& Inner = FFetchInfos.back();
    if (!Inner.Node)
        return;
    std::string Prefix;
    for (const std::string& Part : FRecordOnParts) {
        if (!Prefix.empty())
            Prefix += '/';
        Prefix += Part;
    }
    Walk(Inner.Node, Prefix, FSublevel - 2, TWalkMode::Fetch, &FRecordOnValues);
}

void TJsonReader::AdvanceRecordOn() {
    if (FFetchInfos.empty())
        return;
    size_t Level = FFetchInfos.size() - 1;
    ++FFetchInfos[Level].Index;
    bool Carried = false;
    while (Level > 0 && FFetchInfos[Level].Index >= RecordOnCount(FFetchInfos[Level])) {
        FFetchInfos[Level].Index = 0;
        --Level;
        ++FFetchInfos[Level].Index;
        Carried = true;
    }
    if (!Carried)
        return;
    // The arrays below the one that moved are taken afresh from its new current element.
    for (size_t Below = Level + 1; Below < FFetchInfos.size(); ++Below) {
        const TFetchInfo& Above = FFetchInfos[Below - 1];
        TJsonNode* From = Above.Node;
        if (From && From->Kind == TJsonNodeKind::nkArray)
            From = Above.Index < From->Count() ? From->Children()[static_cast<size_t>(Above.Index)]
                                               : nullptr;
        FFetchInfos[Below].Node = From ? From->Find(FFetchInfos[Below].Segment) : nullptr;
        FFetchInfos[Below].Index = 0;
    }
}

// --- Rows ---

void TJsonReader::FetchRecord() {
    std::fill(FRecordValues.begin(), FRecordValues.end(), nullptr);
    Walk(FDataItemNode, {}, FSublevel, TWalkMode::Fetch, &FRecordValues);
}

void TJsonReader::NextDataItem() {
    std::fill(FRecordValues.begin(), FRecordValues.end(), nullptr);
    std::fill(FRecordOnValues.begin(), FRecordOnValues.end(), nullptr);
    if (IsMultiObjectList() && FObjectReader->HasNext()) {
        try {
            FObjectReader->Next();
        } catch (const EJsonException& Error) {
            const std::string Message = std::string(Error.what()) +
                                        "\r\nCan not parse JSON on line " +
                                        std::to_string(FObjectReader->LineNumber());
            TLog::GetLogger().Debug("TJsonReader.NextDataItem, " + Message);
            TLog::GetLogger().Debug("Text: " + FObjectReader->Text());
            throw EKestrova(Message);
        }
    }
    SetRecordNode();
    FFetchInfos.clear();
    LocateFirstRecordOnContainer();
    FetchRecord();
    // A record that is an array gives its first item (at any depth) as its value: one that gives
    // none holds nothing a row could show, and is refused rather than loaded as NULLs.
    const TJsonNode* Record = nullptr;
    if (IsContainerList())
        Record = FContainerIndex < FDataItemNode->Count()
                     ? FDataItemNode->Children()[static_cast<size_t>(FContainerIndex)]
                     : nullptr;
    else if (IsMultiObjectList())
        Record = &FObjectReader->Root();
    FEmptyArrayRecord = Record && Record->Kind == TJsonNodeKind::nkArray && FRecordOn.empty() &&
                        std::all_of(FRecordValues.begin(), FRecordValues.end(),
                                    [](const TJsonNode* Value) { return Value == nullptr; });
    ++FContainerIndex;
}

bool TJsonReader::HasNext() {
    return RecordOnHasNext() || ContainerHasNext();
}

void TJsonReader::SetRecordFault() {
    FRecordFault.clear();
    if (FEmptyArrayRecord) {
        FEmptyArrayRecord = false;
        FRecordFault = "record " + std::to_string(FRecordPosition) +
                       ": the record is an array that gives no value (Array Data Mode \"" +
                       UseFirstItem + "\" loads an array's first item, and it has none)";
        return;
    }
    if (!FClash.empty()) {
        FRecordFault = "record " + std::to_string(FRecordPosition) + ": " + FClash;
        FClash.clear();
        return;
    }
    for (size_t At = 0; At < FColumnNames.size(); ++At) {
        const TJsonNode* Node =
            !FRecordOn.empty() && At < FRecordOnValues.size() && FRecordOnValues[At]
                ? FRecordOnValues[At]
                : (At < FRecordValues.size() ? FRecordValues[At] : nullptr);
        if (!Node || Node->Kind != TJsonNodeKind::nkString ||
            Node->Value.find('\\') == std::string::npos)
            continue;
        if (std::string Reason = JsonEscapeFault(Node->Value); !Reason.empty()) {
            FRecordFault = "record " + std::to_string(FRecordPosition) + ", column " +
                           FColumnNames[At] + ": " + Reason;
            return;
        }
    }
}

void TJsonReader::Next() {
    // A refused record's values are counted once, as refused: what the record would leave out
    // is added to the item's account only when the record loads.
    struct TRecordAccount {
        TLeftOutValues& Item;
        TLeftOutValues Before;
        bool Keep = true;
        explicit TRecordAccount(TLeftOutValues& Own) : Item(Own) { std::swap(Before, Item); }
        ~TRecordAccount() {
            if (Keep)
                Before.AddAll(Item);
            Item = std::move(Before);
        }
    } Account{FLeftOut};
    if (FContainerIndex > 0 && RecordOnHasNext()) {
        FetchRecordOnItem();
        AdvanceRecordOn();
        ++FRecordPosition;
    } else if (ContainerHasNext()) {
        NextDataItem();
        ++FRecordPosition;
        if (RecordOnHasNext()) {
            FetchRecordOnItem();
            AdvanceRecordOn();
        }
    }
    SetRecordFault();
    Account.Keep = FRecordFault.empty();
}

void TJsonReader::GotoIndex(int64_t Index) {
    std::fill(FRecordValues.begin(), FRecordValues.end(), nullptr);
    FRecordPosition = 0;
    FRecordFault.clear();
    FContainerIndex = 0;
    if (FObjectReader)
        FObjectReader->Reset();
    while (HasNext() && FRecordPosition < Index)
        Next();
    // The records passed over are not read: what they hold is not the item's.
    FLeftOut.Clear();
    FClash.clear();
    FEmptyArrayRecord = false;
}

void TJsonReader::SetColumnCharLimits(const std::vector<int64_t>& Limits) {
    FColumnRead.assign(FColumnNames.size(), true);
    for (size_t Index = 0; Index < FColumnRead.size() && Index < Limits.size(); ++Index)
        FColumnRead[Index] = Limits[Index] != NotReadColumn;
    TJsonObjectReader* Stream = FObjectReader;
    if (!dynamic_cast<TStreamJsonArrayReader*>(Stream) &&
        !dynamic_cast<TArrayJsonObjectReader*>(Stream))
        return;
    // A record-on path reads members of its own.
    size_t Read = 0;
    std::vector<std::string> Names;
    for (size_t Index = 0; Index < FColumnNames.size() && FRecordOn.empty(); ++Index) {
        if (Index < Limits.size() && Limits[Index] == NotReadColumn)
            continue;
        ++Read;
        // A column path starts with the element's member it is read from; a member's own name
        // may hold "/": each start of the path is kept.
        const std::string& Name = FColumnNames[Index];
        for (size_t Slash = Name.find('/'); Slash != std::string::npos;
             Slash = Name.find('/', Slash + 1))
            Names.push_back(Name.substr(0, Slash));
        Names.push_back(Name);
    }
    if (!FRecordOn.empty() || Read == FColumnNames.size())
        Stream->SetMemberValues(TJsonObjectReader::TMemberValues::All);
    else
        Stream->SetMemberValues(TJsonObjectReader::TMemberValues::Named, Names);
    // A member's object or array no column reads is passed over where no column lies below a
    // member: its values are counted where they are left out.
    Stream->SetPassesUnreadContainers(FSublevel <= 1 && FRecordOn.empty());
    // A member's object or array read as "{OBJECT}" or "[ARRAY]" is a placeholder: its values
    // are counted where they are left out, and not held (a huge string in it cost its size).
    Stream->SetPassesReadContainers(FSublevel <= 1 && FRecordOn.empty() && GivesStandIns());
}

void TJsonReader::SetSampleValues(bool Sample) {
    if (FObjectReader)
        FObjectReader->SetPassesLongValues(Sample);
}

bool TJsonReader::NeedLineCount() {
    return FileSizeOf(FFileName) <= TStreamJsonArrayReader::StreamThreshold();
}

bool TJsonReader::IsRecordCountEstimated() {
    return !FRecordOn.empty() || (FObjectReader && FObjectReader->IsCountEstimated());
}

const TJsonNode* TJsonReader::ColumnNode(size_t Index) const {
    if (!FRecordOn.empty() && Index < FRecordOnValues.size() && FRecordOnValues[Index])
        return FRecordOnValues[Index];
    if (Index < FRecordValues.size())
        return FRecordValues[Index];
    return nullptr;
}

std::string_view TJsonReader::FilteredValueView(int Index, std::string& Scratch) {
    if (Index >= 0 && static_cast<size_t>(Index) < FColumnNames.size()) {
        const TJsonNode* Node = ColumnNode(static_cast<size_t>(Index));
        if (Node && Node->Kind == TJsonNodeKind::nkString && Node->Value.size() >= 2 &&
            Node->Value.find('\\') == std::string::npos)
            return std::string_view(Node->Value).substr(1, Node->Value.size() - 2);
        if (Node && (Node->Kind == TJsonNodeKind::nkNumber || Node->Kind == TJsonNodeKind::nkBool))
            return Node->Value;
    }
    return TFileReader::FilteredValueView(Index, Scratch);
}

bool TJsonReader::IsNumberValue(int Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumnNames.size())
        return false;
    const TJsonNode* Node = ColumnNode(static_cast<size_t>(Index));
    return Node && Node->Kind == TJsonNodeKind::nkNumber;
}

bool TJsonReader::IsNullValue(int Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumnNames.size())
        return false;
    const TJsonNode* Node = ColumnNode(static_cast<size_t>(Index));
    return Node && Node->Kind == TJsonNodeKind::nkNull;
}

std::string TJsonReader::ColumnValueNoFileName(int Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumnNames.size())
        return {};
    const TJsonNode* Node = ColumnNode(static_cast<size_t>(Index));
    return Node ? NodeValueText(Node) : std::string();
}

bool TJsonReader::GivesStandIns() const {
    return FArrayObjectValueMode == ArrayObjectMarks;
}

std::string_view TJsonReader::StandInReason(int Index, int64_t& Values) {
    if (!GivesStandIns() || Index < 0 || static_cast<size_t>(Index) >= FColumnNames.size())
        return {};
    const TJsonNode* Node = ColumnNode(static_cast<size_t>(Index));
    if (!Node || (Node->Kind != TJsonNodeKind::nkObject && Node->Kind != TJsonNodeKind::nkArray))
        return {};
    // The values inside, at any depth, as a deeper sublevel reads them: an empty one holds none.
    Values = LeafValueCount(Node) + (FObjectReader ? FObjectReader->PassedValues(*Node) : 0);
    return "values inside JSON objects and arrays loaded as the placeholder {OBJECT} or [ARRAY] "
           "(Array Object Value Mode \"[ARRAY]/{OBJECT}\"; \"Whole JSON String\" loads them, "
           "a higher Sublevel spreads objects over columns)";
}

void RegisterJsonReaderMaker() {
    SetJsonReaderMaker([] {
        auto Reader = std::make_unique<TJsonReader>();
        TJsonReaderSettings* Settings = Reader.get();
        return TMadeSourceReader<TJsonReaderSettings>{std::move(Reader), Settings};
    });
}
