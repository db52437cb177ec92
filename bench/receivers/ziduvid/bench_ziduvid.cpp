// Conversion throughput of a log of the maker's receiver to RINEX 2.10: a
// simulated 24 h, 1 Hz log with 10 satellites per epoch.
//
// The log is built once by the receiver simulator. With VAND_ZID_LOG set to
// a path, the log is written there, or taken from there when the file
// exists, so that bench/ziduvid_vs_convbin.sh can measure the peak memory of
// a run that only converts.
#include "ZiduvidSimulator.h"

#include "receivers/ziduvid/Ziduvid.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string logPath()
{
    static std::string path = [] {
        const char* env = std::getenv("VAND_ZID_LOG");
        std::string p = env && *env ? env
                                    : (std::filesystem::temp_directory_path() / "vand-bench-zid/0120301A.10Y").string();
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        if (!std::filesystem::exists(p)) {
            zidsim::NavFile nav;
            nav.load(std::string(VAND_DATA_DIR) + "/rinex/brdc1820.10n");
            zidsim::Scenario sc;
            sc.startTow = 345600.0;  // 2010-07-01 00:00, the day of the navigation file
            sc.epochs = 86400;
            sc.maxSatellites = 10;
            sc.elevationMask = 5.0;
            sc.ephemerisRepeat = 1800;
            zidsim::ZiduvidSimulator sim(sc, nav);
            sim.writeLog(p);
        }
        return p;
    }();
    return path;
}

void convert(benchmark::State& state, bool interpolate)
{
    const std::string log = logPath();
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(log));
    for (auto _ : state) {
        VANDREL::Ziduvid z;
        bool ok = z.generateRINEXfiles(log, "BENCH", "1.5", interpolate);
        if (!ok)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["log_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ZiduvidLogToRinex(benchmark::State& state) { convert(state, false); }
void BM_ZiduvidLogToRinexInterpolated(benchmark::State& state) { convert(state, true); }

} // namespace

BENCHMARK(BM_ZiduvidLogToRinex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZiduvidLogToRinexInterpolated)->Unit(benchmark::kMillisecond)->Iterations(3);
