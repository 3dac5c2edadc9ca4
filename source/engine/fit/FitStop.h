#pragma once

#include <atomic>

// Lets the owner of a running fit ask it to stop early: the fit looks at it between units of its work (runs of x,
// tiles of bins, grid points, passes) and, once asked, gives up and delivers nothing. A default one never asks.
class FitStop
{
public:
    // A stop that is never requested.
    FitStop() noexcept = default;

    // A stop requested once `wanted` holds false (the owner no longer wants the result); `wanted` must outlive the
    // fit.
    explicit FitStop (const std::atomic<bool>& wanted) noexcept : flag (&wanted) {}

    // True once the owner no longer wants the fit's result.
    bool requested() const noexcept { return flag != nullptr && !flag->load (std::memory_order_relaxed); }

private:
    const std::atomic<bool>* flag = nullptr;
};
