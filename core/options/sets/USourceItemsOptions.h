// The items chosen for a many-table source, and the comma-separated list text they are stored in.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <string>
#include <vector>

/// The selected items of a schema choice. Session key SelectedItems (list text, see
/// ComposeItemListText); when it gives no item the older keys Tables, then Collections (both list
/// texts), then TableMaps ("flag#name" entries joined by "|") are read, in this order.
class TSourceItemsOptions : public TDataConvertModel {
public:
    /// The chosen items, in run order.
    std::vector<std::string> SelectedItems;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// A TableMaps entry whose flag is no Boolean text raises "'<text>' is not a valid boolean
    /// value"; one without "#" raises "List index out of bounds (1)".
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The same items in the same order (exact texts).
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;

    /// SelectedItems becomes a copy of the list.
    void SetItems(const std::vector<std::string>& Items) { SelectedItems = Items; }
    /// SelectedItems becomes the names of the entries of a TableMaps text whose flag is true
    /// ("1#EMP|0#DEPT|1#BONUS" gives EMP and BONUS). Blank entries are skipped.
    void ParseTableMaps(const std::string& Text);
};

/// The items joined by ","; an item holding a blank, a comma, a double quotation mark or a control
/// character is enclosed in double quotation marks, each inner one doubled.
std::string ComposeItemListText(const std::vector<std::string>& Items);
/// The items of a list text: commas and unquoted blanks separate items; a double quotation mark
/// opens a quoted item ("" inside stands for one mark) that may hold blanks and commas. Empty
/// items are dropped.
std::vector<std::string> ParseItemListText(const std::string& Text);

class IniFile;
/// The items of the list text of Key in Section, each once: an item named again is left out (its
/// rows would be written twice), and the session says so before the run.
std::vector<std::string> ReadItemListKey(IniFile& Ini, const std::string& Section,
                                         const std::string& Key);
