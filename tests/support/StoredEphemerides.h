// What a stream decoder's ephemeris store offers the epochs of its stream,
// worked out by the tests on their own: the entries as (PRN, week, time of
// clock), the one an epoch would take (of the entries of a PRN whose time of
// clock lies at or before the epoch in full GPS time, the newest) and the
// number of entries per PRN.
#pragma once

#include "gnss/Navstar.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace vandtest {

struct StoredToc {
    unsigned prn = 0;
    long week = 0;
    double toc = 0.0; // s of week
    bool operator==(const StoredToc&) const = default;
};

// The entries of a store whose clock and orbit are present, in store order.
inline std::vector<StoredToc> storedTocs(const std::vector<VANDREL::SatParameters>& clocks,
                                         const std::vector<VANDREL::OrbitalParameters>& orbits)
{
    std::vector<StoredToc> out;
    for (std::size_t i = 0; i < clocks.size() && i < orbits.size(); ++i)
        if (clocks[i].GetClockPresent() && orbits[i].GetEphPresent())
            out.push_back({clocks[i].GetPRN(), static_cast<long>(clocks[i].Getwn()), clocks[i].GetToc()});
    return out;
}

// The entry of `prn` an epoch at (week, tow) takes: the newest at or before it.
inline std::optional<StoredToc> nearestBefore(const std::vector<StoredToc>& entries, unsigned prn, long week,
                                              double tow)
{
    std::optional<StoredToc> best;
    auto time = [](long w, double t) { return static_cast<double>(w) * 604800.0 + t; };
    for (const StoredToc& e : entries) {
        if (e.prn != prn || time(e.week, e.toc) > time(week, tow))
            continue;
        if (!best || time(e.week, e.toc) > time(best->week, best->toc))
            best = e;
    }
    return best;
}

// The largest number of entries one PRN holds.
inline std::size_t mostPerPrn(const std::vector<VANDREL::SatParameters>& clocks)
{
    std::map<unsigned, std::size_t> n;
    for (const VANDREL::SatParameters& c : clocks)
        ++n[c.GetPRN()];
    std::size_t most = 0;
    for (const auto& [prn, count] : n)
        most = std::max(most, count);
    return most;
}

} // namespace vandtest
