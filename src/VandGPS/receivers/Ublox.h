// u-blox UBX receiver logs (NAV-SOL, RXM-RAW, RXM-EPH) to RINEX 2.10
// observation (C1 L1 S1 D1) and GPS navigation files written next to the log.
#pragma once

#include "core/FileBlocks.h"
#include "receivers/GNSSSensor.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace VANDREL {

// One decoded RXM-RAW message. Slot 0 of the arrays is never used; the
// satellites of a message fill slots 1 to n in message order.
struct RawMessageUBX {
    std::int32_t itsUBX_iTOW = 0;        // time of week, ms
    double itsUBX_Double_iTOW = 0.0;     // time of week, s
    std::uint16_t itsUBX_WN = 0;         // GPS week, continuous
    double itsUBX_Phase[51] = {};        // carrier phase, L1 cycles
    double itsUBX_PR[51] = {};           // pseudorange, m
    float itsUBX_Doppler[51] = {};       // Doppler, Hz
    int itsUBX_Sat_ID[51] = {};          // satellite number (1..32 GPS)
    std::int16_t itsUBX_mesQI[51] = {};  // measurement quality indicator
    std::int16_t itsUBX_CNR[51] = {};    // carrier-to-noise ratio, dB-Hz
    std::uint16_t itsUBX_CNRoneToNine[51] = {}; // RINEX signal strength 1..9
    std::uint16_t itsUBX_lli[51] = {};   // loss-of-lock indicator
    std::int32_t itsUBX_fTOW = 0;
    double itsUBX_Double_fTOW = 0.0;
    double itsUBX_NAV_SOL_TOW = 0.0;
    int itsUBX_SatNum = 0;               // satellite blocks in the message
    int itsUBXgpsOnlySatNum = 0;         // of them GPS (ids 1..32)
};

class Ublox : public GNSSSensor {
public:
    Ublox();
    ~Ublox();

    // Sets posFound, mesFound and ephFound; false only when the log cannot be opened.
    bool scanRawFile(std::string binFileName);
    // Writes the observation file (when mesFound) and the navigation file
    // (when ephFound); both replace older files of their names together, or
    // neither does. False when the log or an output cannot be opened or
    // written, an output name would be the log itself or an older output is
    // write-protected, or the log changed (was cut, extended or replaced)
    // after scanRawFile scanned it; nothing is written then.
    bool generateRINEXfiles(std::string binFileName, std::string pointName, std::string antennaHeight);

    // Finds the next UBX frame whose sync bytes, class and id are c0..c3 and
    // whose Fletcher checksum holds; the payload is then at dbuf[6], its
    // length in dl.
    bool catchMesage(std::ifstream& pFileIn, char c0, char c1, char c2, char c3);
    void getPos(std::ifstream& pFileIn);
    bool getTime(std::ifstream& pFileIn);
    bool getSyncInterval(std::ifstream& pFileIn);
    void getMeasBlocks(std::ifstream& pFileIn);
    void zeroBlockMesurements();
    void getEphemeris(std::ifstream& pFileIn);

    RawMessageUBX RXM_RAW;

private:
    // Finds the next RXM-RAW frame long enough for its time and week, with a
    // time that can be a time of week, and stores them in RXM_RAW; false at
    // the end of the log.
    bool nextRawTime(std::ifstream& in);
    // Decodes the RXM-RAW frame in dbuf into RXM_RAW; false when the payload
    // is too short to hold the time and week.
    bool decodeRawMessage();
    // Fills `eph` from the RXM-EPH frame in dbuf; false unless it is the full
    // 104-byte form.
    bool decodeEphemeris(RawEphem& eph);
    // The scan pass: summary_ of binFileName; false when it cannot be opened.
    bool scanLog(const std::string& binFileName);
    // The observation and navigation files of the scanned log, finished and
    // held for writeConversion; false when one cannot be written.
    bool writeFiles(const std::string& binFileName, const std::string& pointName, const std::string& antennaHeight);
    // The writing passes: every RXM-RAW as an epoch (false when the log
    // cannot be opened), every full RXM-EPH as a navigation record, into fout.
    bool writeEpochs(const std::string& binFileName);
    void writeEphemerides(FileBlocks& log);
    // The epoch of the RXM-RAW decoded in RXM_RAW, as RINEX lines; false,
    // with nothing appended, when its date does not fit the epoch line.
    bool appendEpoch(std::string& text) const;
    // The RXM-RAW frame in dbuf decoded and its epoch appended; false when
    // it does not decode or its time cannot be a time of week.
    bool appendRawEpoch(std::string& text);

    LogSummary summary_;
};

} // namespace VANDREL
