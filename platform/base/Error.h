// The one exception base of the system: every error carries its user-facing text in what().
#pragma once

#include <stdexcept>
#include <string>

/// Base of every error the system raises; what() is the exact message text.
class EKestrova : public std::runtime_error {
public:
    explicit EKestrova(const std::string& Message) : std::runtime_error(Message) {}
};

/// A file could not be opened, read, written or closed.
class EInOutError : public EKestrova {
public:
    using EKestrova::EKestrova;
};
