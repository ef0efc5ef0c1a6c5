// Whether an export whose source has no rows makes a file at all, kept in section [DBExport] of
// config.ini.
#pragma once

#include <string>

/// Class-level settings only; no instances are made. Start-up calls Load once; the options dialog
/// changes the value and calls Save. The record loop reads the value through the hook that
/// RegisterDBReaderWriter installs.
class TDBExportSettings {
public:
    TDBExportSettings() = delete;

    /// Whether an item whose source has no records is skipped, so that no empty file is made;
    /// false until Load runs.
    static bool NotCreateEmptyExportFile;

    /// NotCreateEmptyExportFile := false; when config.ini exists, [DBExport]
    /// NotCreateEmptyExportFile (default false). Errors of the INI layer pass on.
    static void Load();
    /// Writes the value into [DBExport] of config.ini, creating the file when missing.
    static void Save();

    /// As Load and Save, on a given settings file.
    static void LoadFrom(const std::string& FileName);
    static void SaveTo(const std::string& FileName);
};
