#pragma once

#include <cstddef>

// Counts the bytes held through the global operator new of this test program, to measure a call's peak memory.
namespace allocation_counter
{
// Starts a measurement: the peak is reset to the bytes held now.
void resetPeak();

// Largest number of bytes held at once since resetPeak, minus the bytes held when it was called.
std::size_t peakSinceReset();
} // namespace allocation_counter
