// Conversion throughput of the u-blox and SOH-framed converters on a large
// synthetic log (24 h at 1 Hz, 10 satellites), beside RTKLIB's convbin on
// the same file. Bytes per second are of the log; wall-clock time, so the
// convbin child process counts fully.
#include "receivers/Marconi.h"
#include "receivers/Ublox.h"
#include "UbxSohLogs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kEpochs = 86400;
constexpr int kSats = 10;
constexpr int kWeek = 1590;

std::vector<vandtest::SimObs> syntheticEpoch(int i)
{
    std::vector<vandtest::SimObs> obs;
    for (int s = 0; s < kSats; ++s) {
        vandtest::SimObs o;
        o.prn = 2 * s + 1;
        o.pr = 2.0e7 + 1000.0 * s + 700.0 * i;
        o.phase = o.pr / 0.19029367279836487 + 1000.0 * s;
        o.doppler = -3678.5 + s;
        o.cno = 35 + s;
        obs.push_back(o);
    }
    return obs;
}

struct Logs {
    fs::path dir;
    std::string ubx, soh;
    std::size_t ubxSize = 0, sohSize = 0;
};

const Logs& logs()
{
    static const Logs l = [] {
        Logs r;
        r.dir = fs::temp_directory_path() / "vand_bench_converters";
        fs::create_directories(r.dir);
        r.ubx = (r.dir / "day.ubx").string();
        r.soh = (r.dir / "day.bin").string();
        vandtest::BroadcastEph e;
        e.prn = 1;
        e.week = kWeek;
        e.toc = e.toe = 345600;
        e.sqrtA = 5153.6;
        vandtest::Bytes u = vandtest::ubxNavSol(3505685.9, 2066655.46, 4894951.67);
        vandtest::Bytes s = vandtest::sohPosition(kWeek, 345600, 3505685.9, 2066655.46, 4894951.67);
        for (int k = 0; k < kSats; ++k) {
            e.prn = 2 * k + 1;
            vandtest::append(u, vandtest::ubxRxmEph(e));
            vandtest::append(s, vandtest::sohEphemeris(e));
        }
        for (int i = 0; i < kEpochs; ++i) {
            const auto obs = syntheticEpoch(i);
            const double tow = 345600.0 + i;
            vandtest::append(u, vandtest::ubxRxmRaw(kWeek, tow, obs));
            vandtest::append(s, vandtest::sohMeasurements(tow, obs));
        }
        vandtest::writeFile(r.ubx, u);
        vandtest::writeFile(r.soh, s);
        r.ubxSize = u.size();
        r.sohSize = s.size();
        return r;
    }();
    return l;
}

template <typename Converter>
void convertLog(benchmark::State& state, const std::string& log, std::size_t size)
{
    for (auto _ : state) {
        Converter c;
        c.scanRawFile(log);
        if (!c.generateRINEXfiles(log, "DAY", "0"))
            state.SkipWithError("conversion failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["log_MB"] = static_cast<double>(size) / 1e6;
}

void BM_UbloxConvert(benchmark::State& state) { convertLog<VANDREL::Ublox>(state, logs().ubx, logs().ubxSize); }
void BM_MarconiConvert(benchmark::State& state) { convertLog<VANDREL::Marconi>(state, logs().soh, logs().sohSize); }

void convbin(benchmark::State& state, const char* format, const std::string& log, std::size_t size)
{
    const std::string out = (logs().dir / (std::string("convbin_") + format + ".obs")).string();
    const std::string nav = (logs().dir / (std::string("convbin_") + format + ".nav")).string();
    const std::string cmd = std::string("convbin -r ") + format + " -v 2.10 -od -os -o " + out + " -n " + nav + " "
                            + log + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("convbin failed or missing");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ConvbinUbx(benchmark::State& state) { convbin(state, "ubx", logs().ubx, logs().ubxSize); }
void BM_ConvbinSs2(benchmark::State& state) { convbin(state, "ss2", logs().soh, logs().sohSize); }

} // namespace

BENCHMARK(BM_UbloxConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ConvbinUbx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MarconiConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ConvbinSs2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
