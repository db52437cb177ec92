// Epochs read from RINEX and positioned, and single-point solutions alone,
// on the real u-blox rover file of 2018-10-04 (1202 epochs at 1 Hz, about
// ten satellites each) with its own broadcast ephemerides.
#include "rtk/Epoch.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kObs = std::string(VAND_DATA_DIR) + "/rtk/rover_20181004.obs";
const std::string kNav = std::string(VAND_DATA_DIR) + "/rtk/rover_20181004.nav";

// The whole file: navigation header and records, observation header, then
// every epoch read, its ephemerides chosen and its position computed.
void BM_RinexEpochsReadAndPositioned(benchmark::State& state)
{
    std::int64_t epochs = 0;
    std::int64_t fixes = 0;
    for (auto _ : state) {
        VANDREL::Epoch e;
        e.parseRINEX2Nhead(kNav);
        e.parseRINEX2Ndata(kNav);
        e.parseRINEX2Ohead(kObs);
        while (e.parseRINEX2Omeas(kObs, false, 7, false)) {
            e.findEph(e.rxTow);
            fixes += e.recPosLS(true, true, e.rxTow) ? 1 : 0;
            ++epochs;
        }
        benchmark::DoNotOptimize(e.rxPosXYZ[0]);
    }
    if (epochs == 0) {
        state.SkipWithError("rtk/rover_20181004.obs or .nav not found");
        return;
    }
    state.SetItemsProcessed(epochs);
    state.counters["fixed_share"] = static_cast<double>(fixes) / static_cast<double>(epochs);
}
BENCHMARK(BM_RinexEpochsReadAndPositioned)->Unit(benchmark::kMillisecond);

// One weighted single-point solution of the file's first epoch, again and
// again (each call starts from the centre of the Earth).
void BM_SinglePointSolution(benchmark::State& state)
{
    VANDREL::Epoch e;
    e.parseRINEX2Nhead(kNav);
    e.parseRINEX2Ndata(kNav);
    e.parseRINEX2Ohead(kObs);
    if (!e.parseRINEX2Omeas(kObs, false, 7, false)) {
        state.SkipWithError("rtk/rover_20181004.obs or .nav not found");
        return;
    }
    e.findEph(e.rxTow);
    state.counters["satellites"] = e.numberOfSVs();
    for (auto _ : state) {
        const bool ok = e.recPosLS(true, true, e.rxTow);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(e.rxPosXYZ[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SinglePointSolution)->Unit(benchmark::kMicrosecond);

// Reading alone, for the share of the positioning in the first figure.
void BM_RinexEpochsReadOnly(benchmark::State& state)
{
    std::int64_t epochs = 0;
    for (auto _ : state) {
        VANDREL::Epoch e;
        e.parseRINEX2Ohead(kObs);
        while (e.parseRINEX2Omeas(kObs, false, 7, false))
            ++epochs;
        benchmark::DoNotOptimize(e.rxTow);
    }
    if (epochs == 0) {
        state.SkipWithError("rtk/rover_20181004.obs not found");
        return;
    }
    state.SetItemsProcessed(epochs);
}
BENCHMARK(BM_RinexEpochsReadOnly)->Unit(benchmark::kMillisecond);

} // namespace
