// The destination side of the item map of a task that writes one file per source item.
#include "core/options/sets/UFileItemMapDestColumnOptions.h"

#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/UItemMapItem.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/USourceSetChoiceOptions.h"
#include "platform/base/Error.h"

void TFileItemMapDestColumnOptions::SyncDestFields(const std::string& SourceItemName) {
    if (!SourceSetOptions || !DestSetOptions)
        throw EKestrova("TFileItemMapDestColumnOptions: the source and destination sets are not "
                        "given.");
    const TSourceOptions& Source = SourceSetOptions->GetSourceOptions();
    if (Source.MapColumns)
        return;
    TDestOptions& Dest = DestSetOptions->GetDestOptions();
    // The fields of the map the task was given, kept beyond the items that lack some of them:
    // the destination's list is rebuilt for each item, and a column the previous item did not
    // have would come back without its date format, null text or numeric mark.
    const TTextList& Names = Dest.GetFieldNames();
    for (const auto& Name : Names) {
        FSharedDateFormats.SetValue(Name, Dest.GetDateFormats().Value(Name));
        FSharedNullTexts.SetValue(Name, Dest.GetNullTexts().Value(Name));
        const int64_t Marked = FSharedNumericNames.IndexOf(Name);
        if (Dest.GetNumericFieldNames().Contains(Name) && Marked < 0)
            FSharedNumericNames.Add(Name);
        else if (!Dest.GetNumericFieldNames().Contains(Name) && Marked >= 0)
            FSharedNumericNames.Delete(Marked);
    }
    Dest.ClearFields();
    for (const auto& Name : Source.ColumnNames) {
        TDestItemInfo Info;
        Info.FieldName = Name;
        Info.DateFormat = FSharedDateFormats.Value(Name);
        Info.NullIf = FSharedNullTexts.Value(Name);
        Info.IsNumeric = FSharedNumericNames.Contains(Name);
        Dest.AddLoadedField(Info);
    }
}

std::string TFileItemMapDestColumnOptions::GetDestItemName(int32_t Position) const {
    if (!Items || Position < 0 || static_cast<size_t>(Position) >= Items->size())
        RaiseItemIndexError(Position);
    const auto* Set = dynamic_cast<const TNItemSourceSetOptions*>(SourceSetOptions);
    if (!Set)
        throw EKestrova("TFileItemMapDestColumnOptions: the source set is no many-item set.");
    return Set->GetItemCaption((*Items)[static_cast<size_t>(Position)]->SourceName);
}
