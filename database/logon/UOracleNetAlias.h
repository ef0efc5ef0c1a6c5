// The Oracle network aliases (net service names) that the logon form offers, read from
// tnsnames.ora.
#pragma once

#include <string>

class TTextList;

/// A setting of the Oracle client; on this platform the client takes its settings from the
/// environment, so this is the environment variable of that name. Empty when not set.
std::string GetOracleSetting(const std::string& Name);
/// The TNS_ADMIN folder; empty when not set.
std::string GetTnsAdmin();
/// The ORACLE_HOME folder; empty when not set.
std::string GetOracleHome();
/// The tnsnames.ora to read: in the TNS_ADMIN folder, else /etc/tnsnames.ora, else in
/// ORACLE_HOME/network/admin; the first that exists, or empty. The connection layer resolves
/// aliases from the same file.
std::string GetTnsNamesFile();
/// Clears Items and adds the alias names of GetTnsNamesFile in file order: names of several
/// entries sharing one descriptor are listed one by one, a ".WORLD" step (any case) is left out
/// ("ORCL.WORLD" gives "ORCL"), a name is listed once, and commented-out entries give nothing.
/// A missing file gives an empty list; nothing is raised.
void FillAliases(TTextList& Items);
