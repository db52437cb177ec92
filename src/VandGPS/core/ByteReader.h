// The one bounds-checked reader of raw protocol bytes. Every decoder reads its
// fields through it: fixed-width integers and IEEE floats in either byte
// order, and MSB-first bit fields (bit 0 is the most significant bit of the
// first byte). A read that would fall outside the data returns 0 and clears
// ok(), so a short or malformed frame can never be read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VANDREL {

class ByteReader {
public:
    ByteReader(const unsigned char* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

    std::size_t size() const { return size_; }
    const unsigned char* data() const { return data_; }

    // True when `count` bytes from `offset` lie inside the data (overflow-safe).
    bool has(std::size_t offset, std::size_t count) const { return offset <= size_ && count <= size_ - offset; }
    // True when `len` bits from bit `pos` lie inside the data.
    bool hasBits(std::size_t pos, std::size_t len) const
    {
        return pos <= size_ * 8 && len <= size_ * 8 - pos;
    }

    // False once any read fell outside the data.
    bool ok() const { return ok_; }

    std::uint8_t u8(std::size_t off);
    std::int8_t i8(std::size_t off) { return static_cast<std::int8_t>(u8(off)); }

    std::uint16_t u16be(std::size_t off) { return static_cast<std::uint16_t>(uint(off, 2, true)); }
    std::uint16_t u16le(std::size_t off) { return static_cast<std::uint16_t>(uint(off, 2, false)); }
    std::int16_t i16be(std::size_t off) { return static_cast<std::int16_t>(u16be(off)); }
    std::int16_t i16le(std::size_t off) { return static_cast<std::int16_t>(u16le(off)); }

    std::uint32_t u24be(std::size_t off) { return static_cast<std::uint32_t>(uint(off, 3, true)); }

    std::uint32_t u32be(std::size_t off) { return static_cast<std::uint32_t>(uint(off, 4, true)); }
    std::uint32_t u32le(std::size_t off) { return static_cast<std::uint32_t>(uint(off, 4, false)); }
    std::int32_t i32be(std::size_t off) { return static_cast<std::int32_t>(u32be(off)); }
    std::int32_t i32le(std::size_t off) { return static_cast<std::int32_t>(u32le(off)); }

    std::uint64_t u64be(std::size_t off) { return uint(off, 8, true); }
    std::uint64_t u64le(std::size_t off) { return uint(off, 8, false); }
    std::int64_t i64be(std::size_t off) { return static_cast<std::int64_t>(u64be(off)); }
    std::int64_t i64le(std::size_t off) { return static_cast<std::int64_t>(u64le(off)); }

    float f32be(std::size_t off);
    float f32le(std::size_t off);
    double f64be(std::size_t off);
    double f64le(std::size_t off);

    // `count` raw bytes as a string (zero bytes kept); "" when outside.
    std::string text(std::size_t off, std::size_t count);

    // MSB-first bit fields, `len` from 0 to 64 (0 gives 0). Signed reads are
    // two's complement over `len` bits.
    std::uint64_t bitsU(std::size_t pos, int len);
    std::int64_t bitsS(std::size_t pos, int len);

private:
    std::uint64_t uint(std::size_t off, std::size_t count, bool bigEndian);

    const unsigned char* data_;
    std::size_t size_;
    bool ok_ = true;
};

} // namespace VANDREL
