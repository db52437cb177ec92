// Ellipsoid helpers for RTCM 3 messages 1025 (projection parameters) and 1023
// (residual grid): the projection against PROJ tmerc, the residual grid
// against interpolation worked out by hand on a 4 x 4 grid.
#include "geodesy/Ellipsoid.h"
#include "EllipsoidProbe.h"
#include "ProjTool.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using VANDREL::Ellipsoid;
using VANDREL::EllipsoidProbe;
using vandtest::kRoundedPiToTrueDegrees;

// A 4 x 4 node grid has 3 x 3 cells, numbered from 1 along the rows, so a valid cell is 3 * row +
// col + 1; row 1, col 2 gives 6. Zero is the answer for a row or column outside 0 to 2.
TEST(EllipsoidRtcmGridCells, CellNumbersAndNodeCopies)
{
    Ellipsoid wgs;
    const struct {
        int row, col, cell;
    } cells[] = {{0, 0, 1}, {0, 2, 3}, {1, 0, 4}, {1, 2, 6}, {2, 2, 9}, {3, 0, 0}, {-1, 1, 0}, {1, 3, 0}, {0, -1, 0}};
    for (const auto& c : cells)
        EXPECT_EQ(wgs.cubeNo(c.row, c.col), c.cell) << "row " << c.row << " col " << c.col;

    // Each node holds a different value, 100 to 115, so a copied value tells which node it came
    // from.
    int src[16];
    for (int i = 0; i < 16; ++i)
        src[i] = 100 + i;
    // Node indexes run along rows of four. Cell 5 is row 1, col 1, so its north-west node is 1 * 4
    // + 1 = 5, its east neighbour is 6, and the southern pair lies four further on, at 9 and 10.
    // fillIn must write them in the order NW, NE, SW, SE.
    const struct {
        int cell;
        int nw, ne, sw, se;
    } copies[] = {{1, 0, 1, 4, 5}, {3, 2, 3, 6, 7}, {5, 5, 6, 9, 10}, {7, 8, 9, 12, 13}, {9, 10, 11, 14, 15}};
    for (const auto& c : copies) {
        int dst[4] = {0, 0, 0, 0};
        wgs.fillIn(c.cell, src, dst);
        EXPECT_EQ(dst[0], src[c.nw]) << "cell " << c.cell;
        EXPECT_EQ(dst[1], src[c.ne]) << "cell " << c.cell;
        EXPECT_EQ(dst[2], src[c.sw]) << "cell " << c.cell;
        EXPECT_EQ(dst[3], src[c.se]) << "cell " << c.cell;
    }
    // An invalid cell number must leave the destination alone. The marker -1 does not occur in
    // src, so a write to the first or last element would show.
    for (int bad : {0, 10, -3}) {
        int dst[4] = {-1, -1, -1, -1};
        wgs.fillIn(bad, src, dst);
        EXPECT_EQ(dst[0], -1);
        EXPECT_EQ(dst[3], -1);
    }
}

namespace {

// Grid centred on 50 30 00 N, 30 30 00 E with 360" x 540" spacing: node rows
// at 50.65, 50.55, 50.45, 50.35 degrees, node columns at 30.275, 30.425,
// 30.575, 30.725 degrees.
struct Grid1023 {
    // Elements 2 and 3 are the centre latitude and longitude packed as DDMMSS, 4 and 5 the
    // spacings in arc seconds. Elements 6 and 7 are the mean offsets in arc seconds for latitude
    // and longitude, and 8 is the mean height offset in metres.
    double header[9] = {0, 0, 503000.0, 303000.0, 360.0, 540.0, 1.5, -2.25, 0.75};
    // The residual arrays run from the north-west node along each row, then southwards. One unit
    // is 0.00003 arc seconds in dpi and dli, and 0.001 m in dhi.
    int dpi[16] = {0, 40, -20, 100, 300, 10, 50, -70, 8, 16, 1000, 24, -5, 7, 9, 11};
    int dli[16] = {-10, -20, -30, -40, -50, -60, -70, -80, -90, -100, -110, -120, -130, -140, -150, -160};
    int dhi[16] = {0, 0, 0, 0, 0, 500, -300, 0, 0, 100, 200, 0, 0, 0, 0, 0};
};

// The expected residuals are kept in the integer units of the node arrays; the test turns them
// into degrees and metres. A change to the arrays in Grid1023 means working these values out
// again.
struct HandCase {
    double B, L;
    double rPhi, rLambda, rH; // residuals worked out by hand
    const char* why;
};

// Bilinear weights by hand: u from the cell's west edge in units of the
// column spacing, v from its south edge in units of the row spacing;
// value = (1-u)(1-v) SW + u(1-v) SE + (1-u) v NW + u v NE.
const HandCase kHandCases[] = {
    // cell 5, nodes 5, 6, 9, 10: the mean of the four.
    {50.5, 30.5, (10 + 50 + 16 + 1000) / 4.0, (-60 - 70 - 100 - 110) / 4.0, (500 - 300 + 100 + 200) / 4.0,
     "centre of cell 5 is the mean of the four centre nodes"},
    // cell 1, u = 1/6, v = 0.7: NW 0, NE 40, SW 300, SE 10.
    {50.62, 30.30, 75.0 + 0.5 + 0.0 + 28.0 / 6.0, -12.5 - 3.0 - 35.0 / 6.0 - 14.0 / 6.0, 25.0,
     "north-west cell, off-centre"},
    // cell 9, u = 5/6, v = 0.5: NW 1000, NE 24, SW 9, SE 11.
    {50.40, 30.70, 0.75 + 55.0 / 12.0 + 500.0 / 6.0 + 10.0, -12.5 - 400.0 / 6.0 - 55.0 / 6.0 - 50.0, 100.0 / 6.0,
     "south-east cell"},
    // on the inner row line 50.55 (v = 0 in cell 1, v = 1 in cell 4): SW 300, SE 10 of cell 1.
    {50.55, 30.30, 250.0 + 10.0 / 6.0, -250.0 / 6.0 - 10.0, 500.0 / 6.0, "on an inner node row"},
    // on the inner column line 30.575 (u = 1 in cell 5, u = 0 in cell 6), v = 0.5: NE 50, SE 1000.
    {50.50, 30.575, 525.0, -90.0, -50.0, "on an inner node column"},
};

} // namespace

// The result must be the start value plus the mean offset plus the interpolated residual. At the
// centre of cell 5 the latitude residual is 1076 / 4 = 269 units, or 0.00807 arc seconds on top of
// the 1.5. The height there becomes 120 + 0.75 + 0.125 = 120.875 m.
TEST(EllipsoidRtcm1023, ResidualGridInterpolatesLikeTheHandComputation)
{
    for (const auto& c : kHandCases) {
        SCOPED_TRACE(c.why);
        Grid1023 g;
        Ellipsoid wgs;
        wgs.setBLH(c.B, c.L, 120.0);
        wgs.applyRTCM1023toBLH(g.header, g.dpi, g.dli, g.dhi, 0, true);
        EXPECT_NEAR(wgs.GetB(), c.B + 1.5 / 3600.0 + 0.00003 * c.rPhi / 3600.0, 1e-12);
        EXPECT_NEAR(wgs.GetL(), c.L - 2.25 / 3600.0 + 0.00003 * c.rLambda / 3600.0, 1e-12);
        EXPECT_NEAR(wgs.GetH(), 120.0 + 0.75 + 0.001 * c.rH, 1e-6);

        // Subtracting moves the same amount the other way.
        Ellipsoid sub;
        // Starts from the same uncorrected position as the adding run, so the two shifts must be
        // equal and opposite. This is not a round trip, which would look up the residuals at the
        // shifted position.
        sub.setBLH(c.B, c.L, 120.0);
        sub.applyRTCM1023toBLH(g.header, g.dpi, g.dli, g.dhi, 0, false);
        EXPECT_NEAR(sub.GetB() - c.B, -(wgs.GetB() - c.B), 1e-12);
        EXPECT_NEAR(sub.GetL() - c.L, -(wgs.GetL() - c.L), 1e-12);
        EXPECT_NEAR(sub.GetH() - 120.0, -(wgs.GetH() - 120.0), 1e-9);

        // Networks 1 and 2 turn the height correction round.
        for (short network : {1, 2}) {
            // Only the sign of the height part depends on the network number: 120.875 m becomes
            // 119.125 m at the centre of cell 5. The latitude must match network 0 to the last
            // bit.
            Ellipsoid net;
            net.setBLH(c.B, c.L, 120.0);
            net.applyRTCM1023toBLH(g.header, g.dpi, g.dli, g.dhi, network, true);
            EXPECT_NEAR(net.GetH(), 120.0 - 0.75 - 0.001 * c.rH, 1e-6);
            EXPECT_EQ(net.GetB(), wgs.GetB());
        }
    }
}

TEST(EllipsoidRtcm1023, ZeroResidualsApplyTheMeanOffsetsAndNoHeightGivesZero)
{
    Grid1023 g;
    for (int& v : g.dpi)
        v = 0;
    for (int& v : g.dli)
        v = 0;
    for (int& v : g.dhi)
        v = 0;
    // With all nodes at zero the interpolation adds nothing, so the sums can be compared exactly.
    Ellipsoid wgs;
    wgs.setBLH(50.48, 30.61, 150.0);
    wgs.applyRTCM1023toBLH(g.header, g.dpi, g.dli, g.dhi, 0, true);
    EXPECT_EQ(wgs.GetB(), 50.48 + 1.5 / 3600.0);
    EXPECT_EQ(wgs.GetL(), 30.61 + -2.25 / 3600.0);
    EXPECT_EQ(wgs.GetH(), 150.0 + 0.75);

    g.header[8] = 0.0; // no height residuals and no mean height offset: no height information
    // The first call moved the stored position, so it is set again before the second.
    wgs.setBLH(50.48, 30.61, 150.0);
    wgs.applyRTCM1023toBLH(g.header, g.dpi, g.dli, g.dhi, 0, true);
    // The height becomes 0 and does not stay at 150, so a caller cannot take it for a corrected
    // one.
    EXPECT_EQ(wgs.GetH(), 0.0);
}

TEST(EllipsoidRtcm1023, SouthWesternOriginUsesSignedPackedAngles)
{
    // -33 45 00 and -58 30 00: node rows at -33.65 ... -33.85, columns -58.65 ... -58.35.
    Grid1023 g;
    // The sign covers the whole packed number: -334500 means -(33 + 45/60) = -33.75. Applying it
    // to the degrees alone would give -32.25 and put the point far outside the grid.
    g.header[2] = -334500.0;
    g.header[3] = -583000.0;
    g.header[4] = 240.0; // 0.0666... degrees
    g.header[5] = 360.0; // 0.1 degrees
    Ellipsoid wgs;
    wgs.setBLH(-33.75, -58.5, 10.0);
    wgs.applyRTCM1023toBLH(g.header, g.dpi, g.dli, g.dhi, 0, true);
    // The point is the grid centre, so the residuals are the means of nodes 5, 6, 9 and 10 again:
    // 269, -85 and 125 units, as in the first hand case.
    EXPECT_NEAR(wgs.GetB(), -33.75 + 1.5 / 3600.0 + 0.00003 * 269.0 / 3600.0, 1e-12);
    EXPECT_NEAR(wgs.GetL(), -58.5 - 2.25 / 3600.0 + 0.00003 * -85.0 / 3600.0, 1e-12);
    EXPECT_NEAR(wgs.GetH(), 10.0 + 0.75 + 0.125, 1e-6);
}

TEST(EllipsoidRtcm1023, PositionOutsideTheGridIsLeftUnchanged)
{
    struct Case {
        double B, L;
        double spacingLat;
        const char* why;
    };
    // The nodes span 50.35 to 50.65 and 30.275 to 30.725 degrees, so the first four points miss by
    // 0.05 or 0.015 degrees. The last two lie at the centre and would be corrected if the spacing
    // were positive.
    const Case cases[] = {
        {50.70, 30.50, 360.0, "north of the grid"},
        {50.30, 30.50, 360.0, "south of the grid"},
        {50.50, 30.26, 360.0, "west of the grid"},
        {50.50, 30.74, 360.0, "east of the grid"},
        {-50.5, -30.5, 360.0, "other hemisphere"},
        {50.50, 30.50, 0.0, "zero latitude spacing gives no grid"},
        {50.50, 30.50, -360.0, "negative latitude spacing gives no grid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Grid1023 g;
        g.header[4] = c.spacingLat;
        Ellipsoid wgs;
        wgs.setBLH(c.B, c.L, 77.0);
        wgs.applyRTCM1023toBLH(g.header, g.dpi, g.dli, g.dhi, 0, true);
        // Exact equality: outside the grid even the mean offsets must not be applied.
        EXPECT_EQ(wgs.GetB(), c.B);
        EXPECT_EQ(wgs.GetL(), c.L);
        EXPECT_EQ(wgs.GetH(), 77.0);
    }
}

TEST(EllipsoidRtcm1025, TransverseMercatorParametersGiveProjGridCoordinates)
{
    VAND_REQUIRE_PROGRAM("cct");
    struct Case {
        double lono, sfppm, fn, fe;
        std::vector<std::pair<double, double>> points;
        const char* why;
    };
    const Case cases[] = {
        {27.0, 999600.0, 0.0, 500000.0, {{50.45, 30.52}, {46.5, 25.0}, {0.0, 27.0}}, "UTM-like zone at 27 E"},
        {-2.0, 999601.2717, -100000.0, 400000.0, {{49.9, -5.2}, {55.0, 1.0}}, "national grid-like parameters"},
        {21.0, 999600.0, 10000000.0, 500000.0, {{-33.9, 18.4}, {-25.0, 23.0}}, "southern false northing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // This test builds the filter's input itself: longitude before latitude, both scaled to
        // true degrees, then two zero columns. The central meridian in the arguments needs the
        // same scaling, or the longitude differences would not match.
        std::vector<std::vector<double>> input;
        for (const auto& [B, L] : c.points)
            input.push_back({L * kRoundedPiToTrueDegrees, B * kRoundedPiToTrueDegrees, 0.0, 0.0});
        const std::string args = "cct -d 9 +proj=tmerc " + vandtest::kLibraryWgs84 +
                                 " +lat_0=0 +lon_0=" + vandtest::projNumber(c.lono * kRoundedPiToTrueDegrees) +
                                 " +k_0=" + vandtest::projNumber(c.sfppm / 1e6) + " +x_0=" +
                                 vandtest::projNumber(c.fe) + " +y_0=" + vandtest::projNumber(c.fn);
        const auto proj = vandtest::runNumericFilter(args, input);
        ASSERT_EQ(proj.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            Ellipsoid wgs;
            // The scale is handed over in millionths, so 999600 stands for 0.9996, and the
            // northing comes before the easting. The latitude 49 is passed although PROJ gets
            // lat_0=0; the northings agree only because it is not used.
            wgs.setRTCM1025params(1, 49.0, c.lono, c.sfppm, c.fn, c.fe);
            wgs.setBLH(c.points[i].first, c.points[i].second, 0.0);
            wgs.BLHtoTM();
            EXPECT_NEAR(wgs.Easting, proj[i][0], 1e-4);
            EXPECT_NEAR(wgs.Northing, proj[i][1], 1e-4);
        }
    }
}

TEST(EllipsoidRtcm1025, OnlyTransverseMercatorIsTaken)
{
    Ellipsoid wgs;
    // Fills the object with values that differ from those sent below, so that a parameter taken
    // from the message can be told from one left alone.
    wgs.setTMparams(11.0, 22.0, 44.0, 33.0, 0.5);
    const double M0 = EllipsoidProbe(wgs).M0();
    wgs.setRTCM1025params(1, 12.0, 27.0, 999600.0, 0.0, 500000.0);
    EllipsoidProbe p(wgs);
    EXPECT_EQ(p.scaleTM(), 0.9996);
    EXPECT_EQ(p.L0(), 27.0);
    EXPECT_EQ(p.falseE(), 500000.0);
    EXPECT_EQ(p.falseN(), 0.0);
    EXPECT_EQ(p.B0(), 44.0) << "the latitude of origin is not taken";
    EXPECT_EQ(p.M0(), M0);

    // For other projection types the call must change nothing. The arguments 1 to 5 differ from
    // the values held, so taking one over would show, for example L0 as 2.
    for (int other : {0, 2, 3, 7}) {
        wgs.setRTCM1025params(other, 1.0, 2.0, 3.0, 4.0, 5.0);
        EXPECT_EQ(p.scaleTM(), 0.9996);
        EXPECT_EQ(p.L0(), 27.0);
        EXPECT_EQ(p.falseE(), 500000.0);
        EXPECT_EQ(p.falseN(), 0.0);
    }
}
