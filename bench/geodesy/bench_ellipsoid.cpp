// Conversions per second of the Ellipsoid geodesy (one object reused, as the
// positioning code does per satellite and epoch).
#include "geodesy/Ellipsoid.h"

#include <benchmark/benchmark.h>

using VANDREL::Ellipsoid;

namespace {

// B grows by 1e-9 on each pass so that no two calls get the same argument, yet a million passes
// move it by only 0.001, so the work stays alike. The getter is called inside the timed loop and
// counts too.
void BM_BLHtoXYZ(benchmark::State& state)
{
    Ellipsoid wgs;
    double B = 50.45;
    for (auto _ : state) {
        wgs.BLHtoXYZ(B, 30.52, 180.0);
        benchmark::DoNotOptimize(wgs.GetEcefX());
        B += 1e-9;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BLHtoXYZ);

// X moves by 1e-3 per pass, 1000 after a million passes, to vary the input without leaving the
// neighbourhood of the start point.
void BM_XYZtoBLH(benchmark::State& state)
{
    Ellipsoid wgs;
    double X = 3500000.0;
    for (auto _ : state) {
        wgs.XYZtoBLH(X, 2064000.0, 4893000.0);
        benchmark::DoNotOptimize(wgs.GetB());
        X += 1e-3;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XYZtoBLH);

void BM_XYZtoENU(benchmark::State& state)
{
    Ellipsoid wgs;
    double d = 15000000.0;
    for (auto _ : state) {
        wgs.XYZtoENU(3500000.0, 2064000.0, 4893000.0, d, -12000000.0, 17000000.0);
        benchmark::DoNotOptimize(wgs.dU);
        d += 1e-3;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XYZtoENU);

// The source coordinates and the seven parameters are set once, outside the timing. The result
// goes to target and nothing is written back to source, so the passes do not chain.
void BM_TransformBy7(benchmark::State& state)
{
    Ellipsoid source, target;
    source.setXYZ(3500000.0, 2064000.0, 4893000.0);
    target.setEllTransParams(true, 24.0, -123.0, -94.0, 0.02, -0.25, -0.13, 1.0 + 1.1e-6);
    for (auto _ : state) {
        target.transformby7from(source);
        benchmark::DoNotOptimize(target.GetEcefX());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformBy7);

// calcUTMparams runs once, before the timing starts. setBLH must come before each projection to
// supply the new latitude, so its cost is part of the figure.
void BM_BLtoTMJHS(benchmark::State& state)
{
    Ellipsoid wgs;
    wgs.calcUTMparams(50.45, 30.52, true);
    double B = 50.45;
    for (auto _ : state) {
        wgs.setBLH(B, 30.52, 0.0);
        wgs.BLtoTMJHS(true);
        benchmark::DoNotOptimize(wgs.Northing);
        B += 1e-9;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BLtoTMJHS);

// The conversion takes its input from the Northing and Easting fields, so both are assigned again
// before each call; only Northing changes.
void BM_TMtoBLJHS(benchmark::State& state)
{
    Ellipsoid wgs;
    wgs.calcUTMparams(50.45, 30.52, true);
    double N = 5590000.0;
    for (auto _ : state) {
        wgs.Northing = N;
        wgs.Easting = 36537000.0;
        wgs.TMtoBLJHS(true);
        benchmark::DoNotOptimize(wgs.GetB());
        N += 1e-3;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TMtoBLJHS);

void BM_DirectChord(benchmark::State& state)
{
    Ellipsoid wgs;
    for (auto _ : state) {
        wgs.geodeticDirectChord(50.45, 30.52, 45.0, 10000.0);
        benchmark::DoNotOptimize(wgs.GetB());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectChord);

// Uses the same four arguments as BM_DirectChord, so the two rates can be compared directly.
void BM_DirectBowring(benchmark::State& state)
{
    Ellipsoid wgs;
    for (auto _ : state) {
        wgs.geodeticDirectBowring(50.45, 30.52, 45.0, 10000.0);
        benchmark::DoNotOptimize(wgs.GetB());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectBowring);

} // namespace
