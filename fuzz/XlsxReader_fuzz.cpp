// Fuzz target: the XLSX reader on one part of a small package: the sheet part (most inputs), the
// workbook part, the style part or the shared strings, beside fixed good parts. Every failure must
// be one of the reader's exceptions; every cell must refer to a cell format the workbook has, and
// every rich-text run to a font it has. Shared strings read in pieces of a few bytes (the mode's
// upper bits) must give the table read in one piece, or fail where it fails, and the texts taken in
// place as they are scanned must be the ones the document tree reads. The part's bytes taken as a
// text must also read back as they are after the workbook escapes are written for them.
#include "spreadsheet/xlsx/XlsxReader.h"

#include "fuzz/FuzzSupport.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XmlParts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const Workbook = "<workbook xmlns:r=\"urn:r\"><workbookPr date1904=\"0\"/><sheets>"
                             "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* const Rels = "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" "
                         "Target=\"worksheets/sheet1.xml\"/></Relationships>";
const char* const Styles =
    "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[h]:mm\"/></numFmts>"
    "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><color theme=\"1\"/>"
    "</font></fonts><fills><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders><border/></borders><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\" fontId=\"1\"/>"
    "<xf numFmtId=\"164\"/><xf numFmtId=\"49\"/></cellXfs></styleSheet>";
const char* const Shared =
    "<sst><si><t>one</t></si><si><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></si></sst>";
const char* const Sheet =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row></sheetData>"
    "</worksheet>";

void CheckXStringRoundTrip(const std::string& AText) {
    const std::string Encoded = EncodeXString(AText);
    if (NeedsXStringEscapes(AText) != (Encoded != AText))
        std::abort();
    for (const TXStringEscapes Which : {TXStringEscapes::Needed, TXStringEscapes::All}) {
        std::string Back = Encoded;
        DecodeXString(Back, Which);
        if (Back != AText)
            std::abort();
    }
}

/// Two reads of one part: both fail, or both read the same texts with the same runs.
void CheckSameOutcome(bool ARead, const TsSharedStringTable& A, bool BRead,
                      const TsSharedStringTable& B) {
    if (ARead != BRead)
        std::abort();
    if (!ARead)
        return;
    if (A.Count() != B.Count())
        std::abort();
    for (uint64_t I = 0; I < A.Count(); ++I) {
        const auto RunsA = A.RichText(I);
        const auto RunsB = B.RichText(I);
        if (A.Text(I) != B.Text(I) ||
            !std::equal(RunsA.begin(), RunsA.end(), RunsB.begin(), RunsB.end()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const uint8_t Mode = Input.TakeByte();
    const std::string Part(Input.Rest());
    CheckXStringRoundTrip(Part);
    ZipWriter Writer;
    Writer.AddEntry("xl/workbook.xml", Mode % 8 == 0 ? Part : std::string(Workbook));
    Writer.AddEntry("xl/_rels/workbook.xml.rels", Rels);
    Writer.AddEntry("xl/styles.xml", Mode % 8 == 1 ? Part : std::string(Styles));
    Writer.AddEntry("xl/sharedStrings.xml", Mode % 8 == 2 ? Part : std::string(Shared));
    Writer.AddEntry("xl/worksheets/sheet1.xml", Mode % 8 >= 3 ? Part : std::string(Sheet));
    const std::string Bytes = Writer.Finish();
    MemoryStream Package{std::string(Bytes)};
    TsWorkbook Book;
    // Fixed here, so that no settings file is read and a run stays within the fuzzer's memory.
    Book.MemoryLimit = uint64_t(256) << 20;
    TsSpreadOOXMLReader Reader(&Book);
    bool Read = true;
    try {
        Reader.ReadFromStream(Package, "", 0);
    } catch (const EKestrova&) {
        Read = false;
    }
    if (Mode % 8 == 2) {
        MemoryStream Again{std::string(Bytes)};
        TsWorkbook PieceBook;
        PieceBook.MemoryLimit = Book.MemoryLimit;
        TsSpreadOOXMLReader Pieces(&PieceBook);
        Pieces.SharedStringsPieceBytes = 1 + Mode / 8;
        // Unpacked in blocks the input picks, against the default ones.
        Pieces.UnpackPieceBytes = fuzzsupport::BlockSizeOf(Data, Size, Pieces.UnpackPieceBytes);
        bool PiecesRead = true;
        try {
            Pieces.ReadFromStream(Again, "", 0);
        } catch (const EKestrova&) {
            PiecesRead = false;
        }
        CheckSameOutcome(Read, Reader.FSharedStrings, PiecesRead, Pieces.FSharedStrings);
        // The texts taken in place as they are scanned are the ones the document tree reads.
        MemoryStream Third{std::string(Bytes)};
        TsWorkbook TreeBook;
        TreeBook.MemoryLimit = Book.MemoryLimit;
        TsSpreadOOXMLReader Tree(&TreeBook);
        Tree.SharedTextsInPlace = false;
        bool TreeRead = true;
        try {
            Tree.ReadFromStream(Third, "", 0);
        } catch (const EKestrova&) {
            TreeRead = false;
        }
        CheckSameOutcome(Read, Reader.FSharedStrings, TreeRead, Tree.FSharedStrings);
    }
    if (!Read)
        return 0;
    for (int32_t I = 0; I < Book.GetWorksheetCount(); ++I) {
        const TsWorksheet* S = Book.GetWorksheetByIndex(I);
        for (const TsWorksheet::TCellFault& F : S->CellFaults)
            if (F.Row >= MaxSheetRows || F.Col >= MaxSheetCols || F.Message.empty())
                std::abort();
        for (auto E = S->Cells().GetEnumerator(); E.MoveNext();) {
            const TCell* C = E.GetCurrent();
            if (C->FormatIndex < 0 || C->FormatIndex >= Book.GetNumCellFormats())
                std::abort();
            for (const TsRichTextParam& R : C->RichTextParams())
                if (R.FirstIndex < 1 || !Book.GetFont(R.FontIndex))
                    std::abort();
        }
    }
    return 0;
}
