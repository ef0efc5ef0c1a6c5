// Helpers shared by the destination option modules of core: Boolean texts and older encoding
// names.
#include "core/options/dest/UDestOptionsInternal.h"

#include "support/UConf.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextBasics.h"
#include "platform/ini/IniKeyReads.h"

#include <cctype>
#include <cstdlib>

std::string ReadDestEncodingName(IniFile& Ini, const std::string& Section) {
    // A present Encoding key wins even when empty: these options always write it, so an empty
    // encoding reads back as it was saved instead of turning into "ANSI".
    const std::string Encoding = Ini.ReadString(Section, "Encoding");
    if (!Encoding.empty() || Ini.ValueExists(Section, "Encoding"))
        return Encoding;
    // An empty UseUnicode reads as "0"; a value that is no Boolean is refused naming the key.
    return Ini.ReadBool(Section, "UseUnicode", false) ? "Unicode" : "ANSI";
}

std::string DestEncodingNameToKey(const std::string& Name) {
    return EncodingMeaningKey(Name);
}

std::string TrimDestName(const std::string& Text) {
    return TrimBlanksAndBreaks(Text);
}

std::string ExpandOutputPath(const std::string& Key, std::string& Path) {
    const std::string Given = IniSettingForMessage(Key, Path);
    if (Path.empty())
        return "";
    if (Path.size() >= 2 && std::isalpha(static_cast<unsigned char>(Path[0])) && Path[1] == ':')
        return Given + " begins with a drive letter; give a path of this system";
    if (Path.find('\\') != std::string::npos)
        return Given + " holds a backslash; folders are separated by /";
    std::string Expanded;
    size_t At = 0;
    if (Path[0] == '~') {
        if (Path.size() > 1 && Path[1] != '/')
            return Given + " names another user's home folder; give the folder itself";
        const char* Home = std::getenv("HOME");
        if (!Home || !*Home)
            return Given + " begins with ~, but HOME is not set";
        Expanded = Home;
        At = 1;
    }
    while (At < Path.size()) {
        if (Path[At] != '$') {
            Expanded += Path[At++];
            continue;
        }
        const bool Braced = At + 1 < Path.size() && Path[At + 1] == '{';
        size_t End = At + (Braced ? 2 : 1);
        const size_t NameStart = End;
        while (End < Path.size() &&
               (std::isalnum(static_cast<unsigned char>(Path[End])) || Path[End] == '_'))
            ++End;
        const std::string Name = Path.substr(NameStart, End - NameStart);
        if (Braced && (End >= Path.size() || Path[End] != '}'))
            return Given + " holds an unclosed ${";
        if (Name.empty()) {
            Expanded += Path[At++];
            continue;
        }
        const char* Value = std::getenv(Name.c_str());
        if (!Value)
            return Given + " names $" + Name + ", which is not set";
        Expanded += Value;
        At = End + (Braced ? 1 : 0);
    }
    Path = Expanded;
    return "";
}
