// The session object factory of this product: the kinds it offers and the class each part of a
// task is made of, chosen by exact type name.
#pragma once

#include "core/factory/UConvertSessionObjectFactory.h"

#include <memory>
#include <string>
#include <vector>

/// The one factory of the process (made by the application object). Option models of this layer
/// are made directly; set, map, choice and container models of other modules and every window
/// part through the registries. A type name a choice does not list raises EKestrova naming the
/// class, the operation and the type (or the kind description of the options).
class TKestrovaSessionObjectFactory : public TConvertSessionObjectFactory {
public:
    TKestrovaSessionObjectFactory();

    /// By SourceType: "TableSet" "TSelectSourceDBSchemaDlg"; "TxtSet", "CsvSet", "TsvSet",
    /// "ExcelSet", "XmlSet", "JsonSet" "TOpenFolderDlg" set to the masks of the type.
    std::unique_ptr<TUIPart> NewSourceSetDlg(const TConvertTypeOptions& Options) override;
    /// By DestType: "ExcelSet" "TSaveExcelSetDlg", "JsonSet" "TSaveJsonSetDlg", "XmlSet"
    /// "TSaveXmlSetDlg", "HtmlSet" "TSaveFileSetDlg", "SqlSet" "TSaveSqlSetDlg"; "TxtSet",
    /// "TsvSet", "CsvSet" "TSaveTxtSetDlg" set to the item type.
    std::unique_ptr<TUIPart> NewDestSetDlg(const TConvertTypeOptions& Options) override;
    /// By the item kind of SourceType: "Table" "TOpenTableDlg", "Query" "TOpenQueryDlg"; "Txt",
    /// "Csv", "Tsv" "TOpenTxtDlg" set to that type; "Excel" "TOpenExcelDlg", "Xml"
    /// "TOpenXmlDlg", "Json" "TOpenJsonDlg", "Rdf" "TOpenRdfDlg".
    std::unique_ptr<TUIPart> NewOpenSourceDlg(const TConvertTypeOptions& Options) override;
    /// By the item kind of DestType: "Excel" "TSaveExcelDlg", "Json" "TSaveJsonDlg", "Xml"
    /// "TSaveXmlDlg", "Html" "TSaveHtmlDlg", "Sql" "TSaveSqlDlg"; "Txt", "Tsv", "Csv"
    /// "TSaveTxtDlg" set to that type; "Table" "TSetTableDlg".
    std::unique_ptr<TUIPart> NewSetTargetDlg(const TConvertTypeOptions& Options) override;
    /// "Table" TTableSourceOptions, "Query" TQuerySourceOptions, "Txt"/"Csv"/"Tsv"
    /// TTxtSourceOptions, "Excel" TExcelSourceOptions, "Json" TJsonSourceOptions, "Xml"
    /// TXmlSourceOptions, "Rdf" TRdfSourceOptions.
    std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& ItemType) override;
    /// "Table" "TSchemaChoiceOptions"; "Txt", "Csv", "Tsv", "Excel", "Json", "Xml", "Ini"
    /// "TFolderChoiceOptions" (made with the type).
    std::unique_ptr<TSourceSetChoiceOptions>
    NewSourceSetChoiceOptions(const std::string& ItemType) override;
    /// "Excel" TExcelExportOptions; "Txt", "Csv", "Tsv" TTxtExportOptions; "Json"
    /// TJsonExportOptions; "Xml" TXmlExportOptions; "Html" THtmlExportOptions; "Sql"
    /// TSqlExportOptions.
    std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& FileType) override;
    /// The file types a task writes: "Excel", "Json", "Xml", "Html", "Sql", "Txt", "Csv", "Tsv".
    static const std::vector<std::string>& FileDestTypes();
    /// FileDestTypes TFileDestOptions of the type; "Table" TTableDestOptions.
    std::unique_ptr<TDestOptions> NewDestOptions(const std::string& ItemType) override;
    /// "Excel" TExcelDestSetContainOptions; "Txt", "Tsv", "Csv", "Json", "Xml", "Html", "Sql"
    /// "TFolderContainOptions" (made with the type).
    std::unique_ptr<TDestSetContainOptions>
    NewDestSetContainOptions(const std::string& ItemType) override;
    /// "TableSet" "TTableItemMapSourceColumnOptions".
    std::unique_ptr<TItemMapSourceColumnOptions>
    NewItemMapSourceColumnOptions(const std::string& SourceType) override;
    /// "ExcelSet", "JsonSet", "XmlSet", "HtmlSet", "SqlSet", "TxtSet", "TsvSet", "CsvSet"
    /// "TFileItemMapDestColumnOptions".
    std::unique_ptr<TItemMapDestColumnOptions>
    NewItemMapDestColumnOptions(const std::string& DestType) override;
    /// The destination types that write one file per source item, in that order.
    static const std::vector<std::string>& FileSetDestTypes();
    /// By the item kind of DestType: the file types "TFileDestDataViewer", "Table"
    /// "TTableDestDataViewer".
    std::unique_ptr<TUIPart> NewDestDataViewer(const std::string& DestType) override;

protected:
    /// The seven extensions of the session files, ".ldr" first.
    void InitSessionFileExts() override;
    /// The settings of the sixteen kinds that can be saved.
    void InitSessionFileSettings() override;
};
