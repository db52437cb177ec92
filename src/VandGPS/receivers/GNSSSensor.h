// Common base of the receiver-file converters (Ziduvid, Ublox, Marconi): the
// found flags, the message buffer, the file streams, the fixed RINEX 2.10
// header records and the steps the converters share. The RINEX 2 field
// formatting, the navigation record writer and the output naming live in
// rinex/ (RinexFields, RinexNavWriter, RinexNames), the temporary-file-and-
// rename writing in core/AtomicFile; the static helpers below keep their
// names for the callers and hand over to them.
//
// The converters share state and helpers only; there is no virtual
// interface. The tools window reads `ephFound` and `mesFound` directly, so the
// order of the data members below is part of the library's interface.
#pragma once

#include "core/AtomicFile.h"
#include "core/FileBlocks.h"
#include "core/VandConstants.h"
#include "gnss/Navstar.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace VANDREL {

// The measurement times read in pairs (first and second, third and fourth,
// ...): the spacing is a - b of the last pair, b kept from the pair before
// when the last pair has only its first time.
struct PairSpacing {
    int count = 0;
    double a = 0.0, b = 0.0;
    void add(double t)
    {
        (count % 2 == 0 ? a : b) = t;
        ++count;
    }
    // False, with `s` 0, when fewer than two times were added.
    bool spacing(double& s) const
    {
        s = count < 2 ? 0.0 : a - b;
        return count >= 2;
    }
};

// The log file as a scan found it: its name, the file it named (device and
// inode), its size and modification time. A log that differs in any of them
// afterwards was cut, extended or replaced since, and what the scan found
// does not describe it.
struct LogFileState {
    bool valid = false;
    bool examined = false; // the state below was read from the file system
    std::string path;
    std::uintmax_t bytes = 0;
    long long modified = 0; // ns since the epoch
    unsigned long long device = 0, inode = 0;

    // Notes the state of `log` (not valid yet; the scan marks it valid when
    // it has read the log). The state of a log that cannot be examined
    // describes no file.
    void take(const std::string& log);
    // True when the state is valid, of `log`, and `log` still has it.
    bool describes(const std::string& log) const;
};

// What the scan pass of a u-blox or SOH-framed log found, kept for the
// writing passes after it: the found flags, the first position message, the
// measurement times and the first usable ephemeris. It describes the log it
// was made from while that file keeps its state.
struct LogSummary : LogFileState {
    bool position = false, measurements = false, ephemeris = false;
    double x = 0.0, y = 0.0, z = 0.0; // first usable position message
    std::uint16_t positionWeek = 0;   // its week, where the message has one
    double firstTow = 0.0, lastTow = 0.0;
    std::uint16_t firstWeek = 0, lastWeek = 0; // where the measurements carry one
    int weekTurns = 0; // times of week stepping back by more than half a week
    PairSpacing pairs; // of the measurement times
    RawEphem firstEphemeris{};

    // Clears the summary for a new scan of `log`.
    void start(const std::string& log);
};

class GNSSSensor {
public:
    GNSSSensor();
    ~GNSSSensor();

    std::vector<SatParameters> getGPSsatVec() const;
    std::vector<OrbitalParameters> getSatOrbitVec() const;
    void clearSatAndOrbVector();

    // lng = arr[pos..pos+3] as a signed 32-bit big-endian number.
    void arrayToLong(char* arr, int pos, long& lng);
    // RINEX navigation number D19.12 (RINEX 2.10 navigation message, format D19.12).
    void floatToRINAVstring(double dIn, std::string& navString);
    // The same form with `prec` fraction digits right-justified in `wd` - 1 columns.
    void floatToRINAVstring(double dIn, std::string& navString, int wd, int prec);
    // RINEX signal-strength digit 1..9 of a carrier-to-noise density in dB-Hz.
    unsigned short snrOneToNine(short sn);
    // Decodes one ephemeris and keeps it in GPSsatVec/SatOrbitVec unless the
    // same satellite with the same time of clock is already there.
    void parseEphemeris(RawEphem& Nrb);
    // Decodes one ephemeris and writes it to `fout` as a RINEX 2 GPS
    // navigation record unless that satellite's last written record has the
    // same time of clock.
    void parseAndWriteEphemeris(RawEphem& Nrb);
    // Bitwise CRC-24Q step (RTCM 3 frame check, polynomial 0x1864CFB).
    void crc24qPTR(char* array, unsigned int nBytes, unsigned long* shiftReg);

    // --- The web address in the "visit" COMMENT record -----------------------
    // Every converter constructed after the call writes `address` (at most 44
    // characters are used) into columns 13 to 56 of COMMENT_CHECK_N_REL.
    // The default is kDefaultWebAddress. Safe to call from any thread.
    static constexpr const char* kDefaultWebAddress = "http://www.vandrel.com.ua/tools";
    static void setWebAddress(const std::string& address);
    static std::string webAddress();

    // --- Output file names ---------------------------------------------------
    // RINEX file name for the log `logPath`: the extension of the file's base
    // name (the characters after the last "." of the name, not of a folder) is
    // replaced by `yearDigits` (two characters) followed by `kind` ('o' or
    // 'n'); a base name without "." gets "." + yearDigits + kind appended. The
    // folder is kept. Returns false (and leaves `outPath` empty) when the
    // name would be the log file itself, when the base name is empty, or when
    // `yearDigits` is not two decimal digits.
    static bool rinexFileName(const std::string& logPath, const std::string& yearDigits, char kind,
                              std::string& outPath);
    // The same with the two year digits of TimeOfFirstObs (its columns 5-6).
    bool rinexFileName(const std::string& logPath, char kind, std::string& outPath) const;

    // Full GPS week of a raw ephemeris (its 10-bit week resolved next to
    // GPSweek, or the computer's date while GPSweek is 0) and the two year
    // digits of its time of clock; that time of week also in `toc` if given.
    void ephemerisWeekAndYear(RawEphem& Nrb, unsigned long& week, std::string& yearDigits,
                              double* toc = nullptr) const;

    // --- Writing a RINEX file safely -----------------------------------------
    // Opens `fout` (C locale) on a temporary name in the folder of `path`;
    // closeRinexFile() then renames it to `path`, so an existing file of that
    // name is replaced only by a complete one. closeRinexFile() returns false
    // (and removes the temporary file) when any write failed.
    bool openRinexFile(const std::string& path);
    bool closeRinexFile();
    // Drops a file opened by openRinexFile without touching `path`.
    void abandonRinexFile();
    // The files of one conversion belong together, so they replace their
    // targets together: finishRinexFile() closes the file opened by
    // openRinexFile and holds it, complete, under its temporary name (false,
    // and every held file dropped, when a write failed);
    // putRinexFilesInPlace(true) then renames every held file over its
    // target, none when a target is write-protected. putRinexFilesInPlace
    // (false), or any failure, drops them all and leaves every target as it
    // was. Returns whether the files were put in place.
    bool finishRinexFile();
    bool putRinexFilesInPlace(bool complete);
    // The held files of the conversion `write()` makes, put in place when
    // it succeeds and the log still has the state `scanned` it had when it
    // was scanned (not cut, extended or replaced since); otherwise every one
    // dropped and false.
    bool writeConversion(const std::string& binFileName, const LogFileState& scanned,
                         const std::function<bool()>& write);
    // The conversion of a u-blox or SOH-framed log that scanRawFile scanned
    // into `summary`: nothing while no message was found; the scan serves
    // while the log is unchanged, another log (or none scanned) is scanned
    // again by `scanAgain()` (the found flags stay as scanRawFile set them);
    // a log changed since its scan is not what the found flags describe and
    // is not converted. Then writeConversion with `writeFiles()`.
    bool convertScannedLog(const std::string& binFileName, const LogSummary& summary,
                           const std::function<bool()>& scanAgain, const std::function<bool()>& writeFiles);
    // Runs, when set, each time a conversion opens the log again after its
    // scan, before it reads it.
    std::function<void()> beforeLogPass;
    void startLogPass() const
    {
        if (beforeLogPass)
            beforeLogPass();
    }

    // --- Steps shared by the u-blox and SOH-framed converters ---------------
    // Frame search: slides the six-byte window (a shift register) over `in`
    // until its first `startCount` bytes equal `start`, copies it into
    // dbuf[0..5] and asks
    // `bodyBytes()` how many bytes of the frame follow the window (negative:
    // no frame of ours can start here). Those are read into dbuf[6] onward
    // and `good(bodyBytes)` checks the frame. After a false start or a bad
    // or cut frame the search resumes one byte after that start, so a good
    // frame inside the skipped bytes is still found. False at the end.
    bool searchFrame(std::ifstream& in, const unsigned char* start, int startCount,
                     const std::function<long()>& bodyBytes, const std::function<bool(std::size_t)>& good);
    // Opens the log in binary mode and runs `step` on it; false when the log
    // cannot be opened.
    static bool withLog(const std::string& path, const std::function<void(std::ifstream&)>& step);
    // One scan pass on `fin`: opens the log, lets `found` search it, closes
    // it. `opened` tells whether the log could be opened.
    bool scanPass(const std::string& path, const std::function<bool(std::ifstream&)>& found, bool& opened);
    // ApproxPositionXYZ from GPSX, GPSY, GPSZ: the zero record followed by
    // the "no position data found" comment when `found` is false or a
    // coordinate is 0, not finite or wider than its F14.4. Each line ends in
    // a line end.
    void setApproxPosition(bool found);
    // TIME OF FIRST OBS / TIME OF LAST OBS record of the date in `t`
    // (label of 20 columns), with its line end.
    static std::string observationTimeRecord(const TimeConverter& t, const char* label);
    // The measurement times read in pairs (first and second, third and
    // fourth, ...): `spacing` = a - b of the last pair, b kept from the pair
    // before when the last pair has only its first time. False, with
    // `spacing` 0, when fewer than two times are read.
    static bool lastPairSpacing(const std::function<bool(double&)>& nextTime, double& spacing);
    // INTERVAL record of the spacing `d` (s) rounded to whole seconds, with
    // its line end.
    static std::string intervalRecord(double d);
    // RINEX 2.10 epoch line up to the satellite list: date and time of `t`,
    // epoch flag 0 and the satellite count (1X,I2.2,4(1X,I2),F11.7,2X,I1,I3);
    // empty when the time does not fit those fields.
    static std::string epochLineStart(const TimeConverter& t, int count);
    // The observation file: header (with `typesOfObserv` as the # / TYPES
    // OF OBSERV record), then `writeEpochs` on the reopened log. The name
    // comes from TimeOfFirstObs; the file is put in place at once. False
    // when the log or the file cannot be opened or written.
    bool writeObservationFile(const std::string& binFileName, const std::string& pointName,
                              const std::string& antennaHeight, const std::string& typesOfObserv,
                              const std::function<void(std::ifstream&)>& writeEpochs);
    // The navigation file: header, then `writeRecords` on the log. The year
    // digits of the name come from TimeOfFirstObs, or from
    // `yearWithoutObservations` when no observation time is known; the file
    // is put in place at once.
    bool writeNavigationFile(const std::string& binFileName,
                             const std::function<bool(std::string&)>& yearWithoutObservations,
                             const std::function<void(std::ifstream&)>& writeRecords);
    // The parts of the two above for converters that read the log
    // themselves: the observation file named, opened and its header
    // written; the navigation file's name; its header.
    bool startObservationFile(const std::string& binFileName, const std::string& pointName,
                              const std::string& antennaHeight, const std::string& typesOfObserv);
    bool navigationFileName(const std::string& binFileName,
                            const std::function<bool(std::string&)>& yearWithoutObservations,
                            std::string& navName) const;
    void writeNavigationHeader();
    // Week and year digits (as ephemerisWeekAndYear) of the first usable
    // ephemeris of a scanned log; false when it holds none.
    bool firstEphemerisWeekAndYear(const LogSummary& summary, unsigned long& week, std::string& yearDigits) const;

    // --- The passes of the converters that scan the log once ---------------
    // (u-blox and SOH-framed: the log read through one block buffer, frames
    // of at most MAXBUFFERSIZE bytes, each starting with a `lead` byte.)
    // The scan pass: `summary` started for the log, `atLead` run as
    // forEachLead runs it (at least the six-byte window at each lead byte),
    // then the summary marked valid. False when the log cannot be opened or
    // read.
    template <typename AtLead>
    static bool scanFrames(LogSummary& summary, const std::string& binFileName, unsigned char lead, AtLead atLead)
    {
        summary.start(binFileName);
        FileBlocks log(MAXBUFFERSIZE);
        if (!log.open(binFileName))
            return false;
        forEachLead(log, lead, 6, MAXBUFFERSIZE, atLead);
        summary.valid = !log.readFailed();
        return summary.valid;
    }
    // The found flags from a scan pass: when it could not open the log
    // (`scanned` false) posFound is false and the other two stay as they
    // were. Returns `scanned`.
    bool takeFoundFlags(bool scanned, const LogSummary& summary);
    // Every good frame of the rest of `log`, in order: `frameAt(bytes,
    // available)` gives the length of the good frame starting at a lead
    // byte (0: none starts there). The frame is copied to dbuf, dl set to
    // its length less the `framing` bytes around its data, then `use()`
    // runs; the search goes on after the frame.
    template <typename FrameAt, typename Use>
    void forEachFrame(FileBlocks& log, unsigned char lead, std::size_t framing, FrameAt frameAt, Use use)
    {
        forEachLead(log, lead, 6, MAXBUFFERSIZE, [&](const unsigned char* p, std::size_t avail, std::uint64_t) {
            const std::size_t length = frameAt(p, avail);
            if (length == 0)
                return std::size_t{1};
            std::memcpy(dbuf, p, length);
            dl = static_cast<std::uint32_t>(length - framing);
            use();
            return length;
        });
    }
    // The epochs pass: the log opened again and forEachFrame run on it;
    // `appendEpoch(text)` adds the epoch lines of the frame in dbuf (false:
    // the frame gives no epoch). The lines reach fout through one line
    // buffer. False when the log cannot be opened or read.
    template <typename FrameAt, typename AppendEpoch>
    bool writeFrameEpochs(const std::string& binFileName, unsigned char lead, std::size_t framing, FrameAt frameAt,
                          AppendEpoch appendEpoch)
    {
        FileBlocks log(MAXBUFFERSIZE);
        startLogPass();
        if (!log.open(binFileName))
            return false;
        std::string text;
        text.reserve(1u << 16);
        forEachFrame(log, lead, framing, frameAt, [&] {
            if (appendEpoch(text) && text.size() >= (1u << 16) - 4096) {
                writeText(text);
                text.clear();
            }
        });
        writeText(text);
        return !log.readFailed();
    }
    // The epochs through the stream search: `nextFrame()` finds the next
    // frame (false at the end), `appendEpoch(text)` as above; each epoch
    // is written to fout as soon as it is made.
    void writeEachEpoch(const std::function<bool()>& nextFrame, const std::function<bool(std::string&)>& appendEpoch);
    // The observation file: startObservationFile, then `writeEpochs()`
    // (false: the log could not be opened, and the file is dropped), then
    // finishRinexFile. False when any step fails.
    bool writeObservationFile(const std::string& binFileName, const std::string& pointName,
                              const std::string& antennaHeight, const std::string& typesOfObserv,
                              const std::function<bool()>& writeEpochs);
    // The navigation file of a scanned log: as writeNavigationFile above,
    // with the year digits of the summary's first ephemeris when no
    // observation time is known and the log read through a block buffer,
    // finished by finishRinexFile.
    bool writeNavigationFile(const std::string& binFileName, const LogSummary& summary,
                             const std::function<void(FileBlocks&)>& writeRecords);
    // `text` to fout as it is.
    void writeText(const std::string& text);

    // --- Number formatting in the C locale ----------------------------------
    // Fixed-point, `prec` decimals, right-justified in `width` columns.
    static std::string fixedField(double value, int width, int prec);
    // A RINEX 2 observation value, F14.3; 14 blanks when the value is not
    // finite or does not fit the 14 columns (9999999999.999 down to
    // -999999999.999), so a corrupt measurement never shifts the line.
    static std::string observationField(double value);
    // Integer right-justified in `width` columns.
    static std::string intField(long long value, int width);
    // Left-justified text cut or blank-padded to `width` columns.
    static std::string textField(const std::string& text, std::size_t width);
    // A C decimal number at the start of `text` (leading blanks skipped),
    // 0 when the text holds no number; as atof() in the C locale, except that
    // a decimal comma between digits ("1,5") reads as a decimal point.
    static double parseCDecimal(const std::string& text);

    bool posFound;
    bool ephFound;
    bool mesFound;
    char dbuf[MAXBUFFERSIZE];
    std::uint32_t dl;
    std::uint32_t bp;
    std::ofstream fout;
    std::ifstream fin;
    std::string Interval;
    std::string TimeOfFirstObs;
    std::string TimeOfLastObs;
    std::string ApproxPositionXYZ;
    std::string IonAlpha;
    std::string IonBetha;
    std::string UTCdata;
    std::string LeapSeconds;
    std::string PGM_RUNBY_DATE;
    std::string RINEX_VERSION_TYPE;
    std::string RINEX_VERSION_TYPE_NAV;
    std::string END_OF_HEADER;
    std::string RAW_DATA_INTERPOLATED;
    std::string COMMENT_CHECK_N_REL;
    std::string COMMENT_FULL_PT_DESC;
    std::string NOW_ON_KIN;
    std::string START_MOVING_ANTENNA;
    std::string NEW_SITE_OCCUPATION;
    std::string START_NEW_SITE;
    std::string ANTENNA_DELTA_H_E_N;
    std::string MARKER_NAME;
    std::string MARKER_NAME2;
    std::string MARKER_NUMBER;
    std::string OBSERVER_AGENCY;
    std::string REC_TYPE_VERS;
    std::string ANT_TYPE;
    std::string WAVELENGTH_FACT;
    std::string TYPES_OF_OBSERV;
    double GPSX;
    double GPSY;
    double GPSZ;
    // GPS week (continuous) of the epochs being written; 0 while unknown. It
    // is also the reference week for resolving broadcast 10-bit weeks.
    std::uint16_t GPSweek;
    double TOC[33];
    SatParameters GPSsat;
    OrbitalParameters SatOrbit;
    std::vector<SatParameters> GPSsatVec;
    std::vector<OrbitalParameters> SatOrbitVec;

private:
    // The navigation file named as navigationFileName names it: `openLog()`
    // (false: the log cannot be opened), the file opened and its header
    // written, `writeRecords()` (false: the log could not be read), the file
    // finished.
    bool writeNavigationPass(const std::string& binFileName,
                             const std::function<bool(std::string&)>& yearWithoutObservations,
                             const std::function<bool()>& openLog, const std::function<bool()>& writeRecords);

    // TOCwritten[prn]: a record of that satellite was written, so TOC[prn]
    // is meaningful even when it is 0.0 (a clock epoch at the week start).
    bool TOCwritten[33];
    // The RINEX file being written through `fout` (its target and temporary
    // names).
    AtomicFile rinexFile;
    // The files finished by finishRinexFile, not yet in place.
    std::vector<AtomicFile> heldFiles;
};

} // namespace VANDREL
