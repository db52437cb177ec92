// The receiver logs of the converter benchmarks and comparisons; see
// realistic_logs.h.
#include "realistic_logs.h"

#include "UbxSohLogs.h"
#include "ZiduvidSimulator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

using namespace vandtest;
namespace fs = std::filesystem;

namespace vandbench {

namespace {

const std::string kNav = std::string(VAND_DATA_DIR) + "/rinex/brdc1820.10n";
constexpr int kWeek = 1590;
// GPS weeks begin on Sunday, so Thursday starts at 4 * 86400 = 345600 s.
constexpr double kStartTow = 345600.0; // 2010-07-01 00:00 GPS time

// The ephemerides and the receiver position that the simulated epochs are computed from. If no
// ephemeris can be read, the constructor ends the whole process with status 2, so callers do not
// see this case as a return value.
struct Sky {
    std::vector<BroadcastEph> ephs;
    double rx[3];
    Sky()
    {
        ephs = readBroadcastEphemerides(kNav);
        if (ephs.empty()) {
            std::fprintf(stderr, "cannot read %s\n", kNav.c_str());
            std::exit(2);
        }
        geodeticToEcef(50.45, 30.52, 180.0, rx);
    }
};

// NMEA sentence with its checksum and line end.
std::string nmea(const std::string& body)
{
    // The checksum is the XOR of the characters between the dollar sign and the asterisk, neither
    // of them included.
    unsigned x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return "$" + body + tail;
}

// Time of day from seconds of the week, in GPS time with no leap seconds taken off and with
// fractions cut. For 349325 the remainder is 3725 s, which gives 010205.00.
std::string hhmmss(double tow)
{
    const long s = static_cast<long>(std::fmod(tow, 86400.0));
    char b[48];
    std::snprintf(b, sizeof b, "%02ld%02ld%02ld.00", s / 3600, s / 60 % 60, s % 60);
    return b;
}

// The sentences a receiver sends once a second beside its binary messages.
Bytes nmeaSet(double tow, const std::vector<SimObs>& obs)
{
    std::string t = hhmmss(tow);
    // The fixed position is the receiver's in degrees and minutes: 50.45 is 50 degrees 27 minutes,
    // 30.52 is 30 degrees 31.2 minutes.
    std::string s = nmea("GPGGA," + t + ",5027.0000,N,03031.2000,E,1," + std::to_string(obs.size())
                         + ",0.9,180.0,M,26.1,M,,");
    s += nmea("GPRMC," + t + ",A,5027.0000,N,03031.2000,E,0.012,0.00,010710,,,A");
    std::string gsa = "GPGSA,A,3";
    // GSA has twelve satellite fields whatever the number in use; the spare ones stay empty but
    // keep their commas.
    for (std::size_t i = 0; i < 12; ++i)
        gsa += "," + (i < obs.size() ? std::to_string(obs[i].prn) : std::string());
    s += nmea(gsa + ",1.6,0.9,1.3");
    // Four satellites fit in one GSV sentence, so the count is rounded up: 9 satellites give 3
    // pages of 4, 4 and 1. Without satellites no GSV is sent.
    const std::size_t pages = (obs.size() + 3) / 4;
    for (std::size_t p = 0; p < pages; ++p) {
        std::string g = "GPGSV," + std::to_string(pages) + "," + std::to_string(p + 1) + "," + std::to_string(obs.size());
        for (std::size_t i = 4 * p; i < std::min(obs.size(), 4 * p + 4); ++i) {
            char b[64];
            // The azimuth is made up from the PRN and stays constant per satellite: PRN 12 gives
            // 444 % 360 = 84.
            std::snprintf(b, sizeof b, ",%02d,%02d,%03d,%02d", obs[i].prn, static_cast<int>(obs[i].elevation),
                          static_cast<int>((obs[i].prn * 37) % 360), static_cast<int>(std::lround(obs[i].cno)));
            g += b;
        }
        s += nmea(g);
    }
    return Bytes(s.begin(), s.end());
}

// Pseudo-random payload for messages whose content does not matter here. The sequence of mt19937
// is fixed by the C++ standard, so a seed gives the same bytes on every run and the logs stay
// comparable.
Bytes filler(std::size_t n, unsigned seed)
{
    Bytes b(n);
    std::mt19937 rng(seed);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

// Subframe `id` (1 to 5) of `eph` as the ten 24-bit words RXM-SFRB carries.
Bytes ubxSfrb(const BroadcastEph& eph, int id, double tow, unsigned channel)
{
    // Eight data words for each of subframes 1 to 3, in that order.
    std::uint32_t w[24];
    encodeSubframes(eph, w);
    Bytes p;
    putU8(p, channel);
    putU8(p, static_cast<unsigned>(eph.prn));
    const std::uint32_t tlm = 0x8B0000u;
    // The handover word carries the 17-bit time count of the next subframe, in units of 6 s, above
    // the subframe number. At 345600 s the count is 57600 + 1 = 57601.
    const std::uint32_t how = ((static_cast<std::uint32_t>(tow / 6.0) + 1u) & 0x1FFFFu) << 7
                              | (static_cast<std::uint32_t>(id) << 2);
    putU32le(p, tlm);
    putU32le(p, how);
    // Subframe 2, for example, takes w[8] to w[15]. Subframes 4 and 5 have no ephemeris data, so
    // they get one word with 0x44 or 0x45 in its top byte and then seven zero words.
    for (int k = 0; k < 8; ++k)
        putU32le(p, id <= 3 ? w[8 * (id - 1) + k] : (k == 0 ? (0x40u | static_cast<std::uint32_t>(id)) << 16 : 0u));
    return ubxFrame(0x02, 0x11, p);
}

// One epoch of the realistic logs: the visible satellites with their
// ephemerides and the ephemerides that are new at this epoch.
struct Epoch {
    double tow;
    std::vector<SimObs> obs;
    // The pointers refer to ephemerides owned by the Sky, which must outlive the epoch. Whatever
    // is in fresh is also in current.
    std::vector<const BroadcastEph*> fresh;
    std::vector<const BroadcastEph*> current;
};

// Steps through the sky one second per call of next(). It remembers which ephemeris was last sent
// for each satellite, so each log needs its own source: a new one starts at kStartTow and
// announces the ephemerides of all satellites in view again. It keeps only a reference to the Sky.
class EpochSource {
public:
    explicit EpochSource(const Sky& sky) : sky_(sky) {}
    Epoch next()
    {
        Epoch e;
        e.tow = kStartTow + k_;
        // The receiver clock starts 0.25 ms off and drifts by 20 ns per second, so after 300
        // epochs the bias is 0.256 ms.
        const double bias = 2.5e-4 + 2.0e-8 * k_;
        e.obs = simulateEpoch(sky_.ephs, sky_.rx, kWeek, e.tow, bias, 10.0);
        if (e.obs.size() > 12)
            e.obs.resize(12);
        for (const SimObs& o : e.obs) {
            // A satellite without an ephemeris keeps its measurement but adds no entry to current,
            // so obs and current need not match index by index.
            const BroadcastEph* eph = nearestEphemeris(sky_.ephs, o.prn, kWeek, e.tow);
            if (!eph)
                continue;
            e.current.push_back(eph);
            // Comparing addresses is enough because the ephemerides stay in place. A PRN seen for
            // the first time has a null entry and so counts as new; one that sets and rises again
            // with the same ephemeris is not announced twice.
            if (sent_[o.prn] != eph) {
                sent_[o.prn] = eph;
                e.fresh.push_back(eph);
            }
        }
        ++k_;
        return e;
    }

private:
    const Sky& sky_;
    long k_ = 0;
    std::map<int, const BroadcastEph*> sent_;
};

// Puts new ephemerides ahead of the measurements. The subframes are staggered by satellite index:
// at k = 0 satellites 0 and 6 send one, at k = 1 satellites 5 and 11. The subframe number advances
// every 6 s and returns to 1 after 30 s.
Bytes ubxEpoch(const Epoch& e, long k)
{
    const double x = 3173447.2, y = 1871226.9, z = 4892843.4;
    Bytes b;
    for (const BroadcastEph* eph : e.fresh)
        append(b, ubxRxmEph(*eph));
    append(b, ubxRxmRaw(kWeek, e.tow, e.obs));
    // Subframes: each tracked satellite completes one every 6 s.
    for (std::size_t i = 0; i < e.current.size(); ++i)
        if ((k + static_cast<long>(i)) % 6 == 0)
            append(b, ubxSfrb(*e.current[i], static_cast<int>((k / 6) % 5) + 1, e.tow, static_cast<unsigned>(i)));
    append(b, ubxNavSol(x, y, z));
    // From here on the payloads are filler: the message numbers and lengths are those of the real
    // messages, the contents are random.
    append(b, ubxFrame(0x01, 0x02, filler(28, static_cast<unsigned>(k))));   // NAV-POSLLH
    append(b, ubxFrame(0x01, 0x03, filler(16, static_cast<unsigned>(k + 1)))); // NAV-STATUS
    append(b, ubxFrame(0x01, 0x04, filler(18, static_cast<unsigned>(k + 2)))); // NAV-DOP
    append(b, ubxFrame(0x01, 0x12, filler(36, static_cast<unsigned>(k + 3)))); // NAV-VELNED
    append(b, ubxFrame(0x01, 0x20, filler(16, static_cast<unsigned>(k + 4)))); // NAV-TIMEGPS
    append(b, ubxFrame(0x01, 0x22, filler(20, static_cast<unsigned>(k + 5)))); // NAV-CLOCK
    append(b, ubxFrame(0x01, 0x30, filler(8 + 12 * 16, static_cast<unsigned>(k + 6)))); // NAV-SVINFO, 16 channels
    append(b, nmeaSet(e.tow, e.obs));
    return b;
}

// The SOH counterpart of ubxEpoch, with the same order of ephemerides, measurements, other
// messages and NMEA. Here k only seeds the filler.
Bytes sohEpoch(const Epoch& e, long k)
{
    const double x = 3173447.2, y = 1871226.9, z = 4892843.4;
    Bytes b;
    for (const BroadcastEph* eph : e.fresh)
        append(b, sohEphemeris(*eph));
    append(b, sohMeasurements(e.tow, e.obs));
    append(b, sohFrame(20, filler(71, static_cast<unsigned>(k))));       // navigation data, user coordinates
    append(b, sohPosition(kWeek, e.tow, x, y, z));                        // navigation data, ECEF
    append(b, sohFrame(33, filler(3 + 12 * 9, static_cast<unsigned>(k + 1)))); // channel status, 12 channels
    append(b, sohFrame(43, filler(36, static_cast<unsigned>(k + 2))));   // DOP
    append(b, sohFrame(45, filler(60, static_cast<unsigned>(k + 3))));   // timing
    append(b, sohFrame(48, filler(120, static_cast<unsigned>(k + 4))));  // satellite status
    append(b, nmeaSet(e.tow, e.obs));
    return b;
}

} // namespace

// Writes whole epochs until the limit is reached, so the file ends on a complete epoch and may run
// past the limit by part of one. Any kind other than "ubx" gives the SOH log. The size is counted
// from the generated bytes, so the loop ends even if writing fails, and the stream state is
// checked afterwards.
int writeRealisticLog(const std::string& kind, double megabytes, const std::string& path)
{
    Sky sky;
    EpochSource src(sky);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto limit = static_cast<std::uintmax_t>(megabytes * 1e6);
    std::uintmax_t size = 0;
    for (long k = 0; size < limit; ++k) {
        const Epoch e = src.next();
        const Bytes b = kind == "ubx" ? ubxEpoch(e, k) : sohEpoch(e, k);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        size += b.size();
    }
    return out.good() ? 0 : 1;
}

namespace {

void save(const fs::path& dir, const std::string& name, const Bytes& b) { writeFile((dir / name).string(), b); }

Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size()))); }

} // namespace

// Builds the u-blox and SOH variants from 300 shared epochs each, then the simulator's survey
// logs. Returns 2 if the navigation file cannot be loaded for the simulator and 1 if one of its
// logs cannot be written.
int writeFixtureLogs(const fs::path& dir)
{
    fs::create_directories(dir);
    Sky sky;
    // Realistic short logs of both kinds, and variants of their shape.
    for (const std::string kind : {"ubx", "soh"}) {
        // A fresh source per kind makes both logs start at the same epoch with all ephemerides
        // sent again.
        EpochSource src(sky);
        Bytes whole, measurementsOnly, ephemeridesOnly;
        std::vector<Bytes> frames;
        for (long k = 0; k < 300; ++k) {
            const Epoch e = src.next();
            const Bytes b = kind == "ubx" ? ubxEpoch(e, k) : sohEpoch(e, k);
            append(whole, b);
            const Bytes m = kind == "ubx" ? ubxRxmRaw(kWeek, e.tow, e.obs) : sohMeasurements(e.tow, e.obs);
            append(measurementsOnly, m);
            frames.push_back(m);
            for (const BroadcastEph* eph : e.fresh)
                append(ephemeridesOnly, kind == "ubx" ? ubxRxmEph(*eph) : sohEphemeris(*eph));
        }
        const std::string ext = kind == "ubx" ? ".ubx" : ".bin";
        save(dir, kind + "_real" + ext, whole);
        // The cut takes no account of frame limits, so the file can end in the middle of a
        // message.
        save(dir, kind + "_cut" + ext, cut(whole, whole.size() / 2 + 333));
        save(dir, kind + "_measurements_only" + ext, measurementsOnly);
        save(dir, kind + "_ephemerides_only" + ext, ephemeridesOnly);
        save(dir, kind + "_single_epoch" + ext, frames.front());
        const std::uint8_t s1 = kind == "ubx" ? 0xB5 : 0x01, s2 = kind == "ubx" ? 0x62 : 0x17;
        save(dir, kind + "_in_noise" + ext, framesInNoise(frames, 40, s1, s2, 11));
        // Every measurement frame's time one week later after the first half:
        // a week boundary in the middle.
        Bytes weeks;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Frame 149 is labelled 604799 s of the first week and frame 150 is 0 s of the next.
            const double tow = i < 150 ? 604800.0 - 150 + static_cast<double>(i) : static_cast<double>(i - 150);
            const int week = i < 150 ? kWeek : kWeek + 1;
            // The satellites are still computed for the original, continuous time; only the labels
            // jump. The SOH frame is given no week, so there the turn shows only as the time
            // falling back to zero.
            const auto obs = simulateEpoch(sky.ephs, sky.rx, kWeek, kStartTow + static_cast<double>(i), 1e-4);
            append(weeks, kind == "ubx" ? ubxRxmRaw(week, tow, obs) : sohMeasurements(tow, obs));
        }
        save(dir, kind + "_week_boundary" + ext, weeks);
    }
    save(dir, "random.dat", randomBytes(200000, 5));
    save(dir, "empty.dat", Bytes{});

    // The maker's receiver: every survey kind, faults, ephemerides repeated.
    zidsim::NavFile nav;
    if (!nav.load(kNav))
        return 2;
    struct Case {
        const char* name;
        zidsim::Survey survey;
        bool faults;
    };
    // The last case repeats the survey of the first with faults added, so any difference between
    // the two comes from the faults.
    const Case cases[] = {{"0120301A.10Y", zidsim::Survey::StaticReceiver, false},
                          {"0120302A.10Y", zidsim::Survey::StaticCollector, false},
                          {"0120303A.10Y", zidsim::Survey::StopAndGo, false},
                          {"0120304A.10Y", zidsim::Survey::Continuous, false},
                          {"0120305A.10Y", zidsim::Survey::StaticReceiver, true}};
    for (const Case& c : cases) {
        zidsim::Scenario sc;
        sc.startTow = kStartTow;
        sc.epochs = 600;
        sc.survey = c.survey;
        sc.ephemerisRepeat = 120;
        if (c.survey != zidsim::Survey::StaticReceiver) {
            // Points start at 60, 240 and 420 and last 100, except in the continuous survey, where
            // start and end coincide. The collector's static survey stops after the first point.
            // Each step of 0.0001 degree is about 11 m north.
            for (int p = 0; p < 3; ++p) {
                zidsim::Occupation o;
                o.start = 60.0 + 180.0 * p;
                o.end = c.survey == zidsim::Survey::Continuous ? o.start : o.start + 100.0;
                o.lat = 50.45 + 0.0001 * p;
                o.lon = 30.52;
                o.h = 180.0;
                o.name = "PT" + std::to_string(p);
                o.description = "point " + std::to_string(p);
                sc.points.push_back(o);
                if (c.survey == zidsim::Survey::StaticCollector)
                    break;
            }
        }
        if (c.faults) {
            sc.faults.push_back({zidsim::FaultKind::BadChecksum, 10, zidsim::Kind::Macm, 0});
            sc.faults.push_back({zidsim::FaultKind::Truncated, 20, zidsim::Kind::Hb, 30});
            sc.faults.push_back({zidsim::FaultKind::Garbage, 30, zidsim::Kind::Macm, 500});
            sc.faults.push_back({zidsim::FaultKind::FalseSync, 40, zidsim::Kind::Macm, 7});
            sc.faults.push_back({zidsim::FaultKind::BadCount, 50, zidsim::Kind::Macm, 0});
        }
        zidsim::ZiduvidSimulator sim(sc, nav);
        if (!sim.writeLog((dir / c.name).string()))
            return 1;
    }
    // Static logs over the end of a week (a sky moved there): the turn inside
    // the first seven epochs, and in the middle of the log.
    zidsim::NavFile weekEnd = nav;
    // Moves the ephemerides by 2.5 days. The end of the week, 604800, then falls where 388800 was,
    // noon of the file's day, so there are ephemerides on both sides of it.
    weekEnd.shiftSeconds(216000.0);
    // The first start is 5 s before the week ends, the second 300 s before it, halfway through 600
    // epochs of one second.
    for (const auto& [name, startTow] : {std::pair<const char*, double>{"0120306A.10Y", 604795.0},
                                         std::pair<const char*, double>{"0120307A.10Y", 604500.0}}) {
        zidsim::Scenario sc;
        sc.startTow = startTow;
        sc.epochs = 600;
        sc.ephemerisRepeat = 120;
        zidsim::ZiduvidSimulator sim(sc, weekEnd);
        if (!sim.writeLog((dir / name).string()))
            return 1;
    }
    return 0;
}

} // namespace vandbench
