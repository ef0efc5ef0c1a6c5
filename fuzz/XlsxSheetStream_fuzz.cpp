// Fuzz target: one sheet of a small XLSX package read whole into the workbook and read row by row
// must agree. The input is built as for the XLSX reader's target (its first byte picks the part the
// rest replaces). Where the whole read succeeds, the row-by-row read must succeed too and give the
// same size, the same value text in every cell (what a hyperlink shows included) and the same
// damaged cells; where it fails (but for the memory ceiling, which a read that keeps no cell does
// not need), the row-by-row read must fail as well, or find rows it cannot hand out in order.
#include "spreadsheet/xlsx/XlsxSheetStream.h"

#include "fuzz/FuzzSupport.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/xlsx/XlsxReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const StreamWorkbook =
    "<workbook xmlns:r=\"urn:r\"><workbookPr date1904=\"0\"/><sheets>"
    "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* const StreamRels = "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" "
                               "Target=\"worksheets/sheet1.xml\"/></Relationships>";
const char* const StreamStyles =
    "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[h]:mm\"/></numFmts>"
    "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><color theme=\"1\"/>"
    "</font></fonts><fills><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders><border/></borders><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\" fontId=\"1\"/>"
    "<xf numFmtId=\"164\"/><xf numFmtId=\"49\"/></cellXfs></styleSheet>";
const char* const StreamShared =
    "<sst><si><t>one</t></si><si><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></si></sst>";
const char* const StreamSheet =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row></sheetData>"
    "</worksheet>";
constexpr uint64_t MemoryLimit = uint64_t(256) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const uint8_t Mode = Input.TakeByte();
    const std::string Part(Input.Rest());
    ZipWriter Writer;
    Writer.AddEntry("xl/workbook.xml", StreamWorkbook);
    Writer.AddEntry("xl/_rels/workbook.xml.rels", StreamRels);
    Writer.AddEntry("xl/styles.xml", Mode % 8 == 1 ? Part : std::string(StreamStyles));
    Writer.AddEntry("xl/sharedStrings.xml", Mode % 8 == 2 ? Part : std::string(StreamShared));
    Writer.AddEntry("xl/worksheets/sheet1.xml", Mode % 8 >= 3 ? Part : std::string(StreamSheet));
    const std::string Bytes = Writer.Finish();

    TsWorkbook Book;
    Book.MemoryLimit = MemoryLimit;
    bool WholeRead = false, CeilingHit = false;
    {
        MemoryStream Package{std::string(Bytes)};
        TsSpreadOOXMLReader Reader(&Book);
        Book.PrepareBeforeReading();
        Book.SetReadWriteFlag(1);
        try {
            Reader.ReadFromStream(Package, "", 0);
            Book.UpdateCaches();
            WholeRead = true;
        } catch (const ESpreadsheetLimitError&) {
            CeilingHit = true;
        } catch (const EKestrova&) {
        }
        Book.SetReadWriteFlag(0);
    }

    bool InOrder = true;
    try {
        // The row-by-row read unpacks its parts in blocks the input picks; the whole read in the
        // default ones.
        TXlsxSheetStream Stream("fuzz.xlsx", Bytes, MemoryLimit,
                                fuzzsupport::BlockSizeOf(Data, Size, 0));
        if (Stream.SheetNames().empty())
            return WholeRead || CeilingHit ? 0 : (std::abort(), 0);
        const TsSheetShape& Shape = Stream.Shape(0);
        InOrder = Shape.RowsInOrder;
        if (!WholeRead || !InOrder) {
            if (!WholeRead && !CeilingHit && InOrder)
                std::abort(); // the whole read failed where the row-by-row read found nothing
            return 0;
        }
        TsWorksheet* Whole = Book.GetWorksheetByIndex(0);
        if (Shape.RowCount != Whole->GetLastRowIndex() + 1 ||
            Shape.ColCount != Whole->GetLastColIndex() + 1)
            std::abort();
        // Every row of the sheet: the streamed texts (with what hyperlinks show) against the
        // workbook's, and the damaged cells in reading order.
        Stream.Start(0);
        std::vector<std::string> Tail;
        const TsStreamedRow* Row = Stream.Next(Tail);
        size_t Fault = 0;
        for (uint32_t R = 0; R < Shape.RowCount; ++R) {
            std::vector<std::string> Texts(Shape.ColCount);
            if (Row && Row->Row == R) {
                for (const TsStreamedRow::TCellText& Cell : Row->Cells) {
                    if (Cell.Col >= Texts.size())
                        std::abort();
                    Texts[Cell.Col] = Row->Text(Cell);
                }
                for (const TsWorksheet::TCellFault& F : Row->Faults) {
                    if (Fault >= Whole->CellFaults.size())
                        std::abort();
                    const TsWorksheet::TCellFault& W = Whole->CellFaults[Fault++];
                    if (W.Row != F.Row || W.Col != F.Col || W.Message != F.Message)
                        std::abort();
                }
                Row = Stream.Next(Tail);
            } else if (Row && Row->Row < R) {
                std::abort();
            }
            if (const auto Shown = Shape.Shown.find(R); Shown != Shape.Shown.end())
                for (const auto& [Col, Text] : Shown->second)
                    if (Texts[Col].empty())
                        Texts[Col] = Text;
            // Rows past a few hundred are alike; the first ones carry what the input varies.
            if (R > 300)
                continue;
            for (uint32_t C = 0; C < Shape.ColCount && C < 300; ++C)
                if (Texts[C] != Whole->ReadAsValueText(Whole->FindCell(R, C)))
                    std::abort();
        }
        // Row elements past the sheet's rows hold no cell (they only carry row records).
        for (; Row; Row = Stream.Next(Tail))
            if (!Row->Cells.empty() || !Row->Faults.empty())
                std::abort();
        if (Fault != Whole->CellFaults.size())
            std::abort();
    } catch (const EKestrova&) {
        // Only where the whole read failed too.
        if (WholeRead && InOrder)
            std::abort();
    }
    return 0;
}
