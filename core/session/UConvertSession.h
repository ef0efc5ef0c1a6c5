// A conversion task: six option models saved together as one section of a session file, and the
// conversion item that the engine prepares for each of the task's items.
#pragma once

#include "platform/ini/IniKeyReads.h"

#include "core/session/UTaskSession.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TConvertItem;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TConvertTypeOptions;
class TDataConvertModel;
class TDestSetOptions;
class TItemMapOptions;
class TSourceSetOptions;

/// The session of one task. Its model list holds, in this order, the task kind, the source set,
/// the destination set, the item map, the row selection and the miscellaneous options; saving,
/// loading, comparing and describing follow that order. All models write into one section.
class TConvertSession : public TTaskSession {
public:
    /// Takes the task-kind options and asks the registered session object factory for the source
    /// set, destination set and item map of that kind (its errors propagate, nothing is kept);
    /// records files in the process-wide saved-task store.
    explicit TConvertSession(std::unique_ptr<TConvertTypeOptions> ConvertTypeOptions);
    ~TConvertSession() override;

    /// Writes every model (SaveModels) into a copy of the file; only when all are stored is the
    /// file backed up and recorded (see TTaskSession) and replaced by the copy in one step.
    void SaveToFile(const std::string& FileName) override;
    /// Reads every model from the file, each followed by its AfterLoad unless its Validate finds a
    /// setting out of range (Validate then tells the caller). Without a section name the
    /// section is detected from the file's text; without a stored kind the kind comes from the
    /// file's extension. Throws EInOutError when the file does not exist.
    void LoadFromFile(const std::string& FileName) override;
    /// Equal model counts and every model SameAs its counterpart.
    [[nodiscard]] bool SameAs(const TTaskSession& Other) const override;
    /// Writes every model into the section ("Convert" when the session has none yet).
    void SaveModels(const std::string& FileName) override;
    /// False once the session has a file; otherwise true when no destination is described or
    /// there is no item.
    bool IsEmpty() const override;
    /// A new session of a copy of the task kind, made by the registered factory.
    std::unique_ptr<TTaskSession> NewSameKind() const override;
    /// "From : " source, CR LF, "To : " destination.
    std::string GetDescription() const override;
    /// Empty when every model's settings are valid; otherwise the first model's error, after
    /// "Invalid setting in session file " + the file + ", section [" + the section + "]: ". Run
    /// it after LoadFromFile and before the first item.
    /// After the models' errors, the error of the section's own keys: a value that is not a
    /// whole number or a Boolean where one is read, or a key no setting reads that is one letter
    /// away from a key the task reads and lacks (a misspelling).
    [[nodiscard]] std::string Validate() const;
    /// The refusal of the first line of the file that no reader takes, placed where the line
    /// stands ("Invalid setting in session file " + the file + ", section [...]: " or ": " for a
    /// line above the first section): a line above the first section, a line of the task's or a
    /// logon section that is no Key=Value setting, or the header of a section neither the task
    /// nor its logons read (its number and text); empty when none.
    static std::string LinesRefusal(const std::string& FileName, const std::string& Section);
    /// The keys that name a table, schema or view of the database (the table lists of sets
    /// too), as the models read them by name.
    static const std::vector<std::string>& ObjectNameKeys();
    /// The refusal of the first ObjectNameKeys key of the task section of FileName that holds a
    /// control byte, or key naming columns with one at a name's end, as the session's check
    /// words it; empty when none does. Read without the models, so that the refusal comes
    /// before any logon.
    static std::string ObjectNameKeysProblem(const std::string& FileName);
    /// What the last LoadFromFile found odd but harmless in the task's section: keys no setting
    /// reads, repeated keys, a repeated section. Each names the file, section and key.
    const std::vector<std::string>& GetLoadWarnings() const { return FLoadWarnings; }

    /// Prepares the conversion item for item Index: the item map selects it, the models are
    /// described in the debug log and the item receives the current models. Raises
    /// "Log File can not set to Source Data File." when the log file is the file source itself.
    void PrepareItem(int32_t Index);
    /// The item map's item count.
    int32_t GetItemCount() const;
    /// Short name of the current source item, as the run's item list shows it.
    std::string GetSourceItemName() const;
    /// Short name of the current destination item.
    std::string GetDestItemName() const;
    /// Logs every model's description at debug level, in list order.
    void LogModelDescriptions() const;

    TConvertTypeOptions& GetConvertTypeOptions() const { return *FConvertTypeOptions; }
    TSourceSetOptions& GetSourceSetOptions() const { return *FSourceSetOptions; }
    TDestSetOptions& GetDestSetOptions() const { return *FDestSetOptions; }
    TItemMapOptions& GetItemMapOptions() const { return *FItemMapOptions; }
    TConvertRowsSelectOptions& GetRowsSelectOptions() const { return *FRowsSelectOptions; }
    TConvertMiscOptions& GetMiscOptions() const { return *FMiscOptions; }
    TConvertItem& GetConvertItem() const { return *FConvertItem; }
    /// The six models in list order.
    const std::vector<std::unique_ptr<TDataConvertModel>>& GetModels() const { return FModels; }

private:
    /// Checks the keys of the task's section against the reads the models made of them.
    void CheckSectionKeys(const std::string& FileName, const std::vector<IniKeyRead>& Reads);
    /// The first section of the file that neither the task (Section) nor its logons read, named
    /// with its line; empty when none.
    static std::string UnknownSectionProblem(const std::string& FileName,
                                             const std::string& Section);
    /// The first key of the section, other than a path, whose value is a pair of quotes around
    /// nothing, or a key naming columns whose value stands between quotes (see
    /// IniColumnsQuoteRefusal), named; empty when none.
    std::string QuotedValueProblem(const std::string& FileName,
                                   const std::vector<IniKeyRead>& Reads) const;

    /// Why the destination file's name does not fit the task: its extension names another
    /// writer than the one chosen, named with the key that chose it; empty when it fits.
    std::string DestFileNameProblem() const;

    std::vector<std::unique_ptr<TDataConvertModel>> FModels;
    /// The section's key error found by the last LoadFromFile; empty when none.
    std::string FKeyError;
    /// The first key one letter away from a key the task reads and lacks; empty when none.
    std::string FMisspeltKeyError;
    /// The refusal of a line no reader takes, with its own place in the file.
    std::string FLinesError;
    /// The first path key whose value is no path of this system; empty when none. Named before
    /// what the models make of the path ("Folder C:\in not exist.").
    std::string FPathKeyError;
    /// The section's keys no setting reads, named after a setting refused as missing or empty
    /// (SourceQuery= where the query is read from Sql=); empty when every key is read.
    std::string FUnreadKeysNote;
    std::vector<std::string> FLoadWarnings;
    TConvertTypeOptions* FConvertTypeOptions = nullptr;
    TSourceSetOptions* FSourceSetOptions = nullptr;
    TDestSetOptions* FDestSetOptions = nullptr;
    TItemMapOptions* FItemMapOptions = nullptr;
    TConvertRowsSelectOptions* FRowsSelectOptions = nullptr;
    TConvertMiscOptions* FMiscOptions = nullptr;
    // Declared last: freed before the models it refers to.
    std::unique_ptr<TConvertItem> FConvertItem;
};
