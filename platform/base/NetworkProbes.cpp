// Keepalive and user-timeout settings of the database and SSH connections.
#include "platform/base/NetworkProbes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>

namespace netprobe {

std::string EnvironmentProblem() {
    const char* Text = std::getenv("KESTROVA_NETWORK_TIMEOUT");
    if (!Text || !*Text)
        return {};
    char* End = nullptr;
    errno = 0;
    const long Value = std::strtol(Text, &End, 10);
    if (errno == 0 && End && *End == '\0' && Value >= 1 && Value <= 3600)
        return {};
    return "KESTROVA_NETWORK_TIMEOUT=" + std::string(Text) +
           " is refused: give the seconds after which a silent server is taken as gone, a whole "
           "number from 1 to 3600.";
}

Probes FromEnvironment() {
    long Seconds = 120;
    if (const char* Text = std::getenv("KESTROVA_NETWORK_TIMEOUT"); Text && *Text) {
        char* End = nullptr;
        const long Value = std::strtol(Text, &End, 10);
        if (End && *End == '\0' && Value >= 1 && Value <= 3600)
            Seconds = Value;
    }
    // Probing starts after half the time idle; six unanswered probes, or data unacknowledged for
    // the whole time, end the connection. A live server that is slow still answers the probes.
    Probes Settings;
    Settings.IdleSeconds = static_cast<int>(std::max(1L, Seconds / 2));
    Settings.IntervalSeconds = static_cast<int>(std::max(1L, Seconds / 12));
    Settings.Count = 6;
    Settings.UserTimeoutMs = static_cast<unsigned int>(Seconds * 1000);
    return Settings;
}

void Apply(int Socket, const Probes& Settings) {
    if (Socket < 0)
        return;
    const int On = 1;
    setsockopt(Socket, SOL_SOCKET, SO_KEEPALIVE, &On, sizeof On);
    setsockopt(Socket, IPPROTO_TCP, TCP_KEEPIDLE, &Settings.IdleSeconds,
               sizeof Settings.IdleSeconds);
    setsockopt(Socket, IPPROTO_TCP, TCP_KEEPINTVL, &Settings.IntervalSeconds,
               sizeof Settings.IntervalSeconds);
    setsockopt(Socket, IPPROTO_TCP, TCP_KEEPCNT, &Settings.Count, sizeof Settings.Count);
    setsockopt(Socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &Settings.UserTimeoutMs,
               sizeof Settings.UserTimeoutMs);
}

} // namespace netprobe
