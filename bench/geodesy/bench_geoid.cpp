// Geoid grid queries per second: a binary grid held in memory, and a text
// grid read from its file with a one-cell cache (same cell and new cells).
#include "geodesy/GeoidHandler.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// These count nodes, not cells: 2 degrees at 60 steps per degree are 120 cells and 121 rows, 3
// degrees are 180 cells and 181 columns.
constexpr int kRows = 121, kCols = 181; // 2 x 3 degrees at 1'
constexpr double kSouth = 48.0, kWest = 22.0, kStep = 1.0 / 60.0;

// Row 0 is the southern edge and column 0 the western one. The surface is a plane: node(0, 0) is
// 30.0 and node(120, 180) is 30 + 1.2 - 3.6 = 27.6.
double node(int r, int c) { return 30.0 + 0.01 * r - 0.02 * c; }

// Appends the bytes of v in the host's order. The argument's type sets the field width, hence the
// explicit integer and float types at the calls.
template <class T> void le(std::string& s, T v)
{
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    s.append(b, sizeof v);
}

// The static initialiser writes both grids on the first call only; later calls just return the
// folder.
const fs::path& gridDir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "vand_bench_geoid";
        fs::create_directories(d);
        std::string bin;
        le(bin, kSouth);
        le(bin, kWest);
        le(bin, kStep);
        le(bin, kStep);
        le(bin, std::uint32_t{kRows});
        le(bin, std::uint32_t{kCols});
        le(bin, std::int32_t{1});
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                le(bin, static_cast<float>(node(r, c)));
        std::ofstream(d / "g.bin", std::ios::binary) << bin;

        auto fixed = [](double v, int dec) {
            char b[32];
            auto res = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, dec);
            return std::string(b, res.ptr);
        };
        // Right-aligns t in w columns. t must not be longer than w, because the unsigned
        // difference would wrap.
        auto pad = [](std::string t, std::size_t w) { return std::string(w - t.size(), ' ') + t; };
        std::string dat = pad(fixed(kSouth + (kRows - 1) * kStep, 6), 12) + pad(fixed(kWest, 6), 13) +
                          pad("1.0000", 9) + pad("1.0000", 9) + pad(std::to_string(kRows), 7) +
                          pad(std::to_string(kCols), 7) + "\r\n";
        // The text grid runs from north to south, the reverse of the binary one. A row of 181
        // values takes 18 lines of ten and one line of a single value, which the line end after
        // the loop closes.
        for (int r = kRows - 1; r >= 0; --r) {
            for (int c = 0; c < kCols; ++c) {
                dat += pad(fixed(node(r, c), 5), 9);
                if ((c + 1) % 10 == 0)
                    dat += "\r\n";
            }
            dat += "\r\n";
        }
        std::ofstream(d / "g.dat", std::ios::binary) << dat;
        return d;
    }();
    return dir;
}

void query(benchmark::State& state, const char* file, bool sameCell)
{
    VANDREL::GeoidHandler h((gridDir() / file).string());
    double lat = kSouth + 0.5, lon = kWest + 0.5;
    std::uint32_t x = 12345;
    for (auto _ : state) {
        if (sameCell) {
            lat = kSouth + 0.5 + 0.3 * kStep;
        } else {
            // The top 24 bits divided by 2^24 give a fraction below 1, so the latitude stays
            // within 48.01 to 49.99 and the longitude within 22.01 to 24.99, inside the grid. The
            // extra multiplication keeps the longitude from following the latitude.
            x = x * 1664525u + 1013904223u;
            lat = kSouth + 0.01 + 1.98 * (x >> 8) / 16777216.0;
            lon = kWest + 0.01 + 2.98 * ((x * 2654435761u) >> 8) / 16777216.0;
        }
        benchmark::DoNotOptimize(h.calcN(lat, lon));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_GeoidBinary(benchmark::State& s) { query(s, "g.bin", false); }
void BM_GeoidTextNewCell(benchmark::State& s) { query(s, "g.dat", false); }
void BM_GeoidTextSameCell(benchmark::State& s) { query(s, "g.dat", true); }
BENCHMARK(BM_GeoidBinary);
BENCHMARK(BM_GeoidTextNewCell);
BENCHMARK(BM_GeoidTextSameCell);

} // namespace
