// Base of every option model of a task, and the routines that classify set kinds by type name.
#pragma once

#include <cstdint>
#include <string>

class IniFile;

/// An option model: saves its keys into one section of an INI file, loads them back, compares
/// itself with another model of its class and describes itself in one line.
///
/// Every Save/Load call opens its own short-lived INI object on the file, so keys and sections that
/// the model does not write stay as they were. Booleans are written "1"/"0" and read as true only
/// when the value begins with "1"; a missing key (or an empty Boolean) gives the model's default.
class TDataConvertModel {
public:
    TDataConvertModel() = default;
    virtual ~TDataConvertModel() = default;
    TDataConvertModel(const TDataConvertModel&) = delete;
    TDataConvertModel& operator=(const TDataConvertModel&) = delete;

    /// Writes the model's keys into the section. Errors of the INI file propagate.
    virtual void SaveToFile(const std::string& FileName, const std::string& SectionName) = 0;
    /// Reads the model's keys from the section; missing keys give the defaults.
    virtual void LoadFromFile(const std::string& FileName, const std::string& SectionName) = 0;
    /// Whether Other is a model of the very same class with equal settings (false for any other
    /// class).
    [[nodiscard]] virtual bool SameAs(const TDataConvertModel& Other) const = 0;
    /// Called by the session right after LoadFromFile; nothing in the base.
    virtual void AfterLoad() {}
    /// Empty when every setting is within its documented range; otherwise what is wrong, naming
    /// the key, the value and the allowed range. A model that owns other models asks them too.
    /// The session runs it once after loading, before anything is converted.
    [[nodiscard]] virtual std::string Validate() const { return ""; }
    /// "DataConvertModel class " followed by the class name, unless a model says more.
    virtual std::string GetDescription() const;

protected:
    /// Whether Other's dynamic class is exactly this model's class (the first test of every
    /// SameAs).
    bool IsSameClass(const TDataConvertModel& Other) const;
};

/// Readable class name of a model ("TConvertMiscOptions").
std::string ModelClassName(const TDataConvertModel& Model);

/// Whether a source or destination type names a set of items: it contains "Set" (case-sensitive)
/// and is neither "REDISSET" nor "REDISZSET".
bool IsSetKind(const std::string& KindName);
/// The kind of one item of a set kind: the text before the first "Set" ("TxtSet" gives "Txt");
/// any other name unchanged.
std::string GetSetItemKind(const std::string& KindName);
/// The plural noun of a set's items: "tables" for "TableSet", "collections" for
/// "MongoCollectionSet", "files" for every other name.
std::string GetSetItemsName(const std::string& KindName);
/// Whether the items of the kind are files (GetSetItemsName gives "files").
bool IsFileSetKind(const std::string& KindName);

/// Empty when Min <= Value <= Max; otherwise "Key=Value is out of range, allowed: Min to Max".
[[nodiscard]] std::string RangeError(const std::string& Key, int64_t Value, int64_t Min,
                                     int64_t Max);
/// A 32-bit integer key: its decimal value, limited to the 32-bit range (so that a value too
/// large for the field still fails its range check instead of turning into the default); Default
/// when missing, empty or not a number.
int32_t ReadInt32Setting(IniFile& Ini, const std::string& Section, const std::string& Key,
                         int32_t Default);
/// Empty when the key is missing, empty or a whole number; otherwise "Key=text is not a number".
[[nodiscard]] std::string NotANumberError(IniFile& Ini, const std::string& Section,
                                          const std::string& Key);
