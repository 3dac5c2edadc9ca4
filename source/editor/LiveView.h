#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

class TransferFunctionTable;

/** Number of newest aligned pairs the live X/Y view shows. */
inline constexpr int liveViewPointCount = 2048;

/** Sample counts of the time view's windows, by "timeWindow" choice index. */
inline constexpr std::array<int, 5> timeViewWindowSizes{500, 1024, 2048, 4096, 8192};

/** Graticule opacity factors of the plot by grid strength (Faint, Medium, Strong). */
inline constexpr std::array<float, 3> gridStrengthOpacityFactors{1.0f, 3.0f, 6.0f};

/** How the live views line X and Y up: aligned index k reads X at position k + commonDelay - latencyX and Y at
    k + commonDelay - latencyY, each split into a whole-sample offset and a fraction. */
struct LiveAlignment
{
    /** The common delay L: the larger latency rounded up. */
    int commonDelay = 0;
    /** Whole-sample offset of X: floor (L - latencyX). */
    int offsetX = 0;
    /** Whole-sample offset of Y: floor (L - latencyY). */
    int offsetY = 0;
    /** What is left of L - latencyX after the whole samples, 0 <= f < 1. */
    double fractionX = 0.0;
    /** What is left of L - latencyY after the whole samples, 0 <= f < 1. */
    double fractionY = 0.0;
};

/** The alignment of two latencies in samples; a latency that is not a finite number counts as 0. */
LiveAlignment computeLiveAlignment (double latencyX, double latencyY) noexcept;

/** The linear display gain of a level in decibels: 10^(dB / 20) above -100 dB, else 0. */
double decibelsToDisplayGain (float decibels) noexcept;

/** The time view's window in samples for a "timeWindow" choice index (limited to 0..4). */
int timeViewWindowSize (int choiceIndex) noexcept;

/** The graticule opacity factor of a grid strength: 6 for 2, 3 for 1, 1 otherwise. */
float gridStrengthOpacityFactor (int strength) noexcept;

/** One channel's sample at aligned index k: channel[k + offset], linearly interpolated toward the next sample
    (held at the newest one) when the fraction is above 0. Positions outside the n samples are held at the ends. */
double readAlignedSample (const double* channel, int n, int k, int offset, double fraction) noexcept;

/** A sample after the display gain, limited to -1..+1. */
double applyDisplayGain (double value, double gain) noexcept;

/** The X/Y view: the 2048 newest aligned pairs (aligned index n - L - 2048 + i for point i), oldest first, after
    gain and limits. `points` is resized to 2048; its storage is reused. */
void buildTransferViewPoints (const double* x, const double* y, int n, const LiveAlignment& alignment, double gainX,
                              double gainY, std::vector<juce::Point<double>>& points);

/** The time view's window length W for n samples: 2 below 2, else at most the aligned samples less one. */
int timeViewWindowLength (int n, int commonDelay, int requestedWindow) noexcept;

/** Where the time view's window starts: the newest index s in 1..M (M = n - L - W) where the aligned X (without
    gain) rises from <= 0 to > 0; M when there is no such crossing, 0 when M is below 0. */
int findTimeViewStart (const double* x, int n, const LiveAlignment& alignment, int windowLength) noexcept;

/** The time view: a window of the requested size (see `timeViewWindowLength`) of aligned X and Y after gain and
    limits, starting at `findTimeViewStart`. Both vectors are resized to the window; their storage is reused. */
void buildTimeViewTraces (const double* x, const double* y, int n, const LiveAlignment& alignment, double gainX,
                          double gainY, int requestedWindow, std::vector<float>& xTrace, std::vector<float>& yTrace);

/** The frozen curve: one point (x of entry i, value i) per table entry, each value loaded atomically. Entries that
    are not finite numbers are left out, so the plot never receives them. Storage of `points` is reused. */
void buildTableCurvePoints (const TransferFunctionTable& table, std::vector<juce::Point<double>>& points);
