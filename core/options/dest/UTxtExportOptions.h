// The format settings of a delimited-text destination.
#pragma once

#include "core/options/dest/UFileExportOptions.h"

#include <string>

class TTxtWriterSettings;

/// Keys DestDelimiter (older Delimiter), DestQuotedBy (older QuotedBy), DestQuotedNumber,
/// DestHeader, DestTrailing, DestReplaceCRLF (each with an older key without "Dest"), FileType
/// (older DestType, read only). Booleans are written "1"/"0" and read leniently: a value whose
/// first character is "1" is true, otherwise a Boolean word or number, otherwise the default.
/// Many-to-one items are mapped into the first item's columns.
class TTxtExportOptions : public TFileExportOptions {
public:
    /// One character, "TAB" or "WHITESPACE" (read in any letter case; a lone tab reads "TAB").
    /// Without the key (and its older one) a tab for tsv files, otherwise a comma.
    std::string DestDelimiter;
    /// The quote character, or "None".
    std::string DestQuotedBy;
    /// Whether numeric columns are quoted too.
    bool DestQuotedNumber = true;
    /// Whether a header line of column names is written.
    bool DestHeader = false;
    /// Whether a delimiter also follows the last value of a line.
    bool DestTrailing = false;
    /// Whether line breaks inside values are replaced.
    bool DestReplaceCRLF = true;
    /// "txt", "csv" or "tsv"; empty in a new object.
    std::string FileType;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// Each Boolean's older key is consulted only when the current key reads its default (the
    /// older key of QuotedNumber and ReplaceCRLF when the current reads true, of Header and
    /// Trailing when it reads false). FileType is the FileType key in lower case, else the text
    /// of DestType (default "TxtSet") before its first "Set" in lower case (empty without "Set").
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// DestDelimiter, DestQuotedBy and the four Booleans equal (not FileType).
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// A DestDelimiter key of the last LoadFromFile is not empty (an empty one would run the
    /// values together).
    [[nodiscard]] std::string Validate() const override;
    /// Copies the fields SameAs compares.
    void Assign(const TFileExportOptions& Other) override;
    void CreateWriter() override;
    /// Delimiter; quote (empty for "None"); header; trailing; quoted numbers; line breaks; then
    /// the table structure.
    void SetupWriter() override;
    std::string GetNTo1AdjustType() const override { return NTO1_ADJUST_TYPE_MAP; }
    /// FileType, or "txt" while it is empty.
    std::string GetFileExt() const override;

private:
    TTxtWriterSettings* FTxtWriter = nullptr;
    /// Whether the last LoadFromFile found a delimiter key (even an empty one).
    bool FDelimiterGiven = false;
};
