// The reading of a logon section of a session file, with the check of its keys.
#pragma once

#include <string>

class TDBLogonOption;

/// Loads the logon option from the section of the file and checks the section's keys against
/// the keys the option read (see CheckIniSectionKeys); keys nothing reads are logged as warnings
/// when LogWarnings. Empty when the keys are good, else "Invalid setting in session file <file>,
/// section [<section>]: " and what is wrong.
std::string LoadLogonSection(TDBLogonOption& Option, const std::string& FileName,
                             const std::string& Section, bool LogWarnings);
