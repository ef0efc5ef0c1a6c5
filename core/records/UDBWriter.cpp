// The base of the database record destination: one table of one database side.
#include "core/records/UDBWriter.h"

#include "core/records/URecordInterfacesInternal.h"
#include "core/records/URecordList.h"

#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"

#include <algorithm>

// The builder is made with the writer, before a table structure is known, so StartNextSource,
// SetTableStruct and RefusedRowNames can use it without a null test.
TDBWriter::TDBWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}

TDBWriter::~TDBWriter() = default;

void TDBWriter::StartNextSource() {
    FSqlCreator->ResetNumberFormats();
}

// Callers get a reference even without a structure, so the empty list is static: a local one would
// be gone on return.
const std::vector<std::string>& TDBWriter::GetColumnNames() {
    static const std::vector<std::string> NoNames;
    return FTableStruct ? FTableStruct->FSelectedFieldNames.Strings() : NoNames;
}

// With a map the count is that of the source's columns, skipped ones included: a map of "2", "-1",
// "0" gives 3 however many fields the table has selected.
int TDBWriter::GetColumnCount() {
    if (!FColumnMap.empty())
        return static_cast<int>(FColumnMap.size());
    return static_cast<int>(GetColumnNames().size());
}

// An empty result means that the structure has no limits at all; otherwise there is one entry per
// column, -1 where no limit applies. With a limit of 3 and the null text "none" (4 characters) the
// entry is -1; with a limit of 10 it stays 10.
std::vector<int64_t> TDBWriter::GetColumnCharLimits() {
    std::vector<int64_t> Limits;
    if (!FTableStruct || FTableStruct->FFieldCharLimits.Count() == 0)
        return Limits;
    const int Count = GetColumnCount();
    for (int Index = 0; Index < Count; ++Index) {
        int64_t Limit = -1;
        if (const std::string* Name = TargetName(Index)) {
            const std::string Text = FTableStruct->FFieldCharLimits.Value(*Name);
            if (!Text.empty())
                Limit = TextToInteger(Text);
            // A column's null text is stored as NULL whatever its length: the source must not
            // refuse it as too long first ("null" and "(null)" the source knows itself). Other
            // values past the column's length are then refused by the server, naming the column
            // and its true length: a limit raised to the null text's would name that instead.
            if (Limit >= 0 && FTableStruct->FNullTexts.IndexOfName(*Name) >= 0 &&
                static_cast<int64_t>(Utf8CharCount(FTableStruct->FNullTexts.Value(*Name))) > Limit)
                Limit = -1;
        }
        Limits.push_back(Limit);
    }
    return Limits;
}

// Unlike TargetOf, this gives nullptr instead of raising when the position lies outside the names.
// Index itself is not checked against the map, so callers must keep it from 0 to below
// GetColumnCount, as the loops here do. The pointer leads into the name list and is good only
// while that list is unchanged.
const std::string* TDBWriter::TargetName(int Index) {
    const std::vector<std::string>& Names = GetColumnNames();
    int64_t Target = Index;
    if (!FColumnMap.empty())
        Target = TextToInteger(FColumnMap[static_cast<size_t>(Index)]);
    return Target >= 0 && static_cast<size_t>(Target) < Names.size()
               ? &Names[static_cast<size_t>(Target)]
               : nullptr;
}

std::string TDBWriter::RefusedRowNames(const std::vector<std::string>& Values,
                                       const std::string& Reason) {
    // The server's date refusals (ORA-018xx) and overflows name neither the column nor the value.
    // A refusal that names its column itself (an interval past the column's leading digits) needs
    // no more.
    const bool Date =
        Reason.find("ORA-018") != std::string::npos && Reason.find("(column ") == std::string::npos;
    // An empty result means that there is nothing to add to the server's message. "ORA-01843"
    // contains "ORA-018" and takes the date path; when a reason holds both kinds of code, the date
    // path wins.
    if ((!Date && Reason.find("ORA-01426") == std::string::npos) || !FSqlCreator->GetTableStruct())
        return {};
    if (Date)
        return FSqlCreator->DateRefusalText(Values);
    return FSqlCreator->NumberRefusalText(Values);
}

std::vector<bool> TDBWriter::GetShownTextColumns() {
    std::vector<bool> Shown;
    if (!FTableStruct)
        return Shown;
    const int Count = GetColumnCount();
    for (int Index = 0; Index < Count; ++Index) {
        bool Asks = false;
        if (const std::string* Target = TargetName(Index)) {
            const std::string& Name = *Target;
            Asks = IsShownTextFormat(FTableStruct->FDateFormats.Value(Name));
            TFieldType Type = TFieldType::ftUnknown;
            // The type test runs only for columns that ask for the format, and a column with no
            // recorded type is let through, since there is nothing to refuse it by.
            if (Asks && FTableStruct->FFieldTypes.TryGetValue(Name, Type) &&
                !IsStringFieldType(Type) && !IsTextLobFieldType(Type)) {
                const std::string DBType = FTableStruct->FFieldDBTypes.Value(Name);
                throw EKestrova("The column " + Name + " of " + FTableStruct->FTableName +
                                " has the format \"" + ShownTextFormat +
                                "\", which only a text column takes" +
                                (DBType.empty() ? "." : "; it is " + DBType + "."));
            }
        }
        Shown.push_back(Asks);
    }
    return Shown;
}

// Call this before a row's values are set: it gives FRowValues the size that TargetOf checks
// positions against, so on a fresh writer SetValue would raise for a written column.
void TDBWriter::ClearValues() {
    const size_t Count = GetColumnNames().size();
    // Emptying each value keeps its storage for the next row.
    FRowValues.resize(Count);
    for (auto& Value : FRowValues)
        Value.clear();
    // The kinds are wiped only after a row that marked a cell, which spares rows of plain text the
    // extra pass. Without the wipe, a mark would carry over to the next row's value.
    if (FHasNumberCells) {
        FNumberCells.assign(Count, 0);
        FHasNumberCells = false;
    }
}

// With the map "2", "-1" and a row of three values, Index 0 gives 2, Index 1 gives -1 and Index 2
// raises, being past the map. Only a map entry can give -1: without a map a negative Index raises,
// as does an entry of "-2".
int64_t TDBWriter::TargetOf(int Index) const {
    int64_t Target = Index;
    if (!FColumnMap.empty()) {
        if (Index < 0 || static_cast<size_t>(Index) >= FColumnMap.size()) [[unlikely]]
            throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
        Target = TextToInteger(FColumnMap[static_cast<size_t>(Index)]);
        if (Target == -1)
            return -1;
    }
    if (Target < 0 || static_cast<size_t>(Target) >= FRowValues.size()) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Target) + ")");
    return Target;
}

void TDBWriter::SetValue(int Index, const std::string& Value) {
    if (const int64_t Target = TargetOf(Index); Target >= 0)
        FRowValues[static_cast<size_t>(Target)] = Value;
}

void TDBWriter::SetValueView(int Index, std::string_view Value) {
    // Straight into the row: a string made of the view first would hold a huge value twice.
    if (const int64_t Target = TargetOf(Index); Target >= 0)
        FRowValues[static_cast<size_t>(Target)].assign(Value);
}

void TDBWriter::MarkNumberCell(int Index, bool SerialDay) {
    MarkCellKind(Index, SerialDay ? 2 : 1);
}

void TDBWriter::MarkDateCell(int Index) {
    MarkCellKind(Index, 3);
}

void TDBWriter::MarkNull(int Index) {
    MarkCellKind(Index, SourceNullCell);
}

// FNumberCells may be shorter than the row until the first mark, which fills it up with 0 (text).
// A later mark on the same value replaces the earlier one, while SetValue leaves the mark alone.
void TDBWriter::MarkCellKind(int Index, char Kind) {
    if (const int64_t Target = TargetOf(Index); Target >= 0) {
        if (FNumberCells.size() < FRowValues.size())
            FNumberCells.resize(FRowValues.size(), 0);
        FNumberCells[static_cast<size_t>(Target)] = Kind;
        FHasNumberCells = true;
    }
}

bool TDBWriter::NeedInitBySourceTableStruct() {
    return false;
}

bool TDBWriter::NeedReadSourceSample() {
    return FTableStruct && FTableStruct->HasAutoDetectDateFormat();
}

void TDBWriter::ReadSourceSample(const TSampleRows& SampleRows) {
    if (FTableStruct)
        FTableStruct->ReadSourceSample(SampleRows);
}

// The flags are kept in the table structure, not here, so SetTableStruct must come first: without
// a structure they are dropped silently.
void TDBWriter::SetSampleNumberColumns(const std::vector<bool>& Columns) {
    if (FTableStruct)
        FTableStruct->FSampleNumberColumns = Columns;
}

std::vector<int64_t> TDBWriter::GetDetectedColumns() {
    if (!FTableStruct)
        return {};
    return FTableStruct->AutoDetectColumnIndexes();
}

void TDBWriter::SetColumnValues(std::vector<TColumnValues> Columns) {
    if (FTableStruct)
        FTableStruct->FColumnValues = std::move(Columns);
}

// Both pointers must change together: RefusedRowNames asks the builder for its structure, while
// the other methods here test FTableStruct. The structure must outlive its use by this writer.
void TDBWriter::SetTableStruct(TTableStruct* TableStruct) {
    FTableStruct = TableStruct;
    FSqlCreator->SetTableStruct(TableStruct);
}

std::string TDBWriter::GetWriteMode() const {
    return FTableStruct ? FTableStruct->FWriteMode : std::string();
}

// Separators go between values, empty ones included, so three values always give two separators.
// Values are not escaped, so the text cannot be split back reliably when a value contains the
// separator itself.
std::string TDBWriter::GetRowValuesText() const {
    std::string Text;
    for (size_t Pos = 0; Pos < FRowValues.size(); ++Pos) {
        if (Pos > 0)
            Text.append(RecordValueSeparator);
        Text.append(FRowValues[Pos]);
    }
    return Text;
}
