// The session object factory of this product: the kinds it offers and the class each part of a
// task is made of, chosen by exact type name.
#include "core/factory/UKestrovaSessionObjectFactory.h"

#include "core/model/UDataConvertModel.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "core/options/sets/UExcelDestSetContainOptions.h"
#include "core/options/sets/UItemMapDestColumnOptions.h"
#include "core/options/sets/UItemMapSourceColumnOptions.h"
#include "core/options/sets/USourceSetChoiceOptions.h"
#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/source/UExcelSourceOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UHtmlExportOptions.h"
#include "core/options/dest/UJsonExportOptions.h"
#include "core/options/source/UJsonSourceOptions.h"
#include "core/options/source/UQuerySourceOptions.h"
#include "core/options/source/URdfSourceOptions.h"
#include "core/options/dest/USqlExportOptions.h"
#include "core/options/dest/UTableDestOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "core/options/dest/UTxtExportOptions.h"
#include "core/options/source/UTxtSourceOptions.h"
#include "core/options/dest/UXmlExportOptions.h"
#include "core/options/source/UXmlSourceOptions.h"
#include "platform/base/Error.h"

#include <span>

namespace {

/// One row of a choice: the type name, the class it gives and what the page is set to.
struct TChoice {
    // Compared as a whole and with case, so "CsvSet" matches neither "Csv" nor "csvset".
    const char* TypeName;
    // The key under which a maker must be registered; a row names the class as text and does not
    // link to it.
    const char* ClassName;
    // Either a list of file masks separated by semicolons or an item type such as "Tsv"; empty
    // where the class needs no variant.
    const char* Setting;
};

} // namespace

/// The row of the type (exact match); nullptr when the type is not listed.
static const TChoice* FindChoice(std::span<const TChoice> Choices, const std::string& TypeName) {
    // The result points into the caller's table, which is why the tables below are static. If a
    // type were listed twice, the first row would win. TypeName is a std::string, so the
    // comparison is by content and not by pointer.
    for (const TChoice& Choice : Choices)
        if (TypeName == Choice.TypeName)
            return &Choice;
    return nullptr;
}

// Packs the arguments for a registry's Make. Options is kept as a plain pointer, so the options
// must outlive the call, and nullptr means the maker gets no task kind. SetType is not filled
// here.
static TFactoryMakeArgs MakeArgs(const TConvertTypeOptions* Options, const std::string& TypeName,
                                 const std::string& Setting = "") {
    TFactoryMakeArgs Args;
    Args.Options = Options;
    Args.TypeName = TypeName;
    Args.Setting = Setting;
    return Args;
}

// Virtual calls made while a base constructor runs do not reach this class. Calling InitTables
// from this body lets it use the overrides below; overrides in a class derived from this one would
// still not be reached.
TKestrovaSessionObjectFactory::TKestrovaSessionObjectFactory() {
    InitTables();
}

// Entries are appended in the order of KnownSessionFileExts, so running this twice would list them
// twice.
void TKestrovaSessionObjectFactory::InitSessionFileExts() {
    for (const auto& Entry : KnownSessionFileExts())
        SessionFileExts.emplace_back(Entry.Ext, Entry.ConvertType);
}

// Entries are stored by ConvertType: a repeated type overwrites the earlier setting, and a second
// run changes nothing.
void TKestrovaSessionObjectFactory::InitSessionFileSettings() {
    for (const auto& Entry : KnownSessionFileSettings())
        SessionFileSettings[Entry.ConvertType] = Entry.Setting;
}

// ---- Wizard pages ------------------------------------------------------------------------------

std::unique_ptr<TUIPart>
TKestrovaSessionObjectFactory::NewSourceSetDlg(const TConvertTypeOptions& Options) {
    // The rows hold set types, not item kinds, so SourceType is looked up unchanged. The file
    // types share one folder page and differ just in their masks.
    static const TChoice Choices[] = {
        {"TableSet", "TSelectSourceDBSchemaDlg", ""},
        {"TxtSet", "TOpenFolderDlg", "*.txt;*.dat;*.*"},
        {"CsvSet", "TOpenFolderDlg", "*.csv;*.*"},
        {"TsvSet", "TOpenFolderDlg", "*.tsv;*.*"},
        {"ExcelSet", "TOpenFolderDlg", "*.xls;*.xlsx;*.xlsb;*.xlsm;*.*"},
        {"XmlSet", "TOpenFolderDlg", "*.xml;*.*"},
        {"JsonSet", "TOpenFolderDlg", "*.json;*.jsonld;*.dat;*.*"},
    };
    const TChoice* Choice = FindChoice(Choices, Options.SourceType);
    // A type without a row stops here with the kind description, before Choice is dereferenced.
    if (!Choice)
        throw EKestrova("TKestrovaSessionObjectFactory.NewSourceSetDlg Error: " +
                        Options.GetKindDescription());
    // For "CsvSet" the maker of "TOpenFolderDlg" gets TypeName "CsvSet" and Setting "*.csv;*.*",
    // along with the options.
    return UIPartMakers().Make(Choice->ClassName,
                               MakeArgs(&Options, Options.SourceType, Choice->Setting));
}

std::unique_ptr<TUIPart>
TKestrovaSessionObjectFactory::NewDestSetDlg(const TConvertTypeOptions& Options) {
    // The three text sets share "TSaveTxtSetDlg", and Setting tells them apart. There is no row
    // for a set of tables, so such a destination raises EKestrova.
    static const TChoice Choices[] = {
        {"ExcelSet", "TSaveExcelSetDlg", ""}, {"JsonSet", "TSaveJsonSetDlg", ""},
        {"XmlSet", "TSaveXmlSetDlg", ""},     {"HtmlSet", "TSaveFileSetDlg", ""},
        {"SqlSet", "TSaveSqlSetDlg", ""},     {"TxtSet", "TSaveTxtSetDlg", "Txt"},
        {"TsvSet", "TSaveTxtSetDlg", "Tsv"},  {"CsvSet", "TSaveTxtSetDlg", "Csv"},
    };
    const TChoice* Choice = FindChoice(Choices, Options.DestType);
    if (!Choice)
        throw EKestrova("TKestrovaSessionObjectFactory.NewDestSetDlg Error: " +
                        Options.GetKindDescription());
    // For "TsvSet" the page gets the set type as TypeName and the item type "Tsv" as Setting.
    return UIPartMakers().Make(Choice->ClassName,
                               MakeArgs(&Options, Options.DestType, Choice->Setting));
}

std::unique_ptr<TUIPart>
TKestrovaSessionObjectFactory::NewOpenSourceDlg(const TConvertTypeOptions& Options) {
    // The table below lists item kinds, so SourceType is reduced to its item kind first; a set and
    // a single item of the same kind then open the same page.
    const std::string ItemKind = GetSetItemKind(Options.SourceType);
    static const TChoice Choices[] = {
        {"Table", "TOpenTableDlg", ""}, {"Query", "TOpenQueryDlg", ""},
        {"Txt", "TOpenTxtDlg", "Txt"},  {"Csv", "TOpenTxtDlg", "Csv"},
        {"Tsv", "TOpenTxtDlg", "Tsv"},  {"Excel", "TOpenExcelDlg", ""},
        {"Xml", "TOpenXmlDlg", ""},     {"Json", "TOpenJsonDlg", ""},
        {"Rdf", "TOpenRdfDlg", ""},
    };
    const TChoice* Choice = FindChoice(Choices, ItemKind);
    if (!Choice)
        throw EKestrova("TKestrovaSessionObjectFactory.NewOpenSourceDlg Error: " +
                        Options.GetKindDescription());
    // TypeName carries the item kind here, unlike in NewSourceSetDlg; a page that needs the full
    // SourceType can read it from Options.
    return UIPartMakers().Make(Choice->ClassName, MakeArgs(&Options, ItemKind, Choice->Setting));
}

std::unique_ptr<TUIPart>
TKestrovaSessionObjectFactory::NewSetTargetDlg(const TConvertTypeOptions& Options) {
    // As in NewOpenSourceDlg, the lookup and the TypeName handed to the page both use the item
    // kind and not DestType itself.
    const std::string ItemKind = GetSetItemKind(Options.DestType);
    static const TChoice Choices[] = {
        {"Excel", "TSaveExcelDlg", ""}, {"Json", "TSaveJsonDlg", ""},
        {"Xml", "TSaveXmlDlg", ""},     {"Html", "TSaveHtmlDlg", ""},
        {"Sql", "TSaveSqlDlg", ""},     {"Txt", "TSaveTxtDlg", "Txt"},
        {"Tsv", "TSaveTxtDlg", "Tsv"},  {"Csv", "TSaveTxtDlg", "Csv"},
        {"Table", "TSetTableDlg", ""},
    };
    const TChoice* Choice = FindChoice(Choices, ItemKind);
    if (!Choice)
        throw EKestrova("TKestrovaSessionObjectFactory.NewSetTargetDlg Error: " +
                        Options.GetKindDescription());
    return UIPartMakers().Make(Choice->ClassName, MakeArgs(&Options, ItemKind, Choice->Setting));
}

std::unique_ptr<TUIPart>
TKestrovaSessionObjectFactory::NewDestDataViewer(const std::string& DestType) {
    // The file kinds share one viewer. Setting is not passed on in the call below, so a value put
    // in a row would have no effect.
    static const TChoice Choices[] = {
        {"Excel", "TFileDestDataViewer", ""},  {"Txt", "TFileDestDataViewer", ""},
        {"Tsv", "TFileDestDataViewer", ""},    {"Csv", "TFileDestDataViewer", ""},
        {"Json", "TFileDestDataViewer", ""},   {"Xml", "TFileDestDataViewer", ""},
        {"Html", "TFileDestDataViewer", ""},   {"Sql", "TFileDestDataViewer", ""},
        {"Table", "TTableDestDataViewer", ""},
    };
    // The row is found by item kind, but the viewer and the error message get DestType as the
    // caller gave it.
    const TChoice* Choice = FindChoice(Choices, GetSetItemKind(DestType));
    if (!Choice)
        throw EKestrova("TKestrovaSessionObjectFactory.NewDestDataViewerError DestType: " +
                        DestType);
    // No task options exist at this point, so a viewer's maker must manage with a null Options.
    return UIPartMakers().Make(Choice->ClassName, MakeArgs(nullptr, DestType));
}

// ---- Option models -----------------------------------------------------------------------------

std::unique_ptr<TSourceOptions>
TKestrovaSessionObjectFactory::NewSourceOptions(const std::string& ItemType) {
    // Expects an item type and does not reduce set types: "Table" matches, while "TableSet" falls
    // through to the throw.
    if (ItemType == "Table")
        return std::make_unique<TTableSourceOptions>();
    if (ItemType == "Query")
        return std::make_unique<TQuerySourceOptions>();
    // One class for the three text types: the delimiter comes from the page and the session.
    if (ItemType == "Txt" || ItemType == "Csv" || ItemType == "Tsv")
        return std::make_unique<TTxtSourceOptions>();
    if (ItemType == "Excel")
        return std::make_unique<TExcelSourceOptions>();
    if (ItemType == "Json")
        return std::make_unique<TJsonSourceOptions>();
    if (ItemType == "Xml")
        return std::make_unique<TXmlSourceOptions>();
    if (ItemType == "Rdf")
        return std::make_unique<TRdfSourceOptions>();
    // Reached when no branch matched, so callers get an object or an exception, not null.
    throw EKestrova("TKestrovaSessionObjectFactory.NewSourceOptions Error: " + ItemType);
}

std::unique_ptr<TSourceSetChoiceOptions>
TKestrovaSessionObjectFactory::NewSourceSetChoiceOptions(const std::string& ItemType) {
    // A folder of RDF files is no source: "Rdf" has no choice.
    static const TChoice Choices[] = {
        {"Table", "TSchemaChoiceOptions", ""}, {"Txt", "TFolderChoiceOptions", ""},
        {"Csv", "TFolderChoiceOptions", ""},   {"Tsv", "TFolderChoiceOptions", ""},
        {"Excel", "TFolderChoiceOptions", ""}, {"Json", "TFolderChoiceOptions", ""},
        {"Xml", "TFolderChoiceOptions", ""},   {"Ini", "TFolderChoiceOptions", ""},
    };
    // The maker of "TNItemSourceSetOptions" relies on this lookup, so an item type must have a row
    // here before a set of such items can be built through it.
    const TChoice* Choice = FindChoice(Choices, ItemType);
    if (!Choice)
        throw EKestrova("TKestrovaSessionObjectFactory.NewSourceSetChoiceOptions Error: " +
                        ItemType);
    // The arguments carry the item type but no task options; the two choice makers named in the
    // table use neither.
    return ChoiceMakers().Make(Choice->ClassName, MakeArgs(nullptr, ItemType));
}

std::unique_ptr<TFileExportOptions>
TKestrovaSessionObjectFactory::NewFileExportOptions(const std::string& FileType) {
    if (FileType == "Excel")
        return std::make_unique<TExcelExportOptions>();
    // The object is not told which of the three types it serves. The caller has to keep that:
    // NewDestOptions and the folder container both store or pass the type next to the export
    // options.
    if (FileType == "Txt" || FileType == "Csv" || FileType == "Tsv")
        return std::make_unique<TTxtExportOptions>();
    if (FileType == "Json")
        return std::make_unique<TJsonExportOptions>();
    if (FileType == "Xml")
        return std::make_unique<TXmlExportOptions>();
    if (FileType == "Html")
        return std::make_unique<THtmlExportOptions>();
    if (FileType == "Sql")
        return std::make_unique<TSqlExportOptions>();
    throw EKestrova("TKestrovaSessionObjectFactory.NewFileExportOptions Error: " + FileType);
}

const std::vector<std::string>& TKestrovaSessionObjectFactory::FileDestTypes() {
    // The list belongs to TConvertTypeOptions, so a kind added there also changes NewDestOptions
    // and NewDestSetContainOptions; it then needs a branch in NewFileExportOptions, or making it
    // will throw.
    return TConvertTypeOptions::FileDestKinds();
}

std::unique_ptr<TDestOptions>
TKestrovaSessionObjectFactory::NewDestOptions(const std::string& ItemType) {
    // The type goes in twice, as the name kept with the destination and as the key for the export
    // options. "Csv" gives a TFileDestOptions for "Csv" that owns a TTxtExportOptions.
    for (const std::string& FileType : FileDestTypes())
        if (ItemType == FileType)
            return std::make_unique<TFileDestOptions>(ItemType, NewFileExportOptions(ItemType));
    if (ItemType == "Table")
        return std::make_unique<TTableDestOptions>();
    throw EKestrova("TKestrovaSessionObjectFactory.NewDestOptions Error: " + ItemType);
}

std::unique_ptr<TDestSetContainOptions>
TKestrovaSessionObjectFactory::NewDestSetContainOptions(const std::string& ItemType) {
    // Must stay ahead of the loop: "Excel" is one of FileDestTypes too and would otherwise get a
    // folder container.
    if (ItemType == "Excel")
        return std::make_unique<TExcelDestSetContainOptions>();
    // The folder container's maker calls back into NewFileExportOptions with this same type, so
    // "Json" ends up as a container holding a TJsonExportOptions.
    for (const std::string& FileType : FileDestTypes())
        if (ItemType == FileType)
            return ContainMakers().Make("TFolderContainOptions", MakeArgs(nullptr, ItemType));
    throw EKestrova("TKestrovaSessionObjectFactory.NewDestSetContainOptions Error: " + ItemType);
}

std::unique_ptr<TItemMapSourceColumnOptions>
TKestrovaSessionObjectFactory::NewItemMapSourceColumnOptions(const std::string& SourceType) {
    // Takes the set type, as the TNToNItemMapOptions maker passes Kind.SourceType unchanged. A
    // file set such as "CsvSet" raises EKestrova, so that map can be made just for table sources.
    if (SourceType == "TableSet")
        return SourceColumnMakers().Make("TTableItemMapSourceColumnOptions",
                                         MakeArgs(nullptr, SourceType));
    throw EKestrova(
        "TKestrovaSessionObjectFactory.NewItemMapSourceColumnOptionsError SourceType: " +
        SourceType);
}

const std::vector<std::string>& TKestrovaSessionObjectFactory::FileSetDestTypes() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<std::string> Types = {"ExcelSet", "JsonSet", "XmlSet", "HtmlSet",
                                                   "SqlSet",   "TxtSet",  "TsvSet", "CsvSet"};
    return Types;
}

std::unique_ptr<TItemMapDestColumnOptions>
TKestrovaSessionObjectFactory::NewItemMapDestColumnOptions(const std::string& DestType) {
    // The list holds set types, so "CsvSet" matches and the item type "Csv" does not. The eight
    // types share one column class, and the maker receives DestType in its arguments.
    for (const std::string& SetType : FileSetDestTypes())
        if (DestType == SetType)
            return DestColumnMakers().Make("TFileItemMapDestColumnOptions",
                                           MakeArgs(nullptr, DestType));
    throw EKestrova("TKestrovaSessionObjectFactory.NewItemMapDestColumnOptionsError DestType: " +
                    DestType);
}
