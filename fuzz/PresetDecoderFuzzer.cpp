#include "engine/files/TransferFunctionPreset.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto result = decodeTransferFunctionFile (data, size);

    // A decoded file always yields a full table; a refused one says why and yields nothing.
    if (result.ok ? result.table.size() != static_cast<std::size_t> (presetTableSize)
                  : (result.error.isEmpty() || !result.table.empty()))
        __builtin_trap();
    return 0;
}
