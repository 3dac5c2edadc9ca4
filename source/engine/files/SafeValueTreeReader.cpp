#include "engine/files/SafeValueTreeReader.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
// Type markers of juce::var's stream format.
enum : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

// Well-formed UTF-8 only: no overlong forms, surrogates or values above U+10FFFF. The framework measures a string by
// decoding it, so a string in a looser form would be written back with a length that does not match its bytes, and
// the state or file written after it could no longer be read.
bool isWellFormedUtf8 (const std::uint8_t* text, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length;)
    {
        const auto lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        std::uint8_t low = 0x80, high = 0xbf; // the allowed range of the first continuation byte
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (extra >= length - i || text[i + 1] < low || text[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Walks the stream exactly as juce::ValueTree::readFromStream and juce::var::readFromStream consume it, without
// building anything, and refuses whatever would make those readers trust a length the data does not back, or cost
// them more than a stream the plug-in could have written: the framework looks each property name up among those of
// its node before it, sorts every new name into one pool shared by the whole program, and spends allocations on
// every node, property and array element it reads (and, when the tree is released, visits every node once more for
// each level above it).
//
// What an item takes of the stream is counted as the framework writes the item back, never from the bytes that
// stand for it here, so that a tree the plug-in restores and saves again, with its counts written in their shortest
// form, its strings cut at a zero, a value it does not know read as void, or trailing bytes left behind, passes this
// count as it did; and the plug-in's own changes to a restored state (a number stored as text written as a number, a
// value that is no number set to its default or removed, parameters added) never make an item shorter than it counted.
class StreamCheck
{
public:
    StreamCheck (const void* data, std::size_t size) : bytes (static_cast<const std::uint8_t*> (data)), length (size) {}

    enum class Node
    {
        damaged, // the bytes must not be parsed
        read,    // a node was read completely
        invalid  // an empty type name: the reader returns an invalid tree here and its parent stops reading children
    };

    // The root node, counted here; every other node is counted when its parent declares it.
    Node checkRoot()
    {
        if (!takeValues (1))
            return Node::damaged;
        return checkTree (0);
    }

    // The bytes read so far: after checkRoot, those of the root tree as the framework reads it.
    std::size_t bytesRead() const noexcept { return position; }

private:
    Node checkTree (int depth)
    {
        if (depth > maxValueTreeNestingDepth)
            return Node::damaged;

        int typeIndex = 0;
        std::size_t typeLength = 0;
        const auto typeName = readName (typeIndex, typeLength);
        if (typeName == NameRead::empty)
            return Node::invalid;
        if (typeName == NameRead::refused)
            return Node::damaged;
        // The type, its terminator and the two counts, each at least a byte.
        if (!takeItem (typeLength + 3))
            return Node::damaged;

        int numProperties = 0;
        if (!readCount (numProperties, 1) || numProperties > maxValueTreeProperties)
            return Node::damaged;

        // The framework's property set is not made for a name that repeats within one node (it compares the two
        // values, empty binary data included, in ways that are undefined); no writer produces one.
        std::bitset<maxValueTreeDistinctNames> namesOfNode;
        for (int i = 0; i < numProperties; ++i)
        {
            int name = 0;
            std::size_t nameLength = 0, valueBytes = 0;
            if (readName (name, nameLength) != NameRead::read || namesOfNode.test (static_cast<std::size_t> (name)) ||
                !takeValues (1) || !skipVar (depth, valueBytes) || !takeItem (nameLength + 1 + valueBytes))
                return Node::damaged;
            namesOfNode.set (static_cast<std::size_t> (name));
        }

        // Storage for the children is reserved from this count before any child is read, and a child list may end
        // early with an empty type: every declared child counts against the allowance, whether it follows or not.
        // A node takes at least four bytes (type letter, terminator, two zero counts).
        int numChildren = 0;
        if (!readCount (numChildren, 4) || !takeValues (numChildren))
            return Node::damaged;

        for (int i = 0; i < numChildren; ++i)
        {
            const auto child = checkTree (depth + 1);
            if (child == Node::damaged)
                return Node::damaged;
            if (child == Node::invalid)
                return Node::read;
        }

        return Node::read;
    }

    enum class NameRead
    {
        read,
        empty,
        refused
    };

    // A type or property name; `index` tells the different names of the stream apart, in the order first met.
    NameRead readName (int& index, std::size_t& nameLength)
    {
        const auto* start = reinterpret_cast<const char*> (bytes + position);
        if (!skipString (nameLength))
            return NameRead::refused;
        if (nameLength == 0)
            return NameRead::empty;

        const std::string_view name (start, nameLength);
        const auto found = std::lower_bound (names.begin(), names.end(), name,
                                             [] (const auto& entry, std::string_view n) { return entry.first < n; });
        if (found != names.end() && found->first == name)
        {
            index = found->second;
            return NameRead::read;
        }
        if (names.size() >= static_cast<std::size_t> (maxValueTreeDistinctNames))
            return NameRead::refused;
        index = static_cast<int> (names.size());
        names.insert (found, {name, index});
        return NameRead::read;
    }

    // Counts nodes, properties or array elements against the stream's allowance.
    bool takeValues (int count) noexcept
    {
        if (count > valuesLeft)
            return false;
        valuesLeft -= count;
        return true;
    }

    // Counts what a node, property or array element takes of the stream, as written back, against the least each
    // may take; the stream's items may fall short of it by maxValueTreeShortfall bytes in all.
    bool takeItem (std::size_t itemBytes) noexcept
    {
        constexpr auto least = static_cast<std::size_t> (minValueTreeItemBytes);
        const auto shortfall = itemBytes < least ? static_cast<int> (least - itemBytes) : 0;
        if (shortfall > shortfallLeft)
            return false;
        shortfallLeft -= shortfall;
        return true;
    }

    std::size_t remaining() const noexcept { return length - position; }

    bool skip (std::size_t n) noexcept
    {
        if (n > remaining())
            return false;
        position += n;
        return true;
    }

    // A zero-terminated, well-formed UTF-8 string; the terminator must be present.
    bool skipString (std::size_t& stringLength) noexcept
    {
        const auto* start = bytes + position;
        const auto* end = static_cast<const std::uint8_t*> (std::memchr (start, 0, remaining()));
        if (end == nullptr)
            return false;
        stringLength = static_cast<std::size_t> (end - start);
        if (!isWellFormedUtf8 (start, stringLength))
            return false;
        position += stringLength + 1;
        return true;
    }

    // InputStream::readCompressedInt: a count byte (bit 7 = negative) and up to four little-endian bytes.
    bool readCompressedInt (int& value) noexcept
    {
        if (remaining() < 1)
            return false;
        const auto sizeByte = bytes[position++];
        if (sizeByte == 0)
        {
            value = 0;
            return true;
        }

        const auto numBytes = static_cast<std::size_t> (sizeByte & 0x7f);
        if (numBytes > 4 || numBytes > remaining())
            return false;

        std::uint32_t magnitude = 0;
        for (std::size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<std::uint32_t> (bytes[position + i]) << (8 * i);
        position += numBytes;

        if (magnitude > static_cast<std::uint32_t> (std::numeric_limits<int>::max()))
            return false;
        value = (sizeByte & 0x80) != 0 ? -static_cast<int> (magnitude) : static_cast<int> (magnitude);
        return true;
    }

    // A count of items that each take at least minBytesPerItem of the bytes that follow.
    bool readCount (int& count, std::size_t minBytesPerItem) noexcept
    {
        if (!readCompressedInt (count) || count < 0)
            return false;
        return static_cast<std::size_t> (count) <= remaining() / minBytesPerItem;
    }

    // A value; `written` is what the framework writes for the value it reads (an array's elements not included), at
    // the least: the compressed size before the marker takes two bytes unless it is zero.
    bool skipVar (int depth, std::size_t& written)
    {
        written = 1; // void, and what an unknown marker reads as
        int numBytes = 0;
        if (!readCompressedInt (numBytes))
            return false;
        if (numBytes <= 0)
            return true; // a void value: nothing more is read

        if (remaining() < 1)
            return false;
        const auto marker = bytes[position++];
        const auto payloadSize = static_cast<std::size_t> (numBytes) - 1;

        switch (marker)
        {
            case markerInt:
                written = 7;
                return skip (4);
            case markerInt64:
                written = 11;
                return skip (8);
            case markerDouble:
            {
                written = 11;
                // The framework's text conversion of a NaN is undefined behaviour; no writer stores one.
                if (remaining() < sizeof (double))
                    return false;
                const auto bits = juce::ByteOrder::littleEndianInt64 (bytes + position);
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                position += sizeof (double);
                return !std::isnan (value);
            }
            case markerBoolTrue:
            case markerBoolFalse:
                written = 3;
                return true;
            case markerString:
            {
                // The text and its terminator.
                if (payloadSize < 1 || payloadSize > remaining())
                    return false;
                const auto* start = bytes + position;
                if (start[payloadSize - 1] != 0 || !isWellFormedUtf8 (start, payloadSize - 1))
                    return false;
                // The framework ends the text at its first zero.
                written = static_cast<std::size_t> (
                              static_cast<const std::uint8_t*> (std::memchr (start, 0, payloadSize)) - start) +
                          4;
                position += payloadSize;
                return true;
            }
            case markerArray:
            {
                if (depth + 1 > maxValueTreeNestingDepth)
                    return false;
                int count = 0;
                if (!readCount (count, 1))
                    return false;
                written = 4; // the size, the marker and the count; each element counts as an item of its own
                for (int i = 0; i < count; ++i)
                {
                    std::size_t elementBytes = 0;
                    if (!takeValues (1) || !skipVar (depth + 1, elementBytes) || !takeItem (elementBytes))
                        return false;
                }
                return true;
            }
            case markerBinary:
                written = payloadSize + 3;
                // Binary data is allocated at the declared size before it is read.
                return skip (payloadSize);
            default:
                return skip (payloadSize);
        }
    }

    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position = 0;
    int valuesLeft = maxValueTreeValues;
    int shortfallLeft = maxValueTreeShortfall;
    std::vector<std::pair<std::string_view, int>> names; // sorted by name
};
} // namespace

bool isValueTreeStreamSafe (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    StreamCheck check (data, size);
    return check.checkRoot() != StreamCheck::Node::damaged;
}

juce::ValueTree readValueTreeSafely (const void* data, std::size_t size)
{
    std::size_t treeBytes = 0;
    return readValueTreeSafely (data, size, treeBytes);
}

juce::ValueTree readValueTreeSafely (const void* data, std::size_t size, std::size_t& treeBytes)
{
    treeBytes = 0;
    if (data == nullptr || size == 0)
        return {};
    StreamCheck check (data, size);
    if (check.checkRoot() == StreamCheck::Node::damaged)
        return {};
    treeBytes = check.bytesRead();
    return juce::ValueTree::readFromData (data, size);
}
