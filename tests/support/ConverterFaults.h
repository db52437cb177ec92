// The check every receiver-log converter (Ublox, Marconi) passes on faulty
// logs: a log cut anywhere, frames among random bytes, random bytes alone.
#pragma once

#include "UbxSohLogs.h"

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace vandtest
