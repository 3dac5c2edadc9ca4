/*
 * Keeps the transfer curve as atomic entries over evenly spaced x. The constructor seeds each
 * entry with its own x, and indices outside the table are ignored on store and read as 0.
 */
#include "engine/fit/TransferFunctionTable.h"

TransferFunctionTable::TransferFunctionTable() : values (static_cast<size_t> (tableSize))
{
    for (std::int32_t i = 0; i < size; ++i)
        values[static_cast<size_t> (i)].store (xAt (i));
}

double TransferFunctionTable::xAt (std::int32_t index) const noexcept
{
    // Index 0 gives -1 and index 16383 gives +1. With an even count no entry sits at exactly 0:
    // index 8191 gives about -0.00006.
    return xMin + (xMax - xMin) * static_cast<double> (index) / static_cast<double> (size - 1);
}

void TransferFunctionTable::setValue (std::int32_t index, double value) noexcept
{
    if (index < 0 || index >= size)
        return;
    values[static_cast<size_t> (index)].store (value, std::memory_order_seq_cst);
}

double TransferFunctionTable::getValue (std::int32_t index) const noexcept
{
    if (index < 0 || index >= size)
        return 0.0;
    return values[static_cast<size_t> (index)].load (std::memory_order_seq_cst);
}
