// Epoch: one measurement epoch of one GPS receiver. It holds the 32 GPS
// satellites (element k is PRN k + 1) with their measurements, orbits and
// clocks at one receiver time, the receiver position and DOPs computed from
// them, the broadcast ephemerides read from a RINEX navigation file, the
// reading state of the RINEX 2 readers, and one decoder of each raw stream
// kind that can fill it (RTCM 3, the maker's receiver, NMEA, NovAtel,
// Trimble).
//
// An epoch owns its satellite array, its TimeConverter, its Almanac and its
// five decoders; none of them is shared or handed out. A copy (construction
// or assignment) takes the satellites, times, positions, DOPs, station
// values, RINEX state and ephemeris store, but never the decoders: the
// target keeps (or creates) its own, with the bytes they hold, and its own
// design matrix, PRN list, decoder text and file streams.
//
// One epoch is used by one thread at a time; a copy shares nothing with its
// source, so both can be used at the same time.
#pragma once

#include "core/VandMatrix.h"
#include "gnss/GPSSatellite.h"
#include "gnss/Navstar.h"
#include "receivers/ziduvid/Ziduvid.h"
#include "streams/NMEA.h"
#include "streams/Novatel.h"
#include "streams/RTCM.h"
#include "streams/Trimble.h"

#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace VANDREL {

class Epoch {
public:
    // Number of entries of the satellite list of one RINEX observation epoch
    // (satSystem, SatID).
    static constexpr int MaxListedSats = 200;
    // "Not found" value of the text searches of the RINEX readers (found,
    // C1Location, L1Location, S1Location): one sentinel of their own width.
    static constexpr unsigned int NoPosition = std::numeric_limits<unsigned int>::max();

    // ---- life cycle and accessors (Epoch.cpp) -------------------------------
    Epoch();
    Epoch(const Epoch& other);
    Epoch& operator=(const Epoch& other);
    // Exchanges what an assignment copies (satellites, times, positions,
    // station values, RINEX state, ephemeris store) with `other`; each keeps
    // its own decoders, design matrix, PRN list, decoder text and streams.
    void swapValues(Epoch& other);
    virtual ~Epoch();

    std::string getParse();                  // copy of PaseText
    Matrix<double> getAow() const;           // copy of the design matrix of the last position
    std::vector<unsigned int> getprnsow() const; // PRNs of the rows of Aow

    // ---- stream intake (Epoch_stream.cpp) -----------------------------------
    // Hands `len` raw bytes of the stream to the decoder of the recognised
    // stream kind (recognising it first when rawtype is 0). Result: the
    // decoder's bit mask, 1 an observation epoch was completed and taken over,
    // 2 an ephemeris (for NMEA: a sentence), 4 a station or position record;
    // 0 on the call that recognises the stream kind.
    //
    // The observation decoders (RTCM 3, the maker's receiver) stop after each
    // complete observation epoch and keep the rest of the chunk: after a
    // result with bit 1 (or the recognising call) call parseNext (or parse
    // with len 0) until bit 1 is no longer set, so every epoch of the chunk
    // is taken over in stream order. A null chunk of one or more bytes, or a
    // negative length, is refused (result 0) without calling a decoder.
    unsigned char parse(char* dataIn, int len, bool interpolate, unsigned short interval, bool checkLLIin,
                        int parseOrProcess);
    // The next observation epoch that the decoder already holds, without new
    // bytes; the same result as parse.
    unsigned char parseNext(bool interpolate, unsigned short interval, bool checkLLIin, int parseOrProcess);
    unsigned char parseRTCM3(char* dataIn, int len, bool interpolate, unsigned short interval, bool checkLLIin,
                             int parseOrProcess);
    unsigned char parseVand(char* dataIn, int len, bool interpolate, unsigned short interval, bool checkLLIin,
                            int parseOrProcess);
    unsigned char parseNMEA(char* dataIn, int len, bool interpolate, unsigned short interval, bool checkLLIin,
                            int parseOrProcess);
    unsigned char parseNovatel(char* dataIn, int len, bool interpolate, unsigned short interval, bool checkLLIin,
                               int parseOrProcess);
    unsigned char parseTrimble(char* dataIn, int len, bool interpolate, unsigned short interval, bool checkLLIin,
                               int parseOrProcess);

    // ---- ephemeris selection (Epoch_ephemeris.cpp) --------------------------
    void findEph(double epochTOW);
    void findEph2(double epochTOW);
    void syncEphemeris(Epoch& otherEpoch);
    void syncEphemeris2(Epoch& otherEpoch);
    void syncEphemeris3(Epoch& re);

    // ---- single-point position and DOPs (Epoch_position.cpp) ----------------
    unsigned short numberOfSVs();
    void elevationCutOff(unsigned short elAngle);
    bool recPosLS(bool WLS, bool rxErrorInSeconds, double tow);
    unsigned short findHighestSat(double tow);
    // GDOP, TDOP, PDOP, HDOP, VDOP of design matrix A (4 columns) at XYZ.
    Vector<float> comuteDOPs(Matrix<double>& A, Vector<double>& XYZ);

    // ---- RINEX 2 navigation reader (Epoch_rinex_nav.cpp; lines in rinex/) ----
    bool parseRINEX2Nhead(std::string RINEXfileName);
    bool parseRINEX2Ndata(std::string RINEXfileName);
    bool verifyNAVstream(int errorLocation, std::string fname);

    // ---- RINEX 2 observation reader (Epoch_rinex_obs.cpp; lines in rinex/) ---
    bool parseRINEX2Ohead(std::string RINEXfileName);
    bool parseRINEX2Omeas(std::string RINEXfileName, bool interpolate, unsigned short interval, bool checkLLI);
    bool verifyOBSstream(int errorLocation, std::string fname);

    // ---- data: public ---------------------------------------------------------
    GPSSatellite* pCurrentGPSSats = nullptr;         // owned array of 32, element k = PRN k + 1
    GPSSatellite* pLastGPSSats = nullptr;            // not used
    TimeConverter* pCurrentReceiverTime = nullptr;   // owned; date <-> GPS week of the epoch
    Almanac* pAlm = nullptr;                         // owned; ionosphere, UTC, leap seconds
    std::string WhatHappened;                        // text of the last failure
    unsigned int RXweekNum = 0;                      // continuous GPS week
    double rxTow = 0.0;                              // receiver time of week, s; 0: no time
    double rxTowIntp = 0.0;                          // interpolated epoch time, s; 0: none
    float GDOP = 0.0f;
    float TDOP = 0.0f;
    float PDOP = 0.0f;
    float HDOP = 0.0f;
    float VDOP = 0.0f;
    float ant_H = 0.0f;                              // antenna height, m
    float ant_E = 0.0f;                              // east eccentricity, m
    float ant_N = 0.0f;                              // north eccentricity, m
    std::string MarkerName;
    std::string AntType;
    std::string stringFromFile;                      // line buffer of the RINEX readers
    Vector<double> rxPosXYZ = Vector<double>(4, 0.0); // X, Y, Z (m) and clock term (m or ns)
    Vector<double> rxPosBLH = Vector<double>(4, 0.0); // latitude, longitude (rad), height (m), 0
    Vector<double> preciseBase = Vector<double>(3, 0.0); // base antenna reference point (RTCM 3), m
    RTCM* RTCM3 = nullptr;                           // owned decoders
    Ziduvid* VandRx = nullptr;
    VANDREL::NMEA* NMEA = nullptr;
    VANDREL::Novatel* Novatel = nullptr;
    VANDREL::Trimble* Trimble = nullptr;
    bool got1006 = false;                            // preciseBase (and ant_H) came from a station record
    unsigned short rawtype = 0;                      // 0 unknown, 1 RTCM 3, 2 maker's receiver, 3 NMEA,
                                                     // 4 NovAtel, 5 Trimble

private:
    friend struct EpochProbe; // read and write access for the unit tests

    std::string satSystem[MaxListedSats];            // system letters of the RINEX epoch's list
    unsigned int SatID[MaxListedSats] = {};          // satellite numbers of that list
    float obsRinVer = 0.0f;
    float navRinVer = 0.0f;
    std::ifstream OBSstream;
    std::ifstream NAVstream;
    int numberOfObs = 0;
    unsigned int found = 0;
    unsigned int C1Location = 0;
    unsigned int L1Location = 0;
    unsigned int S1Location = 0;
    bool kinStaticSegmentPresent = false;
    bool kinRovingSegmentPresent = false;
    bool endOfOBSHeaderPresent = false;
    bool endOfNAVHeaderPresent = false;
    bool m80obs = false;
    bool m80nav = false;
    bool obsFileOpen = false;
    bool navFileOpen = false;
    bool checkLLI = false;                           // stored option; copied, not read
    std::vector<SatParameters> vectorOfClocks;       // ephemeris store, parallel vectors
    std::vector<OrbitalParameters> vectorOfOrbits;
    Matrix<double> Aow;                              // design matrix of the last single-point position
    std::vector<unsigned int> prnsow;                // PRNs of its rows
    std::string PaseText;                            // decoder text kept for the host

    // Life-cycle helpers (Epoch.cpp): the values that the copy constructor and
    // the assignment both copy, the five fresh decoders that every epoch,
    // copy or not, creates for itself, and the release of everything the
    // epoch owns (destructor, failed construction).
    void copyValues(const Epoch& other);
    template <typename From, typename Op> static void eachValue(Epoch& to, From& from, Op op);
    void createDecoders();
    void release() noexcept;

    // Stream intake helper (Epoch_stream.cpp): takes over the decoder's 32
    // satellites after a complete observation epoch.
    void takeOverEpoch(const GPSSatellite* decoderSats, bool interpolate, unsigned short interval);
};

} // namespace VANDREL
