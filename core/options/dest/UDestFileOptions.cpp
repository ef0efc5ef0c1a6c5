// The output file of a file destination and its encoding.
#include "core/options/dest/UDestFileOptions.h"

#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "core/ports/UEncodingNames.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"

// Stores the output path and encoding of a file destination, and checks them while loading.
// Loading does not throw for a bad path or an unknown encoding name; it records one message in
// FDestFileError, which Validate later returns. Validate therefore reports on the last load and
// does not look at fields assigned since. Saving writes only the current key names, though loading
// also accepts the older ones.
void TDestFileOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WritePath(SectionName, "DestFile", DestFile);
    Ini.WriteString(SectionName, "Encoding", Encoding);
    Ini.UpdateFile();
}

void TDestFileOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    DestFile = ReadPathWithOlderKey(Ini, SectionName, "DestFile", "DataFile", "", &FDestFileError);
    // An empty path replaces whatever message the path read left, while the folder test runs only
    // if that read reported nothing.
    if (DestFile.empty())
        FDestFileError = "DestFile is empty: name the file to write";
    else if (FDestFileError.empty() && DirectoryExists(DestFile))
        FDestFileError =
            IniSettingForMessage("DestFile", DestFile) + " is a folder: name a file to write";
    // The name is kept apart from the key derived below, because the messages quote the name.
    const std::string EncodingName = ReadDestEncodingName(Ini, SectionName);
    // The bytes of every text written: the default is said (a workbook holds no encoding).
    if (!Ini.ValueExists(SectionName, "Encoding") && !Ini.ValueExists(SectionName, "UseUnicode") &&
        !AsciiLower(Ini.ReadString(SectionName, "DestType")).starts_with("excel"))
        NoteIniDefaultTaken(
            FileName, SectionName, "Encoding",
            "the file is written in the system's code page (Encoding=" + EncodingName + ")");
    Encoding = DestEncodingNameToKey(EncodingName);
    // A path problem takes precedence: the encoding is checked only while no message is recorded.
    // An empty key is let through.
    if (FDestFileError.empty() && !Encoding.empty() && !IsKnownEncodingSetting(Encoding))
        FDestFileError =
            IniSettingForMessage("Encoding", EncodingName) + " is no encoding of the list";
}

bool TDestFileOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TDestFileOptions&>(Other);
    // Paths must match character for character, but two spellings of one encoding count as equal.
    return DestFile == O.DestFile && SameEncodingName(Encoding, O.Encoding);
}

std::string TDestFileOptions::Validate() const {
    return FDestFileError;
}
