#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

/** Deepest nesting of trees and arrays that readValueTreeSafely accepts; the plug-in's states nest one deep and its
    files two. */
inline constexpr int maxValueTreeNestingDepth = 8;

/** Most properties that one node may hold; the plug-in writes at most four to a node. */
inline constexpr int maxValueTreeProperties = 64;

/** Most different type and property names that one stream may use; the plug-in's states and files use at most
    thirteen. */
inline constexpr int maxValueTreeDistinctNames = 256;

/** Most values that one stream may hold, nodes, properties and array elements together, every child a node declares
    counting as a node whether it follows or not; the plug-in's states hold 28 and its files 12. */
inline constexpr int maxValueTreeValues = 4096;

/** Fewest bytes of the stream that a node, property or array element takes, as the framework writes it back: a node
    its type and its two counts, a property its name and its value, an element its value. Each costs the framework
    tens to hundreds of bytes and a fraction of a microsecond to read and release, so that items packed closer would
    cost many times the stream's size. Every item the plug-in writes takes at least this: a parameter node its type
    "PARAM" and counts, its id and value more. */
inline constexpr int minValueTreeItemBytes = 8;

/** By how many bytes in all the items of one stream may fall short of minValueTreeItemBytes. */
inline constexpr int maxValueTreeShortfall = 512;

/** True when the bytes can be handed to juce::ValueTree::readFromData without letting a damaged or hostile length
    field drive an allocation or a loop beyond the data actually present. Every count and size must fit in the bytes
    that follow, every string must be terminated and well-formed UTF-8, no double may be NaN, no node may repeat a
    property name, and nesting must stay within maxValueTreeNestingDepth. The stream must also stay within what the
    plug-in could have written, with room for other versions, so that reading it costs time and memory in proportion
    to its size: at most maxValueTreeProperties properties on a node, maxValueTreeDistinctNames different names,
    maxValueTreeValues values in all, and items of minValueTreeItemBytes each, within maxValueTreeShortfall. */
bool isValueTreeStreamSafe (const void* data, std::size_t size);

/** Reads a tree from JUCE's binary ValueTree stream format after checking it with isValueTreeStreamSafe; an invalid
    tree when the bytes fail the check or hold no tree. For bytes that pass the check the result is exactly what
    juce::ValueTree::readFromData gives. */
juce::ValueTree readValueTreeSafely (const void* data, std::size_t size);

/** Reads a tree as readValueTreeSafely does, and tells in treeBytes how many of the bytes the framework read for it
    (0 when the check refuses them): whatever follows them is no part of the tree. */
juce::ValueTree readValueTreeSafely (const void* data, std::size_t size, std::size_t& treeBytes);
