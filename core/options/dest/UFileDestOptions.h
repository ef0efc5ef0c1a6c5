// The destination options of a file: its name and encoding, the format settings of its type and
// the writer they make; and three routines of the wizard pages (field text of the column-map
// dialog, file name of a web address, the record source below reader decorators).
#pragma once

#include "core/options/dest/UDestOptions.h"
#include "core/options/dest/UFieldsMapItemInfo.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDataReader;
class TDestFileOptions;
class TFileExportOptions;

/// A file destination of one of the types "Txt", "Csv", "Tsv", "Excel", "Json", "Xml", "Html",
/// "Sql". Keys: those of the file options and of the export options, then Fields: one entry per
/// field, "name##dateformat#nulltext", joined by "|".
class TFileDestOptions : public TDestOptions {
public:
    /// The export options of the type (owned from now on, not null; the session model factory's
    /// NewFileExportOptions makes them).
    TFileDestOptions(std::string DestType, std::unique_ptr<TFileExportOptions> ExportOptions);
    ~TFileDestOptions() override;

    // --- The option model ---

    /// The file options, the export options, then Fields (written also for an empty map).
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The file options; the export options' file name becomes DestFile and they load; then the
    /// field map from Fields: an entry of fewer than four parts raises an error naming the entry,
    /// the key, the section and the file.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The file options, the export options, then the field map.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The export options' checks.
    [[nodiscard]] std::string Validate() const override;

    // --- Kind operations ---

    /// Raises "Cannot write \"<file>\" now, it maybe opened in other programs." when the file
    /// exists and cannot be opened for writing with others kept from writing.
    void CheckDestination() override;
    /// The export options make the writer of the format for DestFile and Encoding, take the field
    /// map and set the writer up; that writer becomes the DataWriter.
    void InitDataWriter() override;
    /// The field names become the source column names; the export options line up the columns.
    void AdjustForNTo1(const std::vector<std::string>& SourceColumnNames) override;
    /// "File: ", the file, a blank and the export options' item text.
    std::string GetItemDesc() const override;
    /// The file name of DestFile without its folder.
    std::string GetItemName() const override;

    // --- Accessors ---

    const std::string& GetDestType() const { return FDestType; }
    std::string GetDestFile() const;
    void SetDestFile(const std::string& DestFile);
    std::string GetEncoding() const;
    void SetEncoding(const std::string& Encoding);
    TDestFileOptions& DestFileOptions() const { return *FDestFileOptions; }
    TFileExportOptions& ExportOptions() const { return *FExportOptions; }

    /// The field map as the Fields key holds it.
    std::string GetFieldsText() const { return ComposeFieldsText(); }
    /// Replaces the field map by a Fields text (an empty text empties it); errors as LoadFromFile,
    /// naming the text as Where.
    void SetFieldsText(const std::string& Text, const std::string& Where = "the field list");

    /// The rows of a column-map field text: pieces joined by "|", each "include#source#dest"
    /// optionally followed by "#dateformat" and "#numeric"; the two flags are Boolean texts. An
    /// empty text gives no rows; a flag that is no Boolean text raises "'<text>' is not a valid
    /// boolean value".
    static TFieldsMapItemInfos ParseFieldInfos(const std::string& Text);

private:
    std::string ComposeFieldsText() const;

    std::unique_ptr<TDestFileOptions> FDestFileOptions;
    std::unique_ptr<TFileExportOptions> FExportOptions;
    std::string FDestType;
};

/// The text after the last "/" of a web address without its query and fragment (the whole text
/// when it has no "/"); empty for "." and "..".
std::string ExtractUrlFileName(const std::string& Url);
/// The innermost record source below any reader decorators; the reader itself when it is no
/// decorator; nullptr for nullptr.
TDataReader* GetInnerDataReader(TDataReader* Reader);

/// The extensions (lower case, without the dot) that name an output format, with the kind of each.
const std::vector<std::pair<std::string, std::string>>& DestFileExtensions();
/// The kind ("Sql", "Txt", "Excel", ...) the file name's extension names, in any letter case;
/// empty when it names none.
std::string DestKindOfFileName(const std::string& FileName);
/// The format family of a destination kind: the delimited texts are one, whichever delimiter.
std::string DestFormatFamily(const std::string& Kind);
/// The writer the file name's extension names when it is another than the one chosen: a kind of
/// another format family than Kind ("Json" for "Excel"), or for a workbook the other workbook
/// format than its FileType ("Xlsx (Excel 2007)" for "Xls (Excel)"); empty when they agree, the
/// extension names none, or ExcelFileType is empty or "Excel" (the name then decides).
std::string OtherDestWriterOfFileName(const std::string& FileName, const std::string& Kind,
                                      const std::string& ExcelFileType = "");
/// How the format chooser names the kind's family ("text (TXT, CSV, TSV)", "Excel", ...).
std::string DestFormatWord(const std::string& Kind);
/// The extensions the kind's family is written under, ".txt, .csv, .tsv" (those of a format
/// the program does not write left out).
std::string DestFormatExtensions(const std::string& Kind);
/// Why the program does not write a file of the name: its extension, in any letter case, names a
/// workbook kind it does not write (".xlsb, a binary workbook"); empty otherwise.
std::string UnwrittenDestFileProblem(const std::string& FileName);
