/*
 * Fills and searches a sheet's position-keyed stores and keeps a workbook's cell formats and font
 * lookup by index. The adding methods share one path: look for a record at the position, create it
 * only when none is there, then overwrite its contents in place. Merged ranges carry an extent
 * besides the corner that keys them, so they replace the base store's steps for deleting rows or
 * columns and for moving a record. Formats live outside the trees, in a list where SameCellFormat
 * decides whether a new one gets its own index.
 */
#include "spreadsheet/model/CellStores.h"

#include "spreadsheet/model/SpreadsheetUtils.h"

// ---------------------------------------------------------------------------------------------
// Stores
// ---------------------------------------------------------------------------------------------

TCell TsCells::NewData() const {
    return TCell();
}

TCell* TsCells::GetFirstCellOfRow(uint32_t ARow) const {
    auto E = GetRowEnumerator(ARow);
    return E.MoveNext() ? E.GetCurrent() : nullptr;
}

// One step of the reverse enumerator lands on the row's highest column through a tree search, so
// the row's other cells are not walked.
TCell* TsCells::GetLastCellOfRow(uint32_t ARow) const {
    auto E = GetReverseRowEnumerator(ARow);
    return E.MoveNext() ? E.GetCurrent() : nullptr;
}

TsComment* TsComments::AddComment(uint32_t ARow, uint32_t ACol, const std::string& AText) {
    TsComment* Rec = Find(ARow, ACol);
    if (Rec == nullptr)
        Rec = Add(ARow, ACol);
    Rec->Text = AText;
    return Rec;
}

TsHyperlink* TsHyperlinks::AddHyperlink(uint32_t ARow, uint32_t ACol, const std::string& ATarget,
                                        const std::string& ATooltip) {
    TsHyperlink* Rec = Find(ARow, ACol);
    if (Rec == nullptr)
        Rec = Add(ARow, ACol);
    Rec->Target = ATarget;
    Rec->Tooltip = ATooltip;
    return Rec;
}

// Only the top-left corner is the key, so the far edge can change while the record stays in the
// tree. The corners are stored as given: FindRangeWithCell needs ARow1 <= ARow2 and ACol1 <= ACol2
// to match any cell, and overlap with other ranges is not checked.
TsCellRange* TsMergedCells::AddRange(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2,
                                     uint32_t ACol2) {
    TsCellRange* Rec = Find(ARow1, ACol1);
    if (Rec == nullptr)
        Rec = Add(ARow1, ACol1);
    Rec->Row2 = ARow2;
    Rec->Col2 = ACol2;
    return Rec;
}

// A key search would find only the corner cell, so this tests the ranges one by one, with all four
// edges inclusive.
TsCellRange* TsMergedCells::FindRangeWithCell(uint32_t ARow, uint32_t ACol) const {
    for (const TsCellRange& R : FTree)
        if (R.Row1 <= ARow && ARow <= R.Row2 && R.Col1 <= ACol && ACol <= R.Col2)
            return Mutable(R);
    return nullptr;
}

void TsMergedCells::DeleteRowOrCol(uint32_t AIndex, bool IsRow) {
    std::vector<TTree::node_type> Moved;
    for (auto It = FTree.begin(); It != FTree.end();) {
        // Taken before the branches, because erasing or extracting the node invalidates It.
        auto Next = std::next(It);
        const TsCellRange& R = *It;
        const uint32_t First = IsRow ? R.Row1 : R.Col1;
        const uint32_t Last = IsRow ? R.Row2 : R.Col2;
        if (First > AIndex) {
            Moved.push_back(FTree.extract(It));
        } else if (First == AIndex && First == Last) {
            // For rows 3..3 and index 3 nothing would remain. Rows 3..5 fall to the next branch
            // instead and become 3..4, as do rows 2..4 turning into 2..3.
            FTree.erase(It);
        } else if (First <= AIndex && AIndex <= Last) {
            TsCellRange* Rec = Mutable(R); // the corner stays: only the far edge moves
            (IsRow ? Rec->Row2 : Rec->Col2) -= 1;
        }
        It = Next;
    }
    // The corner is the sort key, so it changes only while the node is out of the tree. Both edges
    // drop by one, keeping the size; First was above AIndex, so neither can pass below 0.
    for (auto& Node : Moved) {
        TsCellRange& R = Node.value();
        if (IsRow) {
            --R.Row1;
            --R.Row2;
        } else {
            --R.Col1;
            --R.Col2;
        }
        FTree.insert(std::move(Node));
    }
}

void TsMergedCells::MoveRecord(TsCellRange& ARange, TsRowColKey ANewKey) const {
    // The extent must be measured before the corner is overwritten. Rows 2..4 have Height 2, so a
    // move to row 10 gives 10..12. The base store's Exchange calls this on a node already taken
    // out of the tree.
    const uint32_t Height = ARange.Row2 - ARange.Row1;
    const uint32_t Width = ARange.Col2 - ARange.Col1;
    ARange.Row1 = ANewKey.Row;
    ARange.Col1 = ANewKey.Col;
    ARange.Row2 = ANewKey.Row + Height;
    ARange.Col2 = ANewKey.Col + Width;
}

TsFormula* TsFormulas::AddFormula(uint32_t ARow, uint32_t ACol, const std::string& AText,
                                  std::unique_ptr<TsExpressionParser> AParser) {
    TsFormula* Rec = Find(ARow, ACol);
    if (Rec == nullptr)
        Rec = Add(ARow, ACol);
    Rec->Text = AText;
    // Frees the parser set by an earlier call, so pointers to it end here, while the record itself
    // keeps its address.
    Rec->Parser = std::move(AParser);
    Rec->CalcState = 0;
    return Rec;
}

// ---------------------------------------------------------------------------------------------
// Cell formats and fonts
// ---------------------------------------------------------------------------------------------

bool SameCellFormat(const TsCellFormat& AItem, const TsCellFormat& AOther) {
    // Requiring equal sets first lets the checks below consult one set for both formats. A field
    // outside the set may differ: without uffFont, font indexes 1 and 4 still count as the same.
    const TsUsedFormattingFields Used = AItem.UsedFormattingFields;
    if (AOther.UsedFormattingFields != Used)
        return false;
    if (Used.Contains(uffFont) && AOther.FontIndex != AItem.FontIndex)
        return false;
    if (Used.Contains(uffTextRotation) && AOther.TextRotation != AItem.TextRotation)
        return false;
    if (Used.Contains(uffHorAlign) && AOther.HorAlignment != AItem.HorAlignment)
        return false;
    if (Used.Contains(uffVertAlign) && AOther.VertAlignment != AItem.VertAlignment)
        return false;
    if (Used.Contains(uffBorder) && AOther.Border != AItem.Border)
        return false;
    // Compared whether or not uffBorder is set, as is Protection at the end.
    if (AOther.BorderStyles != AItem.BorderStyles)
        return false;
    if (Used.Contains(uffBackground) && (AOther.Background.Style != AItem.Background.Style ||
                                         AOther.Background.FgColor != AItem.Background.FgColor ||
                                         AOther.Background.BgColor != AItem.Background.BgColor))
        return false;
    if (Used.Contains(uffNumberFormat) && (AOther.NumberFormat != AItem.NumberFormat ||
                                           AOther.NumberFormatIndex != AItem.NumberFormatIndex ||
                                           AOther.NumberFormatStr != AItem.NumberFormatStr))
        return false;
    if (Used.Contains(uffBiDi) && AOther.BiDiMode != AItem.BiDiMode)
        return false;
    return AOther.Protection == AItem.Protection;
}

int32_t TsCellFormatList::Add(const TsCellFormat& AItem) {
    if (!FAllowDuplicates) {
        const int32_t Found = FindIndexOfItem(AItem);
        // The stored format stays as it was, so a name or ID that differs in AItem is not kept.
        if (Found != -1)
            return Found;
    }
    // Each copy has its own allocation, so pointers from GetItem survive growth of the vector.
    FItems.push_back(std::make_unique<TsCellFormat>(AItem));
    return Count() - 1;
}

TsCellFormat* TsCellFormatList::GetItem(int32_t AIndex) const {
    // The index is signed, so the -1 of a failed search is rejected here too.
    if (AIndex < 0 || AIndex >= Count())
        throw ESpreadsheetError("List index (" + std::to_string(AIndex) + ") out of bounds");
    return FItems[static_cast<size_t>(AIndex)].get();
}

int32_t TsCellFormatList::FindIndexOfItem(const TsCellFormat& AItem) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (SameCellFormat(AItem, *FItems[static_cast<size_t>(I)]))
            return I;
    return -1;
}

int32_t TsCellFormatList::FindIndexOfID(int32_t AID) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (FItems[static_cast<size_t>(I)]->ID == AID)
            return I;
    return -1;
}

void TsCellFormatList::Delete(int32_t AIndex) {
    GetItem(AIndex); // index check
    // Later formats move down by one, so an index 5 held elsewhere means 4 after deleting 2.
    FItems.erase(FItems.begin() + AIndex);
}

int32_t FindFontInList(const std::vector<std::unique_ptr<TsFont>>& AFontList,
                       const std::string& AFontName, float ASize, TsFontStyles AStyle,
                       TsColor AColor, TsFontPosition APos) {
    // Scans in list order, so the lowest index wins when several fonts match.
    for (size_t I = 0; I < AFontList.size(); ++I)
        if (FontMatches(AFontList[I].get(), AFontName, ASize, AStyle, AColor, APos))
            return static_cast<int32_t>(I);
    return -1;
}
