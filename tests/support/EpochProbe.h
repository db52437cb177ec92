// Access to the private members of VANDREL::Epoch for the unit tests (the
// class is a friend of this struct): the ephemeris store, the RINEX readers'
// state and the design matrix.
#pragma once

#include "rtk/Epoch.h"

#include <string>
#include <vector>

namespace VANDREL {

struct EpochProbe {
    static std::vector<SatParameters>& clocks(Epoch& e) { return e.vectorOfClocks; }
    static std::vector<OrbitalParameters>& orbits(Epoch& e) { return e.vectorOfOrbits; }
    static float navVersion(const Epoch& e) { return e.navRinVer; }
    static float obsVersion(const Epoch& e) { return e.obsRinVer; }
    static bool longNavLine(const Epoch& e) { return e.m80nav; }
    static bool longObsLine(const Epoch& e) { return e.m80obs; }
    static bool kinematic(const Epoch& e) { return e.kinStaticSegmentPresent || e.kinRovingSegmentPresent; }
    static bool obsOpen(const Epoch& e) { return e.obsFileOpen; }
    static bool navOpen(const Epoch& e) { return e.navFileOpen; }
    static int numberOfObs(const Epoch& e) { return e.numberOfObs; }
    static unsigned c1(const Epoch& e) { return e.C1Location; }
    static unsigned l1(const Epoch& e) { return e.L1Location; }
    static unsigned s1(const Epoch& e) { return e.S1Location; }
    static unsigned satId(const Epoch& e, int k) { return e.SatID[k]; }
    static std::string satSystem(const Epoch& e, int k) { return e.satSystem[k]; }

    // Appends one store entry (clock and orbit together, as the store keeps them).
    static void store(Epoch& e, const SatParameters& clock, const OrbitalParameters& orbit)
    {
        e.vectorOfClocks.push_back(clock);
        e.vectorOfOrbits.push_back(orbit);
    }
};

} // namespace VANDREL
