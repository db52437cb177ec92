/*
 * Walks a byte string from frame to frame, checking header, length and CRC before it copies a
 * message out, and stops at the first mismatch. Each frame owns its copy, so its bit reads work
 * after the stream is gone.
 */
#include "RtcmFrameSplit.h"

#include "core/BitsWork.h"

namespace vandtest {

std::uint64_t RtcmFrame::u(int pos, int len) const
{
    return VANDREL::BitsWork::getbitul(message.data(), pos, len);
}

std::int64_t RtcmFrame::s(int pos, int len) const
{
    return VANDREL::BitsWork::getbitsl(message.data(), pos, len);
}

std::vector<RtcmFrame> splitRtcmFrames(const std::string& stream, bool& clean)
{
    std::vector<RtcmFrame> frames;
    clean = true;
    const auto* b = reinterpret_cast<const unsigned char*>(stream.data());
    std::size_t i = 0;
    while (i < stream.size()) {
        if (b[i] != 0xD3 || i + 3 > stream.size()) {
            clean = false;
            break;
        }
        const std::size_t len = (static_cast<std::size_t>(b[i + 1] & 0x03) << 8) | b[i + 2];
        // The whole frame must be present before its CRC bytes are read, so a cut-off last frame
        // also clears the flag.
        if ((b[i + 1] & 0xFC) != 0 || i + len + 6 > stream.size()) {
            clean = false;
            break;
        }
        const std::uint32_t crc = (static_cast<std::uint32_t>(b[i + len + 3]) << 16) |
                                  (static_cast<std::uint32_t>(b[i + len + 4]) << 8) | b[i + len + 5];
        if (VANDREL::BitsWork::crc24g(b, static_cast<int>(i), static_cast<int>(len + 3)) != crc) {
            clean = false;
            break;
        }
        RtcmFrame f;
        f.message.assign(b + i + 3, b + i + 3 + len);
        // The padding must come before the type is read: even an empty message then has 12 bits to
        // read and gives type 0.
        f.message.resize(len + 8, 0);
        f.type = static_cast<unsigned>(f.u(0, 12));
        f.frameLength = len + 6;
        frames.push_back(std::move(f));
        i += len + 6;
    }
    return frames;
}

std::vector<unsigned> rtcmTypes(const std::vector<RtcmFrame>& frames)
{
    std::vector<unsigned> t;
    for (const auto& f : frames)
        t.push_back(f.type);
    return t;
}

} // namespace vandtest
