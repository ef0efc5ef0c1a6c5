// The sheet bookkeeping of a workbook file as the spreadsheet source reads it.
#include "files/UExcelObject.h"

#include "platform/base/Error.h"
#include "support/UTextList.h"

// Keeps the sheet names of a loaded workbook together with the row count and first row of each
// sheet and the sum of the row counts. OpenFile drops the old state, loads the workbook and lets
// RefreshSheetInfo fill the two maps, which are keyed by sheet name. The getters then answer from
// those maps, either for a given index or for the current one in FSheetIndex, and throw when the
// index is outside the list.
static std::string AsciiUpper(std::string Text) {
    for (char& Ch : Text)
        if (Ch >= 'a' && Ch <= 'z')
            Ch = static_cast<char>(Ch - 'a' + 'A');
    return Text;
}

static bool EndsWith(const std::string& Text, const std::string& Tail) {
    // The length test comes first because the subtraction is unsigned: for "A" and "DATE", 1 - 4
    // would wrap to a huge position.
    return Text.size() >= Tail.size() &&
           Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

void TExcelObject::OpenFile(const std::string& FileName) {
    // The old lists go before the load, so a load that throws leaves no sheets of the previous
    // file behind.
    FRowCounts.clear();
    FFirstRows.clear();
    FSheetNames.clear();
    FTotalRowCount = 0;
    FFileName = FileName;
    LoadWorkbook();
    RefreshSheetInfo();
}

void TExcelObject::RefreshSheetInfo() {
    ReadSheetNames();
    // This hook runs before the counts and first rows are taken, because both maps are keyed by
    // the names as they stand after it.
    AfterReadSheetNames();
    for (int32_t Index = 0; Index < static_cast<int32_t>(FSheetNames.size()); ++Index)
        FRowCounts[FSheetNames[Index]] = GetSheetRowCount(Index);
    for (int32_t Index = 0; Index < static_cast<int32_t>(FSheetNames.size()); ++Index)
        FFirstRows[FSheetNames[Index]] = GetSheetFirstRow(Index);
    FTotalRowCount = 0;
    // Header rows are included: sheets of 4 and 6 rows give 10.
    for (const std::string& Name : FSheetNames)
        FTotalRowCount += FRowCounts[Name];
}

std::string TExcelObject::GetSheetName() const {
    if (FSheetIndex < 0 || FSheetIndex >= static_cast<int32_t>(FSheetNames.size())) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(FSheetIndex) + ")");
    return FSheetNames[static_cast<size_t>(FSheetIndex)];
}

int32_t TExcelObject::IndexOfSheet(const std::string& Name) const {
    for (size_t Index = 0; Index < FSheetNames.size(); ++Index)
        if (SameTextIgnoringCase(FSheetNames[Index], Name))
            return static_cast<int32_t>(Index);
    return -1;
}

int32_t TExcelObject::GetRowCountAt(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FSheetNames.size())) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    const auto Found = FRowCounts.find(FSheetNames[static_cast<size_t>(Index)]);
    // A name without an entry is an error here, not a count of zero.
    if (Found == FRowCounts.end()) [[unlikely]]
        throw EKestrova("Sheet \"" + FSheetNames[static_cast<size_t>(Index)] +
                        "\" is not in the workbook " + FFileName);
    return Found->second;
}

const std::vector<std::string>& TExcelObject::GetFirstRowAt(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FSheetNames.size())) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    const auto Found = FFirstRows.find(FSheetNames[static_cast<size_t>(Index)]);
    if (Found == FFirstRows.end()) [[unlikely]]
        throw EKestrova("Sheet \"" + FSheetNames[static_cast<size_t>(Index)] +
                        "\" is not in the workbook " + FFileName);
    return Found->second;
}

const std::vector<std::string>& TExcelObject::GetFirstRow() const {
    return GetFirstRowAt(FSheetIndex);
}

int32_t TExcelObject::GetRowCount() const {
    return GetRowCountAt(FSheetIndex);
}

bool TExcelObject::GuessHasHeader() const {
    for (const std::string& Text : GetFirstRow()) {
        // The test ignores ASCII case and looks at endings: "order_id" becomes "ORDER_ID" and
        // matches "ID". One matching cell is enough, and an empty first row gives false.
        const std::string Upper = AsciiUpper(Text);
        if (EndsWith(Upper, "ID") || EndsWith(Upper, "NAME") || EndsWith(Upper, "DATE"))
            return true;
    }
    return false;
}
