// Binds the columns of each item of a many-to-one run to the columns of the one destination.
#include "core/records/UNTo1DestColumnsAdapter.h"

#include "support/UTextCaseInternal.h"

#include "support/ULog.h"
#include "support/ULogger.h"

// Works out which destination column receives each column of the current item. Init fixes the
// destination names and ties the first item's lower-cased names to them; Map then looks up each
// current name there and writes the destination position into ColumnIndexes. Init has to run
// before Map, as an empty name map turns every column into "-1".
static std::string ColumnListText(const std::vector<std::string>& Names) {
    std::string Text;
    for (const auto& Name : Names)
        Text += Name + "\r\n";
    return Text;
}

void TNTo1DestColumnsAdapter::Init(const std::vector<std::string>& OriginNames,
                                   const std::vector<std::string>& NewNames) {
    OriginColumnNames.Assign(OriginNames);
    FNameMap.clear();
    // Names that differ only in letter case share one key and the later one wins: {"Id", "ID"}
    // over {"a", "b"} leaves "id" bound to "b".
    for (size_t Index = 0; Index < NewNames.size() && Index < OriginNames.size(); ++Index)
        FNameMap[AsciiLower(NewNames[Index])] = OriginNames[Index];
}

std::string TNTo1DestColumnsAdapter::MappedName(const std::string& SourceName) const {
    const auto Found = FNameMap.find(AsciiLower(SourceName));
    return Found == FNameMap.end() ? std::string() : Found->second;
}

void TNTo1DestColumnsAdapter::Map() {
    if (!ColumnIndexes || !NewColumnNames)
        return;
    TLogger& Logger = TLog::GetLogger();
    Logger.Debug("OriginColumnNames Count: " + std::to_string(OriginColumnNames.Count()));
    Logger.Debug("NewColumnNames Count: " + std::to_string(NewColumnNames->size()));
    Logger.Debug("OriginColumnNames: " + OriginColumnNames.Text());
    Logger.Debug("NewColumnNames: " + ColumnListText(*NewColumnNames));

    ColumnIndexes->clear();
    for (const auto& Name : *NewColumnNames) {
        // With destination {"A", "B"} bound to {"x", "y"}, an item with {"Y", "z"} yields {"1",
        // "-1"}.
        const auto Found = FNameMap.find(AsciiLower(Name));
        const int64_t Index =
            Found == FNameMap.end() ? -1 : OriginColumnNames.IndexOf(Found->second);
        ColumnIndexes->push_back(std::to_string(Index));
    }
}
