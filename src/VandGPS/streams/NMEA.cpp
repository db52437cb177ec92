#include "streams/NMEA.h"

#include "core/ByteReader.h"

#include <charconv>
#include <vector>

namespace VANDREL {

namespace {

constexpr double FeetPerMetre = 3.280839895;

// The body of a sentence (from "$" up to the "*") split at its commas;
// field 0 is the tag. The last field is the one that ends at the "*".
std::vector<std::string> splitFields(const std::string& sentence)
{
    std::string body = sentence.substr(0, sentence.find('*'));
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = body.find(',', start);
        if (comma == std::string::npos) {
            fields.push_back(body.substr(start));
            break;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

std::string fieldAt(const std::vector<std::string>& f, std::size_t i)
{
    return i < f.size() ? f[i] : std::string();
}

// A field of GGA or PST; the field that ends at the "*" is not read.
std::string innerField(const std::vector<std::string>& f, std::size_t i)
{
    return i + 1 < f.size() ? f[i] : std::string();
}

const char* numberStart(const std::string& s)
{
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' && p[1] != '-')
        ++p;
    return p;
}

// A C decimal number read from the start of the field; 0 when there is none.
double realOf(const std::string& s)
{
    const char* p = numberStart(s);
    double v = 0.0;
    auto res = std::from_chars(p, s.c_str() + s.size(), v);
    return res.ec == std::errc() ? v : 0.0;
}

// An integer read from the start of the field; `old` when there is none.
int intOf(const std::string& s, int old)
{
    const char* p = numberStart(s);
    int v = 0;
    auto res = std::from_chars(p, s.c_str() + s.size(), v);
    return res.ec == std::errc() ? v : old;
}

// ddmm.mmmm (latitude, 2 degree digits) or dddmm.mmmm (longitude, 3).
double angleOf(const std::string& s, std::size_t degreeDigits)
{
    double deg = realOf(s.substr(0, std::min(degreeDigits, s.size())));
    double min = s.size() > degreeDigits ? realOf(s.substr(degreeDigits)) : 0.0;
    return deg + min / 60.0;
}

// Latitude and longitude, degrees, from the four fields from `first` on:
// ddmm.mmmm, N or S, dddmm.mmmm, E or W.
void latLonOf(const std::vector<std::string>& f, std::size_t first, double& B, double& L)
{
    B = angleOf(innerField(f, first), 2);
    if (innerField(f, first + 1) == "S")
        B = -B;
    L = angleOf(innerField(f, first + 2), 3);
    if (innerField(f, first + 3) == "W")
        L = -L;
}

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

NMEA::NMEA() = default;
NMEA::~NMEA() = default;

unsigned char NMEA::catchMesages(char* dataIn, int dlen, int /*parseOrProcess*/)
{
    takeChunk(dataIn, dlen); // an empty buffer still gives the text
    unsigned char result = 0;

    ByteReader reader(dynabuff.data(), dynabuff.size());
    const std::string text = reader.text(0, reader.size());
    std::size_t consumed = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t dollar = text.find('$', pos);
        if (dollar == std::string::npos)
            break;
        consumed = dollar;
        std::size_t star = text.find('*', dollar + 1);
        // A "$" before the "*" means the earlier sentence was cut off: it is
        // passed over so that it cannot swallow the complete one behind it.
        std::size_t next = text.find('$', dollar + 1);
        if (next != std::string::npos && (star == std::string::npos || next < star)) {
            pos = next;
            continue;
        }
        if (star == std::string::npos || text.size() - star - 1 < 2)
            break;
        unsigned char sum = 0;
        for (std::size_t i = dollar + 1; i < star; ++i)
            sum ^= static_cast<unsigned char>(text[i]);
        int hi = hexDigit(static_cast<unsigned char>(text[star + 1]));
        int lo = hexDigit(static_cast<unsigned char>(text[star + 2]));
        if (hi >= 0 && lo >= 0 && sum == static_cast<unsigned char>(hi * 16 + lo)) {
            const std::string sentence = text.substr(dollar, star - dollar + 1);
            const std::string tag = sentence.substr(0, 6);
            if (tag == "$GPGGA") {
                parseGPGGA(sentence);
            } else if (tag == "$GPGST") {
                sysacc = 0;
                parseGxGST(sentence);
            } else if (tag == "$GLGST") {
                sysacc = 1;
                parseGxGST(sentence);
            } else if (tag == "$GNGST") {
                sysacc = 2;
                parseGxGST(sentence);
            } else if (tag == "$PSIC,") {
                parsePSIC(sentence);
            }
            result = 2;
        }
        // Through the first character after the "*"; the rest of the
        // checksum and the line end are passed over by the next search.
        pos = star + 2;
        consumed = pos;
    }
    dynabuff.consume(consumed);
    dynabuff.keepTail();

    renderText("nmea");
    return result;
}

void NMEA::parseGPGGA(std::string sentence)
{
    const std::vector<std::string> f = splitFields(sentence);
    latLonOf(f, 2, B, L);
    qind = intOf(innerField(f, 6), qind);
    satn = intOf(innerField(f, 7), satn);
    Elevation = realOf(innerField(f, 9));
    if (innerField(f, 10) != "M")
        Elevation /= FeetPerMetre;
    N = realOf(innerField(f, 11));
    if (innerField(f, 12) != "M")
        N /= FeetPerMetre;
    H = Elevation + N;
}

void NMEA::parseGxGST(std::string sentence)
{
    const std::vector<std::string> f = splitFields(sentence);
    // The accuracies are kept in single precision, as the NovAtel ones come.
    laterr = static_cast<float>(realOf(fieldAt(f, 6)));
    lonerr = static_cast<float>(realOf(fieldAt(f, 7)));
    hterr = static_cast<float>(realOf(f.back()));
}

void NMEA::parsePSIC(std::string sentence)
{
    const std::vector<std::string> f = splitFields(sentence);
    if (fieldAt(f, 1) == "PST")
        parsePST(sentence);
}

void NMEA::parsePST(std::string sentence)
{
    const std::vector<std::string> f = splitFields(sentence);
    latLonOf(f, 4, B, L);
    const std::string q = innerField(f, 8);
    if (!q.empty() && q[0] >= '0' && q[0] <= '9')
        qind = q[0] - '0';
    satn = intOf(innerField(f, 9), satn);
    laterr = static_cast<float>(realOf(innerField(f, 14)));
    lonerr = static_cast<float>(realOf(innerField(f, 15)));
    hterr = static_cast<float>(realOf(innerField(f, 16)));
    H = realOf(innerField(f, 17));
}

} // namespace VANDREL
