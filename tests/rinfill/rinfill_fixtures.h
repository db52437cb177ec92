// Small RINEX 2 observation fixtures for the rinfill tests, built line by line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace rinfilltest {

// An 80-column header line: the text left in columns 1-60, the label in 61-80.
inline std::string headerLine(const std::string& text, const std::string& label)
{
    std::string s = text;
    // resize both pads and cuts, so the label starts in column 61 whatever the length of the text.
    s.resize(60, ' ');
    std::string l = label;
    l.resize(20, ' ');
    return s + l + "\n";
}

struct HeaderFields {
    std::vector<std::string> types = {"L1", "C1", "L2", "P2"};
    int interval = 30;           // 0: no INTERVAL record
    int firstYear = 2005;
    bool withMarkerNumber = false;
};

inline std::string observationHeader(const HeaderFields& h = {})
{
    std::string s;
    s += headerLine("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE");
    s += headerLine("fixture             tests               20261221 120000UTC", "PGM / RUN BY / DATE");
    s += headerLine("a header built by the test", "COMMENT");
    s += headerLine("TEST", "MARKER NAME");
    if (h.withMarkerNumber)
        s += headerLine("12345M001", "MARKER NUMBER");
    s += headerLine("observer            agency", "OBSERVER / AGENCY");
    s += headerLine("1234                RECEIVER            1.0", "REC # / TYPE / VERS");
    s += headerLine("5678                ANTENNA", "ANT # / TYPE");
    s += headerLine(" -3976219.5082  3382372.5671  3652512.9849", "APPROX POSITION XYZ");
    s += headerLine("        0.0000        0.0000        0.0000", "ANTENNA: DELTA H/E/N");
    s += headerLine("     1     1", "WAVELENGTH FACT L1/2");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6zu", h.types.size());
    // The count takes 6 columns and each two-letter type 6 more, so nine types fill columns 1-60;
    // headerLine would cut off a tenth.
    std::string t = buf;
    for (const std::string& ty : h.types)
        t += "    " + ty;
    s += headerLine(t, "# / TYPES OF OBSERV");
    if (h.interval > 0) {
        std::snprintf(buf, sizeof buf, "%6d", h.interval);
        s += headerLine(buf, "INTERVAL");
    }
    std::snprintf(buf, sizeof buf, "%6d", h.firstYear);
    s += headerLine(std::string(buf) + "     4     2     0     0    0.0000000     GPS", "TIME OF FIRST OBS");
    s += headerLine("", "END OF HEADER");
    return s;
}

// An epoch line: time, flag, satellites given as "G05" texts, optional clock text (12 columns).
inline std::string epochLine(int yy, int month, int day, int hour, int minute, double second, int flag,
                             const std::vector<std::string>& sats, const std::string& clock = "")
{
    char buf[64];
    // Date and minutes take 15 columns, the seconds 11, flag and count 3 each, so the satellites
    // start in column 33, where parseRinex looks for them.
    std::snprintf(buf, sizeof buf, " %02d %2d %2d %2d %2d%11.7f  %d%3zu", yy, month, day, hour, minute, second, flag,
                  sats.size());
    std::string s = buf;
    for (const std::string& sat : sats)
        s += sat;
    if (!clock.empty()) {
        // Twelve satellites of three characters end in column 68; shorter lists are padded so that
        // the clock starts in column 69.
        s.resize(68, ' ');
        s += clock;
    }
    return s + "\n";
}

// One observation field: F14.3 value, loss-of-lock and signal-strength characters.
inline std::string obsField(double value, char lli = ' ', char ssi = ' ')
{
    // A field has 16 columns, so five of them make an 80-column line. The value has room for ten
    // characters before the point, a sign included.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%14.3f%c%c", value, lli, ssi);
    return buf;
}

// A temporary file holding text, open for reading.
class TempInput {
public:
    // When no temporary file can be made, get() returns null, so a caller has to check it before
    // reading.
    explicit TempInput(const std::string& text)
    {
        file_ = std::tmpfile();
        if (file_) {
            std::fwrite(text.data(), 1, text.size(), file_);
            // C requires a repositioning between writing and reading on one stream; this one also
            // puts the reader at the first byte.
            std::rewind(file_);
        }
    }
    ~TempInput()
    {
        // Closing a tmpfile stream also deletes the file.
        if (file_)
            std::fclose(file_);
    }
    // The object owns the stream, and a copy would close it a second time.
    TempInput(const TempInput&) = delete;
    TempInput& operator=(const TempInput&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_ = nullptr;
};

} // namespace rinfilltest
