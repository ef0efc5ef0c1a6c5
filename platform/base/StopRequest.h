// The process's stop request: set by the stop-signal handlers, read by every layer that waits.
#pragma once

#include "platform/base/Error.h"

#include <atomic>

/// The number of the signal that asked the process to stop (SIGINT, SIGTERM, SIGHUP), or 0.
/// Lock-free, so a signal handler may store into it; a wait on the server or on a logon, and a
/// long loop, reads it to give up within about a second.
std::atomic<int>& ProcessStopSignal();

/// How many stop signals the process has had. A second one asks for the end at once: a wait that
/// gives the server a moment to finish or to answer a cancel gives it up.
std::atomic<int>& ProcessStopCount();

/// Whether a second stop asked for the end at once.
bool IsStopUrgent();

/// What a wait on the server or on a logon runs every 50 to 100 ms while it waits: a window that
/// runs a task on the thread that draws it keeps answering there, so that its Stop can be pressed
/// while the server holds the run. None by default.
using TWaitTick = void (*)();
/// Sets the wait tick (null: none) and returns the one set before.
TWaitTick SetWaitTick(TWaitTick Tick);
/// Runs the wait tick, when one is set and this thread is not already in it.
void WaitTick();

/// A long piece of work given up because the process was asked to stop; the item ends as a stop
/// ends it.
class EStopRequested : public EKestrova {
public:
    using EKestrova::EKestrova;
};

/// Throws EStopRequested, naming What (the work given up), when the process was asked to stop.
void ThrowIfStopRequested(const char* What);
