// Simulator of a base and a rover receiver observing the same satellites from
// one truth, for the positioning engine's tests. The base writes RTCM 3 (1006
// station record and 1004 L1 observations), the rover the maker's receiver
// stream ("@@Bf" ephemerides, "@@Hb", "MACM" measurements, site record), and,
// for checks with RTKLIB, the same rover measurements as RTCM 3 1004.
//
// Both receivers measure from one sky: orbits and clocks of real broadcast
// ephemerides (as the rover's "@@Bf" carries them, ICD scale factors), the
// geometric range at signal transmission with Earth rotation, receiver clocks
// with offset and drift, a Saastamoinen troposphere (standard atmosphere,
// 1/sin(elevation) mapping), white code and phase noise, an integer ambiguity
// per receiver and satellite and cycle slips on demand:
//   C1 = rho + c (dtr - dts) + T + e,    L1 = (rho + c (dtr - dts) + T) / lambda + N + eps
// No ionosphere: on the short baselines simulated here it cancels in the
// double differences. A receiver tags its measurements with its own clock:
// tag = true time + dtr.
#pragma once

#include "ZidSimNav.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rtksim {

enum class Receiver { Base = 0, Rover = 1 };

struct Slip {
    Receiver receiver = Receiver::Rover;
    int prn = 0;
    int epoch = 0;    // the first epoch with the new ambiguity
    int cycles = 1;
    // The receiver notices the slip and restarts its lock time; a slip it
    // misses keeps the lock time running, so that only the phases show it.
    bool flagged = true;
};

// A satellite that a receiver does not track from `from` to `to` epochs
// (inclusive); it comes back with its lock time restarted.
struct Outage {
    Receiver receiver = Receiver::Rover;
    int prn = 0;
    int from = 0;
    int to = 1 << 30;
};

struct PairScenario {
    int week = 1590;                 // continuous GPS week of the first epoch (brdc1820.10n)
    double startTow = 352800.0;      // true GPS time of the first epoch, s of week
    int epochs = 120;
    double interval = 1.0;           // s
    double baseLat = 50.45, baseLon = 30.52, baseH = 180.0;  // base antenna, WGS-84 degrees, m
    std::array<double, 3> baselineEnu{1000.0, 0.0, 0.0};     // rover antenna minus base antenna at the start, m
    std::array<double, 3> roverVelocityEnu{0.0, 0.0, 0.0};   // m/s; 0 for a static rover
    double baseFraction = 0.0;       // base time tags lie this far past the whole second, s
    double roverFraction = 0.0;      // likewise for the rover
    double baseClockOffset = 1.2e-4, baseClockDrift = 1.0e-9;    // s, s/s
    double roverClockOffset = -3.5e-4, roverClockDrift = 2.0e-8;
    bool troposphere = true;
    // The rover is the maker's receiver with its own antenna: its phase
    // centre lies above the reference point by the antenna's elevation-
    // dependent variation, and its signal strength follows the receiver's
    // expected curve (the tables a GPSSatellite carries).
    bool roverAntenna = true;
    double codeNoise = 0.3;          // m, one sigma
    double phaseNoise = 0.002;       // m, one sigma
    double elevationMask = 10.0;     // degrees, each receiver on its own sky
    int maxSatellites = 12;          // per receiver, the highest ones
    int stationId = 7;
    double baseAntennaHeight = 0.0;  // m, in the 1006 record (the ARP is the phase centre)
    int stationEvery = 10;           // a 1006 record at the first and every n-th base epoch
    bool stationRecords = true;      // false: no 1006 at all (the host enters the base's coordinates)
    std::vector<Slip> slips;
    std::vector<Outage> outages;
    // Seconds each satellite in view at the first epoch has already been
    // tracked (a receiver switched on earlier); 0 starts every lock then.
    int initialLockSeconds = 60;
    unsigned seed = 1;
};

struct SatTruth {
    int prn = 0;
    double elevation = 0.0;          // seen from the base, degrees
    bool base = false, rover = false;  // tracked by the receiver this epoch
    long long ambBase = 0, ambRover = 0;  // cycles
    double prBase = 0.0, prRover = 0.0;   // m, as encoded
    double phaseBase = 0.0, phaseRover = 0.0;  // cycles, as encoded
    double rhoBase = 0.0, rhoRover = 0.0;      // geometric ranges, m
};

struct EpochTruth {
    int week = 0;                    // week of the time tags
    std::int32_t baseTowMs = 0, roverTowMs = 0;  // time tags, ms of week
    std::array<double, 3> baseXyz{}, roverXyz{};  // antennas, ECEF m
    std::vector<SatTruth> sats;      // every satellite either receiver tracks, ascending PRN
};

class RtkPairSimulator {
public:
    RtkPairSimulator(const PairScenario& scenario, const zidsim::NavFile& nav);

    std::size_t epochCount() const { return truth_.size(); }
    // Bytes each receiver sends for epoch k.
    const std::string& baseChunk(std::size_t k) const { return base_.at(k); }
    const std::string& roverChunk(std::size_t k) const { return rover_.at(k); }
    const std::string& roverRtcmChunk(std::size_t k) const { return roverRtcm_.at(k); }
    std::string baseStream() const;
    std::string roverStream() const;
    std::string roverRtcmStream() const;

    const std::vector<EpochTruth>& truth() const { return truth_; }
    const PairScenario& scenario() const { return sc_; }
    std::array<double, 3> baseXyz() const { return baseXyz_; }
    // Ephemerides as the rover broadcasts them (one per record, first sending).
    const std::vector<zidsim::NavRecord>& broadcast() const { return broadcast_; }

    // The double-difference integer (rover minus base, prn minus ref) of
    // epoch k; both satellites must be tracked by both receivers.
    long long ddInteger(std::size_t k, int ref, int prn) const;

    // An RTCM 3 1004 message (L1 only, no L2) and a 1006 record.
    struct Obs1004 {
        int prn = 0;
        double pr = 0.0;          // m
        double phase = 0.0;       // cycles
        double cnr = 0.0;         // dB-Hz
        int lockSeconds = 0;
    };
    // Encodes the observations; returns the values as a decoder will
    // reconstruct them in `decoded` (pseudorange in 0.02 m, phase in 0.0005 m).
    static std::string rtcm1004(int station, std::int32_t towMs, const std::vector<Obs1004>& obs,
                                std::vector<Obs1004>* decoded = nullptr);
    static std::string rtcm1006(int station, const std::array<double, 3>& arp, double antennaHeight);
    // DF013 lock time indicator of a lock time in seconds.
    static unsigned lockIndicator(int seconds);

private:
    void build(const zidsim::NavFile& nav);

    PairScenario sc_;
    std::array<double, 3> baseXyz_{};
    std::vector<std::string> base_, rover_, roverRtcm_;
    std::vector<EpochTruth> truth_;
    std::vector<zidsim::NavRecord> broadcast_;
};

// Saastamoinen zenith delay of a standard atmosphere at height h (m), mapped
// by 1/sin(elevation): the troposphere of the simulated sky, m.
double troposphere(double latDeg, double h, double elevationDeg);

} // namespace rtksim
