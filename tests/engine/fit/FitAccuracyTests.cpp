/*
 * Measures how closely each fit algorithm recovers a known curve from synthetic captures of 48000
 * pairs at smoothing 50. Each device pairs a test signal with the output of a memoryless curve
 * (optionally with Gaussian noise) or of a backlash in front of tanh, and keeps the curve a
 * perfect fit would give. maxError runs the fit, rebuilds that curve on the fit grid and returns
 * the largest gap. Parameterised cases hold each algorithm to an error bound, and a last test
 * ranks mean against the others on the hysteresis device.
 */
#include "engine/fit/TransferFunctionFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <numbers>
#include <random>
#include <string>

namespace
{
constexpr int captureLength = 48000;
constexpr int smoothing = 50;

// A synthetic device under test: the captured signals and the curve a perfect fit would give.
struct Device
{
    std::vector<double> x, y;
    std::function<double (double)> trueCurve; // y as a function of the un-normalised x
};

// Full-scale sine whose period is not a whole number of samples.
std::vector<double> sineSignal()
{
    std::vector<double> x (captureLength);
    for (int n = 0; n < captureLength; ++n)
        x[static_cast<std::size_t> (n)] = std::sin (2.0 * std::numbers::pi * n / 480.7);
    return x;
}

// Triangle rising over 85 % of each period and falling over the rest.
std::vector<double> skewedTriangle()
{
    constexpr double period = 1999.3;
    std::vector<double> x (captureLength);
    for (int n = 0; n < captureLength; ++n)
    {
        const double phase = std::fmod (n / period, 1.0);
        // On the rising part, phase 0 maps to -1 and phase 0.85 to 1. On the falling part, the
        // signal goes from 0.85 back down to -1 at phase 1.
        x[static_cast<std::size_t> (n)] = phase < 0.85 ? -1.0 + 2.0 * phase / 0.85 : 1.0 - 2.0 * (phase - 0.85) / 0.15;
    }
    return x;
}

Device memoryless (std::function<double (double)> f, double noise)
{
    Device d;
    d.x = sineSignal();
    std::mt19937 rng (21);
    // The distribution needs a positive spread even when noise is 0; in that case it is never
    // drawn from. The fixed seed makes the noise repeat between runs.
    std::normal_distribution<double> gauss (0.0, noise > 0.0 ? noise : 1.0);
    for (const double x : d.x)
        d.y.push_back (f (x) + (noise > 0.0 ? gauss (rng) : 0.0));
    d.trueCurve = std::move (f);
    return d;
}

// Backlash of width 0.1 in front of tanh(2z): z follows x - 0.1 while x rises and x + 0.1 while it falls, and
// holds still for 0.2 of x after each turn. The true curve is the midline of the two branches of the loop.
Device hysteresis()
{
    constexpr double play = 0.1;
    Device d;
    d.x = skewedTriangle();
    // The triangle starts at -1, so z starts at -1.1, the lower edge of the play, and the first
    // samples already follow x - 0.1.
    double z = d.x[0] - play;
    for (const double x : d.x)
    {
        z = std::clamp (z, x - play, x + play);
        d.y.push_back (std::tanh (2.0 * z));
    }
    d.trueCurve = [] (double x)
    {
        // The limits are where each branch turns. A fall ends at x = -1 with z = -0.9, which the
        // rising branch holds until x = -0.8. Likewise, 0.9 caps the falling branch.
        const double rising = std::tanh (2.0 * std::max (x - play, -1.0 + play));
        const double falling = std::tanh (2.0 * std::min (x + play, 1.0 - play));
        return 0.5 * (rising + falling);
    };
    return d;
}

// Largest distance between the fitted table and the true curve, both on the normalised axes and peak-normalised.
double maxError (const Device& d, FitAlgorithm code)
{
    const FitResult r = fitTransferFunction (d.x, d.y, smoothing, code);
    // A failed fit scores far above any bound, so it fails both the bound tests and the ranking.
    if (!r.ok)
        return 1e9;
    double peakX = 0.0;
    for (const double x : d.x)
        peakX = std::max (peakX, std::abs (x));
    std::vector<double> truth (fitGridSize);
    double peak = 0.0;
    for (int c = 0; c < fitGridSize; ++c)
    {
        // trueCurve takes the signal's own units, so the grid x is multiplied by the input peak
        // first. The truth is then divided by its own peak so it can be compared with the
        // peak-normalised smoothedBins.
        truth[static_cast<std::size_t> (c)] = d.trueCurve (fitGridX (c) * peakX);
        peak = std::max (peak, std::abs (truth[static_cast<std::size_t> (c)]));
    }
    double worst = 0.0;
    for (std::size_t c = 0; c < truth.size(); ++c)
        worst = std::max (worst, std::abs (r.smoothedBins[c] - truth[c] / peak));
    return worst;
}

struct AccuracyCase
{
    std::string device;
    FitAlgorithm code;
    double bound;

    // Lets GoogleTest print a case readably when a parameterised test fails.
    friend void PrintTo (const AccuracyCase& c, std::ostream* os)
    {
        *os << c.device << " code " << static_cast<int> (c.code) << " bound " << c.bound;
    }
};

const Device& deviceNamed (const std::string& name)
{
    // Function-local statics build every device once, on the first call with any name, and share
    // them between tests. An unknown name falls through to the hysteresis device.
    static const Device cleanTanh = memoryless ([] (double x) { return std::tanh (2.0 * x); }, 0.0);
    static const Device noisyTanh = memoryless ([] (double x) { return std::tanh (2.0 * x); }, 0.02);
    static const Device hardClip = memoryless ([] (double x) { return std::clamp (1.6 * x, -1.0, 1.0); }, 0.0);
    static const Device asymmetric =
        memoryless ([] (double x) { return std::tanh (2.0 * x + 0.6) - std::tanh (0.6) + 0.1 * x * x; }, 0.005);
    static const Device withHysteresis = hysteresis();
    if (name == "cleanTanh")
        return cleanTanh;
    if (name == "noisyTanh")
        return noisyTanh;
    if (name == "hardClip")
        return hardClip;
    if (name == "asymmetric")
        return asymmetric;
    return withHysteresis;
}

class FitAccuracy : public ::testing::TestWithParam<AccuracyCase>
{
};

TEST_P (FitAccuracy, StaysWithinItsBound)
{
    const auto& c = GetParam();
    const double error = maxError (deviceNamed (c.device), c.code);
    RecordProperty ("maxError", std::to_string (error));
    EXPECT_LT (error, c.bound);
}

std::string caseName (const ::testing::TestParamInfo<AccuracyCase>& testInfo)
{
    // Names join the device and the code number. Each pair appears only once in the list below,
    // which keeps test names unique.
    return testInfo.param.device + "_code" + std::to_string (static_cast<int> (testInfo.param.code));
}

// Bounds are about twice the errors measured when they were set (smoothing 50, 48000 pairs).
INSTANTIATE_TEST_SUITE_P (Devices, FitAccuracy,
                          ::testing::Values (AccuracyCase{"cleanTanh", FitAlgorithm::mean, 0.0003},
                                             AccuracyCase{"cleanTanh", FitAlgorithm::odr, 0.0012},
                                             AccuracyCase{"noisyTanh", FitAlgorithm::mean, 0.008},
                                             AccuracyCase{"noisyTanh", FitAlgorithm::loessNarrow, 0.006},
                                             AccuracyCase{"noisyTanh", FitAlgorithm::binMean, 0.02},
                                             AccuracyCase{"noisyTanh", FitAlgorithm::loessWide, 0.005},
                                             AccuracyCase{"noisyTanh", FitAlgorithm::directionalLoess, 0.004},
                                             AccuracyCase{"noisyTanh", FitAlgorithm::directionalBinMean, 0.02},
                                             AccuracyCase{"noisyTanh", FitAlgorithm::principalCurve, 0.025},
                                             AccuracyCase{"noisyTanh", FitAlgorithm::odr, 0.004},
                                             AccuracyCase{"hardClip", FitAlgorithm::mean, 0.005},
                                             AccuracyCase{"hardClip", FitAlgorithm::odr, 0.02},
                                             AccuracyCase{"asymmetric", FitAlgorithm::mean, 0.0015},
                                             AccuracyCase{"asymmetric", FitAlgorithm::odr, 0.001},
                                             AccuracyCase{"hysteresis", FitAlgorithm::mean, 0.0025}),
                          caseName);

TEST (FitAccuracy, MeanFollowsTheMidlineOfASkewedHysteresisBetterThanEveryOtherEstimator)
{
    const Device& d = deviceNamed ("hysteresis");
    // Mean's error is computed once and compared with each other code's error on the same capture.
    const double mean = maxError (d, FitAlgorithm::mean);
    for (const auto code :
         {FitAlgorithm::loessNarrow, FitAlgorithm::binMean, FitAlgorithm::loessWide, FitAlgorithm::directionalLoess,
          FitAlgorithm::directionalBinMean, FitAlgorithm::principalCurve, FitAlgorithm::odr})
        EXPECT_LT (mean, maxError (d, code)) << static_cast<int> (code);
}
} // namespace
