// What a conversion session asks of the session object factory: its kind-dependent option models.
// The application registers the one factory at start-up; tests register their own.
#pragma once

#include <memory>
#include <string>

class TConvertSession;
class TConvertTypeOptions;
class TDestOptions;
class TDestSetContainOptions;
class TDestSetOptions;
class TFileExportOptions;
class TItemMapDestColumnOptions;
class TItemMapOptions;
class TItemMapSourceColumnOptions;
class TSourceOptions;
class TSourceSetChoiceOptions;
class TSourceSetOptions;

/// Makes the option models whose class depends on the task kind. Every object returned is new and
/// owned by the caller. A kind or type the factory does not offer raises EKestrova naming it.
class TSessionModelFactory {
public:
    virtual ~TSessionModelFactory() = default;

    /// The source set of the task kind (one item or many).
    virtual std::unique_ptr<TSourceSetOptions>
    NewSourceSetOptions(const TConvertTypeOptions& Options) = 0;
    /// The destination set of the task kind.
    virtual std::unique_ptr<TDestSetOptions>
    NewDestSetOptions(const TConvertTypeOptions& Options) = 0;
    /// The item map of the task kind.
    virtual std::unique_ptr<TItemMapOptions>
    NewItemMapOptions(const TConvertTypeOptions& Options) = 0;
    /// The source options of one item of the given type ("Txt", "Table", ...).
    virtual std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& ItemType) = 0;
    /// The destination options of one item of the given type.
    virtual std::unique_ptr<TDestOptions> NewDestOptions(const std::string& ItemType) = 0;

    // The parts of the set and map models, made here so that those models take them ready-made.
    // Each raises EKestrova naming the operation and the type when the factory does not offer it.

    /// The item choice of a many-item source of the item type (a schema, a folder).
    virtual std::unique_ptr<TSourceSetChoiceOptions>
    NewSourceSetChoiceOptions(const std::string& ItemType);
    /// The format settings of a file type ("Txt", "Json", ...).
    virtual std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& FileType);
    /// The container that places each item of a many-item destination of the item type.
    virtual std::unique_ptr<TDestSetContainOptions>
    NewDestSetContainOptions(const std::string& ItemType);
    /// The source column of the item map of a many-to-many task ("TableSet", ...).
    virtual std::unique_ptr<TItemMapSourceColumnOptions>
    NewItemMapSourceColumnOptions(const std::string& SourceType);
    /// The destination column of the item map of a many-to-many task ("CsvSet", ...).
    virtual std::unique_ptr<TItemMapDestColumnOptions>
    NewItemMapDestColumnOptions(const std::string& DestType);

    /// A new session for the options (which it then owns), with the session-file setting of their
    /// kind (an empty setting when the kind has none).
    virtual std::unique_ptr<TConvertSession>
    NewSession(std::unique_ptr<TConvertTypeOptions> Options);
    /// The kind registered for a session-file extension with its dot, ignoring letter case; empty
    /// when none is.
    virtual std::string GetConvertTypeByExt(const std::string& Ext) const;
};

/// The registered factory. Throws EKestrova when none is registered.
TSessionModelFactory& GetSessionModelFactory();
/// Registers the factory (not owned; nullptr unregisters). Returns the one registered before.
TSessionModelFactory* SetSessionModelFactory(TSessionModelFactory* Factory);
