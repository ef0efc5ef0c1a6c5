// The format settings of an XML destination.
#pragma once

#include "core/options/dest/UFileExportOptions.h"

#include <string>

class TXmlWriterSettings;

/// Keys RootName, RecordName and FieldNodeType (all empty when missing: the writer then uses its
/// own defaults). Each item of a many-to-one run is written with its own columns.
class TXmlExportOptions : public TFileExportOptions {
public:
    std::string RootName;
    std::string RecordName;
    /// "Child Element" or "Attribute".
    std::string FieldNodeType;
    /// What the writer makes of FieldNodeType: "Attribute" for exactly that, else (an empty or
    /// unknown text included) "Child Element".
    [[nodiscard]] std::string EffectiveFieldNodeType() const;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The three texts equal.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    void Assign(const TFileExportOptions& Other) override;
    void CreateWriter() override;
    /// Root name, record name, field node type, then the table structure.
    void SetupWriter() override;
    /// Root and record names from an item name (letter case ignored in the endings): a name
    /// ending in "ies" is the root and its lower-cased stem plus "y" the record; a name ending in
    /// "s" is the root and the name without it the record; any other name is the record and its
    /// plural ("y" becomes "ies", else "s" is added) the root, in upper case when the name is. An
    /// empty name changes nothing.
    void SetItemName(const std::string& Name) override;
    std::string GetNTo1AdjustType() const override { return NTO1_ADJUST_TYPE_RESET; }
    std::string GetFileExt() const override { return "xml"; }
    /// A root or record name that is no XML name, and a column name of the map that is none or,
    /// in Attribute mode, begins with "xml": the writer would refuse them at the start of the run.
    std::string Validate() const override;
    std::string FieldNamesProblem(const TTextList& Names) const override;

private:
    TXmlWriterSettings* FXmlWriter = nullptr;
};
