// Guards the memory a tnsnames.ora parse takes: hostile files under the size limit are refused
// within a bounded address space.
#include "platform/db/TnsNames.h"

#include "platform/db/DbError.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Issue 66: a 16 MB alias file of "(" took 1.9 GB. Files under the size limit are parsed within
// 64 MB of address space, whatever they hold.
TEST(TnsNamesFileMemory, HostileFilesUnderTheSizeLimitParseWithin64MB) {
    testsupport::TempDir Folder;
    const size_t Size = 16 * 1024 * 1024 - 64;
    const auto Repeat = [Size](const std::string& Head, const std::string& Unit) {
        std::string Text = Head;
        Text.reserve(Size);
        while (Text.size() + Unit.size() <= Size)
            Text += Unit;
        return Text;
    };
    const std::vector<std::pair<const char*, std::string>> Files = {
        {"parentheses", Repeat("", "(")},
        {"siblings", Repeat("A = ", "(A)")},
        {"names", Repeat("", "a,")},
        {"words", Repeat("A = (HOST = ", "w ")},
    };
    for (const auto& [Name, Text] : Files) {
        SCOPED_TRACE(Name);
        const std::string File = Folder.File(std::string(Name) + ".ora");
        testsupport::WriteFile(File, Text);
        const pid_t Child = fork();
        if (Child == 0) {
            const rlimit Limit{testsupport::AddressSpaceInUse() + 64u * 1024 * 1024, RLIM_INFINITY};
            if (setrlimit(RLIMIT_AS, &Limit) != 0)
                _exit(3);
            try {
                db::ListTnsAliases(File);
                db::LookupTnsAlias(File, "A");
            } catch (const db::EDatabaseError&) {
                // Refused with its reason: fine.
            } catch (const std::bad_alloc&) {
                _exit(2);
            }
            _exit(0);
        }
        int Status = 0;
        waitpid(Child, &Status, 0);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    }
}

} // namespace
