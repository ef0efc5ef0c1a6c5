// The items chosen for a many-table source, and the comma-separated list text they are stored in.
#include "core/options/sets/USourceItemsOptions.h"

#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/sets/USourceSetChoiceOptions.h"
#include "support/UStrUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"

#include <map>

// Converts between a list of item names and the one-line text a session stores, and loads a
// selection from the first key that yields an item. Composing quotes just those names that parsing
// would otherwise split or drop characters from, so both directions share this one test of what
// counts as a blank. Text read from a key is parsed and then stripped of repeats; the older
// flag-and-name format has its own parser but ends in the same stripping. The cast to unsigned
// keeps bytes above 127, such as those of UTF-8 letters, from comparing as negative and passing
// for blanks.
static bool IsBlankOrControl(char C) {
    return static_cast<unsigned char>(C) <= ' ' || C == '\x7f';
}

// An empty item is written as two quotation marks, which ParseItemListText reads as empty and
// leaves out.
static bool NeedsQuotes(const std::string& Item) {
    if (Item.empty())
        return true;
    for (const char C : Item)
        if (IsBlankOrControl(C) || C == ',' || C == '"')
            return true;
    return false;
}

std::string ComposeItemListText(const std::vector<std::string>& Items) {
    std::string Text;
    for (size_t Index = 0; Index < Items.size(); ++Index) {
        if (Index > 0)
            Text += ',';
        const std::string& Item = Items[Index];
        if (!NeedsQuotes(Item)) {
            Text += Item;
            continue;
        }
        Text += '"';
        // Doubling lets the parser tell an inner mark from the closing one: a"b is written as
        // "a""b".
        for (const char C : Item) {
            if (C == '"')
                Text += '"';
            Text += C;
        }
        Text += '"';
    }
    return Text;
}

std::vector<std::string> ParseItemListText(const std::string& Text) {
    std::vector<std::string> Items;
    const size_t Size = Text.size();
    size_t Position = 0;
    const auto SkipBlanks = [&] {
        while (Position < Size && IsBlankOrControl(Text[Position]))
            ++Position;
    };
    SkipBlanks();
    // Each pass starts on a character that is not a blank and takes at most one item and one
    // comma. The text EMP, "A B" DEPT gives EMP, A B and DEPT.
    while (Position < Size) {
        std::string Item;
        if (Text[Position] == '"') {
            // A quoted item ends at the first single mark; an unclosed one takes the rest.
            ++Position;
            while (Position < Size) {
                if (Text[Position] == '"') {
                    // The doubled mark must be tested before the closing one, or "a""b" would end
                    // after a. The bound check keeps a mark at the very end of the text a closing
                    // one.
                    if (Position + 1 < Size && Text[Position + 1] == '"') {
                        Item += '"';
                        Position += 2;
                        continue;
                    }
                    ++Position;
                    break;
                }
                Item += Text[Position++];
            }
        } else {
            const size_t Start = Position;
            // A quotation mark counts as an ordinary character here, since quoting is recognised
            // only at the start of an item.
            while (Position < Size && !IsBlankOrControl(Text[Position]) && Text[Position] != ',')
                ++Position;
            Item = Text.substr(Start, Position - Start);
        }
        // A pass that starts on a comma gets an empty item without moving; the comma step below
        // then moves on, so a,,b gives a and b and the loop ends.
        if (!Item.empty())
            Items.push_back(std::move(Item));
        SkipBlanks();
        if (Position < Size && Text[Position] == ',') {
            ++Position;
            SkipBlanks();
        }
    }
    return Items;
}

// Each item once, in the order first named: an item named again would have its rows written
// twice. What was left out is said before the run.
static std::vector<std::string> EachItemOnce(std::vector<std::string> Named, const IniFile& Ini,
                                             const std::string& Section, const std::string& Key) {
    std::vector<std::string> Items;
    std::map<std::string, size_t> Times;
    // The name is counted before it is moved out, and the map keeps its own copy as key. Names
    // compare exactly, so EMP and emp both stay.
    for (std::string& Item : Named)
        if (++Times[Item] == 1)
            Items.push_back(std::move(Item));
    // A second loop, because the counts are final only now; a name listed three times gets one
    // note saying 3.
    for (const std::string& Item : Items)
        if (const size_t Count = Times[Item]; Count > 1)
            NoteIniValueTakenInPart(Ini.FileName(), Section, Key,
                                    "names " + IniTextForMessage(Item) + " " +
                                        std::to_string(Count) + " times; it is taken once");
    return Items;
}

std::vector<std::string> ReadItemListKey(IniFile& Ini, const std::string& Section,
                                         const std::string& Key) {
    return EachItemOnce(ParseItemListText(Ini.ReadName(Section, Key)), Ini, Section, Key);
}

void TSourceItemsOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "SelectedItems", ComposeItemListText(SelectedItems));
    Ini.UpdateFile();
}

void TSourceItemsOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    IniFile Ini(FileName);
    SelectedItems = ReadItemListKey(Ini, SectionName, "SelectedItems");
    // Each turn first tests what the previous read gave, so an older key is read only while the
    // list is still empty. What Collections gives is tested after the loop.
    for (const char* OlderKey : {"Tables", "Collections"}) {
        if (!SelectedItems.empty())
            return;
        SelectedItems = ReadItemListKey(Ini, SectionName, OlderKey);
    }
    if (SelectedItems.empty()) {
        // ParseTableMaps fills SelectedItems directly and keeps repeats, so they are removed in a
        // separate step.
        ParseTableMaps(Ini.ReadName(SectionName, "TableMaps"));
        SelectedItems = EachItemOnce(std::move(SelectedItems), Ini, SectionName, "TableMaps");
    }
}

bool TSourceItemsOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           SelectedItems == static_cast<const TSourceItemsOptions&>(Other).SelectedItems;
}

void TSourceItemsOptions::ParseTableMaps(const std::string& Text) {
    // Names gather in a local list, so an entry that raises leaves SelectedItems unchanged.
    std::vector<std::string> Items;
    if (!Text.empty()) {
        for (const auto& Entry : SplitString(Text, "|")) {
            // A trailing "|" leaves a blank entry, which names no table.
            if (Entry.find_first_not_of(" \t\r\n") == std::string::npos)
                continue;
            const std::vector<std::string> Parts = SplitString(Entry, "#");
            // The flag is converted before the name is looked for, so an entry without "#" raises
            // the index error only if its text is a valid flag. Entries with a false flag need a
            // name too.
            const bool Selected = StrToBoolStrict(Parts.at(0));
            if (Parts.size() < 2)
                RaiseItemIndexError(1);
            if (Selected)
                Items.push_back(Parts[1]);
        }
    }
    SelectedItems = std::move(Items);
}
