// The query text of a query source.
#include "core/options/source/USourceQueryOptions.h"

#include "core/options/source/USourceOptionsInternal.h"
#include "support/UStrUtils.h"
#include "platform/db/OracleSql.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"

#include <cctype>

void TSourceQueryOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    // A bare LF or CR is escaped too: written as it stands it would end the key's line and
    // corrupt the session file.
    Ini.WriteString(SectionName, "Sql", EncodeIniLineBreaks(Sql));
    Ini.UpdateFile();
}

void TSourceQueryOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    IniFile Ini(FileName);
    Sql = DecodeIniLineBreaks(Ini.ReadString(SectionName, "Sql"));
    FLoaded = true;
}

std::string TSourceQueryOptions::Validate() const {
    // An empty statement would give an empty result, and the output would be replaced by it.
    if (FLoaded && TrimControls(Sql).empty())
        return "Sql is empty: give the query whose rows are written";
    // Anything else would be run on the server as it stands, changing data an unload never may.
    if (FLoaded)
        if (const std::string Reason = db::NotOneQueryReason(Sql); !Reason.empty())
            return IniSettingForMessage("Sql", Sql) + " " + Reason +
                   ": a query source takes one query, a SELECT or WITH ... SELECT";
    return "";
}

/// The trimmed text with every CR LF and bare CR as LF: a query edited where lines end in LF
/// reads back from the session with CR LF and is still the same query.
static std::string ComparableText(const std::string& Sql) {
    const std::string Trimmed = TrimControls(Sql);
    std::string Text;
    Text.reserve(Trimmed.size());
    for (size_t Position = 0; Position < Trimmed.size(); ++Position) {
        if (Trimmed[Position] != '\r') {
            Text += Trimmed[Position];
            continue;
        }
        Text += '\n';
        if (Position + 1 < Trimmed.size() && Trimmed[Position + 1] == '\n')
            ++Position;
    }
    return Text;
}

bool TSourceQueryOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           ComparableText(Sql) ==
               ComparableText(static_cast<const TSourceQueryOptions&>(Other).Sql);
}
