// The column map of a source whose columns changed apart from its map, made again.
#include "core/options/sets/UColumnMapRebuild.h"

#include "core/options/dest/UDestOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/records/URecordInterfacesInternal.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "support/UTextList.h"

#include <cstdint>
#include <optional>

namespace {

/// The names joined by ", ", cut after a few hundred characters.
std::string ColumnMapNameList(const std::vector<std::string>& Names) {
    constexpr size_t Longest = 200;
    std::string Text;
    for (const std::string& Name : Names) {
        if (!Text.empty())
            Text += ", ";
        Text += Name;
        if (Text.size() > Longest)
            return Text.substr(0, Utf8CutLength(Text, Longest)) + "...";
    }
    return Text;
}

/// The source columns the stored map was made for, in map order (an entry may be empty where
/// the map names none), when they are not the columns the source now gives; nothing when the map
/// fits them.
std::optional<std::vector<std::string>> StaleMapColumns(const TSourceOptions& Source,
                                                        const TDestOptions& Dest) {
    const std::vector<std::string>& Numbers = Source.Columns;
    const std::vector<std::string>& Names = Source.SelectedColumnNames;
    const auto Count = static_cast<int64_t>(Source.ColumnNames.size());
    if (!Numbers.empty()) {
        bool Stale = false;
        for (size_t Position = 0; Position < Numbers.size() && !Stale; ++Position) {
            int64_t Index = 0;
            try {
                Index = TextToInteger(Numbers[Position]);
            } catch (const EKestrova&) {
                // A number that is none is refused as the session is read.
                return std::nullopt;
            }
            Stale = Index >= Count || (Index >= 0 && Position < Names.size() &&
                                       !Source.NamesColumn(Names[Position], Index));
        }
        if (!Stale)
            return std::nullopt;
        std::vector<std::string> Former = Names;
        Former.resize(Numbers.size());
        return Former;
    }
    if (!Names.empty()) {
        for (const std::string& Name : Names)
            if (Source.IndexOfColumnName(TrimControls(Name)) < 0)
                return Names;
        return std::nullopt;
    }
    // No column is selected: the fields name the source's columns by their places, which a list
    // of another count cannot.
    if (Dest.GetFieldCount() == 0 || Dest.GetFieldCount() == Count)
        return std::nullopt;
    return Dest.GetFieldNames().Strings();
}

} // namespace

TColumnMapRebuild RebuildStaleColumnMap(TSourceOptions& Source, TDestOptions& Dest) {
    TColumnMapRebuild Result;
    // A count of numbers and names that differ is a hand edit the session refuses by itself.
    if (!Source.RebuildsStaleSelection() || Source.ColumnNames.empty() ||
        !Source.StoredSelectionProblem().empty())
        return Result;
    std::optional<std::vector<std::string>> Found = StaleMapColumns(Source, Dest);
    if (!Found)
        return Result;
    std::vector<std::string> Former = std::move(*Found);
    // A place the stored names leave empty is known by the field written there.
    for (size_t Position = 0; Position < Former.size(); ++Position)
        if (TrimControls(Former[Position]).empty() &&
            Position < static_cast<size_t>(Dest.GetFieldCount()))
            Former[Position] = Dest.GetFieldName(static_cast<int>(Position));

    const std::vector<std::string>& Columns = Source.ColumnNames;
    std::vector<TDestItemInfo> Fields(Columns.size());
    std::vector<bool> Taken(Former.size(), false);
    Result.Kept.assign(Columns.size(), false);
    std::vector<std::string> KeptNames;
    for (size_t Column = 0; Column < Columns.size(); ++Column) {
        TDestItemInfo& Field = Fields[Column];
        Field.FieldName = Columns[Column];
        const std::string Name = TrimControls(Columns[Column]);
        for (size_t Position = 0; Position < Former.size(); ++Position) {
            if (Taken[Position] || Name.empty() ||
                !SameTextIgnoringCase(TrimControls(Former[Position]), Name))
                continue;
            Taken[Position] = true;
            if (Position < static_cast<size_t>(Dest.GetFieldCount())) {
                const int Index = static_cast<int>(Position);
                Field.FieldName = Dest.GetFieldName(Index);
                Field.DateFormat = Dest.GetFieldFormat(Index);
                Field.NullIf = Dest.GetFieldNullIf(Index);
                Field.IsNumeric = Dest.IsFieldMarked(Index);
                Result.Kept[Column] = true;
                KeptNames.push_back(Columns[Column]);
            }
            break;
        }
    }
    // A kept field's name that another column has as its own would write two columns of one
    // name: the kept one goes back to its column's name.
    for (size_t Column = 0; Column < Fields.size(); ++Column) {
        if (!Result.Kept[Column] || Fields[Column].FieldName.empty())
            continue;
        for (size_t Other = 0; Other < Fields.size(); ++Other)
            if (Other != Column && SameTextIgnoringCase(TrimControls(Fields[Other].FieldName),
                                                        TrimControls(Fields[Column].FieldName))) {
                Fields[Column].FieldName = Columns[Column];
                break;
            }
    }

    Source.ClearSelectedColumns();
    for (size_t Column = 0; Column < Columns.size(); ++Column)
        Source.AddSelectedColumn(static_cast<int>(Column), Columns[Column]);
    Dest.ClearFields();
    for (const TDestItemInfo& Field : Fields)
        Dest.AddLoadedField(Field);
    Result.Rebuilt = true;
    Result.Message =
        "The columns of the source " + Source.GetSourceName() + " (" + ColumnMapNameList(Columns) +
        ") are not those its column map was made for (" + ColumnMapNameList(Former) +
        "): the map is made again for them as a new task makes it, and " +
        (KeptNames.empty() ? std::string("no column keeps a setting of the old map")
                           : "only the columns of the same name keep their settings (" +
                                 ColumnMapNameList(KeptNames) + ")") +
        ".";
    return Result;
}
