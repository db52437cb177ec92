// Small helpers of the stream decoder tests: feeding a byte string to a
// decoder, joining byte strings and writing an NMEA sentence.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vandtest {

using DecoderBytes = std::vector<unsigned char>;

// Hands `bytes` to `decoder` in one call of `call` (catchMessages or
// catchMesages) with `mode`; the decoder's result.
template <typename Decoder, typename Bytes, typename Call>
unsigned char feedDecoder(Decoder& decoder, const Bytes& bytes, int mode, Call call)
{
    std::vector<char> copy(bytes.begin(), bytes.end());
    return (decoder.*call)(copy.data(), static_cast<int>(copy.size()), mode);
}

// After a call that completed an observation epoch (bit 1 of `lastMask`),
// the observation decoders (RTCM 3, the maker's receiver) keep the bytes
// behind it: calls with no new bytes take the further epochs one at a time.
// Drains them all; the OR of the masks of those calls.
template <typename Decoder, typename Call>
unsigned char drainDecoder(Decoder& decoder, unsigned char lastMask, int mode, Call call)
{
    unsigned char all = 0;
    while (lastMask & 1) {
        lastMask = (decoder.*call)(nullptr, 0, mode);
        all |= lastMask;
    }
    return all;
}

// feedDecoder, then drainDecoder: the whole byte string decoded, as a
// decoder that did not stop at each epoch would have it; the OR of all masks.
template <typename Decoder, typename Bytes, typename Call>
unsigned char feedAndDrain(Decoder& decoder, const Bytes& bytes, int mode, Call call)
{
    const unsigned char first = feedDecoder(decoder, bytes, mode, call);
    return static_cast<unsigned char>(first | drainDecoder(decoder, first, mode, call));
}

// "$" + body + "*" + the two-digit XOR checksum of the body + CR LF.
inline std::string nmeaSentence(const std::string& body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", sum);
    return "$" + body + "*" + cs + "\r\n";
}

} // namespace vandtest

// a + b: the bytes of b behind those of a.
inline vandtest::DecoderBytes operator+(vandtest::DecoderBytes a, const vandtest::DecoderBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
