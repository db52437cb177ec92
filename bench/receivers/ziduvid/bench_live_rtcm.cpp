// Live RTCM 3 encoder over pseudo-terminal lines: latency from the last byte
// of a receiver epoch (its site record) to the last byte of the RTCM frames
// on the output line, median and 99th percentile, and the encoder thread's
// CPU time scaled to one hour of a 1 Hz stream.
#include "platform/WinSerialPort.h"
#include "receivers/ziduvid/Ziduvid.h"

#include "PtyLine.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Bytes the encoder writes for one epoch: 1006, a 1019 per "@@Bf" of the
// epoch, and the 1002 of its satellites.
std::size_t expectedOutput(const std::string& chunk, std::size_t satellites)
{
    std::size_t bf = 0;
    for (std::size_t at = chunk.find("@@Bf"); at != std::string::npos; at = chunk.find("@@Bf", at + 1))
        ++bf;
    return 27 + 67 * bf + 14 + (74 * satellites + 7) / 8;
}

double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void BM_LiveRtcmLatency(benchmark::State& state)
{
    zidsim::NavFile nav;
    if (!nav.load(std::string(VAND_DATA_DIR) + "/rinex/brdc1820.10n")) {
        state.SkipWithError("brdc1820.10n not found");
        return;
    }
    zidsim::Scenario sc;
    sc.epochs = static_cast<int>(state.range(0));
    sc.longSiteRecords = true;
    const zidsim::ZiduvidSimulator sim(sc, nav);

    for (auto _ : state) {
        vandtest::PtyLine rx, out;
        VANDREL::WinSerialPort gps, rtcm;
        if (gps.OpenItsSerialPort(57600, rx.slavePath) != 1 || rtcm.OpenItsSerialPort(57600, out.slavePath) != 1) {
            state.SkipWithError("cannot open the pty lines");
            return;
        }
        std::atomic<bool> done{false};
        double encoderCpu = 0.0;
        std::thread encoder([&]() {
            VANDREL::Ziduvid zid;
            const double start = threadCpuSeconds();
            int sites = 0;
            while (sites < sc.epochs && !done) {
                zid.raw2rtcm(&gps, &rtcm);
                if (zid.XJ01available)
                    ++sites;
            }
            encoderCpu = threadCpuSeconds() - start;
        });

        std::vector<double> latency;
        latency.reserve(sim.epochCount());
        char buf[4096];
        for (std::size_t k = 0; k < sim.epochCount(); ++k) {
            const std::string& c = sim.chunk(k);
            const std::size_t want = expectedOutput(c, sim.truth()[k].obs.size());
            // All but the last byte, time for the encoder to take them, as
            // bytes trickle in on a real line; then the last byte.
            std::size_t sent = 0;
            while (sent + 1 < c.size()) {
                const ssize_t n = ::write(rx.master, c.data() + sent, c.size() - 1 - sent);
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const auto t0 = std::chrono::steady_clock::now();
            while (::write(rx.master, c.data() + sent, 1) != 1) {
            }
            std::size_t got = 0;
            while (got < want) {
                const ssize_t n = ::read(out.master, buf, sizeof buf);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            const auto t1 = std::chrono::steady_clock::now();
            latency.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        done = true;
        encoder.join();
        std::sort(latency.begin(), latency.end());
        state.counters["latency_median_us"] = latency[latency.size() / 2];
        state.counters["latency_p99_us"] = latency[std::min(latency.size() - 1, latency.size() * 99 / 100)];
        state.counters["encoder_cpu_s_per_hour"] = encoderCpu / sc.epochs * 3600.0;
        state.counters["epochs"] = sc.epochs;
    }
}
BENCHMARK(BM_LiveRtcmLatency)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
