// Sorted stores of everything a sheet addresses by row and column (cells, comments, hyperlinks,
// merged ranges, formulas), the enumerators that walk rectangles of them, the workbook's list of
// distinct cell formats and the font search.
#pragma once

#include "spreadsheet/model/NodePool.h"
#include "spreadsheet/model/SpreadsheetTypes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

/// Position of a record: row, then column.
struct TsRowColKey {
    uint32_t Row;
    uint32_t Col;
    auto operator<=>(const TsRowColKey&) const = default;
};

inline TsRowColKey RowColKeyOf(const TCell& R) {
    return {R.Row, R.Col};
}
inline TsRowColKey RowColKeyOf(const TsComment& R) {
    return {R.Row, R.Col};
}
inline TsRowColKey RowColKeyOf(const TsHyperlink& R) {
    return {R.Row, R.Col};
}
inline TsRowColKey RowColKeyOf(const TsFormula& R) {
    return {R.Row, R.Col};
}
inline TsRowColKey RowColKeyOf(const TsCellRange& R) {
    return {R.Row1, R.Col1};
}

inline void SetRowColKey(TCell& R, TsRowColKey K) {
    R.Row = K.Row, R.Col = K.Col;
}
inline void SetRowColKey(TsComment& R, TsRowColKey K) {
    R.Row = K.Row, R.Col = K.Col;
}
inline void SetRowColKey(TsHyperlink& R, TsRowColKey K) {
    R.Row = K.Row, R.Col = K.Col;
}
inline void SetRowColKey(TsFormula& R, TsRowColKey K) {
    R.Row = K.Row, R.Col = K.Col;
}
inline void SetRowColKey(TsCellRange& R, TsRowColKey K) {
    R.Row1 = K.Row, R.Col1 = K.Col;
}

/// Orders records by row, then column; also compares with a bare key.
struct TsRowColLess {
    using is_transparent = void;
    template <typename A, typename B> bool operator()(const A& X, const B& Y) const {
        return Key(X) < Key(Y);
    }

private:
    static TsRowColKey Key(const TsRowColKey& K) { return K; }
    template <typename R> static TsRowColKey Key(const R& Rec) { return RowColKeyOf(Rec); }
};

template <typename TRecord> class TsRowColEnumerator;

/// An ordered store of records keyed by (row, column), at most one record per position. Records
/// live in tree nodes: a record's address stays valid while other records are added, removed or
/// moved, and moving a record (deleting a row or column before it, exchanging) relinks its node
/// without copying the record. The nodes come from a pool of the store's own, freed with it.
template <typename TRecord> class TsRowColAVLTree {
public:
    using TTree = std::set<TRecord, TsRowColLess, TsNodePoolAllocator<TRecord>>;
    using TEnumerator = TsRowColEnumerator<TRecord>;

    TsRowColAVLTree() : FTree(TsNodePoolAllocator<TRecord>(&FPool)) {}
    virtual ~TsRowColAVLTree() = default;
    TsRowColAVLTree(const TsRowColAVLTree&) = delete;
    TsRowColAVLTree& operator=(const TsRowColAVLTree&) = delete;

    /// Adds an empty record at the position; the caller has made sure the position is free.
    TRecord* Add(uint32_t ARow, uint32_t ACol) {
        TRecord Rec = NewData();
        SetRowColKey(Rec, {ARow, ACol});
        auto [It, Inserted] = FTree.insert(std::move(Rec));
        return Mutable(*It);
    }
    /// The record at the position, added when missing (one descent either way); the flag tells
    /// whether it was added.
    std::pair<TRecord*, bool> FindOrAdd(uint32_t ARow, uint32_t ACol) {
        const TsRowColKey Key{ARow, ACol};
        // Readers add cells in reading order: a position past the last record goes at the end
        // without a search.
        if (!FTree.empty() && RowColKeyOf(*FTree.rbegin()) < Key) {
            TRecord Rec = NewData();
            SetRowColKey(Rec, Key);
            return {Mutable(*FTree.emplace_hint(FTree.end(), std::move(Rec))), true};
        }
        auto It = FTree.lower_bound(Key);
        if (It != FTree.end() && RowColKeyOf(*It) == Key)
            return {Mutable(*It), false};
        TRecord Rec = NewData();
        SetRowColKey(Rec, Key);
        return {Mutable(*FTree.emplace_hint(It, std::move(Rec))), true};
    }
    /// The record at the position, or nullptr.
    TRecord* Find(uint32_t ARow, uint32_t ACol) const {
        if (FTree.empty())
            return nullptr;
        auto It = FTree.find(TsRowColKey{ARow, ACol});
        return It == FTree.end() ? nullptr : Mutable(*It);
    }
    /// Removes the record at the position; nothing when there is none.
    void Delete(uint32_t ARow, uint32_t ACol) {
        auto It = FTree.find(TsRowColKey{ARow, ACol});
        if (It != FTree.end())
            FTree.erase(It);
    }
    void Clear() {
        FTree.clear();
        FPool.Release();
    }
    size_t Count() const { return FTree.size(); }
    /// Bytes held for the records' nodes, the free ones included.
    size_t ReservedBytes() const { return FPool.ReservedBytes(); }
    /// Around the adding of many records in one go (a file's cells): fresh memory for the next
    /// nodes is made ready on a thread of its own meanwhile. EndFill ends that; it is also ended
    /// with the store.
    void BeginFill() { FPool.StartPrefault(); }
    void EndFill() { FPool.StopPrefault(); }
    bool IsEmpty() const { return FTree.empty(); }
    /// Lowest and highest record, nullptr when empty.
    TRecord* GetFirst() const { return FTree.empty() ? nullptr : Mutable(*FTree.begin()); }
    TRecord* GetLast() const { return FTree.empty() ? nullptr : Mutable(*FTree.rbegin()); }

    /// Removes the records of one row (column) and moves the records behind it up (left) by one.
    virtual void DeleteRowOrCol(uint32_t AIndex, bool IsRow) {
        std::vector<typename TTree::node_type> Moved;
        for (auto It = FTree.begin(); It != FTree.end();) {
            const TsRowColKey K = RowColKeyOf(*It);
            const uint32_t Value = IsRow ? K.Row : K.Col;
            auto Next = std::next(It);
            if (Value == AIndex)
                FTree.erase(It);
            else if (Value > AIndex)
                Moved.push_back(FTree.extract(It));
            It = Next;
        }
        for (auto& Node : Moved) {
            TsRowColKey K = RowColKeyOf(Node.value());
            (IsRow ? K.Row : K.Col) -= 1;
            SetRowColKey(Node.value(), K);
            FTree.insert(std::move(Node));
        }
    }
    /// Exchanges the records of two positions; a record alone moves to the other position.
    virtual void Exchange(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2, uint32_t ACol2) {
        auto A = ExtractAt({ARow1, ACol1});
        auto B = ExtractAt({ARow2, ACol2});
        if (!A.empty()) {
            MoveRecord(A.value(), {ARow2, ACol2});
            FTree.insert(std::move(A));
        }
        if (!B.empty()) {
            MoveRecord(B.value(), {ARow1, ACol1});
            FTree.insert(std::move(B));
        }
    }

    /// Every record, forward.
    TEnumerator GetEnumerator() const { return TEnumerator(this, 0, 0, UINT32_MAX, UINT32_MAX); }
    /// The records inside the rectangle (corners in any order).
    TEnumerator GetRangeEnumerator(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2, uint32_t ACol2,
                                   bool AReverse = false) const {
        return TEnumerator(this, ARow1, ACol1, ARow2, ACol2, AReverse);
    }

    const TTree& Tree() const { return FTree; }

protected:
    /// A fresh record of the store (key set by the caller).
    virtual TRecord NewData() const { return TRecord(); }
    /// Gives a record its new position when it moves.
    virtual void MoveRecord(TRecord& ARecord, TsRowColKey ANewKey) const {
        SetRowColKey(ARecord, ANewKey);
    }
    typename TTree::node_type ExtractAt(TsRowColKey K) {
        auto It = FTree.find(K);
        return It == FTree.end() ? typename TTree::node_type() : FTree.extract(It);
    }
    // The key fields are never changed through this pointer; only nodes taken out of the tree
    // get new keys.
    static TRecord* Mutable(const TRecord& R) { return const_cast<TRecord*>(&R); }

    TsNodePool FPool; // before the tree: it goes after the tree's nodes
    TTree FTree;

    friend class TsRowColEnumerator<TRecord>;
};

/// Walks the records of a rectangle of a store in key order (or reverse). The store must keep
/// the current record while the walk goes on; other records may be added.
///
///   for (auto E = Cells.GetRangeEnumerator(0, 0, 9, 2); E.MoveNext();) use(E.GetCurrent());
template <typename TRecord> class TsRowColEnumerator {
public:
    using TTree = typename TsRowColAVLTree<TRecord>::TTree;

    TsRowColEnumerator(const TsRowColAVLTree<TRecord>* ATree, uint32_t ARow1, uint32_t ACol1,
                       uint32_t ARow2, uint32_t ACol2, bool AReverse = false)
        : FTree(&ATree->FTree), StartRow(std::min(ARow1, ARow2)), EndRow(std::max(ARow1, ARow2)),
          StartCol(std::min(ACol1, ACol2)), EndCol(std::max(ACol1, ACol2)), Reverse(AReverse) {}

    /// Steps to the next record in range; false at the end.
    bool MoveNext() {
        if (FDone)
            return false;
        if (!FStarted) {
            FStarted = true;
            if (!Reverse) {
                FCurrent = FTree->lower_bound(TsRowColKey{StartRow, StartCol});
            } else if (!LastAtOrBefore({EndRow, EndCol})) {
                return Finish();
            }
        } else if (!Reverse) {
            ++FCurrent;
        } else {
            if (FCurrent == FTree->begin())
                return Finish();
            --FCurrent;
        }
        return Reverse ? SettleBackward() : SettleForward();
    }
    /// The current record; nullptr before the first step and after the end.
    TRecord* GetCurrent() const {
        return (FStarted && !FDone) ? const_cast<TRecord*>(&*FCurrent) : nullptr;
    }

private:
    bool Finish() {
        FDone = true;
        return false;
    }
    // Positions FCurrent on the last record at or before the key; false when there is none.
    bool LastAtOrBefore(TsRowColKey K) {
        auto It = FTree->upper_bound(K);
        if (It == FTree->begin())
            return false;
        FCurrent = std::prev(It);
        return true;
    }
    // From FCurrent forward to the first record in range: leaving the columns re-enters the tree
    // at the next row's first column instead of stepping through the row.
    bool SettleForward() {
        for (;;) {
            if (FCurrent == FTree->end())
                return Finish();
            const TsRowColKey K = RowColKeyOf(*FCurrent);
            if (K.Row > EndRow)
                return Finish();
            if (K.Col < StartCol) {
                FCurrent = FTree->lower_bound(TsRowColKey{K.Row, StartCol});
            } else if (K.Col > EndCol) {
                if (K.Row >= EndRow)
                    return Finish();
                FCurrent = FTree->lower_bound(TsRowColKey{K.Row + 1, StartCol});
            } else {
                return true;
            }
        }
    }
    // The same backward; the walk ends at row 0 instead of wrapping to the last row.
    bool SettleBackward() {
        for (;;) {
            const TsRowColKey K = RowColKeyOf(*FCurrent);
            if (K.Row < StartRow)
                return Finish();
            if (K.Col > EndCol) {
                if (!LastAtOrBefore({K.Row, EndCol}))
                    return Finish();
            } else if (K.Col < StartCol) {
                if (K.Row == 0 || K.Row <= StartRow || !LastAtOrBefore({K.Row - 1, EndCol}))
                    return Finish();
            } else {
                return true;
            }
        }
    }

    const TTree* FTree;
    typename TTree::const_iterator FCurrent{};
    uint32_t StartRow, EndRow, StartCol, EndCol;
    bool Reverse;
    bool FStarted = false;
    bool FDone = false;
};

using TsCellEnumerator = TsRowColEnumerator<TCell>;
using TsCommentEnumerator = TsRowColEnumerator<TsComment>;
using TsHyperlinkEnumerator = TsRowColEnumerator<TsHyperlink>;
using TsCellRangeEnumerator = TsRowColEnumerator<TsCellRange>;
using TsFormulaEnumerator = TsRowColEnumerator<TsFormula>;

/// The cells of one sheet.
class TsCells : public TsRowColAVLTree<TCell> {
public:
    explicit TsCells(TsWorksheet* AWorksheet) : FWorksheet(AWorksheet) {}
    /// The sheet the cells belong to (a cell does not keep it itself).
    TsWorksheet* Worksheet() const { return FWorksheet; }
    TCell* AddCell(uint32_t ARow, uint32_t ACol) { return Add(ARow, ACol); }
    TCell* FindCell(uint32_t ARow, uint32_t ACol) const { return Find(ARow, ACol); }
    TsCellEnumerator GetRowEnumerator(uint32_t ARow, uint32_t AFirstCol = 0,
                                      uint32_t ALastCol = UINT32_MAX) const {
        return GetRangeEnumerator(ARow, AFirstCol, ARow, ALastCol);
    }
    TsCellEnumerator GetReverseRowEnumerator(uint32_t ARow, uint32_t AFirstCol = 0,
                                             uint32_t ALastCol = UINT32_MAX) const {
        return GetRangeEnumerator(ARow, AFirstCol, ARow, ALastCol, true);
    }
    TCell* GetFirstCell() const { return GetFirst(); }
    TCell* GetLastCell() const { return GetLast(); }
    /// First (last) cell of a row; nullptr for an empty row.
    TCell* GetFirstCellOfRow(uint32_t ARow) const;
    TCell* GetLastCellOfRow(uint32_t ARow) const;

protected:
    TCell NewData() const override;

private:
    TsWorksheet* FWorksheet;
};

class TsComments : public TsRowColAVLTree<TsComment> {
public:
    /// The comment at the position (added when missing) with the new text.
    TsComment* AddComment(uint32_t ARow, uint32_t ACol, const std::string& AText);
    void DeleteComment(uint32_t ARow, uint32_t ACol) { Delete(ARow, ACol); }
};

class TsHyperlinks : public TsRowColAVLTree<TsHyperlink> {
public:
    TsHyperlink* AddHyperlink(uint32_t ARow, uint32_t ACol, const std::string& ATarget,
                              const std::string& ATooltip = "");
    void DeleteHyperlink(uint32_t ARow, uint32_t ACol) { Delete(ARow, ACol); }
};

/// Merged ranges, keyed by their top-left corner.
class TsMergedCells : public TsRowColAVLTree<TsCellRange> {
public:
    /// The range at that top-left corner, added or resized to the new bottom-right corner.
    TsCellRange* AddRange(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2, uint32_t ACol2);
    void DeleteRange(uint32_t ARow, uint32_t ACol) { Delete(ARow, ACol); }
    /// The first range in corner order that contains the cell, nullptr when none does.
    TsCellRange* FindRangeWithCell(uint32_t ARow, uint32_t ACol) const;
    /// Ranges below (right of) the index move up (left); ranges across it lose one row
    /// (column); a one-row (one-column) range on it goes.
    void DeleteRowOrCol(uint32_t AIndex, bool IsRow) override;

protected:
    /// A moving range keeps its height and width.
    void MoveRecord(TsCellRange& ARange, TsRowColKey ANewKey) const override;
};

class TsFormulas : public TsRowColAVLTree<TsFormula> {
public:
    /// The formula at the position (added when missing) gets the text and the parsed expression,
    /// which it then owns (the previous one is freed); its state goes back to 0.
    TsFormula* AddFormula(uint32_t ARow, uint32_t ACol, const std::string& AText,
                          std::unique_ptr<TsExpressionParser> AParser = nullptr);
    void DeleteFormula(const TCell* ACell) {
        if (ACell != nullptr)
            Delete(ACell->Row, ACell->Col);
    }
    TsFormula* FindFormulaOfCell(const TCell* ACell) const {
        return ACell != nullptr ? Find(ACell->Row, ACell->Col) : nullptr;
    }
    TsFormula* FindFormula(uint32_t ARow, uint32_t ACol) const { return Find(ARow, ACol); }
};

/// The distinct cell formats of a workbook (or, with duplicates allowed, the formats of a file in
/// file order). Stored records keep their address until they are deleted.
class TsCellFormatList {
public:
    explicit TsCellFormatList(bool AAllowDuplicates) : FAllowDuplicates(AAllowDuplicates) {}

    /// Index of an equal format already held (without duplicates), else of an appended copy.
    int32_t Add(const TsCellFormat& AItem);
    /// The stored record; throws ESpreadsheetError for an index outside the list.
    TsCellFormat* GetItem(int32_t AIndex) const;
    /// Index of the first format equal under the workbook's rule, -1 when none.
    int32_t FindIndexOfItem(const TsCellFormat& AItem) const;
    int32_t FindIndexOfID(int32_t AID) const;
    void Delete(int32_t AIndex);
    void Clear() { FItems.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    bool AllowDuplicates() const { return FAllowDuplicates; }

private:
    bool FAllowDuplicates;
    std::vector<std::unique_ptr<TsCellFormat>> FItems;
};

/// True when the two formats are the same under the workbook's rule (name and ID never count;
/// other fields count only where the used-field set names them).
bool SameCellFormat(const TsCellFormat& AItem, const TsCellFormat& AOther);

/// Index of the first font matching under FontMatches, -1 when none.
int32_t FindFontInList(const std::vector<std::unique_ptr<TsFont>>& AFontList,
                       const std::string& AFontName, float ASize, TsFontStyles AStyle,
                       TsColor AColor, TsFontPosition APos);
