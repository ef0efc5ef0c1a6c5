// Miscellaneous settings of a task: the error limit of each item and the run's log file.
#include "core/model/UConvertMiscOptions.h"

#include "platform/ini/IniFile.h"

void TConvertMiscOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteInteger(SectionName, "ErrorsToAllow", ErrorsToAllow);
    Ini.WritePath(SectionName, "LogFile", LogFile);
    Ini.UpdateFile();
}

void TConvertMiscOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    IniFile Ini(FileName);
    ErrorsToAllow = ReadInt32Setting(Ini, SectionName, "ErrorsToAllow", 50);
    // Taken as the default, a mistyped limit would let a run go on past the errors it was meant
    // to stop at.
    FErrorsToAllowError = NotANumberError(Ini, SectionName, "ErrorsToAllow");
    LogFile = Ini.ReadPath(SectionName, "LogFile", "");
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TConvertMiscOptions&>(Other);
    return ErrorsToAllow == O.ErrorsToAllow && LogFile == O.LogFile;
}

std::string TConvertMiscOptions::Validate() const {
    return FErrorsToAllowError;
}
