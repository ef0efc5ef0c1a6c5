// Helpers shared by the record source and destination modules of core.
#include "core/records/URecordInterfacesInternal.h"

#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"

#include <cxxabi.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Gives the record modules a bare class name for descriptions and a strict conversion of text to a
// 64-bit integer, which raises an error instead of falling back to a default.
std::string ClassNameOf(const std::type_info& Type) {
    int Status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> Demangled(
        abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status), &std::free);
    if (Status != 0 || !Demangled)
        return Type.name();
    std::string Name = Demangled.get();
    // Classes in anonymous or named namespaces: keep the last component.
    const auto Colons = Name.rfind("::");
    return Colons == std::string::npos ? Name : Name.substr(Colons + 2);
}

int64_t TextToInteger(const std::string& Text) {
    const char* First = Text.data();
    const char* Last = Text.data() + Text.size();
    // std::from_chars accepts a minus sign but no plus, so "+5" needs its sign skipped.
    if (First != Last && *First == '+')
        ++First;
    int64_t Value = 0;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    // Comparing End with Last refuses trailing characters such as "12x"; Error covers overflow and
    // text without digits.
    if (Text.empty() || Error != std::errc() || End != Last)
        throw EKestrova("'" + EscapeBytesForMessage(Text) + "' is not a valid integer value");
    return Value;
}
