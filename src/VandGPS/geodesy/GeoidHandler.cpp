#include "geodesy/GeoidHandler.h"

#include "core/BitsWork.h"
#include "core/ByteReader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace VANDREL {

namespace {

constexpr std::int64_t kBinHeader = 44;
constexpr std::int64_t kGeoHeader = 52;
// The text grid's header line with its CR LF fills bytes 0..58.
constexpr std::int64_t kDatDataStart = 59;
constexpr int kDatField = 9;

// Nearest whole number, halves away from zero.
double nearest(double v)
{
    return std::round(v);
}

// A number starting at `col` of the header line, leading blanks skipped,
// running to the first character that cannot continue it (C locale).
bool numberAt(const std::string& line, std::size_t col, double& out)
{
    if (col >= line.size())
        return false;
    std::size_t i = col;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] == '+')
        ++i;
    const char* first = line.data() + i;
    auto res = std::from_chars(first, line.data() + line.size(), out);
    return res.ec == std::errc() && res.ptr != first;
}

} // namespace

GeoidHandler::GeoidHandler() {}

GeoidHandler::GeoidHandler(std::string pathin) : filepath(pathin)
{
    const std::size_t dot = pathin.rfind('.');
    ext = dot == std::string::npos ? std::string() : pathin.substr(dot + 1);
    gformat want = none;
    if (dot != std::string::npos) {
        if (ext == "DAT" || ext == "dat")
            want = dat;
        else if (ext == "BIN" || ext == "bin")
            want = bin;
        else if (ext == "GEO" || ext == "geo")
            want = geo;
    }
    if (want == none)
        return;

    // Opened in binary mode in every layout: the text grid's offsets count
    // both bytes of its CR LF line ends.
    file.open(pathin, std::ios::in | std::ios::binary);
    if (!file.is_open())
        return;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios::beg);
    if (!file || length < 1) {
        file.close();
        return;
    }
    switch (want) {
    case bin: readBinary(length); break;
    case geo: readGeod(length); break;
    case dat: readText(); break;
    default: break;
    }
}

GeoidHandler::~GeoidHandler()
{
    if (file.is_open())
        file.close();
}

bool GeoidHandler::readHeader(std::int64_t length, std::int64_t size)
{
    header.assign(static_cast<std::size_t>(size), 0);
    if (length < size || !file.read(reinterpret_cast<char*>(header.data()), size)) {
        file.close();
        header.clear();
        return false;
    }
    return true;
}

void GeoidHandler::readNodes(std::int64_t n)
{
    if (n > std::numeric_limits<std::int32_t>::max()) {
        file.close();
        return;
    }
    datalen = static_cast<std::int32_t>(n);
    data.assign(static_cast<std::size_t>(datalen), 0);
    if (datalen > 0 && !file.read(reinterpret_cast<char*>(data.data()), datalen))
        data.clear();
    file.close();
    datalen = static_cast<std::int32_t>(data.size());
}

void GeoidHandler::readBinary(std::int64_t length)
{
    if (!readHeader(length, kBinHeader))
        return;
    ByteReader h(header.data(), header.size());
    sbdy = h.f64le(0);
    wbdy = h.f64le(8);
    dlat = h.f64le(16);
    dlon = h.f64le(24);
    nr = h.u32le(32);
    nc = h.u32le(36);
    ikind = h.i32le(40);
    nbdy = sbdy + (static_cast<double>(nr) - 1.0) * dlat;
    ebdy = wbdy + (static_cast<double>(nc) - 1.0) * dlon;
    readNodes(length - kBinHeader);
    if (gridUsable(true))
        gf = bin;
}

void GeoidHandler::readGeod(std::int64_t length)
{
    if (!readHeader(length, kGeoHeader)) {
        data.assign(1, 0);
        return;
    }
    if (BitsWork::getstring(header.data(), 0, 4) != "GEOD") {
        file.close();
        data.assign(1, 0);
        return;
    }
    ByteReader h(header.data(), header.size());
    wbdy = h.f64le(4);
    sbdy = h.f64le(12);
    ebdy = h.f64le(20);
    nbdy = h.f64le(28);
    dlon = h.f64le(36);
    dlat = h.f64le(44);
    if (wbdy < 0)
        wbdy += 360.0;
    if (ebdy < 0)
        ebdy += 360.0;
    // A grid across the prime meridian: its east boundary lies past 360.
    if (ebdy < wbdy)
        ebdy += 360.0;
    if (!(dlat > 0) || !(dlon > 0)) {
        file.close();
        return;
    }
    const double rows = 1.0 + nearest(std::fabs(nbdy - sbdy) / dlat);
    const double cols = 1.0 + nearest(std::fabs(wbdy - ebdy) / dlon);
    if (!(rows < 4294967296.0) || !(cols < 4294967296.0)) {
        file.close();
        return;
    }
    nr = static_cast<std::uint32_t>(rows);
    nc = static_cast<std::uint32_t>(cols);
    readNodes(length - kGeoHeader);
    if (gridUsable(true))
        gf = geo;
}

void GeoidHandler::readText()
{
    std::string line;
    std::getline(file, line);
    // A file holding only an unterminated header line has no nodes.
    if (file.eof() || file.fail()) {
        file.close();
        return;
    }
    file.clear();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    double north = 0, west = 0, dlatMin = 0, dlonMin = 0, rows = 0, cols = 0;
    if (!numberAt(line, 0, north) || !numberAt(line, 12, west) || !numberAt(line, 25, dlatMin) ||
        !numberAt(line, 34, dlonMin) || !numberAt(line, 43, rows) || !numberAt(line, 50, cols)) {
        file.close();
        return;
    }
    if (!(rows >= 0 && rows < 4294967296.0) || !(cols >= 0 && cols < 4294967296.0)) {
        file.close();
        return;
    }
    nbdy = north;
    wbdy = west > 180.0 ? west - 360.0 : west;
    dlat = dlatMin / 60.0;
    dlon = dlonMin / 60.0;
    nr = static_cast<std::uint32_t>(rows);
    nc = static_cast<std::uint32_t>(cols);
    sbdy = nbdy - (static_cast<double>(nr) - 1.0) * dlat;
    ebdy = wbdy + (static_cast<double>(nc) - 1.0) * dlon;
    data.assign(1, 0);
    if (gridUsable(false))
        gf = dat;
    else
        file.close();
}

// A grid needs at least one cell, positive finite spacings and, when it is
// loaded, every node inside the data; a text grid, offsets that a file can
// have.
bool GeoidHandler::gridUsable(bool loaded) const
{
    if (nr < 2 || nc < 2)
        return false;
    if (!(dlat > 0) || !(dlon > 0) || !std::isfinite(dlat) || !std::isfinite(dlon))
        return false;
    if (!std::isfinite(sbdy) || !std::isfinite(nbdy) || !std::isfinite(wbdy) || !std::isfinite(ebdy))
        return false;
    if (!(nbdy > sbdy) || !(ebdy > wbdy))
        return false;
    // rows x columns fits 64 bits; four bytes per node may not, so compare
    // the node count with the whole floats the data holds.
    const std::uint64_t nodes = static_cast<std::uint64_t>(nr) * nc;
    if (!loaded) {
        // The text layout's byte offsets must stay far inside 64 bits
        // (nine characters a node and a line end every ten).
        return static_cast<double>(nodes) * 11.0 < 1e18;
    }
    return nodes <= static_cast<std::uint64_t>(datalen) / 4;
}

double GeoidHandler::calcN(double lat, double lon)
{
    double n = noN;
    switch (gf) {
    case bin: n = calcNbin(lat, lon); break;
    case geo: n = calcNgeo(lat, lon); break;
    case dat: n = calcNdat(lat, lon); break;
    default: break;
    }
    // Rounded to float; a value beyond the float range is no undulation.
    if (!(std::fabs(n) <= std::numeric_limits<float>::max()))
        return noN;
    return static_cast<float>(n);
}

double GeoidHandler::eastLongitude(double lon) const
{
    // Binary layouts count longitude east from 0 to 360; a grid whose west
    // boundary is negative still takes the longitude as given.
    const double east = lon < 0 ? lon + 360.0 : lon;
    if (east >= wbdy && east <= ebdy)
        return east;
    for (double candidate : {lon, lon + 360.0, lon - 360.0})
        if (candidate >= wbdy && candidate <= ebdy)
            return candidate;
    return east;
}

bool GeoidHandler::findCell(double lat, double lon, bool rowsFromNorth, std::int64_t& row,
                            std::int64_t& col) const
{
    if (!(lat >= sbdy && lat <= nbdy) || !(lon >= wbdy && lon <= ebdy))
        return false;
    // The cell's lower-left node from the grid's own spacing; a point on the
    // north or east boundary belongs to the last cell, not one beyond it.
    const double fr = rowsFromNorth ? (nbdy - lat) / dlat : (lat - sbdy) / dlat;
    const double fc = (lon - wbdy) / dlon;
    row = static_cast<std::int64_t>(std::floor(fr));
    col = static_cast<std::int64_t>(std::floor(fc));
    if (row > static_cast<std::int64_t>(nr) - 2)
        row = static_cast<std::int64_t>(nr) - 2;
    if (col > static_cast<std::int64_t>(nc) - 2)
        col = static_cast<std::int64_t>(nc) - 2;
    if (row < 0)
        row = 0;
    if (col < 0)
        col = 0;
    return row + 1 < static_cast<std::int64_t>(nr) && col + 1 < static_cast<std::int64_t>(nc);
}

double GeoidHandler::interpolateLoaded(double lat, double lon, bool geod)
{
    theN = noN;
    if (gf != bin && gf != geo)
        return theN;
    const double lonE = eastLongitude(lon);
    std::int64_t r = 0, c = 0;
    if (!findCell(lat, lonE, false, r, c))
        return theN;
    auto off = [&](std::int64_t row, std::int64_t col) {
        return geod ? getGEOoffset(row, col) : getBINoffset(row, col);
    };
    const float sw = get4bytesFloat(off(r, c));
    const float se = get4bytesFloat(off(r, c + 1));
    const float nw = get4bytesFloat(off(r + 1, c));
    const float ne = get4bytesFloat(off(r + 1, c + 1));
    if (sw == noN || se == noN || nw == noN || ne == noN)
        return theN;
    const double slat = sbdy + static_cast<double>(r) * dlat;
    const double wlon = wbdy + static_cast<double>(c) * dlon;
    theN = BitsWork::BilinearInterpolation(sw, nw, se, ne, wlon, wlon + dlon, slat, slat + dlat,
                                           lonE, lat);
    // A cell too small for its area to be a number (spacings near the least
    // double) interpolates to NaN: no undulation there.
    if (!std::isfinite(theN))
        theN = noN;
    return theN;
}

double GeoidHandler::calcNbin(double lat, double lon)
{
    return interpolateLoaded(lat, lon, false);
}

double GeoidHandler::calcNgeo(double lat, double lon)
{
    return interpolateLoaded(lat, lon, true);
}

double GeoidHandler::calcNggf(double lat, double lon)
{
    theN = noN;
    if (gf != bin && gf != geo)
        return theN;
    const double lonE = eastLongitude(lon);
    std::int64_t r = 0, c = 0;
    if (findCell(lat, lonE, false, r, c))
        theN = get4bytesFloat(getGGFoffset(r, c));
    return theN;
}

double GeoidHandler::calcNdat(double lat, double lon)
{
    theN = noN;
    if (gf != dat)
        return theN;
    // The text layout's longitudes run from -180 to 180: no 360 shift.
    std::int64_t r = 0, c = 0;
    if (!findCell(lat, lon, true, r, c))
        return theN;
    if (!cellCached || r != cachedRow || c != cachedCol) {
        cellCached = true;
        cachedRow = r;
        cachedCol = c;
        lastnlat = nbdy - static_cast<double>(r) * dlat;
        lastwlon = wbdy + static_cast<double>(c) * dlon;
        nwN = getStringFloat(getDAToffset(r, c));
        neN = getStringFloat(getDAToffset(r, c + 1));
        swN = getStringFloat(getDAToffset(r + 1, c));
        seN = getStringFloat(getDAToffset(r + 1, c + 1));
    }
    if (nwN == noN || neN == noN || swN == noN || seN == noN)
        return theN;
    theN = BitsWork::BilinearInterpolation(swN, nwN, seN, neN, lastwlon, lastwlon + dlon,
                                           lastnlat - dlat, lastnlat, lon, lat);
    if (!std::isfinite(theN))
        theN = noN;
    return theN;
}

std::int64_t GeoidHandler::getBINoffset(std::int64_t row, std::int64_t col) const
{
    return 4 * (static_cast<std::int64_t>(nc) * row + col);
}

std::int64_t GeoidHandler::getGEOoffset(std::int64_t row, std::int64_t col) const
{
    return 4 * (static_cast<std::int64_t>(nc) * row + col);
}

std::int64_t GeoidHandler::getGGFoffset(std::int64_t row, std::int64_t col) const
{
    return 4 * (static_cast<std::int64_t>(nc) * row + col);
}

std::int64_t GeoidHandler::getDAToffset(std::int64_t row, std::int64_t col) const
{
    // Nine characters per value, CR LF after every tenth value of a row and
    // after the row's last one.
    const std::int64_t n = nc;
    const std::int64_t rowLength = kDatField * n + 2 * (n / 10) + 2;
    return kDatDataStart + row * rowLength + kDatField * col + 2 * (col / 10);
}

float GeoidHandler::get4bytesFloat(std::int64_t offset) const
{
    if (offset < 0 || offset + 4 > static_cast<std::int64_t>(data.size()))
        return noN;
    ByteReader r(data.data(), data.size());
    const float v = r.f32le(static_cast<std::size_t>(offset));
    // A node holding NaN or an infinity has no undulation either.
    return std::isfinite(v) ? v : noN;
}

float GeoidHandler::getStringFloat(std::int64_t offset)
{
    if (!file.is_open() || offset < 0)
        return noN;
    char buf[kDatField];
    file.clear();
    file.seekg(offset, std::ios::beg);
    file.read(buf, kDatField);
    const bool complete = file.gcount() == kDatField;
    // Clear the error state so later reads work after a short read.
    file.clear();
    if (!complete)
        return noN;
    const char* p = buf;
    const char* end = buf + kDatField;
    while (p < end && *p == ' ')
        ++p;
    if (p < end && *p == '+')
        ++p;
    float v = 0;
    auto res = std::from_chars(p, end, v);
    if (res.ec != std::errc() || res.ptr == p)
        return noN;
    for (const char* q = res.ptr; q < end; ++q)
        if (*q != ' ')
            return noN;
    // "nan" and "inf" parse, but are no undulation.
    return std::isfinite(v) ? v : noN;
}

} // namespace VANDREL
