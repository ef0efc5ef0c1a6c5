// Row selection of a task: every row, or a range given by rows to skip and rows to convert.
#include "core/model/UConvertRowsSelectOptions.h"

#include "support/UTextCaseInternal.h"

#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"

bool TConvertRowsSelectOptions::IsPartRows() const {
    return AsciiLower(LoadRowsType) == "part";
}

std::string TConvertRowsSelectOptions::Validate() const {
    // Any other word would convert every row where a part may have been meant.
    const std::string Type = AsciiLower(LoadRowsType);
    if (!Type.empty() && Type != "all" && Type != "part")
        return IniWordRefusal("LoadRowsType", LoadRowsType, {"All", "Part"});
    // A count below 0 means nothing, whether or not a part of the rows is asked for.
    if (std::string Error = RangeError("LoadRows", LoadRows, 0, INT64_MAX); !Error.empty())
        return Error;
    return RangeError("SkipRows", SkipRows, 0, INT64_MAX);
}

void TConvertRowsSelectOptions::SaveToFile(const std::string& FileName,
                                           const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "LoadRowsType", LoadRowsType);
    Ini.WriteInteger(SectionName, "LoadRows", LoadRows);
    Ini.WriteInteger(SectionName, "SkipRows", SkipRows);
    Ini.UpdateFile();
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& FileName,
                                             const std::string& SectionName) {
    IniFile Ini(FileName);
    // Empty, as stored files hold it, converts every row.
    LoadRowsType = Ini.ReadWord(SectionName, "LoadRowsType", {"All", "Part"}, "",
                                /*EmptyTaken=*/true);
    LoadRows = Ini.ReadInt64(SectionName, "LoadRows", 0);
    SkipRows = Ini.ReadInt64(SectionName, "SkipRows", 0);
}

bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TConvertRowsSelectOptions&>(Other);
    return LoadRowsType == O.LoadRowsType && LoadRows == O.LoadRows && SkipRows == O.SkipRows;
}
