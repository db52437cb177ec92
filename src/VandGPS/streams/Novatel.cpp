#include "streams/Novatel.h"

#include "core/BitsWork.h"
#include "core/ByteReader.h"
#include "core/FrameScan.h"

namespace VANDREL {

namespace {

// NovAtel OEM binary frame: 3 sync bytes, header length at byte 3, message id
// (16 bits) at byte 4, message length (16 bits) at byte 8, little-endian.
constexpr unsigned char Sync1 = 0xAA, Sync2 = 0x44, Sync3 = 0x12;
constexpr int BestPosId = 42;
constexpr int RtkPosId = 141;
constexpr int RefStationId = 175;
constexpr std::size_t PositionBodySize = 66;   // through the satellites-used byte
constexpr std::size_t RefStationBodySize = 28; // status and ECEF X, Y, Z

} // namespace

Novatel::Novatel() = default;
Novatel::~Novatel() = default;

unsigned char Novatel::catchMesages(char* dataIn, int dlen, int /*parseOrProcess*/)
{
    // Every complete log with a good CRC is decoded. A start is examined
    // once its header length, id and message length are in.
    auto tryLog = [&](ByteReader& r, std::size_t i, unsigned char& result) -> std::size_t {
        if (!(r.u8(i) == Sync1 && r.u8(i + 1) == Sync2 && r.u8(i + 2) == Sync3))
            return 0;
        const std::size_t hl = r.u8(i + 3);
        const std::size_t msgId = r.u16le(i + 4);
        const std::size_t m = r.u16le(i + 8);
        if (!r.has(i, hl + m + 4) || BitsWork::calculateBlockCRC32(i, hl + m, r.data()) != r.u32le(i + hl + m))
            return 0;
        dl = static_cast<int>(m);
        if (msgId == BestPosId || msgId == RtkPosId) {
            if (parsePosition(r.data(), static_cast<int>(i), static_cast<int>(hl)))
                result |= 4;
        } else if (msgId == RefStationId) {
            parseREFSTATION(r.data(), static_cast<int>(i), static_cast<int>(hl));
        }
        return hl + m + 4;
    };
    return decodeFrames(dataIn, dlen, 10, "novatel", tryLog);
}

// BESTPOS and RTKPOS share one body layout (NovAtel OEM logs 42 and 141).
bool Novatel::parsePosition(const unsigned char* data, int beg, int hdr)
{
    if (!data || beg < 0 || hdr < 0 || dl < 0)
        return false;
    ByteReader body(data + beg + hdr, static_cast<std::size_t>(dl));
    if (!body.has(0, PositionBodySize))
        return false; // too short to hold the fields: nothing is taken
    qind = static_cast<int>(body.u32le(4));
    B = body.f64le(8);
    L = body.f64le(16);
    Elevation = body.f64le(24);
    N = body.f32le(32);
    H = Elevation + N;
    laterr = body.f32le(40);
    lonerr = body.f32le(44);
    hterr = body.f32le(48);
    satn = body.u8(65);
    return true;
}

void Novatel::parseBESTPOS(const unsigned char* data, int beg, int hdr) { parsePosition(data, beg, hdr); }

void Novatel::parseRTKPOS(const unsigned char* data, int beg, int hdr) { parsePosition(data, beg, hdr); }

void Novatel::parseREFSTATION(const unsigned char* data, int beg, int hdr)
{
    if (!data || beg < 0 || hdr < 0 || dl < 0)
        return;
    ByteReader body(data + beg + hdr, static_cast<std::size_t>(dl));
    if (!body.has(0, RefStationBodySize))
        return;
    baseValid = body.u32le(0);
    baseX = body.f64le(4);
    baseY = body.f64le(12);
    baseZ = body.f64le(20);
}

} // namespace VANDREL
