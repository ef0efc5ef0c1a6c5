/*
 * Sorts exceptions by their dynamic type, and words a std::bad_alloc with the soft RLIMIT_AS limit
 * as it stands when the text is made.
 */
#include "platform/base/ProgramFault.h"

#include <filesystem>
#include <new>
#include <sys/resource.h>
#include <ios>

bool IsProgramFault(const std::exception& Error) {
    // This family is settled first: EStopRequested, for one, is no fault.
    if (dynamic_cast<const EKestrova*>(&Error))
        return dynamic_cast<const EProgramFault*>(&Error) != nullptr;
    return !dynamic_cast<const std::filesystem::filesystem_error*>(&Error) &&
           !dynamic_cast<const std::ios_base::failure*>(&Error);
}

std::string OutOfMemoryText(const std::exception& Error, const std::string& Doing) {
    if (!dynamic_cast<const std::bad_alloc*>(&Error))
        return {};
    std::string Text = "Memory ran out while " + Doing;
    rlimit Limit{};
    // A failed getrlimit is worded like a process without a limit.
    if (::getrlimit(RLIMIT_AS, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY)
        Text += ": the process may use no more than " +
                std::to_string(Limit.rlim_cur / (1024 * 1024)) +
                " MiB of address space (its limit, ulimit -v)";
    else
        Text += ": the system gave the process no more";
    return Text + ".";
}
