#include "engine/estimators/PrincipalCurveEstimator.h"

#include "engine/estimators/Loess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr std::size_t vertexCount = fitGridSize;
constexpr int maxIterations = 10;
constexpr double initialHalfWidth = 0.05;

// Finds the vertex nearest to a point, the lowest index among equally near ones, as a scan of all vertices
// would. The vertices are sorted by x and cut into short blocks with bounding boxes; the search walks outward
// from the point's x block by block and stops on each side once the x distance alone exceeds the best squared
// distance, skipping blocks whose box is farther than that. Rounding is monotonic, so a box's bound never exceeds
// the computed distance of a vertex inside it and no skipped vertex could have been nearer or equally near.
class NearestVertexSearch
{
public:
    explicit NearestVertexSearch (const std::vector<SamplePair>& sortedVertices) : vertices (sortedVertices)
    {
        const std::size_t blockCount = (vertices.size() + blockSize - 1) / blockSize;
        boxes.resize (blockCount);
        for (std::size_t b = 0; b < blockCount; ++b)
        {
            Box& box = boxes[b];
            const std::size_t first = b * blockSize;
            const std::size_t last = std::min (first + blockSize, vertices.size());
            box.minX = vertices[first].x;
            box.maxX = vertices[last - 1].x;
            box.minY = box.maxY = vertices[first].y;
            for (std::size_t k = first + 1; k < last; ++k)
            {
                box.minY = std::min (box.minY, vertices[k].y);
                box.maxY = std::max (box.maxY, vertices[k].y);
            }
        }
    }

    std::size_t nearest (double x, double y)
    {
        const auto firstAbove = static_cast<std::size_t> (
            std::lower_bound (boxes.begin(), boxes.end(), x, [] (const Box& b, double key) { return b.maxX < key; }) -
            boxes.begin());
        best = std::numeric_limits<double>::infinity();
        bestIndex = vertices.size();
        for (std::size_t b = firstAbove; b < boxes.size() && visit (b, x, y); ++b)
        {
        }
        for (std::size_t b = std::min (firstAbove, boxes.size()); b > 0 && visit (b - 1, x, y); --b)
        {
        }
        return bestIndex;
    }

private:
    static constexpr std::size_t blockSize = 16;

    struct Box
    {
        double minX, maxX, minY, maxY;
    };

    // Distance of v from [lo, hi], 0 inside.
    static double gap (double v, double lo, double hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0); }

    // Scans one block; false once no block farther out on this side can hold a candidate.
    bool visit (std::size_t b, double x, double y)
    {
        const Box& box = boxes[b];
        const double dx = gap (x, box.minX, box.maxX);
        const double dxSquared = dx * dx;
        if (dxSquared > best)
            return false;
        const double dy = gap (y, box.minY, box.maxY);
        if (dxSquared + dy * dy > best)
            return true;
        const std::size_t first = b * blockSize;
        const std::size_t last = std::min (first + blockSize, vertices.size());
        for (std::size_t k = first; k < last; ++k)
        {
            const double ex = x - vertices[k].x;
            const double ey = y - vertices[k].y;
            const double distance = ex * ex + ey * ey;
            if (distance < best || (distance == best && k < bestIndex))
            {
                best = distance;
                bestIndex = k;
            }
        }
        return true;
    }

    const std::vector<SamplePair>& vertices;
    std::vector<Box> boxes;
    double best = 0.0;
    std::size_t bestIndex = 0;
};

// Samples grouped by the vertex they were projected onto: arc position, count and coordinate sums of each
// vertex that received samples, in arc order.
struct ProjectionGroups
{
    std::vector<double> arc;
    std::vector<double> count;
    std::vector<double> sumX;
    std::vector<double> sumY;
};

ProjectionGroups projectSamples (const std::vector<SamplePair>& samples, const std::vector<SamplePair>& vertices,
                                 const std::vector<double>& arc, std::vector<double>& count, std::vector<double>& sumX,
                                 std::vector<double>& sumY)
{
    std::fill (count.begin(), count.end(), 0.0);
    std::fill (sumX.begin(), sumX.end(), 0.0);
    std::fill (sumY.begin(), sumY.end(), 0.0);
    NearestVertexSearch search (vertices);
    for (const SamplePair& p : samples)
    {
        const std::size_t k = search.nearest (p.x, p.y);
        count[k] += 1.0;
        sumX[k] += p.x;
        sumY[k] += p.y;
    }
    ProjectionGroups groups;
    for (std::size_t k = 0; k < vertices.size(); ++k)
    {
        if (count[k] == 0.0)
            continue;
        groups.arc.push_back (arc[k]);
        groups.count.push_back (count[k]);
        groups.sumX.push_back (sumX[k]);
        groups.sumY.push_back (sumY[k]);
    }
    return groups;
}

// Tricube-weighted mean of the samples whose arc position lies within d of e; false when the weights vanish.
bool smoothAt (const ProjectionGroups& groups, double e, double d, double& meanX, double& meanY)
{
    // The bounds only narrow the scan; the weight test below decides, with a margin against rounding in e -+ d.
    const double margin = 1e-9 * (std::abs (e) + d);
    const auto first = static_cast<std::size_t> (
        std::lower_bound (groups.arc.begin(), groups.arc.end(), e - d - margin) - groups.arc.begin());
    const auto last = static_cast<std::size_t> (
        std::upper_bound (groups.arc.begin(), groups.arc.end(), e + d + margin) - groups.arc.begin());

    // Four interleaved partial sums, free of branches, so the loop pipelines; samples outside the window or
    // with a negligible weight get weight 0.
    constexpr std::size_t lanes = 4;
    double weightPart[lanes] = {}, xPart[lanes] = {}, yPart[lanes] = {};
    const double* arc = groups.arc.data();
    const double* count = groups.count.data();
    const double* sumX = groups.sumX.data();
    const double* sumY = groups.sumY.data();
    auto accumulate = [&] (std::size_t g, std::size_t lane)
    {
        const double u = std::abs ((arc[g] - e) / d);
        const double a = 1.0 - u * u * u;
        const double tricube = a * a * a;
        const double w = (u < 1.0 && tricube > 1e-10) ? tricube : 0.0;
        weightPart[lane] += w * count[g];
        xPart[lane] += w * sumX[g];
        yPart[lane] += w * sumY[g];
    };
    std::size_t g = first;
    for (; g + lanes <= last; g += lanes)
        for (std::size_t lane = 0; lane < lanes; ++lane)
            accumulate (g + lane, lane);
    for (; g < last; ++g)
        accumulate (g, 0);
    const double weightSum = (weightPart[0] + weightPart[1]) + (weightPart[2] + weightPart[3]);
    const double xSum = (xPart[0] + xPart[1]) + (xPart[2] + xPart[3]);
    const double ySum = (yPart[0] + yPart[1]) + (yPart[2] + yPart[3]);
    if (!(weightSum > 1e-10))
        return false;
    meanX = xSum / weightSum;
    meanY = ySum / weightSum;
    return true;
}

// Linear interpolation of the vertices (sorted by x) at every grid abscissa within their x range, NaN outside.
std::vector<double> readBack (const std::vector<SamplePair>& vertices)
{
    std::vector<double> curve (fitGridSize, noValue);
    const std::size_t n = vertices.size();
    for (int i = 0; i < fitGridSize; ++i)
    {
        const double f = fitGridX (i);
        if (f < vertices.front().x || f > vertices.back().x)
            continue;
        std::size_t lo = 0, hi = n - 2;
        while (lo < hi)
        {
            const std::size_t mid = (lo + hi) / 2;
            if (f < vertices[mid + 1].x)
                hi = mid;
            else
                lo = mid + 1;
        }
        const SamplePair& a = vertices[lo];
        const SamplePair& b = vertices[lo + 1];
        curve[static_cast<std::size_t> (i)] =
            std::abs (b.x - a.x) < 1e-14 ? (a.y + b.y) * 0.5 : a.y + (f - a.x) / (b.x - a.x) * (b.y - a.y);
    }
    return curve;
}
} // namespace

std::vector<double> cumulativeArcLength (const std::vector<SamplePair>& vertices)
{
    std::vector<double> arc (vertices.size(), 0.0);
    for (std::size_t i = 1; i < vertices.size(); ++i)
    {
        const double dy = vertices[i].y - vertices[i - 1].y;
        const double dx = vertices[i].x - vertices[i - 1].x;
        arc[i] = arc[i - 1] + std::sqrt (dy * dy + dx * dx);
    }
    return arc;
}

std::optional<CurveEstimate> fitPrincipalCurve (const std::vector<SamplePair>& pairs, double span, double tolerance)
{
    std::vector<SamplePair> samples;
    samples.reserve (pairs.size());
    for (const SamplePair& p : pairs)
        if (std::isfinite (p.x) && std::isfinite (p.y))
            samples.push_back (p);
    if (samples.empty())
        return std::nullopt;

    const LoessResult start = computeLoess (samples, fitGridSize, initialHalfWidth);
    if (!curveHasValue (start.curve))
        return std::nullopt;

    std::vector<SamplePair> vertices (vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i)
        vertices[i] = {fitGridX (static_cast<int> (i)), std::isnan (start.curve[i]) ? 0.0 : start.curve[i]};
    std::vector<double> arc = cumulativeArcLength (vertices);
    double d = span * arc.back();

    // Every sample's arc position is that of its nearest vertex, so the samples are smoothed per vertex: the
    // weight of a vertex's samples is the same for all of them.
    std::vector<SamplePair> next (vertexCount);
    std::vector<double> count (vertexCount), sumX (vertexCount), sumY (vertexCount);
    for (int iteration = 0; iteration < maxIterations; ++iteration)
    {
        const ProjectionGroups groups = projectSamples (samples, vertices, arc, count, sumX, sumY);
        double move = 0.0;
        for (std::size_t i = 0; i < vertexCount; ++i)
        {
            next[i] = vertices[i];
            smoothAt (groups, arc[i], d, next[i].x, next[i].y);
            const double dx = next[i].x - vertices[i].x;
            const double dy = next[i].y - vertices[i].y;
            move = std::max (move, std::sqrt (dx * dx + dy * dy));
        }
        vertices.swap (next);
        std::stable_sort (vertices.begin(), vertices.end(),
                          [] (const SamplePair& a, const SamplePair& b) { return a.x < b.x; });
        arc = cumulativeArcLength (vertices);
        d = arc.back() > 0.0 ? span * arc.back() : span;
        if (move < tolerance)
            break;
    }

    std::vector<double> curve = readBack (vertices);
    if (!curveHasValue (curve))
        return std::nullopt;
    return CurveEstimate{std::move (curve), std::vector<double> (fitGridSize, 0.0), 0};
}
