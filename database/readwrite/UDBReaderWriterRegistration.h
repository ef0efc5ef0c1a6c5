// Start-up wiring of the database source and destinations into the makers of the conversion
// object factory and into the record loop's export setting.
#pragma once

struct TDBConvertObjectMakers;

/// Fills the makers of the database source (TUniDBReader) and destinations (TUniDBWriter,
/// TOracleWriter), each bound to the connection it is made for; points the record loop's
/// NotCreateEmptyExportFile at TDBExportSettings; and, on the first call of the process, loads
/// TDBReadSettings and TDBExportSettings from config.ini.
void RegisterDBReaderWriter(TDBConvertObjectMakers& Makers);
