/*
 * Turns the raw words of GPS subframes 1 to 3 into clock and orbit values in physical units, and
 * converts between GPS week time and calendar dates. Raw bytes are first repacked as 30-bit words;
 * bit fields are then cut out, sign-extended where signed, and scaled by powers of two. Both
 * record classes keep their values in heap cells that the constructors must allocate before
 * anything is decoded or copied. The broadcast week has only 10 bits, so the clock decoder relies
 * on the time converter to restore the full week. Decoding from words leaves the present flags
 * alone, while decoding from raw bytes updates them.
 */
#include "gnss/Navstar.h"

#include "core/VandConstants.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace VANDREL {

namespace {

// Navigation word from three RawEphem bytes: data bit 1 at bit 29.
std::uint32_t wordFromBytes(const unsigned char* b)
{
    // The three bytes land at bits 29-22, 21-14 and 13-6, so the parity bits 5-0 stay zero and
    // words built here use the same bit numbering as received ones.
    return (std::uint32_t{b[0]} << 22) | (std::uint32_t{b[1]} << 14) | (std::uint32_t{b[2]} << 6);
}

// s must be 1, 2 or 3: each subframe takes 24 bytes, so s = 3 covers bytes 48 to 71, the end of
// the array.
Subframe subframeFromRaw(const RawEphem& raw, int s)
{
    const unsigned char* p = raw.byte + 24 * (s - 1);
    Subframe f;
    f.Word3 = wordFromBytes(p + 0);
    f.Word4 = wordFromBytes(p + 3);
    f.Word5 = wordFromBytes(p + 6);
    f.Word6 = wordFromBytes(p + 9);
    f.Word7 = wordFromBytes(p + 12);
    f.Word8 = wordFromBytes(p + 15);
    f.Word9 = wordFromBytes(p + 18);
    f.Word10 = wordFromBytes(p + 21);
    return f;
}

// Data bits a..b (1 = most significant) of a 30-bit navigation word; data bit
// k sits at bit 30 - k.
std::uint32_t field(std::uint32_t word, int a, int b)
{
    const int len = b - a + 1;
    // For bits 17..24 the shift is 30 - 24 = 6 and the mask is 0xFF. The 32-bit case is split off
    // because shifting a 32-bit value by 32 is undefined.
    return (word >> (30 - b)) & ((len >= 32) ? 0xFFFFFFFFu : ((1u << len) - 1u));
}

// Two's complement of an n-bit field.
std::int64_t sext(std::uint64_t v, int bits)
{
    // Flipping the sign bit and subtracting its weight maps the upper half of the range to
    // negative numbers. With 8 bits, 0xFF becomes 0x7F = 127, less 128 gives -1; 0x7F becomes 255,
    // less 128 gives 127. Bits above the field must be zero on entry.
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    return static_cast<std::int64_t>((v ^ sign)) - static_cast<std::int64_t>(sign);
}

// A 32-bit field whose upper 8 bits end the first word (bits 17..24) and
// whose lower 24 bits are the whole second word.
std::uint32_t join8and24(std::uint32_t w1, std::uint32_t w2)
{
    // The result is unsigned; callers pass it through sext when the quantity is signed and use it
    // directly when it is not.
    return (field(w1, 17, 24) << 24) | field(w2, 1, 24);
}

} // namespace

// ---------------------------------------------------------------- RawEphem

RawEphem::RawEphem() : SvId(0)
{
    // Words that are never filled in then decode from zero bits rather than from indeterminate
    // memory.
    std::memset(byte, 0, sizeof byte);
}

Subframe::Subframe() : Word3(0), Word4(0), Word5(0), Word6(0), Word7(0), Word8(0), Word9(0), Word10(0)
{
}

// ----------------------------------------------------------- SatParameters

void SatParameters::allocate()
{
    // Each constructor calls this exactly once, before any value is touched, because every
    // accessor dereferences these pointers. A new field needs a cell here, a line in copyValues
    // and calearAllParameters, and a delete in the destructor.
    PRN = new unsigned short(0);
    URA = new double(0.0);
    L2codes = new unsigned short(0);
    L2Pdata = new unsigned short(0);
    SVhealth = new unsigned short(0);
    wn = new unsigned long(0);
    Af0 = new double(0.0);
    Af1 = new double(0.0);
    Af2 = new double(0.0);
    Toc = new double(0.0);
    Tgd = new double(0.0);
    IODC = new unsigned long(0);
    clockPresent = new bool(false);
}

// Copies through the pointers and never the pointers themselves, so each object keeps sole
// ownership of its cells. Both objects must already be allocated.
void SatParameters::copyValues(const SatParameters& o)
{
    *PRN = *o.PRN;
    *URA = *o.URA;
    *L2codes = *o.L2codes;
    *L2Pdata = *o.L2Pdata;
    *SVhealth = *o.SVhealth;
    *wn = *o.wn;
    *Af0 = *o.Af0;
    *Af1 = *o.Af1;
    *Af2 = *o.Af2;
    *Toc = *o.Toc;
    *Tgd = *o.Tgd;
    *IODC = *o.IODC;
    *clockPresent = *o.clockPresent;
}

SatParameters::SatParameters()
{
    allocate();
}

// A memberwise copy would share the cells and both destructors would delete them, hence fresh
// cells first and values second.
SatParameters::SatParameters(const SatParameters& orig) : Navstar()
{
    allocate();
    copyValues(orig);
}

// The clock-present flag stays false and the PRN 0 after this, since the word decoder sets
// neither; call SetPRN and checkSVhealthAndURA to complete the record.
SatParameters::SatParameters(Subframe* SubFrame1, long referenceWeek)
{
    allocate();
    ProcessParameters(SubFrame1, referenceWeek);
}

SatParameters::~SatParameters()
{
    delete PRN;
    delete URA;
    delete L2codes;
    delete L2Pdata;
    delete SVhealth;
    delete wn;
    delete Af0;
    delete Af1;
    delete Af2;
    delete Toc;
    delete Tgd;
    delete IODC;
    delete clockPresent;
    PRN = nullptr;
    URA = nullptr;
    L2codes = nullptr;
    L2Pdata = nullptr;
    SVhealth = nullptr;
    wn = nullptr;
    Af0 = nullptr;
    Af1 = nullptr;
    Af2 = nullptr;
    Toc = nullptr;
    Tgd = nullptr;
    IODC = nullptr;
    clockPresent = nullptr;
}

SatParameters& SatParameters::operator=(const SatParameters& orig)
{
    if (this != &orig)
        copyValues(orig);
    return *this;
}

double SatParameters::URAfromIndex(unsigned index)
{
    // Nominal values for 1, 3 and 5, upper bounds of the range elsewhere.
    static const double table[16] = {2.4,   2.8,   4.85,   5.7,    9.65,   11.3,   24.0,   48.0,
                                     96.0,  192.0, 384.0,  768.0,  1536.0, 3072.0, 6144.0, 6144.0};
    // Clamping keeps the lookup inside the 16 entries: index 2 gives 4.85, index 20 is read as 15
    // and gives 6144.
    return table[index > 15 ? 15 : index];
}

int SatParameters::ProcessParameters(RawEphem& Nrb, long referenceWeek)
{
    *PRN = Nrb.SvId;
    Subframe sf1 = subframeFromRaw(Nrb, 1);
    ProcessParameters(&sf1, referenceWeek);
    // Has to follow the decoding, because the screen reads the health and URA values just stored.
    checkSVhealthAndURA();
    return 1;
}

// IODC is split: its two high bits come from word 3 and its eight low bits from word 8, so 1 and
// 0x2C join to 0x12C = 300. Toc is unsigned in steps of 16 s, so raw 450 is 7200 s. Tgd and the Af
// terms are signed, so a raw Tgd of 0xF6 is -10 and yields -10 * 2^-31 s.
int SatParameters::ProcessParameters(Subframe* SubFrame1, long referenceWeek)
{
    // With no subframe the stored values stay as they were.
    if (!SubFrame1)
        return 1;
    const Subframe& s = *SubFrame1;
    // ICD-GPS-200 20.3.3.3, subframe 1.
    *wn = TimeConverter::resolveBroadcastWeek(field(s.Word3, 1, 10), referenceWeek);
    *L2codes = static_cast<unsigned short>(field(s.Word3, 11, 12));
    *URA = URAfromIndex(field(s.Word3, 13, 16));
    *SVhealth = static_cast<unsigned short>(field(s.Word3, 17, 22));
    *IODC = (field(s.Word3, 23, 24) << 8) | field(s.Word8, 1, 8);
    *L2Pdata = static_cast<unsigned short>(field(s.Word4, 1, 1));
    *Tgd = std::ldexp(static_cast<double>(sext(field(s.Word7, 17, 24), 8)), -31);
    *Toc = std::ldexp(static_cast<double>(field(s.Word8, 9, 24)), 4);
    *Af2 = std::ldexp(static_cast<double>(sext(field(s.Word9, 1, 8), 8)), -55);
    *Af1 = std::ldexp(static_cast<double>(sext(field(s.Word9, 9, 24), 16)), -43);
    *Af0 = std::ldexp(static_cast<double>(sext(field(s.Word10, 1, 22), 22)), -31);
    return 1;
}

// The flag is a snapshot of the current health and URA, so it must be recomputed whenever either
// one changes.
void SatParameters::checkSVhealthAndURA()
{
    // Only a satellite failing both screens loses its clock.
    *clockPresent = !(*SVhealth != ACCEPTABLESVHEALTH && *URA > MAXURA);
}

// Values are stored as given, with no scaling and no 10-bit week resolution, so the week should
// already be the full one.
void SatParameters::setParams(unsigned short prn, double ura, unsigned short l2codes,
                              unsigned short l2pdata, unsigned short svhealth, unsigned long week,
                              double af0, double af1, double af2, double toc, double tgd,
                              unsigned long iodc)
{
    *PRN = prn;
    *URA = ura;
    *L2codes = l2codes;
    *L2Pdata = l2pdata;
    *SVhealth = svhealth;
    *wn = week;
    *Af0 = af0;
    *Af1 = af1;
    *Af2 = af2;
    *Toc = toc;
    *Tgd = tgd;
    *IODC = iodc;
    checkSVhealthAndURA();
}

// Needed after decoding from words, which carry no PRN into this record.
void SatParameters::SetPRN(unsigned short prn)
{
    *PRN = prn;
}

// Zeroes the values in place and keeps the cells, so the object can be refilled without
// reallocation. The clock counts as absent until the screen runs again.
void SatParameters::calearAllParameters()
{
    *PRN = 0;
    *URA = 0.0;
    *L2codes = 0;
    *L2Pdata = 0;
    *SVhealth = 0;
    *wn = 0;
    *Af0 = 0.0;
    *Af1 = 0.0;
    *Af2 = 0.0;
    *Toc = 0.0;
    *Tgd = 0.0;
    *IODC = 0;
    *clockPresent = false;
}

// ------------------------------------------------------- OrbitalParameters

void OrbitalParameters::allocate()
{
    // Same ownership scheme as the clock record: one call per constructor, with a matching delete
    // for each cell in the destructor.
    RootA = new double(0.0);
    dN = new double(0.0);
    Perigee = new double(0.0);
    Idot = new double(0.0);
    OmegaDot = new double(0.0);
    Crc = new double(0.0);
    Io = new double(0.0);
    Cis = new double(0.0);
    Omega0 = new double(0.0);
    Cic = new double(0.0);
    Toe = new double(0.0);
    Cus = new double(0.0);
    E = new double(0.0);
    Cuc = new double(0.0);
    Mo = new double(0.0);
    Crs = new double(0.0);
    FitInterval = new unsigned short(0);
    IODE = new unsigned long(0);
    epemPresent = new bool(false);
}

void OrbitalParameters::copyValues(const OrbitalParameters& o)
{
    *RootA = *o.RootA;
    *dN = *o.dN;
    *Perigee = *o.Perigee;
    *Idot = *o.Idot;
    *OmegaDot = *o.OmegaDot;
    *Crc = *o.Crc;
    *Io = *o.Io;
    *Cis = *o.Cis;
    *Omega0 = *o.Omega0;
    *Cic = *o.Cic;
    *Toe = *o.Toe;
    *Cus = *o.Cus;
    *E = *o.E;
    *Cuc = *o.Cuc;
    *Mo = *o.Mo;
    *Crs = *o.Crs;
    *FitInterval = *o.FitInterval;
    *IODE = *o.IODE;
    *epemPresent = *o.epemPresent;
}

OrbitalParameters::OrbitalParameters()
{
    allocate();
}

OrbitalParameters::OrbitalParameters(const OrbitalParameters& orig) : Navstar()
{
    allocate();
    copyValues(orig);
}

// Leaves the orbit marked as not present, because only the raw-byte decoder and setParams raise
// that flag.
OrbitalParameters::OrbitalParameters(Subframe* SubFrame2, Subframe* Subframe3)
{
    allocate();
    ProcessParameters(SubFrame2, Subframe3);
}

OrbitalParameters::~OrbitalParameters()
{
    delete RootA;
    delete dN;
    delete Perigee;
    delete Idot;
    delete OmegaDot;
    delete Crc;
    delete Io;
    delete Cis;
    delete Omega0;
    delete Cic;
    delete Toe;
    delete Cus;
    delete E;
    delete Cuc;
    delete Mo;
    delete Crs;
    delete FitInterval;
    delete IODE;
    delete epemPresent;
    RootA = dN = Perigee = Idot = OmegaDot = Crc = Io = Cis = Omega0 = nullptr;
    Cic = Toe = Cus = E = Cuc = Mo = Crs = nullptr;
    FitInterval = nullptr;
    IODE = nullptr;
    epemPresent = nullptr;
}

OrbitalParameters& OrbitalParameters::operator=(const OrbitalParameters& orig)
{
    if (this != &orig)
        copyValues(orig);
    return *this;
}

int OrbitalParameters::ProcessParameters(RawEphem& Nrb)
{
    Subframe sf2 = subframeFromRaw(Nrb, 2);
    Subframe sf3 = subframeFromRaw(Nrb, 3);
    // The words are decoded before the flag is raised; unlike the clock, the orbit passes no
    // health screen here.
    ProcessParameters(&sf2, &sf3);
    *epemPresent = true;
    return 1;
}

// Mo, Omega0, Io and Perigee are signed 32-bit semicircles: raw 0x40000000 is 2^30 * 2^-31 = 0.5,
// or a quarter turn in radians. E and RootA use all 32 bits as magnitude, so they are not
// sign-extended; E therefore lies in [0, 0.5) and RootA below 8192. Toe counts 16 s steps, so raw
// 27000 is 432000 s.
int OrbitalParameters::ProcessParameters(Subframe* SubFrame2, Subframe* Subframe3)
{
    // Both subframes are required; if either is missing nothing is written, so an orbit is never
    // half updated.
    if (!SubFrame2 || !Subframe3)
        return 1;
    const Subframe& s2 = *SubFrame2;
    const Subframe& s3 = *Subframe3;
    // A 64-bit argument holds signed and unsigned 32-bit fields alike without changing their
    // value, and ldexp applies the power of two exactly.
    auto scaled = [](std::int64_t v, int exp2) { return std::ldexp(static_cast<double>(v), exp2); };
    auto semi = [&](std::int64_t v, int exp2) { return scaled(v, exp2) * RoundedPi; }; // semicircles to radians

    // ICD-GPS-200 20.3.3.4, subframe 2. Its IODE (word 3 bits 1-8) is not
    // read: the IODE is taken from subframe 3.
    *Crs = scaled(sext(field(s2.Word3, 9, 24), 16), -5);
    *dN = semi(sext(field(s2.Word4, 1, 16), 16), -43);
    *Mo = semi(sext(join8and24(s2.Word4, s2.Word5), 32), -31);
    *Cuc = scaled(sext(field(s2.Word6, 1, 16), 16), -29);
    *E = scaled(join8and24(s2.Word6, s2.Word7), -33);
    *Cus = scaled(sext(field(s2.Word8, 1, 16), 16), -29);
    *RootA = scaled(join8and24(s2.Word8, s2.Word9), -19);
    *Toe = scaled(field(s2.Word10, 1, 16), 4);
    // Fit interval flag 0: 4 hours; 1: longer, written 0 ("not stated").
    *FitInterval = field(s2.Word10, 17, 17) ? 0 : 4;

    // Subframe 3.
    *Cic = scaled(sext(field(s3.Word3, 1, 16), 16), -29);
    *Omega0 = semi(sext(join8and24(s3.Word3, s3.Word4), 32), -31);
    *Cis = scaled(sext(field(s3.Word5, 1, 16), 16), -29);
    *Io = semi(sext(join8and24(s3.Word5, s3.Word6), 32), -31);
    *Crc = scaled(sext(field(s3.Word7, 1, 16), 16), -5);
    *Perigee = semi(sext(join8and24(s3.Word7, s3.Word8), 32), -31);
    *OmegaDot = semi(sext(field(s3.Word9, 1, 24), 24), -43);
    *IODE = field(s3.Word10, 1, 8);
    *Idot = semi(sext(field(s3.Word10, 9, 22), 14), -43);
    return 1;
}

// No unit conversion takes place, so angles must arrive in radians and rates in radians per second
// to match what the decoder stores.
void OrbitalParameters::setParams(double rootA, double dn, double perigee, double idot,
                                  double omegaDot, double crc, double io, double cis,
                                  double omega0, double cic, double toe, double cus, double e,
                                  double cuc, double mo, double crs, unsigned short fitInterval,
                                  unsigned long iode)
{
    *RootA = rootA;
    *dN = dn;
    *Perigee = perigee;
    *Idot = idot;
    *OmegaDot = omegaDot;
    *Crc = crc;
    *Io = io;
    *Cis = cis;
    *Omega0 = omega0;
    *Cic = cic;
    *Toe = toe;
    *Cus = cus;
    *E = e;
    *Cuc = cuc;
    *Mo = mo;
    *Crs = crs;
    *FitInterval = fitInterval;
    *IODE = iode;
    *epemPresent = true;
}

// The cells survive and only their contents are reset. A FitInterval of 0 also means "not stated"
// after decoding, so use the present flag to recognise an empty orbit.
void OrbitalParameters::calearAllParameters()
{
    *RootA = *dN = *Perigee = *Idot = *OmegaDot = *Crc = *Io = *Cis = *Omega0 = 0.0;
    *Cic = *Toe = *Cus = *E = *Cuc = *Mo = *Crs = 0.0;
    *FitInterval = 0;
    *IODE = 0;
    *epemPresent = false;
}

// ----------------------------------------------------------------- Almanac

Almanac& Almanac::operator=(const Almanac&) = default;

// ----------------------------------------------------------- TimeConverter

TimeConverter::TimeConverter(long WNcycle, long WN, double TOW)
{
    ProcessDate(WNcycle, WN, TOW);
}

// Splits the time of week into whole days, which go into a Modified Julian Date, and seconds of
// the day. Day 44244 is 6 January 1980, the start of GPS week 0. A time of week past 604800 s
// simply carries into later days.
int TimeConverter::ProcessDate(long WNcycle, long WN, double TOW)
{
    // Whole seconds of the time of week; a value that is not a number or
    // beyond any real date counts as 0 rather than overflowing.
    double whole = std::floor(TOW);
    if (!(whole == whole) || std::fabs(whole) > 1e12)
        whole = 0.0;
    const long long isec = static_cast<long long>(whole);
    // Integer divisions truncate toward zero, as in the Fliegel-Van Flandern
    // algorithm's original form.
    const long long wday = isec / 86400;
    // Weeks far beyond any real date are held back so nothing overflows.
    auto held = [](long v) { return v > 100000000L ? 100000000LL : v < -100000000L ? -100000000LL : v; };
    // The algorithm below holds for Julian day numbers from 0 on; earlier days
    // would come out as months and days that do not exist, so they are held
    // at day 0 (24 November 4714 BC), as far weeks are held above.
    const long long mjd = std::max(7 * (held(WN) + 1024LL * held(WNcycle)) + wday + 44244, -2400001LL);

    // Fliegel & Van Flandern (1968), from the Julian day number MJD + 2400001.
    long long L = mjd + 2468570;
    // N counts centuries, using 146097 days per 400 years. For week 0, second 0, L is 2512814 and
    // N is 68; the next step leaves L = 29165 days.
    const long long N = (4 * L) / 146097;
    L = L - (146097 * N + 3) / 4;
    const long long I = (4000 * (L + 1)) / 1461001;
    L = L - (1461 * I) / 4 + 31;
    // J numbers months from March = 1, which puts the leap day at the end of the counted year.
    // Here J = 11 and the day is 342 - 336 = 6.
    const long long J = (80 * L) / 2447;
    day = static_cast<std::int32_t>(L - (2447 * J) / 80);
    // K is 1 only for January and February (J = 11 or 12), which belong to the next calendar year.
    // The example ends as month 11 + 2 - 12 = 1 and year 1900 + 79 + 1 = 1980.
    const long long K = J / 11;
    month = static_cast<std::int32_t>(J + 2 - 12 * K);
    year = static_cast<std::int32_t>(100 * (N - 49) + I + K);

    // For TOW 100000.5 the day is 1 and 13600 s remain, giving hour 3, minute 226 - 180 = 46 and
    // second 40.5.
    const long long ssm = 86400 * wday;
    const long long sm = isec - ssm;
    hour = static_cast<std::int32_t>(sm / 3600);
    mins = static_cast<std::int32_t>(sm / 60 - 60 * static_cast<long long>(hour));
    // Works from TOW itself rather than its whole seconds, so the fraction is kept.
    sec = (TOW - static_cast<double>(ssm)) - (3600.0 * hour + 60.0 * mins);
    return 1;
}

int TimeConverter::getWeekNumberWeekDay(unsigned yr, unsigned short mo, unsigned short dy,
                                        unsigned short hr, unsigned short min, unsigned short sec_,
                                        unsigned& wNum, unsigned short& wDay)
{
    double y = yr;
    double m = mo;
    // January and February count as months 13 and 14 of the year before, so the leap day falls
    // last and the month-length formula holds. Subtracting in double keeps year 0 from wrapping
    // around as an unsigned value.
    if (mo <= 2) {
        y = static_cast<double>(yr) - 1.0;
        m = mo + 12.0;
    }
    // Julian date, valid for Gregorian dates 1 March 1900 - 28 February 2100.
    const double jd = std::floor(365.25 * y) + std::floor(30.6001 * (m + 1.0)) + dy + hr / 24.0 +
                      (min / 60.0) / 24.0 + (sec_ / 3600.0) / 24.0 + 1720981.5;
    // Julian days begin at noon; adding one half moves the change of day to midnight. The
    // remainder by 7 is 0 on a Monday, so 6 January 1980, day 2444245, leaves 6, becomes 7 and is
    // reported as 0, Sunday.
    const double dayNumber = std::floor(jd + 0.5);
    unsigned short d = static_cast<unsigned short>(std::fmod(dayNumber, 7.0) + 1.0);
    wDay = d == 7 ? 0 : d;
    // Weeks since 6 January 1980 00:00 (JD 2444244.5), not modulo 1024.
    // A week beyond what wNum can hold is held at its largest value rather
    // than wrapped (the conversion would overflow).
    const double w = std::floor((jd - 2444244.5) / 7.0);
    constexpr double kMaxWeek = static_cast<double>(std::numeric_limits<unsigned>::max());
    // Both limits are tested before the cast, because converting a negative or too large double to
    // unsigned is undefined.
    wNum = w < 0.0 ? 0u : w >= kMaxWeek ? std::numeric_limits<unsigned>::max() : static_cast<unsigned>(w);
    return 1;
}

unsigned TimeConverter::DOY(unsigned yy, unsigned short mm, unsigned short dd)
{
    const int K = Is_LeapYear(yy) ? 1 : 2;
    const int m = mm;
    // The term with K takes off the days February lacks, from March onwards. For 1 March 2023 it
    // is 91 - 2 + 1 - 30 = 60; in leap year 2024 K is 1 and the result is 61.
    return static_cast<unsigned>((275 * m) / 9 - K * ((m + 9) / 12) + dd - 30);
}

unsigned short TimeConverter::Is_LeapYear(unsigned yr)
{
    if (yr % 4 != 0)
        return 0;
    if (yr <= 1582)
        return 1; // Julian calendar
    if (yr % 100 != 0)
        return 1;
    // Reached only by century years after 1582: 1900 is a common year, 2000 a leap year.
    return (yr % 400 == 0 && yr % 4000 != 0) ? 1 : 0;
}

long TimeConverter::currentGpsWeek()
{
    using namespace std::chrono;
    // 6 January 1980 00:00 UTC is 315964800 s after the Unix epoch.
    const long long s = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    // A week has 604800 s: Unix time 1700000000 gives 1384035200 s since the GPS epoch, which is
    // week 2288.
    return static_cast<long>((s - 315964800LL) / 604800LL);
}

unsigned long TimeConverter::resolveBroadcastWeek(unsigned long week10, long referenceWeek)
{
    const long w = static_cast<long>(week10 % GPSweeksElapsed);
    const long roll = static_cast<long>(GPSweeksElapsed);
    if (referenceWeek < 0) {
        // Latest congruent week not after the current week plus one week of
        // slack for a receiver clock that runs ahead across the week change.
        const long limit = currentGpsWeek() + 1;
        // A computer clock set before the first possible week would make the division below go
        // negative, so the 10-bit value is returned unchanged.
        if (limit < w)
            return static_cast<unsigned long>(w);
        // Adds as many whole cycles as fit under the limit. With limit 2301, broadcast week 253
        // gains two cycles and becomes 2301, while 1000 gains one and becomes 2024.
        return static_cast<unsigned long>(w + ((limit - w) / roll) * roll);
    }
    // Candidates w + 1024 k; the nearest lies in [ref - 512, ref + 511].
    // A reference beyond any real date is held back so nothing overflows.
    if (referenceWeek > 1000000000L)
        referenceWeek = 1000000000L;
    // Lower end of the 1024-week window around the reference, which contains exactly one
    // candidate. For reference 2300 it is 1788.
    const long lo = referenceWeek - roll / 2;
    // Division truncates toward zero, so for a positive difference k may be one too small, which
    // the next test corrects. Week 1000 with reference 2300 gives k = 0, but 1000 lies below 1788,
    // so k becomes 1 and the result 2024.
    long k = (lo - w) / roll;
    if (w + k * roll < lo)
        ++k;
    long result = w + k * roll;
    // Near the start of GPS time the nearest candidate can precede week 0: week 1000 with
    // reference 100 gives -24, so 1000 is returned instead.
    if (result < 0)
        result = w;
    return static_cast<unsigned long>(result);
}

} // namespace VANDREL
