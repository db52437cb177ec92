// The threaded solutions on a simulated static pair (800 m, no noise):
//   - BM_AfmCubeTrialPositions: trial positions per second of the ambiguity
//     function method's cube search (processAFM, in the caller's thread);
//   - BM_OtfWorkerJobs: cube-search jobs per second of the on-the-fly worker
//     (61 x 61 grid points, each with its equations, weighting and ambiguity
//     solution), one pair handed over and waited for per job;
//   - BM_OtfCallerLatency: the caller's time per process call while the
//     worker searches (it must not wait for the search), beside the job time;
//   - BM_OtfThousandJobs: 1000 jobs in a row, one new pair each: resident
//     memory and mean job latency at the start and at the end.
#include "PairFeed.h"

#include "rtk/AmbiguityFunctionMethod.h"
#include "rtk/OnTheFlySolution.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A simulated pair fed one epoch at a time.
struct Pair {
    explicit Pair(int epochs)
    {
        if (!vandtest::loadSimulatorNav(nav))
            return;
        sim = std::make_unique<rtksim::RtkPairSimulator>(vandtest::quietScenario(epochs), nav);
        base = vandtest::baseChunks(*sim);
    }
    bool ok() const { return sim != nullptr; }
    // The next epoch of both receivers; the last one again at the end.
    void feedNext()
    {
        if (next < sim->epochCount()) {
            vandtest::feedChunk(be, vandtest::completingPiece(base, next));
            vandtest::feedChunk(re, sim->roverChunk(next));
            ++next;
        }
    }
    VANDREL::Vector<double> antenna() const { return vandtest::toVector(sim->truth()[next - 1].roverXyz); }

    zidsim::NavFile nav;
    std::unique_ptr<rtksim::RtkPairSimulator> sim;
    std::vector<std::string> base;
    VANDREL::Epoch be, re;
    std::size_t next = 0;
};

const VANDREL::Vector<double> Zero(3, 0.0);

bool otfStep(VANDREL::OnTheFlySolution& s, Pair& p)
{
    p.feedNext();
    std::string none;
    return s.process(true, 0, none, false, 100, 10, 0.0f, 0.0f, Zero, Zero, p.be, p.re);
}

// 16 pairs of preprocessing, then the rover position 0.3 m off the antenna.
void preprocessOtf(VANDREL::OnTheFlySolution& s, Pair& p)
{
    while (!s.preprocessed)
        otfStep(s, p);
    const VANDREL::Vector<double> a = p.antenna();
    s.XiStation2 = VANDREL::Vector<double>{a[0] - 0.3, a[1] + 0.2, a[2]};
}

void waitIdle(VANDREL::OnTheFlySolution& s)
{
    while (s.cubeSearchBusy())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_AfmCubeTrialPositions(benchmark::State& state)
{
    Pair p(40);
    if (!p.ok()) {
        state.SkipWithError("brdc1820.10n not found");
        return;
    }
    const short cells = static_cast<short>(state.range(0));
    VANDREL::AmbiguityFunctionMethod afm;
    std::string none;
    while (!afm.preprocessed) {
        p.feedNext();
        afm.processAFM(true, 0, none, false, 100, 10, 0.4f, cells, 0.0f, 0.0f, Zero, Zero, p.be, p.re);
    }
    afm.XiStation2 = p.antenna();
    for (auto _ : state) {
        p.feedNext();
        const bool ok =
            afm.processAFM(true, 0, none, false, 100, 10, 0.4f, cells, 0.0f, 0.0f, Zero, Zero, p.be, p.re);
        benchmark::DoNotOptimize(ok);
    }
    const int64_t per = static_cast<int64_t>(cells) * cells * cells;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * per);
    state.counters["best_afv"] = afm.topCubeEq.maxAFVbigCube;
}
BENCHMARK(BM_AfmCubeTrialPositions)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_OtfWorkerJobs(benchmark::State& state)
{
    Pair p(60);
    if (!p.ok()) {
        state.SkipWithError("brdc1820.10n not found");
        return;
    }
    VANDREL::OnTheFlySolution otf;
    preprocessOtf(otf, p);
    for (auto _ : state) {
        otfStep(otf, p);
        waitIdle(otf);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["grid_points_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 61 * 61, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OtfWorkerJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OtfCallerLatency(benchmark::State& state)
{
    Pair p(200);
    if (!p.ok()) {
        state.SkipWithError("brdc1820.10n not found");
        return;
    }
    VANDREL::OnTheFlySolution otf;
    preprocessOtf(otf, p);
    int handOvers = 0;
    double busyCalls = 0;
    for (auto _ : state) {
        if (!otf.cubeSearchBusy()) {
            state.PauseTiming();
            otfStep(otf, p); // hands over a job: the worker is busy from here
            ++handOvers;
            state.ResumeTiming();
        }
        const bool ok = otfStep(otf, p); // the worker searches meanwhile
        benchmark::DoNotOptimize(ok);
        busyCalls += 1;
    }
    waitIdle(otf);
    state.counters["jobs_started"] = handOvers;
    state.counters["calls_per_job"] = handOvers ? busyCalls / handOvers : 0.0;
}
BENCHMARK(BM_OtfCallerLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OtfThousandJobs(benchmark::State& state)
{
    const int jobs = 1000, window = 100;
    Pair p(16 + 10 + jobs + 1);
    if (!p.ok()) {
        state.SkipWithError("brdc1820.10n not found");
        return;
    }
    for (auto _ : state) {
        VANDREL::OnTheFlySolution otf;
        preprocessOtf(otf, p);
        for (int k = 0; k < 10; ++k) { // warm up: the worker's state, the allocator
            otfStep(otf, p);
            waitIdle(otf);
        }
        const long rssStart = residentKiB();
        double first = 0.0, last = 0.0;
        for (int k = 0; k < jobs; ++k) {
            const auto t0 = Clock::now();
            otfStep(otf, p);
            waitIdle(otf);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (k < window)
                first += ms;
            if (k >= jobs - window)
                last += ms;
        }
        const long rssEnd = residentKiB();
        state.counters["rss_start_KiB"] = static_cast<double>(rssStart);
        state.counters["rss_end_KiB"] = static_cast<double>(rssEnd);
        state.counters["first100_ms_per_job"] = first / window;
        state.counters["last100_ms_per_job"] = last / window;
        state.counters["testers"] = static_cast<double>(otf.cubeSearchTesters().testers);
        state.counters["tester_points"] = static_cast<double>(otf.cubeSearchTesters().mostPoints);
    }
}
BENCHMARK(BM_OtfThousandJobs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
