// Simulator of the maker's receiver (CW25 engine): writes byte-exact receiver
// logs ("*.??Y") and the same bytes as a live stream of per-second chunks,
// from a scenario with a known antenna trajectory and real broadcast
// ephemerides. Measurements are built from the geometry alone (no atmosphere):
//   C1 = rho + c (dtr - dts),  L1 = C1 / lambda + N   (IS-GPS-200 clock, L1 TGD)
// with rho the geometric range at signal transmission (Earth rotation applied
// to the satellite position), dtr the receiver clock (offset + drift) and N an
// integer ambiguity per satellite, changed on a cycle slip.
//
// Per epoch the receiver sends, in this order:
//   ["@@Bf" for each newly current ephemeris] ["@@Co"] "@@Hb"
//   [point record, stop-and-go survey] "MACM" [point record, continuous
//   survey] site record "XJ" 00 01
// and a static survey with a data collector starts with one point record.
#pragma once

#include "ZidSimNav.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zidsim {

enum class Survey { StaticReceiver, StaticCollector, StopAndGo, Continuous };

// A point of the survey: occupied from `start` to `end` (seconds from the log
// start). In a continuous survey end == start: a point marked on the move.
// Between points the antenna moves in a straight line (ECEF).
struct Occupation {
    double start = 0.0;
    double end = 0.0;
    double lat = 0.0, lon = 0.0, h = 0.0;  // antenna, WGS-84 degrees and m
    std::string name;                      // up to 20 characters
    std::string description;               // up to 98 characters ("" gives a 29-byte record)
    int heightValue = 1500;                // point record antenna height value
    int heightCode = 2;                    // its decimal code: metres = value / 10^(5 - code)
};

enum class FaultKind {
    BadChecksum,  // checksum byte of the epoch's message of `target` inverted
    Truncated,    // the epoch's message of `target` cut to `size` bytes
    Garbage,      // `size` bytes that hold no message tag, before the epoch
    FalseSync,    // an "@@Co" tag and `size` stray bytes before the epoch
    BadCount,     // the epoch's "MACM" count byte set to 20
};

enum class Kind { Bf = 1, Co = 2, Hb = 3, Site = 4, Macm = 5, Point = 6 };

struct Fault {
    FaultKind kind = FaultKind::BadChecksum;
    int epoch = 0;
    Kind target = Kind::Macm;
    int size = 0;
};

struct CycleSlip {
    int prn = 0;
    int epoch = 0;
    int cycles = 0;
};

struct Scenario {
    int week = 1590;                 // true continuous GPS week of the first epoch
    double startTow = 352800.0;      // true time of week of the first epoch, s
    int epochs = 60;
    double interval = 1.0;           // s
    double fraction = 0.137;         // receiver time tags lie this far past the second, s
    // Seconds added to the receiver's time tags and to its reported date
    // while the sky stays that of the unshifted time: the same measurements
    // written at another time of week (such as over the end of a week).
    double timeTagShift = 0.0;
    double lat = 50.45, lon = 30.52, h = 180.0;  // static antenna
    Survey survey = Survey::StaticReceiver;
    std::vector<Occupation> points;  // collector point, or the points of a kinematic survey
    double clockOffset = 2.5e-4;     // receiver clock at the first epoch, s
    double clockDrift = 2.0e-8;      // s/s
    double elevationMask = 10.0;     // degrees
    int maxSatellites = 12;          // 1 to 12
    int calendarWeeksBehind = 1024;  // the receiver's calendar lags GPS time by this
    int epochsWithoutFix = 0;        // first "@@Hb" messages without a 3D fix
    int ephemerisRepeat = 0;         // resend the current ephemerides every n epochs (0: once)
    int ionUtcRepeat = 3600;         // "@@Co" at the first epoch and every n epochs
    bool longSiteRecords = false;    // 15-byte site records in place of 11-byte ones
    std::uint16_t serialNumber = 120;
    std::uint16_t siteAntennaHeight = 15000;  // 0.1 mm
    std::vector<CycleSlip> slips;
    std::vector<Fault> faults;
    unsigned seed = 7;
};

// One satellite block of a "MACM" message.
struct MacmBlock {
    int prn = 0;
    int warning = 0;
    int cnr = 0;              // dB-Hz
    double phase = 0.0;       // cycles
    std::uint32_t pr = 0;     // units of 1/3.0e10 s
    std::int32_t doppler = 0; // units of 0.0001 Hz
    std::int32_t lock = 0;
};

struct TruthObs {
    int prn = 0;
    double pseudorange = 0.0;  // m, as the message carries it (0.01 m steps)
    double phase = 0.0;        // cycles
    int cnr = 0;
    std::int32_t lock = 0;
    double elevation = 0.0;
};

struct TruthEpoch {
    int week = 0;             // continuous GPS week of the receiver time tag
    std::int32_t towMs = 0;   // receiver time tag, ms of week
    std::array<double, 3> xyz{};  // antenna, ECEF m
    int point = -1;           // index of the occupied point, -1 while moving
    bool macmIntact = true;   // its "MACM" reaches the log unharmed
    std::vector<TruthObs> obs;
};

class ZiduvidSimulator {
public:
    ZiduvidSimulator(const Scenario& scenario, const NavFile& nav);

    std::size_t epochCount() const { return chunks_.size(); }
    // Bytes the receiver sends for epoch k (one second of a live stream).
    const std::string& chunk(std::size_t k) const { return chunks_.at(k); }
    std::string log() const;
    bool writeLog(const std::string& path) const;

    const std::vector<TruthEpoch>& truth() const { return truth_; }
    // Broadcast ephemerides in the log, as the receiver decoded them
    // (ICD scale factors), in order of transmission; repeats left out.
    const std::vector<NavRecord>& broadcast() const { return broadcast_; }
    // Length and checksum failures the log's faults cause in one pass of a
    // reader that skips a bad message and resumes inside its bytes.
    int expectedFailures() const { return expectedFailures_; }
    const Scenario& scenario() const { return sc_; }

    // ---- message encoders (checksums filled), for hand-built fixtures ------
    static std::array<unsigned char, 72> encodeEphemeris(const NavRecord& r);
    static NavRecord decodeEphemeris(int prn, const std::array<unsigned char, 72>& raw, int referenceWeek);
    static std::string bf(int prn, const std::array<unsigned char, 72>& raw);
    static std::string co(const IonUtc& ion);
    static std::string hb(const Calendar& reported, double latDeg, double lonDeg, double h, unsigned char status);
    static std::string macm(std::int32_t towMs, float clock, const std::vector<MacmBlock>& blocks,
                            unsigned char byte4 = 0x01);
    static std::string site(bool longForm, std::uint16_t serial, std::uint16_t antennaHeight);
    static std::string point(unsigned char flags, std::int16_t heightValue, const std::string& name,
                             const std::string& description);
    // XOR of s[from..to] inclusive.
    static unsigned char xorOf(const std::string& s, std::size_t from, std::size_t to);

private:
    void build(const NavFile& nav);
    std::array<double, 3> antennaAt(double t, int& point) const;

    Scenario sc_;
    std::vector<std::string> chunks_;
    std::vector<TruthEpoch> truth_;
    std::vector<NavRecord> broadcast_;
    int expectedFailures_ = 0;
};

} // namespace zidsim
