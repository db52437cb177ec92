// RINEX 2 GPS observation files into an epoch, one measurement epoch per
// call: the header (parseRINEX2Ohead, which also screens the whole file for
// lines longer than 80 characters and for kinematic event records), the
// epochs (parseRINEX2Omeas: receiver time, and C1, L1 with its loss-of-lock
// indicator and S1 of the GPS satellites), and the end or failure of the
// stream (verifyOBSstream).
//
// With interpolation the satellites keep their measurement histories from
// epoch to epoch (a file has no lock time: the epochs since the last loss of
// lock stand in for it), so that GPSSatellite::interpolate can give values at
// a whole second once seven equally spaced epochs without a loss are there.
//
// Lines are read with RinexRead::getLine (a trailing CR dropped, a last line
// without a line end read); numbers in the C locale. Columns missing from a
// short line read as blank, and nothing is read outside a line.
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
constexpr int kObsHeaderSite = 922;
constexpr int kObsTypesSite = 955;
constexpr int kObsEpochHeaderSite = 1084;
constexpr int kObsEpochLineSite = 1105;
constexpr int kObsEventSite = 1127;
constexpr int kObsSatListSite = 1141;
constexpr int kObsFirstObsSite = 1193;
constexpr int kObsMoreObsSite = 1204;

constexpr std::size_t kMaxLineLength = 80;
constexpr int kTypesPerLine = 9;      // "# / TYPES OF OBSERV": 9 types per line
constexpr int kSatsPerLine = 12;      // epoch line: 12 satellites per line
constexpr int kObsPerLine = 5;        // observation record: 5 observations per line
constexpr std::size_t kObsWidth = 16; // F14.3, I1 (loss of lock), I1 (signal strength)

bool supportedVersion(float version)
{
    return version == 2.11f || version == 2.1f || version == 2.0f;
}

std::string versionText(float version)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << version;
    return text.str();
}

// An event record as the receiver converters write it: columns 1-28 blank
// (no date) and the event flag in column 29.
bool isBlankDateEvent(const std::string& line, char flag)
{
    if (line.size() < 29 || line[28] != flag)
        return false;
    for (std::size_t i = 0; i < 28; ++i)
        if (line[i] != ' ')
            return false;
    return true;
}

// Epoch flags 2 to 5 in column 29 announce special records (the count in
// columns 31-32 is then the number of record lines that follow), with or
// without a date.
bool isEventLine(const std::string& line)
{
    return line.size() >= 29 && line[28] >= '2' && line[28] <= '5';
}

} // namespace

bool Epoch::verifyOBSstream(int errorLocation, std::string fname)
{
    if (OBSstream.eof()) {
        WhatHappened = "100 end of " + fname + " file reached! src:" + "Epoch" + " line:" +
                       std::to_string(errorLocation) + "\n";
        OBSstream.close();
        obsFileOpen = false;
        return false;
    }
    if (OBSstream.fail()) {
        WhatHappened = "100 error: " + fname + ": failbit or badbit is set! src:" + "Epoch" + " line:" +
                       std::to_string(errorLocation) + "\n";
        if (OBSstream.is_open())
            OBSstream.close();
        obsFileOpen = false;
        return false;
    }
    return true;
}

bool Epoch::parseRINEX2Ohead(std::string RINEXfileName)
{
    // A file still open from the epoch reader is closed first, so that the
    // header reader reads the file it was given from its beginning.
    if (OBSstream.is_open())
        OBSstream.close();
    obsFileOpen = false;
    OBSstream.clear();
    OBSstream.open(RINEXfileName, std::ios::in);
    if (!OBSstream.is_open()) {
        OBSstream.clear();
        WhatHappened = "\n" + RINEXfileName + ": readObsRINEXheader(): Can't open file: " + RINEXfileName + " \n";
        return false;
    }
    OBSstream.clear();
    // What the screening and the header find belongs to this file: a refused
    // file does not make a later good one fail, and a file without a types
    // or version record is not read with those of the file before.
    m80obs = false;
    kinStaticSegmentPresent = false;
    kinRovingSegmentPresent = false;
    obsRinVer = 0.0f;
    numberOfObs = 0;
    C1Location = L1Location = S1Location = NoPosition;

    bool headerEnded = false;
    for (;;) {
        if (!RinexRead::getLine(OBSstream, stringFromFile)) {
            verifyOBSstream(kObsHeaderSite, RINEXfileName);
            return false;
        }
        const std::string line = stringFromFile;
        if (line.size() > kMaxLineLength)
            m80obs = true;
        // Kinematic event records (start of moving, new site occupation).
        found = NoPosition;
        if (isBlankDateEvent(line, '3')) {
            kinStaticSegmentPresent = true;
            found = 0;
        }
        if (isBlankDateEvent(line, '2')) {
            kinRovingSegmentPresent = true;
            found = 0;
        }
        if (headerEnded)
            continue;
        if (line.find("END OF HEADER") != std::string::npos)
            headerEnded = true;

        if (RinexRead::hasLabel(line, "# / TYPES OF OBSERV")) {
            numberOfObs = toInt(columns(line, 1, 6));
            if (numberOfObs < 0)
                numberOfObs = 0;
            std::string typeText = RinexRead::padded(line, 60);
            if (numberOfObs > kTypesPerLine) {
                const int more = (numberOfObs - 1) / kTypesPerLine;
                for (int c = 0; c < more; ++c) {
                    if (!RinexRead::getLine(OBSstream, stringFromFile)) {
                        verifyOBSstream(kObsTypesSite, RINEXfileName);
                        return false;
                    }
                    if (stringFromFile.size() > kMaxLineLength)
                        m80obs = true;
                    typeText += RinexRead::padded(columns(stringFromFile, 7, 60), 54);
                }
            }
            // The first "C1", "L1", "S1" anywhere in the type text: a header
            // whose codes sit a column or two away from their standard place
            // (type m at positions 10 + 6m and 11 + 6m) is still read, the
            // observation index being (location - 6) / 6.
            C1Location = RinexRead::findIn(typeText, "C1", NoPosition);
            L1Location = RinexRead::findIn(typeText, "L1", NoPosition);
            S1Location = RinexRead::findIn(typeText, "S1", NoPosition);
        }
        if (RinexRead::hasLabel(line, "MARKER NAME"))
            MarkerName = std::string(columns(line, 1, 20));
        if (RinexRead::hasLabel(line, "RINEX VERSION / TYPE"))
            obsRinVer = static_cast<float>(toReal(columns(line, 1, 9)));
        if (RinexRead::hasLabel(line, "ANT # / TYPE"))
            AntType = std::string(columns(line, 21, 40));
        if (RinexRead::hasLabel(line, "ANTENNA: DELTA H/E/N")) {
            ant_H = static_cast<float>(toReal(columns(line, 1, 14)));
            ant_E = static_cast<float>(toReal(columns(line, 15, 28)));
            ant_N = static_cast<float>(toReal(columns(line, 29, 42)));
        }
    }
}

bool Epoch::parseRINEX2Omeas(std::string RINEXfileName, bool interpolate, unsigned short interval, bool checkLLIin)
{
    (void)checkLLIin; // accepted; loss of lock is left to the caller
    if (!supportedVersion(obsRinVer)) {
        WhatHappened = "\n" + RINEXfileName + ": Current OBS RINEX version is: " + versionText(obsRinVer) +
                       ". This program supports only 2.00, 2.10, 2.11 versions";
        return false;
    }
    if (!obsFileOpen) {
        if (OBSstream.is_open())
            OBSstream.close();
        OBSstream.clear();
        OBSstream.open(RINEXfileName, std::ios::in);
        if (!OBSstream.is_open()) {
            OBSstream.clear();
            WhatHappened = "\n" + RINEXfileName + ": readOneEpochRINEX2(): Can't open file: " + RINEXfileName;
            return false;
        }
        OBSstream.clear();
        obsFileOpen = true;
        endOfOBSHeaderPresent = false;
    }
    if (!endOfOBSHeaderPresent) {
        for (;;) {
            if (!RinexRead::getLine(OBSstream, stringFromFile)) {
                verifyOBSstream(kObsEpochHeaderSite, RINEXfileName);
                return false;
            }
            found = RinexRead::findIn(stringFromFile, "END OF HEADER", NoPosition);
            if (found != NoPosition) {
                endOfOBSHeaderPresent = true;
                break;
            }
        }
    }

    if (m80obs || kinStaticSegmentPresent || kinRovingSegmentPresent) {
        if (m80obs)
            WhatHappened = "\n" + RINEXfileName + ": More than 80 characters detected !";
        if (kinStaticSegmentPresent || kinRovingSegmentPresent)
            WhatHappened = "\n" + RINEXfileName + ": This is kinematic RINEX obs file !";
        if (OBSstream.is_open())
            OBSstream.close();
        obsFileOpen = false;
        return false;
    }

    // Epoch line; event records (flags 2-5) and the special records that
    // follow them are passed over.
    if (!RinexRead::getLine(OBSstream, stringFromFile)) {
        verifyOBSstream(kObsEpochLineSite, RINEXfileName);
        return false;
    }
    while (isEventLine(stringFromFile)) {
        int records = toInt(columns(stringFromFile, 31, 32));
        if (records < 0)
            records = 0;
        for (int r = 0; r <= records; ++r) {
            if (!RinexRead::getLine(OBSstream, stringFromFile)) {
                verifyOBSstream(kObsEventSite, RINEXfileName);
                return false;
            }
        }
    }

    std::vector<std::string> listLines{stringFromFile};
    int satellites = toInt(columns(stringFromFile, 31, 32));
    if (satellites < 0)
        satellites = 0;
    if (satellites > MaxListedSats)
        satellites = MaxListedSats;
    if (satellites > kSatsPerLine) {
        const int more = (satellites - 1) / kSatsPerLine;
        for (int c = 0; c < more; ++c) {
            if (!RinexRead::getLine(OBSstream, stringFromFile)) {
                verifyOBSstream(kObsSatListSite, RINEXfileName);
                return false;
            }
            listLines.push_back(stringFromFile);
        }
    }

    // Receiver time: 1X,I2.2,4(1X,I2),F11.7 in columns 2-27.
    const std::string& epochLine = listLines.front();
    const int year = RinexRead::fullYear(toInt(columns(epochLine, 2, 3)));
    const int month = toInt(columns(epochLine, 5, 6));
    const int day = toInt(columns(epochLine, 8, 9));
    const int hour = toInt(columns(epochLine, 11, 12));
    const int minute = toInt(columns(epochLine, 14, 15));
    const double second = toReal(columns(epochLine, 17, 27));
    unsigned week = 0;
    unsigned short weekDay = 0;
    pCurrentReceiverTime->getWeekNumberWeekDay(
        RinexRead::clampTo<unsigned>(year), RinexRead::clampTo<unsigned short>(month),
        RinexRead::clampTo<unsigned short>(day), RinexRead::clampTo<unsigned short>(hour),
        RinexRead::clampTo<unsigned short>(minute), RinexRead::truncateTo<unsigned short>(second), week, weekDay);
    RXweekNum = week;
    rxTow = weekDay * 86400.0 + hour * 3600.0 + minute * 60.0 + second;

    for (int k = 0; k < MaxListedSats; ++k) {
        SatID[k] = 0;
        satSystem[k].clear();
    }
    for (int k = 0; k < satellites; ++k) {
        const std::string& line = listLines[static_cast<std::size_t>(k / kSatsPerLine)];
        const std::size_t col = 33 + 3 * static_cast<std::size_t>(k % kSatsPerLine);
        satSystem[k] = std::string(columns(line, col, col));
        if (satSystem[k].empty())
            satSystem[k] = " ";
        SatID[k] = RinexRead::clampTo<unsigned int>(toInt(columns(line, col + 1, col + 2)));
    }

    // With interpolation, a satellite's measurement history runs on from
    // epoch to epoch while it stays listed: it is kept aside while the
    // satellites are cleared and given back to those listed again (a
    // satellite missing from an epoch starts afresh).
    struct History {
        std::vector<double> times;
        std::vector<double> raw[5];
    };
    std::vector<History> kept(interpolate ? 32 : 0);
    for (unsigned s = 0; s < 32; ++s) {
        GPSSatellite& sat = pCurrentGPSSats[s];
        if (interpolate) {
            kept[s].times = std::move(sat.times);
            for (int j = 0; j < 5; ++j)
                kept[s].raw[j] = std::move(sat.Raw[j]);
        }
        sat.clearAllMeasurements();
    }
    rxTowIntp = 0.0;

    const int linesPerSat = numberOfObs > kObsPerLine ? 1 + (numberOfObs - 1) / kObsPerLine : 1;
    // Value (columns 1-14) and loss-of-lock indicator (column 15) of observation
    // type `location` in the joined lines of one satellite.
    auto observation = [&](const std::string& joined, unsigned int location, double& value, int* lli) {
        // A code inside the count field (positions 0-5) names no type.
        if (location == NoPosition || location < 6)
            return false;
        const std::size_t m = (location - 6) / 6;
        if (static_cast<int>(m) >= numberOfObs && numberOfObs > 0)
            return false;
        const std::size_t at = kMaxLineLength * (m / kObsPerLine) + kObsWidth * (m % kObsPerLine);
        if (at + 15 > joined.size())
            return false;
        value = toReal(std::string_view(joined).substr(at, 14));
        if (lli)
            *lli = toInt(std::string_view(joined).substr(at + 14, 1));
        return true;
    };

    std::string joined;
    for (int k = 0; k < satellites; ++k) {
        joined.clear();
        for (int l = 0; l < linesPerSat; ++l) {
            if (!RinexRead::getLine(OBSstream, stringFromFile)) {
                verifyOBSstream(l == 0 ? kObsFirstObsSite : kObsMoreObsSite, RINEXfileName);
                return false;
            }
            joined += RinexRead::padded(stringFromFile, kMaxLineLength);
        }
        stringFromFile = joined;
        const std::string& system = satSystem[k];
        if (system != "G" && system != " ")
            continue; // another constellation; its lines have been read
        const unsigned prn = SatID[k];
        if (prn < 1 || prn > 32)
            continue; // no GPS satellite of that number
        GPSSatellite& sat = pCurrentGPSSats[prn - 1];
        sat.mynumber = prn;
        sat.rxtow = rxTow;
        double value = 0.0;
        int lli = 0;
        if (observation(joined, C1Location, value, nullptr))
            sat.C1 = value;
        if (observation(joined, L1Location, value, &lli)) {
            sat.L1 = value;
            sat.LLI = static_cast<unsigned short>(lli < 0 ? 0 : lli);
        }
        if (observation(joined, S1Location, value, nullptr))
            sat.S1 = value;
        if (!interpolate) {
            sat.parsed = true;
        } else {
            // The file has no lock time: it counts the epochs since the last
            // loss of lock (bit 0 of the indicator), so that the history sees
            // a loss where the file reports one.
            sat.times = std::move(kept[prn - 1].times);
            for (int j = 0; j < 5; ++j)
                sat.Raw[j] = std::move(kept[prn - 1].raw[j]);
            const unsigned short fileLLI = sat.LLI;
            sat.LTI = (fileLLI & 1u) ? 0u : sat.LTI + 1u;
            sat.pushback(interval);
            sat.LLI = fileLLI;
            sat.parsed = false;
            const double when = sat.interpolate(interval);
            if (rxTowIntp == 0.0)
                rxTowIntp = when;
        }
    }
    return true;
}

} // namespace VANDREL
