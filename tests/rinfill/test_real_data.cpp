// rinfill on the real 30 s observation file 07590920.05o (Trimble 5700,
// GPS L1 C1 L2 P2, three flag-4 event records): interpolation against the
// epochs it never saw, and RTKLIB's convbin reading what rinfill writes.
#include "rinfill_run.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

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

// Against Lagrange's polynomial through the same eight epochs of the 60 s
// file: the values are written with 1 mm resolution.
constexpr double PolynomialBound = 0.002;

constexpr double SpeedOfLight = 299792458.0;
constexpr double LambdaL1 = SpeedOfLight / 1575.42e6, LambdaL2 = SpeedOfLight / 1227.60e6;

// What limits the interpolation of this file, measured on the file itself
// (all 30 s epochs, independent of rinfill and of the 60 s subsample):
// - the receiver's clock wanders from epoch to epoch, the same number of
//   metres in every satellite's phase and code;
// - the code carries its own noise, metre-level, with single-epoch spikes
//   (multipath).
// The satellites' motion is smooth: its fourth difference at 30 s is a few
// millimetres, so the fourth difference of an observation is clock + noise.
// Each observation is first moved from its time tag (up to 4 ms after the
// whole 30 s, as this receiver steers its clock) to the whole 30 s along the
// slope of its neighbours, as the test does with the truth below.
struct FileNoise {
    double clock = 0;      // sigma of the clock wander per epoch, m
    double code = 0;       // sigma of the code noise per epoch (worse of C1, P2), m
    double spike = 0;      // largest single-epoch code spike, m
    int clockSamples = 0, codeSamples = 0;
};

FileNoise measureNoise(const ParsedFile& file)
{
    // Runs of epochs between event records, moved to whole 30 s.
    struct Epoch {
        double t;
        std::map<std::string, std::array<double, 4>> obs; // L1, C1, L2, P2 complete only
    };
    std::vector<std::vector<Epoch>> runs(1);
    std::vector<const ParsedEpoch*> run;
    auto close = [&] {
        for (std::size_t i = 1; i + 1 < run.size(); ++i) {
            const ParsedEpoch* e = run[i];
            const double nominal = 30.0 * std::round(e->secondOfDay / 30.0);
            Epoch m{nominal, {}};
            for (const auto& [sat, v] : e->obs) {
                const auto a = run[i - 1]->obs.find(sat), b = run[i + 1]->obs.find(sat);
                if (a == run[i - 1]->obs.end() || b == run[i + 1]->obs.end())
                    continue;
                std::array<double, 4> moved{};
                bool complete = true;
                for (int k = 0; k < 4; ++k) {
                    if (!v[k] || !a->second[k] || !b->second[k]) {
                        complete = false;
                        break;
                    }
                    const double slope = (*b->second[k] - *a->second[k]) /
                                         (run[i + 1]->secondOfDay - run[i - 1]->secondOfDay);
                    moved[k] = *v[k] - slope * (e->secondOfDay - nominal);
                }
                if (complete)
                    m.obs[sat] = moved;
            }
            runs.back().push_back(m);
        }
        runs.emplace_back();
        run.clear();
    };
    for (const ParsedEpoch& r : file.records) {
        if (r.flag >= 2)
            close();
        else
            run.push_back(&r);
    }
    close();

    // Fourth differences over five epochs 30 s apart: of the phase in metres
    // (its median over the satellites is the clock's, the phase noise being
    // millimetres) and of code minus phase (the clock cancels, the code
    // noise stays; the ionosphere's slow drift vanishes in the difference).
    const double d4[5] = {1, -4, 6, -4, 1};
    double clockSq = 0, codeSq[2] = {0, 0};
    FileNoise n;
    for (const auto& r : runs)
        for (std::size_t i = 0; i + 4 < r.size(); ++i) {
            if (std::fabs(r[i + 4].t - r[i].t - 120.0) > 0.5)
                continue;
            std::vector<double> phase;
            for (const auto& [sat, v] : r[i + 2].obs) {
                bool everywhere = true;
                for (int j = 0; j < 5; ++j)
                    everywhere = everywhere && r[i + j].obs.count(sat);
                if (!everywhere)
                    continue;
                double dl = 0, dc[2] = {0, 0};
                for (int j = 0; j < 5; ++j) {
                    const auto& o = r[i + j].obs.at(sat);
                    dl += d4[j] * o[0] * LambdaL1;
                    dc[0] += d4[j] * (o[1] - o[0] * LambdaL1);
                    dc[1] += d4[j] * (o[3] - o[2] * LambdaL2);
                }
                phase.push_back(dl);
                for (int c = 0; c < 2; ++c) {
                    codeSq[c] += dc[c] * dc[c];
                    // A spike of size s in the middle epoch shows as 6 s.
                    n.spike = std::max(n.spike, std::fabs(dc[c]) / 6.0);
                }
                ++n.codeSamples;
            }
            if (phase.size() < 4)
                continue;
            std::sort(phase.begin(), phase.end());
            const std::size_t h = phase.size() / 2;
            const double median = phase.size() % 2 ? phase[h] : (phase[h - 1] + phase[h]) / 2.0;
            clockSq += median * median;
            ++n.clockSamples;
        }
    // For noise independent from epoch to epoch the fourth difference has
    // 1 + 16 + 36 + 16 + 1 = 70 times its variance.
    if (n.clockSamples > 0)
        n.clock = std::sqrt(clockSq / n.clockSamples / 70.0);
    if (n.codeSamples > 0)
        n.code = std::sqrt(std::max(codeSq[0], codeSq[1]) / n.codeSamples / 70.0);
    return n;
}

// The interpolated value is sum w_i y_i over the window's eight epochs
// (60 s apart), the truth y_0 one epoch: noise of sigma per epoch leaves
// sigma * sqrt(1 + sum w_i^2) in the difference, a single spike at most
// its size times the largest |w_i| (or 1, at the truth itself). Gap g
// (1..7) lies between window epochs g and g + 1.
struct WindowGain {
    double noise, largest;
};

WindowGain gainOfGap(int g)
{
    std::vector<double> x;
    for (int i = 0; i < 8; ++i)
        x.push_back(i);
    WindowGain gain{0, 1};
    double sumSq = 1;
    for (int i = 0; i < 8; ++i) {
        std::vector<double> unit(8, 0.0);
        unit[i] = 1.0;
        const double w = lagrangeAt(x, unit, g - 0.5);
        sumSq += w * w;
        gain.largest = std::max(gain.largest, std::fabs(w));
    }
    gain.noise = std::sqrt(sumSq);
    return gain;
}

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

    // The bounds, from the file's own noise (measureNoise) through the
    // window's gains (gainOfGap): the clock and the Gaussian part of the code
    // noise at four standard deviations, and on the code one spike of the
    // largest size the file shows. Phase in cycles of L1 (the shorter
    // wavelength, so more cycles than L2 for the same metres). A centred gap
    // is gap 4, the midpoint of its window; the first and last gaps of a run
    // (gaps 1 to 3, or 5 to 7 mirrored) are bounded by the worst, gap 1.
    const FileNoise noise = measureNoise(orig);
    ASSERT_GT(noise.clockSamples, 50);
    ASSERT_GT(noise.codeSamples, 300);
    // Physical sanity of the measurement itself: centimetres to decimetres
    // of clock wander, decimetres of code noise, no spike beyond 10 m.
    EXPECT_GT(noise.clock, 0.01);
    EXPECT_LT(noise.clock, 0.5);
    EXPECT_GT(noise.code, 0.05);
    EXPECT_LT(noise.code, 1.0);
    EXPECT_LT(noise.spike, 10.0);
    const WindowGain centred = gainOfGap(4), edge = gainOfGap(1);
    EXPECT_LT(gainOfGap(2).noise, edge.noise);
    EXPECT_LT(gainOfGap(3).noise, edge.noise);
    constexpr double k = 4.0;
    const double rangeSigma = std::hypot(noise.clock, noise.code);
    const double phaseBoundCentred = k * centred.noise * noise.clock / LambdaL1;
    const double phaseBoundEdge = k * edge.noise * noise.clock / LambdaL1;
    const double rangeBoundCentred = k * centred.noise * rangeSigma + noise.spike * centred.largest;
    const double rangeBoundEdge = k * edge.noise * rangeSigma + noise.spike * edge.largest;
    std::cout << "file noise: clock " << noise.clock << " m (" << noise.clockSamples << "), code "
              << noise.code << " m (" << noise.codeSamples << "), largest code spike " << noise.spike << " m\n"
              << "bounds: phase " << phaseBoundCentred << " / " << phaseBoundEdge << " cycles, range "
              << rangeBoundCentred << " / " << rangeBoundEdge << " m (centred / first and last gaps)\n";
    EXPECT_LT(stats[0][0].maxAbs, phaseBoundCentred);
    EXPECT_LT(stats[0][1].maxAbs, rangeBoundCentred);
    EXPECT_LT(stats[1][0].maxAbs, phaseBoundEdge);
    EXPECT_LT(stats[1][1].maxAbs, rangeBoundEdge);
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

// The sample as a receiver or a copy that stopped would leave it: cut after
// the third of the nine satellites of its last epoch (the event record after
// it is gone too). convbin reads the whole result, and the last epoch holds
// the three satellites with the values of the file.
TEST_F(RealData, FileCutInsideItsLastEpochIsReadWholeByConvbin)
{
    VAND_REQUIRE_DATA(Sample);
    VAND_REQUIRE_PROGRAM("convbin");
    const std::string text = readFile(vandtest::dataPath(Sample));
    const std::size_t last = text.rfind(" 05  4  2  0 59 30.0050000  0  9G 1G 4G 7G11G19G20G23G24G28");
    ASSERT_NE(last, std::string::npos);
    std::size_t cut = text.find('\n', last) + 1;
    std::vector<std::string> kept;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = text.find('\n', cut);
        kept.push_back(text.substr(cut, end - cut));
        cut = end + 1;
    }
    writeFile(dir / "cut.05o", text.substr(0, cut));

    const RunResult run = runRinfill({"-i", "cut.05o", "-o", "five.obs", "-n", "5"}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(countLines(run.err, "*** Warning: The input ends inside the observations"), 1) << run.err;
    const std::string ours = readFile(dir / "five.obs");
    const ParsedFile mine = parseRinex(ours, 4);
    const auto epochs = mine.epochs();
    ASSERT_EQ(epochs.size(), 96u + 95u * 5u + 21u + 20u * 5u + 3u);
    EXPECT_EQ(countLines(ours, "RINEX FILE SPLICE; other post-header comments skipped       COMMENT\n"), 2);

    const std::string cmd =
        "cd '" + dir.string() + "' && convbin -r rinex -v 2.10 -o convbin.obs five.obs 2> convbin.err";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string log = readFile(dir / "convbin.err");
    EXPECT_NE(log.rfind("O=" + std::to_string(epochs.size()) + " "), std::string::npos) << log;
    for (const char* complaint : {"error", "Error", "invalid", "warning"})
        EXPECT_EQ(log.find(complaint), std::string::npos) << complaint;
    const ParsedFile theirsFile = parseRinex(readFile(dir / "convbin.obs"), 4);
    const auto theirs = theirsFile.epochs();
    ASSERT_EQ(theirs.size(), epochs.size());
    const ParsedEpoch& end = *theirs.back();
    EXPECT_NEAR(end.secondOfDay, 59 * 60 + 30.005, 1e-6);
    ASSERT_EQ(end.sats, (std::vector<std::string>{"G01", "G04", "G07"}));
    // convbin writes the types as C1 L1 P2 L2; the file has L1 C1 L2 P2.
    const int order[4] = {1, 0, 3, 2};
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 4; ++k) {
            bool present = false;
            const double value = numberAt(kept[static_cast<std::size_t>(s)], 16 * k + 1, 14, present);
            ASSERT_TRUE(present);
            const auto& v = end.obs.at(end.sats[static_cast<std::size_t>(s)])[order[k]];
            ASSERT_TRUE(v.has_value()) << end.sats[static_cast<std::size_t>(s)] << " " << k;
            EXPECT_NEAR(*v, value, 0.0015) << end.sats[static_cast<std::size_t>(s)] << " " << k;
        }
}
