// GPSSatellite measurement history: the window of recent samples, the
// loss-of-lock flags from the lock time, interpolation to a whole second,
// and the per-epoch reset.
#include "gnss/GPSSatellite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using VANDREL::GPSSatellite;

namespace {

// One receiver measurement as push hands it to the satellite; lti is the lock time.
struct Sample {
    double tow, c1, l1, s1;
    unsigned lti;
};

// The satellite takes a sample from its public fields, so they must be set before pushback files
// them. The window is the number of samples kept, 7 in these tests unless given.
void push(GPSSatellite& sat, const Sample& s, unsigned short window = 7)
{
    sat.rxtow = s.tow;
    sat.C1 = s.c1;
    sat.L1 = s.l1;
    sat.S1 = s.s1;
    sat.LTI = s.lti;
    sat.pushback(window);
}

// A satellite receding at a steady 600 m/s with a curved phase history.
double rangeAt(double t) { return 2.1e7 + 600.0 * (t - 100.0); }
// The 0.8 t^2 term bends the phase, so a straight line between neighbouring samples would miss it,
// while a 7-point polynomial reproduces it up to rounding.
double phaseAt(double t) { return 1.1e8 + 3150.0 * (t - 100.0) + 0.8 * (t - 100.0) * (t - 100.0); }
double snrAt(double t) { return 44.0 + 0.01 * (t - 100.0); }

void fill(GPSSatellite& sat, const std::vector<double>& times)
{
    // The lock time grows with each sample, so that fill never causes a loss-of-lock flag by
    // itself.
    unsigned lti = 20;
    for (double t : times)
        push(sat, {t, rangeAt(t), phaseAt(t), snrAt(t), lti++});
}

// Looks for NaN or infinity in the outputs, which a division by a zero time step would leave
// behind.
bool allFinite(const GPSSatellite& s)
{
    return std::isfinite(s.C1) && std::isfinite(s.L1) && std::isfinite(s.S1) && std::isfinite(s.rxtow) &&
           std::isfinite(s.RawIntp[0]) && std::isfinite(s.RawIntp[1]) && std::isfinite(s.RawIntp[2]) &&
           std::isfinite(s.err) && std::isfinite(s.dt);
}

} // namespace

// ---------------------------------------------------------------------------
// Window and loss-of-lock flags

TEST(MeasurementHistory, KeepsTheNewestSamplesOfTheWindow)
{
    // Eight samples go into a window of seven, so exactly the one at 100.0 has to drop out.
    GPSSatellite sat;
    for (int k = 0; k < 8; ++k)
        push(sat, {100.0 + k, 2.1e7 + k, 1.1e8 + k, 40.0 + k, 10u + k});
    ASSERT_EQ(sat.times.size(), 7u);
    for (const auto& h : sat.Raw)
        ASSERT_EQ(h.size(), 7u);
    // The first sample left all six histories at once.
    EXPECT_EQ(sat.times.front(), 101.0);
    // Raw holds one history per quantity: 0 is C1, 1 is L1, 2 is S1 and 3 is the lock time. Index
    // 4 holds the loss-of-lock flags.
    EXPECT_EQ(sat.Raw[0].front(), 2.1e7 + 1);
    EXPECT_EQ(sat.Raw[1].front(), 1.1e8 + 1);
    EXPECT_EQ(sat.Raw[2].front(), 41.0);
    EXPECT_EQ(sat.Raw[3].front(), 11.0);
    EXPECT_EQ(sat.times.back(), 107.0);
    EXPECT_EQ(sat.Raw[3].back(), 17.0);
}

TEST(MeasurementHistory, LossOfLockFromLockTime)
{
    // A sample is flagged when its lock time is 0 or lower than the one before. lastLli is the
    // flag of the newest sample alone, while lol tells whether a flagged sample is still in the
    // window.
    struct Case {
        std::vector<unsigned> lockTimes;
        unsigned short lastLli;
        bool lol;
        const char* why;
    };
    const Case cases[] = {
        {{0}, 1, true, "first sample without lock time"},
        {{5}, 0, false, "first sample with lock time"},
        {{10, 11, 12, 3}, 1, true, "lock time went down"},
        {{10, 11, 11}, 0, false, "lock time standing still is no loss"},
        {{10, 11, 0, 1}, 0, true, "lock time 0 in the middle stays flagged"},
        {{10, 11, 12, 3, 4, 5, 6, 7, 8, 9}, 0, true, "flagged sample still in the window"},
        {{10, 11, 12, 3, 4, 5, 6, 7, 8, 9, 10}, 0, false, "flagged sample has left the window"},
    };
    // The flagged 3 is the fourth sample. With ten samples the window covers the fourth to the
    // tenth and still holds it; with eleven it starts at the fifth.
    for (const auto& c : cases) {
        GPSSatellite sat;
        double t = 100.0;
        for (unsigned lti : c.lockTimes)
            push(sat, {t++, 2.1e7, 1.1e8, 44.0, lti});
        EXPECT_EQ(sat.LLI, c.lastLli) << c.why;
        EXPECT_EQ(sat.detectlol(), c.lol) << c.why;
    }
    GPSSatellite empty;
    EXPECT_FALSE(empty.detectlol()) << "empty window";
}

// ---------------------------------------------------------------------------
// Interpolation

TEST(MeasurementInterpolation, InterpolatesToTheWholeSecondInTheMiddle)
{
    GPSSatellite sat;
    fill(sat, {100.1, 101.1, 102.1, 103.1, 104.1, 105.1, 106.1});
    // The epoch is the first time plus half the span, rounded to a whole second: 100.1 + 3 = 103.1
    // gives 103.
    EXPECT_EQ(sat.interpolate(7), 103.0);
    EXPECT_TRUE(sat.parsed);
    EXPECT_TRUE(sat.sequential);
    // The satellite's own time and measurements are replaced by the interpolated ones, so the
    // fields no longer hold the newest sample after this call.
    EXPECT_EQ(sat.rxtow, 103.0);
    EXPECT_EQ(sat.dt, 103.0);
    // Polynomials of low degree are reproduced by the 7-point interpolation.
    EXPECT_NEAR(sat.C1, rangeAt(103.0), 1e-6);
    EXPECT_NEAR(sat.L1, phaseAt(103.0), 1e-5);
    EXPECT_NEAR(sat.S1, snrAt(103.0), 1e-9);
    EXPECT_EQ(sat.RawIntp[0], sat.C1);
    EXPECT_EQ(sat.RawIntp[1], sat.L1);
    EXPECT_EQ(sat.RawIntp[2], sat.S1);
    EXPECT_LT(std::fabs(sat.err), 1e-3);
    // The histories stay for the next sample.
    EXPECT_EQ(sat.times.size(), 7u);
}

TEST(MeasurementInterpolation, WiderSpacingInterpolatesToo)
{
    GPSSatellite sat;
    fill(sat, {99.8, 101.8, 103.8, 105.8, 107.8, 109.8, 111.8});
    // 99.8 + (6 * 2) / 2 = 105.8, rounded to 106.
    EXPECT_EQ(sat.interpolate(7), 106.0);
    EXPECT_NEAR(sat.C1, rangeAt(106.0), 1e-6);
    EXPECT_NEAR(sat.L1, phaseAt(106.0), 1e-5);
}

TEST(MeasurementInterpolation, UnusableWindowsFailCleanly)
{
    // historyKept separates two kinds of failure. With too few samples the history stays and can
    // still fill up; with enough samples but unusable times it is dropped, and collection starts
    // again.
    struct Case {
        std::vector<double> times;
        unsigned short points;
        bool historyKept;
        const char* why;
    };
    const Case cases[] = {
        {{100, 101, 102, 103, 104, 105}, 7, true, "six samples for a window of seven"},
        {{100, 101, 102, 103, 104, 106, 107}, 7, false, "one second missing late in the window"},
        {{100, 101, 103, 104, 105, 106, 107}, 7, false, "one second missing early in the window"},
        {{100, 100, 100, 100, 100, 100, 100}, 7, false, "repeated sample times"},
        {{106, 105, 104, 103, 102, 101, 100}, 7, false, "decreasing sample times"},
        {{100.2, 100.4, 100.6, 100.8, 101.0, 101.2, 101.4}, 7, false, "several samples per second"},
        {{100, 101}, 2, false, "window of two has no spacing to compare"},
        {{100}, 1, false, "window of one"},
        {{}, 0, true, "window of zero"},
    };
    for (const auto& c : cases) {
        GPSSatellite sat;
        // A mark that differs from zero, so that the reset checked below can be seen.
        sat.mynumber = 5;
        fill(sat, c.times);
        const std::size_t before = sat.times.size();
        // Zero is the failure value, but it is also a valid epoch at the start of a week, which is
        // why parsed is checked as well.
        EXPECT_EQ(sat.interpolate(c.points), 0.0) << c.why;
        EXPECT_FALSE(sat.parsed) << c.why;
        EXPECT_TRUE(allFinite(sat)) << c.why;
        EXPECT_EQ(sat.times.size(), c.historyKept ? before : 0u) << c.why;
        // Times and measurements are matched by index, so the histories must have equal length
        // after a failure too.
        for (const auto& h : sat.Raw)
            EXPECT_EQ(h.size(), sat.times.size()) << c.why;
        if (!c.historyKept) {
            EXPECT_FALSE(sat.sequential) << c.why;
            EXPECT_EQ(sat.mynumber, 0u) << c.why;
            EXPECT_EQ(sat.rxtow, 0.0) << c.why;
        } else {
            // The history survives, but the current measurements are zeroed, so a caller cannot
            // take the raw sample for an interpolated one.
            EXPECT_EQ(sat.C1, 0.0) << c.why;
            EXPECT_EQ(sat.L1, 0.0) << c.why;
        }
    }
}

TEST(MeasurementInterpolation, MissingMeasurementOrLossOfLockDropsHistory)
{
    struct Case {
        // Applied after a good window has been filled, so the single change is what makes
        // interpolate fail. Setting L1 or C1 alters the current field and not the history, while
        // the third case flags the third stored sample.
        void (*spoil)(GPSSatellite&);
        const char* why;
    };
    const Case cases[] = {
        {[](GPSSatellite& s) { s.L1 = 0; }, "no carrier phase"},
        {[](GPSSatellite& s) { s.C1 = 0; }, "no pseudorange"},
        {[](GPSSatellite& s) { s.Raw[4][2] = 1.0; }, "loss of lock inside the window"},
    };
    for (const auto& c : cases) {
        GPSSatellite sat;
        fill(sat, {100, 101, 102, 103, 104, 105, 106});
        c.spoil(sat);
        EXPECT_EQ(sat.interpolate(7), 0.0) << c.why;
        EXPECT_FALSE(sat.parsed) << c.why;
        EXPECT_TRUE(sat.times.empty()) << c.why;
        for (const auto& h : sat.Raw)
            EXPECT_TRUE(h.empty()) << c.why;
    }
}

TEST(MeasurementInterpolation, SlidingWindowGivesOneEpochPerSample)
{
    // As the decoders use it: a new sample, then interpolation, every second.
    GPSSatellite sat;
    // The window is full from the seventh sample on, so twelve samples give six epochs. The first
    // is 200.3 + 3 = 203.3, rounded to 203.
    std::vector<double> epochs;
    unsigned lti = 50;
    for (int k = 0; k < 12; ++k) {
        const double t = 200.3 + k;
        push(sat, {t, rangeAt(t), phaseAt(t), snrAt(t), lti++});
        const double e = sat.interpolate(7);
        // Zero can stand for "no epoch" here because these times are far from the start of a week.
        if (e != 0.0) {
            epochs.push_back(e);
            EXPECT_NEAR(sat.C1, rangeAt(e), 1e-6);
        }
    }
    ASSERT_EQ(epochs.size(), 6u);
    for (std::size_t k = 0; k < epochs.size(); ++k)
        EXPECT_EQ(epochs[k], 203.0 + static_cast<double>(k));
}

TEST(MeasurementInterpolation, WindowOverTheWeekTurnRunsOn)
{
    // Times of week that run from the end of one week into the next; the
    // values are those of one track in continuous time (u = time - 604700 s).
    constexpr double Week = 604800.0;
    // The expected epoch is firstTow + 3 rounded to a whole second, less 604800 once it reaches
    // the turn: 604796.6 + 3 = 604799.6 rounds to 604800 and becomes 0.
    struct Case {
        double firstTow;
        double epoch;
        const char* why;
    };
    const Case cases[] = {
        {604796.1, 604799.0, "epoch on the last second of the week, newest samples in the next"},
        {604797.1, 0.0, "epoch on the turn itself"},
        {604798.1, 1.0, "epoch in the next week, oldest samples in the week before"},
        {604796.6, 0.0, "window that rounds up to the turn"},
        {604799.9, 3.0, "only the oldest sample in the week before"},
        {604793.4, 604796.0, "whole window in the old week, newest sample on its last second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GPSSatellite sat;
        unsigned lti = 20;
        for (int k = 0; k < 7; ++k) {
            // u runs on across the turn while tow jumps back to zero. The measurements are
            // computed from u, so an interpolation that mishandles the jump gives wrong values.
            const double u = c.firstTow + k - 604700.0;
            double tow = c.firstTow + k;
            if (tow >= Week)
                tow -= Week;
            push(sat, {tow, rangeAt(u), phaseAt(u), snrAt(u), lti++});
        }
        EXPECT_EQ(sat.interpolate(7), c.epoch);
        // With an expected epoch of 0 the return value looks like a failure, and parsed tells the
        // two apart.
        EXPECT_TRUE(sat.parsed);
        EXPECT_TRUE(sat.sequential);
        EXPECT_EQ(sat.rxtow, c.epoch);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check.
        EXPECT_FALSE(std::signbit(sat.rxtow)) << "no -0 time of week";
        // A small epoch lies after the turn and gets the week added back before the shift: epoch 1
        // becomes 604801 - 604700 = 101.
        const double u = (c.epoch < 300000.0 ? c.epoch + Week : c.epoch) - 604700.0;
        EXPECT_NEAR(sat.C1, rangeAt(u), 1e-6);
        EXPECT_NEAR(sat.L1, phaseAt(u), 1e-5);
        EXPECT_NEAR(sat.S1, snrAt(u), 1e-9);
        EXPECT_EQ(sat.times.size(), 7u) << "the history stays for the next sample";
    }

    // As the decoders use it, a sample and an interpolation every second: the
    // turn costs no epoch.
    GPSSatellite sat;
    std::vector<double> epochs;
    unsigned lti = 50;
    for (int k = 0; k < 12; ++k) {
        const double u = 95.3 + k;
        const double tow = std::fmod(604795.3 + k, Week);
        push(sat, {tow, rangeAt(u), phaseAt(u), snrAt(u), lti++});
        // Testing the return value alone would lose the epoch at 0.0, so parsed is accepted too.
        if (sat.interpolate(7) != 0.0 || sat.parsed)
            epochs.push_back(sat.rxtow);
    }
    // The first full window starts at 604795.3 and gives 604798; the rest follow one second apart
    // through the turn.
    EXPECT_EQ(epochs, (std::vector<double>{604798.0, 604799.0, 0.0, 1.0, 2.0, 3.0}));
}

// ---------------------------------------------------------------------------
// Per-epoch reset

TEST(MeasurementHistory, ClearResetsEpochDataAndKeepsLockState)
{
    GPSSatellite sat;
    fill(sat, {100, 101, 102});
    // The fields get values other than their reset values first, since a fresh satellite would
    // pass the checks even if nothing were cleared.
    sat.X = sat.Y = sat.Z = 1.0;
    sat.corTime = 1e-4;
    sat.Xrotated = sat.Yrotated = sat.Zrotated = 2.0;
    sat.azimuth = 10;
    sat.elevation = 20;
    sat.distance = 3;
    sat.corTropo = 2.4;
    sat.parsed = true;
    sat.mynumber = 9;
    sat.L1corr = 7.0;
    sat.rho = 8.0;
    sat.rhoFromFixedPosition = 9.0;
    sat.LLI = 1;
    sat.LTI = 33;
    sat.NormalSNR = 41.0f;
    sat.allgood = true;
    // setParams makes the orbit count as present, and health 0 does the same for the clock below,
    // so both flags have to be turned off by the reset.
    sat.Orbits.setParams(5153.6, 0, 0, 0, 0, 0, 0.95, 0, 0, 0, 345600, 0, 0.01, 0, 0, 0, 4, 1);
    sat.Clock.setParams(9, 2.4, 0, 0, 0, 1590, 0, 0, 0, 345600, 0, 1);

    sat.clearAllMeasurements();

    for (double v : {sat.X, sat.Y, sat.Z, sat.corTime, sat.Xrotated, sat.Yrotated, sat.Zrotated, sat.azimuth,
                     sat.elevation, sat.distance, sat.corTropo, sat.C1, sat.L1, sat.S1, sat.rxtow, sat.dt,
                     sat.err, sat.RawIntp[0], sat.RawIntp[1], sat.RawIntp[2]})
        EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(sat.parsed);
    EXPECT_FALSE(sat.sequential);
    EXPECT_EQ(sat.mynumber, 0u);
    EXPECT_FALSE(sat.Orbits.GetEphPresent());
    EXPECT_FALSE(sat.Clock.GetClockPresent());
    EXPECT_TRUE(sat.times.empty());
    for (const auto& h : sat.Raw)
        EXPECT_TRUE(h.empty());
    // Kept across epochs.
    EXPECT_EQ(sat.L1corr, 7.0);
    // These fields are left alone by the reset, so code that needs them fresh in each epoch has to
    // set them itself.
    EXPECT_EQ(sat.rho, 8.0);
    EXPECT_EQ(sat.rhoFromFixedPosition, 9.0);
    EXPECT_EQ(sat.LLI, 1);
    EXPECT_EQ(sat.LTI, 33u);
    EXPECT_EQ(sat.NormalSNR, 41.0f);
    EXPECT_TRUE(sat.allgood);
    // Unlike the histories, these two vectors are not emptied and keep their 19 and 17 entries.
    EXPECT_EQ(sat.elvec.size(), 19u);
    EXPECT_EQ(sat.elevec.size(), 17u);
}
