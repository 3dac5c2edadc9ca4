#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <vector>

/** Number of values of a transfer-function table in a file. */
inline constexpr int presetTableSize = 16384;

/** Largest transfer-function file that is parsed at all; a valid file is well under 100 KB. */
inline constexpr std::size_t maxTransferFunctionFileSize = 16 * 1024 * 1024;

/** Largest base-layer payload, after decompression, that is decoded. */
inline constexpr std::size_t maxTransferFunctionPayloadSize = 16 * 1024 * 1024;

/** Outcome of encoding a table as "tfunc" file bytes. */
struct PresetSaveResult
{
    bool ok = false;
    juce::MemoryBlock data; // the file bytes
    juce::String error;     // empty unless ok is false
};

/** Outcome of decoding a transfer-function file. */
struct PresetLoadResult
{
    bool ok = false;
    std::vector<double> table; // 16384 values when ok
    juce::String error;        // empty unless ok is false
};

/** Builds the "Preset" tree (format version 5) for a table of 16384 values and the artist name and writes it in
    JUCE's binary ValueTree format; the values are stored as little-endian floats in a zlib stream. */
PresetSaveResult encodeTransferFunctionPreset (const std::vector<double>& table, const juce::String& artistName);

/** Reads the table out of a "Preset" tree of format version 3, 4 or 5, stretched to 16384 values when the file holds
    another number; the error names the first thing that is wrong with the tree. */
PresetLoadResult decodeTransferFunctionPreset (const juce::ValueTree& tree);

/** Decodes untrusted file bytes: refuses files above maxTransferFunctionFileSize and streams whose length fields the
    data does not back, then decodes the tree as decodeTransferFunctionPreset does. */
PresetLoadResult decodeTransferFunctionFile (const void* data, std::size_t size);

/** count values at data widened to doubles: 32-bit floats when isFloat32, else 64-bit doubles, little-endian. */
std::vector<double> makeDoubleVector (const void* data, int count, bool isFloat32);

/** Linear resampling onto 16384 points; the first and last points map onto the first and last values. */
std::vector<double> resampleTo16384 (const std::vector<double>& values);
