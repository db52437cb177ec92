// Throughput of the CRC-24Q over RTCM 3 sized frames and of the NovAtel
// CRC-32, in bytes per second.
#include "core/BitsWork.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<unsigned char> pattern(std::size_t n)
{
    std::vector<unsigned char> v(n);
    std::uint32_t x = 0x12345678u;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return v;
}

void BM_Crc24q(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto buf = pattern(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(VANDREL::BitsWork::crc24g(buf.data(), 0, static_cast<int>(n)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
// 6: empty frame; 1029: the longest RTCM 3 frame; 64 KiB: a long chunk.
BENCHMARK(BM_Crc24q)->Arg(6)->Arg(200)->Arg(1029)->Arg(65536);

void BM_Crc32Novatel(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto buf = pattern(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(VANDREL::BitsWork::calculateBlockCRC32(0, n, buf.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_Crc32Novatel)->Arg(104)->Arg(65536);

} // namespace
