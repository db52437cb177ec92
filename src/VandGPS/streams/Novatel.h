// NovAtel OEM binary position decoder: BESTPOS (42) and RTKPOS (141) give the
// receiver's position, REFSTATION (175) the reference station's coordinates;
// every log is verified with the NovAtel CRC-32 before it is read.
#pragma once

#include "streams/PositionText.h"

#include <cstdint>
#include <string>

namespace VANDREL {

class Novatel : public PositionText {
public:
    Novatel();
    virtual ~Novatel();

    // Appends `dlen` bytes, decodes every complete log with a good CRC and
    // rebuilds PaseText. Returns 4 when a BESTPOS or RTKPOS was decoded in
    // this call, else 0. The mode is accepted and has no effect.
    unsigned char catchMesages(char* dataIn, int dlen, int parseOrProcess);

    // Read the body that starts `hdr` bytes after the frame start `beg`; the
    // body is `dl` bytes long (the frame's message length).
    void parseBESTPOS(const unsigned char* data, int beg, int hdr);
    void parseRTKPOS(const unsigned char* data, int beg, int hdr);
    void parseREFSTATION(const unsigned char* data, int beg, int hdr);

private:
    bool parsePosition(const unsigned char* data, int beg, int hdr);

    double baseX = 0.0;
    double baseY = 0.0;
    double baseZ = 0.0;
    std::uint32_t baseValid = 0;

public:
    double getBaseX() const { return baseX; }
    double getBaseY() const { return baseY; }
    double getBaseZ() const { return baseZ; }
    std::uint32_t getBaseValid() const { return baseValid; }
};

} // namespace VANDREL
