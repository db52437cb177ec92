// The slip tester on series whose truth is known: smooth polynomials (which a
// degree-2 fit follows exactly), the same with a whole-cycle jump at the newest
// point, noise of a few hundredths of a cycle, and a series still filling.
#include "core/PolyFitTester.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using VANDREL::PolyFitTester;

namespace {
struct Series {
    double t0, step, c0, c1, c2, slip;
    const char* why;
};
} // namespace

TEST(PolyFitTester, PassesSmoothSeriesAndFailsAWholeCycleSlipAtTheNewestPoint)
{
    const Series cases[] = {
        {302400.0, 1.0, 12345.678, 0.0, 0.0, 0.0, "constant double difference"},
        {302400.0, 1.0, -8123456.25, 2.5, 0.0, 0.0, "linear drift, large ambiguity"},
        {100.0, 1.0, 40.0, -0.8, 0.013, 0.0, "quadratic, start of the week"},
        {604795.0, 1.0, 40.0, -0.8, 0.013, 0.0, "quadratic across the week roll-over"},
        {500000.5, 5.0, 7.0, 0.1, -0.002, 0.0, "5 s spacing, off whole seconds"},
        {302400.0, 1.0, 12345.678, 0.0, 0.0, 1.0, "one-cycle slip"},
        {302400.0, 1.0, -8123456.25, 2.5, 0.0, -1.0, "minus one cycle on a drift"},
        {604795.0, 1.0, 40.0, -0.8, 0.013, 1.0, "slip across the week roll-over"},
    };
    for (const Series& s : cases) {
        PolyFitTester tester;
        tester.SetId(17);
        for (int i = 0; i < 7; ++i) {
            const double dt = i * s.step;
            double tow = s.t0 + dt;
            if (tow >= 604800.0)
                tow -= 604800.0;
            double value = s.c0 + s.c1 * dt + s.c2 * dt * dt;
            if (i == 6)
                value += s.slip;
            tester.fetch(7, tow, value);
        }
        const double diff = tester.GetDiff();
        if (s.slip == 0.0) {
            EXPECT_NEAR(diff, 0.0, 1e-6) << s.why;
        } else {
            // With the slipped point in the fit, the residual at the newest
            // point is the slip times (1 - its leverage). For 7 equally spaced
            // points the leverage of an end point of a quadratic fit is
            // 1/7 + 9/28 + 25/84 = 64/84, so one cycle leaves 20/84.
            EXPECT_NEAR(diff, s.slip * 20.0 / 84.0, 1e-6) << s.why;
            EXPECT_GT(std::abs(diff), 0.05) << s.why;
        }
        EXPECT_EQ(tester.GetId(), 17u);
    }
}

TEST(PolyFitTester, NotFilledFailsTheTestAndTheWindowNeverGrows)
{
    PolyFitTester tester;
    EXPECT_TRUE(std::isfinite(tester.GetDiff()));
    EXPECT_GT(std::abs(tester.GetDiff()), 0.05) << "an empty series must not pass";
    for (int i = 0; i < 6; ++i) {
        tester.fetch(7, 1000.0 + i, 5.0);
        EXPECT_GT(std::abs(tester.GetDiff()), 0.05) << i + 1 << " points of 7";
    }
    tester.fetch(7, 1006.0, 5.0);
    EXPECT_NEAR(tester.GetDiff(), 0.0, 1e-9);
    for (int i = 7; i < 5000; ++i)
        tester.fetch(7, 1000.0 + i, 5.0);
    EXPECT_EQ(tester.points(), 7u);
    // An old slip leaves the window: after 7 clean points the test passes again.
    tester.fetch(7, 6000.0, 6.0);
    EXPECT_GT(std::abs(tester.GetDiff()), 0.05);
    for (int i = 1; i <= 7; ++i)
        tester.fetch(7, 6000.0 + i, 6.0);
    EXPECT_NEAR(tester.GetDiff(), 0.0, 1e-9);
}

TEST(PolyFitTester, NoiseOfAFewMillicyclesStaysFarBelowTheThreshold)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.005); // about 1 mm of phase noise
    int passed = 0;
    for (int run = 0; run < 200; ++run) {
        PolyFitTester tester;
        for (int i = 0; i < 7; ++i)
            tester.fetch(7, 300000.0 + i, 2000.0 + 0.3 * i + noise(rng));
        passed += std::abs(tester.GetDiff()) <= 0.05;
    }
    EXPECT_EQ(passed, 200);
}

TEST(PolyFitTester, CopiesAreIndependentAndTheReportNamesIdPointsAndDifference)
{
    PolyFitTester a;
    a.SetId(5);
    for (int i = 0; i < 7; ++i)
        a.fetch(7, 10.0 + i, 1.0);
    PolyFitTester b = a;
    b.fetch(7, 17.0, 2.0); // a slip in the copy only
    EXPECT_NEAR(a.GetDiff(), 0.0, 1e-9);
    EXPECT_GT(std::abs(b.GetDiff()), 0.05);
    a = b;
    EXPECT_EQ(a.GetDiff(), b.GetDiff());
    EXPECT_EQ(PolyFitTester().report1(), "\npolyfit PRN: 0 points: 0 diff: 1.0000");
    PolyFitTester c;
    c.SetId(23);
    for (int i = 0; i < 7; ++i)
        c.fetch(7, 10.0 + i, 3.0);
    EXPECT_EQ(c.report1(), "\npolyfit PRN: 23 points: 7 diff: 0.0000");
}
