/*
 * Benchmarks the Mean estimator and the alternative curve fits on a 131072-sample capture (a
 * full-scale sine or peak-normalised noise, with Y from tanhOf), and reports each fit's peak extra
 * heap use next to its time. The replaced global operator new and delete forms send allocations
 * through countedAllocate and countedRelease, which keep heldBytes as the bytes now held and raise
 * peakBytes to the highest total seen. measure resets peakBytes to the current holding before each
 * fit, so the peak minus that baseline is the extra memory one fit needed; the worst over all
 * iterations becomes the peakMiB counter.
 */
#include "engine/estimators/AlternativeEstimators.h"
#include "TestSignals.h"
#include "engine/estimators/MeanEstimator.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

// Peak bytes held through operator new while a benchmark runs, reported as a counter.
namespace
{
// Bytes currently held through the replaced operators, not counting the headers.
std::atomic<std::size_t> heldBytes{0};
// High-water mark of heldBytes; only raised here, and reset by measure before each fit.
std::atomic<std::size_t> peakBytes{0};
// The header is as large as the strictest fundamental alignment, so the pointer handed out just
// past it keeps malloc's alignment; its first bytes hold the requested size for the release.
constexpr std::size_t blockHeader = alignof (std::max_align_t);

void* countedAllocate (std::size_t size)
{
    auto* block = static_cast<unsigned char*> (std::malloc (size + blockHeader));
    // An allocation failure aborts the process instead of throwing std::bad_alloc.
    if (block == nullptr)
        std::abort();
    *reinterpret_cast<std::size_t*> (block) = size;
    // fetch_add returns the total before this block, so adding size gives the total including it.
    const std::size_t now = heldBytes.fetch_add (size) + size;
    std::size_t seen = peakBytes.load();
    // Raises the peak only while this total is larger; a failed compare_exchange_weak reloads
    // seen, so the loop also ends once another thread has stored a larger peak.
    while (now > seen && !peakBytes.compare_exchange_weak (seen, now))
    {
    }
    return block + blockHeader;
}

void countedRelease (void* p) noexcept
{
    if (p == nullptr)
        return;
    // Steps back to the header to read the size recorded at allocation.
    auto* block = static_cast<unsigned char*> (p) - blockHeader;
    heldBytes.fetch_sub (*reinterpret_cast<std::size_t*> (block));
    std::free (block);
}
} // namespace

void* operator new (std::size_t size)
{
    return countedAllocate (size);
}

void* operator new[] (std::size_t size)
{
    return countedAllocate (size);
}

void operator delete (void* p) noexcept
{
    countedRelease (p);
}

void operator delete[] (void* p) noexcept
{
    countedRelease (p);
}

// The sized forms ignore the size they are given; the header's recorded size is what is
// subtracted.
void operator delete (void* p, std::size_t) noexcept
{
    countedRelease (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    countedRelease (p);
}

namespace
{
using test_signals::tanhOf;

constexpr std::size_t captureLength = 131072;

// Full-scale sine with a period that is not a whole number of samples.
std::vector<double> sineX()
{
    // A period of 480.7 samples means successive cycles fall on different sample phases.
    std::vector<double> x (captureLength);
    for (std::size_t i = 0; i < captureLength; ++i)
        x[i] = std::sin (2.0 * M_PI * static_cast<double> (i) / 480.7);
    return x;
}

// Gaussian (shape "normal") or uniform white noise, peak-normalised.
std::vector<double> noiseX (bool gaussian)
{
    // A fixed seed gives every run the same noise.
    std::mt19937 rng (1);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> x (captureLength);
    double peak = 0.0;
    for (auto& v : x)
    {
        v = gaussian ? normal (rng) : uniform (rng);
        peak = std::max (peak, std::abs (v));
    }
    // After this pass the largest magnitude is exactly 1.
    for (auto& v : x)
        v /= peak;
    return x;
}

std::vector<SamplePair> pairsOf (const std::vector<double>& x, const std::vector<double>& y)
{
    // Reads y at each index of x, so y must be at least as long as x.
    std::vector<SamplePair> pairs (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        pairs[i] = {x[i], y[i]};
    return pairs;
}

// Runs fn once per iteration and reports the peak of extra heap bytes (MiB) seen during the iterations.
template <typename Fn> void measure (benchmark::State& state, Fn&& fn)
{
    std::size_t worst = 0;
    for (auto _ : state)
    {
        const std::size_t before = heldBytes.load();
        // Discards earlier peaks; since peakBytes starts at before and only rises, the subtraction
        // below never goes negative.
        peakBytes = before;
        auto result = fn();
        benchmark::DoNotOptimize (result);
        worst = std::max (worst, peakBytes.load() - before);
    }
    // For example, a worst of 3145728 bytes is reported as 3.0 MiB.
    state.counters["peakMiB"] = static_cast<double> (worst) / (1024.0 * 1024.0);
}

void fitMeanSine (benchmark::State& state)
{
    const auto x = sineX();
    const auto y = tanhOf (x);
    measure (state, [&] { return fitMean (x, y); });
}

// Full-scale white noise as X: every sample turns the sweep.
void fitMeanGaussianNoise (benchmark::State& state)
{
    const auto x = noiseX (true);
    const auto y = tanhOf (x);
    measure (state, [&] { return fitMean (x, y); });
}

void fitMeanUniformNoise (benchmark::State& state)
{
    const auto x = noiseX (false);
    const auto y = tanhOf (x);
    measure (state, [&] { return fitMean (x, y); });
}

void fitLoessSine (benchmark::State& state)
{
    const auto x = sineX();
    const auto pairs = pairsOf (x, tanhOf (x));
    // The argument is in percent: 2 gives a half width of 0.02, 8 gives 0.08.
    const double halfWidth = static_cast<double> (state.range (0)) / 100.0;
    measure (state, [&] { return fitLoess (pairs, halfWidth); });
}

void fitDirectionalLoessSine (benchmark::State& state)
{
    const auto x = sineX();
    const auto pairs = pairsOf (x, tanhOf (x));
    measure (state, [&] { return fitDirectionalLoess (pairs, x); });
}

void fitDirectionalBinMeanSine (benchmark::State& state)
{
    const auto x = sineX();
    const auto y = tanhOf (x);
    measure (state, [&] { return fitDirectionalBinMean (x, y); });
}

void fitPrincipalCurveSine (benchmark::State& state)
{
    const auto x = sineX();
    const auto pairs = pairsOf (x, tanhOf (x));
    measure (state, [&] { return fitPrincipalCurve (pairs, 0.1, 0.0001); });
}
} // namespace

BENCHMARK (fitMeanSine)->Unit (benchmark::kMillisecond);
BENCHMARK (fitMeanGaussianNoise)->Unit (benchmark::kMillisecond);
BENCHMARK (fitMeanUniformNoise)->Unit (benchmark::kMillisecond);

BENCHMARK (fitLoessSine)->ArgName ("halfWidthPercent")->Arg (2)->Arg (8)->Unit (benchmark::kMillisecond);
BENCHMARK (fitDirectionalLoessSine)->Unit (benchmark::kMillisecond);
BENCHMARK (fitDirectionalBinMeanSine)->Unit (benchmark::kMillisecond);
BENCHMARK (fitPrincipalCurveSine)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
