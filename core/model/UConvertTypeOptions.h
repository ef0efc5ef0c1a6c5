// The kind of a task (which source, which destination) and the vocabulary of kinds: session-file
// settings, the extension table, section detection and the one-item / many-item tests.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <memory>
#include <string>
#include <vector>

/// Save-dialog filter, extension (without its dot) and INI section of the session files of a kind.
struct TSessionFileSetting {
    /// Filter of the open and save dialogs, e.g. "Load File(*.ldr)|*.ldr".
    std::string Filter;
    /// Default extension without its dot, e.g. "ldr".
    std::string Ext;
    /// Section that holds the task, e.g. "Load".
    std::string Category;

    bool operator==(const TSessionFileSetting&) const = default;
};

/// One kind and its session-file setting.
struct TKindSessionFileSetting {
    std::string ConvertType;
    TSessionFileSetting Setting;
};

/// One session-file extension (with its dot) and the kind it stands for.
struct TSessionFileExt {
    std::string Ext;
    std::string ConvertType;
};

/// The kind of a task: four texts stored under keys of the same names in the task's section.
/// Compared case-sensitively.
class TConvertTypeOptions : public TDataConvertModel {
public:
    /// The kind text: source type, "To", destination type ("TxtToTable",
    /// "TableSetToSelectFileSet").
    std::string ConvertType;
    /// Source type name ("Txt", "TableSet", ...).
    std::string SourceType;
    /// Destination type name ("Table", "Excel", "TxtSet", ...).
    std::string DestType;
    /// "File" or "Url" for a single source file; empty for every other kind.
    std::string SourceStoreType;

    /// New options of the kind text: types split at the first "To" (both empty without "To").
    static std::unique_ptr<TConvertTypeOptions> CreateByConvertType(const std::string& ConvertType);
    /// The options stored in a session file under its detected section; nullptr when no section is
    /// detected or the stored SourceType or DestType is empty. Throws EInOutError when the file
    /// cannot be read.
    static std::unique_ptr<TConvertTypeOptions> CreateBySessionFile(const std::string& FileName);
    /// A copy of the four fields; an empty SourceType or DestType is filled from ConvertType.
    static std::unique_ptr<TConvertTypeOptions> CreateCopy(const TConvertTypeOptions& Other);
    /// The kind of a session file as a whole: the stored kind, else the kind of the file's
    /// extension (empty types when neither is known); a DestType of "SelectFile" / "SelectFileSet"
    /// becomes the file type that the unload session writes (plus "Set"). Never nullptr. Throws
    /// EInOutError when the file cannot be read.
    static std::unique_ptr<TConvertTypeOptions> CreateForSessionFile(const std::string& FileName);

    /// The section under which a session file holds its task: the first of "Load", "Unload",
    /// "Import", "Export", "Convert" that the file holds as a section (as the INI reader finds
    /// sections, names without regard to case); empty when none occurs. Throws EInOutError when
    /// the file cannot be read (a missing file included).
    static std::string GetSessionSection(const std::string& FileName);
    /// Every such task section the file holds, in that order, each named as the file writes it.
    /// More than one means the file holds two tasks. Throws as GetSessionSection does.
    static std::vector<std::string> GetTaskSections(const std::string& FileName);
    /// The section names a task may stand under, in the order GetSessionSection searches them.
    static const std::vector<std::string>& TaskSectionNames();
    /// The file types a task writes: "Excel", "Json", "Xml", "Html", "Sql", "Txt", "Csv", "Tsv".
    static const std::vector<std::string>& FileDestKinds();
    /// The file type that an unload session file writes: DestType of [Unload], or its FileType when
    /// DestType is empty or "SelectFile"; "CSV" in any letter case gives "Txt". FileType is a word
    /// of FileDestKinds in any letter case; any other value is given as it stands.
    static std::string ReadUnloadDestType(const std::string& FileName);
    /// Why the [Unload] FileType of a file whose DestType is empty or "SelectFile" names no file
    /// type a task writes ("FileType=zzz is none of the words ..."); empty when it names one, or
    /// when DestType decides.
    static std::string UnloadFileTypeProblem(const std::string& FileName);

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// Reads the four keys; each field is overwritten (empty when its key is missing).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// A ConvertType that names no kind ("<source>To<destination>" of the known type names) is
    /// refused, listing the kinds a session file is saved with.
    [[nodiscard]] std::string Validate() const override;
    /// How ConvertType and the SourceType or DestType key disagree, empty when they agree (or
    /// either is empty). CannotBeOne tells whether the two name tasks of different shapes or
    /// sides, which no run can be (refused by Validate); otherwise the task runs as the type key
    /// says, which the text says.
    std::string KindsDisagreement(bool& CannotBeOne) const;

    /// "ConvertType: %s, SourceType: %s, DestType: %s, SourceStoreType: %s".
    std::string GetKindDescription() const;
    /// Neither type is a set kind.
    bool Is1To1() const;
    /// The source type is a set kind and the destination type is not.
    bool IsNTo1() const;
    /// Both types are set kinds. (A single source into a set satisfies none of the three tests.)
    bool IsNToN() const;
};

/// The options of the task being built in a wizard or run from the command line; never owns them.
/// Set by the wizard and the command-line run before the task's parts are made.
extern TConvertTypeOptions* CurrentConvertTypeOptions;

/// The session-file settings of every kind that can be saved, in their fixed order.
const std::vector<TKindSessionFileSetting>& KnownSessionFileSettings();
/// The setting of a kind (exact text); an empty record for a kind without one.
TSessionFileSetting GetKindSessionFileSetting(const std::string& ConvertType);
/// The session-file extensions and their kinds, in their fixed order (".ldr" first).
const std::vector<TSessionFileExt>& KnownSessionFileExts();
/// The kind of a session-file extension given with its dot, ignoring letter case; empty when
/// unknown.
std::string GetConvertTypeByExt(const std::string& Ext);
