/*
 * Builds report texts with fixed column layouts from epochs, PRN lists and matrices. Most numbers
 * go through appendInt and appendFixed, while prnLists writes to a stream from textStream.
 * satelliteTable also changes the epochs it is given, and the values it leaves in them are of the
 * kind the signal screen in refineEpochs compares with S1. Nothing is kept here between calls.
 */
#include "rtk/PairReports.h"

#include <iomanip>
#include <locale>

namespace VANDREL::pairreports {

std::ostringstream textStream()
{
    std::ostringstream s;
    // A new stream takes the global locale, which could bring a decimal comma or digit grouping
    // into the numbers.
    s.imbue(std::locale::classic());
    return s;
}

std::string timeFields(Epoch& re)
{
    long week = static_cast<long>(re.RXweekNum);
    for (int i = 0; i < 32; ++i)
        if (re.pCurrentGPSSats[i].parsed) {
            week = static_cast<long>(re.pCurrentGPSSats[i].Clock.Getwn());
            break;
        }
    TimeConverter tc;
    tc.ProcessDate(0, week, re.rxTow);
    // 2007 gives 7, written as 07, and 1999 gives 99.
    const long year = tc.GetYear() >= 2000 ? tc.GetYear() - 2000 : tc.GetYear() - 1900;
    // The year zero-filled to 2 digits, the rest blank-filled.
    std::string s = year >= 0 && year < 10 ? " 0" : " ";
    appendInt(s, year, 0);
    for (const long field : {static_cast<long>(tc.GetMonth()), static_cast<long>(tc.GetDay()),
                             static_cast<long>(tc.GetHour()), static_cast<long>(tc.GetMin())}) {
        s += ' ';
        appendInt(s, field, 2);
    }
    s += ' ';
    // Seconds of 12.5 become 12.5000000 and fill the ten columns exactly; 5.25 gets one leading
    // blank.
    appendFixed(s, tc.GetSec(), 10, 7);
    return s;
}

std::string satelliteTable(Epoch& be, Epoch& re)
{
    std::string s;
    for (int i = 0; i < 32; ++i) {
        GPSSatellite& b = be.pCurrentGPSSats[i];
        GPSSatellite& r = re.pCurrentGPSSats[i];
        if (!b.parsed || !r.parsed)
            continue;
        // The expected value must be set before the subtractions below. With 0 the column shows S1
        // itself, and each receiver is judged by its own stream kind.
        if (be.rawtype == 2)
            b.detectMP(1.0f);
        else
            b.NormalSNR = 0.0f;
        if (re.rawtype == 2)
            r.detectMP(1.0f);
        else
            r.NormalSNR = 0.0f;
        s += "\n+";
        appendInt(s, i + 1, 2);
        s += ' ';
        appendFixed(s, r.azimuth, 6, 2);
        s += ' ';
        appendFixed(s, r.elevation, 6, 3);
        s += ' ';
        appendFixed(s, b.S1 - b.NormalSNR, 4, 1);
        s += ':';
        appendFixed(s, r.S1 - r.NormalSNR, 0, 1);
    }
    return s;
}

std::string prnLists(const std::vector<unsigned int>& prns, const std::vector<unsigned int>& prnss, bool initialized,
                     int epochs)
{
    std::ostringstream s = textStream();
    s << "prns : ";
    for (unsigned p : prns)
        s << p << " ";
    s << "\nprnss: ";
    for (unsigned p : prnss)
        s << p << " ";
    s << "\ninit : " << initialized << " epochs: " << epochs;
    return s.str();
}

std::string fixedRows(const Matrix<double>& m, int width, int prec)
{
    std::string text;
    for (std::size_t r = 0; r < m.rows(); ++r) {
        // The line feed goes before each row but the first, so the text does not end with one, and
        // a matrix without rows gives no text.
        if (r > 0)
            text.push_back('\n');
        for (std::size_t c = 0; c < m.cols(); ++c) {
            text.push_back(' ');
            appendFixed(text, m(r, c), width, prec);
        }
    }
    return text;
}

} // namespace VANDREL::pairreports
