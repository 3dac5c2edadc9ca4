#pragma once

#include <cstddef>
#include <fstream>
#include <malloc.h>
#include <string>

namespace tz_test
{
/** The most memory this process has held resident so far (VmHWM), in KiB; -1 when the system does not say. */
inline long peakResidentKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

/** Lowers the peak resident memory to what the process holds now, so that growth measured from here is not hidden
    by an earlier peak; false when the system does not allow it (the peak then counts from the process's start). */
inline bool resetPeakResident()
{
    std::ofstream clearRefs ("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good();
}

/** The bytes this process's heap holds for its allocations now, large ones included: room reserved and not yet
    written counts too, as it does not in resident memory. */
inline std::size_t heapBytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace tz_test
