// Satellite position + clock per satellite per epoch, from the real
// broadcast file brdc1820.10n (every record in turn, two epochs per record).
#include "gnss/GPSSatellite.h"

#include "RinexNavLite.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Makes one object per broadcast record, so a satellite with several records appears several
// times. The callers take an empty result to mean that the file is missing.
std::vector<VANDREL::GPSSatellite> loadSatellites()
{
    std::vector<VANDREL::GPSSatellite> sats;
    const auto nav = vandtest::readRinexNav(std::string(VAND_DATA_DIR) + "/rinex/brdc1820.10n");
    for (const auto& r : nav.records) {
        VANDREL::GPSSatellite s;
        vandtest::loadEphemeris(s, r);
        // This is 21,000 km divided by the L1 wavelength in metres, about 110.4 million cycles.
        s.L1 = 21.0e6 / 0.19029367279836487;
        sats.push_back(s);
    }
    return sats;
}

void BM_SatellitePositionAndClock(benchmark::State& state)
{
    auto sats = loadSatellites();
    if (sats.empty()) {
        state.SkipWithError("brdc1820.10n not found");
        return;
    }
    std::size_t k = 0;
    double offset = 0.0;
    for (auto _ : state) {
        auto& s = sats[k];
        const bool ok = s.calculateSatPos(s.Orbits.GetToe() + 1800.0 + offset);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(s.X);
        benchmark::DoNotOptimize(s.corTime);
        // After a full round the offset switches between 0 and 30 s, so a record is computed for
        // 1800 s and then 1830 s past its reference time, not twice running for the same instant.
        if (++k == sats.size()) {
            k = 0;
            offset = offset == 0.0 ? 30.0 : 0.0;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SatellitePositionAndClock);

// The whole per-satellite chain of one epoch: position and clock, Earth
// rotation, elevation/azimuth/distance and troposphere.
void BM_SatelliteEpochChain(benchmark::State& state)
{
    auto sats = loadSatellites();
    if (sats.empty()) {
        state.SkipWithError("brdc1820.10n not found");
        return;
    }
    // Earth-centred coordinates in metres of a point about 6371 km from the centre, that is, on
    // the ground.
    const double rx[3] = {-3976219.5, 3382372.6, 3652513.0};
    std::size_t k = 0;
    for (auto _ : state) {
        auto& s = sats[k];
        // The order matters: the rotation works on the position just computed, and the next call
        // reads Xrotated, Yrotated and Zrotated. 0.07 s is the time a signal needs for about
        // 21,000 km. Satellites are not filtered by elevation, so those below the horizon are
        // timed as well.
        s.calculateSatPos(s.Orbits.GetToe() + 1800.0);
        s.corrEarthRotation(0.07);
        s.calculateElAzDist(rx[0], rx[1], rx[2], s.Xrotated - rx[0], s.Yrotated - rx[1], s.Zrotated - rx[2]);
        s.corrTropo(0.0f, 1013.0f, 293.0f, 50.0f, 0.0f, 0.0f, 0.0f);
        benchmark::DoNotOptimize(s.corTropo);
        if (++k == sats.size())
            k = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SatelliteEpochChain);

} // namespace
