// Builds RTCM 3 frames bit by bit for tests: fields are appended MSB first,
// frame() wraps them with preamble, length and a CRC-24Q computed here bit by
// bit (polynomial 0x1864CFB, initial 0), independently of the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vandtest {

class RtcmMessage {
public:
    RtcmMessage& u(int len, std::uint64_t v)
    {
        for (int k = len - 1; k >= 0; --k)
            bits_.push_back(static_cast<unsigned char>((v >> k) & 1u));
        return *this;
    }
    RtcmMessage& s(int len, std::int64_t v) { return u(len, static_cast<std::uint64_t>(v)); }
    RtcmMessage& text(const std::string& t)
    {
        for (unsigned char c : t)
            u(8, c);
        return *this;
    }
    std::size_t bitCount() const { return bits_.size(); }

    // The message bytes, zero-padded to whole bytes.
    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> b((bits_.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i])
                b[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
        return b;
    }

    std::vector<unsigned char> frame() const
    {
        std::vector<unsigned char> msg = bytes();
        std::vector<unsigned char> f;
        f.reserve(msg.size() + 6);
        f.push_back(0xD3);
        f.push_back(static_cast<unsigned char>((msg.size() >> 8) & 0x03));
        f.push_back(static_cast<unsigned char>(msg.size() & 0xFF));
        for (unsigned char c : msg)
            f.push_back(c);
        std::uint32_t crc = crc24q(f);
        f.push_back(static_cast<unsigned char>(crc >> 16));
        f.push_back(static_cast<unsigned char>(crc >> 8));
        f.push_back(static_cast<unsigned char>(crc));
        return f;
    }

    static std::uint32_t crc24q(const std::vector<unsigned char>& b)
    {
        std::uint32_t crc = 0;
        for (unsigned char byte : b) {
            crc ^= static_cast<std::uint32_t>(byte) << 16;
            for (int k = 0; k < 8; ++k) {
                crc <<= 1;
                if (crc & 0x1000000u)
                    crc ^= 0x1864CFBu;
            }
        }
        return crc & 0xFFFFFFu;
    }

private:
    std::vector<unsigned char> bits_;
};

struct Rtcm1004Sat {
    int prn;
    std::uint32_t pr;  // DF011, 0.02 m
    std::int32_t ppr;  // DF012, 0.0005 m
    unsigned lock;     // DF013
    unsigned amb;      // DF014
    unsigned cnr;      // DF015, 0.25 dB-Hz
};

inline std::vector<unsigned char> rtcm1004(std::uint32_t towMs, const std::vector<Rtcm1004Sat>& sats)
{
    RtcmMessage m;
    m.u(12, 1004).u(12, 0).u(30, towMs).u(1, 0).u(5, sats.size()).u(1, 0).u(3, 0);
    for (const Rtcm1004Sat& s : sats) {
        m.u(6, static_cast<std::uint64_t>(s.prn)).u(1, 0).u(24, s.pr).s(20, s.ppr).u(7, s.lock).u(8, s.amb).u(8, s.cnr);
        m.u(2, 0).s(14, 0).s(20, 0).u(7, 0).u(8, 0); // L2 data
    }
    return m.frame();
}

// 1005 (no height) or 1006 with coordinates in 0.1 mm.
inline std::vector<unsigned char> rtcmStation(bool withHeight, std::int64_t x, std::int64_t y, std::int64_t z,
                                              unsigned height = 0, unsigned year = 0)
{
    RtcmMessage m;
    m.u(12, withHeight ? 1006 : 1005).u(12, 7).u(6, year).u(1, 1).u(1, 0).u(1, 0).u(1, 0);
    m.s(38, x).u(1, 1).u(1, 0).s(38, y).u(2, 0).s(38, z);
    if (withHeight)
        m.u(16, height);
    return m.frame();
}

// A message of the given number with `extraBytes` zero bytes after it.
inline std::vector<unsigned char> rtcmBare(int number, int extraBits = 12)
{
    RtcmMessage m;
    m.u(12, static_cast<std::uint64_t>(number)).u(extraBits, 0);
    return m.frame();
}

} // namespace vandtest
