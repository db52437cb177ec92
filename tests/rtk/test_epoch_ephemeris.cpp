// Ephemeris selection of Epoch: the choice from the store (findEph within
// four hours, first stored wins; findEph2 nearest before), the union of two
// stores, and the satellite-by-satellite exchange between two epochs
// (syncEphemeris3 and syncEphemeris2), all with times of clock compared as
// full GPS time where the week is known.
#include "rtk/Epoch.h"

#include "EpochProbe.h"

#include <gtest/gtest.h>

#include <random>

using VANDREL::Epoch;
using VANDREL::EpochProbe;
using VANDREL::OrbitalParameters;
using VANDREL::SatParameters;

namespace {

// A clock of PRN `prn` with time of clock `toc` in GPS week `week`; `tag`
// (IODC and Af0) tells entries apart.
SatParameters clockOf(unsigned short prn, double toc, unsigned long week, unsigned long tag = 0,
                      unsigned short health = 0, double ura = 2.0)
{
    // With the default health and URA the clock counts as present. The tests pass health 1 with a
    // URA of 300 to get one that holds its values but is not present.
    SatParameters c;
    c.setParams(prn, ura, 1, 0, health, week, 1e-6 * static_cast<double>(tag), 0, 0, toc, 0, tag);
    return c;
}

// The orbit takes no PRN here. It belongs to a satellite only through the clock stored or assigned
// with it, and the shared tag is what lets the tests check that pairing.
OrbitalParameters orbitOf(unsigned long tag)
{
    OrbitalParameters o;
    o.setParams(5153.7, 0, 0, 0, 0, 0, 0.96, 0, 0, 0, 0, 0, 0.01, 0, 0, 0, 4, tag);
    return o;
}

// The order of calls matters: it becomes the order of the store, on which findEph's choice of the
// first fitting entry depends. Tags start at 1 because tagOf uses 0 for none.
void store(Epoch& e, unsigned short prn, double toc, unsigned long week, unsigned long tag)
{
    EpochProbe::store(e, clockOf(prn, toc, week, tag), orbitOf(tag));
}

// The tag (IODC) of the ephemeris satellite `prn` holds, or 0 when none.
unsigned long tagOf(const Epoch& e, unsigned prn)
{
    // PRNs run from 1 to 32 and the array from 0 to 31, so PRN 5 is at index 4.
    const auto& s = e.pCurrentGPSSats[prn - 1];
    // Only a satellite with neither part gives 0. A clock that is not present beside an orbit that
    // is still reports its tag, which the row of an unhealthy base and an empty rover relies on.
    if (!s.Clock.GetClockPresent() && !s.Orbits.GetEphPresent())
        return 0;
    // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(s.Clock.GetIODC(), s.Orbits.GetIODE()) << "clock and orbit of one entry travel together";
    return s.Clock.GetIODC();
}

} // namespace

TEST(FindEph, TakesTheFirstStoredEntryWithinFourHours)
{
    struct Entry {
        double toc;
        unsigned long week;
        unsigned long tag;
    };
    // Distances with the week known are taken in full GPS time. From 100 s into week 1316, the
    // entry at 601200 s of week 1315 is 604800 + 100 - 601200 = 3700 s back and fits the 14400 s
    // window; the one at 518400 s is 86500 s back and does not. Without a week, 601200 and 100 are
    // simply 601100 s apart.
    struct Case {
        const char* why;
        std::vector<Entry> entries; // all PRN 5
        unsigned epochWeek;         // 0: the epoch carries no week
        double tow;
        unsigned long expected; // tag, 0 for none
    } cases[] = {
        {"exactly four hours is inside", {{50400.0, 1316, 1}}, 1316, 36000.0, 1},
        {"half a second more is outside", {{50400.5, 1316, 1}}, 1316, 36000.0, 0},
        {"the first stored wins, not the nearest", {{43200.0, 1316, 1}, {36000.0, 1316, 2}}, 1316, 36000.0, 1},
        {"an entry of another week at the same time of week is a week away", {{36000.0, 1315, 1}}, 1316, 36000.0, 0},
        {"an entry a week old stored first loses to the right week", {{36000.0, 1315, 1}, {36000.0, 1316, 2}},
         1316, 36000.0, 2},
        {"100 s into the week: one of the old week an hour earlier is taken", {{601200.0, 1315, 1}}, 1316, 100.0,
         1},
        {"100 s into the week: a stale one of the old week a day before is not", {{518400.0, 1315, 1}}, 1316, 100.0,
         0},
        {"without a week, times of week are compared", {{50400.0, 1315, 1}}, 0, 36000.0, 1},
        {"without a week, the old week's entry an hour earlier is far in time of week", {{601200.0, 1315, 1}}, 0,
         100.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch e;
        // rxTow stays 0, so the epoch's own time is the start of this week. Each time searched for
        // is less than half a week from it and is therefore taken in the same week.
        e.RXweekNum = c.epochWeek;
        for (const Entry& en : c.entries)
            store(e, 5, en.toc, en.week, en.tag);
        // A satellite ephemeris from before is replaced (or cleared).
        e.pCurrentGPSSats[4].Clock = clockOf(5, 0.0, 1316, 99);
        e.pCurrentGPSSats[4].Orbits = orbitOf(99);
        // Tag 99 is no row's expected value, so a satellite that was neither replaced nor cleared
        // would show up.
        e.findEph(c.tow);
        EXPECT_EQ(tagOf(e, 5), c.expected);
        for (unsigned prn = 1; prn <= 32; ++prn) {
            if (prn != 5) {
                EXPECT_EQ(tagOf(e, prn), 0u) << "PRN " << prn;
            }
        }
    }
}

TEST(FindEph, SkipsEntriesThatAreNotPresentAndAnEmptyStoreClearsAll)
{
    Epoch e;
    e.RXweekNum = 1316;
    // Unhealthy with a URA above 200 m: the clock is not present.
    EpochProbe::store(e, clockOf(7, 36000.0, 1316, 1, 1, 300.0), orbitOf(1));
    // Stored second and 1000 s away, while the entry before it matches the time exactly. It can
    // win only if presence is checked before order and distance.
    store(e, 7, 37000.0, 1316, 2);
    e.findEph(36000.0);
    EXPECT_EQ(tagOf(e, 7), 2u);

    Epoch empty;
    // Every satellite starts with an ephemeris, so a tag of 0 at the end shows that it was
    // cleared.
    for (unsigned k = 0; k < 32; ++k) {
        empty.pCurrentGPSSats[k].Clock = clockOf(static_cast<unsigned short>(k + 1), 0.0, 1316, 9);
        empty.pCurrentGPSSats[k].Orbits = orbitOf(9);
    }
    empty.findEph(0.0);
    empty.findEph2(0.0);
    for (unsigned prn = 1; prn <= 32; ++prn)
        EXPECT_EQ(tagOf(empty, prn), 0u);
}

TEST(FindEph2, TakesTheNearestEntryBeforeTheEpoch)
{
    // The first entry is the candidate even when it lies after the epoch: 7200 s is 3600 s ahead
    // of 3600 s, and the entry at 0 s, also 3600 s away, does not replace it. An entry at 3000 s
    // is only 600 s back and does replace one at 0 s. Across the roll-over, 601200 s of week 1316
    // is 3700 s before 100 s of week 1317, nearer than the 7100 s to the candidate.
    struct Case {
        const char* why;
        std::vector<std::pair<double, unsigned long>> entries; // toc, week; tags 1, 2, ... in order
        unsigned epochWeek;
        double tow;
        unsigned long expected;
    } cases[] = {
        {"first is the candidate; the later one before is not strictly nearer", {{7200.0, 1316}, {0.0, 1316}}, 1316,
         3600.0, 1},
        {"a later entry before and nearer replaces it", {{0.0, 1316}, {3000.0, 1316}}, 1316, 3600.0, 2},
        {"an entry after the epoch never replaces", {{0.0, 1316}, {3700.0, 1316}}, 1316, 3600.0, 1},
        {"no time window", {{300000.0, 1316}}, 1316, 3600.0, 1},
        {"just after the roll-over, the old week's last entry lies before and nearer",
         {{7200.0, 1317}, {601200.0, 1316}}, 1317, 100.0, 2},
        {"a week-old entry at the same time of week is not the nearest", {{3000.0, 1316}, {3500.0, 1315}}, 1316,
         3600.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch e;
        e.RXweekNum = c.epochWeek;
        unsigned long tag = 0;
        for (const auto& [toc, week] : c.entries)
            store(e, 5, toc, week, ++tag);
        e.findEph2(c.tow);
        EXPECT_EQ(tagOf(e, 5), c.expected);
    }
}

// The time searched for need not lie in the epoch's own week: an
// interpolated epoch time of Saturday night belongs to the week before when
// the newest epoch line (RXweekNum, rxTow) is already on the Sunday, and
// the other way round. Both selections pair it with the week in which it
// lies nearest the epoch's own time.
TEST(FindEphAndFindEph2, SearchedTimeTakesTheWeekNearestTheEpochsOwnTime)
{
    constexpr double Sat2200 = 6 * 86400.0 + 22 * 3600.0; // Saturday 22:00, 597600 s
    // In the first row 604799 s is 3 s before the own time if read in week 1316, but almost a week
    // after it in 1317, so 1316 is used. The Sunday entry is then 14401 s away, one second outside
    // findEph's window. In the third row it is 14394 s away and wins as first stored, while
    // findEph2 prefers the Saturday entry 7206 s back. In the last row the times differ by 197600
    // s, under the 302400 s of half a week.
    struct Case {
        const char* why;
        unsigned ownWeek;
        double ownTow;
        double tow;
        unsigned long findEph;  // tag chosen, 0 none
        unsigned long findEph2;
    } cases[] = {
        // Store: tag 1 Sunday 04:00 of week 1317, tag 2 Saturday 22:00 of week 1316.
        {"epoch line on Sunday, interpolated time 3 s before the turn", 1317, 2.0, 604799.0, 2, 2},
        {"epoch line on Sunday, interpolated time 5 s before the turn", 1317, 2.0, 604797.0, 2, 2},
        {"epoch line and time on Sunday", 1317, 9.0, 6.0, 1, 2},
        {"epoch line and time on Saturday", 1316, 604790.0, 604787.0, 2, 2},
        {"epoch line on Saturday, time searched already on the Sunday", 1316, 604799.0, 3.0, 1, 2},
        {"within half a week of the epoch's own time the week stays", 1317, 400000.0, 597600.0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch e;
        e.RXweekNum = c.ownWeek;
        e.rxTow = c.ownTow;
        store(e, 5, 4 * 3600.0, 1317, 1);
        store(e, 5, Sat2200, 1316, 2);
        // Both selections run on the same epoch, so findEph2 has to replace what findEph left: in
        // the third row tag 1 gives way to 2, in the last an empty satellite gets tag 1.
        e.findEph(c.tow);
        EXPECT_EQ(tagOf(e, 5), c.findEph) << "findEph";
        e.findEph2(c.tow);
        EXPECT_EQ(tagOf(e, 5), c.findEph2) << "findEph2";
    }
}

TEST(SyncEphemeris, BothStoresBecomeTheUnionWithNoEntryTwice)
{
    Epoch a, b;
    store(a, 1, 7200.0, 1316, 1);
    store(a, 2, 7200.0, 1316, 2);
    store(a, 3, 7200.0, 1316, 3);
    store(b, 2, 7200.0, 1316, 2);
    store(b, 4, 7200.0, 1316, 4);
    store(b, 1, 7200.0, 1317, 5); // the same time of week a week later: another ephemeris
    a.syncEphemeris(b);
    // Lists the tags in store order and checks that clocks and orbits still match index by index,
    // the only link between the two lists.
    auto tags = [](Epoch& e) {
        std::vector<unsigned long> t;
        for (const SatParameters& c : EpochProbe::clocks(e))
            t.push_back(c.GetIODC());
        EXPECT_EQ(EpochProbe::clocks(e).size(), EpochProbe::orbits(e).size());
        for (std::size_t i = 0; i < EpochProbe::orbits(e).size(); ++i)
            EXPECT_EQ(EpochProbe::orbits(e)[i].GetIODE(), EpochProbe::clocks(e)[i].GetIODC());
        return t;
    };
    // Each store keeps its own entries in front and appends those it lacked in the other's order:
    // a gains 4 and 5, b gains 1 and 3. Tag 2, held by both, is not added again. The order counts
    // because findEph takes the first fitting entry.
    EXPECT_EQ(tags(a), (std::vector<unsigned long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(tags(b), (std::vector<unsigned long>{2, 4, 5, 1, 3}));
    // Again, and with itself: nothing more.
    a.syncEphemeris(b);
    // Here source and target are one store, and each entry is found to be there already.
    a.syncEphemeris(a);
    EXPECT_EQ(tags(a).size(), 5u);
    EXPECT_EQ(tags(b).size(), 5u);
}

TEST(SyncEphemeris3, EachSatelliteTakesTheNewerOrTheOnlyEphemeris)
{
    // All but None stand for a clock and an orbit. OldWeekEnd and NewWeekStart are 7200 s apart
    // across the roll-over, and the later one has the smaller time of week, so comparing times of
    // week alone would pick the wrong one.
    enum Side { None, Unhealthy, Old, New, OldSameToc, OldWeekEnd, NewWeekStart };
    auto give = [](VANDREL::GPSSatellite& s, unsigned short prn, Side side, unsigned long tag) {
        switch (side) {
        case None:
            break;
        case Unhealthy:
            // The time of clock, 9000 s, is later than Old's 7200 s. Were only times compared,
            // this clock would win over Old, so the row fails unless presence is looked at first.
            s.Clock = clockOf(prn, 9000.0, 1316, tag, 1, 300.0);
            s.Orbits = orbitOf(tag);
            break;
        case Old:
            s.Clock = clockOf(prn, 7200.0, 1316, tag);
            s.Orbits = orbitOf(tag);
            break;
        case New:
            s.Clock = clockOf(prn, 14400.0, 1316, tag);
            s.Orbits = orbitOf(tag);
            break;
        case OldSameToc:
            s.Clock = clockOf(prn, 7200.0, 1316, tag);
            s.Orbits = orbitOf(tag);
            break;
        case OldWeekEnd:
            s.Clock = clockOf(prn, 597600.0, 1316, tag);
            s.Orbits = orbitOf(tag);
            break;
        case NewWeekStart:
            s.Clock = clockOf(prn, 0.0, 1317, tag);
            s.Orbits = orbitOf(tag);
            break;
        }
    };
    struct Case {
        Side base, rover;
        unsigned long baseAfter, roverAfter; // tags: base's 1, rover's 2
        const char* why;
    } cases[] = {
        {New, None, 1, 1, "the rover takes the base's only ephemeris"},
        {None, New, 2, 2, "the base takes the rover's (an RTCM 3 base without ephemerides)"},
        {New, Old, 1, 1, "the rover takes the newer"},
        {Old, New, 2, 2, "the base takes the newer"},
        {Old, OldSameToc, 1, 2, "the same time of clock: nothing moves"},
        {None, None, 0, 0, "none on either side"},
        {Unhealthy, Old, 2, 2, "a clock that failed the screening is not present: it takes the other's"},
        {Unhealthy, None, 1, 0, "and never passes its orbit on"},
        {NewWeekStart, OldWeekEnd, 1, 1, "after the roll-over the new week's ephemeris is the newer"},
        {OldWeekEnd, NewWeekStart, 2, 2, "also from the other side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Round 0 runs syncEphemeris3 and round 1 syncEphemeris2 against the same expected tags.
        // The epochs are built anew each round because the exchange can change either side.
        for (int order = 0; order < 2; ++order) {
            Epoch base, rover;
            give(base.pCurrentGPSSats[9], 10, c.base, 1);
            give(rover.pCurrentGPSSats[9], 10, c.rover, 2);
            // The values differ so that copying a whole satellite instead of its clock and orbit
            // would be noticed.
            base.pCurrentGPSSats[9].C1 = 1.0;
            rover.pCurrentGPSSats[9].C1 = 2.0;
            if (order == 0)
                base.syncEphemeris3(rover);
            else
                base.syncEphemeris2(rover);
            EXPECT_EQ(tagOf(base, 10), c.baseAfter) << "order " << order;
            EXPECT_EQ(tagOf(rover, 10), c.roverAfter) << "order " << order;
            EXPECT_EQ(base.pCurrentGPSSats[9].C1, 1.0) << "only clock and orbit move";
            EXPECT_EQ(rover.pCurrentGPSSats[9].C1, 2.0);
        }
    }
}

TEST(SyncEphemeris3, AgreesWithSyncEphemeris2OnRandomPairs)
{
    // The fixed seed repeats the same draws on every run with the same standard library; the
    // distribution's mapping may differ between libraries.
    std::mt19937 rng(20181004);
    std::uniform_int_distribution<int> kind(0, 4);
    for (int trial = 0; trial < 200; ++trial) {
        Epoch b3, r3;
        for (unsigned k = 0; k < 32; ++k) {
            // Each side draws its own kind, so over 200 trials of 32 satellites the pairs mix
            // present, absent and unhealthy ephemerides.
            for (Epoch* e : {&b3, &r3}) {
                const int v = kind(rng);
                if (v == 0)
                    continue;
                const auto prn = static_cast<unsigned short>(k + 1);
                // Kind 1 is an unhealthy clock at 3600 s, kind 2 is at 7200 s, kind 3 at 0 s, and
                // kind 4 at 3600 s of the next week, which makes it the newest despite a smaller
                // time of week than kind 2. The tag holds trial and kind: trial 12 with kind 4
                // gives 1204.
                e->pCurrentGPSSats[k].Clock = clockOf(prn, 3600.0 * (v % 3), 1316 + (v == 4 ? 1 : 0),
                                                      static_cast<unsigned long>(trial * 100 + v), v == 1 ? 1 : 0,
                                                      v == 1 ? 300.0 : 2.0);
                e->pCurrentGPSSats[k].Orbits = orbitOf(static_cast<unsigned long>(trial * 100 + v));
            }
        }
        // The copies have to be taken before the first exchange, which may alter both epochs;
        // otherwise the second method would start from data already exchanged.
        Epoch b2 = b3, r2 = r3;
        b3.syncEphemeris3(r3);
        b2.syncEphemeris2(r2);
        for (unsigned prn = 1; prn <= 32; ++prn) {
            // Both sides are compared because an ephemeris can move either way. The IODC is read
            // directly, so clocks that are not present are compared too.
            EXPECT_EQ(b3.pCurrentGPSSats[prn - 1].Clock.GetIODC(), b2.pCurrentGPSSats[prn - 1].Clock.GetIODC());
            EXPECT_EQ(r3.pCurrentGPSSats[prn - 1].Clock.GetIODC(), r2.pCurrentGPSSats[prn - 1].Clock.GetIODC());
        }
    }
}
