/*
 * Counts heap bytes for the whole test program by routing every global operator new and delete
 * form through allocate and release, which keep an atomic running total of bytes held and its
 * high-water mark. Each block is over-allocated by a header that stores the requested size, so
 * release can subtract it. resetPeak sets a baseline at the current total, and peakSinceReset
 * reports how far the mark rose above it.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> baseline{0};

// Each block carries its size in front of the memory handed out, so delete knows how much it returns.
constexpr std::size_t header = alignof (std::max_align_t);

void* allocate (std::size_t size)
{
    auto* block = static_cast<unsigned char*> (std::malloc (size + header));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<std::size_t*> (block) = size;
    const std::size_t now = held.fetch_add (size) + size;
    std::size_t seen = peak.load();
    // Raises peak to now only if now is larger; a failed exchange reloads seen, so the loop ends
    // once another thread has stored an equal or larger peak.
    while (now > seen && !peak.compare_exchange_weak (seen, now))
    {
    }
    return block + header;
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    auto* block = static_cast<unsigned char*> (p) - header;
    held.fetch_sub (*reinterpret_cast<std::size_t*> (block));
    std::free (block);
}
} // namespace

void* operator new (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    std::abort();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void operator delete (void* p) noexcept
{
    release (p);
}

void operator delete[] (void* p) noexcept
{
    release (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}

namespace allocation_counter
{
void resetPeak()
{
    baseline = held.load();
    peak = baseline.load();
}

std::size_t peakSinceReset()
{
    return peak.load() - baseline.load();
}
} // namespace allocation_counter
