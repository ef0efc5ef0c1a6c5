/*
 * Reads Excel 5 workbooks: it finds the Book stream inside the compound file, copies it to memory
 * and turns its records into sheets, fonts, formats and cells. Two loops dispatch on the record
 * ID, one for the workbook globals and one for each sheet. The globals must come first, because
 * they create the sheets and fill the font, number format and cell format lists that cell records
 * refer to by index. Colours from fonts and cell formats are mostly kept as palette references
 * until the globals end.
 */
#include "spreadsheet/xlsbiff5.h"

#include "platform/base/ByteStream.h"
#include "spreadsheet/spsPalette.h"
#include "spreadsheet/spsutils.h"
#include "spreadsheet/zividedovo.h"
#include "spreadsheet/zuvuruvuzivuz.h"

#include <array>
#include <cctype>

namespace {

constexpr uint16_t ID_EOF = 0x000A;

// Compares without regard to case and needs the whole text to match, so "GENERAL" counts but
// "General;0" does not.
bool IsGeneralText(const std::string& AText) {
    static const char* General = "general";
    if (AText.size() != 7)
        return false;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 become where char is signed.
    for (size_t I = 0; I < 7; ++I)
        if (std::tolower(static_cast<unsigned char>(AText[I])) != General[I])
            return false;
    return true;
}

} // namespace

TsSpreadBIFF5Reader::TsSpreadBIFF5Reader(TsWorkbook* AWorkbook) : TsSpreadBIFFReader(AWorkbook) {
    // The qualified name fixes the call to this class's version; while a constructor runs, an
    // override in a derived class could not be reached anyway.
    TsSpreadBIFF5Reader::PopulatePalette();
}

// The stream name tells the formats apart: Excel 5 files use Book, while BIFF8 files use Workbook.
bool TsSpreadBIFF5Reader::CheckStream(ByteStream& AStream) {
    return CompoundFileHasStream(AStream, "/Book");
}

bool TsSpreadBIFF5Reader::CheckFileFormat(ByteStream& AStream) {
    return CheckOLEFileFormat(AStream, &TsSpreadBIFF5Reader::CheckStream);
}

void TsSpreadBIFF5Reader::ReadFromStream(ByteStream& AStream, const std::string&, TsStreamParams) {
    MemoryStream Book;
    TOLEStorage().ReadCompoundStream(AStream, Book, "Book");
    const std::string Data = Book.TakeBytes();
    InternalReadFromStream(Data);
}

void TsSpreadBIFF5Reader::PopulatePalette() {
    Palette->Clear();
    // The stored table is 0xRRGGBB; the model keeps red in the low byte.
    std::array<TsColor, 64> Colors = PALETTE_BIFF5;
    // The high index is inclusive, so 64 colours need 63. The swap works on the local copy, as the
    // shared table is constant.
    ReverseRGBTable(Colors.data(), Colors.size(), static_cast<int32_t>(Colors.size()) - 1);
    for (TsColor C : Colors)
        Palette->AddColor(C);
}

// Handles the records up to the first EOF and ignores unknown IDs. Handlers may leave part of a
// record unread, as ReadDefinedName does, and rely on NextRecord to reach the next header. The
// nullptr arguments mark protection and link records that belong to the workbook, where
// ReadWorksheet passes its sheet.
void TsSpreadBIFF5Reader::ReadWorkbookGlobals(TsBIFFStream& AStream) {
    while (AStream.NextRecord()) {
        RecordSize = AStream.Header().Size;
        const uint16_t ID = AStream.Header().ID;
        if (ID == ID_EOF)
            break;
        switch (ID) {
        case 0x0012:
            ReadProtect(AStream, nullptr);
            break;
        case 0x0013:
            ReadPassword(AStream, nullptr);
            break;
        case 0x0016:
            ReadExternCount(AStream, nullptr);
            break;
        case 0x0017:
            ReadExternSheet(AStream, nullptr);
            break;
        case 0x0018:
            ReadDefinedName(AStream);
            break;
        case 0x0019:
            ReadWindowProtect(AStream);
            break;
        case 0x0022:
            // Excel 5 workbooks may count dates from 1904 as well.
            ReadDateMode(AStream);
            break;
        case 0x0031:
            ReadFont(AStream);
            break;
        case 0x0042:
            ReadCodePage(AStream);
            break;
        case 0x0085:
            ReadBoundsheet(AStream);
            break;
        case 0x0092:
            ReadPalette(AStream);
            break;
        case 0x00E0:
            ReadXF(AStream);
            break;
        case 0x041E:
            ReadFormat(AStream);
            break;
        default:
            break;
        }
    }
    // Must wait until the loop is over: Excel writes PALETTE after the FONT and XF records, so
    // their colour references cannot be settled while those are being read.
    ResolvePaletteColors();
}

// CurrentSheetIndex must already point at a sheet made by ReadBoundsheet. IncompleteCell is
// cleared so that a string record in this sheet cannot fill a cell of the previous one.
void TsSpreadBIFF5Reader::ReadWorksheet(TsBIFFStream& AStream) {
    Worksheet = Workbook->GetWorksheetByIndex(CurrentSheetIndex);
    IncompleteCell = nullptr;
    while (AStream.NextRecord()) {
        RecordSize = AStream.Header().Size;
        const uint16_t ID = AStream.Header().ID;
        if (ID == ID_EOF)
            break;
        switch (ID) {
        case 0x0006:
            ReadFormula(AStream);
            break;
        case 0x0012:
            ReadProtect(AStream, Worksheet);
            break;
        case 0x0013:
            ReadPassword(AStream, Worksheet);
            break;
        case 0x0014:
        case 0x0015:
            ReadHeaderFooter(AStream, ID == 0x0014);
            break;
        case 0x0016:
            ReadExternCount(AStream, Worksheet);
            break;
        case 0x0017:
            ReadExternSheet(AStream, Worksheet);
            break;
        case 0x001A:
            ReadVerticalPageBreaks(AStream, Worksheet);
            break;
        case 0x001B:
            ReadHorizontalPageBreaks(AStream, Worksheet);
            break;
        case 0x001C:
            ReadComment(AStream);
            break;
        case 0x001D:
            ReadSelection(AStream);
            break;
        case 0x0026:
        case 0x0027:
        case 0x0028:
        case 0x0029:
            // The four margin IDs are consecutive, so the subtraction gives 0 to 3, for left,
            // right, top and bottom.
            ReadMargin(AStream, ID - 0x0026);
            break;
        case 0x002A:
            ReadPrintHeaders(AStream);
            break;
        case 0x002B:
            ReadPrintGridLines(AStream);
            break;
        case 0x0041:
            ReadPane(AStream);
            break;
        case 0x0055:
            ReadDefColWidth(AStream);
            break;
        case 0x0063:
            ReadObjectProtect(AStream, Worksheet);
            break;
        case 0x007D:
            ReadColInfo(AStream);
            break;
        case 0x0081:
            ReadWsBool(AStream);
            break;
        case 0x0083:
            ReadHCenter(AStream);
            break;
        case 0x0084:
            ReadVCenter(AStream);
            break;
        case 0x0099:
            ReadStandardWidth(AStream);
            break;
        case 0x00A0:
            ReadScl(AStream);
            break;
        case 0x00A1:
            ReadPageSetup(AStream);
            break;
        case 0x00BD:
            ReadMulRKValues(AStream);
            break;
        case 0x00BE:
            ReadMulBlank(AStream);
            break;
        case 0x00D6:
            ReadRichString(AStream);
            break;
        case 0x00E5:
            // Not an Excel 5 record, but later writers put merged ranges into BIFF5 files too.
            ReadMergedCells(AStream);
            break;
        case 0x0201:
            ReadBlank(AStream);
            break;
        case 0x0203:
            ReadNumber(AStream);
            break;
        case 0x0204:
            ReadLabel(AStream);
            break;
        case 0x0205:
            ReadBool(AStream);
            break;
        case 0x0207:
            ReadStringRecord(AStream);
            break;
        case 0x0208:
            ReadRowInfo(AStream);
            break;
        case 0x023E:
            ReadWindow2(AStream);
            break;
        case 0x027E:
            ReadRKValue(AStream);
            break;
        case 0x04BC:
            ReadSharedFormula(AStream);
            break;
        default:
            break;
        }
    }
    // These run after the loop, when the sheet's column, row and default width records have all
    // been read.
    FixCols(Worksheet);
    FixRows(Worksheet);
}

// Sheets are added in record order, which gives them the index that ReadWorksheet later looks up.
// The stream position at the start and the sheet type byte are passed over.
void TsSpreadBIFF5Reader::ReadBoundsheet(TsBIFFStream& AStream) {
    AStream.Skip(4);
    const uint8_t Visibility = AStream.ReadByte();
    AStream.ReadByte();
    const uint8_t Len = AStream.ReadByte();
    const std::string Name = ReadHeldByteString(AStream, Len);
    TsWorksheet* Sheet = Workbook->AddWorksheet(Name, true);
    // Excel has two hidden states, hidden and very hidden; both become soHidden.
    if (Visibility != 0)
        Sheet->SheetOptions.Include(soHidden);
}

// Appends one font to FontList, whose positions must match the font numbers in the file, because
// XF and rich text records refer to them.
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
    // The height is in twentieths of a point, so 200 gives 10 points.
    Font->Size = static_cast<float>(Height / 20.0);
    // Either the option bit or a weight from 700 up makes the font bold.
    if ((Options & 0x01) || Weight >= 700)
        Font->Style.Include(fssBold);
    if (Options & 0x02)
        Font->Style.Include(fssItalic);
    if ((Options & 0x04) || Underline != 0)
        Font->Style.Include(fssUnderline);
    if (Options & 0x08)
        Font->Style.Include(fssStrikeOut);
    // The first eight colours are fixed, so they can be read from the palette at once. 0x7FFF is
    // the automatic colour and becomes black; other indexes stay references until
    // ResolvePaletteColors, as the file may redefine them.
    if (ColorIndex < 8)
        Font->Color = Palette->GetColor(ColorIndex);
    else if (ColorIndex == 0x7FFF)
        Font->Color = scBlack;
    else
        Font->Color = SetAsPaletteIndex(ColorIndex);
    Font->Position = Escapement == 1 ? fpSuperscript : Escapement == 2 ? fpSubscript : fpNormal;
    // The first font in the file is the workbook's default, so this test must come before the
    // push.
    if (FontList.empty())
        Workbook->SetDefaultFont(Font->FontName, Font->Size);
    FontList.push_back(std::move(Font));
    // BIFF files never use font number 4. After the fourth font, at index 3, an empty slot takes
    // index 4 and the next font lands at 5, as the file expects. Code that walks FontList must
    // allow for the null entry.
    if (FontList.size() == 4)
        FontList.push_back(nullptr);
}

void TsSpreadBIFF5Reader::ReadFormat(TsBIFFStream& AStream) {
    const uint16_t Index = AStream.ReadWord();
    const uint8_t Len = AStream.ReadByte();
    const std::string Text = ReadHeldByteString(AStream, Len);
    // Formats are stored under their own number, not in order of arrival: number 164 grows the
    // list to 165 entries. A repeated number replaces the earlier text.
    if (FileNumFormats.size() <= Index)
        FileNumFormats.resize(static_cast<size_t>(Index) + 1);
    FileNumFormats[Index] = Text;
}

// Unpacks one cell format from its bit fields. Fonts and number formats must have been read
// before, since both are looked up here. A property counts only if its flag is in
// UsedFormattingFields, so each branch sets value and flag together.
void TsSpreadBIFF5Reader::ReadXF(TsBIFFStream& AStream) {
    TsCellFormat Fmt;
    // The ID is the list's count before the format is added.
    Fmt.ID = CellFormatList.Count();
    const uint16_t FontIndex = AStream.ReadWord();
    const uint16_t NumFmt = AStream.ReadWord();
    const uint16_t Prot = AStream.ReadWord();
    const uint16_t Align = AStream.ReadWord();
    const uint32_t Fill = AStream.ReadDWord();
    const uint32_t Border = AStream.ReadDWord();

    Fmt.FontIndex = FindFontIndex(FontIndex);
    // Fonts 0 and 1 do not count as a formatting of their own, so the flag stays off for them.
    if (Fmt.FontIndex > 1)
        Fmt.UsedFormattingFields.Include(uffFont);

    // Number 0 is General, which needs no format. An empty text or a spelled-out "General" is
    // treated the same way below.
    if (NumFmt != 0) {
        std::string FormatStr;
        GetExcelBuiltinNumFormat(FileNumFormats, NumFmt, FormatStr);
        if (!FormatStr.empty() && !IsGeneralText(FormatStr)) {
            Fmt.NumberFormatIndex = Workbook->AddNumberFormat(FormatStr);
            if (const TsNumFormatParams* Params =
                    Workbook->GetNumberFormat(Fmt.NumberFormatIndex)) {
                Fmt.NumberFormat = Params->GetNumFormat();
                Fmt.NumberFormatStr = FormatStr;
                Fmt.UsedFormattingFields.Include(uffNumberFormat);
            }
        }
    }

    // Values outside 1 to 3, such as general or fill, keep the default alignment and leave the
    // flag unset.
    switch (Align & 0x07) {
    case 1:
        Fmt.HorAlignment = haLeft;
        Fmt.UsedFormattingFields.Include(uffHorAlign);
        break;
    case 2:
        Fmt.HorAlignment = haCenter;
        Fmt.UsedFormattingFields.Include(uffHorAlign);
        break;
    case 3:
        Fmt.HorAlignment = haRight;
        Fmt.UsedFormattingFields.Include(uffHorAlign);
        break;
    default:
        break;
    }
    // Bottom, value 2, is Excel's default and therefore sets no flag, whereas top is 0 and has to
    // be stated.
    switch ((Align >> 4) & 0x07) {
    case 0:
        Fmt.VertAlignment = vaTop;
        Fmt.UsedFormattingFields.Include(uffVertAlign);
        break;
    case 1:
        Fmt.VertAlignment = vaCenter;
        Fmt.UsedFormattingFields.Include(uffVertAlign);
        break;
    default:
        break;
    }
    if (Align & 0x08)
        Fmt.UsedFormattingFields.Include(uffWordWrap);
    switch ((Align >> 8) & 0x03) {
    case 1:
        Fmt.TextRotation = rtStacked;
        break;
    case 2:
        Fmt.TextRotation = rt90DegreeCounterClockwiseRotation;
        break;
    case 3:
        Fmt.TextRotation = rt90DegreeClockwiseRotation;
        break;
    default:
        break;
    }
    if (Fmt.TextRotation != trHorizontal)
        Fmt.UsedFormattingFields.Include(uffTextRotation);

    // A side is switched on only if its code is not zero and has a matching line style; uffBorder
    // is set as soon as one side qualifies.
    const auto Line = [&Fmt](uint32_t ACode, TsCellBorder ASide) {
        TsLineStyle Style;
        if (ACode != 0 && ExcelCodeToLineStyle(ACode, Style)) {
            Fmt.Border.Include(ASide);
            Fmt.BorderStyles[ASide].LineStyle = Style;
            Fmt.UsedFormattingFields.Include(uffBorder);
        }
    };
    Line(Border & 0x07, cbNorth);
    Line((Border >> 3) & 0x07, cbWest);
    Line((Border >> 6) & 0x07, cbEast);
    // The bottom line does not fit in the border field with the other three; its style and colour
    // sit in the top bits of the fill field.
    Line((Fill >> 22) & 0x07, cbSouth);
    // The seven-bit field can hold up to 127 but the palette ends at 63; higher values, such as 64
    // for the system text colour, become black.
    const auto Colour = [](uint32_t AIndex) {
        return AIndex > 63 ? scBlack : SetAsPaletteIndex(AIndex);
    };
    // Colours are stored even for sides without a line; Fmt.Border tells which of them matter.
    Fmt.BorderStyles[cbNorth].Color = Colour((Border >> 9) & 0x7F);
    Fmt.BorderStyles[cbWest].Color = Colour((Border >> 16) & 0x7F);
    Fmt.BorderStyles[cbEast].Color = Colour((Border >> 23) & 0x7F);
    Fmt.BorderStyles[cbSouth].Color = Colour((Fill >> 25) & 0x7F);

    const uint32_t Pattern = (Fill >> 16) & 0x3F;
    TsFillStyle Style;
    if (Pattern != 0 && ExcelCodeToFillStyle(Pattern, Style) && Style != fsNoFill) {
        Fmt.Background.Style = Style;
        const uint32_t Fg = Fill & 0x7F;
        const uint32_t Bg = (Fill >> 7) & 0x7F;
        // Index 64 is the system foreground and 65 the system background. They lie outside the
        // palette, so they are replaced here by black and transparent.
        Fmt.Background.FgColor = Fg == 64 ? scBlack : SetAsPaletteIndex(Fg);
        Fmt.Background.BgColor = Bg == 65 ? scTransparent : SetAsPaletteIndex(Bg);
        Fmt.UsedFormattingFields.Include(uffBackground);
    }

    // Bit 2 marks a style XF rather than a cell XF; for those the default protection stays. In a
    // cell XF, bit 0 locks the cell and bit 1 hides its formula, so a value of 3 gives both.
    if (!(Prot & 0x0004)) {
        switch (Prot & 0x0003) {
        case 0:
            Fmt.Protection = {};
            break;
        case 1:
            Fmt.Protection = {cpLockCell};
            break;
        case 2:
            Fmt.Protection = {cpHideFormulas};
            break;
        default:
            Fmt.Protection = {cpLockCell, cpHideFormulas};
            break;
        }
    }
    // Locked without hidden formulas is Excel's normal state, so only a departure from it is
    // flagged.
    if (!(Fmt.Protection == TsCellProtections{cpLockCell}))
        Fmt.UsedFormattingFields.Include(uffProtection);

    CellFormatList.Add(Fmt);
    ClearXFCache();
}

// Keeps only names with the built-in bit, such as print areas and titles; others are left unread.
// A name whose formula cannot be parsed is dropped.
void TsSpreadBIFF5Reader::ReadDefinedName(TsBIFFStream& AStream) {
    const uint16_t Options = AStream.ReadWord();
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
    // The file counts sheets from 1 and uses 0 for a name that is valid in the whole workbook, so
    // 3 becomes 2 and 0 becomes -1.
    if (ReadRPNTokenArray(AStream, FormulaSize, Formula))
        DefinedNames.push_back(std::make_unique<TsBIFFDefinedName>(
            std::move(Name), std::move(Formula), static_cast<int32_t>(SheetIndex) - 1));
}

// Reads the sheet part of a 3D reference. Both branches consume 14 bytes, 2 + 8 + 2 + 2 or 2 + 12,
// so that the token reader finds the cell addresses that follow.
void TsSpreadBIFF5Reader::ReadRPNSheetIndex(TsBIFFStream& AStream, std::string& ADocument,
                                            int32_t& ASheet1, int32_t& ASheet2) {
    ADocument.clear();
    ASheet1 = -1;
    ASheet2 = -1;
    const int16_t Index = static_cast<int16_t>(AStream.ReadWord());
    // A negative index means the reference stays in this workbook and the sheet numbers follow
    // directly. The signed cast turns 0xFFFF, the mark of a deleted sheet, into -1.
    if (Index < 0) {
        AStream.Skip(8);
        ASheet1 = static_cast<int16_t>(AStream.ReadWord());
        ASheet2 = AStream.ReadWord();
        return;
    }
    // An entry that the sheet's link list does not hold names another document that cannot be
    // followed: it counts as an external link.
    const TsBIFFExternSheetList* List = LinkLists.GetLocalLinks(Worksheet);
    // Link entries are numbered from 1, the list from 0. The sheet indexes stay at -1 in this
    // branch.
    const TsBIFFExternSheet* Entry = List ? List->GetItem(Index - 1) : nullptr;
    ADocument = Entry ? Entry->SheetName : std::string("?");
    AStream.Skip(12);
}

void TsSpreadBIFF5Reader::ReadLabel(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const uint16_t Len = AStream.ReadWord();
    const std::string Text = ReadHeldByteString(AStream, Len);
    TCell* Cell = CellAt(Row, Col);
    Worksheet->WriteTextToCell(Cell, Text);
    ApplyCellFormatting(Cell, XF);
}

// Reads a label followed by formatting runs, each a start position and a font number of one byte.
void TsSpreadBIFF5Reader::ReadRichString(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const uint16_t Len = AStream.ReadWord();
    const std::string Text = ReadHeldByteString(AStream, Len);
    TsRichTextParams Runs;
    if (AStream.RemainingBytes() >= 1) {
        const uint8_t Count = AStream.ReadByte();
        // The count comes from the file, so the loop also stops when fewer than the two bytes of a
        // run remain.
        for (uint32_t I = 0; I < Count && AStream.RemainingBytes() >= 2; ++I) {
            TsRichTextParam Run;
            // Positions in the file start at 0, in the model at 1.
            Run.FirstIndex = AStream.ReadByte() + 1;
            Run.FontIndex = AStream.ReadByte();
            Runs.push_back(Run);
        }
    }
    TCell* Cell = CellAt(Row, Col);
    Worksheet->WriteTextToCell(Cell, Text);
    // The runs are attached after the text is written, and only if the cell really ended up as
    // text.
    if (!Runs.empty() && Cell->ContentType == ckText)
        Cell->SetRichTextParams(MapRuns(Runs));
    ApplyCellFormatting(Cell, XF);
}

// Supplies the text result of a formula, which BIFF stores in a record after the formula itself.
// An empty string leaves the cell as it is.
void TsSpreadBIFF5Reader::ReadStringRecord(TsBIFFStream& AStream) {
    const uint16_t Len = AStream.ReadWord();
    const std::string Text = ReadHeldByteString(AStream, Len);
    if (Len != 0 && IncompleteCell != nullptr) {
        IncompleteCell->UTF8StringValue = Text;
        IncompleteCell->ContentType = ckText;
    }
    // Cleared in every case, so that a second string record cannot overwrite the same cell.
    IncompleteCell = nullptr;
}

void TsSpreadBIFF5Reader::ReadStandardWidth(TsBIFFStream& AStream) {
    // The width is in 1/256 of a character, so 2560 gives 10 characters.
    Worksheet->WriteDefaultColWidth(static_cast<float>(AStream.ReadWord() / 256.0), suChars);
}
