// Source options of XML files.
#pragma once

#include "core/options/source/UFileSourceOptions.h"

#include <cstdint>
#include <string>

class TXmlReaderSettings;

/// An XML source. Session keys after the file-source keys, in this order: DataItem (older key
/// RecordTag, read as the path "|" + RecordTag), Sublevel (default 1), RecordOn. Sublevel and
/// RecordOn pass to the record source unchanged.
class TXmlSourceOptions : public TFileSourceOptions {
public:
    std::string ColumnSettingsText() const override {
        return "the data item and the sublevel set for it";
    }
    /// The record path: each element written "<name>", the elements joined by "|".
    std::string DataItem;
    /// Levels below the record path that are read, 0 to MaxSublevel.
    int32_t Sublevel = 1;
    std::string RecordOn;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The file-source keys, then the XML keys (DataItem through SetDataItem).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// DataItem, Sublevel, RecordOn, then the file-source comparison.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// Sublevel 0 to MaxSublevel, then the file-source checks.
    [[nodiscard]] std::string Validate() const override;
    /// A new XML record source from the registered maker.
    void CreateDataReader() override;
    /// The file-source step and the file; the record path (in a many-to-many set, a file where
    /// DataItem leads to no records is read at the root element, or at its first child element
    /// when the document lists one); Sublevel and RecordOn; DataSetName := the XML item name of
    /// the reader's path when it is not empty.
    void ConfigDataReader() override;
    /// The position of the name in ColumnNames ignoring letter case; when absent, the position of
    /// its other duplicate spelling ("a" and "a^1").
    int IndexOfColumnName(const std::string& Name) const override;

    /// DataItem := path; when the path is not empty, DataSetName := its XML item name.
    void SetDataItem(const std::string& Path);

protected:
    TXmlReaderSettings& XmlReader();

private:
    TXmlReaderSettings* FXmlReader = nullptr;
    /// Set when the session names no data item; empty otherwise.
    std::string FDataItemError;
};

/// Why DataItem does not name a path of elements: a part with no name, an unclosed bracket, text
/// outside a part's brackets or a name XML does not allow, naming the part; empty when it does. A
/// first part left empty ("|row", the older RecordTag form) is the root unnamed.
std::string XmlDataItemProblem(const std::string& Path);

/// The XML item name of a record path: the element that holds the records ("<catalog>|<books>|
/// <book>" gives "books"; a path of two elements keeps the whole path, "<root>|<item>" giving
/// "root"), the text between its first "<" and the next ">", every ":" replaced by "_".
std::string XmlItemName(const std::string& Path);
