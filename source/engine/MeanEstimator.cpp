#include "engine/MeanEstimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr double runDeadBand = 0.0001;
constexpr std::uint64_t meanMinRunLength = 2;

const double noValue = std::numeric_limits<double>::quiet_NaN();

// Abscissae of the fit grid, computed once with the same expression as fitGridX.
const std::array<double, fitGridSize>& gridAbscissae()
{
    static const std::array<double, fitGridSize> table = []
    {
        std::array<double, fitGridSize> t{};
        for (int c = 0; c < fitGridSize; ++c)
            t[static_cast<std::size_t> (c)] = fitGridX (c);
        return t;
    }();
    return table;
}

// First bin whose abscissa is >= v (fitGridSize when none); v must not be NaN.
int firstBinAtOrAbove (const std::array<double, fitGridSize>& grid, double v)
{
    if (v <= grid[0])
        return 0;
    if (v > grid[fitGridLastBin])
        return fitGridSize;
    int c = static_cast<int> ((v + 1.0) * 0.5 * static_cast<double> (fitGridLastBin));
    c = std::clamp (c, 0, fitGridLastBin);
    while (c > 0 && grid[static_cast<std::size_t> (c - 1)] >= v)
        --c;
    while (grid[static_cast<std::size_t> (c)] < v)
        ++c;
    return c;
}

// Last bin whose abscissa is <= v (-1 when none); v must not be NaN.
int lastBinAtOrBelow (const std::array<double, fitGridSize>& grid, double v)
{
    if (v >= grid[fitGridLastBin])
        return fitGridLastBin;
    if (v < grid[0])
        return -1;
    int c = static_cast<int> ((v + 1.0) * 0.5 * static_cast<double> (fitGridLastBin));
    c = std::clamp (c, 0, fitGridLastBin);
    while (c < fitGridLastBin && grid[static_cast<std::size_t> (c + 1)] <= v)
        ++c;
    while (grid[static_cast<std::size_t> (c)] > v)
        --c;
    return c;
}

// Bins [first, last] whose abscissa lies within [lo, hi]; empty (first > last) when lo or hi is NaN.
struct BinRange
{
    int first = 0;
    int last = -1;
};

BinRange binsWithin (const std::array<double, fitGridSize>& grid, double lo, double hi)
{
    if (std::isnan (lo) || std::isnan (hi) || lo > hi)
        return {};
    return {firstBinAtOrAbove (grid, lo), lastBinAtOrBelow (grid, hi)};
}

bool runIsUsable (const std::vector<double>& x, const std::vector<double>& y, const RunSegment& run)
{
    const auto n = static_cast<std::int64_t> (x.size());
    return x.size() == y.size() && run.start >= 0 && run.end < n && run.end - run.start + 1 >= 2;
}

// Walks the path of samples start..end in time order and reports, for every pair, the bins within [a, b] that the
// pair reaches before any earlier pair of its stretch: emit (c0, c1, x0, x1, y0, y1) with a <= c0 <= c1 <= b.
// The pairs of a continuous stretch jointly cover [lowest x so far, highest x so far], so a bin is first held by
// the pair that widens that interval over it. A NaN x ends a stretch; the next stretch starts afresh, and bins it
// reaches again are reported again (the caller keeps the earlier value). Stops once a stretch covers [a, b].
template <typename Emit>
void walkRunPath (const std::vector<double>& x, const std::vector<double>& y, std::size_t start, std::size_t end, int a,
                  int b, Emit&& emit)
{
    const auto& grid = gridAbscissae();
    bool inStretch = false;
    int coveredFirst = 0;
    int coveredLast = -1;
    double lo = 0.0;
    double hi = 0.0;
    auto report = [&] (int c0, int c1, std::size_t i)
    {
        c0 = std::max (c0, a);
        c1 = std::min (c1, b);
        if (c0 <= c1)
            emit (c0, c1, x[i], x[i + 1], y[i], y[i + 1]);
    };

    for (std::size_t i = start; i < end; ++i)
    {
        const double x0 = x[i];
        const double x1 = x[i + 1];
        if (std::isnan (x0) || std::isnan (x1))
        {
            inStretch = false;
            continue;
        }
        const double pairLo = std::min (x0, x1);
        const double pairHi = std::max (x0, x1);
        if (!inStretch)
        {
            inStretch = true;
            lo = pairLo;
            hi = pairHi;
            const BinRange r = binsWithin (grid, lo, hi);
            report (r.first, r.last, i);
            coveredFirst = r.first;
            coveredLast = r.last;
        }
        else
        {
            if (pairLo < lo)
            {
                lo = pairLo;
                const int newFirst = firstBinAtOrAbove (grid, lo);
                report (newFirst, coveredFirst - 1, i);
                coveredFirst = std::min (coveredFirst, newFirst);
            }
            if (pairHi > hi)
            {
                hi = pairHi;
                const int newLast = lastBinAtOrBelow (grid, hi);
                report (coveredLast + 1, newLast, i);
                coveredLast = std::max (coveredLast, newLast);
            }
        }
        if (coveredFirst <= a && coveredLast >= b)
            return;
    }
}

// A stretch of bins [first, last] that a run's pair (x0, y0)-(x1, y1) gives its values.
struct Piece
{
    int first = 0;
    int last = -1;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;

    // Whether values may be NaN (a non-finite coordinate); those values count as missing.
    bool mayMiss() const
    {
        return !(std::isfinite (x0) && std::isfinite (x1) && std::isfinite (y0) && std::isfinite (y1));
    }
};

// A vertical pair gives every bin its first y; otherwise linear interpolation: y0 + (xc - x0) / dx * dy.
bool isVertical (double dx)
{
    return std::abs (dx) < 1e-12;
}

// Values of a piece at count consecutive abscissae.
void pieceValues (const Piece& piece, const double* xc, std::size_t count, double* out)
{
    const double dx = piece.x1 - piece.x0;
    const double dy = piece.y1 - piece.y0;
    if (isVertical (dx))
    {
        std::fill (out, out + count, piece.y0);
        return;
    }
    for (std::size_t k = 0; k < count; ++k)
        out[k] = piece.y0 + (xc[k] - piece.x0) / dx * dy;
}

// Appends the pieces of one run, disjoint and sorted by bin: for every bin within [minX, maxX] the earliest pair
// of the run whose closed interval holds the bin's abscissa, or, where no pair does, the run's first or last
// sample when it lies within 1e-10 of the abscissa.
void appendRunPieces (const std::vector<double>& x, const std::vector<double>& y, const RunSegment& run,
                      std::vector<Piece>& pieces)
{
    if (!runIsUsable (x, y, run))
        return;
    const auto& grid = gridAbscissae();
    const BinRange allowed = binsWithin (grid, run.minX, run.maxX);
    if (allowed.first > allowed.last)
        return;

    const auto start = static_cast<std::size_t> (run.start);
    const auto end = static_cast<std::size_t> (run.end);
    const std::size_t begin = pieces.size();

    // Bins reached earlier keep their pair. An unbroken path reaches one growing interval of bins and its walk
    // reports each bin once. A NaN x splits the path into stretches that may reach the same bins again; then
    // nextOpen finds the first bin at or after a bin that no piece holds yet (with path halving).
    bool broken = false;
    for (std::size_t i = start; i <= end && !broken; ++i)
        broken = std::isnan (x[i]);
    int reachedFirst = allowed.last + 1, reachedLast = allowed.first - 1;
    std::vector<int> nextOpen;
    if (broken)
    {
        nextOpen.resize (static_cast<std::size_t> (allowed.last - allowed.first + 2));
        for (std::size_t i = 0; i < nextOpen.size(); ++i)
            nextOpen[i] = static_cast<int> (i);
    }
    auto findOpen = [&] (int c)
    {
        auto i = static_cast<std::size_t> (c - allowed.first);
        while (nextOpen[i] != static_cast<int> (i))
        {
            nextOpen[i] = nextOpen[static_cast<std::size_t> (nextOpen[i])];
            i = static_cast<std::size_t> (nextOpen[i]);
        }
        return static_cast<int> (i) + allowed.first;
    };
    auto addUncovered = [&] (const Piece& piece)
    {
        if (!broken)
        {
            if (piece.first >= reachedFirst && piece.last <= reachedLast)
                return;
            pieces.push_back (piece);
            reachedFirst = std::min (reachedFirst, piece.first);
            reachedLast = std::max (reachedLast, piece.last);
            return;
        }
        int c = findOpen (piece.first);
        while (c <= piece.last)
        {
            Piece part = piece;
            part.first = c;
            while (c <= piece.last && findOpen (c) == c)
            {
                nextOpen[static_cast<std::size_t> (c - allowed.first)] = c - allowed.first + 1;
                ++c;
            }
            part.last = c - 1;
            pieces.push_back (part);
            c = c <= piece.last ? findOpen (c) : c;
        }
    };
    walkRunPath (x, y, start, end, allowed.first, allowed.last,
                 [&] (int c0, int c1, double x0, double x1, double y0, double y1) {
                     addUncovered ({c0, c1, x0, x1, y0, y1});
                 });

    // Bins no pair holds take the run's first or last sample when it sits on the bin's abscissa.
    const double xFirst = x[start];
    const double xLast = x[end];
    for (const double anchor : {xFirst, xLast})
    {
        if (std::isnan (anchor))
            continue;
        const int centre = fitGridBin (anchor);
        for (int c = std::max (allowed.first, centre - 1); c <= std::min (allowed.last, centre + 1); ++c)
        {
            const double xc = grid[static_cast<std::size_t> (c)];
            const bool onFirst = std::abs (xc - xFirst) < 1e-10;
            if (onFirst || std::abs (xc - xLast) < 1e-10)
                addUncovered ({c, c, 0.0, 0.0, onFirst ? y[start] : y[end], 0.0});
        }
    }
    std::sort (pieces.begin() + static_cast<std::ptrdiff_t> (begin), pieces.end(),
               [] (const Piece& p, const Piece& q) { return p.first < q.first; });
}

// Interquartile spread of m values (order statistics floor(m/4) and floor(3m/4), 0-based ascending); max - min
// for 2 or 3 values, 0 for fewer. Reorders the values.
double plainSpread (double* values, std::size_t m)
{
    if (m < 2)
        return 0.0;
    if (m < 4)
    {
        const auto [lo, hi] = std::minmax_element (values, values + m);
        return *hi - *lo;
    }
    const std::size_t lower = m / 4;
    const std::size_t upper = (3 * m) / 4;
    std::nth_element (values, values + upper, values + m);
    std::nth_element (values, values + lower, values + upper);
    return values[upper] - values[lower];
}

// Sweeps the bins in ascending order and yields the interquartile spread of each bin's values, the values being
// those of the pieces that cover the bin.
//
// Most values lie far from a bin's quartiles and stay far for many bins: a piece's value changes at most by its
// slope times the distance. So every window of bins starts from a prediction of each quartile's path, extended
// from the quartiles found so far, with a guard band around it; pieces that cannot come within the band during
// the window are only counted (as below or above it), and only the others are evaluated bin by bin. Counts and
// candidates are exact, so a quartile is either found exactly inside the band or, when the band missed it, taken
// from all of the bin's values; the prediction only decides how fast.
class QuartileSweep
{
public:
    explicit QuartileSweep (const std::vector<Piece>& allPieces)
        : startOffset (fitGridSize + 1, 0), endOffset (fitGridSize + 1, 0), endOrder (allPieces.size(), 0),
          lines (allPieces.size()), position (allPieces.size(), 0)
    {
        // Pieces are numbered in the order the sweep meets them (by first bin), so it reads them in sequence.
        for (const Piece& p : allPieces)
        {
            ++startOffset[static_cast<std::size_t> (p.first) + 1];
            ++endOffset[static_cast<std::size_t> (p.last) + 1];
        }
        for (std::size_t c = 1; c < startOffset.size(); ++c)
        {
            startOffset[c] += startOffset[c - 1];
            endOffset[c] += endOffset[c - 1];
        }
        std::vector<std::size_t> startFill (startOffset.begin(), startOffset.end() - 1);
        std::vector<std::size_t> endFill (endOffset.begin(), endOffset.end() - 1);
        for (const Piece& p : allPieces)
        {
            const std::size_t slot = startFill[static_cast<std::size_t> (p.first)]++;
            lines[slot] = lineOf (p);
            endOrder[endFill[static_cast<std::size_t> (p.last)]++] = slot;
        }
        for (Quartile& q : quartiles)
            q.band.assign (allPieces.size(), Band::near);
    }

    // Spread of bin c; bins must come in ascending order, each once.
    double spreadAt (int c)
    {
        const auto bin = static_cast<std::size_t> (c);
        const double g = gridAbscissae()[bin];
        for (std::size_t slot = startOffset[bin]; slot < startOffset[bin + 1]; ++slot)
            add (slot, c);

        const std::size_t m = active.size();
        double spread = 0.0;
        if (missingActive > 0 || m < windowMinimum)
            spread = fromAllValues (g, c);
        else
        {
            if (c > windowLast || !windowValid)
                startWindow (c, g);
            if (!windowValid)
                spread = fromAllValues (g, c);
            else
            {
                bool found = true;
                double value[2] = {};
                for (std::size_t q = 0; q < 2 && found; ++q)
                    found = findInBand (quartiles[q], q == 0 ? m / 4 : (3 * m) / 4, c, g, value[q]);
                if (found)
                {
                    for (std::size_t q = 0; q < 2; ++q)
                        record (quartiles[q], c, value[q]);
                    spread = value[1] - value[0];
                }
                else
                {
                    for (Quartile& q : quartiles)
                        q.guard *= 4.0;
                    spread = fromAllValues (g, c);
                }
            }
        }

        for (std::size_t e = endOffset[bin]; e < endOffset[bin + 1]; ++e)
            remove (endOrder[e]);
        return spread;
    }

private:
    static constexpr double gridStep = 2.0 / static_cast<double> (fitGridLastBin);

    // Quartiles kept for the path of the next window.
    static constexpr int historyLength = 32;

    // Bins per window, and the fewest values for which windows pay off.
    static constexpr int windowLength = 32;
    static constexpr std::size_t windowMinimum = 1024;

    // The fewest values for which a bracket around a one-bin prediction pays off; passes per bin before a plain
    // selection takes over, each later one with the bracket widened this many times.
    static constexpr std::size_t bracketMinimum = 48;
    static constexpr int bracketPasses = 2;
    static constexpr double bracketWidening = 16.0;

    // A piece as the line y0 + (g - x0) / dx * dy over its bins, with its slope per unit of g (0 when vertical).
    struct Line
    {
        double x0 = 0.0, dx = 1.0, y0 = 0.0, dy = 0.0;
        double slope = 0.0;
        int last = 0;
        bool mayMiss = false;
    };

    // A piece near a band, copied so that the bins of a window read the near pieces in sequence.
    struct NearLine
    {
        double x0, dx, y0, dy;
        int last;
    };

    enum class Band : std::uint8_t
    {
        below,
        near,
        above
    };

    // One quartile: its predicted path for the current window, the guard band around it, the pieces inside it
    // and the count of those certainly below it.
    struct Quartile
    {
        double last = 0.0, step = 0.0;
        int lastBin = 0;
        int known = 0;                               // consecutive bins found, up to 2
        int run = 0;                                 // consecutive bins found, up to historyLength
        std::array<double, historyLength> history{}; // the last run values, by bin modulo historyLength
        double stepError = 0.0, lineError = 0.0;     // how far one-bin predictions (predict, fitLine) missed lately
        double guard = 0.0, deviation = 0.0;
        double pathStart = 0.0, pathStep = 0.0;
        int pathBin = 0;
        std::size_t below = 0;
        std::vector<NearLine> near;
        std::vector<Band> band;

        double path (int c) const { return pathStart + pathStep * static_cast<double> (c - pathBin); }

        // Extension of the quartiles found so far to bin c.
        double predict (int c) const { return last + step * static_cast<double> (c - lastBin); }

        // The least-squares line through the recent quartiles (smoother than the last step), or the extension of
        // the last step while there are few: its value at bin c and its slope per bin.
        void fitLine (int c, double& value, double& slope) const
        {
            if (run < 8)
            {
                value = predict (c);
                slope = step;
                return;
            }
            double meanOffset = 0.0, meanValue = 0.0;
            for (int k = 0; k < run; ++k)
            {
                meanOffset -= k;
                meanValue += history[static_cast<std::size_t> ((lastBin - k) % historyLength)];
            }
            meanOffset /= run;
            meanValue /= run;
            double sxx = 0.0, sxy = 0.0;
            for (int k = 0; k < run; ++k)
            {
                const double offset = -k - meanOffset;
                sxx += offset * offset;
                sxy += offset * (history[static_cast<std::size_t> ((lastBin - k) % historyLength)] - meanValue);
            }
            slope = sxy / sxx;
            value = meanValue + slope * (static_cast<double> (c - lastBin) - meanOffset);
        }

        // Sets the window's path from bin c on.
        void setPath (int c)
        {
            pathBin = c;
            fitLine (c, pathStart, pathStep);
        }
    };

    static Line lineOf (const Piece& p)
    {
        Line line;
        const double dx = p.x1 - p.x0;
        line.y0 = p.y0;
        line.last = p.last;
        line.mayMiss = p.mayMiss();
        if (!isVertical (dx))
        {
            // y0 + (g - 0) / 1 * 0 is y0 up to the sign of a zero, which no order statistic sees.
            line.x0 = p.x0;
            line.dx = dx;
            line.dy = p.y1 - p.y0;
            line.slope = line.dy / dx;
        }
        return line;
    }

    static double valueAt (const Line& line, double g) { return line.y0 + (g - line.x0) / line.dx * line.dy; }

    void add (std::size_t k, int c)
    {
        position[k] = active.size();
        active.push_back (k);
        const Line& line = lines[k];
        x0.push_back (line.x0);
        dx.push_back (line.dx);
        y0.push_back (line.y0);
        dy.push_back (line.dy);
        slopes.push_back (line.slope);
        lasts.push_back (line.last);
        missing.push_back (line.mayMiss ? 1 : 0);
        missingActive += line.mayMiss ? 1 : 0;
        if (windowValid)
            classify (k, c, valueAt (line, gridAbscissae()[static_cast<std::size_t> (c)]),
                      {line.x0, line.dx, line.y0, line.dy, line.last}, line.slope);
    }

    void remove (std::size_t k)
    {
        const std::size_t at = position[k];
        const std::size_t lastAt = active.size() - 1;
        const std::size_t moved = active[lastAt];
        active[at] = moved;
        x0[at] = x0[lastAt];
        dx[at] = dx[lastAt];
        y0[at] = y0[lastAt];
        dy[at] = dy[lastAt];
        slopes[at] = slopes[lastAt];
        lasts[at] = lasts[lastAt];
        missingActive -= missing[at];
        missing[at] = missing[lastAt];
        position[moved] = at;
        active.pop_back();
        x0.pop_back();
        dx.pop_back();
        y0.pop_back();
        dy.pop_back();
        slopes.pop_back();
        lasts.pop_back();
        missing.pop_back();
        for (Quartile& q : quartiles)
        {
            if (windowValid && q.band[k] == Band::below)
                --q.below;
            q.band[k] = Band::near;
        }
    }

    // Sorts a piece into below, near or above each quartile's band for the rest of the window. The piece and the
    // predicted path are both lines over the window, so their distance is extreme at the window's ends; the slack
    // (far above any rounding of these few operations) keeps the sorting safe.
    void classify (std::size_t k, int c, double v, const NearLine& line, double slope)
    {
        const double rise = line.dy;
        const double binsLeft = static_cast<double> (windowLast - c);
        for (Quartile& q : quartiles)
        {
            const double centre = q.path (c);
            const double drift = slope * gridStep - q.pathStep;
            const double atStart = v - centre;
            const double atEnd = atStart + drift * binsLeft;
            const double slack = 1e-12 * (std::abs (v) + std::abs (centre) + std::abs (rise) +
                                          (std::abs (drift) + std::abs (slope) * gridStep) * binsLeft) +
                                 1e-300;
            if (std::max (atStart, atEnd) + slack < -q.guard)
            {
                q.band[k] = Band::below;
                ++q.below;
            }
            else if (std::min (atStart, atEnd) - slack > q.guard)
                q.band[k] = Band::above;
            else
            {
                q.band[k] = Band::near;
                q.near.push_back (line);
            }
        }
    }

    void startWindow (int c, double g)
    {
        windowValid = false;
        for (const Quartile& q : quartiles)
            if (q.known < 2)
                return;
        windowValid = true;
        windowLast = std::min (c + windowLength - 1, fitGridLastBin);
        for (Quartile& q : quartiles)
        {
            q.setPath (c);
            if (q.guard == 0.0)
                q.guard = std::abs (q.step) * windowLength;
            q.guard = std::max ({1.5 * q.deviation, 0.5 * q.guard, 1e-12 * (1.0 + std::abs (q.pathStart))});
            q.deviation = 0.0;
            q.below = 0;
            q.near.clear();
        }
        evaluateActive (g);
        for (std::size_t i = 0; i < active.size(); ++i)
            classify (active[i], c, values[i], {x0[i], dx[i], y0[i], dy[i], lasts[i]}, slopes[i]);
    }

    // The rank's value when the band holds it: the values below the band are counted, those inside collected.
    bool findInBand (Quartile& q, std::size_t rank, int c, double g, double& value)
    {
        const double lo = q.path (c) - q.guard;
        const double hi = q.path (c) + q.guard;
        std::size_t below = q.below;
        candidates.clear();
        std::size_t kept = 0;
        for (const NearLine& line : q.near)
        {
            // Pieces that ended before bin c leave the list.
            if (line.last < c)
                continue;
            q.near[kept++] = line;
            const double v = line.y0 + (g - line.x0) / line.dx * line.dy;
            if (v < lo)
                ++below;
            else if (v <= hi)
                candidates.push_back (v);
        }
        q.near.resize (kept);
        if (rank < below || rank >= below + candidates.size())
            return false;
        const auto at = static_cast<std::ptrdiff_t> (rank - below);
        std::nth_element (candidates.begin(), candidates.begin() + at, candidates.end());
        value = candidates[static_cast<std::size_t> (at)];
        return true;
    }

    // Records a found quartile for the predictions of later windows; how far the current window's path missed it
    // sets the next guard.
    void record (Quartile& q, int c, double value)
    {
        if (windowValid && c <= windowLast)
            q.deviation = std::max (q.deviation, std::abs (value - q.path (c)));
        if (!std::isfinite (value))
        {
            q.known = 0;
            q.run = 0;
            return;
        }
        if (q.known >= 2)
        {
            // How far the predictions from the bins before c missed.
            double guess = 0.0, slope = 0.0;
            q.fitLine (c, guess, slope);
            q.lineError = std::max (std::abs (value - guess), 0.75 * q.lineError);
            q.stepError = std::max (std::abs (value - q.predict (c)), 0.75 * q.stepError);
        }
        q.run = q.known >= 1 && c == q.lastBin + 1 ? std::min (q.run + 1, historyLength) : 1;
        q.history[static_cast<std::size_t> (c % historyLength)] = value;
        if (q.known >= 1 && c > q.lastBin)
            q.step = (value - q.last) / static_cast<double> (c - q.lastBin);
        q.last = value;
        q.lastBin = c;
        q.known = std::min (q.known + 1, 2);
    }

    void evaluateActive (double g)
    {
        const std::size_t n = active.size();
        values.resize (n);
        for (std::size_t i = 0; i < n; ++i)
            values[i] = y0[i] + (g - x0[i]) / dx[i] * dy[i];
    }

    // Spread from all values of the bin; the next bin starts a new window. Each quartile is first sought in a
    // bracket around its one-bin prediction: one pass counts the values below each bracket and copies those
    // inside; a quartile whose bracket missed is selected from all values.
    double fromAllValues (double g, int c)
    {
        evaluateActive (g);
        if (missingActive > 0)
            values.erase (std::remove_if (values.begin(), values.end(), [] (double v) { return std::isnan (v); }),
                          values.end());
        windowValid = false;
        const std::size_t m = values.size();
        if (m < 4)
        {
            for (Quartile& q : quartiles)
                q.known = q.run = 0;
            return plainSpread (values.data(), m);
        }

        const std::size_t rank[2] = {m / 4, (3 * m) / 4};
        double guess[2] = {}, halfWidth[2] = {}, value[2] = {};
        bool found[2] = {false, false};
        bool bracketed = m >= bracketMinimum;
        for (std::size_t q = 0; q < 2; ++q)
        {
            // The predictor that missed less lately: the line suits jittery quartiles, the last step smooth ones.
            const Quartile& quartile = quartiles[q];
            double slope = 0.0, error = quartile.stepError;
            guess[q] = quartile.predict (c);
            if (quartile.lineError < quartile.stepError)
            {
                quartile.fitLine (c, guess[q], slope);
                error = quartile.lineError;
            }
            halfWidth[q] = 2.0 * error + 1e-12 * (1.0 + std::abs (guess[q]));
            bracketed = bracketed && quartile.known >= 2 && std::isfinite (guess[q] - halfWidth[q]) &&
                        std::isfinite (guess[q] + halfWidth[q]);
        }
        if (bracketed)
        {
            inside[0].resize (m);
            inside[1].resize (m);
        }
        for (int pass = 0; pass < bracketPasses && bracketed && !(found[0] && found[1]); ++pass)
        {
            // A found quartile gets an empty bracket; a missed one a wider one on the next pass.
            double lo[2], hi[2];
            for (std::size_t q = 0; q < 2; ++q)
            {
                const double reach = halfWidth[q] * (pass == 0 ? 1.0 : bracketWidening);
                lo[q] = found[q] ? std::numeric_limits<double>::infinity() : guess[q] - reach;
                hi[q] = found[q] ? -std::numeric_limits<double>::infinity() : guess[q] + reach;
            }

            // Free of branches: every value is written, the ends advance only for those inside.
            double* insideLower = inside[0].data();
            double* insideUpper = inside[1].data();
            const double lo0 = lo[0], hi0 = hi[0], lo1 = lo[1], hi1 = hi[1];
            std::size_t below0 = 0, upTo0 = 0, count0 = 0, below1 = 0, upTo1 = 0, count1 = 0;
            for (std::size_t i = 0; i < m; ++i)
            {
                const double v = values[i];
                const std::size_t under0 = v < lo0, within0 = v <= hi0;
                const std::size_t under1 = v < lo1, within1 = v <= hi1;
                below0 += under0;
                upTo0 += within0;
                below1 += under1;
                upTo1 += within1;
                insideLower[count0] = v;
                count0 += within0 & (under0 ^ 1u);
                insideUpper[count1] = v;
                count1 += within1 & (under1 ^ 1u);
            }
            const std::size_t below[2] = {below0, below1}, upTo[2] = {upTo0, upTo1}, count[2] = {count0, count1};
            for (std::size_t q = 0; q < 2; ++q)
            {
                if (found[q] || rank[q] < below[q] || rank[q] >= upTo[q])
                    continue;
                const auto at = static_cast<std::ptrdiff_t> (rank[q] - below[q]);
                std::nth_element (inside[q].begin(), inside[q].begin() + at,
                                  inside[q].begin() + static_cast<std::ptrdiff_t> (count[q]));
                value[q] = inside[q][static_cast<std::size_t> (at)];
                found[q] = true;
            }
        }
        if (!found[1])
        {
            std::nth_element (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (rank[1]), values.end());
            value[1] = values[rank[1]];
        }
        if (!found[0])
        {
            // After that selection every value left of the upper rank is at most the upper quartile.
            const std::size_t end = found[1] ? m : rank[1];
            std::nth_element (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (rank[0]),
                              values.begin() + static_cast<std::ptrdiff_t> (end));
            value[0] = values[rank[0]];
        }
        record (quartiles[0], c, value[0]);
        record (quartiles[1], c, value[1]);
        return value[1] - value[0];
    }

    std::vector<std::size_t> startOffset, endOffset, endOrder;
    std::vector<Line> lines;
    std::vector<std::size_t> position, active;
    std::vector<double> x0, dx, y0, dy, slopes, values, candidates;
    std::vector<int> lasts;
    std::vector<std::uint8_t> missing;
    std::vector<double> inside[2];
    int missingActive = 0;
    bool windowValid = false;
    int windowLast = -1;
    Quartile quartiles[2];
};

} // namespace

std::vector<RunSegment> findMonotonicRuns (const std::vector<double>& x, std::uint64_t minLength, double deadBand)
{
    std::vector<RunSegment> runs;
    const std::size_t n = x.size();
    if (n < 2)
        return runs;

    int direction = 0;
    std::size_t start = 0;
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    auto include = [&] (double v)
    {
        if (std::isnan (v))
            return;
        minX = std::min (minX, v);
        maxX = std::max (maxX, v);
    };
    auto append = [&] (std::size_t end)
    {
        if (static_cast<std::uint64_t> (end - start + 1) >= minLength)
            runs.push_back (
                {static_cast<std::int64_t> (start), static_cast<std::int64_t> (end), direction > 0, minX, maxX});
    };

    include (x[0]);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        const double step = x[i + 1] - x[i];
        const int c = step > deadBand ? 1 : (step < -deadBand ? -1 : 0);
        if (direction == 0)
        {
            direction = c;
        }
        else if (c != 0 && c != direction)
        {
            append (i);
            direction = c;
            start = i;
            minX = std::numeric_limits<double>::infinity();
            maxX = -std::numeric_limits<double>::infinity();
            include (x[i]);
        }
        include (x[i + 1]);
    }
    if (direction != 0)
        append (n - 1);
    return runs;
}

std::vector<double> resampleRun (const std::vector<double>& x, const std::vector<double>& y, const RunSegment& run)
{
    std::vector<double> curve (fitGridSize, noValue);
    std::vector<Piece> pieces;
    appendRunPieces (x, y, run, pieces);
    for (const Piece& p : pieces)
    {
        const auto first = static_cast<std::size_t> (p.first);
        pieceValues (p, gridAbscissae().data() + first, static_cast<std::size_t> (p.last - p.first + 1),
                     curve.data() + first);
    }
    return curve;
}

SweepResult combineRunCurves (const std::vector<std::vector<double>>& curves, const std::vector<RunSegment>& runs)
{
    SweepResult result{std::vector<double> (fitGridSize, noValue), std::vector<double> (fitGridSize, 0.0),
                       std::vector<std::int32_t> (fitGridSize, 0)};
    const std::size_t count = std::min (curves.size(), runs.size());
    std::vector<double> values;
    values.reserve (count);

    for (std::size_t b = 0; b < static_cast<std::size_t> (fitGridSize); ++b)
    {
        values.clear();
        double risingSum = 0.0, fallingSum = 0.0;
        std::int32_t risingCount = 0, fallingCount = 0;
        for (std::size_t j = 0; j < count; ++j)
        {
            if (b >= curves[j].size())
                continue;
            const double v = curves[j][b];
            if (std::isnan (v))
                continue;
            values.push_back (v);
            if (runs[j].rising)
            {
                risingSum += v;
                ++risingCount;
            }
            else
            {
                fallingSum += v;
                ++fallingCount;
            }
        }
        result.counts[b] = risingCount + fallingCount;
        if (risingCount > 0 && fallingCount > 0)
            result.curve[b] = (fallingSum / fallingCount + risingSum / risingCount) * 0.5;
        else if (risingCount > 0)
            result.curve[b] = risingSum / risingCount;
        else if (fallingCount > 0)
            result.curve[b] = fallingSum / fallingCount;
        result.spread[b] = plainSpread (values.data(), values.size());
    }
    return result;
}

std::optional<CurveEstimate> fitMean (const std::vector<double>& x, const std::vector<double>& y)
{
    const std::vector<RunSegment> runs = findMonotonicRuns (x, meanMinRunLength, runDeadBand);
    if (runs.empty() || x.size() != y.size())
        return std::nullopt;

    // Per-run curves are never formed: each run is kept as its pieces, at most two per sample pair.
    std::vector<Piece> pieces;
    std::vector<std::size_t> runStart (runs.size() + 1, 0);
    for (std::size_t j = 0; j < runs.size(); ++j)
    {
        runStart[j] = pieces.size();
        appendRunPieces (x, y, runs[j], pieces);
    }
    runStart[runs.size()] = pieces.size();

    // Sums and counts, run by run in run order, as over whole run curves. A piece of finite coordinates gives
    // every bin of its stretch a value; its count is added as a step at both ends.
    const auto& grid = gridAbscissae();
    std::vector<double> risingSum (fitGridSize, 0.0), fallingSum (fitGridSize, 0.0);
    std::vector<std::int32_t> risingStep (fitGridSize + 1, 0), fallingStep (fitGridSize + 1, 0);
    std::vector<double> scratch (fitGridSize);
    for (std::size_t j = 0; j < runs.size(); ++j)
    {
        double* sums = runs[j].rising ? risingSum.data() : fallingSum.data();
        std::int32_t* steps = runs[j].rising ? risingStep.data() : fallingStep.data();
        for (std::size_t k = runStart[j]; k < runStart[j + 1]; ++k)
        {
            const Piece& piece = pieces[k];
            const auto first = static_cast<std::size_t> (piece.first);
            const auto count = static_cast<std::size_t> (piece.last - piece.first + 1);
            double* binSums = sums + first;
            const double* xc = grid.data() + first;
            const double dx = piece.x1 - piece.x0;
            const double dy = piece.y1 - piece.y0;
            if (!piece.mayMiss())
            {
                if (isVertical (dx))
                    for (std::size_t i = 0; i < count; ++i)
                        binSums[i] += piece.y0;
                else
                    for (std::size_t i = 0; i < count; ++i)
                        binSums[i] += piece.y0 + (xc[i] - piece.x0) / dx * dy;
                ++steps[first];
                --steps[first + count];
                continue;
            }
            pieceValues (piece, xc, count, scratch.data());
            for (std::size_t i = 0; i < count; ++i)
            {
                if (std::isnan (scratch[i]))
                    continue;
                binSums[i] += scratch[i];
                ++steps[first + i];
                --steps[first + i + 1];
            }
        }
    }
    std::vector<std::int32_t> risingCount (fitGridSize, 0), fallingCount (fitGridSize, 0);
    std::int32_t risingOpen = 0, fallingOpen = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); ++c)
    {
        risingOpen += risingStep[c];
        fallingOpen += fallingStep[c];
        risingCount[c] = risingOpen;
        fallingCount[c] = fallingOpen;
    }

    CurveEstimate estimate{std::vector<double> (fitGridSize, noValue), std::vector<double> (fitGridSize, 0.0),
                           static_cast<std::int32_t> (runs.size())};
    for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); ++c)
    {
        const std::int32_t rising = risingCount[c];
        const std::int32_t falling = fallingCount[c];
        if (rising > 0 && falling > 0)
            estimate.curve[c] = (fallingSum[c] / falling + risingSum[c] / rising) * 0.5;
        else if (rising > 0)
            estimate.curve[c] = risingSum[c] / rising;
        else if (falling > 0)
            estimate.curve[c] = fallingSum[c] / falling;
    }
    if (!curveHasValue (estimate.curve))
        return std::nullopt;

    // Spreads, bin by bin in ascending order.
    QuartileSweep sweep (pieces);
    for (int c = 0; c < fitGridSize; ++c)
        estimate.spread[static_cast<std::size_t> (c)] = sweep.spreadAt (c);
    return estimate;
}
