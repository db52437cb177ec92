// Feeds a simulated base + rover pair to two epochs, one epoch of each
// receiver at a time, for the positioning engine's tests.
#pragma once

#include "RtkPairSimulator.h"
#include "TestData.h"

#include "rtk/Epoch.h"
#include "rtk/GNSSSolution.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace vandtest {

// Hands one receiver's chunk to an epoch and drains it; the number of
// observation epochs the chunk completed.
inline int feedChunk(VANDREL::Epoch& e, const std::string& chunk)
{
    std::vector<char> bytes(chunk.begin(), chunk.end());
    const unsigned short before = e.rawtype;
    const double towBefore = e.rxTow;
    unsigned char m = e.parse(bytes.data(), static_cast<int>(bytes.size()), false, 1, false, 0);
    int epochs = (m & 1) ? 1 : 0;
    if (before == 0 && e.rawtype != 0 && e.rxTow != towBefore)
        epochs = 1; // the recognising call took the first epoch over
    while (epochs > 0 && (e.parseNext(false, 1, false, 0) & 1))
        ++epochs;
    return epochs;
}

// The bytes that complete epoch k of a stream of per-epoch chunks: an RTCM 3
// frame counts as complete only once a byte behind it has arrived, so each
// piece ends with the first byte of the next chunk (a zero byte after the
// last chunk) and starts behind the first byte of its own.
inline std::string completingPiece(const std::vector<std::string>& chunks, std::size_t k)
{
    std::string piece = k == 0 ? chunks[0] : chunks[k].substr(1);
    piece += k + 1 < chunks.size() ? chunks[k + 1].substr(0, 1) : std::string(1, '\0');
    return piece;
}

// The base chunks of a simulated pair.
inline std::vector<std::string> baseChunks(const rtksim::RtkPairSimulator& sim)
{
    std::vector<std::string> c;
    for (std::size_t k = 0; k < sim.epochCount(); ++k)
        c.push_back(sim.baseChunk(k));
    return c;
}

// The navigation file the pair simulator flies its satellites on.
inline bool loadSimulatorNav(zidsim::NavFile& nav)
{
    return dataPresent("rinex/brdc1820.10n") && nav.load(dataPath("rinex/brdc1820.10n"));
}

} // namespace vandtest

// Loads the simulator's navigation file into `nav`, or skips the test (fails
// it where the data are required, as in CI) when the sample is absent.
#define VAND_REQUIRE_SIMULATOR_NAV(nav)                                                 \
    do {                                                                                \
        VAND_REQUIRE_DATA("rinex/brdc1820.10n");                                        \
        ASSERT_TRUE(vandtest::loadSimulatorNav(nav)) << "brdc1820.10n reads";           \
    } while (0)

namespace vandtest {

// A static rover 800 m from the base, no noise and no troposphere: the
// phases agree with the geometry in whole cycles at the true antennas.
inline rtksim::PairScenario quietScenario(int epochs)
{
    rtksim::PairScenario sc;
    sc.epochs = epochs;
    sc.codeNoise = 0.0;
    sc.phaseNoise = 0.0;
    sc.troposphere = false;
    sc.baselineEnu = {700.0, 400.0, 3.0};
    return sc;
}

inline VANDREL::Vector<double> toVector(const std::array<double, 3>& x)
{
    return VANDREL::Vector<double>{x[0], x[1], x[2]};
}

// East, north and up of an earth-centred difference d at the point `at`
// (geodetic latitude from a one-step approximation: close enough for the
// direction of a position error).
inline std::array<double, 3> enuAt(const std::array<double, 3>& at, const std::array<double, 3>& d)
{
    const double lam = std::atan2(at[1], at[0]);
    const double phi = std::atan2(at[2], std::hypot(at[0], at[1]) * (1.0 - 6.69437999014e-3));
    const double sl = std::sin(lam), cl = std::cos(lam), sp = std::sin(phi), cp = std::cos(phi);
    return {-sl * d[0] + cl * d[1], -sp * cl * d[0] - sp * sl * d[1] + cp * d[2],
            cp * cl * d[0] + cp * sl * d[1] + sp * d[2]};
}

// The epoch-pair preparation of the solution base, reached from the tests:
// the pair refined (elevation mask 10 degrees, no SNR screen) and the
// reference satellite the solutions would choose.
struct PairPrep : VANDREL::GNSSSolution {
    bool refine(VANDREL::Epoch& be, VANDREL::Epoch& re, unsigned& ref, std::vector<unsigned>& prns)
    {
        std::string none;
        return refineEpochs(true, none, false, 100, 10, ref, be, re, prns);
    }
    // The highest satellite ready in both epochs.
    unsigned highest(VANDREL::Epoch& be, VANDREL::Epoch& re) { return chooseReference(be, re, 10, 0); }
    // Refined once to position both epochs, then the highest satellite.
    unsigned prepare(VANDREL::Epoch& be, VANDREL::Epoch& re)
    {
        std::vector<unsigned> prns;
        unsigned ref = 0;
        refine(be, re, ref, prns);
        return highest(be, re);
    }
    // The reference and the satellites of a hand-over, without report texts:
    // refined, the highest satellite taken, refined again for it.
    unsigned reference(VANDREL::Epoch& be, VANDREL::Epoch& re, std::vector<unsigned>& prns)
    {
        std::string none;
        unsigned ref = 0;
        refineEpochs(false, none, false, 100, 10, ref, be, re, prns);
        ref = chooseReference(be, re, 10, 0);
        refineEpochs(false, none, false, 100, 10, ref, be, re, prns);
        return ref;
    }
};

} // namespace vandtest
