#include "platform/base/ProgramFault.h"

#include <filesystem>
#include <ios>

bool IsProgramFault(const std::exception& Error) {
    if (dynamic_cast<const EKestrova*>(&Error))
        return dynamic_cast<const EProgramFault*>(&Error) != nullptr;
    return !dynamic_cast<const std::filesystem::filesystem_error*>(&Error) &&
           !dynamic_cast<const std::ios_base::failure*>(&Error);
}
