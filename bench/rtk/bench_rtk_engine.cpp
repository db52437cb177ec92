// The RTK engine over a simulated base + rover pair at 1 Hz (1 km, static):
// pairs per second in each state of the engine (preprocessing, float
// accumulation, resolution epochs, fixed), the per-call latency of
// RTK::preprocess (p50, p99, max), the pairs to the first resolved set and
// the engine's resident memory after 1 h and after 24 h of data.
//
// Two feeds: one chunk per receiver epoch (what a 1 Hz host reads), and
// 1019-byte chunks of each stream interleaved by time. A 1019-byte base
// chunk holds eight base epochs, more than the four the engine keeps per
// stream, so that feed loses pairs; the counters show how many.
#include "PairFeed.h"

#include "rtk/RTK.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Piece {
    bool base;
    std::string bytes;
};

std::vector<Piece> epochPieces(const rtksim::RtkPairSimulator& sim)
{
    std::vector<Piece> p;
    const std::vector<std::string> base = vandtest::baseChunks(sim);
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        p.push_back({true, vandtest::completingPiece(base, k)});
        p.push_back({false, sim.roverChunk(k)});
    }
    return p;
}

std::vector<Piece> fixedSizePieces(const rtksim::RtkPairSimulator& sim, std::size_t size)
{
    std::vector<Piece> p;
    std::string base, rover;
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        base += sim.baseChunk(k);
        rover += sim.roverChunk(k);
        while (base.size() >= size) {
            p.push_back({true, base.substr(0, size)});
            base.erase(0, size);
        }
        while (rover.size() >= size) {
            p.push_back({false, rover.substr(0, size)});
            rover.erase(0, size);
        }
    }
    return p;
}

enum State { Preprocessing, Accumulation, Resolution, Fixed, States };
const char* const stateNames[States] = {"prep", "accum", "resolve", "fixed"};

// The state a call worked in: fixed once the float solution had accepted
// before it, else what the float solution's report of the call says.
State stateOf(VANDREL::RTK& rtk, bool fixedBefore)
{
    if (fixedBefore)
        return Fixed;
    const std::string g = rtk.FLOAT->getGuiReport();
    if (g.find("\nprep\n") != std::string::npos || g.find("waiting eph:") != std::string::npos)
        return Preprocessing;
    if (g.find("\nstatic ") != std::string::npos)
        return Resolution;
    return Accumulation;
}

void runFeed(benchmark::State& state, bool epochChunks)
{
    zidsim::NavFile nav;
    if (!vandtest::loadSimulatorNav(nav)) {
        state.SkipWithError("brdc1820.10n missing");
        return;
    }
    const int hours = static_cast<int>(state.range(0));
    rtksim::PairScenario sc;
    sc.epochs = 3600 * hours;
    sc.startTow = 345600.0;
    const rtksim::RtkPairSimulator sim(sc, nav);
    const std::vector<Piece> pieces = epochChunks ? epochPieces(sim) : fixedSizePieces(sim, 1019);
    for (auto _ : state) {
        auto rtk = std::make_unique<VANDREL::RTK>();
        const double before = residentMB();
        std::vector<double> latency[States];
        double spent[States] = {0, 0, 0, 0};
        long pairs[States] = {0, 0, 0, 0};
        long firstResolvedPair = -1, madePairs = 0;
        double afterOneHour = 0.0;
        std::size_t roverBytes = 0;
        const std::size_t roverBytesPerHour = [&] {
            std::size_t n = 0;
            for (std::size_t k = 0; k < 3600 && k < sim.epochCount(); ++k)
                n += sim.roverChunk(k).size();
            return n;
        }();
        for (const Piece& p : pieces) {
            std::vector<char> b(p.bytes.begin(), p.bytes.end());
            const bool fixedBefore = rtk->FLOAT->initialized;
            const auto t0 = std::chrono::steady_clock::now();
            const std::string out = rtk->preprocess(b.data(), static_cast<int>(b.size()), p.base, 0, 0, 0, 0, 0, 0, "",
                                                    0.5f, 5, 20, 10.0, false, 10, false, 3, 0, 0, 0, 0, 0);
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            const State s = stateOf(*rtk, fixedBefore);
            latency[s].push_back(us);
            if (out != "void") {
                ++pairs[s];
                ++madePairs;
                spent[s] += us;
            }
            if (firstResolvedPair < 0 && rtk->FLOAT->initialized)
                firstResolvedPair = madePairs;
            if (!p.base) {
                roverBytes += p.bytes.size();
                if (afterOneHour == 0.0 && roverBytes >= roverBytesPerHour)
                    afterOneHour = residentMB() - before;
            }
        }
        for (int s = 0; s < States; ++s) {
            std::vector<double>& l = latency[s];
            if (l.empty())
                continue;
            std::sort(l.begin(), l.end());
            const std::string n = stateNames[s];
            state.counters[n + "_pairs"] = static_cast<double>(pairs[s]);
            state.counters[n + "_pairs_per_s"] = spent[s] > 0 ? pairs[s] / (spent[s] * 1e-6) : 0.0;
            state.counters[n + "_p50_us"] = l[l.size() / 2];
            state.counters[n + "_p99_us"] = l[std::min(l.size() - 1, l.size() * 99 / 100)];
            state.counters[n + "_max_us"] = l.back();
        }
        state.counters["pairs_made"] = static_cast<double>(madePairs);
        state.counters["pairs_to_first_set"] = static_cast<double>(firstResolvedPair);
        state.counters["engine_MB_after_1h"] = afterOneHour;
        state.counters["engine_MB_at_end"] = residentMB() - before;
    }
}

void BM_RtkEpochChunks(benchmark::State& state) { runFeed(state, true); }
void BM_Rtk1019ByteChunks(benchmark::State& state) { runFeed(state, false); }

} // namespace

BENCHMARK(BM_RtkEpochChunks)->Arg(1)->Arg(24)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Rtk1019ByteChunks)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
