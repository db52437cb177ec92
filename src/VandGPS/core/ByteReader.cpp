/*
 * Decodes integers, floats, text and bit fields at offsets the caller gives; there is no cursor,
 * so reads can come in any order. Each range is checked before data_ is touched, and a failure
 * stays recorded in ok_, so a caller can read several fields and test ok() once.
 */
#include "core/ByteReader.h"

#include <bit>
#include <cstring>

namespace VANDREL {

std::uint8_t ByteReader::u8(std::size_t off)
{
    if (!has(off, 1)) {
        ok_ = false;
        return 0;
    }
    return data_[off];
}

std::uint64_t ByteReader::uint(std::size_t off, std::size_t count, bool bigEndian)
{
    if (!has(off, count)) {
        ok_ = false;
        return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Assembling by shifts makes the result independent of the host's byte order: bytes 12 34
        // (hex) give 0x1234 or, little-endian, 0x3412.
        const std::size_t at = bigEndian ? off + i : off + count - 1 - i;
        v = (v << 8) | data_[at];
    }
    return v;
}

float ByteReader::f32be(std::size_t off) { return std::bit_cast<float>(u32be(off)); }
float ByteReader::f32le(std::size_t off) { return std::bit_cast<float>(u32le(off)); }
double ByteReader::f64be(std::size_t off) { return std::bit_cast<double>(u64be(off)); }
double ByteReader::f64le(std::size_t off) { return std::bit_cast<double>(u64le(off)); }

std::string ByteReader::text(std::size_t off, std::size_t count)
{
    if (!has(off, count)) {
        ok_ = false;
        return {};
    }
    return std::string(reinterpret_cast<const char*>(data_ + off), count);
}

std::uint64_t ByteReader::bitsU(std::size_t pos, int len)
{
    if (len <= 0)
        return 0;
    if (len > 64 || !hasBits(pos, static_cast<std::size_t>(len))) {
        ok_ = false;
        return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = pos; i < pos + static_cast<std::size_t>(len); ++i)
        v = (v << 1) | ((data_[i / 8] >> (7 - i % 8)) & 1u);
    return v;
}

std::int64_t ByteReader::bitsS(std::size_t pos, int len)
{
    std::uint64_t u = bitsU(pos, len);
    // A failed read arrives here as 0, so it is not extended; at 64 bits the cast alone gives the
    // sign.
    if (len > 0 && len < 64 && (u >> (len - 1)) & 1u)
        u |= ~std::uint64_t{0} << len;
    return static_cast<std::int64_t>(u);
}

} // namespace VANDREL
