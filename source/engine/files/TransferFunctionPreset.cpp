/*
 * Converts transfer-function tables to and from JUCE ValueTree presets. Encoding nests a metadata
 * child and a transferFunction child, whose baseLayer holds the table as little-endian 32-bit
 * floats in a zlib stream, and writes the tree in binary form. Decoding checks the tree type and
 * format version, picks the float or double payload, inflates or copies it under
 * maxTransferFunctionPayloadSize, widens it with makeDoubleVector, and resamples it with
 * resampleTo16384 when its length is not presetTableSize. decodeTransferFunctionFile applies the
 * file-size limit before the tree is read, and every failure comes back as a result whose error
 * names the problem.
 */
#include "engine/files/TransferFunctionPreset.h"
#include "engine/files/SafeValueTreeReader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
const juce::Identifier presetType{"Preset"};
const juce::Identifier metadataType{"metadata"};
const juce::Identifier transferFunctionType{"transferFunction"};
const juce::Identifier baseLayerType{"baseLayer"};

const juce::Identifier formatVersionProperty{"formatVersion"};
const juce::Identifier nameProperty{"name"};
const juce::Identifier artistProperty{"artist"};
const juce::Identifier tagsProperty{"tags"};
const juce::Identifier descriptionProperty{"description"};
const juce::Identifier tableSizeProperty{"tableSize"};
const juce::Identifier compressionProperty{"compression"};
const juce::Identifier dataF32Property{"dataF32"};
const juce::Identifier dataProperty{"data"};

// Version written by encodeTransferFunctionPreset; decoding also accepts 3 and 4, as
// isSupportedVersion decides.
constexpr int currentFormatVersion = 5;

// Builds a failed result: ok stays false and the table stays empty, so only error is set.
PresetLoadResult loadFailure (const juce::String& error)
{
    PresetLoadResult r;
    r.error = error;
    return r;
}

juce::String payloadTooLargeMessage()
{
    return "Base layer payload exceeds " + juce::String (static_cast<juce::int64> (maxTransferFunctionPayloadSize)) +
           " bytes";
}

// Inflates one complete zlib stream into decoded. A stream that is damaged, ends early or would inflate beyond the
// payload limit is an error; bytes after the end of the stream are ignored.
juce::Result inflateZlib (const juce::MemoryBlock& compressed, juce::MemoryBlock& decoded)
{
    // zlib counts input in a uInt, so a block longer than its maximum cannot be handed over in one
    // call and is refused as too large.
    if (compressed.getSize() > std::numeric_limits<uInt>::max())
        return juce::Result::fail (payloadTooLargeMessage());

    z_stream stream{};
    if (inflateInit (&stream) != Z_OK)
        return juce::Result::fail ("Cannot start zlib decompression");

    // zlib declares next_in as a pointer to non-const bytes; inflate only reads through it.
    stream.next_in = static_cast<Bytef*> (const_cast<void*> (compressed.getData()));
    stream.avail_in = static_cast<uInt> (compressed.getSize());

    constexpr std::size_t chunkSize = 8192;
    unsigned char chunk[chunkSize];
    std::size_t decodedSize = 0;
    auto result = juce::Result::ok();
    {
        // false makes writing start at the beginning of decoded instead of appending. The inner
        // scope ends the stream before inflateEnd and reset, so decoded is trimmed to the bytes
        // written.
        juce::MemoryOutputStream out (decoded, false);

        for (;;)
        {
            stream.next_out = chunk;
            stream.avail_out = static_cast<uInt> (chunkSize);
            const auto status = inflate (&stream, Z_NO_FLUSH);
            const auto produced = chunkSize - stream.avail_out;

            // The test subtracts instead of adding so it cannot wrap, because decodedSize never
            // exceeds the limit. With 100 bytes of room left, a full 8192-byte chunk fails the
            // whole decode.
            if (produced > maxTransferFunctionPayloadSize - decodedSize)
            {
                result = juce::Result::fail (payloadTooLargeMessage());
                break;
            }
            out.write (chunk, produced);
            decodedSize += produced;

            if (status == Z_STREAM_END)
                break;

            // All input used up and room left for output: the stream stops before its end.
            if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && produced < chunkSize))
            {
                result = juce::Result::fail ("Truncated zlib stream in base layer");
                break;
            }

            // Any other status, such as a data, dictionary or memory error, counts as a damaged
            // stream; zlib's own message is appended when it gives one.
            if (status != Z_OK)
            {
                result = juce::Result::fail (
                    "Damaged zlib stream in base layer" +
                    (stream.msg != nullptr ? juce::String (": ") + juce::String (stream.msg) : juce::String()));
                break;
            }
        }
    }

    // Runs on every path once inflateInit has succeeded, releasing zlib's state.
    inflateEnd (&stream);
    if (result.failed())
        decoded.reset();
    return result;
}

bool isSupportedVersion (int version)
{
    return version == 3 || version == 4 || version == 5;
}

// Decimal text as an integer the way the framework reads it (as atoi does: ASCII white space, an optional sign, the
// digits up to the first other character), without its wrap-around: a value beyond the int range reads as 0.
int parseVersionText (const juce::String& text)
{
    auto p = text.toRawUTF8();
    // Skips the space character and the control characters tab through carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // Digits accumulate in 64 bits and are checked after each one, so the value before a step is
    // at most INT_MAX and the next product cannot overflow. For example, "  +42x" gives 42,
    // "99999999999" gives 0, and text without digits gives 0.
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > std::numeric_limits<int>::max())
            return 0;
    }
    return static_cast<int> (negative ? -value : value);
}

// "formatVersion" as an integer, 0 when absent or not representable as an int.
int readFormatVersion (const juce::ValueTree& tree)
{
    if (!tree.hasProperty (formatVersionProperty))
        return 0;

    const auto& v = tree.getProperty (formatVersionProperty);
    // A bool reads as 0 or 1.
    if (v.isInt() || v.isBool())
        return static_cast<int> (v);
    if (v.isInt64())
    {
        const auto n = static_cast<juce::int64> (v);
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int> (n) : 0;
    }
    if (v.isDouble())
    {
        const auto d = static_cast<double> (v);
        // The open bounds keep truncation toward zero inside the int range. For example,
        // 2147483647.9 reads as 2147483647, while NaN fails both tests and reads as 0.
        return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int> (d) : 0;
    }
    if (v.isString())
        return parseVersionText (v.toString());
    return 0;
}
} // namespace

PresetSaveResult encodeTransferFunctionPreset (const std::vector<double>& table, const juce::String& artistName)
{
    PresetSaveResult result;

    // Only a table of exactly presetTableSize values is written; nothing is resampled on save.
    if (table.size() != static_cast<std::size_t> (presetTableSize))
    {
        result.error = "Base layer size mismatch: expected " + juce::String (presetTableSize) + ", got " +
                       juce::String (static_cast<juce::int64> (table.size()));
        return result;
    }

    juce::ValueTree preset (presetType);
    preset.setProperty (formatVersionProperty, currentFormatVersion, nullptr);

    juce::ValueTree metadata (metadataType);
    // name, tags and description are written as empty strings.
    metadata.setProperty (nameProperty, juce::String(), nullptr);
    metadata.setProperty (artistProperty, artistName, nullptr);
    metadata.setProperty (tagsProperty, juce::String(), nullptr);
    metadata.setProperty (descriptionProperty, juce::String(), nullptr);

    juce::ValueTree transferFunction (transferFunctionType);
    transferFunction.setProperty (tableSizeProperty, presetTableSize, nullptr);

    juce::MemoryBlock floats;
    {
        // Each value narrows to a 32-bit float written in little-endian order, which makes 65536
        // bytes for the full table.
        juce::MemoryOutputStream floatStream (floats, false);
        for (const auto value : table)
            floatStream.writeFloat (static_cast<float> (value));
    }

    juce::MemoryBlock payload;
    {
        juce::MemoryOutputStream payloadStream (payload, false);
        // Uses level 9 compression. The scope destroys the compressor and then payloadStream
        // before payload is stored.
        juce::GZIPCompressorOutputStream zlibStream (payloadStream, 9);
        zlibStream.write (floats.getData(), floats.getSize());
        zlibStream.flush();
    }

    juce::ValueTree baseLayer (baseLayerType);
    baseLayer.setProperty (compressionProperty, "zlib", nullptr);
    // The compressed bytes are stored as a binary var under dataF32, with compression "zlib",
    // which is the pair the decoder reads as float data.
    baseLayer.setProperty (dataF32Property, payload, nullptr);

    preset.appendChild (metadata, nullptr);
    transferFunction.appendChild (baseLayer, nullptr);
    preset.appendChild (transferFunction, nullptr);

    {
        // The tree is serialised into result.data from its start.
        juce::MemoryOutputStream out (result.data, false);
        preset.writeToStream (out);
    }
    result.ok = true;
    return result;
}

PresetLoadResult decodeTransferFunctionPreset (const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return loadFailure ("Invalid ValueTree");

    if (!tree.hasType (presetType))
        return loadFailure ("ValueTree is not a Preset type");

    // An absent or unreadable formatVersion reads as 0 and is reported as unsupported.
    const int version = readFormatVersion (tree);
    if (!isSupportedVersion (version))
        return loadFailure ("Unsupported format version: " + juce::String (version) + " (expected 3, 4, or 5)");

    const auto transferFunction = tree.getChildWithName (transferFunctionType);
    if (!transferFunction.isValid())
        return loadFailure ("Missing transferFunction element");

    const auto baseLayer = transferFunction.getChildWithName (baseLayerType);
    if (!baseLayer.isValid() || !(baseLayer.hasProperty (dataF32Property) || baseLayer.hasProperty (dataProperty)))
        return loadFailure ("Missing or invalid baseLayer element");

    // When both payload properties exist, dataF32 (32-bit floats) wins over data (64-bit doubles).
    const bool isFloat32 = baseLayer.hasProperty (dataF32Property);
    const auto& payloadValue = baseLayer.getProperty (isFloat32 ? dataF32Property : dataProperty);
    // A missing compression property means the payload is uncompressed.
    const auto compression = baseLayer.hasProperty (compressionProperty)
                                 ? baseLayer.getProperty (compressionProperty).toString()
                                 : juce::String ("none");

    // Null when the payload property is not binary, for example when it is a string.
    const auto* payload = payloadValue.getBinaryData();
    if (payload == nullptr)
        return loadFailure ("Failed to extract binary data from baseLayer");

    juce::MemoryBlock decoded;
    if (compression == "zlib")
    {
        const auto inflated = inflateZlib (*payload, decoded);
        if (inflated.failed())
            return loadFailure (inflated.getErrorMessage());
    }
    else if (compression == "none")
    {
        // An uncompressed payload is held to the same limit as an inflated one.
        if (payload->getSize() > maxTransferFunctionPayloadSize)
            return loadFailure (payloadTooLargeMessage());
        decoded.replaceAll (payload->getData(), payload->getSize());
    }
    else
    {
        return loadFailure ("Unsupported compression type: " + compression);
    }

    // Bytes that do not fill a whole element are dropped, so 65538 float bytes give 16384 values.
    // The payload limit keeps count within the int range.
    const auto count = static_cast<int> (decoded.getSize() / (isFloat32 ? sizeof (float) : sizeof (double)));
    if (count == 0)
        return loadFailure ("Empty base layer payload");

    auto values = makeDoubleVector (decoded.getData(), count, isFloat32);

    PresetLoadResult result;
    // A table of any other length, such as 4096 values, is stretched by linear resampling.
    result.table = count == presetTableSize ? std::move (values) : resampleTo16384 (values);
    result.ok = true;
    return result;
}

PresetLoadResult decodeTransferFunctionFile (const void* data, std::size_t size)
{
    // The size test comes before any parsing of the bytes.
    if (size > maxTransferFunctionFileSize)
        return loadFailure ("File too large: " + juce::String (static_cast<juce::int64> (size)) + " bytes (limit " +
                            juce::String (static_cast<juce::int64> (maxTransferFunctionFileSize)) + ")");

    return decodeTransferFunctionPreset (readValueTreeSafely (data, size));
}

std::vector<double> makeDoubleVector (const void* data, int count, bool isFloat32)
{
    std::vector<double> values;
    // Null data or a count of zero or less gives an empty vector. Otherwise data must hold count
    // elements of the chosen width.
    if (data == nullptr || count <= 0)
        return values;

    values.resize (static_cast<std::size_t> (count));
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (isFloat32)
        {
            // The bytes are assembled in little-endian order whatever the host order, and memcpy
            // then reinterprets the bits as a float.
            const auto bits = juce::ByteOrder::littleEndianInt (bytes + i * sizeof (float));
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            values[i] = static_cast<double> (value);
        }
        else
        {
            const auto bits = juce::ByteOrder::littleEndianInt64 (bytes + i * sizeof (double));
            double value;
            std::memcpy (&value, &bits, sizeof (value));
            values[i] = value;
        }
    }
    return values;
}

std::vector<double> resampleTo16384 (const std::vector<double>& values)
{
    const auto n = values.size();
    // No values gives a table of zeros, and a single value gives a constant table.
    if (n == 0)
        return std::vector<double> (static_cast<std::size_t> (presetTableSize), 0.0);
    if (n == 1)
        return std::vector<double> (static_cast<std::size_t> (presetTableSize), values.front());

    std::vector<double> out (static_cast<std::size_t> (presetTableSize));
    // Output point j samples input position j*(n-1)/16383. With n = 4096, j = 4 gives a ≈ 0.99982,
    // so k = 0 and the result is almost values[1].
    const auto step = static_cast<double> (n - 1) / static_cast<double> (presetTableSize - 1);
    for (std::size_t j = 0; j < out.size(); ++j)
    {
        const auto a = step * static_cast<double> (j);
        const auto k = static_cast<std::size_t> (a);
        const auto f = a - static_cast<double> (k);
        // The min keeps k+1 in range when j = 16383 lands on the last input index.
        out[j] = (1.0 - f) * values[k] + f * values[std::min (k + 1, n - 1)];
    }
    return out;
}
