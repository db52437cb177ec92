// The RTCM 3 messages that are only shown in the listing: network auxiliary
// station data 1014, transformation parameters 1021, residual grid 1023,
// projection parameters 1025, text 1029 and physical reference station 1032.
// Field numbers are the data fields (DF) of the RTCM 3 standard. Each message's
// listed fields stand in a table, in the order of the listing.
#include "streams/RTCM.h"

#include "core/BitsWork.h"
#include "core/ByteReader.h"

#include <cstdint>
#include <optional>
#include <span>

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

// The reader over a frame (its message is bytes 3 to msglen + 2), or none when
// there is no frame or its message is shorter than `bits`.
std::optional<ByteReader> messageOf(const unsigned char* frame, int msglen, std::size_t bits)
{
    if (!frame || msglen < 0)
        return std::nullopt;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, bits))
        return std::nullopt;
    return r;
}

// The value of a field: plus + raw * times / per, in that order of operations.
struct Scale {
    double times = 1.0;
    double per = 1.0;
    double plus = 0.0;
};

constexpr bool Signed = true;      // two's complement
constexpr bool Unsigned = false;
constexpr int Whole = -1;          // decimals: the raw number as it is
constexpr bool Ddmmss = true;      // degrees shown as ddd.mmss

// One listed data field: its DF number, its first bit (from the message start,
// or in 1021 from DF147 behind the two names) and width, whether it is signed,
// its scale, its decimals, and the label before it (a leading line feed starts
// a new, indented line of the listing).
struct ListedField {
    int number;
    std::size_t at;
    int bits;
    bool isSigned;
    Scale scale;
    int decimals;
    const char* label;
    bool ddmmss = false;
};

double fieldValue(ByteReader& r, std::size_t base, const ListedField& f)
{
    const double raw = f.isSigned ? static_cast<double>(r.bitsS(base + f.at, f.bits))
                                  : static_cast<double>(r.bitsU(base + f.at, f.bits));
    return f.scale.plus + raw * f.scale.times / f.scale.per;
}

// The labels and values of `fields`; `fixed` writes a value with a number of
// decimals.
template <typename Fixed>
std::string listFields(ByteReader& r, std::size_t base, std::span<const ListedField> fields, Fixed fixed)
{
    std::string t;
    for (const ListedField& f : fields) {
        const char* label = f.label;
        if (*label == '\n') {
            t += Indent;
            ++label;
        }
        t += label;
        if (f.decimals == Whole) {
            t += f.isSigned ? num(r.bitsS(base + f.at, f.bits))
                            : num(static_cast<std::int64_t>(r.bitsU(base + f.at, f.bits)));
        } else {
            const double v = fieldValue(r, base, f);
            t += fixed(f.ddmmss ? BitsWork::d2ddmmss(v) : v, f.decimals);
        }
    }
    return t;
}

// 1014: DF059 network ID (8), DF072 subnetwork ID (4), DF058 number of
// auxiliary stations (5), DF060 master station ID (12), DF061 auxiliary
// station ID (12), DF062 latitude difference (20 signed, 25e-6 deg), DF063
// longitude difference (21 signed, 25e-6 deg), DF064 height difference (23
// signed, mm).
constexpr ListedField k1014Head[] = {
    {58, 48, 5, Unsigned, {}, Whole, "\naux stns: "},
    {60, 53, 12, Unsigned, {}, Whole, "\nmasid: "},
};
constexpr ListedField k1014Station[] = {
    {61, 65, 12, Unsigned, {}, Whole, "\nauxid: "},
    {62, 77, 20, Signed, {25e-6}, 9, " dlat: "},
    {63, 97, 21, Signed, {25e-6}, 9, "\ndlon: "},
    {64, 118, 23, Signed, {1.0, 1000.0}, 3, " dht : "},
};

// 1021: DF143/DF144 source name, DF145/DF146 target name, DF147 system
// identification (8), DF148 utilized transformation messages (10), DF149-DF151
// (11, skipped), DF152 latitude of origin (19 signed, 2"), DF153 longitude of
// origin (20 signed, 2"), DF154/DF155 extensions (28, skipped), DF156-DF158
// translations (23 signed, mm), DF159-DF161 rotations (32 signed,
// 0.00002"), DF162 scale correction (25 signed, 0.00001 ppm), DF166-DF169
// ellipsoid axes (24/25 unsigned, mm above 6370000 / 6350000 m), DF214/DF215
// quality indicators (3 each): 390 bits from DF147 on.
constexpr ListedField k1021[] = {
    {148, 8, 10, Unsigned, {}, Whole, "\numgs: "},
    {147, 0, 8, Unsigned, {}, Whole, " id1021:"},
    {152, 29, 19, Signed, {2.0, 3600.0}, 5, "\nphi vld: ", Ddmmss},
    {153, 48, 20, Signed, {2.0, 3600.0}, 5, " lamb vld:", Ddmmss},
    {156, 96, 23, Signed, {0.001}, 4, "\ndx: "},
    {157, 119, 23, Signed, {0.001}, 4, " dy:"},
    {158, 142, 23, Signed, {0.001}, 4, " dz:"},
    {159, 165, 32, Signed, {0.00002}, 7, "\nrx: "},
    {160, 197, 32, Signed, {0.00002}, 7, " ry:"},
    {161, 229, 32, Signed, {0.00002}, 7, " rz:"},
    {162, 261, 25, Signed, {0.00001}, 7, "\nsf: "},
    {166, 286, 24, Unsigned, {0.001, 1.0, 6370000.0}, 4, "\nasrc: "},
    {167, 310, 25, Unsigned, {0.001, 1.0, 6350000.0}, 4, " bsrc:"},
    {168, 335, 24, Unsigned, {0.001, 1.0, 6370000.0}, 4, "\natrg: "},
    {169, 359, 25, Unsigned, {0.001, 1.0, 6350000.0}, 4, " btrg:"},
    {214, 384, 3, Unsigned, {}, 0, "\nhor acc: "},
    {215, 387, 3, Unsigned, {}, 0, " ver acc:"},
};

// 1023: DF147 system identification (8), DF190/DF191 shift indicators (1
// each), DF192 grid origin latitude (21 signed) and DF193 longitude (22
// signed), DF194/DF195 grid spacing (12 unsigned each), all 0.5"; DF196/DF197
// mean offsets (8 signed, 0.001"), DF198 mean height offset (15 signed, cm);
// 16 grid points of DF199-DF201 residuals (9 signed each); DF212/DF213
// interpolation methods (2 each).
constexpr double HalfArcSecond = 0.5 / 3600.0; // degrees
constexpr ListedField k1023Head[] = {
    {147, 36, 8, Unsigned, {}, Whole, "\nid1023:"},
    {190, 44, 1, Unsigned, {}, Whole, " hshft:"},
    {191, 45, 1, Unsigned, {}, Whole, " vshft:"},
    {192, 46, 21, Signed, {HalfArcSecond}, 5, "\nlat0:", Ddmmss},
    {193, 67, 22, Signed, {HalfArcSecond}, 5, "\nlon0:", Ddmmss},
    {194, 89, 12, Unsigned, {HalfArcSecond}, 5, "\ndlat:", Ddmmss},
    {195, 101, 12, Unsigned, {HalfArcSecond}, 5, " dlon: ", Ddmmss},
    {196, 113, 8, Signed, {0.001, 3600.0}, 5, "\nmdp:", Ddmmss},
    {197, 121, 8, Signed, {0.001, 3600.0}, 5, " mdld:", Ddmmss},
    {198, 129, 15, Signed, {0.01}, 3, " mdhd:"},
};
constexpr std::size_t k1023Residuals = 144; // DF199-DF201 of the first grid point
constexpr ListedField k1023Tail[] = {
    {212, 576, 2, Unsigned, {}, Whole, "\nhint:"},
    {213, 578, 2, Unsigned, {}, Whole, "\nvint:"},
};

// 1025: DF147 system identification (8), DF170 projection type (6), DF171
// latitude (34 signed) and DF172 longitude (35 signed) of the natural origin
// (1.1e-8 deg), DF173 scale factor (30 unsigned, 993000 + 0.00001 ppm),
// DF174 false easting (36 unsigned, mm), DF175 false northing (35 signed, mm).
constexpr ListedField k1025[] = {
    {147, 36, 8, Unsigned, {}, Whole, "\nid1025:"},
    {170, 44, 6, Unsigned, {}, Whole, " prj:"},
    {171, 50, 34, Signed, {1.1e-8}, 6, "\nlato:"},
    {172, 84, 35, Signed, {1.1e-8}, 6, " lono:"},
    {173, 119, 30, Unsigned, {0.00001, 1.0, 993000.0}, 6, "\nsf ppm:"},
    {175, 185, 35, Signed, {0.001}, 4, "\nfn:"},
    {174, 149, 36, Unsigned, {0.001}, 4, " fe:"},
};

// 1029: DF003 station ID (12), DF051 modified Julian day (16), DF052 seconds
// of day (17), DF138 number of characters (7), DF139 number of UTF-8 code
// units (8), DF140 the code units.
constexpr ListedField k1029[] = {
    {3, 36, 12, Unsigned, {}, Whole, "\nrefstnid:"},
    {51, 48, 16, Unsigned, {}, Whole, "\nMDJ:"},
    {52, 64, 17, Unsigned, {}, Whole, "\nsec:"},
    {138, 81, 7, Unsigned, {}, Whole, "\ncharn:"},
    {139, 88, 8, Unsigned, {}, Whole, "\ncodeunits:"},
};

// 1032: DF003 non-physical station ID (12), DF226 physical station ID (12),
// DF021 ITRF year (6), DF025-DF027 antenna reference point (38 signed each,
// 0.1 mm).
constexpr ListedField k1032[] = {
    {21, 60, 6, Unsigned, {}, Whole, "\nitrf yr: "},
    {25, 66, 38, Signed, {0.0001}, 4, "\nX: "},
    {26, 104, 38, Signed, {0.0001}, 4, "\nY: "},
    {27, 142, 38, Signed, {0.0001}, 4, "\nZ: "},
};

} // namespace

bool RTCM::parse1014(const unsigned char* frame, int msglen)
{
    std::optional<ByteReader> r = messageOf(frame, msglen, 141);
    if (!r)
        return false;
    auto fix = [this](double v, int d) { return fixed(v, d); };
    const std::string head = "net aux stn data" + listFields(*r, 0, k1014Head, fix);
    const std::string id = num(static_cast<std::int64_t>(r->bitsU(65, 12)));
    // The header ends with the blank after the number, so station 5 is not
    // taken for station 50.
    addtxt("auxid: " + id + " ", listFields(*r, 0, k1014Station, fix));
    updatemsg(1014, head + str1014);
    return true;
}

bool RTCM::parse1021(const unsigned char* frame, int msglen)
{
    std::optional<ByteReader> r = messageOf(frame, msglen, 36 + 5); // through DF143
    if (!r)
        return false;
    std::size_t p = 36;
    const std::size_t srcN = r->bitsU(p, 5);
    p += 5;
    if (!r->hasBits(p, srcN * 8 + 5))
        return false;
    std::string srcName;
    for (std::size_t k = 0; k < srcN; ++k)
        srcName += static_cast<char>(r->bitsU(p + 8 * k, 8));
    p += srcN * 8;
    const std::size_t trgN = r->bitsU(p, 5);
    p += 5;
    if (!r->hasBits(p, trgN * 8 + 390))
        return false;
    std::string trgName;
    for (std::size_t k = 0; k < trgN; ++k)
        trgName += static_cast<char>(r->bitsU(p + 8 * k, 8));
    p += trgN * 8;

    std::string t = " -+- hlmrt/mld params";
    t += std::string(Indent) + "srccnt: " + num(static_cast<std::int64_t>(srcN)) + " " + listingSafe(srcName);
    t += std::string(Indent) + "trgcnt:" + num(static_cast<std::int64_t>(trgN)) + " " + listingSafe(trgName);
    t += listFields(*r, p, k1021, [this](double v, int d) { return fixed(v, d); });
    updatemsg(1021, t);
    return true;
}

bool RTCM::parse1023(const unsigned char* frame, int msglen)
{
    std::optional<ByteReader> r = messageOf(frame, msglen, 580);
    if (!r)
        return false;
    auto fix = [this](double v, int d) { return fixed(v, d); };
    std::string t = " -+- rsds, ell grd repr" + listFields(*r, 0, k1023Head, fix);
    // The residuals by kind, four grid points a line.
    const char* labels[3] = {"lat rsd:", "lon rsd:", "ht rsd:"};
    for (std::size_t kind = 0; kind < 3; ++kind) {
        t += std::string(Indent) + labels[kind];
        for (std::size_t k = 0; k < 16; ++k) {
            if (k % 4 == 0)
                t += Indent;
            t += num(r->bitsS(k1023Residuals + 27 * k + 9 * kind, 9)) + " ";
        }
    }
    t += listFields(*r, 0, k1023Tail, fix);
    updatemsg(1023, t);
    return true;
}

bool RTCM::parse1025(const unsigned char* frame, int msglen)
{
    std::optional<ByteReader> r = messageOf(frame, msglen, 220);
    if (!r)
        return false;
    updatemsg(1025, " -+- proj params" + listFields(*r, 0, k1025, [this](double v, int d) { return fixed(v, d); }));
    return true;
}

bool RTCM::parse1029(const unsigned char* frame, int msglen)
{
    std::optional<ByteReader> r = messageOf(frame, msglen, 96);
    if (!r)
        return false;
    const std::size_t units = r->bitsU(88, 8);
    if (!r->hasBits(96, units * 8))
        return false;
    std::string text = listingSafe(r->text(12, units));
    // A line break before every 51st position as the text grows: 38 bytes
    // of text per line behind the 13-character indent.
    for (std::size_t k = 0; k < text.size(); k += 51)
        text.insert(k, Indent);
    std::string t = "unicode text decoded:";
    t += listFields(*r, 0, k1029, [this](double v, int d) { return fixed(v, d); });
    t += std::string(Indent) + "msg:" + text;
    updatemsg(1029, t);
    return true;
}

bool RTCM::parse1032(const unsigned char* frame, int msglen)
{
    std::optional<ByteReader> r = messageOf(frame, msglen, 180);
    if (!r)
        return false;
    for (int k = 0; k < 3; ++k)
        baseXYZ[k] = fieldValue(*r, 0, k1032[1 + k]);
    const std::string t = listFields(*r, 0, k1032, [this](double v, int d) { return fixed(v, d); });
    updatemsg(1032, "physical ref stn arp pos" + t);
    return true;
}

} // namespace VANDREL
