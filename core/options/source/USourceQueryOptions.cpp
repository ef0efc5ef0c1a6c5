// The query text of a query source.
#include "core/options/source/USourceQueryOptions.h"

#include "core/options/source/USourceOptionsInternal.h"
#include "support/UStrUtils.h"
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

/// Why the text is no single query (a SELECT, or WITH ... SELECT): the first word of the
/// statement, outside the parentheses of its subqueries, that is no query's, or a second
/// statement after a ";". Empty when it is one.
static std::string NoQueryReason(const std::string& Text) {
    std::string Main;
    bool AfterEnd = false;
    int Depth = 0;
    for (size_t At = 0; At < Text.size();) {
        const char Char = Text[At];
        if (Char == '-' && At + 1 < Text.size() && Text[At + 1] == '-') {
            const size_t End = Text.find('\n', At);
            At = End == std::string::npos ? Text.size() : End + 1;
            continue;
        }
        if (Char == '/' && At + 1 < Text.size() && Text[At + 1] == '*') {
            const size_t End = Text.find("*/", At + 2);
            At = End == std::string::npos ? Text.size() : End + 2;
            continue;
        }
        if (static_cast<unsigned char>(Char) <= ' ') {
            ++At;
            continue;
        }
        if (AfterEnd)
            return "holds a second statement after its \";\"";
        if (Char == '\'' || Char == '"') {
            if (Main.empty())
                return "does not begin with SELECT or WITH";
            const size_t End = Text.find(Char, At + 1);
            At = End == std::string::npos ? Text.size() : End + 1;
            continue;
        }
        if (Char == '(' || Char == ')') {
            Depth += Char == '(' ? 1 : -1;
            ++At;
            continue;
        }
        if (Char == ';' && Depth <= 0) {
            AfterEnd = true;
            ++At;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(Char))) {
            ++At;
            continue;
        }
        size_t End = At;
        while (End < Text.size() &&
               (std::isalnum(static_cast<unsigned char>(Text[End])) || Text[End] == '_'))
            ++End;
        const std::string Word = AsciiUpper(Text.substr(At, End - At));
        At = End;
        // The first word, inside parentheses too: "(select ...) union (select ...)".
        if (Main.empty()) {
            if (Word != "SELECT" && Word != "WITH")
                return "begins with " + IniTextForMessage(Word);
            Main = Word;
            continue;
        }
        if (Depth > 0)
            continue;
        // After the subqueries a WITH names, the statement they serve.
        if (Main == "WITH" && (Word == "SELECT" || Word == "INSERT" || Word == "UPDATE" ||
                               Word == "DELETE" || Word == "MERGE")) {
            if (Word != "SELECT")
                return "is a WITH ... " + Word;
            Main = Word;
        }
    }
    if (Main.empty())
        return "holds no statement";
    if (Main == "WITH")
        return "is a WITH without its SELECT";
    return "";
}

std::string TSourceQueryOptions::Validate() const {
    // An empty statement would give an empty result, and the output would be replaced by it.
    if (FLoaded && TrimControls(Sql).empty())
        return "Sql is empty: give the query whose rows are written";
    // Anything else would be run on the server as it stands, changing data an unload never may.
    if (FLoaded)
        if (const std::string Reason = NoQueryReason(Sql); !Reason.empty())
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
