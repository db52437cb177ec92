#include "geodesy/GeoidHandler.h"

#include "TestData.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;
using VANDREL::GeoidHandler;

namespace {

constexpr double kNoN = 10000.0;
constexpr double kMin = 1.0 / 60.0;

// A grid of node values, row 0 at the south boundary, each row west to east.
struct Grid {
    double south = 0, west = 0, dlat = 0, dlon = 0;
    int rows = 0, cols = 0;
    std::vector<float> v;
    float at(int r, int c) const { return v[static_cast<std::size_t>(r * cols + c)]; }
    double north() const { return south + (rows - 1) * dlat; }
    double east() const { return west + (cols - 1) * dlon; }
};

void putLe(std::string& out, const void* p, std::size_t n)
{
    // The host is little-endian (x86-64/aarch64); the layouts are too.
    out.append(static_cast<const char*>(p), n);
}
template <class T> void le(std::string& out, T v) { putLe(out, &v, sizeof v); }
template <class T> void be(std::string& out, T v)
{
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    for (std::size_t i = sizeof v; i-- > 0;)
        out.push_back(static_cast<char>(b[i]));
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

std::string binImage(const Grid& g)
{
    std::string s;
    le(s, g.south);
    le(s, g.west);
    le(s, g.dlat);
    le(s, g.dlon);
    le(s, static_cast<std::uint32_t>(g.rows));
    le(s, static_cast<std::uint32_t>(g.cols));
    le(s, std::int32_t{1});
    for (float x : g.v)
        le(s, x);
    return s;
}

std::string geoImage(const Grid& g)
{
    std::string s = "GEOD";
    le(s, g.west);
    le(s, g.south);
    le(s, g.east());
    le(s, g.north());
    le(s, g.dlon);
    le(s, g.dlat);
    for (float x : g.v)
        le(s, x);
    return s;
}

// Right-justifies `text` so that it ends at column `end` (exclusive).
void field(std::string& line, std::size_t end, const std::string& text)
{
    if (line.size() < end)
        line.resize(end, ' ');
    line.replace(end - text.size(), text.size(), text);
}

std::string fixed(double v, int decimals)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// The longest fixed-point text of v that fits `width` characters.
std::string fitted(double v, std::size_t width)
{
    for (int d = 12; d > 0; --d) {
        const std::string t = fixed(v, d);
        if (t.size() <= width)
            return t;
    }
    return fixed(v, 0);
}

std::string datHeader(double north, double west, double dlatMin, double dlonMin, long rows, long cols)
{
    std::string h;
    field(h, 12, fitted(north, 11));
    field(h, 25, fitted(west, 12));
    field(h, 34, fixed(dlatMin, 4));
    field(h, 43, fixed(dlonMin, 4));
    field(h, 50, std::to_string(rows));
    field(h, 57, std::to_string(cols));
    return h;
}

// Text grid: header line + CR LF (59 bytes), rows north to south, 9-character
// values, CR LF after every tenth value and after each row's last.
std::string datImage(const Grid& g)
{
    std::string s = datHeader(g.north(), g.west, g.dlat * 60.0, g.dlon * 60.0, g.rows, g.cols) + "\r\n";
    for (int r = g.rows - 1; r >= 0; --r) {
        for (int c = 0; c < g.cols; ++c) {
            std::string t = fixed(g.at(r, c), 5);
            s += std::string(9 - t.size(), ' ') + t;
            if ((c + 1) % 10 == 0)
                s += "\r\n";
        }
        s += "\r\n";
    }
    return s;
}

// PROJ's GTX: 40-byte big-endian header, big-endian floats, south to north.
std::string gtxImage(const Grid& g)
{
    std::string s;
    be(s, g.south);
    be(s, g.west);
    be(s, g.dlat);
    be(s, g.dlon);
    be(s, static_cast<std::int32_t>(g.rows));
    be(s, static_cast<std::int32_t>(g.cols));
    for (float x : g.v)
        be(s, x);
    return s;
}

struct Point { double lat, lon; const char* why; };

// Runs PROJ's vgridshift on the points (height 0 in, N out).
std::vector<double> projUndulations(const std::string& grid, const std::vector<Point>& pts,
                                    const fs::path& dir)
{
    const fs::path in = dir / "cct_in.txt", out = dir / "cct_out.txt";
    {
        std::ofstream f(in);
        f.imbue(std::locale::classic());
        f.precision(12);
        for (const Point& p : pts)
            f << p.lon << " " << p.lat << " 0 0\n";
    }
    const std::string cmd = "cct -d 8 +proj=vgridshift +grids=" + grid + " +multiplier=1 " +
                            in.string() + " > " + out.string() + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out);
    f.imbue(std::locale::classic());
    std::vector<double> n;
    for (std::string line; std::getline(f, line);) {
        std::istringstream ls(line);
        ls.imbue(std::locale::classic());
        double lon, lat, z;
        if (ls >> lon >> lat >> z)
            n.push_back(z);
    }
    return n;
}

// A block of real EGM96 nodes read from PROJ's own egm96_15.gtx.
bool sampleEgm96(const std::string& path, double south, double west, int rows, int cols, Grid& g)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    unsigned char h[40];
    if (!f.read(reinterpret_cast<char*>(h), 40))
        return false;
    auto rbe = [](const unsigned char* p, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    };
    double hd[4];
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t u = rbe(h + 8 * i, 8);
        std::memcpy(&hd[i], &u, 8);
    }
    const int ncols = static_cast<int>(rbe(h + 36, 4));
    g.south = south;
    g.west = west;
    g.dlat = hd[2];
    g.dlon = hd[3];
    g.rows = rows;
    g.cols = cols;
    g.v.clear();
    const int r0 = static_cast<int>(std::lround((south - hd[0]) / hd[2]));
    const int c0 = static_cast<int>(std::lround((west - hd[1]) / hd[3]));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            f.seekg(40 + 4 * (static_cast<std::int64_t>(r0 + r) * ncols + (c0 + c)));
            unsigned char b[4];
            if (!f.read(reinterpret_cast<char*>(b), 4))
                return false;
            const std::uint32_t u = static_cast<std::uint32_t>(rbe(b, 4));
            float x;
            std::memcpy(&x, &u, 4);
            g.v.push_back(x);
        }
    return true;
}

// The 3 x 3 arc-minute grid with values 1..9 (row 0 south). Its values are
// the plane N = 1 + 3 row + col, which bilinear interpolation reproduces
// exactly anywhere inside.
Grid planeGrid(double south, double west, double spacing = kMin)
{
    Grid g;
    g.south = south;
    g.west = west;
    g.dlat = g.dlon = spacing;
    g.rows = g.cols = 3;
    for (int i = 1; i <= 9; ++i)
        g.v.push_back(static_cast<float>(i));
    return g;
}

double plane(const Grid& g, double lat, double lon)
{
    return 1.0 + 3.0 * (lat - g.south) / g.dlat + (lon - g.west) / g.dlon;
}

class GeoidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vand_geoid_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

const std::string kEgm96 = "/usr/share/proj/egm96_15.gtx";

} // namespace

static_assert(!std::is_copy_constructible_v<GeoidHandler>, "the handler owns a stream and buffers");
static_assert(!std::is_copy_assignable_v<GeoidHandler>, "the handler owns a stream and buffers");

TEST_F(GeoidTest, AgreesWithProjVgridshiftOnEgm96NodesInAllLayouts)
{
    VAND_REQUIRE_PROGRAM("cct");
    if (!fs::exists(kEgm96)) {
        // Installed with the reference programs, so under CI it must be there.
        if (vandtest::runningUnderCi())
            FAIL() << "PROJ's egm96_15.gtx not installed (Debian proj-data)";
        GTEST_SKIP() << "PROJ's egm96_15.gtx not installed (Debian proj-data)";
    }
    Grid g;
    // 49..51 N, 29..31.5 E: 9 x 11 nodes, 15' apart, one text row break.
    ASSERT_TRUE(sampleEgm96(kEgm96, 49.0, 29.0, 9, 11, g));
    writeFile(dir / "egm.bin", binImage(g));
    writeFile(dir / "egm.geo", geoImage(g));
    writeFile(dir / "egm.dat", datImage(g));
    writeFile(dir / "egm.gtx", gtxImage(g));

    const std::vector<Point> pts = {
        {50.4501, 30.5234, "Kyiv, inside a cell"},
        {49.1, 29.1, "first cell"},
        {50.0, 30.0, "on a node"},
        {50.125, 30.3, "on a row line"},
        {50.9999, 30.7, "just south of the north edge"},
        {50.3, 31.4999, "just west of the east edge"},
        {51.0, 30.6, "on the north edge"},
        {49.8, 31.5, "on the east edge"},
        {51.0, 31.5, "north-east corner"},
        {49.0, 29.0, "south-west corner"},
        {49.0, 31.5, "south-east corner"},
        {51.0, 29.0, "north-west corner"},
        {49.3711, 29.9876, "arbitrary"},
    };
    const std::vector<double> truth = projUndulations((dir / "egm.gtx").string(), pts, dir);
    ASSERT_EQ(truth.size(), pts.size());

    GeoidHandler hb(path("egm.bin")), hg(path("egm.geo")), hd(path("egm.dat"));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point& p = pts[i];
        ASSERT_LT(std::fabs(truth[i]), 200.0) << "vgridshift gave no value: " << p.why;
        EXPECT_NEAR(hb.calcN(p.lat, p.lon), truth[i], 1e-5) << "bin " << p.why;
        EXPECT_NEAR(hg.calcN(p.lat, p.lon), truth[i], 1e-5) << "geo " << p.why;
        EXPECT_NEAR(hd.calcN(p.lat, p.lon), truth[i], 2e-5) << "dat " << p.why;
    }

    // Inside the block the real grid gives the same: the nodes are EGM96's.
    const std::vector<Point> inner(pts.begin(), pts.begin() + 4);
    const std::vector<double> real = projUndulations(kEgm96, inner, dir);
    ASSERT_EQ(real.size(), inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i)
        EXPECT_NEAR(hb.calcN(inner[i].lat, inner[i].lon), real[i], 1e-5) << inner[i].why;

    // Binary layouts take a west longitude as east + 360; the text one not.
    EXPECT_NEAR(hb.calcN(50.45, 30.52 - 360.0), hb.calcN(50.45, 30.52), 1e-9);
    EXPECT_NEAR(hg.calcN(50.45, 30.52 - 360.0), hg.calcN(50.45, 30.52), 1e-9);
    EXPECT_EQ(hd.calcN(50.45, 30.52 - 360.0), kNoN);
}

TEST_F(GeoidTest, ArcMinuteGridCentreAndOutside)
{
    const Grid g = planeGrid(40.0, 20.0);
    writeFile(dir / "g.bin", binImage(g));
    GeoidHandler h(path("g.bin"));
    EXPECT_NEAR(h.calcN(40.0 + kMin, 20.0 + kMin), 5.0, 1e-5);
    EXPECT_EQ(h.calcN(39.9, 20.0 + kMin), kNoN);
    // calcN is calcNbin rounded to float.
    const double full = h.calcNbin(40.0123, 20.0234);
    EXPECT_EQ(h.calcN(40.0123, 20.0234), static_cast<double>(static_cast<float>(full)));
    EXPECT_NE(full, static_cast<double>(static_cast<float>(full)));
    // The south-west node of the cell, without interpolation.
    EXPECT_EQ(h.calcNggf(40.0 + 1.5 * kMin, 20.0 + 0.5 * kMin), 4.0);
    EXPECT_EQ(h.calcNggf(39.0, 20.0), kNoN);
}

TEST_F(GeoidTest, EdgesCornersAndOutsidePointsInEveryLayout)
{
    // 15' spacing keeps every boundary exact in binary and in the text
    // header, so points can sit exactly on an edge.
    const double q = 0.25;
    struct GridCase { double south, west; const char* why; };
    const GridCase grids[] = {
        {40.0, 20.0, "north-east quadrant"},
        {-10.5, -20.5, "negative latitudes and longitudes"},
        {-q, -q, "around latitude 0, longitude 0"},
        {-0.5, 359.75, "binary layouts: across 360 east"},
    };
    for (const GridCase& gc : grids) {
        const Grid g = planeGrid(gc.south, gc.west, q);
        const bool textToo = gc.west < 180.0;
        writeFile(dir / "p.bin", binImage(g));
        writeFile(dir / "p.geo", geoImage(g));
        writeFile(dir / "p.dat", datImage(g));
        const double s = g.south, w = g.west, n = g.north(), e = g.east();
        const double eps = 1e-9;
        const Point inside[] = {
            {s, w, "south-west corner"},
            {n, e, "north-east corner"},
            {n, w, "north-west corner"},
            {s, e, "south-east corner"},
            {n, w + 0.5 * q, "on the north edge"},
            {s + 1.5 * q, e, "on the east edge"},
            {n - eps, w + 1.2 * q, "just inside the north edge"},
            {s + 0.3 * q, e - eps, "just inside the east edge"},
            {n - eps, e - eps, "just inside the north-east corner"},
            {s + q, w + q, "centre node"},
            {s + 0.25 * q, w + 1.75 * q, "inside a cell"},
        };
        const Point outside[] = {
            {s - 1e-6, w + q, "south of the grid"},
            {n + 1e-6, w + q, "north of the grid"},
            {s + q, w - 1e-6, "west of the grid"},
            {s + q, e + 1e-6, "east of the grid"},
            {std::numeric_limits<double>::quiet_NaN(), w, "latitude not a number"},
            {s, std::numeric_limits<double>::quiet_NaN(), "longitude not a number"},
        };
        for (const char* name : {"p.bin", "p.geo", "p.dat"}) {
            if (!textToo && std::string(name) == "p.dat")
                continue;
            GeoidHandler h(path(name));
            for (const Point& p : inside)
                EXPECT_NEAR(h.calcN(p.lat, p.lon), plane(g, p.lat, p.lon), 2e-5)
                    << name << ", " << gc.why << ": " << p.why;
            for (const Point& p : outside)
                EXPECT_EQ(h.calcN(p.lat, p.lon), kNoN) << name << ", " << gc.why << ": " << p.why;
        }
    }
}

TEST_F(GeoidTest, CorruptOrUnknownFilesGiveNoUndulation)
{
    const Grid good = planeGrid(40.0, 20.0);
    const std::string bin = binImage(good), geo = geoImage(good), dat = datImage(good);
    auto binWith = [&](std::size_t off, auto value) {
        std::string s = bin;
        std::memcpy(s.data() + off, &value, sizeof value);
        return s;
    };
    auto geoWith = [&](std::size_t off, auto value) {
        std::string s = geo;
        std::memcpy(s.data() + off, &value, sizeof value);
        return s;
    };
    const std::string datBody = dat.substr(59);
    struct Case { std::string name; std::string bytes; bool usable; const char* why; };
    const Case cases[] = {
        {"ok.bin", bin, true, "control: a good binary grid"},
        {"ok.BIN", bin, true, "control: upper-case extension"},
        {"ok.geo", geo, true, "control: a good GEOD grid"},
        {"ok.GEO", geo, true, "control: upper-case extension"},
        {"ok.dat", dat, true, "control: a good text grid"},
        {"ok.DAT", dat, true, "control: upper-case extension"},
        {"short.bin", bin.substr(0, 20), false, "binary header cut short"},
        {"rows0.bin", binWith(32, std::uint32_t{0}), false, "zero rows"},
        {"cols0.bin", binWith(36, std::uint32_t{0}), false, "zero columns"},
        {"rows1.bin", binWith(32, std::uint32_t{1}), false, "one row has no cell"},
        {"dlat0.bin", binWith(16, 0.0), false, "zero latitude spacing"},
        {"dlon0.bin", binWith(24, 0.0), false, "zero longitude spacing"},
        {"dlatneg.bin", binWith(16, -kMin), false, "negative spacing"},
        {"nan.bin", binWith(16, std::numeric_limits<double>::quiet_NaN()), false, "spacing not a number"},
        {"huge.bin", binWith(32, std::uint32_t{0xFFFFFFFF}), false, "rows beyond the data"},
        {"cut.bin", bin.substr(0, bin.size() - 4), false, "data one node short"},
        {"hdronly.bin", bin.substr(0, 44), false, "header without data"},
        {"magic.geo", "GEOX" + geo.substr(4), false, "GEOD magic missing"},
        {"short.geo", geo.substr(0, 30), false, "GEOD header cut short"},
        {"dlon0.geo", geoWith(36, 0.0), false, "zero longitude spacing"},
        {"dlat0.geo", geoWith(44, 0.0), false, "zero latitude spacing"},
        {"cut.geo", geo.substr(0, geo.size() - 1), false, "data not whole"},
        {"flat.geo", geoWith(28, 40.0), false, "north equal to south: no rows"},
        {"shorthdr.dat", dat.substr(0, 30) + "\r\n" + datBody, false, "text header cut short"},
        {"rows0.dat", datHeader(40.0 + 2 * kMin, 20.0, 1, 1, 0, 3) + "\r\n" + datBody, false, "zero rows"},
        {"cols0.dat", datHeader(40.0 + 2 * kMin, 20.0, 1, 1, 3, 0) + "\r\n" + datBody, false, "zero columns"},
        {"dlat0.dat", datHeader(40.0 + 2 * kMin, 20.0, 0, 1, 3, 3) + "\r\n" + datBody, false, "zero spacing"},
        {"text.dat", "north west spacing rows and columns are missing here.....\r\n" + datBody, false, "header not numbers"},
        {"hdronly.dat", dat.substr(0, 57), false, "only an unterminated header line"},
        {"empty.bin", "", false, "empty file"},
        {"empty.dat", "", false, "empty file"},
        {"wrong.Bin", bin, false, "mixed-case extension is not recognised"},
        {"noextension", bin, false, "no extension"},
        {"grid.gtx", bin, false, "unknown extension"},
    };
    for (const Case& c : cases) {
        writeFile(dir / c.name, c.bytes);
        GeoidHandler h(path(c.name));
        const double n = h.calcN(40.0 + 0.5 * kMin, 20.0 + 0.5 * kMin);
        if (c.usable)
            EXPECT_NEAR(n, 3.0, 1e-5) << c.name << ": " << c.why;
        else
            EXPECT_EQ(n, kNoN) << c.name << ": " << c.why;
    }
    GeoidHandler missing(path("absent.bin"));
    EXPECT_EQ(missing.calcN(40.01, 20.01), kNoN);
    GeoidHandler empty;
    EXPECT_EQ(empty.calcN(40.01, 20.01), kNoN);
    EXPECT_EQ(empty.calcNbin(40.01, 20.01), kNoN);
    EXPECT_EQ(empty.calcNdat(40.01, 20.01), kNoN);
    // A dot in the folder name does not decide the layout.
    fs::create_directories(dir / "grids.new");
    writeFile(dir / "grids.new" / "geoid.bin", bin);
    GeoidHandler inFolder((dir / "grids.new" / "geoid.bin").string());
    EXPECT_NEAR(inFolder.calcN(40.0 + 0.5 * kMin, 20.0 + 0.5 * kMin), 3.0, 1e-5);
    fs::create_directories(dir / "grids.bin");
    writeFile(dir / "grids.bin" / "geoid", bin);
    GeoidHandler folderOnly((dir / "grids.bin" / "geoid").string());
    EXPECT_EQ(folderOnly.calcN(40.0 + 0.5 * kMin, 20.0 + 0.5 * kMin), kNoN);
}

TEST_F(GeoidTest, HeaderWhoseNodeCountOverflowsIsRejected)
{
    // Rows x columns so large that the node count or the byte offsets pass
    // 64 bits: 2^31 x 2^31 float nodes are 2^64 bytes, which wraps to 0 and
    // would "fit" any data. No real grid comes near; the header is corrupt.
    const Grid good = planeGrid(40.0, 20.0);
    std::string bin = binImage(good);
    const std::uint32_t big = 0x80000000u;
    std::memcpy(bin.data() + 32, &big, 4);
    std::memcpy(bin.data() + 36, &big, 4);
    writeFile(dir / "wrap.bin", bin);
    writeFile(dir / "wrap.dat", datHeader(40.0, 20.0, 1, 1, 4000000000L, 4000000000L) + "\r\n" +
                                    datImage(good).substr(59));
    for (const char* name : {"wrap.bin", "wrap.dat"}) {
        GeoidHandler h(path(name));
        // Points inside the bounds the header claims, up to its far corner
        // (rows run north from 40 in the binary grid, south in the text one).
        const double far = (static_cast<double>(big) - 1.5) * kMin;
        const Point pts[] = {
            {40.0 - 0.5 * kMin, 20.0 + 0.5 * kMin, "first text cell"},
            {40.0 + 0.5 * kMin, 20.0 + 0.5 * kMin, "first binary cell"},
            {40.0 + far, 20.0 + 0.5 * kMin, "far north: last binary row"},
            {40.0 - far, 20.0 + far, "far south and east: last text row and column"},
            {40.0 + 0.5 * kMin, 20.0 + far, "far east"},
        };
        for (const Point& p : pts)
            EXPECT_EQ(h.calcN(p.lat, p.lon), kNoN) << name << ": " << p.why;
    }
}

TEST_F(GeoidTest, UnreadableTextNodesGiveMarkerNotZero)
{
    // 4 x 12 nodes: two value lines per row, so the layout's inner breaks
    // count too.
    Grid g;
    g.south = 50.0;
    g.west = 30.0;
    g.dlat = g.dlon = kMin;
    g.rows = 4;
    g.cols = 12;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c)
            g.v.push_back(static_cast<float>(10.0 * r + c));
    const std::string full = datImage(g);
    const std::size_t rowLen = 9 * 12 + 2 + 2;
    auto exact = [&](double lat, double lon) {
        return 10.0 * (lat - g.south) / g.dlat + (lon - g.west) / g.dlon;
    };

    // Cut after the two northern rows: the southern cells are beyond the end.
    writeFile(dir / "cut.dat", full.substr(0, 59 + 2 * rowLen));
    {
        GeoidHandler h(path("cut.dat"));
        const double northLat = g.south + 2.5 * kMin, southLat = g.south + 0.5 * kMin;
        EXPECT_NEAR(h.calcN(northLat, 30.0 + 10.5 * kMin), exact(northLat, 30.0 + 10.5 * kMin), 1e-4);
        EXPECT_EQ(h.calcN(southLat, 30.0 + 0.5 * kMin), kNoN) << "value beyond the end of the file";
        EXPECT_EQ(h.calcN(g.south + 1.5 * kMin, 30.0 + 0.5 * kMin), kNoN) << "half the cell is missing";
        // The stream recovers after a short read.
        EXPECT_NEAR(h.calcN(northLat, 30.0 + 0.5 * kMin), exact(northLat, 30.0 + 0.5 * kMin), 1e-4);
    }

    // A field that is not a number: node (row 2 from the south, column 11).
    std::string bad = full;
    const std::size_t off = 59 + 1 * rowLen + 9 * 11 + 2;
    ASSERT_EQ(bad.substr(off, 9), " 31.00000");
    bad.replace(off, 9, "   3x.100");
    writeFile(dir / "bad.dat", bad);
    {
        GeoidHandler h(path("bad.dat"));
        EXPECT_EQ(h.calcN(g.south + 2.5 * kMin, 30.0 + 10.5 * kMin), kNoN);
        EXPECT_EQ(h.calcN(g.south + 1.5 * kMin, 30.0 + 10.5 * kMin), kNoN);
        EXPECT_NEAR(h.calcN(g.south + 0.5 * kMin, 30.0 + 10.5 * kMin),
                    exact(g.south + 0.5 * kMin, 30.0 + 10.5 * kMin), 1e-4);
    }
}

TEST_F(GeoidTest, NodesThatAreNotNumbersGiveMarkerInEveryLayout)
{
    // The south-west node of the grid holds no number: "nan" or "inf" in the
    // text, the IEEE bit patterns in the binary layouts. Its cells have no
    // undulation; the cell away from it interpolates as usual.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float b : bad) {
        Grid g = planeGrid(40.0, 20.0);
        g.v[0] = b;
        writeFile(dir / "n.bin", binImage(g));
        writeFile(dir / "n.geo", geoImage(g));
        writeFile(dir / "n.dat", datImage(g));
        for (const char* name : {"n.bin", "n.geo", "n.dat"}) {
            GeoidHandler h(path(name));
            EXPECT_EQ(h.calcN(40.0 + 0.5 * kMin, 20.0 + 0.5 * kMin), kNoN) << name << " node " << b;
            EXPECT_EQ(h.calcN(40.0, 20.0), kNoN) << name << " on the node itself, " << b;
            const double lat = 40.0 + 1.5 * kMin, lon = 20.0 + 1.5 * kMin;
            EXPECT_NEAR(h.calcN(lat, lon), plane(g, lat, lon), 2e-5) << name << " cell away from " << b;
        }
    }
}

TEST_F(GeoidTest, UndulationsThatAreNoNumberOrNoFloatGiveMarker)
{
    // Found by fuzzing: a GEOD grid whose spacing is near the least double
    // has a cell area that rounds to 0, and interpolating in it gave NaN.
    // Nodes near the float limit, asked past the last cell the header's
    // bounds still cover, interpolate beyond the float range. Both are no
    // undulation; the ordinary grid beside them still interpolates.
    Grid tiny;
    tiny.dlat = tiny.dlon = 3.7e-294;
    tiny.rows = tiny.cols = 2;
    tiny.v = {1.0f, 2.0f, 3.0f, 4.0f};
    writeFile(dir / "tiny.geo", geoImage(tiny));
    writeFile(dir / "tiny.bin", binImage(tiny));
    Grid huge = planeGrid(40.0, 20.0);
    huge.v = {1.0e38f, 1.0e38f, 1.0e38f, 1.0e38f, 1.0e38f, 1.0e38f, 3.4e38f, 3.4e38f, 3.4e38f};
    std::string hugeGeo = geoImage(huge);
    // The north boundary half a cell further (the row count still rounds to
    // 3): the last cell reaches it only by extrapolation, to about
    // 1e38 + 1.49 x 2.4e38.
    const double north = huge.north() + 0.49 * kMin;
    std::memcpy(hugeGeo.data() + 28, &north, 8);
    writeFile(dir / "huge.geo", hugeGeo);
    for (const char* name : {"tiny.geo", "tiny.bin"}) {
        GeoidHandler h(path(name));
        EXPECT_EQ(h.calcN(0.0, 0.0), kNoN) << name;
        EXPECT_EQ(name[5] == 'g' ? h.calcNgeo(0.0, 0.0) : h.calcNbin(0.0, 0.0), kNoN) << name;
    }
    GeoidHandler h(path("huge.geo"));
    EXPECT_EQ(h.calcN(north, 20.0 + 0.5 * kMin), kNoN) << "beyond the float range";
    EXPECT_NEAR(h.calcN(40.0 + 0.5 * kMin, 20.0 + 0.5 * kMin), 1.0e38, 1e32) << "inside a cell";
}

TEST_F(GeoidTest, TextCellCacheFollowsTheQueries)
{
    // A grid whose first cell starts at latitude 0, longitude 0.
    const Grid g = planeGrid(0.0, 0.0);
    writeFile(dir / "z.dat", datImage(g));
    GeoidHandler h(path("z.dat"));
    const Point walk[] = {
        {0.5 * kMin, 0.5 * kMin, "first query in the cell at 0, 0"},
        {0.6 * kMin, 0.2 * kMin, "same cell again"},
        {1.5 * kMin, 1.5 * kMin, "another cell"},
        {0.5 * kMin, 1.5 * kMin, "a third cell"},
        {0.1 * kMin, 0.9 * kMin, "back to the first"},
    };
    for (const Point& p : walk)
        EXPECT_NEAR(h.calcN(p.lat, p.lon), plane(g, p.lat, p.lon), 2e-5) << p.why;
}

TEST_F(GeoidTest, LeavesProcessStdioSettingsAlone)
{
    const Grid g = planeGrid(40.0, 20.0);
    writeFile(dir / "s.dat", datImage(g));
    writeFile(dir / "s.bin", binImage(g));
    {
        GeoidHandler a(path("s.dat"));
        GeoidHandler b(path("s.bin"));
        a.calcN(40.01, 20.01);
    }
    // sync_with_stdio returns the previous setting: still the default true.
    EXPECT_TRUE(std::ios_base::sync_with_stdio(true));
}
