/*
 * Checks fitTransferFunction and the curve helpers next to it. The fit tests cover rejected input,
 * how algorithm codes map to estimators, and the shape of a result: grid-sized rawBins,
 * smoothedBins and spread, points on peak-normalised axes. They also cover constant and
 * single-pair captures, left-out non-finite pairs and the stop flag, using bit-level checksums to
 * pin exact results. The helper tests pin normalisePeak, findFiniteRange and the gap filling done
 * by completeCurve, interpolateGaps and extrapolateEdges.
 */
#include "engine/fit/TransferFunctionFit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::size_t gridSize = fitGridSize;

// A sine through tanh(2x), scaled so that neither signal peaks at 1.
struct Capture
{
    std::vector<double> x, y;
};

Capture sineCapture (int count, double period = 97.3)
{
    Capture c;
    for (int i = 0; i < count; ++i)
    {
        const double s = 0.6 * std::sin (2.0 * std::numbers::pi * i / period);
        c.x.push_back (s);
        c.y.push_back (0.4 * std::tanh (2.0 * s / 0.6));
    }
    return c;
}

bool sameValues (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    // NaN counts as equal to NaN here, so results with the same gaps compare equal; -0.0 and 0.0
    // also compare equal.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]) && !(std::isnan (a[i]) && std::isnan (b[i])))
            return false;
    return true;
}

bool allNear (const std::vector<double>& v, double expected, double tolerance)
{
    // Written as a negated comparison so that a NaN element fails the check.
    for (const double e : v)
        if (!(std::abs (e - expected) <= tolerance))
            return false;
    return true;
}

void expectFailure (const FitResult& r)
{
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.rawBins.empty());
    EXPECT_TRUE (r.smoothedBins.empty());
    EXPECT_TRUE (r.spread.empty());
    EXPECT_TRUE (r.points.empty());
    EXPECT_EQ (r.segmentCount, 0);
}

constexpr FitAlgorithm allCodes[] = {FitAlgorithm::mean,
                                     FitAlgorithm::loessNarrow,
                                     FitAlgorithm::binMean,
                                     FitAlgorithm::loessWide,
                                     FitAlgorithm::directionalLoess,
                                     FitAlgorithm::directionalBinMean,
                                     FitAlgorithm::principalCurve,
                                     FitAlgorithm::odr};

TEST (FitTransferFunction, FailsOnEmptyMismatchedSilentOrNonFiniteInput)
{
    struct Case
    {
        std::string name;
        std::vector<double> x, y;
    };
    // Besides empty or mismatched vectors, silentX and silentY have a zero peak and cannot be
    // normalised. In noFinitePair every pair holds a non-finite value. In the last case, the pairs
    // left after dropping the infinite one have silent x.
    const Case cases[] = {
        {"emptyX", {}, {0.5}},
        {"emptyY", {0.5}, {}},
        {"bothEmpty", {}, {}},
        {"lengthsDiffer", {0.1, 0.2, 0.3}, {0.1, 0.2}},
        {"silentX", {0.0, 0.0, 0.0}, {0.1, -0.2, 0.3}},
        {"silentY", {0.1, -0.2, 0.3}, {0.0, 0.0, 0.0}},
        {"noFinitePair", {nan, inf, 0.5}, {0.2, 0.3, nan}},
        {"silentOnceNonFiniteDropped", {0.0, inf, 0.0}, {0.5, 0.5, 0.5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto code : {FitAlgorithm::mean, FitAlgorithm::odr, FitAlgorithm::binMean})
            expectFailure (fitTransferFunction (c.x, c.y, 50, code));
    }
}

TEST (FitTransferFunction, EveryCodeOutsideOneToSevenActsAsMean)
{
    const Capture c = sineCapture (4000);
    const FitResult mean = fitTransferFunction (c.x, c.y, 50, FitAlgorithm::mean);
    ASSERT_TRUE (mean.ok);
    // 256 and -256 act as mean while 263 selects odr, so the integer is not simply compared with
    // one to seven. These cases pin that mapping.
    for (const int code : {8, 200, 255, 256, -256})
    {
        const FitResult other = fitTransferFunction (c.x, c.y, 50, fitAlgorithmFromCode (code));
        EXPECT_TRUE (sameValues (other.rawBins, mean.rawBins)) << code;
        EXPECT_TRUE (sameValues (other.smoothedBins, mean.smoothedBins)) << code;
        EXPECT_TRUE (sameValues (other.spread, mean.spread)) << code;
        EXPECT_EQ (other.segmentCount, mean.segmentCount) << code;
    }
    EXPECT_EQ (fitAlgorithmFromCode (263), FitAlgorithm::odr);
}

TEST (FitTransferFunction, EveryCodeFillsTheWholeGridAndKeepsThePoints)
{
    const Capture c = sineCapture (3000);
    double peakX = 0.0;
    for (const double v : c.x)
        peakX = std::max (peakX, std::abs (v));
    for (const auto code : allCodes)
    {
        const FitResult r = fitTransferFunction (c.x, c.y, 20, code);
        SCOPED_TRACE (static_cast<int> (code));
        ASSERT_TRUE (r.ok);
        EXPECT_EQ (r.rawBins.size(), gridSize);
        EXPECT_EQ (r.smoothedBins.size(), gridSize);
        EXPECT_EQ (r.spread.size(), gridSize);
        ASSERT_EQ (r.points.size(), c.x.size());
        // Point 25 must be input pair 25, with x divided by the peak magnitude of x exactly.
        EXPECT_EQ (r.points[25].x, c.x[25] / peakX);
        for (const double v : r.rawBins)
            ASSERT_TRUE (std::isfinite (v));
        double peak = 0.0;
        for (const double v : r.smoothedBins)
            peak = std::max (peak, std::abs (v));
        // smoothedBins are scaled so that their largest magnitude is 1.
        EXPECT_DOUBLE_EQ (peak, 1.0);
    }
}

TEST (FitTransferFunction, SinglePairGivesAConstantCurve)
{
    for (const auto code : allCodes)
    {
        const FitResult r = fitTransferFunction ({0.3}, {-0.7}, 50, code);
        SCOPED_TRACE (static_cast<int> (code));
        ASSERT_TRUE (r.ok);
        // The single pair normalises to (1, -1), and its y fills every bin exactly.
        EXPECT_EQ (r.rawBins, std::vector<double> (gridSize, -1.0));
        EXPECT_TRUE (allNear (r.smoothedBins, -1.0, 1e-12));
        ASSERT_EQ (r.points.size(), 1u);
        EXPECT_EQ (r.points[0].x, 1.0);
        EXPECT_EQ (r.points[0].y, -1.0);
    }
}

TEST (FitTransferFunction, ConstantXGivesTheMeanOfYEverywhere)
{
    // A DC test signal: no run for "Mean", so ODR fits the grid points near x = 1 and the completion extends them.
    std::vector<double> x (200, 0.25), y;
    double sum = 0.0;
    for (int k = 0; k < 200; ++k)
    {
        y.push_back (k % 4 == 0 ? 0.8 : 0.2);
        // y divided by its peak 0.8 is 1 for every fourth pair and 0.25 otherwise. Every raw bin
        // therefore holds (50 + 37.5) / 200 = 0.4375, which becomes 1 once smoothed and
        // peak-normalised.
        sum += y.back() / 0.8;
    }
    for (const auto code : {FitAlgorithm::mean, FitAlgorithm::odr})
    {
        const FitResult r = fitTransferFunction (x, y, 50, code);
        ASSERT_TRUE (r.ok);
        EXPECT_TRUE (allNear (r.rawBins, sum / 200.0, 1e-10));
        EXPECT_TRUE (allNear (r.smoothedBins, 1.0, 1e-10));
        EXPECT_EQ (r.segmentCount, 0);
    }

    // A mean of 0 stays all zeros after the smoothing.
    const std::vector<double> balanced{0.5, -0.5, 0.5, -0.5};
    // y normalises to +-1 with mean 0, and the resulting all-zero curve is not rescaled.
    const FitResult zero = fitTransferFunction (std::vector<double> (4, -0.1), balanced, 50, FitAlgorithm::mean);
    ASSERT_TRUE (zero.ok);
    EXPECT_TRUE (allNear (zero.rawBins, 0.0, 1e-15));
    EXPECT_TRUE (allNear (zero.smoothedBins, 0.0, 1e-15));
}

TEST (FitTransferFunction, ConstantYGivesPlusOneEverywhere)
{
    Capture c = sineCapture (6000);
    // Every y becomes -1 after normalisation, so each bin holds -1 whatever the x.
    std::fill (c.y.begin(), c.y.end(), -0.4);
    for (const auto code : {FitAlgorithm::mean, FitAlgorithm::odr})
    {
        const FitResult r = fitTransferFunction (c.x, c.y, 50, code);
        ASSERT_TRUE (r.ok);
        EXPECT_TRUE (allNear (r.rawBins, -1.0, 1e-9));
        EXPECT_TRUE (allNear (r.smoothedBins, -1.0, 1e-9));
    }
}

// The captures of the unchanged-result checks: X and Y alternating +-0.5 (a tone at half the sample rate, the
// Mean estimator's costliest shape), uniform noise and a 1 kHz sine at 48 kHz through tanh(2x).
Capture alternatingCapture (int count)
{
    Capture c;
    for (int i = 0; i < count; ++i)
    {
        c.x.push_back (i % 2 == 0 ? 0.5 : -0.5);
        c.y.push_back (c.x.back());
    }
    return c;
}

Capture noiseCapture (int count)
{
    // Fixed seed, so the noise and its checksum repeat across runs.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    Capture c;
    for (int i = 0; i < count; ++i)
    {
        c.x.push_back (uniform (rng));
        c.y.push_back (std::tanh (2.0 * c.x.back()));
    }
    return c;
}

Capture sine1kHzCapture (int count)
{
    Capture c;
    for (int i = 0; i < count; ++i)
    {
        c.x.push_back (std::sin (2.0 * std::numbers::pi * i / 48.0));
        c.y.push_back (std::tanh (2.0 * c.x.back()));
    }
    return c;
}

// FNV-1a over the bits of every value of a result, in field order.
std::uint64_t checksumOf (const FitResult& r)
{
    std::uint64_t hash = 14695981039346656037ull;
    // Each value adds its eight bytes lowest first. bit_cast hashes the exact bit pattern, so one
    // ulp, a zero's sign or a NaN payload changes the checksum.
    const auto add = [&hash] (std::uint64_t bits)
    {
        for (int k = 0; k < 8; ++k)
        {
            hash ^= (bits >> (8 * k)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    // Fields are hashed in a fixed order: the three grid vectors, then every point, then
    // segmentCount and ok.
    for (const auto* v : {&r.rawBins, &r.smoothedBins, &r.spread})
        for (const double d : *v)
            add (std::bit_cast<std::uint64_t> (d));
    for (const SamplePair& p : r.points)
    {
        add (std::bit_cast<std::uint64_t> (p.x));
        add (std::bit_cast<std::uint64_t> (p.y));
    }
    add (static_cast<std::uint64_t> (r.segmentCount));
    add (r.ok ? 1u : 0u);
    return hash;
}

TEST (FitTransferFunction, AFitGivesTheResultItGaveBeforeItCouldBeStopped)
{
    struct Case
    {
        std::string name;
        Capture capture;
        FitAlgorithm algorithm;
        std::uint64_t checksum;
    };
    const Case cases[] = {
        {"alternating, Mean", alternatingCapture (256), FitAlgorithm::mean, 0xa0a5df7813ac1112u},
        {"alternating, ODR", alternatingCapture (16384), FitAlgorithm::odr, 0xd7fa2c465d4db65fu},
        {"noise, Mean", noiseCapture (16384), FitAlgorithm::mean, 0x0dbf703e6cee0b62u},
        {"noise, ODR", noiseCapture (16384), FitAlgorithm::odr, 0x2477da19010e2656u},
        {"1 kHz sine, Mean", sine1kHzCapture (8192), FitAlgorithm::mean, 0x830391cc07024c92u},
    };
    // Checksums of the results before fits could be stopped; a stop that is never requested changes no bit.
    const std::atomic<bool> wanted{true};
    for (const auto& c : cases)
    {
        // A FitStop over a flag that stays true lets the fit run to the end. The checksum covers
        // every bit of the result, including points and segmentCount.
        const FitResult r = fitTransferFunction (c.capture.x, c.capture.y, 50, c.algorithm, FitStop (wanted));
        ASSERT_TRUE (r.ok) << c.name;
        // On a mismatch the actual checksum is printed in hex next to the expected one.
        EXPECT_EQ (checksumOf (r), c.checksum) << c.name << std::hex << " 0x" << checksumOf (r);
    }
}

TEST (FitTransferFunction, AFitAskedToStopDeliversNothing)
{
    const std::atomic<bool> wanted{false};
    const Capture capture = noiseCapture (4096);
    for (const auto code : allCodes)
    {
        SCOPED_TRACE (static_cast<int> (code));
        // With the flag false from the start, every code must return the empty failure result.
        expectFailure (fitTransferFunction (capture.x, capture.y, 50, code, FitStop (wanted)));
    }
}

TEST (FitTransferFunction, NonFiniteSamplesAreLeftOut)
{
    // One infinite sample must not scale every finite value to 0, and NaN must not leave holes.
    const Capture clean = sineCapture (5000);

    struct Spoil
    {
        std::string name;
        std::size_t at;
        double x, y;
    };
    const Spoil spoils[] = {{"infiniteY", 1234, 0.1, inf},
                            {"infiniteX", 77, -inf, 0.2},
                            {"nanY", 2500, 0.3, nan},
                            {"nanX", 4999, nan, 0.3}};
    for (const auto& s : spoils)
    {
        SCOPED_TRACE (s.name);
        Capture spoilt = clean;
        // The spoilt pair is inserted, so the capture holds every clean pair plus one. Leaving it
        // out must reproduce the clean fit bit for bit and give back exactly the clean number of
        // points.
        spoilt.x.insert (spoilt.x.begin() + static_cast<std::ptrdiff_t> (s.at), s.x);
        spoilt.y.insert (spoilt.y.begin() + static_cast<std::ptrdiff_t> (s.at), s.y);
        for (const auto code : {FitAlgorithm::mean, FitAlgorithm::odr})
        {
            const FitResult r = fitTransferFunction (spoilt.x, spoilt.y, 50, code);
            const FitResult reference = fitTransferFunction (clean.x, clean.y, 50, code);
            ASSERT_TRUE (r.ok);
            EXPECT_TRUE (sameValues (r.rawBins, reference.rawBins));
            EXPECT_TRUE (sameValues (r.smoothedBins, reference.smoothedBins));
            EXPECT_EQ (r.points.size(), clean.x.size());
        }
    }
}

TEST (NormalisePeak, DividesByTheLargestMagnitude)
{
    struct Case
    {
        std::string name;
        std::vector<double> in, out;
    };
    // A zero or all-NaN peak gives an empty result, not a copy. An infinite peak is still divided
    // through, so 1 / inf = 0 and -inf / inf = NaN.
    const Case cases[] = {
        {"empty", {}, {}},
        {"zeros", {0.0, -0.0, 0.0}, {}},
        {"onlyNan", {nan, nan}, {}},
        {"plain", {2.0, -4.0, 1.0}, {0.5, -1.0, 0.25}},
        {"nanIgnored", {nan, 0.5, -0.25}, {nan, 1.0, -0.5}},
        {"infinitePeak", {1.0, -inf, 0.0}, {0.0, nan, 0.0}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE (sameValues (normalisePeak (c.in), c.out)) << c.name;
}

TEST (FindFiniteRange, FirstAndLastValue)
{
    struct Case
    {
        std::vector<double> in;
        std::pair<std::int32_t, std::int32_t> range;
    };
    // Only NaN counts as missing and infinities are included, so {inf, nan, -inf, nan} gives 0 to
    // 2. With no value at all, the pair is -1, -1.
    const Case cases[] = {{{}, {-1, -1}},
                          {{nan, nan}, {-1, -1}},
                          {{nan, 3.0, nan}, {1, 1}},
                          {{inf, nan, -inf, nan}, {0, 2}},
                          {{0.0, 1.0}, {0, 1}}};
    for (const auto& c : cases)
        EXPECT_EQ (findFiniteRange (c.in), c.range);
}

std::vector<double> curveWithValuesAt (std::size_t first, std::size_t last, double (*value) (std::size_t))
{
    // Bins outside first..last are NaN, the marker for a bin without a value.
    std::vector<double> c (gridSize, nan);
    for (std::size_t i = first; i <= last; ++i)
        c[i] = value (i);
    return c;
}

TEST (CompleteCurve, ContinuesTheEndsAlongTheOutermostBins)
{
    // Values only in bins 100..200, not on a line: the ends follow the line through bins 100/101 and 199/200.
    const auto wave = [] (std::size_t i) { return std::sin (0.1 * static_cast<double> (i)); };
    const auto raw = curveWithValuesAt (100, 200, wave);
    const auto done = completeCurve (raw);
    ASSERT_EQ (done.size(), gridSize);
    const double head = wave (101) - wave (100);
    const double tail = wave (200) - wave (199);
    for (std::size_t i = 0; i < gridSize; ++i)
    {
        if (i < 100)
            ASSERT_NEAR (done[i], wave (100) + head * (static_cast<double> (i) - 100.0), 1e-12) << i;
        else if (i > 200)
            ASSERT_NEAR (done[i], wave (200) + tail * (static_cast<double> (i) - 200.0), 1e-9) << i;
        else
            ASSERT_EQ (done[i], wave (i));
    }
}

TEST (CompleteCurve, TwoValuesGiveOneStraightLine)
{
    std::vector<double> raw (gridSize, nan);
    raw[10] = 1.0;
    raw[20] = -1.0;
    // Bins 11..19 are interpolated with a slope of -0.2 per bin. The outermost pairs lie on that
    // line, so the ends continue it: bin 0 gets 3 and bin 30 gets -3.
    const auto done = completeCurve (raw);
    for (std::size_t i = 0; i < gridSize; ++i)
        ASSERT_NEAR (done[i], 1.0 - 0.2 * (static_cast<double> (i) - 10.0), 1e-9) << i;
}

TEST (CompleteCurve, NoValueGivesZerosAndOneValueAConstant)
{
    EXPECT_EQ (completeCurve (std::vector<double> (gridSize, nan)), std::vector<double> (gridSize, 0.0));
    std::vector<double> one (gridSize, nan);
    // A single value has no neighbour, so both ends extend flat.
    one[4321] = -0.375;
    EXPECT_EQ (completeCurve (one), std::vector<double> (gridSize, -0.375));
}

TEST (InterpolateGaps, FillsOnlyBetweenTheOutermostValues)
{
    EXPECT_TRUE (sameValues (interpolateGaps ({nan, 2.0, nan}), {nan, 2.0, nan}));
    EXPECT_TRUE (sameValues (interpolateGaps ({}), {}));
    // Each gap is filled linearly between its two neighbours, so 0 at bin 1 and 3 at bin 4 give 1
    // and 2. NaN before bin 1 and after bin 6 stays.
    const auto r = interpolateGaps ({nan, 0.0, nan, nan, 3.0, nan, 5.0, nan});
    const std::vector<double> expected{nan, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, nan};
    ASSERT_EQ (r.size(), expected.size());
    for (std::size_t i = 0; i < r.size(); ++i)
    {
        if (std::isnan (expected[i]))
            EXPECT_TRUE (std::isnan (r[i]));
        else
            EXPECT_NEAR (r[i], expected[i], 1e-12);
    }
}

TEST (ExtrapolateEdges, UsesZeroSlopeWithoutANeighbourAndLeavesTheRangeAlone)
{
    // first and last bound the kept range, in the form findFiniteRange returns. -1, -1 means no
    // range, and nothing is written.
    EXPECT_TRUE (sameValues (extrapolateEdges ({nan, 1.0, nan}, -1, -1), {nan, 1.0, nan}));
    EXPECT_TRUE (extrapolateEdges ({}, 0, 0).empty());
    // Neighbours without a value give a flat continuation.
    EXPECT_TRUE (sameValues (extrapolateEdges ({nan, 2.0, nan}, 1, 1), {2.0, 2.0, 2.0}));
    // The slope 3 - 1 = 2 per bin carries on outward: bins 1 and 0 get -1 and -3, and bin 4 gets
    // 5.
    EXPECT_TRUE (sameValues (extrapolateEdges ({nan, nan, 1.0, 3.0, nan}, 2, 3), {-3.0, -1.0, 1.0, 3.0, 5.0}));
}
} // namespace
