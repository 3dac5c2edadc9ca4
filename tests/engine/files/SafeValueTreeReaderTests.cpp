/*
 * Tests a bounded reader for JUCE ValueTree binary streams against the framework's own reader.
 * Inputs are built either by writing a real tree or by joining raw bytes and zero-terminated text.
 * Each test drives both entry points, isValueTreeStreamSafe and readValueTreeSafely, and expects
 * them to agree. Well-formed trees must read back equivalent to their source. Streams whose
 * lengths, counts, encodings, nesting or size-to-cost ratio break the maxValueTree* limits must be
 * refused with an invalid tree. The last tests tie the reader to the plug-in: every state the
 * processor writes must pass, and the reported tree end must match the framework's stream
 * position.
 */
#include "engine/files/SafeValueTreeReader.h"
#include "engine/files/TransferFunctionPreset.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginAudioProcessor.h"

#include "CraftedValueTrees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Serialises with the framework's own writer, so the bytes are exactly what readFromStream
// expects. It builds inputs and also re-serialises a read tree so it can be compared byte for byte
// with its source.
Bytes writeTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // getData returns void*, so it is cast for the range constructor. getDataSize counts the bytes
    // written, not the buffer's capacity.
    const auto* p = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

// Each int keeps only its low eight bits, so values such as 0xff or 0x81 become single raw bytes.
// This lets cases spell counts and value kinds directly.
Bytes bytes (std::initializer_list<int> values)
{
    Bytes b;
    for (auto v : values)
        b.push_back (static_cast<std::uint8_t> (v));
    return b;
}

// Takes the left side by value, so a chain such as text + bytes + text builds a new vector left to
// right and leaves every operand unchanged.
Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Appends the zero terminator that names and strings carry in the stream. text("") is therefore a
// single zero byte, which is an empty name.
Bytes text (const std::string& s)
{
    Bytes b (s.begin(), s.end());
    b.push_back (0);
    return b;
}

// Covers int, a negative int, int64, bool, double, non-ASCII text, a non-ASCII property name,
// binary with an embedded zero, an array nested in an array, and two levels of children.
TEST (SafeValueTreeReader, ReadsEveryValueTypeExactlyAsTheFrameworkDoes)
{
    juce::ValueTree root ("Root");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("negative", -70000, nullptr);
    root.setProperty ("int64", static_cast<juce::int64> (1) << 40, nullptr);
    root.setProperty ("bool", true, nullptr);
    root.setProperty ("double", 2.5, nullptr);
    root.setProperty ("text", juce::String::fromUTF8 ("caf\xc3\xa9"), nullptr);
    // A non-ASCII name and a non-ASCII value must both be accepted and come back unchanged, so
    // names go through the same text handling as string values.
    root.setProperty (juce::String::fromUTF8 ("\xe6\x9d\xb1"),
                      juce::String::fromUTF8 ("\xef\xbf\xbd \xf0\x9f\x8e\xb8 \xf4\x8f\xbf\xbf"), nullptr);
    // The block has a zero in the middle, so the reader must take the binary's stored length and
    // must not stop at the first zero.
    root.setProperty ("binary", juce::MemoryBlock ("\x01\x02\x00\x03", 4), nullptr);
    juce::Array<juce::var> array{1, "two", juce::Array<juce::var>{3.0}};
    root.setProperty ("array", array, nullptr);
    juce::ValueTree child ("Child");
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("Second"), nullptr);

    const auto data = writeTree (root);
    // The checker is asserted first, so a failure shows which entry point disagrees with the
    // framework.
    ASSERT_TRUE (isValueTreeStreamSafe (data.data(), data.size()));
    EXPECT_TRUE (readValueTreeSafely (data.data(), data.size()).isEquivalentTo (root));

    // A tree whose second child has an empty type: the framework stops at that child, and so do we.
    const auto partial = text ("A") + bytes ({0, 1, 2}) + text ("B") + bytes ({0, 0}) + text ("") + bytes ({0, 0, 0});
    const auto read = readValueTreeSafely (partial.data(), partial.size());
    ASSERT_TRUE (read.isValid());
    // Only the first child survives. The read still succeeds rather than being refused, just as
    // readFromStream keeps what it read before the early stop.
    EXPECT_EQ (read.getNumChildren(), 1);
}

// Every case declares more data than follows it, or holds content the reader refuses. Both entry
// points must reject each one.
TEST (SafeValueTreeReader, RefusesLengthsTheDataDoesNotBack)
{
    // Shared prefix: the type name with its terminator. Each case appends its property and child
    // data after it.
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
        // A refusal comes back as an invalid ValueTree, not as an exception, so callers check
        // isValid.
        EXPECT_FALSE (readValueTreeSafely (c.data.data(), c.data.size()).isValid()) << c.what;
    }
}

// Checks that maxValueTreeNestingDepth is an inclusive bound, and that a far deeper stream is
// refused without exhausting the stack.
TEST (SafeValueTreeReader, LimitsNesting)
{
    // Each level is a node named n whose only child is the next level. depth levels therefore wrap
    // a final leaf with no properties and no children.
    const auto nested = [] (int depth)
    {
        Bytes b;
        const auto level = text ("n") + bytes ({0, 1, 1});
        for (int i = 0; i < depth; ++i)
            b.insert (b.end(), level.begin(), level.end());
        return b + text ("leaf") + bytes ({0, 0});
    };

    // Exactly at the limit the tree must still read.
    const auto ok = nested (maxValueTreeNestingDepth);
    EXPECT_TRUE (readValueTreeSafely (ok.data(), ok.size()).isValid());

    // One level more is refused by the checker alone.
    const auto deep = nested (maxValueTreeNestingDepth + 1);
    EXPECT_FALSE (isValueTreeStreamSafe (deep.data(), deep.size()));

    // Deep enough to overflow the stack of a recursive reader that has no limit.
    const auto hostile = nested (200000);
    // The test passes only if this call returns an invalid tree instead of crashing, so the depth
    // check must act while descending.
    EXPECT_FALSE (readValueTreeSafely (hostile.data(), hostile.size()).isValid());
}

// Hands the reader's own limits to the generator, so its crafted cases sit just inside or just
// outside them.
const tz_test::ValueTreeBounds bounds{maxValueTreeValues, maxValueTreeProperties, maxValueTreeDistinctNames,
                                      maxValueTreeNestingDepth, minValueTreeItemBytes};

TEST (SafeValueTreeReader, RefusesStreamsThatWouldCostTheFrameworkMoreThanTheirSize)
{
    // Each crafted case carries c.restores, the expected verdict. The checker and the reader must
    // both match it, so the test covers acceptance as well as refusal.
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
    // Builds a chain of depth single-child nodes ending in a node with count children. Each child
    // is either an empty node or a node holding one void property.
    const auto nodes = [] (int count, int depth, bool withProperty)
    {
        ValueTreeBytes tree;
        for (int level = 0; level < depth; ++level)
            tree.name ("n").count (0).count (1);
        tree.name ("n").count (0).count (static_cast<std::uint32_t> (count));
        for (int i = 0; i < count; ++i)
        {
            if (withProperty)
                tree.name ("x").count (1).name ("p").voidValue().count (0);
            else
                tree.emptyNode ("x");
        }
        return tree.bytes;
    };
    // A node with one property whose value is an array of 4,000 void elements. The framework's
    // array marker is pushed as a raw byte.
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
        {"4,000 nodes of four bytes", nodes (4000, 0, false)},
        {"4,000 nodes below a chain 63 deep", nodes (4000, 63, false)},
        {"a chain of nodes 9 deep", nodes (1, 8, false)},
        {"2,000 nodes of four bytes with a property of three", nodes (2000, 0, true)},
        {"4,000 void array elements", voidElements.bytes},
    };

    // Every case must be refused by both entry points, even though each stream is short.
    for (const auto& c : cases)
    {
        EXPECT_FALSE (isValueTreeStreamSafe (c.data.data(), c.data.size())) << c.what;
        EXPECT_FALSE (readValueTreeSafely (c.data.data(), c.data.size()).isValid()) << c.what;
    }
}

// What the plug-in writes, and what a version with ten or a hundred times its parameters would, restore.
TEST (SafeValueTreeReader, ReadsEveryTreeThePlugInWritesWithRoomForOtherVersions)
{
    // Every parameter is set away from its default, so the saved state carries real values and not
    // just defaults.
    PluginAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.7f);
    juce::MemoryBlock state;
    // These are the exact bytes a host would receive and hand back later, so the reader must
    // accept them.
    processor.getStateInformation (state);
    const auto* stateBytes = static_cast<const std::uint8_t*> (state.getData());

    // The smallest file: a flat table, which compresses best, and no artist.
    const auto file = encodeTransferFunctionPreset (std::vector<double> (presetTableSize, 0.25), {});
    ASSERT_TRUE (file.ok);
    const auto* fileBytes = static_cast<const std::uint8_t*> (file.data.getData());

    // A JUCEPrivateData tree with a Bypass property.
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", true, nullptr);

    // Parameters with ids of a few letters, stored as the parameter tree stores them.
    const auto parameters = [] (int count)
    {
        // Builds a PARAMETERS root with count PARAM children, each with id p0, p1, … and value
        // 0.5. Counts of 90 and 1,000 check that the limits leave room for larger parameter sets.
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
        // Re-writing the read tree must give back the input bytes exactly, so no property, type,
        // order or value was lost or altered.
        EXPECT_EQ (writeTree (read), c.data) << c.what;
    }
}

// A host state holds more after the processor's tree: the reader tells where the tree ends exactly where the
// framework stops reading it, wherever the stream lets it stop early.
TEST (SafeValueTreeReader, TellsWhereTheTreeEndsAsTheFrameworkReadsIt)
{
    using tz_test::ValueTreeBytes;
    // A one-parameter state. The bytes in after stand for data that follows the tree in a host
    // state, and the tree's end must fall before them.
    juce::ValueTree state ("PARAMETERS");
    state.appendChild (juce::ValueTree ("PARAM", {{"id", "scaleX"}, {"value", -5.0}}), nullptr);
    const auto after = Bytes (8, 0) + text ("JUCEPrivateData") + bytes ({1, 1}) + text ("Bypass");

    // The root claims three children, but an empty type follows B, and the framework stops there.
    const auto endsAtEmptyType = ValueTreeBytes().name ("A").count (0).count (3).emptyNode ("B").append ({0});
    ValueTreeBytes endsInGrandchild;
    // Child B claims two children, but its list ends early at an empty type. C is then read as the
    // root's second child.
    endsInGrandchild.name ("A").count (0).count (2).name ("B").count (0).count (2).append ({0}).emptyNode ("C");
    ValueTreeBytes skippedValues;
    // Property u holds four bytes of a kind the framework skips by its size; property v is void.
    skippedValues.name ("A").count (2).name ("u").count (4).append ({9, 1, 2, 3}).name ("v").voidValue().count (0);

    const struct
    {
        const char* what;
        Bytes data;
    } cases[] = {
        {"a tree and part of a private section after it", writeTree (state) + after},
        {"a tree whose child list ends early at an empty type", endsAtEmptyType.bytes + after},
        {"a child list that ends early in a grandchild, the child after it read on", endsInGrandchild.bytes + after},
        {"values of a kind the framework skips by its size, and void", skippedValues.bytes + after},
    };

    for (const auto& c : cases)
    {
        // false keeps the stream from copying the data; the framework's reader then gives the
        // reference position.
        juce::MemoryInputStream stream (c.data.data(), c.data.size(), false);
        const auto framework = juce::ValueTree::readFromStream (stream);
        std::size_t treeBytes = 0;
        // This overload reports in treeBytes the offset at which the tree ended.
        const auto read = readValueTreeSafely (c.data.data(), c.data.size(), treeBytes);
        ASSERT_TRUE (read.isValid()) << c.what;
        EXPECT_TRUE (read.isEquivalentTo (framework)) << c.what;
        EXPECT_EQ (treeBytes, static_cast<std::size_t> (stream.getPosition())) << c.what;
        EXPECT_LT (treeBytes, c.data.size()) << c.what;
    }
}

// What an item takes is counted as the framework writes it back, so that a stream cannot pass with items that only
// look long enough: counts in more bytes than needed, a text cut by a zero, a value the framework reads as void.
TEST (SafeValueTreeReader, CountsEveryItemAsTheFrameworkWritesItBack)
{
    using tz_test::ValueTreeBytes;
    // A root with one more child than the shortfall allows, each written by `child` in at least eight bytes.
    const auto children = [] (auto&& child)
    {
        // The root claims maxValueTreeShortfall + 1 children, one more than the shortfall allows,
        // and each child is written by the given builder.
        ValueTreeBytes tree;
        tree.name ("PARAMETERS").count (0).count (maxValueTreeShortfall + 1);
        for (int i = 0; i < maxValueTreeShortfall + 1; ++i)
            child (tree);
        return tree.bytes;
    };
    // Every count is spelled in two bytes where the framework's writer would use one, so each node
    // is shorter when written back than it looks.
    const auto longCounts = [] (ValueTreeBytes& t) { t.name ("abcd").append ({1, 0, 1, 0}); };
    // The stored text begins with a zero, so the framework reads it as empty text, though the
    // stream spends eight bytes on it.
    const auto cutText = [] (ValueTreeBytes& t)
    { t.name ("PARAM").count (1).name ("a").stringValue (std::string (1, '\0') + "bcdefgh").count (0); };
    // Eight bytes of a kind the framework reads as void. They take nothing when written back, so
    // they cannot cover the shortfall.
    const auto unknownKind = [] (ValueTreeBytes& t)
    { t.name ("PARAM").count (1).name ("a").count (8).append (Bytes (8, 9)).count (0); };

    const struct
    {
        const char* what;
        Bytes data;
    } cases[] = {
        {"nodes of seven bytes with their counts in two bytes each", children (longCounts)},
        {"properties whose text a zero cuts to nothing", children (cutText)},
        {"properties of a kind the framework reads as void", children (unknownKind)},
    };

    // Only the checker is tested here; each stream must fail on the shortfall bound.
    for (const auto& c : cases)
        EXPECT_FALSE (isValueTreeStreamSafe (c.data.data(), c.data.size())) << c.what;
}

// A state the processor takes is saved in a form that reads back, whatever the processor changes in it: it writes a
// number stored as text as a number, and removes the value of a parameter it does not know when that is no number.
TEST (SafeValueTreeReader, TheProcessorsSavedStateOfATreeItTookReadsBack)
{
    using tz_test::ValueTreeBytes;
    // Scale X at -3 as `scaleX` writes it, an unknown parameter whose value `unknown` writes, and as many nodes one
    // byte short of the fewest allowed as the shortfall allows.
    const auto state = [] (auto&& scaleX, auto&& unknown)
    {
        // The root claims maxValueTreeShortfall + 2 children: two PARAM nodes, then
        // maxValueTreeShortfall empty nodes each one byte short. The input sits exactly at the
        // shortfall limit before the processor changes anything.
        ValueTreeBytes tree;
        tree.name ("PARAMETERS").count (0).count (maxValueTreeShortfall + 2);
        tree.name ("PARAM").count (2).name ("id").stringValue ("scaleX").name ("value");
        scaleX (tree);
        tree.count (0).name ("PARAM").count (2).name ("id").stringValue ("future").name ("value");
        unknown (tree);
        tree.count (0);
        for (int i = 0; i < maxValueTreeShortfall; ++i)
            tree.emptyNode ("abcd");
        return tree.bytes;
    };
    const auto number = [] (ValueTreeBytes& t) { t.doubleValue (-3.0); };
    // The same value, -3, stored as long text, which the processor writes back as a shorter
    // number.
    const auto text = [] (ValueTreeBytes& t) { t.stringValue ("-3.00000000000000000000000000000000000000"); };
    const auto noNumber = [] (ValueTreeBytes& t) { t.stringValue ("none at all, and none to come"); };

    // 4,096 zero bytes follow the tree, and the processor must still take the state.
    auto trailing = state (number, number);
    trailing.resize (trailing.size() + 4096, 0);
    const struct
    {
        const char* what;
        Bytes data;
    } cases[] = {
        {"trailing bytes", trailing},
        {"a number stored as long text", state (text, number)},
        {"an unknown parameter whose value is no number", state (number, noNumber)},
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor processor;
        processor.setStateInformation (c.data.data(), static_cast<int> (c.data.size()));
        // scaleX must read -3 in every case, which proves the processor took the tree before it
        // saves it.
        ASSERT_EQ (processor.getRawParameterAsDouble (param_ids::scaleX), -3.0) << c.what;
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // The state the processor saves from that tree must still pass the reader after its
        // rewriting.
        EXPECT_TRUE (readValueTreeSafely (saved.getData(), saved.getSize()).isValid()) << c.what;
    }
}

TEST (SafeValueTreeReader, BoundsPropertiesNamesValuesAndShortfallExactly)
{
    using tz_test::ValueTreeBytes;
    // One node with count properties, named by fallingName and holding int values.
    const auto properties = [] (int count)
    {
        ValueTreeBytes tree;
        tree.name ("Node").count (static_cast<std::uint32_t> (count));
        for (int i = 0; i < count; ++i)
            tree.name (tz_test::fallingName (static_cast<std::size_t> (i))).intValue (i);
        return tree.count (0).bytes;
    };
    // The root's type plus names - 1 children of distinct types gives names distinct names in all.
    const auto childTypes = [] (int names)
    {
        ValueTreeBytes tree;
        tree.name ("Node").count (0).count (static_cast<std::uint32_t> (names - 1));
        for (int i = 1; i < names; ++i)
            tree.emptyNode (tz_test::fallingName (static_cast<std::size_t> (i)));
        return tree.bytes;
    };
    // The root plus values - 1 empty PARAM children gives values values.
    const auto children = [] (int values)
    {
        ValueTreeBytes tree;
        tree.name ("Node").count (0).count (static_cast<std::uint32_t> (values - 1));
        for (int i = 1; i < values; ++i)
            tree.emptyNode ("PARAM");
        return tree.bytes;
    };
    // The root and the array property count as two values, so values - 2 double elements reach
    // values in total.
    const auto arrayElements = [] (int values)
    {
        ValueTreeBytes tree;
        tree.name ("Node").count (1).name ("a").count (1);
        tree.bytes.push_back (7);
        tree.count (static_cast<std::uint32_t> (values - 2));
        for (int i = 2; i < values; ++i)
            tree.doubleValue (i);
        return tree.count (0).bytes;
    };
    // Children of seven bytes, one short each, under a root of eight.
    const auto shortChildren = [] (int shortfall)
    {
        ValueTreeBytes tree;
        tree.name ("Nodes").count (0).count (static_cast<std::uint32_t> (shortfall));
        for (int i = 0; i < shortfall; ++i)
            tree.emptyNode ("abcd");
        return tree.bytes;
    };

    const struct
    {
        const char* what;
        // Captureless lambdas turn into plain function pointers through the unary + below.
        Bytes (*make) (int);
        int limit;
    } cases[] = {
        {"properties of one node", +properties, maxValueTreeProperties},
        {"distinct names", +childTypes, maxValueTreeDistinctNames},
        {"values as nodes", +children, maxValueTreeValues},
        {"values as array elements", +arrayElements, maxValueTreeValues},
        {"bytes short of the fewest an item takes", +shortChildren, maxValueTreeShortfall},
    };

    for (const auto& c : cases)
    {
        const auto atLimit = c.make (c.limit);
        const auto pastLimit = c.make (c.limit + 1);
        // Each bound is inclusive: the stream built at the limit must read, and the one built at
        // the limit plus one must be refused.
        EXPECT_TRUE (readValueTreeSafely (atLimit.data(), atLimit.size()).isValid()) << c.what;
        EXPECT_FALSE (isValueTreeStreamSafe (pastLimit.data(), pastLimit.size())) << c.what;
    }
}
} // namespace
