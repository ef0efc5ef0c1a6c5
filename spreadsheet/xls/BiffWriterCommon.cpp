// The part of the XLS writers that every BIFF version shares.
#include "spreadsheet/xls/BiffWriterCommon.h"

#include "platform/base/ByteStream.h"
#include "platform/text/TextBasics.h"
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Pulls a value into the range of an unsigned 16-bit field, so that the cast that follows cannot
// wrap: 70000 becomes 65535 and -3 becomes 0.
int64_t Clamp16(int64_t AValue) {
    return std::clamp<int64_t>(AValue, 0, 0xFFFF);
}

// A length in the record's 16-bit units: rounded half away, kept inside the field.
uint16_t Rounded16(double AValue) {
    int64_t Result = 0;
    // A value that cannot be rounded to an integer goes to the end of the field its sign points
    // to, instead of leaving Result at 0.
    if (!TryRoundHalfAway(AValue, Result))
        Result = AValue < 0 ? 0 : 0xFFFF;
    return static_cast<uint16_t>(Clamp16(Result));
}

} // namespace

// =============================================================================================
// Record building
// =============================================================================================

void WriteBIFFRecord(ByteStream& AStream, uint16_t AId, std::string_view ABody) {
    // The size field of a record header has 16 bits. The check comes before the header is written,
    // so an oversized body leaves the stream untouched.
    if (ABody.size() > 0xFFFF)
        throw ESpreadsheetWriteError("Record 0x" + std::to_string(AId) + " is too long (" +
                                     std::to_string(ABody.size()) + " bytes).");
    TsSpreadBIFFWriter::WriteBIFFHeader(AStream, AId, static_cast<uint16_t>(ABody.size()));
    AStream.WriteBuffer(ABody);
}

// Strict decoder that stops at the first malformed sequence and returns false; AResult then holds
// just the units decoded before it. An empty text succeeds with an empty result.
bool Utf8ToUtf16Units(std::string_view AText, std::u16string& AResult) {
    AResult.clear();
    // The byte count is an upper bound for the units: one byte gives one unit, and a four-byte
    // sequence gives two.
    AResult.reserve(AText.size());
    const auto* P = reinterpret_cast<const unsigned char*>(AText.data());
    const auto* End = P + AText.size();
    while (P < End) {
        const unsigned char C = *P;
        if (C < 0x80) {
            AResult.push_back(C);
            ++P;
            continue;
        }
        uint32_t Code = 0;
        int Extra = 0;
        // Smallest code point that needs a sequence of this length. The later check against it
        // refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
        uint32_t Min = 0;
        if ((C & 0xE0) == 0xC0) {
            Code = C & 0x1F;
            Extra = 1;
            Min = 0x80;
        } else if ((C & 0xF0) == 0xE0) {
            Code = C & 0x0F;
            Extra = 2;
            Min = 0x800;
        } else if ((C & 0xF8) == 0xF0) {
            Code = C & 0x07;
            Extra = 3;
            Min = 0x10000;
        } else {
            // A continuation byte without a lead byte, or a byte from 0xF8 up, cannot start a
            // sequence.
            return false;
        }
        // The sequence needs Extra + 1 bytes. Testing this first keeps the loop below from reading
        // past the end when the text is cut in the middle of a character.
        if (End - P <= Extra)
            return false;
        for (int I = 1; I <= Extra; ++I) {
            if ((P[I] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. For E2 82 AC the code grows from 0x2 to 0x82
            // and then to 0x20AC.
            Code = (Code << 6) | (P[I] & 0x3F);
        }
        // Besides overlong forms, this refuses values above the Unicode range and surrogates
        // written as UTF-8, so surrogates in the result come just from the pair split below.
        if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return false;
        P += Extra + 1;
        if (Code >= 0x10000) {
            // Code points beyond 16 bits become a surrogate pair. 0x1F600 leaves 0xF600, whose
            // upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
            Code -= 0x10000;
            AResult.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
            AResult.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
        } else {
            AResult.push_back(static_cast<char16_t>(Code));
        }
    }
    return true;
}

// =============================================================================================
// Construction and checks
// =============================================================================================

TsSpreadBIFFWriter::TsSpreadBIFFWriter(TsWorkbook* AWorkbook)
    : TsCustomSpreadWriter(AWorkbook), FPalette(std::make_unique<TsPalette>()) {
    // Calls made during construction run this class's versions, so a derived writer that needs
    // other formats or limits has to set them in its own constructor.
    AddBuiltinNumFormats();
    SetBIFFFormatLimits();
    // The date system that WriteDateTime converts to unless it is changed later.
    FDateMode = dm1900;
}

// These limits steer what is left out further down: WriteROW and the column records compare
// against them, and CheckLimitations trims the palette to them.
void TsSpreadBIFFWriter::SetBIFFFormatLimits() {
    Limits.RowLimit = static_cast<int32_t>(BIFF_MAX_ROW_COUNT);
    Limits.ColLimit = static_cast<int32_t>(BIFF_MAX_COL_COUNT);
    Limits.PaletteLimit = BIFF_MAX_PALETTE_SIZE;
    Limits.SheetNameLimit = BIFF_MAX_SHEET_NAME_LENGTH;
    Limits.TextCellLimit = BIFF_MAX_CELL_TEXT_LENGTH;
}

void TsSpreadBIFFWriter::AddBuiltinNumFormats() {
    // WriteNumFormats starts at this index, so the built-in formats hold their places in
    // OutputNumFormats without being written to the file.
    FFirstNumFormatIndexInFile = EXCEL_FIRST_USER_NUMFORMAT;
    AddExcelBuiltinNumFormats(OutputNumFormats, Workbook->FormatSettings,
                              EXCEL_LAST_BUILTIN_NUMFORMAT);
}

// The shared version just empties the palette. A writer that stores colors overrides this to
// collect them from the workbook.
void TsSpreadBIFFWriter::PopulatePalette(TsWorkbook*) {
    FPalette->Clear();
}

void TsSpreadBIFFWriter::CheckLimitations() {
    TsCustomSpreadWriter::CheckLimitations();
    if (FPalette->Count() > Limits.PaletteLimit) {
        // The message has to come before the trimming because it reports the original number of
        // colors. Afterwards PaletteIndex finds the nearest remaining color for those cut off.
        Workbook->AddErrorMsgFmt(
            "This workbook contains more colors (%d) than supported by the file format (%d). "
            "The additional colors are replaced by the best-matching palette colors.",
            FPalette->Count(), Limits.PaletteLimit);
        FPalette->Trim(Limits.PaletteLimit);
    }
}

// =============================================================================================
// Shared operations
// =============================================================================================

void TsSpreadBIFFWriter::WriteBIFFHeader(ByteStream& AStream, uint16_t ARecordID,
                                         uint16_t ARecordSize) {
    // The bytes are split by shifting, low byte first, so the header is little-endian whatever the
    // host: id 0x0208 is written as 08 02.
    const char Header[4] = {static_cast<char>(ARecordID & 0xFF), static_cast<char>(ARecordID >> 8),
                            static_cast<char>(ARecordSize & 0xFF),
                            static_cast<char>(ARecordSize >> 8)};
    AStream.WriteBuffer(std::string_view(Header, 4));
}

// Maps a workbook format to its place among the records of WriteXFRecords: 15 style records come
// first, then the default cell format at 15, so format 1 is 16. Zero, negative and unknown indexes
// fall back to 15. Both methods must change together.
uint16_t TsSpreadBIFFWriter::GetXFIndex(int32_t AFormatIndex) const {
    if (AFormatIndex <= 0 || AFormatIndex >= Workbook->GetNumCellFormats())
        return 15;
    return static_cast<uint16_t>(std::min<int32_t>(AFormatIndex + 15, 0xFFFF));
}

// An exact match is preferred, and the closest color is taken just when there is none. If both
// searches give a negative index, the result is 0, as the file field has no sign.
uint16_t TsSpreadBIFFWriter::PaletteIndex(TsColor AColor) const {
    int32_t Index = FPalette->FindColor(AColor, BIFF_MAX_PALETTE_SIZE, 8);
    if (Index < 0)
        Index = FPalette->FindClosestColorIndex(AColor, BIFF_MAX_PALETTE_SIZE);
    return static_cast<uint16_t>(std::max(Index, 0));
}

// Builds the flag word that WritePAGESETUP stores, from the page layout of the current Worksheet,
// which must be set. A portrait draft page gives 0x0002 | 0x0010 = 0x0012. A derived writer can
// override it where its format uses other bits.
uint16_t TsSpreadBIFFWriter::GetPrintOptions() const {
    const TsPageLayout& Layout = Worksheet->PageLayout;
    uint16_t Result = 0;
    if (Layout.Options.Contains(pgoOverThenDown))
        Result |= 0x0001;
    if (Layout.Orientation == spoPortrait)
        Result |= 0x0002;
    if (Layout.Options.Contains(pgoBlackAndWhite))
        Result |= 0x0008;
    if (Layout.Options.Contains(pgoDraft))
        Result |= 0x0010;
    if (Layout.Options.Contains(pgoPrintComments))
        Result |= 0x0020;
    if (Layout.Options.Contains(pgoDefaultOrientation))
        Result |= 0x0040;
    if (Layout.Options.Contains(pgoUseFirstPageNumber))
        Result |= 0x0080;
    return Result;
}

// =============================================================================================
// Workbook globals
// =============================================================================================

void TsSpreadBIFFWriter::WriteCODEPAGE(ByteStream& AStream, const std::string& ACodePage) {
    static const struct {
        const char* Name;
        uint16_t Value;
    } CodePages[] = {{"ucs2le", 1200}, {"cp437", 437},   {"cp850", 850},   {"cp852", 852},
                     {"cp866", 866},   {"cp874", 874},   {"cp1250", 1250}, {"cp1251", 1251},
                     {"cp1252", 1252}, {"cp1253", 1253}, {"cp1254", 1254}, {"cp1255", 1255},
                     {"cp1256", 1256}, {"cp1257", 1257}, {"cp1258", 1258}};
    // Lower case makes the lookup indifferent to the caller's spelling, so "CP1252" is found. The
    // name is also kept in FCodePage.
    FCodePage = AsciiLower(ACodePage);
    uint16_t Value = 0;
    for (const auto& Entry : CodePages)
        if (FCodePage == Entry.Name)
            Value = Entry.Value;
    // No table entry has the value 0, so 0 here means that the name was not found.
    if (Value == 0) {
        Workbook->AddErrorMsgFmt(
            "Code page \"%s\" is not supported. Using \"cp1252\" (Latin 1) instead.",
            FCodePage.c_str());
        // Name and number are replaced together, so that FCodePage agrees with the code page
        // announced in the record.
        FCodePage = "cp1252";
        Value = 1252;
    }
    TsBIFFRecordBuffer Body;
    Body.Word(Value);
    WriteBIFFRecord(AStream, 0x0042, Body.Data);
}

void TsSpreadBIFFWriter::WriteWINDOWPROTECT(ByteStream& AStream, bool AEnable) {
    TsBIFFRecordBuffer Body;
    Body.Word(AEnable ? 1 : 0);
    WriteBIFFRecord(AStream, 0x0019, Body.Data);
}

void TsSpreadBIFFWriter::WritePROTECT(ByteStream& AStream, bool AEnable) {
    TsBIFFRecordBuffer Body;
    Body.Word(AEnable ? 1 : 0);
    WriteBIFFRecord(AStream, 0x0012, Body.Data);
}

// Writes the record just for a hash of Excel's own kind. Without a hash nothing happens; an
// unsuitable one is dropped with a message, and saving goes on.
void TsSpreadBIFFWriter::WritePASSWORD(ByteStream& AStream, const TsCryptoInfo& ACryptoInfo) {
    if (ACryptoInfo.PasswordHash.empty())
        return;
    if (ACryptoInfo.Algorithm != haExcel) {
        Workbook->AddErrorMsg("Password removed (Hashing algorithm not compatible with Excel)");
        return;
    }
    const std::string& Hash = ACryptoInfo.PasswordHash;
    // At most eight hex digits fit into 32 bits, so the conversion below can neither overflow nor
    // stop halfway at a foreign character.
    const bool Hex =
        Hash.size() <= 8 && std::all_of(Hash.begin(), Hash.end(), [](char C) {
            return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
        });
    if (!Hex) {
        Workbook->AddErrorMsg("Password removed (Not valid).");
        return;
    }
    const auto Value = static_cast<uint32_t>(std::strtoul(Hash.c_str(), nullptr, 16));
    TsBIFFRecordBuffer Body;
    // The record has room for 16 bits, so the upper digits are cut off: "1CE2A" is stored as
    // 0xCE2A.
    Body.Word(static_cast<uint16_t>(Value & 0xFFFF));
    WriteBIFFRecord(AStream, 0x0013, Body.Data);
}

void TsSpreadBIFFWriter::WriteWINDOW1(ByteStream& AStream) {
    const TsWorksheet* Active = Workbook->ActiveWorksheet();
    // Without an active sheet the first one is used. A negative index, for a sheet that is not
    // found, is raised to 0 when it is written.
    const int32_t ActiveIndex = Active != nullptr ? Workbook->GetWorksheetIndex(Active) : 0;
    TsBIFFRecordBuffer Body;
    Body.Word(0);
    Body.Word(0x0069);
    Body.Word(0x339F);
    Body.Word(0x1B5D);
    Body.Word(0x0038);
    Body.Word(static_cast<uint16_t>(std::max(ActiveIndex, 0)));
    Body.Word(0);
    Body.Word(1);
    Body.Word(0x0258);
    WriteBIFFRecord(AStream, 0x003D, Body.Data);
}

void TsSpreadBIFFWriter::WriteNumFormats(ByteStream& AStream) {
    // The list has to be complete before the loop, which takes its end from OutputNumFormats.
    ListAllNumFormats();
    for (size_t I = static_cast<size_t>(FFirstNumFormatIndexInFile); I < OutputNumFormats.size();
         ++I) {
        TsExcelNumFormatParser Parser(OutputNumFormats[I], Workbook->FormatSettings);
        // A string the parser refuses is written as it stands rather than lost.
        const std::string Text =
            Parser.Status() == 0 ? Parser.GetFormatString() : OutputNumFormats[I];
        // The position in the list is also the format's number in the file, so entries must not be
        // reordered or removed between listing and writing.
        WriteFORMAT(AStream, Text, static_cast<int32_t>(I));
    }
}

void TsSpreadBIFFWriter::WritePALETTE(ByteStream& AStream) {
    TsBIFFRecordBuffer Body;
    Body.Word(56);
    // The record covers the 56 slots from 8 to 63. Slots beyond the collected colors are filled
    // with white, so the record has a fixed size of 2 + 56 * 4 = 226 bytes.
    for (int32_t I = 8; I < 64; ++I) {
        const TsColor Color = I < FPalette->Count() ? FPalette->GetColor(I) : 0xFFFFFF;
        // The color's lowest byte goes first, and a zero byte pads each entry to four bytes.
        Body.Byte(static_cast<uint8_t>(Color & 0xFF));
        Body.Byte(static_cast<uint8_t>((Color >> 8) & 0xFF));
        Body.Byte(static_cast<uint8_t>((Color >> 16) & 0xFF));
        Body.Byte(0);
    }
    WriteBIFFRecord(AStream, 0x0092, Body.Data);
}

// The order here defines the numbers that GetXFIndex hands out: 15 style records, the default cell
// format, then the workbook's formats. The last loop starts at 1 because format 0 is already
// covered by the default record.
void TsSpreadBIFFWriter::WriteXFRecords(ByteStream& AStream) {
    for (int I = 0; I < 15; ++I)
        WriteXF(AStream, nullptr, 5);
    WriteXF(AStream, nullptr, 1);
    for (int32_t I = 1; I < Workbook->GetNumCellFormats(); ++I)
        WriteXF(AStream, Workbook->GetPointerToCellFormat(I), 0);
}

// =============================================================================================
// Cells
// =============================================================================================

void TsSpreadBIFFWriter::WriteCellRecord(ByteStream& AStream, uint16_t AId, uint32_t ARow,
                                         uint32_t ACol, TCell* ACell, const void* ATail,
                                         size_t ATailSize) {
    const uint16_t XF = GetXFIndex(ACell != nullptr ? ACell->FormatIndex : 0);
    // The size counts row, column, format index and tail but not the four header bytes: a number
    // has 6 + 8 = 14.
    const size_t Size = 6 + ATailSize;
    // Four header bytes and six fixed bytes leave 22 for the tail; the callers here pass at most
    // 8. A longer tail needs a larger buffer.
    char Buffer[32];
    Buffer[0] = static_cast<char>(AId & 0xFF);
    Buffer[1] = static_cast<char>(AId >> 8);
    Buffer[2] = static_cast<char>(Size & 0xFF);
    Buffer[3] = static_cast<char>(Size >> 8);
    // Just the low 16 bits of row and column are stored, so callers check InLimits first;
    // otherwise row 65536 would land on row 0.
    Buffer[4] = static_cast<char>(ARow & 0xFF);
    Buffer[5] = static_cast<char>((ARow >> 8) & 0xFF);
    Buffer[6] = static_cast<char>(ACol & 0xFF);
    Buffer[7] = static_cast<char>((ACol >> 8) & 0xFF);
    Buffer[8] = static_cast<char>(XF & 0xFF);
    Buffer[9] = static_cast<char>(XF >> 8);
    std::memcpy(Buffer + 10, ATail, ATailSize);
    AStream.WriteBuffer(std::string_view(Buffer, 10 + ATailSize));
}

// The record carries nothing but the cell's position and format, which keeps borders and fills of
// empty cells.
void TsSpreadBIFFWriter::WriteBlank(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                    TCell* ACell) {
    if (!InLimits(ARow, ACol))
        return;
    WriteCellRecord(AStream, 0x0201, ARow, ACol, ACell, nullptr, 0);
}

void TsSpreadBIFFWriter::WriteBool(ByteStream& AStream, uint32_t ARow, uint32_t ACol, bool AValue,
                                   TCell* ACell) {
    if (!InLimits(ARow, ACol))
        return;
    // Booleans and errors share record 0x0205. The second byte tells them apart: 0 here, 1 in
    // WriteError.
    const uint8_t Tail[2] = {static_cast<uint8_t>(AValue ? 1 : 0), 0};
    WriteCellRecord(AStream, 0x0205, ARow, ACol, ACell, Tail, 2);
}

void TsSpreadBIFFWriter::WriteError(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                    TsErrorValue AValue, TCell* ACell) {
    if (!InLimits(ARow, ACol))
        return;
    const uint8_t Tail[2] = {ErrorValueToExcelCode(AValue), 1};
    WriteCellRecord(AStream, 0x0205, ARow, ACol, ACell, Tail, 2);
}

void TsSpreadBIFFWriter::WriteNumber(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                     double AValue, TCell* ACell) {
    if (!InLimits(ARow, ACol))
        return;
    // The eight bytes of the double are copied as they lie in memory, so the little-endian order
    // of the file relies on a little-endian host.
    WriteCellRecord(AStream, 0x0203, ARow, ACol, ACell, &AValue, 8);
}

void TsSpreadBIFFWriter::WriteDateTime(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                       double AValue, TCell* ACell) {
    // Dates have no record type of their own: the serial number is written as a plain number, and
    // the cell's format makes it show as a date. WriteNumber does the limit check.
    WriteNumber(AStream, ARow, ACol, ConvertDateTimeToExcelDateTime(AValue, FDateMode), ACell);
}

void TsSpreadBIFFWriter::WriteFormula(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                      TCell* ACell) {
    // At this level a formula cell becomes a blank record that keeps the cell's format.
    WriteBlank(AStream, ARow, ACol, ACell);
}

// =============================================================================================
// Sheet records
// =============================================================================================

namespace {

// Serves the records whose body is a single word. Callers may pass a bool, which converts to 0 or
// 1.
void WriteWordRecord(ByteStream& AStream, uint16_t AId, uint16_t AValue) {
    TsBIFFRecordBuffer Body;
    Body.Word(AValue);
    WriteBIFFRecord(AStream, AId, Body.Data);
}

} // namespace

// Like the other page setup methods without a sheet parameter, this reads the member Worksheet,
// which must be the sheet being written.
void TsSpreadBIFFWriter::WritePRINTHEADERS(ByteStream& AStream) {
    WriteWordRecord(AStream, 0x002A, Worksheet->PageLayout.Options.Contains(pgoPrintHeadings));
}

void TsSpreadBIFFWriter::WritePRINTGRIDLINES(ByteStream& AStream) {
    WriteWordRecord(AStream, 0x002B, Worksheet->PageLayout.Options.Contains(pgoPrintGridLines));
}

void TsSpreadBIFFWriter::WriteDEFAULTROWHEIGHT(ByteStream& AStream, TsWorksheet* AWorksheet) {
    TsBIFFRecordBuffer Body;
    Body.Word(1);
    // Heights are stored in twentieths of a point, so 15 points become 300.
    Body.Word(Rounded16(AWorksheet->ReadDefaultRowHeight(suPoints) * 20.0));
    WriteBIFFRecord(AStream, 0x0225, Body.Data);
}

void TsSpreadBIFFWriter::WriteWSBOOL(ByteStream& AStream) {
    // The two values differ just in bit 0x0100, which turns on fitting to pages. Without it the
    // page counts from WritePAGESETUP have no effect.
    WriteWordRecord(AStream, 0x0081,
                    Worksheet->PageLayout.Options.Contains(pgoFitToPages) ? 0x05C1 : 0x04C1);
}

namespace {

// HORIZONTALPAGEBREAKS / VERTICALPAGEBREAKS: each break spans the whole other direction.
template <typename TRecords>
void WritePageBreaks(ByteStream& AStream, uint16_t AId, const TRecords& ARecords, uint32_t ALimit,
                     uint16_t ASpanEnd) {
    // The breaks are gathered first because their number precedes them in the record. Indexes
    // outside the sheet are dropped here, before the cast to 16 bits could wrap them.
    std::vector<uint32_t> Breaks;
    for (const auto& [Index, Record] : ARecords)
        if (Record.RecordFlags.Contains(rcfPageBreak) && Index < ALimit)
            Breaks.push_back(Index);
    // A sheet without breaks gets no record at all rather than one with a count of 0.
    if (Breaks.empty())
        return;
    TsBIFFRecordBuffer Body;
    Body.Word(static_cast<uint16_t>(Breaks.size()));
    for (const uint32_t Index : Breaks) {
        Body.Word(static_cast<uint16_t>(Index));
        Body.Word(0);
        Body.Word(ASpanEnd);
    }
    WriteBIFFRecord(AStream, AId, Body.Data);
}

} // namespace

void TsSpreadBIFFWriter::WriteHORIZONTALPAGEBREAKS(ByteStream& AStream, TsWorksheet* AWorksheet) {
    // A row break reaches from column 0 to 255, the last column of the format; a column break
    // reaches to row 0xFFFF in the same way.
    WritePageBreaks(AStream, 0x001B, AWorksheet->RowRecords(), BIFF_MAX_ROW_COUNT, 255);
}

void TsSpreadBIFFWriter::WriteVERTICALPAGEBREAKS(ByteStream& AStream, TsWorksheet* AWorksheet) {
    WritePageBreaks(AStream, 0x001A, AWorksheet->ColRecords(), BIFF_MAX_COL_COUNT, 0xFFFF);
}

void TsSpreadBIFFWriter::WriteHCENTER(ByteStream& AStream) {
    WriteWordRecord(AStream, 0x0083, Worksheet->PageLayout.Options.Contains(pgoCenterHorizontally));
}

void TsSpreadBIFFWriter::WriteVCENTER(ByteStream& AStream) {
    WriteWordRecord(AStream, 0x0084, Worksheet->PageLayout.Options.Contains(pgoCenterVertically));
}

void TsSpreadBIFFWriter::WriteMARGIN(ByteStream& AStream, int32_t AMargin) {
    const TsPageLayout& Layout = Worksheet->PageLayout;
    double Millimetres = 0;
    switch (AMargin) {
    case 0:
        Millimetres = Layout.LeftMargin;
        break;
    case 1:
        Millimetres = Layout.RightMargin;
        break;
    case 2:
        Millimetres = Layout.TopMargin;
        break;
    default:
        Millimetres = Layout.BottomMargin;
        break;
    }
    TsBIFFRecordBuffer Body;
    // The layout holds millimetres and the file wants inches: 25.4 becomes 1.0.
    Body.Double(Millimetres / 25.4);
    // The four margin records have consecutive ids, 0x0026 for left up to 0x0029 for bottom, in
    // the order of the switch above. A value above 3 counts as bottom in both places.
    WriteBIFFRecord(AStream, static_cast<uint16_t>(0x0026 + std::clamp(AMargin, 0, 3)), Body.Data);
}

void TsSpreadBIFFWriter::WritePAGESETUP(ByteStream& AStream) {
    const TsPageLayout& Layout = Worksheet->PageLayout;
    TsBIFFRecordBuffer Body;
    Body.Word(FindExcelPaperSize(Layout.PageWidth, Layout.PageHeight));
    Body.Word(static_cast<uint16_t>(Clamp16(Layout.ScalingFactor)));
    // Readers use this number just when GetPrintOptions sets 0x0080; otherwise numbering is
    // automatic.
    Body.Word(static_cast<uint16_t>(Layout.StartPageNumber));
    Body.Word(static_cast<uint16_t>(Clamp16(Layout.FitWidthToPages)));
    Body.Word(static_cast<uint16_t>(Clamp16(Layout.FitHeightToPages)));
    // The call picks up the derived writer's override, so the flags match the BIFF version being
    // written.
    Body.Word(GetPrintOptions());
    Body.Word(600);
    Body.Word(600);
    Body.Double(Layout.HeaderMargin / 25.4);
    Body.Double(Layout.FooterMargin / 25.4);
    Body.Word(static_cast<uint16_t>(Clamp16(Layout.Copies)));
    WriteBIFFRecord(AStream, 0x00A1, Body.Data);
}

void TsSpreadBIFFWriter::WriteOBJECTPROTECT(ByteStream& AStream, TsWorksheet* AWorksheet) {
    if (!AWorksheet->IsProtected())
        return;
    // A protected sheet gets the record even when objects are not covered, with the value 0.
    WriteWordRecord(AStream, 0x0063, AWorksheet->SheetProtection.Contains(spObjects) ? 1 : 0);
}

void TsSpreadBIFFWriter::WriteDEFCOLWIDTH(ByteStream& AStream, TsWorksheet* AWorksheet) {
    // The default width is stored in whole characters, so 8.43 becomes 8. WriteColInfo keeps
    // fractions for single columns.
    WriteWordRecord(AStream, 0x0055, Rounded16(AWorksheet->ReadDefaultColWidth(suChars)));
}

void TsSpreadBIFFWriter::WriteColInfos(ByteStream& AStream, TsWorksheet* AWorksheet) {
    for (const auto& [Col, Record] : AWorksheet->ColRecords())
        if (Col < static_cast<uint32_t>(Limits.ColLimit))
            WriteColInfo(AStream, Record);
}

void TsSpreadBIFFWriter::WriteColInfo(ByteStream& AStream, const TsColRecord& ACol) {
    if (ACol.Col >= static_cast<uint32_t>(Limits.ColLimit))
        return;
    // A column of default type ignores its own Width. The default is read from the member
    // Worksheet, so this must be the sheet that the column belongs to.
    const double Chars = ACol.WidthType == cwtDefault
                             ? Worksheet->ReadDefaultColWidth(suChars)
                             : Workbook->ConvertUnits(ACol.Width, Workbook->Units, suChars);
    TsBIFFRecordBuffer Body;
    // The record describes a range of columns. First and last are the same here, as each column
    // gets its own record.
    Body.Word(static_cast<uint16_t>(ACol.Col));
    Body.Word(static_cast<uint16_t>(ACol.Col));
    // The unit is 1/256 of a character, so a width of 10 characters becomes 2560.
    Body.Word(Rounded16(Chars * 256.0));
    Body.Word(GetXFIndex(ACol.FormatIndex));
    Body.Word(ACol.RecordFlags.Contains(rcfHidden) ? 1 : 0);
    Body.Word(0);
    WriteBIFFRecord(AStream, 0x007D, Body.Data);
}

// Goes through the row records, not the cells: a row that has cells but no record of its own gets
// no ROW record here. A row record without cells is written with 0 as first and last column.
void TsSpreadBIFFWriter::WriteRows(ByteStream& AStream, TsWorksheet* AWorksheet) {
    const TsCells& Cells = AWorksheet->Cells();
    for (const auto& [Row, Record] : AWorksheet->RowRecords()) {
        const TCell* First = Cells.GetFirstCellOfRow(Row);
        const TCell* Last = Cells.GetLastCellOfRow(Row);
        WriteROW(AStream, AWorksheet, Row, First != nullptr ? First->Col : 0,
                 Last != nullptr ? Last->Col : 0, &Record);
    }
}

void TsSpreadBIFFWriter::WriteROW(ByteStream& AStream, TsWorksheet* AWorksheet, uint32_t ARowIndex,
                                  uint32_t AFirstColIndex, uint32_t ALastColIndex,
                                  const TsRowRecord* ARow) {
    // Rows that do not fit are skipped before the casts to 16 bits, which could otherwise give
    // them the number of another row.
    if (ARowIndex >= static_cast<uint32_t>(Limits.RowLimit) ||
        AFirstColIndex >= static_cast<uint32_t>(Limits.ColLimit) ||
        ALastColIndex >= static_cast<uint32_t>(Limits.ColLimit))
        return;
    bool ThickTop = false;
    bool ThickBottom = false;
    // Looks for thick borders among the row's cells and stops as soon as both a top and a bottom
    // one are found.
    for (auto E = AWorksheet->Cells().GetRowEnumerator(ARowIndex, AFirstColIndex, ALastColIndex);
         E.MoveNext() && !(ThickTop && ThickBottom);) {
        const TsCellFormat* Format = Workbook->GetPointerToCellFormat(E.GetCurrent()->FormatIndex);
        // Border settings count just when the format marks them as used.
        if (!Format->UsedFormattingFields.Contains(uffBorder))
            continue;
        if (Format->Border.Contains(cbNorth) && Format->BorderStyles[cbNorth].LineStyle == lsThick)
            ThickTop = true;
        if (Format->Border.Contains(cbSouth) && Format->BorderStyles[cbSouth].LineStyle == lsThick)
            ThickBottom = true;
    }
    double Points = 0;
    if (ARow == nullptr || ARow->HeightType == rhtDefault)
        Points = AWorksheet->ReadDefaultRowHeight(suPoints);
    else
        Points = Workbook->ConvertUnits(ARow->Height, Workbook->Units, suPoints);
    uint32_t Options = 0x00000100;
    if (ARow != nullptr) {
        if (ARow->RecordFlags.Contains(rcfHidden))
            Options |= 0x00000020;
        if (ARow->HeightType == rhtCustom)
            Options |= 0x00000040;
        // Flag 0x80 says that the row has a format, and the upper half holds its index. Format 2
        // has index 17, which adds 0x00110080.
        if (ARow->FormatIndex > 0)
            Options |= 0x00000080 | (static_cast<uint32_t>(GetXFIndex(ARow->FormatIndex)) << 16);
    }
    // The two thick-border flags lie in the top bits, above the 12 bits that the format index
    // occupies.
    if (ThickTop)
        Options |= 0x10000000;
    if (ThickBottom)
        Options |= 0x20000000;
    TsBIFFRecordBuffer Body;
    Body.Word(static_cast<uint16_t>(ARowIndex));
    Body.Word(static_cast<uint16_t>(AFirstColIndex));
    // The file wants the column after the last one, so cells in columns 0 to 3 give 4.
    Body.Word(static_cast<uint16_t>(ALastColIndex + 1));
    // The height in twentieths of a point has 15 bits; the mask keeps the top bit of the word
    // clear. 12.75 points become 255.
    Body.Word(static_cast<uint16_t>(Rounded16(Points * 20.0) & 0x7FFF));
    Body.DWord(0);
    Body.DWord(Options);
    WriteBIFFRecord(AStream, 0x0208, Body.Data);
}

void TsSpreadBIFFWriter::WriteSCL(ByteStream& AStream, TsWorksheet* AWorksheet) {
    if (!Workbook->Options.Contains(boWriteZoomFactor))
        return;
    TsBIFFRecordBuffer Body;
    // The zoom is stored as a fraction, numerator before denominator: a factor of 1.25 becomes 125
    // / 100.
    Body.Word(Rounded16(AWorksheet->ZoomFactor() * 100.0));
    Body.Word(100);
    WriteBIFFRecord(AStream, 0x00A0, Body.Data);
}

// Returns the number of the active pane, which WriteSELECTION expects as APane. Without frozen
// panes no record is written and the result is 3, the single pane of an undivided sheet.
uint8_t TsSpreadBIFFWriter::WritePANE(ByteStream& AStream, TsWorksheet* AWorksheet, bool AIsBiff8) {
    if (!AWorksheet->SheetOptions.Contains(soHasFrozenPanes) ||
        (AWorksheet->LeftPaneWidth == 0 && AWorksheet->TopPaneHeight == 0))
        return 3;
    const auto Left = static_cast<uint16_t>(Clamp16(AWorksheet->LeftPaneWidth));
    const auto Top = static_cast<uint16_t>(Clamp16(AWorksheet->TopPaneHeight));
    // The active pane is the one that scrolls: 2 (bottom left) with frozen rows only, 1 (top
    // right) with frozen columns only, 0 (bottom right) with both.
    const uint8_t Pane = Left == 0 ? 2 : (Top != 0 ? 0 : 1);
    TsBIFFRecordBuffer Body;
    // The first two words are the split position as columns and rows, the next two the first
    // visible row and column behind it. With frozen panes these are the same numbers, in swapped
    // order.
    Body.Word(Left);
    Body.Word(Top);
    Body.Word(Top);
    Body.Word(Left);
    Body.Byte(Pane);
    if (AIsBiff8)
        Body.Byte(0);
    WriteBIFFRecord(AStream, 0x0041, Body.Data);
    return Pane;
}

void TsSpreadBIFFWriter::WriteSELECTION(ByteStream& AStream, TsWorksheet* AWorksheet,
                                        uint8_t APane) {
    uint32_t Row = 0;
    uint32_t Col = 0;
    // The sheet's own active cell is used if it has one. Otherwise the cursor goes to the top left
    // cell of the active pane: with two frozen rows and one frozen column, pane 0 gives row 2,
    // column 1, counted from 0.
    if (Workbook->ActiveWorksheet() != nullptr && AWorksheet->ActiveCellRow() != NoRowCol &&
        AWorksheet->ActiveCellCol() != NoRowCol) {
        Row = AWorksheet->ActiveCellRow();
        Col = AWorksheet->ActiveCellCol();
    } else {
        const auto Top = static_cast<uint32_t>(std::max(AWorksheet->TopPaneHeight, 0));
        const auto Left = static_cast<uint32_t>(std::max(AWorksheet->LeftPaneWidth, 0));
        switch (APane) {
        case 0:
            Row = Top;
            Col = Left;
            break;
        case 1:
            Col = Left;
            break;
        case 2:
            Row = Top;
            break;
        default:
            break;
        }
    }
    // Positions beyond the format's sheet are kept at its edge.
    Row = std::min(Row, BIFF_MAX_ROW_COUNT - 1);
    Col = std::min(Col, BIFF_MAX_COL_COUNT - 1);
    const TsCellRangeArray Selection = AWorksheet->GetSelection();
    TsBIFFRecordBuffer Body;
    Body.Byte(APane);
    Body.Word(static_cast<uint16_t>(Row));
    Body.Word(static_cast<uint16_t>(Col));
    // A negative range index, meaning none, is written as 0, which then points to the first range
    // below.
    Body.Word(static_cast<uint16_t>(std::max(AWorksheet->GetSelectionRangeIndex(), 0)));
    // The count is at least 1, in step with the branch for an empty selection, which writes the
    // cursor cell as the sole range.
    Body.Word(static_cast<uint16_t>(std::max<size_t>(Selection.size(), 1)));
    if (Selection.empty()) {
        Body.Word(static_cast<uint16_t>(Row));
        Body.Word(static_cast<uint16_t>(Row));
        Body.Byte(static_cast<uint8_t>(Col));
        Body.Byte(static_cast<uint8_t>(Col));
    } else {
        for (const TsCellRange& Range : Selection) {
            // Rows take two bytes and columns one. Both are held at the sheet's last position
            // first, so a selection of whole rows or columns in a larger model does not wrap.
            Body.Word(static_cast<uint16_t>(std::min(Range.Row1, BIFF_MAX_ROW_COUNT - 1)));
            Body.Word(static_cast<uint16_t>(std::min(Range.Row2, BIFF_MAX_ROW_COUNT - 1)));
            Body.Byte(static_cast<uint8_t>(std::min(Range.Col1, BIFF_MAX_COL_COUNT - 1)));
            Body.Byte(static_cast<uint8_t>(std::min(Range.Col2, BIFF_MAX_COL_COUNT - 1)));
        }
    }
    WriteBIFFRecord(AStream, 0x001D, Body.Data);
}
