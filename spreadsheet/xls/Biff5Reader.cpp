/*
 * Turns the records of an Excel 5 workbook stream into the workbook model. Each of the two record
 * loops offers a record to the base class's common handler first and deals only with what that
 * handler leaves. The globals have to be read before the sheets: ReadBoundsheet creates the
 * worksheets that ReadWorksheet later fetches by CurrentSheetIndex. Within a sheet the handlers
 * share two pieces of state, Worksheet as the target of what they read and IncompleteCell as the
 * formula cell still waiting for its text.
 */
#include "spreadsheet/xls/Biff5Reader.h"

#include "spreadsheet/xls/Palette.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/model/Workbook.h"

#include <array>

TsSpreadBIFF5Reader::TsSpreadBIFF5Reader(TsWorkbook* AWorkbook) : TsSpreadBIFFReader(AWorkbook) {
    // The qualified call names this class's palette outright, since virtual dispatch inside a
    // constructor does not reach an override in a derived class.
    TsSpreadBIFF5Reader::PopulatePalette();
}

// The stream name tells the two compound formats apart: BIFF5 keeps its records in "Book", BIFF8
// in "Workbook".
bool TsSpreadBIFF5Reader::CheckStream(ByteStream& AStream) {
    return CompoundFileHasStream(AStream, "/Book");
}

bool TsSpreadBIFF5Reader::CheckFileFormat(ByteStream& AStream) {
    return CheckOLEFileFormat(AStream, &TsSpreadBIFF5Reader::CheckStream);
}

void TsSpreadBIFF5Reader::ReadFromStream(ByteStream& AStream, const std::string&, TsStreamParams) {
    ReadCompoundFileStream(AStream, "Book");
}

void TsSpreadBIFF5Reader::PopulatePalette() {
    UseDefaultPalette(PALETTE_BIFF5.data(), PALETTE_BIFF5.size());
}

void TsSpreadBIFF5Reader::ReadWorkbookGlobals(TsBIFFStream& AStream) {
    ReadRecords(AStream, [&](uint16_t AID) {
        if (ReadCommonGlobalsRecord(AStream, AID))
            return;
        // A null sheet files these link records under the workbook itself, where ReadWorksheet
        // passes its own sheet for the same two IDs.
        if (AID == 0x0016)
            ReadExternCount(AStream, nullptr);
        else if (AID == 0x0017)
            ReadExternSheet(AStream, nullptr);
    });
    // This waits for the end of the loop because a PALETTE record follows the FONT and XF records
    // whose colours depend on it.
    ResolvePaletteColors();
}

void TsSpreadBIFF5Reader::ReadWorksheet(TsBIFFStream& AStream) {
    Worksheet = Workbook->GetWorksheetByIndex(CurrentSheetIndex);
    // A formula still waiting for its text when the previous sheet ended must not pick up a string
    // from this one.
    IncompleteCell = nullptr;
    ReadRecords(AStream, [&](uint16_t AID) {
        if (ReadCommonSheetRecord(AStream, AID))
            return;
        switch (AID) {
        case 0x0016:
            ReadExternCount(AStream, Worksheet);
            break;
        case 0x0017:
            ReadExternSheet(AStream, Worksheet);
            break;
        case 0x001C:
            ReadComment(AStream);
            break;
        case 0x0099:
            ReadStandardWidth(AStream);
            break;
        default:
            break;
        }
    });
    FixCols(Worksheet);
    FixRows(Worksheet);
}

void TsSpreadBIFF5Reader::ReadBoundsheet(TsBIFFStream& AStream) {
    // The four bytes passed over are the stream position of the sheet. Sheets are matched by order
    // instead, so every record here must add exactly one sheet, or ReadWorksheet would fill the
    // wrong one.
    AStream.Skip(4);
    const uint8_t Visibility = AStream.ReadByte();
    const uint8_t Type = AStream.ReadByte();
    const uint8_t Len = AStream.ReadByte();
    const std::string Name = ReadHeldByteString(AStream, Len);
    TsWorksheet* Sheet = Workbook->AddStoredWorksheet(Name, Workbook->GetWorksheetCount());
    // Any non-zero state hides the sheet, so "hidden" and "very hidden" become the same thing in
    // the model.
    if (Visibility != 0)
        Sheet->SheetOptions.Include(soHidden);
    Sheet->ChartSheet = Type == BoundSheetChartType;
}

void TsSpreadBIFF5Reader::ReadFont(TsBIFFStream& AStream) {
    const uint16_t Height = AStream.ReadWord();
    const uint16_t Options = AStream.ReadWord();
    const uint16_t ColorIndex = AStream.ReadWord();
    const uint16_t Weight = AStream.ReadWord();
    const uint16_t Escapement = AStream.ReadWord();
    const uint8_t Underline = AStream.ReadByte();
    AStream.Skip(3);
    const uint8_t Len = AStream.ReadByte();
    auto Font = std::make_unique<TsFont>();
    Font->FontName = ReadHeldByteString(AStream, Len);
    // Heights are stored in twentieths of a point: 200 gives a size of 10.
    Font->Size = static_cast<float>(Height / 20.0);
    // Bold can be told by the option bit or by the weight, and either one is enough; underline
    // below works the same way.
    if ((Options & 0x01) || Weight >= 700)
        Font->Style.Include(fssBold);
    if (Options & 0x02)
        Font->Style.Include(fssItalic);
    if ((Options & 0x04) || Underline != 0)
        Font->Style.Include(fssUnderline);
    if (Options & 0x08)
        Font->Style.Include(fssStrikeOut);
    Font->Color = FontColor(ColorIndex);
    Font->Position = Escapement == 1 ? fpSuperscript : Escapement == 2 ? fpSubscript : fpNormal;
    AddFileFont(std::move(Font));
}

void TsSpreadBIFF5Reader::ReadFormat(TsBIFFStream& AStream) {
    const uint16_t Index = AStream.ReadWord();
    const uint8_t Len = AStream.ReadByte();
    const std::string Text = ReadHeldByteString(AStream, Len);
    // Records may come in any order of index and may leave gaps, so the table grows to fit: index
    // 164 needs 165 entries.
    if (FileNumFormats.size() <= Index)
        FileNumFormats.resize(static_cast<size_t>(Index) + 1);
    FileNumFormats[Index] = Text;
}

void TsSpreadBIFF5Reader::ReadXF(TsBIFFStream& AStream) {
    TsCellFormat Fmt;
    // The ID is the format's place in the list, so it has to be taken before Add makes the list
    // longer.
    Fmt.ID = CellFormatList.Count();
    const uint16_t FontIndex = AStream.ReadWord();
    const uint16_t NumFmt = AStream.ReadWord();
    const uint16_t Prot = AStream.ReadWord();
    const uint16_t Align = AStream.ReadWord();
    const uint32_t Fill = AStream.ReadDWord();
    const uint32_t Border = AStream.ReadDWord();

    Fmt.FontIndex = FindFontIndex(FontIndex);
    if (Fmt.FontIndex > 1)
        Fmt.UsedFormattingFields.Include(uffFont);
    SetXFNumberFormat(Fmt, NumFmt);
    SetXFHorAlignment(Fmt, Align & 0x07);
    SetXFVertAlignment(Fmt, (Align >> 4) & 0x07);
    if (Align & 0x08)
        Fmt.UsedFormattingFields.Include(uffWordWrap);
    // Bits 8 and 9 of the alignment word index this table, so its order is fixed by the format.
    // With 0x0209 the horizontal code is 1, wrapping is on, and the orientation is 2, a
    // counter-clockwise quarter turn.
    static constexpr TsTextRotation Orientations[] = {
        trHorizontal, rtStacked, rt90DegreeCounterClockwiseRotation, rt90DegreeClockwiseRotation};
    Fmt.TextRotation = Orientations[(Align >> 8) & 0x03];
    if (Fmt.TextRotation != trHorizontal)
        Fmt.UsedFormattingFields.Include(uffTextRotation);

    // Three sides have their line style and colour in the border word. The bottom side has both in
    // the top ten bits of the fill word, which is why Fill is read for cbSouth here and again for
    // the pattern and its two colours below.
    SetXFBorder(Fmt, cbNorth, Border & 0x07);
    SetXFBorder(Fmt, cbWest, (Border >> 3) & 0x07);
    SetXFBorder(Fmt, cbEast, (Border >> 6) & 0x07);
    SetXFBorder(Fmt, cbSouth, (Fill >> 22) & 0x07);
    Fmt.BorderStyles[cbNorth].Color = XFBorderColor((Border >> 9) & 0x7F);
    Fmt.BorderStyles[cbWest].Color = XFBorderColor((Border >> 16) & 0x7F);
    Fmt.BorderStyles[cbEast].Color = XFBorderColor((Border >> 23) & 0x7F);
    Fmt.BorderStyles[cbSouth].Color = XFBorderColor((Fill >> 25) & 0x7F);
    SetXFFill(Fmt, (Fill >> 16) & 0x3F, Fill & 0x7F, (Fill >> 7) & 0x7F);

    // A style XF keeps the default protection.
    if (!(Prot & 0x0004))
        SetXFProtection(Fmt, Prot & 0x0003);
    // Locked is the normal state of a cell, so only a format that differs from it is marked as
    // having protection of its own.
    if (!(Fmt.Protection == TsCellProtections{cpLockCell}))
        Fmt.UsedFormattingFields.Include(uffProtection);
    CellFormatList.Add(Fmt);
    ClearXFCache();
}

void TsSpreadBIFF5Reader::ReadDefinedName(TsBIFFStream& AStream) {
    const uint16_t Options = AStream.ReadWord();
    // Only built-in names, such as print areas and titles, are kept; the user's own names are
    // passed over.
    if (!(Options & 0x0020))
        return;
    AStream.ReadByte();
    const uint8_t NameLen = AStream.ReadByte();
    const uint16_t FormulaSize = AStream.ReadWord();
    AStream.Skip(2);
    const uint16_t SheetIndex = AStream.ReadWord();
    AStream.Skip(4);
    std::string Name = AStream.ReadByteString(NameLen, CodePage);
    TsRPNFormula Formula;
    // The name is kept only if its whole formula could be read. Sheet numbers count from 1 with 0
    // for the whole workbook, so after the subtraction -1 means no particular sheet.
    if (ReadRPNTokenArray(AStream, FormulaSize, Formula))
        DefinedNames.push_back(std::make_unique<TsBIFFDefinedName>(
            std::move(Name), std::move(Formula), static_cast<int32_t>(SheetIndex) - 1));
}

void TsSpreadBIFF5Reader::ReadRPNSheetIndex(TsBIFFStream& AStream, std::string& ADocument,
                                            int32_t& ASheet1, int32_t& ASheet2) {
    ADocument.clear();
    ASheet1 = -1;
    ASheet2 = -1;
    const int16_t Index = static_cast<int16_t>(AStream.ReadWord());
    // A negative index means a reference within this workbook, with the sheet numbers stored in
    // the token itself. Both branches consume 12 bytes after the index, and they must, or the
    // tokens that follow would be read out of step.
    if (Index < 0) {
        AStream.Skip(8);
        ASheet1 = static_cast<int16_t>(AStream.ReadWord());
        ASheet2 = AStream.ReadWord();
        return;
    }
    // An entry that the sheet's link list does not hold names another document that cannot be
    // followed: it counts as an external link.
    const TsBIFFExternSheetList* List = LinkLists.GetLocalLinks(Worksheet);
    // Link entries count from 1 in the token and from 0 in the list, so index 1 asks for item 0.
    const TsBIFFExternSheet* Entry = List ? List->GetItem(Index - 1) : nullptr;
    ADocument = Entry ? Entry->SheetName : std::string("?");
    AStream.Skip(12);
}

void TsSpreadBIFF5Reader::ReadLabel(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const uint16_t Len = AStream.ReadWord();
    WriteTextCell(Row, Col, XF, ReadHeldByteString(AStream, Len));
}

void TsSpreadBIFF5Reader::ReadRichString(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const uint16_t Len = AStream.ReadWord();
    const std::string Text = ReadHeldByteString(AStream, Len);
    TsRichTextParams Runs;
    // A record that ends after its text has no runs, and one that ends early keeps the whole runs
    // read so far.
    const uint8_t Count = AStream.RemainingBytes() >= 1 ? AStream.ReadByte() : 0;
    for (uint32_t I = 0; I < Count && AStream.RemainingBytes() >= 2; ++I) {
        TsRichTextParam Run;
        // Run positions count from 0 in the file and from 1 in the model.
        Run.FirstIndex = AStream.ReadByte() + 1;
        Run.FontIndex = AStream.ReadByte();
        Runs.push_back(Run);
    }
    WriteTextCell(Row, Col, XF, Text, Runs);
}

void TsSpreadBIFF5Reader::ReadStringRecord(TsBIFFStream& AStream) {
    const uint16_t Len = AStream.ReadWord();
    const std::string Text = ReadHeldByteString(AStream, Len);
    // This text is the result of the formula read just before. An empty string leaves the cell as
    // it is.
    if (Len != 0 && IncompleteCell != nullptr) {
        IncompleteCell->UTF8StringValue = Text;
        IncompleteCell->ContentType = ckText;
    }
    // Cleared in either case, so that a stray second string cannot overwrite the same cell.
    IncompleteCell = nullptr;
}

void TsSpreadBIFF5Reader::ReadStandardWidth(TsBIFFStream& AStream) {
    // The width is stored in 1/256 of a character: 2304 gives 9 characters.
    Worksheet->WriteDefaultColWidth(static_cast<float>(AStream.ReadWord() / 256.0), suChars);
}
