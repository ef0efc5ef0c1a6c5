// The sheet bookkeeping of a workbook file as the spreadsheet source reads it.
#include "files/sheet/UExcelObject.h"

#include "platform/base/Error.h"
#include "support/UTextList.h"

// Answers questions about a workbook's sheets from two maps keyed by 0-based sheet index, one of
// row counts and one of first rows. OpenFile empties them, has the derived class load the
// workbook, then lists the sheet names. The per-index getters check the index against those names,
// look in the map, and on a miss ask the derived class and store the answer. The current-sheet
// getters pass FSheetIndex to them.
static std::string ExcelAsciiUpper(std::string Text) {
    for (char& Ch : Text)
        if (Ch >= 'a' && Ch <= 'z')
            Ch = static_cast<char>(Ch - 'a' + 'A');
    return Text;
}

static bool EndsWith(const std::string& Text, const std::string& Tail) {
    // The size test must come first, as the unsigned subtraction would wrap for a short text. For
    // "ORDERID" and "ID" the comparison starts at 7 - 2 = 5.
    return Text.size() >= Tail.size() &&
           Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

void TExcelObject::OpenFile(const std::string& FileName) {
    FRowCounts.clear();
    FFirstRows.clear();
    FSheetNames.clear();
    FFileName = FileName;
    LoadWorkbook();
    RefreshSheetInfo();
}

void TExcelObject::RefreshSheetInfo() {
    // Both maps go by sheet index, so entries kept from an earlier list could describe another
    // sheet.
    FRowCounts.clear();
    FFirstRows.clear();
    ReadSheetNames();
    AfterReadSheetNames();
}

int32_t TExcelObject::GetTotalRowCount() const {
    int32_t Total = 0;
    for (int32_t Index = 0; Index < static_cast<int32_t>(FSheetNames.size()); ++Index)
        Total += GetRowCountAt(Index);
    return Total;
}

std::string TExcelObject::GetSheetName() const {
    // The index can be out of range here, since it outlives a reopen and SetSheetIndex does not
    // check it.
    if (FSheetIndex < 0 || FSheetIndex >= static_cast<int32_t>(FSheetNames.size())) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(FSheetIndex) + ")");
    return FSheetNames[static_cast<size_t>(FSheetIndex)];
}

int32_t TExcelObject::IndexOfSheet(const std::string& Name) const {
    // When names differ only in case, the first in workbook order wins.
    for (size_t Index = 0; Index < FSheetNames.size(); ++Index)
        if (SameTextIgnoringCase(FSheetNames[Index], Name))
            return static_cast<int32_t>(Index);
    return -1;
}

int32_t TExcelObject::GetRowCountAt(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FSheetNames.size())) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    if (const auto Found = FRowCounts.find(Index); Found != FRowCounts.end())
        return Found->second;
    // Gathered on first use: the model answers from memory, a streamed sheet reads itself once.
    const int32_t Count = const_cast<TExcelObject*>(this)->GetSheetRowCount(Index);
    // Stored only once the count is returned: if gathering throws, the next call tries again.
    FRowCounts[Index] = Count;
    return Count;
}

const std::vector<std::string>& TExcelObject::GetFirstRowAt(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FSheetNames.size())) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    if (const auto Found = FFirstRows.find(Index); Found != FFirstRows.end())
        return Found->second;
    std::vector<std::string> Row = const_cast<TExcelObject*>(this)->GetSheetFirstRow(Index);
    // Map entries stay in place as others are added, so the returned reference holds until the
    // maps are cleared.
    return FFirstRows.emplace(Index, std::move(Row)).first->second;
}

const std::vector<std::string>& TExcelObject::GetFirstRow() const {
    return GetFirstRowAt(FSheetIndex);
}

int32_t TExcelObject::GetRowCount() const {
    return GetRowCountAt(FSheetIndex);
}

bool TExcelObject::GuessHasHeader() const {
    for (const std::string& Text : GetFirstRow()) {
        const std::string Upper = ExcelAsciiUpper(Text);
        // Only the ending counts: "Order_Id" matches, "Id no" does not.
        if (EndsWith(Upper, "ID") || EndsWith(Upper, "NAME") || EndsWith(Upper, "DATE"))
            return true;
    }
    return false;
}
