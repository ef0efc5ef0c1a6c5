// The formula-token reader of the XLS readers: token arrays of NAME, SHRFMLA and FORMULA records
// as element lists, and the print ranges and titles that built-in names give a sheet.
#include "spreadsheet/xls/ExcelCommon.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>

namespace {

// An entry pairs a function number, held without the top bit of the file's field, with the name
// that goes into FuncName. Lookup goes by number alone, so each number may stand in the table
// once; a second entry with it would never be found.
struct TExcelFunc {
    uint16_t Number;
    const char* Name;
};

// The functions whose Excel numbers the token reader knows; a call of any other ends the
// reading of that formula.
constexpr TExcelFunc EXCEL_FUNCS[] = {
    {0, "COUNT"},         {1, "IF"},       {2, "ISNA"},      {3, "ISERROR"},
    {4, "SUM"},           {5, "AVERAGE"},  {6, "MIN"},       {7, "MAX"},
    {8, "ROW"},           {9, "COLUMN"},   {10, "NA"},       {15, "SIN"},
    {16, "COS"},          {19, "PI"},      {20, "SQRT"},     {21, "EXP"},
    {22, "LN"},           {23, "LOG10"},   {24, "ABS"},      {25, "INT"},
    {26, "SIGN"},         {27, "ROUND"},   {30, "REPT"},     {31, "MID"},
    {32, "LEN"},          {33, "VALUE"},   {34, "TRUE"},     {35, "FALSE"},
    {36, "AND"},          {37, "OR"},      {38, "NOT"},      {39, "MOD"},
    {48, "TEXT"},         {63, "RAND"},    {65, "DATE"},     {66, "TIME"},
    {67, "DAY"},          {68, "MONTH"},   {69, "YEAR"},     {74, "NOW"},
    {97, "ATAN2"},        {109, "LOG"},    {111, "CHAR"},    {112, "LOWER"},
    {113, "UPPER"},       {115, "LEFT"},   {116, "RIGHT"},   {117, "EXACT"},
    {118, "TRIM"},        {169, "COUNTA"}, {183, "PRODUCT"}, {221, "TODAY"},
    {336, "CONCATENATE"}, {337, "POWER"},  {342, "RADIANS"}, {343, "DEGREES"},
    {344, "SUBTOTAL"},    {345, "SUMIF"},  {346, "COUNTIF"}, {347, "COUNTBLANK"},
};

// Scans the table from the front, so its order does not matter for the result. The returned text
// is a string literal that the caller must not free; nullptr tells the token reader to give up the
// formula.
const char* FindExcelFunc(uint16_t ANumber) {
    for (const TExcelFunc& F : EXCEL_FUNCS)
        if (F.Number == ANumber)
            return F.Name;
    return nullptr;
}

// The accepted tokens are one byte long: the token reader takes no operand after them. A token
// that carries operand bytes must get its own case there instead, or its operands would be read as
// further tokens.
bool IsOperatorToken(uint8_t AToken) {
    return (AToken >= 0x03 && AToken <= 0x0E) || AToken == 0x10 ||
           (AToken >= 0x12 && AToken <= 0x15);
}

} // namespace

// --- Token layouts of BIFF5 (BIFF8 and BIFF2 replace some) ---

void TsSpreadBIFFReader::AddRefFlags(TsCellRefFlags& AFlags, uint16_t AField, bool ASecond) {
    // Flags are only added here, never removed, so callers empty the set before the first corner.
    // A field of 0xC005 gives both relative flags, 0x8005 the row flag alone; the low 14 bits play
    // no part.
    if (AField & 0x8000)
        AFlags.Include(ASecond ? crfRow2Relative : crfRowRelative);
    if (AField & 0x4000)
        AFlags.Include(ASecond ? crfCol2Relative : crfColRelative);
}

void TsSpreadBIFFReader::ReadRPNAttr(TsBIFFStream& AStream, uint8_t AIdentifier) {
    switch (AIdentifier) {
    // The operand is a count followed by that many words and one more. A count of 3 thus skips 3 *
    // 2 + 2 = 8 bytes. The widening to 32 bits keeps the product whole for large counts.
    case 0x04: {
        const uint16_t Count = AStream.ReadWord();
        AStream.Skip(static_cast<uint32_t>(Count) * 2 + 2);
        break;
    }
    case 0x01:
    case 0x02:
    case 0x08:
    case 0x10:
    case 0x20:
    case 0x40:
    case 0x41:
        AStream.ReadWord();
        break;
    // An unknown attribute consumes nothing beyond its identifier, so the next byte is taken as a
    // token.
    default:
        break;
    }
}

// Row and flags share one word: the low 14 bits are the row, the top two say which parts are
// relative. Masking with 0x3FFF keeps the flags out of the row number, so 0xC005 gives row 5.
void TsSpreadBIFFReader::ReadRPNCellAddress(TsBIFFStream& AStream, int32_t& ARow, int32_t& ACol,
                                            TsCellRefFlags& AFlags) {
    const uint16_t R = AStream.ReadWord();
    ARow = R & 0x3FFF;
    ACol = AStream.ReadByte();
    AFlags = {};
    AddRefFlags(AFlags, R);
}

void TsSpreadBIFFReader::ReadRPNCellAddressOffset(TsBIFFStream& AStream, int32_t& ARowOffset,
                                                  int32_t& AColOffset, TsCellRefFlags& AFlags) {
    const uint16_t R = AStream.ReadWord();
    // The shift by 2 pushes the two flag bits out and brings bit 13 to the sign position; shifting
    // back spreads the sign. For R = 0xBFFF the word becomes 0xFFFC, which is -4, and then -1: one
    // row up. An absolute row skips this and stays within 0 to 16383.
    AFlags = {};
    // A relative part is a signed 14-bit (row) or 8-bit (column) offset.
    ARowOffset = (R & 0x8000) ? static_cast<int16_t>(static_cast<uint16_t>(R << 2)) >> 2
                              : static_cast<int32_t>(R & 0x3FFF);
    const uint8_t C = AStream.ReadByte();
    // The sign depends on the flag: a byte of 0xFE is -2 when the column is relative and 254 when
    // it is absolute.
    AColOffset = (R & 0x4000) ? static_cast<int8_t>(C) : C;
    AddRefFlags(AFlags, R);
}

// Both row words come before both column bytes, so the reads cannot be paired corner by corner.
// Each row word carries the flags of its own corner, including those for that corner's column.
void TsSpreadBIFFReader::ReadRPNCellRangeAddress(TsBIFFStream& AStream, int32_t& ARow1,
                                                 int32_t& ACol1, int32_t& ARow2, int32_t& ACol2,
                                                 TsCellRefFlags& AFlags) {
    const uint16_t R1 = AStream.ReadWord();
    const uint16_t R2 = AStream.ReadWord();
    ACol1 = AStream.ReadByte();
    ACol2 = AStream.ReadByte();
    ARow1 = R1 & 0x3FFF;
    ARow2 = R2 & 0x3FFF;
    AFlags = {};
    AddRefFlags(AFlags, R1);
    AddRefFlags(AFlags, R2, true);
}

void TsSpreadBIFFReader::ReadRPNCellRangeOffset(TsBIFFStream& AStream, int32_t& ARow1,
                                                int32_t& ACol1, int32_t& ARow2, int32_t& ACol2,
                                                TsCellRefFlags& AFlags) {
    // The range is read through the virtual address reader, so a version that replaces that one
    // changes the layout here too. The columns arrive as 0 to 255 and are given a sign only where
    // their flag is set: 0xFF becomes -1 for a relative column.
    ReadRPNCellRangeAddress(AStream, ARow1, ACol1, ARow2, ACol2, AFlags);
    if (AFlags.Contains(crfColRelative))
        ACol1 = static_cast<int8_t>(ACol1);
    if (AFlags.Contains(crfCol2Relative))
        ACol2 = static_cast<int8_t>(ACol2);
}

void TsSpreadBIFFReader::ReadRPNSharedRangeOffset(TsBIFFStream& AStream, int32_t& ARow1,
                                                  int32_t& ACol1, int32_t& ARow2, int32_t& ACol2,
                                                  TsCellRefFlags& AFlags) {
    ReadRPNCellRangeOffset(AStream, ARow1, ACol1, ARow2, ACol2, AFlags);
}

// Gives the raw word. The token reader masks the top bit itself, so a replacement that reads a
// narrower number needs no masking of its own.
uint16_t TsSpreadBIFFReader::ReadRPNFunc(TsBIFFStream& AStream) {
    return AStream.ReadWord();
}

void TsSpreadBIFFReader::ReadRPNSharedFormulaBase(TsBIFFStream& AStream, int32_t& ARow,
                                                  int32_t& ACol) {
    ARow = AStream.ReadWord();
    ACol = AStream.ReadWord();
}

// Takes no bytes from the stream and reports neither a document nor a sheet. With this version the
// token reader refuses 3D ranges, because it needs at least one sheet index for them, but still
// goes on with 3D cells.
void TsSpreadBIFFReader::ReadRPNSheetIndex(TsBIFFStream&, std::string& ADocument, int32_t& ASheet1,
                                           int32_t& ASheet2) {
    ADocument.clear();
    ASheet1 = -1;
    ASheet2 = -1;
}

uint16_t TsSpreadBIFFReader::ReadRPNTokenArraySize(TsBIFFStream& AStream) {
    return AStream.ReadWord();
}

// The length counts bytes, not characters, so in a multi-byte code page the text can be shorter
// than the count. CodePage must be set before formulas are read for the text to decode properly.
std::string TsSpreadBIFFReader::ReadByteLengthString(TsBIFFStream& AStream) {
    const uint8_t Len = AStream.ReadByte();
    return AStream.ReadByteString(Len, CodePage);
}

// --- Token arrays ---

bool TsSpreadBIFFReader::ReadRPNTokenArray(TsBIFFStream& AStream, uint16_t ASize,
                                           TsRPNFormula& AFormula, const TCell* ABaseCell,
                                           const TCell* ASharedFormulaBase) {
    AFormula.clear();
    // ASize is the length of the token array in bytes, so the end is a stream position and not a
    // number of tokens.
    const size_t End = AStream.Position() + ASize;
    // Each refusal goes through here, so a result of false comes with an empty list and never with
    // the tokens read so far.
    const auto Fail = [&AFormula]() {
        AFormula.clear();
        return false;
    };
    // Turns a relative offset into a sheet position: offset -1 with a base cell in row 10 gives 9.
    // Absolute parts pass unchanged, and without a base cell an offset stays an offset, so the
    // caller must read it together with RelFlags.
    const auto AddRel = [](int32_t AValue, bool ARelative, const TCell* ABase, bool ARow) {
        if (!ARelative || ABase == nullptr)
            return AValue;
        return AValue + static_cast<int32_t>(ARow ? ABase->Row : ABase->Col);
    };
    // Each case must consume exactly the operands of its token, even when it yields no element;
    // one byte too few or too many and the rest of the array is misread. A break appends E to the
    // list, a continue drops it.
    while (AStream.Position() < End) {
        const uint8_t Token = AStream.ReadByte();
        TsFormulaElement E;
        switch (Token) {
        // The position is read just to move past it. An array holding this token alone succeeds
        // with an empty list, which is why ReadFormulaTokens also tests for emptiness.
        case 0x01: {
            int32_t R, C;
            ReadRPNSharedFormulaBase(AStream, R, C);
            continue;
        }
        case 0x16:
            E.ElementKind = fekMissingArg;
            break;
        case 0x17:
            E.ElementKind = fekString;
            E.StringValue = ReadByteLengthString(AStream);
            break;
        case 0x19: {
            const uint8_t Attr = AStream.ReadByte();
            ReadRPNAttr(AStream, Attr);
            // Attributes steer evaluation or layout and leave no element, except 0x10, a sum of
            // one argument. It is stored as an ordinary call of function 4, the number SUM has in
            // the table, so users of the list need no special case.
            if (Attr != 0x10)
                continue;
            E.ElementKind = fekFunc;
            E.Code = 4;
            E.FuncName = "SUM";
            E.ParamsNum = 1;
            break;
        }
        case 0x1C:
            E.ElementKind = fekErr;
            E.IntValue = ExcelCodeToErrorValue(AStream.ReadByte());
            break;
        case 0x1D:
            E.ElementKind = fekBool;
            E.DoubleValue = AStream.ReadByte() == 1 ? 1 : 0;
            break;
        case 0x1E:
            E.ElementKind = fekInteger;
            E.IntValue = AStream.ReadWord();
            break;
        case 0x1F:
            E.ElementKind = fekNum;
            E.DoubleValue = AStream.ReadDouble();
            break;
        case 0x21:
        case 0x41:
        case 0x61:
        case 0x22:
        case 0x42:
        case 0x62: {
            // Tokens ending in 2 carry an argument count byte before the function number; those
            // ending in 1 have none and get -1 as ParamsNum. The count must be read first, as it
            // precedes the number in the stream.
            const bool Var = (Token & 0x0F) == 0x02;
            const int32_t Params = Var ? AStream.ReadByte() : -1;
            const uint16_t Number = ReadRPNFunc(AStream);
            // The top bit is not part of the number: 0x8004 is looked up as 4 and gives SUM. A
            // function without a table entry refuses the whole formula, since an element without a
            // name would be of no use.
            const char* Name = FindExcelFunc(Number & 0x7FFF);
            if (Name == nullptr)
                return Fail();
            E.ElementKind = fekFunc;
            E.Code = Number & 0x7FFF;
            E.FuncName = Name;
            E.ParamsNum = Params;
            break;
        }
        case 0x24:
        case 0x44:
            E.ElementKind = Token == 0x24 ? fekCellRef : fekCell;
            ReadRPNCellAddress(AStream, E.Row, E.Col, E.RelFlags);
            break;
        case 0x25:
        case 0x45:
            E.ElementKind = fekCellRange;
            ReadRPNCellRangeAddress(AStream, E.Row, E.Col, E.Row2, E.Col2, E.RelFlags);
            break;
        case 0x2C:
        case 0x4C:
            E.ElementKind = Token == 0x2C ? fekCellRef : fekCell;
            ReadRPNCellAddressOffset(AStream, E.Row, E.Col, E.RelFlags);
            E.Row = AddRel(E.Row, E.RelFlags.Contains(crfRowRelative), ABaseCell, true);
            E.Col = AddRel(E.Col, E.RelFlags.Contains(crfColRelative), ABaseCell, false);
            break;
        case 0x2D:
        case 0x4D:
            ReadRPNCellRangeOffset(AStream, E.Row, E.Col, E.Row2, E.Col2, E.RelFlags);
            if (Token == 0x4D)
                continue;
            E.ElementKind = fekCellRange;
            E.Row = AddRel(E.Row, E.RelFlags.Contains(crfRowRelative), ABaseCell, true);
            E.Col = AddRel(E.Col, E.RelFlags.Contains(crfColRelative), ABaseCell, false);
            E.Row2 = AddRel(E.Row2, E.RelFlags.Contains(crfRow2Relative), ABaseCell, true);
            E.Col2 = AddRel(E.Col2, E.RelFlags.Contains(crfCol2Relative), ABaseCell, false);
            break;
        case 0x3A:
        case 0x5A:
        case 0x3B: {
            std::string Document;
            ReadRPNSheetIndex(AStream, Document, E.Sheet, E.Sheet2);
            // The message goes to the workbook's error list and only this formula is given up;
            // nothing is thrown, so reading of the file can continue.
            if (!Document.empty()) {
                Workbook->AddErrorMsg("External links are not supported.");
                return Fail();
            }
            if (Token == 0x3B) {
                if (E.Sheet == -1 && E.Sheet2 == -1)
                    return Fail();
                E.ElementKind = fekCellRange3D;
                ReadRPNCellRangeAddress(AStream, E.Row, E.Col, E.Row2, E.Col2, E.RelFlags);
                // A last row or column at the limit means the range is open on that side. The
                // 14-bit row mask of the base reader cannot give more than 0x3FFF; 65535 needs a
                // version that reads 16-bit rows. ApplyPrintTitles tells repeated rows from
                // columns by these -1 marks.
                if (E.Row2 == 65535 || E.Row2 == 0x3FFF)
                    E.Row2 = -1;
                if (E.Col2 == 255)
                    E.Col2 = -1;
            } else {
                E.ElementKind = Token == 0x3A ? fekCellRef3D : fekCell3D;
                // Single 3D cells go through the offset reader, so a relative part is signed and
                // is moved by the base cell, while an absolute part is taken as it stands.
                ReadRPNCellAddressOffset(AStream, E.Row, E.Col, E.RelFlags);
                E.Row = AddRel(E.Row, E.RelFlags.Contains(crfRowRelative), ABaseCell, true);
                E.Col = AddRel(E.Col, E.RelFlags.Contains(crfColRelative), ABaseCell, false);
            }
            break;
        }
        case 0x6C: {
            ReadRPNSharedRangeOffset(AStream, E.Row, E.Col, E.Row2, E.Col2, E.RelFlags);
            E.ElementKind = fekCellRange;
            const auto Place = [&](int32_t AValue, bool ARel, bool ARow) {
                return ARel ? AddRel(AValue, true, ABaseCell, ARow)
                            : AddRel(AValue, true, ASharedFormulaBase, ARow);
            };
            E.Row = Place(E.Row, E.RelFlags.Contains(crfRowRelative), true);
            E.Col = Place(E.Col, E.RelFlags.Contains(crfColRelative), false);
            E.Row2 = Place(E.Row2, E.RelFlags.Contains(crfRow2Relative), true);
            E.Col2 = Place(E.Col2, E.RelFlags.Contains(crfCol2Relative), false);
            break;
        }
        default:
            // The operand length of an unknown token is not known, so the start of the next one
            // cannot be found and reading has to stop.
            if (!IsOperatorToken(Token))
                return Fail();
            E.ElementKind = fekOperator;
            E.Code = Token;
            break;
        }
        AFormula.push_back(std::move(E));
    }
    return true;
}

bool TsSpreadBIFFReader::ReadFormulaTokens(TsBIFFStream& AStream, TCell* ACell,
                                           const TCell* ASharedFormulaBase) {
    const uint16_t Size = ReadRPNTokenArraySize(AStream);
    if (Size == 0)
        return false;
    // The list is local and is dropped on return. ACell serves as the base for relative
    // references; the result is true only when the tokens were understood and left at least one
    // element.
    TsRPNFormula Formula;
    // No formula engine turns the elements into text in this system; a readable formula is
    // only checked, and the cell keeps its cached value.
    return ReadRPNTokenArray(AStream, Size, Formula, ACell, ASharedFormulaBase) && !Formula.empty();
}

void TsSpreadBIFFReader::ReadSharedFormula(TsBIFFStream& AStream) {
    // Without a formula engine a shared formula gives its cells no formula text; the cells keep
    // the cached values of their own FORMULA records.
    AStream.SkipRest();
}

const TsBIFFDefinedName* TsSpreadBIFFReader::FindDefinedName(TsWorksheet* ASheet,
                                                             const std::string& AName) const {
    // A name counts only for the sheet whose index it holds, and the first match in list order
    // wins. The pointer belongs to DefinedNames and is valid while that entry exists; nullptr
    // means the sheet has no such name.
    const int32_t Index = Workbook->GetWorksheetIndex(ASheet);
    for (const auto& Name : DefinedNames)
        if (Name->SheetIndex == Index && Name->Name == AName)
            return Name.get();
    return nullptr;
}

void TsSpreadBIFFReader::ApplyPrintRanges(TsWorksheet* ASheet) {
    // The built-in name is the single character 6, not a readable word. It must already be in
    // DefinedNames, so names have to be read before this call.
    const TsBIFFDefinedName* Name = FindDefinedName(ASheet, std::string(1, '\x06'));
    if (Name == nullptr)
        return;
    for (const TsBIFFNameRange& R : Name->GetRanges())
        ASheet->PageLayout.AddPrintRange(
            static_cast<uint32_t>(R.Row1), static_cast<uint32_t>(R.Col1),
            static_cast<uint32_t>(R.Row2), static_cast<uint32_t>(R.Col2));
}

void TsSpreadBIFFReader::ApplyPrintTitles(TsWorksheet* ASheet) {
    const TsBIFFDefinedName* Name = FindDefinedName(ASheet, std::string(1, '\x07'));
    if (Name == nullptr)
        return;
    for (const TsBIFFNameRange& R : Name->GetRanges()) {
        // An open column side means whole rows: rows 0 to 2 across columns 0 to 255 arrive with
        // Col2 = -1 and Row2 = 2, giving repeated rows 0 to 2. Any range with a closed column side
        // sets repeated columns, and one open on both sides sets nothing. Titles of both kinds
        // come as separate ranges, handled one per pass.
        if (R.Col2 == -1 && R.Row2 != -1)
            ASheet->PageLayout.SetRepeatedRows(static_cast<uint32_t>(R.Row1),
                                               static_cast<uint32_t>(R.Row2));
        else if (R.Col2 != -1)
            ASheet->PageLayout.SetRepeatedCols(static_cast<uint32_t>(R.Col1),
                                               static_cast<uint32_t>(R.Col2));
    }
}
