// The Oracle network aliases (net service names) that the logon form offers, read from
// tnsnames.ora.
#include "database/logon/UOracleNetAlias.h"

#include "platform/text/TextBasics.h"

#include "platform/db/TnsNames.h"
#include "support/UTextList.h"

#include <cstdlib>

std::string GetOracleSetting(const std::string& Name) {
    const char* Value = std::getenv(Name.c_str());
    return Value ? std::string(Value) : std::string();
}

std::string GetTnsAdmin() {
    return GetOracleSetting("TNS_ADMIN");
}

std::string GetOracleHome() {
    return GetOracleSetting("ORACLE_HOME");
}

std::string GetTnsNamesFile() {
    // One lookup for listing and connecting, so the form offers what the connection resolves.
    return db::FindTnsNamesFile();
}

// The default domain of old clients is not part of the name a user types.
static std::string WithoutWorldDomain(const std::string& Alias) {
    std::string Result;
    size_t Start = 0;
    bool First = true;
    while (Start <= Alias.size()) {
        size_t End = Alias.find('.', Start);
        if (End == std::string::npos)
            End = Alias.size();
        const std::string Part = Alias.substr(Start, End - Start);
        if (First)
            Result = Part;
        else if (AsciiUpper(Part) != "WORLD")
            Result += "." + Part;
        First = false;
        Start = End + 1;
    }
    return Result;
}

void FillAliases(TTextList& Items) {
    Items.Clear();
    const std::string FileName = GetTnsNamesFile();
    if (FileName.empty())
        return;
    for (const std::string& Alias : db::ListTnsAliases(FileName)) {
        const std::string Name = WithoutWorldDomain(Alias);
        if (!Name.empty() && !Items.Contains(Name))
            Items.Add(Name);
    }
}
