// Guards the session object factory: the table of (operation, kind) -> class made, or the exact
// error text for the kinds each operation refuses; session-file extensions and settings; the
// executor and outputer of command-line runs; and self-registration.
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"

#include "core/session/UConvertSession.h"
#include "core/engine/UConvertSessionExecutor.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/options/sets/UItemMapDestColumnOptions.h"
#include "core/options/sets/UItemMapOptions.h"
#include "core/options/sets/UItemMapSourceColumnOptions.h"
#include "core/options/sets/USourceSetChoiceOptions.h"
#include "core/engine/ULogConvertOutputer.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "platform/base/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

/// What a registered maker saw, as "<class> <type> <set type> [<setting>]".
std::string Describe(const std::string& ClassName, const TFactoryMakeArgs& Args) {
    // Parts are appended in a fixed order and an empty part adds nothing, not even a space. A
    // maker called for TOpenTxtDlg with type "Csv" and setting "Csv" reports "TOpenTxtDlg Csv
    // [Csv]", while TItemMapDlg, made without any of the three, reports its bare name. The
    // expected texts in the tables below rely on exactly this spacing.
    std::string Text = ClassName;
    if (!Args.TypeName.empty())
        Text += " " + Args.TypeName;
    if (!Args.SetType.empty())
        Text += " " + Args.SetType;
    if (!Args.Setting.empty())
        Text += " [" + Args.Setting + "]";
    return Text;
}

// Stands in for each wizard page and viewer. It carries nothing but the text of Describe, which
// the Reported overload for UI parts reads back.
class ProbePart : public TUIPart {
public:
    explicit ProbePart(std::string Text) : Made(std::move(Text)) {}
    std::string Made;
};

/// The text a probe model was made with.
struct ProbeText {
    // A second base of the choice and column probes, so one dynamic_cast in Reported finds the
    // text of all three. The set, map and contain probes keep their own Made member and need a
    // cast each.
    std::string Made;
};

// The overrides exist to make the abstract base constructible. The tests here read nothing but the
// inherited Made text, so the return values are plain placeholders.
class ProbeChoice : public TSourceSetChoiceOptions, public ProbeText {
public:
    // The default constructor of the options base runs first, then ProbeText is filled as an
    // aggregate, which is why it takes braces.
    explicit ProbeChoice(std::string Text) : ProbeText{std::move(Text)} {}
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    std::string GetFirstItem() const override { return ""; }
    int32_t GetItemCount() const override { return 0; }
    void PrepareItemSourceOptions(TSourceOptions&, int32_t) override {}
    int32_t IndexOfItem(const std::string&) const override { return -1; }
    // The interface returns a reference, so the empty list has to be a member that lives as long
    // as the probe; a local vector would dangle.
    const std::vector<std::string>& GetItems() const override { return Items; }
    std::string GetContainerName() const override { return ""; }
    std::vector<std::string> Items;
};

// Reports which maker was asked for source columns and with which type name, for example
// "TTableItemMapSourceColumnOptions TableSet".
class ProbeSourceColumns : public TItemMapSourceColumnOptions, public ProbeText {
public:
    explicit ProbeSourceColumns(std::string Text) : ProbeText{std::move(Text)} {}
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
};

// Counterpart of ProbeSourceColumns for the destination side; the extra override for the item name
// has no influence on what Reported returns.
class ProbeDestColumns : public TItemMapDestColumnOptions, public ProbeText {
public:
    explicit ProbeDestColumns(std::string Text) : ProbeText{std::move(Text)} {}
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    std::string GetDestItemName(int32_t) const override { return ""; }
};

// Takes the type twice on purpose: inside Text, for Reported, and on its own as Type, because the
// base constructor needs the plain type name. For a Txt source these are "T1ItemSourceSetOptions
// Txt" and "Txt".
class ProbeSourceSet : public TSourceSetOptions {
public:
    ProbeSourceSet(std::string Text, const std::string& Type)
        : TSourceSetOptions(Type), Made(std::move(Text)) {}
    std::string Made;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    void SelectItem(int32_t) override {}
    int32_t GetItemCount() const override { return 1; }
    std::string GetItemDesc() const override { return ""; }
};

// Built like ProbeSourceSet, with the destination type going to the base. Its text has no set
// type, since the expected rows for destination sets show a class and a type name only.
class ProbeDestSet : public TDestSetOptions {
public:
    ProbeDestSet(std::string Text, const std::string& Type)
        : TDestSetOptions(Type), Made(std::move(Text)) {}
    std::string Made;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    void SelectItem(const TReferableItems&) override {}
    std::string GetItemDesc() const override { return ""; }
};

// Made without a type, so its text is just the class name that the shape of the kind selected,
// such as "TNTo1ItemMapOptions".
class ProbeItemMap : public TItemMapOptions {
public:
    explicit ProbeItemMap(std::string Text) : Made(std::move(Text)) {}
    std::string Made;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    void SelectItem(int32_t) override {}
};

// Stands for the folder variant of the contain options. The Excel variant has no probe and is
// reported by its own class name instead.
class ProbeContain : public TDestSetContainOptions {
public:
    explicit ProbeContain(std::string Text) : Made(std::move(Text)) {}
    std::string Made;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    void PrepareItemDestOptions(TDestOptions&, const TReferableItems&) override {}
    std::string GetDestination() const override { return ""; }
};

// The names have to match, letter for letter, those the factory looks up. A page that is left out
// here has no maker, and asking for it ends in an EKestrova such as "TOutputDlg is not available"
// in place of the expected row.
const char* const PageClasses[] = {
    "TSelectSourceDBSchemaDlg",
    "TOpenFolderDlg",
    "TSaveExcelSetDlg",
    "TSaveJsonSetDlg",
    "TSaveXmlSetDlg",
    "TSaveFileSetDlg",
    "TSaveSqlSetDlg",
    "TSaveTxtSetDlg",
    "TOpenTableDlg",
    "TOpenQueryDlg",
    "TOpenTxtDlg",
    "TOpenExcelDlg",
    "TOpenXmlDlg",
    "TOpenJsonDlg",
    "TOpenRdfDlg",
    "TSaveExcelDlg",
    "TSaveJsonDlg",
    "TSaveXmlDlg",
    "TSaveHtmlDlg",
    "TSaveSqlDlg",
    "TSaveTxtDlg",
    "TSetTableDlg",
    "TItemMapDlg",
    "TPreviewSummaryDlg",
    "TSimpleSummaryDlg",
    "TOutputDlg",
    "TOutputAllDlg",
    "TFileDestDataViewer",
    "TTableDestDataViewer",
};

/// The product's factory with probe makers for every class that other modules define.
class ProbedFactory : public TKestrovaSessionObjectFactory {
public:
    // The base constructor has already run, so the maker registries exist when the probes are
    // added. Each registry belongs to one kind of product, which is why a name is registered with
    // the registry of its own result type.
    ProbedFactory() {
        // The lambda copies the pointer Name, not the loop variable by reference. The pointer
        // refers to a string literal, which lives for the whole program, so the maker can be
        // called long after this loop has ended.
        for (const char* Name : PageClasses)
            UIPartMakers().Register(Name, [Name](const TFactoryMakeArgs& Args) {
                return std::make_unique<ProbePart>(Describe(Name, Args));
            });
        // Two classes cover the choice of a source set: one for schemas and one for folders. The
        // type in the reported text shows which of the many file types led to the folder class.
        for (const char* Name : {"TSchemaChoiceOptions", "TFolderChoiceOptions"})
            ChoiceMakers().Register(Name, [Name](const TFactoryMakeArgs& Args) {
                return std::make_unique<ProbeChoice>(Describe(Name, Args));
            });
        // A single class needs no loop, so its name is written twice: once as the key of the
        // registry and once as the text that Describe starts with. The two must stay equal or a
        // passing lookup would report another name.
        SourceColumnMakers().Register("TTableItemMapSourceColumnOptions",
                                      [](const TFactoryMakeArgs& Args) {
                                          return std::make_unique<ProbeSourceColumns>(
                                              Describe("TTableItemMapSourceColumnOptions", Args));
                                      });
        DestColumnMakers().Register("TFileItemMapDestColumnOptions",
                                    [](const TFactoryMakeArgs& Args) {
                                        return std::make_unique<ProbeDestColumns>(
                                            Describe("TFileItemMapDestColumnOptions", Args));
                                    });
        // Args.TypeName is handed on separately because the probe passes it to its base class. It
        // is the type without the "Set" ending: a CsvSet source arrives here as "Csv", with the
        // set type in Args.SetType.
        for (const char* Name : {"T1ItemSourceSetOptions", "TNItemSourceSetOptions"})
            SourceSetMakers().Register(Name, [Name](const TFactoryMakeArgs& Args) {
                return std::make_unique<ProbeSourceSet>(Describe(Name, Args), Args.TypeName);
            });
        // The same pattern for destinations; a SqlSet destination reaches the maker as "Sql" and
        // is reported as "TNItemDestSetOptions Sql".
        for (const char* Name : {"T1ItemDestSetOptions", "TNItemDestSetOptions"})
            DestSetMakers().Register(Name, [Name](const TFactoryMakeArgs& Args) {
                return std::make_unique<ProbeDestSet>(Describe(Name, Args), Args.TypeName);
            });
        // There is one class per supported shape and none for one source item to many destination
        // items, which the factory refuses.
        for (const char* Name :
             {"T1To1ItemMapOptions", "TNTo1ItemMapOptions", "TNToNItemMapOptions"})
            ItemMapMakers().Register(Name, [Name](const TFactoryMakeArgs& Args) {
                return std::make_unique<ProbeItemMap>(Describe(Name, Args));
            });
        // Registers the folder class alone. TExcelDestSetContainOptions must come from the factory
        // itself, and the row for Excel would fail if it did not.
        ContainMakers().Register("TFolderContainOptions", [](const TFactoryMakeArgs& Args) {
            return std::make_unique<ProbeContain>(Describe("TFolderContainOptions", Args));
        });
    }
};

/// The class a made object reports: the probe's text, or the class name of a model of this layer
/// (with the type of file destination options).
std::string Reported(const TUIPart& Part) {
    // The cast is not checked at run time. It holds because each page class that these tests ask
    // ProbedFactory for has a ProbePart maker; a new page of another class would need its own way
    // to report itself.
    return static_cast<const ProbePart&>(Part).Made;
}

// Sorts out the probes first and falls back to the class name for real models. TDataConvertModel
// and ProbeText are unrelated types, so the first test is a cross cast; it succeeds when the
// complete object derives from both.
std::string Reported(const TDataConvertModel& Model) {
    if (auto* Probe = dynamic_cast<const ProbeText*>(&Model))
        return Probe->Made;
    if (auto* Probe = dynamic_cast<const ProbeSourceSet*>(&Model))
        return Probe->Made;
    if (auto* Probe = dynamic_cast<const ProbeDestSet*>(&Model))
        return Probe->Made;
    if (auto* Probe = dynamic_cast<const ProbeItemMap*>(&Model))
        return Probe->Made;
    if (auto* Probe = dynamic_cast<const ProbeContain*>(&Model))
        return Probe->Made;
    // The class alone would not tell one file destination from another, so the type and the class
    // of the nested export options are added. Csv gives "TFileDestOptions Csv TTxtExportOptions",
    // which shows that both parts were chosen for the same type.
    if (auto* File = dynamic_cast<const TFileDestOptions*>(&Model))
        return "TFileDestOptions " + File->GetDestType() + " " +
               ModelClassName(File->ExportOptions());
    return ModelClassName(Model);
}

/// A kind from a source and a destination type.
std::unique_ptr<TConvertTypeOptions> Kind(const std::string& Source, const std::string& Dest) {
    // Fills the three fields directly instead of parsing a kind text, so the tables can also pair
    // types that form no supported kind. "CsvSet" and "Table" give the ConvertType
    // "CsvSetToTable"; the source store type keeps its default.
    auto Options = std::make_unique<TConvertTypeOptions>();
    Options->ConvertType = Source + "To" + Dest;
    Options->SourceType = Source;
    Options->DestType = Dest;
    return Options;
}

// One line of a test table. Which fields count depends on the operation: operations on a kind use
// both types, the others pass Type alone and leave Dest as an empty string.
struct Row {
    // Must be spelt exactly like one of the names compared in Run, since the method is chosen by
    // this text.
    const char* Operation;
    /// The type name, or the source type of a kind.
    const char* Type;
    /// The destination type of a kind (kind operations only).
    const char* Dest;
    /// The class made, or "error: " and the exact message.
    std::string Expected;
};

// Builds the expected text with the same GetKindDescription that the factory's message is compared
// against. The rows therefore pin the prefix and the kind that was named, but not the wording of
// the description itself.
std::string KindError(const std::string& Prefix, const std::string& Source,
                      const std::string& Dest) {
    return "error: " + Prefix + Kind(Source, Dest)->GetKindDescription();
}

// GoogleTest constructs a new fixture for each test, so every test starts with its own factory and
// a full set of probe makers. A maker that one test removes is back in the next.
class FactoryTest : public ::testing::Test {
protected:
    // Turns one row into text: it calls the named factory method and returns what was made, or the
    // error message behind "error: ". Success and refusal can then be compared in the same way.
    std::string Run(const Row& Case) {
        const std::string Op = Case.Operation;
        // The owner has to stay in a local variable, because Options is a reference into it and is
        // used until the end of the call. Rows without a destination get a kind such as "TxtTo",
        // which the operations on a type name never receive.
        const auto OptionsOwner = Kind(Case.Type, Case.Dest);
        const TConvertTypeOptions& Options = *OptionsOwner;
        // Only EKestrova becomes part of the result. An exception of another type leaves Run and
        // fails the test, so it cannot pass for an expected refusal.
        try {
            // The object made is a temporary that lives until the end of the full expression.
            // Reported returns its text by value, so nothing refers to the object after it has
            // been destroyed. The same holds for the branches below.
            if (Op == "NewItemMapOptions")
                return Reported(*Factory.NewItemMapOptions(Options));
            if (Op == "NewSourceSetOptions")
                return Reported(*Factory.NewSourceSetOptions(Options));
            if (Op == "NewDestSetOptions")
                return Reported(*Factory.NewDestSetOptions(Options));
            if (Op == "NewSourceSetDlg")
                return Reported(*Factory.NewSourceSetDlg(Options));
            if (Op == "NewDestSetDlg")
                return Reported(*Factory.NewDestSetDlg(Options));
            if (Op == "NewOpenSourceDlg")
                return Reported(*Factory.NewOpenSourceDlg(Options));
            if (Op == "NewSetTargetDlg")
                return Reported(*Factory.NewSetTargetDlg(Options));
            if (Op == "NewItemMapDlg")
                return Reported(*Factory.NewItemMapDlg(Options));
            if (Op == "NewSummaryDlg")
                return Reported(*Factory.NewSummaryDlg(Options));
            if (Op == "NewOutputDlg")
                return Reported(*Factory.NewOutputDlg(Options));
            // From here on the methods take a type name instead of a kind, so Case.Type is passed
            // as it stands and Options goes unused.
            if (Op == "NewSourceOptions")
                return Reported(*Factory.NewSourceOptions(Case.Type));
            if (Op == "NewSourceSetChoiceOptions")
                return Reported(*Factory.NewSourceSetChoiceOptions(Case.Type));
            if (Op == "NewFileExportOptions")
                return Reported(*Factory.NewFileExportOptions(Case.Type));
            if (Op == "NewDestOptions")
                return Reported(*Factory.NewDestOptions(Case.Type));
            if (Op == "NewDestSetContainOptions")
                return Reported(*Factory.NewDestSetContainOptions(Case.Type));
            if (Op == "NewItemMapSourceColumnOptions")
                return Reported(*Factory.NewItemMapSourceColumnOptions(Case.Type));
            if (Op == "NewItemMapDestColumnOptions")
                return Reported(*Factory.NewItemMapDestColumnOptions(Case.Type));
            if (Op == "NewDestDataViewer")
                return Reported(*Factory.NewDestDataViewer(Case.Type));
        } catch (const EKestrova& Error) {
            // The prefix matches the one that KindError and the literal error rows use, so a class
            // name can never be taken for an error message.
            return std::string("error: ") + Error.what();
        }
        // Reached when no branch matched. A misspelt operation thus yields a text that differs
        // from the expected one and fails its row instead of being skipped.
        return "unknown operation " + Op;
    }

    // Runs the rows one after the other on the same factory. EXPECT_EQ does not stop at a
    // mismatch, so one run shows all rows that differ.
    void Check(const std::vector<Row>& Rows) {
        for (const Row& Case : Rows) {
            // All rows fail at the same source line, so the trace is what tells them apart, for
            // example "NewSourceOptions Txt ".
            SCOPED_TRACE(std::string(Case.Operation) + " " + Case.Type + " " + Case.Dest);
            EXPECT_EQ(Case.Expected, Run(Case));
        }
    }

    // Constructing the factory also registers it as the current one, which the last test of this
    // file checks. NewSession depends on that registration, because a session gets its models from
    // the registered factory.
    ProbedFactory Factory;
};

} // namespace

// The "Set" ending on each side decides the class: Txt to Table is one to one, CsvSet to Table
// many to one, TableSet to XmlSet many to many. One to many, such as Table to TxtSet, is refused
// by all three operations.
TEST_F(FactoryTest, SetsAndMapsFollowTheShapeOfTheKind) {
    // The three prefixes name TConvertSessionObjectFactory, while the errors of the wizard pages
    // name TKestrovaSessionObjectFactory. The whole message is compared, so the class name is part
    // of what is guarded.
    const std::string Map =
        "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: ";
    const std::string Src =
        "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: ";
    const std::string Dst =
        "TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: ";
    // The type handed to a source set has lost its "Set" ending, and the set type follows the
    // destination. TableSet to Xml gives "Table SetTypeNTo1", TableSet to ExcelSet gives "Table
    // SetTypeNToN". A single source carries no set type at all.
    Check({
        {"NewItemMapOptions", "Txt", "Table", "T1To1ItemMapOptions"},
        {"NewItemMapOptions", "CsvSet", "Table", "TNTo1ItemMapOptions"},
        {"NewItemMapOptions", "TableSet", "XmlSet", "TNToNItemMapOptions"},
        {"NewItemMapOptions", "Table", "TxtSet", KindError(Map, "Table", "TxtSet")},
        {"NewSourceSetOptions", "Txt", "Table", "T1ItemSourceSetOptions Txt"},
        {"NewSourceSetOptions", "Query", "Json", "T1ItemSourceSetOptions Query"},
        {"NewSourceSetOptions", "CsvSet", "Table", "TNItemSourceSetOptions Csv SetTypeNTo1"},
        {"NewSourceSetOptions", "TableSet", "Xml", "TNItemSourceSetOptions Table SetTypeNTo1"},
        {"NewSourceSetOptions", "TableSet", "ExcelSet", "TNItemSourceSetOptions Table SetTypeNToN"},
        {"NewSourceSetOptions", "Table", "CsvSet", KindError(Src, "Table", "CsvSet")},
        {"NewDestSetOptions", "Txt", "Table", "T1ItemDestSetOptions Table"},
        {"NewDestSetOptions", "TableSet", "Csv", "T1ItemDestSetOptions Csv"},
        {"NewDestSetOptions", "TableSet", "SqlSet", "TNItemDestSetOptions Sql"},
        {"NewDestSetOptions", "Query", "HtmlSet", KindError(Dst, "Query", "HtmlSet")},
    });
}

// Covers the page each step of the wizard gets for a kind, together with the type and setting
// passed to it. The setting matters where one class serves several types, as with the text and
// folder pages.
TEST_F(FactoryTest, WizardPagesOfEachType) {
    const std::string SetDlg = "TKestrovaSessionObjectFactory.NewSourceSetDlg Error: ";
    const std::string DestSetDlg = "TKestrovaSessionObjectFactory.NewDestSetDlg Error: ";
    const std::string OpenDlg = "TKestrovaSessionObjectFactory.NewOpenSourceDlg Error: ";
    const std::string TargetDlg = "TKestrovaSessionObjectFactory.NewSetTargetDlg Error: ";
    // The form of the type name differs by operation. The set pages receive it whole, as in
    // "TOpenFolderDlg CsvSet", while the open and target pages receive the item type, as in
    // "TOpenTxtDlg Csv" for the same CsvSet. Rdf can be opened as one file but RdfSet has no set
    // page, so that row expects an error.
    Check({
        {"NewSourceSetDlg", "TableSet", "Txt", "TSelectSourceDBSchemaDlg TableSet"},
        {"NewSourceSetDlg", "TxtSet", "Table", "TOpenFolderDlg TxtSet [*.txt;*.dat;*.*]"},
        {"NewSourceSetDlg", "CsvSet", "Table", "TOpenFolderDlg CsvSet [*.csv;*.*]"},
        {"NewSourceSetDlg", "TsvSet", "Table", "TOpenFolderDlg TsvSet [*.tsv;*.*]"},
        {"NewSourceSetDlg", "ExcelSet", "Table",
         "TOpenFolderDlg ExcelSet [*.xls;*.xlsx;*.xlsb;*.xlsm;*.*]"},
        {"NewSourceSetDlg", "XmlSet", "Table", "TOpenFolderDlg XmlSet [*.xml;*.*]"},
        {"NewSourceSetDlg", "JsonSet", "Table",
         "TOpenFolderDlg JsonSet [*.json;*.jsonld;*.dat;*.*]"},
        {"NewSourceSetDlg", "RdfSet", "Table", KindError(SetDlg, "RdfSet", "Table")},
        {"NewSourceSetDlg", "Txt", "Table", KindError(SetDlg, "Txt", "Table")},
        {"NewDestSetDlg", "TableSet", "ExcelSet", "TSaveExcelSetDlg ExcelSet"},
        {"NewDestSetDlg", "TableSet", "JsonSet", "TSaveJsonSetDlg JsonSet"},
        {"NewDestSetDlg", "TableSet", "XmlSet", "TSaveXmlSetDlg XmlSet"},
        {"NewDestSetDlg", "TableSet", "HtmlSet", "TSaveFileSetDlg HtmlSet"},
        {"NewDestSetDlg", "TableSet", "SqlSet", "TSaveSqlSetDlg SqlSet"},
        {"NewDestSetDlg", "TableSet", "TxtSet", "TSaveTxtSetDlg TxtSet [Txt]"},
        {"NewDestSetDlg", "TableSet", "TsvSet", "TSaveTxtSetDlg TsvSet [Tsv]"},
        {"NewDestSetDlg", "TableSet", "CsvSet", "TSaveTxtSetDlg CsvSet [Csv]"},
        {"NewDestSetDlg", "TableSet", "Csv", KindError(DestSetDlg, "TableSet", "Csv")},
        {"NewOpenSourceDlg", "Table", "Csv", "TOpenTableDlg Table"},
        {"NewOpenSourceDlg", "TableSet", "Csv", "TOpenTableDlg Table"},
        {"NewOpenSourceDlg", "Query", "Csv", "TOpenQueryDlg Query"},
        {"NewOpenSourceDlg", "Txt", "Table", "TOpenTxtDlg Txt [Txt]"},
        {"NewOpenSourceDlg", "CsvSet", "Table", "TOpenTxtDlg Csv [Csv]"},
        {"NewOpenSourceDlg", "Tsv", "Table", "TOpenTxtDlg Tsv [Tsv]"},
        {"NewOpenSourceDlg", "Excel", "Table", "TOpenExcelDlg Excel"},
        {"NewOpenSourceDlg", "Xml", "Table", "TOpenXmlDlg Xml"},
        {"NewOpenSourceDlg", "Json", "Table", "TOpenJsonDlg Json"},
        {"NewOpenSourceDlg", "Rdf", "Table", "TOpenRdfDlg Rdf"},
        {"NewOpenSourceDlg", "Ini", "Table", KindError(OpenDlg, "Ini", "Table")},
        {"NewSetTargetDlg", "Table", "Excel", "TSaveExcelDlg Excel"},
        {"NewSetTargetDlg", "Table", "Json", "TSaveJsonDlg Json"},
        {"NewSetTargetDlg", "Table", "Xml", "TSaveXmlDlg Xml"},
        {"NewSetTargetDlg", "Table", "Html", "TSaveHtmlDlg Html"},
        {"NewSetTargetDlg", "Table", "Sql", "TSaveSqlDlg Sql"},
        {"NewSetTargetDlg", "Table", "Txt", "TSaveTxtDlg Txt [Txt]"},
        {"NewSetTargetDlg", "Table", "Tsv", "TSaveTxtDlg Tsv [Tsv]"},
        {"NewSetTargetDlg", "TableSet", "CsvSet", "TSaveTxtDlg Csv [Csv]"},
        {"NewSetTargetDlg", "Txt", "Table", "TSetTableDlg Table"},
        {"NewSetTargetDlg", "Table", "Rdf", KindError(TargetDlg, "Table", "Rdf")},
        {"NewItemMapDlg", "TableSet", "CsvSet", "TItemMapDlg"},
        {"NewSummaryDlg", "Txt", "Table", "TPreviewSummaryDlg"},
        {"NewSummaryDlg", "Table", "Csv", "TSimpleSummaryDlg"},
        {"NewOutputDlg", "Txt", "Table", "TOutputDlg"},
        {"NewOutputDlg", "CsvSet", "Table", "TOutputAllDlg"},
        {"NewOutputDlg", "TableSet", "CsvSet", "TOutputAllDlg"},
    });
}

// Here the operations take a bare type name. Classes of the model layer report their real name;
// the schema and folder classes come from probes and therefore show the type as well.
TEST_F(FactoryTest, OptionModelsOfEachType) {
    // Contains "error: " already, because these rows append just the type name and do not go
    // through KindError.
    const std::string Choice =
        "error: TKestrovaSessionObjectFactory.NewSourceSetChoiceOptions Error: ";
    // Type names are matched exactly: "txt" and "TxtSet" are refused where "Txt" is accepted, and
    // an empty type is an error whose text ends right after "Error: ". Txt, Csv and Tsv share one
    // class for source and for export. Each operation has its own list of types, so Ini has a
    // folder choice while Rdf, a valid source, has none.
    Check({
        {"NewSourceOptions", "Table", "", "TTableSourceOptions"},
        {"NewSourceOptions", "Query", "", "TQuerySourceOptions"},
        {"NewSourceOptions", "Txt", "", "TTxtSourceOptions"},
        {"NewSourceOptions", "Csv", "", "TTxtSourceOptions"},
        {"NewSourceOptions", "Tsv", "", "TTxtSourceOptions"},
        {"NewSourceOptions", "Excel", "", "TExcelSourceOptions"},
        {"NewSourceOptions", "Json", "", "TJsonSourceOptions"},
        {"NewSourceOptions", "Xml", "", "TXmlSourceOptions"},
        {"NewSourceOptions", "Rdf", "", "TRdfSourceOptions"},
        {"NewSourceOptions", "txt", "",
         "error: TKestrovaSessionObjectFactory.NewSourceOptions Error: txt"},
        {"NewSourceOptions", "TxtSet", "",
         "error: TKestrovaSessionObjectFactory.NewSourceOptions Error: TxtSet"},
        {"NewSourceSetChoiceOptions", "Table", "", "TSchemaChoiceOptions Table"},
        {"NewSourceSetChoiceOptions", "Txt", "", "TFolderChoiceOptions Txt"},
        {"NewSourceSetChoiceOptions", "Csv", "", "TFolderChoiceOptions Csv"},
        {"NewSourceSetChoiceOptions", "Tsv", "", "TFolderChoiceOptions Tsv"},
        {"NewSourceSetChoiceOptions", "Excel", "", "TFolderChoiceOptions Excel"},
        {"NewSourceSetChoiceOptions", "Json", "", "TFolderChoiceOptions Json"},
        {"NewSourceSetChoiceOptions", "Xml", "", "TFolderChoiceOptions Xml"},
        {"NewSourceSetChoiceOptions", "Ini", "", "TFolderChoiceOptions Ini"},
        {"NewSourceSetChoiceOptions", "Rdf", "", Choice + "Rdf"},
        {"NewSourceSetChoiceOptions", "Query", "", Choice + "Query"},
        {"NewFileExportOptions", "Excel", "", "TExcelExportOptions"},
        {"NewFileExportOptions", "Txt", "", "TTxtExportOptions"},
        {"NewFileExportOptions", "Csv", "", "TTxtExportOptions"},
        {"NewFileExportOptions", "Tsv", "", "TTxtExportOptions"},
        {"NewFileExportOptions", "Json", "", "TJsonExportOptions"},
        {"NewFileExportOptions", "Xml", "", "TXmlExportOptions"},
        {"NewFileExportOptions", "Html", "", "THtmlExportOptions"},
        {"NewFileExportOptions", "Sql", "", "TSqlExportOptions"},
        {"NewFileExportOptions", "Table", "",
         "error: TKestrovaSessionObjectFactory.NewFileExportOptions Error: Table"},
        {"NewDestOptions", "Excel", "", "TFileDestOptions Excel TExcelExportOptions"},
        {"NewDestOptions", "Json", "", "TFileDestOptions Json TJsonExportOptions"},
        {"NewDestOptions", "Xml", "", "TFileDestOptions Xml TXmlExportOptions"},
        {"NewDestOptions", "Html", "", "TFileDestOptions Html THtmlExportOptions"},
        {"NewDestOptions", "Sql", "", "TFileDestOptions Sql TSqlExportOptions"},
        {"NewDestOptions", "Txt", "", "TFileDestOptions Txt TTxtExportOptions"},
        {"NewDestOptions", "Csv", "", "TFileDestOptions Csv TTxtExportOptions"},
        {"NewDestOptions", "Tsv", "", "TFileDestOptions Tsv TTxtExportOptions"},
        {"NewDestOptions", "Table", "", "TTableDestOptions"},
        {"NewDestOptions", "Rdf", "",
         "error: TKestrovaSessionObjectFactory.NewDestOptions Error: Rdf"},
        {"NewDestOptions", "", "", "error: TKestrovaSessionObjectFactory.NewDestOptions Error: "},
        {"NewDestSetContainOptions", "Excel", "", "TExcelDestSetContainOptions"},
        {"NewDestSetContainOptions", "Txt", "", "TFolderContainOptions Txt"},
        {"NewDestSetContainOptions", "Tsv", "", "TFolderContainOptions Tsv"},
        {"NewDestSetContainOptions", "Csv", "", "TFolderContainOptions Csv"},
        {"NewDestSetContainOptions", "Json", "", "TFolderContainOptions Json"},
        {"NewDestSetContainOptions", "Xml", "", "TFolderContainOptions Xml"},
        {"NewDestSetContainOptions", "Html", "", "TFolderContainOptions Html"},
        {"NewDestSetContainOptions", "Sql", "", "TFolderContainOptions Sql"},
        {"NewDestSetContainOptions", "Table", "",
         "error: TKestrovaSessionObjectFactory.NewDestSetContainOptions Error: Table"},
    });
}

// The column operations expect the type with its "Set" ending, so "CsvSet" is accepted for a
// destination and "Csv" is refused. The viewers take both forms, as the rows for CsvSet and Excel
// show, and pass the name on unchanged.
TEST_F(FactoryTest, ItemMapColumnOptionsAndViewersNameTheTypeReceived) {
    Check({
        {"NewItemMapSourceColumnOptions", "TableSet", "",
         "TTableItemMapSourceColumnOptions TableSet"},
        {"NewItemMapSourceColumnOptions", "CsvSet", "",
         "error: TKestrovaSessionObjectFactory.NewItemMapSourceColumnOptionsError SourceType: "
         "CsvSet"},
        {"NewItemMapDestColumnOptions", "ExcelSet", "", "TFileItemMapDestColumnOptions ExcelSet"},
        {"NewItemMapDestColumnOptions", "JsonSet", "", "TFileItemMapDestColumnOptions JsonSet"},
        {"NewItemMapDestColumnOptions", "XmlSet", "", "TFileItemMapDestColumnOptions XmlSet"},
        {"NewItemMapDestColumnOptions", "HtmlSet", "", "TFileItemMapDestColumnOptions HtmlSet"},
        {"NewItemMapDestColumnOptions", "SqlSet", "", "TFileItemMapDestColumnOptions SqlSet"},
        {"NewItemMapDestColumnOptions", "TxtSet", "", "TFileItemMapDestColumnOptions TxtSet"},
        {"NewItemMapDestColumnOptions", "TsvSet", "", "TFileItemMapDestColumnOptions TsvSet"},
        {"NewItemMapDestColumnOptions", "CsvSet", "", "TFileItemMapDestColumnOptions CsvSet"},
        {"NewItemMapDestColumnOptions", "Csv", "",
         "error: TKestrovaSessionObjectFactory.NewItemMapDestColumnOptionsError DestType: Csv"},
        {"NewDestDataViewer", "CsvSet", "", "TFileDestDataViewer CsvSet"},
        {"NewDestDataViewer", "Excel", "", "TFileDestDataViewer Excel"},
        {"NewDestDataViewer", "Sql", "", "TFileDestDataViewer Sql"},
        {"NewDestDataViewer", "Table", "", "TTableDestDataViewer Table"},
        {"NewDestDataViewer", "RdfSet", "",
         "error: TKestrovaSessionObjectFactory.NewDestDataViewerError DestType: RdfSet"},
    });
}

// Uses the product's factory without probes, which is the state of a program where no other module
// has registered its classes. Asking for such a class must give an error that names it, not a null
// pointer.
TEST_F(FactoryTest, ClassesNobodyRegisteredAreAClearError) {
    TKestrovaSessionObjectFactory Bare;
    try {
        // The kind is a temporary that lives until the call has returned or thrown, so passing a
        // reference to it is enough here.
        Bare.NewOutputDlg(*Kind("Txt", "Table"));
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        // Compares characters. EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ("TOutputDlg is not available", Error.what());
    }
    // A second registry, the one for item maps, behaves in the same way: Txt to Table selects
    // T1To1ItemMapOptions, for which Bare has no maker.
    EXPECT_THROW(Bare.NewItemMapOptions(*Kind("Txt", "Table")), EKestrova);
    // An unregistered maker leaves the class unavailable again.
    Factory.UIPartMakers().Register("TOutputDlg", {});
    // The empty maker registered above has replaced the probe for this name. The registry counts
    // the entry as missing, so a caller can withdraw a class as well as add one.
    EXPECT_FALSE(Factory.UIPartMakers().IsRegistered("TOutputDlg"));
}

// Two mappings are checked: from a file extension to a kind, and from a kind to its file dialog
// filter, default extension and section name. They are not the inverse of each other, so neither
// can be derived from the other.
TEST_F(FactoryTest, SessionFileExtensionsAndSettings) {
    EXPECT_TRUE(Factory.IsSessionFileExt("/tasks/task.ldr"));
    // Issue 105: an extension is matched in any letter case, as every word of a session is.
    EXPECT_TRUE(Factory.IsSessionFileExt("/tasks/TASK.LDR"));
    EXPECT_TRUE(Factory.IsSessionFileExt("/tasks/x.Uld"));
    EXPECT_FALSE(Factory.IsSessionFileExt("/tasks/tf.ulm"));
    // The exact sentence is compared, including the order of the extensions and the "and" before
    // the last one. A new extension therefore has to be added here too.
    EXPECT_EQ(Factory.SessionFileExtsText(),
              ".ldr (TxtToTable), .ldm (TxtSetToTable), .xlf (ExcelToTable), .uld "
              "(TableToSelectFile), .ulq (QueryToSelectFile), .uls (TableSetToSelectFile) and "
              ".ula (TableSetToSelectFileSet)");
    EXPECT_FALSE(Factory.IsSessionFileExt("/tasks/task.txt"));
    // The lookup wants the leading dot: ".ldr" and ".LDR" find TxtToTable, but "ldr" finds nothing
    // and gives an empty string instead of an error.
    EXPECT_EQ("TxtToTable", Factory.GetConvertTypeByExt(".ldr"));
    EXPECT_EQ("TxtToTable", Factory.GetConvertTypeByExt(".LDR"));
    EXPECT_EQ("TableSetToSelectFileSet", Factory.GetConvertTypeByExt(".ula"));
    EXPECT_EQ("", Factory.GetConvertTypeByExt("ldr"));

    // ExcelToTable is saved with the extension ldr, although the extension .xlf is also read as
    // ExcelToTable. The kind of such an ldr file must then come from its contents, as the
    // extension alone would say TxtToTable.
    const TSessionFileSetting Ldr = Factory.GetSessionFileSetting("ExcelToTable");
    // The extra parentheses are needed because the preprocessor would split the macro arguments at
    // the commas inside the braces.
    EXPECT_EQ((TSessionFileSetting{"Load File(*.ldr)|*.ldr", "ldr", "Load"}), Ldr);
    EXPECT_EQ((TSessionFileSetting{"Batch Unload Session(*.ula)|*.ula", "ula", "Unload"}),
              Factory.GetSessionFileSetting("TableSetToSelectFileSet"));
    // An RDF load is saved like the other one-file loads (issue 23).
    EXPECT_EQ(Ldr, Factory.GetSessionFileSetting("RdfToTable"));
    // A kind without an entry gets a default-constructed setting, not an error. The session then
    // has an empty section name.
    EXPECT_EQ(TSessionFileSetting{}, Factory.GetSessionFileSetting("RdfSetToTable"));

    // Single-file source types count as file kinds. The test is exact, so "txt" and "TxtSet" do
    // not match, and Html is not one although it can be written as a file.
    for (const char* Kind : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
        EXPECT_TRUE(TConvertSessionObjectFactory::IsFileKind(Kind)) << Kind;
    for (const char* Kind : {"Table", "Query", "TxtSet", "txt", "Html"})
        EXPECT_FALSE(TConvertSessionObjectFactory::IsFileKind(Kind)) << Kind;
}

// Goes through a whole session instead of single calls: the kind text is parsed, the setting is
// looked up, and the session fills its models from the registered factory.
TEST_F(FactoryTest, NewSessionHandsTheKindItsSetting) {
    auto Session = Factory.NewSession(TConvertTypeOptions::CreateByConvertType("TxtToTable"));
    EXPECT_EQ("Load", Session->GetSectionName());
    EXPECT_EQ("TxtToTable", Session->GetConvertTypeOptions().ConvertType);
    // The probe text proves that the session passed its own kind to the factory: "Txt" for the
    // source side and "Table" for the destination side of TxtToTable.
    EXPECT_EQ("T1ItemSourceSetOptions Txt", Reported(Session->GetSourceSetOptions()));
    EXPECT_EQ("T1ItemDestSetOptions Table", Reported(Session->GetDestSetOptions()));
    // The options inside the destination set were made too, and by the destination type: Table
    // leads to TTableDestOptions.
    EXPECT_EQ("TTableDestOptions", ModelClassName(Session->GetDestSetOptions().GetDestOptions()));

    auto Rdf = Factory.NewSession(TConvertTypeOptions::CreateByConvertType("RdfToTable"));
    EXPECT_EQ("Load", Rdf->GetSectionName());
}

// These objects are used when a session file is run without the wizard. The factory returns them
// through base class pointers, so the casts check which concrete class was chosen.
TEST_F(FactoryTest, RunPartsOfTheCommandLine) {
    auto Executor = Factory.NewSessionExecutor("task.ldr");
    EXPECT_NE(nullptr, dynamic_cast<TConvertSessionExecutor*>(Executor.get()));
    auto Outputer = Factory.NewOutputer("task.ldr", "/tmp/run.log");
    // An assertion that ends the test, since the next line goes through this pointer and would
    // crash on null.
    ASSERT_NE(nullptr, dynamic_cast<TLogConvertOutputer*>(Outputer.get()));
    EXPECT_EQ("/tmp/run.log", Outputer->GetLogFileName());
    // The qualified name switches off virtual dispatch, so this calls the base version and not the
    // override. The base has no export options for "Txt" and returns null, whereas the derived
    // factory makes TTxtExportOptions for the same type.
    EXPECT_EQ(nullptr, static_cast<TConvertSessionObjectFactory&>(Factory)
                           .TConvertSessionObjectFactory::NewFileExportOptions("Txt"));
}

// A plain TEST without the fixture, because the fixture's factory would register itself and the
// starting state would no longer be empty.
TEST(FactoryRegistration, TheNewestFactoryIsRegisteredUntilItGoes) {
    // The setter returns the factory that was current until now. It is kept so that the last line
    // can put it back and tests that run later find the state unchanged.
    TSessionModelFactory* Before = SetSessionModelFactory(nullptr);
    EXPECT_THROW(GetConvertSessionObjectFactory(), EKestrova);
    {
        // The constructor registers the factory and the destructor restores the one before it. The
        // scopes nest, so the lifetimes end in reverse order: Inner gives way to Outer, and Outer
        // to nothing.
        TKestrovaSessionObjectFactory Outer;
        EXPECT_EQ(&Outer, &GetConvertSessionObjectFactory());
        {
            TKestrovaSessionObjectFactory Inner;
            EXPECT_EQ(&Inner, &GetConvertSessionObjectFactory());
        }
        // Inner has gone, and the lookup must find Outer again and not an address of the destroyed
        // object.
        EXPECT_EQ(&Outer, &GetConvertSessionObjectFactory());
    }
    // With Outer destroyed as well, the empty registration from the start of the test is back, and
    // asking for a factory is an error once more.
    EXPECT_THROW(GetSessionModelFactory(), EKestrova);
    SetSessionModelFactory(Before);
}
