/*
 * Loads a BIFF2 stream, which holds a single sheet, into a new worksheet. ReadFromStream buffers
 * the input, and ReadRecordStream walks the records in file order and hands each to its method by
 * ID. Later records lean on state left by earlier ones: fonts and number formats gather in lists
 * that MakeFormat looks up at once, so they must come before the formats that use them. Cell
 * records then refer to those formats by index. A few members carry a value from one record to the
 * next, such as ExtendedXF, CurrentFont and IncompleteCell.
 */
#include "spreadsheet/xls/Biff2Reader.h"

#include "platform/base/ByteStream.h"
#include "spreadsheet/xls/Palette.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint16_t ID_BOF = 0x0009;
constexpr uint16_t ID_EOF = 0x000A;

} // namespace

void SetBIFF2FormatLimits(TsFormatLimits& ALimits) {
    // The general BIFF limits go in first and the palette is narrowed afterwards; the other way
    // round the shared call could undo the 8.
    SetBIFFFormatLimits(ALimits);
    ALimits.PaletteLimit = 8;
}

TsSpreadBIFF2Reader::TsSpreadBIFF2Reader(TsWorkbook* AWorkbook) : TsSpreadBIFFReader(AWorkbook) {
    SetBIFF2FormatLimits(Limits);
    // The qualified name fixes which version runs: a derived class is not yet constructed here.
    TsSpreadBIFF2Reader::AddBuiltinNumFormats();
}

void TsSpreadBIFF2Reader::AddBuiltinNumFormats() {
    // Every number format of a BIFF2 file comes from its own FORMAT records.
    FirstNumFormatIndexInFile = 0;
    // With the list empty, the first FORMAT record gets index 0, the number by which formats refer
    // to it.
    FileNumFormats.clear();
}

// Looks for a BOF record at the very start: bytes 09 00 are its ID and 04 00 its length, both low
// byte first. A stream shorter than four bytes gives false, as does a read error of the EKestrova
// family. The caller's position is put back, so several readers can probe the same stream in turn.
bool TsSpreadBIFF2Reader::CheckFileFormat(ByteStream& AStream) {
    const int64_t Start = AStream.Position();
    bool Result = false;
    try {
        AStream.SetPosition(0);
        uint8_t Head[4] = {};
        Result = AStream.Read(Head, 4) == 4 && Head[0] == 0x09 && Head[1] == 0x00 &&
                 Head[2] == 0x04 && Head[3] == 0x00;
    } catch (const EKestrova&) {
        Result = false;
    }
    AStream.SetPosition(Start);
    return Result;
}

void TsSpreadBIFF2Reader::ReadFromStream(ByteStream& AStream, const std::string&, TsStreamParams) {
    MemoryStream Copy;
    // Only the bytes from the current position onward are taken, so the caller must have placed
    // the stream at the BOF record.
    Copy.CopyFrom(AStream, AStream.Size() - AStream.Position());
    ReadRecordStream(Copy.Bytes());
}

void TsSpreadBIFF2Reader::ReadRecordStream(const std::string& AData) {
    Worksheet = Workbook->AddWorksheet("Sheet", true);
    TsBIFFStream S(AData);
    bool BOFFound = false;
    while (S.NextRecord()) {
        RecordSize = S.Header().Size;
        const uint16_t ID = S.Header().ID;
        switch (ID) {
        case 0x0001:
            ReadBlank(S);
            break;
        case 0x0002:
            ReadInteger(S);
            break;
        case 0x0003:
            ReadNumber(S);
            break;
        case 0x0004:
            ReadLabel(S);
            break;
        case 0x0005:
            ReadBool(S);
            break;
        case 0x0006:
            ReadFormula(S);
            break;
        case 0x0007:
        case 0x0207:
            ReadStringRecord(S);
            break;
        case 0x0008:
            ReadRowInfo(S);
            break;
        case ID_BOF:
            BOFFound = true;
            break;
        case 0x0012:
            ReadProtect2(S);
            break;
        case 0x0013:
            ReadPassword2(S);
            break;
        case 0x0014:
        case 0x0015:
            // Both records share one layout; the flag is true for 0x0014 and false for 0x0015.
            ReadHeaderFooter(S, ID == 0x0014);
            break;
        case 0x0019:
            ReadWindowProtect(S);
            break;
        case 0x001A:
            ReadVerticalPageBreaks(S, Worksheet);
            break;
        case 0x001B:
            ReadHorizontalPageBreaks(S, Worksheet);
            break;
        case 0x001C:
            ReadComment(S);
            break;
        case 0x001D:
            ReadSelection(S);
            break;
        case 0x001E:
            ReadFormat(S);
            break;
        case 0x0020:
            ReadColumnDefault(S);
            break;
        case 0x0022:
            // A BIFF2 sheet may count its dates from 1904 as well.
            ReadDateMode(S);
            break;
        case 0x0024:
            ReadColWidth(S);
            break;
        case 0x0025:
            ReadDefaultRowHeight(S);
            break;
        case 0x0026:
        case 0x0027:
        case 0x0028:
        case 0x0029:
            // The four IDs are consecutive and become a margin number from 0 to 3: 0x0028 gives 2.
            ReadMargin(S, ID - 0x0026);
            break;
        case 0x002A:
            ReadPrintHeaders(S);
            break;
        case 0x002B:
            ReadPrintGridLines(S);
            break;
        case 0x0031:
            ReadFont(S);
            break;
        case 0x003E:
            ReadWindow2(S);
            break;
        case 0x0041:
            ReadPane(S);
            break;
        case 0x0042:
            ReadCodePage(S);
            break;
        case 0x0043:
            ReadXF(S);
            break;
        case 0x0044:
            // Stays in force until the next such record, and ReadRowColXF takes it for cells whose
            // own index field is too small.
            ExtendedXF = S.ReadWord();
            break;
        case 0x0045:
            ReadFontColor(S);
            break;
        case 0x0055:
            ReadDefColWidth(S);
            break;
        case 0x0063:
            ReadObjectProtect(S, nullptr);
            break;
        default:
            break;
        }
        // Tested after the switch, so that the BOF record itself can set the flag. Any other first
        // record ends the import here.
        if (!BOFFound)
            throw ESpreadsheetReadError("BOF record not found.");
        // Whatever follows the EOF record is ignored.
        if (ID == ID_EOF)
            break;
    }
    // These wait for the end of the loop, since width, height and format records may come at any
    // point in the stream.
    FixCols(Worksheet);
    FixRows(Worksheet);
}

// --- Cells ---

void TsSpreadBIFF2Reader::ReadRowColXF(TsBIFFStream& AStream, uint32_t& ARow, uint32_t& ACol,
                                       uint32_t& AXF) {
    // Each cell record opens with the same seven bytes: row, column and three attribute bytes. The
    // cell methods call this first, which leaves the stream at the value.
    ARow = AStream.ReadWord();
    ACol = AStream.ReadWord();
    const uint8_t Attr0 = AStream.ReadByte();
    // Six bits hold indexes 0 to 62 directly, and 63 means that the real index is in ExtendedXF.
    // An attribute byte of 0x45 gives 5, while 0x7F gives 63 and so the extended index.
    AXF = Attr0 & 0x3F;
    if (AXF == 63)
        AXF = ExtendedXF;
    AStream.Skip(2);
}

void TsSpreadBIFF2Reader::ReadBlank(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    ApplyCellFormatting(CellAt(Row, Col), XF);
}

void TsSpreadBIFF2Reader::ReadInteger(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    // The value is an unsigned word, so it covers 0 to 65535 and is never negative.
    const uint16_t Value = AStream.ReadWord();
    TCell* Cell = CellAt(Row, Col);
    Worksheet->WriteNumberToCell(Cell, Value);
    ApplyCellFormatting(Cell, XF);
}

void TsSpreadBIFF2Reader::ReadNumber(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const double Value = AStream.ReadDouble();
    TCell* Cell = CellAt(Row, Col);
    // A date is stored as a plain number and only its number format tells them apart, so the
    // format index goes along with the value.
    StoreNumberOrDate(Cell, Value, XF);
    ApplyCellFormatting(Cell, XF);
}

void TsSpreadBIFF2Reader::ReadLabel(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const uint8_t Len = AStream.ReadByte();
    WriteTextCell(Row, Col, XF, ReadHeldByteString(AStream, Len));
}

void TsSpreadBIFF2Reader::ReadFormula(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    // These eight bytes are the result saved with the formula. They are stored whether or not the
    // formula itself is read, so the cell shows a value without being recalculated.
    const std::string_view Result = AStream.ReadBytes(8);
    // Not used, but it must be consumed so that the stream stands at the token data.
    AStream.ReadByte();
    TCell* Cell = CellAt(Row, Col);
    StoreFormulaResult(Cell, reinterpret_cast<const uint8_t*>(Result.data()), XF);
    // The tests run from left to right, so tokens are parsed only when the option asks for them
    // and the record still has data. A formula that cannot be parsed replaces the saved result
    // with an error value and logs a message, and the import goes on.
    if (Workbook->Options.Contains(boReadFormulas) && AStream.RemainingBytes() >= 1 &&
        !ReadFormulaTokens(AStream, Cell)) {
        Worksheet->WriteErrorValue(Cell, errFormulaNotSupported);
        Workbook->AddErrorMsg("The formula in cell " + TsWorksheet::GetCellString(Row, Col) +
                              " is not supported by this file format: .xls");
    }
    ApplyCellFormatting(Cell, XF);
}

// Supplies the text for the cell that IncompleteCell points to. An empty text leaves that cell as
// it is, and without a waiting cell the text is dropped. The pointer is cleared in each case, so a
// second string record cannot overwrite the same cell.
void TsSpreadBIFF2Reader::ReadStringRecord(TsBIFFStream& AStream) {
    const uint8_t Len = AStream.ReadByte();
    const std::string Text = ReadHeldByteString(AStream, Len);
    if (Len != 0 && IncompleteCell != nullptr) {
        IncompleteCell->UTF8StringValue = Text;
        IncompleteCell->ContentType = ckText;
    }
    IncompleteCell = nullptr;
}

// --- Formats and fonts ---

void TsSpreadBIFF2Reader::ReadFormat(TsBIFFStream& AStream) {
    const uint8_t Len = AStream.ReadByte();
    // The position in this list is the format's number, so an empty string is added too; leaving
    // it out would shift the formats after it.
    FileNumFormats.push_back(ReadHeldByteString(AStream, Len));
}

void TsSpreadBIFF2Reader::ReadFont(TsBIFFStream& AStream) {
    const uint16_t Height = AStream.ReadWord();
    const uint16_t Options = AStream.ReadWord();
    const uint8_t Len = AStream.ReadByte();
    auto Font = std::make_unique<TsFont>();
    Font->FontName = std::string(AStream.ReadBytes(Len));
    // Heights come in twentieths of a point: 200 gives a 10 point font.
    Font->Size = static_cast<float>(Height / 20.0);
    if (Options & 0x01)
        Font->Style.Include(fssBold);
    if (Options & 0x02)
        Font->Style.Include(fssItalic);
    if (Options & 0x04)
        Font->Style.Include(fssUnderline);
    if (Options & 0x08)
        Font->Style.Include(fssStrikeOut);
    // Taken before the move, which empties Font. The object itself stays where it is, so
    // ReadFontColor can still set its colour through this pointer.
    CurrentFont = Font.get();
    // BIFF2 numbers its fonts without the gap at 4.
    AddFileFont(std::move(Font), false);
}

void TsSpreadBIFF2Reader::ReadFontColor(TsBIFFStream& AStream) {
    const uint16_t Index = AStream.ReadWord();
    // A colour record belongs to the font record before it; with no font yet there is nothing to
    // colour.
    if (CurrentFont == nullptr)
        return;
    // 0x7FFF stands for the automatic colour and is no palette index, so it is caught before the
    // lookup.
    CurrentFont->Color = Index == 0x7FFF ? scBlack : Palette->GetColor(Index);
}

// Builds the format for both ReadXF and ReadColumnDefault, which unpack their bytes differently
// but share the layout of AAlign. The font is copied into the workbook with its present colour, so
// a colour record read later does not reach formats already made.
TsCellFormat TsSpreadBIFF2Reader::MakeFormat(uint32_t AFontIndex, uint32_t ANumFormat,
                                             uint8_t AAlign) {
    TsCellFormat Fmt;
    if (!FontList.empty()) {
        const uint32_t Index = AFontIndex > 4 ? AFontIndex - 1 : AFontIndex;
        if (Index >= FontList.size())
            throw ESpreadsheetReadError("The file refers to font " + std::to_string(AFontIndex) +
                                        " but defines only " + std::to_string(FontList.size()) +
                                        " fonts.");
        const TsFont* F = FontList[Index].get();
        // Searching first lets formats with the same font share one workbook entry. Entry 0 counts
        // as the default, so only a higher index marks the font field as used.
        int32_t W = Workbook->FindFont(F->FontName, F->Size, F->Style, F->Color, fpNormal);
        if (W < 0)
            W = Workbook->AddFont(F->FontName, F->Size, F->Style, F->Color, fpNormal);
        Fmt.FontIndex = W;
        if (W > 0)
            Fmt.UsedFormattingFields.Include(uffFont);
    }
    // A number beyond the list, or one whose text is empty, leaves the format at its default
    // instead of failing.
    if (ANumFormat < FileNumFormats.size() && !FileNumFormats[ANumFormat].empty()) {
        const std::string& FormatStr = FileNumFormats[ANumFormat];
        Fmt.NumberFormatIndex = Workbook->AddNumberFormat(FormatStr);
        if (const TsNumFormatParams* Params = Workbook->GetNumberFormat(Fmt.NumberFormatIndex)) {
            Fmt.NumberFormat = Params->GetNumFormat();
            Fmt.NumberFormatStr = Params->GetNumFormatStr();
            if (Fmt.NumberFormat != nfGeneral)
                Fmt.UsedFormattingFields.Include(uffNumberFormat);
        }
    }
    // The low three bits are the alignment, the next four the left, right, top and bottom borders,
    // and the highest one the shading. 0x4A, for instance, gives alignment 2 with a left and a
    // bottom border.
    SetXFHorAlignment(Fmt, AAlign & 0x07);
    if (AAlign & 0x08)
        Fmt.Border.Include(cbWest);
    if (AAlign & 0x10)
        Fmt.Border.Include(cbEast);
    if (AAlign & 0x20)
        Fmt.Border.Include(cbNorth);
    if (AAlign & 0x40)
        Fmt.Border.Include(cbSouth);
    if (!Fmt.Border.Empty())
        Fmt.UsedFormattingFields.Include(uffBorder);
    if (AAlign & 0x80) {
        Fmt.Background.Style = fsGray50;
        Fmt.Background.FgColor = scBlack;
        Fmt.Background.BgColor = scTransparent;
        Fmt.UsedFormattingFields.Include(uffBackground);
    }
    return Fmt;
}

void TsSpreadBIFF2Reader::ReadXF(TsBIFFStream& AStream) {
    const uint8_t FontIndex = AStream.ReadByte();
    AStream.ReadByte();
    // Two fields share this byte: the low six bits are the number format and the top two the
    // protection. 0x41 gives format 1 and protection value 1.
    const uint8_t NumProt = AStream.ReadByte();
    const uint8_t Align = AStream.ReadByte();
    TsCellFormat Fmt = MakeFormat(FontIndex, NumProt & 0x3F, Align);
    // The count before adding is the position the format is about to take, so ID and list index
    // agree.
    Fmt.ID = CellFormatList.Count();
    SetXFProtection(Fmt, (NumProt >> 6) & 0x03);
    // Locked and nothing else is the normal state of a cell, so only a different set is marked as
    // used.
    if (!(Fmt.Protection == TsCellProtections{cpLockCell}))
        Fmt.UsedFormattingFields.Include(uffProtection);
    CellFormatList.Add(Fmt);
    // The list has just grown, so results remembered for XF indexes are dropped.
    ClearXFCache();
}

void TsSpreadBIFF2Reader::ReadColumnDefault(TsBIFFStream& AStream) {
    const uint32_t First = AStream.ReadWord();
    const uint32_t Last = AStream.ReadWord();
    AStream.ReadByte();
    const uint8_t Attr1 = AStream.ReadByte();
    const uint8_t Attr2 = AStream.ReadByte();
    // The top two bits allow only fonts 0 to 3, and the low six give the number format: 0x83 means
    // font 2 and format 3.
    TsCellFormat Fmt = MakeFormat(Attr1 >> 6, Attr1 & 0x3F, Attr2);
    Fmt.ID = CellFormatList.Count();
    CellFormatList.Add(Fmt);
    ClearXFCache();
    const int32_t Index = Workbook->AddCellFormat(Fmt);
    // Columns beyond the format's columns are not made, whatever the record says.
    const uint32_t End = std::min<uint32_t>(Last, static_cast<uint32_t>(Limits.ColLimit));
    // The record's last column is exclusive: 2 and 5 cover columns 2, 3 and 4. ReadColWidth, in
    // contrast, includes its last column.
    for (uint32_t C = First; C < End; ++C)
        Worksheet->WriteColFormatIndex(C, Index);
}

void TsSpreadBIFF2Reader::ReadColWidth(TsBIFFStream& AStream) {
    const uint32_t First = AStream.ReadByte();
    const uint32_t Last = AStream.ReadByte();
    const uint16_t Width = AStream.ReadWord();
    // Widths come in 1/256 of a character, so 2560 is 10 characters, converted to the workbook's
    // unit before it is compared or stored.
    const double W = Workbook->ConvertUnits(Width / 256.0, suChars, Workbook->Units);
    // A width equal to the default needs no column entry. The tolerance absorbs rounding in the
    // conversion.
    if (std::fabs(W - Worksheet->ReadDefaultColWidth(Workbook->Units)) < 0.001)
        return;
    // The counter is wider than the byte it was read from; an 8-bit one would wrap at 255 and
    // never pass a Last of 255.
    for (uint32_t C = First; C <= Last; ++C)
        Worksheet->WriteColWidth(C, static_cast<float>(W), Workbook->Units, cwtCustom);
}

void TsSpreadBIFF2Reader::ReadDefaultRowHeight(TsBIFFStream& AStream) {
    // The top bit is a flag and is masked off; the rest is in twentieths of a point, so 0x00FF
    // gives 12.75.
    Worksheet->WriteDefaultRowHeight(static_cast<float>((AStream.ReadWord() & 0x7FFF) / 20.0),
                                     suPoints);
}

void TsSpreadBIFF2Reader::ReadRowInfo(TsBIFFStream& AStream) {
    const uint32_t Row = AStream.ReadWord();
    AStream.Skip(4);
    const uint16_t Height = AStream.ReadWord();
    AStream.Skip(2);
    const uint8_t HasAttributes = AStream.ReadByte();
    uint32_t XF = 0;
    // The XF index closes the full record; shorter forms have none.
    if (AStream.RemainingBytes() >= 7) {
        AStream.Skip(5);
        XF = AStream.ReadWord();
    }
    const double H = Workbook->ConvertUnits((Height & 0x7FFF) / 20.0, suPoints, Workbook->Units);
    // A row of default height gets no record of its own unless the file marks it as having
    // attributes, since its format would be lost otherwise.
    if (std::fabs(H - Worksheet->ReadDefaultRowHeight(Workbook->Units)) < 0.01 &&
        HasAttributes != 1)
        return;
    TsRowRecord* Rec = Worksheet->GetRow(Row);
    Rec->Height = static_cast<float>(H);
    // The top bit tells an automatic height from one set by hand: 0x812C is an automatic height of
    // 300 / 20 = 15 points.
    Rec->HeightType = (Height & 0x8000) ? rhtAuto : rhtCustom;
    // A short record leaves XF at 0, so such a row takes the file's first format.
    Rec->FormatIndex = FindFormatIndex(XF);
}

void TsSpreadBIFF2Reader::ReadWindow2(TsBIFFStream& AStream) {
    AStream.ReadByte();
    // Clears as well as sets, so the file's flag replaces whatever the new sheet had by default.
    const auto Set = [this](bool AOn, TsSheetOption AOption) {
        if (AOn)
            Worksheet->SheetOptions.Include(AOption);
        else
            Worksheet->SheetOptions.Exclude(AOption);
    };
    // Each call consumes one byte, so the order of these three lines is the order of the flags in
    // the record.
    Set(AStream.ReadByte() != 0, soShowGridLines);
    Set(AStream.ReadByte() != 0, soShowHeaders);
    Set(AStream.ReadByte() != 0, soHasFrozenPanes);
}

void TsSpreadBIFF2Reader::ReadProtect2(TsBIFFStream& AStream) {
    ReadProtect(AStream, nullptr);
    // Must follow ReadProtect, whose result it reads back from the workbook. With one sheet per
    // file, the same flag covers both.
    Worksheet->Protect(Workbook->IsProtected());
}

void TsSpreadBIFF2Reader::ReadPassword2(TsBIFFStream& AStream) {
    const uint16_t Hash = AStream.ReadWord();
    // A zero hash means that no password is set, and the existing crypto data stays untouched.
    if (Hash == 0)
        return;
    TsCryptoInfo Info;
    char Buf[8];
    // The hash is kept as four lower-case hex digits with leading zeros, so 0x0A3F becomes 0a3f.
    // Four digits and the closing zero fit the buffer.
    std::snprintf(Buf, sizeof Buf, "%.4x", Hash);
    Info.PasswordHash = Buf;
    Info.Algorithm = haExcel;
    Workbook->CryptoInfo = Info;
    Worksheet->CryptoInfo = Info;
}

// --- Token layouts of BIFF2 ---

void TsSpreadBIFF2Reader::ReadRPNAttr(TsBIFFStream& AStream, uint8_t AIdentifier) {
    switch (AIdentifier) {
    case 1:
    case 2:
    case 8:
    case 16:
    case 32:
        AStream.ReadByte();
        break;
    case 4:
        // A count byte comes first and sets how much follows: a count of 3 skips 3 * 2 + 1 = 7
        // more bytes.
        AStream.Skip(static_cast<uint32_t>(AStream.ReadByte()) * 2 + 1);
        break;
    default:
        break;
    }
}

uint16_t TsSpreadBIFF2Reader::ReadRPNFunc(TsBIFFStream& AStream) {
    // Function numbers take one byte here, so they end at 255; reading a word would swallow the
    // start of the next token.
    return AStream.ReadByte();
}

void TsSpreadBIFF2Reader::ReadRPNSharedFormulaBase(TsBIFFStream& AStream, int32_t& ARow,
                                                   int32_t& ACol) {
    // The row takes a word but the column only a byte, three bytes in all.
    ARow = AStream.ReadWord();
    ACol = AStream.ReadByte();
}

uint16_t TsSpreadBIFF2Reader::ReadRPNTokenArraySize(TsBIFFStream& AStream) {
    return AStream.ReadByte();
}
