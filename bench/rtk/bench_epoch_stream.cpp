// Observation epochs per second that an Epoch takes over from a raw stream
// (the real RTCM 3 stream and a simulated stream of the maker's receiver),
// fed in chunks of 512 and 4096 bytes and drained after each chunk, with and
// without interpolation to the whole second.
#include "rtk/Epoch.h"

#include "ProcessRun.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Gives an empty string when the sample is absent, which run() turns into a skipped benchmark
// instead of a failure.
std::string rtcmStream()
{
    return vandtest::dataPresent("rtcm3/testglo.rtcm3") ? vandtest::readFile(vandtest::dataPath("rtcm3/testglo.rtcm3"))
                                                        : std::string();
}

std::string makerStream()
{
    if (!vandtest::dataPresent("rinex/brdc1820.10n"))
        return {};
    zidsim::NavFile nav;
    if (!nav.load(vandtest::dataPath("rinex/brdc1820.10n")))
        return {};
    zidsim::Scenario sc;
    sc.epochs = 300;
    return zidsim::ZiduvidSimulator(sc, nav).log();
}

// Each iteration starts with a new Epoch, so format detection and the first epochs are timed again
// on every pass over the stream.
void run(benchmark::State& state, const std::string& stream)
{
    if (stream.empty()) {
        state.SkipWithError("stream sample missing");
        return;
    }
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    const bool interpolate = state.range(1) != 0;
    std::vector<char> buf(stream.begin(), stream.end());
    std::int64_t epochs = 0;
    for (auto _ : state) {
        VANDREL::Epoch e;
        for (std::size_t at = 0; at < buf.size(); at += chunk) {
            // Must be read before parse(), which may set rawtype; the comparison afterwards finds
            // the chunk in which the stream type became known.
            const bool unknown = e.rawtype == 0;
            unsigned char m = e.parse(buf.data() + at, static_cast<int>(std::min(chunk, buf.size() - at)), interpolate, 7,
                                      false, 0);
            if (m & 1)
                ++epochs;
            // Draining starts after a returned epoch, and also after the chunk that settled the
            // type even if parse() returned none. It ends at the first mask without bit 0, which
            // is not counted.
            if ((m & 1) || (unknown && e.rawtype != 0))
                while ((m = e.parseNext(interpolate, 7, false, 0)) & 1)
                    ++epochs;
        }
        benchmark::DoNotOptimize(e.rxTow);
    }
    // The count runs over all iterations, and kIsRate divides it by the measured time, giving
    // epochs per second.
    state.counters["epochs"] = benchmark::Counter(static_cast<double>(epochs), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buf.size()));
}

void BM_EpochFromRtcm3(benchmark::State& state)
{
    static const std::string s = rtcmStream();
    run(state, s);
}

void BM_EpochFromMakersReceiver(benchmark::State& state)
{
    static const std::string s = makerStream();
    run(state, s);
}

} // namespace

// The first argument is the chunk size in bytes, the second switches interpolation on when
// non-zero.
BENCHMARK(BM_EpochFromRtcm3)->Args({512, 0})->Args({4096, 0})->Args({4096, 1});
BENCHMARK(BM_EpochFromMakersReceiver)->Args({512, 0})->Args({4096, 0})->Args({4096, 1});
