/*
 * Holds a workbook in memory: sheets with their cells, row and column records, comments,
 * hyperlinks, merged ranges and formulas, and the workbook's shared fonts, cell formats and number
 * formats. A write finds or creates the cell, drops its formula and read notes, stores the value,
 * points the cell at a shared format by index and then sends a change notice; reads turn value and
 * format back into text. Notices pass through two shared states, the read/write flag and the
 * notify lock, which a file read raises and must restore on each way out. Reading a file picks
 * candidate formats by content, then by extension, and tries them in turn, emptying the workbook
 * before each attempt. Row and column bounds and the index of sheet names are caches, reset when a
 * deletion or a rename could make them wrong.
 */
#include "spreadsheet/model/Workbook.h"

#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "platform/base/StopRequest.h"
#include "platform/text/DateTime.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <new>
#include <optional>
#include <locale.h>
#include <sys/stat.h>

namespace {

// What a reader noted about a cell's value holds for that value alone.
void ForgetReadNotes(TCell* ACell) {
    // A value written later must not inherit these flags: cfNumberAsText would make
    // ReadAsShownText show the old NumberValue in place of a new text, and cfSerialBeforeLeapDay
    // would move a new date back by one day. The value writers therefore call this before they set
    // the content type.
    ACell->Flags.Exclude(cfNumberAsText);
    ACell->Flags.Exclude(cfSerialBeforeLeapDay);
}

// Puts Arg in place of the first "%s" of Fmt by cutting the text around it. Fmt must contain "%s".
// Arg is copied as plain text, so a percent sign in a sheet name or format string has no effect.
std::string Format1(const char* Fmt, const std::string& Arg) {
    std::string Result;
    const size_t Pos = std::string(Fmt).find("%s");
    Result = std::string(Fmt).substr(0, Pos) + Arg + std::string(Fmt).substr(Pos + 2);
    return Result;
}

// Next code point of a UTF-8 text; a malformed byte stands for itself.
char32_t NextCodePoint(const std::string& Text, size_t& Pos) {
    // Bytes are read as unsigned because a plain char may be negative, and the range tests on the
    // lead byte would then fail for non-ASCII text.
    const auto Byte = [&](size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char C = Byte(Pos);
    size_t Extra = 0;
    char32_t Value = C;
    // The lead byte tells how many continuation bytes follow and gives the top bits of the value.
    // For the bytes C3 A9, Extra is 1 and Value starts as 3.
    if (C >= 0xF0 && C < 0xF8) {
        Extra = 3;
        Value = C & 0x07;
    } else if (C >= 0xE0 && C < 0xF0) {
        Extra = 2;
        Value = C & 0x0F;
    } else if (C >= 0xC0 && C < 0xE0) {
        Extra = 1;
        Value = C & 0x1F;
    }
    // A plain byte, or a sequence cut off by the end of the text, moves Pos by one byte. Pos thus
    // advances on each path, which the loops of the callers need in order to end.
    if (Extra == 0 || Pos + Extra >= Text.size()) {
        ++Pos;
        return C;
    }
    for (size_t I = 1; I <= Extra; ++I) {
        // A continuation byte has the form 10xxxxxx. When one does not, just the lead byte is
        // consumed, so decoding resumes at the byte behind it.
        if ((Byte(Pos + I) & 0xC0) != 0x80) {
            ++Pos;
            return C;
        }
        // Each continuation byte adds six bits: after C3, the byte A9 gives (3 << 6) | 0x29 =
        // 0xE9, the letter e with an acute accent.
        Value = (Value << 6) | (Byte(Pos + I) & 0x3F);
    }
    Pos += Extra + 1;
    return Value;
}

// Finds a UTF-8 character locale once and keeps it for the life of the process, without touching
// the global locale. The names are tried in order, as systems differ in which they install; a null
// locale is the answer when none exists.
locale_t UnicodeCaseLocale() {
    static const locale_t Locale = [] {
        for (const char* Name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (locale_t L = newlocale(LC_CTYPE_MASK, Name, nullptr))
                return L;
        return locale_t{};
    }();
    return Locale;
}

// ASCII letters are folded by arithmetic, 'A' (65) to 'a' (97), without a locale. Other characters
// need the UTF-8 locale; where there is none they stay as they are, and names then match in ASCII
// letters alone.
char32_t FoldCase(char32_t C) {
    if (C < 0x80)
        return (C >= 'A' && C <= 'Z') ? C + 32 : C;
    if (locale_t L = UnicodeCaseLocale())
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(C), L));
    return C;
}

// Sheet names compare without regard to letter case, in every script.
bool SameNameIgnoringCase(const std::string& A, const std::string& B) {
    // Each text has its own position, because the two forms of a letter may differ in their number
    // of bytes.
    size_t PA = 0, PB = 0;
    while (PA < A.size() && PB < B.size())
        if (FoldCase(NextCodePoint(A, PA)) != FoldCase(NextCodePoint(B, PB)))
            return false;
    // Both texts must be used up; otherwise a name would equal a longer one that starts with it.
    return PA == A.size() && PB == B.size();
}

/// The name as SameNameIgnoringCase compares it: equal keys for names it takes as equal.
std::u32string FoldedName(const std::string& Name) {
    // One key character per code point. The byte count reserved is an upper bound, since a code
    // point takes at least one byte.
    std::u32string Key;
    Key.reserve(Name.size());
    for (size_t At = 0; At < Name.size();)
        Key += FoldCase(NextCodePoint(Name, At));
    return Key;
}

} // namespace

// =============================================================================================
// Worksheet
// =============================================================================================

TsWorksheet::TsWorksheet(TsWorkbook* AWorkbook)
    : DefaultColWidth(static_cast<float>(PointsToMM(72))),
      DefaultRowHeight(static_cast<float>(PointsToMM(15))), PageLayout(this), FWorkbook(AWorkbook),
      FCells(this) {
    // 72 points give a default column width of 25.4 mm, and 15 points a row height of about 5.29
    // mm.
    SheetOptions = TsSheetOptions{soShowGridLines, soShowHeaders, soSelected};
}

TsWorksheet::~TsWorksheet() = default;

// The flag is 1 while ReadFromFileWithFormat runs and 2 while a file is written, so writing does
// not count as reading. A sheet without a workbook is not reading.
bool TsWorksheet::Reading() const {
    return FWorkbook != nullptr && FWorkbook->ReadWriteFlag() == 1;
}

// The lock is a counter, so that nested holders can each raise and lower it; notices flow again at
// 0. Without a workbook there is nothing to hold them back.
bool TsWorksheet::Notifying() const {
    return FWorkbook == nullptr || FWorkbook->NotifyLock() == 0;
}

std::string TsWorksheet::SheetWord() const {
    return "Sheet \"" + FName + "\"";
}

// Takes the name as given; validity and duplicates are settled beforehand by AddWorksheet or
// AddStoredWorksheet. The same name again changes nothing and sends no notice.
void TsWorksheet::SetName(const std::string& AName) {
    if (AName == FName || FWorkbook == nullptr)
        return;
    // A renamed sheet leaves the workbook's index of names; a new one is added to it.
    if (!FName.empty()) {
        // Both are derived from the names in use. The index would still find the sheet under its
        // old name, and the suffix counters assume that the names they passed over are still
        // taken. A new sheet has an empty name, so adding one keeps both.
        FWorkbook->FSheetsByName.clear();
        FWorkbook->FStoredSuffixes.clear();
    }
    FName = AName;
    // Formula references to the old name would be rewritten here; no formulas are kept.
    if (FWorkbook->ReadWriteFlag() == 0 && FWorkbook->NotifyLock() == 0 &&
        FWorkbook->OnRenameWorksheet)
        FWorkbook->OnRenameWorksheet(FWorkbook, this);
}

// --- Cells ---------------------------------------------------------------------------------

TCell* TsWorksheet::AddCell(uint32_t ARow, uint32_t ACol) {
    TCell* Cell = FCells.AddCell(ARow, ACol);
    SetUpAddedCell(Cell);
    return Cell;
}

// Runs after the cell has been added, since WidenBounds may recount the cells. The format of the
// row comes before that of the column; index 0 means that the row sets none, and the column is
// asked then.
void TsWorksheet::SetUpAddedCell(TCell* ACell) {
    const int32_t RowFormat = FRows.empty() ? 0 : GetRowFormatIndex(ACell->Row);
    ACell->FormatIndex =
        RowFormat != 0 ? RowFormat : (FCols.empty() ? 0 : GetColFormatIndex(ACell->Col));
    WidenBounds(ACell->Row, ACell->Col, true, true);
}

// Finds or adds in one lookup. An existing cell keeps its format and content; a new one gets the
// format of its row or column and widens the bounds.
TCell* TsWorksheet::GetCell(uint32_t ARow, uint32_t ACol) {
    auto [Cell, Added] = FCells.FindOrAdd(ARow, ACol);
    if (Added)
        SetUpAddedCell(Cell);
    return Cell;
}

TCell* TsWorksheet::FindNextCellInCol(uint32_t ARow, uint32_t ACol) const {
    // The cast is needed because GetLastRowIndex stores the bound it computes; the cells stay
    // unchanged.
    const uint32_t LastRow = const_cast<TsWorksheet*>(this)->GetLastRowIndex();
    // The counter has 64 bits, so that ARow + 1 cannot wrap to 0: from row 4294967295 the search
    // starts at 4294967296, beyond the last row, and ends with null.
    for (uint64_t R = static_cast<uint64_t>(ARow) + 1; R <= LastRow; ++R)
        if (TCell* Cell = FCells.FindCell(static_cast<uint32_t>(R), ACol))
            return Cell;
    return nullptr;
}

void TsWorksheet::WidenBounds(uint32_t ARow, uint32_t ACol, bool AHasRow, bool AHasCol) {
    // A bound not known yet is recomputed in full, with the new entry already present.
    if (AHasCol) {
        // NoRowCol marks a bound as unknown. Taking a minimum or maximum with just the new entry
        // would then ignore the cells and records already there, hence the full count.
        if (FFirstColIndex == NoRowCol)
            GetFirstColIndex(true);
        else
            FFirstColIndex = std::min(FFirstColIndex, ACol);
        if (FLastColIndex == NoRowCol)
            GetLastColIndex(true);
        else
            FLastColIndex = std::max(FLastColIndex, ACol);
    }
    if (AHasRow) {
        // AddRow and AddCol pass 0 for the direction they have no index for and false for its
        // flag; otherwise a new row record would pull the first column to 0.
        if (FFirstRowIndex == NoRowCol)
            GetFirstRowIndex(true);
        else
            FFirstRowIndex = std::min(FFirstRowIndex, ARow);
        if (FLastRowIndex == NoRowCol)
            GetLastRowIndex(true);
        else
            FLastRowIndex = std::max(FLastRowIndex, ARow);
    }
}

// After a deletion a bound may have shrunk, which widening cannot express. Marked unknown, each
// bound is worked out again when it is next asked for.
void TsWorksheet::ClearBounds() {
    FFirstRowIndex = FFirstColIndex = FLastRowIndex = FLastColIndex = NoRowCol;
}

// Relies on the cells being kept in row order, so that the last cell has the highest row. A sheet
// without cells gives 0, the same as one with cells in row 0 alone.
uint32_t TsWorksheet::GetLastOccupiedRowIndex() const {
    const TCell* Last = FCells.GetLastCell();
    return Last != nullptr ? Last->Row : 0;
}

uint32_t TsWorksheet::GetLastOccupiedColIndex() const {
    uint32_t Result = 0;
    // The last cell in row order need not be in the last column, so the whole tree is walked.
    for (const TCell& Cell : FCells.Tree())
        Result = std::max(Result, Cell.Col);
    return Result;
}

// Searches the list in order, and the first match wins. The result points into TextNames, so it is
// valid until that list changes.
const std::string* TsWorksheet::FindTextName(std::string_view AName) const {
    for (const TsTextName& Entry : TextNames)
        if (SameNameIgnoringCase(Entry.Name, std::string(AName)))
            return &Entry.Text;
    return nullptr;
}

uint32_t TsWorksheet::GetLastRowIndex(bool AForce) {
    if (AForce || FLastRowIndex == NoRowCol) {
        // Row records count as well as cells: a row that merely has a height or a page break lies
        // within the bounds. The map is ordered, so its last key is the highest row.
        uint32_t Result = GetLastOccupiedRowIndex();
        if (!FRows.empty())
            Result = std::max(Result, FRows.rbegin()->first);
        FLastRowIndex = Result;
    }
    return FLastRowIndex;
}

uint32_t TsWorksheet::GetLastColIndex(bool AForce) {
    if (AForce || FLastColIndex == NoRowCol) {
        uint32_t Result = GetLastOccupiedColIndex();
        if (!FCols.empty())
            Result = std::max(Result, FCols.rbegin()->first);
        FLastColIndex = Result;
    }
    return FLastColIndex;
}

uint32_t TsWorksheet::GetFirstRowIndex(bool AForce) {
    if (AForce || FFirstRowIndex == NoRowCol) {
        const TCell* First = FCells.GetFirstCell();
        // An empty sheet gives NoRowCol, which is also the mark for an unknown bound. The last-row
        // and last-column methods give 0 for such a sheet instead.
        uint32_t Result = First != nullptr ? First->Row : NoRowCol;
        if (!FRows.empty())
            Result = std::min(Result, FRows.begin()->first);
        FFirstRowIndex = Result;
    }
    return FFirstRowIndex;
}

uint32_t TsWorksheet::GetFirstColIndex(bool AForce) {
    if (AForce || FFirstColIndex == NoRowCol) {
        // NoRowCol serves as the start of the minimum, so the first column found replaces it, and
        // it is the result when there are no cells or column records.
        uint32_t Result = NoRowCol;
        for (const TCell& Cell : FCells.Tree())
            Result = std::min(Result, Cell.Col);
        if (!FCols.empty())
            Result = std::min(Result, FCols.begin()->first);
        FFirstColIndex = Result;
    }
    return FFirstColIndex;
}

void TsWorksheet::UpdateCaches() {
    // Both column bounds in one walk over the cells: on a large sheet the walk is most of the
    // cost.
    uint32_t FirstCol = NoRowCol;
    uint32_t LastCol = 0;
    for (const TCell& Cell : FCells.Tree()) {
        FirstCol = std::min(FirstCol, Cell.Col);
        LastCol = std::max(LastCol, Cell.Col);
    }
    if (!FCols.empty()) {
        FirstCol = std::min(FirstCol, FCols.begin()->first);
        LastCol = std::max(LastCol, FCols.rbegin()->first);
    }
    // The column bounds are stored even when the sheet is empty, as NoRowCol and 0, the same
    // values that GetFirstColIndex and GetLastColIndex would give.
    FFirstColIndex = FirstCol;
    FLastColIndex = LastCol;
    // The row bounds need no walk, because they come from the first and last cell and the ends of
    // the row map. They are forced, so that an older value is not kept.
    GetFirstRowIndex(true);
    GetLastRowIndex(true);
}

std::string TsWorksheet::GetCellString(uint32_t ARow, uint32_t ACol) {
    // The leading "::" selects the free function of the same name; without it the name would find
    // this member.
    return ::GetCellString(ARow, ACol, rfAllRel);
}

void TsWorksheet::DeleteRow(uint32_t ARow) {
    // Each store keeps its own addresses, so each must be shifted by the same row. One left out
    // would have its entries attached to the wrong cells afterwards.
    FCells.DeleteRowOrCol(ARow, true);
    FComments.DeleteRowOrCol(ARow, true);
    FHyperlinks.DeleteRowOrCol(ARow, true);
    DeleteFromHyperlinkRanges(ARow, true);
    FFormulas.DeleteRowOrCol(ARow, true);
    FMergedCells.DeleteRowOrCol(ARow, true);
    FRows.erase(ARow);
    // Moves the later records up by one through their keys. In ascending order the key below is
    // free, because ARow was erased and each earlier record has moved on: deleting row 3 from
    // records 3, 5 and 6 leaves 4 and 5. The iterator steps on before its node is taken out, since
    // extraction would invalidate it.
    for (auto It = FRows.upper_bound(ARow); It != FRows.end();) {
        auto Node = FRows.extract(It++);
        Node.key() -= 1;
        // The record repeats its key in Row, and the two must stay equal.
        Node.mapped().Row -= 1;
        FRows.insert(std::move(Node));
    }
    ClearBounds();
}

void TsWorksheet::DeleteCol(uint32_t ACol) {
    FCells.DeleteRowOrCol(ACol, false);
    FComments.DeleteRowOrCol(ACol, false);
    FHyperlinks.DeleteRowOrCol(ACol, false);
    DeleteFromHyperlinkRanges(ACol, false);
    FFormulas.DeleteRowOrCol(ACol, false);
    FMergedCells.DeleteRowOrCol(ACol, false);
    FCols.erase(ACol);
    // Works as for rows in DeleteRow: ascending order leaves the target key free, and the Col
    // inside the record follows the key.
    for (auto It = FCols.upper_bound(ACol); It != FCols.end();) {
        auto Node = FCols.extract(It++);
        Node.key() -= 1;
        Node.mapped().Col -= 1;
        FCols.insert(std::move(Node));
    }
    ClearBounds();
}

// --- Writing values ------------------------------------------------------------------------

TCell* TsWorksheet::WriteText(uint32_t ARow, uint32_t ACol, const std::string& AText,
                              const TsRichTextParams& ARichText) {
    TCell* Cell = GetCell(ARow, ACol);
    WriteTextToCell(Cell, AText, ARichText);
    return Cell;
}

void TsWorksheet::WriteTextToCell(TCell* ACell, std::string_view AText,
                                  const TsRichTextParams& ARichText) {
    if (ACell == nullptr)
        return;
    // Comes first, because a value written into the cell replaces its formula. While the
    // workbook's formula lock is held the formula stays.
    DeleteFormula(ACell);
    // The text goes into the cell once: a huge one is not copied on the way.
    std::string_view Text = AText;
    // Link is declared outside the block, because Text may become a view of it and is read after
    // the block ends.
    std::string Link;
    // An empty text does not leave a linked cell blank: the cell shows the target instead, and a
    // "file:" target shows as a file name.
    if (AText.empty() && HasHyperlink(ACell)) {
        Link = FindHyperlink(ACell)->Target;
        if (Link.compare(0, 5, "file:") == 0)
            Link = FileURIToFileName(Link);
        Text = Link;
    }
    ForgetReadNotes(ACell);
    ACell->UTF8StringValue = Text;
    if (!Text.empty()) {
        ACell->ContentType = ckText;
        ACell->SetRichTextParams(ARichText);
    } else {
        // A cell without text and without a link becomes empty, so ReadAsText gives nothing for
        // it.
        ACell->ContentType = ckEmpty;
    }
    ChangedCell(ACell->Row, ACell->Col);
}

TCell* TsWorksheet::WriteNumber(uint32_t ARow, uint32_t ACol, double ANumber) {
    TCell* Cell = GetCell(ARow, ACol);
    WriteNumberToCell(Cell, ANumber);
    return Cell;
}

void TsWorksheet::WriteNumberToCell(TCell* ACell, double ANumber) {
    if (ACell == nullptr)
        return;
    DeleteFormula(ACell);
    ForgetReadNotes(ACell);
    // The format is left as it is, so the number shows under whatever format the cell already has,
    // perhaps one taken from its row or column.
    ACell->ContentType = ckNumber;
    ACell->NumberValue = ANumber;
    ChangedCell(ACell->Row, ACell->Col);
}

void TsWorksheet::WriteNumberWithFormatString(TCell* ACell, double ANumber, TsNumberFormat AFormat,
                                              const std::string& AFormatString) {
    if (ACell == nullptr)
        return;
    DeleteFormula(ACell);
    ForgetReadNotes(ACell);
    ACell->ContentType = ckNumber;
    ACell->NumberValue = ANumber;
    {
        // The format string is tested even for nfGeneral, where it is not used afterwards. Date
        // formats are refused here; WriteDateTimeWithFormat takes those. When this throws, the
        // cell holds the new number under its former format.
        TsNumFormatParser Parser(AFormatString, FWorkbook->FormatSettings);
        if (Parser.Status() != psOK)
            throw ESpreadsheetError(Format1("No valid number format string (%s).", AFormatString));
        if (Parser.IsDateTimeFormat())
            throw ESpreadsheetError("Trying to use an incompatible number format.");
    }
    // Formats are shared by index between cells. The code changes a copy and registers that,
    // because editing the listed format would alter the other cells that use it.
    TsCellFormat Fmt = *FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
    if (AFormat != nfGeneral) {
        Fmt.NumberFormatIndex = FWorkbook->AddNumberFormat(AFormatString);
        Fmt.UsedFormattingFields.Include(uffNumberFormat);
    } else {
        Fmt.UsedFormattingFields.Exclude(uffNumberFormat);
        // An index of -1 means that no number format is set; AddNumberFormat gives the same index
        // for an empty string.
        Fmt.NumberFormatIndex = -1;
    }
    ACell->FormatIndex = FWorkbook->AddCellFormat(Fmt);
    ChangedCell(ACell->Row, ACell->Col);
}

TCell* TsWorksheet::WriteDateTime(uint32_t ARow, uint32_t ACol, double AValue) {
    TCell* Cell = GetCell(ARow, ACol);
    WriteDateTimeToCell(Cell, AValue);
    return Cell;
}

void TsWorksheet::WriteDateTimeToCell(TCell* ACell, double AValue) {
    if (ACell == nullptr)
        return;
    DeleteFormula(ACell);
    ForgetReadNotes(ACell);
    ACell->ContentType = ckDateTime;
    ACell->DateTimeValue = AValue;
    ChangedCell(ACell->Row, ACell->Col);
}

void TsWorksheet::WriteDateTimeWithFormat(TCell* ACell, double AValue, TsNumberFormat AFormat,
                                          const std::string& AFormatString) {
    if (ACell == nullptr)
        return;
    DeleteFormula(ACell);
    ForgetReadNotes(ACell);
    ACell->ContentType = ckDateTime;
    ACell->DateTimeValue = AValue;
    TsNumberFormat Kind = AFormat;
    // Picks a format from the value when the caller names none: 0.5 has no whole days and shows as
    // a time, 45000 has no fraction and shows as a date, and 45000.5 stays nfGeneral. A value of 0
    // meets the first test and counts as a time.
    if (Kind == nfGeneral) {
        if (std::trunc(AValue) == 0)
            Kind = nfLongTime;
        else if (AValue - std::trunc(AValue) == 0)
            Kind = nfShortDate;
    }
    std::string FormatStr = AFormatString;
    // Without a string one is built for the kind chosen above, using the workbook's settings. A
    // given string for a time interval is first turned into its interval form.
    if (FormatStr.empty())
        FormatStr = BuildDateTimeFormatString(Kind, FWorkbook->FormatSettings);
    else if (Kind == nfTimeInterval)
        FormatStr = MakeIntervalFormat(FormatStr);
    if (!FormatStr.empty()) {
        TsNumFormatParser Parser(FormatStr, FWorkbook->FormatSettings);
        if (Parser.Status() != psOK)
            throw ESpreadsheetError(Format1("No valid number format string (%s).", FormatStr));
        if (!Parser.IsDateTimeFormat())
            throw ESpreadsheetError(
                Format1("Trying to use an incompatible date/time format (%s).", FormatStr));
        // A custom string is filed under the kind the parser recognises in it, so the cell format
        // records that kind and not just nfCustom.
        if (Kind == nfCustom)
            Kind = Parser.GetNumFormat();
    }
    // As in WriteNumberWithFormatString, a copy of the shared format is changed and registered;
    // the listed one stays as it is for its other cells.
    TsCellFormat Fmt = *FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
    Fmt.UsedFormattingFields.Include(uffNumberFormat);
    Fmt.NumberFormat = Kind;
    Fmt.NumberFormatStr = FormatStr;
    Fmt.NumberFormatIndex = FWorkbook->AddNumberFormat(FormatStr);
    ACell->FormatIndex = FWorkbook->AddCellFormat(Fmt);
    ChangedCell(ACell->Row, ACell->Col);
}

void TsWorksheet::WriteBoolValue(TCell* ACell, bool AValue) {
    if (ACell == nullptr)
        return;
    DeleteFormula(ACell);
    ForgetReadNotes(ACell);
    ACell->ContentType = ckBool;
    // Clears the number before the truth value is stored, so that a number the cell held before
    // does not remain in it.
    ACell->NumberValue = 0;
    ACell->BoolValue = AValue;
    ChangedCell(ACell->Row, ACell->Col);
}

void TsWorksheet::WriteErrorValue(TCell* ACell, TsErrorValue AValue) {
    if (ACell == nullptr)
        return;
    DeleteFormula(ACell);
    ForgetReadNotes(ACell);
    ACell->ContentType = ckError;
    // Clears an earlier number, as WriteBoolValue does, before the error value is stored.
    ACell->NumberValue = 0;
    ACell->ErrorValue = AValue;
    ChangedCell(ACell->Row, ACell->Col);
}

void TsWorksheet::WriteBlank(TCell* ACell, bool AKeepFormula) {
    if (ACell == nullptr)
        return;
    if (!AKeepFormula)
        DeleteFormula(ACell);
    // A linked cell shows its target when it has no text of its own, so blanking it goes through
    // WriteTextToCell, which fills in the target and sends the notice.
    if (HasHyperlink(ACell)) {
        WriteTextToCell(ACell, "");
        return;
    }
    ForgetReadNotes(ACell);
    ACell->ContentType = ckEmpty;
    ChangedCell(ACell->Row, ACell->Col);
}

// --- Formula link --------------------------------------------------------------------------

void TsWorksheet::AttachFormula(TCell* ACell, const std::string& AText,
                                std::unique_ptr<TsExpressionParser> AParser) {
    if (ACell == nullptr)
        return;
    // An empty text means that there is no formula, so one already attached is removed.
    if (AText.empty()) {
        DeleteFormula(ACell);
        return;
    }
    // Must be asked before the parser is moved into FFormulas, since AParser is null afterwards. A
    // formula given without a parser counts as having no links to other sheets.
    const bool Refers3D = AParser != nullptr && AParser->Has3DLinks();
    FFormulas.AddFormula(ACell->Row, ACell->Col, AText, std::move(AParser));
    // The cell now has a formula but no value, and ReadAsText gives no text for ckFormula. A value
    // written later would drop the formula again unless the formula lock is held.
    ACell->ContentType = ckFormula;
    ACell->Flags.Include(cfFormula);
    if (Refers3D)
        ACell->Flags.Include(cfFormula3D);
    else
        ACell->Flags.Exclude(cfFormula3D);
}

void TsWorksheet::DeleteFormula(TCell* ACell) {
    // The formula lock lets a value be stored in a formula cell without losing the formula. The
    // value writers all come through here, so holding the lock is enough for each of them.
    if (ACell == nullptr || !ACell->Flags.Contains(cfFormula) || FWorkbook->FormulaLock() > 0)
        return;
    // The entry and both flags go together; a cfFormula flag left behind would make HasFormula
    // answer true for a cell without one.
    FFormulas.DeleteFormula(ACell);
    ACell->Flags.Exclude(cfFormula);
    ACell->Flags.Exclude(cfFormula3D);
}

// --- Reading -------------------------------------------------------------------------------

std::string TsWorksheet::ReadAsText(const TCell* ACell) const {
    return ReadAsTextWithSettings(ACell, FWorkbook->FormatSettings);
}

std::string TsWorksheet::ReadAsTextAt(uint32_t ARow, uint32_t ACol) const {
    return ReadAsText(FindCell(ARow, ACol));
}

bool TsWorksheet::TextShownByFormat(const TCell* ACell) const {
    if (ACell == nullptr || ACell->ContentType != ckText)
        return false;
    // A number under a text format shows as the format shows the number (General's 15 digits
    // under "@"), not as the file wrote it.
    if (ACell->Flags.Contains(cfNumberAsText))
        return true;
    const TsCellFormat* Fmt = FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
    const TsNumFormatParams* Params = FWorkbook->GetNumberFormat(Fmt->NumberFormatIndex);
    if (Params == nullptr)
        return false;
    // A section of "@" alone, or none with "@" among fewer than four, shows the text as it is.
    const size_t Count = Params->Sections.size();
    // With four or more sections the last one is for texts, so the format decides what is shown.
    if (Count >= 4)
        return true;
    for (const TsFormatSection& Section : Params->Sections)
        for (const TsFormatElement& Element : Section.Elements)
            if (Element.Token == fekTextPlaceholder)
                return !(Count == 1 && Section.Elements.size() == 1);
    return false;
}

// The number a cell's shown text shows where it is not the value the cell holds: a number read as
// text under a text format, or a serial before 1 March 1900, which the sheet program shows as the
// day it counts (serial 1 is 31 December 1899 there).
static std::optional<double> ShownNumberOf(const TCell* ACell) {
    if (ACell == nullptr)
        return std::nullopt;
    // The two cases exclude each other by content type, and an ordinary cell gives none. Callers
    // can thus tell from the result whether the shown number differs from the stored content.
    if (ACell->ContentType == ckText && ACell->Flags.Contains(cfNumberAsText))
        return ACell->NumberValue;
    if (ACell->ContentType == ckDateTime && ACell->Flags.Contains(cfSerialBeforeLeapDay))
        return ACell->DateTimeValue - 1;
    return std::nullopt;
}

std::string TsWorksheet::ReadAsShownText(const TCell* ACell) const {
    // Asked before TextShownByFormat, because a number read as text must go through the number
    // format and not through the format's text section.
    if (const std::optional<double> Number = ShownNumberOf(ACell)) {
        const TsCellFormat* Fmt = FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
        return FormatValueWithParams(*Number, FWorkbook->GetNumberFormat(Fmt->NumberFormatIndex),
                                     FWorkbook->FormatSettings);
    }
    // A cell whose shown text needs no special treatment gives the same text as ReadAsText.
    if (!TextShownByFormat(ACell))
        return ReadAsText(ACell);
    const TsCellFormat* Fmt = FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
    return FormatTextWithParams(ACell->UTF8StringValue.view(),
                                FWorkbook->GetNumberFormat(Fmt->NumberFormatIndex));
}

std::string TsWorksheet::ShownTextFault(const TCell* ACell) const {
    // Follows the same choice of number or text as ReadAsShownText, but asks the formatting for a
    // fault in place of its text. An empty result means that there is none.
    const std::optional<double> Number = ShownNumberOf(ACell);
    if (!Number && TextShownByFormat(ACell)) {
        const TsCellFormat* Fmt = FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
        const TsNumFormatParams* Params = FWorkbook->GetNumberFormat(Fmt->NumberFormatIndex);
        std::string Fault;
        FormatTextWithParams(ACell->UTF8StringValue.view(), Params, &Fault);
        if (Fault.empty())
            return {};
        // The message names the format string kept in the cell format and falls back on the one
        // rebuilt from the parsed format when the cell format has no string.
        const std::string Format =
            Fmt->NumberFormatStr.empty() ? Params->GetNumFormatStr() : Fmt->NumberFormatStr;
        return "the text \"" + std::string(ACell->UTF8StringValue.view()) +
               "\" under the number format \"" + Format + "\" " + Fault;
    }
    // Booleans, errors and blank cells are not shown through a number format here, so they have no
    // fault to tell.
    if (ACell == nullptr ||
        (!Number && ACell->ContentType != ckNumber && ACell->ContentType != ckDateTime))
        return {};
    const TsCellFormat* Fmt = FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
    const TsNumFormatParams* Params = FWorkbook->GetNumberFormat(Fmt->NumberFormatIndex);
    const double Value = Number ? *Number : ACell->NumberValue;
    const std::string Fault = ShownValueFault(Value, Params, FWorkbook->FormatSettings);
    if (Fault.empty()) [[likely]]
        return {};
    const std::string Format =
        Fmt->NumberFormatStr.empty() ? Params->GetNumFormatStr() : Fmt->NumberFormatStr;
    return "the value " + FormatGeneralValue(Value, FWorkbook->FormatSettings) +
           " under the number format \"" + Format + "\" " + Fault;
}

std::string TsWorksheet::ReadAsTextWithSettings(const TCell* ACell,
                                                const TFormatSettings& ASettings) const {
    // A missing cell reads as an empty text, which lets ReadAsTextAt pass on the result of
    // FindCell without a test.
    if (ACell == nullptr)
        return {};
    std::string Result;
    switch (ACell->ContentType) {
    case ckText:
        Result = ACell->UTF8StringValue;
        break;
    case ckNumber: {
        const TsCellFormat* Fmt = FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
        // A negative zero shows as 0, as the format shows it; its value keeps the sign
        // (ReadAsValueText).
        Result = FormatValueWithParams(
            ACell->NumberValue, FWorkbook->GetNumberFormat(Fmt->NumberFormatIndex), ASettings);
        break;
    }
    case ckDateTime: {
        const TsCellFormat* Fmt = FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
        const TsNumFormatParams* Params = FWorkbook->GetNumberFormat(Fmt->NumberFormatIndex);
        const double Value = ACell->DateTimeValue;
        if (Params != nullptr) {
            Result = FormatValueWithParams(Value, Params, ASettings);
        } else if (!std::isnan(Value)) {
            TsNumberFormat Kind = nfShortDateTime;
            // Without a number format the value picks the form: 45000 is a whole day and gives a
            // date, 0.25 a time, and 45000.25 both. The whole-day test comes first, so 0 gives a
            // date. NaN gives no text.
            if (Value - std::trunc(Value) == 0)
                Kind = nfShortDate;
            else if (std::trunc(Value) == 0)
                Kind = nfLongTime;
            TsNumFormatParser Parser(BuildDateTimeFormatString(Kind, ASettings), ASettings);
            // The built format string is parsed into temporary parameters, so that this case uses
            // the same formatting function as a cell with a format of its own.
            TsNumFormatParams DateParams;
            DateParams.Sections = Parser.Sections();
            Result = FormatValueWithParams(Value, &DateParams, ASettings);
        }
        break;
    }
    case ckBool:
        Result = ACell->BoolValue ? "TRUE" : "FALSE";
        break;
    case ckError:
        Result = GetErrorValueStr(ACell->ErrorValue);
        break;
    // A formula cell without a stored value gives no text, as an empty one does.
    case ckEmpty:
    case ckFormula:
        break;
    }
    // A linked cell without text falls back on its target as stored; a "file:" target is not
    // turned into a file name here.
    if (Result.empty() && HasHyperlink(ACell))
        Result = FindHyperlink(ACell)->Target;
    return Result;
}

std::string ShortestNumberText(double Value) {
    if (!std::isfinite(Value))
        return {};
    // The fewest digits that read back as Value, as the cell was written; written out in full
    // ("12345678901234570000", never the binary value's "12345678901234569216") unless the
    // exponent form is shorter.
    char Buffer[64];
    // Given no precision, to_chars writes the shortest digits that read back as the same double.
    // 1234.5 becomes "1.2345e+03", from which the digits and the exponent are taken apart below.
    const auto [End, Error] =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::scientific);
    if (Error != std::errc())
        return {};
    const std::string Scientific(Buffer, End);
    const size_t Mark = Scientific.find('e');
    std::string Digits;
    bool Negative = false;
    for (size_t Pos = 0; Pos < Mark; ++Pos) {
        if (Scientific[Pos] == '-')
            Negative = true;
        else if (Scientific[Pos] != '.')
            Digits += Scientific[Pos];
    }
    // The exponent has a sign and at least two digits, such as "+03", which stoi reads as 3.
    const int Exponent = std::stoi(Scientific.substr(Mark + 1));
    std::string Plain;
    const int Point = Exponent + 1; // digits before the decimal point
    // Places the decimal point among the digits. 0.05 has the digit "5" and Point -1, giving "0."
    // + "0" + "5"; 1234.5 has Point 4 and is split as "1234" and "5"; 1200 has the digits "12" and
    // Point 4 and gets two zeros behind them.
    if (Point <= 0)
        Plain = "0." + std::string(static_cast<size_t>(-Point), '0') + Digits;
    else if (static_cast<size_t>(Point) >= Digits.size())
        Plain = Digits + std::string(static_cast<size_t>(Point) - Digits.size(), '0');
    else
        Plain = Digits.substr(0, static_cast<size_t>(Point)) + "." +
                Digits.substr(static_cast<size_t>(Point));
    // The sign is added last, so that it does not count among the digits above. A negative zero
    // keeps its sign and gives "-0".
    if (Negative)
        Plain = "-" + Plain;
    // On equal length the plain form wins. 1e20 written out takes 21 characters against the five
    // of "1e+20", so the exponent form is used there.
    return Plain.size() <= Scientific.size() ? Plain : Scientific;
}

// Whether a date cell's format shows its day (a date, not a time of day alone).
static bool ShowsDay(const TsNumFormatParams* Params) {
    return IsDateTimeFormatParams(Params) && !IsTimeAloneFormatParams(Params);
}

std::string TsWorksheet::ReadAsValueText(const TCell* ACell) const {
    if (ACell == nullptr)
        return {};
    if (ACell->ContentType == ckNumber && std::isfinite(ACell->NumberValue)) {
        // The shortest text that gives back the same double: 17 digits at most, never fewer
        // than the value needs (a card number keeps all its 16).
        std::string Text = ShortestNumberText(ACell->NumberValue);
        if (!Text.empty()) {
            const char Separator = FWorkbook->FormatSettings.DecimalSeparator;
            // The text has at most one point, so replacing that character is enough to follow the
            // workbook's decimal separator.
            if (Separator != '.')
                std::replace(Text.begin(), Text.end(), '.', Separator);
            return Text;
        }
    }
    if (ACell->ContentType == ckDateTime && std::isfinite(ACell->DateTimeValue) &&
        std::fabs(ACell->DateTimeValue) < 1e7 &&
        IsTimeIntervalFormatParams(FWorkbook->GetNumberFormat(
            FWorkbook->GetPointerToCellFormat(ACell->FormatIndex)->NumberFormatIndex))) {
        // A duration ("[h]:mm") holds days as they are, not a date: its hours go on past a day.
        const int64_t Millis =
            static_cast<int64_t>(std::llround(std::fabs(ACell->DateTimeValue) * 86400000.0));
        char Buffer[64];
        // Hours are not reduced to a day: 1.5 days are 129600000 ms and give "36:00:00". The sign
        // is written apart because the parts come from the absolute value, and it is left out when
        // the duration rounds to zero.
        std::snprintf(Buffer, sizeof Buffer, "%s%02lld:%02d:%02d",
                      ACell->DateTimeValue < 0 && Millis != 0 ? "-" : "",
                      static_cast<long long>(Millis / 3600000),
                      static_cast<int>(Millis / 60000 % 60), static_cast<int>(Millis / 1000 % 60));
        std::string Text = Buffer;
        // Milliseconds appear just where there are some, padded to three digits: 5 ms is ".005".
        if (Millis % 1000 != 0) {
            std::snprintf(Buffer, sizeof Buffer, ".%03d", static_cast<int>(Millis % 1000));
            Text += Buffer;
        }
        return Text;
    }
    if (ACell->ContentType == ckDateTime && std::isfinite(ACell->DateTimeValue)) {
        // The day its shown text shows: a serial before 1 March 1900 is the day LibreOffice
        // counts, so that a cell loaded as a date and as its shown text gives one day.
        const double Value = ShownNumberOf(ACell).value_or(ACell->DateTimeValue);
        // Whole milliseconds, rounded, so that 13:45:30.123 stays .123 and no time becomes 24:00.
        const int64_t Millis = static_cast<int64_t>(std::llround(Value * 86400000.0));
        // Division truncates toward zero, so a negative value needs a correction to keep the time
        // of day from 0 up. For -0.25 the split gives Day 0 and Time -21600000, which becomes Day
        // -1 and Time 64800000, that is 18:00 of the day before.
        int64_t Day = Millis / 86400000;
        int64_t Time = Millis % 86400000;
        if (Time < 0) {
            Time += 86400000;
            --Day;
        }
        int Year = 0;
        int Month = 0;
        int DayOfMonth = 0;
        DecodeDate(static_cast<double>(Day), Year, Month, DayOfMonth);
        // The year is written with four digits, so a date outside 1 to 9999 is left to ReadAsText
        // below.
        if (Year >= 1 && Year <= 9999) {
            const int Hour = static_cast<int>(Time / 3600000);
            const int Minute = static_cast<int>(Time / 60000 % 60);
            const int Second = static_cast<int>(Time / 1000 % 60);
            const int Milli = static_cast<int>(Time % 1000);
            char Buffer[64];
            std::string Text;
            // A time of day alone has no date part to show; a cell whose format shows a day is
            // a date even on the first day (serial 0.75 is 30 December 1899 at 18:00, as the
            // sheet program shows it).
            if (Day != 0 ||
                ShowsDay(FWorkbook->GetNumberFormat(
                    FWorkbook->GetPointerToCellFormat(ACell->FormatIndex)->NumberFormatIndex))) {
                std::snprintf(Buffer, sizeof Buffer, "%04d-%02d-%02d", Year, Month, DayOfMonth);
                Text = Buffer;
            }
            // A time of zero is left out behind a date but is written when there is no date: 45000
            // gives "2023-03-15", 45000.5 gives "2023-03-15 12:00:00", and 0 under a time format
            // gives "00:00:00".
            if (Time != 0 || Text.empty()) {
                std::snprintf(Buffer, sizeof Buffer, "%s%02d:%02d:%02d", Text.empty() ? "" : " ",
                              Hour, Minute, Second);
                Text += Buffer;
                if (Milli != 0) {
                    std::snprintf(Buffer, sizeof Buffer, ".%03d", Milli);
                    Text += Buffer;
                }
            }
            return Text;
        }
    }
    // Texts, booleans, errors, blank cells and the numbers and dates not handled above read as
    // they are shown.
    return ReadAsText(ACell);
}

TsCellFormat TsWorksheet::ReadCellFormat(const TCell* ACell) const {
    // Index 0 is the default format, so a missing cell reads as an unformatted one. The result is
    // a copy, and changing it does not affect the cell.
    return *FWorkbook->GetPointerToCellFormat(ACell != nullptr ? ACell->FormatIndex : 0);
}

const TsFont* TsWorksheet::ReadCellFont(const TCell* ACell) const {
    if (ACell != nullptr) {
        const TsCellFormat* Fmt = FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
        // GetFont gives null for an index outside the list; such a cell, like a missing one, gets
        // the default font.
        if (const TsFont* Font = FWorkbook->GetFont(Fmt->FontIndex))
            return Font;
    }
    return FWorkbook->GetFont(0);
}

void TsWorksheet::WriteFontIndex(TCell* ACell, int32_t AFontIndex) {
    if (ACell == nullptr)
        return;
    // Throws before the cell is touched, so the cell keeps its font when the index is not in the
    // font list.
    if (AFontIndex < 0 || AFontIndex >= FWorkbook->GetFontCount())
        throw ESpreadsheetError("Invalid font index");
    TsCellFormat Fmt = *FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
    // The flag tells that the format sets a font. It goes with FontIndex into a copy of the shared
    // format, as the listed format may serve other cells.
    Fmt.UsedFormattingFields.Include(uffFont);
    Fmt.FontIndex = AFontIndex;
    ACell->FormatIndex = FWorkbook->AddCellFormat(Fmt);
    ChangedFont(ACell->Row, ACell->Col);
}

// --- Comments ------------------------------------------------------------------------------

const TsComment* TsWorksheet::FindComment(const TCell* ACell) const {
    // The flag is tested first, so cells without a comment cost no search. WriteCommentToCell and
    // RemoveComment keep the flag and the list in step.
    if (ACell == nullptr || !ACell->Flags.Contains(cfComment))
        return nullptr;
    return FComments.Find(ACell->Row, ACell->Col);
}

std::string TsWorksheet::ReadComment(const TCell* ACell) const {
    const TsComment* Comment = FindComment(ACell);
    return Comment != nullptr ? Comment->Text : std::string();
}

TCell* TsWorksheet::WriteComment(uint32_t ARow, uint32_t ACol, const std::string& AText) {
    TCell* Cell = GetCell(ARow, ACol);
    WriteCommentToCell(Cell, AText);
    return Cell;
}

void TsWorksheet::WriteCommentToCell(TCell* ACell, const std::string& AText) {
    if (ACell == nullptr)
        return;
    // An empty comment text removes the comment, so the list does not gain an entry without text
    // here.
    if (AText.empty()) {
        RemoveComment(ACell);
        return;
    }
    FComments.AddComment(ACell->Row, ACell->Col, AText);
    ACell->Flags.Include(cfComment);
    ChangedCell(ACell->Row, ACell->Col);
}

void TsWorksheet::RemoveComment(TCell* ACell) {
    if (ACell == nullptr || !ACell->Flags.Contains(cfComment))
        return;
    // The entry and the flag must go together, because FindComment trusts the flag to decide
    // whether to search.
    FComments.DeleteComment(ACell->Row, ACell->Col);
    ACell->Flags.Exclude(cfComment);
}

// --- Hyperlinks ----------------------------------------------------------------------------

const TsHyperlink* TsWorksheet::FindHyperlink(const TCell* ACell) const {
    // WriteTextToCell and ReadAsTextWithSettings use the result without a test once the cell says
    // it has a link. The flag must therefore never be set without an entry in FHyperlinks.
    if (!HasHyperlink(ACell))
        return nullptr;
    return FHyperlinks.Find(ACell->Row, ACell->Col);
}

TsHyperlink TsWorksheet::ReadHyperlink(const TCell* ACell) const {
    if (const TsHyperlink* Link = FindHyperlink(ACell))
        return *Link;
    // A cell without a link gives an empty record that still carries the cell's address, so the
    // caller can tell where it belongs.
    TsHyperlink Empty;
    if (ACell != nullptr) {
        Empty.Row = ACell->Row;
        Empty.Col = ACell->Col;
    }
    return Empty;
}

TCell* TsWorksheet::WriteHyperlink(uint32_t ARow, uint32_t ACol, const std::string& ATarget,
                                   const std::string& ATooltip) {
    TCell* Cell = GetCell(ARow, ACol);
    WriteHyperlinkToCell(Cell, ATarget, ATooltip);
    return Cell;
}

std::string TsWorksheet::HyperlinkDisplayText(const std::string& ATarget) {
    std::string Location, Bookmark;
    SplitHyperlink(ATarget, Location, Bookmark);
    // The scheme is compared in lower case, so "FILE:" counts too. A target shorter than five
    // characters is taken whole and does not match.
    std::string Lower = ATarget.substr(0, 5);
    std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    if (Lower == "file:") {
        std::string Result = FileURIToFileName(Location);
        // The bookmark was split off before the file name was decoded, so a "#" that arises from
        // decoding is not mistaken for its start. It is put back here.
        if (!Bookmark.empty())
            Result += "#" + Bookmark;
        return Result;
    }
    // A target with a bookmark alone shows without its mark: "#Sheet2!A1" gives "Sheet2!A1". Other
    // targets, such as "page.html#top", show unchanged.
    return Location.empty() ? Bookmark : ATarget;
}

void TsWorksheet::WriteHyperlinkToCell(TCell* ACell, const std::string& ATarget,
                                       const std::string& ATooltip) {
    if (ACell == nullptr)
        return;
    TsCellFormat Fmt = *FWorkbook->GetPointerToCellFormat(ACell->FormatIndex);
    if (ATarget.empty()) {
        RemoveHyperlink(ACell);
        // Font 1 is the underlined blue link font of InitFonts. It goes back to the default font
        // with the link, while a font chosen otherwise stays. The cell keeps its text.
        if (Fmt.FontIndex == 1)
            WriteFontIndex(ACell, 0);
        return;
    }
    // Must be found out before AddHyperlink stores the new target, since the old one is compared
    // here. A cell that shows "a.html" for the link "a.html" is to follow a change to "b.html",
    // while one that shows "Home" keeps its own text.
    bool ShowsOldTarget = false;
    if (const TsHyperlink* Old = FindHyperlink(ACell);
        Old != nullptr && ACell->ContentType == ckText)
        ShowsOldTarget = ReadAsText(ACell) == HyperlinkDisplayText(Old->Target);
    FHyperlinks.AddHyperlink(ACell->Row, ACell->Col, ATarget, ATooltip);
    ACell->Flags.Include(cfHyperlink);
    if (ACell->ContentType == ckEmpty || ShowsOldTarget) {
        ACell->ContentType = ckText;
        ACell->UTF8StringValue = HyperlinkDisplayText(ATarget);
    }
    // A cell in the default font gets the link font; a font that was set on purpose is kept.
    if (Fmt.FontIndex == 0) {
        Fmt.FontIndex = 1;
        Fmt.UsedFormattingFields.Include(uffFont);
        ACell->FormatIndex = FWorkbook->AddCellFormat(Fmt);
    }
    ChangedCell(ACell->Row, ACell->Col);
}

void TsWorksheet::AddHyperlinkRange(const TsCellRange& ARange, const std::string& ATarget,
                                    const std::string& ATooltip) {
    // The range is stored once for its whole area; the cells in it get neither a flag nor an entry
    // of their own here.
    FHyperlinkRanges.push_back({ARange, ATarget, ATooltip});
}

void TsWorksheet::DeleteFromHyperlinkRanges(uint32_t AIndex, bool AIsRow) {
    // A range past the line moves up (left) by one, a range over it shrinks, and a range of
    // that line alone goes.
    std::erase_if(FHyperlinkRanges, [&](TsHyperlinkRange& Link) {
        // The references make one set of rules serve rows and columns, and they change the stored
        // range directly.
        uint32_t& First = AIsRow ? Link.Range.Row1 : Link.Range.Col1;
        uint32_t& Last = AIsRow ? Link.Range.Row2 : Link.Range.Col2;
        if (AIndex > Last)
            return false;
        // AIndex is below First, so First is at least 1 and the subtraction cannot wrap. Deleting
        // row 1 turns rows 2 to 5 into 1 to 4.
        if (AIndex < First) {
            --First;
            --Last;
            return false;
        }
        if (First == Last)
            return true;
        // The deleted line lies inside the range, so just the end moves: deleting row 3 from rows
        // 2 to 5 leaves 2 to 4. Returning true above makes erase_if drop the range.
        --Last;
        return false;
    });
}

bool TsWorksheet::RemoveHyperlink(TCell* ACell) {
    // The answer tells whether there was a link. Text and font stay; WriteHyperlinkToCell resets
    // the font itself.
    if (!HasHyperlink(ACell))
        return false;
    FHyperlinks.DeleteHyperlink(ACell->Row, ACell->Col);
    ACell->Flags.Exclude(cfHyperlink);
    return true;
}

// --- Merged ranges -------------------------------------------------------------------------

void TsWorksheet::MergeCells(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2, uint32_t ACol2) {
    if (ARow1 == ARow2 && ACol1 == ACol2)
        return;
    // Written down before the range may be cut below, so that the message names the range as it
    // was given.
    const std::string RangeText = GetCellRangeString(ARow1, ACol1, ARow2, ACol2);
    if (ARow1 >= MaxSheetRows || ACol1 >= MaxSheetCols) {
        FWorkbook->AddErrorMsg(SheetWord() + ": merged range " + RangeText +
                               " lies beyond the last row or column and was ignored.");
        return;
    }
    // A range read from a file may reach far beyond what any sheet can hold.
    if (ARow2 >= MaxSheetRows || ACol2 >= MaxSheetCols) {
        // Both ends are limited even if just one is too large; the minimum leaves the other as it
        // is. The limit also bounds the loops that create cells further down.
        ARow2 = std::min(ARow2, MaxSheetRows - 1);
        ACol2 = std::min(ACol2, MaxSheetCols - 1);
        FWorkbook->AddErrorMsg(SheetWord() + ": merged range " + RangeText + " was cut to " +
                               GetCellRangeString(ARow1, ACol1, ARow2, ACol2) + ".");
    }
    // A range that already starts at this cell is resized instead of being added a second time.
    // Its cells lose their flag first, because the new range may be smaller and would leave
    // flagged cells outside it.
    if (TsCellRange* Old = FMergedCells.Find(ARow1, ACol1)) {
        for (auto E = FCells.GetRangeEnumerator(Old->Row1, Old->Col1, Old->Row2, Old->Col2);
             E.MoveNext();)
            E.GetCurrent()->Flags.Exclude(cfMerged);
        Old->Row2 = ARow2;
        Old->Col2 = ACol2;
    } else {
        FMergedCells.AddRange(ARow1, ACol1, ARow2, ACol2);
    }
    if (ARow2 >= ARow1 && ACol2 >= ACol1) {
        // Counted in 64 bits: 100000 rows by 50000 columns are 5000000000 cells, more than 32 bits
        // can hold, and a wrapped count could pass the test below.
        const uint64_t Count = (uint64_t{ARow2} - ARow1 + 1) * (uint64_t{ACol2} - ACol1 + 1);
        if (Count > MaxMergedCellsCreated) {
            // A very large range keeps its full extent in FMergedCells, but creating a cell for
            // each place would cost too much memory. The message tells the user about it.
            GetCell(ARow1, ACol1)->Flags.Include(cfMerged);
            FWorkbook->AddErrorMsg(
                SheetWord() + ": merged range " + GetCellRangeString(ARow1, ACol1, ARow2, ACol2) +
                " holds " + std::to_string(Count) + " cells; only its top-left cell was created.");
        } else {
            for (uint32_t R = ARow1; R <= ARow2; ++R)
                for (uint32_t C = ACol1; C <= ACol2; ++C)
                    GetCell(R, C)->Flags.Include(cfMerged);
        }
    }
    ChangedCell(ARow1, ACol1);
}

void TsWorksheet::MergeCellsByRangeString(const std::string& ARange) {
    uint32_t R1, C1, R2, C2;
    // A text that is not a range is passed over without an error; the four numbers are read just
    // when parsing succeeded.
    if (ParseCellRangeString(ARange, R1, C1, R2, C2))
        MergeCells(R1, C1, R2, C2);
}

TCell* TsWorksheet::FindMergeBase(const TCell* ACell) const {
    // The flag spares unmerged cells the search through the ranges.
    if (!IsMerged(ACell))
        return nullptr;
    const TsCellRange* Range = FMergedCells.FindRangeWithCell(ACell->Row, ACell->Col);
    // The base is the top-left cell of the range. The answer is also null when that cell does not
    // exist, which SelectCell allows for.
    return Range != nullptr ? FindCell(Range->Row1, Range->Col1) : nullptr;
}

// --- Row and column records ----------------------------------------------------------------

TsRowRecord* TsWorksheet::FindRow(uint32_t ARow) const {
    auto It = FRows.find(ARow);
    // The cast lets a const lookup hand out a record that the caller may change. The address stays
    // valid until the record is erased, as map nodes do not move.
    return It == FRows.end() ? nullptr : const_cast<TsRowRecord*>(&It->second);
}

TsColRecord* TsWorksheet::FindCol(uint32_t ACol) const {
    auto It = FCols.find(ACol);
    return It == FCols.end() ? nullptr : const_cast<TsColRecord*>(&It->second);
}

TsRowRecord* TsWorksheet::AddRow(uint32_t ARow) {
    TsRowRecord& Rec = FRows[ARow];
    // An existing record is reset to its defaults, so a caller that wants to keep its settings
    // uses GetRow instead.
    Rec = TsRowRecord();
    Rec.Row = ARow;
    WidenBounds(ARow, 0, true, false);
    return &Rec;
}

TsColRecord* TsWorksheet::AddCol(uint32_t ACol) {
    TsColRecord& Rec = FCols[ACol];
    // Resets an existing record, as AddRow does; GetCol keeps it.
    Rec = TsColRecord();
    Rec.Col = ACol;
    WidenBounds(0, ACol, false, true);
    return &Rec;
}

TsRowRecord* TsWorksheet::GetRow(uint32_t ARow) {
    TsRowRecord* Rec = FindRow(ARow);
    return Rec != nullptr ? Rec : AddRow(ARow);
}

TsColRecord* TsWorksheet::GetCol(uint32_t ACol) {
    TsColRecord* Rec = FindCol(ACol);
    return Rec != nullptr ? Rec : AddCol(ACol);
}

int32_t TsWorksheet::GetRowFormatIndex(uint32_t ARow) const {
    // Index 0 is the default format and also the answer for a row without a record. SetUpAddedCell
    // reads 0 as a sign to ask the column.
    if (ARow == NoRowCol)
        return 0;
    const TsRowRecord* Rec = FindRow(ARow);
    return Rec != nullptr ? Rec->FormatIndex : 0;
}

int32_t TsWorksheet::GetColFormatIndex(uint32_t ACol) const {
    if (ACol == NoRowCol)
        return 0;
    const TsColRecord* Rec = FindCol(ACol);
    return Rec != nullptr ? Rec->FormatIndex : 0;
}

void TsWorksheet::WriteRowInfo(uint32_t ARow, const TsRowRecord& AData) {
    TsRowRecord* Rec = GetRow(ARow);
    // The fields are copied one by one, so that the record keeps its own Row. A Row in AData that
    // differs from ARow has no effect.
    Rec->Height = AData.Height;
    Rec->HeightType = AData.HeightType;
    Rec->FormatIndex = AData.FormatIndex;
    Rec->RecordFlags = AData.RecordFlags;
    ChangedRow(ARow);
}

void TsWorksheet::WriteColInfo(uint32_t ACol, const TsColRecord& AData) {
    TsColRecord* Rec = GetCol(ACol);
    // As in WriteRowInfo, the Col of the record stays equal to its key, whatever AData holds.
    Rec->Width = AData.Width;
    Rec->WidthType = AData.WidthType;
    Rec->FormatIndex = AData.FormatIndex;
    Rec->RecordFlags = AData.RecordFlags;
    ChangedCol(ACol);
}

void TsWorksheet::WriteColFormatIndex(uint32_t ACol, int32_t AFormatIndex) {
    if (ACol == NoRowCol)
        return;
    GetCol(ACol)->FormatIndex = AFormatIndex;
    ChangedCol(ACol);
}

void TsWorksheet::WriteColWidth(uint32_t ACol, float AWidth, TsSizeUnits AUnits,
                                TsColWidthType AWidthType) {
    if (ACol == NoRowCol)
        return;
    // Widths are stored in the workbook's own units; AUnits just says what the caller passes.
    const double Width = FWorkbook->ConvertUnits(AWidth, AUnits, FWorkbook->Units);
    TsColRecord* Rec = GetCol(ACol);
    // A hidden column keeps the width it had, and no notice is sent.
    if (Rec->RecordFlags.Contains(rcfHidden))
        return;
    Rec->Width = static_cast<float>(Width);
    Rec->WidthType = AWidthType;
    ChangedCol(ACol);
}

void TsWorksheet::AddPageBreakToRow(uint32_t ARow) {
    GetRow(ARow)->RecordFlags.Include(rcfPageBreak);
    ChangedRow(ARow);
}

void TsWorksheet::AddPageBreakToCol(uint32_t ACol) {
    GetCol(ACol)->RecordFlags.Include(rcfPageBreak);
    ChangedCol(ACol);
}

float TsWorksheet::GetColWidth(uint32_t ACol, TsSizeUnits AUnits) const {
    const TsColRecord* Rec = ACol == NoRowCol ? nullptr : FindCol(ACol);
    // A record may exist for its format or a page break alone. Its width counts just when its type
    // is not the default; otherwise the sheet's default width applies.
    const float Width =
        Rec != nullptr && Rec->WidthType != cwtDefault ? Rec->Width : DefaultColWidth;
    return static_cast<float>(FWorkbook->ConvertUnits(Width, FWorkbook->Units, AUnits));
}

float TsWorksheet::GetRowHeight(uint32_t ARow, TsSizeUnits AUnits) const {
    const TsRowRecord* Rec = ARow == NoRowCol ? nullptr : FindRow(ARow);
    // The height type decides, as the width type does in GetColWidth: a record with the default
    // type takes the sheet's default height.
    const float Height =
        Rec != nullptr && Rec->HeightType != rhtDefault ? Rec->Height : DefaultRowHeight;
    return static_cast<float>(FWorkbook->ConvertUnits(Height, FWorkbook->Units, AUnits));
}

float TsWorksheet::ReadDefaultColWidth(TsSizeUnits AUnits) const {
    return static_cast<float>(FWorkbook->ConvertUnits(DefaultColWidth, FWorkbook->Units, AUnits));
}

float TsWorksheet::ReadDefaultRowHeight(TsSizeUnits AUnits) const {
    return static_cast<float>(FWorkbook->ConvertUnits(DefaultRowHeight, FWorkbook->Units, AUnits));
}

void TsWorksheet::WriteDefaultColWidth(float AValue, TsSizeUnits AUnits) {
    DefaultColWidth = static_cast<float>(FWorkbook->ConvertUnits(AValue, AUnits, FWorkbook->Units));
}

void TsWorksheet::WriteDefaultRowHeight(float AValue, TsSizeUnits AUnits) {
    DefaultRowHeight =
        static_cast<float>(FWorkbook->ConvertUnits(AValue, AUnits, FWorkbook->Units));
}

float TsWorksheet::CalcRowFontHeight(uint32_t ARow) const {
    float Points = 0;
    // The highest column number is given as the end, so the whole row is covered. Without cells
    // the maximum stays at 0 points.
    for (auto E = FCells.GetRangeEnumerator(ARow, 0, ARow, UINT32_MAX); E.MoveNext();)
        if (const TsFont* Font = ReadCellFont(E.GetCurrent()))
            Points = std::max(Points, Font->Size);
    return static_cast<float>(FWorkbook->ConvertUnits(Points, suPoints, FWorkbook->Units));
}

float TsWorksheet::GetRowHeightForImage(uint32_t ARow) const {
    const TsRowRecord* Rec = FindRow(ARow);
    // A height set by hand counts as it is. Otherwise the largest font in the row gives the
    // height, and the stored or default height serves when the row gives none.
    if (Rec == nullptr || Rec->HeightType != rhtCustom) {
        const float FontHeight = CalcRowFontHeight(ARow);
        if (FontHeight != 0)
            return FontHeight;
    }
    return GetRowHeight(ARow, FWorkbook->Units);
}

// --- View and protection -------------------------------------------------------------------

void TsWorksheet::SelectCell(uint32_t ARow, uint32_t ACol) {
    const TCell* Cell = FindCell(ARow, ACol);
    // A click into a merged range selects its top-left cell. When that cell cannot be found the
    // given address is used, which need not have a cell at all.
    const TCell* Base = IsMerged(Cell) ? FindMergeBase(Cell) : nullptr;
    if (Base != nullptr)
        SetActiveCell(Base->Row, Base->Col);
    else
        SetActiveCell(ARow, ACol);
    // The handler gets the address after that correction, which may differ from the one passed in.
    if (Notifying() && OnSelectCell)
        OnSelectCell(this, FActiveCellRow, FActiveCellCol);
}

int32_t TsWorksheet::GetSelectionRangeIndex() const {
    for (size_t I = 0; I < FSelection.size(); ++I) {
        const TsCellRange& R = FSelection[I];
        // Both ends of a range belong to it. Where ranges overlap the first one is the answer, and
        // -1 means that the active cell lies in none.
        if (R.Row1 <= FActiveCellRow && FActiveCellRow <= R.Row2 && R.Col1 <= FActiveCellCol &&
            FActiveCellCol <= R.Col2)
            return static_cast<int32_t>(I);
    }
    return -1;
}

void TsWorksheet::SetZoomFactor(double AValue) {
    if (AValue == FZoomFactor)
        return;
    FZoomFactor = AValue;
    if (OnZoom)
        OnZoom(this);
}

void TsWorksheet::SetBiDiMode(TsBiDiMode AValue) {
    if (AValue == FBiDiMode)
        return;
    FBiDiMode = AValue;
    FWorkbook->ChangedWorksheet(this);
}

void TsWorksheet::SetTabColor(TsColor AValue) {
    if (AValue == FTabColor)
        return;
    FTabColor = AValue;
    FWorkbook->ChangedWorksheet(this);
}

void TsWorksheet::Protect(bool AEnable) {
    if (AEnable)
        SheetOptions.Include(soProtected);
    else
        SheetOptions.Exclude(soProtected);
    FWorkbook->ChangedWorksheet(this);
}

TsImage TsWorksheet::GetImage(size_t AIndex) const {
    // The index is unsigned, so one test covers the whole range. The result is a copy, and changes
    // to it do not reach the sheet.
    if (AIndex >= FImages.size())
        throw ESpreadsheetError("List index (" + std::to_string(AIndex) + ") out of bounds");
    return FImages[AIndex];
}

// --- Change notices ------------------------------------------------------------------------

void TsWorksheet::ChangedCell(uint32_t ARow, uint32_t ACol) {
    // While a file is read each cell passes through here, and handlers are not to be called for
    // content that is still incomplete. OnOpenWorkbook tells of the whole once the read is done.
    if (Reading())
        return;
    // Recalculation would be requested here; no formulas are calculated.
    if (Notifying() && OnChangeCell)
        OnChangeCell(this, ARow, ACol);
}

void TsWorksheet::ChangedFont(uint32_t ARow, uint32_t ACol) {
    if (!Reading() && Notifying() && OnChangeFont)
        OnChangeFont(this, ARow, ACol);
}

void TsWorksheet::ChangedRow(uint32_t ARow) {
    if (!Reading() && Notifying() && OnChangeRow)
        OnChangeRow(this, ARow);
}

void TsWorksheet::ChangedCol(uint32_t ACol) {
    if (!Reading() && Notifying() && OnChangeCol)
        OnChangeCol(this, ACol);
}

// =============================================================================================
// Workbook
// =============================================================================================

TsWorkbook::TsWorkbook() : FNumFormatList(std::make_unique<TsNumFormatList>(FormatSettings)) {
    // Font 0 must exist before InitFonts, which takes its name and size over and then builds the
    // list anew.
    SetDefaultFont("Arial", 10);
    InitFonts();
    TsCellFormat Default;
    InitFormatRecord(Default);
    // The default format must come first in the list, because index 0 stands for it wherever a
    // cell, row or column has no format of its own.
    FCellFormatList.Add(Default);
    InitCryptoInfo(CryptoInfo);
}

TsWorkbook::~TsWorkbook() {
    // Raising the lock keeps OnRemoveWorksheet from being called with a workbook that is being
    // destroyed.
    ++FNotifyLock;
    RemoveAllWorksheets();
    --FNotifyLock;
}

// --- Sheets --------------------------------------------------------------------------------

TsWorksheet* TsWorkbook::AddWorksheet(const std::string& AName, bool AReplaceDuplicateName) {
    // Tested apart from the other name rules, so that a duplicate gets a message of its own.
    if (!AReplaceDuplicateName && GetWorksheetByName(AName) != nullptr)
        throw ESpreadsheetError(Format1("Duplicate worksheet \"%s\".", AName));
    std::string Name = AName;
    // May change Name by adding a number, which is why a copy is passed and that copy names the
    // sheet.
    if (!ValidWorksheetName(Name, AReplaceDuplicateName))
        throw ESpreadsheetError(Format1("\"%s\" is not a valid worksheet name.", AName));
    return AppendWorksheet(Name);
}

TsWorksheet* TsWorkbook::AddStoredWorksheet(const std::string& AName, int32_t AIndex) {
    if (AName.empty())
        throw ESpreadsheetReadError("sheet " + std::to_string(AIndex + 1) +
                                    " of the workbook has no name");
    std::string Name = AName;
    // For sheets a file lists, where a repeated name must not stop the read. Three sheets named
    // "Data" become "Data", "Data1" and "Data2". Characters that ValidWorksheetName refuses are
    // accepted here.
    if (GetWorksheetByName(Name) != nullptr) {
        // Each later sheet of the name tries the suffixes past the last one taken, not all of
        // them again: a list of many sheets of one name is read in time linear in its length.
        uint64_t& Suffix = FStoredSuffixes[FoldedName(AName)];
        do
            Name = AName + std::to_string(++Suffix);
        while (GetWorksheetByName(Name) != nullptr);
    }
    return AppendWorksheet(Name);
}

TsWorksheet* TsWorkbook::AppendWorksheet(const std::string& Name) {
    FWorksheets.push_back(std::make_unique<TsWorksheet>(this));
    TsWorksheet* Sheet = FWorksheets.back().get();
    Sheet->SetActiveCell(0, 0);
    // Named after construction: naming is overridable and announces itself.
    ++FNotifyLock;
    try {
        Sheet->SetName(Name);
    } catch (const EKestrova&) {
        --FNotifyLock;
        throw;
    }
    --FNotifyLock;
    // An empty index means that it has not been built, and GetWorksheetByName then builds it from
    // the whole list. Adding just this sheet would make it look complete while the earlier sheets
    // were missing.
    if (!FSheetsByName.empty())
        FSheetsByName.emplace(FoldedName(Sheet->Name()), Sheet);
    if (FNotifyLock == 0 && OnAddWorksheet)
        OnAddWorksheet(this, Sheet);
    // The first sheet becomes the active one, so a workbook with sheets does not start without a
    // selection.
    if (FActiveWorksheet == nullptr)
        SelectSheet(Sheet);
    return Sheet;
}

TsWorksheet* TsWorkbook::GetWorksheetByIndex(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= GetWorksheetCount())
        return nullptr;
    return FWorksheets[static_cast<size_t>(AIndex)].get();
}

TsWorksheet* TsWorkbook::GetWorksheetByName(const std::string& AName) const {
    // A workbook may list many thousands of sheets: the names are looked up in an index, made
    // again after a sheet was renamed or removed. Of two sheets with one name the first wins.
    if (FSheetsByName.empty() && !FWorksheets.empty()) {
        FSheetsByName.reserve(FWorksheets.size());
        for (const auto& Sheet : FWorksheets)
            FSheetsByName.emplace(FoldedName(Sheet->Name()), Sheet.get());
    }
    const auto Found = FSheetsByName.find(FoldedName(AName));
    return Found == FSheetsByName.end() ? nullptr : Found->second;
}

int32_t TsWorkbook::GetWorksheetIndex(const TsWorksheet* ASheet) const {
    for (size_t I = 0; I < FWorksheets.size(); ++I)
        if (FWorksheets[I].get() == ASheet)
            return static_cast<int32_t>(I);
    return -1;
}

void TsWorkbook::RemoveWorksheet(TsWorksheet* ASheet) {
    const int32_t Index = GetWorksheetIndex(ASheet);
    // The last sheet cannot be removed this way, and a sheet of another workbook is passed over.
    if (GetWorksheetCount() < 2 || ASheet == nullptr || Index < 0)
        return;
    // The first notice comes while the sheet still exists and can be read. The second, after the
    // removal, gets the former index, because the pointer is no longer valid.
    if (OnRemovingWorksheet)
        OnRemovingWorksheet(this, ASheet);
    if (FActiveWorksheet == ASheet)
        FActiveWorksheet = nullptr;
    FWorksheets.erase(FWorksheets.begin() + Index);
    // The index holds plain pointers to the sheets, so it must not outlive the removed one.
    FSheetsByName.clear();
    FStoredSuffixes.clear();
    if (OnRemoveWorksheet)
        OnRemoveWorksheet(this, Index);
}

void TsWorkbook::RemoveAllWorksheets() {
    FActiveWorksheet = nullptr;
    FWorksheets.clear();
    FSheetsByName.clear();
    FStoredSuffixes.clear();
    // The index -1 tells the handler that all sheets are gone. Inside the destructor the lock
    // keeps this call from being made.
    if (FNotifyLock == 0 && OnRemoveWorksheet)
        OnRemoveWorksheet(this, -1);
}

void TsWorkbook::SelectSheet(TsWorksheet* ASheet) {
    // Null is allowed and leaves no sheet active; a sheet that is not in the list is refused.
    if (ASheet != nullptr && GetWorksheetIndex(ASheet) < 0)
        throw ESpreadsheetError(
            "[TsWorkbook.SelectSheet] Worksheet does not belong to the workbook");
    FActiveWorksheet = ASheet;
    if (FReadWriteFlag != 1 && OnSelectWorksheet)
        OnSelectWorksheet(this, ASheet);
}

bool TsWorkbook::ValidWorksheetName(std::string& AName, bool AReplaceDuplicateName) {
    if (AName.empty() || AName.find_first_of("*/:?[\\]") != std::string::npos)
        return false;
    if (GetWorksheetByName(AName) == nullptr)
        return true;
    if (!AReplaceDuplicateName)
        return false;
    // The loop ends because the workbook has a finite number of sheets: with "Data" and "Data1"
    // taken, the candidate "Data2" is free. AName is changed just when a number was needed.
    for (uint64_t N = 1;; ++N) {
        std::string Candidate = AName + std::to_string(N);
        if (GetWorksheetByName(Candidate) == nullptr) {
            AName = std::move(Candidate);
            return true;
        }
    }
}

std::u32string TsWorkbook::WorksheetNameKey(const std::string& AName) {
    return FoldedName(AName);
}

void TsWorkbook::ChangedWorksheet(TsWorksheet* ASheet) {
    if (FReadWriteFlag != 1 && FNotifyLock == 0 && OnChangeWorksheet)
        OnChangeWorksheet(this, ASheet);
}

// --- Reading and writing -------------------------------------------------------------------

void TsWorkbook::PrepareBeforeReading() {
    // The built-in fonts are made anew with the present default name and size, so a default font
    // set before reading survives it.
    InitFonts();
    RemoveAllWorksheets();
    // Format 0 is kept, since GetPointerToCellFormat falls back on it.
    RemoveAllCellFormats(true);
    FNumFormatList->Clear();
    FEmbeddedObjList.clear();
    InitCryptoInfo(CryptoInfo);
    StrayTextNames.clear();
    ErrorLog.clear();
    // Virtual mode hands cells to a handler instead of storing them, so reading without one would
    // lose the data.
    if (Options.Contains(boVirtualMode) && !OnReadCellData)
        throw ESpreadsheetError(
            "[TsWorkbook.PrepareBeforeReading] Event handler \"OnReadCellData\" "
            "required for virtual mode.");
}

void TsWorkbook::PrepareBeforeWriting() {
    ErrorLog.clear();
    // The bounds are counted afresh, so that a writer finds current values for each sheet.
    UpdateCaches();
    if (Options.Contains(boVirtualMode)) {
        // One sheet with a handler is enough; GetLastRowColIndex skips the sheets without one in
        // this mode.
        bool HasHandler = false;
        for (const auto& Sheet : FWorksheets)
            HasHandler = HasHandler || static_cast<bool>(Sheet->OnWriteCellData);
        if (!HasHandler)
            throw ESpreadsheetError(
                "[TsWorkbook.PrepareBeforeWriting] At least one sheet must have "
                "an event handler \"OnWriteCellData\" for virtual mode.");
    }
}

namespace {

bool FileExists(const std::string& AFileName) {
    // True for anything the name leads to, a directory included. Whether it can be opened shows
    // when it is read.
    struct stat Info {};
    return stat(AFileName.c_str(), &Info) == 0;
}

std::string QuotedName(const char* Before, const std::string& Name, const char* After) {
    return std::string(Before) + "\"" + Name + "\"" + After;
}

} // namespace

void TsWorkbook::ReadFromFile(const std::string& AFileName, const std::string& APassword,
                              uint32_t AParams) {
    if (!FileExists(AFileName))
        throw ESpreadsheetReadError(QuotedName("File ", AFileName, " not found."));
    RegisterBuiltinSpreadFormats();
    TsSpreadFormatIDArray Candidates;
    {
        // The block closes the stream before a reader opens the file for itself.
        TsFileReadStream File(AFileName);
        for (const TsSpreadFormatID Id : ListSpreadFormats(sfkReader, {sfidBIFF8})) {
            const TsSpreadReaderClass Class = SpreadReaderClassOf(Id);
            // A format test may leave the stream anywhere, so each one starts from the beginning
            // again.
            File.SetPosition(0);
            if (Class && Class.CheckFileFormat && Class.CheckFileFormat(File))
                Candidates.push_back(Id);
        }
    }
    if (Candidates.empty())
        Candidates = ListSpreadFormatsForFile(sfkReader, AFileName);
    if (Candidates.empty())
        Candidates = ListSpreadFormats(sfkReader, {sfidBIFF8});
    // Formats whose own extension the file carries are tried first, keeping their order: the
    // newest format of an extension comes first, so that a file holding the streams of two
    // formats is read from the richer one.
    const std::string Extension = LowerFileExtension(AFileName);
    std::stable_partition(Candidates.begin(), Candidates.end(), [&](TsSpreadFormatID AId) {
        return DefaultSpreadFormatExtension(AId) == Extension;
    });
    if (Candidates.empty())
        throw ESpreadsheetReadError(QuotedName("Reader not found for file ", AFileName, ""));
    std::string Reason;
    for (const TsSpreadFormatID Id : Candidates) {
        // The handlers are tried in the order written, so the specific errors must stand before
        // std::exception, which would otherwise take them and go on to the next reader. Each
        // attempt empties the workbook first, so nothing of a failed one mixes into the next.
        try {
            ReadFromFileWithFormat(AFileName, Id, APassword, AParams);
            return;
        } catch (const ESpreadsheetLimitError&) {
            // The file is of this format but too large to read: no other reader does better.
            throw;
        } catch (const EStopRequested&) {
            // Nor is a read left for a stop another reader's to try.
            throw;
        } catch (const ESpreadsheetDamageError& Error) {
            // Nor for a file of this format that is damaged; the reason must reach the user.
            throw ESpreadsheetDamageError(QuotedName("", AFileName, ": ") + Error.what());
        } catch (const std::bad_alloc&) {
            throw ESpreadsheetLimitError(
                QuotedName("", AFileName,
                           " could not be read: the memory ran out (the setting "
                           "SpreadsheetMemoryLimitMB in conf.ini stops a read "
                           "earlier)."));
        } catch (const std::exception& Error) {
            // The next candidate may read it. When none does, the reason of the first, the
            // reader the file's content or extension points to, is told.
            if (Reason.empty())
                Reason = Error.what();
        }
    }
    throw ESpreadsheetReadError(QuotedName("", AFileName, " is not a valid spreadsheet file") +
                                (Reason.empty() ? std::string() : ": " + Reason));
}

void TsWorkbook::ReadFromFileWithFormat(const std::string& AFileName, TsSpreadFormatID AFormatID,
                                        const std::string& APassword, uint32_t AParams) {
    if (!FileExists(AFileName))
        throw ESpreadsheetReadError(QuotedName("File ", AFileName, " not found."));
    // Without a known format the search by content and extension takes over, which calls this
    // method again with the format of each candidate.
    if (AFormatID == sfidUnknown) {
        ReadFromFile(AFileName, APassword, AParams);
        return;
    }
    RegisterBuiltinSpreadFormats();
    // Created before the workbook is emptied: if this throws, the present contents are still
    // there.
    std::unique_ptr<TsCustomSpreadReader> Reader = CreateSpreadReader(this, AFormatID, AParams);
    FileName = AFileName;
    PrepareBeforeReading();
    // Set after PrepareBeforeReading, so that the flag and the lock need no undoing when that
    // throws. From here on both must be restored on each way out, or the workbook would stay
    // silent for good.
    FReadWriteFlag = 1;
    ++FNotifyLock;
    bool Success = false;
    try {
        Reader->ReadFromFile(AFileName, APassword, AParams);
        Success = true;
        UpdateCaches();
        FormatID = AFormatID;
    } catch (const std::bad_alloc&) {
        // The state is restored before the message is put together, because building it needs
        // memory too and may fail in turn.
        FReadWriteFlag = 0;
        --FNotifyLock;
        throw ESpreadsheetLimitError(
            QuotedName("", AFileName,
                       " could not be read: the memory ran out (the setting "
                       "SpreadsheetMemoryLimitMB in conf.ini stops a read "
                       "earlier)."));
    } catch (...) {
        FReadWriteFlag = 0;
        --FNotifyLock;
        throw;
    }
    FReadWriteFlag = 0;
    --FNotifyLock;
    // Sent after the lock is released, so that the handler sees a workbook that is complete and
    // reports changes again.
    if (Success && OnOpenWorkbook)
        OnOpenWorkbook(this);
}

void TsWorkbook::WriteToFile(const std::string& AFileName, TsSpreadFormatID AFormatID,
                             bool AOverwriteExisting, uint32_t AParams) {
    if (AFormatID == sfidUser)
        throw ESpreadsheetWriteError("[TsWorkbook.WriteToFile] Don't call this method for "
                                     "user-provided file formats.");
    RegisterBuiltinSpreadFormats();
    std::unique_ptr<TsCustomSpreadWriter> Writer = CreateSpreadWriter(this, AFormatID, AParams);
    FileName = AFileName;
    FormatID = AFormatID;
    try {
        PrepareBeforeWriting();
        Writer->CheckLimitations();
        // The value 2 marks writing: a sheet does not count as reading then, but renaming it sends
        // no notice. The flag goes back to 0 on success and on failure.
        FReadWriteFlag = 2;
        Writer->WriteToFile(AFileName, AOverwriteExisting, AParams);
    } catch (...) {
        FReadWriteFlag = 0;
        throw;
    }
    FReadWriteFlag = 0;
}

double TsWorkbook::ConvertUnits(double AValue, TsSizeUnits AFromUnits, TsSizeUnits AToUnits) const {
    // Relies on suChars being the first and suInches the last of the units, so a value from
    // outside the list is refused before the switches.
    const auto Known = [](TsSizeUnits U) { return U >= suChars && U <= suInches; };
    if (!Known(AFromUnits) || !Known(AToUnits))
        throw ESpreadsheetError("Unit not supported.");
    // Returned as it is, since going through millimetres and back could alter the last digits.
    if (AFromUnits == AToUnits)
        return AValue;
    const TsFont* Font = GetDefaultFont();
    // Characters and lines scale with the size of the default font, so their lengths change when
    // that font changes. Size 10 stands in when there is no font.
    const double F = Font != nullptr ? Font->Size : 10.0;
    constexpr double CharWidth = 0.5484375;
    constexpr double LineExtra = 0.3;
    double MM = 0;
    switch (AFromUnits) {
    case suChars:
        // At font size 10, a width of 10 characters is 10 * 0.5484375 * 10 = 54.84375 points, or
        // about 19.35 mm.
        MM = PointsToMM(AValue * CharWidth * F);
        break;
    case suLines:
        // The extra part is added once, not per line: 2 lines at size 10 are 23 points. The way
        // back divides 23 by 10 and takes off 0.3, giving 2 again.
        MM = PointsToMM((AValue + LineExtra) * F);
        break;
    case suMillimeters:
        MM = AValue;
        break;
    case suCentimeters:
        MM = AValue * 10;
        break;
    case suPoints:
        MM = AValue * 25.4 / 72;
        break;
    case suInches:
        MM = AValue * 25.4;
        break;
    }
    switch (AToUnits) {
    case suChars:
        return MM * 72 / 25.4 / (F * CharWidth);
    case suLines:
        return MM * 72 / 25.4 / F - LineExtra;
    case suMillimeters:
        return MM;
    case suCentimeters:
        return MM * 0.1;
    case suPoints:
        return MM * 72 / 25.4;
    case suInches:
        return MM / 25.4;
    }
    return MM;
}

void TsWorkbook::UpdateCaches() {
    for (const auto& Sheet : FWorksheets)
        Sheet->UpdateCaches();
}

void TsWorkbook::GetLastRowColIndex(uint32_t& ALastRow, uint32_t& ALastCol) {
    ALastRow = 0;
    ALastCol = 0;
    for (const auto& Sheet : FWorksheets) {
        // In virtual mode the cells are not stored, so the extent comes from the announced counts.
        // A count of 0 is skipped, because subtracting 1 from it would wrap to the highest index.
        if (Options.Contains(boVirtualMode)) {
            if (!Sheet->OnWriteCellData)
                continue;
            if (Sheet->VirtualRowCount > 0)
                ALastRow = std::max(ALastRow, Sheet->VirtualRowCount - 1);
            if (Sheet->VirtualColCount > 0)
                ALastCol = std::max(ALastCol, Sheet->VirtualColCount - 1);
        } else {
            // The bound of an empty sheet is 0, so it does not widen the result; a workbook of
            // empty sheets gives 0 and 0.
            ALastRow = std::max(ALastRow, Sheet->GetLastRowIndex());
            ALastCol = std::max(ALastCol, Sheet->GetLastColIndex());
        }
    }
}

void TsWorkbook::CopyCellFaultsTo(TLogger& ALogger) const {
    for (const auto& Sheet : FWorksheets)
        for (const TsWorksheet::TCellFault& Fault : Sheet->CellFaults)
            ALogger.Log(LogLevelWarn, (FileName.empty() ? std::string() : FileName + ": ") +
                                          "sheet \"" + Sheet->Name() + "\", cell " +
                                          GetCellString(Fault.Row, Fault.Col) + ": " +
                                          Fault.Message + "; the cell is read empty.");
}

void TsWorkbook::CopyErrorLogTo(TLogger& ALogger) const {
    for (const std::string& Msg : ErrorLog)
        ALogger.Log(LogLevelWarn, FileName.empty() ? Msg : FileName + ": " + Msg);
}

// --- Fonts ---------------------------------------------------------------------------------

int32_t TsWorkbook::AddFont(const std::string& AFontName, float ASize, TsFontStyles AStyle,
                            TsColor AColor, TsFontPosition APosition) {
    return AddFontObject(std::make_unique<TsFont>(AFontName, ASize, AStyle, AColor, APosition));
}

int32_t TsWorkbook::AddFontObject(std::unique_ptr<TsFont> AFont) {
    FFonts.push_back(std::move(AFont));
    // The index of the new font is the former count. Equal fonts are not looked for here; FindFont
    // does that for a caller who wants to share one.
    return GetFontCount() - 1;
}

int32_t TsWorkbook::FindFont(const std::string& AFontName, float ASize, TsFontStyles AStyle,
                             TsColor AColor, TsFontPosition APosition) const {
    return FindFontInList(FFonts, AFontName, ASize, AStyle, AColor, APosition);
}

TsFont* TsWorkbook::GetFont(int32_t AIndex) const {
    // Null for an index outside the list, which ReadCellFont uses to fall back on font 0.
    if (AIndex < 0 || AIndex >= GetFontCount())
        return nullptr;
    return FFonts[static_cast<size_t>(AIndex)].get();
}

void TsWorkbook::SetDefaultFont(const std::string& AFontName, float ASize) {
    // An empty list gets its font 0. Otherwise the built-in fonts are changed in place, so their
    // indexes and styles stay valid for the cells that use them.
    if (FFonts.empty()) {
        AddFont(AFontName, ASize, {}, scBlack, fpNormal);
        return;
    }
    for (int32_t I = 0; I < FBuiltinFontCount && I < GetFontCount(); ++I) {
        if (I == 4)
            continue;
        FFonts[static_cast<size_t>(I)]->FontName = AFontName;
        FFonts[static_cast<size_t>(I)]->Size = ASize;
    }
}

void TsWorkbook::InitFonts() {
    std::string Name = "Arial";
    float Size = 10;
    // Name and size are copied out, because the font they come from is destroyed by RemoveAllFonts
    // before they are used.
    if (const TsFont* Font0 = GetFont(0)) {
        Name = Font0->FontName;
        Size = Font0->Size;
    }
    RemoveAllFonts();
    SetDefaultFont(Name, Size);
    // The order fixes the indexes: 0 plain, 1 underlined and blue, 2 bold, 3 italic.
    // WriteHyperlinkToCell relies on font 1 being the link font, so a new built-in font must go
    // behind these.
    AddFont(Name, Size, {fssUnderline}, scBlue, fpNormal);
    AddFont(Name, Size, {fssBold}, scBlack, fpNormal);
    AddFont(Name, Size, {fssItalic}, scBlack, fpNormal);
    FBuiltinFontCount = GetFontCount();
}

void TsWorkbook::RemoveAllFonts() {
    FFonts.clear();
    // Reset with the list, so that the count does not speak of fonts that are gone.
    FBuiltinFontCount = 0;
}

// --- Cell formats --------------------------------------------------------------------------

const TsCellFormat* TsWorkbook::GetPointerToCellFormat(int32_t AIndex) const {
    if (FCellFormatList.Count() == 0)
        throw EKestrova("[TsWorkbook.GetPointerToCellFormat]: No format items.");
    // An index outside the list falls back on the default format, so callers can use the pointer
    // without a test. An empty list has nothing to fall back on and throws.
    if (AIndex < 0 || AIndex >= FCellFormatList.Count())
        AIndex = 0;
    return FCellFormatList.GetItem(AIndex);
}

void TsWorkbook::RemoveAllCellFormats(bool AKeepDefaultFormat) {
    const int32_t Keep = AKeepDefaultFormat ? 1 : 0;
    // Deletes from the end, so that the indexes of the formats still to be deleted do not shift.
    for (int32_t I = FCellFormatList.Count() - 1; I >= Keep; --I)
        FCellFormatList.Delete(I);
}

// --- Number formats ------------------------------------------------------------------------

int32_t TsWorkbook::AddNumberFormat(const std::string& AFormatStr) {
    // An empty string means no number format and adds nothing to the list; the index -1 goes into
    // the cell format as it is.
    if (AFormatStr.empty())
        return -1;
    return FNumFormatList->AddFormat(AFormatStr);
}

TsNumFormatParams* TsWorkbook::GetNumberFormat(int32_t AIndex) const {
    return FNumFormatList->GetItem(AIndex);
}

int32_t TsWorkbook::GetNumberFormatCount() const {
    return FNumFormatList->Count();
}
