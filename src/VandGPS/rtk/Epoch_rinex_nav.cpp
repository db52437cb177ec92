// RINEX 2 GPS navigation files into an epoch: the header into the almanac
// and the format version (parseRINEX2Nhead, which also screens every line of
// the file for the 80-character limit), every broadcast record into the
// ephemeris store (parseRINEX2Ndata), and the end or failure of the stream
// (verifyNAVstream).
//
// Lines are read with RinexRead::getLine: a trailing CR is dropped and a
// last line without a line end is read like any other. Numbers are read in
// the C locale, with "D" and "d" exponents.
#include "rtk/Epoch.h"

#include "rinex/RinexLineReader.h"

#include <locale>
#include <sstream>

namespace VANDREL {

namespace {

using RinexRead::columns;
using RinexRead::toInt;
using RinexRead::toReal;

// Places in the readers at which the stream is checked; they are printed in
// the end-of-file and stream-error texts.
constexpr int kNavHeaderSite = 269;
constexpr int kNavDataHeaderSite = 677;
constexpr int kNavRecordSite = 698;

constexpr std::size_t kMaxLineLength = 80;

bool supportedVersion(float version)
{
    return version == 2.11f || version == 2.1f || version == 2.0f;
}

// Field k (0-3) of navigation record lines 2 to 8 (RINEX 2: 3X,4D19.12):
// columns 4-22, 23-41, 42-60, 61-79. On line 1, fields 1-3 are the clock terms.
double orbitField(const std::string& line, int k)
{
    const std::size_t first = 4 + 19 * static_cast<std::size_t>(k);
    return toReal(columns(line, first, first + 18));
}

// Fortran exponents read as C exponents: "D" and "d" become "e".
void exponentsToE(std::string& line)
{
    for (char& c : line)
        if (c == 'D' || c == 'd')
            c = 'e';
}

std::string versionText(float version)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << version;
    return text.str();
}

} // namespace

bool Epoch::verifyNAVstream(int errorLocation, std::string fname)
{
    if (NAVstream.eof()) {
        WhatHappened = "100 end of " + fname + " file reached! src:" + "Epoch" + " line:" +
                       std::to_string(errorLocation) + "\n";
        NAVstream.close();
        navFileOpen = false;
        return false;
    }
    if (NAVstream.fail()) {
        WhatHappened = "100 error: " + fname + ": failbit or badbit is set! src:" + "Epoch" + " line:" +
                       std::to_string(errorLocation) + "\n";
        if (NAVstream.is_open())
            NAVstream.close();
        navFileOpen = false;
        return false;
    }
    return true;
}

bool Epoch::parseRINEX2Nhead(std::string RINEXfileName)
{
    // Whatever an earlier reading left open is closed first.
    if (NAVstream.is_open())
        NAVstream.close();
    navFileOpen = false;
    NAVstream.clear();
    NAVstream.open(RINEXfileName, std::ios::in);
    if (!NAVstream.is_open()) {
        WhatHappened = "\n" + RINEXfileName + ": readObsRINEXheader(): Can't open file: " + RINEXfileName + " \n";
        NAVstream.clear();
        return false;
    }
    NAVstream.clear();
    // The long-line flag and the version belong to the file just opened: a
    // refused file does not make a later good one fail, and a file without a
    // version record is not taken for the version of the one before.
    m80nav = false;
    navRinVer = 0.0f;

    bool headerEnded = false;
    for (;;) {
        if (!RinexRead::getLine(NAVstream, stringFromFile)) {
            verifyNAVstream(kNavHeaderSite, RINEXfileName);
            return false;
        }
        const std::string& line = stringFromFile;
        if (line.size() > kMaxLineLength)
            m80nav = true;
        if (headerEnded)
            continue; // after the header only the line lengths are looked at
        if (line.find("END OF HEADER") != std::string::npos)
            headerEnded = true;
        if (RinexRead::hasLabel(line, "ION ALPHA")) {
            pAlm->setA0(toReal(columns(line, 3, 14)));
            pAlm->setA1(toReal(columns(line, 15, 26)));
            pAlm->setA2(toReal(columns(line, 27, 38)));
            pAlm->setA3(toReal(columns(line, 39, 50)));
        }
        if (RinexRead::hasLabel(line, "ION BETA")) {
            pAlm->setB0(toReal(columns(line, 3, 14)));
            pAlm->setB1(toReal(columns(line, 15, 26)));
            pAlm->setB2(toReal(columns(line, 27, 38)));
            pAlm->setB3(toReal(columns(line, 39, 50)));
        }
        if (RinexRead::hasLabel(line, "DELTA-UTC: A0,A1,T,W")) {
            // A0 is D22.12 in columns 4-25; its conversion ends with the number.
            pAlm->setUTCA0(toReal(columns(line, 4, 25)));
            pAlm->setUTCA1(toReal(columns(line, 23, 41)));
            pAlm->setT(toReal(columns(line, 42, 50)));
            pAlm->setW(toReal(columns(line, 51, 59)));
        }
        if (RinexRead::hasLabel(line, "LEAP SECONDS"))
            pAlm->setLeapSeconds(RinexRead::clampTo<unsigned>(toInt(columns(line, 1, 6))));
        if (RinexRead::hasLabel(line, "RINEX VERSION / TYPE"))
            navRinVer = static_cast<float>(toReal(columns(line, 1, 9)));
    }
}

bool Epoch::parseRINEX2Ndata(std::string RINEXfileName)
{
    endOfNAVHeaderPresent = false;

    if (!supportedVersion(navRinVer)) {
        WhatHappened = "\n" + RINEXfileName + ": Current NAV RINEX version is: " + versionText(navRinVer) +
                       ". This program supports only 2.00, 2.10, 2.11 versions";
        return false;
    }
    if (!navFileOpen) {
        if (NAVstream.is_open())
            NAVstream.close();
        NAVstream.clear();
        NAVstream.open(RINEXfileName, std::ios::in);
        if (!NAVstream.is_open()) {
            NAVstream.clear();
            WhatHappened += "\n" + RINEXfileName + ": readNavRINEX2(): Can't open file: " + RINEXfileName;
            return false;
        }
        NAVstream.clear();
        navFileOpen = true;
    }

    for (;;) {
        if (!RinexRead::getLine(NAVstream, stringFromFile)) {
            verifyNAVstream(kNavDataHeaderSite, RINEXfileName);
            return false;
        }
        found = RinexRead::findIn(stringFromFile, "END OF HEADER", NoPosition);
        if (found != NoPosition) {
            endOfNAVHeaderPresent = true;
            break;
        }
    }

    if (m80nav) {
        WhatHappened = "\n" + RINEXfileName + ": More than 80 characters detected !";
        NAVstream.close();
        navFileOpen = false;
        return false;
    }

    TimeConverter calendar;
    SatParameters clock;
    OrbitalParameters orbit;
    for (;;) {
        double v[8][4] = {};
        int prn = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0;
        double second = 0.0;
        double fitInterval = 0.0;
        for (int l = 0; l < 8; ++l) {
            // A record cut short by the end of the file is dropped.
            if (!RinexRead::getLine(NAVstream, stringFromFile)) {
                verifyNAVstream(kNavRecordSite, RINEXfileName);
                return false;
            }
            exponentsToE(stringFromFile);
            const std::string& line = stringFromFile;
            if (l == 0) {
                // PRN / EPOCH / SV CLK: I2,5(1X,I2.2),F5.1,3D19.12
                prn = toInt(columns(line, 1, 2));
                year = toInt(columns(line, 4, 5));
                month = toInt(columns(line, 7, 8));
                day = toInt(columns(line, 10, 11));
                hour = toInt(columns(line, 13, 14));
                minute = toInt(columns(line, 16, 17));
                second = toReal(columns(line, 18, 22));
                for (int k = 1; k < 4; ++k)
                    v[0][k] = orbitField(line, k);
            } else {
                for (int k = 0; k < 4; ++k)
                    v[l][k] = orbitField(line, k);
            }
            // Line 8: transmission time, then the fit interval wherever the line
            // holds it (a blank or missing field: 0, not known).
            if (l == 7)
                fitInterval = v[7][1];
        }

        // A satellite number outside the GPS constellation has no satellite
        // of the epoch to go with; the record is passed over.
        if (prn < 1 || prn > 32)
            continue;

        // Toc: seconds of the GPS week of the record's epoch (GPS time).
        unsigned weekOfDate = 0;
        unsigned short weekDay = 0;
        calendar.getWeekNumberWeekDay(RinexRead::clampTo<unsigned>(RinexRead::fullYear(year)),
                                      RinexRead::clampTo<unsigned short>(month),
                                      RinexRead::clampTo<unsigned short>(day),
                                      RinexRead::clampTo<unsigned short>(hour),
                                      RinexRead::clampTo<unsigned short>(minute),
                                      RinexRead::truncateTo<unsigned short>(second), weekOfDate, weekDay);
        const double toc = weekDay * 86400.0 + hour * 3600.0 + minute * 60.0 + second;

        const double af0 = v[0][1], af1 = v[0][2], af2 = v[0][3];
        const double iode = v[1][0], crs = v[1][1], dN = v[1][2], m0 = v[1][3];
        const double cuc = v[2][0], e = v[2][1], cus = v[2][2], rootA = v[2][3];
        const double toe = v[3][0], cic = v[3][1], omega0 = v[3][2], cis = v[3][3];
        const double io = v[4][0], crc = v[4][1], perigee = v[4][2], omegaDot = v[4][3];
        const double idot = v[5][0], l2codes = v[5][1], week = v[5][2], l2pdata = v[5][3];
        const double ura = v[6][0], health = v[6][1], tgd = v[6][2], iodc = v[6][3];

        using RinexRead::truncateTo;
        const unsigned long wn = truncateTo<unsigned long>(week);
        clock.setParams(static_cast<unsigned short>(prn), ura, truncateTo<unsigned short>(l2codes),
                        truncateTo<unsigned short>(l2pdata), truncateTo<unsigned short>(health), wn, af0, af1, af2,
                        toc, tgd, truncateTo<unsigned long>(iodc));
        orbit.setParams(rootA, dN, perigee, idot, omegaDot, crc, io, cis, omega0, cic, toe, cus, e, cuc, m0, crs,
                        truncateTo<unsigned short>(fitInterval), truncateTo<unsigned long>(iode));

        // The same satellite at the same time of clock (week included) is
        // stored once, however often the file or the files repeat it.
        bool duplicate = false;
        for (const SatParameters& stored : vectorOfClocks) {
            if (stored.GetPRN() == clock.GetPRN() && stored.GetToc() == toc && stored.Getwn() == wn) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate) {
            vectorOfClocks.push_back(clock);
            vectorOfOrbits.push_back(orbit);
        }
        clock.calearAllParameters();
        orbit.calearAllParameters();
    }
}

} // namespace VANDREL
