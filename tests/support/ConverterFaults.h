// The checks every receiver-log converter (Ublox, Marconi, Ziduvid) passes
// on faulty logs (a log cut anywhere, frames among random bytes, random
// bytes alone) and on faulty files: a log changed while it is converted, a
// disk that takes one output but not the other, write-protected outputs.
#pragma once

#include "UbxSohLogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vandtest {

// `frames` hold `epochs` measurement frames (those `isMeasurement` tells).
// Every cut of the joined frames, after every `step`-th byte and after the
// last one, scans, and writes one epoch for each measurement frame it leaves
// whole; the frames each after `noise` random bytes in which `start1` and
// `start2` are frequent give their `epochs` epochs and a navigation file;
// 20000 random bytes alone scan and convert. `convert(log)` converts a log
// as the test's other cases do; `name` is the log's file name for the cuts.
// The random bytes come from `seed`.
template <typename Converter, typename IsMeasurement, typename Convert>
void expectEveryCompleteEpochSurvives(const std::vector<Bytes>& frames, std::size_t epochs,
                                      IsMeasurement isMeasurement, std::size_t step, const std::string& name,
                                      int noise, std::uint8_t start1, std::uint8_t start2, unsigned seed,
                                      Convert convert)
{
    const auto cuts = convertEveryCut<Converter>(frames, isMeasurement, step, name);
    ASSERT_GT(cuts.size(), 20u);
    EXPECT_EQ(cuts.back().completeFrames, epochs) << "the whole log is the last cut";
    for (const CutOutcome& o : cuts) {
        EXPECT_TRUE(o.scanned);
        EXPECT_EQ(o.epochs, o.completeFrames) << "cut at " << o.cut;
    }
    const ConversionResult r = convert(framesInNoise(frames, noise, start1, start2, seed));
    EXPECT_EQ(epochLines(r).size(), epochs);
    EXPECT_FALSE(r.nav.empty());
    std::filesystem::remove_all(r.dir);
    const ConversionResult j = convert(randomBytes(20000, seed));
    EXPECT_TRUE(j.scanned);
    EXPECT_TRUE(j.generated);
    std::filesystem::remove_all(j.dir);
}

// A log whose malformed measurement records stand around two good ones a
// second apart: the conversion keeps exactly those two (`lines`, the epoch
// lines they must give, two body lines each), the header's TIME OF FIRST OBS
// (`firstObs`) and TIME OF LAST OBS (`lastObs`) are theirs with a one-second
// INTERVAL, no line is wider than 80 columns, and the converter's stream
// searches, on the log file `logName` in r.dir, give the same header records.
// `prepare(sensor, path)` readies a new converter before those searches.
template <typename Converter, typename Prepare>
void expectOnlyTheGoodEpochs(const ConversionResult& r, const std::string& logName, const std::string (&lines)[2],
                             const std::string& firstObs, const std::string& lastObs, const std::string& why,
                             Prepare prepare)
{
    EXPECT_TRUE(r.generated) << why;
    const auto e = epochLines(r);
    ASSERT_EQ(e.size(), 2u) << why;
    EXPECT_EQ(e[0], lines[0]) << why;
    EXPECT_EQ(e[1], lines[1]) << why;
    EXPECT_EQ(r.body.size(), 4u) << why;
    EXPECT_EQ(headerLine(r.obs, "TIME OF FIRST OBS"), firstObs) << why;
    EXPECT_EQ(headerLine(r.obs, "TIME OF LAST OBS"), lastObs) << why;
    EXPECT_EQ(headerLine(r.obs, "INTERVAL").substr(0, 10), "     1.000") << why;
    std::istringstream text(r.obs);
    for (std::string l; std::getline(text, l);)
        EXPECT_LE(l.size(), 80u) << why << ": " << l;

    const std::string path = (r.dir / logName).string();
    Converter c;
    prepare(c, path);
    std::ifstream times(path, std::ios::binary);
    ASSERT_TRUE(c.getTime(times)) << why;
    EXPECT_EQ(c.TimeOfFirstObs, headerLine(r.obs, "TIME OF FIRST OBS") + "\n") << why;
    EXPECT_EQ(c.TimeOfLastObs, headerLine(r.obs, "TIME OF LAST OBS") + "\n") << why;
    std::ifstream spacing(path, std::ios::binary);
    ASSERT_TRUE(c.getSyncInterval(spacing)) << why;
    EXPECT_EQ(c.Interval, headerLine(r.obs, "INTERVAL") + "\n") << why;
}

// One conversion for the file checks below: `log` scanned with a new
// converter (scanRawFile), `afterScan()` run, then the log converted
// (generateRINEXfiles) with `beforePass` set as the converter's
// beforeLogPass. True when the conversion reports success.
using FaultConversion = std::function<bool(const std::string& log, const std::function<void()>& afterScan,
                                           const std::function<void()>& beforePass)>;

// The FaultConversion of a converter whose generateRINEXfiles takes the log,
// a point name and an antenna height (Ublox, Marconi).
template <typename Converter>
bool scanAndConvert(const std::string& log, const std::function<void()>& afterScan,
                    const std::function<void()>& beforePass)
{
    Converter c;
    c.beforeLogPass = beforePass;
    c.scanRawFile(log);
    afterScan();
    return c.generateRINEXfiles(log, "FAULT", "1.25");
}

// A log beside the outputs of an earlier conversion: the folder, the log's
// path and the two output files (observation, navigation) with their
// contents.
struct OldOutputs {
    std::filesystem::path dir;
    std::string log;
    std::string names[2];
    std::string texts[2];
};

// How a conversion of `log` (saved as `name`) goes when nothing goes wrong:
// the names of its observation and navigation files (both must be written)
// and how many times it opens the log again after its scan.
struct CleanConversion {
    std::string names[2];
    int passes = 0;
};
CleanConversion convertCleanly(const Bytes& log, const std::string& name, const FaultConversion& convert);

// `log` saved as `name` in a new folder with older files of the output
// names `clean` gives, holding texts no conversion writes.
OldOutputs logBesideOldOutputs(const Bytes& log, const std::string& name, const CleanConversion& clean);

// The older outputs are byte for byte as they were, and the folder holds
// nothing else but the log (when it is still there): no temporary file and
// no output of another name.
void expectOldOutputsKept(const OldOutputs& o, const std::string& why);

// A log cut, extended, replaced by `other` or removed after its scan (right
// after scanRawFile, before the first pass over it and before the last one)
// fails the conversion and leaves the older outputs as they were; the same
// log left alone replaces them.
void expectChangedLogFails(const Bytes& log, const Bytes& other, const std::string& name,
                           const FaultConversion& convert);

// A disk full for one output: when either output's writes fail (its
// temporary name a link to /dev/full), the conversion fails and neither
// older output is replaced.
void expectOneFailedOutputKeepsBoth(const Bytes& log, const std::string& name, const FaultConversion& convert);

// A write-protected older output (mode 0444 in a writable folder) fails the
// conversion, for the user root too, and neither older output is replaced.
void expectWriteProtectedOutputRefused(const Bytes& log, const std::string& name, const FaultConversion& convert);

} // namespace vandtest
