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
    // Copies: the lists are emptied before the fields are added again.
    const TTextList DateFormats = Dest.GetDateFormats();
    const TTextList NullTexts = Dest.GetNullTexts();
    const TTextList NumericNames = Dest.GetNumericFieldNames();
    Dest.ClearFields();
    for (const auto& Name : Source.ColumnNames) {
        TDestItemInfo Info;
        Info.FieldName = Name;
        Info.DateFormat = DateFormats.Value(Name);
        Info.NullIf = NullTexts.Value(Name);
        Info.IsNumeric = NumericNames.Contains(Name);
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
