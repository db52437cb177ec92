// Broadcast navigation data of one GPS satellite (ephemeris subframes 1-3,
// raw and decoded following ICD-GPS-200), the almanac's ionosphere and UTC
// parameters, and GPS time conversion.
#pragma once

#include <cstdint>

namespace VANDREL {

// Empty common base of the ephemeris records.
class Navstar {
public:
    Navstar() {}
    ~Navstar() {}
};

// Ephemeris as the navigation message carries it: the 24 data bits of words
// 3 to 10 of subframes 1, 2 and 3, three bytes per word, most significant
// byte first. Word w of subframe s starts at byte 24 (s - 1) + 3 (w - 3).
class RawEphem : public Navstar {
public:
    RawEphem();

    unsigned short SvId;
    unsigned char byte[72];
};

// The words of one subframe: data bit 1 of a word at bit 29, data bit 24 at
// bit 6; bits 5..0 hold parity (0 when built from a RawEphem).
class Subframe : public Navstar {
public:
    Subframe();

    std::uint32_t Word3;
    std::uint32_t Word4;
    std::uint32_t Word5;
    std::uint32_t Word6;
    std::uint32_t Word7;
    std::uint32_t Word8;
    std::uint32_t Word9;
    std::uint32_t Word10;
};

// Clock data of subframe 1. Each value lives in a heap cell of its own;
// copies are deep.
class SatParameters : public Navstar {
public:
    SatParameters();
    SatParameters(const SatParameters& orig);
    // Decodes subframe 1. `referenceWeek` resolves the broadcast 10-bit week
    // (see TimeConverter::resolveBroadcastWeek); -1 uses the computer's date.
    explicit SatParameters(Subframe* SubFrame1, long referenceWeek = -1);
    ~SatParameters();

    SatParameters& operator=(const SatParameters& orig);

    // PRN from SvId, subframe 1 from bytes 0..23, then the health/URA screen.
    int ProcessParameters(RawEphem& Nrb, long referenceWeek = -1);
    // Subframe 1 from its words; PRN and the clock-present flag unchanged.
    int ProcessParameters(Subframe* SubFrame1, long referenceWeek = -1);
    void checkSVhealthAndURA();
    void setParams(unsigned short PRN, double URA, unsigned short L2codes, unsigned short L2Pdata,
                   unsigned short SVhealth, unsigned long wn, double Af0, double Af1, double Af2,
                   double Toc, double Tgd, unsigned long IODC);
    void SetPRN(unsigned short prn);
    void calearAllParameters();

    unsigned short GetPRN() const { return *PRN; }
    double GetURA() const { return *URA; }
    unsigned short GetL2codes() const { return *L2codes; }
    unsigned short GetL2Pdata() const { return *L2Pdata; }
    unsigned short GetSVhealth() const { return *SVhealth; }
    unsigned long Getwn() const { return *wn; }
    double GetAf0() const { return *Af0; }
    double GetAf1() const { return *Af1; }
    double GetAf2() const { return *Af2; }
    double GetToc() const { return *Toc; }
    double GetTgd() const { return *Tgd; }
    unsigned long GetIODC() const { return *IODC; }
    bool GetClockPresent() const { return *clockPresent; }

    // User range accuracy in metres of a 4-bit URA index (ICD-GPS-200
    // 20.3.3.3.1.3); indexes above 15 give the value of 15.
    static double URAfromIndex(unsigned index);

protected:
    unsigned short* PRN;
    double* URA;
    unsigned short* L2codes;
    unsigned short* L2Pdata;
    unsigned short* SVhealth;
    unsigned long* wn;
    double* Af0;
    double* Af1;
    double* Af2;
    double* Toc;
    double* Tgd;
    unsigned long* IODC;
    bool* clockPresent;

private:
    void allocate();
    void copyValues(const SatParameters& orig);
};

// Orbit of subframes 2 and 3; angles in radians, converted from semicircles
// with pi rounded to 3.141592654. Heap cells, deep copies.
class OrbitalParameters : public Navstar {
public:
    OrbitalParameters();
    OrbitalParameters(const OrbitalParameters& orig);
    OrbitalParameters(Subframe* SubFrame2, Subframe* Subframe3);
    ~OrbitalParameters();

    OrbitalParameters& operator=(const OrbitalParameters& orig);

    // Subframes 2 and 3 from bytes 24..71, then the orbit counts as present.
    int ProcessParameters(RawEphem& Nrb);
    // From the two subframes' words; the present flag is unchanged.
    int ProcessParameters(Subframe* SubFrame2, Subframe* Subframe3);
    void setParams(double RootA, double dN, double Perigee, double Idot, double OmegaDot,
                   double Crc, double Io, double Cis, double Omega0, double Cic, double Toe,
                   double Cus, double E, double Cuc, double Mo, double Crs,
                   unsigned short FitInterval, unsigned long IODE);
    void calearAllParameters();

    double GetRootA() const { return *RootA; }
    double GetdN() const { return *dN; }
    double GetPerigee() const { return *Perigee; }
    double GetIdot() const { return *Idot; }
    double GetOmegaDot() const { return *OmegaDot; }
    double GetCrc() const { return *Crc; }
    double GetIo() const { return *Io; }
    double GetCis() const { return *Cis; }
    double GetOmega0() const { return *Omega0; }
    double GetCic() const { return *Cic; }
    double GetToe() const { return *Toe; }
    double GetCus() const { return *Cus; }
    double GetE() const { return *E; }
    double GetCuc() const { return *Cuc; }
    double GetMo() const { return *Mo; }
    double GetCrs() const { return *Crs; }
    unsigned short GetFitInterval() const { return *FitInterval; }
    unsigned long GetIODE() const { return *IODE; }
    bool GetEphPresent() const { return *epemPresent; }

protected:
    double* RootA;
    double* dN;
    double* Perigee;
    double* Idot;
    double* OmegaDot;
    double* Crc;
    double* Io;
    double* Cis;
    double* Omega0;
    double* Cic;
    double* Toe;
    double* Cus;
    double* E;
    double* Cuc;
    double* Mo;
    double* Crs;
    unsigned short* FitInterval;
    unsigned long* IODE;
    bool* epemPresent;

private:
    void allocate();
    void copyValues(const OrbitalParameters& orig);
};

// Ionosphere (Klobuchar alpha, beta) and UTC parameters and leap seconds.
class Almanac {
public:
    Almanac() {}
    Almanac(const Almanac&) = default;
    Almanac& operator=(const Almanac& orig);
    virtual ~Almanac() {}

    void setA0(double v) { A0 = v; }
    void setA1(double v) { A1 = v; }
    void setA2(double v) { A2 = v; }
    void setA3(double v) { A3 = v; }
    void setB0(double v) { B0 = v; }
    void setB1(double v) { B1 = v; }
    void setB2(double v) { B2 = v; }
    void setB3(double v) { B3 = v; }
    void setUTCA0(double v) { UTCA0 = v; }
    void setUTCA1(double v) { UTCA1 = v; }
    void setT(double v) { T = v; }
    void setW(double v) { W = v; }
    void setLeapSeconds(unsigned int v) { leapSeconds = v; }

    double getA0() const { return A0; }
    double getA1() const { return A1; }
    double getA2() const { return A2; }
    double getA3() const { return A3; }
    double getB0() const { return B0; }
    double getB1() const { return B1; }
    double getB2() const { return B2; }
    double getB3() const { return B3; }
    double getUTCA0() const { return UTCA0; }
    double getUTCA1() const { return UTCA1; }
    double getT() const { return T; }
    double getW() const { return W; }
    unsigned int getLeapSeconds() const { return leapSeconds; }

private:
    double A0 = 0, A1 = 0, A2 = 0, A3 = 0;
    double B0 = 0, B1 = 0, B2 = 0, B3 = 0;
    double UTCA0 = 0, UTCA1 = 0;
    double T = 0;
    double W = 0;
    unsigned int leapSeconds = 0;
};

// GPS week and seconds of week to calendar date and time, and calendar date
// to the continuous GPS week. GPS time throughout: no leap seconds, no zone.
class TimeConverter {
public:
    TimeConverter() {}
    TimeConverter(long WNcycle, long WN, double TOW);

    // Date and time of GPS week WN + 1024 WNcycle and TOW seconds; always 1.
    // Days before Julian day 0 (24 November 4714 BC) are held at that day.
    int ProcessDate(long WNcycle, long WN, double TOW);
    // Continuous GPS week (not modulo 1024) and day of week (0 = Sunday) of a
    // calendar date and time; always 1. Dates before 6 January 1980 give
    // week 0, weeks beyond the range of wNum its largest value. The object's
    // fields are not touched.
    int getWeekNumberWeekDay(unsigned yr, unsigned short mo, unsigned short dy, unsigned short hr,
                             unsigned short min, unsigned short sec, unsigned& wNum,
                             unsigned short& wDay);
    unsigned DOY(unsigned yy, unsigned short mm, unsigned short dd);
    unsigned short Is_LeapYear(unsigned yr);

    long GetYear() const { return year; }
    long GetMonth() const { return month; }
    long GetDay() const { return day; }
    long GetHour() const { return hour; }
    long GetMin() const { return mins; }
    double GetSec() const { return sec; }

    // The full GPS week of a broadcast 10-bit week: the week congruent to
    // week10 modulo 1024 nearest referenceWeek (ties go to the earlier one).
    // Callers pass the data's own week where they know it. A negative
    // referenceWeek uses the computer's clock: a broadcast week cannot lie in
    // the future, so the result is the latest congruent week not after the
    // current week (one week of clock slack allowed).
    static unsigned long resolveBroadcastWeek(unsigned long week10, long referenceWeek = -1);
    // The GPS week of the computer's clock (UTC taken as GPS time).
    static long currentGpsWeek();

protected:
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
    std::int32_t hour = 0;
    std::int32_t mins = 0;
    double sec = 0.0;
};

} // namespace VANDREL
