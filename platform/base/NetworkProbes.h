// How a connection to a server finds out that the peer is gone (a host switched off, a dropped
// route): TCP keepalive probes while idle, and a bound on how long sent data may stay
// unacknowledged.
#pragma once

#include <string>

namespace netprobe {

struct Probes {
    int IdleSeconds = 60;
    int IntervalSeconds = 10;
    int Count = 6;
    unsigned int UserTimeoutMs = 120000;
};

/// The probes for a peer to be taken as gone after KESTROVA_NETWORK_TIMEOUT seconds (1 to 3600;
/// 120 when unset or not such a number).
Probes FromEnvironment();

/// Why KESTROVA_NETWORK_TIMEOUT cannot be taken (not a whole number of seconds from 1 to 3600),
/// naming its value and the range; empty when it is unset, empty or such a number.
std::string EnvironmentProblem();

/// Sets the probes on a connected TCP socket; nothing for -1.
void Apply(int Socket, const Probes& Settings);

} // namespace netprobe
