#pragma once

#include <array>

/** The IDs of the host parameters, in host order: the names under which hosts automate them and states store them. */
namespace param_ids
{
/** Display gain of X in decibels. */
inline constexpr const char* scaleX = "scaleX";
/** Display gain of Y in decibels. */
inline constexpr const char* scaleY = "scaleY";
/** Delay of X in samples before pairing. */
inline constexpr const char* latencyX = "latencyX";
/** Delay of Y in samples before pairing. */
inline constexpr const char* latencyY = "latencyY";
/** Smoothing amount of the fitted curve. */
inline constexpr const char* smoothing = "smoothing";
/** The estimator a refit uses. */
inline constexpr const char* captureAlgorithm = "captureAlgorithm";
/** How many of the newest sample pairs a refit uses. */
inline constexpr const char* captureLength = "captureLength";
/** What the plot shows: the transfer curve or the signals over time. */
inline constexpr const char* visualizationMode = "visualizationMode";
/** The span of the time view. */
inline constexpr const char* timeWindow = "timeWindow";
} // namespace param_ids

/** The items of the choice parameters, in index order, as the host shows them. */
namespace param_choices
{
/** Items of the capture algorithm: index 0 selects the ODR estimator, index 1 the mean estimator. */
inline constexpr std::array<const char*, 2> captureAlgorithm{"ODR", "Mean"};
/** Items of the capture length: 16384 samples doubled per index. */
inline constexpr std::array<const char*, 4> captureLength{"16k", "32k", "64k", "128k"};
/** Items of the visualization mode. */
inline constexpr std::array<const char*, 2> visualizationMode{"tfunc", "time"};
/** Items of the time window. */
inline constexpr std::array<const char*, 5> timeWindow{"500", "1k", "2k", "4k", "8k"};
} // namespace param_choices
