#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

/** The five UI scale steps, smallest first; step i is item id i + 1 of the display settings' scale list. */
inline constexpr std::array<float, 5> uiScaleSteps{1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

/** One flag per UI scale step, in the order of `uiScaleSteps`: true where the step fits the display. */
using UiScaleFlags = std::array<bool, uiScaleSteps.size()>;

/** Smallest editor size in logical pixels. */
inline constexpr juce::Point<int> editorMinimumSize{600, 400};

/** Largest editor size in logical pixels. */
inline constexpr juce::Point<int> editorMaximumSize{1600, 2000};

/** Editor size when none is stored. */
inline constexpr juce::Point<int> editorDefaultSize{700, 550};

/** Logical size one unit of UI scale needs on the display: step s needs 600 s x 400 s. */
inline constexpr juce::Point<int> displayFitBaseSize{600, 400};

/** Largest host-window chrome taken as real; anything larger is a measuring error. */
inline constexpr juce::Point<int> largestHostWindowChrome{400, 200};

/** The display limits never set a maximum size below this. */
inline constexpr juce::Point<int> smallestDisplayMaximumSize{601, 401};

/** The smallest host scale the editor applies, as the user's own scale never goes below its first step. */
inline constexpr float smallestAppliedHostScale = 1.0f;

/** The nearest UI scale step; half-way values give the smaller step, values below 1, NaN and infinities give 1. */
float snapUiScale (float x) noexcept;

/** The largest length n whose scaled length ceil (n * scale) plus one spare pixel fits into `available` pixels
    (float arithmetic); 0 when nothing fits or when the scale is not a finite number above 0. */
int maxWholeSteps (int available, float scale) noexcept;

/** Which UI scale steps fit a display of the given logical size; all of them when either side is below 1. */
UiScaleFlags computeAvailableUiScales (int width, int height) noexcept;

/** True for a scale factor the editor can use: a finite number above 0. A host scale that is not is ignored. */
bool isUsableHostScale (float scale) noexcept;

/** The editor's total scale: effective UI scale times host scale, or 1 when that is not a finite number above 0. */
float getTotalEditorScale (float effectiveScale, float hostScale) noexcept;

/** The logical chrome of the host's top-level window around the editor's native window (its peer's handle):
    the difference of the two window sizes, never below 0; (0, 0) without a window or a measure. */
juce::Point<int> measureHostWindowChrome (void* editorWindow);

/** The chrome around the editor from the host-window measure and the standalone-window measure: a host measure
    above 400 x 200 counts as a measuring error and is dropped; then the larger of the two on each axis. */
juce::Point<int> combineWindowChrome (juce::Point<int> hostChrome, juce::Point<int> standaloneChrome) noexcept;

/** A display's user area (without the task bar) less the window chrome, width and height not below 0. */
juce::Rectangle<int> getAreaWithoutChrome (juce::Rectangle<int> userArea, juce::Point<int> chrome) noexcept;

/** An available area grown back by the window chrome, width and height not below 0. */
juce::Rectangle<int> getAreaWithChrome (juce::Rectangle<int> availableArea, juce::Point<int> chrome) noexcept;

/** The host scale the editor applies, like the user's own scale within the display: the host's scale (an unusable
    one counts as 1) limited to 1 .. the largest scale at which the smallest maximum size the display limits set
    (601 x 401) still fits the available area with a pixel to spare; 1 when the area is empty or even scale 1 does
    not fit it. */
float limitHostScaleToDisplay (float hostScale, juce::Rectangle<int> availableArea) noexcept;

/** The largest editor size in logical pixels at a total scale: 1600 x 2000, lowered above scale 1 to what the
    available area holds (at least 601 x 401) unless the area is empty. */
juce::Point<int> getEditorMaximumSize (juce::Rectangle<int> availableArea, float totalScale) noexcept;

/** Which UI scale steps fit an available display area at a host scale (an unusable host scale counts as 1). */
UiScaleFlags computeDisplayScaleFits (juce::Rectangle<int> availableArea, float hostScale) noexcept;

/** The largest step whose logical editor fits an available area at a host scale: 1 when none does, 2 when the
    area holds not a single scaled pixel. An unusable host scale counts as 1. */
float computeDisplayFitScale (juce::Rectangle<int> availableArea, float hostScale) noexcept;

/** The effective UI scale a display fit gives: the user's scale lowered to the largest step that fits the area;
    std::nullopt when the area is empty, in which case the effective scale stays as it is. */
std::optional<float> fitUiScaleToDisplay (juce::Rectangle<int> availableArea, float hostScale,
                                          float userScale) noexcept;

/** The editor size the display allows at a total scale (host times effective UI scale) above 1: below the minimum
    goes up to it, above the display's maximum (at least 601 x 401, at most 1600 x 2000) comes down to it.
    std::nullopt when there is nothing to do: total scale 1 or less, or an available area below 1 pixel on either
    side (then the window is not moved on screen either). An unusable host scale counts as 1. */
std::optional<juce::Point<int>> limitEditorSizeToDisplay (juce::Point<int> editorSize,
                                                          juce::Rectangle<int> availableArea, float hostScale,
                                                          float effectiveScale) noexcept;

/** Where a standalone window goes so that it lies inside an area: it moves left and up only, never past the
    area's left and top edges; its own position when the area is empty or the window already fits. */
juce::Point<int> computeOnScreenPosition (juce::Rectangle<int> window, juce::Rectangle<int> area) noexcept;

/** The part of an editor of the given size that holds its content, from the top left: at most the largest editor
    size, whatever size the editor is given (the rest is only filled). */
juce::Rectangle<int> getEditorContentArea (int width, int height) noexcept;

/** A stored editor size made usable: 0 or less gives the default 700 x 550 on that axis, other values are limited
    to 600..1600 x 400..2000. */
juce::Point<int> limitRestoredEditorSize (juce::Point<int> storedSize) noexcept;
