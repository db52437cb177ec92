// Test-side writers of u-blox UBX and SOH-framed receiver logs, and a small
// GPS scenario (receiver at a known position, satellites from a real RINEX
// navigation file) that gives measurements consistent with the geometry.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vandtest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian field writers.
void putU8(Bytes& b, unsigned v);
void putU16le(Bytes& b, unsigned v);
void putU32le(Bytes& b, std::uint32_t v);
void putI32le(Bytes& b, std::int32_t v);
void putF32le(Bytes& b, float v);
void putF64le(Bytes& b, double v);
void append(Bytes& to, const Bytes& from);

// UBX frame: B5 62 class id length payload CK_A CK_B (8-bit Fletcher).
Bytes ubxFrame(unsigned cls, unsigned id, const Bytes& payload);
// SOH frame: 01 id ~id length data checksum (16-bit folded sum).
Bytes sohFrame(unsigned id, const Bytes& data);

void writeFile(const std::string& path, const Bytes& bytes);
std::string readText(const std::string& path);

// One conversion of a log written into a fresh folder: the scan result and
// found flags, both RINEX files (empty when not written) and the lines after
// END OF HEADER of the observation file.
struct ConversionResult {
    bool scanned = false, generated = false;
    bool pos = false, eph = false, mes = false;
    std::string obs, nav;
    std::vector<std::string> body;
    std::filesystem::path dir; // the caller removes it
};

// A new empty folder under the temporary folder.
std::filesystem::path freshConversionDir(const std::string& prefix);
// Reads the RINEX files with a two-digit year extension in r.dir.
void collectRinexFiles(ConversionResult& r);
// The lines of a RINEX file's text after its END OF HEADER line (none when
// it has none).
std::vector<std::string> linesAfterHeader(const std::string& text);

// `Converter` (Ublox or Marconi) scans `log` saved as `name` and writes
// its RINEX files with the given point name and antenna height.
template <typename Converter>
ConversionResult convertLog(const Bytes& log, const std::string& name, const std::string& point,
                            const std::string& height)
{
    ConversionResult r;
    r.dir = freshConversionDir("vand_conv_");
    const std::string path = (r.dir / name).string();
    writeFile(path, log);
    Converter c;
    r.scanned = c.scanRawFile(path);
    r.pos = c.posFound, r.eph = c.ephFound, r.mes = c.mesFound;
    r.generated = c.generateRINEXfiles(path, point, height);
    collectRinexFiles(r);
    return r;
}

// The epoch lines (" yy mm dd hh mm ss.sssssss  0...") of a converted log.
std::vector<std::string> epochLines(const ConversionResult& r);
// The first header line of `text` whose label (columns 61-80) holds `label`.
std::string headerLine(const std::string& text, const std::string& label);
// `n` random bytes (seeded, reproducible).
Bytes randomBytes(std::size_t n, unsigned seed);
// The lines of `text` wider than the 80 columns of a RINEX 2 record.
std::vector<std::string> linesPastColumn80(const std::string& text);
// The inputs kept for the fuzzer `fuzzer` in fuzz/corpus/<fuzzer>/ of the
// source tree (its seeds and the inputs that once made it report), in name
// order.
std::vector<std::filesystem::path> keptFuzzInputs(const std::string& fuzzer);
// The bytes of a file.
Bytes readBytes(const std::filesystem::path& path);

// One truncation of a log: where it was cut, whether the scan succeeded,
// the epoch lines written and the measurement frames the cut leaves whole.
struct CutOutcome {
    std::size_t cut = 0;
    bool scanned = false;
    std::size_t epochs = 0, completeFrames = 0;
};

// `Converter` run on the joined frames cut after every `step`-th byte and
// after the last one;
// `isMeasurement` tells the frames that each give one epoch.
template <typename Converter, typename IsMeasurement>
std::vector<CutOutcome> convertEveryCut(const std::vector<Bytes>& frames, IsMeasurement isMeasurement,
                                        std::size_t step, const std::string& name)
{
    Bytes whole;
    std::vector<std::size_t> ends;
    for (const Bytes& f : frames) {
        append(whole, f);
        if (isMeasurement(f))
            ends.push_back(whole.size());
    }
    std::vector<CutOutcome> out;
    for (std::size_t next = 0;; next += std::max<std::size_t>(step, 1)) {
        const std::size_t cut = std::min(next, whole.size()); // the whole log is the last cut
        const ConversionResult r =
            convertLog<Converter>(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), name, "CUT", "0");
        CutOutcome o;
        o.cut = cut;
        o.scanned = r.scanned;
        o.epochs = epochLines(r).size();
        for (std::size_t e : ends)
            o.completeFrames += e <= cut;
        out.push_back(o);
        std::filesystem::remove_all(r.dir);
        if (cut == whole.size())
            break;
    }
    return out;
}

// The frames joined, each after `between` random bytes in which the two
// given frame-start bytes are frequent (seeded, reproducible).
Bytes framesInNoise(const std::vector<Bytes>& frames, int between, std::uint8_t start1, std::uint8_t start2,
                    unsigned seed);

// One broadcast ephemeris as a RINEX 2 navigation record holds it.
struct BroadcastEph {
    int prn = 0;
    int week = 0; // continuous GPS week of the time of clock
    double toc = 0, af0 = 0, af1 = 0, af2 = 0;
    double iode = 0, crs = 0, dn = 0, m0 = 0;
    double cuc = 0, e = 0, cus = 0, sqrtA = 0;
    double toe = 0, cic = 0, omega0 = 0, cis = 0;
    double i0 = 0, crc = 0, omega = 0, omegaDot = 0;
    double idot = 0, codesL2 = 0, weekField = 0, l2p = 0;
    double ura = 0, health = 0, tgd = 0, iodc = 0;
    double fit = 4;
};

// A broadcast ephemeris for small hand-built logs: satellite `prn`, time of
// clock and of ephemeris `toc` in the continuous week `week`, clock offset
// `af0`, IODE and IODC `iod`, eccentricity `e`; square root of A 5153.6,
// URA 2 m, the other values as BroadcastEph gives them.
BroadcastEph handEphemeris(int prn, int week, double toc, double af0, double iod, double e = 0.0);

// Every record of a RINEX 2 GPS navigation file, with its continuous week
// and time of clock (RinexNavLite.h reads the header values too).
std::vector<BroadcastEph> readBroadcastEphemerides(const std::string& path);

// Words 3 to 10 of subframes 1, 2 and 3 (24 data bits each, bit 23 = ICD
// data bit 1) encoding `eph` with the GPS ICD-200 scale factors. The week is
// sent modulo 1024 as the satellites do.
void encodeSubframes(const BroadcastEph& eph, std::uint32_t words[24]);
// The same as the 72 raw bytes of a receiver (three per word, MSB first).
void encodeSubframeBytes(const BroadcastEph& eph, std::uint8_t bytes[72]);

// Satellite position (ECEF, m) and clock offset (s, with the relativistic
// term) at GPS time `t` seconds of `week`, GPS ICD-200 20.3.3.4.3.
void satPositionClock(const BroadcastEph& eph, int week, double t, double pos[3], double& clock);

// One simulated GPS L1 measurement.
struct SimObs {
    int prn = 0;
    double pr = 0;      // m
    double phase = 0;   // cycles
    double doppler = 0; // Hz
    double cno = 0;     // dB-Hz
    double elevation = 0; // degrees
};

// Measurements at receiver time (week, tow) of every satellite of `ephs`
// above `maskDeg`, for a receiver at `rx` with clock offset `clockBias` s.
// Per satellite the ephemeris with the nearest toe is used. No atmosphere.
std::vector<SimObs> simulateEpoch(const std::vector<BroadcastEph>& ephs, const double rx[3], int week, double tow,
                                  double clockBias, double maskDeg = 10.0);

// The ephemeris of `prn` with toe nearest (week, tow); nullptr if none.
const BroadcastEph* nearestEphemeris(const std::vector<BroadcastEph>& ephs, int prn, int week, double tow);

// ECEF of a geodetic position on WGS-84 (degrees, metres).
void geodeticToEcef(double latDeg, double lonDeg, double h, double xyz[3]);

// UBX messages of a scenario.
Bytes ubxNavSol(double x, double y, double z);
Bytes ubxRxmRaw(int week, double tow, const std::vector<SimObs>& obs, unsigned lli = 0);
Bytes ubxRxmEph(const BroadcastEph& eph);

// SOH-framed messages of a scenario.
Bytes sohPosition(int week, double tow, double x, double y, double z);
Bytes sohEphemeris(const BroadcastEph& eph);
// Message 23 from simulated measurements: the code phase from the fraction
// of a second of the transmission, the carrier phase modulo 2^20 cycles.
Bytes sohMeasurements(double tow, const std::vector<SimObs>& obs);

} // namespace vandtest
