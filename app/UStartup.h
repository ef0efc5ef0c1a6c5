// Start-up and finalisation of the program's modules: the hooks the libraries leave open for the
// layers above them, and the settings read once per process.
#pragma once

/// Registers, once per process, the makers and hooks of the database and file layers (database
/// sides, SQL dialects, statement builders, SSH tunnel, text sources, bad-row files) and reads the
/// process-wide settings of config.ini ([DBImport], [Oracle]). Calling it again does nothing.
void InitializeModules();

/// The counterpart at the end of the process; nothing needs undoing yet.
void FinalizeModules();
