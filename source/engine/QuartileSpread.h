#pragma once

#include <cstddef>
#include <vector>

// Interquartile spread of the values of consecutive fit-grid bins: order statistic floor(3m/4) minus order
// statistic floor(m/4) of a bin's m values (0-based, ascending), max - min for 2 or 3 values, 0 for fewer.
// Neighbouring bins of a curve have nearby quartiles, so each quartile is first sought in a narrow value bracket
// predicted from the bins before it; when the bracket misses, the search widens and finally falls back to a plain
// selection over all values, so the result never depends on the prediction.
class QuartileSpread
{
public:
    // Spread of the next bin's m values (none of them NaN); reorders the values.
    double next (double* values, std::size_t m);

private:
    // Predicts one quartile from the last two and how far the last predictions missed.
    struct Tracker
    {
        double last = 0.0;
        double step = 0.0;
        double error = 0.0;
        int known = 0; // consecutive finite quartiles seen, up to 2

        bool predict (double& guess, double& halfWidth) const;
        void update (double value);
    };

    // Order statistic of the given rank, sought in [guess - halfWidth, guess + halfWidth] widened up to twice.
    struct Search
    {
        std::size_t rank = 0;
        double lo = 0.0;
        double hi = 0.0;
        bool active = false;
        bool found = false;
        double value = 0.0;
    };

    void searchBrackets (const double* values, std::size_t m, Search& a, Search& b);

    Tracker lower, upper;
    std::vector<double> lowerCandidates, upperCandidates;
};
