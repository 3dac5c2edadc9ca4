#include "engine/estimators/mean/MeanSpreadSweep.h"

#include "engine/estimators/mean/MeanKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mean_internal
{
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

namespace
{
// Sweeps the bins in ascending order and yields the interquartile spread of each bin's values, the values being
// those of the pieces that cover the bin. Predictions only decide how fast a quartile is found, never its value:
// every quartile is the exact order statistic.
//
// Few values (a periodic sweep): each bin evaluates all of them, counts those below a bracket and selects the
// quartile among those inside it. The bracket is spanned by the values of the pieces that stood a few ranks
// below and above the quartile in the bin before, so it follows the quartile however the values jitter.
//
// Many values (noise): each quartile follows a straight path with a guard band around it. A piece is certified
// below or above the band for as many bins as its line cannot come near it, and is looked at again only when
// that certificate runs out; only the pieces near the band are evaluated bin by bin. When the quartile leaves
// the band, all values of that bin decide it and the band starts afresh from there.
class SpreadSweep
{
public:
    SpreadSweep (const std::vector<Piece>& allPieces, const FitStop& fitStop)
        : pieces (allPieces), stop (fitStop), startOffset (fitGridSize + 1, 0), endOffset (fitGridSize + 1, 0),
          endOrder (allPieces.size(), 0), pieceOf (allPieces.size(), 0), position (allPieces.size(), 0)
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
        for (std::size_t k = 0; k < allPieces.size(); ++k)
        {
            const Piece& p = allPieces[k];
            const std::size_t slot = startFill[static_cast<std::size_t> (p.first)]++;
            pieceOf[slot] = static_cast<std::uint32_t> (k);
            endOrder[endFill[static_cast<std::size_t> (p.last)]++] = slot;
        }
    }

    // Spread of bin c; bins must come in ascending order, each once. Gives up once stop is requested: stopped()
    // then holds, the value means nothing and no further bin may be asked for.
    double spreadAt (int c)
    {
        if (stopRequested())
            return 0.0;
        const auto bin = static_cast<std::size_t> (c);
        const double g = gridAbscissae()[bin];
        // A bin where many runs begin, and the bands started for all of them, cost as much as many ordinary bins.
        const std::size_t firstSlot = startOffset[bin];
        for (std::size_t slot = firstSlot; slot < startOffset[bin + 1]; ++slot)
        {
            if (slot > firstSlot && (slot - firstSlot) % addsPerStopCheck == 0 && stopRequested())
                return 0.0;
            add (slot, c, g);
        }

        const std::size_t m = active.size();
        double spread = 0.0;
        if (missingActive > 0 || m < trackMinimum)
        {
            for (Tracker& t : trackers)
                t.valid = false;
            spread = missingActive > 0 ? withMissingValues (g) : fromAllValues (g, c);
        }
        else
        {
            for (Tracker& t : trackers)
                if (t.valid)
                    takeEvents (t, c);
            const std::size_t rank[2] = {m / 4, (3 * m) / 4};
            double value[2] = {};
            bool evaluated = false;
            for (std::size_t q = 0; q < 2; ++q)
            {
                if (stopRequested())
                    return 0.0;
                if (!(trackers[q].valid && scan (trackers[q], c, g, rank[q], value[q])))
                {
                    if (!evaluated)
                        evaluate (g);
                    evaluated = true;
                    value[q] = selectRank (trackers[q], c, rank[q]);
                    record (quartiles[q], c, value[q]);
                    reset (trackers[q], quartiles[q], c, value[q]);
                    continue;
                }
                record (quartiles[q], c, value[q]);
            }
            for (Neighbours& nb : neighbours)
                nb.valid = false;
            spread = value[1] - value[0];
        }

        for (std::size_t e = endOffset[bin]; e < endOffset[bin + 1]; ++e)
            remove (endOrder[e]);
        return spread;
    }

    // True once a bin gave up because stop was requested.
    bool stopped() const noexcept { return halted; }

private:
    static constexpr double gridStep = 2.0 / static_cast<double> (fitGridLastBin);

    // Pieces added to the active set between two looks at the stop request.
    static constexpr std::size_t addsPerStopCheck = 4096;

    // The fewest values for which the tracked bands pay off.
    static constexpr std::size_t trackMinimum = 4096;

    // Quartiles kept for the slope of a new path.
    static constexpr int historyLength = 32;

    // A certificate shorter than this many bins leaves the piece near the band.
    static constexpr int minimumHold = 2;

    // Bins between two certifications of the near pieces that left the band.
    static constexpr int tidyInterval = 4;

    enum class Zone : std::uint8_t
    {
        below,
        near,
        above
    };

    // The exact quartiles of the recent bins, for predictions.
    struct History
    {
        std::array<double, historyLength> value{};
        int lastBin = -2;
        int run = 0; // consecutive bins recorded, up to historyLength

        // Least-squares slope per bin through the recent quartiles; 0 with fewer than two.
        double slope() const
        {
            if (run < 2)
                return 0.0;
            double meanOffset = 0.0, meanValue = 0.0;
            for (int k = 0; k < run; ++k)
            {
                meanOffset -= k;
                meanValue += at (k);
            }
            meanOffset /= run;
            meanValue /= run;
            double sxx = 0.0, sxy = 0.0;
            for (int k = 0; k < run; ++k)
            {
                const double offset = -k - meanOffset;
                sxx += offset * offset;
                sxy += offset * (at (k) - meanValue);
            }
            return sxy / sxx;
        }

        double at (int k) const { return value[static_cast<std::size_t> ((lastBin - k) % historyLength)]; }
    };

    // The pieces a few ranks below and above a quartile in the last bin, whose values bracket it in the next.
    struct Neighbours
    {
        bool valid = false;
        std::size_t lowSlot = 0, highSlot = 0;
        std::size_t reach = 8; // ranks between the quartile and each neighbour
        int hits = 0;
    };

    // The pieces near a band, with copies of their lines so that a scan reads them in sequence, and the place of
    // every slot in it.
    struct NearList
    {
        std::vector<std::size_t> slot, place;
        std::vector<double> x0, dx, y0, dy;

        std::size_t size() const { return slot.size(); }

        void push (std::size_t s, double px0, double pdx, double py0, double pdy)
        {
            place[s] = slot.size();
            slot.push_back (s);
            x0.push_back (px0);
            dx.push_back (pdx);
            y0.push_back (py0);
            dy.push_back (pdy);
        }

        void removeAt (std::size_t i)
        {
            place[slot.back()] = i;
            slot[i] = slot.back();
            x0[i] = x0.back();
            dx[i] = dx.back();
            y0[i] = y0.back();
            dy[i] = dy.back();
            slot.pop_back();
            x0.pop_back();
            dx.pop_back();
            y0.pop_back();
            dy.pop_back();
        }

        void clear()
        {
            slot.clear();
            x0.clear();
            dx.clear();
            y0.clear();
            dy.clear();
        }
    };

    // One quartile's band: the path start + step * (c - origin) with guards below and above it.
    struct Tracker
    {
        bool valid = false;
        int origin = 0;
        double start = 0.0, step = 0.0;
        double lowGuard = 0.0, highGuard = 0.0;
        std::size_t below = 0; // pieces certified below the band
        std::size_t target = 128;
        bool failed = false;
        double lastValue = 0.0, lastStep = 0.0; // the quartile in the last bin and its step to it
        int lastBin = -2;
        double reach = 0.0; // half width of the bracket around the predicted quartile
        int hits = 0;
        std::size_t scanned = 0; // near pieces evaluated since the band started
        std::vector<Zone> zone;
        NearList near;
        std::vector<int> head, eventNext;
        std::vector<std::size_t> eventSlot;

        double path (int c) const { return start + step * static_cast<double> (c - origin); }
    };

    // A value with the active index of its piece.
    struct Candidate
    {
        double value;
        std::size_t index;
    };

    // A piece as the line y0 + (g - x0) / dx * dy over its bins, with its slope per bin (0 when not finite).
    struct Line
    {
        double x0 = 0.0, dx = 1.0, y0 = 0.0, dy = 0.0;
        double slope = 0.0, steepness = 0.0; // per bin, and the absolute slope per unit of x
        int last = 0;
        bool miss = false, unsafe = false;
    };

    Line lineOf (std::size_t slot) const
    {
        const Piece& p = pieces[pieceOf[slot]];
        Line line;
        const double width = p.x1 - p.x0;
        line.y0 = p.y0;
        line.last = p.last;
        line.miss = p.mayMiss();
        if (!isVertical (width))
        {
            // A vertical piece keeps x0 = 0, dx = 1, dy = 0: y0 + (g - 0) / 1 * 0 is y0 up to the sign of a
            // zero, which no order statistic sees.
            line.x0 = p.x0;
            line.dx = width;
            line.dy = p.y1 - p.y0;
        }
        const double steepness = line.dy / line.dx;
        line.steepness = std::isfinite (steepness) ? std::abs (steepness) : 0.0;
        line.slope = std::isfinite (steepness) ? steepness * gridStep : 0.0;
        line.unsafe = !fusedQuotientSafe (line.x0, line.dx, line.y0, line.dy);
        return line;
    }

    int lastOf (std::size_t slot) const { return pieces[pieceOf[slot]].last; }

    void add (std::size_t slot, int c, double g)
    {
        position[slot] = active.size();
        active.push_back (slot);
        const Line line = lineOf (slot);
        x0.push_back (line.x0);
        dx.push_back (line.dx);
        y0.push_back (line.y0);
        dy.push_back (line.dy);
        inverse.push_back (1.0 / line.dx);
        activeSlope.push_back (line.slope);
        activeScale.push_back (std::abs (line.dy) + 1e-2 * line.steepness);
        activeLast.push_back (line.last);
        missingActive += line.miss ? 1 : 0;
        unsafeActive += line.unsafe ? 1 : 0;
        for (Tracker& t : trackers)
            if (t.valid)
                place (t, slot, c, lineValue (line.x0, line.dx, line.y0, line.dy, g));
    }

    void remove (std::size_t slot)
    {
        const std::size_t at = position[slot];
        const std::size_t lastAt = active.size() - 1;
        const std::size_t moved = active[lastAt];
        active[at] = moved;
        x0[at] = x0[lastAt];
        dx[at] = dx[lastAt];
        y0[at] = y0[lastAt];
        dy[at] = dy[lastAt];
        inverse[at] = inverse[lastAt];
        activeSlope[at] = activeSlope[lastAt];
        activeScale[at] = activeScale[lastAt];
        activeLast[at] = activeLast[lastAt];
        position[moved] = at;
        active.pop_back();
        x0.pop_back();
        dx.pop_back();
        y0.pop_back();
        dy.pop_back();
        inverse.pop_back();
        activeSlope.pop_back();
        activeScale.pop_back();
        activeLast.pop_back();
        const Line line = lineOf (slot);
        missingActive -= line.miss ? 1 : 0;
        unsafeActive -= line.unsafe ? 1 : 0;
        for (Tracker& t : trackers)
        {
            if (!t.valid)
                continue;
            if (t.zone[slot] == Zone::below)
                --t.below;
            else if (t.zone[slot] == Zone::near)
                t.near.removeAt (t.near.place[slot]);
            t.zone[slot] = Zone::above;
        }
    }

    void evaluate (double g)
    {
        static const EvaluateKernel evaluateFused = fusedEvaluateKernel();
        values.resize (active.size());
        const EvaluateKernel kernel = unsafeActive == 0 ? evaluateFused : evaluateDividing;
        kernel (values.data(), active.size(), x0.data(), dx.data(), inverse.data(), y0.data(), dy.data(), g);
    }

    // Sorts a piece into below, near or above the band from bin c on, from its value v at c. The piece and the
    // path are both lines, so their distance is extreme at the ends of any stretch of bins; the slack (far above
    // the rounding of these few operations and of the piece's own values) keeps the certificates safe.
    void place (Tracker& t, std::size_t slot, int c, double v)
    {
        int until = 0;
        const Zone z = classify (t, slot, c, v, until);
        t.zone[slot] = z;
        if (z == Zone::near)
        {
            pushNear (t, slot);
            return;
        }
        if (z == Zone::below)
            ++t.below;
        if (until < lastOf (slot))
            schedule (t, slot, until + 1);
    }

    Zone classify (const Tracker& t, std::size_t slot, int c, double v, int& until) const
    {
        const double p = t.path (c);
        const double d = v - p;
        const Line line = lineOf (slot);
        const double slope = line.slope;
        const double drift = slope - t.step;
        const int last = line.last;
        const double binsLeft = static_cast<double> (last - c);
        const double slack = 1e-12 * (std::abs (v) + std::abs (p) + t.lowGuard + t.highGuard + std::abs (line.dy) +
                                      1e-2 * line.steepness + (std::abs (drift) + std::abs (slope)) * binsLeft +
                                      std::abs (t.step) * (binsLeft + static_cast<double> (c - t.origin))) +
                             1e-300;
        if (!(std::isfinite (d) && std::isfinite (slack)))
            return Zone::near;
        double room = 0.0, approach = 0.0;
        Zone z = Zone::near;
        if (d < -t.lowGuard - slack)
        {
            room = -t.lowGuard - slack - d;
            approach = drift;
            z = Zone::below;
        }
        else if (d > t.highGuard + slack)
        {
            room = d - t.highGuard - slack;
            approach = -drift;
            z = Zone::above;
        }
        else
            return Zone::near;
        if (approach <= 0.0 || room >= approach * binsLeft)
            until = last;
        else
            until = c + static_cast<int> (room / approach);
        if (until < last && until < c + minimumHold)
            return Zone::near;
        return z;
    }

    void pushNear (Tracker& t, std::size_t slot)
    {
        const Line line = lineOf (slot);
        t.near.push (slot, line.x0, line.dx, line.y0, line.dy);
    }

    void schedule (Tracker& t, std::size_t slot, int bin)
    {
        t.eventSlot.push_back (slot);
        t.eventNext.push_back (t.head[static_cast<std::size_t> (bin)]);
        t.head[static_cast<std::size_t> (bin)] = static_cast<int> (t.eventSlot.size() - 1);
    }

    // Pieces whose certificates ran out at bin c come near the band.
    void takeEvents (Tracker& t, int c)
    {
        for (int e = t.head[static_cast<std::size_t> (c)]; e >= 0; e = t.eventNext[static_cast<std::size_t> (e)])
        {
            const std::size_t slot = t.eventSlot[static_cast<std::size_t> (e)];
            if (t.zone[slot] == Zone::below)
                --t.below;
            t.zone[slot] = Zone::near;
            pushNear (t, slot);
        }
        t.head[static_cast<std::size_t> (c)] = -1;
    }

    // The rank's value when the band holds it. Pieces certified below the band are counted, near ones evaluated:
    // the quartile is first sought within a bracket around its prediction, then within the whole band. Every few
    // bins, near pieces that have left the band for a while are certified again.
    bool scan (Tracker& t, int c, double g, std::size_t rank, double& value)
    {
        const double p = t.path (c);
        const double lo = p - t.lowGuard;
        const double hi = p + t.highGuard;
        NearList& near = t.near;
        const std::size_t n = near.size();
        t.scanned += n;
        nearValues.resize (n);
        evaluatePlain (nearValues.data(), n, near.x0.data(), near.dx.data(), near.y0.data(), near.dy.data(), g);

        const double guess = t.lastBin == c - 1 ? t.lastValue + t.lastStep : p;
        const double innerLo = std::max (lo, guess - t.reach);
        const double innerHi = std::min (hi, guess + t.reach);
        bool found = false;
        if (innerLo <= innerHi)
            found = selectWithin (innerLo, innerHi, t.below, rank, value);
        if (found)
        {
            if (++t.hits >= 16)
            {
                t.reach *= 0.75;
                t.hits = 0;
            }
        }
        else
        {
            t.reach = 2.0 * t.reach + 1e-12 * (1.0 + std::abs (guess));
            t.hits = 0;
            found = selectWithin (lo, hi, t.below, rank, value);
        }
        if (found)
        {
            t.lastStep = t.lastBin == c - 1 ? value - t.lastValue : t.step;
            t.lastValue = value;
            t.lastBin = c;
        }
        if (c % tidyInterval == 0)
            tidy (t, c, lo, hi);
        if (!found)
            t.failed = true;
        return found;
    }

    // The rank's value when it lies within [lo, hi] of a band: the near values below lo are counted with the
    // pieces certified below, those within collected.
    bool selectWithin (double lo, double hi, std::size_t certifiedBelow, std::size_t rank, double& value)
    {
        const std::size_t n = nearValues.size();
        inside.resize (n);
        std::size_t below = certifiedBelow, count = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double v = nearValues[i];
            const std::size_t under = v < lo, within = v <= hi;
            below += under;
            inside[count] = v;
            count += within & (under ^ 1u);
        }
        if (rank < below || rank - below >= count)
            return false;
        const auto at = static_cast<std::ptrdiff_t> (rank - below);
        std::nth_element (inside.begin(), inside.begin() + at, inside.begin() + static_cast<std::ptrdiff_t> (count));
        value = inside[static_cast<std::size_t> (at)];
        return true;
    }

    // Certifies near pieces outside the band [lo, hi] of bin c where they stay out for a while.
    void tidy (Tracker& t, int c, double lo, double hi)
    {
        NearList& near = t.near;
        for (std::size_t i = near.size(); i-- > 0;)
        {
            const double v = nearValues[i];
            if (v >= lo && v <= hi)
                continue;
            const std::size_t slot = near.slot[i];
            int until = 0;
            const Zone z = classify (t, slot, c, v, until);
            if (z == Zone::near)
                continue;
            t.zone[slot] = z;
            if (z == Zone::below)
                ++t.below;
            if (until < lastOf (slot))
                schedule (t, slot, until + 1);
            nearValues[i] = nearValues[near.size() - 1];
            near.removeAt (i);
        }
    }

    // The rank's value among all evaluated values: first within a bracket around the band's path, then plainly.
    double selectRank (const Tracker& t, int c, std::size_t rank)
    {
        const std::size_t m = values.size();
        if (t.valid)
        {
            const double p = t.path (c);
            const double reach = 4.0 * std::max (t.lowGuard, t.highGuard);
            const double lo = p - reach, hi = p + reach;
            std::size_t below = 0;
            inside.resize (m);
            std::size_t count = 0;
            for (std::size_t i = 0; i < m; ++i)
            {
                const double v = values[i];
                const std::size_t under = v < lo, within = v <= hi;
                below += under;
                inside[count] = v;
                count += within & (under ^ 1u);
            }
            if (rank >= below && rank - below < count)
            {
                const auto at = static_cast<std::ptrdiff_t> (rank - below);
                std::nth_element (inside.begin(), inside.begin() + at,
                                  inside.begin() + static_cast<std::ptrdiff_t> (count));
                return inside[static_cast<std::size_t> (at)];
            }
        }
        inside.assign (values.begin(), values.end());
        std::nth_element (inside.begin(), inside.begin() + static_cast<std::ptrdiff_t> (rank), inside.end());
        return inside[rank];
    }

    // Starts a band at bin c through the quartile's value, with guards that hold about `target` values on each
    // side (judged from a sample) and a path along the recent quartiles.
    void reset (Tracker& t, const History& h, int c, double value)
    {
        if (t.valid && t.failed)
        {
            // Balance the work of a band's scans against that of placing all pieces anew.
            const double placing = static_cast<double> (values.size());
            if (static_cast<double> (t.scanned) < 2.0 * placing)
                t.target = std::min<std::size_t> (t.target * 2, 8192);
            else if (static_cast<double> (t.scanned) > 8.0 * placing)
                t.target = std::max<std::size_t> (t.target / 2, 16);
        }
        t.scanned = 0;
        t.failed = false;
        t.valid = false;
        if (!std::isfinite (value))
            return;
        if (t.zone.empty())
        {
            t.zone.assign (pieceOf.size(), Zone::near);
            t.near.place.assign (pieceOf.size(), 0);
            t.head.assign (fitGridSize + 1, -1);
        }
        const std::size_t m = values.size();
        const std::size_t stride = std::max<std::size_t> (1, m / 4096);
        sample.clear();
        for (std::size_t i = 0; i < m; i += stride)
            sample.push_back (values[i]);
        // The sample's k-th value below and above the quartile.
        const auto k = static_cast<std::ptrdiff_t> (std::max<std::size_t> (1, t.target / stride));
        const auto split = std::partition (sample.begin(), sample.end(), [value] (double v) { return v < value; });
        const auto lower = std::max (sample.begin(), split - k);
        const auto upper = std::min (sample.end() - 1, split + k);
        double lowReach = 0.0, highReach = 0.0;
        if (lower < split)
        {
            std::nth_element (sample.begin(), lower, split);
            lowReach = value - *lower;
        }
        if (upper >= split && split != sample.end())
        {
            std::nth_element (split, upper, sample.end());
            highReach = *upper - value;
        }
        t.step = h.slope();
        if (!std::isfinite (t.step))
            t.step = 0.0;
        const double guard = std::max ({lowReach, highReach, 1e-12 * (1.0 + std::abs (value))});
        t.lowGuard = guard;
        t.highGuard = guard;
        if (!(std::isfinite (t.lowGuard) && std::isfinite (t.highGuard)))
            return;
        t.start = value;
        t.origin = c;
        t.valid = true;
        t.lastValue = value;
        t.lastStep = t.step;
        t.lastBin = c;
        t.reach = 0.25 * (t.lowGuard + t.highGuard);
        t.hits = 0;
        t.below = 0;
        t.near.clear();
        std::fill (t.head.begin() + c, t.head.end(), -1);
        t.eventSlot.clear();
        t.eventNext.clear();
        placeAll (t, c);
    }

    // place() for every active piece at the band's first bin, the arithmetic done for all pieces at once.
    void placeAll (Tracker& t, int c)
    {
        const std::size_t m = values.size();
        holds.resize (m);
        sides.resize (m);
        const double p = t.start;
        const double base = std::abs (p) + t.lowGuard + t.highGuard;
        const double stepSize = std::abs (t.step);
        for (std::size_t i = 0; i < m; ++i)
        {
            const double v = values[i];
            const double d = v - p;
            const double slope = activeSlope[i];
            const double drift = slope - t.step;
            const double binsLeft = static_cast<double> (activeLast[i] - c);
            const double slack = 1e-12 * (std::abs (v) + base + activeScale[i] +
                                          (std::abs (drift) + std::abs (slope) + stepSize) * binsLeft) +
                                 1e-300;
            const double roomBelow = -t.lowGuard - slack - d;
            const double roomAbove = d - t.highGuard - slack;
            // At most one room is positive: the side the piece is certified on.
            // Written without branches: a piece that does not approach gets a ratio far beyond binsLeft.
            const bool belowSide = roomBelow > roomAbove;
            const double room = std::max (roomBelow, roomAbove);
            const double approach = drift * static_cast<double> (2 * static_cast<int> (belowSide) - 1);
            const double ratio = room / std::max (approach, 1e-300);
            const double held = ratio < binsLeft ? ratio : binsLeft;
            holds[i] = held > 0.0 ? held : 0.0;
            sides[i] = static_cast<std::uint8_t> (static_cast<int> (room > 0.0) * (2 - static_cast<int> (belowSide)));
        }
        // Sides 0, 1 and 2 are near, below and above. Every certified piece gets an event, those certified for
        // the rest of their stretch one past the grid, which is never reached.
        constexpr Zone zoneOfSide[3] = {Zone::near, Zone::below, Zone::above};
        for (std::size_t i = 0; i < m; ++i)
        {
            const std::size_t slot = active[i];
            const int last = activeLast[i];
            const int until = c + static_cast<int> (holds[i]);
            std::uint8_t side = sides[i];
            if (until < last && until < c + minimumHold)
                side = 0;
            t.zone[slot] = zoneOfSide[side];
            if (side == 0)
            {
                pushNear (t, slot);
                continue;
            }
            t.below += side == 1 ? 1 : 0;
            schedule (t, slot, until < last ? until + 1 : fitGridSize);
        }
    }

    void record (History& h, int c, double value)
    {
        if (!std::isfinite (value))
        {
            h.run = 0;
            h.lastBin = -2;
            return;
        }
        h.run = c == h.lastBin + 1 ? std::min (h.run + 1, historyLength) : 1;
        h.lastBin = c;
        h.value[static_cast<std::size_t> (c % historyLength)] = value;
    }

    // Spread with pieces of non-finite coordinates active: their NaN values are left out.
    double withMissingValues (double g)
    {
        evaluate (g);
        values.erase (std::remove_if (values.begin(), values.end(), [] (double v) { return std::isnan (v); }),
                      values.end());
        for (Neighbours& nb : neighbours)
            nb.valid = false;
        for (History& h : quartiles)
            h.run = 0;
        return plainSpread (values.data(), values.size());
    }

    // Spread from all values of the bin, each quartile first sought between the values of its neighbours.
    double fromAllValues (double g, int c)
    {
        evaluate (g);
        const std::size_t m = values.size();
        if (m < 4)
        {
            for (Neighbours& nb : neighbours)
                nb.valid = false;
            return plainSpread (values.data(), m);
        }
        const std::size_t rank[2] = {m / 4, (3 * m) / 4};
        double lo[2], hi[2];
        bool bracketed[2];
        for (std::size_t q = 0; q < 2; ++q)
        {
            const Neighbours& nb = neighbours[q];
            bracketed[q] = nb.valid && lastOf (nb.lowSlot) >= c && lastOf (nb.highSlot) >= c;
            lo[q] = std::numeric_limits<double>::infinity();
            hi[q] = -std::numeric_limits<double>::infinity();
            if (bracketed[q])
            {
                const double a = values[position[nb.lowSlot]];
                const double b = values[position[nb.highSlot]];
                lo[q] = std::min (a, b);
                hi[q] = std::max (a, b);
            }
        }

        // Free of branches: every value is written, the ends advance only for those inside.
        bracket[0].resize (m);
        bracket[1].resize (m);
        Candidate* insideLower = bracket[0].data();
        Candidate* insideUpper = bracket[1].data();
        const double lo0 = lo[0], hi0 = hi[0], lo1 = lo[1], hi1 = hi[1];
        std::size_t below0 = 0, count0 = 0, below1 = 0, count1 = 0;
        for (std::size_t i = 0; i < m; ++i)
        {
            const double v = values[i];
            const std::size_t under0 = v < lo0, within0 = v <= hi0;
            const std::size_t under1 = v < lo1, within1 = v <= hi1;
            below0 += under0;
            below1 += under1;
            insideLower[count0] = {v, i};
            count0 += within0 & (under0 ^ 1u);
            insideUpper[count1] = {v, i};
            count1 += within1 & (under1 ^ 1u);
        }
        const std::size_t below[2] = {below0, below1}, count[2] = {count0, count1};
        double value[2];
        for (std::size_t q = 0; q < 2; ++q)
        {
            Neighbours& nb = neighbours[q];
            Candidate* first = bracket[q].data();
            std::size_t n = count[q], r = rank[q] - below[q];
            if (rank[q] < below[q] || rank[q] - below[q] >= count[q])
            {
                // The bracket missed: select among all values and widen the next one.
                if (bracketed[q])
                    nb.reach = std::min<std::size_t> (nb.reach * 2, std::max<std::size_t> (m / 8, 1));
                nb.hits = 0;
                for (std::size_t i = 0; i < m; ++i)
                    first[i] = {values[i], i};
                n = m;
                r = rank[q];
            }
            else if (++nb.hits >= 32 && nb.reach > 2)
            {
                nb.reach = nb.reach * 3 / 4;
                nb.hits = 0;
            }
            value[q] = selectCandidates (first, n, r, nb);
            record (quartiles[q], c, value[q]);
        }
        return value[1] - value[0];
    }

    // The r-th smallest of n candidates; notes the pieces `reach` ranks below and above it (within the
    // candidates) as the next bin's bracket.
    double selectCandidates (Candidate* first, std::size_t n, std::size_t r, Neighbours& nb)
    {
        auto byValue = [] (const Candidate& a, const Candidate& b) { return a.value < b.value; };
        const std::size_t lowRank = r >= nb.reach ? r - nb.reach : 0;
        const std::size_t highRank = std::min (r + nb.reach, n - 1);
        std::nth_element (first, first + r, first + n, byValue);
        if (lowRank < r)
            std::nth_element (first, first + lowRank, first + r, byValue);
        if (highRank > r)
            std::nth_element (first + r + 1, first + highRank, first + n, byValue);
        const double value = first[r].value;
        nb.lowSlot = active[first[lowRank].index];
        nb.highSlot = active[first[highRank].index];
        nb.valid = std::isfinite (value);
        return value;
    }

    bool stopRequested()
    {
        halted = stop.requested();
        return halted;
    }

    const std::vector<Piece>& pieces;
    const FitStop& stop;
    bool halted = false;
    std::vector<std::size_t> startOffset, endOffset, endOrder;
    std::vector<std::uint32_t> pieceOf; // the piece of every slot
    std::vector<std::size_t> position, active;
    std::vector<double> x0, dx, inverse, y0, dy, nearValues, activeSlope, activeScale, values, inside, sample, holds;
    std::vector<std::uint8_t> sides;
    std::vector<int> activeLast;
    std::vector<Candidate> bracket[2];
    int missingActive = 0;
    int unsafeActive = 0;
    History quartiles[2];
    Neighbours neighbours[2];
    Tracker trackers[2];
};
} // namespace

bool sweepSpreads (const std::vector<Piece>& pieces, std::vector<double>& spread, const FitStop& stop)
{
    SpreadSweep sweep (pieces, stop);
    for (int c = 0; c < fitGridSize; ++c)
    {
        const double value = sweep.spreadAt (c);
        if (sweep.stopped())
            return false;
        spread[static_cast<std::size_t> (c)] = value;
    }
    return true;
}
} // namespace mean_internal
