// The logged-on source database as the table and query source options see it. The database layer
// (above this one) implements it and the application registers it at start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TDBReader;
class TDBStructDictionary;

/// The source side of the process: its kind, its logon, its catalogue and its record sources.
class TSourceDBSide {
public:
    virtual ~TSourceDBSide() = default;

    /// The database kind name of the side ("Oracle"); it also picks the SQL dialect.
    virtual std::string GetDBType() const = 0;
    /// The caption of the side's connection, as the logon shows it.
    virtual std::string GetConnectionCaption() const = 0;
    /// A new record source on the side's connection (the source conversion object factory's).
    virtual std::unique_ptr<TDBReader> NewDBReader() = 0;
    /// The catalogue that table structures of this side read; owned by the side.
    virtual TDBStructDictionary& GetStructDictionary() = 0;
    /// The schema the logon works in.
    virtual std::string GetCurrentSchema() = 0;
    /// The table names, and the view names, of a schema.
    virtual std::vector<std::string> GetTables(const std::string& Schema) = 0;
    virtual std::vector<std::string> GetViews(const std::string& Schema) = 0;
};

/// Registers the side (not owned; nullptr unregisters) and returns the one registered before.
TSourceDBSide* SetSourceDBSide(TSourceDBSide* Side);
/// The registered side; nullptr while none is.
TSourceDBSide* FindSourceDBSide();
/// The registered side. Throws EKestrova "No source database is available" while none is.
TSourceDBSide& GetSourceDBSide();
