// The session object factory of conversion sessions: makes every kind-dependent part of a task
// (session, executor, outputer, wizard pages, option models, data viewers) from kind texts.
#pragma once

#include "core/model/UConvertTypeOptions.h"
#include "core/model/USessionModelFactory.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TConvertOutputer;
class TConvertSession;
class TDataConvertModel;
class TDestOptions;
class TDestSetContainOptions;
class TDestSetOptions;
class TFileExportOptions;
class TItemMapDestColumnOptions;
class TItemMapOptions;
class TItemMapSourceColumnOptions;
class TSessionExecutor;
class TSourceOptions;
class TSourceSetChoiceOptions;
class TSourceSetOptions;

/// A window part the factory makes (a wizard page or a result viewer). The window layer derives
/// its page and viewer classes from it and registers their makers at start-up.
class TUIPart {
public:
    virtual ~TUIPart() = default;
};

/// What a registered maker receives.
struct TFactoryMakeArgs {
    /// The task kind (pages, item maps); nullptr for the operations that take a type name.
    const TConvertTypeOptions* Options = nullptr;
    /// The type name the class is made with ("Txt", "TableSet", ...); empty when none.
    std::string TypeName;
    /// The set type of a many-item source set: "SetTypeNTo1" or "SetTypeNToN".
    std::string SetType;
    /// What the page is set to after it is made: the file masks of a folder page
    /// ("*.csv;*.*"), or the file type of a text page ("Txt", "Csv", "Tsv"); empty when none.
    std::string Setting;
};

/// Makers of the classes the factory chooses by name but that other modules define.
template <class TBase> class TFactoryRegistry {
public:
    using TMaker = std::function<std::unique_ptr<TBase>(const TFactoryMakeArgs&)>;

    /// Registers the maker of a class and returns the one it replaces (empty at first); an empty
    /// maker unregisters.
    TMaker Register(const std::string& ClassName, TMaker Maker) {
        TMaker Previous;
        const auto Found = Makers_.find(ClassName);
        if (Found != Makers_.end()) {
            Previous = std::move(Found->second);
            Makers_.erase(Found);
        }
        if (Maker)
            Makers_.emplace(ClassName, std::move(Maker));
        return Previous;
    }
    bool IsRegistered(const std::string& ClassName) const { return Makers_.count(ClassName) > 0; }
    /// A new object of the class. Raises EKestrova "<class> is not available" without a maker (or
    /// when the maker makes nothing).
    std::unique_ptr<TBase> Make(const std::string& ClassName, const TFactoryMakeArgs& Args) const;

private:
    std::map<std::string, TMaker> Makers_;
};

/// Raises EKestrova "<class> is not available".
[[noreturn]] void RaiseClassNotAvailable(const std::string& ClassName);

template <class TBase>
std::unique_ptr<TBase> TFactoryRegistry<TBase>::Make(const std::string& ClassName,
                                                     const TFactoryMakeArgs& Args) const {
    const auto Found = Makers_.find(ClassName);
    if (Found == Makers_.end())
        RaiseClassNotAvailable(ClassName);
    auto Made = Found->second(Args);
    if (!Made)
        RaiseClassNotAvailable(ClassName);
    return Made;
}

/// The factory of conversion sessions. It holds the session-file extensions and the session-file
/// settings of every kind (filled at construction by InitSessionFileExts and
/// InitSessionFileSettings), and decides the one-item / many-item shape of the sets and maps.
/// The per-type choices belong to the product's factory that derives from it.
///
/// Constructing a factory registers it as the session object factory of the process; destroying
/// it restores the one registered before. Every object returned is new and owned by the caller.
class TConvertSessionObjectFactory : public TSessionModelFactory {
public:
    TConvertSessionObjectFactory();
    ~TConvertSessionObjectFactory() override;
    TConvertSessionObjectFactory(const TConvertSessionObjectFactory&) = delete;
    TConvertSessionObjectFactory& operator=(const TConvertSessionObjectFactory&) = delete;

    // --- Sessions and runs ---

    /// Whether the file's extension (with its dot) is one of the session-file extensions, in any
    /// letter case ("task.ldr" and "TASK.LDR" yes, "task.txt" no).
    virtual bool IsSessionFileExt(const std::string& FileName) const;
    /// Which extensions name which task kind, for a message: ".ldr (TxtToTable), ..., .ula
    /// (TableSetToSelectFileSet)".
    std::string SessionFileExtsText() const;
    /// The session of a session file: the kind stored in it, else the kind of its extension (the
    /// unload destination "SelectFile" / "SelectFileSet" replaced by the file type it writes),
    /// loaded from the file. Errors of reading and of the kind's models pass on.
    virtual std::unique_ptr<TConvertSession> NewSession(const std::string& FileName);
    /// A new session of the kind, given the session-file setting of its ConvertType (an empty one
    /// when the kind has none).
    std::unique_ptr<TConvertSession>
    NewSession(std::unique_ptr<TConvertTypeOptions> Options) override;
    /// The executor of a command-line run.
    virtual std::unique_ptr<TSessionExecutor> NewSessionExecutor(const std::string& SessionFile);
    /// The log outputer of a command-line run, writing into LogFile.
    virtual std::unique_ptr<TConvertOutputer> NewOutputer(const std::string& SessionFile,
                                                          const std::string& LogFile);
    /// The kind's session-file setting; an empty record when it has none.
    TSessionFileSetting GetSessionFileSetting(const std::string& ConvertType) const;
    /// The kind listed for an extension with its dot, ignoring letter case; empty when none.
    std::string GetConvertTypeByExt(const std::string& Ext) const override;
    /// Whether the type is one of the file types "Txt", "Csv", "Tsv", "Ini", "Excel", "Xml",
    /// "Json", "Rdf" (exact).
    static bool IsFileKind(const std::string& TypeName);

    // --- Sets and maps of the task kind ---

    /// One to one: "T1To1ItemMapOptions"; many to one: "TNTo1ItemMapOptions"; many to many:
    /// "TNToNItemMapOptions" made with the options. Any other kind raises
    /// "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + the kind.
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& Options) override;
    /// One to one: "T1ItemSourceSetOptions" of SourceType; many to one / many to many:
    /// "TNItemSourceSetOptions" of the item kind with "SetTypeNTo1" / "SetTypeNToN". Any other
    /// kind raises "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: "
    /// + the kind.
    std::unique_ptr<TSourceSetOptions>
    NewSourceSetOptions(const TConvertTypeOptions& Options) override;
    /// One to one and many to one: "T1ItemDestSetOptions" of DestType; many to many:
    /// "TNItemDestSetOptions" of the item kind. Any other kind raises
    /// "TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " + the kind.
    std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& Options) override;

    // --- Pages the factory decides itself ---

    /// A "TItemMapDlg" page.
    std::unique_ptr<TUIPart> NewItemMapDlg(const TConvertTypeOptions& Options);
    /// "TPreviewSummaryDlg" when DestType is "Table", else "TSimpleSummaryDlg".
    std::unique_ptr<TUIPart> NewSummaryDlg(const TConvertTypeOptions& Options);
    /// "TOutputDlg" for a one-to-one kind, else "TOutputAllDlg".
    std::unique_ptr<TUIPart> NewOutputDlg(const TConvertTypeOptions& Options);

    // --- Per-type choices of the product ---

    virtual std::unique_ptr<TUIPart> NewSourceSetDlg(const TConvertTypeOptions& Options) = 0;
    virtual std::unique_ptr<TUIPart> NewDestSetDlg(const TConvertTypeOptions& Options) = 0;
    virtual std::unique_ptr<TUIPart> NewOpenSourceDlg(const TConvertTypeOptions& Options) = 0;
    virtual std::unique_ptr<TUIPart> NewSetTargetDlg(const TConvertTypeOptions& Options) = 0;
    std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& ItemType) override = 0;
    std::unique_ptr<TSourceSetChoiceOptions>
    NewSourceSetChoiceOptions(const std::string& ItemType) override = 0;
    /// Nothing in this class.
    std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& FileType) override;
    std::unique_ptr<TDestOptions> NewDestOptions(const std::string& ItemType) override = 0;
    std::unique_ptr<TDestSetContainOptions>
    NewDestSetContainOptions(const std::string& ItemType) override = 0;
    std::unique_ptr<TItemMapSourceColumnOptions>
    NewItemMapSourceColumnOptions(const std::string& SourceType) override = 0;
    std::unique_ptr<TItemMapDestColumnOptions>
    NewItemMapDestColumnOptions(const std::string& DestType) override = 0;
    virtual std::unique_ptr<TUIPart> NewDestDataViewer(const std::string& DestType) = 0;

    // --- Registries of the classes other modules define ---

    /// Source options defined elsewhere (none while the factory makes every source kind itself).
    TFactoryRegistry<TSourceOptions>& SourceOptionsMakers() { return FSourceOptionsMakers; }
    /// "T1ItemSourceSetOptions", "TNItemSourceSetOptions".
    TFactoryRegistry<TSourceSetOptions>& SourceSetMakers() { return FSourceSetMakers; }
    /// "T1ItemDestSetOptions", "TNItemDestSetOptions".
    TFactoryRegistry<TDestSetOptions>& DestSetMakers() { return FDestSetMakers; }
    /// "T1To1ItemMapOptions", "TNTo1ItemMapOptions", "TNToNItemMapOptions".
    TFactoryRegistry<TItemMapOptions>& ItemMapMakers() { return FItemMapMakers; }
    /// "TFolderContainOptions".
    TFactoryRegistry<TDestSetContainOptions>& ContainMakers() { return FContainMakers; }
    /// "TSchemaChoiceOptions", "TFolderChoiceOptions".
    TFactoryRegistry<TSourceSetChoiceOptions>& ChoiceMakers() { return FChoiceMakers; }
    /// "TTableItemMapSourceColumnOptions".
    TFactoryRegistry<TItemMapSourceColumnOptions>& SourceColumnMakers() {
        return FSourceColumnMakers;
    }
    /// "TFileItemMapDestColumnOptions".
    TFactoryRegistry<TItemMapDestColumnOptions>& DestColumnMakers() { return FDestColumnMakers; }
    /// Wizard pages and result viewers, by class name ("TOpenTxtDlg", "TFileDestDataViewer", ...).
    TFactoryRegistry<TUIPart>& UIPartMakers() { return FUIPartMakers; }

protected:
    /// Fills the extension list; nothing here.
    virtual void InitSessionFileExts() {}
    /// Fills the settings of the kinds; nothing here.
    virtual void InitSessionFileSettings() {}
    /// Called by the most derived constructor: fills both tables.
    void InitTables();

    /// Extension with its dot -> kind text, in order.
    std::vector<std::pair<std::string, std::string>> SessionFileExts;
    /// Kind text -> session-file setting.
    std::map<std::string, TSessionFileSetting> SessionFileSettings;

private:
    TSessionModelFactory* FPrevious = nullptr;
    TFactoryRegistry<TSourceOptions> FSourceOptionsMakers;
    TFactoryRegistry<TSourceSetOptions> FSourceSetMakers;
    TFactoryRegistry<TDestSetOptions> FDestSetMakers;
    TFactoryRegistry<TItemMapOptions> FItemMapMakers;
    TFactoryRegistry<TDestSetContainOptions> FContainMakers;
    TFactoryRegistry<TSourceSetChoiceOptions> FChoiceMakers;
    TFactoryRegistry<TItemMapSourceColumnOptions> FSourceColumnMakers;
    TFactoryRegistry<TItemMapDestColumnOptions> FDestColumnMakers;
    TFactoryRegistry<TUIPart> FUIPartMakers;
};

/// The registered session object factory as a conversion factory. Raises EKestrova "No session
/// object factory is registered." when none is, and "The session object factory makes no
/// conversion parts." when the registered one is of another kind.
TConvertSessionObjectFactory& GetConvertSessionObjectFactory();
