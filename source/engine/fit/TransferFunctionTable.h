#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

/** The transfer curve as 16384 atomic values over x from -1 to +1, shared between the message thread and
    readers on any thread. Starts as the identity curve. */
class TransferFunctionTable
{
public:
    /** Number of entries. */
    static constexpr std::int32_t tableSize = 16384;

    /** Fills the table with the identity curve. */
    TransferFunctionTable();

    /** x of entry i: -1 + 2i / (size - 1). */
    double xAt (std::int32_t index) const noexcept;

    /** Stores y at entry i; an index outside 0..size-1 is ignored. */
    void setValue (std::int32_t index, double value) noexcept;

    /** Loads entry i atomically; 0 for an index outside the table. */
    double getValue (std::int32_t index) const noexcept;

    /** Number of entries; fixed. */
    const std::int32_t size = tableSize;
    /** x of entry 0. */
    const double xMin = -1.0;
    /** x of the last entry. */
    const double xMax = 1.0;

    /** y of each entry. */
    std::vector<std::atomic<double>> values;
};
