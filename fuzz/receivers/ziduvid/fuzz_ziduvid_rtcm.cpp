// The live encoder, Ziduvid::raw2rtcm, with its message encoders (1006, 1019,
// 1002), fed from memory through a stand-in for the receiver port
// (MemorySerialPort.cpp). The first input byte picks what the receiver line
// does after its last byte (bit 0: a read failure instead of silence); the
// rest is what the receiver sends. raw2rtcm is called until the line is read
// to its end, and every write to the RTCM line must be whole RTCM 3 frames,
// each with a valid CRC-24Q, of the three messages, at their lengths.
#include "receivers/ziduvid/Ziduvid.h"

#include "MemorySerialPort.h"
#include "platform/WinSerialPort.h"

#include <cstdio>
#include <cstdlib>

namespace {

// CRC-24Q (RTCM 10403, Qualcomm), bit by bit: independent of the library's.
std::uint32_t crc24q(const unsigned char* p, std::size_t n)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint32_t>(p[i]) << 16;
        for (int b = 0; b < 8; ++b) {
            crc <<= 1;
            if (crc & 0x1000000)
                crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

[[noreturn]] void bad(const std::string& write, std::size_t at, const char* why)
{
    std::fprintf(stderr, "RTCM write of %zu bytes, frame at %zu: %s\n", write.size(), at, why);
    for (unsigned char c : write)
        std::fprintf(stderr, "%02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

void checkWrite(const std::string& w)
{
    const auto* p = reinterpret_cast<const unsigned char*>(w.data());
    std::size_t at = 0;
    if (w.empty())
        bad(w, 0, "an empty write");
    while (at < w.size()) {
        if (w.size() - at < 6)
            bad(w, at, "a frame cut short");
        if (p[at] != 0xD3 || (p[at + 1] & 0xFC) != 0)
            bad(w, at, "no preamble");
        const std::size_t len = static_cast<std::size_t>(p[at + 1] & 0x03) << 8 | p[at + 2];
        if (len < 2 || w.size() - at < len + 6)
            bad(w, at, "the length runs past the write");
        const std::uint32_t crc = static_cast<std::uint32_t>(p[at + 3 + len]) << 16 |
                                  static_cast<std::uint32_t>(p[at + 4 + len]) << 8 | p[at + 5 + len];
        if (crc24q(p + at, len + 3) != crc)
            bad(w, at, "CRC-24Q does not match");
        const unsigned type = static_cast<unsigned>(p[at + 3]) << 4 | p[at + 4] >> 4;
        if (type == 1006) {
            if (len != 21)
                bad(w, at, "1006 not 21 bytes");
        } else if (type == 1019) {
            if (len != 61)
                bad(w, at, "1019 not 61 bytes");
        } else if (type == 1002) {
            if (len < 8)
                bad(w, at, "1002 shorter than its header");
            const unsigned n = (static_cast<unsigned>(p[at + 9]) << 8 | p[at + 10]) >> 4 & 0x1F; // DF006, message bits 55-59
            if (len != 8 + (74 * n + 7) / 8)
                bad(w, at, "1002 length does not fit its satellite count");
        } else {
            bad(w, at, "a message other than 1006, 1019, 1002");
        }
        at += len + 6;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    memport::Lines& l = memport::lines();
    l.receiverBytes = data + 1;
    l.receiverSize = size - 1;
    l.receiverPos = 0;
    l.endResult = (data[0] & 1) ? 0 : 2;
    l.rtcmWrites.clear();

    VANDREL::WinSerialPort gps, rtcm;
    gps.OpenItsSerialPort(9600, "GPS");
    rtcm.OpenItsSerialPort(9600, "RTCM");
    VANDREL::Ziduvid z;
    while (l.receiverPos < l.receiverSize) {
        const std::size_t before = l.receiverPos;
        z.raw2rtcm(&gps, &rtcm);
        if (l.receiverPos == before) {
            std::fprintf(stderr, "raw2rtcm read nothing at byte %zu\n", before);
            std::abort();
        }
    }
    for (const std::string& w : l.rtcmWrites)
        checkWrite(w);
    return 0;
}
