// Small helpers shared by the test suites: temporary folders, environment overrides, file I/O.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <cstddef>
#include <functional>
#include <string>

namespace testsupport {

/// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return Path_; }
    /// Path of a child entry, as a string.
    std::string File(const std::string& Name) const { return (Path_ / Name).string(); }

private:
    std::filesystem::path Path_;
};

/// Sets (or unsets, with nullopt) an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string Name, const std::optional<std::string>& Value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string Name_;
    std::optional<std::string> Old_;
};

/// Points HOME and XDG_DATA_HOME at a private temp folder, so the product folder is fresh.
class ScopedUserHome {
public:
    ScopedUserHome();
    const std::filesystem::path& Home() const { return Dir_.Path(); }
    /// The XDG data folder in use ($HOME/.local/share).
    std::filesystem::path DataHome() const { return Dir_.Path() / ".local" / "share"; }

private:
    TempDir Dir_;
    ScopedEnv Home_;
    ScopedEnv Data_;
    ScopedEnv Config_;
};

/// A python3 script serving a folder on 127.0.0.1: the script gets the folder as its first argument
/// and writes its port into the file named by its second (through a rename, so the file appears
/// whole). Base() is empty when python3 is missing or the server did not come up within 20 s.
/// Scheme is the one Base() names ("https" for a script that wraps its socket in TLS).
class PythonHttpServer {
public:
    PythonHttpServer(const std::string& Script, const std::string& Folder,
                     const std::string& Scheme = "http");
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    /// "<scheme>://127.0.0.1:<port>", or empty.
    const std::string& Base() const { return Base_; }

private:
    TempDir PortDir_;
    int Pid_ = 0;
    std::string Base_;
};

/// A PythonHttpServer script that serves the files of its folder as they are, quietly.
extern const char* const ServeFolderScript;

/// A PythonHttpServer script whose quiet handler answers each GET by DoGet: the statements of its
/// do_GET, unindented, with http.server, os, sys and time imported and `folder` the served folder.
std::string HandlerScript(const std::string& DoGet);

/// A port on 127.0.0.1 where nothing listens (bound, then released), for refused connections.
int UnusedLoopbackPort();

/// Whole file as bytes; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& FileName);
/// Writes the bytes, replacing the file.
void WriteFile(const std::string& FileName, const std::string& Bytes);
/// Runs a shell command, returns its standard output; exit code in *ExitCode when given.
std::string RunCommand(const std::string& Command, int* ExitCode = nullptr);
/// Whether a program is on PATH.
bool HaveProgram(const std::string& Name);
/// Bytes of address space this process uses now (VmSize), for an RLIMIT_AS ceiling above it.
size_t AddressSpaceInUse();
/// Runs Body in a forked child held to the address space it uses at the start plus Room bytes
/// (heap that earlier tests left free trimmed first, so that it does not lie inside the room).
/// Body's result is the child's exit status (an escaping exception: 125); 128 + N when signal N
/// ended the child.
int RunInChildWithRoom(size_t Room, const std::function<int()>& Body);
/// Whether a thread of the process waits in the open of a FIFO for the other end: a point where
/// a test holds it for as long as it likes.
bool WaitsInFifoOpen(int Pid);
/// Waits (polling, at most Seconds) until Ready holds; false when it never did.
bool WaitFor(const std::function<bool()>& Ready, int Seconds = 30);

/// Whether this is a CI run (environment CI=true or CI=1). There a test whose server (the
/// stand-in database, sshd) cannot start fails instead of skipping, so a broken setup is not green.
bool RunningInCi();

/// A table row's description as a GoogleTest name: its words joined in CamelCase, anything but
/// letters and digits dropped, so that each row of a TEST_P table runs and is timed on its own.
std::string CaseName(const std::string& Description);

/// Python that defines html_rows(path): the cells (td and th) of each row of an HTML page's tables
/// as Python's own parser reads them, rows without cells left out.
inline constexpr const char* PythonHtmlRows = R"PY(
from html.parser import HTMLParser
def html_rows(path):
    class Cells(HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.rows, self.cell = [], None
        def handle_starttag(self, tag, attrs):
            if tag == "tr":
                self.rows.append([])
            elif tag in ("td", "th"):
                self.cell = ""
        def handle_endtag(self, tag):
            if tag in ("td", "th") and self.cell is not None:
                self.rows[-1].append(self.cell)
                self.cell = None
        def handle_data(self, data):
            if self.cell is not None:
                self.cell += data
    parser = Cells()
    parser.feed(open(path, encoding="utf-8").read())
    return [r for r in parser.rows if r]
)PY";

} // namespace testsupport

/// Skips the test with the reason, or fails it with the reason in a CI run (RunningInCi). Use in a
/// test body or SetUp.
#define KESTROVA_SKIP_OR_FAIL_IN_CI(Reason)                                                        \
    do {                                                                                           \
        if (::testsupport::RunningInCi())                                                          \
            GTEST_FAIL() << "cannot run in CI: " << Reason;                                        \
        else                                                                                       \
            GTEST_SKIP() << Reason;                                                                \
    } while (0)
