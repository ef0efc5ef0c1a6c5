// Fuzz target: INI settings files as users and older versions left them: every section and key is
// read back, one value is written and the file is saved and read again.
#include "platform/ini/IniFile.h"

#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const std::string File = fuzzsupport::WriteScratchFile("settings.ini", Input.Rest());
    try {
        IniFile Ini(File);
        const std::vector<std::string> Sections = Ini.ReadSections();
        for (const std::string& Section : Sections) {
            for (const std::string& Key : Ini.ReadSection(Section)) {
                const std::string Value = Ini.ReadString(Section, Key);
                Ini.ReadInteger(Section, Key, 0);
                Ini.ReadInt64(Section, Key, 0);
                Ini.ReadBool(Section, Key, false);
                SplitIniList(Value);
                DecodeIniLineBreaks(Value);
                DecodeListMarks(Value);
                if (!Ini.ValueExists(Section, Key))
                    fuzzsupport::Fail("a listed key does not exist");
            }
            Ini.ReadSectionValues(Section);
        }
        const std::string Section = Sections.empty() ? std::string("Fuzz") : Sections.front();
        Ini.WriteString(Section, "FuzzKey", "a=b;c\r\nd");
        Ini.UpdateFile();
        IniFile Again(File);
        if (Again.ReadString(Section, "FuzzKey") != "a=b;c\r\nd")
            fuzzsupport::Fail("a written value did not read back");
    } catch (const EKestrova&) {
    }
    return 0;
}
