#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tz_test
{
/** The signals this test program sent to a process, in order. A test program that links SignalLog.cpp sends every
    signal through it (its `kill` and `pidfd_send_signal` take the place of the C library's), so that a test sees
    which processes were signalled, and when. */
std::vector<int> signalsSentTo (pid_t pid);

/** How many signals this test program has sent so far. */
std::size_t signalsSentSoFar();

/** The processes signalled and the signals, in order, from the given count on. */
std::vector<std::pair<pid_t, int>> signalsSentSince (std::size_t count);
} // namespace tz_test
