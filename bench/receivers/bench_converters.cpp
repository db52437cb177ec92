// The u-blox and SOH-framed converters beside RTKLIB's convbin on the same
// logs, in one run: each iteration converts the log with ours (scan and both
// RINEX files, as the tools window does) and then with `convbin -r ubx` or
// `convbin -r ss2`. The benchmark's time is ours; the counters give both
// times of the iteration and their ratio (ours / convbin, below 0.5 is at
// least twice convbin's speed). Wall-clock time, so the convbin child
// process counts fully.
//
// The logs (1, 10 and 40 MB) are of realistic composition, written by
// realistic_logs.cpp: about 1 KB per 1 Hz epoch with 8 to 12 satellites
// simulated from the real broadcast ephemerides of rinex/brdc1820.10n, a
// position message per epoch, the other messages and NMEA sentences a
// receiver interleaves, each satellite's ephemeris when it is new.
// bench/converters_vs_convbin.sh adds the peak memory of each program.
#include "realistic_logs.h"
#include "receivers/Marconi.h"
#include "receivers/Ublox.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

const fs::path& dir()
{
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / "vand_bench_converters";
        fs::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / "vand_bench_converters", ec);
        });
        return p;
    }();
    return d;
}

// The log of `kind` ("ubx" or "soh") and `mb` megabytes, written once.
const std::string& log(const std::string& kind, int mb)
{
    static std::map<std::pair<std::string, int>, std::string> logs;
    auto [it, fresh] = logs.try_emplace({kind, mb});
    if (fresh) {
        it->second = (dir() / (kind + std::to_string(mb) + (kind == "ubx" ? ".ubx" : ".bin"))).string();
        if (vandbench::writeRealisticLog(kind, mb, it->second) != 0)
            it->second.clear();
    }
    return it->second;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

template <typename Converter>
void versusConvbin(benchmark::State& state, const std::string& kind, const char* format)
{
    const std::string& path = log(kind, static_cast<int>(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("log not written (sample data missing?)");
        return;
    }
    const std::string out = (dir() / (std::string("convbin_") + format)).string();
    const std::string cmd = std::string("convbin -r ") + format + " -v 2.10 -od -os -o " + out + ".obs -n " + out
                            + ".nav " + path + " >/dev/null 2>&1";
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Converter c;
        c.scanRawFile(path);
        const bool ok = c.generateRINEXfiles(path, "BENCH", "1.5");
        const auto t1 = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        const auto t2 = std::chrono::steady_clock::now();
        if (!ok || rc != 0) {
            state.SkipWithError(ok ? "convbin failed or missing" : "conversion failed");
            break;
        }
        state.SetIterationTime(seconds(t0, t1));
        ours += seconds(t0, t1);
        theirs += seconds(t1, t2);
    }
    const auto bytes = static_cast<double>(fs::file_size(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["log_MB"] = bytes / 1e6;
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["convbin_s"] = theirs / static_cast<double>(state.iterations());
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
}

void BM_UbloxVersusConvbin(benchmark::State& state) { versusConvbin<VANDREL::Ublox>(state, "ubx", "ubx"); }
void BM_MarconiVersusConvbin(benchmark::State& state) { versusConvbin<VANDREL::Marconi>(state, "soh", "ss2"); }

} // namespace

BENCHMARK(BM_UbloxVersusConvbin)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_MarconiVersusConvbin)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
