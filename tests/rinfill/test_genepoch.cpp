// Gap interpolation: Neville's polynomial through the window's eight epochs,
// which satellites and observations the inserted epochs carry, and the
// buffer limits.
#include "genepoch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace rinfill;

namespace {

// Lagrange's form of the interpolating polynomial, written independently of
// Neville's tableau.
long double lagrange(const std::vector<long double>& x, const std::vector<double>& y, long double at)
{
    // Each weight w is 1 at its own abscissa and 0 at the others, so the weighted sum passes
    // through every point. The abscissae must differ from one another, or the division fails.
    long double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double w = 1;
        for (std::size_t j = 0; j < x.size(); ++j)
            if (j != i)
                w *= (at - x[j]) / (x[i] - x[j]);
        sum += w * y[i];
    }
    return sum;
}

const GpsTime Start = gpsFromFields(2005, 4, 2, 1, 0, 0.0);

struct SatelliteId {
    char letter;
    int prn;
};

// A window of eight epochs 30 s apart; observation k of satellite s at time t
// (seconds after Start) is value(s, k, t).
struct Window {
    std::vector<RINEXEpoch> epochs;
    // fillGap takes the window as an array of pointers. They point into this object's own epochs,
    // so a copy of a Window would still refer to the original until refresh() is called on it.
    const RINEXEpoch* ptr[WindowSize];

    Window(const std::vector<SatelliteId>& sats, const std::function<double(int, int, double)>& value, int types = 4)
        : epochs(WindowSize)
    {
        for (int w = 0; w < WindowSize; ++w) {
            RINEXEpoch& e = epochs[w];
            // Clearing first leaves the satellite slots beyond the count marked as absent.
            e.clear();
            e.time = addSeconds(Start, 30.0 * w);
            e.flag = 0;
            e.numSatellites = static_cast<std::int16_t>(sats.size());
            // The offset grows by 1e-4 per epoch, a straight line in time, so the expected offset
            // t seconds after Start is 1e-4 * t / 30.
            e.clockOffset = 1e-4 * w;
            for (std::size_t s = 0; s < sats.size(); ++s) {
                e.satellites[s].letter = sats[s].letter;
                e.satellites[s].prn = static_cast<std::int16_t>(sats[s].prn);
                // The indicators get the real values 0 and 7 so that a test can see whether they
                // are dropped in the inserted epochs.
                for (int k = 0; k < types; ++k)
                    e.satellites[s].obs[k] = Observation{1, value(static_cast<int>(s), k, 30.0 * w), 0, 7};
            }
        }
        refresh();
    }
    void refresh()
    {
        for (int w = 0; w < WindowSize; ++w)
            ptr[w] = &epochs[w];
    }
};

// A cubic, which a polynomial through eight points reproduces up to rounding. Satellite and type
// shift the value by 100000 and 1000, so a mix-up of either is far outside the tolerance:
// smooth(1, 2, 30) is 20121455.027.
double smooth(int s, int k, double t)
{
    return 2.0e7 + 1.0e5 * s + 1000.0 * k + 650.0 * t - 0.05 * t * t + 1e-6 * t * t * t;
}

} // namespace

TEST(Neville, ReproducesPolynomialsUpToDegreeSeven)
{
    // Unequal spacing, absolute GPS seconds as abscissae.
    const double offsets[WindowSize] = {0, 30, 60, 120, 150, 180, 210, 240};
    long double x[WindowSize];
    double y[WindowSize];
    const long double base = absoluteSeconds(Start);
    auto poly = [](double t) {
        // Scaling by 100 keeps the seventh power small, about 459 at t = 240, so that a tolerance
        // of 1e-9 is realistic.
        const double u = t / 100.0;
        return 3.0 - 2.0 * u + 0.5 * std::pow(u, 3) - 0.25 * std::pow(u, 5) + 0.125 * std::pow(u, 7);
    };
    for (int i = 0; i < WindowSize; ++i) {
        x[i] = base + offsets[i];
        y[i] = poly(offsets[i]);
    }
    // The times 0, 240 and, between them, values on neither node check both the nodes themselves
    // and the spaces between them.
    for (double t : {0.0, 15.0, 90.0, 165.0, 239.0, 240.0})
        EXPECT_NEAR(neville(x, y, WindowSize, base + t), poly(t), 1e-9) << t;
}

TEST(Neville, AgreesWithLagrangeOnNonPolynomialData)
{
    std::vector<long double> xs;
    std::vector<double> ys;
    long double x[WindowSize];
    double y[WindowSize];
    const long double base = absoluteSeconds(Start);
    for (int i = 0; i < WindowSize; ++i) {
        x[i] = base + 30.0L * i;
        // No polynomial equals this function, so neville is not compared with the function but
        // with Lagrange's form: both describe the one polynomial through the same eight points and
        // may differ only by rounding.
        y[i] = 2.0e7 * std::sin(1e-3 * 30.0 * i) + std::exp(0.01 * i);
        xs.push_back(x[i]);
        ys.push_back(y[i]);
    }
    for (double t : {5.0, 100.0, 200.0, 205.0})
        EXPECT_NEAR(neville(x, y, WindowSize, base + t), static_cast<double>(lagrange(xs, ys, base + t)), 1e-5) << t;
}

TEST(FillGap, InsertedEpochsFollowThePolynomial)
{
    Window win({{'G', 5}, {'G', 12}, {' ', 7}}, smooth);
    RINEXEpoch buffer[MaxGapEpochs];
    // The gap lies between epoch 3 at 90 s and epoch 4 at 120 s, so five epochs 5 s apart fall at
    // 95, 100, 105, 110 and 115 s, with four known epochs on either side.
    const GpsTime gapStart = win.epochs[3].time;
    fillGap(gapStart, win.ptr, WindowSize, 4, 5, 5.0, buffer);
    for (int i = 0; i < 5; ++i) {
        const RINEXEpoch& e = buffer[i];
        EXPECT_DOUBLE_EQ(secondsBetween(e.time, gapStart), 5.0 * (i + 1));
        EXPECT_EQ(e.flag, 0);
        ASSERT_EQ(e.numSatellites, 3);
        // For i = 0 the time is 95 s and the expected offset 1e-4 * 95 / 30, about 3.17e-4.
        EXPECT_NEAR(e.clockOffset, 1e-4 * (90.0 + 5.0 * (i + 1)) / 30.0, 1e-15);
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 4; ++k) {
                const Observation& o = e.satellites[s].obs[k];
                EXPECT_EQ(o.present, 1);
                EXPECT_NEAR(o.value, smooth(s, k, 90.0 + 5.0 * (i + 1)), 1e-5);
                EXPECT_EQ(o.lli, AbsentInt) << "indicators are not carried";
                EXPECT_EQ(o.ssi, AbsentInt);
            }
    }
    EXPECT_EQ(buffer[0].satellites[2].letter, ' ') << "the oldest epoch's letter is kept";
}

TEST(FillGap, WhichSatellitesAndObservationsAreCarried)
{
    // Each case changes a full window of three satellites and states what the inserted epochs must
    // then carry.
    struct Case {
        const char* why;
        std::function<void(Window&)> change;
        int count;            // satellites in the inserted epochs
        std::vector<int> prns; // their PRNs in order
        int absentSlot, absentType; // one observation expected absent (-1: none)
        bool clock;
    };
    const Case cases[] = {
        {"all satellites everywhere", [](Window&) {}, 3, {5, 12, 7}, -1, -1, true},
        {"a satellite missing from one window epoch is left out",
         [](Window& w) {
             // Copies the third satellite over the second and lowers the count, so PRN 12 is
             // missing from this epoch alone. That is enough to leave it out of the gap.
             RINEXEpoch& e = w.epochs[6];
             e.satellites[1] = e.satellites[2];
             e.numSatellites = 2;
         },
         2, {5, 7}, -1, -1, true},
        {"a satellite rising after the oldest epoch is not interpolated",
         [](Window& w) {
             // The loop starts at 1, so PRN 30 is in seven epochs but not in the oldest, whose
             // list decides which satellites are considered.
             for (int i = 1; i < WindowSize; ++i) {
                 w.epochs[i].satellites[3] = w.epochs[i].satellites[0];
                 w.epochs[i].satellites[3].prn = 30;
                 w.epochs[i].numSatellites = 4;
             }
         },
         3, {5, 12, 7}, -1, -1, true},
        {"C1 blank in one window epoch: C1 absent, L1 still interpolated",
         [](Window& w) { w.epochs[2].satellites[1].obs[1] = Observation{}; }, 3, {5, 12, 7}, 1, 1, true},
        {"one window epoch without clock offset: no clock in the gap",
         [](Window& w) { w.epochs[7].clockOffset = AbsentClock; }, 3, {5, 12, 7}, -1, -1, false},
        {"G05 is not R05: matched by system letter and PRN",
         [](Window& w) { w.epochs[4].satellites[0].letter = 'R'; }, 2, {12, 7}, -1, -1, true},
        {"a blank letter is GPS",
         [](Window& w) { w.epochs[5].satellites[2].letter = 'G'; }, 3, {5, 12, 7}, -1, -1, true},
        {"satellites listed in another order still match",
         [](Window& w) { std::swap(w.epochs[3].satellites[0], w.epochs[3].satellites[2]); }, 3, {5, 12, 7}, -1, -1,
         true},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh window because the change is made in place. None of them resizes
        // the epochs, so the pointers stay valid.
        Window win({{'G', 5}, {'G', 12}, {' ', 7}}, smooth);
        c.change(win);
        RINEXEpoch buffer[MaxGapEpochs];
        fillGap(win.epochs[3].time, win.ptr, WindowSize, 4, 2, 10.0, buffer);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(buffer[i].numSatellites, c.count) << c.why;
            for (int s = 0; s < c.count; ++s) {
                EXPECT_EQ(buffer[i].satellites[s].prn, c.prns[s]) << c.why;
                for (int k = 0; k < 4; ++k) {
                    // The value -1 matches no slot or type, so in those cases every observation
                    // must be present.
                    const bool expectAbsent = s == c.absentSlot && k == c.absentType;
                    EXPECT_EQ(buffer[i].satellites[s].obs[k].present, expectAbsent ? 0 : 1) << c.why;
                }
            }
            // The slot after the last carried satellite must be empty, so that no left-out
            // satellite remains behind the count.
            EXPECT_EQ(buffer[i].satellites[c.count].prn, AbsentInt) << c.why;
            EXPECT_EQ(buffer[i].clockOffset != AbsentClock, c.clock) << c.why;
        }
    }
}

TEST(FillGap, SatelliteWithEveryObservationGappedKeepsItsSlot)
{
    Window win({{'G', 5}, {'G', 12}}, smooth);
    // Blanks a different type in each of epochs 1 to 4. The satellite is then listed in all eight
    // epochs, yet no type has all eight values, so it keeps its slot with nothing to interpolate.
    for (int k = 0; k < 4; ++k)
        win.epochs[k + 1].satellites[0].obs[k] = Observation{};
    RINEXEpoch buffer[MaxGapEpochs];
    fillGap(win.epochs[3].time, win.ptr, WindowSize, 4, 1, 15.0, buffer);
    ASSERT_EQ(buffer[0].numSatellites, 2);
    EXPECT_EQ(buffer[0].satellites[0].prn, 5);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(buffer[0].satellites[0].obs[k].present, 0);

    RINEXHeader h;
    h.numObsTypes = 4;
    std::string out;
    ASSERT_TRUE(writeEpoch(out, h, buffer[0]));
    // Each observation takes 16 characters in the file, 14 for the value and one for each
    // indicator, so four absent ones make a line of 64 blanks. Dropping the line would shift the
    // data of the satellites that follow.
    EXPECT_NE(out.find("\n" + std::string(64, ' ') + "\n"), std::string::npos) << "an observation line of blanks";
}

TEST(FillGap, BufferLimits)
{
    Window win({{'G', 5}}, smooth);
    RINEXEpoch buffer[MaxGapEpochs];
    for (RINEXEpoch& e : buffer) {
        e.clear();
        e.flag = 77; // marks an untouched entry
    }
    fillGap(win.epochs[3].time, win.ptr, WindowSize, 4, 0, 1.0, buffer);
    EXPECT_EQ(buffer[0].flag, 77) << "E = 0 leaves the buffer alone";

    // More epochs are asked for than the buffer has entries. The first ones must be filled at
    // their normal times, 1 s apart, and the rest left out.
    fillGap(win.epochs[3].time, win.ptr, WindowSize, 4, 59, 1.0, buffer);
    for (int i = 0; i < MaxGapEpochs; ++i)
        EXPECT_DOUBLE_EQ(secondsBetween(buffer[i].time, win.epochs[3].time), i + 1.0) << "E = 59 fills 30";
}

TEST(FillGap, ListingLines)
{
    RINEXEpoch e;
    e.clear();
    e.time = gpsFromFields(2001, 1, 15, 0, 0, 30.0);
    testing::internal::CaptureStdout();
    // The first argument switches the listing on or off, so the second call must print nothing.
    // The year appears without its century, 2001 as a blank and 1.
    listEpoch(true, "Writing interpolated epoch: ", e);
    listEpoch(false, "    Writing original epoch: ", e);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing interpolated epoch:   1  1 15  0  0 30.0000000\n");
}
