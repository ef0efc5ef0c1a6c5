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

/// A failure after which the item cannot go on (the database connection is gone, the output file
/// takes no more bytes): the record loop stops at once instead of rejecting the row and reading on.
class EItemAborted : public EKestrova {
public:
    using EKestrova::EKestrova;
};

/// The database connection was lost while the item ran: nothing more can be written or read.
class EConnectionLost : public EItemAborted {
public:
    using EItemAborted::EItemAborted;
};
