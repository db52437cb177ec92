/*
 * Checks reads of integers, floats and bit fields at given offsets, and the buffer that holds
 * stream bytes until they are decoded. A failed read returns zero or empty text and clears ok(),
 * so a caller can read several fields and test the flag once at the end.
 */
#include "core/ByteReader.h"
#include "core/StreamBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using VANDREL::ByteReader;
using VANDREL::StreamBuffer;

TEST(ByteReader, ReadsBothByteOrders)
{
    const unsigned char b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.u16be(0), 0x0102u);
    EXPECT_EQ(r.u16le(0), 0x0201u);
    EXPECT_EQ(r.u24be(1), 0x020304u);
    EXPECT_EQ(r.u32be(4), 0x05060708u);
    EXPECT_EQ(r.u32le(4), 0x08070605u);
    EXPECT_EQ(r.u64be(0), 0x0102030405060708ull);
    EXPECT_EQ(r.u64le(0), 0x0807060504030201ull);
    EXPECT_TRUE(r.ok());
}

TEST(ByteReader, SignedAndFloatFields)
{
    // -2 as int16 big-endian, 1.5f little-endian, -0.25 big-endian double
    const unsigned char b[] = {0xFF, 0xFE, 0x00, 0x00, 0xC0, 0x3F,
                               0xBF, 0xD0, 0, 0, 0, 0, 0, 0};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.i16be(0), -2);
    EXPECT_FLOAT_EQ(r.f32le(2), 1.5f);
    EXPECT_DOUBLE_EQ(r.f64be(6), -0.25);
    EXPECT_EQ(r.i8(0), -1);
}

TEST(ByteReader, ReadPastEndGivesZeroAndClearsOk)
{
    const unsigned char b[] = {0xAA, 0xBB, 0xCC};
    struct Case { std::size_t off; int width; const char* why; };
    // The third case catches a bounds check written as offset + width <= size: the largest size_t
    // plus 4 wraps to 3, which equals the size.
    const Case cases[] = {
        {2, 2, "field straddles the end"},
        {3, 1, "offset at the end"},
        {static_cast<std::size_t>(-1), 4, "offset wraps"},
    };
    for (const Case& c : cases) {
        // A new reader for each case, so a flag cleared by one cannot satisfy the next.
        ByteReader r(b, sizeof b);
        std::uint64_t v = c.width == 1 ? r.u8(c.off) : c.width == 2 ? r.u16be(c.off) : r.u32le(c.off);
        EXPECT_EQ(v, 0u) << c.why;
        EXPECT_FALSE(r.ok()) << c.why;
    }
    ByteReader r(b, sizeof b);
    // Two of the three bytes exist, but no partial text is returned.
    EXPECT_EQ(r.text(1, 3), "");
    EXPECT_FALSE(r.ok());
    ByteReader empty(nullptr, 10);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(ByteReader, BitFieldsMsbFirst)
{
    const unsigned char b[] = {0xD3, 0x00, 0x13, 0x3E, 0xD7};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.bitsU(0, 8), 0xD3u);
    EXPECT_EQ(r.bitsU(14, 10), 0x13u);   // RTCM 3 frame length field
    // The top twelve bits of 0x3E 0xD7 are 0x3ED, which is 1005.
    EXPECT_EQ(r.bitsU(24, 12), 1005u);   // message number
    EXPECT_EQ(r.bitsS(0, 8), -45);
    EXPECT_EQ(r.bitsU(0, 0), 0u);
    EXPECT_TRUE(r.ok());
    // Bits 33..40 need one bit more than the 40 available.
    EXPECT_EQ(r.bitsU(33, 8), 0u);
    EXPECT_FALSE(r.ok());
}

TEST(StreamBuffer, KeepsWholeChunkThenBoundsTail)
{
    StreamBuffer buf(8);
    std::vector<unsigned char> chunk(20);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<unsigned char>(i);
    buf.append(chunk.data(), chunk.size());
    ASSERT_EQ(buf.size(), 20u) << "a chunk larger than the limit is kept whole until decoded";
    buf.consume(5);
    EXPECT_EQ(buf.data()[0], 5);
    // Of the 15 bytes left, the last 8 stay, so the first is now 12.
    buf.keepTail();
    ASSERT_EQ(buf.size(), 8u);
    EXPECT_EQ(buf.data()[0], 12);
    buf.consume(100);
    EXPECT_TRUE(buf.empty());
}
