// Reading Excel 2007+ workbooks: the package, its relationships and the workbook-level parts
// (theme colours, workbook, shared strings, comments, defined names).
#include "spreadsheet/xlsx/XlsxReader.h"

#include "platform/base/StopRequest.h"
#include "platform/text/FormatSettings.h"
#include "platform/text/TextBasics.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XlsxReaderInternal.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <system_error>

using namespace xlsxread;

namespace xlsxread {

namespace {

/// A plain decimal ("-12", "0.25", "36526.001388") whose digits make an integer of at most 2^53
/// with at most 22 of them after the point: both that integer and the power of ten are exact
/// doubles, so one division rounds to the nearest double, the value a full conversion gives.
/// None for anything else.
std::optional<double> PlainDecimal(std::string_view S) {
    static constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t I = 0;
    const bool Negative = !S.empty() && S[0] == '-';
    I += Negative;
    uint64_t Mantissa = 0;
    size_t Digits = 0, Fraction = 0;
    bool Point = false;
    for (; I < S.size(); ++I) {
        const char C = S[I];
        if (C >= '0' && C <= '9') {
            if (++Digits > 19)
                return std::nullopt;
            Mantissa = Mantissa * 10 + static_cast<uint64_t>(C - '0');
            Fraction += Point;
        } else if (C == '.' && !Point && Digits > 0) {
            Point = true;
        } else {
            return std::nullopt;
        }
    }
    if (Digits == 0 || (Point && Fraction == 0) || Mantissa > (uint64_t(1) << 53) || Fraction > 22)
        return std::nullopt;
    const double V = static_cast<double>(Mantissa) / Pow10[Fraction];
    return Negative ? -V : V;
}

} // namespace

std::optional<double> TryFloat(std::string_view S) {
    if (const auto Plain = PlainDecimal(S))
        return Plain;
    double V = 0;
    const auto [P, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
    if (Ec == std::errc() && P == S.data() + S.size() && !S.empty())
        return V;
    return ParseDouble(S, '.');
}

std::string ResolvePartTarget(const std::string& AFolder, std::string_view ATarget) {
    std::string Path;
    if (!ATarget.empty() && ATarget.front() == '/')
        Path = std::string(ATarget.substr(1));
    else
        Path = AFolder + std::string(ATarget);
    // Fold "." and ".." segments.
    std::vector<std::string> Parts;
    size_t Start = 0;
    while (Start <= Path.size()) {
        size_t End = Path.find('/', Start);
        if (End == std::string::npos)
            End = Path.size();
        const std::string Seg = Path.substr(Start, End - Start);
        if (Seg == "..") {
            if (!Parts.empty())
                Parts.pop_back();
        } else if (!Seg.empty() && Seg != ".") {
            Parts.push_back(Seg);
        }
        Start = End + 1;
    }
    std::string Result;
    for (const std::string& P : Parts)
        Result += (Result.empty() ? "" : "/") + P;
    return Result;
}

} // namespace xlsxread

namespace {

/// Whether the tag name is AName, alone or with the "x:" prefix (as IsNamed reads a node).
bool TagIsNamed(std::string_view AName, std::string_view AWanted) {
    if (AName.size() == AWanted.size() + 2 && AName.substr(0, 2) == "x:")
        AName.remove_prefix(2);
    return AName == AWanted;
}

/// Counts the entries of the lists of a part as its bytes are unpacked, following the text
/// across pieces; each entry is told to Check with its number in its list. Markup the scan cannot
/// follow ends the count: the tree's own parse names the fault, and the lists are counted again
/// as the tree is walked.
class TPartListCount {
public:
    TPartListCount(const std::vector<TsPartList>& ALists, const std::string& APartName,
                   std::function<void(const TsPartList&, uint64_t)> ACheck)
        : FLists(ALists), FScanner({}, APartName, 0, /*AFinal=*/false), FCheck(std::move(ACheck)),
          FCounts(ALists.size(), 0) {
        for (const TsPartList& List : FLists)
            FDeepest = std::max(FDeepest, List.Path.size() + 1);
    }

    /// Goes on over ABytes, the part's text so far (the text scanned before and more after it).
    void Scan(std::string_view ABytes) {
        if (FOff)
            return;
        FScanner.Continue(ABytes, /*AFinal=*/false);
        for (;;) {
            TXmlScanner::TKind Kind = TXmlScanner::tkEof;
            try {
                Kind = FScanner.Next();
            } catch (const EXMLReadError&) {
                FOff = true;
            } catch (const ESpreadsheetLimitError&) {
                FOff = true;
            }
            if (FOff || Kind == TXmlScanner::tkNeedMore || Kind == TXmlScanner::tkEof)
                return;
            if (Kind == TXmlScanner::tkEnd && FDepth > 0)
                --FDepth;
            if (Kind == TXmlScanner::tkStart)
                Started(FScanner.Name, FScanner.SelfClosing);
        }
    }

private:
    void Started(std::string_view AName, bool ASelfClosing) {
        // The root is at depth 1; a list's entries one below the end of its path.
        ++FDepth;
        for (size_t Index = 0; Index < FLists.size(); ++Index) {
            const TsPartList& List = FLists[Index];
            const size_t Parent = List.Path.size() + 1;
            // A list of the root's own children (no path) is counted from the start.
            if (!List.Path.empty() && FDepth == Parent && OnPath(List, Parent - 2) &&
                TagIsNamed(AName, List.Path.back()))
                FCounts[Index] = 0;
            else if (FDepth == Parent + 1 && OnPath(List, Parent - 1) &&
                     (List.Entry.empty() || TagIsNamed(AName, List.Entry)))
                FCheck(List, ++FCounts[Index]);
        }
        if (ASelfClosing) {
            --FDepth;
            return;
        }
        if (FDepth <= FDeepest) {
            if (FOpen.size() < FDepth)
                FOpen.resize(FDepth);
            FOpen[FDepth - 1].assign(AName);
        }
    }
    /// Whether the elements open below the root match the first ALevels names of the list's path.
    bool OnPath(const TsPartList& AList, size_t ALevels) const {
        if (FDepth < ALevels + 1 || FOpen.size() < ALevels + 1)
            return false;
        for (size_t Level = 0; Level < ALevels; ++Level)
            if (!TagIsNamed(FOpen[Level + 1], AList.Path[Level]))
                return false;
        return true;
    }

    const std::vector<TsPartList>& FLists;
    TXmlScanner FScanner;
    std::function<void(const TsPartList&, uint64_t)> FCheck;
    std::vector<uint64_t> FCounts;
    std::vector<std::string> FOpen;
    size_t FDepth = 0;
    size_t FDeepest = 0;
    bool FOff = false;
};

} // namespace

const std::vector<TsWorkbookPart>& WorkbookPartsRead() {
    static const std::vector<TsWorkbookPart> Parts = {
        {"xl/_rels/workbook.xml.rels",
         "Relationships",
         true,
         {{{}, "Relationship", "relationships", &RelationshipListBound}}},
        {"xl/theme/theme1.xml", "a:theme", true, {}},
        {"xl/workbook.xml", "workbook", true, {{{"sheets"}, "sheet", "sheet list", nullptr}}},
        {"xl/styles.xml",
         "styleSheet",
         true,
         {{{"colors", "indexedColors"}, "rgbColor", "palette colours", &StyleListBound},
          {{"fonts"}, "", "fonts", &StyleListBound},
          {{"fills"}, "", "fills", &StyleListBound},
          {{"borders"}, "border", "borders", &StyleListBound},
          {{"numFmts"}, "numFmt", "number formats", &StyleListBound},
          {{"cellXfs"}, "xf", "cell formats", &StyleListBound}}},
        {"xl/sharedStrings.xml", "sst", false, {{{}, "si", "shared texts", &SharedTextsBound}}},
        {"xl/worksheets/sheet1.xml", "worksheet", false, {}},
        // Not bounded by the package's size: each hyperlink of a sheet has an entry here, and a
        // sheet of many hyperlinks compresses far below 16 entries a KiB. Read as it is
        // unpacked, only the entries the sheet's hyperlinks name are used.
        {"xl/worksheets/_rels/sheet1.xml.rels",
         "Relationships",
         false,
         {{{}, "Relationship", "relationships", nullptr, true}}},
        {"xl/comments1.xml", "comments", true, {}},
    };
    return Parts;
}

/// The reader's own entry of the part writers name AName.
static const TsWorkbookPart* PartRead(std::string_view AName) {
    for (const TsWorkbookPart& Part : WorkbookPartsRead())
        if (Part.Name == AName)
            return &Part;
    return nullptr;
}

void SetOOXMLFormatLimits(TsFormatLimits& ALimits) {
    ALimits.RowLimit = 1048576;
    ALimits.ColLimit = 16384;
    ALimits.SheetNameLimit = 31;
    ALimits.TextCellLimit = 32767;
}

TsSpreadOOXMLReader::TsSpreadOOXMLReader(TsWorkbook* AWorkbook) : TsSpreadXMLReader(AWorkbook) {
    AddBuiltinNumFormats();
    SetOOXMLFormatLimits(Limits);
}

TsSpreadOOXMLReader::~TsSpreadOOXMLReader() = default;

bool TsSpreadOOXMLReader::CheckFileFormat(ByteStream& AStream) {
    const int64_t Start = AStream.Position();
    char Head[4] = {};
    const int64_t Got = AStream.Read(Head, 4);
    AStream.SetPosition(Start);
    return Got == 4 && std::memcmp(Head, "PK\x03\x04", 4) == 0;
}

void TsSpreadOOXMLReader::AddBuiltinNumFormats() {
    FFirstNumFormatIndexInFile = 164;
    AddExcelBuiltinNumFormats(FileNumFormats,
                              Workbook ? Workbook->FormatSettings : DefaultFormatSettings(), 163);
}

bool TsSpreadOOXMLReader::ExtractPart(const std::string& APartName, std::string& ABytes,
                                      const TsWorkbookPart* AKind) const {
    // Unpacked a piece at a time, as the sheets are.
    const ZipEntryInfo* Entry = FZip.FindEntry(APartName);
    if (!Entry)
        return false;
    // Read whole, its tree takes several times its bytes: a few bytes of the package that unpack
    // to hundreds of megabytes are refused before any is unpacked (the stream refuses data longer
    // than the entry declares).
    const uint64_t Most = WholePartLimit();
    if (Entry->UncompressedSize > Most)
        throw ESpreadsheetLimitError(
            FileWord() + ": its part " + APartName + " unpacks to " +
            std::to_string(Entry->UncompressedSize) + " bytes, more than the " +
            std::to_string(Most) + " a part read whole may take in a workbook file of " +
            std::to_string(FPackageBytes) + " bytes (" + std::to_string(WholePartBytesPerFileByte) +
            " times its size, at least " + std::to_string(MinWholePartBytes >> 20) +
            " MiB); the read stopped.");
    ZipEntryStream Stream(FZip, *Entry);
    std::string Bytes;
    std::string Piece(std::max<size_t>(UnpackPieceBytes, 1), '\0');
    // A list past its bound is refused as the entry past it is unpacked: the tree of a few bytes
    // a list entry takes hundreds.
    std::optional<TPartListCount> Count;
    if (AKind && !AKind->Lists.empty())
        Count.emplace(AKind->Lists, APartName, [this](const TsPartList& AList, uint64_t AEntries) {
            CheckPartList(AList, AEntries);
        });
    while (const size_t Got = Stream.Read(Piece.data(), Piece.size())) {
        ThrowIfStopRequested("Unpacking a part of the workbook");
        Bytes.append(Piece, 0, Got);
        if (Count)
            Count->Scan(Bytes);
    }
    ABytes = std::move(Bytes);
    return true;
}

/// What the tree of the XML text takes, about: the text, and a node for each element, text,
/// comment or instruction and a record for each attribute, at the sizes the XML library gives
/// them. A stop is seen as the text is looked at.
static uint64_t PartTreeBytes(std::string_view AText) {
    constexpr uint64_t NodeBytes = 64;
    constexpr uint64_t AttributeBytes = 40;
    uint64_t Bytes = AText.size();
    const char* const Data = AText.data();
    const size_t Size = AText.size();
    size_t At = 0;
    size_t Looked = 0;
    while (At < Size) {
        const void* Found = std::memchr(Data + At, '<', Size - At);
        const size_t Open =
            Found ? static_cast<size_t>(static_cast<const char*>(Found) - Data) : Size;
        // Text that is not only blanks before the tag is a node of its own.
        for (size_t Text = At; Text < Open; ++Text)
            if (!std::isspace(static_cast<unsigned char>(Data[Text]))) {
                Bytes += NodeBytes;
                break;
            }
        if (Open >= Size)
            break;
        if (Open - Looked >= (size_t{1} << 20)) {
            ThrowIfStopRequested("Reading a part of the workbook");
            Looked = Open;
        }
        At = Open + 1;
        if (At < Size && Data[At] == '/') {
            const void* Close = std::memchr(Data + At, '>', Size - At);
            At = Close ? static_cast<size_t>(static_cast<const char*>(Close) - Data) + 1 : Size;
            continue;
        }
        Bytes += NodeBytes;
        // The attributes: each "=" outside a quoted value.
        char Quote = 0;
        for (; At < Size; ++At) {
            const char C = Data[At];
            if (Quote) {
                if (C == Quote)
                    Quote = 0;
            } else if (C == '"' || C == '\'') {
                Quote = C;
            } else if (C == '=') {
                Bytes += AttributeBytes;
            } else if (C == '>') {
                ++At;
                break;
            }
        }
    }
    return Bytes;
}

std::unique_ptr<TXMLDocument> TsSpreadOOXMLReader::ReadPart(const std::string& APartName,
                                                            const TsWorkbookPart* AKind) const {
    std::string Bytes;
    if (!ExtractPart(APartName, Bytes, AKind))
        return nullptr;
    // Its tree takes a few times its bytes, but nearly twenty times for a part of tiny elements:
    // past what a part read whole may take, the tree is held to a few times the part.
    constexpr uint64_t TreeBytesPerPartByte = 8;
    const uint64_t Most = std::max(WholePartLimit(), TreeBytesPerPartByte * Bytes.size());
    if (const uint64_t Tree = PartTreeBytes(Bytes); Tree > Most)
        throw ESpreadsheetLimitError(
            FileWord() + ": its part " + APartName + " of " + std::to_string(Bytes.size()) +
            " bytes would take about " + std::to_string(Tree) +
            " bytes read whole (a node for each of its elements and attributes), more than " +
            std::to_string(TreeBytesPerPartByte) + " times its size and than the " +
            std::to_string(WholePartLimit()) +
            " a part read whole may take in a workbook file of " + std::to_string(FPackageBytes) +
            " bytes; the read stopped.");
    return ReadXMLBytesToDOM(std::move(Bytes), APartName);
}

uint64_t TsSpreadOOXMLReader::WholePartLimit() const {
    return std::min(std::max(MinWholePartBytes, FPackageBytes * WholePartBytesPerFileByte),
                    FMemoryLimit / SharedTreeFactor);
}

void TsSpreadOOXMLReader::CheckPartList(const TsPartList& AList, uint64_t AEntries) const {
    if (AList.Passed)
        return;
    if (AList.Bound)
        CheckListEntries(*AList.Bound, AList.Words, AEntries);
    else
        CheckSheetCount(AEntries);
}

void TsSpreadOOXMLReader::CheckSheetCount(uint64_t ASheets) const {
    if (ASheets <= FZip.Entries().size()) [[likely]]
        return;
    throw ESpreadsheetLimitError(
        FileWord() + ": its sheet list (" + FPartName + ") names more than " +
        std::to_string(FZip.Entries().size()) +
        " sheets, more than the package holds parts (each sheet is a part of its own); "
        "the read stopped there.");
}

int32_t TsSpreadOOXMLReader::StrictInt(TXMLNode ANode, const char* AAttribute) const {
    const std::string_view Text = AttrView(ANode, AAttribute);
    if (const auto V = TryInt(Text))
        return static_cast<int32_t>(*V);
    throw ESpreadsheetReadError("\"" + std::string(Text) + "\" is not a valid integer value (" +
                                AAttribute + " of " + ANode.name() + " in " + FPartName + ")");
}

double TsSpreadOOXMLReader::StrictFloat(TXMLNode ANode, const char* AAttribute) const {
    const std::string_view Text = AttrView(ANode, AAttribute);
    if (const auto V = TryFloat(Text))
        return *V;
    throw ESpreadsheetReadError("\"" + std::string(Text) +
                                "\" is not a valid floating point value (" + AAttribute + " of " +
                                ANode.name() + " in " + FPartName + ")");
}

std::string TsSpreadOOXMLReader::CellWhere(uint32_t ARow, uint32_t ACol) const {
    return "sheet \"" + (FCurrentSheet ? FCurrentSheet->Name() : std::string()) + "\", cell " +
           GetCellString(ARow, ACol);
}

// ---------------------------------------------------------------------------------------------
// Relationships
// ---------------------------------------------------------------------------------------------

void TsSpreadOOXMLReader::ReadWorkbookRelationships() {
    FWorkbookRelsById.clear();
    FWorkbookRelsByType.clear();
    FPartName = "xl/_rels/workbook.xml.rels";
    auto Doc = ReadPart(FPartName, PartRead(FPartName));
    if (!Doc)
        return;
    size_t Seen = 0;
    for (TXMLNode R = Doc->document_element().first_child(); R; R = R.next_sibling()) {
        if (++Seen % 4096 == 0)
            ThrowIfStopRequested("Reading the workbook's relationships");
        if (R.type() != pugi::node_element || std::string_view(R.name()) != "Relationship")
            continue;
        if (AttrView(R, "TargetMode") == "External")
            continue;
        const std::string Target = ResolvePartTarget("xl/", AttrView(R, "Target"));
        FWorkbookRelsById.emplace(std::string(AttrView(R, "Id")), Target);
        FWorkbookRelsByType.emplace_back(std::string(AttrView(R, "Type")), Target);
    }
}

std::string TsSpreadOOXMLReader::RelatedPartOfType(std::string_view ATypeSuffix,
                                                   const std::string& AFallback) const {
    // The fixed name first when the package has it: that is where every writer puts it.
    if (FZip.HasEntry(AFallback))
        return AFallback;
    for (const auto& [Type, Target] : FWorkbookRelsByType)
        if (Type.size() >= ATypeSuffix.size() &&
            Type.compare(Type.size() - ATypeSuffix.size(), ATypeSuffix.size(), ATypeSuffix) == 0)
            return Target;
    return AFallback;
}

// ---------------------------------------------------------------------------------------------
// The package
// ---------------------------------------------------------------------------------------------

void TsSpreadOOXMLReader::ReadFromStream(ByteStream& AStream, const std::string&, TsStreamParams) {
    if (auto* Mem = dynamic_cast<MemoryStream*>(&AStream)) {
        ReadPackage(std::string_view(Mem->Bytes()));
    } else {
        MemoryStream Copy;
        AStream.SetPosition(0);
        Copy.CopyFrom(AStream, -1);
        FOwnedBytes = Copy.TakeBytes();
        ReadPackage(std::string_view(FOwnedBytes));
    }
}

void TsSpreadOOXMLReader::ReadPackage(std::string_view ABytes) {
    FArchiveName = Workbook->FileName;
    FMemoryLimit = Workbook->MemoryLimit ? Workbook->MemoryLimit : SpreadsheetMemoryLimit();
    FSharedBytes = FCellsRead = FTextBytesRead = 0;
    FPackageBytes = ABytes.size();
    FZip = ZipReader(FArchiveName);
    FZip.Open(ABytes);

    ReadWorkbookRelationships();

    // 1. Theme colours.
    FPartName = RelatedPartOfType("/theme", "xl/theme/theme1.xml");
    if (auto Doc = ReadPart(FPartName)) {
        for (TXMLNode N = Doc->document_element().first_child(); N; N = N.next_sibling())
            if (std::string_view(N.name()) == "a:themeElements") {
                ReadThemeElements(N);
                break;
            }
    }

    // 2. Workbook.
    FPartName = "xl/workbook.xml";
    std::unique_ptr<TXMLDocument> WorkbookDoc = ReadPart(FPartName, PartRead("xl/workbook.xml"));
    if (!WorkbookDoc)
        throw ESpreadsheetReadError("Defective internal structure of xlsx file.");
    TXMLNode WbRoot = WorkbookDoc->document_element();
    ReadDateMode(FindChild(WbRoot, "workbookPr"));
    ReadWorkbookProtection(FindChild(WbRoot, "workbookProtection"));
    ReadSheetList(FindChild(WbRoot, "sheets"));
    ReadActiveSheet(FindChild(WbRoot, "bookViews"));

    // 3. Styles.
    FPartName = RelatedPartOfType("/styles", "xl/styles.xml");
    if (auto Doc = ReadPart(FPartName, PartRead("xl/styles.xml"))) {
        TXMLNode Root = Doc->document_element();
        ReadPalette(FindChild(Root, "colors"));
        ReadFonts(FindChild(Root, "fonts"));
        ReadFills(FindChild(Root, "fills"));
        ReadBorders(FindChild(Root, "borders"));
        ReadNumFormats(FindChild(Root, "numFmts"));
        ReadCellXfs(FindChild(Root, "cellXfs"));
    }

    // 4. Shared strings.
    FPartName = RelatedPartOfType("/sharedStrings", "xl/sharedStrings.xml");
    FSharedStrings.Clear();
    if (!SharedStringsGiven)
        if (const ZipEntryInfo* Entry = FZip.FindEntry(FPartName))
            ReadSharedStringsPart(*Entry);
    FSharedBytes = SharedStrings().Bytes();

    // 5. Sheets.
    for (int32_t I = 0; I < static_cast<int32_t>(FSheetList.size()); ++I)
        if (!RowSink || RowSink->Sheet == I)
            ReadSheet(I);
    FCurrentSheet = nullptr;

    // 6. Defined names, now that every sheet exists.
    FPartName = "xl/workbook.xml";
    ReadDefinedNames(FindChild(WbRoot, "definedNames"));
}

void TsSpreadOOXMLReader::ReadSheet(int32_t AIndex) {
    TSheetData& Data = FSheetList[static_cast<size_t>(AIndex)];
    TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(AIndex);
    if (!Sheet)
        return;
    if (RowSink && RowSink->OnSheetStart)
        RowSink->OnSheetStart();
    FCurrentSheet = Sheet;
    Worksheet = Sheet;
    if (Data.Hidden)
        Sheet->SheetOptions.Include(soHidden);

    const ZipEntryInfo* Entry = FZip.FindEntry(Data.PartName);
    // Read as empty, the sheet would load nothing and still end as a success. A relationship that
    // points outside the package ("../../etc/passwd") folds to a name inside it that is missing.
    if (!Entry)
        throw ESpreadsheetDamageError("Sheet \"" + Sheet->Name() + "\": its part " + Data.PartName +
                                      " is missing from the package; the sheet cannot be read.");
    FSharedFormulaList.clear();
    FPartName = Data.PartName;
    {
        ZipEntryStream Stream(FZip, *Entry);
        // A large part is unpacked on a second thread while its cells are read.
        std::optional<TReadAhead> Ahead;
        if (Entry->UncompressedSize > 4 * UnpackPieceBytes) {
            try {
                Ahead.emplace(Stream, 4, UnpackPieceBytes);
            } catch (const std::system_error&) {
                // No thread to be had: the part is unpacked as it is read.
            }
        }
        TXmlFeed Feed;
        Feed.Stream = &Stream;
        Feed.PieceSize = UnpackPieceBytes;
        Feed.Ahead = Ahead ? &*Ahead : nullptr;
        if (RowSink && RowSink->OnUnpacked)
            Feed.Progress = [this, Entry](uint64_t AUnpacked) {
                RowSink->OnUnpacked(*Entry, AUnpacked);
            };
        Feed.End = false;
        Feed.More(0);
        ReadSheetPart(Feed, Sheet, Data.PartName);
    }

    // Relationships of the sheet: comments and hyperlink targets.
    std::string CommentsPart;
    FPartName = RelsPartOf(Data.PartName);
    if (const ZipEntryInfo* Rels = FZip.FindEntry(FPartName))
        CommentsPart = ReadSheetRelationships(*Rels, PartFolder(Data.PartName), Sheet);
    else if (Workbook->GetWorksheetCount() == 1)
        CommentsPart = "xl/comments1.xml";
    if (!CommentsPart.empty()) {
        FPartName = CommentsPart;
        if (auto Doc = ReadPart(FPartName))
            ReadComments(FindChild(Doc->document_element(), "commentList"), Sheet);
    }
    ApplyHyperlinks(Sheet);
    if (AIndex == FActiveSheetIndex)
        Workbook->SelectSheet(Sheet);
}

// ---------------------------------------------------------------------------------------------
// Workbook-level parts
// ---------------------------------------------------------------------------------------------

void TsSpreadOOXMLReader::ReadThemeElements(TXMLNode ANode) {
    for (TXMLNode N = ANode.first_child(); N; N = N.next_sibling())
        if (std::string_view(N.name()) == "a:clrScheme")
            ReadThemeColors(N);
}

void TsSpreadOOXMLReader::ReadThemeColors(TXMLNode ANode) {
    FThemeColors.clear();
    for (TXMLNode N = ANode.first_child(); N; N = N.next_sibling()) {
        const std::string_view Name = N.name();
        std::string Value;
        if (Name == "a:dk1" || Name == "a:lt1")
            Value = GetNodeAttributeValue(N.first_child(), "lastClr");
        else if (Name == "a:dk2" || Name == "a:lt2" || Name == "a:accent1" || Name == "a:accent2" ||
                 Name == "a:accent3" || Name == "a:accent4" || Name == "a:accent5" ||
                 Name == "a:accent6" || Name == "a:hlink" || Name == "a:folHlink")
            Value = GetNodeAttributeValue(N.first_child(), "val");
        else
            continue;
        if (!Value.empty())
            FThemeColors.push_back(HTMLColorStrToColor("#" + Value));
    }
}

TsCryptoInfo TsSpreadOOXMLReader::ReadCryptoInfo(TXMLNode ANode, const std::string& AOf) {
    // The workbook's attributes carry its name in front: "workbookHashVal" for "hashValue".
    const bool Book = AOf == "workbook";
    auto Attr = [&](const char* ABook, const char* ASheet) {
        return GetNodeAttributeValue(ANode, Book ? ABook : ASheet);
    };
    TsCryptoInfo Info;
    InitCryptoInfo(Info);
    if (const std::string Password = Attr("workbookPassword", "password"); !Password.empty()) {
        Info.PasswordHash = Password;
        Info.Algorithm = haExcel;
    } else if (const std::string Hash = Attr("workbookHashVal", "hashValue"); !Hash.empty()) {
        Info.PasswordHash = Hash;
        const std::string Algo = Attr("workbookAlgorithmName", "algorithmName");
        Info.Algorithm = HashAlgorithmFromName(Algo);
        if (Info.Algorithm == haUnknown)
            Workbook->AddErrorMsg("Found unknown encryption algorithm \"" + Algo + "\" for " + AOf +
                                  " protection");
        Info.SaltValue = Attr("workbookSaltValue", "saltValue");
        Info.SpinCount =
            static_cast<int32_t>(TryInt(Attr("workbookSpinCount", "spinCount")).value_or(0));
    }
    return Info;
}

void TsSpreadOOXMLReader::ReadDateMode(TXMLNode ANode) {
    if (ANode && StrIsTrue(AttrView(ANode, "date1904")))
        FDateMode = dm1904;
}

void TsSpreadOOXMLReader::ReadWorkbookProtection(TXMLNode ANode) {
    if (!ANode)
        return;
    const TsCryptoInfo Info = ReadCryptoInfo(ANode, "workbook");
    Workbook->CryptoInfo = Info;
    TsWorkbookProtections P;
    if (StrIsTrue(AttrView(ANode, "lockStructure")))
        P.Include(bpLockStructure);
    if (StrIsTrue(AttrView(ANode, "lockWindows")))
        P.Include(bpLockWindows);
    if (StrIsTrue(AttrView(ANode, "lockRevision")))
        P.Include(bpLockRevision);
    Workbook->Protection = P;
}

void TsSpreadOOXMLReader::ReadSheetList(TXMLNode ANode) {
    if (!ANode)
        return;
    for (TXMLNode N = ANode.first_child(); N; N = N.next_sibling()) {
        if (N.type() != pugi::node_element || !IsNamed(N, "sheet"))
            continue;
        // Each sheet is a part of the package: a list longer than the package's parts names
        // sheets that are not there, and each one listed costs a sheet of the workbook.
        CheckSheetCount(FSheetList.size() + 1);
        // A workbook may list a great many sheets: a stop must not wait for the whole list.
        ThrowIfStopRequested("Reading the workbook's sheet list");
        TSheetData Data;
        Data.Name = GetNodeAttributeValue(N, "name");
        DecodeXString(Data.Name, TXStringEscapes::All);
        // A sheet hidden so that only a program shows it again is hidden as much.
        const std::string_view State = AttrView(N, "state");
        Data.Hidden = State == "hidden" || State == "veryHidden";
        // The part is the one the relationship names; sheets reordered in the workbook keep
        // their parts. Without a usable relationship the position decides.
        const std::string_view RelId = AttrView(N, "r:id");
        if (!RelId.empty())
            if (const auto Found = FWorkbookRelsById.find(std::string(RelId));
                Found != FWorkbookRelsById.end())
                Data.PartName = Found->second;
        if (Data.PartName.empty())
            Data.PartName = "xl/worksheets/sheet" + std::to_string(FSheetList.size() + 1) + ".xml";
        FSheetList.push_back(Data);
        TsWorksheet* Sheet = Workbook->AddStoredWorksheet(Data.Name, Workbook->GetWorksheetCount());
        for (const auto& [Type, Target] : FWorkbookRelsByType)
            if (Target == Data.PartName) {
                Sheet->ChartSheet = Type.ends_with("/chartsheet");
                break;
            }
    }
}

void TsSpreadOOXMLReader::ReadActiveSheet(TXMLNode ANode) {
    FActiveSheetIndex = -1;
    if (!ANode)
        return;
    const TXMLNode View = FindChild(ANode, "workbookView");
    if (const auto V = TryInt(AttrView(View, "activeTab")))
        FActiveSheetIndex = static_cast<int32_t>(*V);
}

std::string TsSpreadOOXMLReader::FontKey(const std::string& AName, long long ASize,
                                         TsFontStyles AStyle, TsColor AColor,
                                         TsFontPosition APosition) {
    std::string Key = AsciiLower(AName);
    Key += '\0';
    Key += std::to_string(ASize) + ' ' + std::to_string(AStyle.ToBits()) + ' ' +
           std::to_string(AColor) + ' ' + std::to_string(static_cast<int>(APosition));
    return Key;
}

int32_t TsSpreadOOXMLReader::WorkbookFontOf(int32_t AReaderFontIndex) {
    const TsFont& F = *FFontList[static_cast<size_t>(AReaderFontIndex)];
    const auto Thousandths = [](float ASize) { return std::llround(double{ASize} * 1000); };
    for (; FWorkbookFontsIndexed < Workbook->GetFontCount(); ++FWorkbookFontsIndexed) {
        const TsFont* Font = Workbook->GetFont(FWorkbookFontsIndexed);
        FWorkbookFontIndex[FontKey(Font->FontName, Thousandths(Font->Size), Font->Style,
                                   Font->Color, Font->Position)]
            .push_back(FWorkbookFontsIndexed);
    }
    // The first font that matches, as a scan of the list finds it: a size within a thousandth
    // is two steps of rounding away at most.
    int32_t Index = -1;
    const long long Size = Thousandths(F.Size);
    for (long long Near = Size - 2; Near <= Size + 2; ++Near) {
        const auto Found =
            FWorkbookFontIndex.find(FontKey(F.FontName, Near, F.Style, F.Color, F.Position));
        if (Found == FWorkbookFontIndex.end())
            continue;
        for (const int32_t Candidate : Found->second)
            if ((Index < 0 || Candidate < Index) &&
                FontMatches(Workbook->GetFont(Candidate), F.FontName, F.Size, F.Style, F.Color,
                            F.Position))
                Index = Candidate;
    }
    if (Index < 0)
        Index = Workbook->AddFont(F.FontName, F.Size, F.Style, F.Color, F.Position);
    return Index;
}

namespace {

/// A window of the shared texts whose room passed this (16 MiB) gives it back once read.
constexpr size_t LargeWindowRoom = size_t{16} << 20;

bool IsPartXmlSpace(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

/// A name without the "x:" prefix the main namespace is often written with.
std::string_view PartLocalName(std::string_view AName) {
    if (AName.size() > 2 && AName[0] == 'x' && AName[1] == ':')
        AName.remove_prefix(2);
    return AName;
}

/// The first "&" or CR (npos when none): what a text needs decoded for.
size_t FindPartAmpOrCr(std::string_view AText) {
    for (size_t I = 0; I < AText.size(); ++I)
        if (AText[I] == '&' || AText[I] == '\r')
            return I;
    return std::string_view::npos;
}

/// Whether the raw attribute text of a start tag is plainly well formed: names, "=", quoted
/// values without "<". Anything less plain is left to the tree, which judges it.
bool PlainAttributes(std::string_view AText) {
    size_t I = 0;
    for (;;) {
        while (I < AText.size() && IsPartXmlSpace(AText[I]))
            ++I;
        if (I == AText.size())
            return true;
        const size_t NameStart = I;
        while (I < AText.size() && AText[I] != '=' && !IsPartXmlSpace(AText[I]) &&
               AText[I] != '"' && AText[I] != '\'' && AText[I] != '<' && AText[I] != '>' &&
               AText[I] != '/')
            ++I;
        if (I == NameStart)
            return false;
        while (I < AText.size() && IsPartXmlSpace(AText[I]))
            ++I;
        if (I == AText.size() || AText[I] != '=')
            return false;
        ++I;
        while (I < AText.size() && IsPartXmlSpace(AText[I]))
            ++I;
        if (I == AText.size() || (AText[I] != '"' && AText[I] != '\''))
            return false;
        const char Quote = AText[I++];
        while (I < AText.size() && AText[I] != Quote && AText[I] != '<')
            ++I;
        if (I == AText.size() || AText[I] != Quote)
            return false;
        ++I;
        // Attributes are apart from each other.
        if (I < AText.size() && !IsPartXmlSpace(AText[I]))
            return false;
    }
}

/// Whether the part starts as a UTF-8 document: a start tag first (after a byte order mark, if
/// any) and, in its XML declaration, no other encoding. Any other the document reader converts.
bool StartsAsUtf8(std::string_view AHead) {
    if (AHead.substr(0, 3) == "\xEF\xBB\xBF")
        AHead.remove_prefix(3);
    if (AHead.empty() || AHead.front() != '<')
        return false;
    if (AHead.substr(0, 5) != "<?xml")
        return true;
    const size_t End = AHead.find("?>");
    if (End == std::string_view::npos)
        return false;
    const std::string_view Declaration = AHead.substr(0, End);
    const size_t At = Declaration.find("encoding");
    if (At == std::string_view::npos)
        return true;
    std::string_view Rest = Declaration.substr(At + 8);
    while (!Rest.empty() && (IsPartXmlSpace(Rest.front()) || Rest.front() == '='))
        Rest.remove_prefix(1);
    if (Rest.empty() || (Rest.front() != '"' && Rest.front() != '\''))
        return false;
    const size_t Close = Rest.find(Rest.front(), 1);
    if (Close == std::string_view::npos)
        return false;
    const std::string_view Name = Rest.substr(1, Close - 1);
    return SameAsciiText(Name, "utf-8") || SameAsciiText(Name, "utf8");
}

/// An attribute's raw text as a tree reads it: line ends and tabs become spaces, references are
/// decoded (a character reference keeps its character).
std::string_view RelationshipAttrText(std::string_view ARaw, std::string& AScratch) {
    bool Plain = true;
    for (const char C : ARaw)
        Plain = Plain && C != '&' && C != '\r' && C != '\n' && C != '\t';
    if (Plain)
        return ARaw;
    std::string Blanked;
    for (size_t I = 0; I < ARaw.size(); ++I) {
        const char C = ARaw[I];
        if (C == '\r' && I + 1 < ARaw.size() && ARaw[I + 1] == '\n')
            continue;
        Blanked += C == '\r' || C == '\n' || C == '\t' ? ' ' : C;
    }
    AScratch.clear();
    AppendDecoded(AScratch, Blanked);
    return AScratch;
}

} // namespace

std::string TsSpreadOOXMLReader::ReadSheetRelationships(const ZipEntryInfo& AEntry,
                                                        const std::string& AFolder,
                                                        TsWorksheet* AWorksheet) {
    // Only the comments' target and the targets of the sheet's own hyperlinks are used: each
    // entry is looked at as it is unpacked and none is kept, so that a part of a great many
    // entries costs what the sheet's hyperlinks cost (a tree of it took ~800 bytes an entry).
    const std::string CommentsType = std::string(RelTypePrefix) + "/comments";
    const std::string HyperlinkType = std::string(RelTypePrefix) + "/hyperlink";
    // The sheet's hyperlinks by their relationship id (the first of an id).
    std::unordered_map<std::string_view, THyperlinkListData*> ById;
    for (THyperlinkListData& D : FHyperlinkList)
        if (D.Worksheet == AWorksheet)
            ById.emplace(D.ID, &D);
    std::string CommentsPart;
    bool CommentsFound = false;
    uint64_t Seen = 0;
    const auto Take = [&](std::string_view AName, std::string_view AType, std::string_view AId,
                          std::string_view ATarget, std::string_view AMode) {
        if (++Seen % 4096 == 0)
            ThrowIfStopRequested("Reading the relationships of a sheet");
        const std::string_view Local =
            AName.size() > 2 && AName.substr(0, 2) == "x:" ? AName.substr(2) : AName;
        if (!CommentsFound && Local == "Relationship" && AType == CommentsType) {
            CommentsFound = true;
            CommentsPart = ResolvePartTarget(AFolder, ATarget);
        }
        if (AName != "Relationship" || AType != HyperlinkType || AId.empty())
            return;
        const auto Found = ById.find(AId);
        if (Found == ById.end())
            return;
        THyperlinkListData* D = Found->second;
        if (!ATarget.empty())
            D->Target = ATarget;
        // A target inside the package is no address a cell's link could open; the place in the
        // workbook the link gives (its location) stays.
        if (AMode != "External")
            D->Target.clear();
    };

    ZipEntryStream Stream(FZip, AEntry);
    TXmlFeed Feed;
    Feed.Stream = &Stream;
    Feed.PieceSize = UnpackPieceBytes;
    Feed.End = false;
    if (RowSink && RowSink->OnUnpacked)
        Feed.Progress = [this, &AEntry](uint64_t AUnpacked) {
            RowSink->OnUnpacked(AEntry, AUnpacked);
        };
    // The declaration is looked at whole, however small the pieces.
    while (Feed.Buf.size() < 1024 && Feed.More(0)) {
    }
    if (!StartsAsUtf8(Feed.Buf)) {
        // Another encoding: the part is read as one tree, bounded as a part read whole.
        auto Doc = ReadPart(FPartName, PartRead("xl/worksheets/_rels/sheet1.xml.rels"));
        for (TXMLNode R = Doc->document_element().first_child(); R; R = R.next_sibling())
            if (R.type() == pugi::node_element)
                Take(R.name(), AttrView(R, "Type"), AttrView(R, "Id"), AttrView(R, "Target"),
                     AttrView(R, "TargetMode"));
        return CommentsPart;
    }
    TXmlScanner S(Feed.Buf, FPartName, Feed.Dropped, Feed.End);
    S.Source = FileWord();
    // The names of the elements open, the document element first; whether one was met, and ended.
    std::vector<std::string> Open;
    bool HasRoot = false, RootClosed = false;
    std::string TypeText, IdText, TargetText, ModeText;
    for (;;) {
        const TXmlScanner::TKind Kind = S.Next();
        switch (Kind) {
        case TXmlScanner::tkNeedMore:
            // What was scanned leaves the window; a comment or instruction open goes on unheld.
            Feed.More(S.Position());
            S.Reset(Feed.Buf, Feed.Dropped, Feed.End);
            break;
        case TXmlScanner::tkEof:
            if (!HasRoot)
                S.Fail("the part has no document element");
            if (!Open.empty())
                S.Fail("the document element is not closed");
            return CommentsPart;
        case TXmlScanner::tkStart:
            HasRoot = true;
            // The entries are the children of the document element (a tree reads the first).
            if (Open.size() == 1 && !RootClosed) {
                std::string_view Type, Id, Target, Mode, Rest = S.Attrs, Name, Raw;
                while (S.NextAttribute(Rest, Name, Raw))
                    if (Name == "Type")
                        Type = RelationshipAttrText(Raw, TypeText);
                    else if (Name == "Id")
                        Id = RelationshipAttrText(Raw, IdText);
                    else if (Name == "Target")
                        Target = RelationshipAttrText(Raw, TargetText);
                    else if (Name == "TargetMode")
                        Mode = RelationshipAttrText(Raw, ModeText);
                Take(S.Name, Type, Id, Target, Mode);
            }
            if (!S.SelfClosing)
                Open.emplace_back(S.Name);
            break;
        case TXmlScanner::tkEnd:
            if (Open.empty() || Open.back() != S.Name)
                S.Fail("an end tag does not match its start tag");
            Open.pop_back();
            RootClosed = RootClosed || Open.empty();
            break;
        case TXmlScanner::tkText:
        case TXmlScanner::tkCData:
            break;
        }
    }
}

void TsSpreadOOXMLReader::SharedStringsPastCeiling(const ZipEntryInfo& AEntry) const {
    throw ESpreadsheetLimitError(FileWord() + ": its shared texts (" + FPartName + ", " +
                                 std::to_string(AEntry.UncompressedSize >> 20) +
                                 " MB unpacked) need more memory than the ceiling of " +
                                 std::to_string(FMemoryLimit >> 20) +
                                 " MB (setting SpreadsheetMemoryLimitMB in conf.ini); the read "
                                 "stopped.");
}

void TsSpreadOOXMLReader::CheckListEntries(const TsListBound& ABound, std::string_view AList,
                                           uint64_t AEntries) const {
    if (AEntries % 4096 == 0)
        ThrowIfStopRequested("Reading the lists of the workbook");
    const uint64_t Most = ABound.Most(FPackageBytes);
    if (AEntries > Most) [[unlikely]]
        throw ESpreadsheetLimitError(
            FileWord() + ": its " + std::string(AList) + " (" + FPartName + ") list more than " +
            std::to_string(Most) + " entries, the most a workbook file of " +
            std::to_string(FPackageBytes) + " bytes may list (" +
            std::to_string(ABound.EntriesPerKiB) + " for each KiB of it, at least " +
            std::to_string(ABound.Least) + "); the read stopped there.");
}

void TsSpreadOOXMLReader::ReadSharedStringsPart(const ZipEntryInfo& AEntry) {
    ZipEntryStream Stream(FZip, AEntry);
    TXmlFeed Feed;
    Feed.Stream = &Stream;
    Feed.PieceSize = UnpackPieceBytes;
    Feed.End = false;
    // The declaration is looked at whole, however small the pieces.
    while (Feed.Buf.size() < 1024 && Feed.More(0)) {
    }
    if (!StartsAsUtf8(Feed.Buf)) {
        // Another encoding: the part is read as one document tree, which takes up to about
        // twelve times its size for short texts.
        if (AEntry.UncompressedSize > FMemoryLimit / SharedTreeFactor)
            SharedStringsPastCeiling(AEntry);
        while (Feed.More(0)) {
        }
        std::unique_ptr<TXMLDocument> Doc = ReadXMLBytesToDOM(std::move(Feed.Buf), FPartName);
        ReadSharedStrings(Doc->document_element().first_child());
        FSharedStrings.Trim();
        return;
    }
    if (AEntry.UncompressedSize > FMemoryLimit / SharedTableTenths * 10)
        SharedStringsPastCeiling(AEntry);
    // A large part is unpacked on a second thread while its texts are read.
    std::optional<TReadAhead> Ahead;
    if (AEntry.UncompressedSize > 4 * UnpackPieceBytes) {
        try {
            Ahead.emplace(Stream, 4, UnpackPieceBytes);
            Feed.Ahead = &*Ahead;
        } catch (const std::system_error&) {
            // No thread to be had: the part is unpacked as it is read.
        }
    }
    // The texts between the start tag of the document element and its end tag are read a piece
    // at a time, each piece cut after a child element and parsed where it lies in the window as
    // a fragment of the element's children: a few hundred kilobytes make a tree of a few
    // megabytes, and a huge text is read without a copy of it. A text of one plain run, nearly
    // every text of a large part, is taken in place as it is scanned, without a tree: the part is
    // then read at the speed of its unpacking. Anything else inside a text (runs, phonetic hints,
    // comments, CDATA, tags that do not match) leaves the text to the tree, which reads it as
    // before.
    TXmlScanner S(Feed.Buf, FPartName, Feed.Dropped, Feed.End);
    S.Source = FileWord();
    bool HasRoot = false;
    size_t PieceStart = 0;
    int64_t Depth = 0;
    bool RootClosed = false;
    // Whether the piece holds an element for the tree (only blanks and comments else).
    bool NeedsTree = false;
    // The text element read in place: inside it, inside its "t", and where the raw text of its
    // last "t" lies in Feed.Buf (one run of text tokens, nothing skipped between them).
    bool InPlain = false, InRun = false;
    std::string PlainName, RunName, Decoded;
    size_t RunBegin = 0, RunEnd = 0;
    const auto ReadPiece = [&](size_t AEnd, bool ALast) {
        // The last piece ends before the document element's end tag.
        const size_t PieceEnd = ALast ? Feed.Buf.rfind('<', AEnd - 1) : AEnd;
        {
            std::unique_ptr<TXMLDocument> Tree = ReadXMLFragmentInPlace(
                Feed.Buf.data() + PieceStart, PieceEnd - PieceStart, FPartName);
            ReadSharedStrings(Tree->first_child());
        }
        if (FSharedStrings.Bytes() > FMemoryLimit)
            SharedStringsPastCeiling(AEntry);
        // What was read leaves the window; the room a huge text took goes with it.
        Feed.Buf.erase(0, AEnd);
        if (Feed.Buf.capacity() > LargeWindowRoom && Feed.Buf.size() < Feed.Buf.capacity() / 4)
            Feed.Buf.shrink_to_fit();
        Feed.Dropped += AEnd;
        PieceStart = 0;
        NeedsTree = false;
        S.Reset(Feed.Buf, Feed.Dropped, Feed.End);
    };
    const auto LeaveToTree = [&] {
        InPlain = InRun = false;
        NeedsTree = true;
    };
    const auto AddPlain = [&] {
        std::string_view Raw(Feed.Buf.data() + RunBegin, RunEnd - RunBegin);
        // The tree stops at a zero byte anywhere (a text, a comment, a tag), and reads character
        // references by rules of its own: such a text is left to it.
        if (std::memchr(Feed.Buf.data() + PieceStart, '\0', S.Position() - PieceStart) ||
            Raw.find("&#") != std::string_view::npos)
            return false;
        if (FindPartAmpOrCr(Raw) != std::string_view::npos ||
            Raw.find("_x") != std::string_view::npos) {
            Decoded.clear();
            AppendDecoded(Decoded, Raw);
            DecodeXString(Decoded);
            Raw = Decoded;
        }
        FSharedStrings.Add(Raw);
        CheckListEntries(SharedTextsBound, "shared texts", FSharedStrings.Count());
        if (FSharedStrings.Bytes() > FMemoryLimit)
            SharedStringsPastCeiling(AEntry);
        // What was read leaves the window once there is enough of it to be worth a move.
        PieceStart = S.Position();
        if (PieceStart >= SharedStringsPieceBytes) {
            Feed.Buf.erase(0, PieceStart);
            Feed.Dropped += PieceStart;
            PieceStart = 0;
            S.Reset(Feed.Buf, Feed.Dropped, Feed.End);
        }
        return true;
    };
    // A comment or instruction among the texts is not kept.
    TPassedCut CutPassed;
    while (!RootClosed) {
        const TXmlScanner::TKind Kind = S.Next();
        if (InPlain) {
            switch (Kind) {
            case TXmlScanner::tkStart:
                if (!InRun && PartLocalName(S.Name) == "t" && PlainAttributes(S.Attrs)) {
                    RunBegin = RunEnd = S.Position();
                    if (!S.SelfClosing) {
                        InRun = true;
                        RunName.assign(S.Name);
                        ++Depth;
                    }
                    continue;
                }
                LeaveToTree();
                break;
            case TXmlScanner::tkText:
                if (!InRun)
                    continue;
                if (S.Position() - S.Text.size() == RunEnd) {
                    RunEnd = S.Position();
                    continue;
                }
                LeaveToTree();
                break;
            case TXmlScanner::tkCData:
                if (!InRun)
                    continue;
                LeaveToTree();
                break;
            case TXmlScanner::tkEnd:
                if (InRun && S.Name == RunName) {
                    InRun = false;
                    --Depth;
                    continue;
                }
                if (!InRun && S.Name == PlainName) {
                    InPlain = false;
                    --Depth;
                    if (AddPlain())
                        continue;
                    NeedsTree = true;
                    break;
                }
                LeaveToTree();
                break;
            case TXmlScanner::tkNeedMore:
            case TXmlScanner::tkEof:
                break;
            }
            // An end tag already counted above is the text's own, read by the tree now.
            if (Kind == TXmlScanner::tkEnd && !InPlain && NeedsTree && Depth == 1) {
                if (S.Position() - PieceStart >= SharedStringsPieceBytes)
                    ReadPiece(S.Position(), /*ALast=*/false);
                continue;
            }
        }
        switch (Kind) {
        case TXmlScanner::tkNeedMore:
            CutPassed(S, Feed.Buf);
            // The window holds the entry in work whole: one that takes more than a cell's text
            // may have is refused before the window grows past that.
            if (Feed.Buf.size() - PieceStart + UnpackPieceBytes >
                MaxCellTextBytes + SharedStringsPieceBytes) [[unlikely]]
                throw ESpreadsheetLimitError(
                    FileWord() + ": shared text " + std::to_string(FSharedStrings.Count()) + " (" +
                    FPartName + ") takes more than " + std::to_string(MaxCellTextBytes) +
                    " bytes, the most a cell's value read may have; the read stopped there.");
            Feed.More(0);
            S.Continue(Feed.Buf, Feed.End);
            break;
        case TXmlScanner::tkEof:
            S.Fail(!HasRoot ? "the part has no document element"
                            : "the document element is not closed");
        case TXmlScanner::tkStart:
            if (!HasRoot) {
                HasRoot = true;
                if (S.SelfClosing) {
                    RootClosed = true;
                    break;
                }
                Depth = 1;
                PieceStart = S.Position();
                break;
            }
            if (Depth == 1 && !NeedsTree && SharedTextsInPlace && PartLocalName(S.Name) == "si" &&
                PlainAttributes(S.Attrs)) {
                RunBegin = RunEnd = 0;
                if (S.SelfClosing) {
                    if (!AddPlain())
                        NeedsTree = true;
                    break;
                }
                InPlain = true;
                PlainName.assign(S.Name);
                ++Depth;
                break;
            }
            NeedsTree = true;
            if (!S.SelfClosing)
                ++Depth;
            else if (Depth == 1 && S.Position() - PieceStart >= SharedStringsPieceBytes)
                ReadPiece(S.Position(), /*ALast=*/false);
            break;
        case TXmlScanner::tkEnd:
            if (!HasRoot)
                S.Fail("an end tag comes before the document element");
            if (--Depth == 0) {
                RootClosed = true;
                ReadPiece(S.Position(), /*ALast=*/true);
            } else if (Depth == 1 && S.Position() - PieceStart >= SharedStringsPieceBytes) {
                ReadPiece(S.Position(), /*ALast=*/false);
            }
            break;
        case TXmlScanner::tkText:
        case TXmlScanner::tkCData:
            break;
        }
    }
    // The rest of the part is unpacked for its checksum; nothing after the document element is
    // read.
    while (Feed.More(Feed.Buf.size())) {
    }
    FSharedStrings.Trim();
}

void TsSpreadOOXMLReader::ReadSharedStrings(TXMLNode ANode) {
    for (TXMLNode Si = ANode; Si; Si = Si.next_sibling()) {
        if (Si.type() != pugi::node_element || !IsNamed(Si, "si"))
            continue;
        TsSharedString Entry;
        // A plain text goes into the table as the tree holds it: a huge one is not copied first.
        std::string_view Plain;
        bool IsPlain = false;
        for (TXMLNode C = Si.first_child(); C; C = C.next_sibling()) {
            if (IsNamed(C, "t")) {
                const TXMLNode Child = C.first_child();
                const std::string_view Text =
                    Child && Child.type() == pugi::node_pcdata ? Child.value() : "";
                IsPlain = Text.find("_x") == std::string_view::npos;
                if (IsPlain) {
                    Plain = Text;
                } else {
                    Entry.Text.assign(Text);
                    DecodeXString(Entry.Text);
                }
            } else if (IsNamed(C, "r")) {
                if (IsPlain) {
                    Entry.Text.assign(Plain);
                    IsPlain = false;
                }
                for (TXMLNode R = C.first_child(); R; R = R.next_sibling()) {
                    if (IsNamed(R, "t")) {
                        std::string Run = GetNodeTextValue(R);
                        DecodeXString(Run);
                        Entry.Text += Run;
                    } else if (IsNamed(R, "rPr")) {
                        const int32_t ReaderFont = ReadFont(R);
                        TsRichTextParam Run;
                        Run.FirstIndex = static_cast<int32_t>(Utf8CharCount(Entry.Text)) + 1;
                        Run.FontIndex = WorkbookFontOf(ReaderFont);
                        Run.HyperlinkIndex = -1;
                        Entry.RichText.push_back(Run);
                    }
                }
            }
        }
        FSharedStrings.Add(IsPlain ? Plain : std::string_view(Entry.Text), Entry.RichText);
        CheckListEntries(SharedTextsBound, "shared texts", FSharedStrings.Count());
    }
}

void TsSpreadOOXMLReader::ReadComments(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    size_t Seen = 0;
    for (TXMLNode C = ANode.first_child(); C; C = C.next_sibling()) {
        if (++Seen % 4096 == 0)
            ThrowIfStopRequested("Reading the comments of a sheet");
        if (C.type() != pugi::node_element)
            continue;
        const std::string Ref = GetNodeAttributeValue(C, "ref");
        if (Ref.empty())
            continue;
        std::string Text;
        for (TXMLNode T = C.first_child(); T; T = T.next_sibling())
            for (TXMLNode P = T.first_child(); P; P = P.next_sibling()) {
                if (P.type() != pugi::node_element)
                    continue;
                if (IsNamed(P, "t")) {
                    Text += GetNodeTextValue(P);
                } else {
                    for (TXMLNode Q = P.first_child(); Q; Q = Q.next_sibling())
                        if (IsNamed(Q, "t"))
                            Text += GetNodeTextValue(Q);
                }
            }
        uint32_t Row = 0, Col = 0;
        if (Text.empty() || !ParseCellString(Ref, Row, Col))
            continue;
        AWorksheet->WriteComment(Row, Col, LfToCrLf(Text));
    }
}

void TsSpreadOOXMLReader::ReadDefinedNames(TXMLNode ANode) {
    if (!ANode)
        return;
    for (TXMLNode N = ANode.first_child(); N; N = N.next_sibling()) {
        if (N.type() != pugi::node_element || !IsNamed(N, "definedName"))
            continue;
        TsWorksheet* Sheet = nullptr;
        bool Stray = false;
        if (const char* Local = AttrOrNull(N, "localSheetId")) {
            const auto Id = TryInt(Local);
            if (!Id) {
                Workbook->AddErrorMsg("Invalid localSheetID in \"definedName\" node");
                continue;
            }
            Sheet = Workbook->GetWorksheetByIndex(static_cast<int32_t>(*Id));
            Stray = !Sheet;
        }
        const std::string_view Name = AttrView(N, "name");
        const std::string Text = GetNodeTextValue(N);
        if (Name == "_xlnm.Print_Area") {
            if (!Sheet) {
                Workbook->AddErrorMsg(
                    "No localSheetID found for defined name \"_xlnm.Print_Area\"");
                continue;
            }
            for (std::string Piece : SplitByDelimiter(Text, ',')) {
                std::erase(Piece, '\'');
                const size_t Colon = Piece.find(':');
                if (Colon == std::string::npos) {
                    Workbook->AddErrorMsg("invalid cell range reference in \"definedName\" node");
                    break;
                }
                std::string SheetName;
                uint32_t R1 = 0, C1 = 0, R2 = 0, C2 = 0;
                (void)ParseSheetCellString(Piece.substr(0, Colon), SheetName, R1, C1);
                (void)ParseSheetCellString(Piece.substr(Colon + 1), SheetName, R2, C2);
                Sheet->PageLayout.AddPrintRange(R1, C1, R2, C2);
            }
        } else if (Name == "_xlnm.Print_Titles") {
            if (!Sheet) {
                Workbook->AddErrorMsg(
                    "No localSheetID found for defined name \"_xlnm.Print_Titles\"");
                continue;
            }
            for (std::string Piece : SplitByDelimiter(Text, ',')) {
                std::erase(Piece, '\'');
                if (const size_t Bang = Piece.find('!'); Bang != std::string::npos)
                    Piece.erase(0, Bang + 1);
                const size_t Colon = Piece.find(':');
                const std::string Left = Piece.substr(0, Colon);
                const std::string Right =
                    Colon == std::string::npos ? std::string() : Piece.substr(Colon + 1);
                uint32_t C1 = 0, C2 = 0, R1 = 0, R2 = 0;
                const int64_t Col1 = ParseCellColString(Left, C1) ? int64_t(C1) : -1;
                const int64_t Col2 = ParseCellColString(Right, C2) ? int64_t(C2) : -1;
                const int64_t Row1 = ParseCellRowString(Left, R1) ? int64_t(R1) : -1;
                const int64_t Row2 = ParseCellRowString(Right, R2) ? int64_t(R2) : -1;
                if (Row1 != -1)
                    Sheet->PageLayout.SetRepeatedRows(static_cast<uint32_t>(Row1),
                                                      static_cast<uint32_t>(Row2));
                if (Col1 != -1)
                    Sheet->PageLayout.SetRepeatedCols(static_cast<uint32_t>(Col1),
                                                      static_cast<uint32_t>(Col2));
            }
        } else if (Sheet) {
            // A name local to a sheet that holds a text goes back with the sheet when written.
            if (std::optional<std::string> Value = TextOfFormulaLiteral(Text))
                Sheet->TextNames.push_back({std::string(Name), std::move(*Value)});
        } else if (Stray) {
            if (std::optional<std::string> Value = TextOfFormulaLiteral(Text))
                Workbook->StrayTextNames.push_back({std::string(Name), std::move(*Value)});
        }
    }
}
