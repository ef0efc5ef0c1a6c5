// An Excel 2007+ XML workbook of plain number and text cells written as the rows come.
#include "spreadsheet/xlsx/XlsxWriterStream.h"

#include "platform/base/Error.h"
#include "platform/base/MappedFile.h"
#include "platform/text/Paths.h"
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XlsxReaderInternal.h"
#include "spreadsheet/xlsx/XmlParts.h"
#include "spreadsheet/xlsx/XlsxWriterInternal.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace xlsxwriter::detail;

namespace {

// Pieces of about this size stay in the cache while they are deflated.
constexpr size_t PieceBytes = 256 * 1024;
// Counted in code points by CodePoints, not in bytes, so a name of 31 accented letters passes.
// Save checks it, and checks the names of the new sheets alone.
constexpr size_t SheetNameChars = 31;
// The fastest level: the parts are large and deflating must keep up with the rows.
constexpr int CompressionLevel = 1;

bool IsStreamXmlSpace(char C) {
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// Every byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character. For "é", stored
// as C3 A9, C3 masks to C0 and counts, A9 masks to 80 and does not, so the result is 1.
size_t CodePoints(const std::string& AText) {
    size_t Count = 0;
    for (const char C : AText)
        if ((static_cast<unsigned char>(C) & 0xC0) != 0x80)
            ++Count;
    return Count;
}

// The index is zero-based and the part number one-based: 0 gives "xl/worksheets/sheet1.xml".
std::string SheetPartName(size_t AIndex) {
    return "xl/worksheets/sheet" + std::to_string(AIndex + 1) + ".xml";
}

constexpr std::string_view RelTypeCalcChain =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";

// AWhy continues the sentence and comes without a full stop. Being noreturn, the call can end a
// failed check without a return after it.
[[noreturn]] void CannotAddTo(const std::string& AFile, const std::string& AWhy) {
    throw EKestrova("The workbook " + AFile + " cannot be added to sheet by sheet: " + AWhy + ".");
}

/// The folder of a part ("xl/" for "xl/workbook.xml").
std::string PartFolder(const std::string& APart) {
    // The slash stays in the result, so a folder and a file name join by plain concatenation. A
    // part at the root of the package gives an empty folder.
    const size_t Slash = APart.rfind('/');
    return Slash == std::string::npos ? std::string() : APart.substr(0, Slash + 1);
}

/// The relationships part of a part ("xl/_rels/workbook.xml.rels").
std::string RelsPartOf(const std::string& APart) {
    return PartFolder(APart) + "_rels/" + APart.substr(PartFolder(APart).size()) + ".rels";
}

/// The relationship id of a sheet element: its attribute "id" of the relationships' namespace,
/// whatever the prefix bound to it on the element or above.
std::string SheetRelId(pugi::xml_node ASheet) {
    // An attribute without a prefix, such as sheetId or name, is passed over. For r:id the walk
    // goes from the sheet up through its parents looking for xmlns:r, which is usually declared on
    // the workbook element. An empty result means that the sheet names no relationship.
    for (pugi::xml_attribute Attr : ASheet.attributes()) {
        const std::string_view Name = Attr.name();
        const size_t Colon = Name.find(':');
        if (Colon == std::string_view::npos || Name.substr(Colon + 1) != "id")
            continue;
        const std::string Binding = "xmlns:" + std::string(Name.substr(0, Colon));
        for (pugi::xml_node Node = ASheet; Node; Node = Node.parent())
            if (pugi::xml_attribute Bound = Node.attribute(Binding.c_str()))
                if (std::string_view(Bound.value()) == NsRelationships)
                    return Attr.value();
    }
    return "";
}

// Raw format adds no indentation or line breaks, so a part that is parsed and written back gains
// no white space between its elements.
std::string XmlText(const pugi::xml_document& ADoc) {
    std::ostringstream Out;
    ADoc.save(Out, "", pugi::format_raw);
    return Out.str();
}

/// Parses a part of the existing package, or says why it cannot be added to.
void ParsePart(pugi::xml_document& ADoc, const std::string& ABytes, const std::string& AFile,
               const std::string& APart) {
    // load_buffer works on a copy of its own, so callers may reuse ABytes for the next part while
    // the document is still in use. The declaration is parsed as a node so that XmlText can write
    // it back.
    if (!ADoc.load_buffer(ABytes.data(), ABytes.size(),
                          pugi::parse_default | pugi::parse_declaration))
        CannotAddTo(AFile, "its part " + APart + " is not well-formed XML");
}

} // namespace

// FExisting stays empty here, which is how Save knows that it must write a whole new package. The
// zip writer works on the stream of FFile, so the file has to be made first.
TsOOXMLStreamWriter::TsOOXMLStreamWriter(const std::string& AFileName)
    : FFile(std::make_unique<TsFileSave>(AFileName)) {
    ZipWriterOptions Options;
    Options.CompressionLevel = CompressionLevel;
    FZip = std::make_unique<ZipWriter>(FFile->Stream(), Options);
}

// Reads from the existing workbook what the sheet queries and Save will need, then closes it. The
// output file is made only after the existing workbook has passed the checks, so a refused
// workbook throws before FFile exists.
TsOOXMLStreamWriter::TsOOXMLStreamWriter(const std::string& AFileName,
                                         const std::string& AExisting) {
    OpenExisting(AExisting);
    std::string Bytes;
    if (!FOld->Extract("_rels/.rels", Bytes))
        CannotAddTo(AExisting, "it has no package relationships");
    pugi::xml_document Root;
    ParsePart(Root, Bytes, AExisting, "_rels/.rels");
    // Targets in the root relationships are resolved against the root of the package, hence the
    // empty folder. Without a break, the last relationship of this type wins if there are several.
    for (pugi::xml_node Rel : Root.document_element().children("Relationship"))
        if (std::string_view(Rel.attribute("Type").value()) == RelTypeOfficeDocument)
            FWorkbookPart = xlsxread::ResolvePartTarget("", Rel.attribute("Target").value());
    if (FWorkbookPart.empty() || !FOld->HasEntry(FWorkbookPart))
        CannotAddTo(AExisting, "it has no workbook part");
    FWorkbookRels = RelsPartOf(FWorkbookPart);
    pugi::xml_document Book;
    FOld->Extract(FWorkbookPart, Bytes);
    ParsePart(Book, Bytes, AExisting, FWorkbookPart);
    const pugi::xml_node Top = Book.document_element();
    // The sheets written here are of the transitional kind: a strict workbook is left to the model.
    if (std::string_view(Top.name()) != "workbook" ||
        std::string_view(Top.attribute("xmlns").value()) != NsSpreadsheetML)
        CannotAddTo(AExisting, "its workbook part is not of the usual kind");
    pugi::xml_document Rels;
    if (!FOld->Extract(FWorkbookRels, Bytes))
        CannotAddTo(AExisting, "its workbook part has no relationships");
    ParsePart(Rels, Bytes, AExisting, FWorkbookRels);
    for (pugi::xml_node Sheet : Top.child("sheets").children("sheet")) {
        // Part is filled in below, once the relationship is found. The order of the values follows
        // the declaration of TOldSheet.
        TOldSheet Old{Sheet.attribute("name").value(), SheetRelId(Sheet), "", false};
        const pugi::xml_node Rel = Rels.document_element().find_child_by_attribute(
            "Relationship", "Id", Old.RelId.c_str());
        // A sheet without a name or a relationship stops the whole opening: it could be neither
        // asked for by name nor matched to its part at Save.
        if (Old.Name.empty() || !Rel)
            CannotAddTo(AExisting, "its sheet \"" + Old.Name + "\" has no part");
        // Names are held decoded, because RemoveSheet and ExistingTextNames compare them with the
        // plain names of the caller.
        DecodeXString(Old.Name, TXStringEscapes::All);
        // A relative target counts from the folder of the workbook part: "worksheets/sheet1.xml"
        // beside "xl/workbook.xml" becomes "xl/worksheets/sheet1.xml".
        Old.Part =
            xlsxread::ResolvePartTarget(PartFolder(FWorkbookPart), Rel.attribute("Target").value());
        FOldSheets.push_back(std::move(Old));
    }
    // Of the defined names, those local to a sheet whose formula is a plain text literal are
    // remembered. The others are passed over here and stay in the workbook part, which Save edits
    // in place.
    for (pugi::xml_node Name : Top.child("definedNames").children("definedName")) {
        const pugi::xml_attribute Local = Name.attribute("localSheetId");
        if (!Local)
            continue;
        std::optional<std::string> Text = TextOfFormulaLiteral(Name.text().get());
        if (!Text)
            continue;
        // localSheetId is the zero-based position in the sheet list, so it equals the index in
        // FOldSheets. With two sheets, 0 and 1 find their sheet, while 2 goes to the stray names
        // instead of reading past the end.
        if (Local.as_uint() >= FOldSheets.size())
            FStrayTextNames.emplace_back(Name.attribute("name").value(), std::move(*Text));
        else
            FOldSheets[Local.as_uint()].TextNames.emplace_back(Name.attribute("name").value(),
                                                               std::move(*Text));
    }
    // The entry names outlive the reader, since NextSheetPart needs them while the existing
    // workbook is closed.
    for (const ZipEntryInfo& Entry : FOld->Entries())
        FOldEntries.push_back(Entry.Name);
    // Mapped again at Save: meanwhile the address space is the sheets' reads' and the rows'.
    FExisting = AExisting;
    // The reader was opened on the bytes of the mapping, so it goes first and the mapping after
    // it.
    FOld.reset();
    FOldFile.reset();
    FFile = std::make_unique<TsFileSave>(AFileName);
    ZipWriterOptions Options;
    Options.CompressionLevel = CompressionLevel;
    FZip = std::make_unique<ZipWriter>(FFile->Stream(), Options);
}

// Called by the constructor and again by SaveIntoExisting. FOld reads from the bytes FOldFile
// maps, so both are kept as members and let go together.
void TsOOXMLStreamWriter::OpenExisting(const std::string& AExisting) {
    FOldFile = std::make_unique<TMappedFile>(AExisting);
    FOld = std::make_unique<ZipReader>(AExisting);
    FOld->Open(FOldFile->Bytes());
}

TsOOXMLStreamWriter::~TsOOXMLStreamWriter() = default;

std::vector<std::string> TsOOXMLStreamWriter::ExistingSheetNames() const {
    std::vector<std::string> Names;
    for (const TOldSheet& Sheet : FOldSheets)
        if (!Sheet.Removed)
            Names.push_back(Sheet.Name);
    return Names;
}

// Only marks the sheet; SaveIntoExisting takes out its part and the entries that refer to it. An
// unknown name is ignored. Once marked, the sheet is no longer listed, and its text names are no
// longer returned.
void TsOOXMLStreamWriter::RemoveSheet(const std::string& AName) {
    for (TOldSheet& Sheet : FOldSheets)
        if (!Sheet.Removed && Sheet.Name == AName) {
            Sheet.Removed = true;
            return;
        }
}

// The result is empty both for a sheet without text names and for an unknown or removed one.
std::vector<TsOOXMLStreamWriter::TTextName>
TsOOXMLStreamWriter::ExistingTextNames(const std::string& ASheet) const {
    for (const TOldSheet& Sheet : FOldSheets)
        if (!Sheet.Removed && Sheet.Name == ASheet)
            return Sheet.TextNames;
    return {};
}

// The name belongs to the sheet started last, even when that sheet is already finished. Before the
// first StartSheet there is no sheet to hold it and the call does nothing.
void TsOOXMLStreamWriter::AddTextName(const std::string& AName, const std::string& AText) {
    if (!FSheetTextNames.empty())
        FSheetTextNames.back().emplace_back(AName, AText);
}

// In these pairs the first string is the name of a sheet and the second its text, unlike
// AddTextName, where the first is the defined name. They take effect in SaveIntoExisting, and an
// empty AName turns the restating off.
void TsOOXMLStreamWriter::RestateExistingTextNames(const std::string& AName,
                                                   std::vector<TTextName> ATexts) {
    FRestatedName = AName;
    FRestatedTexts = std::move(ATexts);
}

/// A definedName element local to the sheet at that place, holding the text.
static std::string TextNameElement(const TsOOXMLStreamWriter::TTextName& AName, size_t APlace) {
    // Two layers, in this order: the text becomes a formula literal first, and that literal is
    // then escaped for XML. The other way round, the formula quoting would work on XML entities.
    return "<definedName name=\"" + Escaped(AName.first) + "\" localSheetId=\"" +
           std::to_string(APlace) + "\">" + Escaped(FormulaTextLiteral(AName.second)) +
           "</definedName>";
}

std::string TsOOXMLStreamWriter::NextSheetPart() const {
    for (size_t Number = FSheetParts.size();; ++Number) {
        std::string Part = SheetPartName(Number);
        if (std::find(FOldEntries.begin(), FOldEntries.end(), Part) == FOldEntries.end() &&
            std::find(FSheetParts.begin(), FSheetParts.end(), Part) == FSheetParts.end())
            return Part;
    }
}

/// The spool file, removed with it.
struct TsOOXMLStreamWriter::TSheetSpool {
    std::string Path;
    int Fd = -1;

    // The call returns the descriptor and fills Path, which the destructor needs to unlink the
    // file and FinishSheet needs to map it.
    TSheetSpool() { Fd = CreateTemporaryFile("kestrova-sheet-", Path); }
    ~TSheetSpool() {
        if (Fd >= 0)
            ::close(Fd);
        if (!Path.empty())
            ::unlink(Path.c_str());
    }
    // A copy would close the same descriptor and unlink the same file a second time.
    TSheetSpool(const TSheetSpool&) = delete;
    TSheetSpool& operator=(const TSheetSpool&) = delete;

    // A negative offset appends at the file position; any other writes at that place with pwrite,
    // which leaves the position alone. A short write is continued: if 4 of 10 bytes went out at
    // offset 0, the remaining 6 go to offset 4.
    void WriteAt(std::string_view Bytes, int64_t Offset) {
        while (!Bytes.empty()) {
            const ssize_t Done = Offset < 0 ? ::write(Fd, Bytes.data(), Bytes.size())
                                            : ::pwrite(Fd, Bytes.data(), Bytes.size(), Offset);
            // A signal before any byte was written is no failure, so the same bytes are tried
            // again.
            if (Done < 0 && errno == EINTR)
                continue;
            // Zero counts as failure as well, otherwise the loop could run forever without
            // progress.
            if (Done <= 0)
                throw EInOutError("Cannot write the temporary file " + Path + ". " +
                                  std::strerror(errno));
            Bytes.remove_prefix(static_cast<size_t>(Done));
            if (Offset >= 0)
                Offset += Done;
        }
    }
};

namespace {

/// The head of a sheet part up to its rows, with the extent; HeadRoom bytes once padded.
std::string SheetHead(const std::string& ARef) {
    // Ends right after the dimension element. The blanks added by StoredHead therefore fall
    // between two elements, before sheetData, where they have no meaning.
    return std::string(XmlHeader) + CRLF + "<worksheet xmlns=\"" + NsSpreadsheetML +
           "\" xmlns:r=\"" + NsRelationships + "\"><dimension ref=\"" + ARef + "\" />";
}

/// The longest extent: "XFD1048576:XFD1048576".
const size_t HeadRoom = SheetHead(std::string(21, 'X')).size();

/// The head as a deflate block of stored bytes that is not the last: the deflated rows follow it.
std::string StoredHead(std::string AHead) {
    // Padding makes the head as long for "A1" as for the longest extent, so the final head can
    // overwrite the first one without touching the rows behind it.
    AHead.resize(HeadRoom, ' ');
    // A stored block gives its length in 16 bits, so the head has to stay below 65536 bytes.
    const auto Size = static_cast<uint16_t>(AHead.size());
    // The block header is a zero byte (stored, not last), the length with the low byte first, and
    // its complement. A length of 300, 0x012C, gives 00 2C 01 D3 FE. FinishSheet counts on these
    // being exactly five bytes.
    std::string Block = {'\0', static_cast<char>(Size & 0xFF), static_cast<char>(Size >> 8),
                         static_cast<char>(~Size & 0xFF), static_cast<char>((~Size >> 8) & 0xFF)};
    return Block + AHead;
}

} // namespace

// One sheet is open at a time: the previous one is finished first, because its spool, deflater and
// row state are all replaced here. The new sheet stays open until the next StartSheet or Save.
void TsOOXMLStreamWriter::StartSheet(const std::string& AName) {
    FinishSheet();
    // FSheetParts, FSheetNames and FSheetTextNames grow together, one entry for each started
    // sheet, and the save methods read them by the same index.
    FSheetParts.push_back(NextSheetPart());
    FSheetNames.push_back(AName);
    // The rows are deflated into the spool after the room of the head, which is written once
    // the sheet's extent is known.
    FSpool = std::make_unique<TSheetSpool>();
    // "A1" only holds the place. Appending it leaves the file position just past the head, where
    // the deflated rows go on.
    FSpool->WriteAt(StoredHead(SheetHead("A1")), -1);
    FSheetDeflater = std::make_unique<ZipEntryDeflater>(FSheetParts.back(), CompressionLevel);
    // The sink holds a bare pointer to the spool, so the deflater must be gone before the spool
    // is.
    FSheetDeflater->SetSink(
        [Spool = FSpool.get()](std::string_view Bytes) { Spool->WriteAt(Bytes, -1); });
    // A set FDeflater is what marks a sheet as open, for BeginCell and FinishSheet alike.
    FDeflater = FSheetDeflater.get();
    FSheetTextNames.emplace_back();
    // Deflating takes about as long as rendering: beside it, it costs next to no time.
    if (std::thread::hardware_concurrency() > 1)
        FBackground = std::make_unique<ZipBackgroundDeflater>(*FDeflater);
    // -1 means that no row element is open, and the same value in FFirstRow that the sheet has no
    // cell yet.
    FOpenRow = -1;
    // This checksum covers the part from sheetData on. The head is not known yet, and its checksum
    // is combined with this one in FinishSheet.
    FRowsCrc = crc32(0L, Z_NULL, 0);
    FFirstRow = -1;
    FLastRow = FFirstCol = FLastCol = 0;
    FPiece = "<sheetData>";
}

// Opens the row when needed and leaves the start tag of the cell unclosed: the caller adds the
// attributes, the value and the end tag. Rows must come in ascending order, each in one run,
// because going back to an earlier row would open a second element for it and FLastRow takes the
// latest row, not the highest.
void TsOOXMLStreamWriter::BeginCell(uint32_t ARow, uint32_t ACol) {
    if (!FDeflater) [[unlikely]]
        throw EKestrova("A cell was written before any sheet was started.");
    if (static_cast<int64_t>(ARow) != FOpenRow) {
        if (FOpenRow >= 0)
            FPiece += "</row>";
        // A piece is cut only between rows, so it may exceed PieceBytes by the length of a row.
        if (FPiece.size() >= PieceBytes)
            FlushPiece(/*ALast=*/false);
        FPiece += "<row r=\"";
        AppendInt(FPiece, static_cast<int64_t>(ARow) + 1);
        FPiece += "\">";
        FOpenRow = ARow;
    }
    // The extent grows with the cells. After B3 and A5, given as (2, 1) and (4, 0), the rows run
    // from 2 to 4 and the columns from 0 to 1, which FinishSheet writes as "A3:B5".
    if (FFirstRow < 0) {
        FFirstRow = ARow;
        FFirstCol = FLastCol = ACol;
    }
    FLastRow = ARow;
    FFirstCol = std::min(FFirstCol, ACol);
    FLastCol = std::max(FLastCol, ACol);
    FPiece += "<c r=\"";
    AppendCellAddress(FPiece, ARow, ACol);
    FPiece += '"';
    ++FCellCount;
}

void TsOOXMLStreamWriter::WriteNumber(uint32_t ARow, uint32_t ACol, double AValue) {
    BeginCell(ARow, ACol);
    // NaN and the infinities have no form as a number in the sheet XML, so the cell becomes an
    // error cell instead.
    if (!std::isfinite(AValue)) [[unlikely]] {
        FPiece += " t=\"e\"><v>#NUM!</v></c>";
        return;
    }
    FPiece += "><v>";
    AppendDouble(FPiece, AValue);
    FPiece += "</v></c>";
}

void TsOOXMLStreamWriter::WriteText(uint32_t ARow, uint32_t ACol, std::string_view AText) {
    // An empty text leaves no cell: it opens no row, is not counted and does not widen the extent.
    if (AText.empty())
        return;
    // Declared outside the block because AText goes on pointing into it until the end of the
    // method.
    std::string Cleaned;
    if (NeedsXStringEscapes(AText)) [[unlikely]] {
        Cleaned = EncodeXString(AText);
        AText = Cleaned;
    }
    BeginCell(ARow, ACol);
    // Readers drop white space at the ends of a text unless told to keep it.
    const bool Keep =
        !AText.empty() && (IsStreamXmlSpace(AText.front()) || IsStreamXmlSpace(AText.back()));
    // The text stands in the cell itself as an inline string. A shared string table would have to
    // be collected over the sheets and written as a part of its own.
    FPiece += Keep ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    AppendEscaped(FPiece, AText);
    FPiece += "</t></is></c>";
}

// The checksum is taken over the uncompressed bytes, before the piece is handed on. The background
// path has no clear of its own, so BeginCell depends on Write leaving FPiece ready for the next
// rows.
void TsOOXMLStreamWriter::FlushPiece(bool ALast) {
    FRowsCrc = crc32_z(FRowsCrc, reinterpret_cast<const Bytef*>(FPiece.data()), FPiece.size());
    if (FBackground) {
        FBackground->Write(FPiece);
        // After the last piece the background work must be over before FinishSheet calls Finish on
        // the same deflater.
        if (ALast) {
            FBackground->Wait();
            FBackground.reset();
        }
        return;
    }
    FDeflater->Write(FPiece);
    FPiece.clear();
}

// Does nothing when no sheet is open, so StartSheet and Save can call it unconditionally.
// Otherwise it closes the XML, fills in the real head and moves the spooled part into the package.
void TsOOXMLStreamWriter::FinishSheet() {
    if (!FDeflater)
        return;
    if (FOpenRow >= 0)
        FPiece += "</row>";
    FPiece += "</sheetData></worksheet>";
    FlushPiece(/*ALast=*/true);
    // Finish has to come before the size is read and the spool is mapped, since it completes the
    // deflated stream.
    FDeflater->Finish();
    // This is the size of the rows before compression: it serves as the length for the checksum
    // and as part of the entry's uncompressed size.
    const uint64_t RowsSize = FDeflater->Size();
    FDeflater = nullptr;
    FOpenRow = -1;
    // The extent as the workbook writer gives it: one cell alone, else its corners.
    std::string Ref;
    if (FFirstRow < 0) {
        Ref = "A1";
    } else {
        AppendCellAddress(Ref, static_cast<uint32_t>(FFirstRow), FFirstCol);
        if (FLastRow != FFirstRow || FLastCol != FFirstCol) {
            Ref += ':';
            AppendCellAddress(Ref, FLastRow, FLastCol);
        }
    }
    const std::string Head = StoredHead(SheetHead(Ref));
    // Same length as the placeholder and written at offset 0, so the rows behind it stay as they
    // are.
    FSpool->WriteAt(Head, 0);
    // Skips the five bytes of the block header: the checksum and the size of the entry count the
    // text, not its deflate framing.
    const std::string_view HeadText = std::string_view(Head).substr(5);
    const uLong HeadCrc = crc32_z(crc32(0L, Z_NULL, 0),
                                  reinterpret_cast<const Bytef*>(HeadText.data()), HeadText.size());
    // Joins the checksums of head and rows as if the text had been read in one run. It needs the
    // length of the second part but not its bytes, so the rows are not inflated again.
    const uint32_t Crc =
        static_cast<uint32_t>(crc32_combine64(HeadCrc, FRowsCrc, static_cast<z_off64_t>(RowsSize)));
    // The deflater's sink points into the spool, which is dropped at the end of this method.
    FSheetDeflater.reset();
    const TMappedFile Spooled(FSpool->Path);
    const char* const Start = Spooled.Bytes().data();
    // The spool already is one whole deflate stream, head block and rows, so it is copied without
    // compressing again. The callback turns the address of each piece into offsets from the start
    // of the mapping and releases that range.
    FZip->AddCopiedEntry(FSheetParts.back(), Crc, HeadText.size() + RowsSize, Spooled.Bytes(),
                         [&](std::string_view Part) {
                             Spooled.Release(static_cast<size_t>(Part.data() - Start),
                                             static_cast<size_t>(Part.data() - Start) +
                                                 Part.size());
                         });
    // Closes and unlinks the file while Spooled still maps it. A mapping outlives both, and it
    // ends with this method.
    FSpool.reset();
}

void TsOOXMLStreamWriter::Save() {
    FinishSheet();
    // A name that is too long shows up only here, after the rows were written. The exception
    // leaves before Commit is reached.
    for (const std::string& Name : FSheetNames)
        if (CodePoints(Name) > SheetNameChars)
            throw EKestrova("File cannot be written because the name of worksheet \"" + Name +
                            "\" is too long (max " + std::to_string(SheetNameChars) +
                            " characters).");
    if (!FExisting.empty()) {
        SaveIntoExisting();
        return;
    }
    std::string ContentTypes = std::string(XmlHeader) + CRLF + "<Types xmlns=\"" + NsContentTypes +
                               "\"><Default Extension=\"rels\" ContentType=\"application/"
                               "vnd.openxmlformats-package.relationships+xml\"/>"
                               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                               "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string Sheets;
    std::string Names;
    std::string Rels =
        std::string(XmlHeader) + CRLF + "<Relationships xmlns=\"" + NsPackageRelationships + "\">";
    // One index ties the parts together: sheet 0 has sheetId 1, relationship rId1 and the part
    // sheet1.xml, while its local names carry the zero-based localSheetId 0.
    for (size_t I = 0; I < FSheetNames.size(); ++I) {
        const std::string Id = std::to_string(I + 1);
        ContentTypes += "<Override PartName=\"/" + SheetPartName(I) +
                        "\" ContentType=\"application/vnd.openxmlformats-officedocument."
                        "spreadsheetml.worksheet+xml\"/>";
        Sheets += "<sheet name=\"" + Escaped(EncodeXString(FSheetNames[I])) + "\" sheetId=\"" + Id +
                  "\" r:id=\"rId" + Id + "\"/>";
        Rels += "<Relationship Id=\"rId" + Id + "\" Type=\"" + RelTypeWorksheet +
                "\" Target=\"worksheets/sheet" + Id + ".xml\"/>";
        for (const TTextName& Name : FSheetTextNames[I])
            Names += TextNameElement(Name, I);
    }
    if (!Names.empty())
        Names = "<definedNames>" + Names + "</definedNames>";
    ContentTypes += "</Types>";
    // The styles take the first id after the sheets: with three sheets, rId4.
    Rels += "<Relationship Id=\"rId" + std::to_string(FSheetNames.size() + 1) + "\" Type=\"" +
            RelTypeStyles + "\" Target=\"styles.xml\"/></Relationships>";
    const std::string RootRels = std::string(XmlHeader) + CRLF + "<Relationships xmlns=\"" +
                                 NsPackageRelationships + "\"><Relationship Id=\"rId1\" Type=\"" +
                                 RelTypeOfficeDocument +
                                 "\" Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string Workbook = std::string(XmlHeader) + CRLF + "<workbook xmlns=\"" +
                                 NsSpreadsheetML + "\" xmlns:r=\"" + NsRelationships +
                                 "\"><bookViews><workbookView/></bookViews><sheets>" + Sheets +
                                 "</sheets>" + Names + "</workbook>";
    // The cells are written without a style index, which means index 0, so one entry in cellXfs is
    // enough. The fills none and gray125 are the two that spreadsheet programs expect in the first
    // places.
    const std::string Styles =
        std::string(XmlHeader) + CRLF + "<styleSheet xmlns=\"" + NsSpreadsheetML +
        "\"><fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/>"
        "<top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf "
        "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs "
        "count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
        "builtinId=\"0\"/></cellStyles></styleSheet>";

    // The sheet parts are in the file already; the small parts follow them.
    FZip->AddEntry("[Content_Types].xml", ContentTypes);
    FZip->AddEntry("_rels/.rels", RootRels);
    FZip->AddEntry("xl/_rels/workbook.xml.rels", Rels);
    FZip->AddEntry("xl/workbook.xml", Workbook);
    FZip->AddEntry("xl/styles.xml", Styles);
    // Close completes the archive and must come before Commit, which is the last step on this path
    // and in SaveIntoExisting.
    FZip->Close();
    FFile->Commit();
}

// Edits the three parts that list the sheets, copies the other entries over and writes the edited
// parts last. The parts of the new sheets are in the output already, put there by FinishSheet. The
// existing file is read anew and matched with FOldSheets by relationship id, so it must not have
// changed since the constructor read it.
void TsOOXMLStreamWriter::SaveIntoExisting() {
    OpenExisting(FExisting);
    // Entries that the copy loop leaves out: the three parts written anew at the end, the removed
    // sheets with their relationships and, further down, the formula chain.
    std::vector<std::string> Dropped = {"[Content_Types].xml", FWorkbookPart, FWorkbookRels};
    bool AnyRemoved = false;
    for (const TOldSheet& Sheet : FOldSheets)
        if (Sheet.Removed) {
            AnyRemoved = true;
            Dropped.push_back(Sheet.Part);
            Dropped.push_back(RelsPartOf(Sheet.Part));
        }
    std::string Bytes;
    // The three parts that list the sheets.
    pugi::xml_document Book, Rels, Types;
    FOld->Extract(FWorkbookPart, Bytes);
    ParsePart(Book, Bytes, "the workbook", FWorkbookPart);
    FOld->Extract(FWorkbookRels, Bytes);
    ParsePart(Rels, Bytes, "the workbook", FWorkbookRels);
    if (!FOld->Extract("[Content_Types].xml", Bytes))
        Bytes = std::string("<Types xmlns=\"") + NsContentTypes + "\"/>";
    ParsePart(Types, Bytes, "the workbook", "[Content_Types].xml");
    pugi::xml_node Top = Book.document_element();
    // The new sheets name their relationships under a prefix of their own.
    std::string Prefix = "r";
    // A prefix bound to another namespace is left alone and a longer one tried: if r is taken for
    // something else, rr is next. One already bound to the relationships' namespace is used as it
    // is.
    while (Top.attribute(("xmlns:" + Prefix).c_str()) &&
           std::string_view(Top.attribute(("xmlns:" + Prefix).c_str()).value()) != NsRelationships)
        Prefix += "r";
    if (!Top.attribute(("xmlns:" + Prefix).c_str()))
        Top.append_attribute(("xmlns:" + Prefix).c_str()) = NsRelationships;
    const std::string RelId = Prefix + ":id";
    pugi::xml_node RelsTop = Rels.document_element();
    pugi::xml_node TypesTop = Types.document_element();
    pugi::xml_node Sheets = Top.child("sheets");
    if (!Sheets)
        Sheets = Top.append_child("sheets");

    // The removed sheets leave the list; names local to a sheet follow their sheet's position.
    std::vector<pugi::xml_node> Listed;
    // Collected first, because removing a node while walking its siblings would break the walk.
    for (pugi::xml_node Sheet : Sheets.children("sheet"))
        Listed.push_back(Sheet);
    // From the last to the first, so that the positions still to come stay valid. With sheets 1
    // and 3 of five removed, 3 goes first and 1 is still at place 1.
    for (size_t Index = Listed.size(); Index-- > 0;) {
        const std::string Id = SheetRelId(Listed[Index]);
        const auto Old = std::find_if(FOldSheets.begin(), FOldSheets.end(),
                                      [&](const TOldSheet& S) { return S.RelId == Id; });
        if (Old == FOldSheets.end() || !Old->Removed)
            continue;
        // The sheet leaves the list, the relationships and the content types together, so that no
        // entry points to a part that is not copied. Override names start with a slash, which
        // Old->Part lacks.
        Sheets.remove_child(Listed[Index]);
        RelsTop.remove_child(RelsTop.find_child_by_attribute("Relationship", "Id", Id.c_str()));
        TypesTop.remove_child(
            TypesTop.find_child_by_attribute("Override", "PartName", ("/" + Old->Part).c_str()));
        // The sheet shown and the first tab shown keep their sheet where it stays.
        for (pugi::xml_node View : Top.child("bookViews").children("workbookView"))
            for (const char* Attribute : {"activeTab", "firstSheet"})
                if (pugi::xml_attribute Tab = View.attribute(Attribute); Tab.as_uint() > Index)
                    Tab.set_value(Tab.as_uint() - 1);
        std::vector<pugi::xml_node> Names;
        for (pugi::xml_node Name : Top.child("definedNames").children("definedName"))
            Names.push_back(Name);
        for (pugi::xml_node Name : Names) {
            pugi::xml_attribute Local = Name.attribute("localSheetId");
            if (!Local)
                continue;
            // With the sheet at place 1 removed, a name local to 1 goes with it, one local to 3
            // moves to 2 and one local to 0 stays.
            const unsigned Position = Local.as_uint();
            if (Position == Index)
                Top.child("definedNames").remove_child(Name);
            else if (Position > Index)
                Local.set_value(Position - 1);
        }
    }
    // The names where the schema puts them, made when the workbook has none.
    const auto DefinedNames = [&] {
        pugi::xml_node Names = Top.child("definedNames");
        if (!Names) {
            pugi::xml_node After = Sheets;
            // The order of the two matters: the later element present wins, so the names come
            // after externalReferences if there is one, else after functionGroups, else after the
            // sheets.
            for (const char* Before : {"functionGroups", "externalReferences"})
                if (pugi::xml_node Node = Top.child(Before))
                    After = Node;
            Names = Top.insert_child_after("definedNames", After);
        }
        return Names;
    };
    // Takes the restated name away from every sheet in the list, then writes it for those given a
    // text. A name of the same spelling without localSheetId is workbook-wide and stays. The new
    // sheets are not in the list yet, so their own names are not touched.
    if (!FRestatedName.empty()) {
        std::vector<pugi::xml_node> Names;
        for (pugi::xml_node Name : Top.child("definedNames").children("definedName"))
            if (Name.attribute("localSheetId") && Name.attribute("name").value() == FRestatedName)
                Names.push_back(Name);
        for (pugi::xml_node Name : Names)
            Top.child("definedNames").remove_child(Name);
        // Counts the sheets that are left, which is what localSheetId means now. With B removed
        // from A, B and C, a text for C goes to place 1. A text for a sheet no longer listed is
        // not written.
        unsigned Place = 0;
        for (pugi::xml_node Sheet : Sheets.children("sheet")) {
            const std::string Id = SheetRelId(Sheet);
            const auto Old = std::find_if(FOldSheets.begin(), FOldSheets.end(),
                                          [&](const TOldSheet& S) { return S.RelId == Id; });
            for (const TTextName& Text : FRestatedTexts)
                if (Old != FOldSheets.end() && Text.first == Old->Name) {
                    pugi::xml_node Name = DefinedNames().append_child("definedName");
                    Name.append_attribute("name") = FRestatedName.c_str();
                    Name.append_attribute("localSheetId") = Place;
                    Name.text().set(FormulaTextLiteral(Text.second).c_str());
                }
            ++Place;
        }
    }
    // Both steps above can leave the element empty. If a new sheet has names, DefinedNames makes
    // it again.
    if (Top.child("definedNames") && !Top.child("definedNames").first_child())
        Top.remove_child("definedNames");
    // The formula chain names cells of every sheet: it goes with a removed sheet, and the
    // spreadsheet programs make it again.
    if (AnyRemoved) {
        // Gathered before any is removed, as with the sheets. The part, its content type and its
        // relationship all go, so nothing refers to the dropped part.
        std::vector<pugi::xml_node> Chains;
        for (pugi::xml_node Rel : RelsTop.children("Relationship"))
            if (std::string_view(Rel.attribute("Type").value()) == RelTypeCalcChain)
                Chains.push_back(Rel);
        for (pugi::xml_node Rel : Chains) {
            const std::string Part = xlsxread::ResolvePartTarget(PartFolder(FWorkbookPart),
                                                                 Rel.attribute("Target").value());
            Dropped.push_back(Part);
            TypesTop.remove_child(
                TypesTop.find_child_by_attribute("Override", "PartName", ("/" + Part).c_str()));
            RelsTop.remove_child(Rel);
        }
    }

    // The new sheets after the kept ones, under ids and numbers no other sheet has.
    unsigned SheetId = 0;
    // New sheets count on from the highest id in use: with 1 and 7 kept, the first new one gets 8.
    for (pugi::xml_node Sheet : Sheets.children("sheet"))
        SheetId = std::max(SheetId, Sheet.attribute("sheetId").as_uint());
    // Not reset between sheets, so each search goes on where the last one ended.
    size_t RelNumber = 0;
    const auto RelIdTaken = [&](const std::string& Id) {
        return static_cast<bool>(RelsTop.find_child_by_attribute("Relationship", "Id", Id.c_str()));
    };
    const std::string Folder = PartFolder(FWorkbookPart);
    for (size_t I = 0; I < FSheetNames.size(); ++I) {
        std::string Id;
        // Relationships of other kinds, such as styles, share these ids. With rId1 to rId3 taken,
        // the first new sheet gets rId4.
        do
            Id = "rId" + std::to_string(++RelNumber);
        while (RelIdTaken(Id));
        pugi::xml_node Sheet = Sheets.append_child("sheet");
        // pugixml escapes the value when it writes the document. Escaped, which Save needs for the
        // text it puts together itself, would escape it twice here.
        Sheet.append_attribute("name") = EncodeXString(FSheetNames[I]).c_str();
        Sheet.append_attribute("sheetId") = ++SheetId;
        Sheet.append_attribute(RelId.c_str()) = Id.c_str();
        pugi::xml_node Rel = RelsTop.append_child("Relationship");
        Rel.append_attribute("Id") = Id.c_str();
        Rel.append_attribute("Type") = RelTypeWorksheet;
        const std::string& Part = FSheetParts[I];
        // With the workbook in "xl/", the target is relative: "worksheets/sheet3.xml". With the
        // workbook in another folder it is given from the root of the package:
        // "/xl/worksheets/sheet3.xml".
        Rel.append_attribute("Target") =
            (Part.rfind(Folder, 0) == 0 ? Part.substr(Folder.size()) : "/" + Part).c_str();
        pugi::xml_node Type = TypesTop.append_child("Override");
        Type.append_attribute("PartName") = ("/" + Part).c_str();
        Type.append_attribute("ContentType") =
            "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    }
    // The sheet shown first and the one active must be sheets the workbook still has.
    const size_t Count = static_cast<size_t>(
        std::distance(Sheets.children("sheet").begin(), Sheets.children("sheet").end()));
    // The new sheets' own names, among the workbook's, where its schema puts them.
    const size_t Kept = Count - FSheetNames.size();
    for (size_t I = 0; I < FSheetNames.size(); ++I)
        for (const TTextName& Text : FSheetTextNames[I]) {
            pugi::xml_node Name = DefinedNames().append_child("definedName");
            Name.append_attribute("name") = Text.first.c_str();
            Name.append_attribute("localSheetId") = static_cast<unsigned>(Kept + I);
            Name.text().set(FormulaTextLiteral(Text.second).c_str());
        }
    // Without the attribute, a reader falls back to the first sheet. Positions below Count are
    // left as they were adjusted during the removal.
    for (pugi::xml_node View : Top.child("bookViews").children("workbookView"))
        for (const char* Attribute : {"activeTab", "firstSheet"})
            if (View.attribute(Attribute) && View.attribute(Attribute).as_uint() >= Count)
                View.remove_attribute(Attribute);

    // The other parts as they are, still compressed, each piece of the mapped file let go once
    // written.
    const std::string_view Mapped = FOldFile->Bytes();
    const auto Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (const ZipEntryInfo& Entry : FOld->Entries()) {
        if (std::find(Dropped.begin(), Dropped.end(), Entry.Name) != Dropped.end())
            continue;
        const std::string_view Stored = FOld->StoredData(Entry);
        // Method 8 is deflate: the compressed bytes can be copied with the checksum and size the
        // old entry already has. An entry stored in another way is extracted and added afresh.
        if (Entry.Method == 8) {
            FZip->AddCopiedEntry(
                Entry.Name, Entry.Crc32, Entry.UncompressedSize, Stored,
                [&](std::string_view Piece) {
                    // Whole pages only: the bytes before the piece are
                    // written already.
                    const auto From = static_cast<size_t>(Piece.data() - Mapped.data());
                    // Both ends are rounded down, since the page where the piece ends may also
                    // hold bytes still to be read. With pages of 4096, a piece of 10000 bytes at
                    // 5000 releases 4096 to 12288, and the rest goes with the next piece.
                    FOldFile->Release(From / Page * Page, (From + Piece.size()) / Page * Page);
                });
            continue;
        }
        FOld->Extract(Entry.Name, Bytes);
        FZip->AddEntry(Entry.Name, Bytes);
    }
    FZip->AddEntry("[Content_Types].xml", XmlText(Types));
    FZip->AddEntry(FWorkbookRels, XmlText(Rels));
    FZip->AddEntry(FWorkbookPart, XmlText(Book));
    FZip->Close();
    FFile->Commit();
    // As in the constructor, the reader goes before the mapping it reads from.
    FOld.reset();
    FOldFile.reset();
}
