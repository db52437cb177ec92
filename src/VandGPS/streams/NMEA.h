// NMEA 0183 position decoder: keeps the latest position of "$GPGGA", the error
// estimates of "$GPGST", "$GLGST" or "$GNGST" and the proprietary "$PSIC,PST"
// record, and renders them as one comma-separated text line after each chunk.
#pragma once

#include "streams/PositionText.h"

#include <string>

namespace VANDREL {

class NMEA : public PositionText {
public:
    NMEA();
    virtual ~NMEA();

    // Appends `dlen` bytes, decodes every complete sentence, rebuilds
    // PaseText. Returns 2 when a sentence with a good checksum was found in
    // this call, else 0. The mode is accepted and has no effect.
    unsigned char catchMesages(char* dataIn, int dlen, int parseOrProcess);

    void parseGPGGA(std::string sentence);
    void parseGxGST(std::string sentence);
    void parsePSIC(std::string sentence);
    void parsePST(std::string sentence);
};

} // namespace VANDREL
