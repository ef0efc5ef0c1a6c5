// Base of every option model of a task, and the routines that classify set kinds by type name.
#include "core/model/UDataConvertModel.h"

#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"

#include <cxxabi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <typeinfo>

// Supplies what the option models share: a readable class name, an exact class comparison, checks
// on integer settings and the sorting of type names into single kinds and sets. The checks throw
// nothing of their own: they return a message, and an empty string means the value passed. The set
// routines go by the text "Set" inside a type name, and the later ones build on IsSetKind and
// GetSetItemsName.
std::string ModelClassName(const TDataConvertModel& Model) {
    const char* Mangled = typeid(Model).name();
    int Status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer must be released with
    // std::free, not delete.
    std::unique_ptr<char, void (*)(void*)> Demangled(
        abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), std::free);
    if (Status != 0 || !Demangled)
        return Mangled;
    return Demangled.get();
}

std::string TDataConvertModel::GetDescription() const {
    return "DataConvertModel class " + ModelClassName(*this);
}

bool TDataConvertModel::IsSameClass(const TDataConvertModel& Other) const {
    return typeid(*this) == typeid(Other);
}

std::string RangeError(const std::string& Key, int64_t Value, int64_t Min, int64_t Max) {
    if (Value >= Min && Value <= Max)
        return "";
    return Key + "=" + std::to_string(Value) + " is out of range, allowed: " + std::to_string(Min) +
           " to " + std::to_string(Max);
}

int32_t ReadInt32Setting(IniFile& Ini, const std::string& Section, const std::string& Key,
                         int32_t Default) {
    // Read in 64 bits before narrowing: 3000000000 becomes 2147483647, where a plain cast would
    // wrap to a negative number.
    const int64_t Value = Ini.ReadInt64(Section, Key, Default);
    return static_cast<int32_t>(std::clamp<int64_t>(Value, INT_MIN, INT_MAX));
}

std::string NotANumberError(IniFile& Ini, const std::string& Section, const std::string& Key) {
    // "abc" comes back as 0 and then as 1, echoing both defaults, so it is reported; "0" fails to
    // echo the second default and passes.
    const std::string Text = Ini.ReadString(Section, Key);
    // A number reads the same whatever the default; any other text gives the default back.
    if (Text.empty() || Ini.ReadInt64(Section, Key, 0) != 0 || Ini.ReadInt64(Section, Key, 1) != 1)
        return "";
    return IniSettingForMessage(Key, Text) + " is not a number";
}

bool IsSetKind(const std::string& KindName) {
    if (KindName == "REDISSET" || KindName == "REDISZSET")
        return false;
    return KindName.find("Set") != std::string::npos;
}

std::string GetSetItemKind(const std::string& KindName) {
    if (!IsSetKind(KindName))
        return KindName;
    // The find cannot miss here, because IsSetKind has already found "Set".
    return KindName.substr(0, KindName.find("Set"));
}

std::string GetSetItemsName(const std::string& KindName) {
    if (KindName == "TableSet")
        return "tables";
    if (KindName == "MongoCollectionSet")
        return "collections";
    return "files";
}

// Decided by exclusion: a single kind such as "Table" also gives true, so ask IsSetKind
// separately.
bool IsFileSetKind(const std::string& KindName) {
    return GetSetItemsName(KindName) == "files";
}
