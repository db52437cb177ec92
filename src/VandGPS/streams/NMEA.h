// NMEA 0183 position decoder: keeps the latest position of "$GPGGA", the error
// estimates of "$GPGST", "$GLGST" or "$GNGST" and the proprietary "$PSIC,PST"
// record, and renders them as one comma-separated text line after each chunk.
#pragma once

#include "core/StreamBuffer.h"

#include <string>

namespace VANDREL {

class NMEA {
public:
    NMEA();
    virtual ~NMEA();

    // Appends `dlen` bytes, decodes every complete sentence, rebuilds
    // PaseText. Returns 2 when a sentence with a good checksum was found in
    // this call, else 0. The mode is accepted and has no effect.
    unsigned char catchMesages(char* dataIn, int dlen, int parseOrProcess);
    std::string getPaseText() { return PaseText; }

    double getB() const { return B; }
    double getL() const { return L; }
    double getH() const { return H; }
    double getN() const { return N; }
    double getOrthoH() const { return Elevation; }
    int getQind() const { return qind; }
    int getSatn() const { return satn; }
    int getSystemerror() const { return sysacc; }
    float getLaterr() const { return laterr; }
    float getLonerr() const { return lonerr; }
    float getHterr() const { return hterr; }

    void parseGPGGA(std::string sentence);
    void parseGxGST(std::string sentence);
    void parsePSIC(std::string sentence);
    void parsePST(std::string sentence);

private:
    StreamBuffer dynabuff;
    int dl = 0;
    int qind = 0;
    int satn = 0;
    int sysacc = 0;
    std::string PaseText;
    double B = 0.0;
    double L = 0.0;
    double H = 0.0;
    double N = 0.0;
    double Elevation = 0.0;
    float laterr = 0.0f;
    float lonerr = 0.0f;
    float hterr = 0.0f;
};

} // namespace VANDREL
