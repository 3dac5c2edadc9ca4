#pragma once

#include <vector>

#include <sys/types.h>

namespace tz_test
{
/** The signals this test program sent to a process, in order. A test program that links SignalLog.cpp sends every
    signal through it (its `kill` takes the place of the C library's), so that a test sees which processes were
    signalled, and when. */
std::vector<int> signalsSentTo (pid_t pid);
} // namespace tz_test
