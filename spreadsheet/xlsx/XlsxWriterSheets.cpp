// The sheet parts of the XLSX writer: view, columns, rows and cells, protection, merged ranges,
// hyperlinks and page setup.
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XmlParts.h"
#include "spreadsheet/xlsx/XlsxWriter.h"
#include "spreadsheet/xlsx/XlsxWriterInternal.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <cmath>

using namespace xlsxwriter::detail;

namespace {

// Renders a sheet's worksheet part and, along the way, the shared-strings entries of its text
// cells. WriteWorksheetPart adds the sheet's FSheets entry, sets CurSheetIndex and the used area,
// and then writes the elements before the cells, the cells, and the elements after them. The cell
// writers get their buffer from BeginCell and finish with EndCell, which lets cells of the current
// sheet go into its text without a detour. WriteLabel keeps FSharedStringsBody and
// SharedStringCount in step across all sheets, since a text cell holds just the position of its
// entry. Ids of comments and links come from GetSheetRelIds and must agree with the relationships
// part.
constexpr size_t MaxTextCellChars = 32767;

std::string CellAddress(uint32_t ARow, uint32_t ACol) {
    std::string Out;
    AppendCellAddress(Out, ARow, ACol);
    return Out;
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx; skipping them leaves
// one byte for each character.
bool IsContinuationByte(char C) {
    return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

/// Byte offset of the 0-based character index (the size when the text is shorter).
size_t ByteOffsetOfChar(const std::string& AText, size_t ACharIndex) {
    // In "aéb", stored as 61 C3 A9 62, index 2 gives offset 3 and index 3 gives the size, 4. The
    // result never falls inside a character, so a cut there leaves valid UTF-8.
    size_t Chars = 0;
    for (size_t I = 0; I < AText.size(); ++I) {
        if (IsContinuationByte(AText[I]))
            continue;
        if (Chars == ACharIndex)
            return I;
        ++Chars;
    }
    return AText.size();
}

bool IsSheetWriterXmlSpace(char C) {
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

/// Readers drop white space at the ends of a text unless told to keep it; the mark costs a fifth
/// of a short entry, so it goes only where it matters.
const char* SharedStringStart(const std::string& AText) {
    // The test for empty must come first, as front() and back() have no meaning on an empty
    // string.
    if (!AText.empty() &&
        (IsSheetWriterXmlSpace(AText.front()) || IsSheetWriterXmlSpace(AText.back())))
        return "<si><t xml:space=\"preserve\">";
    return "<si><t>";
}

// Counts code points, not bytes: "aéb" has four bytes and gives 3.
size_t CharCount(const std::string& AText) {
    size_t Count = 0;
    for (const char C : AText)
        if (!IsContinuationByte(C))
            ++Count;
    return Count;
}

/// The text escaped for a "t" element: the workbook escapes first, then XML's.
std::string TextForXml(std::string_view AText) {
    // A reader undoes the two in reverse: its XML parser resolves the entities, and what is left
    // still holds the workbook's escapes.
    return Escaped(EncodeXString(AText));
}

std::string Inches(double AMillimetres) {
    std::string Out;
    // Page measures are kept in millimetres but stored in inches: 50.8 becomes 2.
    AppendDouble(Out, AMillimetres / 25.4);
    return Out;
}

} // namespace

// --- Sheet part -------------------------------------------------------------------------------

void TsSpreadOOXMLWriter::WriteWorksheetPart(TsWorksheet* ASheet) {
    // Taken before the entry is added, so it is the new entry's index. The comments, VML and
    // relationship writers find the sheet's entry through it.
    CurSheetIndex = static_cast<int32_t>(FSheets.size());
    FSheets.emplace_back();
    FSheets.back().Sheet = std::make_unique<TsPartStream>();
    // This refers to the stream on the heap, not to the vector's element, so it stays valid when
    // FSheets grows.
    TsPartStream& S = *FSheets.back().Sheet;
    // Fills the four used-area fields, which DimensionElement and WriteSheetDataElement read; it
    // has to run before either.
    GetSheetDimensions(ASheet, FFirstRow, FLastRow, FFirstCol, FLastCol);
    // One allocation up front spares the copies (and fresh pages) of growing: a cell takes up to
    // about 45 bytes, a text cell's entry in the shared strings a few more than its text. Room
    // that stays unused is never touched.
    // A large part is deflated as it is rendered from a certain size on, and needs no more.
    S.Text.reserve(std::min<size_t>(ASheet->GetCellCount() * 48 + 4096, (17u << 20)));
    // The body is shared by all sheets, so the room is added to what earlier sheets have put
    // there.
    FSharedStringsBody.reserve(FSharedStringsBody.size() + ASheet->GetCellCount() * 64);
    int32_t CommentsId = -1;
    int32_t FirstHyperlinkId = -1;
    // Must be given the sheet in the same state as when its relationships are written, or the ids
    // would differ.
    GetSheetRelIds(ASheet, CommentsId, FirstHyperlinkId);

    std::string Head = XmlHeader;
    Head += std::string("<worksheet xmlns=\"") + NsSpreadsheetML + "\" xmlns:r=\"" +
            NsRelationships + "\">";
    // The schema fixes the order of a worksheet's children, and Excel reports a file as damaged
    // when it is broken. A new element has to go in at its place in this sequence, here or in the
    // tail below.
    Head += SheetPrElement(ASheet);
    Head += DimensionElement();
    Head += SheetViewsElement(ASheet);
    Head += SheetFormatElement(ASheet);
    Head += ColumnsElement(ASheet);
    // The head must be in the stream before the cells are rendered, because the cell writers
    // append to the stream's text themselves.
    S.WriteBuffer(Head);
    WriteSheetDataElement(S, ASheet);
    std::string Tail = SheetProtectionElement(ASheet);
    Tail += MergeCellsElement(ASheet);
    Tail += HyperlinksElement(ASheet, FirstHyperlinkId);
    Tail += PrintOptionsElement(ASheet);
    Tail += PageMarginsElement(ASheet);
    Tail += PageSetupElement(ASheet);
    Tail += HeaderFooterElement(ASheet);
    Tail += PageBreaksElements(ASheet);
    // This id belongs to the VML drawing, not to the comments part, which has the next one.
    // Without the element the notes would have no shapes to show.
    if (CommentsId > 0)
        Tail += "<legacyDrawing r:id=\"rId" + std::to_string(CommentsId) + "\" />";
    Tail += "</worksheet>";
    S.WriteBuffer(Tail);
    // Nothing may be appended after this: the rest of the text goes to the deflater, when there is
    // one, and the call waits for it.
    S.EndSpill();
}

std::string TsSpreadOOXMLWriter::SheetPrElement(TsWorksheet* ASheet) const {
    std::string Children;
    // Without a tab colour of its own the sheet gets no tabColor; the schema wants it ahead of
    // pageSetUpPr.
    if (ASheet->TabColor() != scNotDefined)
        Children += "<tabColor rgb=\"" + ColorHex(ASheet->TabColor()) + "\" />";
    // Excel heeds the page counts of the pageSetup element when this mark is set; otherwise it
    // prints by scale.
    if (ASheet->PageLayout.FitWidthToPages > 0 || ASheet->PageLayout.FitHeightToPages > 0)
        Children += "<pageSetUpPr fitToPage=\"1\" />";
    return Children.empty() ? std::string() : "<sheetPr>" + Children + "</sheetPr>";
}

std::string TsSpreadOOXMLWriter::DimensionElement() const {
    const uint32_t R1 = FFirstRow, R2 = FLastRow, C1 = FFirstCol, C2 = FLastCol;
    // A used area of one cell is given as "B3", a larger one as "B3:D9".
    const std::string Ref = (R1 == R2 && C1 == C2)
                                ? CellAddress(R1, C1)
                                : CellAddress(R1, C1) + ":" + CellAddress(R2, C2);
    return "<dimension ref=\"" + Ref + "\" />";
}

std::string TsSpreadOOXMLWriter::SheetViewsElement(TsWorksheet* ASheet) const {
    // V gathers the attributes that differ from the schema's defaults, so an ordinary sheet adds
    // few or none.
    std::string V;
    // The option has an effect just when the workbook itself is protected too.
    if (ASheet->SheetOptions.Contains(soPanesProtection) && Workbook->IsProtected())
        V += Attr("windowProtection", "1");
    if (!ASheet->SheetOptions.Contains(soShowGridLines))
        V += Attr("showGridLines", "0");
    if (!ASheet->SheetOptions.Contains(soShowHeaders))
        V += Attr("showRowColHeaders", "0");
    if (ASheet == Workbook->ActiveWorksheet())
        V += Attr("tabSelected", "1");
    // The zoom goes in as a whole percentage, 1.25 as "125", and is left out when it is within
    // 0.001 of normal size.
    if (Workbook->Options.Contains(boWriteZoomFactor) &&
        std::fabs(ASheet->ZoomFactor() - 1.0) > 0.001)
        V += Attr("zoomScale", std::to_string(std::lround(ASheet->ZoomFactor() * 100)));
    // Any other mode writes nothing and leaves the direction to the reader.
    if (ASheet->BiDiMode() == bdLTR)
        V += Attr("rightToLeft", "0");
    else if (ASheet->BiDiMode() == bdRTL)
        V += Attr("rightToLeft", "1");
    std::string A;
    // Both parts must be set. If not, A stays empty and each branch below picks its own default
    // cell.
    if (ASheet->ActiveCellRow() != NoRowCol && ASheet->ActiveCellCol() != NoRowCol)
        A = CellAddress(ASheet->ActiveCellRow(), ASheet->ActiveCellCol());
    const std::string Open = "<sheetViews><sheetView workbookViewId=\"0\"" + V + ">";
    const std::string Close = "</sheetView></sheetViews>";
    const auto Selection = [](const char* APane, const std::string& ACell) {
        std::string Out = "<selection";
        if (APane != nullptr)
            Out += Attr("pane", APane);
        return Out + " activeCell=\"" + ACell + "\" sqref=\"" + ACell + "\" />";
    };
    // The option alone does not freeze anything; at least one of the two counts must differ from
    // zero.
    if (ASheet->SheetOptions.Contains(soHasFrozenPanes) &&
        (ASheet->LeftPaneWidth != 0 || ASheet->TopPaneHeight != 0)) {
        const int32_t C = ASheet->LeftPaneWidth;
        const int32_t R = ASheet->TopPaneHeight;
        if (C > 0 && R > 0) {
            // The counts of frozen columns and rows are also the 0-based indexes of the first cell
            // that scrolls. With one column and two rows frozen, Tr is B1, Bl is A3 and Br is B3.
            const std::string Tr = CellAddress(0, C), Bl = CellAddress(R, 0),
                              Br = CellAddress(R, C);
            // Without an active cell the selection goes to the first cell of the scrolling pane.
            if (A.empty())
                A = Br;
            // Freezing both ways makes four panes. Each gets a selection except the top left one,
            // and the active cell belongs to the bottom right one.
            return Open + "<pane xSplit=\"" + std::to_string(C) + "\" ySplit=\"" +
                   std::to_string(R) + "\" topLeftCell=\"" + Br +
                   "\" activePane=\"bottomRight\" state=\"frozen\" />" + Selection("topRight", Tr) +
                   Selection("bottomLeft", Bl) + Selection("bottomRight", A) + Close;
        }
        // With just columns frozen there are two panes, and the one that scrolls is called
        // "topRight"; with just rows frozen, below, it is "bottomLeft".
        if (C > 0) {
            const std::string Tr = CellAddress(0, C);
            if (A.empty())
                A = Tr;
            return Open + "<pane xSplit=\"" + std::to_string(C) + "\" topLeftCell=\"" + Tr +
                   "\" activePane=\"topRight\" state=\"frozen\" />" + Selection("topRight", A) +
                   Close;
        }
        if (R > 0) {
            const std::string Bl = CellAddress(R, 0);
            if (A.empty())
                A = Bl;
            return Open + "<pane ySplit=\"" + std::to_string(R) + "\" topLeftCell=\"" + Bl +
                   "\" activePane=\"bottomLeft\" state=\"frozen\" />" + Selection("bottomLeft", A) +
                   Close;
        }
        return {};
    }
    if (A.empty())
        A = "A1";
    return Open + Selection(nullptr, A) + Close;
}

std::string TsSpreadOOXMLWriter::SheetFormatElement(TsWorksheet* ASheet) const {
    std::string Out = "<sheetFormatPr baseColWidth=\"10\" defaultColWidth=\"";
    // The width is in characters and the height in points, whatever units the workbook uses, both
    // with two decimals.
    AppendFixed2(Out, ASheet->ReadDefaultColWidth(suChars));
    Out += "\" defaultRowHeight=\"";
    AppendFixed2(Out, ASheet->ReadDefaultRowHeight(suPoints));
    Out += "\" customHeight=\"true\" />";
    return Out;
}

std::string TsSpreadOOXMLWriter::ColumnsElement(TsWorksheet* ASheet) const {
    const float DefaultWidth = ASheet->ReadDefaultColWidth(suChars);
    // Columns past the format's limit are dropped, since an element for one would make the file
    // invalid.
    const uint32_t LastCol = std::min<uint32_t>(ASheet->GetLastColIndex(), MaxSheetCols - 1);
    std::string Out = "<cols>";
    // Every column up to the last gets its own element, also one without a record, which then has
    // the default width and no style.
    for (uint32_t C = 0; C <= LastCol; ++C) {
        double Width = DefaultWidth;
        std::string Custom, Style, Hidden;
        if (const TsColRecord* Rec = ASheet->FindCol(C)) {
            if (Rec->WidthType == cwtCustom) {
                // Record widths are in the workbook's units and must become character widths; the
                // default width is already read in characters.
                Width = Workbook->ConvertUnits(Rec->Width, Workbook->Units, suChars);
                Custom = "customWidth=\"1\" ";
            }
            // Format 0 is the default and needs no attribute.
            if (Rec->FormatIndex > 0)
                Style = "style=\"" + std::to_string(Rec->FormatIndex) + "\" ";
            if (Rec->RecordFlags.Contains(rcfHidden))
                Hidden = " hidden=\"1\"";
        }
        // The file counts columns from 1, so column index 2 gives min="3" and max="3".
        const std::string N = std::to_string(C + 1);
        Out += "<col min=\"" + N + "\" max=\"" + N + "\" width=\"";
        AppendFixed2(Out, Width);
        Out += "\" " + Custom + Style + Hidden + " />";
    }
    Out += "</cols>";
    return Out;
}

// --- Rows and cells ---------------------------------------------------------------------------

void TsSpreadOOXMLWriter::WriteSheetDataElement(TsPartStream& AStream, TsWorksheet* ASheet) {
    const uint32_t R1 = FFirstRow, R2 = FLastRow, C1 = FFirstCol, C2 = FLastCol;
    // Spans are 1-based and the same for each row, hence built once: a used area from column B to
    // D has indexes 1 to 3 and gives "2:4".
    std::string Spans = " spans=\"";
    AppendInt(Spans, static_cast<int64_t>(C1) + 1);
    Spans += ":";
    AppendInt(Spans, static_cast<int64_t>(C2) + 1);
    Spans += "\"";

    // Only rows that hold a cell or have a record are written; each row's cells come from one
    // walk over the cell store, so a sparse sheet costs what it holds.
    const auto& Rows = ASheet->RowRecords();
    // Starts at the first record inside the used area; records above it are not written.
    auto RowIt = Rows.lower_bound(R1);
    auto Cells = ASheet->Cells().GetRangeEnumerator(R1, C1, R2, C2);
    TCell* Cell = Cells.MoveNext() ? Cells.GetCurrent() : nullptr;
    std::string Text = "<sheetData>";
    // Merges two sequences sorted by row, the cells and the row records. With cells in rows 2 and
    // 5 and records for rows 3 and 5, the passes write row 2 from cells alone, row 3 from its
    // record alone, and row 5 from both.
    while (Cell != nullptr || (RowIt != Rows.end() && RowIt->first <= R2)) {
        // With no cell left the row starts at the highest value, so the test below takes the
        // record, which the loop condition guarantees to be there.
        uint32_t Row = Cell != nullptr ? Cell->Row : UINT32_MAX;
        const TsRowRecord* Rec = nullptr;
        // A record is used up when its row comes before the next cell's or is the same. One for a
        // later row waits for a later pass, which keeps the rows ascending.
        if (RowIt != Rows.end() && RowIt->first <= R2 && RowIt->first <= Row) {
            Row = RowIt->first;
            Rec = &RowIt->second;
            ++RowIt;
        }
        Text += "<row r=\"";
        AppendInt(Text, static_cast<int64_t>(Row) + 1);
        Text += "\"";
        Text += Spans;
        if (Rec != nullptr) {
            // A record kept only for a format, a page break or the hidden flag has no height of
            // its own; a height of 0 would hide the row.
            if (Rec->HeightType != rhtDefault) {
                Text += " ht=\"";
                // Heights are converted from the workbook's units to points.
                AppendFixed2(Text, Workbook->ConvertUnits(Rec->Height, Workbook->Units, suPoints));
                Text += "\"";
            }
            // A height that is neither default nor custom is written without this mark, so readers
            // may fit the row again.
            if (Rec->HeightType == rhtCustom)
                Text += " customHeight=\"1\"";
            // Excel ignores a row's style unless customFormat is set.
            if (Rec->FormatIndex > 0)
                Text += " s=\"" + std::to_string(Rec->FormatIndex) + "\" customFormat=\"1\"";
            if (Rec->RecordFlags.Contains(rcfHidden))
                Text += " hidden=\"1\"";
        }
        Text += ">";
        // The row's start tag has to reach the stream before its cells, which bypass Text and
        // would otherwise end up in front of it.
        AStream.WriteBuffer(Text);
        Text.clear();
        // Lets BeginCell recognise the sheet's stream. It is set just around the cells, so that a
        // cell writer called for another stream uses the separate buffer.
        FSheetStream = &AStream;
        // Takes all cells of this row and stops on the first of the next one, which the outer loop
        // then handles. This relies on the enumerator going row by row.
        while (Cell != nullptr && Cell->Row == Row) {
            WriteCellToStream(AStream, Cell);
            Cell = Cells.MoveNext() ? Cells.GetCurrent() : nullptr;
        }
        FSheetStream = nullptr;
        // Done between rows, when no cell writer holds a reference into the stream's text. The
        // row's end tag simply follows with the next write.
        SpillSheetPart(AStream);
        Text += "</row>";
    }
    Text += "</sheetData>";
    // Writes the last row's end tag as well, or an empty sheetData element when there was no row.
    AStream.WriteBuffer(Text);
}

std::string& TsSpreadOOXMLWriter::BeginCell(ByteStream& AStream) {
    // Cells of the sheet being written go straight into its text.
    if (FSheetStream != nullptr && &AStream == FSheetStream)
        return FSheetStream->Text;
    // Clearing keeps the capacity, which is what makes reuse cheap. The buffer serves one cell at
    // a time: EndCell must come before the next BeginCell.
    FCellText.clear();
    return FCellText;
}

void TsSpreadOOXMLWriter::EndCell(ByteStream& AStream, const std::string& AOut) {
    // The address tells which buffer BeginCell gave out. Text put straight into the sheet is
    // already in place, and writing it here would double the cell.
    if (&AOut == &FCellText)
        AStream.WriteBuffer(FCellText);
}

void TsSpreadOOXMLWriter::AppendCellStart(std::string& AOut, uint32_t ARow, uint32_t ACol,
                                          const TCell* ACell) const {
    // Format 0 and the number type are the defaults of a cell element; leaving them out keeps
    // the sheet part a third smaller.
    AOut += "<c r=\"";
    // The tag stays open after this, so that the caller can add a type attribute before closing
    // it. A null cell is allowed and gets no style.
    AppendCellAddress(AOut, ARow, ACol);
    AOut += "\"";
    if (ACell != nullptr && ACell->FormatIndex != 0) {
        AOut += " s=\"";
        AppendInt(AOut, ACell->FormatIndex);
        AOut += "\"";
    }
}

void TsSpreadOOXMLWriter::WriteBlank(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                     TCell* ACell) {
    std::string& Out = BeginCell(AStream);
    AppendCellStart(Out, ARow, ACol, ACell);
    // A blank cell is written for its format; the empty value gives it no content.
    Out += "><v></v></c>";
    EndCell(AStream, Out);
}

void TsSpreadOOXMLWriter::WriteBool(ByteStream& AStream, uint32_t ARow, uint32_t ACol, bool AValue,
                                    TCell* ACell) {
    std::string& Out = BeginCell(AStream);
    AppendCellStart(Out, ARow, ACol, ACell);
    // The file stores booleans as 1 and 0 under type "b", not as words.
    Out += AValue ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
    EndCell(AStream, Out);
}

void TsSpreadOOXMLWriter::WriteError(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                     TsErrorValue AValue, TCell* ACell) {
    std::string& Out = BeginCell(AStream);
    AppendCellStart(Out, ARow, ACol, ACell);
    // An error cell holds the error's text rather than a number.
    Out += " t=\"e\"><v>" + Escaped(GetErrorValueStr(AValue)) + "</v></c>";
    EndCell(AStream, Out);
}

void TsSpreadOOXMLWriter::WriteNumber(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                      double AValue, TCell* ACell) {
    // A number element cannot hold NaN or an infinity; programs refuse the whole file for it.
    if (!std::isfinite(AValue)) {
        // Handed over before BeginCell, so the cell gets one complete element and not a
        // half-written number first.
        WriteError(AStream, ARow, ACol, errOverflow, ACell);
        return;
    }
    std::string& Out = BeginCell(AStream);
    AppendCellStart(Out, ARow, ACol, ACell);
    Out += "><v>";
    AppendDouble(Out, AValue);
    Out += "</v></c>";
    EndCell(AStream, Out);
}

void TsSpreadOOXMLWriter::WriteDateTime(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                        double AValue, TCell* ACell) {
    // A date is a plain number in the file, and just the cell's number format makes it show as a
    // date. DateMode chooses the epoch, so it must be set before any cell is written.
    WriteNumber(AStream, ARow, ACol, ConvertDateTimeToExcelDateTime(AValue, DateMode), ACell);
}

void TsSpreadOOXMLWriter::WriteFormula(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                       TCell* ACell) {
    std::string Formula;
    // The formula is looked up in Worksheet, which therefore has to be the sheet that owns the
    // cell. Unlike the other cell writers, this one needs a cell that is not null.
    if (const TsFormula* F = Worksheet->Formulas().FindFormulaOfCell(ACell))
        Formula = F->Text;
    // The "f" element takes the formula without its equals sign: "=A1+B1" is stored as "A1+B1".
    if (!Formula.empty() && Formula.front() == '=')
        Formula.erase(0, 1);
    std::string Type;
    std::string Value;
    // The last result goes along as the cached value, so a reader can show it without calculating.
    // Its kind decides the type attribute; a number needs none, and other contents leave the value
    // out.
    switch (ACell->ContentType) {
    case ckNumber:
    case ckDateTime:
        Value = "<v>";
        AppendDouble(Value, ACell->NumberValue);
        Value += "</v>";
        break;
    case ckText:
        // Type "str" holds the text in the cell itself, so a formula's text takes no
        // shared-strings entry and leaves SharedStringCount alone.
        Type = " t=\"str\"";
        Value = "<v>" + TextForXml(ACell->UTF8StringValue) + "</v>";
        break;
    case ckBool:
        Type = " t=\"b\"";
        Value = ACell->BoolValue ? "<v>1</v>" : "<v>0</v>";
        break;
    case ckError:
        Type = " t=\"e\"";
        Value = "<v>" + Escaped(GetErrorValueStr(ACell->ErrorValue)) + "</v>";
        break;
    default:
        break;
    }
    std::string& Out = BeginCell(AStream);
    AppendCellStart(Out, ARow, ACol, ACell);
    Out += Type + "><f>" + Escaped(Formula) + "</f>" + Value + "</c>";
    EndCell(AStream, Out);
}

void TsSpreadOOXMLWriter::WriteLabel(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                     const std::string& AValue, TCell* ACell) {
    std::string& Body = FSharedStringsBody;
    const TsRichTextParams* Runs = ACell != nullptr ? &ACell->RichTextParams() : nullptr;
    // The size in bytes is at least the number of characters, so a text that passes this quick
    // test cannot exceed the character limit. Longer ones are counted properly in WriteLabelText.
    if ((Runs == nullptr || Runs->empty()) && AValue.size() <= MaxTextCellChars &&
        !NeedsXStringEscapes(AValue)) {
        // The common case, straight into the shared strings without a copy.
        Body += SharedStringStart(AValue);
        AppendEscaped(Body, AValue);
        Body += "</t></si>";
    } else {
        WriteLabelText(ARow, ACol, AValue, ACell);
    }
    std::string& Out = BeginCell(AStream);
    AppendCellStart(Out, ARow, ACol, ACell);
    Out += " t=\"s\"><v>";
    // The count before it is raised is the 0-based position of the entry just appended. If two
    // entries are already there, this cell refers to 2.
    AppendInt(Out, SharedStringCount);
    Out += "</v></c>";
    EndCell(AStream, Out);
    // Must go up once for each "si" element, or later cells would show the wrong text. Equal texts
    // are not merged: each text cell adds its own entry.
    ++SharedStringCount;
}

void TsSpreadOOXMLWriter::WriteLabelText(uint32_t ARow, uint32_t ACol, const std::string& AValue,
                                         const TCell* ACell) {
    std::string Text = AValue;
    // Counting the characters walks the whole text, so the size is checked first.
    if (Text.size() > MaxTextCellChars && CharCount(Text) > MaxTextCellChars) {
        // The cut falls between characters, not bytes: 40000 times "é" is 80000 bytes and is cut
        // to 65534. The user is told through the workbook's error messages, and the file is still
        // written.
        Text.resize(ByteOffsetOfChar(Text, MaxTextCellChars));
        Workbook->AddErrorMsgFmt(
            "Text value exceeds the %d character limit in cell %s and has been truncated.",
            static_cast<int>(MaxTextCellChars), CellAddress(ARow, ACol).c_str());
    }
    const std::string Cleaned = TextForXml(Text);
    std::string& Body = FSharedStringsBody;
    const TsRichTextParams* Runs = ACell != nullptr ? &ACell->RichTextParams() : nullptr;
    if (Runs == nullptr || Runs->empty()) {
        Body += SharedStringStart(Cleaned);
        Body += Cleaned;
        Body += "</t></si>";
    } else {
        // Text and runs are both copies, so adjusting the line endings leaves the cell in the
        // model as it was. They go in together because run positions refer to characters of this
        // text.
        TsRichTextParams Params = *Runs;
        FixLineEndings(Text, Params);
        // Counted after the line endings are fixed, as it serves as the end of the last run.
        const size_t Length = CharCount(Text);
        // Cuts out the characters from AFirst up to but not including AEnd. Run positions are in
        // characters, so they become byte offsets first; an end before the start gives an empty
        // piece instead of a huge unsigned length.
        const auto Piece = [&](size_t AFirst, size_t AEnd) {
            const size_t B1 = ByteOffsetOfChar(Text, AFirst);
            const size_t B2 = ByteOffsetOfChar(Text, AEnd);
            return TextForXml(Text.substr(B1, B2 > B1 ? B2 - B1 : 0));
        };
        Body += "<si>";
        // Run positions are 1-based; a 0 is treated like 1, the start of the text.
        const size_t First = Params.front().FirstIndex > 0 ? Params.front().FirstIndex - 1 : 0;
        // Text ahead of the first run gets a run without font properties and so takes the cell's
        // font. For "Hello world" with one run starting at 7, this writes "Hello " and the loop
        // writes "world".
        if (First > 0)
            Body += "<r><t xml:space=\"preserve\">" + Piece(0, First) + "</t></r>";
        for (size_t I = 0; I < Params.size(); ++I) {
            const size_t Start = Params[I].FirstIndex > 0 ? Params[I].FirstIndex - 1 : 0;
            // A run ends where the next one starts, and the last at the end of the text. Starts of
            // 1 and 7 in "Hello world" give characters 0 to 6 and 6 to 11, the end not included.
            const size_t End = I + 1 < Params.size() && Params[I + 1].FirstIndex > 0
                                   ? static_cast<size_t>(Params[I + 1].FirstIndex - 1)
                                   : Length;
            const TsFont* Font = Workbook->GetFont(Params[I].FontIndex);
            Body += "<r>";
            // A font index that finds nothing still keeps its text, just without font properties.
            if (Font != nullptr)
                Body += FontElement(*Font, false);
            // The mark to keep white space goes on each run, because a split often leaves a blank
            // at the end of one.
            Body += "<t xml:space=\"preserve\">" + Piece(Start, End) + "</t></r>";
        }
        Body += "</si>";
    }
}

// --- After the cells --------------------------------------------------------------------------

std::string TsSpreadOOXMLWriter::SheetProtectionElement(TsWorksheet* ASheet) const {
    // The flag decides alone: stored protection settings or a hash are not written for a sheet
    // without it.
    if (!ASheet->SheetOptions.Contains(soProtected))
        return {};
    std::string A = Attr("sheet", "1") + Attr("scenarios", "1");
    A += ProtectionHashAttrs(ASheet->CryptoInfo,
                             {"password", "hashValue", "algorithmName", "saltValue", "spinCount"});
    // In this element "1" means locked. These three are unlocked by default in the schema, so they
    // are written just when the set contains them.
    const TsWorksheetProtections& P = ASheet->SheetProtection;
    if (P.Contains(spObjects))
        A += Attr("objects", "1");
    if (P.Contains(spSelectLockedCells))
        A += Attr("selectLockedCells", "1");
    if (P.Contains(spSelectUnlockedCells))
        A += Attr("selectUnlockedCells", "1");
    // These are locked by default in the schema, so here it is the absent ones that must be
    // written, as "0", to allow the action. With spSort missing from the set, sort="0" lets users
    // sort.
    const std::pair<TsWorksheetProtection, const char*> Absent[] = {
        {spDeleteColumns, "deleteColumns"},
        {spDeleteRows, "deleteRows"},
        {spFormatCells, "formatCells"},
        {spFormatColumns, "formatColumns"},
        {spFormatRows, "formatRows"},
        {spInsertColumns, "insertColumns"},
        {spInsertHyperlinks, "insertHyperlinks"},
        {spInsertRows, "insertRows"},
        {spSort, "sort"}};
    for (const auto& [Item, Name] : Absent)
        if (!P.Contains(Item))
            A += Attr(Name, "0");
    return "<sheetProtection" + A + " />";
}

std::string TsSpreadOOXMLWriter::MergeCellsElement(TsWorksheet* ASheet) const {
    const TsMergedCells& Merged = ASheet->MergedCells();
    // The schema asks for at least one merged range in the element, so none is written for an
    // empty list.
    if (Merged.IsEmpty())
        return {};
    std::string Out = "<mergeCells count=\"" + std::to_string(Merged.Count()) + "\">";
    for (auto E = Merged.GetEnumerator(); E.MoveNext();) {
        const TsCellRange* R = E.GetCurrent();
        Out +=
            "<mergeCell ref=\"" + GetCellRangeString(R->Row1, R->Col1, R->Row2, R->Col2) + "\" />";
    }
    Out += "</mergeCells>";
    return Out;
}

std::string TsSpreadOOXMLWriter::HyperlinksElement(TsWorksheet* ASheet, int32_t AFirstRelId) const {
    const TsHyperlinks& Links = ASheet->Hyperlinks();
    if (Links.IsEmpty() && ASheet->HyperlinkRanges().empty())
        return {};
    // Runs on through both loops, the cells' links first and then the ranges', in step with
    // WriteSheetRelsPart. The order or the test for an address must not change in one place alone.
    int32_t K = AFirstRelId;
    std::string Out = "<hyperlinks>";
    for (auto E = Links.GetEnumerator(); E.MoveNext();) {
        const TsHyperlink* Link = E.GetCurrent();
        std::string Address, Bookmark;
        SplitHyperlink(Link->Target, Address, Bookmark);
        std::string A = "ref=\"" + CellAddress(Link->Row, Link->Col) + "\"";
        // A link can have an address, a bookmark or both. With comments on the sheet and three
        // links of which the second has just a bookmark, the ids are rId3, none and rId4.
        if (!Address.empty())
            A += Attr("r:id", "rId" + std::to_string(K++));
        if (!Bookmark.empty())
            A += Attr("location", Escaped(Bookmark));
        const std::string Display = ASheet->ReadAsTextAt(Link->Row, Link->Col);
        // The cell's text is added just when it says something other than the target.
        if (!Display.empty() && Display != Link->Target)
            A += Attr("display", Escaped(Display));
        if (!Link->Tooltip.empty())
            A += Attr("tooltip", TextForXml(Link->Tooltip));
        Out += "<hyperlink " + A + " />";
    }
    // Ranges get no display text, as they may cover more than one cell.
    for (const TsHyperlinkRange& Link : ASheet->HyperlinkRanges()) {
        std::string Address, Bookmark;
        SplitHyperlink(Link.Target, Address, Bookmark);
        const TsCellRange& R = Link.Range;
        std::string A =
            "ref=\"" + CellAddress(R.Row1, R.Col1) + ":" + CellAddress(R.Row2, R.Col2) + "\"";
        if (!Address.empty())
            A += Attr("r:id", "rId" + std::to_string(K++));
        if (!Bookmark.empty())
            A += Attr("location", Escaped(Bookmark));
        if (!Link.Tooltip.empty())
            A += Attr("tooltip", TextForXml(Link.Tooltip));
        Out += "<hyperlink " + A + " />";
    }
    Out += "</hyperlinks>";
    return Out;
}

std::string TsSpreadOOXMLWriter::PrintOptionsElement(TsWorksheet* ASheet) const {
    std::string A;
    if (ASheet->PageLayout.Options.Contains(pgoPrintGridLines))
        A += Attr("gridLines", "1");
    if (ASheet->PageLayout.Options.Contains(pgoPrintHeadings))
        A += Attr("headings", "1");
    // Without any option set, the whole element is left out.
    return A.empty() ? std::string() : "<printOptions" + A + " />";
}

std::string TsSpreadOOXMLWriter::PageMarginsElement(TsWorksheet* ASheet) const {
    const TsPageLayout& L = ASheet->PageLayout;
    return "<pageMargins left=\"" + Inches(L.LeftMargin) + "\" right=\"" + Inches(L.RightMargin) +
           "\" top=\"" + Inches(L.TopMargin) + "\" bottom=\"" + Inches(L.BottomMargin) +
           "\" header=\"" + Inches(L.HeaderMargin) + "\" footer=\"" + Inches(L.FooterMargin) +
           "\" />";
}

std::string TsSpreadOOXMLWriter::PageSetupElement(TsWorksheet* ASheet) const {
    const TsPageLayout& L = ASheet->PageLayout;
    std::string A;
    // A result of 0 means that no known paper size fits the page, and the attribute is left out.
    if (const uint16_t Paper = FindExcelPaperSize(L.PageWidth, L.PageHeight); Paper > 0)
        A += Attr("paperSize", std::to_string(Paper));
    // Fitting to pages and scaling exclude each other, so one or the other is written.
    if (L.Options.Contains(pgoFitToPages))
        A += Attr("fitToWidth", std::to_string(L.FitWidthToPages)) +
             Attr("fitToHeight", std::to_string(L.FitHeightToPages));
    else
        A += Attr("scale", std::to_string(L.ScalingFactor));
    A += Attr("orientation", L.Orientation == spoLandscape ? "landscape" : "portrait");
    if (L.Options.Contains(pgoUseFirstPageNumber))
        A += Attr("useFirstPageNumber", "1");
    // The number is written in any case, but it takes effect through useFirstPageNumber above.
    A += Attr("firstPageNumber", std::to_string(L.StartPageNumber));
    if (L.Options.Contains(pgoOverThenDown))
        A += Attr("pageOrder", "overThenDown");
    if (L.Options.Contains(pgoBlackAndWhite))
        A += Attr("blackAndWhite", "1");
    if (L.Options.Contains(pgoDraft))
        A += Attr("draft", "1");
    return "<pageSetup" + A + " />";
}

std::string TsSpreadOOXMLWriter::HeaderFooterElement(TsWorksheet* ASheet) const {
    const TsPageLayout& L = ASheet->PageLayout;
    if (!L.HasHeader() && !L.HasFooter())
        return {};
    // Texts are stored by position: 0 for the first page, 1 for odd pages, 2 for even ones. The
    // odd texts serve all pages for which no other kind is switched on.
    const bool OddEven = L.Options.Contains(pgoDifferentOddEven);
    const bool First = L.Options.Contains(pgoDifferentFirst);
    std::string Out = "<headerFooter";
    if (First)
        Out += Attr("differentFirst", "1");
    if (OddEven)
        Out += Attr("differentOddEven", "1");
    Out += ">";
    const auto Element = [&](const char* AName, const std::string& AText) {
        Out += std::string("<") + AName + ">" + Escaped(AText) + "</" + AName + ">";
    };
    if (!L.Headers[1].empty())
        Element("oddHeader", L.Headers[1]);
    if (!L.Footers[1].empty())
        Element("oddFooter", L.Footers[1]);
    // The even texts are written even when empty, unlike the others. The schema wants the order
    // odd, even, first.
    if (OddEven) {
        Element("evenHeader", L.Headers[2]);
        Element("evenFooter", L.Footers[2]);
    }
    if (First) {
        if (!L.Headers[0].empty())
            Element("firstHeader", L.Headers[0]);
        if (!L.Footers[0].empty())
            Element("firstFooter", L.Footers[0]);
    }
    Out += "</headerFooter>";
    return Out;
}

std::string TsSpreadOOXMLWriter::PageBreaksElements(TsWorksheet* ASheet) const {
    std::string Out;
    // Works for row and column records alike, since both pair an index with a record that has
    // flags.
    const auto Breaks = [&](const auto& ARecords, const char* AName, const char* AMax) {
        std::string Items;
        size_t Count = 0;
        for (const auto& [Index, Rec] : ARecords)
            if (Rec.RecordFlags.Contains(rcfPageBreak)) {
                // The id is the 0-based index of the row or column that starts the new page: a
                // flag on row index 10 breaks above row 11.
                Items +=
                    "<brk id=\"" + std::to_string(Index) + "\" max=\"" + AMax + "\" man=\"1\" />";
                ++Count;
            }
        if (Count == 0)
            return;
        // Both counts are equal because each break written is a manual one.
        const std::string N = std::to_string(Count);
        Out += std::string("<") + AName + " count=\"" + N + "\" manualBreakCount=\"" + N + "\">" +
               Items + "</" + AName + ">";
    };
    // The limit runs along the break: a row break spans the columns up to index 16383, a column
    // break the rows up to index 1048575.
    Breaks(ASheet->RowRecords(), "rowBreaks", "16383");
    Breaks(ASheet->ColRecords(), "colBreaks", "1048575");
    return Out;
}
