// Process-wide Oracle settings, kept in section [Oracle] of config.ini.
#pragma once

#include <string>

/// Class-level settings only; no instances are made. Start-up calls Load once; the options
/// dialog shows NlsDateLanguage, changes it and calls Save.
class TOracleSettings {
public:
    TOracleSettings() = delete;

    /// Date language name such as "AMERICAN"; empty when not set.
    static std::string NlsDateLanguage;

    /// Reads [Oracle] NLS_DATE_LANGUAGE from config.ini when the file exists; an empty value falls
    /// back to the same key of section [Load]. A missing file leaves the value as it is.
    static void Load();
    /// Writes NlsDateLanguage to [Oracle] NLS_DATE_LANGUAGE; other sections stay as they are.
    static void Save();

    /// As Load and Save, on a given settings file.
    static void LoadFrom(const std::string& FileName);
    static void SaveTo(const std::string& FileName);
};
