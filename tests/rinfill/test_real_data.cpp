// rinfill on the real 30 s observation file 07590920.05o (Trimble 5700,
// GPS L1 C1 L2 P2, three flag-4 event records): interpolation against the
// epochs it never saw, and RTKLIB's convbin reading what rinfill writes.
#include "rinfill_run.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace rinfilltest;

namespace {

const char* const Sample = "rinex/07590920.05o";

class RealData : public testing::Test {
protected:
    void SetUp() override { dir = freshDir(currentTestName()); }
    fs::path dir;
};

struct RawRecord {
    std::vector<std::string> lines;
    bool event = false;
    double secondOfDay = 0;
};

// Splits the file into header lines and records, by the epoch lines' own
// counts of satellites (four types: one line each) or of special records.
void splitRecords(const std::string& text, std::vector<std::string>& header, std::vector<RawRecord>& records)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        header.push_back(line);
        if (line.find("END OF HEADER") != std::string::npos)
            break;
    }
    while (std::getline(in, line)) {
        RawRecord r;
        r.lines.push_back(line);
        const int flag = std::stoi(line.substr(26, 3));
        const int count = std::stoi(line.substr(29, 3));
        r.event = flag >= 2;
        if (!r.event)
            r.secondOfDay = std::stoi(line.substr(9, 3)) * 3600.0 + std::stoi(line.substr(12, 3)) * 60.0 +
                            std::stod(line.substr(15, 11));
        for (int i = 0; i < count && std::getline(in, line); ++i)
            r.lines.push_back(line);
        records.push_back(r);
    }
}

// Bounds held by the interpolation of this file (see the measured values the
// test prints): carrier phase in cycles, pseudorange in metres.
// The receiver's clock wanders by about a cycle within a minute (common to
// all satellites), and the code noise is metre-level, so these are the
// physical limits of 8-point interpolation at 60 s spacing, not rounding.
constexpr double PhaseBoundCentred = 2.5, RangeBoundCentred = 3.5; // measured 1.70 cycles, 2.51 m
constexpr double PhaseBoundEdge = 4.0, RangeBoundEdge = 4.5;       // measured 2.90 cycles, 3.19 m
// Against Lagrange's polynomial through the same eight epochs of the 60 s
// file: the values are written with 1 mm resolution.
constexpr double PolynomialBound = 0.002;

struct ErrorStats {
    double maxAbs = 0;
    int count = 0;
    void add(double e)
    {
        maxAbs = std::max(maxAbs, std::fabs(e));
        ++count;
    }
};

} // namespace

TEST_F(RealData, DroppedEpochsAreRecoveredFromA60SecondFile)
{
    VAND_REQUIRE_DATA(Sample);
    const std::string original = readFile(vandtest::dataPath(Sample));
    std::vector<std::string> header;
    std::vector<RawRecord> records;
    splitRecords(original, header, records);

    // The 60 s file: every epoch on a whole minute, every event record, INTERVAL 60.
    std::string sixty;
    for (const std::string& h : header)
        sixty += (h.find("INTERVAL") != std::string::npos ? "    60.0000" + h.substr(11) : h) + "\n";
    std::vector<const RawRecord*> dropped;
    std::vector<double> keptTimes;
    std::vector<int> keptSegment;
    int segment = 0;
    for (const RawRecord& r : records) {
        const bool onMinute = !r.event && static_cast<long>(std::lround(r.secondOfDay)) % 60 == 0;
        if (r.event)
            ++segment;
        if (r.event || onMinute) {
            for (const std::string& l : r.lines)
                sixty += l + "\n";
            if (onMinute) {
                keptTimes.push_back(r.secondOfDay);
                keptSegment.push_back(segment);
            }
        } else {
            dropped.push_back(&r);
        }
    }
    writeFile(dir / "sixty.obs", sixty);
    const RunResult run = runRinfill({"-i", "sixty.obs", "-o", "thirty.obs", "-n", "30"}, dir);
    ASSERT_EQ(run.code, 0) << run.err;

    const ParsedFile orig = parseRinex(original, 4);
    const ParsedFile out = parseRinex(readFile(dir / "thirty.obs"), 4);
    const auto origEpochs = orig.epochs();
    auto originalAt = [&](double t) -> const ParsedEpoch* {
        for (const ParsedEpoch* e : origEpochs)
            if (std::fabs(e->secondOfDay - t) < 0.05)
                return e;
        return nullptr;
    };

    const ParsedFile sixtyParsed = parseRinex(sixty, 4);
    const auto keptEpochs = sixtyParsed.epochs();
    ASSERT_EQ(keptEpochs.size(), keptTimes.size());

    // The gap starting at kept epoch j (1-based) of a run of n between event
    // records is interpolated from epochs w .. w + 7, w = min(max(j - 3, 1), n - 7).
    struct GapWindow { std::size_t first; bool centred; };
    auto windowOf = [&](double gapStart) {
        std::size_t i = 0;
        while (i < keptTimes.size() && std::fabs(keptTimes[i] - gapStart) > 0.05)
            ++i;
        std::size_t first = i, last = i;
        while (first > 0 && keptSegment[first - 1] == keptSegment[i])
            --first;
        while (last + 1 < keptTimes.size() && keptSegment[last + 1] == keptSegment[i])
            ++last;
        const long j = static_cast<long>(i - first) + 1, n = static_cast<long>(last - first) + 1;
        const long w = std::min(std::max(j - 3, 1L), n - 7);
        return GapWindow{first + static_cast<std::size_t>(w - 1), j >= 4 && j <= n - 4};
    };
    double polynomialError = 0;

    // Errors by kind: [centred, first/last gaps] x [carrier phase (cycles), pseudorange (m)].
    ErrorStats stats[2][2];
    int inserted = 0;
    for (const ParsedEpoch* e : out.epochs()) {
        bool kept = false;
        for (double t : keptTimes)
            kept = kept || std::fabs(t - e->secondOfDay) < 0.05;
        if (kept)
            continue;
        ++inserted;
        const ParsedEpoch* truth = originalAt(e->secondOfDay);
        const ParsedEpoch* before = originalAt(e->secondOfDay - 30.0);
        const ParsedEpoch* after = originalAt(e->secondOfDay + 30.0);
        ASSERT_TRUE(truth && before && after) << e->secondOfDay;
        // The inserted epoch lies on the gap start + 30 s; the receiver's own
        // epoch may be 1 ms off it (clock-steered time tags): move the truth
        // along the slope of its neighbours.
        const double dt = e->secondOfDay - truth->secondOfDay;
        const GapWindow win = windowOf(e->secondOfDay - 30.0);
        const int where = win.centred ? 0 : 1;
        for (const auto& [sat, values] : e->obs) {
            ASSERT_TRUE(truth->obs.count(sat)) << sat;
            for (int k = 0; k < 4; ++k) {
                std::vector<double> x, y;
                for (std::size_t w = win.first; w < win.first + 8; ++w) {
                    const auto& v = keptEpochs[w]->obs.at(sat)[k];
                    if (v) {
                        x.push_back(keptEpochs[w]->secondOfDay - 3600.0);
                        y.push_back(*v);
                    }
                }
                ASSERT_EQ(values[k].has_value(), x.size() == 8u) << e->secondOfDay << " " << sat << " " << k;
                if (!values[k] || !truth->obs.at(sat)[k])
                    continue;
                const double poly = lagrangeAt(x, y, e->secondOfDay - 3600.0);
                polynomialError = std::max(polynomialError, std::fabs(*values[k] - poly));
                const double slope = (*after->obs.at(sat)[k] - *before->obs.at(sat)[k]) /
                                     (after->secondOfDay - before->secondOfDay);
                const double expected = *truth->obs.at(sat)[k] + slope * dt;
                const int kind = (k == 0 || k == 2) ? 0 : 1; // L1, L2 phase; C1, P2 range
                stats[where][kind].add(*values[k] - expected);
            }
        }
    }
    std::cout << "re-inserted epochs: " << inserted << "\n"
              << "centred windows:   phase max " << stats[0][0].maxAbs << " cycles (" << stats[0][0].count
              << "), range max " << stats[0][1].maxAbs << " m (" << stats[0][1].count << ")\n"
              << "first/last gaps:   phase max " << stats[1][0].maxAbs << " cycles (" << stats[1][0].count
              << "), range max " << stats[1][1].maxAbs << " m (" << stats[1][1].count << ")\n"
              << "against Lagrange's polynomial: max " << polynomialError << "\n";
    EXPECT_LT(polynomialError, PolynomialBound);
    ASSERT_GE(inserted, 50);
    ASSERT_GT(stats[0][0].count, 300);
    ASSERT_GT(stats[1][0].count, 50);
    EXPECT_LT(stats[0][0].maxAbs, PhaseBoundCentred);
    EXPECT_LT(stats[0][1].maxAbs, RangeBoundCentred);
    EXPECT_LT(stats[1][0].maxAbs, PhaseBoundEdge);
    EXPECT_LT(stats[1][1].maxAbs, RangeBoundEdge);
}

TEST_F(RealData, ConvbinReadsTheFiveSecondFile)
{
    VAND_REQUIRE_DATA(Sample);
    VAND_REQUIRE_PROGRAM("convbin");
    const RunResult run = runRinfill({"-i", vandtest::dataPath(Sample), "-o", "five.obs", "-n", "5"}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string ours = readFile(dir / "five.obs");
    const ParsedFile mine = parseRinex(ours, 4);
    const auto epochs = mine.epochs();
    // 96 epochs before the first event record, 21 between the first two and 3
    // after: their 95 and 20 gaps of 30 s take five epochs each.
    ASSERT_EQ(epochs.size(), 96u + 95u * 5u + 21u + 20u * 5u + 3u);
    EXPECT_EQ(countLines(ours, "RINEX FILE SPLICE; other post-header comments skipped       COMMENT\n"), 3);

    const std::string cmd = "cd '" + dir.string() + "' && convbin -r rinex -v 2.10 -o convbin.obs five.obs 2> convbin.err";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string log = readFile(dir / "convbin.err");
    const std::string summary = "O=" + std::to_string(epochs.size()) + " ";
    EXPECT_NE(log.rfind(summary), std::string::npos) << log.substr(log.size() > 200 ? log.size() - 200 : 0);
    for (const char* complaint : {"error", "Error", "invalid", "warning"})
        EXPECT_EQ(log.find(complaint), std::string::npos) << complaint;

    // convbin writes the types as C1 L1 P2 L2: every value must be what rinfill wrote.
    const std::string theirsText = readFile(dir / "convbin.obs");
    ASSERT_NE(theirsText.find("     4    C1    L1    P2    L2"), std::string::npos);
    const ParsedFile theirsFile = parseRinex(theirsText, 4);
    const auto theirs = theirsFile.epochs();
    ASSERT_EQ(theirs.size(), epochs.size());
    const int order[4] = {1, 0, 3, 2};
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        ASSERT_NEAR(theirs[i]->secondOfDay, epochs[i]->secondOfDay, 1e-6) << i;
        ASSERT_EQ(theirs[i]->obs.size(), epochs[i]->obs.size()) << i;
        for (const auto& [sat, values] : epochs[i]->obs) {
            ASSERT_TRUE(theirs[i]->obs.count(sat)) << i << " " << sat;
            for (int k = 0; k < 4; ++k) {
                const auto& v = theirs[i]->obs.at(sat)[order[k]];
                ASSERT_EQ(v.has_value(), values[k].has_value()) << i << " " << sat << " " << k;
                if (v) {
                    EXPECT_NEAR(*v, *values[k], 0.0015) << i << " " << sat << " " << k;
                }
            }
        }
    }
}
