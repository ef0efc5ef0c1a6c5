// The record source of XML files: the repeated elements under one container read as rows.
#include "files/xml/UXmlReader.h"

#include "files/xml/UXmlDocCache.h"

#include "platform/text/TextBasics.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "core/records/UDataReader.h"
#include "core/records/UItemSettingError.h"
#include "files/base/UFileIoInternal.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlPushParser.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "platform/ini/IniKeyReads.h"

#include <sys/stat.h>

#include <algorithm>

// An element's or attribute's name is a column's name: it is refused past the length any
// reader refuses a column's name at.
static_assert(XmlPushParser::MaxNameBytes == static_cast<size_t>(MaxColumnNameBytes));

/// Column discovery looks at no more than these many records (and record-on elements).
static constexpr size_t DiscoveryRecords = 10;
/// The most elements, texts and comments one record may hold: the tree of a record is held
/// whole while it is read, some 50 bytes a node however few bytes of the file make it.
static constexpr size_t MaxRecordNodes = size_t{1} << 20;
/// Element texts of a preview are cut after this many characters.
static constexpr size_t PreviewTextLimit = 60;

/// The text between "<" and ">" of a path part; the part itself without angle brackets.
static std::string PartName(const std::string& Part) {
    const size_t Open = Part.find('<');
    if (Open == std::string::npos)
        return Part;
    const size_t Close = Part.find('>', Open + 1);
    return Part.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
}

/// The root element of a document node.
static pugi::xml_node RootElementOf(pugi::xml_node Document) {
    for (pugi::xml_node Child = Document.first_child(); Child; Child = Child.next_sibling())
        if (Child.type() == pugi::node_element)
            return Child;
    return {};
}

/// Whether an element holds a node other than blanks between its tags (a record set written
/// over several lines holds those).
static bool HoldsNodes(pugi::xml_node Element) {
    if (*Element.value() &&
        std::string_view(Element.value()).find_first_not_of(" \t\r\n") != std::string_view::npos)
        return true;
    for (pugi::xml_node Child = Element.first_child(); Child; Child = Child.next_sibling()) {
        if (Child.type() != pugi::node_pcdata)
            return true;
        if (std::string_view(Child.value()).find_first_not_of(" \t\r\n") != std::string_view::npos)
            return true;
    }
    return false;
}

static std::string_view LastSegment(std::string_view Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
}

/// Why a file was not read: a limit of the reader is named as such, not as a fault of the file.
static std::string XmlFaultText(const std::string& FileName, const std::string& Error) {
    if (XmlPushParser::IsLimitFault(Error) || XmlPushParser::IsRepeatedPathFault(Error))
        return "File \"" + FileName + "\" cannot be read. " + Error;
    return "File \"" + FileName + "\" maybe not a valid XML file." +
           (Error.empty() ? "" : " " + Error);
}

/// The element names a column read takes its text from: every part of its path, as a text is
/// the element's own or in its markup. Limits tells the columns not read, when given.
static std::vector<std::string> ElementNamesOf(const std::vector<std::string>& Columns,
                                               const std::vector<int64_t>& Limits) {
    std::vector<std::string> Names;
    for (size_t Index = 0; Index < Columns.size(); ++Index) {
        if (Index < Limits.size() && Limits[Index] == TDataReader::NotReadColumn)
            continue;
        for (const std::string& Part : SplitText(Columns[Index], '/'))
            Names.push_back(Part);
    }
    return Names;
}

static int64_t StreamThreshold = TXmlReader::DefaultStreamThreshold;
static size_t StreamPiece = TXmlReader::DefaultStreamPiece;
static int64_t TreeLimit = TXmlReader::DefaultTreeLimit;

void TXmlReader::SetTreeLimit(int64_t Bytes) {
    TreeLimit = Bytes;
}

void TXmlReader::SetStreamLimits(int64_t Threshold, size_t Piece) {
    StreamThreshold = Threshold;
    StreamPiece = std::max<size_t>(1, Piece);
}

/// The record elements of a file read front to back, a piece of the file at a time, each record
/// a small tree of its own. Records are numbered from 0 in document order; the ones before the
/// record asked for may be freed.
class TXmlRecordStream {
public:
    /// Watch, when it names records, stops the read at a record too wide to be read, with
    /// TooWide as its fault.
    TXmlRecordStream(const std::string& FileName, std::string Root,
                     std::vector<std::string> Container, std::string Record,
                     XmlPushParser::WidthWatch Watch, std::string TooWide)
        : FFileName(FileName), FContainer(std::move(Container)), FRecord(std::move(Record)),
          FRoot(std::move(Root)), FWatch(std::move(Watch)), FTooWide(std::move(TooWide)) {
        FFile.Open(FileName);
        FFile.AdviseSequential();
        FSize = FFile.Size();
        Restart();
    }

    void Restart() {
        FParser.StartRecords(FContainer, FRecord);
        FParser.ExpectRoot(FRoot);
        FParser.Watch(FWatch);
        FParser.LongAttributes(FKeep, FKeepNames);
        if (FTextNamed)
            FParser.LongTexts(FTextNames);
        FStale = false;
        FOffset = 0;
        FBase = 0;
        FEnd = false;
        FFault.clear();
    }

    /// Whether record Index can be had, reading on as needed; with MayDrop every record before it
    /// is freed on the way. Raises EKestrova naming the file when it is not well-formed.
    bool Has(int64_t Index, bool MayDrop) {
        if (FStale)
            Restart();
        while (Index >= FBase + static_cast<int64_t>(FParser.Records().size())) {
            // The records completed before a fault are read first.
            if (!FFault.empty())
                throw EKestrova(FFault);
            if (FEnd)
                return false;
            if (MayDrop) {
                FBase += static_cast<int64_t>(FParser.Records().size());
                FParser.DropRecords();
            }
            ReadMore();
        }
        return Index >= FBase;
    }
    pugi::xml_node At(int64_t Index) const {
        return FParser.Records()[static_cast<size_t>(Index - FBase)];
    }
    /// Which long attribute values the records read from here on keep (see XmlPushParser). The
    /// records read with one passed over that may now be kept are read again from the start.
    void LongAttributes(XmlPushParser::Keep Mode, std::vector<std::string> Names) {
        if (Mode == FKeep && Names == FKeepNames)
            return;
        FKeep = Mode;
        FKeepNames = std::move(Names);
        FStale = FStale || (FParser.LongValuesPassed() > 0 && Mode != XmlPushParser::Keep::None);
        FParser.LongAttributes(FKeep, FKeepNames);
    }
    /// Under which elements the records read from here on keep a long text (see XmlPushParser).
    void LongTexts(std::vector<std::string> Names) {
        if (FTextNamed && Names == FTextNames)
            return;
        FTextNamed = true;
        FTextNames = std::move(Names);
        FStale = FStale || FParser.LongValuesPassed() > 0;
        FParser.LongTexts(FTextNames);
    }
    /// The first record still held.
    int64_t First() const { return FBase; }
    bool AtEnd() const { return FEnd; }
    bool ContainerFound() const { return FParser.ContainerFound(); }
    int64_t BytesRead() const { return FOffset; }
    int64_t FileSize() const { return FSize; }

private:
    void ReadMore() {
        FBuffer.resize(StreamPiece);
        const int64_t Got =
            FFile.ReadAt(FBuffer.data(), static_cast<int64_t>(FBuffer.size()), FOffset);
        FOffset += Got;
        FEnd = Got == 0;
        if (!FParser.FeedFile(FBuffer.data(), static_cast<size_t>(Got), FEnd)) {
            FFault = FParser.WidthPassed() ? FTooWide : XmlFaultText(FFileName, FParser.Error());
            FEnd = true;
        }
    }

    std::string FFileName;
    std::vector<std::string> FContainer;
    std::string FRecord;
    /// The root's name the path gives; empty for any.
    std::string FRoot;
    XmlPushParser::WidthWatch FWatch;
    std::string FTooWide;
    files_internal::TReadFile FFile;
    XmlPushParser FParser;
    std::vector<char> FBuffer;
    int64_t FSize = 0;
    int64_t FOffset = 0;
    int64_t FBase = 0;
    bool FEnd = false;
    /// Why the file stopped being read; raised once the records before it are taken.
    std::string FFault;
    XmlPushParser::Keep FKeep = XmlPushParser::Keep::All;
    std::vector<std::string> FKeepNames;
    bool FTextNamed = false;
    std::vector<std::string> FTextNames;
    /// Whether the records held lack long values the reads from here on keep.
    bool FStale = false;
};

void TXmlReader::TValues::Reset(size_t Count) {
    ClashAt = -1;
    ClashValueCount = 0;
    ClashValues.clear();
    ClashFirst.clear();
    Texts.resize(Count);
    Views.resize(Count);
    Set.assign(Count, 0);
    From.resize(Count);
    FromAttribute.resize(Count);
}

TXmlReader::TXmlReader() {
    TDataReader::SetHasHeader(true);
}

TXmlReader::~TXmlReader() = default;

void TXmlReader::SetFileName(const std::string& FileName) {
    TFileReader::SetFileName(FileName);
}

void TXmlReader::SetFileNameAsColumn(bool Value) {
    TFileReader::SetFileNameAsColumn(Value);
}

void TXmlReader::SetFileNameWithoutExt(bool Value) {
    TFileReader::SetFileNameWithoutExt(Value);
}

void TXmlReader::SetFileNameFolder(const std::string& Folder) {
    TFileReader::SetFileNameFolder(Folder);
}

void TXmlReader::SetSublevel(int Sublevel) {
    FSublevel = Sublevel;
}

void TXmlReader::SetRecordOn(const std::string& RecordOn) {
    FRecordOn = RecordOn;
}

std::string TXmlReader::ReadRootElementName() {
    FRootElementName = GetXmlRootElementName(FFileName);
    return FRootElementName;
}

/// The root element's name a record path gives ("<ROOT>|<ROWS>|<ROW>" gives ROOT); empty for a
/// path that leaves the root unnamed ("|ROW") or has one part.
static std::string RootPartName(const std::string& Path) {
    const size_t Bar = Path.find('|');
    return Bar == std::string::npos ? std::string() : PartName(Path.substr(0, Bar));
}

/// The element names of a record path ("<ROOT>|<ROWS>|<ROW>"): those of the container below the
/// root into Container, the record's returned.
static std::string RecordPathNames(const std::string& Path, std::vector<std::string>& Container) {
    const std::vector<std::string> Parts = SplitText(Path, '|');
    for (size_t Index = 1; Index + 1 < Parts.size(); ++Index)
        Container.push_back(PartName(Parts[Index]));
    return PartName(Parts.back());
}

std::string TXmlReader::TooWideText() const {
    return "The records of " + FFileName +
           " have more columns than allowed: " + TooManyColumnsReason() + "; the file is not read.";
}

XmlPushParser::WidthWatch TXmlReader::RecordWidthWatch() const {
    XmlPushParser::WidthWatch Watch;
    // A start tag of more attributes than a record has columns is refused in every reading: the
    // parser would take time in the square of their number to check them.
    Watch.Attributes = static_cast<size_t>(MaxRecordColumnCount);
    if (FStructureMode || FDataItemPath.find('|') == std::string::npos)
        return Watch;
    Watch.Record = RecordPathNames(FDataItemPath, Watch.Container);
    // Every record: one past the first ten would be built whole before any of it is read.
    Watch.Records = XmlPushParser::AllRecords;
    Watch.Nodes = MaxRecordNodes;
    Watch.Limit = static_cast<size_t>(MaxRecordColumnCount) + 1;
    return Watch;
}

void TXmlReader::TakeDocument() {
    // A record whose child elements alone make more columns than a record may have is refused as
    // the parse meets it, not once the whole document is built. A child without child elements
    // makes a column of its own at every sublevel, one of each name (but for the record-on
    // path, set later perhaps); children with their own may share the columns of those.
    const XmlPushParser::WidthWatch Watch = RecordWidthWatch();
    std::string Error;
    bool WidthPassed = false;
    FDocument = TXmlDocCache::GetDocument(FFileName, &Error, &Watch, &WidthPassed);
    if (!FDocument && WidthPassed)
        throw EKestrova(TooWideText());
    // The reason is the one a streamed read of the file gives.
    if (!FDocument)
        throw EKestrova(XmlFaultText(FFileName, Error));
}

bool TXmlReader::WantsStream() const {
    if (FStructureMode || FDataItemPath.find('|') == std::string::npos)
        return false;
    struct stat Info {};
    return ::stat(FFileName.c_str(), &Info) == 0 && Info.st_size > StreamThreshold;
}

bool TXmlReader::OpenStream() {
    if (FStream && FStreamPath == FDataItemPath) {
        if (FStream->First() > 0)
            FStream->Restart();
    } else {
        std::vector<std::string> Container;
        std::string Record = RecordPathNames(FDataItemPath, Container);
        FStream.reset();
        FStream = std::make_unique<TXmlRecordStream>(FFileName, RootPartName(FDataItemPath),
                                                     std::move(Container), std::move(Record),
                                                     RecordWidthWatch(), TooWideText());
        FStreamPath = FDataItemPath;
    }
    // The columns are names: a long attribute value is not kept to find them.
    FStream->LongAttributes(XmlPushParser::Keep::None, {});
    FRecordTag = SplitText(FDataItemPath, '|').back();
    if (FStream->Has(0, false))
        return true;
    // Without record elements the tree reads the container itself, or names the missing part.
    FStream.reset();
    return false;
}

bool TXmlReader::SetDataItemPath(const std::string& Path) {
    FDataItemPath = Path;
    FStructureMode = false;
    FStream.reset();
    if (WantsStream()) {
        try {
            if (OpenStream())
                return true;
        } catch (const EKestrova& Error) {
            TLog::GetLogger().Debug(std::string("XmlReader.SetDataItemPath: ") + Error.what());
            FStream.reset();
            return XmlPushParser::IsRepeatedPathFault(Error.what());
        }
    }
    // Past the tree's limit the tree is not built to look: OpenDocument names why.
    if (TreeRefusal().empty())
        TakeDocument();
    else
        return false;
    try {
        LocateDataItemContainer();
    } catch (const EKestrova& Error) {
        // A path through one record of many is how the structure view lists what a record
        // holds; a read of it is refused when opened. It is no path without records either: a
        // set's file must not fall back to another path for it.
        if (!XmlPushParser::IsRepeatedPathFault(Error.what()))
            throw;
        return true;
    }
    return FContainerFound && !FRecordElements.empty();
}

std::string TXmlReader::TreeRefusal() const {
    struct stat Info {};
    if (FStructureMode || ::stat(FFileName.c_str(), &Info) != 0 || Info.st_size <= TreeLimit)
        return {};
    // The tree takes up to some 30 times the file: past the streaming size only records a path
    // names are read, one at a time.
    const std::string Size = " the file has " + std::to_string(Info.st_size) +
                             " bytes, more than the " + std::to_string(TreeLimit) +
                             " up to which a document is read whole";
    const std::string Item = "The data item \"" + IniTextForMessage(FDataItemPath) + "\"";
    if (FDataItemPath.find('|') == std::string::npos)
        return Item + " of the XML file " + FFileName +
               " names no record element (a path such as <ROWS>|<ROW>):" + Size +
               ", and only the records a path names are read one at a time.";
    return Item + " finds no record element in the XML file " + FFileName + ":" + Size +
           " to tell which part of the path is missing.";
}

std::vector<std::string> TXmlReader::LoadStructure() {
    struct stat Info {};
    if (::stat(FFileName.c_str(), &Info) == 0 && Info.st_size > TreeLimit)
        return StreamedStructure();
    FStructureMode = true;
    TakeDocument();
    LocateDataItemContainer();
    FStructureMode = false;
    FChildEntries.clear();
    if (!FContainerFound)
        return FChildEntries;
    const pugi::xml_node Parent =
        FContainerNode.type() == pugi::node_document ? FDocument->Root() : FContainerNode;
    for (TXmlNode Child = TXmlNode(Parent).FirstChild(); Child; Child = Child.NextSibling()) {
        // Text and comment nodes name no element a path could lead to.
        const std::string Name = Child.Name();
        if (Name.find('#') != std::string::npos)
            continue;
        if (std::find(FChildEntries.begin(), FChildEntries.end(), Name) == FChildEntries.end())
            FChildEntries.push_back(Name);
    }
    return FChildEntries;
}

std::string TXmlReader::RepeatedPathPlace(const std::string& Name) const {
    // The tree keeps no places: the file (within the tree's size) is streamed to the element
    // given again, whose place the stream names.
    std::vector<std::string> Container;
    std::string Record = RecordPathNames(FDataItemPath, Container);
    try {
        files_internal::TReadFile File;
        File.Open(FFileName);
        XmlPushParser Parser;
        Parser.StartRecords(std::move(Container), std::move(Record));
        std::vector<char> Buffer(StreamPiece);
        for (int64_t Offset = 0;;) {
            const int64_t Got =
                File.ReadAt(Buffer.data(), static_cast<int64_t>(Buffer.size()), Offset);
            Offset += Got;
            if (!Parser.FeedFile(Buffer.data(), static_cast<size_t>(Got), Got == 0)) {
                if (XmlPushParser::IsRepeatedPathFault(Parser.Error()))
                    return Parser.Error();
                break;
            }
            if (Got == 0)
                break;
        }
    } catch (const EStopRequested&) {
        throw;
    } catch (const std::exception&) {
    }
    return XmlPushParser::RepeatedPathFault(Name);
}

std::vector<std::string> TXmlReader::StreamedStructure() {
    // Past the tree's limit the names are gathered as the file streams by, nothing else kept.
    std::vector<std::string> Container;
    if (FDataItemPath.find('|') != std::string::npos) {
        const std::vector<std::string> Parts = SplitText(FDataItemPath, '|');
        for (size_t Index = 1; Index < Parts.size(); ++Index)
            Container.push_back(PartName(Parts[Index]));
    }
    files_internal::TReadFile File;
    File.Open(FFileName);
    File.AdviseSequential();
    XmlPushParser Parser;
    Parser.StartNames(std::move(Container));
    Parser.ExpectRoot(RootPartName(FDataItemPath));
    std::vector<char> Buffer(StreamPiece);
    for (int64_t Offset = 0;;) {
        const int64_t Got = File.ReadAt(Buffer.data(), static_cast<int64_t>(Buffer.size()), Offset);
        Offset += Got;
        if (!Parser.FeedFile(Buffer.data(), static_cast<size_t>(Got), Got == 0))
            throw EKestrova(XmlFaultText(FFileName, Parser.Error()));
        if (Got == 0)
            break;
    }
    FChildEntries = Parser.ContainerFound() ? Parser.Names() : std::vector<std::string>();
    return FChildEntries;
}

void TXmlReader::LocateDataItemContainer() {
    TLog::GetLogger().Debug("XmlReader.LocateDataItemContainer: " + FDataItemPath);
    FContainerNode = FDocument->Document();
    FContainerFound = true;
    FRecordElements.clear();
    pugi::xml_node Element = FDocument->Root();
    std::string RecordName;
    if (FDataItemPath.empty()) {
        FRecordTag = "<>";
    } else if (FDataItemPath.find('|') == std::string::npos) {
        FRecordTag = FDataItemPath;
    } else {
        const std::vector<std::string> Parts = SplitText(FDataItemPath, '|');
        // The path names the root too: a document of another root holds none of its records.
        if (const std::string Root = RootPartName(FDataItemPath);
            !Root.empty() && Root != Element.name()) {
            FContainerFound = false;
            return;
        }
        const size_t Stop = FStructureMode ? Parts.size() : Parts.size() - 1;
        for (size_t PartIndex = 1; PartIndex < Stop; ++PartIndex) {
            const std::string Name = PartName(Parts[PartIndex]);
            Element = FindChildElement(Element, Name);
            if (!Element) {
                FContainerFound = false;
                return;
            }
            // The records under a second element of the name would be lost without a word, as
            // the streamed read refuses them.
            if (!FStructureMode)
                for (pugi::xml_node Other = Element.next_sibling(); Other;
                     Other = Other.next_sibling())
                    if (Other.type() == pugi::node_element && Name == Other.name())
                        throw EKestrova(XmlFaultText(FFileName, RepeatedPathPlace(Name)));
            FContainerNode = Element;
        }
        if (!FStructureMode) {
            FRecordTag = Parts.back();
            RecordName = PartName(Parts.back());
        }
    }
    FRecordParent = Element;
    FRecordElements = CreateElementList(Element, RecordName);
}

void TXmlReader::SetRecordNode() {
    if (FStream) {
        FRecordNode = FStream->At(FContainerIndex);
        return;
    }
    FRecordNode = FRecordElements.empty() ? FContainerNode
                                          : FRecordElements[static_cast<size_t>(FContainerIndex)];
}

bool TXmlReader::ContainerHasNext() {
    if (FStream)
        return FStream->Has(FContainerIndex, true);
    return FContainerIndex < FContainerCount;
}

bool TXmlReader::NeedLineCount() {
    struct stat Info {};
    return ::stat(FFileName.c_str(), &Info) != 0 || Info.st_size <= StreamThreshold;
}

bool TXmlReader::IsRecordCountEstimated() {
    return !FCountExact;
}

void TXmlReader::LocateRecordOnContainer() {
    FRecordOnElements.clear();
    FRecordOnNode = FRecordNode;
    for (size_t Index = 0; Index < FRecordOnParts.size() && FRecordOnNode; ++Index) {
        const pugi::xml_node Parent = FRecordOnNode.type() == pugi::node_document
                                          ? RootElementOf(FRecordOnNode)
                                          : FRecordOnNode;
        FRecordOnElements = CreateElementList(Parent, FRecordOnParts[Index]);
        if (Index + 1 < FRecordOnParts.size())
            FRecordOnNode = FRecordOnElements.empty() ? pugi::xml_node() : FRecordOnElements[0];
    }
}

int64_t TXmlReader::CountRecordOnElements(pugi::xml_node Record) {
    FRecordNode = Record;
    LocateRecordOnContainer();
    return std::max<int64_t>(1, static_cast<int64_t>(FRecordOnElements.size()));
}

void TXmlReader::Open() {
    FSample = false;
    OpenDocument(0);
}

void TXmlReader::OpenFirst() {
    FSample = true;
    OpenDocument(0);
}

void TXmlReader::OpenPreview() {
    FSample = false;
    OpenDocument(PreviewTextLimit);
}

void TXmlReader::OpenDocument(size_t TextLimit) {
    DescribeFile();
    FLeftOut.Clear();
    FRecordFault.clear();
    FTextLimit = TextLimit;
    FRecordPosition = 0;
    FRecordOnCandidates.clear();
    FChildEntries.clear();
    FStructureMode = false;
    FCountExact = true;
    FRecordOnParts.clear();
    if (!FRecordOn.empty()) {
        const bool Dotted =
            FRecordOn.find('/') == std::string::npos && FRecordOn.find('.') != std::string::npos;
        FRecordOnParts = SplitText(FRecordOn, Dotted ? '.' : '/');
    }
    if (WantsStream() && OpenStream()) {
        OpenStreamedRecords();
        return;
    }
    FStream.reset();
    if (const std::string Refusal = TreeRefusal(); !Refusal.empty())
        throw EKestrova(Refusal);
    TakeDocument();
    LocateDataItemContainer();
    if (!FContainerFound)
        throw EDataItemNotFound("The data item \"" + IniTextForMessage(FDataItemPath) +
                                "\" leads to no element in the file " + FFileName);
    // Without record elements the container is the record, unless it holds nothing at all
    // (<rows/>): that is no record, and gives no row.
    const bool Holds =
        !FRecordParent || FRecordParent.first_attribute() || HoldsNodes(FRecordParent);
    FContainerCount =
        FRecordElements.empty() ? (Holds ? 1 : 0) : static_cast<int64_t>(FRecordElements.size());
    // Every record counts its own record-on elements: a count taken from the first record alone
    // would end the run early when later records hold more.
    FRecordCount = FContainerCount;
    if (!FRecordOn.empty()) {
        FRecordCount = 0;
        for (FContainerIndex = 0; FContainerIndex < FContainerCount; ++FContainerIndex) {
            SetRecordNode();
            FRecordCount += CountRecordOnElements(FRecordNode);
        }
    }
    FContainerIndex = 0;
    SetRecordNode();
    FRecordOnIndex = 0;
    LocateRecordOnContainer();
    FRecordOnCount = std::max<int64_t>(1, static_cast<int64_t>(FRecordOnElements.size()));
    BuildColumns();
    FRecordValues.Reset(FColumnNames.size());
    FRecordOnValues.Reset(FColumnNames.size());
    // The first row's values for a preview; reading still starts at the first record.
    FCollectCandidates = true;
    FetchRecord();
    FetchRecordOnItem();
    FCollectCandidates = false;
    FRecordOnCount = 0;
    // The run reads the first record again: what the preview met is not counted twice.
    FLeftOut.Clear();
}

void TXmlReader::OpenStreamedRecords() {
    FContainerFound = true;
    FDocument.reset();
    // The first records, held together, give the columns and the count's estimate.
    int64_t Held = 0;
    while (Held < static_cast<int64_t>(DiscoveryRecords) && FStream->Has(Held, false))
        ++Held;
    FRecordElements.clear();
    for (int64_t Index = 0; Index < Held; ++Index)
        FRecordElements.push_back(FStream->At(Index));
    // Every record read so far, and rows per record from the first ones.
    int64_t Parsed = Held;
    while (FStream->Has(Parsed, false) && (FStream->AtEnd() || Parsed < 2 * Held))
        ++Parsed;
    if (FStream->AtEnd()) {
        FRecordCount = Parsed;
        if (!FRecordOn.empty()) {
            FRecordCount = 0;
            for (int64_t Index = 0; Index < Parsed; ++Index)
                FRecordCount += CountRecordOnElements(FStream->At(Index));
        }
    } else {
        FCountExact = false;
        double Rows = static_cast<double>(Parsed);
        if (!FRecordOn.empty()) {
            int64_t RowsHeld = 0;
            for (const pugi::xml_node Record : FRecordElements)
                RowsHeld += CountRecordOnElements(Record);
            Rows *= static_cast<double>(RowsHeld) / static_cast<double>(Held);
        }
        const double Scale = static_cast<double>(FStream->FileSize()) /
                             static_cast<double>(std::max<int64_t>(1, FStream->BytesRead()));
        FRecordCount = std::max<int64_t>(Parsed, static_cast<int64_t>(Rows * Scale));
    }
    FContainerCount = FRecordCount;
    FContainerIndex = 0;
    SetRecordNode();
    FRecordOnIndex = 0;
    LocateRecordOnContainer();
    FRecordOnCount = std::max<int64_t>(1, static_cast<int64_t>(FRecordOnElements.size()));
    BuildColumns();
    FRecordElements.clear();
    FindMissingWantedInStream(Held);
    FRecordValues.Reset(FColumnNames.size());
    FRecordOnValues.Reset(FColumnNames.size());
    FCollectCandidates = true;
    FetchRecord();
    FetchRecordOnItem();
    FCollectCandidates = false;
    FRecordOnCount = 0;
    // The run reads the first record again: what the preview met is not counted twice.
    FLeftOut.Clear();
    // The rows keep every value unless SetColumnCharLimits tells which are read; a sample shows
    // the start of a value only.
    FStream->LongAttributes(FSample ? XmlPushParser::Keep::Head : XmlPushParser::Keep::All, {});
    FStream->LongTexts(ElementNamesOf(FColumnNames, {}));
}

void TXmlReader::SetColumnCharLimits(const std::vector<int64_t>& Limits) {
    if (!FStream || FSample)
        return;
    // An attribute's column ends in its name, under every path and sublevel; names of other
    // columns kept too keep no more than the attributes of that name.
    std::vector<std::string> Names;
    bool Every = true;
    for (size_t Index = 0; Index < FColumnNames.size(); ++Index) {
        if (Index < Limits.size() && Limits[Index] == NotReadColumn)
            Every = false;
        else
            Names.emplace_back(LastSegment(FColumnNames[Index]));
    }
    if (Every)
        FStream->LongAttributes(XmlPushParser::Keep::All, {});
    else
        FStream->LongAttributes(XmlPushParser::Keep::Named, std::move(Names));
    FStream->LongTexts(ElementNamesOf(FColumnNames, Limits));
}

void TXmlReader::Close() {}

// --- Columns ---

void TXmlReader::SetWantedColumnNames(const std::vector<std::string>& Names) {
    FWantedNames.clear();
    for (const std::string& Name : Names)
        if (std::string Lower = AsciiLower(TrimControls(Name)); !Lower.empty())
            FWantedNames.push_back(std::move(Lower));
}

void TXmlReader::AddColumn(std::string_view Name) {
    std::string Lower = AsciiLower(Name);
    if (FColumnIndex.contains(Lower))
        return;
    if (FWantedOnly) {
        const auto Found = std::find(FMissingWanted.begin(), FMissingWanted.end(), Lower);
        if (Found == FMissingWanted.end())
            return;
        FMissingWanted.erase(Found);
    }
    // The columns are found before any record is read: a record this wide is refused here,
    // before its width is built.
    if (FColumnNames.size() >= static_cast<size_t>(MaxRecordColumnCount)) [[unlikely]]
        throw EKestrova(TooWideText());
    FColumnIndex.emplace(std::move(Lower), static_cast<int>(FColumnNames.size()));
    FColumnNames.emplace_back(Name);
}

std::string_view TXmlReader::JoinPath(std::string_view Base, std::string_view Name, int Depth) {
    if (Base.empty())
        return Name;
    if (static_cast<size_t>(Depth) >= FPathBuffers.size())
        FPathBuffers.resize(static_cast<size_t>(Depth) + 1);
    std::string& Buffer = FPathBuffers[static_cast<size_t>(Depth)];
    Buffer.assign(Base);
    Buffer += '/';
    Buffer += Name;
    return Buffer;
}

void TXmlReader::BuildColumns() {
    FColumnNames.clear();
    FColumnIndex.clear();
    FSlotsRecord.clear();
    FSlotsRecordOn.clear();
    FRecordOnCandidates.assign(1, std::string());
    if (!FRecordElements.empty()) {
        const size_t Count = std::min(FRecordElements.size(), DiscoveryRecords);
        for (size_t Index = 0; Index < Count; ++Index)
            AddColumnsOf(TXmlNode(FRecordElements[Index]), {}, FSublevel, 0);
        // Only a name the task selects is looked for past the first records, and only when they
        // lack it: a usual run reads nothing more. One found nowhere stays without a column, and
        // the task's check refuses it. A streamed file holds only its first records here: the
        // rest is searched as it streams (FindMissingWantedInStream).
        FMissingWanted.clear();
        for (const std::string& Name : FWantedNames)
            if (!FColumnIndex.contains(Name))
                FMissingWanted.push_back(Name);
        FWantedOnly = true;
        for (size_t Index = Count; Index < FRecordElements.size() && !FMissingWanted.empty();
             ++Index) {
            if (Index % 4096 == 0)
                ThrowIfStopRequested("Looking for the selected columns in the XML file");
            AddColumnsOf(TXmlNode(FRecordElements[Index]), {}, FSublevel, 0);
        }
        FWantedOnly = false;
    } else if (FContainerCount > 0) {
        // A container holding no record has no columns either.
        AddColumnsOf(TXmlNode(FContainerNode), {}, FSublevel, 0);
    }
    if (FRecordOn.empty())
        return;
    // The record-on elements of the first records, as the records' own columns are found.
    const pugi::xml_node First = FRecordNode;
    const size_t Records = std::max<size_t>(1, std::min(FRecordElements.size(), DiscoveryRecords));
    for (size_t Record = 0; Record < Records; ++Record) {
        if (Record > 0) {
            FRecordNode = FRecordElements[Record];
            LocateRecordOnContainer();
        }
        if (!FRecordOnElements.empty()) {
            const size_t Count = std::min(FRecordOnElements.size(), DiscoveryRecords);
            for (size_t Index = 0; Index < Count; ++Index)
                AddColumnsOf(TXmlNode(FRecordOnElements[Index]), FRecordOn, FSublevel - 1, 0);
        } else if (FRecordOnNode && Record == 0) {
            AddColumnsOf(TXmlNode(FRecordOnNode), FRecordOn, FSublevel - 1, 0);
        }
    }
    if (Records > 1) {
        FRecordNode = First;
        LocateRecordOnContainer();
    }
}

void TXmlReader::FindMissingWantedInStream(int64_t From) {
    // A name the task selects that the first records lack is looked for in the records after
    // them as the file streams by, each let go once looked at, as a file read whole is searched:
    // a usual run reads nothing more. The run then reads from the first record again.
    if (FMissingWanted.empty())
        return;
    FWantedOnly = true;
    for (int64_t Index = From; !FMissingWanted.empty() && FStream->Has(Index, true); ++Index) {
        if (Index % 4096 == 0)
            ThrowIfStopRequested("Looking for the selected columns in the XML file");
        AddColumnsOf(TXmlNode(FStream->At(Index)), {}, FSublevel, 0);
    }
    FWantedOnly = false;
    FMissingWanted.clear();
    if (FStream->First() > 0) {
        FStream->Restart();
        FStream->Has(0, false);
    }
    SetRecordNode();
    LocateRecordOnContainer();
}

void TXmlReader::AddColumnsOf(TXmlNode Node, std::string_view Prefix, int Level, int Depth) {
    const std::string Base(Prefix);
    const auto AddChildren = [&](TXmlNode Parent) {
        for (TXmlNode Child = Parent.FirstChild(); Child; Child = Child.NextSibling()) {
            const std::string Path(JoinPath(Base, Child.Name(), Depth));
            if (!FRecordOn.empty() && Path == FRecordOn)
                continue;
            if (Level > 1)
                AddColumnsOf(Child, Path, Level - 1, Depth + 1);
            else
                AddColumn(Path);
        }
    };
    const auto AddAttributes = [&](TXmlNode Owner) {
        for (pugi::xml_attribute Attribute = Owner.FirstAttribute(); Attribute;
             Attribute = Attribute.next_attribute())
            AddColumn(std::string(JoinPath(Base, Attribute.name(), Depth)));
    };
    if (Node.IsDocument()) {
        const TXmlNode Root(RootElementOf(Node.Raw()));
        AddChildren(Root);
        AddAttributes(Root);
        return;
    }
    if (!IsLeafElement(Node)) {
        AddChildren(Node);
        AddAttributes(Node);
        return;
    }
    const std::string_view Name = Node.Name();
    // An empty element with attributes is described by them alone.
    if (Node.FirstChild() || !Node.FirstAttribute()) {
        if (!Prefix.empty() && Prefix == FRecordOn && LastSegment(Prefix) == Name)
            AddColumn(Prefix);
        else if (Level <= 0 && !Prefix.empty())
            AddColumn(Prefix);
        else if (Level <= 1)
            AddColumn(Name);
        else
            AddColumn(std::string(JoinPath(Base, Name, Depth)));
    }
    AddAttributes(Node);
}

// --- Values ---

int TXmlReader::ColumnIndexOf(std::string_view Name) {
    TSlots& Slots = *FSlots;
    if (FSlot < Slots.size() && Slots[FSlot].first == Name)
        return Slots[FSlot++].second;
    const auto Found = FColumnIndex.find(AsciiLower(Name));
    const int Index = Found == FColumnIndex.end() ? -1 : Found->second;
    if (FSlot < Slots.size())
        Slots[FSlot] = {std::string(Name), Index};
    else
        Slots.emplace_back(std::string(Name), Index);
    ++FSlot;
    return Index;
}

/// "the element N" or "the attribute N".
static std::string XmlNodeText(std::string_view Name, bool Attribute) {
    return std::string(Attribute ? "the attribute " : "the element ") + std::string(Name);
}

int TXmlReader::TakeSlot(std::string_view Name, std::string_view From, bool Attribute,
                         bool HasValue, bool& Again) {
    Again = false;
    const int Index = ColumnIndexOf(Name);
    if (Index < 0) {
        // The columns are found in the first records: a name met only later has none.
        if (HasValue)
            FLeftOut.Add("elements and attributes first met after the columns were found", Name);
        return Index;
    }
    const auto At = static_cast<size_t>(Index);
    std::string& Clash = FTarget == &FRecordOnValues ? FClashOn : FClash;
    Again = FTarget->Set[At] != 0;
    if (!Again) {
        FTarget->From[At] = From;
        FTarget->FromAttribute[At] = Attribute ? 1 : 0;
        return Index;
    }
    if (Clash.empty()) {
        const std::string_view Before = FTarget->From[At];
        const bool BeforeAttribute = FTarget->FromAttribute[At] != 0;
        Clash = Before == From && BeforeAttribute == Attribute
                    ? XmlNodeText(From, Attribute) + " occurs more than once, and its column " +
                          FColumnNames[At] +
                          " holds one value (RecordOn reads each occurrence as a row)"
                    : XmlNodeText(Before, BeforeAttribute) + " and " +
                          XmlNodeText(From, Attribute) + " both go to the column " +
                          FColumnNames[At] + " (names are told apart without regard to case)";
        Clash += "; one would replace the other";
        FTarget->ClashAt = Index;
        FTarget->ClashValues.clear();
        FTarget->ClashValueCount = 0;
        FTarget->ClashFirst.assign(FTarget->Set[At] == 2 ? FTarget->Views[At]
                                                         : std::string_view(FTarget->Texts[At]));
        NoteClashValue(At, FTarget->ClashFirst);
    }
    FTarget->From[At] = From;
    FTarget->FromAttribute[At] = Attribute ? 1 : 0;
    return Index;
}

void TXmlReader::NoteClashValue(size_t Index, std::string_view Text) {
    if (FTarget->ClashAt != static_cast<int>(Index))
        return;
    // Enough of each value to tell them apart: the row itself keeps the first whole.
    constexpr size_t Shown = 100;
    constexpr size_t ShownValues = 10;
    std::string& Values = FTarget->ClashValues;
    if (++FTarget->ClashValueCount > ShownValues) {
        if (FTarget->ClashValueCount == ShownValues + 1)
            Values += ", ...";
        return;
    }
    size_t Cut = std::min(Text.size(), Shown);
    while (Cut < Text.size() && Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80)
        --Cut;
    if (!Values.empty())
        Values += ", ";
    Values += '"';
    Values.append(Text.substr(0, Cut));
    Values += Cut < Text.size() ? "...\"" : "\"";
}

void TXmlReader::SetValue(std::string_view Name, std::string_view From, std::string_view Text) {
    bool Again = false;
    const int Index = TakeSlot(Name, From, false, !Text.empty(), Again);
    if (Index < 0)
        return;
    if (Again)
        NoteClashValue(static_cast<size_t>(Index), Text);
    FTarget->Texts[static_cast<size_t>(Index)].assign(Text);
    FTarget->Set[static_cast<size_t>(Index)] = 1;
}

void TXmlReader::SetView(std::string_view Name, std::string_view From, std::string_view Text) {
    // The record keeps an attribute's value: a huge one is not copied.
    bool Again = false;
    const int Index = TakeSlot(Name, From, true, !Text.empty(), Again);
    if (Index < 0)
        return;
    if (Again)
        NoteClashValue(static_cast<size_t>(Index), Text);
    FTarget->Views[static_cast<size_t>(Index)] = Text;
    FTarget->Set[static_cast<size_t>(Index)] = 2;
}

void TXmlReader::AddCandidate(std::string_view Path) {
    if (std::find(FRecordOnCandidates.begin(), FRecordOnCandidates.end(), Path) ==
        FRecordOnCandidates.end())
        FRecordOnCandidates.emplace_back(Path);
}

void TXmlReader::FetchChildren(TXmlNode Parent, std::string_view Base, int Level, int Depth) {
    for (TXmlNode Child = Parent.FirstChild(); Child; Child = Child.NextSibling()) {
        const std::string_view Path = JoinPath(Base, Child.Name(), Depth);
        // The record-on elements give their own rows; the siblings after them are still read.
        if (!FRecordOnMode && !FRecordOn.empty() && Path == FRecordOn)
            continue;
        const bool Leaf = IsLeafElement(Child);
        if (FCollectCandidates && !FRecordOnMode && !Leaf)
            AddCandidate(Path);
        if (Level > 1 || Leaf) {
            FetchNode(Child, Path, Level - 1, Depth + 1);
        } else {
            FScratch.clear();
            AppendElementText(Child, FTextLimit, FScratch);
            SetValue(Path, Child.Name(), FScratch);
        }
    }
    for (pugi::xml_attribute Attribute = Parent.FirstAttribute(); Attribute;
         Attribute = Attribute.next_attribute())
        SetView(JoinPath(Base, Attribute.name(), Depth), Attribute.name(), Attribute.value());
}

void TXmlReader::FetchNode(TXmlNode Node, std::string_view Prefix, int Level, int Depth) {
    if (Node.IsDocument()) {
        FetchChildren(TXmlNode(RootElementOf(Node.Raw())), Prefix, Level, Depth);
        return;
    }
    if (!IsLeafElement(Node)) {
        FetchChildren(Node, Prefix, Level, Depth);
        return;
    }
    const std::string_view Name = Node.Name();
    std::string_view Column;
    if (Prefix.find('/') != std::string_view::npos && Prefix == FRecordOn &&
        LastSegment(Prefix) == Name)
        Column = Prefix;
    else if (Level <= 0 && !Prefix.empty())
        Column = Prefix;
    else if (Level == 1)
        Column = FRecordOnMode && !Prefix.empty() ? Prefix : Name;
    else if (Level < 1)
        Column = Name;
    else
        Column = JoinPath(Prefix, Name, Depth);
    const TXmlNode Child = Node.FirstChild();
    // An empty element gives no value; one with attributes is described by them alone.
    const bool HasValue = Node.IsText() ? *Node.Value() != '\0' : static_cast<bool>(Child);
    bool Again = false;
    const int Index = TakeSlot(Column, Name, false, HasValue, Again);
    if (Index >= 0) {
        const size_t At = static_cast<size_t>(Index);
        std::string& Text = FTarget->Texts[At];
        if (Again) {
            // The record is refused, naming this value beside the first.
            std::string Repeat;
            if (Node.IsText())
                Repeat = Node.Value();
            else if (Child && Child.IsText() && !Child.NextSibling())
                Repeat = Child.Value();
            else if (Child)
                AppendLeafText(Node, Repeat);
            NoteClashValue(At, Repeat);
            // A name met again in one record shows that occurrence's markup.
            Text.clear();
            AppendElementText(Node, FTextLimit, Text);
            FTarget->Set[At] = 1;
        } else if (Node.IsText()) {
            FTarget->Views[At] = Node.Value();
            FTarget->Set[At] = 2;
        } else if (!Child) {
            Text.clear();
            if (Node.FirstAttribute())
                AppendElementText(Node, FTextLimit, Text);
            FTarget->Set[At] = 1;
        } else if (Child.IsText() && !Child.NextSibling()) {
            // The record keeps the text: a huge one is not copied.
            FTarget->Views[At] = Child.Value();
            FTarget->Set[At] = 2;
        } else {
            Text.clear();
            AppendLeafText(Node, Text);
            FTarget->Set[At] = 1;
        }
    }
    for (pugi::xml_attribute Attribute = Node.FirstAttribute(); Attribute;
         Attribute = Attribute.next_attribute())
        SetView(JoinPath(Prefix, Attribute.name(), Depth), Attribute.name(), Attribute.value());
}

void TXmlReader::FetchRecord() {
    FClash.clear();
    FRecordOnMode = false;
    FRecordValues.Reset(FColumnNames.size());
    FTarget = &FRecordValues;
    FSlots = &FSlotsRecord;
    FSlot = 0;
    FetchNode(TXmlNode(FRecordNode), {}, FSublevel, 0);
}

void TXmlReader::FetchRecordOnItem() {
    FClashOn.clear();
    FRecordOnMode = true;
    FRecordOnValues.Reset(FColumnNames.size());
    if (static_cast<size_t>(FRecordOnIndex) < FRecordOnElements.size()) {
        FTarget = &FRecordOnValues;
        FSlots = &FSlotsRecordOn;
        FSlot = 0;
        FetchNode(TXmlNode(FRecordOnElements[static_cast<size_t>(FRecordOnIndex)]), FRecordOn,
                  FSublevel, 0);
    }
    FRecordOnMode = false;
}

// --- Rows ---

void TXmlReader::NextRecord() {
    SetRecordNode();
    FetchRecord();
    ++FContainerIndex;
    if (!FRecordOn.empty()) {
        LocateRecordOnContainer();
        FRecordOnCount = std::max<int64_t>(1, static_cast<int64_t>(FRecordOnElements.size()));
        FRecordOnIndex = 0;
    }
}

bool TXmlReader::HasNext() {
    return (!FRecordOn.empty() && FRecordOnIndex < FRecordOnCount) || ContainerHasNext();
}

void TXmlReader::Next() {
    if (!FRecordOn.empty() && FRecordOnIndex < FRecordOnCount) {
        FetchRecordOnItem();
        ++FRecordOnIndex;
        ++FRecordPosition;
        SetRecordFault();
        return;
    }
    if (!ContainerHasNext())
        return;
    NextRecord();
    ++FRecordPosition;
    if (!FRecordOn.empty() && FRecordOnIndex < FRecordOnCount) {
        FetchRecordOnItem();
        ++FRecordOnIndex;
    }
    SetRecordFault();
}

void TXmlReader::SetRecordFault() {
    const bool OwnClash = !FClash.empty();
    const std::string& Clash = OwnClash ? FClash : FClashOn;
    if (Clash.empty()) {
        FRecordFault.clear();
        return;
    }
    const std::string& Values = (OwnClash ? FRecordValues : FRecordOnValues).ClashValues;
    FRecordFault = "record " + std::to_string(FRecordPosition) + ": " + Clash +
                   (Values.empty() ? "" : " (the values read: " + Values + ")");
}

void TXmlReader::GotoIndex(int64_t Index) {
    // A streamed file that moved past its first record is read again from the start.
    if (FStream && FStream->First() > 0)
        FStream->Restart();
    FRecordValues.Reset(FColumnNames.size());
    FRecordOnValues.Reset(FColumnNames.size());
    FRecordPosition = 0;
    FContainerIndex = 0;
    FRecordOnIndex = 0;
    FRecordOnCount = 0;
    while (HasNext() && FRecordPosition < Index)
        Next();
    // The records passed over are not read: what they hold is not the item's.
    FLeftOut.Clear();
    FRecordFault.clear();
}

bool TXmlReader::ColumnValue(size_t Index, std::string_view& Value) const {
    for (const TValues* Values : {&FRecordOnValues, &FRecordValues}) {
        if (Values == &FRecordOnValues && FRecordOn.empty())
            continue;
        if (Index >= Values->Set.size() || !Values->Set[Index])
            continue;
        Value = Values->Set[Index] == 2 ? Values->Views[Index] : Values->Texts[Index];
        return true;
    }
    return false;
}

std::vector<std::string> TXmlReader::GetRecordValues() {
    std::vector<std::string> Values = TDataReader::GetRecordValues();
    // A refused record's row keeps the first of its clashing values under their column, where
    // the user fixes it; the reason names the others.
    const TValues& Clashed = !FClash.empty() ? FRecordValues : FRecordOnValues;
    if ((!FClash.empty() || !FClashOn.empty()) && Clashed.ClashAt >= 0 &&
        static_cast<size_t>(Clashed.ClashAt) < Values.size())
        Values[static_cast<size_t>(Clashed.ClashAt)] = Clashed.ClashFirst;
    return Values;
}

std::string TXmlReader::ColumnValueNoFileName(int Index) {
    std::string_view Value;
    if (Index < 0 || static_cast<size_t>(Index) >= FColumnNames.size() ||
        !ColumnValue(static_cast<size_t>(Index), Value))
        return {};
    return std::string(Value);
}

std::string_view TXmlReader::FilteredValueView(int Index, std::string& Scratch) {
    std::string_view Value;
    if (Index >= 0 && static_cast<size_t>(Index) < FColumnNames.size() &&
        ColumnValue(static_cast<size_t>(Index), Value))
        return Value;
    return TFileReader::FilteredValueView(Index, Scratch);
}

void RegisterXmlReaderMaker() {
    SetXmlReaderMaker([] {
        auto Reader = std::make_unique<TXmlReader>();
        TXmlReaderSettings* Settings = Reader.get();
        return TMadeSourceReader<TXmlReaderSettings>{std::move(Reader), Settings};
    });
}
