/*
 * Simulates a base and a rover GPS receiver epoch by epoch and writes what each would send,
 * together with the true values behind it. The constructor runs the whole simulation through
 * build; the stream methods and ddInteger then only read what it stored. For each epoch, build
 * moves the rover, tags the time, picks each receiver's satellites, forms code and phase from
 * sight, and encodes them. Ambiguities and lock counts carry over from epoch to epoch, while noise
 * comes from hashed keys, so it does not depend on the order of calls. The truth keeps
 * pseudoranges as rounded by the encoding, because a decoder can recover no more.
 */
#include "RtkPairSimulator.h"

#include "RtcmFrameBuilder.h"
#include "ZiduvidSimulator.h"

#include "gnss/GPSSatellite.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace rtksim {
namespace {

constexpr double kC = 299792458.0;
constexpr double kLambda = kC / 1575420000.0;
constexpr double kOmegaE = 7.2921151467e-5;
constexpr double kPi = 3.14159265358979323846;
constexpr double kLightMs = 299792.458; // DF014 unit, m

// Only rotates the east, north, up vector into earth-centred axes. The result is a difference to
// be added to a station's coordinates, not a position.
std::array<double, 3> enuToEcefOffset(double latDeg, double lonDeg, const std::array<double, 3>& enu)
{
    const double p = latDeg * kPi / 180.0, l = lonDeg * kPi / 180.0;
    const double e = enu[0], n = enu[1], u = enu[2];
    return {-std::sin(l) * e - std::sin(p) * std::cos(l) * n + std::cos(p) * std::cos(l) * u,
            std::cos(l) * e - std::sin(p) * std::sin(l) * n + std::cos(p) * std::sin(l) * u,
            std::cos(p) * n + std::sin(p) * u};
}

// WGS-84 ECEF to geodetic degrees and m (Bowring).
std::array<double, 3> ecefToGeodetic(const std::array<double, 3>& x)
{
    // One closed step without iteration, good for points near the Earth's surface. The height
    // divides by the cosine of the latitude, so the point must stay away from the poles.
    const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f);
    const double b = a * (1 - f), ep2 = (a * a - b * b) / (b * b);
    const double p = std::hypot(x[0], x[1]);
    const double th = std::atan2(x[2] * a, p * b);
    const double la = std::atan2(x[2] + ep2 * b * std::pow(std::sin(th), 3), p - e2 * a * std::pow(std::cos(th), 3));
    const double nn = a / std::sqrt(1 - e2 * std::sin(la) * std::sin(la));
    return {la * 180.0 / kPi, std::atan2(x[1], x[0]) * 180.0 / kPi, p / std::cos(la) - nn};
}

// rho is in metres, clock in seconds and el in degrees.
struct Sight {
    double rho = 0.0, clock = 0.0, el = 0.0;
};

// Range at signal transmission (light time iterated, Earth rotation during
// the flight) and satellite clock, for a receiver at rx at true time t.
Sight sight(const zidsim::NavRecord& b, int week, double t, const std::array<double, 3>& rx)
{
    // A first guess of the flight time, about 22,500 km of range. Each round shrinks the error by
    // roughly the satellite's speed over that of light, so five rounds are ample.
    double tau = 0.075;
    Sight out;
    zidsim::SatState s;
    for (int iter = 0; iter < 5; ++iter) {
        s = zidsim::satState(b, week, t - tau);
        // The Earth turns while the signal flies, so the satellite is rotated into the axes valid
        // at reception. For 0.075 s the angle is about 5.5e-6 rad, which moves the satellite by up
        // to some 145 m.
        const double a = kOmegaE * tau;
        const double xr = s.x * std::cos(a) + s.y * std::sin(a);
        const double yr = -s.x * std::sin(a) + s.y * std::cos(a);
        const double dx = xr - rx[0], dy = yr - rx[1], dz = s.z - rx[2];
        out.rho = std::sqrt(dx * dx + dy * dy + dz * dz);
        tau = out.rho / kC;
    }
    out.clock = s.clock;
    out.el = zidsim::elevationDeg(rx, s.x, s.y, s.z);
    return out;
}

// One receiver's carrier tracking of one satellite, kept across epochs. amb stays constant while
// the satellite is tracked, except for slips; lockEpochs counts the epochs since acquisition or
// the last flagged slip.
struct Track {
    bool tracked = false;
    long long amb = 0;
    int lockEpochs = 0;
    int arc = 0; // how often the satellite was acquired
};

// Random values that depend only on what they belong to (seed, receiver,
// satellite, epoch or tracking arc, purpose), so that a slip or an outage in
// one scenario leaves every other value as in the scenario without it.
std::uint64_t mix(std::uint64_t x)
{
    // The SplitMix64 step. Every operation in it can be undone on 64 bits, so two different inputs
    // never give the same output.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t key(unsigned seed, int receiver, int prn, int index, int purpose)
{
    // Each value is mixed in before the next one is added, so swapping receiver and satellite
    // numbers gives another key. The purposes in use are 0 for the ambiguity, 1 for code noise and
    // 2 for phase noise.
    std::uint64_t h = mix(seed);
    for (std::uint64_t v : {std::uint64_t(receiver), std::uint64_t(prn), std::uint64_t(std::uint32_t(index)),
                            std::uint64_t(purpose)})
        h = mix(h ^ v);
    return h;
}

// Keeps the upper 53 bits, as many as a double holds exactly. The added half keeps the result
// above 0, which the logarithm in gaussian needs.
double uniform01(std::uint64_t h) { return (static_cast<double>(h >> 11) + 0.5) * (1.0 / 9007199254740992.0); }

double gaussian(std::uint64_t h)
{
    // Box-Muller transform. The second uniform value comes from mixing the key once more, so one
    // key is enough for one normal value.
    const double u1 = uniform01(h), u2 = uniform01(mix(h));
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

// Linear interpolation in a table of values by elevation; 0 outside it.
double tableAt(const std::vector<double>& el, const std::vector<double>& v, double e)
{
    for (std::size_t i = 1; i < el.size() && i < v.size(); ++i) {
        // The product is not positive exactly when e lies between a and b, whichever is larger, so
        // rising and falling tables both work. Equal neighbours are passed over because they would
        // divide by zero. With a = 10, b = 20, values 2 and 4 and e = 15, the result is 3.
        const double a = el[i - 1], b = el[i];
        if ((e - a) * (e - b) <= 0.0 && a != b)
            return v[i - 1] + (v[i] - v[i - 1]) * (e - a) / (b - a);
    }
    return 0.0;
}

// The rover antenna's phase-centre variation (m) and the receiver's expected
// signal strength (dB-Hz) at an elevation.
struct RoverAntenna {
    std::vector<double> pcvEl, pcvMm, snrEl, snr;
    RoverAntenna()
    {
        // The tables are taken from the library's satellite class, so the simulated antenna
        // follows the same curves as that class. The loop stops at the shorter of the two signal
        // strength tables.
        VANDREL::GPSSatellite s;
        pcvEl = s.elvec;
        pcvMm = s.pcvec;
        for (std::size_t i = 0; i < s.elevec.size() && i < s.snrvec.size(); ++i) {
            snrEl.push_back(s.elevec[i]);
            snr.push_back(s.snrvec[i]);
        }
    }
    // The table is in millimetres, the result in metres. Outside 10 to 90 degrees there is no
    // variation at all.
    double pcv(double el) const { return el >= 10.0 && el <= 90.0 ? tableAt(pcvEl, pcvMm, el) / 1000.0 : 0.0; }
    // Unlike pcv, this holds the end values: a satellite at 5 degrees gets the strength listed for
    // 10.
    double expectedSnr(double el) const { return tableAt(snrEl, snr, std::clamp(el, 10.0, 90.0)); }
};

} // namespace

// Slant delay in metres: a dry and a wet zenith part from a standard atmosphere at height h,
// divided by the sine of the elevation. At sea level and 45 degrees latitude the zenith sum is
// about 2.43 m, so 30 degrees elevation gives about 4.85 m.
double troposphere(double latDeg, double h, double elevationDeg)
{
    if (elevationDeg <= 0.0)
        return 0.0;
    // Heights below zero count as sea level. The pressure formula needs h below about 44 km, where
    // the base of its power reaches zero.
    const double hh = std::max(h, 0.0);
    const double pres = 1013.25 * std::pow(1.0 - 2.2557e-5 * hh, 5.2568);
    const double temp = 15.0 - 6.5e-3 * hh + 273.16;
    const double e = 6.108 * 0.7 * std::exp((17.15 * temp - 4684.0) / (temp - 38.45));
    const double sinEl = std::sin(elevationDeg * kPi / 180.0);
    const double dry = 0.0022768 * pres / (1.0 - 0.00266 * std::cos(2.0 * latDeg * kPi / 180.0) - 0.00028 * hh / 1e3);
    const double wet = 0.002277 * (1255.0 / temp + 0.05) * e;
    return (dry + wet) / sinEl;
}

// Codes a lock time in seconds into the 7 bits of DF013, with steps that double from 1 s to 32 s.
// The ranges join without a gap: 71 gives 47, 72 gives 48, 936 gives 126, and from 937 on it is
// 127. The code never falls while lock lasts, so a drop tells the decoder that lock was lost.
unsigned RtkPairSimulator::lockIndicator(int t)
{
    if (t < 0)
        t = 0;
    if (t < 24)
        return static_cast<unsigned>(t);
    if (t < 72)
        return static_cast<unsigned>((t + 24) / 2);
    if (t < 168)
        return static_cast<unsigned>((t + 120) / 4);
    if (t < 360)
        return static_cast<unsigned>((t + 408) / 8);
    if (t < 744)
        return static_cast<unsigned>((t + 1176) / 16);
    if (t < 937)
        return static_cast<unsigned>((t + 3096) / 32);
    return 127;
}

// Writes one 1004 frame and, if decoded is given, fills it with the values a receiver of the frame
// would compute. The satellite count has 5 bits, so obs may hold at most 31 entries.
std::string RtkPairSimulator::rtcm1004(int station, std::int32_t towMs, const std::vector<Obs1004>& obs,
                                       std::vector<Obs1004>* decoded)
{
    vandtest::RtcmMessage m;
    m.u(12, 1004).u(12, static_cast<std::uint64_t>(station)).u(30, static_cast<std::uint64_t>(towMs));
    m.u(1, 0).u(5, obs.size()).u(1, 0).u(3, 0);
    if (decoded)
        decoded->clear();
    for (const Obs1004& o : obs) {
        // The pseudorange is split into whole light milliseconds and a rest in steps of 0.02 m.
        // For 22000000.013 m that is 73 and 5757529 steps, which reads back as 22000000.014 m.
        const double amb = std::floor(o.pr / kLightMs);                                   // DF014
        const auto df011 = static_cast<std::int64_t>(std::llround((o.pr - amb * kLightMs) / 0.02));
        const double prRec = amb * kLightMs + static_cast<double>(df011) * 0.02;
        // The phase is sent as its difference from the rounded pseudorange, not the exact one,
        // because the decoder adds it to the rounded value.
        const auto df012 = static_cast<std::int64_t>(std::llround((o.phase * kLambda - prRec) / 0.0005));
        // The field is signed with 20 bits, so the difference must stay below 262.144 m. Large
        // ambiguities or slips run into this limit; throwing prevents a silently cut value.
        if (std::llabs(df012) >= (1 << 19))
            throw std::runtime_error("1004: phase range lies too far from the pseudorange");
        // Steps of 0.25 dB-Hz in 8 bits: 45.3 becomes 181, read back as 45.25, and anything above
        // 63.75 is held there.
        const unsigned cnr = static_cast<unsigned>(std::clamp(std::lround(o.cnr * 4.0), 0L, 255L));
        m.u(6, static_cast<std::uint64_t>(o.prn)).u(1, 0).u(24, static_cast<std::uint64_t>(df011)).s(20, df012);
        m.u(7, lockIndicator(o.lockSeconds)).u(8, static_cast<std::uint64_t>(amb)).u(8, cnr);
        m.u(2, 0).s(14, -8192).s(20, -524288).u(7, 0).u(8, 0); // no L2: DF017 and DF018 at their invalid values
        if (decoded) {
            Obs1004 d = o;
            d.pr = prRec;
            d.phase = (prRec + static_cast<double>(df012) * 0.0005) / kLambda;
            d.cnr = cnr / 4.0;
            decoded->push_back(d);
        }
    }
    const std::vector<unsigned char> f = m.frame();
    return std::string(f.begin(), f.end());
}

std::string RtkPairSimulator::rtcm1006(int station, const std::array<double, 3>& arp, double antennaHeight)
{
    vandtest::RtcmMessage m;
    m.u(12, 1006).u(12, static_cast<std::uint64_t>(station)).u(6, 0).u(1, 1).u(1, 0).u(1, 0).u(1, 0);
    // Coordinates and antenna height go out in units of 0.1 mm, hence the factor 1e4. The height
    // field is unsigned with 16 bits, so it must lie between 0 and 6.5535 m.
    m.s(38, std::llround(arp[0] * 1e4)).u(1, 1).u(1, 0).s(38, std::llround(arp[1] * 1e4)).u(2, 0);
    m.s(38, std::llround(arp[2] * 1e4)).u(16, static_cast<std::uint64_t>(std::llround(antennaHeight * 1e4)));
    const std::vector<unsigned char> f = m.frame();
    return std::string(f.begin(), f.end());
}

RtkPairSimulator::RtkPairSimulator(const PairScenario& scenario, const zidsim::NavFile& nav) : sc_(scenario)
{
    // sc_ is already set by the initialiser list, and build reads it throughout.
    build(nav);
}

std::string RtkPairSimulator::baseStream() const
{
    std::string s;
    for (const std::string& c : base_)
        s += c;
    return s;
}

std::string RtkPairSimulator::roverStream() const
{
    std::string s;
    for (const std::string& c : rover_)
        s += c;
    return s;
}

std::string RtkPairSimulator::roverRtcmStream() const
{
    std::string s;
    for (const std::string& c : roverRtcm_)
        s += c;
    return s;
}

// The true double-difference ambiguity at epoch k: rover minus base for prn, less the same for
// ref. With 5 and 2 for prn and 10 and 4 for ref it is 3 - 6 = -3. An epoch out of range throws,
// as does a satellite that either receiver did not observe.
long long RtkPairSimulator::ddInteger(std::size_t k, int ref, int prn) const
{
    const EpochTruth& e = truth_.at(k);
    const SatTruth *r = nullptr, *p = nullptr;
    for (const SatTruth& s : e.sats) {
        if (s.prn == ref)
            r = &s;
        if (s.prn == prn)
            p = &s;
    }
    if (!r || !p || !r->base || !r->rover || !p->base || !p->rover)
        throw std::out_of_range("ddInteger: satellite not common to both receivers");
    return (p->ambRover - p->ambBase) - (r->ambRover - r->ambBase);
}

void RtkPairSimulator::build(const zidsim::NavFile& nav)
{
    baseXyz_ = zidsim::geodeticToEcef(sc_.baseLat, sc_.baseLon, sc_.baseH);
    std::map<int, Track> track[2];
    // Navigation records as they look after being encoded and decoded again, keyed by their
    // address in nav. Ranges are computed from these, so the orbits a decoder rebuilds match the
    // simulated ones.
    std::map<const zidsim::NavRecord*, zidsim::NavRecord> sent;
    std::map<int, const zidsim::NavRecord*> current;
    std::map<int, double> lastPr;
    const int maxSats = std::clamp(sc_.maxSatellites, 1, 12);
    const RoverAntenna antenna;

    for (int k = 0; k < sc_.epochs; ++k) {
        const double since = k * sc_.interval;
        std::array<double, 3> enu;
        // The rover moves in a straight line in the base's east, north, up frame, starting from
        // baselineEnu.
        for (int i = 0; i < 3; ++i)
            enu[i] = sc_.baselineEnu[static_cast<std::size_t>(i)] + sc_.roverVelocityEnu[static_cast<std::size_t>(i)] * since;
        const std::array<double, 3> off = enuToEcefOffset(sc_.baseLat, sc_.baseLon, enu);
        const std::array<double, 3> roverXyz{baseXyz_[0] + off[0], baseXyz_[1] + off[1], baseXyz_[2] + off[2]};
        const std::array<double, 3> roverGeo = ecefToGeodetic(roverXyz);

        EpochTruth te;
        te.baseXyz = baseXyz_;
        te.roverXyz = roverXyz;
        struct Tag {
            int week;
            long long ms;
            double dtr, tTrue;
        } tags[2];
        for (int r = 0; r < 2; ++r) {
            const double fraction = r == 0 ? sc_.baseFraction : sc_.roverFraction;
            const double dtr = r == 0 ? sc_.baseClockOffset + sc_.baseClockDrift * since
                                      : sc_.roverClockOffset + sc_.roverClockDrift * since;
            int week = sc_.week;
            // The tag is rounded to milliseconds first and the true time derived from it, so the
            // simulated geometry belongs exactly to the tag that is sent. A tag of 100.000 s with
            // a clock offset of 0.001 s means a true time of 99.999 s.
            long long ms = std::llround((sc_.startTow + since + fraction) * 1000.0);
            // Carries the tag into the next week: 604801 s becomes 1 s of the following week.
            while (ms >= 604800000LL) {
                ms -= 604800000LL;
                ++week;
            }
            tags[r] = {week, ms, dtr, static_cast<double>(ms) / 1000.0 - dtr};
        }
        te.week = tags[1].week;
        te.baseTowMs = static_cast<std::int32_t>(tags[0].ms);
        te.roverTowMs = static_cast<std::int32_t>(tags[1].ms);

        // Each receiver's sky: the highest satellites above its mask.
        struct Seen {
            int prn;
            Sight s;
            const zidsim::NavRecord* rec;
        };
        std::vector<Seen> seen[2];
        for (int r = 0; r < 2; ++r) {
            const std::array<double, 3>& rx = r == 0 ? baseXyz_ : roverXyz;
            for (int prn = 1; prn <= 32; ++prn) {
                const zidsim::NavRecord* rec = nav.select(prn, tags[r].week, tags[r].tTrue);
                if (!rec)
                    continue;
                auto it = sent.find(rec);
                if (it == sent.end())
                    it = sent.emplace(rec, zidsim::ZiduvidSimulator::decodeEphemeris(
                                               prn, zidsim::ZiduvidSimulator::encodeEphemeris(*rec), rec->week))
                             .first;
                const Sight s = sight(it->second, tags[r].week, tags[r].tTrue, rx);
                if (s.el < sc_.elevationMask)
                    continue;
                bool out = false;
                // Both ends of an outage count, so from 3 to 5 removes three epochs. Satellites in
                // an outage drop out before the cut to maxSats, so a lower one can take the free
                // place.
                for (const Outage& o : sc_.outages)
                    out |= static_cast<int>(o.receiver) == r && o.prn == prn && k >= o.from && k <= o.to;
                if (!out)
                    seen[r].push_back({prn, s, rec});
            }
            std::sort(seen[r].begin(), seen[r].end(), [](const Seen& a, const Seen& b) { return a.s.el > b.s.el; });
            if (static_cast<int>(seen[r].size()) > maxSats)
                seen[r].resize(static_cast<std::size_t>(maxSats));
            // The elevation order served only for the cut; from here on satellites are handled and
            // sent in PRN order.
            std::sort(seen[r].begin(), seen[r].end(), [](const Seen& a, const Seen& b) { return a.prn < b.prn; });
        }

        std::vector<Obs1004> baseObs, roverObs;
        std::vector<zidsim::MacmBlock> blocks;
        std::map<int, SatTruth> sats;
        std::string roverChunk;
        for (int r = 0; r < 2; ++r) {
            const std::array<double, 3> geo = r == 0 ? std::array<double, 3>{sc_.baseLat, sc_.baseLon, sc_.baseH} : roverGeo;
            std::map<int, Track>& tr = track[r];
            // Must run before the observations are formed, since a satellite that returns gets a
            // new ambiguity only if its absence was marked here.
            for (auto& [prn, t] : tr) {
                const int p = prn;
                if (std::none_of(seen[r].begin(), seen[r].end(), [p](const Seen& s) { return s.prn == p; }))
                    t.tracked = false; // lost: a new ambiguity when it comes back
            }
            for (const Seen& v : seen[r]) {
                Track& t = tr[v.prn];
                if (!t.tracked) {
                    t.tracked = true;
                    // A whole number of cycles from -1000 to 1000, about 190 m at most, which
                    // leaves room within the 262 m limit of the 1004 phase field. The growing arc
                    // number gives each new acquisition its own value.
                    t.amb = static_cast<long long>(key(sc_.seed, r, v.prn, t.arc++, 0) % 2001) - 1000;
                    // Satellites seen at the first epoch count as tracked for some time already:
                    // 60 s at an interval of 0.5 s gives 120 epochs. Those acquired later start at
                    // 0.
                    t.lockEpochs = k == 0 && sc_.interval > 0.0
                                       ? static_cast<int>(sc_.initialLockSeconds / sc_.interval)
                                       : 0;
                } else {
                    ++t.lockEpochs;
                }
                // A slip shifts the ambiguity from this epoch on. If it is not flagged the lock
                // count runs on, and only the jump in the phase betrays it.
                for (const Slip& s : sc_.slips)
                    if (static_cast<int>(s.receiver) == r && s.prn == v.prn && s.epoch == k) {
                        t.amb += s.cycles;
                        if (s.flagged)
                            t.lockEpochs = 0;
                    }
                const double trop = sc_.troposphere ? troposphere(geo[0], geo[2], v.s.el) : 0.0;
                // A receiver clock that is ahead lengthens the measured range and a satellite
                // clock that is ahead shortens it; 1 microsecond amounts to about 300 m.
                const double range = v.s.rho + kC * (tags[r].dtr - v.s.clock) + trop;
                const double pr = range + sc_.codeNoise * gaussian(key(sc_.seed, r, v.prn, k, 1));
                // The phase is measured at the antenna's phase centre: the
                // reference point raised by the variation at this elevation.
                double phaseRange = range;
                double cnr = 30.0 + 20.0 * std::sin(v.s.el * kPi / 180.0);
                if (r == 1 && sc_.roverAntenna) {
                    const double up = antenna.pcv(v.s.el);
                    const std::array<double, 3> lift = enuToEcefOffset(geo[0], geo[1], {0.0, 0.0, up});
                    const std::array<double, 3> centre{roverXyz[0] + lift[0], roverXyz[1] + lift[1], roverXyz[2] + lift[2]};
                    // Adds only the change in geometric range between the raised point and the
                    // reference point, so clocks and troposphere stay as they are. The code range
                    // formed above is not affected.
                    phaseRange += sight(sent[v.rec], tags[r].week, tags[r].tTrue, centre).rho - v.s.rho;
                    cnr = antenna.expectedSnr(v.s.el);
                }
                const double phase = (phaseRange + sc_.phaseNoise * gaussian(key(sc_.seed, r, v.prn, k, 2))) / kLambda +
                                     static_cast<double>(t.amb);
                SatTruth& st = sats[v.prn];
                st.prn = v.prn;
                if (r == 0) {
                    st.elevation = v.s.el;
                    st.base = true;
                    st.ambBase = t.amb;
                    st.rhoBase = v.s.rho;
                    baseObs.push_back({v.prn, pr, phase, cnr, static_cast<int>(t.lockEpochs * sc_.interval)});
                } else {
                    st.rover = true;
                    st.ambRover = t.amb;
                    st.rhoRover = v.s.rho;
                    zidsim::MacmBlock b;
                    b.prn = v.prn;
                    b.cnr = static_cast<int>(std::lround(cnr));
                    // The pseudorange is sent as travel time in units of 1/3e10 s, close to 1 cm.
                    // 32 bits hold ranges up to about 42,900 km.
                    b.pr = static_cast<std::uint32_t>(std::llround(pr / kC * 3.0e10));
                    b.phase = phase;
                    const double prev = lastPr.count(v.prn) ? lastPr[v.prn] : pr;
                    // A growing range gives a negative Doppler, in units of 1e-4 Hz: 19.03 m more
                    // in 1 s is about -100 Hz, stored as about -1000000. At the first sight of a
                    // satellite prev equals pr, so the value is 0.
                    b.doppler = static_cast<std::int32_t>(std::llround(-(pr - prev) / sc_.interval / kLambda * 1e4));
                    b.lock = t.lockEpochs;
                    lastPr[v.prn] = pr;
                    blocks.push_back(b);
                    // The truth takes the pseudorange back from the rounded integer. The rover's
                    // RTCM observations are built from the same value, so both rover formats start
                    // from one measurement.
                    st.prRover = static_cast<double>(b.pr) / 3.0e10 * kC;
                    st.phaseRover = phase;
                    roverObs.push_back({v.prn, st.prRover, phase, static_cast<double>(b.cnr),
                                        static_cast<int>(t.lockEpochs * sc_.interval)});
                    // The rover sends an ephemeris when it becomes current.
                    if (current[v.prn] != v.rec) {
                        // A satellite new to the map has a null entry, so its first use always
                        // sends an ephemeris. Later the record's address decides, and broadcast_
                        // collects the records in the order they were sent.
                        current[v.prn] = v.rec;
                        broadcast_.push_back(sent[v.rec]);
                        roverChunk += zidsim::ZiduvidSimulator::bf(v.prn, zidsim::ZiduvidSimulator::encodeEphemeris(*v.rec));
                    }
                }
            }
        }

        // Base: station record now and then, then the observations.
        std::string baseChunk;
        // With stationEvery at 0 or below, only the first epoch carries a station record.
        if (sc_.stationRecords && (k == 0 || (sc_.stationEvery > 0 && k % sc_.stationEvery == 0)))
            baseChunk += rtcm1006(sc_.stationId, baseXyz_, sc_.baseAntennaHeight);
        std::vector<Obs1004> decoded;
        baseChunk += rtcm1004(sc_.stationId, te.baseTowMs, baseObs, &decoded);
        // The base truth is what the frame decodes to, not the unrounded input.
        for (const Obs1004& d : decoded) {
            sats[d.prn].prBase = d.pr;
            sats[d.prn].phaseBase = d.phase;
        }

        // Rover: [@@Bf] @@Hb MACM site record, as the maker's receiver sends them.
        const zidsim::Calendar reported = zidsim::calendarOf(tags[1].week - 1024, static_cast<double>(tags[1].ms) / 1000.0);
        // The ephemerides were appended in the satellite loop, so within a chunk they come ahead
        // of the observations that need them.
        roverChunk += zidsim::ZiduvidSimulator::hb(reported, roverGeo[0], roverGeo[1], roverGeo[2], 0xE0);
        roverChunk += zidsim::ZiduvidSimulator::macm(te.roverTowMs, static_cast<float>(tags[1].dtr), blocks);
        roverChunk += zidsim::ZiduvidSimulator::site(false, 120, 0);

        std::vector<Obs1004> roverDecoded;
        roverRtcm_.push_back(rtcm1004(sc_.stationId + 1, te.roverTowMs, roverObs, &roverDecoded));
        // Each epoch adds exactly one entry to base_, rover_, roverRtcm_ and truth_, even if no
        // satellite was seen, so one index k fits all four.
        base_.push_back(std::move(baseChunk));
        rover_.push_back(std::move(roverChunk));
        for (auto& [prn, st] : sats)
            te.sats.push_back(st);
        truth_.push_back(std::move(te));
    }
}

} // namespace rtksim
