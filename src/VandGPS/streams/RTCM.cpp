#include "streams/RTCM.h"

#include "core/BitsWork.h"
#include "core/ByteReader.h"
#include "core/FrameScan.h"
#include "gnss/EphemerisStore.h"

#include <cstdint>
#include <limits>
#include <locale>

namespace VANDREL {

namespace {

constexpr unsigned char Preamble = 0xD3;
constexpr int NumSats = 32;
const char* const Indent = "\n            "; // line feed and 12 spaces

// Writes a field MSB first into the 72-byte subframe image of a RawEphem.
void putBits(unsigned char* image, int pos, int len, std::uint64_t value)
{
    for (int k = 0; k < len; ++k) {
        const int bit = pos + k;
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (bit % 8));
        if ((value >> (len - 1 - k)) & 1u)
            image[bit / 8] |= mask;
        else
            image[bit / 8] &= static_cast<unsigned char>(~mask);
    }
}

// Catalogue of the numbers that are listed with a description only.
const char* catalogue(int number)
{
    switch (number) {
    case 1007: return "ant descriptor";
    case 1008: return "ant desc, s/n";
    case 1012: return "ext L1/L2 GLO raw data";
    case 1013: return "system params";
    case 1015: return "gps ion corr diff";
    case 1016: return "gps geom corr diff";
    case 1017: return "gps comb corr diff";
    case 1020: return "glonass ephems";
    case 1033: return "rx and ant desc";
    case 1037: return "glonass ion corr diff";
    case 1038: return "glonass geom corr diff";
    case 1039: return "glonass comb corr diff";
    case 1043: return "sbas ephems";
    case 1044: return "qzss ephems";
    case 1045: return "galileo F ephems";
    case 1046: return "galileo I ephems";
    case 63: return "beidou ephems";
    case 4094: return "Trimble msg";
    default: return nullptr;
    }
}

} // namespace

RTCM::RTCM()
    : pGPSSVs(new GPSSatellite[NumSats]), baseXYZ(3, 0.0), antht(0.0), cp{}, ltis{}, zero{0.0, 0.0, 0.0},
      SVtracked(0), towsec(0.0), latestEpochTow(std::numeric_limits<double>::quiet_NaN()), whattodo(0)
{
    ssrtcm.imbue(std::locale::classic());
    GPSsat.calearAllParameters();
    SatOrbit.calearAllParameters();
}

RTCM::~RTCM() { delete[] pGPSSVs; }

std::string RTCM::fixed(double v, int decimals)
{
    ssrtcm.str("");
    ssrtcm.clear();
    ssrtcm.setf(std::ios::fixed, std::ios::floatfield);
    ssrtcm.precision(decimals);
    ssrtcm << v;
    return ssrtcm.str();
}

unsigned char RTCM::catchMessages(char* dataIn, int len, int parseOrProcess)
{
    whattodo = parseOrProcess;
    if (dataIn && len > 0)
        dynabuff.append(dataIn, static_cast<std::size_t>(len));

    // Complete frames with a good CRC-24Q are decoded in stream order. A frame
    // counts as complete once one more byte has arrived behind it. The scan
    // stops behind a decoded 1004, so that the caller sees every observation
    // epoch: the bytes after it wait for the next call, which may bring no
    // new bytes at all.
    unsigned char mask = 0;
    scanFrames(
        dynabuff, 2,
        [&](ByteReader& r, std::size_t i) -> std::size_t {
            if (r.u8(i) != Preamble)
                return 0;
            const std::size_t L = r.bitsU(i * 8 + 14, 10); // reserved bits 8-13 not looked at
            if (!(i + L + 6 < r.size())
                || BitsWork::crc24g(r.data(), static_cast<int>(i), static_cast<int>(L + 3)) != r.u24be(i + L + 3))
                return 0;
            mask |= decodeFrame(r.data() + i, static_cast<int>(L));
            return L + 6;
        },
        [&] { return (mask & 1) != 0; });
    return mask;
}

unsigned char RTCM::decodeFrame(const unsigned char* frame, int msglen)
{
    ByteReader f(frame, static_cast<std::size_t>(msglen) + 3);
    const int number = static_cast<int>(f.bitsU(24, 12));
    if (whattodo == 1) {
        const std::string key = "\n" + std::to_string(number) + " <";
        if (PaseText.find(key) == std::string::npos)
            PaseText += key + ".....>";
    }
    switch (number) {
    case 1004: return parse1004(frame, msglen) ? 1 : 0;
    case 1006: return parse1006(frame, msglen) ? 4 : 0;
    case 1005: return parse1005(frame, msglen) ? 4 : 0;
    case 1019: return parse1019(frame, msglen) ? 2 : 0;
    default: break;
    }
    if (whattodo != 1)
        return 0;
    switch (number) {
    case 1014: parse1014(frame, msglen); break;
    case 1021: parse1021(frame, msglen); break;
    case 1023: parse1023(frame, msglen); break;
    case 1025: parse1025(frame, msglen); break;
    case 1029: parse1029(frame, msglen); break;
    case 1032: parse1032(frame, msglen); break;
    default:
        if (const char* text = catalogue(number))
            updatemsg(number, text);
        break;
    }
    return 0;
}

// Message 1004, extended L1/L2 GPS observables (DF002-DF015, DF017-DF020).
bool RTCM::parse1004(const unsigned char* frame, int msglen)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, 88))
        return false;
    const int nsat = static_cast<int>(r.bitsU(79, 5)); // DF006
    if (!r.hasBits(0, 88 + 125 * static_cast<std::size_t>(nsat)))
        return false;

    SVtracked = 0;
    for (int k = 0; k < NumSats; ++k)
        pGPSSVs[k].parsed = false;
    towsec = r.bitsU(48, 30) * 0.001; // DF004, ms
    latestEpochTow = towsec;
    ephemerisstore::boundAll(GPSsatVec, SatOrbitVec, latestEpochTow);
    SVtracked = nsat;

    for (int s = 0; s < nsat; ++s) {
        const std::size_t p = 88 + 125 * static_cast<std::size_t>(s);
        const int prn = static_cast<int>(r.bitsU(p, 6));                     // DF009
        const double pr = static_cast<double>(r.bitsU(p + 7, 24));          // DF011, 0.02 m
        const std::int64_t ppr = r.bitsS(p + 31, 20);                       // DF012, 0.0005 m
        const unsigned lock = static_cast<unsigned>(r.bitsU(p + 51, 7));    // DF013
        const double amb = static_cast<double>(r.bitsU(p + 58, 8));         // DF014, light-ms
        const double cnr = static_cast<double>(r.bitsU(p + 66, 8));         // DF015, 0.25 dB-Hz
        if (prn < 1 || prn > NumSats)
            continue; // not a GPS satellite of the 32 records

        double c1 = amb * SpeedOfLight * 0.001 + pr * 0.02;
        double l1 = 0.0;
        if (ppr == -524288) { // 0x80000: phaserange invalid
            c1 = 0.0;
        } else {
            double d = ppr * 0.0005 / GPSL1Lambda;
            // DF012 rolls over every 1500 cycles; keep it continuous.
            double& last = cp[prn - 1];
            if (last != 0.0) {
                if (last - 750.0 > d)
                    d += 1500.0;
                else if (d > last + 750.0)
                    d -= 1500.0;
            }
            last = d;
            l1 = c1 / GPSL1Lambda + d;
        }
        GPSSatellite& sat = pGPSSVs[prn - 1];
        sat.rxtow = towsec;
        sat.C1 = c1;
        sat.L1 = l1;
        sat.S1 = cnr * 0.25;
        sat.LTI = lock;
        sat.parsed = true;
        sat.pushback(7);
    }
    if (whattodo == 1)
        updatemsg(1004, std::string("ext L1/L2 GPS raw data,") + Indent + "tow:" + fixed(towsec, 6));
    return true;
}

// Messages 1005 and 1006: antenna reference point (DF025-DF027, 0.1 mm) and,
// for 1006, the antenna height (DF028, 0.1 mm).
bool RTCM::parseStation(const unsigned char* frame, int msglen, bool withHeight)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, withHeight ? 192 : 176))
        return false;
    baseXYZ[0] = zero[0];
    baseXYZ[1] = zero[1];
    baseXYZ[2] = zero[2];
    if (withHeight)
        antht = 0.0;
    const int year = static_cast<int>(r.bitsU(48, 6)); // DF021
    baseXYZ[0] = static_cast<double>(r.bitsS(58, 38)) * 0.0001;
    baseXYZ[1] = static_cast<double>(r.bitsS(98, 38)) * 0.0001;
    baseXYZ[2] = static_cast<double>(r.bitsS(138, 38)) * 0.0001;
    if (withHeight)
        antht = static_cast<double>(r.bitsU(176, 16)) * 0.0001;
    if (whattodo == 1) {
        std::string text = withHeight ? "stationary ref stn arp w hi" : "stationary ref stn arp w/o hi";
        text += std::string(Indent) + "itrf yr: " + std::to_string(year);
        text += std::string(Indent) + "X: " + fixed(baseXYZ[0], 4);
        text += std::string(Indent) + "Y: " + fixed(baseXYZ[1], 4);
        text += std::string(Indent) + "Z: " + fixed(baseXYZ[2], 4);
        if (withHeight)
            text += std::string(Indent) + "ant hi: " + fixed(antht, 4);
        updatemsg(withHeight ? 1006 : 1005, text);
    }
    return true;
}

bool RTCM::parse1005(const unsigned char* frame, int msglen) { return parseStation(frame, msglen, false); }

bool RTCM::parse1006(const unsigned char* frame, int msglen) { return parseStation(frame, msglen, true); }

// Message 1019, GPS ephemeris: every field goes back, bit for bit, to its
// place in subframes 1 to 3 (words 3 to 10, ICD-GPS-200 20.3.3), which are
// then decoded like a receiver's own ephemeris.
bool RTCM::parse1019(const unsigned char* frame, int msglen)
{
    if (!frame || msglen < 0)
        return false;
    ByteReader r(frame, static_cast<std::size_t>(msglen) + 3);
    if (!r.hasBits(0, 24 + 488))
        return false;
    const int prn = static_cast<int>(r.bitsU(36, 6)); // DF009
    if (prn < 1 || prn > NumSats)
        return false;

    RawEphem eph;
    eph.SvId = static_cast<unsigned short>(prn);
    unsigned char* img = eph.byte;
    for (int k = 0; k < 72; ++k)
        img[k] = 0;
    struct Field {
        int from; // frame bit of the RTCM field
        int len;
        int to; // bit in the subframe image
    };
    static const Field fields[] = {
        {42, 10, 0},    // DF076 week -> SF1 word 3 bits 1-10
        {52, 4, 12},    // DF077 URA index -> word 3 bits 13-16
        {56, 2, 10},    // DF078 codes on L2 -> word 3 bits 11-12
        {58, 14, 560},  // DF079 IDOT -> SF3 word 10 bits 9-22
        {72, 8, 552},   // DF071 IODE -> SF3 word 10 bits 1-8
        {80, 16, 128},  // DF081 toc -> SF1 word 8 bits 9-24
        {96, 8, 144},   // DF082 af2 -> word 9 bits 1-8
        {104, 16, 152}, // DF083 af1 -> word 9 bits 9-24
        {120, 22, 168}, // DF084 af0 -> word 10 bits 1-22
        {142, 2, 22},   // DF085 IODC, upper 2 bits -> word 3 bits 23-24
        {144, 8, 120},  // DF085 IODC, lower 8 bits -> word 8 bits 1-8
        {152, 16, 200}, // DF086 Crs -> SF2 word 3 bits 9-24
        {168, 16, 216}, // DF087 delta n -> word 4 bits 1-16
        {184, 32, 232}, // DF088 M0 -> word 4 bits 17-24, word 5
        {216, 16, 264}, // DF089 Cuc -> word 6 bits 1-16
        {232, 32, 280}, // DF090 e -> word 6 bits 17-24, word 7
        {264, 16, 312}, // DF091 Cus -> word 8 bits 1-16
        {280, 32, 328}, // DF092 sqrt A -> word 8 bits 17-24, word 9
        {312, 16, 360}, // DF093 toe -> word 10 bits 1-16
        {328, 16, 384}, // DF094 Cic -> SF3 word 3 bits 1-16
        {344, 32, 400}, // DF095 OMEGA0 -> word 3 bits 17-24, word 4
        {376, 16, 432}, // DF096 Cis -> word 5 bits 1-16
        {392, 32, 448}, // DF097 i0 -> word 5 bits 17-24, word 6
        {424, 16, 480}, // DF098 Crc -> word 7 bits 1-16
        {440, 32, 496}, // DF099 omega -> word 7 bits 17-24, word 8
        {472, 24, 528}, // DF100 OMEGADOT -> word 9
        {496, 8, 112},  // DF101 tGD -> SF1 word 7 bits 17-24
        {504, 6, 16},   // DF102 SV health -> word 3 bits 17-22
        {510, 1, 24},   // DF103 L2 P data flag -> word 4 bit 1
        {511, 1, 376},  // DF137 fit interval -> SF2 word 10 bit 17
    };
    for (const Field& f : fields)
        putBits(img, f.to, f.len, r.bitsU(static_cast<std::size_t>(f.from), f.len));

    GPSsat.calearAllParameters();
    SatOrbit.calearAllParameters();
    GPSsat.SetPRN(static_cast<unsigned short>(prn));
    GPSsat.ProcessParameters(eph);
    SatOrbit.ProcessParameters(eph);
    bool known = false;
    for (const SatParameters& s : GPSsatVec)
        if (s.GetToc() == GPSsat.GetToc() && s.GetPRN() == GPSsat.GetPRN()) {
            known = true;
            break;
        }
    if (!known) {
        GPSsatVec.push_back(GPSsat);
        SatOrbitVec.push_back(SatOrbit);
        ephemerisstore::bound(GPSsatVec, SatOrbitVec, GPSsat.GetPRN(), latestEpochTow);
    }
    if (whattodo == 1)
        updatemsg(1019, "gps ephems");
    return true;
}

Vector<double> RTCM::getBaseXYZ() const { return baseXYZ; }
double RTCM::getAntht() const { return antht; }
SatParameters RTCM::getGPSsat() const { return GPSsat; }
OrbitalParameters RTCM::getSatOrbit() const { return SatOrbit; }
std::vector<SatParameters> RTCM::getGPSsatVec() const { return GPSsatVec; }
std::vector<OrbitalParameters> RTCM::getSatOrbitVec() const { return SatOrbitVec; }

void RTCM::updatemsg(int number, std::string text)
{
    const std::string key = "\n" + std::to_string(number) + " <";
    const std::size_t at = PaseText.find(key);
    if (at == std::string::npos)
        return;
    const std::size_t open = at + key.size() - 1;
    const std::size_t close = PaseText.find('>', open + 1);
    if (close == std::string::npos || close == open + 1)
        return;
    PaseText.replace(open + 1, close - open - 1, text);
}

void RTCM::addtxt(std::string header, std::string text)
{
    if (str1014.find(header) == std::string::npos)
        str1014 += text;
}

} // namespace VANDREL
