// Source options of spreadsheet files (XLS, XLSX).
#pragma once

#include "core/options/source/UFileSourceOptions.h"

#include <string>

class TExcelReaderSettings;

/// A spreadsheet source. Session keys after the file-source keys: Sheet (a name that begins and
/// ends with "'" is written with one more "'" at each end; loading removes one enclosing pair; a
/// quoted "All" names the sheet so called, the word alone every sheet) and Header.
class TExcelSourceOptions : public TFileSourceOptions {
public:
    std::string ColumnSettingsText() const override {
        return "the sheet and whether its first row holds the column names";
    }
    /// A sheet name, "ALL" for every sheet, or empty for the first sheet.
    std::string Sheet;
    /// Whether Sheet names a sheet even when it reads "ALL": the session wrote it between quotes
    /// (Sheet="All"), or the window's list took the sheet so called.
    bool SheetIsName = false;
    /// Whether the first row holds the column names.
    bool Header = false;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// A Sheet with a quote at one end alone is refused, as a path's is.
    [[nodiscard]] std::string Validate() const override;
    /// Sheet, Header, then the file-source comparison.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// A new spreadsheet record source from the registered maker.
    void CreateDataReader() override;
    /// The file-source step and the file; the sheet (in a many-to-many set the workbook's first
    /// sheet when it lacks the configured one); the header flag; DataSetName := the reader's sheet
    /// unless that is "ALL".
    void ConfigDataReader() override;
    bool HasHeader() const override { return Header; }
    /// SourceUrl when set, else FileName followed by " sheet: " and Sheet when Sheet is set.
    std::string GetSourceName() const override;

    /// Sheet := name; unless the name is "ALL" (any case) and not IsName, DataSetName := the name
    /// without "$". IsName: the name is a sheet's even when it reads "ALL".
    void SetSheet(const std::string& Name, bool IsName = false);
    /// Whether every sheet is read: Sheet is "ALL" in any letter case, given as no sheet's name.
    bool ReadsAllSheets() const;
    const std::string& GetSheet() const { return Sheet; }
    void SetHeader(bool Value) { Header = Value; }

protected:
    TExcelReaderSettings& ExcelReader();

private:
    TExcelReaderSettings* FExcelReader = nullptr;
    std::string FSheetError;
};
