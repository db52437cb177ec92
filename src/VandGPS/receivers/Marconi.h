// SOH-framed receiver logs (start-of-header 0x01, message id, its complement;
// messages 21 position, 22 ephemeris, 23 measurements) to RINEX 2.10
// observation (C1 L1) and GPS navigation files written next to the log.
#pragma once

#include "core/FileBlocks.h"
#include "receivers/GNSSSensor.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace VANDREL {

// One measurement block of message 23.
struct measBlock {
    std::uint16_t SV = 0;        // PRN 1..32
    std::uint16_t SNR = 0;       // carrier-to-noise ratio, dB-Hz (0..63)
    std::uint32_t CodePhase = 0; // 1/2095104000 s
    std::uint32_t ICP = 0;       // integrated carrier phase word
    std::uint16_t Locktime = 0;
};

// Message 23 as decoded last.
struct rawMsg23 {
    std::uint16_t TimeSlew = 0;
    std::uint16_t Reserved2 = 0;
    std::uint16_t NbBlocks = 0;
    double GPSTime = 0.0; // GPS time of week, s
    measBlock SVBlock[12];
    std::uint16_t Checksum = 0;
};

class Marconi : public GNSSSensor {
public:
    Marconi();
    ~Marconi();

    // Sets posFound (message 21), mesFound (23) and ephFound (22); false only
    // when the log cannot be opened.
    bool scanRawFile(std::string binFileName);
    // Writes the observation file (when mesFound) and the navigation file
    // (when ephFound); both replace older files of their names together, or
    // neither does. False when the log or an output cannot be opened or
    // written, an output name would be the log itself or an older output is
    // write-protected, or the log changed (was cut, extended or replaced)
    // after scanRawFile scanned it; nothing is written then.
    bool generateRINEXfiles(std::string binFileName, std::string pointName, std::string antennaHeight);

    // Finds the next frame starting c0 c1 c2 whose checksum holds; the frame
    // is then in dbuf from its first byte, its data from dbuf[4].
    bool catchMesage(std::ifstream& pFileIn, char c0, char c1, char c2);
    void getPos(std::ifstream& pFileIn);
    bool getTime(std::ifstream& pFileIn);
    bool getSyncInterval(std::ifstream& pFileIn);
    void getMeasBlocks(std::ifstream& pFileIn);
    void getEphemeris(std::ifstream& pFileIn);

    rawMsg23 ID23;

private:
    bool catchId(std::ifstream& in, unsigned char id);
    // The time of week of the next usable message 23; false at the end.
    bool nextMeasurementTime(std::ifstream& in, double& tow);
    // Decodes the message 23 in dbuf into ID23; false when too short or its
    // time cannot be a time of week.
    bool decodeMeasurements();
    // Fills `eph` from the message 22 in dbuf; false when too short.
    bool decodeEphemeris(RawEphem& eph);
    // Carrier-phase roll-over and week state of one run of epochs.
    struct EpochState {
        explicit EpochState(long startWeek) : week(startWeek) {}
        double lastRaw[33] = {};
        long rollovers[33] = {};
        bool seen[33] = {};
        long week;
        double previousTow = 0.0;
        bool firstEpoch = true;
    };
    // The scan pass: summary_ of binFileName; false when it cannot be opened.
    bool scanLog(const std::string& binFileName);
    // The observation and navigation files of the scanned log, finished and
    // held for writeConversion; false when one cannot be written.
    bool writeFiles(const std::string& binFileName, const std::string& pointName, const std::string& antennaHeight);
    // GPSweek, the position and ApproxPositionXYZ from the first usable
    // message 21 of the summary; weekFromPosition as getPos sets it.
    void usePosition();
    // The writing passes: every usable message 23 as an epoch (false when
    // the log cannot be opened), every message 22 as a navigation record.
    bool writeEpochs(const std::string& binFileName);
    void writeEphemerides(FileBlocks& log);
    // The epoch of the message 23 decoded in ID23, as RINEX lines; false,
    // with nothing appended and `state` unchanged, when its date does not
    // fit the epoch line.
    bool appendEpoch(std::string& text, EpochState& state) const;
    // The message 23 in dbuf decoded and its epoch appended; false when it
    // does not decode or its time cannot be a time of week.
    bool appendMeasurementEpoch(std::string& text, EpochState& state);
    // Set by getPos: a message 21 gave the week.
    bool weekFromPosition = false;
    LogSummary summary_;
};

} // namespace VANDREL
