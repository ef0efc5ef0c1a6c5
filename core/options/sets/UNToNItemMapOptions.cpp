// The item map of a many-to-many task: pairs of a source item and its own destination.
#include "core/options/sets/UNToNItemMapOptions.h"

#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/UItemMapDestColumnOptions.h"
#include "core/options/sets/UItemMapItem.h"
#include "core/options/sets/UItemMapSourceColumnOptions.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/USourceSetChoiceOptions.h"
#include "platform/base/Error.h"
#include "support/UTextList.h"
#include "platform/base/ProgramFault.h"

// Pairs each source item with a destination name and, for one run index at a time, points the
// source set and then the destination set at that pair. The pair list is shared: both column
// options work on it through a pointer. A run index counts selected pairs only, while a position
// counts all of them; GetOriginIndex turns the first into the second. Both sets have to be given
// before SelectItem.
TNToNItemMapOptions::TNToNItemMapOptions(
    std::unique_ptr<TItemMapSourceColumnOptions> SourceColumnOptions,
    std::unique_ptr<TItemMapDestColumnOptions> DestColumnOptions)
    : FSourceColumnOptions(std::move(SourceColumnOptions)),
      FDestColumnOptions(std::move(DestColumnOptions)) {
    FSourceColumnOptions->Items = &Items;
    FDestColumnOptions->Items = &Items;
}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

void TNToNItemMapOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    FSourceColumnOptions->SaveToFile(FileName, SectionName);
    FDestColumnOptions->SaveToFile(FileName, SectionName);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    // The list takes the source set's items before the column options read their keys, so the
    // source set has to be given and loaded first.
    if (FNItemSourceSetOptions)
        FSourceColumnOptions->SetItems(FNItemSourceSetOptions->GetItems());
    else
        Items.clear();
    FSourceColumnOptions->LoadFromFile(FileName, SectionName);
    FDestColumnOptions->LoadFromFile(FileName, SectionName);
}

bool TNToNItemMapOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TNToNItemMapOptions&>(Other);
    // Equal sizes keep the index into the other list in range. Order counts: the same pairs in
    // another order are not the same.
    if (Items.size() != O.Items.size())
        return false;
    for (size_t Position = 0; Position < Items.size(); ++Position)
        if (!Items[Position]->SameAs(*O.Items[Position]))
            return false;
    return FDestColumnOptions->SameAs(*O.FDestColumnOptions);
}

void TNToNItemMapOptions::SetSourceSetOptions(TSourceSetOptions* SourceSetOptions) {
    TItemMapOptions::SetSourceSetOptions(SourceSetOptions);
    // Null for a set of another class; LoadFromFile then empties the list and SelectItem raises.
    FNItemSourceSetOptions = dynamic_cast<TNItemSourceSetOptions*>(SourceSetOptions);
    FDestColumnOptions->SourceSetOptions = SourceSetOptions;
}

void TNToNItemMapOptions::SetDestSetOptions(TDestSetOptions* DestSetOptions) {
    TItemMapOptions::SetDestSetOptions(DestSetOptions);
    FDestColumnOptions->DestSetOptions = DestSetOptions;
}

int32_t TNToNItemMapOptions::GetItemCount() const {
    int32_t Count = 0;
    for (const auto& Item : Items)
        if (Item->Selected)
            ++Count;
    return Count;
}

int32_t TNToNItemMapOptions::GetOriginIndex(int32_t Index) const {
    int32_t Selected = 0;
    for (size_t Position = 0; Position < Items.size(); ++Position) {
        if (!Items[Position]->Selected)
            continue;
        // With pairs selected, unselected, selected, Index 1 passes position 0 (count 1), skips 1
        // and returns 2 (count 2). A negative or too large Index matches no count and raises.
        if (++Selected == Index + 1)
            return static_cast<int32_t>(Position);
    }
    throw EKestrova("TNToNItemMapOptions.GetOriginIndex(" + std::to_string(Index) + ")");
}

void TNToNItemMapOptions::SelectItem(int32_t Index) {
    if (!FNItemSourceSetOptions || !FDestSetOptions)
        throw EProgramFault(
            "TNToNItemMapOptions.SelectItem: the source set is no many-item set, or "
            "the destination set is not given.");
    const int32_t Origin = GetOriginIndex(Index);
    TItemMapItem& Pair = *Items[static_cast<size_t>(Origin)];
    const std::string SourceName = Pair.SourceName;
    std::string DestName = FDestColumnOptions->GetDestItemName(Origin);

    const int32_t SourceIndex = FNItemSourceSetOptions->IndexOfItem(SourceName);
    if (SourceIndex < 0)
        throw EKestrova(SourceName + " not exist.");
    // Comes before the destination's part, since DataSetName below is read from the source
    // options, which describe the item selected last.
    FNItemSourceSetOptions->SelectItem(SourceIndex);

    // The placeholder gives way to the item's caption, which is then resolved like a name that was
    // given.
    if (SameTextIgnoringCase(DestName, ToBeCreatedItemName))
        DestName = FNItemSourceSetOptions->GetItemCaption(SourceName);
    try {
        DestName = FDestColumnOptions->ResolveDestItemName(DestName);
    } catch (const std::exception& Error) {
        // The unresolved name still names a destination; the run goes on with it.
        TLog::GetLogger().Error(Error.what());
    }
    // The pair keeps the name this run uses, so the placeholder is gone from it afterwards.
    Pair.DestName = DestName;

    TReferableItems Names;
    Names.DestItemName = DestName;
    Names.SourceItemName = FNItemSourceSetOptions->GetSourceOptions().DataSetName;
    // Judged by run index, not position: when the first pairs are unselected, the first selected
    // one still starts the run.
    Names.FirstOfRun = Index == 0;
    FDestSetOptions->SelectItem(Names);
    FDestColumnOptions->SyncDestFields(SourceName);
}

std::string TNToNItemMapOptions::GetRunItemName(int32_t Index) const {
    int32_t Selected = 0;
    // The count moves on only at selected pairs, because && stops at an unselected one. An Index
    // out of range gives an empty name, where GetOriginIndex raises.
    for (const auto& Item : Items)
        if (Item->Selected && Selected++ == Index)
            return Item->SourceName;
    return "";
}

void TNToNItemMapOptions::AfterConvertItem(int32_t Index) {
    FDestColumnOptions->AfterConvertItem(Index);
}

void TNToNItemMapOptions::FillSelectedItems(std::vector<std::string>& List) const {
    // Old entries are dropped; the new ones stand in run order, so entry 0 is the item of run
    // index 0.
    List.clear();
    for (const auto& Item : Items)
        if (Item->Selected)
            List.push_back(Item->SourceName);
}

std::string TNToNItemMapOptions::GetItemSourceName(int32_t Position) const {
    // Position counts unselected pairs too, unlike the Index of GetRunItemName.
    if (Position < 0 || static_cast<size_t>(Position) >= Items.size())
        RaiseItemIndexError(Position);
    return Items[static_cast<size_t>(Position)]->SourceName;
}
