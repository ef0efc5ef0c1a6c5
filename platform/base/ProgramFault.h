// Which errors are faults of the program, and not a failure of what the user asked for.
#pragma once

#include "platform/base/Error.h"

#include <exception>
#include <string>

/// A broken invariant of the program itself (a step called out of order, a state that cannot
/// be): no input of the user's can put it right.
class EProgramFault : public EKestrova {
public:
    using EKestrova::EKestrova;
};

/// Whether the error is a fault of the program rather than a failure of what the user asked for.
/// The system's own errors tell the user what was refused (a file, a setting, a server's answer,
/// a stop) unless they are EProgramFault. An error of another type escaped a check the program
/// should have made (an index out of range, a bad cast) or ran out of memory (records are
/// streamed, so holding too much is the program's fault). The standard library's file errors
/// name the file and the system's reason: the user's to put right.
bool IsProgramFault(const std::exception& Error);

/// What to tell for an error that is the process running out of memory (std::bad_alloc) while
/// Doing ("reading the file X"): that memory ran out, and the address-space limit the process
/// runs under when it has one. Empty for any other error.
std::string OutOfMemoryText(const std::exception& Error, const std::string& Doing);
