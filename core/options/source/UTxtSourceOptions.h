// Source options of delimited-text files (TXT, CSV, TSV).
#pragma once

#include "core/options/source/UFileSourceOptions.h"
#include "core/options/source/UTxtFileChoiceOptions.h"
#include "core/options/source/UTxtParseOptions.h"

#include <cstdint>
#include <memory>
#include <string>

class TTxtReaderSettings;

/// A delimited-text source. Its settings live in two models of their own: the chosen file
/// (written only for a one-file set) and the parse settings.
class TTxtSourceOptions : public TFileSourceOptions {
public:
    TTxtSourceOptions();
    ~TTxtSourceOptions() override;

    /// The chosen file (owned).
    const std::unique_ptr<TTxtFileChoiceOptions> FileChoice;
    /// How the text is cut into records and values (owned).
    const std::unique_ptr<TTxtParseOptions> ParseOptions;

    /// The file-source keys; the file choice only for "SetType1To1"; the parse settings.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The same keys back; then ItemName and DataSetName from GetFileName.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The file choices (outside "SetType1To1"), the parse settings, then the file-source
    /// comparison.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The parse settings' checks, then the file-source checks.
    [[nodiscard]] std::string Validate() const override;
    /// A new text record source from the registered maker.
    void CreateDataReader() override;
    /// The file-source step, then the parse settings (ApplyTo).
    void ConfigDataReader() override;
    /// The header flag of the parse settings.
    bool HasHeader() const override;
    /// Outside "SetType1To1" FileName; otherwise SourceUrl when set, else the chosen file.
    std::string GetSourceName() const override;
    /// The file-source SetItem, then the file of the parse settings.
    void SetItem(const std::string& Name) override;
    /// Outside "SetType1To1" FileName; otherwise the chosen file.
    std::string GetFileName() const override;
    /// FileName, the chosen file and the file of the parse settings; the item names stay.
    void SetFileName(const std::string& Name) override;

    // --- The parse settings, as the text wizard page reads and sets them ---

    std::string GetEncodingName() const { return ParseOptions->EncodingName; }
    void SetEncodingName(const std::string& Name) { ParseOptions->EncodingName = Name; }
    int32_t GetStartRow() const { return ParseOptions->StartRow; }
    void SetStartRow(int32_t Row) { ParseOptions->StartRow = Row; }
    char GetDelimiter() const { return ParseOptions->Delimiter; }
    void SetDelimiter(char Delimiter) { ParseOptions->Delimiter = Delimiter; }
    char GetQuotedBy() const { return ParseOptions->QuotedBy; }
    void SetQuotedBy(char QuotedBy) { ParseOptions->QuotedBy = QuotedBy; }
    void SetHeader(bool Header) { ParseOptions->Header = Header; }
    bool GetMultiLine() const { return ParseOptions->MultiLine; }
    void SetMultiLine(bool MultiLine) { ParseOptions->MultiLine = MultiLine; }
    int32_t GetColumnCount() const { return ParseOptions->ColumnCount; }
    void SetColumnCount(int32_t Count) { ParseOptions->ColumnCount = Count; }

protected:
    /// The record source's text settings, made on first use.
    TTxtReaderSettings& TxtReader();

private:
    TTxtReaderSettings* FTxtReader = nullptr;
};
