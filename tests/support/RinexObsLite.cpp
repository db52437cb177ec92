/*
 * Reads RINEX 2 observation files into epochs keyed by PRN, and turns calendar dates into GPS week
 * and seconds. Reading is strictly sequential: the header's type count fixes how many lines a
 * satellite takes, and the epoch line's satellite list gives the order of those blocks. The type
 * list is handed over last, so a file that breaks off inside an epoch returns empty types along
 * with the epochs completed before it.
 */
#include "RinexObsLite.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

namespace vandtest {

namespace {

// RINEX numbers are written with a D exponent and in fixed columns.
double field(const std::string& line, std::size_t start, std::size_t width)
{
    if (start >= line.size())
        return 0.0;
    std::string s = line.substr(start, width);
    for (char& c : s)
        if (c == 'D' || c == 'd')
            c = 'E';
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v;
    return in.fail() ? 0.0 : v;
}

int ifield(const std::string& line, std::size_t start, std::size_t width)
{
    return static_cast<int>(std::lround(field(line, start, width)));
}

bool isHeaderEnd(const std::string& line)
{
    return line.size() >= 73 && line.compare(60, 13, "END OF HEADER") == 0;
}

// Years are counted from March so that the leap day comes last, and grouped in 400-year eras of
// 146097 days. For 1980-01-06, y becomes 1979, era 4, yoe 379, doy 311 and doe 138737, which gives
// day 3657.
long daysFromCivil(int y, int m, int d)
{
    // Days since 1970-01-01 of a proleptic Gregorian date.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int fullYear(int y)
{
    if (y >= 100)
        return y;
    return y < 80 ? 2000 + y : 1900 + y;
}

} // namespace

void gpsWeekSow(int year, int month, int day, int hour, int minute, double second, int& week, double& sow)
{
    // No leap seconds are applied and the week is not reduced modulo 1024. 2000-01-01 is 7300 days
    // after the start: week 1042, remainder 6, so midnight is second 518400.
    const long days = daysFromCivil(fullYear(year), month, day) - daysFromCivil(1980, 1, 6);
    week = static_cast<int>(days / 7);
    sow = static_cast<double>(days % 7) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

ObsFile readRinexObs(const std::string& path)
{
    ObsFile f;
    std::ifstream in(path);
    if (!in)
        return f;
    std::string line;
    int ntypes = 0;
    std::vector<std::string> types;
    while (std::getline(in, line)) {
        const std::string label = line.size() > 60 ? line.substr(60) : std::string();
        if (label.rfind("# / TYPES OF OBSERV", 0) == 0) {
            // The count is taken once, because continuation lines leave it blank. Each line holds
            // up to nine types.
            if (ntypes == 0)
                ntypes = ifield(line, 0, 6);
            for (int k = 0; k < 9 && static_cast<int>(types.size()) < ntypes; ++k) {
                std::string t = line.substr(6 + 6 * static_cast<std::size_t>(k), 6);
                t.erase(0, t.find_first_not_of(' '));
                types.push_back(t);
            }
        } else if (label.rfind("APPROX POSITION XYZ", 0) == 0) {
            for (int k = 0; k < 3; ++k)
                f.approx[k] = field(line, 14 * static_cast<std::size_t>(k), 14);
        } else if (isHeaderEnd(line)) {
            break;
        }
    }
    if (ntypes == 0)
        return f;
    // Rounds up at five values a line: 5 types need one line, 6 need two.
    const int linesPerSat = (ntypes + 4) / 5;
    while (std::getline(in, line)) {
        if (line.size() < 32)
            continue;
        const int flag = ifield(line, 26, 3);
        const int nsat = ifield(line, 29, 3);
        if (flag > 1) {
            // Event records: nsat header lines follow, no observations.
            for (int k = 0; k < nsat && std::getline(in, line); ++k) {
            }
            continue;
        }
        ObsEpoch ep;
        ep.flag = flag;
        gpsWeekSow(ifield(line, 0, 3), ifield(line, 3, 3), ifield(line, 6, 3), ifield(line, 9, 3),
                   ifield(line, 12, 3), field(line, 15, 11), ep.week, ep.sow);
        std::vector<std::pair<char, int>> list;
        std::string satLine = line;
        for (int k = 0; k < nsat; ++k) {
            // A line lists twelve satellites. The thirteenth (k = 12) needs the next line, and its
            // column starts again at 32.
            if (k > 0 && k % 12 == 0 && !std::getline(in, satLine))
                return f;
            const std::size_t pos = 32 + 3 * static_cast<std::size_t>(k % 12);
            const char sys = pos < satLine.size() ? satLine[pos] : ' ';
            // A blank system letter means GPS in RINEX 2.
            list.emplace_back(sys == ' ' ? 'G' : sys, ifield(satLine, pos + 1, 2));
        }
        for (const auto& [sys, prn] : list) {
            std::vector<double> values(static_cast<std::size_t>(ntypes), 0.0);
            std::vector<int> lli(static_cast<std::size_t>(ntypes), 0);
            // The lines are consumed for satellites of other systems too, although only GPS is
            // stored; skipping them would put the reader out of step.
            for (int l = 0; l < linesPerSat; ++l) {
                std::string obsLine;
                // A file that ends here loses the epoch in progress, since it is added only after
                // its last satellite.
                if (!std::getline(in, obsLine))
                    return f;
                for (int k = 0; k < 5 && l * 5 + k < ntypes; ++k) {
                    const std::size_t at = 16 * static_cast<std::size_t>(k);
                    values[static_cast<std::size_t>(l * 5 + k)] = field(obsLine, at, 14);
                    // The loss-of-lock digit sits right after the 14 columns of the value. A blank
                    // or a line cut short leaves 0.
                    if (at + 14 < obsLine.size() && obsLine[at + 14] >= '0' && obsLine[at + 14] <= '9')
                        lli[static_cast<std::size_t>(l * 5 + k)] = obsLine[at + 14] - '0';
                }
            }
            if (sys == 'G') {
                ep.sats[prn] = values;
                ep.lli[prn] = lli;
            }
        }
        f.epochs.push_back(ep);
    }
    f.types = types;
    return f;
}

} // namespace vandtest
