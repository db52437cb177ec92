// Splits a byte stream written by an RTCM 3 encoder into its frames. Every
// byte must belong to a frame: preamble 0xD3, six reserved bits 0, the
// 10-bit length, the message and a CRC-24Q that checks with the bit
// utilities' crc24g.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vandtest {

struct RtcmFrame {
    unsigned type = 0;                   // message number, first 12 bits
    std::vector<unsigned char> message;  // without header and CRC, 8 zero bytes added for reads at the end
    std::size_t frameLength = 0;         // header, message and CRC
    std::uint64_t u(int pos, int len) const;
    std::int64_t s(int pos, int len) const;
};

// The frames in stream order; `clean` is false when bytes outside good frames
// were met (the frames before them are returned).
std::vector<RtcmFrame> splitRtcmFrames(const std::string& stream, bool& clean);

std::vector<unsigned> rtcmTypes(const std::vector<RtcmFrame>& frames);

} // namespace vandtest
