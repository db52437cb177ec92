// The RTCM 3 messages that are only shown in the listing: network auxiliary
// station data 1014, transformation parameters 1021, residual grid 1023,
// projection parameters 1025, text 1029 and physical reference station 1032.
// Field numbers are the data fields (DF) of the RTCM 3 standard.
#include "streams/RTCM.h"

#include "core/BitsWork.h"
#include "core/ByteReader.h"

#include <cstdint>

namespace VANDREL {

namespace {

const char* const Indent = "\n            "; // line feed and 12 spaces

std::string listingSafe(std::string s)
{
    for (char& c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '<')
            c = '(';
        else if (c == '>')
            c = ')';
        else if (u < 0x20 || u == 0x7F)
            c = '?';
    }
    return s;
}

std::string num(std::int64_t v) { return std::to_string(v); }

} // namespace

// 1014: DF059 network ID (8), DF072 subnetwork ID (4), DF058 number of
// auxiliary stations (5), DF060 master station ID (12), DF061 auxiliary
// station ID (12), DF062 latitude difference (20 signed, 25e-6 deg), DF063
// longitude difference (21 signed, 25e-6 deg), DF064 height difference (23
// signed, mm).
bool RTCM::parse1014(const unsigned char* frame, int msglen)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, 141))
        return false;
    const auto count = r.bitsU(48, 5);
    const auto master = r.bitsU(53, 12);
    const auto aux = r.bitsU(65, 12);
    const double dlat = static_cast<double>(r.bitsS(77, 20)) * 25e-6;
    const double dlon = static_cast<double>(r.bitsS(97, 21)) * 25e-6;
    const double dht = static_cast<double>(r.bitsS(118, 23)) / 1000.0;

    const std::string head = std::string("net aux stn data") + Indent + "aux stns: " + num(static_cast<std::int64_t>(count))
        + Indent + "masid: " + num(static_cast<std::int64_t>(master));
    const std::string id = num(static_cast<std::int64_t>(aux));
    std::string station = std::string(Indent) + "auxid: " + id + " dlat: " + fixed(dlat, 9);
    station += std::string(Indent) + "dlon: " + fixed(dlon, 9) + " dht : " + fixed(dht, 3);
    // The header ends with the blank after the number, so station 5 is not
    // taken for station 50.
    addtxt("auxid: " + id + " ", station);
    updatemsg(1014, head + str1014);
    return true;
}

// 1021: DF143/DF144 source name, DF145/DF146 target name, DF147 system
// identification (8), DF148 utilized transformation messages (10), DF149-DF151
// (11, skipped), DF152 latitude of origin (19 signed, 2"), DF153 longitude of
// origin (20 signed, 2"), DF154/DF155 extensions (28, skipped), DF156-DF158
// translations (23 signed, mm), DF159-DF161 rotations (32 signed,
// 0.00002"), DF162 scale correction (25 signed, 0.00001 ppm), DF166-DF169
// ellipsoid axes (24/25 unsigned, mm above 6370000 / 6350000 m), DF214/DF215
// quality indicators (3 each).
bool RTCM::parse1021(const unsigned char* frame, int msglen)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    std::size_t p = 36;
    if (!r.hasBits(p, 5))
        return false;
    const std::size_t srcN = r.bitsU(p, 5);
    p += 5;
    if (!r.hasBits(p, srcN * 8 + 5))
        return false;
    std::string srcName;
    for (std::size_t k = 0; k < srcN; ++k)
        srcName += static_cast<char>(r.bitsU(p + 8 * k, 8));
    p += srcN * 8;
    const std::size_t trgN = r.bitsU(p, 5);
    p += 5;
    if (!r.hasBits(p, trgN * 8 + 390))
        return false;
    std::string trgName;
    for (std::size_t k = 0; k < trgN; ++k)
        trgName += static_cast<char>(r.bitsU(p + 8 * k, 8));
    p += trgN * 8;
    srcName = listingSafe(srcName);
    trgName = listingSafe(trgName);

    const auto sysId = r.bitsU(p, 8);
    const auto umgs = r.bitsU(p + 8, 10);
    p += 8 + 10 + 11;
    const double latV = static_cast<double>(r.bitsS(p, 19)) * 2.0 / 3600.0;
    const double lonV = static_cast<double>(r.bitsS(p + 19, 20)) * 2.0 / 3600.0;
    p += 19 + 20 + 28;
    const double dx = static_cast<double>(r.bitsS(p, 23)) * 0.001;
    const double dy = static_cast<double>(r.bitsS(p + 23, 23)) * 0.001;
    const double dz = static_cast<double>(r.bitsS(p + 46, 23)) * 0.001;
    p += 69;
    const double rx = static_cast<double>(r.bitsS(p, 32)) * 0.00002;
    const double ry = static_cast<double>(r.bitsS(p + 32, 32)) * 0.00002;
    const double rz = static_cast<double>(r.bitsS(p + 64, 32)) * 0.00002;
    p += 96;
    const double ds = static_cast<double>(r.bitsS(p, 25)) * 0.00001; // DF162 is signed
    p += 25;
    const double asrc = 6370000.0 + 0.001 * static_cast<double>(r.bitsU(p, 24));
    const double bsrc = 6350000.0 + 0.001 * static_cast<double>(r.bitsU(p + 24, 25));
    const double atrg = 6370000.0 + 0.001 * static_cast<double>(r.bitsU(p + 49, 24));
    const double btrg = 6350000.0 + 0.001 * static_cast<double>(r.bitsU(p + 73, 25));
    p += 98;
    const double hq = static_cast<double>(r.bitsU(p, 3));
    const double vq = static_cast<double>(r.bitsU(p + 3, 3));

    std::string t = " -+- hlmrt/mld params";
    t += std::string(Indent) + "srccnt: " + num(static_cast<std::int64_t>(srcN)) + " " + srcName;
    t += std::string(Indent) + "trgcnt:" + num(static_cast<std::int64_t>(trgN)) + " " + trgName;
    t += std::string(Indent) + "umgs: " + num(static_cast<std::int64_t>(umgs)) + " id1021:" + num(static_cast<std::int64_t>(sysId));
    t += std::string(Indent) + "phi vld: " + fixed(BitsWork::d2ddmmss(latV), 5) + " lamb vld:" + fixed(BitsWork::d2ddmmss(lonV), 5);
    t += std::string(Indent) + "dx: " + fixed(dx, 4) + " dy:" + fixed(dy, 4) + " dz:" + fixed(dz, 4);
    t += std::string(Indent) + "rx: " + fixed(rx, 7) + " ry:" + fixed(ry, 7) + " rz:" + fixed(rz, 7);
    t += std::string(Indent) + "sf: " + fixed(ds, 7);
    t += std::string(Indent) + "asrc: " + fixed(asrc, 4) + " bsrc:" + fixed(bsrc, 4);
    t += std::string(Indent) + "atrg: " + fixed(atrg, 4) + " btrg:" + fixed(btrg, 4);
    t += std::string(Indent) + "hor acc: " + fixed(hq, 0) + " ver acc:" + fixed(vq, 0);
    updatemsg(1021, t);
    return true;
}

// 1023: DF147 system identification (8), DF190/DF191 shift indicators (1
// each), DF192 grid origin latitude (21 signed) and DF193 longitude (22
// signed), DF194/DF195 grid spacing (12 unsigned each), all 0.5"; DF196/DF197
// mean offsets (8 signed, 0.001"), DF198 mean height offset (15 signed, cm);
// 16 grid points of DF199-DF201 residuals (9 signed each); DF212/DF213
// interpolation methods (2 each).
bool RTCM::parse1023(const unsigned char* frame, int msglen)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, 580))
        return false;
    const auto sysId = r.bitsU(36, 8);
    const auto hshift = r.bitsU(44, 1);
    const auto vshift = r.bitsU(45, 1);
    const double halfSec = 0.5 / 3600.0;
    const double lat0 = static_cast<double>(r.bitsS(46, 21)) * halfSec;
    const double lon0 = static_cast<double>(r.bitsS(67, 22)) * halfSec;
    const double dlat = static_cast<double>(r.bitsU(89, 12)) * halfSec;
    const double dlon = static_cast<double>(r.bitsU(101, 12)) * halfSec;
    const double mdlat = static_cast<double>(r.bitsS(113, 8)) * 0.001 / 3600.0;
    const double mdlon = static_cast<double>(r.bitsS(121, 8)) * 0.001 / 3600.0;
    const double mdh = static_cast<double>(r.bitsS(129, 15)) * 0.01;

    std::string t = " -+- rsds, ell grd repr";
    t += std::string(Indent) + "id1023:" + num(static_cast<std::int64_t>(sysId)) + " hshft:" + num(static_cast<std::int64_t>(hshift))
        + " vshft:" + num(static_cast<std::int64_t>(vshift));
    t += std::string(Indent) + "lat0:" + fixed(BitsWork::d2ddmmss(lat0), 5);
    t += std::string(Indent) + "lon0:" + fixed(BitsWork::d2ddmmss(lon0), 5);
    t += std::string(Indent) + "dlat:" + fixed(BitsWork::d2ddmmss(dlat), 5) + " dlon: " + fixed(BitsWork::d2ddmmss(dlon), 5);
    t += std::string(Indent) + "mdp:" + fixed(BitsWork::d2ddmmss(mdlat), 5) + " mdld:" + fixed(BitsWork::d2ddmmss(mdlon), 5);
    t += " mdhd:" + fixed(mdh, 3);
    const char* labels[3] = {"lat rsd:", "lon rsd:", "ht rsd:"};
    for (int kind = 0; kind < 3; ++kind) {
        t += std::string(Indent) + labels[kind];
        for (int k = 0; k < 16; ++k) {
            if (k % 4 == 0)
                t += Indent;
            t += num(r.bitsS(144 + 27 * static_cast<std::size_t>(k) + 9 * static_cast<std::size_t>(kind), 9)) + " ";
        }
    }
    t += std::string(Indent) + "hint:" + num(static_cast<std::int64_t>(r.bitsU(576, 2)));
    t += std::string(Indent) + "vint:" + num(static_cast<std::int64_t>(r.bitsU(578, 2)));
    updatemsg(1023, t);
    return true;
}

// 1025: DF147 system identification (8), DF170 projection type (6), DF171
// latitude (34 signed) and DF172 longitude (35 signed) of the natural origin
// (1.1e-8 deg), DF173 scale factor (30 unsigned, 993000 + 0.00001 ppm),
// DF174 false easting (36 unsigned, mm), DF175 false northing (35 signed, mm).
bool RTCM::parse1025(const unsigned char* frame, int msglen)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, 220))
        return false;
    const auto sysId = r.bitsU(36, 8);
    const auto prj = r.bitsU(44, 6);
    const double lat = static_cast<double>(r.bitsS(50, 34)) * 1.1e-8;
    const double lon = static_cast<double>(r.bitsS(84, 35)) * 1.1e-8;
    const double sf = 993000.0 + 0.00001 * static_cast<double>(r.bitsU(119, 30));
    const double fe = static_cast<double>(r.bitsU(149, 36)) * 0.001;
    const double fn = static_cast<double>(r.bitsS(185, 35)) * 0.001;
    std::string t = " -+- proj params";
    t += std::string(Indent) + "id1025:" + num(static_cast<std::int64_t>(sysId)) + " prj:" + num(static_cast<std::int64_t>(prj));
    t += std::string(Indent) + "lato:" + fixed(lat, 6) + " lono:" + fixed(lon, 6);
    t += std::string(Indent) + "sf ppm:" + fixed(sf, 6);
    t += std::string(Indent) + "fn:" + fixed(fn, 4) + " fe:" + fixed(fe, 4);
    updatemsg(1025, t);
    return true;
}

// 1029: DF003 station ID (12), DF051 modified Julian day (16), DF052 seconds
// of day (17), DF138 number of characters (7), DF139 number of UTF-8 code
// units (8), DF140 the code units.
bool RTCM::parse1029(const unsigned char* frame, int msglen)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, 96))
        return false;
    const std::size_t units = r.bitsU(88, 8);
    if (!r.hasBits(96, units * 8))
        return false;
    std::string text = listingSafe(r.text(12, units));
    // A line break before every 51st position as the text grows: 38 bytes
    // of text per line behind the 13-character indent.
    for (std::size_t k = 0; k < text.size(); k += 51)
        text.insert(k, Indent);
    std::string t = "unicode text decoded:";
    t += std::string(Indent) + "refstnid:" + num(static_cast<std::int64_t>(r.bitsU(36, 12)));
    t += std::string(Indent) + "MDJ:" + num(static_cast<std::int64_t>(r.bitsU(48, 16)));
    t += std::string(Indent) + "sec:" + num(static_cast<std::int64_t>(r.bitsU(64, 17)));
    t += std::string(Indent) + "charn:" + num(static_cast<std::int64_t>(r.bitsU(81, 7)));
    t += std::string(Indent) + "codeunits:" + num(static_cast<std::int64_t>(units));
    t += std::string(Indent) + "msg:" + text;
    updatemsg(1029, t);
    return true;
}

// 1032: DF003 non-physical station ID (12), DF226 physical station ID (12),
// DF021 ITRF year (6), DF025-DF027 antenna reference point (38 signed each,
// 0.1 mm).
bool RTCM::parse1032(const unsigned char* frame, int msglen)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, 180))
        return false;
    const int year = static_cast<int>(r.bitsU(60, 6));
    baseXYZ[0] = zero[0];
    baseXYZ[1] = zero[1];
    baseXYZ[2] = zero[2];
    baseXYZ[0] = static_cast<double>(r.bitsS(66, 38)) * 0.0001;
    baseXYZ[1] = static_cast<double>(r.bitsS(104, 38)) * 0.0001;
    baseXYZ[2] = static_cast<double>(r.bitsS(142, 38)) * 0.0001;
    std::string t = "physical ref stn arp pos";
    t += std::string(Indent) + "itrf yr: " + std::to_string(year);
    t += std::string(Indent) + "X: " + fixed(baseXYZ[0], 4);
    t += std::string(Indent) + "Y: " + fixed(baseXYZ[1], 4);
    t += std::string(Indent) + "Z: " + fixed(baseXYZ[2], 4);
    updatemsg(1032, t);
    return true;
}

} // namespace VANDREL
