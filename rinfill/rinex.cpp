#include "rinex.h"

#include "console.h"
#include "fixedpoint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace rinfill {

// ---------------------------------------------------------------------------
// Line reader

bool LineReader::fill()
{
    // The whole buffer is overwritten, so this may run only when begin_ has reached end_, and a
    // line view into buffer_ given out earlier dies here. Reading nothing means the end or an
    // error; only the error is recorded, because next must still decide whether an unfinished last
    // line is pending.
    const std::size_t n = std::fread(buffer_, 1, sizeof buffer_, file_);
    if (n == 0) {
        if (std::ferror(file_))
            status_ = Status::ReadError;
        return false;
    }
    begin_ = 0;
    end_ = n;
    return true;
}

bool LineReader::next(std::string_view& line)
{
    if (status_ != Status::Ok)
        return false;
    line_.clear();
    bool any = false;
    bool inBuffer = false; // the whole line lies in buffer_ (no copy made)
    std::size_t lineStart = 0, lineLength = 0;
    for (;;) {
        if (begin_ == end_) {
            if (!fill()) {
                if (status_ == Status::ReadError)
                    return false;
                if (!any) {
                    status_ = Status::End;
                    return false;
                }
                lineEnded_ = false;
                break; // last line without a line end
            }
        }
        const char* start = buffer_ + begin_;
        const std::size_t avail = end_ - begin_;
        const void* nl = std::memchr(start, '\n', avail);
        const std::size_t n = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail;
        any = true;
        // One character more than the limit is allowed for a trailing CR.
        if (line_.size() + n > static_cast<std::size_t>(MaxLineLength) + 1) {
            status_ = Status::TooLong;
            ++lineNumber_;
            return false;
        }
        if (nl && line_.empty()) {
            inBuffer = true;
            lineStart = begin_;
            lineLength = n;
        } else {
            line_.append(start, n);
        }
        begin_ += n;
        position_ += static_cast<long long>(n);
        if (nl) {
            ++begin_;
            ++position_;
            lineEnded_ = true;
            break;
        }
    }
    ++lineNumber_;
    std::string_view v = inBuffer ? std::string_view(buffer_ + lineStart, lineLength) : std::string_view(line_);
    // Line ends written on Windows, once or (by a second conversion) more.
    while (!v.empty() && v.back() == '\r')
        v.remove_suffix(1);
    // A UTF-8 byte-order mark, which some editors put at the start of a
    // file (some more than once), is no part of the first record.
    while (lineNumber_ == 1 && v.starts_with(Utf8ByteOrderMark))
        v.remove_prefix(Utf8ByteOrderMark.size());
    if (v.size() > static_cast<std::size_t>(MaxLineLength)) {
        status_ = Status::TooLong;
        return false;
    }
    line = v;
    return true;
}

bool LineReader::rewind()
{
    std::clearerr(file_);
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
        status_ = Status::ReadError;
        return false;
    }
    begin_ = end_ = 0;
    position_ = 0;
    lineNumber_ = 0;
    lineEnded_ = true;
    line_.clear();
    status_ = Status::Ok;
    return true;
}

// Prints only for the two states that nobody else has reported. After an error in the content the
// status is still Ok or End and nothing comes out, so a caller may use this after every failed
// read without printing a second message.
void LineReader::reportFailure(const char* fileName) const
{
    if (status_ == Status::TooLong)
        say(stderr, "*** ERROR: Line %ld of %s is longer than %d characters.\n", lineNumber_, fileName,
            MaxLineLength);
    else if (status_ == Status::ReadError)
        say(stderr, "*** ERROR: Unable to read file: %s\n", fileName);
}

// ---------------------------------------------------------------------------
// Numbers and columns

std::string_view columns(std::string_view line, std::size_t first, std::size_t count)
{
    // first counts from 1, as RINEX column ranges do
    if (first == 0 || first > line.size())
        return {};
    // substr clips the count at the end of the line, so a short line gives a shorter view: columns
    // 4 to 9 of "ABCDE" are "DE". Callers must expect fewer characters than they asked for, or
    // none.
    return line.substr(first - 1, count);
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// An empty view is blank too, so a field that lies beyond the end of a short line counts as blank.
bool allBlank(std::string_view s)
{
    for (char c : s)
        if (!isBlank(c))
            return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A numeric field is blank or starts (after blanks) like a number, as the C
// conversions would read it; anything else is refused as garbage.
bool looksNumeric(std::string_view s)
{
    s = trimBlanks(s);
    if (s.empty())
        return true;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-')
        i = 1;
    if (i < s.size() && s[i] == '.')
        ++i;
    // Only the start is tested: "12abc" passes and is later read as 12, while a lone sign or point
    // is refused. Epoch fields go through the scan functions instead.
    return i < s.size() && isDigit(s[i]);
}

// Strict decimal: optional sign, digits with an optional decimal point.
bool parseStrictDecimal(std::string_view s, double& value)
{
    // A blank field fails here as well, since only FieldScan::Number is accepted.
    return scanDecimal(s, value) == FieldScan::Number;
}

} // namespace

// Has no failure result: blank or non-numeric text gives 0, and reading stops at the first
// character that is not a digit. Callers that must tell a real 0 from garbage check the field
// first with numericFields or isIntegerText.
long readIntC(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (isBlank(text[i]) || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long v = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // The largest value that can result is 1000000009, reached from exactly 100000000 and one
        // more digit 9, which still fits a 32-bit long. Digits after the stop are ignored.
        if (v > 100000000L) // far beyond any RINEX field; stop before overflow
            break;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

double readDecimalC(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    text.remove_prefix(i);
    // std::from_chars takes a leading minus but no plus, so the plus has to go first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || !(isDigit(text.front()) || text.front() == '.' || text.front() == '-'))
        return 0.0;
    double v = 0.0;
    // The fixed format keeps an exponent from being read, so "1.5E3" gives 1.5. Characters after
    // the number are ignored, and a failed conversion gives 0.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    return r.ec == std::errc() ? v : 0.0;
}

bool isIntegerText(std::string_view text)
{
    text = trimBlanks(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // Nine digits is also what readIntC reads without cutting: after eight of them its value is at
    // most 99999999, below the point where it stops.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

bool isDecimalText(std::string_view text)
{
    text = trimBlanks(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    bool digits = false, point = false;
    for (char c : text) {
        if (isDigit(c))
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // At least one digit is needed: "5." and ".5" pass, while ".", a lone sign and a blank field
    // do not. An exponent is refused in the loop.
    return digits;
}

// ---------------------------------------------------------------------------
// Clearing

void RINEXHeader::clear()
{
    *this = RINEXHeader();
}

// Zero cannot stand for absent in these arrays, because type code 0 is L1 and a count of 0 is a
// real count. Each element therefore gets its own mark, which writeHeader later tests to decide
// what to print.
RINEXHeader::RINEXHeader()
{
    for (auto& code : obsTypeCodes)
        code = NoType;
    for (auto& rec : prnRecords)
        for (auto& c : rec.counts)
            c = AbsentCount;
}

void RINEXEpoch::clear()
{
    time = gpsFromFields(9999, 1, 1, 0, 0, 0.0);
    flag = AbsentInt;
    numSatellites = AbsentInt;
    // Every slot is reset, not just those in use, because readEpoch stores only the observations
    // it finds and skips blank ones. Without this, values of the previous epoch would show through
    // in the gaps.
    for (auto& sat : satellites)
        sat = SatelliteObs{};
    clockOffset = AbsentClock;
}

// ---------------------------------------------------------------------------
// Writing helpers

namespace {

// Text wider than the field is written whole and pushes the following columns to the right, so
// callers must pass text that fits wherever the columns matter.
void appendRight(std::string& out, std::string_view text, std::size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out.append(text);
}

void appendLeft(std::string& out, std::string_view text, std::size_t width)
{
    out.append(text);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

void appendInt(std::string& out, long value, std::size_t width)
{
    char buf[32];
    // The cap keeps the padding within the 32 characters of buf whatever width is asked for.
    const char* end = putInt(buf, value, static_cast<int>(std::min<std::size_t>(width, 24)));
    out.append(buf, static_cast<std::size_t>(end - buf));
}

// A value too long for the width is still written in full, unlike the putFixed calls in
// writeEpoch, which make the whole write fail.
void appendFixedAnyWidth(std::string& out, double value, int decimals, std::size_t width)
{
    char buf[FixedTextCapacity];
    const std::size_t n = fixedText(value, decimals, buf);
    appendRight(out, std::string_view(buf, n), width);
}

char indicator(std::int16_t v)
{
    // Absent values and values outside 0 to 9 become a blank, so the indicator takes exactly one
    // column in every case.
    return v == AbsentInt || v < 0 || v > 9 ? ' ' : static_cast<char>('0' + v);
}

// The index in this table is the code kept in obsTypeCodes: readHeader stores it and writeHeader
// turns it back into the name, so C1 travels as 2.
constexpr const char* TypeNames[MaxObsTypes] = {"L1", "L2", "C1", "P1", "P2", "D1", "D2", "T1", "T2"};

} // namespace

// ---------------------------------------------------------------------------
// Header

namespace {

// The values index Labels and the found array in readHeader, so a new label needs its entry at the
// same place in Labels. It also needs one in SearchOrder, or no line will ever match it.
// LabelCount has to stay last, as it sizes all three.
enum Label {
    RinexVersion, PgmRunBy, Comment, MarkerName, MarkerNumber, ObserverAgency, ReceiverType, AntennaType,
    ApproxPosition, AntennaDelta, WavelengthFact, TypesOfObserv, Interval, TimeOfFirstObs, TimeOfLastObs,
    NumberOfSatellites, PrnNumberOfObs, EndOfHeader, LabelCount
};

struct LabelInfo {
    const char* text;
    // readHeader refuses a header in which a required record was not met.
    bool required;
};

// The record labels in table order (the order of the missing-record check).
constexpr LabelInfo Labels[LabelCount] = {
    {"RINEX VERSION / TYPE", true}, {"PGM / RUN BY / DATE", true}, {"COMMENT", false},
    {"MARKER NAME", true},          {"MARKER NUMBER", false},      {"OBSERVER / AGENCY", true},
    {"REC # / TYPE / VERS", true},  {"ANT # / TYPE", true},        {"APPROX POSITION XYZ", true},
    {"ANTENNA: DELTA H/E/N", true}, {"WAVELENGTH FACT L1/2", true}, {"# / TYPES OF OBSERV", true},
    {"INTERVAL", false},            {"TIME OF FIRST OBS", true},   {"TIME OF LAST OBS", false},
    {"# OF SATELLITES", false},     {"PRN / # OF OBS", false},     {"END OF HEADER", true},
};

// The order in which a line is tested: COMMENT second, so that a comment
// naming another record stays a comment.
constexpr Label SearchOrder[LabelCount] = {
    RinexVersion, Comment, PgmRunBy, MarkerName, MarkerNumber, ObserverAgency, ReceiverType, AntennaType,
    ApproxPosition, AntennaDelta, WavelengthFact, TypesOfObserv, Interval, TimeOfFirstObs, TimeOfLastObs,
    NumberOfSatellites, PrnNumberOfObs, EndOfHeader,
};

// The text fields of the header, by record: the columns they are read from
// and written back to. Right-aligned in their columns when written, except
// where marked.
struct TextField {
    Label label;
    // The pointer to member lets one table drive both reading and writing, so the two cannot
    // disagree about the columns.
    std::string RINEXHeader::*member;
    std::size_t first, count;
    bool leftAligned = false;
};

// The rows of one record must stand in ascending column order, because writeTextRecord can only
// pad forward. Positions and antenna offsets are kept as text too, which carries them to the
// output without any rounding.
const TextField TextFields[] = {
    {RinexVersion, &RINEXHeader::formatVersion, 1, 9},
    {RinexVersion, &RINEXHeader::fileType, 21, 20},
    {RinexVersion, &RINEXHeader::satelliteSystem, 41, 20},
    {PgmRunBy, &RINEXHeader::program, 1, 20},
    {PgmRunBy, &RINEXHeader::runBy, 21, 20},
    {PgmRunBy, &RINEXHeader::date, 41, 20},
    {MarkerName, &RINEXHeader::markerName, 1, 60, true},
    {MarkerNumber, &RINEXHeader::markerNumber, 1, 20},
    {ObserverAgency, &RINEXHeader::observer, 1, 20},
    {ObserverAgency, &RINEXHeader::agency, 21, 40},
    {ReceiverType, &RINEXHeader::receiverNumber, 1, 20},
    {ReceiverType, &RINEXHeader::receiverType, 21, 20},
    {ReceiverType, &RINEXHeader::receiverVersion, 41, 20},
    {AntennaType, &RINEXHeader::antennaNumber, 1, 20},
    {AntennaType, &RINEXHeader::antennaType, 21, 20},
    {ApproxPosition, &RINEXHeader::approxX, 1, 14},
    {ApproxPosition, &RINEXHeader::approxY, 15, 14},
    {ApproxPosition, &RINEXHeader::approxZ, 29, 14},
    {AntennaDelta, &RINEXHeader::deltaH, 1, 14},
    {AntennaDelta, &RINEXHeader::deltaE, 15, 14},
    {AntennaDelta, &RINEXHeader::deltaN, 29, 14},
};

// Texts hold every character of their columns, blanks included; fewer when
// the line ends inside them.
void readTextFields(std::string_view line, Label label, RINEXHeader& h)
{
    // A label without rows, such as INTERVAL, changes nothing. When a text record occurs twice,
    // the later one replaces the texts of the first.
    for (const TextField& f : TextFields)
        if (f.label == label)
            h.*f.member = columns(line, f.first, f.count);
}

// A record of text fields: each field in its columns (blanks before it up to
// its first column), blanks up to column 60, then the label in 61-80.
void writeTextRecord(std::string& out, const RINEXHeader& h, Label label)
{
    // out already holds earlier records, so columns are measured from where this one begins.
    const std::size_t start = out.size();
    for (const TextField& f : TextFields) {
        if (f.label != label)
            continue;
        const std::size_t used = out.size() - start;
        // In the RINEX VERSION / TYPE record the version fills columns 1-9, so used is 9 and the
        // file type, which starts at column 21, gets 11 blanks before it.
        if (used + 1 < f.first)
            out.append(f.first - 1 - used, ' ');
        if (f.leftAligned)
            appendLeft(out, h.*f.member, f.count);
        else
            appendRight(out, h.*f.member, f.count);
    }
    const std::size_t used = out.size() - start;
    if (used < 60)
        out.append(60 - used, ' ');
    appendLeft(out, Labels[label].text, 20);
    out.push_back('\n');
}

void reportBadNumber(std::string_view line)
{
    say(stderr, "*** ERROR: Invalid number in header record:\n%s\n", consoleQuote(line).c_str());
}

// Each pair is a first column, counted from 1, and a width. Blank fields pass and will be read as
// 0; the first field that fails reports the whole line.
bool numericFields(std::string_view line, std::initializer_list<std::pair<std::size_t, std::size_t>> fields)
{
    for (const auto& f : fields)
        if (!looksNumeric(columns(line, f.first, f.second))) {
            reportBadNumber(line);
            return false;
        }
    return true;
}

bool readTimeRecord(std::string_view line, TimeFields& t)
{
    // All fields are checked before the first one is stored, so a refused record leaves t as it
    // was.
    if (!numericFields(line, {{1, 6}, {7, 6}, {13, 6}, {19, 6}, {25, 6}, {31, 12}}))
        return false;
    t.year = static_cast<std::int32_t>(readIntC(columns(line, 1, 6)));
    t.month = static_cast<std::int32_t>(readIntC(columns(line, 7, 6)));
    t.day = static_cast<std::int32_t>(readIntC(columns(line, 13, 6)));
    t.hour = static_cast<std::int32_t>(readIntC(columns(line, 19, 6)));
    t.minute = static_cast<std::int32_t>(readIntC(columns(line, 25, 6)));
    t.second = readDecimalC(columns(line, 31, 12));
    return true;
}

// Limits the value instead of letting it wrap: 70000 becomes 32767, not 4464.
std::int16_t to16(long v) { return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

} // namespace

bool readHeader(LineReader& in, RINEXHeader& h)
{
    h.clear();
    bool found[LabelCount] = {};
    int prnRecordsSeen = 0;
    std::string_view line;
    while (in.next(line)) {
        int label = -1;
        for (Label l : SearchOrder)
            if (line.find(Labels[l].text) != std::string_view::npos) {
                label = l;
                break;
            }
        if (label < 0) {
            say(stderr, "Invalid header record: \n%s\n", consoleQuote(line).c_str());
            return false;
        }
        found[label] = true;
        // The version begins the written file, where a byte-order mark in
        // front of it would be taken for the file's own: none is kept, from
        // whichever RINEX VERSION / TYPE record.
        if (label == RinexVersion)
            while (line.starts_with(Utf8ByteOrderMark))
                line.remove_prefix(Utf8ByteOrderMark.size());
        readTextFields(line, static_cast<Label>(label), h);
        switch (label) {
        case Comment:
            h.comments.append(columns(line, 1, 60));
            break;
        case WavelengthFact: {
            if (h.wavelengthL1 != AbsentInt) {
                say(stderr, "Second WAVELENGTH FACT L1/2 record in file. \nRecord ignored.\n");
                break;
            }
            if (!numericFields(line, {{1, 6}, {7, 6}, {13, 6}}))
                return false;
            h.wavelengthL1 = to16(readIntC(columns(line, 1, 6)));
            h.wavelengthL2 = to16(readIntC(columns(line, 7, 6)));
            const long count = readIntC(columns(line, 13, 6));
            // RINEX 2 lists at most seven satellites in one record.
            if (count < 0 || count > 7) {
                say(stderr, "*** ERROR: WAVELENGTH FACT L1/2 record lists %ld satellites; "
                            "a record holds 0 to 7:\n%s\n",
                    count, consoleQuote(line).c_str());
                return false;
            }
            h.wavelengthCount = static_cast<std::int16_t>(count);
            for (long i = 0; i < count; ++i) {
                const std::string_view letter = columns(line, 22 + 6 * i, 1);
                h.wavelengthSatellites[i].letter = letter.empty() ? ' ' : letter[0];
                h.wavelengthSatellites[i].prn = to16(readIntC(columns(line, 23 + 6 * i, 2)));
            }
            break;
        }
        case TypesOfObserv: {
            const std::string_view countText = columns(line, 1, 6);
            const long count = readIntC(countText);
            if (!isIntegerText(countText) || count < 1 || count > MaxObsTypes) {
                say(stderr, "*** ERROR: # / TYPES OF OBSERV must give 1 to %d observation types; "
                            "this file gives \"%s\".\n",
                    MaxObsTypes, consoleQuote(countText).c_str());
                return false;
            }
            h.numObsTypes = static_cast<std::uint16_t>(count);
            for (int k = 0; k < MaxObsTypes; ++k) {
                const std::string_view field = columns(line, 7 + 6 * k, 6);
                h.obsTypeCodes[k] = NoType;
                h.obsTypeTexts[k] = field;
                for (int code = 0; code < MaxObsTypes; ++code)
                    if (field.find(TypeNames[code]) != std::string_view::npos)
                        h.obsTypeCodes[k] = static_cast<std::uint8_t>(code);
            }
            break;
        }
        case Interval: {
            if (!numericFields(line, {{1, 6}}))
                return false;
            const long v = readIntC(columns(line, 1, 6));
            if (v < 0 || v > 65535) {
                reportBadNumber(line);
                return false;
            }
            h.interval = static_cast<std::uint16_t>(v);
            break;
        }
        case TimeOfFirstObs:
            if (!readTimeRecord(line, h.firstObs))
                return false;
            if (h.firstObs.year < 1000) {
                say(stderr, "\n*** Error: Year in TIME OF FIRST OBS record is not four digits: %d.\n",
                    h.firstObs.year);
                return false;
            }
            break;
        case TimeOfLastObs:
            if (!readTimeRecord(line, h.lastObs))
                return false;
            break;
        case NumberOfSatellites:
            if (!numericFields(line, {{1, 6}}))
                return false;
            h.numSatellites = to16(readIntC(columns(line, 1, 6)));
            break;
        case PrnNumberOfObs: {
            if (prnRecordsSeen >= MaxHeaderSatellites) {
                say(stderr, "Number of PRN / # OF OBS records exceeds program\n"
                            "limit for maximum number of satellites. Record ignored.\n");
            } else {
                if (!numericFields(line, {{5, 2}, {7, 6}, {13, 6}, {19, 6}, {25, 6}, {31, 6}, {37, 6}, {43, 6},
                                          {49, 6}, {55, 6}}))
                    return false;
                PrnRecord& rec = h.prnRecords[prnRecordsSeen];
                const std::string_view letter = columns(line, 4, 1);
                rec.letter = letter.empty() ? ' ' : letter[0];
                rec.prn = to16(readIntC(columns(line, 5, 2)));
                for (int k = 0; k < MaxObsTypes; ++k) {
                    const std::string_view field = columns(line, 7 + 6 * k, 6);
                    if (allBlank(field))
                        break;
                    rec.counts[k] = static_cast<std::int32_t>(readIntC(field));
                }
            }
            ++prnRecordsSeen;
            break;
        }
        default: // text records, END OF HEADER
            break;
        }
        if (label == EndOfHeader)
            break;
    }
    if (in.failed())
        return false; // the caller reports the read failure with the file name
    for (int l = 0; l < LabelCount; ++l)
        if (Labels[l].required && !found[l]) {
            say(stdout, "\n*** Error: Missing %s record.\n", Labels[l].text);
            return false;
        }
    return true;
}

void writeHeader(std::string& out, const RINEXHeader& h)
{
    // RINEX VERSION / TYPE: F9.2,11X,A1,19X,A1,19X
    writeTextRecord(out, h, RinexVersion);
    // The order of the records is fixed by this function, whatever order they were read in. All
    // comments come together after this record, and optional records appear only if the header has
    // a value for them.
    writeTextRecord(out, h, PgmRunBy);

    for (std::size_t i = 0; i < h.comments.size(); i += 60) {
        // The last piece of a text that is no multiple of 60 (a COMMENT
        // line cut short) is filled up, so that the label stays in 61-80.
        const std::string_view piece = std::string_view(h.comments).substr(i, 60);
        appendLeft(out, piece, 60);
        out.append("COMMENT             \n");
    }

    writeTextRecord(out, h, MarkerName);
    if (!h.markerNumber.empty())
        writeTextRecord(out, h, MarkerNumber);
    for (Label l : {ObserverAgency, ReceiverType, AntennaType, ApproxPosition, AntennaDelta})
        writeTextRecord(out, h, l);

    {
        const std::size_t start = out.size();
        appendInt(out, h.wavelengthL1, 6);
        appendInt(out, h.wavelengthL2, 6);
        // Without listed satellites the count columns stay blank, which readHeader takes for 0
        // again.
        if (h.wavelengthCount != 0) {
            appendInt(out, h.wavelengthCount, 6);
            const int n = h.wavelengthCount < 0 ? 0 : std::min<int>(h.wavelengthCount, MaxHeaderSatellites);
            for (int i = 0; i < n; ++i) {
                out.append(3, ' ');
                out.push_back(h.wavelengthSatellites[i].letter);
                appendInt(out, h.wavelengthSatellites[i].prn, 2);
            }
        }
        const std::size_t used = out.size() - start;
        if (used < 60)
            out.append(60 - used, ' ');
        out.append("WAVELENGTH FACT L1/2\n");
    }

    // The count and nine type slots of six columns each make exactly 60, so the label starts in
    // column 61 without padding. This is why unused slots are written as blanks.
    appendInt(out, h.numObsTypes, 6);
    for (int k = 0; k < MaxObsTypes; ++k) {
        if (h.obsTypeCodes[k] < NoType) {
            out.append("    ");
            out.append(TypeNames[h.obsTypeCodes[k]]);
        } else if (k < h.numObsTypes) {
            // A type without a code of its own keeps the text it was read with.
            std::string_view t = h.obsTypeTexts[k];
            while (!t.empty() && t.back() == ' ')
                t.remove_suffix(1);
            while (!t.empty() && t.front() == ' ')
                t.remove_prefix(1);
            appendRight(out, t.substr(0, 6), 6);
        } else {
            out.append(6, ' ');
        }
    }
    out.append("# / TYPES OF OBSERV \n");

    if (h.interval != AbsentInt) {
        appendInt(out, h.interval, 6);
        // Width 74 after the six columns of the number puts the end of the 20-character label at
        // column 80.
        appendRight(out, "INTERVAL            ", 74);
        out.push_back('\n');
    }

    // Five integers of 6 columns and the second in 12 take 42 columns; the remaining 38 hold 18
    // blanks and the label, which brings the line to 80.
    auto timeRecord = [&out](const TimeFields& t, const char* label) {
        appendInt(out, t.year, 6);
        appendInt(out, t.month, 6);
        appendInt(out, t.day, 6);
        appendInt(out, t.hour, 6);
        appendInt(out, t.minute, 6);
        appendFixedAnyWidth(out, t.second, 6, 12);
        appendRight(out, label, 38);
        out.push_back('\n');
    };
    // A required record, written whatever its year: 9999 marks no time of
    // last observation, but the first observation's record is always read
    // (a header without it is refused), and a file may well say 9999.
    timeRecord(h.firstObs, "TIME OF FIRST OBS   ");
    if (h.lastObs.year != AbsentInt)
        timeRecord(h.lastObs, "TIME OF LAST OBS    ");

    if (h.numSatellites != AbsentInt) {
        appendInt(out, h.numSatellites, 6);
        appendRight(out, "# OF SATELLITES     ", 74);
        out.push_back('\n');
    }

    // readHeader fills the records from index 0 upward, so the first one without a satellite
    // number ends the list.
    for (int i = 0; i < MaxHeaderSatellites && h.prnRecords[i].prn != AbsentInt; ++i) {
        const PrnRecord& rec = h.prnRecords[i];
        out.append(3, ' ');
        out.push_back(rec.letter);
        appendInt(out, rec.prn, 2);
        for (int k = 0; k < MaxObsTypes; ++k) {
            if (rec.counts[k] == AbsentCount)
                out.append(6, ' ');
            else
                appendInt(out, rec.counts[k], 6);
        }
        out.append("PRN / # OF OBS      \n");
    }

    appendRight(out, "END OF HEADER       ", 80);
    out.push_back('\n');
}

// ---------------------------------------------------------------------------
// Epochs

namespace {

void reportEpochError(const LineReader& in, const char* what, std::string_view line)
{
    say(stderr, "*** ERROR: %s (input line %ld):\n%s\n", what, in.lineNumber(), consoleQuote(line).c_str());
}

// A data line may carry blanks after column 80 but nothing else.
bool cutTo80(const LineReader& in, std::string_view& line)
{
    if (line.size() > 80) {
        if (!allBlank(line.substr(80))) {
            reportEpochError(in, "Record longer than 80 characters", line);
            return false;
        }
        // The copies into obsLine in readEpoch depend on this limit, since each line has room for
        // 80 characters there.
        line = line.substr(0, 80);
        // A CR that the blanks stood behind ends the line, as the reader's own line ends do.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    }
    return true;
}

// The next line of an event record: the end of the input here is an error,
// because the epoch line promised more lines.
bool nextRecordLine(LineReader& in, std::string_view& line, const char* fileWhat)
{
    if (in.next(line))
        return true;
    // A read failure or an overlong line is left unreported here, because the caller prints it
    // through reportFailure. Only a plain end of input gets this message.
    if (!in.failed()) {
        say(stderr, "*** ERROR: The input ends inside %s (after input line %ld).\n", fileWhat,
            in.lineNumber());
    }
    return false;
}

} // namespace

namespace {

// An epoch that the end of the input cut: the satellites before `read` stay.
EpochRead endsBefore(RINEXEpoch& epoch, long read)
{
    for (long i = read; i < epoch.numSatellites && i < MaxSatellites; ++i)
        epoch.satellites[i] = SatelliteObs{};
    epoch.numSatellites = static_cast<std::int16_t>(read);
    return EpochRead::Cut;
}

// The epoch time of an epoch line (columns 1-26) at p; returns the end.
char* putEpochTime(char* p, const GpsTime& t)
{
    // The time is rounded to seven decimals here, the same number that is written for the second
    // below. Only the last two digits of the year are kept, so 2001 is written as 1 in three
    // columns. Together the fields take 26 columns.
    const CalendarTime c = calendarForPrinting(t);
    p = putInt(p, c.year % 100, 3);
    p = putInt(p, c.month, 3);
    p = putInt(p, c.day, 3);
    p = putInt(p, c.hour, 3);
    p = putInt(p, c.minute, 3);
    return putFixedAnyWidth(p, c.second, 7, 11);
}

// The longest epoch time putEpochTime writes: five 32-bit integers and a
// fixed text.
constexpr std::size_t EpochTimeCapacity = 5 * 12 + FixedTextCapacity;

} // namespace

std::string formatEpochTime(const GpsTime& t)
{
    char buf[EpochTimeCapacity];
    const char* end = putEpochTime(buf, t);
    return std::string(buf, static_cast<std::size_t>(end - buf));
}

EpochRead readEpoch(LineReader& in, const RINEXHeader& header, RINEXEpoch& epoch, std::string& eventText)
{
    std::string_view line;
    if (!in.next(line))
        return in.failed() ? EpochRead::Error : EpochRead::End;
    if (allBlank(line)) {
        // Empty lines after the last epoch (many editors end a file with
        // one) end the input; an empty line between epochs has no meaning.
        const long emptyLine = in.lineNumber();
        while (in.next(line))
            if (!allBlank(line)) {
                say(stderr, "*** ERROR: Empty line between epochs (input line %ld).\n", emptyLine);
                return EpochRead::Error;
            }
        return in.failed() ? EpochRead::Error : EpochRead::End;
    }
    if (!cutTo80(in, line))
        return EpochRead::Error;

    // Columns 27-29 epoch flag, 30-32 number of satellites (or of special records).
    long flag = 0;
    if (scanInteger(columns(line, 27, 3), flag) != FieldScan::Number) {
        reportEpochError(in, "Epoch line without a valid epoch flag", line);
        return EpochRead::Error;
    }
    if (flag < 0 || flag > 6) {
        reportEpochError(in, "Epoch flag outside 0 to 6", line);
        return EpochRead::Error;
    }
    long count = 0; // a blank count reads 0
    if (scanInteger(columns(line, 30, 3), count) == FieldScan::Invalid || count < 0) {
        reportEpochError(in, "Epoch line with an invalid number of satellites", line);
        return EpochRead::Error;
    }

    if (flag >= 2 && flag <= 5) {
        // Event record: the epoch line and `count` special records, kept as they are.
        eventText.assign(line);
        eventText.push_back('\n');
        for (long i = 0; i < count; ++i) {
            std::string_view rec;
            if (!nextRecordLine(in, rec, "an event record"))
                return EpochRead::Error;
            if ((flag == 3 || flag == 4) && rec.find("# / TYPES OF OBSERV") != std::string_view::npos) {
                reportEpochError(in, "The observation types change inside the file; rinfill cannot "
                                     "read such a file",
                                 rec);
                return EpochRead::Error;
            }
            eventText.append(rec);
            eventText.push_back('\n');
        }
        epoch.clear();
        epoch.flag = static_cast<std::int16_t>(flag);
        return EpochRead::Event;
    }
    if (flag == 6) {
        reportEpochError(in, "Cycle-slip records (epoch flag 6) are not supported", line);
        return EpochRead::Error;
    }
    if (line.size() < 32) {
        reportEpochError(in, "Epoch line cut short", line);
        return EpochRead::Error;
    }
    if (count > MaxSatellites) {
        char what[96];
        std::snprintf(what, sizeof what, "Epoch with %ld satellites; rinfill takes at most %d per epoch", count,
                      MaxSatellites);
        reportEpochError(in, what, line);
        return EpochRead::Error;
    }
    if (line.size() < 32 + 3 * static_cast<std::size_t>(count)) {
        reportEpochError(in, "Epoch line cut short inside its satellite list", line);
        return EpochRead::Error;
    }
    // Columns 1-3 year, 4-6 month, 7-9 day, 10-12 hour, 13-15 minute, 16-26 second.
    long timeFields[5];
    for (int f = 0; f < 5; ++f)
        if (scanInteger(columns(line, 1 + 3 * static_cast<std::size_t>(f), 3), timeFields[f]) != FieldScan::Number) {
            reportEpochError(in, "Epoch line with an invalid time", line);
            return EpochRead::Error;
        }
    double second = 0.0;
    if (!parseStrictDecimal(columns(line, 16, 11), second)) {
        reportEpochError(in, "Epoch line with an invalid time", line);
        return EpochRead::Error;
    }
    const long yy = timeFields[0], month = timeFields[1], day = timeFields[2], hour = timeFields[3],
               minute = timeFields[4];
    if (yy < 0 || yy > 99 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0.0 || second >= 61.0) {
        reportEpochError(in, "Epoch line with a time out of range", line);
        return EpochRead::Error;
    }

    epoch.clear();
    long year = yy + 1900;
    if (year < header.firstObs.year)
        year = yy + 2000;
    epoch.time = gpsFromFields(static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
                               static_cast<std::int32_t>(day), static_cast<std::int32_t>(hour),
                               static_cast<std::int32_t>(minute), second);
    epoch.flag = static_cast<std::int16_t>(flag);
    epoch.numSatellites = static_cast<std::int16_t>(count);
    for (long i = 0; i < count; ++i) {
        const std::string_view letter = columns(line, 33 + 3 * i, 1);
        long prn = 0;
        if (scanInteger(columns(line, 34 + 3 * i, 2), prn) != FieldScan::Number || prn < 1) {
            reportEpochError(in, "Epoch line with an invalid satellite number", line);
            return EpochRead::Error;
        }
        epoch.satellites[i].letter = letter[0];
        epoch.satellites[i].prn = static_cast<std::int16_t>(prn);
    }
    // Columns 69-80: receiver clock offset, optional.
    if (line.size() > 78) {
        double v = 0.0;
        const FieldScan clock = scanDecimal(columns(line, 69, 12), v);
        if (clock == FieldScan::Invalid) {
            reportEpochError(in, "Epoch line with an invalid receiver clock offset", line);
            return EpochRead::Error;
        }
        if (clock == FieldScan::Number)
            epoch.clockOffset = v;
    }

    const int types = header.numObsTypes;
    const std::size_t fieldsLength = 16 * static_cast<std::size_t>(types);
    char obsLine[2 * 80 + 16];
    for (long i = 0; i < count; ++i) {
        std::string_view part;
        if (!in.next(part))
            return in.failed() ? EpochRead::Error : endsBefore(epoch, i);
        if (!cutTo80(in, part))
            return EpochRead::Error;
        // The field in which the end of the input cut a value, if any.
        int cutField = -1;
        auto noteCut = [&](std::size_t lineStart) {
            const std::size_t field = (lineStart + part.size()) / 16;
            if (!in.lineEnded() && part.size() % 16 != 0 && part.size() % 16 < 14 &&
                field < static_cast<std::size_t>(types))
                cutField = static_cast<int>(field);
        };
        noteCut(0);
        bool secondLineMissing = false;
        const char* fields = obsLine;
        if (types <= 5 && part.size() >= fieldsLength) {
            fields = part.data(); // the whole line read in place
        } else {
            std::memset(obsLine, ' ', sizeof obsLine);
            std::memcpy(obsLine, part.data(), part.size());
        }
        if (types > 5) {
            // RINEX 2 puts five observations on a line; the rest follow on the next.
            if (!in.lineEnded() || !in.next(part)) {
                if (in.failed())
                    return EpochRead::Error;
                secondLineMissing = true;
            } else {
                if (!cutTo80(in, part))
                    return EpochRead::Error;
                std::memcpy(obsLine + 80, part.data(), part.size());
                noteCut(80);
            }
        }
        SatelliteObs& sat = epoch.satellites[i];
        bool anyValue = false;
        for (int k = 0; k < types; ++k) {
            if (k == cutField)
                continue;
            const char* const field = fields + 16 * k;
            double v = 0.0;
            const FieldScan value = scanDecimal(std::string_view(field, 14), v);
            if (value == FieldScan::Blank)
                continue;
            if (value == FieldScan::Invalid) {
                reportEpochError(in, "Invalid observation value", std::string_view(fields, fieldsLength));
                return EpochRead::Error;
            }
            if (v == 0.0)
                continue;
            Observation& o = sat.obs[k];
            o.present = 1;
            o.value = v;
            anyValue = true;
            for (int j = 0; j < 2; ++j) {
                const char c = field[14 + j];
                if (c == ' ')
                    continue;
                if (!isDigit(c)) {
                    reportEpochError(in, "Invalid loss-of-lock or signal-strength indicator",
                                     std::string_view(fields, fieldsLength));
                    return EpochRead::Error;
                }
                (j == 0 ? o.lli : o.ssi) = static_cast<std::int16_t>(c - '0');
            }
        }
        if (cutField >= 0 || secondLineMissing || (!in.lineEnded() && i + 1 < count))
            return endsBefore(epoch, anyValue ? i + 1 : i);
    }
    return EpochRead::Observation;
}

// Returns false when the clock offset or an observation does not fit its columns. The text is
// built in a local buffer and appended only at the end, so a failed call leaves out unchanged.
bool writeEpoch(std::string& out, const RINEXHeader& header, const RINEXEpoch& epoch)
{
    // The epoch line: time, flag and count (16-bit, at most 6 characters
    // each), 12 satellite slots (a letter and at most 6 characters), the
    // clock in 12; then at most 12 satellites of 9 observations of 16
    // characters on two lines.
    constexpr std::size_t Capacity =
        EpochTimeCapacity + 2 * 6 + MaxSatellites * 7 + 12 + 1 + MaxSatellites * (MaxObsTypes * 16 + 2);
    char buf[Capacity];
    char* p = putEpochTime(buf, epoch.time);
    if (epoch.flag == AbsentInt) {
        std::memset(p, ' ', 3);
        p += 3;
    } else {
        p = putInt(p, epoch.flag, 3);
    }
    if (epoch.numSatellites == AbsentInt) {
        std::memset(p, ' ', 3);
        p += 3;
    } else {
        p = putInt(p, epoch.numSatellites, 3);
    }
    // Limits the satellites that are printed to the slots the epoch has. An absent count gives 0,
    // and then no observation lines follow either.
    const int n = epoch.numSatellites == AbsentInt ? 0 : std::clamp<int>(epoch.numSatellites, 0, MaxSatellites);
    // All slots are written, unused ones as three blanks, because the clock offset has to start in
    // column 69: 26 columns of time, 3 of flag, 3 of count and 36 of satellites come before it.
    for (int i = 0; i < MaxSatellites; ++i) {
        const SatelliteObs& s = epoch.satellites[i];
        if (i >= n || s.prn == AbsentInt) {
            std::memset(p, ' ', 3);
            p += 3;
        } else {
            *p++ = s.letter;
            // Numbers of one or two digits are placed directly, so 5 becomes a blank and a 5.
            // Anything else goes through putInt, which may take more than two columns; buf has
            // room for that.
            if (s.prn >= 0 && s.prn < 100) {
                p[0] = s.prn < 10 ? ' ' : static_cast<char>('0' + s.prn / 10);
                p[1] = static_cast<char>('0' + s.prn % 10);
                p += 2;
            } else {
                p = putInt(p, s.prn, 2);
            }
        }
    }
    // Nine decimals in 12 columns leave two digits before the point: 99.123456789 just fits.
    // putFixed gives a null pointer for a value that does not, so p must not be used after that.
    if (epoch.clockOffset == AbsentClock) {
        std::memset(p, ' ', 12);
        p += 12;
    } else if (!(p = putFixed(p, epoch.clockOffset, 9, 12))) {
        return false;
    }
    *p++ = '\n';

    if (epoch.numSatellites != AbsentInt) {
        const int types = std::min<int>(header.numObsTypes, MaxObsTypes);
        for (int i = 0; i < n; ++i) {
            const SatelliteObs& s = epoch.satellites[i];
            for (int k = 0; k < types; ++k) {
                // The sixth observation opens the second line. With more than five types that line
                // is written even when all its fields are blank, because readEpoch always expects
                // it.
                if (k == 5)
                    *p++ = '\n';
                const Observation& o = s.obs[k];
                // A value below 0.0005 in size would be written as 0.000,
                // which every RINEX reader, this one too, takes for no
                // observation: it is written as none.
                if (o.present && !(std::fabs(o.value) < 0.0005)) {
                    // Three decimals in 14 columns leave room for ten digits before the point, so
                    // 9999999999.999 is the largest value that fits.
                    if (!(p = putFixed(p, o.value, 3, 14)))
                        return false;
                    *p++ = indicator(o.lli);
                    *p++ = indicator(o.ssi);
                } else {
                    // The blanks cover the value and both indicators, so the next observation
                    // starts in its own columns and the indicators of an omitted value are dropped
                    // with it.
                    std::memset(p, ' ', 16);
                    p += 16;
                }
            }
            *p++ = '\n';
        }
    }
    out.append(buf, static_cast<std::size_t>(p - buf));
    return true;
}

} // namespace rinfill
