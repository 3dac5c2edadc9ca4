#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

/** Deepest nesting of trees and arrays that readValueTreeSafely accepts. */
inline constexpr int maxValueTreeNestingDepth = 64;

/** True when the bytes can be handed to juce::ValueTree::readFromData without letting a damaged or hostile length
    field drive an allocation or a loop beyond the data actually present. Every count and size must fit in the bytes
    that follow, every string must be terminated and well-formed UTF-8, no double may be NaN, no node may repeat a
    property name, and nesting must stay within maxValueTreeNestingDepth. */
bool isValueTreeStreamSafe (const void* data, std::size_t size);

/** Reads a tree from JUCE's binary ValueTree stream format after checking it with isValueTreeStreamSafe; an invalid
    tree when the bytes fail the check or hold no tree. For bytes that pass the check the result is exactly what
    juce::ValueTree::readFromData gives. */
juce::ValueTree readValueTreeSafely (const void* data, std::size_t size);
