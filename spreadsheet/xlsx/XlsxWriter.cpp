/*
 * Builds the XLSX package of a workbook: each part is rendered as XML text, then all parts are put
 * in a zip and saved to the output stream in one step. WriteToStream drives it: formats, fills and
 * borders are collected first, then the styles and workbook parts are rendered, then the sheets,
 * and last the parts that list what the sheets produced. Sheets share one shared strings body and
 * one count, which later decide whether that part exists. Once the rendered text passes a size
 * limit, SpillSheetPart deflates a sheet while it is still being written, so its XML need not stay
 * in memory whole.
 */
#include "spreadsheet/xlsx/XlsxWriter.h"

#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XmlParts.h"
#include "spreadsheet/xlsx/XlsxWriterInternal.h"
#include "spreadsheet/model/Workbook.h"

#include <charconv>
#include <cmath>
#include <thread>
#include <cstring>

namespace xlsxwriter::detail {

// Copies the text in runs: Plain marks the first byte not copied yet, and a run is appended only
// when a character needing an entity ends it, or at the end of the text. For "a<b" that appends
// "a", then "&lt;", then "b". Text without special characters goes out in a single append.
void AppendEscaped(std::string& AOut, std::string_view AText, bool AEscapeLineBreaks) {
    size_t Plain = 0;
    for (size_t I = 0; I < AText.size(); ++I) {
        const char* Entity = nullptr;
        switch (AText[I]) {
        case '<':
            Entity = "&lt;";
            break;
        case '>':
            Entity = "&gt;";
            break;
        case '"':
            Entity = "&quot;";
            break;
        case '\'':
            Entity = "&apos;";
            break;
        // XML predefines no named entity for the percent sign, hence the numeric form.
        case '%':
            Entity = "&#37;";
            break;
        case '&':
            Entity = "&amp;";
            break;
        case '\n':
            // A line feed stays raw unless the caller asks otherwise. In an attribute value it
            // must be escaped, since an XML parser turns a raw one there into a space.
            if (AEscapeLineBreaks)
                Entity = "&#10;";
            break;
        case '\r':
            // A raw CR would reach the reader as LF (XML normalises line ends).
            Entity = "&#13;";
            break;
        default:
            break;
        }
        if (Entity == nullptr)
            continue;
        AOut.append(AText.data() + Plain, I - Plain);
        AOut.append(Entity);
        Plain = I + 1;
    }
    AOut.append(AText.data() + Plain, AText.size() - Plain);
}

// to_chars without a format gives the shortest digits that read back as the same double, with a
// point as decimal separator whatever the locale. The longest such text has 24 characters, so 40
// bytes suffice and the error code needs no check.
void AppendDouble(std::string& AOut, double AValue) {
    char Buffer[40];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), AValue);
    AOut.append(Buffer, Result.ptr);
}

// Kept apart from AppendDouble because the shortest digits depend on the type: 0.1f gives "0.1"
// here, but widened to double it would give "0.10000000149011612".
void AppendSingle(std::string& AOut, float AValue) {
    char Buffer[40];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), AValue);
    AOut.append(Buffer, Result.ptr);
}

// Writes two decimals, as in "2.50" for 2.5. Fixed notation spells out every digit before the
// point, so a value such as 1e100 does not fit the buffer; to_chars then reports an error and the
// shortest form is written instead.
void AppendFixed2(std::string& AOut, double AValue) {
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof(Buffer), AValue, std::chars_format::fixed, 2);
    if (Result.ec == std::errc())
        AOut.append(Buffer, Result.ptr);
    else
        AppendDouble(AOut, AValue);
}

// Takes 0-based indices and writes the A1 form. Column letters are base 26 without a zero digit,
// hence the minus one before each division, and they come out last letter first. Column 27 makes C
// 28: the remainder 1 gives 'B' and C becomes 1, which gives 'A'; read backwards with row 0 this
// is "AB1".
void AppendCellAddress(std::string& AOut, uint32_t ARow, uint32_t ACol) {
    char Letters[8];
    int N = 0;
    uint32_t C = ACol + 1;
    while (C > 0 && N < 8) {
        const uint32_t Rest = (C - 1) % 26;
        Letters[N++] = static_cast<char>('A' + Rest);
        C = (C - 1) / 26;
    }
    while (N > 0)
        AOut.push_back(Letters[--N]);
    // Widened before adding one, so the largest 32-bit row index does not wrap to 0.
    AppendInt(AOut, static_cast<int64_t>(ARow) + 1);
}

// Gives opaque ARGB hex from a colour whose lowest byte is red. The bytes are taken from the
// lowest up, so 0x123456 becomes "FF563412"; bits above the low 24 are ignored.
std::string ColorHex(TsColor AColor) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Out = "FF";
    for (int Shift = 0; Shift <= 16; Shift += 8) {
        const uint32_t Byte = (AColor >> Shift) & 0xFF;
        Out.push_back(Digits[Byte >> 4]);
        Out.push_back(Digits[Byte & 0xF]);
    }
    return Out;
}

// The caller supplies the attribute names, so one routine can serve elements that name them
// differently. Without a hash nothing is written, even if a salt or spin count is set.
std::string ProtectionHashAttrs(const TsCryptoInfo& ACrypto, const TProtectionNames& ANames) {
    if (ACrypto.PasswordHash.empty())
        return {};
    // This kind of hash goes alone into the password attribute; algorithm, salt and spin count
    // belong to the other form only.
    if (ACrypto.Algorithm == haExcel)
        return Attr(ANames.Password, Escaped(ACrypto.PasswordHash));
    std::string A = Attr(ANames.Hash, Escaped(ACrypto.PasswordHash));
    if (ACrypto.Algorithm != haUnknown)
        A += Attr(ANames.Algorithm, HashAlgorithmToName(ACrypto.Algorithm));
    if (!ACrypto.SaltValue.empty())
        A += Attr(ANames.Salt, Escaped(ACrypto.SaltValue));
    if (ACrypto.SpinCount != 0)
        A += Attr(ANames.SpinCount, std::to_string(ACrypto.SpinCount));
    return A;
}

} // namespace xlsxwriter::detail

using namespace xlsxwriter::detail;

namespace xlsxwriter {

std::string FormatDouble(double AValue) {
    std::string Out;
    AppendDouble(Out, AValue);
    return Out;
}

} // namespace xlsxwriter

namespace {

// 16 MiB of uncompressed XML. Both SpillSheetPart and WriteToStream compare with it, and they must
// keep using the same limit: a sheet deflated early has its level fixed before the package's level
// is chosen.
constexpr size_t LargePackageBytes = 16u << 20;

} // namespace

// =============================================================================================
// Writer
// =============================================================================================

int64_t TsPartStream::Seek(int64_t AOffset, SeekOrigin AOrigin) {
    // The position is always the end of the part, so Current and End come to the same sum. A seek
    // therefore succeeds only when it moves nowhere, which still lets a caller ask for the
    // position: Current with offset 0 returns the size.
    const auto End = static_cast<int64_t>(PartSize());
    const int64_t Wanted = AOrigin == SeekOrigin::Beginning ? AOffset
                           : AOrigin == SeekOrigin::Current ? End + AOffset
                                                            : End + AOffset;
    if (Wanted != End)
        throw EStreamError("A part of the workbook is written from start to end only");
    return End;
}

void TsPartStream::Spill(bool AAll) {
    // Pieces of about this size keep the text in the cache while it is deflated.
    constexpr size_t SpillBytes = 256 * 1024;
    // Without a deflater the text simply stays in Text. With one, a call with AAll false waits
    // until 256 KiB have gathered, while AAll true sends any remainder.
    if (!Deflater || Text.empty() || (!AAll && Text.size() < SpillBytes))
        return;
    // Counted before the text is handed on, as Text is emptied below and its size would be lost.
    Spilled += Text.size();
    if (Background) {
        Background->Write(Text);
    } else {
        Deflater->Write(Text);
        Text.clear();
    }
}

void TsPartStream::EndSpill() {
    // Sends the last piece, however small. A part with a deflater must come through here before
    // WriteToStream adds it to the zip, because that step takes the deflater's data alone and
    // ignores anything left in Text.
    Spill(true);
    if (Background) {
        // The background deflater works on Deflater, so it has to finish and go first; Deflater
        // itself stays, holding the compressed part until it is added to the archive.
        Background->Wait();
        Background.reset();
    }
}

void TsSpreadOOXMLWriter::SpillSheetPart(TsPartStream& AStream) {
    // The size is tested only until the part has a deflater; from then on each call just passes on
    // what has gathered. The first spill takes all the text held so far. Sheets finished before
    // the limit was passed keep their text and are compressed when added to the zip.
    if (!AStream.Deflater) {
        // The parts rendered so far already pass the size from which the package is deflated
        // at the fastest level; until then the part is held whole, as the level is not known.
        uint64_t Rendered = FSharedStringsBody.size();
        for (const TSheetParts& Parts : FSheets)
            Rendered += Parts.Sheet->PartSize();
        if (Rendered <= LargePackageBytes)
            return;
        // The name is built from the count of sheets, so the part being written must already be
        // the last one in FSheets. It then equals the name WriteToStream gives the entry: the
        // third sheet is sheet3.xml in both places. Level 1 must likewise match the level chosen
        // there for large packages.
        AStream.Deflater = std::make_unique<ZipEntryDeflater>(
            "xl/worksheets/sheet" + std::to_string(FSheets.size()) + ".xml", 1);
        // Deflating takes about half as long as rendering: beside it, it costs next to no time.
        if (std::thread::hardware_concurrency() > 1)
            AStream.Background = std::make_unique<ZipBackgroundDeflater>(*AStream.Deflater);
    }
    AStream.Spill(false);
}

TsSpreadOOXMLWriter::TsSpreadOOXMLWriter(TsWorkbook* AWorkbook) : TsCustomSpreadWriter(AWorkbook) {
    // The limits below are those of the XLSX format in Excel: 2^20 rows, 2^14 columns (the last is
    // XFD), 31 characters in a sheet name and 32767 in a cell.
    AddBuiltinNumFormats();
    Limits.RowLimit = 1048576;
    Limits.ColLimit = 16384;
    Limits.SheetNameLimit = 31;
    Limits.TextCellLimit = 32767;
}

void TsSpreadOOXMLWriter::AddBuiltinNumFormats() {
    // Custom formats are numbered from here on, above the ids reserved for the built-in ones.
    FirstNumFormatIdInFile = EXCEL_FIRST_USER_NUMFORMAT;
    const TFormatSettings Settings =
        Workbook != nullptr ? Workbook->FormatSettings : DefaultFormatSettings();
    AddExcelBuiltinNumFormats(OutputNumFormats, Settings, EXCEL_LAST_BUILTIN_NUMFORMAT);
}

void TsSpreadOOXMLWriter::ResetWorkStreams() {
    // clear alone would keep the capacity, and the body can be large.
    FSharedStringsBody.clear();
    FSharedStringsBody.shrink_to_fit();
    FSheets.clear();
    FVmlDrawingCount = 0;
}

void TsSpreadOOXMLWriter::WriteToStream(ByteStream& AStream, TsStreamParams) {
    // Releases the rendered parts on every way out, including an exception from a part or from the
    // output stream.
    struct TGuard {
        TsSpreadOOXMLWriter* W;
        ~TGuard() { W->ResetWorkStreams(); }
    } Guard{this};
    ResetWorkStreams();
    VmlDrawingCounter = 1;
    SharedStringCount = 0;
    // The three lists must be complete before StylesPart renders them.
    ListAllNumFormats();
    CollectFills();
    CollectBorders();

    const std::string RootRels = RootRelsPart();
    const std::string Styles = StylesPart();
    const std::string WorkbookXml = WorkbookPart();
    for (int32_t I = 0; I < Workbook->GetWorksheetCount(); ++I) {
        TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(I);
        Worksheet = Sheet;
        WriteWorksheetPart(Sheet);
        WriteCommentsPart(Sheet);
        WriteCommentsVmlPart(Sheet);
        WriteSheetRelsPart(Sheet);
    }
    Worksheet = nullptr;
    // These three come after the loop because they depend on what it leaves: the shared string
    // count and the list of sheets. Built earlier, they would omit the sheets and the shared
    // strings.
    const std::string SharedStringsStart = SharedStringsHead();
    const std::string_view SharedStringsEnd = "</sst>";
    const std::string WorkbookRels = WorkbookRelsPart();
    const std::string ContentTypes = ContentTypesPart();

    // Large packages are deflated at the fastest level: at the default one, compressing takes
    // longer than rendering all the parts, for files only about a third smaller.
    uint64_t Uncompressed = 0;
    // An empty head means no string was shared, and then no such part is counted or written.
    if (!SharedStringsStart.empty())
        Uncompressed +=
            SharedStringsStart.size() + FSharedStringsBody.size() + SharedStringsEnd.size();
    // PartSize has to include text already spilled, not just what Text still holds, or a package
    // of large sheets would look small here.
    for (const TSheetParts& Parts : FSheets)
        Uncompressed += Parts.Sheet->PartSize();
    ZipWriterOptions ZipOptions;
    if (Uncompressed > LargePackageBytes)
        ZipOptions.CompressionLevel = 1;
    ZipWriter Zip(ZipOptions);
    Zip.AddEntry("[Content_Types].xml", ContentTypes);
    Zip.AddEntry("_rels/.rels", RootRels);
    Zip.AddEntry("xl/_rels/workbook.xml.rels", WorkbookRels);
    Zip.AddEntry("xl/workbook.xml", WorkbookXml);
    Zip.AddEntry("xl/styles.xml", Styles);
    if (!SharedStringsStart.empty()) {
        // Passed as three pieces, which avoids joining the body with its head and end in one more
        // large string.
        Zip.AddEntry("xl/sharedStrings.xml",
                     {SharedStringsStart, FSharedStringsBody, SharedStringsEnd});
        // Swapping with an empty string gives the memory back, which clear would not do.
        std::string().swap(FSharedStringsBody);
    }
    for (size_t I = 0; I < FSheets.size(); ++I) {
        TsPartStream& Part = *FSheets[I].Sheet;
        const std::string Name = "xl/worksheets/sheet" + std::to_string(I + 1) + ".xml";
        if (Part.Deflater)
            Zip.AddDeflatedEntry(Name, *Part.Deflater);
        else
            Zip.AddEntry(Name, Part.Text);
        // The sheet is in the archive now; its memory can go before the next one.
        std::string().swap(Part.Text);
        Part.Deflater.reset();
    }
    // Numbered by sheet, not by order of appearance, so gaps are normal: with comments on sheets 1
    // and 3 only, the package holds comments1.xml and comments3.xml. ContentTypesPart uses the
    // same numbering and the same emptiness test.
    for (size_t I = 0; I < FSheets.size(); ++I)
        if (!FSheets[I].Comments.empty())
            Zip.AddEntry("xl/comments" + std::to_string(I + 1) + ".xml", FSheets[I].Comments);
    // The package convention finds a part's relationships by name, so this must be the sheet's own
    // file name with ".rels" added.
    for (size_t I = 0; I < FSheets.size(); ++I)
        if (!FSheets[I].Rels.empty())
            Zip.AddEntry("xl/worksheets/_rels/sheet" + std::to_string(I + 1) + ".xml.rels",
                         FSheets[I].Rels);
    // The drawing carries its own stored number, which need not be the sheet's.
    for (const TSheetParts& Parts : FSheets)
        if (!Parts.CommentsVml.empty())
            Zip.AddEntry("xl/drawings/vmlDrawing" + std::to_string(Parts.CommentsVmlNumber) +
                             ".vml",
                         Parts.CommentsVml);
    // The output stream is first touched here, so a failure while rendering leaves it unwritten.
    Zip.SaveTo(AStream);
}

// --- Package parts ----------------------------------------------------------------------------

std::string TsSpreadOOXMLWriter::RootRelsPart() const {
    std::string Out = std::string(XmlHeader) + CRLF;
    Out += std::string("<Relationships xmlns=\"") + NsPackageRelationships + "\">" + CRLF;
    Out += std::string("  <Relationship Id=\"rId1\" Target=\"xl/workbook.xml\" Type=\"") +
           RelTypeOfficeDocument + "\" />" + CRLF;
    Out += "</Relationships>";
    return Out;
}

std::string TsSpreadOOXMLWriter::ContentTypesPart() const {
    std::string Out = std::string(XmlHeader) + CRLF;
    Out += std::string("<Types xmlns=\"") + NsContentTypes + "\">" + CRLF;
    // The defaults type a part by its extension; the overrides further down name the parts that
    // need a more specific type. The VML drawings have no override and rely on their default.
    Out += "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />";
    Out += CRLF;
    Out += "<Default Extension=\"xml\" ContentType=\"application/xml\" />";
    Out += CRLF;
    Out += "<Default Extension=\"vml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\" />";
    Out += CRLF;
    Out += "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\" />";
    Out += CRLF;
    for (size_t I = 0; I < FSheets.size(); ++I) {
        Out += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(I + 1) +
               ".xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\" />";
        Out += CRLF;
    }
    // Only parts the package holds: a reader may refuse an override without its part.
    for (size_t I = 0; I < FSheets.size(); ++I) {
        if (FSheets[I].Comments.empty())
            continue;
        Out += "<Override PartName=\"/xl/comments" + std::to_string(I + 1) +
               ".xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\" />";
        Out += CRLF;
    }
    Out += "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\" />";
    Out += CRLF;
    // Must agree with the test in SharedStringsHead, which decides whether the part is written.
    if (SharedStringCount > 0) {
        Out += "<Override PartName=\"/xl/sharedStrings.xml\" "
               "ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\" />";
        Out += CRLF;
    }
    Out += "</Types>";
    return Out;
}

std::string TsSpreadOOXMLWriter::WorkbookRelsPart() const {
    std::string Out = std::string(XmlHeader) + CRLF;
    Out += std::string("<Relationships xmlns=\"") + NsPackageRelationships + "\">" + CRLF;
    const auto Rel = [&](size_t AId, const std::string& ATarget, const char* AType) {
        Out += "  <Relationship Id=\"rId" + std::to_string(AId) + "\" Target=\"" + ATarget +
               "\" Type=\"" + AType + "\" />" + CRLF;
    };
    // Sheets take rId1 to rIdN because WorkbookPart refers to them by 1-based position. The other
    // ids follow: with three sheets the styles get rId4 and the shared strings rId5.
    const size_t N = FSheets.size();
    for (size_t I = 1; I <= N; ++I)
        Rel(I, "worksheets/sheet" + std::to_string(I) + ".xml", RelTypeWorksheet);
    Rel(N + 1, "styles.xml", RelTypeStyles);
    if (SharedStringCount > 0)
        Rel(N + 2, "sharedStrings.xml", RelTypeSharedStrings);
    Out += "</Relationships>";
    return Out;
}

std::string TsSpreadOOXMLWriter::SharedStringsHead() const {
    if (SharedStringCount <= 0)
        return {};
    // Only the opening of the part; WriteToStream adds the body and the closing tag.
    return std::string(XmlHeader) + "<sst xmlns=\"" + NsSpreadsheetML + "\" count=\"" +
           std::to_string(SharedStringCount) + "\" uniqueCount=\"" +
           std::to_string(SharedStringCount) + "\">";
}

// --- Workbook part ----------------------------------------------------------------------------

std::string TsSpreadOOXMLWriter::WorkbookPart() const {
    // The children of the workbook element have a fixed sequence in the schema, so a new one must
    // be inserted at its place, not just appended. This part reads the workbook directly and can
    // be rendered before any sheet.
    std::string Out = XmlHeader;
    Out += std::string("<workbook xmlns=\"") + NsSpreadsheetML + "\" xmlns:r=\"" + NsRelationships +
           "\">";
    Out += "<fileVersion appName=\"Kestrova\" />";
    Out += "<workbookPr defaultThemeVersion=\"124226\" />";
    Out += WorkbookProtectionElement();
    Out += "<bookViews><workbookView xWindow=\"480\" yWindow=\"90\" windowWidth=\"15195\" "
           "windowHeight=\"12525\"";
    // A 0-based index, unlike the sheetId and r:id values below, which start at 1.
    if (Workbook->ActiveWorksheet() != nullptr)
        Out += Attr("activeTab",
                    std::to_string(Workbook->GetWorksheetIndex(Workbook->ActiveWorksheet())));
    Out += "/></bookViews>";
    Out += "<sheets>";
    for (int32_t I = 0; I < Workbook->GetWorksheetCount(); ++I) {
        const TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(I);
        const std::string N = std::to_string(I + 1);
        Out += "<sheet name=\"" + Escaped(EncodeXString(Sheet->Name())) + "\" sheetId=\"" + N +
               "\" r:id=\"rId" + N + "\"";
        if (Sheet->SheetOptions.Contains(soHidden))
            Out += Attr("state", "hidden");
        Out += " />";
    }
    Out += "</sheets>";
    Out += DefinedNamesElement();
    Out += "<calcPr calcId=\"114210\" /></workbook>";
    return Out;
}

std::string TsSpreadOOXMLWriter::WorkbookProtectionElement() const {
    std::string A;
    A += ProtectionHashAttrs(Workbook->CryptoInfo,
                             {"workbookPassword", "workbookHashVal", "workbookAlgorithmName",
                              "workbookSaltValue", "workbookSpinCount"});
    if (Workbook->Protection.Contains(bpLockStructure))
        A += Attr("lockStructure", "1");
    if (Workbook->Protection.Contains(bpLockWindows))
        A += Attr("lockWindows", "1");
    if (Workbook->Protection.Contains(bpLockRevision))
        A += Attr("lockRevision", "1");
    // No attribute, no element: an unprotected workbook gets none. A password hash without any
    // lock still produces one.
    return A.empty() ? std::string() : "<workbookProtection" + A + " />";
}

// Collects per sheet the print areas, the repeated rows and columns, and the sheet's text names.
// localSheetId ties each name to its sheet by 0-based index, so several sheets can each have a
// print area.
std::string TsSpreadOOXMLWriter::DefinedNamesElement() const {
    std::string Names;
    for (int32_t I = 0; I < Workbook->GetWorksheetCount(); ++I) {
        const TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(I);
        const TsPageLayout& Layout = Sheet->PageLayout;
        // A quote inside a quoted sheet name is doubled in a reference.
        std::string Quoted = "'";
        for (const char C : Sheet->Name())
            Quoted += C == '\'' ? std::string("''") : std::string(1, C);
        // Quotes are doubled first and the whole is XML-escaped after: the sheet It's becomes
        // 'It''s' as a reference, and only then are its quotes turned into entities.
        Quoted = Escaped(Quoted + "'");
        std::string Areas;
        for (int32_t R = 0; R < Layout.GetNumPrintRanges(); ++R) {
            const TsCellRange Range = Layout.GetPrintRange(R);
            // Several print ranges form one name, separated by commas, each with the sheet name
            // repeated.
            if (!Areas.empty())
                Areas += ",";
            Areas += Quoted + "!" +
                     GetCellRangeString(Range.Row1, Range.Col1, Range.Row2, Range.Col2, {}, false);
        }
        if (!Areas.empty())
            Names += "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"" + std::to_string(I) +
                     "\">" + Areas + "</definedName>";
        std::string Titles;
        if (Layout.HasRepeatedCols()) {
            // A Last of UINT32_MAX means it was not set, and the range is then the single column
            // First.
            const uint32_t First = Layout.RepeatedCols.First;
            const uint32_t Last =
                Layout.RepeatedCols.Last == UINT32_MAX ? First : Layout.RepeatedCols.Last;
            Titles += Quoted + "!$" + GetColString(First) + ":$" + GetColString(Last);
        }
        if (Layout.HasRepeatedRows()) {
            const uint32_t First = Layout.RepeatedRows.First;
            const uint32_t Last =
                Layout.RepeatedRows.Last == UINT32_MAX ? First : Layout.RepeatedRows.Last;
            // Columns come before rows, joined by a comma when both are set. Columns 0 to 1 with
            // row 0 on the sheet Data give 'Data'!$A:$B,'Data'!$1:$1 before escaping.
            if (!Titles.empty())
                Titles += ",";
            Titles += Quoted + "!$" + std::to_string(First + 1) + ":$" + std::to_string(Last + 1);
        }
        if (!Titles.empty())
            Names += "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" +
                     std::to_string(I) + "\">" + Titles + "</definedName>";
        // The text is made a formula literal before it is escaped, so the literal's own quotes are
        // escaped as well.
        for (const TsWorksheet::TsTextName& Name : Sheet->TextNames)
            Names += "<definedName name=\"" + Escaped(Name.Name) + "\" localSheetId=\"" +
                     std::to_string(I) + "\">" + Escaped(FormulaTextLiteral(Name.Text)) +
                     "</definedName>";
    }
    // The wrapper is left out when no sheet contributed a name.
    return Names.empty() ? std::string() : "<definedNames>" + Names + "</definedNames>";
}
