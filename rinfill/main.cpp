// rinfill: densifies a RINEX 2 observation file. Every gap of exactly one
// sampling interval between consecutive epochs is filled with epochs at the
// interpolation interval, each observation interpolated by Neville's
// algorithm over a sliding window of eight epochs.

#include "console.h"
#include "genepoch.h"
#include "gpstime.h"
#include "progress.h"
#include "rinex.h"
#include "scanargs.h"
#include "sighndl.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rinfill;

namespace {

const char* const Banner = "rinfill -- Version 1.04.01 December, 2001";
const char* const DefaultStart = "19700101000000";
const char* const DefaultEnd = "21000101000000";
constexpr std::size_t FlushThreshold = 1 << 20;

// The output file. Written to a temporary file beside the named one and
// renamed over it only when the run completes, so that a failed run leaves
// an existing file as it was; an existing file the user may not write is
// refused as opening it for writing would be, and a symbolic link is
// followed to the file it names. Outputs that are not regular files (a
// device, a pipe) are written directly.
class Output {
public:
    explicit Output(const char* name) : name_(name) {}
    ~Output() { abandon(); }

    bool open()
    {
        struct stat st;
        const bool exists = ::stat(name_.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            file_ = std::fopen(name_.c_str(), "wb");
            return file_ != nullptr;
        }
        if (exists && ::access(name_.c_str(), W_OK) != 0)
            return false;
        if (exists) {
            // The result replaces the file itself, not a link to it.
            if (char* target = ::realpath(name_.c_str(), nullptr)) {
                name_ = target;
                std::free(target);
            }
        }
        tempName_ = name_ + ".XXXXXX";
        int fd = -1;
        {
            // A signal between the two would leave the file behind.
            const SignalBlock block;
            fd = ::mkstemp(tempName_.data());
            setSignalCleanupPath(fd < 0 ? nullptr : tempName_.c_str());
        }
        if (fd < 0) {
            tempName_.clear();
            return false;
        }
        mode_t mode;
        if (exists) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            abandon();
            return false;
        }
        return true;
    }

    std::string& buffer() { return buffer_; }

    bool flushIfFull() { return buffer_.size() < FlushThreshold || flush(); }

    bool flush()
    {
        if (!buffer_.empty()) {
            if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
                return false;
            buffer_.clear();
        }
        return std::ferror(file_) == 0;
    }

    // Writes what is left, closes, and puts the file in place.
    bool finish()
    {
        bool ok = flush();
        ok = std::fflush(file_) == 0 && ok;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (ok && !tempName_.empty()) {
            const SignalBlock block;
            ok = std::rename(tempName_.c_str(), name_.c_str()) == 0;
            if (ok) {
                tempName_.clear();
                setSignalCleanupPath(nullptr);
            }
        }
        if (!ok)
            abandon();
        return ok;
    }

    // Drops a partly written result.
    void abandon()
    {
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
        if (!tempName_.empty()) {
            const SignalBlock block;
            ::unlink(tempName_.c_str());
            setSignalCleanupPath(nullptr);
            tempName_.clear();
        }
    }

private:
    std::string name_;
    std::string tempName_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
};

// A window text YYYYMMDDhhmmss as a time.
enum class WindowText { Ok, NotFourteenDigits, NoSuchTime };

WindowText parseWindowText(const char* text, GpsTime& t)
{
    if (std::strlen(text) != 14)
        return WindowText::NotFourteenDigits;
    for (int i = 0; i < 14; ++i)
        if (text[i] < '0' || text[i] > '9')
            return WindowText::NotFourteenDigits;
    auto num = [text](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    const int year = num(0, 4), month = num(4, 2), day = num(6, 2), hour = num(8, 2), minute = num(10, 2);
    const int second = num(12, 2);
    // 31 February would silently become 3 March: refused like month 13.
    static constexpr int DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return WindowText::NoSuchTime;
    const int monthDays = DaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    if (day < 1 || day > monthDays || hour > 23 || minute > 59 || second > 60)
        return WindowText::NoSuchTime;
    t = gpsFromFields(year, month, day, hour, minute, second);
    return WindowText::Ok;
}

// Reads the -s or -e text; false after the message.
bool windowTime(const char* text, const char* what, const char* option, GpsTime& t)
{
    switch (parseWindowText(text, t)) {
    case WindowText::Ok:
        return true;
    case WindowText::NotFourteenDigits:
        say(stderr, "*** ERROR: %s date & time (%s) must be 14 digits YYYYMMDDhhmmss: %s\n", what, option,
            consoleQuote(text).c_str());
        return false;
    case WindowText::NoSuchTime:
        say(stderr, "*** ERROR: %s date & time (%s) is not a valid date and time: %s\n", what, option, text);
        return false;
    }
    return false;
}

// Time differences as the driver compares them: rounded to 0.1 s, then
// truncated to whole seconds.
long wholeSeconds(double seconds)
{
    const double r = std::trunc(roundTo(seconds, 1));
    if (r > 1e9)
        return 1000000000L;
    if (r < -1e9)
        return -1000000000L;
    return static_cast<long>(r);
}

// An epoch time in the out-of-synch message.
std::string synchTime(const GpsTime& t)
{
    const CalendarTime c = calendarForPrinting(t);
    char text[96];
    std::snprintf(text, sizeof text, "%3d%3d%3d%3d%3d%#11.7g (%#.7Lg) ", c.year % 100, c.month, c.day, c.hour,
                  c.minute, c.second, absoluteSeconds(t));
    return text;
}

struct Run {
    // Options
    bool listing = false;
    long interval = 0;  // n
    long rate = 0;      // D, whole seconds
    long perGap = 0;    // E
    GpsTime start, end;

    RINEXHeader outHeader;
    Output* out = nullptr;
    const char* outName = nullptr;

    // The window: at most eight copies, oldest at head.
    std::array<RINEXEpoch, WindowSize> ring{};
    int head = 0, size = 0;
    long long segmentTaken = 0; // taken epochs since the start or the last event record
    bool full = false;
    std::array<RINEXEpoch, MaxGapEpochs> gapBuffer{};

    RINEXEpoch& at(int position) { return ring[(head + position - 1) % WindowSize]; } // 1 = oldest

    // Passes what has gathered in the output buffer to the file.
    bool flushed()
    {
        if (out->flushIfFull())
            return true;
        say(stderr, "*** ERROR: Unable to write file: %s\n", outName);
        return false;
    }

    bool write(const RINEXEpoch& e)
    {
        if (!writeEpoch(out->buffer(), outHeader, e)) {
            say(stderr, "*** ERROR: A value of the epoch at%s does not fit its RINEX field.\n",
                formatEpochTime(e.time).c_str());
            return false;
        }
        return flushed();
    }

    bool writeOriginal(int position)
    {
        listEpoch(listing, "    Writing original epoch: ", at(position));
        return write(at(position));
    }

    // Writes window epoch p and the interpolated epochs of the gap after it.
    bool process(int position)
    {
        if (!writeOriginal(position))
            return false;
        const RINEXEpoch& here = at(position);
        const RINEXEpoch& next = at(position + 1);
        if (wholeSeconds(secondsBetween(next.time, here.time)) != rate)
            return true; // a data gap or a shorter step: nothing inserted
        const RINEXEpoch* window[WindowSize];
        for (int w = 0; w < WindowSize; ++w)
            window[w] = &at(w + 1);
        const int inserted = static_cast<int>(std::min<long>(perGap, MaxGapEpochs));
        fillGap(here.time, window, WindowSize, outHeader.numObsTypes, inserted, static_cast<double>(interval),
                gapBuffer.data());
        for (int i = 0; i < inserted; ++i) {
            listEpoch(listing, "Writing interpolated epoch: ", gapBuffer[i]);
            if (!write(gapBuffer[i]))
                return false;
        }
        return true;
    }

    bool take(const RINEXEpoch& e)
    {
        ++segmentTaken;
        if (segmentTaken > WindowSize) {
            if (!full) {
                full = true;
                for (int p = 1; p <= 4; ++p)
                    if (!process(p))
                        return false;
            } else if (!process(4)) {
                return false;
            }
            head = (head + 1) % WindowSize;
            --size;
        }
        ring[(head + size) % WindowSize] = e;
        ++size;
        return true;
    }

    // Writes what the window still holds: at the end of the input and before
    // an event record, across which nothing is interpolated. Fewer than eight
    // epochs cannot carry an eight-point polynomial and are written as read.
    bool flushWindow()
    {
        if (segmentTaken >= WindowSize) {
            for (int p = full ? 4 : 1; p < WindowSize; ++p)
                if (!process(p))
                    return false;
            if (!writeOriginal(WindowSize))
                return false;
        } else {
            for (int p = 1; p <= size; ++p)
                if (!writeOriginal(p))
                    return false;
        }
        head = size = 0;
        segmentTaken = 0;
        full = false;
        return true;
    }

    bool writeText(const std::string& text)
    {
        out->buffer().append(text);
        return flushed();
    }
};

// Reads records up to the next observation epoch, skipping event records.
// An epoch of which the end of the input left no satellite is no epoch.
EpochRead readObservationEpoch(LineReader& in, const RINEXHeader& header, RINEXEpoch& epoch, std::string& text)
{
    for (;;) {
        const EpochRead r = readEpoch(in, header, epoch, text);
        if (r == EpochRead::Cut && epoch.numSatellites == 0)
            return EpochRead::End;
        if (r != EpochRead::Event)
            return r;
    }
}

// What tells that the input changed while it was read: its size and its
// time of last modification.
bool sameFileState(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The input file, closed on every return.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, CloseFile>;

int fail(Output* out)
{
    if (out)
        out->abandon();
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    installFatalSignalHandlers();

    char inName[ScanTextSize] = {}, outName[ScanTextSize] = {};
    char startText[ScanTextSize] = {}, endText[ScanTextSize] = {};
    long n = 0;
    int haveIn = 0, haveOut = 0, haveStart = 0, haveEnd = 0, haveN = 0, haveList = 0;
    // The scanner reports its own errors; what it found decides below.
    scanargs(argc, argv, "-i char; -o char; -s char; -e char; -n long = 5; -t;", &haveIn, inName, &haveOut,
             outName, &haveStart, startText, &haveEnd, endText, &haveN, &n, &haveList);

    if (!haveIn || !haveOut || !haveN) {
        say(stderr,
            "\n%s\n\n"
            "Usage: rinfill -i <input file name> -o <output file name> \n"
            "               [-s <starting date & time> -e <ending date & time>] \n"
            "               -n <interpolation increment>\n\n",
            Banner);
        return 1;
    }
    if (n <= 0) {
        say(stderr, "*** ERROR: Interpolation increment (-n) must be a whole number of seconds above 0.\n");
        return 1;
    }
    if (!haveStart)
        std::strcpy(startText, DefaultStart);
    if (!haveEnd)
        std::strcpy(endText, DefaultEnd);

    Run run;
    run.listing = haveList != 0;
    run.interval = n;
    run.outName = outName;
    if (!windowTime(endText, "Ending", "-e", run.end) || !windowTime(startText, "Starting", "-s", run.start))
        return 1;
    if (!isBefore(run.start, run.end)) {
        say(stderr, "*** ERROR: Starting date & time (-s) %s is not before the ending date & time (-e) %s.\n",
            startText, endText);
        return 1;
    }

    const InputFile inFile(std::fopen(inName, "rb"));
    if (!inFile) {
        say(stderr, "*** ERROR: Unable to open file: %s\n", inName);
        return 1;
    }
    // A file that a receiver or a copy still writes, or that is cut or
    // rewritten while it is read, would give a result of neither content.
    struct stat inputAtStart;
    if (::fstat(::fileno(inFile.get()), &inputAtStart) != 0) {
        say(stderr, "*** ERROR: Unable to read file: %s\n", inName);
        return 1;
    }
    {
        // Never write over the file being read, under whatever name.
        struct stat inStat, outStat;
        if (std::strcmp(inName, outName) == 0 ||
            (::fstat(::fileno(inFile.get()), &inStat) == 0 && ::stat(outName, &outStat) == 0 &&
             inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino)) {
            say(stderr, "*** ERROR: The output file is the input file: %s\n", outName);
            return 1;
        }
    }

    LineReader in(inFile.get());
    RINEXHeader inHeader;
    if (!readHeader(in, inHeader)) {
        in.reportFailure(inName);
        return 1;
    }
    long rate = inHeader.interval;

    // The sampling rate from the first two observation epochs; with one
    // epoch it stands for both, and the rate is 0. (An event record read in
    // search of the second leaves nothing of an epoch.)
    RINEXEpoch current;
    std::string eventText;
    GpsTime times[2];
    int epochsRead = 0;
    while (epochsRead < 2) {
        const EpochRead r = readObservationEpoch(in, inHeader, current, eventText);
        if (r == EpochRead::Error) {
            in.reportFailure(inName);
            return 1;
        }
        if (r == EpochRead::End)
            break;
        times[epochsRead++] = current.time;
    }
    const long computed = epochsRead == 2 ? wholeSeconds(secondsBetween(times[1], times[0])) : 0;

    if (rate == AbsentInt) {
        say(stderr, "\n*** Warning: The sampling rate is not specified in input file header.\n"
                    "    The sampling rate was computed from the first two epoch times. \n");
        rate = computed;
    } else if (rate != computed) {
        say(stderr,
            "\n*** ERROR: Sampling rate (%ld) is not the same as that specified in \n"
            "the header INTERVAL record.\n",
            computed);
        return 1;
    }
    if (rate <= 0) {
        // An INTERVAL below 1 s, or a file with a single epoch.
        say(stderr,
            "\n*** ERROR: Sampling rate (%ld) must be at least one second; the input needs an "
            "INTERVAL of 1 s or more or two epochs at least 1 s apart.\n",
            rate);
        return 1;
    }
    if (rate % n != 0) {
        say(stderr,
            "\n*** ERROR: Interpolation interval (%2ld) must be an integral\n"
            "           division of the data sampling rate (%2ld).\n",
            n, rate);
        return 1;
    }
    run.rate = rate;
    run.perGap = rate / n - 1;

    Output output(outName);
    if (!output.open()) {
        say(stderr, "*** ERROR: Unable to open file: %s\n", outName);
        return 1;
    }
    run.out = &output;

    say(stdout, "\n%s\n        Input File Name: %s\n       Output File Name: %s\nInterpolation Increment: %ld", Banner,
        inName, outName, n);
    long long inputSize = -1;
    if (::fseeko(inFile.get(), 0, SEEK_END) == 0)
        inputSize = static_cast<long long>(::ftello(inFile.get()));
    if (inputSize < 0 || !in.rewind()) {
        say(stdout, "\n");
        say(stderr, "*** ERROR: Unable to read file: %s\n", inName);
        return fail(&output);
    }
    say(stdout, "\n        Input File size: %lld\n", inputSize);

    if (!readHeader(in, inHeader)) {
        in.reportFailure(inName);
        return fail(&output);
    }
    progressInit("Progress:", inputSize);

    run.outHeader = inHeader;
    run.outHeader.interval = static_cast<std::uint16_t>(n);
    {
        char line[128];
        std::string& c = run.outHeader.comments;
        c.append("*** Observation values in this file have been interpolated. ");
        std::snprintf(line, sizeof line, "    %-56.56s", Banner);
        c.append(line);
        std::snprintf(line, sizeof line, "    The input sample rate was%3ld seconds.                   ", rate);
        c.append(line);
        std::snprintf(line, sizeof line, "    The interpolation interval is%3d seconds.               ",
                      static_cast<int>(run.outHeader.interval));
        c.append(line);
        if (c.size() % 60 != 0) {
            say(stderr, "*** ERROR: Program error.  Comment is not a multiple of 60.\n");
            return fail(&output);
        }
    }

    bool anyTaken = false;
    bool lastTaken = false;       // the last observation epoch read was taken
    std::string eventsBeforeFirst; // event records met before the first taken epoch
    GpsTime previous;
    for (;;) {
        const EpochRead r = readEpoch(in, inHeader, current, eventText);
        if (r == EpochRead::End)
            break;
        if (r == EpochRead::Error) {
            in.reportFailure(inName);
            return fail(&output);
        }
        if (r == EpochRead::Cut) {
            // A receiver or a copy that stopped: the epoch keeps what was
            // written of it.
            if (current.numSatellites == 0) {
                say(stderr,
                    "\n*** Warning: The input ends inside the observations of the epoch at%s; none of its "
                    "satellites was read, and the epoch is left out.\n",
                    formatEpochTime(current.time).c_str());
                break;
            }
            say(stderr,
                "\n*** Warning: The input ends inside the observations of the epoch at%s; the epoch keeps "
                "the %d satellites read before the end.\n",
                formatEpochTime(current.time).c_str(), static_cast<int>(current.numSatellites));
        }
        if (r == EpochRead::Event) {
            // Event records pass through unchanged; the window is not
            // interpolated across them.
            if (!anyTaken) {
                eventsBeforeFirst.append(eventText);
            } else if (lastTaken) {
                if (!run.flushWindow() || !run.writeText(eventText))
                    return fail(&output);
            }
            continue;
        }
        if (anyTaken && isAtOrAfter(previous, current.time)) {
            say(stderr, "\n\n*** ERROR: Epoch times out of synch between %s and %s.\n", synchTime(previous).c_str(),
                synchTime(current.time).c_str());
            return fail(&output);
        }
        previous = current.time;
        if (isBefore(current.time, run.start) || isAtOrAfter(current.time, run.end)) {
            lastTaken = false;
            if (!anyTaken)
                eventsBeforeFirst.clear();
            continue;
        }
        if (!run.listing)
            progressUpdate(in.position());
        if (!anyTaken) {
            anyTaken = true;
            // TIME OF FIRST OBS writes the second with six decimals.
            const CalendarTime c = calendarForPrinting(current.time, 6);
            run.outHeader.firstObs = TimeFields{c.year, c.month, c.day, c.hour, c.minute, c.second};
            writeHeader(output.buffer(), run.outHeader);
            if (!run.writeText(eventsBeforeFirst))
                return fail(&output);
            eventsBeforeFirst.clear();
        }
        lastTaken = true;
        if (!run.take(current))
            return fail(&output);
    }
    struct stat inputAtEnd;
    if (::fstat(::fileno(inFile.get()), &inputAtEnd) != 0 || !sameFileState(inputAtStart, inputAtEnd)) {
        say(stderr, "*** ERROR: The input file changed while it was read: %s\n", inName);
        return fail(&output);
    }
    if (!anyTaken) {
        // An empty result would pass for a file without observations.
        say(stderr, "*** ERROR: No epoch of %s lies in the time window from %s to %s.\n", inName, startText,
            endText);
        return fail(&output);
    }
    if (!run.flushWindow())
        return fail(&output);

    if (!output.finish()) {
        say(stderr, "*** ERROR: Unable to write file: %s\n", outName);
        return 1;
    }
    say(stdout, "\nInterpolation complete.\n");
    return 0;
}
