/*
 * Parses a RINEX 2 observation text into epochs of satellite values, then re-encodes such epochs
 * as byte chunks for a base and a rover receiver. Both encoders take the parser's result, and each
 * keeps its lock and ephemeris bookkeeping in maps that live for one call, so a whole file has to
 * go through in one call with its epochs in time order. The choices of satellites, units and lock
 * times are made here, while the message bytes come from the two simulators' encoders.
 */
#include "RinexToStreams.h"

#include "RinexObsLite.h"
#include "RtkPairSimulator.h"
#include "ZiduvidSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

namespace rinexstreams {
namespace {

constexpr double kC = 299792458.0;

// Blank columns and columns past the end of the line both give 0, which readObs later takes as
// "not observed". A line that ends inside the field is read as far as it goes.
double field(const std::string& line, std::size_t at, std::size_t width)
{
    if (at >= line.size())
        return 0.0;
    const std::string f = line.substr(at, width);
    return f.find_first_not_of(' ') == std::string::npos ? 0.0 : std::strtod(f.c_str(), nullptr);
}

int digit(const std::string& line, std::size_t at)
{
    return at < line.size() && line[at] >= '0' && line[at] <= '9' ? line[at] - '0' : 0;
}

} // namespace

// The result keeps ok false when the file can't be opened, when C1, L1 or S1 is not among the
// types, or when no epoch is found.
ObsFile readObs(const std::string& path)
{
    ObsFile f;
    std::ifstream in(path);
    if (!in)
        return f;
    std::string line;
    std::vector<std::string> types;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Header labels begin at column 60 counted from 0; a shorter line gets an empty label and
        // matches none of the tests.
        const std::string label = line.size() > 60 ? line.substr(60) : std::string();
        if (label.rfind("APPROX POSITION XYZ", 0) == 0)
            f.approx = {field(line, 0, 14), field(line, 14, 14), field(line, 28, 14)};
        if (label.rfind("# / TYPES OF OBSERV", 0) == 0) {
            // Each type takes six columns with its code at 10, 16, 22 and so on. The ninth code
            // sits at columns 58 and 59, the last ones before the label.
            const int n = std::atoi(line.substr(0, 6).c_str());
            for (int i = 0; i < n && i < 9; ++i)
                types.push_back(line.substr(10 + 6 * static_cast<std::size_t>(i), 2));
        }
        if (label.rfind("END OF HEADER", 0) == 0)
            break;
    }
    auto index = [&](const char* t) {
        for (std::size_t i = 0; i < types.size(); ++i)
            if (types[i] == t)
                return static_cast<int>(i);
        return -1;
    };
    // A type's place in this list is also the place of its value in each satellite's record, so
    // these indices later become column offsets.
    const int ic1 = index("C1"), il1 = index("L1"), id1 = index("D1"), is1 = index("S1");
    if (ic1 < 0 || il1 < 0 || is1 < 0)
        return f;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 32)
            continue;
        const int flag = digit(line, 28);
        const int count = std::atoi(line.substr(29, 3).c_str());
        ObsEpoch e;
        int year = std::atoi(line.substr(1, 2).c_str());
        // Two-digit years split at 80: 79 becomes 2079 and 80 becomes 1980.
        year += year < 80 ? 2000 : 1900;
        vandtest::gpsWeekSow(year, std::atoi(line.substr(4, 2).c_str()), std::atoi(line.substr(7, 2).c_str()),
                             std::atoi(line.substr(10, 2).c_str()), std::atoi(line.substr(13, 2).c_str()),
                             field(line, 15, 11), e.week, e.tow);
        std::vector<int> prns;
        std::string list = line.substr(32);
        while (static_cast<int>(prns.size()) < count) {
            // Satellites of other systems become -1 instead of being left out, because their
            // observation lines still follow and must be read past. A blank system letter counts
            // as GPS.
            for (std::size_t at = 0; at + 3 <= list.size() && static_cast<int>(prns.size()) < count; at += 3)
                prns.push_back(list[at] == 'G' || list[at] == ' ' ? std::atoi(list.substr(at + 1, 2).c_str()) : -1);
            if (static_cast<int>(prns.size()) < count) {
                std::string more;
                if (!std::getline(in, more))
                    break;
                list = more.size() > 32 ? more.substr(32) : std::string();
            }
        }
        for (int prn : prns) {
            std::string values;
            // Five values fit on a line, rounded up: 4 types take one line, 6 take two.
            const std::size_t lines = (types.size() + 4) / 5;
            for (std::size_t k = 0; k < lines; ++k) {
                std::string l;
                std::getline(in, l);
                if (!l.empty() && l.back() == '\r')
                    l.pop_back();
                // Padding to 80 columns puts value i at column 16 * i of the joined text even when
                // trailing blanks were trimmed; value 5 then starts at 80, the second line's first
                // column.
                l.resize(80, ' ');
                values += l;
            }
            if (flag > 1 || prn <= 0)
                continue;
            auto at = [&](int i) { return static_cast<std::size_t>(i) * 16; };
            ObsValue v;
            v.prn = prn;
            v.c1 = field(values, at(ic1), 14);
            v.l1 = field(values, at(il1), 14);
            v.d1 = id1 >= 0 ? field(values, at(id1), 14) : 0.0;
            v.s1 = field(values, at(is1), 14);
            // The loss-of-lock digit stands directly after the 14 columns of the phase value.
            v.lli = digit(values, at(il1) + 14);
            if (v.c1 != 0.0 && v.l1 != 0.0)
                e.sats.push_back(v);
        }
        if (flag <= 1)
            f.epochs.push_back(e);
    }
    f.ok = !f.epochs.empty();
    return f;
}

std::vector<Chunk> baseAsRtcm(const ObsFile& obs, const std::array<double, 3>& arp, int station)
{
    std::vector<Chunk> out;
    std::map<int, double> lockSince; // tow at which each satellite's lock began
    std::map<int, double> lastSeen;
    for (std::size_t k = 0; k < obs.epochs.size(); ++k) {
        const ObsEpoch& e = obs.epochs[k];
        std::vector<rtksim::RtkPairSimulator::Obs1004> o;
        for (const ObsValue& v : e.sats) {
            // The first test guards the last one: lastSeen is read only for a satellite that
            // already has a lock. A gap of more than 30 s counts as a loss of lock even without
            // the indicator.
            const bool restart = !lockSince.count(v.prn) || (v.lli & 1) || e.tow - lastSeen[v.prn] > 30.0;
            // Satellites present in the first epoch start with 60 s of lock already behind them;
            // one that appears or restarts later starts at 0.
            if (restart)
                lockSince[v.prn] = e.tow - (k == 0 ? 60.0 : 0.0);
            lastSeen[v.prn] = e.tow;
            o.push_back({v.prn, v.c1, v.l1, v.s1, static_cast<int>(e.tow - lockSince[v.prn])});
        }
        Chunk c;
        c.tow = e.tow;
        if (k % 10 == 0)
            c.bytes += rtksim::RtkPairSimulator::rtcm1006(station, arp, 0.0);
        c.bytes += rtksim::RtkPairSimulator::rtcm1004(station, static_cast<std::int32_t>(std::llround(e.tow * 1000.0)), o);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<Chunk> roverAsMakerStream(const ObsFile& obs, const zidsim::NavFile& nav)
{
    std::vector<Chunk> out;
    std::map<int, const zidsim::NavRecord*> current;
    std::map<int, int> lock;
    const std::array<double, 3> rx = obs.approx;
    for (const ObsEpoch& e : obs.epochs) {
        Chunk c;
        c.tow = e.tow;
        struct Sat {
            const ObsValue* v;
            double el;
            const zidsim::NavRecord* rec;
        };
        std::vector<Sat> sats;
        for (const ObsValue& v : e.sats) {
            const zidsim::NavRecord* rec = nav.select(v.prn, e.week, e.tow);
            // A satellite without an ephemeris can't be ranked by elevation, so it is left out and
            // the loop further down treats it as lost.
            if (!rec)
                continue;
            // 0.075 s is roughly a GPS signal's flight time. The position serves only to rank
            // satellites by elevation, so no iteration is needed.
            const zidsim::SatState s = zidsim::satState(*rec, e.week, e.tow - 0.075);
            sats.push_back({&v, zidsim::elevationDeg(rx, s.x, s.y, s.z), rec});
        }
        // Sorting by elevation first makes the cut drop the lowest satellites; the second sort
        // then puts the kept ones in PRN order.
        std::sort(sats.begin(), sats.end(), [](const Sat& a, const Sat& b) { return a.el > b.el; });
        if (sats.size() > 12)
            sats.resize(12);
        std::sort(sats.begin(), sats.end(), [](const Sat& a, const Sat& b) { return a.v->prn < b.v->prn; });
        std::vector<zidsim::MacmBlock> blocks;
        for (const Sat& s : sats) {
            // Records are compared by address. A satellite new to the map starts with a null
            // pointer, so its first ephemeris is sent ahead of the observations in the same chunk.
            if (current[s.v->prn] != s.rec) {
                current[s.v->prn] = s.rec;
                c.bytes += zidsim::ZiduvidSimulator::bf(s.v->prn, zidsim::ZiduvidSimulator::encodeEphemeris(*s.rec));
            }
            int& lt = lock[s.v->prn];
            lt = (s.v->lli & 1) ? 0 : lt + 1;
            zidsim::MacmBlock b;
            b.prn = s.v->prn;
            b.cnr = static_cast<int>(std::lround(s.v->s1));
            // Pseudorange as travel time in units of 1/3e10 s: 22484434.35 m is 0.075 s, or
            // 2250000000, which needs the unsigned 32-bit type.
            b.pr = static_cast<std::uint32_t>(std::llround(s.v->c1 / kC * 3.0e10));
            b.phase = s.v->l1;
            b.doppler = static_cast<std::int32_t>(std::llround(s.v->d1 * 1e4));
            b.lock = lt + 60;
            blocks.push_back(b);
        }
        // With -61 the next epoch without a loss-of-lock flag sends -61 + 1 + 60 = 0, whereas a
        // satellite's very first such epoch sends 61.
        for (auto& [prn, lt] : lock) {
            const int p = prn;
            if (std::none_of(sats.begin(), sats.end(), [p](const Sat& s) { return s.v->prn == p; }))
                lt = -61; // lost: the lock starts again when it returns
        }
        // The calendar date lies 1024 weeks, one cycle of the 10-bit GPS week, before the epoch,
        // while the time of week is unchanged.
        const zidsim::Calendar reported = zidsim::calendarOf(e.week - 1024, e.tow);
        c.bytes += zidsim::ZiduvidSimulator::hb(reported, 0.0, 0.0, 0.0, 0xE0);
        c.bytes += zidsim::ZiduvidSimulator::macm(static_cast<std::int32_t>(std::llround(e.tow * 1000.0)), 0.0f, blocks);
        c.bytes += zidsim::ZiduvidSimulator::site(false, 120, 0);
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace rinexstreams
