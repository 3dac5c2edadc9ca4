#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tz_test
{
/** Builds bytes in JUCE's binary ValueTree stream format piece by piece, for shapes no ValueTree would write. */
class ValueTreeBytes
{
public:
    /** A zero-terminated name: a node's type or a property's name. */
    ValueTreeBytes& name (const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);
        return *this;
    }

    /** A count as the stream's compressed integer (a length byte, then the value little-endian). */
    ValueTreeBytes& count (std::uint32_t value)
    {
        const auto lengthAt = bytes.size();
        bytes.push_back (0);
        for (; value != 0; value >>= 8)
        {
            bytes.push_back (static_cast<std::uint8_t> (value & 0xff));
            ++bytes[lengthAt];
        }
        return *this;
    }

    /** A property value that holds nothing (one byte). */
    ValueTreeBytes& voidValue() { return count (0); }

    /** A 32-bit integer property value. */
    ValueTreeBytes& intValue (std::int32_t value)
    {
        count (5);
        bytes.push_back (1);
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<std::uint8_t> (static_cast<std::uint32_t> (value) >> (8 * i)));
        return *this;
    }

    /** A double property value. */
    ValueTreeBytes& doubleValue (double value)
    {
        count (9);
        bytes.push_back (4);
        std::uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        for (int i = 0; i < 8; ++i)
            bytes.push_back (static_cast<std::uint8_t> (bits >> (8 * i)));
        return *this;
    }

    /** A boolean property value. */
    ValueTreeBytes& boolValue (bool value)
    {
        count (1);
        bytes.push_back (value ? 2 : 3);
        return *this;
    }

    /** A text property value. */
    ValueTreeBytes& stringValue (const std::string& text)
    {
        count (static_cast<std::uint32_t> (text.size() + 2));
        bytes.push_back (5);
        return name (text);
    }

    /** A node with no properties and no children. */
    ValueTreeBytes& emptyNode (const std::string& type) { return name (type).count (0).count (0); }

    ValueTreeBytes& append (const std::vector<std::uint8_t>& more)
    {
        bytes.insert (bytes.end(), more.begin(), more.end());
        return *this;
    }

    std::size_t size() const noexcept { return bytes.size(); }

    std::vector<std::uint8_t> bytes;
};

/** A short name for each i, each different, and in falling order as i rises: every new one sorts before all the
    names met so far, the most costly order for a sorted pool of names. */
inline std::string fallingName (std::size_t i, std::size_t width = 4)
{
    std::string text (width, 'a');
    auto value = static_cast<std::size_t> (-1) - i;
    for (std::size_t k = width; k-- > 0; value /= 26)
        text[k] = static_cast<char> ('a' + value % 26);
    return text;
}

/** The bounds of a checked reader of value trees, which the shapes below stay within or go past. */
struct ValueTreeBounds
{
    std::size_t values;            // nodes, properties and array elements in one stream
    std::size_t propertiesPerNode; // properties of one node
    std::size_t distinctNames;     // different type and property names in one stream
    std::size_t depth;             // nesting of nodes and arrays below the root
    std::size_t itemBytes = 8;     // the fewest bytes a node, property or array element takes, as written back
};

/** A stream crafted to make a reader of value trees work hard, and what a checked reader must do with it. */
struct CraftedValueTree
{
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool restores; // true: within the bounds, it must restore; false: it must be refused as damaged
};

/** Streams of about `size` bytes under a root of the given type. Those refused go past the bounds in the shapes that
    made the framework's reader or the parameter tree work more than linearly, or at a high cost per byte: many
    properties, names, nodes or array elements. Those that restore hold the most costly structure the bounds allow,
    in nodes, properties and elements of the fewest bytes allowed, with a text property of the root making up the
    size. */
inline std::vector<CraftedValueTree> craftedValueTrees (const std::string& rootType, std::size_t size,
                                                        const ValueTreeBounds& bounds)
{
    std::vector<CraftedValueTree> cases;
    const auto unbounded = static_cast<std::size_t> (-1);

    // The root with up to `count` properties and up to `count` children, as many of each as fit in the size; when
    // `padded`, a first text property "pad" makes up the rest of the size, to the byte.
    const auto add = [&] (const char* what, bool restores, std::size_t numProperties, auto&& property,
                          std::size_t numChildren, auto&& child)
    {
        const auto padded = restores;
        std::vector<ValueTreeBytes> pieces;
        std::size_t total = rootType.size() + 16;
        std::size_t properties = 0, children = 0;
        for (; properties < numProperties; ++properties)
        {
            ValueTreeBytes p;
            property (p, properties);
            if (total + p.size() > size)
                break;
            total += p.size();
            pieces.push_back (std::move (p));
        }
        for (; children < numChildren; ++children)
        {
            ValueTreeBytes c;
            child (c, children);
            if (total + c.size() > size)
                break;
            total += c.size();
            pieces.push_back (std::move (c));
        }

        ValueTreeBytes tree;
        for (auto padding = size > total + 16 ? size - total - 16 : 0;; padding += size - tree.size())
        {
            tree = {};
            tree.name (rootType).count (static_cast<std::uint32_t> (properties + (padded ? 1 : 0)));
            if (padded)
                tree.name ("pad").stringValue (std::string (padding, 'x'));
            for (std::size_t i = 0; i < properties; ++i)
                tree.append (pieces[i].bytes);
            tree.count (static_cast<std::uint32_t> (children));
            for (std::size_t i = properties; i < pieces.size(); ++i)
                tree.append (pieces[i].bytes);
            if (!padded || tree.size() >= size)
                break;
        }
        cases.push_back ({what, std::move (tree.bytes), restores});
    };
    const auto none = [] (ValueTreeBytes&, std::size_t) {};

    // Items of the fewest bytes allowed: a node of a type and two counts, a property of a name and a void value.
    const auto itemType = [&] (std::size_t i) { return fallingName (i, bounds.itemBytes - 3); };
    const auto itemName = [&] (std::size_t i) { return fallingName (i, bounds.itemBytes - 2); };

    const auto shortProperty = [] (ValueTreeBytes& p, std::size_t i) { p.name (fallingName (i)).voidValue(); };
    const auto itemProperty = [&] (ValueTreeBytes& p, std::size_t i) { p.name (itemName (i)).voidValue(); };
    const auto longNamedProperty = [] (ValueTreeBytes& p, std::size_t i)
    { p.name (std::string (200, 'p') + fallingName (i)).voidValue(); };
    const auto shortChild = [] (ValueTreeBytes& c, std::size_t) { c.emptyNode ("x"); };
    const auto itemChild = [&] (ValueTreeBytes& c, std::size_t) { c.emptyNode (itemType (0)); };
    const auto distinctTypeChild = [&] (ValueTreeBytes& c, std::size_t i) { c.emptyNode (itemType (i)); };
    const auto distinctlyNamedPropertyChild = [] (ValueTreeBytes& c, std::size_t i)
    { c.name ("PARAM").count (1).name (fallingName (i)).voidValue().count (0); };
    const auto parameterChild = [] (ValueTreeBytes& c, std::size_t i)
    {
        c.name ("PARAM")
            .count (2)
            .name ("id")
            .stringValue ("smoothing")
            .name ("value")
            .intValue (static_cast<std::int32_t> (1 + i % 100));
        c.count (0);
    };
    const auto unknownParameterChild = [] (ValueTreeBytes& c, std::size_t i)
    { c.name ("PARAM").count (2).name ("id").stringValue (fallingName (i)).name ("value").intValue (1).count (0); };
    const auto fullChild = [&] (ValueTreeBytes& c, std::size_t)
    {
        c.name ("PARAM").count (static_cast<std::uint32_t> (bounds.propertiesPerNode));
        for (std::size_t k = 0; k < bounds.propertiesPerNode; ++k)
            itemProperty (c, k);
        c.count (0);
    };
    // The framework reserves room for several properties at a node's first.
    const auto onePropertyChild = [&] (ValueTreeBytes& c, std::size_t)
    {
        c.name (itemType (0)).count (1);
        itemProperty (c, 0);
        c.count (0);
    };

    // Past the bounds. Each new property name is looked up among all the names of its node before it.
    add ("one node with many distinct short property names", false, unbounded, shortProperty, 0, none);
    add ("one node with many properties named alike (a long shared prefix)", false, unbounded, longNamedProperty, 0,
         none);
    // Every type and property name joins the framework's one sorted pool of names, each new one moving those after
    // it: names that differ from node to node fill it without any one node holding many.
    add ("many children of distinct types", false, 0, none, unbounded, distinctTypeChild);
    add ("many children with one property each, all named differently", false, 0, none, unbounded,
         distinctlyNamedPropertyChild);
    // Every node and property read costs allocations, and every node is visited again for each level above it
    // when the tree is released.
    add ("many unknown children of one type", false, 0, none, unbounded, shortChild);
    add ("many parameter children with one id", false, 0, none, unbounded, parameterChild);
    add ("many parameter children with distinct unknown ids", false, 0, none, unbounded, unknownParameterChild);
    add ("many children with the most properties allowed", false, 0, none, unbounded, fullChild);

    // Within the bounds.
    add ("one node with the most properties allowed", true, bounds.propertiesPerNode - 1, itemProperty, 0, none);
    add ("the most values allowed, in nodes with the most properties allowed", true, 0, none,
         bounds.values / (bounds.propertiesPerNode + 1) - 1, fullChild);
    add ("the most distinct names allowed, as types of children", true, 0, none, bounds.distinctNames - 2,
         distinctTypeChild);
    add ("the most values allowed, as children", true, 0, none, bounds.values - 2, itemChild);
    add ("the most values allowed, as parameter children with one id", true, 0, none, bounds.values / 3 - 1,
         parameterChild);

    // The deepest nesting of nodes, then as many children at the bottom as the bounds allow (each node is visited
    // again for every level above it when the tree is released); and arrays nested as deep, each as wide.
    const auto nested = [&] (const char* what, std::size_t values, bool restores)
    {
        const auto depth = bounds.depth;
        ValueTreeBytes inner;
        for (std::size_t level = 1; level + 1 < depth; ++level)
            inner.name (itemType (0)).count (0).count (1);
        const auto leaves =
            std::min (values - depth - 2, (size - inner.size() - rootType.size() - 64) / bounds.itemBytes);
        inner.name (itemType (0)).count (0).count (static_cast<std::uint32_t> (leaves));
        for (std::size_t i = 0; i < leaves; ++i)
            itemChild (inner, i);
        add (what, restores, 0, none, 1, [&] (ValueTreeBytes& c, std::size_t) { c.append (inner.bytes); });
    };
    nested ("the deepest nesting, with many children at the bottom", unbounded, false);
    nested ("the deepest nesting, with the most values allowed", bounds.values, true);

    const auto arrays = [&] (const char* what, std::size_t values, const std::vector<std::uint8_t>& element,
                             std::size_t depth, bool restores)
    {
        const auto budget = std::min (values - 3, (size - rootType.size() - 64 - 8 * depth) / element.size());
        const auto perLevel = budget / depth - 1;
        ValueTreeBytes value;
        for (std::size_t level = 0; level < depth; ++level)
        {
            value.count (1);
            value.bytes.push_back (7);
            value.count (static_cast<std::uint32_t> (perLevel + (level + 1 < depth ? 1 : 0)));
            for (std::size_t i = 0; i < perLevel; ++i)
                value.append (element);
        }
        add (
            what, restores, 1, [&] (ValueTreeBytes& p, std::size_t) { p.name ("a").append (value.bytes); }, 0, none);
    };
    // Binary data of the fewest bytes allowed: its size, its marker and the data, held in a block of its own.
    std::vector<std::uint8_t> binary{1, static_cast<std::uint8_t> (bounds.itemBytes - 2), 8};
    binary.resize (bounds.itemBytes, 'b');
    const std::vector<std::uint8_t> emptyArray{1, 1, 7, 0}, letter{1, 3, 5, 'x', 0}, nothing{0};
    arrays ("an array of many empty arrays", unbounded, emptyArray, 1, false);
    arrays ("an array of many one-letter strings", unbounded, letter, 1, false);
    arrays ("an array of many void values", unbounded, nothing, 1, false);
    arrays ("arrays nested as deep as allowed, each wide", unbounded, nothing, bounds.depth - 1, false);
    arrays ("the most values allowed, as short binary values", bounds.values, binary, 1, true);
    arrays ("the most values allowed, as arrays nested as deep as allowed", bounds.values, binary, bounds.depth - 1,
            true);

    // Child lists declared longer than they are: the framework reserves room for every declared child before it
    // reads one, and a list may end at once with an empty type. Leaves that each declare as many children as values
    // are left, and trailing bytes that back every count; within the bounds, one list declared as long as the values
    // allow.
    const auto declared = [&] (const char* what, std::size_t leaves, auto&& declaredBy, bool restores)
    {
        ValueTreeBytes tree;
        tree.name (rootType).count (0).count (static_cast<std::uint32_t> (leaves));
        for (std::size_t i = 0; i < leaves; ++i)
            tree.name ("x").count (0).count (static_cast<std::uint32_t> (declaredBy (i))).name ("");
        tree.bytes.resize (std::max (tree.size(), size), 0);
        cases.push_back ({what, std::move (tree.bytes), restores});
    };
    declared (
        "leaves that each declare as many children as values are left, and hold none",
        std::min (bounds.values - 2, size > 4 * bounds.values ? (size - 4 * bounds.values) / 7 : 1),
        [&] (std::size_t i) { return bounds.values - 2 - i; }, false);
    declared (
        "one child list declared as long as the values and the bytes allow, and empty", 1,
        [&] (std::size_t) { return std::min (bounds.values - 2, (size - rootType.size() - 16) / 4); }, true);

    // One long name, read and pooled once.
    {
        ValueTreeBytes tree;
        tree.name (rootType).count (1).name (std::string (size - rootType.size() - 8, 'n')).voidValue().count (0);
        cases.push_back ({"one property name as long as the stream", std::move (tree.bytes), true});
    }

    add ("the most nodes allowed, each with one property", true, 0, none, (bounds.values - 2) / 2, onePropertyChild);
    // One level deeper than allowed, and trailing bytes that make up the size.
    {
        ValueTreeBytes tree;
        tree.name (rootType).count (0).count (1);
        for (std::size_t level = 1; level <= bounds.depth; ++level)
            tree.name ("n").count (0).count (1);
        tree.emptyNode ("n");
        tree.bytes.resize (std::max (tree.size(), size), 0);
        cases.push_back ({"nodes nested one level deeper than allowed", std::move (tree.bytes), false});
    }

    return cases;
}
} // namespace tz_test
