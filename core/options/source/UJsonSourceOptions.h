// Source options of JSON files.
#pragma once

#include "core/options/source/UFileSourceOptions.h"

#include <cstdint>
#include <string>

class TJsonReaderSettings;

/// A JSON source. Session keys after the file-source keys, in this order: SourceEncodingName
/// (default "Auto Detect"), DataItem, Sublevel (default 1), RecordOn, ArrayDataMode (default
/// "Use First Item"), ArrayObjectValueMode (default "[ARRAY]/{OBJECT}"). The settings other than
/// the data item pass to the record source unchanged.
class TJsonSourceOptions : public TFileSourceOptions {
public:
    std::string ColumnSettingsText() const override {
        return "the data item and the sublevel set for it";
    }
    /// An encoding key, a display name or "Auto Detect".
    std::string EncodingName = "Auto Detect";
    /// The path of the data item, "|"-separated; "{}" or "[]" for the document's root.
    std::string DataItem;
    /// Levels below the data item that are read, 0 to MaxSublevel.
    int32_t Sublevel = 1;
    std::string RecordOn;
    std::string ArrayDataMode = "Use First Item";
    std::string ArrayObjectValueMode = "[ARRAY]/{OBJECT}";

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The file-source keys, then the JSON keys (DataItem through SetDataItem).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The six settings in key order, then the file-source comparison.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// Sublevel 0 to MaxSublevel, then the file-source checks.
    [[nodiscard]] std::string Validate() const override;
    /// A new JSON record source from the registered maker.
    void CreateDataReader() override;
    /// The file-source step and the file; encoding; data item (in a many-to-many set the
    /// reader's own first candidate when DataItem leads to no data in this file); the other
    /// settings; DataSetName := the item name of the reader's path unless it is the root.
    void ConfigDataReader() override;

    /// DataItem := path; unless the path is the root ("{}", "[]") or empty, DataSetName := its
    /// JSON item name.
    void SetDataItem(const std::string& Path);

protected:
    TJsonReaderSettings& JsonReader();

private:
    TJsonReaderSettings* FJsonReader = nullptr;
    /// Set when the session names no data item; empty otherwise.
    std::string FDataItemError;
};

/// The JSON item name of a data item path: the text after the last "|"; when it holds "^", the
/// text before the first "^" made singular ("ies" becomes a lower-case text ending in "y", a final
/// "s" is dropped). "orders|items^" gives "item", "data|Categories^" gives "category".
std::string JsonItemName(const std::string& Path);
