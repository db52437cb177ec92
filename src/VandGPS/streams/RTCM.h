// RTCM 3 stream decoder: finds and checks frames (preamble 0xD3, 10-bit
// length, CRC-24Q) in a stream that arrives in chunks of any size, decodes the
// GPS observations of message 1004 into 32 satellite records, the station
// messages 1005 and 1006, and the GPS ephemeris 1019. In listing mode it also
// keeps a text that lists every message number seen with a description or the
// decoded contents (the text-only messages 1014, 1021, 1023, 1025, 1029, 1032).
#pragma once

#include "gnss/GPSSatellite.h"
#include "gnss/Navstar.h"
#include "core/StreamBuffer.h"
#include "core/VandConstants.h"
#include "core/VandMatrix.h"

#include <sstream>
#include <string>
#include <vector>

namespace VANDREL {

class RTCM {
public:
    RTCM();
    virtual ~RTCM();
    // Owns its 32 satellites and its stream buffer: a copy would share them.
    RTCM(const RTCM&) = delete;
    RTCM& operator=(const RTCM&) = delete;

    // Mode: 0 compute, 1 parse a base stream and list its messages, 2 parse a
    // rover stream (0 and 2 behave alike). Appends the `len` bytes (none for
    // a null `dataIn` or `len` 0) and decodes complete frames in stream order,
    // stopping behind the first 1004: its satellites are then in pGPSSVs, and
    // the bytes after it wait for the next call. Call again, with no new bytes
    // if need be, until bit 1 is no longer set to take every epoch. Returns
    // the OR of 1 (a 1004), 2 (a 1019) and 4 (a 1005 or 1006) over the frames
    // decoded in this call.
    unsigned char catchMessages(char* dataIn, int len, int parseOrProcess);

    // Each takes the frame start (the 0xD3 byte) and the message length L of
    // the frame (its bytes 3 to L + 2). A message too short for its fields is
    // not read and gives false.
    bool parse1004(const unsigned char* frame, int msglen);
    bool parse1005(const unsigned char* frame, int msglen);
    bool parse1006(const unsigned char* frame, int msglen);
    bool parse1019(const unsigned char* frame, int msglen);
    bool parse1014(const unsigned char* frame, int msglen);
    bool parse1021(const unsigned char* frame, int msglen);
    bool parse1023(const unsigned char* frame, int msglen);
    bool parse1025(const unsigned char* frame, int msglen);
    bool parse1029(const unsigned char* frame, int msglen);
    bool parse1032(const unsigned char* frame, int msglen);

    Vector<double> getBaseXYZ() const;
    double getAntht() const;
    std::string getPaseText() { return PaseText; }
    SatParameters getGPSsat() const;
    OrbitalParameters getSatOrbit() const;
    // The 1019 ephemerides kept, one per satellite and time of clock, in
    // the order they arrived; bounded as ephemerisstore::bound says.
    std::vector<SatParameters> getGPSsatVec() const;
    std::vector<OrbitalParameters> getSatOrbitVec() const;

    // Puts `text` between the angle brackets of the listing line of `number`.
    void updatemsg(int number, std::string text);
    // Appends `text` to str1014 unless str1014 already holds `header`.
    void addtxt(std::string header, std::string text);

    GPSSatellite* pGPSSVs; // 32 satellites, index = PRN - 1

private:
    std::string fixed(double v, int decimals);
    // Lists and decodes one good frame of message length `msglen`; the mask
    // bits it gives.
    unsigned char decodeFrame(const unsigned char* frame, int msglen);
    bool parseStation(const unsigned char* frame, int msglen, bool withHeight);

    std::stringstream ssrtcm;
    SatParameters GPSsat;
    OrbitalParameters SatOrbit;
    std::vector<SatParameters> GPSsatVec;
    std::vector<OrbitalParameters> SatOrbitVec;
    Vector<double> baseXYZ;
    double antht;
    StreamBuffer dynabuff;
    double cp[MAXSVN];
    int ltis[MAXSVN];
    double zero[3];
    int SVtracked;
    double towsec;
    double latestEpochTow; // time of week of the last 1004, not finite before the first
    int whattodo;
    std::string PaseText;
    std::string str1014;
};

} // namespace VANDREL
