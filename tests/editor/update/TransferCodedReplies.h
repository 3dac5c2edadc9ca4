#pragma once

#include <curl/curl.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tz_test
{
/** `text` in the gzip format, as a server sends it under `Transfer-Encoding: gzip`. */
inline std::string gzipOf (const std::string& text)
{
    z_stream stream{};
    deflateInit2 (&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string coded (deflateBound (&stream, static_cast<uLong> (text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (text.data()));
    stream.avail_in = static_cast<uInt> (text.size());
    stream.next_out = reinterpret_cast<Bytef*> (coded.data());
    stream.avail_out = static_cast<uInt> (coded.size());
    deflate (&stream, Z_FINISH);
    coded.resize (stream.total_out);
    deflateEnd (&stream);
    return coded;
}

/** `mebibytes` MiB of one byte in the gzip format, about 1 KiB on the wire per MiB, made in milliseconds: one MiB is
    compressed from a fresh state and ended by a full flush, so copies of it in a row decode to the MiB repeated. */
inline std::string gzipOfRepeatedByte (char byte, int mebibytes)
{
    const std::string mebibyte (1 << 20, byte);

    z_stream stream{};
    deflateInit2 (&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string segment (deflateBound (&stream, static_cast<uLong> (mebibyte.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (mebibyte.data()));
    stream.avail_in = static_cast<uInt> (mebibyte.size());
    stream.next_out = reinterpret_cast<Bytef*> (segment.data());
    stream.avail_out = static_cast<uInt> (segment.size());
    deflate (&stream, Z_FULL_FLUSH);
    segment.resize (stream.total_out);
    deflateEnd (&stream);

    const auto mebibyteCrc =
        crc32 (0, reinterpret_cast<const Bytef*> (mebibyte.data()), static_cast<uInt> (mebibyte.size()));
    auto crc = crc32 (0, nullptr, 0);

    std::string coded ("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    for (int i = 0; i < mebibytes; ++i)
    {
        coded += segment;
        crc = crc32_combine (crc, mebibyteCrc, static_cast<z_off_t> (mebibyte.size()));
    }

    // An empty last block with fixed codes, then the checksum and the length (modulo 2^32) of the decoded text.
    coded += std::string ("\x03\x00", 2);
    const auto size = static_cast<std::uint32_t> (static_cast<std::uint64_t> (mebibytes) << 20);
    for (const auto word : {static_cast<std::uint32_t> (crc), size})
        for (int shift = 0; shift < 32; shift += 8)
            coded += static_cast<char> ((word >> shift) & 0xff);
    return coded;
}

/** `mebibytes` MiB of one byte as a zstd frame of run-length blocks of 128 KiB each: 4 bytes on the wire each. */
inline std::string zstdOfRepeatedByte (char byte, int mebibytes)
{
    // Magic number; no content size, checksum or dictionary; a window of 128 KiB.
    std::string coded ("\x28\xb5\x2f\xfd\x00\x38", 6);
    const auto blocks = mebibytes * 8;
    for (int i = 0; i < blocks; ++i)
    {
        const std::uint32_t header = (131072u << 3) | (1u << 1) | (i + 1 == blocks ? 1u : 0u);
        for (int shift = 0; shift < 24; shift += 8)
            coded += static_cast<char> ((header >> shift) & 0xff);
        coded += byte;
    }
    return coded;
}

/** A transfer coding and a body in it. */
struct TransferCodedBody
{
    const char* coding;
    std::string body;
};

/** `mebibytes` MiB of text in each transfer coding that the system's libcurl decodes (gzip, and zstd where it was
    built with it). */
inline std::vector<TransferCodedBody> transferCodedBombs (int mebibytes)
{
    std::vector<TransferCodedBody> bodies;
    const auto* info = curl_version_info (CURLVERSION_NOW);
    if ((info->features & CURL_VERSION_LIBZ) != 0)
        bodies.push_back ({"gzip", gzipOfRepeatedByte ('x', mebibytes)});
    if ((info->features & CURL_VERSION_ZSTD) != 0)
        bodies.push_back ({"zstd", zstdOfRepeatedByte ('x', mebibytes)});
    return bodies;
}
} // namespace tz_test
