// An Excel 2007+ XML workbook of plain number and text cells written as the rows come.
#include "spreadsheet/xlsx/XlsxWriterStream.h"

#include "platform/base/Error.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/xlsx/XmlParts.h"
#include "spreadsheet/xlsx/XlsxWriterInternal.h"

#include <cmath>
#include <thread>

using namespace xlsxwriter::detail;

namespace {

// Pieces of about this size stay in the cache while they are deflated.
constexpr size_t PieceBytes = 256 * 1024;
constexpr size_t SheetNameChars = 31;
// The fastest level: the parts are large and deflating must keep up with the rows.
constexpr int CompressionLevel = 1;

bool IsXmlSpace(char C) {
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

size_t CodePoints(const std::string& AText) {
    size_t Count = 0;
    for (const char C : AText)
        if ((static_cast<unsigned char>(C) & 0xC0) != 0x80)
            ++Count;
    return Count;
}

std::string SheetPartName(size_t AIndex) {
    return "xl/worksheets/sheet" + std::to_string(AIndex + 1) + ".xml";
}

} // namespace

TsOOXMLStreamWriter::TsOOXMLStreamWriter(const std::string& AFileName)
    : FFile(std::make_unique<TsFileSave>(AFileName)) {
    ZipWriterOptions Options;
    Options.CompressionLevel = CompressionLevel;
    FZip = std::make_unique<ZipWriter>(FFile->Stream(), Options);
}

TsOOXMLStreamWriter::~TsOOXMLStreamWriter() = default;

void TsOOXMLStreamWriter::StartSheet(const std::string& AName) {
    FinishSheet();
    FDeflater = &FZip->BeginEntry(SheetPartName(FSheetNames.size()));
    FSheetNames.push_back(AName);
    // Deflating takes about as long as rendering: beside it, it costs next to no time.
    if (std::thread::hardware_concurrency() > 1)
        FBackground = std::make_unique<ZipBackgroundDeflater>(*FDeflater);
    FOpenRow = -1;
    FPiece = std::string(XmlHeader) + CRLF + "<worksheet xmlns=\"" + NsSpreadsheetML +
             "\" xmlns:r=\"" + NsRelationships + "\"><sheetData>";
}

void TsOOXMLStreamWriter::BeginCell(uint32_t ARow, uint32_t ACol) {
    if (!FDeflater) [[unlikely]]
        throw EKestrova("A cell was written before any sheet was started.");
    if (static_cast<int64_t>(ARow) != FOpenRow) {
        if (FOpenRow >= 0)
            FPiece += "</row>";
        if (FPiece.size() >= PieceBytes)
            FlushPiece(/*ALast=*/false);
        FPiece += "<row r=\"";
        AppendInt(FPiece, static_cast<int64_t>(ARow) + 1);
        FPiece += "\">";
        FOpenRow = ARow;
    }
    FPiece += "<c r=\"";
    AppendCellAddress(FPiece, ARow, ACol);
    FPiece += '"';
    ++FCellCount;
}

void TsOOXMLStreamWriter::WriteNumber(uint32_t ARow, uint32_t ACol, double AValue) {
    BeginCell(ARow, ACol);
    if (!std::isfinite(AValue)) [[unlikely]] {
        FPiece += " t=\"e\"><v>#NUM!</v></c>";
        return;
    }
    FPiece += "><v>";
    AppendDouble(FPiece, AValue);
    FPiece += "</v></c>";
}

void TsOOXMLStreamWriter::WriteText(uint32_t ARow, uint32_t ACol, std::string_view AText) {
    if (AText.empty())
        return;
    std::string Cleaned;
    if (NeedsXStringEscapes(AText)) [[unlikely]] {
        Cleaned = EncodeXString(AText);
        AText = Cleaned;
    }
    BeginCell(ARow, ACol);
    // Readers drop white space at the ends of a text unless told to keep it.
    const bool Keep = !AText.empty() && (IsXmlSpace(AText.front()) || IsXmlSpace(AText.back()));
    FPiece += Keep ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    AppendEscaped(FPiece, AText);
    FPiece += "</t></is></c>";
}

void TsOOXMLStreamWriter::FlushPiece(bool ALast) {
    if (FBackground) {
        FBackground->Write(FPiece);
        if (ALast) {
            FBackground->Wait();
            FBackground.reset();
        }
        return;
    }
    FDeflater->Write(FPiece);
    FPiece.clear();
}

void TsOOXMLStreamWriter::FinishSheet() {
    if (!FDeflater)
        return;
    if (FOpenRow >= 0)
        FPiece += "</row>";
    FPiece += "</sheetData></worksheet>";
    FlushPiece(/*ALast=*/true);
    FZip->EndEntry();
    FDeflater = nullptr;
    FOpenRow = -1;
}

void TsOOXMLStreamWriter::Save() {
    FinishSheet();
    for (const std::string& Name : FSheetNames)
        if (CodePoints(Name) > SheetNameChars)
            throw EKestrova("File cannot be written because the name of worksheet \"" + Name +
                            "\" is too long (max " + std::to_string(SheetNameChars) +
                            " characters).");
    std::string ContentTypes = std::string(XmlHeader) + CRLF + "<Types xmlns=\"" + NsContentTypes +
                               "\"><Default Extension=\"rels\" ContentType=\"application/"
                               "vnd.openxmlformats-package.relationships+xml\"/>"
                               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                               "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string Sheets;
    std::string Rels =
        std::string(XmlHeader) + CRLF + "<Relationships xmlns=\"" + NsPackageRelationships + "\">";
    for (size_t I = 0; I < FSheetNames.size(); ++I) {
        const std::string Id = std::to_string(I + 1);
        ContentTypes += "<Override PartName=\"/" + SheetPartName(I) +
                        "\" ContentType=\"application/vnd.openxmlformats-officedocument."
                        "spreadsheetml.worksheet+xml\"/>";
        Sheets += "<sheet name=\"" + Escaped(EncodeXString(FSheetNames[I])) + "\" sheetId=\"" + Id +
                  "\" r:id=\"rId" + Id + "\"/>";
        Rels += "<Relationship Id=\"rId" + Id + "\" Type=\"" + RelTypeWorksheet +
                "\" Target=\"worksheets/sheet" + Id + ".xml\"/>";
    }
    ContentTypes += "</Types>";
    Rels += "<Relationship Id=\"rId" + std::to_string(FSheetNames.size() + 1) + "\" Type=\"" +
            RelTypeStyles + "\" Target=\"styles.xml\"/></Relationships>";
    const std::string RootRels = std::string(XmlHeader) + CRLF + "<Relationships xmlns=\"" +
                                 NsPackageRelationships + "\"><Relationship Id=\"rId1\" Type=\"" +
                                 RelTypeOfficeDocument +
                                 "\" Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string Workbook = std::string(XmlHeader) + CRLF + "<workbook xmlns=\"" +
                                 NsSpreadsheetML + "\" xmlns:r=\"" + NsRelationships +
                                 "\"><bookViews><workbookView/></bookViews><sheets>" + Sheets +
                                 "</sheets></workbook>";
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
    FZip->Close();
    FFile->Commit();
}
