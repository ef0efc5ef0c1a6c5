// Whether the python peers a test reads its files back with are there.
#pragma once

#include "tests/common/TestSupport.h"

#include <string>
#include <vector>

namespace testsupport {

/// Whether /usr/bin/python3 finds every module of Modules. It looks them up without importing
/// them: an import of openpyxl alone takes about half a second of CPU time, and the peer's own run
/// imports it again (failing the test when it cannot).
inline bool PythonFinds(const std::vector<std::string>& Modules) {
    std::string Names;
    for (const std::string& Module : Modules)
        Names += "\"" + Module + "\",";
    int Code = -1;
    RunCommand("/usr/bin/python3 -c 'import importlib.util as u, sys; sys.exit(not all("
               "u.find_spec(m) for m in (" +
                   Names + ")))' 2>/dev/null",
               &Code);
    return Code == 0;
}

} // namespace testsupport
