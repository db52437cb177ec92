// Ziduvid: the maker's own receiver (CW25 GPS engine). One class carries the
// three ways its messages are read:
//   - log file ("*.??Y") to RINEX 2.10 observation and navigation files
//     (Ziduvid.cpp, Ziduvid_rinex.cpp);
//   - stream decoder for the positioning engine, catchMesages
//     (Ziduvid_stream.cpp);
//   - live RTCM 3 encoder between two serial ports, raw2rtcm
//     (Ziduvid_rtcm.cpp).
//
// Receiver log messages, all big-endian, each closed by an XOR checksum:
//   "@@Bf" ephemeris (78 bytes), "@@Co" ionosphere/UTC (27), "@@Hb" position
//   and status (52), "XJ" 00 01 site record (11 or 15), "MACM" raw
//   measurements (24 n + 15), "XJ" 00 03 point record (length in byte 5).
#pragma once

#include "core/ErrorLogger.h"
#include "receivers/GNSSSensor.h"
#include "gnss/GPSSatellite.h"
#include "gnss/Navstar.h"
#include "core/StreamBuffer.h"
#include "core/VandMatrix.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

namespace VANDREL {

class WinSerialPort;

// One "MACM" raw measurement message; entry k of the arrays belongs to the
// k-th satellite block of the message.
struct RawMessageMACM {
    int itsCW25_SatNum = 0;          // number of satellite blocks n (0 to 12)
    int itsCW25_TOW = 0;             // time of week, ms
    double itsCW25_DoubleTOW = 0.0;  // time of week, s
    float itsCW25clockOffset = 0.0f; // receiver clock offset as sent
    int itsCW25_Sat_ID[12] = {};
    int itsCW25_Warning[12] = {};
    int itsCW25_CNR[12] = {};           // dB-Hz
    double itsCW25_Phase[12] = {};      // L1 cycles
    unsigned long itsCW25_PR[12] = {};  // units of 1/3.0e10 s
    double itsCW25_PRdouble[12] = {};   // m
    int itsCW25_Doppler[12] = {};       // units of 0.0001
    double itsCW25_DopplerDouble[12] = {};
    long itsCW25LockTime[12] = {};
};

class Ziduvid : public GNSSSensor {
public:
    Ziduvid();
    virtual ~Ziduvid();
    Ziduvid(const Ziduvid&) = delete;            // owns its 32 satellites and stream buffer
    Ziduvid& operator=(const Ziduvid&) = delete;

    // Receiver message lengths, tag and checksum included: "@@Bf", "@@Co",
    // "@@Hb", the long "XJ" 00 01 site record, and "MACM" of n blocks
    // (MacmHeader + MacmBlock n bytes).
    static constexpr unsigned BfLength = 78;
    static constexpr unsigned CoLength = 27;
    static constexpr unsigned HbLength = 52;
    static constexpr unsigned SiteLength = 15;
    static constexpr unsigned MacmHeader = 15;
    static constexpr unsigned MacmBlock = 24;
    static constexpr int BfStoreSlots = 10; // "@@Bf" messages the live encoder's store holds

    // ---- log file to RINEX --------------------------------------------------
    // Sets posFound ("@@Hb"), mesFound ("MACM") and ephFound ("@@Bf"); false
    // only when the log cannot be opened.
    bool scanRawFile(std::string binFileName);
    // Writes <log base name>.YYo when measurements are found and .YYn when
    // ephemerides are found, next to the log; both replace older files of
    // their names together, or neither does. False when the log or an output
    // cannot be opened or written, an output would be the log itself or is
    // write-protected, or the log changed (was cut, extended or replaced)
    // after the scan of scanRawFile or of this call; nothing is written then.
    bool generateRINEXfiles(std::string binFileName, std::string pointName, std::string antennaHeight,
                            bool interpolateIn);

    Vector<double> getBaseXYZ() const;
    OrbitalParameters getSatOrbit() const;
    SatParameters getGPSsat() const;

    // Steps of the conversion; each reads the stream the caller opened.
    void getPos(std::ifstream& pFileIn);
    bool getTime(std::ifstream& pFileIn);
    bool getSyncInterval(std::ifstream& pFileIn);
    unsigned short getSurveyType(std::ifstream& pFileIn);
    bool getPtDsAh(std::ifstream& pFileIn);
    void getIONandUTCdata(std::ifstream& pFileIn);
    void getEphemeris(std::ifstream& pFileIn);
    void parseHb(char* data);
    void parseXJ03();

    // Message search in a log: the next message with the tag c0 c1 c2 c3
    // (true, message in dbuf, body length in dl), or the next message of any
    // kind (its kind code 1 "@@Bf", 2 "@@Co", 3 "@@Hb", 4 site record,
    // 5 "MACM", 6 point record; 0 at the end of the log).
    bool catchMesage(std::ifstream& pFileIn, char c0, char c1, char c2, char c3);
    unsigned short catchMesage(std::ifstream& pFileIn);
    // Site-record form of the log: XJ01dl = 5 (11-byte) or 9 (15-byte).
    void getXJ01lenght(std::ifstream& pFileIn);

    // Observation epochs.
    void parseMACM(char* data);
    void writeRaw();
    void writeRaw2();
    void interpolate();
    void writeStartRoving();
    void writeStartStatic();
    void getStaticMeas(std::ifstream& pFileIn);
    void getStopAndGo(std::ifstream& pFileIn);
    void getContinuous(std::ifstream& pFileIn);

    // ---- stream decoder -----------------------------------------------------
    // Appends the bytes (none for a null `dataIn` or `dlen` 0) and decodes
    // complete messages in stream order, stopping behind the first "MACM":
    // the bytes after it wait for the next call. Call again, with no new bytes
    // if need be, until bit 1 is no longer set to take every epoch.
    // Bit 1: a "MACM" was decoded into pGPSSVs; bit 2: an "@@Bf" was decoded.
    unsigned char catchMesages(char* dataIn, int dlen, int parseOrProcess);
    std::string getPaseText() { return PaseText; }

    // ---- live RTCM 3 encoder ------------------------------------------------
    unsigned short raw2rtcm(WinSerialPort* GPSport, WinSerialPort* RTCMport);
    void Hb2rtcm1006(unsigned short stationID, unsigned short antennaHeight, char* HbMessage, char* output);
    void Bf2rtcm1019(char* store, char* output, short lastIndex);
    void macm2rtcm1002(unsigned short stationID, char* macmRecord, char* output);
    void crc24qPTR(char* array, unsigned int nBytes, unsigned long* shiftReg);
    bool get3DfixStatus() const { return fix3D; }
    bool getXJ01available() const { return XJ01available; }
    bool getHbavailable() const { return HbAvailable; }

    // ---- data ---------------------------------------------------------------
    GPSSatellite* pGPSSVs;       // 32 satellites, index PRN - 1
    Vector<double> baseXYZ;      // 3 elements
    RawMessageMACM MACM;         // the "MACM" decoded last
    std::uint32_t HbYear = 0;    // date of the "@@Hb" taken by parseHb
    std::uint16_t HbMonth = 0;
    std::uint16_t HbDay = 0;
    std::uint16_t HbHour = 0;
    std::uint16_t XJ01dl = 5;    // site-record body length: 5 or 9
    int lastLTI[90] = {};
    double prevTOW = 0.0;        // time of week the week count saw last (the last measurement), s
    // A time of week inside GPSweek where the log's week was found (its
    // first position fix or first ephemeris), s; -1 when none is known.
    double GPSweekTow = -1.0;
    // The first and the last epoch record written by writeRaw2 (week, s of
    // week): an interpolated file's header gives these times.
    bool recordWritten = false;
    std::uint16_t firstRecordWeek = 0, lastRecordWeek = 0;
    double firstRecordTow = 0.0, lastRecordTow = 0.0;
    bool makeINIpoint = false;
    std::string PoinName;
    std::string PointDescription;
    std::string PointDescriptionFull;
    std::string AntennaHeight;
    std::string INI_POINT_XYX;
    char macmArray[591] = {};
    char HbArray[HbLength] = {};
    char BfArray[BfStoreSlots * BfLength] = {};
    char rtcm1002[125] = {};
    char rtcm1019all[670] = {};
    char rtcm1006[27] = {};
    short numberOfEphemeres = -1;
    std::uint16_t rxSerNum = 0;
    std::uint16_t antHeight = 0;
    std::uint16_t ephCounter = 0;
    std::uint16_t timeForLockIndicator[32] = {};
    // Live encoder, per satellite number 1 to 32: the receiver's lock time in
    // the last "MACM" (a fall restarts the lock count) and the whole
    // 1500-cycle roll-overs that keep DF012 in range during one lock.
    std::int32_t rtcmLastLockTime[32] = {};
    std::int32_t rtcmPhaseRoll[32] = {};
    // Live encoder: the site-record body length of this receiver (5 for the
    // 11-byte form, 9 for the 15-byte form, 0 while not yet known), told
    // apart at the first site record as the log reader does; and the bytes
    // read behind a short record to tell it, which the next call reads first.
    std::uint16_t liveSiteBody = 0;
    char livePending[4] = {};
    std::uint8_t livePendingCount = 0;
    std::uint8_t livePendingPos = 0;
    bool fix3D = false;
    bool XJ01available = false;
    bool HbAvailable = false;
    bool modeContinuous = false;
    bool modeStopAndGo = false;
    bool modeStaticReceiver = false;
    bool modeStaticCollector = false;
    ErrorLogger Err;
    std::int32_t synchInterval = 5; // measurement interval, whole seconds
    StreamBuffer dynabuff;       // stream decoder's unconsumed bytes (2048 bound)
    // Stream decoder: time of week of the last "MACM", not finite before the
    // first; the ephemeris store (GPSsatVec) is bounded by it.
    double streamEpochTow = std::numeric_limits<double>::quiet_NaN();
    bool dointerpolate = false;
    std::string PaseText;

private:
    // The passes of generateRINEXfiles after its scan: the files written
    // and held, false when one cannot be.
    bool writeFiles(const std::string& binFileName, std::string pointName, std::string antennaHeight);
    // The log as scanRawFile found it last.
    LogFileState scanState_;
};

} // namespace VANDREL
