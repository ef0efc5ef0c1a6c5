// Start-up wiring of the database layer into the hooks that the layers below it leave open.
#pragma once

#include <memory>

class TDBObjectFactory;
class TDBConvertObjectFactory;
class TDestDBSide;
class TSourceDBSide;
class TSqlDialect;
class TDBHelper;

/// Fills, once at start-up, before any database side is used:
/// - the SQL dialect maker of load statements (SetSqlDialectMaker) with the dialects of
///   TDBObjectFactory::CreateDBHelper;
/// - the database source and destination makers of TDBConvertObjectFactory (the provider name of
///   a connection, then RegisterDBReaderWriter);
/// - the SSH tunnel of logons (RegisterSSHConnection);
/// - the type map's hooks (TDBFieldTypeMap): each kind's dialect adjustment and the destination
///   side's server version.
/// Calling it again does no harm.
void RegisterDatabaseLayer();

/// The source side of the process over a database object factory (not owned; it must outlive the
/// side), for SetSourceDBSide.
std::unique_ptr<TSourceDBSide> NewSourceDBSide(TDBObjectFactory& Factory);

/// The destination side of the process over a database object factory and the conversion factory
/// of that side (neither owned; both must outlive the side), for SetDestDBSide.
std::unique_ptr<TDestDBSide> NewDestDBSide(TDBObjectFactory& Factory,
                                           TDBConvertObjectFactory& ConvertFactory);

/// A load-statement dialect answering through a database kind's dialect (owned).
std::unique_ptr<TSqlDialect> NewSqlDialect(std::unique_ptr<TDBHelper> Helper);
