// RINEX 2 observation records of the interpolator: the header and one epoch,
// their readers and writers, and the line reader they share.
#pragma once

#include "gpstime.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace rinfill {

constexpr int MaxSatellites = 12;       // satellites per epoch
constexpr int MaxObsTypes = 9;          // observation types per satellite
constexpr int MaxHeaderSatellites = 35; // WAVELENGTH FACT and PRN / # OF OBS entries
constexpr int MaxLineLength = 254;      // longest input line the reader takes
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr std::int16_t AbsentInt = 9999;
constexpr double AbsentClock = 9999.0;
constexpr double AbsentValue = 99999999999.9;

// Observation type codes of the # / TYPES OF OBSERV record.
enum ObsTypeCode : std::uint8_t { L1 = 0, L2, C1, P1, P2, D1, D2, T1, T2, NoType };

// Reads an input file line by line: at most MaxLineLength characters per
// line, trailing CRs (files written on Windows) and byte-order marks at the
// start of the file removed, the byte position and line number kept. A longer line or a read error stops the reading and
// is reported by error().
class LineReader {
public:
    enum class Status { Ok, End, TooLong, ReadError };

    explicit LineReader(std::FILE* file) : file_(file) {}

    // The next line without its line end; false at the end or on an error.
    bool next(std::string_view& line);
    // Back to the start of the file (for the second reading of the header).
    bool rewind();

    Status status() const { return status_; }
    bool failed() const { return status_ == Status::TooLong || status_ == Status::ReadError; }
    // Bytes consumed so far, the reading position in the file.
    long long position() const { return position_; }
    long lineNumber() const { return lineNumber_; }
    // False when the end of the file, not a line feed, ended the last line
    // read: a file written in full may end so, a file cut short mostly does.
    bool lineEnded() const { return lineEnded_; }
    // Prints the reason of a failed read to standard error.
    void reportFailure(const char* fileName) const;

private:
    bool fill();

    std::FILE* file_;
    char buffer_[1 << 16];
    std::size_t begin_ = 0, end_ = 0;
    std::string line_;
    long long position_ = 0;
    long lineNumber_ = 0;
    bool lineEnded_ = true;
    Status status_ = Status::Ok;
};

struct TimeFields {
    std::int32_t year = AbsentInt;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    double second = 0.0;
};

struct HeaderSatellite {
    char letter = ' ';
    std::int16_t prn = AbsentInt;
};

// No count in a PRN / # OF OBS field. Not 9999, which is a count like any
// other (a satellite of a daily 1 s file has many more observations): a
// value six columns cannot hold.
constexpr std::int32_t AbsentCount = -1000000;

struct PrnRecord {
    char letter = ' ';
    std::int16_t prn = AbsentInt;
    // Six columns each: a satellite of a daily 1 s file has more than 32767.
    std::int32_t counts[MaxObsTypes];
};

struct RINEXHeader {
    std::string formatVersion, fileType, satelliteSystem;
    std::string program, runBy, date;
    std::string comments; // COMMENT columns 1-60 of every COMMENT record, in file order
    std::string markerName, markerNumber;
    std::string observer, agency;
    std::string receiverNumber, receiverType, receiverVersion;
    std::string antennaNumber, antennaType;
    std::string approxX, approxY, approxZ;
    std::string deltaH, deltaE, deltaN;
    std::int16_t wavelengthL1 = AbsentInt, wavelengthL2 = AbsentInt, wavelengthCount = AbsentInt;
    HeaderSatellite wavelengthSatellites[MaxHeaderSatellites];
    std::uint16_t numObsTypes = AbsentInt;
    std::uint8_t obsTypeCodes[MaxObsTypes];
    // The six columns of each type as read, written back for the types that
    // have no code of their own (S1, S2 and the like).
    std::string obsTypeTexts[MaxObsTypes];
    std::uint16_t interval = AbsentInt;
    TimeFields firstObs, lastObs;
    std::int16_t numSatellites = AbsentInt;
    PrnRecord prnRecords[MaxHeaderSatellites];

    RINEXHeader();
    void clear();
};

struct Observation {
    std::int16_t present = 0;
    double value = AbsentValue;
    std::int16_t lli = AbsentInt; // loss-of-lock indicator
    std::int16_t ssi = AbsentInt; // signal-strength indicator
};

struct SatelliteObs {
    char letter = ' ';
    std::int16_t prn = AbsentInt;
    Observation obs[MaxObsTypes];
};

struct RINEXEpoch {
    GpsTime time;
    std::int16_t flag = AbsentInt;
    std::int16_t numSatellites = AbsentInt;
    SatelliteObs satellites[MaxSatellites];
    double clockOffset = AbsentClock;

    void clear();
};

// Reads the header up to and including END OF HEADER. Reports what is wrong
// (on standard error, a missing record on standard output) and returns false
// when the header cannot be used; the caller ends the run.
bool readHeader(LineReader& in, RINEXHeader& header);
void writeHeader(std::string& out, const RINEXHeader& header);

enum class EpochRead {
    End,         // no further record
    Observation, // an observation epoch (flags 0 and 1) is in the epoch
    Event,       // an event record (flags 2 to 5): its lines, unchanged, are in eventText
    Cut,         // an observation epoch that the end of the input cut: it holds the satellites read
    Error        // reported on standard error
};

// Reads the next epoch record. For an event record the epoch line and its
// special records are kept in eventText, each line ended by a line feed.
// When the input ends inside the observation lines of an epoch, the epoch
// ends with the satellites read before the end (possibly none), its count
// says so, and the next read finds the end. A satellite cut inside its
// observations keeps those whose values are whole (a value that the end of
// the input cut in its digits is not taken); one left with none is not read.
EpochRead readEpoch(LineReader& in, const RINEXHeader& header, RINEXEpoch& epoch, std::string& eventText);
// Appends the epoch line and its observation lines; false (nothing appended)
// when a value does not fit its RINEX column width.
bool writeEpoch(std::string& out, const RINEXHeader& header, const RINEXEpoch& epoch);

// The epoch time as the epoch line writes it: year modulo 100, month, day,
// hour, minute each right-aligned in 3, the second with 7 decimals in 11.
std::string formatEpochTime(const GpsTime& t);

// Helpers shared with the driver: the C conversions atoi/atof of a column
// range (leading blanks skipped, a blank field reads 0) and strict checks.
long readIntC(std::string_view text);
double readDecimalC(std::string_view text);
bool isIntegerText(std::string_view text);
bool isDecimalText(std::string_view text);
std::string_view columns(std::string_view line, std::size_t first, std::size_t count);

} // namespace rinfill
