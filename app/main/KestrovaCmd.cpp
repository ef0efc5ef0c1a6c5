// KestrovaCmd: the command-line program's first step. Loading the program proper (its libraries of
// database, network and text access) takes tens of milliseconds before any of its code runs, and a
// stop asked then would end it as the signal does, with no log. This step is linked on its own,
// with nothing to load: its first code holds the stop signals back, and it starts the program
// proper in its place (the same process), which takes a stop held back as soon as its handler is
// installed. It also asks the C library of the program proper to offer its large blocks to the
// kernel as huge pages.
#include "app/main/HugePagesTunable.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    sigset_t Stops;
    sigemptyset(&Stops);
    sigaddset(&Stops, SIGINT);
    sigaddset(&Stops, SIGTERM);
    sigaddset(&Stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &Stops, nullptr);
    // The program proper stands beside this one, whatever folder it was started from.
    static const char Proper[] = "KestrovaCmdMain";
    char Path[PATH_MAX];
    const ssize_t Length = readlink("/proc/self/exe", Path, sizeof(Path) - sizeof(Proper) - 1);
    if (Length <= 0 || static_cast<size_t>(Length) >= sizeof(Path) - sizeof(Proper) - 1) {
        std::fprintf(stderr, "KestrovaCmd: cannot find its own folder: %s\n",
                     Length < 0 ? std::strerror(errno) : "the path is too long");
        return 1;
    }
    Path[Length] = '\0';
    char* const Slash = std::strrchr(Path, '/');
    std::strcpy(Slash ? Slash + 1 : Path, Proper);
    (void)argc;
    // A value of hundreds of megabytes touches a page per 4 KiB: on a virtual machine each first
    // touch and each missed page-table walk costs more than the value's own scan.
    static char Tunables[4096];
    if (ComposeHugePagesTunable(std::getenv(TunablesName), Tunables, sizeof(Tunables)))
        setenv(TunablesName, Tunables, 1);
    execv(Path, argv);
    std::fprintf(stderr, "KestrovaCmd: cannot start %s: %s\n", Path, std::strerror(errno));
    return 1;
}
