// Base of the destination options of one conversion item: the field map, the record destination
// the item writes to and the many-to-one item flags.
#include "core/options/dest/UDestOptions.h"

#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "tables/UDateFormatMatcher.h"
#include "tables/UTableStruct.h"

// Holds the field map of one destination item and the steps that ready the item for writing. Names
// are kept in order, while date formats, null texts and numeric marks are looked up by field name,
// so getters turn an index into a name first. Fields arrive singly through AddField or as stored
// text through ParseStoredFields, and both paths end in AddFieldIfAccepted. PrepareConvert then
// runs the check, the after-load step and the writer set-up, the last of which descendants must
// supply.
TDestOptions::TDestOptions() = default;

TDestOptions::~TDestOptions() = default;

// ---- Field map ---------------------------------------------------------------------------------

void TDestOptions::ClearFields() {
    FFieldNames.Clear();
    FDateFormats.Clear();
    FNullTexts.Clear();
    FNumericFieldNames.Clear();
}

void TDestOptions::AddField(const TDestItemInfo& Info) {
    AddFieldIfAccepted(Info, /*AskMatcher=*/true);
}

void TDestOptions::AddLoadedField(const TDestItemInfo& Info) {
    AddFieldIfAccepted(Info, /*AskMatcher=*/false);
}

void TDestOptions::AddFieldIfAccepted(const TDestItemInfo& Info, bool AskMatcher) {
    // The name is added even when empty, so that indexes keep matching the order in which fields
    // were given.
    FFieldNames.Add(Info.FieldName);
    // With AskMatcher set, a format must be a shown-text format or belong to a column the matcher
    // accepts; without a matcher, other formats are dropped. Loaded fields skip this question and
    // keep their stored format.
    if (!Info.FieldName.empty() && !Info.DateFormat.empty() &&
        (!AskMatcher || IsShownTextFormat(Info.DateFormat) ||
         (FDateFormatMatcher && FDateFormatMatcher->AcceptsColumn(Info.FieldName))))
        FDateFormats.SetValue(Info.FieldName, Info.DateFormat);
    if (!Info.NullIf.empty())
        FNullTexts.SetValue(Info.FieldName, Info.NullIf);
    if (Info.IsNumeric)
        FNumericFieldNames.Add(Info.FieldName);
}

std::string TDestOptions::GetFieldName(int Index) const {
    return FFieldNames[Index];
}

std::string TDestOptions::GetFieldFormat(int Index) const {
    // Lookup is by name, so two fields of the same name get the same format.
    return FDateFormats.Value(FFieldNames[Index]);
}

std::string TDestOptions::GetFieldNullIf(int Index) const {
    return FNullTexts.Value(FFieldNames[Index]);
}

bool TDestOptions::IsFieldMarked(int Index) const {
    return FNumericFieldNames.Contains(FFieldNames[Index]);
}

std::string TDestOptions::StoredPart(const std::string& Text) {
    // Encodes the entry mark and the preferred part mark, so that a name such as "A|B" is not
    // split in two when read back.
    return EncodeListMarks(Text, "|#");
}

void TDestOptions::ParseStoredFields(const std::string& Text, size_t MinParts, bool ThreePartForm,
                                     const std::string& Where, TTextList* Types) {
    // Chosen once for the whole text, not per entry: "ID,1,|NAME,2," holds no "#", so every entry
    // is split at commas.
    const std::string Separator = ChooseFieldSeparator("#", Text);
    // Loading replaces the map: reading a session twice into the same options must not double it.
    ClearFields();
    if (Types)
        Types->Clear();
    size_t Number = 0;
    for (const auto& Entry : SplitString(Text, "|")) {
        ++Number;
        std::vector<std::string> Parts;
        size_t Start = 0;
        for (;;) {
            const size_t Found = Entry.find(Separator, Start);
            // Decoding has to follow the split, or a decoded mark would be taken for a separator.
            // For the last part Found is npos, and substr stops at the end of the entry.
            Parts.push_back(DecodeListMarks(Entry.substr(Start, Found - Start)));
            if (Found == std::string::npos)
                break;
            Start = Found + Separator.size();
        }
        // MinParts must be at least 3, since Parts[2] is read below. A throw here leaves the
        // entries before this one in the map.
        if (Parts.size() < MinParts)
            throw EKestrova("Cannot read the column map in " + Where + " entry " +
                            std::to_string(Number) + " \"" + IniNameForMessage(Entry) + "\" has " +
                            std::to_string(Parts.size()) + " parts separated by \"" + Separator +
                            "\", not " + std::to_string(MinParts) + " or more.");
        TDestItemInfo Info;
        Info.FieldName = Parts[0];
        // With ThreePartForm, "ID#1#NULL" gives the null text "NULL"; without it, the third part
        // is the date format. Four parts carry the format and then the null text in either case.
        if (ThreePartForm && Parts.size() == 3) {
            Info.NullIf = Parts[2];
        } else {
            Info.DateFormat = Parts[2];
            Info.NullIf = Parts.size() > 3 ? Parts[3] : std::string();
        }
        AddLoadedField(Info);
        if (Types && !Info.FieldName.empty() && !Parts[1].empty())
            Types->SetValue(Info.FieldName, Parts[1]);
    }
}

// ---- Option model and kind operations ----------------------------------------------------------

bool TDestOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TDestOptions&>(Other);
    return FFieldNames == O.FFieldNames && FDateFormats == O.FDateFormats &&
           FNullTexts == O.FNullTexts;
}

const TTextList& TDestOptions::GetColumnNames() const {
    // Static, so that the returned reference stays valid after the call.
    static const TTextList NoColumns;
    return NoColumns;
}

void TDestOptions::InitDataWriter() {
    throw EKestrova(ModelClassName(*this) + " has no record destination.");
}

void TDestOptions::AddAllColumnFields() {
    throw EKestrova(ModelClassName(*this) + " cannot list its columns.");
}

void TDestOptions::PrepareConvert() {
    // The check comes first, so a destination it refuses by throwing never reaches the writer
    // set-up.
    CheckDestination();
    AfterLoad();
    InitDataWriter();
}

void TDestOptions::SetNTo1Item(bool NTo1, bool IsFirstItem, bool IsLastItem) {
    FNTo1 = NTo1;
    FIsFirstItem = IsFirstItem;
    FIsLastItem = IsLastItem;
}

std::string ChooseFieldSeparator(const std::string& Preferred, const std::string& Text) {
    // The empty test matters because searching for an empty string succeeds at position 0.
    if (!Preferred.empty() && Text.find(Preferred) != std::string::npos)
        return Preferred;
    // The order of candidates decides, not their position in the text: "A;B,C" gives ",".
    for (const char* Candidate : {",", "#", "*", ";"})
        if (Text.find(Candidate) != std::string::npos)
            return Candidate;
    return Preferred;
}
