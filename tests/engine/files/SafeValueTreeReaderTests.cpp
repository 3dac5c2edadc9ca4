#include "engine/files/SafeValueTreeReader.h"
#include "engine/files/TransferFunctionPreset.h"
#include "plugin/PluginAudioProcessor.h"

#include "CraftedValueTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes writeTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto* p = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

Bytes bytes (std::initializer_list<int> values)
{
    Bytes b;
    for (auto v : values)
        b.push_back (static_cast<std::uint8_t> (v));
    return b;
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes text (const std::string& s)
{
    Bytes b (s.begin(), s.end());
    b.push_back (0);
    return b;
}

// The tree's bytes, then trailing bytes, which no reader looks at, up to `size`.
Bytes padded (tz_test::ValueTreeBytes tree, std::size_t size)
{
    tree.bytes.resize (std::max (tree.size(), size), 0);
    return tree.bytes;
}

TEST (SafeValueTreeReader, ReadsEveryValueTypeExactlyAsTheFrameworkDoes)
{
    juce::ValueTree root ("Root");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("negative", -70000, nullptr);
    root.setProperty ("int64", static_cast<juce::int64> (1) << 40, nullptr);
    root.setProperty ("bool", true, nullptr);
    root.setProperty ("double", 2.5, nullptr);
    root.setProperty ("text", juce::String::fromUTF8 ("caf\xc3\xa9"), nullptr);
    root.setProperty (juce::String::fromUTF8 ("\xe6\x9d\xb1"),
                      juce::String::fromUTF8 ("\xef\xbf\xbd \xf0\x9f\x8e\xb8 \xf4\x8f\xbf\xbf"), nullptr);
    root.setProperty ("binary", juce::MemoryBlock ("\x01\x02\x00\x03", 4), nullptr);
    juce::Array<juce::var> array{1, "two", juce::Array<juce::var>{3.0}};
    root.setProperty ("array", array, nullptr);
    juce::ValueTree child ("Child");
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("Second"), nullptr);

    const auto data = writeTree (root);
    ASSERT_TRUE (isValueTreeStreamSafe (data.data(), data.size()));
    EXPECT_TRUE (readValueTreeSafely (data.data(), data.size()).isEquivalentTo (root));

    // A tree whose second child has an empty type: the framework stops at that child, and so do we.
    const auto partial = text ("A") + bytes ({0, 1, 2}) + text ("B") + bytes ({0, 0}) + text ("") + bytes ({0, 0, 0});
    const auto read = readValueTreeSafely (partial.data(), partial.size());
    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (read.getNumChildren(), 1);
}

TEST (SafeValueTreeReader, RefusesLengthsTheDataDoesNotBack)
{
    const auto node = text ("Node");
    const struct
    {
        const char* what;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"unterminated type", Bytes{'P', 'r'}},
        {"binary claims 2 GiB", node + bytes ({1, 1}) + text ("b") + bytes ({4, 0xff, 0xff, 0xff, 0x7f, 8, 1})},
        {"binary one byte short", node + bytes ({1, 1}) + text ("b") + bytes ({1, 6, 8, 1, 2, 3, 0})},
        {"string without terminator", node + bytes ({1, 1}) + text ("s") + bytes ({1, 3, 5, 'a', 'b', 0})},
        {"string with broken UTF-8", node + bytes ({1, 1}) + text ("s") + bytes ({1, 3, 5, 0xc3, 0, 0})},
        {"children claim 2^31 - 1", node + bytes ({0, 4, 0xff, 0xff, 0xff, 0x7f})},
        {"properties claim 2^31 - 1", node + bytes ({4, 0xff, 0xff, 0xff, 0x7f})},
        {"negative property count", node + bytes ({0x81, 1, 0})},
        {"five-byte count", node + bytes ({5, 1, 0, 0, 0, 0, 0})},
        {"count of -2^31", node + bytes ({0x84, 0, 0, 0, 0x80, 0})},
        {"array claims 2^31 - 1", node + bytes ({1, 1}) + text ("a") + bytes ({1, 2, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0})},
        {"empty property name", node + bytes ({1, 1, 0, 1, 5, 1, 0, 0, 0, 0, 0})},
        {"missing child count", node + bytes ({0})},
        {"int cut short", node + bytes ({1, 1}) + text ("i") + bytes ({1, 5, 1, 7})},
        {"NaN double", node + bytes ({1, 1}) + text ("d") + bytes ({1, 9, 4, 0, 0, 0, 0, 0, 0, 0xf8, 0x7f, 0})},
        {"overlong UTF-8 in the type name", Bytes{'N', 0xc0, 0xbc, 0, 0, 0}},
        {"overlong UTF-8 in a property name", node + bytes ({1, 1, 'p', 0xe0, 0x80, 0xbc, 0, 1, 1, 2, 0})},
        {"surrogate in a string value", node + bytes ({1, 1}) + text ("s") + bytes ({1, 5, 5, 0xed, 0xa0, 0x80, 0, 0})},
        {"code point above U+10FFFF",
         node + bytes ({1, 1}) + text ("s") + bytes ({1, 6, 5, 0xf4, 0x90, 0x80, 0x80, 0, 0})},
        {"name repeated by two empty binaries",
         text ("Preset") + bytes ({1, 2}) + text ("d") + bytes ({1, 1, 8}) + text ("d") + bytes ({1, 1, 8, 0})},
        {"name repeated in a child", node + bytes ({0, 1, 1}) + text ("C") + bytes ({1, 3}) + text ("x") +
                                         bytes ({1, 5, 1, 1, 0, 0, 0}) + text ("y") + bytes ({1, 1, 2}) + text ("x") +
                                         bytes ({1, 3, 5, 'a', 0, 0})},
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (isValueTreeStreamSafe (c.data.data(), c.data.size())) << c.what;
        EXPECT_FALSE (readValueTreeSafely (c.data.data(), c.data.size()).isValid()) << c.what;
    }
}

TEST (SafeValueTreeReader, LimitsNesting)
{
    const auto nested = [] (int depth)
    {
        Bytes b;
        const auto level = text ("n") + bytes ({0, 1, 1});
        for (int i = 0; i < depth; ++i)
            b.insert (b.end(), level.begin(), level.end());
        return b + text ("leaf") + bytes ({0, 0});
    };

    const auto ok = nested (maxValueTreeNestingDepth);
    EXPECT_TRUE (readValueTreeSafely (ok.data(), ok.size()).isValid());

    const auto deep = nested (maxValueTreeNestingDepth + 1);
    EXPECT_FALSE (isValueTreeStreamSafe (deep.data(), deep.size()));

    // Deep enough to overflow the stack of a recursive reader that has no limit.
    const auto hostile = nested (200000);
    EXPECT_FALSE (readValueTreeSafely (hostile.data(), hostile.size()).isValid());
}

const tz_test::ValueTreeBounds bounds{maxValueTreeValues, maxValueTreeProperties, maxValueTreeDistinctNames,
                                      maxValueTreeNestingDepth};

TEST (SafeValueTreeReader, RefusesStreamsThatWouldCostTheFrameworkMoreThanTheirSize)
{
    for (const auto& c : tz_test::craftedValueTrees ("PARAMETERS", 128 * 1024, bounds))
    {
        EXPECT_EQ (isValueTreeStreamSafe (c.bytes.data(), c.bytes.size()), c.restores) << c.what;
        EXPECT_EQ (readValueTreeSafely (c.bytes.data(), c.bytes.size()).isValid(), c.restores) << c.what;
    }
}

// Every node read costs the framework about 110 bytes and every value tens of bytes and a fraction of a microsecond,
// and every node is visited again for each level above it when the tree is released: nodes and values packed
// closer than anything writes, or nested deeper, would cost many times the stream's size.
TEST (SafeValueTreeReader, RefusesTreesThatWouldCostManyTimesTheirSize)
{
    using tz_test::ValueTreeBytes;
    const auto emptyNodes = [] (int count, int depth, std::size_t size)
    {
        ValueTreeBytes tree;
        for (int level = 0; level < depth; ++level)
            tree.name ("n").count (0).count (1);
        tree.name ("n").count (0).count (static_cast<std::uint32_t> (count));
        for (int i = 0; i < count; ++i)
            tree.emptyNode ("x");
        return padded (tree, size);
    };
    ValueTreeBytes propertyNodes;
    propertyNodes.name ("n").count (0).count (2000);
    for (int i = 0; i < 2000; ++i)
        propertyNodes.name ("x").count (1).name ("p").voidValue().count (0);
    ValueTreeBytes voidElements;
    voidElements.name ("n").count (1).name ("a").count (1);
    voidElements.bytes.push_back (7);
    voidElements.count (4000);
    for (int i = 0; i < 4000; ++i)
        voidElements.voidValue();
    voidElements.count (0);

    const struct
    {
        const char* what;
        Bytes data;
    } cases[] = {
        {"4,000 nodes in 16 KiB", emptyNodes (4000, 0, 16 * 1024)},
        {"4,000 nodes below a chain 63 deep, in 45 KiB", emptyNodes (4000, 63, 45 * 1024)},
        {"a chain of nodes 17 deep", emptyNodes (1, 16, 0)},
        {"2,000 nodes with one property each in 18 KiB", padded (propertyNodes, 18 * 1024)},
        {"4,000 array elements in 4 KiB", voidElements.bytes},
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (isValueTreeStreamSafe (c.data.data(), c.data.size())) << c.what;
        EXPECT_FALSE (readValueTreeSafely (c.data.data(), c.data.size()).isValid()) << c.what;
    }
}

// What the plug-in writes, and what a version with ten or a hundred times its parameters would, restore.
TEST (SafeValueTreeReader, ReadsEveryTreeThePlugInWritesWithRoomForOtherVersions)
{
    PluginAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.7f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto* stateBytes = static_cast<const std::uint8_t*> (state.getData());

    // The smallest file: a flat table, which compresses best, and no artist.
    const auto file = encodeTransferFunctionPreset (std::vector<double> (presetTableSize, 0.25), {});
    ASSERT_TRUE (file.ok);
    const auto* fileBytes = static_cast<const std::uint8_t*> (file.data.getData());

    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", true, nullptr);

    // Parameters with ids of a few letters, stored as the parameter tree stores them.
    const auto parameters = [] (int count)
    {
        juce::ValueTree tree ("PARAMETERS");
        for (int i = 0; i < count; ++i)
            tree.appendChild (juce::ValueTree ("PARAM", {{"id", "p" + juce::String (i)}, {"value", 0.5}}), nullptr);
        return tree;
    };

    const struct
    {
        const char* what;
        Bytes data;
    } cases[] = {
        {"the processor's state", Bytes (stateBytes, stateBytes + state.getSize())},
        {"the smallest tfunc file", Bytes (fileBytes, fileBytes + file.data.getSize())},
        {"the framework's private section of a host state", writeTree (privateData)},
        {"90 parameters", writeTree (parameters (90))},
        {"1,000 parameters", writeTree (parameters (1000))},
    };

    for (const auto& c : cases)
    {
        const auto read = readValueTreeSafely (c.data.data(), c.data.size());
        ASSERT_TRUE (read.isValid()) << c.what;
        EXPECT_EQ (writeTree (read), c.data) << c.what;
    }
}

TEST (SafeValueTreeReader, BoundsPropertiesNamesValuesAndNodesExactly)
{
    using tz_test::ValueTreeBytes;
    constexpr std::size_t large = 128 * 1024, small = 8 * 1024;

    const auto properties = [] (int count)
    {
        ValueTreeBytes tree;
        tree.name ("Node").count (static_cast<std::uint32_t> (count));
        for (int i = 0; i < count; ++i)
            tree.name (tz_test::fallingName (static_cast<std::size_t> (i))).intValue (i);
        return padded (tree.count (0), large);
    };
    const auto childTypes = [] (int names)
    {
        ValueTreeBytes tree;
        tree.name ("Node").count (0).count (static_cast<std::uint32_t> (names - 1));
        for (int i = 1; i < names; ++i)
            tree.emptyNode (tz_test::fallingName (static_cast<std::size_t> (i)));
        return padded (tree, large);
    };
    const auto children = [] (int values, std::size_t size)
    {
        ValueTreeBytes tree;
        tree.name ("Node").count (0).count (static_cast<std::uint32_t> (values - 1));
        for (int i = 1; i < values; ++i)
            tree.emptyNode ("PARAM");
        return padded (tree, size);
    };
    const auto arrayElements = [] (int values, std::size_t size)
    {
        ValueTreeBytes tree;
        tree.name ("Node").count (1).name ("a").count (1);
        tree.bytes.push_back (7);
        tree.count (static_cast<std::uint32_t> (values - 2));
        for (int i = 2; i < values; ++i)
            tree.intValue (i);
        return padded (tree.count (0), size);
    };

    const struct
    {
        const char* what;
        std::function<Bytes (int)> make;
        int limit;
    } cases[] = {
        {"properties of one node", properties, maxValueTreeProperties},
        {"distinct names", childTypes, maxValueTreeDistinctNames},
        {"values as nodes", [&] (int n) { return children (n, large); }, maxValueTreeValues},
        {"values as array elements", [&] (int n) { return arrayElements (n, large); }, maxValueTreeValues},
        {"nodes in 8 KiB", [&] (int n) { return children (n, small); }, maxValueTreeNodesIn (small)},
        {"values in 8 KiB", [&] (int n) { return arrayElements (n, small); }, maxValueTreeValuesIn (small)},
    };

    for (const auto& c : cases)
    {
        const auto atLimit = c.make (c.limit);
        const auto pastLimit = c.make (c.limit + 1);
        EXPECT_TRUE (readValueTreeSafely (atLimit.data(), atLimit.size()).isValid()) << c.what;
        EXPECT_FALSE (isValueTreeStreamSafe (pastLimit.data(), pastLimit.size())) << c.what;
    }
}
} // namespace
