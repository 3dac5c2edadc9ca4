/*
 * Tests the transfer-function preset format: encoding a 16384-value table into a binary juce
 * ValueTree whose base layer holds zlib-compressed little-endian floats, decoding it from raw
 * bytes or from a tree, and the resampling and byte-conversion helpers. Byte-building helpers
 * rebuild the expected file field by field, so the writer's output is pinned exactly. Further
 * helpers compress and inflate with zlib and assemble trees with chosen properties to drive the
 * decoder through each of its error messages. The decode tests cover older versions, older payload
 * layouts, size limits and hostile length fields.
 */
#include "engine/files/SafeValueTreeReader.h"
#include "engine/files/TransferFunctionPreset.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Values run evenly from -1 at index 0 to exactly 1.0 at index 16383, because 2.0 * 16383 / 16383
// is exactly 2; a later test relies on that last value being exact.
std::vector<double> identityTable()
{
    std::vector<double> t (16384);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = -1.0 + 2.0 * static_cast<double> (i) / 16383.0;
    return t;
}

Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

void append (Bytes& out, std::initializer_list<int> bytes)
{
    for (auto b : bytes)
        out.push_back (static_cast<std::uint8_t> (b));
}

// Names and string values in the tree format end with a zero byte, so the terminator is written
// after the text.
void appendText (Bytes& out, const std::string& text)
{
    out.insert (out.end(), text.begin(), text.end());
    out.push_back (0);
}

// Writes a byte count and then the value's bytes, least significant first: 300 gives 2, 0x2c,
// 0x01, and 0 gives a lone 0 with no digits.
void appendCompressedInt (Bytes& out, std::uint32_t value)
{
    Bytes digits;
    for (; value != 0; value >>= 8)
        digits.push_back (static_cast<std::uint8_t> (value & 0xff));
    out.push_back (static_cast<std::uint8_t> (digits.size()));
    out.insert (out.end(), digits.begin(), digits.end());
}

// The whole file, field by field, for the given artist bytes and zlib payload.
Bytes expectedFile (const std::string& artist, const Bytes& payload)
{
    // The layout is the type name, a property count, each property as name, length, type byte and
    // value, then a child count and the children; the {0} entries are the child counts of metadata
    // and of baseLayer.
    Bytes f;
    appendText (f, "Preset");
    append (f, {1, 1});
    appendText (f, "formatVersion");
    append (f, {1, 5, 1, 5, 0, 0, 0});
    append (f, {1, 2});
    appendText (f, "metadata");
    append (f, {1, 4});
    appendText (f, "name");
    append (f, {1, 2, 5, 0});
    appendText (f, "artist");
    // The length covers the type byte and the zero terminator as well as the text, so "Abc" gives
    // 5 and an empty artist gives 2, the same as the empty "name" field above.
    appendCompressedInt (f, static_cast<std::uint32_t> (artist.size()) + 2);
    f.push_back (5);
    appendText (f, artist);
    appendText (f, "tags");
    append (f, {1, 2, 5, 0});
    appendText (f, "description");
    append (f, {1, 2, 5, 0});
    append (f, {0});
    appendText (f, "transferFunction");
    append (f, {1, 1});
    appendText (f, "tableSize");
    append (f, {1, 5, 1, 0, 0x40, 0, 0});
    append (f, {1, 1});
    appendText (f, "baseLayer");
    append (f, {1, 2});
    appendText (f, "compression");
    append (f, {1, 6, 5, 0x7a, 0x6c, 0x69, 0x62, 0});
    appendText (f, "dataF32");
    // Here the length is the payload plus one type byte; binary data carries no terminator.
    appendCompressedInt (f, static_cast<std::uint32_t> (payload.size()) + 1);
    f.push_back (8);
    f.insert (f.end(), payload.begin(), payload.end());
    append (f, {0});
    return f;
}

Bytes inflateAll (const Bytes& compressed)
{
    // uncompress needs a preset capacity; 1 MiB is far above the 65536 bytes a valid table
    // inflates to, and a larger result would make uncompress fail the EXPECT.
    Bytes out (1 << 20);
    uLongf size = static_cast<uLongf> (out.size());
    EXPECT_EQ (uncompress (out.data(), &size, compressed.data(), static_cast<uLong> (compressed.size())), Z_OK);
    out.resize (size);
    return out;
}

juce::MemoryBlock zlibCompress (const void* data, size_t size)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        juce::GZIPCompressorOutputStream z (out, 9);
        z.write (data, size);
    }
    return block;
}

juce::MemoryBlock floatBytes (const std::vector<double>& values)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Each value becomes a little-endian 4-byte float, so a full table is 65536 bytes.
    for (auto v : values)
        out.writeFloat (static_cast<float> (v));
    out.flush();
    return block;
}

juce::MemoryBlock doubleBytes (const std::vector<double>& values)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    for (auto v : values)
        out.writeDouble (v);
    out.flush();
    return block;
}

// A "Preset" tree holding one base layer; a property is left out when its value is void.
juce::ValueTree makePreset (const juce::var& version, const juce::var& compression, const juce::var& dataF32,
                            const juce::var& data = {})
{
    // Because void arguments are skipped, a case can leave out formatVersion, compression or
    // either payload entirely.
    juce::ValueTree preset ("Preset");
    if (!version.isVoid())
        preset.setProperty ("formatVersion", version, nullptr);
    juce::ValueTree transferFunction ("transferFunction");
    juce::ValueTree baseLayer ("baseLayer");
    if (!compression.isVoid())
        baseLayer.setProperty ("compression", compression, nullptr);
    if (!dataF32.isVoid())
        baseLayer.setProperty ("dataF32", dataF32, nullptr);
    if (!data.isVoid())
        baseLayer.setProperty ("data", data, nullptr);
    transferFunction.appendChild (baseLayer, nullptr);
    preset.appendChild (transferFunction, nullptr);
    return preset;
}

TEST (TransferFunctionFile, WritesTheFileByteForByte)
{
    const struct
    {
        juce::String artist;
        std::string artistBytes;
    } cases[] = {
        {{}, ""}, {"Abc", "Abc"}, {juce::String::fromUTF8 ("Zo\xc3\xab \xe6\x97\xa5"), "Zo\xc3\xab \xe6\x97\xa5"}};

    const auto table = identityTable();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.artistBytes);
        const auto r = encodeTransferFunctionPreset (table, c.artist);
        ASSERT_TRUE (r.ok);
        EXPECT_TRUE (r.error.isEmpty());
        const auto file = toBytes (r.data);

        // The payload sits between the "dataF32" header and the final zero; everything around it is fixed.
        const auto sizeFieldAt = expectedFile (c.artistBytes, {}).size() - 4;
        ASSERT_GT (file.size(), sizeFieldAt + 8);
        // Skips the count byte, the length digits it announces and the type byte; a payload of a
        // few hundred bytes has two length digits, so it starts four bytes after sizeFieldAt.
        const auto payloadStart = sizeFieldAt + 1 + file[sizeFieldAt] + 1;
        const Bytes payload (file.begin() + static_cast<long> (payloadStart), file.end() - 1);
        // Comparing the whole file also checks the length field and the trailing zero around the
        // extracted payload.
        EXPECT_EQ (file, expectedFile (c.artistBytes, payload));

        // The payload must open with the zlib header bytes the test expects before it is inflated.
        ASSERT_GE (payload.size(), 2u);
        EXPECT_EQ (payload[0], 0x78);
        EXPECT_EQ (payload[1], 0xda);
        const auto raw = inflateAll (payload);
        ASSERT_EQ (raw.size(), 65536u);
        for (size_t i = 0; i < table.size(); ++i)
        {
            const auto expected = static_cast<float> (table[i]);
            std::uint32_t bits;
            std::memcpy (&bits, &expected, 4);
            // Rebuilds each little-endian word and compares bit patterns, so the stored floats
            // must match the narrowed table exactly, not just approximately.
            const auto got =
                static_cast<std::uint32_t> (raw[4 * i]) | static_cast<std::uint32_t> (raw[4 * i + 1]) << 8 |
                static_cast<std::uint32_t> (raw[4 * i + 2]) << 16 | static_cast<std::uint32_t> (raw[4 * i + 3]) << 24;
            ASSERT_EQ (got, bits) << "value " << i;
        }
    }

    const auto first = toBytes (encodeTransferFunctionPreset (table, {}).data);
    // Pins the opening bytes literally so that the check does not depend on the expectedFile
    // helper.
    EXPECT_EQ (Bytes (first.begin(), first.begin() + 9), (Bytes{0x50, 0x72, 0x65, 0x73, 0x65, 0x74, 0x00, 0x01, 0x01}));
}

TEST (TransferFunctionFile, RefusesATableOfAnotherSize)
{
    // Only a 16384-value table is accepted; a failure carries no data and a message giving both
    // sizes.
    const auto r = encodeTransferFunctionPreset (std::vector<double> (100, 0.0), "x");
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.data.getSize(), 0u);
    EXPECT_EQ (r.error, "Base layer size mismatch: expected 16384, got 100");
}

TEST (TransferFunctionFile, ReadsBackTheWrittenValuesNarrowedToFloat)
{
    std::vector<double> table (16384);
    // The scaled sine values are not exactly representable as floats, so the decoded values must
    // equal the table narrowed to float and widened back.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin (0.001 * static_cast<double> (i)) * 1.2345678901234;
    const auto file = encodeTransferFunctionPreset (table, "Artist");
    ASSERT_TRUE (file.ok);

    const auto r = decodeTransferFunctionFile (file.data.getData(), file.data.getSize());
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_TRUE (r.error.isEmpty());
    ASSERT_EQ (r.table.size(), 16384u);
    for (size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ (r.table[i], static_cast<double> (static_cast<float> (table[i]))) << i;
}

TEST (TransferFunctionFile, AcceptsFormatVersionsThreeToFive)
{
    const auto table = identityTable();
    // Text as the framework reads it: white space and a sign before the digits, anything after them.
    for (const auto& version :
         {juce::var (3), juce::var (4), juce::var (5), juce::var ("4"), juce::var ("+4"), juce::var (" \t5.9x")})
    {
        // 65536 is the byte size of the float table, so the whole table is compressed.
        const auto r = decodeTransferFunctionPreset (
            makePreset (version, "zlib", zlibCompress (floatBytes (table).getData(), 65536)));
        ASSERT_TRUE (r.ok) << version.toString() << ": " << r.error;
        EXPECT_EQ (r.table[100], static_cast<double> (static_cast<float> (table[100])));
    }
}

TEST (TransferFunctionFile, ReportsTheFirstProblemOfABrokenTree)
{
    const auto table = identityTable();
    const auto floats = floatBytes (table);
    const auto zlib = zlibCompress (floats.getData(), floats.getSize());
    // Half of a valid stream is truncated, and XOR-ing bytes 10 to 39 corrupts the compressed data
    // after the stream header.
    juce::MemoryBlock truncated (zlib.getData(), zlib.getSize() / 2);
    juce::MemoryBlock damaged (zlib);
    for (size_t i = 10; i < 40; ++i)
        static_cast<std::uint8_t*> (damaged.getData())[i] ^= 0x5a;
    // 17 MiB of zeros compresses to a small stream but inflates past the 16777216-byte limit.
    const juce::MemoryBlock zeros (17 * 1024 * 1024, true);
    const auto bomb = zlibCompress (zeros.getData(), zeros.getSize());
    // Three bytes make no whole float, which the decoder reports the same way as an empty payload.
    const juce::MemoryBlock threeBytes ("abc", 3);

    juce::ValueTree noBaseLayer ("Preset");
    noBaseLayer.setProperty ("formatVersion", 5, nullptr);
    noBaseLayer.appendChild (juce::ValueTree ("transferFunction"), nullptr);
    juce::ValueTree noTransferFunction ("Preset");
    noTransferFunction.setProperty ("formatVersion", 5, nullptr);
    noTransferFunction.appendChild (juce::ValueTree ("metadata"), nullptr);

    const struct
    {
        const char* what;
        juce::ValueTree tree;
        juce::String error;
        bool prefixOnly;
    } cases[] = {
        {"invalid tree", juce::ValueTree(), "Invalid ValueTree", false},
        {"other type", juce::ValueTree ("Theme"), "ValueTree is not a Preset type", false},
        {"version 6", makePreset (6, "zlib", zlib), "Unsupported format version: 6 (expected 3, 4, or 5)", false},
        {"version 2", makePreset (2, "zlib", zlib), "Unsupported format version: 2 (expected 3, 4, or 5)", false},
        {"no version", makePreset ({}, "zlib", zlib), "Unsupported format version: 0 (expected 3, 4, or 5)", false},
        {"huge version", makePreset (1.0e300, "zlib", zlib), "Unsupported format version: 0 (expected 3, 4, or 5)",
         false},
        {"no transferFunction", noTransferFunction, "Missing transferFunction element", false},
        {"no baseLayer", noBaseLayer, "Missing or invalid baseLayer element", false},
        {"no payload", makePreset (5, "zlib", {}), "Missing or invalid baseLayer element", false},
        {"payload as text", makePreset (5, "zlib", "AAAA"), "Failed to extract binary data from baseLayer", false},
        {"upper-case zlib", makePreset (5, "ZLIB", zlib), "Unsupported compression type: ZLIB", false},
        {"three bytes", makePreset (5, "none", threeBytes), "Empty base layer payload", false},
        {"empty payload", makePreset (5, "none", juce::MemoryBlock()), "Empty base layer payload", false},
        {"truncated zlib", makePreset (5, "zlib", truncated), "Truncated zlib stream in base layer", false},
        {"empty zlib", makePreset (5, "zlib", juce::MemoryBlock()), "Truncated zlib stream in base layer", false},
        {"damaged zlib", makePreset (5, "zlib", damaged), "Damaged zlib stream in base layer", true},
        {"zlib bomb", makePreset (5, "zlib", bomb), "Base layer payload exceeds 16777216 bytes", false},
    };

    for (const auto& c : cases)
    {
        const auto r = decodeTransferFunctionPreset (c.tree);
        EXPECT_FALSE (r.ok) << c.what;
        EXPECT_TRUE (r.table.empty()) << c.what;
        // Only the damaged-stream message is checked by prefix, since the rest of its text is not
        // fixed by this test.
        if (c.prefixOnly)
            EXPECT_TRUE (r.error.startsWith (c.error)) << c.what << ": " << r.error;
        else
            EXPECT_EQ (r.error, c.error) << c.what;
    }
}

TEST (TransferFunctionFile, RefusesOversizedAndHostileBytesBeforeParsing)
{
    // The size limit is checked on the raw bytes before any parsing, with a buffer one byte over
    // the limit.
    const juce::MemoryBlock tooLarge (maxTransferFunctionFileSize + 1, true);
    auto r = decodeTransferFunctionFile (tooLarge.getData(), tooLarge.getSize());
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "File too large: 16777217 bytes (limit 16777216)");

    // A binary value claiming 2 GiB in a file of a few bytes.
    Bytes hostile;
    appendText (hostile, "Preset");
    append (hostile, {1, 1});
    appendText (hostile, "dataF32");
    // Four length digits, least significant first, give 0x7fffffff, followed by a binary type byte
    // and only three data bytes; the decoder reports an invalid tree instead of reading that
    // length.
    append (hostile, {4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2, 3});
    r = decodeTransferFunctionFile (hostile.data(), hostile.size());
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "Invalid ValueTree");
}

TEST (TransferFunctionFile, ReadsFilesOfNewerVersionsButRefusesMoreThanAnyWouldWrite)
{
    const auto file = encodeTransferFunctionPreset (identityTable(), "Artist");
    ASSERT_TRUE (file.ok);
    const auto written = juce::ValueTree::readFromData (file.data.getData(), file.data.getSize());
    ASSERT_TRUE (written.isValid());

    // Adds `count` properties to the metadata and `children` unknown nodes to the root.
    const auto extended = [&written] (int count, int children)
    {
        // Each case works on a copy, so the written tree stays unchanged between cases.
        auto tree = written.createCopy();
        auto metadata = tree.getChildWithName ("metadata");
        for (int i = 0; i < count; ++i)
            metadata.setProperty ("key" + juce::String (i), i, nullptr);
        for (int i = 0; i < children; ++i)
            tree.appendChild (juce::ValueTree ("layer"), nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool loads;
    } cases[] = {
        {"as written", file.data, true},
        {"a newer version's few more properties and nodes", extended (16, 16), true},
        {"a node with thousands of properties", extended (3000, 0), false},
        {"thousands of unknown nodes", extended (0, 5000), false},
    };

    for (const auto& c : cases)
    {
        const auto r = decodeTransferFunctionFile (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (r.ok, c.loads) << c.what << ": " << r.error;
        if (!c.loads)
        {
            EXPECT_EQ (r.error.toStdString(), "Invalid ValueTree") << c.what;
        }
    }
}

TEST (TransferFunctionFile, ReadsOlderLayoutsAndResamples)
{
    std::vector<double> half (8192);
    for (size_t i = 0; i < half.size(); ++i)
        half[i] = std::cos (0.002 * static_cast<double> (i));

    // "data" with doubles and no "compression": uncompressed, stretched to 16384 values.
    auto r = decodeTransferFunctionPreset (makePreset (4, {}, {}, doubleBytes (half)));
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.table, resampleTo16384 (half));
    EXPECT_EQ (r.table.front(), half.front());
    EXPECT_EQ (r.table.back(), half.back());

    // With both payloads "dataF32" wins.
    const auto table = identityTable();
    // The "none" compression payload is taken from dataF32, so index 5000 matches the identity
    // table and not the cosine values.
    r = decodeTransferFunctionPreset (makePreset (5, "none", floatBytes (table), doubleBytes (half)));
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.table[5000], static_cast<double> (static_cast<float> (table[5000])));

    // Trailing bytes that do not make a whole value are ignored.
    auto odd = floatBytes (table);
    odd.append ("xy", 2);
    // 65538 bytes yield 16384 floats, and the last one is the exact 1.0 of the identity table.
    r = decodeTransferFunctionPreset (makePreset (3, "none", odd));
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.table[16383], 1.0);
}

TEST (TransferFunctionFile, ResamplesLinearlyOntoTheFullTable)
{
    // Two points give a straight ramp with value j / 16383 at index j; every 97th index is
    // sampled.
    const auto two = resampleTo16384 ({0.0, 1.0});
    ASSERT_EQ (two.size(), 16384u);
    for (size_t j = 0; j < two.size(); j += 97)
        EXPECT_DOUBLE_EQ (two[j], static_cast<double> (j) / 16383.0) << j;
    EXPECT_EQ (two.back(), 1.0);

    // An empty input gives all zeros, and a single value is repeated across the whole table.
    EXPECT_EQ (resampleTo16384 ({}), std::vector<double> (16384, 0.0));
    EXPECT_EQ (resampleTo16384 ({0.7}), std::vector<double> (16384, 0.7));

    // Three points map index j to position 2j / 16383: index 4000 falls near 0.49 in the first
    // segment, and index 12000 falls near 1.46 in the second, which runs from 4 down to 0.
    const auto three = resampleTo16384 ({2.0, 4.0, 0.0});
    EXPECT_EQ (three.front(), 2.0);
    EXPECT_DOUBLE_EQ (three[4000], 2.0 + 2.0 * (2.0 / 16383.0 * 4000.0));
    EXPECT_DOUBLE_EQ (three[12000], 4.0 - 4.0 * (2.0 / 16383.0 * 12000.0 - 1.0));
    EXPECT_EQ (three.back(), 0.0);
}

TEST (TransferFunctionFile, MakesDoublesFromLittleEndianBytes)
{
    // The bytes are the little-endian encodings of the expected values; the count is in values,
    // and the flag selects 4-byte floats (true) or 8-byte doubles (false).
    const std::uint8_t floats[] = {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0};
    EXPECT_EQ (makeDoubleVector (floats, 2, true), (std::vector<double>{1.0, -2.0}));
    const std::uint8_t doubles[] = {0, 0, 0, 0, 0, 0, 0xf8, 0x3f};
    EXPECT_EQ (makeDoubleVector (doubles, 1, false), (std::vector<double>{1.5}));
}
} // namespace
