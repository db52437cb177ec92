#include "streams/Trimble.h"

#include "core/ByteReader.h"
#include "core/FrameScan.h"
#include "core/VandConstants.h"

namespace VANDREL {

namespace {

constexpr unsigned char Stx = 0x02;
constexpr unsigned char Etx = 0x03;
constexpr unsigned RawDataType = 0x57;
constexpr std::size_t PositionRecordSize = 82; // through the satellite count

} // namespace

Trimble::Trimble() = default;
Trimble::Trimble(const Trimble&) : Trimble() {}
Trimble::~Trimble() = default;

unsigned char Trimble::catchMesages(char* dataIn, int dlen, int /*parseOrProcess*/)
{
    // Every complete packet is consumed. A start is examined once its
    // length byte is in.
    auto tryPacket = [&](ByteReader& r, std::size_t i, unsigned char& result) -> std::size_t {
        if (r.u8(i) != Stx)
            return 0;
        const std::size_t n = r.u8(i + 3);
        if (!r.has(i, n + 6) || r.u8(i + n + 5) != Etx)
            return 0;
        // checksum: (status + type + length + data) modulo 256
        unsigned sum = 0;
        for (std::size_t k = i + 1; k < i + 4 + n; ++k)
            sum += r.u8(k);
        if ((sum & 0xFFu) != r.u8(i + n + 4))
            return 0;
        dl = static_cast<int>(n);
        if (r.u8(i + 2) == RawDataType) {
            parseRAWDATA(r.data(), static_cast<int>(i));
            result |= 4;
        }
        return n + 6;
    };
    return decodeFrames(dataIn, dlen, 3, "trimble", tryPacket);
}

void Trimble::parseRAWDATA(const unsigned char* data, int beg)
{
    if (!data || beg < 0 || dl < 0)
        return;
    ByteReader rec(data + beg + 4, static_cast<std::size_t>(dl));
    // Only a complete position record (record type 1) is taken.
    if (rec.u8(0) != 1 || !rec.has(0, PositionRecordSize))
        return;
    B = rec.f64be(4) * 180.0; // semicircles
    L = rec.f64be(12) * 180.0;
    H = rec.f64be(20);
    laterr = rec.f64be(52) * RadToDeg;
    lonerr = rec.f64be(60) * RadToDeg;
    hterr = rec.f64be(68);
    qind = rec.u8(80);
    satn = rec.u8(81);
}

} // namespace VANDREL
