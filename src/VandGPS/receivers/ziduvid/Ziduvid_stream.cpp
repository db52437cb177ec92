// Stream decoder of the maker's receiver for the positioning engine: raw
// measurements "MACM" into the 32 satellite records, ephemerides "@@Bf" into
// their clock and orbit.
#include "receivers/ziduvid/Ziduvid.h"

#include "core/ByteReader.h"
#include "gnss/EphemerisStore.h"

#include <vector>

namespace VANDREL {

namespace {

bool tagAt(ByteReader& r, std::size_t p, char c0, char c1, char c2, char c3)
{
    return r.u8(p) == static_cast<unsigned char>(c0) && r.u8(p + 1) == static_cast<unsigned char>(c1)
        && r.u8(p + 2) == static_cast<unsigned char>(c2) && r.u8(p + 3) == static_cast<unsigned char>(c3);
}

// XOR of the bytes from..to, both included.
unsigned char xorOf(ByteReader& r, std::size_t from, std::size_t to)
{
    unsigned char x = 0;
    for (std::size_t k = from; k <= to; ++k)
        x ^= r.u8(k);
    return x;
}

} // namespace

unsigned char Ziduvid::catchMesages(char* dataIn, int dlen, int parseOrProcess)
{
    if (dataIn && dlen > 0)
        dynabuff.append(dataIn, static_cast<std::size_t>(dlen));

    // Complete messages are taken in stream order (a message counts as
    // complete once one more byte has arrived behind it); bytes before it go
    // with it, and the bounded rest is kept for the next call. The scan stops
    // behind a "MACM", so that the caller sees every observation epoch: the
    // bytes after it wait for the next call, which may bring no new bytes.
    ByteReader r(dynabuff.data(), dynabuff.size());
    unsigned char mask = 0;
    std::size_t consumed = 0;
    std::size_t p = 0;
    while (p + 5 < r.size()) {
        if (tagAt(r, p, 'M', 'A', 'C', 'M') && r.u8(p + 5) <= 12) {
            const std::size_t n = r.u8(p + 5);
            const std::size_t len = 24 * n + 15;
            dl = static_cast<unsigned int>(len);
            if (!(p + len < r.size()))
                break; // incomplete: kept for the next call
            if (xorOf(r, p + 4, p + len - 2) == r.u8(p + len - 1)) {
                const std::string bytes = r.text(p, len);
                std::vector<char> message(bytes.begin(), bytes.end());
                parseMACM(message.data());
                streamEpochTow = MACM.itsCW25_DoubleTOW;
                ephemerisstore::boundAll(GPSsatVec, SatOrbitVec, streamEpochTow);
                mask |= 1;
                if (parseOrProcess == 2)
                    PaseText = "MACM";
                dynabuff.consume(p + len);
                dynabuff.keepBacklog();
                return mask;
            }
            p += len;
            consumed = p;
            continue;
        }
        if (tagAt(r, p, '@', '@', 'B', 'f')) {
            dl = static_cast<unsigned int>(BfLength);
            if (!(p + BfLength < r.size()))
                break;
            if (xorOf(r, p + 2, p + BfLength - 2) == r.u8(p + BfLength - 1)) {
                RawEphem eph;
                eph.SvId = r.u8(p + 4);
                for (std::size_t k = 0; k < 72; ++k)
                    eph.byte[k] = r.u8(p + 5 + k);
                mask |= 2;
                parseEphemeris(eph);
                const unsigned prn = GPSsat.GetPRN();
                ephemerisstore::bound(GPSsatVec, SatOrbitVec, prn, streamEpochTow);
                if (prn >= 1 && prn <= 32) {
                    pGPSSVs[prn - 1].Clock = GPSsat;
                    pGPSSVs[prn - 1].Orbits = SatOrbit;
                }
            }
            p += BfLength;
            consumed = p;
            continue;
        }
        ++p;
    }
    dynabuff.consume(consumed);
    dynabuff.keepTail();
    return mask;
}

} // namespace VANDREL
