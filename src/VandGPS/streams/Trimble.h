// Trimble receiver packet decoder (STX, status, type, length, data, 8-bit sum,
// ETX): the position record (record type 1) of the RAWDATA packet (0x57).
#pragma once

#include "streams/PositionText.h"

#include <string>

namespace VANDREL {

class Trimble : public PositionText {
public:
    Trimble();
    // Takes nothing from its argument: a new decoder with its own empty buffer.
    Trimble(const Trimble&);
    Trimble& operator=(const Trimble&) = delete;
    virtual ~Trimble();

    // Appends `dlen` bytes, consumes every complete packet with a good checksum
    // and ETX and rebuilds PaseText. Returns 4 when a RAWDATA packet was
    // consumed in this call, else 0. The mode is accepted and has no effect.
    unsigned char catchMesages(char* dataIn, int dlen, int parseOrProcess);

    // Reads the data of the packet that starts at `beg`; the data are `dl`
    // bytes long (the packet's length byte).
    void parseRAWDATA(const unsigned char* data, int beg);
};

} // namespace VANDREL
