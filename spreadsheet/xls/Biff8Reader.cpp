/*
 * Turns the records of an Excel 97 and later workbook stream into the workbook model. The globals
 * loop fills the tables that the sheets refer to by index: shared strings, fonts, formats, extern
 * books and extern sheets. The sheet loop then looks them up, as ReadLabelSST does with
 * SharedStrings and ReadRPNSheetIndex with ExternSheets and ExternBooks. A cell comment is pieced
 * together over four records, OBJ, TXO, CONTINUE and NOTE, with the Comment members carrying the
 * state from one to the next.
 */
#include "spreadsheet/xls/Biff8Reader.h"

#include "spreadsheet/xls/Palette.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/cfb/CompoundFileLayer.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Class ids of the two monikers a hyperlink may hold, as stored (little-endian fields).
constexpr uint8_t URL_MONIKER[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                     0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr uint8_t FILE_MONIKER[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Joins little-endian byte pairs into UTF-16 units before converting; an odd last byte is dropped.
// The casts to uint8_t matter where char is signed: the byte 0xE9 would otherwise widen to a
// negative number and spoil the high half of the unit.
std::string Utf16BytesToUtf8(std::string_view ABytes) {
    std::u16string Text;
    Text.reserve(ABytes.size() / 2);
    for (size_t I = 0; I + 1 < ABytes.size(); I += 2)
        Text += static_cast<char16_t>(static_cast<uint8_t>(ABytes[I]) |
                                      (static_cast<uint8_t>(ABytes[I + 1]) << 8));
    return OleUtf16ToUtf8(Text);
}

// Drops a terminating null character.
std::string WithoutNull(std::string AText) {
    while (!AText.empty() && AText.back() == '\0')
        AText.pop_back();
    return AText;
}

std::string PathToFileURI(const std::string& APath) {
    std::string Path = APath;
    std::replace(Path.begin(), Path.end(), '\\', '/');
    std::string Encoded;
    static const char* Hex = "0123456789ABCDEF";
    for (unsigned char C : Path) {
        // Bytes from 0x80 up belong to UTF-8 sequences and are kept as they are, so letters
        // outside ASCII stay readable in the link.
        if (std::isalnum(C) || std::strchr("-._~/:!$&'()*+,;=@", C) != nullptr || C >= 0x80) {
            Encoded += static_cast<char>(C);
        } else {
            Encoded += '%';
            Encoded += Hex[C >> 4];
            Encoded += Hex[C & 15];
        }
    }
    return (APath.rfind("\\", 0) == 0 ? "file:" : "file:///") + Encoded;
}

} // namespace

// --- Extern books ---

int32_t TsBIFF8ExternBookList::IndexOfURL(const std::string& AURL) const {
    // An empty URL stands for the workbook itself and finds the entry of kind 1. Any other URL
    // matches only external documents, kind 0; entries of the remaining kinds are never found this
    // way.
    for (size_t I = 0; I < FItems.size(); ++I) {
        const TsBIFF8ExternBook& B = FItems[I];
        if ((AURL.empty() && B.Kind == 1) ||
            (!AURL.empty() && B.Kind == 0 && B.DocumentURL == AURL))
            return static_cast<int32_t>(I);
    }
    return -1;
}

int32_t TsBIFF8ExternBookList::AddBook(const std::string& AURL,
                                       const std::vector<std::string>& ASheetNames) {
    const int32_t Found = IndexOfURL(AURL);
    // A document is listed once. When it is already there, its stored sheet names stay and
    // ASheetNames is ignored.
    if (Found != -1)
        return Found;
    TsBIFF8ExternBook Book;
    if (AURL.empty()) {
        Book.Kind = 1;
    } else {
        Book.Kind = 0;
        Book.DocumentURL = AURL;
        for (size_t I = 0; I < ASheetNames.size(); ++I) {
            // Sheet names share one string with character 1 between them, the same form that
            // ReadSupBook builds.
            if (I > 0)
                Book.SheetNames += '\x01';
            Book.SheetNames += ASheetNames[I];
        }
    }
    FItems.push_back(std::move(Book));
    return Count() - 1;
}

// Gives null for an index outside the list, so an index taken from a file may be passed in
// unchecked as long as the result is tested. The pointer refers to the list's own entry, not to a
// copy.
const TsBIFF8ExternBook* TsBIFF8ExternBookList::GetItem(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return &FItems[static_cast<size_t>(AIndex)];
}

// --- Reader ---

TsSpreadBIFF8Reader::TsSpreadBIFF8Reader(TsWorkbook* AWorkbook) : TsSpreadBIFFReader(AWorkbook) {
    TsSpreadBIFF8Reader::PopulatePalette();
    SetBIFFFormatLimits(Limits);
}

TsSpreadBIFF8Reader::~TsSpreadBIFF8Reader() = default;

bool TsSpreadBIFF8Reader::CheckStream(ByteStream& AStream) {
    return CompoundFileHasStream(AStream, "/Workbook");
}

bool TsSpreadBIFF8Reader::CheckFileFormat(ByteStream& AStream) {
    return CheckOLEFileFormat(AStream, &TsSpreadBIFF8Reader::CheckStream);
}

void TsSpreadBIFF8Reader::ReadFromStream(ByteStream& AStream, const std::string&, TsStreamParams) {
    ReadCompoundFileStream(AStream, "Workbook");
}

void TsSpreadBIFF8Reader::PopulatePalette() {
    UseDefaultPalette(PALETTE_BIFF8.data(), PALETTE_BIFF8.size());
}

// --- Record loops ---

void TsSpreadBIFF8Reader::ReadWorkbookGlobals(TsBIFFStream& AStream) {
    // ReadSST ignores a string table when one is already present, so the table of an earlier
    // workbook has to go before the records are read.
    Comments.clear();
    SharedStrings.reset();
    ReadRecords(AStream, [&](uint16_t AID) {
        if (ReadCommonGlobalsRecord(AStream, AID))
            return;
        switch (AID) {
        case 0x00FC:
            ReadSST(AStream);
            break;
        case 0x01AE:
            ReadSupBook(AStream);
            break;
        case 0x0017:
            ReadExternSheet8(AStream);
            break;
        default:
            break;
        }
    });
    // Colours are resolved after the loop because the PALETTE record comes later in the stream
    // than the fonts and XFs that use it.
    ResolvePaletteColors();
}

void TsSpreadBIFF8Reader::ReadWorksheet(TsBIFFStream& AStream) {
    Worksheet = Workbook->GetWorksheetByIndex(CurrentSheetIndex);
    IncompleteCell = nullptr;
    ReadRecords(AStream, [&](uint16_t AID) {
        if (ReadCommonSheetRecord(AStream, AID))
            return;
        switch (AID) {
        case 0x00FD:
            ReadLabelSST(AStream);
            break;
        case 0x0862:
            ReadSheetLayout(AStream);
            break;
        case 0x0018:
            ReadDefinedName(AStream);
            break;
        case 0x01B8:
            ReadHyperlink(AStream);
            break;
        case 0x0800:
            ReadHyperlinkToolTip(AStream);
            break;
        case 0x005D:
            ReadObj(AStream);
            break;
        case 0x01B6:
            ReadTXO(AStream);
            break;
        case 0x003C:
            ReadContinue(AStream);
            break;
        case 0x001C:
            ReadNote(AStream);
            break;
        default:
            break;
        }
    });
    // These two passes follow the loop, when the row and column records of the sheet have all been
    // read.
    FixCols(Worksheet);
    FixRows(Worksheet);
}

// --- Globals ---

void TsSpreadBIFF8Reader::ReadBoundsheet(TsBIFFStream& AStream) {
    AStream.Skip(4);
    const uint8_t Visibility = AStream.ReadByte();
    const uint8_t Type = AStream.ReadByte();
    const uint8_t Len = AStream.ReadByte();
    std::string Name = AStream.ReadUnicodeString(Len);
    TsWorksheet* Sheet = Workbook->AddStoredWorksheet(Name, Workbook->GetWorksheetCount());
    if (Visibility != 0)
        Sheet->SheetOptions.Include(soHidden);
    Sheet->ChartSheet = Type == BoundSheetChartType;
}

// Reads the shared strings into a table whose order is that of the file, because ReadLabelSST
// looks them up by position. The first count, the number of uses in cells, is read only to get
// past it; the second, of distinct strings, drives the loop. The table may run over many CONTINUE
// records, and a string may end exactly where a record does.
void TsSpreadBIFF8Reader::ReadSST(TsBIFFStream& AStream) {
    if (SharedStrings)
        return;
    SharedStrings = std::make_unique<std::vector<TsBIFF8SharedString>>();
    AStream.ReadDWord();
    const uint32_t Unique = AStream.ReadDWord();
    // The count is the file's word: strings are added as they are read, so a lying count ends
    // with a clear error at the end of the data instead of a huge table. The room reserved is
    // what the rest of the data can hold (each string takes at least three bytes).
    SharedStrings->reserve(std::min<size_t>(Unique, (AStream.Size() - AStream.Position()) / 3));
    for (uint32_t I = 0; I < Unique; ++I) {
        uint32_t N = AStream.ReadWord();
        std::u16string Text;
        TsRichTextParams Runs;
        while (AStream.RemainingBytes() > 0) {
            // An empty string still has its option byte, which must be consumed to reach the next
            // string.
            if (N == 0)
                AStream.ReadByte();
            else
                Text += AStream.ReadWideString(static_cast<uint16_t>(N), &Runs);
            // Bytes left over mean that the string ended inside this record. The last string is
            // let off as well, since no CONTINUE needs to follow it.
            if (AStream.RemainingBytes() > 0 || I + 1 == Unique)
                break;
            if (!AStream.NextRecord() || AStream.Header().ID != INT_EXCEL_ID_CONTINUE)
                throw ESpreadsheetReadError(
                    "[TsSpreadBIFF8Reader.ReadSST] Expected CONTINUE record not found.");
            const uint32_t C = static_cast<uint32_t>(Text.size());
            if (C > N)
                throw ESpreadsheetReadError("[TsSpreadBIFF8Reader.ReadSST] StringLength<CurStrLen");
            N -= C;
            // The string ended together with its record: three characters wanted, three read, none
            // to come. The stream now stands at the start of the CONTINUE, where the next string
            // begins.
            if (N == 0)
                break;
        }
        // Conversion waits until the text is whole, so a surrogate pair divided between two
        // records is joined before it becomes UTF-8.
        SharedStrings->push_back({OleUtf16ToUtf8(Text), std::move(Runs)});
    }
}

void TsSpreadBIFF8Reader::ReadXF(TsBIFFStream& AStream) {
    TsCellFormat Fmt;
    // Taken before Add, so that the ID equals the format's position in the list, the number by
    // which cells name their XF.
    Fmt.ID = CellFormatList.Count();
    const uint16_t FontIndex = AStream.ReadWord();
    const uint16_t NumFmt = AStream.ReadWord();
    const uint16_t Prot = AStream.ReadWord();
    const uint8_t Align = AStream.ReadByte();
    const uint8_t Rotation = AStream.ReadByte();
    const uint8_t Indent = AStream.ReadByte();
    AStream.ReadByte();
    const uint32_t Border1 = AStream.ReadDWord();
    const uint32_t Border2 = AStream.ReadDWord();
    const uint16_t Fill = AStream.ReadWord();

    Fmt.FontIndex = FindFontIndex(FontIndex);
    if (Fmt.FontIndex > 1)
        Fmt.UsedFormattingFields.Include(uffFont);
    SetXFNumberFormat(Fmt, NumFmt);
    // Values 4 to 7 are style XFs, which keep the default.
    if ((Prot & 0x0007) <= 3)
        SetXFProtection(Fmt, Prot & 0x0007);
    if (!(Fmt.Protection == TsCellProtections{cpLockCell}))
        Fmt.UsedFormattingFields.Include(uffProtection);
    SetXFHorAlignment(Fmt, Align & 0x07);
    if (Align & 0x08)
        Fmt.UsedFormattingFields.Include(uffWordWrap);
    SetXFVertAlignment(Fmt, (Align >> 4) & 0x07);

    // The file stores an angle: 90 is a quarter turn counter-clockwise, 180 a quarter turn
    // clockwise, and 255 means stacked letters. The slanted angles in between have no counterpart
    // here and leave the rotation at its default.
    switch (Rotation) {
    case 90:
        Fmt.TextRotation = rt90DegreeCounterClockwiseRotation;
        break;
    case 180:
        Fmt.TextRotation = rt90DegreeClockwiseRotation;
        break;
    case 255:
        Fmt.TextRotation = rtStacked;
        break;
    default:
        break;
    }
    if (Fmt.TextRotation != trHorizontal)
        Fmt.UsedFormattingFields.Include(uffTextRotation);

    // The reading order sits in the top two bits of this byte, so 0x80 gives 2. The value 3 is
    // kept out of the cast because the format defines only 0 to 2.
    const uint8_t Order = Indent >> 6;
    if (Order <= 2)
        Fmt.BiDiMode = static_cast<TsBiDiMode>(Order);
    if (Order != 0)
        Fmt.UsedFormattingFields.Include(uffBiDi);

    // Each of the four sides has a four-bit line code. With 0x2011 in the low word, left and right
    // have code 1, top has none and bottom has code 2.
    SetXFBorder(Fmt, cbWest, Border1 & 0x0F);
    SetXFBorder(Fmt, cbEast, (Border1 >> 4) & 0x0F);
    SetXFBorder(Fmt, cbNorth, (Border1 >> 8) & 0x0F);
    SetXFBorder(Fmt, cbSouth, (Border1 >> 12) & 0x0F);
    TsLineStyle Diag;
    // Both diagonals share a single line code and colour; the top two bits of Border1 then say
    // which of them are drawn. The style is stored for both, but only the Border flags make one
    // visible.
    const uint32_t DiagStyle = (Border2 >> 21) & 0x0F;
    if (DiagStyle != 0 && ExcelCodeToLineStyle(DiagStyle, Diag)) {
        Fmt.BorderStyles[cbDiagUp].LineStyle = Diag;
        Fmt.BorderStyles[cbDiagDown].LineStyle = Diag;
        if (Border1 & 0x80000000u)
            Fmt.Border.Include(cbDiagUp);
        if (Border1 & 0x40000000u)
            Fmt.Border.Include(cbDiagDown);
        Fmt.UsedFormattingFields.Include(uffBorder);
    }
    // Colours are seven-bit palette indexes, left and right in the upper half of Border1 and the
    // others packed from the bottom of Border2. The top six bits of Border2 are the fill pattern,
    // whose two colours are in the last word.
    Fmt.BorderStyles[cbWest].Color = XFBorderColor((Border1 >> 16) & 0x7F);
    Fmt.BorderStyles[cbEast].Color = XFBorderColor((Border1 >> 23) & 0x7F);
    Fmt.BorderStyles[cbNorth].Color = XFBorderColor(Border2 & 0x7F);
    Fmt.BorderStyles[cbSouth].Color = XFBorderColor((Border2 >> 7) & 0x7F);
    Fmt.BorderStyles[cbDiagUp].Color = XFBorderColor((Border2 >> 14) & 0x7F);
    Fmt.BorderStyles[cbDiagDown].Color = Fmt.BorderStyles[cbDiagUp].Color;
    SetXFFill(Fmt, (Border2 >> 26) & 0x3F, Fill & 0x7F, (Fill >> 7) & 0x7F);
    CellFormatList.Add(Fmt);
    ClearXFCache();
}

void TsSpreadBIFF8Reader::ReadFont(TsBIFFStream& AStream) {
    const uint16_t Height = AStream.ReadWord();
    const uint16_t Options = AStream.ReadWord();
    const uint16_t ColorIndex = AStream.ReadWord();
    const uint16_t Weight = AStream.ReadWord();
    const uint16_t Escapement = AStream.ReadWord();
    const uint8_t Underline = AStream.ReadByte();
    AStream.Skip(3);
    const uint8_t Len = AStream.ReadByte();
    auto Font = std::make_unique<TsFont>();
    Font->FontName = AStream.ReadUnicodeString(Len);
    // Heights are in twentieths of a point, so 220 gives 11.
    Font->Size = static_cast<float>(Height / 20.0);
    if ((Options & 0x01) || Weight == 700)
        Font->Style.Include(fssBold);
    if (Options & 0x02)
        Font->Style.Include(fssItalic);
    if ((Options & 0x04) || Underline != 0)
        Font->Style.Include(fssUnderline);
    if (Options & 0x08)
        Font->Style.Include(fssStrikeOut);
    Font->Color = FontColor(ColorIndex);
    // The cast relies on TsFontPosition numbering normal, superscript and subscript as 0, 1 and 2.
    // Reordering that enum would silently change fonts here, though not in the BIFF5 reader, which
    // maps the values by name.
    Font->Position = Escapement <= 2 ? static_cast<TsFontPosition>(Escapement) : fpNormal;
    AddFileFont(std::move(Font));
}

void TsSpreadBIFF8Reader::ReadFormat(TsBIFFStream& AStream) {
    const uint16_t Index = AStream.ReadWord();
    const std::string Text = AStream.ReadString(false);
    // Format 0 is left out of the table whatever text the file gives for it.
    if (Index == 0)
        return;
    // Indexes may leave gaps, so the table grows to the highest one seen.
    if (FileNumFormats.size() <= Index)
        FileNumFormats.resize(static_cast<size_t>(Index) + 1);
    FileNumFormats[Index] = Text;
}

// Handles two sorts of name. Built-in ones, with option bit 0x0020, have their formula read as
// tokens and go to DefinedNames. The user's own are kept only when the formula is a single string
// constant, and then as a text of their sheet. The 12 bytes tested below are the fixed fields
// after the options: 1 + 1 + 2 + 2 + 2 + 4.
void TsSpreadBIFF8Reader::ReadDefinedName(TsBIFFStream& AStream) {
    const uint16_t Options = AStream.ReadWord();
    // A name of the user's own too short to hold its fields is passed over, as before.
    if (!(Options & 0x0020) && AStream.RemainingBytes() < 12)
        return;
    AStream.ReadByte();
    const uint8_t NameLen = AStream.ReadByte();
    const uint16_t FormulaSize = AStream.ReadWord();
    AStream.Skip(2);
    const uint16_t SheetNumber = AStream.ReadWord();
    AStream.Skip(4);
    if (!(Options & 0x0020)) {
        // A name of a sheet whose formula is one string token: a text kept with the sheet (and
        // written back with it).
        TsWorksheet* Sheet =
            SheetNumber == 0 ? nullptr : Workbook->GetWorksheetByIndex(SheetNumber - 1);
        // Names of functions and macros hold no text. One of a place past the last sheet (a
        // program that removed or moved sheets left it) is kept apart, never written back.
        if ((!Sheet && SheetNumber == 0) || (Options & 0x000E) != 0 || NameLen == 0 ||
            AStream.RemainingBytes() < 1u + NameLen)
            return;
        std::string Name = AStream.ReadUnicodeString(NameLen);
        // The order of the tests matters: the token byte is read only once the formula is known to
        // fit in the record.
        if (FormulaSize < 3 || AStream.RemainingBytes() < FormulaSize || AStream.ReadByte() != 0x17)
            return;
        const uint32_t Before = AStream.RemainingBytes();
        const uint8_t TextLen = AStream.ReadByte();
        // A string token takes three bytes, token, length and options, plus one or two bytes for
        // each character. For "Hello" the formula must therefore be 8 or 13 bytes long.
        if (FormulaSize != 3 + TextLen && FormulaSize != 3 + 2 * TextLen)
            return;
        std::string Text = AStream.ReadUnicodeString(TextLen);
        // The string token alone makes the formula.
        if (Before - AStream.RemainingBytes() + 1 != FormulaSize)
            return;
        if (Sheet)
            Sheet->TextNames.push_back({std::move(Name), std::move(Text)});
        else
            Workbook->StrayTextNames.push_back({std::move(Name), std::move(Text)});
        return;
    }
    std::string Name = AStream.ReadUnicodeString(NameLen);
    TsRPNFormula Formula;
    // A formula that cannot be read drops the name. The sheet number counts from 1, so 0, the
    // whole workbook, becomes -1.
    if (ReadRPNTokenArray(AStream, FormulaSize, Formula))
        DefinedNames.push_back(std::make_unique<TsBIFFDefinedName>(
            std::move(Name), std::move(Formula), static_cast<int32_t>(SheetNumber) - 1));
}

void TsSpreadBIFF8Reader::ReadSupBook(TsBIFFStream& AStream) {
    if (!ExternBooks)
        ExternBooks = std::make_unique<TsBIFF8ExternBookList>();
    TsBIFF8ExternBook Book;
    const uint16_t SheetCount = AStream.ReadWord();
    const uint8_t B0 = AStream.ReadByte();
    const uint8_t B1 = AStream.ReadByte();
    // The two bytes are either a marker or the length of a name. 01 04 marks this workbook itself
    // and 01 3A the add-in functions. Without a marker, a sheet count of zero means a link that
    // has no sheets, such as DDE or OLE.
    if (B0 == 0x01 && B1 == 0x04) {
        Book.Kind = 1;
    } else if (B0 == 0x01 && B1 == 0x3A) {
        Book.Kind = 2;
    } else if (SheetCount == 0) {
        Book.Kind = 3;
    } else {
        Book.Kind = 0;
        // The two bytes were the length of the document's name.
        const uint16_t UrlLen = static_cast<uint16_t>(B0 | (B1 << 8));
        Book.DocumentURL = AStream.ReadUnicodeString(UrlLen);
        // A sheet name takes at least three bytes, two of length and one of options, so a count
        // larger than the data ends the loop early.
        for (uint32_t I = 0; I < SheetCount && AStream.RemainingBytes() >= 3; ++I) {
            if (I > 0)
                Book.SheetNames += '\x01';
            Book.SheetNames += AStream.ReadString(false);
        }
    }
    // Entries of every kind are appended, even those that are not followed later, because
    // BookIndex in the extern sheet table counts all of them.
    ExternBooks->Append(std::move(Book));
}

void TsSpreadBIFF8Reader::ReadExternSheet8(TsBIFFStream& AStream) {
    const uint16_t Count = AStream.ReadWord();
    // A new record replaces the table. Formula tokens refer to entries by position, so the file's
    // order must be kept.
    ExternSheets.clear();
    for (uint32_t I = 0; I < Count && AStream.RemainingBytes() >= 6; ++I) {
        TsBIFF8XTI X;
        X.BookIndex = AStream.ReadWord();
        X.FirstSheet = AStream.ReadWord();
        X.LastSheet = AStream.ReadWord();
        ExternSheets.push_back(X);
    }
}

// --- Sheet records ---

void TsSpreadBIFF8Reader::ReadLabelSST(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const uint32_t Index = AStream.ReadDWord();
    const size_t Size = SharedStrings ? SharedStrings->size() : 0;
    // Without a string table the size is 0 and every index is refused. The signed cast in the
    // message makes the upper bound -1 in that case, not a huge number.
    if (Index >= Size)
        throw ESpreadsheetReadError("Index " + std::to_string(Index) + " in SST out of range (0-" +
                                    std::to_string(static_cast<int64_t>(Size) - 1) + ").");
    const TsBIFF8SharedString& Entry = (*SharedStrings)[Index];
    WriteTextCell(Row, Col, XF, Entry.Text, Entry.Runs);
}

void TsSpreadBIFF8Reader::ReadLabel(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const uint16_t Count = AStream.ReadWord();
    TsRichTextParams Runs;
    // The runs, if the string has any, are part of the string itself here; in ReadRichString they
    // follow it as a list of their own.
    const std::string Text = AStream.ReadUnicodeString(Count, &Runs);
    WriteTextCell(Row, Col, XF, Text, Runs);
}

void TsSpreadBIFF8Reader::ReadRichString(TsBIFFStream& AStream) {
    uint32_t Row, Col, XF;
    ReadRowColXF(AStream, Row, Col, XF);
    const uint16_t Count = AStream.ReadWord();
    const std::string Text = AStream.ReadUnicodeString(Count);
    TsRichTextParams Runs;
    // The list of runs may be missing altogether. Each run takes four bytes, its position counting
    // from 0 in the file and from 1 in the model.
    if (AStream.RemainingBytes() >= 2) {
        const uint16_t RunCount = AStream.ReadWord();
        for (uint32_t I = 0; I < RunCount && AStream.RemainingBytes() >= 4; ++I) {
            TsRichTextParam Run;
            Run.FirstIndex = AStream.ReadWord() + 1;
            Run.FontIndex = AStream.ReadWord();
            Runs.push_back(Run);
        }
    }
    WriteTextCell(Row, Col, XF, Text, Runs);
}

void TsSpreadBIFF8Reader::ReadStringRecord(TsBIFFStream& AStream) {
    const std::string Text = AStream.ReadString(false);
    // The text belongs to the formula cell read just before. An empty one changes nothing, but the
    // cell is released in any case so that no later string can reach it.
    if (IncompleteCell != nullptr && !Text.empty()) {
        IncompleteCell->UTF8StringValue = Text;
        IncompleteCell->ContentType = ckText;
    }
    IncompleteCell = nullptr;
}

void TsSpreadBIFF8Reader::ReadHeaderFooter(TsBIFFStream& AStream, bool AIsHeader) {
    // An empty record means that the sheet has no such line, and there is then not even a length
    // to read.
    if (RecordSize == 0)
        return;
    const uint16_t Count = AStream.ReadWord();
    if (Count == 0)
        return;
    const std::string Text = AStream.ReadUnicodeString(Count);
    if (AIsHeader)
        Worksheet->PageLayout.SetHeaders(1, Text);
    else
        Worksheet->PageLayout.SetFooters(1, Text);
}

// Stored here but a member of the base reader. The ranges come as first row, last row, first
// column, last column, and the count is bounded by the eight bytes that each one needs.
// FMergedCellsMade runs on from record to record, so splitting ranges over several records or
// sheets does not win a fresh budget.
void TsSpreadBIFFReader::ReadMergedCells(TsBIFFStream& AStream) {
    const uint16_t Count = AStream.ReadWord();
    for (uint32_t I = 0; I < Count && AStream.RemainingBytes() >= 8; ++I) {
        const uint32_t R1 = AStream.ReadWord();
        const uint32_t R2 = AStream.ReadWord();
        const uint32_t C1 = AStream.ReadWord();
        const uint32_t C2 = AStream.ReadWord();
        // The model makes a cell per merged position: a few kilobytes of ranges could ask for
        // billions of cells, so the ranges of a file share one budget.
        uint64_t Cells = R2 < R1 || C2 < C1 ? 1 : (uint64_t{R2} - R1 + 1) * (uint64_t{C2} - C1 + 1);
        if (Cells > MaxMergedCellsCreated)
            Cells = 1; // such a range keeps only its top-left cell
        // A refused range takes nothing from the budget, so smaller ranges after it can still be
        // merged.
        if (FMergedCellsMade + Cells > MaxMergedCellsCreated) {
            Workbook->AddErrorMsg("The merged range " + TsWorksheet::GetCellString(R1, C1) + ":" +
                                  TsWorksheet::GetCellString(R2, C2) + " of sheet \"" +
                                  Worksheet->Name() + "\" was ignored: the file's merged ranges " +
                                  "hold more than " + std::to_string(MaxMergedCellsCreated) +
                                  " cells.");
            continue;
        }
        FMergedCellsMade += Cells;
        Worksheet->MergeCells(R1, C1, R2, C2);
    }
}

void TsSpreadBIFF8Reader::ReadSheetLayout(TsBIFFStream& AStream) {
    // Records of this later kind repeat their own ID as the first word; anything else there means
    // the layout is not the expected one.
    if (AStream.ReadWord() != 0x0862)
        return;
    AStream.Skip(14);
    // The colour can be looked up at once, unlike those of fonts and XFs, because the globals with
    // the palette have been read before any sheet.
    Worksheet->SetTabColor(Palette->GetColor(AStream.ReadWord()));
}

// Builds one link text from up to three optional parts, label, target and bookmark, and writes it
// to each cell of the range. The flags say which parts are present, and since the parts follow one
// another without offsets, each one present must be read even when its text is not wanted.
void TsSpreadBIFF8Reader::ReadHyperlink(TsBIFFStream& AStream) {
    const uint32_t R1 = AStream.ReadWord();
    const uint32_t R2 = AStream.ReadWord();
    const uint32_t C1 = AStream.ReadWord();
    const uint32_t C2 = AStream.ReadWord();
    AStream.Skip(16 + 4);
    const uint32_t Flags = AStream.ReadDWord();
    const auto ReadChars = [&AStream](uint32_t ACount) {
        // Widened to 64 bits before doubling: a count of 0x80000000 would wrap to 0 in 32 bits and
        // get past the check below.
        const uint64_t Bytes = static_cast<uint64_t>(ACount) * 2;
        if (Bytes > AStream.RemainingBytes())
            throw ESpreadsheetReadError("A hyperlink record of the file is damaged.");
        return Utf16BytesToUtf8(AStream.ReadBytes(static_cast<uint32_t>(Bytes)));
    };
    // The label needs both bits. It is read only to move on to the target.
    if ((Flags & 0x14) == 0x14)
        ReadChars(AStream.ReadDWord());
    std::string Target;
    if (Flags & 0x01) {
        const std::string_view Clsid = AStream.ReadBytes(16);
        if (std::memcmp(Clsid.data(), URL_MONIKER, 16) == 0) {
            const uint32_t Len = AStream.ReadDWord();
            // This length is in bytes while ReadChars counts characters, so 46 bytes are 23
            // characters.
            Target = WithoutNull(ReadChars(Len / 2));
        } else if (std::memcmp(Clsid.data(), FILE_MONIKER, 16) == 0) {
            const uint16_t UpLevel = AStream.ReadWord();
            const uint32_t Len = AStream.ReadDWord();
            std::string Ansi(AStream.ReadBytes(Len));
            // The stored length includes the terminating null, which is removed here.
            if (!Ansi.empty())
                Ansi.pop_back();
            // UpLevel counts the folders to climb: 2 with "a.xls" gives "..\..\a.xls". The limit
            // keeps a damaged count from building an enormous path.
            for (uint16_t I = 0; I < UpLevel && I < 256; ++I)
                Ansi = "..\\" + Ansi;
            AStream.Skip(24);
            const uint32_t UnicodeSize = AStream.ReadDWord();
            // The short path in the code page is used only when no Unicode path follows it.
            if (UnicodeSize == 0) {
                Target = CodePageToUtf8(Ansi, CodePage.empty() ? "cp1252" : CodePage);
            } else {
                const uint32_t Bytes = AStream.ReadDWord();
                AStream.Skip(2);
                Target = Utf16BytesToUtf8(AStream.ReadBytes(Bytes));
            }
            // Only an absolute path becomes a URI; a relative one stays a plain path.
            if (Flags & 0x02)
                Target = PathToFileURI(Target);
        }
    }
    std::string Mark;
    if (Flags & 0x08)
        Mark = WithoutNull(ReadChars(AStream.ReadDWord()));
    std::string Link;
    // A bookmark alone becomes a link within the workbook, such as "#Sheet1!A1"; with a target it
    // is added behind it.
    if (Mark.empty())
        Link = Target;
    else if (Target.empty())
        Link = "#" + Mark;
    else
        Link = Target + "#" + Mark;
    // Nothing at all means no link. When the bookmark flag is set but its text is empty, the link
    // still exists and is kept as a bare "#".
    if (Link.empty() && !(Flags & 0x08))
        return;
    if (Link.empty())
        Link = "#";
    // The range may name columns beyond the last one of the format, so the end is cut back before
    // cells are counted. A reversed range counts 0 cells, and the loops below then write nothing.
    const uint32_t LastCol = std::min<uint32_t>(C2, BIFF_MAX_COL_COUNT - 1);
    const uint64_t Count =
        R2 < R1 || LastCol < C1 ? 0 : static_cast<uint64_t>(R2 - R1 + 1) * (LastCol - C1 + 1);
    // One record may name the whole sheet; a link per cell of that would take gigabytes.
    if (Count > MaxMergedCellsCreated) {
        Workbook->AddErrorMsg("The hyperlink of " + TsWorksheet::GetCellString(R1, C1) + ":" +
                              TsWorksheet::GetCellString(R2, C2) + " covers " +
                              std::to_string(Count) + " cells; only " +
                              TsWorksheet::GetCellString(R1, C1) + " keeps it.");
        Worksheet->WriteHyperlink(R1, C1, Link);
        return;
    }
    // The model keeps links by cell, so a range of three rows and two columns gets six copies.
    for (uint32_t R = R1; R <= R2; ++R)
        for (uint32_t C = C1; C <= LastCol; ++C)
            Worksheet->WriteHyperlink(R, C, Link);
}

void TsSpreadBIFF8Reader::ReadHyperlinkToolTip(TsBIFFStream& AStream) {
    AStream.Skip(2);
    const uint32_t R1 = AStream.ReadWord();
    const uint32_t R2 = AStream.ReadWord();
    const uint32_t C1 = AStream.ReadWord();
    const uint32_t C2 = AStream.ReadWord();
    // The text fills the rest of the record without a length of its own; the mask rounds the byte
    // count down to whole UTF-16 units.
    std::string Tip = Utf16BytesToUtf8(AStream.ReadBytes(AStream.RemainingBytes() & ~1u));
    Tip = WithoutNull(Tip);
    std::vector<TsHyperlink*> Links;
    // Only links that already exist get the tip, so the hyperlink record has to come before this
    // one. They are gathered first and changed once the walk is over.
    for (auto E = Worksheet->Hyperlinks().GetRangeEnumerator(R1, C1, R2, C2); E.MoveNext();)
        Links.push_back(E.GetCurrent());
    for (TsHyperlink* L : Links)
        L->Tooltip = Tip;
}

// Walks the sub-records of a drawing object looking for its common data, type 0x15. If the object
// is a note, its ID is remembered and the text is expected from the TXO and CONTINUE records that
// follow; any other object cancels that expectation.
void TsSpreadBIFF8Reader::ReadObj(TsBIFFStream& AStream) {
    while (AStream.RemainingBytes() >= 4) {
        const uint16_t Type = AStream.ReadWord();
        uint16_t Size = AStream.ReadWord();
        if (Type == 0)
            return;
        if (Type == 0x13) {
            if (Size == 0)
                return;
            // List box data may carry this value in place of a true size, and is taken as 16
            // bytes.
            if (Size == 0x1FEE)
                Size = 16;
        }
        if (Size > AStream.RemainingBytes()) {
            Workbook->AddErrorMsg("File structure error in OBJ record, position " +
                                  std::to_string(AStream.Position()) + ".");
            return;
        }
        // Measured from the bytes remaining, so the Skip below lands on the next sub-record
        // whether or not any fields of this one were read.
        const uint32_t Start = AStream.RemainingBytes();
        if (Type == 0x15 && Size >= 4) {
            const uint16_t ObjType = AStream.ReadWord();
            const uint16_t ObjID = AStream.ReadWord();
            if (ObjType == 0x19) {
                CommentPending = true;
                CommentID = ObjID;
                CommentTextLength = 0;
                return;
            }
            CommentPending = false;
        }
        AStream.Skip(Size - (Start - AStream.RemainingBytes()));
    }
}

void TsSpreadBIFF8Reader::ReadTXO(TsBIFFStream& AStream) {
    AStream.Skip(10);
    // Only the length is here; the characters come in the CONTINUE record after it.
    CommentTextLength = AStream.ReadWord();
}

void TsSpreadBIFF8Reader::ReadContinue(TsBIFFStream& AStream) {
    // Many CONTINUE records have nothing to do with notes. One counts only after a note object has
    // been announced and a TXO has given a length.
    if (!CommentPending || CommentTextLength <= 0)
        return;
    const std::string Text = AStream.ReadUnicodeString(static_cast<uint16_t>(CommentTextLength));
    if (!Text.empty())
        Comments.push_back({CommentID, Text});
    // The formatting runs come in a second CONTINUE, which must not be taken for text, so the
    // first one ends the wait.
    CommentPending = false;
}

// Joins a cell to its text by object ID. The text has to be collected already, so the drawing
// records must come before the NOTE; an ID with no text leaves the cell without a comment.
void TsSpreadBIFF8Reader::ReadNote(TsBIFFStream& AStream) {
    const uint32_t Row = AStream.ReadWord();
    const uint32_t Col = AStream.ReadWord();
    AStream.Skip(2);
    const int32_t ID = AStream.ReadWord();
    for (const TBIFF8Comment& C : Comments)
        if (C.ID == ID) {
            Worksheet->WriteComment(Row, Col, C.Text);
            return;
        }
}

// --- Token layouts of BIFF8 ---

void TsSpreadBIFF8Reader::ReadRPNCellAddress(TsBIFFStream& AStream, int32_t& ARow, int32_t& ACol,
                                             TsCellRefFlags& AFlags) {
    ARow = AStream.ReadWord();
    const uint16_t C = AStream.ReadWord();
    // The low byte is the column and the top two bits say whether column and row are relative:
    // 0xC002 is column 2 with both relative.
    ACol = C & 0xFF;
    AFlags = {};
    AddRefFlags(AFlags, C);
}

void TsSpreadBIFF8Reader::ReadRPNCellAddressOffset(TsBIFFStream& AStream, int32_t& ARowOffset,
                                                   int32_t& AColOffset, TsCellRefFlags& AFlags) {
    const uint16_t R = AStream.ReadWord();
    const uint16_t C = AStream.ReadWord();
    AFlags = {};
    AddRefFlags(AFlags, C);
    // A relative part is a signed distance, an absolute one a plain position. With the row bit set
    // 0xFFFF means one row up; without it, row 65535. The column does the same in eight bits, 0xFE
    // being -2.
    ARowOffset = (C & 0x8000) ? static_cast<int16_t>(R) : static_cast<int32_t>(R);
    AColOffset = (C & 0x4000) ? static_cast<int8_t>(C & 0xFF) : static_cast<int32_t>(C & 0xFF);
}

void TsSpreadBIFF8Reader::ReadRPNCellRangeAddress(TsBIFFStream& AStream, int32_t& ARow1,
                                                  int32_t& ACol1, int32_t& ARow2, int32_t& ACol2,
                                                  TsCellRefFlags& AFlags) {
    // Both rows come before both columns, and each column word carries the flags for its own
    // corner.
    ARow1 = AStream.ReadWord();
    ARow2 = AStream.ReadWord();
    const uint16_t C1 = AStream.ReadWord();
    const uint16_t C2 = AStream.ReadWord();
    ACol1 = C1 & 0xFF;
    ACol2 = C2 & 0xFF;
    AFlags = {};
    AddRefFlags(AFlags, C1);
    AddRefFlags(AFlags, C2, true);
}

void TsSpreadBIFF8Reader::ReadRPNCellRangeOffset(TsBIFFStream& AStream, int32_t& ARow1,
                                                 int32_t& ACol1, int32_t& ARow2, int32_t& ACol2,
                                                 TsCellRefFlags& AFlags) {
    // The layout is that of a plain range, so the parts are read as positions and then given a
    // sign where their flag says relative. The corners are treated separately because one may be
    // fixed and the other not, as in $A$1:B2.
    ReadRPNCellRangeAddress(AStream, ARow1, ACol1, ARow2, ACol2, AFlags);
    if (AFlags.Contains(crfRowRelative))
        ARow1 = static_cast<int16_t>(ARow1);
    if (AFlags.Contains(crfColRelative))
        ACol1 = static_cast<int8_t>(ACol1);
    if (AFlags.Contains(crfRow2Relative))
        ARow2 = static_cast<int16_t>(ARow2);
    if (AFlags.Contains(crfCol2Relative))
        ACol2 = static_cast<int8_t>(ACol2);
}

void TsSpreadBIFF8Reader::ReadRPNSharedRangeOffset(TsBIFFStream& AStream, int32_t& ARow1,
                                                   int32_t& ACol1, int32_t& ARow2, int32_t& ACol2,
                                                   TsCellRefFlags& AFlags) {
    // Shared formulas store ranges in the same form in BIFF8.
    ReadRPNCellRangeOffset(AStream, ARow1, ACol1, ARow2, ACol2, AFlags);
}

void TsSpreadBIFF8Reader::ReadRPNSheetIndex(TsBIFFStream& AStream, std::string& ADocument,
                                            int32_t& ASheet1, int32_t& ASheet2) {
    ADocument.clear();
    ASheet1 = -1;
    ASheet2 = -1;
    // The token holds an index into the extern sheet table, which in turn names the book and its
    // first and last sheet. Only a book of kind 1, this workbook, yields sheet numbers; in all
    // other cases both stay at -1 and the document stays empty.
    const uint16_t XTI = AStream.ReadWord();
    if (XTI >= ExternSheets.size() || !ExternBooks)
        return;
    const TsBIFF8XTI& X = ExternSheets[XTI];
    const TsBIFF8ExternBook* Book = ExternBooks->GetItem(X.BookIndex);
    if (Book == nullptr || Book->Kind != 1)
        return;
    ADocument = Book->DocumentURL;
    ASheet1 = X.FirstSheet;
    ASheet2 = X.LastSheet;
}

std::string TsSpreadBIFF8Reader::ReadByteLengthString(TsBIFFStream& AStream) {
    // The argument chooses a one-byte length; formats and sheet names pass false for the two-byte
    // one.
    return AStream.ReadString(true);
}
