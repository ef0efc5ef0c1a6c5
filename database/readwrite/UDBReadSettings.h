// How many rows the database source fetches per request to the server, kept in section [DBRead]
// of config.ini.
#pragma once

#include <string>

/// Class-level settings only; no instances are made. Start-up calls Load once; the options dialog
/// changes the value and calls Save.
class TDBReadSettings {
public:
    TDBReadSettings() = delete;

    /// Rows fetched per request; 50 until Load runs. The reader maker uses it only when it lies in
    /// 1 to 65,535.
    static int ReadBuffer;

    /// ReadBuffer := 50; when config.ini exists, [DBRead] ReadBuffer (default 50), and when that
    /// gives 50 the older [Unload] ReadBuffer (default 50). Errors of the INI layer pass on.
    static void Load();
    /// Writes ReadBuffer into [DBRead] of config.ini, creating the file when missing.
    static void Save();

    /// As Load and Save, on a given settings file.
    static void LoadFrom(const std::string& FileName);
    static void SaveTo(const std::string& FileName);
};
