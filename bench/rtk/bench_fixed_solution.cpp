// Fixed solution on a simulated base + rover pair (1 km, rover moving at
// 0.7 m/s): fixed-state pairs per second with and without the AFV check, the
// cube search alone for 25, 50 and 100 cells a side, and the worst latency of
// one fixed step over a simulated hour.
#include "PairFeed.h"

#include "rtk/FixedSolution.h"
#include "rtk/GNSSSolution.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using VANDREL::Epoch;
using VANDREL::FixedSolution;
using VANDREL::Vector;

namespace {

using Prep = vandtest::PairPrep;

// One simulated pair, fed epoch by epoch.
class Pair {
public:
    explicit Pair(int epochs)
    {
        if (!vandtest::loadSimulatorNav(nav))
            return;
        rtksim::PairScenario sc;
        sc.epochs = epochs;
        sc.baselineEnu = {800.0, -600.0, 4.0};
        sc.roverVelocityEnu = {0.5, 0.5, 0.0};
        sc.phaseNoise = 0.001;
        sc.troposphere = false;
        sim = std::make_unique<rtksim::RtkPairSimulator>(sc, nav);
        base = vandtest::baseChunks(*sim);
    }
    bool ok() const { return sim != nullptr; }
    bool more() const { return next < sim->epochCount(); }
    void feed()
    {
        vandtest::feedChunk(be, vandtest::completingPiece(base, next));
        vandtest::feedChunk(re, sim->roverChunk(next));
        ++next;
    }
    // The simulator's integers of the epoch just fed, as the float solution
    // would hand them over.
    void handOver(FixedSolution& f)
    {
        std::vector<unsigned> prns;
        const unsigned ref = prep.reference(be, re, prns);
        Vector<double> amb(prns.size(), 0.0);
        for (std::size_t i = 0; i < prns.size(); ++i)
            amb[i] = static_cast<double>(sim->ddInteger(next - 1, static_cast<int>(ref), static_cast<int>(prns[i])));
        f.fullReset();
        f.getResultsFrom(amb, prns, vandtest::toVector(sim->baseXyz()), Vector<double>(re.rxPosXYZ.head(3)), ref);
    }
    bool step(FixedSolution& f)
    {
        std::string none;
        return f.process2(false, none, false, 5, 10, 0, 10.0, 0.0f, be, re);
    }

    zidsim::NavFile nav;
    std::unique_ptr<rtksim::RtkPairSimulator> sim;
    std::vector<std::string> base;
    std::size_t next = 0;
    Epoch be, re;
    Prep prep;
};

void fixedPairs(benchmark::State& state, bool afv)
{
    Pair pair(4000);
    if (!pair.ok()) {
        state.SkipWithError("navigation sample missing");
        return;
    }
    FixedSolution fix;
    fix.afvCheck = afv;
    pair.feed();
    pair.handOver(fix);
    std::int64_t fixes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!pair.more()) {
            state.SkipWithError("simulated epochs used up");
            break;
        }
        pair.feed();
        if (fix.needMoreAmbs)
            pair.handOver(fix);
        state.ResumeTiming();
        fixes += pair.step(fix) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fixed"] = benchmark::Counter(static_cast<double>(fixes) / std::max<double>(1.0, state.iterations()));
}

void BM_FixedPairsWithAfvCheck(benchmark::State& state) { fixedPairs(state, true); }
void BM_FixedPairsWithoutAfvCheck(benchmark::State& state) { fixedPairs(state, false); }
BENCHMARK(BM_FixedPairsWithAfvCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedPairsWithoutAfvCheck)->Unit(benchmark::kMicrosecond);

// The AFV check's search with n cells a side over a 0.16 m cube.
void BM_CubeSearch(benchmark::State& state)
{
    Pair pair(3);
    if (!pair.ok()) {
        state.SkipWithError("navigation sample missing");
        return;
    }
    FixedSolution fix;
    while (pair.more())
        pair.feed();
    pair.handOver(fix);
    pair.step(fix); // the usable flags and the fixed position
    Vector<double> X1 = fix.XiStation1, X2 = fix.X2;
    unsigned ref = fix.refSat;
    const int cells = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const bool ok = fix.DDEqs.searchWholeCube2(0.16f, cells, 1, false, ref, X1, X2, pair.be, pair.re);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["trial_positions"] = static_cast<double>(cells) * cells * cells;
    state.counters["best_afv"] = fix.DDEqs.maxAFVbigCube;
}
BENCHMARK(BM_CubeSearch)->Arg(16)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// A simulated hour at 1 Hz with the AFV check, a new hand-over whenever the
// solution asks for one: the slowest single fixed step is what a real-time
// host must absorb within its epoch interval.
void BM_WorstLatencyOverAnHour(benchmark::State& state)
{
    for (auto _ : state) {
        Pair pair(3600);
        if (!pair.ok()) {
            state.SkipWithError("navigation sample missing");
            return;
        }
        FixedSolution fix;
        pair.feed();
        pair.handOver(fix);
        double worst = 0.0, total = 0.0;
        int calls = 0, fixes = 0, handOvers = 1;
        while (pair.more()) {
            pair.feed();
            if (fix.needMoreAmbs) {
                pair.handOver(fix);
                ++handOvers;
            }
            const auto t0 = std::chrono::steady_clock::now();
            fixes += pair.step(fix) ? 1 : 0;
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            worst = std::max(worst, s);
            total += s;
            ++calls;
        }
        state.counters["worst_ms"] = worst * 1e3;
        state.counters["mean_ms"] = total / std::max(1, calls) * 1e3;
        state.counters["calls"] = calls;
        state.counters["fixed"] = fixes;
        state.counters["hand_overs"] = handOvers;
    }
}
BENCHMARK(BM_WorstLatencyOverAnHour)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
