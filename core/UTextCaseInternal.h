// ASCII letter-case helpers shared by the option modules of core (not for other folders).
#pragma once

#include <string>

/// ASCII letters to lower / upper case; other bytes (UTF-8 included) unchanged.
inline std::string AsciiLower(std::string Text) {
    for (auto& C : Text)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Text;
}

inline std::string AsciiUpper(std::string Text) {
    for (auto& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Text;
}
