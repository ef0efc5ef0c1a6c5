// Process-wide settings for loading data into tables, kept in section [DBImport] of config.ini.
#pragma once

#include <string>

/// Class-level settings only; no instances are made. Start-up calls Load once; the options
/// dialog changes the values and calls Save.
class TDBImportSettings {
public:
    TDBImportSettings() = delete;

    /// Column type used for text columns of created tables; empty means each kind's own default.
    static std::string DefaultFieldType;
    /// Decimal separator assumed in number texts; copied by every number parser when it is made.
    /// "." until Load runs.
    static char DecimalSeparator;

    /// Resets DecimalSeparator to the locale's separator, then reads [DBImport] DefaultFieldType
    /// and DecimalSeparator (first character of a non-empty text; a text starting with a non-ASCII
    /// character is ignored, since one byte cannot hold it) from config.ini when that file exists.
    /// Errors of the INI layer (unreadable file) are passed on.
    static void Load();
    /// Writes both values to [DBImport] of config.ini, creating the file when missing.
    static void Save();

    /// As Load and Save, on a given settings file (tests, or a caller that knows the file).
    static void LoadFrom(const std::string& FileName);
    static void SaveTo(const std::string& FileName);

    /// The settings file: the product data folder + "config.ini".
    static std::string ConfigFileName();
};
