// GeoidHandler over one grid file in each of its layouts. The first input
// byte picks the layout (the file extension: dat, bin or geo, in either case);
// the rest is the file. The undulation is asked at fixed points over the
// globe, at the grid's own corners as its header states them, and at points
// taken from the input's last bytes: each answer is a finite number or the
// marker of no undulation, never a crash or a read past the grid.
#include "geodesy/GeoidHandler.h"

#include "FuzzTempDir.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double f64le(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

void check(VANDREL::GeoidHandler& h, double lat, double lon)
{
    for (double n : {h.calcN(lat, lon), h.calcNggf(lat, lon), h.calcNbin(lat, lon), h.calcNgeo(lat, lon),
                     h.calcNdat(lat, lon)}) {
        if (!std::isfinite(n)) {
            std::fprintf(stderr, "undulation %g at %.17g %.17g\n", n, lat, lon);
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const names[] = {"g.dat", "g.bin", "g.geo", "g.DAT", "g.BIN", "g.GEO"};
    const char* name = names[data[0] % 6];
    const auto path = fuzzTempDir() / name;
    writeFuzzFile(path, data + 1, size - 1);
    {
        VANDREL::GeoidHandler h(path.string());
        for (double lat = -90.0; lat <= 90.0; lat += 22.5)
            for (double lon = -180.0; lon <= 360.0; lon += 45.0)
                check(h, lat, lon);
        // Corners as the binary layouts state them (south and west first,
        // GEOD after its tag), and points from the input's tail.
        const std::uint8_t* body = data + 1;
        const std::size_t n = size - 1;
        if (n >= 32) {
            check(h, f64le(body), f64le(body + 8));
            check(h, f64le(body) + f64le(body + 16), f64le(body + 8) + f64le(body + 24));
        }
        if (n >= 36)
            check(h, f64le(body + 12), f64le(body + 4));
        for (std::size_t at = n >= 64 ? n - 64 : n; at + 16 <= n; at += 16)
            check(h, f64le(body + at), f64le(body + at + 8));
    }
    emptyFuzzTempDir();
    return 0;
}
