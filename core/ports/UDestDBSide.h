// The logged-on destination database as the table destination options see it. The database layer
// (above this one) implements it and the application registers it at start-up.
#pragma once

#include <memory>
#include <string>

class TDBStructDictionary;
class TDBWriter;

/// The destination side of the process: its kind, its logon, its catalogue and its record
/// destinations.
class TDestDBSide {
public:
    virtual ~TDestDBSide() = default;

    /// The database kind name of the side ("Oracle").
    virtual std::string GetDBType() const = 0;
    /// The caption of the side's connection: user, server, port and database.
    virtual std::string GetConnectionCaption() const = 0;
    /// A new record destination on the side's connection (the destination conversion object
    /// factory's: the Oracle one for an Oracle connection).
    virtual std::unique_ptr<TDBWriter> NewDBWriter() = 0;
    /// The catalogue that table structures of this side read; owned by the side.
    virtual TDBStructDictionary& GetStructDictionary() = 0;
    /// The schema the logon works in.
    virtual std::string GetCurrentSchema() = 0;
};

/// Registers the side (not owned; nullptr unregisters) and returns the one registered before.
TDestDBSide* SetDestDBSide(TDestDBSide* Side);
/// The registered side; nullptr while none is.
TDestDBSide* FindDestDBSide();
/// The registered side. Throws EKestrova "No destination database is available" while none is.
TDestDBSide& GetDestDBSide();
